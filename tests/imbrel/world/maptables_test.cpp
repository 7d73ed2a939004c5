// The current map's number, code and its three tables, read from a packed archive.
#include <gtest/gtest.h>

#include "imbrel/world/gameclock.h"
#include "imbrel/world/maptables.h"
#include "tools/mkdata/skywriter.h"
#include "vantrel/io/vfile.h"
#include "worldfixture.h"

namespace {

using MkData::encodeMapInfo;
using MkData::encodeNpcPlacements;
using MkData::encodeRegionTable;

// GoogleTest builds a new fixture, and so a new archive and log, for every test, but the tables
// and the current map number are globals. Setting map 7 first makes the paths under data/map007
// the ones the loader asks for, and the clearing afterwards keeps one test's tables from reaching
// the next.
struct MapTablesTest : ::testing::Test {
    void SetUp() override { setCurrentMapNumber(7); }
    void TearDown() override { clearMapTables(); }
    // Opens the archive as its last step, so a test calls this once, before loadMapTables. Passing
    // withNpcs as false leaves the placement file out altogether, which is a different case from
    // an empty one.
    void addTables(std::vector<uint8_t> regions, std::vector<uint8_t> npcs, bool withNpcs = true) {
        // Each entry is index, x, z and the enabled flag. Point 1 is present but disabled, so
        // tests can tell a skipped point from a missing one.
        archive.add("data/map007/map007.bin",
                    encodeMapInfo({{0, 100, 200, true}, {1, 500, 500, false}, {3, -40, 8, true}}));
        archive.add("data/map007/regiontable007.bin", std::move(regions));
        if (withNpcs) archive.add("data/map007/npc007.arr", std::move(npcs));
        archive.open();
    }
    WorldArchive archive;
    ErrorLogLines log;
};

TEST(MapNumber, CodeHasThreeDigits) {
    struct Case {
        int id;
        const char* code;
    } cases[] = {{7, "007"}, {215, "215"}, {0, "000"}, {90, "090"}};
    for (const Case& c : cases) {
        setCurrentMapNumber(c.id);
        EXPECT_STREQ(currentMapCode, c.code);
        EXPECT_EQ(currentMapId, c.id);
    }
    // The loop above ends on map 90, and the path is built from the current code, so the number is
    // set again here.
    setCurrentMapNumber(7);
    EXPECT_EQ(mapFilePath("npc", ".arr"), "data/map007/npc007.arr");
}

TEST_F(MapTablesTest, ReadsAllThreeTablesOfTheCurrentCode) {
    // 40 bytes: two records and an ignored tail of 8.
    addTables(encodeRegionTable({{"north", 0}, {"arena", RegionInfo::KIND_OPEN_FIGHT}}),
              encodeNpcPlacements({90.0f, -45.5f}, 8));
    // A leftover region number, there to show that a load puts it back to 0.
    currentRegion = 5;
    ASSERT_TRUE(loadMapTables());
    EXPECT_EQ(currentRegion, 0);
    EXPECT_FLOAT_EQ(mapPoints[0][0], 100);
    EXPECT_FLOAT_EQ(mapPoints[0][1], 0);
    EXPECT_FLOAT_EQ(mapPoints[0][2], 200);
    // The third entry carries index 3 and lands in slot 3, so the index decides the slot, not the
    // order in the list.
    EXPECT_FLOAT_EQ(mapPoints[3][0], -40);
    EXPECT_TRUE(mapInfo.pointEnabled(3));
    EXPECT_FALSE(mapInfo.pointEnabled(1));
    EXPECT_EQ(regionTable[1].name(), "arena");
    EXPECT_EQ(regionTable[1].kind(), 2u);
    // 40 bytes hold two whole 16-byte records; the 8 left over must not become a third.
    ASSERT_EQ(npcPlacements.size(), 2u);
    EXPECT_FLOAT_EQ(npcPlacements[1].facingDegrees, -45.5f);
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(MapTablesTest, ShortRegionTableClearsEverything) {
    std::vector<uint8_t> regions = encodeRegionTable({{"north", 2}});
    regions.resize(1535);
    addTables(regions, encodeNpcPlacements({1.0f}));
    ASSERT_FALSE(loadMapTables());
    EXPECT_TRUE(log.has("[data/map007/regiontable007.bin] file read error."));
    // Point 0 is enabled in the map file, so false here shows that a failed region read leaves no
    // map data behind either.
    EXPECT_FALSE(mapInfo.pointEnabled(0));
    EXPECT_EQ(regionTable[0].kind(), 0u);
    EXPECT_TRUE(npcPlacements.empty());
}

TEST_F(MapTablesTest, MissingNpcFileKeepsMapAndRegions) {
    addTables(encodeRegionTable({{"north", 2}}), {}, false);
    // False does not mean empty tables: with only the placements missing, the map points and
    // regions stay filled.
    EXPECT_FALSE(loadMapTables());
    EXPECT_TRUE(log.has("[data/map007/npc007.arr] file open error."));
    EXPECT_TRUE(mapInfo.pointEnabled(0));
    EXPECT_FLOAT_EQ(mapPoints[0][2], 200);
    EXPECT_EQ(regionTable[0].kind(), 2u);
    EXPECT_TRUE(npcPlacements.empty());
}

TEST_F(MapTablesTest, MissingMapFileLeavesTablesEmpty) {
    archive.add("data/map007/regiontable007.bin", encodeRegionTable({{"north", 2}}));
    archive.open();
    // Marks a region by hand, as if left from an earlier load, so that the clearing can be seen.
    regionTable[4].bytes[40] = 9;
    EXPECT_FALSE(loadMapTables());
    EXPECT_TRUE(log.has("[data/map007/map007.bin] file open error."));
    EXPECT_EQ(regionTable[4].kind(), 0u);
}

TEST_F(MapTablesTest, FirstEnabledPointInIndexOrderWithinFiftyUnits) {
    addTables(encodeRegionTable({}), encodeNpcPlacements({}));
    ASSERT_TRUE(loadMapTables());
    // Point 0 at (100, 200), point 3 at (-40, 8), point 1 disabled at (500, 500).
    struct Case {
        float x, z;
        bool found;
        int index;
    } cases[] = {
        {100, 170, true, 0},                             // 30 units from point 0
        {-40, 18, true, 3},                              // 10 units from point 3
        {100, 250, false, -1},                           // exactly 50 units: none
        {100, 249.99f, true, 0}, {500, 500, false, -1},  // on the disabled point
    };
    for (const Case& c : cases) {
        // Starts at -1 because a failed search must leave the caller's index untouched.
        int index = -1;
        EXPECT_EQ(findMapPointInReach(c.x, c.z, index), c.found) << c.x << "," << c.z;
        EXPECT_EQ(index, c.index);
    }
}

TEST_F(MapTablesTest, ClockSyncByDateLeavesTheMapAlone) {
    addTables(encodeRegionTable({{"north", 2}}), encodeNpcPlacements({1.0f}));
    ASSERT_TRUE(loadMapTables());
    // Set to true so that a sync which reset the indoor flag would be noticed.
    indoorMap = true;
    ASSERT_TRUE(gameClock.set(0, 0, 16));
    EXPECT_FALSE(syncClockByDate(1, 13, 1, 0));
    EXPECT_FALSE(syncClockByDate(1, 1, 1, 24));
    EXPECT_EQ(gameClock.second_, 0u);
    EXPECT_TRUE(syncClockByDate(2, 3, 5, 7));  // a later year: day 64 of the repeating year
    // Months count 30 days: two full months and four days give 2 * 30 + 4 = 64, and year 2 adds
    // nothing.
    EXPECT_EQ(gameClock.day_, 64u);
    EXPECT_EQ(gameClock.second_, 7u * 3600);
    EXPECT_EQ(currentMapId, 7);
    EXPECT_STREQ(currentMapCode, "007");
    EXPECT_TRUE(indoorMap);
    EXPECT_EQ(regionTable[0].kind(), 2u);
    EXPECT_EQ(npcPlacements.size(), 1u);
    // The flag is a global, so it is put back for the tests that follow.
    indoorMap = false;
}

// Runs without the fixture, on files held in memory, and therefore clears the tables itself before
// and after.
TEST(MapTablesOrder, FirstPointWinsOverANearerOne) {
    clearMapTables();
    Vantrel::DiskFile map, regions, npcs;
    // From the origin, point 0 is 30 units away and point 3 only 10. Both are within 50, so the
    // result depends on index order alone.
    std::vector<uint8_t> m = encodeMapInfo({{0, 30, 0, true}, {3, 10, 0, true}});
    std::vector<uint8_t> r = encodeRegionTable({});
    std::vector<uint8_t> n = encodeNpcPlacements({});
    map.openMemory(m.data(), static_cast<uint32_t>(m.size()), Vantrel::FILE_READ);
    regions.openMemory(r.data(), static_cast<uint32_t>(r.size()), Vantrel::FILE_READ);
    npcs.openMemory(n.data(), static_cast<uint32_t>(n.size()), Vantrel::FILE_READ);
    const std::string names[3] = {"m", "r", "n"};
    ASSERT_TRUE(loadMapTablesFrom(map, regions, npcs, names));
    int index = -1;
    ASSERT_TRUE(findMapPointInReach(0, 0, index));
    EXPECT_EQ(index, 0);
    clearMapTables();
}

}  // namespace
