// Tooltip lines of items and skills as CP949 bytes, their colours and unmet marks, over tables built
// by the table writer: the class and level lines, maximum 0, alignments, money, rates, prerequisites,
// costs, the kind names, and lines cut to the window's buffer only between characters.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

#include "charfixture.h"
#include "imbrel/character/itemtooltip.h"
#include "imbrel/character/playerdata.h"
#include "imbrel/character/skilltooltip.h"
#include "imbrel/data/item.h"
#include "imbrel/data/skill.h"
#include "platform/pcodepage.h"
#include "tools/mkdata/mkdata_lib.h"

using namespace chartest;
using namespace TooltipColour;

namespace {

constexpr uint32_t UNSET = 0x12345678u;  // a colour no builder writes

// Also used in the middle of tests that swap in a smaller item table, not just by SetUp.
Bytes tooltipTable(const std::string& name, const std::string& source) {
    Bytes out;
    std::string error;
    EXPECT_TRUE(MkData::buildTable(name, source, out, &error)) << error;
    return out;
}

// Group 77 and group 88 are named on their first form alone; 5002 has no group name, so a line
// about it must find the name through 5001. In 7000's prerequisites 5001 is of kind 5, 5002 is of
// kind 1 and 9999 does not exist. Group 99, needed by 7001, does not exist either.
const char* const TOOLTIP_SKILLS = R"(
[record]
id = 5001
group = 77
form = 1
kind = 5
name = "청룡검"
group_name = "청룡검법"
[record]
id = 5002
group = 77
form = 2
kind = 1
name = "청룡이식"
[record]
id = 6001
group = 88
form = 1
kind = 5
name = "백호권"
group_name = "백호권법"
[record]
id = 7000
class = 2
extra_line_1 = "0"
extra_line_2 = "상급 무공"
kind = 3
required_group = 88
min_level = 30
required_skill_value = 500
required_skills = 5001 5002 9999
required_stats = 10 0 0 0 12
cost_outer = 30000
cost_inner = 25
hit_rate = 12.7
critical_rate = 0.9
cast_range = 35.5
recharge = 10
restores = 0 0 7
absorbs = 3 0 0
required_item.0.id = 1
required_item.0.type = 0
required_item.1.id = 4242
required_item.1.type = 9
[record]
id = 7001
class = 1
required_group = 99
recharge = 3
cost_outer = 25
)";

// Item 1 has a maximum level of 144 and item 3 one of 0, and both are shown as having no maximum;
// item 2's 60 is a real limit. The four class flags stand for classes 1 to 4 in order. Item 3 sets
// none of them, so no class can use it.
const char* const TOOLTIP_ITEMS = R"(
[record]
id = 1
name = "청룡도"
class_flags = 1 1 1 1
type = 1
skill_id = 5002
special_name = "천하제일도"
min_level = 30
max_level = 144
price = 1234567
hit_rate = 0.155
dodge_rate = 0.004
critical_rate = 3.9
combat_values = 10 20 0 -5
combat_harmonies = 1 2 3 4
stat_bonuses = 0 0 0 0 6
stat_harmonies = 0 0 0 0 2
max_vigor_harmony = 9
required_stats = 0 0 0 0 12
[record]
id = 2
class_flags = 0 1 0 0
type = 4
special_name = "0 none"
min_level = 30
max_level = 60
alignment = 2
[record]
id = 3
type = 1002
min_level = 30
max_level = 0
skill_id = 7000
durability = 80
)";

class TooltipTest : public ::testing::Test {
protected:
    // The player is placed between met and unmet requirements: level 40 passes the minimum of 30,
    // skill value 400 misses 500, and stats of 10 meet a need of 10 but not of 12. The single
    // learned skill, 5002, makes group 77 learned and group 88 not.
    void SetUp() override {
        clearItemTable();
        clearSkillTable();
        files.set("data/script/items.scr", tooltipTable("items", TOOLTIP_ITEMS));
        files.set("data/script/skills.scr", tooltipTable("skills", TOOLTIP_SKILLS));
        ASSERT_TRUE(loadItemTable("data/script/items.scr"));
        ASSERT_TRUE(loadSkillTable("data/script/skills.scr"));
        player.info.setCharacterClass(1);
        player.info.setLevel(40);
        player.info.setAlignment(1);
        player.bag.money = 2000000;
        player.skills[0].skillId = 5002;
        player.stats.skillValue = 400;
        for (int16_t* s : {&player.stats.str, &player.stats.dex, &player.stats.vital, &player.stats.inte,
                           &player.stats.agil})
            *s = 10;
    }
    void TearDown() override {
        clearItemTable();
        clearSkillTable();
    }
    // The record is looked up on each call, so a test that loads another table gets the new
    // table's record from the same helper. The id must exist in the table loaded at that moment.
    const ItemData& item(int32_t id) {
        const ItemData* found = findItem(id);
        EXPECT_NE(found, nullptr) << id;
        return *found;
    }
    const SkillData& skill(int32_t id) {
        const SkillData* found = findSkill(id);
        EXPECT_NE(found, nullptr) << id;
        return *found;
    }

    ResourceFiles files;
    PlayerData player;
};

// build is a function, not a ready line, so that a case can change the player just before its line
// is made. It runs inside checkLines, in list order.
struct LineCase {
    const char* what;
    std::function<void(TooltipLine&)> build;
    const char* text;  // UTF-8; empty: no line
    uint32_t colour;   // UNSET: the window's
    bool unmet;
};

// Each case gets a fresh line, but the player is shared: what one case changes stays changed for
// those after it. Cases that alter the player therefore set what they need themselves, and a new
// case must be placed with the earlier changes in mind.
void checkLines(const std::vector<LineCase>& cases, size_t capacity) {
    for (const LineCase& c : cases) {
        // The line starts with the marker colour, so a builder that leaves the colour to the
        // window can be told from one that sets it.
        TooltipLine line(capacity, UNSET);
        c.build(line);
        // Texts are compared as CP949 bytes, the form the line holds, and turned back to UTF-8
        // just for the failure message.
        EXPECT_EQ(line.text(), Platform::utf8ToCp949(c.text))
            << c.what << ": \"" << Platform::cp949ToUtf8(line.text()) << "\"";
        EXPECT_EQ(line.colour, c.colour) << c.what;
        EXPECT_EQ(line.unmet, c.unmet) << c.what;
    }
}

TEST_F(TooltipTest, ItemRequirementLines) {
    using namespace ItemTooltip;
    // The first line joins class, type and group name. Item 1 allows all classes and reaches its
    // group through skill 5002. Item 3 has no class flag, so the class name is missing and the
    // line begins with the suffix; its skill has no group, so nothing follows the type. Alignment
    // 0 still gets a line, and a player of alignment 1 meets it.
    checkLines(
        {
            {"every class", [&](TooltipLine& l) { classAndType(item(1), player, l); },
             "직업 공통용 도 청룡검법", WHITE, false},
            {"class 2 only, for class 1", [&](TooltipLine& l) { classAndType(item(2), player, l); },
             "자객용 비수", LIGHT_RED, true},
            {"no class flag, no skill group", [&](TooltipLine& l) { classAndType(item(3), player, l); },
             "용 무공비급", LIGHT_RED, true},
            {"no maximum", [&](TooltipLine& l) { requiredLevel(item(1), player, l); }, "최소 필요 공력 : 30",
             YELLOW, false},
            {"maximum 0 is no maximum",
             [&](TooltipLine& l) {
                 // Level 61 would break item 2's limit of 60, while item 3's maximum of 0 must not
                 // be taken as a limit, which any level above 0 would exceed.
                 player.info.setLevel(61);
                 requiredLevel(item(3), player, l);
             },
             "최소 필요 공력 : 30", YELLOW, false},
            {"level 61 over 60",
             [&](TooltipLine& l) {
                 // Set again although the case before left the same level, so this case does not
                 // depend on its neighbour. A real maximum also changes the wording from a minimum
                 // to a range.
                 player.info.setLevel(61);
                 requiredLevel(item(2), player, l);
             },
             "필요 공력 : 30 에서 60", RED, true},
            {"level 29 under 30",
             [&](TooltipLine& l) {
                 // One below the minimum of 30. The level stays at 29 for the remaining cases,
                 // none of which is about level.
                 player.info.setLevel(29);
                 requiredLevel(item(3), player, l);
             },
             "최소 필요 공력 : 30", RED, true},
            {"no alignment needed", [&](TooltipLine& l) { requiredAlignment(item(1), player, l); },
             "필요 성향 : 중도", YELLOW, false},
            {"another alignment", [&](TooltipLine& l) { requiredAlignment(item(2), player, l); },
             "필요 성향 : 사파", RED, true},
            {"AGIL 12 over 10", [&](TooltipLine& l) { requiredAgil(item(1), player, l); }, "필요 민첩 : 12",
             RED, true},
            {"AGIL 12 met with 2 more",
             [&](TooltipLine& l) {
                 // Exactly the required amount is enough: 12 against 12 is met, where 10 was not.
                 player.stats.agil = 12;
                 requiredAgil(item(1), player, l);
             },
             "필요 민첩 : 12", YELLOW, false},
            {"no STR needed", [&](TooltipLine& l) { requiredStr(item(1), player, l); }, "", UNSET, false},
            {"a group not learned", [&](TooltipLine& l) { requiredGroup(item(3), player, l); }, "", UNSET,
             false},  // skill 7000 has no group of its own
            {"the group learned", [&](TooltipLine& l) { requiredGroup(item(1), player, l); },
             "필요 무공 그룹 : 청룡검법", YELLOW, false},
            {"the group not learned",
             [&](TooltipLine& l) {
                 // Replacing the one learned skill with 6001 leaves group 88 learned and group 77
                 // not. It comes last, since the cases before it count on 5002.
                 player.skills[0].skillId = 6001;
                 requiredGroup(item(1), player, l);
             },
             "필요 무공 그룹 : 청룡검법", LIGHT_RED, true},
        },
        TooltipLine::ITEM_CAPACITY);
}

TEST_F(TooltipTest, ItemValueAndPriceLines) {
    using namespace ItemTooltip;
    // A value of 0 gives no line, but a negative one does. Item hit and dodge rates are fractions
    // shown as whole percents, so 0.155 becomes 15% and 0.004 becomes 0 and no line. The critical
    // rate is cut without scaling, 3.9 to 3. Prices split by thousands: 1234567 is 1 gold, 234
    // silver, 567 copper. The unit price is a fifth of that, cut to 246913.
    checkLines(
        {
            {"special name", [&](TooltipLine& l) { specialName(item(1), l); }, "천하제일도", GREEN, false},
            {"special name starting with 0", [&](TooltipLine& l) { specialName(item(2), l); }, "", UNSET,
             false},
            {"bound skill's kind", [&](TooltipLine& l) { skillKind(item(1), l); }, "전술무공 : 선술(캐스트)",
             UNSET, false},
            {"no bound skill", [&](TooltipLine& l) { skillKind(item(2), l); }, "", UNSET, false},
            {"attack range", [&](TooltipLine& l) { attackRange(item(1), l); }, "최소 최대 공격력 : 10  /  20",
             UNSET, false},
            {"attack range's harmony", [&](TooltipLine& l) { attackRange(item(1), l, ItemField::HARMONY); },
             "최소 최대 공격력 : 1  /  2", UNSET, false},
            {"attack 0", [&](TooltipLine& l) { attack(item(1), l); }, "", UNSET, false},
            {"negative defence", [&](TooltipLine& l) { defence(item(1), l); }, "방어력 : -5", UNSET, false},
            {"AGIL bonus", [&](TooltipLine& l) { bonusAgil(item(1), l); }, "민첩 증가 : 6", UNSET, false},
            {"hit rate 0.155", [&](TooltipLine& l) { hitRate(item(1), l); }, "공격 성공률 : 15%", UNSET,
             false},
            {"dodge rate under 1%", [&](TooltipLine& l) { dodgeRate(item(1), l); }, "", UNSET, false},
            {"critical rate truncated", [&](TooltipLine& l) { criticalRate(item(1), l); }, "결정타 확률 : 3",
             UNSET, false},
            {"durability", [&](TooltipLine& l) { durability(item(3), l); }, "내구도 : 80", UNSET, false},
            {"harmony attack", [&](TooltipLine& l) { harmonyAttack(item(1), l); }, "+조화 공격력 : 3", UNSET,
             false},
            {"harmony AGIL", [&](TooltipLine& l) { harmonyAgil(item(1), l); }, "+조화 민첩 : 2", UNSET,
             false},
            {"harmony vigor", [&](TooltipLine& l) { harmonyMaxVigor(item(1), l); }, "+조화 최대 활력 : 9",
             UNSET, false},
            {"price", [&](TooltipLine& l) { price(item(1), player, l); }, "가격 : 금: 1 은: 234 동: 567",
             UNSET, false},
            {"price over the money",
             [&](TooltipLine& l) {
                 // One copper short of the price. Text and colour stay as they were and the unmet
                 // mark alone changes, so a caller has to look at the mark.
                 player.bag.money = 1234566;
                 price(item(1), player, l);
             },
             "가격 : 금: 1 은: 234 동: 567", UNSET, true},
            {"unit price", [&](TooltipLine& l) { unitPrice(item(1), l); },
             "가격(단가) : 금: 0 은: 246 동: 913", UNSET, false},
            {"no price", [&](TooltipLine& l) { price(item(2), player, l); }, "", UNSET, false},
            {"a stall without entries", [&](TooltipLine& l) { totalPrice(item(1), 9, NoStall(), l); }, "",
             UNSET, false},
            {"required item kinds: a known item, an unknown one",
             [&](TooltipLine& l) { requiredItemKinds(item(3), l); }, "필요 아이템 종류 : 청룡도 ", UNSET,
             false},
            {"rarity 1", [&](TooltipLine& l) { rarityName(1, l); }, "희소", UNSET, false},
            {"rarity 2", [&](TooltipLine& l) { rarityName(2, l); }, "독존", UNSET, false},
            {"book", [&](TooltipLine& l) { bookLabel(item(3), l); }, "무공서", UNSET, false},
        },
        TooltipLine::ITEM_CAPACITY);
}

TEST_F(TooltipTest, StallPricesComeFromTheCellTheCodeNames) {
    // A single cell is filled and all others answer false, which would leave the line empty. A
    // cell code taken apart wrongly therefore can't produce the expected text.
    struct Stall : StallPriceSource {
        bool entryAt(int row, int column, int32_t& price, int32_t& count) const override {
            if (row != 3 || column != 5) return false;
            price = 2500000;
            count = 4;
            return true;
        }
    } stall;
    TooltipLine single(TooltipLine::ITEM_CAPACITY);
    // The code holds the row above the low three bits and the column in them: 3 * 8 + 5 = 29. Item
    // 1 does not stack, so the line shows the cell's price of 2500000 and leaves the count of 4
    // out.
    ItemTooltip::totalPrice(item(1), (3 << 3) | 5, stall, single);
    EXPECT_EQ(single.text(), Platform::utf8ToCp949("가격 : 금: 2 은: 500 동: 0"));

    // A stackable item is needed for the other branch, and the standard table has none. The new
    // file must be in place before the table is loaded again.
    files.set("data/script/items.scr", tooltipTable("items", "[record]\nid = 9\nstackable = 1\n"));
    ASSERT_TRUE(loadItemTable("data/script/items.scr"));
    TooltipLine stack(TooltipLine::ITEM_CAPACITY);
    // For a stackable item the price is multiplied by the count, 2500000 * 4 = 10000000 or 10
    // gold, and the heading changes to a total.
    ItemTooltip::totalPrice(item(9), (3 << 3) | 5, stall, stack);
    EXPECT_EQ(stack.text(), Platform::utf8ToCp949("전체 가격 : 금: 10 은: 0 동: 0"));
}

// The returned answer and the line can differ: for a group or prerequisite that is not in the
// table the builder returns false yet leaves the line empty and unmarked, so the line alone can't
// tell whether a skill may be learned. A prerequisite of kind 5 is met by any learned skill of its
// group, as 5002 does for 5001; one of kind 1 must itself be learned. Prerequisites after the
// first are indented under its heading.
TEST_F(TooltipTest, SkillLines) {
    using namespace SkillTooltip;
    // Each requirement line with the builder's answer checked inside.
    const std::vector<LineCase> requirements = {
        {"group 88 not learned", [&](TooltipLine& l) { EXPECT_FALSE(requiredGroup(skill(7000), player, l)); },
         "필요 무공 그룹 : 백호권법", LIGHT_RED, true},
        {"a group not in the table",
         [&](TooltipLine& l) { EXPECT_FALSE(requiredGroup(skill(7001), player, l)); }, "", UNSET, false},
        {"class 2 for class 1", [&](TooltipLine& l) { EXPECT_FALSE(requiredClass(skill(7000), player, l)); },
         "자객", LIGHT_RED, true},
        {"own class", [&](TooltipLine& l) { EXPECT_TRUE(requiredClass(skill(7001), player, l)); }, "무사",
         WHITE, false},
        {"level 30 met", [&](TooltipLine& l) { EXPECT_TRUE(requiredLevel(skill(7000), player, l)); },
         "최소 필요 공력 : 30", YELLOW, false},
        {"no level needed", [&](TooltipLine& l) { EXPECT_TRUE(requiredLevel(skill(7001), player, l)); }, "",
         UNSET, false},
        {"skill value 500 over 400",
         [&](TooltipLine& l) { EXPECT_FALSE(requiredSkillValue(skill(7000), player, l)); },
         "필요 무공값 : 500", LIGHT_RED, true},
        {"a general prerequisite met by its group",
         [&](TooltipLine& l) { EXPECT_TRUE(requiredSkill(skill(7000), player, 0, l)); },
         "필요 무공 : 청룡검 1초식", YELLOW, false},
        {"a cast prerequisite met by itself, under the first",
         [&](TooltipLine& l) { EXPECT_TRUE(requiredSkill(skill(7000), player, 1, l)); },
         "          : 청룡이식 2초식", YELLOW, false},
        {"a cast prerequisite not met by its group",
         [&](TooltipLine& l) {
             // Now the group is learned through 5001 but 5002 itself is not, which is not enough
             // for a cast skill. The change stays for the later cases, whose answers do not depend
             // on it.
             player.skills[0].skillId = 5001;
             EXPECT_FALSE(requiredSkill(skill(7000), player, 1, l));
         },
         "          : 청룡이식 2초식", LIGHT_RED, true},
        {"an unknown prerequisite",
         [&](TooltipLine& l) { EXPECT_FALSE(requiredSkill(skill(7000), player, 2, l)); }, "", UNSET, false},
        {"no prerequisite", [&](TooltipLine& l) { EXPECT_TRUE(requiredSkill(skill(7001), player, 0, l)); },
         "", UNSET, false},
        {"STR 10 met", [&](TooltipLine& l) { EXPECT_TRUE(requiredStr(skill(7000), player, l)); },
         "필요 힘 : 10", YELLOW, false},
        {"AGIL 12 not met", [&](TooltipLine& l) { EXPECT_FALSE(requiredAgil(skill(7000), player, l)); },
         "필요 민첩 : 12", LIGHT_RED, true},
    };
    // The checks inside the builders run here, when checkLines calls them, and not while the list
    // is being filled.
    checkLines(requirements, TooltipLine::SKILL_CAPACITY);

    // An outer cost of 30000 is shown as the whole pool, while 25 is printed as it is. Unlike an
    // item's, a skill's hit rate is not scaled: 12.7 becomes 12, and a critical rate of 0.9
    // becomes 0 and no line. The recharge cases fit a whole division by five: 10 gives 2 seconds,
    // 3 gives 0 and no line. Restores and absorbs run outer, inner, vigor.
    checkLines(
        {
            {"free text 0", [&](TooltipLine& l) { extraText1(skill(7000), l); }, "", UNSET, false},
            {"free text", [&](TooltipLine& l) { extraText2(skill(7000), l); }, "상급 무공", UNSET, false},
            {"kind", [&](TooltipLine& l) { kind(skill(7000), l); }, "전술무공 : 기공법(버프)", UNSET, false},
            {"all the outer power", [&](TooltipLine& l) { costOuter(skill(7000), l); },
             "소비 외공 : 100% (자폭)", UNSET, false},
            {"outer cost 25", [&](TooltipLine& l) { costOuter(skill(7001), l); }, "소비 외공 : 25", UNSET,
             false},
            {"inner cost", [&](TooltipLine& l) { costInner(skill(7000), l); }, "소비 내공 : 25", UNSET,
             false},
            {"no vigor cost", [&](TooltipLine& l) { costVigor(skill(7000), l); }, "", UNSET, false},
            {"hit rate without %", [&](TooltipLine& l) { hitRate(skill(7000), l); }, "공격 성공율 : 12",
             UNSET, false},
            {"critical rate under 1", [&](TooltipLine& l) { criticalRate(skill(7000), l); }, "", UNSET,
             false},
            {"vigor restored", [&](TooltipLine& l) { recoverVigor(skill(7000), l); }, "회복되는 활력 : 7",
             UNSET, false},
            {"outer absorbed", [&](TooltipLine& l) { absorbOuter(skill(7000), l); }, "흡수되는 외공 : 3",
             UNSET, false},
            {"cast range", [&](TooltipLine& l) { castRange(skill(7000), l); }, "시전 거리 : 35", UNSET,
             false},
            {"recharge 10 is 2 seconds", [&](TooltipLine& l) { rechargeTime(skill(7000), l); },
             "시전후 재 충전 시간 : 2 초", UNSET, false},
            {"recharge 3 is none", [&](TooltipLine& l) { rechargeTime(skill(7001), l); }, "", UNSET, false},
        },
        TooltipLine::SKILL_CAPACITY);
}

TEST_F(TooltipTest, EveryKindHasItsOwnNameAndNamesOutsideTheirTablesAreEmpty) {
    std::set<std::string> names;
    for (int kind = 0; kind <= 18; ++kind) {
        // Fatal, so that an empty name stops the test here instead of turning up later as a wrong
        // count.
        ASSERT_FALSE(skillKindName(kind).empty()) << kind;
        names.insert(std::string(skillKindName(kind)));
    }
    // A set drops duplicates, so 19 entries from kinds 0 to 18 prove that no two kinds share a
    // name.
    EXPECT_EQ(names.size(), 19u);
    EXPECT_EQ(Platform::cp949ToUtf8(skillKindName(0)), "전술무공 : 심공법(패시브)");
    EXPECT_EQ(Platform::cp949ToUtf8(skillKindName(5)), "기본초식");
    EXPECT_EQ(Platform::cp949ToUtf8(skillKindName(18)), "전술무공 : 포획");
    // Both ends just outside the table give an empty name, so a bad kind from data can be looked
    // up without a check first.
    EXPECT_TRUE(skillKindName(19).empty());
    EXPECT_TRUE(skillKindName(-1).empty());

    // Item types fill two separate ranges, 1 to 48 and 1001 to 1007. The last four rows are the
    // neighbours just outside them, 0, 49, 1000 and 1008, which must have no name.
    struct {
        int type;
        const char* name;
    } const types[] = {{1, "도"},    {12, "추"},   {13, "상의"}, {23, "특수"},   {24, "광물"},
                       {34, "열쇠"}, {35, "화살"}, {48, "금괴"}, {1001, "약액"}, {1007, "무공초기화"},
                       {0, ""},      {49, ""},     {1000, ""},   {1008, ""}};
    for (const auto& t : types) EXPECT_EQ(Platform::cp949ToUtf8(itemTypeName(t.type)), t.name) << t.type;
    EXPECT_EQ(Platform::cp949ToUtf8(className(4)), "승려");
    // Index 5 is not a class of its own but the wording for all classes, the one item 1's class
    // line begins with. The names end there, and 0 has none.
    EXPECT_EQ(Platform::cp949ToUtf8(className(5)), "직업 공통");
    EXPECT_TRUE(className(0).empty());
    EXPECT_TRUE(className(6).empty());
}

TEST_F(TooltipTest, LinesAreCutToTheBufferOnlyBetweenCharacters) {
    // 39 bytes fit a 40-byte buffer: an ASCII start leaves room for 19 two-byte characters; without it
    // the 20th would need the 40th byte, so the line stops at 38.
    std::string hangul;
    // Each of these characters takes three bytes in the UTF-8 source but two in the line. That is
    // why the expected texts below are cut at 19 * 3 source bytes, which gives 38 bytes of CP949.
    for (int i = 0; i < 30; ++i) hangul += "가";
    // The standard records use ids 1 and 2 as well, so the table is emptied before these two take
    // their place.
    clearItemTable();
    files.set("data/script/items.scr",
              tooltipTable("items", "[record]\nid = 1\nspecial_name = \"a" + hangul +
                                        "\"\n[record]\nid = 2\nspecial_name = \"" + hangul + "\"\n"));
    ASSERT_TRUE(loadItemTable("data/script/items.scr"));
    TooltipLine odd(TooltipLine::ITEM_CAPACITY), even(TooltipLine::ITEM_CAPACITY);
    ItemTooltip::specialName(item(1), odd);
    ItemTooltip::specialName(item(2), even);
    EXPECT_EQ(odd.text(), Platform::utf8ToCp949("a" + hangul.substr(0, 19 * 3)));
    EXPECT_EQ(even.text(), Platform::utf8ToCp949(hangul.substr(0, 19 * 3)));
    // The sizes are checked apart from the texts to pin the edge: 1 + 19 * 2 = 39 fills the usable
    // space, while 19 * 2 = 38 leaves one byte that half a character must not take.
    EXPECT_EQ(odd.text().size(), 39u);
    EXPECT_EQ(even.text().size(), 38u);

    // After a cut nothing more joins the line, not even what would fit.
    TooltipLine line(8);
    // Eight bytes of buffer hold seven of text. The four characters need eight, so three remain,
    // six bytes long, and the x is refused although the seventh byte is free.
    line.set(Platform::utf8ToCp949("가나다라"));
    line.append("x");
    EXPECT_EQ(line.text(), Platform::utf8ToCp949("가나다"));
    // Setting the line anew ends the cut state, so appending works again.
    line.set("ab");
    line.append("cd");
    EXPECT_EQ(line.text(), "abcd");
}

TEST_F(TooltipTest, CountLearnedSkillsCountsTheFilledEntries) {
    // The one entry is the skill that SetUp puts in the first place.
    EXPECT_EQ(countLearnedSkills(player), 1);
    player.skills[7].skillId = 6001;
    // Entries far apart with empty ones between them must all be found, so the count can't stop at
    // the first gap.
    player.skills[49].skillId = 5001;
    EXPECT_EQ(countLearnedSkills(player), 3);
}

// No fixture is needed, since the group follows from the part number alone without any table.
TEST(WearGroupTest, EachPartFallsInTheGroupWhoseValueLinesItLists) {
    using ItemTooltip::WearGroup;
    // Parts 0 to 14 are all listed, so moving one to another group shows up here. Past them, 15,
    // 255 and -1 must count as not worn and not fall into the group for the other parts.
    const struct {
        int part;
        WearGroup group;
    } cases[] = {
        {0, WearGroup::OTHER_PARTS},     {1, WearGroup::PARTS_1_9_10},    {2, WearGroup::OTHER_PARTS},
        {3, WearGroup::OTHER_PARTS},     {4, WearGroup::OTHER_PARTS},     {5, WearGroup::OTHER_PARTS},
        {6, WearGroup::OTHER_PARTS},     {7, WearGroup::PARTS_7_8},       {8, WearGroup::PARTS_7_8},
        {9, WearGroup::PARTS_1_9_10},    {10, WearGroup::PARTS_1_9_10},   {11, WearGroup::OTHER_PARTS},
        {12, WearGroup::PARTS_12_13_14}, {13, WearGroup::PARTS_12_13_14}, {14, WearGroup::PARTS_12_13_14},
        {15, WearGroup::NOT_WORN},       {255, WearGroup::NOT_WORN},      {-1, WearGroup::NOT_WORN},
    };
    for (const auto& c : cases) EXPECT_EQ(ItemTooltip::wearGroup(c.part), c.group) << "part " << c.part;
}

}  // namespace
