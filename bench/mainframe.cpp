// Main-game frames on the demo map on the OpenGL device (Mesa; run under a display, for example
// xvfb-run), the local test's player on its start map and the in-game windows over the world:
//   the main view with the session's four frame callbacks (world tick, terrain cull, camera ray,
//     effects and shadows; sky, terrain and scene passes), in shadow modes 1, 2 and 3 (off), vs. the
//     same view, scene graph and windows without them, and vs. frames of the same device and size
//     that only clear and present, in the same run;
//   the sky pass alone between the same clear and present, for its share of the frame's fill, and
//     the same behind a depth buffer that covers the screen (what a sky hidden by the terrain costs);
//   the main view's frames with the light editor open in the developer tools' window (its own GL
//     context, drawn after the present, the world re-lit each frame by a bar step) vs. the same
//     frames with the tool closed, in the same run;
//   the world tick alone (50 ms a call on a fake clock: one tick each) and the terrain cull alone
//     (the camera 13 units on from the last cull each time: a cull each), for their shares of a frame.
#include <benchmark/benchmark.h>

#include <memory>
#include <optional>

#include "benchsupport.h"
#include "imbrel/character/localplayer.h"
#include "imbrel/character/playerdata.h"
#include "imbrel/data/gamedata.h"
#include "imbrel/effect/shadowmanager.h"
#include "imbrel/screen/loadhandler.h"
#include "imbrel/screen/localtestscreen.h"
#include "imbrel/screen/mainscreen.h"
#include "imbrel/session/keysettings.h"
#include "imbrel/session/mainframe.h"
#include "imbrel/session/testlocal.h"
#include "imbrel/tools/tool.h"
#include "imbrel/tools/toollightedit.h"
#include "imbrel/tools/toolservices.h"
#include "imbrel/windows/screenwindowlinks.h"
#include "imbrel/world/gameclock.h"
#include "imbrel/world/terrainmanager.h"
#include "imbrel/world/worldtick.h"
#include "platform/pclock.h"
#include "platform/pfont.h"
#include "platform/tooldialog/toolui.h"
#include "platform/tooldialog/toolwindow.h"
#include "vantrel/gui/vfontmanager.h"
#include "vantrel/io/vvfs.h"
#include "vantrel/render/vview.h"

namespace {

// The loaders without the loading screen's closing pause.
class BenchLoadSteps : public WindowLoadSteps {
public:
    void pause(uint32_t) override {}
};

// The game's shadow scene with the mode the benchmark asks for, so the run writes no option.
class BenchShadowChoice : public ShadowScene {
public:
    int shadowOption() override { return option; }
    int option = 1;
};

// The local test's way in, without saving its battle mode at the end (the run leaves no settings).
class BenchMainScreen : public MainGameScreen {
public:
    bool enter() {
        installForRun();
        const bool placed = enterLocalTest(windows_, TestLocalData::testlocal(), KeySettings::instance(),
                                           PlayerData::instance(), std::nullopt);
        enterWorld();
        return placed;
    }

private:
    InGameWindowsStart windows_;
};

struct BenchMainGame {
    BenchDemoArchive archive{"mainframe"};
    BenchEngineWindow window{1024, 768};
    std::unique_ptr<BenchMainScreen> screen;
    BenchShadowChoice shadows;
    Vantrel::GView* view = nullptr;
    bool ready = false;

    BenchMainGame() {
        if (!archive.ok || !window.ready || !Vantrel::CVFSManager::instance().open(archive.folder())) return;
        Vantrel::FontManager::instance().createFonts();
        BenchLoadSteps steps;
        loadGameTables(LoadHandler::dataSteps(steps));
        screen = std::make_unique<BenchMainScreen>();
        ready = screen->enter() && localPlayerLink().exists();
        view = screen->window().getView();
        ready = ready && view != nullptr;
        // Past the first frames the driver has built its programs and the terrain its window.
        for (int warm = 0; ready && warm < 10; ++warm) frame();
    }
    ~BenchMainGame() {
        ShadowScene::install(nullptr);
        if (screen) screen->finish();
        screen.reset();
        Vantrel::FontManager::instance().releaseFonts();
        Vantrel::CVFSManager::instance().close();
    }
    void frame() {
        view->cull();
        view->draw();
        Vantrel::GDevice::instance().present();
    }
    void unbindSession() {
        for (auto slot : {Vantrel::GView::ON_CULLED, Vantrel::GView::ON_DRAW_FIRST,
                          Vantrel::GView::ON_DRAW_SECOND, Vantrel::GView::ON_DRAW_AFTER})
            view->setCallback(slot, nullptr, nullptr);
    }
    void bindSession() { bindMainFrameCallbacks(view, screen->window().mainHandler()); }
};

BenchMainGame& benchMainGame() {
    static BenchMainGame game;
    return game;
}

void BM_MainGameFramesOnMesa(benchmark::State& state) {
    BenchMainGame& game = benchMainGame();
    if (!benchReady(state, game.ready, "no OpenGL display or no local-test player on the demo map")) return;
    game.bindSession();
    game.shadows.option = static_cast<int>(state.range(0));
    ShadowScene::install(&game.shadows);
    ShadowManager::instance().init();
    for (int warm = 0; warm < 3; ++warm) game.frame();
    for (auto _ : state) game.frame();
    benchCountFrames(state);
    state.counters["shadow target"] = ShadowManager::instance().targetSize();
}
BENCHMARK(BM_MainGameFramesOnMesa)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same view, scene graph and windows without the session's callbacks: no sky, terrain, effects,
// shadows or world tick.
void BM_SameViewWithoutTheSessionCallbacksOnMesa(benchmark::State& state) {
    BenchMainGame& game = benchMainGame();
    if (!benchReady(state, game.ready, "no OpenGL display or no local-test player on the demo map")) return;
    game.unbindSession();
    for (int warm = 0; warm < 3; ++warm) game.frame();
    for (auto _ : state) game.frame();
    game.bindSession();
    benchCountFrames(state);
}
BENCHMARK(BM_SameViewWithoutTheSessionCallbacksOnMesa)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor under both: the same device, window size and present, nothing drawn between the clear
// and the present.
void BM_ClearAndPresentOfTheSameViewOnMesa(benchmark::State& state) {
    BenchMainGame& game = benchMainGame();
    if (!benchReady(state, game.ready, "no OpenGL display or no local-test player on the demo map")) return;
    Platform::GfxDevice* device = game.window.device();
    auto clearAndPresent = [device] {
        device->clear(0, nullptr, Platform::CLEAR_TARGET | Platform::CLEAR_ZBUFFER, 0xFF203040u, 1.0f, 0);
        device->beginScene();
        device->endScene();
        Vantrel::GDevice::instance().present();
    };
    for (int warm = 0; warm < 3; ++warm) clearAndPresent();
    for (auto _ : state) clearAndPresent();
    benchCountFrames(state);
}
BENCHMARK(BM_ClearAndPresentOfTheSameViewOnMesa)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the view sets before its first pass: what the frame leaves behind is the windows' flat
// projection, under which the sky would cover nothing.
struct BenchSkyView {
    Platform::GfxViewport viewport{};
    Platform::GfxMatrix view = Platform::GfxMatrix::identity();
    Platform::GfxMatrix projection = Platform::GfxMatrix::identity();
};
BenchSkyView benchSkyView;

void keepViewThenDrawSky(void* handler) {
    if (Platform::GfxDevice* device = Vantrel::GDevice::instance().getDevice()) {
        device->getViewport(&benchSkyView.viewport);
        device->getTransform(Platform::TS_VIEW, &benchSkyView.view);
        device->getTransform(Platform::TS_PROJECTION, &benchSkyView.projection);
    }
    drawSky(handler);
}

// The sky pass of the same view between a clear to `depth` and the present.
void skyPassFrames(benchmark::State& state, float depth) {
    BenchMainGame& game = benchMainGame();
    if (!benchReady(state, game.ready, "no OpenGL display or no local-test player on the demo map")) return;
    Platform::GfxDevice* device = game.window.device();
    game.bindSession();
    game.view->setCallback(Vantrel::GView::ON_DRAW_FIRST, keepViewThenDrawSky, nullptr);
    game.frame();
    game.bindSession();
    auto skyFrame = [device, depth] {
        device->setViewport(benchSkyView.viewport);
        device->clear(0, nullptr, Platform::CLEAR_TARGET | Platform::CLEAR_ZBUFFER, 0xFF203040u, depth, 0);
        device->beginScene();
        device->setTransform(Platform::TS_VIEW, benchSkyView.view);
        device->setTransform(Platform::TS_PROJECTION, benchSkyView.projection);
        drawSky(nullptr);
        device->endScene();
        Vantrel::GDevice::instance().present();
    };
    for (int warm = 0; warm < 3; ++warm) skyFrame();
    for (auto _ : state) skyFrame();
    benchCountFrames(state);
}
// The sky of the same view between the clear and the present: the dome behind the world fills every
// pixel, so this is the sky's share of the frame's fill beside the floor above.
void BM_SkyPassOfTheSameViewOnMesa(benchmark::State& state) {
    skyPassFrames(state, 1.0f);
}
BENCHMARK(BM_SkyPassOfTheSameViewOnMesa)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same, with the depth buffer cleared nearer than the far plane as if the terrain covered the
// whole screen (the demo's start view): what the sky drawn behind the terrain still costs when
// none of it shows, beside the visible sky above and the floor.
void BM_SkyBehindACoveredViewOnMesa(benchmark::State& state) {
    skyPassFrames(state, 0.5f);
}
BENCHMARK(BM_SkyBehindACoveredViewOnMesa)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WorldTickOfOneStep(benchmark::State& state) {
    BenchMainGame& game = benchMainGame();
    if (!benchReady(state, game.ready, "no OpenGL display or no local-test player on the demo map")) return;
    Platform::FakeClock clock;
    clock.now = Platform::timeGetTime();
    clock.install();
    const GameClock kept = gameClock;
    gameClock.set(kept.day_, kept.second_, 16);
    for (auto _ : state) {
        // 50 ms a call: one tick each, no remainder to catch up.
        clock.advance(50);
        worldTick();
    }
    gameClock = kept;
    Platform::setClockForTest(nullptr);
}
BENCHMARK(BM_WorldTickOfOneStep)->Unit(benchmark::kMicrosecond);

void BM_TerrainCullOfAMovingCamera(benchmark::State& state) {
    BenchMainGame& game = benchMainGame();
    if (!benchReady(state, game.ready, "no OpenGL display or no local-test player on the demo map")) return;
    Vantrel::Matrix4 view;
    game.view->getViewMatrix(view);
    TerrainManager& terrain = TerrainManager::instance();
    int step = 0;
    for (auto _ : state) {
        // 13 units on and back without turning: past the 12-unit threshold of a camera that only moves.
        view.m[12] += (step++ % 2 == 0) ? 13.0f : -13.0f;
        terrain.cullBlocks(view);
    }
    state.counters["visible cells"] = terrain.visibleCellTotal();
}
BENCHMARK(BM_TerrainCullOfAMovingCamera)->Unit(benchmark::kMicrosecond);

// The tools' window without the program around it: its dialogs go to the window's ImGui layer.
class BenchToolServices : public ToolServices {
public:
    explicit BenchToolServices(Platform::ToolUi& ui) : ui_(ui) {}
    void attach(Platform::ToolDialog& dialog) override { ui_.addDialog(&dialog); }
    void detach(Platform::ToolDialog& dialog) override { ui_.removeDialog(&dialog); }
    void setGameTitle(const char*) override {}
    bool askOkCancel(const char*) override { return false; }
    // Nobody reads the benchmark's notices; its questions get the careful answer.
    void tell(const char*, const char*) override {}
    bool askYesNo(const char*, const char*) override { return false; }
    void chooseColour(const std::array<uint8_t, 3>&, std::array<uint32_t, 16>*, ColourDone done) override {
        done(false, {});
    }

private:
    Platform::ToolUi& ui_;
};

// Frames of the main view with the tool window drawn after each present, or without it. With the
// tool open, every frame also moves the character light's red a step (the value editor open on it),
// which re-lights the world: the editor's worst case.
void BM_MainGameFramesBesideTheLightEditorOnMesa(benchmark::State& state) {
    BenchMainGame& game = benchMainGame();
    if (!benchReady(state, game.ready, "no OpenGL display or no local-test player on the demo map")) return;
    const bool open = state.range(0) != 0;
    game.bindSession();
    Platform::ToolUi ui;
    Platform::FontFace face;
    if (face.open("NanumGothic", 80, 16)) ui.loadFont(face.path(), 16.0f);
    Platform::ToolWindow window(ui);
    BenchToolServices services(ui);
    if (open) {
        if (!benchReady(state, window.open("bench tools"), "no second window")) return;
        Tool::instance().setServices(&services);
        Tool::instance().init(4);
        Platform::ToolDialog* light = ToolLightEdit::instance().dialog();
        if (light) {
            Platform::ToolMessage set;
            set.kind = Platform::TOOL_COMMAND;
            set.id = 1249;
            light->send(set);
        }
    }
    Platform::ToolDialog* editor = ToolLightScrollEdit::instance().dialog();
    Platform::ToolMessage step;
    step.kind = Platform::TOOL_HSCROLL;
    step.id = ToolLightScrollEdit::BAR_RED;
    int n = 0;
    for (int warm = 0; warm < 3; ++warm) game.frame();
    for (auto _ : state) {
        game.frame();
        if (open) {
            step.code = (n++ % 2 == 0) ? Platform::SCROLL_LINE_RIGHT : Platform::SCROLL_LINE_LEFT;
            if (editor) editor->send(step);
            window.draw();
        }
    }
    if (open) {
        Tool::instance().init(0);
        Tool::instance().setServices(nullptr);
    }
    window.destroy();
    benchCountFrames(state);
}
BENCHMARK(BM_MainGameFramesBesideTheLightEditorOnMesa)
    ->ArgName("editor")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
