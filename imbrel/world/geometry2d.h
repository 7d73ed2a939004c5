#pragma once
// Two-dimensional geometry of the ground plane: x, and world z as the second coordinate. Rect2 tests
// include the border; Line2 is also the 48-byte edge record of the SOLID files, so its fields keep
// that order.
#include <cstdint>

struct Point2 {
    float x = 0.0f;
    float z = 0.0f;

    void clear() { x = z = 0.0f; }
    void set(float nx, float nz) {
        x = nx;
        z = nz;
    }
    // Moves this point's copy towards `target` so that it stops `radius` short of it; a point already
    // within the radius (or within 0.001 of stopping) stays where it is.
    void pullToward(const Point2& target, float radius, Point2& out) const;
};

struct Rect2 {
    float minX = 0.0f;
    float minZ = 0.0f;
    float maxX = 0.0f;
    float maxZ = 0.0f;

    void set(float x0, float z0, float x1, float z1) {
        minX = x0;
        minZ = z0;
        maxX = x1;
        maxZ = z1;
    }
    bool contains(float x, float z) const { return minX <= x && x <= maxX && minZ <= z && z <= maxZ; }
    bool contains(const Point2& p) const { return contains(p.x, p.z); }
    // Touching counts as overlapping.
    bool overlaps(const Rect2& o) const {
        return !(minX > o.maxX || maxX < o.minX || minZ > o.maxZ || maxZ < o.minZ);
    }
    void setFromPoints(const Point2& a, const Point2& b);
};

enum Line2Kind : uint32_t { LINE_SLOPED = 0, LINE_VERTICAL = 1, LINE_HORIZONTAL = 2 };

struct Line2 {
    static constexpr int RECORD_SIZE = 48;

    Rect2 bounds;
    Point2 p0;
    Point2 p1;
    float slope = 0.0f;      // z per x of a sloped line
    float xConst = 0.0f;     // x of a vertical line
    float intercept = 0.0f;  // z at x = 0 (sloped) or the z of a horizontal line
    uint32_t kind = LINE_SLOPED;

    // Lines closer than 0.01 to an axis count as axis-parallel; their bounds are widened by 0.001 across
    // the line so that a crossing point computed on the line lies inside them.
    void set(const Point2& a, const Point2& b);
    // The foot of the perpendicular from `p`; false for a kind other than the three known ones.
    bool projectPoint(const Point2& p, Point2& out) const;
    // Reads a record at `bytes` (48 bytes, little-endian, fields as stored).
    void readRecord(const uint8_t* bytes);
    void writeRecord(uint8_t* bytes) const;
};

struct Circle2 {
    Point2 centre;
    float radius = 0.0f;
    float radiusSq = 0.0f;

    void set(const Point2& c, float r) { set(c.x, c.z, r); }
    void set(float x, float z, float r) {
        centre.set(x, z);
        radius = r;
        radiusSq = r * r;
    }
    bool contains(float x, float z) const {
        return (x - centre.x) * (x - centre.x) + (z - centre.z) * (z - centre.z) - radiusSq <= 0.0f;
    }
    bool contains(const Point2& p) const { return contains(p.x, p.z); }
    bool contains(const Point2* p) const { return p != nullptr && contains(*p); }
    bool containsRect(const Rect2& r) const {
        return contains(r.minX, r.minZ) && contains(r.maxX, r.minZ) && contains(r.minX, r.maxZ) &&
               contains(r.maxX, r.maxZ);
    }
};
