/*
 * Turns a gender, class, weapon and motion into species rows, skin keys and motion ids by integer
 * arithmetic alone, with no state kept between calls. A player's base row comes from one formula,
 * which the row lookup and the body both use. Sums run in 64 bits and are checked before they are
 * narrowed to int.
 */
#include "imbrel/character/motionslots.h"

#include <limits>

namespace {

int motionSlotRowOrNone(int64_t row) {
    if (row < std::numeric_limits<int32_t>::min() || row > std::numeric_limits<int32_t>::max()) return NO_ROW;
    return static_cast<int>(row);
}

// Only for a gender with a body: the result lies in the player rows 1-36.
int64_t motionSlotRawBaseSpecies(int64_t gender, int64_t characterClass) {
    // Bases lie five apart, leaving room for weapon offsets 0 to 4: gender 2, class 3 gives 5 * 11
    // - 24 = 31, so rows 31 to 35.
    return 5 * (bodyClass(characterClass) + 4 * gender) - 24;
}

}  // namespace

int playerBaseSpecies(int64_t gender, int64_t characterClass) {
    if (!hasPlayerBody(gender)) return NO_ROW;
    return motionSlotRowOrNone(motionSlotRawBaseSpecies(gender, characterClass));
}

int weaponSpeciesOffset(int64_t weaponType) {
    switch (weaponType) {
        case 1:
        case 4:
        case 10:
        case 7:
            return 2;
        case 2:
        case 5:
        case 11:
        case 8:
            return 3;
        case 3:
        case 6:
        case 9:
        case 12:
            return 4;
        case 45:
            return 1;
        default:
            return 0;
    }
}

int motionRow(const MotionRowQuery& actor, int slot) {
    if (slot < 0 || slot >= MotionSlot::COUNT) return NO_ROW;
    const int64_t own = actor.speciesIndex;
    // Tested before the player check, so it holds for every actor. Species 23 gives 5 * (22 / 5) +
    // 1 = 21.
    if (actor.selectScreen && (slot == MotionSlot::PEACE_IDLE || slot == MotionSlot::SELECT_CHOSEN)) {
        // Division truncates: the genderless species 0 falls into the first group.
        return motionSlotRowOrNone(5 * ((own - 1) / 5) + 1);
    }
    if (slot == MotionSlot::SELECT_CHOSEN) return NO_ROW;  // only the select screen shows it
    // Must precede the formula, which for gender 0 and class 1 would give -19.
    if (!actor.player || !hasPlayerBody(actor.gender)) return motionSlotRowOrNone(own);
    const int64_t base = motionSlotRawBaseSpecies(actor.gender, actor.characterClass);
    switch (slot) {
        case MotionSlot::WALK:
        case MotionSlot::RUN:
            return motionSlotRowOrNone(actor.battleMode ? own : base);
        case MotionSlot::SPECIAL_IDLE_1:
        case MotionSlot::SPECIAL_IDLE_2:
            return motionSlotRowOrNone(base);
        default:
            return motionSlotRowOrNone(own);
    }
}

int64_t itemSkinKey(int64_t species, int64_t slotKind, int64_t value) {
    // Species and slot kinds from server values stay far below this; a larger one would overflow.
    constexpr int64_t LIMIT = 10'000'000;
    // Below the limit the species part stays under 10^18, within int64. A slot kind under 100
    // cannot spill into the species digits.
    if (species <= -LIMIT || species >= LIMIT || slotKind < 0 || slotKind >= 100) return NO_KEY;
    return (species * 100 + slotKind) * 1'000'000'000 + value;
}

int64_t reducedItemId(int64_t itemId) {
    // Example: 12345678 has 56 in those two digits, so 5600 is subtracted, leaving 12340078.
    return itemId - ((itemId % 10000) / 100) * 100;
}

PlayerBody playerBody(int64_t gender, int64_t characterClass, int64_t weaponType, int64_t face, int64_t hair,
                      int64_t headItem) {
    PlayerBody body;
    if (!hasPlayerBody(gender)) return body;
    const int64_t base = motionSlotRawBaseSpecies(gender, characterClass);
    body.baseSpecies = motionSlotRowOrNone(base);
    body.species = motionSlotRowOrNone(base + weaponSpeciesOffset(weaponType));
    if (body.baseSpecies == NO_ROW) return body;
    // The values keep the record's own class: 0 for a trainee.
    const int64_t person = gender * 100'000 + partsClass(characterClass) * 10'000;
    const int64_t hairStep = 30 * (hair - 1);
    // The item is reduced before the hair step is added, because from hair 5 on (120) the step
    // reaches the digits that reduction clears.
    body.headValue = headItem != 0 ? reducedItemId(headItem) + hairStep : 210'000'000 + person + hairStep;
    body.faceValue = 218'000'000 + person + face;
    // Keyed on the base row, so changing weapon keeps the same head and face.
    body.headKey = itemSkinKey(base, HEAD_SLOT_KIND, body.headValue);
    body.faceKey = itemSkinKey(base, FACE_SLOT_KIND, body.faceValue);
    return body;
}

int32_t stanceMotionId(int64_t characterClass, int64_t gender, int64_t motion) {
    // Every factor is a server or data value; keep the product far from int64's edge first.
    constexpr int64_t FACTOR_LIMIT = 1'000'000'000'000;
    // Class 2, gender 1, motion 30012345: group 2 + 10 + 300 = 312, id 31212345.
    const int64_t group = characterClass + 10 * gender + (motion / 10'000'000) * 100;
    if (group <= -FACTOR_LIMIT || group >= FACTOR_LIMIT) return 0;
    const int64_t id = group * 100'000 + motion % 100'000;
    if (id < std::numeric_limits<int32_t>::min() || id > std::numeric_limits<int32_t>::max()) return 0;
    return static_cast<int32_t>(id);
}

int dashMotionEntry(int64_t speciesIndex, bool battleMode) {
    if (!battleMode) return 0;
    // For a player's row this recovers the weapon offset: row 33 is base 31 plus 2, and 32 % 5 =
    // 2.
    const int64_t entry = (speciesIndex - 1) % 5;
    return entry < 0 ? 0 : static_cast<int>(entry);
}
