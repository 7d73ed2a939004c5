/*
 * Builds the lines of an item tooltip, one function per line, from the item record and, for
 * requirements and prices, the player's data. Requirement builders write the needed value and hand
 * judge the test result with the unmet and met colours. Value builders pick the plain or the
 * harmony number by the ItemField they are given, and the money builders share one copper
 * formatter. No state is kept between calls: the bound skill is looked up anew wherever it is
 * needed, and the line passed in is the only output.
 */
#include "imbrel/character/itemtooltip.h"

#include <string>

#include "imbrel/character/playerdata.h"
#include "imbrel/character/playerstats.h"
#include "imbrel/data/item.h"
#include "imbrel/data/skill.h"
#include "platform/pcodepage.h"

using namespace TooltipColour;

namespace {

// Splits copper into three units: 1,000 copper make one 은 and 1,000,000 make one 금. 12,345,678
// therefore reads 12, 345 and 678. Zero units are written too, so 5 copper reads 0, 0 and 5. It
// only appends, so the caller sets its label first.
void appendCopperAsMoney(TooltipLine& line, long long copper) {
    line.append(tooltipText("금: "));
    line.appendNumber(copper / 1000000);
    line.append(tooltipText(" 은: "));
    line.appendNumber(copper % 1000000 / 1000);
    line.append(tooltipText(" 동: "));
    line.appendNumber(copper % 1000);
}

// Skill id 0 means the item has no bound skill and is not looked up. Callers must check the result
// for null.
const SkillData* itemBoundSkill(const ItemData& item) {
    return item.skillId() != 0 ? findSkill(item.skillId()) : nullptr;
}

// The group record of the item's bound skill, or null.
const SkillData* itemBoundGroup(const ItemData& item) {
    const SkillData* skill = itemBoundSkill(item);
    // Group 0 is no group. A non-null result of this function also proves that the bound skill
    // exists, which requiredGroup relies on when it dereferences that skill without another check.
    if (!skill || skill->group() == 0) return nullptr;
    return findSkillGroup(skill->group());
}

// A requirement of 0 is no requirement and leaves the line alone. Reaching the number exactly is
// enough: with 120 needed, a total of 120 shows yellow and 119 shows red.
void itemRequiredStat(const ItemData& item, ItemStat stat, const char* label, int total, TooltipLine& line) {
    const int16_t n = item.requiredStat(stat);
    if (n == 0) return;
    line.set(tooltipText(label));
    line.appendNumber(n);
    line.judge(static_cast<int16_t>(total) >= n, RED, YELLOW);
}

// Picks one half of a value and harmony pair; anything other than VALUE reads the harmony half.
int16_t itemStatField(const ItemData& item, ItemStat stat, ItemField field) {
    return field == ItemField::VALUE ? item.statBonus(stat) : item.statHarmony(stat);
}

int16_t itemCombatField(const ItemData& item, ItemCombat c, ItemField field) {
    return field == ItemField::VALUE ? item.combatValue(c) : item.combatHarmony(c);
}

}  // namespace

// Learned entries with skill id 0 are empty and are passed over, as are ids findSkill does not
// know. A group of 0 would match a learned skill that has no group; requiredGroup cannot pass 0,
// because itemBoundGroup has ruled it out.
bool hasLearnedGroup(const PlayerData& player, int32_t group) {
    for (const LearnedSkill& learned : player.skills) {
        if (learned.skillId == 0) continue;
        const SkillData* skill = findSkill(learned.skillId);
        if (skill && skill->group() == group) return true;
    }
    return false;
}

namespace ItemTooltip {

WearGroup wearGroup(int part) {
    switch (part) {
        case 1:
        case 9:
        case 10:
            return WearGroup::PARTS_1_9_10;
        case 7:
        case 8:
            return WearGroup::PARTS_7_8;
        case 12:
        case 13:
        case 14:
            return WearGroup::PARTS_12_13_14;
        case 0:
        case 2:
        case 3:
        case 4:
        case 5:
        case 6:
        case 11:
            return WearGroup::OTHER_PARTS;
        // Parts 0 to 14 are all listed above, so this takes 15 and up and negative numbers too.
        default:
            return WearGroup::NOT_WORN;
    }
}

// A name is no requirement, so the colour is set directly and the row is not judged.
void specialName(const ItemData& item, TooltipLine& line) {
    const std::string_view name = item.specialName();
    if (name.empty()) return;
    line.set(name);
    line.colour = GREEN;
}

// Counts the classes from 1 to 4 that the item is flagged for. All four give class name number 5;
// otherwise only the lowest flagged class is named, so an item for classes 2 and 3 shows the name
// of class 2. With no flag at all, 0 goes to appendClassName.
void classAndType(const ItemData& item, const PlayerData& player, TooltipLine& line) {
    int flags = 0;
    int lowest = 0;
    for (int c = 1; c <= 4; ++c) {
        if (item.classFlag(c) == 0) continue;
        ++flags;
        if (lowest == 0) lowest = c;
    }
    // Usability asks for a flag of exactly 1, while the count above takes any non-zero flag. It is
    // tested against the player's own class, not the class named in the line.
    const bool usable = item.classFlag(player.info.characterClass()) == 1;
    // Everything below appends, so the line is emptied first; otherwise old text would stay in
    // front.
    line.set({});
    appendClassName(line, flags == 4 ? 5 : lowest);
    line.append(tooltipText("용 "));
    appendItemTypeName(line, item.type());
    if (const SkillData* group = itemBoundGroup(item)) {
        line.append(" ");
        line.append(group->groupName());
    }
    line.judge(usable, LIGHT_RED, WHITE);
}

void requiredLevel(const ItemData& item, const PlayerData& player, TooltipLine& line) {
    const int low = item.minLevel();
    const int high = item.maxLevel();
    // The minimum decides whether there is a line at all: with a minimum of 0 nothing is shown,
    // even if a maximum is set.
    if (low == 0) return;
    // 0 means no maximum as much as 144 does; read as a maximum it would refuse every player.
    const bool noMaximum = high == 0 || high == 144;
    if (noMaximum) {
        line.set(tooltipText("최소 필요 공력 : "));
        line.appendNumber(low);
    } else {
        line.set(tooltipText("필요 공력 : "));
        line.appendNumber(low);
        line.append(tooltipText(" 에서 "));
        line.appendNumber(high);
    }
    const int level = player.info.level();
    // Both ends are included. For 10 to 20, levels 10 and 20 pass and 21 fails; for 10 with a
    // maximum of 144, level 150 still passes.
    line.judge(level >= low && (noMaximum || level <= high), RED, YELLOW);
}

// No line when the item has no known skill or when the skill's kind has no name.
void skillKind(const ItemData& item, TooltipLine& line) {
    const SkillData* skill = itemBoundSkill(item);
    if (!skill || skillKindName(skill->kind()).empty()) return;
    line.set(skillKindName(skill->kind()));
}

// Unlike the stat requirements this writes a line for alignment 0 too, which every player meets.
// Other values must equal the player's own.
void requiredAlignment(const ItemData& item, const PlayerData& player, TooltipLine& line) {
    static const char* const names[] = {"중도", "정파", "사파"};
    const uint8_t alignment = item.alignment();
    line.set(tooltipText("필요 성향 : "));
    // The bound keeps the index inside the three names; a value of 3 or more leaves the label
    // without a name.
    if (alignment < 3) line.append(tooltipText(names[alignment]));
    line.judge(alignment == 0 || alignment == player.info.alignment(), RED, YELLOW);
}

// This and the next four compare with the totals from the player stats rather than with a field of
// the player record. They differ only in the stat, the label and the total, and the stat and the
// total must name the same attribute.
void requiredStr(const ItemData& item, const PlayerData& player, TooltipLine& line) {
    itemRequiredStat(item, STAT_STR, "필요 힘 : ", totalStr(player), line);
}
void requiredInte(const ItemData& item, const PlayerData& player, TooltipLine& line) {
    itemRequiredStat(item, STAT_INTE, "필요 지능 : ", totalInte(player), line);
}
void requiredDex(const ItemData& item, const PlayerData& player, TooltipLine& line) {
    itemRequiredStat(item, STAT_DEX, "필요 재주 : ", totalDex(player), line);
}
void requiredVital(const ItemData& item, const PlayerData& player, TooltipLine& line) {
    itemRequiredStat(item, STAT_VITAL, "필요 체력 : ", totalVital(player), line);
}
void requiredAgil(const ItemData& item, const PlayerData& player, TooltipLine& line) {
    itemRequiredStat(item, STAT_AGIL, "필요 민첩 : ", totalAgil(player), line);
}

// Both numbers are shown as soon as one of them is non-zero, so 0 and 50 still read as a range.
void attackRange(const ItemData& item, TooltipLine& line, ItemField field) {
    const int16_t low = itemCombatField(item, COMBAT_MIN_ATTACK, field);
    const int16_t high = itemCombatField(item, COMBAT_MAX_ATTACK, field);
    if (low == 0 && high == 0) return;
    line.set(tooltipText("최소 최대 공격력 : "));
    line.appendNumber(low);
    line.append("  /  ");
    line.appendNumber(high);
}

// From here to bonusAgil each builder pairs a label with one combat or stat field. The label goes
// to setNumber as it stands, without the tooltipText call that set and append need.
void attack(const ItemData& item, TooltipLine& line, ItemField field) {
    line.setNumber("공격력 : ", itemCombatField(item, COMBAT_ATTACK, field));
}
void defence(const ItemData& item, TooltipLine& line, ItemField field) {
    line.setNumber("방어력 : ", itemCombatField(item, COMBAT_DEFENCE, field));
}
void bonusStr(const ItemData& item, TooltipLine& line, ItemField field) {
    line.setNumber("힘 증가 : ", itemStatField(item, STAT_STR, field));
}
void bonusInte(const ItemData& item, TooltipLine& line, ItemField field) {
    line.setNumber("지능 증가 : ", itemStatField(item, STAT_INTE, field));
}
void bonusDex(const ItemData& item, TooltipLine& line, ItemField field) {
    line.setNumber("재주 증가 : ", itemStatField(item, STAT_DEX, field));
}
void bonusVital(const ItemData& item, TooltipLine& line, ItemField field) {
    line.setNumber("체력 증가 : ", itemStatField(item, STAT_VITAL, field));
}
void bonusAgil(const ItemData& item, TooltipLine& line, ItemField field) {
    line.setNumber("민첩 증가 : ", itemStatField(item, STAT_AGIL, field));
}
// The three maximum bonuses have their own accessor pairs on the item instead of an index, so they
// choose between value and harmony here rather than through the helpers above.
void bonusMaxOuter(const ItemData& item, TooltipLine& line, ItemField field) {
    line.setNumber("최대 외공 증가 : ",
                   field == ItemField::VALUE ? item.maxOuterBonus() : item.maxOuterHarmony());
}
void bonusMaxInner(const ItemData& item, TooltipLine& line, ItemField field) {
    line.setNumber("최대 내공 증가 : ",
                   field == ItemField::VALUE ? item.maxInnerBonus() : item.maxInnerHarmony());
}
void bonusMaxVigor(const ItemData& item, TooltipLine& line, ItemField field) {
    line.setNumber("최대 활력 증가 : ",
                   field == ItemField::VALUE ? item.maxVigorBonus() : item.maxVigorHarmony());
}

// Shown on the scale the record holds, with no factor of 100 and no percent sign, unlike the hit
// and dodge rates.
void criticalRate(const ItemData& item, TooltipLine& line) {
    line.setNumber("결정타 확률 : ", truncatedRate(item.criticalRate()));
}

// The record holds a fraction: 0.25 times 100 gives 25 and the line ends in 25%. The zero test
// works on the truncated number and must come before the append, or a rate with nothing to show
// would still get a percent sign.
void hitRate(const ItemData& item, TooltipLine& line) {
    const long long n = truncatedRate(static_cast<double>(item.hitRate()) * 100.0);
    if (n == 0) return;
    line.setNumber("공격 성공률 : ", n);
    line.append("%");
}

void dodgeRate(const ItemData& item, TooltipLine& line) {
    const long long n = truncatedRate(static_cast<double>(item.dodgeRate()) * 100.0);
    if (n == 0) return;
    line.setNumber("방어 성공률 : ", n);
    line.append("%");
}

void recoverOuter(const ItemData& item, TooltipLine& line) {
    line.setNumber("회복되는 외공 : ", item.restoreOuter());
}
void recoverInner(const ItemData& item, TooltipLine& line) {
    line.setNumber("회복되는 내공 : ", item.restoreInner());
}
void durability(const ItemData& item, TooltipLine& line) {
    line.setNumber("내구도 : ", item.durability());
}

// Met when the player has learned some skill of the same group; it need not be the bound skill
// itself.
void requiredGroup(const ItemData& item, const PlayerData& player, TooltipLine& line) {
    const SkillData* group = itemBoundGroup(item);
    if (!group) return;
    line.set(tooltipText("필요 무공 그룹 : "));
    line.append(group->groupName());
    line.judge(hasLearnedGroup(player, itemBoundSkill(item)->group()), LIGHT_RED, YELLOW);
}

// The harmony builders read the same field pairs as the builders above and differ in label and in
// the header's default field. Passing VALUE would put the plain number under a harmony label.
void harmonyAttack(const ItemData& item, TooltipLine& line, ItemField field) {
    line.setNumber("+조화 공격력 : ", itemCombatField(item, COMBAT_ATTACK, field));
}
void harmonyDefence(const ItemData& item, TooltipLine& line, ItemField field) {
    line.setNumber("+조화 방어력 : ", itemCombatField(item, COMBAT_DEFENCE, field));
}
void harmonyStr(const ItemData& item, TooltipLine& line, ItemField field) {
    line.setNumber("+조화 힘 : ", itemStatField(item, STAT_STR, field));
}
void harmonyInte(const ItemData& item, TooltipLine& line, ItemField field) {
    line.setNumber("+조화 지능 : ", itemStatField(item, STAT_INTE, field));
}
void harmonyDex(const ItemData& item, TooltipLine& line, ItemField field) {
    line.setNumber("+조화 재주 : ", itemStatField(item, STAT_DEX, field));
}
void harmonyVital(const ItemData& item, TooltipLine& line, ItemField field) {
    line.setNumber("+조화 체력 : ", itemStatField(item, STAT_VITAL, field));
}
void harmonyAgil(const ItemData& item, TooltipLine& line, ItemField field) {
    line.setNumber("+조화 민첩 : ", itemStatField(item, STAT_AGIL, field));
}
void harmonyMaxOuter(const ItemData& item, TooltipLine& line, ItemField field) {
    line.setNumber("+조화 최대 외공 : ",
                   field == ItemField::VALUE ? item.maxOuterBonus() : item.maxOuterHarmony());
}
void harmonyMaxInner(const ItemData& item, TooltipLine& line, ItemField field) {
    line.setNumber("+조화 최대 내공 : ",
                   field == ItemField::VALUE ? item.maxInnerBonus() : item.maxInnerHarmony());
}
void harmonyMaxVigor(const ItemData& item, TooltipLine& line, ItemField field) {
    line.setNumber("+조화 최대 활력 : ",
                   field == ItemField::VALUE ? item.maxVigorBonus() : item.maxVigorHarmony());
}

void price(const ItemData& item, const PlayerData& player, TooltipLine& line) {
    if (item.price() == 0) return;
    line.set(tooltipText("가격 : "));
    appendCopperAsMoney(line, item.price());
    // Only the unmet mark is set and the colour is left alone. Money equal to the price is enough.
    if (player.bag.money < item.price()) line.unmet = true;
}

void unitPrice(const ItemData& item, TooltipLine& line) {
    if (item.price() == 0) return;
    line.set(tooltipText("가격(단가) : "));
    // The division drops the remainder, so 1,234 shows as 246. The test above looks at the full
    // price, so a price of 1 to 4 still gives a line, with zero in all three units.
    appendCopperAsMoney(line, item.price() / 5);
}

void totalPrice(const ItemData& item, int cellCode, const StallPriceSource& stall, TooltipLine& line) {
    int32_t entryPrice = 0, count = 0;
    // The low three bits of the code are the column and the next five the row: 43 is row 5, column
    // 3. The masks hold the row to 0 to 31 and the column to 0 to 7. The price is looked at only
    // after entryAt has reported an entry.
    if (!stall.entryAt((cellCode >> 3) & 31, cellCode & 7, entryPrice, count) || entryPrice == 0) return;
    if (item.stacks()) {
        line.set(tooltipText("전체 가격 : "));
        // Widened before multiplying, since the product can pass the 32-bit range: 2,000,000
        // copper times 2,000 pieces is 4,000,000,000.
        appendCopperAsMoney(line, static_cast<long long>(entryPrice) * count);
    } else {
        line.set(tooltipText("가격 : "));
        appendCopperAsMoney(line, entryPrice);
    }
}

// Each of the skill's slots can add an item name, a type name or both; 0 in either means that slot
// asks for none. The label is written before the slots are read, so it stands even when they add
// nothing.
void requiredItemKinds(const ItemData& item, TooltipLine& line) {
    const SkillData* skill = itemBoundSkill(item);
    if (!skill) return;
    line.set(tooltipText("필요 아이템 종류 : "));
    for (size_t i = 0; i < SkillData::REQUIRED_ITEM_COUNT; ++i) {
        if (const int32_t id = skill->requiredItemId(i)) {
            const ItemData* needed = findItem(id);
            if (!needed) continue;
            line.append(needed->name());
            line.append(" ");
        }
        if (const int16_t type = skill->requiredItemType(i)) {
            appendItemTypeName(line, type);
            line.append(" ");
        }
    }
}

// Appends without setting, so the text joins whatever the line already holds; a count of 0 is
// written as well.
void harmonyItemCount(int count, TooltipLine& line) {
    line.append(tooltipText("조화 아이템 갯수:"));
    line.appendNumber(count);
}

// Every rarity other than 1 gets the second name, so the caller must decide beforehand whether the
// item has a rarity to show.
void rarityName(int rarity, TooltipLine& line) {
    line.set(tooltipText(rarity == 1 ? "희소" : "독존"));
}

// A non-zero skill id is enough; the skill itself is not looked up.
void bookLabel(const ItemData& item, TooltipLine& line) {
    if (item.skillId() != 0) line.set(tooltipText("무공서"));
}

}  // namespace ItemTooltip
