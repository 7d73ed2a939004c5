// A 40-block walk of the terrain window (3 x 3) over a packed map, beside reading the same archive
// entries without parsing them; and 1,000,000 ground heights from the window beside a bilinear lookup
// in a plain 65 x 65 array, in the same run.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "imbrel/world/terrainmanager.h"
#include "imbrel/world/terrainpool.h"
#include "tools/mkdata/mapwriter.h"
#include "tools/vfs/vfs_lib.h"
#include "vantrel/io/vvfs.h"

namespace {

constexpr int WALK_BLOCKS = 40;
// The walk starts with its centre here and moves one block along x per step, so it ends at block
// 10041.
constexpr int FIRST_BLOCK = 10001;

// Block 10000 starts at world coordinate 0 and a block is 1024 units wide, so block 10001 has its
// centre at 1536.
float blockCentre(int b) {
    return (b - 10000) * 1024.0f + 512.0f;
}

// Map 20: a strip of 3 x 44 ramp blocks with a floor triangle each, packed once for the whole run.
struct WalkData {
    std::filesystem::path dir;
    std::vector<std::string> walkFiles;  // every file the walk's block loads read, in order

    WalkData() {
        dir = std::filesystem::temp_directory_path() / ("bench_terrain_" + std::to_string(getpid()));
        std::ostringstream src;
        src << "@map 20\ntexture 1 1 grass\n";
        // x runs from 10000 to 10042, one column beyond the first and the last centre, because a 3
        // x 3 window needs the neighbours on both sides.
        for (int bx = 10000; bx < FIRST_BLOCK + WALK_BLOCKS + 2; ++bx) {
            for (int bz = 9999; bz <= 10001; ++bz) {
                float ox = (bx - 10000) * 1024.0f, oz = (bz - 10000) * 1024.0f;
                src << "block " << bx << " " << bz << "\n  ground ramp 0 0.1 0.05\n  textures 1\n  extra "
                    << ox + 100 << " 80 " << oz + 100 << " " << ox + 100 << " 80 " << oz + 300 << " "
                    << ox + 300 << " 80 " << oz + 100 << "\n";
            }
        }
        std::vector<MkData::MapFile> files;
        std::string error;
        if (!MkData::buildMap(src.str(), files, &error)) std::abort();
        std::vector<VfsTool::Item> items;
        for (auto& f : files) items.push_back({f.path, std::string(f.bytes.begin(), f.bytes.end())});
        if (!VfsTool::writeArchive(dir.string(), items, &error)) std::abort();
        if (!Vantrel::CVFSManager::instance().open(dir.string())) std::abort();
        // The blocks a walk loads: the first window, then three per step.
        auto addBlock = [&](int bx, int bz) {
            std::string base = MkData::blockBasePath(20, bx, bz);
            // A block counts as three files; the block counter of the walk benchmark divides by 3
            // on that basis.
            for (const char* ext : {".map", ".ted", ".ext"}) walkFiles.push_back(base + ext);
        };
        for (int bx = FIRST_BLOCK - 1; bx <= FIRST_BLOCK + 1; ++bx) {
            for (int bz = 9999; bz <= 10001; ++bz) addBlock(bx, bz);
        }
        // Moving the centre one block brings in one new column of three. Step 1 centres on 10002
        // and adds column 10003. With the first nine blocks that makes 9 + 40 * 3 = 129 blocks, or
        // 387 files.
        for (int step = 1; step <= WALK_BLOCKS; ++step) {
            for (int bz = 9999; bz <= 10001; ++bz) addBlock(FIRST_BLOCK + step + 1, bz);
        }
    }
    ~WalkData() {
        // The archive is closed before its directory is removed. The error code overload keeps a
        // failed removal from throwing out of the destructor.
        Vantrel::CVFSManager::instance().close();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

// Builds and opens the archive on the first call. The benchmarks call it before they make a Window
// or start timing, so the packing is not measured.
WalkData& walkData() {
    static WalkData data;
    return data;
}

// manager is built from loader and pool, and members are built in the order of declaration, so it
// has to stay last.
struct Window {
    TerrainLoader loader;
    TerrainPool pool;
    TerrainManager manager{loader, pool};
    Window() {
        loader.setMap("020");
        manager.setIndoor(false);
    }
};

// Each iteration fills the first window and then recentres 40 times. Any failed load aborts, since
// a shorter walk would look like a faster one.
void BM_WindowWalk40Blocks(benchmark::State& state) {
    walkData();
    Window w;
    for (auto _ : state) {
        // Far from the walk's end, so the first window loads afresh each time.
        if (!w.manager.firstInit(blockCentre(FIRST_BLOCK), blockCentre(10000), 20)) std::abort();
        for (int step = 1; step <= WALK_BLOCKS; ++step) {
            if (!w.manager.recentre(blockCentre(FIRST_BLOCK + step), blockCentre(10000))) std::abort();
        }
        benchmark::DoNotOptimize(w.manager.slot(12));
        state.PauseTiming();
        // Untimed reset between walks. The loader's centre and every pooled block are set to 0, 0,
        // -1, which matches no block of the walk, so blocks left from the last pass do not spare
        // the next one its loading.
        w.manager.resetWindow();
        w.loader.setCentre(0, 0, -1);
        w.loader.releaseFar();
        for (int i = 0; i < w.loader.poolSize(); ++i) w.loader.pooled(i)->load(0, 0, -1);
        state.ResumeTiming();
    }
    state.counters["blocks"] = static_cast<double>(walkData().walkFiles.size() / 3);
}
BENCHMARK(BM_WindowWalk40Blocks)->Unit(benchmark::kMillisecond);

// Reads the same files in the same order as the walk's loads, without parsing, so the difference
// between the two is the cost of the terrain code.
void BM_PlainReadsOfTheWalkFiles(benchmark::State& state) {
    WalkData& data = walkData();
    for (auto _ : state) {
        size_t total = 0;
        for (const std::string& name : data.walkFiles) {
            uint32_t size = 0;
            Vantrel::ArchiveBytes bytes = Vantrel::CVFSManager::instance().readOwned(name.c_str(), &size);
            if (!bytes) std::abort();
            total += size;
        }
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_PlainReadsOfTheWalkFiles)->Unit(benchmark::kMillisecond);

constexpr int HEIGHT_QUERIES = 1000000;

// The same pseudo-random points for both height benchmarks, inside the centre block.
std::vector<std::pair<float, float>> heightPoints() {
    std::vector<std::pair<float, float>> points(HEIGHT_QUERIES);
    // The fixed seed gives both height benchmarks identical points.
    uint32_t seed = 12345;
    for (auto& p : points) {
        seed = seed * 1664525u + 1013904223u;
        // The upper 24 bits divided by 2^24 give a value from 0 to just under 1, and a float holds
        // 24 bits exactly. A seed of 0x80000000 gives 0.5.
        float u = (seed >> 8) * (1.0f / 16777216.0f);
        seed = seed * 1664525u + 1013904223u;
        float v = (seed >> 8) * (1.0f / 16777216.0f);
        // x stays within 1024 to 2047 and z within 0 to 1023, so the grid cell in the bilinear
        // lookup is at most 63 and its right and lower neighbours exist.
        p = {1024.0f + u * 1023.0f, v * 1023.0f};
    }
    return points;
}

void BM_GetHeightMillion(benchmark::State& state) {
    walkData();
    Window w;
    // The window is loaded once, outside the loop, so only the lookups are timed.
    if (!w.manager.firstInit(blockCentre(10001), blockCentre(10000), 20)) std::abort();
    auto points = heightPoints();
    for (auto _ : state) {
        float sum = 0.0f;
        for (const auto& [x, z] : points) {
            float h;
            // h has no value until getHeight returns true, so it is added only then.
            if (w.manager.getHeight(x, z, h)) sum += h;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * HEIGHT_QUERIES);
}
BENCHMARK(BM_GetHeightMillion)->Unit(benchmark::kMillisecond);

void BM_BilinearLookupMillion(benchmark::State& state) {
    std::vector<float> grid(65 * 65);
    for (int gz = 0; gz < 65; ++gz) {
        // Points lie 16 units apart, so the ramp's 0.1 and 0.05 per unit become 1.6 and 0.8 per
        // step.
        for (int gx = 0; gx < 65; ++gx) grid[gz * 65 + gx] = 1.6f * gx + 0.8f * gz;
    }
    auto points = heightPoints();
    for (auto _ : state) {
        float sum = 0.0f;
        for (const auto& [x, z] : points) {
            // For x = 1064 and z = 24, fx is 2.5 and fz is 1.5, so the cell is 2, 1 with both
            // fractions 0.5. The upper edge gives 4.8, the lower one 5.6 and the result is 5.2.
            float fx = (x - 1024.0f) / 16.0f, fz = z / 16.0f;
            int gx = static_cast<int>(fx), gz = static_cast<int>(fz);
            float tx = fx - gx, tz = fz - gz;
            const float* row = &grid[gz * 65 + gx];
            float top = row[0] + (row[1] - row[0]) * tx;
            float bottom = row[65] + (row[66] - row[65]) * tx;
            sum += top + (bottom - top) * tz;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * HEIGHT_QUERIES);
}
BENCHMARK(BM_BilinearLookupMillion)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
