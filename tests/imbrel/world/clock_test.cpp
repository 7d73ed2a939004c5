// The game calendar: settings, ticks from an injected millisecond clock, the hourly sync, the date
// rule and the time-of-day slot shared by every 48-slot table.
#include <gtest/gtest.h>

#include <cmath>

#include "imbrel/world/gameclock.h"
#include "platform/pclock.h"

namespace {

// Test bodies run with a fake millisecond clock installed, so time passes only when a test calls
// advance(). A GameClock measures its first tick from its construction, so the fake time has to be
// in place before the clock is built.
class GameClockTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A start other than zero shows that the first tick counts from construction: 1 ms later
        // it must report 1, not 5001.
        clock_.now = 5000;
        clock_.install();
    }
    // clock_ goes away with the fixture, so the global hook must let go of it before another test
    // runs.
    void TearDown() override { Platform::setClockForTest(nullptr); }
    Platform::FakeClock clock_;
};

TEST_F(GameClockTest, SetRefusesOutOfRangeAndKeepsEverything) {
    GameClock c(10, 100, 16);
    // Day 360 and second 86400 are still accepted, one more of either is not. Speed 5 is refused
    // between the accepted 3 and 48, so the speed check is more than a range.
    struct Case {
        uint32_t day, second, speed;
        bool accepted;
    } cases[] = {
        {361, 0, 16, false}, {0, 86401, 16, false},  {0, 0, 5, false}, {0, 0, 96, false},
        {0, 0, 0, false},    {360, 86400, 48, true}, {0, 0, 1, true},  {7, 3, 3, true},
    };
    for (const Case& k : cases) {
        GameClock before = c;
        EXPECT_EQ(c.set(k.day, k.second, k.speed), k.accepted) << k.day << " " << k.second << " " << k.speed;
        if (!k.accepted) {
            EXPECT_EQ(c.day_, before.day_);
            EXPECT_EQ(c.second_, before.second_);
            EXPECT_EQ(c.speed_, before.speed_);
        }
    }
}

TEST_F(GameClockTest, LastDayAndSecondRollToDayOneOnTheNextTick) {
    GameClock c(0, 0, 16);
    ASSERT_TRUE(c.set(360, 86400, 48));
    clock_.advance(1000);
    // 1000 ms at speed 48 add 48 s. 86400 + 48 passes the end of the day by 48, and day 361 wraps
    // to 1, not to 0.
    EXPECT_EQ(c.tick(), 1000u);
    EXPECT_EQ(c.day_, 1u);
    EXPECT_EQ(c.second_, 48u);
}

TEST_F(GameClockTest, TicksCarryTheScaledRemainder) {
    GameClock c(0, 0, 16);
    // At speed 16 the first step leaves 16 scaled ms, the second makes 16 + 992 = 1008 (one
    // second, 8 over) and the third 8 + 16000 (sixteen seconds, 8 over).
    struct Step {
        uint32_t ms, addedSeconds, remainder;
    } steps[] = {{1, 0, 16}, {62, 1, 8}, {1000, 16, 8}};
    uint32_t second = 0;
    for (const Step& s : steps) {
        clock_.advance(s.ms);
        EXPECT_EQ(c.tick(), s.ms);
        second += s.addedSeconds;
        EXPECT_EQ(c.second_, second) << s.ms;
        EXPECT_EQ(c.msRemainder_, s.remainder) << s.ms;
        EXPECT_EQ(c.lastElapsed_, s.ms);
    }
}

TEST_F(GameClockTest, MillisecondClockWrappingBetweenTicks) {
    clock_.now = 0xFFFFFF00u;
    GameClock c(0, 0, 16);
    clock_.advance(0x100 + 1000);  // wraps past zero
    // The counter runs from 0xFFFFFF00 to 1000 and the unsigned difference is still 256 + 1000.
    // Times 16 that is 20096 scaled ms: 20 s and 96 over.
    EXPECT_EQ(c.tick(), 1256u);
    EXPECT_EQ(c.second_, 20u);
    EXPECT_EQ(c.msRemainder_, 96u);
}

TEST_F(GameClockTest, OverlongGapIsRefusedAndShowsNoElapsedTime) {
    GameClock c(5, 100, 16);
    clock_.advance(480000001);
    // One millisecond above the limit drops the whole gap instead of cutting it down to the limit.
    EXPECT_EQ(c.tick(), 0u);
    EXPECT_EQ(c.lastElapsed_, 0u);
    EXPECT_EQ(c.day_, 5u);
    EXPECT_EQ(c.second_, 100u);
    // The limit itself at speed 48 is 23,040,000,000 scaled ms, past 32 bits: 266 days and 57,600 s.
    ASSERT_TRUE(c.set(0, 0, 48));
    ASSERT_TRUE(c.advance(480000000));
    EXPECT_EQ(c.day_, 266u);
    EXPECT_EQ(c.second_, 57600u);
}

TEST_F(GameClockTest, HeldClockMeasuresWithoutMoving) {
    GameClock c(3, 400, 16);
    c.held_ = true;
    clock_.advance(750);
    EXPECT_EQ(c.tick(), 750u);
    EXPECT_EQ(c.lastElapsed_, 750u);
    EXPECT_EQ(c.second_, 400u);
    c.held_ = false;
    clock_.advance(1000);
    // The 750 ms spent held are not made up later: 1000 ms add 16 s, where 1750 ms would have
    // added 28.
    EXPECT_EQ(c.tick(), 1000u);
    EXPECT_EQ(c.second_, 416u);
}

TEST_F(GameClockTest, SyncKeepsWithinFiveRealSecondsOtherwiseReplaces) {
    struct Case {
        uint32_t clockDay, clockSecond, day, second;
        bool replaced;
    } cases[] = {
        {4, 3650, 4, 3600, false}, {4, 3550, 4, 3600, false},  // 50 s either way
        {4, 3680, 4, 3600, false}, {4, 3520, 4, 3600, false},  // exactly 80 s
        {4, 3681, 4, 3600, true},  {4, 3519, 4, 3600, true},   // 81 s either way
        {5, 3600, 4, 3600, true},                              // another day
    };
    for (const Case& k : cases) {
        GameClock c(k.clockDay, k.clockSecond, 16);
        // Five real seconds at speed 16 are 80 game seconds. sync returns true even when it keeps
        // its own time; false means a day or second out of range.
        EXPECT_TRUE(c.sync(k.day, k.second));
        EXPECT_EQ(c.second_, k.replaced ? k.second : k.clockSecond) << k.clockSecond;
        EXPECT_EQ(c.day_, k.replaced ? k.day : k.clockDay);
        EXPECT_EQ(c.speed_, 16u);
    }
    GameClock c(4, 3600, 16);
    EXPECT_FALSE(c.sync(361, 0));
    EXPECT_FALSE(c.sync(0, 86401));
}

TEST_F(GameClockTest, SyncMeasuresTheNextTickFromTheSync) {
    GameClock c(4, 0, 16);
    clock_.advance(5000);
    ASSERT_TRUE(c.sync(4, 7200));
    clock_.advance(1000);
    // Without a new starting point in sync this tick would report 6000 ms and end at 7296.
    EXPECT_EQ(c.tick(), 1000u);
    EXPECT_EQ(c.second_, 7216u);
}

TEST(GameDate, ChecksAndDayOfYear) {
    struct Case {
        uint32_t year, month, dayOfMonth, hour, minute;
        bool ok;
        uint32_t day, second;
    } cases[] = {
        {0, 1, 1, 0, 0, false, 0, 0},
        {1, 0, 1, 0, 0, false, 0, 0},
        {1, 13, 1, 0, 0, false, 0, 0},
        {1, 1, 0, 0, 0, false, 0, 0},
        {1, 1, 31, 0, 0, false, 0, 0},
        {1, 1, 1, 24, 0, false, 0, 0},
        {1, 1, 1, 0, 60, false, 0, 0},
        {1, 1, 1, 0, 0, true, 0, 0},
        {1, 12, 30, 23, 59, true, 359, 23 * 3600 + 59 * 60},
        {2, 1, 2, 0, 0, true, 1, 0},  // a later year lands in the same range
        {7, 6, 15, 12, 30, true, 164, 45000},
    };
    for (const Case& k : cases) {
        uint32_t day = 99, second = 99;
        EXPECT_EQ(gameDayOfDate(k.year, k.month, k.dayOfMonth, k.hour, k.minute, day, second), k.ok)
            << k.year << "-" << k.month << "-" << k.dayOfMonth << " " << k.hour << ":" << k.minute;
        if (k.ok) {
            // Months have 30 days and the result counts from 0: month 6, day 15 gives 5 x 30 + 14
            // = 164.
            EXPECT_EQ(day, k.day);
            EXPECT_EQ(second, k.second);
        }
    }
    Platform::FakeClock fake;
    fake.install();
    // Built at speed 48 so that the 16 read back below can only come from setByDate.
    GameClock c(0, 0, 48);
    EXPECT_TRUE(c.setByDate(2, 1, 2, 6, 0));
    EXPECT_EQ(c.day_, 1u);
    EXPECT_EQ(c.second_, 21600u);
    EXPECT_EQ(c.speed_, 16u);
    EXPECT_FALSE(c.setByDate(1, 1, 1, 24, 0));
    EXPECT_EQ(c.second_, 21600u);
    Platform::setClockForTest(nullptr);
}

TEST(DaySlot, EqualsTheFloatFormForEverySecondAndClampsTheLast) {
    for (uint32_t s = 0; s < GameClock::SECONDS_PER_DAY; ++s) {
        DaySlot d = daySlotOf(s);
        // The factor is about 1/1800, one slot being half an hour. The slot must match exactly at
        // each second, while the fraction gets a tolerance for float rounding.
        float t = 0.00055555557f * static_cast<float>(s);
        ASSERT_EQ(d.slot, static_cast<int>(t)) << s;
        ASSERT_NEAR(d.fraction, t - static_cast<float>(d.slot), 1e-3f) << s;
        ASSERT_EQ(d.next, (d.slot + 1) % 48);
    }
    // Second 86400 would fall in slot 48, past a 48-slot table, so it gives the same result as
    // 86399.
    struct Case {
        uint32_t second;
        int slot, next;
        float fraction;
    } cases[] = {{1799, 0, 1, 1799.0f / 1800},
                 {1800, 1, 2, 0},
                 {86399, 47, 0, 1799.0f / 1800},
                 {86400, 47, 0, 1799.0f / 1800}};
    for (const Case& k : cases) {
        DaySlot d = daySlotOf(k.second);
        EXPECT_EQ(d.slot, k.slot) << k.second;
        EXPECT_EQ(d.next, k.next);
        EXPECT_FLOAT_EQ(d.fraction, k.fraction);
    }
}

}  // namespace
