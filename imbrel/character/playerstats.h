#pragma once
// The local player's effective stats as the client mirrors them (the server owns the real values):
// the five stat totals, the three pool maxima, the shown attack and defence, the worn set's harmony
// bonus and the points a level grants. Inputs: the player's base stats, level, state entries and
// passive skills, and the items in the fourteen equipment slots, slot 8 left out of every sum.
//
// The pool maxima and the shown values are summed in double from single-precision constants, in the
// order written, and then truncated: with every base stat 10 the outer pool is 128.9999998, so 128.
#include <cstdint>

class PlayerData;
class SkillData;

// Stat codes of the state entries and passive skills.
enum StatCode : int {
    STAT_CODE_STR = 1,
    STAT_CODE_DEX = 2,
    STAT_CODE_VITAL = 3,
    STAT_CODE_INTE = 4,
    STAT_CODE_AGIL = 5,
    STAT_CODE_MAX_OUTER = 7,
    STAT_CODE_MAX_INNER = 9,
    STAT_CODE_MAX_VIGOR = 11,
    STAT_CODE_ATTACK = 15,
    STAT_CODE_DEFENCE = 16,
};

// The value of the player's state entry with the code as id plus that of passive skill entry
// `code`, each 0 when absent.
int statEffect(const PlayerData& player, int code);

// The harmony bonus of the worn set.
struct SetBonus {
    int attack = 0;
    int defence = 0;
    int16_t str = 0, inte = 0, dex = 0, agil = 0, vital = 0;
    int maxOuter = 0;
    int maxInner = 0;
    int maxVigor = 0;
};
// The set is the one of the first slot (0-13 without 8) holding a known item with a set id; only
// its pieces in slots 1, 6, 9 and 10 count. True when they are as many as the set needs: then `out`
// holds their summed harmony values and the set becomes the current set. Otherwise `out` is zero and
// there is no current set.
bool computeSetBonus(const PlayerData& player, SetBonus& out);
// The set found complete by the last computeSetBonus, 0 when none.
int32_t currentSetId();

// Item values of the worn items plus the set's harmony.
int equipMaxOuter(const PlayerData& player);
int equipMaxInner(const PlayerData& player);
int equipMaxVigor(const PlayerData& player);
float equipAttack(const PlayerData& player);
float equipDefence(const PlayerData& player);
int16_t equipStr(const PlayerData& player);
int16_t equipDex(const PlayerData& player);
int16_t equipVital(const PlayerData& player);
int16_t equipInte(const PlayerData& player);
int16_t equipAgil(const PlayerData& player);

// Base and equipment added in 16 bits, then the effect.
int totalStr(const PlayerData& player);
int totalDex(const PlayerData& player);
int totalVital(const PlayerData& player);
int totalInte(const PlayerData& player);
int totalAgil(const PlayerData& player);

int maxOuter(const PlayerData& player);
int maxInner(const PlayerData& player);
int maxVigor(const PlayerData& player);

float baseAttack(const PlayerData& player);
float baseDefence(const PlayerData& player);
float attackFactor();
float defenceFactor();
int totalAttack(const PlayerData& player);
int totalDefence(const PlayerData& player);

// A new character's first pools: (a + b) x 10.
int initialOuter(int a, int b);
int initialInner(int a, int b);

// Points granted by levels 1 to `level`: 5 for level 1 and every multiple of 12, else 3.
int totalHyunmyoPoints(int level);
// 2 for level 1, 1 for levels 2-24, 2 for 25-36, 3 above.
int totalSkillPoints(int level);
// The same for the level of the player's own actor; 0 without one.
int totalHyunmyoPoints(const PlayerData& player);
int totalSkillPoints(const PlayerData& player);

// The basic attack skill of a class (0-3) with a weapon: the weapon's family (0 without one) picks
// the skill. Null for a class without a row and for an item type above 12.
const SkillData* basicAttackSkill(int characterClass, int32_t itemId);
// The base DEX / 5 in integers.
int dexFifth(const PlayerData& player);
