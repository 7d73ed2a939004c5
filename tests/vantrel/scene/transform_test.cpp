/*
 * Checks how a transform node derives its inverse, scale flags and bound from its matrix, and how
 * it moves rays, frustums and pick volumes into its own frame and back. Matrices act on row
 * vectors, with the translation in elements 12 to 14, so in a product the left factor applies
 * first. The walk tests build small trees, hand them a fake walker and check both what was
 * recorded and that the walker's state was restored. Two more tests cover the view platform, which
 * builds a view matrix from its ancestors and holds a counted reference to a camera.
 */
#include "scene_fakes.h"
#include "vantrel/scene/vtransform.h"
#include "vantrel/scene/vviewplatform.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace Vantrel;
using namespace scenetest;

namespace {

::testing::AssertionResult near(const Matrix4& got, const Matrix4& want, float tol = 1e-4f) {
    // Compares with an absolute tolerance and stops at the first element that is off, so a failure
    // names one index only.
    for (int i = 0; i < 16; ++i) {
        if (std::fabs(got.m[i] - want.m[i]) > tol) {
            return ::testing::AssertionFailure()
                   << "element " << i << ": " << got.m[i] << " vs " << want.m[i];
        }
    }
    return ::testing::AssertionSuccess();
}

// The factors land on elements 0, 5 and 10, so each one is also the length of its row.
Matrix4 scaled(float sx, float sy, float sz) {
    return Matrix4(sx, 0, 0, 0, 0, sy, 0, 0, 0, 0, sz, 0, 0, 0, 0, 1);
}

// Counts its destructions, so a test can tell a released reference from a deleted object.
struct Camera : GObject {
    ~Camera() override { ++gone; }
    static inline int gone = 0;
};

}  // namespace

TEST(TransformTest, ScaleFlags) {
    struct Row {
        const char* what;
        Matrix4 m;
        bool identity, uniform, nonUniform;
    };
    // Scale is judged by squared row length: 1.0004 squared is about 1.0008 and passes as
    // unscaled, while 1.0006 squared is about 1.0012 and does not. Identity is judged element by
    // element, which is why a matrix can be both identity and scaled. The last two rows pin the
    // limit for a translation: 0.0009 still counts as none, 0.001 does not.
    const Row rows[] = {
        {"identity", Matrix4(), true, false, false},
        {"translation only", Matrix4(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 4, 5, 6, 1), false, false, false},
        {"uniform 2", scaled(2, 2, 2), false, true, false},
        {"one row doubled", scaled(1, 2, 1), false, false, true},
        {"1.0004 counts as unscaled", scaled(1.0004f, 1, 1), true, false, false},
        // Identity by element, yet scaled by squared row length.
        {"1.0006 is scaled", scaled(1.0006f, 1, 1), true, false, true},
        {"zero matrix", Matrix4(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0), false, false, true},
        {"uniform within the relative tolerance", scaled(3, 3.001f, 2.999f), false, true, false},
        {"translation within 0.001", Matrix4(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.0009f, 0, 0, 1), true,
         false, false},
        {"translation of 0.001", Matrix4(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.001f, 0, 0, 1), false, false,
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        GTransform t;
        t.setMatrix(row.m);
        EXPECT_EQ(t.isIdentity(), row.identity);
        EXPECT_EQ(t.hasUniformScale(), row.uniform);
        EXPECT_EQ(t.hasNonUniformScale(), row.nonUniform);
    }
}

TEST(TransformTest, InverseIsRigid) {
    GTransform t;
    t.setRotation(0.7f, 1, 2, 3);
    t.setTranslation(4, -5, 6);
    Matrix4 product;
    // For a rotation with a translation the stored inverse is a true one, so the product comes out
    // as identity.
    Matrix4::multiply(product, t.local_, t.inverse_);
    EXPECT_TRUE(near(product, Matrix4()));

    // A scaled matrix gets the rigid inverse all the same: the transpose, not the reciprocal scale.
    t.setMatrix(scaled(2, 2, 2));
    // A real inverse would hold 0.5 here. Transposing a diagonal matrix leaves the 2 in place, so
    // callers that need the exact inverse of a scaled frame can't take it from inverse_.
    EXPECT_EQ(t.inverse_.m[0], 2.0f);
    Matrix4 m;
    // m starts as identity, so after the call it holds the stored inverse itself, again with 2 on
    // the diagonal.
    t.preMultiplyInverse(m);
    EXPECT_EQ(m.m[5], 2.0f);
}

TEST(TransformTest, AxisAngleRotation) {
    struct Row {
        float angle, x, y, z;
        Vec3 in, out;
    };
    // Each quarter turn carries one axis onto the next, which fixes the handedness: x to y about
    // z, y to z about x, z to x about y. 2.0943952 is two thirds of pi, the angle that swaps the
    // axes in a cycle about (1, 1, 1).
    const Row rows[] = {
        {Math::HALF_PI, 0, 0, 2, Vec3(1, 0, 0), Vec3(0, 1, 0)},    // axis normalised
        {Math::HALF_PI, 1, 0, 0, Vec3(0, 1, 0), Vec3(0, 0, 1)},    // y to z about x
        {Math::HALF_PI, 0, 1, 0, Vec3(0, 0, 1), Vec3(1, 0, 0)},    // z to x about y
        {-Math::HALF_PI, 0, 0, 1, Vec3(1, 0, 0), Vec3(0, -1, 0)},  // the sign of the angle counts
        {2.0943952f, 1, 1, 1, Vec3(1, 0, 0), Vec3(0, 1, 0)},       // a third of a turn about the diagonal
    };
    for (const Row& row : rows) {
        GTransform t;
        t.setRotation(row.angle, row.x, row.y, row.z);
        Vec3 got;
        transformPoint(row.in, t.local_, got);
        EXPECT_NEAR(got.x, row.out.x, 1e-3f);
        EXPECT_NEAR(got.y, row.out.y, 1e-3f);
        EXPECT_NEAR(got.z, row.out.z, 1e-3f);
        EXPECT_FALSE(t.isIdentity());
        // A rotation keeps every row at length 1, so neither scale flag may come on through
        // rounding.
        EXPECT_FALSE(t.hasUniformScale() || t.hasNonUniformScale());
    }

    // Angle 0 or a zero axis: identity rotation, translation kept, inverse and flags refreshed.
    for (Vec3 axis : {Vec3(0, 0, 1), Vec3(0, 0, 0)}) {
        GTransform t;
        // Begins with a real rotation and translation, so that the reset below has something to
        // undo and stale values would show.
        t.setRotation(1.0f, 1, 0, 0);
        t.setTranslation(1, 2, 3);
        // The first pass uses a good axis with angle 0, the second a zero axis with angle 1, so
        // each degenerate case is tried alone.
        t.setRotation(axis == Vec3() ? 1.0f : 0.0f, axis.x, axis.y, axis.z);
        EXPECT_TRUE(near(t.local_, Matrix4(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1)));
        EXPECT_TRUE(near(t.inverse_, Matrix4(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -1, -2, -3, 1)));
        EXPECT_FALSE(t.isIdentity());
        // With the rotation already reset, clearing the translation must turn the identity flag on
        // again, which shows that setTranslation refreshes it too.
        t.setTranslation(0, 0, 0);
        EXPECT_TRUE(t.isIdentity());
    }
}

TEST(TransformTest, EulerRotationIsYThenXThenZ) {
    const float a = 0.3f, b = -0.8f, c = 1.2f;
    GTransform rz, rx, ry, euler;
    // The three arguments are the angles about z, x and y in that order, which is not the order in
    // which the turns are applied.
    rz.setRotation(a, 0, 0, 1);
    rx.setRotation(b, 1, 0, 0);
    ry.setRotation(c, 0, 1, 0);
    Matrix4 want;
    // The left factor acts first on a row vector, so this builds y, then x, then z.
    Matrix4::multiply(want, ry.local_, rx.local_);
    // want is both an operand and the result, so the test relies on multiply allowing that.
    Matrix4::multiply(want, want, rz.local_);

    // The nine rotation elements start at 1 and must all be overwritten, while the last column and
    // the translation hold distinct values that must survive.
    Matrix4 start(1, 1, 1, 0.25f, 1, 1, 1, 0.5f, 1, 1, 1, 0.75f, 7, 8, 9, 1);
    euler.setMatrix(start);
    euler.setRotation(a, b, c);
    for (int i : {0, 1, 2, 4, 5, 6, 8, 9, 10}) EXPECT_NEAR(euler.local_.m[i], want.m[i], 1e-5f) << i;
    // Elements 3, 7, 11 and the translation are left alone.
    EXPECT_EQ(euler.local_.m[3], 0.25f);
    EXPECT_EQ(euler.local_.m[7], 0.5f);
    EXPECT_EQ(euler.local_.m[11], 0.75f);
    EXPECT_EQ(euler.local_.m[12], 7.0f);
}

TEST(TransformTest, BoundMovesWithoutScalingTheRadius) {
    GTransform t;
    auto* geode = new GGeode;
    // The box is a segment from -1 to 1 on x, so its bounding sphere has radius 1 about the
    // origin.
    geode->addGeometry(new BoxGeometry(GBoundingBox(Vec3(-1, 0, 0), Vec3(1, 0, 0))));
    t.addChild(geode);
    Matrix4 m = scaled(3, 3, 3);
    m.setTranslation(5, 0, 0);
    t.setMatrix(m);
    const GBoundingSphere& b = t.getBound();
    EXPECT_EQ(b.center(), Vec3(5, 0, 0));
    // The matrix scales by 3, yet the radius stays 1: only the centre goes through the matrix.
    // Code that scales a frame can't count on its bound growing with it.
    EXPECT_NEAR(b.radius, 1.0f, 1e-5f);

    // Changing the matrix marks the bound out of date.
    t.setTranslation(0, 7, 0);
    EXPECT_NE(t.getFlags() & GNode::FLAG_BOUND_DIRTY, 0);
    // Asking for the bound again recomputes it from the flag just checked, with the centre now at
    // the new translation.
    EXPECT_EQ(t.getBound().center(), Vec3(0, 7, 0));
}

TEST(TransformTest, ViewMatrixThroughFirstParents) {
    GTransform t2, t1, other;
    t2.setTranslation(0, 0, 10);
    t1.setRotation(Math::HALF_PI, 0, 1, 0);
    t1.setTranslation(3, 0, 0);
    other.setTranslation(100, 100, 100);
    auto* platform = new GViewPlatform(nullptr);
    // The platform is added to t1 before other, which makes t1 its first parent and gives the
    // chain t2, t1, platform.
    t2.addChild(&t1);
    t1.addChild(platform);
    other.addChild(platform);  // a second parent is not followed

    Matrix4 view;
    platform->getViewMatrix(view);
    Matrix4 want;
    // A local point goes through t1 and then t2, so the way back undoes t2 first: the inverses
    // multiply in the opposite order.
    Matrix4::multiply(want, t2.inverse_, t1.inverse_);
    EXPECT_TRUE(near(view, want));
    // The platform's own position maps to the eye.
    Vec3 eye;
    // The origin goes to (3, 0, 0) through t1 and to (3, 0, 10) through t2; the view matrix must
    // bring that point back to zero.
    transformPoint(Vec3(), t1.local_, eye);
    transformPoint(eye, t2.local_, eye);
    transformPoint(eye, view, eye);
    EXPECT_NEAR(eye.x, 0, 1e-4f);
    EXPECT_NEAR(eye.z, 0, 1e-4f);

    // This mode appends a quarter turn about x after the view matrix, taking (x, y, z) to (x, z,
    // -y).
    platform->rotxMode_ = true;
    platform->getViewMatrix(view);
    Matrix4 turned;
    Matrix4::multiply(turned, want, Matrix4(1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1));
    EXPECT_TRUE(near(view, turned));
    Vec3 p;
    transformPoint(Vec3(1, 2, 3), Matrix4(1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1), p);
    EXPECT_EQ(p, Vec3(1, 3, -2));

    // The platform leaves both parents before it is deleted. t1 is a local destroyed before t2, so
    // t2 must let go of it first.
    other.removeChild(platform);
    t1.removeChild(platform);
    delete platform;
    t2.removeChild(&t1);
}

TEST(TransformTest, PlatformHoldsItsCameraAndAnEmptyBound) {
    auto* first = new Camera;
    auto* second = new Camera;
    {
        // The inner block ends the group's life, and with it the platform's, before the camera
        // counts are read again below.
        GGroup group;
        auto* platform = new GViewPlatform(first);
        EXPECT_EQ(first->getRefCount(), 1);
        EXPECT_TRUE(platform->getBound().isEmpty());
        EXPECT_EQ(platform->getAutoBound(), 0);
        auto* geode = new GGeode;
        geode->addGeometry(new BoxGeometry(GBoundingBox(Vec3(9, 0, 0), Vec3(11, 0, 0))));
        group.addChild(geode);
        group.addChild(platform);
        // The platform's empty bound must add nothing: the group's sphere is that of the box from
        // 9 to 11, centre 10 and radius 1. Taken as a point at the origin, it would pull the
        // centre away.
        EXPECT_EQ(group.getBound().center(), Vec3(10, 0, 0));
        EXPECT_NEAR(group.getBound().radius, 1.0f, 1e-5f);

        platform->setCamera(second);
        // A null camera is ignored, so the second one stays attached with its count at 1. Only
        // replacing it or destroying the platform releases it.
        platform->setCamera(nullptr);
        EXPECT_EQ(first->getRefCount(), 0);
        EXPECT_EQ(second->getRefCount(), 1);
        EXPECT_EQ(platform->getCamera(), second);
        std::ostringstream out;
        platform->print(out, "");
        EXPECT_NE(out.str().find("rotx_mode disabled\n.....................................\nType: "),
                  std::string::npos);
    }
    EXPECT_EQ(second->getRefCount(), 0);
    EXPECT_EQ(Camera::gone, 0);  // released, never deleted by the platform
    delete first;
    delete second;
}

TEST(TransformTest, CullPushesOnlyNonIdentityFrames) {
    GGroup root;
    auto* identity = new GTransform;
    auto* moved = new GTransform;
    auto* stretched = new GTransform;
    // One geometry hangs under all three geodes, so the recorded draws differ only in their
    // matrices.
    auto* geometry = new BoxGeometry;
    for (GTransform* t : {identity, moved, stretched}) {
        auto* geode = new GGeode;
        geode->addGeometry(geometry);
        t->addChild(geode);
        root.addChild(t);
    }
    moved->setTranslation(0, 0, -20);
    Matrix4 s = scaled(1, 2, 1);
    s.setTranslation(0, 0, -30);
    stretched->setMatrix(s);

    FakeCull cull;
    GFrustum view;
    ASSERT_TRUE(view.set(-1, 1, -1, 1, 1, 1000));
    // The frustum and the outer matrix are set straight on the fake, as its start does nothing.
    cull.frustum = view;
    cull.stack[0].setTranslation(0, 1, 0);
    root.cull(&cull, view.allPlanesMask());

    // Children are visited in the order they were added, so the first push is the moved frame and
    // the second the stretched one; the identity frame adds none.
    ASSERT_EQ(cull.pushes.size(), 2u);
    // The 1 comes from the outer translation in y and the -20 from the node, so the pushed matrix
    // is the local one already combined with the outer one.
    EXPECT_EQ(cull.pushes[0].world.m[13], 1.0f);
    EXPECT_EQ(cull.pushes[0].world.m[14], -20.0f);
    EXPECT_FALSE(cull.pushes[0].nonUniform);
    EXPECT_TRUE(cull.pushes[1].nonUniform);
    ASSERT_EQ(cull.drawn.size(), 3u);
    EXPECT_EQ(cull.drawn[0].world.m[14], 0.0f);  // the identity frame drew under the outer matrix
    EXPECT_EQ(cull.drawn[1].world.m[14], -20.0f);
    // Only the outer matrix is left, so each push was matched by a pop.
    EXPECT_EQ(cull.stack.size(), 1u);
    // The frustum is restored after each frame.
    EXPECT_EQ(cull.frustum.planes[GFrustum::NEAR_PLANE].d, view.planes[GFrustum::NEAR_PLANE].d);

    // A frame far outside the frustum is not entered.
    FakeCull second;
    second.frustum = view;
    // The view looks down negative z, so positive 5000 puts the bound behind the eye. The walk
    // must give up before it pushes anything.
    moved->setTranslation(0, 0, 5000);
    moved->cull(&second, view.allPlanesMask());
    EXPECT_TRUE(second.pushes.empty());
}

TEST(TransformTest, ProbeThroughATranslationHitsAtTheWorldDistance) {
    GTransform t;
    auto* geode = new GGeode;
    geode->addGeometry(new BoxGeometry(GBoundingBox(Vec3(-1, -1, -1), Vec3(1, 1, 1))));
    t.addChild(geode);
    t.setTranslation(0, 0, -10);

    FakeProbe probe;
    probe.flags = PROBE_BOXES | PROBE_RECORD_PATH | PROBE_HIT_MATRIX;
    probe.ray_ = Ray(Vec3(0, 0, 0), Vec3(0, 0, -100));
    EXPECT_EQ(t.probe(&probe), 1);
    // The box spans z from -11 to -9 in the outer frame, so its front face is 9 away. The length
    // found in the local frame holds outside as well, because a translation keeps distances.
    EXPECT_NEAR(probe.ray_.length, 9.0f, 1e-4f);
    EXPECT_EQ(probe.ray_.origin, Vec3(0, 0, 0));  // back in the outer frame
    EXPECT_EQ(probe.hitGeode, geode);
    EXPECT_EQ(probe.path, (std::vector<GNode*>{&t, geode}));
    // The hit matrix is a copy taken inside the frame, so it keeps the -10 after the current
    // matrix has been restored.
    EXPECT_EQ(probe.hitMatrix.m[14], -10.0f);
    EXPECT_EQ(probe.matrix.m[14], 0.0f);  // restored

    FakeProbe miss;
    miss.flags = PROBE_BOXES;
    // Runs parallel to the first ray at x = 5, past the box, which ends at x = 1.
    miss.ray_ = Ray(Vec3(5, 0, 0), Vec3(5, 0, -100));
    EXPECT_EQ(t.probe(&miss), 0);
    EXPECT_FALSE(miss.hit);
}

TEST(TransformTest, PrintsItsMatrixRows) {
    GTransform t;
    t.setTranslation(1, 2.5f, 3);
    std::ostringstream out;
    t.print(out, "  ");
    // The base class prints first, each line carries the given prefix, and the translation forms
    // the last row.
    EXPECT_NE(out.str().find("  GGroup: 0 children\n  GTransform: \n  \t1 0 0 0\n  \t0 1 0 0\n  \t0 0 1 0\n"
                             "  \t1 2.5 3 1\n"),
              std::string::npos);
}

TEST(TransformTest, PickMovesTheVolumeIntoTheLocalFrame) {
    GTransform t;
    auto* geode = new GGeode;
    auto* atOrigin = new BoxGeometry(GBoundingBox(Vec3(-1, -1, -1), Vec3(1, 1, 1)));
    // At depth 10 the view reaches about 10 to each side, so a box from x = 40 to 42 is outside it
    // and must be left out, although it shares a geode with a box that is hit.
    auto* aside = new BoxGeometry(GBoundingBox(Vec3(40, -1, -1), Vec3(42, 1, 1)));
    geode->addGeometry(atOrigin);
    geode->addGeometry(aside);
    t.addChild(geode);
    t.setTranslation(0, 0, -10);

    GFrustum view;
    ASSERT_TRUE(view.set(-1, 1, -1, 1, 1, 100));
    FakePick pick;
    pick.volume = view;
    pick.flags = PICK_GEOMETRIES | PROBE_RECORD_PATH | PROBE_HIT_MATRIX;
    t.pick(&pick, view.allPlanesMask());
    ASSERT_EQ(pick.results.size(), 1u);
    EXPECT_EQ(pick.results[0].geometry, atOrigin);
    EXPECT_EQ(pick.results[0].depth, 2u);  // the transform and the geode were on the path
    // Nodes push themselves on the way in and pop on the way out, so an empty path and the old
    // near plane show that the walk left no trace.
    EXPECT_TRUE(pick.path.empty());
    EXPECT_EQ(pick.volume.planes[GFrustum::NEAR_PLANE].d, view.planes[GFrustum::NEAR_PLANE].d);

    FakePick geodes;
    geodes.volume = view;
    // With this flag the geode is reported once as a whole, with a null geometry, even though it
    // holds two boxes.
    geodes.flags = PICK_GEODES;
    t.pick(&geodes, view.allPlanesMask());
    ASSERT_EQ(geodes.results.size(), 1u);
    EXPECT_EQ(geodes.results[0].geode, geode);
    EXPECT_EQ(geodes.results[0].geometry, nullptr);

    // Moved out of the volume, nothing is picked.
    t.setTranslation(0, 0, 500);
    FakePick none;
    none.volume = view;
    none.flags = PICK_GEOMETRIES;
    t.pick(&none, view.allPlanesMask());
    EXPECT_TRUE(none.results.empty());
}

TEST(TransformTest, FrustumMovedIntoARigidFrameMatchesTheInverseAndKeepsNormalLengths) {
    GFrustum view;
    ASSERT_TRUE(view.set(-0.6f, 0.6f, -0.45f, 0.45f, 1, 500));
    struct Row {
        const char* what;
        float angle, ax, ay, az;
        Vec3 at;
    } rows[] = {
        {"translation only", 0, 0, 1, 0, {4, -2, -30}},
        {"turned about the vertical", 1.1f, 0, 1, 0, {-7, 0, -12}},
        {"turned about a slanted axis", 2.5f, 1, 2, -0.5f, {0.5f, 3, 9}},
        {"half a turn", Math::PI, 0, 0, 1, {100, 50, -400}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        GTransform t;
        t.setRotation(r.angle, r.ax, r.ay, r.az);
        t.setTranslation(r.at.x, r.at.y, r.at.z);
        // Makes sure the rows take the route for unscaled frames, which is the one compared here.
        ASSERT_FALSE(t.hasUniformScale() || t.hasNonUniformScale());
        GPolytope local, byInverse;
        t.toLocalFrame(local, view);
        byInverse.transform(view, t.inverse_);
        ASSERT_EQ(local.count, view.count);
        for (int i = 0; i < local.count; ++i) {
            const Plane& p = local.planes[i];
            // A rotation keeps the normal's length (the frustum's own are unit to the fast root's
            // precision).
            const Plane& o = view.planes[i];
            EXPECT_NEAR(p.a * p.a + p.b * p.b + p.c * p.c, o.a * o.a + o.b * o.b + o.c * o.c, 1e-6f) << i;
            EXPECT_NEAR(p.a, byInverse.planes[i].a, 1e-4f) << i;
            EXPECT_NEAR(p.b, byInverse.planes[i].b, 1e-4f) << i;
            EXPECT_NEAR(p.c, byInverse.planes[i].c, 1e-4f) << i;
            // The tolerance grows with the plane's distance, as rounding in d grows with the
            // translation: for d near 400 it allows about 0.04.
            EXPECT_NEAR(p.d, byInverse.planes[i].d, 1e-4f * (1 + std::fabs(p.d))) << i;
        }
        // A local point lies on the same side of a moved plane as its parent-frame image does of the
        // original plane, at the same distance.
        for (Vec3 q : {Vec3(0, 0, 0), Vec3(3, -1, 7), Vec3(-20, 5, -60)}) {
            Vec3 outer;
            transformPoint(q, t.local_, outer);
            for (int i = 0; i < local.count; ++i) {
                EXPECT_NEAR(local.planes[i].distance(q), view.planes[i].distance(outer), 1e-3f) << i;
            }
        }
    }

    // A scaled frame keeps the inverse-and-renormalise form.
    GTransform stretched;
    // The results are compared exactly, as both sides should run the same arithmetic on the stored
    // inverse. That inverse is the transposed form even under scale.
    Matrix4 s = scaled(2, 2, 2);
    s.setTranslation(1, 2, -40);
    stretched.setMatrix(s);
    GPolytope local, byInverse;
    stretched.toLocalFrame(local, view);
    byInverse.transform(view, stretched.inverse_);
    for (int i = 0; i < local.count; ++i) {
        EXPECT_EQ(local.planes[i].a, byInverse.planes[i].a);
        EXPECT_EQ(local.planes[i].d, byInverse.planes[i].d);
    }
}
