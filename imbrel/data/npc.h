/*
 * Gives typed, read-only access to NPC and dialogue records kept as raw bytes. Named offsets
 * locate the fields, and most accessors decode their value from the byte array on each call, so
 * there is no second copy to keep in step. NpcData also builds a character information record
 * once, at construction. Indexed accessors check their index and return 0 or an empty view when it
 * is out of range, and the assertions at the end tie the offsets together.
 */
#pragma once
// The NPC tables: "data/script/npcs.scr" (852-byte records: name, model, goods, quest hooks,
// dialogues) and "data/script/npc.scr" (396-byte dialogue records of six lines).
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "imbrel/data/charinfo.h"
#include "imbrel/data/recordbytes.h"

class NpcData {
public:
    static constexpr size_t RECORD_SIZE = 852;
    static constexpr size_t ID = 0;
    static constexpr size_t NAME = 2, NAME_SIZE = 18;
    static constexpr size_t MODEL = 20;
    static constexpr size_t ALIGNMENT = 22;
    static constexpr size_t GENDER = 23;
    // Entry i starts at 28 + 12 * i, so the 60 entries fill bytes 28 to 747 and the quest list
    // follows directly at 748.
    static constexpr size_t GOODS = 28, GOODS_SIZE = 12, GOODS_COUNT = 60;
    // Offsets from the start of an entry: the item id of entry 2 lies at 28 + 24 + 4 = 56.
    static constexpr size_t GOODS_ITEM = 4, GOODS_THIRD = 8;  // inside a goods entry
    static constexpr size_t QUESTS = 748, QUEST_COUNT = 32;
    static constexpr size_t TALK_QUEST = 812;
    // Single bytes, unlike the 16-bit quest ids on either side: they fill 814 to 825.
    static constexpr size_t TALK_VALUES = 814, TALK_VALUE_COUNT = 12;
    static constexpr size_t DELIVERY_QUEST = 826;
    static constexpr size_t DELIVERY_PROGRESS = 828;
    static constexpr size_t DELIVERY_ITEMS = 829;
    static constexpr size_t DIALOGUES = 832, DIALOGUE_COUNT = 5;
    static constexpr int SPECIES_BASE = 200;

    // Copies RECORD_SIZE bytes, so raw must point at a whole record and may be released
    // afterwards.
    explicit NpcData(const uint8_t* raw);

    const uint8_t* raw() const { return raw_.data(); }
    int16_t id() const { return RecordBytes::i16(raw(), ID); }
    std::string_view name() const { return RecordBytes::text(raw(), NAME, NAME_SIZE); }
    int16_t model() const { return RecordBytes::i16(raw(), MODEL); }
    // Shifts the model number into the NPC range of species indexes: model 7 gives 207.
    int speciesIndex() const { return SPECIES_BASE + model(); }
    uint8_t alignment() const { return raw_[ALIGNMENT]; }
    uint8_t gender() const { return raw_[GENDER]; }
    // Goods entry 0-59: the first int32, the item id (0 = empty slot) and the third int32.
    int32_t goodsFirst(size_t i) const { return goodsField(i, 0); }
    int32_t goodsItem(size_t i) const { return goodsField(i, GOODS_ITEM); }
    int32_t goodsThird(size_t i) const { return goodsField(i, GOODS_THIRD); }
    // The item ids of the non-empty goods entries, in entry order.
    std::vector<int32_t> goodsItems() const;
    // Quest ids are two bytes apart; an index of 32 or more reads 0, the same as a stored 0.
    int16_t offeredQuest(size_t i) const {
        return i < QUEST_COUNT ? RecordBytes::i16(raw(), QUESTS + 2 * i) : 0;
    }
    int16_t talkQuest() const { return RecordBytes::i16(raw(), TALK_QUEST); }
    // Value 0 is the progress at which talking completes the step; 1-11 further values of the rules.
    uint8_t talkValue(size_t i) const { return i < TALK_VALUE_COUNT ? raw_[TALK_VALUES + i] : 0; }
    int16_t deliveryQuest() const { return RecordBytes::i16(raw(), DELIVERY_QUEST); }
    uint8_t deliveryProgress() const { return raw_[DELIVERY_PROGRESS]; }
    uint8_t deliveryItems() const { return raw_[DELIVERY_ITEMS]; }
    // The last dialogue, index 4, is read at 832 + 16 = 848 and takes the final four bytes of the
    // record.
    int32_t dialogue(size_t i) const {
        return i < DIALOGUE_COUNT ? RecordBytes::i32(raw(), DIALOGUES + 4 * i) : 0;
    }
    // Zero but for the name, alignment, gender and the NPC id at the class field.
    const CharInfo& info() const { return info_; }

private:
    // Shared by the three goods accessors, so the entry bound is checked in one place. The field
    // offset is not checked and must leave room for four bytes inside the 12-byte entry.
    int32_t goodsField(size_t i, size_t field) const {
        return i < GOODS_COUNT ? RecordBytes::i32(raw(), GOODS + GOODS_SIZE * i + field) : 0;
    }
    // Set in the constructor and not changed by any method here. The views returned by name()
    // point into it, so they last only as long as this object.
    std::array<uint8_t, RECORD_SIZE> raw_;
    CharInfo info_;
};

class NpcScript {
public:
    static constexpr size_t RECORD_SIZE = 396;
    static constexpr size_t ID = 0;
    static constexpr size_t LINES = 12, LINE_SIZE = 64, LINE_COUNT = 6;

    explicit NpcScript(const uint8_t* raw);
    const uint8_t* raw() const { return raw_.data(); }
    int32_t id() const { return RecordBytes::i32(raw(), ID); }
    // Line 0-5, never read past its 64 bytes.
    std::string_view line(size_t i) const {
        return i < LINE_COUNT ? RecordBytes::text(raw(), LINES + LINE_SIZE * i, LINE_SIZE)
                              : std::string_view();
    }

private:
    std::array<uint8_t, RECORD_SIZE> raw_;
};

namespace NpcLayout {
using RecordBytes::fits;
using N = NpcData;
// Equalities mark fields that touch; a "<" leaves room for bytes that have no name here, such as
// 24 to 27 before the goods. Moving one offset means moving its neighbours too.
static_assert(N::ID + 2 == N::NAME && N::NAME + N::NAME_SIZE == N::MODEL && N::MODEL + 2 == N::ALIGNMENT);
static_assert(N::ALIGNMENT + 1 == N::GENDER && N::GENDER < N::GOODS);
static_assert(N::GOODS + N::GOODS_SIZE * N::GOODS_COUNT == N::QUESTS &&
              N::QUESTS + 2 * N::QUEST_COUNT == N::TALK_QUEST);
static_assert(N::TALK_QUEST + 2 == N::TALK_VALUES &&
              N::TALK_VALUES + N::TALK_VALUE_COUNT == N::DELIVERY_QUEST);
static_assert(N::DELIVERY_QUEST + 2 == N::DELIVERY_PROGRESS && N::DELIVERY_PROGRESS + 1 == N::DELIVERY_ITEMS);
static_assert(N::DELIVERY_ITEMS < N::DIALOGUES && N::DIALOGUES + 4 * N::DIALOGUE_COUNT == N::RECORD_SIZE);
// The NpcData constructor reads CharInfo::NAME_SIZE bytes at NAME, which must not run into the
// model field.
static_assert(N::NAME_SIZE >= CharInfo::NAME_SIZE);
static_assert(NpcScript::LINES + NpcScript::LINE_SIZE * NpcScript::LINE_COUNT == NpcScript::RECORD_SIZE);
static_assert(fits(NpcScript::ID, 4, NpcScript::RECORD_SIZE));
}  // namespace NpcLayout

bool loadNpcTable(const std::string& path);
const NpcData* findNpc(int32_t id);
const NpcData* findNpcByName(std::string_view name);
void forEachNpc(const std::function<bool(const NpcData&)>& visit);
void clearNpcTable();

bool loadNpcScriptTable(const std::string& path);
const NpcScript* findTalkScript(int32_t id);
void clearNpcScriptTable();
