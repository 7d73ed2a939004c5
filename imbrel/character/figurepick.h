#pragma once
// Where a ray meets a figure's drawn triangles. An actor's pick sphere is a coarse cut that reaches far
// past its body (a humanoid's is about twice its width): among the actors whose spheres a ray meets,
// the one whose triangles it crosses nearest is the one under the pointer.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "vantrel/scene/vbound.h"

// The distance along the ray's direction to where its line crosses the triangle, from either side;
// negative when it passes by, runs parallel to it, or meets it behind the origin.
float rayTriangleHit(const Vantrel::Ray& ray, const Vantrel::Vec3& a, const Vantrel::Vec3& b,
                     const Vantrel::Vec3& c);

// The nearest crossing within the ray's length of the triangles `indices` lists (three per face) over
// the vertices at `positions`; negative when none. A face naming a vertex past `vertexCount` is passed
// over.
float rayMeshHit(const Vantrel::Ray& ray, const Vantrel::Vec3* positions, size_t vertexCount,
                 const std::vector<uint32_t>& indices);
