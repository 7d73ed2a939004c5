// The main game's input on the world over fakes: a flat ground where the cursor (x, y) lies over the
// ground point (x, 0, y), solid boxes, actors without models, and recorders for the effects, the
// skill-use controller, the windows and the item rules.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../../support/flatactorworld.h"
#include "imbrel/character/actor.h"
#include "imbrel/character/actormanager.h"
#include "imbrel/character/actorworld.h"
#include "imbrel/character/attackrules.h"
#include "imbrel/character/cameramanipulator.h"
#include "imbrel/character/playerdata.h"
#include "imbrel/effect/effectlink.h"
#include "imbrel/session/hudlinks.h"
#include "imbrel/session/mainhandler.h"
#include "imbrel/world/cameralink.h"
#include "vantrel/render/vview.h"
#include "vantrel/runtime/vinput.h"
#include "vantrel/scene/vgroup.h"
#include "vantrel/scene/vscene.h"

namespace {

using Vantrel::Event;
using Vantrel::Vec3;

class InputWorld : public FlatActorWorld {
public:
    uint32_t now() override { return 5000; }
    Actor* findActor(int32_t id, uint8_t type) override {
        auto it = actors.find({type, id});
        return it == actors.end() ? nullptr : it->second;
    }
    std::map<std::pair<uint8_t, int32_t>, Actor*> actors;
};

struct SolidBox {
    float minX, maxX, minZ, maxZ;
    bool contains(const Vec3& p) const { return p.x >= minX && p.x <= maxX && p.z >= minZ && p.z <= maxZ; }
};

class FakeServices : public ScreenlessMainHandlerServices {
public:
    explicit FakeServices(InputWorld& world) : world_(world) {}
    Actor* findActor(int32_t id, uint8_t type) override { return world_.findActor(id, type); }
    // The figure under the cursor lies `underCursorAt` along the ray: a ray ending before it misses.
    Actor* pickActor(const Vantrel::Ray& ray) override {
        return ray.length >= underCursorAt ? underCursor : nullptr;
    }
    bool pickItem(const Vantrel::Ray&, GroundItem& item) override {
        if (!itemUnderCursor) return false;
        item = *itemUnderCursor;
        return true;
    }
    PlayerData& playerData() override { return world_.player; }
    void hideGroundItemLabel() override { ++groundLabelHides; }
    // The plane y = 0.
    bool pickGround(const Vantrel::Ray& ray, Vec3& hit) override {
        if (ray.direction.y >= 0.0f) return false;
        const float t = -ray.origin.y / ray.direction.y;
        hit = Vec3(ray.origin.x + t * ray.direction.x, 0.0f, ray.origin.z + t * ray.direction.z);
        return true;
    }
    // The last free point before the segment enters a box it started outside of.
    bool clipMovement(const Vec3& from, const Vec3& to, Vec3& out) override {
        Vec3 last = from;
        for (int i = 1; i <= 10000; ++i) {
            const float t = i / 10000.0f;
            const Vec3 p(from.x + (to.x - from.x) * t, 0.0f, from.z + (to.z - from.z) * t);
            for (const SolidBox& box : boxes)
                if (box.contains(p) && !box.contains(from)) {
                    out.x = last.x;
                    out.z = last.z;
                    return true;
                }
            last = p;
        }
        return false;
    }
    bool isInsideSolid(const Vec3& p) override {
        for (const SolidBox& box : boxes)
            if (box.contains(p)) return true;
        return false;
    }
    // Straight down onto (x, 0, y); with `cursorFromEye`, from the eye through (x, 1, y), a point
    // one unit above the ground, as the pointer on an item lying there aims.
    bool cursorRay(Vantrel::GView*, int x, int y, Vantrel::Ray& out) override {
        if (cursorFromEye) {
            out = Vantrel::Ray(eye, Vec3(static_cast<float>(x), 1.0f, static_cast<float>(y)));
            return true;
        }
        out.origin = Vec3(static_cast<float>(x), 50.0f, static_cast<float>(y));
        out.direction = Vec3(0.0f, -1.0f, 0.0f);
        out.length = 7.0f;
        return true;
    }
    Vec3 eyePosition() override { return eye; }
    uint32_t now() override { return clock; }
    bool ctrlHeld() override { return ctrl; }
    int mouseX() override { return cursorX; }
    int mouseY() override { return cursorY; }
    void selectCursor(int id) override { cursor = id; }
    void stopEngine() override { calls.push_back("stop engine"); }
    void hideTargetGauge() override {}
    void showTargetGauge(Actor& monster) override {
        calls.push_back("gauge " + std::to_string(monster.getId()));
    }
    void setHoverName(const Vec3& at, std::string_view name) override {
        hoverName = std::string(name);
        hoverAt = at;
    }
    bool tradeWindowShown() override { return tradeShown; }
    void hideNpcWindows() override { calls.push_back("hide npc windows"); }
    void showPlayerMenu() override { calls.push_back("player menu"); }
    bool friendWindowShown() override { return friendShown; }
    void pasteFriendName(std::string_view name) override { calls.push_back("paste " + std::string(name)); }
    int32_t currentNpcId() override { return npcId; }
    void openNpc(const CharInfo&, int flag, int32_t id) override {
        calls.push_back("open npc " + std::to_string(id) + " flag " + std::to_string(flag));
    }
    bool requestPending() override { return pending; }
    bool findBagPlace(int32_t, int32_t, PickUpRecord& place) override {
        if (bagFull) return false;
        place.slot = 7, place.row = 2, place.column = 3;
        return true;
    }
    void requestPickUp(const PickUpRecord& r) override { pickUps.push_back(r); }
    void setLastTargetedPlayer(int32_t id) override {
        calls.push_back("last targeted " + std::to_string(id));
    }
    void setSelectedPlayer(int32_t id) override { calls.push_back("selected player " + std::to_string(id)); }

    Actor* underCursor = nullptr;
    float underCursorAt = 0.0f;
    const GroundItem* itemUnderCursor = nullptr;
    std::vector<SolidBox> boxes;
    Vec3 eye{0.0f, 40.0f, 0.0f};
    uint32_t clock = 100'000;
    bool cursorFromEye = false;
    bool ctrl = false, tradeShown = false, friendShown = false, pending = false, bagFull = false;
    int cursorX = 0, cursorY = 0, cursor = 0;
    int32_t npcId = 0;
    std::string hoverName;
    Vec3 hoverAt;
    std::vector<std::string> calls;
    std::vector<PickUpRecord> pickUps;
    int groundLabelHides = 0;

private:
    InputWorld& world_;
};

class RecordingEffects : public NoEffectManager {
public:
    bool spawnUserXEffect(const UserEffectSpawn& s) override {
        log.push_back("user " + std::to_string(s.templateId) + " on " + std::to_string(s.ownerId) + "/" +
                      std::to_string(s.ownerType) + (s.loop ? " loop" : ""));
        return true;
    }
    void stopUserXEffect(int32_t templateId, int32_t ownerId, uint8_t ownerType) override {
        log.push_back("stop user " + std::to_string(templateId) + " on " + std::to_string(ownerId) + "/" +
                      std::to_string(ownerType));
    }
    void stopXEffects(int32_t templateId) override { log.push_back("stop " + std::to_string(templateId)); }
    bool spawnXEffect(int32_t templateId, const Vec3& p, const Vantrel::Quaternion&, uint32_t, bool loop,
                      float) override {
        char text[96];
        std::snprintf(text, sizeof text, "spawn %d at %.1f %.1f%s", templateId, p.x, p.z,
                      loop ? " loop" : "");
        log.push_back(text);
        return true;
    }
    std::vector<std::string> log;
};

class RecordingSkillUse : public IdleSkillUseLink {
public:
    int32_t targetId() const override { return id; }
    uint8_t targetType() const override { return type; }
    void setTargetKey(int32_t i, uint8_t t) override { id = i, type = t; }
    void tryUse() override { calls.push_back("try use"); }
    void clearWalking() override { calls.push_back("clear walking"); }
    void clearAutomatic() override {}
    void selectActiveSkill(int index) override { calls.push_back("active skill " + std::to_string(index)); }
    void setGroundTarget() override { calls.push_back("ground target"); }
    float range() const override { return skillRange; }
    int32_t id = 0;
    uint8_t type = 0;
    float skillRange = 10.0f;
    std::vector<std::string> calls;
};

// The notice popup and the chat log, as the in-game screen's panels receive them.
class MainRecordingScreen : public ErrorPanelLink, public ChatLogLink {
public:
    void show(int code, bool asPopup, bool, uint32_t) override {
        notices.push_back(code);
        EXPECT_FALSE(asPopup);
    }
    void addLine(const char* text, int channel, uint32_t argb) override {
        lines.push_back(text);
        EXPECT_EQ(9, channel);
        EXPECT_EQ(0xFFFFFFFFu, argb);
    }
    void blinkChannelTab(int channel) override { blinks.push_back(channel); }
    std::vector<int> notices;
    std::vector<std::string> lines;
    std::vector<int> blinks;
};

class HeldItem : public IdleItemHoldLink {
public:
    bool isHoldingItem() const override { return holding; }
    bool holding = false;
};

class MainHandlerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ActorWorld::install(&world);
        EffectLink::install(&effects);
        SkillUseLink::install(&skillUse);
        hudLinks().errorPanel = &screen;
        hudLinks().chat = &screen;
        ItemHoldLink::install(&held);
        MainHandler::resetRemembered();
        own = addActor(1, Actor::TYPE_PLAYER, Vec3());
        world.player.actor = own;
        handler = std::make_unique<MainHandler>(&services);
    }
    void TearDown() override {
        handler.reset();
        world.player.actor = nullptr;
        ItemHoldLink::install(nullptr);
        hudLinks() = HudLinks{};
        SkillUseLink::install(nullptr);
        EffectLink::install(nullptr);
        ActorWorld::install(nullptr);
    }

    Actor* addActor(int32_t id, uint8_t type, const Vec3& at, uint8_t byte34 = 0, int species = 0) {
        auto actor = std::make_unique<Actor>(&world);
        actor->setId(id);
        actor->setType(type);
        actor->setSpeciesIndex(species);
        actor->info().setAlignment(byte34);
        actor->info().setName("actor" + std::to_string(id));
        actor->setPosition(at);
        actor->setActionState(Actor::STATE_IDLE);
        world.actors[{type, id}] = actor.get();
        actors.push_back(std::move(actor));
        return actors.back().get();
    }
    bool press(int x, int y, int button = 1) {
        Event e(0, Vantrel::EVENT_MOUSE_DOWN, x, y, button, 0);
        return handler->handleEvent(&e);
    }
    bool release(int x, int y, int button = 1) {
        Event e(0, Vantrel::EVENT_MOUSE_UP, x, y, button, 0);
        return handler->handleEvent(&e);
    }
    bool key(int code) {
        Event e(0, Vantrel::EVENT_KEY_DOWN, code, 0, 0);
        return handler->handleEvent(&e);
    }
    bool has(const std::vector<std::string>& log, const std::string& entry) {
        for (const std::string& s : log)
            if (s == entry) return true;
        return false;
    }

    InputWorld world;
    FakeServices services{world};
    RecordingEffects effects;
    RecordingSkillUse skillUse;
    MainRecordingScreen screen;
    HeldItem held;
    std::vector<std::unique_ptr<Actor>> actors;
    Actor* own = nullptr;
    std::unique_ptr<MainHandler> handler;
};

// ---- Targets and markers ----

TEST_F(MainHandlerTest, TheMarkerFollowsTypeByte34AndSpecies) {
    struct Case {
        uint8_t type;
        uint8_t byte34;
        int species;
        int32_t marker;
    } cases[] = {
        {Actor::TYPE_PLAYER, 0, 0, 380002001},   {Actor::TYPE_PLAYER, 1, 0, 380002002},
        {Actor::TYPE_PLAYER, 2, 0, 380002003},   {Actor::TYPE_NPC, 5, 201, 380002001},
        {Actor::TYPE_MONSTER, 2, 41, 380001001}, {Actor::TYPE_NPC, 1, 214, 380004000},
        {Actor::TYPE_NPC, 1, 213, 380002002},
    };
    int32_t id = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.byte34));
        Actor* target = addActor(++id, c.type, Vec3(3.0f, 0.0f, 0.0f), c.byte34, c.species);
        services.underCursor = target;
        effects.log.clear();
        EXPECT_TRUE(press(3, 0));
        const std::string user = "user " + std::to_string(c.marker) + " on " + std::to_string(id) + "/" +
                                 std::to_string(c.type) + " loop";
        ASSERT_FALSE(effects.log.empty());
        EXPECT_EQ(user, effects.log.back());
        EXPECT_TRUE(has(effects.log, "stop 380002001"));
        EXPECT_EQ(id, skillUse.id);
        EXPECT_EQ(c.type, skillUse.type);
    }
    // The last target's marker stops when another is chosen, and the previous target is remembered.
    EXPECT_TRUE(has(effects.log, "stop user 380004000 on 106/3"));
    EXPECT_EQ(106, MainHandler::previousTargetId());
    EXPECT_EQ(Actor::TYPE_NPC, MainHandler::previousTargetType());
}

TEST_F(MainHandlerTest, FirstClickMarksSecondTalksOrAttacks) {
    Actor* npc = addActor(20, Actor::TYPE_NPC, Vec3(5.0f, 0.0f, 0.0f), 1);
    services.underCursor = npc;
    EXPECT_TRUE(press(5, 0));
    EXPECT_FALSE(has(services.calls, "open npc 20 flag 1"));
    EXPECT_TRUE(press(5, 0));
    EXPECT_TRUE(has(services.calls, "open npc 20 flag 1"));
    EXPECT_TRUE(skillUse.calls.size() >= 2 && !has(skillUse.calls, "try use"));

    // A shop open keeps the NPC shut; the click falls through to the general skill.
    services.calls.clear();
    services.tradeShown = true;
    EXPECT_TRUE(press(5, 0));
    EXPECT_FALSE(has(services.calls, "open npc 20 flag 1"));
    EXPECT_TRUE(has(skillUse.calls, "active skill 0"));

    Actor* monster = addActor(30, Actor::TYPE_MONSTER, Vec3(6.0f, 0.0f, 0.0f));
    services.underCursor = monster;
    skillUse.calls.clear();
    EXPECT_TRUE(press(6, 0));
    EXPECT_FALSE(has(skillUse.calls, "try use"));
    EXPECT_TRUE(press(6, 0));
    EXPECT_EQ((std::vector<std::string>{"clear walking", "active skill 0", "try use"}),
              std::vector<std::string>(skillUse.calls.begin() + 1, skillUse.calls.end()));
}

TEST_F(MainHandlerTest, AnNpcOfKindZeroTalksWithoutOpeningAndAFarOneIsWalkedTo) {
    Actor* quiet = addActor(21, Actor::TYPE_NPC, Vec3(2.0f, 0.0f, 0.0f), 0);
    services.underCursor = quiet;
    press(2, 0);
    press(2, 0);
    EXPECT_TRUE(services.calls.empty());
    EXPECT_FALSE(has(skillUse.calls, "active skill 0"));

    // A second click on an NPC out of reach walks toward it instead of aiming a blow at it (which
    // only said it was no enemy), and the walk ends in the talk: the follow step, once within reach,
    // opens the NPC without another click.
    Actor* far = addActor(22, Actor::TYPE_NPC, Vec3(30.0f, 0.0f, 0.0f), 1);
    services.underCursor = far;
    press(30, 0);
    press(30, 0);
    EXPECT_FALSE(has(services.calls, "open npc 22 flag 1"));
    EXPECT_FALSE(has(skillUse.calls, "active skill 0"));
    EXPECT_FALSE(has(skillUse.calls, "try use"));
    EXPECT_TRUE(own->isMoving());
    EXPECT_GT(own->arrivalPoint().x, 0.0f);
    EXPECT_EQ(1, world.player.following);
    // The pointer moves on while the player walks: the talk is still the clicked NPC's.
    services.underCursor = nullptr;
    Event move(0, Vantrel::EVENT_MOUSE_MOVE, 0, 5, 0, 0);
    handler->handleEvent(&move);
    own->setPosition(Vec3(10.0f, 0.0f, 0.0f));
    handler->approachTarget(3);
    EXPECT_FALSE(has(services.calls, "open npc 22 flag 1")) << "20 away, out of reach";
    own->setPosition(Vec3(23.5f, 0.0f, 0.0f));
    handler->approachTarget(3);
    EXPECT_TRUE(has(services.calls, "open npc 22 flag 1"));
    EXPECT_EQ(0, world.player.following);
    services.calls.clear();
    handler->approachTarget(2);
    EXPECT_TRUE(services.calls.empty()) << "one talk a click";

    // A click elsewhere on the way gives the talk up.
    own->setPosition(Vec3());
    services.underCursor = far;
    press(30, 0);
    press(30, 0);
    services.underCursor = nullptr;
    services.clock += 1000;
    press(0, 5);
    own->setPosition(Vec3(23.5f, 0.0f, 0.0f));
    handler->approachTarget(3);
    EXPECT_TRUE(services.calls.empty());
}

TEST_F(MainHandlerTest, PasteNameOnlyWhileTheFriendWindowShows) {
    Actor* other = addActor(40, Actor::TYPE_PLAYER, Vec3(30.0f, 0.0f, 0.0f));
    services.underCursor = other;
    press(30, 0);
    EXPECT_FALSE(has(services.calls, "paste actor40"));
    services.friendShown = true;
    press(30, 0);
    EXPECT_TRUE(has(services.calls, "paste actor40"));
    // The player's own actor (picked with Shift) is no friend to paste.
    services.calls.clear();
    services.underCursor = own;
    press(0, 0);
    EXPECT_FALSE(has(services.calls, "paste actor1"));
}

// ---- Walk clicks, pick-up, ground target ----

TEST_F(MainHandlerTest, WalkClicksAreHalfASecondApartButActorClicksAreNot) {
    EXPECT_TRUE(press(50, 0));
    EXPECT_EQ(Vec3(50.0f, 0.0f, 0.0f), own->arrivalPoint());
    EXPECT_EQ(1u, world.player.pendingAction);
    EXPECT_TRUE(has(effects.log, "spawn 380000000 at 50.0 0.0 loop"));

    services.clock += 499;
    effects.log.clear();
    EXPECT_FALSE(press(60, 0));
    EXPECT_TRUE(effects.log.empty());
    EXPECT_EQ(Vec3(50.0f, 0.0f, 0.0f), own->arrivalPoint());

    Actor* monster = addActor(31, Actor::TYPE_MONSTER, Vec3(6.0f, 0.0f, 0.0f));
    services.underCursor = monster;
    EXPECT_TRUE(press(6, 0));
    services.underCursor = nullptr;

    services.clock += 1;
    EXPECT_TRUE(press(60, 0));
    EXPECT_EQ(Vec3(60.0f, 0.0f, 0.0f), own->arrivalPoint());

    // The click's release and the click event end the hold-to-walk mode.
    EXPECT_TRUE(release(60, 0));
    EXPECT_EQ(0u, world.player.pendingAction);
}

TEST_F(MainHandlerTest, PickUpWithinTenUnitsMoneyAlwaysOthersNeedABagPlace) {
    GroundItem item;
    item.itemId = 12345;
    item.groundId = 777;
    item.count = 4;
    services.itemUnderCursor = &item;

    // Exactly 10 units: out of reach, the click walks there instead.
    item.position = Vec3(10.0f, 0.0f, 0.0f);
    EXPECT_TRUE(press(10, 0));
    EXPECT_TRUE(services.pickUps.empty());
    EXPECT_EQ(Vec3(10.0f, 0.0f, 0.0f), own->arrivalPoint());

    item.position = Vec3(9.9f, 0.0f, 0.0f);
    services.groundLabelHides = 0;
    EXPECT_TRUE(press(9, 0));
    ASSERT_EQ(1u, services.pickUps.size());
    EXPECT_EQ(services.groundLabelHides, 1) << "the name of the item taken up stays on the screen";
    EXPECT_EQ(777, services.pickUps[0].groundId);
    EXPECT_EQ(4, services.pickUps[0].count);
    EXPECT_EQ(7, services.pickUps[0].slot);
    EXPECT_EQ(2, services.pickUps[0].row);
    EXPECT_EQ(3, services.pickUps[0].column);

    // A full bag: notice 601, and the click ends there (no walk).
    services.bagFull = true;
    services.clock += 1000;
    const Vec3 before = own->arrivalPoint();
    EXPECT_TRUE(press(9, 0));
    EXPECT_EQ(std::vector<int>{601}, screen.notices);
    EXPECT_EQ(1u, services.pickUps.size());
    EXPECT_EQ(before, own->arrivalPoint());

    // Money goes up even with a full bag, to place (0, 0, 0).
    item.itemId = MainHandler::MONEY_ITEM;
    EXPECT_TRUE(press(9, 0));
    ASSERT_EQ(2u, services.pickUps.size());
    EXPECT_EQ(0, services.pickUps[1].slot + services.pickUps[1].row + services.pickUps[1].column);
    EXPECT_EQ(std::vector<int>{601}, screen.notices);

    // A waiting request refuses the pick-up; the click walks to where the item lies.
    services.bagFull = false;
    services.pending = true;
    services.clock += 1000;
    EXPECT_TRUE(press(9, 0));
    EXPECT_EQ(2u, services.pickUps.size());
    EXPECT_EQ(Vec3(9.9f, 0.0f, 0.0f), own->arrivalPoint());
}

// A ground item the pointer meets before the figure behind it is what lies under the pointer: the hover
// names no figure and a click picks the item up without choosing the figure. Behind the figure, the
// item is covered and the figure takes both.
TEST_F(MainHandlerTest, AnItemInFrontOfAFigureTakesTheHoverAndTheClick) {
    Actor* npc = addActor(20, Actor::TYPE_NPC, Vec3(5.0f, 0.0f, 0.0f), 1);
    services.underCursor = npc;
    services.underCursorAt = 5.0f;
    GroundItem item;
    item.itemId = 12345;
    item.groundId = 777;
    item.count = 1;
    item.position = Vec3(4.0f, 0.0f, 0.0f);
    item.distance = 6.0f;
    services.itemUnderCursor = &item;
    Event move(0, Vantrel::EVENT_MOUSE_MOVE, 5, 0, 0, 0);
    handler->handleEvent(&move);
    EXPECT_EQ("actor20", services.hoverName) << "the item lies behind the figure";
    services.calls.clear();
    EXPECT_TRUE(press(5, 0));
    EXPECT_EQ(20, skillUse.id);
    EXPECT_TRUE(services.pickUps.empty());

    item.distance = 4.0f;
    handler->handleEvent(&move);
    EXPECT_EQ("", services.hoverName) << "the item in front covers the figure";
    skillUse.setTargetKey(0, 0);
    EXPECT_TRUE(press(5, 0));
    ASSERT_EQ(1u, services.pickUps.size());
    EXPECT_EQ(777, services.pickUps[0].groundId);
    EXPECT_EQ(0, skillUse.id) << "the figure behind the item was chosen";
}

// A click on a ground item out of reach walks to where it lies, not to the ground the pointer's ray
// meets behind it (from an eye 10 up, the ray over an item 20 away lands past 22); there the next click
// takes it up.
TEST_F(MainHandlerTest, AWalkToAGroundItemEndsWhereItLies) {
    services.cursorFromEye = true;
    services.eye = Vec3(0.0f, 10.0f, 0.0f);
    GroundItem item;
    item.itemId = 12345;
    item.groundId = 778;
    item.count = 1;
    item.position = Vec3(20.0f, 1.0f, 0.0f);
    services.itemUnderCursor = &item;
    EXPECT_TRUE(press(20, 0));
    EXPECT_TRUE(services.pickUps.empty());
    EXPECT_NEAR(20.0f, own->arrivalPoint().x, 0.01f);
    EXPECT_NEAR(0.0f, own->arrivalPoint().z, 0.01f);
    EXPECT_TRUE(own->isMoving());
    // Held down, the walk toward the cursor keeps to the item's spot.
    services.cursorX = 20;
    handler->moveTowardCursor(3);
    EXPECT_NEAR(20.0f, own->arrivalPoint().x, 0.01f);
    // Arrived, the next click takes it up.
    own->setPosition(Vec3(19.0f, 0.0f, 0.0f));
    services.clock += 1000;
    EXPECT_TRUE(press(20, 0));
    ASSERT_EQ(1u, services.pickUps.size());
    EXPECT_EQ(778, services.pickUps[0].groundId);
}

TEST_F(MainHandlerTest, CtrlClickOnGroundSetsTheGroundTargetWithoutWalking) {
    services.ctrl = true;
    EXPECT_TRUE(press(40, 20));
    EXPECT_EQ(Vec3(40.0f, 0.0f, 20.0f), own->arrivalPoint());
    EXPECT_FALSE(own->isMoving());
    EXPECT_EQ((std::vector<std::string>{"stop 380002001", "spawn 380002001 at 40.0 20.0 loop"}), effects.log);
    EXPECT_TRUE(has(skillUse.calls, "ground target"));
}

TEST_F(MainHandlerTest, PlayerMenuOnCtrlReleaseNotice729WithAHeldItem) {
    Actor* other = addActor(41, Actor::TYPE_PLAYER, Vec3(3.0f, 0.0f, 0.0f));
    services.underCursor = other;
    press(3, 0);
    services.ctrl = true;
    held.holding = true;
    EXPECT_TRUE(release(3, 0));
    EXPECT_EQ(std::vector<int>{729}, screen.notices);
    EXPECT_FALSE(has(services.calls, "player menu"));
    held.holding = false;
    EXPECT_TRUE(release(3, 0));
    EXPECT_TRUE(has(services.calls, "selected player 41"));
    EXPECT_TRUE(has(services.calls, "player menu"));
    // A dead player gets no menu: the release only ends the hold-to-walk mode.
    services.calls.clear();
    other->setLifeFlag(0);
    world.player.pendingAction = 1;
    EXPECT_TRUE(release(3, 0));
    EXPECT_TRUE(services.calls.empty());
    EXPECT_EQ(0u, world.player.pendingAction);
}

// Ctrl and a click on another player, again and again, is the pop-up menu's gesture: the press on
// the player already chosen attacks nobody (the general skill is not tried), the release opens the
// menu. Without Ctrl the second press is an attack as before.
TEST_F(MainHandlerTest, CtrlPressesOnTheChosenPlayerTryNoAttack) {
    Actor* other = addActor(42, Actor::TYPE_PLAYER, Vec3(3.0f, 0.0f, 0.0f));
    services.underCursor = other;
    services.ctrl = true;
    for (int click = 0; click < 3; ++click) {
        SCOPED_TRACE(click);
        EXPECT_TRUE(press(3, 0));
        EXPECT_TRUE(release(3, 0));
    }
    EXPECT_FALSE(has(skillUse.calls, "try use"));
    EXPECT_FALSE(has(skillUse.calls, "active skill 0"));
    EXPECT_TRUE(has(services.calls, "player menu"));
    services.ctrl = false;
    EXPECT_TRUE(press(3, 0));
    EXPECT_TRUE(has(skillUse.calls, "try use"));
}

TEST_F(MainHandlerTest, NpcWindowsStayAtTwentyUnitsAndCloseBeyond) {
    Actor* npc = addActor(50, Actor::TYPE_NPC, Vec3(20.0f, 0.0f, 0.0f), 1);
    services.npcId = 50;
    handler->closeNpcWindowsWhenFar();
    EXPECT_TRUE(services.calls.empty());
    npc->setPosition(Vec3(20.01f, 0.0f, 0.0f));
    EXPECT_TRUE(press(30, 0));
    EXPECT_EQ(std::vector<std::string>{"hide npc windows"}, services.calls);
}

TEST_F(MainHandlerTest, WithoutAnActorButtonsAndRunAreLeftAlone) {
    world.player.actor = nullptr;
    EXPECT_FALSE(press(10, 0));
    EXPECT_FALSE(release(10, 0));
    EXPECT_FALSE(key('r'));
    EXPECT_TRUE(effects.log.empty() && skillUse.calls.empty() && services.calls.empty());
    world.player.actor = own;
    EXPECT_TRUE(key('R'));
    EXPECT_TRUE(own->running());
    EXPECT_FALSE(press(10, 0, 2));
    EXPECT_FALSE(key('x'));
}

TEST_F(MainHandlerTest, HoverShowsNamesCursorsAndTheMonsterGauge) {
    Actor* monster = addActor(60, Actor::TYPE_MONSTER, Vec3(30.0f, 0.0f, 0.0f));
    Actor* npc = addActor(61, Actor::TYPE_NPC, Vec3(30.0f, 0.0f, 5.0f));
    Event move(0, Vantrel::EVENT_MOUSE_MOVE, 30, 0, 0, 0);
    services.underCursor = monster;
    EXPECT_TRUE(handler->handleEvent(&move));
    EXPECT_EQ(2, services.cursor);
    EXPECT_EQ("", services.hoverName);
    EXPECT_TRUE(has(services.calls, "gauge 60"));
    services.underCursor = npc;
    handler->handleEvent(&move);
    EXPECT_EQ(4, services.cursor);
    EXPECT_EQ("actor61", services.hoverName);
}

TEST_F(MainHandlerTest, TheHoverNameFollowsItsActorAndGoesWithIt) {
    Actor* npc = addActor(61, Actor::TYPE_NPC, Vec3(30.0f, 0.0f, 5.0f));
    Event move(0, Vantrel::EVENT_MOUSE_MOVE, 30, 5, 0, 0);
    services.underCursor = npc;
    handler->handleEvent(&move);
    ASSERT_EQ("actor61", services.hoverName);
    // The pointer went on over a window (the fake's pointer stands at 0, 0), so nothing is picked
    // again; the character walks on and the name goes along.
    npc->setPosition(Vec3(40.0f, 0.0f, 9.0f));
    handler->keepMarksCurrent();
    EXPECT_EQ("actor61", services.hoverName);
    EXPECT_FLOAT_EQ(40.0f, services.hoverAt.x);
    EXPECT_FLOAT_EQ(9.0f, services.hoverAt.z);
    // It leaves the world: the name does not stay where it stood.
    world.actors.erase({Actor::TYPE_NPC, 61});
    handler->keepMarksCurrent();
    EXPECT_EQ("", services.hoverName);
}

// The camera turns or follows the player, or the figures walk, while the pointer rests on the world:
// the name, the gauge and the cursor went on showing the figure that was under the pointer when it
// last moved, hundreds of pixels away now. Here the fake's figure under the cursor stands for what
// the frame's pick meets.
TEST_F(MainHandlerTest, ARestingPointerIsPickedAgainEachFrame) {
    Actor* monster = addActor(60, Actor::TYPE_MONSTER, Vec3(30.0f, 0.0f, 0.0f));
    Actor* npc = addActor(61, Actor::TYPE_NPC, Vec3(35.0f, 0.0f, 0.0f));
    Event move(0, Vantrel::EVENT_MOUSE_MOVE, 30, 0, 0, 0);
    services.cursorX = 30, services.cursorY = 0;
    services.underCursor = npc;
    handler->handleEvent(&move);
    ASSERT_EQ("actor61", services.hoverName);
    ASSERT_EQ(4, services.cursor);

    // The view turned: the monster stands under the resting pointer now.
    services.underCursor = monster;
    handler->keepMarksCurrent();
    EXPECT_EQ("", services.hoverName) << "the NPC's name stays though the pointer left it";
    EXPECT_EQ(2, services.cursor);
    EXPECT_TRUE(has(services.calls, "gauge 60"));
    EXPECT_EQ(monster, handler->getSelectedActor());

    // Turned on until nothing is under it: the NPC's name is not brought back by its walk either.
    services.underCursor = nullptr;
    handler->keepMarksCurrent();
    EXPECT_EQ(nullptr, handler->getSelectedActor());
    npc->setPosition(Vec3(36.0f, 0.0f, 0.0f));
    handler->keepMarksCurrent();
    EXPECT_EQ("", services.hoverName);

    // The pointer went on over a window (it stands elsewhere, and no move reached the world): what
    // lies under the world's last point is not the pointer's.
    services.underCursor = npc;
    handler->handleEvent(&move);
    ASSERT_EQ("actor61", services.hoverName);
    services.cursorX = 600;
    services.underCursor = monster;
    services.calls.clear();
    handler->keepMarksCurrent();
    EXPECT_EQ("actor61", services.hoverName);
    EXPECT_FALSE(has(services.calls, "gauge 60"));

    // A right-button drag turns the camera under its own pointer.
    services.cursorX = 30;
    Vantrel::MouseState::instance().button(2, true, 30, 0);
    handler->keepMarksCurrent();
    Vantrel::MouseState::instance().clear();
    EXPECT_EQ("actor61", services.hoverName);
    EXPECT_FALSE(has(services.calls, "gauge 60"));
}

TEST_F(MainHandlerTest, TheTargetRingStaysOnlyOnTheTarget) {
    Actor* first = addActor(40, Actor::TYPE_MONSTER, Vec3(3.0f, 0.0f, 0.0f));
    Actor* second = addActor(41, Actor::TYPE_MONSTER, Vec3(6.0f, 0.0f, 0.0f));
    services.underCursor = first;
    ASSERT_TRUE(press(3, 0));
    ASSERT_TRUE(has(effects.log, "user 380001001 on 40/2 loop"));
    effects.log.clear();
    handler->keepMarksCurrent();
    EXPECT_TRUE(effects.log.empty()) << "the target keeps its ring";

    // The target dies (or the stance turns to peace): the target is cleared without a new choice,
    // and the ring goes with it on the next frame.
    skillUse.id = 0, skillUse.type = 0;
    handler->keepMarksCurrent();
    EXPECT_TRUE(has(effects.log, "stop user 380001001 on 40/2"));

    // Cleared and a new one chosen within one frame: the old ring stops all the same.
    services.underCursor = first;
    ASSERT_TRUE(press(3, 0));
    skillUse.id = 0, skillUse.type = 0;
    effects.log.clear();
    services.underCursor = second;
    ASSERT_TRUE(press(6, 0));
    EXPECT_TRUE(has(effects.log, "stop user 380001001 on 40/2"));
    EXPECT_TRUE(has(effects.log, "user 380001001 on 41/2 loop"));
    EXPECT_FALSE(has(effects.log, "stop user 380001001 on 41/2"));

    // Killed while still the target (its corpse lies on, the death's clearing not come or undone):
    // the ring goes, and so does the target, which the step that attacks on its own would strike
    // again once the same id stood up.
    effects.log.clear();
    second->setLifeFlag(0);
    handler->keepMarksCurrent();
    EXPECT_TRUE(has(effects.log, "stop user 380001001 on 41/2"));
    EXPECT_EQ(0, skillUse.id);
    EXPECT_EQ(0, skillUse.type);
    // Gone from the view while the target: the ring's owner is forgotten as well.
    services.underCursor = first;
    ASSERT_TRUE(press(3, 0));
    world.actors.erase({Actor::TYPE_MONSTER, 40});
    effects.log.clear();
    handler->keepMarksCurrent();
    EXPECT_TRUE(has(effects.log, "stop user 380001001 on 40/2"));
    effects.log.clear();
    handler->keepMarksCurrent();
    EXPECT_TRUE(effects.log.empty());
}

TEST_F(MainHandlerTest, FindSkillTargetForgetsAVanishedTarget) {
    // Through the program's registry, which owns what it is given.
    ActorManager& registry = ActorManager::instance();
    auto* monster = new Actor(&world);
    monster->setId(70);
    monster->setType(Actor::TYPE_MONSTER);
    ASSERT_TRUE(registry.addActor(70, Actor::TYPE_MONSTER, monster));
    skillUse.id = 70, skillUse.type = Actor::TYPE_MONSTER;
    EXPECT_EQ(monster, findSkillTarget());
    EXPECT_EQ(70, skillUse.id);
    ASSERT_TRUE(registry.removeActor(70, Actor::TYPE_MONSTER));
    EXPECT_EQ(nullptr, findSkillTarget());
    EXPECT_EQ(0, skillUse.id);
    EXPECT_EQ(0, skillUse.type);
}

// ---- Walking ----

TEST_F(MainHandlerTest, WalkLimitsAndTheNoWalkZone) {
    // An aim point within the skill's range is aimed at 1 unit short, straight under the eye.
    skillUse.skillRange = 1000.0f;
    services.eye = Vec3(200.0f, 40.0f, 0.0f);
    EXPECT_TRUE(handler->moveIntoSkillRange(Vec3(201.0f, 0.0f, 0.0f), 2));
    EXPECT_EQ(Vec3(200.0f, 0.0f, 0.0f), own->arrivalPoint());
    EXPECT_TRUE(own->isMoving());
    EXPECT_EQ("spawn 380000000 at 200.0 0.0 loop", effects.log.back());

    own->setActionState(Actor::STATE_IDLE);
    effects.log.clear();
    services.eye = Vec3(200.1f, 40.0f, 0.0f);
    EXPECT_FALSE(handler->moveIntoSkillRange(Vec3(201.1f, 0.0f, 0.0f), 2));
    EXPECT_EQ(Vec3(200.0f, 0.0f, 0.0f), own->arrivalPoint());
    EXPECT_TRUE(effects.log.empty());

    // At most 2 units: the destination is set, nobody walks, no marker.
    EXPECT_TRUE(handler->moveTowardCursor(2, 0, 3));
    EXPECT_EQ(Vec3(2.0f, 0.0f, 0.0f), own->arrivalPoint());
    EXPECT_FALSE(own->isMoving());
    EXPECT_TRUE(effects.log.empty());

    own->setLifeFlag(0);
    EXPECT_FALSE(handler->moveTowardCursor(50, 0, 3));
    EXPECT_FALSE(handler->moveIntoSkillRange(Vec3(50.0f, 0.0f, 0.0f), 2));
    EXPECT_FALSE(handler->approach(3));
    EXPECT_EQ(Vec3(2.0f, 0.0f, 0.0f), own->arrivalPoint());
}

TEST_F(MainHandlerTest, SolidRegionsClipRefuseAndLetAPlayerOut) {
    services.boxes.push_back({50.0f, 60.0f, -10.0f, 10.0f});
    EXPECT_TRUE(handler->moveTowardCursor(100, 0, 3));
    ASSERT_EQ(3u, effects.log.size());
    EXPECT_EQ("spawn 380000001 at 100.0 0.0", effects.log[0]);
    EXPECT_NEAR(50.0f, own->arrivalPoint().x, 0.05f);
    EXPECT_LT(own->arrivalPoint().x, 50.0f);
    EXPECT_EQ("stop 380000000", effects.log[1]);
    EXPECT_EQ("spawn 380000000 at 50.0 0.0 loop", effects.log[2]);

    // A click inside the region does nothing.
    own->setActionState(Actor::STATE_IDLE);
    effects.log.clear();
    const Vec3 before = own->arrivalPoint();
    EXPECT_FALSE(handler->moveTowardCursor(55, 0, 3));
    EXPECT_EQ(before, own->arrivalPoint());
    EXPECT_TRUE(effects.log.empty());

    // Standing inside, the player walks out to a free point.
    own->setPosition(Vec3(55.0f, 0.0f, 0.0f));
    EXPECT_TRUE(handler->moveTowardCursor(100, 0, 3));
    EXPECT_EQ(Vec3(100.0f, 0.0f, 0.0f), own->arrivalPoint());
    EXPECT_FALSE(has(effects.log, "spawn 380000001 at 100.0 0.0"));
}

TEST_F(MainHandlerTest, AimsShortOfActorsSkillAimsAndTheFollowed) {
    struct Case {
        const char* what;
        float at;
        float range;
        float expected;
    };
    // Actors: 12 short beyond 12 units, 1 short within. Skill aims out of range: 0.8 r - 6 short,
    // at least 1; within range 1 short.
    Actor* npc = addActor(80, Actor::TYPE_NPC, Vec3(), 1);
    const Case cases[] = {
        {"npc far", 30.0f, 0.0f, 18.0f},       {"npc near", 10.0f, 0.0f, 9.0f},
        {"skill 10", 50.0f, 10.0f, 48.0f},     {"skill 7.5", 50.0f, 7.5f, 49.0f},
        {"skill in range", 5.0f, 10.0f, 4.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        own->setPosition(Vec3());
        own->setActionState(Actor::STATE_IDLE);
        if (c.range == 0.0f) {
            npc->setPosition(Vec3(c.at, 0.0f, 0.0f));
            handler->selectActor(80, Actor::TYPE_NPC);
            EXPECT_TRUE(handler->moveTowardCursor(0, 0, 3));
        } else {
            skillUse.skillRange = c.range;
            EXPECT_TRUE(handler->moveIntoSkillRange(Vec3(c.at, 0.0f, 0.0f), 2));
        }
        EXPECT_NEAR(c.expected, own->arrivalPoint().x, 1e-3f);
        EXPECT_NEAR(0.0f, own->arrivalPoint().z, 1e-3f);
    }

    // The followed actor: 6 short; gone, following ends.
    own->setPosition(Vec3());
    world.player.setFollowTarget(80, Actor::TYPE_NPC);
    npc->setPosition(Vec3(0.0f, 0.0f, 40.0f));
    EXPECT_TRUE(handler->approach(3));
    EXPECT_NEAR(34.0f, own->arrivalPoint().z, 1e-3f);
    world.actors.erase({Actor::TYPE_NPC, 80});
    EXPECT_FALSE(handler->approach(3));
    EXPECT_EQ(0, world.player.following);
}

TEST_F(MainHandlerTest, AMonsterUnderTheCursorIsWalkedToAlongTheCursorRay) {
    Actor* monster = addActor(90, Actor::TYPE_MONSTER, Vec3(30.0f, 0.0f, 0.0f));
    handler->selectActor(90, Actor::TYPE_MONSTER);
    ASSERT_EQ(monster, handler->getSelectedActor());
    EXPECT_TRUE(handler->moveTowardCursor(40, 5, 3));
    EXPECT_EQ(Vec3(40.0f, 0.0f, 5.0f), own->arrivalPoint());
}

TEST_F(MainHandlerTest, AnEyeOnTheAimPointLooksAlongZ) {
    services.eye = Vec3(18.0f, 0.0f, 0.0f);
    addActor(81, Actor::TYPE_NPC, Vec3(30.0f, 0.0f, 0.0f), 1);
    handler->selectActor(81, Actor::TYPE_NPC);
    EXPECT_FALSE(handler->moveTowardCursor(0, 0, 3));
    EXPECT_EQ(Vec3(0.0f, 0.0f, 1.0f), handler->pickRay().direction);
    EXPECT_EQ(Vec3(18.0f, 0.0f, 0.0f), handler->pickRay().origin);
    EXPECT_EQ(1000.0f, handler->pickRay().length);
}

// ---- Scene and camera cycle ----

TEST_F(MainHandlerTest, InsertCyclesTheThreeCamerasWithOneLineEach) {
    Vantrel::GView view;
    handler->setupScene(&view);
    ASSERT_NE(nullptr, handler->scene());
    EXPECT_EQ("charater scene", handler->scene()->getName());
    EXPECT_EQ(handler->scene(), view.getScene());
    EXPECT_EQ(handler->platform(3), view.getViewPlatform());
    EXPECT_EQ(handler->manipulator(3), currentCameraManipulator());
    Vantrel::GSwitch* cameras = handler->cameraSwitch();
    // The switch first, the registry and its ground items after it.
    ActorManager& registry = ActorManager::instance();
    EXPECT_EQ(0, handler->scene()->indexOf(cameras));
    EXPECT_LT(0, handler->scene()->indexOf(&registry));
    EXPECT_LT(handler->scene()->indexOf(&registry), handler->scene()->indexOf(&registry.actorMap()));
    const int registryRefs = registry.getRefCount();
    ASSERT_EQ(3, cameras->getChildCount());
    EXPECT_EQ(handler->manipulator(3), cameras->getChild(0));
    EXPECT_EQ(handler->manipulator(2), cameras->getChild(1));
    EXPECT_EQ(handler->manipulator(4), cameras->getChild(2));

    struct Step {
        int mode;
        int child;
        const char* line;
    } steps[] = {
        {2, 1, "1\xC0\xCE\xC4\xAA \xC0\xDA\xC0\xAF \xC4\xAB\xB8\xDE\xB6\xF3"},
        {4, 2, "3\xC0\xCE\xC4\xAA \xB0\xED\xC1\xA4 \xC4\xAB\xB8\xDE\xB6\xF3"},
        {3, 0, "3\xC0\xCE\xC4\xAA \xC0\xDA\xC0\xAF \xC4\xAB\xB8\xDE\xB6\xF3"},
    };
    EXPECT_TRUE(handler->manipulator(3)->active());
    for (const Step& s : steps) {
        handler->manipulator(s.mode)->setKeyboardControl(false);
        EXPECT_TRUE(key(Vantrel::KEY_INSERT));
        EXPECT_EQ(s.mode, handler->cameraMode());
        EXPECT_EQ(s.child, cameras->getSelected());
        EXPECT_EQ(handler->platform(s.mode), view.getViewPlatform());
        EXPECT_EQ(handler->manipulator(s.mode), currentCameraManipulator());
        EXPECT_TRUE(handler->manipulator(s.mode)->keyboardControl());
        for (int m : {2, 3, 4}) EXPECT_EQ(m == s.mode, handler->manipulator(m)->active());
        EXPECT_EQ(s.line, screen.lines.back());
    }
    EXPECT_EQ(3u, screen.lines.size());
    handler.reset();
    EXPECT_EQ(registryRefs - 1, registry.getRefCount());
    EXPECT_EQ(nullptr, view.getScene());
    EXPECT_EQ(nullptr, view.getViewPlatform());
    EXPECT_EQ(nullptr, currentCameraManipulator());
}

TEST_F(MainHandlerTest, TheEndCommandStopsTheEngineAndPassesOn) {
    Event end(0, Vantrel::EVENT_COMMAND, Vantrel::CMD_END_SCREEN, 0, 0, 0, 0);
    EXPECT_FALSE(handler->handleEvent(&end));
    EXPECT_EQ(std::vector<std::string>{"stop engine"}, services.calls);
    Event click(0, Vantrel::EVENT_MOUSE_CLICK, 5, 5, 1, 0);
    world.player.pendingAction = 1;
    EXPECT_TRUE(handler->handleEvent(&click));
    EXPECT_EQ(0u, world.player.pendingAction);
}

}  // namespace
