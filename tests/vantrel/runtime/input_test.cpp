// Key characters and flags, the keyboard thread's logic under a fake clock, and mouse clicks.
#include <chrono>
#include <stdexcept>
#include <thread>

#include "tovask/tthread.h"

#include "runtime_fixture.h"

namespace RuntimeTest {
namespace {

constexpr uint8_t SCAN_A = 0x1E;
constexpr uint8_t SCAN_S = 0x1F;
constexpr uint8_t SCAN_LSHIFT = 0x2A;

class InputTest : public RuntimeFixture {
protected:
    KeyboardState& keys() { return KeyboardState::instance(); }
    MouseState& mouse() { return MouseState::instance(); }
};

TEST_F(InputTest, ScanTableFollowsTheUsLayout) {
    struct Case {
        uint8_t scan;
        int code;
    };
    const Case cases[] = {
        {0x01, KEY_ESCAPE},
        {0x02, '1'},
        {0x0B, '0'},
        {0x0E, KEY_BACKSPACE},
        {0x10, 'q'},
        {0x1C, KEY_ENTER},
        {0x1D, KEY_CTRL},
        {0x1E, 'a'},
        {0x29, '`'},
        {0x2B, '\\'},
        {0x2C, 'z'},
        {0x35, '/'},
        {0x36, KEY_SHIFT},
        {0x37, KEY_PAD_MULTIPLY},
        {0x39, ' '},
        {0x3A, 0},
        {0x3B, KEY_F1},
        {0x44, KEY_F10},
        {0x45, 0},
        {0x47, KEY_HOME},
        {0x48, KEY_UP},
        {0x4C, KEY_PAD_5},
        {0x52, KEY_INSERT},
        {0x53, KEY_DELETE},
        {0x57, KEY_F11},
        {0x58, KEY_F12},
        {0x9C, KEY_ENTER},
        {0x9D, KEY_CTRL},
        {0xB3, ','},
        {0xB5, KEY_PAD_DIVIDE},
        {0xB7, KEY_PRINT_SCREEN},
        {0xB8, KEY_ALT},
        {0xC8, KEY_UP},
        {0xD1, KEY_PAGE_DOWN},
        {0xDB, 0},
        {SCAN_HANJA, KEY_HANJA},
        {SCAN_HANGUL, KEY_HANGUL},
    };
    for (const Case& c : cases) EXPECT_EQ(keyCodeFromScan(c.scan), c.code) << std::hex << int(c.scan);
}

// Characters and flags with modifiers held.
TEST_F(InputTest, CharacterAndFlagsTable) {
    struct Case {
        std::vector<int> held;
        int code;
        int character;
        int flags;
    };
    const Case cases[] = {
        {{}, 'a', 'a', 1},
        {{KEY_SHIFT}, '1', '!', 9},
        {{KEY_SHIFT}, 'a', 'A', 9},
        {{KEY_SHIFT}, '/', '?', 9},
        {{KEY_SHIFT}, '`', '~', 9},
        {{KEY_SHIFT}, KEY_F1, 0, 9},
        {{KEY_CTRL}, 'c', 3, 5},
        {{KEY_CTRL}, 'a', 1, 5},
        {{KEY_CTRL}, '1', 0, 5},
        {{KEY_CTRL, KEY_SHIFT}, 'a', 1, 13},
        {{KEY_ALT}, 'a', 0, 3},
        {{KEY_ALT, KEY_SHIFT}, '1', 0, 11},
        {{}, KEY_ENTER, 0, 1},
        {{}, KEY_ESCAPE, 0, 1},
        {{}, KEY_UP, 0, 1},
        {{}, KEY_F12, 0, 1},
        {{}, ' ', ' ', 1},
        {{}, KEY_SHIFT, 0, 1},  // Shift itself: its own bit is read before it changes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        keys().clear();
        for (int h : c.held) keys().postKey(h, -1, true);
        drained();
        keys().postKey(c.code, -1, true);
        std::vector<Event> got = drained();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].type, EVENT_KEY_DOWN);
        EXPECT_EQ(got[0].args[0], c.code);
        EXPECT_EQ(got[0].args[1], c.character);
        EXPECT_EQ(got[0].args[2], c.flags);
    }
}

TEST_F(InputTest, KeySetBoundsAndRelease) {
    keys().postKey('a', -1, true);
    keys().postKey('a', -1, true);
    keys().postKey(KEY_PRINT_SCREEN, -1, true);
    EXPECT_TRUE(keys().isKeyDown('a'));
    EXPECT_TRUE(keys().isKeyDown(KEY_PRINT_SCREEN));
    for (int code : {-1, 256, 999, 1033, 5000}) EXPECT_FALSE(keys().isKeyDown(code)) << code;
    std::vector<Event> got = drained();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[1].args[2], 0);  // a second down of a held key is not a first press

    // A code whose bit lies beyond the set is refused before anything is posted.
    EXPECT_THROW(keys().postKey(1777, -1, true), std::out_of_range);
    EXPECT_THROW(keys().postKey(-3, -1, true), std::out_of_range);
    EXPECT_EQ(app().queuedCount(), 0);

    keys().releaseAll();
    got = drained();
    ASSERT_EQ(got.size(), 2u);
    for (const Event& e : got) {
        EXPECT_EQ(e.type, EVENT_KEY_UP);
        EXPECT_EQ(e.args[1], 0);
    }
    EXPECT_FALSE(keys().isKeyDown('a'));
    EXPECT_FALSE(keys().isKeyDown(KEY_PRINT_SCREEN));
}

// The keyboard thread's logic driven with snapshots and a fake clock.
class ReaderTest : public InputTest {
protected:
    void SetUp() override {
        InputTest::SetUp();
        reader.start(state);
    }
    void notify(uint32_t at) {
        clock.now = at;
        reader.onNotify(state, at);
    }
    void timeout(uint32_t at) {
        clock.now = at;
        reader.onTimeout(state, at);
    }
    struct Seen {
        uint8_t type;
        intptr_t code;
        intptr_t flags;
        uint32_t time;
        bool operator==(const Seen&) const = default;
    };
    std::vector<Seen> seen() {
        std::vector<Seen> out;
        for (const Event& e : drained()) out.push_back({e.type, e.args[0], e.args[2], e.time});
        return out;
    }

    uint8_t state[256] = {};
    KeyboardReader reader{&KeyboardState::instance()};
};

TEST_F(ReaderTest, RepeatsAfter1000ThenEvery100AndStopsOnRelease) {
    EXPECT_EQ(reader.waitTime(0), KeyboardFeed::INFINITE_WAIT);
    state[SCAN_A] = 0x80;
    notify(10000);
    EXPECT_EQ(reader.waitTime(10000), 1000u);
    timeout(10999);  // early wake-up: nothing
    EXPECT_EQ(reader.waitTime(10999), 1u);
    timeout(11000);
    EXPECT_EQ(reader.waitTime(11000), 100u);
    timeout(11100);
    timeout(11200);
    state[SCAN_A] = 0;
    notify(11250);
    EXPECT_EQ(reader.waitTime(11250), KeyboardFeed::INFINITE_WAIT);
    timeout(12000);
    EXPECT_EQ(seen(), (std::vector<Seen>{{EVENT_KEY_DOWN, 'a', 1, 10000},
                                         {EVENT_KEY_DOWN, 'a', 0, 11000},
                                         {EVENT_KEY_DOWN, 'a', 0, 11100},
                                         {EVENT_KEY_DOWN, 'a', 0, 11200},
                                         {EVENT_KEY_UP, 'a', 0, 11250}}));
    EXPECT_FALSE(KeyboardState::instance().isKeyDown('a'));
}

TEST_F(ReaderTest, RepeatCarriesModifiersAndFollowsTheLastPressedKey) {
    state[SCAN_LSHIFT] = 0x80;
    notify(0);
    state[SCAN_A] = 0x80;
    notify(500);
    timeout(1500);
    EXPECT_EQ(seen(), (std::vector<Seen>{{EVENT_KEY_DOWN, KEY_SHIFT, 1, 0},
                                         {EVENT_KEY_DOWN, 'a', 9, 500},
                                         {EVENT_KEY_DOWN, 'a', 8, 1500}}));
}

// Two keys changing between two wake-ups are both posted, in scan-code order, on either path.
TEST_F(ReaderTest, SimultaneousChangesAreAllPostedAndLeaveNothingHeld) {
    state[SCAN_A] = 0x80;
    state[SCAN_S] = 0x80;
    notify(100);
    state[SCAN_A] = 0;
    state[SCAN_S] = 0;
    timeout(200);  // the release arrives with a time-out, not a notification
    EXPECT_EQ(seen(), (std::vector<Seen>{{EVENT_KEY_DOWN, 'a', 1, 100},
                                         {EVENT_KEY_DOWN, 's', 1, 100},
                                         {EVENT_KEY_UP, 'a', 0, 200},
                                         {EVENT_KEY_UP, 's', 0, 200}}));
    EXPECT_FALSE(KeyboardState::instance().isKeyDown('a'));
    EXPECT_FALSE(KeyboardState::instance().isKeyDown('s'));
    EXPECT_EQ(reader.waitTime(200), KeyboardFeed::INFINITE_WAIT);
}

// The Korean keys: a down event on every press, never an up, first-press flag only once, and the
// repeat of a held key goes on undisturbed.
TEST_F(ReaderTest, HangulAndHanjaPostDownOnEveryPress) {
    KeyboardFeed feed;
    auto press = [&](uint8_t scan, uint32_t at) {
        feed.keyEvent(scan, true);
        feed.keyEvent(scan, false);
        feed.snapshot(state);
        notify(at);
    };
    state[SCAN_A] = 0x80;
    feed.keyEvent(SCAN_A, true);
    notify(0);
    press(SCAN_HANGUL, 300);
    press(SCAN_HANGUL, 600);
    press(SCAN_HANJA, 700);
    EXPECT_EQ(reader.repeatScan(), SCAN_A);
    EXPECT_EQ(reader.waitTime(700), 300u);
    timeout(1000);
    EXPECT_EQ(seen(), (std::vector<Seen>{{EVENT_KEY_DOWN, 'a', 1, 0},
                                         {EVENT_KEY_DOWN, KEY_HANGUL, 1, 300},
                                         {EVENT_KEY_DOWN, KEY_HANGUL, 0, 600},
                                         {EVENT_KEY_DOWN, KEY_HANJA, 1, 700},
                                         {EVENT_KEY_DOWN, 'a', 0, 1000}}));
    EXPECT_TRUE(KeyboardState::instance().isKeyDown(KEY_HANGUL));
}

// Between two looks of the thread the feed remembers the order of the changes: a tap is a down and
// an up, and Shift let go right after a digit still shifts it.
TEST_F(ReaderTest, ChangesBetweenTwoLooksKeepTheirOrder) {
    KeyboardFeed feed;
    std::vector<KeyChange> changes;
    feed.keyEvent(SCAN_LSHIFT, true);
    feed.keyEvent(0x02, true);  // '1'
    feed.keyEvent(0x02, false);
    feed.keyEvent(SCAN_LSHIFT, false);
    feed.keyEvent(SCAN_A, true);
    feed.keyEvent(SCAN_A, false);
    feed.take(state, changes);
    EXPECT_EQ(changes.size(), 6u);
    clock.now = 50;
    reader.onNotify(state, 50, &changes);
    std::vector<Event> got = drained();
    ASSERT_EQ(got.size(), 6u);
    EXPECT_EQ(got[0].args[0], KEY_SHIFT);
    EXPECT_EQ(got[1].args[0], '1');
    EXPECT_EQ(got[1].args[1], '!');
    EXPECT_EQ(got[1].args[2], 9);
    EXPECT_EQ(got[2].type, EVENT_KEY_UP);
    EXPECT_EQ(got[3].args[0], KEY_SHIFT);
    EXPECT_EQ(got[3].type, EVENT_KEY_UP);
    EXPECT_EQ(got[4].args[1], 'a');
    EXPECT_EQ(got[5].type, EVENT_KEY_UP);
    EXPECT_FALSE(KeyboardState::instance().isKeyDown('a'));
    EXPECT_EQ(reader.waitTime(50), KeyboardFeed::INFINITE_WAIT);

    // Taken once: the next look has no changes.
    feed.take(state, changes);
    EXPECT_TRUE(changes.empty());
}

// Past the change limit only the state is left: every key that differs still posts once.
TEST_F(ReaderTest, TooManyChangesFallBackToTheState) {
    KeyboardFeed feed;
    std::vector<KeyChange> changes;
    for (size_t i = 0; i < KeyboardFeed::CHANGE_LIMIT; ++i) feed.keyEvent(SCAN_S, i % 2 == 0);
    feed.keyEvent(SCAN_A, true);
    feed.take(state, changes);
    EXPECT_TRUE(changes.empty());
    reader.onNotify(state, 0, &changes);
    std::vector<Event> got = drained();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].args[0], 'a');
    EXPECT_FALSE(KeyboardState::instance().isKeyDown('s'));
}

TEST_F(ReaderTest, IgnoredKeysPostNothing) {
    state[0x3A] = 0x80;  // Caps Lock
    notify(0);
    EXPECT_TRUE(seen().empty());
    EXPECT_EQ(reader.waitTime(0), KeyboardFeed::INFINITE_WAIT);
}

// The real thread on the application's feed: the pump's side feeds keys while the main thread reads
// the key set and drains; the quit signal ends the thread.
TEST_F(InputTest, KeyboardThreadPostsEveryChangeUntilQuit) {
    Platform::setClockForTest(nullptr);
    KeyboardFeed& feed = app().keyboardFeed();
    feed.reset();
    Tovask::Thread thread(&keyboardThreadProc);
    ASSERT_TRUE(thread.start(&app()));
    std::vector<Event> got;
    auto collect = [&](size_t count) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (got.size() < count && std::chrono::steady_clock::now() < end) {
            for (const Event& e : drained()) got.push_back(e);
            keys().isKeyDown('a');
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
    for (int i = 0; i < 50; ++i) {
        feed.keyEvent(SCAN_A, true);
        feed.keyEvent(SCAN_A, false);
    }
    feed.keyEvent(SCAN_S, true);
    collect(101);
    feed.quit();
    EXPECT_EQ(thread.join(), 0u);
    for (const Event& e : drained()) got.push_back(e);
    ASSERT_EQ(got.size(), 101u);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(got[i].type, i % 2 == 0 ? EVENT_KEY_DOWN : EVENT_KEY_UP);
        EXPECT_EQ(got[i].args[0], 'a');
    }
    EXPECT_EQ(got[100].args[0], 's');
    EXPECT_TRUE(keys().isKeyDown('s'));
    feed.reset();
}

TEST(KeyboardFeedTest, WaitsNotifiesReleasesAndQuits) {
    KeyboardFeed feed;
    EXPECT_EQ(feed.wait(0), KeyboardFeed::TIMED_OUT);
    feed.keyEvent(SCAN_A, true);
    feed.keyEvent(SCAN_HANGUL, true);
    EXPECT_EQ(feed.wait(0), KeyboardFeed::NOTIFIED);
    EXPECT_EQ(feed.wait(0), KeyboardFeed::TIMED_OUT);  // taken once
    feed.keyEvent(SCAN_A, true);                       // no change, no wake-up
    EXPECT_EQ(feed.wait(0), KeyboardFeed::TIMED_OUT);

    feed.releaseAll();
    EXPECT_EQ(feed.wait(0), KeyboardFeed::NOTIFIED);
    uint8_t snap[256];
    feed.snapshot(snap);
    EXPECT_EQ(snap[SCAN_A], 0);
    EXPECT_EQ(snap[SCAN_HANGUL], 1);

    feed.quit();
    EXPECT_EQ(feed.wait(KeyboardFeed::INFINITE_WAIT), KeyboardFeed::QUIT);
    EXPECT_EQ(feed.wait(0), KeyboardFeed::QUIT);
    feed.reset();
    EXPECT_EQ(feed.wait(0), KeyboardFeed::TIMED_OUT);
}

// Mouse: scripted steps at fake times from the position (10, 10), the events they give.
TEST_F(InputTest, ClickAndDoubleClickTable) {
    struct Step {
        uint32_t at;
        int button;  // 0: move
        bool down;
        int x, y;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<uint8_t> types;
    };
    const Case cases[] = {
        {"quick click", {{0, 1, true, 10, 10}, {100, 1, false, 10, 10}}, {4, 5, 6}},
        {"slow release", {{0, 1, true, 10, 10}, {301, 1, false, 10, 10}}, {4, 5}},
        {"at the limit", {{0, 1, true, 10, 10}, {300, 1, false, 12, 8}}, {4, 3, 5, 6}},
        {"moved 3 px", {{0, 1, true, 10, 10}, {100, 1, false, 13, 10}}, {4, 3, 5}},
        {"double click",
         {{0, 1, true, 10, 10}, {50, 1, false, 10, 10}, {250, 1, true, 11, 10}, {280, 1, false, 11, 10}},
         {4, 5, 6, 3, 4, 7, 5}},
        {"second press late",
         {{0, 1, true, 10, 10}, {50, 1, false, 10, 10}, {301, 1, true, 10, 10}},
         {4, 5, 6, 4}},
        {"other button", {{0, 1, true, 10, 10}, {50, 2, false, 10, 10}}, {4, 5}},
        {"right click", {{0, 2, true, 10, 10}, {50, 2, false, 10, 10}}, {4, 5, 6}},
        {"unchanged move", {{0, 0, false, 10, 10}, {10, 0, false, 5, 5}, {20, 0, false, 5, 5}}, {3}},
        {"button 10 only moves", {{0, 10, true, 7, 7}}, {3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mouse().clear();
        mouse().move(10, 10);
        drained();
        for (const Step& s : c.steps) {
            clock.now = 100000 + s.at;
            if (s.button == 0) {
                mouse().move(s.x, s.y);
            } else {
                mouse().button(s.button, s.down, s.x, s.y);
            }
        }
        std::vector<uint8_t> types;
        for (const Event& e : drained()) types.push_back(e.type);
        EXPECT_EQ(types, c.types);
    }
}

TEST_F(InputTest, MouseEventsCarryPositionButtonAndModifiers) {
    keys().postKey(KEY_CTRL, -1, true);
    keys().postKey(KEY_SHIFT, -1, true);
    drained();
    mouse().button(3, true, 20, 30);
    EXPECT_TRUE(mouse().isButtonDown(3));
    EXPECT_FALSE(mouse().isButtonDown(0));
    EXPECT_FALSE(mouse().isButtonDown(11));
    mouse().wheel(0, 99, 99);  // an empty wheel word posts nothing and keeps the position
    mouse().wheel((-120 << 16) | 0x10, 25, 35);
    EXPECT_EQ(mouse().x(), 25);
    EXPECT_EQ(mouse().y(), 35);
    std::vector<Event> got = drained();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].type, EVENT_MOUSE_MOVE);
    EXPECT_EQ(got[1].type, EVENT_MOUSE_DOWN);
    EXPECT_EQ(got[1].args[0], 20);
    EXPECT_EQ(got[1].args[1], 30);
    EXPECT_EQ(got[1].args[2], 3);
    EXPECT_EQ(got[1].args[3], 12);
    EXPECT_EQ(got[2].type, EVENT_MOUSE_WHEEL);
    EXPECT_EQ(got[2].args[0], (-120 << 16) | 0x10);
    EXPECT_EQ(static_cast<int16_t>(static_cast<uint32_t>(got[2].args[0]) >> 16), -120);
    EXPECT_EQ(got[2].args[3], 12);

    mouse().releaseAll();
    got = drained();
    ASSERT_EQ(got.size(), 1u);  // released where the wheel left it: 5 px from the press, no click
    EXPECT_EQ(got[0].type, EVENT_MOUSE_UP);
    EXPECT_EQ(got[0].args[0], 25);
    EXPECT_FALSE(mouse().isButtonDown(3));
}

}  // namespace
}  // namespace RuntimeTest
