#include <gtest/gtest.h>

#include <time.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>

#include "platform/pclock.h"

namespace {

// The clock advances with the system's steady clock: across a pause of at least 20 ms it moves by at
// least that much and by no more than the steady clock saw around both readings, however long a loaded
// machine kept the test from running.
TEST(Clock, RealClockIsMonotonic) {
    const auto outerStart = std::chrono::steady_clock::now();
    const uint32_t a = Platform::timeGetTime();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const uint32_t b = Platform::timeGetTime();
    const auto outer = std::chrono::steady_clock::now() - outerStart;
    EXPECT_GE(b - a, 19u);  // whole milliseconds at both ends
    EXPECT_LE(static_cast<int64_t>(b - a),
              std::chrono::duration_cast<std::chrono::milliseconds>(outer).count() + 1);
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
// The millisecond reading taken between two nanosecond readings lies between them (at most one ahead,
// which keeps it off 0), however long the thread was held up between the reads.
TEST(Clock, CountsFromProgramStartAndIsNeverZero) {
    const uint64_t nsBefore = Platform::monotonicNanoseconds();
    const uint32_t ms = Platform::timeGetTime();
    const uint64_t nsAfter = Platform::monotonicNanoseconds();
    const uint64_t age = processAgeMs();
    EXPECT_GE(ms, 1u);
    // The kernel keeps the start in clock ticks (10 ms here), rounded down: the age errs long.
    EXPECT_LE(ms, age + 20) << "process age " << age << " ms";
    EXPECT_LE(nsAfter / 1000000u, age + 20);
    EXPECT_GE(ms, nsBefore / 1000000u) << nsBefore << " ns before";
    EXPECT_LE(ms, nsAfter / 1000000u + 1) << nsAfter << " ns after";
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
