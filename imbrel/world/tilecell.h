#pragma once
// One 64 x 64-unit cell of a block's tile terrain: 5 x 5 vertices 16 units apart, vertex (row r,
// column k) at index 5 r + k, columns along x and rows along z. Each quad is split along its diagonal
// from Q01 to Q10 into (Q00, Q01, Q10) and (Q10, Q01, Q11), the corner order every query takes.
#include <array>
#include <cstdint>

#include "vantrel/scene/vbound.h"

// The vertex of the tile batch: position, normal, diffuse (blue, green, red, alpha), two coordinate
// pairs (the second always equals the first).
struct TileVertex {
    float position[3] = {0.0f, 0.0f, 0.0f};
    float normal[3] = {0.0f, 0.0f, 0.0f};
    uint8_t diffuse[4] = {0, 0, 0, 255};
    float uv0[2] = {0.0f, 0.0f};
    float uv1[2] = {0.0f, 0.0f};

    Vantrel::Vec3 pos() const { return Vantrel::Vec3(position[0], position[1], position[2]); }
};
static_assert(sizeof(TileVertex) == 44, "the tile batch's vertex stride");

// 32 triangles of the 4 x 4 quads, row by row: (v, v + 5, v + 1) and (v + 5, v + 6, v + 1).
constexpr std::array<uint16_t, 96> makeTileIndexTemplate() {
    std::array<uint16_t, 96> t{};
    int i = 0;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            uint16_t v = static_cast<uint16_t>(5 * r + c);
            for (int k : {0, 5, 1, 5, 6, 1}) t[i++] = static_cast<uint16_t>(v + k);
        }
    }
    return t;
}
inline constexpr std::array<uint16_t, 96> tileIndexTemplate = makeTileIndexTemplate();

// The plane of one of a cell's triangles as the height query takes it: the unit normal (x, y, z) and
// the offset d. y == 0 when the triangle gives no height (no area, or standing on edge in x-z).
struct TilePlane {
    float x = 0.0f, y = 0.0f, z = 0.0f, d = 0.0f;
};

struct TileCell {
    static constexpr int TRIANGLES = 32;

    int texture = 0;  // 1-based TEXTURES index after the load, the texture id once resolved
    TileVertex vertices[25];
    Vantrel::GBoundingBox box;
    int visibleCount = 0;
    uint8_t detailed = 0;  // heights span more than 8 units
    uint8_t flipBits = 0;
    uint8_t far = 0;
    uint8_t shadowMark = 0;

    TileCell() { reset(); }
    // Keeps the vertices: a reset cell answers from whatever was loaded into it before.
    void reset();

    // Raises `height` to the surface at (x, z); false when the point lies on neither triangle of its
    // quad (its near column line and the cell's last row line belong to none).
    bool heightAt(float x, float z, float& height) const;
    // heightAt in its two halves, for a caller that keeps the planes: the triangle holding (x, z)
    // (2 (4 row + column) for the first of its quad, + 1 for the second; -1 on neither), and the plane
    // of a triangle 0 to 31.
    int triangleAt(float x, float z) const;
    TilePlane plane(int triangle) const;
    // The plane's height at (x, z); meaningless when the plane gives none (y == 0).
    static float planeHeight(const TilePlane& plane, float x, float z) {
        return (-plane.d - plane.x * x - plane.z * z) / plane.y;
    }
    // Raises `height` to the plane at (x, z); false when the plane gives no height.
    static bool heightOnPlane(const TilePlane& plane, float x, float z, float& height) {
        if (plane.y == 0.0f) return false;
        const float y = planeHeight(plane, x, z);
        if (y > height) height = y;
        return true;
    }
    // Lowers `distance` to a surface crossing of a ray travelling down onto it. The first triangle the
    // ray's line crosses ends the search, even when that crossing lies behind the origin.
    void rayDistance(const Vantrel::Ray& ray, float& distance) const;
    // Whether the ray's line crosses the surface anywhere.
    bool segmentHits(const Vantrel::Ray& ray) const;
    void markShadow() {
        if (visibleCount > 0) shadowMark = 1;
    }
    void vertexEdge(float x, float z, int& edgeX, int& edgeZ) const;

private:
    template <class Test>
    bool forEachRayTriangle(Test test) const;
};

// Whether (x, z) lies on the triangle (a, b, c) in x-z, its edges' lines included.
inline bool pointInTriangleXZ(float ax, float az, float bx, float bz, float cx, float cz, float x, float z) {
    float pAB = (bx - ax) * (z - az) - (bz - az) * (x - ax);
    if (pAB == 0.0f) return true;
    float pBC = (cx - bx) * (z - bz) - (cz - bz) * (x - bx);
    if (pBC == 0.0f) return true;
    float pCA = (ax - cx) * (z - cz) - (az - cz) * (x - cx);
    int positive = (pAB > 0.0f) + (pBC > 0.0f) + (pCA > 0.0f);
    return positive == 3 || positive == 0;
}
inline bool pointInTriangleXZ(const Vantrel::Vec3& a, const Vantrel::Vec3& b, const Vantrel::Vec3& c, float x,
                              float z) {
    return pointInTriangleXZ(a.x, a.z, b.x, b.z, c.x, c.z, x, z);
}
// The triangle of a quad holding (x, z), from the quad's corner lines x0 <= x1 and z0 <= z1: 0 for
// (Q00, Q01, Q10), 1 for (Q10, Q01, Q11), 2 on neither; pointInTriangleXZ's answers for both. Every
// product is worked out and the answers are counted, not branched on: which half of its quad a random
// point falls in is a coin toss a branch predictor loses half the time.
// The two tests against the quad's diagonal Q01-Q10, one for each triangle.
inline float quadDiagonalFirst(float x0, float x1, float z0, float z1, float x, float z) {
    return (x0 - x1) * (z - z0) - (z1 - z0) * (x - x1);
}
inline float quadDiagonalSecond(float x0, float x1, float z0, float z1, float x, float z) {
    return (x1 - x0) * (z - z1) - (z0 - z1) * (x - x0);
}
inline int quadTriangleXZ(float x0, float x1, float z0, float z1, float x, float z) {
    // First (Q00, Q01, Q10): edges Q00-Q01, Q01-Q10, Q10-Q00.
    const float a0 = (x1 - x0) * (z - z0) - (z0 - z0) * (x - x0);
    const float a1 = quadDiagonalFirst(x0, x1, z0, z1, x, z);
    const float a2 = (x0 - x0) * (z - z1) - (z0 - z1) * (x - x0);
    const int aPositive = (a0 > 0.0f) + (a1 > 0.0f) + (a2 > 0.0f);
    const int outFirst = (a0 != 0.0f) & (a1 != 0.0f) & (aPositive != 3) & (aPositive != 0);
    // Second (Q10, Q01, Q11): edges Q10-Q01, Q01-Q11, Q11-Q10.
    const float b0 = quadDiagonalSecond(x0, x1, z0, z1, x, z);
    const float b1 = (x1 - x1) * (z - z0) - (z1 - z0) * (x - x1);
    const float b2 = (x0 - x1) * (z - z1) - (z1 - z1) * (x - x1);
    const int bPositive = (b0 > 0.0f) + (b1 > 0.0f) + (b2 > 0.0f);
    const int outSecond = (b0 != 0.0f) & (b1 != 0.0f) & (bPositive != 3) & (bPositive != 0);
    return outFirst + (outFirst & outSecond);
}
// quadTriangleXZ for a quad whose lines are finite and a few units apart (no difference of them
// overflows). Strictly inside it, the four tests along the quad's sides are positive whatever the
// rounding, so the two diagonal tests alone give the same answer: a point on a line, outside or NaN
// takes the whole test.
inline int smallQuadTriangleXZ(float x0, float x1, float z0, float z1, float x, float z) {
    if (!(x > x0 && x < x1 && z > z0 && z < z1)) return quadTriangleXZ(x0, x1, z0, z1, x, z);
    const int outFirst = !(quadDiagonalFirst(x0, x1, z0, z1, x, z) >= 0.0f);
    const int outSecond = !(quadDiagonalSecond(x0, x1, z0, z1, x, z) >= 0.0f);
    return outFirst + (outFirst & outSecond);
}
// True when the ray's line crosses the triangle's upper face; lowers `distance` to t when 0 < t.
bool rayTriangleDistance(const Vantrel::Vec3& o, const Vantrel::Vec3& d, const Vantrel::Vec3& a,
                         const Vantrel::Vec3& b, const Vantrel::Vec3& c, float& distance);
bool lineHitsTriangle(const Vantrel::Vec3& o, const Vantrel::Vec3& d, const Vantrel::Vec3& a,
                      const Vantrel::Vec3& b, const Vantrel::Vec3& c);
