/*
 * Holds the larger parts of the math library: the square-root table, the shared random generator,
 * and the matrix and quaternion operations. The table is filled once and then only read, by
 * fastSqrt and through it by the length functions; the random state is the one value here that
 * keeps changing. Matrix code relies on the row-vector layout with the translation in elements 12
 * to 14, and toMatrix writes that same layout, so quaternion rotations and matrices can be mixed.
 */
#include "vantrel/scene/vmath.h"

#include <atomic>

namespace Vantrel {

namespace {

// One state for all threads, so they draw from a single sequence.
std::atomic<std::uint32_t> randomState{1};

// Warms the table before main so the first frame does not pay for it.
[[maybe_unused]] const std::uint32_t* const warmSqrtTable = Math::sqrtTable();

}  // namespace

// The index is the lowest exponent bit followed by the top 15 mantissa bits. 2.0 is 0x40000000 and
// lands on entry 0; 1.0 and 4.0 both land on 32768, as their exponents differ by two.
Math::SqrtTable::SqrtTable() {
    for (std::uint32_t i = 0; i < 32768; ++i) {
        // The roots of [2, 4) for even exponents, then those of [1, 2) for odd ones.
        float even = std::bit_cast<float>(0x40000000u | (i << 8));
        float odd = std::bit_cast<float>(0x3F800000u | (i << 8));
        // These roots lie in [1, 2), so only the mantissa is kept; fastSqrt works out the exponent
        // itself. For 4.0 it joins mantissa 0 to the exponent of 2.0.
        entries[i] = std::bit_cast<std::uint32_t>(std::sqrt(even)) & 0x7FFFFFu;
        entries[32768 + i] = std::bit_cast<std::uint32_t>(std::sqrt(odd)) & 0x7FFFFFu;
    }
}

int Math::rand() {
    // The classic portable linear congruential generator, 15 bits of its high half per call.
    std::uint32_t state = randomState.load(std::memory_order_relaxed);
    std::uint32_t next;
    // A failed exchange reloads state, so next is computed again and no two threads take the same
    // step. From state 1, next is 1103527590 and the call returns 16838.
    do {
        next = state * 1103515245u + 12345u;
    } while (!randomState.compare_exchange_weak(state, next, std::memory_order_relaxed));
    return static_cast<int>((next >> 16) & 0x7FFFu);
}

void Math::srand(std::uint32_t seed) {
    randomState.store(seed, std::memory_order_relaxed);
}

void Matrix4::set(float m0, float m1, float m2, float m3, float m4, float m5, float m6, float m7, float m8,
                  float m9, float m10, float m11, float m12, float m13, float m14, float m15) {
    m[0] = m0;
    m[1] = m1;
    m[2] = m2;
    m[3] = m3;
    m[4] = m4;
    m[5] = m5;
    m[6] = m6;
    m[7] = m7;
    m[8] = m8;
    m[9] = m9;
    m[10] = m10;
    m[11] = m11;
    m[12] = m12;
    m[13] = m13;
    m[14] = m14;
    m[15] = m15;
}

Matrix4& Matrix4::assign(const Matrix4& other) {
    if (&other != this) {
        for (int i = 0; i < 16; ++i) m[i] = other.m[i];
    }
    return *this;
}

Matrix4& Matrix4::multiply(Matrix4& out, const Matrix4& a, const Matrix4& b) {
    // The product is gathered in r because out may be a or b. With row vectors, the result applies
    // a first and then b.
    float r[16];
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 4; ++col) {
            r[row * 4 + col] = a.m[row * 4] * b.m[col] + a.m[row * 4 + 1] * b.m[4 + col] +
                               a.m[row * 4 + 2] * b.m[8 + col] + a.m[row * 4 + 3] * b.m[12 + col];
        }
    }
    for (int i = 0; i < 16; ++i) out.m[i] = r[i];
    return out;
}

Matrix4& Matrix4::multiplyAffine(Matrix4& out, const Matrix4& a, const Matrix4& b) {
    const float* x = a.m;
    const float* y = b.m;
    float* r = out.m;
    // Writes straight into out, which is why it may not alias an input. It takes 36
    // multiplications instead of 64, and the last column of the inputs is assumed, not checked.
    for (int row = 0; row < 3; ++row) {
        const float* ar = x + row * 4;
        for (int col = 0; col < 3; ++col)
            r[row * 4 + col] = ar[0] * y[col] + ar[1] * y[4 + col] + ar[2] * y[8 + col];
        r[row * 4 + 3] = 0.0f;
    }
    for (int col = 0; col < 3; ++col)
        r[12 + col] = x[12] * y[col] + x[13] * y[4 + col] + x[14] * y[8 + col] + y[12 + col];
    r[15] = 1.0f;
    return out;
}

Matrix4& Matrix4::invertRigid(Matrix4& out, const Matrix4& src) {
    const float* s = src.m;
    float tx = s[12], ty = s[13], tz = s[14];
    // The inverse rotation is the transpose, and the translation is turned by it and negated. With
    // rotation rows (0, 1, 0), (-1, 0, 0), (0, 0, 1) and translation (5, 0, 0), the new
    // translation is (0, 5, 0).
    float r[16] = {
        s[0],
        s[4],
        s[8],
        0.0f,  //
        s[1],
        s[5],
        s[9],
        0.0f,  //
        s[2],
        s[6],
        s[10],
        0.0f,  //
        -(tx * s[0] + ty * s[1] + tz * s[2]),
        -(tx * s[4] + ty * s[5] + tz * s[6]),
        -(tx * s[8] + ty * s[9] + tz * s[10]),
        1.0f,
    };
    for (int i = 0; i < 16; ++i) out.m[i] = r[i];
    return out;
}

bool Matrix4::isIdentity() const {
    for (int i = 0; i < 16; ++i) {
        // The tolerance covers the translation too, so a shift of 0.0005 still counts as identity.
        // A NaN element fails the comparison and gives false.
        if (!Math::isEqual(IDENTITY.m[i], m[i], 0.001f)) return false;
    }
    return true;
}

float* transformVec4(const Vec3& v, float w, const Matrix4& m, float out[4]) {
    const float* e = m.m;
    float x = v.x, y = v.y, z = v.z;
    for (int c = 0; c < 4; ++c) out[c] = x * e[c] + y * e[4 + c] + z * e[8 + c] + w * e[12 + c];
    return out;
}

Vec3& transformPoint(const Vec3& v, const Matrix4& m, Vec3& out) {
    const float* e = m.m;
    // Copied first, since out may be v. The matrix's last column is ignored.
    float x = v.x, y = v.y, z = v.z;
    out.set(x * e[0] + y * e[4] + z * e[8] + e[12], x * e[1] + y * e[5] + z * e[9] + e[13],
            x * e[2] + y * e[6] + z * e[10] + e[14]);
    return out;
}

Vec3& transformDirection(const Vec3& v, const Matrix4& m, Vec3& out) {
    const float* e = m.m;
    float x = v.x, y = v.y, z = v.z;
    out.set(x * e[0] + y * e[4] + z * e[8], x * e[1] + y * e[5] + z * e[9], x * e[2] + y * e[6] + z * e[10]);
    return out;
}

// The product rotates by q first and then by this, the reverse of Matrix4::multiply, where the
// left factor acts first.
Quaternion& Quaternion::multiply(Quaternion& out, const Quaternion& q) const {
    float rx = w * q.x + x * q.w + y * q.z - z * q.y;
    float ry = w * q.y + y * q.w + z * q.x - x * q.z;
    float rz = w * q.z + z * q.w + x * q.y - y * q.x;
    float rw = w * q.w - x * q.x - y * q.y - z * q.z;
    out.set(rx, ry, rz, rw);
    return out;
}

// Half the angle goes in: a quarter turn gives about (0.707, 0, 0, 0.707), which takes +y to +z.
void Quaternion::setRotationX(float angle) {
    set(Math::sin(angle * 0.5f), 0.0f, 0.0f, Math::cos(angle * 0.5f));
}

void Quaternion::setRotationY(float angle) {
    set(0.0f, Math::sin(angle * 0.5f), 0.0f, Math::cos(angle * 0.5f));
}

// Equals the product z (x) y (x) x, so the turn about x acts first, then y, then z, all about
// fixed axes.
void Quaternion::setEuler(float ax, float ay, float az) {
    float cx = Math::cos(ax * 0.5f), sx = Math::sin(ax * 0.5f);
    float cy = Math::cos(ay * 0.5f), sy = Math::sin(ay * 0.5f);
    float cz = Math::cos(az * 0.5f), sz = Math::sin(az * 0.5f);
    set(sx * cy * cz - cx * sy * sz, cx * sy * cz + sx * cy * sz, cx * cy * sz - sx * sy * cz,
        cx * cy * cz + sx * sy * sz);
    float len = length();
    if (len != 0.0f) set(x / len, y / len, z / len, w / len);
}

Matrix4& Quaternion::toMatrix(Matrix4& out) const {
    float n = dot(*this);
    // Dividing by the squared length cancels any scale: (0, 0, 2, 2) has n = 8 and s = 0.25, and
    // gives the same quarter turn about z as its unit form.
    float s = n > 0.0f ? 2.0f / n : 0.0f;
    float xs = x * s, ys = y * s, zs = z * s;
    float wx = w * xs, wy = w * ys, wz = w * zs;
    float xx = x * xs, xy = x * ys, xz = x * zs;
    float yy = y * ys, yz = y * zs, zz = z * zs;
    out.set(1.0f - (yy + zz), xy + wz, xz - wy, 0.0f,  //
            xy - wz, 1.0f - (xx + zz), yz + wx, 0.0f,  //
            xz + wy, yz - wx, 1.0f - (xx + yy), 0.0f,  //
            0.0f, 0.0f, 0.0f, 1.0f);
    return out;
}

// Unlike toMatrix, this does not divide by the squared length, so a quaternion that is not unit
// length distorts the result.
Vec3& Quaternion::rotate(Vec3& out, const Vec3& v) const {
    float vx = v.x, vy = v.y, vz = v.z;
    float rx =
        (1.0f - 2.0f * y * y - 2.0f * z * z) * vx + 2.0f * (x * y - w * z) * vy + 2.0f * (x * z + w * y) * vz;
    float ry =
        2.0f * (x * y + w * z) * vx + (1.0f - 2.0f * x * x - 2.0f * z * z) * vy + 2.0f * (y * z - w * x) * vz;
    float rz =
        2.0f * (x * z - w * y) * vx + 2.0f * (y * z + w * x) * vy + (1.0f - 2.0f * x * x - 2.0f * y * y) * vz;
    out.set(rx, ry, rz);
    return out;
}

Quaternion& Quaternion::slerp(Quaternion& out, const Quaternion& to, float t) const {
    // Both ends are copied because out may be either of them.
    Quaternion from(*this);
    Quaternion target(to);
    float c = from.dot(target);
    float s0, s1;
    if (1.0f + c > 0.0f) {
        if (1.0f - c > 0.0f) {
            // For c = 0 and t = 0.5, theta is a quarter turn and k is 1, so both weights are about
            // 0.707 and the blend keeps unit length.
            float theta = Math::acos(c);
            float k = 1.0f / Math::sin(theta);
            s0 = Math::sin((1.0f - t) * theta) * k;
            s1 = Math::sin(t * theta) * k;
        } else {
            // Identical directions: the linear blend is exact and avoids dividing by sin 0.
            s0 = 1.0f - t;
            s1 = t;
        }
        out.set(s0 * from.x + s1 * target.x, s0 * from.y + s1 * target.y, s0 * from.z + s1 * target.z,
                s0 * from.w + s1 * target.w);
        return out;
    }
    // Opposite quaternions: every great circle through them is as short as any other, so go through
    // the perpendicular p = (-y, x, -w, z): from -> p over the first half, p -> to over the second.
    // Each half blends two orthogonal unit quaternions by cos and sin, so the result stays unit
    // length, and the ends are exactly `from` and `to`.
    Quaternion p(-from.y, from.x, -from.w, from.z);
    // The halves meet at p: at t = 0.5 the weights are 0 and 1, and just above it the second half
    // starts from 1 for p and 0 for target. At t = 0.25 from and p weigh about 0.707 each.
    if (t <= 0.5f) {
        float a = t * Math::PI;
        s0 = Math::cos(a);
        s1 = Math::sin(a);
        out.set(s0 * from.x + s1 * p.x, s0 * from.y + s1 * p.y, s0 * from.z + s1 * p.z,
                s0 * from.w + s1 * p.w);
    } else {
        float a = (1.0f - t) * Math::PI;
        s0 = Math::sin(a);
        s1 = Math::cos(a);
        out.set(s0 * p.x + s1 * target.x, s0 * p.y + s1 * target.y, s0 * p.z + s1 * target.z,
                s0 * p.w + s1 * target.w);
    }
    return out;
}

}  // namespace Vantrel
