/*
 * Finds how far along a ray a triangle list is first crossed. rayMeshHit runs rayTriangleHit on
 * each face and keeps the smallest distance, with -1 standing for no hit in both.
 */
#include "imbrel/character/figurepick.h"

#include <cmath>

using Vantrel::Vec3;

float rayTriangleHit(const Vantrel::Ray& ray, const Vec3& a, const Vec3& b, const Vec3& c) {
    // Moeller-Trumbore: the crossing's barycentric coordinates and distance from one determinant.
    Vec3 e1, e2, p, s, q;
    b.sub(e1, a);
    c.sub(e2, a);
    Vec3::cross(p, ray.direction, e2);
    // A determinant near zero would blow up the division below. Written as a negated test, it
    // turns away NaN too.
    const float det = e1.dot(p);
    // A ray in the triangle's plane (or a triangle without area) never crosses it.
    if (!(std::fabs(det) > 1e-9f)) return -1.0f;
    const float inv = 1.0f / det;
    ray.origin.sub(s, a);
    const float u = s.dot(p) * inv;
    if (u < 0.0f || u > 1.0f) return -1.0f;
    Vec3::cross(q, s, e1);
    const float v = ray.direction.dot(q) * inv;
    // Inside means u, v and 1 - u - v are all non-negative: 0.7 and 0.5 pass singly but lie beyond
    // the far edge.
    if (v < 0.0f || u + v > 1.0f) return -1.0f;
    const float t = e2.dot(q) * inv;
    return t >= 0.0f ? t : -1.0f;
}

float rayMeshHit(const Vantrel::Ray& ray, const Vec3* positions, size_t vertexCount,
                 const std::vector<uint32_t>& indices) {
    float best = -1.0f;
    for (size_t i = 0; i + 2 < indices.size(); i += 3) {
        const uint32_t ia = indices[i], ib = indices[i + 1], ic = indices[i + 2];
        if (ia >= vertexCount || ib >= vertexCount || ic >= vertexCount) continue;
        const float t = rayTriangleHit(ray, positions[ia], positions[ib], positions[ic]);
        if (t < 0.0f || t > ray.length) continue;
        if (best < 0.0f || t < best) best = t;
    }
    return best;
}
