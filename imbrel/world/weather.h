#pragma once
// The map's weather schedule: one code per game hour of a ten-day cycle (game day mod 10), read from
// data/sky/map/weather<map>.txt. Tens digit 1 is rain, 2 snow, anything else clear; the units digit
// is the strength. The weather switches rain and snow on a change of code and hides the lens flare
// while they fall; the weather detail option sets their densities and the fog's start factor.
#include <cstdint>

class Rain;
class Snow;
class WeatherWorld;
namespace Vantrel {
class ConfigScriptFile;
}

class Weather {
public:
    static constexpr int DAYS = 10;
    static constexpr int HOURS = 24;

    static Weather& instance();
    Weather(Rain& rain, Snow& snow, WeatherWorld& world);

    // The schedule of `currentMapId`; then the densities by the weather option and the code of the
    // game clock's time applied. Failures go to the error log; the densities and codes then stay.
    bool load();
    bool loadFrom(Vantrel::ConfigScriptFile& script);
    // Acts on a change of the current code.
    void apply();
    // The world tick's lookup (outdoors, every 120 ticks): the code of this time, then apply.
    void lookUp(uint32_t day, uint32_t second);

    // The schedule's code for a game day and second. Second 86400 (which the clock accepts) reads
    // hour 23: hour 24 would be the next day's first code, or past the table on cycle day 9.
    uint8_t codeAt(uint32_t day, uint32_t second) const;
    uint8_t code(int day, int hour) const { return codes_[day][hour]; }
    uint8_t currentCode() const { return currentCode_; }
    void setCurrentCode(uint8_t c) { currentCode_ = c; }
    uint8_t appliedCode() const { return appliedCode_; }
    int weatherDetail() const { return weatherDetail_; }

private:
    Rain& rain_;
    Snow& snow_;
    WeatherWorld& world_;
    // Zero at start; a short day line leaves the rest of its row as it stood.
    uint8_t codes_[DAYS][HOURS] = {};
    uint8_t currentCode_ = 0;
    uint8_t appliedCode_ = 0;
    int weatherDetail_ = 1;
};
