// 500 looping three-layer effects (a camera-facing quad, an additive 16-triangle mesh posed by its key,
// a scrolling quad): update, pose, commit and draw of a frame on the recording device beside a plain
// memcpy of the vertex bytes they write, in the same run. With a display (for example xvfb-run), their
// draw on the OpenGL device beside one draw of the same vertices from a static buffer.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "benchsupport.h"
#include "effectarchive.h"
#include "imbrel/effect/effectmanager.h"
#include "platform/gfx/pgfxdevice.h"
#include "platform/gfx/pgldevice.h"
#include "platform/gfx/precordingdevice.h"
#include "platform/pclock.h"
#include "vantrel/io/vvfs.h"

namespace {

constexpr int BENCH_EFFECTS = 500;

// The mesh is a fan of 16 triangles round a centre.
std::string benchEffectSource() {
    std::string s = "@effects\ntexture none.tga\nquad 0 quad.txt\nmesh 1 fan.txt\nvertex 0 0 0 0.5 0.5\n";
    for (int i = 0; i < 17; ++i) {
        const float a = 6.2831853f * static_cast<float>(i) / 17.0f;
        s += "vertex " + std::to_string(std::cos(a)) + " 0 " + std::to_string(std::sin(a)) + " 0 0\n";
    }
    for (int i = 1; i <= 16; ++i) s += "tri 0 " + std::to_string(i) + " " + std::to_string(i + 1) + "\n";
    s += "template 1 bench.xef\n"
         "layer 0 0 0 0 1 100 0\nframes a b\nalpha 0 0.5\nkey 0 1 0 2 2 1\n"
         "layer 2 1 0 0 2 200 0\nframes a\ncolor 1 0.5 0\nkey 0 0 0 3 1 3 45 0 0\n"
         "layer 0 0 0 3 1 100 50\nframes a\nkey 0 2 0 1 1 1\n";
    return s;
}

class BenchEffectScene : public EffectScene {
public:
    bool localPlayerPosition(Vantrel::Vec3&) override { return false; }
    Vantrel::Matrix4 cameraOrientation() override { return Vantrel::Matrix4(); }
    Platform::GfxDevice* device() override { return target; }
    Platform::GfxDevice* target = nullptr;
};

// The archive with the effect data, opened once for the run.
struct BenchEffectData {
    std::string folder;
    BenchEffectScene scene;
    // Effects start at spawn time; the frames then run on from 1000 ms.
    Platform::FakeClock clock;

    BenchEffectData() {
        folder =
            std::filesystem::temp_directory_path().string() + "/bench_effects_" + std::to_string(::getpid());
        benchOpenEffectArchive(folder, benchEffectSource());
        EffectScene::install(&scene);
        clock.now = 1000;
        clock.install();
    }
    ~BenchEffectData() {
        EffectManager::instance().release();
        EffectScene::install(nullptr);
        Platform::setClockForTest(nullptr);
        Vantrel::CVFSManager::instance().close();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }

    // Meshes, buffers and 500 effects on `device`, spread over a 25 x 20 grid.
    void prepare(Platform::GfxDevice* device) {
        scene.target = device;
        EffectManager& m = EffectManager::instance();
        m.release();
        m.load();
        for (int i = 0; i < BENCH_EFFECTS; ++i)
            m.spawnXEffect(
                1, Vantrel::Vec3(8.0f * static_cast<float>(i % 25), 8.0f * static_cast<float>(i / 25), 0),
                Vantrel::Quaternion(), 0, true, 1.0f);
        m.update(1000, 1e12f);
    }
    // Vertex bytes a frame writes: every layer's working copy.
    static size_t frameBytes() {
        size_t bytes = 0;
        for (const auto& e : EffectManager::instance().effects())
            for (const auto& layer : e->layers)
                bytes += layer->vertices.size() * sizeof(EffectFiles::EffectVertex);
        return bytes;
    }
};

BenchEffectData& benchEffectData() {
    static BenchEffectData data;
    return data;
}

void BM_EffectFramesOnRecordingDevice(benchmark::State& state) {
    BenchEffectData& data = benchEffectData();
    Platform::RecordingDevice device;
    data.prepare(&device);
    EffectManager& m = EffectManager::instance();
    uint32_t now = 1000;
    for (auto _ : state) {
        now += 16;
        m.update(now, 1e12f);
        m.draw(&device);
        device.clearCalls();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * BenchEffectData::frameBytes()));
    state.counters["effects"] = static_cast<double>(m.effectCount());
    m.release();
}
BENCHMARK(BM_EffectFramesOnRecordingDevice)->Unit(benchmark::kMicrosecond);

void BM_PlainMemcpyOfTheEffectVertexBytes(benchmark::State& state) {
    BenchEffectData& data = benchEffectData();
    Platform::RecordingDevice device;
    data.prepare(&device);
    const size_t bytes = BenchEffectData::frameBytes();
    EffectManager::instance().release();
    benchPlainMemcpy(state, bytes);
}
BENCHMARK(BM_PlainMemcpyOfTheEffectVertexBytes)->Unit(benchmark::kMicrosecond);

BenchGlWindow& benchEffectGlWindow() {
    static BenchGlWindow window;
    return window;
}

// The grid seen from the front, and the effect states of the scene pass.
void benchEffectFrameStart(Platform::GfxDevice* d) {
    using namespace Platform;
    benchFrameStart(d, benchParallelProjection(1.0f / 110.0f, 1.0f / 110.0f, 0.0f, 0.0f, 1.0f / 200.0f, -1.0f,
                                               -0.9f, 0.5f));
    d->setRenderState(RS_ZWRITEENABLE, 0);
    d->setRenderState(RS_ALPHABLENDENABLE, 1);
    d->setTextureStageState(0, TSS_COLOROP, TOP_MODULATE);
    d->setTextureStageState(0, TSS_COLORARG1, TA_TEXTURE);
    d->setTextureStageState(0, TSS_COLORARG2, TA_DIFFUSE);
    d->setTextureStageState(1, TSS_COLOROP, TOP_DISABLE);
}

// Pixels of the last presented frame that differ from the clear colour: both draws should cover the
// same ground.
double benchEffectCoveredPixels(Platform::GfxDevice* d) {
    using namespace Platform;
    GfxSurface* s = nullptr;
    if (gfxFailed(d->createImageSurface(800, 600, FMT_A8R8G8B8, &s)) || !s) return 0;
    double covered = 0;
    GfxLockedRect locked;
    if (gfxSucceeded(d->getFrontBuffer(s)) && gfxSucceeded(s->lockRect(&locked, nullptr, LOCK_READONLY))) {
        for (int y = 0; y < 600; ++y) {
            const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(locked.bits) +
                                                                y * locked.pitch);
            for (int x = 0; x < 800; ++x) covered += (row[x] & 0xFFFFFFu) != 0x203040u;
        }
        s->unlockRect();
    }
    s->release();
    return covered;
}

void BM_EffectDrawOnMesa(benchmark::State& state) {
    BenchGlWindow& gl = benchEffectGlWindow();
    if (!benchReady(state, gl.device != nullptr, "no OpenGL display")) return;
    Platform::GfxDevice* d = gl.device.get();
    benchEffectData().prepare(d);
    EffectManager& m = EffectManager::instance();
    auto frame = [&] {
        benchEffectFrameStart(d);
        m.draw(d);
        benchFrameEnd(d);
    };
    // The first frames build the driver's programs for these states; they are not measured.
    for (int warm = 0; warm < 3; ++warm) frame();
    for (auto _ : state) frame();
    benchCountFrames(state);
    state.counters["covered"] = benchEffectCoveredPixels(d);
    m.release();
}
BENCHMARK(BM_EffectDrawOnMesa)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SameVerticesFromOneStaticBufferOnMesa(benchmark::State& state) {
    using namespace Platform;
    BenchGlWindow& gl = benchEffectGlWindow();
    if (!benchReady(state, gl.device != nullptr, "no OpenGL display")) return;
    GfxDevice* d = gl.device.get();
    benchEffectData().prepare(d);
    // Every layer's posed vertices and its mesh's indices, gathered once.
    std::vector<EffectFiles::EffectVertex> vertices;
    std::vector<uint32_t> indices;
    for (const auto& e : EffectManager::instance().effects())
        for (const auto& layer : e->layers) {
            const uint32_t base = static_cast<uint32_t>(vertices.size());
            vertices.insert(vertices.end(), layer->vertices.begin(), layer->vertices.end());
            for (uint16_t i : layer->mesh->indices) indices.push_back(base + i);
        }
    EffectManager::instance().release();
    GfxVertexBuffer* vb = nullptr;
    GfxIndexBuffer* ib = nullptr;
    const uint32_t vbBytes = static_cast<uint32_t>(vertices.size() * sizeof(EffectFiles::EffectVertex));
    const uint32_t ibBytes = static_cast<uint32_t>(indices.size() * 4);
    d->createVertexBuffer(vbBytes, USAGE_WRITEONLY, FVF_XYZ | FVF_DIFFUSE | FVF_TEX1, POOL_MANAGED, &vb);
    d->createIndexBuffer(ibBytes, USAGE_WRITEONLY, FMT_INDEX32, POOL_MANAGED, &ib);
    if (!vb || !ib) {
        state.SkipWithError("the device made no static buffers");
        return;
    }
    void* p = nullptr;
    vb->lock(0, 0, &p, 0);
    std::memcpy(p, vertices.data(), vbBytes);
    vb->unlock();
    ib->lock(0, 0, &p, 0);
    std::memcpy(p, indices.data(), ibBytes);
    ib->unlock();
    auto frame = [&] {
        benchEffectFrameStart(d);
        d->setRenderState(RS_SRCBLEND, BLEND_SRCALPHA);
        d->setRenderState(RS_DESTBLEND, BLEND_INVSRCALPHA);
        d->setTexture(0, nullptr);
        d->setVertexShader(FVF_XYZ | FVF_DIFFUSE | FVF_TEX1);
        d->setIndices(ib, 0);
        d->setStreamSource(0, vb, sizeof(EffectFiles::EffectVertex));
        d->drawIndexedPrimitive(PT_TRIANGLELIST, 0, static_cast<uint32_t>(vertices.size()), 0,
                                static_cast<uint32_t>(indices.size() / 3));
        benchFrameEnd(d);
    };
    for (int warm = 0; warm < 3; ++warm) frame();
    for (auto _ : state) frame();
    benchCountFrames(state);
    state.counters["covered"] = benchEffectCoveredPixels(d);
    vb->release();
    ib->release();
}
BENCHMARK(BM_SameVerticesFromOneStaticBufferOnMesa)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
