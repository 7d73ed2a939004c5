#pragma once
// Generated sound for tests and benchmarks: a deterministic signal, its Ogg Vorbis encoding, and a
// plain decode of an Ogg image to compare the engine's output with.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace SoundGen {

// `frames` frames of interleaved 16-bit samples: a sweep per channel with a little noise, so that
// neighbouring blocks of decoded output differ.
std::vector<int16_t> signal(size_t frames, int channels, int rate, uint32_t seed = 1);

// Encodes interleaved samples as Ogg Vorbis (variable bit rate, `quality` from -0.1 to 1). The
// stream decodes to exactly `frames` frames. Empty on failure.
std::vector<unsigned char> encodeOgg(const std::vector<int16_t>& samples, int channels, int rate,
                                     float quality = 0.0f);

// Every byte ov_read gives for the image (16-bit little-endian signed), and the stream's channels
// and rate. False when the image does not open.
bool decodeOgg(const std::vector<unsigned char>& image, std::vector<unsigned char>& pcm,
               int* channels = nullptr, int* rate = nullptr);

}  // namespace SoundGen
