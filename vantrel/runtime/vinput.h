#pragma once
// Keyboard and mouse state and the producers of the input events: the key set and the characters of
// key events, the mouse buttons with clicks and double clicks, and the keyboard thread that turns
// changes of the 256-byte scan state into key events with auto-repeat.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace Vantrel {

class Application;

// Key codes: printable keys are their unshifted US-layout ASCII code in lower case.
enum KeyCode : int {
    KEY_BACKSPACE = 8,
    KEY_TAB = 9,
    KEY_ENTER = 10,
    KEY_ESCAPE = 27,
    KEY_UP = 1000,
    KEY_DOWN = 1001,
    KEY_LEFT = 1002,
    KEY_RIGHT = 1003,
    KEY_PAGE_UP = 1004,
    KEY_PAGE_DOWN = 1005,
    KEY_HOME = 1006,
    KEY_END = 1007,
    KEY_INSERT = 1008,
    KEY_DELETE = 1009,
    KEY_HANGUL = 1010,
    KEY_HANJA = 1011,
    KEY_CTRL = 1012,
    KEY_ALT = 1013,
    KEY_SHIFT = 1014,
    KEY_F1 = 1015,
    KEY_F10 = 1024,
    KEY_F11 = 1025,
    KEY_F12 = 1026,
    KEY_PAD_5 = 1027,
    KEY_PAD_PLUS = 1028,
    KEY_PAD_MINUS = 1029,
    KEY_PAD_MULTIPLY = 1030,
    KEY_PAD_DIVIDE = 1031,
    KEY_PRINT_SCREEN = 1032,
};

// Keyboard scan codes of the 256-byte scan state (the PC set-1 numbering with 0x80 added for
// extended keys). The two Korean keys change their byte on every press and never report a release.
constexpr uint8_t SCAN_HANJA = 0xF1;
constexpr uint8_t SCAN_HANGUL = 0xF2;

// Key code of a scan code; 0 for keys the engine ignores (locks, Windows and menu keys, unassigned).
int keyCodeFromScan(uint8_t scan);
// The character a printable code gives with Shift held on a US keyboard (codes 32 to 127).
int shiftedCharacter(int code);

class KeyboardState {
public:
    static constexpr int KEY_BITS = 1033;

    static KeyboardState& instance();
    KeyboardState(const KeyboardState&) = delete;
    KeyboardState& operator=(const KeyboardState&) = delete;

    // Updates the key set and posts one key event. A negative character is derived from the code and
    // the held modifiers. Throws std::out_of_range for a code without a bit (negative, or one whose
    // bit index lies beyond 1032), before anything changes. The event carries `time`, or the
    // present without one.
    void postKey(int code, int character, bool down);
    void postKey(int code, int character, bool down, uint32_t time);
    // Codes 0 to 255 and 1000 to 1032 have a state; any other code answers false.
    bool isKeyDown(int code) const;
    // Posts a key-up event (character 0) for every held key.
    void releaseAll();
    // Modifier flags as mouse and key events carry them: 2 Alt, 4 Ctrl, 8 Shift.
    int modifierFlags() const;
    // Clears the set without posting anything (tests).
    void clear();

private:
    KeyboardState();
    static int bitIndex(int code);
    bool testBit(int index) const;

    // Shared by the keyboard thread (writer) and the main thread (readers), so every word is atomic.
    std::atomic<uint32_t> keys_[(KEY_BITS + 31) / 32];
    Application* application_;
};

class MouseState {
public:
    static constexpr int BUTTONS = 10;

    static MouseState& instance();
    MouseState(const MouseState&) = delete;
    MouseState& operator=(const MouseState&) = delete;

    // Posts a move event when the position changed.
    void move(int x, int y);
    // Button 1 left, 2 right, 3 middle: down or up, clicks and double clicks, timed by `time` (when
    // the button changed; the present without one) so that a slow frame between two presses neither
    // makes nor breaks a double click.
    void button(int button, bool down, int x, int y);
    void button(int button, bool down, int x, int y, uint32_t time);
    // `word` carries the signed wheel delta in its high 16 bits and the mouse-key flags in its low
    // 16; (x, y) are client coordinates and become the position without a move event.
    void wheel(int32_t word, int x, int y);
    bool isButtonDown(int button) const;
    // Releases every held button at the current position; no press is remembered afterwards.
    void releaseAll();
    void setClickLimits(uint32_t time, uint32_t distance);
    uint32_t clickTime() const { return clickTime_; }
    int x() const { return x_; }
    int y() const { return y_; }
    // Forgets buttons, position and the last press (tests).
    void clear();

private:
    MouseState();
    void post(uint8_t type, intptr_t a0, intptr_t a1, intptr_t a2, uint32_t time);

    bool buttons_[BUTTONS] = {};
    uint32_t lastPressTime_ = 0;
    int lastButton_ = -1;
    int lastX_ = 0;
    int lastY_ = 0;
    int x_ = 0;
    int y_ = 0;
    KeyboardState* keyboard_;
    Application* application_;
    uint32_t clickTime_ = 300;
    uint32_t clickDistance_ = 2;
};

// One change of a scan-state byte, as the pump saw it, with the time the key really changed.
struct KeyChange {
    uint8_t scan;
    uint8_t value;
    uint32_t time;
};

// The 256-byte keyboard scan state written by the message pump and read by the keyboard thread,
// with the wake-up the pump gives it and the quit signal that ends it. Besides the state it keeps
// the changes since the thread last looked, in the order they happened: a key pressed and released
// between two looks, or Shift let go right after a digit, would otherwise be lost or misread.
//
// The pump runs once a frame, so the feed only knows the keyboard up to the last pump: `pumped`
// records that moment, and a repeat is never made for a time the feed has not heard about yet (a
// key seen held before a slow frame may have been let go early in it).
class KeyboardFeed {
public:
    // Changes kept between two looks; beyond that only the state tells what happened.
    static constexpr size_t CHANGE_LIMIT = 512;

    enum WaitResult { NOTIFIED, QUIT, TIMED_OUT };
    static constexpr uint32_t INFINITE_WAIT = 0xFFFFFFFFu;

    KeyboardFeed() = default;
    KeyboardFeed(const KeyboardFeed&) = delete;
    KeyboardFeed& operator=(const KeyboardFeed&) = delete;

    // A key went down or up at `time` (the present without one). The two Korean keys count presses
    // instead and ignore releases.
    void keyEvent(uint8_t scan, bool down);
    void keyEvent(uint8_t scan, bool down, uint32_t time);
    // The window lost the focus at `time`: every held key is let go (the Korean keys keep their count).
    void releaseAll(uint32_t time);
    // The pump has fed every key event that happened up to `time`.
    void pumped(uint32_t time);
    void snapshot(uint8_t out[256]);
    // The state and the changes since the last take (which are then forgotten); returns the time up
    // to which the feed has heard of every key event (the last pump or the last change, the later).
    // The change list is empty after more than CHANGE_LIMIT changes.
    uint32_t take(uint8_t out[256], std::vector<KeyChange>& changes);
    // The reader has posted every change of its last take.
    void postedTaken();
    // Waits up to `ms` until every change fed so far has been posted (at once when there is none, or
    // after the quit signal); false when the time ran out first. The pump waits here after feeding
    // keys, so that keys typed before a click are handled before it even when the keyboard thread,
    // which runs at the lowest priority, is slow to be scheduled on a loaded machine.
    bool waitPosted(uint32_t ms);
    // Waits up to `ms` (INFINITE_WAIT: no limit) for a change, the quit signal or, with `pumpedTo`,
    // for the feed to have heard of everything up to that time; the notification resets when taken,
    // the quit signal stays set.
    WaitResult wait(uint32_t ms, std::optional<uint32_t> pumpedTo = std::nullopt);
    void quit();
    // Clears the quit signal, the state and the pending notification.
    void reset();

private:
    void heardUntil(uint32_t time);
    bool pumpedPast(const std::optional<uint32_t>& time) const;

    std::mutex lock_;
    std::condition_variable wake_;
    std::condition_variable postedWake_;
    // Changes fed in all, fed when the reader last took them, and of those posted.
    uint64_t fed_ = 0, takenThrough_ = 0, posted_ = 0;
    uint8_t state_[256] = {};
    std::vector<KeyChange> changes_;
    bool overflow_ = false;
    bool notified_ = false;
    bool quit_ = false;
    bool heard_ = false;
    uint32_t heardUntil_ = 0;
    std::optional<uint32_t> waitingFor_;
};

// The keyboard thread's logic, apart from its waiting, so that it runs under an injected clock: posts
// one key event per change, in the order the changes happened when they are known and otherwise in
// scan-code order from a comparison of snapshots, and repeats the last pressed key 1000 ms after it
// went down and then every 100 ms, for as long as the feed knows it held. The times are those of the
// keys themselves, not of the looks, so how often the pump runs changes neither the count nor the
// place of the repeats among the other keys.
class KeyboardReader {
public:
    static constexpr uint32_t REPEAT_DELAY = 1000;
    static constexpr uint32_t REPEAT_INTERVAL = 100;

    explicit KeyboardReader(KeyboardState* keyboard) : keyboard_(keyboard) {}
    // The first snapshot: nothing is posted for keys already held.
    void start(const uint8_t state[256]);
    // One look: the changes since the last look in their order (null: not known, only the state
    // is), the state after them, and the time up to which the feed has heard of every key event.
    // Posts the changes, each preceded by the repeats due before it, then the repeats due by
    // `heardUntil`. Changes only the state shows are taken as happening at `heardUntil`.
    void look(const uint8_t state[256], const std::vector<KeyChange>* changes, uint32_t heardUntil);
    // When the next repeat is due; nothing without a repeat key.
    std::optional<uint32_t> nextRepeat() const;
    int repeatScan() const { return repeatScan_; }

private:
    void postChange(int scan, uint8_t value, uint32_t time);
    // Posts the repeats due before `time` (or at it, with `atToo`).
    void postRepeatsUntil(uint32_t time, bool atToo);

    KeyboardState* keyboard_;
    uint8_t previous_[256] = {};
    int repeatScan_ = -1;
    uint32_t repeatDue_ = 0;
};

// The keyboard thread's body; `param` is the application, whose feed is cleared before the thread
// starts. Ends when the feed's quit signal is set.
uint32_t keyboardThreadProc(void* param);

}  // namespace Vantrel
