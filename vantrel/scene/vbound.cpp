/*
 * Classifies bounding spheres and boxes against planes and rays, grows them to enclose others, and
 * builds the view frustum used for culling. Plane normals point into the kept volume, so a
 * positive distance means inside; the classify and cull methods rely on that. A cull takes a mask
 * of the planes still to test and leaves in it those the volume crosses, so the result can be
 * passed on to volumes enclosed by this one. A ray test that hits shortens the ray, so later tests
 * with it accept nothing further away.
 */
#include "vantrel/scene/vbound.h"

#include <atomic>

namespace Vantrel {

namespace {

std::atomic<GLineDrawer*> lineDrawer{nullptr};

// The box's cull: `skip` names planes never tested.
template <typename Volume>
int cullVolume(const Volume& volume, const GPolytope& polytope, PlaneMask& mask, PlaneMask skip) {
    // Planes whose bit is missing from the incoming mask count as passed. With mask 7, planes 0
    // and 2 fully inside and plane 1 crossed, the mask becomes 2 and the answer is CULL_PARTIAL.
    PlaneMask crossing = 0;
    for (int i = 0; i < polytope.count && i < GPolytope::MAX_PLANES; ++i) {
        PlaneMask bit = 1u << i;
        if (!(mask & bit) || (skip & bit)) continue;
        int side = volume.classifyPlane(polytope.planes[i]);
        if (side == CULL_OUTSIDE) {
            mask = 0;
            return CULL_OUTSIDE;
        }
        if (side == CULL_PARTIAL) crossing |= bit;
    }
    mask = crossing;
    return crossing ? CULL_PARTIAL : CULL_INSIDE;
}

// cullVolume for a finite sphere (the caller handles the infinite one), with the plane test written
// out: the cull runs it for every node it meets.
int cullSphere(const GBoundingSphere& sphere, const GPolytope& polytope, PlaneMask& mask, PlaneMask skip) {
    PlaneMask crossing = 0;
    PlaneMask wanted = mask & ~skip;
    int count = polytope.count < GPolytope::MAX_PLANES ? polytope.count : GPolytope::MAX_PLANES;
    for (int i = 0; i < count; ++i) {
        PlaneMask bit = 1u << i;
        if (!(wanted & bit)) continue;
        // An empty sphere is outside as soon as one plane is wanted; with none wanted the loop
        // ends in CULL_INSIDE, just as cullVolume does.
        if (sphere.isEmpty()) {
            mask = 0;
            return CULL_OUTSIDE;
        }
        const Plane& plane = polytope.planes[i];
        float s = plane.a * sphere.x + plane.b * sphere.y + plane.c * sphere.z + plane.d;
        if (s - sphere.radius > 0.0f) continue;
        if (s + sphere.radius < 0.0f) {
            mask = 0;
            return CULL_OUTSIDE;
        }
        crossing |= bit;
    }
    mask = crossing;
    return crossing ? CULL_PARTIAL : CULL_INSIDE;
}

}  // namespace

// The normal is (p1 - p2) x (p3 - p2), so swapping p1 and p3 flips the side that counts as inside.
// Points (1,0,0), (0,0,0), (0,1,0) give the normal (0,0,1).
bool Plane::fromPoints(const Vec3& p1, const Vec3& p2, const Vec3& p3) {
    Vec3 u, v, n;
    p1.sub(u, p2);
    p3.sub(v, p2);
    Vec3::cross(n, u, v);
    // Collinear or coincident points span no plane; the members keep their old values then.
    if (n.normalize() == 0.0f) return false;
    a = n.x;
    b = n.y;
    c = n.z;
    d = -n.dot(p2);
    return true;
}

// The normal goes through the matrix itself, not its inverse transpose, so the matrix has to be
// made of rotation, uniform scale and translation.
Plane& Plane::transform(const Plane& plane, const Matrix4& m) {
    float n[4];
    transformVec4(Vec3(plane.a, plane.b, plane.c), 0.0f, m, n);
    float len = Math::fastSqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2] + n[3] * n[3]);
    if (len != 0.0f) {
        n[0] /= len;
        n[1] /= len;
        n[2] /= len;
    }
    // The length of the transformed normal is the scale. The plane z = 2 (normal +z, d = -2),
    // scaled by 3 and moved by 5 along z, gets d = 3 * -2 - 5 = -11, which is z = 11. Members are
    // written only after this, so `plane` may be this very object.
    float nd = len * plane.d - (m.m[12] * n[0] + m.m[13] * n[1] + m.m[14] * n[2]);
    a = n[0];
    b = n[1];
    c = n[2];
    d = nd;
    return *this;
}

Ray::Ray(const Vec3& from, const Vec3& to) : origin(from) {
    to.sub(direction, from);
    length = direction.normalize();
}

// The length stays as it is, so it still fits the moved ray only when the matrix preserves
// distances.
void Ray::transform(const Matrix4& m) {
    transformPoint(origin, m, origin);
    transformDirection(direction, m, direction);
}

// The sphere passes through the box's corners: a box from (0,0,0) to (2,2,2) gives centre (1,1,1)
// and radius about 1.732.
void GBoundingSphere::setFromBox(const GBoundingBox& box) {
    if (box.isEmpty()) {
        radius = 0.0f;
        return;
    }
    x = (box.min.x + box.max.x) * 0.5f;
    y = (box.min.y + box.max.y) * 0.5f;
    z = (box.min.z + box.max.z) * 0.5f;
    float dx = box.max.x - x, dy = box.max.y - y, dz = box.max.z - z;
    radius = Math::fastSqrt(dx * dx + dy * dy + dz * dz);
    // A box shrunk to one point still holds something, and a zero radius would make it look like
    // the empty box above.
    if (radius == 0.0f) radius = Math::FLOAT_MIN_NORMAL;
}

// Infinite is checked before empty because it absorbs everything, while an empty sphere
// contributes nothing.
void GBoundingSphere::merge(const GBoundingSphere& other) {
    if (isInfinite()) return;
    if (other.isInfinite()) {
        setInfinite();
        return;
    }
    if (other.isEmpty()) return;
    if (isEmpty()) {
        *this = other;
        return;
    }
    float dx = x - other.x, dy = y - other.y, dz = z - other.z;
    float dist = Math::fastSqrt(dx * dx + dy * dy + dz * dz);
    if (other.radius > radius + dist) {
        *this = other;
    } else if (other.radius + dist < radius) {
        // Already encloses the other.
    } else if (dist > 1e-6f) {
        // The new diameter spans both far ends, and the centre slides from the other sphere
        // towards this one. Radius 1 at x = 0 merged with radius 1 at x = 4 gives r = 3, k = 0.5
        // and centre x = 2, covering -1 to 5.
        float r = (dist + radius + other.radius) * 0.5f;
        float k = (r - other.radius) / dist;
        x = other.x + k * dx;
        y = other.y + k * dy;
        z = other.z + k * dz;
        // A little slack so the rounding of the new centre cannot leave either sphere poking out.
        radius = r * 1.0000001f;
    } else {
        // The centres nearly coincide, so dividing by their distance is avoided; the added 1e-6
        // covers the offset that remains.
        radius = (radius > other.radius ? radius : other.radius) + 1e-6f;
    }
}

// Only the centre moves. The radius is kept, so the matrix must not scale.
void GBoundingSphere::transform(const Matrix4& m) {
    if (radius <= 0.0f) return;
    Vec3 c(x, y, z);
    transformPoint(c, m, c);
    x = c.x;
    y = c.y;
    z = c.z;
}

// Needs a unit direction. An origin inside the sphere answers RAY_INSIDE and leaves the ray's
// length alone.
int GBoundingSphere::intersectRay(Ray& ray) const {
    if (isEmpty()) return RAY_MISS;
    if (isInfinite()) return RAY_INSIDE;
    Vec3 v(x - ray.origin.x, y - ray.origin.y, z - ray.origin.z);
    float vv = v.dot(v);
    float rr = radius * radius;
    if (vv <= rr) return RAY_INSIDE;
    float t = v.dot(ray.direction);
    // The origin is outside here, so a centre behind it can't be hit, and one more than a radius
    // past the ray's end is out of reach.
    if (t < 0.0f || t > ray.length + radius) return RAY_MISS;
    // Half the chord squared; negative when the line passes the sphere by. From the origin along
    // +x, with centre (5,0,0) and radius 2, t = 5 and h = 25 + 4 - 25 = 4, so the hit lies at 3.
    float h = t * t + rr - vv;
    if (h < 0.0f) return RAY_MISS;
    float hit = t - Math::fastSqrt(h);
    if (ray.length >= hit) {
        ray.length = hit;
        return RAY_HIT;
    }
    return RAY_MISS;
}

int GBoundingSphere::classifyPlane(const Plane& plane) const {
    if (isInfinite()) return CULL_PARTIAL;
    if (isEmpty()) return CULL_OUTSIDE;
    float s = plane.a * x + plane.b * y + plane.c * z + plane.d;
    // Both comparisons are strict, so a sphere just touching the plane is partial.
    if (s - radius > 0.0f) return CULL_INSIDE;
    if (s + radius < 0.0f) return CULL_OUTSIDE;
    return CULL_PARTIAL;
}

int GBoundingSphere::cull(const GPolytope& polytope, PlaneMask& mask) const {
    if (isInfinite()) {
        // Every plane is switched back on, even those the caller had already cleared, as an
        // infinite sphere proves nothing about its contents.
        mask = polytope.allPlanesMask();
        return CULL_PARTIAL;
    }
    return cullSphere(*this, polytope, mask, 0);
}

int GBoundingSphere::cullPlanes(const GPolytope& polytope, PlaneMask& mask) const {
    if (isInfinite()) {
        mask = polytope.allPlanesMask();
        return CULL_PARTIAL;
    }
    // The top and bottom planes are left out, so a finite sphere above or below the view isn't
    // rejected for that, and their bits are clear in the resulting mask.
    return cullSphere(*this, polytope, mask, (1u << GFrustum::TOP) | (1u << GFrustum::BOTTOM));
}

void GBoundingSphere::print(std::ostream& out) const {
    if (isEmpty()) {
        out << "bsphere: [empty]";
    } else if (isInfinite()) {
        out << "bsphere: [infinite]";
    } else {
        out << "bsphere:  [" << radius << ", (" << x << ", " << y << ", " << z << ")]";
    }
}

// Minimum and maximum are tested independently, not with else, so one point can set both ends when
// min starts above max.
void GBoundingBox::extend(const Vec3& p) {
    if (p.x < min.x) min.x = p.x;
    if (p.y < min.y) min.y = p.y;
    if (p.z < min.z) min.z = p.z;
    if (p.x > max.x) max.x = p.x;
    if (p.y > max.y) max.y = p.y;
    if (p.z > max.z) max.z = p.z;
}

void GBoundingBox::extend(const GBoundingBox& box) {
    if (box.isEmpty()) return;
    if (isEmpty()) {
        *this = box;
        return;
    }
    if (box.min.x < min.x) min.x = box.min.x;
    if (box.min.y < min.y) min.y = box.min.y;
    if (box.min.z < min.z) min.z = box.min.z;
    if (box.max.x > max.x) max.x = box.max.x;
    if (box.max.y > max.y) max.y = box.max.y;
    if (box.max.z > max.z) max.z = box.max.z;
}

// Two corners decide the answer for all eight. Unlike the sphere, a box touching the plane from
// the inner side counts as inside.
int GBoundingBox::classifyPlane(const Plane& plane) const {
    if (isEmpty()) return CULL_OUTSIDE;
    // The corner furthest along the normal and the one furthest against it.
    Vec3 far(plane.a > 0.0f ? max.x : min.x, plane.b > 0.0f ? max.y : min.y, plane.c > 0.0f ? max.z : min.z);
    Vec3 near(plane.a > 0.0f ? min.x : max.x, plane.b > 0.0f ? min.y : max.y, plane.c > 0.0f ? min.z : max.z);
    if (plane.distance(far) < 0.0f) return CULL_OUTSIDE;
    if (plane.distance(near) >= 0.0f) return CULL_INSIDE;
    return CULL_PARTIAL;
}

int GBoundingBox::cull(const GPolytope& polytope, PlaneMask& mask) const {
    return cullVolume(*this, polytope, mask, 0);
}

int GBoundingBox::intersectRay(Ray& ray) const {
    if (isEmpty()) return RAY_MISS;
    const float o[3] = {ray.origin.x, ray.origin.y, ray.origin.z};
    const float dir[3] = {ray.direction.x, ray.direction.y, ray.direction.z};
    const float lo[3] = {min.x, min.y, min.z};
    const float hi[3] = {max.x, max.y, max.z};
    float candidate[3];
    bool between[3];
    bool inside = true;
    for (int i = 0; i < 3; ++i) {
        between[i] = false;
        if (o[i] < lo[i]) {
            candidate[i] = lo[i];
            inside = false;
        } else if (o[i] > hi[i]) {
            candidate[i] = hi[i];
            inside = false;
        } else {
            candidate[i] = 0.0f;
            between[i] = true;
        }
    }
    if (inside) return RAY_INSIDE;

    // The plane the ray enters through is the candidate reached last.
    float dist[3];
    for (int i = 0; i < 3; ++i) {
        // -1 marks an axis that offers no entry plane: the origin lies between its two faces, or
        // the ray runs parallel to them.
        dist[i] = (!between[i] && dir[i] != 0.0f) ? (candidate[i] - o[i]) / dir[i] : -1.0f;
    }
    int axis = 0;
    if (dist[1] > dist[axis]) axis = 1;
    if (dist[2] > dist[axis]) axis = 2;
    float t = dist[axis];
    // For the box 0 to 1 on each axis and a ray from (-1, 0.5, 0.5) along +x, the distances are 1,
    // -1, -1, so t = 1. A negative t means no face lies ahead.
    if (t < 0.0f || t > ray.length) return RAY_MISS;
    for (int i = 0; i < 3; ++i) {
        if (i == axis) continue;
        float h = o[i] + dir[i] * t;
        // This also rejects rays that are outside on another axis and run parallel to it or away
        // from the box.
        if (h < lo[i] || h > hi[i]) return RAY_MISS;
    }
    ray.length = t;
    return RAY_HIT;
}

void GBoundingBox::draw(GColor32 colour) const {
    // Loaded once, so the check and both draw calls use the same drawer even if another thread
    // swaps it meanwhile.
    GLineDrawer* drawer = lineDrawer.load(std::memory_order_acquire);
    if (!drawer) return;
    std::uint32_t c = colour.argb();
    auto v = [c](float x, float y, float z) { return GLineDrawer::Vertex{x, y, z, c}; };
    // Around the min-z face and back to its first corner, up to the max-z face and around it.
    const GLineDrawer::Vertex strip[10] = {
        v(min.x, min.y, min.z), v(max.x, min.y, min.z), v(max.x, max.y, min.z), v(min.x, max.y, min.z),
        v(min.x, min.y, min.z), v(min.x, min.y, max.z), v(max.x, min.y, max.z), v(max.x, max.y, max.z),
        v(min.x, max.y, max.z), v(min.x, min.y, max.z),
    };
    // The three edges between the faces the strip did not walk.
    const GLineDrawer::Vertex list[6] = {
        v(max.x, min.y, min.z), v(max.x, min.y, max.z), v(max.x, max.y, min.z),
        v(max.x, max.y, max.z), v(min.x, max.y, min.z), v(min.x, max.y, max.z),
    };
    // The strip gives nine edges and the list three, which makes the box's twelve.
    drawer->drawLineStrip(strip, 10);
    drawer->drawLineList(list, 6);
}

void GBoundingBox::print(std::ostream& out) const {
    if (isEmpty()) {
        out << "bbox (empty)";
        return;
    }
    out << "bbox ("
        << "(" << min.x << ", " << min.y << ", " << min.z << ")"
        << ")->("
        << "(" << max.x << ", " << max.y << ", " << max.z << ")"
        << ")";
}

// Only planes below `count` are copied; slots past it keep their old contents.
GPolytope& GPolytope::operator=(const GPolytope& other) {
    if (&other == this) return *this;
    count = other.count;
    for (int i = 0; i < count && i < MAX_PLANES; ++i) planes[i] = other.planes[i];
    return *this;
}

// A plane's slot is also its bit in the cull masks, so the order of adding matters to whoever
// reads them.
bool GPolytope::addPlane(const Plane& plane) {
    if (count >= MAX_PLANES) return false;
    planes[count++] = plane;
    return true;
}

// `src` may be this polytope, since each plane can be transformed in place.
void GPolytope::transform(const GPolytope& src, const Matrix4& m) {
    count = src.count;
    for (int i = 0; i < count && i < MAX_PLANES; ++i) planes[i].transform(src.planes[i], m);
}

// The eye is at the origin looking down -z, and the four bounds are measured on the near plane.
// With near 1 and far 10, k is 10, so a left bound of -1 becomes -10 at the far plane.
bool GFrustum::set(float left, float right, float bottom, float top, float zNear, float zFar) {
    if (zNear <= 0.0f) return false;
    float k = zFar / zNear;
    Vec3 nlt(left, top, -zNear), nlb(left, bottom, -zNear);
    Vec3 nrt(right, top, -zNear), nrb(right, bottom, -zNear);
    Vec3 flt, flb, frt, frb;
    nlt.scale(flt, k);
    nlb.scale(flb, k);
    nrt.scale(frt, k);
    nrb.scale(frb, k);
    // Built aside so that a degenerate shape, such as left equal to right, returns false with the
    // old frustum intact. The order of the corners in each call turns the normal inwards: the near
    // plane gets (0,0,-1).
    Plane built[MAX_PLANES];
    if (!built[LEFT].fromPoints(flt, flb, nlb)) return false;
    if (!built[TOP].fromPoints(flt, nlt, nrt)) return false;
    if (!built[RIGHT].fromPoints(nrt, nrb, frb)) return false;
    if (!built[BOTTOM].fromPoints(nlb, flb, frb)) return false;
    if (!built[NEAR_PLANE].fromPoints(nlt, nlb, nrb)) return false;
    if (!built[FAR_PLANE].fromPoints(frt, frb, flb)) return false;
    for (int i = 0; i < MAX_PLANES; ++i) planes[i] = built[i];
    count = MAX_PLANES;
    return true;
}

// Returns the previous drawer so the caller can restore it. Nothing is deleted here, and a draw
// already under way may still use the old pointer, so it must outlive that draw.
GLineDrawer* setLineDrawer(GLineDrawer* drawer) {
    return lineDrawer.exchange(drawer, std::memory_order_acq_rel);
}

GLineDrawer* getLineDrawer() {
    return lineDrawer.load(std::memory_order_acquire);
}

}  // namespace Vantrel
