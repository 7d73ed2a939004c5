#pragma once
// The 336-byte character information record the server sends for every character, and the key that
// names an actor. The record is kept as raw bytes: the last equipment slot's final four bytes are the
// first state entry, an overlap no struct can express.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "imbrel/data/recordbytes.h"

class CharInfo {
public:
    static constexpr size_t SIZE = 336;
    static constexpr size_t NAME = 0, NAME_SIZE = 17;
    static constexpr size_t RECORD_TEXT = 17, RECORD_TEXT_SIZE = 17;
    static constexpr size_t ALIGNMENT = 34;
    static constexpr size_t KARMA = 36;
    static constexpr size_t GENDER = 40;
    static constexpr size_t APPEARANCE_1 = 42;
    static constexpr size_t APPEARANCE_2 = 44;
    static constexpr size_t CLASS = 48;  // monsters and companions: the monster id
    static constexpr size_t STAGE = 52;  // players: job stage; monsters: taming state
    static constexpr size_t RANK = 53;   // players: compared by the equip rules; pets: the pet gauge
    static constexpr size_t LEVEL = 54;
    static constexpr size_t OUTER = 56;
    static constexpr size_t INNER = 58;
    static constexpr size_t MAP_ID = 60;
    static constexpr size_t POS_X = 64;
    static constexpr size_t POS_Z = 68;
    static constexpr size_t SLOTS = 76, SLOT_SIZE = 12, SLOT_COUNT = 14;
    static constexpr size_t STATES = 240, STATE_SIZE = 8, STATE_COUNT = 10;
    static constexpr size_t STATE_TIME = 2, STATE_VALUE = 4;  // inside a state entry
    static constexpr size_t BATTLE_MODE = 320;
    static constexpr size_t PARTY_ID = 324;  // monsters: the id of the player who tamed it
    static constexpr size_t INNER_ART = 328;
    static constexpr size_t LIGHTNESS = 332;

    CharInfo() { bytes_.fill(0); }
    explicit CharInfo(const uint8_t* raw);

    const uint8_t* data() const { return bytes_.data(); }
    uint8_t* data() { return bytes_.data(); }

    std::string_view name() const { return RecordBytes::text(data(), NAME, NAME_SIZE); }
    void setName(std::string_view name) { RecordBytes::putText(data(), NAME, NAME_SIZE, name); }
    // The server's second text after the name; the client only shows it (the status window).
    std::string_view recordText() const { return RecordBytes::text(data(), RECORD_TEXT, RECORD_TEXT_SIZE); }
    uint8_t alignment() const { return bytes_[ALIGNMENT]; }
    void setAlignment(uint8_t v) { bytes_[ALIGNMENT] = v; }
    float karma() const { return RecordBytes::f32(data(), KARMA); }
    void setKarma(float v) { RecordBytes::putF32(data(), KARMA, v); }
    uint8_t gender() const { return bytes_[GENDER]; }
    void setGender(uint8_t v) { bytes_[GENDER] = v; }
    int16_t appearance1() const { return RecordBytes::i16(data(), APPEARANCE_1); }
    int16_t appearance2() const { return RecordBytes::i16(data(), APPEARANCE_2); }
    int16_t characterClass() const { return RecordBytes::i16(data(), CLASS); }
    void setCharacterClass(int16_t v) { RecordBytes::putI16(data(), CLASS, v); }
    uint8_t stage() const { return bytes_[STAGE]; }
    void setStage(uint8_t v) { bytes_[STAGE] = v; }
    uint8_t rank() const { return bytes_[RANK]; }
    void setRank(uint8_t v) { bytes_[RANK] = v; }
    uint8_t level() const { return bytes_[LEVEL]; }
    void setLevel(uint8_t v) { bytes_[LEVEL] = v; }
    int16_t outer() const { return RecordBytes::i16(data(), OUTER); }
    void setOuter(int16_t v) { RecordBytes::putI16(data(), OUTER, v); }
    int16_t inner() const { return RecordBytes::i16(data(), INNER); }
    void setInner(int16_t v) { RecordBytes::putI16(data(), INNER, v); }
    int32_t mapId() const { return RecordBytes::i32(data(), MAP_ID); }
    void setMapId(int32_t v) { RecordBytes::putI32(data(), MAP_ID, v); }
    float x() const { return RecordBytes::f32(data(), POS_X); }
    float z() const { return RecordBytes::f32(data(), POS_Z); }
    void setPosition(float x, float z) {
        RecordBytes::putF32(data(), POS_X, x);
        RecordBytes::putF32(data(), POS_Z, z);
    }
    // Item id in equipment slot 0-13 (0 = empty or a slot out of range).
    int32_t slotItem(size_t slot) const;
    void setSlotItem(size_t slot, int32_t itemId);
    // State entry 0-9: id (0 = empty), remaining 4-second ticks, value.
    int16_t stateId(size_t entry) const;
    int16_t stateTime(size_t entry) const;
    int16_t stateValue(size_t entry) const;
    void setState(size_t entry, int16_t id, int16_t time, int16_t value);
    uint8_t battleMode() const { return bytes_[BATTLE_MODE]; }
    void setBattleMode(uint8_t v) { bytes_[BATTLE_MODE] = v; }
    int32_t partyId() const { return RecordBytes::i32(data(), PARTY_ID); }
    void setPartyId(int32_t v) { RecordBytes::putI32(data(), PARTY_ID, v); }
    int32_t innerArtSkill() const { return RecordBytes::i32(data(), INNER_ART); }
    void setInnerArtSkill(int32_t v) { RecordBytes::putI32(data(), INNER_ART, v); }
    int32_t lightnessSkill() const { return RecordBytes::i32(data(), LIGHTNESS); }
    void setLightnessSkill(int32_t v) { RecordBytes::putI32(data(), LIGHTNESS, v); }

private:
    std::array<uint8_t, SIZE> bytes_;
};

static_assert(RecordBytes::fits(CharInfo::NAME, CharInfo::NAME_SIZE, CharInfo::SIZE) &&
              RecordBytes::fits(CharInfo::RECORD_TEXT, CharInfo::RECORD_TEXT_SIZE, CharInfo::SIZE));
static_assert(RecordBytes::fits(CharInfo::ALIGNMENT, 1, CharInfo::SIZE) &&
              RecordBytes::fits(CharInfo::KARMA, 4, CharInfo::SIZE));
static_assert(RecordBytes::fits(CharInfo::GENDER, 1, CharInfo::SIZE) &&
              RecordBytes::fits(CharInfo::APPEARANCE_1, 2, CharInfo::SIZE));
static_assert(RecordBytes::fits(CharInfo::APPEARANCE_2, 2, CharInfo::SIZE) &&
              RecordBytes::fits(CharInfo::CLASS, 2, CharInfo::SIZE));
static_assert(RecordBytes::fits(CharInfo::STAGE, 1, CharInfo::SIZE) &&
              RecordBytes::fits(CharInfo::RANK, 1, CharInfo::SIZE));
static_assert(RecordBytes::fits(CharInfo::LEVEL, 1, CharInfo::SIZE) &&
              RecordBytes::fits(CharInfo::OUTER, 2, CharInfo::SIZE));
static_assert(RecordBytes::fits(CharInfo::INNER, 2, CharInfo::SIZE) &&
              RecordBytes::fits(CharInfo::MAP_ID, 4, CharInfo::SIZE));
static_assert(RecordBytes::fits(CharInfo::POS_X, 4, CharInfo::SIZE) &&
              RecordBytes::fits(CharInfo::POS_Z, 4, CharInfo::SIZE));
static_assert(RecordBytes::fits(CharInfo::SLOTS, CharInfo::SLOT_SIZE* CharInfo::SLOT_COUNT, CharInfo::SIZE));
static_assert(RecordBytes::fits(CharInfo::STATES, CharInfo::STATE_SIZE* CharInfo::STATE_COUNT,
                                CharInfo::SIZE));
// The overlap the server's layout has: slot 13 ends four bytes into the first state entry.
static_assert(CharInfo::SLOTS + CharInfo::SLOT_SIZE * CharInfo::SLOT_COUNT == CharInfo::STATES + 4);
static_assert(RecordBytes::fits(CharInfo::BATTLE_MODE, 1, CharInfo::SIZE) &&
              RecordBytes::fits(CharInfo::PARTY_ID, 4, CharInfo::SIZE));
static_assert(RecordBytes::fits(CharInfo::INNER_ART, 4, CharInfo::SIZE) &&
              RecordBytes::fits(CharInfo::LIGHTNESS, 4, CharInfo::SIZE));
static_assert(CharInfo::LIGHTNESS + 4 == CharInfo::SIZE);

// An actor's name in the registry: the server's id and the kind of character (1 player, 2 monster,
// 3 NPC, 9-11 companions). Id 0 with type 0 names no actor.
struct IDKey {
    int32_t id = 0;
    uint8_t type = 0;
    bool operator==(const IDKey&) const = default;
};

// Type first (unsigned), then id (signed).
struct compIDKey {
    bool operator()(const IDKey& a, const IDKey& b) const {
        if (a.type != b.type) return a.type < b.type;
        return a.id < b.id;
    }
};
