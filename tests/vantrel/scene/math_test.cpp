/*
 * Checks the maths helpers and types: the table-driven square root, clamped trigonometry, random
 * numbers, vectors, matrices and quaternions. Results are held against hand-worked numbers,
 * against the standard library, or against another route to the same answer, such as a
 * quaternion's rotate and its matrix. The expectNear overloads carry the component comparisons,
 * with a tolerance of 0 where two routes must agree exactly. Vectors are rows: the left matrix of
 * a product applies first, and the translation sits in elements 12 to 14. Several operations also
 * run with the output aliasing an input.
 */
#include "vantrel/scene/vmath.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>

using namespace Vantrel;

namespace {

// Runs before main, in whatever order the static initialisers happen to run: the table must be
// there already or be built on this first call.
const float rootFromStaticInit = Math::fastSqrt(16.0f);

// Works in double so that the comparison adds no float rounding of its own. The wanted value must
// be greater than 0, since it is the divisor.
float relError(float got, double want) {
    return static_cast<float>(std::fabs(static_cast<double>(got) - want) / want);
}

void expectNear(const Vec3& v, float x, float y, float z, float tol = 1e-5f) {
    EXPECT_NEAR(v.x, x, tol);
    EXPECT_NEAR(v.y, y, tol);
    EXPECT_NEAR(v.z, z, tol);
}

// Compares component by component, so q and -q count as different although they stand for the same
// rotation. The slerp tests depend on that.
void expectNear(const Quaternion& q, const Quaternion& want, float tol = 1e-5f) {
    EXPECT_NEAR(q.x, want.x, tol);
    EXPECT_NEAR(q.y, want.y, tol);
    EXPECT_NEAR(q.z, want.z, tol);
    EXPECT_NEAR(q.w, want.w, tol);
}

void expectNear(const Matrix4& a, const Matrix4& b, float tol = 1e-5f) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(a.m[i], b.m[i], tol) << "element " << i;
}

// Uses std::sqrt in double instead of the quaternion's own length, so the measurement doesn't lean
// on code under test.
float exactLength(const Quaternion& q) {
    return static_cast<float>(std::sqrt(static_cast<double>(q.x) * q.x + static_cast<double>(q.y) * q.y +
                                        static_cast<double>(q.z) * q.z + static_cast<double>(q.w) * q.w));
}

}  // namespace

TEST(FastSqrt, ExactValuesAndZero) {
    EXPECT_EQ(Math::fastSqrt(0.0f), 0.0f);
    // EXPECT_EQ treats -0 and 0 as equal, so the sign of this zero is left open.
    EXPECT_EQ(Math::fastSqrt(-0.0f), 0.0f);
    // The values tested for equality are powers of four, whose roots are powers of two with a zero
    // mantissa, so no precision is lost.
    EXPECT_EQ(Math::fastSqrt(4.0f), 2.0f);
    EXPECT_EQ(Math::fastSqrt(0.25f), 0.5f);
    EXPECT_EQ(Math::fastSqrt(1.0f), 1.0f);
    EXPECT_EQ(Math::fastSqrt(16.0f), 4.0f);
    EXPECT_EQ(Math::fastSqrt(1024.0f), 32.0f);
    EXPECT_LT(relError(Math::fastSqrt(2.0f), std::sqrt(2.0)), 1e-5f);
    EXPECT_EQ(rootFromStaticInit, 4.0f);
}

TEST(FastSqrt, TableHalvesHoldRootMantissas) {
    // The mask 0x7FFFFF keeps the 23 mantissa bits of a float. The index is the lowest exponent
    // bit followed by the top 15 mantissa bits: 1.0 has the odd biased exponent 127 and lands on
    // 32768, while 2.0 has 128 and lands on 0. Setting the top mantissa bit adds 16384, which
    // gives 1.5 and 3.
    const std::uint32_t* table = Math::sqrtTable();
    // Entry 0 is the root of 2, entry 32768 the root of 1, entry 16384 the root of 3.
    EXPECT_EQ(table[0], std::bit_cast<std::uint32_t>(std::sqrt(2.0f)) & 0x7FFFFFu);
    EXPECT_EQ(table[32768], 0u);
    EXPECT_EQ(table[16384], std::bit_cast<std::uint32_t>(std::sqrt(3.0f)) & 0x7FFFFFu);
    EXPECT_EQ(table[32768 + 16384], std::bit_cast<std::uint32_t>(std::sqrt(1.5f)) & 0x7FFFFFu);
}

TEST(FastSqrt, WithinRelativeErrorOverPositiveNormalFloats) {
    // Dropping the low 8 of 23 mantissa bits changes x by less than one part in 2^15, and taking
    // the root halves that to about 2^-16. The limit is twice as large.
    const float limit = std::ldexp(1.0f, -15);
    float worst = 0.0f;
    // ASSERT_LE returns from the lambda and not from the test, so the loops carry on and report
    // further values that miss the limit.
    auto check = [&](std::uint32_t bits) {
        float x = std::bit_cast<float>(bits);
        float err = relError(Math::fastSqrt(x), std::sqrt(static_cast<double>(x)));
        if (err > worst) worst = err;
        ASSERT_LE(err, limit) << "x = " << x << " bits 0x" << std::hex << bits;
    };
    // Every exponent of a normal float with mantissas 0, all ones and each single bit.
    for (std::uint32_t exponent = 1; exponent <= 254; ++exponent) {
        // Biased exponents 0 and 255 are left out, as they hold zero, denormals, infinity and NaN.
        check(exponent << 23);
        check(exponent << 23 | 0x7FFFFFu);
        for (int k = 0; k < 23; ++k) check(exponent << 23 | 1u << k);
        // Just below the next power of the table's index: the low 8 bits are ignored.
        for (int k = 8; k < 23; ++k) check(exponent << 23 | ((1u << k) - 1u));
    }
    std::mt19937 rng(12345);
    // The bounds are the bit patterns of the smallest normal and the largest finite float. Drawing
    // bits instead of values spreads the samples evenly over the exponents.
    std::uniform_int_distribution<std::uint32_t> bits(0x00800000u, 0x7F7FFFFFu);
    for (int i = 0; i < 200000; ++i) check(bits(rng));
    // The truncated index costs about one part in 2^16; far less means the test measured nothing.
    EXPECT_GT(worst, std::ldexp(1.0f, -18));
}

TEST(MathHelpers, ClampedInverseTrigonometry) {
    // Input beyond -1 or 1 is clamped first: 1.5 is treated as 1 and gives half pi and 0. The
    // standard functions return NaN there, which rounding in a dot product could easily trigger.
    struct Case {
        float in;
        float asinWant;
        float acosWant;
    } cases[] = {
        {1.5f, Math::HALF_PI, 0.0f},       {1.0f, Math::HALF_PI, 0.0f},
        {-1.0f, -Math::HALF_PI, Math::PI}, {-2.0f, -Math::HALF_PI, Math::PI},
        {7.0f, Math::HALF_PI, 0.0f},       {0.5f, std::asin(0.5f), std::acos(0.5f)},
        {0.0f, 0.0f, Math::HALF_PI},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_FLOAT_EQ(Math::asin(c.in), c.asinWant);
        EXPECT_FLOAT_EQ(Math::acos(c.in), c.acosWant);
        EXPECT_FALSE(std::isnan(Math::asin(c.in)));
    }
}

TEST(MathHelpers, IsEqualIsStrictOnBothBounds) {
    // The difference has to be smaller than delta, not equal to it. The rows with 0.5, 0.75 and
    // 0.25 are exact in binary, so they land right on the bound. With a delta of 0 even equal
    // numbers fail.
    struct Case {
        float a, b, delta;
        bool want;
    } cases[] = {
        {1.0f, 1.002f, 0.001f, false}, {1.0f, 0.998f, 0.001f, false}, {1.0f, 1.0005f, 0.001f, true},
        {1.0f, 1.0f, 0.001f, true},    {0.5f, 0.75f, 0.25f, false},   {0.5f, 0.25f, 0.25f, false},
        {0.5f, 0.7f, 0.25f, true},     {0.0f, 0.0f, 0.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " vs " << c.b << " within " << c.delta);
        EXPECT_EQ(Math::isEqual(c.a, c.b, c.delta), c.want);
    }
    // Without a third argument the tolerance lies between 0.0009 and 0.0011.
    EXPECT_TRUE(Math::isEqual(2.0f, 2.0009f));
    EXPECT_FALSE(Math::isEqual(2.0f, 2.0011f));
}

TEST(MathHelpers, RelativeEqualitySignsAndAngles) {
    // The tolerance grows with the values: 0.001 of 100 allows about 0.1, so 0.05 passes and 0.2
    // doesn't. For negative values the magnitude counts.
    EXPECT_TRUE(Math::isRelEqual(100.0f, 100.05f, 0.001f));
    EXPECT_FALSE(Math::isRelEqual(100.0f, 100.2f, 0.001f));
    EXPECT_TRUE(Math::isRelEqual(-2.0f, -2.001f, 0.001f));
    EXPECT_FALSE(Math::isRelEqual(1.0f, 0.0f, 0.5f));

    EXPECT_EQ(Math::sign(3.5f), 1.0f);
    EXPECT_EQ(Math::sign(-0.1f), -1.0f);
    EXPECT_EQ(Math::sign(0.0f), 0.0f);
    EXPECT_EQ(Math::sign(-7), -1);
    EXPECT_EQ(Math::sign(0), 0);
    EXPECT_EQ(Math::sign(9), 1);
    EXPECT_EQ(Math::abs(-7), 7);
    EXPECT_EQ(Math::square(-3.0f), 9.0f);
    EXPECT_FLOAT_EQ(Math::degToRad(180.0f), Math::PI);
    EXPECT_FLOAT_EQ(Math::radToDeg(Math::HALF_PI), 90.0f);
}

TEST(MathRandom, FifteenBitRangeAndReproducibleSeed) {
    Math::srand(7);
    // Each starts at the opposite end of the range, so the draws pull them apart.
    int low = Math::RANDOM_MAX, high = 0;
    for (int i = 0; i < 200000; ++i) {
        int r = Math::rand();
        ASSERT_GE(r, 0);
        ASSERT_LE(r, Math::RANDOM_MAX);
        if (r < low) low = r;
        if (r > high) high = r;
        // Both ends are allowed here, so callers that scale the result to an index must cope with
        // exactly 1.
        float f = Math::random();
        ASSERT_GE(f, 0.0f);
        ASSERT_LE(f, 1.0f);
        float s = Math::randomSigned();
        ASSERT_GE(s, -1.0f);
        ASSERT_LE(s, 1.0f);
    }
    // The whole 15-bit range is used.
    EXPECT_LT(low, 50);
    EXPECT_GT(high, Math::RANDOM_MAX - 50);

    // The same seed has to replay the same sequence, which makes a run repeatable.
    Math::srand(99);
    int first[8];
    for (int& r : first) r = Math::rand();
    Math::srand(99);
    for (int r : first) EXPECT_EQ(Math::rand(), r);
}

TEST(Vec3Ops, ArithmeticAndNormalize) {
    Vec3 a(1, 2, 3), b(4, -5, 6), out;
    // The operations write to out and also return it, so the result can go straight into
    // expectNear.
    expectNear(a.add(out, b), 5, -3, 9);
    expectNear(a.sub(out, b), -3, 7, -3);
    expectNear(a.scale(out, -2), -2, -4, -6);
    expectNear(a.lerp(out, b, 0.5f), 2.5f, -1.5f, 4.5f);
    expectNear(a.lerp(out, b, 2.0f), 7, -12, 9);  // not clamped
    EXPECT_FLOAT_EQ(a.dot(b), 4 - 10 + 18);
    expectNear(Vec3::cross(out, Vec3::UNIT_X, Vec3::UNIT_Y), 0, 0, 1);
    // Works out to (27, 6, -13).
    expectNear(Vec3::cross(out, a, b), 2 * 6 - 3 * -5, 3 * 4 - 1 * 6, 1 * -5 - 2 * 4);
    // Output aliasing an input.
    Vec3 c = a;
    // The vector is target and both operands at once; adding it to itself must give exactly
    // double.
    c.add(c, c);
    expectNear(c, 2, 4, 6);
    // Leaves y out: x and z each differ by 3, giving 18, while the y difference of 7 doesn't
    // count.
    EXPECT_FLOAT_EQ(a.distanceSqXZ(b), 9 + 9);

    Vec3 zero;
    // A zero vector has no direction. normalize returns 0 and leaves it as it is instead of
    // dividing by zero.
    EXPECT_EQ(zero.normalize(), 0.0f);
    EXPECT_EQ(zero, Vec3(0, 0, 0));

    Vec3 v(3, 0, 4);
    // normalize returns the length from before the call. The tolerance is the square root's
    // relative limit of 2^-15 applied to 5.
    EXPECT_NEAR(v.normalize(), 5.0f, 5.0f * std::ldexp(1.0f, -15));
    expectNear(v, 0.6f, 0, 0.8f, 1e-4f);
}

TEST(Matrix4Ops, MultiplyAllowsAliasedOutput) {
    Matrix4 a(1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 1);
    Matrix4 b(0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 2, 0, 3, -4, 5, 1);
    Matrix4 separate;
    Matrix4::multiply(separate, a, b);
    // Row 0 of a times b.
    EXPECT_FLOAT_EQ(separate.m[0], 1 * 0 + 2 * -1);
    EXPECT_FLOAT_EQ(separate.m[1], 1 * 1);
    EXPECT_FLOAT_EQ(separate.m[2], 3 * 2);
    EXPECT_FLOAT_EQ(separate.m[12], 10 * 0 + 11 * -1 + 3);

    // Writing straight into an operand would destroy elements that later sums still need, so both
    // the left and the right operand are tried as target. A tolerance of 0 asks for the same
    // result as with a separate output.
    Matrix4 left = a, right = b;
    Matrix4::multiply(left, left, b);
    expectNear(left, separate, 0.0f);
    Matrix4::multiply(right, a, right);
    expectNear(right, separate, 0.0f);
}

TEST(Matrix4Ops, AffineProductEqualsTheFullProduct) {
    Quaternion q;
    q.setEuler(0.7f, -0.2f, 1.3f);
    Matrix4 turned;
    q.toMatrix(turned);
    turned.setTranslation(-3, 8.5f, 0.25f);
    const Matrix4 cases[][2] = {
        {Matrix4::IDENTITY, Matrix4::IDENTITY},
        {turned, Matrix4::IDENTITY},
        {Matrix4(2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0.5f, 0, 1, 2, 3, 1), turned},
        {turned, Matrix4(1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 1)},
    };
    for (const auto& c : cases) {
        // multiplyAffine is compared for inputs whose last column is 0, 0, 0, 1, so the table is
        // checked for that first.
        ASSERT_TRUE(c[0].isAffine() && c[1].isAffine());
        Matrix4 full, affine;
        Matrix4::multiply(full, c[0], c[1]);
        Matrix4::multiplyAffine(affine, c[0], c[1]);
        expectNear(affine, full, 0.0f);
    }
    // One element off the last column is enough to need the full product.
    for (int i : {3, 7, 11}) {
        Matrix4 projective = turned;
        projective.m[i] = 0.5f;
        EXPECT_FALSE(projective.isAffine()) << i;
    }
    Matrix4 w = turned;
    // The corner element has to be 1; zeros in the rest of the last column are not enough.
    w.m[15] = 2;
    EXPECT_FALSE(w.isAffine());
}

TEST(Matrix4Ops, RigidInverseUndoesRotationAndTranslation) {
    Quaternion q;
    q.setEuler(0.3f, -1.1f, 2.0f);
    Matrix4 m;
    q.toMatrix(m);
    m.setTranslation(5, -7, 2.5f);
    Matrix4 inv, product;
    // The matrix is a rotation plus a move, without scale, which is the kind of input this inverse
    // is tested for.
    Matrix4::invertRigid(inv, m);
    Matrix4::multiply(product, m, inv);
    expectNear(product, Matrix4::IDENTITY, 1e-4f);
    EXPECT_TRUE(product.isIdentity());

    Vec3 p(1, 2, 3), there, back;
    transformPoint(p, m, there);
    transformPoint(there, inv, back);
    expectNear(back, 1, 2, 3, 1e-4f);

    // In place.
    Matrix4 self = m;
    // Source and target are the same matrix, and the result must match the separate inverse
    // exactly.
    Matrix4::invertRigid(self, self);
    expectNear(self, inv, 0.0f);
}

TEST(Matrix4Ops, TranslationRotationAndIdentityClassification) {
    // The rows send y to z and z to -y, then move by (4, 5, 6).
    Matrix4 m(1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 4, 5, 6, 1);
    Vec3 t;
    expectNear(m.getTranslation(t), 4, 5, 6);
    Matrix4 r;
    r.copyRotation(m);
    EXPECT_EQ(r.m[12], 0.0f);
    EXPECT_EQ(r.m[14], 0.0f);
    EXPECT_EQ(r.m[6], 1.0f);
    EXPECT_EQ(r.m[15], 1.0f);

    float v4[4];
    // With w = 0 the translation drops out, as for a direction: (1, 2, 3) gives (1, -3, 2). With w
    // = 1 it takes part, and x becomes 1 + 4 = 5.
    transformVec4(Vec3(1, 2, 3), 0.0f, m, v4);
    EXPECT_FLOAT_EQ(v4[0], 1);
    EXPECT_FLOAT_EQ(v4[1], -3);
    EXPECT_FLOAT_EQ(v4[2], 2);
    EXPECT_FLOAT_EQ(v4[3], 0);
    transformVec4(Vec3(1, 2, 3), 1.0f, m, v4);
    EXPECT_FLOAT_EQ(v4[0], 5);
    EXPECT_FLOAT_EQ(v4[3], 1);

    Matrix4 nearly;
    // Identity is judged with a tolerance of about 0.001 per element: 0.0009 off still passes,
    // 0.001 no longer does.
    nearly.m[5] = 1.0009f;
    nearly.m[13] = -0.0009f;
    EXPECT_TRUE(nearly.isIdentity());
    nearly.m[13] = 0.001f;
    EXPECT_FALSE(nearly.isIdentity());
}

TEST(QuaternionOps, ToMatrixAndRotate) {
    Matrix4 m;
    // toMatrix divides by the squared length, so a zero quaternion needs its own answer, which is
    // the identity.
    Quaternion(0, 0, 0, 0).toMatrix(m);
    expectNear(m, Matrix4::IDENTITY, 0.0f);

    // A quaternion holds the half angle, so a quarter turn uses pi / 4. It takes +x to -z.
    Quaternion quarterY(0, std::sin(Math::PI / 4), 0, std::cos(Math::PI / 4));
    quarterY.toMatrix(m);
    Vec3 out;
    expectNear(transformPoint(Vec3::UNIT_X, m, out), 0, 0, -1);
    expectNear(quarterY.rotate(out, Vec3::UNIT_X), 0, 0, -1);

    Quaternion ry;
    ry.setRotationY(Math::PI / 2);
    expectNear(ry, quarterY);
    Quaternion rx;
    rx.setRotationX(Math::PI / 2);
    expectNear(rx.rotate(out, Vec3::UNIT_Y), 0, 0, 1);

    // toMatrix and rotate agree for an arbitrary rotation; a non-unit quaternion's matrix is still a
    // rotation (toMatrix divides by the squared length).
    Quaternion q;
    q.setEuler(0.4f, 1.2f, -0.7f);
    q.toMatrix(m);
    Vec3 v(0.3f, -2, 5), viaMatrix, viaRotate;
    transformPoint(v, m, viaMatrix);
    q.rotate(viaRotate, v);
    expectNear(viaMatrix, viaRotate.x, viaRotate.y, viaRotate.z, 1e-4f);
    Matrix4 scaled;
    // Tripling the components makes the squared length 9 times as large, and the division takes
    // that out again.
    Quaternion(q.x * 3, q.y * 3, q.z * 3, q.w * 3).toMatrix(scaled);
    expectNear(scaled, m, 1e-5f);
}

TEST(QuaternionOps, HamiltonProductComposesParentTimesLocal) {
    Quaternion parent, local, world;
    parent.setEuler(0.2f, 0.9f, -0.4f);
    local.setEuler(-1.3f, 0.1f, 0.6f);
    parent.multiply(world, local);
    // Row vectors: local first, then parent.
    Matrix4 mp, ml, mw, product;
    parent.toMatrix(mp);
    local.toMatrix(ml);
    world.toMatrix(mw);
    // The order is the reverse of the quaternion product: parent times local matches the local
    // matrix times the parent matrix.
    Matrix4::multiply(product, ml, mp);
    expectNear(mw, product, 1e-5f);

    // Output aliasing the argument.
    Quaternion aliased = local;
    // The argument is also the output, so the product must be complete before local's components
    // are overwritten.
    parent.multiply(aliased, aliased);
    expectNear(aliased, world, 0.0f);
    EXPECT_NEAR(world.length(), 1.0f, 1e-4f);
}

TEST(QuaternionOps, EulerMatchesSingleAxisRotations) {
    Quaternion e, r;
    e.setEuler(0.7f, 0, 0);
    r.setRotationX(0.7f);
    expectNear(e, r, 1e-4f);
    e.setEuler(0, -1.9f, 0);
    r.setRotationY(-1.9f);
    expectNear(e, r, 1e-4f);
    // Half of pi is a quarter turn, with sine 1 and cosine 0, so x is 1 and w is 0.
    e.setEuler(Math::PI, 0, 0);
    expectNear(e, Quaternion(1, 0, 0, 0), 1e-4f);
}

TEST(QuaternionSlerp, EndpointsAndUnitLength) {
    Quaternion a, b;
    a.setEuler(0.3f, 0.2f, 0.1f);
    b.setEuler(-1.0f, 2.0f, 0.5f);
    // The pairs cover a general case, a right angle in four dimensions, a small angle, and a
    // near-opposite pair whose dot product is negative.
    Quaternion pairs[][2] = {
        {a, b},
        {Quaternion(), Quaternion(0, 1, 0, 0)},
        {Quaternion(0, 0, 0, 1), Quaternion(0, 0, std::sin(0.1f), std::cos(0.1f))},
        {b, Quaternion(-b.x, -b.y, -b.z, -b.w * 0.5f)},
    };
    for (auto& pair : pairs) {
        // Exactly unit inputs: near-opposite pairs divide by a small sine and magnify any error.
        auto unit = [](Quaternion q) {
            float len = exactLength(q);
            return Quaternion(q.x / len, q.y / len, q.z / len, q.w / len);
        };
        Quaternion from = unit(pair[0]);
        Quaternion to = unit(pair[1]);
        SCOPED_TRACE(testing::Message() << "dot " << from.dot(to));
        Quaternion out;
        expectNear(from.slerp(out, to, 0.0f), from);
        // The end must match to itself. A slerp that negated the target to take the shorter way
        // would give -to here and fail for the near-opposite pair.
        expectNear(from.slerp(out, to, 1.0f), to);
        for (float t = 0.1f; t < 1.0f; t += 0.1f)
            EXPECT_NEAR(exactLength(from.slerp(out, to, t)), 1.0f, 1e-4f);
    }
    // Identical quaternions go through the linear branch and come back unchanged.
    Quaternion out;
    a.slerp(out, a, 0.37f);
    expectNear(out, a, 1e-6f);
}

TEST(QuaternionSlerp, OppositeQuaternionsStayUnitLength) {
    Quaternion a;
    a.setEuler(0.3f, -0.8f, 1.4f);
    // Each case is paired with its own negative, which is the same rotation but the far end of the
    // interpolation.
    Quaternion cases[] = {Quaternion(), Quaternion(1, 0, 0, 0), Quaternion(0, 0, 0, -1), a,
                          Quaternion(0.5f, 0.5f, 0.5f, 0.5f)};
    for (const Quaternion& q : cases) {
        Quaternion neg(-q.x, -q.y, -q.z, -q.w);
        SCOPED_TRACE(testing::Message() << q.x << " " << q.y << " " << q.z << " " << q.w);
        // Confirms the premise: with a dot product of -1 the sine of the angle is 0, so the usual
        // slerp formula would divide by zero.
        ASSERT_LE(q.dot(neg), -1.0f + 1e-6f);
        Quaternion out;
        // Both ends must come back exactly, not just within a tolerance.
        q.slerp(out, neg, 0.0f);
        EXPECT_EQ(out, q);
        q.slerp(out, neg, 1.0f);
        EXPECT_EQ(out, neg);
        for (int i = 0; i <= 20; ++i) {
            // Worked out from i each time instead of adding up steps, so the last value is exactly
            // 1.
            float t = i / 20.0f;
            q.slerp(out, neg, t);
            EXPECT_FALSE(std::isnan(out.w));
            EXPECT_NEAR(exactLength(out), 1.0f, 1e-5f) << "t = " << t;
        }
        // Halfway it is a quarter turn away from both ends.
        q.slerp(out, neg, 0.5f);
        EXPECT_NEAR(out.dot(q), 0.0f, 1e-5f);
        // Moves steadily away from the start.
        Quaternion prev = q;
        // The dot product with the start has to fall strictly at each step, so a result that
        // stalls or turns back fails.
        for (int i = 1; i <= 10; ++i) {
            q.slerp(out, neg, i / 10.0f);
            EXPECT_LT(out.dot(q), prev.dot(q));
            prev = out;
        }
    }
}
