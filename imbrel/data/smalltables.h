#pragma once
// Four small fixed-record tables: help topics ("data/script/helps.scr"), emotes
// ("data/script/emoticon.zerath"), the chivalry title bearers of the current game server
// ("data/script/chivalry.scr") and upgrades ("data/script/upgradeitems.scr").
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "imbrel/data/recordbytes.h"

class HelpData {
public:
    static constexpr size_t RECORD_SIZE = 1624;
    static constexpr size_t ID = 0;
    static constexpr size_t UNLISTED = 4;  // 0 for a topic listed in the index
    static constexpr size_t LINKED = 8;
    static constexpr size_t PARENT = 12;
    static constexpr size_t CLASS_FLAGS = 16, CLASS_COUNT = 5;
    static constexpr size_t LEVEL = 21;
    static constexpr size_t LISTED = 22;
    static constexpr size_t TITLE = 23, TITLE_SIZE = 40;
    static constexpr size_t LINES = 63, LINE_SIZE = 64, LINE_COUNT = 24;
    static constexpr size_t LINE_COLOURS = 1599;  // one byte per line
    static constexpr int32_t INDEX_TOPIC = 1;
    static constexpr size_t INDEX_MAX = 30;

    explicit HelpData(const uint8_t* raw);
    const uint8_t* raw() const { return raw_.data(); }
    int32_t id() const { return RecordBytes::i32(raw(), ID); }
    int32_t unlisted() const { return RecordBytes::i32(raw(), UNLISTED); }
    uint8_t linkedTopic() const { return raw_[LINKED]; }
    int32_t parentTopic() const { return RecordBytes::i32(raw(), PARENT); }
    // Level-up topic flag of class 0-4.
    uint8_t classFlag(int characterClass) const {
        return characterClass >= 0 && characterClass < static_cast<int>(CLASS_COUNT)
                   ? raw_[CLASS_FLAGS + characterClass]
                   : 0;
    }
    uint8_t level() const { return raw_[LEVEL]; }
    uint8_t listed() const { return raw_[LISTED]; }
    std::string_view title() const { return RecordBytes::text(raw(), TITLE, TITLE_SIZE); }
    std::string_view line(size_t i) const {
        return i < LINE_COUNT ? RecordBytes::text(raw(), LINES + LINE_SIZE * i, LINE_SIZE)
                              : std::string_view();
    }
    uint8_t lineColour(size_t i) const { return i < LINE_COUNT ? raw_[LINE_COLOURS + i] : 0; }

private:
    std::array<uint8_t, RECORD_SIZE> raw_;
};

class EmoticonAssist {
public:
    static constexpr size_t RECORD_SIZE = 40;
    static constexpr size_t ID = 0;
    static constexpr size_t CATEGORY = 4;
    static constexpr size_t BUTTON = 8;
    static constexpr size_t LINK_KEY = 12;
    static constexpr size_t X = 16, Y = 20;
    static constexpr size_t ICON_X = 24, ICON_Y = 28;
    static constexpr size_t LABEL_X = 32, LABEL_Y = 36;

    explicit EmoticonAssist(const uint8_t* raw);
    const uint8_t* raw() const { return raw_.data(); }
    int32_t id() const { return RecordBytes::i32(raw(), ID); }
    uint8_t category() const { return raw_[CATEGORY]; }
    int32_t button() const { return RecordBytes::i32(raw(), BUTTON); }
    int32_t linkKey() const { return RecordBytes::i32(raw(), LINK_KEY); }
    int32_t x() const { return RecordBytes::i32(raw(), X); }
    int32_t y() const { return RecordBytes::i32(raw(), Y); }
    int32_t iconX() const { return RecordBytes::i32(raw(), ICON_X); }
    int32_t iconY() const { return RecordBytes::i32(raw(), ICON_Y); }
    int32_t labelX() const { return RecordBytes::i32(raw(), LABEL_X); }
    int32_t labelY() const { return RecordBytes::i32(raw(), LABEL_Y); }

private:
    std::array<uint8_t, RECORD_SIZE> raw_;
};

class ChivalryData {
public:
    static constexpr size_t RECORD_SIZE = 52;
    static constexpr size_t ACTOR_ID = 4;
    static constexpr size_t SERVER = 8;
    static constexpr size_t NAME = 12, NAME_SIZE = 40;

    explicit ChivalryData(const uint8_t* raw);
    const uint8_t* raw() const { return raw_.data(); }
    int32_t actorId() const { return RecordBytes::i32(raw(), ACTOR_ID); }
    int32_t server() const { return RecordBytes::i32(raw(), SERVER); }
    // The last field of the record: read to its 40 bytes even without a NUL.
    std::string_view name() const { return RecordBytes::text(raw(), NAME, NAME_SIZE); }

private:
    std::array<uint8_t, RECORD_SIZE> raw_;
};

class UpgradeData {
public:
    static constexpr size_t RECORD_SIZE = 44;
    static constexpr size_t ID = 0;
    static constexpr size_t ITEM = 4;
    static constexpr size_t MATERIAL = 8;
    static constexpr size_t MIN_FORM = 36;

    explicit UpgradeData(const uint8_t* raw);
    const uint8_t* raw() const { return raw_.data(); }
    int32_t id() const { return RecordBytes::i32(raw(), ID); }
    int32_t item() const { return RecordBytes::i32(raw(), ITEM); }
    int32_t material() const { return RecordBytes::i32(raw(), MATERIAL); }
    int32_t minForm() const { return RecordBytes::i32(raw(), MIN_FORM); }

private:
    std::array<uint8_t, RECORD_SIZE> raw_;
};

namespace SmallTableLayout {
using RecordBytes::fits;
using H = HelpData;
static_assert(H::UNLISTED + 4 <= H::LINKED && H::LINKED < H::PARENT && H::PARENT + 4 == H::CLASS_FLAGS);
static_assert(H::CLASS_FLAGS + H::CLASS_COUNT == H::LEVEL && H::LEVEL + 1 == H::LISTED &&
              H::LISTED + 1 == H::TITLE);
static_assert(H::TITLE + H::TITLE_SIZE == H::LINES &&
              H::LINES + H::LINE_SIZE * H::LINE_COUNT == H::LINE_COLOURS);
static_assert(fits(H::LINE_COLOURS, H::LINE_COUNT, H::RECORD_SIZE));
using E = EmoticonAssist;
static_assert(E::CATEGORY < E::BUTTON && E::BUTTON + 4 == E::LINK_KEY && E::LINK_KEY + 4 == E::X);
static_assert(E::Y + 4 == E::ICON_X && E::ICON_Y + 4 == E::LABEL_X && E::LABEL_Y + 4 == E::RECORD_SIZE);
static_assert(ChivalryData::ACTOR_ID + 4 == ChivalryData::SERVER &&
              ChivalryData::SERVER + 4 == ChivalryData::NAME);
static_assert(ChivalryData::NAME + ChivalryData::NAME_SIZE == ChivalryData::RECORD_SIZE);
static_assert(UpgradeData::ITEM + 4 == UpgradeData::MATERIAL &&
              fits(UpgradeData::MIN_FORM, 4, UpgradeData::RECORD_SIZE));
}  // namespace SmallTableLayout

// Help topics, by id and by title; the index lists, in id order, the topics other than 0 and 1 with
// the unlisted field 0 and the listed byte 1, at most 30.
bool loadHelpTable(const std::string& path);
const HelpData* findHelp(int32_t id);
const HelpData* findHelpByTitle(std::string_view title);
std::vector<const HelpData*> helpIndex();
// How many topics the index would list without its limit of 30.
int countListedTopics();
// The first topic in id order whose flag for the class is set and whose level is the new level.
const HelpData* findLevelUpHelp(int characterClass, int level);
void clearHelpTable();

bool loadEmoticonTable(const std::string& path);
const EmoticonAssist* findEmoticon(int32_t id);
const EmoticonAssist* findEmoticonByButton(int32_t button);
// The first emote in id order whose link key is not 0 and equals the key taken as a byte.
const EmoticonAssist* findEmoticonByLinkKey(int32_t key);
// Emotes whose category equals the argument taken as a byte (an exact count, no wrap at 256).
int countEmoticonsInCategory(int category);
// Walks the emotes in button order.
void forEachEmoticonByButton(const std::function<bool(const EmoticonAssist&)>& visit);
// Every record in file order, also those whose id or button another record took first.
void forEachEmoticonRecord(const std::function<void(const EmoticonAssist&)>& visit);
void clearEmoticonTable();

// The same link-key search over the text-command table (its records' link key at byte 48).
const uint8_t* findTextCommandByLinkKey(int32_t key);

// Keeps only the records of the current game server (tablehooks.h).
bool loadChivalryTable(const std::string& path);
const ChivalryData* findChivalry(int32_t actorId);
const ChivalryData* findChivalryByName(std::string_view name);
void clearChivalryTable();

bool loadUpgradeTable(const std::string& path);
const UpgradeData* findUpgrade(int32_t id);
// The id of the first upgrade (in id order) joining the material and the item, or -1; `lastMaterial`
// (optional) receives the material of the last record whose item matches (unchanged when none does).
int32_t findUpgradeFor(int32_t material, int32_t item, int32_t* lastMaterial = nullptr);
void clearUpgradeTable();
