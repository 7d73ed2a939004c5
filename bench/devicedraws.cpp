// The display device's cost per draw on Mesa: one 800 x 600 frame covered by 2,000 textured quads of
// 16 x 15 pixels, each its own draw from user memory with its texture bound again (as the interface
// draws its pieces), beside the same pixels drawn by one draw of one quad (same run, same states).
// Each kind is timed alone, then the two in turn in one benchmark, whose "ratio" is the 2,000 draws'
// frame over the one draw's; beside them, in the same turns, the same two frames drawn by a program
// written by hand from one static buffer with no state sent between its draws, the least any device
// can cost on this rasteriser ("floor_ratio").
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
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

uint32_t drawTexel(int x, int y) {
    return 0xFF000000u | uint32_t(x * 16) << 16 | uint32_t(y * 16) << 8;
}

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
                    drawTexel(x, y);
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
    void manyDrawsFrame() {
        start();
        for (int r = 0; r < DRAW_ROWS; ++r) {
            for (int c = 0; c < DRAW_COLUMNS; ++c) {
                window.device->setTexture(0, texture);
                quad(float(c) * DRAW_W, float(r) * DRAW_H, float(c + 1) * DRAW_W, float(r + 1) * DRAW_H);
            }
        }
        window.device->present();
    }
    void oneDrawFrame() {
        start();
        window.device->setTexture(0, texture);
        quad(0, 0, 800, 600);
        window.device->present();
    }
};

void BM_TwoThousandDrawsOfOneFrameOnMesa(benchmark::State& state) {
    DrawScene scene;
    if (!benchReady(state, scene.window.device != nullptr, "no display")) return;
    for (auto _ : state) scene.manyDrawsFrame();
    benchCountFrames(state);
}
BENCHMARK(BM_TwoThousandDrawsOfOneFrameOnMesa)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OneDrawOfTheSamePixelsOnMesa(benchmark::State& state) {
    DrawScene scene;
    if (!benchReady(state, scene.window.device != nullptr, "no display")) return;
    for (auto _ : state) scene.oneDrawFrame();
    benchCountFrames(state);
}
BENCHMARK(BM_OneDrawOfTheSamePixelsOnMesa)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr const char* RAW_VERTEX = R"(#version 130
in vec4 a_pos;
in vec4 a_colour;
in vec2 a_uv;
uniform vec2 u_size;
out vec4 v_colour;
out vec2 v_uv;
void main() {
    gl_Position = vec4(2.0 * (a_pos.xy + 0.5) / u_size - 1.0, 2.0 * a_pos.z - 1.0, 1.0);
    v_colour = a_colour.zyxw;
    v_uv = a_uv;
}
)";

constexpr const char* RAW_FRAGMENT = R"(#version 130
in vec4 v_colour;
in vec2 v_uv;
uniform sampler2D u_texture;
void main() {
    vec4 t = texture(u_texture, v_uv);
    gl_FragColor = vec4(t.rgb * v_colour.rgb, t.a);
}
)";

// The two frames drawn by hand: the 2,000 quads and then the whole-frame one lie in one static
// buffer, each drawn by its own glDrawArrays with nothing sent between.
struct RawDraws : BenchHandWindow {
    RawDraws() : BenchHandWindow(800, 600, RAW_VERTEX, RAW_FRAGMENT, {"a_pos", "a_colour", "a_uv"}) {
        if (!ready()) return;
        std::vector<DrawVertex> vertices;
        auto quad = [&](float x0, float y0, float x1, float y1) {
            for (const DrawVertex& v : {DrawVertex{x0, y0, 0.5f, 1, 0xFFFFFFFFu, 0, 0},
                                        DrawVertex{x1, y0, 0.5f, 1, 0xFFFFFFFFu, 1, 0},
                                        DrawVertex{x0, y1, 0.5f, 1, 0xFFFFFFFFu, 0, 1},
                                        DrawVertex{x1, y1, 0.5f, 1, 0xFFFFFFFFu, 1, 1}})
                vertices.push_back(v);
        };
        for (int r = 0; r < DRAW_ROWS; ++r)
            for (int c = 0; c < DRAW_COLUMNS; ++c)
                quad(float(c) * DRAW_W, float(r) * DRAW_H, float(c + 1) * DRAW_W, float(r + 1) * DRAW_H);
        quad(0, 0, 800, 600);
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(DrawVertex)), vertices.data(),
                     GL_STATIC_DRAW);
        pointAttributes(sizeof(DrawVertex), {{4, GL_FLOAT, offsetof(DrawVertex, x)},
                                             {4, GL_UNSIGNED_BYTE, offsetof(DrawVertex, colour)},
                                             {2, GL_FLOAT, offsetof(DrawVertex, u)}});
        std::vector<uint32_t> texels;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) texels.push_back(drawTexel(x, y));
        makeTexture(16, 16, texels);
        glUseProgram(program);
        uniform("u_size", 800.0f, 600.0f);
        glUniform1i(glGetUniformLocation(program, "u_texture"), 0);
    }
    void frame(int first, int quads) {
        Platform::GfxDevice* d = window.device.get();
        d->clear(0, nullptr, Platform::CLEAR_TARGET | Platform::CLEAR_ZBUFFER, 0xFF203040u, 1.0f, 0);
        glViewport(0, 0, 800, 600);
        glUseProgram(program);
        glBindVertexArray(vao);
        glBindTexture(GL_TEXTURE_2D, texture);
        glDisable(GL_DEPTH_TEST);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        for (int q = first; q < first + quads; ++q) glDrawArrays(GL_TRIANGLE_STRIP, q * 4, 4);
        glBindVertexArray(0);
        d->present();
    }
};

// The four frames in turn, each timed to its present, which waits for the picture: the machine's
// load then weighs on all alike.
void BM_TwoThousandDrawsBesideOneDrawOnMesa(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    DrawScene scene;
    RawDraws raw;
    if (!benchReady(state, scene.window.device && raw.ready(),
                    raw.error.empty() ? "no display" : raw.error.c_str()))
        return;
    auto onDevice = [&](void (DrawScene::*frame)()) {
        return [&scene, frame] {
            scene.window.use();
            (scene.*frame)();
        };
    };
    auto byHand = [&](int first, int quads) {
        return [&raw, first, quads] {
            raw.use();
            raw.frame(first, quads);
        };
    };
    const std::vector<std::function<void()>> frames = {
        onDevice(&DrawScene::manyDrawsFrame), onDevice(&DrawScene::oneDrawFrame),
        byHand(0, DRAW_ROWS * DRAW_COLUMNS), byHand(DRAW_ROWS * DRAW_COLUMNS, 1)};
    for (int warm = 0; warm < 3; ++warm)
        for (const auto& f : frames) f();
    std::vector<double> seconds(frames.size());
    size_t turn = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < frames.size(); ++i) {
            const size_t f = (turn + i) % frames.size();
            const auto t0 = Clock::now();
            frames[f]();
            seconds[f] += std::chrono::duration<double>(Clock::now() - t0).count();
        }
        ++turn;
    }
    const double n = double(state.iterations());
    state.counters["draws_ms"] = seconds[0] * 1000 / n;
    state.counters["one_draw_ms"] = seconds[1] * 1000 / n;
    state.counters["ratio"] = seconds[0] / seconds[1];
    state.counters["floor_draws_ms"] = seconds[2] * 1000 / n;
    state.counters["floor_one_draw_ms"] = seconds[3] * 1000 / n;
    state.counters["floor_ratio"] = seconds[2] / seconds[3];
}
BENCHMARK(BM_TwoThousandDrawsBesideOneDrawOnMesa)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
