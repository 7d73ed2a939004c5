#pragma once
// The skill-button tables: where each skill the player's class can learn stands in the skill window
// ("data/script/musajung.zerath" and the other per-class files, 104-byte records), and where the
// skills an NPC teaches stand ("data/script/npcmusajung.zerath": an int32 count, then 32-byte records).
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "imbrel/data/recordbytes.h"

class SkillAssist {
public:
    static constexpr size_t RECORD_SIZE = 104;
    static constexpr size_t SKILL_ID = 0;
    static constexpr size_t CATEGORY = 4;
    static constexpr size_t BUTTON = 8;
    static constexpr size_t ICON_TEXTURE = 12;
    static constexpr size_t X = 16, Y = 20;  // place on the skill window's sheet
    static constexpr size_t ICON_X = 24, ICON_Y = 28;
    static constexpr size_t NAME_X = 32, NAME_Y = 36;  // name image in the atlas
    static constexpr size_t MARKS = 40, MARK_COUNT = 3;
    static constexpr size_t LINK_OFFSETS = 44;  // 3 x int32
    static constexpr size_t LINK_ATLAS = 56;    // 3 x (x, y) int32
    static constexpr size_t LINK_SIZES = 80;    // 3 x (w, h) int32

    explicit SkillAssist(const uint8_t* raw);
    const uint8_t* raw() const { return raw_.data(); }
    int32_t skillId() const { return RecordBytes::i32(raw(), SKILL_ID); }
    uint8_t category() const { return raw_[CATEGORY]; }
    int32_t button() const { return RecordBytes::i32(raw(), BUTTON); }
    int32_t iconTexture() const { return RecordBytes::i32(raw(), ICON_TEXTURE); }
    int32_t x() const { return RecordBytes::i32(raw(), X); }
    int32_t y() const { return RecordBytes::i32(raw(), Y); }
    int32_t iconX() const { return RecordBytes::i32(raw(), ICON_X); }
    int32_t iconY() const { return RecordBytes::i32(raw(), ICON_Y); }
    int32_t nameX() const { return RecordBytes::i32(raw(), NAME_X); }
    int32_t nameY() const { return RecordBytes::i32(raw(), NAME_Y); }
    // The three marks of the tree button (the skill window also calls them link-image flags).
    uint8_t mark(size_t i) const { return i < MARK_COUNT ? raw_[MARKS + i] : 0; }
    int32_t linkOffset(size_t i) const { return i < 3 ? RecordBytes::i32(raw(), LINK_OFFSETS + 4 * i) : 0; }
    int32_t linkAtlasX(size_t i) const { return i < 3 ? RecordBytes::i32(raw(), LINK_ATLAS + 8 * i) : 0; }
    int32_t linkAtlasY(size_t i) const { return i < 3 ? RecordBytes::i32(raw(), LINK_ATLAS + 8 * i + 4) : 0; }
    int32_t linkWidth(size_t i) const { return i < 3 ? RecordBytes::i32(raw(), LINK_SIZES + 8 * i) : 0; }
    int32_t linkHeight(size_t i) const { return i < 3 ? RecordBytes::i32(raw(), LINK_SIZES + 8 * i + 4) : 0; }

private:
    std::array<uint8_t, RECORD_SIZE> raw_;
};

class NpcSkillAssist {
public:
    static constexpr size_t RECORD_SIZE = 32;
    static constexpr size_t SKILL_ID = 0;
    static constexpr size_t BUTTON = 8;
    static constexpr size_t ICON_TEXTURE = 12;
    static constexpr size_t X = 16, Y = 20;  // place in the NPC's teaching window
    static constexpr size_t ICON_X = 24, ICON_Y = 28;

    explicit NpcSkillAssist(const uint8_t* raw);
    const uint8_t* raw() const { return raw_.data(); }
    int32_t skillId() const { return RecordBytes::i32(raw(), SKILL_ID); }
    int32_t button() const { return RecordBytes::i32(raw(), BUTTON); }
    int32_t iconTexture() const { return RecordBytes::i32(raw(), ICON_TEXTURE); }
    int32_t x() const { return RecordBytes::i32(raw(), X); }
    int32_t y() const { return RecordBytes::i32(raw(), Y); }
    int32_t iconX() const { return RecordBytes::i32(raw(), ICON_X); }
    int32_t iconY() const { return RecordBytes::i32(raw(), ICON_Y); }

private:
    std::array<uint8_t, RECORD_SIZE> raw_;
};

namespace SkillAssistLayout {
using RecordBytes::fits;
static_assert(fits(SkillAssist::SKILL_ID, 4, SkillAssist::RECORD_SIZE) &&
              SkillAssist::CATEGORY < SkillAssist::BUTTON);
static_assert(SkillAssist::BUTTON + 4 == SkillAssist::ICON_TEXTURE &&
              SkillAssist::ICON_TEXTURE + 4 == SkillAssist::X);
static_assert(SkillAssist::X + 4 == SkillAssist::Y && SkillAssist::Y + 4 == SkillAssist::ICON_X);
static_assert(SkillAssist::ICON_X + 4 == SkillAssist::ICON_Y &&
              SkillAssist::ICON_Y + 4 == SkillAssist::NAME_X);
static_assert(SkillAssist::NAME_X + 4 == SkillAssist::NAME_Y &&
              SkillAssist::NAME_Y + 4 == SkillAssist::MARKS);
static_assert(SkillAssist::MARKS + SkillAssist::MARK_COUNT < SkillAssist::LINK_OFFSETS);
static_assert(SkillAssist::LINK_OFFSETS + 12 == SkillAssist::LINK_ATLAS &&
              SkillAssist::LINK_ATLAS + 24 == SkillAssist::LINK_SIZES);
static_assert(SkillAssist::LINK_SIZES + 24 == SkillAssist::RECORD_SIZE);
static_assert(fits(NpcSkillAssist::BUTTON, 4, NpcSkillAssist::RECORD_SIZE) &&
              NpcSkillAssist::BUTTON + 4 == NpcSkillAssist::ICON_TEXTURE);
static_assert(NpcSkillAssist::ICON_TEXTURE + 4 == NpcSkillAssist::X &&
              NpcSkillAssist::X + 4 == NpcSkillAssist::Y && NpcSkillAssist::Y + 4 == NpcSkillAssist::ICON_X);
static_assert(NpcSkillAssist::ICON_Y + 4 == NpcSkillAssist::RECORD_SIZE);
}  // namespace SkillAssistLayout

// Skill-assist table: replaced while the game runs (the skill window clears it and loads the file of
// the player's class). Counts are exact (no wrap at 256).
bool loadSkillAssistTable(const std::string& path);
void clearSkillAssistTable();
const SkillAssist* findSkillAssist(int32_t skillId);
const SkillAssist* findSkillAssistByButton(int32_t button);
int countSkillAssist(int category);
void forEachSkillAssist(const std::function<bool(const SkillAssist&)>& visit);

// The skill-button file of a class (1-4), alignment (0-2) and karma; empty when that combination has
// none (empty). selectSkillAssistFile clears the table and loads that file (nothing for other combinations).
std::string skillAssistFileFor(int characterClass, int alignment, float karma);
bool selectSkillAssistFile(int characterClass, int alignment, float karma);

bool loadNpcSkillAssistTable(const std::string& path);
const NpcSkillAssist* findNpcSkillAssist(int32_t skillId);
const NpcSkillAssist* findSkillButtonAssist(int32_t button);
int countNpcSkillAssist();
// The NPC table's records in file order.
void forEachNpcSkillAssist(const std::function<bool(const NpcSkillAssist&)>& visit);
void clearNpcSkillAssistTable();
