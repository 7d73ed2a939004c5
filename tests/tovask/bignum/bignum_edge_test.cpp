// The big-number module's housekeeping, its documented edges and its memory rules.
#include "cases.h"

#include "tovask/tbignum.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace Tovask;
using bignum_test::Num;
using bignum_test::sameNumber;

// A number is an array of 16-bit digits: element 0 holds how many are in use, and the digits
// follow from element 1, the lowest first. Num takes its text as hex, so "10000" is 65536, and a
// Num without text is zero.
TEST(BigNumberEdges, DocumentedEdgeCases) {
    Num max, r;
    bigSetMax(max);
    EXPECT_EQ(max.v[0], 256);
    EXPECT_EQ(bigAdd(max, BIG_ONE, r), BIG_OVERFLOW);
    EXPECT_TRUE(sameNumber(r, "0"));
    Num zero;
    // Results wrap modulo 2^4096: zero minus one gives the largest number together with the
    // underflow code, just as the largest plus one gave zero with the overflow code.
    EXPECT_EQ(bigSub(zero, BIG_ONE, r), BIG_UNDERFLOW);
    EXPECT_EQ(bigCompare(r, max), 0);
    // These two work in place. The increment wraps max to zero and the decrement wraps it back,
    // which is why the bit length is 4096 again afterwards.
    EXPECT_EQ(bigIncrement(max), BIG_OVERFLOW);
    EXPECT_TRUE(sameNumber(max, "0"));
    EXPECT_EQ(bigDecrement(max), BIG_UNDERFLOW);
    EXPECT_EQ(bigBitLength(max), 4096);

    // 0x10000 has 17 bits. A right shift by exactly 17 empties it and still counts as success; 18
    // is more than its length and reports underflow. Both leave zero.
    Num a("10000");
    EXPECT_EQ(bigShift(a, -17), 0);
    EXPECT_TRUE(sameNumber(a, "0"));
    Num b("10000");
    EXPECT_EQ(bigShift(b, -18), BIG_UNDERFLOW);
    EXPECT_TRUE(sameNumber(b, "0"));
    Num one("1");
    EXPECT_EQ(bigShift(one, 4096), BIG_OVERFLOW);

    // The value returned is the negated inverse of the lowest digit modulo 2^16, which an even
    // number does not have. 0x10001 has the lowest digit 1, and 1 x 0xFFFF is -1 modulo 65536.
    Num even("10"), fermat("10001");
    EXPECT_EQ(bigMontInverse(even), BIG_EVEN_MODULUS);
    EXPECT_EQ(bigMontInverse(fermat), 0xFFFF);

    Num base("1234"), e0, m1("1"), m("3e9"), e("5");
    EXPECT_EQ(bigModExp(base, e0, r, m), 0);
    EXPECT_TRUE(sameNumber(r, "1"));
    EXPECT_EQ(bigModExp(base, e, r, m1), 0);
    EXPECT_TRUE(sameNumber(r, "0"));
    // The order of the special inputs: m = 1 before e = 0 before b = 0.
    EXPECT_EQ(bigModExp(zero, e0, r, m1), 0);
    EXPECT_TRUE(sameNumber(r, "0"));
    EXPECT_EQ(bigModExp(zero, e0, r, m), 0);
    EXPECT_TRUE(sameNumber(r, "1"));
    EXPECT_EQ(bigModExp(zero, e, r, m), 0);
    EXPECT_TRUE(sameNumber(r, "0"));

    Num p1("fff1"), p2("10001"), c("ffff");
    EXPECT_EQ(bigSmallFactor(p1, 6542), 1) << "65521 is the last table prime";
    EXPECT_EQ(bigIsProbablePrime(p1, 6542, 0), 1);
    EXPECT_EQ(bigSmallFactor(p2, 6542), 0) << "65537 is past the table, so Miller-Rabin decides";
    EXPECT_EQ(bigIsProbablePrime(p2, 6542, 0), 1);
    EXPECT_EQ(bigIsProbablePrime(c, 6542, 0), 0);
    EXPECT_EQ(bigIsProbablePrime(BIG_ONE, 6542, 0), 0);

    // The x does not end the reading: base 10 takes the digits 0 and 1, and F, being no decimal
    // digit, adds nothing, so the value is 1.
    EXPECT_EQ(bigFromText("0x1F", 10, r), 0);
    EXPECT_TRUE(sameNumber(r, "1"));
    Num ff("ff");
    EXPECT_STREQ(bigToText(ff, 16, 1), "0xff");
    // Starts at a wrong value to show that the call writes it. Zero comes out as one zero byte,
    // not as an empty run.
    size_t count = 99;
    const uint8_t* bytes = bigToBytes(zero, &count);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(bytes[0], 0);

    EXPECT_EQ(intSqrt(0), 0u);
    // The root is rounded down: 65535 squared is 4294836225, while 65536 squared is 2^32, one
    // above the input.
    EXPECT_EQ(intSqrt(0xFFFFFFFFu), 65535u);
}

TEST(BigNumberEdges, UnnormalisedInputsAreAcceptedAndResultsNormalised) {
    // 5 with three leading zero digits, and 3 with garbage past its count.
    BigNumber five = {4, 5, 0, 0, 0};
    BigNumber three = {1, 3, 0x7777, 0x7777};
    // 1 means usable but with leading zero digits, and 0 means normalised. Digits past the count
    // do not matter, so three passes as normalised. The negative codes further down are for a null
    // pointer and for a count above 256.
    EXPECT_EQ(bigCheck(five), 1);
    EXPECT_EQ(bigCheck(three), 0);
    Num r;
    bigAdd(five, three, r);
    EXPECT_TRUE(sameNumber(r, "8"));
    bigMul(five, three, r);
    EXPECT_TRUE(sameNumber(r, "f"));
    Num q;
    bigDivMod(five, three, q, r);
    EXPECT_TRUE(sameNumber(q, "1"));
    EXPECT_TRUE(sameNumber(r, "2"));
    EXPECT_EQ(bigEqual(five, Num("5")), 1);
    EXPECT_EQ(bigCompare(five, three), 1);
    BigNumber zeroDigits = {3, 0, 0, 0};
    EXPECT_EQ(bigEqual(zeroDigits, Num()), 1);
    // Copying normalises too: the count drops from 4 to 1.
    bigCopy(r, five);
    EXPECT_EQ(r.v[0], 1);
    EXPECT_EQ(bigCheck(nullptr), -1);
    BigNumber tooLong = {300};
    EXPECT_EQ(bigCheck(tooLong), -2);
}

TEST(BigNumberEdges, Housekeeping) {
    EXPECT_EQ(bigVersion(), 33751155);
    EXPECT_STREQ(bigVersionText(), "2.03s");
    Num r;
    bigFromShort(r, 0);
    EXPECT_EQ(r.v[0], 0);
    // 0x10000 takes two digits, 0 and then 1. Writing 0xFFFF over it must bring the count back to
    // 1, or the old upper digit would still belong to the number.
    bigFromWord(r, 0x10000);
    EXPECT_TRUE(sameNumber(r, "10000"));
    bigFromWord(r, 0xFFFF);
    EXPECT_EQ(r.v[0], 1);
    Num a("123456789abcdef"), b("42");
    EXPECT_EQ(bigSwap(a, b), 0);
    EXPECT_TRUE(sameNumber(a, "42"));
    EXPECT_TRUE(sameNumber(b, "123456789abcdef"));
    BigDigit* heap = bigAlloc();
    ASSERT_NE(heap, nullptr);
    EXPECT_EQ(heap[0], 0);
    bigFree(heap);
    bigFree(nullptr);

    BigDouble d;
    // Filled with a nonzero pattern first, so that a digit the clearing misses shows up.
    memset(d, 0xAB, sizeof d);
    bigClearDouble(d);
    for (BigDigit w : d) ASSERT_EQ(w, 0);
    BigQuad qd;
    memset(qd, 0xAB, sizeof qd);
    bigClearQuad(qd);
    for (BigDigit w : qd) ASSERT_EQ(w, 0);
}

TEST(BigNumberEdges, WipeClearsEveryPairWhateverItsSize) {
    uint8_t one = 0xFF;
    uint16_t two = 0xFFFF;
    uint32_t four = 0xFFFFFFFF;
    BigNumber number;
    memset(number, 0xFF, sizeof number);
    alignas(4) uint8_t raw[12];
    memset(raw, 0xFF, sizeof raw);
    // The first argument is the number of size and address pairs that follow and has to match
    // them.
    bigWipe(5, sizeof one, static_cast<void*>(&one), sizeof two, static_cast<void*>(&two), sizeof four,
            static_cast<void*>(&four), sizeof number, static_cast<void*>(number), size_t(4),
            static_cast<void*>(raw + 1));  // a 4-byte size at an odd address
    EXPECT_EQ(one, 0);
    EXPECT_EQ(two, 0);
    EXPECT_EQ(four, 0u);
    for (BigDigit w : number) ASSERT_EQ(w, 0);
    // Only bytes 1 to 4 were named, so their neighbours on both sides must keep their value.
    EXPECT_EQ(raw[0], 0xFF);
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(raw[i], 0) << i;
    EXPECT_EQ(raw[5], 0xFF);
    bigWipe(1, size_t(8), static_cast<void*>(nullptr));  // a null address is skipped
}

TEST(BigNumberEdges, RegisterBankChecksTheCreatedSize) {
    // Expects that no bank exists yet, so a test that leaves one behind would break these checks.
    // A count of zero is refused as well.
    EXPECT_EQ(bigRegister(0), nullptr);
    EXPECT_EQ(bigClearRegister(0), BIG_NO_REGISTER);
    EXPECT_EQ(bigClearRegisters(), BIG_NO_REGISTER);
    EXPECT_EQ(bigFreeRegisters(), BIG_NO_REGISTER);
    EXPECT_EQ(bigSetRegisterCount(0), BIG_NO_REGISTER);

    ASSERT_EQ(bigSetRegisterCount(4), 0);
    ASSERT_EQ(bigCreateRegisters(), 0);
    // A larger setting after creation must not open indexes the bank does not have.
    ASSERT_EQ(bigSetRegisterCount(100), 0);
    EXPECT_NE(bigRegister(3), nullptr);
    EXPECT_EQ(bigRegister(4), nullptr);
    EXPECT_EQ(bigRegister(-1), nullptr);
    EXPECT_EQ(bigClearRegister(4), BIG_NO_REGISTER);

    BigDigit* reg = bigRegister(2);
    bigFromWord(reg, 0x12345678);
    // Creating again only adds a user: the registers keep their address and contents. Each
    // creation needs its own free, and the bank goes away with the last one.
    ASSERT_EQ(bigCreateRegisters(), 0) << "a second user shares the bank";
    EXPECT_EQ(bigRegister(2), reg);
    EXPECT_TRUE(sameNumber(bigRegister(2), "12345678"));
    EXPECT_EQ(bigClearRegister(2), 0);
    EXPECT_EQ(bigRegister(2)[0], 0);
    bigFromWord(bigRegister(1), 7);
    EXPECT_EQ(bigClearRegisters(), 0);
    EXPECT_EQ(bigRegister(1)[0], 0);

    EXPECT_EQ(bigFreeRegisters(), 0);
    EXPECT_NE(bigRegister(0), nullptr) << "still one user";
    EXPECT_EQ(bigFreeRegisters(), 0);
    EXPECT_EQ(bigRegister(0), nullptr);

    // The next bank takes the current setting.
    ASSERT_EQ(bigInit(), 0);
    EXPECT_NE(bigRegister(99), nullptr);
    EXPECT_EQ(bigRegister(100), nullptr);
    EXPECT_EQ(bigExit(), 0);
    EXPECT_EQ(bigRegister(0), nullptr);
    // The setting outlives the bank, so the default is put back for whatever test runs next.
    bigSetRegisterCount(BIG_DEFAULT_REGISTERS);
}

TEST(BigNumberEdges, ByteInputIsBoundedByTheNumberSize) {
    // A number with guard words behind it: 513 and 514 bytes must not reach them.
    struct Guarded {
        // The guard has the same element type and follows directly, so a digit written past the
        // number's end lands in it.
        BigNumber number;
        BigDigit guard[4];
    } g;
    for (size_t count : {size_t(512), size_t(513), size_t(514), size_t(2000)}) {
        SCOPED_TRACE(count);
        std::vector<uint8_t> bytes(count, 0xEE);
        bytes.back() = 0x01;
        for (BigDigit& w : g.guard) w = 0x5A5A;
        // 512 bytes fill the 256 digits exactly. The bytes come highest first, so longer input
        // loses its leading bytes: the last two, EE 01, still form the lowest digit, and the call
        // reports overflow.
        EXPECT_EQ(bigFromBytes(bytes.data(), count, g.number), count > 512 ? BIG_OVERFLOW : 0);
        for (BigDigit w : g.guard) ASSERT_EQ(w, 0x5A5A);
        EXPECT_EQ(g.number[0], 256);
        EXPECT_EQ(g.number[1], 0xEE01);
        EXPECT_EQ(g.number[256], 0xEEEE);
    }
    Num r;
    EXPECT_EQ(bigFromBytes(nullptr, 3, r), BIG_NULL_POINTER);
    EXPECT_EQ(bigFromText(nullptr, 10, r), BIG_NULL_POINTER);
    EXPECT_EQ(bigFromText("12", 17, r), BIG_BAD_BASE);
    EXPECT_EQ(bigToBytes(nullptr, nullptr), nullptr);
}

TEST(BigNumberEdges, TextBufferHoldsTheLongestText) {
    Num max;
    bigSetMax(max);
    const char* binary = bigToText(max, 2, 1);
    ASSERT_NE(binary, nullptr);
    // Base 2 gives the most digits: 4096 ones and the prefix 0b make 4098 characters.
    EXPECT_EQ(strlen(binary), BIG_MAX_TEXT);
    EXPECT_EQ(std::string(binary, 3), "0b1");
    EXPECT_EQ(std::string(bigToBinary(max)), std::string(4096, '1'));
    EXPECT_EQ(std::string(bigToHex(max)), std::string(1024, 'f'));
    Num back;
    EXPECT_EQ(bigFromText(bigToDecimal(max), 10, back), 0);
    EXPECT_EQ(bigCompare(back, max), 0);
    EXPECT_EQ(bigFromText(bigToOctal(max), 8, back), 0);
    EXPECT_EQ(bigCompare(back, max), 0);
    EXPECT_STREQ(bigToText(Num("8"), 8, 1), "010");
    EXPECT_STREQ(bigToText(Num(), 2, 1), "0b0");
    EXPECT_STREQ(bigToText(Num("5"), 10, 1), "5") << "no prefix for base 10";
}

TEST(BigNumberEdges, TextHelpers) {
    char buffer[BIG_WORD_TEXT_SIZE];
    EXPECT_STREQ(wordToText(0xFFFFFFFFu, 2, buffer), std::string(32, '1').c_str());
    EXPECT_STREQ(wordToText(0, 16, buffer), "0");
    EXPECT_STREQ(wordToText(255, 16, buffer), "ff");
    EXPECT_STREQ(wordToText(4294967295u, 10, buffer), "4294967295");
    EXPECT_EQ(wordToText(5, 1, buffer), nullptr);
    EXPECT_EQ(wordToText(5, 17, buffer), nullptr);
    // The helpers change the text in place, so each check starts from what the one before left:
    // lower case, then upper case, then reversed.
    char text[] = "AbC\xB0z";
    EXPECT_STREQ(lowerText(text), "abc\xB0z");
    EXPECT_STREQ(upperText(text), "ABC\xB0Z");
    // The literal is split because a C right after \xB0 would be read as another hex digit of the
    // escape.
    EXPECT_STREQ(reverseText(text),
                 "Z\xB0"
                 "CBA");
    EXPECT_EQ(toLowerChar(0xC1), 0xC1) << "CP949 lead bytes pass unchanged";
    EXPECT_EQ(toUpperChar('q'), 'Q');
    char empty[] = "";
    EXPECT_STREQ(reverseText(empty), "");
}

TEST(BigNumberEdges, UndefinedInputsEndWithoutEndlessSearch) {
    Num r;
    // Jacobi for even n is the Kronecker symbol: (a/2) by a mod 8, (a/0) is 1 only for a = 1.
    EXPECT_EQ(bigJacobi(Num("3"), Num("2")), -1);
    // 7 is -1 modulo 8 and gives 1, while 3 gives -1. 4 shares the factor 2 and gives 0.
    EXPECT_EQ(bigJacobi(Num("7"), Num("2")), 1);
    EXPECT_EQ(bigJacobi(Num("4"), Num("2")), 0);
    EXPECT_EQ(bigJacobi(Num("1"), Num("0")), 1);
    EXPECT_EQ(bigJacobi(Num("2"), Num("0")), 0);
    // 49 is a square, so every Jacobi symbol modulo it is 0 or 1: no non-residue exists to find.
    Num p49("31"), a("2");
    // For a composite modulus -1 does not prove that there is no root: 10 x 10 = 100 is 2 modulo
    // 49, yet the answer is -1.
    EXPECT_EQ(bigModSqrtPrime(a, p49, r), -1);
    EXPECT_EQ(bigModSqrtPrime(Num("4"), Num("10"), r), -1);
    EXPECT_EQ(bigModSqrtPrime(Num("4"), Num("0"), r), BIG_DIVISION_BY_ZERO);
    // A large square of a prime: the candidate search stops at its limit.
    Num prime("fffffffb"), square;
    bigSquare(prime, square);
    EXPECT_EQ(bigModSqrtPrime(Num("5"), square, r), -1);
    // Zero can be halved without end, so it needs an answer of its own: 0, with zero left in r.
    EXPECT_EQ(bigTwoAdic(Num(), r), 0);
    EXPECT_TRUE(sameNumber(r, "0"));
}
