// Time-of-day tables of the sky: the star dome's colours and the fog's colour and distances, with the
// device calls they make written down by a recording device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "imbrel/data/recordbytes.h"
#include "imbrel/world/fog.h"
#include "imbrel/world/gameclock.h"
#include "imbrel/world/maptables.h"
#include "imbrel/world/skymaterial.h"
#include "imbrel/world/stardome.h"
#include "platform/gfx/precordingdevice.h"
#include "tools/mkdata/skywriter.h"
#include "vantrel/io/vfile.h"
#include "vantrel/io/vscript.h"
#include "vantrel/runtime/vgdevice.h"
#include "worldfixture.h"

namespace {

// Every slot and vertex differs: red = slot * 5, green = vertex * 5, blue = 255 - slot - vertex.
uint32_t distinctSkyColour(int slot, int k) {
    // For slots and vertices up to 47 each channel stays within a byte: red and green reach 235,
    // blue falls no lower than 161. The top byte stays 0, so tests add 0xFF000000 where they
    // expect an opaque colour.
    return (static_cast<uint32_t>(slot * 5) << 16) | (static_cast<uint32_t>(k * 5) << 8) |
           static_cast<uint32_t>(255 - slot - k);
}

// Gives each test its own recording device. The recorder pointer refers into that device, so it is
// good only as long as the fixture lives.
class SkyDeviceTest : public ::testing::Test {
protected:
    void SetUp() override { recorder = &device.calls(); }
    static std::string stateCall(uint32_t state, uint32_t value) {
        return RecordedDevice::renderState(state, value);
    }
    static std::string floatStateCall(uint32_t state, float value) {
        return RecordedDevice::floatRenderState(state, value);
    }
    RecordedDevice device;
    Platform::RecordingDevice* recorder = nullptr;
};

// Loads from memory, so neither an archive nor a current map number is needed. Opening is checked
// here; the result returned is that of the load alone, which lets callers expect a failure.
bool loadDome(StarDome& dome, const std::string& text, uint32_t second) {
    Vantrel::ConfigScriptFile script;
    EXPECT_TRUE(script.openMemory(text.data(), static_cast<uint32_t>(text.size())));
    return dome.loadFrom(script, second);
}

// The dome is passed along because a fog text with FOG_DATA 0 takes its colours from it; for such
// a text the dome must be loaded first.
bool loadFog(Fog& fog, const std::string& text, uint32_t second, const StarDome& dome) {
    Vantrel::ConfigScriptFile script;
    EXPECT_TRUE(script.openMemory(text.data(), static_cast<uint32_t>(text.size())));
    return fog.loadFrom(script, second, dome);
}

// The value the test expects for one channel, written apart from the code's helper.
int expectedChannel(int a, int b, uint32_t second) {
    // Second 86400 and later count as the last second of the day, so they stay in slot 47 instead
    // of wrapping to slot 0.
    if (second > 86399) second = 86399;
    // The fraction runs from 0 to 1799/1800 within a half-hour slot and never reaches 1; the next
    // slot's own colour appears when that slot begins.
    double f = (second % 1800) / 1800.0;
    // The cast cuts toward zero before a is added: half way from 100 to 101 gives 100, half way
    // from 200 to 100 gives 150.
    return static_cast<int>(f * (b - a)) + a;
}

// Blends the three colour channels separately and sets alpha to 0xFF whatever the inputs carry.
uint32_t expectedBlend(uint32_t a, uint32_t b, uint32_t second) {
    uint32_t out = 0xFF000000u;
    for (int shift : {0, 8, 16})
        out |= static_cast<uint32_t>(expectedChannel((a >> shift) & 0xFF, (b >> shift) & 0xFF, second))
               << shift;
    return out;
}

TEST(StarDome, ColoursFollowTheSlotsAndRingsBelowCopyTheHorizon) {
    StarDome dome;
    ASSERT_TRUE(loadDome(dome, MkData::starDomeText(distinctSkyColour), 0));
    EXPECT_EQ(dome.brightness(), 0xFF000000u);
    // The rows sit on slot edges: the last second of slot 0, the first of slot 1, the last of the
    // day, where slot 47 blends toward slot 0, and one second past the day.
    struct Case {
        uint32_t second;
        int slot, next;
    } cases[] = {{1799, 0, 1}, {1800, 1, 2}, {86399, 47, 0}, {86400, 47, 0}};
    for (const Case& c : cases) {
        dome.update(c.second);
        for (int k = 0; k < 48; ++k) {
            ASSERT_EQ(dome.vertices()[k].colour,
                      expectedBlend(distinctSkyColour(c.slot, k), distinctSkyColour(c.next, k), c.second))
                << c.second << " vertex " << k;
        }
        // The two rings of twelve below the horizon ring (36 to 47) must match it vertex by
        // vertex.
        for (int i = 0; i < 12; ++i) {
            EXPECT_EQ(dome.vertices()[48 + i].colour, dome.vertices()[36 + i].colour);
            EXPECT_EQ(dome.vertices()[60 + i].colour, dome.vertices()[36 + i].colour);
        }
    }
    // Truncation toward zero, both directions.
    dome.setColour(3, 0, 0xFFC8C8C8u);
    dome.setColour(4, 0, 0xFF646464u);
    dome.setColour(3, 1, 0xFF646464u);
    dome.setColour(4, 1, 0xFF656565u);
    // Second 6300 is half way through slot 3, so vertex 0 goes from 200 to 150 (0x96) and vertex 1
    // stays at 100 (0x64).
    dome.update(3 * 1800 + 900);
    EXPECT_EQ(dome.vertices()[0].colour, 0xFF969696u);
    EXPECT_EQ(dome.vertices()[1].colour, 0xFF646464u);
    dome.setBrightness(128);
    EXPECT_EQ(dome.brightness(), 0xFF808080u);
}

// A ring has twelve vertices 30 degrees apart, so vertex 39 is three steps past azimuth 0, at 90
// degrees.
TEST(StarDome, GeometryAndIndices) {
    StarDome dome;
    EXPECT_NEAR(dome.vertices()[0].y, 3500, 1e-3);
    EXPECT_NEAR(dome.vertices()[36].x, 4000, 1e-2);  // horizon, azimuth 0
    EXPECT_NEAR(dome.vertices()[36].y, 0, 1e-2);
    EXPECT_NEAR(dome.vertices()[39].z, 4000, 1e-2);  // azimuth 90
    // Band 4 first: (60, 49, 48), then (60, 61, 49).
    const uint16_t* ix = dome.indices();
    EXPECT_EQ(ix[0], 60);
    EXPECT_EQ(ix[1], 49);
    EXPECT_EQ(ix[2], 48);
    // The second triangle of the first quad starts at index 36, not 3: room for twelve triangles
    // of three indices comes before it.
    EXPECT_EQ(ix[36], 60);
    EXPECT_EQ(ix[37], 61);
    EXPECT_EQ(ix[38], 49);
    for (int k = 0; k < StarDome::INDICES; ++k) ASSERT_LT(ix[k], StarDome::VERTICES);
}

TEST(StarDome, ShortFileKeepsTheSlotsReadAndFails) {
    std::string text = MkData::starDomeText(distinctSkyColour);
    // The text is cut right before slot 2, so slots 0 and 1 are complete and the file ends where
    // the next key is expected.
    text.resize(text.find("[slot 2]"));
    StarDome dome;
    ErrorLogLines log;
    EXPECT_FALSE(loadDome(dome, text, 0));
    EXPECT_TRUE(log.has("stardome data load error"));
    EXPECT_EQ(dome.colour(1, 7), 0xFF000000u | distinctSkyColour(1, 7));
    // A slot that was never read keeps the opaque black it had before the load.
    EXPECT_EQ(dome.colour(2, 7), 0xFF000000u);
}

// At distance 1800 the start is 1800 x 0.5 x 0.8 = 720 and the end 1800 x 0.9 = 1620. At 600 the
// expected shares are 0.7 and 0.94 instead of 0.5 and 0.9, each 0.4 of the way from its factor to
// 1. Rain moves only the start sent to the device: at 0.5 it takes 504 off 720, at 1 all of it.
TEST_F(SkyDeviceTest, FogDistancesAndPrecipitation) {
    Fog fog;
    fog.setFactors(0.5f, 0.9f);
    struct Case {
        float distance, multiplier, rain;
        float start, end, deviceStart;
    } cases[] = {
        {600, 1.0f, 0, 420, 564, 420},
        {1800, 0.8f, 0, 720, 1620, 720},
        {1800, 0.8f, 0.5f, 720, 1620, 216},
        {1800, 0.8f, 1.0f, 720, 1620, 0},
    };
    for (const Case& c : cases) {
        // The same fog serves all rows, so the rain of the row before must be cleared first.
        fog.setRainLevel(0);
        fog.setStartMultiplier(c.multiplier);
        fog.setDistance(c.distance);
        if (c.rain > 0) fog.setRainLevel(c.rain);
        // The setters above may have made calls of their own; clearing here leaves only those of
        // the next setDistance to compare.
        recorder->clearCalls();
        fog.setDistance(c.distance);
        EXPECT_NEAR(fog.fogStart(), c.start, 1e-3) << c.distance;
        EXPECT_NEAR(fog.fogEnd(), c.end, 1e-3) << c.distance;
        std::vector<std::string> expected = {
            stateCall(Platform::RS_FOGVERTEXMODE, Platform::FOG_LINEAR),
            stateCall(Platform::RS_RANGEFOGENABLE, 1),
            floatStateCall(Platform::RS_FOGSTART, fog.fogStart() - fog.precipitationReduction()),
            floatStateCall(Platform::RS_FOGEND, fog.fogEnd()),
        };
        EXPECT_EQ(recorder->calls(), expected);
        // The expected calls above take their distances from the fog itself, so this check ties
        // them to the fixed numbers of the row.
        EXPECT_NEAR(fog.fogStart() - fog.precipitationReduction(), c.deviceStart, 1e-2) << c.rain;
    }
}

TEST_F(SkyDeviceTest, FogColourOverAScriptedDay) {
    StarDome dome;
    Fog fog;
    // The slot alone decides the colour here, so a wrong slot shows up as a wrong colour. The 1
    // passed to fogText makes the fog read its own colours, not the dome's.
    auto fogColour = [](int slot, int) { return distinctSkyColour(slot, 11); };
    ASSERT_TRUE(loadFog(fog, MkData::fogText("0.2", "0.8", 1, fogColour), 0, dome));
    for (uint32_t second : {0u, 1799u, 1800u, 43200u + 900u, 86399u, 86400u}) {
        recorder->clearCalls();
        fog.update(second);
        // The slot pair comes from the code under test, but the blend is worked out by the test.
        // Second 44100, for example, is half way from slot 24 to 25.
        DaySlot d = daySlotOf(second);
        uint32_t want = expectedBlend(fogColour(d.slot, 0), fogColour(d.next, 0), second);
        // The full list is compared, so an update must send the fog colour once and nothing else.
        EXPECT_EQ(recorder->calls(), std::vector<std::string>{stateCall(Platform::RS_FOGCOLOR, want)})
            << second;
    }
}

TEST(Fog, ColoursFromTheDomeHorizonAndLoadErrors) {
    StarDome dome;
    ASSERT_TRUE(loadDome(dome, MkData::starDomeText(distinctSkyColour), 0));
    Fog fog;
    // An end of exactly 1 is accepted, while the 1.5 in the rows below is refused.
    ASSERT_TRUE(loadFog(fog, MkData::fogText("0.5", "1", 0, distinctSkyColour), 0, dome));
    for (int j : {0, 17, 47}) {
        // Each slot mixes three quarters of vertex 36, the first on the horizon, with one quarter
        // of vertex 35 in the ring above. For slot 0 green is 0.75 x 180 + 0.25 x 175 = 178.75,
        // cut to 178.
        uint32_t a = distinctSkyColour(j, 36), b = distinctSkyColour(j, 35), want = 0xFF000000u;
        for (int shift : {0, 8, 16})
            want |= static_cast<uint32_t>(0.75 * ((a >> shift) & 0xFF) + 0.25 * ((b >> shift) & 0xFF))
                    << shift;
        EXPECT_EQ(fog.colour(j), want) << j;
    }
    // Bad distances or a missing FOG_DATA give the message that names FOG_START; faults in the
    // lines after FOG_DATA give the plain one.
    struct Case {
        const char* name;
        std::string text;
        const char* message;
    } cases[] = {
        {"end above 1", MkData::fogText("0.5", "1.5", 1, distinctSkyColour), "FOG_START fog data load error"},
        {"start below 0", MkData::fogText("-0.1", "0.5", 1, distinctSkyColour),
         "FOG_START fog data load error"},
        {"no data key", "FOG_START 0.1\nFOG_END 0.5\n", "FOG_START fog data load error"},
        {"no free line", "FOG_START 0.1\nFOG_END 0.5\nFOG_DATA 1\n", "fog data load error"},
        {"wrong slot key", "FOG_START 0.1\nFOG_END 0.5\nFOG_DATA 1\n[c]\n00:30 1,2,3\n",
         "fog data load error"},
    };
    for (const Case& c : cases) {
        // A new log for each row keeps the message of an earlier row from satisfying this one.
        ErrorLogLines log;
        Fog f;
        EXPECT_FALSE(loadFog(f, c.text, 0, dome)) << c.name;
        EXPECT_TRUE(log.has(c.message)) << c.name;
    }
}

TEST(Fog, LoadsTheCurrentMapsFiles) {
    WorldArchive archive;
    archive.addText("data/sky/map/stardome4.txt", MkData::starDomeText(distinctSkyColour));
    archive.addText("data/sky/map/fog4.txt", MkData::fogText("0.5", "0.9", 1, distinctSkyColour));
    archive.open();
    // load builds its file names from the current map number, so it must be set before the dome
    // and the fog are loaded.
    setCurrentMapNumber(4);
    StarDome dome;
    Fog fog;
    EXPECT_TRUE(dome.load(1800));
    EXPECT_TRUE(fog.load(1800, dome));
    // Second 1800 is the very start of slot 1, so the blend fraction is 0 and the slot's colour
    // comes through unchanged.
    EXPECT_EQ(fog.currentColour(), 0xFF000000u | distinctSkyColour(1, 0));
    ErrorLogLines log;
    setCurrentMapNumber(5);
    EXPECT_FALSE(dome.load(0));
    EXPECT_FALSE(fog.load(0, dome));
    EXPECT_TRUE(log.has("stardome data file(data/sky/map/stardome5.txt) error"));
    EXPECT_TRUE(log.has("fog data file error"));
    // The map number is global and would otherwise carry over into later tests.
    setCurrentMapNumber(0);
}

// Material m of slot s, field i (17 floats: four colours then the power); alphas 0.5 in the file.
float skyMaterialValue(int s, int m, int i) {
    // Fields 3, 7, 11 and 15 are the alphas and field 16 is the power. Slot 1, material 2, field 5
    // gives 0.01 + 0.2 + 0.005 = 0.215.
    if (i < 16 && i % 4 == 3) return 0.5f;
    return 0.01f * static_cast<float>(s) + 0.1f * static_cast<float>(m) + 0.001f * static_cast<float>(i);
}

std::vector<uint8_t> skyMaterialBytes() {
    // 48 slots of 204 bytes; a slot holds three materials of 68 bytes, which are 17 floats of 4
    // bytes.
    std::vector<uint8_t> t(9792);
    for (int s = 0; s < 48; ++s)
        for (int m = 0; m < 3; ++m)
            for (int i = 0; i < 17; ++i)
                RecordBytes::putF32(t.data(), 204 * s + 68 * m + 4 * i, skyMaterialValue(s, m, i));
    return t;
}

TEST(SkyMaterials, DayMaterialsFollowTheTableAndDefaultsKeepPowers) {
    WorldArchive archive;
    archive.add("data/sky/map/material6.bin", skyMaterialBytes());
    std::vector<uint8_t> shortTable = skyMaterialBytes();
    // A single missing byte must be enough for the table to be refused.
    shortTable.resize(9791);
    archive.add("data/sky/map/material7.bin", shortTable);
    archive.open();
    setCurrentMapNumber(6);
    ASSERT_TRUE(SkyMaterialTable::init(0));
    const SkyMaterialTable::States* states = SkyMaterialTable::states();
    ASSERT_NE(states, nullptr);
    size_t skinGroup = SkyMaterialTable::group(SkyMaterialTable::SKIN).size();
    struct Case {
        uint32_t second;
        int slot, next;
    } cases[] = {{1799, 0, 1}, {1800, 1, 2}, {86399, 47, 0}, {86400, 47, 0}};
    for (const Case& c : cases) {
        SkyMaterialTable::update(c.second);
        double f = (std::min(c.second, 86399u) % 1800) / 1800.0;
        // Unlike the sky colours, material values are blended as floats, with no cutting to whole
        // numbers.
        auto want = [&](int m, int i) {
            return skyMaterialValue(c.slot, m, i) +
                   (skyMaterialValue(c.next, m, i) - skyMaterialValue(c.slot, m, i)) * f;
        };
        for (int m = 0; m < 3; ++m) {
            Vantrel::GRSMaterial* day = SkyMaterialTable::dayMaterial(m);
            // The checks take one channel from each colour, at fields 0, 5, 10 and 12, and so also
            // pin the order ambient, diffuse, specular, emissive, power.
            EXPECT_NEAR(day->ambient_.r, want(m, 0), 1e-5) << c.second;
            EXPECT_NEAR(day->diffuse_.g, want(m, 5), 1e-5);
            EXPECT_NEAR(day->specular_.b, want(m, 10), 1e-5);
            EXPECT_NEAR(day->emissive_.r, want(m, 12), 1e-5);
            EXPECT_NEAR(day->power_, want(m, 16), 1e-5);
            EXPECT_FLOAT_EQ(day->ambient_.a, 1.0f);  // file alphas are never blended in
            EXPECT_FLOAT_EQ(day->emissive_.a, 1.0f);
        }
    }
    // A second map load makes no new shared states.
    ASSERT_TRUE(SkyMaterialTable::init(0));
    EXPECT_EQ(SkyMaterialTable::states(), states);
    EXPECT_EQ(SkyMaterialTable::group(SkyMaterialTable::SKIN).size(), skinGroup);

    // Missing and short tables: grey defaults, the powers of the last table stay in the table.
    for (int map : {8, 7}) {
        ErrorLogLines log;
        setCurrentMapNumber(map);
        // init succeeds even without a usable table; the log line is the only sign that defaults
        // are in use.
        EXPECT_TRUE(SkyMaterialTable::init(0));
        EXPECT_TRUE(log.has(map == 8 ? "cannot find file data/sky/map/material8.bin"
                                     : "file(data/sky/map/material7.bin) read error - sun color"));
        SkyMaterialTable::update(900);
        Vantrel::GRSMaterial* terrain = SkyMaterialTable::dayMaterial(SkyMaterialTable::TERRAIN);
        EXPECT_FLOAT_EQ(terrain->ambient_.g, 0.3f);
        EXPECT_FLOAT_EQ(terrain->diffuse_.b, 0.8f);
        EXPECT_FLOAT_EQ(terrain->specular_.r, 0.0f);
        // This is still the value read for map 6, which neither failed load has overwritten.
        EXPECT_FLOAT_EQ(*SkyMaterialTable::getPower(0, 0), skyMaterialValue(0, 0, 16));
    }
    setCurrentMapNumber(0);
}

TEST(SkyMaterials, SlotRecordsAndSave) {
    std::vector<uint8_t> file = skyMaterialBytes();
    Vantrel::DiskFile table;
    table.openMemory(file.data(), static_cast<uint32_t>(file.size()), Vantrel::FILE_READ);
    ASSERT_TRUE(SkyMaterialTable::loadTable(table, "m"));
    // One second into slot 9: any second inside a slot must select that slot's whole record.
    std::array<uint8_t, 204> r = SkyMaterialTable::copySlot(9 * 1800 + 1);
    EXPECT_TRUE(std::equal(r.begin(), r.end(), file.begin() + 204 * 9));
    // Byte 200 is the last float of the 204-byte record.
    RecordBytes::putF32(r.data(), 68 * 2 + 64, 42.0f);  // power of the third material
    // Second 86400 counts as slot 47, so the record of slot 9 lands there and is read back through
    // second 86399.
    SkyMaterialTable::pasteSlot(86400, r.data());
    EXPECT_FLOAT_EQ(*SkyMaterialTable::getPower(86399, 2), 42.0f);
    // Channel 1 of colour 2 is field 2 x 4 + 1 = 9, and slot 47 now holds the value of slot 9.
    EXPECT_FLOAT_EQ(SkyMaterialTable::getColour(86399, 1, 2)[1], skyMaterialValue(9, 1, 9));
    WorldArchive archive;
    archive.add("data/sky/map/material6.bin", file);
    archive.open();
    setCurrentMapNumber(6);
    ErrorLogLines log;
    EXPECT_FALSE(SkyMaterialTable::save());
    EXPECT_TRUE(log.has("file(data/sky/map/material6.bin) read error - sun color"));
    setCurrentMapNumber(0);
}

}  // namespace
