/*
 * Computes the player's displayed and derived numbers from base stats, worn items, states and
 * passive values. Equipment sums walk the worn slots and then add the set bonus; the totals put
 * base stats and statEffect on top. Nothing is cached except the id of the last completed set,
 * which computeSetBonus rewrites whenever an equipment sum runs, for whichever player was passed.
 * Integer widths, float constants and the point of truncation all affect results, so reordering
 * the arithmetic can shift a value by one.
 */
#include "imbrel/character/playerstats.h"

#include <climits>

#include "imbrel/character/playerdata.h"
#include "imbrel/data/item.h"
#include "imbrel/data/skill.h"

namespace {

constexpr size_t SKIPPED_SLOT = 8;
// Only these slots count towards completing a set, though the set itself is picked from any worn
// slot except 8.
constexpr size_t SET_SLOTS[] = {1, 6, 9, 10};

int32_t currentSet = 0;

// Item fields are 32-bit values from a file: their sums wrap as 32-bit integers rather than
// overflow.
int wrapAdd(int a, int64_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// Adds as int and then narrows, so 32767 + 1 becomes -32768.
int16_t add16(int a, int b) {
    return static_cast<int16_t>(a + b);
}

// Toward zero, held inside the int range.
int truncToInt(double v) {
    // The limits are tested before the cast because converting an out-of-range double to int is
    // undefined.
    if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (v <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(v);
}

// Null means either an empty slot or an id the item table does not know; callers treat both as
// nothing worn.
const ItemData* wornItem(const PlayerData& player, size_t slot) {
    const int32_t id = player.info.slotItem(slot);
    return id != 0 ? findItem(id) : nullptr;
}

// Calls `add` for every known item worn outside slot 8.
template <class F>
void forEachWorn(const PlayerData& player, F add) {
    for (size_t slot = 0; slot < CharInfo::SLOT_COUNT; ++slot) {
        if (slot == SKIPPED_SLOT) continue;
        if (const ItemData* item = wornItem(player, slot)) add(*item);
    }
}

SetBonus wornSetBonus(const PlayerData& player) {
    SetBonus bonus;
    computeSetBonus(player, bonus);
    return bonus;
}

// Narrows to 16 bits after every item, and adds the set bonus once at the end. The member pointer
// picks which field of the bonus belongs to the stat.
int16_t equipStat(const PlayerData& player, ItemStat stat, int16_t SetBonus::*harmony) {
    int16_t sum = 0;
    forEachWorn(player, [&](const ItemData& item) { sum = add16(sum, item.statBonus(stat)); });
    return add16(sum, wornSetBonus(player).*harmony);
}

// Base and equipment wrap together at 16 bits, while the effect is added as a plain int: 32000 +
// 1000 becomes -32536, and an effect of 10 makes it -32526.
int totalStat(int16_t base, int16_t equip, int effect) {
    return add16(base, equip) + effect;
}

int levelOfOwnActor(const PlayerData& player) {
    return player.actor ? player.actor->info().level() : 0;
}

// Widens a constant already rounded to float, which is not the same as writing it as a double. In
// maxOuter, an inte of 10 with all else zero gives 10 * 1.4f + 30, just under 44, so truncation
// yields 43 where a double 1.4 would yield 44.
constexpr double singlePrecision(float f) {
    return static_cast<double>(f);
}

}  // namespace

// One code serves both as state id and as passive index. A state value of 20 and a passive value
// of 5 under the same code give 25. Only the first matching state entry counts, and a code outside
// the passive table simply adds no passive part.
int statEffect(const PlayerData& player, int code) {
    int effect = 0;
    const int entry = player.findState(static_cast<int16_t>(code));
    if (entry >= 0) effect += player.info.stateValue(static_cast<size_t>(entry));
    if (code >= 0 && code < PlayerData::PASSIVE_COUNT) effect += player.passives[code].value;
    return effect;
}

bool computeSetBonus(const PlayerData& player, SetBonus& out) {
    out = SetBonus{};
    int32_t set = 0;
    int32_t pieces = 0;
    // The first worn item with a non-zero set id, in slot order, decides which set is tested; the
    // loop then stops, leaving that item's piece count in pieces.
    for (size_t slot = 0; slot < CharInfo::SLOT_COUNT && set == 0; ++slot) {
        if (slot == SKIPPED_SLOT) continue;
        if (const ItemData* item = wornItem(player, slot)) {
            set = item->setId();
            pieces = item->setPieces();
        }
    }
    int count = 0;
    if (set != 0) {
        for (size_t slot : SET_SLOTS) {
            const ItemData* item = wornItem(player, slot);
            if (!item || item->setId() != set) continue;
            out.attack += item->combatHarmony(COMBAT_ATTACK);
            out.defence += item->combatHarmony(COMBAT_DEFENCE);
            out.str = add16(out.str, item->statHarmony(STAT_STR));
            out.inte = add16(out.inte, item->statHarmony(STAT_INTE));
            out.dex = add16(out.dex, item->statHarmony(STAT_DEX));
            out.agil = add16(out.agil, item->statHarmony(STAT_AGIL));
            out.vital = add16(out.vital, item->statHarmony(STAT_VITAL));
            out.maxOuter = wrapAdd(out.maxOuter, item->maxOuterHarmony());
            out.maxInner = wrapAdd(out.maxInner, item->maxInnerHarmony());
            out.maxVigor = wrapAdd(out.maxVigor, item->maxVigorHarmony());
            ++count;
        }
    }
    // All or nothing: with a piece count of 4, three matching items give no bonus, and the sums
    // gathered so far are thrown away below.
    if (set != 0 && count == pieces) {
        currentSet = set;
        return true;
    }
    currentSet = 0;
    out = SetBonus{};
    return false;
}

// Reports the outcome of the latest computeSetBonus call, so it is 0 until a call has found a
// complete set and again after one that has not.
int32_t currentSetId() {
    return currentSet;
}

int equipMaxOuter(const PlayerData& player) {
    int sum = 0;
    forEachWorn(player, [&](const ItemData& item) { sum = wrapAdd(sum, item.maxOuterBonus()); });
    return wrapAdd(sum, wornSetBonus(player).maxOuter);
}

int equipMaxInner(const PlayerData& player) {
    int sum = 0;
    forEachWorn(player, [&](const ItemData& item) { sum = wrapAdd(sum, item.maxInnerBonus()); });
    return wrapAdd(sum, wornSetBonus(player).maxInner);
}

int equipMaxVigor(const PlayerData& player) {
    int sum = 0;
    forEachWorn(player, [&](const ItemData& item) { sum = wrapAdd(sum, item.maxVigorBonus()); });
    return wrapAdd(sum, wornSetBonus(player).maxVigor);
}

float equipAttack(const PlayerData& player) {
    float sum = 0.0f;
    forEachWorn(player, [&](const ItemData& item) {
        // Each item gives its minimum attack plus its attack value, whereas the set bonus below
        // brings a single attack figure.
        sum += static_cast<float>(item.combatValue(COMBAT_MIN_ATTACK) + item.combatValue(COMBAT_ATTACK));
    });
    return sum + static_cast<float>(wornSetBonus(player).attack);
}

float equipDefence(const PlayerData& player) {
    float sum = 0.0f;
    forEachWorn(player,
                [&](const ItemData& item) { sum += static_cast<float>(item.combatValue(COMBAT_DEFENCE)); });
    return sum + static_cast<float>(wornSetBonus(player).defence);
}

int16_t equipStr(const PlayerData& player) {
    return equipStat(player, STAT_STR, &SetBonus::str);
}
int16_t equipDex(const PlayerData& player) {
    return equipStat(player, STAT_DEX, &SetBonus::dex);
}
int16_t equipVital(const PlayerData& player) {
    return equipStat(player, STAT_VITAL, &SetBonus::vital);
}
int16_t equipInte(const PlayerData& player) {
    return equipStat(player, STAT_INTE, &SetBonus::inte);
}
int16_t equipAgil(const PlayerData& player) {
    return equipStat(player, STAT_AGIL, &SetBonus::agil);
}

int totalStr(const PlayerData& player) {
    return totalStat(player.stats.str, equipStr(player), statEffect(player, STAT_CODE_STR));
}
int totalDex(const PlayerData& player) {
    return totalStat(player.stats.dex, equipDex(player), statEffect(player, STAT_CODE_DEX));
}
int totalVital(const PlayerData& player) {
    return totalStat(player.stats.vital, equipVital(player), statEffect(player, STAT_CODE_VITAL));
}
int totalInte(const PlayerData& player) {
    return totalStat(player.stats.inte, equipInte(player), statEffect(player, STAT_CODE_INTE));
}
int totalAgil(const PlayerData& player) {
    return totalStat(player.stats.agil, equipAgil(player), statEffect(player, STAT_CODE_AGIL));
}

// Weighs the base stats alone; worn items count only through their own maximum bonus and the
// set's. A vital of 10 with all else zero gives 25 + 30 = 55. Truncation comes last, after effects
// and equipment are added.
int maxOuter(const PlayerData& player) {
    const auto& s = player.stats;
    double v = 1.5 * s.agil + singlePrecision(1.4f) * s.inte + 2.5 * s.vital + singlePrecision(2.3f) * s.dex +
               singlePrecision(2.2f) * s.str;
    v += 30.0;
    v += wrapAdd(statEffect(player, STAT_CODE_MAX_OUTER), equipMaxOuter(player));
    return truncToInt(v);
}

int maxInner(const PlayerData& player) {
    const auto& s = player.stats;
    // With an inte of 10 and nothing else this gives 35, and 65 after the constant 30.
    double v = 1.5 * (s.agil + s.vital) + 3.5 * s.inte + singlePrecision(1.7f) * s.dex +
               singlePrecision(1.4f) * s.str;
    v += 30.0;
    v += wrapAdd(statEffect(player, STAT_CODE_MAX_INNER), equipMaxInner(player));
    return truncToInt(v);
}

int maxVigor(const PlayerData& player) {
    const auto& s = player.stats;
    double v = singlePrecision(1.3f) * (s.agil + s.dex) + singlePrecision(1.7f) * s.inte + 1.5 * s.vital +
               singlePrecision(0.9f) * s.str;
    v += 30.0;
    v += wrapAdd(statEffect(player, STAT_CODE_MAX_VIGOR), equipMaxVigor(player));
    return truncToInt(v);
}

// The weighted sum stays in double and is narrowed to float once, after scaling: a str of 100
// alone gives 250 * 0.2 = 50. Equipment and level are left to totalAttack.
float baseAttack(const PlayerData& player) {
    const auto& s = player.stats;
    const double sum = 2.0 * s.vital + singlePrecision(2.3f) * s.dex + 2.5 * s.str + s.agil + s.inte;
    return static_cast<float>(singlePrecision(0.2f) * sum);
}

float baseDefence(const PlayerData& player) {
    const auto& s = player.stats;
    const double sum = singlePrecision(2.1f) * s.agil + singlePrecision(1.1f) * s.inte +
                       singlePrecision(2.65f) * s.vital + 1.5 * s.dex + singlePrecision(1.4f) * s.str;
    return static_cast<float>(singlePrecision(0.2f) * sum);
}

float attackFactor() {
    return 1.0f;
}

float defenceFactor() {
    return 1.0f;
}

namespace {

int shownValue(float base, float equip, float factor, int effect, int level) {
    // The factor is added as a tenth of itself and does not multiply: base 50, equipment 20,
    // factor 1, effect 3 and level 5 give 50 + 20.1 + 2.5 + 3 = 75.6, shown as 75.
    const auto scaled = static_cast<float>(factor * 0.1);
    const float s = equip + scaled;
    return truncToInt(static_cast<double>(base) + s + 0.5 * level + static_cast<float>(effect));
}

}  // namespace

int totalAttack(const PlayerData& player) {
    return shownValue(baseAttack(player), equipAttack(player), attackFactor(),
                      statEffect(player, STAT_CODE_ATTACK), player.info.level());
}

int totalDefence(const PlayerData& player) {
    return shownValue(baseDefence(player), equipDefence(player), defenceFactor(),
                      statEffect(player, STAT_CODE_DEFENCE), player.info.level());
}

int initialOuter(int a, int b) {
    return (a + b) * 10;
}

int initialInner(int a, int b) {
    return (a + b) * 10;
}

// Level 1 and each multiple of 12 give 5 points, the rest 3, so level 12 totals 5 + 10 * 3 + 5 =
// 40. Level 0 or below gives 0.
int totalHyunmyoPoints(int level) {
    int points = 0;
    for (int l = 1; l <= level; ++l) points += (l == 1 || l % 12 == 0) ? 5 : 3;
    return points;
}

int totalSkillPoints(int level) {
    int points = 0;
    // Level 1 gives 2, levels 2 to 24 give 1 each, 25 to 36 give 2 each and later ones 3: the
    // total is 25 at level 24, 49 at 36 and 52 at 37.
    for (int l = 1; l <= level; ++l) points += l == 1 ? 2 : l <= 24 ? 1 : l <= 36 ? 2 : 3;
    return points;
}

// Takes the level from the actor's record, unlike totalAttack, which reads the player's own copy.
// Without an actor the level is 0 and so is the total.
int totalHyunmyoPoints(const PlayerData& player) {
    return totalHyunmyoPoints(levelOfOwnActor(player));
}

int totalSkillPoints(const PlayerData& player) {
    return totalSkillPoints(levelOfOwnActor(player));
}

const SkillData* basicAttackSkill(int characterClass, int32_t itemId) {
    static constexpr int32_t BASIC_ATTACKS[4][4] = {
        {0, 0, 0, 0},
        {121100050, 121101050, 121102050, 121103050},
        {122200050, 122204050, 122205050, 122206050},
        {121300050, 121307050, 121308050, 121309050},
    };
    // Only classes 0-3 have a row; any other class has no basic attack.
    if (characterClass < 0 || characterClass > 3) return nullptr;
    // Column 0 serves an empty hand, an unknown item and types below 1.
    int family = 0;
    if (const ItemData* item = itemId != 0 ? findItem(itemId) : nullptr) {
        const int type = item->type();
        if (type > 12) return nullptr;
        // Types 1 to 12 repeat over columns 1 to 3: type 5 gives (5 - 1) % 3 + 1 = 2, so class 2
        // looks up 122205050. Types above 12 have already returned null, which keeps the index
        // inside the row.
        family = type < 1 ? 0 : (type - 1) % 3 + 1;
    }
    return findSkill(BASIC_ATTACKS[characterClass][family]);
}

int dexFifth(const PlayerData& player) {
    // Integer division of the base dex alone, so 14 gives 2.
    return player.stats.dex / 5;
}
