/*
 * Keeps the state of both generators in file-level big numbers, so all callers draw from the same
 * two sequences. A congruential output steps the state once and reads its top digits, while a
 * squaring output is put together from single calls of nextBit. The two functions that make long
 * numbers share one filler and differ only in the 16-bit draw they pass to it. The squaring
 * generator gets its modulus only in seedBitGeneratorFrom.
 */
#include "tovask/trandom.h"

#include "tovask/tbbsmodulus.h"

#include <ctime>

namespace Tovask {

namespace {

// 6364136223846793005, lowest digit first.
const BigNumber MULTIPLIER = {4, 0x7F2D, 0x4C95, 0xF42D, 0x5851};

BigNumber congruentialState;
BigNumber previousState;

BigNumber bitModulus;
BigNumber bitState;

int topDigitIndex() {
    return congruentialState[0] > 4 ? 4 : congruentialState[0];
}

// r gets `bits` bits from 16-bit draws, lowest digit first, with the top bit set.
int fillRandom(BigDigit* r, int bits, uint16_t (*draw)()) {
    if (bits < 1 || bits > BIG_MAX_BITS) return BIG_OVERFLOW;
    int whole = bits / 16;
    int rest = bits % 16;
    for (int i = 1; i <= whole; ++i) r[i] = draw();
    // For 20 bits, whole is 1 and rest is 4: r[1] is a full draw, r[2] keeps four bits under the
    // mask 0xF, and r[0] becomes 2.
    if (rest) r[whole + 1] = BigDigit(draw() & ((1u << rest) - 1));
    r[0] = BigDigit(whole + (rest ? 1 : 0));
    // Makes the length exact at the cost of one random bit; with bits at 1 the result is always 1.
    bigSetBit(r, bits - 1);
    return BIG_OK;
}

}  // namespace

const BigDigit* congruentialStep() {
    BigDigit t[BIG_WORDS];
    bigMul(MULTIPLIER, congruentialState, t);
    bigAddDigit(t, 1, t);
    // Keeping the low four digits by the count alone leaves a zero top digit in place.
    if (t[0] > 4) t[0] = 4;
    for (int i = 0; i <= t[0]; ++i) congruentialState[i] = t[i];
    bigWipe(1, sizeof t, static_cast<void*>(t));
    return congruentialState;
}

// The result points to one buffer shared with setCongruentialState, so the next call of either
// overwrites it.
const BigDigit* seedCongruentialGenerator(uint32_t word) {
    bigCopy(previousState, congruentialState);
    bigFromWord(congruentialState, word);
    return previousState;
}

const BigDigit* setCongruentialState(const BigDigit* number) {
    bigCopy(previousState, congruentialState);
    int n = number[0] > 4 ? 4 : number[0];
    for (int i = 1; i <= 4; ++i) congruentialState[i] = i <= n ? number[i] : 0;
    congruentialState[0] = BigDigit(n);
    return previousState;
}

uint8_t nextCongruentialByte() {
    congruentialStep();
    int n = topDigitIndex();
    return n ? uint8_t(congruentialState[n] >> 8) : 0;
}

uint16_t nextCongruentialShort() {
    congruentialStep();
    int n = topDigitIndex();
    return n ? congruentialState[n] : 0;
}

uint32_t nextCongruentialWord() {
    congruentialStep();
    int n = topDigitIndex();
    if (n == 0) return 0;
    if (n == 1) return congruentialState[1];
    return (uint32_t(congruentialState[n]) << 16) | congruentialState[n - 1];
}

int randomCongruential(BigDigit* r, int bits) {
    return fillRandom(r, bits, nextCongruentialShort);
}

int seedBitGenerator(uint32_t word) {
    BigNumber seed;
    bigFromWord(seed, word);
    int code = seedBitGeneratorFrom(seed);
    bigWipe(1, sizeof seed, static_cast<void*>(seed));
    return code;
}

int seedBitGeneratorFrom(const BigDigit* number) {
    bigFromText(BBS_MODULUS_TEXT, 16, bitModulus);
    BigNumber g;
    // The gcd with 0 is the modulus itself, so a zero seed fails the test below and bitState is
    // left alone.
    bigGcd(bitModulus, number, g);
    bool coprime = g[0] == 1 && g[1] == 1;
    bigWipe(1, sizeof g, static_cast<void*>(g));
    if (!coprime) return -1;
    bigModSquare(number, bitState, bitModulus);
    return BIG_OK;
}

int nextBit() {
    if (bigModSquare(bitState, bitState, bitModulus) != BIG_OK) return 0;
    return bitState[0] ? (bitState[1] & 1) : 0;
}

uint8_t nextBits8() {
    uint32_t v = 0;
    for (int i = 0; i < 8; ++i) v = (v << 1) | uint32_t(nextBit());
    return uint8_t(v);
}

uint16_t nextBits16() {
    uint32_t v = 0;
    for (int i = 0; i < 16; ++i) v = (v << 1) | uint32_t(nextBit());
    return uint16_t(v);
}

uint32_t nextBits32() {
    uint32_t v = 0;
    for (int i = 0; i < 32; ++i) v = (v << 1) | uint32_t(nextBit());
    return v;
}

int randomSquaring(BigDigit* r, int bits) {
    // Takes 16 squarings per digit: a 20-bit number needs 32 of them, as a partial top digit still
    // uses a full draw.
    return fillRandom(r, bits, nextBits16);
}

void seedGeneratorsFromTime() {
    seedCongruentialGenerator(uint32_t(std::time(nullptr)));
    seedBitGenerator(uint32_t(std::time(nullptr)));
}

}  // namespace Tovask
