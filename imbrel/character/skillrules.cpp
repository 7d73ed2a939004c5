/*
 * Pure functions that turn server and skill-table values into ids, hit times, damage shares, state
 * times, companion places and energies. They share no state and need no call order, though
 * hitTimes and hitShare fit together: the size of the list from the first is a valid hit count for
 * the second.
 */
#include "imbrel/character/skillrules.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "imbrel/data/skill.h"

namespace SkillRules {

int32_t genderSkillId(int64_t id, int64_t gender) {
    if (id == 0) return 0;
    // For id 12,345,678 and gender 1: (10 x 1 + 1) x 1,000,000 + 345,678 = 11,345,678.
    const int64_t combined = (10 * (id / 10'000'000) + gender) * 1'000'000 + id % 1'000'000;
    if (combined < std::numeric_limits<int32_t>::min() || combined > std::numeric_limits<int32_t>::max())
        return 0;
    return static_cast<int32_t>(combined);
}

std::vector<float> hitTimes(const SkillData& skill, int hitIndex, bool attackerIsCharacter) {
    const int16_t kind = skill.kind();
    const bool pair = attackerIsCharacter && (kind == KIND_STRIKE || kind == KIND_GENERAL);
    std::vector<float> times;
    if (pair) {
        // A hit index outside the lists has no pair: its entries read as 0.
        if (hitIndex >= 0 && hitIndex < LIST_ENTRIES) {
            for (int e = 2 * hitIndex; e < 2 * hitIndex + 2; ++e) {
                float t = skill.hitTime(static_cast<size_t>(e));
                // The first entry too small ends the list, so 0.4, 0, 0.9 gives one hit at 0.4.
                // The negated test stops at a NaN too.
                if (!(t > MIN_HIT_TIME)) break;
                times.push_back(t);
            }
        }
    } else {
        for (int e = 0; e < FULL_HIT_TIMES; ++e) {
            float t = skill.hitTime(static_cast<size_t>(e));
            if (!(t > MIN_HIT_TIME)) break;
            times.push_back(t);
        }
    }
    if (times.empty()) times.push_back(0.0f);
    return times;
}

int32_t hitShare(int32_t total, int hits, int i) {
    if (hits < 1) hits = 1;
    // A total of 10 over 3 hits shows 3, 3 and 4, and -10 shows -3, -3 and -4, so the shares add
    // up to the total.
    const int64_t each = static_cast<int64_t>(total) / hits;
    if (i < hits - 1) return static_cast<int32_t>(each);
    return static_cast<int32_t>(total - (hits - 1) * each);
}

int damageStyle(int hitKind, int16_t skillKind) {
    const bool general = skillKind == KIND_GENERAL;
    if (hitKind == HIT_NORMAL) return general ? 0 : 3;
    if (hitKind == HIT_CRITICAL) return general ? 1 : 4;
    return -1;
}

int16_t tickedStateTime(int16_t time) {
    if (time < 0) return 0;
    if (time > 1) return static_cast<int16_t>(time - 1);
    return time;
}

// A value of 30012 stands for 3 companions of monster number 12.
int companionCount(int32_t value) {
    return value / 10000;
}

int32_t companionMonster(int32_t value) {
    return value % 10000;
}

int32_t companionClass(int64_t ownerClass, int64_t monsterNumber) {
    int64_t id = 0;
    if (ownerClass == 3) id = monsterNumber + 30000;
    if (ownerClass == 4) id = monsterNumber + 31000;
    if (id < std::numeric_limits<int32_t>::min() || id > std::numeric_limits<int32_t>::max()) return 0;
    return static_cast<int32_t>(id);
}

Vantrel::Vec3 companionOffset(int index, float distance) {
    // At distance 2, index 0 stands at (0, 0, 2) and index 1 at about (1.73, 0, -1); index 3 would
    // fall on index 0 again.
    const double angle = 2.0 * M_PI * index / 3.0;
    return Vantrel::Vec3(static_cast<float>(distance * std::sin(angle)), 0.0f,
                         static_cast<float>(distance * std::cos(angle)));
}

Energies applyEnergyChange(Energies now, int32_t outerChange, int32_t innerChange, bool innerShield) {
    // In 64 bits: a packet's change may be any int32.
    int64_t outer = int64_t{now.outer} + outerChange;
    int64_t inner = int64_t{now.inner} + innerChange;
    // The loss is tested against the inner energy after its own change, then moved whole or not at
    // all. From outer 100 and inner 50, a loss of 30 leaves 100 and 20, while a loss of 60 leaves
    // 40 and 50.
    if (innerShield && outerChange < 0 && -int64_t{outerChange} <= inner) {
        outer -= outerChange;
        inner += outerChange;
    }
    // A pool never shows below empty: the death frame empties it, and a killing hit still waiting in
    // the attacker's queue lands after it. Nor does a gain wrap the 16-bit field round to a loss.
    auto pool = [](int64_t v) { return static_cast<int16_t>(std::clamp<int64_t>(v, 0, INT16_MAX)); };
    return {pool(outer), pool(inner)};
}

}  // namespace SkillRules
