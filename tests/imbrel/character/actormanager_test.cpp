// The actor registry over generated actors on a fake clock: the frame step with its stall stop and
// 1000 ms cap, the death timers across the clock's wrap, the 4 s tick, picks, the walk surviving
// removals, the window's drop of far actors, names, and the scene group letting go of the registry.
#include "imbrel/character/actormanager.h"

#include "actorfixture.h"
#include "imbrel/character/itemmodel.h"
#include "imbrel/character/playerstats.h"
#include "imbrel/character/pose.h"
#include "vantrel/runtime/vinput.h"

using namespace chartest;
using Vantrel::Vec3;

namespace {

class RecordingToggles : public SkillToggleLink {
public:
    void toggleInnerArt(int on) override { calls.push_back("inner " + std::to_string(on)); }
    void toggleLightness(int on) override { calls.push_back("light " + std::to_string(on)); }
    std::vector<std::string> calls;
};

class ActorManagerTest : public ActorTest {
protected:
    void SetUp() override {
        ActorTest::SetUp();
        SkillToggleLink::install(&toggles);
        Vantrel::KeyboardState::instance().clear();
    }
    void TearDown() override {
        Vantrel::KeyboardState::instance().clear();
        SkillToggleLink::install(nullptr);
        world.onGroundHeight = nullptr;
        ActorTest::TearDown();
    }
    // The local player, owned by the registry from here on (it deletes the player data's actor).
    Actor* enter(Vec3 at = Vec3()) {
        Actor* own = makeLocal(record(1, 1)).release();
        own->setPosition(at);
        own->setMoveTarget(at);
        return own;
    }
    Actor* add(ActorManager& registry, uint8_t type, int32_t id, Vec3 at) {
        Actor* actor = make(type, type == Actor::TYPE_PLAYER ? record(1, 1) : creature(900), id).release();
        actor->setType(type);
        actor->setPosition(at);
        actor->setMoveTarget(at);
        EXPECT_TRUE(registry.addActor(id, type, actor));
        return actor;
    }
    void frame(ActorManager& registry, uint32_t ms) {
        clock.advance(ms);
        registry.update(Vantrel::GUpdateInfo{});
    }

    RecordingToggles toggles;
};

TEST_F(ActorManagerTest, AStallStopsThePlayerOnceAndOthersMoveAtMostOneSecond) {
    ActorManager registry;
    Actor* own = enter();
    Actor* walker = add(registry, Actor::TYPE_PLAYER, 5, Vec3(0, 0, 0));
    frame(registry, 0);

    for (Actor* a : {own, walker}) {
        a->setMoveTarget(Vec3(0, 0, 500));
        a->beginMove(0);
    }
    moves.sent.clear();
    // The same walk stepped by hand for one second: what the cap allows.
    auto twin = make(Actor::TYPE_PLAYER, record(1, 1), 6);
    twin->setPosition(Vec3());
    twin->setMoveTarget(Vec3(0, 0, 500));
    twin->beginMove(0);
    twin->updateMove(1.0f);

    ASSERT_TRUE(own->isMoving());
    ASSERT_GT(twin->getPosition().z, 0.0f);
    const Vec3 before = own->getPosition();
    frame(registry, 1500);
    ASSERT_EQ(moves.sent.size(), 1u);
    EXPECT_EQ(moves.sent[0].kind, Actor::MOVE_STOP);
    EXPECT_EQ(moves.sent[0].x, before.x);
    EXPECT_EQ(moves.sent[0].z, before.z);
    EXPECT_FALSE(own->isMoving());
    EXPECT_EQ(own->moveTarget(), before) << "stopped where it stood";
    EXPECT_GT(walker->getPosition().z, 0.0f);
    EXPECT_FLOAT_EQ(walker->getPosition().z, twin->getPosition().z);

    frame(registry, 1500);
    EXPECT_EQ(moves.sent.size(), 1u) << "a standing player sends nothing";
}

TEST_F(ActorManagerTest, DeathTimersAcrossTheClockWrap) {
    ActorManager registry;
    enter();
    clock.now = 0xFFFFF000u;  // T: 4096 ms before the wrap
    Actor* monster = add(registry, Actor::TYPE_MONSTER, 5, Vec3());
    add(registry, Actor::TYPE_PLAYER, 8, Vec3());
    frame(registry, 0);
    monster->playDeath(0.0f);
    registry.findActor(8, Actor::TYPE_PLAYER)->playDeath(0.0f);
    frame(registry, 2999);
    EXPECT_EQ(monster->heightOffset(), 0.0f);
    frame(registry, 1);
    EXPECT_EQ(monster->heightOffset(), 0.0f) << "T + 3000 sinks by nothing yet";
    frame(registry, 1000);  // past the wrap
    EXPECT_NEAR(monster->heightOffset(), -0.01f, 1e-6f);
    frame(registry, 2000);  // T + 6000: still there
    EXPECT_NEAR(monster->heightOffset(), -0.01f - 0.03f, 1e-6f);
    frame(registry, 1);
    EXPECT_EQ(registry.findActor(5, Actor::TYPE_MONSTER), nullptr);
    EXPECT_NE(registry.findActor(8, Actor::TYPE_PLAYER), nullptr);
    frame(registry, 600'000 - 6001);
    EXPECT_NE(registry.findActor(8, Actor::TYPE_PLAYER), nullptr) << "a dead player stays 10 minutes";
    frame(registry, 1);
    EXPECT_EQ(registry.findActor(8, Actor::TYPE_PLAYER), nullptr);
}

TEST_F(ActorManagerTest, TheFourSecondTick) {
    loadSkills("[record]\nid = 301\nkind = 1\n");
    ActorManager registry;
    Actor* own = enter();
    PlayerData& data = world.player;
    data.stats.vital = 10;
    data.stats.inte = 10;
    const int outerMax = maxOuter(data), innerMax = maxInner(data), vigorMax = maxVigor(data);
    ASSERT_GT(vigorMax, 0);
    CharInfo& info = own->info();
    info.setInnerArtSkill(301);
    info.setOuter(static_cast<int16_t>(outerMax + 5));
    info.setInner(static_cast<int16_t>(innerMax));
    data.stats.vigor = static_cast<int16_t>(vigorMax + 1);
    info.setName("hero");

    frame(registry, 0);  // the first frame starts the count
    frame(registry, 4000);
    EXPECT_TRUE(toggles.calls.empty()) << "4000 ms is not yet more than 4000";
    frame(registry, 1);
    EXPECT_EQ(toggles.calls, std::vector<std::string>{"inner 0"}) << "all three pools full";
    EXPECT_EQ(info.outer(), outerMax);
    EXPECT_EQ(data.stats.vigor, vigorMax);
    EXPECT_EQ(data.info.name(), "hero") << "the record copied into the player data";
    EXPECT_EQ(data.info.outer(), outerMax);

    // Negative pools come back to 0; vigor spent with lightness held switches it off.
    toggles.calls.clear();
    info.setInnerArtSkill(0);
    info.setOuter(-4);
    info.setInner(-1);
    data.stats.vigor = -3;
    info.setLightnessSkill(301);
    frame(registry, 4001);
    EXPECT_EQ(toggles.calls, std::vector<std::string>{"light 0"});
    EXPECT_EQ(info.outer(), 0);
    EXPECT_EQ(info.inner(), 0);
    EXPECT_EQ(data.stats.vigor, 0);
}

TEST_F(ActorManagerTest, PicksWithAndWithoutShift) {
    ActorManager registry;
    Actor* own = enter(Vec3(0, 0, 10));
    add(registry, Actor::TYPE_MONSTER, 5, Vec3(0, 0, 40));
    Actor* deadNear = add(registry, Actor::TYPE_MONSTER, 6, Vec3(0, 0, 20));
    deadNear->playDeath(0.0f);
    add(registry, Actor::TYPE_COMPANION_1, 7, Vec3(0, 0, 15));
    add(registry, Actor::TYPE_NPC, 9, Vec3(0, 0, 60));
    for (Actor* a :
         {own, registry.findActor(5, 2), deadNear, registry.findActor(7, 9), registry.findActor(9, 3)})
        a->computeBound();
    const Vantrel::Ray ray(Vec3(0, 3, 0), Vec3(0, 3, 100));

    EXPECT_EQ(registry.pickActor(ray), registry.findActor(5, Actor::TYPE_MONSTER))
        << "the player, the dead monster and the companion are passed over";
    EXPECT_EQ(registry.lastPicked(), (IDKey{5, Actor::TYPE_MONSTER}));
    Vantrel::KeyboardState::instance().postKey(Vantrel::KEY_SHIFT, 0, true);
    EXPECT_EQ(registry.pickActor(ray), own);
    own->playDeath(0.0f);
    EXPECT_EQ(registry.pickActor(ray), registry.findActor(5, Actor::TYPE_MONSTER)) << "not when dead";
    const Vantrel::Ray away(Vec3(0, 3, 0), Vec3(0, 3, -100));
    EXPECT_EQ(registry.pickActor(away), nullptr);
    EXPECT_EQ(registry.lastPicked(), IDKey{});
}

// The figure the ray meets first wins, not the nearest sphere. Each figure here wears a body part of
// the test's own, a square 2 wide standing from 1 to 3 above its feet and facing along z, inside a
// pick sphere of radius 3 whose middle stands 4 up: a sphere reaches past its body on every side,
// over the figure behind it. A figure never posed for drawing is still taken by its sphere, and so is
// the nearest figure whose sphere the ray crosses when it meets no body at all.
TEST_F(ActorManagerTest, TheFigureTheRayMeetsWinsOverANearerSphere) {
    // The generated square hangs from 2 below its joint; raised by 3 it stands from 1 to 3 up.
    MkData::Mesh body = MkData::squareMesh(1);
    for (MkData::MeshPosition& p : body.positions) p.position[1] += 3.0f;
    const Bytes file = MkData::writeSkin(77, actordata::POSE_ID, body);
    CoreSkin core;
    ASSERT_TRUE(core.load(file.data(), file.size(), nullptr));
    // Bound to the generated skeleton, as the character data binds every skin it loads.
    ASSERT_EQ(77, CoreActorManager::instance().find(actordata::POSE_ID)->addSkin(&core));
    ActorManager registry;
    auto dress = [&](Actor* actor) {
        auto* skin = new Skin();
        skin->setCoreSkin(&core);
        actor->addSkin(skin);
        return actor;
    };
    enter(Vec3(0, 0, -50));
    Actor* front = dress(add(registry, Actor::TYPE_MONSTER, 5, Vec3(0, 0, 20)));
    Actor* back = dress(add(registry, Actor::TYPE_NPC, 9, Vec3(1.5f, 0, 40)));
    Actor* unposed = dress(add(registry, Actor::TYPE_MONSTER, 6, Vec3(-20, 0, 40)));
    front->updateForCanvas();
    back->updateForCanvas();
    unposed->computeBound();
    struct Row {
        const char* what;
        Vec3 from;
        float length;
        Actor* expected;
    };
    const Row rows[] = {
        {"the front body", Vec3(0, 2, 0), 100, front},
        {"the front body by its edge", Vec3(-0.9f, 2.8f, 0), 100, front},
        {"beside the front body inside its sphere, on the back body", Vec3(1.2f, 2.5f, 0), 100, back},
        {"just past the front body's edge", Vec3(1.1f, 2.6f, 0), 100, back},
        // No body met: the sphere whose owner stands nearest, as a click close to a figure.
        {"above both bodies inside both spheres", Vec3(1.2f, 4.2f, 0), 100, front},
        {"over the front body's top inside its sphere", Vec3(0, 3.5f, 0), 100, front},
        {"the back body beyond the ray's end, beside the front body", Vec3(1.2f, 2.5f, 0), 30, front},
        {"beside both bodies, inside no sphere", Vec3(4.5f, 2, 0), 100, nullptr},
        {"the front body just within the ray's end", Vec3(0, 2, 0), 20.5f, front},
        {"a figure never posed, by its sphere", Vec3(-20, 4, 0), 100, unposed},
    };
    for (const Row& row : rows) {
        const Vantrel::Ray ray(row.from, Vec3(row.from.x, row.from.y, row.from.z + row.length));
        EXPECT_EQ(registry.pickActor(ray), row.expected) << row.what;
    }
    // Through both bodies: the one nearer the ray's origin, from either side.
    const Vantrel::Ray throughBoth(Vec3(0.8f, 2, 60), Vec3(0.8f, 2, 0));
    EXPECT_EQ(registry.pickActor(throughBoth), back);
    const Vantrel::Ray throughBothAhead(Vec3(0.8f, 2, 0), Vec3(0.8f, 2, 60));
    EXPECT_EQ(registry.pickActor(throughBothAhead), front);

    // The camera's line stops at an NPC's drawn body, never at a monster's or at a figure never drawn.
    EXPECT_NEAR(registry.npcBodyReach(throughBothAhead), 40.0f, 1e-3f);
    EXPECT_FLOAT_EQ(registry.npcBodyReach(Vantrel::Ray(Vec3(0, 2, 0), Vec3(0, 2, 30))), 30.0f);
    dress(add(registry, Actor::TYPE_NPC, 10, Vec3(20, 0, 40)))->computeBound();
    EXPECT_FLOAT_EQ(registry.npcBodyReach(Vantrel::Ray(Vec3(20, 2, 0), Vec3(20, 2, 100))), 100.0f);

    // A pose that moved on since the last drawing (the back body's now stands 1 further along x, from
    // 1.5 to 3.5) is not what the screen shows: the line still meets the body where it was drawn, from
    // 0.5 to 2.5, until the body is deformed again.
    Pose* pose = back->getPose();
    ASSERT_NE(pose, nullptr);
    for (int j = 0; j < pose->getJointCount(); ++j) pose->jointAt(j)->worldPosition.x += 1.0f;
    const Vantrel::Ray drawnOnly(Vec3(1.0f, 2, 0), Vec3(1.0f, 2, 100));
    const Vantrel::Ray movedOnly(Vec3(3.0f, 2, 0), Vec3(3.0f, 2, 100));
    EXPECT_NEAR(registry.npcBodyReach(drawnOnly), 40.0f, 1e-3f);
    EXPECT_FLOAT_EQ(registry.npcBodyReach(movedOnly), 100.0f);
    back->deformAndUpload();
    EXPECT_FLOAT_EQ(registry.npcBodyReach(drawnOnly), 100.0f);
    EXPECT_NEAR(registry.npcBodyReach(movedOnly), 40.0f, 1e-3f);
}

// A figure is more than one face deep: the ray crosses its front, then its back. The body nearer the
// pointer is the one met first, so within one figure the nearest crossing counts; a pick that took the
// farthest would find this figure behind a flat one standing between its two layers.
TEST_F(ActorManagerTest, AFiguresNearestLayerIsWhereTheRayMeetsIt) {
    // Two squares 4 apart along z around the figure's feet, from 1 to 3 above the ground.
    const MkData::Mesh square = MkData::squareMesh(1);
    MkData::Mesh layered = square;
    layered.positions.clear();
    layered.corners.clear();
    layered.weights.clear();
    for (const float z : {-2.0f, 2.0f}) {
        const int32_t base = static_cast<int32_t>(layered.positions.size());
        for (MkData::MeshPosition p : square.positions) {
            p.position[1] += 3.0f;
            p.position[2] += z;
            layered.positions.push_back(p);
        }
        for (MkData::MeshCorner c : square.corners) {
            c.position += base;
            layered.corners.push_back(c);
        }
        for (MkData::MeshWeight w : square.weights) {
            w.position += base;
            layered.weights.push_back(w);
        }
    }
    MkData::Mesh flat = square;
    for (MkData::MeshPosition& p : flat.positions) p.position[1] += 3.0f;
    CoreSkin deep, thin;
    const Bytes deepFile = MkData::writeSkin(78, actordata::POSE_ID, layered);
    const Bytes thinFile = MkData::writeSkin(79, actordata::POSE_ID, flat);
    ASSERT_TRUE(deep.load(deepFile.data(), deepFile.size(), nullptr));
    ASSERT_TRUE(thin.load(thinFile.data(), thinFile.size(), nullptr));
    ASSERT_EQ(4, deep.getFaceCount());
    ASSERT_EQ(78, CoreActorManager::instance().find(actordata::POSE_ID)->addSkin(&deep));
    ASSERT_EQ(79, CoreActorManager::instance().find(actordata::POSE_ID)->addSkin(&thin));
    ActorManager registry;
    auto dress = [&](Actor* actor, CoreSkin& core) {
        auto* skin = new Skin();
        skin->setCoreSkin(&core);
        actor->addSkin(skin);
        actor->updateForCanvas();
        return actor;
    };
    enter(Vec3(0, 0, -50));
    // The layers stand at z 18 and 22; the flat figure's square at 20.5 between them.
    Actor* layeredNpc = dress(add(registry, Actor::TYPE_NPC, 9, Vec3(0, 0, 20)), deep);
    Actor* between = dress(add(registry, Actor::TYPE_MONSTER, 5, Vec3(0.5f, 0, 20.5f)), thin);
    const Vantrel::Ray ahead(Vec3(0, 2, 0), Vec3(0, 2, 100));
    EXPECT_NEAR(registry.npcBodyReach(ahead), 18.0f, 1e-3f) << "the camera stops at the nearer layer";
    EXPECT_EQ(registry.pickActor(ahead), layeredNpc);
    // From behind the back layer is the nearer one, and the flat figure is nearer still.
    const Vantrel::Ray behind(Vec3(0, 2, 100), Vec3(0, 2, 0));
    EXPECT_NEAR(registry.npcBodyReach(behind), 78.0f, 1e-3f);
    EXPECT_EQ(registry.pickActor(behind), layeredNpc);
    // Past the layered figure's side the flat one is met: it stands in the way of a farthest crossing.
    const Vantrel::Ray pastTheSide(Vec3(1.2f, 2, 0), Vec3(1.2f, 2, 100));
    EXPECT_EQ(registry.pickActor(pastTheSide), between);
}

// A walking monster is met where the screen shows it: the figure is posed at its place on the way
// when the frame draws it, and a click between two drawings meets that figure, never the place its
// walk has reached since nor the point the server sends it to.
TEST_F(ActorManagerTest, AWalkingMonsterIsPickedWhereItWasLastDrawn) {
    MkData::Mesh body = MkData::squareMesh(1);
    for (MkData::MeshPosition& p : body.positions) p.position[1] += 3.0f;
    const Bytes file = MkData::writeSkin(80, actordata::POSE_ID, body);
    CoreSkin core;
    ASSERT_TRUE(core.load(file.data(), file.size(), nullptr));
    ASSERT_EQ(80, CoreActorManager::instance().find(actordata::POSE_ID)->addSkin(&core));
    ActorManager registry;
    enter(Vec3(0, 0, -50));
    Actor* walker = add(registry, Actor::TYPE_MONSTER, 5, Vec3(0, 0, 20));
    auto* skin = new Skin();
    skin->setCoreSkin(&core);
    walker->addSkin(skin);
    // Sent along x to 40: it turns that way, its square across the x axis.
    walker->setMoveTarget(Vec3(40, 0, 20));
    ASSERT_NE(walker->mixer(), nullptr);
    auto draw = [&] {
        clock.advance(1000);
        walker->mixer()->setDrawn(true);
        walker->update(Vantrel::GUpdateInfo{});
    };
    // Rays along x at the body's height through its line, each 4 long: they reach x 2, 7 and 42.
    auto reachesTo = [&](float x) {
        return registry.pickActor(Vantrel::Ray(Vec3(x - 4.0f, 2, 20), Vec3(x, 2, 20)));
    };
    draw();
    EXPECT_EQ(reachesTo(2.0f), walker);
    EXPECT_EQ(reachesTo(42.0f), nullptr) << "the server's goal is not where it stands";
    // The walk takes it 5 on; the screen still shows it at 0 until the next drawing.
    walker->position().x = 5.0f;
    EXPECT_EQ(reachesTo(2.0f), walker);
    EXPECT_EQ(reachesTo(7.0f), nullptr);
    draw();
    EXPECT_EQ(reachesTo(7.0f), walker);
    EXPECT_EQ(reachesTo(2.0f), nullptr);
    EXPECT_EQ(reachesTo(42.0f), nullptr);
}

TEST_F(ActorManagerTest, TheWalkSurvivesRemovalsOfAnyActor) {
    ActorManager registry;
    enter();
    // Dead monsters past their time between living ones: each leaves during its own step.
    for (int32_t id = 1; id <= 6; ++id) {
        Actor* a = add(registry, Actor::TYPE_MONSTER, id, Vec3(static_cast<float>(id), 0, 0));
        if (id % 2 == 0) a->playDeath(0.0f);
    }
    frame(registry, 0);
    frame(registry, 6001);
    EXPECT_EQ(registry.size(), 3u);
    for (int32_t id = 1; id <= 6; ++id)
        EXPECT_EQ(registry.findActor(id, Actor::TYPE_MONSTER) != nullptr, id % 2 == 1) << id;

    // A step that removes other actors: during actor 3's step (the player's is the first ground query,
    // actor 1's the second) the one before it and the one after it go.
    int queries = 0;
    world.onGroundHeight = [&] {
        if (++queries == 3) {
            registry.removeActor(1, Actor::TYPE_MONSTER);
            registry.removeActor(5, Actor::TYPE_MONSTER);
        }
    };
    frame(registry, 16);
    world.onGroundHeight = nullptr;
    EXPECT_EQ(queries, 3) << "the walk went on past the removed actors, and only through the living";
    EXPECT_EQ(registry.size(), 1u);
    EXPECT_NE(registry.findActor(3, Actor::TYPE_MONSTER), nullptr);
}

TEST_F(ActorManagerTest, FarActorsLeaveAndNamesAreFound) {
    ActorManager registry;
    Actor* own = enter(Vec3(128, 0, 128));
    own->info().setName("me");
    Actor* near = add(registry, Actor::TYPE_PLAYER, 2, Vec3(300, 0, 128));
    near->info().setName("seventeen-bytes-x");  // fills the record's 17 bytes
    Actor* far = add(registry, Actor::TYPE_MONSTER, 3, Vec3(2000, 0, 128));
    for (Actor* a : {near, far}) {
        a->setBlockKey(ActorMap::blockKey(a->getPosition().x, a->getPosition().z));
        a->updateCellIndex();
    }
    registry.removeOutOfRange(ActorMap::blockKey(128, 128), ActorMap::cellIndex(128, 128));
    EXPECT_EQ(registry.size(), 1u);
    EXPECT_EQ(registry.findActor(3, Actor::TYPE_MONSTER), nullptr);

    EXPECT_EQ(registry.findActorByName("me", Actor::TYPE_PLAYER), own);
    EXPECT_EQ(registry.findActorByName("seventeen-bytes-x", Actor::TYPE_PLAYER), near);
    EXPECT_EQ(registry.findActorByName("seventeen-bytes-xyz", Actor::TYPE_PLAYER), nullptr);
    EXPECT_EQ(registry.findActorByName("me", Actor::TYPE_MONSTER), nullptr);
    EXPECT_EQ(registry.findActorByName("", 0), nullptr);

    EXPECT_TRUE(registry.removeActor(1, Actor::TYPE_PLAYER)) << "the local player's own actor";
    EXPECT_EQ(world.player.actor, nullptr);
    EXPECT_FALSE(registry.removeActor(1, Actor::TYPE_PLAYER));
}

// The drop judges each actor by its cell against the given centre (3 x 3 cells of 256 around (384, 384),
// x and z in [0, 768)) and by its position and destination against the 5 x 5 cells around the
// player's destination (900, 384): x in [256, 1536), z in [-256, 1024), coordinates truncated.
TEST_F(ActorManagerTest, TheWindowsDropJudgesEachActorByCellPositionAndDestination) {
    struct Case {
        int32_t id;
        Vec3 at, to;
        bool stays;
    };
    const Case cases[] = {
        {1, Vec3(300, 0, 300), Vec3(300, 0, 300), true},
        {2, Vec3(100, 0, 300), Vec3(100, 0, 300), false},  // its cell is in, but it is far
        {3, Vec3(100, 0, 300), Vec3(300, 0, 300), true},   // walking into reach
        {4, Vec3(300, 0, 300), Vec3(100, 0, 300), true},   // walking out, still in reach
        {5, Vec3(800, 0, 300), Vec3(800, 0, 300), false},  // in reach, but its cell is two east
        {6, Vec3(500, 0, 700), Vec3(500, 0, 700), true},   // the cell south of the centre
        {7, Vec3(256, 0, 300), Vec3(256, 0, 300), true},   // on the reach's western edge
        {8, Vec3(255.9f, 0, 300), Vec3(255.9f, 0, 300), false},
        {9, Vec3(300, 0, -256), Vec3(300, 0, -256), false},  // in reach, but its cell is two north
    };
    for (bool twice : {false, true}) {
        SCOPED_TRACE(twice ? "judged again" : "first judged");
        ActorManager registry;
        enter(Vec3(900, 0, 384));
        for (const Case& c : cases) {
            Actor* a = add(registry, Actor::TYPE_MONSTER, c.id, c.at);
            a->setWalkTarget(c.to.x, c.to.z);
            a->setBlockKey(ActorMap::blockKey(c.at.x, c.at.z));
            a->updateCellIndex();
        }
        const int centreKey = ActorMap::blockKey(384, 384), centreCell = ActorMap::cellIndex(384, 384);
        registry.removeOutOfRange(centreKey, centreCell);
        // A second judgement from the same centre drops nothing more.
        if (twice) registry.removeOutOfRange(centreKey, centreCell);
        for (const Case& c : cases)
            EXPECT_EQ(registry.findActor(c.id, Actor::TYPE_MONSTER) != nullptr, c.stays) << "actor " << c.id;
        EXPECT_EQ(registry.size(), 5u);
    }
}

TEST_F(ActorManagerTest, TheWorldsSceneGroupLetsGoOfTheRegistry) {
    ActorManager registry;
    enter();
    add(registry, Actor::TYPE_MONSTER, 5, Vec3());
    registry.resetMap();
    ASSERT_TRUE(registry.actorMap().dropItem(1, 0, ActorMap::blockKey(0, 0), 7, 11, 10, 10, 0, 0));
    auto* scene = new Vantrel::GGroup;
    scene->addChild(&registry);
    scene->addChild(&registry.actorMap());
    delete scene;
    EXPECT_EQ(registry.getRefCount(), 1);
    EXPECT_EQ(registry.actorMap().getRefCount(), 1);
    frame(registry, 16);
    EXPECT_NE(registry.findActor(5, Actor::TYPE_MONSTER), nullptr);
    registry.clear();
    EXPECT_EQ(registry.size(), 0u);
    EXPECT_EQ(GroundItemTable::instance().size(), 0u);
}

// The scene group holding the registry walks into it every frame, not only the first: the node
// update clears the mark the group descends by.
TEST_F(ActorManagerTest, TheSceneGroupStepsTheRegistryEveryFrame) {
    ActorManager registry;
    Actor* own = enter();
    Vantrel::GGroup scene;
    scene.addChild(&registry);
    frame(registry, 0);
    own->setMoveTarget(Vec3(0, 0, 500));
    own->beginMove(0);
    float last = own->getPosition().z;
    for (int frameIndex = 0; frameIndex < 4; ++frameIndex) {
        clock.advance(100);
        scene.update(Vantrel::GUpdateInfo{});
        EXPECT_GT(own->getPosition().z, last) << "frame " << frameIndex;
        last = own->getPosition().z;
    }
    scene.removeChild(&registry);
}

// Actors asking the registry's world find, enter and drop registered actors, see its last pick and
// run on its frame clock.
TEST_F(ActorManagerTest, TheRegistryWorldAnswersFromTheRegistry) {
    ActorManager registry;
    RegistryActorWorld registryWorld(registry);
    Actor* own = enter(Vec3(0, 0, 0));
    EXPECT_EQ(registryWorld.findActor(1, Actor::TYPE_PLAYER), own);

    Actor* companion = make(Actor::TYPE_MONSTER, creature(900), 40).release();
    companion->setType(Actor::TYPE_COMPANION_1);
    companion->setPosition(Vec3(0, 0, 30));
    EXPECT_TRUE(registryWorld.addActor(companion));
    EXPECT_EQ(registry.findActor(40, Actor::TYPE_COMPANION_1), companion);
    EXPECT_FALSE(registryWorld.addActor(nullptr));

    Actor* monster = add(registry, Actor::TYPE_MONSTER, 5, Vec3(0, 0, 60));
    frame(registry, 16);
    frame(registry, 40);
    EXPECT_EQ(registryWorld.frameElapsed(), 40u);
    EXPECT_EQ(registryWorld.frameNow(), clock.now);
    monster->computeBound();
    const Vantrel::Ray ray(Vec3(0, 3, 120), Vec3(0, 3, 0));
    ASSERT_EQ(registry.pickActor(ray), monster);
    EXPECT_EQ(registryWorld.selectedActor(), (IDKey{5, Actor::TYPE_MONSTER}));

    EXPECT_TRUE(registryWorld.removeActor(40, Actor::TYPE_COMPANION_1));
    EXPECT_EQ(registry.findActor(40, Actor::TYPE_COMPANION_1), nullptr);
    EXPECT_FALSE(registryWorld.removeActor(40, Actor::TYPE_COMPANION_1));
}

}  // namespace
