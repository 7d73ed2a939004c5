/*
 * Answers height and ray queries against one terrain cell. A height query finds the triangle under
 * the point, works out its plane and evaluates it there. Ray queries share one walk over the
 * triangles, which stops at the first one the test accepts. They differ only in whether the
 * distance along the ray is worked out.
 */
#include "imbrel/world/tilecell.h"

#include <cmath>

using Vantrel::Vec3;

namespace {

// Crossing test shared by the ray and the line tests; t only when asked for.
bool tileRayCrossing(const Vec3& o, const Vec3& d, const Vec3& a, const Vec3& b, const Vec3& c, float* t) {
    // u and w are the weights of c and b times det, so only t needs a division. For a (0,0,0), b
    // (64,0,0), c (0,0,64) and a ray down from (16,10,16), det is 4096, u and w are 1024 and t is
    // 10. The same ray pointing up gives det -4096 and is rejected.
    Vec3 e1, e2, p, s, q;
    b.sub(e1, a);
    c.sub(e2, a);
    Vec3::cross(p, d, e1);
    float det = e2.dot(p);
    if (det < 0.0001f) return false;
    o.sub(s, a);
    float u = s.dot(p);
    if (u < 0.0f || u > det) return false;
    Vec3::cross(q, s, e2);
    float w = d.dot(q);
    if (w < 0.0f || u + w > det) return false;
    if (t) *t = e1.dot(q) / det;
    return true;
}

}  // namespace

bool rayTriangleDistance(const Vec3& o, const Vec3& d, const Vec3& a, const Vec3& b, const Vec3& c,
                         float& distance) {
    float t = 0.0f;
    if (!tileRayCrossing(o, d, a, b, c, &t)) return false;
    if (t < distance && t > 0.0f) distance = t;
    return true;
}

bool lineHitsTriangle(const Vec3& o, const Vec3& d, const Vec3& a, const Vec3& b, const Vec3& c) {
    return tileRayCrossing(o, d, a, b, c, nullptr);
}

void TileCell::reset() {
    texture = 0;
    flipBits = 0;
    box.setEmpty();
    visibleCount = 0;
    detailed = 0;
    far = 0;
    shadowMark = 0;
}

bool TileCell::heightAt(float x, float z, float& height) const {
    const int triangle = triangleAt(x, z);
    return triangle >= 0 && heightOnPlane(plane(triangle), x, z, height);
}

int TileCell::triangleAt(float x, float z) const {
    const TileVertex* v = vertices;
    // Two comparisons pick one of four columns, and a point beyond the cell falls to the outer
    // one. At 20 along x and 40 along z from the corner, column 1 and row 2 give q00 = 11 and
    // triangle 18.
    int column = x < v[2].position[0] ? (x < v[1].position[0] ? 0 : 1) : (x < v[3].position[0] ? 2 : 3);
    int row = z < v[10].position[2] ? (z < v[5].position[2] ? 0 : 1) : (z < v[15].position[2] ? 2 : 3);
    int q00 = 5 * row + column;
    Vec3 p00 = v[q00].pos(), p01 = v[q00 + 1].pos(), p10 = v[q00 + 5].pos(), p11 = v[q00 + 6].pos();
    const int first = 2 * (4 * row + column);
    if (pointInTriangleXZ(p00, p01, p10, x, z)) return first;
    if (pointInTriangleXZ(p10, p01, p11, x, z)) return first + 1;
    return -1;
}

TilePlane TileCell::plane(int triangle) const {
    const int quad = triangle / 2, q00 = 5 * (quad / 4) + quad % 4;
    // The corners in the order (Q00, Q01, Q10) or (Q10, Q01, Q11): the normal's sign and rounding
    // follow from it.
    const Vec3 a = vertices[triangle % 2 == 0 ? q00 : q00 + 5].pos();
    const Vec3 b = vertices[q00 + 1].pos();
    const Vec3 c = vertices[triangle % 2 == 0 ? q00 + 5 : q00 + 6].pos();
    Vec3 u, w, n;
    // Both edges start at Q01, which the two triangles share. A flat quad at height 5 gives the
    // normal (0, 1, 0) and d = -5.
    a.sub(u, b);
    c.sub(w, b);
    Vec3::cross(n, u, w);
    float len = std::sqrt(n.dot(n));
    if (len == 0.0f) return TilePlane{};
    n.set(n.x / len, n.y / len, n.z / len);
    // A surface standing on edge in x-z has no height at the point.
    if (n.y == 0.0f) return TilePlane{};
    return TilePlane{n.x, n.y, n.z, -n.dot(b)};
}

template <class Test>
bool TileCell::forEachRayTriangle(Test test) const {
    // A cell that is nearly flat is tested as two large triangles over its corner vertices, so its
    // inner heights do not count.
    if (!detailed) {
        return test(vertices[0].pos(), vertices[4].pos(), vertices[20].pos()) ||
               test(vertices[20].pos(), vertices[4].pos(), vertices[24].pos());
    }
    // The swap turns the winding round; in the template's own order the det test would reject rays
    // from above.
    for (int i = 0; i < 96; i += 3) {
        // The template's corners in the order first, third, second.
        if (test(vertices[tileIndexTemplate[i]].pos(), vertices[tileIndexTemplate[i + 2]].pos(),
                 vertices[tileIndexTemplate[i + 1]].pos()))
            return true;
    }
    return false;
}

void TileCell::rayDistance(const Vantrel::Ray& ray, float& distance) const {
    forEachRayTriangle([&](const Vec3& a, const Vec3& b, const Vec3& c) {
        return rayTriangleDistance(ray.origin, ray.direction, a, b, c, distance);
    });
}

bool TileCell::segmentHits(const Vantrel::Ray& ray) const {
    return forEachRayTriangle([&](const Vec3& a, const Vec3& b, const Vec3& c) {
        return lineHitsTriangle(ray.origin, ray.direction, a, b, c);
    });
}

// Writes an output only on a match, so the caller must set both beforehand.
void TileCell::vertexEdge(float x, float z, int& edgeX, int& edgeZ) const {
    int i = static_cast<int>((x - vertices[0].position[0] + 0.5f) / 16.0f);
    int j = static_cast<int>((z - vertices[0].position[2] + 0.5f) / 16.0f);
    if (i == 0) edgeX = -1;
    if (i == 5) edgeX = 1;
    if (j == 0) edgeZ = -1;
    if (j == 5) edgeZ = 1;
}
