/*
 * Answers height and ray queries on a block's loose triangles by testing just those listed in one
 * 64-unit cell. load fills the triangle array and leaves the cells empty, so bin has to follow
 * before a query can find anything. The cells hold pointers into that array, so the two are
 * cleared together and the array must not be resized while the lists are in use.
 */
#include "imbrel/world/trianglegrid.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "imbrel/data/recordbytes.h"

using Vantrel::Vec3;

// The order of the points decides which way the normal faces: p (0, 0, 1), q (0, 0, 0), r (1, 0,
// 0) gives (0, 1, 0), and swapping p and r turns it down.
void GridTriangle::setPlane(const Vec3& p, const Vec3& q, const Vec3& r) {
    Vec3 u, v, n;
    p.sub(u, q);
    r.sub(v, q);
    Vec3::cross(n, u, v);
    float len = std::sqrt(n.dot(n));
    if (len == 0.0f) return;
    planeA = n.x / len;
    planeB = n.y / len;
    planeC = n.z / len;
    planeD = -(planeA * q.x + planeB * q.y + planeC * q.z);
}

void GridTriangle::setFromDisk(const uint8_t* r) {
    using RecordBytes::f32;
    a.set(f32(r, 0), f32(r, 4), f32(r, 8));
    b.set(f32(r, 12), f32(r, 16), f32(r, 20));
    c.set(f32(r, 24), f32(r, 28), f32(r, 32));
    fixedHeight = f32(r, 36);
    setPlane(a, b, c);
    minX = std::min({a.x, b.x, c.x});
    maxX = std::max({a.x, b.x, c.x});
    minZ = std::min({a.z, b.z, c.z});
    maxZ = std::max({a.z, b.z, c.z});
}

void triangleHeightAt(GridTriangle& t, float x, float z, float& height) {
    if (x < t.minX || x > t.maxX || z < t.minZ || z > t.maxZ) return;
    const Vec3 &A = t.a, &B = t.b, &C = t.c;
    // Each value's sign tells on which side of AB, BC or CA the point lies. For x, z corners (0,
    // 0), (4, 0), (0, 4) and point (1, 1) they are 4, 8 and 4; the opposite winding makes all
    // three negative, so both windings are accepted.
    float eA = (B.x - A.x) * (z - A.z) - (B.z - A.z) * (x - A.x);
    float eB = (C.x - B.x) * (z - B.z) - (C.z - B.z) * (x - B.x);
    float eC = (A.x - C.x) * (z - C.z) - (A.z - C.z) * (x - C.x);
    int positive = (eA > 0.0f) + (eB > 0.0f) + (eC > 0.0f);
    if (!(eA == 0.0f || eB == 0.0f || positive == 3 || positive == 0)) return;
    if (t.fixedHeight != 0.0f) {
        height = t.fixedHeight;
        return;
    }
    if (t.planeB < 0.0f) t.setPlane(A, C, B);
    if (t.planeB == 0.0f) return;
    height = (-t.planeD - t.planeA * x - t.planeC * z) / t.planeB;
}

// u and w stay scaled by det, so they are compared with det and the one division waits until a hit
// is certain. The result counts in lengths of ray.direction.
void triangleRayDistance(const GridTriangle& t, const Vantrel::Ray& ray, float& distance) {
    Vec3 e1, e2, p, s, q;
    t.b.sub(e1, t.a);
    t.c.sub(e2, t.a);
    Vec3::cross(p, ray.direction, e2);
    float det = e1.dot(p);
    if (det < 0.0001f) return;
    ray.origin.sub(s, t.a);
    float u = s.dot(p);
    if (u < 0.0f || u > det) return;
    Vec3::cross(q, s, e1);
    float w = ray.direction.dot(q);
    if (w < 0.0f || u + w > det) return;
    float hit = e2.dot(q) / det;
    if (hit > 0.0f && hit < distance) distance = hit;
}

TriangleGrid::TriangleGrid() {
    for (auto& c : cells_) c.reserve(64);
}

void TriangleGrid::clear() {
    triangles_.clear();
    for (auto& c : cells_) c.clear();
}

bool TriangleGrid::load(const uint8_t* data, size_t size, std::string* error) {
    clear();
    if (size < 4) {
        if (error) *error = "triangle count missing";
        return false;
    }
    int64_t count = RecordBytes::i32(data, 0);
    // The product is taken in 64 bits, so a huge count cannot wrap past the test. Two records need
    // 80 bytes after the count.
    if (count < 0 || static_cast<uint64_t>(count) * GridTriangle::RECORD_SIZE > size - 4) {
        if (error) *error = "triangle count beyond the file";
        return false;
    }
    triangles_.resize(static_cast<size_t>(count));
    for (int64_t k = 0; k < count; ++k) triangles_[k].setFromDisk(data + 4 + k * GridTriangle::RECORD_SIZE);
    return true;
}

// Compares bounding rectangles, so a cell may list a triangle that only its rectangle reaches. One
// spanning x 60 to 64 from the box's edge lands in columns 0 and 1.
void TriangleGrid::bin(const Vantrel::GBoundingBox& box) {
    for (auto& c : cells_) c.clear();
    for (GridTriangle& t : triangles_) {
        for (int cx = 0; cx < 16; ++cx) {
            float x0 = box.min.x + 64.0f * cx;
            if (!(x0 <= t.maxX && x0 + 64.0f >= t.minX)) continue;
            for (int cz = 0; cz < 16; ++cz) {
                float z0 = box.min.z + 64.0f * cz;
                if (z0 <= t.maxZ && z0 + 64.0f >= t.minZ) cells_[cx * 16 + cz].push_back(&t);
            }
        }
    }
}

// height is also the floor to beat: with 10 passed in, surfaces at 8, 14 and 12 give 14, while 8
// alone returns false and leaves 10. The candidate starts at -FLT_MAX so that a missed triangle
// cannot win.
bool TriangleGrid::highestAt(int cx, int cz, float x, float z, float& height) {
    if (cx < 0 || cx > 15 || cz < 0 || cz > 15) return false;
    float best = height;
    for (GridTriangle* t : cells_[cx * 16 + cz]) {
        float candidate = -FLT_MAX;
        triangleHeightAt(*t, x, z, candidate);
        if (candidate > best) best = candidate;
    }
    if (best == height) return false;
    height = best;
    return true;
}

// Here height is the ceiling, and only a surface strictly below it counts.
bool TriangleGrid::lowestAt(int cx, int cz, float x, float z, float& height) {
    if (cx < 0 || cx > 15 || cz < 0 || cz > 15) return false;
    float best = height;
    for (GridTriangle* t : cells_[cx * 16 + cz]) {
        float candidate = FLT_MAX;
        triangleHeightAt(*t, x, z, candidate);
        if (candidate < best) best = candidate;
    }
    if (best == height) return false;
    height = best;
    return true;
}

// A triangle listed in several cells may be tested again without harm, since distance only ever
// drops.
void TriangleGrid::rayDistance(int cx, int cz, const Vantrel::Ray& ray, float& distance) const {
    if (cx < 0 || cx > 15 || cz < 0 || cz > 15) return;
    for (const GridTriangle* t : cells_[cx * 16 + cz]) triangleRayDistance(*t, ray, distance);
}
