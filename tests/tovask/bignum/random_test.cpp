// The two random generators against the Python model of cases.txt.
#include "cases.h"

#include "tovask/tbbsmodulus.h"
#include "tovask/trandom.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using namespace Tovask;
using bignum_test::Case;
using bignum_test::cases;
using bignum_test::Num;
using bignum_test::sameNumber;

// Checks the congruential and the squaring generator against sequences stored in cases.txt and
// against properties of their state and modulus. Both generators keep their state for the whole
// process, so the tests seed or set it before drawing, apart from the one about the unseeded
// state. Seeding again with the same value replays the same sequence, which lets one test look at
// a single step through several draw functions. Each draw advances the state, so the order and
// number of draws are part of what is tested.
#define TRACE_CASE(c) SCOPED_TRACE("cases.txt line " + std::to_string((c).line))

TEST(CongruentialGenerator, StepsFromZeroAndFromSeedOne) {
    Num zero;
    setCongruentialState(zero);
    const BigDigit* state = congruentialStep();
    EXPECT_TRUE(sameNumber(state, "1"));
    EXPECT_EQ(state[0], 1);
    // A step multiplies by 6364136223846793005 and adds 1. State 0 therefore gives 1, and state 1
    // gives the multiplier plus 1.
    state = congruentialStep();
    EXPECT_TRUE(sameNumber(state, "5851f42d4c957f2e"));  // 6364136223846793006
    // Back to zero, because the rows that follow are consecutive steps from there. Their order in
    // the file matters, and a missing row would shift the rest.
    setCongruentialState(zero);
    for (const Case& c : cases("lcgstep0")) {
        TRACE_CASE(c);
        state = congruentialStep();
        EXPECT_TRUE(sameNumber(state, c.f[0]));
        EXPECT_EQ(state[0], c.i(1));
    }
    seedCongruentialGenerator(1);
    // Seed 1 equals the state after the first step from zero, so this draw steps to
    // 5851f42d4c957f2e and returns its top 16 bits.
    EXPECT_EQ(nextCongruentialShort(), 0x5851);
}

TEST(CongruentialGenerator, OutputsMatchModel) {
    using Draw = uint32_t (*)();
    // Each lambda widens its result to 32 bits so that the four kinds fit one pointer type. The
    // last one draws the digit count of the state, not its value.
    const std::pair<const char*, Draw> kinds[] = {
        {"lcgshort", [] { return uint32_t(nextCongruentialShort()); }},
        {"lcgbyte", [] { return uint32_t(nextCongruentialByte()); }},
        {"lcgword", [] { return nextCongruentialWord(); }},
        {"lcgcounts", [] { return uint32_t(congruentialStep()[0]); }}};
    for (const auto& [op, draw] : kinds) {
        SCOPED_TRACE(op);
        for (const Case& c : cases(op)) {
            TRACE_CASE(c);
            seedCongruentialGenerator(c.u(0));
            int n = c.i(1);
            // A row holds the seed, the number of draws and then the draws from field 2 on. The
            // test stops at the first mismatch, since later draws depend on the same state.
            for (int k = 0; k < n; ++k) ASSERT_EQ(draw(), c.u(size_t(2 + k))) << "draw " << k;
        }
    }
    for (const Case& c : cases("lcgrandom")) {
        TRACE_CASE(c);
        seedCongruentialGenerator(c.u(0));
        Num r;
        EXPECT_EQ(randomCongruential(r, c.i(1)), 0);
        EXPECT_TRUE(sameNumber(r, c.f[2]));
    }
}

TEST(CongruentialGenerator, ZeroTopDigitIsReadAsIs) {
    // The model found the step at which the state keeps four digits with a zero top one.
    const Case& c = cases("lcgzerotop").at(0);
    seedCongruentialGenerator(c.u(0));
    int steps = c.i(1);
    // Stops one step early, because the draw that follows makes the last step itself.
    for (int k = 1; k < steps; ++k) congruentialStep();
    EXPECT_EQ(nextCongruentialShort(), 0);
    seedCongruentialGenerator(c.u(0));
    for (int k = 1; k < steps; ++k) congruentialStep();
    const BigDigit* state = congruentialStep();
    EXPECT_EQ(state[0], 4);
    EXPECT_EQ(state[4], 0);
    EXPECT_EQ(bigCheck(state), 1) << "not normalised on purpose";
    Num value(c.f[2]);
    // The stored value drops the leading zero digit and so has a smaller count than the state.
    // sameNumber compares counts and would fail here, while bigEqual has to see the same value.
    EXPECT_EQ(bigEqual(state, value), 1);
    seedCongruentialGenerator(c.u(0));
    for (int k = 1; k < steps; ++k) congruentialStep();
    EXPECT_EQ(nextCongruentialByte(), 0);
    seedCongruentialGenerator(c.u(0));
    for (int k = 1; k < steps; ++k) congruentialStep();
    // The word is made of the two top digits, and the top one is zero, so only the third digit
    // remains.
    EXPECT_EQ(nextCongruentialWord(), uint32_t(value.v[3]));
}

TEST(CongruentialGenerator, SeedingKeepsThePreviousState) {
    seedCongruentialGenerator(7);
    congruentialStep();
    Num before;
    // Copies the state before the generator is seeded again, so the comparison does not depend on
    // what the returned pointer shows later.
    bigCopy(before, congruentialStep());
    const BigDigit* previous = seedCongruentialGenerator(0x12345678);
    EXPECT_EQ(bigEqual(previous, before), 1);

    // Setting takes the count clamped to four and the low four digits.
    Num big("1111222233334444555566667777");
    seedCongruentialGenerator(9);
    previous = setCongruentialState(big);
    EXPECT_TRUE(sameNumber(previous, "9"));
    const BigDigit* state = congruentialStep();
    // 6364136223846793005 · 0x4444555566667777 + 1 mod 2^64
    unsigned __int128 x = (unsigned __int128)6364136223846793005ull * 0x4444555566667777ull + 1;
    // Cutting the 128-bit product down to 64 bits is the reduction modulo 2^64.
    uint64_t low = uint64_t(x);
    char hex[32];
    snprintf(hex, sizeof hex, "%llx", (unsigned long long)low);
    EXPECT_TRUE(sameNumber(state, hex));

    Num r;
    seedCongruentialGenerator(3);
    EXPECT_EQ(randomCongruential(r, 17), 0);
    // Seventeen bits need two 16-bit digits, and bit 16, the lowest of the second digit, must be
    // set for the length to be exactly 17.
    EXPECT_EQ(r.v[0], 2);
    EXPECT_EQ(bigTestBit(r, 16), 1);
    EXPECT_EQ(bigBitLength(r), 17);
    Num untouched("abc");
    EXPECT_EQ(randomCongruential(untouched, 0), BIG_OVERFLOW);
    EXPECT_EQ(randomCongruential(untouched, 4097), BIG_OVERFLOW);
    EXPECT_TRUE(sameNumber(untouched, "abc"));
}

TEST(SquaringGenerator, ModulusIsABlumInteger) {
    const Case& c = cases("bbsfactors").at(0);
    Num p(c.f[0]), q(c.f[1]), n(c.f[2]), fromHeader;
    ASSERT_EQ(bigFromText(BBS_MODULUS_TEXT, 16, fromHeader), 0);
    EXPECT_EQ(bigEqual(fromHeader, n), 1) << "header and model disagree";
    // 512 hex characters of four bits each make 2048 bits. The bit length below also shows that
    // the top bit is set.
    EXPECT_EQ(strlen(BBS_MODULUS_TEXT), 512u);
    EXPECT_EQ(bigBitLength(fromHeader), 2048);
    Num product;
    bigMul(p, q, product);
    EXPECT_EQ(bigEqual(product, fromHeader), 1);
    // A Blum integer is a product of two primes that both leave 3 modulo 4, so each factor is
    // tested for size, remainder and primality.
    for (Num* f : {&p, &q}) {
        EXPECT_EQ(bigBitLength(*f), 1024);
        EXPECT_EQ(bigModDigit(*f, 4), 3);
        EXPECT_EQ(bigIsProbablePrime(*f, 6542, 8), 1);
    }
    EXPECT_EQ(bigIsProbablePrime(fromHeader, 6542, 0), 0);
}

TEST(SquaringGenerator, BitsMatchModel) {
    for (const Case& c : cases("bbsbits")) {
        TRACE_CASE(c);
        EXPECT_EQ(seedBitGenerator(c.u(0)), c.i(1));
        // The expected bits are one string of 0 and 1 characters, in the order they are drawn.
        const std::string& bits = c.f[3];
        for (size_t k = 0; k < bits.size(); ++k) ASSERT_EQ(nextBit(), bits[k] - '0') << "bit " << k;
    }
    for (const Case& c : cases("bbsshort")) {
        TRACE_CASE(c);
        seedBitGenerator(c.u(0));
        for (int k = 0; k < c.i(1); ++k) ASSERT_EQ(nextBits16(), c.u(size_t(2 + k)));
    }
    for (const Case& c : cases("bbsbyteword")) {
        TRACE_CASE(c);
        seedBitGenerator(c.u(0));
        // The byte and the word come from one seeding, so the word continues where the byte
        // stopped. Swapping the two lines would change both values.
        EXPECT_EQ(nextBits8(), c.u(1));
        EXPECT_EQ(nextBits32(), c.u(2));
    }
    for (const Case& c : cases("bbsrandom")) {
        TRACE_CASE(c);
        seedBitGenerator(c.u(0));
        Num r;
        EXPECT_EQ(randomSquaring(r, c.i(1)), 0);
        EXPECT_TRUE(sameNumber(r, c.f[2]));
    }
}

TEST(SquaringGenerator, FirstBitDrawnIsTheTopBit) {
    const Case& c = cases("bbsbits").at(0);
    seedBitGenerator(c.u(0));
    uint16_t v = nextBits16();
    // Earlier bits end up higher: a 1 followed by fifteen zeros gives 0x8000. The sixteenth bit
    // drawn is the lowest one.
    EXPECT_EQ((v >> 15) & 1, c.f[3][0] - '0');
    EXPECT_EQ(v & 1, c.f[3][15] - '0');
}

TEST(SquaringGenerator, RefusedSeedLeavesTheStateAlone) {
    for (const Case& c : cases("bbsseed")) {
        TRACE_CASE(c);
        Num seed(c.f[0]);
        EXPECT_EQ(seedBitGeneratorFrom(seed), c.i(1));
    }
    // Draw from seed 3, try a seed sharing a factor with N, and go on: the bits continue unchanged.
    const Case* three = nullptr;
    // Looks the row up by its seed instead of its position, so rows can be added or reordered.
    for (const Case& c : cases("bbsbits")) {
        if (c.u(0) == 3) three = &c;
    }
    ASSERT_NE(three, nullptr);
    ASSERT_EQ(seedBitGenerator(3), 0);
    std::string drawn;
    for (int k = 0; k < 20; ++k) drawn += char('0' + nextBit());
    Num factor(cases("bbsfactors").at(0).f[0]);
    // The seed is one of the two prime factors of the modulus, and the next line tries 0. Both
    // must be refused between bit 20 and bit 21, and a change to the state would show in the
    // remaining 44 bits.
    EXPECT_EQ(seedBitGeneratorFrom(factor), -1);
    EXPECT_EQ(seedBitGenerator(0), -1);
    for (int k = 20; k < 64; ++k) drawn += char('0' + nextBit());
    EXPECT_EQ(drawn, three->f[3]);
}

TEST(SquaringGenerator, GivesZeroBeforeTheFirstSeeding) {
    // The generators are process state: run in a fresh process so no earlier test has seeded them.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child process reports through its exit code: 0 only if 64 single bits and a further
    // 32-bit draw are all zero.
    EXPECT_EXIT(
        {
            int ones = 0;
            for (int k = 0; k < 64; ++k) ones += nextBit();
            std::exit(ones == 0 && nextBits32() == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(Generators, InitSeedsBothFromTheTime) {
    Num zero;
    setCongruentialState(zero);
    ASSERT_EQ(bigInit(), 0);
    // Setting the state returns the previous one, which is used here to read what bigInit left. It
    // was set to zero before, so a nonzero count must come from the seeding.
    EXPECT_EQ(setCongruentialState(zero)[0] > 0, true) << "seeded with the time, which is not 0";
    int ones = 0;
    for (int k = 0; k < 64; ++k) ones += nextBit();
    // The seed depends on the clock, so no exact bits can be expected. The test only rules out a
    // constant stream of zeros or ones.
    EXPECT_GT(ones, 0);
    EXPECT_LT(ones, 64);
    EXPECT_EQ(bigExit(), 0);
}
