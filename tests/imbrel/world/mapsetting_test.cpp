// Making a map current: the order of its loads, the indoor flag with the flare, rain and fog across
// indoor and outdoor maps, and the refusals that change nothing.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "imbrel/world/fog.h"
#include "imbrel/world/gameclock.h"
#include "imbrel/world/mapsetting.h"
#include "imbrel/world/maptables.h"
#include "imbrel/world/precipitation.h"
#include "imbrel/world/weather.h"
#include "tools/mkdata/skywriter.h"
#include "worldfixture.h"

namespace {

class MapSettingWorld : public WeatherWorld {
public:
    void playRainSound() override { sounds += "play "; }
    void stopRainSound() override { sounds += "stop "; }
    Fog& fog() override { return fogOfTest; }
    void setFlareHidden(bool hidden) override { flare = hidden; }
    bool flareHidden() const override { return flare; }
    bool flare = false;
    std::string sounds;
    Fog fogOfTest;
};

// The loads a map setting asks for, in a journal; the weather is a real one over the test's archive.
class RecordingMapParts : public MapSettingParts {
public:
    RecordingMapParts(MapSettingWorld& world, Weather& weather) : world_(world), weather_(weather) {}
    bool setLoaderMap(const char* code) override {
        journal.push_back(std::string("blocks ") + code);
        return blockLists.count(code) != 0;
    }
    void loadSoundTables() override { journal.push_back(std::string("sounds ") + currentMapCode); }
    void resetMapGrid() override { journal.push_back("grid"); }
    void setSkyIndoor(bool indoor) override { journal.push_back("sky indoor " + std::to_string(indoor)); }
    void setTerrainIndoor(bool indoor) override {
        journal.push_back("terrain indoor " + std::to_string(indoor));
    }
    void setFlareHidden(bool hidden) override { world_.setFlareHidden(hidden); }
    bool loadWeather() override {
        journal.push_back("weather");
        return weather_.load();
    }
    bool loadSky() override {
        journal.push_back("sky");
        return true;
    }
    bool loadWind() override {
        journal.push_back("wind");
        return true;
    }
    Fog& fog() override { return world_.fogOfTest; }

    std::vector<std::string> journal;
    std::set<std::string> blockLists{"100", "150", "200", "215", "250"};

private:
    MapSettingWorld& world_;
    Weather& weather_;
};

struct MapSettingTest : ::testing::Test {
    MapSettingTest() : rain(world), snow(world), weather(rain, snow, world), parts(world, weather) {}
    void SetUp() override {
        savedClock = gameClock;
        indoorMap = false;
        setCurrentMapNumber(1);
        // Rain of strength 5 all day on map 100; clear on the indoor maps and 200; 150 and 250 have
        // no schedule.
        archive.addText("data/sky/map/weather100.txt", MkData::weatherText([](int, int) { return 15; }));
        archive.addText("data/sky/map/weather215.txt", MkData::weatherText([](int, int) { return 0; }));
        archive.addText("data/sky/map/weather200.txt", MkData::weatherText([](int, int) { return 0; }));
        archive.open();
        world.fogOfTest.setFactors(0.5f, 0.9f);
        world.fogOfTest.setDistance(600.0f);  // fog start 420
    }
    void TearDown() override {
        gameClock = savedClock;
        indoorMap = false;
        clearMapTables();
    }
    // Ticks as the world tick runs them outdoors.
    void rainTicks(int n) {
        for (int i = 0; i < n; ++i) rain.update();
    }

    GameClock savedClock{0, 0, 16};
    WorldArchive archive;
    ErrorLogLines log;
    MapSettingWorld world;
    Rain rain;
    Snow snow;
    Weather weather;
    RecordingMapParts parts;
};

TEST_F(MapSettingTest, RainOutdoorsThenIndoorsThenOutdoorsAgain) {
    constexpr float REDUCTION_AT_LEVEL_2 = 0.02f * 420.0f * 1.4f;

    ASSERT_TRUE(setMapAndTime(parts, 100, 3, 52200, 48));
    EXPECT_EQ(parts.journal, (std::vector<std::string>{"blocks 100", "sounds 100", "grid", "sky indoor 0",
                                                       "terrain indoor 0", "weather", "sky", "wind"}));
    EXPECT_STREQ(currentMapCode, "100");
    EXPECT_EQ(gameClock.day_, 3u);
    EXPECT_EQ(gameClock.second_, 52200u);
    EXPECT_EQ(gameClock.speed_, 48u);
    EXPECT_FALSE(indoorMap);
    EXPECT_EQ(rain.target(), 50);
    EXPECT_TRUE(world.flareHidden());
    rainTicks(3);
    EXPECT_EQ(rain.level(), 2);
    EXPECT_NEAR(world.fogOfTest.appliedStart(), 420.0f - REDUCTION_AT_LEVEL_2, 1e-3);

    // Indoors with a clear schedule: the rain stops ramping (the tick leaves it), is not drawn and
    // leaves the fog; the flare stays hidden (mended).
    ASSERT_TRUE(setMapAndTime(parts, 215, 3, 52200, 48));
    EXPECT_TRUE(indoorMap);
    EXPECT_TRUE(world.flareHidden());
    EXPECT_EQ(rain.target(), 0);
    EXPECT_EQ(rain.level(), 2);
    EXPECT_EQ(world.sounds, "play stop ");
    EXPECT_FLOAT_EQ(world.fogOfTest.appliedStart(), 420.0f);

    // 200 keeps the indoor state.
    ASSERT_TRUE(setMapAndTime(parts, 200, 3, 52200, 48));
    EXPECT_TRUE(indoorMap);
    EXPECT_TRUE(world.flareHidden());
    EXPECT_FLOAT_EQ(world.fogOfTest.appliedStart(), 420.0f);

    // Outdoors again: the fog's reduction returns as it stood and the schedule restarts the rain.
    ASSERT_TRUE(setMapAndTime(parts, 100, 3, 52200, 48));
    EXPECT_FALSE(indoorMap);
    EXPECT_TRUE(world.flareHidden());
    EXPECT_EQ(rain.target(), 50);
    EXPECT_EQ(rain.level(), 1);
    EXPECT_EQ(world.sounds, "play stop play ");
    EXPECT_NEAR(world.fogOfTest.appliedStart(), 420.0f - REDUCTION_AT_LEVEL_2, 1e-3);
}

TEST_F(MapSettingTest, RefusalsBeforeAnythingChanges) {
    ASSERT_TRUE(setMapAndTime(parts, 215, 5, 1000, 16));
    parts.journal.clear();
    log.clear();
    struct Case {
        int mapId;
        uint32_t day, second, speed;
        const char* line;
    } cases[] = {
        {-1, 0, 0, 16, "Map set ERROR"},
        {1000, 0, 0, 16, "Map set ERROR"},  // mended: its code would not fit three digits
        {100, 361, 0, 16, "time set ERROR"},
        {100, 0, 86401, 16, "time set ERROR"},
        {100, 0, 0, 5, "time set ERROR"},  // mended: refused before the new map is recorded
        {100, 0, 0, 96, "time set ERROR"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(setMapAndTime(parts, c.mapId, c.day, c.second, c.speed)) << c.mapId;
        EXPECT_EQ(log.lines(), std::vector<std::string>{c.line}) << c.mapId;
        log.clear();
        EXPECT_TRUE(parts.journal.empty()) << c.mapId;
        EXPECT_EQ(currentMapId, 215);
        EXPECT_STREQ(currentMapCode, "215");
        EXPECT_TRUE(indoorMap);
        EXPECT_EQ(gameClock.day_, 5u);
        EXPECT_EQ(gameClock.second_, 1000u);
    }

    // setMapByDate's refused dates never reach the map.
    struct Date {
        uint32_t year, month, day, hour, minute;
    } refused[] = {{0, 1, 1, 0, 0},  {1, 0, 1, 0, 0},  {1, 13, 1, 0, 0}, {1, 1, 0, 0, 0},
                   {1, 1, 31, 0, 0}, {1, 1, 1, 24, 0}, {1, 1, 1, 0, 60}};
    for (const Date& d : refused) {
        EXPECT_FALSE(setMapByDate(parts, 100, d.year, d.month, d.day, d.hour, d.minute));
        EXPECT_TRUE(parts.journal.empty());
        EXPECT_EQ(currentMapId, 215);
    }
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(MapSettingTest, DatesSetTheClockAtSpeed16) {
    struct Case {
        uint32_t year, month, day, hour, minute;
        uint32_t gameDay, second;
    } cases[] = {
        {1, 1, 1, 0, 0, 0, 0},
        {1, 12, 30, 23, 59, 359, 86340},
        {2, 1, 2, 6, 30, 1, 23400},  // a later year lands in the same range
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(setMapByDate(parts, 200, c.year, c.month, c.day, c.hour, c.minute));
        EXPECT_EQ(gameClock.day_, c.gameDay);
        EXPECT_EQ(gameClock.second_, c.second);
        EXPECT_EQ(gameClock.speed_, 16u);
        EXPECT_EQ(currentMapId, 200);
    }
}

TEST_F(MapSettingTest, FailedLoadsReturnFalseAndSayWhy) {
    // No block list: the number and code are already the new map's, nothing else ran.
    EXPECT_FALSE(setMapAndTime(parts, 7, 0, 0, 16));
    EXPECT_TRUE(log.has("Map[007][7] set ERROR ")) << ::testing::PrintToString(log.lines());
    EXPECT_EQ(parts.journal, std::vector<std::string>{"blocks 007"});
    EXPECT_EQ(currentMapId, 7);

    // Outdoor rain, then an indoor map without a schedule: false before the sky and wind, the line in
    // the error log (mended), and the fog already without the rain's reduction.
    ASSERT_TRUE(setMapAndTime(parts, 100, 0, 0, 16));
    rainTicks(3);
    parts.journal.clear();
    log.clear();
    EXPECT_FALSE(setMapAndTime(parts, 250, 0, 0, 16));
    EXPECT_EQ(parts.journal.back(), "weather");
    EXPECT_TRUE(log.has("weather data file(data/sky/map/weather250.txt) error"));
    EXPECT_FLOAT_EQ(world.fogOfTest.appliedStart(), 420.0f);
    EXPECT_EQ(rain.target(), 50) << "the failed load left the schedule's rain as it was";
}

}  // namespace
