/*
 * Turns elapsed real time into a game calendar: a tick measures the milliseconds since the last
 * stored time, scales them by the speed and carries whole seconds into days. A day and second set
 * directly or derived from a date pass one range check, and a server correction moves the clock
 * only when it has drifted too far. A set, an applied correction and a tick each restart the
 * measurement, so no real time counts twice.
 */
#include "imbrel/world/gameclock.h"

#include "platform/pclock.h"

GameClock gameClock(0, 0, 16);

// The listed speeds divide 48 exactly, so speed 16 gives 3. The 0 for other speeds, speed 0
// included, is what makes accepts refuse them.
int gameSpeedDivisor(uint32_t speed) {
    switch (speed) {
        case 1:
        case 2:
        case 3:
        case 4:
        case 6:
        case 8:
        case 12:
        case 16:
        case 24:
        case 48:
            return static_cast<int>(48 / speed);
        default:
            return 0;
    }
}

GameClock::GameClock(uint32_t day, uint32_t second, uint32_t speed)
    : day_(day), second_(second), speed_(speed), lastTime_(static_cast<int32_t>(Platform::timeGetTime())) {}

bool GameClock::accepts(uint32_t day, uint32_t second, uint32_t speed) {
    return day <= LAST_DAY && second <= SECONDS_PER_DAY && speed <= 48 && gameSpeedDivisor(speed) != 0;
}

bool GameClock::set(uint32_t day, uint32_t second, uint32_t speed) {
    if (!accepts(day, second, speed)) return false;
    day_ = day;
    second_ = second;
    speed_ = speed;
    lastTime_ = static_cast<int32_t>(Platform::timeGetTime());
    return true;
}

bool gameDayOfDate(uint32_t year, uint32_t month, uint32_t dayOfMonth, uint32_t hour, uint32_t minute,
                   uint32_t& day, uint32_t& second) {
    if (year == 0 || month < 1 || month > 12 || dayOfMonth < 1 || dayOfMonth > 30 || hour > 23 || minute > 59)
        return false;
    // Both parts count from zero: month 3, day 5 gives 2 * 30 + 4 = 64.
    day = (month - 1) * 30 + (dayOfMonth - 1);
    second = hour * 3600 + minute * 60;
    return true;
}

bool GameClock::setByDate(uint32_t year, uint32_t month, uint32_t dayOfMonth, uint32_t hour,
                          uint32_t minute) {
    uint32_t day = 0, second = 0;
    if (!gameDayOfDate(year, month, dayOfMonth, hour, minute, day, second)) return false;
    return set(day, second, 16);
}

bool GameClock::sync(uint32_t day, uint32_t second) {
    if (day > LAST_DAY || second > SECONDS_PER_DAY) return false;
    // Signed difference of the unsigned fields: a server second below ours must not wrap to 4e9.
    int64_t gap = static_cast<int64_t>(second_) - static_cast<int64_t>(second);
    if (gap < 0) gap = -gap;
    // At speed 16 the tolerance is 80 game seconds. A differing day number is applied whatever the
    // gap in seconds.
    if (day == day_ && gap <= 5 * static_cast<int64_t>(speed_)) return true;
    day_ = day;
    second_ = second;
    lastTime_ = static_cast<int32_t>(Platform::timeGetTime());
    return true;
}

uint32_t GameClock::tick() {
    uint32_t now = Platform::timeGetTime();
    // Unsigned subtraction survives the wrap of the millisecond counter: from 4294967290 to 4 is
    // 10 ms.
    uint32_t elapsed = now - static_cast<uint32_t>(lastTime_);
    lastElapsed_ = elapsed;
    // Stored before the held and refused exits, so time that passed while held is not made up by a
    // later tick.
    lastTime_ = static_cast<int32_t>(now);
    if (held_) return elapsed;
    if (!advance(elapsed)) {
        lastElapsed_ = 0;
        return 0;
    }
    return elapsed;
}

bool GameClock::advance(uint32_t realMs) {
    if (realMs > MAX_ADVANCE_MS) return false;
    // 480,000,000 ms at speed 48 is past 32 bits.
    uint64_t total = static_cast<uint64_t>(realMs) * speed_ + msRemainder_;
    // The leftover thousandths carry over, or short frames would lose time: at speed 16, 100 ms is
    // 1600, one second and 600 kept; the next 100 ms makes 2200, two seconds and 200 kept.
    msRemainder_ = static_cast<uint32_t>(total % 1000);
    uint64_t second = second_ + total / 1000;
    if (second >= SECONDS_PER_DAY) {
        uint64_t day = day_ + second / SECONDS_PER_DAY;
        second %= SECONDS_PER_DAY;
        // A long gap can pass several years; the calendar only ever shows days 1-360 after rolling.
        while (day > LAST_DAY) day -= LAST_DAY;
        day_ = static_cast<uint32_t>(day);
    }
    second_ = static_cast<uint32_t>(second);
    return true;
}

DaySlot daySlotOf(uint32_t second) {
    if (second >= GameClock::SECONDS_PER_DAY) second = GameClock::SECONDS_PER_DAY - 1;
    DaySlot s;
    // Second 45900 gives slot 25, next 26 and fraction 900 / 1800 = 0.5.
    s.slot = static_cast<int>(second / 1800);
    s.next = s.slot == 47 ? 0 : s.slot + 1;
    s.fraction = static_cast<float>(second % 1800) / 1800.0f;
    return s;
}
