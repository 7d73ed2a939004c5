#pragma once
// The peer's own view of one player's items, kept from the world-entry blocks (bag, money, storage)
// and the character record (equipment), and its check of every item request against it: slots and
// places inside their grids, footprints, money, the stack limit and the item flags. A request the
// client's rules should have refused is a client fault. Written apart from the client's rules: the
// peer knows an item only through the facts it is given (an unknown item is taken as 1 x 1, not
// stackable and droppable, and any part may wear it).
//
// A check never changes what is kept, except a quick-slot link, which is remembered at once so that a
// second link of one item is caught. `answer` (peeranswers.cpp) then applies a legal request the way
// the game server does and writes its reply (the layout the client's handlers read,
// imbrel/session/itemreplylayout.h); a refused one gets its reply with result 0. The state is one
// player's: a per-connection session keeps one of these each.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tools/testserver/gamepeer.h"

namespace TestServer {

struct PeerItemFacts {
    uint8_t width = 1, height = 1;
    bool stackable = false;
    bool droppable = true;
    uint8_t part = 14;  // 14: not worn
    bool linkable = true;
    int32_t price = 0;
};

struct PeerSlot {
    uint8_t row = 0, column = 0;
    int32_t itemId = 0, count = 0;
};

class PeerItems {
public:
    static constexpr int BAG_SLOTS = 120, STORAGE_SLOTS = 60, PARTS = 14, QUICK_SLOTS = 21;
    static constexpr int32_t STACK_LIMIT = 20;

    void setItem(int32_t id, const PeerItemFacts& facts) { facts_[id] = facts; }
    // The bag, money and storage blocks and the equipment of the record; short blocks fill what they
    // hold, the rest is empty.
    void load(const DemoCharacter& character);

    // Empty when the request is one the client's rules allow; else what is wrong with it, also kept
    // as a fault. Requests that are not item requests pass.
    std::string check(const Request& request);
    const std::vector<std::string>& faults() const { return faults_; }

    const PeerSlot& bag(int slot) const { return bag_[slot]; }
    const PeerSlot& storage(int slot) const { return storage_[slot]; }
    int32_t equipment(int part) const { return part >= 0 && part < PARTS ? equipment_[part] : 0; }
    int32_t money() const { return money_; }
    // The item a swap pushed out of the bag, storage or equipment (on the player's mouse), 0 none.
    const PeerSlot& held() const { return held_; }

    // The actor the replies name (the entered character's).
    void setActorId(int32_t id) { actorId_ = id; }
    // NPC shop entries the buy request names.
    void setShopEntry(int entry, int32_t itemId, int32_t price) { shop_[entry] = {itemId, price}; }
    // Lays an item on the ground for the pick-up request.
    void putOnGround(int32_t groundId, int32_t itemId, int32_t count) { ground_[groundId] = {itemId, count}; }
    bool onGround(int32_t groundId) const { return ground_.count(groundId) != 0; }
    // The reply frames to an item request (after `check`); empty for requests that are not answered
    // here.
    std::vector<Bytes> answer(const Request& request, bool refused);

    // A trade partner the peer plays itself, with its own model: it takes every trade the player asks
    // for and accepts as soon as the player does. Null: trade requests are refused.
    void setTradePartner(PeerItems* partner, int32_t partnerId);
    // The partner puts one of its bag slots into the running trade: the 4/24 the player receives.
    Bytes partnerOffer(uint8_t entry, uint8_t bagSlot, int32_t count, uint8_t row, uint8_t column);

private:
    PeerItemFacts facts(int32_t id) const;
    std::string checkRequest(uint16_t type, const Bytes& p);
    // Empty when the item fits at (row, column) of a grid of `rows` x `columns` whose cells are
    // covered by `slots` (the source slot `ignore` left out), or when it joins a stack there.
    std::string checkPlace(const std::vector<PeerSlot>& slots, int rows, int columns, int ignore, int target,
                           int row, int column, int32_t itemId, int32_t count) const;

    Bytes reply(size_t size, uint8_t result) const;
    // The bag slot whose footprint covers (row, column), -1 none; `ignore` left out.
    int bagOccupant(int row, int column, int32_t itemId, int ignore) const;
    int storageOccupant(int row, int column, int32_t itemId, int ignore) const;
    bool merges(const PeerSlot& target, int32_t itemId, int32_t count) const;
    // Places `moving` at (row, column) of `target` in `slots`: a stack of the same item with room
    // grows, an occupied place swaps its item onto the mouse, a free one takes it.
    void place(std::vector<PeerSlot>& slots, int target, int occupant, PeerSlot moving);
    Bytes answerRequest(uint16_t type, const Bytes& p);
    std::vector<Bytes> answerTrade(uint16_t type, const Bytes& p);
    // The first free slot and the first free place inside one 5-row page, as the client looks for it.
    bool freeBagPlace(int32_t itemId, int& slot, int& row, int& column) const;
    // What a completed trade takes from this model and what it puts in.
    struct PeerOffer {
        int bagSlot = -1;
        int32_t itemId = 0, count = 0;
    };
    void completeTrade(const std::vector<PeerOffer>& given, int32_t moneyGiven,
                       const std::vector<PeerOffer>& taken, int32_t moneyTaken);

    struct ShopEntry {
        int32_t itemId, price;
    };
    struct GroundItem {
        int32_t itemId, count;
    };
    int32_t actorId_ = 0;
    PeerItems* partner_ = nullptr;
    int32_t partnerId_ = 0;
    bool trading_ = false;
    std::vector<PeerOffer> ownOffers_, partnerOffers_;
    int32_t ownMoneyOffer_ = 0;
    int32_t nextGroundId_ = 9000;
    PeerSlot held_;
    std::map<int, ShopEntry> shop_;
    std::map<int32_t, GroundItem> ground_;
    std::vector<PeerSlot> bag_ = std::vector<PeerSlot>(BAG_SLOTS);
    std::vector<PeerSlot> storage_ = std::vector<PeerSlot>(STORAGE_SLOTS);
    int32_t equipment_[PARTS] = {};
    int32_t money_ = 0;
    // The item each quick slot links (0 none).
    int32_t links_[QUICK_SLOTS] = {};
    std::map<int32_t, PeerItemFacts> facts_;
    std::vector<std::string> faults_;
};

}  // namespace TestServer
