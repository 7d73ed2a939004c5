// The sky's objects on a recording device: the sun and moon by the clock, the clock step's timing,
// indoor maps and the cloud dome's pictures and scrolling, over generated sky data.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "imbrel/data/recordbytes.h"
#include "imbrel/world/clouddome.h"
#include "imbrel/world/fog.h"
#include "imbrel/world/gameclock.h"
#include "imbrel/world/lightmap.h"
#include "imbrel/world/maptables.h"
#include "imbrel/world/sky.h"
#include "imbrel/world/skyframe.h"
#include "imbrel/world/skymaterial.h"
#include "platform/gfx/precordingdevice.h"
#include "skyfixture.h"
#include "vantrel/render/vtexture.h"

namespace {

class DetailFrame : public ViewlessSkyFrame {
public:
    explicit DetailFrame(int detail) : detail_(detail) {}
    int skyDetail() const override { return detail_; }

private:
    int detail_;
};

// Installs a sky frame for the test's lifetime.
struct FrameInstall {
    explicit FrameInstall(SkyFrame* f) { setSkyFrame(f); }
    ~FrameInstall() { setSkyFrame(nullptr); }
};

class SkyTest : public ::testing::Test {
protected:
    void SetUp() override {
        setCurrentMapNumber(7);
        ASSERT_TRUE(gameClock.set(3, 0, 48));
    }
    void TearDown() override {
        gameClock.set(0, 0, 16);
        setCurrentMapNumber(0);
    }
    RecordedDevice device;
    TextureLoads textures;
    ErrorLogLines log;
};

TEST_F(SkyTest, SunFollowsTheDayAndAimsTheSunLight) {
    Sun sun;
    struct Case {
        uint32_t second;
        float x, y, z;
    } cases[] = {{0, 0, -2262.742f, -1600.0f},
                 {21600, -3200, 0, 0},
                 {43200, 0, 2262.742f, 1600.0f},
                 {64800, 3200, 0, 0}};
    for (const Case& c : cases) {
        sun.load(0, c.second, 1);
        EXPECT_NEAR(sun.position().x, c.x, 0.05f) << c.second;
        EXPECT_NEAR(sun.position().y, c.y, 0.05f) << c.second;
        EXPECT_NEAR(sun.position().z, c.z, 0.05f) << c.second;
        EXPECT_NEAR(sun.angle(), c.second / 240.0 * 3.14159265 / 180.0, 1e-4);
        const Vantrel::Vec3& d = LightMapManager::instance().sun()->getDirection();
        float len = std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z);
        EXPECT_NEAR(d.x * len / std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z), -c.x, 0.1f);
        EXPECT_NEAR(d.y * len / std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z), -c.y, 0.1f);
    }
    // The world position adds the frame's eye on the ground plane only.
    struct EyeFrame : ViewlessSkyFrame {
        Vantrel::Vec3 cameraEye() const override { return Vantrel::Vec3(100, 50, -20); }
    } eye;
    FrameInstall install(&eye);
    sun.load(0, 43200, 1);
    Vantrel::Vec3 w = sun.getPosition();
    EXPECT_NEAR(w.x, 100.0f, 0.05f);
    EXPECT_NEAR(w.y, 2262.742f, 0.05f);
    EXPECT_NEAR(w.z, 1580.0f, 0.05f);
}

TEST_F(SkyTest, SunPulsesTurnPastTheirBounds) {
    Sun sun;
    sun.load(0, 0, 1);
    float maxA = 0, minA = 0, maxB = 0, minB = 0;
    int turnsA = 0;
    float lastRate = sun.rateA();
    const float step = 0.16f * 50;  // a 50 ms tick
    for (int i = 0; i < 400; ++i) {
        sun.stepPulses(step);
        maxA = std::max(maxA, sun.pulseA());
        minA = std::min(minA, sun.pulseA());
        maxB = std::max(maxB, sun.pulseB());
        minB = std::min(minB, sun.pulseB());
        if (sun.rateA() != lastRate) ++turnsA;
        lastRate = sun.rateA();
    }
    EXPECT_GT(maxA, 512.0f);
    EXPECT_LE(maxA, 512.0f + step);
    EXPECT_LT(minA, -256.0f);
    EXPECT_GE(minA, -256.0f - step);
    EXPECT_GE(turnsA, 2);
    EXPECT_GT(maxB, 128.0f);
    EXPECT_LE(maxB, 128.0f + step);
    EXPECT_LT(minB, -128.0f);
    // At detail 2 only the first quad breathes and one quad is drawn.
    sun.load(0, 43200, 2);
    sun.stepPulses(step);
    EXPECT_EQ(sun.pulseB(), 0.0f);
    device.calls().clearCalls();
    sun.draw(50);
    EXPECT_EQ(device.calls().callsStartingWith("drawIndexedPrimitive").size(), 1u);
    sun.load(0, 43200, 1);
    device.calls().clearCalls();
    sun.draw(50);
    EXPECT_EQ(device.calls().callsStartingWith("drawIndexedPrimitive").size(), 2u);
}

TEST_F(SkyTest, MoonPhasePicturesChangeOnlyPastHalfTurn) {
    Moon moon;
    struct Case {
        uint32_t day;
        int phase;
    } cases[] = {{0, 0}, {1, 0}, {2, 1}, {29, 14}, {30, 0}, {359, 14}};
    for (const Case& c : cases) {
        moon.load(c.day, 0, 1);
        EXPECT_EQ(moon.phase(), c.phase) << c.day;
        EXPECT_EQ(moon.texture()->getName(), "data/sky/texture/moon" + std::to_string(c.phase) + ".dds");
    }
    moon.load(0, 0, 1);
    EXPECT_NEAR(moon.position().y, 3200.0f, 0.01f);  // zenith at midnight
    moon.update(2, 43199);                           // just before noon: not yet
    EXPECT_EQ(moon.phase(), 0);
    EXPECT_NEAR(moon.position().y, -3200.0f, 0.01f);
    moon.update(2, 43201);
    EXPECT_EQ(moon.phase(), 1);
    EXPECT_EQ(moon.textureDay(), 2u);
}

TEST_F(SkyTest, FullUpdateTimingByDetailAndMidnight) {
    SkyArchive data(SkyFiles{});
    struct Case {
        int detail;
        uint32_t from, justBefore, due;
    } cases[] = {
        {1, 1000, 1011, 1012},  // 0.25 s x 48
        {2, 1000, 1047, 1048},  // 1 s x 48
        {3, 1000, 1191, 1192},  // 4 s x 48: 192 game seconds
    };
    for (const Case& c : cases) {
        DetailFrame frame(c.detail);
        FrameInstall install(&frame);
        Sky sky(Sun::instance());
        gameClock.second_ = c.from;
        ASSERT_TRUE(sky.load()) << c.detail;
        EXPECT_EQ(sky.skyDetail(), c.detail);
        sky.update();
        EXPECT_EQ(sky.lastUpdateSecond(), c.from);
        gameClock.second_ = c.justBefore;
        sky.update();
        EXPECT_EQ(sky.lastUpdateSecond(), c.from) << c.detail;
        gameClock.second_ = c.due;
        sky.update();
        EXPECT_EQ(sky.lastUpdateSecond(), c.due) << c.detail;
    }
    // 86399 then 0: the unsigned difference passes at once.
    Sky sky(Sun::instance());
    ASSERT_TRUE(sky.load());
    gameClock.second_ = 86399;
    sky.update();
    EXPECT_EQ(sky.lastUpdateSecond(), 86399u);
    gameClock.second_ = 0;
    sky.update();
    EXPECT_EQ(sky.lastUpdateSecond(), 0u);
    EXPECT_NEAR(Sun::instance().position().y, -2262.742f, 0.05f);
}

TEST_F(SkyTest, IndoorsNoSkyObjectLoadsOrDrawsButFogAndLightsDo) {
    SkyFiles files;
    files.stars = files.clouds = files.pattern = false;  // an indoor map ships none of them
    SkyArchive data(files);
    Sky sky(Sun::instance());
    sky.setIndoor(true);
    gameClock.second_ = 43200;
    ASSERT_TRUE(sky.load());
    EXPECT_TRUE(sky.loaded());
    EXPECT_EQ(Fog::instance().currentColour(), 0xFF000000u | skyTestColour(24, 0));
    EXPECT_TRUE(data.pictureReads.empty());
    device.calls().clearCalls();
    sky.drawStars();
    sky.drawSun();
    sky.drawMoon();
    sky.drawClouds();
    EXPECT_TRUE(device.calls().calls().empty());
    // Outdoors the same map fails: its sky files are missing.
    sky.setIndoor(false);
    EXPECT_FALSE(sky.load());
    EXPECT_TRUE(log.has("stardome data file(data/sky/map/stardome7.txt) error"));
}

TEST_F(SkyTest, OutdoorsEachObjectDrawsAndAFailedLoadKeepsTheFlag) {
    SkyArchive data(SkyFiles{});
    Sky sky(Sun::instance());
    device.calls().clearCalls();
    sky.drawStars();
    EXPECT_TRUE(device.calls().calls().empty());  // not loaded yet
    ASSERT_TRUE(sky.load());
    device.calls().clearCalls();
    sky.drawStars();
    EXPECT_EQ(device.calls().callsStartingWith("drawIndexedPrimitive 4 0 72 0 120").size(), 1u);
    EXPECT_EQ(device.calls()
                  .callsStartingWith(
                      RecordedDevice::renderState(Platform::RS_TEXTUREFACTOR, starDome().brightness()))
                  .size(),
              1u);
    device.calls().clearCalls();
    sky.drawClouds();
    EXPECT_EQ(device.calls().callsStartingWith("drawIndexedPrimitive 4 0 60 0 96").size(), 2u);
    gameClock.speed_ = 5;
    EXPECT_FALSE(sky.load());
    EXPECT_TRUE(log.contains("\t\n game_speed error \n"));
    EXPECT_TRUE(sky.loaded());
}

// The clock running a whole day at speed 48 through the sky's step: every full update sends the
// ambient and fog colours and sets the day material and sun light of its second, from the tables.
TEST_F(SkyTest, AWholeDayOfClockTicksDrivesAmbientFogMaterialAndSun) {
    auto ambientOf = [](int s) {
        return 0xFF000000u | (static_cast<uint32_t>(4 * s) << 16) | (static_cast<uint32_t>(200 - s) << 8) |
               7u;
    };
    auto sunRedOf = [](int s) { return 0.5f + 0.01f * static_cast<float>(s); };
    auto diffuseRedOf = [](int s) { return 0.9f - 0.015f * static_cast<float>(s); };
    std::vector<uint8_t> lights(5280, 0), materials(9792, 0);
    for (int s = 0; s < 48; ++s) {
        for (int i = 0; i < 3; ++i) RecordBytes::putF32(lights.data(), 48 * s + 16 * i, sunRedOf(s));
        RecordBytes::putU32(lights.data(), 5088 + 4 * s, ambientOf(s));
        for (int m = 0; m < 3; ++m)
            RecordBytes::putF32(materials.data(), 204 * s + 68 * m + 16, diffuseRedOf(s));
    }
    SkyArchive data(SkyFiles{});
    data.archive().add("data/sky/map/light7.bin", lights);
    data.archive().addText("data/sky/map/light_map7.txt", MkData::lightMapText({}));
    data.archive().add("data/sky/map/material7.bin", materials);
    data.archive().open();
    Sky sky(Sun::instance());
    ASSERT_TRUE(gameClock.set(4, 0, 48));
    uint32_t ambientSent = 0, fogSent = 0;
    const std::string ambientCall = "setRenderState " + std::to_string(Platform::RS_AMBIENT) + " ";
    const std::string fogCall = "setRenderState " + std::to_string(Platform::RS_FOGCOLOR) + " ";
    // The last ambient and fog colours sent so far; an unchanged ambient is not sent again.
    auto takeCalls = [&] {
        for (const std::string& line : device.calls().calls()) {
            if (line.rfind(ambientCall, 0) == 0) ambientSent = std::stoul(line.substr(ambientCall.size()));
            if (line.rfind(fogCall, 0) == 0) fogSent = std::stoul(line.substr(fogCall.size()));
        }
        device.calls().clearCalls();
    };
    device.calls().clearCalls();
    ASSERT_TRUE(sky.load());
    takeCalls();
    uint32_t lastFull = sky.lastUpdateSecond();
    bool passedMidnight = false;
    auto channelBlend = [](uint32_t a, uint32_t b, double f) {
        uint32_t out = 0xFF000000u;
        for (int shift : {0, 8, 16}) {
            int ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
            out |= static_cast<uint32_t>(ca + static_cast<int>((cb - ca) * f)) << shift;
        }
        return out;
    };
    for (int step = 0; step < 18100; ++step) {
        gameClock.advance(100);
        sky.update();
        takeCalls();
        // 12 game seconds (0.25 real at speed 48) since the last full update, counted unsigned.
        bool ran = sky.lastUpdateSecond() != lastFull;
        ASSERT_EQ(ran, gameClock.second_ - lastFull >= 12u) << gameClock.second_;
        if (!ran) continue;
        passedMidnight = passedMidnight || gameClock.second_ < lastFull;
        lastFull = sky.lastUpdateSecond();
        int slot = static_cast<int>(lastFull / 1800), next = (slot + 1) % 48;
        double f = (lastFull % 1800) / 1800.0;
        SCOPED_TRACE(lastFull);
        ASSERT_EQ(ambientSent, channelBlend(ambientOf(slot), ambientOf(next), f));
        ASSERT_EQ(fogSent, 0xFF000000u | channelBlend(skyTestColour(slot, 0), skyTestColour(next, 0), f));
        ASSERT_NEAR(SkyMaterialTable::dayMaterial(SkyMaterialTable::TERRAIN)->diffuse_.r,
                    diffuseRedOf(slot) + (diffuseRedOf(next) - diffuseRedOf(slot)) * f, 1e-5);
        ASSERT_NEAR(LightMapManager::instance().sun()->light_.diffuse.r,
                    sunRedOf(slot) + (sunRedOf(next) - sunRedOf(slot)) * f, 1e-5);
    }
    EXPECT_EQ(gameClock.day_, 5u);
    EXPECT_TRUE(passedMidnight);
}

// --- Cloud dome ---

// The generated pattern lines hold pictures counting up: layer 1's entry i is picture i mod 10,
// layer 2's (i + 5) mod 10.
class CloudTest : public SkyTest {};

TEST_F(CloudTest, GeometryRingsSkirtAndIndices) {
    CloudDome clouds(&device.calls(), starDome());
    const StarDomeVertex* v = clouds.baseVertices(0);
    EXPECT_FLOAT_EQ(v[0].y, 1000.0f);
    EXPECT_NEAR(v[12].x, 750.0f, 1e-3);   // ring 1, azimuth 0
    EXPECT_NEAR(v[27].z, 1500.0f, 1e-3);  // ring 2, azimuth 90
    EXPECT_NEAR(v[36].y, 0.0f, 1e-3);     // ring 3 on the horizon
    EXPECT_NEAR(v[48].x, 2250.0f, 1e-3);  // the skirt under ring 3
    EXPECT_FLOAT_EQ(v[48].y, -200.0f);
    EXPECT_NEAR(v[36].u, 1.0f, 1e-6);  // ring 3 reaches the disc's edge
    EXPECT_NEAR(v[51].v, 0.25f + 0.2857143f, 1e-6);
    // Band 3 first: (48, 37, 36), then (48, 49, 37); every index inside the 60 vertices.
    const uint16_t* ix = clouds.indices();
    EXPECT_EQ(ix[0], 48);
    EXPECT_EQ(ix[1], 37);
    EXPECT_EQ(ix[2], 36);
    EXPECT_EQ(ix[36], 48);
    EXPECT_EQ(ix[37], 49);
    EXPECT_EQ(ix[38], 37);
    EXPECT_EQ(ix[CloudDome::INDICES - 3], 23);  // band 0 ends with (23, 12, 0)
    EXPECT_EQ(ix[CloudDome::INDICES - 1], 0);
    for (int k = 0; k < CloudDome::INDICES; ++k) ASSERT_LT(ix[k], CloudDome::VERTICES);
}

TEST_F(CloudTest, PeriodsAndSpeedRefusal) {
    SkyArchive data(SkyFiles{});
    CloudDome clouds(&device.calls(), starDome());
    ASSERT_TRUE(clouds.load(0, 0, 48));
    EXPECT_EQ(clouds.divisor(), 1);
    EXPECT_EQ(clouds.period(0), 86400);
    EXPECT_EQ(clouds.period(1), 43200);
    EXPECT_FALSE(clouds.load(0, 0, 5));
    EXPECT_TRUE(log.contains("\t\n game_speed error \n"));
}

TEST_F(CloudTest, PatternFileFallsBackToMapZeroOnce) {
    SkyFiles files;
    files.patternMap = 0;
    SkyArchive data(files);
    CloudDome clouds(&device.calls(), starDome());
    ASSERT_TRUE(clouds.load(0, 0, 48));
    int messages = 0;
    for (const std::string& l : log.lines()) messages += l == "clouddome pattern data file error";
    EXPECT_EQ(messages, 1);
    // Neither file: false after the one message.
    EXPECT_FALSE(clouds.load(0, 0, 24));
}

TEST_F(CloudTest, LoadTakesLayerTwosPreviousPictureFromTheDayBefore) {
    SkyArchive data(SkyFiles{});
    CloudDome clouds(&device.calls(), starDome());
    // One step a day per layer-1 entry, two per layer-2 entry: at second 0 layer 1 shows its entry
    // for the day, layer 2 its first of the day, and layer 2's previous picture is the second entry
    // of the day before (day 0's before is cycle day 9).
    struct Case {
        uint32_t day;
        std::vector<std::string> reads;  // layer 1, layer 2's previous, layer 2
    } cases[] = {
        {0, {"cloud0", "cloud4", "cloud5"}},   // entries 0; 19, 0
        {3, {"cloud3", "cloud0", "cloud1"}},   // entries 3; 5, 6
        {10, {"cloud0", "cloud4", "cloud5"}},  // the ten-day cycle starts again
    };
    for (const Case& c : cases) {
        data.pictureReads.clear();
        ASSERT_TRUE(clouds.load(c.day, 0, 48));
        EXPECT_EQ(data.pictureReads, c.reads) << c.day;
    }
}

TEST_F(CloudTest, LayerTwoScrollRestartsTwicePerLayerOneStep) {
    SkyArchive data(SkyFiles{});
    CloudDome clouds(&device.calls(), starDome());
    ASSERT_TRUE(clouds.load(0, 0, 48));
    int restarts1 = 0, restarts2 = 0;
    float last1 = 0, last2 = 0;
    for (uint32_t second = 0; second < 86400; second += 60) {
        clouds.update(0, second);
        if (clouds.offset(0) < last1) ++restarts1;
        if (clouds.offset(1) < last2) ++restarts2;
        last1 = clouds.offset(0);
        last2 = clouds.offset(1);
        double want = (second % 86400) * 0.5 / 86400;
        ASSERT_NEAR(clouds.offset(0), want, 1e-5);
        ASSERT_NEAR(clouds.offset(1), want * 2 >= 0.5 ? want * 2 - 0.5 : want * 2, 1e-5);
        for (int k = 0; k < CloudDome::VERTICES; k += 7)
            ASSERT_FLOAT_EQ(clouds.drawVertices(1)[k].v, clouds.baseVertices(1)[k].v + clouds.offset(1));
    }
    EXPECT_EQ(restarts1, 0);
    EXPECT_EQ(restarts2, 1);  // at 43200: two runs from 0 within the one layer-1 step
    clouds.update(1, 0);
    EXPECT_EQ(clouds.offset(0), 0.0f);
}

// Speed 16 (e = 3) with day speed 2: every step reads the pattern's picture for the step, moves the
// picture shown so far to the top half and the new one to the bottom half.
TEST_F(CloudTest, PicturesAndHalfCopiesOverADay) {
    SkyFiles files;
    files.speed = 16;
    files.daySpeeds = {1, 1, 1, 2, 1, 1, 1, 1, 1, 1};
    SkyArchive data(files);
    CloudDome clouds(&device.calls(), starDome());
    const uint32_t day = 13;
    ASSERT_TRUE(clouds.load(day, 0, 16));
    EXPECT_EQ(clouds.period(0), 28800);
    EXPECT_EQ(clouds.period(1), 14400);
    const std::string image1 = device.calls().nameOf(clouds.image(0));
    const std::string image2 = device.calls().nameOf(clouds.image(1));
    data.pictureReads.clear();
    device.calls().clearCalls();
    for (uint32_t second = 1; second < 86400; second += 30) clouds.update(day, second);
    // Day 3 of the cycle uses layer 1's entries 9-11 (pictures 9, 0, 1) and layer 2's 18-23
    // (pictures 3-8), stepping twice as fast: layer 1 every 4 hours, layer 2 every 2, each step
    // past the day's three (six) entries wrapping to its first.
    struct Step {
        int layer;
        const char* picture;
    };
    const Step steps[] = {{2, "cloud4"}, {1, "cloud0"}, {2, "cloud5"}, {2, "cloud6"},
                          {1, "cloud1"}, {2, "cloud7"}, {2, "cloud8"}, {1, "cloud9"},
                          {2, "cloud3"}, {2, "cloud4"}, {1, "cloud0"}, {2, "cloud5"},
                          {2, "cloud6"}, {1, "cloud1"}, {2, "cloud7"}, {2, "cloud8"}};
    std::vector<std::string> wantReads, wantCopies;
    for (const Step& step : steps) {
        const std::string& image = step.layer == 1 ? image1 : image2;
        wantReads.push_back(step.picture);
        wantCopies.push_back(image + " top");
        wantCopies.push_back(image + " bottom");
    }
    std::vector<std::string> copies;
    for (const std::string& line : device.calls().callsStartingWith("copyRects ")) {
        std::string source = line.substr(10, line.find(' ', 10) - 10);
        copies.push_back(source + (line.ends_with(" at 0,0")     ? " top"
                                   : line.ends_with(" at 0,512") ? " bottom"
                                                                 : " ?"));
    }
    EXPECT_EQ(data.pictureReads, wantReads);
    EXPECT_EQ(copies, wantCopies);
    EXPECT_EQ(wantReads.size(), 5u + 11u);  // day speed 2: 6 layer-1 steps and 12 layer-2 steps a day
}

TEST_F(CloudTest, DaySpeedZeroNeverStepsAndPatternLinesKeepTheirCounts) {
    SkyFiles files;
    files.speed = 16;
    files.daySpeeds = {1, 1, 1, 0, 1, 1, 1, 1, 1, 1};
    files.cloud1 = {4, 4};  // 30 wanted: day 3's entries are past the line's values
    for (int i = 0; i < 61; ++i) files.cloud2.push_back((i + 5) % 10);  // one value too many: ignored
    SkyArchive data(files);
    CloudDome clouds(&device.calls(), starDome());
    ASSERT_TRUE(clouds.load(3, 50000, 16));
    EXPECT_EQ(clouds.patterns(0).size(), 30u);
    EXPECT_EQ(clouds.patterns(1).size(), 60u);
    // The previous picture of layer 2 is its current one.
    ASSERT_EQ(data.pictureReads.size(), 3u);
    EXPECT_EQ(data.pictureReads[0], "cloud0");
    EXPECT_EQ(data.pictureReads[1], data.pictureReads[2]);
    EXPECT_EQ(data.pictureReads[2], "cloud3");  // layer 2's entry 18
    data.pictureReads.clear();
    for (uint32_t second = 50001; second < 86400; second += 997) clouds.update(3, second);
    EXPECT_TRUE(data.pictureReads.empty());
    EXPECT_EQ(clouds.offset(0), 0.0f);
    EXPECT_EQ(clouds.offset(1), 0.0f);
}

TEST_F(CloudTest, ColoursFollowTheSlotsAndTheSkirtTakesTheStarHorizon) {
    SkyArchive data(SkyFiles{});
    StarDome stars;
    ASSERT_TRUE(stars.load(3600 + 900));
    CloudDome clouds(&device.calls(), stars);
    ASSERT_TRUE(clouds.load(0, 3600 + 900, 48));
    for (int layer = 0; layer < 2; ++layer) {
        for (int k = 0; k < 48; ++k) {
            uint32_t a = cloudLayerColour(layer, 2, k), b = cloudLayerColour(layer, 3, k), want = 0xFF000000u;
            for (int shift : {0, 8, 16}) {
                int ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
                want |= static_cast<uint32_t>(static_cast<int>(0.5 * (cb - ca)) + ca) << shift;
            }
            ASSERT_EQ(clouds.drawVertices(layer)[k].colour, want) << layer << " " << k;
        }
        for (int k = 48; k < 60; ++k)
            EXPECT_EQ(clouds.drawVertices(layer)[k].colour, stars.vertices()[k].colour);
    }
}

}  // namespace
