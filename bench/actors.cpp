// A frame of 300 animated actors on the OpenGL device (Mesa under xvfb-run), split into its parts:
// the animation step with the pose, the deformation with the upload into each actor's vertex buffer,
// and the drawing of every skin; beside a plain memcpy of the bytes the upload writes, in the same run.
// Each actor wears three skins of 17 x 17 vertices; half of them walk, half idle.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "../tests/imbrel/character/actordata.h"
#include "imbrel/character/actor.h"
#include "imbrel/character/actorworld.h"
#include "imbrel/character/chardata.h"
#include "imbrel/character/coreresources.h"
#include "imbrel/character/playerdata.h"
#include "imbrel/data/tablecore.h"
#include "imbrel/screen/gtexturemanager.h"
#include "imbrel/world/skymaterial.h"
#include "imbrel/world/soundmanager.h"
#include "platform/gfx/pgfxdevice.h"
#include "vantrel/render/vtexture.h"
#include "vantrel/runtime/vgdevice.h"

namespace {

constexpr int ACTOR_COUNT = 300;
constexpr float FRAME_SECONDS = 0.033f;

class SilentBenchBackend : public SoundBackend {
public:
    bool open() override { return false; }
};

class BenchActorWorld : public ActorWorld {
public:
    PlayerData& playerData() override { return player; }
    bool groundHeight(float, float, float& height) override {
        height = 0.0f;
        return true;
    }
    void recentreTerrain(float, float) override {}
    SoundManager& sounds() override { return soundManager; }

    PlayerData player;
    SilentBenchBackend backend;
    SoundManager soundManager{&backend, nullptr, nullptr};
};

// The device on a hidden window, the generated set loaded, 300 actors in a block in front of the camera.
struct BenchActorCrowd {
    SDL_Window* window = nullptr;
    std::map<std::string, std::vector<uint8_t>> files;
    BenchActorWorld world;
    std::vector<std::unique_ptr<Actor>> actors;
    size_t uploadBytes = 0;
    bool ready = false;

    BenchActorCrowd() {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return;
        window = SDL_CreateWindow("actors", 0, 0, 800, 600, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!window) return;
        Vantrel::GDevice& g = Vantrel::GDevice::instance();
        g.width_ = 800;
        g.height_ = 600;
        g.waitForVSync_ = false;
        if (!g.create(false, window)) return;
        Vantrel::GHTexManager::instance().setLoader(
            [](const std::string&, uint32_t, const Vantrel::GHTexLoadOptions&, Platform::GfxTexture** out) {
                Platform::GfxDevice* d = Vantrel::GDevice::instance().getDevice();
                if (Platform::gfxFailed(
                        d->createTexture(4, 4, 1, 0, Platform::FMT_A8R8G8B8, Platform::POOL_MANAGED, out)))
                    return false;
                Platform::GfxLockedRect locked;
                (*out)->lockRect(0, &locked, nullptr, 0);
                for (int y = 0; y < 4; ++y)
                    std::memset(static_cast<uint8_t*>(locked.bits) + y * locked.pitch, 0xC0, 16);
                (*out)->unlockRect(0);
                return true;
            });
        SkyMaterialTable::createRenderStates();
        const actordata::Files data = actordata::build(16);
        for (const auto& [path, text] : data.text)
            files[path] = std::vector<uint8_t>(text.begin(), text.end());
        for (const auto& [path, bytes] : data.binary) files[path] = bytes;
        setTableFileSource([this](const std::string& path, std::vector<uint8_t>& bytes) {
            auto it = files.find(path);
            if (it == files.end()) return false;
            bytes = it->second;
            return true;
        });
        CharacterDataTable::instance().loadAll();
        setTableFileSource(nullptr);

        CharInfo info;
        info.setGender(1);
        info.setCharacterClass(1);
        RecordBytes::putI16(info.data(), CharInfo::APPEARANCE_1, 1);
        RecordBytes::putI16(info.data(), CharInfo::APPEARANCE_2, 1);
        info.setSlotItem(3, actordata::ARMOUR_ITEM);
        for (int i = 0; i < ACTOR_COUNT; ++i) {
            std::unique_ptr<Actor> actor(CharacterDataTable::instance().createActor(1, info.data(), &world));
            if (!actor) return;
            actor->setId(i + 1);
            actor->setPosition(Vantrel::Vec3(-30.0f + 3.0f * (i % 20), 0.0f, -20.0f - 3.0f * (i / 20)));
            if (i % 2 == 0) {
                actor->resetAction();
                actor->startMoveAnimation();
            }
            uploadBytes += static_cast<size_t>(actor->vertexCount()) * Actor::VERTEX_SIZE;
            actors.push_back(std::move(actor));
        }
        ready = true;
    }
    ~BenchActorCrowd() {
        actors.clear();
        CharacterDataTable::instance().clear();
        GTextureManager::instance().clear();
        clearSkeletalResources();
        Vantrel::GHTexManager::instance().setLoader(nullptr);
        Vantrel::GDevice::instance().release();
        if (window) SDL_DestroyWindow(window);
    }

    void animate() {
        for (auto& actor : actors) {
            actor->mixer()->update(FRAME_SECONDS);
            actor->mixer()->computePose();
        }
    }
    void deformAndUpload() {
        for (auto& actor : actors) actor->deformAndUpload();
    }
    void draw() {
        using namespace Platform;
        GfxDevice* device = Vantrel::GDevice::instance().getDevice();
        device->clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF203040u, 1.0f, 0);
        device->beginScene();
        GfxMatrix project{};
        project.m[0][0] = 1.0f;
        project.m[1][1] = 1.333f;
        project.m[2][2] = 1.0f;
        project.m[2][3] = -1.0f;
        project.m[3][2] = -1.0f;
        device->setTransform(TS_WORLD, GfxMatrix::identity());
        device->setTransform(TS_VIEW, GfxMatrix::identity());
        device->setTransform(TS_PROJECTION, project);
        device->setRenderState(RS_LIGHTING, 0);
        device->setRenderState(RS_CULLMODE, CULL_NONE);
        for (auto& actor : actors)
            for (Skin* skin : actor->skins()) skin->refresh();
        device->endScene();
        device->present();
    }
};

BenchActorCrowd& benchActorCrowd() {
    static BenchActorCrowd crowd;
    return crowd;
}

bool benchCrowdReady(benchmark::State& state) {
    if (benchActorCrowd().ready) return true;
    state.SkipWithError("no OpenGL display or no actors");
    return false;
}

void BM_ActorsAnimateAndPose(benchmark::State& state) {
    if (!benchCrowdReady(state)) return;
    BenchActorCrowd& crowd = benchActorCrowd();
    for (auto _ : state) crowd.animate();
    state.counters["actors"] = ACTOR_COUNT;
}
BENCHMARK(BM_ActorsAnimateAndPose)->Unit(benchmark::kMicrosecond);

void BM_ActorsDeformAndUpload(benchmark::State& state) {
    if (!benchCrowdReady(state)) return;
    BenchActorCrowd& crowd = benchActorCrowd();
    crowd.animate();
    for (auto _ : state) crowd.deformAndUpload();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * crowd.uploadBytes));
}
BENCHMARK(BM_ActorsDeformAndUpload)->Unit(benchmark::kMicrosecond);

void BM_ActorsDraw(benchmark::State& state) {
    if (!benchCrowdReady(state)) return;
    BenchActorCrowd& crowd = benchActorCrowd();
    crowd.animate();
    crowd.deformAndUpload();
    for (auto _ : state) crowd.draw();
}
BENCHMARK(BM_ActorsDraw)->Unit(benchmark::kMicrosecond);

void BM_ActorsWholeFrame(benchmark::State& state) {
    if (!benchCrowdReady(state)) return;
    BenchActorCrowd& crowd = benchActorCrowd();
    for (auto _ : state) {
        crowd.animate();
        crowd.deformAndUpload();
        crowd.draw();
    }
}
BENCHMARK(BM_ActorsWholeFrame)->Unit(benchmark::kMicrosecond);

void BM_PlainMemcpyOfTheUploadedBytes(benchmark::State& state) {
    if (!benchCrowdReady(state)) return;
    const size_t bytes = benchActorCrowd().uploadBytes;
    std::vector<uint8_t> from(bytes, 7), to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_PlainMemcpyOfTheUploadedBytes)->Unit(benchmark::kMicrosecond);

}  // namespace
BENCHMARK_MAIN();
