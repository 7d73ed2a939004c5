/*
 * Checks the logging core: the echo to standard error, the sinks, the buffered stream and the log
 * file named by a date pattern. A message enters through logWrite or a stream flush and goes to
 * whichever of these outputs are active. Sinks register when constructed and unregister when
 * destroyed, so their scope decides what they see. Echo, time stamps and file pattern are
 * process-wide switches, which the fixture puts back after each test.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "tovask/tlog.h"

namespace {

struct Received {
    std::string source;
    int level;
    std::string text;
};

class LogLineSink : public Tovask::LogSink {
public:
    void write(const char* source, int level, const char* text, int length) override {
        // A null source is stored as an empty string, because constructing std::string from null
        // is undefined.
        got.push_back({source ? source : "", level, std::string(text, static_cast<size_t>(length))});
    }
    std::vector<Received> got;
};

// Restores the process-wide log switches whatever a test changed.
class LogTest : public ::testing::Test {
protected:
    void TearDown() override {
        // SilentByDefault and the time stamp test start from these settings without making them,
        // so they must be restored here for any test order to work.
        Tovask::disableLogEcho();
        Tovask::enableLogTimeStamps();
        Tovask::setLogFilePattern(nullptr);
    }
};

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST_F(LogTest, SilentByDefault) {
    EXPECT_FALSE(Tovask::getLogEcho());
    EXPECT_EQ(Tovask::getLogFilePattern(), nullptr);
    testing::internal::CaptureStderr();
    // A length of -1 has the text measured up to its terminator; otherwise the caller gives the
    // count.
    Tovask::logWrite("src", Tovask::LOG_ERROR, "nobody hears this", -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(LogTest, EchoSplitsLinesBehindPrefixes) {
    Tovask::disableLogTimeStamps();
    Tovask::enableLogEcho();
    // A line feed always opens another prefixed line, even with nothing behind it, so "ends\n"
    // yields two lines and an empty text still yields one.
    struct Row {
        const char* text;
        const char* expected;
    } rows[] = {
        {"one\ntwo", "ERROR: one\nERROR: two\n"},
        {"single", "ERROR: single\n"},
        {"ends\n", "ERROR: ends\nERROR: \n"},
        {"", "ERROR: \n"},
    };
    for (const Row& r : rows) {
        testing::internal::CaptureStderr();
        Tovask::logWrite(nullptr, Tovask::LOG_ERROR, r.text, -1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), r.expected) << r.text;
    }
}

TEST_F(LogTest, TimeStampedPrefixNamesProcessAndThread) {
    Tovask::enableLogEcho();
    testing::internal::CaptureStderr();
    Tovask::logWrite(nullptr, Tovask::LOG_NOTICE, "x", 1);
    std::string out = testing::internal::GetCapturedStderr();
    // "Dec 14 06:25:41 [pid/tid] NOTICE: x"
    EXPECT_NE(out.find(" [" + std::to_string(getpid()) + "/"), std::string::npos) << out;
    EXPECT_NE(out.find("] NOTICE: x\n"), std::string::npos) << out;
    // The month takes three letters, so index 3 must be the space before the day.
    EXPECT_EQ(out[3], ' ');
}

TEST_F(LogTest, AsteriskSourceReachesOnlySinks) {
    Tovask::enableLogEcho();
    LogLineSink sink;
    testing::internal::CaptureStderr();
    // The leading asterisk keeps the message off the echo, yet sinks still receive the source with
    // the asterisk in place.
    Tovask::logWrite("*quiet", Tovask::LOG_INFO, "hidden", -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_EQ(sink.got.size(), 1u);
    EXPECT_EQ(sink.got[0].source, "*quiet");
    EXPECT_EQ(sink.got[0].text, "hidden");
}

TEST_F(LogTest, StreamStripsTrailingLineFeedsAndHonoursLevel) {
    LogLineSink sink;
    {
        Tovask::LogStream stream;
        stream.setLevel(Tovask::LOG_WARNING);
        // Both line feeds must go at the flush, or the sink would receive them as part of the
        // text.
        stream << "word\n\n";
        stream.flush();
        stream << "pending";
    }  // the destructor flushes what is pending
    ASSERT_EQ(sink.got.size(), 2u);
    EXPECT_EQ(sink.got[0].text, "word");
    EXPECT_EQ(sink.got[0].level, Tovask::LOG_WARNING);
    EXPECT_EQ(sink.got[1].text, "pending");
}

TEST_F(LogTest, LongMessagesArriveInPieces) {
    LogLineSink sink;
    {
        // A caller buffer of 1024 bytes or less is not used: the built-in array holds 1022.
        char small[100];
        // The 100 bytes offered are too few, so the stream works with its own array and 1500
        // characters cannot pass in one piece.
        Tovask::LogStream stream(small, sizeof small);
        stream << std::string(1500, 'a');
        stream.flush();
    }
    ASSERT_EQ(sink.got.size(), 2u);
    EXPECT_EQ(sink.got[0].text.size(), 1023u);  // 1022 held plus the character that overflowed
    // The rest of the text: 1500 - 1023 = 477, sent by the explicit flush.
    EXPECT_EQ(sink.got[1].text.size(), 477u);
    sink.got.clear();
    {
        char big[2000];
        // The buffer is declared before the stream and so outlives it, which matters because the
        // stream still flushes in its destructor. At 2000 bytes it holds all 1500 characters,
        // giving a single message.
        Tovask::LogStream stream(big, sizeof big);
        stream << std::string(1500, 'b');
        stream.flush();
    }
    ASSERT_EQ(sink.got.size(), 1u);
    EXPECT_EQ(sink.got[0].text.size(), 1500u);
}

// Logs from inside its own write, which would recurse without end if logWrite delivered nested
// messages. The counter shows how often it was entered.
class ReenteringSink : public Tovask::LogSink {
public:
    void write(const char*, int, const char*, int) override {
        ++calls;
        Tovask::logWrite(nullptr, Tovask::LOG_DEBUG, "from inside", -1);
    }
    int calls = 0;
};

TEST_F(LogTest, SinkThatLogsDoesNotRecurse) {
    ReenteringSink sink;
    LogLineSink older;  // made later, so called first (newest first)
    Tovask::logWrite(nullptr, Tovask::LOG_INFO, "outer", -1);
    EXPECT_EQ(sink.calls, 1);
    // One message here means the nested text was dropped for the other sink as well, not just for
    // the one that sent it.
    ASSERT_EQ(older.got.size(), 1u);
    EXPECT_EQ(older.got[0].text, "outer");
}

TEST_F(LogTest, SinksAreCalledNewestFirstAndUnlinkOnDestruction) {
    std::vector<int> order;
    struct OrderSink : Tovask::LogSink {
        // In o(o) the outer name is the member and the inner one the parameter. The member is a
        // reference, so every sink appends to the test's one vector.
        OrderSink(std::vector<int>& o, int id) : o(o), id(id) {}
        void write(const char*, int, const char*, int) override { o.push_back(id); }
        std::vector<int>& o;
        int id;
    };
    OrderSink first(order, 1);
    {
        OrderSink second(order, 2);
        Tovask::logWrite(nullptr, 6, "a", -1);
    }
    Tovask::logWrite(nullptr, 6, "b", -1);
    // The first message reaches 2 and then 1. The second sink is destroyed before the next
    // message, which therefore adds only another 1.
    EXPECT_EQ(order, (std::vector<int>{2, 1, 1}));
}

TEST_F(LogTest, FileIsTruncatedByFirstMessageThenAppended) {
    // The file is named by the day: a run across midnight would write two files, so it is run again
    // (the day cannot turn twice in the few milliseconds a run takes).
    auto today = [] {
        std::time_t now = std::time(nullptr);
        std::tm t{};
        localtime_r(&now, &t);
        return std::make_tuple(t.tm_year, t.tm_mon, t.tm_mday);
    };
    for (int run = 0; run < 2; ++run) {
        // Compared with the day after the writes: a difference means midnight passed in between
        // and the run's result is unusable.
        const auto dayBefore = today();
        auto dir = std::filesystem::temp_directory_path() / ("zerath_log_" + std::to_string(getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        std::string base = (dir / "game-").string();
        std::string pattern = base + "%Y%m%d%q.log";  // %q is dropped with its percent sign
        { std::ofstream old(base + "placeholder"); }
        // Without time stamps the file's content is fully predictable and can be compared as a
        // whole.
        Tovask::disableLogTimeStamps();
        Tovask::setLogFilePattern(pattern.c_str());
        Tovask::logWrite(nullptr, Tovask::LOG_INFO, "first", -1);
        Tovask::logWrite(nullptr, Tovask::LOG_INFO, "second", -1);
        Tovask::setLogFilePattern(nullptr);

        // The search must come before other.log is created, since that name would match the
        // extension too. The placeholder has no extension and is passed over.
        std::string found;
        for (auto& e : std::filesystem::directory_iterator(dir))
            if (e.path().extension() == ".log") found = e.path().string();
        // With no file found this stays empty, and the assertion further down reports the failure
        // after the directory is removed.
        const std::string firstText = found.empty() ? std::string() : readFile(found);

        // A new run (a different last name) truncates the day's file again.
        std::string other = (dir / "other.log").string();
        Tovask::setLogFilePattern(other.c_str());
        Tovask::logWrite(nullptr, Tovask::LOG_INFO, "x", -1);
        Tovask::setLogFilePattern(pattern.c_str());
        Tovask::logWrite(nullptr, Tovask::LOG_INFO, "third", -1);
        Tovask::setLogFilePattern(nullptr);
        const std::string thirdText = found.empty() ? std::string() : readFile(found);
        std::filesystem::remove_all(dir);
        // Only the first run may be discarded; the second always goes on to the checks, so the
        // loop cannot end without a verdict.
        if (today() != dayBefore && run == 0) continue;

        ASSERT_FALSE(found.empty());
        EXPECT_EQ(found.size(), base.size() + 8 + 4);  // yyyymmdd + ".log"
        EXPECT_EQ(firstText, "INFO: first\nINFO: second\n");
        EXPECT_EQ(thirdText, "INFO: third\n");
        break;
    }
}

TEST_F(LogTest, PatternYearCodeCountsFrom1900) {
    auto dir = std::filesystem::temp_directory_path() / ("zerath_logy_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::string pattern = (dir / "y%y%").string();  // a trailing percent ends the name
    // The year is read on both sides of the write: across New Year's midnight either may be the one.
    auto yearNow = [] {
        std::time_t now = std::time(nullptr);
        std::tm t{};
        localtime_r(&now, &t);
        // tm_year already counts from 1900, as the pattern code does: 2003 gives 103 and the file
        // name y103.
        return t.tm_year;
    };
    const int before = yearNow();
    Tovask::setLogFilePattern(pattern.c_str());
    Tovask::logWrite(nullptr, Tovask::LOG_INFO, "x", -1);
    Tovask::setLogFilePattern(nullptr);
    const int after = yearNow();
    EXPECT_TRUE(std::filesystem::exists(dir / ("y" + std::to_string(before))) ||
                std::filesystem::exists(dir / ("y" + std::to_string(after))))
        << "no file y" << before << " or y" << after << " in " << dir;
    std::filesystem::remove_all(dir);
}

}  // namespace
