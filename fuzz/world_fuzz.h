#pragma once
// What the world-packet fuzz targets share: a flat world holding its actors by key, one table served
// from memory, and a payload handed to the world dispatch twice, since the first frame may have changed
// the world (made an actor, started a party or a duel) and the second then meets that state.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "../tests/support/flatactorworld.h"
#include "imbrel/character/actor.h"
#include "imbrel/data/tablecore.h"
#include "imbrel/session/nethandler.h"
#include "vantrel/net/vpacket.h"

class FuzzActorWorld : public FlatActorWorld {
public:
    uint32_t now() override { return 1000; }
    Actor* findActor(int32_t id, uint8_t type) override {
        auto it = actors.find({type, id});
        return it == actors.end() ? nullptr : it->second.get();
    }
    Actor* add(int32_t id, uint8_t type) {
        auto actor = std::make_unique<Actor>(this);
        actor->setId(id);
        actor->setType(type);
        Actor* raw = actor.get();
        actors[{type, id}] = std::move(actor);
        return raw;
    }

    std::map<std::pair<uint8_t, int32_t>, std::unique_ptr<Actor>> actors;
};

// Serves `bytes` as the table file `name` for the whole run and loads it with `load`.
template <class Load>
bool loadFuzzTable(const std::string& name, std::vector<uint8_t> bytes, Load load) {
    setTableFileSource([name, bytes = std::move(bytes)](const std::string& path, std::vector<uint8_t>& out) {
        if (path != name) return false;
        out = bytes;
        return true;
    });
    return load(name);
}

// The payload as far as one frame holds it, dispatched twice; `beforeEach` runs ahead of each round.
template <class BeforeEach>
void dispatchWorldPacketTwice(uint16_t group, uint16_t type, const uint8_t* payload, size_t size,
                              BeforeEach beforeEach) {
    const size_t n = size < Vantrel::NET_PACKET_SIZE - 8 ? size : Vantrel::NET_PACKET_SIZE - 8;
    for (int round = 0; round < 2; ++round) {
        Vantrel::Packet packet;
        packet.setGroup(group);
        packet.setType(type);
        if (n > 0) packet.append(payload, static_cast<uint32_t>(n));
        beforeEach();
        GameWorldPackets().handleWorldPacket(group, type, packet);
    }
}

inline void dispatchWorldPacketTwice(uint16_t group, uint16_t type, const uint8_t* payload, size_t size) {
    dispatchWorldPacketTwice(group, type, payload, size, [] {});
}
