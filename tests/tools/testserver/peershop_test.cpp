// The peer's NPC shop pays for a sale what the bag's tooltip shows while the shop is open: a fifth of
// the item's price for each piece, the fraction of a copper left out.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tools/testserver/peeritems.h"

namespace peershoptest {

using TestServer::Bytes;
using TestServer::PeerItems;

constexpr int32_t HERB = 1001, SWORD = 2001, PEBBLE = 3001, START_MONEY = 1000;
constexpr size_t HEAD = 8;

int32_t i32At(const Bytes& b, size_t at) {
    int32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

void putSlot(Bytes& bag, size_t slot, uint8_t column, int32_t item, int32_t count) {
    const size_t at = 12 * slot;
    bag[at + 2] = 0;
    bag[at + 3] = column;
    std::memcpy(bag.data() + at + 4, &item, 4);
    std::memcpy(bag.data() + at + 8, &count, 4);
}

TEST(PeerShopSale, EachPieceFetchesAFifthOfItsPrice) {
    struct Case {
        const char* what;
        int slot;
        int32_t count;       // asked
        int32_t paid, sold;  // the money the sale adds, the pieces the reply names
    } cases[] = {
        {"three of ten herbs at 50", 0, 3, 30, 3},
        {"the sword at 1234 (a fifth is 246.8)", 1, 1, 246, 1},
        {"a pebble at 4, whose fifth is under a copper", 2, 1, 0, 1},
        {"the other seven herbs", 0, 7, 70, 7},
    };
    PeerItems items;
    items.setItem(HERB, TestServer::PeerItemFacts{1, 1, true, true, 14, true, 50});
    items.setItem(SWORD, TestServer::PeerItemFacts{1, 1, false, true, 14, true, 1234});
    items.setItem(PEBBLE, TestServer::PeerItemFacts{1, 1, false, true, 14, true, 4});
    TestServer::DemoCharacter character;
    Bytes bag(12 * PeerItems::BAG_SLOTS, 0);
    putSlot(bag, 0, 0, HERB, 10);
    putSlot(bag, 1, 1, SWORD, 1);
    putSlot(bag, 2, 2, PEBBLE, 1);
    Bytes purse(4, 0);
    std::memcpy(purse.data(), &START_MONEY, 4);
    character.worldBlocks = {{"bag", bag}, {"money", purse}};
    items.load(character);
    int32_t money = START_MONEY;
    for (const Case& c : cases) {
        Bytes p(12, 0);
        p[4] = 1;  // from a bag slot
        p[5] = static_cast<uint8_t>(c.slot);
        std::memcpy(p.data() + 8, &c.count, 4);
        const std::vector<Bytes> out =
            items.answer(TestServer::readRequest(TestServer::Frame{2, 20, p}), false);
        ASSERT_EQ(out.size(), 1u) << c.what;
        const Bytes& r = out[0];
        ASSERT_EQ(r.size(), HEAD + 20) << c.what;
        EXPECT_EQ(r[HEAD + 8], 1) << c.what;
        money += c.paid;
        EXPECT_EQ(i32At(r, HEAD + 12), money) << c.what;
        EXPECT_EQ(static_cast<int16_t>(r[HEAD + 16] | r[HEAD + 17] << 8), c.sold) << c.what;
        EXPECT_EQ(items.money(), money) << c.what;
    }
    EXPECT_EQ(items.bag(0).itemId, 0) << "the herbs are sold out";
}

}  // namespace peershoptest
