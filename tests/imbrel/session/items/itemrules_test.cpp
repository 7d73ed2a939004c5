// The item rules, one table per check in the order the check runs, over records written at their
// literal byte positions.
#include "itemfixture.h"

using namespace itemtest;

namespace itemrulestest {

constexpr int32_t PLAIN = 1000;  // any job, 1 x 1, droppable, no part

// The player is set up to pass a plain record, so that a test can change one field or one window
// and put the resulting code down to that change.
class RulesTest : public ItemTest {
protected:
    void SetUp() override {
        ItemTest::SetUp();
        player.info.setGender(1);
        player.info.setAlignment(1);
        player.info.setKarma(4.5f);
        player.info.data()[CharInfo::STAGE] = 2;
        player.info.setRank(3);
        player.info.setMapId(7);
        // With each stat at 10, a requirement of 11 is the smallest that refuses and 10 the
        // largest that passes.
        for (int16_t* s : {&player.stats.str, &player.stats.dex, &player.stats.vital, &player.stats.inte,
                           &player.stats.agil})
            *s = 10;
    }
    // Loads the table with PLAIN plus `record`.
    void load(const Bytes& record) {
        tables.add(itemRecord(PLAIN));
        tables.add(record);
        tables.load();
    }
};

// Each field refuses with its own code, in the order the check reads them: every row sets one byte
// or word of an otherwise passing record.
TEST_F(RulesTest, RequirementFieldsRefuseWithTheirOwnCodes) {
    struct Case {
        size_t offset;
        int width;
        int32_t value;
        int code;
    };
    // A code of -1 means that the item passes. The last rows set the highest value that still
    // passes, next to a refused one a step above: strength 10 against 11, byte 834 at 4 against 5.
    // The codes do not follow the offsets: 816 gives 113 and 818 gives 112.
    const Case cases[] = {
        {809, 1, 31, 104}, {810, 1, 29, 119}, {812, 2, 11, 110}, {814, 2, 11, 111}, {818, 2, 11, 112},
        {816, 2, 11, 113}, {820, 2, 11, 109}, {822, 1, 0, 105},  {828, 4, 5, 124},  {832, 1, 2, 106},
        {833, 1, 2, 100},  {834, 1, 5, 125},  {835, 1, 3, 126},  {836, 1, 4, 127},  {839, 1, 4, 130},
        {843, 1, 4, 134},  {812, 2, 10, -1},  {832, 1, 1, -1},   {834, 1, 4, -1},   {835, 1, 2, -1},
    };
    // The ids are counted up from 2001 in the order of the table. The checking loop restarts the
    // count at 2000, so the two loops must walk the rows in the same order.
    int32_t id = 2000;
    for (const Case& c : cases) {
        Bytes r = itemRecord(++id);
        // The width has to match the field: a wider write would also change the bytes behind it,
        // and the row would no longer test one field.
        if (c.width == 1) put8(r, c.offset, static_cast<uint8_t>(c.value));
        if (c.width == 2) put16(r, c.offset, static_cast<int16_t>(c.value));
        if (c.width == 4) put32(r, c.offset, c.value);
        tables.add(r);
    }
    tables.load();
    id = 2000;
    for (const Case& c : cases) EXPECT_EQ(items.checkItemRequirements(++id), c.code) << "offset " << c.offset;
    // An id that is not in the table has its own code and is not treated as an item without
    // requirements.
    EXPECT_EQ(items.checkItemRequirements(999), 120);
}

// Both level bounds are inclusive: with minimum and maximum at 30, level 30 passes, 31 gives 119
// and 29 gives 104.
TEST_F(RulesTest, LevelRangeSexAndJob) {
    Bytes thirty = itemRecord(30);
    put8(thirty, 809, 30);
    put8(thirty, 810, 30);
    Bytes noMaximum = itemRecord(31);
    // Byte 810 keeps the value of the base record, which sets no upper bound: level 255 passes.
    put8(noMaximum, 809, 1);
    Bytes forMen = itemRecord(32);
    put8(forMen, 833, 1);
    Bytes jobOneOnly = itemRecord(33);
    // One byte per job from 822 on; here job 1 alone is open, so job 0 is refused with 105.
    for (size_t job = 0; job < 5; ++job) put8(jobOneOnly, 822 + job, job == 1);
    for (const Bytes* r : {&thirty, &noMaximum, &forMen, &jobOneOnly}) tables.add(*r);
    tables.load();
    struct Case {
        int32_t item;
        uint8_t level, sex;
        int16_t job;
        int code;
    };
    // A job outside 0 to 4 is refused with 105 even by item 30, which job 0 may wear: job 7 must
    // not be used to read past the five flags. The wrong sex gives 101 for a men's item, 100 for
    // the other kind.
    const Case cases[] = {
        {30, 30, 1, 0, -1},  {30, 31, 1, 0, 119},  {30, 29, 1, 0, 104}, {31, 255, 1, 0, -1},
        {32, 30, 1, 0, -1},  {32, 30, 2, 0, 101},  {33, 30, 1, 1, -1},  {33, 30, 1, 0, 105},
        {30, 30, 1, 7, 105}, {33, 30, 1, -1, 105},
    };
    for (const Case& c : cases) {
        player.info.setLevel(c.level);
        player.info.setGender(c.sex);
        player.info.setCharacterClass(c.job);
        EXPECT_EQ(items.checkItemRequirements(c.item), c.code) << c.item << " level " << int(c.level);
    }
}

// The check compares the required id with the skill selected in the window; nothing is entered in
// the learned skills here, and the item passes as soon as the selection matches.
TEST_F(RulesTest, ARequiredSkillMustBeTheSelectedOne) {
    Bytes r = itemRecord(40);
    put32(r, 828, 121100050);
    load(r);
    EXPECT_EQ(items.checkItemRequirements(40), 124);
    windows.quickSkill = 121100050;
    EXPECT_EQ(items.checkItemRequirements(40), -1);
}

TEST_F(RulesTest, EquipPartsAndWindows) {
    auto part = [](int32_t id, uint8_t slotKind) {
        Bytes r = itemRecord(id);
        put8(r, 806, slotKind);
        return r;
    };
    tables.add(part(7, 7));
    tables.add(part(9, 9));
    tables.add(part(3, 3));
    tables.add(part(14, 14));
    tables.load();
    struct Case {
        int32_t item;
        int part;
        int code;
    };
    // Part kinds 7 and 9 each fit two parts, 7 and 8 or 9 and 10, while kind 3 fits part 3 alone.
    // Kind 14 is refused with 102 even on its own part, before a mismatch could give 103.
    const Case cases[] = {{7, 7, -1}, {7, 8, -1},  {9, 7, 103}, {9, 10, -1},   {9, 9, -1},
                          {3, 3, -1}, {3, 4, 103}, {7, 3, 103}, {14, 14, 102}, {999, 7, 120}};
    for (const Case& c : cases)
        EXPECT_EQ(items.checkEquip(c.item, 0, c.part), c.code) << c.item << " " << c.part;
    // Sources: the bag slot, the held item.
    player.bag.bag[4].itemId = 9;
    // The first argument is either an item id, as in the table above, or a source to look the item
    // up in. The 103 proves that slot 4 was read, as item 9 does not fit part 7.
    EXPECT_EQ(items.checkEquip(ItemActionManager::SOURCE_BAG, 4, 7), 103);
    hold(7, 1, 0, true);
    EXPECT_EQ(items.checkEquip(ItemActionManager::SOURCE_HELD, 0, 8), -1);
    // A part wears one piece: a bag slot or a hand of more is refused before anything is asked.
    player.bag.bag[5] = ItemSlot{{0, 0}, 0, 0, 7, 5};
    // The same item on the same part passes once the count is 1, so the 102 comes from the count
    // of 5 alone.
    EXPECT_EQ(items.checkEquip(ItemActionManager::SOURCE_BAG, 5, 7), 102);
    player.bag.bag[5].count = 1;
    EXPECT_EQ(items.checkEquip(ItemActionManager::SOURCE_BAG, 5, 7), -1);
    hold(7, 3, 5, true);
    EXPECT_EQ(items.checkEquip(ItemActionManager::SOURCE_HELD, 0, 8), 102);
    windows.stall = true;
    EXPECT_EQ(items.checkEquip(7, 0, 7), 719);
    // Closed again so that the 406 below can come from nothing but the upgrade pick.
    windows.stall = false;
    windows.pick = true;
    EXPECT_EQ(items.checkEquip(7, 0, 7), 406);
}

TEST_F(RulesTest, UseItemKindsMapsAndTargets) {
    // Type at 784, map at 972, mode at 772; a record without map or mode gets zeros there.
    auto kind = [](int32_t id, int16_t type, int32_t map = 0, int32_t mode = 0) {
        Bytes r = itemRecord(id);
        put16(r, 784, type);
        put32(r, 972, map);
        put32(r, 772, mode);
        return r;
    };
    for (const Bytes& r : {kind(101, 5), kind(102, 1001), kind(103, 1003, 7), kind(104, 1003, 8),
                           kind(105, 32, 8), kind(106, 32, 7), kind(107, 1004, 0, 6), kind(108, 1004, 0, 0),
                           kind(109, 1004, 0, 2), kind(110, 1005)})
        tables.add(r);
    tables.load();
    // Item 110 is pet food and would be refused without a target of kind 2.
    windows.targetKind = 2;
    struct Case {
        int32_t item;
        int code;
    };
    // Type 5 cannot be used at all and gives 300. Types 1003 and 32 compare their map with the
    // player's map 7, so map 8 gives 303. Type 1004 depends on its mode: 6 and 2 pass, 0 gives
    // 300.
    const Case cases[] = {{101, 300}, {102, -1}, {103, -1},  {104, 303}, {105, 303},
                          {106, -1},  {107, -1}, {108, 300}, {109, -1},  {110, -1}};
    for (const Case& c : cases) EXPECT_EQ(items.checkUseItem(c.item, 0), c.code) << c.item;
    // This piece stays on for the rest of the test; the food and the potion checked below do not
    // mind it.
    player.info.setSlotItem(3, 1);
    EXPECT_EQ(items.checkUseItem(107, 0), 118) << "a chivalry item of mode 6 while anything is worn";
    // Pet food wants a found monster that is tamed far enough.
    struct Food {
        uint8_t type;
        bool found;
        uint8_t capture;
        int code;
    };
    // The target is checked in steps: a wrong kind gives 151, a monster that is not found 150, and
    // a capture value of 1 gives 157 where 2 is enough.
    const Food food[] = {{1, true, 2, 151}, {2, false, 2, 150}, {2, true, 1, 157}, {2, true, 2, -1}};
    for (const Food& f : food) {
        windows.targetKind = f.type;
        windows.targetFound = f.found;
        windows.capture = f.capture;
        EXPECT_EQ(items.checkUseItem(110, 0), f.code);
    }
    // The windows last.
    windows.trade = windows.accepted = true;
    EXPECT_EQ(items.checkUseItem(102, 0), 707);
    // The accepted flag stays set but counts only together with an open trade: the potion passes
    // further down with the flag still on.
    windows.trade = false;
    windows.duel = true;
    windows.kindOfDuel = 0;
    EXPECT_EQ(items.checkUseItem(102, 0), 836);
    // The kind of duel decides: kind 0 forbids the use with 836, kind 1 allows it.
    windows.kindOfDuel = 1;
    EXPECT_EQ(items.checkUseItem(102, 0), -1);
    windows.pick = true;
    EXPECT_EQ(items.checkUseItem(102, 0), 406);
}

// Books over a small skill table: group 50 has forms 1 to 3 (kind 5, levelled); 60 a single skill of
// kind 1 (matched by id); 70 a group another book requires.
TEST_F(RulesTest, SkillBooks) {
    const int32_t G1 = 5001, G2 = 5002, G3 = 5003, SINGLE = 6001, OTHER = 7001, NEEDS_SINGLE = 8001,
                  NEEDS_GROUP = 8002, NEEDS_TWO = 8003;
    // The arguments are id, group, form and kind. The kind decides how a later requirement is
    // matched: by group for the levelled kind 5, by id for kind 1.
    tables.addSkill(skillRecord(G1, 50, 1, 5));
    tables.addSkill(skillRecord(G2, 50, 2, 5));
    tables.addSkill(skillRecord(G3, 50, 3, 5));
    tables.addSkill(skillRecord(SINGLE, 60, 1, 1));
    tables.addSkill(skillRecord(OTHER, 70, 1, 1));
    Bytes needsSingle = skillRecord(NEEDS_SINGLE, 80, 1, 1);
    // A skill can require single skills, by id at 1280 and 1284, and a whole group at 1276.
    put32(needsSingle, 1280, SINGLE);
    Bytes needsGroup = skillRecord(NEEDS_GROUP, 81, 1, 1);
    put32(needsGroup, 1276, 70);
    Bytes needsTwo = skillRecord(NEEDS_TWO, 82, 1, 1);
    put32(needsTwo, 1280, SINGLE);
    // Names form 3, yet a player who knows form 1 meets it, because the group is levelled.
    put32(needsTwo, 1284, G3);
    tables.addSkill(needsSingle);
    tables.addSkill(needsGroup);
    tables.addSkill(needsTwo);
    int32_t book = 100;
    // The order gives the books their ids, 101 for the first up to 107 for the last, and the cases
    // below rely on it. 4242 is deliberately not in the skill table.
    for (int32_t skill : {4242, G1, G3, NEEDS_SINGLE, NEEDS_GROUP, NEEDS_TWO, G2}) {
        Bytes r = itemRecord(++book);
        put16(r, 784, 1002);
        put32(r, 1000, skill);
        tables.add(r);
    }
    tables.load();
    struct Case {
        const char* what;
        int32_t book;
        std::vector<std::pair<int32_t, int16_t>> learned;
        int code;
    };
    // Forms have to be learned in order: with form 1 known, form 2 passes and form 3 gives 512. A
    // required skill that is known with value 0 is told apart from one that is not known at all,
    // 148 against 506.
    const Case cases[] = {
        {"its skill is missing", 101, {}, 122},
        {"already learned", 102, {{G1, 1}}, 508},
        {"form 3 over form 1", 103, {{G1, 1}}, 512},
        {"form 2 over form 1", 107, {{G1, 1}}, -1},
        {"the first form with none learned", 102, {}, -1},
        {"required skill learned with value 0", 104, {{SINGLE, 0}}, 148},
        {"required skill missing", 104, {}, 506},
        {"required skill learned", 104, {{SINGLE, 3}}, -1},
        {"one of two required", 106, {{SINGLE, 3}}, 506},
        {"a levelled requirement met by another form", 106, {{SINGLE, 3}, {G1, 1}}, -1},
        {"required group missing", 105, {}, 147},
        {"required group learned", 105, {{OTHER, 1}}, -1},
    };
    for (const Case& c : cases) {
        // Clears what the row before had learned; a leftover skill could satisfy a requirement
        // that this row expects to fail.
        std::memset(player.skills, 0, sizeof player.skills);
        for (size_t i = 0; i < c.learned.size(); ++i)
            player.skills[i] = LearnedSkill{c.learned[i].first, c.learned[i].second, {}};
        EXPECT_EQ(items.checkUseItem(c.book, 0), c.code) << c.what;
    }
}

TEST_F(RulesTest, QuickSlotLinks) {
    Bytes linkable = itemRecord(11);
    put8(linkable, 996, 1);
    Bytes unlinkable = itemRecord(12);
    // Loads one record, so the second is added by hand and the tables are loaded once more.
    load(linkable);
    tables.add(unlinkable);
    tables.load();
    // Two slots hold the same item, so a link to one can be tested against an existing link to the
    // other.
    player.bag.bag[0].itemId = 11;
    player.bag.bag[1].itemId = 11;
    player.bag.bag[2].itemId = 12;
    QuickSlotLink* links = player.bag.quickSlots;
    struct Case {
        const char* what;
        std::vector<std::pair<int, QuickSlotLink>> existing;
        int kind, value, slot;
        int code;
    };
    // Items are compared by id and not by bag slot, so a link to slot 1 blocks one to slot 0.
    // Kinds 2 and 5 clash on an equal value, kinds 3 and 4 on the kind alone. An existing link to
    // slot 200 points past the 120 bag slots and must be passed over, not followed.
    const Case cases[] = {
        {"an item", {}, 1, 0, 3, -1},
        {"into a taken slot", {{3, {2, 9}}}, 1, 0, 3, 200},
        {"an empty bag slot", {}, 1, 5, 3, 120},
        {"a bag slot past the bag", {}, 1, 200, 3, 120},
        {"an item without the flag", {}, 1, 2, 3, 201},
        {"the same slot twice", {{0, {1, 0}}}, 1, 0, 3, 202},
        {"another stack of the same item", {{0, {1, 1}}}, 1, 0, 3, 202},
        {"a server link to bag slot 200", {{0, {1, 200}}}, 1, 0, 3, -1},
        {"a skill", {{0, {2, 4}}}, 2, 5, 3, -1},
        {"a skill twice", {{0, {2, 5}}}, 2, 5, 3, 202},
        {"a second inner art", {{0, {3, 1}}}, 3, 2, 3, 202},
        {"a second lightness", {{0, {4, 1}}}, 4, 2, 3, 202},
        {"inner art beside lightness", {{0, {4, 1}}}, 3, 2, 3, -1},
        {"an emote twice", {{0, {5, 8}}}, 5, 8, 3, 202},
        {"clearing a taken slot", {{3, {2, 9}}}, 0, 0, 3, -1},
        {"quick slot 21", {}, 1, 0, 21, 200},
    };
    for (const Case& c : cases) {
        // The size is taken from the array itself; the size of the pointer would clear just the
        // first few bytes.
        std::memset(links, 0, sizeof player.bag.quickSlots);
        for (const auto& [slot, link] : c.existing) links[slot] = link;
        EXPECT_EQ(items.checkQuickSlot(c.kind, c.value, c.slot), c.code) << c.what;
    }
    std::memset(links, 0, sizeof player.bag.quickSlots);
    windows.trade = true;
    EXPECT_EQ(items.checkQuickSlot(1, 0, 3), 719);
    // An open trade stops item links but not skill links; those are refused once the trade is
    // accepted, with 707.
    EXPECT_EQ(items.checkQuickSlot(2, 0, 3), -1);
    windows.accepted = true;
    EXPECT_EQ(items.checkQuickSlot(2, 0, 3), 707);
    windows.trade = false;
    windows.pick = true;
    EXPECT_EQ(items.checkQuickSlot(2, 0, 3), 406);
}

TEST_F(RulesTest, MoneyChecksTakeCountTimesPriceInSixtyFourBits) {
    Bytes dear = itemRecord(21);
    put32(dear, 800, 1000);
    Bytes money = itemRecord(ItemActionManager::MONEY_ITEM);
    load(dear);
    tables.add(money);
    tables.load();
    windows.shop[3].itemId = 21;
    // The same price of 1000 as in the shop, so one table of counts serves both checks.
    windows.stallItems[2] = StallEntry{{{0, 0}, 0, 0, 21, 5}, 0, {}, 1000};
    player.bag.money = 9000;
    uint8_t stallBuy[12] = {};
    auto stallCount = [&](int32_t count) {
        // The stall check takes the raw request: the entry is in byte 4 and the count in the four
        // bytes from 8.
        RecordBytes::putI32(stallBuy, 8, count);
        stallBuy[4] = 2;
        return items.checkStallBuy(stallBuy);
    };
    struct Case {
        int32_t count;
        int code;
    };
    // 4,294,968 x 1000 is 2^32 + 704: wrapped to 32 bits it would be 704 copper.
    const Case cases[] = {{9, -1}, {10, 600}, {4294968, 600}, {2147484, 600}};
    for (const Case& c : cases) {
        EXPECT_EQ(items.checkBuy(3, c.count), c.code) << c.count;
        EXPECT_EQ(stallCount(c.count), c.code) << c.count;
    }
    EXPECT_EQ(items.checkBuy(4, 1), 120) << "an empty sale entry";
    // An index far past the filled entries gives the same 120 as an empty one and must not be used
    // to read beyond the shop list.
    EXPECT_EQ(items.checkBuy(60, 1), 120);
    windows.reward = true;
    // 100 pieces would cost 100,000 against a purse of 9000, so the pass shows that the price is
    // skipped.
    EXPECT_EQ(items.checkBuy(3, 100), -1) << "reward goods cost nothing";
    // Dropping money.
    player.bag.money = 9;
    // Source 255 stands for money, and the last argument is then the amount: 10 out of 9 is
    // refused, the whole purse may be dropped.
    EXPECT_EQ(items.checkDrop(255, 0, 10), 600);
    EXPECT_EQ(items.checkDrop(255, 0, 9), -1);
    EXPECT_EQ(items.checkStorageDeposit(), -1);
    player.bag.money = 4;
    // A deposit needs some money in the purse: 9 is enough, 4 is not.
    EXPECT_EQ(items.checkStorageDeposit(), 600);
}

TEST_F(RulesTest, DropAndDestroySources) {
    Bytes bound = itemRecord(22);
    // Zero at 805 forbids dropping with 408 but does not keep the item from being destroyed.
    put8(bound, 805, 0);
    load(bound);
    player.bag.bag[0].itemId = PLAIN;
    player.bag.bag[1].itemId = 22;
    struct Case {
        int source, slot;
        int drop, destroy;
    };
    // An empty slot, a slot past the bag, an empty hand and an unknown source share the code 120,
    // so the slot has to be tested against the bag's size before it is read.
    const Case cases[] = {{1, 0, -1, -1},   {1, 1, 408, -1},  {1, 2, 120, 120}, {1, 200, 120, 120},
                          {2, 0, 120, 120}, {0, 0, 120, 120}, {7, 0, 120, 120}};
    for (const Case& c : cases) {
        EXPECT_EQ(items.checkDrop(c.source, c.slot, 1), c.drop) << c.source << " " << c.slot;
        EXPECT_EQ(items.checkDestroy(c.source, c.slot), c.destroy) << c.source << " " << c.slot;
    }
    // The same call gave 120 in the table while the hand was empty.
    player.heldItem.itemId = PLAIN;
    EXPECT_EQ(items.checkDrop(2, 0, 1), -1);
    windows.pick = true;
    EXPECT_EQ(items.checkDrop(1, 0, 1), 406);
    EXPECT_EQ(items.checkDestroy(2, 99), 406) << "the pick comes first in destroying";
}

TEST_F(RulesTest, TradePutAndConfirm) {
    load(itemRecord(23));
    // The player's own side: entry 6 already offers bag slot 12, so that slot cannot be offered
    // again.
    windows.offers[0][6] = TradeOffer{{{0, 0}, 0, 0, PLAIN, 1}, 1, 12, 0, 0};
    player.bag.money = 100;
    struct Case {
        int kind, slot;
        int32_t money;
        int code;
    };
    // The slot matters for kind 1 alone: money with slot 12 does not clash with the offered item.
    // The whole purse of 100 may be offered, 101 may not, and an unknown kind gives 723.
    const Case cases[] = {
        {1, 12, 0, 710}, {1, 13, 0, -1}, {255, 12, 100, -1}, {255, 0, 101, 600}, {0, 3, 0, 723}};
    for (const Case& c : cases) EXPECT_EQ(items.checkPcTradePut(c.kind, c.slot, c.money), c.code) << c.kind;
    windows.trade = windows.accepted = true;
    EXPECT_EQ(items.checkPcTradePut(1, 13, 0), 707);
    // 3 free bag slots and 1 own item against the partner's 5, then 4.
    for (int s = 0; s < 117; ++s) player.bag.bag[s].itemId = PLAIN;
    // Spread over entries 0, 3, 6, 9 and 12, so the incoming items must be counted over the
    // entries and not up to the first empty one.
    for (int e = 0; e < 5; ++e) windows.offers[1][e * 3].slot.itemId = PLAIN;
    EXPECT_EQ(items.checkPcTradeConfirm(1), 704);
    EXPECT_EQ(items.checkPcTradeConfirm(0), -1) << "a cancel is never refused";
    windows.offers[1][0].slot.itemId = 0;
    EXPECT_EQ(items.checkPcTradeConfirm(1), -1);
}

TEST_F(RulesTest, JobJoinAtTheCurrentNpc) {
    struct Case {
        uint8_t kind, level;
        int16_t job;
        uint8_t faction;
        int code;
    };
    // The level comes first: kind 2 wants 12 and kind 6 wants 36, and below that the code is 502
    // whatever the job. At kind 2 a player who already has a job gets 503 or 504 by faction; kind
    // 7 passes job 2 with faction 0 but not with faction 1.
    const Case cases[] = {
        {2, 11, 0, 0, 502}, {2, 12, 0, 0, -1},  {2, 12, 1, 2, 503}, {2, 12, 1, 1, 504},
        {6, 35, 1, 0, 502}, {6, 36, 0, 0, 117}, {7, 36, 2, 1, 116}, {7, 36, 2, 0, -1},
    };
    for (const Case& c : cases) {
        CharInfo npc;
        npc.setAlignment(c.kind);
        // The join check takes no arguments and reads the current NPC, so one has to be opened
        // before each check.
        items.openNpc(npc, 1, 5);
        player.info.setLevel(c.level);
        player.info.setCharacterClass(c.job);
        // The same setter as on the NPC above, but on the player's record the field is the
        // faction.
        player.info.setAlignment(c.faction);
        EXPECT_EQ(items.checkJobJoin(), c.code) << int(c.kind) << " " << int(c.level);
    }
}

TEST_F(RulesTest, ClassFlagZeroReadsByte822) {
    Bytes r = itemRecord(24);
    // The five flags get different values, 1 to 5, so a read shifted by one byte would show up as
    // a wrong number.
    for (size_t job = 0; job < 5; ++job) put8(r, 822 + job, static_cast<uint8_t>(job + 1));
    load(r);
    const ItemData* item = findItem(24);
    // The item is dereferenced right below, so the test must stop here if the lookup fails.
    ASSERT_NE(item, nullptr);
    for (int job = 0; job < 5; ++job) EXPECT_EQ(item->classFlag(job), job + 1);
    // Outside 0 to 4 the flag reads as 0, which means closed; this agrees with the 105 that jobs 7
    // and -1 get from the requirement check.
    EXPECT_EQ(item->classFlag(5), 0);
    EXPECT_EQ(item->classFlag(-1), 0);
}

}  // namespace itemrulestest
