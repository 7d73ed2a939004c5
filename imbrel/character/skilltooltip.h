#pragma once
// The skill tooltip's line builders, as the item lines: one CP949 line each from the skill record
// and the local player. Requirement builders answer whether the player meets the requirement (false
// too when a record they refer to is missing); an unmet one colours its line light red and marks
// its row.
#include "imbrel/character/tooltipline.h"

class PlayerData;
class SkillData;

// The non-empty entries among the player's learned skills.
int countLearnedSkills(const PlayerData& player);

namespace SkillTooltip {

void extraText1(const SkillData& skill, TooltipLine& line);
void extraText2(const SkillData& skill, TooltipLine& line);
void kind(const SkillData& skill, TooltipLine& line);
bool requiredGroup(const SkillData& skill, const PlayerData& player, TooltipLine& line);
bool requiredClass(const SkillData& skill, const PlayerData& player, TooltipLine& line);
bool requiredLevel(const SkillData& skill, const PlayerData& player, TooltipLine& line);
bool requiredSkillValue(const SkillData& skill, const PlayerData& player, TooltipLine& line);
// Prerequisite 0, 1 or 2. Of kinds 0, 5, 6, 7, 11 and 18 any learned skill of the prerequisite's
// group meets it; of other kinds only the prerequisite itself.
bool requiredSkill(const SkillData& skill, const PlayerData& player, int prerequisite, TooltipLine& line);
bool requiredStr(const SkillData& skill, const PlayerData& player, TooltipLine& line);
bool requiredDex(const SkillData& skill, const PlayerData& player, TooltipLine& line);
bool requiredVital(const SkillData& skill, const PlayerData& player, TooltipLine& line);
bool requiredInte(const SkillData& skill, const PlayerData& player, TooltipLine& line);
bool requiredAgil(const SkillData& skill, const PlayerData& player, TooltipLine& line);
void costOuter(const SkillData& skill, TooltipLine& line);
void costInner(const SkillData& skill, TooltipLine& line);
void costVigor(const SkillData& skill, TooltipLine& line);
void attack(const SkillData& skill, TooltipLine& line);
void outerDefence(const SkillData& skill, TooltipLine& line);
void hitRate(const SkillData& skill, TooltipLine& line);
void criticalRate(const SkillData& skill, TooltipLine& line);
void recoverOuter(const SkillData& skill, TooltipLine& line);
void recoverInner(const SkillData& skill, TooltipLine& line);
void recoverVigor(const SkillData& skill, TooltipLine& line);
void absorbOuter(const SkillData& skill, TooltipLine& line);
void absorbInner(const SkillData& skill, TooltipLine& line);
void absorbVigor(const SkillData& skill, TooltipLine& line);

// Builders no window calls.
void castRange(const SkillData& skill, TooltipLine& line);
void areaRange(const SkillData& skill, TooltipLine& line);
// Seconds: the recharge value / 4 in integers.
void rechargeTime(const SkillData& skill, TooltipLine& line);

}  // namespace SkillTooltip
