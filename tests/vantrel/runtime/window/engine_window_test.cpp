// The engine's window on a real X server: input injected with XTest travels through the pump, the
// keyboard thread and the queue to the registered handlers with the engine's codes and flags.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "../../../support/testneeds.h"
#include "platform/instance.h"
#include "tools/xprobe/xprobe.h"
#include "tovask/tlog.h"
#include "vantrel/runtime/vapplication.h"
#include "vantrel/runtime/vengine.h"

namespace {

using namespace Vantrel;

class Recorder : public EventHandler {
public:
    Recorder(const char* name, uint32_t mask, bool consume, std::vector<std::string>* log)
        : EventHandler(name, 1000, mask), consume_(consume), log_(log) {}
    bool handleEvent(Event* event) override {
        seen.push_back(*event);
        log_->push_back(name_ + ":" + std::to_string(event->type));
        return consume_;
    }
    std::vector<Event> seen;
    // Only the events of one type.
    std::vector<Event> ofType(uint8_t type) const {
        std::vector<Event> out;
        for (const Event& e : seen)
            if (e.type == type) out.push_back(e);
        return out;
    }

private:
    bool consume_;
    std::vector<std::string>* log_;
};

constexpr uint32_t KEYS = (1u << EVENT_KEY_DOWN) | (1u << EVENT_KEY_UP);
constexpr uint32_t MOUSE = 0x1F8;

class EngineWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ZERATH_NEED(XProbe::available(), "no X display");
        char pattern[] = "/tmp/zerath_engine_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
        app().eventManager().clear();
        app().drainEvents();
        app().setConfineCursor(confine_);
        ASSERT_TRUE(Engine::instance().init());
        xid_ = app().window().x11Window();
        ASSERT_NE(xid_, 0u);
        ASSERT_TRUE(pumpUntil([&] {
            int w = 0, h = 0;
            return XProbe::windowSize(xid_, w, h) && w == 1024 && XProbe::windowOrigin(xid_, ox_, oy_);
        }));
        // Settle: the pointer inside, everything the server sent so far taken.
        XProbe::moveTo(ox_ + 500, oy_ + 400);
        ASSERT_TRUE(pumpUntil([] {
            return MouseState::instance().x() == 500 && MouseState::instance().y() == 400;
        })) << "the pointer's move never reached the client: it stands at "
            << MouseState::instance().x() << ", " << MouseState::instance().y();
        app().drainEvents();
        app().eventManager().add(&first);
        app().eventManager().add(&second);
        app().eventManager().add(&third);
    }
    void TearDown() override {
        app().eventManager().clear();
        if (!dir_.empty()) {
            Engine::instance().shutdown();
            app().drainEvents();
            std::filesystem::remove_all(dir_);
        }
    }
    static Application& app() { return Application::instance(); }

    template <typename Pred>
    bool pumpUntil(Pred done, int ms = 60000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            XProbe::sync();
            bool run = true;
            app().pumpMessages(run);
            if (!run) closed = true;
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
    void pumpFor(int ms) {
        pumpUntil([] { return false; }, ms);
    }

    bool confine_ = false;
    std::string dir_;
    unsigned long xid_ = 0;
    int ox_ = 0, oy_ = 0;
    bool closed = false;
    std::vector<std::string> log;
    // first never consumes, second consumes keys and mouse, third would take keys after second
    Recorder first{"first", KEYS | (1u << EVENT_NOTIFY), false, &log};
    Recorder second{"second", KEYS | MOUSE | (1u << EVENT_NOTIFY), true, &log};
    Recorder third{"third", KEYS | (1u << EVENT_NOTIFY), true, &log};
};

TEST_F(EngineWindowTest, WindowIsTitledZerathAt1024By768AndASecondIsRefused) {
    EXPECT_EQ(XProbe::windowTitle(xid_), "Zerath");
    int w = 0, h = 0;
    ASSERT_TRUE(XProbe::windowSize(xid_, w, h));
    EXPECT_EQ(w, 1024);
    EXPECT_EQ(h, 768);
    EXPECT_TRUE(app().keyboardThreadRunning());
    // Another copy (another holder of the instance lock) cannot make a window.
    EXPECT_FALSE(app().createWindow());
    Platform::InstanceLock other;
    EXPECT_FALSE(other.acquire(Application::INSTANCE_NAME));
}

TEST_F(EngineWindowTest, KeysReachHandlersInOrderAndStopAtTheFirstConsumer) {
    XProbe::keyBySym("a", true);
    XProbe::keyBySym("a", false);
    ASSERT_TRUE(pumpUntil([&] { return second.seen.size() >= 2; }));
    pumpFor(50);
    EXPECT_EQ(log, (std::vector<std::string>{"first:1", "second:1", "first:2", "second:2"}));
    EXPECT_TRUE(third.seen.empty());
    ASSERT_EQ(second.seen.size(), 2u);
    EXPECT_EQ(second.seen[0].args[0], 'a');
    EXPECT_EQ(second.seen[0].args[1], 'a');
    EXPECT_EQ(second.seen[0].args[2], KEY_FLAG_FIRST_PRESS);
    EXPECT_EQ(second.seen[1].type, EVENT_KEY_UP);

    // A broadcast reaches all three.
    log.clear();
    EventOutlet(0).postNotify(1, 2);
    EXPECT_TRUE(pumpUntil([&] { return log.size() >= 3; })) << "the broadcast never reached all three";
    EXPECT_EQ(log, (std::vector<std::string>{"first:13", "second:13", "third:13"}));
}

TEST_F(EngineWindowTest, ShiftedDigitArrowAndHangulKeys) {
    XProbe::keyBySym("Shift_L", true);
    XProbe::keyBySym("1", true);
    XProbe::keyBySym("1", false);
    XProbe::keyBySym("Shift_L", false);
    XProbe::keyBySym("Up", true);
    XProbe::keyBySym("Up", false);
    XProbe::keyBySym("KP_8", true);  // the pad's 8 is an arrow whatever Num Lock says
    XProbe::keyBySym("KP_8", false);
    // The Hangul key (evdev code 122): a down on every press, never an up.
    XProbe::keyByCode(130, true);
    XProbe::keyByCode(130, false);
    pumpFor(30);  // a release right before a press of the same key would read as the system's repeat
    XProbe::keyByCode(130, true);
    XProbe::keyByCode(130, false);
    ASSERT_TRUE(pumpUntil([&] { return second.ofType(EVENT_KEY_DOWN).size() >= 6; })) << [&] {
        std::string s;
        for (const Event& e : second.seen)
            s += std::to_string(e.type) + ":" + std::to_string(e.args[0]) + " ";
        return s;
    }();
    pumpFor(50);
    std::vector<Event> downs = second.ofType(EVENT_KEY_DOWN);
    ASSERT_EQ(downs.size(), 6u);
    EXPECT_EQ(downs[0].args[0], KEY_SHIFT);
    EXPECT_EQ(downs[1].args[0], '1');
    EXPECT_EQ(downs[1].args[1], '!');
    EXPECT_EQ(downs[1].args[2], 9);
    EXPECT_EQ(downs[2].args[0], KEY_UP);
    EXPECT_EQ(downs[2].args[1], 0);
    EXPECT_EQ(downs[3].args[0], KEY_UP);
    EXPECT_EQ(downs[4].args[0], KEY_HANGUL);
    EXPECT_EQ(downs[4].args[2], 1);
    EXPECT_EQ(downs[5].args[0], KEY_HANGUL);
    EXPECT_EQ(downs[5].args[2], 0);
    for (const Event& e : second.ofType(EVENT_KEY_UP)) EXPECT_NE(e.args[0], KEY_HANGUL);
    EXPECT_TRUE(KeyboardState::instance().isKeyDown(KEY_HANGUL));
    EXPECT_FALSE(KeyboardState::instance().isKeyDown(KEY_SHIFT));
}

// The keyboard thread's own repeat: the first after 1000 ms, then every 100 ms; the system's
// repeats never come through. The key is held until two repeats came, however long a loaded machine
// takes to deliver them.
TEST_F(EngineWindowTest, HeldKeyRepeatsOnTheEnginesSchedule) {
    XProbe::keyBySym("z", true);
    const bool repeated = pumpUntil([&] { return second.ofType(EVENT_KEY_DOWN).size() >= 3; }, 60000);
    XProbe::keyBySym("z", false);
    EXPECT_TRUE(repeated) << "a key held for a minute repeated " << second.ofType(EVENT_KEY_DOWN).size() - 1
                          << " times, not twice";
    ASSERT_TRUE(pumpUntil([&] { return !second.ofType(EVENT_KEY_UP).empty(); }));
    std::vector<Event> downs = second.ofType(EVENT_KEY_DOWN);
    ASSERT_GE(downs.size(), 3u);
    // A loaded machine may deliver the release late, so the repeats are bounded by the time the key
    // was really held: the first at 1000 ms, then at most one per 100 ms until the release.
    const uint32_t held = second.ofType(EVENT_KEY_UP)[0].time - downs[0].time;
    ASSERT_GE(held, 1000u);
    EXPECT_LE(downs.size(), 2u + (held - 1000u) / 100u);
    EXPECT_EQ(downs[0].args[2], 1);
    EXPECT_GE(downs[1].time - downs[0].time, 1000u);
    EXPECT_LE(downs[1].time - downs[0].time, held);
    for (size_t i = 1; i < downs.size(); ++i) EXPECT_EQ(downs[i].args[2], 0);
    for (size_t i = 2; i < downs.size(); ++i) EXPECT_GE(downs[i].time - downs[i - 1].time, 100u);
}

TEST_F(EngineWindowTest, FocusLossReleasesHeldKeys) {
    XProbe::keyBySym("w", true);
    ASSERT_TRUE(pumpUntil([&] { return KeyboardState::instance().isKeyDown('w'); }));
    XProbe::focusRoot();
    ASSERT_TRUE(pumpUntil([&] { return !second.ofType(EVENT_KEY_UP).empty(); }));
    EXPECT_EQ(second.ofType(EVENT_KEY_UP)[0].args[0], 'w');
    EXPECT_FALSE(KeyboardState::instance().isKeyDown('w'));
    XProbe::keyBySym("w", false);
    XProbe::focus(xid_);
    pumpFor(50);
}

TEST_F(EngineWindowTest, ClicksDoubleClicksAndTheWheel) {
    XProbe::moveTo(ox_ + 100, oy_ + 120);
    XProbe::button(1, true);
    XProbe::button(1, false);
    XProbe::button(1, true);
    XProbe::button(1, false);
    XProbe::button(5, true);  // one notch towards the user
    XProbe::button(5, false);
    ASSERT_TRUE(pumpUntil([&] { return !second.ofType(EVENT_MOUSE_WHEEL).empty(); }));
    std::vector<uint8_t> types;
    for (const Event& e : second.seen) types.push_back(e.type);
    EXPECT_EQ(types, (std::vector<uint8_t>{EVENT_MOUSE_MOVE, EVENT_MOUSE_DOWN, EVENT_MOUSE_UP,
                                           EVENT_MOUSE_CLICK, EVENT_MOUSE_DOWN, EVENT_MOUSE_DOUBLE_CLICK,
                                           EVENT_MOUSE_UP, EVENT_MOUSE_WHEEL}));
    const Event& down = second.seen[1];
    EXPECT_EQ(down.args[0], 100);
    EXPECT_EQ(down.args[1], 120);
    EXPECT_EQ(down.args[2], 1);
    const Event& wheel = second.seen.back();
    EXPECT_EQ(wheel.args[0], int32_t(uint32_t(uint16_t(int16_t(-120))) << 16));
    EXPECT_EQ(MouseState::instance().x(), 100);
    EXPECT_TRUE(first.seen.empty());  // its mask has no mouse types
}

// A button held keeps the mouse: the release outside the window still arrives, at a position
// outside the client area.
TEST_F(EngineWindowTest, ReleaseOutsideTheWindowArrivesWhileCaptured) {
    XProbe::moveTo(ox_ + 10, oy_ + 10);
    XProbe::button(3, true);
    ASSERT_TRUE(pumpUntil([&] { return !second.ofType(EVENT_MOUSE_DOWN).empty(); }));
    EXPECT_TRUE(MouseState::instance().isButtonDown(2));
    XProbe::moveTo(ox_ + 1100, oy_ + 10);
    XProbe::button(3, false);
    ASSERT_TRUE(pumpUntil([&] { return !second.ofType(EVENT_MOUSE_UP).empty(); }));
    const Event up = second.ofType(EVENT_MOUSE_UP)[0];
    EXPECT_EQ(up.args[2], 2);
    EXPECT_EQ(up.args[0], 1100);
    EXPECT_FALSE(MouseState::instance().isButtonDown(2));
}

TEST_F(EngineWindowTest, ClosingTheWindowEndsTheLoop) {
    XProbe::requestClose(xid_);
    EXPECT_TRUE(pumpUntil([&] { return closed; }));
}

// The quit wakes the keyboard thread, which ends by itself: shutdown joins it rather than giving up
// after its time limit, which it logs. (A wall-clock bound measured the machine on loaded sanitizer
// runs, not the wake-up.)
TEST_F(EngineWindowTest, ShutdownJoinsTheKeyboardThreadAndClosesTheWindow) {
    struct Lines : Tovask::LogSink {
        std::string text;
        void write(const char*, int, const char* line, int length) override {
            text.append(line, length < 0 ? std::strlen(line) : static_cast<size_t>(length));
        }
    } logged;
    EXPECT_TRUE(app().keyboardThreadRunning());
    EXPECT_TRUE(Engine::instance().shutdown());
    EXPECT_EQ(logged.text.find("did not end in time"), std::string::npos) << logged.text;
    EXPECT_FALSE(app().keyboardThreadRunning());
    EXPECT_FALSE(app().window().isOpen());
    // The lock went with it: a new copy may start.
    Platform::InstanceLock next;
    EXPECT_TRUE(next.acquire(Application::INSTANCE_NAME));
}

class ConfinedWindowTest : public EngineWindowTest {
protected:
    void SetUp() override {
        confine_ = true;
        EngineWindowTest::SetUp();
    }
    void TearDown() override {
        EngineWindowTest::TearDown();
        app().setConfineCursor(true);
    }
};

TEST_F(ConfinedWindowTest, PointerStaysInsideTheWindow) {
    XProbe::moveTo(ox_ + 1500, oy_ + 900);
    pumpFor(100);
    EXPECT_LT(MouseState::instance().x(), 1024);
    EXPECT_LT(MouseState::instance().y(), 768);
    EXPECT_GE(MouseState::instance().x(), 1000);
}

}  // namespace
