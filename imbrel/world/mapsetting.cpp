/*
 * Switches the game to another map by a fixed sequence: check the arguments, set the map number
 * and code, fix the indoor flag and clock, then load or notify each dependent system. That
 * sequence runs against MapSettingParts, whose virtual methods forward to the game's own objects,
 * so a subclass can replace any of them. The date variants only convert their date and join the
 * same path.
 */
#include "imbrel/world/mapsetting.h"

#include "imbrel/world/fog.h"
#include "imbrel/world/gameclock.h"
#include "imbrel/world/maptables.h"
#include "imbrel/world/precipitation.h"
#include "imbrel/world/sky.h"
#include "imbrel/world/soundtable.h"
#include "imbrel/world/terrain.h"
#include "imbrel/world/terrainloader.h"
#include "imbrel/world/terrainmanager.h"
#include "imbrel/world/weather.h"
#include "imbrel/world/wind.h"
#include "tovask/terrorlog.h"

bool MapSettingParts::setLoaderMap(const char* code) {
    return TerrainLoader::instance().setMap(code);
}

void MapSettingParts::loadSoundTables() {
    soundTable.load();
}

void MapSettingParts::resetMapGrid() {
    GadGrid::resetMapGrid();
}

void MapSettingParts::setSkyIndoor(bool indoor) {
    Sky::instance().setIndoor(indoor);
}

bool MapSettingParts::loadSky() {
    return Sky::instance().load();
}

void MapSettingParts::setTerrainIndoor(bool indoor) {
    TerrainManager::instance().setIndoor(indoor);
}

void MapSettingParts::setFlareHidden(bool hidden) {
    WeatherWorld::game().setFlareHidden(hidden);
}

bool MapSettingParts::loadWeather() {
    return Weather::instance().load();
}

bool MapSettingParts::loadWind() {
    return Wind::instance().load();
}

Fog& MapSettingParts::fog() {
    return Fog::instance();
}

MapSettingParts& MapSettingParts::game() {
    static MapSettingParts parts;
    return parts;
}

bool setMapAndTime(int mapId, uint32_t day, uint32_t second, uint32_t speed) {
    return setMapAndTime(MapSettingParts::game(), mapId, day, second, speed);
}

bool setMapAndTime(MapSettingParts& parts, int mapId, uint32_t day, uint32_t second, uint32_t speed) {
    // The number comes from the server; past 999 the code would overrun its three digits.
    if (mapId < 0 || mapId > 999) {
        Tovask::writeErrorLog("Map set ERROR\n");
        return false;
    }
    if (!GameClock::accepts(day, second, speed)) {
        Tovask::writeErrorLog("time set ERROR\n");
        return false;
    }
    // Has to come first: it writes currentMapCode, which the loader call takes and from which
    // loadMapTables builds its paths. If the loader then refuses the code, the new number stays
    // while the flag and clock keep their old values.
    setCurrentMapNumber(mapId);
    if (!parts.setLoaderMap(currentMapCode)) {
        Tovask::writeErrorLog("Map[%s][%d] set ERROR \n", currentMapCode, mapId);
        return false;
    }
    // Map 200 keeps the previous map's state.
    if (mapId > 200) {
        indoorMap = true;
        parts.setFlareHidden(true);
    } else if (mapId < 200) {
        indoorMap = false;
        parts.setFlareHidden(false);
    }
    gameClock.set(day, second, speed);
    // The result is not checked, so a map with absent tables is still entered, with the failure
    // only logged.
    loadMapTables();
    parts.loadSoundTables();
    parts.resetMapGrid();
    parts.setSkyIndoor(indoorMap);
    parts.setTerrainIndoor(indoorMap);
    // The fog's precipitation reduction follows the indoor flag now, even when the weather load that
    // would also re-apply it fails.
    parts.fog().reapplyDistance();
    // The first failure ends the sequence: without weather, neither sky nor wind is loaded.
    if (!parts.loadWeather()) return false;
    if (!parts.loadSky()) return false;
    return parts.loadWind();
}

bool setMapByDate(int mapId, uint32_t year, uint32_t month, uint32_t dayOfMonth, uint32_t hour,
                  uint32_t minute) {
    return setMapByDate(MapSettingParts::game(), mapId, year, month, dayOfMonth, hour, minute);
}

bool setMapByDate(MapSettingParts& parts, int mapId, uint32_t year, uint32_t month, uint32_t dayOfMonth,
                  uint32_t hour, uint32_t minute) {
    uint32_t day = 0, second = 0;
    // The conversion comes before any change, so a refused date leaves the current map as it was.
    if (!gameDayOfDate(year, month, dayOfMonth, hour, minute, day, second)) return false;
    return setMapAndTime(parts, mapId, day, second, 16);
}
