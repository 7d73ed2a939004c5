// The display device's cost per draw on Mesa: one 800 x 600 frame covered by 2,000 textured quads of
// 16 x 15 pixels, each its own draw from user memory with its texture bound again (as the interface
// draws its pieces), beside the same pixels drawn by one draw of one quad (same run, same states).
#include <benchmark/benchmark.h>

#include <vector>

#include "benchsupport.h"

namespace {

constexpr int DRAW_COLUMNS = 50, DRAW_ROWS = 40;
constexpr float DRAW_W = 800.0f / DRAW_COLUMNS, DRAW_H = 600.0f / DRAW_ROWS;

struct DrawVertex {  // XYZRHW | DIFFUSE | TEX1
    float x, y, z, rhw;
    uint32_t colour;
    float u, v;
};

struct DrawScene {
    BenchGlWindow window;
    Platform::GfxTexture* texture = nullptr;
    DrawScene() {
        if (!window.device) return;
        Platform::GfxDevice* d = window.device.get();
        d->createTexture(16, 16, 1, 0, Platform::FMT_A8R8G8B8, Platform::POOL_MANAGED, &texture);
        Platform::GfxLockedRect lr;
        texture->lockRect(0, &lr, nullptr, 0);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.bits) + y * lr.pitch)[x] =
                    0xFF000000u | uint32_t(x * 16) << 16 | uint32_t(y * 16) << 8;
        texture->unlockRect(0);
    }
    ~DrawScene() {
        if (texture) texture->release();
    }
    void start() {
        Platform::GfxDevice* d = window.device.get();
        d->clear(0, nullptr, Platform::CLEAR_TARGET | Platform::CLEAR_ZBUFFER, 0xFF203040u, 1.0f, 0);
        d->setRenderState(Platform::RS_ZENABLE, 0);
        d->setRenderState(Platform::RS_ALPHABLENDENABLE, 1);
        d->setRenderState(Platform::RS_SRCBLEND, Platform::BLEND_SRCALPHA);
        d->setRenderState(Platform::RS_DESTBLEND, Platform::BLEND_INVSRCALPHA);
        d->setVertexShader(Platform::FVF_XYZRHW | Platform::FVF_DIFFUSE | Platform::FVF_TEX1);
    }
    void quad(float x0, float y0, float x1, float y1) {
        const DrawVertex v[4] = {{x0, y0, 0.5f, 1, 0xFFFFFFFFu, 0, 0},
                                 {x1, y0, 0.5f, 1, 0xFFFFFFFFu, 1, 0},
                                 {x0, y1, 0.5f, 1, 0xFFFFFFFFu, 0, 1},
                                 {x1, y1, 0.5f, 1, 0xFFFFFFFFu, 1, 1}};
        window.device->drawPrimitiveUP(Platform::PT_TRIANGLESTRIP, 2, v, sizeof(DrawVertex));
    }
};

void BM_TwoThousandDrawsOfOneFrameOnMesa(benchmark::State& state) {
    DrawScene scene;
    if (!benchReady(state, scene.window.device != nullptr, "no display")) return;
    for (auto _ : state) {
        scene.start();
        for (int r = 0; r < DRAW_ROWS; ++r) {
            for (int c = 0; c < DRAW_COLUMNS; ++c) {
                scene.window.device->setTexture(0, scene.texture);
                scene.quad(float(c) * DRAW_W, float(r) * DRAW_H, float(c + 1) * DRAW_W,
                           float(r + 1) * DRAW_H);
            }
        }
        scene.window.device->present();
    }
    benchCountFrames(state);
}
BENCHMARK(BM_TwoThousandDrawsOfOneFrameOnMesa)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OneDrawOfTheSamePixelsOnMesa(benchmark::State& state) {
    DrawScene scene;
    if (!benchReady(state, scene.window.device != nullptr, "no display")) return;
    for (auto _ : state) {
        scene.start();
        scene.window.device->setTexture(0, scene.texture);
        scene.quad(0, 0, 800, 600);
        scene.window.device->present();
    }
    benchCountFrames(state);
}
BENCHMARK(BM_OneDrawOfTheSamePixelsOnMesa)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
