#pragma once
// The game calendar: a day of the 360-day game year and a second of the 86,400-second game day,
// advancing at `speed_` game seconds per real second. `gameClock` is the one clock; the sky, lights,
// weather, area sounds and animated layers read its fields directly.
//
// Real time comes from Platform::timeGetTime (tests install a FakeClock).
#include <cstdint>

class GameClock {
public:
    static constexpr uint32_t SECONDS_PER_DAY = 86400;
    static constexpr uint32_t LAST_DAY = 360;
    // Longest real gap a tick accepts (about 5.5 days); longer gaps lose their time.
    static constexpr uint32_t MAX_ADVANCE_MS = 480000000;

    GameClock(uint32_t day, uint32_t second, uint32_t speed);

    // Refuses (changing nothing) day > 360, second > 86400 or a speed gameSpeedDivisor rejects.
    bool set(uint32_t day, uint32_t second, uint32_t speed);
    // What set accepts, asked before anything else changes.
    static bool accepts(uint32_t day, uint32_t second, uint32_t speed);
    // The calendar date at speed 16; see gameDayOfDate.
    bool setByDate(uint32_t year, uint32_t month, uint32_t dayOfMonth, uint32_t hour, uint32_t minute);
    // The server's hourly correction: kept when the same day and within five real seconds.
    bool sync(uint32_t day, uint32_t second);
    // Real milliseconds since the previous tick, 0 when the advance was refused.
    uint32_t tick();
    bool advance(uint32_t realMs);

    uint32_t day_;
    uint32_t second_;
    uint32_t speed_;
    uint32_t msRemainder_ = 0;
    int32_t lastTime_;
    // Set by the light editor: ticks measure time without moving the calendar.
    bool held_ = false;
    uint32_t lastElapsed_ = 0;
};

extern GameClock gameClock;

// 48 / speed for 1, 2, 3, 4, 6, 8, 12, 16, 24, 48; 0 for any other speed.
int gameSpeedDivisor(uint32_t speed);

// The date checks shared by every date-driven setting: year != 0, month 1-12, day 1-30, hour <= 23,
// minute <= 59. The day of the year is (month - 1) * 30 + (dayOfMonth - 1): the calendar repeats
// every year, so a server date in a later year lands in the same 0-359 range instead of past the
// clock's last day.
bool gameDayOfDate(uint32_t year, uint32_t month, uint32_t dayOfMonth, uint32_t hour, uint32_t minute,
                   uint32_t& day, uint32_t& second);

// One slot of a 48-slot time-of-day table: slot = second / 1800, next = slot + 1 (0 after 47),
// fraction = (second mod 1800) / 1800. Second 86400 (which `set` accepts) reads as 86399 so no
// table is read past its last slot.
struct DaySlot {
    int slot;
    int next;
    float fraction;
};
DaySlot daySlotOf(uint32_t second);
// a + (b - a) * f, the blend every table uses between a slot and the next.
inline float blendSlots(float a, float b, float f) {
    return a + (b - a) * f;
}
