#pragma once
// Unsigned multi-precision integers of up to 4096 bits in plain procedural style: fixed digit arrays,
// free functions and integer result codes. Nothing here throws and nothing allocates except bigAlloc,
// the power tables of the variable-window exponentiations and the optional register bank.
//
// A number is an array of 257 16-bit words: word 0 is the digit count n (0 to 256), words 1 to n the
// base-65536 digits, least significant first. Operations accept numbers with leading zero digits and
// write normalised results; an output may be the same array as an input. Every temporary an operation
// used is cleared through bigWipe before it returns.
#include <cstddef>
#include <cstdint>

namespace Tovask {

using BigDigit = uint16_t;

constexpr int BIG_MAX_DIGITS = 256;
constexpr int BIG_MAX_BITS = 4096;
constexpr int BIG_WORDS = BIG_MAX_DIGITS + 1;
constexpr int BIG_DOUBLE_WORDS = 2 * BIG_MAX_DIGITS + 1;
constexpr int BIG_QUAD_WORDS = 4 * BIG_MAX_DIGITS + 1;
// The largest byte string a number holds, and the longest text bigToText writes (base 2 with its
// prefix, without the terminator).
constexpr size_t BIG_MAX_BYTES = BIG_MAX_BITS / 8;
constexpr size_t BIG_MAX_TEXT = BIG_MAX_BITS + 2;
// The buffer wordToText needs: 32 binary digits and the terminator.
constexpr size_t BIG_WORD_TEXT_SIZE = 33;
// Primes below 65536.
constexpr int BIG_SMALL_PRIME_COUNT = 6542;
constexpr int BIG_DEFAULT_REGISTERS = 16;

using BigNumber = BigDigit[BIG_WORDS];
using BigDouble = BigDigit[BIG_DOUBLE_WORDS];
using BigQuad = BigDigit[BIG_QUAD_WORDS];

// Result codes.
constexpr int BIG_OK = 0;
constexpr int BIG_DIVISION_BY_ZERO = -1;
constexpr int BIG_OVERFLOW = -2;   // result reduced modulo 2^4096, or a size limit passed
constexpr int BIG_UNDERFLOW = -3;  // negative result, given modulo 2^4096
constexpr int BIG_NO_MEMORY = -4;
constexpr int BIG_NO_REGISTER = -5;
constexpr int BIG_BAD_BASE = -6;
constexpr int BIG_EVEN_MODULUS = -7;
constexpr int BIG_NULL_POINTER = -8;

extern const BigNumber BIG_ONE;
extern const BigNumber BIG_TWO;

// Clears `count` (size, address) pairs: sizes 1, 2 and 4 as one store of that width, others byte by
// byte. Pass each size as size_t and each address as void*. The stores cannot be optimised away.
void bigWipe(int count, ...);

// Representation and housekeeping.
int bigCopy(BigDigit* dst, const BigDigit* src);
int bigSwap(BigDigit* a, BigDigit* b);
int bigEqual(const BigDigit* a, const BigDigit* b);
int bigCompare(const BigDigit* a, const BigDigit* b);
int bigSetMax(BigDigit* dst);
int bigFromShort(BigDigit* dst, uint16_t v);
int bigFromWord(BigDigit* dst, uint32_t v);
// -1 for null, -2 when the count exceeds 256, 1 when not normalised, else 0.
int bigCheck(const BigDigit* a);
BigDigit* bigAlloc();
void bigFree(BigDigit* a);
int bigClear(BigDigit* a);
int bigClearDouble(BigDigit* a);
int bigClearQuad(BigDigit* a);
int32_t bigVersion();
const char* bigVersionText();

// The register bank: process-wide numbers on the heap, shared by reference count.
// A count below 1 is refused with -5 and leaves the setting unchanged.
int bigSetRegisterCount(int n);
int bigCreateRegisters();
// Null without a bank or for an index outside the bank as it was created.
BigDigit* bigRegister(int i);
int bigClearRegister(int i);
int bigClearRegisters();
// -5 when there is no bank.
int bigFreeRegisters();
// Seeds both random generators from the time, then takes a share of the register bank.
int bigInit();
int bigExit();

// Arithmetic modulo 2^4096.
int bigAdd(const BigDigit* a, const BigDigit* b, BigDigit* r);
int bigSub(const BigDigit* a, const BigDigit* b, BigDigit* r);
int bigIncrement(BigDigit* a);
int bigDecrement(BigDigit* a);
int bigMul(const BigDigit* a, const BigDigit* b, BigDigit* r);
int bigSquare(const BigDigit* a, BigDigit* r);
// -1 for a zero divisor, leaving q and r untouched. Either output may be null.
int bigDivMod(const BigDigit* a, const BigDigit* b, BigDigit* q, BigDigit* r);
int bigMod(const BigDigit* a, const BigDigit* m, BigDigit* r);
// a mod 2^k; k above 4096 copies a, k of 0 or below gives 0.
int bigModPow2(const BigDigit* a, int k, BigDigit* r);
int bigShiftLeft1(BigDigit* a);
int bigShiftRight1(BigDigit* a);
int bigShift(BigDigit* a, int k);
int bigAddDigit(const BigDigit* a, BigDigit d, BigDigit* r);
int bigSubDigit(const BigDigit* a, BigDigit d, BigDigit* r);
int bigMulDigit(const BigDigit* a, BigDigit d, BigDigit* r);
// The remainder r is written as a number.
int bigDivModDigit(const BigDigit* a, BigDigit d, BigDigit* q, BigDigit* r);
// 0xFFFF for d = 0.
BigDigit bigModDigit(const BigDigit* a, BigDigit d);

// Modular arithmetic; a zero modulus gives -1.
int bigModAdd(const BigDigit* a, const BigDigit* b, BigDigit* r, const BigDigit* m);
int bigModSub(const BigDigit* a, const BigDigit* b, BigDigit* r, const BigDigit* m);
int bigModMul(const BigDigit* a, const BigDigit* b, BigDigit* r, const BigDigit* m);
int bigModSquare(const BigDigit* a, BigDigit* r, const BigDigit* m);
int bigModAddDigit(const BigDigit* a, BigDigit d, BigDigit* r, const BigDigit* m);
int bigModSubDigit(const BigDigit* a, BigDigit d, BigDigit* r, const BigDigit* m);
int bigModMulDigit(const BigDigit* a, BigDigit d, BigDigit* r, const BigDigit* m);
int bigCongruent(const BigDigit* a, const BigDigit* b, const BigDigit* m);
// -m^-1 mod 65536, or -7 for an even (or zero) modulus.
int bigMontInverse(const BigDigit* m);
// Montgomery product a·b·R^-1 mod m with R = 65536^(digits of m); minv from bigMontInverse.
int bigMontMul(const BigDigit* a, const BigDigit* b, BigDigit* r, const BigDigit* m, BigDigit minv);
int bigMontSquare(const BigDigit* a, BigDigit* r, const BigDigit* m, BigDigit minv);
// Every exponentiation: m = 0 gives -1 (and the Montgomery forms -7 for an even m); then m = 1 gives
// 0, e = 0 gives 1 and b = 0 gives 0.
int bigModExp(const BigDigit* b, const BigDigit* e, BigDigit* r, const BigDigit* m);
int bigModExpWindow(const BigDigit* b, const BigDigit* e, BigDigit* r, const BigDigit* m);
int bigMontExpWindow(const BigDigit* b, const BigDigit* e, BigDigit* r, const BigDigit* m);
int bigModExpVarWindow(const BigDigit* b, const BigDigit* e, BigDigit* r, const BigDigit* m);
int bigMontExpVarWindow(const BigDigit* b, const BigDigit* e, BigDigit* r, const BigDigit* m);
int bigModExpDigitBase(BigDigit d, const BigDigit* e, BigDigit* r, const BigDigit* m);
int bigMontExpDigitBase(BigDigit d, const BigDigit* e, BigDigit* r, const BigDigit* m);
int bigModExpDigitExp(const BigDigit* b, BigDigit d, BigDigit* r, const BigDigit* m);
int bigMontExpDigitExp(const BigDigit* b, BigDigit d, BigDigit* r, const BigDigit* m);
// b^(2^k) mod m by k squarings (k below 0 counts as 0).
int bigModExpPow2(const BigDigit* b, int k, BigDigit* r, const BigDigit* m);
// The width of the variable window for an exponent of n bits.
int bigWindowWidth(int n);

// Bits.
int bigBitLength(const BigDigit* a);
int bigSetBit(BigDigit* a, int k);
int bigTestBit(const BigDigit* a, int k);
int bigClearBit(BigDigit* a, int k);
int bigAnd(const BigDigit* a, const BigDigit* b, BigDigit* r);
int bigOr(const BigDigit* a, const BigDigit* b, BigDigit* r);
int bigXor(const BigDigit* a, const BigDigit* b, BigDigit* r);

// Number theory.
int bigGcd(const BigDigit* a, const BigDigit* b, BigDigit* r);
// g = su·u·a + sv·v·b with u, v magnitudes and su, sv signs (1 or -1).
int bigExtendedGcd(const BigDigit* a, const BigDigit* b, BigDigit* g, BigDigit* u, int* su, BigDigit* v,
                   int* sv);
int bigModInverse(const BigDigit* a, const BigDigit* m, BigDigit* g, BigDigit* inv);
int bigLcm(const BigDigit* a, const BigDigit* b, BigDigit* r);
// 1 and the root (when root is not null) for a perfect square, else 0 with root untouched.
int bigIsSquare(const BigDigit* a, BigDigit* root);
int bigSqrt(const BigDigit* a, BigDigit* r);
// The Jacobi symbol for odd n; for even n (0 included) the Kronecker symbol, which extends it.
int bigJacobi(const BigDigit* a, const BigDigit* n);
// A square root of a modulo an odd prime p (2 is accepted too). -1 when a is not a residue, and also
// whenever p is not prime and no root turns up: the non-residue search ends below 65536 and below p,
// and a returned root is always checked.
int bigModSqrtPrime(const BigDigit* a, const BigDigit* p, BigDigit* r);
int bigModSqrtProduct(const BigDigit* a, const BigDigit* p, const BigDigit* q, BigDigit* r);
struct BigResidue {
    const BigDigit* remainder;
    const BigDigit* modulus;
};
// 1 for count 0 (r = 0), 2 when two moduli are not coprime, -1 for a zero modulus, -2 when the
// product of the moduli passes 4096 bits.
int bigChineseRemainder(int count, const BigResidue* pairs, BigDigit* r);
// factors[0] is p - 1, factors[1 .. count] its distinct prime factors. -1 for an odd p - 1, a zero
// factor, and when no candidate below p and below 65536 qualifies (p not prime, or wrong factors).
int bigPrimitiveRoot(int count, const BigDigit* const* factors, BigDigit* r);
int bigSmallFactor(const BigDigit* a, int count);
// r = a with its factors of 2 divided out; returns how many. 0 gives 0 and r = 0.
int bigTwoAdic(const BigDigit* a, BigDigit* r);
int bigIsProbablePrime(const BigDigit* a, int count, int rounds);
// The primes up to limit into out: out[0] the count, then the primes. capacity counts every entry of
// out; when the primes do not fit, the ones that do are written and -2 returned. -8 for null out.
int bigSmallPrimes(uint32_t limit, uint32_t* out, int capacity);
uint32_t intSqrt(uint32_t v);

// Conversion. The static buffers are overwritten by the next call.
// Digits most significant first, "0" for zero; the prefix flag adds "0b", "0" or "0x" for base 2, 8
// and 16. Null for a base outside 2 to 16.
const char* bigToText(const BigDigit* a, int base, int prefix);
const char* bigToHex(const BigDigit* a);
const char* bigToDecimal(const BigDigit* a);
const char* bigToOctal(const BigDigit* a);
const char* bigToBinary(const BigDigit* a);
// Leading white space and then a "0x" or "0b" (any case, whatever the base) are skipped; white space
// between digits is skipped too. Reading stops at the first character that is not a hex digit or not
// below the base. -8 for null, -6 for a base outside 2 to 16, -2 when the value passed 4096 bits.
int bigFromText(const char* text, int base, BigDigit* r);
const uint8_t* bigToBytes(const BigDigit* a, size_t* count);
// More than 512 bytes: the low 512 are taken and -2 returned.
int bigFromBytes(const uint8_t* bytes, size_t count, BigDigit* r);
// buffer holds BIG_WORD_TEXT_SIZE characters; null for a base outside 2 to 16.
char* wordToText(uint32_t v, int base, char* buffer);
char* reverseText(char* text);
char* lowerText(char* text);
char* upperText(char* text);
int toLowerChar(int c);
int toUpperChar(int c);

}  // namespace Tovask
