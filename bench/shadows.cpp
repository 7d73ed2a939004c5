// Shadows with 100 actors on the OpenGL device (a display is needed, for example xvfb-run): a frame's
// `render` into the shadow texture and the blob `draw`, in modes 1, 2 and 3, beside a plain clear of
// a target of the same size in the same run. The actors stand on a spiral round the player from 10
// to 300 units out; each caster is an upright 20 x 30 square (bare actors carry no model).
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "benchsupport.h"
#include "imbrel/character/actor.h"
#include "imbrel/effect/shadowmanager.h"
#include "platform/gfx/pgldevice.h"
#include "platform/gfx/psprite.h"
#include "tools/mkdata/imagewriter.h"
#include "tools/vfs/vfs_lib.h"
#include "vantrel/io/vvfs.h"
#include "vantrel/runtime/vgdevice.h"

namespace {

constexpr int BENCH_SHADOW_ACTORS = 100;

class BenchShadowScene : public ShadowScene {
public:
    Actor* localPlayer() override { return &player; }
    std::vector<Actor*> actors() override { return others; }
    bool shows(Actor&) override { return true; }
    void drawForShadow(Actor& a) override {
        const Vantrel::Vec3& p = a.getPosition();
        const float quad[4][3] = {
            {p.x - 10, p.y, p.z}, {p.x + 10, p.y, p.z}, {p.x + 10, p.y + 30, p.z}, {p.x - 10, p.y + 30, p.z}};
        gl->setVertexShader(Platform::FVF_XYZ);
        gl->drawPrimitiveUP(Platform::PT_TRIANGLEFAN, 2, quad, 12);
    }
    float blobRadius(const Actor&) override { return 8.0f; }
    float nightFactor() override { return 0.0f; }
    float sunAngle() override { return 2.5f; }
    int shadowOption() override { return option; }
    Platform::GfxDevice* device() override { return gl; }

    Actor player;
    std::vector<std::unique_ptr<Actor>> owned;
    std::vector<Actor*> others;
    Platform::GfxDevice* gl = nullptr;
    int option = 1;
};

// The engine's device on a hidden window, an archive holding the blob texture, and the actors.
struct BenchShadowWorld {
    BenchEngineWindow window{800, 600};
    std::string folder;
    BenchShadowScene scene;
    bool ready = false;

    BenchShadowWorld() {
        if (!window.ready) return;
        scene.gl = window.device();
        folder = "/tmp/bench_shadows_" + std::to_string(::getpid());
        const std::vector<uint8_t> blob = MkData::ddsArgb(64, 64, MkData::flatPaint(0x60000000u));
        std::string error;
        if (!VfsTool::writeArchive(
                folder, {{ShadowManager::BLOB_TEXTURE_PATH, std::string(blob.begin(), blob.end())}},
                &error) ||
            !Vantrel::CVFSManager::instance().open(folder))
            return;
        for (int i = 0; i < BENCH_SHADOW_ACTORS; ++i) {
            const float distance = 10.0f + 2.9f * static_cast<float>(i), angle = 0.7f * static_cast<float>(i);
            scene.owned.push_back(std::make_unique<Actor>());
            scene.owned.back()->position().set(distance * std::cos(angle), 0, distance * std::sin(angle));
            scene.others.push_back(scene.owned.back().get());
        }
        ShadowScene::install(&scene);
        ready = true;
    }
    ~BenchShadowWorld() {
        // The manager, made after this world, is gone by now unless the run never made it.
        if (ShadowManager* shadows = ShadowManager::existing()) shadows->release();
        ShadowScene::install(nullptr);
        Vantrel::CVFSManager::instance().close();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

BenchShadowWorld& benchShadowWorld() {
    static BenchShadowWorld world;
    return world;
}

void BM_ShadowRenderAndBlobsOnMesa(benchmark::State& state) {
    BenchShadowWorld& w = benchShadowWorld();
    if (!benchReady(state, w.ready, "no OpenGL display")) return;
    w.scene.option = static_cast<int>(state.range(0));
    ShadowManager& m = ShadowManager::instance();
    m.init();
    Platform::GfxDevice* d = w.scene.gl;
    d->setTransform(Platform::TS_VIEW, Platform::GfxMatrix::identity());
    auto frame = [&] {
        m.render();
        d->beginScene();
        m.draw();
        benchFrameEnd(d);
    };
    for (int warm = 0; warm < 3; ++warm) frame();
    for (auto _ : state) frame();
    int casters = 0;
    for (Actor* a : w.scene.others) casters += a->drawsBlob() ? 0 : 1;
    state.counters["target"] = m.targetSize();
    if (m.mode() != 3) state.counters["casters"] = casters;
}
BENCHMARK(BM_ShadowRenderAndBlobsOnMesa)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The same size of target cleared and nothing drawn, with the same present: the floor under `render`.
void BM_PlainClearOfATargetOfTheSameSize(benchmark::State& state) {
    using namespace Platform;
    BenchShadowWorld& w = benchShadowWorld();
    if (!benchReady(state, w.ready, "no OpenGL display")) return;
    GfxDevice* d = w.scene.gl;
    const uint32_t size = state.range(0) == 2 ? 1024
                                              : ShadowManager::largeTargetSize(d->getCaps().maxTextureWidth,
                                                                               rendersInSoftware(d), 0);
    GfxTexture* texture = nullptr;
    GfxSurface* surface = nullptr;
    if (gfxFailed(
            d->createTexture(size, size, 1, USAGE_RENDERTARGET, FMT_A8R8G8B8, POOL_DEFAULT, &texture)) ||
        !texture || gfxFailed(texture->getSurfaceLevel(0, &surface)) || !surface) {
        if (texture) texture->release();
        state.SkipWithError("no render target");
        return;
    }
    GfxRenderToSurface target(d, size, size, FMT_A8R8G8B8, false, 0);
    auto frame = [&] {
        target.beginScene(surface, nullptr);
        d->clear(0, nullptr, CLEAR_TARGET, 0x00FFFFFFu, 1.0f, 0);
        target.endScene();
        d->beginScene();
        benchFrameEnd(d);
    };
    for (int warm = 0; warm < 3; ++warm) frame();
    for (auto _ : state) frame();
    state.counters["target"] = size;
    surface->release();
    texture->release();
}
BENCHMARK(BM_PlainClearOfATargetOfTheSameSize)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
