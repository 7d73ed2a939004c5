/*
 * Builds small archives with VfsTool, which writes data.inf and data/data.vfs, and reads them back
 * by name through CVFSManager. A test packs a source folder, calls the fixture's build() or writes
 * raw index and data bytes into folder_, then opens that folder and compares what entry() and
 * vectorEntry() return, where "<absent>" stands for a failed read. The manager is one shared
 * instance, so its open state, byte counter and switches carry over between calls, and a rebuilt
 * archive has to be opened again before it is read. Damaged input is judged by the return values
 * together with the captured error log.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <thread>

#include "io_fixture.h"
#include "tovask/tstring.h"
#include "vantrel/io/vvfs.h"

namespace {

using IoTest::ArchiveTest;
using IoTest::ErrorLogCapture;
using IoTest::readBytes;
using IoTest::writeBytes;
using Vantrel::CVFSManager;
using VfsTool::IndexRecord;

// 2 + 93 + 4 = 99 bytes is the longest name the packer accepts; one more x gives the shortest one
// it refuses for length.
const std::string NAME_99 = "n/" + std::string(93, 'x') + ".bin";   // 99 bytes
const std::string NAME_100 = "n/" + std::string(94, 'x') + ".bin";  // 100 bytes

TEST_F(ArchiveTest, PackedFolderReadsBackThroughTheArchive) {
    IoTest::ScratchFolder src;
    writeBytes(src / "Data/UI/Loading.DDS", "dds bytes");
    writeBytes(src / "data/empty.bin", "");
    writeBytes(src / NAME_99, "ninety-nine");
    writeBytes(src / "data/한글.txt", "korean");      // CP949 C7 D1 B1 DB
    writeBytes(src / "data/갂.txt", "trail byte A");  // CP949 81 41: the trail byte is an ASCII letter
    writeBytes(src / "zz/last.bin", "the end");
    std::string error;
    ASSERT_TRUE(VfsTool::pack(src.path(), folder_.path(), &error)) << error;

    // The packed names: lower-cased, CP949, forward slashes, sorted by unsigned bytes.
    std::vector<IndexRecord> listed;
    ASSERT_TRUE(VfsTool::list(folder_.path(), listed, &error)) << error;
    std::vector<std::string> names;
    for (const IndexRecord& r : listed) names.push_back(r.name);
    // Lower-casing works on bytes, so the trail byte 0x41 of the second CP949 name is stored as
    // 0x61. The order 'e' < 'u' < 0x81 < 0xC7 after "data/" holds only for unsigned bytes; a
    // signed comparison would put both Korean names first.
    EXPECT_EQ(names, (std::vector<std::string>{"data/empty.bin", "data/ui/loading.dds", "data/\x81\x61.txt",
                                               "data/\xC7\xD1\xB1\xDB.txt", NAME_99, "zz/last.bin"}));
    std::string inf = readBytes(folder_ / "data.inf");
    // A 20-byte header is followed by 132 bytes per entry, here 20 + 792 = 812.
    ASSERT_EQ(inf.size(), 20u + 6 * 132);
    // Header bytes 0 to 11 and 16 to 19 must be zero; bytes 12 to 15 are left out of the
    // comparison.
    EXPECT_EQ(inf.substr(0, 12), std::string(12, '\0'));
    EXPECT_EQ(inf.substr(16, 4), std::string(4, '\0'));
    // The last 24 bytes of each record, from byte 108 on, are zero as well.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(inf.substr(20 + 132 * i + 108, 24), std::string(24, '\0')) << i;

    CVFSManager& vfs = CVFSManager::instance();
    ASSERT_TRUE(vfs.open(folder_.path()));
    EXPECT_EQ(vfs.count(), 6u);
    EXPECT_EQ(entry("DATA/ui/Loading.dds"), "dds bytes");
    // Lookup folds case but does not turn a backslash into a slash, so this spelling misses an
    // entry that exists.
    EXPECT_EQ(entry("data\\ui\\loading.dds"), "<absent>");
    EXPECT_EQ(entry("data/ui/missing.dds"), "<absent>");
    EXPECT_EQ(entry(NAME_99.c_str()), "ninety-nine");
    EXPECT_EQ(entry(NAME_100.c_str()), "<absent>");
    EXPECT_EQ(entry("data/\xC7\xD1\xB1\xDB.txt"), "korean");
    // The lookup has to fold the trail byte 0x41 to 0x61 just as the packer did. If one side
    // treated the two bytes as a single character, the name would no longer match.
    EXPECT_EQ(entry("DATA/\x81\x41.TXT"), "trail byte A");
    EXPECT_EQ(entry("zz/last.bin"), "the end");
    // The two read paths must agree on a name in mixed case, an empty entry, the last entry and a
    // miss.
    for (const char* name : {"DATA/ui/Loading.dds", "data/empty.bin", "zz/last.bin", "data/ui/missing.dds"})
        EXPECT_EQ(vectorEntry(name), entry(name)) << name;
    EXPECT_EQ(vectorEntry(NAME_99.c_str()), "ninety-nine");
    EXPECT_EQ(vectorEntry(NAME_100.c_str()), "<absent>");
    // The last entry ends exactly where the data file ends, so nothing trails the packed contents.
    EXPECT_EQ(listed.back().offset + listed.back().size, readBytes(folder_ / "data/data.vfs").size());

    // A zero-size entry is found: a block that is not null, and size 0.
    uint32_t size = 99;
    // size starts at 99, so the 0 expected below must have been written by the read.
    unsigned char* empty = vfs.read("data/empty.bin", &size);
    EXPECT_NE(empty, nullptr);
    EXPECT_EQ(size, 0u);
    // The caller owns the block that read() returns and releases it with std::free, even when the
    // entry is empty.
    std::free(empty);
    EXPECT_EQ(vfs.read(nullptr, &size), nullptr);
}

TEST_F(ArchiveTest, CommandLineListsAndExtracts) {
    IoTest::ScratchFolder src;
    writeBytes(src / "a/Readme.TXT", "line\n");
    writeBytes(src / "b.bin", std::string("\0\1\2", 3));
    std::ostringstream out, err;
    // run() returns the exit status: 0 for success, 1 when the entry to extract is not found, 2
    // for a command line it does not accept.
    ASSERT_EQ(VfsTool::run({"pack", src.path(), folder_.path()}, out, err), 0) << err.str();
    ASSERT_EQ(VfsTool::run({"list", folder_.path()}, out, err), 0) << err.str();
    // The columns are name, size and offset: a/readme.txt has 5 bytes at 0, so b.bin starts at 5.
    // The pack command wrote to the same stream, so this also shows that it prints nothing to out
    // when it succeeds.
    EXPECT_EQ(out.str(), "a/readme.txt\t5\t0\nb.bin\t3\t5\n");
    std::ostringstream bytes;
    ASSERT_EQ(VfsTool::run({"extract", folder_.path(), "B.BIN"}, bytes, err), 0) << err.str();
    // The length is given explicitly because the content starts with a NUL, which would end a
    // plain C string at once.
    EXPECT_EQ(bytes.str(), std::string("\0\1\2", 3));
    EXPECT_EQ(VfsTool::run({"extract", folder_.path(), "nothing"}, bytes, err), 1);
    EXPECT_EQ(VfsTool::run({"unpack"}, bytes, err), 2);
}

TEST_F(ArchiveTest, PackerRefusesNamesTheIndexCannotHold) {
    struct Case {
        const char* label;
        std::vector<std::string> files;
        const char* error;
    };
    // The collision case needs a file system that tells case apart, so that both files exist on
    // disk and meet only when their names are lower-cased. The byte 0xFF cannot occur in UTF-8, so
    // the last name has no CP949 form.
    const Case cases[] = {
        {"100-byte name", {NAME_100}, "1 to 99 bytes"},
        {"collision after lower-casing", {"Dir/A.txt", "dir/a.TXT"}, "share the name"},
        {"not UTF-8", {"bad\xFF.txt"}, "CP949"},
    };
    for (const Case& c : cases) {
        IoTest::ScratchFolder src, out;
        for (const std::string& f : c.files) writeBytes(src / f, "x");
        std::string error;
        EXPECT_FALSE(VfsTool::pack(src.path(), out.path(), &error)) << c.label;
        // Only a fragment of the message is compared, so the wording around it may change.
        EXPECT_NE(error.find(c.error), std::string::npos) << c.label << ": " << error;
    }
}

TEST_F(ArchiveTest, EmptyArchiveAndSingleEntrySearch) {
    ASSERT_TRUE(build({}));
    CVFSManager& vfs = CVFSManager::instance();
    ASSERT_TRUE(vfs.open(folder_.path()));
    EXPECT_EQ(vfs.count(), 0u);
    EXPECT_EQ(entry("a"), "<absent>");

    // The folder is rebuilt and opened again without a close() in between, so open() must replace
    // the empty index it held.
    ASSERT_TRUE(build({{"m", "middle"}}));
    ASSERT_TRUE(vfs.open(folder_.path()));
    EXPECT_EQ(entry("m"), "middle");
    // The misses fall on both sides of "m" and include the longer name "ma". "\xFF" sorts above
    // "m" as an unsigned byte and would sort below it as a signed one.
    for (const char* miss : {"", "a", "l", "ma", "n", "\xFF"}) EXPECT_EQ(entry(miss), "<absent>") << miss;
}

TEST_F(ArchiveTest, ByteCounterProgressAndSwitches) {
    ASSERT_TRUE(build({{"a", std::string(3000, 'a')}, {"b", "bb"}}));
    CVFSManager& vfs = CVFSManager::instance();
    ASSERT_TRUE(vfs.open(folder_.path()));
    // The counter belongs to the shared instance, so it is reset before exact totals are compared.
    vfs.resetProgress();
    ASSERT_TRUE(vfs.setProgressDivisor(1000));

    // Two reads give two independent blocks and count twice; a miss counts nothing.
    uint32_t s1 = 0, s2 = 0;
    Vantrel::ArchiveBytes b1 = vfs.readOwned("a", &s1), b2 = vfs.readOwned("a", &s2);
    ASSERT_TRUE(b1 && b2);
    EXPECT_NE(b1.get(), b2.get());
    b1[0] = 'z';
    EXPECT_EQ(b2[0], 'a');
    EXPECT_EQ(entry("none"), "<absent>");
    EXPECT_EQ(vfs.bytesRead(), 6000u);
    // Progress is the byte count divided by the divisor: 2 * 3000 / 1000 = 6.
    EXPECT_EQ(vfs.progress(), 6);

    // A divisor of zero or less is refused and the old one stays in force, so progress is still
    // 6000 / 1000.
    EXPECT_FALSE(vfs.setProgressDivisor(0));
    EXPECT_FALSE(vfs.setProgressDivisor(-5));
    EXPECT_EQ(vfs.progress(), 6);
    // A tick adds a fiftieth of the divisor to the same counter that reads use, here 20 bytes,
    // which gives 6020.
    vfs.addProgressTick();  // 1000 / 50 bytes
    EXPECT_EQ(vfs.bytesRead(), 6020u);

    // The switch is not a plain boolean: 1 turns reads into misses that count nothing, while 2
    // lets them through. Ending on 2 also leaves the shared instance readable.
    vfs.setDisabled(1);
    EXPECT_EQ(entry("b"), "<absent>");
    EXPECT_EQ(vfs.bytesRead(), 6020u);
    vfs.setDisabled(2);
    EXPECT_EQ(entry("b"), "bb");
    EXPECT_EQ(vfs.bytesRead(), 6022u);
}

TEST_F(ArchiveTest, CloseAndReopen) {
    ASSERT_TRUE(build({{"a", "one"}}));
    CVFSManager& vfs = CVFSManager::instance();
    ASSERT_TRUE(vfs.open(folder_.path()));
    vfs.close();
    EXPECT_FALSE(vfs.isOpen());
    EXPECT_EQ(entry("a"), "<absent>");
    // The new build reuses the folder and changes the content of "a", so an index or data handle
    // kept from the first open would show up here.
    ASSERT_TRUE(build({{"a", "two"}, {"b", "three"}}));
    ASSERT_TRUE(vfs.open(folder_.path()));
    EXPECT_EQ(entry("a"), "two");
    EXPECT_EQ(entry("b"), "three");
}

TEST_F(ArchiveTest, OpenDefaultsToTheWorkingFolder) {
    ASSERT_TRUE(build({{"here", "cwd"}}));
    char saved[4096];
    ASSERT_NE(::getcwd(saved, sizeof saved), nullptr);
    ASSERT_EQ(::chdir(folder_.path().c_str()), 0);
    // The result is stored and checked after the return to the saved folder. A fatal assertion
    // here would leave the test early, with the whole process still in the scratch folder.
    bool opened = CVFSManager::instance().open();
    EXPECT_EQ(entry("here"), "cwd");
    ASSERT_EQ(::chdir(saved), 0);
    EXPECT_TRUE(opened);
}

// Each bad index fails the open with one error-log line and leaves every read absent.
TEST_F(ArchiveTest, HostileIndexesFailTheOpen) {
    // 100 bytes fill the name field completely and leave no room for the NUL.
    std::string unterminated(100, 'q');
    struct Case {
        const char* label;
        std::string index;
        bool dataFile;
        std::string line;
    };
    // The second argument of encodeIndex stores an entry count that differs from the records
    // written. A count of 2 with one record needs 20 + 2 * 132 = 284 bytes, but the index has 152,
    // so the open is refused before a second record is looked at. An empty index string means that
    // no index file is written.
    const Case cases[] = {
        {"no index", "", false, "[CVFSManager::open] " + folder_ / "data.inf" + ": cannot open"},
        {"short header", std::string(19, '\0'), true, "data.inf: short header (19 bytes)"},
        {"count beyond the index", VfsTool::encodeIndex({{"a", 0, 1}}, 4000000), true,
         "data.inf: entry count 4000000 exceeds the index"},
        {"count one too many", VfsTool::encodeIndex({{"a", 0, 1}}, 2), true,
         "entry count 2 exceeds the index"},
        {"count wraps 32 bits times 132", VfsTool::encodeIndex({{"a", 0, 1}}, 0xFFFFFFFF), true,
         "entry count 4294967295 exceeds the index"},
        {"name without NUL", VfsTool::encodeIndex({{"a", 0, 1}, {unterminated, 0, 1}}), true,
         "data.inf: entry 1 has no name terminator"},
        {"names out of order", VfsTool::encodeIndex({{"b", 0, 1}, {"a", 0, 1}}), true,
         "data.inf: entry 1 \"a\" is out of order"},
        {"bytes >= 0x80 sort after ASCII", VfsTool::encodeIndex({{"\xB0", 0, 1}, {"z", 0, 1}}), true,
         "entry 1 \"z\" is out of order"},
        {"no data file", VfsTool::encodeIndex({{"a", 0, 1}}), false,
         folder_ / "data/data.vfs" + ": cannot open"},
    };
    for (const Case& c : cases) {
        IoTest::ScratchFolder logFolder;
        ErrorLogCapture log(logFolder);
        // All cases share folder_, so what the previous case left is removed first; otherwise the
        // case without a data file would find an old one.
        std::filesystem::remove_all(folder_ / "data");
        std::filesystem::remove(folder_ / "data.inf");
        if (!c.index.empty()) writeBytes(folder_ / "data.inf", c.index);
        if (c.dataFile) writeBytes(folder_ / "data/data.vfs", "abc");
        CVFSManager& vfs = CVFSManager::instance();
        EXPECT_FALSE(vfs.open(folder_.path())) << c.label;
        EXPECT_FALSE(vfs.isOpen()) << c.label;
        EXPECT_EQ(entry("a"), "<absent>") << c.label;
        EXPECT_EQ(log.lines(), 1) << c.label << ": " << log.text();
        // The appended newline ties the expected text to the end of a log line, so extra words
        // after it would fail the test.
        EXPECT_NE(log.text().find(c.line + "\n"), std::string::npos) << c.label << ": " << log.text();
    }
}

// The start's open of a damaged archive: refused with the file and the reason, which the start shows.
TEST_F(ArchiveTest, DamagedArchivesFailTheWholeOpenWithTheirReason) {
    struct Case {
        const char* label;
        std::function<void()> damage;
        std::string failure;
    };
    const std::string inf = folder_ / "data.inf";
    const std::string vfs = folder_ / "data/data.vfs";
    // Each damage runs on a valid archive that has already been opened once. Cutting the data file
    // to 4 bytes leaves "a", 10 bytes long, reaching past the end. The 300 bytes of 0x7F are
    // enough for a header, so the count is read as 0x7F7F7F7F = 2139062143 and refused.
    const Case cases[] = {
        {"truncated data file", [&] { ASSERT_EQ(::truncate(vfs.c_str(), 4), 0); },
         vfs + ": entry \"a\" lies past the end of the file (4 bytes)"},
        {"garbage index", [&] { writeBytes(inf, std::string(300, '\x7F')); },
         inf + ": entry count 2139062143 exceeds the index"},
        {"empty index", [&] { writeBytes(inf, ""); }, inf + ": short header (0 bytes)"},
        {"missing data file", [&] { std::filesystem::remove(vfs); }, vfs + ": cannot open"},
        {"missing index", [&] { std::filesystem::remove(inf); }, inf + ": cannot open"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The damage of the previous case destroyed the files, so every case starts from a new
        // archive.
        ASSERT_TRUE(build({{"a", "0123456789"}, {"b", "b"}}));
        CVFSManager& vfsManager = CVFSManager::instance();
        ASSERT_TRUE(vfsManager.openWhole(folder_.path()));
        // A successful open must also clear the reason left by the failed open of the previous
        // case.
        EXPECT_EQ("", vfsManager.failure());
        c.damage();
        IoTest::ScratchFolder logFolder;
        ErrorLogCapture log(logFolder);
        EXPECT_FALSE(vfsManager.openWhole(folder_.path()));
        EXPECT_FALSE(vfsManager.isOpen());
        EXPECT_EQ(c.failure, vfsManager.failure());
        // The log carries the same text as failure(), so the two must be kept in step.
        EXPECT_NE(log.text().find(c.failure + "\n"), std::string::npos) << log.text();
    }
}

// A bad entry fails only its own read, with one error-log line; the others are still served.
TEST_F(ArchiveTest, HostileEntriesFailOnlyTheirRead) {
    struct Case {
        const char* label;
        uint32_t offset, size;
        const char* line;
    };
    // The data file has 10 bytes, so 8 + 3 = 11 is one too many. An offset past the end is refused
    // even with size 0. In the last case the sum is 0x100000100, which does not fit in 32 bits.
    const Case cases[] = {
        {"past the end", 8, 3, "[CVFSManager::read] bad: offset 8 + size 3 lies outside the data file"},
        {"offset past the end", 100, 0,
         "[CVFSManager::read] bad: offset 100 + size 0 lies outside the data file"},
        {"huge size", 0, 0xFFFFFFF0u,
         "[CVFSManager::read] bad: offset 0 + size 4294967280 lies outside the data file"},
        {"wraps 32 bits", 0xFFFFFF00u, 0x200,
         "[CVFSManager::read] bad: offset 4294967040 + size 512 lies outside the data file"},
    };
    for (const Case& c : cases) {
        IoTest::ScratchFolder logFolder;
        ErrorLogCapture log(logFolder);
        writeBytes(folder_ / "data.inf", VfsTool::encodeIndex({{"bad", c.offset, c.size}, {"good", 0, 4}}));
        writeBytes(folder_ / "data/data.vfs", "goodbyte10");
        CVFSManager& vfs = CVFSManager::instance();
        // open() accepts these entries because it leaves the check of offset and size to each
        // read, unlike openWhole(). The names must still be in order, "bad" before "good".
        ASSERT_TRUE(vfs.open(folder_.path())) << c.label;
        EXPECT_EQ(entry("bad"), "<absent>") << c.label;
        EXPECT_EQ(entry("good"), "good") << c.label;
        EXPECT_EQ(vectorEntry("bad"), "<absent>") << c.label;
        EXPECT_EQ(vectorEntry("good"), "good") << c.label;
        // One line for each of the two reads of the bad entry.
        EXPECT_EQ(log.lines(), 2) << c.label << ": " << log.text();
        // Both reads log the same line, so the second search starts one character after the first
        // match.
        size_t first = log.text().find(std::string(c.line) + "\n");
        ASSERT_NE(first, std::string::npos) << c.label << ": " << log.text();
        EXPECT_NE(log.text().find(std::string(c.line) + "\n", first + 1), std::string::npos)
            << c.label << ": " << log.text();
    }

    // The data file shrinking after the open gives a short read, not a block with unset bytes.
    IoTest::ScratchFolder logFolder;
    ErrorLogCapture log(logFolder);
    ASSERT_TRUE(build({{"a", "0123456789"}, {"b", "b"}}));
    ASSERT_TRUE(CVFSManager::instance().open(folder_.path()));
    // The entry was within the 11-byte data file when it was opened, so the range check passes and
    // it is the read itself that finds 4 of 10 bytes.
    ASSERT_EQ(::truncate((folder_ / "data/data.vfs").c_str(), 4), 0);
    EXPECT_EQ(entry("a"), "<absent>");
    EXPECT_EQ(vectorEntry("a"), "<absent>");
    EXPECT_EQ(log.lines(), 2) << log.text();
    EXPECT_NE(log.text().find("[CVFSManager::read] a: short read (4 of 10 bytes)\n"), std::string::npos)
        << log.text();
}

TEST_F(ArchiveTest, TwoThreadsReadDifferentEntriesAtOnce) {
    std::string one(70000, '1'), two(50000, '2');
    // The changing letters make a read from a wrong position, or one mixed with the other entry,
    // differ from the expected text; a uniform fill could hide it.
    for (size_t i = 0; i < one.size(); i += 7) one[i] = static_cast<char>('a' + i % 26);
    for (size_t i = 0; i < two.size(); i += 5) two[i] = static_cast<char>('A' + i % 26);
    ASSERT_TRUE(build({{"one", one}, {"two", two}}));
    ASSERT_TRUE(CVFSManager::instance().open(folder_.path()));
    std::atomic<int> wrong{0};
    auto reader = [&](const char* name, const std::string& expected) {
        for (int i = 0; i < 200; ++i) {
            uint32_t size = 0;
            Vantrel::ArchiveBytes b = CVFSManager::instance().readOwned(name, &size);
            // Mismatches are counted in an atomic because both threads may add to it, and the
            // total is checked once they have been joined.
            if (!b || std::string(reinterpret_cast<char*>(b.get()), size) != expected) ++wrong;
            (void)CVFSManager::instance().progress();
        }
    };
    // std::cref passes the strings by reference, where std::thread would otherwise copy them; they
    // outlive both threads because of the joins below.
    std::thread a(reader, "one", std::cref(one)), b(reader, "two", std::cref(two));
    a.join();
    b.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST_F(ArchiveTest, ArchiveStreamReadsTextWithoutCopying) {
    ASSERT_TRUE(build({{"t.txt", "first line\nsecond 42\n"}}));
    ASSERT_TRUE(CVFSManager::instance().open(folder_.path()));
    Vantrel::ArchiveStream s;
    // A failed open leaves the stream closed, and the same object can then open another entry.
    EXPECT_FALSE(s.open("absent.txt"));
    EXPECT_FALSE(s.isOpen());
    ASSERT_TRUE(s.open("T.TXT"));
    EXPECT_TRUE(s.isOpen());
    Tovask::StringBuffer line;
    line.readLine(s.stream(), false);
    EXPECT_EQ(line.str(), "first line");
    std::string word;
    int number = 0;
    s.stream() >> word >> number;
    EXPECT_EQ(word, "second");
    EXPECT_EQ(number, 42);
    // Offset 6 of "first line" is the 'l' of "line", so the seek counts from the start of the
    // entry.
    s.stream().seekg(6);
    s.stream() >> word;
    EXPECT_EQ(word, "line");
    // Once the data is freed the stream must fail rather than read from the released block.
    s.freeData();
    EXPECT_FALSE(s.isOpen());
    s.stream() >> word;
    EXPECT_TRUE(s.stream().fail());
}

}  // namespace

namespace {

std::string exitFolder;

// Reports failure through std::_Exit, because calling std::exit again from within an exit handler
// is undefined. A plain return lets the exit go on with the status it already had.
void readTheArchiveAtExit() {
    uint32_t size = 0;
    Vantrel::ArchiveBytes b = CVFSManager::instance().readOwned("data/late.bin", &size);
    if (!CVFSManager::instance().isOpen() || !b ||
        std::string(reinterpret_cast<const char*>(b.get()), size) != "late")
        std::_Exit(3);
}

// A loader thread may still read when the program ends through std::exit. Here the reader is an
// exit handler registered before the archive was made, so it runs after the archive's own static
// destructor would have: the archive must still be there and open.
TEST(ArchiveLifetime, OutlivesTheStaticDestructorsAtExit) {
    // The threadsafe style starts the test program anew for this test, so a CVFSManager made by
    // earlier tests is not carried into the child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    IoTest::ScratchFolder folder;
    std::string error;
    ASSERT_TRUE(VfsTool::writeArchive(folder.path(), {{"data/late.bin", "late"}}, &error)) << error;
    exitFolder = folder.path();
    // Status 2 means that the open failed, 3 that the handler could not read the entry, and 0 that
    // both worked. std::exit does not unwind the stack, so the child's ScratchFolder is not
    // destroyed before the handler reads from it.
    EXPECT_EXIT(
        {
            std::atexit(readTheArchiveAtExit);
            if (!CVFSManager::instance().open(exitFolder)) std::_Exit(2);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
