// Pick rays from the view, then probes (sphere, box and precise modes, switches, transforms) and picks
// (what each flag records, walk order, the hit pool).
#include "scene_builders.h"
#include "vantrel/render/vcamera.h"
#include "vantrel/render/vpick.h"
#include "vantrel/render/vview.h"
#include "vantrel/scene/vscene.h"
#include "vantrel/scene/vviewplatform.h"
#include "views_fixture.h"

using namespace Vantrel;
using viewstest::boxGeode;
using viewstest::BoxGeometry;
using viewstest::translation;

namespace {

// A camera of another kind: the view's pick rules leave it alone.
class FlatCamera : public GCamera {
public:
    void applyProjection() override {}
};

class PickRays : public viewstest::RecordingFixture {};

void expectVec(const Vec3& want, const Vec3& got, const char* what) {
    EXPECT_NEAR(want.x, got.x, 1e-4) << what;
    EXPECT_NEAR(want.y, got.y, 1e-4) << what;
    EXPECT_NEAR(want.z, got.z, 1e-4) << what;
}

TEST_F(PickRays, CentreCornersAndAMovedCamera) {
    auto* camera = new GPerspectiveCamera;
    // Left, right, bottom, top, near and far. The far plane is ten times as distant as the near
    // one, so each far point in the table is its near point times 10.
    camera->setFrustum(-2, 2, -1, 1, 1, 10);
    auto* platform = new GViewPlatform(camera);
    auto* scene = new GScene;
    GTransform* moved = translation(5, 0, 0);
    scene->addChild(moved);
    GView view;
    view.setViewport(0, 0, 200, 100);
    view.setSceneAndPlatform(scene, platform);

    // Pixel x runs from -2 at 0 to 2 at 200, and pixel y from 1 at the top to -1 at 100. The ray
    // starts on the near plane, not at the eye.
    struct Row {
        int x, y;
        Vec3 nearPoint, farPoint;
    } rows[] = {
        {100, 50, {0, 0, -1}, {0, 0, -10}},
        {0, 0, {-2, 1, -1}, {-20, 10, -10}},
        {200, 100, {2, -1, -1}, {20, -10, -10}},
        {200, 0, {2, 1, -1}, {20, 10, -10}},
    };
    for (const Row& r : rows) {
        Ray ray;
        view.getPickRay(ray, r.x, r.y);
        Vec3 p;
        view.getPickPoint(p, r.x, r.y);
        expectVec(r.nearPoint, ray.origin, "origin");
        expectVec(r.nearPoint, p, "pick point");
        Vec3 d;
        r.farPoint.sub(d, r.nearPoint);
        // The length spans near to far along the ray itself: 9 in the centre, but for the corner
        // (0, 0) the difference is (-18, 9, -9), about 22.05.
        EXPECT_NEAR(d.length(), ray.length, 1e-3);
        d.normalize();
        expectVec(d, ray.direction, "direction");
    }
    // The viewport's origin is not subtracted: a view further right gives the same ray for a pixel.
    view.setViewport(50, 20, 200, 100);
    Ray shifted;
    // If the origin were subtracted, this pixel would count as (50, 30) and the ray would start at
    // x = -1.
    view.getPickRay(shifted, 100, 50);
    expectVec({0, 0, -1}, shifted.origin, "shifted");

    // Under a translation the view matrix of the last cull moves the ray.
    moved->addChild(platform);
    // The direction stays (0, 0, -1) because a translation moves points but not directions.
    view.cull();
    Ray ray;
    view.getPickRay(ray, 100, 50);
    expectVec({5, 0, -1}, ray.origin, "moved");
    expectVec({0, 0, -1}, ray.direction, "moved direction");

    // Another kind of camera leaves the ray as it was.
    auto* flat = new FlatCamera;
    platform->setCamera(flat);
    Ray untouched;
    untouched.origin.set(7, 8, 9);
    untouched.length = 3;
    view.getPickRay(untouched, 10, 10);
    expectVec({7, 8, 9}, untouched.origin, "untouched");
    EXPECT_EQ(3.0f, untouched.length);
    Vec3 p(1, 1, 1);
    // The returned point is zero, not the (1, 1, 1) passed in, so unlike the ray it does not keep
    // the caller's value.
    expectVec({0, 0, 0}, view.getPickPoint(p, 10, 10), "no point");

    // The view is a local and lives until the end of the test, so it lets go of the scene before
    // the scene is deleted.
    view.setScene(nullptr);
    delete scene;
    delete flat;
    delete camera;
}

// Root: S1 box at z -10; T (z -20) with S2 at its origin; a switch showing nothing with S3 at x 5.
class Probing : public ::testing::Test {
protected:
    // S1 and S2 both lie on the -z axis, so a ray along it meets two candidates, while S3 stands
    // aside at x 5. The scene is updated last, once the tree is complete.
    void SetUp() override {
        scene = new GScene;
        scene->addChild(boxGeode("S1", {0, 0, -10}, 1, &s1));
        t = translation(0, 0, -20);
        t->addChild(boxGeode("S2", {0, 0, 0}, 1, &s2));
        scene->addChild(t);
        sw = new GSwitch;
        sw->addChild(boxGeode("S3", {5, 0, -10}, 1, &s3));
        sw->setSelected(GSwitch::SHOW_NONE);
        scene->addChild(sw);
        scene->update();
    }
    void TearDown() override { delete scene; }
    Ray along(const Vec3& from, const Vec3& to) { return Ray(from, to); }
    // Works because each box geometry here has a single parent, the geode it was built with.
    GGeode* geodeOf(BoxGeometry* g) { return g->getParent(0); }

    GScene* scene;
    GTransform* t;
    GSwitch* sw;
    BoxGeometry *s1, *s2, *s3;
};

// The ray passes through S1 and then S2, and the nearer one must win. A box of half size 1 has a
// bounding sphere of radius sqrt(3), so sphere mode stops at 10 - sqrt(3), about 8.27, while the
// box face lies at 9. A hit shortens the probe's ray from 100 to that distance.
TEST_F(Probing, SphereBoxAndPreciseModesFindTheNearestGeode) {
    struct Row {
        std::uint32_t flags;
        float length;
        bool geometry;
        int precise;
    } rows[] = {
        {12, 10.0f - std::sqrt(3.0f), false, 0},
        {0x02, 9.0f, true, 0},
        {0x01, 9.0f, true, 1},
    };
    for (const Row& r : rows) {
        GProbe probe;
        probe.setFlags(r.flags);
        probe.begin(along({0, 0, 0}, {0, 0, -100}));
        EXPECT_EQ(1, scene->probe(&probe)) << r.flags;
        EXPECT_TRUE(probe.isHit());
        EXPECT_EQ(geodeOf(s1), probe.getHitGeode());
        EXPECT_EQ(r.geometry ? s1 : nullptr, probe.getHitGeometry());
        EXPECT_NEAR(r.length, probe.getRay().length, 2e-3) << r.flags;
        EXPECT_EQ(r.precise, s1->preciseCalls);
        // The counter belongs to the geometry, not to the probe, so it is reset for the next row.
        s1->preciseCalls = 0;
    }
}

TEST_F(Probing, ARayStartingInsideASphereReportsNothing) {
    GProbe probe;
    // The start is the centre of S1, so the ray meets the sphere from the inside.
    probe.begin(along({0, 0, -10}, {0, 30, -10}));
    EXPECT_EQ(0, scene->probe(&probe));
    EXPECT_FALSE(probe.isHit());
    EXPECT_EQ(nullptr, probe.getHitGeode());
}

TEST_F(Probing, SwitchFlagsEnterOrSkipSwitches) {
    // This ray runs at x 5, clear of S1 and S2, so a hit can come from S3 alone. Index 5 does not
    // exist in a switch with one child, which is how a row shows nothing without using SHOW_NONE.
    struct Row {
        int selected;
        std::uint32_t flags;
        bool hit;
    } rows[] = {
        {GSwitch::SHOW_NONE, 12, false},
        // A switch showing none is never entered; one whose index shows nothing is, as a group.
        {GSwitch::SHOW_NONE, 12 | 0x100, false},
        {5, 12, false},
        {5, 12 | 0x100, true},
        {0, 12, true},
        {0, 12 | 0x200, false},
        {GSwitch::SHOW_ALL, 12 | 0x200, false},
    };
    for (const Row& r : rows) {
        sw->setSelected(r.selected);
        GProbe probe;
        probe.setFlags(r.flags);
        probe.begin(along({5, 0, 0}, {5, 0, -100}));
        scene->probe(&probe);
        EXPECT_EQ(r.hit, probe.isHit()) << r.selected << " " << r.flags;
        if (r.hit) {
            EXPECT_EQ(geodeOf(s3), probe.getHitGeode());
        }
    }
}

TEST_F(Probing, ATranslatedTransformGivesTheSameDistanceAndRecordsMatrixAndPath) {
    GScene flat;
    BoxGeometry* world;
    flat.addChild(boxGeode("W", {0, 0, -20}, 1, &world));
    flat.update();
    GProbe a, b;
    a.setFlags(0x02 | 0x04 | 0x40 | 0x80);
    b.setFlags(0x02 | 0x04);
    // Aimed past S1 at S2 only.
    a.begin(along({0, 0.5f, -15}, {0, 0.5f, -100}));
    b.begin(along({0, 0.5f, -15}, {0, 0.5f, -100}));
    ASSERT_EQ(1, scene->probe(&a));
    ASSERT_EQ(1, flat.probe(&b));
    // The ray starts at z -15 and the front face of S2 is at -20 + 1 = -19, so the distance is 4.
    // A translation does not change lengths, hence the equal result in the flat scene.
    EXPECT_NEAR(4.0f, a.getRay().length, 1e-4);
    EXPECT_NEAR(b.getRay().length, a.getRay().length, 1e-5);
    EXPECT_EQ(s2, a.getHitGeometry());
    EXPECT_EQ(-20.0f, a.getHitMatrix().m[14]);
    // The ray is back in world space.
    EXPECT_NEAR(-15.0f, a.getRay().origin.z, 1e-5);
    // The path runs from the root down to the geode and leaves out the geometry, which is reported
    // separately.
    ASSERT_EQ(3u, a.getPath().size());
    EXPECT_EQ(scene, a.getPath()[0]);
    EXPECT_EQ(t, a.getPath()[1]);
    EXPECT_EQ(geodeOf(s2), a.getPath()[2]);
}

class Picking : public Probing {
protected:
    // A narrow volume along -z from the origin.
    void begin(GPick& pick, std::uint32_t flags) {
        pick.setFlags(flags);
        // The volume is 0.1 wide to each side at distance 1 and so 1 at distance 10: it touches S1
        // and S2 but not S3, which starts at x 4.
        GFrustum narrow;
        narrow.set(-0.1f, 0.1f, -0.1f, 0.1f, 1, 100);
        pick.begin(Matrix4(), narrow);
        scene->pick(&pick, pick.getPickFrustum().allPlanesMask());
    }
};

// Unlike a probe, a pick keeps each geode it meets and not just the nearest. Parts that were not
// asked for stay null, empty or zero, so the matrix of S2 reads 0 in the first pick although S2
// lies under a translation of -20.
TEST_F(Picking, EachFlagRecordsItsPartInWalkOrder) {
    GPick plain;
    begin(plain, 12);
    ASSERT_EQ(2u, plain.getHits().size());
    EXPECT_EQ(geodeOf(s1), plain.getHits()[0]->geode);
    EXPECT_EQ(geodeOf(s2), plain.getHits()[1]->geode);
    for (GPickHit* h : plain.getHits()) {
        EXPECT_EQ(nullptr, h->drawable);
        EXPECT_TRUE(h->path.empty());
        EXPECT_EQ(0.0f, h->matrix.m[14]);
    }

    GPick drawables;
    begin(drawables, 0x02);
    ASSERT_EQ(2u, drawables.getHits().size());
    EXPECT_EQ(nullptr, drawables.getHits()[0]->geode);
    EXPECT_EQ(s1, drawables.getHits()[0]->drawable);
    EXPECT_EQ(s2, drawables.getHits()[1]->drawable);

    GPick paths;
    begin(paths, 0x80 | 0x04 | 0x40);
    ASSERT_EQ(2u, paths.getHits().size());
    EXPECT_EQ((std::vector<GNode*>{scene, geodeOf(s1)}), paths.getHits()[0]->path);
    EXPECT_EQ((std::vector<GNode*>{scene, t, geodeOf(s2)}), paths.getHits()[1]->path);
    EXPECT_EQ(-20.0f, paths.getHits()[1]->matrix.m[14]);
    // S1 hangs directly under the root; its distance of -10 is in its geometry, so its matrix has
    // no translation.
    EXPECT_EQ(0.0f, paths.getHits()[0]->matrix.m[14]);
}

TEST_F(Picking, ClearedHitsGoBackToThePoolAndTheLastIsReusedFirst) {
    // The pool is declared outside the inner block because the pick returns its records to it when
    // destroyed.
    std::vector<GPickHit*> pool;
    {
        GPick pick(&pool);
        begin(pick, 12);
        ASSERT_EQ(2u, pick.getHits().size());
        GPickHit* first = pick.getHits()[0];
        GPickHit* second = pick.getHits()[1];
        pick.clearHits();
        EXPECT_TRUE(pick.getHits().empty());
        // Hits are handed back from the last to the first, which leaves the first at the end of
        // the pool. Records are taken from the end, so the next addHit gets that one and a single
        // record remains.
        EXPECT_EQ((std::vector<GPickHit*>{second, first}), pool);
        EXPECT_EQ(nullptr, first->geode);
        pick.addHit(geodeOf(s3), nullptr);
        EXPECT_EQ(first, pick.getHits()[0]);
        EXPECT_EQ(1u, pool.size());
    }
    // The pick's destructor handed its record back as well.
    EXPECT_EQ(2u, pool.size());
    // The pool holds plain pointers, so the test frees the records itself.
    for (GPickHit* h : pool) delete h;
}

}  // namespace
