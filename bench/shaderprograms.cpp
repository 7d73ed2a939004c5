// The cost of the display device's shading on Mesa: the same frames drawn with programs specialised
// for their states and with the general program that reads every choice from uniforms (same run,
// same states, same pixels). A fill-heavy frame: eight full-screen quads, textured, modulated by the
// vertex colour, alpha-tested, alpha-blended and fogged by depth. A vertex-heavy frame: a grid of
// 20,000 triangles lit by a directional, a point and a spot light with specular, fogged per vertex.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "benchsupport.h"

namespace {

using namespace Platform;

struct ShadeVertex {  // XYZ | NORMAL | DIFFUSE | TEX1
    float x, y, z, nx, ny, nz;
    uint32_t colour;
    float u, v;
};
constexpr uint32_t SHADE_FVF = FVF_XYZ | FVF_NORMAL | FVF_DIFFUSE | FVF_TEX1;

GLDeviceOptions programsOf(const benchmark::State& state) {
    GLDeviceOptions o;
    o.specialisedPrograms = state.range(0) != 0;
    return o;
}

struct ShadeScene {
    BenchGlWindow window;
    GfxTexture* texture = nullptr;
    explicit ShadeScene(const GLDeviceOptions& options) : window(800, 600, options) {
        if (!window.device) return;
        GfxDevice* d = window.device.get();
        d->createTexture(256, 256, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, &texture);
        GfxLockedRect lr;
        texture->lockRect(0, &lr, nullptr, 0);
        for (uint32_t y = 0; y < 256; ++y)
            for (uint32_t x = 0; x < 256; ++x)
                reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.bits) + y * uint32_t(lr.pitch))[x] =
                    (x ^ y) << 24 | x << 16 | y << 8 | ((x + y) & 0xFF);
        texture->unlockRect(0);
    }
    ~ShadeScene() {
        if (texture) texture->release();
    }
    GfxDevice* device() { return window.device.get(); }
};

// Depth from world z at 1/100 per unit, x and y as they are: z 10..80 lies within the view.
GfxMatrix shadeProjection() {
    return benchParallelProjection(1, 1, 0, 0, 0.01f, 0, 0, 0);
}

void fog(GfxDevice* d, uint32_t vertexMode, uint32_t tableMode) {
    d->setRenderState(RS_FOGENABLE, 1);
    d->setRenderState(RS_FOGCOLOR, 0xFF405060u);
    d->setRenderState(RS_FOGVERTEXMODE, vertexMode);
    d->setRenderState(RS_FOGTABLEMODE, tableMode);
    d->setRenderState(RS_FOGSTART, floatBits(5.0f));
    d->setRenderState(RS_FOGEND, floatBits(90.0f));
}

void BM_FillHeavyFrameOnMesa(benchmark::State& state) {
    ShadeScene scene(programsOf(state));
    if (!benchReady(state, scene.device() != nullptr, "no display")) return;
    GfxDevice* d = scene.device();
    std::vector<ShadeVertex> quads;
    for (int q = 0; q < 8; ++q) {
        const float z = 10.0f + 9.0f * float(q);
        const uint32_t c = 0xA0FFFFFFu - uint32_t(q) * 0x00102010u;
        const ShadeVertex tl{-1, 1, z, 0, 0, -1, c, 0, 0}, tr{1, 1, z, 0, 0, -1, c, 3, 0};
        const ShadeVertex bl{-1, -1, z, 0, 0, -1, c, 0, 3}, br{1, -1, z, 0, 0, -1, c, 3, 3};
        for (const ShadeVertex& v : {tl, tr, bl, tr, br, bl}) quads.push_back(v);
    }
    auto frame = [&] {
        benchFrameStart(d, shadeProjection());
        d->setRenderState(RS_ZENABLE, 0);
        d->setRenderState(RS_ALPHABLENDENABLE, 1);
        d->setRenderState(RS_SRCBLEND, BLEND_SRCALPHA);
        d->setRenderState(RS_DESTBLEND, BLEND_INVSRCALPHA);
        d->setRenderState(RS_ALPHATESTENABLE, 1);
        d->setRenderState(RS_ALPHAFUNC, CMP_GREATER);
        d->setRenderState(RS_ALPHAREF, 0x10);
        fog(d, FOG_NONE, FOG_LINEAR);
        d->setTexture(0, scene.texture);
        d->setVertexShader(SHADE_FVF);
        for (int q = 0; q < 8; ++q)
            d->drawPrimitiveUP(PT_TRIANGLELIST, 2, &quads[size_t(q) * 6], sizeof(ShadeVertex));
        benchFrameEnd(d);
    };
    frame();  // programs compiled and the rasteriser's code for them made before the timing
    for (auto _ : state) frame();
    benchCountFrames(state);
    state.SetLabel(state.range(0) ? "specialised programs" : "general program");
}
BENCHMARK(BM_FillHeavyFrameOnMesa)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

GfxLight shadeLight(uint32_t type, GfxVector position, GfxVector direction) {
    GfxLight l{};
    l.type = type;
    l.diffuse = {0.8f, 0.8f, 0.7f, 1};
    l.specular = {1, 1, 1, 1};
    l.position = position;
    l.direction = direction;
    l.range = 200;
    l.attenuation0 = 1;
    l.attenuation1 = 0.01f;
    l.theta = 0.5f;
    l.phi = 1.0f;
    l.falloff = 1;
    return l;
}

void BM_VertexHeavyFrameOnMesa(benchmark::State& state) {
    ShadeScene scene(programsOf(state));
    if (!benchReady(state, scene.device() != nullptr, "no display")) return;
    GfxDevice* d = scene.device();
    constexpr int N = 100;
    std::vector<ShadeVertex> grid;
    auto at = [](int i, int j) {
        const float s = float(i) / N, t = float(j) / N;
        return ShadeVertex{2 * s - 1,       2 * t - 1, 20 + 30 * s * t,
                           std::sin(6 * s), 0.2f,      -std::cos(6 * s),
                           0xFFC0A080u,     s,         t};
    };
    for (int j = 0; j < N; ++j)
        for (int i = 0; i < N; ++i)
            for (auto [di, dj] : {std::pair{0, 0}, {1, 0}, {0, 1}, {1, 0}, {1, 1}, {0, 1}})
                grid.push_back(at(i + di, j + dj));
    auto frame = [&] {
        benchFrameStart(d, shadeProjection());
        d->setRenderState(RS_ZENABLE, 1);
        d->setRenderState(RS_LIGHTING, 1);
        d->setRenderState(RS_SPECULARENABLE, 1);
        d->setRenderState(RS_AMBIENT, 0xFF202020u);
        d->setLight(0, shadeLight(LIGHT_DIRECTIONAL, {0, 0, 0}, {0.3f, -0.5f, 1}));
        d->setLight(1, shadeLight(LIGHT_POINT, {0.2f, 0.3f, 10}, {0, 0, 1}));
        d->setLight(2, shadeLight(LIGHT_SPOT, {0, 0, 0}, {0, 0, 1}));
        for (uint32_t i = 0; i < 3; ++i) d->lightEnable(i, true);
        GfxMaterial m{};
        m.diffuse = m.ambient = {1, 1, 1, 1};
        m.specular = {0.5f, 0.5f, 0.5f, 1};
        m.power = 8;
        d->setMaterial(m);
        fog(d, FOG_LINEAR, FOG_NONE);
        d->setTexture(0, nullptr);
        d->setVertexShader(SHADE_FVF);
        d->drawPrimitiveUP(PT_TRIANGLELIST, uint32_t(grid.size() / 3), grid.data(), sizeof(ShadeVertex));
        benchFrameEnd(d);
    };
    frame();
    for (auto _ : state) frame();
    benchCountFrames(state);
    state.SetLabel(state.range(0) ? "specialised programs" : "general program");
}
BENCHMARK(BM_VertexHeavyFrameOnMesa)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
