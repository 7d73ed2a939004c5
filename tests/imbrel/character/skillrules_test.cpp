// The skill, hit and state arithmetic: gender-combined ids, hit times with their pair rule and the
// hit index outside the lists, damage shares and styles, state ticks, companions and energy changes.
#include "imbrel/character/skillrules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <vector>

#include "imbrel/data/skill.h"

namespace {

using namespace SkillRules;

// Builds a zero-filled record and writes only the kind, as two bytes, and the hit times, as
// consecutive 4-byte floats. Entries not given stay 0, which ends a list of hits. The times are
// not counted against the record's size, so the caller must pass no more than fit.
SkillData skillWithTimes(int16_t kind, std::initializer_list<float> times) {
    std::vector<uint8_t> raw(SkillData::RECORD_SIZE, 0);
    std::memcpy(raw.data() + SkillData::KIND, &kind, 2);
    size_t i = 0;
    for (float t : times) std::memcpy(raw.data() + SkillData::HIT_TIMES + 4 * i++, &t, 4);
    return SkillData(raw.data(), {});
}

// The digit is replaced, not added: 312345678 with gender 1 keeps 310000000 and 345678 and gains
// 1000000, giving 311345678. A negative id goes through the same sum with truncating division:
// -310000000 + 1000000 - 345678 = -309345678.
TEST(SkillRules, GenderReplacesTheMillionsDigit) {
    struct Case {
        // Both inputs are 64-bit so that a sum past int32 can be seen before it is narrowed:
        // 2040000000 + 255000000 + 483647 is 2295483647, which gives 0.
        int64_t id, gender;
        int32_t expected;
    };
    const Case cases[] = {
        {312345678, 1, 311345678},
        {312345678, 2, 312345678},
        {100000001, 0, 100000001},
        {0, 2, 0},  // no effect stays none
        {-312345678, 1, -309345678},
        // A byte gender can push the id past int32: no motion.
        {2147483647, 255, 0},
        {2047483647, 255, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(genderSkillId(c.id, c.gender), c.expected) << c.id << " " << c.gender;
}

// For a character using kind 1 or 5, hit index i picks entries 2i and 2i + 1; the other cases read
// from the front of the list. An empty result becomes a single hit at time 0, so there is at least
// one hit in each case here.
TEST(SkillRules, HitTimesByAttackerKindAndHitIndex) {
    // The zero in entry 3 cuts short both the pair of index 1 (entries 2 and 3) and a monster's
    // run from the front, which ends after 0.5.
    const SkillData strike = skillWithTimes(1, {0.2f, 0.4f, 0.5f, 0.0f, 0.3f, 0.6f, 0.1f, 0.7f, 0.8f, 0.9f});
    const SkillData general = skillWithTimes(5, {0.2f, 0.4f, 0.5f, 0.0f, 0.3f, 0.6f, 0.1f, 0.7f, 0.8f, 0.9f});
    // Eight times are given so that the limit of seven shows: 1.0 must not come back.
    const SkillData other = skillWithTimes(2, {0.2f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f});
    const SkillData none = skillWithTimes(1, {});
    // The first entry is at the threshold and already ends the list, so the 0.5 behind it is not
    // reached.
    const SkillData tiny = skillWithTimes(2, {0.001f, 0.5f});
    struct Case {
        const char* name;
        const SkillData* skill;
        int hitIndex;
        bool character;
        std::vector<float> expected;
    };
    const Case cases[] = {
        {"pair of index 0", &strike, 0, true, {0.2f, 0.4f}},
        {"pair stops at a zero", &strike, 1, true, {0.5f}},
        {"pair of index 2", &general, 2, true, {0.3f, 0.6f}},
        {"index 3 reads entries 6 and 7", &strike, 3, true, {0.1f, 0.7f}},
        {"index 4 reads entries 8 and 9", &general, 4, true, {0.8f, 0.9f}},
        {"index outside the lists: one hit at once", &strike, 5, true, {0.0f}},
        {"companions' mark: one hit at once", &strike, COMPANION_ATTACK, true, {0.0f}},
        {"negative index", &strike, -1, true, {0.0f}},
        {"monster attacker: leading entries", &strike, 3, false, {0.2f, 0.4f, 0.5f}},
        {"other kinds: the first seven", &other, 4, true, {0.2f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f}},
        {"no hit time: one hit at once", &none, 0, true, {0.0f}},
        {"0.001 is no hit", &tiny, 0, false, {0.0f}},
    };
    for (const Case& c : cases) EXPECT_EQ(hitTimes(*c.skill, c.hitIndex, c.character), c.expected) << c.name;
}

// Each hit gets the truncated quotient and the last one also takes the remainder: -100 over 3 is
// -33, -33 and -34. A total smaller than the hit count, such as -2 over 3, lands wholly on the
// last hit.
TEST(SkillRules, HitSharesAddUpToTheChange) {
    struct Case {
        int32_t total;
        int hits;
        std::vector<int32_t> shares;
    };
    const Case cases[] = {
        {-100, 3, {-33, -33, -34}},
        {100, 3, {33, 33, 34}},
        {-2, 3, {0, 0, -2}},
        {-7, 1, {-7}},
        {std::numeric_limits<int32_t>::min(), 2, {-1073741824, -1073741824}},
        {std::numeric_limits<int32_t>::min(), 1, {std::numeric_limits<int32_t>::min()}},
    };
    for (const Case& c : cases) {
        std::vector<int32_t> shares;
        for (int i = 0; i < c.hits; ++i) shares.push_back(hitShare(c.total, c.hits, i));
        EXPECT_EQ(shares, c.shares) << c.total << " over " << c.hits;
    }
    // A hit count of 0 must not reach the division.
    EXPECT_EQ(hitShare(-50, 0, 0), -50) << "no hits count as one";
}

TEST(SkillRules, DamageStyleByHitAndSkillKind) {
    struct Case {
        int hitKind;
        int16_t skillKind;
        int style;
    };
    // In these rows skill kind 5 gives the hit kind less 1 and other skill kinds give 3 more than
    // that; hit kinds other than 1 and 2 have no style, shown as -1.
    const Case cases[] = {{1, 5, 0}, {1, 1, 3},  {1, 0, 3},  {2, 5, 1},
                          {2, 2, 4}, {0, 5, -1}, {3, 1, -1}, {7, 1, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(damageStyle(c.hitKind, c.skillKind), c.style) << c.hitKind << "/" << c.skillKind;
}

TEST(SkillRules, StateTimesCountDownToOne) {
    struct Case {
        int16_t before, after;
    };
    // A running time stops at 1 and does not expire here, while 0 and negative values give 0. The
    // row for -32768 would wrap round to 32767 if it were simply decremented.
    const Case cases[] = {{3, 2}, {2, 1}, {1, 1}, {0, 0}, {-2, 0}, {-32768, 0}, {32767, 32766}};
    for (const Case& c : cases) EXPECT_EQ(tickedStateTime(c.before), c.after) << c.before;
}

// The state value packs the count above the lowest four decimal digits and the monster in them:
// 20005 is 2 of monster 5.
TEST(SkillRules, CompanionsFromTheStateValue) {
    EXPECT_EQ(companionCount(20005), 2);
    EXPECT_EQ(companionMonster(20005), 5);
    EXPECT_EQ(companionCount(30123), 3);
    EXPECT_EQ(companionMonster(30123), 123);
    // Only 3 and 4 of the values tried give a class, 30000 or 31000 plus the second argument; the
    // others give 0.
    EXPECT_EQ(companionClass(3, 5), 30005);
    EXPECT_EQ(companionClass(4, 5), 31005);
    for (int64_t other : {0, 1, 2, 5, -1}) EXPECT_EQ(companionClass(other, 5), 0) << other;

    // The second of three stands at 120 degrees, 8 units out.
    Vantrel::Vec3 second = companionOffset(1, 8.0f);
    // The angle runs from +z towards +x, so x is 8 sin 120° and z is 8 cos 120° = -4.
    EXPECT_NEAR(second.x, 8.0f * std::sqrt(3.0f) / 2.0f, 1e-4f);
    EXPECT_NEAR(second.z, -4.0f, 1e-4f);
    EXPECT_EQ(second.y, 0.0f);
    Vantrel::Vec3 first = companionOffset(0, 3.0f);
    EXPECT_NEAR(first.x, 0.0f, 1e-5f);
    EXPECT_NEAR(first.z, 3.0f, 1e-5f);
}

// b changes the outer energy and c the inner. The inner change comes first, and the shield then
// takes a loss whole or not at all: with 200 inner, -200 empties it, but -201 leaves it alone and
// falls entirely on the outer.
TEST(SkillRules, EnergyChangesAndTheInnerShield) {
    struct Case {
        const char* name;
        int16_t outer, inner;
        int32_t b, c;
        bool shield;
        int16_t outerAfter, innerAfter;
    };
    // In the row with both changes, the cost of 100 leaves 100 inner, too little for the loss of
    // 120, so the outer drops to 380. Results stay within 0 and 32767, and the extreme int32 rows
    // need the sum formed without overflow.
    const Case cases[] = {
        {"plain loss", 500, 200, -120, 0, false, 380, 200},
        {"gain and inner cost", 500, 200, 30, -50, false, 530, 150},
        {"shield takes the loss", 500, 200, -120, 0, true, 500, 80},
        {"shield takes exactly all", 500, 200, -200, 0, true, 500, 0},
        {"loss beyond the inner energy", 500, 200, -201, 0, true, 299, 200},
        {"shield after the inner change", 500, 200, -120, -100, true, 380, 100},
        {"no shield for a gain", 500, 200, 120, 0, true, 620, 200},
        // A pool never shows below empty nor wraps round to a loss.
        {"a loss beyond what is left", 60, 200, -90, 0, false, 0, 200},
        {"a killing hit landing after the death frame", 0, 200, -90, 0, false, 0, 200},
        {"an inner cost beyond the inner energy", 500, 30, 0, -50, false, 500, 0},
        {"a gain past the 16-bit field", 32000, 0, 1000, 0, false, 32767, 0},
        {"a huge packet gain", 10, 10, std::numeric_limits<int32_t>::max(), 0, false, 32767, 10},
        {"a huge packet loss", 10, 10, std::numeric_limits<int32_t>::min(),
         std::numeric_limits<int32_t>::min(), false, 0, 0},
        {"a shielded loss beyond both", 50, 20, -300, 0, true, 0, 20},
    };
    for (const Case& c : cases) {
        Energies after = applyEnergyChange({c.outer, c.inner}, c.b, c.c, c.shield);
        EXPECT_EQ(after.outer, c.outerAfter) << c.name;
        EXPECT_EQ(after.inner, c.innerAfter) << c.name;
    }
}

}  // namespace
