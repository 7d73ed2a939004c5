/*
 * Holds the current map's number and code and the tables read for it, as globals shared with the
 * rest of the game. setCurrentMapNumber must run before loadMapTables, because the file paths are
 * built from the code. Loading starts by clearing the tables, so a failed load never leaves the
 * previous map's data behind.
 */
#include "imbrel/world/maptables.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "imbrel/world/gameclock.h"
#include "tovask/terrorlog.h"
#include "vantrel/io/vfile.h"

int currentMapId = 0;
char currentMapCode[4] = {'0', '0', '0', '\0'};
bool indoorMap = false;
uint8_t currentRegion = 0;
MapInfo mapInfo{};
float mapPoints[MapInfo::POINTS][3] = {};
RegionInfo regionTable[MAP_REGIONS] = {};
std::vector<NpcPlacement> npcPlacements;

void setCurrentMapNumber(int mapId) {
    currentMapId = mapId;
    int digits[3] = {mapId / 100, mapId / 10 % 10, mapId % 10};
    // Reduces whatever comes in to a decimal digit: 37 gives "037", 1234 gives "234", and -5 gives
    // "005".
    for (int i = 0; i < 3; ++i) currentMapCode[i] = static_cast<char>('0' + (digits[i] % 10 + 10) % 10);
    currentMapCode[3] = '\0';
}

// For map 37, the stem "map" and ".bin" give "data/map037/map037.bin".
std::string mapFilePath(const char* stem, const char* extension) {
    std::string code(currentMapCode);
    return "data/map" + code + "/" + stem + code + extension;
}

void clearMapTables() {
    std::memset(&mapInfo, 0, sizeof mapInfo);
    std::memset(mapPoints, 0, sizeof mapPoints);
    std::memset(regionTable, 0, sizeof regionTable);
    currentRegion = 0;
    npcPlacements.clear();
    // clear alone would keep the old map's storage allocated.
    npcPlacements.shrink_to_fit();
}

// A file that does not open keeps what was loaded before it, so a map without placements still has
// its info and regions. A failed read clears everything, since it may have left a table half
// filled.
bool loadMapTablesFrom(Vantrel::DiskFile& map, Vantrel::DiskFile& regions, Vantrel::DiskFile& npcs,
                       const std::string names[3]) {
    clearMapTables();
    auto readWhole = [&](Vantrel::DiskFile& file, const std::string& name, void* into, uint32_t size) {
        if (!file.isOpen()) {
            Tovask::writeErrorLog("[%s] file open error.\n", name.c_str());
            return false;
        }
        if (!file.read(into, size)) {
            Tovask::writeErrorLog("[%s] file read error.\n", name.c_str());
            clearMapTables();
            return false;
        }
        return true;
    };
    if (!readWhole(map, names[0], mapInfo.bytes, MapInfo::SIZE)) return false;
    if (!readWhole(regions, names[1], regionTable, sizeof regionTable)) return false;
    // The stored points have only x and z, so height is set to 0.
    for (int i = 0; i < MapInfo::POINTS; ++i) {
        mapPoints[i][0] = mapInfo.pointX(i);
        mapPoints[i][1] = 0.0f;
        mapPoints[i][2] = mapInfo.pointZ(i);
    }
    if (!npcs.isOpen()) {
        Tovask::writeErrorLog("[%s] file open error.\n", names[2].c_str());
        return false;
    }
    uint32_t count = npcs.size() / NpcPlacement::SIZE;  // a shorter tail is ignored
    npcPlacements.resize(count);
    for (uint32_t k = 0; k < count; ++k) {
        uint8_t record[NpcPlacement::SIZE];
        if (!npcs.read(record, sizeof record)) {
            Tovask::writeErrorLog("[%s] file read error.\n", names[2].c_str());
            clearMapTables();
            return false;
        }
        // Of each record only the float at byte 12 is taken here.
        npcPlacements[k].facingDegrees = RecordBytes::f32(record, 12);
    }
    return true;
}

bool loadMapTables() {
    const std::string names[3] = {mapFilePath("map", ".bin"), mapFilePath("regiontable", ".bin"),
                                  mapFilePath("npc", ".arr")};
    Vantrel::DiskFile map(names[0].c_str(), Vantrel::FILE_READ);
    Vantrel::DiskFile regions(names[1].c_str(), Vantrel::FILE_READ);
    Vantrel::DiskFile npcs(names[2].c_str(), Vantrel::FILE_READ);
    return loadMapTablesFrom(map, regions, npcs, names);
}

// Minutes are passed as 0, so the clock syncs to the full hour. False means either the date or the
// sync was refused.
bool syncClockByDate(uint32_t year, uint32_t month, uint32_t dayOfMonth, uint32_t hour) {
    uint32_t day = 0, second = 0;
    if (!gameDayOfDate(year, month, dayOfMonth, hour, 0, day, second)) return false;
    return gameClock.sync(day, second);
}

// Returns the first enabled point in table order, not the nearest, and leaves `index` alone if
// there is none.
bool findMapPointInReach(float playerX, float playerZ, int& index) {
    for (int i = 0; i < MapInfo::POINTS; ++i) {
        if (!mapInfo.pointEnabled(i)) continue;
        float dx = playerX - mapPoints[i][0];
        float dz = playerZ - mapPoints[i][2];
        // Squared reach of 50: offsets of 30 and 40 give exactly 2500 and are just outside.
        if (dx * dx + dz * dz < 2500.0f) {
            index = i;
            return true;
        }
    }
    return false;
}
