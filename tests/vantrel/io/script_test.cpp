/*
 * Checks the two script readers, ScriptFile and ConfigScriptFile, mostly on text handed over in
 * memory and once on an entry of an archive built on the spot. The first tests read raw lines and
 * pin down which are skipped, dropped or returned empty. The later ones read keyed values: each
 * read takes up where the one before stopped, so the calls have to follow the order of the lines
 * in the text. The archive is reached through the CVFSManager instance that the whole test program
 * shares.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "io_fixture.h"
#include "vantrel/io/vscript.h"

namespace {

using Vantrel::ConfigScriptFile;
using Vantrel::ScriptFile;

// Every line ScriptFile::readLine hands out, read with a buffer of `capacity` bytes.
std::vector<std::string> linesOf(const std::string& text, uint32_t capacity = 512) {
    ScriptFile s;
    EXPECT_TRUE(s.openMemory(text.data(), static_cast<uint32_t>(text.size())));
    std::vector<std::string> lines;
    // Filled with Z so that a line stored without its NUL cannot look right by luck.
    std::vector<char> buffer(capacity, 'Z');
    while (s.readLine(buffer.data(), capacity)) lines.push_back(buffer.data());
    // The end is reached even when a tail without LF was dropped, as with "one\ntwo".
    EXPECT_TRUE(s.atEnd());
    return lines;
}

TEST(ScriptFileLines, CommentsBlankLinesAndLineEnds) {
    struct Case {
        const char* label;
        std::string text;
        std::vector<std::string> lines;
    };
    // In the second case the middle "\r\n" gives no line: a CR alone counts as blank, though a CR
    // after text stays part of the line.
    const Case cases[] = {
        {"comments and blank lines", "# head\n\n\nfirst\n#x\n\nsecond\n", {"first", "second"}},
        {"CR stays in the line", "a\r\n\r\nb\r\n", {"a\r", "b\r"}},
        {"only the first byte makes a comment", " # data\nx # text\n", {" # data", "x # text"}},
        {"last line without LF is never returned", "one\ntwo", {"one"}},
        {"comment as the last line", "one\n# end", {"one"}},
        {"nothing", "", {}},
        {"only breaks and comments", "\n\r\n#a\n#b", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(linesOf(c.text), c.lines) << c.label;
}

TEST(ScriptFileLines, LongLinesAgainstTheBuffer) {
    const std::string l510(510, 'a'), l511(511, 'b'), l512(512, 'c');
    // A 512-byte buffer holds 511 bytes and the NUL: the 512-byte line is passed over and reads empty.
    EXPECT_EQ(linesOf(l510 + "\n" + l511 + "\n" + l512 + "\nafter\n"),
              (std::vector<std::string>{l510, l511, "", "after"}));
    // "abcd" needs five bytes with its NUL and reads empty; "abc" fills the four exactly. Blank
    // lines are skipped, so an empty result marks a line that did not fit.
    EXPECT_EQ(linesOf("abcd\nabc\n", 4), (std::vector<std::string>{"", "abc"}));

    ScriptFile s;
    std::string text = "skip\nkeep\n";
    ASSERT_TRUE(s.openMemory(text.data(), static_cast<uint32_t>(text.size())));
    // Without a buffer the call still succeeds and consumes "skip", so the next read must give
    // "keep".
    EXPECT_TRUE(s.readLine(nullptr, 0));
    char buffer[8];
    ASSERT_TRUE(s.readLine(buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "keep");
}

TEST(ScriptFileLines, ReopenStartsOverAndCountLinesKeepsTheCursor) {
    ScriptFile s;
    std::string first = "x\ny\nx\n", second = "z\n";
    ASSERT_TRUE(s.openMemory(first.data(), static_cast<uint32_t>(first.size())));
    char buffer[16];
    ASSERT_TRUE(s.readLine(buffer, sizeof buffer));
    // The rest of the text is "y\nx\n", which holds one "x"; a count from the start would give 2.
    EXPECT_EQ(s.countLines("x"), 1);  // from the cursor on
    EXPECT_EQ(s.cursor(), 1u);
    EXPECT_EQ(s.countLines(""), 0);
    EXPECT_EQ(s.countLines(std::string(512, 'x').c_str()), 0);

    // Opening again on an object in use drops the old text and its cursor, so "z" comes first and
    // nothing of `first` follows.
    ASSERT_TRUE(s.openMemory(second.data(), static_cast<uint32_t>(second.size())));
    EXPECT_EQ(s.cursor(), 0u);
    ASSERT_TRUE(s.readLine(buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "z");
    EXPECT_FALSE(s.readLine(buffer, sizeof buffer));

    // From the archive: a found entry replaces the old text, an absent one leaves the object empty.
    IoTest::ScratchFolder folder;
    std::string error;
    ASSERT_TRUE(VfsTool::writeArchive(folder.path(), {{"s/a.txt", "# c\nvalue\n"}}, &error)) << error;
    ASSERT_TRUE(Vantrel::CVFSManager::instance().open(folder.path()));
    // The entry was packed as "s/a.txt"; the upper-case name must find it as well.
    ASSERT_TRUE(s.open("S/A.TXT"));
    ASSERT_TRUE(s.readLine(buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "value");
    EXPECT_FALSE(s.open("s/none.txt"));
    EXPECT_EQ(s.size(), 0u);
    EXPECT_FALSE(s.readLine(buffer, sizeof buffer));
    // A plain TEST has no ArchiveTest::TearDown, so the shared manager is closed here, before
    // `folder` removes the archive's files.
    Vantrel::CVFSManager::instance().close();
}

// The caller owns the returned object; the tests put it straight into a unique_ptr.
ConfigScriptFile* config(const std::string& text) {
    auto* s = new ConfigScriptFile;
    EXPECT_TRUE(s->openMemory(text.data(), static_cast<uint32_t>(text.size())));
    return s;
}

// A read consumes its line whether or not the key matches, so leaving out or moving one call makes
// the later ones meet the wrong line. The comment line is passed over without a call of its own.
TEST(ConfigScriptFile, SingleValues) {
    std::unique_ptr<ConfigScriptFile> s(
        config("width\t 800\r\n"
               "fog 0.25\n"
               "# comment after a value line\n"
               "lonely\n"
               "after 3\n"
               "other 9\n"
               "  indented -12 trailing\n"
               " 5\n"
               "byte 4660\n"
               "big 123456789012345\n"));
    int value = 0;
    float f = 0;
    ASSERT_TRUE(s->readInt("width", &value, sizeof value));
    EXPECT_EQ(value, 800);
    ASSERT_TRUE(s->readFloat("fog", &f, sizeof f));
    EXPECT_FLOAT_EQ(f, 0.25f);
    EXPECT_FALSE(s->readInt("lonely", &value, sizeof value));  // a key alone has no value
    ASSERT_TRUE(s->readInt("after", &value, sizeof value));    // and the next call reads on
    EXPECT_EQ(value, 3);
    EXPECT_FALSE(s->readInt("Other", &value, sizeof value));  // keys are case-sensitive; line consumed
    // Blanks before the key and text after the number are both ignored.
    ASSERT_TRUE(s->readInt("indented", &value, sizeof value));
    EXPECT_EQ(value, -12);
    ASSERT_TRUE(s->readInt(nullptr, &value, sizeof value));  // no key: a leading blank makes 5 the value
    EXPECT_EQ(value, 5);
    // The preset shows which bytes were written: a size of 1 must leave the upper three at AA. The
    // expected value relies on a little-endian machine, where the low byte comes first.
    uint32_t low = 0xAAAAAAAA;
    ASSERT_TRUE(s->readInt("byte", &low, 1));  // only the low byte of 0x1234
    EXPECT_EQ(low, 0xAAAAAA34u);
    ASSERT_TRUE(s->readInt("big", &value, sizeof value));  // out of range: clamped
    EXPECT_EQ(value, 2147483647);
    EXPECT_FALSE(s->readInt("anything", &value, sizeof value));
}

TEST(ConfigScriptFile, ValueLists) {
    std::unique_ptr<ConfigScriptFile> s(
        config("five 1,2,3,4,5\n"
               "two 7, 8\r\n"
               "bytes 1,258,3\n"
               "floats 0.5,-1.25\n"
               "long 123456789012345678,6\n"
               "cut 0000000000015,-99999999999\n"));
    // The -1 entries show where writing stopped: the line has five values, but a count of 3 must
    // leave a[3] alone.
    int a[4] = {-1, -1, -1, -1};
    ASSERT_TRUE(s->readInts("five", a, sizeof(int), 3));
    EXPECT_EQ(std::vector<int>(a, a + 4), (std::vector<int>{1, 2, 3, -1}));
    int b[4] = {-1, -1, -1, -1};
    // Fewer values than asked for is still a success, and the surplus elements keep what they
    // held.
    ASSERT_TRUE(s->readInts("two", b, sizeof(int), 4));
    EXPECT_EQ(std::vector<int>(b, b + 4), (std::vector<int>{7, 8, -1, -1}));
    unsigned char c[4] = {9, 9, 9, 9};
    // With one-byte elements 258 (0x102) is stored as its low byte, 2.
    ASSERT_TRUE(s->readInts("bytes", c, 1, 3));
    EXPECT_EQ(std::vector<int>(c, c + 4), (std::vector<int>{1, 2, 3, 9}));
    float f[2] = {};
    ASSERT_TRUE(s->readFloats("floats", f, sizeof(float), 2));
    EXPECT_FLOAT_EQ(f[0], 0.5f);
    EXPECT_FLOAT_EQ(f[1], -1.25f);
    int d[2] = {};
    // Cut to 123456789012, the first value is still too big for an int and is clamped. The cut
    // does not spill into the next element, which reads as 6.
    ASSERT_TRUE(s->readInts("long", d, sizeof(int), 2));
    EXPECT_EQ(d[0], 2147483647);
    EXPECT_EQ(d[1], 6);
    // Each element is cut to 12 characters before it is converted.
    ASSERT_TRUE(s->readInts("cut", d, sizeof(int), 2));
    // The 13 characters "0000000000015" lose the final 5, which leaves 1. "-99999999999" has
    // exactly 12, so it stays whole and is clamped to the lowest int.
    EXPECT_EQ(d[0], 1);
    EXPECT_EQ(d[1], -2147483647 - 1);
}

TEST(ConfigScriptFile, QuotedStrings) {
    std::unique_ptr<ConfigScriptFile> s(
        config("names \"first one\" \"second\"\n"
               "half \"done\" \"open\n"
               "cut \"abcdefgh\"\n"
               "many \"a\" \"b\" \"c\"\n"
               "none\n"));
    // Three slots of six bytes in one block, passed as a flat pointer with the slot size. A slot
    // that still starts with Z was not written.
    char slots[3][6];
    std::memset(slots, 'Z', sizeof slots);
    ASSERT_TRUE(s->readStrings("names", &slots[0][0], 6, 3, '"'));
    EXPECT_STREQ(slots[0], "first");  // cut to the slot size minus one
    EXPECT_STREQ(slots[1], "secon");
    EXPECT_EQ(slots[2][0], 'Z');
    std::memset(slots, 'Z', sizeof slots);
    // The second quote is never closed, so it yields no string, but the first one is enough for
    // success.
    ASSERT_TRUE(s->readStrings("half", &slots[0][0], 6, 3, '"'));
    EXPECT_STREQ(slots[0], "done");
    EXPECT_EQ(slots[1][0], 'Z');
    ASSERT_TRUE(s->readStrings("cut", &slots[0][0], 6, 3, '"'));
    EXPECT_STREQ(slots[0], "abcde");
    std::memset(slots, 'Z', sizeof slots);
    ASSERT_TRUE(s->readStrings("many", &slots[0][0], 6, 2, '"'));
    EXPECT_STREQ(slots[1], "b");
    EXPECT_EQ(slots[2][0], 'Z');
    // With no quoted string the call fails, yet it empties the first slot, which held "a" from the
    // line before.
    EXPECT_FALSE(s->readStrings("none", &slots[0][0], 6, 2, '"'));
    EXPECT_STREQ(slots[0], "");
}

TEST(ConfigScriptFile, KeysAndTextSearch) {
    // The key must match in full and be followed by a blank, so neither "keys" nor "ke" passes for
    // "key".
    EXPECT_TRUE(ConfigScriptFile::matchKey("key value", "key"));
    EXPECT_TRUE(ConfigScriptFile::matchKey("key\tvalue", "key"));
    EXPECT_FALSE(ConfigScriptFile::matchKey("keys value", "key"));
    EXPECT_FALSE(ConfigScriptFile::matchKey("ke value", "key"));
    EXPECT_FALSE(ConfigScriptFile::matchKey("Key value", "key"));

    // A search that restarts after a partial match still finds "ab" in "aab".
    std::unique_ptr<ConfigScriptFile> s(config("xaab \t\n\nlevel 4\n"));
    // In "xaab" the second a breaks the match begun at the first and has to start a new one. The
    // blanks and the empty line after the match must not count as a line, or readInt would miss
    // "level".
    ASSERT_TRUE(s->findText("ab"));
    int value = 0;
    ASSERT_TRUE(s->readInt("level", &value, sizeof value));
    EXPECT_EQ(value, 4);
    EXPECT_FALSE(s->findText("missing"));
    EXPECT_FALSE(s->findText(std::string(40, 'x').c_str()));
    EXPECT_FALSE(s->findText(""));

    // Only texts shorter than the file are searched: the whole file as the text is not.
    std::unique_ptr<ConfigScriptFile> small(config("key 1"));
    EXPECT_TRUE(small->findText("key "));
    // This match starts at byte 1, inside the one just found, so a search does not continue from
    // where the last one ended.
    EXPECT_TRUE(small->findText("ey 1"));
    EXPECT_FALSE(small->findText("key 1"));
}

}  // namespace
