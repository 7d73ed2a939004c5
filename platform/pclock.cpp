#include "platform/pclock.h"

#include <time.h>

#include <atomic>
#include <mutex>

namespace Platform {

namespace {
std::mutex clockLock;
std::function<uint32_t()> testClock;
std::atomic<bool> useTestClock{false};

uint64_t monotonicNow() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
}

// The first reading of the program, taken during static initialisation at the latest (or at the
// first call, should another initialiser ask for the time before this file's turn).
uint64_t programStart() {
    static const uint64_t start = monotonicNow();
    return start;
}
[[maybe_unused]] const uint64_t programStartTaken = programStart();

// The test clock's reading, when one is installed.
bool readTestClock(uint32_t& ms) {
    if (!useTestClock.load(std::memory_order_acquire)) return false;
    std::lock_guard<std::mutex> hold(clockLock);
    if (!testClock) return false;
    ms = testClock();
    return true;
}
}  // namespace

uint32_t timeGetTime() {
    uint32_t ms = 0;
    if (readTestClock(ms)) return ms;
    // From program start rather than boot: a host up for weeks would otherwise wrap within a session.
    // One is added so that no reading is 0, which callers keep for "never stamped"; the wrap after
    // 49.7 days of play skips 0 for the same reason.
    const uint32_t now = static_cast<uint32_t>((monotonicNow() - programStart()) / 1000000u + 1u);
    return now != 0 ? now : 1;
}

uint64_t monotonicNanoseconds() {
    uint32_t ms = 0;
    if (readTestClock(ms)) return static_cast<uint64_t>(ms) * 1000000u;
    return monotonicNow() - programStart();
}

void setClockForTest(std::function<uint32_t()> clock) {
    std::lock_guard<std::mutex> hold(clockLock);
    testClock = std::move(clock);
    useTestClock.store(static_cast<bool>(testClock), std::memory_order_release);
}

void FakeClock::install() {
    setClockForTest([this] { return now; });
}

}  // namespace Platform
