// Runs of a hostile server's item, trade, stall, storage, party and quest replies, with the production,
// upgrade and gathering requests they may answer, in any order through the world dispatch. After every step
// the rules the client keeps must hold: no cell of the bag or the storage holds two items; every stack keeps
// its item's limit and an item that does not stack counts 1; the money is never below 0; and what the player
// owns (bag, storage, worn parts and a loose item in the hand) loses pieces only through a reply that takes
// them (a sale, a drop, a destruction, a use, a finished trade, a stall sale, a used material) and gains
// pieces only through one that brings them (a buy, a pick-up, a gathering, a finished trade, a stall
// purchase, a product or an upgrade); the hand holds at most one lifted item. The program's game windows are
// installed and the in-game screen built once over a recording device, so the replies reach the real
// inventory, storage, trade, stall, shop, quest and party windows; each input closes and empties them
// first. Layout: byte 0 the filling (bits 0-5 how many bag slots hold an item,
// bit 6 a cap loose in the hand, bit 7 which item comes first), then steps of one byte (which frame or
// request) and the frame's bytes (as many as it holds, fewer where the input ends).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

#include "imbrel/character/actor.h"
#include "imbrel/character/actorworld.h"
#include "imbrel/character/playerdata.h"
#include "imbrel/character/texturecaches.h"
#include "imbrel/data/item.h"
#include "imbrel/data/product.h"
#include "imbrel/data/recordbytes.h"
#include "imbrel/data/uitex.h"
#include "imbrel/screen/mainwindow.h"
#include "imbrel/session/itemactions.h"
#include "imbrel/session/itemreplylayout.h"
#include "imbrel/session/messagenotifier.h"
#include "imbrel/session/nethandler.h"
#include "imbrel/session/socialstate.h"
#include "imbrel/session/worldentry.h"
#include "imbrel/windows/ingamewindows.h"
#include "imbrel/windows/itempanel.h"
#include "imbrel/windows/windowitemservices.h"
#include "item_fuzz.h"
#include "platform/gfx/precordingdevice.h"
#include "platform/pclock.h"
#include "social_fuzz.h"
#include "vantrel/net/vpacket.h"
#include "vantrel/runtime/vgdevice.h"
#include "world_fuzz.h"

namespace {

// The sword and its upgrade are 1 x 3 and worn on part 7, the cap 1 x 1 on part 3: none stacks.
// Potions, herbs and the gathered herb stack; herbs make the sword (recipe 1).
constexpr int32_t HOSTILE_SWORD = 100, HOSTILE_POTION = 101, HOSTILE_HERB = 102, HOSTILE_CAP = 103,
                  HOSTILE_GOLD_SWORD = 104;
constexpr int32_t HOSTILE_ITEMS[] = {HOSTILE_SWORD, HOSTILE_POTION,     HOSTILE_HERB,
                                     HOSTILE_CAP,   HOSTILE_GOLD_SWORD, ItemActionManager::GATHERED_ITEM};
constexpr int32_t HOSTILE_OWN_ID = 1;

std::vector<uint8_t> hostileItems() {
    std::vector<uint8_t> table;
    for (int32_t id : HOSTILE_ITEMS) {
        std::vector<uint8_t> r(ItemData::RECORD_SIZE, 0);
        RecordBytes::putI32(r.data(), ItemData::ID, id);
        const bool sword = id == HOSTILE_SWORD || id == HOSTILE_GOLD_SWORD;
        r[ItemData::WIDTH] = 1;
        r[ItemData::HEIGHT] = sword ? 3 : 1;
        r[ItemData::STACKABLE] =
            id == HOSTILE_POTION || id == HOSTILE_HERB || id == ItemActionManager::GATHERED_ITEM;
        RecordBytes::putI16(r.data(), ItemData::TYPE, id == HOSTILE_POTION ? 1001 : 0);
        std::snprintf(reinterpret_cast<char*>(r.data()), 16, "fuzz %d", static_cast<int>(id));
        table.insert(table.end(), r.begin(), r.end());
    }
    {
        std::vector<uint8_t> money(ItemData::RECORD_SIZE, 0);
        RecordBytes::putI32(money.data(), ItemData::ID, ItemActionManager::MONEY_ITEM);
        table.insert(table.end(), money.begin(), money.end());
    }
    return table;
}

struct HostileFrame {
    uint16_t group, type;
    size_t size;
    bool takes, brings;  // may the reply take pieces the player owns, bring pieces in
};

constexpr size_t HOSTILE_TRADE_ITEMS = 4;
constexpr HostileFrame HOSTILE_FRAMES[] = {
    {4, 12, ItemReply::EQUIP_SIZE, false, false},
    {4, 13, ItemReply::USE_SIZE, true, false},
    {4, 14, ItemReply::DROP_SIZE, true, false},
    {4, 15, ItemReply::PICK_UP_SIZE, false, true},
    {4, 16, ItemReply::MOVE_SIZE, false, false},
    {4, 17, ItemReply::QUICK_SIZE, false, false},
    {4, 19, ItemReply::BUY_SIZE, false, true},
    {4, 20, ItemReply::SELL_SIZE, true, false},
    {4, 21, ItemReply::DESTROY_SIZE, true, false},
    {4, 23, ItemReply::TRADE_REQUEST_SIZE, false, false},
    {4, 24, ItemReply::TRADE_PUT_SIZE, false, false},
    {4, 25, ItemReply::TRADE_STATE_SIZE + HOSTILE_TRADE_ITEMS* ItemReply::TRADE_STATE_ENTRY_SIZE, true, true},
    {4, 39, ItemReply::GATHER_SIZE, false, true},
    {4, 40, ItemReply::PRODUCE_SIZE, true, true},
    {4, 44, ItemReply::STORAGE_SIZE, false, false},
    {4, 45, ItemReply::STORAGE_SIZE, false, false},
    {4, 46, ItemReply::STORAGE_SIZE, false, false},
    {4, 50, ItemReply::UPGRADE_SIZE, true, true},
    {4, 55, ItemReply::STALL_OPEN_SIZE, false, false},
    {4, 56, ItemReply::STALL_CONTENTS_SIZE, false, false},
    {4, 57, ItemReply::STALL_REGISTER_SIZE, false, false},
    {4, 58, ItemReply::STALL_TRADE_SIZE, true, true},
    {5, 57, ItemReply::STALL_ITEM_SIZE, false, false},
};
// After the frames: a production, an upgrade and a gathering asked for, each from 12 input bytes;
// then the party replies and the quest updates, which change the money at most.
constexpr size_t HOSTILE_REQUESTS = 3;
constexpr HostileFrame HOSTILE_SOCIAL_FRAMES[] = {
    {4, 35, SocialState::REPLY_SIZE, false, false},
    {4, 36, SocialState::REPLY_SIZE, false, false},
    {4, 37, SocialState::REPLY_SIZE, false, false},
    {5, 59, SocialState::QUEST_UPDATE_SIZE, false, false},
};

// The display device of the run: its recorded calls are let go after each input.
Platform::RecordingDevice* hostileDevice = nullptr;

// The program's game windows installed and the in-game screen built over a recording device, no
// archive entry served (the windows draw without their pictures), the clock standing still.
bool buildHostileScreen() {
    Vantrel::GDevice& device = Vantrel::GDevice::instance();
    device.setDeviceFactory([](SDL_Window*, const Platform::GfxPresentParameters&, Platform::GfxResult* r) {
        auto made = std::make_unique<Platform::RecordingDevice>(1024, 768);
        hostileDevice = made.get();
        *r = Platform::GFX_OK;
        return std::unique_ptr<Platform::GfxDevice>(std::move(made));
    });
    if (!device.create(false, nullptr)) std::abort();
    device.setArchiveReader([](const char*, std::vector<uint8_t>*) { return false; });
    setUiTextureCache(&TextureManager::instance());
    static Platform::FakeClock clock{100000};
    clock.install();
    installGameWindows();
    MainWindow& screen = MainWindow::instance();
    screen.create();
    if (!screen.isBuilt() || screen.itemPanel() == nullptr || screen.pcTradePanel() == nullptr ||
        screen.stallKeeperPanel() == nullptr || screen.keepPanel() == nullptr ||
        screen.producePanel() == nullptr)
        std::abort();
    return true;
}

// Every window a reply opens or fills closed and emptied, as an earlier input may have left it; the
// inventory slides out at once (nothing draws the frames that would slide it).
void closeHostileWindows(ItemReplyWindows& windows) {
    windows.closeInventory();
    ItemPanel* inventory = MainWindow::instance().itemPanel();
    for (int frame = 0; frame < 40 && inventory->isVisible(); ++frame) inventory->slideStep();
    windows.closeTrade();
    windows.resetTrade();
    windows.clearTradeItems();
    windows.hideTradeRequest();
    windows.closeStall();
    windows.clearStallItems();
    windows.hideStallTitleDialog();
    windows.closeProduce();
    windows.closeItemConfirm();
    windows.closeShop();
    windows.clearStoragePickedCell();
    windows.clearPickedCell();
}

class HostileEntry : public ScreenlessWorldEntryLink {
public:
    void initTerrain(float, float) override {}
};

class HostileGround : public ItemWorldLink {
public:
    explicit HostileGround(FuzzActorWorld& world) : world_(world) {}
    void dropItem(int32_t, int32_t, int32_t, float, float, uint32_t) override {}
    void removeItem(int32_t) override {}
    int32_t groundItem(int32_t) override { return HOSTILE_POTION; }
    Actor* findActor(int32_t id, uint8_t type) override { return world_.findActor(id, type); }

private:
    FuzzActorWorld& world_;
};

// Pieces of each item the player owns.
std::map<int32_t, int64_t> ownedPieces(const PlayerData& player, const ItemActionManager& items) {
    std::map<int32_t, int64_t> owned;
    for (const ItemSlot& s : player.bag.bag)
        if (s.itemId != 0) owned[s.itemId] += s.count;
    for (const ItemSlot& s : player.store.storage)
        if (s.itemId != 0) owned[s.itemId] += s.count;
    for (size_t part = 0; part < ItemActionManager::EQUIPMENT_PARTS; ++part)
        if (const int32_t id = player.info.slotItem(part)) owned[id] += 1;
    if (items.looseInHand()) owned[items.heldItem().itemId] += items.heldItem().count;
    return owned;
}

// The step the rules are checked after ("fill", "request 1", "reply 4/25"), named when one breaks.
char hostileStep[32] = "fill";

[[noreturn]] void brokenRule(const char* rule, int32_t itemId) {
    std::fprintf(stderr, "hostile_replies: after %s: %s (item %d)\n", hostileStep, rule,
                 static_cast<int>(itemId));
    std::abort();
}

// No two slots' items cover one cell; every slot holds a known item in a count it allows.
void checkSlots(const ItemSlot* slots, int count, int rows, int columns) {
    std::vector<int> cover(static_cast<size_t>(rows * columns), -1);
    for (int i = 0; i < count; ++i) {
        const ItemSlot& s = slots[i];
        if (s.itemId == 0) continue;
        if (!ItemActionManager::countFits(s.itemId, s.count))
            brokenRule("a count outside its item's limit", s.itemId);
        const ItemData* item = findItem(s.itemId);
        for (int r = s.row; r < s.row + item->height(); ++r) {
            for (int c = s.column; c < s.column + item->width(); ++c) {
                if (r >= rows || c >= columns) continue;
                int& cell = cover[static_cast<size_t>(r * columns + c)];
                if (cell >= 0) brokenRule("a cell holding two items", s.itemId);
                cell = i;
            }
        }
    }
}

void checkHostileRules(const PlayerData& player, const ItemActionManager& items,
                       const std::map<int32_t, int64_t>& before, bool takes, bool brings) {
    checkSlots(player.bag.bag, ItemActionManager::BAG_CELLS, ItemActionManager::BAG_ROWS,
               ItemActionManager::BAG_COLUMNS);
    checkSlots(player.store.storage, ItemActionManager::STORAGE_CELLS, ItemActionManager::STORAGE_ROWS,
               ItemActionManager::STORAGE_COLUMNS);
    if (items.looseInHand() && !ItemActionManager::countFits(items.heldItem().itemId, items.heldItem().count))
        brokenRule("a held count outside its item's limit", items.heldItem().itemId);
    const int lifted = items.isHeldFromBag() + items.liftedFromShop() + items.liftedFromOwnTrade() +
                       items.liftedFromPartnerTrade() + items.liftedFromStorage() + items.liftedFromStall();
    if (lifted > 1) brokenRule("the hand lifted from two places", items.heldItem().itemId);
    if (player.bag.money < 0) brokenRule("money below 0", 0);
    const std::map<int32_t, int64_t> after = ownedPieces(player, items);
    for (const auto& [id, pieces] : after) {
        const auto was = before.find(id);
        if (pieces > (was == before.end() ? 0 : was->second) && !brings) brokenRule("pieces appearing", id);
    }
    for (const auto& [id, pieces] : before) {
        const auto now = after.find(id);
        if ((now == after.end() ? 0 : now->second) < pieces && !takes) brokenRule("pieces vanishing", id);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    if (size < 1) return 0;
    static const bool tables =
        loadItemFuzzTables(hostileItems(), "--\nID 1\nSTUFF \"fuzz 102\"\nPRODUCT \"fuzz 100\"\n--\n");
    static const bool screen = buildHostileScreen();
    (void)tables;
    (void)screen;
    fuzzPacketsSent();

    FuzzActorWorld world;
    Actor* own = world.add(HOSTILE_OWN_ID, Actor::TYPE_PLAYER);
    world.add(2, Actor::TYPE_PLAYER);
    ItemReplyWindows& windows = ItemReplyWindows::current();
    HostileEntry entry;
    HostileGround ground(world);
    const ItemFuzzRun run(windowItemServices(), windows, entry, ground);
    closeHostileWindows(windows);
    PlayerData& player = PlayerData::instance();
    player.actor = own;
    ItemActionManager& items = ItemActionManager::instance();
    ActorWorld::install(&world);
    SocialState::instance() = SocialState();

    // A bag of up to 40 items three rows apart, the storage likewise, the sword and the cap worn.
    const uint8_t fill = input[0];
    const int filled = (fill & 0x3F) % 41;
    for (int i = 0; i < filled; ++i) {
        const int32_t id = HOSTILE_ITEMS[(i + (fill >> 7)) % std::size(HOSTILE_ITEMS)];
        const int32_t count = findItem(id)->stackable() == 1 ? 1 + i % 20 : 1;
        player.bag.bag[i] = ItemSlot{{0, 0}, uint8_t(i / 8 * 3), uint8_t(i % 8), id, count};
        if (i < 18) player.store.storage[i] = ItemSlot{{0, 0}, uint8_t(i / 6 * 3), uint8_t(i % 6), id, count};
    }
    for (int32_t part : {3, 7}) {
        const int32_t id = part == 3 ? HOSTILE_CAP : HOSTILE_SWORD;
        player.info.setSlotItem(static_cast<size_t>(part), id);
        own->info().setSlotItem(static_cast<size_t>(part), id);
    }
    player.bag.money = 1000;
    items.buildBagGrid();
    items.buildTrialBagGrid();
    items.buildStorageGrid();
    if (fill & 0x40) {
        const uint8_t word[4] = {};
        items.holdBagItem(word, HOSTILE_CAP, 1, 0, true);
    }
    std::snprintf(hostileStep, sizeof hostileStep, "fill");
    checkHostileRules(player, items, ownedPieces(player, items), false, false);

    size_t at = 1;
    while (at < size) {
        const size_t pick =
            input[at++] % (std::size(HOSTILE_FRAMES) + HOSTILE_REQUESTS + std::size(HOSTILE_SOCIAL_FRAMES));
        const std::map<int32_t, int64_t> before = ownedPieces(player, items);
        MessageNotifier::instance().reset();
        if (pick >= std::size(HOSTILE_FRAMES) && pick < std::size(HOSTILE_FRAMES) + HOSTILE_REQUESTS) {
            uint8_t record[12] = {};
            const size_t n = std::min(size - at, sizeof record);
            std::copy(input + at, input + at + n, record);
            at += n;
            const size_t request = pick - std::size(HOSTILE_FRAMES);
            if (request == 0) items.requestProduce(record);
            if (request == 1) items.requestUpgrade(record);
            if (request == 2) items.requestGather(record);
            std::snprintf(hostileStep, sizeof hostileStep, "request %zu", request);
            checkHostileRules(player, items, before, false, false);
            continue;
        }
        const HostileFrame& frame =
            pick < std::size(HOSTILE_FRAMES)
                ? HOSTILE_FRAMES[pick]
                : HOSTILE_SOCIAL_FRAMES[pick - std::size(HOSTILE_FRAMES) - HOSTILE_REQUESTS];
        const size_t n = std::min(size - at, frame.size);
        Vantrel::Packet packet;
        packet.setGroup(frame.group);
        packet.setType(frame.type);
        if (n > 0) packet.append(input + at, static_cast<uint32_t>(n));
        at += n;
        MessageNotifier::instance().tryBeginRequest();
        GameWorldPackets().handleWorldPacket(frame.group, frame.type, packet);
        std::snprintf(hostileStep, sizeof hostileStep, "reply %u/%u", frame.group, frame.type);
        checkHostileRules(player, items, before, frame.takes, frame.brings);
    }

    SocialState::instance() = SocialState();
    ActorWorld::install(nullptr);
    if (hostileDevice) hostileDevice->clearCalls();
    return 0;
}
