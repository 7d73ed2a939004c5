// Character animation figures, beside a plain baseline measured in the same run:
//   posing and deforming 200 actors: each frame every actor's mixer steps two cycles and an action,
//     writes the blend into its 20-joint pose, and its skin of 2,000 vertices (each weighted to two
//     joints) is deformed from that pose
//   vs. a plain loop moving the same 200 x 2,000 positions and normals by one matrix.
// The ratio of the two is the cost of skinning over the cheapest possible vertex pass.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "imbrel/character/coreresources.h"
#include "imbrel/character/coreskin.h"
#include "imbrel/character/mixer.h"
#include "imbrel/character/pose.h"
#include "imbrel/character/skin.h"
#include "tools/mkdata/mkchar.h"

namespace {

using namespace Vantrel;

constexpr int ACTORS = 200;
constexpr int VERTICES = 2000;
constexpr int JOINTS = 20;
// Written into the bind pose, the motions and the skin alike, so the pieces name the same
// skeleton.
constexpr int32_t POSE_ID = 1;
enum : int32_t { IDLE = 1, WALK = 2, SWING = 3 };

// The actor is handed plain pointers to the pose, skin and animations beside it, so this object
// must stay at one address and outlive the actors built on it.
struct SharedSkeleton {
    SharedSkeleton() {
        std::vector<MkData::PoseJoint> joints;
        joints.push_back({0, 0, {0, 0, 0}, {0, 0, 0, 1}});
        // One unbranched chain: joint 1 hangs on joint 0 and each later one on the joint before
        // it, 0.5 higher, which puts joint 19 at 9.5.
        for (int j = 1; j < JOINTS; ++j)
            joints.push_back({j, j == 1 ? 0 : j - 1, {0, 0.5f, 0}, {0, 0, 0, 1}});
        std::vector<uint8_t> bytes = MkData::writeBindPose(POSE_ID, "bench", joints);
        pose.load(bytes.data(), bytes.size(), nullptr);
        actor.setPose(&pose);
        motion(IDLE, 20, 0.05f);
        motion(WALK, 12, 0.2f);
        motion(SWING, 15, 0.4f);

        MkData::Mesh mesh;
        for (int v = 0; v < VERTICES; ++v) {
            float y = 0.5f * JOINTS * v / VERTICES;
            mesh.positions.push_back({{1, 0, 0}, {v % 2 ? 0.3f : -0.3f, y, 0}});
            // Integer division spreads the vertices over joints 1 to 18: v = 0 gives 1, v = 1999
            // gives 1 + 35982 / 2000 = 18. The second weight's j + 1 thus ends at 19, the last
            // joint, and the two weights sum to 1.
            int j = 1 + v * (JOINTS - 2) / VERTICES;
            mesh.weights.push_back({v, j, 0.7f});
            mesh.weights.push_back({v, j + 1, 0.3f});
        }
        // Rounds the corners up to whole triangles: 2002 / 3 * 3 = 2001, and the modulo sends the
        // last corner back to vertex 0.
        for (int c = 0; c < (VERTICES + 2) / 3 * 3; ++c) mesh.corners.push_back({c % VERTICES, 0.5f, 0.5f});
        bytes = MkData::writeSkin(1, POSE_ID, mesh);
        skin.load(bytes.data(), bytes.size(), nullptr);
        actor.addSkin(&skin);
    }
    // Gives every joint the same keys, turning about x through -swing, 0, swing and 2 * swing over
    // and over; 0.2 gives -0.2, 0, 0.2, 0.4.
    void motion(int32_t id, int keys, float swing) {
        std::vector<MkData::MotionTrack> tracks;
        for (int j = 0; j < JOINTS; ++j) {
            MkData::MotionTrack t{static_cast<uint32_t>(j), {}};
            for (int k = 0; k < keys; ++k) {
                Quaternion q;
                q.setRotationX(swing * static_cast<float>(k % 4) - swing);
                t.keys.push_back({{0, 0.5f, 0}, {q.x, q.y, q.z, q.w}});
            }
            tracks.push_back(t);
        }
        std::vector<uint8_t> bytes = MkData::writeMotion(id, POSE_ID, "m", tracks);
        auto a = std::make_unique<CoreAnimation>();
        a->load(bytes.data(), bytes.size(), nullptr);
        actor.addAnimation(a.get());
        // Held by pointer, so the address given to the actor stays good when the vector grows.
        animations.push_back(std::move(a));
    }

    CorePose pose;
    CoreActor actor;
    CoreSkin skin;
    std::vector<std::unique_ptr<CoreAnimation>> animations;
};

// The mixer gets `this` and the skin gets the address of `pose`, so an actor must not be copied or
// moved once built.
class BenchActor : public AnimationOwner {
public:
    explicit BenchActor(SharedSkeleton& s) : shared(s), mixer(this) {
        pose.setCorePose(&s.pose);
        skin.setCoreSkin(&s.skin);
        skin.setPose(&pose);
        // Sized once from the loaded skin, because deform receives only a bare pointer to write
        // through.
        deformed.resize(s.skin.vertices().size());
        mixer.blendCycle(IDLE, 0.4f, 0);
        mixer.blendCycle(WALK, 0.6f, 0);
    }
    CoreActor* getCoreActor() override { return &shared.actor; }
    Pose* getPose() override { return &pose; }
    float getAnimationSpeed() override { return 1.0f; }
    // Keeps an action playing the whole time.
    void onActionsEnded(ActorAnimationMixer& m) override { m.playAction(SWING, 0.1f, 0.1f); }
    void onCycleWrapped(ActorAnimationMixer&) override {}
    Vec3& position() override { return where; }
    float getGroundHeight() override { return 0.0f; }
    Quaternion& shownRotation() override { return shown; }
    const Quaternion& facing() override { return face; }

    SharedSkeleton& shared;
    Pose pose;
    Skin skin;
    // What an actor's vertex buffer holds: the skin deformed into it.
    std::vector<SkinVertex> deformed;
    std::vector<SkinJointFrame> frames;
    ActorAnimationMixer mixer;
    Vec3 where;
    Quaternion shown, face;
};

// Built on the first call, which both benchmarks make before their timed loop.
SharedSkeleton& skeleton() {
    static SharedSkeleton s;
    return s;
}

void BM_PoseAndDeform200Skins(benchmark::State& state) {
    std::vector<std::unique_ptr<BenchActor>> actors;
    for (int i = 0; i < ACTORS; ++i) {
        actors.push_back(std::make_unique<BenchActor>(skeleton()));
        actors.back()->mixer.playAction(SWING, 0.1f, 0.1f);
        // The action is started first so that this step advances it too; offsets run from 0 to 199
        // * 0.013 = 2.587.
        actors.back()->mixer.update(0.013f * static_cast<float>(i));  // actors out of step
    }
    for (auto _ : state) {
        for (auto& a : actors) {
            // A fixed step keeps the animation's progress independent of the machine's speed. The
            // order matters: the joint frames are taken from the pose just computed, and deform
            // reads those frames.
            a->mixer.update(1.0f / 60.0f);
            a->mixer.computePose();
            computeSkinJointFrames(a->pose, a->frames);
            a->skin.deform(a->frames, a->deformed.data());
        }
        benchmark::DoNotOptimize(actors.front()->deformed.data());
    }
    state.SetItemsProcessed(state.iterations() * ACTORS * VERTICES);
}
BENCHMARK(BM_PoseAndDeform200Skins)->Unit(benchmark::kMillisecond);

void BM_Baseline_MoveSameVerticesByOneMatrix(benchmark::State& state) {
    // A separate copy for each actor, so the loop walks as much vertex memory as 200 skins hold
    // instead of one cached skin.
    std::vector<std::vector<SkinVertex>> skins(ACTORS, skeleton().skin.vertices());
    Matrix4 m;
    Quaternion q;
    // The motion is rigid and small, so positions moved again in every iteration circle a nearby
    // axis instead of growing without bound.
    q.setRotationY(0.01f);
    q.toMatrix(m);
    m.setTranslation(0.001f, 0, 0);
    for (auto _ : state) {
        for (auto& vertices : skins) {
            for (SkinVertex& v : vertices) {
                // Source and result are the same vector, so both helpers must allow that. The
                // normal goes through the direction form, which leaves the translation out.
                transformPoint(v.position, m, v.position);
                transformDirection(v.normal, m, v.normal);
            }
        }
        benchmark::DoNotOptimize(skins.front().data());
    }
    // Same count as the skinning benchmark, 400,000 vertices an iteration, so the two item rates
    // compare directly.
    state.SetItemsProcessed(state.iterations() * ACTORS * VERTICES);
}
BENCHMARK(BM_Baseline_MoveSameVerticesByOneMatrix)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
