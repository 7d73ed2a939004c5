// The main loop and its frame against a scripted device: drawing, the lost device, resets that work
// and resets that fail, views added and removed, and stopping from a handler.
#include <deque>

#include "platform/gfx/precordingdevice.h"
#include "platform/window.h"
#include "runtime_fixture.h"
#include "tovask/terrorlog.h"
#include "vantrel/runtime/vengine.h"
#include "vantrel/runtime/vgdevice.h"
#include "vantrel/runtime/vsysinfo.h"

namespace RuntimeTest {
namespace {

// Answers the cooperative-level question from a script and logs every call.
class ScriptedDevice : public EngineDevice {
public:
    int width() const override { return 1024; }
    int height() const override { return 768; }
    bool create(bool fullScreen, SDL_Window*) override {
        log.push_back(fullScreen ? "create full" : "create windowed");
        return true;
    }
    bool release() override {
        log.push_back("release");
        return true;
    }
    int32_t testCooperativeLevel() override {
        int32_t state = DEVICE_OK;
        if (!states.empty()) {
            state = states.front();
            states.pop_front();
        }
        return state;
    }
    int32_t reset() override {
        log.push_back("reset");
        return resetResult;
    }
    void clearAll() override { log.push_back("clear"); }
    bool beginScene() override {
        log.push_back("begin");
        return beginResult;
    }
    void endScene() override { log.push_back("end"); }
    void present() override { log.push_back("present"); }
    void setRecordOnly(bool on) override {
        if (on != recordOnly) log.push_back(on ? "record only" : "drawing");
        recordOnly = on;
    }
    bool frameChanged() override {
        if (changes.empty()) return true;
        const bool changed = changes.front();
        changes.pop_front();
        return changed;
    }

    std::deque<int32_t> states;
    // What frameChanged answers after each present, in turn; true once the script is spent.
    std::deque<bool> changes;
    bool recordOnly = false;
    int32_t resetResult = 0;
    bool beginResult = true;
    std::vector<std::string> log;
};

class LoggingView : public GFrameView {
public:
    LoggingView(const char* name, std::vector<std::string>* log) : name_(name), log_(log) {}
    void cullPass() override { log_->push_back(name_ + " cull"); }
    void drawPass() override { log_->push_back(name_ + " draw"); }
    bool onReset() override {
        log_->push_back(name_ + " reset");
        return resetOk;
    }
    bool resetOk = true;

private:
    std::string name_;
    std::vector<std::string>* log_;
};

// Each reset leaves a line in the debug trace and nothing on standard output, which belongs to the
// user's terminal.
struct ResetTrace {
    ResetTrace() {
        testing::internal::CaptureStdout();
        Tovask::setDebugTraceCapture([this](int, const std::string& line) { lines.push_back(line); });
    }
    ~ResetTrace() {
        Tovask::setDebugTraceCapture(nullptr);
        if (!stdoutTaken) testing::internal::GetCapturedStdout();
    }
    std::string stdoutText() {
        stdoutTaken = true;
        return testing::internal::GetCapturedStdout();
    }
    std::vector<std::string> lines;
    bool stdoutTaken = false;
};

class EngineTest : public RuntimeFixture {
protected:
    void SetUp() override {
        RuntimeFixture::SetUp();
        app().setDevice(&device);
        engine().clearDeviceFailure();
        engine().setDeviceFailureHandler([this] { ++failureHandled; });
    }
    void TearDown() override {
        while (engine().viewCount() > 0) {
            // Views of a test live on its stack: take every one out before the engine could own it.
            engine().removeView(&a);
            engine().removeView(&b);
        }
        engine().setDeviceFailureHandler(nullptr);
        engine().setTextureSweep(nullptr);
        engine().clearDeviceFailure();
        app().setDevice(nullptr);
        RuntimeFixture::TearDown();
    }
    static Engine& engine() { return Engine::instance(); }

    ScriptedDevice device;
    LoggingView a{"a", &device.log};
    LoggingView b{"b", &device.log};
    int failureHandled = 0;
};

TEST_F(EngineTest, ViewsAreCulledAndDrawnInOrderThenPresented) {
    engine().addView(&a);
    engine().addView(&b);
    engine().frame();
    EXPECT_EQ(device.log, (std::vector<std::string>{"a cull", "a draw", "b cull", "b draw", "present"}));
    EXPECT_TRUE(engine().isDeviceUsable());
}

TEST_F(EngineTest, WithoutViewsTheTargetIsClearedButNothingPresented) {
    engine().frame();
    EXPECT_EQ(device.log, (std::vector<std::string>{"clear", "begin", "end"}));
    device.log.clear();
    device.beginResult = false;
    engine().frame();
    EXPECT_EQ(device.log, (std::vector<std::string>{"clear", "begin"}));
}

TEST_F(EngineTest, LostDeviceCullsButDrawsNothing) {
    engine().addView(&a);
    device.states = {DEVICE_LOST};
    engine().frame();
    EXPECT_EQ(device.log, (std::vector<std::string>{"a cull"}));
    EXPECT_FALSE(engine().isDeviceUsable());
}

TEST_F(EngineTest, ResetRunsTheHooksAndAFailingHookSkipsTheFrame) {
    engine().addView(&a);
    engine().addView(&b);
    a.resetOk = false;
    device.states = {DEVICE_NOT_RESET, DEVICE_NOT_RESET};
    ResetTrace trace;
    engine().frame();
    EXPECT_EQ(device.log, (std::vector<std::string>{"reset", "a reset"}));
    EXPECT_FALSE(engine().isDeviceUsable());

    device.log.clear();
    a.resetOk = true;
    engine().frame();
    EXPECT_EQ(trace.stdoutText(), "");
    EXPECT_EQ(trace.lines, (std::vector<std::string>{"nolost\n", "nolost\n"}));
    EXPECT_EQ(device.log, (std::vector<std::string>{"reset", "a reset", "b reset", "a cull", "a draw",
                                                    "b cull", "b draw", "present"}));
    EXPECT_TRUE(engine().isDeviceUsable());
    EXPECT_FALSE(engine().deviceFailed());
}

// A reset that fails ends the loop, is recorded, and the program's end is called for; a later loop
// never runs on the dead device.
TEST_F(EngineTest, FailedResetEndsTheLoopAndIsRecorded) {
    engine().addView(&a);
    device.states = {DEVICE_OK, DEVICE_NOT_RESET};
    device.resetResult = -1;
    int sweeps = 0;
    engine().setTextureSweep([&] { ++sweeps; });
    testing::internal::CaptureStdout();
    engine().run();
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(engine().deviceFailed());
    EXPECT_FALSE(engine().isRunning());
    EXPECT_EQ(failureHandled, 1);
    EXPECT_EQ(sweeps, 2);
    EXPECT_EQ(device.log, (std::vector<std::string>{"a cull", "a draw", "present", "reset"}));

    device.log.clear();
    engine().run();
    EXPECT_TRUE(device.log.empty());
    EXPECT_EQ(sweeps, 2);
}

// A handler that stops the engine during the pump: that pass still draws and sweeps, then the loop
// ends. Events queued before are all dispatched.
TEST_F(EngineTest, StopFromAHandlerEndsTheLoopAfterThePass) {
    struct Stopper : Recorder {
        using Recorder::Recorder;
        bool handleEvent(Event* e) override {
            Recorder::handleEvent(e);
            if (e->args[0] == CMD_END_SCREEN) Engine::instance().stop();
            return true;
        }
    };
    Stopper stopper("cmd", eventBit(EVENT_COMMAND), true);
    app().eventManager().add(&stopper);
    engine().addView(&a);
    int sweeps = 0;
    engine().setTextureSweep([&] {
        ++sweeps;
        if (sweeps == 3) EventOutlet(0).postCommand(CMD_END_SCREEN);
    });
    EventOutlet(0).postCommand(1);
    engine().run();
    EXPECT_EQ(sweeps, 4);
    ASSERT_EQ(stopper.seen.size(), 2u);
    EXPECT_EQ(stopper.seen[1].args[0], CMD_END_SCREEN);
    EXPECT_EQ(std::count(device.log.begin(), device.log.end(), "present"), 4);
    EXPECT_EQ(failureHandled, 0);
}

// A screen standing still: once a drawn frame equals the one before it, the passes only sign their
// frames (the scene still culled and the view's draw pass still run, so that its timers and reports go
// on), until one differs; that one's successor is drawn at once.
TEST_F(EngineTest, AnUnchangedScreenIsSignedNotRedrawnUntilItChanges) {
    engine().addView(&a);
    device.changes = {true, false, false, false, true, true};
    int passes = 0;
    engine().setTextureSweep([&] {
        device.log.push_back("sweep");
        if (++passes == 6) engine().stop();
    });
    engine().run();
    const std::vector<std::string> pass = {"a cull", "a draw", "present", "sweep"};
    std::vector<std::string> want;
    auto add = [&](const char* mode) {
        if (mode) want.push_back(mode);
        want.insert(want.end(), pass.begin(), pass.end());
    };
    add(nullptr);        // drawn, new
    add(nullptr);        // drawn, the same as the first: the screen stands still
    add("record only");  // signed only, unchanged
    add(nullptr);        // signed only, unchanged
    add(nullptr);        // signed only, changed
    add("drawing");      // drawn at once
    EXPECT_EQ(device.log, want);
    EXPECT_FALSE(device.recordOnly) << "nothing is left record-only between loops";
}

// Left to itself, a failed reset ends the program with the device error box (on standard error
// here) and exit code 1.
TEST_F(EngineTest, FailedResetEndsTheProgramWithTheDeviceErrorBox) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Platform::setMessageBoxToStderr(true);
            engine().setDeviceFailureHandler(nullptr);
            device.states = {DEVICE_NOT_RESET};
            device.resetResult = -1;
            engine().run();
        },
        testing::ExitedWithCode(1), "\\[message box\\] Zerath: The display device could not be reset");
}

TEST_F(EngineTest, RemovingAViewAddedTwiceRemovesBoth) {
    engine().addView(&a);
    engine().addView(&b);
    engine().addView(&a);
    EXPECT_EQ(engine().viewCount(), 3);
    engine().removeView(&a);
    EXPECT_EQ(engine().viewCount(), 1);
    engine().frame();
    EXPECT_EQ(device.log, (std::vector<std::string>{"b cull", "b draw", "present"}));
}

// Views that leave the list during their own passes: every view listed when the pass starts and
// still listed when its turn comes is culled and then drawn; a view taken out is not drawn.
TEST_F(EngineTest, ViewsLeavingDuringAFrameDoNotMakeOthersSkipTheirCull) {
    struct Leaver : LoggingView {
        using LoggingView::LoggingView;
        std::vector<GFrameView*> leaveOnCull, leaveOnDraw;
        void cullPass() override {
            LoggingView::cullPass();
            for (GFrameView* v : leaveOnCull) Engine::instance().removeView(v);
        }
        void drawPass() override {
            LoggingView::drawPass();
            for (GFrameView* v : leaveOnDraw) Engine::instance().removeView(v);
        }
    };
    struct Case {
        const char* what;
        bool onDraw;
        std::vector<int> leaving;  // removed by the first view
        std::vector<std::string> log;
    };
    const Case cases[] = {
        {"itself in its cull", false, {0}, {"x cull", "y cull", "y draw", "z cull", "z draw", "present"}},
        {"itself in its draw",
         true,
         {0},
         {"x cull", "x draw", "y cull", "y draw", "z cull", "z draw", "present"}},
        {"itself and the next in its cull", false, {0, 1}, {"x cull", "z cull", "z draw", "present"}},
        {"the next in its draw", true, {1}, {"x cull", "x draw", "z cull", "z draw", "present"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        device.log.clear();
        Leaver x("x", &device.log), y("y", &device.log), z("z", &device.log);
        GFrameView* all[] = {&x, &y, &z};
        for (int i : c.leaving) (c.onDraw ? x.leaveOnDraw : x.leaveOnCull).push_back(all[i]);
        for (GFrameView* v : all) engine().addView(v);
        engine().frame();
        EXPECT_EQ(device.log, c.log);
        for (GFrameView* v : all) engine().removeView(v);
    }

    // The same walk while the device is lost: the view after one that leaves is still culled.
    device.log.clear();
    Leaver x("x", &device.log), y("y", &device.log);
    x.leaveOnCull = {&x};
    engine().addView(&x);
    engine().addView(&y);
    device.states = {DEVICE_LOST};
    engine().frame();
    EXPECT_EQ(device.log, (std::vector<std::string>{"x cull", "y cull"}));
    engine().removeView(&y);
}

TEST_F(EngineTest, SetupDisplayReleasesThenCreates) {
    EXPECT_TRUE(engine().initDevice(true));
    EXPECT_TRUE(engine().initDevice(false));
    EXPECT_EQ(device.log, (std::vector<std::string>{"release", "create full", "release", "create windowed"}));
}

// The same loop over the engine's display device with a recording device behind it.
class EngineOnGDeviceTest : public RuntimeFixture {
protected:
    void SetUp() override {
        RuntimeFixture::SetUp();
        app().setDevice(nullptr);
        GDevice::instance().setDeviceFactory(
            [this](SDL_Window*, const Platform::GfxPresentParameters&, Platform::GfxResult* result) {
                auto device = std::make_unique<Platform::RecordingDevice>();
                recording = device.get();
                if (result) *result = Platform::GFX_OK;
                return std::unique_ptr<Platform::GfxDevice>(std::move(device));
            });
        Engine::instance().clearDeviceFailure();
        Engine::instance().setDeviceFailureHandler([this] { ++failureHandled; });
        ASSERT_TRUE(Engine::instance().initDevice(false));
        ASSERT_NE(recording, nullptr);
        recording->clearCalls();
    }
    void TearDown() override {
        Engine::instance().removeView(&view);
        Engine::instance().setDeviceFailureHandler(nullptr);
        Engine::instance().clearDeviceFailure();
        GDevice::instance().release();
        GDevice::instance().setDeviceFactory(nullptr);
        RuntimeFixture::TearDown();
    }
    int count(const std::string& prefix) {
        return static_cast<int>(recording->callsStartingWith(prefix).size());
    }

    Platform::RecordingDevice* recording = nullptr;
    std::vector<std::string> viewLog;
    LoggingView view{"v", &viewLog};
    int failureHandled = 0;
};

TEST_F(EngineOnGDeviceTest, CreationStoresTheVideoMemoryAndFramesPresent) {
    EXPECT_EQ(SystemInfo::instance().videoMemory(), GDevice::instance().getVideoMemory());
    EXPECT_GT(SystemInfo::instance().videoMemory(), 0u);
    Engine::instance().frame();  // no views: cleared, a scene begun and ended, nothing presented
    EXPECT_EQ(count("clear"), 1);
    EXPECT_EQ(count("beginScene"), 1);
    EXPECT_EQ(count("endScene"), 1);
    EXPECT_EQ(count("present"), 0);
    Engine::instance().addView(&view);
    Engine::instance().frame();
    EXPECT_EQ(count("present"), 1);
    EXPECT_EQ(viewLog, (std::vector<std::string>{"v cull", "v draw"}));
}

// The engine's own link to the display device reaches the device's frame signature: a frame is
// unchanged when it makes the calls of the picture shown; a record-only frame shows nothing new, so
// the picture to compare with stays the last one drawn.
TEST_F(EngineOnGDeviceTest, TheDeviceLinkTellsAnUnchangedFrameAndKeepsThePictureWhileRecordOnly) {
    EngineDevice& link = defaultEngineDevice();
    auto frame = [&](uint32_t colour) {
        recording->clear(0, nullptr, 1, colour, 1.0f, 0);
        link.present();
        return link.frameChanged();
    };
    // The first frame also holds the calls of the device's set-up.
    EXPECT_TRUE(frame(0x10)) << "the first picture";
    EXPECT_TRUE(frame(0x10)) << "the set-up's calls were not signed";
    EXPECT_FALSE(frame(0x10));
    EXPECT_TRUE(frame(0x20));
    link.setRecordOnly(true);
    EXPECT_TRUE(frame(0x30));
    EXPECT_TRUE(frame(0x30)) << "the record-only frame was taken for the picture shown";
    EXPECT_FALSE(frame(0x20));
    link.setRecordOnly(false);
    EXPECT_FALSE(frame(0x20));
}

TEST_F(EngineOnGDeviceTest, LostDeviceDrawsAndPresentsNothing) {
    Engine::instance().addView(&view);
    recording->setCooperativeLevel(Platform::GFXERR_DEVICELOST);
    Engine::instance().frame();
    Engine::instance().frame();
    EXPECT_EQ(viewLog, (std::vector<std::string>{"v cull", "v cull"}));
    EXPECT_EQ(count("present"), 0);
    EXPECT_EQ(count("clear"), 0);
    EXPECT_FALSE(Engine::instance().isDeviceUsable());

    // Back: one reset with the hooks, then drawing again.
    recording->setCooperativeLevel(Platform::GFXERR_DEVICENOTRESET);
    ResetTrace trace;
    Engine::instance().frame();
    EXPECT_EQ(trace.stdoutText(), "");
    EXPECT_EQ(trace.lines, (std::vector<std::string>{"nolost\n"}));
    EXPECT_EQ(count("reset"), 1);
    EXPECT_EQ(count("present"), 1);
    EXPECT_TRUE(Engine::instance().isDeviceUsable());
    Engine::instance().frame();
    EXPECT_EQ(count("reset"), 1);
    EXPECT_EQ(count("present"), 2);
}

TEST_F(EngineOnGDeviceTest, FailedResetStopsTheLoopAndNothingRunsOnTheDeadDevice) {
    Engine::instance().addView(&view);
    recording->setCooperativeLevel(Platform::GFXERR_DEVICENOTRESET);
    recording->setResetResult(Platform::GFXERR_DEVICELOST);
    testing::internal::CaptureStdout();
    Engine::instance().run();
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(Engine::instance().deviceFailed());
    EXPECT_EQ(failureHandled, 1);
    EXPECT_EQ(count("reset"), 1);
    EXPECT_EQ(count("present"), 0);
    EXPECT_TRUE(viewLog.empty());  // no reset hook, no draw after the failure

    // The next screen's loop returns at once.
    Engine::instance().run();
    EXPECT_EQ(count("reset"), 1);
    EXPECT_EQ(failureHandled, 1);
}

}  // namespace
}  // namespace RuntimeTest
