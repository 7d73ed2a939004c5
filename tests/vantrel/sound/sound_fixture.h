/*
 * Supplies the base fixture and the WAV images for the sound tests. SetUp redirects the audio
 * output and the error log and installs the upload hook before the sound system starts; TearDown
 * undoes this in a matching order. A test puts files into the archive, creates sounds from them,
 * and moves time forward by calling render. It then judges the outcome from the mixed samples, the
 * OpenAL source state, the log text and the recorded uploads.
 */
#pragma once
// A loopback output (mixed only when the test asks for frames), an error log the test can read,
// sound files served from memory, and every upload of sound bytes recorded.
#include <gtest/gtest.h>

#include <AL/al.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/audio/paudio.h"
#include "tools/vfs/vfs_lib.h"
#include "tovask/terrorlog.h"
#include "vantrel/io/vvfs.h"
#include "vantrel/sound/vsound.h"

namespace SoundTesting {

// The packed archive the sounds are read from, rebuilt whenever a test adds a file.
class TestArchive {
public:
    explicit TestArchive(std::string folder) : folder_(std::move(folder)) {}
    // The manager lets go of the archive before its folder is deleted.
    ~TestArchive() {
        Vantrel::CVFSManager::instance().close();
        std::filesystem::remove_all(folder_);
    }
    void clear() {
        files_.clear();
        Vantrel::CVFSManager::instance().close();
    }
    // Writes the whole archive again from files_, so earlier files stay available and a repeated
    // name replaces its old content. A failed assertion here leaves only this function, not the
    // calling test.
    void put(const std::string& name, const std::vector<unsigned char>& bytes) {
        files_[name] = bytes;
        VfsTool::ArchiveWriter writer;
        std::string error;
        ASSERT_TRUE(writer.begin(folder_, &error)) << error;
        for (const auto& [n, b] : files_) ASSERT_TRUE(writer.add(n, b.data(), b.size(), &error)) << error;
        ASSERT_TRUE(writer.finish(&error)) << error;
        ASSERT_TRUE(Vantrel::CVFSManager::instance().open(folder_));
    }

private:
    std::string folder_;
    std::map<std::string, std::vector<unsigned char>> files_;
};

// One call of the upload hook. The half is 0 or 1 for the two halves of a ring. The buffer pointer
// is not owned and may outlive its buffer, so use it only for comparison.
struct Upload {
    const Platform::SoundBuffer* buffer;
    int half;
    uint32_t bytes;
};

// GoogleTest builds a new object for each test, so the recorded uploads start out empty every
// time.
class SoundTest : public ::testing::Test {
protected:
    void SetUp() override {
        Platform::AudioDevice::useLoopbackForTest(true);
        Platform::AudioDevice::setDeviceNameForTest("");
        // The process id keeps test processes that run side by side out of each other's logs.
        logPath_ = ::testing::TempDir() + "sound_error_" + std::to_string(::getpid()) + ".log";
        std::ofstream(logPath_, std::ios::trunc).close();
        Tovask::setErrorLogPath(logPath_);
        Tovask::resetErrorLogWraps();
        archive_.clear();
        // The hook captures this fixture, so TearDown must remove it before the object goes away.
        Platform::AudioDevice::setUploadHookForTest(
            [this](const Platform::SoundBuffer& b, int half, const void* data, uint32_t bytes) {
                uploads_.push_back({&b, half, bytes});
                const unsigned char* p = static_cast<const unsigned char*>(data);
                uploaded_.insert(uploaded_.end(), p, p + bytes);
            });
        ASSERT_TRUE(Vantrel::initialize());
        ASSERT_TRUE(Vantrel::playGlobal());
    }

    void TearDown() override {
        Platform::AudioDevice::setUploadHookForTest(nullptr);
        // Also runs after a test that has already finalized the sound system itself, and after a
        // SetUp that failed part way.
        Vantrel::finalize();
        Platform::AudioDevice::setDeviceNameForTest("");
        Tovask::setErrorLogPath("error.log");
        std::remove(logPath_.c_str());
    }

    // Reads the file afresh on each call, so it shows what has been written up to now; a missing
    // or empty file gives an empty string.
    std::string logText() const {
        std::ifstream in(logPath_);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // Mixes `frames` stereo frames; returns them.
    std::vector<int16_t> render(int frames) {
        std::vector<int16_t> out(static_cast<size_t>(frames) * 2);
        EXPECT_TRUE(Platform::AudioDevice::instance().render(out.data(), frames));
        return out;
    }

    // Loudness over both channels together: samples of plus or minus 12000 give 12000, silence or
    // no samples give 0. Summing in double keeps the squares from overflowing.
    static double rms(const std::vector<int16_t>& s) {
        double sum = 0;
        for (int16_t v : s) sum += static_cast<double>(v) * v;
        return s.empty() ? 0 : std::sqrt(sum / s.size());
    }

    static ALint sourceInt(const Vantrel::GSound* s, ALenum what) {
        // Stays 0 if OpenAL writes no value.
        ALint v = 0;
        alGetSourcei(s->getBuffer()->sourceId(), what, &v);
        return v;
    }

    static float sourceFloat(const Vantrel::GSound* s, ALenum what) {
        ALfloat v = 0;
        alGetSourcef(s->getBuffer()->sourceId(), what, &v);
        return v;
    }

    void put(const std::string& name, const std::vector<unsigned char>& bytes) { archive_.put(name, bytes); }

    std::string logPath_;
    TestArchive archive_{::testing::TempDir() + "sound_archive_" + std::to_string(::getpid())};
    std::vector<Upload> uploads_;
    // The bytes of all uploads in call order, whatever buffer they went to, so a comparison with
    // one file needs a test that loads only that sound.
    std::vector<unsigned char> uploaded_;
};

// A WAV image written field by field.
struct WavBuilder {
    std::vector<unsigned char> bytes;
    void tag(const char* t) { bytes.insert(bytes.end(), t, t + 4); }
    // Low byte first, higher bits dropped: 22050 is 0x5622 and is written as 0x22, 0x56.
    void u16(uint32_t v) {
        bytes.push_back(static_cast<unsigned char>(v));
        bytes.push_back(static_cast<unsigned char>(v >> 8));
    }
    void u32(uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    }
    void riff() {
        tag("RIFF");
        u32(0);  // patched by finish()
        tag("WAVE");
    }
    // A size above 16 appends zero bytes to the standard fields. For mono 16-bit at 22050 Hz the
    // derived fields are 44100 bytes a second and 2 bytes a frame.
    void fmt(uint16_t tagValue, uint16_t channels, uint32_t rate, uint16_t bits, uint32_t size = 16) {
        tag("fmt ");
        u32(size);
        u16(tagValue);
        u16(channels);
        u32(rate);
        u32(rate * channels * bits / 8);
        u16(channels * bits / 8);
        u16(bits);
        for (uint32_t i = 16; i < size; ++i) bytes.push_back(0);
        if (size & 1) bytes.push_back(0);
    }
    // A declared size lets a test write a header that disagrees with the body. The pad byte
    // follows the real body length and is not counted in the size.
    void chunk(const char* id, const std::vector<unsigned char>& body, uint32_t declared = UINT32_MAX) {
        tag(id);
        u32(declared == UINT32_MAX ? static_cast<uint32_t>(body.size()) : declared);
        bytes.insert(bytes.end(), body.begin(), body.end());
        if (body.size() & 1) bytes.push_back(0);
    }
    // Needs riff() to have come first, since it overwrites bytes 4 to 7. The RIFF size leaves out
    // the first 8 bytes: a 244-byte image stores 236.
    std::vector<unsigned char> finish() {
        uint32_t size = static_cast<uint32_t>(bytes.size() - 8);
        for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<unsigned char>(size >> (8 * i));
        return bytes;
    }
};

// 16-bit samples of a loud square wave, as bytes.
inline std::vector<unsigned char> squareWave(size_t frames, int channels) {
    std::vector<unsigned char> out;
    for (size_t i = 0; i < frames; ++i) {
        // The sign flips every 25 frames, starting negative, and all channels carry the same
        // value.
        int16_t v = (i / 25) % 2 ? 12000 : -12000;
        for (int c = 0; c < channels; ++c) {
            out.push_back(static_cast<unsigned char>(v & 0xFF));
            out.push_back(static_cast<unsigned char>((v >> 8) & 0xFF));
        }
    }
    return out;
}

inline std::vector<unsigned char> pcmWav(size_t frames, int channels) {
    WavBuilder w;
    w.riff();
    w.fmt(1, static_cast<uint16_t>(channels), 22050, 16);
    w.chunk("data", squareWave(frames, channels));
    return w.finish();
}

}  // namespace SoundTesting
