/*
 * Checks the string buffer's reading from streams, trimming, number parsing, comparison and
 * bounded formatting. The read calls replace the buffer's text while the append calls add to it,
 * and both leave the stream in a state the next call depends on. The tests therefore look at what
 * remains in the stream and at its flags as well as at the text. Cases that differ only in data
 * are kept in tables.
 */
#include <gtest/gtest.h>

#include <climits>
#include <sstream>
#include <string>

#include "tovask/tstring.h"

using Tovask::StringBuffer;

namespace {

TEST(StringBuffer, ReadLineTable) {
    // Lines of 63, 64 and 200 characters must all come back whole, with their line feed consumed.
    // An empty line fails the stream unless skip is set, in which case blank lines and leading
    // spaces are passed over first.
    struct Row {
        std::string input;
        bool skip;
        std::string expected;
        bool failed;
        std::string rest;  // what the stream holds after the read
    } rows[] = {
        {"first\nsecond\n", false, "first", false, "second\n"},
        {std::string(63, 'x') + "\nnext", false, std::string(63, 'x'), false, "next"},
        {std::string(64, 'y') + "\nnext", false, std::string(64, 'y'), false, "next"},
        {std::string(200, 'z') + "\nnext", false, std::string(200, 'z'), false, "next"},
        {"\nafter", false, "", true, ""},
        {"\n\n  after\nmore", true, "after", false, "more"},
        {"last line without feed", false, "last line without feed", false, ""},
        {"", false, "", true, ""},
    };
    for (const Row& r : rows) {
        std::istringstream in(r.input);
        // Starts with text in it to show that readLine replaces the content, also when nothing is
        // read.
        StringBuffer s("old");
        s.readLine(in, r.skip);
        EXPECT_EQ(s.str(), r.expected) << r.input;
        EXPECT_EQ(in.fail(), r.failed) << r.input;
        // The remainder is compared only for a stream that has not failed, so the rest column has
        // no effect in the failing rows. The buffer iterators keep white space, which formatted
        // reading would skip.
        if (!in.fail()) {
            std::string rest((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            EXPECT_EQ(rest, r.rest) << r.input;
        }
    }
}

TEST(StringBuffer, EmptyLineLeavesStreamFailedForLaterReads) {
    std::istringstream in("a\n\nb\n");
    StringBuffer s;
    s.readLine(in, false);
    EXPECT_EQ(s.str(), "a");
    s.readLine(in, false);
    EXPECT_TRUE(in.fail());
    // The failure from the empty line is never cleared, so this call gets nothing although b is
    // still unread.
    s.readLine(in, false);
    EXPECT_EQ(s.str(), "");
    EXPECT_TRUE(in.fail());
}

TEST(StringBuffer, AppendUntilKeepsTextInFront) {
    std::istringstream in("tail;more");
    StringBuffer s("head-");
    s.appendUntil(in, ';');
    EXPECT_EQ(s.str(), "head-tail");
    // The delimiter has been consumed without being stored, so the next character is the one
    // behind it.
    EXPECT_EQ(in.peek(), 'm');
    // The explicit length is needed because the constructor would otherwise stop at the embedded
    // zero.
    std::istringstream nul(std::string("abc\0def", 7));
    s.readToNul(nul);
    EXPECT_EQ(s.str(), "abc");
    // The delimiter never appears, so the read runs to the end of the stream and keeps what it
    // found.
    s.readUntil(nul, 'x');
    EXPECT_EQ(s.str(), "def");
}

TEST(StringBuffer, ReadWordLeavesWhiteSpaceBehind) {
    std::istringstream in("   ab\tcd");
    StringBuffer s;
    s.readWord(in);
    EXPECT_EQ(s.str(), "ab");
    EXPECT_EQ(in.peek(), '\t');
    s.readWord(in);
    EXPECT_EQ(s.str(), "cd");
    // With nothing left, the old word must be cleared and not stay behind as if it had been read
    // again.
    s.readWord(in);
    EXPECT_EQ(s.str(), "");
    EXPECT_TRUE(in.eof());
    // Bytes of Korean text are never white space.
    std::istringstream korean("\xc7\xd1\xb1\xdb x");
    // These bytes lie above 0x7f and are negative where char is signed, so a careless white-space
    // test could split the word.
    s.readWord(korean);
    EXPECT_EQ(s.str(), "\xc7\xd1\xb1\xdb");
}

TEST(StringBuffer, CountsAndAll) {
    std::istringstream in("0123456789");
    StringBuffer s;
    s.readCount(in, 4);
    EXPECT_EQ(s.str(), "0123");
    s.appendCount(in, 0);
    EXPECT_EQ(s.str(), "0123");
    s.appendCount(in, 100);  // more than is left: only what was left
    EXPECT_EQ(s.str(), "0123456789");

    std::string big(130, 'q');
    std::istringstream all(big);
    s.readAll(all);
    EXPECT_EQ(s.str(), big);
    EXPECT_TRUE(all.eof());
    s.assign("kept?");
    s.readAll(all);  // an ended stream gives nothing more
    EXPECT_EQ(s.str(), "");
}

TEST(StringBuffer, Trimming) {
    // Trimming takes off a whole run at one end and leaves the other end alone: a text of three
    // quotes becomes empty. For the lower-case operations c is unused.
    struct Row {
        const char* in;
        char op;  // r, R (char), l, L (char)
        char c;
        const char* out;
    } rows[] = {
        {"  a b \t\n", 'r', 0, "  a b"}, {"\"quoted\"\"", 'R', '"', "\"quoted"}, {"\"\"\"", 'R', '"', ""},
        {" \t a ", 'l', 0, "a "},        {"\"\"x\"", 'L', '"', "x\""},           {"", 'r', 0, ""},
    };
    for (const Row& r : rows) {
        StringBuffer s(r.in);
        switch (r.op) {
            case 'r':
                s.trimRight();
                break;
            case 'R':
                s.trimRightChar(r.c);
                break;
            case 'l':
                s.trimLeft();
                break;
            case 'L':
                s.trimLeftChar(r.c);
                break;
        }
        EXPECT_EQ(s.str(), r.out) << r.in;
    }
}

TEST(StringBuffer, Numbers) {
    struct Row {
        const char* text;
        int value;
    } rows[] = {
        {"42abc", 42},
        {"abc", 0},
        {"  -17", -17},
        {"", 0},
        {"99999999999", INT_MAX},
        {"-99999999999", INT_MIN},
        {"2147483647", INT_MAX},
        {"+5", 5},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(StringBuffer(r.text).toInt(), r.value) << r.text;
        // toLong is held to the same int limits, even where long is wider: 99999999999 must give
        // INT_MAX.
        EXPECT_EQ(StringBuffer(r.text).toLong(), r.value) << r.text;
    }
    EXPECT_FLOAT_EQ(StringBuffer("2.5x").toFloat(), 2.5f);
    EXPECT_FLOAT_EQ(StringBuffer("junk").toFloat(), 0.0f);
}

TEST(StringBuffer, EqualsIsExact) {
    StringBuffer s("abc");
    EXPECT_TRUE(s.equals("abc"));
    EXPECT_FALSE(s.equals("ab"));
    EXPECT_FALSE(s.equals("abcd"));
    EXPECT_FALSE(s.equals(nullptr));
    // Four characters with a zero in the middle: a comparison that stopped at the zero would
    // wrongly find it equal to "ab".
    StringBuffer withNul(std::string("ab\0c", 4));
    EXPECT_FALSE(withNul.equals("ab"));
}

TEST(StringBuffer, FormattingIsBounded) {
    EXPECT_EQ(StringBuffer::format("%d-%s", 7, "x").str(), "7-x");
    std::string longText(600, 'w');
    // The 600 characters are cut to 509 instead of overrunning the formatting space.
    EXPECT_EQ(Tovask::formatString("%s", longText.c_str()).size(), 509u);
    EXPECT_EQ(Tovask::formatString("%u|%f", 3u, 1.5), "3|1.500000");
    std::string s = "n=";
    Tovask::appendInt(s, -12);
    // Zero still has to produce a digit, so "n=" followed by -12 and 0 reads n=-120.
    Tovask::appendInt(s, 0);
    EXPECT_EQ(s, "n=-120");
}

}  // namespace
