// The test peer's item answers between players, with raw clients over loopback: a whole trade (asked,
// taken, offers both ways, an acceptance withdrawn by a later offer, both acceptances), a refused and
// an unknown partner; a stall opened, stocked, visited, bought from partly and wholly and closed, with
// its sign and entry changes reaching visitors and those in view; equipment, use, drops and loot as
// others see them, a party member's loot out of view, and a monster's loot. After each exchange the
// peer's models of both players hold what the frames said.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <tuple>

#include "../../../support/demoarchive.h"
#include "../../../support/rawclient.h"
#include "platform/pcodepage.h"
#include "tools/mkdata/demoscript.h"
#include "tools/mkdata/mkdata_lib.h"
#include "tools/testserver/gamepeer.h"
#include "tools/testserver/peeritems.h"

namespace peerplayerstest {

using TestServer::Bytes;
using testsupport::RawClient;

// Where the replies put their fields, written here from the wire format apart from both the client's
// layout and the peer's own (tools/testserver/peerreplies.h): a field the peer writes in the wrong
// place then fails here. Every reply opens with int32 type 0, int32 actor id 4, uint8 result 8 and
// reason 9, then the request's echo (kind 10, source 11); a slot record holds its item id at 4 and
// its count at 8.
namespace wire {
constexpr size_t ID = 4, RESULT = 8, REASON = 9, KIND = 10, SOURCE = 11, SLOT_ITEM = 4, SLOT_COUNT = 8;
// 4/23 trade request, 20 bytes: the two actors at 12 and 16.
constexpr size_t TRADE_REQUEST_SIZE = 20, TRADE_FIRST = 12, TRADE_SECOND = 16;
// 4/24 trade offer: the slot record from 16, int32 money at 28.
constexpr size_t TRADE_PUT_RECORD = 16, TRADE_PUT_MONEY = 28;
// 4/25 trade state, 24 bytes and 12-byte entries: state 8, int32 money 12, the accepting actor 16,
// the received count 20.
constexpr size_t TRADE_STATE = 8, TRADE_STATE_SIZE = 24, TRADE_STATE_MONEY = 12, TRADE_STATE_ACTOR = 16,
                 TRADE_STATE_COUNT = 20, TRADE_STATE_ENTRY_SIZE = 12;
// 4/55 stall open: the title from 11. 4/57 stall registration: int16 count 16, int32 price 20.
constexpr size_t STALL_TITLE = 11, STALL_REGISTER_COUNT = 16, STALL_REGISTER_PRICE = 20;
// 4/56 stall contents, 1040 bytes: the seller at 12, 64 slot records from 16, 64 prices from 784.
constexpr size_t STALL_CONTENTS_SIZE = 1040, STALL_SELLER = 12, STALL_RECORDS = 16, STALL_PRICES = 784;
// 5/57 stall item change: int16 count 14, int32 item id 16. 4/58 stall trade: int16 count 16, int32
// money 20.
constexpr size_t STALL_ITEM_COUNT = 14, STALL_ITEM_ID = 16, STALL_TRADE_COUNT = 16, STALL_TRADE_MONEY = 20;
// 4/14 drop: the ground id at 16. 4/15 pick up: the record's count at 28. 4/19 buy: the record from
// 16, money at 28.
constexpr size_t DROP_GROUND_ID = 16, PICK_UP_COUNT = 28, BUY_RECORD = 16, BUY_MONEY = 28;
// 4/40 produce: the product's slot record from 12.
constexpr size_t PRODUCE_RECORD = 12;
// 5/14 ground item, 48 bytes: source 8, item id 12, count 20, ground id 24, float x 28. 5/15 party
// loot, 12 bytes: the ground id at 8.
constexpr size_t GROUND_SIZE = 48, GROUND_SOURCE = 8, GROUND_ITEM = 12, GROUND_COUNT = 20, GROUND_ID = 24,
                 GROUND_X = 28, PARTY_LOOT_SIZE = 12, PARTY_LOOT_GROUND_ID = 8;
}  // namespace wire

constexpr int32_t SWORD = 10101, POTION = 1001001, ROBE = 30001;
constexpr int32_t ARA = 1000, BOM = 1010, CHAN = 1020, DAL = 1030;
constexpr float HERE_X = 520.0f, HERE_Z = -9650.0f;

constexpr auto playersI32 = testsupport::bytesI32;
constexpr auto playersI16 = testsupport::bytesI16;
Bytes playersPayload(const std::optional<Bytes>& frame) {
    return frame ? Bytes(frame->begin() + 8, frame->end()) : Bytes();
}
Bytes request(uint16_t type, Bytes payload) {
    return TestServer::frameBytes(2, type, payload);
}
Bytes withI32(Bytes b, size_t at, int32_t v) {
    std::memcpy(b.data() + at, &v, 4);
    return b;
}

MkData::DemoCharacterSpec playerAt(const std::string& name, float x, std::vector<MkData::DemoBagItem> bag) {
    MkData::DemoCharacterSpec c;
    c.name = name;
    c.level = 20;
    c.x = x;
    c.z = HERE_Z;
    c.bag = std::move(bag);
    return c;
}

class PeerPlayersTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::vector<MkData::DemoAccountSpec> accounts = {
            {"ara",
             "ara12345",
             {playerAt("Ara", HERE_X, {{0, 0, SWORD, 1}, {0, 1, POTION, 20}, {0, 2, ROBE, 1}})}},
            {"bom", "bom12345", {playerAt("Bom", HERE_X + 20, {{0, 0, POTION, 5}})}},
            {"chan", "chan1234", {playerAt("Chan", HERE_X + 40, {})}},
            // Three cells away: out of everybody's view.
            {"dal", "dal12345", {playerAt("Dal", HERE_X + 900, {})}},
        };
        std::string error;
        ASSERT_TRUE(script.parse(MkData::writeDemoScript(accounts, "127.0.0.1", 1), &error)) << error;
        peer = std::make_unique<TestServer::GamePeer>(script);
        peer->items().setItem(SWORD, {1, 3, false, true, 7, false, 0});
        peer->items().setItem(POTION, {1, 1, true, true, 14, true, 10, true});
        peer->openWorld();
        peer->setWorldTiming(0, 0);
        ASSERT_TRUE(peer->start());
    }
    void TearDown() override { peer->stop(); }

    // Logs the account in and enters its character; the client's connection number.
    std::unique_ptr<RawClient> enter(const std::string& id, const std::string& password) {
        auto client = std::make_unique<RawClient>(peer->port());
        EXPECT_TRUE(client->login(id, password));
        EXPECT_TRUE(client->until(3, 4).has_value());
        EXPECT_TRUE(client->send(TestServer::frameBytes(1, 9, {0})));
        EXPECT_TRUE(client->until(4, 4).has_value());
        return client;
    }
    // The peer's model of the connection's player.
    TestServer::PeerSlot bagOf(int connection, int slot) {
        TestServer::PeerSlot s;
        peer->withItems(connection, [&](TestServer::PeerItems& items) { s = items.bag(slot); });
        return s;
    }
    int32_t moneyOf(int connection) {
        int32_t money = 0;
        peer->withItems(connection, [&](TestServer::PeerItems& items) { money = items.money(); });
        return money;
    }

    TestServer::DemoScript script;
    std::unique_ptr<TestServer::GamePeer> peer;
};

Bytes tradeAsk(uint8_t kind, int32_t other) {
    return request(23, withI32(Bytes{kind, 0, 0, 0, 0, 0, 0, 0}, 4, other));
}

TEST_F(PeerPlayersTest, AWholeTradeBetweenTwoConnections) {
    auto ara = enter("ara", "ara12345");
    auto bom = enter("bom", "bom12345");
    auto chan = enter("chan", "chan1234");
    const int araC = peer->connectionOf("Ara"), bomC = peer->connectionOf("Bom");

    // Nobody has the id: refused with reason 1. Chan refuses: Ara reads who refused at 16.
    ASSERT_TRUE(ara->send(tradeAsk(2, 4242)));
    Bytes p = playersPayload(ara->until(4, 23));
    ASSERT_EQ(p.size(), wire::TRADE_REQUEST_SIZE);
    EXPECT_EQ(p[wire::RESULT], 0);
    EXPECT_EQ(p[wire::REASON], 1);
    ASSERT_TRUE(ara->send(tradeAsk(2, CHAN)));
    EXPECT_EQ(playersPayload(chan->until(4, 23))[wire::KIND], 2);
    ASSERT_TRUE(chan->send(tradeAsk(0, ARA)));
    EXPECT_EQ(playersPayload(ara->until(4, 23))[wire::KIND], 2) << "Ara's own request first";
    p = playersPayload(ara->until(4, 23));
    EXPECT_EQ(p[wire::KIND], 0);
    EXPECT_EQ(playersI32(p, wire::ID), ARA);
    EXPECT_EQ(playersI32(p, wire::TRADE_SECOND), CHAN) << "the one who refused";

    // Ara asks Bom, Bom takes it: both read the start, each with its own id at 4.
    ASSERT_TRUE(ara->send(tradeAsk(2, BOM)));
    p = playersPayload(bom->until(4, 23));
    EXPECT_EQ(p[wire::KIND], 2);
    EXPECT_EQ(playersI32(p, wire::ID), BOM);
    EXPECT_EQ(playersI32(p, wire::TRADE_FIRST), BOM) << "the request is for Bom";
    EXPECT_EQ(playersI32(p, wire::TRADE_SECOND), ARA);
    ASSERT_TRUE(bom->send(tradeAsk(1, ARA)));
    for (RawClient* c : {ara.get(), bom.get()}) {
        p = playersPayload(c->until(4, 23));
        while (!p.empty() && p[wire::KIND] != 3) p = playersPayload(c->until(4, 23));
        ASSERT_FALSE(p.empty());
        EXPECT_EQ(playersI32(p, wire::TRADE_FIRST), BOM);
        EXPECT_EQ(playersI32(p, wire::TRADE_SECOND), ARA);
    }

    // Ara offers 5 of her 20 potions, Bom 300 copper; Ara accepts, Bom raises to 400, which withdraws
    // Ara's acceptance on both sides.
    Bytes put(16, 0);
    put[0] = 1, put[1] = 1, put[14] = 0;
    ASSERT_TRUE(ara->send(request(24, withI32(put, 4, 5))));
    p = playersPayload(bom->until(4, 24));
    EXPECT_EQ(playersI32(p, wire::ID), ARA) << "the partner's offer names the one who offered";
    EXPECT_EQ(playersI32(p, wire::TRADE_PUT_RECORD + wire::SLOT_ITEM), POTION);
    EXPECT_EQ(playersI32(p, wire::TRADE_PUT_RECORD + wire::SLOT_COUNT), 5);
    Bytes money(16, 0);
    money[0] = 255;
    ASSERT_TRUE(bom->send(request(24, withI32(money, 8, 300))));
    ASSERT_TRUE(ara->until(4, 24).has_value());
    p = playersPayload(ara->until(4, 24));
    EXPECT_EQ(static_cast<int8_t>(p[wire::KIND]), -1);
    EXPECT_EQ(playersI32(p, wire::TRADE_PUT_MONEY), 300);
    ASSERT_TRUE(ara->send(request(25, {1, 0})));
    p = playersPayload(bom->until(4, 25));
    EXPECT_EQ(p[wire::TRADE_STATE], 1);
    EXPECT_EQ(playersI32(p, wire::TRADE_STATE_ACTOR), ARA);
    ASSERT_TRUE(bom->send(request(24, withI32(money, 8, 400))));
    EXPECT_EQ(playersPayload(bom->until(4, 25))[wire::TRADE_STATE], 2);
    ASSERT_TRUE(ara->until(4, 25).has_value());  // her own acceptance
    EXPECT_EQ(playersPayload(ara->until(4, 25))[wire::TRADE_STATE], 2);

    // Both accept: each reads its own money and what it receives.
    ASSERT_TRUE(ara->send(request(25, {1, 0})));
    ASSERT_TRUE(bom->send(request(25, {1, 1, 0, 1, 0, 1})));
    auto done = [](RawClient& c) {
        Bytes s = playersPayload(c.until(4, 25));
        while (!s.empty() && s[wire::TRADE_STATE] != 4) s = playersPayload(c.until(4, 25));
        return s;
    };
    p = done(*ara);
    ASSERT_EQ(p.size(), wire::TRADE_STATE_SIZE);
    EXPECT_EQ(playersI32(p, wire::TRADE_STATE_MONEY), 1000400);
    EXPECT_EQ(p[wire::TRADE_STATE_COUNT], 0);
    p = done(*bom);
    ASSERT_EQ(p.size(), wire::TRADE_STATE_SIZE + wire::TRADE_STATE_ENTRY_SIZE);
    EXPECT_EQ(playersI32(p, wire::TRADE_STATE_MONEY), 999600);
    EXPECT_EQ(playersI32(p, wire::TRADE_STATE_SIZE + 4), POTION);
    EXPECT_EQ(playersI32(p, wire::TRADE_STATE_SIZE + 8), 5);

    EXPECT_EQ(bagOf(araC, 1).count, 15);
    EXPECT_EQ(moneyOf(araC), 1000400);
    const TestServer::PeerSlot received = bagOf(bomC, 1);
    EXPECT_EQ(received.itemId, POTION);
    EXPECT_EQ(received.count, 5);
    EXPECT_EQ(received.column, 1) << "the first free place, beside the old stack";
    EXPECT_EQ(moneyOf(bomC), 999600);
    EXPECT_TRUE(peer->clientFaults().empty());
}

Bytes stallTitle(uint8_t mode, const std::string& title) {
    Bytes b(32, 0);
    b[0] = mode;
    std::memcpy(b.data() + 1, title.data(), title.size());
    return request(55, b);
}
Bytes stallRegister(uint8_t kind, uint8_t bagSlot, uint8_t entry, uint8_t row, uint8_t column,
                    int32_t price) {
    return request(57, withI32(Bytes{kind, bagSlot, entry, row, column, 0, 0, 0, 0, 0, 0, 0}, 8, price));
}
Bytes stallBuy(int32_t seller, uint8_t entry, uint8_t target, uint8_t row, uint8_t column, int32_t count) {
    Bytes b = withI32(Bytes(12, 0), 0, seller);
    b[4] = entry, b[5] = target, b[6] = row, b[7] = column;
    return request(58, withI32(b, 8, count));
}

// A trade request its asker withdraws (the asker's wait ran out): both read it called off by the other
// side (the id at 16 is not their own, so each shows one line and the asked one's question closes),
// and an answer that still comes starts nothing.
TEST_F(PeerPlayersTest, ATradeRequestItsAskerWithdrawsLapsesForBoth) {
    auto ara = enter("ara", "ara12345");
    auto chan = enter("chan", "chan1234");
    ASSERT_TRUE(ara->send(tradeAsk(2, CHAN)));
    ASSERT_EQ(playersPayload(chan->until(4, 23))[wire::KIND], 2);
    ASSERT_EQ(playersPayload(ara->until(4, 23))[wire::KIND], 2);
    ASSERT_TRUE(ara->send(tradeAsk(0, CHAN)));
    for (auto [c, self, other] : {std::tuple{ara.get(), ARA, CHAN}, {chan.get(), CHAN, ARA}}) {
        const Bytes p = playersPayload(c->until(4, 23));
        ASSERT_EQ(p.size(), wire::TRADE_REQUEST_SIZE);
        EXPECT_EQ(p[wire::RESULT], 1);
        EXPECT_EQ(p[wire::KIND], 0);
        EXPECT_EQ(playersI32(p, wire::ID), self);
        EXPECT_EQ(playersI32(p, wire::TRADE_SECOND), other) << "called off by the other side";
    }
    ASSERT_TRUE(chan->send(tradeAsk(1, ARA)));
    const Bytes late = playersPayload(chan->until(4, 23));
    ASSERT_EQ(late.size(), wire::TRADE_REQUEST_SIZE);
    EXPECT_EQ(late[wire::RESULT], 0) << "a late answer finds no request";
    EXPECT_FALSE(ara->until(4, 23, 300).has_value()) << "no trade starts";
}

TEST_F(PeerPlayersTest, AStallSellsToOneVisitorWhileAnotherWatches) {
    auto ara = enter("ara", "ara12345");
    auto bom = enter("bom", "bom12345");
    auto chan = enter("chan", "chan1234");
    const int araC = peer->connectionOf("Ara"), bomC = peer->connectionOf("Bom");

    // A visit before the stall opens is refused.
    ASSERT_TRUE(bom->send(request(56, withI32(Bytes(4, 0), 0, ARA))));
    EXPECT_EQ(playersPayload(bom->until(4, 56))[wire::RESULT], 0);

    ASSERT_TRUE(ara->send(stallTitle(1, "Potions")));
    Bytes p = playersPayload(ara->until(4, 55));
    EXPECT_EQ(p[wire::KIND], 1);
    EXPECT_STREQ(reinterpret_cast<const char*>(p.data() + wire::STALL_TITLE), "Potions");
    for (RawClient* c : {bom.get(), chan.get()}) {
        p = playersPayload(c->until(5, 55));
        ASSERT_EQ(p.size(), 40u);
        EXPECT_EQ(playersI32(p, 4), ARA);
        EXPECT_EQ(p[8], 1);
        EXPECT_STREQ(reinterpret_cast<const char*>(p.data() + 9), "Potions");
    }
    ASSERT_TRUE(ara->send(stallRegister(1, 1, 0, 0, 0, 100)));
    p = playersPayload(ara->until(4, 57));
    EXPECT_EQ(p[wire::RESULT], 1);
    EXPECT_EQ(playersI16(p, wire::STALL_REGISTER_COUNT), 20);
    EXPECT_EQ(playersI32(p, wire::STALL_REGISTER_PRICE), 100);

    // Both visit; a registration after the visits reaches both as 5/57.
    for (RawClient* c : {bom.get(), chan.get()}) {
        ASSERT_TRUE(c->send(request(56, withI32(Bytes(4, 0), 0, ARA))));
        p = playersPayload(c->until(4, 56));
        ASSERT_EQ(p.size(), wire::STALL_CONTENTS_SIZE);
        EXPECT_EQ(playersI32(p, wire::STALL_SELLER), ARA);
        EXPECT_EQ(playersI32(p, wire::STALL_RECORDS + wire::SLOT_COUNT), 20);
        EXPECT_EQ(playersI32(p, wire::STALL_PRICES), 100);
    }
    ASSERT_TRUE(ara->send(stallRegister(1, 0, 1, 0, 2, 5000)));
    for (RawClient* c : {bom.get(), chan.get()}) {
        p = playersPayload(c->until(5, 57));
        EXPECT_EQ(p[wire::KIND], 1);
        EXPECT_EQ(p[wire::SOURCE], 1);
        EXPECT_EQ(playersI32(p, wire::STALL_ITEM_ID), SWORD);
    }

    // Bom buys 3 of the 20 onto a free place: buyer and seller read their money; Chan sees 17 left.
    ASSERT_TRUE(bom->send(stallBuy(ARA, 0, 1, 0, 1, 3)));
    p = playersPayload(bom->until(4, 58));
    EXPECT_EQ(playersI32(p, wire::ID), ARA) << "the buyer's copy names the seller too";
    EXPECT_EQ(playersI16(p, wire::STALL_TRADE_COUNT), 3);
    EXPECT_EQ(playersI32(p, wire::STALL_TRADE_MONEY), 1000000 - 300);
    p = playersPayload(ara->until(4, 58));
    EXPECT_EQ(playersI32(p, wire::ID), ARA) << "the seller reads that it sold";
    EXPECT_EQ(playersI32(p, wire::STALL_TRADE_MONEY), 1000000 + 300);
    p = playersPayload(chan->until(5, 57));
    EXPECT_EQ(p[wire::KIND], 1);
    EXPECT_EQ(playersI16(p, wire::STALL_ITEM_COUNT), 17);
    EXPECT_EQ(bagOf(araC, 1).count, 17);
    EXPECT_EQ(bagOf(bomC, 1).count, 3);

    // Buying more than is left is refused; the rest empties entry and slot; the close reaches both.
    ASSERT_TRUE(bom->send(stallBuy(ARA, 0, 1, 0, 1, 18)));
    EXPECT_EQ(playersPayload(bom->until(4, 58))[wire::RESULT], 0);
    ASSERT_TRUE(bom->send(stallBuy(ARA, 0, 1, 0, 1, 17)));
    EXPECT_EQ(playersPayload(bom->until(4, 58))[wire::RESULT], 1);
    EXPECT_EQ(playersPayload(chan->until(5, 57))[wire::KIND], 0);
    EXPECT_EQ(bagOf(araC, 1).itemId, 0);
    EXPECT_EQ(bagOf(bomC, 1).count, 20);
    EXPECT_EQ(moneyOf(araC), 1000000 + 2000);
    ASSERT_TRUE(ara->send(stallTitle(0, "")));
    EXPECT_EQ(playersPayload(ara->until(4, 55))[wire::KIND], 0);
    EXPECT_EQ(playersPayload(chan->until(5, 55))[8], 0);
    ASSERT_TRUE(bom->send(request(56, withI32(Bytes(4, 0), 0, ARA))));
    EXPECT_EQ(playersPayload(bom->until(4, 56))[wire::RESULT], 0) << "closed";
    EXPECT_TRUE(peer->clientFaults().empty());
}

TEST_F(PeerPlayersTest, OthersSeeEquipmentUseDropsAndLoot) {
    auto ara = enter("ara", "ara12345");
    auto bom = enter("bom", "bom12345");
    auto dal = enter("dal", "dal12345");
    const int araC = peer->connectionOf("Ara"), bomC = peer->connectionOf("Bom");
    // Bom and Dal are one party; Dal stands out of view.
    peer->setPartyLookup([](int32_t id) {
        return id == BOM || id == DAL ? std::vector<int32_t>{BOM, DAL} : std::vector<int32_t>{};
    });

    ASSERT_TRUE(ara->send(request(12, {1, 0, 7})));
    EXPECT_EQ(playersPayload(ara->until(4, 12))[wire::RESULT], 1);
    Bytes p = playersPayload(bom->until(5, 12));
    ASSERT_EQ(p.size(), 16u);
    EXPECT_EQ(playersI32(p, 4), ARA);
    EXPECT_EQ(playersI32(p, 8), SWORD);
    EXPECT_EQ(p[12], 7);
    ASSERT_TRUE(ara->send(request(16, withI32(Bytes{0, 7, 5, 1, 0, 0, 0, 0, 0, 0, 0, 0}, 8, 1))));
    EXPECT_EQ(playersPayload(ara->until(4, 16))[wire::RESULT], 1);
    p = playersPayload(bom->until(5, 16));
    EXPECT_EQ(p[8], 1);
    EXPECT_EQ(p[9], 7);
    EXPECT_EQ(bagOf(araC, 5).itemId, SWORD);

    ASSERT_TRUE(ara->send(request(13, withI32(Bytes{1, 1, 1, 0, 0, 0, 0, 0}, 4, ARA))));
    EXPECT_EQ(playersPayload(ara->until(4, 13))[wire::RESULT], 1);
    EXPECT_EQ(playersI32(playersPayload(bom->until(5, 13)), 8), POTION);
    EXPECT_EQ(bagOf(araC, 1).count, 19) << "a potion is used up";

    // Ara drops 4 potions: Bom sees them lie at Ara's place; Bom picks them up: Ara sees them go, and
    // Dal, out of view but in Bom's party, reads whose they became.
    ASSERT_TRUE(ara->send(request(14, withI32(Bytes{1, 1, 0, 0, 0, 0, 0, 0}, 4, 4))));
    const int32_t groundId = playersI32(playersPayload(ara->until(4, 14)), wire::DROP_GROUND_ID);
    p = playersPayload(bom->until(5, 14));
    ASSERT_EQ(p.size(), wire::GROUND_SIZE);
    EXPECT_EQ(playersI32(p, 4), ARA);
    EXPECT_EQ(playersI32(p, wire::GROUND_ITEM), POTION);
    EXPECT_EQ(playersI32(p, wire::GROUND_COUNT), 4);
    EXPECT_EQ(playersI32(p, wire::GROUND_ID), groundId);
    float x;
    std::memcpy(&x, p.data() + wire::GROUND_X, 4);
    EXPECT_EQ(x, HERE_X);
    EXPECT_EQ(bagOf(araC, 1).count, 15);
    Bytes pick = withI32(Bytes(12, 0), 0, groundId);
    pick[4] = 1, pick[5] = 0, pick[6] = 1;
    ASSERT_TRUE(bom->send(request(15, withI32(pick, 8, 4))));
    p = playersPayload(bom->until(4, 15));
    EXPECT_EQ(p[wire::RESULT], 1);
    EXPECT_EQ(playersI32(p, wire::PICK_UP_COUNT), 4);
    for (RawClient* c : {ara.get(), dal.get()}) {
        p = playersPayload(c->until(5, 15));
        ASSERT_EQ(p.size(), wire::PARTY_LOOT_SIZE);
        EXPECT_EQ(playersI32(p, 4), BOM);
        EXPECT_EQ(playersI32(p, wire::PARTY_LOOT_GROUND_ID), groundId);
    }
    EXPECT_EQ(bagOf(bomC, 1).count, 4);
    // A second pick-up of the same ground id finds nothing.
    ASSERT_TRUE(ara->send(request(15, withI32(pick, 8, 4))));
    EXPECT_EQ(playersPayload(ara->until(4, 15))[wire::REASON], 1);

    // A monster's loot reaches those who see its place, with the monster as dropper.
    const int32_t loot = peer->dropLoot(2, 5001, TestServer::PeerItems::MONEY_ITEM, 250, HERE_X + 10, HERE_Z);
    p = playersPayload(bom->until(5, 14));
    EXPECT_EQ(playersI32(p, 0), 2);
    EXPECT_EQ(p[wire::GROUND_SOURCE], 255);
    EXPECT_EQ(playersI32(p, wire::GROUND_ID), loot);
    ASSERT_TRUE(bom->send(request(15, withI32(withI32(Bytes(12, 0), 0, loot), 8, 250))));
    EXPECT_EQ(playersPayload(bom->until(4, 15))[wire::RESULT], 1);
    EXPECT_EQ(moneyOf(bomC), 1000250);
    EXPECT_TRUE(peer->clientFaults().empty());
}

// The demo content's tables as the peer reads them: each NPC sells its own goods at the item's price,
// a table cut short or past its records is refused with its reason.
TEST_F(PeerPlayersTest, TheDemoNpcsSellTheirOwnGoods) {
    std::string tableError;
    const Bytes items = enginegl::demoTable("items.txt", &tableError);
    const Bytes npcs = enginegl::demoTable("npcs.txt", &tableError);
    ASSERT_TRUE(tableError.empty()) << tableError;
    std::string error;
    struct Refused {
        const char* what;
        Bytes items, npcs;
    };
    const Refused refused[] = {
        {"an item record cut short", Bytes(items.begin(), items.begin() + 1000), npcs},
        {"an NPC record cut short", items, Bytes(npcs.begin(), npcs.end() - 1)},
    };
    for (const Refused& r : refused) {
        TestServer::PeerItems scratch;
        EXPECT_FALSE(TestServer::loadPeerItemTables(scratch, r.items, r.npcs, &error)) << r.what;
        EXPECT_FALSE(error.empty()) << r.what;
    }
    ASSERT_TRUE(TestServer::loadPeerItemTables(peer->items(), items, npcs, &error)) << error;
    // The rows' function kinds reach the NPCs' records: the client opens an NPC's windows by them.
    const std::map<int32_t, uint8_t> kinds = TestServer::peerNpcKinds(npcs);
    EXPECT_EQ(kinds, (std::map<int32_t, uint8_t>{
                         {1, 5}, {2, 1}, {3, 6}, {4, 8}, {5, 9}, {6, 10}, {7, 10}, {8, 10}}));
    EXPECT_EQ(TestServer::peerNpcKinds(Bytes(npcs.begin(), npcs.end() - 1)).size(), kinds.size() - 1)
        << "a record cut short is left out";
    peer->world().populateDemo(HERE_X, HERE_Z, kinds);
    TestServer::PeerCreature smith;
    smith.type = 3;
    smith.kind = kinds.at(1);
    EXPECT_EQ(TestServer::creatureRecord(smith)[34], 5);
    // The rows' names reach the NPCs' records too: the client shows the name there over the head.
    const std::map<int32_t, std::string> names = TestServer::peerNpcNames(npcs);
    ASSERT_EQ(names.size(), kinds.size());
    EXPECT_EQ(names.at(1), Platform::utf8ToCp949("대장장이"));
    EXPECT_EQ(names.at(5), Platform::utf8ToCp949("창고지기"));
    peer->world().nameNpcs(names);
    for (const auto& [id, c] : peer->world().creatures()) {
        if (c.type != 3) continue;
        const Bytes record = TestServer::creatureRecord(c);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.data())), names.at(c.number)) << id;
    }
    auto bom = enter("bom", "bom12345");
    const int bomC = peer->connectionOf("Bom");

    // The smith (NPC row 1, actor 0) sells potions (1001001, 50 copper) at entry 2; three go onto the
    // five Bom carries.
    Bytes buy = withI32(Bytes(12, 0), 0, 0);
    buy[4] = 2, buy[5] = 0, buy[6] = 0, buy[7] = 0;
    ASSERT_TRUE(bom->send(request(19, withI32(buy, 8, 3))));
    Bytes p = playersPayload(bom->until(4, 19));
    ASSERT_EQ(p[wire::RESULT], 1);
    EXPECT_EQ(playersI32(p, wire::BUY_RECORD + wire::SLOT_ITEM), POTION);
    EXPECT_EQ(playersI32(p, wire::BUY_MONEY), 1000000 - 150);
    EXPECT_EQ(bagOf(bomC, 0).count, 8) << "potions stack";
    ASSERT_TRUE(bom->send(request(19, withI32(withI32(buy, 0, 2), 8, 1))));
    EXPECT_EQ(playersPayload(bom->until(4, 19))[wire::RESULT], 0) << "the faction elder sells nothing";
    EXPECT_TRUE(peer->clientFaults().empty());
}

// The demo's production recipes as the peer reads them: each makes the item its PRODUCT line names
// (recipe 3 the beginner's robe, 20001), one piece; a recipe naming no item of the table is refused
// with its reason, and a recipe the table lacks is refused to the client.
TEST_F(PeerPlayersTest, TheDemoRecipesMakeTheItemsTheyName) {
    std::string tableError;
    const Bytes items = enginegl::demoTable("items.txt", &tableError);
    const Bytes products = enginegl::demoTable("product.txt", &tableError);
    ASSERT_TRUE(tableError.empty()) << tableError;
    std::string error;
    TestServer::PeerItems scratch;
    const std::string unknown = "BEGIN\nID 9\nSTUFF \"x\"\nPRODUCT \"no such item\"\nEND\n";
    EXPECT_FALSE(TestServer::loadPeerProducts(scratch, Bytes(unknown.begin(), unknown.end()), items, &error));
    EXPECT_EQ(error, "product 9: no item named \"no such item\"");
    ASSERT_TRUE(TestServer::loadPeerProducts(peer->items(), products, items, &error)) << error;
    auto bom = enter("bom", "bom12345");
    struct Case {
        int32_t recipe;
        uint8_t result;
        int32_t item;
    };
    const Case cases[] = {{1, 1, 10101}, {2, 1, 20201}, {3, 1, 20001}, {4, 0, 0}, {0, 0, 0}};
    for (const Case& c : cases) {
        ASSERT_TRUE(bom->send(request(40, withI32(Bytes(12, 0), 8, c.recipe)))) << c.recipe;
        const Bytes p = playersPayload(bom->until(4, 40));
        ASSERT_EQ(p[wire::RESULT], c.result) << c.recipe;
        if (c.result == 1) {
            EXPECT_EQ(playersI32(p, wire::PRODUCE_RECORD + wire::SLOT_ITEM), c.item) << c.recipe;
            EXPECT_EQ(playersI32(p, wire::PRODUCE_RECORD + wire::SLOT_COUNT), 1) << c.recipe;
        }
    }
    EXPECT_TRUE(peer->clientFaults().empty());
}

}  // namespace peerplayerstest
