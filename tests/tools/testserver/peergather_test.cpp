// The test peer's answers to a gathering (2/39) and to an upgrade it refuses (2/50), as an honest
// server gives them: one herb onto a stack of herbs with room at the named place or into a free place
// through a free slot, nothing anywhere else; a refusal takes nothing and names the request's kind and
// slots.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tools/testserver/peeritems.h"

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
