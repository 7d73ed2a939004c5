// Actors from createActor: the species and body parts a record gives, the refusals, the shared
// buffers (sizes, discard locks, one vertex lock per drawn frame), the per-frame throttling, the state
// group mask, the registry's key map over real actors, probes and picks, and the ground items' models.
#include <algorithm>

#include "actorfixture.h"
#include "deformed.h"
#include "imbrel/character/actorkeys.h"
#include "imbrel/character/actormap.h"
#include "imbrel/character/itemmodel.h"
#include "imbrel/character/localplayer.h"
#include "imbrel/character/pose.h"
#include "vantrel/render/vpick.h"
#include "vantrel/scene/vtraversal.h"

using namespace chartest;

namespace {

std::vector<std::string> actorCallsStarting(const std::vector<std::string>& calls,
                                            const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& c : calls)
        if (c.rfind(prefix, 0) == 0) out.push_back(c);
    return out;
}

TEST_F(ActorTest, RecordsGiveTheirSpeciesAndBodyParts) {
    struct Case {
        const char* what;
        int type, gender, cls;
        int32_t armour;
        int species;
        std::vector<int32_t> skins;  // core skin ids in creation order
    } cases[] = {
        {"player", 1, 1, 1, 0, 1, {actordata::headSkin(0), actordata::headSkin(0) + 1}},
        {"armoured player",
         1,
         1,
         1,
         actordata::ARMOUR_ITEM,
         1,
         {actordata::ARMOUR_SKIN, actordata::headSkin(0), actordata::headSkin(0) + 1}},
        {"gender 2", 1, 2, 1, 0, 21, {actordata::headSkin(1), actordata::headSkin(1) + 1}},
        {"class 2",
         1,
         1,
         2,
         actordata::ARMOUR_ITEM,
         6,
         {actordata::ARMOUR_SKIN, actordata::headSkin(2), actordata::headSkin(2) + 1}},
        // Trainees wear class 1's body (species and armour) but their own class-0 head and face.
        {"trainee, gender 1",
         1,
         1,
         0,
         actordata::ARMOUR_ITEM,
         1,
         {actordata::ARMOUR_SKIN, actordata::headSkin(3), actordata::headSkin(3) + 1}},
        {"trainee, gender 2", 1, 2, 0, 0, 21, {actordata::headSkin(4), actordata::headSkin(4) + 1}},
        // A class past the four wears class 1's whole figure, never a creature's (class 9 of gender 1
        // would be species 41).
        {"class 9",
         1,
         1,
         9,
         actordata::ARMOUR_ITEM,
         1,
         {actordata::ARMOUR_SKIN, actordata::headSkin(0), actordata::headSkin(0) + 1}},
        {"unknown monster", 2, 0, 900, 0, 41, {31}},
        {"unknown NPC", 3, 0, 900, 0, 201, {31}},
    };
    for (const Case& c : cases) {
        CharInfo info = record(c.gender, c.cls);
        info.setSlotItem(3, c.armour);
        if (c.type != Actor::TYPE_PLAYER) RecordBytes::putI16(info.data(), CharInfo::APPEARANCE_1, 0);
        auto actor = make(c.type, info);
        ASSERT_NE(nullptr, actor) << c.what;
        EXPECT_EQ(c.species, actor->speciesIndex()) << c.what;
        std::vector<int32_t> skins;
        for (Skin* s : actor->skins()) skins.push_back(s->getCoreSkin()->getId());
        EXPECT_EQ(c.skins, skins) << c.what;
        EXPECT_EQ(4 * static_cast<int>(skins.size()), actor->vertexCount()) << c.what;
        EXPECT_EQ(6 * static_cast<int>(skins.size()), actor->indexCount()) << c.what;
        EXPECT_EQ(static_cast<int>(skins.size()), actor->getGeometryCount()) << c.what;
        EXPECT_EQ(Actor::STATE_IDLE, actor->actionState()) << c.what;
    }
}

TEST_F(ActorTest, CreateActorRefusesWhatTheTablesCannotShow) {
    struct Case {
        const char* what;
        int gender, cls;
        bool logged;
    } cases[] = {
        // Genders without a body name the genderless species 0, which this table leaves empty; the
        // bare formula gave 4000 + 5 - 24 and 5 - 24.
        {"gender 200", 200, 1, false},
        {"gender 0", 0, 1, false},
        {"species row without a skeleton", 1, 3, false},  // 11: no actormotion entry
    };
    for (const Case& c : cases) {
        DataLog log;
        EXPECT_EQ(nullptr, make(Actor::TYPE_PLAYER, record(c.gender, c.cls))) << c.what;
        EXPECT_EQ(c.logged, log.logged("outside the species table")) << c.what;
    }
    EXPECT_EQ(nullptr, CharacterDataTable::instance().createActor(1, nullptr, &world));
}

TEST_F(ActorTest, EachActorOwnsItsVertexBufferAndSharesItsSkinsIndexBuffers) {
    recorder->setLogBufferLocks(true);
    CharInfo info = record(1, 1);
    info.setSlotItem(3, actordata::ARMOUR_ITEM);
    auto actor = make(Actor::TYPE_PLAYER, info);
    ASSERT_NE(nullptr, actor);
    std::vector<std::string> calls = takeCalls();
    ASSERT_EQ(3u, actor->skins().size());
    std::vector<std::string> ibs;
    for (Skin* skin : actor->skins()) ibs.push_back(recorder->nameOf(skin->getCoreSkin()->indexBuffer()));
    const std::string vb = recorder->nameOf(actor->getSkinVertexBuffer());
    // 3 skins of 4 vertices and 6 indices: an index buffer of 12 bytes for each core skin, write-only
    // (0x8) and managed (1), written once; one vertex buffer of 12 vertices of 32 bytes for the actor,
    // write-only dynamic (0x208), default pool, written every drawn frame.
    EXPECT_EQ((std::vector<std::string>{"createIndexBuffer 12 8 101 1 -> " + ibs[0],
                                        "createIndexBuffer 12 8 101 1 -> " + ibs[1],
                                        "createIndexBuffer 12 8 101 1 -> " + ibs[2]}),
              actorCallsStarting(calls, "createIndexBuffer"));
    EXPECT_EQ((std::vector<std::string>{"createVertexBuffer 384 520 0x112 0 -> " + vb}),
              actorCallsStarting(calls, "createVertexBuffer"));
    EXPECT_EQ((std::vector<std::string>{"lock " + ibs[0] + " 0 12 0x0", "lock " + ibs[1] + " 0 12 0x0",
                                        "lock " + ibs[2] + " 0 12 0x0"}),
              actorCallsStarting(calls, "lock"));

    // A second actor of the same body makes only its own vertex buffer and draws with the same
    // index buffers.
    auto second = make(Actor::TYPE_PLAYER, info, 8);
    ASSERT_NE(nullptr, second);
    calls = takeCalls();
    EXPECT_TRUE(actorCallsStarting(calls, "createIndexBuffer").empty());
    EXPECT_EQ((std::vector<std::string>{"createVertexBuffer 384 520 0x112 0 -> " +
                                        recorder->nameOf(second->getSkinVertexBuffer())}),
              actorCallsStarting(calls, "createVertexBuffer"));
    EXPECT_NE(actor->getSkinVertexBuffer(), second->getSkinVertexBuffer());
    ASSERT_EQ(3u, second->skins().size());
    for (size_t s = 0; s < 3; ++s) {
        second->skins()[s]->draw();
        const std::vector<std::string> drawn = takeCalls();
        EXPECT_EQ((std::vector<std::string>{"setIndices " + ibs[s] + " " + std::to_string(4 * s)}),
                  actorCallsStarting(drawn, "setIndices"));
    }
    second.reset();

    // A drawn actor is deformed into its vertex buffer with one discard lock a frame; an actor the
    // last cull did not draw is not deformed at all. (Another player at the camera is stepped from
    // 50 ms on.)
    for (int frame = 0; frame < 3; ++frame) {
        clock.advance(50);
        actor->update({});
        EXPECT_EQ((std::vector<std::string>{"lock " + vb + " 0 384 0x2000"}),
                  actorCallsStarting(takeCalls(), "lock"));
    }
    actor->mixer()->setDrawn(false);
    clock.advance(50);
    actor->update({});
    EXPECT_TRUE(actorCallsStarting(takeCalls(), "lock").empty());

    // The uploaded vertices are the skins deformed from the actor's pose, each at its base vertex.
    actor->mixer()->setDrawn(true);
    clock.advance(50);
    actor->update({});
    auto* vertices = dynamic_cast<Platform::MemVertexBuffer*>(actor->getSkinVertexBuffer());
    ASSERT_NE(nullptr, vertices);
    for (Skin* skin : actor->skins()) {
        const std::vector<SkinVertex> expected = deformedVertices(*skin, *actor->getPose());
        ASSERT_EQ(4u, expected.size());
        EXPECT_EQ(0, std::memcmp(vertices->data() + skin->getBaseVertex() * sizeof(SkinVertex),
                                 expected.data(), expected.size() * sizeof(SkinVertex)));
    }
}

TEST_F(ActorTest, RebuildingKeepsTheBuffersOnlyAsLongAsTheParts) {
    CharInfo info = record(1, 1);
    auto actor = make(Actor::TYPE_PLAYER, info);
    ASSERT_NE(nullptr, actor);
    EXPECT_EQ(2u, actor->skins().size());
    actor->info().setSlotItem(3, actordata::ARMOUR_ITEM);
    takeCalls();
    actor->rebuildParts();
    EXPECT_EQ(3u, actor->skins().size());
    EXPECT_EQ(12, actor->vertexCount());
    EXPECT_EQ(3, actor->getGeometryCount());
    const std::vector<std::string> calls = takeCalls();
    EXPECT_EQ(1u, actorCallsStarting(calls, "createVertexBuffer 384").size());
    EXPECT_EQ(Actor::STATE_IDLE, actor->actionState());
}

TEST_F(ActorTest, FarActorsAreSteppedLessOften) {
    CharInfo info = record(1, 1);
    auto remote = make(Actor::TYPE_PLAYER, info, 20);
    auto local = makeLocal(info);
    ASSERT_NE(nullptr, remote);
    // 100 units from the camera: at most every 50 + 0.005 x 10000 = 100 ms.
    remote->setPosition({0, 0, 100});
    local->setPosition({0, 0, 100});
    world.eye = Vantrel::Vec3(0, 0, 0);
    const uint32_t start = clock.now;
    remote->update({});
    local->update({});
    clock.advance(99);
    remote->update({});
    local->update({});
    EXPECT_EQ(start, remote->lastStepTime());
    EXPECT_EQ(99u, remote->elapsed());
    EXPECT_EQ(clock.now, local->lastStepTime());
    clock.advance(1);
    remote->update({});
    EXPECT_EQ(clock.now, remote->lastStepTime());
    world.player.actor = nullptr;
}

TEST_F(ActorTest, StateGroupMaskFollowsFlashSelectionAndKind) {
    auto actor = make(Actor::TYPE_MONSTER, creature(900), 30);
    ASSERT_NE(nullptr, actor);
    world.eye = actor->getPosition();
    actor->update({});
    EXPECT_EQ(Skin::GROUP_NORMAL, actor->stateGroupMask());
    world.selected = IDKey{30, Actor::TYPE_MONSTER};
    clock.advance(100);
    actor->update({});
    EXPECT_EQ(Skin::GROUP_WHITE, actor->stateGroupMask());

    // A 1000 ms flash keeps the mask for its first 500 ms and shows mask 2 for its last 500.
    actor->setHitFlash(1000);
    struct Step {
        uint32_t advance;
        uint32_t mask;
    } steps[] = {
        {400, Skin::GROUP_WHITE}, {100, Skin::GROUP_TINT}, {499, Skin::GROUP_TINT}, {1, Skin::GROUP_WHITE}};
    for (const Step& s : steps) {
        clock.advance(s.advance);
        actor->update({});
        EXPECT_EQ(s.mask, actor->stateGroupMask()) << "after " << s.advance;
    }

    auto companion = make(Actor::TYPE_COMPANION_1, creature(900), 31);
    ASSERT_NE(nullptr, companion);
    companion->update({});
    EXPECT_EQ(Skin::GROUP_INVERT, companion->stateGroupMask());
}

TEST_F(ActorTest, BoundAndKinds) {
    auto actor = make(Actor::TYPE_PLAYER, record(1, 1));
    ASSERT_NE(nullptr, actor);
    actor->setPosition({10, 0, 20});
    actor->computeBound();
    const Vantrel::GBoundingSphere& b = actor->getCurrentBound();
    EXPECT_FLOAT_EQ(3.0f, b.radius);
    EXPECT_FLOAT_EQ(4.0f, b.y);
    EXPECT_FLOAT_EQ(10.0f, actor->pickSphere().x);
    EXPECT_TRUE(actor->isKind(Actor::KIND_PLAYER));
    EXPECT_FALSE(actor->isKind(Actor::KIND_LOCAL | Actor::KIND_MONSTER | Actor::KIND_NPC));
    world.player.actor = actor.get();
    EXPECT_TRUE(actor->isKind(Actor::KIND_LOCAL));
    world.player.actor = nullptr;
}

// The registry's map over real actors: a second actor under a present key replaces the first, which
// is detached and deleted; nothing is left shown that nobody owns.
TEST_F(ActorTest, KeyMapReplacesAnActorUnderAPresentKey) {
    ActorMap group;
    group.ref();
    Actor* own = nullptr;
    {
        ActorKeyMap<Actor> keys(group, own);
        Actor* first = make(Actor::TYPE_MONSTER, creature(900), 5).release();
        Actor* second = make(Actor::TYPE_MONSTER, creature(900), 5).release();
        ASSERT_TRUE(keys.addActor(5, Actor::TYPE_MONSTER, first));
        ASSERT_TRUE(keys.addActor(5, Actor::TYPE_MONSTER, second));
        EXPECT_EQ(second, keys.findActor(5, Actor::TYPE_MONSTER));
        EXPECT_EQ(1, group.getChildCount());
        EXPECT_EQ(0, group.indexOf(second));
        ASSERT_TRUE(keys.addActor(5, Actor::TYPE_MONSTER, second));
        EXPECT_EQ(1, group.getChildCount());
        EXPECT_TRUE(keys.removeActor(5, Actor::TYPE_MONSTER));
        EXPECT_EQ(0, group.getChildCount());
    }
    group.unref();
}

}  // namespace

namespace {

// The neighbours that read the local player through its actor: the session's senders, the sound
// manager's world and the terrain's position question; all of them see no player without an actor.
TEST_F(ActorTest, NeighboursFindTheLocalPlayerThroughItsActor) {
    TerrainSoundWorld soundWorld(nullptr);
    float x = 1.0f, z = 1.0f;
    EXPECT_FALSE(localPlayerLink().exists());
    EXPECT_EQ(nullptr, soundWorld.localPlayer());
    EXPECT_FALSE(localPlayerPosition(x, z));
    EXPECT_EQ(0.0f, x);

    auto actor = makeLocal(record(1, 1, 1));
    ASSERT_NE(nullptr, actor);
    actor->setPosition({12, 0, -5});
    actor->setMoveTarget({20, 0, -5});
    actor->beginMove(0);
    EXPECT_TRUE(localPlayerLink().exists());
    EXPECT_FLOAT_EQ(12.0f, localPlayerLink().x());
    EXPECT_FLOAT_EQ(20.0f, localPlayerLink().targetX());
    EXPECT_EQ(1, localPlayerLink().battleStance());
    EXPECT_EQ(1, localPlayerLink().stanceForAction(2));  // the generated emote 2 wants battle
    EXPECT_EQ(-1, localPlayerLink().stanceForAction(15));
    world.player.placed = 1;
    localPlayerLink().noteMoveRequest();
    EXPECT_EQ(0, world.player.placed);
    EXPECT_EQ(1, world.player.movesSinceCorrection);
    EXPECT_EQ(actor.get(), soundWorld.localPlayer());
    EXPECT_FLOAT_EQ(3.0f, soundWorld.speciesRadius(1));
    EXPECT_TRUE(localPlayerPosition(x, z));
    EXPECT_FLOAT_EQ(-5.0f, z);
    world.player.actor = nullptr;
}

}  // namespace

namespace {

// A cull that only writes down what it is handed, with the state group each drawable came with.
class ActorCullRecorder : public Vantrel::GSceneCull {
public:
    void start(float, std::uint32_t, std::uint32_t, const Vantrel::Matrix4&, const Vantrel::GFrustum&, int,
               int, const Vantrel::GVector<Vantrel::GRenderState*>&,
               const Vantrel::GVector<Vantrel::GRenderState*>*, std::int32_t,
               const Vantrel::TimeValue&) override {}
    const Vantrel::GPolytope& getCullFrustum() const override { return frustum; }
    const Vantrel::Matrix4& getTopMatrix() const override { return matrix; }
    void pushTransform(const Vantrel::Matrix4&, bool) override {}
    void popTransform() override {}
    void setCullFrustum(const Vantrel::GPolytope&) override {}
    std::uint32_t getStateGroupMask() const override { return 0; }
    void addDrawable(Vantrel::GGeometry* geometry, Vantrel::StateGroup* states) override {
        drawn.push_back({geometry, states ? states->getId() : 0xFFFFFFFFu});
    }
    void addLight(Vantrel::GLight*) override {}

    Vantrel::GPolytope frustum;
    Vantrel::Matrix4 matrix;
    std::vector<std::pair<Vantrel::GGeometry*, uint32_t>> drawn;
};

// The drawing walk hands every geometry on with the actor's own state group, unless the actor stands
// beyond the view distance or is invisible to the local player; it marks the mixer drawn or not.
TEST_F(ActorTest, CullHandsOnTheGeometriesUnlessFarOrInvisible) {
    auto local = makeLocal(record(1, 1));
    auto actor = make(Actor::TYPE_PLAYER, record(1, 1), 20);
    ASSERT_TRUE(local && actor);
    world.selected = IDKey{20, Actor::TYPE_PLAYER};
    world.viewDistance = 22500.0f;  // 150 units
    struct Case {
        const char* what;
        float z;
        bool invisible;
        uint8_t alignment;  // the actor's; the local player's is 0
        bool drawn;
    } cases[] = {
        {"near", 100.0f, false, 0, true},
        {"beyond the view distance", 151.0f, false, 0, false},
        {"invisible", 10.0f, true, 1, false},
        {"invisible but of the same alignment", 10.0f, true, 0, true},
    };
    for (const Case& c : cases) {
        actor->setPosition({0, 0, c.z});
        actor->info().setAlignment(c.alignment);
        actor->info().setState(0, c.invisible ? 44 : 0, c.invisible ? 3 : 0, 0);
        actor->applyState(0);
        clock.advance(1000);
        actor->update({});
        ActorCullRecorder cull;
        actor->cull(&cull, 0);
        EXPECT_EQ(c.drawn, actor->mixer()->isDrawn()) << c.what;
        ASSERT_EQ(c.drawn ? 2u : 0u, cull.drawn.size()) << c.what;
        // The selected actor shows white; an invisible one that shows at all is drawn inverted.
        const uint32_t expected = c.invisible ? Skin::GROUP_INVERT : Skin::GROUP_WHITE;
        for (const auto& [geometry, group] : cull.drawn) EXPECT_EQ(expected, group) << c.what;
    }
    world.player.actor = nullptr;
}

}  // namespace

namespace {

// A probe meets the actor's bounding sphere (radius 3, centre 4 above its feet): a hit shortens the
// ray, a ray starting inside reports so and keeps its length, a ray that stops short or points away
// misses. The pick sphere answers the same rays, inside counting as a hit.
TEST_F(ActorTest, ProbeAndPickTestTheBoundingSphere) {
    auto actor = make(Actor::TYPE_PLAYER, record(1, 1));
    ASSERT_NE(nullptr, actor);
    actor->setPosition({10, 0, 20});
    actor->computeBound();
    struct Case {
        const char* what;
        Vantrel::Vec3 origin, direction;
        float length;
        int result;
        float lengthAfter;
    } probes[] = {
        {"straight at it", {10, 4, 0}, {0, 0, 1}, 100.0f, Vantrel::RAY_HIT, 17.0f},
        {"stops short", {10, 4, 0}, {0, 0, 1}, 10.0f, Vantrel::RAY_MISS, 10.0f},
        {"grazes past the side", {13.5f, 4, 0}, {0, 0, 1}, 100.0f, Vantrel::RAY_MISS, 100.0f},
        {"points away", {10, 4, 30}, {0, 0, 1}, 100.0f, Vantrel::RAY_MISS, 100.0f},
        {"starts inside", {10, 5, 21}, {0, 0, 1}, 100.0f, Vantrel::RAY_INSIDE, 100.0f},
    };
    for (const Case& c : probes) {
        Vantrel::Ray ray;
        ray.origin = c.origin;
        ray.direction = c.direction;
        ray.length = c.length;
        Vantrel::GProbe probe;
        probe.begin(ray);
        EXPECT_EQ(c.result, actor->probe(&probe)) << c.what;
        EXPECT_NEAR(c.lengthAfter, probe.getRay().length, 1e-3f) << c.what;
        EXPECT_EQ(c.result != Vantrel::RAY_MISS, actor->pickTest(ray)) << c.what;
    }

    // A pick volume of half width 2 at 20 units along -z: the sphere is taken while any of it lies
    // inside every plane.
    struct PickCase {
        float x, z;
        bool picked;
    } picks[] = {{0, -20, true}, {4.5f, -20, true}, {5.5f, -20, false}, {0, 20, false}, {0, -105, false}};
    for (const PickCase& c : picks) {
        actor->setPosition({c.x, -4, c.z});
        actor->computeBound();
        Vantrel::GPick pick;
        Vantrel::GFrustum narrow;
        narrow.set(-0.1f, 0.1f, -0.1f, 0.1f, 1, 100);
        pick.begin(Vantrel::Matrix4(), narrow);
        actor->pick(&pick, pick.getPickFrustum().allPlanesMask());
        ASSERT_EQ(c.picked ? 1u : 0u, pick.getHits().size()) << c.x << "," << c.z;
        if (c.picked) {
            EXPECT_EQ(actor.get(), pick.getHits()[0]->geode);
        }
    }
}

// An item dropped on the ground glints (flag 0), stands one unit above the ground at scale 1 whatever
// scale its data gives, and draws with its texture's states.
TEST_F(ActorTest, DroppedItemsGlintAtPlainScaleWithTheirStates) {
    StaticSkinDataManager::instance().clear();
    GroundItemTable::instance().clear();
    ASSERT_EQ(static_cast<int32_t>(actordata::GROUND_ITEM_MESH),
              CoreStaticSkinManager::instance().load(MkData::staticSkinPath(actordata::GROUND_ITEM_MESH)));
    StaticSkinDataManager::instance().add(actordata::groundItemData());
    auto local = makeLocal(record(1, 1));
    ASSERT_NE(nullptr, local);
    local->setPosition({100, 0, 100});
    world.ground = 5.0f;
    {
        ActorMap map;
        map.resetItemMaps();
        const float x = 110.0f, z = 120.0f;
        ASSERT_TRUE(map.dropItem(actordata::GROUND_ITEM, 1, ActorMap::blockKey(x, z),
                                 ActorMap::cellIndex(x, z), 55, x, z, 0, 0));
        ItemModel* model = GroundItemTable::instance().find(55);
        ASSERT_NE(nullptr, model);
        StaticSkin* skin = model->getSkin();
        ASSERT_NE(nullptr, skin);
        EXPECT_EQ(0, skin->getGlint());
        EXPECT_EQ(Vantrel::Vec3(x, 6.0f, z), skin->position);
        float reach = 0.0f;
        for (const SkinVertex& v : skin->vertices()) reach = std::max(reach, std::fabs(v.position.x - x));
        EXPECT_NEAR(1.0f, reach, 1e-4f) << "the square's half width at scale 1";
        ASSERT_GE(skin->getStateGroupCount(), 1);
        const Vantrel::StateGroup* group = skin->findStateGroup(0);
        ASSERT_NE(nullptr, group);
        ASSERT_GE(group->getStateCount(), 1);
        EXPECT_EQ(static_cast<Vantrel::GRenderState*>(skin->getTexture()), group->getState(0));
        ASSERT_NE(nullptr, skin->getTexture());
        EXPECT_EQ(1, skin->getParentCount()) << "drawn by its slot's item map";
    }
    world.player.actor = nullptr;
    StaticSkinDataManager::instance().clear();
}

}  // namespace
