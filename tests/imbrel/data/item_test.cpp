/*
 * Checks the item table and the extra item table by building binary records in memory, handing
 * them to the loaders as named files and reading the results back through the lookups. Item
 * records are 1016 bytes and may be followed by 8-byte entries, so the position of a record
 * depends on the ones before it. Loaded items keep pointing into their file's bytes, and later
 * loads add to the table without replacing ids it already has. While a skin registry is installed,
 * loading also reports the items to it.
 */
#include <tuple>

#include "imbrel/data/extraitem.h"
#include "imbrel/data/item.h"
#include "imbrel/data/tablehooks.h"
#include "literalrecords.h"
#include "tablefixture.h"

namespace {

// One recorded registration. The defaulted comparison lets a test check all five values at once.
struct SkinCall {
    int32_t item, skin, texture;
    int speciesBase, slotKind;
    bool operator==(const SkinCall&) const = default;
};

// Records the skin registrations made during a load. The constructor installs the object as the
// global registry and the destructor takes it out again, so it must be alive while the table loads
// and no dangling pointer stays behind.
class FakeSkins : public ItemSkinRegistry {
public:
    FakeSkins() { setItemSkinRegistry(this); }
    ~FakeSkins() override { setItemSkinRegistry(nullptr); }
    bool registerItemSkin(int32_t itemId, int32_t skin, int32_t texture, int speciesBase,
                          int slotKind) override {
        calls.push_back({itemId, skin, texture, speciesBase, slotKind});
        // Refuses items without a species base. The species test loads two such items and still
        // expects the load to succeed, so a refusal does not abort it.
        return speciesBase != 0;
    }
    std::vector<SkinCall> calls;
};

// Builds a zeroed item record with the name at byte 0 and the id at byte 256. The entry count at
// byte 1013 stays 0, so the next record follows directly.
Bytes itemRecord(int32_t id, const char* name = "") {
    Bytes b(1016, 0);
    putStr(b, 0, name);
    put32(b, 256, id);
    return b;
}

TEST_F(TableTest, ItemFieldsReadFromTheirBytePositions) {
    files.set("data/script/items.scr", literalSword());
    ASSERT_TRUE(loadItemTable("data/script/items.scr"));
    const ItemData* it = findItem(70123);
    ASSERT_NE(it, nullptr);
    EXPECT_EQ(it->name(), "\xBF\xEC\xB0\xCB");
    EXPECT_EQ(it->specialName(), "\xC0\xFC\xBC\xB3");
    EXPECT_EQ(it->useParameter(), 6);
    EXPECT_EQ(it->skin(), 31);
    EXPECT_EQ(it->texture(), 32);
    EXPECT_EQ(it->type(), 7);
    EXPECT_EQ(it->reach(), 40);
    EXPECT_EQ(it->price(), 123456);
    EXPECT_TRUE(it->stacks());
    EXPECT_EQ(it->droppable(), 1);
    EXPECT_EQ(it->slotKind(), 7);
    EXPECT_EQ(it->width(), 1);
    EXPECT_EQ(it->height(), 3);
    EXPECT_EQ(it->minLevel(), 10);
    EXPECT_EQ(it->maxLevel(), 144);
    EXPECT_EQ(it->requiredStat(STAT_STR), 11);
    EXPECT_EQ(it->requiredStat(STAT_AGIL), 15);
    EXPECT_EQ(it->classFlag(1), 0);
    EXPECT_EQ(it->classFlag(2), 1);
    EXPECT_EQ(it->classFlag(4), 2);
    // Classes are numbered 1 to 4, and the numbers on either side read as 0.
    EXPECT_EQ(it->classFlag(0), 0);
    EXPECT_EQ(it->classFlag(5), 0);
    EXPECT_EQ(it->affiliation(), 9);
    EXPECT_EQ(it->alignment(), 2);
    EXPECT_EQ(it->gender(), 1);
    EXPECT_EQ(it->minKarma(), 5);
    EXPECT_EQ(it->minStage(), 2);
    EXPECT_EQ(it->minRank(0), 20);
    EXPECT_EQ(it->minRank(7), 27);
    EXPECT_EQ(it->statBonus(STAT_DEX), 101);
    EXPECT_EQ(it->statHarmony(STAT_INTE), -103);
    EXPECT_EQ(it->restoreOuter(), 250);
    EXPECT_EQ(it->maxOuterBonus(), 300);
    EXPECT_EQ(it->maxOuterHarmony(), 301);
    EXPECT_EQ(it->restoreInner(), 260);
    EXPECT_EQ(it->maxInnerBonus(), 400);
    EXPECT_EQ(it->maxInnerHarmony(), 401);
    EXPECT_EQ(it->maxVigorBonus(), 50);
    EXPECT_EQ(it->maxVigorHarmony(), 51);
    EXPECT_FLOAT_EQ(it->hitRate(), 0.25f);
    EXPECT_FLOAT_EQ(it->dodgeRate(), 0.125f);
    EXPECT_FLOAT_EQ(it->criticalRate(), 3.5f);
    EXPECT_EQ(it->combatValue(COMBAT_MIN_ATTACK), 60);
    EXPECT_EQ(it->combatValue(COMBAT_DEFENCE), 63);
    EXPECT_EQ(it->combatHarmony(COMBAT_ATTACK), 72);
    EXPECT_EQ(it->durability(), 999);
    EXPECT_EQ(it->mapId(), 103);
    EXPECT_FLOAT_EQ(it->destX(), 1500.5f);
    EXPECT_FLOAT_EQ(it->destZ(), -20.25f);
    EXPECT_EQ(it->setId(), 77);
    EXPECT_EQ(it->setPieces(), 4);
    EXPECT_EQ(it->quickSlot(), 1);
    EXPECT_EQ(it->skillId(), 4711);
    EXPECT_EQ(it->entryCount(), 0);
    // An item without trailing entries gives a null pointer, so callers have to check entryCount
    // or the pointer before reading.
    EXPECT_EQ(it->entries(), nullptr);
    EXPECT_EQ(findItemByName("\xBF\xEC\xB0\xCB"), it);
}

TEST_F(TableTest, ItemSpecialNameZeroMeansNone) {
    Bytes b = itemRecord(1);
    // A special name that starts with the digit 0 counts as none, whatever follows it.
    putStr(b, 260, "0abc");
    files.set("items", b);
    loadItemTable("items");
    EXPECT_EQ(findItem(1)->specialName(), "");
}

TEST_F(TableTest, ItemTrailingEntriesAreSkippedToTheNextRecord) {
    Bytes first = itemRecord(1, "one");
    // Three entries of 8 bytes put 24 bytes behind this record, so the second item starts at 1016
    // + 24 = 1040. A loader stepping by 1016 alone would read the entries as the start of an item.
    put8(first, 1013, 3);
    Bytes entries(24);
    for (size_t i = 0; i < entries.size(); ++i) entries[i] = static_cast<uint8_t>(i + 1);
    files.set("items", concat({first, entries, itemRecord(2, "two"), itemRecord(3, "three")}));
    ASSERT_TRUE(loadItemTable("items"));
    ASSERT_NE(findItem(1), nullptr);
    ASSERT_NE(findItem(1)->entries(), nullptr);
    EXPECT_EQ(Bytes(findItem(1)->entries(), findItem(1)->entries() + 24), entries);
    ASSERT_NE(findItem(2), nullptr);
    EXPECT_EQ(findItem(2)->name(), "two");
    EXPECT_EQ(findItem(2)->entries(), nullptr);
    EXPECT_EQ(findItem(3)->name(), "three");

    // The items read the bytes of their file, which stays with the table through later loads.
    const ItemData* one = findItem(1);
    // This replaces the file under the same name. Id 1 appears again and the first record wins, so
    // the old pointer, its name and its entries must all stay valid, while the new id 4 is added.
    files.set("items", concat({itemRecord(4, "four"), itemRecord(1, "one again")}));
    ASSERT_TRUE(loadItemTable("items"));
    EXPECT_EQ(findItem(1), one);
    EXPECT_EQ(one->name(), "one");
    EXPECT_EQ(Bytes(one->entries(), one->entries() + 24), entries);
    EXPECT_EQ(findItem(4)->name(), "four");
    EXPECT_EQ(findItemByName("three"), findItem(3));
}

TEST_F(TableTest, ItemEntriesBeyondTheFileEndTheLoadKeepingEarlierItems) {
    Bytes last = itemRecord(2, "two");
    // Five entries need 40 bytes but only 16 follow. The load returns false and leaves item 2 out,
    // while item 1, read before it, stays in the table.
    put8(last, 1013, 5);
    TraceCapture trace;
    files.set("items", concat({itemRecord(1, "one"), last, Bytes(16, 0xAA)}));
    EXPECT_FALSE(loadItemTable("items"));
    ASSERT_NE(findItem(1), nullptr);
    EXPECT_EQ(findItem(1)->name(), "one");
    EXPECT_EQ(findItem(2), nullptr);
    EXPECT_TRUE(trace.logged("claims 5 entries"));
}

TEST_F(TableTest, ItemSpeciesBaseAndSkinRegistration) {
    // Class flags 1-4 at bytes 823-826 → the species base of the first flag equal to 1.
    struct Case {
        uint8_t flags[4];
        int base;
    };
    // Only a flag of exactly 1 counts, and the first one wins. With {2, 0, 1, 1} the 2 is passed
    // over and the third flag gives 11. The four positions give 1, 26, 11 and 16, and no flag
    // equal to 1 gives 0.
    const Case cases[] = {
        {{1, 1, 1, 1}, 1},  {{0, 1, 0, 0}, 26}, {{2, 0, 1, 1}, 11},
        {{0, 0, 0, 1}, 16}, {{0, 0, 0, 0}, 0},  {{2, 2, 2, 2}, 0},
    };
    FakeSkins skins;
    Bytes file;
    int32_t id = 100;
    for (const Case& c : cases) {
        Bytes b = itemRecord(id++);
        for (int i = 0; i < 4; ++i) put8(b, 823 + i, c.flags[i]);
        put32(b, 776, 5);
        put32(b, 780, 6);
        put8(b, 806, 3);
        file = concat({file, b});
    }
    files.set("items", file);
    ASSERT_TRUE(loadItemTable("items"));
    // Each item is registered once, including those whose base is 0. The count is asserted first
    // because the loop below indexes calls.
    ASSERT_EQ(skins.calls.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(findItem(100 + static_cast<int>(i))->speciesBase(), cases[i].base);
        EXPECT_EQ(skins.calls[i], (SkinCall{100 + static_cast<int32_t>(i), 5, 6, cases[i].base, 3}));
    }
}

TEST_F(TableTest, ItemWalkIsInIdOrder) {
    // The ids are out of order in the file and one is negative, so the walk must sort them as
    // signed numbers.
    files.set("items", concat({itemRecord(30), itemRecord(-2), itemRecord(7)}));
    loadItemTable("items");
    std::vector<int32_t> ids;
    forEachItem([&](const ItemData& it) {
        ids.push_back(it.id());
        return true;
    });
    EXPECT_EQ(ids, (std::vector<int32_t>{-2, 7, 30}));
}

TEST_F(TableTest, ItemNameFillingItsFieldIsReadToTheFieldOnly) {
    Bytes b = itemRecord(1);
    // The name fills all 256 bytes without a terminator. The id follows directly and its first
    // byte is 1, so an unbounded read would give at least 257 characters.
    std::fill(b.begin(), b.begin() + 256, 'a');
    files.set("items", b);
    loadItemTable("items");
    EXPECT_EQ(findItem(1)->name().size(), 256u);
    EXPECT_NE(findItemByName(std::string(256, 'a').c_str()), nullptr);
}

TEST_F(TableTest, ExtraItemFieldsAndFileSizes) {
    Bytes b(44, 0);
    put32(b, 0, 70123);
    putFloat(b, 4, 1.5f);
    put32(b, 8, 3);
    put32(b, 12, -4);
    put32(b, 16, 9);
    put32(b, 20, 100);
    put32(b, 24, 110);
    put32(b, 28, 120);
    put32(b, 32, 90);
    put32(b, 36, 180);
    put32(b, 40, 270);
    Bytes second = b;
    put32(second, 0, 70124);
    // 88 bytes hold two records; 100 bytes also two.
    files.set("x88", concat({b, second}));
    // The 12 bytes left over after two 44-byte records are too few for a third. They are ignored
    // and do not make the load fail.
    files.set("x100", concat({b, second, Bytes(12, 7)}));
    ASSERT_TRUE(loadExtraItemTable("x88"));
    const ExtraItemData* e = findExtraItem(70123);
    ASSERT_NE(e, nullptr);
    EXPECT_FLOAT_EQ(e->defaultScale(), 1.5f);
    EXPECT_EQ(e->grabSite(), 3);
    EXPECT_EQ(e->offsetX(), -4);
    EXPECT_EQ(e->offsetY(), 9);
    EXPECT_EQ(e->scaleX(), 100);
    EXPECT_EQ(e->scaleY(), 110);
    EXPECT_EQ(e->scaleZ(), 120);
    EXPECT_EQ(e->rotateX(), 90);
    EXPECT_EQ(e->rotateY(), 180);
    EXPECT_EQ(e->rotateZ(), 270);
    EXPECT_NE(findExtraItem(70124), nullptr);
    // The table is emptied in between, so that finding 70124 again can only come from the second
    // file.
    clearExtraItemTable();
    ASSERT_TRUE(loadExtraItemTable("x100"));
    EXPECT_NE(findExtraItem(70124), nullptr);
}

}  // namespace
