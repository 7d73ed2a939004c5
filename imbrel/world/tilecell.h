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

struct TileCell {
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

bool pointInTriangleXZ(const Vantrel::Vec3& a, const Vantrel::Vec3& b, const Vantrel::Vec3& c, float x,
                       float z);
// True when the ray's line crosses the triangle's upper face; lowers `distance` to t when 0 < t.
bool rayTriangleDistance(const Vantrel::Vec3& o, const Vantrel::Vec3& d, const Vantrel::Vec3& a,
                         const Vantrel::Vec3& b, const Vantrel::Vec3& c, float& distance);
bool lineHitsTriangle(const Vantrel::Vec3& o, const Vantrel::Vec3& d, const Vantrel::Vec3& a,
                      const Vantrel::Vec3& b, const Vantrel::Vec3& c);
