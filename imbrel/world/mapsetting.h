#pragma once
// Making a map current: its number and code, the indoor flag, the game clock, the map's tables and
// sound tables, and the terrain loader, sky, weather and wind loaded for it. Used by world entry
// (through setMapByDate), the select screen's background, the local test mode and the light tool.
// Main thread only.
#include <cstdint>

class Fog;

// The parts a map setting loads or tells, each the game's own by default.
class MapSettingParts {
public:
    virtual ~MapSettingParts() = default;
    // The map's block list.
    virtual bool setLoaderMap(const char* code);
    virtual void loadSoundTables();
    virtual void resetMapGrid();
    virtual void setSkyIndoor(bool indoor);
    virtual void setTerrainIndoor(bool indoor);
    virtual void setFlareHidden(bool hidden);
    virtual bool loadWeather();
    virtual bool loadSky();
    virtual bool loadWind();
    virtual Fog& fog();

    static MapSettingParts& game();
};

// Refuses (writing "Map set ERROR\n") a map number outside 0 to 999, whose code would not fit its
// three digits, and (writing "time set ERROR\n") a time the game clock would refuse, both before
// anything changes, so a bad time never leaves the new map with the old clock and tables.
bool setMapAndTime(int mapId, uint32_t day, uint32_t second, uint32_t speed);
bool setMapAndTime(MapSettingParts& parts, int mapId, uint32_t day, uint32_t second, uint32_t speed);
// The server's date at clock speed 16; a date gameDayOfDate refuses changes nothing.
bool setMapByDate(int mapId, uint32_t year, uint32_t month, uint32_t dayOfMonth, uint32_t hour,
                  uint32_t minute);
bool setMapByDate(MapSettingParts& parts, int mapId, uint32_t year, uint32_t month, uint32_t dayOfMonth,
                  uint32_t hour, uint32_t minute);
