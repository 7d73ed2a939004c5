// Actor registry figures, each beside a plain baseline over the same actors in the same run:
//   the registry's frame step (the local player, 2,000 registered actors of which a tenth stand
//     within the view distance, then the actor map's update walk that animates those in view)
//   vs. a plain walk of the same key map summing positions;
//   1,000 pick rays through pickActor (every actor's pick test, the nearest kept)
//   vs. the same ray-sphere tests in a plain loop over a vector.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "imbrel/character/actor.h"
#include "imbrel/character/actormanager.h"
#include "imbrel/character/playerdata.h"
#include "platform/pclock.h"

namespace {

using namespace Vantrel;

constexpr int ACTORS = 2000;
constexpr int RAYS = 1000;

struct Crowd {
    Crowd() {
        clock.now = 1'000'000;
        clock.install();
        own = new Actor;
        own->setId(1);
        own->setType(Actor::TYPE_PLAYER);
        own->setPosition(Vec3());
        PlayerData::instance().actor = own;
        for (int i = 0; i < ACTORS; ++i) {
            auto* actor = new Actor;
            actor->setId(100 + i);
            actor->setType(Actor::TYPE_MONSTER);
            // One in ten within the starting view distance (1000 units), the rest 2000-5000 out.
            const float radius = i % 10 == 0 ? 100.0f + 8.0f * static_cast<float>(i % 100) : 2000.0f + i;
            const float angle = 0.37f * static_cast<float>(i);
            actor->setPosition(Vec3(radius * std::cos(angle), 0.0f, radius * std::sin(angle)));
            actor->computeBound();
            registry.addActor(actor->getId(), actor->getType(), actor);
            plain.push_back(actor);
        }
        for (int r = 0; r < RAYS; ++r) {
            const Vec3 target = plain[static_cast<size_t>(r * 7 % ACTORS)]->getPosition();
            rays.emplace_back(Vec3(0.0f, 3.0f, 0.0f), Vec3(target.x * 1.1f, 3.0f, target.z * 1.1f));
        }
    }
    ~Crowd() {
        registry.clear();
        PlayerData::instance().actor = nullptr;
        delete own;
        Platform::setClockForTest(nullptr);
    }

    Platform::FakeClock clock;
    ActorManager registry;
    Actor* own = nullptr;
    std::vector<Actor*> plain;
    std::vector<Ray> rays;
};

Crowd& crowd() {
    static Crowd c;
    return c;
}

void BM_RegistryFrame(benchmark::State& state) {
    Crowd& c = crowd();
    GUpdateInfo info;
    for (auto _ : state) {
        c.clock.advance(16);
        c.registry.update(info);
        c.registry.actorMap().update(info);
        ++info.frameCount;
    }
    state.SetItemsProcessed(state.iterations() * ACTORS);
}
BENCHMARK(BM_RegistryFrame);

void BM_PlainWalkOfTheKeyMap(benchmark::State& state) {
    Crowd& c = crowd();
    for (auto _ : state) {
        float sum = 0.0f;
        for (const auto& [key, actor] : c.registry.keys().actors()) sum += actor->getPosition().x;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * ACTORS);
}
BENCHMARK(BM_PlainWalkOfTheKeyMap);

void BM_PickActorRays(benchmark::State& state) {
    Crowd& c = crowd();
    for (auto _ : state) {
        for (const Ray& ray : c.rays) benchmark::DoNotOptimize(c.registry.pickActor(ray));
    }
    state.SetItemsProcessed(state.iterations() * RAYS);
}
BENCHMARK(BM_PickActorRays);

void BM_PlainRaySphereLoop(benchmark::State& state) {
    Crowd& c = crowd();
    for (auto _ : state) {
        for (const Ray& ray : c.rays) {
            float best = ray.length;
            const Actor* choice = nullptr;
            for (const Actor* actor : c.plain) {
                Ray test = ray;
                if (!actor->pickTest(test)) continue;
                Vec3 offset;
                actor->getPosition().sub(offset, ray.origin);
                const float d = offset.length();
                if (d < best) {
                    best = d;
                    choice = actor;
                }
            }
            benchmark::DoNotOptimize(choice);
        }
    }
    state.SetItemsProcessed(state.iterations() * RAYS);
}
BENCHMARK(BM_PlainRaySphereLoop);

}  // namespace

BENCHMARK_MAIN();
