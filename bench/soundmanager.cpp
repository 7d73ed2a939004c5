// One frame of character sounds through the sound manager (200 requests over 50 cached ids, then the
// frame's update) against the same number of plain alSourcePlay calls on prepared sources, both on
// the loopback device.
#include <AL/al.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "imbrel/world/soundmanager.h"
#include "tools/soundgen/soundgen.h"
#include "tools/vfs/vfs_lib.h"
#include "vantrel/io/vvfs.h"

namespace {

// With 200 requests over 50 ids, each id is asked for four times a frame.
constexpr int IDS = 50;
constexpr int REQUESTS = 200;
constexpr int FIRST_ID = 530000000;

// A motionless sound source; all of them share species index 0.
class BenchActor : public SoundActor {
public:
    BenchActor(float x, float z, bool local) : pos_{x, 0, z}, local_(local) {}
    SoundPoint soundPosition() const override { return pos_; }
    int speciesIndex() const override { return 0; }
    bool isLocalPlayer() const override { return local_; }

private:
    SoundPoint pos_;
    bool local_;
};

// The listener's side of the scene: the player stands at the origin and each frame reports 16 ms
// elapsed, so the manager's work doesn't depend on real frame times.
class BenchWorld : public EmptySoundWorld {
public:
    const SoundActor* localPlayer() const override { return &player; }
    float speciesRadius(int) const override { return 20.0f; }
    uint32_t lastElapsedMs() const override { return 16; }
    BenchActor player{0, 0, true};
};

// Writes one short encoded sound under 50 names into an archive and opens it. The process id in
// the folder name keeps parallel runs apart.
struct SoundBenchFixture {
    std::string folder = "/tmp/bench_soundmanager_" + std::to_string(::getpid());
    SoundBenchFixture() {
        std::vector<unsigned char> ogg =
            SoundGen::encodeOgg(SoundGen::signal(22050, 1, 22050), 1, 22050, 0.0f);
        std::vector<VfsTool::Item> items;
        for (int i = 0; i < IDS; ++i) {
            items.push_back({"data/sound/3d/" + std::to_string(FIRST_ID + i) + ".ogg",
                             std::string(ogg.begin(), ogg.end())});
        }
        std::string error;
        VfsTool::writeArchive(folder, items, &error);
        Vantrel::CVFSManager::instance().open(folder);
        // Has to come before the first SoundManager is made, so both benchmarks call the fixture
        // first.
        Platform::AudioDevice::useLoopbackForTest(true);
    }
    // The archive is closed before its folder is deleted. The error_code overload reports a failed
    // removal without throwing from a destructor.
    ~SoundBenchFixture() {
        Vantrel::CVFSManager::instance().close();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

SoundBenchFixture& soundBenchFixture() {
    static SoundBenchFixture f;
    return f;
}

void BM_ManagerFrame(benchmark::State& state) {
    soundBenchFixture();
    BenchWorld world;
    SoundManager manager(nullptr, &world, nullptr);
    std::vector<BenchActor> actors;
    // Twenty distinct spots, x from 0 to 95 in steps of 5: actor 23 stands at x = 15. Pointers to
    // the elements are taken only after this loop, since growing the vector moves them.
    for (int i = 0; i < REQUESTS; ++i) actors.emplace_back(static_cast<float>(i % 20) * 5.0f, 30.0f, false);
    // Requests each id once beforehand, so first-time loading stays out of the timed frames.
    for (int i = 0; i < IDS; ++i) manager.playAtActor(6, FIRST_ID + i, &actors[0], false);
    for (auto _ : state) {
        for (int i = 0; i < REQUESTS; ++i) {
            benchmark::DoNotOptimize(
                manager.playAtActor(6, FIRST_ID + i % IDS, &actors[static_cast<size_t>(i)], false));
        }
        // Runs once per frame, after all 200 requests, so its cost is shared among them in the
        // per-item figure.
        manager.update();
    }
    state.SetItemsProcessed(state.iterations() * REQUESTS);
}
BENCHMARK(BM_ManagerFrame);

void BM_PlainSourcePlay(benchmark::State& state) {
    soundBenchFixture();
    BenchWorld world;
    SoundManager manager(nullptr, &world, nullptr);  // opens the device the same way
    std::vector<ALuint> sources(IDS);
    std::vector<ALuint> buffers(IDS);
    std::vector<int16_t> pcm(22050, 1000);
    // OpenAL calls need a current context, so `manager` must stay alive until the deletes at the
    // end, though nothing else here uses it.
    alGenSources(IDS, sources.data());
    alGenBuffers(IDS, buffers.data());
    for (int i = 0; i < IDS; ++i) {
        // The size is in bytes: 22050 samples of 2 bytes are 44,100, one second of sound.
        alBufferData(buffers[static_cast<size_t>(i)], AL_FORMAT_MONO16, pcm.data(),
                     static_cast<ALsizei>(pcm.size() * 2), 22050);
        alSourcei(sources[static_cast<size_t>(i)], AL_BUFFER,
                  static_cast<ALint>(buffers[static_cast<size_t>(i)]));
    }
    for (auto _ : state) {
        // Each source is started four times per pass; playing one that is already playing restarts
        // it from the beginning.
        for (int i = 0; i < REQUESTS; ++i) alSourcePlay(sources[static_cast<size_t>(i % IDS)]);
    }
    state.SetItemsProcessed(state.iterations() * REQUESTS);
    // Sources go first, because OpenAL refuses to delete a buffer that is still attached to a
    // source.
    alDeleteSources(IDS, sources.data());
    alDeleteBuffers(IDS, buffers.data());
}
BENCHMARK(BM_PlainSourcePlay);

}  // namespace

BENCHMARK_MAIN();
