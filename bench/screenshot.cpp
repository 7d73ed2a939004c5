// Screenshot encoders on a 1024 x 768 frame: PNG through the BMP to PNG converter's writer, JPEG
// through libjpeg (quality 75, the screenshot setting) and through the engine's own encoder,
// against a plain memcpy of the frame.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "vantrel/image/vbmp2png.h"
#include "vantrel/image/vijlwriter.h"
#include "vantrel/image/vjpeg.h"

namespace {

constexpr int WIDTH = 1024;
constexpr int HEIGHT = 768;
// 3072 bytes, already a multiple of four, so rows need no padding and the frame can be copied as
// one block of 2,359,296 bytes.
constexpr size_t STRIDE = WIDTH * 3;
constexpr size_t FRAME = STRIDE * HEIGHT;

// Something like a rendered frame: smooth gradients with some detail.
const std::vector<unsigned char>& frame() {
    // Built on the first call and kept, so that every encoder and the memcpy work on the same
    // bytes.
    static const std::vector<unsigned char> f = [] {
        std::vector<unsigned char> p(FRAME);
        uint32_t noise = 1;
        for (int y = 0; y < HEIGHT; ++y) {
            for (int x = 0; x < WIDTH; ++x) {
                // Unsigned arithmetic wraps modulo 2^32, and the start value is fixed, so the
                // noise is the same in each run.
                noise = noise * 1664525u + 1013904223u;
                unsigned char* px = &p[y * STRIDE + x * 3];
                // The top three bits add 0 to 7. At the right edge the sum can pass 255 and the
                // cast wraps it: 255 + 7 becomes 6.
                px[0] = static_cast<unsigned char>(x / 4 + (noise >> 29));
                // A checkerboard of 16-pixel cells, 40 brighter on every other cell, gives hard
                // edges. It wraps near the bottom too: 255 + 40 becomes 39.
                px[1] = static_cast<unsigned char>(y / 3 + ((x / 16 + y / 16) % 2) * 40);
                px[2] = static_cast<unsigned char>((x + y) / 8 + (noise >> 30));
            }
        }
        return p;
    }();
    return f;
}

void BM_PngEncode(benchmark::State& state) {
    Vantrel::bmp2pngSettings().quiet = true;
    Vantrel::bmp2pngSettings().level = 6;
    // The output is thrown away, so the figure holds the encoding and not a disk's speed.
    FILE* sink = std::fopen("/dev/null", "wb");
    for (auto _ : state) {
        Vantrel::BmpImage image;
        image.width = WIDTH;
        image.height = HEIGHT;
        image.bitDepth = 24;
        image.topDown = true;
        Vantrel::allocImage(image);
        // Making, filling and freeing the image are timed along with writePng, so the PNG figure
        // includes one copy of the frame.
        std::memcpy(image.pixels.data(), frame().data(), FRAME);
        if (!Vantrel::writePng("bench", sink, image)) state.SkipWithError("writePng failed");
        Vantrel::freeImage(image);
    }
    std::fclose(sink);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * FRAME));
}
BENCHMARK(BM_PngEncode)->Unit(benchmark::kMillisecond);

void BM_JpegEncodeLibjpeg(benchmark::State& state) {
    Vantrel::IjlWriter writer;
    // Kept across iterations, so the output can reuse its memory, while the engine's encoder below
    // returns a new vector each time.
    std::vector<unsigned char> out;
    for (auto _ : state) {
        if (!writer.writeToMemory(out, WIDTH, HEIGHT, frame().data(), 75))
            state.SkipWithError("write failed");
        benchmark::DoNotOptimize(out.data());
    }
    // Counts the raw frame's bytes and not the compressed ones, which makes the rates of all the
    // benchmarks here comparable.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * FRAME));
}
BENCHMARK(BM_JpegEncodeLibjpeg)->Unit(benchmark::kMillisecond);

void BM_JpegEncodeEngine(benchmark::State& state) {
    Vantrel::CJpeg jpeg;
    for (auto _ : state) {
        // No quality is passed, unlike the 75 given to libjpeg above, so the encoder's own setting
        // applies.
        std::vector<unsigned char> out = jpeg.encodeToMemory(WIDTH, HEIGHT, frame().data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * FRAME));
}
BENCHMARK(BM_JpegEncodeEngine)->Unit(benchmark::kMillisecond);

// Baseline: copying the frame once.
void BM_MemcpyFrame(benchmark::State& state) {
    std::vector<unsigned char> copy(FRAME);
    for (auto _ : state) {
        std::memcpy(copy.data(), frame().data(), FRAME);
        // Makes the compiler treat the copied bytes as read, so that it cannot drop the memcpy.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * FRAME));
}
BENCHMARK(BM_MemcpyFrame)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
