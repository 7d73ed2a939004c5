// The archive tool's own safety: a pack that fails leaves the archive there readable, a corrupt
// index is refused with its reason, a folder packed into itself leaves its archive out.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "io_fixture.h"
#include "vantrel/io/vvfs.h"

namespace {

using IoTest::ArchiveTest;
using IoTest::readBytes;
using IoTest::writeBytes;
using VfsTool::IndexRecord;

// Names come back in index order. A refused index fails the test with the tool's reason, but the
// function still returns, so a caller's comparison runs as well.
std::vector<std::string> listedNames(const std::string& folder) {
    std::vector<IndexRecord> entries;
    std::string error;
    EXPECT_TRUE(VfsTool::list(folder, entries, &error)) << error;
    std::vector<std::string> names;
    for (const IndexRecord& r : entries) names.push_back(r.name);
    return names;
}

// Searches subfolders too, because an archive keeps its index at the top and its data file under
// data/.
bool hasPartFiles(const std::string& folder) {
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
        if (e.path().extension() == ".part") return true;
    return false;
}

TEST_F(ArchiveTest, AFailedPackLeavesTheArchiveThereReadable) {
    IoTest::ScratchFolder good;
    writeBytes(good / "a.txt", "first archive");
    std::string error;
    ASSERT_TRUE(VfsTool::pack(good.path(), folder_.path(), &error)) << error;
    // Both files are kept for comparison, since the index holds offsets into the data file and one
    // is useless without the matching other.
    const std::string index = readBytes(folder_ / "data.inf"), data = readBytes(folder_ / "data/data.vfs");

    struct Case {
        const char* label;
        std::vector<std::string> files;
    };
    // Lower-casing turns both names of the first case into "big.bin". In the second, 2 + 94 + 4
    // makes 100 bytes, which leaves no room for the NUL in the name field.
    const Case cases[] = {
        {"collision after lower-casing", {"Big.bin", "big.BIN"}},
        {"100-byte name", {"n/" + std::string(94, 'x') + ".bin"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        IoTest::ScratchFolder bad;
        for (const std::string& f : c.files) writeBytes(bad / f, std::string(100000, 'z'));
        EXPECT_FALSE(VfsTool::pack(bad.path(), folder_.path(), &error));
        EXPECT_EQ(index, readBytes(folder_ / "data.inf"));
        EXPECT_EQ(data, readBytes(folder_ / "data/data.vfs"));
        EXPECT_FALSE(hasPartFiles(folder_.path()));
        // Equal bytes show the files were left alone; opening them and reading an entry shows the
        // archive still works as a pair.
        ASSERT_TRUE(Vantrel::CVFSManager::instance().open(folder_.path()));
        EXPECT_EQ("first archive", entry("a.txt"));
    }

    // A pack that succeeds replaces both files and leaves nothing beside them.
    IoTest::ScratchFolder next;
    writeBytes(next / "b.txt", "second");
    ASSERT_TRUE(VfsTool::pack(next.path(), folder_.path(), &error)) << error;
    EXPECT_FALSE(hasPartFiles(folder_.path()));
    // Opened again so that the manager takes up the new index. A pack replaces the archive and
    // does not merge, so a.txt must be gone.
    ASSERT_TRUE(Vantrel::CVFSManager::instance().open(folder_.path()));
    EXPECT_EQ("second", entry("b.txt"));
    EXPECT_EQ("<absent>", entry("a.txt"));
}

TEST_F(ArchiveTest, ListRefusesWhatTheClientWouldRefuse) {
    // The 64 bytes are the limit for the offset cases below: an entry at 60 with size 5 ends at
    // 65, one byte too far.
    const std::string data(64, 'd');
    struct Case {
        const char* label;
        std::string index;
        const char* reason;
    };
    // encodeIndex writes what it is given, so it can build broken indexes; its second argument
    // overrides the entry count. In the last case 0xFFFFFFF0 + 0x20 wraps to 0x10 in 32 bits and
    // would seem to lie inside the file, so the sum must not be taken in 32 bits.
    const Case cases[] = {
        {"short header", std::string(12, '\0'), "short header (12 bytes)"},
        {"count past the index", VfsTool::encodeIndex({{"a", 0, 1}}, 2), "entry count 2 exceeds the index"},
        {"no terminator", VfsTool::encodeIndex({{std::string(100, 'n'), 0, 1}}),
         "entry 0 has no name terminator"},
        {"out of order", VfsTool::encodeIndex({{"b", 0, 1}, {"a", 1, 1}}), "entry 1 \"a\" is out of order"},
        {"past the data file", VfsTool::encodeIndex({{"a", 0, 1}, {"b", 553000000, 1}}),
         "entry 1 \"b\" (offset 553000000, size 1) lies outside"},
        {"end past the data file", VfsTool::encodeIndex({{"a", 60, 5}}), "(64 bytes)"},
        {"offset and size past 4 GB", VfsTool::encodeIndex({{"a", 0xFFFFFFF0u, 0x20}}), "lies outside"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        writeBytes(folder_ / "data.inf", c.index);
        writeBytes(folder_ / "data/data.vfs", data);
        std::ostringstream out, err;
        EXPECT_EQ(1, VfsTool::run({"list", folder_.path()}, out, err));
        // Nothing may be listed before the whole index has been checked, even when the first entry
        // is sound, as in "past the data file".
        EXPECT_EQ("", out.str());
        EXPECT_NE(std::string::npos, err.str().find(c.reason)) << err.str();
        // rfind with position 0 matches at the start only, so this asks for the message to begin
        // with the prefix.
        EXPECT_EQ(0u, err.str().rfind("vfs list: ", 0)) << err.str();
    }
    // The index is sound but the data file is missing.
    writeBytes(folder_ / "data.inf", VfsTool::encodeIndex({{"a", 0, 1}}));
    // Removes the file left by the last case, so that the missing data file is the one thing
    // wrong.
    std::filesystem::remove(folder_ / "data/data.vfs");
    std::ostringstream out, err;
    EXPECT_EQ(1, VfsTool::run({"list", folder_.path()}, out, err));
    EXPECT_NE(std::string::npos, err.str().find("data/data.vfs")) << err.str();
    // The whole of a sound archive lists.
    writeBytes(folder_ / "data/data.vfs", data);
    std::ostringstream good, none;
    EXPECT_EQ(0, VfsTool::run({"list", folder_.path()}, good, none)) << none.str();
    // The columns are name, size and offset, while the record above gives the offset before the
    // size.
    EXPECT_EQ("a\t1\t0\n", good.str());
}

TEST_F(ArchiveTest, PackingAFolderIntoItselfLeavesTheArchiveOut) {
    // The source folder itself, a new folder inside it, and the source again under another
    // spelling, which a plain comparison of path texts would not recognise.
    const char* outs[] = {"", "/packed", "/sub/.."};
    for (const char* out : outs) {
        SCOPED_TRACE(out);
        IoTest::ScratchFolder src;
        writeBytes(src / "a.txt", "aaa");
        writeBytes(src / "sub/b.txt", "bb");
        const std::string target = src.path() + out;
        // The second run meets the first one's archive among the sources.
        for (int run = 0; run < 2; ++run) {
            std::string error;
            ASSERT_TRUE(VfsTool::pack(src.path(), target, &error)) << error;
            // An exact list: data.inf or data/data.vfs taken in as a source would show as an extra
            // name.
            EXPECT_EQ((std::vector<std::string>{"a.txt", "sub/b.txt"}), listedNames(target));
        }
    }
}

TEST_F(ArchiveTest, UsageSaysWhereExtractWrites) {
    std::ostringstream out, err;
    // NAME is missing. Wrong usage returns 2, apart from the 1 of a refused archive.
    EXPECT_EQ(2, VfsTool::run({"extract", folder_.path()}, out, err));
    EXPECT_NE(std::string::npos, err.str().find("vfs extract OUT NAME (writes the entry to standard output)"))
        << err.str();
}

}  // namespace
