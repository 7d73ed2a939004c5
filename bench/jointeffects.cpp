// Heap the OpenGL device holds while it draws the joint effects of a registry full of monsters (run
// under a display, for example xvfb-run): 1,024 owners with a two-layer effect on a joint each (a
// camera-facing quad and a 16-triangle additive mesh, 2,048 mesh layers), drawn as the game draws
// them, gathered into one draw per texture and blend, beside the same instances drawn one effect at a
// time (a draw per layer), in the same run. Each iteration is 20 frames; "held" is the most bytes the
// allocator had out, just before a frame is shown, beyond those it had out before the first frame: on
// Mesa's threaded software rasteriser mostly the state it keeps for every draw of the frames in flight.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "benchsupport.h"
#include "effectarchive.h"
#include "imbrel/effect/effectmanager.h"
#include "imbrel/effect/jointeffects.h"
#include "platform/gfx/pgfxdevice.h"
#include "platform/pclock.h"
#include "vantrel/io/vvfs.h"

namespace {

constexpr int BENCH_OWNERS = 1024;
constexpr int BENCH_FRAMES = 20;
constexpr int32_t BENCH_SPECIES = 42;
constexpr uint8_t BENCH_MONSTER = 2;

// Species 42 (list key 1 2) carries template 1 on joint 12.
std::string benchJointSource() {
    std::string s = "@effects\ntexture a.tga\nquad 0 quad.txt\nmesh 1 fan.txt\nvertex 0 0 0 0.5 0.5\n";
    for (int i = 0; i < 17; ++i) {
        const float a = 6.2831853f * static_cast<float>(i) / 17.0f;
        s += "vertex " + std::to_string(std::cos(a)) + " 0 " + std::to_string(std::sin(a)) + " 0 0\n";
    }
    for (int i = 1; i <= 16; ++i) s += "tri 0 " + std::to_string(i) + " " + std::to_string(i + 1) + "\n";
    s += "template 1 glow.xef\n"
         "layer 0 0 0 0 1 100 0\nframes a\nalpha 0.5\nkey 0 1 0 2 2 1\n"
         "layer 2 1 0 0 2 200 0\nframes a\ncolor 1 0.5 0\nkey 0 0 0 3 1 3 45 0 0\n"
         "mobjoint 1 2 1 12 1 1\n";
    return s;
}

size_t heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// Owners 1 to 1,024 stand on a 32 x 32 grid facing the camera; no local player, so none is culled.
class BenchJointScene : public EffectScene {
public:
    bool localPlayerPosition(Vantrel::Vec3&) override { return false; }
    bool jointOwner(int32_t id, uint8_t type, int& battleMode, int32_t weaponJoints[4]) override {
        battleMode = 0;
        std::fill(weaponJoints, weaponJoints + 4, 0);
        return type == BENCH_MONSTER && id >= 1 && id <= BENCH_OWNERS;
    }
    bool jointPlacement(int32_t id, uint8_t, int32_t, Vantrel::Vec3& position,
                        Vantrel::Quaternion& rotation) override {
        position.set(6.0f * static_cast<float>((id - 1) % 32), 6.0f * static_cast<float>((id - 1) / 32), 0);
        rotation = Vantrel::Quaternion();
        return true;
    }
    Vantrel::Matrix4 cameraOrientation() override { return Vantrel::Matrix4(); }
    Platform::GfxDevice* device() override { return target; }
    Platform::GfxDevice* target = nullptr;
};

struct BenchJointData {
    std::string folder;
    BenchJointScene scene;
    Platform::FakeClock clock;
    BenchGlWindow gl;

    BenchJointData() {
        folder =
            std::filesystem::temp_directory_path().string() + "/bench_joints_" + std::to_string(::getpid());
        benchOpenEffectArchive(folder, benchJointSource());
        EffectScene::install(&scene);
        clock.now = 1000;
        clock.install();
    }
    // The effects went with each benchmark's end, while the managers (statics of their own, some made
    // after this set and so ended before it) were there.
    ~BenchJointData() {
        EffectScene::install(nullptr);
        Platform::setClockForTest(nullptr);
        Vantrel::CVFSManager::instance().close();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    // The tables and one effect per owner, posed once.
    bool prepare() {
        if (!gl.device) return false;
        scene.target = gl.device.get();
        EffectManager& m = EffectManager::instance();
        m.release();
        m.load();
        MobJointXEffectManager& mobs = MobJointXEffectManager::instance();
        for (int32_t id = 1; id <= BENCH_OWNERS; ++id) mobs.spawnFor(BENCH_SPECIES, id, BENCH_MONSTER);
        mobs.update(clock.now, 1e12f);
        return mobs.effects().size() == static_cast<size_t>(BENCH_OWNERS);
    }
};

BenchJointData& benchJointData() {
    static BenchJointData data;
    return data;
}

void benchJointFrames(benchmark::State& state, bool batched) {
    BenchJointData& data = benchJointData();
    if (!benchReady(state, data.prepare(), "no OpenGL display or the joint effects did not load")) return;
    Platform::GfxDevice* d = data.gl.device.get();
    MobJointXEffectManager& mobs = MobJointXEffectManager::instance();
    double held = 0;
    for (auto _ : state) {
        const size_t before = heapInUse();
        size_t most = before;
        for (int f = 0; f < BENCH_FRAMES; ++f) {
            data.clock.now += 50;
            mobs.update(data.clock.now, 1e12f);
            benchFrameStart(d, benchParallelProjection(1.0f / 110.0f, 1.0f / 110.0f, 0.0f, 0.0f,
                                                       1.0f / 200.0f, -0.9f, -0.9f, 0.5f));
            d->setRenderState(Platform::RS_ZWRITEENABLE, 0);
            d->setRenderState(Platform::RS_ALPHABLENDENABLE, 1);
            if (batched) {
                mobs.draw(d);
            } else {
                for (const auto& e : mobs.effects()) e->draw(d);
            }
            most = std::max(most, heapInUse());
            benchFrameEnd(d);
        }
        held = std::max(held, static_cast<double>(most - before));
    }
    state.counters["held"] = held;
    state.counters["effects"] = static_cast<double>(mobs.effects().size());
    EffectManager::instance().release();
}

void BM_JointEffectsBatchedOnMesa(benchmark::State& state) {
    benchJointFrames(state, true);
}
BENCHMARK(BM_JointEffectsBatchedOnMesa)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_JointEffectsOneDrawPerEffectOnMesa(benchmark::State& state) {
    benchJointFrames(state, false);
}
BENCHMARK(BM_JointEffectsOneDrawPerEffectOnMesa)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
