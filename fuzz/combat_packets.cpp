// Arbitrary payloads of the combat packets (5/10, 5/13, 5/31, 5/51, 5/52, 5/53) through the world
// dispatch, against a small world: the local player, another player with three companions, a monster,
// and skills of the kinds the handlers treat apart. Nothing may read outside the frame or the tables.
// First byte: which packet; the rest is its payload.
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "imbrel/character/actor.h"
#include "imbrel/character/actorworld.h"
#include "imbrel/character/playerdata.h"
#include "imbrel/data/recordbytes.h"
#include "imbrel/data/skill.h"
#include "imbrel/data/tablecore.h"
#include "imbrel/session/combatpackets.h"
#include "imbrel/session/nethandler.h"
#include "imbrel/session/skillusecontroller.h"
#include "vantrel/net/vpacket.h"
#include "world_fuzz.h"

namespace {

class FuzzCombat : public ScreenlessCombatServices {
public:
    FuzzCombat(FuzzActorWorld& world, SkillUseController& controller)
        : world_(world), controller_(controller) {}
    Actor* findActor(int32_t id, uint8_t type) override { return world_.findActor(id, type); }
    PlayerData& playerData() override { return world_.player; }
    SkillUseController& controller() override { return controller_; }
    uint32_t now() override { return 1000; }
    void addChatLine(const char* text, uint32_t) override {
        // Names come from 17-byte records: a line stays short.
        if (std::strlen(text) > 200) __builtin_trap();
    }
    void queueCommand(uint32_t, int, int, int, int, int) override {}
    void spawnEffect(int32_t, const Actor&, uint32_t) override {}
    void playSound(int32_t, Actor&) override {}
    int maxOuter() override { return 500; }
    int maxInner() override { return 500; }
    int maxVigor() override { return 500; }
    void stopClickMovement() override {}

private:
    FuzzActorWorld& world_;
    SkillUseController& controller_;
};

std::vector<uint8_t> combatFuzzSkills() {
    std::vector<uint8_t> table;
    const int16_t kinds[] = {2, 1, 14, 18};
    for (int i = 0; i < 4; ++i) {
        std::vector<uint8_t> r(SkillData::RECORD_SIZE, 0);
        RecordBytes::putI32(r.data(), SkillData::ID, 300 + i);
        RecordBytes::putI16(r.data(), SkillData::KIND, kinds[i]);
        RecordBytes::putI32(r.data(), SkillData::MOTIONS, 500);
        RecordBytes::putI16(r.data(), SkillData::COST_OUTER, 30000);
        table.insert(table.end(), r.begin(), r.end());
    }
    return table;
}

Actor* combatFuzzAdd(FuzzActorWorld& world, int32_t id, uint8_t type) {
    Actor* actor = world.add(id, type);
    actor->setActionState(Actor::STATE_IDLE);
    return actor;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    if (size < 1) return 0;
    static const bool tables = loadFuzzTable("skills", combatFuzzSkills(), loadSkillTable);
    (void)tables;

    FuzzActorWorld world;
    ActorWorld::install(&world);
    SkillUseController controller;
    FuzzCombat services(world, controller);
    setCombatServices(&services);
    world.player.actor = combatFuzzAdd(world, 1, Actor::TYPE_PLAYER);
    Actor* other = combatFuzzAdd(world, 7, Actor::TYPE_PLAYER);
    other->updateCompanions(30001);
    for (int i = 0; i < 3; ++i) combatFuzzAdd(world, 7, static_cast<uint8_t>(Actor::TYPE_COMPANION_1 + i));
    combatFuzzAdd(world, 50, Actor::TYPE_MONSTER);

    static const uint16_t types[] = {10, 13, 31, 51, 52, 53};
    const uint16_t type = types[input[0] % 6];
    // The second frame of the same kind meets the world the first changed.
    dispatchWorldPacketTwice(5, type, input + 1, size - 1);
    for (auto& [key, actor] : world.actors) actor->updateActionQueue();

    setCombatServices(nullptr);
    world.player.actor = nullptr;
    ActorWorld::install(nullptr);
    return 0;
}
