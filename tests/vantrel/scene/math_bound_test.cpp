/*
 * Checks bounding spheres and boxes, planes, frusta and rays against results worked out by hand.
 * Many cases sit in tables of inputs and expected values, where SCOPED_TRACE names the row that
 * fails. The culling tests pass a plane mask in and out of a volume's cull call, using the frustum
 * from wideFrustum. The ray tests rely on a hit shortening the ray and on other answers leaving
 * its length alone. Frustum planes are checked geometrically, from the corners of the faces they
 * should contain. The drawing test swaps the installed line drawer for a recorder and has to put
 * the earlier one back.
 */
#include "vantrel/scene/vbound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <sstream>
#include <tuple>
#include <vector>

using namespace Vantrel;

namespace {

// Turns print's stream output into a string so that tests can compare the exact text, spaces
// included.
std::string printed(const GBoundingSphere& s) {
    std::ostringstream out;
    s.print(out);
    return out.str();
}

std::string printed(const GBoundingBox& b) {
    std::ostringstream out;
    b.print(out);
    return out.str();
}

// 90 degrees across both ways, near 1, far 100.
GFrustum wideFrustum() {
    GFrustum f;
    // The sides open at 45 degrees, so at depth d in front of the eye they lie at x = -d and d and
    // at y = -d and d; the culling cases are placed by that rule. EXPECT is used because gtest's
    // ASSERT macros need a function that returns void.
    EXPECT_TRUE(f.set(-1, 1, -1, 1, 1, 100));
    return f;
}

}  // namespace

TEST(BoundingSphere, SetFromBox) {
    GBoundingSphere s;
    EXPECT_TRUE(s.isEmpty());
    // A box that is a single point has no extent, but a radius of 0 would mean empty. The sphere
    // therefore gets the smallest normal float as its radius and still counts as filled.
    s.setFromBox(GBoundingBox(Vec3(2, 3, 4), Vec3(2, 3, 4)));
    EXPECT_FALSE(s.isEmpty());
    EXPECT_EQ(s.radius, 1.1754944e-38f);
    EXPECT_EQ(s.center(), Vec3(2, 3, 4));

    // The radius is half the box's diagonal: half extents of 1, 2 and 2 give sqrt(1 + 4 + 4) = 3.
    s.setFromBox(GBoundingBox(Vec3(-1, -2, -2), Vec3(1, 2, 2)));
    EXPECT_EQ(s.center(), Vec3(0, 0, 0));
    EXPECT_EQ(s.radius, 3.0f);

    // An empty box resets a sphere that was filled before, so no old radius survives.
    s.setFromBox(GBoundingBox());
    EXPECT_TRUE(s.isEmpty());
}

TEST(BoundingSphere, MergeCases) {
    const GBoundingSphere unitAtOrigin(1, 0, 0, 0);
    // The sphere's constructor takes the radius first, then x, y and z. A default sphere is empty
    // and a negative radius stands for infinite. In the first row the two spheres span x from -1
    // to 5, so the merged one has radius 3 and centre x = 2. When one sphere encloses the other,
    // the larger is kept as it is: centres 1 apart with radii 1 and 5 give 1 + 1 <= 5.
    struct Case {
        const char* name;
        GBoundingSphere into, other, want;
    } cases[] = {
        {"apart", unitAtOrigin, {1, 4, 0, 0}, {3 * 1.0000001f, 2, 0, 0}},
        {"into empty copies", {}, {2, 1, 2, 3}, {2, 1, 2, 3}},
        {"empty changes nothing", {2, 1, 2, 3}, {}, {2, 1, 2, 3}},
        {"infinite other", unitAtOrigin, {-1, 0, 0, 0}, {-1, 0, 0, 0}},
        {"into infinite", {-1, 5, 5, 5}, unitAtOrigin, {-1, 5, 5, 5}},
        {"equal spheres", {2, 1, 1, 1}, {2, 1, 1, 1}, {2 + 1e-6f, 1, 1, 1}},
        {"other encloses", unitAtOrigin, {5, 1, 0, 0}, {5, 1, 0, 0}},
        {"this encloses", {5, 1, 0, 0}, unitAtOrigin, {5, 1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GBoundingSphere s = c.into;
        s.merge(c.other);
        EXPECT_FLOAT_EQ(s.radius, c.want.radius);
        // The centre is compared for finite results; an infinite sphere covers everything whatever
        // its centre.
        if (!s.isInfinite()) {
            EXPECT_FLOAT_EQ(s.x, c.want.x);
            EXPECT_FLOAT_EQ(s.y, c.want.y);
            EXPECT_FLOAT_EQ(s.z, c.want.z);
        }
        EXPECT_EQ(s.isInfinite(), c.want.isInfinite());
    }
    // EXPECT_FLOAT_EQ accepts a difference of up to 4 ULPs and would let a plain 3 pass, so the
    // slight growth of the merged radius is pinned here with exact equality.
    GBoundingSphere s = unitAtOrigin;
    s.merge(GBoundingSphere(1, 4, 0, 0));
    EXPECT_EQ(s.radius, 3.0f * 1.0000001f);
}

TEST(BoundingSphere, MergedSphereEnclosesBoth) {
    // The first two pairs lie apart. The third overlaps without nesting: the centres are 3.5
    // apart, less than 3 + 1, yet 3.5 + 1 is more than 3, so the merged radius has to be about
    // (3.5 + 3 + 1) / 2 = 3.75.
    GBoundingSphere pairs[][2] = {
        {{1, 0, 0, 0}, {2, 3, -4, 1}},
        {{0.5f, 10, 10, 10}, {0.25f, -3, 2, 7}},
        {{3, 1, 1, 1}, {1, 1, 1, 4.5f}},
    };
    for (auto& p : pairs) {
        GBoundingSphere s = p[0];
        s.merge(p[1]);
        for (const GBoundingSphere& part : p) {
            // One sphere lies within another when the distance between centres plus its own radius
            // is no more than the other's radius. The factor 1.0001 leaves room for rounding.
            float d = std::sqrt(Math::square(s.x - part.x) + Math::square(s.y - part.y) +
                                Math::square(s.z - part.z));
            EXPECT_LE(d + part.radius, s.radius * 1.0001f);
        }
    }
}

TEST(BoundingSphere, TransformMovesCentreOnly) {
    // The first three rows scale by 2 and the last row moves by (1, 2, 3), so the centre (1, 1, 1)
    // goes to (3, 4, 5). The radius stays 1.5 in spite of the scale, so callers can't count on
    // transform to scale the sphere's extent.
    Matrix4 m(2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 2, 3, 1);
    GBoundingSphere s(1.5f, 1, 1, 1);
    s.transform(m);
    EXPECT_EQ(s.radius, 1.5f);
    EXPECT_EQ(s.center(), Vec3(3, 4, 5));
    GBoundingSphere inf;
    // An infinite sphere is left alone by transform: its centre stays at the origin instead of
    // moving to (1, 2, 3).
    inf.setInfinite();
    inf.transform(m);
    EXPECT_TRUE(inf.isInfinite());
    EXPECT_EQ(inf.center(), Vec3(0, 0, 0));
}

TEST(BoundingSphere, RayCodes) {
    // The ray starts at from, and its length begins as the distance to the second point. In the
    // first row it sets out at z = -10 and meets the unit sphere at z = -1, so the length drops
    // from 20 to 9. In the last row the sphere of radius 2 around x = 5 is entered at x = 3, which
    // is 8 away from x = -5.
    struct Case {
        const char* name;
        GBoundingSphere sphere;
        Vec3 from, to;
        float length;  // replaces the ray's length when not 0
        int want;
        // Read for RAY_HIT rows; in the other rows the ray must keep the length it had before the
        // call.
        float wantLength;
    } cases[] = {
        {"hit shortens", {1, 0, 0, 0}, {0, 0, -10}, {0, 0, 10}, 0, RAY_HIT, 9},
        {"too short", {1, 0, 0, 0}, {0, 0, -10}, {0, 0, 10}, 8, RAY_MISS, 8},
        {"starts inside", {1, 0, 0, 0}, {0, 0.5f, 0}, {0, 0, 10}, 0, RAY_INSIDE, 0},
        {"behind", {1, 0, 0, 0}, {0, 0, -10}, {0, 0, -20}, 0, RAY_MISS, 10},
        {"passes beside", {1, 0, 0, 0}, {2, 0, -10}, {2, 0, 10}, 0, RAY_MISS, 20},
        {"empty", {}, {0, 0, -10}, {0, 0, 10}, 0, RAY_MISS, 20},
        {"infinite", {-1, 0, 0, 0}, {0, 0, -10}, {0, 0, 10}, 0, RAY_INSIDE, 20},
        {"offset sphere", {2, 5, 0, 0}, {-5, 0, 0}, {20, 0, 0}, 0, RAY_HIT, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ray ray(c.from, c.to);
        if (c.length != 0) ray.length = c.length;
        // Taken before the call because intersectRay changes the ray in place on a hit.
        float before = ray.length;
        EXPECT_EQ(c.sphere.intersectRay(ray), c.want);
        EXPECT_FLOAT_EQ(ray.length, c.want == RAY_HIT ? c.wantLength : before);
    }
    // A second, farther sphere does not lengthen the ray again: the nearest hit wins.
    Ray ray(Vec3(0, 0, -10), Vec3(0, 0, 10));
    EXPECT_EQ(GBoundingSphere(1, 0, 0, 0).intersectRay(ray), RAY_HIT);
    // This sphere would be entered at z = 4, a distance of 14, which lies past the 9 that the
    // first hit left.
    EXPECT_EQ(GBoundingSphere(1, 0, 0, 5).intersectRay(ray), RAY_MISS);
    EXPECT_FLOAT_EQ(ray.length, 9);
}

TEST(BoundingSphere, ClassifyPlaneAndPrint) {
    // The plane is y = 0 with its inside above. A unit sphere has to clear the plane to count as
    // inside: at y = 2 it does, while at y = 1 it touches and is partial. The lower side works the
    // same way, with y = -1 still partial and y = -1.5 outside.
    Plane ground(0, 1, 0, 0);
    EXPECT_EQ(GBoundingSphere(1, 0, 2, 0).classifyPlane(ground), CULL_INSIDE);
    EXPECT_EQ(GBoundingSphere(1, 0, 1, 0).classifyPlane(ground), CULL_PARTIAL);
    EXPECT_EQ(GBoundingSphere(1, 0, 0, 0).classifyPlane(ground), CULL_PARTIAL);
    EXPECT_EQ(GBoundingSphere(1, 0, -1, 0).classifyPlane(ground), CULL_PARTIAL);
    EXPECT_EQ(GBoundingSphere(1, 0, -1.5f, 0).classifyPlane(ground), CULL_OUTSIDE);
    // The special radii decide before any distance does: infinite is partial even 100 below the
    // plane, and empty is outside even 100 above it.
    EXPECT_EQ(GBoundingSphere(-1, 0, -100, 0).classifyPlane(ground), CULL_PARTIAL);
    EXPECT_EQ(GBoundingSphere(0, 0, 100, 0).classifyPlane(ground), CULL_OUTSIDE);

    EXPECT_EQ(printed(GBoundingSphere()), "bsphere: [empty]");
    EXPECT_EQ(printed(GBoundingSphere(-1, 0, 0, 0)), "bsphere: [infinite]");
    // The filled form has two spaces after the colon, where the empty and infinite forms have one.
    EXPECT_EQ(printed(GBoundingSphere(2.5f, 1, -2, 3)), "bsphere:  [2.5, (1, -2, 3)]");
}

TEST(FrustumCull, SphereMasks) {
    const GFrustum f = wideFrustum();
    // One bit for each of the six planes, numbered left, top, right, bottom, near, far from bit 0
    // upwards.
    const PlaneMask all = 0x3F;
    // Positions follow from the 45 degree sides. The sphere of radius 2 at (99, 0, -100) has its
    // centre on the far plane and (100 - 99) / sqrt(2) = 0.71 inside the right one, so it crosses
    // both and bits 5 and 2 stay set. The one at (-50, -50, -50) is centred on the edge where left
    // and bottom meet.
    struct Case {
        const char* name;
        GBoundingSphere sphere;
        PlaneMask mask;
        int want;
        // Planes the sphere still crosses after the call, so a volume contained in it needs
        // testing against those alone. Both inside and outside give 0, so the return value has to
        // tell them apart. The infinite row gets back all six bits although one was passed in.
        PlaneMask wantMask;
        int wantPlanes;  // cullPlanes: top and bottom never tested
        PlaneMask wantPlanesMask;
    } cases[] = {
        {"inside", {1, 0, 0, -50}, all, CULL_INSIDE, 0, CULL_INSIDE, 0},
        {"mask 0 tests nothing", {1, 1000, 0, 0}, 0, CULL_INSIDE, 0, CULL_INSIDE, 0},
        {"crosses near", {0.5f, 0, 0, -1}, all, CULL_PARTIAL, 1u << 4, CULL_PARTIAL, 1u << 4},
        {"crosses far and right",
         {2, 99, 0, -100},
         all,
         CULL_PARTIAL,
         (1u << 2) | (1u << 5),
         CULL_PARTIAL,
         (1u << 2) | (1u << 5)},
        {"outside left", {1, -100, 0, -50}, all, CULL_OUTSIDE, 0, CULL_OUTSIDE, 0},
        {"outside left, left not selected", {1, -100, 0, -50}, all & ~1u, CULL_INSIDE, 0, CULL_INSIDE, 0},
        {"outside only top", {1, 0, 100, -50}, all, CULL_OUTSIDE, 0, CULL_INSIDE, 0},
        {"outside only bottom", {1, 0, -100, -50}, all, CULL_OUTSIDE, 0, CULL_INSIDE, 0},
        {"crosses top", {1, 0, 50, -50}, all, CULL_PARTIAL, 1u << 1, CULL_INSIDE, 0},
        {"crosses bottom and left",
         {1, -50, -50, -50},
         all,
         CULL_PARTIAL,
         (1u << 0) | (1u << 3),
         CULL_PARTIAL,
         1u << 0},
        {"behind the eye", {1, 0, 0, 10}, all, CULL_OUTSIDE, 0, CULL_OUTSIDE, 0},
        {"empty", {}, all, CULL_OUTSIDE, 0, CULL_OUTSIDE, 0},
        {"infinite", {-1, 0, 0, 0}, 1, CULL_PARTIAL, all, CULL_PARTIAL, all},
        {"bits beyond the count ignored", {1, 0, 0, -50}, 0xFFFFFFFFu, CULL_INSIDE, 0, CULL_INSIDE, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The mask is read as the planes to test and then overwritten with the planes crossed, so
        // each of the two calls needs its own fresh copy.
        PlaneMask mask = c.mask;
        EXPECT_EQ(c.sphere.cull(f, mask), c.want);
        EXPECT_EQ(mask, c.wantMask);
        mask = c.mask;
        EXPECT_EQ(c.sphere.cullPlanes(f, mask), c.wantPlanes);
        EXPECT_EQ(mask, c.wantPlanesMask);
    }
    // A polytope without planes holds everything.
    GPolytope none;
    PlaneMask mask = all;
    // Six planes are asked for but none exist, so the bits are cleared and not handed back.
    EXPECT_EQ(GBoundingSphere(1, 0, 0, 0).cull(none, mask), CULL_INSIDE);
    EXPECT_EQ(mask, 0u);
}

TEST(FrustumCull, BoxMasksAndClassify) {
    Plane ground(0, 1, 0, 0);
    // A box whose lowest face lies in the plane counts as inside, because distance 0 belongs to
    // the inner side; a sphere that touches from above is partial. By the same rule a box touching
    // from below is partial, not outside.
    struct Case {
        Vec3 lo, hi;
        int want;
    } classify[] = {
        {{-1, -1, -1}, {1, 1, 1}, CULL_PARTIAL},  {{-1, 1, -1}, {1, 2, 1}, CULL_INSIDE},
        {{-1, 0, -1}, {1, 2, 1}, CULL_INSIDE},    {{-1, -1, -1}, {1, 0, 1}, CULL_PARTIAL},
        {{-1, -2, -1}, {1, -1, 1}, CULL_OUTSIDE},
    };
    for (const Case& c : classify) {
        SCOPED_TRACE(testing::Message() << c.lo.y << ".." << c.hi.y);
        EXPECT_EQ(GBoundingBox(c.lo, c.hi).classifyPlane(ground), c.want);
    }
    EXPECT_EQ(GBoundingBox().classifyPlane(ground), CULL_OUTSIDE);
    // A slanted plane picks the corner furthest along its normal.
    Plane slanted(0.6f, 0.8f, 0, -2.5f);
    // The far corner (1.6, 2) gives 0.96 + 1.6 - 2.5 = 0.06, just on the inner side. With 1.4 in
    // place of 1.6 the sum is -0.06, so even the best corner is out and the whole box is outside.
    EXPECT_EQ(GBoundingBox(Vec3(0, 0, 0), Vec3(1.6f, 2, 1)).classifyPlane(slanted), CULL_PARTIAL);
    EXPECT_EQ(GBoundingBox(Vec3(0, 0, 0), Vec3(1.4f, 2, 1)).classifyPlane(slanted), CULL_OUTSIDE);
    // For inside it is the corner least far along the normal that counts: (2, 2) gives 1.2 + 1.6 -
    // 2.5 = 0.3, so the rest of the box is inside too.
    EXPECT_EQ(GBoundingBox(Vec3(2, 2, 0), Vec3(3, 3, 1)).classifyPlane(slanted), CULL_INSIDE);

    const GFrustum f = wideFrustum();
    PlaneMask mask = 0x3F;
    EXPECT_EQ(GBoundingBox(Vec3(-1, -1, -51), Vec3(1, 1, -49)).cull(f, mask), CULL_INSIDE);
    EXPECT_EQ(mask, 0u);
    mask = 0x3F;
    // The box covers depths 0 to 2, across the near plane at 1. At depth 0 the four sides have
    // closed to a point, so the box crosses them as well. The far plane at 100 lies well beyond it
    // and loses its bit.
    EXPECT_EQ(GBoundingBox(Vec3(-1, -1, -2), Vec3(1, 1, 0)).cull(f, mask), CULL_PARTIAL);
    EXPECT_EQ(mask, (1u << 0) | (1u << 1) | (1u << 2) | (1u << 3) | (1u << 4));
    mask = 0x3F;
    // A box behind the eye is outside, and its mask is cleared just as it is for a sphere.
    EXPECT_EQ(GBoundingBox(Vec3(-1, -1, 1), Vec3(1, 1, 2)).cull(f, mask), CULL_OUTSIDE);
    EXPECT_EQ(mask, 0u);
    mask = 0x3F;
    EXPECT_EQ(GBoundingBox().cull(f, mask), CULL_OUTSIDE);
}

TEST(BoundingBox, RayCodes) {
    const GBoundingBox box(Vec3(-1, -1, -1), Vec3(1, 1, 1));
    // In the "later plane" row the ray follows y = x / 2. It crosses y = -1 at x = -2, still
    // outside the box, and enters at (-1, -0.5), which is sqrt(4 + 1) = 2.236 from its start. In
    // the last row the ray is at y = 2.5 when it reaches x = -1 and at x = 5 when it comes down to
    // y = 1, so both crossings fall outside the box.
    struct Case {
        const char* name;
        Vec3 from, to;
        float length;  // replaces the ray's length when not 0
        int want;
        // Read for RAY_HIT rows. A ray that just reaches the face, with length 9 for a distance of
        // 9, still hits, and an origin lying on a face counts as inside.
        float wantLength;
    } cases[] = {
        {"through z faces", {0, 0, -10}, {0, 0, 10}, 0, RAY_HIT, 9},
        {"too short", {0, 0, -10}, {0, 0, 10}, 8, RAY_MISS, 0},
        {"just long enough", {0, 0, -10}, {0, 0, 10}, 9, RAY_HIT, 9},
        {"origin inside", {0, 0, 0}, {0, 0, 10}, 0, RAY_INSIDE, 0},
        {"origin on a face", {1, 0.5f, -1}, {5, 5, 5}, 0, RAY_INSIDE, 0},
        {"misses beside", {5, 0, -10}, {5, 0, 10}, 0, RAY_MISS, 0},
        {"parallel outside", {2, 0, -10}, {2, 0, 10}, 0, RAY_MISS, 0},
        {"pointing away", {0, 0, -10}, {0, 0, -20}, 0, RAY_MISS, 0},
        {"through x face", {-5, 0.5f, 0}, {5, 0.5f, 0}, 0, RAY_HIT, 4},
        {"enters through the later plane", {-3, -1.5f, 0}, {3, 1.5f, 0}, 0, RAY_HIT, 2.236068f},
        {"crosses the slab outside the box", {-3, 3, 0}, {9, 0, 0}, 0, RAY_MISS, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ray ray(c.from, c.to);
        if (c.length != 0) ray.length = c.length;
        float before = ray.length;
        EXPECT_EQ(box.intersectRay(ray), c.want);
        // A hit computes a new length and gets a tolerance; any other answer must leave the old
        // length untouched to the last bit.
        if (c.want == RAY_HIT) {
            EXPECT_NEAR(ray.length, c.wantLength, 1e-3f);
        } else {
            EXPECT_EQ(ray.length, before);
        }
    }
    // The ray runs straight through the origin, yet an empty box gives a miss.
    Ray ray(Vec3(0, 0, -10), Vec3(0, 0, 10));
    EXPECT_EQ(GBoundingBox().intersectRay(ray), RAY_MISS);
}

TEST(BoundingBox, ExtendCenterAndPrint) {
    GBoundingBox b;
    EXPECT_TRUE(b.isEmpty());
    EXPECT_EQ(printed(b), "bbox (empty)");

    GBoundingBox filled(Vec3(0, 0, 0), Vec3(1, 2, 3));
    GBoundingBox copy = filled;
    // Extending by an empty box must change nothing, or its placeholder corners would leak into
    // the result.
    copy.extend(GBoundingBox());
    EXPECT_EQ(copy.min, filled.min);
    EXPECT_EQ(copy.max, filled.max);

    // An empty box extended by a filled one ends up with exactly the filled one's corners.
    b.extend(filled);
    EXPECT_EQ(b.min, Vec3(0, 0, 0));
    EXPECT_EQ(b.max, Vec3(1, 2, 3));

    // Each axis takes the smaller minimum and the larger maximum on its own: x becomes -1 to 1, y
    // 0 to 5 and z 0 to 3.
    b.extend(GBoundingBox(Vec3(-1, 1, 1), Vec3(0.5f, 5, 2)));
    EXPECT_EQ(b.min, Vec3(-1, 0, 0));
    EXPECT_EQ(b.max, Vec3(1, 5, 3));

    b.extend(Vec3(4, -2, 1));
    EXPECT_EQ(b.min, Vec3(-1, -2, 0));
    EXPECT_EQ(b.max, Vec3(4, 5, 3));
    Vec3 c;
    // The centre is written to c and also returned. It is the mean of the corners: (-1 + 4) / 2,
    // (-2 + 5) / 2 and (0 + 3) / 2 are each 1.5.
    EXPECT_EQ(b.center(c), Vec3(1.5f, 1.5f, 1.5f));
    EXPECT_EQ(printed(b), "bbox ((-1, -2, 0))->((4, 5, 3))");

    // Extending an empty box by a point keeps the empty corners in play.
    GBoundingBox fresh;
    fresh.extend(Vec3(5, 5, 5));
    EXPECT_EQ(fresh.min, Vec3(1, 1, 1));
    EXPECT_EQ(fresh.max, Vec3(5, 5, 5));
    fresh.setEmpty();
    EXPECT_TRUE(fresh.isEmpty());
}

namespace {

// Breaks strips and lists down into one common record of edges, so the outline can be checked as a
// whole whichever call brought an edge.
class RecordingDrawer : public GLineDrawer {
public:
    using Corner = std::tuple<float, float, float>;
    // Neighbouring vertices share an edge, so n vertices give n - 1 edges. Testing i + 1 < count
    // also makes counts of 0 and 1 add nothing.
    void drawLineStrip(const Vertex* v, int count) override {
        ++strips;
        for (int i = 0; i + 1 < count; ++i) addEdge(v[i], v[i + 1]);
    }
    // Vertices come in separate pairs, so n vertices give n / 2 edges, and an odd one at the end
    // is ignored.
    void drawLineList(const Vertex* v, int count) override {
        ++lists;
        for (int i = 0; i + 1 < count; i += 2) addEdge(v[i], v[i + 1]);
    }
    // Puts the two ends in tuple order, so an edge drawn from a to b and again from b to a becomes
    // the same pair and can be found as a duplicate.
    void addEdge(const Vertex& a, const Vertex& b) {
        colours.insert(a.argb);
        colours.insert(b.argb);
        Corner ca{a.x, a.y, a.z}, cb{b.x, b.y, b.z};
        edges.push_back(ca < cb ? std::pair(ca, cb) : std::pair(cb, ca));
    }
    int strips = 0, lists = 0;
    std::vector<std::pair<Corner, Corner>> edges;
    std::set<std::uint32_t> colours;
};

}  // namespace

TEST(BoundingBox, DrawOutlinesTwelveEdges) {
    RecordingDrawer drawer;
    // setLineDrawer hands back the drawer it replaces. That one is restored right after the draw,
    // because the recorder is a local and must not stay installed once this test returns.
    GLineDrawer* previous = setLineDrawer(&drawer);
    // The six bounds are all different numbers, so a coordinate taken from the wrong axis or
    // corner can't pass by matching another.
    GBoundingBox box(Vec3(-1, 0, 2), Vec3(3, 4, 5));
    box.draw(GColor32(0xFF00FF00u));
    setLineDrawer(previous);

    EXPECT_EQ(drawer.strips, 1);
    EXPECT_EQ(drawer.lists, 1);
    EXPECT_EQ(drawer.colours, std::set<std::uint32_t>{0xFF00FF00u});
    std::set<std::pair<RecordingDrawer::Corner, RecordingDrawer::Corner>> unique(drawer.edges.begin(),
                                                                                 drawer.edges.end());
    // Twelve edges recorded and twelve distinct ones together mean that no edge was drawn twice.
    EXPECT_EQ(drawer.edges.size(), 12u);
    EXPECT_EQ(unique.size(), 12u);
    // Every edge joins corners that differ in exactly one axis.
    for (const auto& [a, b] : unique) {
        int differing = (std::get<0>(a) != std::get<0>(b)) + (std::get<1>(a) != std::get<1>(b)) +
                        (std::get<2>(a) != std::get<2>(b));
        EXPECT_EQ(differing, 1);
    }

    // Without a drawer nothing is recorded.
    box.draw(GColor32(0xFFFF0000u));
    EXPECT_EQ(drawer.strips, 1);
}

TEST(Planes, FromPointsAndTransform) {
    Plane p;
    // The order of the points sets which way the normal faces: it follows (first - second) x
    // (third - second), here (0, 0, 1) x (1, 0, 0) = (0, 1, 0). Swapping the first and third
    // points would turn it over. The offset is -2 because the plane lies at y = 2.
    EXPECT_TRUE(p.fromPoints(Vec3(0, 2, 1), Vec3(0, 2, 0), Vec3(1, 2, 0)));
    EXPECT_NEAR(p.b, 1.0f, 1e-4f);
    EXPECT_NEAR(p.d, -2.0f, 1e-3f);
    EXPECT_GT(p.distance(Vec3(5, 3, 5)), 0.0f);
    // dot leaves out the plane's offset: (1, 1, 1) gives 1 here, where distance would give -1.
    EXPECT_NEAR(p.dot(Vec3(1, 1, 1)), 1.0f, 1e-4f);

    Plane untouched(1, 2, 3, 4);
    // Three points on one line define no plane. The call reports that and leaves the old plane in
    // place.
    EXPECT_FALSE(untouched.fromPoints(Vec3(0, 0, 0), Vec3(1, 1, 1), Vec3(2, 2, 2)));
    EXPECT_EQ(untouched.d, 4.0f);

    // Points on the plane stay on the moved plane, points inside stay inside.
    Quaternion q;
    q.setEuler(0.5f, -0.3f, 1.2f);
    Matrix4 rot, m;
    q.toMatrix(rot);
    Matrix4 scale(2.5f, 0, 0, 0, 0, 2.5f, 0, 0, 0, 0, 2.5f, 0, 0, 0, 0, 1);
    // With row vectors the left factor applies first, so points are scaled, then rotated.
    // setTranslation then fills the last row, which makes the move the final step.
    Matrix4::multiply(m, scale, rot);
    m.setTranslation(3, -4, 7);
    Plane moved;
    moved.transform(p, m);
    EXPECT_NEAR(moved.a * moved.a + moved.b * moved.b + moved.c * moved.c, 1.0f, 1e-4f);
    Vec3 samples[] = {{0, 2, 0}, {5, 2, -3}, {-2, 2, 7}};
    for (const Vec3& s : samples) {
        Vec3 out;
        transformPoint(s, m, out);
        EXPECT_NEAR(moved.distance(out), 0.0f, 1e-2f);
    }
    Vec3 above;
    // The point lies 1 above the plane y = 2, and the uniform scale stretches that to 2.5. The
    // moved plane's normal has to be unit length again for distance to give that number.
    transformPoint(Vec3(1, 3, 1), m, above);
    EXPECT_NEAR(moved.distance(above), 2.5f, 1e-2f);

    // In place.
    Plane self = p;
    // Source and target are the same plane, so transform has to finish reading the old components
    // before it overwrites them.
    self.transform(self, m);
    EXPECT_FLOAT_EQ(self.d, moved.d);
}

TEST(Frustum, PlanesContainTheirCornersAndBoundTheInterior) {
    struct Case {
        float l, r, b, t, n, f;
    } cases[] = {
        {-1, 1, -1, 1, 1, 100},
        {-0.4142f, 0.4142f, -0.31f, 0.31f, 1, 5000},
        {-0.2f, 0.5f, -0.1f, 0.3f, 0.5f, 50},  // off-centre
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "near " << c.n << " far " << c.f);
        GFrustum fr;
        // ASSERT ends the test here, since the loops below index six planes and would otherwise
        // read ones that were not set.
        ASSERT_TRUE(fr.set(c.l, c.r, c.b, c.t, c.n, c.f));
        ASSERT_EQ(fr.count, 6);
        // The side edges run through the eye at the origin, so a far corner is its near corner
        // times far / near. With near 1 and far 100, (-1, 1, -1) becomes (-100, 100, -100).
        float k = c.f / c.n;
        Vec3 nlt(c.l, c.t, -c.n), nlb(c.l, c.b, -c.n), nrt(c.r, c.t, -c.n), nrb(c.r, c.b, -c.n);
        Vec3 flt, flb, frt, frb;
        nlt.scale(flt, k);
        nlb.scale(flb, k);
        nrt.scale(frt, k);
        nrb.scale(frb, k);
        // The order has to follow the plane indices, because faces[i] is held against planes[i].
        std::array<std::array<Vec3, 4>, 6> faces = {{
            {nlt, nlb, flt, flb},  // left
            {nlt, nrt, flt, frt},  // top
            {nrt, nrb, frt, frb},  // right
            {nlb, nrb, flb, frb},  // bottom
            {nlt, nlb, nrt, nrb},  // near
            {flt, flb, frt, frb},  // far
        }};
        // The fast square root leaves the normals a little off unit length; distances scale with it.
        const float tol = c.f * 2e-4f;
        for (int i = 0; i < 6; ++i) {
            const Plane& p = fr.planes[i];
            SCOPED_TRACE(i);
            EXPECT_NEAR(p.a * p.a + p.b * p.b + p.c * p.c, 1.0f, 1e-4f);
            for (const Vec3& corner : faces[i]) EXPECT_NEAR(p.distance(corner), 0.0f, tol);
        }
        // Points inside: along the axis through the middle of the near rectangle, and near the
        // corners just inside.
        Vec3 mid((c.l + c.r) / 2, (c.b + c.t) / 2, -c.n);
        // The plain auto return type makes the lambda return a Vec3 by value, so no reference to
        // the local out can escape.
        auto scaled = [](const Vec3& v, float s) {
            Vec3 out;
            return v.scale(out, s);
        };
        // Just past the near plane, halfway, and just short of the far plane; with k = 100 the
        // factors are 1.01, 50.5 and 99.
        for (float s : {1.01f, (1 + k) / 2, k * 0.99f}) {
            Vec3 in = scaled(mid, s);
            for (int i = 0; i < 6; ++i)
                EXPECT_GT(fr.planes[i].distance(in), 0.0f) << "plane " << i << " at " << s;
        }
        // A point just beyond each face is outside that face's plane.
        struct Beyond {
            // The side points are scaled to twice the near depth, which keeps them between near
            // and far. For l = -1 the point has x = -1.6 * 2 = -3.2 at depth 2, where the left
            // plane stands at x = -2.
            int plane;
            Vec3 point;
        } beyond[] = {
            {GFrustum::LEFT, scaled(Vec3(c.l * 1.5f - 0.1f, mid.y, -c.n), 2)},
            {GFrustum::RIGHT, scaled(Vec3(c.r * 1.5f + 0.1f, mid.y, -c.n), 2)},
            {GFrustum::TOP, scaled(Vec3(mid.x, c.t * 1.5f + 0.1f, -c.n), 2)},
            {GFrustum::BOTTOM, scaled(Vec3(mid.x, c.b * 1.5f - 0.1f, -c.n), 2)},
            {GFrustum::NEAR_PLANE, Vec3(mid.x, mid.y, -c.n * 0.5f)},
            {GFrustum::FAR_PLANE, scaled(mid, k * 1.1f)},
        };
        for (const Beyond& bp : beyond) {
            EXPECT_LT(fr.planes[bp.plane].distance(bp.point), 0.0f) << "beyond plane " << bp.plane;
        }
    }
}

TEST(Frustum, RefusesBadNearAndDegeneratePlanes) {
    GFrustum f;
    EXPECT_FALSE(f.set(-1, 1, -1, 1, 0, 100));
    EXPECT_EQ(f.count, 0);
    EXPECT_FALSE(f.set(-1, 1, -1, 1, -2, 100));
    EXPECT_EQ(f.count, 0);
    // A zero-width view volume has no left plane.
    EXPECT_FALSE(f.set(1, 1, -1, 1, 1, 100));
    EXPECT_EQ(f.count, 0);
    EXPECT_TRUE(f.set(-1, 1, -1, 1, 1, 100));
    // Kept to show that a refused set leaves a filled frustum as it was: the six planes stay, and
    // the left one is unchanged.
    Plane left = f.planes[GFrustum::LEFT];
    EXPECT_FALSE(f.set(-1, 1, -1, 1, 0, 100));
    EXPECT_EQ(f.count, 6);
    EXPECT_EQ(f.planes[GFrustum::LEFT].a, left.a);
}

TEST(Frustum, TransformedPolytopeFollowsItsPoints) {
    const GFrustum eye = wideFrustum();
    Quaternion q;
    q.setEuler(0.1f, 2.0f, -0.3f);
    Matrix4 m;
    q.toMatrix(m);
    m.setTranslation(100, 5, -40);
    GPolytope world;
    world.transform(eye, m);
    EXPECT_EQ(world.count, 6);
    // Two points are inside the frustum; the others are behind the eye, beyond the left plane and
    // beyond the far plane. The closest to any plane are the last two, 1 unit either side of far,
    // so rounding in the transform can't move a point across.
    Vec3 points[] = {{0, 0, -50}, {0, 0, 10}, {-60, 0, -50}, {0, 0, -99}, {0, 0, -101}};
    for (const Vec3& p : points) {
        Vec3 moved;
        transformPoint(p, m, moved);
        for (int i = 0; i < 6; ++i) {
            // Compares sides, not distances: a point must be on the same side of plane i before
            // and after both have been moved.
            EXPECT_EQ(eye.planes[i].distance(p) >= 0, world.planes[i].distance(moved) >= 0)
                << "plane " << i << " point z " << p.z;
        }
    }
    GPolytope copy(world);
    EXPECT_EQ(copy.count, 6);
    EXPECT_EQ(copy.planes[5].d, world.planes[5].d);
    GPolytope assigned;
    // Assigning from a frustum carries its six planes over, and the polytope then refuses a
    // seventh.
    assigned = eye;
    EXPECT_EQ(assigned.count, 6);
    EXPECT_TRUE(assigned.addPlane(Plane()) == false);
}

TEST(Rays, ConstructAssignTransform) {
    // The difference is (0, 3, 4), so the length is 5 and the direction (0, 0.6, 0.8).
    Ray r(Vec3(1, 1, 1), Vec3(1, 4, 5));
    EXPECT_NEAR(r.length, 5.0f, 5e-4f);
    EXPECT_NEAR(r.direction.y, 0.6f, 1e-4f);
    EXPECT_NEAR(r.direction.z, 0.8f, 1e-4f);
    Ray copy;
    copy.assign(r);
    EXPECT_EQ(copy.origin, r.origin);
    EXPECT_EQ(copy.length, r.length);

    // A quarter turn about z that sends x to y and y to -x, followed by a move of (10, 20, 30).
    // The origin (1, 1, 1) goes to (9, 21, 31), while the direction is turned but not moved.
    Matrix4 m(0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1);
    copy.transform(m);
    EXPECT_EQ(copy.origin, Vec3(1 * 0 + 1 * -1 + 10, 1 + 20, 1 + 30));
    EXPECT_NEAR(copy.direction.x, -r.direction.y, 1e-6f);
    EXPECT_NEAR(copy.direction.y, r.direction.x, 1e-6f);
    EXPECT_EQ(copy.length, r.length);
}
