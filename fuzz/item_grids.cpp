// The item rules over a bag, storage, quick-slot links and trade and stall lists as the server may
// send them: any place bytes, item ids, counts and slot numbers. Grids must hold only slot numbers
// that exist, every copy and writer must stay inside its block, and the finders must name places
// inside the bag.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "imbrel/data/item.h"
#include "imbrel/data/tablecore.h"
#include "imbrel/session/itemactions.h"
#include "imbrel/session/nethandler.h"
#include "imbrel/session/screenlessitemservices.h"
#include "vantrel/net/vpacket.h"

namespace {

// Items 1 to 8: footprints from 1 x 1 to 4 x 4, odd ids stackable, every job.
std::vector<uint8_t> fuzzItemTable() {
    std::vector<uint8_t> all;
    for (int32_t id = 1; id <= 8; ++id) {
        std::vector<uint8_t> r(ItemData::RECORD_SIZE, 0);
        RecordBytes::putI32(r.data(), ItemData::ID, id);
        r[ItemData::STACKABLE] = id % 2;
        r[ItemData::DROPPABLE] = 1;
        r[ItemData::WIDTH] = static_cast<uint8_t>(1 + id % 4);
        r[ItemData::HEIGHT] = static_cast<uint8_t>(1 + (id / 2) % 4);
        r[ItemData::QUICK_SLOT] = 1;
        for (size_t job = 0; job < 5; ++job) r[ItemData::CLASS_FLAGS + job] = 1;
        all.insert(all.end(), r.begin(), r.end());
    }
    return all;
}

class FuzzItemServices : public ScreenlessItemServices {
public:
    ItemSlot* shopEntries() override { return shop; }
    bool tradeShown() const override { return true; }
    TradeOffer* tradeOffers(int side) override { return offers[side & 1]; }
    bool stallShown() const override { return true; }
    bool stallOpen() const override { return true; }
    StallEntry* stallEntries() override { return stall; }
    ItemSlot* questItems() override { return quest; }
    ItemSlot shop[SHOP_ENTRIES]{};
    TradeOffer offers[2][TRADE_ENTRIES]{};
    StallEntry stall[STALL_ENTRIES]{};
    ItemSlot quest[QUEST_ITEM_ENTRIES]{};
};

// Takes the next `size` bytes of the input into `out`; what is missing stays zero.
class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    void take(void* out, size_t size) {
        std::memset(out, 0, size);
        const size_t n = size < size_ - at_ ? size : size_ - at_;
        if (n) std::memcpy(out, data_ + at_, n);
        at_ += n;
    }
    uint8_t byte() {
        uint8_t b;
        take(&b, 1);
        return b;
    }

private:
    const uint8_t* data_;
    size_t size_, at_ = 0;
};

// Item ids kept to the table's eight (and 0), so the grids have footprints to draw.
void tameIds(ItemSlot* slots, int count) {
    for (int i = 0; i < count; ++i)
        slots[i].itemId = static_cast<int32_t>(static_cast<uint32_t>(slots[i].itemId) % 9);
}

void checkGrid(const ItemActionManager& items, int limit) {
    for (int c = 0; c < ItemActionManager::BAG_CELLS; ++c) {
        if (items.bagCell(c) > limit || items.trialBagCell(c) > limit) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    static const std::vector<uint8_t> table = fuzzItemTable();
    static const bool loaded = [] {
        setTableFileSource([](const std::string&, std::vector<uint8_t>& bytes) {
            bytes = table;
            return true;
        });
        NetHandler::instance().setPacketSink([](Vantrel::Packet* p) {
            delete p;
            return true;
        });
        return loadItemTable("items");
    }();
    if (!loaded) std::abort();

    FuzzInput in(input, size);
    static PlayerData player;
    static FuzzItemServices services;
    player.reset();
    in.take(&player.bag, sizeof player.bag);
    in.take(player.store.storage, sizeof player.store.storage);
    in.take(services.offers, sizeof services.offers);
    in.take(services.stall, sizeof services.stall);
    tameIds(player.bag.bag, PlayerBagBlock::BAG_SLOTS);
    tameIds(player.store.storage, PlayerStoreBlock::STORAGE_SLOTS);
    for (auto& side : services.offers) {
        for (TradeOffer& o : side)
            o.slot.itemId = static_cast<int32_t>(static_cast<uint32_t>(o.slot.itemId) % 9);
    }

    ItemActionManager items(player);
    items.setServices(&services);
    items.buildBagGrid();
    items.buildTrialBagGrid();
    items.buildStorageGrid();
    items.buildStallGrid();
    items.buildPcTradeGrids();
    checkGrid(items, PlayerBagBlock::BAG_SLOTS);

    const PlayerBagBlock bagBefore = player.bag;
    for (int id = 0; id <= 9; ++id) {
        int slot = -1, row = -1, column = -1;
        if (items.findFreeBagPlace(id, slot, row, column) &&
            (slot < 0 || slot >= 120 || row < 0 || row >= 15 || column < 0 || column >= 8))
            std::abort();
        if (items.findStackSlot(id, in.byte(), slot, row, column) && (slot < 0 || slot >= 120)) std::abort();
    }
    for (int slot = 0; slot < ItemActionManager::QUICK_SLOTS + 2; ++slot) {
        items.checkQuickSlot(in.byte() % 6, in.byte(), slot);
    }
    // A plan that fits names a bag slot for every partner item.
    const bool fits = items.planPcTradeReceipt();
    checkGrid(items, PlayerBagBlock::BAG_SLOTS);
    for (const TradeOffer& o : services.offers[1]) {
        if (fits && o.slot.itemId != 0 && o.bagSlot >= 120) std::abort();
    }
    if (std::memcmp(&bagBefore, &player.bag, sizeof bagBefore) != 0) std::abort();

    // Puts-down and writers at places and slots from the input.
    const uint8_t word[4] = {};
    items.holdBagItem(word, in.byte() % 9, in.byte(), in.byte(), in.byte() & 1);
    int target = 0;
    uint8_t cell = 0;
    if (!items.placeHeldInBag(in.byte() % 3, in.byte(), in.byte(), target, cell) &&
        (target < 0 || target >= 120))
        std::abort();
    if (!items.placeHeldInStorage(in.byte(), in.byte(), in.byte(), target, cell) &&
        (target < 0 || target >= 60)) {
        if (!items.liftedFromStorage()) std::abort();
    }
    items.placeHeldInPcTrade(in.byte(), in.byte(), target, cell);
    items.placeHeldInStall(in.byte(), in.byte(), target, cell);
    const ItemSlot value{{1, 2}, 3, 4, 5, 6};
    items.writeInventorySlot(in.byte(), value);
    items.addInventoryCount(in.byte(), 0x7fffffff);
    items.writeStorageSlot(in.byte(), value);
    items.copyInventoryToStorage(in.byte(), in.byte());
    items.writeEquipment(in.byte(), value);
    items.clearStallEntry(in.byte());
    items.clearOwnOffer(in.byte());
    items.checkDrop(in.byte(), in.byte(), 1);
    items.checkUseItem(in.byte(), in.byte());
    items.clearHeldBagItem();
    return 0;
}
