// Heap bytes an actor of one demo model costs, on the OpenGL device (Mesa; run under a display, for
// example xvfb-run), beside a plain baseline measured the same way in the same run:
//   N bandits (monster 1 of the demo set, the model a flooding server announces) made by the character
//     data table, then each deformed into its vertex buffer, then each drawn once; the allocator's
//     bytes in use after each step less those before, per actor: made, deformed (what the client
//     holds for a live actor) and drawn (the driver's copies and its frame's work added)
//   vs. N plain blocks of the deformed step's size, each filled by a memcpy, counted the same way: what
//     the count itself adds to a block of that size.
// The "own floor" counter is the bytes an actor must own whatever is shared: its deformed vertices.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstring>
#include <memory>
#include <vector>

#include "benchactorset.h"
#include "benchsupport.h"
#include "imbrel/character/actor.h"
#include "imbrel/character/chardata.h"
#include "imbrel/character/coreresources.h"
#include "imbrel/character/gtexturemanager.h"
#include "imbrel/data/gamedata.h"
#include "imbrel/world/skymaterial.h"
#include "vantrel/io/vvfs.h"

namespace {

constexpr int16_t BANDIT = 1;

// Bytes the allocator has handed out and not had back: small and large (mapped) blocks alike.
size_t heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

struct BenchDemoActors {
    BenchDemoArchive archive{"actormemory"};
    BenchEngineWindow window{320, 240};
    benchactors::BenchActorWorld world;
    bool opened = false;
    bool ready = false;
    int vertexCount = 0;

    BenchDemoActors() {
        if (!archive.ok || !window.ready) return;
        opened = Vantrel::CVFSManager::instance().open(archive.folder());
        if (!opened) return;
        SkyMaterialTable::createRenderStates();
        GameDataSteps steps;
        addCharacterDataSteps(steps);
        loadGameTables(steps);
        std::unique_ptr<Actor> probe(make(1));
        ready = probe != nullptr && !probe->skins().empty();
        if (probe) vertexCount = probe->vertexCount();
    }
    ~BenchDemoActors() {
        clearGameTables();
        CharacterDataTable::instance().clear();
        GTextureManager::instance().clear();
        clearSkeletalResources();
        if (opened) Vantrel::CVFSManager::instance().close();
    }

    Actor* make(int32_t id) {
        CharInfo info;
        info.setCharacterClass(BANDIT);
        Actor* actor = CharacterDataTable::instance().createActor(Actor::TYPE_MONSTER, info.data(), &world);
        if (actor) {
            actor->setId(id);
            actor->setPosition(
                Vantrel::Vec3(static_cast<float>(id % 32), 0.0f, -static_cast<float>(id / 32)));
        }
        return actor;
    }
    // One frame of every actor, each skin drawn from what the actor deformed last.
    void drawOnce(const std::vector<std::unique_ptr<Actor>>& actors) {
        Platform::GfxDevice* device = window.device();
        benchFrameStart(device, Platform::GfxMatrix::identity());
        for (const auto& actor : actors)
            for (Skin* skin : actor->skins()) skin->refresh();
        benchFrameEnd(device);
    }
};

BenchDemoActors& demoActors() {
    static BenchDemoActors set;
    return set;
}

// The deformed step's bytes per actor the last run of the actors' benchmark counted, for the baseline.
size_t& deformedBytesPerActor() {
    static size_t bytes = 0;
    return bytes;
}

void BM_ActorsOfOneDemoModel(benchmark::State& state) {
    BenchDemoActors& set = demoActors();
    if (!benchReady(state, set.ready, "no OpenGL display or no demo bandit")) return;
    const int count = static_cast<int>(state.range(0));
    double made = 0.0, deformed = 0.0, drawn = 0.0;
    for (auto _ : state) {
        std::vector<std::unique_ptr<Actor>> actors;
        actors.reserve(static_cast<size_t>(count));
        const size_t before = heapInUse();
        for (int i = 0; i < count; ++i) actors.emplace_back(set.make(100 + i));
        const size_t afterMaking = heapInUse();
        for (const auto& actor : actors) actor->deformAndUpload();
        const size_t afterDeforming = heapInUse();
        set.drawOnce(actors);
        const size_t afterDrawing = heapInUse();
        made += static_cast<double>(afterMaking - before) / count;
        deformed += static_cast<double>(afterDeforming - before) / count;
        drawn += static_cast<double>(afterDrawing - before) / count;
        actors.clear();
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["made"] = made / runs;
    state.counters["deformed"] = deformed / runs;
    state.counters["drawn"] = drawn / runs;
    state.counters["own floor"] = static_cast<double>(set.vertexCount) * sizeof(SkinVertex);
    deformedBytesPerActor() = static_cast<size_t>(deformed / runs);
}
BENCHMARK(BM_ActorsOfOneDemoModel)->Arg(64)->Arg(512)->Unit(benchmark::kMillisecond);

void BM_PlainBlocksOfTheSameBytes(benchmark::State& state) {
    BenchDemoActors& set = demoActors();
    if (!benchReady(state, set.ready, "no OpenGL display or no demo bandit")) return;
    if (deformedBytesPerActor() == 0) {
        state.SkipWithError("run with the actors' benchmark first (it measures the size)");
        return;
    }
    const int count = static_cast<int>(state.range(0));
    const size_t bytes = deformedBytesPerActor();
    const std::vector<uint8_t> source(bytes, 7);
    double counted = 0.0;
    for (auto _ : state) {
        std::vector<std::unique_ptr<uint8_t[]>> blocks;
        blocks.reserve(static_cast<size_t>(count));
        const size_t before = heapInUse();
        for (int i = 0; i < count; ++i) {
            blocks.emplace_back(new uint8_t[bytes]);
            std::memcpy(blocks.back().get(), source.data(), bytes);
            benchmark::DoNotOptimize(blocks.back().get());
        }
        counted += static_cast<double>(heapInUse() - before) / count;
    }
    state.counters["bytes per block"] = counted / static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * count * bytes));
}
BENCHMARK(BM_PlainBlocksOfTheSameBytes)->Arg(64)->Arg(512)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
