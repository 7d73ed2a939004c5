// Start-up to the login screen's first frame on the demo content set (archive opened, device and
// fonts made, the login window built and drawn once, presented), beside a start that only makes the
// window and the device and presents one cleared frame, in the same run. Needs a display (for
// example xvfb-run); without one both report an error.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "benchsupport.h"
#include "imbrel/character/texturecaches.h"
#include "imbrel/screen/cursormanager.h"
#include "imbrel/screen/loginwindow.h"
#include "tools/mkdata/mkdata_lib.h"
#include "tools/vfs/vfs_lib.h"
#include "vantrel/gui/vfontmanager.h"
#include "vantrel/io/vvfs.h"
#include "vantrel/runtime/vgdevice.h"

namespace {

constexpr int START_W = 1024, START_H = 768;

// The demo content set, built and packed once for the run.
BenchDemoArchive& demoArchive() {
    static BenchDemoArchive a("login");
    return a;
}

struct QuietLoginPort : LoginSessionPort {
    Platform::Window* platformWindow() override { return nullptr; }
};

// The window and the device; false without a display.
SDL_Window* openStartWindow() {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return nullptr;
    SDL_Window* window =
        SDL_CreateWindow("bench", 0, 0, START_W, START_H, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window) return nullptr;
    Vantrel::GDevice& g = Vantrel::GDevice::instance();
    g.waitForVSync_ = false;
    if (!g.create(false, window)) {
        SDL_DestroyWindow(window);
        return nullptr;
    }
    return window;
}

void closeStartWindow(SDL_Window* window) {
    Vantrel::GDevice::instance().release();
    SDL_DestroyWindow(window);
}

void BM_EmptyWindowStart(benchmark::State& state) {
    for (auto _ : state) {
        SDL_Window* window = openStartWindow();
        if (!window) {
            state.SkipWithError("no display");
            return;
        }
        Vantrel::GDevice& g = Vantrel::GDevice::instance();
        g.beginScene();
        g.clearAll();
        g.endScene();
        g.present();
        closeStartWindow(window);
    }
}
BENCHMARK(BM_EmptyWindowStart)->Unit(benchmark::kMillisecond);

void BM_LoginScreenFirstFrame(benchmark::State& state) {
    if (!demoArchive().ok) {
        state.SkipWithError("no demo content");
        return;
    }
    QuietLoginPort port;
    LoginServerSettings settings;
    for (auto _ : state) {
        if (!Vantrel::CVFSManager::instance().open(demoArchive().folder())) {
            state.SkipWithError("archive");
            return;
        }
        SDL_Window* window = openStartWindow();
        if (!window) {
            state.SkipWithError("no display");
            return;
        }
        Vantrel::FontManager::instance().createFonts();
        {
            LoginWindow login(settings, &port);
            login.create();
            Vantrel::GDevice& g = Vantrel::GDevice::instance();
            g.beginScene();
            g.clearAll();
            Vantrel::GUWindow::drawUi(&login);
            login.step();
            g.endScene();
            g.present();
            login.finish();
        }
        CursorManager::instance().clear();
        releaseTextureCaches();
        Vantrel::FontManager::instance().releaseFonts();
        closeStartWindow(window);
        Vantrel::CVFSManager::instance().close();
    }
}
BENCHMARK(BM_LoginScreenFirstFrame)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
