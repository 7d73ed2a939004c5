/*
 * Checks WAV loading and the playback behaviour of sounds that are held whole in a buffer. A table
 * of well-formed and damaged images goes through create to show which ones load and that refusals
 * leave the log empty. The other tests follow single sounds through play, stop, rewind, duplicate
 * and loss of the device. They render exact frame counts and compare the source's sample offset,
 * which works because the output advances one frame for each frame of a 22050 Hz sound.
 */
#include <memory>

#include "platform/pclock.h"
#include "sound_fixture.h"
#include "vantrel/sound/vsoundwav.h"

using namespace SoundTesting;
using Vantrel::GSound;

namespace {

// The 16 bytes of a format chunk without its header, so a case can cut them short, extend them or
// place them after the data.
std::vector<unsigned char> fmtBody(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits) {
    WavBuilder b;
    b.u16(tag);
    b.u16(channels);
    b.u32(rate);
    b.u32(rate * channels * bits / 8);
    b.u16(channels * bits / 8);
    b.u16(bits);
    return b.bytes;
}

// The flags go to create as they are, and loads says whether create must return a sound.
struct WavCase {
    const char* name;
    std::vector<unsigned char> image;
    int flags;
    bool loads;
};

std::vector<WavCase> wavCases() {
    std::vector<WavCase> cases;
    cases.push_back({"mono 16-bit 2D", pcmWav(1000, 1), 0, true});
    cases.push_back({"mono 16-bit 3D", pcmWav(1000, 1), GSound::FLAG_3D, true});
    // The same kind of image that is fine in 2D is refused in 3D, which takes one channel only.
    cases.push_back({"stereo 16-bit 3D", pcmWav(1000, 2), GSound::FLAG_3D, false});
    {
        WavBuilder w;  // 8-bit stereo at 11025 Hz keeps its own format
        w.riff();
        w.fmt(1, 2, 11025, 8);
        w.chunk("data", std::vector<unsigned char>(4000, 0x90));
        cases.push_back({"stereo 8-bit 11025 Hz", w.finish(), 0, true});
    }
    {
        WavBuilder w;
        w.riff();
        std::vector<unsigned char> body = fmtBody(1, 1, 22050, 16);
        // Cuts off the last field, the bits per sample.
        body.resize(14);
        w.chunk("fmt ", body);
        w.chunk("data", squareWave(100, 1));
        cases.push_back({"14-byte fmt", w.finish(), 0, false});
    }
    {
        WavBuilder w;  // IEEE float samples: not PCM
        w.riff();
        // The body is extended to 18 bytes, so the chunk is long enough and its content is what
        // gets it refused.
        std::vector<unsigned char> body = fmtBody(3, 1, 22050, 32);
        body.push_back(0);
        body.push_back(0);
        w.chunk("fmt ", body);
        w.chunk("data", std::vector<unsigned char>(400, 0));
        cases.push_back({"float samples", w.finish(), 0, false});
    }
    {
        WavBuilder w;
        w.riff();
        w.fmt(1, 1, 22050, 24);
        // 300 bytes are 100 whole 24-bit samples, so the data length is not at fault.
        w.chunk("data", std::vector<unsigned char>(300, 0));
        cases.push_back({"24-bit", w.finish(), 0, false});
    }
    {
        WavBuilder w;  // data ahead of fmt, an odd-sized chunk between, a LIST chunk after
        w.riff();
        w.chunk("data", squareWave(500, 1));
        // Seven bytes plus one pad byte. A reader that skips only the declared seven would look
        // for the next chunk one byte too early and miss fmt.
        w.chunk("junk", std::vector<unsigned char>(7, 0xAB));
        w.chunk("fmt ", fmtBody(1, 1, 22050, 16));
        w.chunk("LIST", std::vector<unsigned char>(10, 0));
        cases.push_back({"data before fmt, odd chunk padded", w.finish(), 0, true});
    }
    {
        WavBuilder w;  // a data chunk that claims more than the file holds
        w.riff();
        w.fmt(1, 1, 22050, 16);
        // Only 200 bytes are there, against the 100000 declared.
        w.chunk("data", squareWave(100, 1), 100000);
        cases.push_back({"data size beyond the bytes", w.finish(), 0, false});
    }
    {
        WavBuilder w;  // a junk chunk whose size runs past the end hides fmt
        w.riff();
        // The junk body starts at offset 20. Adding 0xFFFFFFF0 to that in 32 bits wraps round to
        // 4, back inside the file, so the size must be compared with the bytes that remain.
        w.chunk("junk", std::vector<unsigned char>(4, 0), 0xFFFFFFF0u);
        w.fmt(1, 1, 22050, 16);
        w.chunk("data", squareWave(100, 1));
        cases.push_back({"chunk size past the end", w.finish(), 0, false});
    }
    {
        std::vector<unsigned char> image = pcmWav(100, 1);
        // Keeps the 12-byte RIFF header, the 8-byte chunk header and 10 of the 16 format bytes.
        image.resize(30);
        cases.push_back({"cut inside fmt", image, 0, false});
    }
    {
        std::vector<unsigned char> image = pcmWav(100, 1);
        std::memcpy(image.data() + 8, "AVI ", 4);
        cases.push_back({"form type not WAVE", image, 0, false});
    }
    {
        WavBuilder w;
        w.riff();
        w.fmt(1, 1, 22050, 16);
        w.chunk("data", {});
        cases.push_back({"empty data", w.finish(), 0, false});
    }
    // One byte short of the 12 that the RIFF header needs.
    cases.push_back({"eleven bytes",
                     std::vector<unsigned char>{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V'}, 0, false});
    return cases;
}

}  // namespace

// Every image gets its own id and file name. The log is read once after the loop, so a line
// written by any of the cases fails the test.
TEST_F(SoundTest, WavLoadsOrFailsSilently) {
    int id = 100;
    for (WavCase& c : wavCases()) {
        SCOPED_TRACE(c.name);
        put("snd/" + std::to_string(id) + ".wav", c.image);
        std::unique_ptr<GSound> s(GSound::create(id, c.flags, "snd/"));
        EXPECT_EQ(s != nullptr, c.loads);
        if (s) {
            // The 3D buffer exists exactly when the 3D flag was given.
            EXPECT_EQ(s->getBuffer3D() != nullptr, (c.flags & GSound::FLAG_3D) != 0);
            EXPECT_FALSE(s->isStreamed());
            EXPECT_TRUE(s->play(false));
            EXPECT_TRUE(s->isPlaying());
        }
        ++id;
    }
    EXPECT_EQ(logText(), "");  // WAV failures write nothing
}

// With data placed ahead of fmt, the loader has to remember where the data was until it knows the
// format. 500 mono samples are 1000 bytes, and neither the junk bytes nor any padding may be among
// them.
TEST_F(SoundTest, WavBufferHoldsTheDataChunk) {
    WavBuilder w;
    w.riff();
    w.chunk("data", squareWave(500, 1));
    w.chunk("junk", std::vector<unsigned char>(7, 0xAB));
    w.fmt(1, 1, 22050, 16);
    put("a/7.wav", w.finish());
    std::unique_ptr<GSound> s(GSound::create(7, 0, "a/"));
    ASSERT_TRUE(s);
    ASSERT_EQ(uploaded_.size(), 1000u);
    EXPECT_EQ(uploaded_, squareWave(500, 1));
    EXPECT_EQ(s->getBuffer()->format().channels, 1);
}

// Nothing has been put into the archive here, so the lookup itself fails. That is silent for Ogg
// as well, unlike an Ogg file that exists but cannot be decoded.
TEST_F(SoundTest, MissingFileGivesNullAndNoLogLine) {
    EXPECT_EQ(GSound::create(5, 0, "none/"), nullptr);
    EXPECT_EQ(GSound::create(5, GSound::FLAG_OGG, "none/"), nullptr);
    EXPECT_EQ(GSound::create(5, GSound::FLAG_OGG | GSound::FLAG_3D, "none/"), nullptr);
    EXPECT_EQ(logText(), "");
}

TEST_F(SoundTest, PlayingIsHeardAndStopSilences) {
    put("w/1.wav", pcmWav(20000, 2));
    std::unique_ptr<GSound> s(GSound::create(1, 0, "w/"));
    ASSERT_TRUE(s);
    // A sound that was created but not played must not be heard.
    EXPECT_LT(rms(render(1024)), 1.0);
    ASSERT_TRUE(s->play(true));
    EXPECT_GT(rms(render(2048)), 1000.0);
    ASSERT_TRUE(s->stop(true));
    EXPECT_FALSE(s->isPlaying());
    // A hard stop also moves the cursor back, so the next play starts at the beginning.
    EXPECT_EQ(sourceInt(s.get(), AL_SAMPLE_OFFSET), 0);
    render(256);  // the mixer may fade the last few samples out
    EXPECT_LT(rms(render(1024)), 1.0);
}

// A looping sound told to play once (or to stop gently) finishes its current pass: it is not
// restarted and it ends at the end of its data.
TEST_F(SoundTest, LoopingSoundFinishesItsPass) {
    Platform::FakeClock clock;
    // The start time is read from this clock, which lets the test demand an exact value.
    clock.install();
    // Both ways of ending a loop must behave alike, so the same steps run for each.
    for (bool useStop : {false, true}) {
        SCOPED_TRACE(useStop ? "stop(false)" : "play(false)");
        put("w/2.wav", pcmWav(4000, 1));
        std::unique_ptr<GSound> s(GSound::create(2, 0, "w/"));
        ASSERT_TRUE(s);
        ASSERT_TRUE(s->play(true));
        EXPECT_TRUE(s->getLoop());
        render(5000);  // one and a quarter passes
        EXPECT_TRUE(s->isPlaying());
        EXPECT_EQ(sourceInt(s.get(), AL_LOOPING), AL_TRUE);
        ALint before = sourceInt(s.get(), AL_SAMPLE_OFFSET);
        // 5000 frames into a 4000-frame loop is frame 1000 of the second pass.
        EXPECT_EQ(before, 1000);
        clock.now = 777;
        ASSERT_TRUE(useStop ? s->stop(false) : s->play(false));
        EXPECT_FALSE(s->getLoop());
        // The start time is renewed even though the cursor does not move.
        EXPECT_EQ(s->getStartTime(), 777u);
        EXPECT_EQ(sourceInt(s.get(), AL_LOOPING), AL_FALSE);
        EXPECT_EQ(sourceInt(s.get(), AL_SAMPLE_OFFSET), before);  // not restarted
        // From frame 1000, 2900 more reach 3900 and the sound still plays; another 200 would reach
        // 4100, past the end at 4000.
        render(2900);
        EXPECT_TRUE(s->isPlaying());
        render(200);
        EXPECT_FALSE(s->isPlaying());
    }
    // Puts the normal clock back for the tests that follow.
    Platform::setClockForTest(nullptr);
}

TEST_F(SoundTest, RewindMovesToTheStartWithoutStopping) {
    put("w/3.wav", pcmWav(8000, 2));
    std::unique_ptr<GSound> s(GSound::create(3, 0, "w/"));
    ASSERT_TRUE(s);
    ASSERT_TRUE(s->play(false));
    render(3000);
    EXPECT_EQ(sourceInt(s.get(), AL_SAMPLE_OFFSET), 3000);
    ASSERT_TRUE(s->rewind());
    EXPECT_EQ(sourceInt(s.get(), AL_SAMPLE_OFFSET), 0);
    EXPECT_TRUE(s->isPlaying());
    // 3000 + 7000 frames exceed the 8000 the sound holds, so it could not still be playing had the
    // cursor not gone back.
    render(7000);
    EXPECT_TRUE(s->isPlaying());  // the full length again from the start
}

TEST_F(SoundTest, DuplicateSharesTheSoundData) {
    put("w/4.wav", pcmWav(20000, 1));
    std::unique_ptr<GSound> s(GSound::create(4, GSound::FLAG_3D, "w/"));
    ASSERT_TRUE(s);
    std::unique_ptr<GSound> copy(GSound::duplicate(s.get()));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->getId(), 4);
    EXPECT_EQ(copy->getFlags(), static_cast<uint32_t>(GSound::FLAG_3D));
    EXPECT_NE(copy->getBuffer3D(), nullptr);
    // Both sources refer to the same OpenAL buffer, while each sound keeps a source of its own.
    EXPECT_EQ(sourceInt(copy.get(), AL_BUFFER), sourceInt(s.get(), AL_BUFFER));
    EXPECT_EQ(uploads_.size(), 1u);  // one upload, two sources
    s.reset();                       // the data stays for the copy
    ASSERT_TRUE(copy->play(true));
    EXPECT_GT(rms(render(2048)), 1000.0);
    EXPECT_EQ(logText(), "");
}

// Once the device is gone, every call on the sound must report failure through its result and not
// crash.
TEST_F(SoundTest, StatusThatCannotBeReadStopsAndReportsNotPlaying) {
    put("w/5.wav", pcmWav(20000, 2));
    std::unique_ptr<GSound> s(GSound::create(5, 0, "w/"));
    ASSERT_TRUE(s);
    ASSERT_TRUE(s->play(true));
    EXPECT_TRUE(s->isPlaying());
    Vantrel::finalize();  // the device goes away under the sound
    EXPECT_FALSE(s->isPlaying());
    EXPECT_FALSE(s->play(true));
    EXPECT_FALSE(s->setVolume(0.5f));
    EXPECT_FALSE(s->rewind());
    s.reset();  // deleting it afterwards is safe
}
