// Replies that do not fit what the client holds, on a player of their own: a move, deposit, withdrawal
// or equip from an empty slot or hand, a free place whose target slot holds another item, and records,
// counts and money no table allows. Each is dropped with one log line and answers the waiting request;
// the bag, the storage, the worn items, the hand and the money stay as they were, or take only the
// valid part of the reply.
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "imbrel/data/product.h"
#include "replyfixture.h"

using namespace itemtest;
using namespace replytest;
using namespace replytest::frames;

namespace unfitreplytest {

// Ids of the test's own item records. Expected texts carry them as digits, such as "6200 x20 @2,3"
// for 20 potions, so a changed id has to be changed in those strings too.
constexpr int32_t SWORD = 6100, POTION = 6200, HERB = 6300, SPEAR = 6400;  // the spear 1 x 3
constexpr int32_t SWORD_RECIPE = 5;                                        // herbs make a sword
// Id the reply heads carry when the player is the one acting. Stall replies with 88 there come
// from another player, and that difference decides whether a stall trade is tested as a sale or as
// a purchase.
constexpr int32_t OWN_ID = 77;
// Smallest int32_t, used as item, count and money. Its negation does not fit the type, so a check
// that flips the sign instead of comparing with zero would not catch it.
constexpr int32_t LOWEST = std::numeric_limits<int32_t>::min();

// Gives a slot as one string, so a single comparison covers item, count and place. A slot reads
// "empty" only with both item and count at 0; a half-cleared one, say item 0 with count 5, prints
// "0 x5 @..." and fails the test. The place left behind in an empty slot is not looked at.
std::string slotText(const ItemSlot& s) {
    if (s.itemId == 0 && s.count == 0) return "empty";
    return std::to_string(s.itemId) + " x" + std::to_string(s.count) + " @" + std::to_string(s.row) + "," +
           std::to_string(s.column);
}

// Loads a small item table and one recipe for each test, and gives the tests fill() to return to a
// known state before each case, so the cases of a table do not build on each other.
class UnfitReplyTest : public OwnPlayerReplyTest {
protected:
    // Builds the records, loads them as the item table and then parses the recipe. Potion and herb
    // alone get a 1 at 804; they are the two items the tests keep in stacks.
    void SetUp() override {
        OwnPlayerReplyTest::SetUp();
        Bytes sword = itemRecord(SWORD);
        put8(sword, 806, 7);
        Bytes potion = itemRecord(POTION), herb = itemRecord(HERB), spear = itemRecord(SPEAR);
        put8(potion, 804, 1);
        put8(herb, 804, 1);
        // Gives the spear its height of 3 cells. The grid cases rely on it: at row 5 it covers
        // rows 5 to 7 and fits the stall, at row 6 it would need row 8.
        put8(spear, 808, 3);
        // The recipe text below refers to its material and product by name, so these two records
        // need names; potion and spear appear in no recipe and stay unnamed.
        std::memcpy(sword.data(), "sword", 5);
        std::memcpy(herb.data(), "herb", 4);
        tables.add(sword);
        tables.add(potion);
        tables.add(herb);
        tables.add(spear);
        // Money is picked up as an item of its own. With its record in the table, the pick-up of
        // -1 copper is tested for its count and not as an item the table lacks.
        tables.add(itemRecord(ItemActionManager::MONEY_ITEM));
        tables.load();
        const std::string products =
            "--\nID " + std::to_string(SWORD_RECIPE) + "\nSTUFF \"herb\"\nPRODUCT \"sword\"\n--\n";
        // One recipe must come out of the text. A fatal failure in SetUp keeps the test body from
        // running, so no production case runs against an empty product table.
        ASSERT_EQ(parseProductTable(products.data(), products.size()), 1);
    }
    // The product table is reached through free functions and outlives the fixture object, so the
    // recipe is removed here or it would still be there for the next test.
    void TearDown() override {
        clearProductTable();
        OwnPlayerReplyTest::TearDown();
    }
    // The sword and 20 potions in the bag and in the storage, a sword worn in part 7, 500 copper; the
    // hand empty or holding 3 herbs picked in the shop.
    void fill(bool holding) {
        // Both blocks are replaced whole before anything is put in, so slots filled by an earlier
        // case are gone. Stall entries, the log and the waiting request are not reset here; each
        // test sets those itself.
        player.bag = PlayerBagBlock{};
        player.store = PlayerStoreBlock{};
        items.clearHeldBagItem();
        items.clearHeldShopItem();
        putInBag(0, SWORD, 1, 0, 0);
        putInBag(1, POTION, 20, 2, 3);
        player.store.storage[0] = ItemSlot{{0, 0}, 0, 0, SWORD, 1};
        player.store.storage[1] = ItemSlot{{0, 0}, 1, 1, POTION, 20};
        // The slots above were written directly, so the storage's cell grid has to be rebuilt from
        // them. Skipping this would leave the grid out of step with the slots, and the check of
        // the cell at 1,1 would fail.
        items.buildStorageGrid();
        // Sets part 7 alone. Part 3 is expected to be empty throughout, which is what makes it
        // usable as the empty source in the move and equip cases.
        player.info.setSlotItem(7, SWORD);
        player.bag.money = 500;
        if (holding) {
            // The hand is filled last, after both clear calls above, and heldItem() then reports
            // 6300 x3. Those herbs have no bag slot, so a reply that wrongly uses them shows up in
            // the hand checks.
            const uint8_t word[4] = {};
            items.holdShopItem(word, HERB, 3, 4, true);
        }
    }
    // Returns a reference to the player's live slot, so a check after a reply reads what the
    // handler left there.
    ItemSlot& bag(int slot) { return player.bag.bag[slot]; }
    ItemSlot& stored(int slot) { return player.store.storage[slot]; }

    ItemLogLines log;
};

using Reply = void (ItemActionManager::*)(const uint8_t*);

// Another player's stall sells the player `count` pieces of its entry into the bag slot and place.
Bytes stallPurchase(uint8_t entry, uint8_t target, uint8_t row, uint8_t column, int16_t count) {
    // The 88 in the head makes another player the seller, so the trade is handled as a purchase by
    // this player.
    Bytes r = replyHead(PeerReply::STALL_TRADE_SIZE, 88, 1, 0, entry);
    r[12] = target, r[13] = row, r[14] = column;
    put16(r, 16, count);
    // Money after the trade, not the price. It differs from the 500 of fill(), so a purchase
    // carried out by mistake also shows in the money check.
    put32(r, 20, 400);
    return r;
}

// Runs each unfit reply on a freshly filled player and compares everything a wrong handler could
// touch: source and target slots, worn parts, money, hand and grid cells. Most targets are
// occupied on purpose, since copying an empty source over them would destroy an item.
TEST_F(UnfitReplyTest, RepliesFromNothingOrOntoAnotherItemChangeNothing) {
    struct Case {
        const char* what;
        bool holding;  // 3 herbs from the shop on the mouse before the reply
        // Member function pointer, so that one loop can drive all the reply handlers; they share
        // the signature that takes the raw reply bytes.
        Reply op;
        Bytes reply;
    };
    // In move and equip replies the first number names the source: 0 a worn part, 1 the bag, 2 the
    // hand. So move(1, 2, 1, 2, 3) takes bag slot 2, which is empty, to slot 1 at row 2, column 3,
    // where the potions lie. Deposits use 1 and 2 the same way.
    const Case cases[] = {
        {"deposit from an empty hand onto the stored sword", false, &ItemActionManager::onStorageDepositReply,
         storage(2, 0, 0, 0, 0)},
        {"deposit from the empty bag slot 2 onto the stored potions", true,
         &ItemActionManager::onStorageDepositReply, storage(1, 2, 1, 1, 1)},
        {"deposit (kind 255) from the empty bag slot 2", false, &ItemActionManager::onStorageDepositReply,
         storage(255, 2, 0, 0, 0)},
        {"withdrawal from the empty storage slot 5 onto the sword in the bag", true,
         &ItemActionManager::onStorageWithdrawReply, storage(0, 5, 0, 0, 0)},
        {"storage move from the empty slot 5 onto the stored potions", false,
         &ItemActionManager::onStorageMoveReply, storage(0, 5, 1, 1, 1)},
        {"storage move of the empty slot 5 onto its own slot", false, &ItemActionManager::onStorageMoveReply,
         storage(0, 5, 5, 8, 0)},
        {"bag move from the empty slot 2 onto the potions", true, &ItemActionManager::onMoveItemReply,
         move(1, 2, 1, 2, 3)},
        {"bag move from an empty hand onto the sword", false, &ItemActionManager::onMoveItemReply,
         move(2, 0, 0, 0, 0)},
        {"bag move from the empty part 3 onto the sword", false, &ItemActionManager::onMoveItemReply,
         move(0, 3, 0, 0, 0)},
        {"equip from the empty bag slot 2 into the worn part 7", true, &ItemActionManager::onEquipReply,
         equip(1, 2, 7)},
        {"equip from the empty part 3 into the worn part 7", false, &ItemActionManager::onEquipReply,
         equip(0, 3, 7)},
        {"equip from an empty hand into the worn part 7", false, &ItemActionManager::onEquipReply,
         equip(2, 0, 7)},
        {"deposit of the bag potions into the sword's storage slot at a free place", false,
         &ItemActionManager::onStorageDepositReply, storage(1, 1, 0, 5, 5)},
        {"withdrawal of the stored potions into the sword's bag slot at a free place", false,
         &ItemActionManager::onStorageWithdrawReply, storage(0, 1, 0, 10, 7)},
        {"storage move of the potions into the sword's slot at a free place", false,
         &ItemActionManager::onStorageMoveReply, storage(0, 1, 0, 8, 4)},
        {"bag move of the potions into the sword's slot at a free place", false,
         &ItemActionManager::onMoveItemReply, move(1, 1, 0, 9, 0)},
        {"5 of the potions split onto their own slot", false, &ItemActionManager::onMoveItemReply,
         move(1, 1, 1, 2, 3, 5)},
        {"sale from the empty bag slot 2", false, &ItemActionManager::onSellReply, sell(2, 1, 9999)},
        {"sale of -16 potions", false, &ItemActionManager::onSellReply, sell(1, -16, 9999)},
        {"sale from an empty hand", false, &ItemActionManager::onSellReply,
         replyHead(PeerReply::SELL_SIZE, OWN_ID, 1, 2, 0)},
        {"drop of -1 potions", false, &ItemActionManager::onDropReply, drop(1, 1, -1)},
        {"drop of -1 copper", false, &ItemActionManager::onDropReply, drop(255, 0, -1)},
        {"drop from the empty bag slot 2", false, &ItemActionManager::onDropReply, drop(1, 2, 1)},
        {"buy of item INT32_MIN in INT32_MIN pieces", false, &ItemActionManager::onBuyReply,
         buy(2, 5, 0, LOWEST, LOWEST, 100)},
        {"buy of -16 potions", false, &ItemActionManager::onBuyReply, buy(2, 5, 0, POTION, -16, 100)},
        {"buy of 21 potions", false, &ItemActionManager::onBuyReply, buy(2, 5, 0, POTION, 21, 100)},
        {"buy into the sword's slot at a free place", false, &ItemActionManager::onBuyReply,
         buy(0, 5, 0, POTION, 5, 100)},
        {"pick-up of item INT32_MIN", false, &ItemActionManager::onPickUpReply, pickUp(2, 5, 0, LOWEST, 1)},
        {"pick-up of -1 potions onto the potions", false, &ItemActionManager::onPickUpReply,
         pickUp(2, 2, 3, POTION, -1)},
        {"pick-up of herbs onto the potions", false, &ItemActionManager::onPickUpReply,
         pickUp(2, 2, 3, HERB, 2)},
        {"pick-up of -1 copper", false, &ItemActionManager::onPickUpReply,
         pickUp(2, 0, 0, ItemActionManager::MONEY_ITEM, -1)},
        {"pick-up into the sword's slot at a free place", false, &ItemActionManager::onPickUpReply,
         pickUp(0, 5, 0, HERB, 2)},
        {"gathering of -1 potions onto the potions", false, &ItemActionManager::onGatherReply,
         gather(2, 2, 3, POTION, -1)},
        {"gathering of herbs onto the sword", false, &ItemActionManager::onGatherReply,
         gather(2, 0, 0, HERB, 1)},
        {"stall purchase of 5 herbs into the sword's slot at a free place", false,
         &ItemActionManager::onStallTradeReply, stallPurchase(2, 0, 5, 0, 5)},
        {"stall purchase of the spear at row 13, its foot off the bag", false,
         &ItemActionManager::onStallTradeReply, stallPurchase(3, 2, 13, 0, 1)},
    };
    // A visited stall's herbs and spear.
    windows.stallItems[2] = StallEntry{{{0, 0}, 0, 0, HERB, 5}, 0, {}, 10};
    // Both entries are set once, ahead of the loop, because fill() leaves stall entries alone. The
    // spear purchase asks for row 13 and so would cover rows 13 to 15.
    windows.stallItems[3] = StallEntry{{{0, 0}, 0, 1, SPEAR, 1}, 0, {}, 10};
    for (const Case& c : cases) {
        fill(c.holding);
        // Cleared after fill() and just before the reply, so the count of one line below belongs
        // to this reply alone.
        log.lines.clear();
        // Puts a request in the waiting state first. Without it the last check of the loop would
        // prove nothing, because there would be no request for the dropped reply to answer.
        beginRequest();
        (items.*c.op)(c.reply.data());
        EXPECT_EQ(slotText(bag(0)), "6100 x1 @0,0") << c.what;
        EXPECT_EQ(slotText(bag(1)), "6200 x20 @2,3") << c.what;
        EXPECT_EQ(slotText(bag(2)), "empty") << c.what;
        EXPECT_EQ(slotText(stored(0)), "6100 x1 @0,0") << c.what;
        EXPECT_EQ(slotText(stored(1)), "6200 x20 @1,1") << c.what;
        EXPECT_EQ(slotText(stored(5)), "empty") << c.what;
        EXPECT_EQ(player.info.slotItem(7), SWORD) << c.what;
        // Guards the equip and move cases that name part 3 as source: an exchange with the target
        // would put the sword here.
        EXPECT_EQ(player.info.slotItem(3), 0) << c.what;
        EXPECT_EQ(player.bag.money, 500) << c.what;
        EXPECT_EQ(items.heldItem().itemId, c.holding ? HERB : 0) << c.what;
        EXPECT_EQ(items.heldItem().count, c.holding ? 3 : 0) << c.what;
        // A grid cell holds the slot number plus 1, and 0 means free. Row 2, column 3 is cell 2 *
        // 8 + 3 = 19, and the potions in slot 1 make it 2. A dropped reply must not free or
        // rewrite the cell even where the slot itself looks right.
        EXPECT_EQ(items.bagCell(2 * 8 + 3), 2) << c.what << ": the potions' cell";
        EXPECT_EQ(items.storageCell(1, 1), 2) << c.what << ": the stored potions' cell";
        EXPECT_EQ(log.lines.size(), 1u) << c.what;
        EXPECT_FALSE(pending()) << c.what << ": the reply still answers its request";
    }
}

// The counterpart to the full drops: here the items are valid and only the money may be wrong. The
// goods move in all four cases, while a negative amount is refused with one log line and the 500
// stays.
TEST_F(UnfitReplyTest, MoneyBelowZeroStaysOutWhileTheRestOfTheReplyHolds) {
    struct Case {
        const char* what;
        Reply op;
        Bytes reply;
        const char* bag1;  // the potions' slot after the reply
        const char* bag2;
        // The reply carries the new total, not a difference: after buying 5 potions with 100 in
        // the reply the player has 100, not 400. A total of 0 is valid and is taken over without a
        // log line.
        int32_t money;
        size_t logLines;
    };
    const Case cases[] = {
        {"5 potions bought for INT32_MIN", &ItemActionManager::onBuyReply, buy(2, 5, 0, POTION, 5, LOWEST),
         "6200 x20 @2,3", "6200 x5 @5,0", 500, 1},
        {"5 potions bought for 100", &ItemActionManager::onBuyReply, buy(2, 5, 0, POTION, 5, 100),
         "6200 x20 @2,3", "6200 x5 @5,0", 100, 0},
        {"5 potions sold for INT32_MIN", &ItemActionManager::onSellReply, sell(1, 5, LOWEST), "6200 x15 @2,3",
         "empty", 500, 1},
        {"5 potions sold for 0", &ItemActionManager::onSellReply, sell(1, 5, 0), "6200 x15 @2,3", "empty", 0,
         0},
    };
    for (const Case& c : cases) {
        fill(false);
        log.lines.clear();
        beginRequest();
        (items.*c.op)(c.reply.data());
        EXPECT_EQ(slotText(bag(1)), c.bag1) << c.what;
        EXPECT_EQ(slotText(bag(2)), c.bag2) << c.what;
        EXPECT_EQ(player.bag.money, c.money) << c.what;
        EXPECT_EQ(log.lines.size(), c.logLines) << c.what;
        EXPECT_FALSE(pending()) << c.what;
    }
}

// A sale takes the entry's pieces from the bag slot the entry was registered from; an entry naming a
// slot of another item (as a visited stall's entries name none of the player's) leaves that item.
TEST_F(UnfitReplyTest, AStallTradeBelowOnePieceOrWithMoneyBelowZero) {
    // Sales from the player's own stall. Two records describe the same herbs, the stall entry and
    // the bag slot it was registered from, and both must shrink together or not at all.
    struct Case {
        const char* what;
        int16_t count;
        int32_t money;
        uint8_t sellerSlot;  // the bag slot the entry names: 6 holds the 5 herbs, 0 the sword
        // The first two are equal in each case: selling 2 of 5 leaves 3 in the entry and 3 in the
        // bag. Money goes its own way, so 2 herbs sold for INT32_MIN still leave 3 and 3 but keep
        // the 500.
        int32_t entryAfter, bagAfter, moneyAfter;
        size_t logLines;
    };
    const Case cases[] = {
        {"-1 herbs sold", -1, 900, 6, 5, 5, 500, 1},
        {"0 herbs sold", 0, 900, 6, 5, 5, 500, 1},
        {"2 herbs sold for INT32_MIN", 2, LOWEST, 6, 3, 3, 500, 1},
        {"6 herbs sold from an entry of 5", 6, 900, 6, 5, 5, 500, 1},
        {"2 herbs sold for 900", 2, 900, 6, 3, 3, 900, 0},
        {"all 5 herbs sold for 900", 5, 900, 6, 0, 0, 900, 0},
        {"all 5 herbs sold from the sword's slot", 5, 900, 0, 5, 5, 500, 1},
    };
    for (const Case& c : cases) {
        fill(false);
        // Has to follow fill(), which empties the bag. Slot 6 is the one the entry normally names,
        // holding exactly the 5 herbs the entry offers.
        putInBag(6, HERB, 5, 6, 0);
        // The second value is the bag slot the entry came from. With 0 it points at the sword, and
        // since the items differ the whole sale is dropped: the herbs, the sword and the money
        // stay.
        windows.stallItems[9] = StallEntry{{{0, 0}, 0, 0, HERB, 5}, c.sellerSlot, {}, 10};
        log.lines.clear();
        // The player's own id in the head makes this a sale from entry 9. The target slot and
        // place at bytes 12 to 14 stay unset, as the goods leave the bag.
        Bytes r = replyHead(PeerReply::STALL_TRADE_SIZE, OWN_ID, 1, 0, 9);
        put16(r, 16, c.count);
        put32(r, 20, c.money);
        beginRequest();
        items.onStallTradeReply(r.data());
        EXPECT_EQ(windows.stallItems[9].slot.count, c.entryAfter) << c.what;
        EXPECT_EQ(bag(6).count, c.bagAfter) << c.what;
        EXPECT_EQ(bag(0).itemId, SWORD) << c.what;
        EXPECT_EQ(player.bag.money, c.moneyAfter) << c.what;
        EXPECT_EQ(log.lines.size(), c.logLines) << c.what;
        EXPECT_FALSE(pending()) << c.what;
    }
}

// A buyer's reply of more pieces than the visited stall's entry holds would put them in the bag
// from nowhere (1,024 potions from an entry of 5): the bag, the entry and the money stay.
TEST_F(UnfitReplyTest, AStallPurchaseOfMoreThanTheEntryHoldsChangesNothing) {
    // 6 is one more than the entry's 5 but still within a stack of 20, so it is the entry's own
    // count that has to refuse it. 1024 is beyond both limits.
    for (int16_t count : {6, 1024}) {
        fill(false);
        windows.stallItems[2] = StallEntry{{{0, 0}, 0, 0, HERB, 5}, 0, {}, 10};
        log.lines.clear();
        Bytes r = replyHead(PeerReply::STALL_TRADE_SIZE, 88, 1, 0, 2);
        // Slot 6 at row 5, column 0 is empty and free, so the target gives no reason to refuse the
        // purchase and the count is the only thing wrong.
        r[12] = 6, r[13] = 5, r[14] = 0;
        put16(r, 16, count);
        put32(r, 20, 400);
        beginRequest();
        items.onStallTradeReply(r.data());
        EXPECT_EQ(windows.stallItems[2].slot.count, 5) << count;
        EXPECT_EQ(slotText(bag(6)), "empty") << count;
        EXPECT_EQ(player.bag.money, 500) << count;
        EXPECT_EQ(log.lines.size(), 1u) << count;
        EXPECT_FALSE(pending()) << count;
    }
}

// Covers both ways an entry is filled: by the player registering from the bag, and by a change on
// a visited stall. The first takes the item from the bag slot, the second from the message, so
// they need different checks.
TEST_F(UnfitReplyTest, StallEntriesComeOnlyFromWhatTheBagHoldsAndFromKnownItems) {
    struct Case {
        const char* what;
        bool visitorChange;  // 5/57 on a visited stall, else 4/57 on the own stall
        uint8_t bagSlot;
        // Goes into the message only for a visited stall. The register cases leave it 0, yet a
        // valid one ends as "6200 x4", because the item is read from bag slot 1.
        int32_t itemId;
        int16_t count;
        int32_t price;
        const char* entryAfter;  // stall entry 3, empty before
        size_t logLines;
        // Defaults let the cases that are not about the place leave it out. The stall has rows and
        // columns 0 to 7, so 7,7 is the last valid cell and 8 the first refused value.
        uint8_t row = 1, column = 2;  // the own stall's place for it
    };
    const Case cases[] = {
        {"registered from the empty bag slot 2", false, 2, 0, 1, 50, "empty", 1},
        {"registered at row 8, below the stall's 8 rows", false, 1, 0, 4, 50, "empty", 1, 8, 2},
        {"registered at row 255", false, 1, 0, 4, 50, "empty", 1, 255, 2},
        {"registered at column 8, right of its 8 columns", false, 1, 0, 4, 50, "empty", 1, 1, 8},
        {"registered in the last cell", false, 1, 0, 4, 50, "6200 x4 @7,7", 0, 7, 7},
        {"21 potions registered from a stack of 20", false, 1, 0, 21, 50, "empty", 1},
        {"-16 potions registered", false, 1, 0, -16, 50, "empty", 1},
        {"potions registered for INT32_MIN", false, 1, 0, 4, LOWEST, "empty", 1},
        {"4 potions registered for 50", false, 1, 0, 4, 50, "6200 x4 @1,2", 0},
        {"a visited stall's item INT32_MIN", true, 0, LOWEST, 4, 50, "empty", 1},
        {"a visited stall's -1 potions", true, 0, POTION, -1, 50, "empty", 1},
        {"a visited stall's potions for INT32_MIN", true, 0, POTION, 4, LOWEST, "empty", 1},
        {"a visited stall's 4 potions for 50", true, 0, POTION, 4, 50, "6200 x4 @1,2", 0},
    };
    for (const Case& c : cases) {
        fill(false);
        // Emptied for each case, so an "empty" result cannot hide an entry that an earlier valid
        // case filled.
        windows.stallItems[3] = StallEntry{};
        rec.windows.visiting = c.visitorChange;
        log.lines.clear();
        Bytes r;
        if (c.visitorChange) {
            // This message has its own layout: row and column at 12 and 13, count at 14, item at
            // 16. The register reply below starts with the bag slot and has its count at 16. No
            // request is begun here, since the change comes from the other player's side.
            r = replyHead(PeerReply::STALL_ITEM_SIZE, 88, 1, 1, 3);
            r[12] = 1, r[13] = 2;
            put16(r, 14, c.count);
            put32(r, 16, c.itemId);
            put32(r, 20, c.price);
            items.onStallItemReply(r.data());
        } else {
            r = replyHead(PeerReply::STALL_REGISTER_SIZE, OWN_ID, 1, 1, 3);
            r[12] = c.bagSlot, r[13] = c.row, r[14] = c.column;
            put16(r, 16, c.count);
            put32(r, 20, c.price);
            beginRequest();
            items.onStallRegisterReply(r.data());
        }
        EXPECT_EQ(slotText(windows.stallItems[3].slot), c.entryAfter) << c.what;
        // Each accepted case asks for 50, so the price is 50 when nothing was logged; a refused
        // entry must not keep the price either.
        EXPECT_EQ(windows.stallItems[3].price, c.logLines ? 0 : 50) << c.what;
        // Registering does not take the pieces out of the bag: the stack still counts 20 with 4 of
        // them on the stall.
        EXPECT_EQ(slotText(bag(1)), "6200 x20 @2,3") << c.what;
        EXPECT_EQ(log.lines.size(), c.logLines) << c.what;
        EXPECT_FALSE(pending()) << c.what;
    }
}

// A production reply is carried out only for the production asked for: its recipe in the product
// table, the item that recipe makes, 1 to 20 pieces. Anything else keeps the herbs laid out as
// materials in the bag, the hand empty and the production window open, with one log line.
TEST_F(UnfitReplyTest, AProductionReplyMakesOnlyTheAskedRecipesItem) {
    struct Case {
        const char* what;
        int32_t asked;  // the recipe requested, 0 for no request
        int32_t itemId, count;
        const char* logged;  // "" when the reply is carried out
    };
    // Recipe 77 is requested like any other, so the gap in the product table is met when the reply
    // arrives. It is a recipe number here and has nothing to do with OWN_ID.
    const Case cases[] = {
        {"never asked for", 0, SWORD, 1, "reply of a production never asked for, item 6100: dropped"},
        {"a recipe the table lacks", 77, SWORD, 1,
         "reply of product 77, which the product table lacks: dropped"},
        {"a potion for the sword", SWORD_RECIPE, POTION, 1,
         "reply of product 5 with item 6200, where it makes item 6100: dropped"},
        {"item INT32_MIN", SWORD_RECIPE, LOWEST, 1,
         "reply of product 5 with item -2147483648, where it makes item 6100: dropped"},
        {"item 0", SWORD_RECIPE, 0, 1, "reply of product 5 with item 0, where it makes item 6100: dropped"},
        {"0 swords", SWORD_RECIPE, SWORD, 0, "reply with a product of item 6100 in 0 pieces: dropped"},
        {"21 swords", SWORD_RECIPE, SWORD, 21, "reply with a product of item 6100 in 21 pieces: dropped"},
        {"INT32_MIN swords", SWORD_RECIPE, SWORD, LOWEST,
         "reply with a product of item 6100 in -2147483648 pieces: dropped"},
        {"the sword asked for", SWORD_RECIPE, SWORD, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fill(false);
        putInBag(6, HERB, 4, 6, 0);
        uint8_t materials[ItemReplyWindows::PRODUCE_MATERIALS] = {7};
        rec.windows.materials = materials;
        // The record of window calls grows from case to case; cleared, it can tell whether this
        // very reply closed the production window.
        rec.windows.calls.clear();
        MessageNotifier::instance().reset();
        if (c.asked != 0) {
            uint8_t making[12] = {7};
            // The recipe number lies at byte 8 of the request, and the reply itself does not
            // repeat it. What requestProduce remembers is therefore the only thing the reply can
            // be compared with.
            std::memcpy(making + 8, &c.asked, 4);
            sent.clear();
            items.requestProduce(making);
            // If no request went out, the reply would be dropped as never asked for and the case
            // would test the wrong rule, so the test stops here.
            ASSERT_EQ(sent.size(), 1u);
        } else {
            // Only marks a request as waiting and names no production. The reply must still end
            // the wait although it is dropped.
            beginRequest();
        }
        log.lines.clear();
        Bytes r = replyHead(PeerReply::PRODUCE_SIZE, OWN_ID, 1);
        putSlot(r, PeerReply::PRODUCE_RECORD, 0, 0, c.itemId, c.count);
        items.onProduceReply(r.data());
        const bool made = c.logged[0] == 0;
        EXPECT_EQ(slotText(bag(6)), made ? "empty" : "6300 x4 @6,0");
        EXPECT_EQ(slotText(bag(0)), "6100 x1 @0,0");
        EXPECT_EQ(slotText(bag(1)), "6200 x20 @2,3");
        // The finished sword goes into the hand, not the bag, while the 4 herbs in slot 6 are used
        // up. On a drop the hand stays empty and the herbs stay where they were.
        EXPECT_EQ(items.heldItem().itemId, made ? SWORD : 0);
        EXPECT_EQ(items.heldItem().count, made ? 1 : 0);
        EXPECT_EQ(rec.windows.has("produce closed"), made);
        EXPECT_EQ(log.lines, made ? std::vector<std::string>{} : std::vector<std::string>{c.logged});
        EXPECT_FALSE(pending());
        // The last case leaves the made sword in the hand. It is cleared so that the check after
        // the loop can tell whether the repeated reply made a second one.
        items.clearHeldBagItem();
    }
    // The answer is spent: the same reply again was never asked for.
    log.lines.clear();
    // A request is waiting again, but the recipe was used up by the reply that was carried out.
    // The identical bytes are now refused, so one request cannot yield two swords.
    beginRequest();
    Bytes again = replyHead(PeerReply::PRODUCE_SIZE, OWN_ID, 1);
    putSlot(again, PeerReply::PRODUCE_RECORD, 0, 0, SWORD, 1);
    items.onProduceReply(again.data());
    EXPECT_FALSE(items.isHoldingItem());
    EXPECT_EQ(log.lines,
              std::vector<std::string>{"reply of a production never asked for, item 6100: dropped"});
}

// A visited stall's 64 records are checked one by one: a record of an item missing from the table, a
// count outside 1 to 20, a price below 0 or a place off the 8 x 8 grid (the spear is 3 tall) leaves
// its entry empty, in the window and in the kept copy of the stall; the others are shown. One log
// line tells how many went.
TEST_F(UnfitReplyTest, AVisitedStallShowsOnlyTheRecordsTheTablesAllow) {
    struct Case {
        int entry;
        int32_t itemId, count, price;
        uint8_t row, column;
        const char* after;
    };
    // Twelve cases end "empty" but the log counts 11: entries 1 to 7, 9 to 11 and 13 are dropped,
    // while entry 14 has item 0 and passes as an unused record despite its count of 5. Entries 8
    // and 63 sit at the allowed edges, with price 0, cell 7,7, the last entry and a full stack of
    // 20.
    const Case cases[] = {
        {0, POTION, 5, 10, 0, 0, "6200 x5 @0,0"},
        {1, 999, 1, 10, 0, 1, "empty"},
        {2, LOWEST, 1, 10, 0, 2, "empty"},
        {3, POTION, 0, 10, 0, 3, "empty"},
        {4, POTION, 21, 10, 0, 4, "empty"},
        {5, POTION, LOWEST, 10, 0, 5, "empty"},
        {6, POTION, 3, -1, 0, 6, "empty"},
        {7, POTION, 3, LOWEST, 0, 7, "empty"},
        {8, POTION, 3, 0, 7, 7, "6200 x3 @7,7"},
        {9, POTION, 3, 10, 8, 0, "empty"},
        {10, POTION, 3, 10, 1, 8, "empty"},
        {11, POTION, 3, 10, 255, 255, "empty"},
        {12, SPEAR, 1, 10, 5, 0, "6400 x1 @5,0"},
        {13, SPEAR, 1, 10, 6, 1, "empty"},
        {14, 0, 5, 10, 2, 0, "empty"},
        {63, HERB, 20, 2'000'000'000, 7, 3, "6300 x20 @7,3"},
    };
    // Fills the whole stall with leftovers from before. An entry the reply does not mention, such
    // as 20, must come out empty, so the handler has to overwrite all entries and not just the
    // valid ones.
    for (StallEntry& e : windows.stallItems) e = StallEntry{{{0, 0}, 3, 3, SWORD, 1}, 9, {}, 99};
    // Here the head carries the visitor's own id, as the player asked for the contents; the
    // stall's owner, 88, has a field of its own.
    Bytes r = replyHead(PeerReply::STALL_CONTENTS_SIZE, OWN_ID, 1);
    put32(r, PeerReply::STALL_SELLER, 88);
    for (const Case& c : cases) {
        // Records are 12 bytes apart and prices lie in a separate array 4 bytes apart. Entry 12
        // thus has its record at offset 144 and its price at 48 within their arrays.
        putSlot(r, PeerReply::STALL_RECORDS + 12 * static_cast<size_t>(c.entry), c.row, c.column, c.itemId,
                c.count);
        put32(r, PeerReply::STALL_PRICES + 4 * static_cast<size_t>(c.entry), c.price);
    }
    beginRequest();
    items.onStallContentsReply(r.data());
    const uint8_t* kept = items.visitedStall();
    for (const Case& c : cases) {
        SCOPED_TRACE("entry " + std::to_string(c.entry));
        const StallEntry& e = windows.stallItems[c.entry];
        EXPECT_EQ(slotText(e.slot), c.after);
        const bool shown = std::string(c.after) != "empty";
        EXPECT_EQ(e.price, shown ? c.price : 0);
        const size_t record = PeerReply::STALL_RECORDS + 12 * static_cast<size_t>(c.entry);
        // The kept copy is checked as raw bytes, with the item at byte 4 of a record. A dropped
        // record must be cleared there too, or window and copy would disagree about what the stall
        // sells.
        EXPECT_EQ(RecordBytes::i32(kept, record + 4), shown ? c.itemId : 0);
        EXPECT_EQ(RecordBytes::i32(kept, PeerReply::STALL_PRICES + 4 * static_cast<size_t>(c.entry)),
                  shown ? c.price : 0);
    }
    EXPECT_EQ(slotText(windows.stallItems[20].slot), "empty") << "an entry the reply leaves empty";
    EXPECT_EQ(RecordBytes::i32(kept, PeerReply::STALL_SELLER), 88);
    // The grid holds the shown items only: the spear's three cells, no cell of a dropped record.
    EXPECT_EQ(items.stallCell(5, 0), 13);
    // Cells hold the entry number plus 1: the spear of entry 12 gives 13 from row 5 down to row 7,
    // the herbs of entry 63 give 64 and the potions of entry 8 give 9.
    EXPECT_EQ(items.stallCell(7, 0), 13);
    EXPECT_EQ(items.stallCell(7, 3), 64);
    EXPECT_EQ(items.stallCell(7, 7), 9);
    EXPECT_EQ(items.stallCell(0, 1), 0);
    // The spear of entry 13 would have begun here. Its first two cells are inside the grid, so
    // this shows that none of it was marked before the third was found outside.
    EXPECT_EQ(items.stallCell(6, 1), 0);
    EXPECT_EQ(log.lines,
              std::vector<std::string>{
                  "stall contents: 11 record(s) dropped, the first at entry 1 with an item missing "
                  "from the item table"});
    EXPECT_FALSE(pending());

    // A change of one item of the visited stall keeps to the grid the same way.
    struct Change {
        int32_t itemId;
        uint8_t row, column;
        const char* after;  // entry 20
    };
    // The spear at row 6 would reach row 8, and the potions name row 8 or column 8, each just past
    // the edge. The spear at 5,2 fills rows 5 to 7 of a free column and is accepted.
    const Change changes[] = {{SPEAR, 6, 2, "empty"},
                              {POTION, 8, 2, "empty"},
                              {POTION, 2, 8, "empty"},
                              {SPEAR, 5, 2, "6400 x1 @5,2"}};
    rec.windows.visiting = true;
    for (const Change& c : changes) {
        SCOPED_TRACE(std::to_string(c.itemId) + " at " + std::to_string(c.row) + "," +
                     std::to_string(c.column));
        // Starts each change from an empty entry, so the result comes from this message alone.
        windows.stallItems[20] = StallEntry{};
        log.lines.clear();
        Bytes change = replyHead(PeerReply::STALL_ITEM_SIZE, 88, 1, 1, 20);
        change[12] = c.row, change[13] = c.column;
        // One piece at a price of 10 is valid for both items, which leaves the place as the only
        // reason to refuse the change.
        put16(change, 14, 1);
        put32(change, 16, c.itemId);
        put32(change, 20, 10);
        items.onStallItemReply(change.data());
        EXPECT_EQ(slotText(windows.stallItems[20].slot), c.after);
        EXPECT_EQ(log.lines.size(), std::string(c.after) == "empty" ? 1u : 0u);
    }
}

}  // namespace unfitreplytest
