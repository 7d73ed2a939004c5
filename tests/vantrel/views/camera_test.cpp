// Cameras: the checks of setPerspective, the extents mode, derived angles and the projection loaded
// into the device.
#include <cmath>
#include <sstream>

#include "vantrel/render/vcamera.h"
#include "views_fixture.h"

using namespace Vantrel;

namespace {

// Checks a perspective camera through its setters, its derived values and its printed text, and
// reads back the projection it loads into a recording device. Each test builds its own camera, so
// nothing set in one test reaches another. A camera is set either by field of view and aspect or
// by four extents, and the tests check how each form yields the values of the other.
class Camera : public viewstest::RecordingFixture {};

TEST_F(Camera, FreshCameraTakesTheDeviceAspectAndAQuarterPiFieldOfView) {
    GPerspectiveCamera camera;
    EXPECT_FLOAT_EQ(1.3333334f, camera.getAspect());
    EXPECT_FLOAT_EQ(0.7853982f, camera.getFovY());
    EXPECT_FLOAT_EQ(0.1f, camera.getNear());
    EXPECT_FLOAT_EQ(1000.0f, camera.getFar());
    // Half the field of view gives the top extent: tan(0.3927) * 0.1 is about 0.0414, and left is
    // that times the aspect, about -0.0552.
    float t = std::tan(0.7853982f / 2) * 0.1f;
    EXPECT_FLOAT_EQ(t, camera.getTop());
    EXPECT_FLOAT_EQ(-t * 1.3333334f, camera.getLeft());
    EXPECT_EQ(6, camera.getFrustum().count);
}

TEST_F(Camera, SetPerspectiveRefusesBadValuesAndSwapsDistances) {
    const float PI = 3.1415927f;
    // The bounds of the angle are uneven: exactly pi is accepted, while 0, negative angles and
    // 3.2, just past pi, are refused.
    struct Row {
        float fovy, aspect, n, f;
        bool accepted;
    } rows[] = {
        {PI, 1, 1, 10, true}, {0, 1, 1, 10, false}, {-0.5f, 1, 1, 10, false}, {3.2f, 1, 1, 10, false},
        {1, 0, 1, 10, false}, {1, 1, 0, 10, false}, {1, 1, 1, 0, false},      {1, -2, 1, 10, false},
    };
    for (const Row& r : rows) {
        GPerspectiveCamera camera;
        // Known good values go in first, so a refused call can be shown to leave all four
        // unchanged.
        camera.setPerspective(0.5f, 2.0f, 3.0f, 30.0f);
        EXPECT_EQ(r.accepted, camera.setPerspective(r.fovy, r.aspect, r.n, r.f)) << r.fovy << " " << r.aspect;
        if (!r.accepted) {
            EXPECT_FLOAT_EQ(0.5f, camera.getFovY());
            EXPECT_FLOAT_EQ(2.0f, camera.getAspect());
            EXPECT_FLOAT_EQ(3.0f, camera.getNear());
            EXPECT_FLOAT_EQ(30.0f, camera.getFar());
        }
    }
    GPerspectiveCamera camera;
    // Distances in the wrong order are exchanged, not refused; equal ones pass as they are.
    ASSERT_TRUE(camera.setPerspective(1.0f, 1.0f, 4200.0f, 1.0f));
    EXPECT_EQ(1.0f, camera.getNear());
    EXPECT_EQ(4200.0f, camera.getFar());
    ASSERT_TRUE(camera.setPerspective(1.0f, 1.0f, 5.0f, 5.0f));
    EXPECT_EQ(5.0f, camera.getNear());
    EXPECT_EQ(5.0f, camera.getFar());
}

TEST_F(Camera, ExtentsFollowFieldOfViewAndFieldOfViewFollowsExtents) {
    GPerspectiveCamera camera;
    ASSERT_TRUE(camera.setPerspective(3.1415927f / 2, 2.0f, 1.0f, 100.0f));
    float l, r, b, t, n, f;
    camera.getFrustum(&l, &r, &b, &t, &n, &f);
    EXPECT_NEAR(1.0f, t, 1e-6);
    EXPECT_NEAR(-1.0f, b, 1e-6);
    EXPECT_NEAR(2.0f, r, 1e-6);
    EXPECT_NEAR(-2.0f, l, 1e-6);
    EXPECT_NEAR(2 * std::atan(2.0f), camera.getFovX(), 1e-6);

    // An off-centre frustum: the aspect is (3 + 1) / (1 + 1) = 2, and the horizontal angle is the
    // sum of two unequal halves, atan(3) + atan(1).
    EXPECT_TRUE(camera.setFrustum(-1, 3, -1, 1, 1, 10));
    EXPECT_FLOAT_EQ(2.0f, camera.getAspect());
    EXPECT_NEAR(3.1415927f / 2, camera.getFovY(), 1e-6);
    EXPECT_NEAR(std::atan(3.0f) + 3.1415927f / 4, camera.getFovX(), 1e-6);
    float fovy, aspect;
    // The false result tells that extents are in force, yet aspect and far distance are still
    // filled in.
    EXPECT_FALSE(camera.getPerspective(&fovy, &aspect, &n, &f));
    EXPECT_FLOAT_EQ(2.0f, aspect);
    EXPECT_EQ(10.0f, f);
}

TEST_F(Camera, SetFrustumKeepsValuesUncheckedAndThePlanesWhenNearIsNotPositive) {
    GPerspectiveCamera camera;
    GFrustum before = camera.getFrustum();
    // A near distance of 0 returns false but is stored all the same; only the planes stay as they
    // were.
    EXPECT_FALSE(camera.setFrustum(-1, 1, -1, 1, 0, 10));
    EXPECT_EQ(0.0f, camera.getNear());
    EXPECT_EQ(10.0f, camera.getFar());
    for (int i = 0; i < before.count; ++i) EXPECT_EQ(before.planes[i].d, camera.getFrustum().planes[i].d);
    // Reversed distances are kept as given.
    EXPECT_TRUE(camera.setFrustum(-1, 1, -1, 1, 20, 10));
    EXPECT_EQ(20.0f, camera.getNear());
}

TEST_F(Camera, ProjectionMapsTheNearAndFarPlanesToDepthZeroAndOneAndIsLoaded) {
    GPerspectiveCamera camera;
    ASSERT_TRUE(camera.setFrustum(-2, 1, -1, 3, 2, 50));
    Matrix4 p;
    camera.getProjection(p);
    // A camera-space point on the near plane's corner lands on the clip-space corner, depth 0; a point
    // on the far plane gets depth 1.
    float out[4];
    // Extents are given at the near distance 2, so at distance 50 they grow by 25: the top right
    // corner (1, 3) becomes (25, 75).
    transformVec4(Vec3(-2, -1, -2), 1.0f, p, out);
    EXPECT_NEAR(-1.0f, out[0] / out[3], 1e-5);
    EXPECT_NEAR(-1.0f, out[1] / out[3], 1e-5);
    EXPECT_NEAR(0.0f, out[2] / out[3], 1e-5);
    transformVec4(Vec3(1 * 25, 3 * 25, -50), 1.0f, p, out);
    EXPECT_NEAR(1.0f, out[0] / out[3], 1e-5);
    EXPECT_NEAR(1.0f, out[1] / out[3], 1e-5);
    EXPECT_NEAR(1.0f, out[2] / out[3], 1e-5);

    recorder->clearCalls();
    camera.applyProjection();
    auto calls = takeCalls();
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ(0u, calls[0].find("setTransform 3 "));
    Platform::GfxMatrix loaded;
    recorder->getTransform(Platform::TS_PROJECTION, &loaded);
    // The flat index splits into row and column, so m[6] is compared with loaded.m[1][2].
    for (int i = 0; i < 16; ++i) EXPECT_EQ(p.m[i], loaded.m[i / 4][i % 4]);
}

TEST_F(Camera, PrintShowsTheModeItIsIn) {
    GPerspectiveCamera camera;
    camera.setPerspective(1.0f, 2.0f, 1.0f, 100.0f);
    std::ostringstream fov;
    camera.print(fov, "> ");
    EXPECT_NE(std::string::npos, fov.str().find("> near/far = 1/100\n> fovy = 1\n> aspect = 2\n"));
    // Setting extents switches the printed form: right/left and bottom/top replace the angle and
    // aspect.
    camera.setFrustum(-1, 3, -2, 2, 1, 10);
    std::ostringstream ext;
    camera.print(ext, "");
    EXPECT_NE(std::string::npos, ext.str().find("near/far = 1/10\nright/left = 3/-1\nbottom/top = -2/2\n"));
}

}  // namespace
