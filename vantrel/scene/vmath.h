#pragma once
// The engine's 3D value types and math helpers.
//
// Conventions: right-handed world with y up; points are row vectors multiplied on the left of a
// matrix (v' = v x M), so a child's world matrix is its local matrix times its parent's. A Matrix4 is
// sixteen floats stored row by row with the translation in elements 12, 13 and 14. Angles are radians
// unless a name says degrees. Lengths use Math::fastSqrt (15 significant mantissa bits of input).
#include <bit>
#include <cmath>
#include <cstdint>

namespace Vantrel {

struct Vec3;
struct Matrix4;

class Math {
public:
    Math() = delete;

    // Constant-initialised, so other static initialisers may read them.
    static constexpr float FLOAT_MAX = 3.4028235e38f;
    static constexpr float PI = 3.1415927f;
    static constexpr float HALF_PI = 1.5707964f;
    static constexpr float TWO_PI = 6.2831855f;
    static constexpr float DEG_TO_RAD = 0.017453292f;
    static constexpr float RAD_TO_DEG = 57.29578f;
    static constexpr float TAN_PI_8 = 0.41421357f;
    static constexpr float DELTA = 0.001f;
    // The smallest normal float.
    static constexpr float FLOAT_MIN_NORMAL = 1.1754944e-38f;
    // Every random site in the program draws from rand(), a 15-bit generator.
    static constexpr int RANDOM_MAX = 32767;

    static float sin(float x) { return std::sin(x); }
    static float cos(float x) { return std::cos(x); }
    static float tan(float x) { return std::tan(x); }
    static float atan(float x) { return std::atan(x); }
    static float atan2(float y, float x) { return std::atan2(y, x); }
    static float sqrt(float x) { return std::sqrt(x); }
    static float pow(float a, float b) { return std::pow(a, b); }
    static float exp(float x) { return std::exp(x); }
    static float log(float x) { return std::log(x); }
    static float log10(float x) { return std::log10(x); }
    static float fabs(float x) { return std::fabs(x); }
    static float ceil(float x) { return std::ceil(x); }
    static float floor(float x) { return std::floor(x); }
    static float fmod(float a, float b) { return std::fmod(a, b); }

    // Clamped to the function's domain instead of producing NaN.
    static float acos(float x) {
        if (x <= -1.0f) return PI;
        if (x >= 1.0f) return 0.0f;
        return std::acos(x);
    }
    static float asin(float x) {
        if (x <= -1.0f) return -HALF_PI;
        if (x >= 1.0f) return HALF_PI;
        return std::asin(x);
    }

    static float sign(float x) { return x > 0.0f ? 1.0f : (x < 0.0f ? -1.0f : 0.0f); }
    static int sign(int x) { return x > 0 ? 1 : (x < 0 ? -1 : 0); }
    static int abs(int x) { return x < 0 ? -x : x; }
    static float square(float x) { return x * x; }

    static float degToRad(float d) { return d * DEG_TO_RAD; }
    static float radToDeg(float r) { return r * RAD_TO_DEG; }

    // The program's one pseudo-random generator: 0 to RANDOM_MAX. Thread-safe; seed 1 at start.
    static int rand();
    static void srand(std::uint32_t seed);
    // In [0, 1] and [-1, 1].
    static float random() { return static_cast<float>(rand()) * (1.0f / 32767.0f); }
    static float randomSigned() { return static_cast<float>(rand()) * (2.0f / 32767.0f) - 1.0f; }

    // Strict on both sides: b exactly on a bound is unequal.
    static bool isEqual(float a, float b, float delta = DELTA) { return a - delta < b && b < a + delta; }
    // Relative comparison; (0, 0) compares unequal (0 / 0), callers only use it with a non-zero a.
    static bool isRelEqual(float a, float b, float delta = DELTA) {
        float fa = std::fabs(a), fb = std::fabs(b);
        return delta > std::fabs(a - b) / (fa > fb ? fa : fb);
    }

    // Square root from a table of mantissas indexed by the lowest exponent bit and the top 15 mantissa
    // bits: one table read, a shift, an add and two masks. For zero and positive finite floats; the
    // result is within 2^-15 relative of the true root for positive normal floats.
    static float fastSqrt(float x) {
        std::uint32_t b = std::bit_cast<std::uint32_t>(x);
        // Both zeros give 0 (-0 would otherwise come out as a huge number).
        if ((b & 0x7FFFFFFFu) == 0) return 0.0f;
        std::uint32_t r =
            sqrtTable()[(b >> 8) & 0xFFFFu] | ((((b - 0x3F800000u) >> 1) + 0x3F800000u) & 0x7F800000u);
        return std::bit_cast<float>(r);
    }

    // The 65,536-entry table, built on first use so static initialisers may call fastSqrt.
    static const std::uint32_t* sqrtTable() {
        static const SqrtTable table;
        return table.entries;
    }

private:
    struct SqrtTable {
        SqrtTable();
        std::uint32_t entries[65536];
    };
};

struct Vec3 {
    constexpr Vec3() : x(0.0f), y(0.0f), z(0.0f) {}
    constexpr Vec3(float x, float y, float z) : x(x), y(y), z(z) {}

    static const Vec3 ZERO;
    static const Vec3 UNIT_X;
    static const Vec3 UNIT_Y;
    static const Vec3 UNIT_Z;

    void set(float nx, float ny, float nz) {
        x = nx;
        y = ny;
        z = nz;
    }
    Vec3& assign(const Vec3& v) {
        x = v.x;
        y = v.y;
        z = v.z;
        return *this;
    }

    // Results go to `out`, which is returned so calls chain; `out` may be this or an argument.
    Vec3& add(Vec3& out, const Vec3& v) const {
        out.set(x + v.x, y + v.y, z + v.z);
        return out;
    }
    Vec3& sub(Vec3& out, const Vec3& v) const {
        out.set(x - v.x, y - v.y, z - v.z);
        return out;
    }
    Vec3& scale(Vec3& out, float s) const {
        out.set(x * s, y * s, z * s);
        return out;
    }
    Vec3& addAssign(const Vec3& v) {
        x += v.x;
        y += v.y;
        z += v.z;
        return *this;
    }
    // No clamping of t.
    Vec3& lerp(Vec3& out, const Vec3& to, float t) const {
        out.set(x + (to.x - x) * t, y + (to.y - y) * t, z + (to.z - z) * t);
        return out;
    }

    float dot(const Vec3& v) const { return x * v.x + y * v.y + z * v.z; }
    // out = a x b.
    static Vec3& cross(Vec3& out, const Vec3& a, const Vec3& b) {
        out.set(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
        return out;
    }

    float lengthSq() const { return dot(*this); }
    float length() const { return Math::fastSqrt(dot(*this)); }
    // Scales to unit length (a zero vector stays as it is); returns the old length.
    float normalize() {
        float len = length();
        if (len != 0.0f) {
            x /= len;
            y /= len;
            z /= len;
        }
        return len;
    }
    // Squared distance in the ground plane (y ignored).
    float distanceSqXZ(const Vec3& v) const { return (x - v.x) * (x - v.x) + (z - v.z) * (z - v.z); }

    bool operator==(const Vec3&) const = default;

    float x, y, z;
};

inline constexpr Vec3 Vec3::ZERO{0.0f, 0.0f, 0.0f};
inline constexpr Vec3 Vec3::UNIT_X{1.0f, 0.0f, 0.0f};
inline constexpr Vec3 Vec3::UNIT_Y{0.0f, 1.0f, 0.0f};
inline constexpr Vec3 Vec3::UNIT_Z{0.0f, 0.0f, 1.0f};

struct Matrix4 {
    // The identity.
    constexpr Matrix4() : m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1} {}
    constexpr Matrix4(float m0, float m1, float m2, float m3, float m4, float m5, float m6, float m7,
                      float m8, float m9, float m10, float m11, float m12, float m13, float m14, float m15)
        : m{m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15} {}

    static const Matrix4 IDENTITY;

    float& operator[](int i) { return m[i]; }
    float operator[](int i) const { return m[i]; }

    // The sixteen elements in storage order.
    void set(float m0, float m1, float m2, float m3, float m4, float m5, float m6, float m7, float m8,
             float m9, float m10, float m11, float m12, float m13, float m14, float m15);
    Matrix4& assign(const Matrix4& other);
    void setIdentity() { assign(IDENTITY); }
    // Writes the translation row only.
    void setTranslation(float x, float y, float z) {
        m[12] = x;
        m[13] = y;
        m[14] = z;
    }

    // out = a x b; `out` may be `a` or `b`.
    static Matrix4& multiply(Matrix4& out, const Matrix4& a, const Matrix4& b);
    // multiply for two matrices whose last column is (0, 0, 0, 1): the terms known to be 0 or 1 are
    // left out, which gives the values of the full product. `out` may not be `a` or `b`.
    static Matrix4& multiplyAffine(Matrix4& out, const Matrix4& a, const Matrix4& b);
    // The last column is exactly (0, 0, 0, 1).
    bool isAffine() const { return m[3] == 0.0f && m[7] == 0.0f && m[11] == 0.0f && m[15] == 1.0f; }
    // Inverse of a rotation-plus-translation matrix (orthonormal upper 3x3; a scaled matrix gives a
    // wrong inverse). `out` may be `m`.
    static Matrix4& invertRigid(Matrix4& out, const Matrix4& m);

    Vec3& getTranslation(Vec3& out) const {
        out.set(m[12], m[13], m[14]);
        return out;
    }
    // This = `other` without its translation.
    Matrix4& copyRotation(const Matrix4& other) {
        assign(other);
        m[12] = m[13] = m[14] = 0.0f;
        return *this;
    }
    // Every element within Math::DELTA of the identity's (strictly).
    bool isIdentity() const;

    float m[16];
};

inline constexpr Matrix4 Matrix4::IDENTITY{};

// out = (v.x, v.y, v.z, w) x m.
float* transformVec4(const Vec3& v, float w, const Matrix4& m, float out[4]);
// out = (v, 1) x m without division; `out` may be `v`.
Vec3& transformPoint(const Vec3& v, const Matrix4& m, Vec3& out);
// out = (v, 0) x m: the rotation (and scale) only; `out` may be `v`.
Vec3& transformDirection(const Vec3& v, const Matrix4& m, Vec3& out);

struct Quaternion {
    // The identity rotation.
    constexpr Quaternion() : x(0.0f), y(0.0f), z(0.0f), w(1.0f) {}
    constexpr Quaternion(float x, float y, float z, float w) : x(x), y(y), z(z), w(w) {}

    void set(float nx, float ny, float nz, float nw) {
        x = nx;
        y = ny;
        z = nz;
        w = nw;
    }
    Quaternion& assign(const Quaternion& q) {
        set(q.x, q.y, q.z, q.w);
        return *this;
    }

    // Hamilton product out = this (x) q; `out` may be this or `q`.
    Quaternion& multiply(Quaternion& out, const Quaternion& q) const;
    void setRotationX(float angle);
    void setRotationY(float angle);
    // From Euler angles (radians), normalised.
    void setEuler(float ax, float ay, float az);

    float dot(const Quaternion& q) const { return x * q.x + y * q.y + z * q.z + w * q.w; }
    float length() const { return Math::fastSqrt(dot(*this)); }

    // Rotation matrix for row vectors; a zero quaternion gives the identity.
    Matrix4& toMatrix(Matrix4& out) const;
    // v rotated by this unit quaternion; `out` may be `v`.
    Vec3& rotate(Vec3& out, const Vec3& v) const;
    // Spherical interpolation from this (t = 0) to `to` (t = 1) along the arc the two span; `to` is not
    // negated to take the shorter arc. Exactly opposite quaternions (dot <= -1) go through a
    // perpendicular one, staying unit length. `out` may be this or `to`.
    Quaternion& slerp(Quaternion& out, const Quaternion& to, float t) const;

    bool operator==(const Quaternion&) const = default;

    float x, y, z, w;
};

}  // namespace Vantrel
