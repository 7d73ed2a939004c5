// The options in a settings file of the test's own: loading with the acceptance ranges, the setters
// writing through at once and reaching their appliers, the sound sliders' curve and its clamping.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include "imbrel/character/optionsettings.h"
#include "platform/registry.h"

namespace {

constexpr const char* KEY = "software\\Quorvane\\option";

// Notes the calls in the order they arrive, so a test can check which setters reach an applier, in
// what sequence and with what brightness.
class RecordingAppliers : public OptionAppliers {
public:
    void applyViewDistanceOption() override { calls.push_back("view"); }
    void applyBackViewOption() override { calls.push_back("back view"); }
    void reloadSky() override { calls.push_back("sky"); }
    bool reloadWeather() override {
        calls.push_back("weather");
        return weatherResult;
    }
    void initShadows() override { calls.push_back("shadow"); }
    void applyEffectSoundOption() override { calls.push_back("effect sound"); }
    void applyAmbientSoundOption() override { calls.push_back("ambient sound"); }
    void applyMusicOption() override { calls.push_back("music"); }
    void setLightBrightness(int b) override { calls.push_back("bright " + std::to_string(b)); }
    std::vector<std::string> calls;
    bool weatherResult = false;
};

class OptionsTest : public ::testing::Test {
protected:
    // mkdtemp writes the final name over the X's, so the pattern has to be a writable array and
    // not a pointer to a literal.
    void SetUp() override {
        char pattern[] = "/tmp/zerath_options_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        Platform::Registry::instance().setPath(dir_ + "/settings.reg");
    }
    // The registry is a shared instance, so its path is changed before the directory behind it is
    // removed.
    void TearDown() override {
        Platform::Registry::instance().setPath("");
        std::filesystem::remove_all(dir_);
    }
    // A negative value is stored as its 32-bit pattern, -1 as 0xFFFFFFFF, and stored() casts it
    // back.
    void put(const char* name, int value) {
        ASSERT_TRUE(Platform::Registry::instance().writeDword(KEY, name, static_cast<uint32_t>(value)));
    }
    // EXPECT is used because an ASSERT cannot stand in a function that returns a value. A missing
    // entry fails the test and yields 0.
    int stored(const char* name) {
        uint32_t v = 0;
        EXPECT_TRUE(Platform::Registry::instance().readDword(KEY, name, v)) << name;
        return static_cast<int32_t>(v);
    }
    std::string dir_;
};

TEST_F(OptionsTest, EmptyStoreLoadsTheDefaults) {
    OptionSettings o;
    o.reset();
    EXPECT_EQ(o.width(), 1024);
    EXPECT_EQ(o.height(), 768);
    EXPECT_EQ(o.colorBit(), 32);
    EXPECT_EQ(o.sky(), 1);
    EXPECT_EQ(o.musicVolume(), 100);
    EXPECT_EQ(o.bright(), 0);
    EXPECT_EQ(o.id(), "");
}

TEST_F(OptionsTest, StoredValuesOutsideTheirRangeLoadTheDefaultAndStayStored) {
    struct Case {
        const char* name;
        int stored;
        int loaded;
        int (OptionSettings::*read)() const;
    };
    // Limits are tried on both sides where it matters: sky 3 is kept and 4 is not, bright 100 is
    // kept and 101 is not. A value out of range becomes the default, not the nearest limit, so
    // height 1201 loads as 768.
    const Case cases[] = {
        {"width", 640, 1024, &OptionSettings::width},
        {"width", 1600, 1600, &OptionSettings::width},
        {"height", 1201, 768, &OptionSettings::height},
        {"colorBit", 24, 24, &OptionSettings::colorBit},
        {"colorBit", 15, 32, &OptionSettings::colorBit},
        {"sky", 0, 1, &OptionSettings::sky},
        {"sky", 4, 1, &OptionSettings::sky},
        {"sky", 3, 3, &OptionSettings::sky},
        {"bright", 101, 0, &OptionSettings::bright},
        {"bright", 100, 100, &OptionSettings::bright},
        {"music_vol", -1, 100, &OptionSettings::musicVolume},
        {"char_sound", 3, 1, &OptionSettings::charSound},
        {"mob_tex", 2, 2, &OptionSettings::getCharacterTextureDetail2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.stored));
        put(c.name, c.stored);
        OptionSettings o;
        o.reset();
        EXPECT_EQ((o.*c.read)(), c.loaded);
        // Loading must not write the corrected value back to the store.
        EXPECT_EQ(stored(c.name), c.stored);
    }
}

TEST_F(OptionsTest, SwitchedOffSoundLoadsVolumeZeroAndIdsAreBounded) {
    put("char_sound", 2);
    put("char_sound_vol", 80);
    // Fifteen characters are the longest id accepted. One of sixteen is dropped whole, not cut to
    // fifteen.
    const std::pair<std::string, std::string> ids[] = {
        {"", ""}, {"player", "player"}, {"fifteen_chars__", "fifteen_chars__"}, {"sixteen_chars___", ""}};
    for (const auto& [storedId, loadedId] : ids) {
        ASSERT_TRUE(Platform::Registry::instance().writeString(KEY, "id", storedId));
        OptionSettings o;
        o.reset();
        EXPECT_EQ(o.id(), loadedId) << storedId;
        EXPECT_EQ(o.charSoundVolume(), 0);
    }
    // The zero exists in memory alone; the stored 80 survives for when the sound is switched on
    // again.
    EXPECT_EQ(stored("char_sound_vol"), 80);
}

TEST_F(OptionsTest, SettersStoreAnyValueWriteThroughAndApply) {
    RecordingAppliers appliers;
    OptionSettings o;
    o.setAppliers(&appliers);
    o.setSky(7);
    EXPECT_EQ(o.sky(), 7);
    EXPECT_EQ(stored("sky"), 7);
    // False comes from the recorder's weatherResult and does not mean the value was refused: the 2
    // is stored and loads again below.
    EXPECT_FALSE(o.setWeather(2));  // the weather's reload result is the setter's
    o.setBright(55);
    o.setCharView(2);
    o.setBackView(3);
    o.setShadow(3);
    o.setGround(2);
    EXPECT_EQ(o.setByNumber(13, 3), true);
    EXPECT_EQ(o.etcTex(), 3);
    // 13 is the highest number used here that names an option; 14 is refused.
    EXPECT_FALSE(o.setByNumber(14, 1));
    // Brightness reaches the applier halved in integers, 55 / 2 = 27, while the option keeps 55.
    // Setting the ground and option 13 adds no call.
    const std::vector<std::string> expected = {"sky", "weather", "bright 27", "view", "back view", "shadow"};
    EXPECT_EQ(appliers.calls, expected);
    // The next start corrects the odd value in memory only.
    OptionSettings next;
    next.reset();
    EXPECT_EQ(next.sky(), 1);
    EXPECT_EQ(next.weather(), 2);
    EXPECT_EQ(next.bright(), 55);
}

TEST_F(OptionsTest, SlidersFollowTheCubicCurveAndClampOutsidePositions) {
    struct Case {
        int position, soundSwitch, volume;
    };
    // The volumes fit 100 * (1 - (1 - t)^3) with t = (position - 4) / 100. Position 54 gives t =
    // 0.5 and 87.5, rounded to 88; position 5 gives 2.97, rounded to 3. Up to 4 the switch is 2,
    // off, with volume 0. The INT_MIN case needs the clamp to come before the subtraction, which
    // would overflow.
    const Case cases[] = {{0, 2, 0},  {4, 2, 0},     {5, 1, 3},       {54, 1, 88},      {104, 1, 100},
                          {-5, 2, 0}, {105, 1, 100}, {INT_MIN, 2, 0}, {INT_MAX, 1, 100}};
    RecordingAppliers appliers;
    OptionSettings o;
    o.setAppliers(&appliers);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        o.setMusicSlider(c.position);
        EXPECT_EQ(o.music(), c.soundSwitch);
        EXPECT_EQ(o.musicVolume(), c.volume);
        EXPECT_EQ(stored("music"), c.soundSwitch);
        EXPECT_EQ(stored("music_vol"), c.volume);
    }
    o.setCharSoundSlider(54);
    o.setBackSoundSlider(4);
    EXPECT_EQ(o.charSoundVolume(), 88);
    EXPECT_EQ(o.backSound(), 2);
    // The music slider ran first and the background slider last, so the two ends of the list show
    // that these sliders reach different appliers.
    EXPECT_EQ(appliers.calls.back(), "ambient sound");
    EXPECT_EQ(appliers.calls[0], "music");
}

TEST_F(OptionsTest, SavedIdIsWrittenButTheLoadedOneStays) {
    ASSERT_TRUE(Platform::Registry::instance().writeString(KEY, "id", "first"));
    OptionSettings o;
    o.reset();
    // Saving changes the store but not this object, so the new id shows up after the next reset().
    EXPECT_TRUE(o.saveId("second"));
    EXPECT_EQ(o.id(), "first");
    OptionSettings next;
    next.reset();
    EXPECT_EQ(next.id(), "second");
}

}  // namespace
