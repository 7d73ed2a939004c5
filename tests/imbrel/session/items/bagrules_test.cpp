// The rules the belongings keep, asked of a small bag and a small table: limits, the grid's edge,
// cells two items would share, stacks with room, money.
#include "imbrel/session/bagrules.h"
#include "itemfixture.h"

using namespace itemtest;

namespace bagrulestest {

// 100: 1 x 3, does not stack. 200, 201: stack, 1 x 1. 202: stackable flag 2, which no rule stacks.
// 400: 2 x 2. 999 is not in the table.
constexpr int32_t TALL = 100, POTION = 200, HERB = 201, ODD = 202, SQUARE = 400, MISSING = 999;

class BagRulesTest : public ::testing::Test {
protected:
    void SetUp() override {
        Bytes tall = itemRecord(TALL), potion = itemRecord(POTION), herb = itemRecord(HERB),
              odd = itemRecord(ODD), square = itemRecord(SQUARE);
        put8(tall, 808, 3);
        put8(potion, 804, 1);
        put8(herb, 804, 1);
        put8(odd, 804, 2);
        put8(square, 807, 2);
        put8(square, 808, 2);
        for (const Bytes* r : {&tall, &potion, &herb, &odd, &square}) tables.add(*r);
        tables.load();
        // The tall item over rows 0-2 of column 0, 15 potions at 0,2, the square over 3-4 x 2-3.
        slots[0] = ItemSlot{{0, 0}, 0, 0, TALL, 1};
        slots[1] = ItemSlot{{0, 0}, 0, 2, POTION, 15};
        slots[2] = ItemSlot{{0, 0}, 3, 2, SQUARE, 1};
    }
    Tables tables;
    ItemSlot slots[6]{};
    // Five rows of four cells.
    BagRules rules{slots, 6, 5, 4};
};

TEST_F(BagRulesTest, ASlotHoldsOneToItsItemsLimit) {
    struct Case {
        int32_t id, count;
        bool fits;
    };
    const Case cases[] = {
        {POTION, 1, true},   {POTION, 20, true}, {POTION, 21, false}, {POTION, 0, false},
        {POTION, -1, false}, {TALL, 1, true},    {TALL, 2, false},    {TALL, 0, false},
        {MISSING, 1, false}, {0, 1, false},      {ODD, 1, true},      {ODD, 2, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BagRules::countFits(c.id, c.count), c.fits) << c.id << " x" << c.count;
    EXPECT_EQ(BagRules::stackLimit(HERB), 20);
    EXPECT_EQ(BagRules::stackLimit(SQUARE), 1);
    EXPECT_EQ(BagRules::stackLimit(ODD), 1);
    EXPECT_EQ(BagRules::stackLimit(MISSING), 0);
    // The item's own test and the rules' agree: only flag 1 stacks.
    EXPECT_TRUE(BagRules::stacks(HERB));
    EXPECT_TRUE(findItem(HERB)->stacks());
    EXPECT_FALSE(BagRules::stacks(ODD));
    EXPECT_FALSE(findItem(ODD)->stacks());
    EXPECT_FALSE(BagRules::stacks(TALL));
    EXPECT_FALSE(BagRules::stacks(MISSING));
}

TEST_F(BagRulesTest, AFootprintStaysInsideTheGridAndOffOtherItems) {
    struct Case {
        const char* what;
        int32_t id;
        int row, column, target, ignore;
        bool onGrid;
        int covering;
    };
    const Case cases[] = {
        {"the tall item at row 2 reaches row 4, the last", TALL, 2, 1, 5, -1, true, -1},
        {"the tall item at row 3 leaves the grid", TALL, 3, 1, 5, -1, false, -1},
        {"the square at column 3 leaves the grid", SQUARE, 0, 3, 5, -1, false, -1},
        {"an item the table lacks fits nowhere", MISSING, 0, 1, 5, -1, false, -1},
        {"a potion under the tall item's foot", POTION, 2, 0, 5, -1, true, 0},
        {"a potion on the potions' own cell", POTION, 0, 2, 5, -1, true, 1},
        {"the potions' slot named as target", POTION, 0, 2, 1, -1, true, -1},
        {"the whole stack leaving its own cell", POTION, 0, 2, 5, 1, true, -1},
        {"the square overlapping the square's corner", SQUARE, 2, 1, 5, -1, true, 2},
        {"the tall item beside the square", TALL, 1, 1, 5, -1, true, -1},
        {"the square under the tall item's foot and the potions", SQUARE, 1, 0, 5, -1, true, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rules.onGrid(c.id, c.row, c.column), c.onGrid) << c.what;
        EXPECT_EQ(rules.coveringSlot(c.id, c.row, c.column, c.target, c.ignore), c.covering) << c.what;
    }
}

TEST_F(BagRulesTest, AStackTakesMorePiecesOfItsOwnItemUpToTheLimit) {
    struct Case {
        const char* what;
        int slot;
        int32_t id, count;
        bool takes;
    };
    const Case cases[] = {
        {"5 potions onto 15", 1, POTION, 5, true},
        {"6 potions onto 15", 1, POTION, 6, false},
        {"a herb onto the potions", 1, HERB, 1, false},
        {"a tall item onto a tall item", 0, TALL, 1, false},
        {"a potion onto an empty slot", 4, POTION, 1, false},
        {"a potion onto a slot past the grid's slots", 6, POTION, 1, false},
    };
    for (const Case& c : cases) EXPECT_EQ(rules.stackTakes(c.slot, c.id, c.count), c.takes) << c.what;

    // Past the limit is refused outright; another item or one that does not stack is a swap instead.
    EXPECT_TRUE(rules.stackOverflows(1, POTION, 6));
    EXPECT_FALSE(rules.stackOverflows(1, POTION, 5));
    EXPECT_FALSE(rules.stackOverflows(1, HERB, 20));
    EXPECT_FALSE(rules.stackOverflows(0, TALL, 1));

    // The lowest stack with room: 5 more fit on the 15 potions, 6 fit nowhere, a tall item never stacks.
    slots[4] = ItemSlot{{0, 0}, 4, 0, POTION, 2};
    EXPECT_EQ(rules.stackFor(POTION, 5), 1);
    EXPECT_EQ(rules.stackFor(POTION, 6), 4);
    EXPECT_EQ(rules.stackFor(POTION, 19), -1);
    EXPECT_EQ(rules.stackFor(TALL, 1), -1);
    EXPECT_EQ(rules.stackFor(MISSING, 1), -1);
}

TEST_F(BagRulesTest, MoneyStaysWithinZeroAndItsLimit) {
    EXPECT_TRUE(BagRules::moneyFits(0));
    EXPECT_TRUE(BagRules::moneyFits(2147483647));
    EXPECT_FALSE(BagRules::moneyFits(-1));
    EXPECT_FALSE(BagRules::moneyFits(2147483648));
    EXPECT_EQ(BagRules::cutMoney(-5), 0);
    EXPECT_EQ(BagRules::cutMoney(int64_t{3000000000}), 2147483647);
    EXPECT_EQ(BagRules::cutMoney(1234), 1234);
    EXPECT_TRUE(BagRules::handTakes(false));
    EXPECT_FALSE(BagRules::handTakes(true));
}

}  // namespace bagrulestest
