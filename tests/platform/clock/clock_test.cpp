#include <gtest/gtest.h>

#include <time.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>

#include "platform/pclock.h"

namespace {

TEST(Clock, RealClockIsMonotonic) {
    uint32_t a = Platform::timeGetTime();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    uint32_t b = Platform::timeGetTime();
    EXPECT_GE(b - a, 15u);
    EXPECT_LT(b - a, 5000u);
}

TEST(Clock, FakeClockIsInjectedAndRemoved) {
    Platform::FakeClock fake;
    fake.now = 0xFFFFFFF0u;
    fake.install();
    EXPECT_EQ(Platform::timeGetTime(), 0xFFFFFFF0u);
    fake.advance(0x20);
    EXPECT_EQ(Platform::timeGetTime(), 0x10u);
    EXPECT_EQ(Platform::monotonicNanoseconds(), 0x10u * 1000000u);
    fake.now = 0x7FFF0000u;
    Platform::setClockForTest(nullptr);
    EXPECT_LT(Platform::timeGetTime(), 0x7FFF0000u);
}

// How long this process has existed, in milliseconds, from the kernel's record of its start.
uint64_t processAgeMs() {
    std::ifstream in("/proc/self/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Field 22 (start time in clock ticks since boot) counts from the last ')' (the name may hold blanks).
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    for (int i = 3; i <= 22; ++i) fields >> field;
    const uint64_t startMs = std::stoull(field) * 1000u / static_cast<uint64_t>(sysconf(_SC_CLK_TCK));
    timespec ts;
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u - startMs;
}

// The clock counts from program start, not from boot: a host up for weeks must not bring the wrap
// into a session. No reading is 0, and the 64-bit clock has the same origin.
TEST(Clock, CountsFromProgramStartAndIsNeverZero) {
    const uint32_t ms = Platform::timeGetTime();
    const uint64_t ns = Platform::monotonicNanoseconds();
    const uint64_t age = processAgeMs();
    EXPECT_GE(ms, 1u);
    EXPECT_LE(ms, age + 20) << "process age " << age << " ms";
    EXPECT_LE(ns / 1000000u, age + 20);
    EXPECT_LE(static_cast<int64_t>(ns / 1000000u) - static_cast<int64_t>(ms), 2);
    EXPECT_GE(static_cast<int64_t>(ns / 1000000u) - static_cast<int64_t>(ms), -2);
}

TEST(Clock, DueTimesCompareAcrossTheWrap) {
    struct Row {
        uint32_t now, due;
        bool reached;
    } rows[] = {
        {100, 100, true},           {99, 100, false},         {0x00000005u, 0xFFFFFFF0u, true},
        {0xFFFFFFF0u, 0x5u, false}, {0x80000000u, 0u, false}, {0x7FFFFFFFu, 0u, true},
    };
    for (const Row& r : rows)
        EXPECT_EQ(Platform::timeReached(r.now, r.due), r.reached) << r.now << " " << r.due;
}

}  // namespace
