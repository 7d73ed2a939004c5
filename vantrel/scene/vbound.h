#pragma once
// Planes, rays and the bounding volumes the traversals test: every node carries a GBoundingSphere,
// every drawable a GBoundingBox. Culling carries a plane mask (bit i selects plane i of a polytope)
// so that a subtree found fully inside a plane is not tested against it again; ray tests shorten the
// ray at each hit so that a traversal ends with the nearest hit.
#include "vantrel/scene/vcolor.h"
#include "vantrel/scene/vmath.h"

#include <cstdint>
#include <ostream>

namespace Vantrel {

using PlaneMask = std::uint32_t;

// Results of classifyPlane and cull.
enum : int { CULL_OUTSIDE = 0, CULL_PARTIAL = 1, CULL_INSIDE = 2 };
// Results of intersectRay.
enum : int { RAY_MISS = 0, RAY_HIT = 1, RAY_INSIDE = 2 };

// Unit normal (a, b, c) and offset d. Normals point into the volume a plane bounds: p is inside when
// a*px + b*py + c*pz + d >= 0.
struct Plane {
    constexpr Plane() : a(0.0f), b(0.0f), c(0.0f), d(0.0f) {}
    constexpr Plane(float a, float b, float c, float d) : a(a), b(b), c(c), d(d) {}

    // normal = normalize((p1 - p2) x (p3 - p2)), d = -normal . p2; false (plane unchanged) when the
    // three points are collinear.
    bool fromPoints(const Vec3& p1, const Vec3& p2, const Vec3& p3);
    // The normal part only (without d).
    float dot(const Vec3& v) const { return a * v.x + b * v.y + c * v.z; }
    // Signed distance: >= 0 inside.
    float distance(const Vec3& v) const { return dot(v) + d; }
    // This = `plane` moved by m (rotations, uniform scales and translations). `plane` may be this.
    Plane& transform(const Plane& plane, const Matrix4& m);

    float a, b, c, d;
};

// The segment from origin to origin + direction * length (direction of unit length).
struct Ray {
    Ray() : origin(), direction(0.0f, 0.0f, -1.0f), length(0.0f) {}
    Ray(const Vec3& from, const Vec3& to);

    Ray& assign(const Ray& ray) {
        *this = ray;
        return *this;
    }
    // Origin as a point, direction as a vector; the length is not adjusted.
    void transform(const Matrix4& m);

    Vec3 origin;
    Vec3 direction;
    float length;
};

class GBoundingBox;
class GPolytope;

// Radius 0 is empty (the centre means nothing), a negative radius infinite (contains everything; -1
// is the value written), a positive one a finite sphere.
class GBoundingSphere {
public:
    constexpr GBoundingSphere() : radius(0.0f), x(0.0f), y(0.0f), z(0.0f) {}
    constexpr GBoundingSphere(float radius, float x, float y, float z) : radius(radius), x(x), y(y), z(z) {}

    void set(float r, float cx, float cy, float cz) {
        radius = r;
        x = cx;
        y = cy;
        z = cz;
    }
    void setEmpty() { radius = 0.0f; }
    void setInfinite() { radius = -1.0f; }
    bool isEmpty() const { return radius == 0.0f; }
    bool isInfinite() const { return radius < 0.0f; }
    Vec3 center() const { return Vec3(x, y, z); }

    // A non-empty box never gives an empty sphere (a point box gets the smallest normal radius).
    void setFromBox(const GBoundingBox& box);
    // Grows this sphere to enclose `other`.
    void merge(const GBoundingSphere& other);
    // Moves the centre of a finite sphere; scale in m is not applied to the radius.
    void transform(const Matrix4& m);

    // RAY_MISS, RAY_HIT (the ray is shortened to the hit) or RAY_INSIDE (the ray starts inside, or the
    // sphere is infinite; the ray keeps its length).
    int intersectRay(Ray& ray) const;
    // CULL_OUTSIDE, CULL_PARTIAL or CULL_INSIDE; infinite is partial, empty outside.
    int classifyPlane(const Plane& plane) const;
    // Tests the planes selected by `mask` and leaves in it the planes the sphere crosses: 0 when the
    // result is CULL_OUTSIDE or CULL_INSIDE.
    int cull(const GPolytope& polytope, PlaneMask& mask) const;
    // As cull, but planes 1 and 3 (a frustum's top and bottom) are never tested: the ground is culled
    // by the left, right, near and far planes only.
    int cullPlanes(const GPolytope& polytope, PlaneMask& mask) const;

    void print(std::ostream& out) const;

    float radius;
    float x, y, z;
};

// Empty while min.x > max.x; an empty box has min (1, 1, 1) and max (-1, -1, -1).
class GBoundingBox {
public:
    GBoundingBox() : min(1.0f, 1.0f, 1.0f), max(-1.0f, -1.0f, -1.0f) {}
    GBoundingBox(const Vec3& lo, const Vec3& hi) : min(lo), max(hi) {}

    void setEmpty() {
        min.set(1.0f, 1.0f, 1.0f);
        max.set(-1.0f, -1.0f, -1.0f);
    }
    bool isEmpty() const { return min.x > max.x; }

    // Per axis min/max with the point. An empty box is not special-cased: its corners take part, so
    // callers start from a box that already holds a point.
    void extend(const Vec3& point);
    // An empty `box` changes nothing; an empty this becomes a copy of `box`.
    void extend(const GBoundingBox& box);
    Vec3& center(Vec3& out) const {
        out.set((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f, (min.z + max.z) * 0.5f);
        return out;
    }

    // CULL_OUTSIDE (also for an empty box), CULL_PARTIAL or CULL_INSIDE.
    int classifyPlane(const Plane& plane) const;
    int cull(const GPolytope& polytope, PlaneMask& mask) const;
    // RAY_MISS, RAY_HIT (the ray is shortened to the hit) or RAY_INSIDE (the origin is inside).
    int intersectRay(Ray& ray) const;

    // Debug outline through the installed line drawer (see GLineDrawer).
    void draw(GColor32 colour) const;
    void print(std::ostream& out) const;

    Vec3 min;
    Vec3 max;
};

// Up to six planes; a point is inside the polytope when it is inside every plane in use.
class GPolytope {
public:
    static constexpr int MAX_PLANES = 6;

    GPolytope() : count(0) {}
    GPolytope(const GPolytope& other) : count(0) { *this = other; }
    GPolytope& operator=(const GPolytope& other);
    virtual ~GPolytope() = default;

    // False when the polytope already has MAX_PLANES planes.
    bool addPlane(const Plane& plane);
    // This = every plane of `src` moved by m.
    void transform(const GPolytope& src, const Matrix4& m);
    // All `count` bits set.
    PlaneMask allPlanesMask() const { return count >= 32 ? ~0u : (1u << count) - 1u; }

    int count;
    Plane planes[MAX_PLANES];
};

// A perspective view volume; planes 0 left, 1 top, 2 right, 3 bottom, 4 near, 5 far.
class GFrustum : public GPolytope {
public:
    enum : int { LEFT = 0, TOP = 1, RIGHT = 2, BOTTOM = 3, NEAR_PLANE = 4, FAR_PLANE = 5 };

    GFrustum() = default;

    // Eye space: the eye at the origin looking down -z, the near rectangle at z = -zNear spanning
    // [left, right] x [bottom, top]. False (polytope unchanged) when zNear <= 0 or a plane is
    // degenerate.
    bool set(float left, float right, float bottom, float top, float zNear, float zFar);
};

// Receives GBoundingBox::draw's debug outlines. The display device installs one; until then (and in
// builds without a device) there is none and the outline is dropped.
class GLineDrawer {
public:
    struct Vertex {
        float x, y, z;
        std::uint32_t argb;
    };
    virtual ~GLineDrawer() = default;
    // Position-plus-colour vertices; a connected strip of count - 1 lines, and count / 2 separate lines.
    virtual void drawLineStrip(const Vertex* vertices, int count) = 0;
    virtual void drawLineList(const Vertex* vertices, int count) = 0;
};

// Null removes the drawer; returns the previous one.
GLineDrawer* setLineDrawer(GLineDrawer* drawer);
GLineDrawer* getLineDrawer();

}  // namespace Vantrel
