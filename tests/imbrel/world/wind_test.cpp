// Wind fronts: loading, travel and jump back, and the nearest-front query of the swaying layers.
#include <gtest/gtest.h>

#include "imbrel/world/maptables.h"
#include "imbrel/world/wind.h"
#include "tools/mkdata/skywriter.h"
#include "vantrel/io/vscript.h"
#include "worldfixture.h"

namespace {

// The lines argument bounds what the reader accepts: a WIND_COUNT far beyond it is refused, as the
// huge count below shows.
bool loadWindText(Wind& wind, const std::string& text, uint32_t lines) {
    Vantrel::ConfigScriptFile script;
    EXPECT_TRUE(script.openMemory(text.data(), static_cast<uint32_t>(text.size())));
    return wind.loadFrom(script, lines);
}

TEST(Wind, FrontTravelsAndJumpsBackPastTheLimit) {
    Wind wind;
    ASSERT_TRUE(loadWindText(wind, MkData::windText({{10, 0, 1}, {-3, 50, 1}}), 100));
    // reset() puts each front at the given centre plus its init, and the limit 1536 beyond the
    // centre: 1024 + 1536 = 2560.
    wind.reset(1024);
    EXPECT_FLOAT_EQ(wind.fronts()[0].position, 1024);
    EXPECT_FLOAT_EQ(wind.fronts()[0].limit, 2560);
    EXPECT_FLOAT_EQ(wind.fronts()[1].position, 1074);
    for (int i = 0; i < 153; ++i) wind.update();
    EXPECT_FLOAT_EQ(wind.fronts()[0].position, 2554);
    wind.update();  // tick 154 passes 2560 at 2564 and jumps back by 2048
    // The jump subtracts 2048 and so keeps the overshoot: a front lands at 516, not at a fixed
    // start position.
    EXPECT_FLOAT_EQ(wind.fronts()[0].position, 516);
    // A negative speed never reaches the limit.
    EXPECT_FLOAT_EQ(wind.fronts()[1].position, 1074 - 3 * 154);
    // Recentring moves only the limit: a front now beyond it jumps on the next tick.
    wind.setLimit(-1024);
    EXPECT_FLOAT_EQ(wind.fronts()[0].position, 516);
    wind.update();
    EXPECT_FLOAT_EQ(wind.fronts()[0].position, 516 + 10 - 2048);
}

TEST(Wind, NearestFrontWithinTheBound) {
    Wind wind;
    // Positions after reset(0): the inits.
    ASSERT_TRUE(loadWindText(wind, MkData::windText({{1, 470, 1}, {2, 520, 1}, {3, 480, 1}}), 100));
    wind.reset(0);
    struct Case {
        float z, bound;
        bool found;
        float best, speed;
    } cases[] = {
        {500, 100, true, 20, 2},      // -30, +20, -20: the first of the equal nearest wins
        {490, 100, true, -10, 3},     // -20, +30, -10
        {1000, 100, false, 100, -1},  // none within: unchanged
        {500, -25, true, 20, 2},      // the bound is compared by magnitude
    };
    for (const Case& c : cases) {
        // best goes in as the bound and comes out as the front's position minus z: for z = 490 the
        // front at 480 gives -10. speed starts at -1, which no front here has, so an untouched
        // value shows.
        float best = c.bound, speed = -1;
        EXPECT_EQ(wind.findNearest(c.z, best, speed), c.found) << c.z;
        EXPECT_FLOAT_EQ(best, c.best) << c.z;
        EXPECT_FLOAT_EQ(speed, c.speed) << c.z;
    }
}

// A count of 0 or below is a valid file without fronts. A missing or oversized count leaves 0
// fronts, but a failure inside the fronts' data leaves the count that was read.
TEST(Wind, LoadCountsAndErrors) {
    const std::string oneFront = MkData::windText({{4, 1, 2}});
    struct Case {
        const char* name;
        std::string text;
        uint32_t lines;
        bool ok;
        int count;
        const char* message;
    } cases[] = {
        {"count 0", MkData::windText({}, 0), 3, true, 0, nullptr},
        {"count -1", "WIND_COUNT -1\n", 1, true, 0, nullptr},
        {"no count", "Speed 1\n", 1, false, 0, "wind max load error"},
        {"huge count", MkData::windText({{4, 1, 2}}, 2000000000), 8, false, 0, "wind max load error"},
        {"one", oneFront, 7, true, 1, nullptr},
        {"no Init", "WIND_COUNT 2\n[f]\nSpeed 1\nInit 2\nDelay 3\nend\n[g]\nSpeed 1\nDelay 3\n", 10, false, 2,
         "wind Init load error"},
        {"no free line", "WIND_COUNT 1\n", 1, false, 1, "wind data load error"},
    };
    for (const Case& c : cases) {
        ErrorLogLines log;
        Wind wind;
        EXPECT_EQ(loadWindText(wind, c.text, c.lines), c.ok) << c.name;
        EXPECT_EQ(wind.count(), c.count) << c.name;
        if (c.message) {
            EXPECT_TRUE(log.has(c.message)) << c.name;
        }
        // Even with a bound this wide, a wind without fronts finds nothing and must not report
        // success.
        float best = 1e9f, speed = 0;
        if (c.count == 0) {
            EXPECT_FALSE(wind.findNearest(0, best, speed)) << c.name;
        }
    }
    // The failed second front keeps the first and zeros for the rest.
    Wind wind;
    ErrorLogLines log;
    // The second front's Speed is read before its missing Init fails the load, so the 7 stays in
    // place.
    loadWindText(wind, "WIND_COUNT 2\n[f]\nSpeed 1\nInit 2\nDelay 3\nend\n[g]\nSpeed 7\nDelay 3\n", 10);
    EXPECT_FLOAT_EQ(wind.fronts()[0].delay, 3);
    EXPECT_FLOAT_EQ(wind.fronts()[1].speed, 7);
    EXPECT_FLOAT_EQ(wind.fronts()[1].init, 0);
}

TEST(Wind, LoadsTheCurrentMapsFileFromTheArchive) {
    WorldArchive archive;
    archive.addText("data/sky/map/wind12.txt", MkData::windText({{5, 0, 1}, {6, 0, 1}}));
    archive.open();
    setCurrentMapNumber(12);
    // The instance is shared and still holds the two fronts when the second load fails; that load
    // empties it, so the wind of map 12 does not blow on map 13.
    Wind& wind = Wind::instance();
    ASSERT_TRUE(wind.load());
    EXPECT_EQ(wind.count(), 2);
    ErrorLogLines log;
    setCurrentMapNumber(13);
    EXPECT_FALSE(wind.load());
    EXPECT_EQ(wind.count(), 0);
    EXPECT_TRUE(log.has("map wind file(data/sky/map/wind13.txt) error"));
    // The map number outlives the test, so it is put back to 0.
    setCurrentMapNumber(0);
}

}  // namespace
