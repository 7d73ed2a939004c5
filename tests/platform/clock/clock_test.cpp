#include <gtest/gtest.h>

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
    Platform::setClockForTest(nullptr);
    EXPECT_NE(Platform::timeGetTime(), 0x10u);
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
