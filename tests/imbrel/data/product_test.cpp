/*
 * Loads recipe scripts from memory and checks the products they leave behind, from script text
 * through item name lookup to the stored material and product ids. The fixture loads nine items
 * first, because names in a script resolve against the item table; each of its tests then hands a
 * script to load and looks products up by id. Both tables are global, so a test outside the
 * fixture has to clear them itself.
 */
#include "imbrel/data/product.h"
#include "imbrel/data/item.h"
#include "tablefixture.h"

namespace {

class ProductTest : public TableTest {
protected:
    void SetUp() override {
        TableTest::SetUp();
        Bytes file;
        const char* names[] = {"iron", "wood", "cloth", "\xBD\xC7", "gem", "oil", "salt", "sword", "bow"};
        int32_t id = 1;
        for (const char* n : names) {
            // A record is 1016 zeroed bytes with the name at 0 and the id at 256. Byte 1013, the
            // count of trailing entries, stays 0, so records can simply be joined.
            Bytes b(1016, 0);
            putStr(b, 0, n);
            // Ids follow the list: iron 1, wood 2, cloth 3, the Hangul name 4, gem 5, oil 6, salt
            // 7, sword 8, bow 9. The expected numbers in the tests rest on this order.
            put32(b, 256, id++);
            file = concat({file, b});
        }
        files.set("items", file);
        ASSERT_TRUE(loadItemTable("items"));
    }
    void load(std::string_view text) {
        files.setText("data/script/product.txt", text);
        EXPECT_TRUE(loadProductTable("data/script/product.txt"));
    }
};

TEST_F(ProductTest, MaterialsAndProductByItemName) {
    TraceCapture trace;
    load(
        "# recipes\n"
        "BEGIN\nID 10\nSTUFF \"iron\" \"wood\" \"\xBD\xC7\"\nPRODUCT \"sword\"\nEND\n"
        "BEGIN\nID 11\nSTUFF \"iron\" \"unknown\" \"wood\"\nPRODUCT \"bow\"\nEND\n"
        "BEGIN\nID 12\nSTUFF \"iron\" \"wood\" \"cloth\" \"\xBD\xC7\" \"gem\" \"oil\" \"salt\"\nPRODUCT "
        "\"nothing\"\nEND\n"
        "BEGIN\r\nID 13\r\nSTUFF \"gem\"\r\nPRODUCT \"bow\"\r\nEND\r\n");
    const Product* p = findProduct(10);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->materialCount, 3);
    EXPECT_EQ(p->materials, (std::array<int32_t, 6>{1, 2, 4, 0, 0, 0}));
    EXPECT_EQ(p->produced, 8);
    // Three names, the second unknown: one material.
    ASSERT_NE(findProduct(11), nullptr);
    // The list ends at the unknown name: wood after it is item 2, yet slot 1 stays 0.
    EXPECT_EQ(findProduct(11)->materialCount, 1);
    EXPECT_EQ(findProduct(11)->materials[1], 0);
    EXPECT_EQ(findProduct(11)->produced, 9);
    // Seven names: the first six; an unknown product keeps 0.
    EXPECT_EQ(findProduct(12)->materialCount, 6);
    EXPECT_EQ(findProduct(12)->materials, (std::array<int32_t, 6>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(findProduct(12)->produced, 0);
    // CR LF line ends: the id still converts.
    ASSERT_NE(findProduct(13), nullptr);
    EXPECT_EQ(findProduct(13)->materials[0], 5);
    EXPECT_EQ(productCount(), 4u);
    EXPECT_TRUE(trace.traced("'unknown'"));
    EXPECT_TRUE(trace.traced("'nothing'"));
}

TEST_F(ProductTest, AShorterBlockForAnIdClearsTheEarlierMaterials) {
    // The lines around a block need not be spelled BEGIN and END; B and E serve as well.
    load(
        "B\nID 5\nSTUFF \"iron\" \"wood\" \"cloth\"\nPRODUCT \"sword\"\nE\n"
        "B\nID 5\nSTUFF \"gem\"\nPRODUCT \"unknown\"\nE\n");
    const Product* p = findProduct(5);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->materialCount, 1);
    EXPECT_EQ(p->materials, (std::array<int32_t, 6>{5, 0, 0, 0, 0, 0}));
    EXPECT_EQ(p->produced, 8);  // an unknown product leaves the earlier one
}

TEST_F(ProductTest, ABlockWithoutIdIsSkippedAndLogged) {
    TraceCapture trace;
    load(
        "B\nID 5\nSTUFF \"iron\"\nPRODUCT \"sword\"\nE\n"
        "B\nNUMBER 5\nSTUFF \"gem\" \"oil\"\nPRODUCT \"bow\"\nE\n"
        "B\nID 6\nSTUFF \"wood\"\nPRODUCT \"bow\"\nE\n");
    ASSERT_NE(findProduct(5), nullptr);
    EXPECT_EQ(findProduct(5)->materials[0], 1);
    EXPECT_EQ(findProduct(5)->produced, 8);
    // Gem and oil from the skipped block do not reach product 5, which keeps its one material.
    EXPECT_EQ(findProduct(5)->materialCount, 1);
    ASSERT_NE(findProduct(6), nullptr);  // the block after it is read normally
    EXPECT_EQ(findProduct(6)->materials[0], 2);
    EXPECT_EQ(productCount(), 2u);
    EXPECT_TRUE(trace.logged("product block 2 has no ID line"));
}

TEST_F(ProductTest, MissingEmptyAndUnterminatedFiles) {
    EXPECT_FALSE(loadProductTable("data/script/product.txt"));
    EXPECT_EQ(findProduct(1), nullptr);
    load("");
    EXPECT_EQ(productCount(), 0u);
    // The last line has no LF: the block's closing line is never read, the block itself is.
    load("B\nID 7\nSTUFF \"iron\"\nPRODUCT \"sword\"\nE");
    ASSERT_NE(findProduct(7), nullptr);
    EXPECT_EQ(findProduct(7)->produced, 8);
}

TEST(ProductParse, WithoutAnItemTableNoNameResolves) {
    // Without the fixture, an item table left by an earlier test could still resolve iron, so it
    // is dropped first.
    clearGameTables();
    const char text[] = "B\nID 3\nSTUFF \"iron\"\nPRODUCT \"sword\"\nE\n";
    // sizeof also counts the closing NUL, which is not script text. The result 1 is the single
    // block, stored although neither name resolved.
    EXPECT_EQ(parseProductTable(text, sizeof text - 1), 1);
    ASSERT_NE(findProduct(3), nullptr);
    EXPECT_EQ(findProduct(3)->materialCount, 0);
    EXPECT_EQ(findProduct(3)->produced, 0);
    clearGameTables();
}

}  // namespace
