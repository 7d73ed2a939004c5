// The program's sound manager from the loading screen on, in a process of its own so that nothing has
// built the manager before: the loading screen's music builds it on OpenAL Soft's loopback device with
// the player's sound options applied, and the select screen's music and the interface sounds play on
// the same manager before any world entry.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "imbrel/character/optionsettings.h"
#include "imbrel/screen/loadhandler.h"
#include "imbrel/screen/selectstage.h"
#include "imbrel/session/gameoptionappliers.h"
#include "imbrel/world/interfacesound.h"
#include "imbrel/world/soundmanager.h"
#include "platform/audio/paudio.h"
#include "platform/registry.h"
#include "tools/soundgen/soundgen.h"
#include "tools/vfs/vfs_lib.h"
#include "vantrel/io/vvfs.h"
#include "vantrel/sound/vsound.h"

namespace {

constexpr int LOADING_MUSIC = 920100100;
constexpr int SELECT_MUSIC = 920100200;
constexpr int CLICK = 861010101;

class StartSounds : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = ::testing::TempDir() + "start_sounds_" + std::to_string(::getpid());
        std::vector<VfsTool::Item> items;
        for (int id : {LOADING_MUSIC, SELECT_MUSIC, CLICK}) {
            std::vector<unsigned char> ogg =
                SoundGen::encodeOgg(SoundGen::signal(22050, 2, 22050), 2, 22050, 0.0f);
            items.push_back(
                {"data/sound/2d/" + std::to_string(id) + ".ogg", std::string(ogg.begin(), ogg.end())});
        }
        std::string error;
        ASSERT_TRUE(VfsTool::writeArchive(folder_, items, &error)) << error;
        ASSERT_TRUE(Vantrel::CVFSManager::instance().open(folder_));
        Platform::Registry::instance().setPath(folder_ + "/settings.reg");
        Platform::AudioDevice::useLoopbackForTest(true);
        Platform::AudioDevice::setDeviceNameForTest("");
    }
    void TearDown() override {
        Vantrel::CVFSManager::instance().close();
        Platform::Registry::instance().setPath("");
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }

    static int volumeOf(SoundManager& sounds, const SoundHandle& h) {
        Vantrel::GSound* sound = sounds.soundOf(h);
        int volume = 1;
        if (!sound || !sound->getBuffer() || !sound->getBuffer()->getVolume(volume)) return 1;
        return volume;
    }

    std::string folder_;
};

TEST_F(StartSounds, TheLoadingScreenBuildsTheManagerAndTheSelectScreenPlaysOnIt) {
    ASSERT_EQ(SoundManager::existing(), nullptr);
    // The player's music volume, 88 %, is set while no manager exists.
    OptionSettings& options = OptionSettings::instance();
    installGameOptionAppliers(options);
    options.setMusicSlider(54);
    ASSERT_EQ(options.musicVolume(), 88);
    ASSERT_EQ(SoundManager::existing(), nullptr) << "a setter must not open the device";

    LoadSessionPort loading;
    loading.playLoadingMusic();
    SoundManager* sounds = SoundManager::existing();
    ASSERT_NE(sounds, nullptr);
    ASSERT_TRUE(sounds->opened());
    SoundHandle music = sounds->music();
    ASSERT_TRUE(sounds->isPlaying(music));
    EXPECT_EQ(sounds->soundOf(music)->getId(), LOADING_MUSIC);
    EXPECT_TRUE(sounds->soundOf(music)->getLoop());
    // 88 % is -12 dB, in hundredths of a decibel as the single-precision factor rounds it; the full
    // volume of a manager without the player's options would be 0.
    EXPECT_NEAR(volumeOf(*sounds, music), -1200, 1);
    loading.updateSound();

    // The select screen's music replaces it on the same manager, and its click is heard.
    ActorSelectStage select;
    select.playMusic();
    EXPECT_EQ(SoundManager::existing(), sounds);
    music = sounds->music();
    ASSERT_TRUE(sounds->isPlaying(music));
    EXPECT_EQ(sounds->soundOf(music)->getId(), SELECT_MUSIC);
    EXPECT_NEAR(volumeOf(*sounds, music), -1200, 1);
    const size_t before = sounds->liveSounds();
    interfaceSound().play2D(1, CLICK);
    EXPECT_EQ(sounds->liveSounds(), before + 1);
    EXPECT_FALSE(sounds->hasFailed(CLICK));

    // A later change of the option acts on the playing music at once.
    options.setMusicSlider(0);
    EXPECT_TRUE(sounds->music().empty());
    select.stopMusic();
    options.setMusicSlider(OptionSettings::SLIDER_MAX);
    options.setAppliers(nullptr);
    setWorldOptions(nullptr);
}

}  // namespace
