/*
 * Turns key scan codes and mouse reports into events for the application. Key changes enter
 * KeyboardFeed under its lock; the keyboard thread waits there, takes them and hands them to
 * KeyboardReader, which adds key repeats and calls KeyboardState::postKey, where the pressed bits
 * are kept and the event is posted. MouseState posts straight from its caller and borrows the
 * modifier flags from KeyboardState. The feed's counters fed_, takenThrough_ and posted_ let
 * another thread wait until its keys have become events. Times are 32-bit and may wrap, so the
 * click and repeat checks compare them by difference.
 */
#include "vantrel/runtime/vinput.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "platform/pclock.h"
#include "vantrel/runtime/vapplication.h"
#include "vantrel/runtime/vevent.h"

namespace Vantrel {

namespace {

// Maps a scan code to a key code; 0 means no key, and KeyboardReader posts nothing for it. Several
// scans may share a code, as 0x2A and 0x36 both give KEY_SHIFT, so left and right are not told
// apart.
struct ScanTable {
    int16_t code[256] = {};
    constexpr ScanTable() {
        code[0x01] = KEY_ESCAPE;
        const char digits[] = "1234567890";
        for (int i = 0; i < 10; ++i) code[0x02 + i] = digits[i];
        code[0x0C] = '-';
        code[0x0D] = '=';
        code[0x0E] = KEY_BACKSPACE;
        code[0x0F] = KEY_TAB;
        const char row1[] = "qwertyuiop";
        for (int i = 0; i < 10; ++i) code[0x10 + i] = row1[i];
        code[0x1A] = '[';
        code[0x1B] = ']';
        code[0x1C] = KEY_ENTER;
        code[0x1D] = KEY_CTRL;
        const char row2[] = "asdfghjkl";
        for (int i = 0; i < 9; ++i) code[0x1E + i] = row2[i];
        code[0x27] = ';';
        code[0x28] = '\'';
        code[0x29] = '`';
        code[0x2A] = KEY_SHIFT;
        code[0x2B] = '\\';
        const char row3[] = "zxcvbnm";
        for (int i = 0; i < 7; ++i) code[0x2C + i] = row3[i];
        code[0x33] = ',';
        code[0x34] = '.';
        code[0x35] = '/';
        code[0x36] = KEY_SHIFT;
        code[0x37] = KEY_PAD_MULTIPLY;
        code[0x38] = KEY_ALT;
        code[0x39] = ' ';
        // F1 to F10 fill 0x3B to 0x44, which relies on their key codes being consecutive; F11 and
        // F12 lie apart at 0x57 and 0x58.
        for (int i = 0; i < 10; ++i) code[0x3B + i] = static_cast<int16_t>(KEY_F1 + i);
        // Numeric pad, whatever Num Lock says.
        code[0x47] = KEY_HOME;
        code[0x48] = KEY_UP;
        code[0x49] = KEY_PAGE_UP;
        code[0x4A] = KEY_PAD_MINUS;
        code[0x4B] = KEY_LEFT;
        code[0x4C] = KEY_PAD_5;
        code[0x4D] = KEY_RIGHT;
        code[0x4E] = KEY_PAD_PLUS;
        code[0x4F] = KEY_END;
        code[0x50] = KEY_DOWN;
        code[0x51] = KEY_PAGE_DOWN;
        code[0x52] = KEY_INSERT;
        code[0x53] = KEY_DELETE;
        code[0x57] = KEY_F11;
        code[0x58] = KEY_F12;
        code[0x9C] = KEY_ENTER;
        code[0x9D] = KEY_CTRL;
        code[0xB3] = ',';
        code[0xB5] = KEY_PAD_DIVIDE;
        code[0xB7] = KEY_PRINT_SCREEN;
        code[0xB8] = KEY_ALT;
        code[0xC7] = KEY_HOME;
        code[0xC8] = KEY_UP;
        code[0xC9] = KEY_PAGE_UP;
        code[0xCB] = KEY_LEFT;
        code[0xCD] = KEY_RIGHT;
        code[0xCF] = KEY_END;
        code[0xD0] = KEY_DOWN;
        code[0xD1] = KEY_PAGE_DOWN;
        code[0xD2] = KEY_INSERT;
        code[0xD3] = KEY_DELETE;
        code[SCAN_HANJA] = KEY_HANJA;
        code[SCAN_HANGUL] = KEY_HANGUL;
    }
};

constexpr ScanTable SCAN_TABLE;

// These two keys are tracked by presses only: their state byte is a counter, not a held flag, so
// code that reads 0x80 as held must leave them out.
bool isKoreanScan(int scan) {
    return scan == SCAN_HANJA || scan == SCAN_HANGUL;
}

}  // namespace

int keyCodeFromScan(uint8_t scan) {
    return SCAN_TABLE.code[scan];
}

int shiftedCharacter(int code) {
    if (code >= 'a' && code <= 'z') return code - 'a' + 'A';
    switch (code) {
        case '1':
            return '!';
        case '2':
            return '@';
        case '3':
            return '#';
        case '4':
            return '$';
        case '5':
            return '%';
        case '6':
            return '^';
        case '7':
            return '&';
        case '8':
            return '*';
        case '9':
            return '(';
        case '0':
            return ')';
        case '-':
            return '_';
        case '=':
            return '+';
        case '[':
            return '{';
        case ']':
            return '}';
        case '\\':
            return '|';
        case ';':
            return ':';
        case '\'':
            return '"';
        case ',':
            return '<';
        case '.':
            return '>';
        case '/':
            return '?';
        case '`':
            return '~';
        default:
            return code;
    }
}

// ---- KeyboardState

KeyboardState& KeyboardState::instance() {
    static KeyboardState state;
    return state;
}

KeyboardState::KeyboardState() : application_(&Application::instance()) {
    for (auto& word : keys_) word.store(0, std::memory_order_relaxed);
}

// Packs the two code ranges together: 0 to 255 stay, and 1000 to 1032 become 256 to 288. Codes
// between them are not filtered here; isKeyDown checks the code and postKey the index.
int KeyboardState::bitIndex(int code) {
    return code < 1000 ? code : code - 744;
}

bool KeyboardState::testBit(int index) const {
    return (keys_[index / 32].load(std::memory_order_acquire) & (1u << (index % 32))) != 0;
}

bool KeyboardState::isKeyDown(int code) const {
    if ((code >= 0 && code <= 255) || (code >= 1000 && code <= 1032)) return testBit(bitIndex(code));
    return false;
}

int KeyboardState::modifierFlags() const {
    int flags = 0;
    if (isKeyDown(KEY_SHIFT)) flags |= KEY_FLAG_SHIFT;
    if (isKeyDown(KEY_CTRL)) flags |= KEY_FLAG_CTRL;
    if (isKeyDown(KEY_ALT)) flags |= KEY_FLAG_ALT;
    return flags;
}

void KeyboardState::postKey(int code, int character, bool down) {
    postKey(code, character, down, Platform::timeGetTime());
}

// The modifier flags are read before the key's own bit changes: the first press of Shift posts an
// event without KEY_FLAG_SHIFT, and letting it go posts one with it.
void KeyboardState::postKey(int code, int character, bool down, uint32_t time) {
    const int index = bitIndex(code);
    if (index < 0 || index >= KEY_BITS) throw std::out_of_range("bitset");

    const bool alt = isKeyDown(KEY_ALT);
    const bool ctrl = isKeyDown(KEY_CTRL);
    const bool shift = isKeyDown(KEY_SHIFT);
    int flags = modifierFlags();

    const uint32_t bit = 1u << (index % 32);
    uint32_t before;
    if (down) {
        before = keys_[index / 32].fetch_or(bit, std::memory_order_acq_rel);
    } else {
        before = keys_[index / 32].fetch_and(~bit, std::memory_order_acq_rel);
    }
    // The atomic operation returns the word as it was before, so only a press that found the bit
    // clear counts as first; repeats find it set.
    if (down && (before & bit) == 0) flags |= KEY_FLAG_FIRST_PRESS;

    // A negative character asks for one to be worked out, Alt winning over Ctrl and Ctrl over
    // Shift. With code 'c' (99) Ctrl gives 3 and Shift gives 'C'; with Alt, or for codes from 1000
    // up, the result is 0.
    if (character < 0) {
        if (alt) {
            character = 0;
        } else if (ctrl) {
            character = (code >= 97 && code <= 127) ? code - 96 : 0;
        } else if (shift) {
            character = (code >= 32 && code <= 127) ? shiftedCharacter(code) : 0;
        } else {
            character = (code >= 32 && code <= 255) ? code : 0;
        }
    }
    application_->postEvent(Event(time, down ? EVENT_KEY_DOWN : EVENT_KEY_UP, code, character, flags));
}

void KeyboardState::releaseAll() {
    for (int code = 0; code <= 1032; code = (code == 255 ? 1000 : code + 1)) {
        if (isKeyDown(code)) postKey(code, 0, false);
    }
}

void KeyboardState::clear() {
    for (auto& word : keys_) word.store(0, std::memory_order_release);
}

// ---- MouseState

MouseState& MouseState::instance() {
    static MouseState state;
    return state;
}

MouseState::MouseState() : keyboard_(&KeyboardState::instance()), application_(&Application::instance()) {}

void MouseState::post(uint8_t type, intptr_t a0, intptr_t a1, intptr_t a2, uint32_t time) {
    application_->postEvent(Event(time, type, a0, a1, a2, keyboard_->modifierFlags()));
}

void MouseState::move(int x, int y) {
    if (x == x_ && y == y_) return;
    x_ = x;
    y_ = y;
    post(EVENT_MOUSE_MOVE, x, y, 0, Platform::timeGetTime());
}

void MouseState::button(int button, bool down, int x, int y) {
    // The parameter `button` hides the method of that name, so the call has to be qualified.
    MouseState::button(button, down, x, y, Platform::timeGetTime());
}

void MouseState::button(int button, bool down, int x, int y, uint32_t time) {
    if (x != x_ || y != y_) move(x, y);
    if (button < 1 || button > 9) return;

    buttons_[button - 1] = down;
    post(down ? EVENT_MOUSE_DOWN : EVENT_MOUSE_UP, x, y, button, time);

    // Both tests measure from the last remembered press. With limits of 500 and 4, a press at 1000
    // is remembered, its release at 1080 adds a click, and a press at 1300 adds a double click and
    // forgets the button, so the next release is plain and a third press starts a new count. The
    // unsigned difference stays right when the clock wraps.
    if (button == lastButton_ && time - lastPressTime_ <= clickTime_ &&
        static_cast<uint32_t>(std::abs(x - lastX_)) <= clickDistance_ &&
        static_cast<uint32_t>(std::abs(y - lastY_)) <= clickDistance_) {
        post(down ? EVENT_MOUSE_DOUBLE_CLICK : EVENT_MOUSE_CLICK, x, y, button, time);
        if (down) lastButton_ = -1;
        return;
    }
    if (down) {
        lastButton_ = button;
        lastPressTime_ = time;
        lastX_ = x;
        lastY_ = y;
    }
}

void MouseState::wheel(int32_t word, int x, int y) {
    if (word == 0) return;
    // The position is taken over without a move event, so a later move() to the same point posts
    // nothing.
    x_ = x;
    y_ = y;
    post(EVENT_MOUSE_WHEEL, word, 0, 0, Platform::timeGetTime());
}

bool MouseState::isButtonDown(int button) const {
    return button >= 1 && button <= BUTTONS && buttons_[button - 1];
}

void MouseState::releaseAll() {
    for (int b = 1; b <= BUTTONS; ++b) {
        if (buttons_[b - 1]) {
            // The button handler ignores button 10, so its flag is cleared here.
            buttons_[b - 1] = false;
            // Passing the stored position keeps button() from posting a move; lastButton_ is still
            // set, so a release soon after its press also posts a click.
            if (b <= 9) button(b, false, x_, y_);
        }
    }
    lastButton_ = -1;
}

void MouseState::setClickLimits(uint32_t time, uint32_t distance) {
    clickTime_ = time;
    clickDistance_ = distance;
}

void MouseState::clear() {
    for (bool& b : buttons_) b = false;
    lastButton_ = -1;
    lastPressTime_ = 0;
    lastX_ = lastY_ = x_ = y_ = 0;
}

// ---- KeyboardFeed

void KeyboardFeed::keyEvent(uint8_t scan, bool down) {
    keyEvent(scan, down, Platform::timeGetTime());
}

// Moves the time forward only; the first report counts whatever its value, since heardUntil_ means
// nothing until heard_ is set. The caller holds lock_.
void KeyboardFeed::heardUntil(uint32_t time) {
    if (!heard_ || Platform::timeReached(time, heardUntil_)) heardUntil_ = time;
    heard_ = true;
}

bool KeyboardFeed::pumpedPast(const std::optional<uint32_t>& time) const {
    return time && heard_ && Platform::timeReached(heardUntil_, *time);
}

void KeyboardFeed::keyEvent(uint8_t scan, bool down, uint32_t time) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (isKoreanScan(scan)) {
            if (!down) return;
            // A press count: every press changes the byte, a release never does.
            state_[scan] = static_cast<uint8_t>(state_[scan] + 1);
        } else {
            const uint8_t value = down ? 0x80 : 0;
            // A key reported down again while held is dropped, so repeats come from KeyboardReader
            // alone.
            if (state_[scan] == value) return;
            state_[scan] = value;
        }
        ++fed_;
        if (changes_.size() < CHANGE_LIMIT) {
            changes_.push_back({scan, state_[scan], time});
        } else {
            // The list is now incomplete; state_ stays right, and take() will hand over the state
            // alone.
            overflow_ = true;
        }
        // Events arrive in the order they happened: nothing earlier than this one is still to come.
        heardUntil(time);
        notified_ = true;
    }
    wake_.notify_all();
}

void KeyboardFeed::releaseAll(uint32_t time) {
    bool changed = false;
    {
        std::lock_guard<std::mutex> hold(lock_);
        for (int scan = 0; scan < 256; ++scan) {
            // Press counts are left alone: clearing one would look like another press to the
            // reader.
            if (isKoreanScan(scan) || state_[scan] == 0) continue;
            state_[scan] = 0;
            ++fed_;
            if (changes_.size() < CHANGE_LIMIT) {
                changes_.push_back({static_cast<uint8_t>(scan), 0, time});
            } else {
                overflow_ = true;
            }
            changed = true;
        }
        heardUntil(time);
        if (changed) notified_ = true;
    }
    if (changed) wake_.notify_all();
}

void KeyboardFeed::pumped(uint32_t time) {
    bool wake;
    {
        std::lock_guard<std::mutex> hold(lock_);
        heardUntil(time);
        // Wakes the thread only once the repeat it waits for is due, not at every pump.
        wake = pumpedPast(waitingFor_);
    }
    if (wake) wake_.notify_all();
}

void KeyboardFeed::snapshot(uint8_t out[256]) {
    std::lock_guard<std::mutex> hold(lock_);
    std::memcpy(out, state_, 256);
}

uint32_t KeyboardFeed::take(uint8_t out[256], std::vector<KeyChange>& changes) {
    std::lock_guard<std::mutex> hold(lock_);
    std::memcpy(out, state_, 256);
    changes.clear();
    // Swapping gives the feed the caller's emptied buffer to fill next, so its reserved space is
    // kept in use. After an overflow the list stays empty and the reader works from the state.
    if (!overflow_) changes.swap(changes_);
    changes_.clear();
    overflow_ = false;
    takenThrough_ = fed_;
    return heardUntil_;
}

void KeyboardFeed::postedTaken() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        // Counts what was taken, not fed_: with 5 changes taken and 2 more fed since, posted_
        // becomes 5 and a waiter for 7 sleeps on.
        posted_ = takenThrough_;
    }
    postedWake_.notify_all();
}

bool KeyboardFeed::waitPosted(uint32_t ms) {
    std::unique_lock<std::mutex> hold(lock_);
    // Fixed at entry, so keys fed later do not prolong the wait. The result is false on a timeout
    // and true after quit(), even with keys unposted.
    const uint64_t through = fed_;
    return postedWake_.wait_for(hold, std::chrono::milliseconds(ms),
                                [&] { return quit_ || posted_ >= through; });
}

KeyboardFeed::WaitResult KeyboardFeed::wait(uint32_t ms, std::optional<uint32_t> pumpedTo) {
    std::unique_lock<std::mutex> hold(lock_);
    waitingFor_ = pumpedTo;
    auto ready = [this] { return notified_ || quit_ || pumpedPast(waitingFor_); };
    bool woken = true;
    if (ms == INFINITE_WAIT) {
        wake_.wait(hold, ready);
    } else {
        woken = wake_.wait_for(hold, std::chrono::milliseconds(ms), ready);
    }
    waitingFor_.reset();
    if (!woken) return TIMED_OUT;
    if (quit_) return QUIT;
    notified_ = false;
    return NOTIFIED;
}

void KeyboardFeed::quit() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        quit_ = true;
    }
    wake_.notify_all();
    postedWake_.notify_all();
}

void KeyboardFeed::reset() {
    std::lock_guard<std::mutex> hold(lock_);
    std::memset(state_, 0, sizeof state_);
    changes_.clear();
    overflow_ = false;
    notified_ = false;
    quit_ = false;
    heard_ = false;
    heardUntil_ = 0;
    fed_ = takenThrough_ = posted_ = 0;
}

// ---- KeyboardReader

void KeyboardReader::start(const uint8_t state[256]) {
    // The baseline for look(): keys already down in it post nothing until they change.
    std::memcpy(previous_, state, 256);
    repeatScan_ = -1;
}

void KeyboardReader::postChange(int scan, uint8_t value, uint32_t time) {
    // Stored even for scans without a key code, or each look would find them changed again.
    previous_[scan] = value;
    const int code = keyCodeFromScan(static_cast<uint8_t>(scan));
    if (code == 0) return;
    if (isKoreanScan(scan)) {
        keyboard_->postKey(code, -1, true, time);
    } else if (value & 0x80) {
        // The newest pressed key takes over the repeat; the release of any mapped key ends it, so
        // with A held, then B, letting A go stops B's repeats.
        repeatScan_ = scan;
        repeatDue_ = time + REPEAT_DELAY;
        keyboard_->postKey(code, -1, true, time);
    } else {
        repeatScan_ = -1;
        keyboard_->postKey(code, -1, false, time);
    }
}

void KeyboardReader::postRepeatsUntil(uint32_t time, bool atToo) {
    while (repeatScan_ >= 0 && (previous_[repeatScan_] & 0x80) != 0) {
        // The signed difference survives a wrap: due at 0xFFFFFFF0 and time 0x10 give 32. Each
        // repeat carries its due time, so a late look posts the missed ones with their proper
        // spacing.
        const int32_t ahead = static_cast<int32_t>(time - repeatDue_);
        if (ahead < 0 || (ahead == 0 && !atToo)) return;
        keyboard_->postKey(keyCodeFromScan(static_cast<uint8_t>(repeatScan_)), -1, true, repeatDue_);
        repeatDue_ += REPEAT_INTERVAL;
    }
}

void KeyboardReader::look(const uint8_t state[256], const std::vector<KeyChange>* changes,
                          uint32_t heardUntil) {
    // Every change, not only the first: several keys may change between two looks, and posting one
    // would lose the rest and leave keys held that were let go. The recorded changes come first, in
    // their order; whatever the state shows beyond them follows in scan-code order. A repeat due
    // after a key's release is never made: the release comes first.
    if (changes != nullptr) {
        for (const KeyChange& c : *changes) {
            if (c.value == previous_[c.scan]) continue;
            postRepeatsUntil(c.time, false);
            postChange(c.scan, c.value, c.time);
        }
    }
    // True after an overflow, for example. Such changes have no time of their own, so they are
    // stamped heardUntil.
    bool unrecorded = false;
    for (int scan = 0; scan < 256 && !unrecorded; ++scan) unrecorded = state[scan] != previous_[scan];
    if (unrecorded) {
        postRepeatsUntil(heardUntil, false);
        for (int scan = 0; scan < 256; ++scan) {
            if (state[scan] != previous_[scan]) postChange(scan, state[scan], heardUntil);
        }
    }
    // Here a repeat due exactly at heardUntil is made too, since changes up to that time are in.
    // wait() returns at that same moment; holding the repeat back would wake the thread again and
    // again without progress.
    postRepeatsUntil(heardUntil, true);
}

std::optional<uint32_t> KeyboardReader::nextRepeat() const {
    if (repeatScan_ < 0 || (previous_[repeatScan_] & 0x80) == 0) return std::nullopt;
    return repeatDue_;
}

// ---- the keyboard thread

uint32_t keyboardThreadProc(void* param) {
    Application* application = static_cast<Application*>(param);
    KeyboardFeed& feed = application->keyboardFeed();
    KeyboardReader reader(&KeyboardState::instance());
    // The feed is cleared before the thread starts, so everything it holds by the first look
    // happened since: it is posted, not taken for keys held from before.
    uint8_t state[256] = {};
    std::vector<KeyChange> changes;
    changes.reserve(KeyboardFeed::CHANGE_LIMIT);
    reader.start(state);
    for (;;) {
        // A repeat waits for the pump to pass its time, not for the clock: only then is it known
        // that the key was not let go before.
        const KeyboardFeed::WaitResult result = feed.wait(KeyboardFeed::INFINITE_WAIT, reader.nextRepeat());
        if (result == KeyboardFeed::QUIT) break;
        const uint32_t heardUntil = feed.take(state, changes);
        reader.look(state, &changes, heardUntil);
        // Only after look() has posted the events, since waitPosted() returns on the strength of
        // this.
        feed.postedTaken();
        // A short pause per pass keeps this thread from spinning on a burst of key changes and bounds
        // the rate at which it posts them to the game thread; it comes after the post, so that the
        // first key after a quiet spell is posted at once (the pump waits for it).
        usleep(10 * 1000);
    }
    return 0;
}

}  // namespace Vantrel
