// Ogg Vorbis decoding as the engine streams it (memory callbacks, 16-bit little-endian, into 1 MiB
// blocks), against a plain memcpy of the same PCM. The "x_realtime" counter is seconds of sound
// handled per second of wall time.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "tools/soundgen/soundgen.h"
#include "vantrel/sound/vsoundogg.h"

namespace {

constexpr int RATE = 22050;
constexpr int CHANNELS = 2;
// 661,500 frames, which at two channels of 16 bits come to 2,646,000 bytes of PCM.
constexpr size_t FRAMES = 30 * RATE;  // 30 seconds of music

// The PCM is decoded from the very stream the first benchmark decodes, so the memcpy baseline
// handles the same sound. Encoding and decoding here happen once, outside the timed loops.
struct Fixture {
    std::vector<unsigned char> ogg;
    std::vector<unsigned char> pcm;
    Fixture() {
        ogg = SoundGen::encodeOgg(SoundGen::signal(FRAMES, CHANNELS, RATE), CHANNELS, RATE, 0.3f);
        SoundGen::decodeOgg(ogg, pcm);
    }
};

const Fixture& fixture() {
    static const Fixture f;
    return f;
}

// One second takes 22050 * 2 channels * 2 bytes = 88,200 bytes, so 2,646,000 bytes give 30
// seconds.
double seconds(size_t pcmBytes) {
    return static_cast<double>(pcmBytes) / (RATE * CHANNELS * 2);
}

void BM_OggDecode(benchmark::State& state) {
    const Fixture& f = fixture();
    std::vector<char> block(Vantrel::GSoundOGG::DECODE_BLOCK_SIZE);
    // Positional: vorbisfile expects read, seek, close, tell in this order.
    const ov_callbacks callbacks = {Vantrel::oggMemoryRead, Vantrel::oggMemorySeek, Vantrel::oggMemoryClose,
                                    Vantrel::oggMemoryTell};
    size_t decoded = 0;
    for (auto _ : state) {
        Vantrel::OggMemorySource source;
        // Each pass needs a fresh malloc'd copy, since its release is left to the close callback
        // that ov_clear runs. After a failed open vorbisfile does not call that callback, hence
        // the explicit free below. The copy is part of the measured time.
        source.data = static_cast<unsigned char*>(std::malloc(f.ogg.size()));
        std::memcpy(source.data, f.ogg.data(), f.ogg.size());
        source.size = static_cast<uint32_t>(f.ogg.size());
        OggVorbis_File vf;
        if (ov_open_callbacks(&source, &vf, nullptr, 0, callbacks) < 0) {
            state.SkipWithError("ov_open_callbacks failed");
            std::free(source.data);
            break;
        }
        for (;;) {
            size_t filled = 0;
            int bitstream = 0;
            long r = 0;
            // ov_read usually returns far less than asked for, so it is called until the block is
            // full. `r` keeps the last result: positive means the block filled up, 0 means end of
            // stream and negative an error, and either of the last two ends the pass after the
            // partial block is counted.
            while (filled < block.size() &&
                   (r = ov_read(&vf, block.data() + filled, static_cast<int>(block.size() - filled), 0, 2, 1,
                                &bitstream)) > 0) {
                filled += static_cast<size_t>(r);
            }
            decoded += filled;
            benchmark::DoNotOptimize(block.data());
            if (r <= 0) break;
        }
        ov_clear(&vf);
    }
    state.counters["x_realtime"] = benchmark::Counter(seconds(decoded), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(static_cast<int64_t>(decoded));
}
BENCHMARK(BM_OggDecode)->Unit(benchmark::kMillisecond);

// Baseline: the same PCM copied block by block.
void BM_MemcpySamePcm(benchmark::State& state) {
    const Fixture& f = fixture();
    std::vector<char> block(Vantrel::GSoundOGG::DECODE_BLOCK_SIZE);
    size_t copied = 0;
    for (auto _ : state) {
        for (size_t at = 0; at < f.pcm.size(); at += block.size()) {
            // The last block is usually shorter; without the limit the copy would read past the
            // end of the PCM.
            size_t n = std::min(block.size(), f.pcm.size() - at);
            std::memcpy(block.data(), f.pcm.data() + at, n);
            benchmark::ClobberMemory();
            copied += n;
        }
    }
    state.counters["x_realtime"] = benchmark::Counter(seconds(copied), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(static_cast<int64_t>(copied));
}
BENCHMARK(BM_MemcpySamePcm)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
