// The test peer's answers to a gathering (2/39) and to an upgrade it refuses (2/50), as an honest
// server gives them: one herb onto a stack of herbs with room at the named place or into a free place
// through a free slot, nothing anywhere else; a refusal takes nothing and names the request's kind and
// slots. A demo character reaches gathering through the smith's sickle, and keeps what it gathers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../../support/demoarchive.h"
#include "tools/mkdata/demoscript.h"
#include "tools/testserver/gamepeer.h"
#include "tools/testserver/peeritems.h"
#include "tools/testserver/peerrecords.h"

namespace peergathertest {
namespace {

using TestServer::Bytes;

constexpr int32_t HERB = 48010000, SWORD = 10101, ORE = 30001;

int32_t i32At(const Bytes& b, size_t at) {
    int32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

// Slot 0: a sword at (0, 0), 3 high; slot 1: 19 herbs at (0, 2); slot 2: 20 herbs at (0, 3); slot 3:
// ore at (0, 4).
TestServer::PeerItems filledBag() {
    TestServer::PeerItems items;
    TestServer::PeerItemFacts herb, sword;
    herb.stackable = true;
    sword.height = 3;
    items.setItem(HERB, herb);
    items.setItem(SWORD, sword);
    TestServer::DemoCharacter c;
    c.info.assign(336, 0);
    struct Lying {
        uint8_t column;
        int32_t itemId, count;
    };
    const Lying lying[] = {{0, SWORD, 1}, {2, HERB, 19}, {3, HERB, 20}, {4, ORE, 1}};
    Bytes bag(4 * 12, 0);
    for (size_t slot = 0; slot < 4; ++slot) {
        bag[slot * 12 + 3] = lying[slot].column;
        std::memcpy(bag.data() + slot * 12 + 4, &lying[slot].itemId, 4);
        std::memcpy(bag.data() + slot * 12 + 8, &lying[slot].count, 4);
    }
    c.worldBlocks = {{"bag", bag}};
    items.load(c);
    return items;
}

TestServer::Request request(uint16_t type, Bytes payload) {
    TestServer::Request r;
    r.group = 2;
    r.type = type;
    r.valid = true;
    r.payload = std::move(payload);
    return r;
}

// The reply's payload (the frame's 8-byte head taken off).
Bytes answered(TestServer::PeerItems& items, const TestServer::Request& r) {
    const std::vector<Bytes> frames = items.answer(r, !items.check(r).empty());
    if (frames.empty() || frames[0].size() < 8) return {};
    return Bytes(frames[0].begin() + 8, frames[0].end());
}

TEST(PeerGather, OneHerbGoesOntoAStackWithRoomOrIntoAFreePlaceAndNowhereElse) {
    struct Case {
        const char* what;
        uint8_t slot, row, column;
        uint8_t result;
        int32_t countAfter;  // in the named slot
        int32_t itemAfter;
    };
    const Case cases[] = {
        {"onto the 19 herbs", 1, 0, 2, 1, 20, HERB},
        {"onto the full stack of 20", 2, 0, 3, 0, 20, HERB},
        {"onto the ore", 3, 0, 4, 0, 1, ORE},
        {"onto the sword's lower cell, naming a free slot", 5, 2, 0, 0, 0, 0},
        {"into a free place and a free slot", 5, 4, 5, 1, 1, HERB},
        {"into a free place through the sword's slot", 0, 4, 5, 0, 1, SWORD},
    };
    for (const Case& c : cases) {
        TestServer::PeerItems items = filledBag();
        Bytes p(12, 0);
        p[6] = c.slot, p[7] = c.row, p[8] = c.column;
        const Bytes r = answered(items, request(39, p));
        ASSERT_GE(r.size(), 24u) << c.what;
        EXPECT_EQ(r[8], c.result) << c.what;
        if (c.result == 1) {
            EXPECT_EQ(std::vector<uint8_t>(r.begin() + 12, r.begin() + 15),
                      (std::vector<uint8_t>{c.slot, c.row, c.column}))
                << c.what;
            EXPECT_EQ(r[16], 1) << c.what;
            EXPECT_EQ(i32At(r, 20), HERB) << c.what;
        }
        EXPECT_EQ(items.bag(c.slot).itemId, c.itemAfter) << c.what;
        EXPECT_EQ(items.bag(c.slot).count, c.countAfter) << c.what;
        EXPECT_TRUE(items.faults().empty()) << c.what;
    }
}

// A demo character comes by the sickle and gathers with it as a player of the demo does: bought from
// the smith (actor 0, the sixth of his goods) with the money the demo gives, used from the bag twice,
// the herbs stacked in the bag; and the records the peer writes give back the sickle, the herbs and
// the purse the next run starts from.
TEST(PeerGather, ADemoCharacterBuysTheSmithsSickleGathersAndKeepsTheHerbs) {
    constexpr int32_t SICKLE = 29001, SMITH = 0, START_MONEY = 1000000, SICKLE_PRICE = 300;
    constexpr uint8_t SICKLE_ENTRY = 5, SICKLE_SLOT = 5, HERB_SLOT = 6, BAG_SOURCE = 1;
    std::string error;
    const Bytes itemTable = enginegl::demoTable("items.txt", &error);
    const Bytes npcTable = enginegl::demoTable("npcs.txt", &error);
    ASSERT_FALSE(itemTable.empty() || npcTable.empty()) << error;
    TestServer::PeerItems items;
    ASSERT_TRUE(TestServer::loadPeerItemTables(items, itemTable, npcTable, &error)) << error;
    TestServer::DemoScript script;
    ASSERT_TRUE(script.parse(MkData::writeDemoScript(MkData::demoAccounts(), "127.0.0.1", 1), &error))
        << error;
    ASSERT_FALSE(script.accounts.empty() || script.accounts[0].characters.empty());
    TestServer::DemoCharacter& hana = script.accounts[0].characters[0];
    items.load(hana);
    ASSERT_EQ(items.money(), START_MONEY);
    ASSERT_EQ(items.bag(SICKLE_SLOT).itemId, 0);

    // Bought onto the free cell right of the ore (row 0, column 5).
    Bytes buy(12, 0);
    std::memcpy(buy.data(), &SMITH, 4);
    buy[4] = SICKLE_ENTRY, buy[5] = SICKLE_SLOT, buy[6] = 0, buy[7] = 5;
    const int32_t one = 1;
    std::memcpy(buy.data() + 8, &one, 4);
    const TestServer::Request bought = request(19, buy);
    ASSERT_TRUE(items.check(bought).empty()) << items.check(bought);
    const Bytes sale = answered(items, bought);
    ASSERT_GE(sale.size(), 9u);
    EXPECT_EQ(sale[8], 1) << "the smith sold the sickle";
    EXPECT_EQ(items.bag(SICKLE_SLOT).itemId, SICKLE);
    EXPECT_EQ(items.money(), START_MONEY - SICKLE_PRICE);

    // Used from the bag twice, as the client names the tool's slot and the herb's place (row 0,
    // column 6): the first herb into the free place, the second onto it.
    for (int32_t herbs = 1; herbs <= 2; ++herbs) {
        Bytes gather(12, 0);
        gather[0] = BAG_SOURCE, gather[1] = SICKLE_SLOT;
        gather[6] = HERB_SLOT, gather[7] = 0, gather[8] = 6;
        const TestServer::Request used = request(39, gather);
        ASSERT_TRUE(items.check(used).empty()) << items.check(used);
        const Bytes r = answered(items, used);
        ASSERT_GE(r.size(), 24u);
        EXPECT_EQ(r[8], 1) << "gathering " << herbs;
        EXPECT_EQ(i32At(r, 20), HERB);
        EXPECT_EQ(items.bag(HERB_SLOT).itemId, HERB);
        EXPECT_EQ(items.bag(HERB_SLOT).count, herbs);
    }
    EXPECT_EQ(items.bag(SICKLE_SLOT).itemId, SICKLE) << "the sickle is not used up";
    EXPECT_TRUE(items.faults().empty());

    TestServer::itemsToRecord(items, hana);
    TestServer::DemoScript next;
    ASSERT_TRUE(next.parse(MkData::writeDemoScript(MkData::demoAccounts(), "127.0.0.1", 1), &error)) << error;
    ASSERT_TRUE(TestServer::decodeRecords(TestServer::encodeRecords(script), next, &error)) << error;
    TestServer::PeerItems kept;
    kept.load(next.accounts[0].characters[0]);
    EXPECT_EQ(kept.bag(SICKLE_SLOT).itemId, SICKLE);
    EXPECT_EQ(kept.bag(HERB_SLOT).itemId, HERB);
    EXPECT_EQ(kept.bag(HERB_SLOT).count, 2);
    EXPECT_EQ(kept.money(), START_MONEY - SICKLE_PRICE);
}

TEST(PeerUpgrade, ARefusalTakesNothingAndNamesTheRequestsKindAndSlots) {
    TestServer::PeerItems items = filledBag();
    Bytes p(12, 0);
    p[0] = 1;
    const int32_t unknownRecord = 9;
    std::memcpy(p.data() + 4, &unknownRecord, 4);
    p[8] = 0, p[9] = 3;  // the sword upgraded with the ore
    const Bytes r = answered(items, request(50, p));
    ASSERT_GE(r.size(), 20u);
    EXPECT_EQ(r[8], 0) << "result";
    EXPECT_EQ(r[9], 2) << "the failure kind of a refusal";
    EXPECT_EQ(r[10], 1) << "the material's kind";
    EXPECT_EQ(r[11], 0) << "the upgraded item's slot";
    EXPECT_EQ(r[12], 3) << "the material's slot";
    EXPECT_EQ(items.bag(0).itemId, SWORD);
    EXPECT_EQ(items.bag(3).itemId, ORE);
}

}  // namespace
}  // namespace peergathertest
