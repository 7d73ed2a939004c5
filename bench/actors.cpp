// A frame of 300 animated actors on the OpenGL device (Mesa under xvfb-run), split into its parts:
// the animation step with the pose, the deformation with the upload into each actor's vertex buffer,
// and the drawing of every skin; beside a plain memcpy of the bytes the upload writes, in the same run.
// Each actor wears three skins of 17 x 17 vertices; half of them walk, half idle.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "benchactorset.h"
#include "benchsupport.h"
#include "imbrel/character/actor.h"

namespace {

constexpr int ACTOR_COUNT = 300;
constexpr float FRAME_SECONDS = 0.033f;

// The device, the generated set and the world, then 300 actors in a block in front of the camera.
struct BenchActorCrowd {
    // Declared ahead of the actors so that it is destroyed after them: its destructor clears the
    // character tables and textures that the actors were made from.
    benchactors::BenchActorSet set;
    std::vector<std::unique_ptr<Actor>> actors;
    // Sum over the crowd of each actor's vertex count times the vertex size, which is what one
    // deformAndUpload pass writes. It feeds the throughput figure and sizes the memcpy baseline.
    size_t uploadBytes = 0;
    bool ready = false;

    BenchActorCrowd() {
        if (!set.ready) return;
        CharInfo info;
        info.setGender(1);
        info.setCharacterClass(1);
        RecordBytes::putI16(info.data(), CharInfo::APPEARANCE_1, 1);
        RecordBytes::putI16(info.data(), CharInfo::APPEARANCE_2, 1);
        info.setSlotItem(3, actordata::ARMOUR_ITEM);
        for (int i = 0; i < ACTOR_COUNT; ++i) {
            std::unique_ptr<Actor> actor(
                CharacterDataTable::instance().createActor(1, info.data(), &set.world));
            // One failed actor leaves ready false, so every benchmark here skips instead of timing
            // a smaller crowd.
            if (!actor) return;
            actor->setId(i + 1);
            // Rows of 20, 3 units apart: actor 45 is column 5 of row 2, so x = -15 and z = -26.
            // The last, 299, stands at x = 27, z = -62.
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
    ~BenchActorCrowd() { actors.clear(); }

    // Advances each mixer by a fixed step rather than by elapsed time, so a slow machine does the
    // same animation work per pass. The pose is computed after the update so that it belongs to
    // the new time.
    void animate() {
        for (auto& actor : actors) {
            actor->mixer()->update(FRAME_SECONDS);
            actor->mixer()->computePose();
        }
    }
    void deformAndUpload() {
        for (auto& actor : actors) actor->deformAndUpload();
    }
    // Draws what deformAndUpload last left in the vertex buffers, so that must have run before.
    // The clear, the state changes and the present fall inside the measured time too.
    void draw() {
        using namespace Platform;
        GfxDevice* device = Vantrel::GDevice::instance().getDevice();
        device->clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF203040u, 1.0f, 0);
        device->beginScene();
        GfxMatrix project{};
        project.m[0][0] = 1.0f;
        // About 800 / 600, the window's width over its height, so a unit covers as many pixels
        // upwards as across.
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

// Built on the first call, which each benchmark makes before its timed loop, and then shared.
// Mixer times therefore carry on from one benchmark to the next.
BenchActorCrowd& benchActorCrowd() {
    static BenchActorCrowd crowd;
    return crowd;
}

// On false the caller must return at once, since the crowd may be empty or partly filled.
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
    // Posed once outside the loop, so each pass deforms the same pose and no animation time is
    // counted.
    crowd.animate();
    for (auto _ : state) crowd.deformAndUpload();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * crowd.uploadBytes));
}
BENCHMARK(BM_ActorsDeformAndUpload)->Unit(benchmark::kMicrosecond);

void BM_ActorsDraw(benchmark::State& state) {
    if (!benchCrowdReady(state)) return;
    BenchActorCrowd& crowd = benchActorCrowd();
    // Pose first, then upload, both untimed: the loop redraws the same buffers and measures
    // drawing alone.
    crowd.animate();
    crowd.deformAndUpload();
    for (auto _ : state) crowd.draw();
}
BENCHMARK(BM_ActorsDraw)->Unit(benchmark::kMicrosecond);

void BM_ActorsWholeFrame(benchmark::State& state) {
    if (!benchCrowdReady(state)) return;
    BenchActorCrowd& crowd = benchActorCrowd();
    // The order matters: the deformation uses the pose just computed, and the drawing uses the
    // vertices just uploaded.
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
    benchPlainMemcpy(state, bytes);
}
BENCHMARK(BM_PlainMemcpyOfTheUploadedBytes)->Unit(benchmark::kMicrosecond);

}  // namespace
BENCHMARK_MAIN();
