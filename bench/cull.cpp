// Cull figures, each beside a plain baseline measured in the same run:
//   rows of boxes: the cull of a 50,000-geode scene (500 translated transforms of 100 boxes each,
//     about half of it in view), building its draw items
//     vs. a plain loop running the same sphere-against-frustum test over the same 50,000 world-space
//     bounding spheres and collecting the visible ones;
//   one box per transform: the cull of 50,000 turned and translated transforms holding one unit box
//     each, seen by a perspective camera from above one corner looking across the field
//     vs. the same plain loop over their 50,000 world-space spheres and the world-space frustum.
#include <benchmark/benchmark.h>

#include <vector>

#include "vantrel/render/vcull.h"
#include "vantrel/render/vrenderstate.h"
#include "vantrel/scene/vgeode.h"
#include "vantrel/scene/vgeometry.h"
#include "vantrel/scene/vscene.h"
#include "vantrel/scene/vtransform.h"

namespace {

using namespace Vantrel;

class Box : public GGeometry {
public:
    Box(const Vec3& c, float h) : c_(c), h_(h) {}
    int typeCodeA() const override { return 3; }
    int typeCodeB() const override { return 4; }
    int typeCodeC() const override { return 3; }
    void computeBox() override {
        box_.min.set(c_.x - h_, c_.y - h_, c_.z - h_);
        box_.max.set(c_.x + h_, c_.y + h_, c_.z + h_);
        clearBoxChanged();
    }
    void countStats(GDrawStatistics&) override {}
    void draw() override {}

private:
    Vec3 c_;
    float h_;
};

// A scene, the camera it is culled with, and the world-space spheres and frustum of the plain loop.
struct CullScene {
    GScene* scene = nullptr;
    GFrustum frustum;
    Matrix4 view;
    GPolytope worldFrustum;
    std::vector<GBoundingSphere> spheres;  // world space, one per geode
    int geodes = 0;

    ~CullScene() { delete scene; }
    void finish() {
        scene->update();
        Matrix4 eyeToWorld;
        Matrix4::invertRigid(eyeToWorld, view);
        worldFrustum.transform(frustum, eyeToWorld);
        geodes = static_cast<int>(spheres.size());
    }
};

CullScene& rowsOfBoxes() {
    static CullScene s = [] {
        CullScene f;
        installSceneStateHooks();
        f.scene = new GScene;
        // Transforms on a 25 x 20 grid in front of the camera and to its sides; boxes on a 10 x 10
        // grid inside each.
        for (int t = 0; t < 500; ++t) {
            auto* xf = new GTransform;
            float tx = (t % 25 - 12) * 40.0f, tz = -20.0f - (t / 25) * 40.0f;
            xf->setTranslation(tx, 0, tz);
            for (int i = 0; i < 100; ++i) {
                Vec3 c((i % 10) * 3.0f - 15, 0, (i / 10) * 3.0f - 15);
                auto* geode = new GGeode;
                geode->addGeometry(new Box(c, 1.0f));
                xf->addChild(geode);
                GBoundingBox b;
                b.min.set(c.x - 1 + tx, -1, c.z - 1 + tz);
                b.max.set(c.x + 1 + tx, 1, c.z + 1 + tz);
                GBoundingSphere sphere;
                sphere.setFromBox(b);
                f.spheres.push_back(sphere);
            }
            f.scene->addChild(xf);
        }
        f.frustum.set(-1, 1, -0.75f, 0.75f, 1, 1000);
        f.finish();
        return f;
    }();
    return s;
}

CullScene& boxPerTransform() {
    static CullScene s = [] {
        CullScene f;
        installSceneStateHooks();
        f.scene = new GScene;
        // A 250 x 200 field, 4 units apart, each box turned about the vertical by its own angle.
        const GBoundingSphere local = [] {
            GBoundingSphere sphere;
            sphere.setFromBox(GBoundingBox(Vec3(-0.5f, -0.5f, -0.5f), Vec3(0.5f, 0.5f, 0.5f)));
            return sphere;
        }();
        for (int n = 0; n < 50000; ++n) {
            auto* xf = new GTransform;
            xf->setRotation(static_cast<float>(n % 628) * 0.01f, 0, 1, 0);
            xf->setTranslation(static_cast<float>(n % 250) * 4.0f, 0, -static_cast<float>(n / 250) * 4.0f);
            auto* geode = new GGeode;
            geode->addGeometry(new Box(Vec3(0, 0, 0), 0.5f));
            xf->addChild(geode);
            f.scene->addChild(xf);
            GBoundingSphere sphere = local;
            sphere.transform(xf->local_);
            f.spheres.push_back(sphere);
        }
        // 60 degrees across at 4:3, from 20 units above the field's near left corner, looking along
        // its diagonal and a little down; the far plane ends the view inside the field.
        f.frustum.set(-0.57735f, 0.57735f, -0.4330f, 0.4330f, 1, 600);
        Vec3 eye(-10, 20, 10), forward(0.62f, -0.12f, -0.78f);
        forward.normalize();
        Vec3 right, up, back(-forward.x, -forward.y, -forward.z);
        Vec3::cross(right, forward, Vec3::UNIT_Y);
        right.normalize();
        Vec3::cross(up, right, forward);
        Matrix4 eyeToWorld(right.x, right.y, right.z, 0, up.x, up.y, up.z, 0, back.x, back.y, back.z, 0,
                           eye.x, eye.y, eye.z, 1);
        Matrix4::invertRigid(f.view, eyeToWorld);
        f.finish();
        return f;
    }();
    return s;
}

int drawItemCount(GCull& cull) {
    int items = 0;
    if (auto* sep = dynamic_cast<GSeperatedPipeline*>(cull.cullPipeline().inner()))
        for (int g = 0; g < sep->groupCount(); ++g) items += sep->group(g)->count();
    return items;
}

void runCull(benchmark::State& state, CullScene& f) {
    GCull cull;
    for (auto _ : state) {
        f.scene->cull(&cull, 1.0f, 1.0f, 1024, 768, f.frustum, f.view, nullptr, ~0u, 0);
        benchmark::DoNotOptimize(cull.cullPipeline().inner()->firstStateSet());
    }
    state.counters["visible"] = drawItemCount(cull);
    state.SetItemsProcessed(state.iterations() * f.geodes);
}

void runPlainLoop(benchmark::State& state, CullScene& f) {
    std::vector<const GBoundingSphere*> visible;
    visible.reserve(f.spheres.size());
    for (auto _ : state) {
        visible.clear();
        for (const GBoundingSphere& s : f.spheres) {
            PlaneMask mask = f.worldFrustum.allPlanesMask();
            if (s.cull(f.worldFrustum, mask) != CULL_OUTSIDE) visible.push_back(&s);
        }
        benchmark::DoNotOptimize(visible.data());
    }
    state.counters["visible"] = static_cast<double>(visible.size());
    state.SetItemsProcessed(state.iterations() * f.geodes);
}

void BM_CullAndDrawItems(benchmark::State& state) {
    runCull(state, rowsOfBoxes());
}
void BM_PlainSphereLoop(benchmark::State& state) {
    runPlainLoop(state, rowsOfBoxes());
}
void BM_CullBoxPerTransform(benchmark::State& state) {
    runCull(state, boxPerTransform());
}
void BM_PlainSphereLoopBoxPerTransform(benchmark::State& state) {
    runPlainLoop(state, boxPerTransform());
}

BENCHMARK(BM_CullAndDrawItems)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainSphereLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CullBoxPerTransform)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainSphereLoopBoxPerTransform)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
