/*
 * Checks Ogg sounds from load to end of play. Generated signals are encoded, packed into the test
 * archive and created as sounds; the bytes the upload hook records are then compared with an
 * independent decode of the same image. Sounds shorter than one decode block are uploaded whole,
 * while longer ones go through a two-half ring that updateSounds refills as the cursor moves. Time
 * passes only through render, so a streaming test must alternate render and updateSounds, which is
 * what StreamTest's helpers do. The memory reader under the decoder is tested by itself, without a
 * device.
 */
#include <algorithm>
#include <memory>

#include "sound_fixture.h"
#include "tools/soundgen/soundgen.h"
#include "vantrel/sound/vsoundogg.h"

using namespace SoundTesting;
using Vantrel::GSound;
using Vantrel::GSoundOGG;

namespace {

constexpr uint32_t BLOCK = GSoundOGG::DECODE_BLOCK_SIZE;

// Encodes each combination of frames, channels and rate once per run and keeps the image. Callers
// may hold the returned reference across later calls, because inserting into a std::map does not
// move existing elements.
const std::vector<unsigned char>& ogg(size_t frames, int channels, int rate) {
    static std::map<std::tuple<size_t, int, int>, std::vector<unsigned char>> cache;
    auto key = std::make_tuple(frames, channels, rate);
    auto it = cache.find(key);
    if (it == cache.end()) {
        it = cache
                 .emplace(key,
                          SoundGen::encodeOgg(SoundGen::signal(frames, channels, rate), channels, rate, 0.0f))
                 .first;
    }
    return it->second;
}

// The expected PCM for an image. A failed decode marks the test as failed but still returns, so
// the caller goes on with whatever bytes were produced.
std::vector<unsigned char> reference(const std::vector<unsigned char>& image) {
    std::vector<unsigned char> pcm;
    EXPECT_TRUE(SoundGen::decodeOgg(image, pcm));
    return pcm;
}

// Long enough for three refills: 1 MiB, 1 MiB and a partial block.
constexpr size_t LONG_FRAMES = 600000;
// One block of 16-bit stereo, at 4 bytes a frame: 1 MiB / 4 = 262144 frames.
constexpr size_t EXACT_FRAMES = BLOCK / 4;

}  // namespace

// The streaming tests compute cursor positions and byte counts from these frame counts, so the
// encoder and decoder must neither add nor drop a frame.
TEST_F(SoundTest, OggFixturesDecodeToTheirLength) {
    EXPECT_EQ(reference(ogg(EXACT_FRAMES, 2, 22050)).size(), BLOCK);
    EXPECT_EQ(reference(ogg(LONG_FRAMES, 2, 22050)).size(), LONG_FRAMES * 4);
}

// Each case gets its own id, and so its own file name, and starts with an emptied log, so a line
// left by an earlier case cannot satisfy a later one.
TEST_F(SoundTest, OggLoadsOrFailsWithItsLine) {
    struct Case {
        const char* name;
        std::vector<unsigned char> image;
        int flags;
        const char* line;  // null: loads
    };
    std::vector<unsigned char> garbage(5000, 0x5A);
    // Each failing case breaks one rule at a time: the 44100 Hz 3D image is mono, for example, so
    // the channel check passes and the rate check is the one that reports.
    const Case cases[] = {
        {"stereo 2D", ogg(20000, 2, 22050), 0, nullptr},
        {"mono 3D", ogg(20000, 1, 22050), GSound::FLAG_3D, nullptr},
        {"mono as 2D", ogg(20000, 1, 22050), 0, "[GSoundOGG::load] 2D channels(1) fail\n"},
        {"stereo as 3D", ogg(20000, 2, 22050), GSound::FLAG_3D, "[GSoundOGG::load] 3D channels(2) fail\n"},
        {"44100 Hz 2D", ogg(20000, 2, 44100), 0, "[GSoundOGG::load] 2D rate(44100) fail\n"},
        {"44100 Hz 3D", ogg(20000, 1, 44100), GSound::FLAG_3D, "[GSoundOGG::load] 3D rate(44100) fail\n"},
        {"no samples", ogg(0, 2, 22050), 0, "[GSoundOGG::load] CreateSoundBuffer fail\n"},
        {"not Ogg", garbage, 0, "[GSoundOGG::load] ov_open_callbacks(-132) fail\n"},
    };
    int id = 200;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(logPath_, std::ios::trunc).close();
        put("o/" + std::to_string(id) + ".ogg", c.image);
        std::unique_ptr<GSound> s(GSound::create(id, GSound::FLAG_OGG | c.flags, "o/"));
        EXPECT_EQ(s != nullptr, c.line == nullptr);
        std::string log = logText();
        if (c.line) {
            EXPECT_NE(log.find(c.line), std::string::npos) << log;
        } else {
            EXPECT_EQ(log, "");
            ASSERT_TRUE(s);
            EXPECT_FALSE(s->isStreamed());
            // 20000 stereo frames make 80000 bytes, well under a block, so the buffer is exactly
            // as large as the decoded sound and is no ring.
            EXPECT_EQ(s->getBuffer()->size(), reference(c.image).size());
            EXPECT_FALSE(s->getBuffer()->isRing());
        }
        ++id;
    }
    // A zero-byte entry fails silently.
    std::ofstream(logPath_, std::ios::trunc).close();
    put("o/1.ogg", {});
    EXPECT_EQ(GSound::create(1, GSound::FLAG_OGG, "o/"), nullptr);
    EXPECT_EQ(logText(), "");
}

TEST_F(SoundTest, ShortOggIsDecodedWholeAtLoad) {
    const std::vector<unsigned char>& image = ogg(30000, 2, 22050);
    put("o/1.ogg", image);
    std::unique_ptr<GSound> s(GSound::create(1, GSound::FLAG_OGG, "o/"));
    ASSERT_TRUE(s);
    // All the PCM is already uploaded before play is called.
    EXPECT_EQ(uploaded_, reference(image));
    ASSERT_TRUE(s->play(false));
    EXPECT_TRUE(Vantrel::playingSounds().empty());  // nothing to stream
    EXPECT_GT(rms(render(4096)), 500.0);
    // 4096 + 26000 = 30096 frames, just past the 30000 the sound holds.
    render(26000);
    EXPECT_FALSE(s->isPlaying());
}

// Exactly one block decoded means a stream, even though nothing follows: the first refill finds the
// end, queues nothing and lets the first half play out.
TEST_F(SoundTest, OggOfExactlyOneBlockIsStreamed) {
    put("o/1.ogg", ogg(EXACT_FRAMES, 2, 22050));
    std::unique_ptr<GSound> s(GSound::create(1, GSound::FLAG_OGG, "o/"));
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->isStreamed());
    EXPECT_TRUE(s->getBuffer()->isRing());
    // The ring has its full two halves although only one block was decoded to fill it.
    EXPECT_EQ(s->getBuffer()->size(), 2 * BLOCK);
    ASSERT_TRUE(s->play(false));
    EXPECT_EQ(Vantrel::playingSounds().size(), 1u);
    // This service finds the end of the data: the sound stops counting as streamed and nothing is
    // uploaded, so the totals stay at one block and one upload.
    Vantrel::updateSounds();
    EXPECT_FALSE(s->isStreamed());
    EXPECT_EQ(uploaded_.size(), BLOCK);
    EXPECT_EQ(uploads_.size(), 1u);
    Vantrel::updateSounds();
    EXPECT_TRUE(Vantrel::playingSounds().empty());
    // Playback has to cover the first half exactly: at 262044 frames it is still running, and 200
    // more pass the end at 262144.
    render(EXACT_FRAMES - 100);
    EXPECT_TRUE(s->isPlaying());
    render(200);
    EXPECT_FALSE(s->isPlaying());
    EXPECT_EQ(logText(), "");
}

class StreamTest : public SoundTest {
protected:
    // Renders a slice and services the playing list, until the list is empty or `until` bytes have
    // been queued.
    void drive(size_t until, int slice = 16384) {
        // The 400 rounds only bound a stream that never ends. With the default slice, a stereo
        // half of 262144 frames lasts 16 rounds, so the cursor is serviced many times before it
        // changes halves.
        for (int i = 0; i < 400 && !Vantrel::playingSounds().empty() && uploaded_.size() < until; ++i) {
            render(slice);
            Vantrel::updateSounds();
        }
    }
    // Renders until `s` has played out.
    void playOut(GSound* s) {
        // 100 slices are 1638400 frames, about three times the 524288 stereo frames a full ring
        // holds, so a sound that still plays afterwards is caught by the caller's own check.
        for (int i = 0; i < 100 && s->isPlaying(); ++i) render(16384);
    }
};

TEST_F(StreamTest, StreamQueuesExactlyTheDecodedBytes) {
    const std::vector<unsigned char>& image = ogg(LONG_FRAMES, 2, 22050);
    const std::vector<unsigned char> pcm = reference(image);
    put("o/9.ogg", image);
    std::unique_ptr<GSound> s(GSound::create(9, GSound::FLAG_OGG, "o/"));
    ASSERT_TRUE(s);
    ASSERT_TRUE(s->isStreamed());
    // Creating the sound has already filled the first half; play adds nothing to the count.
    ASSERT_EQ(uploads_.size(), 1u);
    ASSERT_TRUE(s->play(false));

    // The second half is filled at once (the cursor is in the first half and it is not fresh).
    Vantrel::updateSounds();
    ASSERT_EQ(uploads_.size(), 2u);
    EXPECT_EQ(uploads_[1].half, 1);
    // No further refill while the cursor stays in the first half.
    render(200000);
    Vantrel::updateSounds();
    EXPECT_EQ(uploads_.size(), 2u);
    // Past the first half's end: the first half is refilled with the rest of the stream.
    render(70000);
    Vantrel::updateSounds();
    ASSERT_EQ(uploads_.size(), 3u);
    EXPECT_EQ(uploads_[2].half, 0);
    // 2400000 decoded bytes less two blocks of 1048576 leave 302848 for the last refill.
    EXPECT_EQ(uploads_[2].bytes, pcm.size() - 2 * BLOCK);

    // With no byte limit, the loop runs until the stream leaves the playing list.
    drive(SIZE_MAX);
    EXPECT_TRUE(Vantrel::playingSounds().empty());
    EXPECT_TRUE(s->isPlaying());  // the last block is still playing
    playOut(s.get());
    EXPECT_FALSE(s->isPlaying());
    EXPECT_TRUE(uploaded_ == pcm) << uploaded_.size() << " bytes queued, " << pcm.size() << " decoded";
    EXPECT_EQ(logText(), "");
}

TEST_F(StreamTest, LoopingStreamStartsAgainFromTheTop) {
    const std::vector<unsigned char>& image = ogg(LONG_FRAMES, 2, 22050);
    const std::vector<unsigned char> pcm = reference(image);
    put("o/9.ogg", image);
    std::unique_ptr<GSound> s(GSound::create(9, GSound::FLAG_OGG, "o/"));
    ASSERT_TRUE(s);
    ASSERT_TRUE(s->play(true));
    // One full pass plus two more blocks, which takes the queued bytes well across the loop point.
    drive(pcm.size() + 2 * BLOCK);
    ASSERT_GE(uploaded_.size(), pcm.size() + 2 * BLOCK);
    EXPECT_TRUE(std::equal(pcm.begin(), pcm.end(), uploaded_.begin()));
    // The second pass must follow the first without a gap or padding: the byte right after the
    // last one of the file is the first one again.
    EXPECT_TRUE(std::equal(pcm.begin(), pcm.begin() + 2 * BLOCK, uploaded_.begin() + pcm.size()));
    EXPECT_EQ(Vantrel::playingSounds().size(), 1u);
    EXPECT_TRUE(s->isPlaying());
    EXPECT_GT(rms(render(4096)), 500.0);

    ASSERT_TRUE(s->stop(true));
    EXPECT_TRUE(Vantrel::playingSounds().empty());
    EXPECT_FALSE(s->isPlaying());
    render(256);
    EXPECT_LT(rms(render(4096)), 1.0);
}

// A frame loop that stalls lets the source play out everything queued; the stream is still live,
// so the next service refills and restarts it.
TEST_F(StreamTest, StarvedStreamIsRestarted) {
    const std::vector<unsigned char>& image = ogg(LONG_FRAMES, 2, 22050);
    const std::vector<unsigned char> pcm = reference(image);
    put("o/9.ogg", image);
    std::unique_ptr<GSound> s(GSound::create(9, GSound::FLAG_OGG, "o/"));
    ASSERT_TRUE(s);
    ASSERT_TRUE(s->play(true));
    Vantrel::updateSounds();
    // The ring holds 524288 frames, so 1000 more without a service leave the source with nothing
    // to play.
    render(2 * EXACT_FRAMES + 1000);  // both halves played out
    EXPECT_EQ(sourceInt(s.get(), AL_SOURCE_STATE), AL_STOPPED);
    // The sound still reports playing although OpenAL says stopped, because a live stream only
    // waits for its next service.
    EXPECT_TRUE(s->isPlaying());
    Vantrel::updateSounds();
    EXPECT_EQ(sourceInt(s.get(), AL_SOURCE_STATE), AL_PLAYING);
    // The restart needs one refill, on top of the one at load and the one from the first service.
    EXPECT_EQ(uploads_.size(), 3u);
    EXPECT_GT(rms(render(4096)), 500.0);
}

TEST_F(StreamTest, RewindSeeksTheDecoderAndRefills) {
    const std::vector<unsigned char>& image = ogg(LONG_FRAMES, 2, 22050);
    const std::vector<unsigned char> pcm = reference(image);
    put("o/9.ogg", image);
    std::unique_ptr<GSound> s(GSound::create(9, GSound::FLAG_OGG, "o/"));
    ASSERT_TRUE(s);
    ASSERT_TRUE(s->play(false));
    drive(SIZE_MAX);
    playOut(s.get());
    ASSERT_FALSE(s->isPlaying());
    // Everything queued by the first pass; the checks below count from here.
    size_t before = uploaded_.size();
    ASSERT_TRUE(s->rewind());
    EXPECT_TRUE(s->isStreamed());
    // Rewind itself decodes the first block again, before play is called.
    ASSERT_EQ(uploaded_.size(), before + BLOCK);
    EXPECT_TRUE(std::equal(pcm.begin(), pcm.begin() + BLOCK, uploaded_.begin() + before));
    ASSERT_TRUE(s->play(false));
    EXPECT_TRUE(s->isPlaying());
    drive(SIZE_MAX);
    // The second pass adds one file's worth of bytes in total, so the block queued by rewind is
    // not queued again by play.
    EXPECT_EQ(uploaded_.size(), before + pcm.size());
}

// Each play of a stream adds a list entry, even for a sound already listed, so stop has to remove
// every entry of the sound and not just the first.
TEST_F(StreamTest, StreamPlayedTwiceIsListedTwiceAndStopRemovesBoth) {
    put("o/9.ogg", ogg(LONG_FRAMES, 2, 22050));
    std::unique_ptr<GSound> s(GSound::create(9, GSound::FLAG_OGG, "o/"));
    ASSERT_TRUE(s);
    ASSERT_TRUE(s->play(true));
    ASSERT_TRUE(s->play(true));
    EXPECT_EQ(Vantrel::playingSounds().size(), 2u);
    ASSERT_TRUE(s->stop(true));
    EXPECT_TRUE(Vantrel::playingSounds().empty());
    EXPECT_FALSE(s->isStreamed());
    // A hard stop leaves a stream's source paused, not stopped.
    EXPECT_EQ(sourceInt(s.get(), AL_SOURCE_STATE), AL_PAUSED);
}

// Uses a raw pointer because the delete is the step under test. An entry left in the list would
// make the updateSounds call after it touch a destroyed sound.
TEST_F(StreamTest, DeletedStreamLeavesTheList) {
    put("o/9.ogg", ogg(LONG_FRAMES, 2, 22050));
    GSound* s = GSound::create(9, GSound::FLAG_OGG, "o/");
    ASSERT_TRUE(s);
    ASSERT_TRUE(s->play(true));
    delete s;
    EXPECT_TRUE(Vantrel::playingSounds().empty());
    Vantrel::updateSounds();
}

TEST_F(StreamTest, ThreeDStreamIsMono) {
    // 529288 mono frames at 2 bytes each are 1058576 bytes, one block and 10000 bytes more, so the
    // sound streams and its second half is only partly filled.
    const std::vector<unsigned char>& image = ogg(2 * EXACT_FRAMES + 5000, 1, 22050);
    const std::vector<unsigned char> pcm = reference(image);
    put("o/3.ogg", image);
    std::unique_ptr<GSound> s(GSound::create(3, GSound::FLAG_OGG | GSound::FLAG_3D, "o/"));
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->isStreamed());
    EXPECT_NE(s->getBuffer3D(), nullptr);
    EXPECT_EQ(s->getBuffer()->format().channels, 1);
    ASSERT_TRUE(s->play(false));
    // 32768 mono frames are 64 KiB, as many bytes as the default slice takes from a stereo stream.
    drive(SIZE_MAX, 32768);
    EXPECT_TRUE(uploaded_ == pcm);
}

// One full block is enough to make this sound a stream, and duplicate turns it down with a null
// result and a log line.
TEST_F(SoundTest, DuplicatingAStreamIsRefused) {
    put("o/9.ogg", ogg(EXACT_FRAMES, 2, 22050));
    std::unique_ptr<GSound> s(GSound::create(9, GSound::FLAG_OGG, "o/"));
    ASSERT_TRUE(s);
    EXPECT_EQ(GSound::duplicate(s.get()), nullptr);
    EXPECT_NE(logText().find("copyGSound error\n"), std::string::npos);
}

// Seeking exactly to the end is allowed and one byte beyond is refused: from 40, an offset of 60
// lands on 100 and succeeds, while 61 fails. A refused seek must leave the position where it was.
TEST(OggMemorySource, SeekStaysWithinTheBytes) {
    unsigned char* bytes = static_cast<unsigned char*>(std::malloc(100));
    std::memset(bytes, 7, 100);
    Vantrel::OggMemorySource src;
    src.data = bytes;
    src.size = 100;
    struct Row {
        ogg_int64_t offset;
        int whence;
        int result;
        uint32_t position;  // after the call, starting from 40
    };
    // The last rows cover extreme offsets and an unknown origin. Adding INT64_MAX to the size of
    // 100 would overflow a signed 64-bit sum, so the range has to be checked without relying on
    // that addition.
    const Row rows[] = {
        {0, SEEK_SET, 0, 0},           {100, SEEK_SET, 0, 100},       {101, SEEK_SET, -1, 40},
        {-1, SEEK_SET, -1, 40},        {60, SEEK_CUR, 0, 100},        {61, SEEK_CUR, -1, 40},
        {-40, SEEK_CUR, 0, 0},         {-41, SEEK_CUR, -1, 40},       {0, SEEK_END, 0, 100},
        {-100, SEEK_END, 0, 0},        {1, SEEK_END, -1, 40},         {-101, SEEK_END, -1, 40},
        {INT64_MIN, SEEK_CUR, -1, 40}, {INT64_MAX, SEEK_END, -1, 40}, {0, 7, -1, 40},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.offset << " from " << r.whence);
        src.position = 40;
        EXPECT_EQ(Vantrel::oggMemorySeek(&src, r.offset, r.whence), r.result);
        EXPECT_EQ(src.position, r.position);
        EXPECT_EQ(Vantrel::oggMemoryTell(&src), static_cast<long>(r.position));
    }
    unsigned char out[64];
    src.position = 90;
    // Only 10 bytes remain from position 90, so a request for 64 comes back short, and the next
    // one returns 0.
    EXPECT_EQ(Vantrel::oggMemoryRead(out, 1, 64, &src), 10u);
    EXPECT_EQ(src.position, 100u);
    EXPECT_EQ(Vantrel::oggMemoryRead(out, 1, 64, &src), 0u);
    src.position = 500;  // past the end reads nothing and pins to the end
    EXPECT_EQ(Vantrel::oggMemoryRead(out, 1, 4, &src), 0u);
    EXPECT_EQ(src.position, 100u);
    src.position = 0;
    EXPECT_EQ(Vantrel::oggMemoryRead(out, 1, 64, &src), 64u);
    EXPECT_EQ(src.position, 64u);
    EXPECT_EQ(Vantrel::oggMemoryClose(&src), 0);
    EXPECT_EQ(src.data, nullptr);
}

// A damaged page in the middle of a stream makes ov_read report a hole during a refill: the line is
// written once and the stream ends there, even when it loops.
TEST_F(StreamTest, DecodeErrorDuringRefillEndsTheStream) {
    // A copy, so the damage does not reach the cached image that other tests use.
    std::vector<unsigned char> image = ogg(LONG_FRAMES, 2, 22050);
    // Loading decodes only the first 1048576 of 2400000 bytes, about 44 percent of the sound.
    // Damage 80 percent into the image is therefore met by a refill and not by create.
    for (size_t i = image.size() * 8 / 10; i < image.size() * 8 / 10 + 64; ++i) image[i] ^= 0xFF;
    put("o/9.ogg", image);
    std::unique_ptr<GSound> s(GSound::create(9, GSound::FLAG_OGG, "o/"));
    ASSERT_TRUE(s);
    ASSERT_TRUE(s->play(true));
    // The sound loops, so the list can only become empty because the error ended the stream.
    drive(SIZE_MAX);
    EXPECT_TRUE(Vantrel::playingSounds().empty());
    playOut(s.get());
    EXPECT_FALSE(s->isPlaying());
    std::string log = logText();
    EXPECT_NE(log.find("[GSoundOGG::load] ov_read(-3) fail\n"), std::string::npos) << log;
    // Searches again from just after the first match; a second failed read would show up here.
    EXPECT_EQ(log.find("ov_read", log.find("ov_read") + 1), std::string::npos);  // once
    EXPECT_LT(uploaded_.size(), LONG_FRAMES * 4);
}

// Played again after its end without a rewind, a stream starts over from the top of the file
// instead of replaying what its ring last held.
TEST_F(StreamTest, EndedStreamPlayedAgainStartsOver) {
    const std::vector<unsigned char>& image = ogg(LONG_FRAMES, 2, 22050);
    const std::vector<unsigned char> pcm = reference(image);
    put("o/9.ogg", image);
    std::unique_ptr<GSound> s(GSound::create(9, GSound::FLAG_OGG, "o/"));
    ASSERT_TRUE(s);
    ASSERT_TRUE(s->play(false));
    drive(SIZE_MAX);
    playOut(s.get());
    ASSERT_FALSE(s->isPlaying());
    // Both flags are down: the data has run out and the ring has been played to its end.
    ASSERT_FALSE(s->isStreamed());
    const size_t before = uploaded_.size();
    ASSERT_TRUE(s->play(true));
    EXPECT_TRUE(s->isStreamed());
    EXPECT_EQ(Vantrel::playingSounds().size(), 1u);
    EXPECT_GT(rms(render(4096)), 500.0);
    // Goes one block beyond the second pass, which also shows that looping works on a stream that
    // had already ended once.
    drive(before + pcm.size() + BLOCK);
    ASSERT_GE(uploaded_.size(), before + pcm.size() + BLOCK);
    EXPECT_TRUE(std::equal(pcm.begin(), pcm.end(), uploaded_.begin() + before));
    EXPECT_TRUE(std::equal(pcm.begin(), pcm.begin() + BLOCK, uploaded_.begin() + before + pcm.size()));
}
