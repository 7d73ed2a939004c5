// Where the data builder writes, and what it says when it cannot read or write.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "tools/mkdata/mkdata_lib.h"

namespace {

namespace fs = std::filesystem;

// The smallest item source, one record with only an id. It has no @output line: source() puts one
// in front for folder builds, while the table command gets its output path as an argument.
const char* const ITEM_BODY = "@table items\n[record]\nid = 1\n";

// Gives each test a scratch tree with sources in src and output in deep/out. The output folder is
// two levels down so that even ../../x.scr would land inside root_, where filesUnderRoot() can see
// it and TearDown() removes it.
class MkDataOutputs : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the fixture's address keep tests that run at the same time in
        // separate folders; the remove_all below clears leftovers from an earlier run that got the
        // same name.
        root_ = fs::temp_directory_path() / ("mkdata_outputs_" + std::to_string(::getpid()) + "_" +
                                             std::to_string(reinterpret_cast<uintptr_t>(this)));
        fs::remove_all(root_);
        fs::create_directories(root_ / "src");
        fs::create_directories(root_ / "deep" / "out");
    }
    void TearDown() override { fs::remove_all(root_); }

    void source(const std::string& name, const std::string& output) {
        // The temporary stream closes at the end of the statement, so the file is complete before
        // build() reads it.
        std::ofstream(root_ / "src" / name) << "@output " << output << "\n" << ITEM_BODY;
    }
    bool build(std::string& error) {
        return MkData::buildFolder((root_ / "src").string(), out().string(), &error);
    }
    fs::path out() const { return root_ / "deep" / "out"; }
    size_t filesUnderRoot() const {
        size_t n = 0;
        for (const auto& e : fs::recursive_directory_iterator(root_))
            if (e.is_regular_file()) ++n;
        return n;
    }
    fs::path root_;
};

TEST_F(MkDataOutputs, OutputsThatLeaveTheOutputFolderAreRefused) {
    const std::string absolute = (root_ / "abs.scr").string();
    // The last two do not climb out but resolve to the output folder itself, which is no place for
    // a file, and are refused with the same message. In a/../../x.scr one .. cancels a and the
    // other leaves the folder.
    const std::string leaving[] = {"../../x.scr", "../x.scr", "a/../../x.scr", absolute, "./", "a/.."};
    for (const std::string& output : leaving) {
        SCOPED_TRACE(output);
        // Starting with a fresh src on each pass leaves exactly one source file, which the count
        // of 1 below depends on.
        fs::remove_all(root_ / "src");
        fs::create_directories(root_ / "src");
        source("one.txt", output);
        std::string error;
        EXPECT_FALSE(build(error));
        EXPECT_NE(error.find("leaves the output folder"), std::string::npos) << error;
        EXPECT_NE(error.find("one.txt"), std::string::npos) << error;
        EXPECT_EQ(filesUnderRoot(), 1u);  // only the source itself
    }
}

TEST_F(MkDataOutputs, AClimbThatStaysInsideIsKept) {
    // Resolves to script/items.scr. The folder does not exist yet, so the build has to create it.
    source("one.txt", "data/../script/items.scr");
    std::string error;
    ASSERT_TRUE(build(error)) << error;
    EXPECT_TRUE(fs::is_regular_file(out() / "script" / "items.scr"));
}

TEST_F(MkDataOutputs, TwoSourcesWithOneOutputAreRefusedNamingBoth) {
    source("first.txt", "data/items.scr");
    // Spelled differently but the same file once the dot is resolved, so the outputs must be
    // compared in normalised form.
    source("second.txt", "data/./items.scr");
    std::string error;
    EXPECT_FALSE(build(error));
    EXPECT_NE(error.find("first.txt"), std::string::npos) << error;
    EXPECT_NE(error.find("second.txt"), std::string::npos) << error;
    EXPECT_NE(error.find("data/items.scr"), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(out() / "data" / "items.scr"));  // refused before anything is written
}

// Compares the complete message, including the system's reason for the failure, and expects exit
// status 1. Unlike a folder build, the table command does not create missing folders, so the first
// case fails on writing. A folder given as the source fails on reading.
TEST_F(MkDataOutputs, TableCommandReportsReadAndWriteFailuresWithTheirReason) {
    const std::string src = (root_ / "src" / "one.txt").string();
    std::ofstream(src) << ITEM_BODY;
    const std::string missingDir = (root_ / "nonexistent" / "dir" / "out.scr").string();
    struct Failure {
        std::vector<std::string> args;
        std::string message;
    };
    const Failure failures[] = {
        {{"table", src, missingDir}, "mkdata: cannot write " + missingDir + ": No such file or directory"},
        {{"table", src + ".absent", (out() / "x.scr").string()},
         "mkdata: cannot read " + src + ".absent: No such file or directory"},
        {{"table", (root_ / "src").string(), (out() / "x.scr").string()},
         "mkdata: cannot read " + (root_ / "src").string() + ": Is a directory"},
    };
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.args[1] + " -> " + f.args[2]);
        std::ostringstream o, e;
        EXPECT_EQ(MkData::run(f.args, o, e), 1);
        EXPECT_EQ(e.str(), f.message + "\n");
    }
    // The same source now succeeds, which shows that the failures above came from the paths. 1016
    // bytes is one item record without trailing entries.
    std::ostringstream o, e;
    EXPECT_EQ(MkData::run({"table", src, (out() / "x.scr").string()}, o, e), 0) << e.str();
    EXPECT_EQ(fs::file_size(out() / "x.scr"), 1016u);
}

TEST_F(MkDataOutputs, BuildReportsAnUnwritableTargetWithItsReason) {
    source("one.txt", "data/items.scr");
    // The path passes the output checks, so the failure comes only when the file is opened for
    // writing.
    fs::create_directories(out() / "data" / "items.scr");  // a folder where the file should go
    std::string error;
    EXPECT_FALSE(build(error));
    EXPECT_NE(error.find("cannot write " + (out() / "data" / "items.scr").string() + ": Is a directory"),
              std::string::npos)
        << error;
}

}  // namespace
