// Target selection of an area skill, beside a plain baseline over the same positions in the same run:
//   SkillUseController::selectTargets of a skill striking every enemy within 60 units of the player
//     (targeting mode 10), among 2,000 registered monsters of which about 20 stand that close
//   vs. a plain loop over a vector of the same positions collecting the ids within the radius.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "imbrel/character/actor.h"
#include "imbrel/character/actormanager.h"
#include "imbrel/character/playerdata.h"
#include "imbrel/data/recordbytes.h"
#include "imbrel/data/skill.h"
#include "imbrel/data/tablecore.h"
#include "imbrel/session/skillusecontroller.h"
#include "platform/pclock.h"

namespace {

using Vantrel::Vec3;

// Both benchmarks report this many items per pass, so their items-per-second figures compare
// directly. The player's own actor is not counted.
constexpr int ACTORS = 2000;
constexpr float RADIUS = 60.0f;
constexpr int32_t AREA_SKILL = 300;

// Hands the controller the registry's own list on each call instead of a copy. It keeps only a
// reference, so the registry has to outlive it.
class RegistryServices : public SkillUseServices {
public:
    explicit RegistryServices(ActorManager& registry) : registry_(registry) {}
    std::span<const std::pair<IDKey, Actor*>> actors() override { return registry_.keys().actors(); }

private:
    ActorManager& registry_;
};

// The world shared by both benchmarks. The constructor sets process-wide state (clock, table
// source, skill table, player data) and the destructor puts it back. Member order matters:
// `services` refers to `registry` and `controller` points at `services`, so each is declared after
// what it uses.
struct Field {
    Field() {
        clock.now = 1'000'000;
        clock.install();
        std::vector<uint8_t> record(SkillData::RECORD_SIZE, 0);
        RecordBytes::putI32(record.data(), SkillData::ID, AREA_SKILL);
        RecordBytes::putI16(record.data(), SkillData::KIND, 2);
        record[SkillData::TARGETING_MODE] = 10;
        RecordBytes::putF32(record.data(), SkillData::AREA_RADIUS, RADIUS);
        RecordBytes::putI16(record.data(), SkillData::MAX_TARGETS, 60);
        // Answers every file name with the same single record. The record is captured by copy
        // because the source outlives this constructor's local vector.
        setTableFileSource([record](const std::string&, std::vector<uint8_t>& bytes) {
            bytes = record;
            return true;
        });
        loadSkillTable("skills");
        // The player's actor goes into PlayerData but not into the registry, which is why the
        // destructor deletes it separately.
        own = new Actor;
        own->setId(1);
        own->setType(Actor::TYPE_PLAYER);
        PlayerData::instance().actor = own;
        for (int i = 0; i < ACTORS; ++i) {
            auto* actor = new Actor;
            actor->setId(100 + i);
            actor->setType(Actor::TYPE_MONSTER);
            actor->setActionState(Actor::STATE_IDLE);
            // A spiral: one in a hundred within the radius, the rest spread out to 2,000 units.
            const float r =
                i % 100 == 0 ? 5.0f + 0.02f * static_cast<float>(i) : 70.0f + static_cast<float>(i);
            // The near actors lie between 5 units (i = 0) and 43 (i = 1900), twenty in all. The
            // closest of the others is at 71 (i = 1), so rounding at the 60-unit edge can't change
            // the count.
            const float angle = 0.37f * static_cast<float>(i);
            actor->setPosition(Vec3(r * std::cos(angle), 0.0f, r * std::sin(angle)));
            registry.addActor(actor->getId(), actor->getType(), actor);
            positions.push_back({actor->getId(), actor->getPosition()});
        }
        controller.setTacticalSkill(findSkill(AREA_SKILL));
    }
    // The globals are reset while the members they refer to still exist: members are destroyed
    // only after this body has run. The player pointer is cleared before its actor is deleted.
    ~Field() {
        registry.clear();
        PlayerData::instance().actor = nullptr;
        delete own;
        clearSkillTable();
        setTableFileSource(nullptr);
        Platform::setClockForTest(nullptr);
    }

    struct Placed {
        int32_t id;
        Vec3 at;
    };
    Platform::FakeClock clock;
    ActorManager registry;
    RegistryServices services{registry};
    SkillUseController controller{&services};
    Actor* own = nullptr;
    std::vector<Placed> positions;
};

Field& field() {
    static Field f;
    return f;
}

void BM_SelectAreaTargets(benchmark::State& state) {
    // The first call builds the field, so it is made ahead of the timed loop.
    Field& f = field();
    int found = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(f.controller.selectTargets(nullptr, Vec3()));
        found = f.controller.otherTargetCount();
    }
    state.counters["targets"] = found;
    state.SetItemsProcessed(state.iterations() * ACTORS);
}
BENCHMARK(BM_SelectAreaTargets);

void BM_PlainRadiusLoop(benchmark::State& state) {
    Field& f = field();
    int32_t ids[30];
    int found = 0;
    for (auto _ : state) {
        int n = 0;
        for (const Field::Placed& p : f.positions) {
            // Squared distance from the origin on the ground plane, which spares a square root: 43
            // units gives 1849, below 3600, and 71 gives 5041, above it. The cap of 30 keeps
            // writes inside `ids`; with twenty actors in range it is not reached.
            const float d = p.at.x * p.at.x + p.at.z * p.at.z;
            if (d < RADIUS * RADIUS && n < 30) ids[n++] = p.id;
        }
        benchmark::DoNotOptimize(ids);
        found = n;
    }
    state.counters["targets"] = found;
    state.SetItemsProcessed(state.iterations() * ACTORS);
}
BENCHMARK(BM_PlainRadiusLoop);

}  // namespace

BENCHMARK_MAIN();
