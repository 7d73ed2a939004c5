// Cull figures, beside a plain baseline measured in the same run:
//   the cull of a 50,000-geode scene (500 translated transforms of 100 boxes each, about half of it in
//   view), building its draw items   vs. a plain loop running the same sphere-against-frustum test
//   over the same 50,000 world-space bounding spheres and collecting the visible ones.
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

constexpr int TRANSFORMS = 500;
constexpr int PER_TRANSFORM = 100;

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

struct Fixture {
    GScene* scene;
    GFrustum frustum;
    Matrix4 view;
    std::vector<GBoundingSphere> spheres;  // world space, one per geode

    Fixture() {
        installSceneStateHooks();
        scene = new GScene;
        // Transforms on a 25 x 20 grid in front of the camera and to its sides; boxes on a 10 x 10
        // grid inside each.
        for (int t = 0; t < TRANSFORMS; ++t) {
            auto* xf = new GTransform;
            float tx = (t % 25 - 12) * 40.0f, tz = -20.0f - (t / 25) * 40.0f;
            xf->setTranslation(tx, 0, tz);
            for (int i = 0; i < PER_TRANSFORM; ++i) {
                Vec3 c((i % 10) * 3.0f - 15, 0, (i / 10) * 3.0f - 15);
                auto* geode = new GGeode;
                geode->addGeometry(new Box(c, 1.0f));
                xf->addChild(geode);
                GBoundingSphere s;
                GBoundingBox b;
                b.min.set(c.x - 1 + tx, -1, c.z - 1 + tz);
                b.max.set(c.x + 1 + tx, 1, c.z + 1 + tz);
                s.setFromBox(b);
                spheres.push_back(s);
            }
            scene->addChild(xf);
        }
        scene->update();
        frustum.set(-1, 1, -0.75f, 0.75f, 1, 1000);
    }
    ~Fixture() { delete scene; }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_CullAndDrawItems(benchmark::State& state) {
    Fixture& f = fixture();
    GCull cull;
    int items = 0;
    for (auto _ : state) {
        f.scene->cull(&cull, 1.0f, 1.0f, 1024, 768, f.frustum, f.view, nullptr, ~0u, 0);
        GPipeline* inner = cull.cullPipeline().inner();
        benchmark::DoNotOptimize(inner->firstStateSet());
        items = 0;
        if (auto* sep = dynamic_cast<GSeperatedPipeline*>(inner))
            for (int g = 0; g < sep->groupCount(); ++g) items += sep->group(g)->count();
    }
    state.counters["visible"] = items;
    state.SetItemsProcessed(state.iterations() * TRANSFORMS * PER_TRANSFORM);
}
BENCHMARK(BM_CullAndDrawItems)->Unit(benchmark::kMillisecond);

void BM_PlainSphereLoop(benchmark::State& state) {
    Fixture& f = fixture();
    std::vector<const GBoundingSphere*> visible;
    visible.reserve(f.spheres.size());
    for (auto _ : state) {
        visible.clear();
        for (const GBoundingSphere& s : f.spheres) {
            PlaneMask mask = f.frustum.allPlanesMask();
            if (s.cull(f.frustum, mask) != CULL_OUTSIDE) visible.push_back(&s);
        }
        benchmark::DoNotOptimize(visible.data());
    }
    state.counters["visible"] = static_cast<double>(visible.size());
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(f.spheres.size()));
}
BENCHMARK(BM_PlainSphereLoop)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
