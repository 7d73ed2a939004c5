#include <gtest/gtest.h>

#include "platform/pcodepage.h"

namespace {

TEST(Codepage, RoundTripsKoreanIncludingExtendedSyllables) {
    struct Row {
        const char* utf8;
        const char* cp949;
    } rows[] = {
        {"가", "\xb0\xa1"},
        {"한글 abc", "\xc7\xd1\xb1\xdb abc"},
        {"햏", "\xc1\x64"},  // outside EUC-KR: only CP949 has it
        {"", ""},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(Platform::utf8ToCp949(r.utf8), r.cp949) << r.utf8;
        EXPECT_EQ(Platform::cp949ToUtf8(r.cp949), r.utf8) << r.utf8;
    }
}

TEST(Codepage, UnmappableAndInvalidBytesAreDroppedNotCutting) {
    // An emoji has no CP949 form: it goes, the rest stays.
    EXPECT_EQ(Platform::utf8ToCp949("a\xF0\x9F\x98\x80"
                                    "b가"),
              "ab\xb0\xa1");
    // Broken UTF-8 in the middle.
    EXPECT_EQ(Platform::utf8ToCp949("x\xC3y"), "xy");
    // A lone lead byte at the end and an invalid pair in the middle of CP949 text.
    EXPECT_EQ(Platform::cp949ToUtf8("\xb0\xa1z\xb0"), "가z");
    EXPECT_EQ(Platform::cp949ToUtf8("a\xff"
                                    "b"),
              "ab");
}

// Where a lost character would change the meaning (a pass phrase), the text converts whole or not at
// all: "ab<emoji>c<FF>d" must not come out as "abcd".
TEST(Codepage, WholeConversionRefusesAnyDroppedCharacter) {
    struct Row {
        const char* utf8;
        bool whole;
        const char* cp949;
    } rows[] = {
        {"\xED\x95\x9C\xEA\xB8\x80 abc", true, "\xc7\xd1\xb1\xdb abc"},
        {"\xED\x96\x8F", true, "\xc1\x64"},
        {"", true, ""},
        {"ab\xF0\x9F\x98\x80"
         "c\xFF"
         "d",
         false, ""},
        {"ab\xF0\x9F\x98\x80"
         "cd",
         false, ""},
        {"abc\xFF"
         "d",
         false, ""},
        {"abcd\xED\x95", false, ""},  // cut off at the end
        {"\xC3"
         "abcd",
         false, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.utf8);
        std::string out = "stale";
        EXPECT_EQ(Platform::utf8ToCp949Whole(r.utf8, out), r.whole);
        EXPECT_EQ(out, r.cp949);
    }
}

TEST(Codepage, PreviousBoundaryWalksFromTheStart) {
    std::string text =
        "a\xc1\x64"
        "b";  // a, 햏 (trail byte 0x64 looks like 'd'), b
    struct Row {
        size_t pos, expected;
    } rows[] = {{0, 0}, {1, 0}, {3, 1}, {4, 3}, {2, 1}, {99, 3}};
    for (const Row& r : rows) EXPECT_EQ(Platform::cp949PreviousBoundary(text, r.pos), r.expected) << r.pos;
    EXPECT_EQ(Platform::cp949CharLength(text, 1), 2u);
    EXPECT_EQ(Platform::cp949CharLength("\xb0", 0), 1u);
}

}  // namespace
