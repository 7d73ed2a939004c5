// The local player's data: the byte layout of the blocks copied from server records, reset, cooldowns
// across the clock's wrap, states, passives, following and the automatic-attack gates.
#include "imbrel/character/playerdata.h"

#include <cstring>
#include <vector>

#include "charfixture.h"
#include "imbrel/character/actor.h"
#include "imbrel/character/attackrules.h"
#include "imbrel/character/attackwindows.h"
#include "imbrel/data/skill.h"
#include "imbrel/world/maptables.h"
#include "platform/pclock.h"
#include "tovask/terrorlog.h"

using namespace chartest;

namespace {

// Stands in for the player's own actor behind PlayerActorLink. Both flags start true, so a new one
// blocks nothing and a test turns off just the gate it is about. The record is handed out by
// reference, which lets a test read back what setStateValues wrote into the actor's side.
class FakePlayerActor : public PlayerActorLink {
public:
    bool canAct() const override { return acts; }
    bool actionQueueEmpty() const override { return queueEmpty; }
    CharInfo& info() override { return record; }
    bool acts = true, queueEmpty = true;
    CharInfo record;
};

// The two flags feed different gates: holding stops canStartAutoAttack, while pending stops
// autoAttackStep.
class FakeItemHold : public IdleItemHoldLink {
public:
    bool isHoldingItem() const override { return holding; }
    bool requestPending() const override { return pending; }
    bool holding = false, pending = false;
};

// Both an input and a recorder for the attack code: tests set the next use time, the target and
// the automatic flag, then read back the target id, the number of tries and the times stamped by
// the timeout check.
class FakeSkillUse : public IdleSkillUseLink {
public:
    // Compared through the platform's wrap-aware helper, so a next use time that lies past the
    // 32-bit wrap is still in the future. The exact millisecond of nextUse already counts as
    // reached.
    bool nextUseReached(uint32_t now) const override { return Platform::timeReached(now, nextUse); }
    int32_t targetId() const override { return target; }
    void setTarget(int32_t id) override { target = id; }
    bool automatic() const override { return autoFlag; }
    uint32_t lastAttackTime() const override { return lastAttack; }
    void stampTimeoutCheck(uint32_t now) override { stamps.push_back(now); }
    // Hands out whatever the test set and does not look at the target id, so a row can have an id
    // whose actor is gone: target 5 with a null actor.
    Actor* findTarget() override { return targetActor; }
    void tryUse() override { ++tries; }
    uint32_t nextUse = 0;
    int32_t target = 0;
    bool autoFlag = false;
    uint32_t lastAttack = 0;
    std::vector<uint32_t> stamps;
    Actor* targetActor = nullptr;
    int tries = 0;
};

// The default of -1 lists nobody as far as these tests go, because the actor they ask about has id
// 77.
class FakeSocial : public IdleSocialTargetLink {
public:
    uint8_t mode() const override { return currentMode; }
    bool listsPlayer(int32_t id) const override { return id == listed; }
    uint8_t currentMode = 0;
    int32_t listed = -1;
};

class FakeWindows : public AttackWindowQuery {
public:
    bool attentionWindowOpen() const override { return open; }
    int dialogKind() const override { return kind; }
    bool open = false;
    int kind = 0;
};

// Writes the lowest byte first, whatever the host's own byte order: 70123 is 0x000111EB and
// becomes EB 11 01 00. The vector must already reach at + 4, since nothing here grows it or checks
// the index.
void putLE32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// The fakes are members, so each test gets new ones with their default answers. The links are
// global and hold pointers to these members, which is why SetUp and TearDown have to stay paired.
class PlayerDataTest : public ::testing::Test {
protected:
    // Runs after the members are built, so data itself was constructed before the fake clock was
    // in place. A test that needs a creation time of 1000 has to build its own PlayerData.
    void SetUp() override {
        clock.now = 1000;
        clock.install();
        ItemHoldLink::install(&items);
        SkillUseLink::install(&skillUse);
        AttackWindowQuery::install(&windows);
        SocialTargetLink::install(&social);
    }
    // Takes every link back before the fakes it points to are destroyed. The current region, the
    // map tables and the skill table are global as well, and would carry over into the next test
    // if they were not cleared here.
    void TearDown() override {
        SocialTargetLink::install(nullptr);
        currentRegion = 0;
        clearMapTables();
        ItemHoldLink::install(nullptr);
        SkillUseLink::install(nullptr);
        AttackWindowQuery::install(nullptr);
        Platform::setClockForTest(nullptr);
        clearSkillTable();
    }
    // Fills the entry directly, without the skill table. Start and remaining time are left as they
    // were, so on a fresh record the skill counts as ready at once.
    void learn(int slot, int32_t skillId, uint32_t durationMs) {
        data.skills[slot].skillId = skillId;
        data.cooldownDuration[slot] = durationMs;
    }

    Platform::FakeClock clock;
    FakeItemHold items;
    FakeSkillUse skillUse;
    FakeWindows windows;
    FakeSocial social;
    PlayerData data;
    DataLog log;
};

// Each block is built as raw bytes, copied over the struct in one piece and then read through the
// named fields. Added padding, a moved member or a changed width shifts at least one of the probed
// values, so the literal offsets must not be replaced by offsetof, which would move along with the
// mistake.
TEST_F(PlayerDataTest, ServerBlocksLandOnTheirNamedFields) {
    // The bag block as the server lays it out: fields at literal offsets.
    std::vector<uint8_t> raw(sizeof(PlayerBagBlock), 0);
    // A bag entry takes 12 bytes, so slot 3 starts at 36: row at 38, column at 39, item at 40 and
    // count at 44.
    raw[3 * 12 + 2] = 4;              // slot 3 row
    raw[3 * 12 + 3] = 7;              // slot 3 column
    putLE32(raw, 3 * 12 + 4, 70123);  // slot 3 item
    putLE32(raw, 3 * 12 + 8, 9);      // slot 3 count
    putLE32(raw, 1440, 1234567);      // money
    raw[1444] = 0xAB;                 // the byte before the quick slots
    // Quick slots are byte pairs starting at the odd offset 1445. Slot 20 therefore has its kind
    // at 1485 and its value at 1486.
    raw[1445 + 2 * 20] = 2;           // quick slot 20 kind
    raw[1445 + 2 * 20 + 1] = 17;      // quick slot 20 value
    putLE32(raw, 1488, 0xDEADBEEF);   // first value after the quick slots
    putLE32(raw, 1496, 5);            // last one
    std::memcpy(&data.bag, raw.data(), raw.size());
    EXPECT_EQ(data.bag.bag[3].row, 4);
    EXPECT_EQ(data.bag.bag[3].column, 7);
    EXPECT_EQ(data.bag.bag[3].itemId, 70123);
    EXPECT_EQ(data.bag.bag[3].count, 9);
    EXPECT_EQ(data.bag.money, 1234567);
    EXPECT_EQ(data.bag.beforeQuickSlots, 0xAB);
    EXPECT_EQ(data.bag.quickSlots[20].kind, 2);
    EXPECT_EQ(data.bag.quickSlots[20].value, 17);
    EXPECT_EQ(data.bag.afterQuickSlots[0], 0xDEADBEEFu);
    EXPECT_EQ(data.bag.afterQuickSlots[2], 5u);

    std::vector<uint8_t> store(sizeof(PlayerStoreBlock), 0);
    putLE32(store, 0, 77);
    // Storage begins after the 4-byte first value: slot 59 starts at 4 + 708 = 712 and its item id
    // is at 716.
    putLE32(store, 4 + 59 * 12 + 4, 80001);  // last storage slot's item
    store[1524] = 0x39;                      // held quest 0 = 0x0139
    store[1525] = 0x01;
    // Quest ids take two bytes, so entry 5 is at 1546 and ends exactly where the progress bytes
    // begin, at 1548. Progress byte 51 is at 1599, directly before the value at 1600.
    store[1536 + 10] = 0x05;  // completed quest 5
    store[1548 + 51] = 3;     // last progress byte
    // All bits but the lowest are set, which reads as -2 only if karmaStage is a signed 32-bit
    // field.
    putLE32(store, 1600, 0xFFFFFFFE);
    std::memcpy(&data.store, store.data(), store.size());
    EXPECT_EQ(data.store.first, 77u);
    EXPECT_EQ(data.store.storage[59].itemId, 80001);
    EXPECT_EQ(data.store.heldQuests[0], 0x0139);
    EXPECT_EQ(data.store.completedQuests[5], 5);
    EXPECT_EQ(data.store.questProgress[51], 3);
    EXPECT_EQ(data.store.karmaStage, -2);

    std::vector<uint8_t> learned(sizeof(LearnedSkillBlock), 0);
    // Learned skills are 8 bytes each, with the id in the first four and the value after it. Entry
    // 49 starts at 392 and is the last one, so the lookup below also shows that findSkillIndex
    // searches to the end.
    putLE32(learned, 49 * 8, 100321);
    learned[49 * 8 + 4] = 1;
    std::memcpy(data.skills, learned.data(), learned.size());
    EXPECT_EQ(data.skills[49].skillId, 100321);
    EXPECT_EQ(data.skills[49].value, 1);
    EXPECT_EQ(data.findSkillIndex(100321), 49);
}

TEST_F(PlayerDataTest, ConstructionAndResetState) {
    EXPECT_EQ(data.placed, 1);
    EXPECT_EQ(data.requestInFlight, 0);
    EXPECT_EQ(data.following, 0);
    EXPECT_EQ(data.followTargetType, 1);
    // The fixture's data was constructed before SetUp installed the fake clock, so its creation
    // time cannot be predicted; this second object's can.
    PlayerData stamped;  // built under the test clock
    EXPECT_EQ(stamped.createdAt, 1000u);
    EXPECT_EQ(data.actor, nullptr);

    FakePlayerActor actor;
    data.actor = &actor;
    data.info.setLevel(30);
    data.stats.str = 12;
    data.store.heldQuests[2] = 5;
    data.bag.money = 99;
    data.bag.quickSlots[4] = {1, 3};
    learn(7, 100321, 3000);
    data.cooldownStart[7] = 5;
    data.cooldownRemaining[7] = 40;
    data.passives[10].value = 8;
    data.passives[10].extra[1] = 9;
    // A wrong index on purpose: reset has to write each passive's own position back, not just zero
    // the table.
    data.passives[10].index = 0;
    // Sets following to 1, which must still be there after the reset.
    data.setFollowTarget(55, 2);

    data.reset();
    EXPECT_EQ(data.info.level(), 0);
    EXPECT_EQ(data.stats.str, 0);
    EXPECT_EQ(data.store.heldQuests[2], 0);
    EXPECT_EQ(data.bag.money, 0);
    EXPECT_EQ(data.bag.quickSlots[4].kind, 0);
    EXPECT_EQ(data.skills[7].skillId, 0);
    EXPECT_EQ(data.cooldownDuration[7], 0u);
    EXPECT_EQ(data.cooldownStart[7], 0u);
    EXPECT_EQ(data.cooldownRemaining[7], 0u);
    for (int k = 0; k < PlayerData::PASSIVE_COUNT; ++k) {
        EXPECT_EQ(data.passives[k].index, k);
        EXPECT_EQ(data.passives[k].value, 0);
        EXPECT_EQ(data.passives[k].extra[1], 0);
    }
    // Not part of the reset: the actor and following belong to the world session.
    EXPECT_EQ(data.actor, &actor);
    EXPECT_EQ(data.following, 1);
}

// The time passed is the unsigned difference between the clock and the start, which stays right
// when the clock wraps. From 0xFFFFF000 the wrap comes after 4096 ms, so at 5999 ms the clock
// reads 1903, the difference is still 5999, and 1 of the 6000 ms remains. Past the end the
// remaining time stays at 0 and does not run below it.
TEST_F(PlayerDataTest, CooldownsCountDownAcrossTheClockWrap) {
    struct Case {
        uint32_t start;
        uint32_t duration;
        uint32_t elapsed;
        uint32_t remaining;
    };
    // The rows sit on both sides of each limit: one millisecond before the end leaves 1, the end
    // itself leaves 0, and long after it is still 0.
    const Case cases[] = {
        {50000, 3000, 0, 3000},
        {50000, 3000, 2000, 1000},
        {50000, 3000, 2999, 1},
        {50000, 3000, 3000, 0},
        {50000, 3000, 90000, 0},
        // Started just before the 32-bit clock wraps.
        {0xFFFFF000u, 6000, 2000, 4000},
        {0xFFFFF000u, 6000, 5999, 1},
        {0xFFFFF000u, 6000, 6000, 0},
        {0xFFFFFFFFu, 3000, 3500, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "start " << c.start << " elapsed " << c.elapsed);
        // Clears the previous row's start and remaining time, so each case begins from an unused
        // entry.
        data.reset();
        learn(12, 4242, c.duration);
        clock.now = c.start;
        data.startCooldown(4242);
        EXPECT_EQ(data.cooldownRemaining[12], c.duration);
        EXPECT_FALSE(data.isSkillReady(4242));
        clock.now = c.start + c.elapsed;
        data.updateCooldowns();
        EXPECT_EQ(data.cooldownRemaining[12], c.remaining);
        EXPECT_EQ(data.isSkillReady(4242), c.remaining == 0);

        // The one-entry form gives the same.
        data.cooldownRemaining[12] = c.duration;
        // The remaining time was put back to the full duration just before, so this call has to
        // work the value out itself and cannot pass on what updateCooldowns left behind.
        data.updateCooldown(12);
        EXPECT_EQ(data.cooldownRemaining[12], c.remaining);
    }
}

TEST_F(PlayerDataTest, CooldownLookupsOfUnknownSkillsAndIndexes) {
    learn(0, 4242, 3000);
    EXPECT_FALSE(data.isSkillReady(999)) << "not learned";
    EXPECT_EQ(data.findSkillIndex(999), -1);
    // Empty entries hold id 0: they are no learned skill.
    EXPECT_EQ(data.findSkillIndex(0), -1);
    EXPECT_FALSE(data.isSkillReady(0));
    // With only entry 0 filled, a plain search for id 0 would hit entry 1, the first empty one,
    // and start a cooldown on it. The loop below shows that no entry was touched.
    data.startCooldown(0);
    data.startCooldown(999);
    for (int i = 0; i < LEARNED_SKILL_COUNT; ++i) EXPECT_EQ(data.cooldownRemaining[i], 0u);
    EXPECT_TRUE(data.isSkillReady(4242));

    // Quick-slot values index the cooldowns: outside 0-49 only a log line.
    for (int index : {-1, 50, 255}) data.updateCooldown(index);
    EXPECT_TRUE(log.logged("cooldown index 50"));
    EXPECT_TRUE(log.logged("cooldown index -1"));
}

// The table's recharge byte counts tenths of a second: 30 becomes 3000 ms.
TEST_F(PlayerDataTest, CooldownDurationsComeFromTheSkillTable) {
    ResourceFiles files;
    std::vector<uint8_t> table;
    for (auto [id, recharge] : {std::pair{100321, 30}, std::pair{100322, 0}}) {
        std::vector<uint8_t> record(SkillData::RECORD_SIZE, 0);
        putLE32(record, SkillData::ID, static_cast<uint32_t>(id));
        record[SkillData::RECHARGE] = static_cast<uint8_t>(recharge);
        table.insert(table.end(), record.begin(), record.end());
    }
    files.set("skills", table);
    ASSERT_TRUE(loadSkillTable("skills"));
    learn(3, 100321, 0);
    // The 77 here and the 66 below are leftovers that tell the two outcomes apart: a recharge of 0
    // in the table overwrites the old duration, while a skill the table lacks keeps it.
    learn(4, 100322, 77);
    learn(5, 555, 66);  // unknown to the table: kept
    data.loadCooldownDurations();
    EXPECT_EQ(data.cooldownDuration[3], 3000u);
    EXPECT_EQ(data.cooldownDuration[4], 0u);
    EXPECT_EQ(data.cooldownDuration[5], 66u);
}

// setStateValues goes by state id, not by entry. Id 14 sits in entries 2 and 6 and both must
// change, while entry 7 with id 9 keeps its values. Once an actor is set, its record gets the same
// values as the player's copy.
TEST_F(PlayerDataTest, StateValuesReachBothRecords) {
    FakePlayerActor actor;
    data.info.setState(2, 14, 5, 100);
    data.info.setState(6, 14, 1, 1);
    data.info.setState(7, 9, 3, 3);
    actor.record.setState(2, 14, 5, 100);
    actor.record.setState(6, 14, 1, 1);

    data.setStateValues(14, 250, 40);  // no actor yet: the copy alone
    EXPECT_EQ(data.info.stateValue(2), 250);
    EXPECT_EQ(data.info.stateTime(6), 40);
    EXPECT_EQ(data.info.stateValue(7), 3);

    data.actor = &actor;
    data.setStateValues(14, 30, 2);
    for (size_t e : {size_t{2}, size_t{6}}) {
        EXPECT_EQ(data.info.stateValue(e), 30);
        EXPECT_EQ(data.info.stateTime(e), 2);
        EXPECT_EQ(actor.record.stateValue(e), 30);
        EXPECT_EQ(actor.record.stateTime(e), 2);
        EXPECT_EQ(actor.record.stateId(e), 14);
    }
    // Entries 2 and 6 both hold id 14, and the lower one is returned.
    EXPECT_EQ(data.findState(14), 2);
    EXPECT_EQ(data.findState(9), 7);
    EXPECT_EQ(data.findState(33), -1);
}

// Valid passive indexes run from 0 to 58. Outside them the getter returns null and raising changes
// nothing but the log, so callers must check the pointer.
TEST_F(PlayerDataTest, PassivesStayInsideTheirTable) {
    ASSERT_NE(data.getPassiveSkill(58), nullptr);
    EXPECT_EQ(data.getPassiveSkill(58)->index, 58);
    EXPECT_EQ(data.getPassiveSkill(0), &data.passives[0]);
    for (int index : {-1, 59, 32767}) {
        EXPECT_EQ(data.getPassiveSkill(index), nullptr) << index;
        data.raisePassiveSkill(index, 10);
    }
    EXPECT_TRUE(log.logged("passive skill 59"));

    struct Step {
        int16_t value;
        int16_t raised;
    };
    // Signed comparison: a negative value never raises, a higher one always does.
    const Step steps[] = {{-5, 0}, {300, 300}, {120, 300}, {-32768, 300}, {32767, 32767}};
    // The steps build on each other because the entry is not cleared between them: 120 leaves the
    // 300 from the step before. Read as unsigned, -5 would be 65531 and would wrongly win.
    for (const Step& s : steps) {
        data.raisePassiveSkill(58, s.value);
        EXPECT_EQ(data.passives[58].value, s.raised) << s.value;
    }
    EXPECT_EQ(data.passives[58].index, 58);
    EXPECT_EQ(data.passives[57].value, 0);
}

TEST_F(PlayerDataTest, FollowingStartsAndStops) {
    std::vector<std::string> traced;
    Tovask::setDebugTraceCapture([&](int, const std::string& line) { traced.push_back(line); });
    // An id with the top bit set has to come back unchanged, which a signed comparison or a
    // narrower field could spoil.
    data.setFollowTarget(0x80000001u, 2);
    EXPECT_EQ(data.following, 1);
    EXPECT_EQ(data.followTargetId, 0x80000001u);
    EXPECT_EQ(data.followTargetType, 2);
    data.stopFollow();
    // The capture refers to the local vector, so it is taken out before the test ends. The exact
    // match below also shows that starting to follow traces nothing.
    Tovask::setDebugTraceCapture(nullptr);
    EXPECT_EQ(data.following, 0);
    EXPECT_EQ(data.followTargetId, 0u);
    // Stopping puts the type back to 1, the value a new record has, and not to 0.
    EXPECT_EQ(data.followTargetType, 1);
    EXPECT_EQ(traced, std::vector<std::string>{"disfollow\n"});
}

TEST_F(PlayerDataTest, AutoAttackGates) {
    struct Case {
        const char* name;
        bool holding, windowOpen;
        int dialog;
        bool hasActor, acts, queueEmpty;
        bool expected;
    };
    // Each refused row differs from the first in one condition only, so a failure names the gate
    // that broke. Dialog 705 is there to show that an open dialog does not block by itself, only
    // certain kinds do.
    const Case cases[] = {
        {"all clear", false, false, 0, true, true, true, true},
        {"unrelated dialog", false, false, 705, true, true, true, true},
        {"item on the mouse", true, false, 0, true, true, true, false},
        {"attention window", false, true, 0, true, true, true, false},
        {"dialog 706", false, false, 706, true, true, true, false},
        {"dialog 800", false, false, 800, true, true, true, false},
        {"dialog 820", false, false, 820, true, true, true, false},
        {"no actor", false, false, 0, false, true, true, false},
        {"actor cannot act", false, false, 0, true, false, true, false},
        {"actions queued", false, false, 0, true, true, false, false},
    };
    FakePlayerActor actor;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        items.holding = c.holding;
        windows.open = c.windowOpen;
        windows.kind = c.dialog;
        actor.acts = c.acts;
        actor.queueEmpty = c.queueEmpty;
        data.actor = c.hasActor ? &actor : nullptr;
        EXPECT_EQ(data.canStartAutoAttack(), c.expected);
    }
}

TEST_F(PlayerDataTest, AttackWaitsForTheNextUseTimeAndAnEmptyQueue) {
    FakePlayerActor actor;
    EXPECT_FALSE(data.canAttackNow()) << "no actor";
    data.actor = &actor;
    // This is 256 ms before the wrap, so the next use lands at 544. A plain comparison would call
    // the time reached at once, as 0xFFFFFF00 is the larger number; the wrap-aware one waits the
    // full 800 ms.
    clock.now = 0xFFFFFF00u;
    skillUse.nextUse = clock.now + 800;  // past the wrap
    EXPECT_FALSE(data.canAttackNow());
    clock.advance(799);
    EXPECT_FALSE(data.canAttackNow());
    clock.advance(1);
    EXPECT_TRUE(data.canAttackNow());
    actor.queueEmpty = false;
    EXPECT_FALSE(data.canAttackNow());
    actor.queueEmpty = true;
    // With no controller installed nothing waits.
    SkillUseLink::install(nullptr);
    EXPECT_TRUE(data.canAttackNow());
}

TEST_F(PlayerDataTest, ValidTargets) {
    // Writes the kind straight into the region's record at byte 40, the value isRivalRegion goes
    // by: only kind 2 makes a region a rival one.
    auto setRegionKind = [](int index, uint32_t kind) {
        RecordBytes::putU32(regionTable[index].bytes, 40, kind);
    };
    struct Case {
        const char* name;
        uint8_t type;
        uint8_t theirs, ours;
        uint8_t mode;
        bool listed;
        uint8_t region;
        uint32_t kind;
        bool expected;
    };
    // A player is a valid target in two ways. Being listed while the mode is 1 is enough, even
    // without alignments or a rival region. Otherwise both sides need a nonzero alignment, the two
    // must differ, and the current region must be of kind 2. Monsters pass regardless; NPCs,
    // companions and unknown types fail even where a player would pass.
    const Case cases[] = {
        {"monster", Actor::TYPE_MONSTER, 0, 0, 0, false, 0, 0, true},
        {"npc", Actor::TYPE_NPC, 1, 2, 0, false, 3, 2, false},
        {"companion", Actor::TYPE_COMPANION_1, 1, 2, 1, true, 3, 2, false},
        {"last companion type", Actor::TYPE_COMPANION_3, 1, 2, 1, true, 3, 2, false},
        {"unknown type", 0, 1, 2, 1, true, 3, 2, false},
        {"listed in mode 1", Actor::TYPE_PLAYER, 0, 0, 1, true, 0, 0, true},
        {"listed outside mode 1", Actor::TYPE_PLAYER, 0, 0, 2, true, 0, 0, false},
        {"mode 1, not listed", Actor::TYPE_PLAYER, 1, 1, 1, false, 3, 2, false},
        {"rivals in a rival region", Actor::TYPE_PLAYER, 1, 2, 0, false, 3, 2, true},
        {"same alignment", Actor::TYPE_PLAYER, 2, 2, 0, false, 3, 2, false},
        {"they have none", Actor::TYPE_PLAYER, 0, 2, 0, false, 3, 2, false},
        {"we have none", Actor::TYPE_PLAYER, 1, 0, 0, false, 3, 2, false},
        {"region of kind 1", Actor::TYPE_PLAYER, 1, 2, 0, false, 3, 1, false},
        {"last region", Actor::TYPE_PLAYER, 1, 2, 0, false, 31, 2, true},
        {"region index past the table", Actor::TYPE_PLAYER, 1, 2, 0, false, 32, 2, false},
    };
    Actor target;
    target.setId(77);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearMapTables();
        // Region 32 has no record, so writing its kind would run past the table. currentRegion is
        // still set to 32 below, which leaves the range check to the code under test.
        if (c.region < MAP_REGIONS) setRegionKind(c.region, c.kind);
        currentRegion = c.region;
        target.setType(c.type);
        target.info().setAlignment(c.theirs);
        data.info.setAlignment(c.ours);
        social.currentMode = c.mode;
        social.listed = c.listed ? 77 : -1;
        EXPECT_EQ(data.isValidTarget(&target), c.expected);
        EXPECT_EQ(isRivalRegion(), c.region < MAP_REGIONS && c.kind == 2);
    }
    EXPECT_FALSE(data.isValidTarget(nullptr));
    target.setType(Actor::TYPE_MONSTER);
    // data.actor was null through the whole loop. The same monster that was valid there is now
    // refused, purely because it is the player's own actor.
    data.actor = &target;
    EXPECT_FALSE(data.isValidTarget(&target)) << "never the own actor";
}

// The step first checks that there is something to do and that nothing is pending, then looks at
// the target. A missing or dead target is forgotten by setting its id to 0, and no use is tried.
TEST_F(PlayerDataTest, AutoAttackStepGates) {
    struct Case {
        const char* name;
        int32_t target;
        bool automatic, itemPending;
        uint8_t inFlight;
        bool ready, exists, alive;
        int tries;
        bool forgotten;
        // Defaults to a monster, so only the NPC rows have to name a type.
        uint8_t type = Actor::TYPE_MONSTER;
    };
    const Case cases[] = {
        {"living target", 5, false, false, 0, true, true, true, 1, false},
        {"automatic without a target", 0, true, false, 0, true, true, true, 1, false},
        {"neither target nor automatic", 0, false, false, 0, true, true, true, 0, false},
        {"item request pending", 5, false, true, 0, true, true, true, 0, false},
        {"skill request in flight", 5, false, false, 1, true, true, true, 0, false},
        {"next use not reached", 5, false, false, 0, false, true, true, 0, false},
        {"target gone", 5, false, false, 0, true, false, false, 0, true},
        {"target dead", 5, false, false, 0, true, true, false, 0, true},
        // A chosen NPC is talked to, not fought: nothing is tried, and a walk click's mode stays.
        {"NPC chosen", 5, false, false, 0, true, true, true, 0, false, Actor::TYPE_NPC},
        {"NPC under the automatic attack", 5, true, false, 0, true, true, true, 1, false, Actor::TYPE_NPC},
    };
    FakePlayerActor own;
    data.actor = &own;
    Actor target;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        skillUse.target = c.target;
        skillUse.autoFlag = c.automatic;
        skillUse.tries = 0;
        // One millisecond ahead is enough to hold the step back; equal to the clock counts as
        // ready.
        skillUse.nextUse = c.ready ? clock.now : clock.now + 1;
        skillUse.targetActor = c.exists ? &target : nullptr;
        target.setLifeFlag(c.alive ? 1 : 0);
        target.setType(c.type);
        items.pending = c.itemPending;
        data.requestInFlight = c.inFlight;
        // The 9 is a marker. The step clears it only when it gets as far as trying a use or
        // dropping the target, so a 9 that survives shows that an earlier gate ended the step.
        data.pendingAction = 9;
        data.autoAttackStep();
        EXPECT_EQ(skillUse.tries, c.tries);
        EXPECT_EQ(skillUse.target, c.forgotten ? 0 : c.target);
        const bool looked = c.tries > 0 || c.forgotten;
        EXPECT_EQ(data.pendingAction, looked ? 0u : 9u);
    }
}

// The limit is strict: at exactly 5000 ms since the last attack the request stays in flight, and
// at 5001 it is cleared. The clock has wrapped to 904 by then, so the age must come from an
// unsigned difference.
TEST_F(PlayerDataTest, AutoAttackTimeoutAcrossTheWrap) {
    skillUse.lastAttack = 0xFFFFF000u;
    clock.now = skillUse.lastAttack + 5000;  // past the wrap
    data.requestInFlight = 1;
    data.checkAutoAttackTimeout();
    EXPECT_EQ(data.requestInFlight, 1) << "5000 ms is not yet more than 5000";
    clock.advance(1);
    data.checkAutoAttackTimeout();
    EXPECT_EQ(data.requestInFlight, 0);
    // Both checks stamp the current time, including the first, which found no timeout.
    EXPECT_EQ(skillUse.stamps, (std::vector<uint32_t>{0xFFFFF000u + 5000, 0xFFFFF000u + 5001}));
}

}  // namespace
