// The battle mode in option.ini beside a temporary settings file: the length-as-mode rule, a missing
// file or section, one section per character, and the key-letter table.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "imbrel/data/charinfo.h"
#include "imbrel/session/keysettings.h"
#include "platform/registry.h"

namespace {

class KeySettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/zerath_keys_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        savedSettings_ = Platform::Registry::instance().path();
        // No "home" in this settings file: option.ini lands beside it.
        Platform::Registry::instance().setPath(dir_ + "/settings.reg");
        ini_ = dir_ + "/option.ini";
    }
    void TearDown() override {
        Platform::Registry::instance().setPath(savedSettings_);
        std::filesystem::remove_all(dir_);
    }
    std::string iniText() const {
        std::ifstream in(ini_, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    static CharInfo named(const char* name) {
        CharInfo record;
        record.setName(name);
        return record;
    }

    std::string dir_, savedSettings_, ini_;
};

TEST_F(KeySettingsTest, TheModeIsTheStoredTextsLengthAndSavesAsOneCharacter) {
    std::ofstream(ini_, std::ios::binary) << "[Hero_KEYSET]\nBATTLE_MODE=abc\n";
    KeySettings keys;
    const CharInfo hero = named("Hero");
    EXPECT_EQ(keys.loadBattleMode(hero), 3);
    ASSERT_TRUE(keys.saveBattleMode(hero));
    EXPECT_EQ(iniText(), "[Hero_KEYSET]\nBATTLE_MODE=\x03\n");
    EXPECT_EQ(keys.loadBattleMode(hero), 1);
    ASSERT_TRUE(keys.saveBattleMode(hero));
    EXPECT_EQ(keys.loadBattleMode(hero), 1);  // mode 1 round-trips

    // Nine bytes is the longest a 10-byte buffer counts.
    std::ofstream(ini_, std::ios::binary) << "[Hero_KEYSET]\nBATTLE_MODE=0123456789abc\n";
    EXPECT_EQ(keys.loadBattleMode(hero), 9);
}

TEST_F(KeySettingsTest, NoFileOrSectionLoadsZeroAndSavesAnEmptyValue) {
    KeySettings keys;
    const CharInfo hero = named("Hero");
    EXPECT_EQ(keys.loadBattleMode(hero), 0);
    ASSERT_TRUE(keys.saveBattleMode(hero));
    EXPECT_EQ(iniText(), "[Hero_KEYSET]\nBATTLE_MODE=\n");

    // A file holding only other characters' sections.
    std::ofstream(ini_, std::ios::binary) << "[Other_KEYSET]\nBATTLE_MODE=xy\n";
    EXPECT_EQ(keys.loadBattleMode(hero), 0);
    ASSERT_TRUE(keys.saveBattleMode(hero));
    EXPECT_EQ(iniText(), "[Other_KEYSET]\nBATTLE_MODE=xy\n[Hero_KEYSET]\nBATTLE_MODE=\n");
}

TEST_F(KeySettingsTest, EachCharacterKeepsItsOwnSection) {
    // Two Korean names differing only in a trail byte of the letter range, and a name of 17 bytes
    // without a NUL (the section takes the name's field only).
    const CharInfo first = named("\xB0\x41");
    const CharInfo second = named("\xB0\x61");
    const CharInfo full = named("ABCDEFGHIJKLMNOPQ");
    std::ofstream(ini_, std::ios::binary)
        << "[\xB0\x41_KEYSET]\nBATTLE_MODE=a\n[\xB0\x61_KEYSET]\nBATTLE_MODE=bb\n";
    KeySettings keys;
    EXPECT_EQ(keys.loadBattleMode(first), 1);
    EXPECT_EQ(keys.loadBattleMode(second), 2);
    ASSERT_TRUE(keys.saveBattleMode(full));
    EXPECT_EQ(KeySettings::sectionFor(full), "ABCDEFGHIJKLMNOPQ_KEYSET");
    EXPECT_NE(iniText().find("[ABCDEFGHIJKLMNOPQ_KEYSET]\nBATTLE_MODE=\x02\n"), std::string::npos);
    EXPECT_EQ(keys.loadBattleMode(first), 1);
    EXPECT_EQ(keys.loadBattleMode(second), 2);

    // A record without a name (no character chosen yet) has no section: nothing is read or written.
    const std::string before = iniText();
    std::ofstream(ini_, std::ios::app | std::ios::binary) << "[_KEYSET]\nBATTLE_MODE=abc\n";
    const CharInfo unnamed;
    EXPECT_EQ(keys.loadBattleMode(unnamed), 0);
    EXPECT_FALSE(keys.saveBattleMode(unnamed));
    EXPECT_EQ(iniText(), before + "[_KEYSET]\nBATTLE_MODE=abc\n");
}

TEST(KeySettingsLetters, EmptyUntilTheDefaultsAreSet) {
    KeySettings keys;
    for (int slot = 0; slot < KeySettings::KEY_SLOTS; ++slot) EXPECT_EQ(keys.keyLetter(slot), 0);
    keys.setDefaultKeys();
    const char* expected = "axe\0\0001234567ztyucpsdigmvoh";
    for (int slot = 0; slot < KeySettings::KEY_SLOTS; ++slot) {
        SCOPED_TRACE(slot);
        EXPECT_EQ(keys.keyLetter(slot), static_cast<uint8_t>(expected[slot]));
    }
    EXPECT_EQ(keys.keyLetter(-1), 0);
    EXPECT_EQ(keys.keyLetter(26), 0);
}

}  // namespace
