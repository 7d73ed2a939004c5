// Arbitrary payloads of the item, trade, stall and storage replies and the ground-item, party-loot and
// stall-item broadcasts through the world dispatch, on a bag, storage, trade offers and stall entries
// filled from the input, with items of the kinds the replies treat apart (stackable, wide, potion,
// skill book, talisman, map). Nothing may read or write outside the frame, the tables or the arrays.
// Byte 0: which packet; byte 1: the bag filling (an odd one starts a trade first, one with bit 3 asks
// for a production before a production reply); the rest is the payload.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "imbrel/character/actor.h"
#include "imbrel/character/playerdata.h"
#include "imbrel/data/item.h"
#include "imbrel/data/product.h"
#include "imbrel/data/recordbytes.h"
#include "imbrel/data/tablecore.h"
#include "imbrel/session/itemactions.h"
#include "imbrel/session/itemreplylayout.h"
#include "imbrel/session/messagenotifier.h"
#include "imbrel/session/nethandler.h"
#include "imbrel/session/screenlessitemreplies.h"
#include "imbrel/session/screenlessitemservices.h"
#include "imbrel/session/worldentry.h"
#include "item_fuzz.h"
#include "vantrel/net/vpacket.h"
#include "world_fuzz.h"

namespace {

constexpr int32_t REPLY_FUZZ_ITEMS[] = {100, 101, 102, 103, 104, 105, ItemActionManager::MONEY_ITEM};

std::vector<uint8_t> replyFuzzItems() {
    std::vector<uint8_t> table;
    const int16_t kinds[] = {1001, 0, 1001, 1002, 1003, 32, 0};
    for (size_t k = 0; k < sizeof kinds / sizeof kinds[0]; ++k) {
        const int32_t id = REPLY_FUZZ_ITEMS[k];
        std::vector<uint8_t> r(ItemData::RECORD_SIZE, 0);
        RecordBytes::putI32(r.data(), ItemData::ID, id);
        r[ItemData::WIDTH] = id == 101 ? 2 : 1;
        r[ItemData::HEIGHT] = id == 101 ? 3 : 1;
        r[ItemData::STACKABLE] = id == 100 || id == 102 ? 1 : 0;
        RecordBytes::putI16(r.data(), ItemData::TYPE, kinds[k]);
        RecordBytes::putI32(r.data(), ItemData::RESTORE_OUTER, 2'000'000'000);
        RecordBytes::putI32(r.data(), ItemData::SKILL_ID, 7);
        std::snprintf(reinterpret_cast<char*>(r.data()), 16, "fuzz %d", static_cast<int>(id));
        table.insert(table.end(), r.begin(), r.end());
    }
    return table;
}

class ReplyFuzzServices : public ScreenlessItemServices {
public:
    bool tradeShown() const override { return true; }
    TradeOffer* tradeOffers(int side) override { return offers[side & 1]; }
    bool stallShown() const override { return true; }
    StallEntry* stallEntries() override { return stall; }
    int32_t ownActorId() const override { return 1; }
    CharInfo* ownActorInfo() override { return &own; }
    TradeOffer offers[2][TRADE_ENTRIES]{};
    StallEntry stall[STALL_ENTRIES]{};
    CharInfo own;
};

class ReplyFuzzWindows : public ScreenlessItemReplies {
public:
    const uint8_t* produceMaterials() const override { return materials; }
    bool stallShownAsVisitor() const override { return true; }
    uint8_t materials[PRODUCE_MATERIALS]{};
};

class ReplyFuzzEntry : public ScreenlessWorldEntryLink {
public:
    void initTerrain(float, float) override {}
};

class ReplyFuzzGround : public ItemWorldLink {
public:
    void dropItem(int32_t, int32_t, int32_t, float, float, uint32_t) override {}
    void removeItem(int32_t) override {}
    int32_t groundItem(int32_t id) override { return id & 1 ? 100 : ItemActionManager::MONEY_ITEM; }
    Actor* findActor(int32_t id, uint8_t type) override {
        auto it = actors.find({type, id});
        return it == actors.end() ? nullptr : it->second.get();
    }
    std::map<std::pair<uint8_t, int32_t>, std::unique_ptr<Actor>> actors;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    if (size < 2) return 0;
    // Recipe 1: item 100 makes item 101.
    static const bool tables =
        loadItemFuzzTables(replyFuzzItems(), "--\nID 1\nSTUFF \"fuzz 100\"\nPRODUCT \"fuzz 101\"\n--\n");
    (void)tables;

    ReplyFuzzServices services;
    ReplyFuzzWindows windows;
    ReplyFuzzEntry entry;
    ReplyFuzzGround ground;
    const ItemFuzzRun run(services, windows, entry, ground);
    PlayerData& player = PlayerData::instance();
    ItemActionManager& items = ItemActionManager::instance();
    NetHandler::instance().setPacketSink([](Vantrel::Packet* p) {
        delete p;
        return true;
    });
    for (uint8_t type : {uint8_t(1), uint8_t(2)}) {
        auto actor = std::make_unique<Actor>();
        actor->setId(1);
        actor->setType(type);
        ground.actors[{type, 1}] = std::move(actor);
    }

    // The bag, storage, offers, stall and materials from the filling byte: every slot the same item.
    const uint8_t fill = input[1];
    const int32_t item = REPLY_FUZZ_ITEMS[fill % 7];
    for (int i = 0; i < (fill >> 3); ++i) {
        player.bag.bag[i] = ItemSlot{{0, 0}, uint8_t(i / 8), uint8_t(i % 8), item, 1 + i % 20};
        if (i < ItemActionManager::STORAGE_CELLS)
            player.store.storage[i] = ItemSlot{{0, 0}, uint8_t(i / 6), uint8_t(i % 6), item, 1 + i % 20};
        if (i < ItemServices::TRADE_ENTRIES)
            services.offers[i & 1][i] = TradeOffer{ItemSlot{{0, 0}, 0, 0, item, 3}, 1, uint8_t(i * 7), 0, 0};
        if (i < ItemServices::STALL_ENTRIES)
            services.stall[i] =
                StallEntry{ItemSlot{{0, 0}, 0, 0, item, 5}, uint8_t(i * 3), {}, 1'000'000'000};
        if (i < ItemReplyWindows::PRODUCE_MATERIALS) windows.materials[i] = uint8_t(i * 11);
    }
    for (int q = 0; q < PlayerBagBlock::QUICK_SLOTS; ++q)
        player.bag.quickSlots[q] = QuickSlotLink{uint8_t(q % 6), uint8_t(q * 13)};
    items.buildBagGrid();
    items.buildTrialBagGrid();
    items.buildStorageGrid();
    const uint8_t word[4] = {};
    if (fill & 4) items.holdBagItem(word, item, 7, 0, (fill & 2) != 0);
    // Odd fillings reach the trade replies inside a running trade; even ones outside any trade.
    if (fill & 1) {
        uint8_t start[ItemReply::TRADE_REQUEST_SIZE] = {};
        start[ItemReply::KIND] = 3;
        RecordBytes::putI32(start, ItemReply::ID, 1);
        RecordBytes::putI32(start, ItemReply::TRADE_SECOND, 1);
        items.onPcTradeRequestReply(start);
    }

    static const uint32_t keys[] = {
        4u << 16 | 12, 4u << 16 | 13, 4u << 16 | 14, 4u << 16 | 15, 4u << 16 | 16,
        4u << 16 | 17, 4u << 16 | 19, 4u << 16 | 20, 4u << 16 | 21, 4u << 16 | 23,
        4u << 16 | 24, 4u << 16 | 25, 4u << 16 | 39, 4u << 16 | 40, 4u << 16 | 44,
        4u << 16 | 45, 4u << 16 | 46, 4u << 16 | 50, 4u << 16 | 55, 4u << 16 | 56,
        4u << 16 | 57, 4u << 16 | 58, 5u << 16 | 14, 5u << 16 | 15, 5u << 16 | 57};
    const uint32_t key = keys[input[0] % (sizeof keys / sizeof keys[0])];
    const auto group = static_cast<uint16_t>(key >> 16), type = static_cast<uint16_t>(key);
    // The production reply answers recipe 1 asked for ahead of each round on fillings with bit 3,
    // a production never asked for on the others.
    const bool produce = key == (4u << 16 | 40) && (fill & 8) != 0;
    dispatchWorldPacketTwice(group, type, input + 2, size - 2, [&items, produce] {
        if (!produce) {
            MessageNotifier::instance().tryBeginRequest();
            return;
        }
        MessageNotifier::instance().setPending(false);
        const uint8_t making[12] = {1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0};
        items.requestProduce(making);
    });

    NetHandler::instance().setPacketSink(nullptr);
    return 0;
}
