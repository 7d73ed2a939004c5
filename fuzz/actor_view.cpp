// The actor packets on a registry of bare actors around a local player: the first byte picks the
// packet (the area snapshot most of the time), the rest is its payload. Nothing may read outside the
// frame or the record, whatever the counts, kinds, ids, parts and titles say.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "imbrel/character/actor.h"
#include "imbrel/character/actormanager.h"
#include "imbrel/character/actorworld.h"
#include "imbrel/session/hudlinks.h"
#include "imbrel/session/nethandler.h"
#include "imbrel/world/maptables.h"
#include "vantrel/net/vpacket.h"

namespace {

constexpr uint16_t ACTOR_VIEW_TYPES[] = {0, 1, 3, 5, 6, 12, 16, 28, 39, 55};

class ActorViewChat : public ChatLogLink {
public:
    void addLine(const char* text, int, uint32_t) override {
        // The recall line: a name of at most 17 bytes and the fixed tail.
        if (std::strlen(text) > 200) std::abort();
    }
    void blinkChannelTab(int) override {}
};

// Bare actors (no model) under a few keys of every type, so the handlers find what they touch.
void fillActorViewRegistry(ActorManager& registry) {
    for (uint8_t type = 1; type <= 3; ++type) {
        for (int32_t id = 0; id < 4; ++id) {
            if (registry.findActor(id + 2, type)) continue;
            auto* actor = new Actor();
            actor->setId(id + 2);
            actor->setType(type);
            actor->setPosition(Vantrel::Vec3(static_cast<float>(id) * 40.0f, 0.0f, 0.0f));
            actor->setActionState(Actor::STATE_IDLE);
            registry.addActor(id + 2, type, actor);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    if (size < 1) return 0;
    static ActorViewChat chat;
    static Actor* own = nullptr;
    ActorManager& registry = ActorManager::instance();
    PlayerData& data = ActorWorld::current().playerData();
    if (own == nullptr) {
        own = new Actor();
        own->setId(1);
        own->setType(Actor::TYPE_PLAYER);
        data.actor = own;
    }
    if (npcPlacements.size() != 3) npcPlacements.assign(3, NpcPlacement{30.0f});
    hudLinks().chat = &chat;
    fillActorViewRegistry(registry);

    const uint8_t pick = input[0];
    const bool snapshot = pick < 128;
    Vantrel::Packet packet;
    packet.setGroup(snapshot ? 4 : 5);
    packet.setType(
        snapshot ? 4 : ACTOR_VIEW_TYPES[pick % (sizeof ACTOR_VIEW_TYPES / sizeof ACTOR_VIEW_TYPES[0])]);
    const size_t n = size - 1 < Vantrel::NET_PACKET_SIZE - 8 ? size - 1 : Vantrel::NET_PACKET_SIZE - 8;
    if (n > 0) packet.append(input + 1, static_cast<uint32_t>(n));
    NetHandler::instance().dispatch(packet);
    // The handlers never remove or replace the local player's own actor.
    if (localActor(data) != own) std::abort();
    // Keep the world small: items and actors from one input do not pile up across inputs.
    if (registry.size() > 64) registry.clear();
    return 0;
}
