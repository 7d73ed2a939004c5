// The chat word filter over lists built in memory and read from a test archive.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "korean_text.h"
#include "platform/pcodepage.h"
#include "tools/vfs/vfs_lib.h"
#include "tovask/tlog.h"
#include "vantrel/gui/vcursefilter.h"
#include "vantrel/io/vvfs.h"

using Vantrel::CurseFilter;

namespace {

struct LogCapture : Tovask::LogSink {
    std::vector<std::string> lines;
    void write(const char*, int, const char* text, int length) override {
        lines.emplace_back(text, length < 0 ? std::strlen(text) : static_cast<size_t>(length));
    }
};

CurseFilter& loaded(const std::string& list) {
    CurseFilter& f = CurseFilter::instance();
    f.loadFromMemory(list.data(), list.size());
    return f;
}

}  // namespace

TEST(CurseFilter, ContainsTable) {
    // 욕 is BF E5: a lead byte of the range the filler rule once mistook for a Japanese lead, so
    // "욕_설" kept its "_" and slipped past. 0x81 0x5E is an extended syllable whose trail is "^".
    const std::string list = "ab\tcd\n" + k("욕설") + "\t**\n!\t\n\x81\x5E\tq\n\xA1\x41\tz\n";
    struct Case {
        std::string text;
        bool found;
    } cases[] = {
        {"a b", true},
        {"a.b", true},
        {"a-b:", true},
        {"_a^b_", true},
        {"AB", false},  // byte-exact
        {k("욕설"), true},
        {k("욕_설"), true},
        {k("욕^ 설"), true},
        {k("욕x설"), false},
        {"!ab", true},            // one-byte word with two bytes left
        {"zz!", false},           // a one-byte word as the very last byte is not matched
        {"\x81\x5E", true},       // a trail byte that equals a filler byte stays part of its character
        {"\xB0\xA1\x41", false},  // the word would start on the trail byte of 가
        {"", false},
    };
    CurseFilter& f = loaded(list);
    for (const Case& c : cases)
        EXPECT_EQ(c.found, f.contains(c.text.c_str())) << Platform::cp949ToUtf8(c.text);
    EXPECT_FALSE(f.contains(nullptr));
}

TEST(CurseFilter, LoadSkipsCommentsEmptyLinesAndWordlessLines) {
    LogCapture log;
    CurseFilter& f = loaded("; comment\r\n$ also\r\n\r\n\t\nfoo\tbar\r\n");
    EXPECT_EQ(std::string("foo\tbar\n"), f.list());
    EXPECT_FALSE(f.contains("hello, world"));
    EXPECT_TRUE(f.contains("f o o"));
    int skipped = 0;
    for (const auto& l : log.lines) skipped += l.find("without a word") != std::string::npos;
    EXPECT_EQ(1, skipped);

    CurseFilter& g = loaded("; only\n$ comments\n");
    EXPECT_EQ(0u, g.listSize());
    EXPECT_FALSE(g.contains("anything"));
}

TEST(CurseFilter, ListFillsTheBufferAndStopsWithItsTerminator) {
    std::string list;
    for (int i = 0; i < 5000; ++i) list += "w" + std::to_string(i) + "\tr\n";
    list += "tail\tr\n";
    CurseFilter& f = loaded(list);
    EXPECT_EQ(CurseFilter::BUFFER_SIZE - 1, f.listSize());
    EXPECT_EQ(CurseFilter::BUFFER_SIZE - 1, std::strlen(f.list()));
    EXPECT_TRUE(f.contains("w10"));
    EXPECT_FALSE(f.contains("tail"));

    // A long line is cut at 127 bytes, never inside a two-byte character.
    std::string longWord = "a" + k("가").append(200, 'b');
    CurseFilter& g = loaded(longWord + "\tx\n");
    EXPECT_EQ(CurseFilter::LINE_LIMIT + 1, g.listSize());
}

TEST(CurseFilter, FilterTable) {
    const std::string list =
        "ab\tXY\nfoo\t\nlong\tLLLLLLLLLL\nself\tselfself\n" + k("욕설") + "\t" + k("사랑") + "\n";
    struct Case {
        std::string in;
        size_t limit;
        std::string out;
    } cases[] = {
        {"a b c", 64, "XYc"},  // filler removed everywhere
        {"ab ab", 64, "XYXY"},
        {"x foo y", 64, ""},  // empty replacement empties the text
        {"long", 8, ""},      // 10 bytes do not fit in 7: the word goes
        {"say long", 12, "say"},
        {"self", 64, "selfself"},      // a replacement holding its word stops
        {"hi there", 64, "hi there"},  // clean: untouched, filler kept
        {k("나쁜 욕_설"), 64, k("나쁜사랑")},
        {"abcdef" + k("가"), 6, "cdef"},  // the cut never splits a character
    };
    CurseFilter& f = loaded(list);
    for (const Case& c : cases) {
        std::vector<char> buffer(std::max<size_t>(c.limit, c.in.size() + 1), 'Z');
        std::memcpy(buffer.data(), c.in.c_str(), c.in.size() + 1);
        EXPECT_EQ(c.out, std::string(f.filter(buffer.data(), c.limit))) << c.in;
    }
    char text[] = "ab";
    EXPECT_EQ(std::string("ab"), f.filter(text, 0));
    EXPECT_EQ(std::string("ab"), f.filter(text, CurseFilter::BUFFER_SIZE));
    EXPECT_EQ(nullptr, f.filter(nullptr, 10));
}

TEST(CurseFilter, LoadsFromTheArchiveAndAMissingFileGivesAnEmptyList) {
    std::string folder = (std::filesystem::temp_directory_path() / "vantrel-gui-curse").string();
    std::filesystem::remove_all(folder);
    std::string error;
    ASSERT_TRUE(VfsTool::writeArchive(folder, {{"data/cursor/curse.txt", k("욕설") + "\t*\n"}}, &error))
        << error;
    ASSERT_TRUE(Vantrel::CVFSManager::instance().open(folder));
    CurseFilter& f = CurseFilter::instance();
    EXPECT_TRUE(f.load());
    EXPECT_TRUE(f.contains(k("욕.설").c_str()));
    Vantrel::CVFSManager::instance().close();
    EXPECT_TRUE(f.load());
    EXPECT_EQ(0u, f.listSize());
    EXPECT_FALSE(f.contains(k("욕설").c_str()));
    std::filesystem::remove_all(folder);
}
