// The developer's item console: taken only in developer mode and only for its own word; malformed
// lines send nothing; each command makes its request through the item rules with the place a player
// would have chosen, and the stand-in shop, trade and stall windows keep their lists as the real
// ones will, so that a console-driven session against the peer leaves the client equal to the peer.
#include "imbrel/session/itemconsole.h"
#include "imbrel/character/itemmodel.h"
#include "peerroundfixture.h"

using namespace itemtest;
using namespace replytest;

namespace itemconsoletest {

using peerroundtest::CHEST;
using peerroundtest::OWN_ID;
using peerroundtest::POTION;

constexpr int32_t SMITH = 0;  // the shop NPC's actor, table row 1
constexpr int32_t PARTNER_ID = 2000;

class ItemConsoleTest : public peerroundtest::PeerRoundTest {
protected:
    void SetUp() override {
        PeerRoundTest::SetUp();
        // The smith sells potions at entry 0 and chests at entry 1 (row 1, column 2 of its shop).
        Bytes smith(NpcData::RECORD_SIZE, 0);
        put16(smith, NpcData::ID, 1);
        smith[NpcData::ALIGNMENT] = 5;
        put32(smith, NpcData::GOODS + NpcData::GOODS_ITEM, POTION);
        put32(smith, NpcData::GOODS + NpcData::GOODS_SIZE, 0x02010000);
        put32(smith, NpcData::GOODS + NpcData::GOODS_SIZE + NpcData::GOODS_ITEM, CHEST);
        tables.addNpc(smith);
        tables.load();
        rec.ground.add(SMITH, Actor::TYPE_NPC, "smith")->info() = findNpc(1)->info();
        peer.setNpcGoods(SMITH, 0, POTION, 10);
        peer.setNpcGoods(SMITH, 1, CHEST, 0);
        ItemConsole::instance().setPrinter([this](const std::string& line) { printed.push_back(line); });
    }
    void TearDown() override {
        ItemConsole::instance().uninstall();
        GroundItemTable::instance().clear();
        PeerRoundTest::TearDown();
    }
    bool run(const std::string& line) { return ItemConsole::instance().run(line, true); }
    bool printedLine(const std::string& line) const {
        return std::find(printed.begin(), printed.end(), line) != printed.end();
    }
    // The line runs, its request (if it sent one) is answered, and the verb's last word is printed.
    void step(const std::string& line, bool sends) {
        SCOPED_TRACE(line);
        printed.clear();
        ASSERT_TRUE(run("/item " + line));
        const std::string verb = line.substr(0, line.find(' '));
        if (verb != "npc" && verb != "show") {
            EXPECT_TRUE(printedLine(verb + (sends ? " sent" : " not sent")))
                << testing::PrintToString(printed);
        }
        EXPECT_EQ(outbox.size(), sends ? 1u : 0u);
        EXPECT_EQ(exchange(), 0) << "the peer found it legal";
        // What the program's ground link does on a pick-up: the item leaves the ground.
        for (int32_t id : rec.ground.removed) GroundItemTable::instance().remove(id);
        rec.ground.removed.clear();
        expectSameAsPeer(line);
    }
    // What a 5/14 leaves for a viewer: the ground item the peer holds under the id.
    void seeOnGround(int32_t groundId) {
        ASSERT_TRUE(peer.onGround(groundId));
        auto* model = new ItemModel();
        model->droppedItemId = peer.ground()->items.at(groundId).itemId;
        model->ownerValues[0] = peer.ground()->items.at(groundId).count;
        lying.emplace_back(model);
        GroundItemTable::instance().add(groundId, model);
    }
    int slotOf(int32_t itemId) const {
        for (int i = 0; i < ItemActionManager::BAG_CELLS; ++i)
            if (data().bag.bag[i].itemId == itemId) return i;
        return -1;
    }
    std::string bagWord(int32_t itemId) const { return std::to_string(slotOf(itemId)); }

    std::vector<std::string> printed;
    std::vector<std::unique_ptr<ItemModel>> lying;
};

TEST_F(ItemConsoleTest, TakesOnlyItsOwnWordAndOnlyInDeveloperMode) {
    EXPECT_FALSE(ItemConsole::instance().run("/item show", false)) << "players' lines go on as chat";
    EXPECT_FALSE(run("/itemize"));
    EXPECT_FALSE(run("hello /item show"));
    EXPECT_TRUE(printed.empty());
    EXPECT_EQ(&items().services(), &windows) << "nothing was installed";
    EXPECT_TRUE(run("/item show"));
    EXPECT_EQ(&items().services(), &ItemConsole::instance());
    EXPECT_EQ(&items().replyWindows(), &ItemConsole::instance());
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0].rfind("state money 1000 pending 0 held 0 0 npc -1 trade 0 ", 0), 0u) << printed[0];

    // Notices reach the program's panel through the console.
    MessageNotifier::instance().showError(601);
    EXPECT_TRUE(printedLine("notice 601"));
    EXPECT_EQ(notices.codes, std::vector<int>{601});
    ItemConsole::instance().uninstall();
    EXPECT_EQ(hudLinks().errorPanel, &notices) << "the program's panel is given back";
}

TEST_F(ItemConsoleTest, MalformedLinesSendNothing) {
    for (const char* line : {"/item",
                             "/item buy",
                             "/item buy 1",
                             "/item buy x 2",
                             "/item buy 60 1",
                             "/item buy 0 0",
                             "/item sell 120 1",
                             "/item drop 0 -3",
                             "/item dropmoney 0",
                             "/item pickup",
                             "/item trade",
                             "/item trade ask",
                             "/item trade ask 12x",
                             "/item trade ask 99999999999",
                             "/item offer 0",
                             "/item offermoney -5",
                             "/item stall",
                             "/item stall open",
                             "/item stall put 0",
                             "/item stall buy 64 1",
                             "/item stall leave",
                             "/item store 120",
                             "/item unstore 60",
                             "/item dance"}) {
        SCOPED_TRACE(line);
        printed.clear();
        EXPECT_TRUE(run(line));
        ASSERT_EQ(printed.size(), 1u);
        EXPECT_EQ(printed[0].rfind("not a console command", 0), 0u) << printed[0];
    }
    EXPECT_TRUE(outbox.empty());
}

TEST_F(ItemConsoleTest, ShopGroundAndStorageCommandsLeaveTheClientEqualToThePeer) {
    step("npc 0", false);
    EXPECT_TRUE(printedLine("npc 0 table 1 kind 5"));
    step("buy 0 5", true);
    const int potions = slotOf(POTION);
    EXPECT_EQ(data().bag.bag[potions].count, 5);
    step("buy 0 5", true);
    EXPECT_EQ(data().bag.bag[potions].count, 10) << "the second lot joins the stack";
    step("buy 1 1", true);
    EXPECT_EQ(std::count_if(std::begin(data().bag.bag), std::end(data().bag.bag),
                            [](const ItemSlot& s) { return s.itemId == CHEST; }),
              2)
        << "a second chest";

    // The rules' refusal is printed as its notice: 200 potions cost more than the purse.
    step("buy 0 200", false);
    EXPECT_TRUE(printedLine("notice 600"));

    step("sell " + std::to_string(potions) + " 3", true);
    step("drop " + std::to_string(potions) + " 2", true);
    EXPECT_EQ(rec.ground.drops, std::vector<std::string>{std::to_string(POTION) + " x2 #9000 at 0,0 after 0"})
        << "the dropper sees what it lifted lie on the ground";
    seeOnGround(9000);
    step("pickup 9000", true);
    EXPECT_EQ(data().bag.bag[potions].count, 7) << "picked up onto the stack";
    step("dropmoney 100", true);
    seeOnGround(9001);
    step("pickup 9001", true);
    step("pickup 9001", false);
    EXPECT_TRUE(printedLine("ground item 9001 not here"));

    // The 7 potions join the 4 stored; they come back onto a free place.
    step("store " + std::to_string(potions), true);
    EXPECT_EQ(data().store.storage[0].count, 11);
    step("store " + bagWord(CHEST), true);
    step("unstore 0", true);
    EXPECT_EQ(data().bag.bag[slotOf(POTION)].count, 11);
    EXPECT_TRUE(peer.faults().empty()) << peer.faults()[0];
}

TEST_F(ItemConsoleTest, AWholeTradeThroughTheConsole) {
    TestServer::PeerItems partner;
    partner.setItem(POTION, {1, 1, true, true, 14, true, 10});
    partner.load(peerCharacterWith(ItemSlot{{0, 0}, 0, 0, POTION, 6}));
    peer.setTradePartner(&partner, PARTNER_ID);
    rec.ground.add(PARTNER_ID, Actor::TYPE_PLAYER, "partner");

    step("trade ask 2000", true);
    EXPECT_TRUE(printedLine("trade open"));
    EXPECT_TRUE(printedLine("trade names partner "));
    // Refused while the trade window is shown, as the rules refuse a drop then.
    step("drop 1 1", false);
    EXPECT_TRUE(printedLine("notice 719"));
    EXPECT_EQ(items().heldItem().itemId, 0) << "the refused drop put the chest back";
    step("offer 1 1", true);
    step("offermoney 300", true);
    dispatch(peer.partnerOffer(0, 0, 6, 0, 0));
    printed.clear();
    ASSERT_TRUE(run("/item show"));
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_NE(printed[0].find(" trade 1 accepted 0 0 offered-money 300 0 own 5300x1 partner 5100x6 "),
              std::string::npos)
        << printed[0];
    step("confirm", true);
    EXPECT_TRUE(printedLine("trade accepted 1 1"));
    EXPECT_TRUE(printedLine("trade closed"));
    EXPECT_EQ(data().bag.bag[1].itemId, POTION);
    EXPECT_EQ(data().bag.money, 700);
    EXPECT_EQ(partner.money(), 300);
    EXPECT_EQ(partner.bag(0).itemId, CHEST);
    EXPECT_FALSE(items().services().tradeShown());
}

// The peer's models of two players, found by actor id for stall visits and purchases.
class TwoModels : public TestServer::PeerItemsDirectory {
public:
    TestServer::PeerItems* itemsOf(int32_t actorId) override {
        for (TestServer::PeerItems* m : models)
            if (m->actorId() == actorId) return m;
        return nullptr;
    }
    std::vector<TestServer::PeerItems*> models;
};

TEST_F(ItemConsoleTest, StallsThroughTheConsoleAsSellerAndAsVisitor) {
    TestServer::PeerItems other;
    other.setItem(POTION, {1, 1, true, true, 14, true, 10});
    other.setItem(CHEST, {2, 2, false, true, 14, false, 0});
    other.load(peerCharacterWith(ItemSlot{{0, 0}, 0, 0, POTION, 6}, 5000));
    other.setActorId(PARTNER_ID);
    TwoModels models;
    models.models = {&peer, &other};
    peer.setDirectory(&models);
    other.setDirectory(&models);
    rec.ground.add(PARTNER_ID, Actor::TYPE_PLAYER, "other");
    auto otherAsks = [&](uint16_t type, const Bytes& payload) { return askPeerModel(other, type, payload); };

    // The other player's stall: 6 potions at 25 each, bought 4 and then 2 through the console.
    Bytes open(32, 0);
    open[0] = 1, open[1] = 'S';
    otherAsks(55, open);
    Bytes entry(12, 0);
    entry[0] = 1;
    put32(entry, 8, 25);
    otherAsks(57, entry);
    step("stall visit 2000", true);
    EXPECT_TRUE(printedLine("stall shown as visitor"));
    step("stall buy 0 4", true);
    EXPECT_EQ(data().bag.money, 900);
    step("stall buy 0 2", true);
    EXPECT_EQ(data().bag.bag[slotOf(POTION)].count, 6);
    EXPECT_EQ(other.bag(0).itemId, 0);
    step("stall leave", false);
    EXPECT_TRUE(printedLine("stall left"));
    EXPECT_FALSE(items().services().stallShown());

    // The own stall: the chest registered at 400, bought by the other player, the stall closed.
    step("stall open my goods", true);
    EXPECT_TRUE(printedLine("stall open"));
    EXPECT_TRUE(peer.stallOpen());
    step("stall put 1 400", true);
    EXPECT_EQ(peer.stallEntry(0).itemId, CHEST);
    Bytes buy(12, 0);
    put32(buy, 0, OWN_ID);
    buy[5] = 1, buy[6] = 0, buy[7] = 2;
    put32(buy, 8, 1);
    otherAsks(58, buy);
    for (const auto& [to, frame] : other.takeNews().toPlayers)
        if (to == OWN_ID) dispatch(frame);
    expectSameAsPeer("the chest sold from the own stall");
    EXPECT_EQ(slotOf(CHEST), -1);
    EXPECT_EQ(data().bag.money, 850 + 400);
    step("stall close", true);
    EXPECT_TRUE(printedLine("stall closed"));
    EXPECT_FALSE(peer.stallOpen());
    EXPECT_TRUE(peer.faults().empty());
}

}  // namespace itemconsoletest
