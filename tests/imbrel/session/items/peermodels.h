#pragma once
// The test peer's item models seeded the way the game server's world entry would: the client's own
// model from the very blocks the client holds, so that both sides start equal, and another player's
// model from a bag slot and a purse, for trades and stalls between two players.
#include <cstring>

#include "itemfixture.h"
#include "tools/testserver/peeritems.h"

namespace itemtest {

inline Bytes peerBlockOf(const void* data, size_t size) {
    const auto* b = static_cast<const uint8_t*>(data);
    return Bytes(b, b + size);
}

// The record, bag, purse and storage of the client's player as world-entry blocks.
inline TestServer::DemoCharacter peerCharacterOf(const PlayerData& player) {
    TestServer::DemoCharacter character;
    character.info = peerBlockOf(player.info.data(), CharInfo::SIZE);
    character.worldBlocks = {{"bag", peerBlockOf(player.bag.bag, sizeof player.bag.bag)},
                             {"money", peerBlockOf(&player.bag.money, 4)},
                             {"stored", peerBlockOf(&player.store, sizeof player.store)}};
    return character;
}

// Another player holding one item in bag slot 0; without a purse its model has no money.
inline TestServer::DemoCharacter peerCharacterWith(const ItemSlot& firstBagSlot, int32_t purse = 0) {
    TestServer::DemoCharacter character;
    Bytes bag(sizeof(PlayerBagBlock::bag), 0);
    std::memcpy(bag.data(), &firstBagSlot, sizeof firstBagSlot);
    character.worldBlocks = {{"bag", bag}};
    if (purse != 0) character.worldBlocks.push_back({"money", peerBlockOf(&purse, 4)});
    return character;
}

// What a model answers to an item request (group 2) its own player makes.
inline std::vector<Bytes> askPeerModel(TestServer::PeerItems& model, uint16_t type, const Bytes& payload) {
    TestServer::Request r;
    r.group = 2;
    r.type = type;
    r.valid = true;
    r.payload = payload;
    return model.answer(r, false);
}

}  // namespace itemtest
