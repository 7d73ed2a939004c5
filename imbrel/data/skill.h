#pragma once
// The skill table ("data/script/skills.scr"): one 1492-byte record per skill, each followed in the
// file by n 8-byte entries (passive-skill index and value).
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "imbrel/data/recordbytes.h"

class SkillData {
public:
    static constexpr size_t RECORD_SIZE = 1492;
    static constexpr size_t ENTRY_SIZE = 8;
    static constexpr size_t ID = 0;
    static constexpr size_t GROUP = 4;
    static constexpr size_t NAME = 8, NAME_SIZE = 255;
    static constexpr size_t GROUP_NAME = 263, GROUP_NAME_SIZE = 255;
    static constexpr size_t CLASS = 518;
    static constexpr size_t FORM = 520;
    static constexpr size_t DESCRIPTION = 521, DESCRIPTION_SIZE = 512;
    static constexpr size_t EXTRA_LINE_1 = 1033, EXTRA_LINE_1_SIZE = 40;
    static constexpr size_t EXTRA_LINE_2 = 1073, EXTRA_LINE_2_SIZE = 43;
    static constexpr size_t LIST_COUNT = 5;  // entries of each 5-entry list
    static constexpr size_t MOTIONS = 1116;
    static constexpr size_t EFFECTS = 1136;
    static constexpr size_t HIT_EFFECTS = 1156;
    static constexpr size_t EFFECT_SCALE = 1176;
    static constexpr size_t SOUNDS_1 = 1180;
    static constexpr size_t SOUNDS_2 = 1200;
    static constexpr size_t HIT_TIMES = 1220, HIT_TIME_COUNT = 10;
    static constexpr size_t REQUIRED_GROUP = 1276;
    static constexpr size_t REQUIRED_SKILLS = 1280, REQUIRED_SKILL_COUNT = 3;
    static constexpr size_t REQUIRED_SKILL_VALUE = 1292;
    static constexpr size_t NEXT_SKILL = 1296;
    static constexpr size_t MIN_LEVEL = 1300;
    static constexpr size_t KIND = 1302;
    static constexpr size_t CAST_RANGE = 1308;
    static constexpr size_t AREA_RADIUS = 1312;
    static constexpr size_t RECHARGE = 1330;
    static constexpr size_t REQUIRED_ITEMS = 1340, REQUIRED_ITEM_SIZE = 12, REQUIRED_ITEM_COUNT = 2;
    // Inside a required-item entry: int16 item type, int32 item id, location byte, consumed byte.
    static constexpr size_t REQ_ITEM_TYPE = 0, REQ_ITEM_ID = 4, REQ_ITEM_LOCATION = 8, REQ_ITEM_CONSUMED = 9;
    static constexpr size_t COST_OUTER = 1364;
    static constexpr size_t COST_INNER = 1366;
    static constexpr size_t COST_VIGOR = 1368;
    static constexpr size_t HIT_RATE = 1376;
    static constexpr size_t CRITICAL_RATE = 1380;
    static constexpr size_t ATTACK = 1386;
    static constexpr size_t OUTER_DEFENCE = 1388;
    static constexpr size_t RESTORES = 1390;  // outer, inner, vigor: 3 x int16
    static constexpr size_t ABSORBS = 1396;   // outer, inner, vigor: 3 x int16
    static constexpr size_t MOVE_FIGURE = 1404;
    static constexpr size_t REQUIRED_STATS = 1408;  // STR, DEX, VITAL, INTE, AGIL: 5 x int16
    static constexpr size_t FOLLOW_UPS = 1468;      // 5 x int32
    static constexpr size_t ENTRY_COUNT = 1488;

    // Fields the session and the windows read that the table format leaves without a place: they
    // live in bytes the loader otherwise never reads, and the data tools write them there. This is
    // the one place these offsets are defined.
    static constexpr size_t TARGETING_MODE = 1304;  // uint8
    static constexpr size_t MAX_TARGETS = 1316;     // int16
    static constexpr size_t POINT_COST = 1318;      // int16
    static constexpr size_t WEAPON_CLASS = 1320;    // int16, general skills (kind 5)

    static constexpr int16_t KIND_PASSIVE = 0, KIND_GENERAL = 5, KIND_INNER_ART = 6, KIND_LIGHTNESS = 7;
    // The skill that upgrades an item with a material.
    static constexpr int16_t KIND_UPGRADE = 11;
    static constexpr int16_t COST_ALL = 30000;  // an outer cost of this much takes all of it

    SkillData(const uint8_t* raw, std::vector<uint8_t> entries);

    const uint8_t* raw() const { return raw_.data(); }
    int32_t id() const { return RecordBytes::i32(raw(), ID); }
    int32_t group() const { return RecordBytes::i32(raw(), GROUP); }
    std::string_view name() const { return RecordBytes::text(raw(), NAME, NAME_SIZE); }
    std::string_view groupName() const { return RecordBytes::text(raw(), GROUP_NAME, GROUP_NAME_SIZE); }
    int16_t skillClass() const { return RecordBytes::i16(raw(), CLASS); }
    uint8_t form() const { return raw_[FORM]; }
    std::string_view description() const { return RecordBytes::text(raw(), DESCRIPTION, DESCRIPTION_SIZE); }
    // The description cut into the skill window's lines at each "/".
    std::vector<std::string_view> descriptionLines() const;
    std::string_view extraLine1() const { return RecordBytes::text(raw(), EXTRA_LINE_1, EXTRA_LINE_1_SIZE); }
    std::string_view extraLine2() const { return RecordBytes::text(raw(), EXTRA_LINE_2, EXTRA_LINE_2_SIZE); }
    int32_t motion(size_t i) const { return listEntry(MOTIONS, i); }
    int32_t effect(size_t i) const { return listEntry(EFFECTS, i); }
    int32_t hitEffect(size_t i) const { return listEntry(HIT_EFFECTS, i); }
    float effectScale() const { return RecordBytes::f32(raw(), EFFECT_SCALE); }
    int32_t sound1(size_t i) const { return listEntry(SOUNDS_1, i); }
    int32_t sound2(size_t i) const { return listEntry(SOUNDS_2, i); }
    float hitTime(size_t i) const {
        return i < HIT_TIME_COUNT ? RecordBytes::f32(raw(), HIT_TIMES + 4 * i) : 0.0f;
    }
    int32_t requiredGroup() const { return RecordBytes::i32(raw(), REQUIRED_GROUP); }
    int32_t requiredSkill(size_t i) const {
        return i < REQUIRED_SKILL_COUNT ? RecordBytes::i32(raw(), REQUIRED_SKILLS + 4 * i) : 0;
    }
    int32_t requiredSkillValue() const { return RecordBytes::i32(raw(), REQUIRED_SKILL_VALUE); }
    int32_t nextSkill() const { return RecordBytes::i32(raw(), NEXT_SKILL); }
    int16_t minLevel() const { return RecordBytes::i16(raw(), MIN_LEVEL); }
    int16_t kind() const { return RecordBytes::i16(raw(), KIND); }
    float castRange() const { return RecordBytes::f32(raw(), CAST_RANGE); }
    float areaRadius() const { return RecordBytes::f32(raw(), AREA_RADIUS); }
    int16_t recharge() const { return RecordBytes::i16(raw(), RECHARGE); }
    // The cooldown the recharge value gives, in ms.
    int32_t cooldownMs() const { return recharge() * 100; }
    int16_t requiredItemType(size_t i) const { return reqItem16(i, REQ_ITEM_TYPE); }
    int32_t requiredItemId(size_t i) const;
    uint8_t requiredItemLocation(size_t i) const { return reqItem8(i, REQ_ITEM_LOCATION); }
    uint8_t requiredItemConsumed(size_t i) const { return reqItem8(i, REQ_ITEM_CONSUMED); }
    int16_t costOuter() const { return RecordBytes::i16(raw(), COST_OUTER); }
    int16_t costInner() const { return RecordBytes::i16(raw(), COST_INNER); }
    int16_t costVigor() const { return RecordBytes::i16(raw(), COST_VIGOR); }
    bool costsAllOuter() const { return costOuter() == COST_ALL; }
    float hitRate() const { return RecordBytes::f32(raw(), HIT_RATE); }
    float criticalRate() const { return RecordBytes::f32(raw(), CRITICAL_RATE); }
    int16_t attack() const { return RecordBytes::i16(raw(), ATTACK); }
    int16_t outerDefence() const { return RecordBytes::i16(raw(), OUTER_DEFENCE); }
    // Pool 0 outer, 1 inner, 2 vigor.
    int16_t restore(size_t pool) const { return pool < 3 ? RecordBytes::i16(raw(), RESTORES + 2 * pool) : 0; }
    int16_t absorb(size_t pool) const { return pool < 3 ? RecordBytes::i16(raw(), ABSORBS + 2 * pool) : 0; }
    float moveFigure() const { return RecordBytes::f32(raw(), MOVE_FIGURE); }
    // STR, DEX, VITAL, INTE, AGIL (the item table's stat order).
    int16_t requiredStat(size_t s) const {
        return s < 5 ? RecordBytes::i16(raw(), REQUIRED_STATS + 2 * s) : 0;
    }
    int32_t followUp(size_t i) const { return listEntry(FOLLOW_UPS, i); }
    uint8_t targetingMode() const { return raw_[TARGETING_MODE]; }
    int16_t maxTargets() const { return RecordBytes::i16(raw(), MAX_TARGETS); }
    int16_t pointCost() const { return RecordBytes::i16(raw(), POINT_COST); }
    int16_t weaponClass() const { return RecordBytes::i16(raw(), WEAPON_CLASS); }
    uint8_t entryCount() const { return raw_[ENTRY_COUNT]; }
    const uint8_t* entries() const { return entries_.empty() ? nullptr : entries_.data(); }
    // Passive entry i: the passive-skill index and the value it raises that index to.
    int16_t passiveIndex(size_t i) const;
    uint16_t passiveValue(size_t i) const;

private:
    int32_t listEntry(size_t offset, size_t i) const {
        return i < LIST_COUNT ? RecordBytes::i32(raw(), offset + 4 * i) : 0;
    }
    int16_t reqItem16(size_t i, size_t field) const {
        return i < REQUIRED_ITEM_COUNT
                   ? RecordBytes::i16(raw(), REQUIRED_ITEMS + REQUIRED_ITEM_SIZE * i + field)
                   : 0;
    }
    uint8_t reqItem8(size_t i, size_t field) const {
        return i < REQUIRED_ITEM_COUNT ? raw_[REQUIRED_ITEMS + REQUIRED_ITEM_SIZE * i + field] : 0;
    }

    std::array<uint8_t, RECORD_SIZE> raw_;
    std::vector<uint8_t> entries_;
};

namespace SkillLayout {
using RecordBytes::fits;
using K = SkillData;
constexpr size_t S = K::RECORD_SIZE;
static_assert(fits(K::ID, 4, S) && fits(K::GROUP, 4, S) && K::GROUP + 4 == K::NAME);
static_assert(K::NAME + K::NAME_SIZE == K::GROUP_NAME && K::GROUP_NAME + K::GROUP_NAME_SIZE == K::CLASS);
static_assert(fits(K::CLASS, 2, S) && K::CLASS + 2 == K::FORM && K::FORM + 1 == K::DESCRIPTION);
static_assert(K::DESCRIPTION + K::DESCRIPTION_SIZE == K::EXTRA_LINE_1);
static_assert(K::EXTRA_LINE_1 + K::EXTRA_LINE_1_SIZE == K::EXTRA_LINE_2);
static_assert(K::EXTRA_LINE_2 + K::EXTRA_LINE_2_SIZE == K::MOTIONS);
static_assert(K::MOTIONS + 20 == K::EFFECTS && K::EFFECTS + 20 == K::HIT_EFFECTS);
static_assert(K::HIT_EFFECTS + 20 == K::EFFECT_SCALE && K::EFFECT_SCALE + 4 == K::SOUNDS_1);
static_assert(K::SOUNDS_1 + 20 == K::SOUNDS_2 && K::SOUNDS_2 + 20 == K::HIT_TIMES);
// Ten hit times: two per hit index of the five-entry lists. The older reading of seven left the
// entries of hit indexes 3 and 4 out.
static_assert(fits(K::HIT_TIMES, 4 * K::HIT_TIME_COUNT, S) &&
              K::HIT_TIMES + 4 * K::HIT_TIME_COUNT <= K::REQUIRED_GROUP);
static_assert(K::REQUIRED_GROUP + 4 == K::REQUIRED_SKILLS &&
              K::REQUIRED_SKILLS + 12 == K::REQUIRED_SKILL_VALUE);
static_assert(K::REQUIRED_SKILL_VALUE + 4 == K::NEXT_SKILL && K::NEXT_SKILL + 4 == K::MIN_LEVEL);
static_assert(K::MIN_LEVEL + 2 == K::KIND && K::KIND + 2 <= K::TARGETING_MODE);
static_assert(K::TARGETING_MODE + 1 <= K::CAST_RANGE && fits(K::AREA_RADIUS, 4, S));
static_assert(K::AREA_RADIUS + 4 <= K::MAX_TARGETS && K::MAX_TARGETS + 2 <= K::POINT_COST);
static_assert(K::POINT_COST + 2 <= K::WEAPON_CLASS && K::WEAPON_CLASS + 2 <= K::RECHARGE);
static_assert(fits(K::REQUIRED_ITEMS, K::REQUIRED_ITEM_SIZE* K::REQUIRED_ITEM_COUNT, S));
static_assert(K::REQUIRED_ITEMS + 24 == K::COST_OUTER && K::COST_OUTER + 2 == K::COST_INNER);
static_assert(K::COST_INNER + 2 == K::COST_VIGOR && fits(K::CRITICAL_RATE, 4, S));
static_assert(fits(K::ATTACK, 2, S) && K::ATTACK + 2 == K::OUTER_DEFENCE &&
              K::OUTER_DEFENCE + 2 == K::RESTORES);
static_assert(K::RESTORES + 6 == K::ABSORBS && fits(K::MOVE_FIGURE, 4, S));
static_assert(fits(K::REQUIRED_STATS, 10, S) && fits(K::FOLLOW_UPS, 20, S) &&
              K::FOLLOW_UPS + 20 == K::ENTRY_COUNT);
static_assert(fits(K::ENTRY_COUNT, 1, S));
}  // namespace SkillLayout

bool loadSkillTable(const std::string& path);
const SkillData* findSkill(int32_t id);
const SkillData* findSkillByName(std::string_view name);
// The first form of a group: the record with that group key, form 1 and kind 5.
const SkillData* findSkillGroup(int32_t group);
void forEachSkill(const std::function<bool(const SkillData&)>& visit);
size_t skillCount();
void clearSkillTable();
