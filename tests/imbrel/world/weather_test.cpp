// The weather schedule and the rain and snow it drives: codes by game time, the code changes, the
// particles' start, ramp, fall, reset, drift and splashes, and what indoors leaves out.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "imbrel/world/fog.h"
#include "imbrel/world/gameclock.h"
#include "imbrel/world/maptables.h"
#include "imbrel/world/precipitation.h"
#include "imbrel/world/weather.h"
#include "imbrel/world/worldoptions.h"
#include "imbrel/world/worldtick.h"
#include "platform/gfx/precordingdevice.h"
#include "tools/mkdata/skywriter.h"
#include "vantrel/io/vscript.h"
#include "worldfixture.h"

namespace {

using Vantrel::Vec3;

// Neighbours of the weather for one test: an optional player, a ground rule, a journal of sound
// calls and a fog of its own.
class FakeWeatherWorld : public WeatherWorld {
public:
    // Returns false and leaves p alone when no player is set, which is how the tests get columns
    // around the origin.
    bool localPlayerPosition(Vec3& p) override {
        if (!hasPlayer) return false;
        p = player;
        return true;
    }
    // An empty ground function means no ground anywhere, and h keeps the caller's value.
    bool groundHeight(float x, float z, float& h) override {
        if (!ground) return false;
        return ground(x, z, h);
    }
    void playRainSound() override { sounds += "play "; }
    void stopRainSound() override { sounds += "stop "; }
    Fog& fog() override { return fogOfTest; }
    void setFlareHidden(bool hidden) override { flare = hidden; }
    bool flareHidden() const override { return flare; }
    bool flare = false;

    bool hasPlayer = false;
    Vec3 player;
    std::function<bool(float, float, float&)> ground;
    std::string sounds;
    Fog fogOfTest;
};

class DetailOptions : public DefaultWorldOptions {
public:
    explicit DetailOptions(int weather) : weather_(weather) {}
    int weather() const override { return weather_; }

private:
    int weather_;
};

// Indoor flag and clock as each test leaves them would leak into the next.
struct WeatherTest : ::testing::Test {
    void SetUp() override {
        saved = gameClock;
        indoorMap = false;
        // The columns are drawn from this generator when a Rain or Snow is built, so the fixed
        // seed gives a test the same positions on every run.
        Vantrel::Math::srand(7);
    }
    void TearDown() override {
        gameClock = saved;
        indoorMap = false;
        // The options a test installs are local to its body and already destroyed here, so the
        // pointer must be dropped before the next test.
        setWorldOptions(nullptr);
    }
    // The schedule text through the weather's reader.
    bool loadSchedule(Weather& w, const std::string& text) {
        Vantrel::ConfigScriptFile script;
        EXPECT_TRUE(script.openMemory(text.data(), static_cast<uint32_t>(text.size())));
        return w.loadFrom(script);
    }
    void ticks(Precipitation& p, int n) {
        for (int i = 0; i < n; ++i) p.update();
    }
    GameClock saved{0, 0, 16};
    FakeWeatherWorld world;
};

// Every code of the schedule tells its day and hour apart: day x 24 + hour.
int distinctCode(int day, int hour) {
    // Gives 0 to 239 for days 0 to 9, so the codes all differ and still fit in a byte: day 3, hour
    // 2 is 74.
    return day * 24 + hour;
}

// codeAt() takes the day modulo 10 and the hour as second / 3600, held at 23 at most. Second 7200
// gives hour 2 and 3599 still hour 0, while 86400 would give 24 and stays in hour 23 of the same
// day.
TEST_F(WeatherTest, CodeOfTheGameHourWithHourCappedAt23) {
    Rain rain(world);
    Snow snow(world);
    Weather w(rain, snow, world);
    ASSERT_TRUE(loadSchedule(w, MkData::weatherText(distinctCode)));
    struct Case {
        uint32_t day, second;
        int expectDay, expectHour;
    } cases[] = {
        {13, 7200, 3, 2},   // cycle day 13 mod 10
        {0, 3599, 0, 0},    //
        {5, 86399, 5, 23},  //
        {4, 86400, 4, 23},  // the clock accepts 86400; hour 24 would read the next day's row
        {9, 86400, 9, 23},  // ... or past the table
        {360, 0, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(w.codeAt(c.day, c.second), distinctCode(c.expectDay, c.expectHour))
            << c.day << " " << c.second;
}

// A successful load looks up the code for the clock, applies it, and sets the densities and the
// fog from the detail level. Level 7, above the graded ones, gets the values of level 3.
TEST_F(WeatherTest, LoadAppliesTheCodeOfTheClockAndTheDetailDensities) {
    struct Case {
        int detail;
        float density, fogMultiplier;
        int movedAtFull;
    } cases[] = {{1, 1.0f, 1.0f, 100}, {2, 0.4f, 0.8f, 40}, {3, 0.15f, 0.7f, 15}, {7, 0.15f, 0.7f, 15}};
    for (const Case& c : cases) {
        DetailOptions options(c.detail);
        setWorldOptions(&options);
        FakeWeatherWorld here;
        here.fogOfTest.setFactors(0.5f, 0.9f);
        here.fogOfTest.setDistance(2000.0f);
        Rain rain(here);
        Snow snow(here);
        Weather w(rain, snow, here);
        gameClock.set(2, 3 * 3600 + 5, 16);
        // Rain of strength 9 at day 2, 03:00, clear elsewhere.
        ASSERT_TRUE(
            loadSchedule(w, MkData::weatherText([](int d, int h) { return d == 2 && h == 3 ? 19 : 0; })));
        EXPECT_EQ(w.weatherDetail(), c.detail);
        EXPECT_EQ(w.currentCode(), 19);
        EXPECT_EQ(rain.target(), 90) << "9 x 0.1f is just above 0.9";
        EXPECT_FLOAT_EQ(rain.density(), c.density);
        EXPECT_FLOAT_EQ(snow.density(), c.density);
        EXPECT_FLOAT_EQ(here.fogOfTest.fogStart(), 2000.0f * 0.5f * c.fogMultiplier);
        EXPECT_TRUE(here.flareHidden());

        // At level 100 only the density's share moves.
        ASSERT_TRUE(rain.start(1.0f, 0.5f));
        ticks(rain, 297);
        ASSERT_EQ(rain.level(), 100);
        EXPECT_EQ(rain.activePerBlock(), c.movedAtFull);
        // At density 0.4 columns 0 to 39 of a block move, so 39 is the last mover and 40 the first
        // at rest. The min keeps the index inside the columns when all of them move; the lowered
        // index then names a moving drop, which is why the check for rest is skipped in that case.
        int still = std::min(c.movedAtFull, Precipitation::COLUMNS - 1);
        float before[2] = {rain.particle(0, c.movedAtFull - 1).y, rain.particle(0, still).y};
        rain.update();
        EXPECT_NE(rain.particle(0, c.movedAtFull - 1).y, before[0]) << c.detail;
        if (still == c.movedAtFull) {
            EXPECT_EQ(rain.particle(0, still).y, before[1]) << c.detail;
        }
    }
}

TEST_F(WeatherTest, LoadFailuresReachTheErrorLogAndKeepDensitiesAndCodes) {
    ErrorLogLines log;
    WorldArchive archive;
    archive.open();
    setCurrentMapNumber(7);
    Rain rain(world);
    Snow snow(world);
    Weather w(rain, snow, world);
    // Fills every day with 0 first, so rows kept from this load can be told from the 13s of the
    // short one.
    ASSERT_TRUE(loadSchedule(w, MkData::weatherText([](int, int) { return 0; })));
    rain.setDensity(0.25f);

    EXPECT_FALSE(w.load());
    EXPECT_TRUE(log.has("weather data file(data/sky/map/weather7.txt) error"))
        << ::testing::PrintToString(log.lines());

    // Days 0 to 2 only: their rows are replaced, the others stay.
    EXPECT_FALSE(loadSchedule(w, MkData::weatherText([](int, int) { return 13; }, 3)));
    EXPECT_TRUE(log.has("weather 3 data load error"));
    EXPECT_EQ(w.code(2, 5), 13);
    EXPECT_EQ(w.code(3, 5), 0);
    EXPECT_FLOAT_EQ(rain.density(), 0.25f);
    EXPECT_EQ(w.currentCode(), 0);
    EXPECT_FALSE(rain.running());
}

// Codes from 10 are rain and from 20 snow, with the last digit as strength in tenths; 0 and 3 both
// act as clear. A change first stops what was falling and then starts the new kind. The flare
// comes back only when something was really stopped and the map is outdoors.
TEST_F(WeatherTest, CodeChangesSwitchRainSnowAndTheFlare) {
    struct Case {
        const char* name;
        std::vector<int> codes;  // applied in turn
        bool indoorsBeforeLast;  // an indoor map (which hid the flare) before the last change
        // After a start the level moves only in update(), which this test does not call. That is
        // why stopped rain shows target 0 with level 1 still in place.
        int rainTarget, rainLevel, snowTarget;
        bool flareHidden;
        const char* sounds;
    } cases[] = {
        {"strength 0 hides the flare only", {10}, false, 0, 0, 0, true, ""},
        {"kept: 10 then clear leaves it hidden", {10, 0}, false, 0, 0, 0, true, ""},
        {"strength 7 gives 69 drops", {17}, false, 69, 1, 0, true, "play "},
        {"snow to rain in one call", {23, 12}, false, 20, 1, 0, true, "play "},
        {"rain to rain restarts from level 1", {13, 15}, false, 50, 1, 0, true, "play stop play "},
        {"rain ends outdoors", {13, 0}, false, 0, 1, 0, false, "play stop "},
        {"snow ends outdoors", {25, 3}, false, 0, 0, 0, false, ""},
        {"mended: rain ending indoors keeps the flare hidden", {13, 0}, true, 0, 1, 0, true, "play stop "},
    };
    for (const Case& c : cases) {
        FakeWeatherWorld here;
        Rain rain(here);
        Snow snow(here);
        snow.setDensity(1.0f);
        Weather w(rain, snow, here);
        indoorMap = false;
        for (size_t i = 0; i < c.codes.size(); ++i) {
            if (c.indoorsBeforeLast && i + 1 == c.codes.size()) {
                indoorMap = true;
                here.setFlareHidden(true);
            }
            w.setCurrentCode(static_cast<uint8_t>(c.codes[i]));
            w.apply();
            EXPECT_EQ(w.appliedCode(), c.codes[i]) << c.name;
        }
        // Strength 7 gives 69 because 7 x 0.1f as a float lies just under 0.7 and its hundredfold
        // is cut to a whole number.
        EXPECT_EQ(rain.target(), c.rainTarget) << c.name;
        EXPECT_EQ(rain.level(), c.rainLevel) << c.name;
        EXPECT_EQ(snow.target(), c.snowTarget) << c.name;
        EXPECT_EQ(here.flareHidden(), c.flareHidden) << c.name;
        EXPECT_EQ(here.sounds, c.sounds) << c.name;
    }
}

TEST_F(WeatherTest, StartRefusesWeakOrOverfullIntensityAndPlacesTheColumns) {
    world.hasPlayer = true;
    world.player = Vec3(1000.0f, 50.0f, -2000.0f);
    // Draws the two numbers the constructor is expected to use, then seeds with 11 again so that
    // the constructor draws the same two. Another rand() call between the second seeding and the
    // Rain would shift them.
    Vantrel::Math::srand(11);
    int firstX = Vantrel::Math::rand() % 100, firstZ = Vantrel::Math::rand() % 100;
    Vantrel::Math::srand(11);
    Rain rain(world);
    // The columns take the program's 15-bit generator, x before z.
    EXPECT_EQ(rain.columnBase(0).x, -static_cast<float>(firstX));
    EXPECT_EQ(rain.columnBase(0).z, -static_cast<float>(firstZ));
    // rand() % 100 is 0 to 99 and is negated, so x lies between -99 and 0. Heights rise by one per
    // column, from 16 for column 0 to 115 for column 99.
    for (int k = 0; k < Precipitation::COLUMNS; ++k) {
        EXPECT_EQ(rain.columnBase(k).y, k + 16.0f);
        EXPECT_LE(rain.columnBase(k).x, 0.0f);
        EXPECT_GE(rain.columnBase(k).x, -99.0f);
    }

    // Both refusals leave the rain as it was built: level 0, speed 4 and no sound. The intensities
    // 0.1 and 1.0 used below are accepted.
    EXPECT_FALSE(rain.start(0.05f, 0.5f));
    EXPECT_FALSE(rain.start(1.01f, 0.5f));
    EXPECT_EQ(rain.level(), 0);
    EXPECT_EQ(rain.fallSpeed(), 4.0f);
    EXPECT_EQ(world.sounds, "");

    ASSERT_TRUE(rain.start(1.0f, 0.5f));
    EXPECT_EQ(rain.target(), 100);
    EXPECT_EQ(rain.level(), 1);
    EXPECT_EQ(rain.fallSpeed(), 6.0f);
    EXPECT_EQ(world.sounds, "play ");
    // Four blocks stand at the corners of a 100 by 100 square and the fifth at its middle, all
    // sharing the same column bases. Column 99 starts at height 50 + 115 = 165 in every block.
    const float offsets[5][2] = {{0, 0}, {0, 100}, {100, 0}, {100, 100}, {50, 50}};
    for (int b = 0; b < 5; ++b) {
        const Vec3& base = rain.columnBase(99);
        const Vec3& p = rain.particle(b, 99);
        EXPECT_EQ(p.x, 1000.0f + offsets[b][0] + base.x) << b;
        EXPECT_EQ(p.y, 50.0f + base.y) << b;
        EXPECT_EQ(p.z, -2000.0f + offsets[b][1] + base.z) << b;
    }

    // Without a player the columns stand around the origin.
    world.hasPlayer = false;
    Snow snow(world);
    ASSERT_TRUE(snow.start(0.1f, 0.5f));
    EXPECT_EQ(snow.target(), 10);
    EXPECT_EQ(snow.fallSpeed(), 2.0f);
    EXPECT_EQ(snow.particle(4, 9).x, 50.0f + snow.columnBase(9).x);
    EXPECT_EQ(snow.particle(4, 9).y, 30.0f + 9.0f);
}

TEST_F(WeatherTest, RampTakes99StepsOfThreeTicksAndTellsTheFog) {
    world.fogOfTest.setFactors(0.5f, 0.9f);
    world.fogOfTest.setDistance(600.0f);  // fog start 420
    Rain rain(world);
    ASSERT_TRUE(rain.start(1.0f, 0.5f));
    ticks(rain, 2);
    EXPECT_EQ(rain.level(), 1);
    rain.update();
    EXPECT_EQ(rain.level(), 2);
    // Level 2 of 100 takes 0.02 x 420 x 1.4 = 11.76 off the fog start. Because of the factor 1.4
    // the cap of 420 is already reached at level 72 (423.36), well before full rain.
    EXPECT_NEAR(world.fogOfTest.precipitationReduction(), 0.02f * 420.0f * 1.4f, 1e-3);
    ticks(rain, 3 * 97 + 2);  // tick 296
    EXPECT_EQ(rain.level(), 99);
    rain.update();
    EXPECT_EQ(rain.level(), 100);
    EXPECT_NEAR(world.fogOfTest.precipitationReduction(), 420.0f, 1e-3) << "capped at the fog start";
    ticks(rain, 30);
    EXPECT_EQ(rain.level(), 100);

    // Stopping ramps down the same way; the sound stops at once.
    rain.stop();
    EXPECT_EQ(world.sounds, "play stop ");
    ticks(rain, 3);
    EXPECT_EQ(rain.level(), 99);
    ticks(rain, 3 * 99);
    EXPECT_EQ(rain.level(), 0);
    EXPECT_EQ(world.fogOfTest.precipitationReduction(), 0.0f);
    EXPECT_FALSE(rain.running());
}

TEST_F(WeatherTest, DropFallsPastTheBottomThenRestartsAtTheTopWithOffsetsTraded) {
    world.hasPlayer = true;
    world.player = Vec3(10.0f, 100.0f, 20.0f);
    Rain rain(world);
    ASSERT_TRUE(rain.start(1.0f, 0.5f));
    // Bottom is 8 below the player.
    rain.particle(3, 0) = Vec3(0.0f, 100.0f - 8.0f + 2.0f, 0.0f);
    rain.update();
    // Speed 6 takes the drop to 88. It is not reset in the tick that carries it below the bottom,
    // only in the next one.
    EXPECT_EQ(rain.particle(3, 0).y, 100.0f - 8.0f - 4.0f);
    rain.update();
    const Vec3& base = rain.columnBase(0);
    // The reset adds the base's z to x and its x to z, so a column usually comes back at another
    // place in its block. Block 3 contributes the 100 on both axes.
    EXPECT_EQ(rain.particle(3, 0).x, 10.0f + 100.0f + base.z);
    EXPECT_EQ(rain.particle(3, 0).y, 100.0f + base.y);
    EXPECT_EQ(rain.particle(3, 0).z, 20.0f + 100.0f + base.x);
}

TEST_F(WeatherTest, SnowFlakesTakeDriftEntriesInUpdateOrder) {
    Snow snow(world);
    snow.setDensity(1.0f);
    ASSERT_TRUE(snow.start(1.0f, 0.5f));  // fall speed 2
    ticks(snow, 2);                       // one flake per block: entries 1 to 10
    EXPECT_EQ(snow.driftIndex(), 10);
    Vec3 before[5][2];
    for (int b = 0; b < 5; ++b)
        for (int k = 0; k < 2; ++k) before[b][k] = snow.particle(b, k);
    snow.update();  // level 2: ten flakes, entries 11 to 15 then 0 to 4
    EXPECT_EQ(snow.driftIndex(), 4);
    // Flakes go block by block, column by column: (0, 0) takes entry 11, (2, 1) wraps to 0.
    struct Case {
        // With two flakes a block, a flake's number is block x 2 + column and its entry is (11 +
        // number) mod 16: (2, 1) is number 5 and gets 16 mod 16 = 0, (4, 1) is number 9 and gets
        // entry 4.
        int block, column;
        float fall, drift;
    } cases[] = {
        {0, 0, 1.0f, 0.0f}, {0, 1, 1.1f, -0.1f}, {2, 0, 1.0f, -0.1f}, {2, 1, 1.0f, 0.3f}, {4, 1, 1.1f, 0.1f}};
    for (const Case& c : cases) {
        const Vec3& p = snow.particle(c.block, c.column);
        const Vec3& q = before[c.block][c.column];
        // Before minus after, so a fall is positive. The drift is scaled by the flake's own fall
        // factor as well as by the speed: flake (0, 1) falls 1.1 x 2 = 2.2 and moves by +0.22 in x
        // and z.
        EXPECT_NEAR(q.y - p.y, c.fall * 2.0f, 1e-4) << c.block << " " << c.column;
        EXPECT_NEAR(q.x - p.x, c.drift * c.fall * 2.0f, 1e-4) << c.block << " " << c.column;
        EXPECT_NEAR(q.z - p.z, c.drift * c.fall * 2.0f, 1e-4) << c.block << " " << c.column;
    }
}

TEST_F(WeatherTest, SplashesOnlyWhereDropsAreBelowTheGround) {
    // High ground west of x = -50, low ground east of it, none south of z = 120.
    world.ground = [](float x, float z, float& h) {
        if (z > 120.0f) return false;
        h = x < -50.0f ? 200.0f : -1000.0f;
        return true;
    };
    Rain rain(world);
    ASSERT_TRUE(rain.start(1.0f, 0.5f));
    ticks(rain, 3);  // level 2
    // Counted from the positions after the last update, because the splashes match where the drops
    // stand then.
    int expected = 0;
    for (int b = 0; b < 5; ++b)
        for (int k = 0; k < 2; ++k) {
            const Vec3& p = rain.particle(b, k);
            if (p.x < -50.0f && p.z <= 120.0f) ++expected;
        }
    // Makes sure the seed put at least one drop over the high ground; with none, the loop below
    // would check nothing.
    ASSERT_GT(expected, 0);
    ASSERT_EQ(rain.splashCount(), expected);
    for (int i = 0; i < rain.splashCount(); ++i) {
        EXPECT_EQ(rain.splash(i).y, 200.0f);
        EXPECT_LT(rain.splash(i).x, -50.0f);
    }
}

TEST_F(WeatherTest, IndoorsPrecipitationDrawsNothingAndLeavesTheFogStart) {
    // Declared before the texture loads so that it is destroyed after them: the texture manager is
    // reset while the device still exists.
    RecordedDevice device;
    TextureLoads textures;
    world.ground = [](float, float, float& h) {
        h = 1000.0f;
        return true;
    };
    world.fogOfTest.setFactors(0.5f, 0.9f);
    world.fogOfTest.setDistance(600.0f);
    Rain rain(world);
    Snow snow(world);
    snow.setDensity(1.0f);
    ASSERT_TRUE(rain.start(1.0f, 0.5f));
    ASSERT_TRUE(snow.start(1.0f, 0.5f));
    // Three ticks bring the rain to level 2, ten points over five blocks; the snow's single tick
    // leaves it at level 1 with five.
    ticks(rain, 3);
    snow.update();
    ASSERT_GT(rain.splashCount(), 0);
    float outdoorStart = world.fogOfTest.appliedStart();
    EXPECT_NEAR(outdoorStart, 420.0f - 0.02f * 420.0f * 1.4f, 1e-3);

    auto drawnPoints = [&] {
        device.calls().clearCalls();
        rain.draw();
        rain.drawSplashes();
        snow.draw();
        return device.calls().callsStartingWith("drawPrimitive ");
    };
    // Rain: 2 a block; splashes; snow: 1 a block.
    std::vector<std::string> outdoors = drawnPoints();
    ASSERT_EQ(outdoors.size(), 3u);
    EXPECT_EQ(outdoors[0], "drawPrimitive 1 0 10");
    EXPECT_EQ(outdoors[2], "drawPrimitive 1 0 5");

    indoorMap = true;
    // The start is worked out again with the flag now set: the 11.76 taken off by the rain is left
    // out and the full 420 applies.
    world.fogOfTest.reapplyDistance();
    EXPECT_TRUE(drawnPoints().empty());
    EXPECT_FLOAT_EQ(world.fogOfTest.appliedStart(), 420.0f);

    // Back outdoors both resume as they stood.
    indoorMap = false;
    world.fogOfTest.reapplyDistance();
    EXPECT_EQ(drawnPoints(), outdoors);
    EXPECT_FLOAT_EQ(world.fogOfTest.appliedStart(), outdoorStart);
}

// The scene pass's precipitation step sets its own states before rain, splashes and snow draw.
TEST_F(WeatherTest, PrecipitationStepSetsItsStatesThenDrawsRainSplashesAndSnow) {
    RecordedDevice device;
    TextureLoads textures;
    world.ground = [](float, float, float& h) {
        h = 1000.0f;
        return true;
    };
    Rain rain(world);
    Snow snow(world);
    snow.setDensity(1.0f);
    ASSERT_TRUE(rain.start(1.0f, 0.5f));
    ASSERT_TRUE(snow.start(1.0f, 0.5f));
    rain.update();
    snow.update();
    // Drops the calls made so far, so the states found below can only come from the step itself.
    device.calls().clearCalls();
    drawPrecipitation(rain, snow);

    std::vector<std::string> calls = device.calls().calls();
    auto firstDraw = std::find_if(calls.begin(), calls.end(),
                                  [](const std::string& c) { return c.rfind("drawPrimitive ", 0) == 0; });
    ASSERT_NE(firstDraw, calls.end());
    // Holds the calls up to the first draw. The checks ask only whether a state is in this part,
    // not in which order the states come.
    std::vector<std::string> before(calls.begin(), firstDraw);
    auto has = [&](const std::string& line) {
        return std::find(before.begin(), before.end(), line) != before.end();
    };
    using namespace Platform;
    const std::string expected[] = {
        RecordedDevice::renderState(RS_ZWRITEENABLE, 1),
        RecordedDevice::renderState(RS_ALPHATESTENABLE, 0),
        RecordedDevice::renderState(RS_SRCBLEND, BLEND_SRCALPHA),
        RecordedDevice::renderState(RS_DESTBLEND, BLEND_INVSRCALPHA),
        "setTextureStageState 0 " + std::to_string(TSS_COLOROP) + " " + std::to_string(TOP_MODULATE2X),
        "setTextureStageState 0 " + std::to_string(TSS_COLORARG1) + " " + std::to_string(TA_TEXTURE),
        "setTextureStageState 0 " + std::to_string(TSS_COLORARG2) + " " + std::to_string(TA_DIFFUSE),
        "setTextureStageState 0 " + std::to_string(TSS_ALPHAOP) + " " + std::to_string(TOP_SELECTARG1),
        "setTextureStageState 0 " + std::to_string(TSS_ALPHAARG1) + " " + std::to_string(TA_TEXTURE),
    };
    for (const std::string& line : expected) EXPECT_TRUE(has(line)) << line;
    EXPECT_EQ(std::count_if(before.begin(), before.end(),
                            [](const std::string& c) { return c.rfind("setMaterial ", 0) == 0; }),
              1);
    // Rain (one a block), its splashes, snow (one a block), each with its texture.
    EXPECT_EQ(
        device.calls().callsStartingWith("drawPrimitive "),
        (std::vector<std::string>{"drawPrimitive 1 0 5", "drawPrimitive 1 0 5", "drawPrimitive 1 0 5"}));
    EXPECT_EQ(textures.loadsOf("data/sky/texture/rains.dds"), 1);
    EXPECT_EQ(textures.loadsOf("data/sky/texture/rain_drop.dds"), 1);
    EXPECT_EQ(textures.loadsOf("data/sky/texture/snow.dds"), 1);
}

}  // namespace
