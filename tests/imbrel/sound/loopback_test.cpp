// The manager on OpenAL Soft's loopback device, with generated Ogg sounds in a packed archive.
#include <AL/al.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>

#include "sound_fakes.h"
#include "tools/soundgen/soundgen.h"
#include "tools/vfs/vfs_lib.h"
#include "vantrel/io/vvfs.h"

using namespace SoundFakes;

namespace {

constexpr int HUM_2D = 924000500;
constexpr int HUM_3D = 530000500;
// Three seconds at 22050 Hz.
constexpr size_t HUM_FRAMES = 22050 * 3;

// Runs the manager on the real sound path. The archive is written once and shared by the tests,
// while the manager, the clock and the open archive are made anew for each test.
class SoundLoopback : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The process id keeps test processes that run at the same time from writing to, or
        // deleting, each other's folder.
        folder_ = new std::string(::testing::TempDir() + "sound_loopback_" + std::to_string(::getpid()));
        std::vector<VfsTool::Item> items;
        // The 3D sound is mono because OpenAL places only mono buffers in space; a stereo one
        // would ignore its position. The 2D sound is stereo.
        for (int channels : {1, 2}) {
            std::vector<unsigned char> ogg =
                SoundGen::encodeOgg(SoundGen::signal(HUM_FRAMES, channels, 22050), channels, 22050, 0.0f);
            std::string name = channels == 1 ? "data/sound/3d/" + std::to_string(HUM_3D) + ".ogg"
                                             : "data/sound/2d/" + std::to_string(HUM_2D) + ".ogg";
            items.push_back({name, std::string(ogg.begin(), ogg.end())});
        }
        std::string error;
        ASSERT_TRUE(VfsTool::writeArchive(*folder_, items, &error)) << error;
    }
    static void TearDownTestSuite() {
        std::error_code ec;
        std::filesystem::remove_all(*folder_, ec);
        delete folder_;
    }
    void SetUp() override {
        ASSERT_TRUE(Vantrel::CVFSManager::instance().open(*folder_));
        // The loopback choice comes before the manager is made, since the manager opens the device
        // in its constructor.
        Platform::AudioDevice::useLoopbackForTest(true);
        Platform::AudioDevice::setDeviceNameForTest("");
        clock_.now = 1000;
        clock_.install();
        world_.player = &player_;
        manager_ = std::make_unique<SoundManager>(nullptr, &world_, &options_);
        ASSERT_TRUE(manager_->opened());
    }
    void TearDown() override {
        // The manager goes first, while the archive and the fake clock that its sounds may use are
        // still there.
        manager_.reset();
        Vantrel::CVFSManager::instance().close();
        Platform::setClockForTest(nullptr);
    }

    // Runs the frame (listener, deferred settings), skips the mixer's ramp, then mixes `frames`.
    std::vector<int16_t> mix(int frames = 4096) {
        manager_->update();
        std::vector<int16_t> out(static_cast<size_t>(frames + 512) * 2);
        EXPECT_TRUE(Platform::AudioDevice::instance().render(out.data(), frames + 512));
        // Drops the 512 extra frames: two samples a frame make 1024 values. What remains is
        // `frames` interleaved stereo frames.
        out.erase(out.begin(), out.begin() + 1024);
        return out;
    }
    // Root mean square of the samples. Channel 0 is left, 1 is right and -1 takes both; with no
    // samples the result is 0.
    static double rms(const std::vector<int16_t>& s, int channel = -1) {
        double sum = 0;
        size_t n = 0;
        for (size_t i = 0; i < s.size(); ++i) {
            if (channel >= 0 && static_cast<int>(i % 2) != channel) continue;
            sum += static_cast<double>(s[i]) * s[i];
            ++n;
        }
        return n ? std::sqrt(sum / static_cast<double>(n)) : 0.0;
    }

    static std::string* folder_;
    Platform::FakeClock clock_;
    FakeWorld world_;
    FakeOptions options_;
    FakeActor player_{0, 0, 0, 1, true};
    std::unique_ptr<SoundManager> manager_;
};
std::string* SoundLoopback::folder_ = nullptr;

TEST_F(SoundLoopback, VolumesInHundredthsOfADecibelAndTheirGain) {
    struct Case {
        int percent;
        int volume;
    };
    // The volume is (percent - 100) * 100, so 25 percent gives -7500, which is -75 decibels.
    const Case cases[] = {{100, 0}, {50, -5000}, {25, -7500}, {0, -10000}};
    for (const Case& c : cases) {
        options_.musicVol = c.percent;
        manager_->applyMusicOption();
        SoundHandle h = manager_->play2D(0, HUM_2D, true);
        Vantrel::GSound* s = manager_->soundOf(h);
        ASSERT_TRUE(s);
        // 1 is outside the range of volumes tested, so a call that leaves it untouched cannot pass
        // for a right answer.
        int volume = 1;
        ASSERT_TRUE(s->getBuffer()->getVolume(volume));
        EXPECT_EQ(volume, c.volume) << c.percent;
        ALfloat gain = -1;
        alGetSourcef(s->getBuffer()->sourceId(), AL_GAIN, &gain);
        EXPECT_NEAR(gain, Platform::soundGainOf(c.volume), 1e-6) << c.percent;
    }
}

TEST_F(SoundLoopback, MissingFileFailsOnceAndRealSoundsPlay) {
    manager_->play2D(1, 862999999, false);
    EXPECT_TRUE(manager_->hasFailed(862999999));
    SoundHandle music = manager_->play2D(0, HUM_2D, false);
    EXPECT_TRUE(manager_->isPlaying(music));
    EXPECT_GT(rms(mix()), 300.0);
    EXPECT_FALSE(manager_->hasFailed(HUM_2D));
}

TEST_F(SoundLoopback, WorldRightIsTheRightChannelAndDistanceFollowsTheRolloff) {
    // Left and right follow the world axes: the listener never turns.
    SoundHandle right = manager_->playAtPosition(5, HUM_3D, {60, 0, 0}, 10, true);
    ASSERT_FALSE(right.empty());
    std::vector<int16_t> out = mix();
    // The sound is at positive x, so the right channel must be more than twice as loud as the
    // left.
    EXPECT_GT(rms(out, 1), 2.0 * rms(out, 0));
    manager_->stopAmbient();

    // Inverse distance clamped, rolloff 6: 10 minimum distances away is 1 / (1 + 6 x 9) = 1/55.
    SoundHandle near = manager_->playAtPosition(5, HUM_3D, {0, 0, 0}, 100, true);
    double atListener = rms(mix());
    // The near sound is stopped before the far one is mixed, so that each level comes from one
    // sound.
    manager_->stopAmbient();
    // Distance 100 gives a minimum distance of 70, and 700 is ten times that.
    SoundHandle far = manager_->playAtPosition(5, HUM_3D, {0, 0, 700}, 100, true);
    ASSERT_FALSE(near.empty() || far.empty());
    double tenAway = rms(mix());
    // The tolerance is a quarter of the expected ratio, about 0.0045 around 0.018.
    EXPECT_NEAR(tenAway / atListener, 1.0 / 55.0, 0.25 / 55.0);
}

// The player's own sound rides on the listener, so running 500 units must not make it quieter. The
// listener follows through update().
TEST_F(SoundLoopback, OwnLoopKeepsItsLevelWhileThePlayerRuns) {
    SoundHandle own = manager_->playAtActor(8, HUM_3D, &player_, true);
    ASSERT_FALSE(own.empty());
    double before = rms(mix());
    EXPECT_GT(before, 300.0);
    for (int step = 1; step <= 50; ++step) {
        player_.pos.x = static_cast<float>(step * 10);
        manager_->update();
    }
    float x, y, z;
    ASSERT_TRUE(Vantrel::getListenerPosition(x, y, z));
    EXPECT_EQ(x, 500.0f);
    double after = rms(mix());
    EXPECT_NEAR(after, before, before * 0.2);

    // Someone else's sound stays where it started.
    FakeActor monster(520, 0, 0);
    // The range is ten radii, here 100, and the monster stands 20 from the player at 500, so it is
    // heard.
    world_.radius[1] = 10.0f;
    SoundHandle theirs = manager_->playAtActor(4, HUM_3D, &monster, true);
    ASSERT_FALSE(theirs.empty());
    float px, py, pz;
    ASSERT_TRUE(manager_->soundOf(theirs)->getBuffer()->getPosition(px, py, pz));
    EXPECT_EQ(px, 520.0f);
}

TEST_F(SoundLoopback, StaleHandleAfterStopAllAndIdleReleaseIsHarmless) {
    FakeActor monster(20, 0, 0);
    world_.radius[1] = 10.0f;
    SoundHandle h = manager_->playAtActor(8, HUM_3D, &monster, true);
    ASSERT_TRUE(manager_->isPlaying(h));
    manager_->stopAll();
    // One millisecond past the limit, because a sound idle for exactly IDLE_MS is still kept.
    clock_.advance(SoundManager::IDLE_MS + 1);
    manager_->releaseIdle();
    EXPECT_EQ(manager_->liveSounds(), 0u);
    // The sound behind the handle is deleted by now, so these calls have to notice that and return
    // false without touching it.
    EXPECT_FALSE(manager_->stop(h));
    EXPECT_FALSE(manager_->setPosition(h, {1, 1, 1}));
    EXPECT_TRUE(Vantrel::playingSounds().empty());
}

}  // namespace
