#pragma once
// Free triangles of a block: EXTRA_TERRAIN ground surfaces (floors, bridges, stairs, indoor floors)
// and UP_TERRAIN ceilings, each triangle listed in every 64-unit cell of the block it touches.
//
// Triangle file, little-endian: int32 count N, then N records of 40 bytes: float32 x, y, z of
// vertices A, B and C, then float32 fixed height (0 = none).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "vantrel/scene/vbound.h"

struct GridTriangle {
    static constexpr size_t RECORD_SIZE = 40;

    float minX = 0.0f, minZ = 0.0f, maxX = 0.0f, maxZ = 0.0f;
    Vantrel::Vec3 a, b, c;
    // a x + b y + c z + d = 0
    float planeA = 0.0f, planeB = 0.0f, planeC = 0.0f, planeD = 0.0f;
    float fixedHeight = 0.0f;

    void setFromDisk(const uint8_t* record);
    // The plane through p, q, r with normal (p - q) x (r - q) made unit; a zero normal leaves the plane
    // as it was.
    void setPlane(const Vantrel::Vec3& p, const Vantrel::Vec3& q, const Vantrel::Vec3& r);
};

// Writes the surface height at (x, z) when the point lies on the triangle's outline. A triangle whose
// plane points down is turned up first (and kept so). One without fixed height whose plane has no
// vertical component has no surface: its height would be a division by zero.
void triangleHeightAt(GridTriangle& t, float x, float z, float& height);
// Lowers `distance` when the ray meets the triangle's front face nearer (t > 0, not limited to the
// ray's length).
void triangleRayDistance(const GridTriangle& t, const Vantrel::Ray& ray, float& distance);

class TriangleGrid {
public:
    TriangleGrid();

    void clear();
    // Reads a whole triangle file. A negative count, a count beyond the bytes or a short record is
    // refused (false, `error` says why, the grid left empty).
    bool load(const uint8_t* data, size_t size, std::string* error = nullptr);
    // Lists each triangle in every cell of the box's 16 x 16 grid that it touches (borders included).
    void bin(const Vantrel::GBoundingBox& blockBox);

    bool highestAt(int cx, int cz, float x, float z, float& height);
    bool lowestAt(int cx, int cz, float x, float z, float& height);
    void rayDistance(int cx, int cz, const Vantrel::Ray& ray, float& distance) const;

    size_t count() const { return triangles_.size(); }
    const std::vector<GridTriangle>& triangles() const { return triangles_; }
    const std::vector<GridTriangle*>& cell(int cx, int cz) const { return cells_[cx * 16 + cz]; }

private:
    std::vector<GridTriangle> triangles_;
    std::vector<GridTriangle*> cells_[256];
};
