// A scripted item session of the client's rules and reply handlers against the test peer's model:
// every request the rules let out is judged and answered by the peer, its reply goes through the
// client's world dispatch, and after each step the client's bag, money, storage and equipment equal
// the peer's, and the client's bag grid equals a grid built from the peer's slots.
#include "peerroundfixture.h"
#include "tools/testserver/testserver.h"

using namespace itemtest;
using namespace replytest;

namespace peerroundtest {

struct Step {
    const char* what;
    std::function<void()> act;
};

// Each step's request must pass the rules once, be found legal by the peer and leave the client equal
// to it.
class PeerRoundSteps : public PeerRoundTest {
protected:
    template <size_t N>
    void runAnsweredSteps(const Step (&steps)[N]) {
        for (const Step& s : steps) {
            s.act();
            ASSERT_EQ(outbox.size(), 1u) << s.what << ": the rules let it out once";
            EXPECT_EQ(exchange(), 0) << s.what << ": the peer found it legal";
            EXPECT_TRUE(notices.codes.empty()) << s.what;
            expectSameAsPeer(s.what);
        }
    }
};

TEST_F(PeerRoundSteps, EveryAnsweredStepLeavesTheClientEqualToThePeer) {
    int potions = -1;
    const Step steps[] = {
        {"buy 5 potions onto a free place",
         [&] {
             potions = freeSlot();
             items().requestBuy(7, 0, static_cast<uint8_t>(potions), 4, 0, 5);
         }},
        {"buy 5 more onto that stack",
         [&] { items().requestBuy(7, 0, static_cast<uint8_t>(potions), 4, 0, 5); }},
        {"sell 3 of them", [&] { items().requestSell(7, 1, static_cast<uint8_t>(potions), 3); }},
        {"drop 2", [&] { items().requestDrop(1, static_cast<uint8_t>(potions), 2); }},
        {"pick them up onto the stack",
         [&] {
             items().requestPickUp(PickUpRecord{9000, static_cast<uint8_t>(potions), 4, 0, 2});
         }},
        {"drop 100 copper", [&] { items().requestDrop(255, 0, 100); }},
        {"pick the money up",
         [&] {
             items().requestPickUp(PickUpRecord{9001, 0, 0, 0, 100});
         }},
        {"move 3 potions to a free place",
         [&] {
             items().requestMoveItem(1, static_cast<uint8_t>(potions), static_cast<uint8_t>(freeSlot()), 6, 5,
                                     3);
         }},
        {"move the chest down", [&] { items().requestMoveItem(1, 1, 1, 8, 6, 1); }},
        {"deposit the 3 potions onto the stored stack",
         [&] {
             int slot = -1;
             for (int i = 0; i < 120; ++i)
                 if (data().bag.bag[i].itemId == POTION && data().bag.bag[i].count == 3) slot = i;
             items().requestStorageDeposit(1, static_cast<uint8_t>(slot), 0, 0, 0);
         }},
        {"move the stored stack within storage", [&] { items().requestStorageMove(0, 0, 0, 0, 2, 3); }},
        {"withdraw it to a free place",
         [&] { items().requestStorageWithdraw(0, static_cast<uint8_t>(freeSlot()), 10, 0); }},
        {"drink a potion", [&] { items().requestUseItem(1, static_cast<uint8_t>(potions)); }},
        {"gather one onto a free place",
         [&] {
             uint8_t record[12] = {};
             items().requestGather(record);
         }},
        {"gather one more onto that stack",
         [&] {
             uint8_t record[12] = {};
             items().requestGather(record);
         }},
        {"equip the sword", [&] { items().requestEquip(1, 0, 7); }},
        {"take it off into the bag", [&] { items().requestMoveItem(0, 7, 0, 0, 0, 1); }},
        {"equip it again", [&] { items().requestEquip(1, 0, 7); }},
        {"destroy the chest", [&] { items().requestDestroy(1, 1); }},
    };
    runAnsweredSteps(steps);
    if (HasFatalFailure()) return;
    EXPECT_TRUE(peer.faults().empty());
    EXPECT_EQ(data().info.slotItem(7), SWORD);
    EXPECT_EQ(data().bag.bag[potions].count, 3) << "one drunk";
    EXPECT_EQ(data().bag.money, 906) << "ten potions bought at 10, three sold at a fifth of that";
}

// The two weapon hands exchanged as the inventory's Alt+Z does it: part 7's sword to part 8, the sword
// pushed out of part 8 onto the mouse, and from the mouse into part 7.
TEST_F(PeerRoundSteps, WeaponsExchangedBetweenTheHandsLeaveTheClientEqualToThePeer) {
    peer.setShopEntry(1, SWORD, 10);
    windows.shop[1] = ItemSlot{{0, 0}, 0, 0, SWORD, 1};
    const int second = freeSlot();
    const Step steps[] = {
        {"buy a second sword", [&] { items().requestBuy(7, 1, static_cast<uint8_t>(second), 5, 0, 1); }},
        {"the first into part 7", [&] { items().requestEquip(1, 0, 7); }},
        {"the second into part 8", [&] { items().requestEquip(1, static_cast<uint8_t>(second), 8); }},
        {"part 7's sword to part 8", [&] { items().requestEquip(0, 7, 8); }},
        {"the sword on the mouse into part 7", [&] { items().requestEquip(2, 0, 7); }},
    };
    runAnsweredSteps(steps);
    if (HasFatalFailure()) return;
    EXPECT_TRUE(peer.faults().empty());
    EXPECT_EQ(data().info.slotItem(7), SWORD);
    EXPECT_EQ(data().info.slotItem(8), SWORD);
    EXPECT_FALSE(items().isHoldingItem());
}

// Darts stack and are worn in a weapon hand, one piece on a part. One dart is put on and answered as
// any item; a stack of them is refused by the rules before it is asked, and the peer refuses the same
// request: its answer would move every piece of the slot onto a part that wears one.
TEST_F(PeerRoundSteps, OneDartIsWornWhileAStackOfThemIsNeverAsked) {
    constexpr int32_t DART = 5400;
    Bytes dart = itemRecord(DART);
    put8(dart, 804, 1);
    put8(dart, 806, 7);
    tables.add(dart);
    tables.load();
    peer.setItem(DART, {1, 1, true, true, 7, true, 5});
    data().bag.bag[2] = ItemSlot{{0, 0}, 0, 4, DART, 5};
    data().bag.bag[3] = ItemSlot{{0, 0}, 0, 5, DART, 1};
    items().buildBagGrid();
    items().buildTrialBagGrid();
    peer.load(peerCharacterOf(data()));

    items().requestEquip(1, 2, 7);
    EXPECT_TRUE(outbox.empty()) << "the stack's equip request was sent";
    EXPECT_EQ(notices.codes, std::vector<int>{102});
    const TestServer::Request asked = TestServer::readRequest(TestServer::Frame{2, 12, Bytes{1, 2, 7}});
    EXPECT_NE(peer.check(asked).find("a stack of 5 pieces"), std::string::npos);
    for (const Bytes& frame : peer.answer(asked, true)) dispatch(frame);
    expectSameAsPeer("the stack refused by both");
    EXPECT_EQ(data().bag.bag[2].count, 5);
    EXPECT_EQ(data().info.slotItem(7), 0);

    notices.codes.clear();
    const Step steps[] = {{"one dart into part 7", [] { items().requestEquip(1, 3, 7); }}};
    runAnsweredSteps(steps);
    EXPECT_EQ(data().info.slotItem(7), DART);
    EXPECT_EQ(data().bag.bag[3].itemId, 0);
    EXPECT_EQ(data().bag.bag[2].count, 5) << "the stack stays in the bag";
}

// The item an exchange of the weapon hands pushes onto the mouse, sold to the shop from there, and the
// next one laid into storage from there: the peer takes both from the mouse as the client does.
TEST_F(PeerRoundSteps, TheLooseItemOnTheMouseIsSoldOrStored) {
    peer.setShopEntry(1, SWORD, 10);
    peer.setItem(SWORD, {1, 3, false, true, 7, false, 25});
    windows.shop[1] = ItemSlot{{0, 0}, 0, 0, SWORD, 1};
    const Step steps[] = {
        {"buy a second sword", [&] { items().requestBuy(7, 1, 2, 5, 0, 1); }},
        {"buy a third sword", [&] { items().requestBuy(7, 1, 3, 5, 1, 1); }},
        {"the first into part 7", [&] { items().requestEquip(1, 0, 7); }},
        {"the second into part 8", [&] { items().requestEquip(1, 2, 8); }},
        {"part 7's sword to part 8, the second onto the mouse", [&] { items().requestEquip(0, 7, 8); }},
        {"the sword on the mouse sold", [&] { items().requestSell(7, 2, 0, 1); }},
        {"the third into part 7", [&] { items().requestEquip(1, 3, 7); }},
        {"part 7's sword to part 8, the first onto the mouse", [&] { items().requestEquip(0, 7, 8); }},
        {"the sword on the mouse into storage", [&] { items().requestStorageDeposit(2, 0, 1, 0, 5); }},
    };
    runAnsweredSteps(steps);
    if (HasFatalFailure()) return;
    EXPECT_TRUE(peer.faults().empty());
    EXPECT_FALSE(items().isHoldingItem());
    EXPECT_EQ(data().store.storage[1].itemId, SWORD);
    EXPECT_EQ(data().bag.money, 985) << "two swords bought at 10, one priced 25 sold for a fifth of it";
}

// Upgrades as the peer rules them: a success replaces the item and takes the material, a failure of
// kind 1 takes both; an unknown record fails without taking anything. Then a production.
TEST_F(PeerRoundTest, UpgradesAndProductionLeaveTheClientEqualToThePeer) {
    auto upgrade = [](uint8_t target, uint8_t material, int32_t recordId) {
        uint8_t record[12] = {1};
        std::memcpy(record + 4, &recordId, 4);
        record[8] = target;
        record[9] = material;
        items().requestUpgrade(record);
    };
    peer.setUpgrade(71, SHARP_SWORD, 0);
    peer.setUpgrade(72, 0, 2);
    const int potions = freeSlot();
    items().requestBuy(7, 0, static_cast<uint8_t>(potions), 4, 0, 5);
    ASSERT_EQ(exchange(), 0);
    upgrade(0, static_cast<uint8_t>(potions), 99);
    EXPECT_EQ(exchange(), 0);
    expectSameAsPeer("an unknown record");
    EXPECT_EQ(data().bag.bag[potions].count, 5);
    upgrade(0, static_cast<uint8_t>(potions), 71);
    EXPECT_EQ(exchange(), 0);
    expectSameAsPeer("upgraded");
    EXPECT_EQ(data().bag.bag[0].itemId, SHARP_SWORD);
    EXPECT_EQ(data().bag.bag[potions].itemId, 0) << "the material is used up";
    items().requestBuy(7, 0, static_cast<uint8_t>(potions), 4, 0, 5);
    ASSERT_EQ(exchange(), 0);
    upgrade(1, static_cast<uint8_t>(potions), 72);
    EXPECT_EQ(exchange(), 0);
    expectSameAsPeer("failed, item lost");
    EXPECT_EQ(data().bag.bag[1].itemId, 0);
    EXPECT_EQ(notices.codes, std::vector<int>{403});

    // Production takes the window's materials (bag slot + 1) and puts the product on the mouse.
    uint8_t materials[ItemReplyWindows::PRODUCE_MATERIALS] = {1};
    rec.windows.materials = materials;
    uint8_t making[12] = {1};
    std::memcpy(making + 8, &CHEST_RECIPE, 4);
    items().requestProduce(making);
    EXPECT_EQ(exchange(), 0);
    expectSameAsPeer("produced");
    EXPECT_EQ(data().bag.bag[0].itemId, 0);
    EXPECT_EQ(items().heldItem().itemId, CHEST);
}

// On request the peer answers with every index past its array, or refuses with a reason: the client
// changes nothing and its pending request ends each time.
TEST_F(PeerRoundTest, IndexesPastTheirArraysAndRefusalsChangeNothing) {
    struct Case {
        const char* what;
        uint16_t type;
        std::function<void()> act;
    };
    const Case cases[] = {
        {"equip", 12, [] { items().requestEquip(1, 0, 7); }},
        {"move", 16, [] { items().requestMoveItem(1, 1, 1, 8, 6, 1); }},
        {"drop", 14, [] { items().requestDrop(1, 1, 1); }},
        {"sell", 20, [] { items().requestSell(7, 1, 1, 1); }},
        {"deposit", 44, [] { items().requestStorageDeposit(1, 1, 5, 4, 0); }},
        {"withdraw", 45, [] { items().requestStorageWithdraw(0, 5, 10, 0); }},
        {"storage move", 46, [] { items().requestStorageMove(0, 0, 0, 0, 2, 3); }},
        {"buy", 19, [] { items().requestBuy(7, 0, 5, 4, 0, 5); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        peer.outOfRangeNext(c.type);
        c.act();
        ASSERT_EQ(outbox.size(), 1u);
        EXPECT_EQ(exchange(), 0);
        expectSameAsPeer(std::string(c.what) + " past the arrays");
        peer.refuseNext(c.type, 2);
        c.act();
        EXPECT_EQ(exchange(), 0);
        expectSameAsPeer(std::string(c.what) + " refused");
    }
    EXPECT_EQ(data().bag.bag[1].itemId, CHEST);
    EXPECT_EQ(data().bag.money, 1000);
}

// A whole trade with a partner the peer plays: the offers go both ways, both accept, and the chest
// leaves while the partner's potions come in, on both sides as the peer counts them.
TEST_F(PeerRoundTest, AWholeTradeWithThePeersPartnerEndsWithTheSameBag) {
    constexpr int32_t PARTNER_ID = 2000;
    TestServer::PeerItems partner;
    partner.setItem(POTION, {1, 1, true, true, 14, true, 10});
    partner.load(peerCharacterWith(ItemSlot{{0, 0}, 0, 0, POTION, 6}));
    peer.setTradePartner(&partner, PARTNER_ID);
    rec.ground.add(PARTNER_ID, Actor::TYPE_PLAYER, "partner");

    items().requestPcTrade(2, PARTNER_ID);
    EXPECT_EQ(exchange(), 0);
    EXPECT_TRUE(rec.windows.has("names partner|"));
    windows.trade = true;
    items().requestPcTradePut(1, 1, 1, 0, 0, 0, 0);
    EXPECT_EQ(exchange(), 0);
    EXPECT_EQ(windows.offers[ItemServices::TRADE_OWN][0].slot.itemId, CHEST);
    dispatch(peer.partnerOffer(0, 0, 6, 0, 0));
    EXPECT_EQ(windows.offers[ItemServices::TRADE_PARTNER][0].slot.count, 6);
    items().requestPcTradeConfirm(1);
    EXPECT_EQ(exchange(), 0);

    EXPECT_EQ(notices.codes, std::vector<int>{706}) << "only the wait for the answer";
    expectSameAsPeer("after the trade");
    EXPECT_EQ(data().bag.bag[1].itemId, POTION);
    EXPECT_EQ(data().bag.bag[1].count, 6);
    EXPECT_EQ(partner.bag(0).itemId, CHEST) << "the potions' slot, freed, takes the chest";
    EXPECT_EQ(partner.bag(1).itemId, 0);
    EXPECT_EQ(windows.offers[ItemServices::TRADE_OWN][0].slot.itemId, 0) << "the trade ended";
}

// A stall the peer's seller keeps: the visit fills the client's stall entries, a part of a stack goes
// onto a free place and the rest onto that stack, on both sides as the peer counts them.
// The peer's seller, 6 potions in bag slot 0, keeps a stall selling all 6 at 25 each; the client
// sees him.
class PeerStallTest : public PeerRoundTest {
protected:
    static constexpr int32_t SELLER_ID = 2100;
    void SetUp() override {
        PeerRoundTest::SetUp();
        seller.setItem(POTION, {1, 1, true, true, 14, true, 10, true});
        seller.load(peerCharacterWith(ItemSlot{{0, 0}, 0, 0, POTION, 6}));
        peer.setTradePartner(&seller, SELLER_ID);
        rec.ground.add(SELLER_ID, Actor::TYPE_PLAYER, "seller");
        Bytes open(32, 0);
        open[0] = 1, open[1] = 'S';
        ASSERT_EQ(askPeerModel(seller, 55, open).size(), 1u);
        Bytes entry(12, 0);
        entry[0] = 1;
        const int32_t price = 25;
        std::memcpy(entry.data() + 8, &price, 4);
        askPeerModel(seller, 57, entry);
        ASSERT_EQ(seller.stallEntry(0).count, 6);
    }
    TestServer::PeerItems seller;
};

TEST_F(PeerStallTest, BuyingFromTheStallOfThePeersSellerEndsWithTheSameBag) {
    items().requestVisitStall(SELLER_ID);
    EXPECT_EQ(exchange(), 0);
    EXPECT_EQ(windows.stallItems[0].slot.count, 6);
    EXPECT_EQ(windows.stallItems[0].price, 25);
    const int target = freeSlot();
    items().requestStallBuy(SELLER_ID, 0, static_cast<uint8_t>(target), 4, 0, 4);
    EXPECT_EQ(exchange(), 0);
    expectSameAsPeer("4 of the 6 onto a free place");
    EXPECT_EQ(data().bag.bag[target].count, 4);
    EXPECT_EQ(data().bag.money, 1000 - 100);
    EXPECT_EQ(windows.stallItems[0].slot.count, 2);
    EXPECT_EQ(seller.bag(0).count, 2);
    EXPECT_EQ(seller.money(), 100);
    items().requestStallBuy(SELLER_ID, 0, static_cast<uint8_t>(target), 4, 0, 2);
    EXPECT_EQ(exchange(), 0);
    expectSameAsPeer("the last 2 onto that stack");
    EXPECT_EQ(data().bag.bag[target].count, 6);
    EXPECT_EQ(windows.stallItems[0].slot.itemId, 0) << "the entry is sold out";
    EXPECT_EQ(seller.bag(0).itemId, 0);
    EXPECT_TRUE(notices.codes.empty());
}

// A stall entry whose registered bag slot lost its pieces while the stall stood open (a quest step took
// them) sells nothing: the peer refuses the purchase, as the seller's client could not hand them over.
TEST_F(PeerStallTest, AStallEntryWhoseSlotWasEmptiedSellsNothing) {
    items().requestVisitStall(SELLER_ID);
    EXPECT_EQ(exchange(), 0);
    ASSERT_FALSE(seller.takeAway(POTION).empty());
    ASSERT_EQ(seller.bag(0).itemId, 0);

    const int target = freeSlot();
    items().requestStallBuy(SELLER_ID, 0, static_cast<uint8_t>(target), 4, 0, 4);
    exchange();
    expectSameAsPeer("the purchase refused");
    EXPECT_EQ(data().bag.bag[target].itemId, 0);
    EXPECT_EQ(data().bag.money, 1000);
    EXPECT_EQ(seller.money(), 0);
}

// A request the peer refuses is answered with result 0: the client changes nothing and is free to ask
// again.
TEST_F(PeerRoundTest, ARefusedRequestChangesNothingAndFreesThePendingRequest) {
    const TestServer::Request request =
        TestServer::readRequest(TestServer::Frame{2, 14, Bytes{1, 9, 0, 0, 1, 0, 0, 0}});
    ASSERT_FALSE(peer.check(request).empty());
    ASSERT_FALSE(MessageNotifier::instance().tryBeginRequest());
    for (const Bytes& frame : peer.answer(request, true)) dispatch(frame);
    expectSameAsPeer("refused drop");
}

// A production the peer refused is answered: a successful production reply after it, the chest the
// recipe makes, was never asked for and changes nothing.
TEST_F(PeerRoundTest, AProductAfterARefusedProductionIsNotTaken) {
    uint8_t materials[ItemReplyWindows::PRODUCE_MATERIALS] = {1};
    rec.windows.materials = materials;
    uint8_t making[12] = {1};
    std::memcpy(making + 8, &CHEST_RECIPE, 4);
    peer.refuseNext(40, 1);
    items().requestProduce(making);
    EXPECT_EQ(exchange(), 0);
    expectSameAsPeer("refused production");
    Bytes made(TestServer::PeerReply::PRODUCE_SIZE, 0);
    std::memcpy(made.data() + 4, &OWN_ID, 4);
    made[8] = 1;
    const int32_t chest = CHEST, one = 1;
    std::memcpy(made.data() + TestServer::PeerReply::PRODUCE_RECORD + 4, &chest, 4);
    std::memcpy(made.data() + TestServer::PeerReply::PRODUCE_RECORD + 8, &one, 4);
    dispatch(TestServer::frameBytes(4, 40, made));
    EXPECT_EQ(data().bag.bag[0].itemId, SWORD) << "the material stays";
    EXPECT_FALSE(items().isHoldingItem());
    EXPECT_FALSE(rec.windows.has("produce closed"));
}

}  // namespace peerroundtest
