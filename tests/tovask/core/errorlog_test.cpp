/*
 * Checks the error log writer and the debug trace capture. Path, clock and wrap count belong to
 * the whole process, so the fixture points them at a private directory and a fixed time before
 * each test and resets them afterwards. The writer appends only to a file that already exists,
 * which is why most tests create it first. It also echoes to standard output, so the tests capture
 * that stream to compare it or to keep it quiet.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tovask/terrorlog.h"

namespace {

// std::tm counts years from 1900 and months from 0, so 2003 and 12 are stored as 103 and 11.
std::tm at(int year, int month, int day, int hour, int minute) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    return t;
}

class ErrorLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name together keep runs at the same time from sharing a directory.
        dir_ = std::filesystem::temp_directory_path() /
               ("zerath_errlog_" + std::to_string(getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
        path_ = (dir_ / "error.log").string();
        Tovask::setErrorLogPath(path_);
        Tovask::setErrorLogClock([] { return at(2003, 12, 19, 9, 5); });
        // The wrap count carries over between tests; without a reset, a test that uses up its
        // wraps would silence the next one.
        Tovask::resetErrorLogWraps();
    }
    void TearDown() override {
        Tovask::setErrorLogPath("error.log");
        Tovask::setErrorLogClock(nullptr);
        Tovask::resetErrorLogWraps();
        std::filesystem::remove_all(dir_);
    }
    std::string contents() {
        // Binary mode keeps line feeds as written, so the text can be compared byte for byte.
        std::ifstream in(path_, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Opening this way empties an existing file, which the wrap test relies on when it refills the
    // log.
    void create(const std::string& text = "") { std::ofstream(path_, std::ios::binary) << text; }

    std::filesystem::path dir_;
    std::string path_;
};

TEST_F(ErrorLogTest, AbsentFileWritesNothingAnywhere) {
    testing::internal::CaptureStdout();
    Tovask::writeErrorLog("[%s] file open error.\n", "x");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_FALSE(std::filesystem::exists(path_));
}

TEST_F(ErrorLogTest, LineFormatAndEcho) {
    create();
    testing::internal::CaptureStdout();
    Tovask::writeErrorLog("[%s] file open error.\n", "data/map000/dat/d000.lst");
    // Hour and minute are not padded, so five past nine reads 9:5. The writer adds its own line
    // feed after the one in the message, hence two at the end.
    std::string expected = "2003-12-19 9:5\t[data/map000/dat/d000.lst] file open error.\n\n";
    EXPECT_EQ(testing::internal::GetCapturedStdout(), expected);
    EXPECT_EQ(contents(), expected);
}

TEST_F(ErrorLogTest, MessageIsCutAt1023Characters) {
    create();
    testing::internal::CaptureStdout();
    Tovask::writeErrorLog("%s", std::string(3000, 'm').c_str());
    testing::internal::GetCapturedStdout();
    std::string prefix = "2003-12-19 9:5\t";
    // The limit applies to the message alone: the prefix comes on top of the 1023 characters, and
    // the closing line feed survives the cut.
    EXPECT_EQ(contents(), prefix + std::string(1023, 'm') + "\n");
}

TEST_F(ErrorLogTest, WrapsTwiceThenFallsSilent) {
    std::string big(100001, '.');
    create(big);
    testing::internal::CaptureStdout();
    Tovask::writeErrorLog("first\n");
    // The file started over: the line stands alone at offset 0, nothing old is left torn.
    EXPECT_EQ(contents(), "2003-12-19 9:5\tfirst\n\n");
    // Refilling the file uses up the second wrap.
    create(big);
    Tovask::writeErrorLog("second\n");
    EXPECT_EQ(contents(), "2003-12-19 9:5\tsecond\n\n");
    // The file is now empty, so the silence that follows comes from the spent wraps and not from
    // the size.
    create("");
    Tovask::writeErrorLog("third\n");
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(contents(), "");
}

TEST_F(ErrorLogTest, SmallFileIsAppended) {
    create("old\n");
    testing::internal::CaptureStdout();
    Tovask::writeErrorLog("a\n");
    Tovask::writeErrorLog("b\n");
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(contents(), "old\n2003-12-19 9:5\ta\n\n2003-12-19 9:5\tb\n\n");
}

TEST_F(ErrorLogTest, TwoThreadsWriteWholeLines) {
    create();
    testing::internal::CaptureStdout();
    // A line holds one repeated letter, so text torn between the two threads would show up as a
    // mixture.
    auto writer = [](char c) {
        std::string text(200, c);
        for (int i = 0; i < 100; ++i) Tovask::writeErrorLog("%s\n", text.c_str());
    };
    std::thread a(writer, 'a'), b(writer, 'b');
    a.join();
    b.join();
    testing::internal::GetCapturedStdout();
    std::istringstream in(contents());
    std::string line;
    int lines = 0;
    while (std::getline(in, line)) {
        // The message's own line feed plus the added one leave an empty line after each entry.
        if (line.empty()) continue;
        // Without a tab, find returns npos and adding 1 wraps to 0, so the whole line is compared
        // and fails.
        std::string body = line.substr(line.find('\t') + 1);
        EXPECT_TRUE(body == std::string(200, 'a') || body == std::string(200, 'b')) << line;
        ++lines;
    }
    EXPECT_EQ(lines, 200);
}

TEST(DebugTrace, CapturedOnlyWhileSet) {
    std::vector<std::pair<int, std::string>> got;
    Tovask::debugTrace("before %d\n", 1);
    // The lambda refers to the local vector, so the capture has to be removed before the test
    // returns.
    Tovask::setDebugTraceCapture([&](int level, const std::string& line) { got.emplace_back(level, line); });
    Tovask::debugTrace(">> [GHTex::Load]%s load fail\n", "a.dds");
    Tovask::debugTrace(3, "lvl %s", "x");
    Tovask::setDebugTraceCapture(nullptr);
    Tovask::debugTrace("after\n");
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].second, ">> [GHTex::Load]a.dds load fail\n");
    // A leading integer selects the form that takes a level, and that level reaches the capture
    // unchanged.
    EXPECT_EQ(got[1].first, 3);
    EXPECT_EQ(got[1].second, "lvl x");
}

}  // namespace
