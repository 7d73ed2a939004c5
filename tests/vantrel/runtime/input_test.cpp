// Key characters and flags, the keyboard thread's logic under a fake clock, and mouse clicks.
#include <atomic>
#include <chrono>
#include <cstring>
#include <ostream>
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
    // Drains what the keyboard thread posts until `count` events are in, reading the key set between
    // looks as the game thread does. The limit only matters on a loaded sanitizer run.
    void collectFromThread(std::vector<Event>& got, size_t count) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (got.size() < count && std::chrono::steady_clock::now() < end) {
            for (const Event& e : drained()) got.push_back(e);
            keys().isKeyDown('a');
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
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
    // A look that knows only the state, heard up to `at`.
    void look(uint32_t at) {
        clock.now = at;
        reader.look(state, nullptr, at);
    }
    struct Seen {
        uint8_t type;
        intptr_t code;
        intptr_t flags;
        uint32_t time;
        bool operator==(const Seen&) const = default;
        friend std::ostream& operator<<(std::ostream& out, const Seen& s) {
            return out << (s.type == EVENT_KEY_DOWN ? "down " : "up ") << s.code << " flags " << s.flags
                       << " at " << s.time;
        }
    };
    std::vector<Seen> seen() {
        std::vector<Seen> out;
        for (const Event& e : drained()) out.push_back({e.type, e.args[0], e.args[2], e.time});
        return out;
    }

    // A key going down or up at its real time.
    struct KeyAt {
        uint32_t time;
        uint8_t scan;
        bool down;
    };
    // The main loop and the keyboard thread in turn: each pump feeds the key events that happened
    // before it, with their own times; after it the reader looks whenever the feed would wake it.
    // Inside a frame the reader also looks at a repeat's time, as a thread woken by the clock would.
    std::vector<Seen> play(const std::vector<KeyAt>& keys, const std::vector<uint32_t>& pumps) {
        KeyboardFeed feed;
        std::vector<KeyChange> changes;
        auto readerLooks = [&] {
            const uint32_t heard = feed.take(state, changes);
            reader.look(state, &changes, heard);
        };
        size_t next = 0;
        for (size_t i = 0; i < pumps.size(); ++i) {
            clock.now = pumps[i];
            for (; next < keys.size() && Platform::timeReached(pumps[i], keys[next].time); ++next)
                feed.keyEvent(keys[next].scan, keys[next].down, keys[next].time);
            feed.pumped(pumps[i]);
            if (feed.wait(0, reader.nextRepeat()) == KeyboardFeed::NOTIFIED) readerLooks();
            const std::optional<uint32_t> due = reader.nextRepeat();
            if (due && i + 1 < pumps.size() && static_cast<int32_t>(pumps[i + 1] - *due) > 0) {
                clock.now = *due;
                readerLooks();
            }
        }
        return seen();
    }

    uint8_t state[256] = {};
    KeyboardReader reader{&KeyboardState::instance()};
};

constexpr uint8_t DOWN = EVENT_KEY_DOWN;
constexpr uint8_t UP = EVENT_KEY_UP;

// A frame longer than the repeat delay between the pump that found a press and the one that found
// its release: the keys' own times decide, so a tap stays a tap and a key really held still repeats.
TEST_F(ReaderTest, SlowFramesNeitherMakeNorLoseRepeats) {
    struct Case {
        const char* name;
        std::vector<KeyAt> keys;
        std::vector<uint32_t> pumps;
        std::vector<Seen> want;
    };
    const Case cases[] = {
        {"a tap found whole by a pump 1.5 s late",
         {{100, SCAN_A, true}, {150, SCAN_A, false}},
         {10, 1600},
         {{DOWN, 'a', 1, 100}, {UP, 'a', 0, 150}}},
        {"a tap split by a 1.2 s frame",
         {{100, SCAN_A, true}, {150, SCAN_A, false}},
         {120, 1320, 2600},
         {{DOWN, 'a', 1, 100}, {UP, 'a', 0, 150}}},
        {"a key really held through the slow frame",
         {{100, SCAN_A, true}, {1300, SCAN_A, false}},
         {120, 1320},
         {{DOWN, 'a', 1, 100}, {DOWN, 'a', 0, 1100}, {DOWN, 'a', 0, 1200}, {UP, 'a', 0, 1300}}},
        {"a key still held repeats up to the last pump only",
         {{100, SCAN_A, true}},
         {120, 1150},
         {{DOWN, 'a', 1, 100}, {DOWN, 'a', 0, 1100}}},
        {"a second key pressed in the slow frame takes over in its place",
         {{0, SCAN_A, true}, {1150, SCAN_S, true}, {1400, SCAN_S, false}, {1450, SCAN_A, false}},
         {10, 1500},
         {{DOWN, 'a', 1, 0},
          {DOWN, 'a', 0, 1000},
          {DOWN, 'a', 0, 1100},
          {DOWN, 's', 1, 1150},
          {UP, 's', 0, 1400},
          {UP, 'a', 0, 1450}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeyboardState::instance().clear();
        std::memset(state, 0, sizeof state);
        reader.start(state);
        EXPECT_EQ(play(c.keys, c.pumps), c.want);
        EXPECT_FALSE(KeyboardState::instance().isKeyDown('s'));
    }
}

// A key held 2.5 s gives its press, the repeats from 1000 ms every 100 ms and its release, the same
// whether the pump runs every 16 ms or once in 700 or 1500 ms.
TEST_F(ReaderTest, AKeyHeldGivesTheSameRepeatsAtAnyFrameRate) {
    std::vector<Seen> want{{DOWN, 'a', 1, 0}};
    for (uint32_t t = 1000; t < 2500; t += 100) want.push_back({DOWN, 'a', 0, t});
    want.push_back({UP, 'a', 0, 2500});
    for (uint32_t frame : {16u, 700u, 1500u}) {
        SCOPED_TRACE(frame);
        reader.start(state);
        std::vector<uint32_t> pumps;
        for (uint32_t t = 0; t <= 2500 + frame; t += frame) pumps.push_back(t);
        EXPECT_EQ(play({{0, SCAN_A, true}, {2500, SCAN_A, false}}, pumps), want);
    }
}

TEST_F(ReaderTest, RepeatsAfter1000ThenEvery100AndStopsOnRelease) {
    EXPECT_FALSE(reader.nextRepeat());
    state[SCAN_A] = 0x80;
    look(10000);
    EXPECT_EQ(reader.nextRepeat(), 11000u);
    look(10999);  // early wake-up: nothing
    look(11000);
    EXPECT_EQ(reader.nextRepeat(), 11100u);
    look(11100);
    look(11200);
    state[SCAN_A] = 0;
    look(11250);
    EXPECT_FALSE(reader.nextRepeat());
    look(12000);
    EXPECT_EQ(seen(), (std::vector<Seen>{{EVENT_KEY_DOWN, 'a', 1, 10000},
                                         {EVENT_KEY_DOWN, 'a', 0, 11000},
                                         {EVENT_KEY_DOWN, 'a', 0, 11100},
                                         {EVENT_KEY_DOWN, 'a', 0, 11200},
                                         {EVENT_KEY_UP, 'a', 0, 11250}}));
    EXPECT_FALSE(KeyboardState::instance().isKeyDown('a'));
}

TEST_F(ReaderTest, RepeatCarriesModifiersAndFollowsTheLastPressedKey) {
    state[SCAN_LSHIFT] = 0x80;
    look(0);
    state[SCAN_A] = 0x80;
    look(500);
    look(1500);
    EXPECT_EQ(seen(), (std::vector<Seen>{{EVENT_KEY_DOWN, KEY_SHIFT, 1, 0},
                                         {EVENT_KEY_DOWN, 'a', 9, 500},
                                         {EVENT_KEY_DOWN, 'a', 8, 1500}}));
}

// Two keys changing between two wake-ups are both posted, in scan-code order, on either path.
TEST_F(ReaderTest, SimultaneousChangesAreAllPostedAndLeaveNothingHeld) {
    state[SCAN_A] = 0x80;
    state[SCAN_S] = 0x80;
    look(100);
    state[SCAN_A] = 0;
    state[SCAN_S] = 0;
    look(200);
    EXPECT_EQ(seen(), (std::vector<Seen>{{EVENT_KEY_DOWN, 'a', 1, 100},
                                         {EVENT_KEY_DOWN, 's', 1, 100},
                                         {EVENT_KEY_UP, 'a', 0, 200},
                                         {EVENT_KEY_UP, 's', 0, 200}}));
    EXPECT_FALSE(KeyboardState::instance().isKeyDown('a'));
    EXPECT_FALSE(KeyboardState::instance().isKeyDown('s'));
    EXPECT_FALSE(reader.nextRepeat());
}

// The Korean keys: a down event on every press, never an up, first-press flag only once, and the
// repeat of a held key goes on undisturbed.
TEST_F(ReaderTest, HangulAndHanjaPostDownOnEveryPress) {
    KeyboardFeed feed;
    auto press = [&](uint8_t scan, uint32_t at) {
        feed.keyEvent(scan, true, at);
        feed.keyEvent(scan, false, at);
        feed.snapshot(state);
        look(at);
    };
    state[SCAN_A] = 0x80;
    feed.keyEvent(SCAN_A, true, 0);
    look(0);
    press(SCAN_HANGUL, 300);
    press(SCAN_HANGUL, 600);
    press(SCAN_HANJA, 700);
    EXPECT_EQ(reader.repeatScan(), SCAN_A);
    EXPECT_EQ(reader.nextRepeat(), 1000u);
    look(1000);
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
    clock.now = 50;
    feed.keyEvent(SCAN_LSHIFT, true);
    feed.keyEvent(0x02, true);  // '1'
    feed.keyEvent(0x02, false);
    feed.keyEvent(SCAN_LSHIFT, false);
    feed.keyEvent(SCAN_A, true);
    feed.keyEvent(SCAN_A, false);
    EXPECT_EQ(feed.take(state, changes), 50u);
    EXPECT_EQ(changes.size(), 6u);
    reader.look(state, &changes, 50);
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
    EXPECT_FALSE(reader.nextRepeat());

    // Taken once: the next look has no changes.
    feed.take(state, changes);
    EXPECT_TRUE(changes.empty());
}

// The pump waits for the keys it fed to be posted, so that a click in a later pump finds them
// handled: nothing to wait for passes at once, a fed key not yet posted holds the wait, and the wait
// ends once the reader (here a thread of the test's own, late on purpose) took and posted it; the
// quit signal ends a wait nobody will answer.
TEST_F(ReaderTest, ThePumpWaitsUntilTheKeysItFedArePosted) {
    KeyboardFeed feed;
    EXPECT_TRUE(feed.waitPosted(0)) << "nothing fed";
    feed.keyEvent(SCAN_A, true, 10);
    EXPECT_FALSE(feed.waitPosted(0)) << "fed, not posted";

    std::atomic<bool> go{false};
    std::thread keyboardThread([&] {
        while (!go.load()) std::this_thread::yield();
        std::vector<KeyChange> changes;
        const uint32_t heard = feed.take(state, changes);
        reader.look(state, &changes, heard);
        feed.postedTaken();
    });
    go = true;
    const bool posted = feed.waitPosted(60000);
    std::vector<Seen> got = seen();
    keyboardThread.join();
    EXPECT_TRUE(posted);
    EXPECT_EQ(got, (std::vector<Seen>{{EVENT_KEY_DOWN, 'a', 1, 10}})) << "posted before the wait ended";

    feed.keyEvent(SCAN_A, false, 20);
    feed.quit();
    EXPECT_TRUE(feed.waitPosted(60000)) << "the quit signal ends the wait";
}

// Past the change limit only the state is left: every key that differs still posts once.
TEST_F(ReaderTest, TooManyChangesFallBackToTheState) {
    KeyboardFeed feed;
    std::vector<KeyChange> changes;
    for (size_t i = 0; i < KeyboardFeed::CHANGE_LIMIT; ++i) feed.keyEvent(SCAN_S, i % 2 == 0);
    feed.keyEvent(SCAN_A, true);
    feed.take(state, changes);
    EXPECT_TRUE(changes.empty());
    reader.look(state, &changes, clock.now);
    std::vector<Event> got = drained();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].args[0], 'a');
    EXPECT_FALSE(KeyboardState::instance().isKeyDown('s'));
}

TEST_F(ReaderTest, IgnoredKeysPostNothing) {
    state[0x3A] = 0x80;  // Caps Lock
    look(0);
    EXPECT_TRUE(seen().empty());
    EXPECT_FALSE(reader.nextRepeat());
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
    auto collect = [&](size_t count) { collectFromThread(got, count); };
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

// The real thread makes a repeat only once the pump has passed its time (a key the last pump saw held
// may have been let go since), and then at the key's own times.
TEST_F(InputTest, KeyboardThreadRepeatsOnlyWhatThePumpHasHeardOf) {
    Platform::setClockForTest(nullptr);
    KeyboardFeed& feed = app().keyboardFeed();
    feed.reset();
    Tovask::Thread thread(&keyboardThreadProc);
    ASSERT_TRUE(thread.start(&app()));
    std::vector<Event> got;
    auto collect = [&](size_t count) { collectFromThread(got, count); };
    // The thread goes by the keys' times and the pump's, never by the clock.
    const uint32_t t0 = 100000;
    feed.keyEvent(SCAN_A, true, t0);
    feed.pumped(t0 + 10);
    collect(1);
    feed.pumped(t0 + 1250);
    collect(4);
    feed.keyEvent(SCAN_A, false, t0 + 1260);
    feed.pumped(t0 + 3000);
    collect(5);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    feed.quit();
    EXPECT_EQ(thread.join(), 0u);
    for (const Event& e : drained()) got.push_back(e);
    std::vector<std::pair<uint8_t, uint32_t>> seen;
    for (const Event& e : got) seen.push_back({e.type, e.time});
    EXPECT_EQ(seen, (std::vector<std::pair<uint8_t, uint32_t>>{{EVENT_KEY_DOWN, t0},
                                                               {EVENT_KEY_DOWN, t0 + 1000},
                                                               {EVENT_KEY_DOWN, t0 + 1100},
                                                               {EVENT_KEY_DOWN, t0 + 1200},
                                                               {EVENT_KEY_UP, t0 + 1260}}));
    feed.reset();
}

TEST(KeyboardFeedTest, WaitsNotifiesReleasesAndQuits) {
    KeyboardFeed feed;
    EXPECT_EQ(feed.wait(0), KeyboardFeed::TIMED_OUT);
    feed.keyEvent(SCAN_A, true, 100);
    feed.keyEvent(SCAN_HANGUL, true, 100);
    EXPECT_EQ(feed.wait(0), KeyboardFeed::NOTIFIED);
    EXPECT_EQ(feed.wait(0), KeyboardFeed::TIMED_OUT);  // taken once
    feed.keyEvent(SCAN_A, true, 200);                  // no change, no wake-up
    EXPECT_EQ(feed.wait(0), KeyboardFeed::TIMED_OUT);

    feed.releaseAll(300);
    EXPECT_EQ(feed.wait(0), KeyboardFeed::NOTIFIED);
    uint8_t snap[256];
    feed.snapshot(snap);
    EXPECT_EQ(snap[SCAN_A], 0);
    EXPECT_EQ(snap[SCAN_HANGUL], 1);

    // A wait for the pump to pass a time ends once it has, and not before.
    EXPECT_EQ(feed.wait(0, 5000u), KeyboardFeed::TIMED_OUT);
    feed.pumped(4999);
    EXPECT_EQ(feed.wait(0, 5000u), KeyboardFeed::TIMED_OUT);
    feed.pumped(5000);
    EXPECT_EQ(feed.wait(0, 5000u), KeyboardFeed::NOTIFIED);
    EXPECT_EQ(feed.wait(0), KeyboardFeed::TIMED_OUT);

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
        {"two slow clicks",
         {{0, 1, true, 10, 10}, {50, 1, false, 10, 10}, {400, 1, true, 10, 10}, {450, 1, false, 10, 10}},
         {4, 5, 6, 4, 5, 6}},
        {"other button", {{0, 1, true, 10, 10}, {50, 2, false, 10, 10}}, {4, 5}},
        {"right click", {{0, 2, true, 10, 10}, {50, 2, false, 10, 10}}, {4, 5, 6}},
        {"unchanged move", {{0, 0, false, 10, 10}, {10, 0, false, 5, 5}, {20, 0, false, 5, 5}}, {3}},
        {"button 10 only moves", {{0, 10, true, 7, 7}}, {3}},
    };
    // Each case twice: found at once and timed by the clock, then all found by one pump 2 s late
    // with the buttons' own times, where the clock would make every pair a double click.
    for (bool late : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (late ? ", found late" : ""));
            mouse().clear();
            mouse().move(10, 10);
            drained();
            for (const Step& s : c.steps) {
                clock.now = late ? 102000 : 100000 + s.at;
                if (s.button == 0) {
                    mouse().move(s.x, s.y);
                } else if (late) {
                    mouse().button(s.button, s.down, s.x, s.y, 100000 + s.at);
                } else {
                    mouse().button(s.button, s.down, s.x, s.y);
                }
            }
            std::vector<uint8_t> types;
            for (const Event& e : drained()) types.push_back(e.type);
            EXPECT_EQ(types, c.types);
        }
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
