// The SDL window as the X server sees it, the scaling of the full-screen form, the pump's key and
// mouse translation, and the message boxes' stderr mode.
#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "../../support/testneeds.h"
#include "platform/pclock.h"
#include "platform/window.h"
#include "tools/xprobe/xprobe.h"

namespace {

using Platform::Window;
using Platform::WindowConfig;

bool haveDisplay() {
    return XProbe::available();
}

struct Recorded : Platform::WindowListener {
    struct Key {
        uint8_t scan;
        bool down;
        uint32_t time;
    };
    std::vector<Key> keys;
    std::vector<std::vector<int>> buttons;  // button, down, x, y
    std::vector<uint32_t> buttonTimes;
    std::vector<std::vector<int>> moves;
    std::vector<std::vector<int>> wheels;
    int focusLost = 0;
    int closes = 0;
    void onKey(uint8_t scan, bool down, uint32_t time) override { keys.push_back({scan, down, time}); }
    void onMouseMove(int x, int y) override { moves.push_back({x, y}); }
    void onMouseButton(int b, bool down, int x, int y, uint32_t time) override {
        buttons.push_back({b, down, x, y});
        buttonTimes.push_back(time);
    }
    void onMouseWheel(int delta, int x, int y) override { wheels.push_back({delta, x, y}); }
    void onFocusLost() override { ++focusLost; }
    void onCloseRequest() override { ++closes; }
};

// Pumps until `done` holds; the limit only matters on a loaded machine, where mapping a window or
// delivering a synthetic event can take seconds. A wait that runs out says which never happened.
template <typename Pred>
bool pumpUntil(Window& w, Recorded& r, Pred done, const char* what) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < end) {
        XProbe::sync();
        w.pump(r);
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ADD_FAILURE() << what << ": never happened within a minute";
    return false;
}

// A small window without GL for synthetic input, pumped until the server has placed it; its origin
// turns client coordinates into the server's.
bool openInputWindow(Window& w, Recorded& r, int& ox, int& oy) {
    WindowConfig config;
    config.width = 320;
    config.height = 240;
    config.openGL = false;
    config.confineCursor = false;
    if (!w.create(config)) return false;
    return pumpUntil(
        w, r,
        [&] {
            int width = 0, height = 0;
            return XProbe::windowSize(w.x11Window(), width, height) && width == 320 &&
                   XProbe::windowOrigin(w.x11Window(), ox, oy);
        },
        "the input window placed at 320 wide");
}

TEST(ScanCodes, SdlScancodesMapByUsPosition) {
    struct Case {
        int sdl;
        uint8_t scan;
    };
    const Case cases[] = {
        {SDL_SCANCODE_ESCAPE, 0x01},    {SDL_SCANCODE_1, 0x02},         {SDL_SCANCODE_0, 0x0B},
        {SDL_SCANCODE_Q, 0x10},         {SDL_SCANCODE_P, 0x19},         {SDL_SCANCODE_A, 0x1E},
        {SDL_SCANCODE_L, 0x26},         {SDL_SCANCODE_Z, 0x2C},         {SDL_SCANCODE_M, 0x32},
        {SDL_SCANCODE_RETURN, 0x1C},    {SDL_SCANCODE_LSHIFT, 0x2A},    {SDL_SCANCODE_RSHIFT, 0x36},
        {SDL_SCANCODE_F1, 0x3B},        {SDL_SCANCODE_F10, 0x44},       {SDL_SCANCODE_F11, 0x57},
        {SDL_SCANCODE_F12, 0x58},       {SDL_SCANCODE_KP_8, 0x48},      {SDL_SCANCODE_KP_0, 0x52},
        {SDL_SCANCODE_KP_ENTER, 0x9C},  {SDL_SCANCODE_RCTRL, 0x9D},     {SDL_SCANCODE_RALT, 0xB8},
        {SDL_SCANCODE_UP, 0xC8},        {SDL_SCANCODE_DELETE, 0xD3},    {SDL_SCANCODE_PRINTSCREEN, 0xB7},
        {SDL_SCANCODE_KP_DIVIDE, 0xB5}, {SDL_SCANCODE_LANG1, 0xF2},     {SDL_SCANCODE_LANG2, 0xF1},
        {SDL_SCANCODE_GRAVE, 0x29},     {SDL_SCANCODE_BACKSLASH, 0x2B}, {SDL_SCANCODE_MUTE, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(Platform::scanCodeFromSdl(c.sdl), c.scan) << c.sdl;
}

TEST(WindowTest, WindowedClientAreaAndTitleAsTheServerSeesThem) {
    ZERATH_NEED(haveDisplay(), "no X display");
    Window w;
    WindowConfig config;
    config.width = 800;
    config.height = 600;
    config.openGL = false;
    config.confineCursor = false;
    ASSERT_TRUE(w.create(config));
    const unsigned long xid = w.x11Window();
    ASSERT_NE(xid, 0u);
    Recorded r;
    int width = 0, height = 0;
    EXPECT_TRUE(pumpUntil(
        w, r, [&] { return XProbe::windowSize(xid, width, height) && width == 800; }, "the window 800 wide"));
    EXPECT_EQ(width, 800);
    EXPECT_EQ(height, 600);
    EXPECT_EQ(XProbe::windowTitle(xid), "Zerath");
    // Shown windows are mapped; an id the server does not know is not.
    EXPECT_TRUE(pumpUntil(
        w, r, [&] { return XProbe::viewable(xid); }, "the window mapped"));
    EXPECT_FALSE(XProbe::viewable(0));

    // Windowed, the viewport is the whole client area and positions are unchanged.
    Platform::ViewRect v = w.gameViewport();
    EXPECT_EQ(v.x, 0);
    EXPECT_EQ(v.y, 0);
    EXPECT_EQ(v.width, 800);
    EXPECT_EQ(v.height, 600);
    int x = 17, y = 599;
    w.toGame(x, y);
    EXPECT_EQ(x, 17);
    EXPECT_EQ(y, 599);
}

// A request the server refuses because another connection has just closed its window (SDL's wake-up
// from another thread does this between two message boxes) is written and passed over; before, Xlib's
// own answer ended the program there with status 1.
TEST(WindowTest, ARequestOnAWindowAlreadyGoneIsPassedOver) {
    ZERATH_NEED(haveDisplay(), "no X display");
    ASSERT_TRUE(XProbe::available());
    Window w;
    WindowConfig config;
    config.width = 320;
    config.height = 240;
    config.openGL = false;
    config.confineCursor = false;
    ASSERT_TRUE(w.create(config));
    const unsigned long gone = w.x11Window();
    ASSERT_NE(gone, 0u);
    w.destroy();
    testing::internal::CaptureStderr();
    // Asking after the window once the server has let it go is itself refused, as is the close.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (XProbe::viewable(gone) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    XProbe::requestClose(gone);
    XProbe::sync();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("refused"), std::string::npos) << err;
    EXPECT_NE(err.find("passed over"), std::string::npos) << err;
    // The program goes on: a new window opens as before.
    ASSERT_TRUE(w.create(config));
    EXPECT_NE(w.x11Window(), 0u);
}

TEST(WindowTest, DefaultSizeIs1024By768) {
    ZERATH_NEED(haveDisplay(), "no X display");
    Window w;
    WindowConfig config;
    config.openGL = false;
    config.confineCursor = false;
    ASSERT_TRUE(w.create(config));
    Recorded r;
    int width = 0, height = 0;
    EXPECT_TRUE(pumpUntil(
        w, r, [&] { return XProbe::windowSize(w.x11Window(), width, height) && width == 1024; },
        "the window 1024 wide"));
    EXPECT_EQ(height, 768);
}

// The rate the main loop paces its pictures at: ZERATH_FRAME_RATE stands in for the display's when it
// is a whole number of 1-1000; anything else leaves the display's (60 for a window not yet open).
TEST(WindowTest, FrameRateFromTheEnvironmentWhenItIsAWholeRate) {
    const char* before = std::getenv("ZERATH_FRAME_RATE");
    const std::string kept = before ? before : "";
    struct Case {
        const char* value;
        int rate;
    };
    for (const Case& c : {Case{"20", 20}, Case{"1", 1}, Case{"1000", 1000}, Case{"0", 60}, Case{"1001", 60},
                          Case{"-5", 60}, Case{"20fps", 60}, Case{"", 60}, Case{"abc", 60}}) {
        setenv("ZERATH_FRAME_RATE", c.value, 1);
        EXPECT_EQ(Window().refreshRate(), c.rate) << "ZERATH_FRAME_RATE=\"" << c.value << "\"";
    }
    unsetenv("ZERATH_FRAME_RATE");
    EXPECT_EQ(Window().refreshRate(), 60);
    if (before) setenv("ZERATH_FRAME_RATE", kept.c_str(), 1);
}

// Full screen: the desktop, the game's picture scaled with its aspect and centred, mouse positions
// mapped back into the game's coordinates.
TEST(WindowTest, FullScreenScalesWithAspectKept) {
    ZERATH_NEED(haveDisplay(), "no X display");
    SDL_InitSubSystem(SDL_INIT_VIDEO);
    SDL_DisplayMode desktop;
    ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &desktop), 0);
    Window w;
    WindowConfig config;
    config.width = 640;
    config.height = 480;
    config.openGL = false;
    config.confineCursor = false;
    config.fullScreen = true;
    ASSERT_TRUE(w.create(config));
    Recorded r;
    int width = 0, height = 0;
    EXPECT_TRUE(pumpUntil(
        w, r, [&] { return XProbe::windowSize(w.x11Window(), width, height) && width == desktop.w; },
        "the window as wide as the desktop"));
    EXPECT_EQ(height, desktop.h);

    const double scale = std::min(double(desktop.w) / 640, double(desktop.h) / 480);
    Platform::ViewRect v = w.gameViewport();
    EXPECT_NEAR(v.width, 640 * scale, 1);
    EXPECT_NEAR(v.height, 480 * scale, 1);
    EXPECT_NEAR(v.x, (desktop.w - v.width) / 2, 1);
    EXPECT_NEAR(v.y, (desktop.h - v.height) / 2, 1);
    // Centre of the desktop is the centre of the game; the viewport's corner is the game's origin.
    int x = v.x + v.width / 2, y = v.y + v.height / 2;
    w.toGame(x, y);
    EXPECT_NEAR(x, 320, 1);
    EXPECT_NEAR(y, 240, 1);
    x = v.x;
    y = v.y;
    w.toGame(x, y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);

    // Back to windowed: the exact client area again.
    ASSERT_TRUE(w.setFullScreen(false));
    EXPECT_TRUE(pumpUntil(
        w, r, [&] { return XProbe::windowSize(w.x11Window(), width, height) && width == 640; },
        "the window back to 640 wide"));
    EXPECT_EQ(height, 480);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// Synthetic input through the X server: keys by their physical position, buttons with positions in
// client coordinates, the wheel as 120 per notch.
TEST(WindowTest, XTestInputReachesTheListener) {
    ZERATH_NEED(haveDisplay(), "no X display");
    Window w;
    Recorded r;
    int ox = 0, oy = 0;
    ASSERT_TRUE(openInputWindow(w, r, ox, oy));
    XProbe::moveTo(ox + 50, oy + 60);
    ASSERT_TRUE(pumpUntil(
        w, r, [&] { return !r.moves.empty(); }, "the pointer's move"));
    EXPECT_EQ(r.moves.back(), (std::vector<int>{50, 60}));

    ASSERT_TRUE(XProbe::keyBySym("a", true));
    XProbe::keyBySym("a", false);
    XProbe::keyBySym("Shift_L", true);
    XProbe::keyBySym("Shift_L", false);
    ASSERT_TRUE(pumpUntil(
        w, r, [&] { return r.keys.size() >= 4; }, "four key events"));
    ASSERT_EQ(r.keys.size(), 4u);
    EXPECT_EQ(r.keys[0].scan, 0x1E);
    EXPECT_TRUE(r.keys[0].down);
    EXPECT_EQ(r.keys[1].scan, 0x1E);
    EXPECT_FALSE(r.keys[1].down);
    EXPECT_EQ(r.keys[2].scan, 0x2A);

    XProbe::sync();
    XProbe::button(3, true);
    XProbe::button(3, false);
    XProbe::button(4, true);
    XProbe::button(4, false);
    ASSERT_TRUE(pumpUntil(
        w, r, [&] { return r.buttons.size() >= 2 && !r.wheels.empty(); },
        "two button events and a wheel notch"))
        << r.buttons.size() << " " << r.wheels.size() << " " << r.moves.size();
    EXPECT_EQ(r.buttons[0], (std::vector<int>{2, 1, 50, 60}));  // X's button 3 is the right button
    EXPECT_EQ(r.buttons[1], (std::vector<int>{2, 0, 50, 60}));
    EXPECT_EQ(r.wheels[0], (std::vector<int>{120, 50, 60}));
}

// The pump runs once a frame; keys and buttons must carry the time the X server saw them, not the
// time a slow frame's pump found them, or a key let go early in the frame looks held all through it.
TEST(WindowTest, KeysAndButtonsCarryTheTimeTheyHappenedNotWhenThePumpFoundThem) {
    ZERATH_NEED(haveDisplay(), "no X display");
    Window w;
    Recorded r;
    int ox = 0, oy = 0;
    ASSERT_TRUE(openInputWindow(w, r, ox, oy));
    // Input read at once teaches the window how the server's clock lies against ours.
    XProbe::moveTo(ox + 40, oy + 40);
    XProbe::keyBySym("b", true);
    XProbe::keyBySym("b", false);
    ASSERT_TRUE(pumpUntil(
        w, r, [&] { return !r.moves.empty() && r.keys.size() == 2; }, "the first move and key tap"));
    r.keys.clear();

    // Two taps and two clicks 400 ms apart, all found by one late pump.
    auto pause = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
    XProbe::keyBySym("a", true);
    XProbe::button(1, true);
    XProbe::sync();
    pause(400);
    XProbe::keyBySym("a", false);
    XProbe::button(1, false);
    XProbe::sync();
    pause(400);
    const uint32_t late = Platform::timeGetTime();
    ASSERT_TRUE(pumpUntil(
        w, r, [&] { return r.keys.size() >= 2 && r.buttons.size() >= 2; }, "the late taps and clicks"));
    ASSERT_EQ(r.keys.size(), 2u);
    ASSERT_EQ(r.buttons.size(), 2u);
    const uint32_t found = Platform::timeGetTime();

    const uint32_t keyHeld = r.keys[1].time - r.keys[0].time;
    const uint32_t buttonHeld = r.buttonTimes[1] - r.buttonTimes[0];
    EXPECT_GE(keyHeld, 350u);
    EXPECT_LT(keyHeld, found - r.keys[0].time + 1);
    EXPECT_GE(buttonHeld, 350u);
    // Both happened well before the pump and never after it.
    for (uint32_t t : {r.keys[0].time, r.keys[1].time, r.buttonTimes[0], r.buttonTimes[1]}) {
        EXPECT_TRUE(Platform::timeReached(late, t + 350)) << late << " " << t;
        EXPECT_TRUE(Platform::timeReached(found, t)) << found << " " << t;
    }
}

// The server's stamps on our clock: the first event is taken as read when it happened; an event read
// late keeps its own time; one read sooner than any before corrects the offset down; a server clock
// slower than ours is followed by at most 1 ms a second; nothing is ever placed after its reading.
TEST(ServerStampMapTest, LearnsTheOffsetFromTheEventsThemselves) {
    struct Step {
        uint32_t stamp;
        uint32_t readAt;
        uint32_t local;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"late reads keep their own gaps",
         {{1000, 50010, 50010}, {1200, 51500, 50211}, {1250, 51500, 50261}, {2500, 51510, 51510}}},
        {"a quicker read lowers the offset",
         {{1000, 50020, 50020}, {2000, 51005, 51005}, {2100, 51200, 51106}}},
        {"a slower server clock is followed",
         {{1000, 50000, 50000}, {11000, 60010, 60010}, {21000, 70020, 70020}, {21100, 70500, 70120}}},
        {"a quiet spell moves the offset 1 ms a second at most",
         {{1000, 50000, 50000}, {1000, 150000, 50100}, {101000, 150000, 150000}}},
        {"across the wrap of the server's clock",
         {{0xFFFFFF00u, 100, 100}, {0x00000100u, 700, 612}, {0x00000180u, 700, 700}}},
        {"across the wrap of ours", {{1000, 0xFFFFFFF0u, 0xFFFFFFF0u}, {1100, 0x60, 0x54}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Platform::ServerStampMap map;
        for (const Step& s : c.steps) {
            const uint32_t local = map.toLocal(s.stamp, s.readAt);
            EXPECT_EQ(local, s.local) << s.stamp;
            EXPECT_TRUE(Platform::timeReached(s.readAt, local));
        }
    }
}

TEST(MessageBox, StderrModeWritesTheTextInUtf8) {
    Platform::setMessageBoxToStderr(true);
    EXPECT_TRUE(Platform::messageBoxToStderr());
    testing::internal::CaptureStderr();
    // "오류" in CP949
    Platform::showMessageBox("DirectX error", "\xBF\xC0\xB7\xF9");
    const std::string out = testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("DirectX error"), std::string::npos);
    EXPECT_NE(out.find("\xEC\x98\xA4\xEB\xA5\x98"), std::string::npos) << out;
}

// The box's locale: the user's own when it is UTF-8, else an installed UTF-8 one, never one that
// would turn the Hangul into garbage.
std::string userUtf8(const char*) {
    return "UTF-8";
}
std::string cOnlyWithCUtf8(const char* name) {
    const std::string n = name;
    return n.empty() ? "ANSI_X3.4-1968" : n == "C.UTF-8" ? "UTF-8" : "";
}
std::string cOnlyWithEnglish(const char* name) {
    const std::string n = name;
    return n.empty() ? "ANSI_X3.4-1968" : n == "en_US.UTF-8" ? "UTF-8" : "";
}
std::string nothingUtf8(const char* name) {
    return std::string(name).empty() ? "ANSI_X3.4-1968" : "";
}

TEST(MessageBox, LocaleIsUtf8WhateverTheEnvironmentSays) {
    EXPECT_EQ(Platform::messageBoxLocale(userUtf8), "");
    EXPECT_EQ(Platform::messageBoxLocale(cOnlyWithCUtf8), "C.UTF-8");
    EXPECT_EQ(Platform::messageBoxLocale(cOnlyWithEnglish), "en_US.UTF-8");
    EXPECT_EQ(Platform::messageBoxLocale(nothingUtf8), "");

    // This machine under LC_ALL=C, as a bare container or a service starts the program.
    const char* old = std::getenv("LC_ALL");
    const std::string saved = old ? old : "";
    setenv("LC_ALL", "C", 1);
    EXPECT_EQ(Platform::installedCodeset(""), "ANSI_X3.4-1968");
    const std::string chosen = Platform::messageBoxLocale(Platform::installedCodeset);
    ASSERT_FALSE(chosen.empty());
    EXPECT_EQ(Platform::installedCodeset(chosen.c_str()), "UTF-8");
    if (old)
        setenv("LC_ALL", saved.c_str(), 1);
    else
        unsetenv("LC_ALL");
}

}  // namespace
