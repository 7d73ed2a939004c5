// The peer's answers to the item requests: each legal request changes the kept bag, storage, money,
// equipment and ground items the way the game server does, and its reply carries the outcome in the
// layout the client's handlers read. A refused request is answered with result 0 (reason 0, or the
// reason asked for), which frees the client's pending request and changes nothing.
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "tools/testserver/peerbytes.h"
#include "tools/testserver/peeritems.h"
#include "tools/testserver/peerreplies.h"

namespace TestServer {

namespace {

constexpr int PEER_BAG_ROWS = 15, PEER_BAG_COLUMNS = 8;
// A frame's length, group and type come before its payload.
constexpr size_t FRAME_HEAD = 8;
// A sold piece fetches this part of its price.
constexpr int32_t SELL_SHARE = 5;
// The item kind whose use gives the player back the pools its record names.
constexpr int16_t PEER_KIND_POTION = 1001;

// The reply size of each answered request type, 0 for the rest.
size_t answerSize(uint16_t type) {
    switch (type) {
        case 12:
            return PeerReply::EQUIP_SIZE;
        case 13:
            return PeerReply::USE_SIZE;
        case 14:
            return PeerReply::DROP_SIZE;
        case 15:
            return PeerReply::PICK_UP_SIZE;
        case 16:
            return PeerReply::MOVE_SIZE;
        case 17:
            return PeerReply::QUICK_SIZE;
        case 19:
            return PeerReply::BUY_SIZE;
        case 20:
            return PeerReply::SELL_SIZE;
        case 21:
            return PeerReply::DESTROY_SIZE;
        case 23:
            return PeerReply::TRADE_REQUEST_SIZE;
        case 24:
            return PeerReply::TRADE_PUT_SIZE;
        case 25:
            return PeerReply::TRADE_STATE_SIZE;
        case 39:
            return PeerReply::GATHER_SIZE;
        case 40:
            return PeerReply::PRODUCE_SIZE;
        case 44:
        case 45:
        case 46:
            return PeerReply::STORAGE_SIZE;
        case 50:
            return PeerReply::UPGRADE_SIZE;
        case 55:
            return PeerReply::STALL_OPEN_SIZE;
        case 56:
            return PeerReply::STALL_CONTENTS_SIZE;
        case 57:
            return PeerReply::STALL_REGISTER_SIZE;
        case 58:
            return PeerReply::STALL_TRADE_SIZE;
        default:
            return 0;
    }
}

// The bytes of each reply that name a slot, part, entry, row or column.
std::vector<size_t> indexBytes(uint16_t type) {
    switch (type) {
        case 13:
        case 14:
        case 20:
        case 21:
            return {PeerReply::SOURCE};
        case 12:
        case 50:
            return {PeerReply::SOURCE, 12};
        case 15:
            return {PeerReply::PICK_UP_SLOT, PeerReply::PICK_UP_ROW, PeerReply::PICK_UP_COLUMN};
        case 17:
            return {PeerReply::QUICK_VALUE, PeerReply::QUICK_SLOT};
        case 39:
            return {PeerReply::GATHER_TARGET, PeerReply::GATHER_ROW, PeerReply::GATHER_COLUMN};
        case 23:
        case 25:
        case 40:
        case 55:
        case 56:
            return {};
        default:  // 16, 19, 24, 44-46, 57, 58: source or entry, then target slot, row and column
            return {PeerReply::SOURCE, 12, 13, 14};
    }
}

// What others in view see of the player's items: 5/12 an item worn, 5/16 a part emptied, 5/13 an
// item used.
// A player's broadcast head: type 1 and the id, the rest zero.
Bytes playerHead(size_t size, int32_t id) {
    Bytes b(size, 0);
    peerPutI32(b, 0, 1);
    peerPutI32(b, 4, id);
    return b;
}

Bytes wornFrame(int32_t id, int32_t itemId, uint8_t part) {
    Bytes b = playerHead(16, id);
    peerPutI32(b, 8, itemId);
    b[12] = part;
    return frameBytes(5, 12, b);
}

Bytes partEmptiedFrame(int32_t id, uint8_t part) {
    Bytes b = playerHead(16, id);
    b[8] = 1;
    b[9] = part;
    return frameBytes(5, 16, b);
}

Bytes usedFrame(int32_t id, int32_t itemId) {
    Bytes b = playerHead(12, id);
    peerPutI32(b, 8, itemId);
    return frameBytes(5, 13, b);
}

}  // namespace

void putPeerSlot(Bytes& b, size_t at, const PeerSlot& s) {
    b[at + PeerReply::SLOT_ROW] = s.row;
    b[at + PeerReply::SLOT_COLUMN] = s.column;
    peerPutI32(b, at + PeerReply::SLOT_ITEM, s.itemId);
    peerPutI32(b, at + PeerReply::SLOT_COUNT, s.count);
}

Bytes groundItemFrame(uint8_t dropperType, int32_t dropperId, uint8_t source, uint8_t part, int32_t itemId,
                      int32_t count, int32_t groundId, float x, float z) {
    Bytes b(PeerReply::GROUND_SIZE, 0);
    peerPutI32(b, 0, dropperType);
    peerPutI32(b, 4, dropperId);
    b[PeerReply::GROUND_SOURCE] = source;
    b[PeerReply::GROUND_PART] = part;
    peerPutI32(b, PeerReply::GROUND_ITEM, itemId);
    peerPutI32(b, PeerReply::GROUND_COUNT, count);
    peerPutI32(b, PeerReply::GROUND_ID, groundId);
    peerPutF32(b, PeerReply::GROUND_X, x);
    peerPutF32(b, PeerReply::GROUND_Z, z);
    return frameBytes(5, 14, b);
}

Bytes partyLootFrame(int32_t looterId, int32_t groundId) {
    Bytes b = playerHead(PeerReply::PARTY_LOOT_SIZE, looterId);
    peerPutI32(b, PeerReply::PARTY_LOOT_GROUND_ID, groundId);
    return frameBytes(5, 15, b);
}

Bytes PeerItems::reply(size_t size, uint8_t result) const {
    Bytes b(size, 0);
    peerPutI32(b, PeerReply::TYPE, 1);
    peerPutI32(b, PeerReply::ID, actorId_);
    b[PeerReply::RESULT] = result;
    return b;
}

std::vector<Bytes> PeerItems::takeAway(int32_t itemId) {
    std::vector<Bytes> frames;
    for (int slot = 0; itemId != 0 && slot < BAG_SLOTS; ++slot) {
        if (bag_[static_cast<size_t>(slot)].itemId != itemId) continue;
        bag_[static_cast<size_t>(slot)] = PeerSlot{};
        Bytes r = reply(PeerReply::DESTROY_SIZE, 1);
        r[PeerReply::KIND] = 1, r[PeerReply::SOURCE] = static_cast<uint8_t>(slot);
        frames.push_back(frameBytes(4, 21, r));
    }
    return frames;
}

int PeerItems::takeForSkill(int16_t type, int32_t id, int32_t* restoreOuter) {
    for (int slot = 0; slot < BAG_SLOTS; ++slot) {
        PeerSlot& s = bag_[static_cast<size_t>(slot)];
        if (s.itemId == 0 || (type != 0 ? facts(s.itemId).kind != type : s.itemId != id)) continue;
        if (restoreOuter) *restoreOuter = facts(s.itemId).restoreOuter;
        takeFrom(s, 1);
        return slot;
    }
    return -1;
}

PeerItemNews PeerItems::takeNews() {
    PeerItemNews news = std::move(news_);
    news_ = PeerItemNews();
    return news;
}

bool PeerItems::merges(const PeerSlot& target, int32_t itemId, int32_t count) const {
    return target.itemId == itemId && facts(itemId).stackable && int64_t{target.count} + count <= STACK_LIMIT;
}

int PeerItems::occupant(const std::vector<PeerSlot>& slots, int row, int column, int32_t itemId,
                        int ignore) const {
    const PeerItemFacts f = facts(itemId);
    for (size_t i = 0; i < slots.size(); ++i) {
        const PeerSlot& s = slots[i];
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

void PeerItems::takeFrom(PeerSlot& slot, int32_t count) {
    slot.count = peerSum(slot.count, -int64_t{count});
    if (slot.count < 1) slot = PeerSlot{};
}

std::vector<Bytes> PeerItems::answer(const Request& request, bool refused) {
    const uint16_t type = request.type;
    const size_t size = answerSize(type);
    if (request.group != 2 || size == 0) return {};
    // Only the request in flight when a trade ended can cross its end.
    if (type != 25) tradeEndSent_ = false;
    if (lost_.erase(type) != 0) return {};
    const Bytes& p = request.payload;
    auto refusal = refusals_.find(type);
    if (refused || refusal != refusals_.end() || (type != 25 && p.size() < 2)) {
        Bytes r = reply(size, 0);
        if (refusal != refusals_.end()) {
            r[PeerReply::REASON] = refusal->second;
            refusals_.erase(refusal);
        }
        if (type == 50) r = upgradeRefusal(r, p);
        return {frameBytes(4, type, r)};
    }
    if (outOfRange_.erase(type) != 0) {
        // The reply the request would get, worked out on a copy so that nothing is applied, with
        // every slot, part, entry, row and column byte past its array.
        Bytes r = reply(size, 1);
        if (type != 23 && type != 24 && type != 25 && type < 55) {
            PeerItems trial = *this;
            trial.ground_ = std::make_shared<PeerGround>(*ground_);
            r = trial.answerRequest(type, p);
        }
        for (size_t at : indexBytes(type)) r[at] = 255;
        return {frameBytes(4, type, r)};
    }
    std::vector<Bytes> frames;
    switch (type) {
        case 23:
        case 24:
        case 25:
            frames = answerTrade(type, p);
            break;
        case 55:
        case 56:
        case 57:
        case 58:
            frames = answerStall(type, p);
            break;
        default:
            frames = {frameBytes(4, type, answerRequest(type, p))};
            break;
    }
    auto misplacing = misplaced_.find(type);
    if (misplacing != misplaced_.end() && !frames.empty() &&
        frames[0].size() > FRAME_HEAD + PeerReply::RESULT && frames[0][FRAME_HEAD + PeerReply::RESULT] == 1) {
        misplace(frames[0], type, misplacing->second);
        misplaced_.erase(misplacing);
    }
    return frames;
}

void PeerItems::misplace(Bytes& frame, uint16_t type, Misplace how) {
    // Each reply's place bytes (row, then column at the next byte) and its grid's rows and columns.
    std::vector<size_t> places;
    int rows = 0, columns = 0;
    switch (type) {
        case 24:
            places = {PeerReply::TRADE_PUT_ROW, PeerReply::TRADE_PUT_RECORD + PeerReply::SLOT_ROW};
            rows = 5, columns = 8;
            break;
        case 44:
        case 46:
            places = {PeerReply::STORAGE_ROW};
            rows = 10, columns = 6;
            break;
        case 56:
            for (size_t i = 0; i < STALL_ENTRIES; ++i) {
                const size_t record = PeerReply::STALL_RECORDS + PeerReply::SLOT_RECORD_SIZE * i;
                if (peerGetI32(frame, FRAME_HEAD + record + PeerReply::SLOT_ITEM) != 0)
                    places.push_back(record + PeerReply::SLOT_ROW);
            }
            rows = 8, columns = 8;
            break;
        case 57:
            places = {PeerReply::STALL_REGISTER_ROW};
            rows = 8, columns = 8;
            break;
        default:
            return;
    }
    for (size_t at : places) {
        if (FRAME_HEAD + at + 1 >= frame.size()) continue;
        frame[FRAME_HEAD + at] = static_cast<uint8_t>(how == Misplace::OFF_GRID ? rows : rows - 1);
        frame[FRAME_HEAD + at + 1] = static_cast<uint8_t>(how == Misplace::OFF_GRID ? 0 : columns - 1);
    }
}

Bytes PeerItems::answerEquipment(uint16_t type, const Bytes& p) {
    if (type == 12) {  // equip from a bag slot, another part or the mouse: the worn item goes onto the mouse
        int32_t item = 0;
        if (p[0] == 1) {
            item = bag_[p[1]].itemId;
            bag_[p[1]] = PeerSlot{};
        } else if (p[0] == 0 && p[1] < PARTS) {
            // The two weapon hands exchange this way, the second step coming from the mouse.
            item = equipment_[p[1]];
            equipment_[p[1]] = 0;
            news_.inView.push_back(partEmptiedFrame(actorId_, p[1]));
        } else if (p[0] == 2) {
            item = held_.itemId;
            held_ = PeerSlot{};
        } else {
            return reply(PeerReply::EQUIP_SIZE, 0);
        }
        Bytes r = reply(PeerReply::EQUIP_SIZE, 1);
        r[PeerReply::KIND] = p[0], r[PeerReply::SOURCE] = p[1], r[PeerReply::EQUIP_TARGET] = p[2];
        if (equipment_[p[2]] != 0) held_ = PeerSlot{0, 0, equipment_[p[2]], 1};
        equipment_[p[2]] = item;
        news_.inView.push_back(wornFrame(actorId_, equipment_[p[2]], p[2]));
        return r;
    }
    // 2/16 kind 0: a worn part into the bag, onto a stack of it or swapping the item there.
    const int part = p[1], target = p[2];
    Bytes r = reply(PeerReply::MOVE_SIZE, 1);
    r[PeerReply::KIND] = 0, r[PeerReply::SOURCE] = p[1], r[PeerReply::MOVE_TARGET] = p[2],
    r[PeerReply::MOVE_ROW] = p[3], r[PeerReply::MOVE_COLUMN] = p[4];
    peerPutI16(r, PeerReply::MOVE_COUNT, 1);
    const PeerSlot moving{p[3], p[4], equipment_[part], 1};
    place(bag_, target, occupant(bag_, p[3], p[4], moving.itemId, -1), moving);
    equipment_[part] = 0;
    news_.inView.push_back(partEmptiedFrame(actorId_, static_cast<uint8_t>(part)));
    return r;
}

Bytes PeerItems::answerMove(const Bytes& p) {
    const int kind = p[0], source = p[1], target = p[2];
    if (kind == 0) return answerEquipment(16, p);
    if (kind != 1) return reply(PeerReply::MOVE_SIZE, 0);
    const int32_t count = peerGetI32(p, 8);
    Bytes r = reply(PeerReply::MOVE_SIZE, 1);
    r[PeerReply::KIND] = p[0], r[PeerReply::SOURCE] = p[1], r[PeerReply::MOVE_TARGET] = p[2],
    r[PeerReply::MOVE_ROW] = p[3], r[PeerReply::MOVE_COLUMN] = p[4];
    peerPutI16(r, PeerReply::MOVE_COUNT, count);
    PeerSlot moving = bag_[static_cast<size_t>(source)];
    const bool partial = count > 0 && count < moving.count;
    const int32_t amount = partial ? count : moving.count;
    const int there = target == source ? -1 : occupant(bag_, p[3], p[4], moving.itemId, source);
    moving.row = p[3], moving.column = p[4], moving.count = amount;
    if (partial) {
        takeFrom(bag_[static_cast<size_t>(source)], amount);
    } else if (target != source) {
        bag_[static_cast<size_t>(source)] = PeerSlot{};
    }
    place(bag_, target, there, moving);
    return r;
}

// A refused upgrade: no attempt made (failure kind 2), nothing taken; it names the material's kind,
// the item's slot and the material's slot as the request gave them.
Bytes PeerItems::upgradeRefusal(Bytes r, const Bytes& p) {
    r[PeerReply::UPGRADE_FAILURE] = 2;
    if (p.size() >= 10) {
        r[PeerReply::KIND] = p[0], r[PeerReply::SOURCE] = p[8];
        r[PeerReply::UPGRADE_MATERIAL_SLOT] = p[9];
    }
    return r;
}

Bytes PeerItems::answerMaking(uint16_t type, const Bytes& p) {
    if (type == 39) {  // gather one into the named place: onto a stack of the gathered item with room
        // there, else into a free place through a free slot; any other place gets nothing (reason 0)
        const int target = p[6], row = p[7], column = p[8];
        const int there = occupant(bag_, row, column, GATHERED_ITEM, -1);
        const PeerItemFacts gathered = facts(GATHERED_ITEM);
        const bool stacks = there >= 0 && bag_[static_cast<size_t>(there)].itemId == GATHERED_ITEM &&
                            gathered.stackable && bag_[static_cast<size_t>(there)].count < STACK_LIMIT &&
                            bag_[static_cast<size_t>(there)].row == row &&
                            bag_[static_cast<size_t>(there)].column == column;
        const bool fits = row + gathered.height <= 15 && column + gathered.width <= 8;
        if (!stacks && (there >= 0 || !fits || bag_[static_cast<size_t>(target)].itemId != 0))
            return reply(PeerReply::GATHER_SIZE, 0);
        Bytes r = reply(PeerReply::GATHER_SIZE, 1);
        r[PeerReply::GATHER_TARGET] = p[6], r[PeerReply::GATHER_ROW] = p[7],
        r[PeerReply::GATHER_COLUMN] = p[8];
        peerPutI16(r, PeerReply::GATHER_COUNT, 1);
        peerPutI32(r, PeerReply::GATHER_ITEM, GATHERED_ITEM);
        if (stacks) {
            bag_[static_cast<size_t>(there)].count = peerSum(bag_[static_cast<size_t>(there)].count, 1);
        } else {
            bag_[static_cast<size_t>(target)] =
                PeerSlot{static_cast<uint8_t>(row), static_cast<uint8_t>(column), GATHERED_ITEM, 1};
        }
        return r;
    }
    if (type == 40) {  // produce: the materials (bag slot + 1 each) go, the recipe's item onto the mouse
        const auto recipe = products_.find(peerGetI32(p, 8));
        if (recipe == products_.end()) return reply(PeerReply::PRODUCE_SIZE, 0);
        const int32_t product = recipe->second;
        for (int i = 0; i < 6; ++i) {
            const int material = p[static_cast<size_t>(i)];
            if (material != 0 && material <= BAG_SLOTS) bag_[static_cast<size_t>(material - 1)] = PeerSlot{};
        }
        held_ = PeerSlot{0, 0, product, 1};
        Bytes r = reply(PeerReply::PRODUCE_SIZE, 1);
        putPeerSlot(r, PeerReply::PRODUCE_RECORD, held_);
        return r;
    }
    // 2/50 upgrade: material kind, the record, the target bag slot, the material's slot.
    const uint8_t materialKind = p[0];
    const int target = p[8], material = p[9];
    auto known = upgrades_.find(peerGetI32(p, 4));
    if (known == upgrades_.end()) return upgradeRefusal(reply(PeerReply::UPGRADE_SIZE, 0), p);
    const Upgrade upgrade = known->second;
    Bytes r = reply(PeerReply::UPGRADE_SIZE, upgrade.outcome == 0 ? 1 : 0);
    r[PeerReply::UPGRADE_FAILURE] = upgrade.outcome == 0 ? 0 : static_cast<uint8_t>(upgrade.outcome - 1);
    r[PeerReply::KIND] = materialKind, r[PeerReply::SOURCE] = p[8],
    r[PeerReply::UPGRADE_MATERIAL_SLOT] = p[9];
    peerPutI32(r, PeerReply::UPGRADE_NEW_ITEM, upgrade.newItemId);
    if (upgrade.outcome == 0) bag_[static_cast<size_t>(target)].itemId = upgrade.newItemId;
    if (upgrade.outcome == 2) bag_[static_cast<size_t>(target)] = PeerSlot{};
    if (materialKind == 1) {
        bag_[static_cast<size_t>(material)] = PeerSlot{};
    } else {
        held_ = PeerSlot{};
    }
    return r;
}

Bytes PeerItems::answerRequest(uint16_t type, const Bytes& p) {
    Bytes r = reply(answerSize(type), 1);
    switch (type) {
        case 12:
            return answerEquipment(type, p);
        case 13: {  // use: one is taken when the item is used up; others in view see it used
            if (p[0] != 1 && p[0] != 2) return reply(PeerReply::USE_SIZE, 0);
            PeerSlot& s = p[0] == 1 ? bag_[p[1]] : held_;
            r[PeerReply::KIND] = p[0], r[PeerReply::SOURCE] = p[1];
            news_.inView.push_back(usedFrame(actorId_, s.itemId));
            // A book teaches its skill as the client learns it from this reply (`check` judged it).
            if (const int32_t skill = facts(s.itemId).teaches; skill != 0) {
                const int index = teachBook(*skills_, skill, learned_);
                if (index >= 0) lesson_ = {index, skill, learned_.values[static_cast<size_t>(index)]};
            }
            // A potion's pools are the player's as soon as the client reads this reply.
            if (const PeerItemFacts f = facts(s.itemId); f.kind == PEER_KIND_POTION)
                restored_ = {f.restoreOuter, f.restoreInner};
            if (facts(s.itemId).usedUp) takeFrom(s, 1);
            return r;
        }
        case 14: {  // drop: money, a worn part or a bag slot (all of it or part of a stack)
            const int32_t count = peerGetI32(p, 4);
            r[PeerReply::KIND] = p[0], r[PeerReply::SOURCE] = p[1];
            peerPutI32(r, PeerReply::DROP_COUNT, count);
            const int32_t groundId = ground_->nextId++;
            peerPutI32(r, PeerReply::DROP_GROUND_ID, groundId);
            PeerGround::Item lying{0, count, actorId_};
            if (p[0] == 255) {
                money_ = peerSum(money_, -int64_t{count});
                lying.itemId = MONEY_ITEM;
            } else if (p[0] == 0) {
                lying = {equipment_[p[1]], 1, actorId_};
                equipment_[p[1]] = 0;
            } else if (p[0] == 1) {
                PeerSlot& s = bag_[p[1]];
                const bool part = facts(s.itemId).stackable && count < s.count;
                lying = {s.itemId, part ? count : s.count, actorId_};
                takeFrom(s, lying.count);
            } else {
                return reply(PeerReply::DROP_SIZE, 0);
            }
            ground_->items[groundId] = lying;
            news_.inView.push_back(groundItemFrame(1, actorId_, p[0] == 1 ? 1 : p[0], p[1], lying.itemId,
                                                   lying.count, groundId, x_, z_));
            return r;
        }
        case 15: {  // pick up into the named place: onto a stack lying there, else a new slot
            const int32_t groundId = peerGetI32(p, 0);
            auto it = ground_->items.find(groundId);
            if (it == ground_->items.end()) {
                Bytes refused = reply(PeerReply::PICK_UP_SIZE, 0);
                refused[PeerReply::REASON] = 1;
                return refused;
            }
            const PeerGround::Item item = it->second;
            ground_->items.erase(it);
            peerPutI32(r, PeerReply::PICK_UP_GROUND_ID, groundId);
            r[PeerReply::PICK_UP_SLOT] = p[4], r[PeerReply::PICK_UP_ROW] = p[5],
            r[PeerReply::PICK_UP_COLUMN] = p[6];
            putPeerSlot(r, PeerReply::PICK_UP_RECORD, PeerSlot{p[5], p[6], item.itemId, item.count});
            // Those in view lose the ground item; the looter's party reads whose it became.
            news_.inView.push_back(partyLootFrame(actorId_, groundId));
            news_.toParty.push_back(partyLootFrame(actorId_, groundId));
            if (item.itemId == MONEY_ITEM) {
                money_ = peerSum(money_, item.count);
                return r;
            }
            // The cell under the place decides, as the client's reply reads it.
            const int there = occupant(bag_, p[5], p[6], 0, -1);
            if (there >= 0) {
                bag_[static_cast<size_t>(there)].count =
                    peerSum(bag_[static_cast<size_t>(there)].count, item.count);
            } else {
                bag_[p[4]] = PeerSlot{p[5], p[6], item.itemId, item.count};
            }
            return r;
        }
        case 16:
            return answerMove(p);
        case 17:  // quick slot: kind and value echoed for the slot
            r[PeerReply::KIND] = p[1], r[PeerReply::QUICK_VALUE] = p[2], r[PeerReply::QUICK_SLOT] = p[0];
            return r;
        case 19: {  // buy from the NPC's goods, or from the shop every NPC keeps
            auto goods = npcGoods_.find({peerGetI32(p, 0), p[4]});
            auto common = shop_.find(p[4]);
            const ShopEntry* sold = goods != npcGoods_.end() ? &goods->second
                                    : common != shop_.end()  ? &common->second
                                                             : nullptr;
            const int32_t count = peerGetI32(p, 8);
            const bool reward = std::exchange(rewardBuy_, false);
            const int32_t price = reward ? 0 : sold == nullptr ? 0 : sold->price;
            if (sold == nullptr || int64_t{price} * count > money_ || (reward && count != 1))
                return reply(PeerReply::BUY_SIZE, 0);
            r[PeerReply::SOURCE] = p[4], r[PeerReply::BUY_TARGET] = p[5], r[PeerReply::BUY_ROW] = p[6],
            r[PeerReply::BUY_COLUMN] = p[7];
            const PeerSlot bought{p[6], p[7], sold->itemId, count};
            putPeerSlot(r, PeerReply::BUY_RECORD, bought);
            money_ = peerSum(money_, -int64_t{price} * count);
            peerPutI32(r, PeerReply::BUY_MONEY, money_);
            place(bag_, p[5], occupant(bag_, p[6], p[7], bought.itemId, -1), bought);
            return r;
        }
        case 20: {  // sell a bag slot (part of a stack or all of it), or the whole loose item on the mouse
            if (p[4] != 1 && (p[4] != 2 || held_.itemId == 0)) return reply(PeerReply::SELL_SIZE, 0);
            PeerSlot& s = p[4] == 1 ? bag_[p[5]] : held_;
            const int32_t count = peerGetI32(p, 8);
            const int32_t sold = p[4] == 1 && facts(s.itemId).stackable && count < s.count ? count : s.count;
            // A piece sells for a fifth of its price: the unit price the bag's tooltip shows while
            // the shop is open.
            money_ = peerSum(money_, int64_t{facts(s.itemId).price / SELL_SHARE} * sold);
            r[PeerReply::KIND] = p[4], r[PeerReply::SOURCE] = p[5];
            peerPutI32(r, PeerReply::SELL_MONEY, money_);
            peerPutI16(r, PeerReply::SELL_COUNT, sold);
            takeFrom(s, sold);
            return r;
        }
        case 21:  // destroy a bag slot
            if (p[0] != 1) return reply(PeerReply::DESTROY_SIZE, 0);
            r[PeerReply::KIND] = 1, r[PeerReply::SOURCE] = p[1];
            bag_[p[1]] = PeerSlot{};
            return r;
        case 39:
        case 40:
        case 50:
            return answerMaking(type, p);
        case 44: {  // deposit a bag slot, or the loose item on the mouse, into storage
            if (p[0] != 1 && (p[0] != 2 || held_.itemId == 0)) return reply(PeerReply::STORAGE_SIZE, 0);
            r[PeerReply::KIND] = p[0], r[PeerReply::SOURCE] = p[1], r[PeerReply::STORAGE_TARGET] = p[2],
            r[PeerReply::STORAGE_ROW] = p[3], r[PeerReply::STORAGE_COLUMN] = p[4];
            PeerSlot& source = p[0] == 1 ? bag_[p[1]] : held_;
            PeerSlot moving = source;
            moving.row = p[3], moving.column = p[4];
            source = PeerSlot{};
            place(storage_, p[2], occupant(storage_, p[3], p[4], moving.itemId, -1), moving);
            return r;
        }
        case 45: {  // withdraw a storage slot into the bag
            r[PeerReply::SOURCE] = p[0], r[PeerReply::STORAGE_TARGET] = p[1],
            r[PeerReply::STORAGE_ROW] = p[2], r[PeerReply::STORAGE_COLUMN] = p[3];
            PeerSlot moving = storage_[p[0]];
            moving.row = p[2], moving.column = p[3];
            storage_[p[0]] = PeerSlot{};
            place(bag_, p[1], occupant(bag_, p[2], p[3], moving.itemId, -1), moving);
            return r;
        }
        case 46: {  // move within storage; onto its own slot only the place changes
            const int source = p[0], target = p[3];
            r[PeerReply::SOURCE] = p[0], r[PeerReply::STORAGE_TARGET] = p[3],
            r[PeerReply::STORAGE_ROW] = p[4], r[PeerReply::STORAGE_COLUMN] = p[5];
            PeerSlot moving = storage_[static_cast<size_t>(source)];
            moving.row = p[4], moving.column = p[5];
            if (source == target) {
                storage_[static_cast<size_t>(source)] = moving;
                return r;
            }
            const int there = occupant(storage_, p[4], p[5], moving.itemId, source);
            storage_[static_cast<size_t>(source)] = PeerSlot{};
            place(storage_, target, there, moving);
            return r;
        }
        default:
            return reply(answerSize(type), 0);
    }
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
            if (occupant(bag_, r, c, itemId, -1) >= 0) continue;
            row = r;
            column = c;
            return true;
        }
    }
    return false;
}

}  // namespace TestServer
