// The player's derived stats over items built by the table writer: the pool maxima's rounding
// edges, the worn set and its slots, slot 8, effects, 16-bit stat sums, the shown values, the points
// by level and the basic attack skills.
#include <gtest/gtest.h>

#include <map>

#include "charfixture.h"
#include "imbrel/character/playerdata.h"
#include "imbrel/character/playerstats.h"
#include "imbrel/data/item.h"
#include "imbrel/data/skill.h"
#include "tools/mkdata/mkdata_lib.h"

using namespace chartest;

namespace {

// ASSERT needs a function returning void, so a source the writer refuses is reported here through
// EXPECT with the writer's own error text, and out is returned as it stands. The ASSERT on loading
// in SetUp is what can end the test.
Bytes statsTable(const std::string& name, const std::string& source) {
    Bytes out;
    std::string error;
    EXPECT_TRUE(MkData::buildTable(name, source, out, &error)) << error;
    return out;
}

// 500-503: pieces of set 77 (three needed), each with harmony attack 4, defence 2, STR 1, DEX 2,
// VITAL 3, INTE 4, AGIL 5, pools 10 / 20 / 30, and values min attack 3, attack 4, defence 5, STR +1,
// maximum outer +100.
std::string setPiece(int id) {
    // The combat columns are minimum attack, maximum attack, attack and defence; the stat columns
    // run STR, DEX, VITAL, INTE, AGIL. The harmony rows use the same column order, so 0 0 4 2 is
    // attack 4 and defence 2.
    return "[record]\nid = " + std::to_string(id) +
           "\nset_id = 77\nset_pieces = 3\ncombat_values = 3 0 4 5\ncombat_harmonies = 0 0 4 2\n"
           "stat_bonuses = 1 0 0 0 0\nstat_harmonies = 1 2 3 4 5\nmax_outer_bonus = 100\n"
           "max_outer_harmony = 10\nmax_inner_harmony = 20\nmax_vigor_harmony = 30\n";
}

// 600: the only piece set 88 needs. 700: no set, STR +2. 900: everything large (worn in slot 8).
// 800-803: weapons of types 5, 12, 13 and 0.
const char* const OTHER_STAT_ITEMS = R"(
[record]
id = 600
set_id = 88
set_pieces = 1
[record]
id = 700
stat_bonuses = 2 0 0 0 0
[record]
id = 900
set_id = 77
set_pieces = 1
combat_values = 1000 1000 1000 1000
stat_bonuses = 1000 1000 1000 1000 1000
max_outer_bonus = 1000
max_inner_bonus = 1000
max_vigor_bonus = 1000
[record]
id = 800
type = 5
[record]
id = 801
type = 12
[record]
id = 802
type = 13
[record]
id = 803
type = 0
)";

// Four pieces are made although three complete the set, so that a test can wear one too many.
std::string statItems() {
    std::string source = OTHER_STAT_ITEMS;
    for (int id : {500, 501, 502, 503}) source += setPiece(id);
    return source;
}

class StatsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The item and skill tables are shared by the whole process and not owned by the fixture,
        // so they are emptied before and after each test to keep records from leaking between
        // tests.
        clearItemTable();
        clearSkillTable();
        files.set("data/script/items.scr", statsTable("items", statItems()));
        // The records carry nothing but an id, which is enough for a lookup by id. With just these
        // three present, a basic attack id put together wrongly finds no skill.
        files.set("data/script/skills.scr", statsTable("skills",
                                                       "[record]\nid = 121100050\n"
                                                       "[record]\nid = 121102050\n"
                                                       "[record]\nid = 122206050\n"));
        ASSERT_TRUE(loadItemTable("data/script/items.scr"));
        ASSERT_TRUE(loadSkillTable("data/script/skills.scr"));
        for (int16_t* s : {&player.stats.str, &player.stats.dex, &player.stats.vital, &player.stats.inte,
                           &player.stats.agil})
            *s = 10;
    }
    void TearDown() override {
        clearItemTable();
        clearSkillTable();
    }
    // Slots are emptied first, with id 0 standing for an empty slot, so a second call in the same
    // test replaces the outfit instead of adding to it.
    void wear(std::map<size_t, int32_t> slots) {
        for (size_t s = 0; s < CharInfo::SLOT_COUNT; ++s) player.info.setSlotItem(s, 0);
        for (auto [slot, id] : slots) player.info.setSlotItem(slot, id);
    }

    ResourceFiles files;
    PlayerData player;
};

// The sums sit so close to whole numbers that precision decides the answer. Held in a float,
// 128.9999998 would become 129 and 96.9999993 would become 97; the double keeps them just below,
// and truncation gives 128 and 96.
TEST_F(StatsTest, PoolMaximaOfTenInEveryStatTruncateAfterTheDoubleSum) {
    // 128.9999998, 126.0000002 and 96.9999993 before truncation.
    EXPECT_EQ(maxOuter(player), 128);
    EXPECT_EQ(maxInner(player), 126);
    EXPECT_EQ(maxVigor(player), 96);
    // Effects and items come on top, whole.
    player.info.setState(3, STAT_CODE_MAX_OUTER, 5, 6);
    player.raisePassiveSkill(STAT_CODE_MAX_OUTER, 4);
    // Written straight into the entry because raisePassiveSkill keeps the higher value and would
    // drop -6 in favour of 0. The negative amount lowers the pool: 96 - 6 = 90.
    player.passives[STAT_CODE_MAX_VIGOR].value = -6;
    wear({{0, 500}});
    // 128 + 6 + 4 + 100 = 238. The state's last argument, 6, is the amount that counts. The piece
    // gives its plain 100 but not its harmony 10, as one piece does not complete the set.
    EXPECT_EQ(maxOuter(player), 128 + 6 + 4 + 100);
    EXPECT_EQ(maxInner(player), 126);
    EXPECT_EQ(maxVigor(player), 90);
}

// The first worn item with a set id picks the set, even from a slot that is not counted; then the
// pieces in the four counted slots must equal the needed number exactly. With 600 in slot 0, set
// 88 is picked, none of its pieces lies in a counted slot, and 0 is not 1.
TEST_F(StatsTest, TheWornSetCountsOnlyItsPiecesInSlotsOneSixNineAndTen) {
    struct Row {
        const char* what;
        std::map<size_t, int32_t> slots;
        bool complete;
    } rows[] = {
        {"three pieces in 1, 6 and 9", {{1, 500}, {6, 501}, {9, 502}}, true},
        {"three pieces in 6, 9 and 10", {{6, 500}, {9, 501}, {10, 502}}, true},
        {"a piece in slot 2 does not count", {{1, 500}, {6, 501}, {2, 502}}, false},
        {"a piece in slot 8 does not count", {{1, 500}, {6, 501}, {8, 502}}, false},
        {"four pieces are not three", {{1, 500}, {6, 501}, {9, 502}, {10, 503}}, false},
        {"an earlier item of another set decides", {{0, 600}, {1, 500}, {6, 501}, {9, 502}}, false},
        {"an item without a set does not", {{0, 700}, {1, 500}, {6, 501}, {9, 502}}, true},
        {"nothing worn", {}, false},
    };
    for (const Row& row : rows) {
        wear(row.slots);
        SetBonus bonus;
        // A leftover value shows that the bonus is overwritten, not added to, and that it is
        // zeroed when the set is incomplete.
        bonus.attack = 99;
        EXPECT_EQ(computeSetBonus(player, bonus), row.complete) << row.what;
        // The set id is kept outside the bonus and follows the last computeSetBonus call, going
        // back to 0 for an incomplete set. It must therefore be read after that call.
        EXPECT_EQ(currentSetId(), row.complete ? 77 : 0) << row.what;
        // Harmony is summed over the counted pieces, so three pieces of attack 4 give 12.
        const int n = row.complete ? 3 : 0;
        EXPECT_EQ(bonus.attack, 4 * n) << row.what;
        EXPECT_EQ(bonus.defence, 2 * n) << row.what;
        EXPECT_EQ(bonus.str, 1 * n) << row.what;
        EXPECT_EQ(bonus.dex, 2 * n) << row.what;
        EXPECT_EQ(bonus.vital, 3 * n) << row.what;
        EXPECT_EQ(bonus.inte, 4 * n) << row.what;
        EXPECT_EQ(bonus.agil, 5 * n) << row.what;
        EXPECT_EQ(bonus.maxOuter, 10 * n) << row.what;
        EXPECT_EQ(bonus.maxInner, 20 * n) << row.what;
        EXPECT_EQ(bonus.maxVigor, 30 * n) << row.what;
    }
}

TEST_F(StatsTest, EquipmentSumsAddTheCompleteSetAndLeaveSlotEightOut) {
    wear({{1, 500}, {6, 501}, {9, 502}, {3, 700}});
    // Three pieces and item 700, then the set's harmony.
    EXPECT_EQ(equipStr(player), 3 * 1 + 2 + 3);
    // No worn item has a DEX value of its own, so the 6 is harmony alone: 3 pieces of 2.
    EXPECT_EQ(equipDex(player), 6);
    EXPECT_EQ(equipVital(player), 9);
    EXPECT_EQ(equipInte(player), 12);
    EXPECT_EQ(equipAgil(player), 15);
    EXPECT_EQ(equipMaxOuter(player), 300 + 30);
    EXPECT_EQ(equipMaxInner(player), 60);
    EXPECT_EQ(equipMaxVigor(player), 90);
    // Each piece adds its minimum attack 3 and attack 4, making 21, and the set's harmony 12
    // brings it to 33.
    EXPECT_FLOAT_EQ(equipAttack(player), 3 * (3 + 4) + 12);
    EXPECT_FLOAT_EQ(equipDefence(player), 3 * 5 + 6);

    // The totals are taken before item 900 goes into slot 8. Its values are all 1000, so any that
    // leaked into a sum could not be missed. It also names set 77, so counting it as a fourth
    // piece would cost the harmony.
    const int str = totalStr(player), outer = maxOuter(player), attack = totalAttack(player);
    player.info.setSlotItem(8, 900);
    EXPECT_EQ(totalStr(player), str);
    EXPECT_EQ(maxOuter(player), outer);
    EXPECT_EQ(totalAttack(player), attack);
    EXPECT_EQ(equipMaxVigor(player), 90);
}

TEST_F(StatsTest, StatTotalsAddBaseAndItemsInSixteenBitsThenTheEffect) {
    player.info.setState(0, STAT_CODE_STR, 1, 5);
    player.raisePassiveSkill(STAT_CODE_STR, 2);
    player.passives[STAT_CODE_AGIL].value = -3;
    wear({{3, 700}});
    EXPECT_EQ(totalStr(player), 10 + 2 + 5 + 2);
    EXPECT_EQ(totalAgil(player), 7);
    EXPECT_EQ(totalDex(player), 10);
    // 32767 + 2 from item 700 wraps to -32767 in 16 bits. The state's 5 and the passive's 2 are
    // then added, giving -32760.
    player.stats.str = 32767;
    EXPECT_EQ(totalStr(player), -32767 + 7);
}

// The skill window raises a learned passive's values; each reaches the formula its stat code names,
// and a lower value afterwards keeps the higher one.
TEST_F(StatsTest, ARaisedPassiveReachesItsStat) {
    struct Row {
        int code;
        int16_t raise;
        int (*formula)(const PlayerData&);
        int expected;
    } rows[] = {
        {STAT_CODE_STR, 4, totalStr, 14},         {STAT_CODE_DEX, 3, totalDex, 13},
        {STAT_CODE_VITAL, 2, totalVital, 12},     {STAT_CODE_INTE, 5, totalInte, 15},
        {STAT_CODE_AGIL, 1, totalAgil, 11},       {STAT_CODE_MAX_OUTER, 20, maxOuter, 148},
        {STAT_CODE_MAX_INNER, 20, maxInner, 146}, {STAT_CODE_MAX_VIGOR, 20, maxVigor, 116},
        {STAT_CODE_ATTACK, 3, totalAttack, 20},   {STAT_CODE_DEFENCE, 3, totalDefence, 20},
    };
    for (const Row& row : rows) {
        player.raisePassiveSkill(row.code, row.raise);
        // The second, lower raise must change nothing. For attack, 17.6 + 3 = 20.6 is shown as 20.
        player.raisePassiveSkill(row.code, 1);
        EXPECT_EQ(row.formula(player), row.expected) << row.code;
        EXPECT_EQ(statEffect(player, row.code), row.raise) << row.code;
        // Reset by hand, since raising to 0 would keep the old value, so that no passive carries
        // over into a later row's formula.
        player.getPassiveSkill(row.code)->value = 0;
    }
}

TEST_F(StatsTest, ShownAttackAndDefence) {
    // Base 17.6 and 17.5; items 3 + 4 and 5, each with the factor's 0.1; half of level 20; effect 2.
    player.info.setLevel(20);
    player.info.setState(5, STAT_CODE_ATTACK, 1, 2);
    wear({{1, 500}});
    EXPECT_NEAR(baseAttack(player), 17.6f, 1e-5);
    EXPECT_NEAR(baseDefence(player), 17.5f, 1e-5);
    EXPECT_EQ(totalAttack(player), 36);   // 17.6 + 7.1 + 10 + 2
    EXPECT_EQ(totalDefence(player), 32);  // 17.5 + 5.1 + 10
    EXPECT_EQ(initialOuter(3, 4), 70);
    EXPECT_EQ(initialInner(0, 1), 10);
    EXPECT_EQ(dexFifth(player), 2);
}

struct LevelledActor : PlayerActorLink {
    CharInfo record;
    bool canAct() const override { return true; }
    bool actionQueueEmpty() const override { return true; }
    CharInfo& info() override { return record; }
};

// The hyunmyo rows fit three points a level plus two at level 1 and at each twelfth level: 40
// gives 120 + 8 = 128. The skill rows fit one a level and one extra up to 24, two a level up to
// 36, then three: 25 + 24 + 12 = 61.
TEST_F(StatsTest, PointsByLevel) {
    struct Row {
        int level, hyunmyo, skill;
    } rows[] = {{0, 0, 0}, {1, 5, 2}, {12, 40, 13}, {24, 78, 25}, {36, 116, 49}, {40, 128, 61}};
    for (const Row& row : rows) {
        EXPECT_EQ(totalHyunmyoPoints(row.level), row.hyunmyo) << row.level;
        EXPECT_EQ(totalSkillPoints(row.level), row.skill) << row.level;
    }
    // The player's own actor's level counts, not the record copy's.
    player.info.setLevel(12);
    // Without an actor the answer is 0, although the record copy says level 12.
    EXPECT_EQ(totalSkillPoints(player), 0);
    LevelledActor actor;
    actor.record.setLevel(40);
    player.actor = &actor;
    EXPECT_EQ(totalSkillPoints(player), 61);
    EXPECT_EQ(totalHyunmyoPoints(player), 128);
    // The actor is local to this test and dies before the fixture's player, so the link is cut
    // first.
    player.actor = nullptr;
}

TEST_F(StatsTest, BasicAttackSkillByClassAndWeaponFamily) {
    struct Row {
        int characterClass;
        int32_t item;
        int32_t skill;  // 0: none
    } rows[] = {
        {1, 0, 121100050},    // no weapon: family 0
        {1, 803, 121100050},  // type 0: family 0
        {1, 800, 121102050},  // type 5: family 2
        {2, 801, 122206050},  // type 12: family 3
        {1, 802, 0},          // type 13: none
        {0, 800, 0},          // class 0's row is empty
        {4, 800, 0},          // no row for class 4
        {-1, 0, 0},
    };
    for (const Row& row : rows) {
        const SkillData* skill = basicAttackSkill(row.characterClass, row.item);
        // A null result is compared as 0, so rows expecting no skill need no branch of their own.
        EXPECT_EQ(skill ? skill->id() : 0, row.skill) << row.characterClass << " " << row.item;
    }
}

}  // namespace
