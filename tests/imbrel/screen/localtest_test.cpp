// The local test's way into the main game through the in-game screen's interface: the windows are
// built once and before the scene, the battle mode is read for the record the player data holds
// then (no name: no section, mode 0), and the player comes after the scene.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "imbrel/character/playerdata.h"
#include "imbrel/data/charinfo.h"
#include "imbrel/screen/localtestscreen.h"
#include "imbrel/session/keysettings.h"
#include "imbrel/session/testlocal.h"
#include "platform/registry.h"
#include "vantrel/io/vscript.h"

namespace {

class CountingWindows : public MainWindowLink {
public:
    explicit CountingWindows(std::vector<std::string>& calls) : calls_(calls) {}
    void create() override { calls_.push_back("create"); }
    void setup() override { calls_.push_back("setup"); }

private:
    std::vector<std::string>& calls_;
};

class OrderedLocalWorld : public LocalTestWorld {
public:
    explicit OrderedLocalWorld(std::vector<std::string>& calls) : calls_(calls) {}
    bool setMapAndTime(int mapId, uint32_t, uint32_t, uint32_t) override {
        calls_.push_back("map " + std::to_string(mapId));
        return true;
    }
    bool createPlayer(const CharInfo& record) override {
        calls_.push_back("player " + std::string(record.name()));
        return true;
    }
    bool hasPlayer() const override { return true; }
    void placePlayer(float, float, int mapId) override {
        calls_.push_back("place on " + std::to_string(mapId));
    }

private:
    std::vector<std::string>& calls_;
};

class LocalTestEntryTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/zerath_localentry_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        saved_ = Platform::Registry::instance().path();
        Platform::Registry::instance().setPath(dir_ + "/settings.reg");
        const std::string maps =
            "MAP_START_ID 0\nMAP_LOCAL_COUNT 2\n{\nMAP_ID 0\nMAP_DAY 0\nMAP_SEC 0\nMAP_SPEED 16\nLOCATION "
            "1,2\n}\n"
            "{\nMAP_ID 1\nMAP_DAY 0\nMAP_SEC 0\nMAP_SPEED 16\nLOCATION 3,4\n}\n";
        Vantrel::ConfigScriptFile script;
        ASSERT_TRUE(script.openMemory(maps.data(), static_cast<uint32_t>(maps.size())));
        ASSERT_TRUE(data_.load(script));
    }
    void TearDown() override {
        Platform::Registry::instance().setPath(saved_);
        std::filesystem::remove_all(dir_);
        PlayerData::instance().reset();
    }

    std::string dir_, saved_;
    std::vector<std::string> calls_;
    OrderedLocalWorld world_{calls_};
    TestLocalData data_{&world_};
};

TEST_F(LocalTestEntryTest, WindowsOnceBeforeTheSceneThenThePlayerOnItsMap) {
    std::ofstream(dir_ + "/option.ini") << "[_KEYSET]\nBATTLE_MODE=ab\n[wibbo_KEYSET]\nBATTLE_MODE=abcd\n";
    CountingWindows windows(calls_);
    KeySettings keys;
    EXPECT_TRUE(enterLocalTest(windows, data_, keys, PlayerData::instance(), std::nullopt));
    EXPECT_EQ(calls_, (std::vector<std::string>{"create", "setup", "player wibbo", "map 0", "place on 0"}));
    // Read for the player data's record, which carries the four values but no name: a nameless
    // record has no section, so the "[_KEYSET]" a former run left behind is not taken.
    EXPECT_EQ(keys.battleMode(), 0);
    EXPECT_EQ(PlayerData::instance().info.characterClass(), 1);

    calls_.clear();
    EXPECT_TRUE(enterLocalTest(windows, data_, keys, PlayerData::instance(), 1));
    EXPECT_EQ(calls_, (std::vector<std::string>{"create", "setup", "player wibbo", "map 0", "place on 0",
                                                "map 1", "place on 1"}));

    calls_.clear();
    EXPECT_FALSE(enterLocalTest(windows, data_, keys, PlayerData::instance(), 7));
    EXPECT_EQ(calls_.back(), "place on 0");
}

}  // namespace
