// The actor packets through the client's handlers: 100 area snapshots (4/4) of 10 monsters each make
// 1,000 actors from the generated character set on the OpenGL device (Mesa under xvfb-run), then
// 10,000 moves (5/5) walk, run or jump them; beside reading the very same frames into plain structs,
// in the same run. The frames are the test peer's, written apart from the client.
// The snapshots alone, for the first 10, 100 and 1,000 of those actors, give the cost per actor as
// the registry grows (flat when no snapshot's work grows with the actors already registered), each
// beside the plain structs of the same frames.
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "benchactorset.h"
#include "imbrel/character/actor.h"
#include "imbrel/character/actormanager.h"
#include "imbrel/session/nethandler.h"
#include "tools/testserver/peerworld.h"
#include "vantrel/net/vpacket.h"

namespace {

constexpr int SNAPSHOT_FRAMES = 100;
constexpr int MONSTERS_PER_FRAME = 10;
constexpr int MOVES = 10000;
// A monster row the generated set does not list: the actor falls back to the unknown monster.
constexpr int32_t BENCH_MONSTER_ROW = 900;

struct PacketFrames {
    std::vector<TestServer::Bytes> snapshots, moves;
};

// Monsters on a 40 x 25 grid 4 units apart around the player at the origin (all within its view
// cells); each move goes 3, 40 or 90 units from where the last one left the monster, so walks, runs
// and jumps all occur.
const PacketFrames& benchPacketFrames() {
    static const PacketFrames frames = [] {
        PacketFrames f;
        std::vector<std::array<float, 2>> at;
        for (int frame = 0; frame < SNAPSHOT_FRAMES; ++frame) {
            std::vector<TestServer::SnapshotEntry> entries;
            for (int k = 0; k < MONSTERS_PER_FRAME; ++k) {
                const int n = frame * MONSTERS_PER_FRAME + k;
                TestServer::PeerCreature c;
                c.id = 10000 + n;
                c.number = BENCH_MONSTER_ROW;
                c.x = -80.0f + 4.0f * static_cast<float>(n % 40);
                c.z = -50.0f + 4.0f * static_cast<float>(n / 40);
                at.push_back({c.x, c.z});
                entries.push_back({2, c.id, false, TestServer::creatureRecord(c)});
            }
            for (TestServer::Bytes& b : TestServer::surroundingsFrames(0.0f, 0.0f, entries))
                f.snapshots.push_back(std::move(b));
        }
        const float steps[3] = {3.0f, 40.0f, 90.0f};
        for (int m = 0; m < MOVES; ++m) {
            const int n = (m * 7) % (SNAPSHOT_FRAMES * MONSTERS_PER_FRAME);
            const float step = steps[m % 3] * ((m / 3) % 2 == 0 ? 1.0f : -1.0f);
            const float x = at[static_cast<size_t>(n)][0], z = at[static_cast<size_t>(n)][1];
            f.moves.push_back(TestServer::actorMoveFrame(2, 10000 + n, 0.5f, x, z, x + step, z, m % 2 == 1));
            at[static_cast<size_t>(n)][0] = x + step;
        }
        return f;
    }();
    return frames;
}

void dispatchFrame(const TestServer::Bytes& frame) {
    Vantrel::Packet packet;
    if (packet.assignFrame(frame.data(), static_cast<uint32_t>(frame.size())))
        NetHandler::instance().dispatch(packet);
}

// The move handler itself, so that a move it refused is counted.
bool moveFrame(const TestServer::Bytes& frame) {
    Vantrel::Packet packet;
    return packet.assignFrame(frame.data(), static_cast<uint32_t>(frame.size())) &&
           NetHandler::instance().onActorMove(packet);
}

// The set, the local player standing at the origin, the registry empty.
struct BenchActorView {
    benchactors::BenchActorSet set;
    std::unique_ptr<Actor> own;
    bool ready = false;

    BenchActorView() {
        if (!set.ready) return;
        ActorWorld::install(&set.world);
        ActorManager::instance();  // made before the local player, whose slot it empties
        CharInfo info;
        info.setGender(1);
        info.setCharacterClass(1);
        RecordBytes::putI16(info.data(), CharInfo::APPEARANCE_1, 1);
        RecordBytes::putI16(info.data(), CharInfo::APPEARANCE_2, 1);
        own.reset(CharacterDataTable::instance().createActor(Actor::TYPE_PLAYER, info.data(), &set.world));
        if (!own) return;
        own->setId(1);
        own->setPosition(Vantrel::Vec3());
        set.world.player.actor = own.get();
        set.world.player.info = own->info();
        ready = true;
    }
    ~BenchActorView() {
        ActorManager::instance().clear();
        set.world.player.actor = nullptr;
        own.reset();
        ActorWorld::install(nullptr);
    }
};

BenchActorView& benchActorView() {
    static BenchActorView view;
    return view;
}

void BM_ActorPacketsThroughTheHandlers(benchmark::State& state) {
    if (!benchActorView().ready) {
        state.SkipWithError("no OpenGL display or no actors");
        return;
    }
    const PacketFrames& frames = benchPacketFrames();
    ActorManager& registry = ActorManager::instance();
    int refused = 0;
    for (auto _ : state) {
        state.PauseTiming();
        registry.clear();
        state.ResumeTiming();
        for (const TestServer::Bytes& frame : frames.snapshots) dispatchFrame(frame);
        for (const TestServer::Bytes& frame : frames.moves) refused += moveFrame(frame) ? 0 : 1;
    }
    if (registry.size() != static_cast<size_t>(SNAPSHOT_FRAMES * MONSTERS_PER_FRAME))
        state.SkipWithError("the snapshots did not make every actor");
    else if (refused > 0)
        state.SkipWithError("a move was refused");
    state.counters["actors"] = static_cast<double>(registry.size());
}
BENCHMARK(BM_ActorPacketsThroughTheHandlers)->Unit(benchmark::kMillisecond);

// The first `actors` of the snapshot actors, ten to a frame, into an empty registry.
void BM_ActorSnapshotsThroughTheHandler(benchmark::State& state) {
    if (!benchActorView().ready) {
        state.SkipWithError("no OpenGL display or no actors");
        return;
    }
    const auto actors = static_cast<size_t>(state.range(0));
    const std::vector<TestServer::Bytes>& snapshots = benchPacketFrames().snapshots;
    const size_t frameCount = actors / MONSTERS_PER_FRAME;
    ActorManager& registry = ActorManager::instance();
    for (auto _ : state) {
        state.PauseTiming();
        registry.clear();
        state.ResumeTiming();
        for (size_t f = 0; f < frameCount; ++f) dispatchFrame(snapshots[f]);
    }
    if (registry.size() != actors) state.SkipWithError("the snapshots did not make every actor");
    state.counters["per_actor"] =
        benchmark::Counter(static_cast<double>(actors),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ActorSnapshotsThroughTheHandler)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

// The same frames read into plain structs: the entries of each snapshot, the fields of each move.
struct PlainEntry {
    uint8_t kind;
    int32_t id;
    uint8_t state;
    std::array<uint8_t, TestServer::PEER_RECORD_BYTES> record;
};
struct PlainMove {
    int32_t type, id;
    float facing, startX, startZ, x, z;
    uint8_t run, mode;
};

constexpr size_t FRAME_HEADER = 8;

void readPlainEntries(const TestServer::Bytes& frame, std::vector<PlainEntry>& entries) {
    constexpr size_t SNAPSHOT_HEAD = 17, ENTRY_BODY = 8 + TestServer::PEER_RECORD_BYTES;
    size_t at = FRAME_HEADER + SNAPSHOT_HEAD;
    while (at < frame.size() && frame[at] != 0 && at + 1 + ENTRY_BODY <= frame.size()) {
        PlainEntry e;
        e.kind = frame[at];
        std::memcpy(&e.id, frame.data() + at + 1, 4);
        e.state = frame[at + 5];
        std::memcpy(e.record.data(), frame.data() + at + 9, e.record.size());
        entries.push_back(e);
        at += 1 + ENTRY_BODY;
    }
}

void BM_PlainStructsFromTheSameFrames(benchmark::State& state) {
    const PacketFrames& frames = benchPacketFrames();
    std::vector<PlainEntry> entries;
    std::vector<PlainMove> moves;
    entries.reserve(SNAPSHOT_FRAMES * MONSTERS_PER_FRAME);
    moves.reserve(MOVES);
    for (auto _ : state) {
        entries.clear();
        moves.clear();
        for (const TestServer::Bytes& frame : frames.snapshots) readPlainEntries(frame, entries);
        for (const TestServer::Bytes& frame : frames.moves) {
            if (frame.size() < FRAME_HEADER + 40) continue;
            const uint8_t* p = frame.data() + FRAME_HEADER;
            PlainMove m;
            std::memcpy(&m.type, p, 4);
            std::memcpy(&m.id, p + 4, 4);
            std::memcpy(&m.facing, p + 8, 4);
            std::memcpy(&m.startX, p + 12, 4);
            std::memcpy(&m.startZ, p + 16, 4);
            std::memcpy(&m.x, p + 20, 4);
            std::memcpy(&m.z, p + 24, 4);
            m.run = p[28];
            m.mode = p[36];
            moves.push_back(m);
        }
        benchmark::DoNotOptimize(entries.data());
        benchmark::DoNotOptimize(moves.data());
        benchmark::ClobberMemory();
    }
    state.counters["actors"] = static_cast<double>(entries.size());
}
BENCHMARK(BM_PlainStructsFromTheSameFrames)->Unit(benchmark::kMillisecond);

// The snapshot entries alone of the first `actors`, as the snapshot benchmark above dispatches them.
void BM_PlainStructsFromTheSameSnapshots(benchmark::State& state) {
    const auto actors = static_cast<size_t>(state.range(0));
    const std::vector<TestServer::Bytes>& snapshots = benchPacketFrames().snapshots;
    std::vector<PlainEntry> entries;
    entries.reserve(actors);
    for (auto _ : state) {
        entries.clear();
        for (size_t f = 0; f < actors / MONSTERS_PER_FRAME; ++f) readPlainEntries(snapshots[f], entries);
        benchmark::DoNotOptimize(entries.data());
        benchmark::ClobberMemory();
    }
    if (entries.size() != actors) state.SkipWithError("the frames did not hold every actor");
    state.counters["per_actor"] =
        benchmark::Counter(static_cast<double>(actors),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PlainStructsFromTheSameSnapshots)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
BENCHMARK_MAIN();
