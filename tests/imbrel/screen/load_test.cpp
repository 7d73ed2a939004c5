// The loading screen on the recording device: the bar's fill from the archive's progress, the
// loader's steps in their order, the end of the screen after the loader, and a loader that throws.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "../../support/waitfor.h"
#include "imbrel/screen/loadhandler.h"
#include "screenfixture.h"
#include "vantrel/render/vview.h"
#include "vantrel/runtime/vengine.h"

namespace {

// Stands in for the session. Tests set progress to steer the bar and read stopped to see how often
// the screen asked for its end; the sound, command and sleep calls do nothing, so a frame costs no
// waiting.
struct RecordingLoadPort : LoadSessionPort {
    std::vector<std::string> calls;
    int progress = 0;
    int stopped = 0;
    void resumeKeepAlive() override { calls.push_back("keep alive"); }
    void playLoadingMusic() override { calls.push_back("music"); }
    void updateSound() override {}
    int progressMegabytes() override { return progress; }
    void stopEngine() override { ++stopped; }
    void fireDueCommands() override {}
    void sleepFrame(uint32_t) override {}
};

// Records the order; the final pause waits until the test lets it go, and any step may throw.
struct RecordingLoadSteps : WindowlessLoadSteps {
    // Guards order and released, which the loader's thread and the test both touch. throwAt is not
    // guarded and has to be set before setup().
    std::mutex lock;
    std::condition_variable cv;
    std::vector<std::string> order;
    bool released = false;
    std::string throwAt;
    void note(const std::string& step) {
        {
            std::lock_guard<std::mutex> g(lock);
            order.push_back(step);
        }
        // Thrown after the step was recorded and outside the lock, so the failing step is the last
        // one in the list and the test can still read it.
        if (step == throwAt) throw std::runtime_error("loader step failed: " + step);
    }
    // Records the path itself as the step, so the order check also covers which file is asked for.
    bool curseFilter(const std::string& path) override {
        note(path);
        return true;
    }
    void initEffects() override { note("effects"); }
    void loadItemSkins() override { note("item skins"); }
    void buildSky() override { note("sky"); }
    void buildTerrainManager() override { note("terrain manager"); }
    void loadCharacterData() override { note("character data"); }
    // Holds the loader at its last step until release(), so a test can look at the screen while
    // loading is still going on. A release that came earlier is seen through the flag and does not
    // block.
    void pause(uint32_t ms) override {
        note("pause " + std::to_string(ms));
        std::unique_lock<std::mutex> g(lock);
        cv.wait(g, [this] { return released; });
    }
    void release() {
        std::lock_guard<std::mutex> g(lock);
        released = true;
        cv.notify_all();
    }
    // Returns a copy, so the caller can compare it while the loader goes on adding steps.
    std::vector<std::string> taken() {
        std::lock_guard<std::mutex> g(lock);
        return order;
    }
};

class LoadScreenTest : public screentest::ScreenTest {
protected:
    void TearDown() override {
        // Lets go of a loader that a test left in pause(). A second release changes nothing, since
        // the flag is never cleared.
        steps.release();
        screentest::ScreenTest::TearDown();
    }
    int drawCalls() const { return static_cast<int>(recorder->callsStartingWith("drawPrimitiveUP").size()); }
    // Draws frames until the screen stops the loading; false when it never does.
    bool drawUntilStopped(LoadHandler& screen) {
        // The condition draws the frame itself, so the screen advances with each try and the wait
        // ends on the first stopEngine().
        return testwait::waitFor(
            [&] {
                LoadHandler::drawFrame(&screen);
                return port.stopped != 0;
            },
            testwait::LOADED_MACHINE_MS, 5);
    }
    RecordingLoadPort port;
    RecordingLoadSteps steps;
};

TEST_F(LoadScreenTest, FillFollowsTheArchiveProgressUpTo347Pixels) {
    LoadHandler screen(&steps, &port);
    screen.setup();
    EXPECT_EQ((std::vector<std::string>{"keep alive", "music"}), port.calls);
    EXPECT_TRUE(Vantrel::Engine::instance().isListed(screen.view()));
    const LoadHandler::Vertex* q = screen.screenQuad();
    // -512 and -384 are half of 1024 and 768, so the origin lies in the middle of the screen.
    EXPECT_FLOAT_EQ(-512.0f, q[0].x);
    EXPECT_FLOAT_EQ(-384.0f, q[0].y);
    EXPECT_FLOAT_EQ(0.75f, q[0].v);
    EXPECT_FLOAT_EQ(0.0f, q[2].v);
    EXPECT_FLOAT_EQ(0.775390625f, screen.barBackQuad()[0].v);
    // 0.3388671875 is 347 / 1024, the full width of the fill in texture units.
    EXPECT_FLOAT_EQ(0.3388671875f, screen.barFillQuad()[1].u);

    // The right edge is -428 + 3.47 per megabyte: 50 gives -254.5 and 100 gives -81, where it
    // stays for larger values. At 0 no fill is drawn and the quad keeps the full width it was set
    // up with.
    struct Case {
        int megabytes;
        bool drawn;
        float right;
    } cases[] = {{0, false, -81.0f},
                 {1, true, -428.0f + 3.47f},
                 {50, true, -428.0f + 173.5f},
                 {100, true, -81.0f},
                 {250, true, -81.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.megabytes);
        port.progress = c.megabytes;
        recorder->clearCalls();
        screen.view()->draw();
        EXPECT_EQ(c.drawn, screen.fillDrawn());
        // The two calls of an empty bar become three once the fill is drawn. The record was
        // cleared before draw(), so earlier frames do not count.
        EXPECT_EQ(c.drawn ? 3 : 2, drawCalls());
        EXPECT_FLOAT_EQ(c.right, screen.barFillQuad()[1].x);
        EXPECT_FLOAT_EQ(c.right, screen.barFillQuad()[2].x);
        EXPECT_FLOAT_EQ(-428.0f, screen.barFillQuad()[0].x);
    }
    // The loader may still be held in its pause, so it is let go before the screen is torn down.
    steps.release();
    screen.teardown();
    EXPECT_FALSE(Vantrel::Engine::instance().isListed(screen.view()));
}

TEST_F(LoadScreenTest, LoaderRunsItsStepsInOrderAndTheScreenEndsAfterIt) {
    LoadHandler screen(&steps, &port);
    screen.setup();
    // Until the pause is over the frames go on.
    ASSERT_TRUE(testwait::waitFor([&] { return steps.taken().size() >= 7; }, testwait::LOADED_MACHINE_MS))
        << "the loader never reached its pause: " << steps.taken().size() << " steps taken";
    // With seven steps recorded the loader has reached its pause, so this frame falls within
    // loading and must not stop the engine.
    LoadHandler::drawFrame(&screen);
    EXPECT_EQ(0, port.stopped);
    EXPECT_TRUE(screen.loading());
    EXPECT_EQ((std::vector<std::string>{"data/cursor/curse.txt", "effects", "item skins", "sky",
                                        "terrain manager", "character data", "pause 500"}),
              steps.taken());
    steps.release();
    EXPECT_TRUE(drawUntilStopped(screen)) << "the screen never ended after the loader finished";
    EXPECT_EQ(1, port.stopped);
    EXPECT_FALSE(screen.loading());
    screen.teardown();
}

TEST_F(LoadScreenTest, LoaderExceptionReachesTheMainThreadAtTeardown) {
    // The loader gets no further than its fourth step and never enters the pause, so this test
    // needs no release() before it waits for the end.
    steps.throwAt = "sky";
    LoadHandler screen(&steps, &port);
    screen.setup();
    EXPECT_TRUE(drawUntilStopped(screen)) << "the screen never ended after the loader threw";
    EXPECT_EQ(1, port.stopped);
    // The error stays with the screen while frames are drawn: the loop ends as usual and only
    // teardown() throws it on the test's thread.
    EXPECT_THROW(screen.teardown(), std::runtime_error);
    // Read after teardown(), when the order can no longer grow.
    const std::vector<std::string> order = steps.taken();
    EXPECT_EQ("sky", order.back());
}

}  // namespace
