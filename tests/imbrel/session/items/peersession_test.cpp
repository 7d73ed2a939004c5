// A scripted inventory session of the client's item rules against the test peer's own check of every
// item request: illegal actions are refused by the client (with their notice, or silently while a
// request is pending), legal ones leave once, and the peer records no client fault. The peer itself
// is shown to catch each kind of fault by a stream of requests no rule stood in front of.
#include <functional>

#include "itemfixture.h"
#include "peermodels.h"

using namespace itemtest;

namespace peersessiontest {

constexpr int32_t SWORD = 1100;   // part 7, 1 x 3
constexpr int32_t POTION = 1200;  // stackable, linkable, 10 copper
constexpr int32_t STONE = 1300;   // 2 x 2, not droppable

class PeerSessionTest : public ItemTest {
protected:
    void SetUp() override {
        ItemTest::SetUp();
        Bytes sword = itemRecord(SWORD);
        put8(sword, 806, 7);
        put8(sword, 808, 3);
        Bytes potion = itemRecord(POTION);
        put8(potion, 804, 1);
        put8(potion, 996, 1);
        put32(potion, 800, 10);
        Bytes stone = itemRecord(STONE);
        put8(stone, 805, 0);
        put8(stone, 807, 2);
        put8(stone, 808, 2);
        Bytes money = itemRecord(ItemActionManager::MONEY_ITEM);
        for (const Bytes* r : {&sword, &potion, &stone, &money}) tables.add(*r);
        tables.load();
        peer.setItem(SWORD, {1, 3, false, true, 7, false, 0});
        peer.setItem(POTION, {1, 1, true, true, 14, true, 10});
        peer.setItem(STONE, {2, 2, false, false, 14, false, 0});

        player.bag.bag[0] = ItemSlot{{0, 0}, 0, 0, SWORD, 1};
        player.bag.bag[1] = ItemSlot{{0, 0}, 0, 1, POTION, 20};
        player.bag.bag[2] = ItemSlot{{0, 0}, 0, 2, POTION, 5};
        player.bag.bag[3] = ItemSlot{{0, 0}, 3, 0, STONE, 1};
        player.bag.money = 100;
        player.store.storage[0] = ItemSlot{{0, 0}, 0, 0, POTION, 3};
        items.buildBagGrid();
        items.buildTrialBagGrid();
        items.buildStorageGrid();

        // The peer learns the same items from the world-entry blocks it would send.
        peer.load(peerCharacterOf(player));
        ASSERT_EQ(peer.bag(3).itemId, STONE);
        ASSERT_EQ(peer.money(), 100);
    }
    // Hands every request the client sent since the last call to the peer; the number handed.
    size_t deliver() {
        size_t n = 0;
        for (; delivered < sent.size(); ++delivered, ++n) {
            TestServer::Frame frame{sent[delivered].group, sent[delivered].type, sent[delivered].payload};
            peer.check(TestServer::readRequest(frame));
        }
        return n;
    }
    // The reply: the flag goes.
    void answer() { MessageNotifier::instance().setPending(false); }
    void holdFromBag(int slot) {
        const ItemSlot& s = player.bag.bag[slot];
        const uint8_t word[4] = {s.word[0], s.word[1], s.row, s.column};
        items.holdBagItem(word, s.itemId, s.count, slot, false);
    }

    TestServer::PeerItems peer;
    size_t delivered = 0;
};

TEST_F(PeerSessionTest, LegalActionsLeaveOnceIllegalOnesAreRefusedAndThePeerFindsNoFault) {
    int target = -1;
    uint8_t cell = 0;
    struct Step {
        const char* what;
        std::function<void()> act;
        size_t sends;
        std::vector<int> notices;
    };
    const Step steps[] = {
        {"drop a stack", [&] { items.requestDrop(1, 2, 5); }, 1, {}},
        {"another request while the drop waits", [&] { items.requestEquip(1, 0, 7); }, 0, {}},
        {"the drop's reply", [&] { answer(); }, 0, {}},
        {"link an item", [&] { items.requestQuickSlot(1, 2, 0, false); }, 1, {}},
        {"the link's reply",
         [&] {
             player.bag.quickSlots[0] = QuickSlotLink{1, 2};
             answer();
         },
         0,
         {}},
        {"link it again", [&] { items.requestQuickSlot(1, 2, 5, false); }, 0, {202}},
        {"link another stack of it", [&] { items.requestQuickSlot(1, 1, 5, false); }, 0, {202}},
        {"equip the sword", [&] { items.requestEquip(1, 0, 7); }, 1, {}},
        {"its reply", [&] { answer(); }, 0, {}},
        {"put 5 potions on the full stack",
         [&] {
             holdFromBag(2);
             if (!items.placeHeldInBag(0, 0, 1, target, cell)) items.requestMoveItem(1, 2, target, 0, 1, 5);
         },
         0,
         {400}},
        {"put them on a free place",
         [&] {
             if (!items.placeHeldInBag(0, 6, 4, target, cell)) items.requestMoveItem(1, 2, target, 6, 4, 5);
             items.clearHeldBagItem();
         },
         1,
         {}},
        {"its reply", [&] { answer(); }, 0, {}},
        {"put the sword off the bottom of the bag",
         [&] {
             holdFromBag(0);
             if (!items.placeHeldInBag(0, 13, 7, target, cell)) items.requestMoveItem(1, 0, target, 13, 7, 1);
             items.clearHeldBagItem();
         },
         0,
         {717}},
        {"drop more money than the purse", [&] { items.requestDrop(255, 0, 101); }, 0, {600}},
        {"drop the stone that is never dropped", [&] { items.requestDrop(1, 3, 1); }, 0, {408}},
        {"drop all the money", [&] { items.requestDrop(255, 0, 100); }, 1, {}},
        {"its reply", [&] { answer(); }, 0, {}},
        {"offer money in a trade", [&] { items.requestPcTradePut(255, 0, 0, 60, 0, 0, 0); }, 1, {}},
        {"its reply", [&] { answer(); }, 0, {}},
        {"deposit the potions",
         [&] {
             holdFromBag(2);
             if (!items.placeHeldInStorage(1, 0, 1, target, cell))
                 items.requestStorageDeposit(1, 2, target, 0, 1);
             items.clearHeldBagItem();
         },
         1,
         {}},
        {"its reply", [&] { answer(); }, 0, {}},
        {"withdraw the stored potions",
         [&] {
             int slot = 0, row = 0, column = 0;
             if (items.findFreeBagPlace(POTION, slot, row, column))
                 items.requestStorageWithdraw(0, static_cast<uint8_t>(slot), static_cast<uint8_t>(row),
                                              static_cast<uint8_t>(column));
         },
         1,
         {}},
        {"a withdrawal while it waits", [&] { items.requestStorageWithdraw(0, 9, 5, 5); }, 0, {}},
    };
    for (const Step& s : steps) {
        s.act();
        EXPECT_EQ(deliver(), s.sends) << s.what;
        EXPECT_EQ(takeNotices(), s.notices) << s.what;
    }
    EXPECT_EQ(sent.size(), 8u);
    EXPECT_TRUE(peer.faults().empty()) << peer.faults().front();
}

// Requests no client rule stood in front of: the peer names each fault.
TEST_F(PeerSessionTest, ThePeerRecordsEveryRequestTheRulesShouldHaveRefused) {
    struct Case {
        uint16_t type;
        Bytes payload;
        const char* fault;  // empty: a legal request
    };
    const Case cases[] = {
        {14, {255, 0, 0, 0, 101, 0, 0, 0}, "money beyond the purse"},
        {14, {1, 3, 0, 0, 1, 0, 0, 0}, "an item that is not dropped"},
        {14, {1, 9, 0, 0, 1, 0, 0, 0}, "no item there"},
        {16, {1, 2, 1, 0, 1, 0, 0, 0, 5, 0, 0, 0}, "a stack past 20"},
        {16, {1, 0, 8, 13, 7, 0, 0, 0, 1, 0, 0, 0}, "off the grid"},
        {16, {1, 2, 8, 3, 1, 0, 0, 0, 5, 0, 0, 0}, "onto an occupied place"},
        {16, {1, 2, 8, 6, 4, 0, 0, 0, 6, 0, 0, 0}, "more than the slot holds"},
        {16, {1, 2, 8, 6, 4, 0, 0, 0, 5, 0, 0, 0}, ""},
        // Part of the five potions at (0, 2) split off at their own place, or onto their own slot;
        // all five moved to another slot at their place.
        {16, {1, 2, 8, 0, 2, 0, 0, 0, 2, 0, 0, 0}, "onto an occupied place"},
        {16, {1, 2, 2, 0, 2, 0, 0, 0, 2, 0, 0, 0}, "a split onto its own slot"},
        {16, {1, 2, 8, 0, 2, 0, 0, 0, 5, 0, 0, 0}, ""},
        {17, {0, 1, 2}, ""},
        {17, {4, 1, 1}, "an item linked twice"},
        {12, {1, 0, 9}, "the wrong part"},
        {12, {1, 0, 8}, ""},
        {12, {1, 2, 3}, "the wrong part"},
        {12, {1, 20, 3}, "no item there"},
        {24, {255, 0, 0, 0, 0, 0, 0, 0, 101, 0, 0, 0, 0, 0, 0, 0}, "money beyond the purse"},
        {45, {0, 200, 0, 0}, "a slot outside the bag"},
        {15, {1, 0, 0, 0, 120, 0, 0, 0, 1, 0, 0, 0}, "a place outside the bag"},
    };
    size_t faults = 0;
    for (const Case& c : cases) {
        // The peer's reader names the request; the checker gives the reason.
        const std::string fault =
            peer.check(TestServer::readRequest(TestServer::Frame{2, c.type, c.payload}));
        if (*c.fault == 0) {
            EXPECT_EQ(fault, "") << c.type;
            continue;
        }
        ++faults;
        EXPECT_NE(fault.find(c.fault), std::string::npos) << fault << " / " << c.fault;
    }
    EXPECT_EQ(peer.faults().size(), faults);
}

TEST_F(PeerSessionTest, ShortBlocksAndShortRequestsReadOnlyWhatIsThere) {
    TestServer::DemoCharacter character;
    character.worldBlocks = {{"bag", Bytes(30, 0xFF)}, {"money", Bytes(2, 1)}};
    TestServer::PeerItems shortPeer;
    shortPeer.load(character);
    EXPECT_EQ(shortPeer.bag(0).itemId, -1) << "whole slots only";
    EXPECT_EQ(shortPeer.bag(2).itemId, 0);
    EXPECT_EQ(shortPeer.money(), 0);
    TestServer::Request request;
    request.group = 2;
    request.type = 16;
    request.name = "move";
    request.payload = {1, 2};
    EXPECT_EQ(shortPeer.check(request), "move: short payload");
    // Slot 0 holds item -1, of which the peer knows nothing: any part may wear it.
    request.type = 12;
    request.name = "equip";
    request.payload = {1, 0, 3};
    EXPECT_EQ(shortPeer.check(request), "");
}

}  // namespace peersessiontest
