/*
 * Checks a player's item requests against a mirror of what that player owns, and fills the item,
 * shop and recipe facts the checks rely on. `load` sets the mirror from a character's blocks;
 * `check` then lets a group 2 request through to `checkRequest` only if its payload is long
 * enough, and records a fault as text. Places in the bag and storage grids go through
 * `checkPlace`, which needs the item sizes taken from the item table. The loaders in the second
 * half parse that table, the NPC table and the recipe text, and report a damaged input as an error
 * string.
 */
#include "tools/testserver/peeritems.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "tools/testserver/peerbytes.h"

namespace TestServer {

namespace {

// Slots of 12 bytes (a word, row, column, item id, count) from `at`; as many as the block holds.
void readPeerSlots(const Bytes& block, size_t at, std::vector<PeerSlot>& slots) {
    // Only whole slots are read, and slots past the end of the block keep their empty value. A
    // block of 30 bytes read from offset 4 gives two slots, since the second ends at 28 and a
    // third would end at 40.
    for (size_t i = 0; i < slots.size() && at + 12 * (i + 1) <= block.size(); ++i) {
        const size_t s = at + 12 * i;
        slots[i] = PeerSlot{block[s + 2], block[s + 3], peerGetI32(block, s + 4), peerGetI32(block, s + 8)};
    }
}

// The fixed payload size of each item request the peer judges.
size_t itemRequestSize(uint16_t type) {
    // The sizes are minimums that cover the highest byte `checkRequest` reads for the type, which
    // is why it indexes the payload without further tests. A new case there needs its size here: 0
    // means the type is not judged, and `check` then reports no fault.
    switch (type) {
        case 12:
            return 3;
        case 13:
        case 14:
        case 23:
            return 8;
        case 15:
        case 16:
        case 19:
        case 20:
        case 39:
        case 40:
        case 50:
        case 57:
        case 58:
            return 12;
        case 55:
            return 32;
        case 56:
            return 4;
        case 17:
            return 3;
        case 21:
            return 2;
        case 24:
            return 16;
        case 44:
            return 5;
        case 45:
            return 4;
        case 46:
            return 6;
        default:
            return 0;
    }
}

}  // namespace

// The containers, purse, hand and links are emptied first, so a block the character lacks leaves
// its part empty instead of keeping an earlier character's goods.
void PeerItems::load(const DemoCharacter& character) {
    bag_.assign(BAG_SLOTS, PeerSlot{});
    storage_.assign(STORAGE_SLOTS, PeerSlot{});
    money_ = 0;
    held_ = PeerSlot{};
    std::memset(links_, 0, sizeof links_);
    for (const auto& [name, block] : character.worldBlocks) {
        // The bag's slots begin at the first byte of their block, while the stored ones follow a
        // 4-byte lead.
        if (name == "bag") readPeerSlots(block, 0, bag_);
        if (name == "stored") readPeerSlots(block, 4, storage_);
        if (name == "money") money_ = peerGetI32(block, 0);
        if (name == "skills") learned_.load(block);
    }
    // Worn item ids lie 12 bytes apart in the character info, so part 2 is read at 76 + 24 = 100.
    for (int part = 0; part < PARTS; ++part) equipment_[part] = peerGetI32(character.info, 76 + 12 * part);
}

// An id without facts gets default ones, and the lookup adds nothing to the map. Callers that must
// tell an unknown item from a known one ask `facts_` directly, as the equip check does.
PeerItemFacts PeerItems::facts(int32_t id) const {
    auto it = facts_.find(id);
    return it == facts_.end() ? PeerItemFacts() : it->second;
}

// Returns an empty string for a request that is fine or not judged. A fault is prefixed with the
// request's name, kept in `faults_` and returned. The length test has to come first, because
// `checkRequest` reads the payload unguarded.
std::string PeerItems::check(const Request& request) {
    if (request.group != 2 || itemRequestSize(request.type) == 0) return {};
    std::string fault = request.payload.size() < itemRequestSize(request.type)
                            ? std::string("short payload")
                            : checkRequest(request.type, request.payload);
    if (!fault.empty()) {
        fault = request.name + ": " + fault;
        faults_.push_back(fault);
    }
    return fault;
}

// Tests whether an item fits with its upper left corner at row and column: first the grid's edges,
// then the item in the target slot, then the other items whose cells it would cover. `ignore` is
// the slot the item is leaving, whose cells count as free, or -1 when it comes from elsewhere. The
// caller must have checked that `target` is inside `slots`.
std::string PeerItems::checkPlace(const std::vector<PeerSlot>& slots, int rows, int columns, int ignore,
                                  int target, int row, int column, int32_t itemId, int32_t count) const {
    const PeerItemFacts f = facts(itemId);
    // An item 2 wide at column 7 of the 8-column bag reaches 9 and is refused; at column 6 it just
    // fits.
    if (row + f.height > rows || column + f.width > columns) return "off the grid";
    const PeerSlot& there = slots[static_cast<size_t>(target)];
    if (target != ignore && there.itemId != 0) {
        // The sum is taken in 64 bits because `count` can come straight from the payload, and a
        // huge value would overflow 32 bits before the comparison.
        if (there.itemId == itemId && f.stackable && int64_t{there.count} + count > STACK_LIMIT)
            return "a stack past " + std::to_string(STACK_LIMIT);
        // Onto a stack of the same item, or a swap with the item there.
        return {};
    }
    // Reached only when the target slot is empty or is the one being left, so anything found here
    // is a different item covering the wanted cells.
    return occupant(slots, row, column, itemId, ignore) >= 0 ? "onto an occupied place" : "";
}

// Returns the first rule the request breaks, or an empty string. No goods are moved here; the one
// thing a passing request records is its quick-slot link.
std::string PeerItems::checkRequest(uint16_t type, const Bytes& p) {
    // A slot past the bag reads as empty, so "no item there" also covers bad slot numbers. Only
    // the upper bound is tested, so a negative slot must not be passed.
    auto bagItem = [&](int slot) { return slot < BAG_SLOTS ? bag_[static_cast<size_t>(slot)].itemId : 0; };
    switch (type) {
        case 12: {  // equip: source, slot, part
            const int part = p[2];
            if (part >= PARTS) return "no such part";
            // A part wears one piece, and the answer moves the whole bag slot or hand onto it: a stack
            // is refused, as the client's rules refuse to ask.
            if (p[0] == 2)
                return held_.count > 1 ? "a hand of " + std::to_string(held_.count) + " pieces to wear" : "";
            int32_t item = 0, pieces = 1;
            // Source 0 is a worn part and 1 a bag slot; with another source `item` stays 0 and the
            // request is refused below.
            if (p[0] == 0) item = p[1] < PARTS ? equipment_[p[1]] : 0;
            if (p[0] == 1) item = bagItem(p[1]);
            if (item == 0) return "no item there";
            // The index is in range here, because a nonzero `item` from source 1 means `bagItem`
            // accepted the slot.
            if (p[0] == 1) pieces = bag_[p[1]].count;
            // Parts 7 and 8 are a pair that shares one part number in the facts, as are 9 and 10.
            // An item whose facts say 7 may go on 8, and one for part 10 must say 9.
            const int wanted = (part == 7 || part == 8) ? 7 : (part == 9 || part == 10) ? 9 : part;
            // An item the peer was told nothing about has no part to judge.
            if (facts_.count(item) != 0 && facts(item).part != wanted) return "the wrong part";
            if (pieces > 1) return "a stack of " + std::to_string(pieces) + " pieces to wear";
            return {};
        }
        case 13: {  // use: source, slot
            if (p[0] == 1 && bagItem(p[1]) == 0) return "no item there";
            const int32_t item = p[0] == 1 ? bagItem(p[1]) : p[0] == 2 ? held_.itemId : 0;
            // An item that teaches nothing gives 0 and skips the book rules, so ordinary items
            // pass once they are known to be there.
            const int32_t skill = item != 0 ? facts(item).teaches : 0;
            const int refusal = skill != 0 ? bookRefusal(*skills_, skill, learned_) : 0;
            // The game's notice for it names why the client should not have asked.
            if (refusal != 0)
                return "a book the player may not learn (notice " + std::to_string(refusal) + ")";
            return {};
        }
        case 21:  // destroy: source, slot
            if (p[0] == 1 && bagItem(p[1]) == 0) return "no item there";
            return {};
        case 14: {  // drop: source, slot, count
            const int32_t count = peerGetI32(p, 4);
            // Source 255 stands for money, with the amount in the count field; it must be above 0
            // and within the purse.
            if (p[0] == 255) return count <= 0 || count > money_ ? "money beyond the purse" : "";
            if (p[0] == 0) return p[1] >= PARTS || equipment_[p[1]] == 0 ? "no worn item there" : "";
            if (p[0] != 1) return {};
            if (bagItem(p[1]) == 0) return "no item there";
            if (!facts(bagItem(p[1])).droppable) return "an item that is not dropped";
            return {};
        }
        case 15:  // pick up: ground id, slot, row, column
            if (p[4] >= BAG_SLOTS || p[5] >= 15 || p[6] >= 8) return "a place outside the bag";
            return {};
        case 16: {  // move: kind, source, target, row, column, count
            const int source = p[1], target = p[2];
            if (p[0] == 0) {
                if (source >= PARTS || equipment_[source] == 0) return "no worn item there";
                if (target >= BAG_SLOTS) return "a slot outside the bag";
                // The source number indexes the worn parts, not the bag, so no bag slot is exempt
                // and -1 is passed; a worn piece counts as 1.
                return checkPlace(bag_, 15, 8, -1, target, p[3], p[4], equipment_[source], 1);
            }
            if (p[0] != 1) return {};
            const int32_t count = peerGetI32(p, 8);
            if (bagItem(source) == 0) return "no item there";
            if (target >= BAG_SLOTS) return "a slot outside the bag";
            if (count <= 0 || count > bag_[static_cast<size_t>(source)].count)
                return "more than the slot holds";
            // Part of a stack leaves the rest where it lay: its place is not free for the part.
            const bool whole = count == bag_[static_cast<size_t>(source)].count;
            // This must come before `checkPlace`: with -1 as `ignore`, the slot's own stack would
            // look like a matching stack to add to and could pass.
            if (!whole && target == source) return "a split onto its own slot";
            return checkPlace(bag_, 15, 8, whole ? source : -1, target, p[3], p[4], bagItem(source), count);
        }
        case 17: {  // quick slot: slot, kind, value
            const int slot = p[0], kind = p[1];
            if (slot >= QUICK_SLOTS || kind > 5) return "no such link";
            // A link of another kind replaces whatever item the slot held, so the old item is
            // forgotten and may be linked elsewhere.
            if (kind != 1) {
                links_[slot] = 0;
                return {};
            }
            const int32_t item = bagItem(p[2]);
            if (item == 0) return "no item there";
            if (!facts(item).linkable) return "an item that is not linked";
            // Links are compared by item id, not by bag slot, so a second stack of an already
            // linked item is refused too.
            for (int32_t linked : links_) {
                if (linked == item) return "an item linked twice";
            }
            // Remembered at once, as later link requests are judged against it.
            links_[slot] = item;
            return {};
        }
        case 19:  // buy: npc, entry, target, row, column, count
            if (p[5] >= BAG_SLOTS || p[6] >= 15 || p[7] >= 8) return "a place outside the bag";
            if (peerGetI32(p, 8) <= 0) return "no count";
            return {};
        case 39:  // gather: the target place at 6, 7 and 8
            if (p[6] >= BAG_SLOTS || p[7] >= 15 || p[8] >= 8) return "a place outside the bag";
            return {};
        case 40:  // produce: six materials (bag slot + 1), the product at 8
            for (size_t i = 0; i < 6; ++i) {
                // A 0 byte means that material place is unused, and 1 means bag slot 0, so the
                // subtraction never goes below 0.
                if (p[i] != 0 && bagItem(p[i] - 1) == 0) return "a material that is not there";
            }
            return {};
        case 50:  // upgrade: the material's kind, the record, the target slot, the material's slot
            if (bagItem(p[8]) == 0) return "no item to upgrade";
            // Kind 1 takes the material from the bag, where it must be a different slot from the
            // item being upgraded. Kind 2 has no bag slot to check.
            if (p[0] == 1 && (bagItem(p[9]) == 0 || p[9] == p[8])) return "no material there";
            if (p[0] != 1 && p[0] != 2) return "a material from nowhere";
            return {};
        case 58:  // stall buy: seller, entry, target, row, column, count
            if (p[5] >= BAG_SLOTS || p[6] >= 15 || p[7] >= 8) return "a place outside the bag";
            if (peerGetI32(p, 8) <= 0) return "no count";
            return {};
        case 20:  // sell: npc, source, slot
            if (p[4] == 1 && bagItem(p[5]) == 0) return "no item there";
            if (p[4] == 2 && held_.itemId == 0) return "nothing on the mouse";
            return {};
        case 23:
            return {};
        case 24: {  // trade offer: source, slot, count, money
            const int32_t count = peerGetI32(p, 4), money = peerGetI32(p, 8);
            // Unlike a drop, an offer of 0 money passes; only a negative sum or one above the
            // purse is refused.
            if (p[0] == 255) return money < 0 || money > money_ ? "money beyond the purse" : "";
            if (p[0] != 1) return "an offer from nowhere";
            if (bagItem(p[1]) == 0) return "no item there";
            if (count <= 0 || count > bag_[p[1]].count) return "more than the slot holds";
            return {};
        }
        case 44: {  // deposit: source, slot, target, row, column
            // The fee is tested before anything else, so a purse of 4 is refused whatever is being
            // deposited.
            if (money_ < 5) return "no fee";
            if (p[0] != 1 && p[0] != 2) return {};
            // A bag slot out of range falls back to the hand only to keep the index valid; the
            // next test refuses that request before `moving` is used.
            const PeerSlot& moving = p[0] == 1 && p[1] < BAG_SLOTS ? bag_[p[1]] : held_;
            if (p[0] == 1 && bagItem(p[1]) == 0) return "no item there";
            if (p[0] == 2 && held_.itemId == 0) return "nothing on the mouse";
            if (p[2] >= STORAGE_SLOTS) return "a slot outside storage";
            // The item comes from the bag or the hand, so no storage slot is being vacated and -1
            // is passed.
            return checkPlace(storage_, 10, 6, -1, p[2], p[3], p[4], moving.itemId, moving.count);
        }
        case 45: {  // withdraw: storage slot, target, row, column
            if (p[0] >= STORAGE_SLOTS || storage_[p[0]].itemId == 0) return "no item there";
            if (p[1] >= BAG_SLOTS) return "a slot outside the bag";
            return checkPlace(bag_, 15, 8, -1, p[1], p[2], p[3], storage_[p[0]].itemId, storage_[p[0]].count);
        }
        case 46: {  // storage move: source, its row and column, target, row, column
            if (p[0] >= STORAGE_SLOTS || storage_[p[0]].itemId == 0) return "no item there";
            if (p[3] >= STORAGE_SLOTS) return "a slot outside storage";
            // The whole slot moves within one grid, so the source is ignored and the item may
            // overlap its old cells. The source's row and column in bytes 1 and 2 are not
            // consulted.
            return checkPlace(storage_, 10, 6, p[0], p[3], p[4], p[5], storage_[p[0]].itemId,
                              storage_[p[0]].count);
        }
        // Types 55, 56 and 57 have a size but no case, so only their payload length is judged.
        default:
            return {};
    }
}

}  // namespace TestServer

namespace TestServer {

namespace {

constexpr size_t PEER_ITEM_RECORD = 1016, PEER_ITEM_ENTRY = 8, PEER_ITEM_ENTRY_COUNT = 1013,
                 PEER_ITEM_SKILL = 1000;
// The name fills bytes 0 to 255 of a record and the id follows directly, hence the same number for
// a size and an offset.
constexpr size_t PEER_ITEM_NAME_SIZE = 256, PEER_ITEM_ID = 256, PEER_ITEM_RESTORE_OUTER = 868,
                 PEER_ITEM_RESTORE_INNER = 880;
constexpr int PEER_ITEM_KIND_BOOK = 1002;
// The goods take 60 entries of 12 bytes from offset 28 and so end at 748, inside the 852-byte
// record.
constexpr size_t PEER_NPC_RECORD = 852, PEER_NPC_GOODS = 28, PEER_NPC_GOODS_SIZE = 12,
                 PEER_NPC_GOODS_COUNT = 60;

// Hands each record of the item table (1016 bytes, then the 8-byte entries its byte 1013 counts) to
// `visit` with its offset. The reason when a record is cut short or its entries run past the end
// (the records before it were visited), empty when the table is whole.
template <class Visit>
std::string walkPeerItemRecords(const Bytes& table, Visit visit) {
    for (size_t at = 0; at < table.size();) {
        if (table.size() - at < PEER_ITEM_RECORD)
            return "item table: a record cut short at byte " + std::to_string(at);
        const uint8_t* r = table.data() + at;
        // A count of 3 adds 24 bytes, which puts the next record 1040 bytes after this one.
        const size_t entries = r[PEER_ITEM_ENTRY_COUNT] * PEER_ITEM_ENTRY;
        // Tested before `visit`, so visitors may read any field of the record without bounds
        // checks of their own.
        if (table.size() - at - PEER_ITEM_RECORD < entries)
            return "item table: entries past the end at byte " + std::to_string(at);
        visit(r, at);
        at += PEER_ITEM_RECORD + entries;
    }
    return {};
}

}  // namespace

// Both tables are checked for size before the first `setItem`, so a failure returns false with
// `items` unchanged. `error` may be null.
bool loadPeerItemTables(PeerItems& items, const Bytes& itemTable, const Bytes& npcTable, std::string* error) {
    auto fail = [error](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    std::map<int32_t, PeerItemFacts> facts;
    const std::string cut = walkPeerItemRecords(itemTable, [&](const uint8_t* r, size_t at) {
        PeerItemFacts f;
        f.price = peerGetI32(itemTable, at + 800);
        f.stackable = r[804] == 1;
        f.droppable = r[805] != 0;
        f.part = r[806];
        // A stored width or height of 0 counts as 1, so an item always takes up at least one cell
        // in `checkPlace`.
        f.width = r[807] == 0 ? 1 : r[807];
        f.height = r[808] == 0 ? 1 : r[808];
        f.linkable = r[996] != 0;
        // Potions, books, talismans, food and the resets (kinds 1001 to 1007) go one per use.
        const int kind = static_cast<int16_t>(r[784] | r[785] << 8);
        f.usedUp = kind >= 1001 && kind <= 1007;
        f.kind = static_cast<int16_t>(kind);
        f.restoreOuter = peerGetI32(itemTable, at + PEER_ITEM_RESTORE_OUTER);
        f.restoreInner = peerGetI32(itemTable, at + PEER_ITEM_RESTORE_INNER);
        // Only books get a skill to teach; for other kinds the field is left at its default, so
        // the use check does not take them for books.
        if (kind == PEER_ITEM_KIND_BOOK) f.teaches = peerGetI32(itemTable, at + PEER_ITEM_SKILL);
        // When an id occurs twice, the later record wins.
        facts[peerGetI32(itemTable, at + PEER_ITEM_ID)] = f;
    });
    if (!cut.empty()) return fail(cut);
    if (npcTable.size() % PEER_NPC_RECORD != 0)
        return fail("NPC table: " + std::to_string(npcTable.size()) +
                    " bytes are no whole number of records");
    for (const auto& [id, f] : facts) items.setItem(id, f);
    for (size_t at = 0; at < npcTable.size(); at += PEER_NPC_RECORD) {
        // The row number is a signed 16-bit value, low byte first, and goods are filed under one
        // less: bytes 44 and 1 give 300, filed as 299.
        const int32_t row = static_cast<int16_t>(npcTable[at] | npcTable[at + 1] << 8);
        for (size_t i = 0; i < PEER_NPC_GOODS_COUNT; ++i) {
            const int32_t item = peerGetI32(npcTable, at + PEER_NPC_GOODS + PEER_NPC_GOODS_SIZE * i + 4);
            // Empty entries are skipped without closing the gap, so the goods after them keep
            // their entry number `i`.
            if (item == 0) continue;
            auto known = facts.find(item);
            // Goods missing from the item table are still offered, at price 0.
            items.setNpcGoods(row - 1, static_cast<int>(i), item,
                              known == facts.end() ? 0 : known->second.price);
        }
    }
    return true;
}

// Maps recipe ids to item ids by matching the quoted product name against the item table's names.
// It returns false at the first name not found; products set before that line stay set.
bool loadPeerProducts(PeerItems& items, const Bytes& productText, const Bytes& itemTable,
                      std::string* error) {
    auto fail = [error](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    std::map<std::string, int32_t> byName;
    const std::string cut = walkPeerItemRecords(itemTable, [&](const uint8_t* r, size_t at) {
        const char* name = reinterpret_cast<const char*>(r);
        // A name that fills all 256 bytes has no terminator, so the length is capped. `emplace`
        // keeps the first of several items with the same name.
        byName.emplace(std::string(name, strnlen(name, PEER_ITEM_NAME_SIZE)),
                       peerGetI32(itemTable, at + PEER_ITEM_ID));
    });
    if (!cut.empty()) return fail(cut);
    const std::string text(productText.begin(), productText.end());
    int32_t recipe = 0;
    bool hasRecipe = false;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        // A last line without a newline ends at the text's end; `at` then passes the size and the
        // loop stops.
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("ID ", 0) == 0) {
            const long long id = std::strtoll(line.c_str() + 3, nullptr, 10);
            // Clamped before narrowing, so an oversized number becomes the nearest 32-bit limit
            // instead of wrapping to another recipe's id.
            recipe = static_cast<int32_t>(std::clamp<long long>(id, INT32_MIN, INT32_MAX));
            hasRecipe = true;
        } else if (line.rfind("PRODUCT ", 0) == 0 && hasRecipe) {
            // The first and last quotes bound the name, so quotes inside it survive. With fewer
            // than two quotes the name is empty.
            const size_t open = line.find('"'), close = line.rfind('"');
            const std::string name = open != std::string::npos && close > open
                                         ? line.substr(open + 1, close - open - 1)
                                         : std::string();
            auto item = byName.find(name);
            if (item == byName.end())
                return fail("product " + std::to_string(recipe) + ": no item named \"" + name + "\"");
            items.setProduct(recipe, item->second);
            // An ID line is used up by its first PRODUCT line; further ones are ignored until the
            // next ID.
            hasRecipe = false;
        }
    }
    return true;
}

// Keys are the row numbers as stored, not lowered by one as in the goods filed by
// `loadPeerItemTables`.
std::map<int32_t, uint8_t> peerNpcKinds(const Bytes& npcTable) {
    constexpr size_t PEER_NPC_KIND = 22;
    std::map<int32_t, uint8_t> kinds;
    // Only whole records are read and a shorter tail is ignored. `at` never passes the table's
    // size, so the unsigned subtraction cannot wrap.
    for (size_t at = 0; npcTable.size() - at >= PEER_NPC_RECORD; at += PEER_NPC_RECORD)
        kinds[static_cast<int16_t>(npcTable[at] | npcTable[at + 1] << 8)] = npcTable[at + PEER_NPC_KIND];
    return kinds;
}

std::map<int32_t, std::string> peerNpcNames(const Bytes& npcTable) {
    constexpr size_t PEER_NPC_NAME = 2, PEER_NPC_NAME_SIZE = 18;
    std::map<int32_t, std::string> names;
    for (size_t at = 0; npcTable.size() - at >= PEER_NPC_RECORD; at += PEER_NPC_RECORD) {
        const auto first = npcTable.begin() + static_cast<std::ptrdiff_t>(at + PEER_NPC_NAME);
        // The name ends at its first zero byte, or after 18 characters when there is none.
        const auto end = std::find(first, first + PEER_NPC_NAME_SIZE, uint8_t{0});
        names[static_cast<int16_t>(npcTable[at] | npcTable[at + 1] << 8)] = std::string(first, end);
    }
    return names;
}

}  // namespace TestServer
