// The notice and dialog tables as the data builder writes them, and hostile ones.
#include <gtest/gtest.h>

#include <string>

#include "imbrel/screen/noticetables.h"
#include "screenfixture.h"
#include "tools/mkdata/mkdata_lib.h"

namespace {

// Uses EXPECT rather than ASSERT because gtest's ASSERT macros return without a value and so can't
// stand in a function that returns one. A failed build prints the builder's message, and the
// caller goes on with whatever bytes came out.
std::vector<uint8_t> buildNoticeTable(const char* table, const std::string& source) {
    std::vector<uint8_t> out;
    std::string error;
    EXPECT_TRUE(MkData::buildTable(table, source, out, &error)) << error;
    return out;
}

// The builder writes no negative count: the count word patched afterwards.
std::vector<uint8_t> withNoticeCount(std::vector<uint8_t> bytes, int32_t count) {
    // Lowest byte first. The cast to unsigned comes before the shift so that a negative count
    // shifts as plain bits: -1 becomes four 0xFF bytes. The table must already hold its four count
    // bytes.
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(static_cast<uint32_t>(count) >> (8 * i));
    return bytes;
}

}  // namespace

TEST(NoticeTables, ReadWhatTheBuilderWrites) {
    std::vector<uint8_t> info = buildNoticeTable("errorinfo",
                                                 "[record]\nid = 401\nflag = 3\ntext = \"hold\"\n"
                                                 "[record]\nid = 1112\ntext = \"\\xB0\\xA1bye\"\n");
    // A four-byte count, then 58 bytes a record: 8 before the text and 50 for the text, 120 in
    // all.
    ASSERT_EQ(4u + 2 * 58, info.size());
    std::vector<NoticeRecord> notices;
    ASSERT_TRUE(parseErrorInfo(info.data(), info.size(), notices));
    ASSERT_EQ(2u, notices.size());
    EXPECT_EQ(401, notices[0].id);
    EXPECT_EQ(3, notices[0].flag);
    EXPECT_EQ("hold", notices[0].text);
    // The literal is split because a C++ hex escape takes every hex digit that follows, and the b
    // of "bye" is one.
    EXPECT_EQ(
        "\xB0\xA1"
        "bye",
        notices[1].text);

    std::vector<uint8_t> msg = buildNoticeTable("msginfo",
                                                "[record]\nid = 103\nbuttons = 1\nline1 = \"sell\"\n"
                                                "line2 = \"sure?\"\n[record]\nid = 7\nbuttons = 2\n");
    // This table has no count word: 136 bytes a record, 8 and then two lines of 64, so the size
    // alone tells how many there are.
    ASSERT_EQ(2 * 136u, msg.size());
    std::vector<DialogRecord> dialogs;
    parseMsgInfo(msg.data(), msg.size(), dialogs);
    ASSERT_EQ(2u, dialogs.size());
    EXPECT_EQ(103, dialogs[0].id);
    EXPECT_EQ(1, dialogs[0].buttons);
    EXPECT_EQ("sell", dialogs[0].line1);
    EXPECT_EQ("sure?", dialogs[0].line2);
    EXPECT_EQ(2, dialogs[1].buttons);
    EXPECT_EQ("", dialogs[1].line1);
}

TEST(NoticeTables, HostileTablesReadOnlyWhatIsThere) {
    const std::string two = "[record]\nid = 1\n[record]\nid = 2\n";
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool ok;
        size_t records;
    } cases[] = {
        {"empty", {}, false, 0},
        {"count cut", {1, 0}, false, 0},
        {"count -1", withNoticeCount(buildNoticeTable("errorinfo", two), -1), true, 0},
        {"count past the end", buildNoticeTable("errorinfo", "@count 1000000\n" + two), true, 2},
        {"huge count, no records", {0xFF, 0xFF, 0xFF, 0x7F}, true, 0},
        {"count below the records", buildNoticeTable("errorinfo", "@count 1\n" + two), true, 1},
    };
    for (Case& c : cases) {
        std::vector<NoticeRecord> out;
        // The result is false only where the four count bytes are not all there. Otherwise the
        // smaller of the count and the records present decides: 1000000 over two records gives 2,
        // 1 over two gives 1, and -1 gives none.
        EXPECT_EQ(c.ok, parseErrorInfo(c.bytes.data(), c.bytes.size(), out)) << c.name;
        EXPECT_EQ(c.records, out.size()) << c.name;
    }

    // A text filling its whole field ends at the field, not in the next record.
    std::vector<uint8_t> full = buildNoticeTable("errorinfo", two);
    // The text starts at byte 12, after the count and the record's first 8 bytes, and fills up to
    // byte 61. The next record's id begins at byte 62, so no NUL stands between them.
    for (size_t i = 0; i < 50; ++i) full[4 + 8 + i] = 'a';
    std::vector<NoticeRecord> out;
    ASSERT_TRUE(parseErrorInfo(full.data(), full.size(), out));
    EXPECT_EQ(std::string(50, 'a'), out[0].text);
    EXPECT_EQ(2, out[1].id);

    std::vector<uint8_t> msg(200, 'x');
    std::vector<DialogRecord> dialogs;
    parseMsgInfo(msg.data(), msg.size(), dialogs);
    ASSERT_EQ(1u, dialogs.size());  // the 64 bytes past the first record are dropped
    EXPECT_EQ(std::string(64, 'x'), dialogs[0].line1);
    EXPECT_EQ(std::string(64, 'x'), dialogs[0].line2);
}
