#pragma once
// The item table ("data/script/items.scr"): one 1016-byte record per item, each followed in the file
// by n 8-byte entries that the record keeps without interpreting them.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "imbrel/data/recordbytes.h"

// Stat order shared by the requirement and bonus fields.
enum ItemStat { STAT_STR = 0, STAT_DEX = 1, STAT_VITAL = 2, STAT_INTE = 3, STAT_AGIL = 4, STAT_COUNT = 5 };
// The four combat values an item carries with their harmony values.
enum ItemCombat { COMBAT_MIN_ATTACK = 0, COMBAT_MAX_ATTACK = 1, COMBAT_ATTACK = 2, COMBAT_DEFENCE = 3 };

class ItemData {
public:
    static constexpr size_t RECORD_SIZE = 1016;
    static constexpr size_t ENTRY_SIZE = 8;
    static constexpr size_t NAME = 0, NAME_SIZE = 256;
    static constexpr size_t ID = 256;
    static constexpr size_t SPECIAL_NAME = 260, SPECIAL_NAME_SIZE = 512;
    static constexpr size_t USE_PARAMETER = 772;
    static constexpr size_t SKIN = 776;
    static constexpr size_t TEXTURE = 780;
    static constexpr size_t TYPE = 784;
    static constexpr size_t REACH = 796;
    static constexpr size_t PRICE = 800;
    static constexpr size_t STACKABLE = 804;
    static constexpr size_t DROPPABLE = 805;
    static constexpr size_t SLOT_KIND = 806;
    static constexpr size_t WIDTH = 807;
    static constexpr size_t HEIGHT = 808;
    static constexpr size_t MIN_LEVEL = 809;
    static constexpr size_t MAX_LEVEL = 810;
    static constexpr size_t REQUIRED_STATS = 812;  // 5 x int16
    static constexpr size_t CLASS_FLAGS = 822;     // byte 822 + class, classes 0-4
    static constexpr size_t AFFILIATION = 828;
    static constexpr size_t ALIGNMENT = 832;
    static constexpr size_t GENDER = 833;
    static constexpr size_t MIN_KARMA = 834;
    static constexpr size_t MIN_STAGE = 835;
    static constexpr size_t MIN_RANKS = 836, MIN_RANK_COUNT = 8;
    static constexpr size_t STAT_BONUSES = 846;  // 5 x (bonus int16, harmony int16)
    static constexpr size_t RESTORE_OUTER = 868;
    static constexpr size_t MAX_OUTER_BONUS = 872;
    static constexpr size_t MAX_OUTER_HARMONY = 876;
    static constexpr size_t RESTORE_INNER = 880;
    static constexpr size_t MAX_INNER_BONUS = 884;
    static constexpr size_t MAX_INNER_HARMONY = 888;
    static constexpr size_t MAX_VIGOR_BONUS = 894;
    static constexpr size_t MAX_VIGOR_HARMONY = 896;
    static constexpr size_t HIT_RATE = 900;
    static constexpr size_t DODGE_RATE = 904;
    static constexpr size_t CRITICAL_RATE = 908;
    static constexpr size_t COMBAT_VALUES = 914;  // 4 x (value int16, harmony int16)
    static constexpr size_t DURABILITY = 966;
    static constexpr size_t MAP_ID = 972;
    static constexpr size_t DEST_X = 976;
    static constexpr size_t DEST_Z = 980;
    static constexpr size_t SET_ID = 984;
    static constexpr size_t SET_PIECES = 988;
    static constexpr size_t QUICK_SLOT = 996;
    static constexpr size_t SKILL_ID = 1000;
    static constexpr size_t ENTRY_COUNT = 1013;

    // A view of one record of a file the table keeps for as long as its items, and of the record's
    // trailing entries (null when it has none): the item file is the largest table, and a copy of
    // each record cost its loading as much again as reading it.
    ItemData(const uint8_t* raw, const uint8_t* entries);

    const uint8_t* raw() const { return raw_; }
    std::string_view name() const { return RecordBytes::text(raw(), NAME, NAME_SIZE); }
    int32_t id() const { return RecordBytes::i32(raw(), ID); }
    // The green tooltip name; empty when the field starts with "0".
    std::string_view specialName() const;
    int32_t useParameter() const { return RecordBytes::i32(raw(), USE_PARAMETER); }
    int32_t skin() const { return RecordBytes::i32(raw(), SKIN); }
    int32_t texture() const { return RecordBytes::i32(raw(), TEXTURE); }
    int16_t type() const { return RecordBytes::i16(raw(), TYPE); }
    int32_t reach() const { return RecordBytes::i32(raw(), REACH); }
    int32_t price() const { return RecordBytes::i32(raw(), PRICE); }
    // Only a flag of 1 stacks: the server stacks no other value, so every rule that piles pieces up
    // and every window that shows a count asks this one test and none of them can disagree.
    bool stacks() const { return raw_[STACKABLE] == 1; }
    uint8_t droppable() const { return raw_[DROPPABLE]; }
    uint8_t slotKind() const { return raw_[SLOT_KIND]; }
    uint8_t width() const { return raw_[WIDTH]; }
    uint8_t height() const { return raw_[HEIGHT]; }
    uint8_t minLevel() const { return raw_[MIN_LEVEL]; }
    uint8_t maxLevel() const { return raw_[MAX_LEVEL]; }
    int16_t requiredStat(ItemStat s) const;
    // Class 0-4 may use it when its flag is 1 (other classes answer 0). Bytes 823-826 (classes 1-4)
    // are also the shop-page flags.
    uint8_t classFlag(int characterClass) const;
    int32_t affiliation() const { return RecordBytes::i32(raw(), AFFILIATION); }
    uint8_t alignment() const { return raw_[ALIGNMENT]; }
    uint8_t gender() const { return raw_[GENDER]; }
    uint8_t minKarma() const { return raw_[MIN_KARMA]; }
    uint8_t minStage() const { return raw_[MIN_STAGE]; }
    uint8_t minRank(size_t i) const { return i < MIN_RANK_COUNT ? raw_[MIN_RANKS + i] : 0; }
    int16_t statBonus(ItemStat s) const;
    int16_t statHarmony(ItemStat s) const;
    int32_t restoreOuter() const { return RecordBytes::i32(raw(), RESTORE_OUTER); }
    int32_t maxOuterBonus() const { return RecordBytes::i32(raw(), MAX_OUTER_BONUS); }
    int32_t maxOuterHarmony() const { return RecordBytes::i32(raw(), MAX_OUTER_HARMONY); }
    int32_t restoreInner() const { return RecordBytes::i32(raw(), RESTORE_INNER); }
    int32_t maxInnerBonus() const { return RecordBytes::i32(raw(), MAX_INNER_BONUS); }
    int32_t maxInnerHarmony() const { return RecordBytes::i32(raw(), MAX_INNER_HARMONY); }
    int16_t maxVigorBonus() const { return RecordBytes::i16(raw(), MAX_VIGOR_BONUS); }
    int16_t maxVigorHarmony() const { return RecordBytes::i16(raw(), MAX_VIGOR_HARMONY); }
    float hitRate() const { return RecordBytes::f32(raw(), HIT_RATE); }
    float dodgeRate() const { return RecordBytes::f32(raw(), DODGE_RATE); }
    float criticalRate() const { return RecordBytes::f32(raw(), CRITICAL_RATE); }
    int16_t combatValue(ItemCombat c) const;
    int16_t combatHarmony(ItemCombat c) const;
    int16_t durability() const { return RecordBytes::i16(raw(), DURABILITY); }
    int32_t mapId() const { return RecordBytes::i32(raw(), MAP_ID); }
    float destX() const { return RecordBytes::f32(raw(), DEST_X); }
    float destZ() const { return RecordBytes::f32(raw(), DEST_Z); }
    int32_t setId() const { return RecordBytes::i32(raw(), SET_ID); }
    int32_t setPieces() const { return RecordBytes::i32(raw(), SET_PIECES); }
    uint8_t quickSlot() const { return raw_[QUICK_SLOT]; }
    int32_t skillId() const { return RecordBytes::i32(raw(), SKILL_ID); }
    uint8_t entryCount() const { return raw_[ENTRY_COUNT]; }
    // The trailing entries (entryCount() x 8 bytes); null when there are none.
    const uint8_t* entries() const { return entries_; }
    // Species base of the first class whose flag is exactly 1 (class 1: 1, 2: 26, 3: 11, 4: 16), else 0.
    int speciesBase() const { return speciesBase_; }

private:
    const uint8_t* raw_;      // RECORD_SIZE bytes
    const uint8_t* entries_;  // entryCount() x ENTRY_SIZE bytes, or null
    int speciesBase_;
};

namespace ItemLayout {
using RecordBytes::fits;
constexpr size_t S = ItemData::RECORD_SIZE;
static_assert(fits(ItemData::NAME, ItemData::NAME_SIZE, S) && fits(ItemData::ID, 4, S));
static_assert(fits(ItemData::SPECIAL_NAME, ItemData::SPECIAL_NAME_SIZE, S) &&
              ItemData::NAME_SIZE <= ItemData::ID);
static_assert(ItemData::SPECIAL_NAME + ItemData::SPECIAL_NAME_SIZE == ItemData::USE_PARAMETER);
static_assert(fits(ItemData::SKIN, 4, S) && fits(ItemData::TEXTURE, 4, S) && fits(ItemData::TYPE, 2, S));
static_assert(fits(ItemData::REACH, 4, S) && fits(ItemData::PRICE, 4, S) && fits(ItemData::MAX_LEVEL, 1, S));
static_assert(fits(ItemData::REQUIRED_STATS, 2 * STAT_COUNT, S) &&
              ItemData::REQUIRED_STATS + 10 <= ItemData::CLASS_FLAGS);
static_assert(fits(ItemData::CLASS_FLAGS, 5, S) && ItemData::CLASS_FLAGS + 5 <= ItemData::AFFILIATION);
static_assert(fits(ItemData::AFFILIATION, 4, S) && fits(ItemData::MIN_RANKS, ItemData::MIN_RANK_COUNT, S));
static_assert(fits(ItemData::STAT_BONUSES, 4 * STAT_COUNT, S) &&
              ItemData::STAT_BONUSES + 20 <= ItemData::RESTORE_OUTER);
static_assert(fits(ItemData::MAX_OUTER_HARMONY, 4, S) && fits(ItemData::MAX_INNER_HARMONY, 4, S));
static_assert(fits(ItemData::MAX_VIGOR_HARMONY, 2, S) && fits(ItemData::CRITICAL_RATE, 4, S));
static_assert(fits(ItemData::COMBAT_VALUES, 16, S) && ItemData::COMBAT_VALUES + 16 <= ItemData::DURABILITY);
static_assert(fits(ItemData::DURABILITY, 2, S) && fits(ItemData::DEST_Z, 4, S) &&
              fits(ItemData::SET_PIECES, 4, S));
static_assert(fits(ItemData::QUICK_SLOT, 1, S) && fits(ItemData::SKILL_ID, 4, S) &&
              fits(ItemData::ENTRY_COUNT, 1, S));
}  // namespace ItemLayout

// Loads the table; true when the file opened. Records read before a bad tail stay loaded.
bool loadItemTable(const std::string& path);
const ItemData* findItem(int32_t id);
const ItemData* findItemByName(std::string_view name);
// Walks the items in ascending id order until the visitor returns false.
void forEachItem(const std::function<bool(const ItemData&)>& visit);
size_t itemCount();
// Forgets the table (tests and tools; the game keeps it for its lifetime).
void clearItemTable();
