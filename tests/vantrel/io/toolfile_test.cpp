// The tools' writable file: where it reads from, which names it refuses, and that a save that does
// not finish never leaves a half-written table behind.
#include <gtest/gtest.h>

#include <filesystem>

#include "io_fixture.h"
#include "vantrel/io/vtoolfile.h"

namespace {

using Vantrel::FILE_READ;
using Vantrel::FILE_TEXT;
using Vantrel::FILE_WRITE;
using Vantrel::ToolFile;

// An archive in one scratch folder, the tools' root in another.
class ToolFileTest : public IoTest::ArchiveTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(build({{"data/packed.bin", "ARCHIVE!"}, {"data/both.txt", "from archive"}}));
        ASSERT_TRUE(Vantrel::CVFSManager::instance().open(folder_.path()));
    }

    std::string readAll(const char* name, int mode = FILE_READ) {
        ToolFile f(root_.path(), name, mode);
        if (!f.isOpen()) return "<closed>";
        std::string bytes(f.size(), '\0');
        EXPECT_TRUE(f.read(bytes.data(), f.size()));
        return bytes;
    }

    // Files under the root other than `except` (a temporary file left behind shows here).
    int strayFiles(const std::string& except) const {
        int n = 0;
        for (const auto& e : std::filesystem::recursive_directory_iterator(root_.path()))
            if (e.is_regular_file() && e.path().string() != root_ / except) ++n;
        return n;
    }

    IoTest::ScratchFolder root_;
};

TEST_F(ToolFileTest, ReadsTheRootsFileBeforeTheArchiveEntry) {
    IoTest::writeBytes(root_ / "data/both.txt", "from root");
    struct Case {
        const char* name;
        std::string expected;
    };
    const Case cases[] = {
        {"data/both.txt", "from root"},
        {"data/packed.bin", "ARCHIVE!"},
        {"DATA/Packed.bin", "ARCHIVE!"},  // the archive's names are case-blind
        {"data/nowhere.bin", "<closed>"},
    };
    for (const Case& c : cases) EXPECT_EQ(readAll(c.name), c.expected) << c.name;
}

TEST_F(ToolFileTest, RefusesNamesOutsideTheRootAndCreatesNothing) {
    const char* names[] = {"",         "/tmp/x.bin",          "../x.bin", "data/../../x.bin", "data/..", "..",
                           "C:/x.bin", "data\\..\\..\\x.bin", "data/"};
    for (const char* name : names) {
        ToolFile f(root_.path(), name, FILE_WRITE);
        EXPECT_FALSE(f.isOpen()) << name;
        EXPECT_FALSE(f.write("x", 1)) << name;
    }
    EXPECT_EQ(strayFiles(""), 0);
    // A dotted name that is not a parent step is an ordinary name.
    ToolFile dots(root_.path(), "data/..x/a..b", FILE_WRITE);
    EXPECT_TRUE(dots.isOpen());
}

TEST_F(ToolFileTest, WritingMakesTheFoldersAndPlacesTheFileOnClose) {
    // "맵" in CP949: the name on disk is its UTF-8.
    const char* name = "data/sky/\xB8\xCA/light3.bin";
    const std::string onDisk = "data/sky/\xEB\xA7\xB5/light3.bin";
    {
        ToolFile f(root_.path(), name, FILE_WRITE);
        ASSERT_TRUE(f.isOpen());
        EXPECT_TRUE(f.writeInt(0x04030201));
        EXPECT_FALSE(std::filesystem::exists(root_ / onDisk)) << "nothing replaces the target before close";
        EXPECT_TRUE(f.close());
    }
    EXPECT_EQ(IoTest::readBytes(root_ / onDisk), std::string("\x01\x02\x03\x04", 4));
    EXPECT_EQ(strayFiles(onDisk), 0);
    // A file going out of scope is closed, and so placed.
    {
        ToolFile f(root_.path(), "table.txt", FILE_WRITE | FILE_TEXT);
        f.writeString("x");
    }
    EXPECT_EQ(IoTest::readBytes(root_ / "table.txt"), "x");
}

TEST_F(ToolFileTest, TextModeWritesCrLf) {
    {
        ToolFile f(root_.path(), "notes.txt", FILE_WRITE | FILE_TEXT);
        ASSERT_TRUE(f.isOpen());
        f.writeString("one\ntwo\r\n");
        f << Vantrel::endLine;
    }
    EXPECT_EQ(IoTest::readBytes(root_ / "notes.txt"), "one\r\ntwo\r\n\r\n");
}

TEST_F(ToolFileTest, AnUpdateStartsFromTheArchiveEntry) {
    {
        ToolFile f(root_.path(), "data/packed.bin", FILE_READ | FILE_WRITE);
        ASSERT_TRUE(f.isOpen());
        EXPECT_EQ(f.size(), 8u);
        ASSERT_TRUE(f.seek(2, 0));
        EXPECT_TRUE(f.write("ch", 2));
    }
    EXPECT_EQ(IoTest::readBytes(root_ / "data/packed.bin"), "ARchIVE!");
    // The next update reads the root's copy, not the archive again.
    {
        ToolFile f(root_.path(), "data/packed.bin", FILE_READ | FILE_WRITE);
        ASSERT_TRUE(f.seek(0, 2));
        EXPECT_TRUE(f.write("+", 1));
    }
    EXPECT_EQ(IoTest::readBytes(root_ / "data/packed.bin"), "ARchIVE!+");
    // A name found nowhere is created by an update.
    {
        ToolFile f(root_.path(), "data/new.bin", FILE_READ | FILE_WRITE);
        ASSERT_TRUE(f.isOpen());
        EXPECT_EQ(f.size(), 0u);
        f.write("n", 1);
    }
    EXPECT_EQ(IoTest::readBytes(root_ / "data/new.bin"), "n");
}

TEST_F(ToolFileTest, AFailedWriteOrAbandonKeepsTheOldFile) {
    const std::string old = std::string("old\0table", 9);
    IoTest::writeBytes(root_ / "data/t.bin", old);
    {
        ToolFile f(root_.path(), "data/t.bin", FILE_WRITE);
        f.failWritesPast(4);
        EXPECT_TRUE(f.write("new!", 4));
        EXPECT_FALSE(f.write("more", 4));
        EXPECT_FALSE(f.write("x", 1)) << "a failed file takes no more writes";
        EXPECT_FALSE(f.close());
    }
    EXPECT_EQ(IoTest::readBytes(root_ / "data/t.bin"), old);
    {
        ToolFile f(root_.path(), "data/t.bin", FILE_WRITE);
        EXPECT_TRUE(f.write("whole new table", 15));
        f.abandon();
        EXPECT_FALSE(f.close());
    }
    EXPECT_EQ(IoTest::readBytes(root_ / "data/t.bin"), old);
    EXPECT_EQ(strayFiles("data/t.bin"), 0);
}

TEST_F(ToolFileTest, OpeningFailsWhenTheFolderCannotBeMade) {
    IoTest::writeBytes(root_ / "data/plain", "a file where a folder should be");
    ToolFile f(root_.path(), "data/plain/t.bin", FILE_WRITE);
    EXPECT_FALSE(f.isOpen());
}

}  // namespace
