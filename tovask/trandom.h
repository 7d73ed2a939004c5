#pragma once
// The two process-wide random-bit generators on top of the big numbers: a 64-bit linear congruential
// generator giving 8, 16 or 32 bits a step, and a squaring generator (x <- x² mod N with N a product of
// two primes that are 3 mod 4) giving one bit a step. Neither is locked; seeding happens on the main
// thread.
#include "tovask/tbignum.h"

#include <cstdint>

namespace Tovask {

// Congruential generator: state <- 6364136223846793005 · state + 1 mod 2^64. The state keeps at most
// four digits and may then carry a zero top digit; outputs are read from its top stored digit.
const BigDigit* congruentialStep();
// Both return the previous state (a copy taken before the change).
const BigDigit* seedCongruentialGenerator(uint32_t word);
const BigDigit* setCongruentialState(const BigDigit* number);
uint8_t nextCongruentialByte();
uint16_t nextCongruentialShort();
uint32_t nextCongruentialWord();
// r gets a number of exactly `bits` bits (1 to 4096; otherwise -2 and r untouched).
int randomCongruential(BigDigit* r, int bits);

// Squaring generator. -1 (state unchanged) when the seed shares a factor with N, 0 included.
int seedBitGenerator(uint32_t word);
int seedBitGeneratorFrom(const BigDigit* number);
// 0 every time before the first seeding.
int nextBit();
// The first bit drawn is the most significant bit of the result.
uint8_t nextBits8();
uint16_t nextBits16();
uint32_t nextBits32();
int randomSquaring(BigDigit* r, int bits);

// Seeds both generators from the calendar time in seconds, read once for each.
void seedGeneratorsFromTime();

}  // namespace Tovask
