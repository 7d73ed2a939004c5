// The overlay layers' draws: 20,000 quads spread over Fx1 to Fx5 (4,000 a layer, every rendering type,
// three textures), animated every frame, on the recording device beside a plain memcpy of the same
// vertex and index bytes, in the same run. With a display (for example xvfb-run), the same frames on
// the OpenGL device beside the same ground drawn without the overlays.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "../tests/support/fxtextures.h"
#include "benchsupport.h"
#include "imbrel/world/fxbatch.h"
#include "platform/gfx/pgldevice.h"
#include "platform/gfx/precordingdevice.h"
#include "tools/mkdata/mapwriter.h"

namespace {

// The grid in BenchFxLayer is 64 quads wide, so 4,000 quads fill 62 rows and half of the 63rd.
// Past 4,096 they would leave the 1024-unit block.
constexpr int BENCH_FX_QUADS_PER_LAYER = 4000;

// Every frame has gathered a whole animation step.
class BenchFxClock : public StandaloneMassNeighbours {
public:
    // A fixed step instead of measured time, so the animation gets the same elapsed time however
    // fast the benchmark runs.
    uint32_t lastElapsedMs() override { return 50; }
};

// One layer of one block: quads 12 units wide on a 16-unit grid over the block, every cell shown.
template <int N>
struct BenchFxLayer {
    FxTerrain<N> terrain{nullptr};
    size_t bytesPerFrame = 0;

    // The setup goes in order: the buckets are initialised before the terrain loads, the texture
    // ids are set before the cells are built and the textures acquired, and the cells are shown
    // once the buckets are linked.
    explicit BenchFxLayer(FxTestTextures& textures) {
        FxTextureBuckets<N>::init(4, &textures);
        std::vector<MkData::FxMeshSource> quads;
        for (int k = 0; k < BENCH_FX_QUADS_PER_LAYER; ++k) {
            // Quad 3999 falls in column 31 of row 62, so x = 496 and z = 992. With its 12-unit
            // side it ends at z = 1004, still inside the block.
            float x = 16.0f * static_cast<float>(k % 64), z = 16.0f * static_cast<float>(k / 64);
            // Texture ids cycle through 1 to 3 and rendering types through 0 to 3. As 3 and 4
            // share no factor, 12 quads in a row hold every pairing once.
            MkData::FxMeshSource q = MkData::fxQuad(1 + k % 3, x, 0, z, 12, 12);
            q.rendertype = k % 4;
            q.scrollspeed = 100;
            q.swingdirection[1] = 1.0f;
            q.swingspeed = 1;
            q.swinglimit = 5;
            q.fadespeed = 1;
            quads.push_back(q);
        }
        std::vector<uint8_t> bytes = MkData::encodeFxLayer(N, quads);
        terrain.load(bytes.data(), bytes.size(), 10000, 10000);
        // These ids have to cover the ones given to the quads above, 1 + k % 3.
        for (int id = 1; id <= 3; ++id) terrain.setTextureId(id);
        terrain.buildCells(Vantrel::GBoundingBox(Vantrel::Vec3(0, 0, 0), Vantrel::Vec3(1024, 0, 1024)));
        terrain.acquireTextures();
        FxTextureBuckets<N>::link();
        // Walks a 16 x 16 set of cells: c = 37 is cell (2, 5).
        for (int c = 0; c < 256; ++c) terrain.showCell(c / 16, c % 16);
        // Four vertices and six 2-byte indices a quad. The indices come to 48,000 bytes a layer;
        // the vertex part depends on the vertex type of layer N. It is a computed size, not a
        // count taken from the device.
        bytesPerFrame = size_t(BENCH_FX_QUADS_PER_LAYER) * (4 * sizeof(typename FxBatch<N>::Vertex) + 6 * 2);
    }
};

struct BenchFxScene {
    // Declared ahead of the layers because their initialisers take it by reference. Members are
    // built in declaration order and destroyed in reverse, so it also outlives them.
    FxTestTextures textures;
    BenchFxLayer<1> fx1{textures};
    BenchFxLayer<2> fx2{textures};
    BenchFxLayer<3> fx3{textures};
    BenchFxLayer<4> fx4{textures};
    BenchFxLayer<5> fx5{textures};

    size_t bytesPerFrame() const {
        return fx1.bytesPerFrame + fx2.bytesPerFrame + fx3.bytesPerFrame + fx4.bytesPerFrame +
               fx5.bytesPerFrame;
    }
};

// Built on the first call and kept until exit, so the benchmarks that use it share one set of
// loaded quads and the loading stays out of their timed loops.
BenchFxScene& benchFxScene() {
    static BenchFxScene scene;
    return scene;
}

struct BenchFxBatches {
    Fx1Batch fx1;
    Fx2Batch fx2;
    Fx3Batch fx3;
    Fx4Batch fx4;
    Fx5Batch fx5;

    // Layers 2 and 4 go first, the order BM_OverlayFramesOnMesa also uses, where a change of stage
    // states falls between them and layers 1, 3 and 5.
    void draw(const TerrainDrawFrame& frame, FxNeighbours& clock) {
        fx2.draw(frame, clock);
        fx4.draw(frame, clock);
        fx1.draw(frame, clock);
        fx3.draw(frame, clock);
        fx5.draw(frame, clock);
    }
};

void BM_OverlayQuadsOnRecordingDevice(benchmark::State& state) {
    // The batches are handed only the frame and the clock, not the scene, so the layers must be
    // loaded and linked before the first draw.
    BenchFxScene& scene = benchFxScene();
    Platform::RecordingDevice device;
    FxTestTextures textures;
    // Pushed in id order, so slots 1 to 3 match the ids the quads carry; slot 0 becomes the
    // default texture.
    for (int id = 0; id < 4; ++id) {
        Platform::GfxTexture* t = nullptr;
        device.createTexture(4, 4, 1, 0, Platform::FMT_A8R8G8B8, Platform::POOL_MANAGED, &t);
        textures.byId.push_back(t);
    }
    auto batches = std::make_unique<BenchFxBatches>();
    BenchFxClock clock;
    TerrainDrawFrame frame;
    frame.device = &device;
    frame.textures = &textures;
    frame.defaultTexture = textures.byId[0];
    for (auto _ : state) {
        batches->draw(frame, clock);
        // Without this the recorded calls would pile up with the iteration count. It runs inside
        // the timed loop, so its cost is part of the frame.
        device.clearCalls();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * scene.bytesPerFrame()));
    // Released here, while the recording device that made them is still alive.
    for (Platform::GfxBaseTexture* t : textures.byId) t->release();
}
BENCHMARK(BM_OverlayQuadsOnRecordingDevice)->Unit(benchmark::kMicrosecond);

void BM_PlainMemcpyOfTheOverlayBytes(benchmark::State& state) {
    size_t bytes = benchFxScene().bytesPerFrame();
    benchPlainMemcpy(state, bytes);
}
BENCHMARK(BM_PlainMemcpyOfTheOverlayBytes)->Unit(benchmark::kMicrosecond);

// The hidden OpenGL window with the overlays' textures, released before the device goes.
struct BenchFxGlWindow : BenchGlWindow {
    FxTestTextures textures;

    BenchFxGlWindow() {
        // Without a device byId stays empty, so callers check the device before they read byId[0].
        if (!device) return;
        const uint32_t colours[4] = {0xFF808080u, 0xC0C04040u, 0x8040C040u, 0xFF4040C0u};
        for (uint32_t c : colours) {
            Platform::GfxTexture* t = nullptr;
            device->createTexture(4, 4, 1, 0, Platform::FMT_A8R8G8B8, Platform::POOL_MANAGED, &t);
            Platform::GfxLockedRect locked;
            t->lockRect(0, &locked, nullptr, 0);
            for (int y = 0; y < 4; ++y) {
                // Rows are stepped by the pitch the lock returns, which may be larger than the 16
                // bytes of four pixels.
                auto* row =
                    reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.bits) + y * locked.pitch);
                for (int x = 0; x < 4; ++x) row[x] = c;
            }
            t->unlockRect(0);
            textures.byId.push_back(t);
        }
    }
    // A derived destructor's body runs before the base class is destroyed, so the device still
    // exists when its textures are released.
    ~BenchFxGlWindow() {
        for (Platform::GfxBaseTexture* t : textures.byId) t->release();
    }
};

BenchFxGlWindow& benchFxGlWindow() {
    static BenchFxGlWindow window;
    return window;
}

// The block seen from above, a textured ground under it, and the overlay states around the layers.
void benchFxGround(Platform::GfxDevice* device, Platform::GfxBaseTexture* ground) {
    using namespace Platform;
    // A scale of 1/512 with an offset of -1 takes block coordinates 0 to 1024 onto -1 to 1: 1024 /
    // 512 - 1 = 1.
    benchFrameStart(
        device, benchParallelProjection(1.0f / 512.0f, 0.0f, 1.0f / 512.0f, 0.0f, 0.0f, -1.0f, -1.0f, 0.5f));
    // The previous frame's overlay states left blending on, and the ground has to be drawn opaque.
    device->setRenderState(RS_ALPHABLENDENABLE, 0);
    // Doubling offsets the mid-grey vertex colour: 2 x 128 / 255 is about 1, so the ground shows
    // its texture at nearly full brightness.
    device->setTextureStageState(0, TSS_COLOROP, TOP_MODULATE2X);
    device->setTextureStageState(0, TSS_COLORARG1, TA_TEXTURE);
    device->setTextureStageState(0, TSS_COLORARG2, TA_DIFFUSE);
    device->setTextureStageState(1, TSS_COLOROP, TOP_DISABLE);
    // The field order has to match the vertex format set below: position, diffuse colour, one pair
    // of texture coordinates.
    struct GroundVertex {
        float x, y, z;
        uint32_t diffuse;
        float u, v;
    };
    const GroundVertex quad[4] = {{0, -1, 0, 0xFF808080u, 0, 0},
                                  {1024, -1, 0, 0xFF808080u, 8, 0},
                                  {1024, -1, 1024, 0xFF808080u, 8, 8},
                                  {0, -1, 1024, 0xFF808080u, 0, 8}};
    device->setVertexShader(FVF_XYZ | FVF_DIFFUSE | FVF_TEX1);
    device->setTexture(0, ground);
    device->drawPrimitiveUP(PT_TRIANGLEFAN, 2, quad, sizeof(GroundVertex));
}

void benchFxOverlayStates(Platform::GfxDevice* device) {
    using namespace Platform;
    device->setRenderState(RS_ZWRITEENABLE, 0);
    device->setRenderState(RS_ALPHABLENDENABLE, 1);
    device->setRenderState(RS_SRCBLEND, BLEND_SRCALPHA);
    device->setRenderState(RS_DESTBLEND, BLEND_INVSRCALPHA);
    device->setTextureStageState(0, TSS_COLOROP, TOP_MODULATE);
    device->setTextureStageState(0, TSS_ALPHAOP, TOP_MODULATE);
    device->setTextureStageState(0, TSS_ALPHAARG1, TA_TEXTURE);
    device->setTextureStageState(0, TSS_ALPHAARG2, TA_DIFFUSE);
    // Stage 1 stays on for layers 2 and 4 only; the frame switches it off before the other layers
    // are drawn.
    device->setTextureStageState(1, TSS_COLOROP, TOP_MODULATE2X);
    device->setTextureStageState(1, TSS_COLORARG1, TA_TEXTURE);
    device->setTextureStageState(1, TSS_COLORARG2, TA_CURRENT);
    // Smooth addition gives a + b - a x b, so two alphas of 0.5 make 0.75 and the sum cannot pass
    // 1.
    device->setTextureStageState(1, TSS_ALPHAOP, TOP_ADDSMOOTH);
    device->setTextureStageState(1, TSS_ALPHAARG1, TA_TEXTURE);
    device->setTextureStageState(1, TSS_ALPHAARG2, TA_CURRENT);
}

void BM_OverlayFramesOnMesa(benchmark::State& state) {
    BenchFxGlWindow& gl = benchFxGlWindow();
    if (!benchReady(state, gl.device != nullptr, "no OpenGL display")) return;
    BenchFxScene& scene = benchFxScene();
    auto batches = std::make_unique<BenchFxBatches>();
    BenchFxClock clock;
    TerrainDrawFrame frame;
    frame.device = gl.device.get();
    frame.textures = &gl.textures;
    frame.defaultTexture = gl.textures.byId[0];
    // The layer draws are written out instead of calling BenchFxBatches::draw because stage 1 must
    // change halfway. Each frame sets all overlay states again, which turns stage 1 back on for
    // layers 2 and 4.
    auto drawFrame = [&] {
        benchFxGround(gl.device.get(), gl.textures.byId[0]);
        benchFxOverlayStates(gl.device.get());
        batches->fx2.draw(frame, clock);
        batches->fx4.draw(frame, clock);
        gl.device->setTextureStageState(1, Platform::TSS_COLOROP, Platform::TOP_DISABLE);
        gl.device->setTextureStageState(1, Platform::TSS_ALPHAOP, Platform::TOP_DISABLE);
        batches->fx1.draw(frame, clock);
        batches->fx3.draw(frame, clock);
        batches->fx5.draw(frame, clock);
        benchFrameEnd(gl.device.get());
    };
    // The first frames build the driver's programs for these states; they are not measured.
    for (int warm = 0; warm < 3; ++warm) drawFrame();
    for (auto _ : state) drawFrame();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * scene.bytesPerFrame()));
    benchCountFrames(state);
}
BENCHMARK(BM_OverlayFramesOnMesa)->Unit(benchmark::kMillisecond)->UseRealTime();

// The baseline for BM_OverlayFramesOnMesa: both draw the same ground through benchFxGround, so the
// difference in frame time is what the overlays and their states add.
void BM_GroundFramesWithoutOverlaysOnMesa(benchmark::State& state) {
    BenchFxGlWindow& gl = benchFxGlWindow();
    if (!benchReady(state, gl.device != nullptr, "no OpenGL display")) return;
    auto groundFrame = [&] {
        benchFxGround(gl.device.get(), gl.textures.byId[0]);
        benchFrameEnd(gl.device.get());
    };
    for (int warm = 0; warm < 3; ++warm) groundFrame();
    for (auto _ : state) groundFrame();
    benchCountFrames(state);
}
BENCHMARK(BM_GroundFramesWithoutOverlaysOnMesa)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
