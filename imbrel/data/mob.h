#pragma once
// The monster table ("data/script/mobs.scr"): one 1564-byte record per monster (companion creatures
// use them too). The record object adds the resolved skills, derived figures and a ready-made
// character information record.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "imbrel/data/charinfo.h"
#include "imbrel/data/recordbytes.h"

class SkillData;

class MobData {
public:
    static constexpr size_t RECORD_SIZE = 1564;
    static constexpr size_t ID = 0;
    static constexpr size_t NAME = 2, NAME_SIZE = 18;
    static constexpr size_t MODEL = 20;
    static constexpr size_t LEVEL = 52;
    static constexpr size_t MAX_OUTER = 192;
    static constexpr size_t GRADE = 204;
    static constexpr size_t SKILLS = 1468, SKILL_STRIDE = 8, SKILL_COUNT = 3;
    static constexpr size_t TAMING = 1508;
    static constexpr size_t COUNTS = 1512;        // 3 x int16
    static constexpr size_t BASE_FIGURES = 1520;  // 3 x float
    static constexpr size_t PET_GAUGE_MAX = 1532;
    static constexpr int OUTER_BONUS = 10;  // the loader adds it to the stored maximum outer power
    static constexpr uint8_t MAX_GRADE = 3;
    static constexpr int SPECIES_BASE = 40;

    // `raw` is the disk record as the loader adjusted it (maximum outer power raised).
    explicit MobData(const uint8_t* raw);

    const uint8_t* raw() const { return raw_.data(); }
    int16_t id() const { return RecordBytes::i16(raw(), ID); }
    std::string_view name() const { return RecordBytes::text(raw(), NAME, NAME_SIZE); }
    int16_t model() const { return RecordBytes::i16(raw(), MODEL); }
    int speciesIndex() const { return SPECIES_BASE + model(); }
    uint8_t level() const { return raw_[LEVEL]; }
    int16_t maxOuter() const { return RecordBytes::i16(raw(), MAX_OUTER); }
    // 0-3 (a stored value above 3 reads 3: the grade picks one of four gauge frames).
    uint8_t grade() const { return raw_[GRADE] > MAX_GRADE ? MAX_GRADE : raw_[GRADE]; }
    int32_t skillId(size_t i) const {
        return i < SKILL_COUNT ? RecordBytes::i32(raw(), SKILLS + SKILL_STRIDE * i) : 0;
    }
    // Null when the id is 0 or unknown to the skill table.
    const SkillData* skill(size_t i) const { return i < SKILL_COUNT ? skills_[i] : nullptr; }
    float tamingFigure() const { return RecordBytes::f32(raw(), TAMING); }
    int16_t count(size_t i) const { return i < SKILL_COUNT ? RecordBytes::i16(raw(), COUNTS + 2 * i) : 0; }
    float baseFigure(size_t i) const {
        return i < SKILL_COUNT ? RecordBytes::f32(raw(), BASE_FIGURES + 4 * i) : 0.0f;
    }
    int16_t petGaugeMax() const { return RecordBytes::i16(raw(), PET_GAUGE_MAX); }
    // Derived per skill when its count is above 0 (else 0): base x (count / 10), and base x 2.5.
    float derivedFigure(size_t i) const { return i < SKILL_COUNT ? derivedFloats_[i] : 0.0f; }
    int32_t derivedValue(size_t i) const { return i < SKILL_COUNT ? derivedInts_[i] : 0; }
    // Zero but for the name, and the monster id at the class field.
    const CharInfo& info() const { return info_; }

private:
    std::array<uint8_t, RECORD_SIZE> raw_;
    std::array<const SkillData*, SKILL_COUNT> skills_{};
    std::array<float, SKILL_COUNT> derivedFloats_{};
    std::array<int32_t, SKILL_COUNT> derivedInts_{};
    CharInfo info_;
};

namespace MobLayout {
using RecordBytes::fits;
using M = MobData;
static_assert(fits(M::ID, 2, M::RECORD_SIZE) && M::ID + 2 == M::NAME && M::NAME + M::NAME_SIZE == M::MODEL);
static_assert(fits(M::LEVEL, 1, M::RECORD_SIZE) && fits(M::MAX_OUTER, 2, M::RECORD_SIZE) &&
              M::GRADE > M::MAX_OUTER);
static_assert(fits(M::SKILLS, M::SKILL_STRIDE* M::SKILL_COUNT, M::RECORD_SIZE) &&
              M::SKILLS + 24 <= M::TAMING);
static_assert(M::TAMING + 4 == M::COUNTS && M::COUNTS + 6 <= M::BASE_FIGURES &&
              M::BASE_FIGURES + 12 == M::PET_GAUGE_MAX);
static_assert(fits(M::PET_GAUGE_MAX, 2, M::RECORD_SIZE));
static_assert(M::NAME_SIZE >= CharInfo::NAME_SIZE);
}  // namespace MobLayout

// Resolves each monster's skills through the skill table, so load that first.
bool loadMobTable(const std::string& path);
const MobData* findMob(int32_t id);
const MobData* findMobByName(std::string_view name);
void forEachMob(const std::function<bool(const MobData&)>& visit);
void clearMobTable();
