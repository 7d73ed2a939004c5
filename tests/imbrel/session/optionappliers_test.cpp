// The option setters reaching a sound manager on a recording output: the session's settings are the
// manager's options, and a slider change acts on what is playing.
#include <filesystem>
#include <memory>
#include <string>

#include "../sound/sound_fakes.h"
#include "imbrel/character/actormanager.h"
#include "imbrel/character/playerdata.h"
#include "imbrel/session/gameoptionappliers.h"
#include "imbrel/world/lensflare.h"
#include "imbrel/world/lightmap.h"
#include "imbrel/world/maptables.h"
#include "imbrel/world/sky.h"
#include "imbrel/world/terrainmanager.h"
#include "platform/registry.h"

using namespace SoundFakes;

namespace {

constexpr int APPLIER_THEME = 924000012;
constexpr int APPLIER_LOOP_SOUND = 530000303;

// The settings store in a folder of its own while it lives, so no test reads or writes the user's.
class ScratchRegistry {
public:
    ScratchRegistry() {
        char pattern[] = "/tmp/zerath_appliers_XXXXXX";
        if (mkdtemp(pattern)) dir_ = pattern;
        EXPECT_FALSE(dir_.empty());
        Platform::Registry::instance().setPath(dir_ + "/settings.reg");
    }
    ~ScratchRegistry() {
        Platform::Registry::instance().setPath("");
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
    }

private:
    std::string dir_;
};

class GameOptionAppliersTest : public ::testing::Test {
protected:
    void SetUp() override {
        clock_.now = 1000;
        clock_.install();
        world_.player = &player_;
        settings_.setMusicSlider(OptionSettings::SLIDER_MAX);
        settings_.setBackSoundSlider(OptionSettings::SLIDER_MAX);
        settings_.setCharSoundSlider(OptionSettings::SLIDER_MAX);
        manager_ = std::make_unique<SoundManager>(&backend_, &world_, &soundOptions_);
        settings_.setAppliers(&appliers_);
    }
    void TearDown() override {
        settings_.setAppliers(nullptr);
        manager_.reset();
        Platform::setClockForTest(nullptr);
    }

    ScratchRegistry registry_;
    Platform::FakeClock clock_;
    FakeBackend backend_;
    FakeWorld world_;
    FakeActor player_{0, 0, 0, 1, true};
    OptionSettings settings_;
    OptionSoundOptions soundOptions_{settings_};
    std::unique_ptr<SoundManager> manager_;
    GameOptionAppliers appliers_{[this] { return manager_.get(); }};
};

TEST_F(GameOptionAppliersTest, MusicSwitchedOffStopsThePlayingMusic) {
    SoundHandle music = manager_->play2D(0, APPLIER_THEME, true);
    ASSERT_TRUE(manager_->isPlaying(music));

    settings_.setMusicSlider(0);
    EXPECT_EQ(settings_.music(), 2);
    EXPECT_EQ(manager_->soundOf(music), nullptr);
    EXPECT_TRUE(manager_->play2D(0, APPLIER_THEME, true).empty());

    settings_.setMusicSlider(OptionSettings::SLIDER_MAX);
    EXPECT_FALSE(manager_->play2D(0, APPLIER_THEME, true).empty());
}

// Each slider acts on its own class only: the other playing sound keeps its volume.
TEST_F(GameOptionAppliersTest, VolumeSlidersSetThePlayingSoundsVolume) {
    SoundHandle music = manager_->play2D(0, APPLIER_THEME, true);
    SoundHandle ambient = manager_->playAtPosition(5, APPLIER_LOOP_SOUND, {100, 0, 100}, 50, true);
    ASSERT_FALSE(music.empty());
    ASSERT_FALSE(ambient.empty());
    auto* musicSound = static_cast<FakeSound*>(manager_->soundOf(music));
    auto* ambientSound = static_cast<FakeSound*>(manager_->soundOf(ambient));
    const float ambientBefore = ambientSound->volume;

    settings_.setMusicSlider(54);
    EXPECT_EQ(settings_.musicVolume(), 88);
    EXPECT_FLOAT_EQ(musicSound->volume, 0.88f);
    EXPECT_FLOAT_EQ(ambientSound->volume, ambientBefore);

    settings_.setBackSoundSlider(5);
    EXPECT_EQ(settings_.backSoundVolume(), 3);
    EXPECT_FLOAT_EQ(ambientSound->volume, 0.03f);
    EXPECT_FLOAT_EQ(musicSound->volume, 0.88f);
}

// The world reads detail and brightness from the same settings; brightness reaches the lights halved.
TEST_F(GameOptionAppliersTest, WeatherAndBrightnessReachTheWorld) {
    OptionWorldOptions view(settings_);
    setWorldOptions(&view);
    settings_.setBright(41);
    EXPECT_EQ(worldOptions().bright(), 41);
    EXPECT_EQ(LightMapManager::instance().brightness(), 20);
    // No schedule for the current map here: the setter reports the weather load's failure.
    EXPECT_FALSE(settings_.setWeather(2));
    EXPECT_EQ(worldOptions().weather(), 2);
    settings_.setSky(3);
    EXPECT_EQ(worldOptions().sky(), 3);
    // The sky reloads with the new detail (its files are missing here), and the flare is not made.
    EXPECT_EQ(Sky::instance().skyDetail(), 3);
    EXPECT_TRUE(LensFlare::instance().disabled());
    setWorldOptions(nullptr);
    EXPECT_EQ(worldOptions().weather(), 1);
}

// Without a built manager the setters store their values and touch no sound.
TEST(GameOptionAppliersNoManager, SettersWorkWithoutASoundManager) {
    ScratchRegistry registry;
    int asked = 0;
    GameOptionAppliers appliers([&asked]() -> SoundManager* {
        ++asked;
        return nullptr;
    });
    OptionSettings settings;
    settings.setAppliers(&appliers);
    settings.setMusicSlider(0);
    settings.setBackSoundSlider(0);
    settings.setCharSoundSlider(0);
    settings.setBackView(1);
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(settings.music(), 2);
    EXPECT_EQ(settings.backView(), 1);
}

// The view-range options on the program's appliers, over settings of a scratch store.
class ViewRangeOptions : public ::testing::Test {
protected:
    void SetUp() override {
        appliers_.setSettings(&settings_);
        settings_.setAppliers(&appliers_);
        setWorldOptions(&worldView_);
    }
    void TearDown() override {
        ActorWorld::current().playerData().actor = nullptr;
        currentMapId = 0;
        ActorManager::instance().keys().setViewDistanceSquared(1'000'000.0f);
        setWorldOptions(nullptr);
        settings_.setAppliers(nullptr);
    }

    ScratchRegistry registry_;
    OptionSettings settings_;
    OptionWorldOptions worldView_{settings_};
    GameOptionAppliers appliers_{[]() -> SoundManager* { return nullptr; }};
};

// The window's setter and "/option 3 n" reach the squared range every actor is animated and drawn
// within; any value but 1 and 2 is the nearest.
TEST_F(ViewRangeOptions, CharViewSetsTheActorsSquaredRange) {
    struct Row {
        int value;
        bool byCommand;
        float squared;
    } rows[] = {{2, false, 40000.0f}, {1, true, 90000.0f},  {3, true, 22500.0f},
                {2, true, 40000.0f},  {7, false, 22500.0f}, {1, false, 90000.0f}};
    for (const Row& row : rows) {
        if (row.byCommand)
            ASSERT_TRUE(settings_.setByNumber(3, row.value));
        else
            settings_.setCharView(row.value);
        EXPECT_EQ(ActorManager::instance().keys().viewDistanceSquared(), row.squared) << row.value;
        EXPECT_EQ(registryActorWorld().viewDistanceSquared(), row.squared) << row.value;
    }
}

// Without the player in the world the terrain keeps its range and window; with it, the range follows
// the option and the block window is loaded anew around the player on the current map.
TEST_F(ViewRangeOptions, BackViewReloadsTheBlockWindowAroundTheLocalPlayer) {
    TerrainManager& terrain = TerrainManager::instance();
    appliers_.setTerrain(&terrain);
    terrain.setViewDistance(600.0f);
    currentMapId = 7;
    settings_.setBackView(1);
    EXPECT_EQ(terrain.viewDistance(), 600.0f);
    EXPECT_NE(terrain.mapId(), 7);

    Actor own;
    own.setPosition(Vantrel::Vec3(2100.0f, 0.0f, -3000.0f));
    ActorWorld::current().playerData().actor = &own;
    struct Row {
        int value;
        int map;
        float distance;
    } rows[] = {{2, 7, 1000.0f}, {1, 4, 1800.0f}, {3, 9, 600.0f}};
    for (const Row& row : rows) {
        currentMapId = row.map;
        ASSERT_TRUE(settings_.setByNumber(4, row.value));
        EXPECT_EQ(terrain.viewDistance(), row.distance) << row.value;
        EXPECT_EQ(terrain.mapId(), row.map) << row.value;
    }
    ActorWorld::current().playerData().actor = nullptr;
    appliers_.setTerrain(nullptr);
}

}  // namespace
