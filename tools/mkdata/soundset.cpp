/*
 * Reads tone lines from a sound source and turns each into one or two Ogg files held in memory.
 * buildSoundSet checks a line, has toneOgg synthesise and encode a sine wave, and appends the
 * bytes with their output path. Files already appended stay in the list when a later line fails.
 */
#include "tools/mkdata/soundset.h"
#include "tools/mkdata/sourcekind.h"
#include "tools/mkdata/sourcelines.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "tools/soundgen/soundgen.h"

namespace MkData {

namespace {

constexpr int SOUND_RATE = 22050;

}  // namespace

std::vector<uint8_t> toneOgg(float seconds, float pitch, int channels) {
    const size_t frames = static_cast<size_t>(seconds * SOUND_RATE);
    std::vector<int16_t> samples(frames * static_cast<size_t>(channels));
    // The fade lasts 441 frames (20 ms) at each end, or a quarter of a shorter tone, so the two
    // ramps never overlap. Under four frames it is 0 and neither division below runs.
    const size_t fade = std::min<size_t>(frames / 4, SOUND_RATE / 50);
    for (size_t f = 0; f < frames; ++f) {
        float gain = 0.3f;
        if (f < fade) gain *= static_cast<float>(f) / static_cast<float>(fade);
        if (frames - f < fade) gain *= static_cast<float>(frames - f) / static_cast<float>(fade);
        const float v = gain * std::sin(6.2831853f * pitch * static_cast<float>(f) / SOUND_RATE);
        // Channels are interleaved and carry the same value. The 0.3 gain keeps peaks near 9830,
        // well inside 16 bits.
        for (int c = 0; c < channels; ++c)
            samples[f * static_cast<size_t>(channels) + static_cast<size_t>(c)] =
                static_cast<int16_t>(std::lround(v * 32767.0f));
    }
    std::vector<unsigned char> ogg = SoundGen::encodeOgg(samples, channels, SOUND_RATE, 0.0f);
    return std::vector<uint8_t>(ogg.begin(), ogg.end());
}

bool isSoundSource(const std::string& source) {
    return sourceKindWord(source) == "@sounds";
}

bool buildSoundSet(const std::string& source, std::vector<MapFile>& out, std::string* error) {
    SourceLines lines(source);
    auto fail = [&](const std::string& why) { return lines.fail(error, why); };
    std::istringstream& words = lines.words();
    std::string word;
    while (lines.next(word)) {
        std::string folder;
        if (word == "@sounds") continue;
        long long id = 0;
        float seconds = 0, pitch = 0;
        // The values are extracted before the range checks use them. The pitch limit stays below
        // half the sample rate, 11025 Hz, above which a tone would alias.
        if (word != "tone" || !(words >> folder >> id >> seconds >> pitch) ||
            (folder != "2d" && folder != "3d" && folder != "both") || id < 100000000 || id > 999999999 ||
            !(seconds > 0.01f && seconds <= 10.0f) || !(pitch > 20.0f && pitch < 10000.0f))
            return fail("tone 2d|3d|both ID(nine digits) SECONDS PITCH expected");
        const std::string name = std::to_string(id) + ".ogg";
        // "both" passes this test and the next one, giving a stereo file under 2d and a separately
        // encoded mono file of the same name under 3d.
        if (folder != "3d") {
            std::vector<uint8_t> ogg = toneOgg(seconds, pitch, 2);
            if (ogg.empty()) return fail("the encoder refused the tone");
            out.push_back({"data/sound/2d/" + name, std::move(ogg)});
        }
        if (folder != "2d") {
            std::vector<uint8_t> ogg = toneOgg(seconds, pitch, 1);
            if (ogg.empty()) return fail("the encoder refused the tone");
            out.push_back({"data/sound/3d/" + name, std::move(ogg)});
        }
    }
    return true;
}

}  // namespace MkData
