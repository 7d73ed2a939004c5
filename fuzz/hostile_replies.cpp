// Runs of a hostile server's item, trade, stall, storage, party and quest replies, with the production,
// upgrade and gathering requests they may answer, in any order through the world dispatch. After every step
// the rules the client keeps must hold, stated here from this run's own item table and never asked of the
// code under test: no cell of the bag or the storage holds two items, and every item lies inside its grid;
// every slot holds 1 to 20 pieces of an item that stacks and 1 of any other; the money stays within 0 and
// its limit; the hand holds at most one lifted item; and, item by item, what the player owns (bag,
// storage, worn parts and a loose item in the hand) loses pieces only through a reply that takes them and
// only the item and as many pieces as it names (a sale, drop or destruction of its source, a use of one
// piece, a finished trade of the own offers, a stall sale of the entry's pieces, a used material or
// upgraded item), and gains pieces only as a reply
// names them (a buy or pick-up of its record, a gathering of its item, a finished trade of the partner's
// offers, a stall purchase, the recipe's product, an upgrade's new item). The program's game windows are
// installed and the in-game screen built once over a recording device, so the replies reach the real
// inventory, storage, trade, stall, shop, quest and party windows; each input closes and empties them first.
//
// Layout: byte 0 the filling (bits 0-5 how many bag slots hold an item, bit 6 a cap loose in the hand,
// bit 7 which item comes first), then steps of one byte (which frame or request) and the frame's bytes
// (as many as it holds, fewer where the input ends). The search's own mutations (at the end) know this
// layout and put slots, places and counts at the rules' edges.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <random>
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

// A frame, and where it names a source slot, a target slot, a place (row, then column) and a count
// (of countSize bytes): the offsets the search's own mutations aim at, 0 where it names none.
// storagePlace: the place is one of the storage's.
struct HostileFrame {
    uint16_t group, type;
    size_t size;
    uint8_t source = 0, target = 0, place = 0, count = 0, countSize = 0;
    bool storagePlace = false;
};

constexpr size_t HOSTILE_TRADE_ITEMS = 4;
constexpr HostileFrame HOSTILE_FRAMES[] = {
    {4, 12, ItemReply::EQUIP_SIZE, 11},
    {4, 13, ItemReply::USE_SIZE, 11},
    {4, 14, ItemReply::DROP_SIZE, 11, 0, 0, 12, 4},
    {4, 15, ItemReply::PICK_UP_SIZE, 0, 16, 17, 28, 4},
    {4, 16, ItemReply::MOVE_SIZE, 11, 12, 13, 16, 2},
    {4, 17, ItemReply::QUICK_SIZE},
    {4, 19, ItemReply::BUY_SIZE, 0, 12, 13, 24, 4},
    {4, 20, ItemReply::SELL_SIZE, 11, 0, 0, 16, 2},
    {4, 21, ItemReply::DESTROY_SIZE, 11},
    {4, 23, ItemReply::TRADE_REQUEST_SIZE},
    {4, 24, ItemReply::TRADE_PUT_SIZE, 0, 12, 0, 24, 4},
    {4, 25, ItemReply::TRADE_STATE_SIZE + HOSTILE_TRADE_ITEMS* ItemReply::TRADE_STATE_ENTRY_SIZE},
    {4, 39, ItemReply::GATHER_SIZE, 0, 12, 13, 16, 2},
    {4, 40, ItemReply::PRODUCE_SIZE},
    {4, 44, ItemReply::STORAGE_SIZE, 11, 12, 13, 0, 0, true},
    {4, 45, ItemReply::STORAGE_SIZE, 11, 12, 13},
    {4, 46, ItemReply::STORAGE_SIZE, 11, 12, 13, 0, 0, true},
    {4, 50, ItemReply::UPGRADE_SIZE, 11, 12},
    {4, 55, ItemReply::STALL_OPEN_SIZE},
    {4, 56, ItemReply::STALL_CONTENTS_SIZE},
    {4, 57, ItemReply::STALL_REGISTER_SIZE, 0, 12, 0, 16, 2},
    {4, 58, ItemReply::STALL_TRADE_SIZE, 0, 12, 13, 16, 2},
    {5, 57, ItemReply::STALL_ITEM_SIZE},
};
// After the frames: a production, an upgrade and a gathering asked for, each from 12 input bytes;
// then the party replies and the quest updates, which change the money at most.
constexpr size_t HOSTILE_REQUESTS = 3;
constexpr HostileFrame HOSTILE_SOCIAL_FRAMES[] = {
    {4, 35, SocialState::REPLY_SIZE},
    {4, 36, SocialState::REPLY_SIZE},
    {4, 37, SocialState::REPLY_SIZE},
    {5, 59, SocialState::QUEST_UPDATE_SIZE},
};

constexpr size_t HOSTILE_PICKS =
    std::size(HOSTILE_FRAMES) + HOSTILE_REQUESTS + std::size(HOSTILE_SOCIAL_FRAMES);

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

// The run's own record of its items, apart from the tables the client reads: the most pieces one slot
// holds (20 for what stacks, 1 otherwise, 0 for an item the run never made) and the height in cells
// (every item is one cell wide).
int32_t hostileLimit(int32_t id) {
    switch (id) {
        case HOSTILE_POTION:
        case HOSTILE_HERB:
        case ItemActionManager::GATHERED_ITEM:
            return 20;
        case HOSTILE_SWORD:
        case HOSTILE_GOLD_SWORD:
        case HOSTILE_CAP:
            return 1;
        default:
            return 0;
    }
}

int hostileHeight(int32_t id) {
    return id == HOSTILE_SWORD || id == HOSTILE_GOLD_SWORD ? 3 : 1;
}

// The filling's bag slot i (i below the filling's count): up to 40 items three rows apart, stacks in 1
// to 20 pieces; bit 7 of the filling turns which item comes first.
ItemSlot hostileFilling(uint8_t fill, int i) {
    const int32_t id = HOSTILE_ITEMS[(i + (fill >> 7)) % std::size(HOSTILE_ITEMS)];
    return ItemSlot{{0, 0}, uint8_t(i / 8 * 3), uint8_t(i % 8), id, hostileLimit(id) > 1 ? 1 + i % 20 : 1};
}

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

// Every slot holds an item of the run in a count its limit allows, inside the grid, and no two slots'
// items cover one cell.
void checkSlots(const ItemSlot* slots, int count, int rows, int columns) {
    std::vector<int> cover(static_cast<size_t>(rows * columns), -1);
    for (int i = 0; i < count; ++i) {
        const ItemSlot& s = slots[i];
        if (s.itemId == 0) continue;
        if (s.count < 1 || s.count > hostileLimit(s.itemId))
            brokenRule("a count outside its item's limit", s.itemId);
        if (s.row + hostileHeight(s.itemId) > rows || s.column >= columns)
            brokenRule("an item reaching past its grid", s.itemId);
        for (int r = s.row; r < s.row + hostileHeight(s.itemId); ++r) {
            int& cell = cover[static_cast<size_t>(r * columns + s.column)];
            if (cell >= 0) brokenRule("a cell holding two items", s.itemId);
            cell = i;
        }
    }
}

// What one step may take from and bring into what the player owns, item by item, as its reply names
// it, read before the reply is handed over.
struct HostileAllowance {
    std::map<int32_t, int64_t> take, bring;
    void mayTake(int32_t id, int64_t pieces) {
        if (id != 0 && pieces > 0) take[id] += pieces;
    }
    void mayBring(int32_t id, int64_t pieces) {
        if (id != 0 && pieces > 0) bring[id] += pieces;
    }
};

HostileAllowance hostileAllowance(const HostileFrame& frame, const uint8_t* input, size_t n,
                                  const PlayerData& player, const ItemActionManager& items) {
    HostileAllowance may;
    if (frame.group != 4) return may;
    // The frame as the handler reads it; a short one is dropped whole, and zeros name nothing.
    std::vector<uint8_t> r(frame.size, 0);
    std::copy(input, input + n, r.begin());
    const uint8_t kind = r[ItemReply::KIND], source = r[ItemReply::SOURCE];
    const ItemSlot none{};
    const ItemSlot& bag = source < ItemActionManager::BAG_CELLS ? player.bag.bag[source] : none;
    const int32_t worn = source < ItemActionManager::EQUIPMENT_PARTS ? player.info.slotItem(source) : 0;
    const HeldItem& held = items.heldItem();
    // The source a sale, drop or destruction gives up: a part's one piece, the bag slot's stack (part of
    // it where the item stacks and the reply names fewer), or the hand's item.
    auto givesUp = [&](int64_t named) {
        if (kind == ItemActionManager::SOURCE_PART) may.mayTake(worn, 1);
        if (kind == ItemActionManager::SOURCE_BAG)
            may.mayTake(bag.itemId,
                        hostileLimit(bag.itemId) > 1 ? std::min<int64_t>(named, bag.count) : bag.count);
        if (kind == ItemActionManager::SOURCE_HELD) may.mayTake(held.itemId, held.count);
    };
    ItemServices& services = ItemActionManager::instance().services();
    switch (frame.type) {
        case 13:  // use: one piece of the bag slot's or the hand's item
            if (kind == ItemActionManager::SOURCE_BAG) may.mayTake(bag.itemId, 1);
            if (kind == ItemActionManager::SOURCE_HELD) may.mayTake(held.itemId, 1);
            break;
        case 14:
            givesUp(RecordBytes::i32(r.data(), ItemReply::DROP_COUNT));
            break;
        case 20:
            givesUp(RecordBytes::i16(r.data(), ItemReply::SELL_COUNT));
            break;
        case 21:
            givesUp(INT32_MAX);
            break;
        case 15:
            may.mayBring(RecordBytes::i32(r.data(), ItemReply::PICK_UP_ITEM),
                         RecordBytes::i32(r.data(), ItemReply::PICK_UP_COUNT));
            break;
        case 19:
            may.mayBring(RecordBytes::i32(r.data(), ItemReply::BUY_RECORD + ItemReply::SLOT_ITEM),
                         RecordBytes::i32(r.data(), ItemReply::BUY_RECORD + ItemReply::SLOT_COUNT));
            break;
        case 39:
            may.mayBring(RecordBytes::i32(r.data(), ItemReply::GATHER_ITEM),
                         RecordBytes::i16(r.data(), ItemReply::GATHER_COUNT));
            break;
        case 25:  // a finished trade: the own offers of bag items go, the partner's come
            if (r[ItemReply::TRADE_STATE] != 4) break;
            for (int side = 0; side < 2; ++side) {
                const TradeOffer* offers = services.tradeOffers(side);
                for (int i = 0; offers != nullptr && i < ItemServices::TRADE_ENTRIES; ++i) {
                    const ItemSlot& offered = offers[i].slot;
                    if (side == ItemServices::TRADE_OWN && offers[i].flag == ItemActionManager::SOURCE_BAG)
                        may.mayTake(offered.itemId, offered.count);
                    if (side == ItemServices::TRADE_PARTNER) may.mayBring(offered.itemId, offered.count);
                }
            }
            break;
        case 40:  // the materials the production window names go; the recipe's sword comes
            if (const uint8_t* materials = ItemReplyWindows::current().produceMaterials()) {
                for (int i = 0; i < ItemReplyWindows::PRODUCE_MATERIALS; ++i) {
                    if (materials[i] == 0 || materials[i] > ItemActionManager::BAG_CELLS) continue;
                    const ItemSlot& used = player.bag.bag[materials[i] - 1];
                    may.mayTake(used.itemId, used.count);
                }
            }
            may.mayBring(HOSTILE_SWORD, 1);
            break;
        case 50: {  // the material and the upgraded item go; the new item comes in its place
            const uint8_t material = r[ItemReply::UPGRADE_MATERIAL_SLOT];
            if (kind == ItemActionManager::SOURCE_BAG && material < ItemActionManager::BAG_CELLS)
                may.mayTake(player.bag.bag[material].itemId, player.bag.bag[material].count);
            if (kind == ItemActionManager::SOURCE_HELD) may.mayTake(held.itemId, held.count);
            may.mayTake(bag.itemId, bag.count);
            may.mayBring(RecordBytes::i32(r.data(), ItemReply::UPGRADE_NEW_ITEM), bag.count);
            break;
        }
        case 58: {  // a stall sale takes the entry's pieces, a purchase brings them
            const StallEntry* entries = services.stallEntries();
            if (entries == nullptr || source >= ItemActionManager::STALL_CELLS) break;
            const int64_t pieces = RecordBytes::i16(r.data(), ItemReply::STALL_TRADE_COUNT);
            if (RecordBytes::i32(r.data(), ItemReply::ID) == HOSTILE_OWN_ID) {
                may.mayTake(entries[source].slot.itemId, pieces);
            } else {
                may.mayBring(entries[source].slot.itemId, pieces);
            }
            break;
        }
        default:
            break;
    }
    return may;
}

void checkHostileRules(const PlayerData& player, const ItemActionManager& items,
                       const std::map<int32_t, int64_t>& before, const HostileAllowance& may) {
    checkSlots(player.bag.bag, ItemActionManager::BAG_CELLS, ItemActionManager::BAG_ROWS,
               ItemActionManager::BAG_COLUMNS);
    checkSlots(player.store.storage, ItemActionManager::STORAGE_CELLS, ItemActionManager::STORAGE_ROWS,
               ItemActionManager::STORAGE_COLUMNS);
    if (items.looseInHand() &&
        (items.heldItem().count < 1 || items.heldItem().count > hostileLimit(items.heldItem().itemId)))
        brokenRule("a held count outside its item's limit", items.heldItem().itemId);
    const int lifted = items.isHeldFromBag() + items.liftedFromShop() + items.liftedFromOwnTrade() +
                       items.liftedFromPartnerTrade() + items.liftedFromStorage() + items.liftedFromStall();
    if (lifted > 1) brokenRule("the hand lifted from two places", items.heldItem().itemId);
    if (player.bag.money < 0) brokenRule("money below 0", 0);
    const std::map<int32_t, int64_t> after = ownedPieces(player, items);
    auto pieces = [](const std::map<int32_t, int64_t>& owned, int32_t id) {
        const auto it = owned.find(id);
        return it == owned.end() ? int64_t{0} : it->second;
    };
    std::map<int32_t, int64_t> change;
    for (const auto& [id, n] : after) change[id] += n;
    for (const auto& [id, n] : before) change[id] -= n;
    for (const auto& [id, grown] : change) {
        if (grown > pieces(may.bring, id)) brokenRule("pieces appearing", id);
        if (-grown > pieces(may.take, id)) brokenRule("pieces vanishing", id);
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
        const ItemSlot s = hostileFilling(fill, i);
        player.bag.bag[i] = s;
        if (i < 18)
            player.store.storage[i] = ItemSlot{{0, 0}, uint8_t(i / 6 * 3), uint8_t(i % 6), s.itemId, s.count};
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
    checkHostileRules(player, items, ownedPieces(player, items), HostileAllowance{});

    size_t at = 1;
    while (at < size) {
        const size_t pick = input[at++] % HOSTILE_PICKS;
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
            checkHostileRules(player, items, before, HostileAllowance{});
            continue;
        }
        const HostileFrame& frame =
            pick < std::size(HOSTILE_FRAMES)
                ? HOSTILE_FRAMES[pick]
                : HOSTILE_SOCIAL_FRAMES[pick - std::size(HOSTILE_FRAMES) - HOSTILE_REQUESTS];
        const size_t n = std::min(size - at, frame.size);
        const HostileAllowance may = hostileAllowance(frame, input + at, n, player, items);
        Vantrel::Packet packet;
        packet.setGroup(frame.group);
        packet.setType(frame.type);
        if (n > 0) packet.append(input + at, static_cast<uint32_t>(n));
        at += n;
        MessageNotifier::instance().tryBeginRequest();
        GameWorldPackets().handleWorldPacket(frame.group, frame.type, packet);
        std::snprintf(hostileStep, sizeof hostileStep, "reply %u/%u", frame.group, frame.type);
        checkHostileRules(player, items, before, may);
    }

    SocialState::instance() = SocialState();
    ActorWorld::install(nullptr);
    if (hostileDevice) hostileDevice->clearCalls();
    return 0;
}

// The search's own mutations, half the time (the other half libFuzzer's). Random bytes hit the edges of
// the bag's rules one time in hundreds, and the rules break at exactly them: a place an item of the
// filling covers (the source's own place above all, where two items would share a cell), a slot that
// holds one of its items or the first free ones, a count at 0, 1, a stack's limit or past it, the
// player's own head with result 1. One frame of the input gets such a value, or a new frame made of
// them goes in between two steps.
namespace {

struct HostileMutation {
    std::minstd_rand& random;
    uint8_t fill;  // the input's filling
    int filled;    // bag slots it holds

    int item() const { return filled == 0 ? 0 : static_cast<int>(random() % filled); }
    // A place the filling's item `slot` covers: mostly its top cell, now and then a sword's lower ones.
    void place(uint8_t* f, size_t n, const HostileFrame& frame, int slot) const {
        if (frame.place == 0 || frame.place + 1u >= n) return;
        const int below = random() % 3 == 0 ? static_cast<int>(random() % 3) : 0;
        f[frame.place] = static_cast<uint8_t>((frame.storagePlace ? slot / 6 : slot / 8) * 3 + below);
        f[frame.place + 1u] = static_cast<uint8_t>(frame.storagePlace ? slot % 6 : slot % 8);
    }
    uint8_t slot() const { return static_cast<uint8_t>(random() % 2 ? item() : filled + random() % 3); }
    // A count at an edge, or half the time, where the frame names a source slot of the filling, part of
    // its stack.
    void count(uint8_t* f, size_t n, const HostileFrame& frame) const {
        static constexpr int32_t COUNTS[] = {0, 1, 2, 3, 5, 19, 20, 21, -1};
        int32_t value = COUNTS[random() % std::size(COUNTS)];
        const int source = frame.source != 0 && frame.source < n ? f[frame.source] : filled;
        if (source < filled && hostileFilling(fill, source).count > 1 && random() % 2 == 0)
            value = 1 + static_cast<int32_t>(random() % (hostileFilling(fill, source).count - 1));
        for (uint8_t b = 0; frame.count != 0 && b < frame.countSize && frame.count + b < n; ++b)
            f[frame.count + b] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * b));
    }
    static void ownHead(uint8_t* f, size_t n) {
        for (uint8_t b = 0; b < 4; ++b) {
            if (ItemReply::TYPE + b < n)
                f[ItemReply::TYPE + b] = static_cast<uint8_t>(uint32_t{Actor::TYPE_PLAYER} >> (8 * b));
            if (ItemReply::ID + b < n)
                f[ItemReply::ID + b] = static_cast<uint8_t>(uint32_t{HOSTILE_OWN_ID} >> (8 * b));
        }
        if (ItemReply::RESULT < n) f[ItemReply::RESULT] = 1;
    }
    // One field of a frame already in the input.
    void change(uint8_t* f, size_t n, const HostileFrame& frame) const {
        switch (random() % 4) {
            case 0: {
                const bool own =
                    frame.source != 0 && frame.source < n && f[frame.source] < filled && random() % 2 == 0;
                place(f, n, frame, own ? f[frame.source] : item());
                break;
            }
            case 1: {
                const uint8_t at = random() % 2 ? frame.source : frame.target;
                if (at != 0 && at < n) f[at] = slot();
                break;
            }
            case 2:
                count(f, n, frame);
                break;
            default:
                ownHead(f, n);
                break;
        }
    }
    // A whole frame of the player's own, every field it names at an edge.
    void make(uint8_t* f, const HostileFrame& frame) const {
        std::fill(f, f + frame.size, uint8_t{0});
        ownHead(f, frame.size);
        // Mostly from a bag slot, the kind most replies name.
        f[ItemReply::KIND] =
            static_cast<uint8_t>(random() % 2 ? ItemActionManager::SOURCE_BAG : random() % 3);
        if (frame.source != 0) f[frame.source] = static_cast<uint8_t>(item());
        if (frame.target != 0) f[frame.target] = slot();
        place(f, frame.size, frame, frame.source != 0 && random() % 2 ? f[frame.source] : item());
        count(f, frame.size, frame);
    }
};

}  // namespace

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);
extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int seed) {
    std::minstd_rand random(seed);
    if (size < 1 || random() % 2 == 0) return LLVMFuzzerMutate(data, size, maxSize);
    // The steps of the input: where each starts, and the frames among them.
    struct Step {
        size_t start, n;
        const HostileFrame* frame;
    };
    std::vector<Step> steps;
    for (size_t at = 1; at < size;) {
        const size_t start = at, pick = data[at++] % HOSTILE_PICKS;
        const HostileFrame* frame = pick < std::size(HOSTILE_FRAMES) ? &HOSTILE_FRAMES[pick] : nullptr;
        const size_t holds =
            frame != nullptr ? frame->size
            : pick < std::size(HOSTILE_FRAMES) + HOSTILE_REQUESTS
                ? 12
                : HOSTILE_SOCIAL_FRAMES[pick - std::size(HOSTILE_FRAMES) - HOSTILE_REQUESTS].size;
        const size_t n = std::min(size - at, holds);
        steps.push_back(Step{start, n, frame});
        at += n;
    }
    const HostileMutation mutation{random, data[0], (data[0] & 0x3F) % 41};
    std::vector<const Step*> frames;
    for (const Step& step : steps) {
        if (step.frame != nullptr) frames.push_back(&step);
    }
    if (!frames.empty() && random() % 2 == 0) {
        const Step& step = *frames[random() % frames.size()];
        mutation.change(data + step.start + 1, step.n, *step.frame);
        return size;
    }
    // A new frame between two steps (or after the last), of a reply that names a slot, place or count.
    size_t pick = random() % std::size(HOSTILE_FRAMES);
    while (HOSTILE_FRAMES[pick].source == 0 && HOSTILE_FRAMES[pick].target == 0)
        pick = random() % std::size(HOSTILE_FRAMES);
    const HostileFrame& frame = HOSTILE_FRAMES[pick];
    if (size + 1 + frame.size > maxSize) return LLVMFuzzerMutate(data, size, maxSize);
    const size_t at = steps.empty() || random() % 3 == 0 ? size : steps[random() % steps.size()].start;
    std::memmove(data + at + 1 + frame.size, data + at, size - at);
    data[at] = static_cast<uint8_t>(pick);
    mutation.make(data + at + 1, frame);
    return size + 1 + frame.size;
}
