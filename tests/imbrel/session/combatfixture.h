/*
 * Surrounds the real SkillUseController with a small game that a test can set up and then inspect.
 * Test data starts as a SkillSpec or a list of ids, is turned into record bytes, and goes through
 * the real table loaders by way of the fake resource files. CombatTest puts the clock, the world
 * and the window link in place before it creates the controller, and removes the controller first.
 * The fakes share one FlatWorld, so an actor added by a test is found by the controller's lookups,
 * and what the controller asks for ends up in vectors to compare.
 */
#pragma once
// Fakes for the skill-use controller and the combat packets: a skill, item and monster table built
// from records at their literal offsets, a world of model-less actors on flat ground, solid boxes,
// and recorders for the requests, the chat lines and the windows.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../../support/flatactorworld.h"
#include "../character/charfixture.h"
#include "imbrel/character/actor.h"
#include "imbrel/character/actorworld.h"
#include "imbrel/character/playerdata.h"
#include "imbrel/data/item.h"
#include "imbrel/data/mob.h"
#include "imbrel/data/recordbytes.h"
#include "imbrel/data/skill.h"
#include "imbrel/session/skillusecontroller.h"
#include "platform/pclock.h"

namespace combattest {

using Bytes = std::vector<uint8_t>;
using Vantrel::Vec3;

// A skill record with the fields the rules read; skillRecord writes them at their byte offsets.
struct SkillSpec {
    struct Item {
        int16_t kind = 0;
        int32_t id = 0;
        uint8_t location = 0;
        uint8_t consumed = 0;
    };
    int32_t id_ = 0;
    int16_t kind_ = 5;
    uint8_t targeting_ = 2;
    float range_ = 0.0f, radius_ = 0.0f;
    int16_t maxTargets_ = 0, costOuter_ = 0, costInner_ = 0, recharge_ = 0;
    int motions_ = 1;  // leading non-zero entries of the motion list
    Item items_[2];
    std::vector<std::pair<int16_t, uint16_t>> passives_;  // (index, value)

    // The comma expression assigns and then yields the spec itself, so settings chain, as in
    // skill(300).kind(2).costOuter(12).
    SkillSpec& kind(int16_t v) { return kind_ = v, *this; }
    SkillSpec& targeting(uint8_t v) { return targeting_ = v, *this; }
    SkillSpec& range(float v) { return range_ = v, *this; }
    SkillSpec& radius(float v) { return radius_ = v, *this; }
    SkillSpec& maxTargets(int16_t v) { return maxTargets_ = v, *this; }
    SkillSpec& costOuter(int16_t v) { return costOuter_ = v, *this; }
    SkillSpec& costInner(int16_t v) { return costInner_ = v, *this; }
    SkillSpec& recharge(int16_t v) { return recharge_ = v, *this; }
    SkillSpec& motions(int v) { return motions_ = v, *this; }
    // `i` is not checked and must be 0 or 1, the two entries a record has room for.
    SkillSpec& item(int i, int16_t kind, int32_t id, uint8_t location, uint8_t consumed = 0) {
        items_[i] = Item{kind, id, location, consumed};
        return *this;
    }
    SkillSpec& passive(int16_t index, uint16_t value) {
        passives_.push_back({index, value});
        return *this;
    }
};

inline SkillSpec skill(int32_t id) {
    SkillSpec s;
    s.id_ = id;
    return s;
}

// Lays out a fixed head of 1492 bytes followed by 8 bytes for each passive, so a record with two
// passives is 1508 bytes long. Records are joined without padding, and the count at 1488 tells how
// long this one is.
inline Bytes skillRecord(const SkillSpec& s) {
    Bytes r(1492, 0);
    RecordBytes::putI32(r.data(), 0, s.id_);
    // There are five slots. motions(2) writes 500 at 1116 and 501 at 1120 and leaves the rest
    // zero, which ends the list; larger counts are cut to five.
    for (int i = 0; i < s.motions_ && i < 5; ++i) RecordBytes::putI32(r.data(), 1116 + 4 * i, 500 + i);
    RecordBytes::putI16(r.data(), 1302, s.kind_);
    r[1304] = s.targeting_;
    RecordBytes::putF32(r.data(), 1308, s.range_);
    RecordBytes::putF32(r.data(), 1312, s.radius_);
    RecordBytes::putI16(r.data(), 1316, s.maxTargets_);
    RecordBytes::putI16(r.data(), 1330, s.recharge_);
    for (int i = 0; i < 2; ++i) {
        // Entries are 12 bytes apart, at 1340 and 1352, so the second ends at 1364, exactly where
        // the outer cost begins.
        const size_t e = 1340 + 12 * static_cast<size_t>(i);
        RecordBytes::putI16(r.data(), e, s.items_[i].kind);
        RecordBytes::putI32(r.data(), e + 4, s.items_[i].id);
        r[e + 8] = s.items_[i].location;
        r[e + 9] = s.items_[i].consumed;
    }
    RecordBytes::putI16(r.data(), 1364, s.costOuter_);
    RecordBytes::putI16(r.data(), 1366, s.costInner_);
    // The count is a single byte, so a spec may hold at most 255 passives before it wraps.
    r[1488] = static_cast<uint8_t>(s.passives_.size());
    for (auto [index, value] : s.passives_) {
        Bytes e(8, 0);
        RecordBytes::putI16(e.data(), 0, index);
        RecordBytes::putU16(e.data(), 4, value);
        r.insert(r.end(), e.begin(), e.end());
    }
    return r;
}

// Everything but the id and the kind is zero; a test that needs another field writes it into the
// returned bytes before loading them.
inline Bytes itemRecord(int32_t id, int16_t kind) {
    Bytes r(ItemData::RECORD_SIZE, 0);
    RecordBytes::putI32(r.data(), 256, id);
    RecordBytes::putI16(r.data(), 784, kind);
    return r;
}

// The id takes just two bytes here, with the name in the 18 bytes right behind it, unlike skills
// and items, whose ids are 32 bits wide.
inline Bytes mobRecord(int16_t id, const char* name, uint8_t level, uint8_t grade, float taming) {
    Bytes r(MobData::RECORD_SIZE, 0);
    RecordBytes::putI16(r.data(), 0, id);
    RecordBytes::putText(r.data(), 2, 18, name);
    r[52] = level;
    r[204] = grade;
    RecordBytes::putF32(r.data(), 1508, taming);
    return r;
}

class FlatWorld : public FlatActorWorld {
public:
    // Reads the platform clock, which CombatTest replaces with its fake one, so actors and tests
    // agree on the time.
    uint32_t now() override { return Platform::timeGetTime(); }
    // The own actor is tried first because the fixture takes it out of `actors`; without this step
    // a lookup of player 1 would fail.
    Actor* findActor(int32_t id, uint8_t type) override {
        if (player.actor) {
            Actor* own = static_cast<Actor*>(player.actor);
            if (own->getId() == id && own->getType() == type) return own;
        }
        auto it = actors.find({type, id});
        return it == actors.end() ? nullptr : it->second;
    }
    // Registry order: type, then id.
    std::map<std::pair<uint8_t, int32_t>, Actor*> actors;
};

// Has no height: a box blocks its x and z area at whatever y the segment runs.
struct SolidBox {
    float minX, maxX, minZ, maxZ;
};

// A copy of one skill request. The head stays as raw bytes, so a test can check fields that have
// no accessor here.
struct SentUse {
    uint8_t head[16];
    std::vector<int32_t> players, others;
    uint8_t index() const { return head[0]; }
    uint8_t step() const { return head[1]; }
    float factor() const { return RecordBytes::f32(head, 4); }
};

class FakeServices : public SkillUseServices {
public:
    explicit FakeServices(FlatWorld& world) : world_(world) {}
    PlayerData& playerData() override { return world_.player; }
    Actor* findActor(int32_t id, uint8_t type) override { return world_.findActor(id, type); }
    std::span<const std::pair<IDKey, Actor*>> actors() override {
        // The returned span points into `listed_`, so it holds until the next call rebuilds the
        // list. The key is turned round on the way: the map sorts by type and id, IDKey takes id
        // and type.
        listed_.clear();
        for (auto& [key, actor] : world_.actors) listed_.push_back({IDKey{key.second, key.first}, actor});
        return listed_;
    }
    float collisionRadius(const Actor&) override { return radius; }
    bool keyDown(int) override { return ctrl; }
    bool clipMovement(const Vec3& from, const Vec3& to) override {
        // Sampled along the segment: enough for the boxes the tests place.
        for (int i = 0; i <= 64; ++i) {
            // Takes 65 points, both ends included. On a segment 64 units long they lie one unit
            // apart, so a box thinner than that could slip between two points; longer paths need
            // thicker boxes.
            const float t = i / 64.0f;
            const float x = from.x + (to.x - from.x) * t, z = from.z + (to.z - from.z) * t;
            for (const SolidBox& b : solids)
                if (x >= b.minX && x <= b.maxX && z >= b.minZ && z <= b.maxZ) return true;
        }
        return false;
    }
    void walkIntoRange(const Vec3& aim, int kind) override { walks.push_back({aim, kind}); }
    void addChatLine(const char* text, int channel, uint32_t colour) override {
        // Channel and colour are checked here, so a test that compares just the text still fails
        // when a line goes out in the wrong style.
        EXPECT_EQ(9, channel);
        EXPECT_EQ(0xFFFF0000u, colour);
        lines.emplace_back(text);
    }
    bool sendUseSkill(const uint8_t (&head)[16], const int32_t* p, int16_t np, const int32_t* o,
                      int16_t no) override {
        SentUse use;
        std::memcpy(use.head, head, 16);
        // The id arrays belong to the caller, so they are copied; a count of zero gives an empty
        // list.
        use.players.assign(p, p + np);
        use.others.assign(o, o + no);
        uses.push_back(use);
        return true;
    }
    bool sendSkillToggle(uint8_t index, uint8_t code) override {
        toggles.push_back({index, code});
        return true;
    }

    float radius = 2.0f;
    bool ctrl = false;
    std::vector<SolidBox> solids;
    std::vector<std::pair<Vec3, int>> walks;
    std::vector<std::string> lines;
    std::vector<SentUse> uses;
    std::vector<std::pair<uint8_t, uint8_t>> toggles;

private:
    // Held by reference, so the world has to be declared before the services in the fixture.
    FlatWorld& world_;
    std::vector<std::pair<IDKey, Actor*>> listed_;
};

class FakeWindows : public SkillWindowLink {
public:
    int32_t generalSkill() override { return general; }
    uint8_t generalSkillIndex() override { return generalIndex; }
    int32_t tacticalSkill() override { return tactical; }
    uint8_t tacticalSkillIndex() override { return tacticalIndex; }
    uint8_t findInnerArtSkill() override { return innerArt; }
    uint8_t findLightnessSkill() override { return lightness; }
    bool castRunning() override { return casting; }
    // Also flips `casting`, so castRunning() answers true until stopCast(). The ratio does not
    // move by itself: a test sets how far the cast has come.
    void startCast(const SkillData& skill) override {
        casting = true;
        calls.push_back("cast " + std::to_string(skill.id()));
    }
    void stopCast() override {
        casting = false;
        calls.push_back("stop");
    }
    float castRatio() override { return ratio; }
    int32_t petActorId() override { return pet; }
    void forEachPartyMember(const std::function<bool(int32_t)>& visit) override {
        // A visitor that returns false ends the walk, so later members are not offered.
        for (int32_t id : party)
            if (!visit(id)) return;
    }
    int32_t general = 0, tactical = 0, pet = 0;
    uint8_t generalIndex = 3, tacticalIndex = 7, innerArt = 255, lightness = 255;
    bool casting = false;
    float ratio = 1.0f;
    std::vector<int32_t> party;
    std::vector<std::string> calls;
};

// The own actor (player 1 at the origin), the tables and the controller over the fakes.
class CombatTest : public ::testing::Test {
protected:
    void SetUp() override {
        clock.now = 100'000;
        clock.install();
        ActorWorld::install(&world);
        SkillWindowLink::install(&windows);
        own = addActor(1, Actor::TYPE_PLAYER, Vec3());
        // addActor() registers the actor, but the own one must be reached through `player.actor`
        // alone; left in the map it would also appear in the actor list given to the controller.
        world.actors.erase({Actor::TYPE_PLAYER, 1});
        world.player.actor = own;
        // Fills the player's copy of the pools. The actor has its own CharInfo, which a test sets
        // separately when it matters.
        world.player.info.setOuter(100);
        world.player.info.setInner(100);
        controller = std::make_unique<SkillUseController>(&services);
        controller->install();
    }
    void TearDown() override {
        // The controller goes first, while the services and window link it works with are still in
        // place. The tables and the clock are global, so they are reset to keep one test's data
        // out of the next.
        controller.reset();
        world.player.actor = nullptr;
        SkillWindowLink::install(nullptr);
        ActorWorld::install(nullptr);
        clearSkillTable();
        clearItemTable();
        clearMobTable();
        Platform::setClockForTest(nullptr);
    }

    // The fixture owns the actor and the map holds a plain pointer, so the result stays valid
    // after the entry is erased. The same id may be used with several types; the same pair again
    // replaces the map entry.
    Actor* addActor(int32_t id, uint8_t type, const Vec3& at) {
        auto actor = std::make_unique<Actor>(&world);
        actor->setId(id);
        actor->setType(type);
        actor->setPosition(at);
        actor->setActionState(Actor::STATE_IDLE);
        Actor* raw = actor.get();
        world.actors[{type, id}] = raw;
        owned.push_back(std::move(actor));
        return raw;
    }
    void loadSkills(const std::vector<SkillSpec>& specs) {
        Bytes table;
        for (const SkillSpec& s : specs) {
            const Bytes r = skillRecord(s);
            table.insert(table.end(), r.begin(), r.end());
        }
        files.set("skills", table);
        // Emptied first so that a second load within a test replaces the skills instead of meeting
        // the old ones.
        clearSkillTable();
        // A failed ASSERT here leaves this helper, not the test that called it.
        ASSERT_TRUE(loadSkillTable("skills"));
    }
    void loadItems(const std::vector<std::pair<int32_t, int16_t>>& items) {
        Bytes table;
        for (auto [id, kind] : items) {
            const Bytes r = itemRecord(id, kind);
            table.insert(table.end(), r.begin(), r.end());
        }
        files.set("items", table);
        ASSERT_TRUE(loadItemTable("items"));
    }
    void loadMobs(const std::vector<Bytes>& records) {
        Bytes table;
        for (const Bytes& r : records) table.insert(table.end(), r.begin(), r.end());
        files.set("mobs", table);
        ASSERT_TRUE(loadMobTable("mobs"));
    }
    // Makes the skill active in the given mode.
    void activate(int32_t id, int mode) {
        // General mode needs the id in the fake window before the selection. The other mode hands
        // over the table's record, so the skill must be loaded beforehand.
        if (mode == SkillUseController::MODE_GENERAL) {
            windows.general = id;
            controller->selectActiveSkill(0);
        } else {
            controller->setTacticalSkill(findSkill(id));
        }
    }
    void learn(int32_t id, int index) { world.player.skills[index].skillId = id; }
    // The server answered the last request.
    void answered() { world.player.requestInFlight = 0; }

    // Members are destroyed from the bottom up: the controller, then the actors, then the
    // services, and the world they refer to after them. Keep that order when adding fields.
    Platform::FakeClock clock;
    chartest::ResourceFiles files;
    FlatWorld world;
    FakeServices services{world};
    FakeWindows windows;
    std::vector<std::unique_ptr<Actor>> owned;
    Actor* own = nullptr;
    std::unique_ptr<SkillUseController> controller;
};

}  // namespace combattest
