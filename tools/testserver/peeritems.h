#pragma once
// The peer's own view of one player's items, kept from the world-entry blocks (bag, money, storage)
// and the character record (equipment), and its check of every item request against it: slots and
// places inside their grids, footprints, money, the stack limit and the item flags. A request the
// client's rules should have refused is a client fault. Written apart from the client's rules: the
// peer knows an item only through the facts it is given (an unknown item is taken as 1 x 1, not
// stackable and droppable, and any part may wear it).
//
// The peer answers no item request yet, so nothing moves: a check never changes what is kept, except
// a quick-slot link, which is remembered at once so that a second link of one item is caught.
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
    int32_t money() const { return money_; }

private:
    PeerItemFacts facts(int32_t id) const;
    std::string checkRequest(uint16_t type, const Bytes& p);
    // Empty when the item fits at (row, column) of a grid of `rows` x `columns` whose cells are
    // covered by `slots` (the source slot `ignore` left out), or when it joins a stack there.
    std::string checkPlace(const std::vector<PeerSlot>& slots, int rows, int columns, int ignore, int target,
                           int row, int column, int32_t itemId, int32_t count) const;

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
