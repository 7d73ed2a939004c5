#pragma once
// A loopback output (mixed only when the test asks for frames), an error log the test can read,
// sound files served from memory, and every upload of sound bytes recorded.
#include <gtest/gtest.h>

#include <AL/al.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/audio/paudio.h"
#include "tovask/terrorlog.h"
#include "vantrel/sound/vsound.h"

namespace SoundTesting {

inline std::map<std::string, std::vector<unsigned char>>& files() {
    static std::map<std::string, std::vector<unsigned char>> f;
    return f;
}

inline unsigned char* serveFile(const char* name, uint32_t* size) {
    auto it = files().find(name);
    if (it == files().end()) return nullptr;
    *size = static_cast<uint32_t>(it->second.size());
    unsigned char* p = static_cast<unsigned char*>(std::malloc(it->second.size() + 1));
    if (!it->second.empty()) std::memcpy(p, it->second.data(), it->second.size());
    return p;
}

struct Upload {
    const Platform::SoundBuffer* buffer;
    int half;
    uint32_t bytes;
};

class SoundTest : public ::testing::Test {
protected:
    void SetUp() override {
        Platform::AudioDevice::useLoopbackForTest(true);
        Platform::AudioDevice::setDeviceNameForTest("");
        logPath_ = ::testing::TempDir() + "sound_error_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".log";
        std::ofstream(logPath_, std::ios::trunc).close();
        Tovask::setErrorLogPath(logPath_);
        Tovask::resetErrorLogWraps();
        files().clear();
        Vantrel::setSoundFileReader(&serveFile);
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
        Vantrel::finalize();
        Vantrel::setSoundFileReader(nullptr);
        Platform::AudioDevice::setDeviceNameForTest("");
        Tovask::setErrorLogPath("error.log");
        std::remove(logPath_.c_str());
    }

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

    static double rms(const std::vector<int16_t>& s) {
        double sum = 0;
        for (int16_t v : s) sum += static_cast<double>(v) * v;
        return s.empty() ? 0 : std::sqrt(sum / s.size());
    }

    static ALint sourceInt(const Vantrel::GSound* s, ALenum what) {
        ALint v = 0;
        alGetSourcei(s->getBuffer()->sourceId(), what, &v);
        return v;
    }

    static float sourceFloat(const Vantrel::GSound* s, ALenum what) {
        ALfloat v = 0;
        alGetSourcef(s->getBuffer()->sourceId(), what, &v);
        return v;
    }

    std::string logPath_;
    std::vector<Upload> uploads_;
    std::vector<unsigned char> uploaded_;
};

// A WAV image written field by field.
struct WavBuilder {
    std::vector<unsigned char> bytes;
    void tag(const char* t) { bytes.insert(bytes.end(), t, t + 4); }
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
    void chunk(const char* id, const std::vector<unsigned char>& body, uint32_t declared = UINT32_MAX) {
        tag(id);
        u32(declared == UINT32_MAX ? static_cast<uint32_t>(body.size()) : declared);
        bytes.insert(bytes.end(), body.begin(), body.end());
        if (body.size() & 1) bytes.push_back(0);
    }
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
