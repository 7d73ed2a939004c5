// Render-state figures: 1,000,000 state-set changes applied with the skipping of unchanged kinds
// (applyChanged) and without it (applyAll), beside a plain loop making only the device calls that
// actually differ, all in the same run. The device only remembers states (no drawing), so the figures
// are the cost of the render-state layer itself.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "platform/gfx/precordingdevice.h"
#include "vantrel/render/vrenderstate.h"
#include "vantrel/render/vstateset.h"
#include "vantrel/render/vtexture.h"
#include "vantrel/runtime/vgdevice.h"

namespace {

using namespace Vantrel;
using namespace Platform;

// Each pass goes through the sets by index modulo SETS. 1,000,000 is 15,625 rounds of 64, so a
// pass ends on set 63 and the next begins on set 0. 64 is also a multiple of the longest pattern
// below (16), so the step from set 63 back to set 0 varies like any step from one group of 16 to
// the next.
constexpr int CHANGES = 1000000;
constexpr int SETS = 64;

// Keeps the states a recording device keeps, without writing the calls down.
class CountingDevice : public RecordingDevice {
public:
    // The qualified call goes straight to GfxStateDevice and so passes over RecordingDevice's
    // version, which would write the call down and add that cost to the figures. The other four
    // overrides do the same. A device call outside these five does not reach the counter.
    GfxResult setRenderState(uint32_t s, uint32_t v) override {
        ++calls;
        return GfxStateDevice::setRenderState(s, v);
    }
    GfxResult setTextureStageState(uint32_t st, uint32_t t, uint32_t v) override {
        ++calls;
        return GfxStateDevice::setTextureStageState(st, t, v);
    }
    GfxResult setTexture(uint32_t stage, GfxBaseTexture* t) override {
        ++calls;
        return GfxStateDevice::setTexture(stage, t);
    }
    GfxResult setTransform(uint32_t type, const GfxMatrix& m) override {
        ++calls;
        return GfxStateDevice::setTransform(type, m);
    }
    GfxResult setMaterial(const GfxMaterial& m) override {
        ++calls;
        return GfxStateDevice::setMaterial(m);
    }
    // Runs on from the moment the device is made, so a benchmark that reports it sets it to 0 once
    // its setup is done.
    long long calls = 0;
};

// The states, the sets built from them and the device they are applied to. GDevice owns the device
// and `device` merely points at it. The default states are deleted by hand in the destructor, the
// varied ones belong to `owned`. `sets` is declared after `owned` and so is destroyed before it.
struct Scene {
    CountingDevice* device = nullptr;
    GVector<GRenderState*> defaults;
    std::vector<std::unique_ptr<GRenderState>> owned;
    std::vector<GStateSet> sets;

    Scene() {
        GDevice& gd = GDevice::instance();
        // The factory has to be in place before create() is called. It notes the raw pointer
        // before ownership moves out with the unique_ptr, since that is how the benchmarks reach
        // the call counter.
        gd.setDeviceFactory([this](SDL_Window*, const GfxPresentParameters&, GfxResult*) {
            auto made = std::make_unique<CountingDevice>();
            device = made.get();
            return std::unique_ptr<GfxDevice>(std::move(made));
        });
        gd.create(false, nullptr);
        createDefaultStates(defaults);
        // Every set starts as a copy of this one, with a default state for each kind
        // createDefaultStates supplied. A set that leaves a kind alone therefore brings its
        // default back after a set that changed it.
        GStateSet base;
        for (GRenderState* s : defaults) base[s->getKind()] = s;
        // Sets as a frame's items vary them: a transform each, and a few kinds taking turns.
        auto* lit = keep(new GRSLighting(true));
        auto* cullCw = keep(new GRSCullMode(GRSCullMode::CW));
        auto* blend = keep(new GRSBlending(BLEND_ONE, BLEND_ONE, true));
        auto* see = keep(new GRSTransparency(true));
        auto* material = keep(new GRSMaterial(0.5f, 0.8f, 0.0f, 0.0f));
        // All the extra kinds fall on odd i, so an even set differs from the base by its transform
        // alone. Set 1 adds lighting and culling, set 3 lighting and blending, set 5 lighting,
        // culling and transparency, set 7 lighting and material.
        for (int i = 0; i < SETS; ++i) {
            GStateSet set = base;
            auto* t = keep(new GRSTransform());
            t->setIndex(i + 1);
            t->matrix_.setTranslation(static_cast<float>(i), 0, 0);
            set[GRenderState::KIND_TRANSFORM] = t;
            if (i % 2) set[GRenderState::KIND_LIGHTING] = lit;
            if (i % 4 == 1) set[GRenderState::KIND_CULL_MODE] = cullCw;
            if (i % 8 == 3) set[GRenderState::KIND_BLENDING] = blend;
            if (i % 16 == 5) set[GRenderState::KIND_TRANSPARENCY] = see;
            if (i % 8 == 7) set[GRenderState::KIND_MATERIAL] = material;
            sets.push_back(set);
        }
    }
    ~Scene() {
        for (GRenderState* s : defaults) delete s;
        // The factory's lambda captures this Scene, so it is taken out of the GDevice singleton
        // before the Scene is gone. The next benchmark's Scene installs its own.
        GDevice::instance().release();
        GDevice::instance().setDeviceFactory(nullptr);
    }
    template <class T>
    T* keep(T* s) {
        // Takes ownership and hands back the same pointer with its full type, so that the caller
        // can still reach members such as matrix_.
        owned.emplace_back(s);
        return s;
    }
};

void BM_ChangesWithSkipping(benchmark::State& state) {
    Scene scene;
    GStateSet device;
    // One full application first, so that the timed changes start from a complete set. Its device
    // calls are dropped by the reset that follows.
    applyAll(device, scene.sets[0]);
    scene.device->calls = 0;
    for (auto _ : state) {
        for (int i = 0; i < CHANGES; ++i) applyChanged(device, scene.sets[i % SETS]);
    }
    // Calls divided by changes over all iterations: 3,000,000 calls in one iteration would show as
    // 3.
    state.counters["device calls per change"] =
        static_cast<double>(scene.device->calls) / (static_cast<double>(state.iterations()) * CHANGES);
    state.SetItemsProcessed(state.iterations() * CHANGES);
}

void BM_ChangesWithoutSkipping(benchmark::State& state) {
    Scene scene;
    GStateSet device;
    // Drops the calls made while the Scene was set up. No set is applied beforehand here, as
    // applyAll does not depend on what came before.
    scene.device->calls = 0;
    for (auto _ : state) {
        for (int i = 0; i < CHANGES; ++i) applyAll(device, scene.sets[i % SETS]);
    }
    state.counters["device calls per change"] =
        static_cast<double>(scene.device->calls) / (static_cast<double>(state.iterations()) * CHANGES);
    state.SetItemsProcessed(state.iterations() * CHANGES);
}

// The floor: only the device calls that differ between consecutive sets, made directly.
void BM_PlainDeviceCalls(benchmark::State& state) {
    Scene scene;
    GfxDevice* d = scene.device;
    GfxMatrix m = GfxMatrix::identity();
    for (auto _ : state) {
        // Three calls per change: a world transform whose x runs from 0 to 63 like the sets'
        // translations, and lighting that flips each time as odd sets carry `lit`. They go through
        // the same counting overrides, so the device's own cost is alike in all three benchmarks.
        for (int i = 0; i < CHANGES; ++i) {
            m.m[3][0] = static_cast<float>(i % SETS);
            d->setTransform(TS_WORLD, m);
            d->setRenderState(RS_NORMALIZENORMALS, 0);
            d->setRenderState(RS_LIGHTING, i % 2);
        }
    }
    state.SetItemsProcessed(state.iterations() * CHANGES);
}

BENCHMARK(BM_ChangesWithSkipping)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChangesWithoutSkipping)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainDeviceCalls)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
