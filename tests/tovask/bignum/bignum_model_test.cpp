// The big-number operations against results computed offline with Python integers (cases.txt).
#include "cases.h"

#include "tovask/tbignum.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace Tovask;
using bignum_test::Case;
using bignum_test::cases;
using bignum_test::Num;
using bignum_test::sameNumber;

// Runs the big-number operations on rows of cases.txt and compares both the returned value and the
// resulting digits with the stored ones. Each loop takes the rows of one operation, builds numbers
// from their hex fields, calls the function and checks the output with sameNumber, which also
// compares the digit count. Fields are positional and their layout differs between operations, so
// a loop and its rows must change together. Many calls are repeated with the output placed over an
// input, after the checks that still need that input. TRACE_CASE belongs inside the loop body,
// because its trace ends with the enclosing scope.
#define TRACE_CASE(c) SCOPED_TRACE("cases.txt line " + std::to_string((c).line))

namespace {

using Binary = int (*)(const BigDigit*, const BigDigit*, BigDigit*);
using Unary = int (*)(BigDigit*);
using WithDigit = int (*)(const BigDigit*, BigDigit, BigDigit*);

// Checks a two-operand operation into a fresh output and into each operand in place.
void checkBinary(const char* op, Binary fn) {
    // This trace lasts for the whole function, so a failure names the operation as well as the
    // row.
    SCOPED_TRACE(op);
    for (const Case& c : cases(op)) {
        TRACE_CASE(c);
        Num a(c.f[0]), b(c.f[1]), r;
        EXPECT_EQ(fn(a, b, r), c.i(3));
        EXPECT_TRUE(sameNumber(r, c.f[2]));
        // A separate copy takes the in-place result, so a still holds the original operand for the
        // call below that overwrites inB.
        Num inA(c.f[0]);
        EXPECT_EQ(fn(inA, b, inA), c.i(3));
        EXPECT_TRUE(sameNumber(inA, c.f[2]));
        Num inB(c.f[1]);
        EXPECT_EQ(fn(a, inB, inB), c.i(3));
        EXPECT_TRUE(sameNumber(inB, c.f[2]));
    }
}

// For operations that overwrite their only operand. A row holds the input, the expected result and
// the expected return code, so there is no separate output to check.
void checkUnary(const char* op, Unary fn) {
    SCOPED_TRACE(op);
    for (const Case& c : cases(op)) {
        TRACE_CASE(c);
        Num a(c.f[0]);
        EXPECT_EQ(fn(a), c.i(2));
        EXPECT_TRUE(sameNumber(a, c.f[1]));
    }
}

// For operations whose second operand is a single digit. That digit is parsed as decimal while the
// numbers are hex: "10" means ten in field 1 but sixteen in field 0. The in-place call comes last
// because it destroys a.
void checkWithDigit(const char* op, WithDigit fn) {
    SCOPED_TRACE(op);
    for (const Case& c : cases(op)) {
        TRACE_CASE(c);
        Num a(c.f[0]), r;
        EXPECT_EQ(fn(a, BigDigit(c.i(1)), r), c.i(3));
        EXPECT_TRUE(sameNumber(r, c.f[2]));
        EXPECT_EQ(fn(a, BigDigit(c.i(1)), a), c.i(3));
        EXPECT_TRUE(sameNumber(a, c.f[2]));
    }
}

}  // namespace

TEST(BigNumberModel, AdditionSubtractionMultiplication) {
    checkBinary("add", bigAdd);
    checkBinary("sub", bigSub);
    checkBinary("mul", bigMul);
    checkUnary("inc", bigIncrement);
    checkUnary("dec", bigDecrement);
    checkWithDigit("addd", bigAddDigit);
    checkWithDigit("subd", bigSubDigit);
    checkWithDigit("muld", bigMulDigit);
    // Squaring takes one operand and a separate output, which fits none of the three helper
    // signatures, so the loop is written out here.
    for (const Case& c : cases("sqr")) {
        TRACE_CASE(c);
        Num a(c.f[0]), r;
        EXPECT_EQ(bigSquare(a, r), c.i(2));
        EXPECT_TRUE(sameNumber(r, c.f[1]));
        EXPECT_EQ(bigSquare(a, a), c.i(2));
        EXPECT_TRUE(sameNumber(a, c.f[1]));
    }
}

TEST(BigNumberModel, Shifts) {
    checkUnary("shl1", bigShiftLeft1);
    checkUnary("shr1", bigShiftRight1);
    for (const Case& c : cases("shift")) {
        TRACE_CASE(c);
        Num a(c.f[0]);
        EXPECT_EQ(bigShift(a, c.i(1)), c.i(3));
        EXPECT_TRUE(sameNumber(a, c.f[2]));
    }
    for (const Case& c : cases("modpow2")) {
        TRACE_CASE(c);
        Num a(c.f[0]), r;
        // These rows have no return code column: the call must give 0 for each of them, and field
        // 2 is the result.
        EXPECT_EQ(bigModPow2(a, c.i(1), r), 0);
        EXPECT_TRUE(sameNumber(r, c.f[2]));
        EXPECT_EQ(bigModPow2(a, c.i(1), a), 0);
        EXPECT_TRUE(sameNumber(a, c.f[2]));
    }
}

TEST(BigNumberModel, DivisionMatchesModelAndIdentity) {
    for (const Case& c : cases("divmod")) {
        TRACE_CASE(c);
        Num a(c.f[0]), b(c.f[1]), q, r;
        if (c.i(4) == BIG_DIVISION_BY_ZERO) {
            // The outputs are preset to two different values, so a write to either one, or a swap
            // of the two, shows up. The later bigMod call is checked by its return code alone, and
            // the continue skips the identity below, which needs a quotient.
            bigFromWord(q, 0xDEADBEEF);
            bigFromWord(r, 0xCAFEF00D);
            EXPECT_EQ(bigDivMod(a, b, q, r), BIG_DIVISION_BY_ZERO);
            EXPECT_TRUE(sameNumber(q, "deadbeef")) << "outputs stay untouched";
            EXPECT_TRUE(sameNumber(r, "cafef00d"));
            EXPECT_EQ(bigMod(a, b, r), BIG_DIVISION_BY_ZERO);
            continue;
        }
        // Stops the test on failure, since the checks below build on q and r, and a fresh Num sets
        // only its digit count.
        ASSERT_EQ(bigDivMod(a, b, q, r), 0);
        EXPECT_TRUE(sameNumber(q, c.f[2]));
        EXPECT_TRUE(sameNumber(r, c.f[3]));
        // a = q·b + r with r < b, through the module's own operations.
        Num back;
        // With a = 17 and b = 5, q = 3 and r = 2 give back 15 + 2 = 17. The comparison of r with b
        // is needed as well: q = 2 and r = 7 also add up to 17, but 7 is not below 5.
        bigMul(q, b, back);
        bigAdd(back, r, back);
        EXPECT_EQ(bigCompare(back, a), 0);
        EXPECT_EQ(bigCompare(r, b), -1);
        Num rOnly;
        EXPECT_EQ(bigMod(a, b, rOnly), 0);
        EXPECT_TRUE(sameNumber(rOnly, c.f[3]));
        // In place: quotient into the dividend, remainder into the divisor.
        Num inA(c.f[0]), inB(c.f[1]);
        // Each argument is input and output at once here, so an implementation that writes the
        // quotient before it has finished reading the dividend fails. The original a and b stay
        // intact for the digit check below.
        ASSERT_EQ(bigDivMod(inA, inB, inA, inB), 0);
        EXPECT_TRUE(sameNumber(inA, c.f[2]));
        EXPECT_TRUE(sameNumber(inB, c.f[3]));
        // A single-digit divisor takes the short path and agrees with the digit division.
        if (b.v[0] == 1) {
            // Element 0 of a number is its digit count and element 1 its lowest digit, so b.v[1]
            // is the whole divisor here. The remainder comes back as a full number, which allows
            // the direct comparison with r.
            Num dq, dr;
            ASSERT_EQ(bigDivModDigit(a, b.v[1], dq, dr), 0);
            EXPECT_EQ(bigCompare(dq, q), 0);
            EXPECT_EQ(bigCompare(dr, r), 0);
        }
    }
    for (const Case& c : cases("divmodd")) {
        TRACE_CASE(c);
        Num a(c.f[0]), q, r;
        EXPECT_EQ(bigDivModDigit(a, BigDigit(c.i(1)), q, r), c.i(4));
        if (c.i(4) == 0) {
            EXPECT_TRUE(sameNumber(q, c.f[2]));
            EXPECT_TRUE(sameNumber(r, c.f[3]));
        }
    }
    for (const Case& c : cases("modd")) {
        TRACE_CASE(c);
        Num a(c.f[0]);
        // The remainder itself is the return value, so there is neither an output number nor a
        // separate code to check.
        EXPECT_EQ(bigModDigit(a, BigDigit(c.i(1))), c.i(2));
    }
}

TEST(BigNumberModel, ModularArithmetic) {
    using Mod2 = int (*)(const BigDigit*, const BigDigit*, BigDigit*, const BigDigit*);
    // The functions share one signature in which the result comes before the modulus. All four
    // parameters are digit pointers, so the compiler would not notice the two being exchanged.
    const std::pair<const char*, Mod2> ops[] = {
        {"modadd", bigModAdd}, {"modsub", bigModSub}, {"modmul", bigModMul}};
    for (const auto& [op, fn] : ops) {
        SCOPED_TRACE(op);
        for (const Case& c : cases(op)) {
            TRACE_CASE(c);
            Num a(c.f[0]), b(c.f[1]), m(c.f[2]), r;
            EXPECT_EQ(fn(a, b, r, m), c.i(4));
            // A nonzero code means there is no result to compare. Otherwise the call is repeated
            // with a as its own output, last, because that overwrites the operand.
            if (c.i(4) == 0) {
                EXPECT_TRUE(sameNumber(r, c.f[3]));
                EXPECT_EQ(fn(a, b, a, m), 0);
                EXPECT_TRUE(sameNumber(a, c.f[3]));
            }
        }
    }
    for (const Case& c : cases("modsqr")) {
        TRACE_CASE(c);
        Num a(c.f[0]), m(c.f[1]), r;
        EXPECT_EQ(bigModSquare(a, r, m), c.i(3));
        if (c.i(3) == 0) {
            EXPECT_TRUE(sameNumber(r, c.f[2]));
        }
    }
    using ModDigit = int (*)(const BigDigit*, BigDigit, BigDigit*, const BigDigit*);
    const std::pair<const char*, ModDigit> digitOps[] = {
        {"modaddd", bigModAddDigit}, {"modsubd", bigModSubDigit}, {"modmuld", bigModMulDigit}};
    for (const auto& [op, fn] : digitOps) {
        SCOPED_TRACE(op);
        for (const Case& c : cases(op)) {
            TRACE_CASE(c);
            Num a(c.f[0]), m(c.f[2]), r;
            // Unlike the rows above, these carry no return code: success is required for each one.
            // The fields are the number, the decimal digit, the modulus and the result.
            EXPECT_EQ(fn(a, BigDigit(c.i(1)), r, m), 0);
            EXPECT_TRUE(sameNumber(r, c.f[3]));
        }
    }
    for (const Case& c : cases("congruent")) {
        TRACE_CASE(c);
        Num a(c.f[0]), b(c.f[1]), m(c.f[2]);
        EXPECT_EQ(bigCongruent(a, b, m), c.i(3));
    }
}

TEST(BigNumberModel, Montgomery) {
    for (const Case& c : cases("montinv")) {
        TRACE_CASE(c);
        Num m(c.f[0]);
        // Takes the modulus alone and returns its answer directly, which is compared with a
        // decimal field.
        EXPECT_EQ(bigMontInverse(m), c.i(1));
    }
    for (const Case& c : cases("montmul")) {
        TRACE_CASE(c);
        Num a(c.f[0]), b(c.f[1]), m(c.f[2]), r;
        // The digit argument comes from the row and not from bigMontInverse, so an error in that
        // function cannot cause or hide a failure here.
        EXPECT_EQ(bigMontMul(a, b, r, m, BigDigit(c.i(3))), c.i(5));
        if (c.i(5) == 0) {
            EXPECT_TRUE(sameNumber(r, c.f[4]));
        }
    }
    for (const Case& c : cases("montsqr")) {
        TRACE_CASE(c);
        Num a(c.f[0]), m(c.f[1]), r;
        EXPECT_EQ(bigMontSquare(a, r, m, BigDigit(c.i(2))), c.i(4));
        if (c.i(4) == 0) {
            EXPECT_TRUE(sameNumber(r, c.f[3]));
            EXPECT_EQ(bigMontSquare(a, a, m, BigDigit(c.i(2))), 0);
            EXPECT_TRUE(sameNumber(a, c.f[3]));
        }
    }
}

TEST(BigNumberModel, Exponentiation) {
    using Exp = int (*)(const BigDigit*, const BigDigit*, BigDigit*, const BigDigit*);
    // Rows of the single "exp" section name their variant in field 0, and this table maps the name
    // to the function. The lookup with at throws for a name that is not listed, so a misspelt row
    // cannot pass unnoticed.
    const std::map<std::string, Exp> variants = {{"modexp", bigModExp},
                                                 {"modwin", bigModExpWindow},
                                                 {"montwin", bigMontExpWindow},
                                                 {"modvar", bigModExpVarWindow},
                                                 {"montvar", bigMontExpVarWindow}};
    for (const Case& c : cases("exp")) {
        TRACE_CASE(c);
        SCOPED_TRACE(c.f[0]);
        Exp fn = variants.at(c.f[0]);
        Num b(c.f[1]), e(c.f[2]), m(c.f[3]), r;
        EXPECT_EQ(fn(b, e, r, m), c.i(5));
        if (c.i(5) == 0) {
            EXPECT_TRUE(sameNumber(r, c.f[4]));
        }
        // The limit is in bits: a 1024-bit modulus gets the second run, a 2048-bit one does not.
        // The run overwrites b, so it must stay the last use of the base.
        if (c.i(5) == 0 && bigBitLength(m) <= 1100) {  // in place too, where it is cheap
            EXPECT_EQ(fn(b, e, b, m), 0);
            EXPECT_TRUE(sameNumber(b, c.f[4]));
        }
    }
    for (const Case& c : cases("winwidth")) {
        TRACE_CASE(c);
        EXPECT_EQ(bigWindowWidth(c.i(0)), c.i(1));
    }
    for (const Case& c : cases("expdb")) {
        TRACE_CASE(c);
        // Field 0 picks the function: "mont" selects the Montgomery one and any other text the
        // plain one. Here the base is the single digit and the exponent a full number.
        auto fn = c.f[0] == "mont" ? bigMontExpDigitBase : bigModExpDigitBase;
        Num e(c.f[2]), m(c.f[3]), r;
        EXPECT_EQ(fn(BigDigit(c.i(1)), e, r, m), c.i(5));
        if (c.i(5) == 0) {
            EXPECT_TRUE(sameNumber(r, c.f[4]));
        }
    }
    for (const Case& c : cases("expde")) {
        TRACE_CASE(c);
        // The mirror of the loop above, with a full base and a single-digit exponent. The row
        // layout is the same in both: kind, base, exponent, modulus, result, code.
        auto fn = c.f[0] == "mont" ? bigMontExpDigitExp : bigModExpDigitExp;
        Num b(c.f[1]), m(c.f[3]), r;
        EXPECT_EQ(fn(b, BigDigit(c.i(2)), r, m), c.i(5));
        if (c.i(5) == 0) {
            EXPECT_TRUE(sameNumber(r, c.f[4]));
        }
    }
    for (const Case& c : cases("exppow2")) {
        TRACE_CASE(c);
        Num b(c.f[0]), m(c.f[2]), r;
        EXPECT_EQ(bigModExpPow2(b, c.i(1), r, m), c.i(4));
        if (c.i(4) == 0) {
            EXPECT_TRUE(sameNumber(r, c.f[3]));
        }
    }
}

TEST(BigNumberModel, Bits) {
    for (const Case& c : cases("bitlen")) {
        TRACE_CASE(c);
        Num a(c.f[0]);
        EXPECT_EQ(bigBitLength(a), c.i(1));
    }
    for (const Case& c : cases("setbit")) {
        TRACE_CASE(c);
        Num a(c.f[0]);
        // The bit is changed in place, so a single call yields both the code and the number to
        // compare.
        EXPECT_EQ(bigSetBit(a, c.i(1)), c.i(3));
        EXPECT_TRUE(sameNumber(a, c.f[2]));
    }
    for (const Case& c : cases("clearbit")) {
        TRACE_CASE(c);
        Num a(c.f[0]);
        EXPECT_EQ(bigClearBit(a, c.i(1)), c.i(3));
        EXPECT_TRUE(sameNumber(a, c.f[2]));
    }
    for (const Case& c : cases("testbit")) {
        TRACE_CASE(c);
        Num a(c.f[0]);
        EXPECT_EQ(bigTestBit(a, c.i(1)), c.i(2));
    }
    // The lambdas capture nothing and so convert to the plain function pointer that checkBinary
    // expects, while their own calls go through the functions' declared signatures.
    checkBinary("and", [](const BigDigit* a, const BigDigit* b, BigDigit* r) { return bigAnd(a, b, r); });
    checkBinary("or", [](const BigDigit* a, const BigDigit* b, BigDigit* r) { return bigOr(a, b, r); });
    checkBinary("xor", [](const BigDigit* a, const BigDigit* b, BigDigit* r) { return bigXor(a, b, r); });
}

TEST(BigNumberModel, GcdLcmAndInverses) {
    checkBinary("gcd", [](const BigDigit* a, const BigDigit* b, BigDigit* r) { return bigGcd(a, b, r); });
    checkBinary("lcm", bigLcm);
    for (const Case& c : cases("xgcd")) {
        TRACE_CASE(c);
        Num a(c.f[0]), b(c.f[1]), g, u, v;
        int su = 0, sv = 0;
        // A number has a digit count and digits but no place for a sign, so the signs of the two
        // coefficients come back through the integers. For instance, 1 = 2·3 − 1·5 needs a minus
        // on the second one. The row holds g, u, its sign, v and its sign after the operands.
        EXPECT_EQ(bigExtendedGcd(a, b, g, u, &su, v, &sv), 0);
        EXPECT_TRUE(sameNumber(g, c.f[2]));
        EXPECT_TRUE(sameNumber(u, c.f[3]));
        EXPECT_EQ(su, c.i(4));
        EXPECT_TRUE(sameNumber(v, c.f[5]));
        EXPECT_EQ(sv, c.i(6));
    }
    for (const Case& c : cases("modinv")) {
        TRACE_CASE(c);
        Num a(c.f[0]), m(c.f[1]), g, inv;
        EXPECT_EQ(bigModInverse(a, m, g, inv), c.i(4));
        if (c.i(4) != 0) continue;
        EXPECT_TRUE(sameNumber(g, c.f[2]));
        EXPECT_TRUE(sameNumber(inv, c.f[3]));
        // The product is 1 only if the gcd is 1, which is spelled out here as one digit with value
        // 1. With a = 3 and m = 7 the inverse is 5, and 15 mod 7 = 1. Modulus 1 is left out
        // because everything reduces to 0 there.
        if (g.v[0] == 1 && g.v[1] == 1 && !(m.v[0] == 1 && m.v[1] == 1)) {
            Num product;
            bigModMul(a, inv, product, m);
            EXPECT_TRUE(sameNumber(product, "1"));
        }
    }
}

TEST(BigNumberModel, SquareRootsAndJacobi) {
    for (const Case& c : cases("sqrt")) {
        TRACE_CASE(c);
        Num a(c.f[0]), r;
        EXPECT_EQ(bigSqrt(a, r), 0);
        EXPECT_TRUE(sameNumber(r, c.f[1]));
    }
    for (const Case& c : cases("issquare")) {
        TRACE_CASE(c);
        // The root starts with a known value: for a non-square the call must return 0 and leave
        // that value in place.
        Num a(c.f[0]), root("abcd");
        EXPECT_EQ(bigIsSquare(a, root), c.i(1));
        EXPECT_TRUE(sameNumber(root, c.i(1) ? c.f[2] : "abcd"));
    }
    for (const Case& c : cases("jacobi")) {
        TRACE_CASE(c);
        Num a(c.f[0]), n(c.f[1]);
        EXPECT_EQ(bigJacobi(a, n), c.i(2));
    }
    for (const Case& c : cases("modsqrt")) {
        TRACE_CASE(c);
        Num a(c.f[0]), p(c.f[1]), r;
        EXPECT_EQ(bigModSqrtPrime(a, p, r), c.i(2));
        if (c.i(2) != 0) continue;
        EXPECT_TRUE(sameNumber(r, c.f[3]));
        // Checks the root independently of the stored one. The operand is reduced first because it
        // may be larger than p: for a = 9 and p = 7, both sides give 2 with r = 3. The other root,
        // 4, would pass as well (16 mod 7 = 2), so only the comparison with the row fixes which
        // root is returned.
        Num square, reduced;
        bigModSquare(r, square, p);
        bigMod(a, p, reduced);
        EXPECT_EQ(bigCompare(square, reduced), 0);
    }
    for (const Case& c : cases("modsqrtpq")) {
        TRACE_CASE(c);
        Num a(c.f[0]), p(c.f[1]), q(c.f[2]), r;
        EXPECT_EQ(bigModSqrtProduct(a, p, q, r), c.i(3));
        if (c.i(3) == 0) {
            EXPECT_TRUE(sameNumber(r, c.f[4]));
        }
    }
}

TEST(BigNumberModel, ChineseRemainderAndPrimitiveRoots) {
    for (const Case& c : cases("crt")) {
        TRACE_CASE(c);
        // The count in field 0 decides where the rest of the row lies. With two pairs, fields 1 to
        // 4 are the numbers, field 5 is the code and field 6 the result.
        int count = c.i(0);
        std::vector<Num> numbers;
        numbers.reserve(size_t(2 * count));
        for (int k = 0; k < 2 * count; ++k) numbers.emplace_back(c.f[size_t(1 + k)]);
        std::vector<BigResidue> pairs;
        for (int k = 0; k < count; ++k) pairs.push_back({numbers[size_t(2 * k)], numbers[size_t(2 * k + 1)]});
        Num r;
        EXPECT_EQ(bigChineseRemainder(count, pairs.data(), r), c.i(size_t(1 + 2 * count)));
        if (c.i(size_t(1 + 2 * count)) == 0) {
            EXPECT_TRUE(sameNumber(r, c.f[size_t(2 + 2 * count)]));
        }
    }
    for (const Case& c : cases("primroot")) {
        TRACE_CASE(c);
        int count = c.i(0);
        std::vector<Num> numbers;
        numbers.reserve(size_t(count + 1));
        // Reads one number more than the count, so for a count of 2 the numbers are fields 1 to 3,
        // the code is field 4 and the result field 5.
        for (int k = 0; k <= count; ++k) numbers.emplace_back(c.f[size_t(1 + k)]);
        std::vector<const BigDigit*> factors;
        // These pointers refer to digits stored inside the elements of numbers, so that vector
        // must not grow or go away before the call below.
        for (Num& n : numbers) factors.push_back(n);
        Num r;
        EXPECT_EQ(bigPrimitiveRoot(count, factors.data(), r), c.i(size_t(2 + count)));
        if (c.i(size_t(2 + count)) == 0) {
            EXPECT_TRUE(sameNumber(r, c.f[size_t(3 + count)]));
        }
    }
}

TEST(BigNumberModel, PrimesAndFactors) {
    for (const Case& c : cases("smallfactor")) {
        TRACE_CASE(c);
        Num a(c.f[0]);
        EXPECT_EQ(bigSmallFactor(a, c.i(1)), c.i(2));
    }
    for (const Case& c : cases("twoadic")) {
        TRACE_CASE(c);
        // The output starts with an unrelated value, so a call that leaves it unwritten does not
        // pass by accident.
        Num a(c.f[0]), r("1234");
        EXPECT_EQ(bigTwoAdic(a, r), c.i(1));
        EXPECT_TRUE(sameNumber(r, c.f[2]));
        EXPECT_EQ(bigTwoAdic(a, a), c.i(1));
        EXPECT_TRUE(sameNumber(a, c.f[2]));
    }
    for (const Case& c : cases("isprime")) {
        TRACE_CASE(c);
        Num a(c.f[0]);
        EXPECT_EQ(bigIsProbablePrime(a, c.i(1), c.i(2)), c.i(3));
    }
    for (const Case& c : cases("intsqrt")) {
        TRACE_CASE(c);
        // Read as unsigned because the fields may exceed the range of int: 4294967295 fits here
        // but would make c.i throw.
        EXPECT_EQ(intSqrt(c.u(0)), c.u(1));
    }
    for (const Case& c : cases("smallprimes")) {
        TRACE_CASE(c);
        int capacity = c.i(1);
        // A guard entry behind the capacity catches a write past it.
        std::vector<uint32_t> out(size_t(capacity) + 1, 0xA5A5A5A5u);
        // The capacity includes the count stored in entry 0. With capacity 5, entries 0 to 4 may
        // be written, which leaves room for four primes, and entry 5 is the guard.
        EXPECT_EQ(bigSmallPrimes(c.u(0), out.data(), capacity), c.i(2));
        EXPECT_EQ(out.back(), 0xA5A5A5A5u);
        // With capacity 0 there is no room even for the count, and entry 0 is the guard itself.
        if (capacity < 1) continue;
        uint32_t count = out[0];
        EXPECT_EQ(count, c.u(3));
        uint64_t sum = 0;
        // The primes start at entry 1. The second bound keeps a wrong count from reading past the
        // vector, and the sum is 64 bits wide because adding many primes can exceed 32.
        for (uint32_t k = 1; k <= count && k < out.size(); ++k) sum += out[k];
        EXPECT_EQ(count ? out[count] : 0u, c.u(4));
        EXPECT_EQ(sum, uint64_t(c.ll(5)));
    }
}

TEST(BigNumberModel, TextAndBytes) {
    for (const Case& c : cases("totext")) {
        TRACE_CASE(c);
        Num a(c.f[0]);
        const char* text = bigToText(a, c.i(1), c.i(2));
        // The word "null" in the row stands for a null result. It must be handled before the text
        // is turned into a std::string, which cannot be built from a null pointer.
        if (c.f[3] == "null") {
            EXPECT_EQ(text, nullptr);
            continue;
        }
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(std::string(text), bignum_test::unhexText(c.f[3]));
    }
    for (const Case& c : cases("fromtext")) {
        TRACE_CASE(c);
        std::string text = bignum_test::unhexText(c.f[0]);
        Num r("77");
        EXPECT_EQ(bigFromText(text.c_str(), c.i(1), r), c.i(3));
        // A bad base must leave the output at its starting value. For any other code, including
        // other errors, the row states what the output holds afterwards.
        EXPECT_TRUE(sameNumber(r, c.i(3) == BIG_BAD_BASE ? "77" : c.f[2]));
    }
    for (const Case& c : cases("tobytes")) {
        TRACE_CASE(c);
        Num a(c.f[0]);
        size_t count = 0;
        const uint8_t* bytes = bigToBytes(a, &count);
        std::vector<uint8_t> want = bignum_test::unhexBytes(c.f[1]);
        ASSERT_NE(bytes, nullptr);
        // Comparing whole vectors checks the length along with the bytes, so an extra or missing
        // leading zero byte also fails.
        EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + count), want);
    }
    for (const Case& c : cases("frombytes")) {
        TRACE_CASE(c);
        std::vector<uint8_t> data = bignum_test::unhexBytes(c.f[0]);
        uint8_t none = 0;
        Num r("77");
        // An empty vector may return a null data pointer, so the address of a dummy byte is passed
        // instead, with length 0.
        EXPECT_EQ(bigFromBytes(data.empty() ? &none : data.data(), data.size(), r), c.i(2));
        EXPECT_TRUE(sameNumber(r, c.f[1]));
    }
}
