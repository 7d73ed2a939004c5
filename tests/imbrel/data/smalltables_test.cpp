/*
 * Checks five small lookups: help topics, emoticons, text commands by link key, chivalry names and
 * upgrades. Most tests build records byte by byte, put them in the in-memory file store, load them
 * and query the result; the text command test instead registers a fake table that the search
 * walks. Records are often written out of id order or with repeated keys, because the order of a
 * walk decides which record a search returns. Hooks such as the server number source are global
 * and are taken back after use.
 */
#include "imbrel/data/smalltables.h"
#include "imbrel/data/tablehooks.h"
#include "tablefixture.h"

namespace {

// The title has bytes 23 to 62. After it come 24 lines of 64 bytes from 63 to 1598, then 24 colour
// bytes from 1599 to 1622.
Bytes helpRecord(int32_t id, const char* title = "") {
    Bytes b(1624, 0);
    put32(b, 0, id);
    putStr(b, 23, title);
    return b;
}

TEST_F(TableTest, HelpFieldsReadFromTheirBytePositions) {
    Bytes b = helpRecord(12, "\xB9\xAB\xB0\xF8 (\xB4\xDC\xC3\xE0\xC5\xB0 S)");
    put32(b, 4, 0);
    put8(b, 8, 13);
    put32(b, 12, 1);
    // Class flags are bytes at 16 + class: 17 is class 1 and 20 is class 4.
    put8(b, 17, 1);
    put8(b, 20, 1);
    put8(b, 21, 10);
    put8(b, 22, 1);
    putStr(b, 63, "first line");
    putStr(b, 63 + 64 * 23, "last line");
    put8(b, 1599, 3);
    put8(b, 1599 + 23, 7);
    files.set("helps", b);
    ASSERT_TRUE(loadHelpTable("helps"));
    const HelpData* h = findHelp(12);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(findHelpByTitle("\xB9\xAB\xB0\xF8 (\xB4\xDC\xC3\xE0\xC5\xB0 S)"), h);
    EXPECT_EQ(h->linkedTopic(), 13);
    EXPECT_EQ(h->parentTopic(), 1);
    EXPECT_EQ(h->classFlag(1), 1);
    EXPECT_EQ(h->classFlag(4), 1);
    EXPECT_EQ(h->classFlag(2), 0);
    EXPECT_EQ(h->level(), 10);
    EXPECT_EQ(h->listed(), 1);
    EXPECT_EQ(h->line(0), "first line");
    EXPECT_EQ(h->line(23), "last line");
    EXPECT_EQ(h->lineColour(0), 3);
    EXPECT_EQ(h->lineColour(23), 7);
    // Both parts must match: the class flag has to be set and the level equal. Class 2 fails on
    // its flag, level 11 on the level.
    EXPECT_EQ(findLevelUpHelp(4, 10), h);
    EXPECT_EQ(findLevelUpHelp(2, 10), nullptr);
    EXPECT_EQ(findLevelUpHelp(4, 11), nullptr);
}

TEST_F(TableTest, HelpIndexFiltersAndStopsAtThirty) {
    Bytes file = concat({helpRecord(0), helpRecord(1)});
    put8(file, 22, 1);         // topic 0 listed: still left out
    put8(file, 1624 + 22, 1);  // topic 1 (the index page) listed: left out
    // This topic has its listed byte set, but the nonzero value at offset 4 still keeps it out of
    // the index.
    Bytes unlisted = helpRecord(2);
    put32(unlisted, 4, 1);
    put8(unlisted, 22, 1);
    Bytes notFlagged = helpRecord(3);
    file = concat({file, unlisted, notFlagged});
    for (int id = 40; id > 4; --id) {  // 36 listed topics, written out of order
        Bytes b = helpRecord(id, ("topic " + std::to_string(id)).c_str());
        put8(b, 22, 1);
        file = concat({file, b});
    }
    files.set("helps", file);
    ASSERT_TRUE(loadHelpTable("helps"));
    std::vector<const HelpData*> index = helpIndex();
    ASSERT_EQ(index.size(), 30u);
    // The index runs in id order and not in file order: it starts at 5 and its thirtieth topic is
    // 34, although 40 was written first.
    EXPECT_EQ(index.front()->id(), 5);
    EXPECT_EQ(index.back()->id(), 34);
    EXPECT_EQ(countListedTopics(), 36);  // counted past the index's thirty
    clearHelpTable();
    EXPECT_TRUE(helpIndex().empty());
    EXPECT_EQ(countListedTopics(), 0);
}

Bytes emoteRecord(int32_t id, uint8_t category, int32_t button, int32_t link) {
    Bytes b(40, 0);
    put32(b, 0, id);
    put8(b, 4, category);
    put32(b, 8, button);
    put32(b, 12, link);
    return b;
}

TEST_F(TableTest, EmoteFieldsLinkKeysAndCategoryCounts) {
    Bytes first = emoteRecord(5, 1, 30, 44);
    for (int i = 0; i < 6; ++i) put32(first, 16 + 4 * i, 100 + i);
    Bytes file =
        concat({first, emoteRecord(3, 0, 31, 0), emoteRecord(9, 1, 29, 44), emoteRecord(7, 2, 32, 300)});
    for (int i = 0; i < 300; ++i) file = concat({file, emoteRecord(1000 + i, 2, 1000 + i, 0)});
    files.set("emoticon", file);
    TraceCapture trace;
    ASSERT_TRUE(loadEmoticonTable("emoticon"));
    EXPECT_TRUE(trace.traced("id[5] category[1] relatedSort[30]"));
    const EmoticonAssist* e = findEmoticon(5);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->x(), 100);
    EXPECT_EQ(e->y(), 101);
    EXPECT_EQ(e->iconX(), 102);
    EXPECT_EQ(e->iconY(), 103);
    EXPECT_EQ(e->labelX(), 104);
    EXPECT_EQ(e->labelY(), 105);
    EXPECT_EQ(findEmoticonByButton(30), e);

    struct Case {
        int32_t key;
        int32_t id;  // 0: none
    };
    // Key 0 never matches; 300 is searched as 44 and finds the first in id order (5, not 9); a record
    // whose own link key is 300 can never be found.
    const Case cases[] = {{0, 0}, {44, 5}, {300, 5}, {556, 5}, {1, 0}, {-212, 5}};
    // 556 is 2 * 256 + 44 and -212 is 44 - 256, so both reduce to the byte 44. No record has id 0,
    // which leaves 0 free to mean not found.
    for (const Case& c : cases) {
        const EmoticonAssist* found = findEmoticonByLinkKey(c.key);
        EXPECT_EQ(found ? found->id() : 0, c.id) << c.key;
    }
    EXPECT_EQ(countEmoticonsInCategory(1), 2);
    EXPECT_EQ(countEmoticonsInCategory(0), 1);
    EXPECT_EQ(countEmoticonsInCategory(2), 301);  // no wrap at 256
    EXPECT_EQ(countEmoticonsInCategory(258), 301);
    std::vector<int32_t> buttons;
    forEachEmoticonByButton([&](const EmoticonAssist& a) {
        buttons.push_back(a.button());
        // Returning false ends the walk, here once the fourth button is stored. The buttons arrive
        // ascending although the file holds 30, 31, 29, 32.
        return buttons.size() < 4;
    });
    EXPECT_EQ(buttons, (std::vector<int32_t>{29, 30, 31, 32}));
    clearEmoticonTable();
    EXPECT_EQ(findEmoticonByLinkKey(44), nullptr);
    EXPECT_EQ(countEmoticonsInCategory(2), 0);
}

// Registers itself as the text command table for as long as it lives, so a test should hold one at
// a time. The destructor withdraws the pointer before the records go away.
class FakeTextCommands : public TextCommandRecords {
public:
    FakeTextCommands() { setTextCommandRecords(this); }
    ~FakeTextCommands() override { setTextCommandRecords(nullptr); }
    // Records are visited in the order they were added, so a test must add them by ascending id to
    // keep the promise in the name.
    bool forEachInIdOrder(const std::function<bool(const uint8_t*)>& visit) const override {
        for (const Bytes& r : records)
            if (!visit(r.data())) break;
        return true;
    }
    void add(int32_t id, const char* word, int32_t link) {
        Bytes b(52, 0);
        put32(b, 0, id);
        putStr(b, 4, word);
        put32(b, 48, link);
        records.push_back(b);
    }
    std::vector<Bytes> records;
};

TEST(TextCommandLinkKey, SearchesTheTextCommandTableByByteKey) {
    EXPECT_EQ(findTextCommandByLinkKey(1), nullptr);  // no table
    FakeTextCommands table;
    table.add(1, "/a", 0);
    table.add(2, "/b", 44);
    table.add(3, "/c", 44);
    EXPECT_EQ(findTextCommandByLinkKey(0), nullptr);
    // 300 reduces to 44, which records 2 and 3 both carry; the walk returns the first.
    ASSERT_NE(findTextCommandByLinkKey(300), nullptr);
    EXPECT_STREQ(reinterpret_cast<const char*>(findTextCommandByLinkKey(300) + 4), "/b");
    EXPECT_EQ(findTextCommandByLinkKey(45), nullptr);
}

Bytes chivalryRecord(int32_t actor, int32_t server, std::string_view name) {
    Bytes b(52, 0);
    put32(b, 4, actor);
    put32(b, 8, server);
    putStr(b, 12, name);
    return b;
}

TEST_F(TableTest, ChivalryKeepsTheCurrentServerOnly) {
    // The server number filters records while loading: with 2 as the current server, those of
    // servers 1 and 3 are dropped.
    setGameServerNumberSource([] { return 2; });
    std::string fullName(40, 'n');  // fills the last field of the record: no NUL
    files.set("chivalry", concat({chivalryRecord(10, 1, "one"), chivalryRecord(20, 2, "two"),
                                  chivalryRecord(20, 2, "dup"), chivalryRecord(30, 2, fullName),
                                  chivalryRecord(40, 3, "three")}));
    TraceCapture trace;
    ASSERT_TRUE(loadChivalryTable("chivalry"));
    // The source is removed before the lookups, which therefore work from the loaded records
    // alone.
    setGameServerNumberSource(nullptr);
    EXPECT_EQ(findChivalry(10), nullptr);
    EXPECT_EQ(findChivalry(40), nullptr);
    ASSERT_NE(findChivalry(20), nullptr);
    EXPECT_EQ(findChivalry(20)->name(), "two");
    // Two records share actor 20. The id lookup keeps the first, yet the second can still be found
    // by its own name.
    EXPECT_NE(findChivalryByName("dup"), nullptr);
    ASSERT_NE(findChivalry(30), nullptr);
    // The name starts at 12 and 12 + 40 = 52 is the record's end, so the reader has to stop at the
    // field width.
    EXPECT_EQ(findChivalry(30)->name(), fullName);
    EXPECT_EQ(findChivalryByName(fullName), findChivalry(30));
    EXPECT_TRUE(trace.traced("serverID[1][2]"));
    EXPECT_TRUE(trace.traced("ACTOR ID[20]\tNAME[dup]"));
}

Bytes upgradeRecord(int32_t id, int32_t item, int32_t material, int32_t form) {
    Bytes b(44, 0);
    put32(b, 0, id);
    put32(b, 4, item);
    put32(b, 8, material);
    put32(b, 36, form);
    return b;
}

TEST_F(TableTest, UpgradeLookupByMaterialAndItem) {
    files.set("upgrades", concat({upgradeRecord(3, 100, 501, 2), upgradeRecord(1, 100, 500, 0),
                                  upgradeRecord(2, 100, 501, 0), upgradeRecord(4, 200, 600, 0)}));
    ASSERT_TRUE(loadUpgradeTable("upgrades"));
    EXPECT_EQ(findUpgrade(3)->minForm(), 2);
    EXPECT_EQ(findUpgrade(3)->item(), 100);
    EXPECT_EQ(findUpgrade(3)->material(), 501);
    struct Case {
        int32_t material, item, id, lastMaterial;
    };
    // Walked in id order: 1 (100, 500), 2 (100, 501), 3 (100, 501), 4 (200, 600).
    const Case cases[] = {
        {501, 100, 2, 501}, {500, 100, 1, 501}, {600, 100, -1, 501}, {600, 200, 4, 600}, {1, 999, -1, -7},
    };
    for (const Case& c : cases) {
        // -7 is a marker that no record holds. It survives only when no record has the item, as
        // with item 999.
        int32_t last = -7;
        // The result is the first record matching both keys, but the walk goes on: last receives
        // the material of the final record with that item. Material 500 for item 100 gives id 1
        // and still leaves 501, from record 3. Material 600 finds no match there and returns -1,
        // again with 501.
        EXPECT_EQ(findUpgradeFor(c.material, c.item, &last), c.id) << c.material << "/" << c.item;
        EXPECT_EQ(last, c.lastMaterial) << c.material << "/" << c.item;
    }
}

}  // namespace
