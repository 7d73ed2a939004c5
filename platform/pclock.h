#pragma once
// The millisecond clock of everything: 32-bit milliseconds since program start from a monotonic
// clock, never 0. It wraps after about 49.7 days of running, so times are compared only by unsigned
// differences (now - then).
#include <cstdint>
#include <functional>

namespace Platform {

uint32_t timeGetTime();

// Nanoseconds since program start on the 64-bit monotonic clock: no wrap in any session. With a test
// clock installed, its milliseconds.
uint64_t monotonicNanoseconds();

// Tests replace the clock to run without waiting; null restores the real one.
void setClockForTest(std::function<uint32_t()> clock);

// A settable clock for tests: returns `now`, moved by advance().
struct FakeClock {
    uint32_t now = 0;
    void install();
    void advance(uint32_t ms) { now += ms; }
};

// True when `a` is at or after `b`, across a wrap.
inline bool timeReached(uint32_t now, uint32_t due) {
    return static_cast<int32_t>(now - due) >= 0;
}

}  // namespace Platform
