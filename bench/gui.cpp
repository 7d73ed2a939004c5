// Interface drawing figures on the OpenGL device in a hidden window (run under a display, for
// example xvfb-run), each frame presented:
//   2,000 labels of mixed Korean and ASCII text, drawn through the sprite with their glyphs
//     vs. 2,000 untextured quads of the same cells drawn from memory in one call.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "benchsupport.h"
#include "platform/gfx/pgfxdevice.h"
#include "platform/pcodepage.h"
#include "vantrel/gui/vfontmanager.h"
#include "vantrel/gui/vgupanel.h"
#include "vantrel/runtime/vgdevice.h"

namespace {

using namespace Vantrel;

constexpr int LABELS = 2000;
constexpr int WIDTH = 1024, HEIGHT = 768;

// The panel's labels go with the panel, before the window takes the device.
struct Screen {
    BenchEngineWindow window{WIDTH, HEIGHT};
    bool ok = false;
    GUPanel panel{nullptr, 0, 0, WIDTH, HEIGHT, 0, 0, false, 0xFFFFFFFFu};

    Screen() {
        if (!window.ready) return;
        FontManager::instance().createFonts();
        const char* samples[] = {"전설의 검객 Lv.37",    "HP 1234/5678",  "무림맹 상점",
                                 "[파티] 안녕하세요 ok", "Zerath-서버 1", "물약 x 20 구입"};
        for (int i = 0; i < LABELS; ++i) {
            auto* label =
                new GULabel(nullptr, (i % 10) * 100, (i / 10) % 60 * 12, 100, 12, 0, 0, 0xFFFFFFFFu);
            label->setText(Platform::utf8ToCp949(samples[i % 6]).c_str(), 0);
            panel.addChild(label);
        }
        panel.updateTransform();
        ok = true;
    }
    ~Screen() { FontManager::instance().releaseFonts(); }
};

Screen& screen() {
    static Screen s;
    return s;
}

void BM_Labels(benchmark::State& state) {
    Screen& s = screen();
    if (!benchReady(state, s.ok, "no display device")) return;
    GDevice& g = GDevice::instance();
    for (auto _ : state) {
        g.clearAll();
        FontManager::instance().begin();
        s.panel.draw();
        FontManager::instance().end();
        g.present();
    }
    state.SetItemsProcessed(state.iterations() * LABELS);
}
BENCHMARK(BM_Labels)->Unit(benchmark::kMillisecond);

void BM_UntexturedQuads(benchmark::State& state) {
    Screen& s = screen();
    if (!benchReady(state, s.ok, "no display device")) return;
    struct V {
        float x, y, z, rhw;
        uint32_t c;
    };
    std::vector<V> v;
    for (int i = 0; i < LABELS; ++i) {
        const float x = static_cast<float>((i % 10) * 100), y = static_cast<float>((i / 10) % 60 * 12);
        const V q[4] = {{x, y, 0, 1, 0xFFFFFFFFu},
                        {x + 100, y, 0, 1, 0xFFFFFFFFu},
                        {x, y + 12, 0, 1, 0xFFFFFFFFu},
                        {x + 100, y + 12, 0, 1, 0xFFFFFFFFu}};
        v.insert(v.end(), {q[0], q[1], q[2], q[1], q[3], q[2]});
    }
    GDevice& g = GDevice::instance();
    Platform::GfxDevice* d = g.getDevice();
    for (auto _ : state) {
        g.clearAll();
        d->setTexture(0, nullptr);
        d->setVertexShader(Platform::FVF_XYZRHW | Platform::FVF_DIFFUSE);
        d->drawPrimitiveUP(Platform::PT_TRIANGLELIST, static_cast<uint32_t>(v.size() / 3), v.data(),
                           sizeof(V));
        g.present();
    }
    state.SetItemsProcessed(state.iterations() * LABELS);
}
BENCHMARK(BM_UntexturedQuads)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
