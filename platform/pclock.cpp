#include "platform/pclock.h"

#include <time.h>

#include <atomic>
#include <mutex>

namespace Platform {

namespace {
std::mutex clockLock;
std::function<uint32_t()> testClock;
std::atomic<bool> useTestClock{false};
}  // namespace

uint32_t timeGetTime() {
    if (useTestClock.load(std::memory_order_acquire)) {
        std::lock_guard<std::mutex> hold(clockLock);
        if (testClock) return testClock();
    }
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(ms);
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
