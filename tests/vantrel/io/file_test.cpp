/*
 * Checks the typed readers and writers of Vantrel's File through DiskFile, filled from memory or
 * from an archive entry, and through RecordingFile, which keeps what is written in a string. The
 * mode flags decide what the same calls do: with FILE_TEXT, line ends are folded and numbers are
 * tab-separated text, and without it values are little-endian and strings carry a length. All
 * readers of a file advance one position, so the order of calls within a test matters. Failed
 * calls are checked for their effect on that position and on the output argument as well as for
 * their result.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "io_fixture.h"
#include "vantrel/io/vfile.h"

namespace {

using Tovask::StringBuffer;
using Vantrel::DiskFile;
using Vantrel::FILE_READ;
using Vantrel::FILE_TEXT;
using Vantrel::FILE_WRITE;

constexpr int TEXT_READ = FILE_READ | FILE_TEXT;

// The caller owns the returned file; the tests here wrap it in a unique_ptr. The check is an
// EXPECT because gtest's ASSERT macros return without a value and so do not compile in a function
// that returns one.
DiskFile* fileOf(const std::string& bytes, int mode) {
    auto* f = new DiskFile;
    EXPECT_TRUE(f->openMemory(bytes.data(), static_cast<uint32_t>(bytes.size()), mode));
    return f;
}

// readLine returns true for an empty line and false only when nothing is left, so blank lines stay
// in the result.
std::vector<std::string> allLines(DiskFile& f) {
    std::vector<std::string> lines;
    StringBuffer line;
    while (f.readLine(line)) lines.push_back(line.str());
    return lines;
}

TEST(FileText, LineEndsReadAsOneLf) {
    struct Case {
        const char* label;
        std::string bytes;
        std::vector<std::string> lines;
    };
    // A CR takes a directly following LF with it, and nothing else is joined. In "a\r\r\nb\n" the
    // first CR ends "a" and the second, with its LF, ends an empty line. A line end at the very
    // end of the data does not start another line.
    const Case cases[] = {
        {"CR LF, lone CR, lone LF", "one\r\ntwo\rthree\nfour", {"one", "two", "three", "four"}},
        {"CR CR LF is two ends", "a\r\r\nb\n", {"a", "", "b"}},
        {"LF CR is two ends", "a\n\rb", {"a", "", "b"}},
        {"CR LF at the very end", "x\r\n", {"x"}},
        {"empty", "", {}},
    };
    for (const Case& c : cases) {
        std::unique_ptr<DiskFile> f(fileOf(c.bytes, TEXT_READ));
        EXPECT_EQ(allLines(*f), c.lines) << c.label;
        EXPECT_TRUE(f->eof()) << c.label;
    }

    // getLine keeps the LF; binary mode leaves CR alone.
    std::unique_ptr<DiskFile> text(fileOf("a\r\nb", TEXT_READ));
    StringBuffer line;
    ASSERT_TRUE(text->getLine(line));
    EXPECT_EQ(line.str(), "a\n");
    std::unique_ptr<DiskFile> binary(fileOf("a\r\nb", FILE_READ));
    ASSERT_TRUE(binary->getLine(line));
    EXPECT_EQ(line.str(), "a\r\n");
    // A maximum stops the line early; the rest is the next read.
    std::unique_ptr<DiskFile> limited(fileOf("abcdef\n", TEXT_READ));
    // The limit counts characters of the line: 4 of "abcdef" are delivered and "ef" stays for the
    // next call.
    ASSERT_TRUE(limited->readLine(line, 4));
    EXPECT_EQ(line.str(), "abcd");
    ASSERT_TRUE(limited->readLine(line));
    EXPECT_EQ(line.str(), "ef");
}

TEST(FileText, TokensEndAtTabsAndLineEndsNotBlanks) {
    std::unique_ptr<DiskFile> f(fileOf("12\t34\r\n-7 8\t2.5\nword with blank\tlast", TEXT_READ));
    int32_t a = 0, b = 0, c = 0;
    float x = 0;
    ASSERT_TRUE(f->readInt(a));
    ASSERT_TRUE(f->readInt(b));
    ASSERT_TRUE(f->readInt(c));  // "-7 8": a blank does not end a token, the number is the first
    // The token "-7 8" was consumed whole, so the 8 is dropped and this call gets 2.5.
    ASSERT_TRUE(f->readFloat(x));
    EXPECT_EQ(a, 12);
    EXPECT_EQ(b, 34);
    EXPECT_EQ(c, -7);
    EXPECT_FLOAT_EQ(x, 2.5f);
    StringBuffer token;
    ASSERT_TRUE(f->readToken(token));
    EXPECT_EQ(token.str(), "word with blank");
    ASSERT_TRUE(f->getToken(token));
    EXPECT_EQ(token.str(), "last");
    // With no token left the call fails and the variable keeps its earlier value.
    EXPECT_FALSE(f->readInt(a));
    EXPECT_EQ(a, 12);
}

TEST(FileText, ReadStringKeepsTheLineEnd) {
    std::unique_ptr<DiskFile> f(fileOf("name one\r\nsecond", TEXT_READ));
    char buffer[64];
    ASSERT_TRUE(f->readString(buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "name one\n");
    char small[4];
    // Four bytes hold three characters and the NUL. Unlike readLine with a maximum, the rest of
    // the line, "ond", is dropped, so the next call finds nothing, fails and empties its buffer.
    ASSERT_TRUE(f->readString(small, sizeof small));
    EXPECT_STREQ(small, "sec");
    EXPECT_FALSE(f->readString(buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "");
}

TEST(FileText, ReadNearTheEndDeliversWhatRemains) {
    std::unique_ptr<DiskFile> f(fileOf("abc", TEXT_READ));
    ASSERT_TRUE(f->seek(1, 0));
    char buffer[8];
    std::memset(buffer, '#', sizeof buffer);
    // In text mode read() succeeds with fewer bytes than asked for and does not report how many: 2
    // of 8 arrive and the other 6 keep their fill.
    EXPECT_TRUE(f->read(buffer, sizeof buffer));
    EXPECT_EQ(std::string(buffer, sizeof buffer), "bc######");
    EXPECT_TRUE(f->eof());
}

TEST(FileBinary, LittleEndianValues) {
    // The values take 4 + 4 + 4 + 8 = 20 bytes, low byte first, so the last read ends exactly at
    // the end of the file.
    const unsigned char bytes[] = {0x78, 0x56, 0x34, 0x12, 0xFE, 0xFF, 0xFF, 0xFF, 0x00, 0x00,
                                   0x20, 0x40, 1,    0,    0,    0,    2,    0,    0,    0};
    DiskFile f;
    ASSERT_TRUE(f.openMemory(bytes, sizeof bytes, FILE_READ));
    int32_t i = 0;
    uint32_t u = 0;
    float x = 0;
    int64_t l = 0;
    ASSERT_TRUE(f.readInt(i));
    ASSERT_TRUE(f.readInt(u));
    ASSERT_TRUE(f.readFloat(x));
    ASSERT_TRUE(f.readInt64(l));
    EXPECT_EQ(i, 0x12345678);
    EXPECT_EQ(u, 0xFFFFFFFEu);
    EXPECT_EQ(x, 2.5f);
    EXPECT_EQ(l, 0x200000001LL);
    EXPECT_TRUE(f.eof());
}

// A read of n bytes with fewer left fails, copies nothing and moves to the end, so that loops testing
// eof end; the file is sized exactly, so the sanitizer build catches any byte read beyond it.
TEST(FileBinary, ShortReadsFailAndTouchNothing) {
    struct Case {
        const char* label;
        uint32_t size, position, count;
        bool ok;
    };
    // "one short" asks for 4 bytes at position 5 of 8, where 3 are left. Asking for zero bytes
    // succeeds even at the end.
    const Case cases[] = {
        {"exact fit", 8, 4, 4, true},
        {"one short", 8, 5, 4, false},
        {"at the end", 8, 8, 1, false},
        {"empty file", 0, 0, 4, false},
        {"zero bytes at the end", 8, 8, 0, true},
        {"huge count", 8, 0, 0xFFFFFFFFu, false},
    };
    for (const Case& c : cases) {
        std::string bytes(c.size, 'd');
        std::unique_ptr<DiskFile> f(fileOf(bytes, FILE_READ));
        ASSERT_TRUE(f->seek(static_cast<int32_t>(c.position), 0));
        char out[16];
        std::memset(out, '#', sizeof out);
        // A wrong length check would write past `out`, which the sanitizer build reports.
        EXPECT_EQ(f->rawRead(out, c.count), c.ok) << c.label;
        if (!c.ok) {
            EXPECT_EQ(out[0], '#') << c.label;
            EXPECT_TRUE(f->eof()) << c.label;
        }
    }

    std::unique_ptr<DiskFile> f(fileOf("abc", FILE_READ));
    int32_t value = 77;
    // Three bytes are too few for an int, so the value stays 77, yet the position moves from 0 to
    // 3.
    EXPECT_FALSE(f->readInt(value));
    EXPECT_EQ(value, 77);
    EXPECT_EQ(f->tell(), 3u);
    // rawGet at the end gives 0 and stays put.
    EXPECT_EQ(f->rawGet(), 0);
    EXPECT_EQ(f->tell(), 3u);
    // getChar returns -1 at the end, which no byte value equals; the 0 from rawGet could also be a
    // stored byte.
    EXPECT_EQ(f->getChar(), -1);
}

TEST(FileBinary, StringsCheckTheirLength) {
    struct Case {
        const char* label;
        std::string bytes;
        bool ok;
        std::string text;
        uint32_t tell;
    };
    // A string is a 4-byte little-endian length followed by its bytes. For "three bytes" the
    // position ends at 4 + 3 = 7 and the X stays unread; a length larger than the remaining data
    // fails and moves to the end. One literal is split because \xFF followed directly by "abc"
    // would be read as a single longer hex escape.
    const Case cases[] = {
        {"empty string", std::string("\0\0\0\0rest", 8), true, "", 4},
        {"three bytes", std::string("\3\0\0\0abcX", 8), true, "abc", 7},
        {"length one past the data", std::string("\4\0\0\0abc", 7), false, "", 7},
        {"hostile length",
         std::string("\xF0\xFF\xFF\xFF"
                     "abc",
                     7),
         false, "", 7},
        {"no room for the length", std::string("\1\0", 2), false, "", 2},
    };
    for (const Case& c : cases) {
        std::unique_ptr<DiskFile> f(fileOf(c.bytes, FILE_READ));
        // The old content shows that a failed read empties the string instead of leaving it.
        StringBuffer s("old");
        EXPECT_EQ(f->readString(s), c.ok) << c.label;
        EXPECT_EQ(s.str(), c.text) << c.label;
        EXPECT_EQ(f->tell(), c.tell) << c.label;

        // The first read has moved its file's position, so the char buffer form gets a fresh file
        // and must give the same result.
        std::unique_ptr<DiskFile> g(fileOf(c.bytes, FILE_READ));
        char buffer[8] = "old";
        EXPECT_EQ(g->readString(buffer, sizeof buffer), c.ok) << c.label;
        EXPECT_STREQ(buffer, c.text.c_str()) << c.label;
    }
}

TEST(FileSeek, OriginsAndOutOfRangePositions) {
    struct Case {
        const char* label;
        int32_t offset;
        int origin;
        bool ok;
        uint32_t tell;
        bool eof;
    };
    // Each case starts at position 4 of a 10-byte file.
    const Case cases[] = {
        {"from the start", 3, 0, true, 3, false},
        {"forward from here", 2, 1, true, 6, false},
        {"back from here", -4, 1, true, 0, false},
        {"origin 2, offset 0: the end", 0, 2, true, 10, true},
        {"origin 2 counts back", 4, 2, true, 6, false},
        {"before the start", -1, 0, false, 0xFFFFFFFFu, true},
        {"origin 2 before the start", 11, 2, false, 0xFFFFFFFFu, true},
        {"beyond the end", 11, 0, false, 11, true},
        {"unknown origin", 0, 3, false, 4, false},
    };
    for (const Case& c : cases) {
        std::unique_ptr<DiskFile> f(fileOf("0123456789", FILE_READ));
        ASSERT_TRUE(f->seek(4, 0));
        // Origin 2 subtracts the offset, the reverse of fseek: 10 - 4 = 6, and 10 - 11 = -1 lies
        // before the start. A seek that leaves the file returns false but still moves, so -1 shows
        // as 0xFFFFFFFF in tell(). An unknown origin leaves the position at 4.
        EXPECT_EQ(f->seek(c.offset, c.origin), c.ok) << c.label;
        EXPECT_EQ(f->tell(), c.tell) << c.label;
        EXPECT_EQ(f->eof(), c.eof) << c.label;
        // Reads must stay refused at such positions. From 0xFFFFFFFF, a check that adds the count
        // in 32 bits would get 0 and take the read as valid.
        if (c.eof) {
            EXPECT_EQ(f->rawGet(), 0) << c.label;
            char b;
            EXPECT_FALSE(f->rawRead(&b, 1)) << c.label;
        }
    }
}

TEST(DiskFileArchive, OpensEntriesAndWritesNothing) {
    IoTest::ScratchFolder folder;
    std::string error;
    ASSERT_TRUE(VfsTool::writeArchive(folder.path(), {{"t/x.txt", "7\t8\n"}}, &error)) << error;
    ASSERT_TRUE(Vantrel::CVFSManager::instance().open(folder.path()));

    DiskFile f("T/X.TXT", TEXT_READ);
    EXPECT_TRUE(f.isOpen());
    EXPECT_EQ(f.size(), 4u);
    // The constructor taking a plain C string leaves name() empty; the one taking a StringBuffer
    // keeps the name.
    EXPECT_EQ(f.name(), "");
    DiskFile named(StringBuffer("t/x.txt"), TEXT_READ);
    EXPECT_EQ(named.name(), "t/x.txt");
    int32_t v = 0;
    ASSERT_TRUE(f.readInt(v));
    EXPECT_EQ(v, 7);

    // Reopening an absent entry closes the old one.
    EXPECT_FALSE(f.open("t/none.txt", FILE_READ));
    EXPECT_FALSE(f.isOpen());
    char b;
    EXPECT_FALSE(f.rawRead(&b, 1));

    // Writes to an archive entry are not stored in either mode, but the results differ: binary
    // writes return false and text writes return true. A true result therefore does not mean that
    // the bytes were kept, as the unchanged size of 4 shows.
    DiskFile w("t/x.txt", FILE_WRITE);
    EXPECT_FALSE(w.writeInt(5));
    EXPECT_FALSE(w.writeString("abc"));
    EXPECT_FALSE(w.write("abc", 3));
    DiskFile wt("t/x.txt", FILE_WRITE | FILE_TEXT);
    EXPECT_TRUE(wt.writeInt(5));
    EXPECT_TRUE(wt.write("abc", 3));
    EXPECT_EQ(wt.size(), 4u);
    // The failed open above already closed f, so this shows that closing a closed file succeeds.
    EXPECT_TRUE(f.close());
    // Closes the shared manager while the scratch folder still exists, so later tests do not start
    // with this archive open.
    Vantrel::CVFSManager::instance().close();
}

// A file that records what is written, to see what File's writers produce.
class RecordingFile : public Vantrel::File {
public:
    explicit RecordingFile(int mode) : File(mode) {}
    bool rawRead(void*, uint32_t) override { return false; }
    // This and rawPut append to the same string, so block writes and single bytes stay in the
    // order of the calls.
    bool rawWrite(const void* buffer, uint32_t count) override {
        written.append(static_cast<const char*>(buffer), count);
        return true;
    }
    uint8_t rawGet() override { return 0; }
    bool rawPut(uint8_t byte) override {
        written.push_back(static_cast<char>(byte));
        return true;
    }
    bool close() override { return true; }
    bool flush() override {
        ++flushes;
        return true;
    }
    bool seek(int32_t, int) override { return false; }
    bool eof() override { return true; }
    bool isOpen() override { return true; }
    uint32_t size() override { return static_cast<uint32_t>(written.size()); }
    // Writes only append and seek is refused, so the position equals the size.
    uint32_t tell() override { return size(); }

    std::string written;
    int flushes = 0;
};

TEST(FileWriters, TextAndBinaryForms) {
    RecordingFile text(FILE_WRITE | FILE_TEXT);
    text.writeInt(-3);
    text.putChar(' ');
    text.writeUInt(4000000000u);
    text.putChar(' ');
    text.writeFloat(1.5f);
    text.putChar(' ');
    // Written as a subtraction because 2147483648 does not fit in an int, so negating it would not
    // give an int constant.
    text.writeLong(-2147483647 - 1);
    text << Vantrel::endLine;
    text.writeString("a\r\nb\n");
    // In text mode a lone LF gains a CR, while an existing CR LF is not doubled: "a\r\nb\n"
    // becomes "a\r\nb\r\n". Floats are written with six decimals.
    EXPECT_EQ(text.written, "-3 4000000000 1.500000 -2147483648\r\na\r\nb\r\n");
    EXPECT_EQ(text.flushes, 1);

    RecordingFile binary(FILE_WRITE);
    binary.writeInt(0x01020304);
    binary.writeLong(-1);
    binary.writeString("hi");
    binary.writeString(StringBuffer(""));
    binary.endLine();
    // The parts are 4 + 4 + (4 + 2) + 4 = 18 bytes: writeLong takes 4 bytes, an empty string is
    // just its zero length, and endLine adds nothing in binary mode.
    EXPECT_EQ(binary.written, std::string("\4\3\2\1\xFF\xFF\xFF\xFF\2\0\0\0hi\0\0\0\0", 18));
}

}  // namespace
