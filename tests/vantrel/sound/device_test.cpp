/*
 * Checks the sound layer's device, listener and volume settings, mostly by reading back what
 * reached OpenAL's listener and sources. Where timing matters, the tests render samples and
 * compare their loudness, since 3D changes are to be heard only after commitDeferredSettings.
 * Others cover refused values, the reasons given when a sound can't be created, and running
 * without a device. Some of them close the device or switch its mode, which is shared by the whole
 * process, and so switch the loopback on again at the end.
 */
#include <memory>
#include <string>

#include "../../support/testneeds.h"
#include "sound_fixture.h"

using namespace SoundTesting;
using Vantrel::GSound;

TEST_F(SoundTest, GlobalVolumeInHundredthsOfADecibel) {
    struct Row {
        float set;
        float gain;
        float readBack;
    };
    // A volume v stands for (v - 1) * 10000 hundredths of a decibel. So 0.5 is -5000, or -50 dB, a
    // gain of 10^-2.5 = 0.00316, and 0.25 is -75 dB, a gain of 10^-3.75 = 0.000178. Values outside
    // 0 to 1 are clamped, and 0 gives true silence, not the 0.00001 that -100 dB would leave.
    const Row rows[] = {
        {1.5f, 1.0f, 1.0f}, {-1.0f, 0.0f, 0.0f}, {0.5f, 0.0031622776f, 0.5f}, {0.25f, 0.00017782794f, 0.25f}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.set);
        ASSERT_TRUE(Vantrel::setGlobalVolume(r.set));
        // Starts at a value no gain can have, so a query that writes nothing would fail the check.
        ALfloat gain = -1;
        alGetListenerf(AL_GAIN, &gain);
        EXPECT_NEAR(gain, r.gain, 1e-7);
        float back = -1;
        ASSERT_TRUE(Vantrel::getGlobalVolume(back));
        EXPECT_EQ(back, r.readBack);
    }
}

TEST_F(SoundTest, SoundVolumeAndItsRange) {
    put("w/1.wav", pcmWav(1000, 2));
    std::unique_ptr<GSound> s(GSound::create(1, 0, "w/"));
    ASSERT_TRUE(s);
    int volume = 1;
    ASSERT_TRUE(s->setVolume(0.5f));
    EXPECT_NEAR(sourceFloat(s.get(), AL_GAIN), 0.0031622776f, 1e-7);
    // The buffer keeps the volume in hundredths of a decibel: (0.5 - 1) * 10000 = -5000.
    ASSERT_TRUE(s->getBuffer()->getVolume(volume));
    EXPECT_EQ(volume, -5000);
    ASSERT_TRUE(s->setVolume(0.0f));
    EXPECT_EQ(sourceFloat(s.get(), AL_GAIN), 0.0f);
    ASSERT_TRUE(s->setVolume(1.0f));
    EXPECT_EQ(sourceFloat(s.get(), AL_GAIN), 1.0f);
    // Outside 0..1 the buffer refuses, as the volume would leave -10000..0, and keeps what it had.
    EXPECT_FALSE(s->setVolume(1.5f));
    EXPECT_FALSE(s->setVolume(-0.1f));
    // Far too large to fit an int once turned into hundredths of a decibel, so it has to be
    // refused as well.
    EXPECT_FALSE(s->setVolume(1e30f));
    // Still 0, the value of the last accepted call with 1.0. Unlike the global volume, a sound's
    // volume is not clamped.
    ASSERT_TRUE(s->getBuffer()->getVolume(volume));
    EXPECT_EQ(volume, 0);
}

TEST_F(SoundTest, RolloffIsGivenToEveryThreeDSource) {
    put("w/1.wav", pcmWav(1000, 1));
    std::unique_ptr<GSound> flat(GSound::create(1, 0, "w/"));
    std::unique_ptr<GSound> first(GSound::create(1, GSound::FLAG_3D, "w/"));
    ASSERT_TRUE(flat && first);
    EXPECT_EQ(sourceFloat(first.get(), AL_ROLLOFF_FACTOR), 1.0f);
    ASSERT_TRUE(Vantrel::setRolloffFactor(6.0f));
    // The source's own setting reads back at once, before any commit; what waits is the audible
    // effect. Sounds created later take the same factor, as the next one shows.
    EXPECT_EQ(sourceFloat(first.get(), AL_ROLLOFF_FACTOR), 6.0f);
    std::unique_ptr<GSound> second(GSound::create(1, GSound::FLAG_3D, "w/"));
    ASSERT_TRUE(second);
    EXPECT_EQ(sourceFloat(second.get(), AL_ROLLOFF_FACTOR), 6.0f);
    float f = 0;
    ASSERT_TRUE(Vantrel::getRolloffFactor(f));
    EXPECT_EQ(f, 6.0f);
    // Values below 0 or above 10 such as these are turned down with false, not clamped.
    EXPECT_FALSE(Vantrel::setRolloffFactor(-1.0f));
    EXPECT_FALSE(Vantrel::setRolloffFactor(11.0f));

    // A flat sound sits on the listener and ignores distance.
    EXPECT_EQ(sourceInt(flat.get(), AL_SOURCE_RELATIVE), AL_TRUE);
    EXPECT_EQ(sourceFloat(flat.get(), AL_ROLLOFF_FACTOR), 0.0f);
    // Calls that only make sense in 3D report failure on a flat sound, so callers must check the
    // flag or the result.
    EXPECT_FALSE(flat->setPosition(1, 2, 3));
    EXPECT_FALSE(flat->setMinDistance(2));
    EXPECT_EQ(sourceInt(first.get(), AL_SOURCE_RELATIVE), AL_FALSE);

    // Minimum distance is the reference distance; z turns around into OpenAL's frame.
    ASSERT_TRUE(first->setMinDistance(70.0f));
    EXPECT_EQ(sourceFloat(first.get(), AL_REFERENCE_DISTANCE), 70.0f);
    ASSERT_TRUE(first->setPosition(1.0f, 2.0f, 3.0f));
    ALfloat p[3];
    alGetSource3f(first->getBuffer()->sourceId(), AL_POSITION, &p[0], &p[1], &p[2]);
    EXPECT_EQ(p[0], 1.0f);
    EXPECT_EQ(p[1], 2.0f);
    EXPECT_EQ(p[2], -3.0f);
    // Zero is refused: the distance model divides by the reference distance plus a term that
    // vanishes there.
    EXPECT_FALSE(first->setMinDistance(0.0f));
    ALint model = 0;
    model = alGetInteger(AL_DISTANCE_MODEL);
    // Under this model the gain is ref / (ref + rolloff * (distance - ref)), with no boost closer
    // than ref. The loudness limits in the tests below follow from it.
    EXPECT_EQ(model, AL_INVERSE_DISTANCE_CLAMPED);
}

TEST_F(SoundTest, ListenerSettingsReadBack) {
    float x, y, z, f;
    ASSERT_TRUE(Vantrel::setListenerPosition(10, 20, 30));
    ASSERT_TRUE(Vantrel::getListenerPosition(x, y, z));
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 20);
    EXPECT_EQ(z, 30);
    ASSERT_TRUE(Vantrel::setListenerVelocity(1, 2, 3));
    ASSERT_TRUE(Vantrel::getListenerVelocity(x, y, z));
    EXPECT_EQ(z, 3);
    ASSERT_TRUE(Vantrel::setDopplerFactor(0.0f));
    ASSERT_TRUE(Vantrel::getDopplerFactor(f));
    EXPECT_EQ(f, 0.0f);
    ASSERT_TRUE(Vantrel::setDistanceFactor(0.5f));
    ASSERT_TRUE(Vantrel::getDistanceFactor(f));
    EXPECT_EQ(f, 0.5f);
    // A refused factor leaves the 0.5 in place, which the speed of sound below depends on.
    EXPECT_FALSE(Vantrel::setDistanceFactor(0.0f));
    ASSERT_TRUE(Vantrel::commitDeferredSettings());
    // OpenAL's default speed is 343.3 units per second; with half a metre to the unit it becomes
    // 343.3 / 0.5 = 686.6.
    EXPECT_NEAR(alGetFloat(AL_SPEED_OF_SOUND), 686.6f, 0.01f);
    // A local type unknown to the library: the overload must take any struct with x, y and z.
    struct V {
        float x, y, z;
    };
    ASSERT_TRUE(Vantrel::setListenerPosition(V{4, 5, 6}));
    ASSERT_TRUE(Vantrel::getListenerPosition(x, y, z));
    EXPECT_EQ(y, 5);
}

// Listener and 3D source changes wait for the commit: a source moved far away stays loud until then.
TEST_F(SoundTest, ThreeDChangesWaitForTheCommit) {
    put("w/1.wav", pcmWav(50000, 1));
    std::unique_ptr<GSound> s(GSound::create(1, GSound::FLAG_3D, "w/"));
    ASSERT_TRUE(s);
    // At distance 1, equal to the default reference distance, the source plays at full gain, which
    // gives the loudness the rest is measured against.
    ASSERT_TRUE(s->setPosition(0, 0, 1));
    ASSERT_TRUE(Vantrel::commitDeferredSettings());
    ASSERT_TRUE(s->play(true));
    double near = rms(render(4096));
    EXPECT_GT(near, 1000.0);

    ASSERT_TRUE(s->setPosition(0, 0, 1000));
    // The new position is stored but not yet committed, so the loudness may differ by no more than
    // 5 percent.
    EXPECT_NEAR(rms(render(4096)), near, near * 0.05);
    ASSERT_TRUE(Vantrel::commitDeferredSettings());
    // Discards a short stretch, so that the change has settled before the loudness is measured.
    render(512);
    // With rolloff 1 the gain at distance 1000 is about 1/1000, well below the limit of 1/100.
    EXPECT_LT(rms(render(4096)), near / 100);

    // The listener moving next to it is deferred the same way.
    ASSERT_TRUE(Vantrel::setListenerPosition(0, 0, 999));
    EXPECT_LT(rms(render(4096)), near / 100);
    // The listener at 999 is again 1 away from the source at 1000, so the first loudness must come
    // back.
    ASSERT_TRUE(Vantrel::commitDeferredSettings());
    render(512);
    EXPECT_NEAR(rms(render(4096)), near, near * 0.05);
}

TEST_F(SoundTest, RolloffChangeIsDeferredToo) {
    put("w/1.wav", pcmWav(50000, 1));
    std::unique_ptr<GSound> s(GSound::create(1, GSound::FLAG_3D, "w/"));
    ASSERT_TRUE(s);
    // With rolloff 0 distance has no effect, so the source is loud even at 100 and the later
    // change is easy to hear.
    ASSERT_TRUE(Vantrel::setRolloffFactor(0.0f));
    ASSERT_TRUE(s->setPosition(0, 0, 100));
    ASSERT_TRUE(Vantrel::commitDeferredSettings());
    ASSERT_TRUE(s->play(true));
    double loud = rms(render(4096));
    EXPECT_GT(loud, 1000.0);
    ASSERT_TRUE(Vantrel::setRolloffFactor(6.0f));
    EXPECT_NEAR(rms(render(4096)), loud, loud * 0.05);
    ASSERT_TRUE(Vantrel::commitDeferredSettings());
    render(512);
    EXPECT_LT(rms(render(4096)), loud / 100);  // 1 / (1 + 6 * 99)
}

TEST_F(SoundTest, NoDeviceMeansSilence) {
    // The device opened for the test has to be closed first, so that initialize really tries the
    // missing one.
    Vantrel::finalize();
    Platform::AudioDevice::useLoopbackForTest(false);
    Platform::AudioDevice::setDeviceNameForTest("no such output device");
    EXPECT_FALSE(Vantrel::initialize());
    EXPECT_EQ(Vantrel::soundDevice(), nullptr);
    EXPECT_NE(logText().find("[initialize] DirectSoundCreate error\n"), std::string::npos);
    // Without a device each of these calls must fail by its return value and none may crash, so a
    // program can carry on in silence.
    EXPECT_FALSE(Vantrel::playGlobal());
    EXPECT_NE(logText().find("[playGlobal] error"), std::string::npos);
    EXPECT_FALSE(Vantrel::setGlobalVolume(0.5f));
    EXPECT_FALSE(Vantrel::setRolloffFactor(6.0f));
    EXPECT_FALSE(Vantrel::commitDeferredSettings());
    put("w/1.wav", pcmWav(1000, 2));
    EXPECT_EQ(GSound::create(1, 0, "w/"), nullptr);
    Vantrel::updateSounds();
    EXPECT_TRUE(Vantrel::playingSounds().empty());
    // This switch is static, so it would otherwise carry over into the tests that follow.
    Platform::AudioDevice::useLoopbackForTest(true);
}

TEST_F(SoundTest, InitializeOpensAtTheSoundRate) {
    EXPECT_NE(Vantrel::soundDevice(), nullptr);
    EXPECT_EQ(Vantrel::soundDevice()->frequency(), 22050);
    ASSERT_TRUE(Vantrel::stopGlobal());
    EXPECT_FALSE(Vantrel::soundDevice()->isRunning());
    ASSERT_TRUE(Vantrel::playGlobal());
    EXPECT_TRUE(Vantrel::soundDevice()->isRunning());
    ASSERT_TRUE(Vantrel::finalize());
    EXPECT_EQ(Vantrel::soundDevice(), nullptr);
    // Closing twice is allowed: the second call finds no device and still reports success.
    EXPECT_TRUE(Vantrel::finalize());
}

// The real output path: under the test environment OpenAL's null driver stands in for a sound card.
TEST_F(SoundTest, DefaultOutputOpensWithTheNullDriver) {
    const char* drivers = std::getenv("ALSOFT_DRIVERS");
    // The null check comes first, as getenv returns null for an unset variable and a std::string
    // can't be built from that.
    ZERATH_NEED(drivers != nullptr && std::string(drivers) == "null",
                "OpenAL's null driver: ALSOFT_DRIVERS=null in the environment");
    Vantrel::finalize();
    Platform::AudioDevice::useLoopbackForTest(false);
    EXPECT_TRUE(Vantrel::initialize());
    EXPECT_TRUE(Vantrel::playGlobal());
    put("w/1.wav", pcmWav(1000, 2));
    std::unique_ptr<GSound> s(GSound::create(1, 0, "w/"));
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->play(false));
    EXPECT_TRUE(Vantrel::stopGlobal());
    // The sound goes before the device it plays on is closed.
    s.reset();
    Vantrel::finalize();
    Platform::AudioDevice::useLoopbackForTest(true);
}

TEST_F(SoundTest, CreationSaysWhyItFailed) {
    using Vantrel::SoundLoadFailure;
    put("w/1.wav", pcmWav(1000, 1));
    put("w/2.ogg", std::vector<unsigned char>(3000, 0x33));
    SoundLoadFailure why = SoundLoadFailure::NONE;
    // There is no file for number 9, while number 2 exists but holds bytes that are no Ogg stream,
    // so the two failures must be told apart.
    EXPECT_EQ(GSound::create(9, GSound::FLAG_OGG, "w/", &why), nullptr);
    EXPECT_EQ(why, SoundLoadFailure::MISSING);
    EXPECT_EQ(GSound::create(2, GSound::FLAG_OGG, "w/", &why), nullptr);
    EXPECT_EQ(why, SoundLoadFailure::BAD_FILE);

    // Take every source the device has: the next sound fails for want of one, and a freed source is
    // found again by the next request.
    Platform::SoundFormat mono;
    mono.channels = 1;
    // One channel of 16 bits makes 2 bytes a frame, and 22050 frames a second make 44100 bytes.
    mono.blockAlign = 2;
    mono.avgBytesPerSec = 44100;
    std::vector<std::unique_ptr<Platform::SoundBuffer>> held;
    Platform::SoundCreateFailure bufferWhy = Platform::SoundCreateFailure::NONE;
    // Stops at the first failure. The limit only guards against a device that never runs out, and
    // the check after the loop would catch that.
    for (int i = 0; i < 4096; ++i) {
        Platform::SoundBuffer* b = Platform::SoundBuffer::create(mono, 64, true, false, &bufferWhy);
        if (!b) break;
        held.emplace_back(b);
    }
    ASSERT_EQ(bufferWhy, Platform::SoundCreateFailure::NO_SOURCE);
    EXPECT_GE(held.size(), 1024u);
    EXPECT_EQ(GSound::create(1, GSound::FLAG_3D, "w/", &why), nullptr);
    EXPECT_EQ(why, SoundLoadFailure::NO_SOURCE);
    // Destroying one buffer frees exactly one source, which the next sound must be able to take.
    held.pop_back();
    std::unique_ptr<GSound> found(GSound::create(1, GSound::FLAG_3D, "w/", &why));
    EXPECT_TRUE(found);
    // The variable still held NO_SOURCE, so a successful call has to reset it.
    EXPECT_EQ(why, SoundLoadFailure::NONE);

    // A format that can never play is refused, not out of sources.
    Platform::SoundFormat wrong = mono;
    wrong.bitsPerSample = 12;
    // All sources are taken again at this point, yet the answer is REFUSED: a bad format must be
    // reported as such even when no source is free.
    EXPECT_EQ(Platform::SoundBuffer::create(wrong, 64, false, false, &bufferWhy), nullptr);
    EXPECT_EQ(bufferWhy, Platform::SoundCreateFailure::REFUSED);
}

TEST_F(SoundTest, ListenerRelativeSourceStaysOnTheListener) {
    put("w/1.wav", pcmWav(40000, 1));
    std::unique_ptr<GSound> world(GSound::create(1, GSound::FLAG_3D, "w/"));
    std::unique_ptr<GSound> relative(GSound::create(1, GSound::FLAG_3D, "w/"));
    ASSERT_TRUE(world && relative);
    ASSERT_TRUE(relative->setListenerRelative(true));
    EXPECT_EQ(sourceInt(relative.get(), AL_SOURCE_RELATIVE), AL_TRUE);
    EXPECT_EQ(sourceInt(world.get(), AL_SOURCE_RELATIVE), AL_FALSE);
    // A duplicate has to take over the listener-relative setting, not start from the default.
    std::unique_ptr<GSound> copy(GSound::duplicate(relative.get()));
    ASSERT_TRUE(copy);
    EXPECT_EQ(sourceInt(copy.get(), AL_SOURCE_RELATIVE), AL_TRUE);

    // The listener walks 500 units away from where both started: only the relative one stays loud.
    ASSERT_TRUE(Vantrel::setRolloffFactor(6.0f));
    // Both get the same position and minimum distance, so the relative setting is all that sets
    // them apart.
    for (GSound* s : {world.get(), relative.get()}) {
        ASSERT_TRUE(s->setPosition(0, 0, 0));
        ASSERT_TRUE(s->setMinDistance(70.0f));
    }
    ASSERT_TRUE(Vantrel::setListenerPosition(500, 0, 0));
    ASSERT_TRUE(Vantrel::commitDeferredSettings());
    ASSERT_TRUE(relative->play(true));
    render(512);
    double near = rms(render(4096));
    // Stopped before the other starts, so that each loudness is measured alone.
    relative->stop(true);
    ASSERT_TRUE(world->play(true));
    render(512);
    double far = rms(render(4096));
    EXPECT_GT(near, 1000.0);
    // The world source is 500 away: 70 / (70 + 6 * 430) is about 1/38, below the limit of 1/20.
    // The relative one is at distance 0 and keeps full gain.
    EXPECT_LT(far, near / 20.0);

    std::unique_ptr<GSound> flat(GSound::create(1, 0, "w/"));
    ASSERT_TRUE(flat);
    // A flat sound is always tied to the listener, so even switching the setting off is refused.
    EXPECT_FALSE(flat->setListenerRelative(false));
}
