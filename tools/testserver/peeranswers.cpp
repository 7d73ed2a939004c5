// The peer's answers to the item requests: each legal request changes the kept bag, storage, money,
// equipment and ground items the way the game server does, and its reply carries the outcome in the
// layout the client's handlers read. A refused request is answered with result 0 (reason 0), which
// frees the client's pending request and changes nothing.
#include <cstdint>
#include <cstring>

#include "imbrel/session/itemreplylayout.h"
#include "tools/testserver/peeritems.h"

namespace TestServer {

namespace {

void answerPut32(Bytes& b, size_t at, int32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
}

void answerPut16(Bytes& b, size_t at, int32_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> 8);
}

int32_t answerI32(const Bytes& b, size_t at) {
    if (at + 4 > b.size()) return 0;
    return static_cast<int32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 |
                                static_cast<uint32_t>(b[at + 3]) << 24);
}

void answerSlot(Bytes& b, size_t at, const PeerSlot& s) {
    b[at + ItemReply::SLOT_ROW] = s.row;
    b[at + ItemReply::SLOT_COLUMN] = s.column;
    answerPut32(b, at + ItemReply::SLOT_ITEM, s.itemId);
    answerPut32(b, at + ItemReply::SLOT_COUNT, s.count);
}

// Sums of a block's counts and money stay inside int32: the blocks may hold anything.
int32_t peerSum(int32_t a, int64_t b) {
    const int64_t v = int64_t{a} + b;
    return static_cast<int32_t>(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
}

constexpr int32_t PEER_MONEY_ITEM = 217000501;
constexpr int PEER_BAG_ROWS = 15, PEER_BAG_COLUMNS = 8, PEER_STORAGE_ROWS = 10, PEER_STORAGE_COLUMNS = 6;

// The reply size of each answered request type, 0 for the rest.
size_t answerSize(uint16_t type) {
    switch (type) {
        case 12:
            return ItemReply::EQUIP_SIZE;
        case 14:
            return ItemReply::DROP_SIZE;
        case 15:
            return ItemReply::PICK_UP_SIZE;
        case 16:
            return ItemReply::MOVE_SIZE;
        case 17:
            return ItemReply::QUICK_SIZE;
        case 19:
            return ItemReply::BUY_SIZE;
        case 20:
            return ItemReply::SELL_SIZE;
        case 21:
            return ItemReply::DESTROY_SIZE;
        case 44:
        case 45:
        case 46:
            return ItemReply::STORAGE_SIZE;
        default:
            return 0;
    }
}

}  // namespace

Bytes PeerItems::reply(size_t size, uint8_t result) const {
    Bytes b(size, 0);
    answerPut32(b, ItemReply::TYPE, 1);
    answerPut32(b, ItemReply::ID, actorId_);
    b[ItemReply::RESULT] = result;
    return b;
}

bool PeerItems::merges(const PeerSlot& target, int32_t itemId, int32_t count) const {
    return target.itemId == itemId && facts(itemId).stackable && int64_t{target.count} + count <= STACK_LIMIT;
}

int PeerItems::bagOccupant(int row, int column, int32_t itemId, int ignore) const {
    const PeerItemFacts f = facts(itemId);
    for (size_t i = 0; i < bag_.size(); ++i) {
        const PeerSlot& s = bag_[i];
        if (static_cast<int>(i) == ignore || s.itemId == 0) continue;
        const PeerItemFacts o = facts(s.itemId);
        if (row < s.row + o.height && s.row < row + f.height && column < s.column + o.width &&
            s.column < column + f.width)
            return static_cast<int>(i);
    }
    return -1;
}

int PeerItems::storageOccupant(int row, int column, int32_t itemId, int ignore) const {
    const PeerItemFacts f = facts(itemId);
    for (size_t i = 0; i < storage_.size(); ++i) {
        const PeerSlot& s = storage_[i];
        if (static_cast<int>(i) == ignore || s.itemId == 0) continue;
        const PeerItemFacts o = facts(s.itemId);
        if (row < s.row + o.height && s.row < row + f.height && column < s.column + o.width &&
            s.column < column + f.width)
            return static_cast<int>(i);
    }
    return -1;
}

void PeerItems::place(std::vector<PeerSlot>& slots, int target, int occupant, PeerSlot moving) {
    PeerSlot& there = slots[static_cast<size_t>(target)];
    if (occupant >= 0 && merges(there, moving.itemId, moving.count)) {
        there.count = peerSum(there.count, moving.count);
        return;
    }
    if (occupant >= 0) held_ = there;
    there = moving;
}

std::vector<Bytes> PeerItems::answer(const Request& request, bool refused) {
    if (request.group == 2 && (request.type == 23 || request.type == 24 || request.type == 25)) {
        if (!refused) return answerTrade(request.type, request.payload);
        const size_t size = request.type == 23   ? ItemReply::TRADE_REQUEST_SIZE
                            : request.type == 24 ? ItemReply::TRADE_PUT_SIZE
                                                 : 0;
        if (size == 0) return {};
        return {frameBytes(4, request.type, reply(size, 0))};
    }
    if (request.group != 2 || answerSize(request.type) == 0) return {};
    if (refused || request.payload.size() < 2)
        return {frameBytes(4, request.type, reply(answerSize(request.type), 0))};
    return {frameBytes(4, request.type, answerRequest(request.type, request.payload))};
}

Bytes PeerItems::answerRequest(uint16_t type, const Bytes& p) {
    Bytes r = reply(answerSize(type), 1);
    switch (type) {
        case 12: {  // equip from a bag slot: the worn item goes onto the mouse
            r[ItemReply::KIND] = p[0], r[ItemReply::SOURCE] = p[1], r[ItemReply::EQUIP_TARGET] = p[2];
            if (p[0] != 1) return reply(ItemReply::EQUIP_SIZE, 0);
            if (equipment_[p[2]] != 0) held_ = PeerSlot{0, 0, equipment_[p[2]], 1};
            equipment_[p[2]] = bag_[p[1]].itemId;
            bag_[p[1]] = PeerSlot{};
            return r;
        }
        case 14: {  // drop: money or a bag slot (all of it or part of a stack)
            const int32_t count = answerI32(p, 4);
            r[ItemReply::KIND] = p[0], r[ItemReply::SOURCE] = p[1];
            answerPut32(r, ItemReply::DROP_COUNT, count);
            const int32_t groundId = nextGroundId_++;
            answerPut32(r, ItemReply::DROP_GROUND_ID, groundId);
            if (p[0] == 255) {
                money_ = peerSum(money_, -int64_t{count});
                ground_[groundId] = {PEER_MONEY_ITEM, count};
            } else if (p[0] == 1) {
                PeerSlot& s = bag_[p[1]];
                ground_[groundId] = {s.itemId, facts(s.itemId).stackable ? count : s.count};
                if (facts(s.itemId).stackable && count < s.count) {
                    s.count = peerSum(s.count, -int64_t{count});
                } else {
                    s = PeerSlot{};
                }
            } else {
                return reply(ItemReply::DROP_SIZE, 0);
            }
            return r;
        }
        case 15: {  // pick up into the named place: onto a stack lying there, else a new slot
            const int32_t groundId = answerI32(p, 0);
            auto it = ground_.find(groundId);
            if (it == ground_.end()) {
                Bytes refused = reply(ItemReply::PICK_UP_SIZE, 0);
                refused[ItemReply::REASON] = 1;
                return refused;
            }
            const GroundItem item = it->second;
            ground_.erase(it);
            answerPut32(r, ItemReply::PICK_UP_GROUND_ID, groundId);
            r[ItemReply::PICK_UP_SLOT] = p[4], r[ItemReply::PICK_UP_ROW] = p[5],
            r[ItemReply::PICK_UP_COLUMN] = p[6];
            answerSlot(r, ItemReply::PICK_UP_RECORD, PeerSlot{p[5], p[6], item.itemId, item.count});
            if (item.itemId == PEER_MONEY_ITEM) {
                money_ = peerSum(money_, item.count);
                return r;
            }
            // The cell under the place decides, as the client's reply reads it.
            const int occupant = bagOccupant(p[5], p[6], 0, -1);
            if (occupant >= 0) {
                bag_[static_cast<size_t>(occupant)].count =
                    peerSum(bag_[static_cast<size_t>(occupant)].count, item.count);
            } else {
                bag_[p[4]] = PeerSlot{p[5], p[6], item.itemId, item.count};
            }
            return r;
        }
        case 16: {  // move within the bag
            const int kind = p[0], source = p[1], target = p[2];
            const int32_t count = answerI32(p, 8);
            r[ItemReply::KIND] = p[0], r[ItemReply::SOURCE] = p[1], r[ItemReply::MOVE_TARGET] = p[2],
            r[ItemReply::MOVE_ROW] = p[3], r[ItemReply::MOVE_COLUMN] = p[4];
            answerPut16(r, ItemReply::MOVE_COUNT, count);
            if (kind != 1) return reply(ItemReply::MOVE_SIZE, 0);
            PeerSlot moving = bag_[static_cast<size_t>(source)];
            const bool partial = count > 0 && count < moving.count;
            const int32_t amount = partial ? count : moving.count;
            const int occupant = target == source ? -1 : bagOccupant(p[3], p[4], moving.itemId, source);
            moving.row = p[3], moving.column = p[4], moving.count = amount;
            if (partial) {
                bag_[static_cast<size_t>(source)].count =
                    peerSum(bag_[static_cast<size_t>(source)].count, -int64_t{amount});
            } else if (target != source) {
                bag_[static_cast<size_t>(source)] = PeerSlot{};
            }
            place(bag_, target, occupant, moving);
            return r;
        }
        case 17:  // quick slot: kind and value echoed for the slot
            r[ItemReply::KIND] = p[1], r[ItemReply::QUICK_VALUE] = p[2], r[ItemReply::QUICK_SLOT] = p[0];
            return r;
        case 19: {  // buy from the NPC shop
            auto it = shop_.find(p[4]);
            const int32_t count = answerI32(p, 8);
            if (it == shop_.end() || int64_t{it->second.price} * count > money_)
                return reply(ItemReply::BUY_SIZE, 0);
            r[ItemReply::SOURCE] = p[4], r[ItemReply::BUY_TARGET] = p[5], r[ItemReply::BUY_ROW] = p[6],
            r[ItemReply::BUY_COLUMN] = p[7];
            const PeerSlot bought{p[6], p[7], it->second.itemId, count};
            answerSlot(r, ItemReply::BUY_RECORD, bought);
            money_ = peerSum(money_, -int64_t{it->second.price} * count);
            answerPut32(r, ItemReply::BUY_MONEY, money_);
            place(bag_, p[5], bagOccupant(p[6], p[7], bought.itemId, -1), bought);
            return r;
        }
        case 20: {  // sell a bag slot (part of a stack or all of it)
            if (p[4] != 1) return reply(ItemReply::SELL_SIZE, 0);
            PeerSlot& s = bag_[p[5]];
            const int32_t count = answerI32(p, 8);
            const bool part = facts(s.itemId).stackable && count < s.count;
            const int32_t sold = part ? count : s.count;
            money_ = peerSum(money_, int64_t{facts(s.itemId).price} * sold);
            r[ItemReply::KIND] = 1, r[ItemReply::SOURCE] = p[5];
            answerPut32(r, ItemReply::SELL_MONEY, money_);
            answerPut16(r, ItemReply::SELL_COUNT, sold);
            if (part) {
                s.count = peerSum(s.count, -int64_t{count});
            } else {
                s = PeerSlot{};
            }
            return r;
        }
        case 21:  // destroy a bag slot
            if (p[0] != 1) return reply(ItemReply::DESTROY_SIZE, 0);
            r[ItemReply::KIND] = 1, r[ItemReply::SOURCE] = p[1];
            bag_[p[1]] = PeerSlot{};
            return r;
        case 44: {  // deposit a bag slot into storage
            if (p[0] != 1) return reply(ItemReply::STORAGE_SIZE, 0);
            r[ItemReply::KIND] = 1, r[ItemReply::SOURCE] = p[1], r[ItemReply::STORAGE_TARGET] = p[2],
            r[ItemReply::STORAGE_ROW] = p[3], r[ItemReply::STORAGE_COLUMN] = p[4];
            PeerSlot moving = bag_[p[1]];
            moving.row = p[3], moving.column = p[4];
            bag_[p[1]] = PeerSlot{};
            place(storage_, p[2], storageOccupant(p[3], p[4], moving.itemId, -1), moving);
            return r;
        }
        case 45: {  // withdraw a storage slot into the bag
            r[ItemReply::SOURCE] = p[0], r[ItemReply::STORAGE_TARGET] = p[1],
            r[ItemReply::STORAGE_ROW] = p[2], r[ItemReply::STORAGE_COLUMN] = p[3];
            PeerSlot moving = storage_[p[0]];
            moving.row = p[2], moving.column = p[3];
            storage_[p[0]] = PeerSlot{};
            place(bag_, p[1], bagOccupant(p[2], p[3], moving.itemId, -1), moving);
            return r;
        }
        case 46: {  // move within storage; onto its own slot only the place changes
            const int source = p[0], target = p[3];
            r[ItemReply::SOURCE] = p[0], r[ItemReply::STORAGE_TARGET] = p[3],
            r[ItemReply::STORAGE_ROW] = p[4], r[ItemReply::STORAGE_COLUMN] = p[5];
            PeerSlot moving = storage_[static_cast<size_t>(source)];
            moving.row = p[4], moving.column = p[5];
            if (source == target) {
                storage_[static_cast<size_t>(source)] = moving;
                return r;
            }
            const int occupant = storageOccupant(p[4], p[5], moving.itemId, source);
            storage_[static_cast<size_t>(source)] = PeerSlot{};
            place(storage_, target, occupant, moving);
            return r;
        }
        default:
            return reply(answerSize(type), 0);
    }
}

void PeerItems::setTradePartner(PeerItems* partner, int32_t partnerId) {
    partner_ = partner;
    partnerId_ = partnerId;
}

bool PeerItems::freeBagPlace(int32_t itemId, int& slot, int& row, int& column) const {
    const PeerItemFacts f = facts(itemId);
    slot = -1;
    for (int i = 0; i < BAG_SLOTS && slot < 0; ++i) {
        if (bag_[static_cast<size_t>(i)].itemId == 0) slot = i;
    }
    if (slot < 0) return false;
    for (int r = 0; r < PEER_BAG_ROWS; ++r) {
        for (int c = 0; c < PEER_BAG_COLUMNS; ++c) {
            if (r % 5 + f.height > 5 || c + f.width > PEER_BAG_COLUMNS) continue;
            if (bagOccupant(r, c, itemId, -1) >= 0) continue;
            row = r;
            column = c;
            return true;
        }
    }
    return false;
}

void PeerItems::completeTrade(const std::vector<PeerOffer>& given, int32_t moneyGiven,
                              const std::vector<PeerOffer>& taken, int32_t moneyTaken) {
    money_ = peerSum(money_, int64_t{moneyTaken} - moneyGiven);
    for (const PeerOffer& o : given) {
        if (o.bagSlot < 0 || o.bagSlot >= BAG_SLOTS) continue;
        PeerSlot& s = bag_[static_cast<size_t>(o.bagSlot)];
        s.count = peerSum(s.count, -int64_t{o.count});
        if (s.count < 1) s = PeerSlot{};
    }
    for (const PeerOffer& o : taken) {
        int slot = 0, row = 0, column = 0;
        if (!freeBagPlace(o.itemId, slot, row, column)) return;
        bag_[static_cast<size_t>(slot)] =
            PeerSlot{static_cast<uint8_t>(row), static_cast<uint8_t>(column), o.itemId, o.count};
    }
}

Bytes PeerItems::partnerOffer(uint8_t entry, uint8_t bagSlot, int32_t count, uint8_t row, uint8_t column) {
    if (partner_ == nullptr || !trading_ || entry >= 40 || bagSlot >= BAG_SLOTS) return {};
    const PeerSlot& s = partner_->bag(bagSlot);
    partnerOffers_.push_back({bagSlot, s.itemId, count});
    Bytes r = reply(ItemReply::TRADE_PUT_SIZE, 1);
    answerPut32(r, ItemReply::ID, partnerId_);
    r[ItemReply::KIND] = 1, r[ItemReply::SOURCE] = entry, r[ItemReply::TRADE_PUT_BAG_SLOT] = bagSlot,
    r[ItemReply::TRADE_PUT_ROW] = row, r[ItemReply::TRADE_PUT_COLUMN] = column;
    answerSlot(r, ItemReply::TRADE_PUT_RECORD, PeerSlot{row, column, s.itemId, count});
    return frameBytes(4, 24, r);
}

std::vector<Bytes> PeerItems::answerTrade(uint16_t type, const Bytes& p) {
    if (type == 23) {
        Bytes r = reply(ItemReply::TRADE_REQUEST_SIZE, 0);
        if (partner_ == nullptr || p.size() < 8 || p[0] != 2 || answerI32(p, 4) != partnerId_)
            return {frameBytes(4, 23, r)};
        // The partner takes it at once: the trade starts (the player asked, so byte 16 is the player).
        r[ItemReply::RESULT] = 1;
        r[ItemReply::KIND] = 3;
        answerPut32(r, ItemReply::TRADE_FIRST, partnerId_);
        answerPut32(r, ItemReply::TRADE_SECOND, actorId_);
        trading_ = true;
        ownOffers_.clear();
        partnerOffers_.clear();
        ownMoneyOffer_ = 0;
        return {frameBytes(4, 23, r)};
    }
    if (type == 24) {
        Bytes r = reply(ItemReply::TRADE_PUT_SIZE, 0);
        if (!trading_ || p.size() < 16) return {frameBytes(4, 24, r)};
        r[ItemReply::RESULT] = 1;
        if (p[0] == 255) {
            ownMoneyOffer_ = answerI32(p, 8);
            r[ItemReply::KIND] = 0xFF;
            answerPut32(r, ItemReply::TRADE_PUT_MONEY, ownMoneyOffer_);
            return {frameBytes(4, 24, r)};
        }
        const PeerSlot& s = bag_[p[1]];
        const int32_t count = answerI32(p, 4);
        ownOffers_.push_back({p[1], s.itemId, count});
        r[ItemReply::KIND] = 1, r[ItemReply::SOURCE] = p[14], r[ItemReply::TRADE_PUT_BAG_SLOT] = p[1],
        r[ItemReply::TRADE_PUT_ROW] = p[12], r[ItemReply::TRADE_PUT_COLUMN] = p[13];
        answerSlot(r, ItemReply::TRADE_PUT_RECORD, PeerSlot{p[12], p[13], s.itemId, count});
        return {frameBytes(4, 24, r)};
    }
    // 2/25: the player's acceptance (1) or cancel (0).
    if (!trading_ || p.size() < 2) return {};
    if (p[0] != 1) {
        trading_ = false;
        return {frameBytes(4, 25, reply(ItemReply::TRADE_STATE_SIZE, 0))};
    }
    std::vector<Bytes> frames;
    for (int32_t who : {actorId_, partnerId_}) {
        Bytes accepted = reply(ItemReply::TRADE_STATE_SIZE, 1);
        answerPut32(accepted, ItemReply::TRADE_STATE_ACTOR, who);
        frames.push_back(frameBytes(4, 25, accepted));
    }
    completeTrade(ownOffers_, ownMoneyOffer_, partnerOffers_, 0);
    partner_->completeTrade(partnerOffers_, 0, ownOffers_, ownMoneyOffer_);
    Bytes done = reply(ItemReply::TRADE_STATE_SIZE, 4);
    answerPut32(done, ItemReply::TRADE_STATE_MONEY, money_);
    done[ItemReply::TRADE_STATE_COUNT] = static_cast<uint8_t>(partnerOffers_.size());
    for (const PeerOffer& o : partnerOffers_) {
        Bytes entry(ItemReply::TRADE_STATE_ENTRY_SIZE, 0);
        answerPut32(entry, 4, o.itemId);
        answerPut32(entry, 8, o.count);
        done.insert(done.end(), entry.begin(), entry.end());
    }
    frames.push_back(frameBytes(4, 25, done));
    trading_ = false;
    return frames;
}

}  // namespace TestServer
