// The tile and BUILDING batches of a full 5 x 5 window per frame on the recording device, beside a
// plain memcpy of the same vertex and index bytes, in the same run. With a display (for example
// xvfb-run), the same frames on the OpenGL device beside frames that only clear and present, and
// the projected-shadow pass of 49 marked tile cells beside the main pass drawing the same cells.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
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

// Fixed answers in place of the running game. The constant 20 ms step gives the animated batches
// the same elapsed time in every frame.
class BenchDrawNeighbours : public StandaloneMassNeighbours {
public:
    uint32_t lastElapsedMs() override { return 20; }
    int groundOption() override { return 1; }
    bool cameraManipulatorSet() override { return true; }
};

// Gives the four mass texture ids one kind each, so the different drawing paths get work. Nothing
// is loaded here, so the user counting and fetching calls do nothing.
class BenchDrawKinds : public TerrainTextureUsers {
public:
    void addUser(int) override {}
    void removeUser(int) override {}
    void getTexture(int) override {}
    bool textureType(int id, uint8_t& type) override {
        static const uint8_t kinds[4] = {1, 2, 10, 20};
        // An id outside 0 to 3 returns false and leaves type untouched.
        if (id < 0 || id >= 4) return false;
        type = kinds[id];
        return true;
    }
};

// 25 blocks: every tile cell visible (three ground textures), 64 objects per block of four kinds.
struct BenchDrawWindow {
    // Its address is passed to MassTexture::init, so it is a member that lives as long as the
    // window and not a local of the constructor.
    BenchDrawKinds kinds;
    std::vector<std::unique_ptr<TileTerrain>> tiles;
    std::vector<std::unique_ptr<MassTerrain>> masses;
    // Vertex and index bytes of everything shown in the window. It sets the reported rate and the
    // size of the memcpy baseline.
    size_t bytesPerFrame = 0;

    // The order matters: the texture tables are set up first, then every block adds its textures,
    // then the chains are built once for all blocks, and only then are the cells shown.
    BenchDrawWindow() {
        TileTexture::init(4, nullptr);
        MassTexture::init(4, &kinds);
        for (int b = 0; b < 25; ++b) {
            // Blocks are numbered along x first: block 7 starts at x 2048 and z 1024.
            float ox = 1024.0f * (b % 5), oz = 1024.0f * (b / 5);
            auto tile = std::make_unique<TileTerrain>(nullptr);
            tile->resetCells();
            // Neighbouring cells take textures 0, 1 and 2 in turn, which spreads each texture over
            // the whole block.
            for (int i = 0; i < 256; ++i) tile->cell(i / 16, i % 16).texture = i % 3;
            std::vector<MkData::MassObjectSource> objects;
            for (int k = 0; k < 64; ++k) {
                // The objects lie on a slanted line; the last one is at 1008, 441 from the block's
                // corner and so still inside its 1024 units.
                float x = ox + 16.0f * k, z = oz + 7.0f * k;
                int index = 1 + k % 4;
                // Of every four objects two are boxes, one is a tree and one is grass: k = 6 gives
                // a tree with index 3.
                objects.push_back(k % 4 == 3   ? MkData::massGrass(0, index, x, 0, z, 4)
                                  : k % 4 == 2 ? MkData::massTree(0, index, x, 0, z, 20)
                                               : MkData::massBox(0, index, x, 0, z, 6, 6, 6));
            }
            // The objects are encoded to file bytes and loaded back, so the terrain gets its data
            // through its ordinary loading path.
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
            // A tile cell has 5 x 5 vertices and 4 x 4 squares of two triangles, which makes 25
            // vertices and 96 indices of two bytes.
            bytesPerFrame += 256 * (sizeof(TileVertex) * 25 + 96 * 2);
            for (int k = 0; k < masses[b]->objectCount(); ++k) {
                const MassObject& o = masses[b]->object(k);
                bytesPerFrame += o.vertices.size() * sizeof(MassVertex) + o.indices.size() * 2;
            }
        }
    }
};

// Built on the first call and shared, so the benchmarks that draw the window and the memcpy
// baseline work with the same byte count.
BenchDrawWindow& benchDrawWindow() {
    static BenchDrawWindow window;
    return window;
}

// Measures the processor's share of a frame: the batches are put together and passed to a device
// that records the calls.
void BM_WindowBatchesOnRecordingDevice(benchmark::State& state) {
    BenchDrawWindow& window = benchDrawWindow();
    Platform::RecordingDevice device;
    auto tileBuffer = std::make_unique<TileBuffer>();
    auto massBuffer = std::make_unique<MassBuffer>();
    BenchDrawNeighbours neighbours;
    TerrainDrawFrame frame;
    frame.device = &device;
    // The eye is at the middle of the 5120 x 5120 units. The corners are about 3620 away, so the
    // view distance of 4000 takes in the whole window.
    frame.eye.set(2560.0f, 0.0f, 2560.0f);
    frame.viewDistance = 4000.0f;
    for (auto _ : state) {
        tileBuffer->draw(frame);
        massBuffer->draw(frame);
        tileBuffer->drawFar(frame);
        massBuffer->drawFar(frame);
        massBuffer->drawByDistance(frame, neighbours);
        massBuffer->drawAnimated(frame, neighbours);
        // The recorded calls would otherwise pile up from frame to frame, and later iterations
        // would pay for the growing list.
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

// One window and device for all display benchmarks, made on first use. The device is null when
// there is no display, so each benchmark checks it before drawing.
BenchGlWindow& benchGlWindow() {
    static BenchGlWindow window;
    return window;
}

// The camera looks down on the window's middle from above, so every batch reaches the rasteriser.
void benchWindowFrameStart(Platform::GfxDevice* device) {
    using namespace Platform;
    // The scale 1/2560 and the offset -1 map 0 to 5120 onto -1 to 1, so the 5 x 5 blocks exactly
    // fill the picture.
    benchFrameStart(device, benchParallelProjection(1.0f / 2560.0f, 0.0f, 1.0f / 2560.0f, -0.0001f, 0.0f,
                                                    -1.0f, -1.0f, 0.5f));
    device->setTextureStageState(0, TSS_COLOROP, TOP_MODULATE2X);
    device->setTextureStageState(0, TSS_COLORARG1, TA_TEXTURE);
    device->setTextureStageState(0, TSS_COLORARG2, TA_DIFFUSE);
}

// The same sequence of draw calls as on the recording device, with the frame start and end around
// it, so the two results differ by the work of the real device.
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
// Real time is used because rendering may go on in threads whose work the processor time of this
// one does not show.
BENCHMARK(BM_WindowFramesOnMesa)->Unit(benchmark::kMillisecond)->UseRealTime();

// The fixed cost of a frame without terrain, to be set against the other display benchmarks.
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

// 7 x 7 cells of one block, three textures in turn, as flat ground under the whole picture: the
// player's 49 shadow cells of shadow mode 1. Marked, every cell leaves the main pass for the shadow
// pass; unmarked, the main pass draws them, one call per texture.
struct BenchShadowCells {
    std::unique_ptr<TileTerrain> tile = std::make_unique<TileTerrain>(nullptr);
    // Null from the start, so the destructor never meets an uninitialised pointer when a texture
    // could not be made.
    Platform::GfxTexture* textures[3] = {};

    explicit BenchShadowCells(Platform::GfxDevice* device) {
        tile->resetCells();
        for (int cx = 0; cx < 7; ++cx) {
            for (int cz = 0; cz < 7; ++cz) {
                TileCell& c = tile->cell(cx, cz);
                // Numbers the cells 0 to 48 and takes the remainder by 3, so texture 0 gets 17
                // cells and the other two 16 each.
                c.texture = (cx * 7 + cz) % 3;
                for (int k = 0; k < 25; ++k) {
                    TileVertex& v = c.vertices[k];
                    // A cell's 25 vertices are 16 units apart. Vertex 7 is at 32, 16 within its
                    // cell, and the edges of neighbouring cells meet, up to 448 in total.
                    v.position[0] = 64.0f * cx + 16.0f * (k % 5);
                    v.position[2] = 64.0f * cz + 16.0f * (k / 5);
                    v.normal[1] = 1.0f;
                    v.diffuse[0] = v.diffuse[1] = v.diffuse[2] = 100;
                    v.uv0[0] = v.uv1[0] = 0.25f * (k % 5);
                    v.uv0[1] = v.uv1[1] = 0.25f * (k / 5);
                }
            }
        }
        for (int id = 0; id < 3; ++id) {
            if (device->createTexture(64, 64, 1, 0, Platform::FMT_A8R8G8B8, 1, &textures[id]) !=
                Platform::GFX_OK)
                continue;
            Platform::GfxLockedRect locked;
            if (textures[id]->lockRect(0, &locked, nullptr, 0) != Platform::GFX_OK) continue;
            for (int y = 0; y < 64; ++y) {
                // Rows are found through the pitch, in bytes, because a locked row may be longer
                // than its 64 pixels.
                auto* row =
                    reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.bits) + y * locked.pitch);
                // Each id has its own colour channel, with a lighter checker of 8 pixel squares on
                // top: id 1 alternates between 0xFF004000 and 0xFF307030.
                for (int x = 0; x < 64; ++x)
                    row[x] = 0xFF000000u | (0x40u << (8 * id)) | ((x ^ y) & 8 ? 0x303030u : 0);
            }
            textures[id]->unlockRect(0);
        }
    }
    ~BenchShadowCells() {
        for (Platform::GfxTexture* t : textures) gfxRelease(t);
    }
    // Re-makes the module-level texture table with these cells alone in it: the window's benchmarks,
    // registered before, must not run after this.
    void show() {
        TileTexture::init(3, nullptr);
        for (int id = 0; id < 3; ++id) TileTexture::addTileTexture(id);
        TileTexture::buildChain();
        for (int cx = 0; cx < 7; ++cx)
            for (int cz = 0; cz < 7; ++cz) tile->showCell(cx, cz);
    }
    void mark() {
        for (int cx = 0; cx < 7; ++cx)
            for (int cz = 0; cz < 7; ++cz) tile->markShadowCell(cx, cz);
    }
};

// Hands the cells' textures to the tile buffer by id. It keeps only a reference, so the cells must
// outlive it.
class BenchShadowTextures : public TerrainDrawTextures {
public:
    explicit BenchShadowTextures(BenchShadowCells& cells) : cells_(cells) {}
    Platform::GfxBaseTexture* drawTexture(int id) override {
        return id >= 0 && id < 3 ? cells_.textures[id] : nullptr;
    }

private:
    BenchShadowCells& cells_;
};

void benchShadowCellsFrameStart(Platform::GfxDevice* device) {
    using namespace Platform;
    // The 448 x 448 units of the cells fill the picture, seen from above.
    benchFrameStart(device, benchParallelProjection(2.0f / 448.0f, 0.0f, 2.0f / 448.0f, -0.0001f, 0.0f, -1.0f,
                                                    -1.0f, 0.5f));
    device->setTextureStageState(0, TSS_COLOROP, TOP_MODULATE2X);
    device->setTextureStageState(0, TSS_COLORARG1, TA_TEXTURE);
    device->setTextureStageState(0, TSS_COLORARG2, TA_DIFFUSE);
    device->setTextureStageState(0, TSS_ADDRESSU, TADDRESS_MIRROR);
    device->setTextureStageState(0, TSS_ADDRESSV, TADDRESS_MIRROR);
}

// Shared body of the two shadow benchmarks. Both run the main and the shadow pass in every frame,
// so they differ only in whether the cells are marked.
void benchShadowCellFrames(benchmark::State& state, bool marked) {
    Platform::GfxDevice* device = benchGlWindow().device.get();
    if (!benchReady(state, device != nullptr, "no OpenGL display")) return;
    BenchShadowCells cells(device);
    BenchShadowTextures textures(cells);
    cells.show();
    auto tileBuffer = std::make_unique<TileBuffer>();
    TerrainDrawFrame frame;
    frame.device = device;
    frame.textures = &textures;
    uint64_t draws = 0;
    // The device's counts are running totals that include earlier benchmarks, so the value at the
    // start is subtracted later.
    const uint64_t drawsBefore =
        Platform::glProgramCounts(device).specialisedDraws + Platform::glProgramCounts(device).generalDraws;
    for (auto _ : state) {
        // The marks must be set before draw, which leaves marked cells to the shadow pass. Setting
        // them for each frame means no frame relies on marks left by the one before.
        if (marked) cells.mark();
        benchShadowCellsFrameStart(device);
        tileBuffer->draw(frame);
        tileBuffer->drawShadowPass(frame);
        benchFrameEnd(device);
    }
    draws = Platform::glProgramCounts(device).specialisedDraws +
            Platform::glProgramCounts(device).generalDraws - drawsBefore;
    // The texture table was filled for these cells, so it is emptied while they still exist; they
    // go at the end of this function.
    TileTexture::free();
    benchCountFrames(state);
    // A difference of 300 draws over 100 frames gives 3. The lower bound of 1 prevents a division
    // by zero.
    state.counters["draws a frame"] =
        static_cast<double>(draws) / static_cast<double>(std::max<int64_t>(state.iterations(), 1));
}

void BM_ShadowPassOf49MarkedCellsOnMesa(benchmark::State& state) {
    benchShadowCellFrames(state, true);
}
BENCHMARK(BM_ShadowPassOf49MarkedCellsOnMesa)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MainPassOfTheSameCellsUnmarkedOnMesa(benchmark::State& state) {
    benchShadowCellFrames(state, false);
}
BENCHMARK(BM_MainPassOfTheSameCellsUnmarkedOnMesa)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
