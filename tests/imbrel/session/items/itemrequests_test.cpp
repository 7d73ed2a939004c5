// The item requests on a recording connection: the bytes each one hands over, written here by hand
// from the request table; the blocking checks and notices; the pending flag; the current NPC.
#include <functional>
#include <memory>

#include "itemfixture.h"

using namespace itemtest;

namespace itemrequeststest {

constexpr int32_t SWORD = 1100;   // part 7
constexpr int32_t POTION = 1200;  // usable, stackable, linkable
constexpr int32_t FOOD = 1300;    // pet food
constexpr int32_t MAP = 1400;     // a map of map 7

// The bag the tests start from fills slots 0 to 3 with the sword, 4 potions, the food and the map,
// on places 0,0 to 0,3. Slot 4 and place 0,4 are therefore the first free ones, which the
// gathering tests count on.
class RequestTest : public ItemTest {
protected:
    void SetUp() override {
        ItemTest::SetUp();
        Bytes sword = itemRecord(SWORD);
        // Byte 806 holds the part an item is worn on; part kind 7 also fits part 8, which the
        // equip request below asks for.
        put8(sword, 806, 7);
        Bytes potion = itemRecord(POTION);
        // The word at 784 is the item's type, and the use rules branch on it: 1001 is simply used,
        // 1005 needs a tamed target, 32 is tied to the map id at 972.
        put16(potion, 784, 1001);
        put8(potion, 804, 1);
        put8(potion, 996, 1);
        // The price. With the purse of 1000 set below, 100 potions can just be paid and 101 cost
        // 1010, which the purse check refuses.
        put32(potion, 800, 10);
        Bytes food = itemRecord(FOOD);
        put16(food, 784, 1005);
        Bytes map = itemRecord(MAP);
        put16(map, 784, 32);
        put32(map, 972, 7);
        Bytes gathered = itemRecord(ItemActionManager::GATHERED_ITEM);
        // Marks the gathered item as stackable, so that gathering may join a stack already in the
        // bag instead of needing a free slot.
        put8(gathered, 804, 1);
        Bytes money = itemRecord(ItemActionManager::MONEY_ITEM);
        for (const Bytes* r : {&sword, &potion, &food, &map, &gathered, &money}) tables.add(*r);
        tables.load();
        // The same map id as in the MAP record at 972; on another map the use of that item is
        // refused with 303.
        player.info.setMapId(7);
        player.bag.money = 1000;
        putInBag(0, SWORD, 1, 0, 0);
        putInBag(1, POTION, 4, 0, 1);
        putInBag(2, FOOD, 1, 0, 2);
        putInBag(3, MAP, 1, 0, 3);
        windows.shop[3].itemId = POTION;
        // Stall entry 2 offers 5 potions at 10 each. The shop and the stall share one price, so
        // 101 pieces overrun the purse in both.
        windows.stallItems[2] = StallEntry{{{0, 0}, 0, 0, POTION, 5}, 1, {}, 10};
        // Side 1 of the offers is the partner's. Entries 2 and 5 are filled with a gap between
        // them, so a confirm has to name each entry's index and cannot rely on position.
        windows.offers[1][2].slot.itemId = POTION;
        windows.offers[1][2].bagSlot = 9;
        windows.offers[1][2].slot.row = 1;
        windows.offers[1][2].slot.column = 2;
        windows.offers[1][5] = TradeOffer{{{0, 0}, 3, 4, SWORD, 1}, 1, 10, 0, 0};
    }
    // The flag lives in a process-wide notifier and stays up after a request is sent, so a test
    // that sends twice must reset the notifier in between.
    bool pending() const { return MessageNotifier::instance().isPending(); }
};

// Each row checks the whole payload, padding included. Numbers wider than a byte go out lowest
// byte first and start on a multiple of their size: a drop is source, slot, two zero bytes, then
// the count in four.
TEST_F(RequestTest, EachRequestSendsItsRecord) {
    // Requests that take a ready record pass it on as it is; the last four bytes here are
    // 0x12345678 with the lowest byte first.
    uint8_t produce[12] = {1, 2, 3, 4, 5, 6, 0, 0, 0x78, 0x56, 0x34, 0x12};
    uint8_t upgrade[12] = {1, 0, 0, 0, 9, 0, 0, 0, 4, 5, 6, 0};
    uint8_t stall[32] = {1, 'A', 'b'};
    uint8_t registerItem[12] = {1, 4, 7, 2, 3, 0, 0, 0, 100, 0, 0, 0};
    // The exception among the ready records: the request writes bytes 6 to 8 itself. The zeros
    // there must come out as 4, 0, 4 (slot, then place) while the nines around them survive.
    uint8_t gather[12] = {9, 9, 9, 9, 9, 9, 0, 0, 0, 9, 9, 9};
    struct Case {
        const char* what;
        // The call is wrapped so that it runs inside the loop, after the flag and the recorded
        // packets have been cleared, and not while the table is built.
        std::function<bool()> request;
        uint16_t type;
        Bytes payload;
    };
    // Amounts were chosen to spill into a second byte: 300 is 0x012C and goes out as 2C 01, 500 as
    // F4 01, 600 as 58 02. A confirm is the answer, the number of partner entries, then index, bag
    // slot, row and column for each; a cancel differs in its first byte alone.
    const Case cases[] = {
        {"equip", [&] { return items.requestEquip(1, 0, 8); }, 12, {1, 0, 8}},
        {"use", [&] { return items.requestUseItem(1, 1); }, 13, {1, 1, 1, 0, 77, 0, 0, 0}},
        {"drop", [&] { return items.requestDrop(1, 1, 3); }, 14, {1, 1, 0, 0, 3, 0, 0, 0}},
        {"drop money", [&] { return items.requestDrop(255, 0, 300); }, 14, {255, 0, 0, 0, 0x2C, 1, 0, 0}},
        {"pick up",
         [&] {
             // The three single bytes after the id and the 8 leave the record one short of a
             // multiple of four, so a zero byte comes before the final count.
             return items.requestPickUp(PickUpRecord{0x11223344, 8, 1, 2, 3});
         },
         15,
         {0x44, 0x33, 0x22, 0x11, 8, 1, 2, 0, 3, 0, 0, 0}},
        {"move",
         [&] { return items.requestMoveItem(1, 3, 5, 2, 6, 9); },
         16,
         {1, 3, 5, 2, 6, 0, 0, 0, 9, 0, 0, 0}},
        {"link a skill", [&] { return items.requestQuickSlot(2, 4, 6, false); }, 17, {6, 2, 4}},
        {"buy",
         [&] { return items.requestBuy(0x01020304, 3, 10, 1, 2, 5); },
         19,
         {4, 3, 2, 1, 3, 10, 1, 2, 5, 0, 0, 0}},
        {"sell", [&] { return items.requestSell(77, 1, 6, 2); }, 20, {77, 0, 0, 0, 1, 6, 0, 0, 2, 0, 0, 0}},
        {"destroy", [&] { return items.requestDestroy(1, 0); }, 21, {1, 0}},
        {"trade", [&] { return items.requestPcTrade(2, 500); }, 23, {2, 0, 0, 0, 0xF4, 1, 0, 0}},
        {"offer an item",
         [&] { return items.requestPcTradePut(1, 1, 2, 0, 1, 4, 6); },
         24,
         {1, 1, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 1, 4, 6, 0}},
        {"offer money",
         [&] { return items.requestPcTradePut(255, 0, 0, 600, 0, 0, 0); },
         24,
         {255, 0, 0, 0, 0, 0, 0, 0, 0x58, 2, 0, 0, 0, 0, 0, 0}},
        {"confirm", [&] { return items.requestPcTradeConfirm(1); }, 25, {1, 2, 2, 9, 1, 2, 5, 10, 3, 4}},
        {"cancel", [&] { return items.requestPcTradeConfirm(0); }, 25, {0, 2, 2, 9, 1, 2, 5, 10, 3, 4}},
        {"gather", [&] { return items.requestGather(gather); }, 39, {9, 9, 9, 9, 9, 9, 4, 0, 4, 9, 9, 9}},
        {"produce", [&] { return items.requestProduce(produce); }, 40, Bytes(produce, produce + 12)},
        {"deposit", [&] { return items.requestStorageDeposit(1, 2, 3, 4, 5); }, 44, {1, 2, 3, 4, 5}},
        {"withdraw", [&] { return items.requestStorageWithdraw(3, 4, 5, 6); }, 45, {3, 4, 5, 6}},
        {"storage move", [&] { return items.requestStorageMove(1, 2, 3, 4, 5, 6); }, 46, {1, 2, 3, 4, 5, 6}},
        {"upgrade", [&] { return items.requestUpgrade(upgrade); }, 50, Bytes(upgrade, upgrade + 12)},
        {"open a stall", [&] { return items.requestOpenStall(stall); }, 55, Bytes(stall, stall + 32)},
        {"visit a stall", [&] { return items.requestVisitStall(0x0A0B0C0D); }, 56, {0x0D, 0x0C, 0x0B, 0x0A}},
        {"register", [&] { return items.requestStallRegister(registerItem); }, 57,
         Bytes(registerItem, registerItem + 12)},
        {"stall buy",
         [&] { return items.requestStallBuy(9, 2, 4, 1, 1, 3); },
         58,
         {9, 0, 0, 0, 2, 4, 1, 1, 3, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        // Without this the flag taken by the previous row would hold back the next request, and
        // nothing would be recorded for it.
        MessageNotifier::instance().reset();
        sent.clear();
        EXPECT_TRUE(c.request()) << c.what;
        // A trade request, type 23, shows a waiting notice even when it is sent. The notices are
        // taken before the type is compared, so that row's notice does not leak into the next one.
        EXPECT_TRUE(takeNotices().empty() || c.type == 23) << c.what;
        // An assert and not an expect, since the lines below index the first packet.
        ASSERT_EQ(sent.size(), 1u) << c.what;
        EXPECT_EQ(sent[0].group, 2) << c.what;
        EXPECT_EQ(sent[0].type, c.type) << c.what;
        EXPECT_EQ(sent[0].payload, c.payload) << c.what;
        EXPECT_TRUE(pending()) << c.what;
    }
}

// True comes back from a sent request, a held one and one refused by the rules alike, so the
// return value cannot tell them apart; the packet count and the notices do.
TEST_F(RequestTest, ARequestWhileOneIsPendingIsRefusedSilently) {
    EXPECT_TRUE(items.requestDrop(1, 1, 1));
    EXPECT_TRUE(items.requestDestroy(1, 1));
    EXPECT_TRUE(items.requestEquip(1, 0, 7));
    EXPECT_EQ(sent.size(), 1u);
    EXPECT_TRUE(takeNotices().empty());
    // A refusal by the rules still shows its notice while a request is pending.
    EXPECT_TRUE(items.requestDrop(255, 0, 5000));
    // The rules run before the pending flag is looked at: 5000 against a purse of 1000 gives 600
    // although the first drop is still waiting.
    EXPECT_EQ(takeNotices(), (std::vector<int>{600}));
}

// The same window can give different codes by request: an open stall refuses a move with 719 but a
// use, a trade or an upgrade with 139.
TEST_F(RequestTest, WindowsBlockWithTheirOwnCodes) {
    struct Case {
        const char* what;
        bool trade, stall, pick;
        std::function<bool()> request;
        int code;
    };
    // The trade and stall row has both windows open and still expects the single code 719, so the
    // checks must stop at the first refusal.
    const Case cases[] = {
        {"moving with the stall open", false, true, false,
         [&] { return items.requestMoveItem(1, 1, 2, 0, 0, 1); }, 719},
        {"moving during the upgrade pick", false, false, true,
         [&] { return items.requestMoveItem(1, 1, 2, 0, 0, 1); }, 406},
        {"linking with the stall open", false, true, false,
         [&] { return items.requestQuickSlot(2, 1, 1, false); }, 139},
        {"linking with the trade open", true, true, false,
         [&] { return items.requestQuickSlot(2, 1, 1, true); }, 719},
        {"using with the stall open", false, true, false, [&] { return items.requestUseItem(1, 1); }, 139},
        {"trading with the stall open", false, true, false, [&] { return items.requestPcTrade(2, 5); }, 139},
        {"picking up with the trade open", true, false, false,
         [&] {
             return items.requestPickUp(PickUpRecord{1, 2, 0, 0, 1});
         },
         719},
        {"dropping with the stall open", false, true, false, [&] { return items.requestDrop(1, 1, 1); }, 719},
        {"destroying with the trade open", true, false, false, [&] { return items.requestDestroy(1, 1); },
         719},
        {"selling during the pick", false, false, true, [&] { return items.requestSell(1, 1, 1, 1); }, 406},
        {"producing during the pick", false, false, true,
         [&] {
             // The record's content does not matter here; the pick alone has to produce the code.
             const uint8_t r[12] = {};
             return items.requestProduce(r);
         },
         406},
        {"upgrading with the stall open", false, true, false,
         [&] {
             const uint8_t r[12] = {};
             return items.requestUpgrade(r);
         },
         139},
        {"buying more than the purse", false, false, false,
         [&] { return items.requestBuy(1, 3, 0, 0, 0, 101); }, 600},
        {"stall buying more than the purse", false, false, false,
         [&] { return items.requestStallBuy(1, 2, 0, 0, 0, 101); }, 600},
    };
    for (const Case& c : cases) {
        // All three windows are set anew for each row, so one left open by an earlier row cannot
        // cause the refusal.
        windows.trade = c.trade;
        windows.stall = c.stall;
        windows.pick = c.pick;
        EXPECT_TRUE(c.request()) << c.what;
        EXPECT_EQ(takeNotices(), (std::vector<int>{c.code})) << c.what;
        // A refused request must leave the flag down: no answer will come from the server to
        // release it, and the next request would be held for nothing.
        EXPECT_FALSE(pending()) << c.what;
    }
    // Checked once after the loop, which covers each row, as nothing clears the recorded packets
    // in between.
    EXPECT_TRUE(sent.empty());
}

// No notifier reset is needed between the calls, and that is part of the check: the item link and
// the clearing of a slot leave the flag down, so the skill link still goes out as the third
// packet.
TEST_F(RequestTest, AnItemLinkTakesNoPendingFlagASkillLinkDoes) {
    EXPECT_TRUE(items.requestQuickSlot(1, 1, 0, false));
    EXPECT_FALSE(pending());
    EXPECT_TRUE(items.requestQuickSlot(0, 0, 0, true));
    EXPECT_FALSE(pending());
    EXPECT_TRUE(items.requestQuickSlot(2, 3, 4, false));
    EXPECT_TRUE(pending());
    ASSERT_EQ(sent.size(), 3u);
    // The order is quick slot, kind, value. Kind and value are both 1 here; the skill row of the
    // request table, 6, 2, 4, tells them apart.
    EXPECT_EQ(sent[0].payload, (Bytes{0, 1, 1}));
    EXPECT_EQ(sent[1].payload, (Bytes{0, 0, 0}));
}

TEST_F(RequestTest, UsingAMapOpensTheWorldMapWithoutAPacket) {
    // False here means that no request was made: the world map opens on the client alone, so there
    // is no packet to wait for and the flag must stay down.
    EXPECT_FALSE(items.requestUseItem(1, 3));
    EXPECT_TRUE(sent.empty());
    EXPECT_FALSE(pending());
    EXPECT_EQ(windows.calls, (std::vector<std::string>{"world map"}));
    // A map of another map is refused by the rule before anything happens.
    player.info.setMapId(8);
    // The refusal returns true, unlike the opening of the map above, and the window count of 1
    // below shows that the map was not opened a second time.
    EXPECT_TRUE(items.requestUseItem(1, 3));
    EXPECT_EQ(takeNotices(), (std::vector<int>{303}));
    EXPECT_EQ(windows.calls.size(), 1u);
}

TEST_F(RequestTest, PetFoodGoesToTheSkillTargetOtherItemsToTheOwnActor) {
    windows.target = 0x01020304;
    windows.targetKind = 2;
    EXPECT_TRUE(items.requestUseItem(1, 2));
    ASSERT_EQ(sent.size(), 1u);
    // Source, slot, target kind, a padding byte, then the target's id with its lowest byte first.
    // The kind 2 and the id both come from the window's target.
    EXPECT_EQ(sent[0].payload, (Bytes{1, 2, 2, 0, 4, 3, 2, 1}));
    MessageNotifier::instance().reset();
    hold(POTION, 4, 1, true);
    EXPECT_TRUE(items.requestUseItem(2, 0));
    ASSERT_EQ(sent.size(), 2u);
    // The monster is still targeted, yet the potion goes out with kind 1 and the player's own id
    // 77. An item used from the hand has source 2 and slot 0.
    EXPECT_EQ(sent[1].payload, (Bytes{2, 0, 1, 0, 77, 0, 0, 0}));
}

// Unlike a refusal by the rules, this one shows no notice; unlike a held request, it leaves the
// pending flag down.
TEST_F(RequestTest, UseIsIgnoredWhileARelinkIsPending) {
    items.setRelinkPending(true);
    EXPECT_TRUE(items.requestUseItem(1, 1));
    EXPECT_TRUE(sent.empty());
    EXPECT_TRUE(takeNotices().empty());
    EXPECT_FALSE(pending());
}

TEST_F(RequestTest, ATradeRequestShowsItsWaitingNoticeForEveryAnswer) {
    for (uint8_t kind : {2, 1, 0}) {
        // Each of the three requests is really sent, so each takes the flag and needs it cleared
        // for the next.
        MessageNotifier::instance().reset();
        EXPECT_TRUE(items.requestPcTrade(kind, 9));
    }
    EXPECT_EQ(notices.codes, (std::vector<int>{706, 706, 706}));
    EXPECT_EQ(notices.durations, (std::vector<uint32_t>{8000, 8000, 8000}));
    EXPECT_TRUE(notices.popups[0]);
    EXPECT_EQ(sent.size(), 3u);
    windows.duel = true;
    MessageNotifier::instance().reset();
    EXPECT_TRUE(items.requestPcTrade(2, 9));
    // During a duel the refusal takes the place of the waiting notice, and the packet count stays
    // at 3.
    EXPECT_EQ(notices.codes.back(), 844);
    EXPECT_EQ(sent.size(), 3u);
}

// Byte 14 carries the own trade entry, the last argument of the call. An offer of money has no
// entry and leaves it 0; its amount goes to bytes 8 to 11, where 250 still fits in the first.
TEST_F(RequestTest, TradeOfferCarriesTheChosenOwnEntryOrZeroForMoney) {
    EXPECT_TRUE(items.requestPcTradePut(1, 1, 4, 0, 2, 3, 17));
    MessageNotifier::instance().reset();
    EXPECT_TRUE(items.requestPcTradePut(255, 0, 0, 250, 0, 0, 0));
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].payload[14], 17);
    EXPECT_EQ(sent[1].payload[14], 0);
    EXPECT_EQ(sent[1].payload[8], 250);
}

TEST_F(RequestTest, GatheringPlacesItsItemOnAStackOrAFreePlace) {
    uint8_t record[12] = {};
    // One below the full stack of 20, so the gathered item joins slot 7 and takes over that
    // stack's place 5,5.
    putInBag(7, ItemActionManager::GATHERED_ITEM, 19, 5, 5);
    EXPECT_TRUE(items.requestGather(record));
    EXPECT_EQ(record[6], 7);
    EXPECT_EQ(record[7], 5);
    EXPECT_EQ(record[8], 5);
    MessageNotifier::instance().reset();
    putInBag(7, ItemActionManager::GATHERED_ITEM, 20, 5, 5);
    EXPECT_TRUE(items.requestGather(record));
    EXPECT_EQ(record[6], 4) << "a full stack: the first free slot";
    EXPECT_EQ(record[7], 0);
    EXPECT_EQ(record[8], 4);
    hold(POTION, 1, 1, true);
    // The flag from the request before is still up. The notice appears all the same, because the
    // rule about a held item is checked first.
    EXPECT_TRUE(items.requestGather(record));
    EXPECT_EQ(takeNotices(), (std::vector<int>{854}));
    // The hand has to be emptied, or its code 854 could stand in for the full bag's 601.
    items.clearHeldBagItem();
    // Fills the whole bag of 120 slots and also overwrites the herb stack in slot 7, so there is
    // neither a stack to join nor a slot to take.
    for (int s = 0; s < 120; ++s) player.bag.bag[s] = ItemSlot{{0, 0}, 0, 0, SWORD, 1};
    MessageNotifier::instance().reset();
    EXPECT_TRUE(items.requestGather(record));
    EXPECT_EQ(takeNotices(), (std::vector<int>{601}));
    EXPECT_EQ(sent.size(), 2u);
}

// A gathering tool used from the bag gathers where the player stands: the request names the tool's
// slot and a place for what it gathers; used from the hand, or any other item, it is an item use.
TEST_F(RequestTest, AGatheringToolUsedFromTheBagGathers) {
    constexpr int32_t SICKLE = 2901;
    Bytes sickle = itemRecord(SICKLE);
    put16(sickle, 784, 29);
    tables.add(sickle);
    // The sickle is added after the fixture has loaded its tables, so they are loaded again; the
    // earlier records stay, as the potion at the end shows.
    tables.load();
    putInBag(5, SICKLE, 1, 1, 0);
    putInBag(6, ItemActionManager::GATHERED_ITEM, 3, 2, 0);
    items.requestUseItem(ItemActionManager::SOURCE_BAG, 5);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].type, 39);
    // Bytes 0 and 1 are the tool's source and slot, 6 to 8 the target slot and its place. The
    // stack of 3 in slot 6 has room, so it is preferred to the free slot 4.
    EXPECT_EQ(std::vector<uint8_t>(sent[0].payload.begin(), sent[0].payload.begin() + 9),
              (std::vector<uint8_t>{1, 5, 0, 0, 0, 0, 6, 2, 0}))
        << "the tool's slot, then the herbs' stack and its place";
    EXPECT_TRUE(takeNotices().empty());
    // While it waits, a second use sends nothing.
    items.requestUseItem(ItemActionManager::SOURCE_BAG, 5);
    EXPECT_EQ(sent.size(), 1u);
    // A potion is still drunk.
    MessageNotifier::instance().reset();
    items.requestUseItem(ItemActionManager::SOURCE_BAG, 1);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].type, 13);
}

TEST_F(RequestTest, ARefusedSendKeepsTheFlagUntilTheFifteenSecondRelease) {
    sendWorks = false;
    // A send that fails returns false, but the flag is already taken and stays up; time alone
    // releases it here.
    EXPECT_FALSE(items.requestDrop(1, 1, 1));
    ASSERT_TRUE(pending());
    const uint32_t since = MessageNotifier::instance().pendingSince();
    sendWorks = true;
    EXPECT_TRUE(items.requestDrop(1, 1, 1));
    // The one recorded packet is the failed attempt, which the fixture records too. The second
    // drop was held by the flag and never reached the connection.
    EXPECT_EQ(sent.size(), 1u);
    MessageNotifier::instance().releaseStale(since + 15000);
    // The limit is exclusive: at exactly 15000 after the start the flag still holds, at 15001 it
    // is released.
    EXPECT_TRUE(pending());
    MessageNotifier::instance().releaseStale(since + 15001);
    EXPECT_FALSE(pending());
    EXPECT_TRUE(items.requestDrop(1, 1, 1));
    EXPECT_EQ(sent.size(), 2u);
}

TEST_F(RequestTest, NpcKindsOpenAndHideTheirWindows) {
    struct Case {
        uint8_t kind;
        std::vector<std::string> calls;
    };
    // The order of the calls counts: the window shown comes first, then the others are hidden.
    // Kinds 0, 11 and 255 open nothing, yet the loop expects them to become the current NPC as
    // well.
    const Case cases[] = {
        {1, {"show teacher", "hide menu", "hide talk"}},
        {4, {"show teacher", "hide menu", "hide talk"}},
        {6, {"show teacher", "hide menu", "hide talk"}},
        {7, {"show teacher", "hide menu", "hide talk"}},
        {5, {"show menu", "hide talk", "hide teacher"}},
        {8, {"show talk", "hide menu", "hide teacher"}},
        {9, {"show keeper", "hide talk", "hide teacher"}},
        {10, {"show quest", "hide talk", "hide teacher"}},
        {0, {}},
        {11, {}},
        {255, {}},
    };
    for (const Case& c : cases) {
        windows.calls.clear();
        CharInfo npc;
        // On an NPC's record the alignment field is read as the NPC's kind.
        npc.setAlignment(c.kind);
        items.openNpc(npc, 1, 40 + c.kind);
        EXPECT_EQ(windows.calls, c.calls) << int(c.kind);
        EXPECT_EQ(items.currentNpcActorId(), 40 + c.kind);
    }
    // The quest window takes the NPC: it is current, nothing opens.
    windows.calls.clear();
    // The quest window is asked after the NPC has been made current but before a window opens, so
    // the id 99 and the flag 2 below are set while the call list stays empty.
    windows.questTakesNpc = true;
    CharInfo teacher;
    teacher.setAlignment(1);
    items.openNpc(teacher, 2, 99);
    EXPECT_TRUE(windows.calls.empty());
    EXPECT_EQ(items.currentNpcActorId(), 99);
    EXPECT_EQ(items.currentNpcFlag(), 2);
}

TEST_F(RequestTest, AnNpcDuringADuelGives844AndStaysAsItWas) {
    EXPECT_EQ(items.currentNpcActorId(), -1);
    EXPECT_EQ(items.currentNpcTableId(), 0);
    windows.duel = true;
    CharInfo npc;
    npc.setAlignment(5);
    items.openNpc(npc, 1, 12);
    EXPECT_EQ(takeNotices(), (std::vector<int>{844}));
    // The duel is checked before anything is stored, so the id keeps its starting value of -1 and
    // a later request cannot refer to this NPC.
    EXPECT_EQ(items.currentNpcActorId(), -1);
    EXPECT_TRUE(windows.calls.empty());
}

// The NPC's actor (and the record inside it) may be deleted while it stays current.
TEST_F(RequestTest, TheCurrentNpcOutlivesItsActor) {
    auto actorRecord = std::make_unique<CharInfo>();
    actorRecord->setAlignment(9);
    // Writes the table id straight into the record, at byte 48, where the manager reads it when
    // the NPC is opened.
    RecordBytes::putI32(actorRecord->data(), 48, 31337);
    items.openNpc(*actorRecord, 1, 8);
    // From here on a pointer kept into the record would dangle; the manager has to have taken the
    // table id and the kind as values when the NPC was opened.
    actorRecord.reset();
    EXPECT_EQ(items.currentNpcTableId(), 31337);
    EXPECT_EQ(items.currentNpcKind(), 9);
    items.reset();
    EXPECT_EQ(items.currentNpcTableId(), 0);
    EXPECT_EQ(items.currentNpcActorId(), -1);
}

}  // namespace itemrequeststest
