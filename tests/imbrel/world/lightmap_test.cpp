// Lights by the time of day: the colour table, the placed lamps, their selection and flicker, and the
// light editor's slot records, with the ambient calls written down by a recording device.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "imbrel/data/recordbytes.h"
#include "imbrel/world/lightmap.h"
#include "imbrel/world/maptables.h"
#include "imbrel/world/stardome.h"
#include "platform/gfx/precordingdevice.h"
#include "tools/mkdata/skywriter.h"
#include "vantrel/io/vfile.h"
#include "vantrel/io/vscript.h"
#include "worldfixture.h"

namespace {

using RecordBytes::putF32;
using RecordBytes::putU32;

// The table's fields, every slot different. Field values are chosen so no two slots share one.
float sunValue(int s, int i, int c) {
    return 0.01f * static_cast<float>(s) + 0.1f * static_cast<float>(i) + 0.001f * c;
}
float characterValue(int s, int i, int c) {
    return 1.0f - sunValue(s, i, c);
}
float rangeValue(int s) {
    return 50.0f + static_cast<float>(s);
}
// Night factor 0.05 at slot 10, exactly 0.1 at slot 11, high at night.
float nightValue(int s) {
    return s == 10 ? 0.05f : s == 11 ? 0.1f : 0.02f * static_cast<float>(s);
}
uint32_t ambientValue(int s) {
    return 0xFF000000u | (static_cast<uint32_t>(4 * s) << 16) | (static_cast<uint32_t>(200 - s) << 8) | 7u;
}

// light%d.bin by its block offsets.
std::vector<uint8_t> lightTableBytes() {
    std::vector<uint8_t> t(5280, 0);
    for (int s = 0; s < 48; ++s) {
        for (int i = 0; i < 3; ++i) {
            for (int c = 0; c < 4; ++c) {
                putF32(t.data(), 48 * s + 16 * i + 4 * c, c == 3 ? 1.0f : sunValue(s, i, c));
                putF32(t.data(), 2352 + 48 * s + 16 * i + 4 * c, c == 3 ? 1.0f : characterValue(s, i, c));
            }
        }
        t[2304 + s] = s == 47 ? 1 : 0;  // the sun is off in the last slot
        t[4656 + s] = 0;
        putF32(t.data(), 4704 + 4 * s, rangeValue(s));
        putF32(t.data(), 4896 + 4 * s, nightValue(s));
        putU32(t.data(), 5088 + 4 * s, ambientValue(s));
    }
    return t;
}

MkData::LampSpec lampAt(float x, float z, float range = 100, int always = 0, int swing = 0) {
    return {{0.5f, 0.5f, 0.5f}, {1, 0.8f, 0.6f}, {0.2f, 0.2f, 0.2f}, {x, 10, z}, range, always, swing};
}

struct LightMapTest : ::testing::Test {
    void open(const std::vector<MkData::LampSpec>& lamps, bool withTable = true) {
        if (withTable) archive.add("data/sky/map/light3.bin", lightTableBytes());
        archive.addText("data/sky/map/light_map3.txt", MkData::lightMapText(lamps));
        archive.open();
        setCurrentMapNumber(3);
    }
    void TearDown() override { setCurrentMapNumber(0); }
    WorldArchive archive;
    RecordedDevice device;
};

float expectedBlend(float a, float b, uint32_t second) {
    if (second > 86399) second = 86399;
    return a + (b - a) * static_cast<float>(second % 1800) / 1800.0f;
}

TEST_F(LightMapTest, TableStepsTheSunCharacterAmbientAndNight) {
    open({});
    LightMapManager m;
    ASSERT_TRUE(m.init(0, 0));
    struct Case {
        uint32_t second;
        int slot, next;
    } cases[] = {{1799, 0, 1}, {1800, 1, 2}, {86399, 47, 0}, {86400, 47, 0}, {46 * 1800 + 900, 46, 47}};
    for (const Case& c : cases) {
        device.calls().clearCalls();
        m.update(c.second);
        SCOPED_TRACE(c.second);
        EXPECT_EQ(m.sun()->isEnabled(), c.slot != 47);
        if (c.slot != 47) {
            EXPECT_FLOAT_EQ(m.sun()->light_.diffuse.g,
                            expectedBlend(sunValue(c.slot, 1, 1), sunValue(c.next, 1, 1), c.second));
            EXPECT_FLOAT_EQ(m.sun()->light_.specular.b,
                            expectedBlend(sunValue(c.slot, 2, 2), sunValue(c.next, 2, 2), c.second));
            EXPECT_FLOAT_EQ(m.sun()->light_.ambient.a, 1.0f);
        }
        EXPECT_FLOAT_EQ(m.characterLight()->light_.ambient.r,
                        expectedBlend(characterValue(c.slot, 0, 0), characterValue(c.next, 0, 0), c.second));
        float range = expectedBlend(rangeValue(c.slot), rangeValue(c.next), c.second);
        EXPECT_NEAR(m.characterLight()->getRange(), 3 * range, 1e-3);
        float night = expectedBlend(nightValue(c.slot), nightValue(c.next), c.second);
        EXPECT_FLOAT_EQ(m.currentNightFactor(), night);
        EXPECT_EQ(starDome().brightness() & 0xFF, static_cast<uint32_t>(night * 255.0f));
        uint32_t a = ambientValue(c.slot), b = ambientValue(c.next), want = 0xFF000000u;
        double f = (std::min(c.second, 86399u) % 1800) / 1800.0;
        for (int shift : {0, 8, 16}) {
            int ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
            want |= static_cast<uint32_t>(ca + static_cast<int>((cb - ca) * f)) << shift;
        }
        EXPECT_EQ(m.currentAmbient().argb(), want);
    }
    // An unchanged ambient is not sent again.
    m.update(86400);
    device.calls().clearCalls();
    m.update(86400);
    EXPECT_TRUE(device.renderStateCalls().empty());
}

TEST_F(LightMapTest, AmbientPlusBrightnessIsSummedInEightBits) {
    std::vector<uint8_t> table = lightTableBytes();
    for (int s = 0; s < 48; ++s) putU32(table.data(), 5088 + 4 * s, 0xFFFA6414u);  // red 250
    archive.add("data/sky/map/light3.bin", table);
    open({}, false);
    LightMapManager m;
    ASSERT_TRUE(m.init(0, 10));
    EXPECT_EQ(device.renderStateCalls().back(),
              RecordedDevice::renderState(Platform::RS_AMBIENT, 0xFF046E1Eu));
    device.calls().clearCalls();
    m.setBrightness(0);  // applies at once
    EXPECT_EQ(device.renderStateCalls(),
              std::vector<std::string>{RecordedDevice::renderState(Platform::RS_AMBIENT, 0xFFFA6414u)});
}

TEST_F(LightMapTest, MissingTableGivesThePlainDayAndKeepsThePreviousLamps) {
    open({lampAt(0, 0), lampAt(10, 10)});
    LightMapManager m;
    ASSERT_TRUE(m.init(0, 0));
    ASSERT_EQ(m.mapLights().size(), 2u);
    ErrorLogLines log;
    setCurrentMapNumber(9);
    ASSERT_TRUE(m.init(43200, 0));
    EXPECT_TRUE(log.has("cannot find file data/sky/map/light9.bin"));
    EXPECT_EQ(m.mapLights().size(), 2u);  // no light_map9.txt was read
    m.update(43200);
    EXPECT_FLOAT_EQ(m.sun()->light_.diffuse.r, 0.96f);
    EXPECT_FLOAT_EQ(m.characterLight()->light_.diffuse.r, 1 - 0.96f);
    EXPECT_NEAR(m.currentNightFactor(), 0.04f, 1e-6);
    EXPECT_EQ(m.currentAmbient().argb(), 0xFF000000u);
    m.update(0);
    EXPECT_FLOAT_EQ(m.sun()->light_.ambient.g, 0.0f);
    EXPECT_NEAR(m.characterLight()->getRange(), 240, 1e-3);
}

TEST_F(LightMapTest, ShortTableAndBrokenLampFiles) {
    std::vector<uint8_t> short_ = lightTableBytes();
    short_.resize(4800);  // ends inside the character range block
    archive.add("data/sky/map/light3.bin", short_);
    open({}, false);
    ErrorLogLines log;
    LightMapManager m;
    EXPECT_FALSE(m.init(0, 0));
    EXPECT_TRUE(log.has("file(data/sky/map/light3.bin) read error - ambient color"));

    struct Case {
        const char* name;
        std::string text;
        const char* message;
    } cases[] = {
        {"third lamp broken",
         MkData::lightMapText({lampAt(0, 0), lampAt(1, 1)}, 3) +
             "[lamp 2]\nAmbient 1,1,1\nDiffuse 1,1,1\nRange 4\n",
         "light Specular load error"},
        {"negative count", "LIGHT_COUNT -1\n", "light max load error"},
        {"count past the lines", "LIGHT_COUNT 2000000000\n[lamp]\n", "light max load error"},
        {"no count", "Ambient 1,1,1\n", "light max load error"},
        {"no Swing",
         "LIGHT_COUNT 1\n[l]\nAmbient 1,1,1\nDiffuse 1,1,1\nSpecular 1,1,1\nPosition 1,1,1\nRange 4\n"
         "Always 1\n",
         "light Swing load error"},
    };
    for (const Case& c : cases) {
        LightMapManager lamps;
        // A good list first: a failing one must not leave any of it lit.
        std::string good = MkData::lightMapText({lampAt(0, 0)});
        Vantrel::ConfigScriptFile first;
        first.openMemory(good.data(), static_cast<uint32_t>(good.size()));
        ASSERT_TRUE(lamps.loadPointLights(first, 100));
        lamps.selectLights(Vantrel::Vec3(0, 0, 0), 1000);
        ASSERT_EQ(lamps.slotLight(0), 0);
        Vantrel::ConfigScriptFile script;
        script.openMemory(c.text.data(), static_cast<uint32_t>(c.text.size()));
        log.clear();
        uint32_t lines = static_cast<uint32_t>(std::count(c.text.begin(), c.text.end(), '\n'));
        EXPECT_FALSE(lamps.loadPointLights(script, lines)) << c.name;
        EXPECT_TRUE(log.has(c.message)) << c.name;
        bool refusedCount = std::string(c.message) == "light max load error";
        // A refused count changes nothing; a list failing part-way is dropped whole.
        EXPECT_EQ(lamps.mapLights().size(), refusedCount ? 1u : 0u) << c.name;
        if (!refusedCount) {
            for (int i = 0; i < LightMapManager::POINT_LIGHTS; ++i) {
                EXPECT_EQ(lamps.slotLight(i), -1) << c.name;
                EXPECT_FALSE(lamps.pointLight(i)->isEnabled()) << c.name;
            }
        }
    }
}

TEST_F(LightMapTest, LampSelection) {
    // Six lamps within reach of the origin, one far away.
    open({lampAt(10, 0), lampAt(20, 0), lampAt(30, 0, 100, 1), lampAt(40, 0), lampAt(50, 0), lampAt(60, 0),
          lampAt(5000, 0)});
    LightMapManager m;
    ASSERT_TRUE(m.init(11 * 1800, 0));                         // night factor exactly 0.1
    m.selectLights(Vantrel::Vec3(0, 0, 0), 2000);              // R is capped at 1000
    for (int i = 0; i < 5; ++i) EXPECT_EQ(m.slotLight(i), i);  // the sixth is never shown
    // Placed but not lit until the next update.
    EXPECT_FALSE(m.pointLight(0)->isEnabled());
    EXPECT_FLOAT_EQ(m.pointLight(0)->getPosition().x, 10);
    EXPECT_NEAR(m.pointLight(0)->getRange(), 300, 1e-3);
    m.update(11 * 1800);
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(m.pointLight(i)->isEnabled()) << i;
    EXPECT_FLOAT_EQ(m.pointLight(0)->light_.diffuse.g, 0.8f * 0.1f);
    EXPECT_FLOAT_EQ(m.pointLight(2)->light_.diffuse.g, 0.8f * 0.1f);  // placed at the factor of the time
    // A move of a tenth of R or less keeps the selection.
    m.selectLights(Vantrel::Vec3(100, 0, -100), 1000);
    EXPECT_EQ(m.slotLight(0), 0);
    EXPECT_FLOAT_EQ(m.characterLight()->getPosition().x, 100);
    // By day (below 0.1) only lamps marked always stay lit.
    m.update(10 * 1800);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(m.pointLight(i)->isEnabled(), m.slotLight(i) == 2) << i;
    // Far away: every lamp but the far one is dropped; the far one takes slot 0, unlit until the update.
    m.selectLights(Vantrel::Vec3(4500, 0, 0), 1000);
    EXPECT_EQ(m.slotLight(0), 6);
    for (int i = 1; i < 5; ++i) EXPECT_EQ(m.slotLight(i), -1);
    EXPECT_FALSE(m.pointLight(1)->isEnabled());
    EXPECT_FALSE(m.pointLight(0)->isEnabled());
    m.update(11 * 1800);
    EXPECT_TRUE(m.pointLight(0)->isEnabled());
}

TEST_F(LightMapTest, FlickerAndNearestLight) {
    open({lampAt(0, 0, 100, 0, 1), lampAt(300, 300, 100, 0, 0)});
    LightMapManager m;
    ASSERT_TRUE(m.init(0, 0));
    m.selectLights(Vantrel::Vec3(0, 0, 0), 1000);
    const float steps[20] = {5, 2, 10, 8, 15, 5, 3, 4, 10, 5, 10, 8, 6, 7, 4, 2, 4, 15, 5, 8};
    // Step 0 only turns the direction; every later step dips 0, 0.3s, 0.6s, 0.3s and back to 0.
    m.flicker();
    EXPECT_NEAR(m.pointLight(0)->getRange(), 300, 1e-3);
    for (int k = 1; k < 20; ++k) {
        const float dips[4] = {0.3f * steps[k], 0.6f * steps[k], 0.3f * steps[k], 0};
        for (float dip : dips) {
            m.flicker();
            EXPECT_NEAR(m.pointLight(0)->getRange(), 3 * (100 - dip), 1e-3) << k;
            EXPECT_NEAR(m.pointLight(1)->getRange(), 300, 1e-3);  // no swing
        }
    }
    float angle = -1;
    EXPECT_TRUE(m.findNearestLight(0, 255.9f, angle));
    EXPECT_NEAR(angle, 3.14159265f / 2, 1e-5);
    EXPECT_FALSE(m.findNearestLight(0, 256, angle));
    EXPECT_TRUE(m.findNearestLight(0, -10, angle));
    EXPECT_NEAR(angle, -3.14159265f / 2 + 6.28f, 1e-5);
    EXPECT_TRUE(m.findNearestLight(300, 200, angle));  // the second lamp, straight below
    EXPECT_NEAR(angle, -3.14159265f / 2 + 6.28f, 1e-5);
}

TEST_F(LightMapTest, SlotRecordsAndSave) {
    open({});
    LightMapManager m;
    ASSERT_TRUE(m.init(0, 0));
    std::array<uint8_t, 116> r = m.copySlot(5 * 1800 + 7);
    EXPECT_FLOAT_EQ(RecordBytes::f32(r.data(), 16 + 4), sunValue(5, 1, 1));
    EXPECT_EQ(r[48], 0);
    EXPECT_FLOAT_EQ(RecordBytes::f32(r.data(), 52 + 32 + 8), characterValue(5, 2, 2));
    EXPECT_FLOAT_EQ(RecordBytes::f32(r.data(), 104), rangeValue(5));
    EXPECT_FLOAT_EQ(RecordBytes::f32(r.data(), 108), nightValue(5));
    EXPECT_EQ(RecordBytes::u32(r.data(), 112), ambientValue(5));
    EXPECT_EQ(m.copySlot(47 * 1800)[48], 1);
    // Pasted into another slot: the accessors see it.
    putF32(r.data(), 104, 77);
    r[100] = 1;
    m.pasteSlot(86400, r.data());
    EXPECT_FLOAT_EQ(*m.getCharacterRange(47 * 1800), 77);
    EXPECT_EQ(*m.getCharacterOffFlag(86399), 1);
    EXPECT_FLOAT_EQ(m.getSunColour(86399, 1)->g, sunValue(5, 1, 1));
    EXPECT_EQ(m.getAmbientColour(86399)->argb(), ambientValue(5));

    // The archive's file refuses writes: the save ends with its first message.
    ErrorLogLines log;
    EXPECT_FALSE(m.saveColourTables());
    EXPECT_TRUE(log.has("file(data/sky/map/light3.bin) write error - sun color"));
    setCurrentMapNumber(8);
    EXPECT_FALSE(m.saveColourTables());
    EXPECT_TRUE(log.has("cannot find file data/sky/map/light8.bin"));
}

}  // namespace
