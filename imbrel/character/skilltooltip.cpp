/*
 * Fills one tooltip line per call from a skill record, and for requirements also tells whether the
 * player meets them. Requirement builders share a pattern: a zero in the record means no
 * requirement, so they answer true and leave the line alone; otherwise they write the text and let
 * judge colour it by the result. The class requirement is the exception, as it has no zero case.
 * Builders for costs, rates and amounts only format a value and judge nothing. Because a builder
 * may leave its line untouched, the caller has to pass a line that is already in the state it
 * should have when nothing applies.
 */
#include "imbrel/character/skilltooltip.h"

#include <string_view>

#include "imbrel/character/itemtooltip.h"
#include "imbrel/character/playerdata.h"
#include "imbrel/character/playerstats.h"
#include "imbrel/data/skill.h"

using namespace TooltipColour;

namespace {

bool skillRequiredStat(const SkillData& skill, size_t stat, const char* label, int total, TooltipLine& line) {
    const int16_t n = skill.requiredStat(stat);
    if (n == 0) return true;
    // The total is compared in 16 bits, the width of the record's value. Equality is enough: a
    // total of 25 meets a requirement of 25.
    const bool met = static_cast<int16_t>(total) >= n;
    line.set(tooltipText(label));
    line.appendNumber(n);
    line.judge(met, LIGHT_RED, YELLOW);
    return met;
}

void skillFreeText(std::string_view text, TooltipLine& line) {
    // The text "0" counts as no text, just like an empty one.
    if (text.empty() || text == "0") return;
    line.set(text);
}

// Kinds whose prerequisite any learned skill of its group meets.
bool metByGroup(int16_t kind) {
    switch (kind) {
        case 0:
        case 5:
        case 6:
        case 7:
        case 11:
        case 18:
            return true;
        default:
            return false;
    }
}

}  // namespace

int countLearnedSkills(const PlayerData& player) {
    int n = 0;
    for (const LearnedSkill& learned : player.skills)
        if (learned.skillId != 0) ++n;
    return n;
}

namespace SkillTooltip {

void extraText1(const SkillData& skill, TooltipLine& line) {
    skillFreeText(skill.extraLine1(), line);
}

void extraText2(const SkillData& skill, TooltipLine& line) {
    skillFreeText(skill.extraLine2(), line);
}

void kind(const SkillData& skill, TooltipLine& line) {
    const std::string_view name = skillKindName(skill.kind());
    // A kind without a name leaves the line untouched.
    if (!name.empty()) line.set(name);
}

bool requiredGroup(const SkillData& skill, const PlayerData& player, TooltipLine& line) {
    const int32_t group = skill.requiredGroup();
    if (group == 0) return true;
    const SkillData* record = findSkillGroup(group);
    // The group's name comes from this record, so without it there is nothing to write: the answer
    // is false and the line stays as it was.
    if (!record) return false;
    const bool met = hasLearnedGroup(player, group);
    line.set(tooltipText("필요 무공 그룹 : "));
    line.append(record->groupName());
    line.judge(met, LIGHT_RED, YELLOW);
    return met;
}

bool requiredClass(const SkillData& skill, const PlayerData& player, TooltipLine& line) {
    // The class must match exactly, and the line is written whether or not it does.
    const bool met = skill.skillClass() == player.info.characterClass();
    line.set(className(skill.skillClass()));
    line.judge(met, LIGHT_RED, WHITE);
    return met;
}

bool requiredLevel(const SkillData& skill, const PlayerData& player, TooltipLine& line) {
    const int16_t n = skill.minLevel();
    if (n == 0) return true;
    const bool met = player.info.level() >= n;
    line.setNumber("최소 필요 공력 : ", n);
    line.judge(met, LIGHT_RED, YELLOW);
    return met;
}

bool requiredSkillValue(const SkillData& skill, const PlayerData& player, TooltipLine& line) {
    const int32_t n = skill.requiredSkillValue();
    if (n == 0) return true;
    const bool met = player.stats.skillValue >= n;
    line.setNumber("필요 무공값 : ", n);
    line.judge(met, LIGHT_RED, WHITE);
    return met;
}

bool requiredSkill(const SkillData& skill, const PlayerData& player, int prerequisite, TooltipLine& line) {
    // A negative index means no prerequisite. It has to be caught before the cast to size_t, which
    // would turn it into a huge index; the upper end is not checked here.
    if (prerequisite < 0) return true;
    const int32_t id = skill.requiredSkill(static_cast<size_t>(prerequisite));
    if (id == 0) return true;
    const SkillData* needed = findSkill(id);
    if (!needed) return false;
    // The prerequisite's own kind decides the rule, not the kind of the skill being shown.
    const bool byGroup = metByGroup(needed->kind());
    const int learned = countLearnedSkills(player);
    bool met = false;
    // Only the first `learned` slots are looked at, so learned skills are expected to fill the
    // array from slot 0 without gaps.
    for (int i = 0; i < learned && !met; ++i) {
        const int32_t have = player.skills[i].skillId;
        if (byGroup) {
            // A needed skill of kind 5 in group 12 is met by any learned skill whose record has
            // group 12; one of kind 1 with id 300 is met by id 300 alone. A learned id without a
            // record matches no group.
            const SkillData* known = have != 0 ? findSkill(have) : nullptr;
            met = known && known->group() == needed->group();
        } else {
            met = have == needed->id();
        }
    }
    // The later prerequisites line up under the first one's colon.
    line.set(tooltipText(prerequisite == 0 ? "필요 무공 : " : "          : "));
    // The line ends with the name, a space and the form number with its suffix, so form 3 reads as
    // the name followed by "3초식".
    line.append(needed->name());
    line.append(" ");
    line.appendNumber(needed->form());
    line.append(tooltipText("초식"));
    line.judge(met, LIGHT_RED, YELLOW);
    return met;
}

// The index passed on is the stat's place in the record: 0 STR, 1 DEX, 2 VITAL, 3 INTE, 4 AGIL.
// Index, label and total must stay in step in these five builders. The totals include equipment
// and effects, so a worn item can make a requirement met.
bool requiredStr(const SkillData& skill, const PlayerData& player, TooltipLine& line) {
    return skillRequiredStat(skill, 0, "필요 힘 : ", totalStr(player), line);
}
bool requiredDex(const SkillData& skill, const PlayerData& player, TooltipLine& line) {
    return skillRequiredStat(skill, 1, "필요 재주 : ", totalDex(player), line);
}
bool requiredVital(const SkillData& skill, const PlayerData& player, TooltipLine& line) {
    return skillRequiredStat(skill, 2, "필요 체력 : ", totalVital(player), line);
}
bool requiredInte(const SkillData& skill, const PlayerData& player, TooltipLine& line) {
    return skillRequiredStat(skill, 3, "필요 지능 : ", totalInte(player), line);
}
bool requiredAgil(const SkillData& skill, const PlayerData& player, TooltipLine& line) {
    return skillRequiredStat(skill, 4, "필요 민첩 : ", totalAgil(player), line);
}

void costOuter(const SkillData& skill, TooltipLine& line) {
    // A skill that takes the whole outer pool shows a fixed 100% text, and the return keeps the
    // numeric cost from being written as well.
    if (skill.costsAllOuter()) {
        line.set(tooltipText("소비 외공 : 100% (자폭)"));
        return;
    }
    line.setNumber("소비 외공 : ", skill.costOuter());
}
void costInner(const SkillData& skill, TooltipLine& line) {
    line.setNumber("소비 내공 : ", skill.costInner());
}
void costVigor(const SkillData& skill, TooltipLine& line) {
    line.setNumber("소비 활력 : ", skill.costVigor());
}
void attack(const SkillData& skill, TooltipLine& line) {
    line.setNumber("공격력 : ", skill.attack());
}
void outerDefence(const SkillData& skill, TooltipLine& line) {
    line.setNumber("외공 방어력 : ", skill.outerDefence());
}
void hitRate(const SkillData& skill, TooltipLine& line) {
    // Rates and ranges go through truncatedRate first, so the number shown is its result and not
    // the raw record value.
    line.setNumber("공격 성공율 : ", truncatedRate(skill.hitRate()));
}
void criticalRate(const SkillData& skill, TooltipLine& line) {
    line.setNumber("결정타 확율 : ", truncatedRate(skill.criticalRate()));
}
void recoverOuter(const SkillData& skill, TooltipLine& line) {
    // Both restore and absorb are indexed 0 outer, 1 inner, 2 vigor.
    line.setNumber("회복되는 외공 : ", skill.restore(0));
}
void recoverInner(const SkillData& skill, TooltipLine& line) {
    line.setNumber("회복되는 내공 : ", skill.restore(1));
}
void recoverVigor(const SkillData& skill, TooltipLine& line) {
    line.setNumber("회복되는 활력 : ", skill.restore(2));
}
void absorbOuter(const SkillData& skill, TooltipLine& line) {
    line.setNumber("흡수되는 외공 : ", skill.absorb(0));
}
void absorbInner(const SkillData& skill, TooltipLine& line) {
    line.setNumber("흡수되는 내공 : ", skill.absorb(1));
}
void absorbVigor(const SkillData& skill, TooltipLine& line) {
    line.setNumber("흡수되는 활력 : ", skill.absorb(2));
}

void castRange(const SkillData& skill, TooltipLine& line) {
    line.setNumber("시전 거리 : ", truncatedRate(skill.castRange()));
}
void areaRange(const SkillData& skill, TooltipLine& line) {
    line.setNumber("시전후 영향받는 범위 : ", truncatedRate(skill.areaRadius()));
}
void rechargeTime(const SkillData& skill, TooltipLine& line) {
    // A recharge value of 10 shows 2 seconds; values below 4 come out as 0 and show no line.
    const int seconds = skill.recharge() / 4;
    if (seconds == 0) return;
    line.setNumber("시전후 재 충전 시간 : ", seconds);
    line.append(tooltipText(" 초"));
}

}  // namespace SkillTooltip
