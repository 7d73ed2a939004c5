// The tile and BUILDING batches of a full 5 x 5 window per frame on the recording device, beside a
// plain memcpy of the same vertex and index bytes, in the same run. With a display (for example
// xvfb-run), the same frames on the OpenGL device beside frames that only clear and present.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "benchsupport.h"
#include "imbrel/world/massbuffer.h"
#include "imbrel/world/tilebuffer.h"
#include "platform/gfx/pgldevice.h"
#include "platform/gfx/precordingdevice.h"
#include "tools/mkdata/mapwriter.h"

namespace {

class BenchDrawNeighbours : public MassNeighbours {
public:
    uint32_t lastElapsedMs() override { return 20; }
    int groundOption() override { return 1; }
    bool cameraManipulatorSet() override { return true; }
};

class BenchDrawKinds : public TerrainTextureUsers {
public:
    void addUser(int) override {}
    void removeUser(int) override {}
    void getTexture(int) override {}
    bool textureType(int id, uint8_t& type) override {
        static const uint8_t kinds[4] = {1, 2, 10, 20};
        if (id < 0 || id >= 4) return false;
        type = kinds[id];
        return true;
    }
};

// 25 blocks: every tile cell visible (three ground textures), 64 objects per block of four kinds.
struct BenchDrawWindow {
    BenchDrawKinds kinds;
    std::vector<std::unique_ptr<TileTerrain>> tiles;
    std::vector<std::unique_ptr<MassTerrain>> masses;
    size_t bytesPerFrame = 0;

    BenchDrawWindow() {
        TileTexture::init(4, nullptr);
        MassTexture::init(4, &kinds);
        for (int b = 0; b < 25; ++b) {
            float ox = 1024.0f * (b % 5), oz = 1024.0f * (b / 5);
            auto tile = std::make_unique<TileTerrain>(nullptr);
            tile->resetCells();
            for (int i = 0; i < 256; ++i) tile->cell(i / 16, i % 16).texture = i % 3;
            std::vector<MkData::MassObjectSource> objects;
            for (int k = 0; k < 64; ++k) {
                float x = ox + 16.0f * k, z = oz + 7.0f * k;
                int index = 1 + k % 4;
                objects.push_back(k % 4 == 3   ? MkData::massGrass(0, index, x, 0, z, 4)
                                  : k % 4 == 2 ? MkData::massTree(0, index, x, 0, z, 20)
                                               : MkData::massBox(0, index, x, 0, z, 6, 6, 6));
            }
            std::vector<uint8_t> bytes = MkData::encodeBuilding(objects);
            auto mass = std::make_unique<MassTerrain>(nullptr);
            mass->load(bytes.data(), bytes.size(), 10000, 10000);
            for (int id = 0; id < 4; ++id) mass->setTextureId(id);
            mass->buildCells(
                Vantrel::GBoundingBox(Vantrel::Vec3(ox, 0, oz), Vantrel::Vec3(ox + 1024, 0, oz + 1024)));
            for (int id = 0; id < 3; ++id) TileTexture::addTileTexture(id);
            mass->acquireTextures();
            tiles.push_back(std::move(tile));
            masses.push_back(std::move(mass));
        }
        TileTexture::buildChain();
        MassTexture::buildChains();
        for (int b = 0; b < 25; ++b) {
            for (int i = 0; i < 256; ++i) {
                tiles[b]->showCell(i / 16, i % 16);
                masses[b]->showCell(i / 16, i % 16);
            }
            bytesPerFrame += 256 * (sizeof(TileVertex) * 25 + 96 * 2);
            for (int k = 0; k < masses[b]->objectCount(); ++k) {
                const MassObject& o = masses[b]->object(k);
                bytesPerFrame += o.vertices.size() * sizeof(MassVertex) + o.indices.size() * 2;
            }
        }
    }
};

BenchDrawWindow& benchDrawWindow() {
    static BenchDrawWindow window;
    return window;
}

void BM_WindowBatchesOnRecordingDevice(benchmark::State& state) {
    BenchDrawWindow& window = benchDrawWindow();
    Platform::RecordingDevice device;
    auto tileBuffer = std::make_unique<TileBuffer>();
    auto massBuffer = std::make_unique<MassBuffer>();
    BenchDrawNeighbours neighbours;
    TerrainDrawFrame frame;
    frame.device = &device;
    frame.eye.set(2560.0f, 0.0f, 2560.0f);
    frame.viewDistance = 4000.0f;
    for (auto _ : state) {
        tileBuffer->draw(frame);
        massBuffer->draw(frame);
        tileBuffer->drawFar(frame);
        massBuffer->drawFar(frame);
        massBuffer->drawByDistance(frame, neighbours);
        massBuffer->drawAnimated(frame, neighbours);
        device.clearCalls();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * window.bytesPerFrame));
}
BENCHMARK(BM_WindowBatchesOnRecordingDevice)->Unit(benchmark::kMicrosecond);

void BM_PlainMemcpyOfTheWindowBytes(benchmark::State& state) {
    size_t bytes = benchDrawWindow().bytesPerFrame;
    benchPlainMemcpy(state, bytes);
}
BENCHMARK(BM_PlainMemcpyOfTheWindowBytes)->Unit(benchmark::kMicrosecond);

BenchGlWindow& benchGlWindow() {
    static BenchGlWindow window;
    return window;
}

// The camera looks down on the window's middle from above, so every batch reaches the rasteriser.
void benchWindowFrameStart(Platform::GfxDevice* device) {
    using namespace Platform;
    benchFrameStart(device, benchParallelProjection(1.0f / 2560.0f, 0.0f, 1.0f / 2560.0f, -0.0001f, 0.0f,
                                                    -1.0f, -1.0f, 0.5f));
    device->setTextureStageState(0, TSS_COLOROP, TOP_MODULATE2X);
    device->setTextureStageState(0, TSS_COLORARG1, TA_TEXTURE);
    device->setTextureStageState(0, TSS_COLORARG2, TA_DIFFUSE);
}

void BM_WindowFramesOnMesa(benchmark::State& state) {
    BenchDrawWindow& window = benchDrawWindow();
    Platform::GfxDevice* device = benchGlWindow().device.get();
    if (!benchReady(state, device != nullptr, "no OpenGL display")) return;
    auto tileBuffer = std::make_unique<TileBuffer>();
    auto massBuffer = std::make_unique<MassBuffer>();
    BenchDrawNeighbours neighbours;
    TerrainDrawFrame frame;
    frame.device = device;
    frame.eye.set(2560.0f, 0.0f, 2560.0f);
    frame.viewDistance = 4000.0f;
    for (auto _ : state) {
        benchWindowFrameStart(device);
        tileBuffer->draw(frame);
        massBuffer->draw(frame);
        tileBuffer->drawFar(frame);
        massBuffer->drawFar(frame);
        massBuffer->drawByDistance(frame, neighbours);
        massBuffer->drawAnimated(frame, neighbours);
        benchFrameEnd(device);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * window.bytesPerFrame));
    benchCountFrames(state);
}
BENCHMARK(BM_WindowFramesOnMesa)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ClearAndPresentOnMesa(benchmark::State& state) {
    Platform::GfxDevice* device = benchGlWindow().device.get();
    if (!benchReady(state, device != nullptr, "no OpenGL display")) return;
    for (auto _ : state) {
        device->clear(0, nullptr, Platform::CLEAR_TARGET | Platform::CLEAR_ZBUFFER, 0xFF203040u, 1.0f, 0);
        device->beginScene();
        benchFrameEnd(device);
    }
    benchCountFrames(state);
}
BENCHMARK(BM_ClearAndPresentOnMesa)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
