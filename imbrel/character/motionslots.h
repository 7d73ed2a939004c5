#pragma once
// Which of an actormotion entry's nine motion and sound ids an actor plays, and from which species
// row; and the body a player's record and weapon give it. Shared by the actor and the data builder, so
// the generated archives put every motion where the actor looks for it.
//
// Classes and genders are server values (int16 and byte): every formula runs in 64 bits, and a result
// outside int32 names nothing (NO_ROW, NO_KEY).
#include <cstdint>

namespace MotionSlot {
// Action indexes into the entry's motion and sound lists.
constexpr int PEACE_IDLE = 0;  // also the select screen's idle
constexpr int BATTLE_IDLE = 1;
constexpr int WALK = 2;   // sound: walk footstep
constexpr int RUN = 3;    // sound: run footstep
constexpr int DEATH = 4;  // sound: death
constexpr int DEAD_POSE = 5;
constexpr int SPECIAL_IDLE_1 = 6;  // battle mode 3
constexpr int SPECIAL_IDLE_2 = 7;  // battle mode 4
constexpr int SELECT_CHOSEN = 8;
constexpr int COUNT = 9;
}  // namespace MotionSlot

constexpr int NO_ROW = -1;
constexpr int64_t NO_KEY = -1;

// The player rows hold the four classes of both genders. A trainee (class 0) has no body of its own and
// takes the first class's; so does a class the data does not know (past 4 or negative, from a server
// record or a job reply): the formula would carry it into the monster rows (class 9 of gender 1 is
// species 41).
inline int64_t bodyClass(int64_t characterClass) {
    return characterClass >= 1 && characterClass <= 4 ? characterClass : 1;
}
// The class the head and face values are keyed on: a trainee keeps 0 (its own heads), an unknown class
// wears the first class's.
inline int64_t partsClass(int64_t characterClass) {
    return characterClass >= 0 && characterClass <= 4 ? characterClass : 1;
}
// Only genders 1 and 2 have bodies; any other gender is the genderless species 0.
inline bool hasPlayerBody(int64_t gender) {
    return gender == 1 || gender == 2;
}

// The base species S of a player: 5 x (class + 4 x gender) - 24 on its body class; NO_ROW for a gender
// without a body (its figure stays on species 0).
int playerBaseSpecies(int64_t gender, int64_t characterClass);
// What the weapon's item type adds to the base species (0 without a weapon or for other types).
int weaponSpeciesOffset(int64_t weaponType);

// The species row motion `slot` is read from.
//  - Players in peace walk and run on their base species' row; players in battle mode, players without
//    a gendered body and every other actor on their species index's row.
//  - The special idles (slots 6, 7) come from a player's base species row.
//  - The select screen's idle and chosen pose (selectScreen, slots 0 and 8) from the level group's
//    row 5 x ((species - 1) / 5) + 1.
//  - Everything else from the species index's row.
// NO_ROW for a slot outside 0-8 or a row outside int32.
struct MotionRowQuery {
    bool player = false;
    int speciesIndex = 0;
    int64_t gender = 0;
    int64_t characterClass = 0;
    bool battleMode = false;
    bool selectScreen = false;
};
int motionRow(const MotionRowQuery& actor, int slot);

// The item-skin map's key (S x 100 + P) x 10^9 + V; NO_KEY when it leaves int64's safe range.
int64_t itemSkinKey(int64_t species, int64_t slotKind, int64_t value);
// Item ids of player parts drop their hundreds and thousands digits (the variants share the base skin).
int64_t reducedItemId(int64_t itemId);

// A player's body from its record and weapon. The species keys on the trainee's class-1 body, while
// the head and face keys keep class 0 in their values, so trainees can have heads and faces of their own.
struct PlayerBody {
    int species = NO_ROW;      // base species + the weapon's offset
    int baseSpecies = NO_ROW;  // S
    int64_t headValue = 0;     // V of the head part
    int64_t faceValue = 0;     // V of the face part
    int64_t headKey = NO_KEY;  // slot kind 0
    int64_t faceKey = NO_KEY;  // slot kind 15
};
constexpr int HEAD_SLOT_KIND = 0;
constexpr int FACE_SLOT_KIND = 15;
// `face` and `hair` are the record's appearance values 1 and 2; `headItem` the head slot's item (0 = none).
PlayerBody playerBody(int64_t gender, int64_t characterClass, int64_t weaponType, int64_t face, int64_t hair,
                      int64_t headItem = 0);

// The cycle a held inner art (stance) or lightness skill (dash) plays for skill motion m:
// (class + 10 x gender + (m div 10^7) x 100) x 10^5 + m mod 10^5. 0 (no motion) outside int32.
int32_t stanceMotionId(int64_t characterClass, int64_t gender, int64_t motion);
// Which of a lightness skill's five dash motions an actor uses: in battle mode (species - 1) mod 5,
// taken as 0 for the genderless species 0 (and any other that would fall outside the list); else 0.
int dashMotionEntry(int64_t speciesIndex, bool battleMode);

// The distance (world units) beyond which another player or creature of a class 0-4 runs to catch up
// with the position the server reports for it; closer it walks. One value per class, read through
// CharacterDataTable::runThreshold; the actor packets tune them against the 70-unit jump.
constexpr int CLASS_RUN_THRESHOLD_COUNT = 5;
constexpr float CLASS_RUN_THRESHOLDS[CLASS_RUN_THRESHOLD_COUNT] = {30.0f, 30.0f, 30.0f, 30.0f, 30.0f};
