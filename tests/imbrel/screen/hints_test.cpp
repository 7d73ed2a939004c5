// The control-hint file and the hint box: counts checked against the bytes, lines kept within their
// fields, and where the box goes for one and two lines, left of the mouse for the menu bar.
#include <gtest/gtest.h>

#include <cstring>

#include "imbrel/screen/controlhints.h"

namespace {

// Builds the bytes of a hint file in memory: a 4-byte count, then the records one after another.
// The count is written as given, not taken from the records, so a test can make the two disagree.
std::vector<uint8_t> hintFile(int32_t count, const std::vector<ControlHintRecord>& records,
                              const char* fullLine1 = nullptr) {
    // The zero fill is what ends a line shorter than its 30-byte field; nothing below writes a
    // terminator.
    std::vector<uint8_t> b(4 + records.size() * CONTROL_HINT_RECORD_SIZE, 0);
    auto put32 = [&b](size_t at, int32_t v) {
        // Low byte first. Going through uint32_t makes a count of -1 come out as four 0xFF bytes.
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
    };
    put32(0, count);
    for (size_t i = 0; i < records.size(); ++i) {
        const size_t at = 4 + i * CONTROL_HINT_RECORD_SIZE;
        put32(at, records[i].controlId);
        put32(at + 4, records[i].windowKind);
        std::memcpy(&b[at + 8], records[i].line1.data(), std::min<size_t>(records[i].line1.size(), 30));
        std::memcpy(&b[at + 38], records[i].line2.data(), std::min<size_t>(records[i].line2.size(), 30));
        if (fullLine1) std::memcpy(&b[at + 8], fullLine1, 30);
    }
    return b;
}

TEST(ControlHints, CountsAreCheckedAgainstTheBytes) {
    const std::vector<ControlHintRecord> two = {{4001, 2, "bag", "(I)"}, {7, 3, "slot", ""}};
    struct Case {
        const char* name;
        int32_t count;
        // The smaller of the count and the records present, or 0 when the count is negative.
        size_t kept;
    } cases[] = {
        {"as many as there are", 2, 2},     {"fewer than there are", 1, 1},
        {"more than there are", 1000, 2},   {"negative", -1, 0},
        {"the largest int", 0x7FFFFFFF, 2},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> bytes = hintFile(c.count, two);
        const auto records = parseControlHints(bytes.data(), bytes.size());
        ASSERT_TRUE(records) << c.name;
        EXPECT_EQ(records->size(), c.kept) << c.name;
    }
    // A cut record is not read: 2 whole records and half of a third.
    std::vector<uint8_t> cut = hintFile(3, {two[0], two[1], two[1]});
    // Three records take 4 + 3 * 68 = 208 bytes. Dropping 34 leaves 174, while the count still
    // says 3.
    cut.resize(cut.size() - 34);
    EXPECT_EQ(parseControlHints(cut.data(), cut.size())->size(), 2u);
    // Too short for the count itself, which gives no result at all; the negative count above still
    // gives a list, an empty one.
    const uint8_t three[3] = {1, 0, 0};
    EXPECT_FALSE(parseControlHints(three, 3));
}

TEST(ControlHints, LinesFillingTheirFieldAreCutThere) {
    const std::vector<uint8_t> bytes = hintFile(1, {{1, 2, "", "second"}}, "abcdefghijklmnopqrstuvwxyz0123");
    const auto records = parseControlHints(bytes.data(), bytes.size());
    ASSERT_EQ(records->size(), 1u);
    EXPECT_EQ((*records)[0].line1, "abcdefghijklmnopqrstuvwxyz0123");
    EXPECT_EQ((*records)[0].line2, "second");
    // The width is 6 per character: 30 * 6 = 180.
    EXPECT_EQ(layoutControlHint((*records)[0], 100, 100).width, 180);
}

TEST(ControlHints, TheBoxFollowsTheLongerLineAndSitsLeftOfTheMenuBar) {
    struct Case {
        const char* name;
        ControlHintRecord record;
        // For a mouse at (300, 200) the box starts 20 above it and grows by 15 per line. Text is
        // inset by 5 both ways, but for the menu bar the box moves left by its width (300 - 48 =
        // 252) and the text loses its sideways inset.
        ControlHintLayout expected;
    } cases[] = {
        {"two lines", {10, 3, "abcd", "abcdefgh"}, {300, 180, 48, 30, 305, 185, 305, 200, true}},
        {"one line", {10, 3, "abcd", ""}, {300, 180, 24, 15, 305, 185, 305, 200, false}},
        {"menu bar, two lines", {4000, 2, "abcdefgh", "ab"}, {252, 180, 48, 30, 252, 185, 252, 200, true}},
        {"menu bar, one line", {4012, 2, "abcd", ""}, {276, 180, 24, 15, 276, 185, 276, 200, false}},
        {"just past the menu bar", {4013, 2, "abcd", ""}, {300, 180, 24, 15, 305, 185, 305, 200, false}},
    };
    for (const Case& c : cases) {
        const ControlHintLayout l = layoutControlHint(c.record, 300, 200);
        const ControlHintLayout& e = c.expected;
        // Compared as one list, so a failure shows all nine values together; twoLines becomes 0 or
        // 1.
        EXPECT_EQ(std::vector<int>({l.backgroundX, l.backgroundY, l.width, l.height, l.line1X, l.line1Y,
                                    l.line2X, l.line2Y, l.twoLines}),
                  std::vector<int>({e.backgroundX, e.backgroundY, e.width, e.height, e.line1X, e.line1Y,
                                    e.line2X, e.line2Y, e.twoLines}))
            << c.name;
    }
    // Control ids repeat between windows, so a hint is found by window kind and id together.
    const std::vector<ControlHintRecord> records = {{5, 2, "menu", ""}, {5, 3, "bag", ""}};
    EXPECT_EQ(findControlHint(records, 3, 5)->line1, "bag");
    EXPECT_EQ(findControlHint(records, 4, 5), nullptr);
}

}  // namespace
