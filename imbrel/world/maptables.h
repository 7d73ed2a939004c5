#pragma once
// The current map: its number and three-digit code (which name every per-map file), the indoor flag,
// the region the local player stands in, and the map's three small tables read from
// data/map<code>/: map points (map<code>.bin), regions (regiontable<code>.bin) and NPC facings
// (npc<code>.arr). Main thread only.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "imbrel/data/recordbytes.h"

namespace Vantrel {
class DiskFile;
}

// The first 328 bytes of map<code>.bin, kept as read.
struct MapInfo {
    static constexpr size_t SIZE = 328;
    static constexpr int POINTS = 16;
    uint8_t bytes[SIZE];

    float pointX(int i) const { return RecordBytes::f32(bytes, 8 + 8 * static_cast<size_t>(i)); }
    float pointZ(int i) const { return RecordBytes::f32(bytes, 12 + 8 * static_cast<size_t>(i)); }
    bool pointEnabled(int i) const { return RecordBytes::u32(bytes, 136 + 4 * static_cast<size_t>(i)) != 0; }
};
static_assert(RecordBytes::fits(136 + 4 * 15, 4, MapInfo::SIZE));

// One 48-byte record of regiontable<code>.bin.
struct RegionInfo {
    static constexpr size_t SIZE = 48;
    // Players of different factions may attack each other in a region of this kind.
    static constexpr uint32_t KIND_OPEN_FIGHT = 2;
    uint8_t bytes[SIZE];

    std::string_view name() const { return RecordBytes::text(bytes, 0, 40); }
    uint32_t kind() const { return RecordBytes::u32(bytes, 40); }
};
static_assert(RecordBytes::fits(40, 4, RegionInfo::SIZE));

struct NpcPlacement {
    static constexpr size_t SIZE = 16;
    float facingDegrees;
};

constexpr int MAP_REGIONS = 32;

extern int currentMapId;
extern char currentMapCode[4];
extern bool indoorMap;
extern uint8_t currentRegion;
extern MapInfo mapInfo;
extern float mapPoints[MapInfo::POINTS][3];
extern RegionInfo regionTable[MAP_REGIONS];
// Indexed by NPC actor id.
extern std::vector<NpcPlacement> npcPlacements;

// Records the map's number and writes its code ("%d%d%d" of the hundreds, tens and units; map 7 is
// "007"). Numbers above 999 keep only their last three digits' places as the formula gives them.
void setCurrentMapNumber(int mapId);
// data/map<code>/<stem><code><extension>.
std::string mapFilePath(const char* stem, const char* extension);

// Reads the three tables of `currentMapCode`. A missing or short map or region table leaves every
// table empty; a missing npc.arr keeps the two tables just read. Failures go to the error log.
bool loadMapTables();
// The same over files already open (a file that is not open counts as missing); `names` are the
// three paths for the messages.
bool loadMapTablesFrom(Vantrel::DiskFile& map, Vantrel::DiskFile& regions, Vantrel::DiskFile& npcs,
                       const std::string names[3]);
void clearMapTables();

// The server's hourly clock: the date checks of gameDayOfDate without the minute, then
// GameClock::sync on `gameClock`. The map and its tables are not touched.
bool syncClockByDate(uint32_t year, uint32_t month, uint32_t dayOfMonth, uint32_t hour);

// The first enabled map point (in index order, not the nearest) closer than 50 units on the ground
// to the local player at (x, z).
bool findMapPointInReach(float playerX, float playerZ, int& index);
