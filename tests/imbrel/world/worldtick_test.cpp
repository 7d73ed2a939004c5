// The main game's world tick: one 50 ms step a frame at most, what each step runs, the weather's
// lookup every 120 ticks and what indoor maps leave out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imbrel/world/fog.h"
#include "imbrel/world/gameclock.h"
#include "imbrel/world/maptables.h"
#include "imbrel/world/precipitation.h"
#include "imbrel/world/weather.h"
#include "imbrel/world/worldtick.h"
#include "tools/mkdata/skywriter.h"
#include "vantrel/io/vscript.h"

namespace {

class QuietWeatherWorld : public WeatherWorld {
public:
    bool groundHeight(float, float, float&) override { return false; }
    void playRainSound() override {}
    void stopRainSound() override {}
    Fog& fog() override { return fogOfTest; }
    void setFlareHidden(bool hidden) override { flare = hidden; }
    bool flareHidden() const override { return flare; }
    bool flare = false;
    Fog fogOfTest;
};

class RecordingTickParts : public WorldTickParts {
public:
    RecordingTickParts() : rain_(world_), snow_(world_), weather_(rain_, snow_, world_) {}
    void stepParticles(bool catchUp, uint32_t steps) override {
        journal.push_back(catchUp ? "catch-up " + std::to_string(steps) : "step");
    }
    void updateWind() override { journal.push_back("wind"); }
    void updateSky() override { journal.push_back("sky"); }
    void flickerLights() override { journal.push_back("flicker"); }
    Rain& rain() override { return rain_; }
    Snow& snow() override { return snow_; }
    Weather& weather() override { return weather_; }

    std::vector<std::string> journal;
    QuietWeatherWorld world_;
    Rain rain_;
    Snow snow_;
    Weather weather_;
};

struct WorldTickTest : ::testing::Test {
    void SetUp() override {
        saved = gameClock;
        indoorMap = false;
    }
    void TearDown() override {
        gameClock = saved;
        indoorMap = false;
    }
    GameClock saved{0, 0, 16};
    RecordingTickParts parts;
};

TEST_F(WorldTickTest, OneStepAFrameAndTheCatchUpTakesTheRemainder) {
    WorldTick tick(parts);
    EXPECT_FALSE(tick.run(49));
    EXPECT_TRUE(parts.journal.empty());
    EXPECT_TRUE(tick.run(1));
    EXPECT_EQ(parts.journal, (std::vector<std::string>{"step", "wind", "sky"}));
    EXPECT_EQ(tick.tickRemainder(), 0u);

    // 100 ms a frame: the remainder grows by 50 a frame; past 100 the catch-up is asked for the
    // remainder mod 50, that is 0 steps.
    parts.journal.clear();
    std::vector<uint32_t> remainders;
    for (int f = 0; f < 4; ++f) {
        EXPECT_TRUE(tick.run(100));
        remainders.push_back(tick.tickRemainder());
    }
    EXPECT_EQ(remainders, (std::vector<uint32_t>{50, 100, 150, 200}));
    EXPECT_EQ(parts.journal,
              (std::vector<std::string>{"step", "wind", "flicker", "step", "wind", "sky", "catch-up 0",
                                        "wind", "flicker", "catch-up 0", "wind", "sky"}));
    EXPECT_EQ(tick.tickCount(), 5u);
}

TEST_F(WorldTickTest, WeatherEvery120TicksOutdoorsOnlyAndNeverAtTickZero) {
    Vantrel::ConfigScriptFile script;
    std::string text = MkData::weatherText([](int day, int hour) { return day == 4 && hour == 5 ? 23 : 0; });
    ASSERT_TRUE(script.openMemory(text.data(), static_cast<uint32_t>(text.size())));
    ASSERT_TRUE(parts.weather_.loadFrom(script));
    gameClock.set(14, 5 * 3600, 16);
    WorldTick tick(parts);
    for (int i = 0; i < 119; ++i) tick.run(50);
    EXPECT_EQ(parts.weather_.currentCode(), 0);
    tick.run(50);
    EXPECT_EQ(parts.weather_.currentCode(), 23);
    EXPECT_EQ(parts.snow_.target(), 30);

    // Indoors: no lookup and no precipitation step; wind, sky and flicker go on.
    indoorMap = true;
    gameClock.set(14, 6 * 3600, 16);
    int level = parts.snow_.level();
    parts.journal.clear();
    for (int i = 0; i < 120; ++i) tick.run(50);
    EXPECT_EQ(parts.weather_.currentCode(), 23);
    EXPECT_EQ(parts.snow_.level(), level);
    EXPECT_EQ(parts.journal.size(), 360u);
    indoorMap = false;
    for (int i = 0; i < 120; ++i) tick.run(50);
    EXPECT_EQ(parts.weather_.currentCode(), 0);
    // Outdoors the snow ramped on until the lookup at tick 360 stopped it.
    EXPECT_EQ(parts.snow_.target(), 0);
    EXPECT_EQ(parts.snow_.level(), 30);

    // Past 60000 the count restarts at 0 after the weather test.
    WorldTick wrap(parts);
    gameClock.set(14, 5 * 3600, 16);
    for (uint32_t i = 0; i < 60001; ++i) wrap.run(50);
    EXPECT_EQ(wrap.tickCount(), 0u);
}

}  // namespace
