// User-pointer draws on Mesa, the way the terrain's batches draw: 2,000 small indexed draws a frame
// (a 5 x 5 grid of 25 vertices, 96 indices each) copied from memory at every call, beside the same
// draws from one static vertex and index buffer made once (same run).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "benchsupport.h"

namespace {

// Has to stay equal to the 50 x 40 layout that StreamChunks computes, or the chunks no longer
// cover the frame exactly.
constexpr int STREAM_CHUNKS = 2000;
constexpr int STREAM_CHUNK_VERTICES = 25;
// The 5 x 5 vertices enclose 16 cells, each of two triangles: 16 x 2 x 3 = 96.
constexpr int STREAM_CHUNK_INDICES = 96;

struct StreamVertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};
// The size is 12 bytes of position, 4 of colour and 8 of texture coordinates. It serves as the
// stride of both draws, so padding would break the match with the vertex format.
static_assert(sizeof(StreamVertex) == 24);

// The vertices of all chunks lie end to end, chunk c from c x 25 on, 50,000 in total. One set of
// 96 indices serves every chunk, so each draw has to supply its chunk's start itself.
struct StreamChunks {
    std::vector<StreamVertex> vertices;
    std::vector<uint16_t> indices;  // per chunk, from 0
    StreamChunks() {
        // 50 x 40 chunks of 16 x 15 pixels over the 800 x 600 frame.
        for (int c = 0; c < STREAM_CHUNKS; ++c) {
            // Chunk 123 is column 23 of row 2, so x0 = -1 + 46 / 50 = -0.08 and y0 = -1 + 4 / 40 =
            // -0.9. The chunks are 0.04 by 0.05 in size, which makes neighbours meet without
            // overlapping.
            const float x0 = -1.0f + 2.0f * static_cast<float>(c % 50) / 50.0f;
            const float y0 = -1.0f + 2.0f * static_cast<float>(c / 50) / 40.0f;
            for (int i = 0; i < STREAM_CHUNK_VERTICES; ++i) {
                // Vertex 7 is column 2 of row 1: fx = 0.5, fy = 0.25.
                const float fx = static_cast<float>(i % 5) / 4.0f, fy = static_cast<float>(i / 5) / 4.0f;
                vertices.push_back({x0 + fx * 0.04f, y0 + fy * 0.05f, 0.5f, 0xFF80C040u, fx, fy});
            }
        }
        for (int q = 0; q < 16; ++q) {
            // The cell's first corner, with rows 5 vertices apart. Cell 6 gives a = 7 and the
            // triangles 7, 8, 12 and 8, 13, 12.
            const uint16_t a = static_cast<uint16_t>((q / 4) * 5 + q % 4);
            for (uint16_t i :
                 {a, uint16_t(a + 1), uint16_t(a + 5), uint16_t(a + 1), uint16_t(a + 6), uint16_t(a + 5)})
                indices.push_back(i);
        }
    }
};

BenchGlWindow& benchStreamGlWindow() {
    static BenchGlWindow window;
    return window;
}

// The shared window's device; null (the benchmark skipped) without a display.
Platform::GfxDevice* streamDevice(benchmark::State& state) {
    BenchGlWindow& gl = benchStreamGlWindow();
    // SkipWithError does not leave the function, so callers have to return on the null device
    // themselves.
    if (!gl.device) state.SkipWithError("no OpenGL display");
    return gl.device.get();
}

// Both benchmarks time whole frames of the same states around their own draws of the chunks: three
// frames to warm up, then one a benchmark iteration.
template <class DrawChunks>
void timeStreamFrames(benchmark::State& state, Platform::GfxDevice* d, DrawChunks drawChunks) {
    using namespace Platform;
    auto frame = [&] {
        d->clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
        d->beginScene();
        // Identity transforms, as the chunk vertices are already in the -1 to 1 range of the
        // screen.
        d->setTransform(TS_WORLD, GfxMatrix::identity());
        d->setTransform(TS_VIEW, GfxMatrix::identity());
        d->setTransform(TS_PROJECTION, GfxMatrix::identity());
        d->setRenderState(RS_LIGHTING, 0);
        d->setRenderState(RS_CULLMODE, CULL_NONE);
        d->setRenderState(RS_ZENABLE, 0);
        d->setTexture(0, nullptr);
        // Only the vertex colour reaches the pixels; the texture coordinates are still carried in
        // each vertex.
        d->setTextureStageState(0, TSS_COLOROP, TOP_SELECTARG2);
        d->setTextureStageState(0, TSS_COLORARG2, TA_DIFFUSE);
        d->setTextureStageState(1, TSS_COLOROP, TOP_DISABLE);
        d->setVertexShader(FVF_XYZ | FVF_DIFFUSE | FVF_TEX1);
        drawChunks();
        d->endScene();
        d->present();
    };
    for (int warm = 0; warm < 3; ++warm) frame();
    for (auto _ : state) frame();
    // A constant count of draws per frame, not a sum over the iterations.
    state.counters["draws"] = STREAM_CHUNKS;
}

void BM_UserPointerChunksOnMesa(benchmark::State& state) {
    using namespace Platform;
    GfxDevice* d = streamDevice(state);
    if (!d) return;
    const StreamChunks chunks;
    // Each call points at the first vertex of its chunk, for c = 3 at vertex 75, so the shared
    // indices from 0 need no offset.
    timeStreamFrames(state, d, [&] {
        for (int c = 0; c < STREAM_CHUNKS; ++c)
            d->drawIndexedPrimitiveUP(
                PT_TRIANGLELIST, 0, STREAM_CHUNK_VERTICES, STREAM_CHUNK_INDICES / 3, chunks.indices.data(),
                FMT_INDEX16, &chunks.vertices[size_t(c) * STREAM_CHUNK_VERTICES], sizeof(StreamVertex));
    });
}
BENCHMARK(BM_UserPointerChunksOnMesa)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SameChunksFromOneStaticBufferOnMesa(benchmark::State& state) {
    using namespace Platform;
    GfxDevice* d = streamDevice(state);
    if (!d) return;
    const StreamChunks chunks;
    GfxVertexBuffer* vb = nullptr;
    GfxIndexBuffer* ib = nullptr;
    // 50,000 vertices of 24 bytes make 1,200,000 bytes; the indices take only 192.
    const uint32_t vbBytes = static_cast<uint32_t>(chunks.vertices.size() * sizeof(StreamVertex));
    const uint32_t ibBytes = static_cast<uint32_t>(chunks.indices.size() * 2);
    d->createVertexBuffer(vbBytes, USAGE_WRITEONLY, FVF_XYZ | FVF_DIFFUSE | FVF_TEX1, POOL_MANAGED, &vb);
    d->createIndexBuffer(ibBytes, USAGE_WRITEONLY, FMT_INDEX16, POOL_MANAGED, &ib);
    if (!vb || !ib) {
        state.SkipWithError("the device made no static buffers");
        return;
    }
    void* p = nullptr;
    vb->lock(0, 0, &p, 0);
    std::memcpy(p, chunks.vertices.data(), vbBytes);
    vb->unlock();
    ib->lock(0, 0, &p, 0);
    std::memcpy(p, chunks.indices.data(), ibBytes);
    ib->unlock();
    timeStreamFrames(state, d, [&] {
        d->setStreamSource(0, vb, sizeof(StreamVertex));
        for (int c = 0; c < STREAM_CHUNKS; ++c) {
            // The second argument is added to every index: for c = 3 it is 75, so index 24 reads
            // vertex 99. This replaces the moving pointer of the other benchmark.
            d->setIndices(ib, static_cast<uint32_t>(c * STREAM_CHUNK_VERTICES));
            d->drawIndexedPrimitive(PT_TRIANGLELIST, 0, STREAM_CHUNK_VERTICES, 0, STREAM_CHUNK_INDICES / 3);
        }
    });
    // The frames above use both buffers, so they are released only after the timed loop has ended.
    vb->release();
    ib->release();
}
// Wall time is reported, because CPU time of this thread alone would miss work the driver does on
// other threads.
BENCHMARK(BM_SameChunksFromOneStaticBufferOnMesa)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
