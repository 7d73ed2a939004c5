// The grids, the held item, put-downs and the free-place finders over a small item table.
#include "imbrel/screen/ingamelinks.h"
#include "itemfixture.h"

using namespace itemtest;

namespace itemgridstest {

// 100: 1 x 3 weapon. 200, 201: stackable 1 x 1. 300: 1 x 2. 400: 2 x 2. 999 is not in the table.
constexpr int32_t TALL = 100, POTION = 200, HERB = 201, PAIR = 300, SQUARE = 400, MISSING = 999;

class GridTest : public ItemTest {
protected:
    void SetUp() override {
        // The base puts the fakes in place first; the records below start as 1 x 1 and change only
        // the stack flag (804), width (807) or height (808).
        ItemTest::SetUp();
        Bytes tall = itemRecord(TALL);
        put8(tall, 808, 3);
        Bytes potion = itemRecord(POTION), herb = itemRecord(HERB);
        put8(potion, 804, 1);
        put8(herb, 804, 1);
        Bytes pair = itemRecord(PAIR);
        put8(pair, 808, 2);
        Bytes square = itemRecord(SQUARE);
        put8(square, 807, 2);
        put8(square, 808, 2);
        for (const Bytes* r : {&tall, &potion, &herb, &pair, &square}) tables.add(*r);
        tables.load();
    }
};

// The bag is 15 rows of 8 cells, and the test returns -1 for a permitted put-down or the number of
// the notice that explains the refusal.
TEST_F(GridTest, BagPlacementTestBoundsStacksAndSwaps) {
    putInBag(0, POTION, 6, 0, 0);
    putInBag(1, POTION, 5, 0, 1);
    putInBag(2, HERB, 10, 0, 2);
    struct Case {
        const char* what;
        int row, column;
        int32_t id, count;
        int heldSlot;
        bool loose;
        int code;
        // The slot number plus one of the item met there, so that 0 can mean a free cell. A
        // refusal also leaves 0.
        uint8_t cell;
    };
    // Heights count from the given row: 3 high at row 13 needs rows 13 to 15, one past the last
    // row, 14. Stacks end at 20, so 15 onto 6 makes 21 and is refused while 15 onto 5 just fits.
    // Slot 2 holds 10 herbs; with 4 of them held and not loose, the rest still lies in the slot,
    // so no swap is possible.
    const Case cases[] = {
        {"3 high at row 13 leaves the bag", 13, 5, TALL, 1, 0, true, 717, 0},
        {"3 high at row 12 fits", 12, 5, TALL, 1, 0, true, -1, 0},
        {"2 wide at the last column", 3, 7, SQUARE, 1, 0, true, 717, 0},
        {"15 onto a stack of 6", 0, 0, POTION, 15, 9, true, 400, 0},
        {"15 onto a stack of 5", 0, 1, POTION, 15, 9, true, -1, 2},
        {"part of the stack of 10 onto another item", 0, 0, HERB, 4, 2, false, 407, 0},
        {"the whole stack of 10 onto another item swaps", 0, 0, HERB, 10, 2, false, -1, 1},
        {"a loose part onto another item swaps", 0, 0, HERB, 4, 2, true, -1, 1},
        {"missing from the table", 5, 5, MISSING, 1, 0, true, 120, 0},
    };
    for (const Case& c : cases) {
        hold(c.id, c.count, c.heldSlot, c.loose);
        // A value no case expects, which proves that the output is written on refusals too.
        uint8_t cell = 99;
        EXPECT_EQ(items.bagPlacementTest(c.row, c.column, c.id, c.count, cell), c.code) << c.what;
        EXPECT_EQ(cell, c.cell) << c.what;
        // The answer depends on the held item's slot and loose flag, so nothing may carry over to
        // the next case.
        items.clearHeldBagItem();
    }
}

TEST_F(GridTest, PlaceHeldInBagTargetsAStackOrAFreeSlotAndRefusesWithItsNotice) {
    putInBag(0, POTION, 5, 0, 0);
    putInBag(1, POTION, 6, 0, 1);
    hold(POTION, 15, 7, true);
    int target = 0;
    uint8_t cell = 0;
    // The put-down functions return true when they refuse and false when a target was found. Here
    // 5 + 15 makes exactly 20, so the stack in slot 0 is the target.
    EXPECT_FALSE(items.placeHeldInBag(0, 0, 0, target, cell));
    EXPECT_EQ(target, 0);
    // 6 + 15 makes 21, over the limit: the target becomes -1 and notice 400 is shown, the only one
    // of the three calls.
    EXPECT_TRUE(items.placeHeldInBag(0, 0, 1, target, cell));
    EXPECT_EQ(target, -1);
    EXPECT_FALSE(items.placeHeldInBag(0, 4, 4, target, cell));
    EXPECT_EQ(target, 2) << "the first free slot";
    EXPECT_EQ(takeNotices(), (std::vector<int>{400}));
    EXPECT_FALSE(notices.popups.front()) << "put-down refusals go to the chat log";
}

TEST_F(GridTest, PlaceHeldInBagModesWithoutALiftedFlag) {
    putInBag(3, HERB, 8, 2, 2);
    // The count equals what slot 3 holds, which is what makes this the whole stack; the 5 held
    // further down are only a part of it.
    hold(HERB, 8, 3, false);
    int target = 0;
    uint8_t cell = 0;
    // Mode 1 with the whole stack goes back to its own slot; with part of it, to a free slot.
    EXPECT_FALSE(items.placeHeldInBag(1, 4, 4, target, cell));
    EXPECT_EQ(target, 3);
    // Holding again replaces the held item; no clearing is needed in between.
    hold(HERB, 5, 3, false);
    EXPECT_FALSE(items.placeHeldInBag(1, 4, 4, target, cell));
    EXPECT_EQ(target, 0);
    // Any other mode names no place: refused, silently, with the outputs written.
    target = 55;
    // Neither 55 is a possible result here, so the checks below show that both outputs were
    // overwritten.
    cell = 55;
    EXPECT_TRUE(items.placeHeldInBag(2, 4, 4, target, cell));
    EXPECT_EQ(target, -1);
    EXPECT_EQ(cell, 0);
    EXPECT_TRUE(takeNotices().empty());
}

TEST_F(GridTest, FullBagGives601) {
    for (int s = 0; s < 120; ++s) player.bag.bag[s] = ItemSlot{{0, 0}, 0, 0, PAIR, 1};
    // Emptied by hand after the slots were filled, so that cell 5,5 looks free while all 120 slots
    // are taken. That gets past the cell test and reaches the search for a free slot, which is
    // what gives 601.
    items.clearBagGrid();
    items.clearTrialBagGrid();
    hold(HERB, 1, 0, true);
    int target = 0;
    uint8_t cell = 0;
    EXPECT_TRUE(items.placeHeldInBag(0, 5, 5, target, cell));
    EXPECT_EQ(takeNotices(), (std::vector<int>{601}));
}

// Storage, trade and stall put-downs: what each shows for a missing item, a footprint off the grid
// and a full list.
TEST_F(GridTest, StorageTradeAndStallPutDownNotices) {
    enum Where { STORAGE, TRADE, STALL };
    // Gives the three functions one shape. As with the bag, true means refused, which is what each
    // case expects.
    auto place = [&](Where where, int row, int column) {
        int target = 0;
        uint8_t cell = 0;
        switch (where) {
            case STORAGE:
                return items.placeHeldInStorage(1, row, column, target, cell);
            case TRADE:
                return items.placeHeldInPcTrade(row, column, target, cell);
            default:
                return items.placeHeldInStall(row, column, target, cell);
        }
    };
    struct Case {
        Where where;
        int32_t id;
        int row, column;
        bool fill;
        int code;
    };
    // The grids are 10 x 6 for storage, 5 x 8 for trade and 8 x 8 for the stall. A 3 high item at
    // storage row 8 would need row 10, and a 2 wide one at column 5 would need column 6. The
    // full-list cases use the last cell of each grid. Only storage answers an item missing from
    // the table with 717 instead of 120.
    const Case cases[] = {
        {STORAGE, MISSING, 0, 0, false, 717}, {TRADE, MISSING, 0, 0, false, 120},
        {STALL, MISSING, 0, 0, false, 120},   {STORAGE, TALL, 8, 0, false, 717},
        {TRADE, TALL, 3, 0, false, 717},      {STALL, TALL, 6, 0, false, 717},
        {STORAGE, SQUARE, 0, 5, false, 717},  {TRADE, SQUARE, 0, 7, false, 717},
        {STORAGE, HERB, 9, 5, true, 601},     {TRADE, HERB, 4, 7, true, 601},
        {STALL, HERB, 7, 7, true, 601},
    };
    for (const Case& c : cases) {
        // Full lists whose entries lie nowhere on the grid: the cell is free but no entry is.
        for (ItemSlot& s : player.store.storage) s = c.fill ? ItemSlot{{0, 0}, 0, 0, MISSING, 1} : ItemSlot{};
        for (TradeOffer& o : windows.offers[0])
            o.slot = c.fill ? ItemSlot{{0, 0}, 0, 0, MISSING, 1} : ItemSlot{};
        for (StallEntry& e : windows.stallItems)
            e.slot = c.fill ? ItemSlot{{0, 0}, 0, 0, MISSING, 1} : ItemSlot{};
        // The lists were written directly, so the grids must be rebuilt before the put-down reads
        // them. The filler item is not in the table and therefore marks no cell.
        items.buildStorageGrid();
        items.buildPcTradeGrids();
        items.buildStallGrid();
        hold(c.id, 1, 0, true);
        EXPECT_TRUE(place(c.where, c.row, c.column)) << c.where << " " << c.id;
        // Taking the notices also empties them, so every case is compared with its own notice
        // alone.
        EXPECT_EQ(takeNotices(), (std::vector<int>{c.code})) << c.where << " " << c.id;
    }
}

TEST_F(GridTest, TradeAndStallRefuseSilentlyOnAnOccupiedCellAndTakeTheFirstFreeEntry) {
    windows.offers[0][0] = TradeOffer{{{0, 0}, 0, 0, SQUARE, 1}, 1, 4, 0, 0};
    windows.stallItems[0].slot = ItemSlot{{0, 0}, 2, 2, SQUARE, 1};
    items.buildPcTradeGrids();
    items.buildStallGrid();
    // The 2 x 2 square at 0,0 also covers 1,1, and the cell holds entry 0 plus one. The stall's
    // square at 2,2 reaches 3,3 in the same way.
    EXPECT_EQ(items.pcTradeOwnCell(1, 1), 1);
    EXPECT_EQ(items.stallCell(3, 3), 1);
    hold(HERB, 1, 0, true);
    int entry = 0;
    uint8_t cell = 0;
    // Refused like the cases above, but cell names the covering entry instead of a notice being
    // shown.
    EXPECT_TRUE(items.placeHeldInPcTrade(1, 1, entry, cell));
    EXPECT_EQ(cell, 1);
    EXPECT_TRUE(items.placeHeldInStall(3, 2, entry, cell));
    EXPECT_TRUE(takeNotices().empty());
    // The last cell of the trade grid is free and entry 0 is taken, so the answer is entry 1.
    EXPECT_FALSE(items.placeHeldInPcTrade(4, 7, entry, cell));
    EXPECT_EQ(entry, 1);
    EXPECT_FALSE(items.placeHeldInStall(7, 7, entry, cell));
    EXPECT_EQ(entry, 1);
}

TEST_F(GridTest, StoragePutDownStacksAndReturnsToItsOwnSlot) {
    player.store.storage[4] = ItemSlot{{0, 0}, 1, 1, POTION, 6};
    items.buildStorageGrid();
    EXPECT_EQ(items.storageCell(1, 1), 5);
    const uint8_t word[4] = {};
    items.holdStorageItem(word, POTION, 15, 4, true);
    int target = 0;
    uint8_t cell = 0;
    // 6 in the slot and 15 held make 21, one over the limit.
    EXPECT_TRUE(items.placeHeldInStorage(9, 1, 1, target, cell));
    EXPECT_EQ(takeNotices(), (std::vector<int>{400}));
    EXPECT_FALSE(items.placeHeldInStorage(9, 5, 5, target, cell));
    EXPECT_EQ(target, 4) << "held from storage with source kind 9: its own slot";
    // Any free slot will do for source kind 1, so the lowest one is chosen even though the item
    // was held from storage slot 4.
    EXPECT_FALSE(items.placeHeldInStorage(1, 5, 5, target, cell));
    EXPECT_EQ(target, 0);
    items.clearHeldStorageItem();
    EXPECT_FALSE(items.liftedFromStorage());
}

TEST_F(GridTest, FootprintsLeavingTheGridWriteOnlyTheirCellsInside) {
    // Counts the marked cells of the whole bag, so a mark that landed in a wrong place is noticed
    // as well.
    auto written = [&] {
        int n = 0;
        for (int c = 0; c < 120; ++c) n += items.bagCell(c) != 0;
        return n;
    };
    // Rows 14 to 16 are wanted but only 14 exists, which leaves the single cell 14 * 8 + 7 = 119.
    putInBag(0, TALL, 1, 14, 7);
    EXPECT_EQ(items.bagCell(14 * 8 + 7), 1);
    EXPECT_EQ(written(), 1);
    // Column 8 does not exist and must not run on into the next row: 13 * 8 + 8 would be 112, the
    // cell at 14,0. Only 111 and 119 are marked, and 119 was marked before, so the count is 2.
    putInBag(1, SQUARE, 1, 13, 7);
    EXPECT_EQ(items.bagCell(14 * 8 + 7), 2) << "written in slot order: the later slot overwrites";
    EXPECT_EQ(items.bagCell(13 * 8 + 7), 2);
    EXPECT_EQ(written(), 2);
    // Reading outside 0 to 119 gives 0, the same as a free cell.
    EXPECT_EQ(items.bagCell(120), 0);
    EXPECT_EQ(items.bagCell(-1), 0);
    // A place byte from the server far outside.
    putInBag(2, SQUARE, 1, 250, 250);
    EXPECT_EQ(written(), 2);
    // Items missing from the table leave no mark.
    putInBag(3, MISSING, 1, 0, 0);
    EXPECT_EQ(items.bagCell(0), 0);
}

TEST_F(GridTest, FindFreeBagPlaceKeepsItemsInsideOneFiveRowPage) {
    // Rows 0 to 3 and 5 to 8 taken; rows 4 and 9 free: a 2-row item never straddles a page.
    int slot = 0;
    // Eight rows of eight herbs use slots 0 to 63, which is why the first free slot below is 64.
    for (int r : {0, 1, 2, 3, 5, 6, 7, 8}) {
        for (int c = 0; c < 8; ++c)
            player.bag.bag[slot++] = ItemSlot{{0, 0}, uint8_t(r), uint8_t(c), HERB, 1};
    }
    items.buildBagGrid();
    int s = -1, row = -1, column = -1;
    // Row 4 is blocked by the herbs in row 5. Rows 9 and 10 are both free, but they belong to the
    // pages 5 to 9 and 10 to 14, so the pair starts at row 10.
    ASSERT_TRUE(items.findFreeBagPlace(PAIR, s, row, column));
    EXPECT_EQ(row, 10);
    EXPECT_EQ(column, 0);
    EXPECT_EQ(s, 64);
    ASSERT_TRUE(items.findFreeBagPlace(HERB, s, row, column));
    EXPECT_EQ(row, 4);
    EXPECT_FALSE(items.findFreeBagPlace(MISSING, s, row, column));
}

TEST_F(GridTest, FindStackSlotTakesSumsUpToTwenty) {
    putInBag(0, HERB, 1, 0, 0);
    putInBag(5, POTION, 15, 2, 3);
    struct Case {
        int32_t id, amount;
        bool found;
    };
    // 15 + 5 reaches the limit of 20 and 15 + 6 passes it. Id 0 is what empty slots hold, and they
    // must not count as a stack. The largest amount plus 15 would wrap to a negative number in 32
    // bits and seem to fit, so it has to be refused.
    const Case cases[] = {{POTION, 5, true}, {POTION, 6, false},  {0, 1, false},
                          {TALL, 1, false},  {MISSING, 1, false}, {POTION, 2147483647, false}};
    for (const Case& c : cases) {
        int slot = -1, row = -1, column = -1;
        EXPECT_EQ(items.findStackSlot(c.id, c.amount, slot, row, column), c.found) << c.id << " " << c.amount;
        if (c.found) {
            EXPECT_EQ(slot, 5);
            EXPECT_EQ(row, 2);
            EXPECT_EQ(column, 3);
        }
    }
}

TEST_F(GridTest, ShopTabForItemByItsFourPageFlags) {
    struct Case {
        int32_t id;
        uint8_t a, b, c, d;
        int tab;
    };
    // The four flags go to bytes 823 to 826. All set gives tab 0 and none gives tab 1; in the
    // other rows the first flag set decides, so 0, 0, 1, 1 gives tab 3.
    const Case cases[] = {{1, 1, 1, 1, 1, 0}, {2, 0, 0, 0, 0, 1}, {3, 1, 1, 0, 1, 1},
                          {4, 0, 1, 1, 1, 2}, {5, 0, 0, 1, 1, 3}, {6, 0, 0, 0, 1, 4}};
    // Takes over the file source, and its load() replaces the fixture's five items in the global
    // table for the rest of this test.
    Tables shopTables;
    for (const Case& c : cases) {
        Bytes r = itemRecord(c.id);
        put8(r, 823, c.a);
        put8(r, 824, c.b);
        put8(r, 825, c.c);
        put8(r, 826, c.d);
        shopTables.add(r);
    }
    shopTables.load();
    for (const Case& c : cases) EXPECT_EQ(ItemActionManager::shopTabForItem(c.id), c.tab) << c.id;
    EXPECT_EQ(ItemActionManager::shopTabForItem(MISSING), -1);
}

TEST_F(GridTest, FindShopPlaceFillsAPageRowByRow) {
    ItemSlot square{{0, 0}, 0, 0, SQUARE, 1};
    int placed = 0;
    while (items.findShopPlace(square, 2, static_cast<uint8_t>(placed + 1))) ++placed;
    // Each square covers 4 of the 80 cells. Four fit side by side, so the twentieth lies at row 8,
    // column 6; the failed call after it leaves that place unchanged.
    EXPECT_EQ(placed, 20) << "a 10 x 8 page holds twenty 2 x 2 goods";
    EXPECT_EQ(square.row, 8);
    EXPECT_EQ(square.column, 6);
    windows.tab = 2;
    // Cell 0 holds the mark passed with the first square. Which page is read follows the tab the
    // window shows, so tab 1 appears empty below.
    EXPECT_EQ(items.shopCell(0), 1);
    windows.tab = 1;
    EXPECT_EQ(items.shopCell(0), 0);
    EXPECT_FALSE(items.findShopPlace(square, 5, 1));
}

TEST_F(GridTest, PlanPcTradeReceiptFreesOnlyWholeOwnStacks) {
    // A full bag of herbs, 4 in each slot; the own offer takes 3, then all 4, of slot 9.
    for (int s = 0; s < 120; ++s)
        player.bag.bag[s] = ItemSlot{{0, 0}, uint8_t(s / 8), uint8_t(s % 8), HERB, 4};
    items.buildTrialBagGrid();
    windows.offers[0][0] = TradeOffer{{{0, 0}, 0, 0, HERB, 3}, 1, 9, 0, 0};
    windows.offers[1][2] = TradeOffer{{{0, 0}, 0, 0, POTION, 1}, 1, 0, 0, 0};
    // Taking 3 of the 4 herbs leaves one in slot 9, so the partner's potion has nowhere to go.
    EXPECT_FALSE(items.planPcTradeReceipt()) << "part of a stack frees nothing";
    windows.offers[0][0].slot.count = 4;
    ASSERT_TRUE(items.planPcTradeReceipt()) << "the whole stack of slot 9 leaves the bag";
    // The plan writes the chosen slot and place into the partner's offer. Slot 9 lay at row 9 / 8
    // = 1, column 9 % 8 = 1.
    EXPECT_EQ(windows.offers[1][2].bagSlot, 9);
    EXPECT_EQ(windows.offers[1][2].slot.row, 1);
    EXPECT_EQ(windows.offers[1][2].slot.column, 1);
    EXPECT_EQ(items.trialBagCell(9), 10) << "the trial grid is the bag again";
}

TEST_F(GridTest, HoldingFromTheBagKeepsThePlayersCopyUntilCleared) {
    // The first two bytes are kept as the word; the last two are the row and column the item came
    // from.
    const uint8_t word[4] = {7, 8, 3, 4};
    items.holdBagItem(word, POTION, 6, 12, false);
    EXPECT_TRUE(items.isHoldingItem());
    EXPECT_FALSE(items.isHeldFromBag());
    EXPECT_EQ(player.heldItem.itemId, 0);
    items.holdBagItem(word, POTION, 6, 12, true);
    EXPECT_TRUE(items.isHeldFromBag());
    EXPECT_EQ(player.heldItem.word[0], 7);
    EXPECT_EQ(player.heldItem.row, 3);
    EXPECT_EQ(player.heldItem.column, 4);
    EXPECT_EQ(player.heldItem.itemId, POTION);
    EXPECT_EQ(player.heldItem.count, 6);
    windows.pick = true;
    items.clearHeldBagItem();
    EXPECT_FALSE(items.isHoldingItem());
    EXPECT_FALSE(items.isHeldFromBag());
    EXPECT_EQ(player.heldItem.itemId, 0);
    EXPECT_EQ(player.heldItem.count, 0);
    EXPECT_FALSE(windows.pick);
    // Both holds set the model, whether or not the item came from the bag. Clearing removes the
    // model before the pick.
    EXPECT_EQ(windows.calls, (std::vector<std::string>{"held model 200", "held model 200", "no held model",
                                                       "pick cleared"}));
}

TEST_F(GridTest, TheMainGameHoldsTheKeptCopyAgainWhenItsItemExists) {
    player.bag.bag[2] = ItemSlot{{0, 0}, 1, 1, HERB, 3};
    player.store.storage[1] = ItemSlot{{0, 0}, 2, 2, HERB, 1};
    player.heldItem = ItemSlot{{5, 6}, 7, 1, POTION, 4};
    items.setupForMainGame();
    // Cell 9 is row 1, column 1, where slot 2 lies, and the grid stores the slot plus one.
    EXPECT_EQ(items.trialBagCell(9), 3);
    EXPECT_EQ(items.storageCell(2, 2), 2);
    EXPECT_TRUE(items.isHoldingItem());
    EXPECT_TRUE(items.isHeldFromBag());
    // The kept copy carries a place and a count but no slot number, so the held item gets slot 0.
    EXPECT_EQ(items.heldItem().slot, 0);
    EXPECT_EQ(items.heldItem().row, 7);
    EXPECT_EQ(items.heldItem().count, 4);
    items.clearHeldBagItem();
    player.heldItem = ItemSlot{{0, 0}, 0, 0, MISSING, 1};
    items.setupForMainGame();
    EXPECT_FALSE(items.isHoldingItem()) << "an item the table lost is not held";
}

TEST_F(GridTest, IsSlotOfferedLooksAtTheShownTradeAndTheOpenStall) {
    windows.offers[0][3] = TradeOffer{{{0, 0}, 0, 0, HERB, 1}, 1, 6, 0, 0};
    windows.stallItems[5] = StallEntry{{{0, 0}, 0, 0, HERB, 1}, 11, {}, 100};
    EXPECT_FALSE(items.isSlotOffered(2, 1, 7)) << "neither window shown";
    windows.trade = true;
    // The last argument is a slot plus one: 7 asks for bag slot 6 and 12 for slot 11. First
    // argument 0 finds the trade's offer, which 1 does not.
    EXPECT_TRUE(items.isSlotOffered(0, 1, 7));
    EXPECT_FALSE(items.isSlotOffered(0, 0, 7)) << "another side flag";
    EXPECT_FALSE(items.isSlotOffered(1, 1, 7));
    windows.stall = true;
    EXPECT_FALSE(items.isSlotOffered(1, 1, 12)) << "the stall is not open";
    windows.stallIsOpen = true;
    EXPECT_TRUE(items.isSlotOffered(1, 1, 12));
    // The side flag that ruled out the trade above does not matter for the stall.
    EXPECT_TRUE(items.isSlotOffered(2, 0, 12));
}

// Slot numbers that came from server bytes: the copies are empty, the writers write nothing.
TEST_F(GridTest, SlotNumbersOutsideTheirRangesChangeNothing) {
    putInBag(0, HERB, 3, 0, 0);
    player.store.storage[0] = ItemSlot{{0, 0}, 0, 0, HERB, 2};
    // Copied after the herbs are in place, so that the comparisons below cover filled slots as
    // well as empty ones.
    const PlayerData before = player;
    const ItemSlot full{{1, 2}, 3, 4, POTION, 9};
    // 120 is the first slot past the bag and 255 the largest a byte can carry.
    for (int slot : {120, 255, -1, 1000}) {
        EXPECT_EQ(items.inventorySlot(slot).itemId, 0);
        items.writeInventorySlot(slot, full);
        items.setInventoryPlace(slot, 1, 1);
        items.addInventoryCount(slot, 5);
        EXPECT_EQ(items.subtractInventoryCount(slot, 5), 0);
        items.setInventoryCount(slot, 5);
        items.clearInventorySlot(slot);
        // Storage slot 0 holds 2 herbs, so copying an empty slot over them would show in the
        // comparison.
        items.copyInventoryToStorage(slot, 0);
    }
    for (int slot : {60, 255, -1}) {
        EXPECT_EQ(items.storageSlot(slot).itemId, 0);
        items.writeStorageSlot(slot, full);
        items.clearStorageSlot(slot);
        items.setStoragePlace(slot, 1, 1);
        items.addStorageCount(slot, 1);
        items.copyInventoryToStorage(0, slot);
    }
    for (int part : {14, 255, -1}) {
        EXPECT_EQ(items.equipmentSlot(part).itemId, 0);
        items.writeEquipment(part, full);
        items.clearEquipment(part);
    }
    // Whole structures are compared byte by byte, so a stray write to any field or neighbouring
    // slot is caught. The character info is included because worn items are kept there.
    EXPECT_EQ(std::memcmp(&before.bag, &player.bag, sizeof player.bag), 0);
    EXPECT_EQ(std::memcmp(&before.store, &player.store, sizeof player.store), 0);
    EXPECT_EQ(std::memcmp(before.info.data(), player.info.data(), CharInfo::SIZE), 0);
    for (int entry : {64, 255}) {
        EXPECT_EQ(items.stallEntry(entry).slot.itemId, 0);
        items.clearStallEntry(entry);
        EXPECT_EQ(items.subtractStallCount(entry, 1), 0);
    }
    for (int entry : {40, 255}) {
        EXPECT_EQ(items.ownOffer(entry).slot.itemId, 0);
        items.clearOwnOffer(entry);
        items.clearPartnerOffer(entry);
    }
}

TEST_F(GridTest, WritersReachThePlayerAndTheOwnActor) {
    const ItemSlot sword{{0, 0}, 0, 0, TALL, 1};
    // Part 13 is the last one. The item must appear in the player's data and in the own actor's
    // copy alike, and clearing must empty both.
    items.writeEquipment(13, sword);
    EXPECT_EQ(player.info.slotItem(13), TALL);
    EXPECT_EQ(windows.ownInfo.slotItem(13), TALL);
    EXPECT_EQ(items.equipmentSlot(13).itemId, TALL);
    items.clearEquipment(13);
    EXPECT_EQ(windows.ownInfo.slotItem(13), 0);
    putInBag(4, POTION, 2147483600, 0, 0);
    // The sum would be 2147483700, 53 above the largest 32-bit value, so the count stops at that
    // value.
    items.addInventoryCount(4, 100);
    EXPECT_EQ(player.bag.bag[4].count, 2147483647) << "a count never wraps to a negative one";
    items.copyInventoryToStorage(4, 59);
    EXPECT_EQ(player.store.storage[59].itemId, POTION);
}

}  // namespace itemgridstest

namespace itemgridstest {

// The in-game screen's set-up builds the program's grids from the player's data before any reply: the
// bag and trial bag from the bag, the storage grid, and an item the held copy still names is held.
TEST_F(GridTest, TheInGameSetUpBuildsTheProgramsGridsAndHoldsTheKeptItem) {
    // These are the program-wide objects, not the fixture's player and items. The item table is
    // global, so the records loaded by GridTest serve them too.
    PlayerData& data = PlayerData::instance();
    ItemActionManager& program = ItemActionManager::instance();
    data.reset();
    data.bag.bag[4] = ItemSlot{{0, 0}, 1, 2, SQUARE, 1};
    data.store.storage[2] = ItemSlot{{0, 0}, 3, 1, TALL, 1};
    data.heldItem = ItemSlot{{0, 0}, 0, 0, POTION, 3};
    ScreenlessInGameLinks links;
    for (InGameRefresh what : {InGameRefresh::BAG, InGameRefresh::TRIAL_BAG_GRID}) links.refreshAtSetup(what);
    // The square at row 1, column 2 starts at cell 1 * 8 + 2 = 10 and covers 11, 18 and 19 as
    // well. It lies in slot 4, so each cell reads 5.
    for (int cell : {10, 11, 18, 19}) {
        EXPECT_EQ(program.bagCell(cell), 5) << cell;
        EXPECT_EQ(program.trialBagCell(cell), 5) << cell;
    }
    EXPECT_EQ(program.bagCell(12), 0);
    for (int row : {3, 4, 5}) EXPECT_EQ(program.storageCell(row, 1), 3) << row;
    EXPECT_EQ(program.heldItem().itemId, POTION);
    EXPECT_EQ(program.heldItem().count, 3);

    // The shared objects outlive this test. The data is emptied first so that the grids rebuilt
    // from it come out empty for later tests.
    data.reset();
    program.clearHeldBagItem();
    program.buildBagGrid();
    program.buildTrialBagGrid();
    program.buildStorageGrid();
}

}  // namespace itemgridstest
