/*
 * Tracks which cells of the bag, storage, shop, trade, stall and quest windows are covered, and
 * decides where an item may be put down. A grid byte of 0 is a free cell; in the grids built from
 * slot lists another value is the list index plus one, so a cell leads straight back to its slot.
 * The lists are the source and the grids are derived: the slot writers change only the lists, and
 * a grid stays stale until it is rebuilt or patched. An item is lifted with a hold method, which
 * fills the held item and its source flag, then tested against a grid, and let go with the
 * matching clear method. Trade, stall and quest lists come from the current item services and may
 * be null, which reads as an empty list with no free entry.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

#include "imbrel/character/actor.h"
#include "imbrel/data/item.h"
#include "imbrel/session/itemactions.h"
#include "imbrel/session/messagenotifier.h"
#include "imbrel/session/screenlessitemservices.h"
#include "tovask/tlog.h"

namespace {

// The last fallback for services_. The manager's constructor takes only its address and calls
// nothing on it.
ScreenlessItemServices defaultItemServices;

void logItemSlotRange(const char* what, int value) {
    char line[96];
    const int n = std::snprintf(line, sizeof line, "%s %d out of range: ignored", what, value);
    Tovask::logWrite("items", Tovask::LOG_WARNING, line, n);
}

// Guards the list accesses that take an index from a caller. A bad index is logged and the access
// skipped, so it neither reads nor writes outside the list.
bool inItemRange(const char* what, int value, int count) {
    if (value >= 0 && value < count) return true;
    logItemSlotRange(what, value);
    return false;
}

// Writes `value` into the footprint's cells that lie inside the grid.
void fillItemFootprint(uint8_t* grid, int rows, int columns, int row, int column, int width, int height,
                       uint8_t value) {
    // Row and column name the top left cell. An item 2 wide and 3 high at row 1, column 4 marks
    // rows 1 to 3 of columns 4 and 5.
    for (int r = row; r < row + height; ++r) {
        for (int c = column; c < column + width; ++c) {
            if (r >= 0 && r < rows && c >= 0 && c < columns) grid[r * columns + c] = value;
        }
    }
}

// The first non-zero cell of the footprint, top to bottom, left to right; cells outside are skipped,
// and so are cells holding `ignore` (when not 0).
uint8_t itemFootprintOccupant(const uint8_t* grid, int rows, int columns, int row, int column, int width,
                              int height, uint8_t ignore = 0) {
    for (int r = row; r < row + height; ++r) {
        for (int c = column; c < column + width; ++c) {
            if (r < 0 || r >= rows || c < 0 || c >= columns) continue;
            const uint8_t v = grid[r * columns + c];
            if (v != 0 && (ignore == 0 || v != ignore)) return v;
        }
    }
    // Zero means no item was met, not that the footprint lies inside the grid; callers test the
    // edges themselves. A footprint touching two items reports only the first one met.
    return 0;
}

// Takes one item off the grid without a rebuild. It matches the stored cell value, so callers pass
// the index plus one.
void replaceGridValue(uint8_t* grid, int cells, uint8_t value) {
    for (int i = 0; i < cells; ++i) {
        if (grid[i] == value) grid[i] = 0;
    }
}

// Every slot with an item the table knows fills its footprint with its index + 1, in index order.
void buildItemGrid(uint8_t* grid, int rows, int columns, const ItemSlot* slots, int count) {
    // Clearing comes before the null test, so a null list leaves an empty grid and not the
    // previous marks.
    std::memset(grid, 0, static_cast<size_t>(rows * columns));
    if (slots == nullptr) return;
    for (int i = 0; i < count; ++i) {
        if (slots[i].itemId == 0) continue;
        const ItemData* item = findItem(slots[i].itemId);
        if (item == nullptr) continue;
        // The index plus one must fit in a byte, which limits a list to 255 slots. The offset
        // keeps slot 0 apart from a free cell: it is stored as 1.
        fillItemFootprint(grid, rows, columns, slots[i].row, slots[i].column, item->width(), item->height(),
                          static_cast<uint8_t>(i + 1));
    }
}

// Callers add or subtract in 64 bits and cut here, so a count of 2147483647 plus 1 stays at
// 2147483647 and does not turn negative.
int32_t clampedCount(int64_t value) {
    return static_cast<int32_t>(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

}  // namespace

ItemActionManager::ItemActionManager(PlayerData& player) : player_(player), services_(&defaultItemServices) {
    reset();
}

ItemActionManager& ItemActionManager::instance() {
    // The program's item rules answer the attack rules' question whether an item is held.
    static ItemActionManager& manager = []() -> ItemActionManager& {
        // The lambda runs once, on the first call to instance(), so the hold link is installed a
        // single time and the object lives until the program ends.
        static ItemActionManager made;
        ItemHoldLink::installProgram(&made);
        return made;
    }();
    return manager;
}

// The choice is made again through setServices with the override now in force, so new program
// services do not push an override aside.
void ItemActionManager::setProgramServices(ItemServices* services) {
    programServices_ = services;
    setServices(servicesOverride_);
}

void ItemActionManager::setServices(ItemServices* services) {
    servicesOverride_ = services;
    // An override wins, then the program's services, then the built-in default. Passing null
    // removes the override and falls back to the next in line. The result is not null, which the
    // other methods rely on when they use services_ without a test.
    services_ = services ? services : programServices_ ? programServices_ : &defaultItemServices;
}

void ItemActionManager::setReplyWindows(ItemReplyWindows* windows) {
    replyWindows_ = windows;
}

// Forgets the NPC, the trade and stall records, the held item and the running work. The grids, the
// services and the player's own copy of the held item are left alone; setupForMainGame lifts that
// copy again.
void ItemActionManager::reset() {
    npc_ = CharInfo();
    npcActorId_ = -1;
    npcFlag_ = 0;
    std::memset(tradeRequest_, 0, sizeof tradeRequest_);
    std::memset(visitedStall_, 0, sizeof visitedStall_);
    held_ = HeldItem{};
    liftedBag_ = liftedShop_ = liftedOwnTrade_ = liftedPartnerTrade_ = liftedStorage_ = liftedStall_ = false;
    relinkPending_ = false;
    tradeRunning_ = false;
    producing_ = 0;
    gathering_.clear();
    upgrading_.clear();
}

bool ItemActionManager::requestPending() const {
    return MessageNotifier::instance().isPending();
}

int32_t ItemActionManager::visitedStallSeller() const {
    // The id sits at byte 12 of the stored stall record. After reset() the record is all zero, so
    // this gives 0.
    return RecordBytes::i32(visitedStall_, 12);
}

// Needs the player's bag and storage lists filled in beforehand, because both grids are built from
// them here.
void ItemActionManager::setupForMainGame() {
    buildTrialBagGrid();
    buildStorageGrid();
    const ItemSlot copy = player_.heldItem;
    if (copy.itemId == 0 || findItem(copy.itemId) == nullptr) return;
    const uint8_t word[4] = {copy.word[0], copy.word[1], copy.row, copy.column};
    // The lift is restored as one from the bag, with slot 0 passed along. That number does no harm
    // in bag placement, because liftedBag_ makes it search for a free slot without reading
    // held_.slot.
    holdBagItem(word, copy.itemId, copy.count, 0, true);
}

// ---- Grids ----

void ItemActionManager::clearBagGrid() {
    std::memset(bag_, 0, sizeof bag_);
}

void ItemActionManager::clearTrialBagGrid() {
    std::memset(trialBag_, 0, sizeof trialBag_);
}

void ItemActionManager::clearShopGrid() {
    std::memset(shop_, 0, sizeof shop_);
}

void ItemActionManager::clearPcTradeGrids() {
    std::memset(ownTrade_, 0, sizeof ownTrade_);
    std::memset(partnerTrade_, 0, sizeof partnerTrade_);
}

void ItemActionManager::clearStallGrid() {
    std::memset(stall_, 0, sizeof stall_);
}

void ItemActionManager::clearStorageGrid() {
    std::memset(storage_, 0, sizeof storage_);
}

void ItemActionManager::clearQuestItemGrid() {
    std::memset(questItems_, 0, sizeof questItems_);
}

void ItemActionManager::buildBagGrid() {
    buildItemGrid(bag_, BAG_ROWS, BAG_COLUMNS, player_.bag.bag, PlayerBagBlock::BAG_SLOTS);
}

// Built from the same slots as bag_ but used differently: the put-down tests read this grid and
// removeFromTrialBagGrid takes items off it, while findFreeBagPlace reads bag_. Freeing cells in
// one does not free them in the other.
void ItemActionManager::buildTrialBagGrid() {
    buildItemGrid(trialBag_, BAG_ROWS, BAG_COLUMNS, player_.bag.bag, PlayerBagBlock::BAG_SLOTS);
}

void ItemActionManager::buildStorageGrid() {
    buildItemGrid(storage_, STORAGE_ROWS, STORAGE_COLUMNS, player_.store.storage,
                  PlayerStoreBlock::STORAGE_SLOTS);
}

void ItemActionManager::buildStallGrid() {
    clearStallGrid();
    const StallEntry* entries = services_->stallEntries();
    if (entries == nullptr) return;
    // The slots are copied out because buildItemGrid walks a plain ItemSlot array. Entry i keeps
    // index i, so a cell value minus one is still a stall entry. The services' list must hold at
    // least STALL_CELLS entries.
    ItemSlot slots[STALL_CELLS];
    for (int i = 0; i < STALL_CELLS; ++i) slots[i] = entries[i].slot;
    buildItemGrid(stall_, STALL_ROWS, BAG_COLUMNS, slots, STALL_CELLS);
}

void ItemActionManager::buildPcTradeGrids() {
    uint8_t* grids[2] = {ownTrade_, partnerTrade_};
    for (int side = 0; side < 2; ++side) {
        // Cleared before the list is asked for, so a side with no list ends up empty.
        std::memset(grids[side], 0, TRADE_CELLS);
        const TradeOffer* offers = services_->tradeOffers(side);
        if (offers == nullptr) continue;
        for (int i = 0; i < TRADE_CELLS; ++i) {
            if (offers[i].slot.itemId == 0) continue;
            const ItemData* item = findItem(offers[i].slot.itemId);
            if (item == nullptr) continue;
            // Trade cells come from gridRow and gridColumn, not from the row and column inside the
            // slot, which is why buildItemGrid is not used. In a partner's offer the slot's own
            // row and column receive the bag place chosen by planPcTradeReceipt.
            fillItemFootprint(grids[side], TRADE_ROWS, BAG_COLUMNS, offers[i].gridRow, offers[i].gridColumn,
                              item->width(), item->height(), static_cast<uint8_t>(i + 1));
        }
    }
}

void ItemActionManager::buildQuestItemGrid() {
    buildItemGrid(questItems_, QUEST_ROWS, STORAGE_COLUMNS, services_->questItems(), QUEST_CELLS);
}

// Takes the cell value, not the slot number: passing 5 frees the cells of bag slot 4. The other
// removers below count the same way.
void ItemActionManager::removeFromTrialBagGrid(uint8_t value) {
    replaceGridValue(trialBag_, BAG_CELLS, value);
}

void ItemActionManager::removeFromStallGrid(uint8_t value) {
    replaceGridValue(stall_, STALL_CELLS, value);
}

void ItemActionManager::removeFromStorageGrid(uint8_t value) {
    replaceGridValue(storage_, STORAGE_CELLS, value);
}

void ItemActionManager::removeFromPcTradeOwnGrid(uint8_t value) {
    replaceGridValue(ownTrade_, TRADE_CELLS, value);
}

void ItemActionManager::removeFromPcTradePartnerGrid(uint8_t value) {
    replaceGridValue(partnerTrade_, TRADE_CELLS, value);
}

// A cell outside the grid reads as 0, the same as a free one, so the caller must check the range
// when the difference matters.
uint8_t ItemActionManager::bagCell(int cell) const {
    return cell >= 0 && cell < BAG_CELLS ? bag_[cell] : 0;
}

uint8_t ItemActionManager::trialBagCell(int cell) const {
    return cell >= 0 && cell < BAG_CELLS ? trialBag_[cell] : 0;
}

// The answer depends on the tab the services report at the moment of the call: the same cell
// number names another item after a tab change.
uint8_t ItemActionManager::shopCell(int cell) const {
    const int tab = services_->shopTab();
    if (tab < 0 || tab >= SHOP_PAGES || cell < 0 || cell >= SHOP_PAGE_CELLS) return 0;
    return shop_[tab][cell];
}

namespace {
uint8_t itemGridCell(const uint8_t* grid, int rows, int columns, int row, int column) {
    if (row < 0 || row >= rows || column < 0 || column >= columns) return 0;
    return grid[row * columns + column];
}
}  // namespace

uint8_t ItemActionManager::pcTradeOwnCell(int row, int column) const {
    return itemGridCell(ownTrade_, TRADE_ROWS, BAG_COLUMNS, row, column);
}

uint8_t ItemActionManager::pcTradePartnerCell(int row, int column) const {
    return itemGridCell(partnerTrade_, TRADE_ROWS, BAG_COLUMNS, row, column);
}

uint8_t ItemActionManager::stallCell(int row, int column) const {
    return itemGridCell(stall_, STALL_ROWS, BAG_COLUMNS, row, column);
}

uint8_t ItemActionManager::questItemCell(int row, int column) const {
    return itemGridCell(questItems_, QUEST_ROWS, STORAGE_COLUMNS, row, column);
}

uint8_t ItemActionManager::storageCell(int row, int column) const {
    return itemGridCell(storage_, STORAGE_ROWS, STORAGE_COLUMNS, row, column);
}

// An item the table does not know is measured as one cell, whereas the placement tests refuse it.
// With `ignore` set to an item's own cell value its cells do not count: for the item of slot 3,
// pass 4.
uint8_t ItemActionManager::trialBagOccupant(int row, int column, int32_t itemId, uint8_t ignore) const {
    const ItemData* item = findItem(itemId);
    const int width = item ? item->width() : 1, height = item ? item->height() : 1;
    return itemFootprintOccupant(trialBag_, BAG_ROWS, BAG_COLUMNS, row, column, width, height, ignore);
}

uint8_t ItemActionManager::storageOccupant(int row, int column, int32_t itemId, uint8_t ignore) const {
    const ItemData* item = findItem(itemId);
    const int width = item ? item->width() : 1, height = item ? item->height() : 1;
    return itemFootprintOccupant(storage_, STORAGE_ROWS, STORAGE_COLUMNS, row, column, width, height, ignore);
}

// ---- Slot copies ----

const ItemSlot* ItemActionManager::bagSlot(int slot) const {
    // Gives null for a bad slot without logging, for callers to whom having no such slot is a
    // normal case. inventorySlot logs it and returns an empty copy.
    return slot >= 0 && slot < PlayerBagBlock::BAG_SLOTS ? &player_.bag.bag[slot] : nullptr;
}

ItemSlot* ItemActionManager::bagSlot(int slot) {
    return slot >= 0 && slot < PlayerBagBlock::BAG_SLOTS ? &player_.bag.bag[slot] : nullptr;
}

ItemSlot ItemActionManager::inventorySlot(int slot) const {
    if (!inItemRange("bag slot", slot, PlayerBagBlock::BAG_SLOTS)) return ItemSlot{};
    return player_.bag.bag[slot];
}

ItemSlot ItemActionManager::equipmentSlot(int part) const {
    // An equipment slot of the record holds only its item id that anyone reads.
    ItemSlot out{};
    if (inItemRange("equipment part", part, EQUIPMENT_PARTS)) out.itemId = player_.info.slotItem(part);
    return out;
}

ItemSlot ItemActionManager::storageSlot(int slot) const {
    if (!inItemRange("storage slot", slot, PlayerStoreBlock::STORAGE_SLOTS)) return ItemSlot{};
    return player_.store.storage[slot];
}

StallEntry ItemActionManager::stallEntry(int entry) {
    StallEntry* entries = services_->stallEntries();
    // The range is tested first, so a bad entry is logged even while there is no stall list.
    if (!inItemRange("stall entry", entry, STALL_CELLS) || entries == nullptr) return StallEntry{};
    return entries[entry];
}

TradeOffer ItemActionManager::ownOffer(int entry) {
    TradeOffer* offers = services_->tradeOffers(ItemServices::TRADE_OWN);
    if (!inItemRange("trade entry", entry, TRADE_CELLS) || offers == nullptr) return TradeOffer{};
    return offers[entry];
}

// ---- The held item ----

void ItemActionManager::fillHeld(const uint8_t (&word)[4], int32_t itemId, int32_t count, int32_t slot) {
    // The four bytes are the slot's first word: two plain bytes, then row, then column. No source
    // flag is touched here; each hold method sets only its own, so a flag left from an earlier
    // lift stays set until the matching clear method runs.
    held_.word[0] = word[0];
    held_.word[1] = word[1];
    held_.row = word[2];
    held_.column = word[3];
    held_.itemId = itemId;
    held_.count = count;
    held_.slot = slot;
    services_->setHeldItem3D(itemId);
}

void ItemActionManager::dropHeld() {
    services_->clearHeldItem3D();
    held_ = HeldItem{};
}

void ItemActionManager::holdBagItem(const uint8_t (&word)[4], int32_t itemId, int32_t count, int32_t slot,
                                    bool fromBag) {
    // `slot` stays in held_ only. The placement code uses it to find the stack that a part was
    // split from.
    fillHeld(word, itemId, count, slot);
    liftedBag_ = fromBag;
    // Only a real lift from the bag is mirrored into the player's record, where setupForMainGame
    // finds it. With fromBag false the mirror keeps whatever it held.
    if (fromBag) {
        ItemSlot& copy = player_.heldItem;
        std::memcpy(copy.word, word, 2);
        copy.row = word[2];
        copy.column = word[3];
        copy.itemId = itemId;
        copy.count = count;
    }
}

void ItemActionManager::holdShopItem(const uint8_t (&word)[4], int32_t itemId, int32_t count, int32_t slot,
                                     bool flag) {
    fillHeld(word, itemId, count, slot);
    liftedShop_ = flag;
}

void ItemActionManager::holdStorageItem(const uint8_t (&word)[4], int32_t itemId, int32_t count, int32_t slot,
                                        bool flag) {
    fillHeld(word, itemId, count, slot);
    liftedStorage_ = flag;
}

void ItemActionManager::holdStallItem(const uint8_t (&word)[4], int32_t itemId, int32_t count, int32_t slot,
                                      bool flag) {
    fillHeld(word, itemId, count, slot);
    liftedStall_ = flag;
}

void ItemActionManager::holdPcTradeItem(const uint8_t (&word)[4], int32_t itemId, int32_t count, int32_t slot,
                                        bool own, bool partner) {
    fillHeld(word, itemId, count, slot);
    liftedOwnTrade_ = own;
    liftedPartnerTrade_ = partner;
}

// The mirror in the player's record must go as well, or the next setupForMainGame would lift the
// item again.
void ItemActionManager::clearHeldBagItem() {
    dropHeld();
    if (player_.heldItem.itemId != 0) player_.heldItem = ItemSlot{};
    services_->clearUpgradePick();
    liftedBag_ = false;
}

void ItemActionManager::clearHeldShopItem() {
    dropHeld();
    liftedShop_ = false;
}

void ItemActionManager::clearHeldStorageItem() {
    dropHeld();
    liftedStorage_ = false;
}

void ItemActionManager::clearHeldPcTradeItem() {
    dropHeld();
    liftedOwnTrade_ = liftedPartnerTrade_ = false;
}

void ItemActionManager::clearHeldStallItem() {
    dropHeld();
    liftedStall_ = false;
}

// ---- Placement ----

int ItemActionManager::bagPlacementTest(int row, int column, int32_t itemId, int32_t count,
                                        uint8_t& cell) const {
    // The result is -1 when the item may be put down, else a notice code: 120 for an unknown item,
    // 717 for a footprint past the edge, 400 for a stack that would overflow, 407 for a part that
    // cannot be swapped. On -1, `cell` is 0 for a free place or the occupant's bag slot plus one.
    cell = 0;
    const ItemData* item = findItem(itemId);
    if (item == nullptr) return 120;
    if (row + item->height() > BAG_ROWS || column + item->width() > BAG_COLUMNS) return 717;
    for (int r = row; r < row + item->height(); ++r) {
        for (int c = column; c < column + item->width(); ++c) {
            // The edge test above covers only the bottom and right, so cells with a negative row
            // or column are skipped here before the grid is indexed.
            if (r < 0 || c < 0) continue;
            const uint8_t v = trialBag_[r * BAG_COLUMNS + c];
            if (v == 0) continue;
            // Relies on the trial grid matching the bag list: the cell value minus one is used as
            // a bag slot without a further check.
            const ItemSlot& occupant = player_.bag.bag[v - 1];
            if (item->stacks() && occupant.itemId == itemId) {
                if (BagRules::bag(player_).stackOverflows(v - 1, itemId, count)) return 400;
            } else if (item->stacks() && !liftedBag_) {
                // Part of a bag stack cannot be swapped with another item: the rest would stay behind.
                const ItemSlot* source = bagSlot(held_.slot);
                // With 5 split from a stack of 20 and dropped on a different item, 5 is less than
                // 20 and the put-down is refused. With all 20 held the swap goes through.
                if (source != nullptr && count < source->count) return 407;
            }
            // The scan stops at the first occupied cell, so only that one item is reported even
            // when the footprint covers more.
            cell = v;
            return -1;
        }
    }
    return -1;
}

// False means the caller may go on with `target` as the bag slot; when `cell` is not 0, that slot
// is occupied and the put-down is a merge or a swap. On a refusal the result comes from notice(),
// except for an unknown mode, which gives true.
bool ItemActionManager::placeHeldInBag(int mode, int row, int column, int& target, uint8_t& cell) {
    target = -1;
    const int code = bagPlacementTest(row, column, held_.itemId, held_.count, cell);
    if (code != -1) return notice(code);
    if (cell != 0) {
        target = cell - 1;
        return false;
    }
    const bool lifted = liftedShop_ || liftedBag_ || liftedOwnTrade_ || liftedStorage_ || liftedStall_;
    if (!lifted && mode != 0) {
        // Only modes 0 and 1 name a place; anything else is refused without a notice rather than
        // leaving the caller with a target nobody wrote.
        if (mode != 1) return true;
        // Moving a whole stack needs no new slot: 20 of 20 held from slot 7 keep slot 7 and only
        // change place, even in a full bag. Holding 5 of 20 leaves the rest in slot 7, so the part
        // needs a free slot below.
        const ItemSlot* source = bagSlot(held_.slot);
        if (source != nullptr && held_.count >= source->count) {
            target = held_.slot;
            return false;
        }
    }
    target = firstFreeInventorySlot();
    if (target < 0) return notice(601);
    return false;
}

int ItemActionManager::storagePlacementTest(int row, int column, int32_t itemId, int32_t count,
                                            uint8_t& cell) const {
    // Uses the same result scheme as the bag test, against the storage grid and without code 407.
    // The first occupied cell decides: 400 when its stack would overflow, else its slot plus one
    // in `cell`.
    cell = 0;
    const ItemData* item = findItem(itemId);
    if (item == nullptr) return 120;
    if (row + item->height() > STORAGE_ROWS || column + item->width() > STORAGE_COLUMNS) return 717;
    for (int r = row; r < row + item->height(); ++r) {
        for (int c = column; c < column + item->width(); ++c) {
            if (r < 0 || c < 0) continue;
            const uint8_t v = storage_[r * STORAGE_COLUMNS + c];
            if (v == 0) continue;
            if (BagRules::storage(player_).stackOverflows(v - 1, itemId, count)) return 400;
            cell = v;
            return -1;
        }
    }
    return -1;
}

bool ItemActionManager::placeHeldInStorage(int sourceKind, int row, int column, int& target, uint8_t& cell) {
    target = -1;
    const int code = storagePlacementTest(row, column, held_.itemId, held_.count, cell);
    // Everything but a full stack is shown as 717, so an unknown item gives the same notice here
    // as one past the edge. The trade and stall versions keep 120 apart.
    if (code != -1) return notice(code == 400 ? 400 : 717);
    if (cell != 0) {
        target = cell - 1;
        return false;
    }
    // An item moved within the storage keeps its slot, so it can be rearranged even when no slot
    // is free. For another source kind the target is 0.
    if (liftedStorage_) {
        target = sourceKind == SOURCE_STORAGE ? held_.slot : 0;
        return false;
    }
    target = firstFreeStorageSlot();
    if (target < 0) return notice(601);
    return false;
}

// An occupied cell is no error code here: the result is still -1 and the occupant is left in
// `cell` for the caller to judge.
int ItemActionManager::pcTradePlacementTest(int row, int column, int32_t itemId, uint8_t& cell) const {
    cell = 0;
    const ItemData* item = findItem(itemId);
    if (item == nullptr) return 120;
    if (row + item->height() > TRADE_ROWS || column + item->width() > BAG_COLUMNS) return 717;
    cell =
        itemFootprintOccupant(ownTrade_, TRADE_ROWS, BAG_COLUMNS, row, column, item->width(), item->height());
    return -1;
}

int ItemActionManager::stallPlacementTest(int row, int column, int32_t itemId, uint8_t& cell) const {
    cell = 0;
    const ItemData* item = findItem(itemId);
    if (item == nullptr) return 120;
    if (row + item->height() > STALL_ROWS || column + item->width() > BAG_COLUMNS) return 717;
    cell = itemFootprintOccupant(stall_, STALL_ROWS, BAG_COLUMNS, row, column, item->width(), item->height());
    return -1;
}

bool ItemActionManager::placeHeldInPcTrade(int row, int column, int& entry, uint8_t& cell) {
    entry = -1;
    const int code = pcTradePlacementTest(row, column, held_.itemId, cell);
    if (code != -1) return notice(code == 120 ? 120 : 717);
    // An offer can neither stack on nor swap with another, so an occupied place is refused. No
    // notice is shown; `entry` stays -1 and `cell` tells which offer is in the way.
    if (cell != 0) return true;
    entry = firstFreeOwnOffer();
    if (entry < 0) return notice(601);
    return false;
}

// Follows the trade version step by step: an occupied place refuses silently, and a full or absent
// stall list gives notice 601.
bool ItemActionManager::placeHeldInStall(int row, int column, int& entry, uint8_t& cell) {
    entry = -1;
    const int code = stallPlacementTest(row, column, held_.itemId, cell);
    if (code != -1) return notice(code == 120 ? 120 : 717);
    if (cell != 0) return true;
    entry = firstFreeStallEntry();
    if (entry < 0) return notice(601);
    return false;
}

// ---- Free places ----

bool ItemActionManager::findFreeBagPlace(int32_t itemId, int& slot, int& row, int& column) const {
    // Reads bag_, so buildBagGrid must have run since the last bag change. The slot number and the
    // place are found separately: the slot is the lowest empty one, the place the first fitting
    // cell row by row. When it returns false the outputs are left as they were.
    const ItemData* item = findItem(itemId);
    if (item == nullptr) return false;
    const int free = firstFreeInventorySlot();
    if (free < 0) return false;
    // For an item 3 cells high, row 3 fails the page test below because 3 + 3 is more than 5,
    // while row 5 passes, its remainder being 0.
    for (int r = 0; r < BAG_ROWS; ++r) {
        for (int c = 0; c < BAG_COLUMNS; ++c) {
            if (bag_[r * BAG_COLUMNS + c] != 0) continue;
            // An item never straddles two 5-row pages of the bag.
            if (r % BAG_PAGE_ROWS + item->height() > BAG_PAGE_ROWS || c + item->width() > BAG_COLUMNS)
                continue;
            if (itemFootprintOccupant(bag_, BAG_ROWS, BAG_COLUMNS, r, c, item->width(), item->height()) != 0)
                continue;
            slot = free;
            row = r;
            column = c;
            return true;
        }
    }
    return false;
}

bool ItemActionManager::findStackSlot(int32_t itemId, int32_t amount, int& slot, int& row,
                                      int& column) const {
    // The place returned is that of the existing stack, so the new pieces land on top of it and
    // need no free cell.
    const int found = BagRules::bag(player_).stackFor(itemId, amount);
    if (found < 0) return false;
    slot = found;
    row = player_.bag.bag[found].row;
    column = player_.bag.bag[found].column;
    return true;
}

// Places an entry and marks it at once, so repeated calls fill a page in the order they are made.
// Start from clearShopGrid, or marks of earlier goods still block cells. `value` is what shopCell
// later returns for these cells, and 0 would leave them free.
bool ItemActionManager::findShopPlace(ItemSlot& entry, int page, uint8_t value) {
    if (!inItemRange("shop page", page, SHOP_PAGES)) return false;
    const ItemData* item = findItem(entry.itemId);
    const int width = item ? item->width() : 1;
    const int height = item ? item->height() : 1;
    uint8_t* grid = shop_[page];
    for (int r = 0; r < SHOP_ROWS; ++r) {
        for (int c = 0; c < BAG_COLUMNS; ++c) {
            if (grid[r * BAG_COLUMNS + c] != 0) continue;
            if (r + height > SHOP_ROWS || c + width > BAG_COLUMNS) continue;
            if (itemFootprintOccupant(grid, SHOP_ROWS, BAG_COLUMNS, r, c, width, height) != 0) continue;
            fillItemFootprint(grid, SHOP_ROWS, BAG_COLUMNS, r, c, width, height, value);
            entry.row = static_cast<uint8_t>(r);
            entry.column = static_cast<uint8_t>(c);
            return true;
        }
    }
    // The page has no room: neither the entry nor the grid has been changed.
    return false;
}

// Class flags 1 to 4 choose the tab. All four give 0, and flag 1 with any other missing gives 1.
// Without flag 1 the lowest set flag decides, so flags 2 and 3 together give tab 2. No flag at all
// gives 1, and an unknown item gives -1.
int ItemActionManager::shopTabForItem(int32_t itemId) {
    const ItemData* item = findItem(itemId);
    if (item == nullptr) return -1;
    const bool a = item->classFlag(1) != 0, b = item->classFlag(2) != 0;
    const bool c = item->classFlag(3) != 0, d = item->classFlag(4) != 0;
    if (a) return b && c && d ? 0 : 1;
    if (b) return 2;
    if (c) return 3;
    if (d) return 4;
    return 1;
}

// Plays the exchange through on the trial grid: own whole stacks go out, then each partner offer
// takes the first place that fits, in list order. The chosen row, column and bag slot are written
// into the partner's offers. When one does not fit the result is false, but offers planned before
// it keep the places they were given.
bool ItemActionManager::planPcTradeReceipt() {
    TradeOffer* own = services_->tradeOffers(ItemServices::TRADE_OWN);
    TradeOffer* partner = services_->tradeOffers(ItemServices::TRADE_PARTNER);
    // Whole own stacks leave the bag; part of a stack frees no cell.
    if (own != nullptr) {
        for (int i = 0; i < TRADE_CELLS; ++i) {
            const TradeOffer& o = own[i];
            const ItemSlot* source = bagSlot(o.bagSlot);
            if (o.flag == 1 && o.slot.itemId != 0 && source != nullptr && o.slot.count == source->count)
                removeFromTrialBagGrid(static_cast<uint8_t>(o.bagSlot + 1));
        }
    }
    bool fits = true;
    for (int i = 0; partner != nullptr && fits && i < TRADE_CELLS; ++i) {
        TradeOffer& p = partner[i];
        if (p.slot.itemId == 0) continue;
        const ItemData* item = findItem(p.slot.itemId);
        int n = 0;
        // Finds the lowest cell value absent from the grid. With 1, 2 and 4 present n is 3, which
        // means bag slot 2. Values of own stacks removed above count as absent, so their slots can
        // be given to incoming items.
        for (int candidate = 1; candidate <= BAG_CELLS && n == 0; ++candidate) {
            if (std::find(trialBag_, trialBag_ + BAG_CELLS, candidate) == trialBag_ + BAG_CELLS)
                n = candidate;
        }
        // Assumed not to fit until a place is found. An unknown item or a lack of free numbers
        // leaves the loop with false.
        fits = false;
        if (item == nullptr || n == 0) break;
        for (int r = 0; r < BAG_ROWS && !fits; ++r) {
            for (int c = 0; c < BAG_COLUMNS && !fits; ++c) {
                if (trialBag_[r * BAG_COLUMNS + c] != 0) continue;
                if (r + item->height() > BAG_ROWS || c + item->width() > BAG_COLUMNS) continue;
                if (itemFootprintOccupant(trialBag_, BAG_ROWS, BAG_COLUMNS, r, c, item->width(),
                                          item->height()))
                    continue;
                p.slot.row = static_cast<uint8_t>(r);
                p.slot.column = static_cast<uint8_t>(c);
                p.bagSlot = static_cast<uint8_t>(n - 1);
                // The mark reserves both the cells and the number n, so the next offer cannot be
                // given either.
                fillItemFootprint(trialBag_, BAG_ROWS, BAG_COLUMNS, r, c, item->width(), item->height(),
                                  static_cast<uint8_t>(n));
                fits = true;
            }
        }
    }
    // The trial grid is scratch here: a plan that failed must not leave its marks for the next
    // put-down either.
    buildTrialBagGrid();
    return fits;
}

// An item id of 0 marks an empty slot. The slot number says nothing about the place in the grid,
// so a free slot does not mean there are free cells.
int ItemActionManager::firstFreeInventorySlot() const {
    for (int i = 0; i < PlayerBagBlock::BAG_SLOTS; ++i) {
        if (player_.bag.bag[i].itemId == 0) return i;
    }
    return -1;
}

int ItemActionManager::firstFreeStorageSlot() const {
    for (int i = 0; i < PlayerStoreBlock::STORAGE_SLOTS; ++i) {
        if (player_.store.storage[i].itemId == 0) return i;
    }
    return -1;
}

// Without a trade list the answer is -1, the same as for a full one, so placeHeldInPcTrade then
// gives notice 601.
int ItemActionManager::firstFreeOwnOffer() {
    const TradeOffer* offers = services_->tradeOffers(ItemServices::TRADE_OWN);
    for (int i = 0; offers != nullptr && i < TRADE_CELLS; ++i) {
        if (offers[i].slot.itemId == 0) return i;
    }
    return -1;
}

int ItemActionManager::firstFreeStallEntry() {
    const StallEntry* entries = services_->stallEntries();
    for (int i = 0; entries != nullptr && i < STALL_CELLS; ++i) {
        if (entries[i].slot.itemId == 0) return i;
    }
    return -1;
}

// Counts list slots, not grid cells: a large item may still find no place when this is above 0.
int ItemActionManager::freeInventorySlots() const {
    return static_cast<int>(std::count_if(player_.bag.bag, player_.bag.bag + PlayerBagBlock::BAG_SLOTS,
                                          [](const ItemSlot& s) { return s.itemId == 0; }));
}

namespace {
// Counts offers, not pieces: one offer of 50 pieces adds 1.
int countOfferedItems(const TradeOffer* offers) {
    if (offers == nullptr) return 0;
    return static_cast<int>(std::count_if(offers, offers + ItemServices::TRADE_ENTRIES,
                                          [](const TradeOffer& o) { return o.slot.itemId != 0; }));
}
}  // namespace

int ItemActionManager::countPcTradePartnerItems() {
    return countOfferedItems(services_->tradeOffers(ItemServices::TRADE_PARTNER));
}

int ItemActionManager::countPcTradeOwnItems() {
    return countOfferedItems(services_->tradeOffers(ItemServices::TRADE_OWN));
}

// `kind` picks where to look: 0 the trade, 1 the stall, 2 both. `n` is a bag slot plus one, so 5
// asks about slot 4. In the trade an offer counts only when its flag equals `side`, as the bag
// slot number alone does not tell what it refers to.
bool ItemActionManager::isSlotOffered(int kind, uint8_t side, int n) {
    if ((kind == 0 || kind == 2) && services_->tradeShown()) {
        const TradeOffer* offers = services_->tradeOffers(ItemServices::TRADE_OWN);
        for (int i = 0; offers != nullptr && i < TRADE_CELLS; ++i) {
            if (offers[i].flag == side && offers[i].bagSlot + 1 == n && offers[i].slot.itemId != 0)
                return true;
        }
    }
    // Goods laid out in a stall that is not open yet do not count as offered.
    if ((kind == 1 || kind == 2) && services_->stallShown() && services_->stallOpen()) {
        const StallEntry* entries = services_->stallEntries();
        for (int i = 0; entries != nullptr && i < STALL_CELLS; ++i) {
            if (entries[i].sellerBagSlot + 1 == n && entries[i].slot.itemId != 0) return true;
        }
    }
    return false;
}

// ---- Slot writers ----

void ItemActionManager::writeInventorySlot(int slot, const ItemSlot& value) {
    // Changes the list alone, as the writers below do. Rebuild the matching grid afterwards, or
    // the placement tests go on seeing the old cells.
    if (inItemRange("bag slot", slot, PlayerBagBlock::BAG_SLOTS)) player_.bag.bag[slot] = value;
}

void ItemActionManager::setInventoryPlace(int slot, uint8_t row, uint8_t column) {
    if (!inItemRange("bag slot", slot, PlayerBagBlock::BAG_SLOTS)) return;
    player_.bag.bag[slot].row = row;
    player_.bag.bag[slot].column = column;
}

void ItemActionManager::addInventoryCount(int slot, int32_t amount) {
    if (!inItemRange("bag slot", slot, PlayerBagBlock::BAG_SLOTS)) return;
    ItemSlot& s = player_.bag.bag[slot];
    s.count = clampedCount(int64_t{s.count} + amount);
}

// Returns what is left, which may be 0 or below. The slot is not emptied at 0: taking 5 from 5
// leaves the item id with a count of 0, and the caller has to clear it. A bad slot also returns 0.
int32_t ItemActionManager::subtractInventoryCount(int slot, int32_t amount) {
    if (!inItemRange("bag slot", slot, PlayerBagBlock::BAG_SLOTS)) return 0;
    ItemSlot& s = player_.bag.bag[slot];
    s.count = clampedCount(int64_t{s.count} - amount);
    return s.count;
}

void ItemActionManager::setInventoryCount(int slot, int32_t count) {
    if (inItemRange("bag slot", slot, PlayerBagBlock::BAG_SLOTS)) player_.bag.bag[slot].count = count;
}

void ItemActionManager::clearInventorySlot(int slot) {
    if (inItemRange("bag slot", slot, PlayerBagBlock::BAG_SLOTS)) player_.bag.bag[slot] = ItemSlot{};
}

void ItemActionManager::writeEquipment(int part, const ItemSlot& value) {
    if (!inItemRange("equipment part", part, EQUIPMENT_PARTS)) return;
    // Only the item id is kept for worn items; the rest of `value` is dropped. As with the pools
    // in applyPotion, the own actor's record gets the same id when it is a separate object.
    player_.info.setSlotItem(static_cast<size_t>(part), value.itemId);
    if (CharInfo* own = services_->ownActorInfo(); own != nullptr && own != &player_.info)
        own->setSlotItem(static_cast<size_t>(part), value.itemId);
}

void ItemActionManager::clearEquipment(int part) {
    writeEquipment(part, ItemSlot{});
}

void ItemActionManager::writeStorageSlot(int slot, const ItemSlot& value) {
    if (inItemRange("storage slot", slot, PlayerStoreBlock::STORAGE_SLOTS))
        player_.store.storage[slot] = value;
}

void ItemActionManager::clearStorageSlot(int slot) {
    writeStorageSlot(slot, ItemSlot{});
}

void ItemActionManager::setStoragePlace(int slot, uint8_t row, uint8_t column) {
    if (!inItemRange("storage slot", slot, PlayerStoreBlock::STORAGE_SLOTS)) return;
    player_.store.storage[slot].row = row;
    player_.store.storage[slot].column = column;
}

void ItemActionManager::addStorageCount(int slot, int32_t amount) {
    if (!inItemRange("storage slot", slot, PlayerStoreBlock::STORAGE_SLOTS)) return;
    ItemSlot& s = player_.store.storage[slot];
    s.count = clampedCount(int64_t{s.count} + amount);
}

void ItemActionManager::copyInventoryToStorage(int bagSlotIndex, int storageSlotIndex) {
    if (!inItemRange("bag slot", bagSlotIndex, PlayerBagBlock::BAG_SLOTS) ||
        !inItemRange("storage slot", storageSlotIndex, PlayerStoreBlock::STORAGE_SLOTS))
        return;
    // Copies the whole slot, including the row and column it had in the bag, so setStoragePlace
    // must follow to give it a storage place. The bag slot keeps its item until the caller clears
    // it.
    player_.store.storage[storageSlotIndex] = player_.bag.bag[bagSlotIndex];
}

void ItemActionManager::clearStallEntry(int entry) {
    StallEntry* entries = services_->stallEntries();
    if (inItemRange("stall entry", entry, STALL_CELLS) && entries != nullptr) entries[entry] = StallEntry{};
}

// Behaves like the bag version: the entry stays in the list at 0, and a missing list or a bad
// entry also returns 0.
int32_t ItemActionManager::subtractStallCount(int entry, int32_t amount) {
    StallEntry* entries = services_->stallEntries();
    if (!inItemRange("stall entry", entry, STALL_CELLS) || entries == nullptr) return 0;
    ItemSlot& s = entries[entry].slot;
    s.count = clampedCount(int64_t{s.count} - amount);
    return s.count;
}

// Empties the offer but not its cells; removeFromPcTradeOwnGrid or a rebuild of the trade grids
// has to follow.
void ItemActionManager::clearOwnOffer(int entry) {
    TradeOffer* offers = services_->tradeOffers(ItemServices::TRADE_OWN);
    if (inItemRange("trade entry", entry, TRADE_CELLS) && offers != nullptr) offers[entry] = TradeOffer{};
}

void ItemActionManager::clearPartnerOffer(int entry) {
    TradeOffer* offers = services_->tradeOffers(ItemServices::TRADE_PARTNER);
    if (inItemRange("trade entry", entry, TRADE_CELLS) && offers != nullptr) offers[entry] = TradeOffer{};
}

bool ItemActionManager::notice(int code, bool asPopup) {
    // The notifier's result is handed back because the placement methods return it directly as
    // their own answer.
    return MessageNotifier::instance().showError(code, asPopup);
}
