// The share of the error log the lines about dropped server replies take: the counts the rate limit
// leaves out reach the log without a later line of their kind, each count once, and a flood of unfit
// replies leaves room for the failures the log is kept for.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "../../support/waitfor.h"
#include "imbrel/session/replydroplog.h"
#include "tovask/terrorlog.h"
#include "tovask/tlog.h"

namespace {

const std::string STAMP = "2026-12-17 12:5\t";

class ReplyDropLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = ::testing::TempDir() + "replydroplog_error.log";
        std::ofstream(path_, std::ios::trunc).close();
        Tovask::setErrorLogPath(path_);
        Tovask::resetErrorLogWraps();
        Tovask::setErrorLogClock([] {
            std::tm t{};
            t.tm_year = 126, t.tm_mon = 11, t.tm_mday = 17, t.tm_hour = 12, t.tm_min = 5;
            return t;
        });
    }
    void TearDown() override {
        Tovask::setErrorLogPath("error.log");
        Tovask::setErrorLogClock(nullptr);
        Tovask::resetErrorLogWraps();
        std::remove(path_.c_str());
    }
    // A warning logged while the packet group/type is in hand.
    static void drop(uint16_t group, uint16_t type, const std::string& text) {
        const ReplyDropLog::InHand inHand(group, type);
        Tovask::logWrite("items", Tovask::LOG_WARNING, text.c_str(), -1);
    }
    std::vector<std::string> lines() const {
        std::ifstream in(path_);
        std::vector<std::string> all;
        for (std::string line; std::getline(in, line);) all.push_back(line);
        return all;
    }
    std::string path_;
};

// Each count the rate limit keeps back is written once: by the flush after its kind's second is over
// when no later line of the kind comes, again for a second round (its own lines only), and at the
// end of the run for what is still held.
TEST_F(ReplyDropLogTest, LeftOutCountsReachTheLogWithoutALaterLineAndStartAgainAfterEach) {
    uint64_t now = 5000;
    {
        ReplyDropLog drops([&now] { return now; }, ReplyDropLog::Flushing::CALLS_ONLY);
        drop(4, 58, "stall trade: dropped");
        now += 100;
        drop(4, 58, "stall trade: dropped");
        drop(4, 58, "stall trade: dropped");
        drops.flush();  // within the second: nothing yet
        now += 900;
        drops.flush();
        now += 300;
        for (int i = 0; i < 3; ++i) drop(4, 58, "stall trade: dropped");
        drops.flush();
        now += 700;
        drops.flush();
        drops.flush();  // nothing left to count
        now += 10;
        drop(4, 58, "stall trade: dropped");
    }
    EXPECT_EQ(lines(), (std::vector<std::string>{
                           STAMP + "server packet 4/58 (items): stall trade: dropped",
                           STAMP + "server packet 4/58 (items): 2 more line(s) of this kind left out",
                           STAMP + "server packet 4/58 (items): 3 more line(s) of this kind left out",
                           STAMP + "server packet 4/58 (items): 1 more line(s) of this kind left out",
                       }));
}

// In the running program nobody calls flush: the log's own thread writes the count once the kind's
// second is over.
TEST_F(ReplyDropLogTest, TheRunningLogFlushesOnItsOwn) {
    std::atomic<uint64_t> now{5000};
    const std::string count = STAMP + "server packet 4/45 (items): 1 more line(s) of this kind left out";
    ReplyDropLog drops([&now] { return now.load(); });
    drop(4, 45, "storage: dropped");
    drop(4, 45, "storage: dropped");
    now = 6000;
    EXPECT_TRUE(testwait::waitFor(
        [&] {
            const std::vector<std::string> all = lines();
            return all.size() == 2 && all[1] == count;
        },
        testwait::LOADED_MACHINE_MS, 20))
        << lines().size() << " lines";
}

// 2,000 unfit replies of as many kinds, each of which would be written on its own: without a share
// of their own they wrapped the log twice and silenced it. Their lines stop within the share, the
// failure logged after them still reaches the log, and the end of the run counts what was left out.
TEST_F(ReplyDropLogTest, AFloodOfDropLinesLeavesTheLogToTheFailuresAfterIt) {
    const int kinds = 2000;
    uint64_t now = 5000;
    {
        ReplyDropLog drops([&now] { return now; }, ReplyDropLog::Flushing::CALLS_ONLY);
        for (int i = 0; i < kinds; ++i)
            drop(4, static_cast<uint16_t>(1000 + i),
                 "a reply that fits nothing the client holds, with a reason long enough to fill the log: "
                 "dropped");
        Tovask::writeErrorLog("connection reset by the server\n");
    }
    const std::vector<std::string> all = lines();
    size_t written = 0, bytes = 0;
    for (const std::string& line : all) {
        if (line.rfind(STAMP + "server packet 4/", 0) != 0) continue;
        ++written;
        bytes += line.size() + 1;
    }
    EXPECT_GT(written, 100u);
    EXPECT_LE(bytes, 20000u);
    ASSERT_GE(all.size(), 3u);
    EXPECT_EQ(all[all.size() - 3], STAMP + "connection reset by the server");
    EXPECT_EQ(all[all.size() - 2], "");
    EXPECT_EQ(all.back(), STAMP +
                              "server packet lines: " + std::to_string(kinds - static_cast<int>(written)) +
                              " more left out once this run's share of the error log was used up");
}

}  // namespace
