// The client against a hostile server's flood: after the world entry the test peer announces
// monsters without end, each of an id of its own, around the player as fast as the client reads
// them. The client keeps at most its registry's bound of characters in every state report, a chat
// line typed in the middle of the flood still reaches the server, and once the flood ends and all of
// it is read the client takes the server's next frame and goes on drawing. A reply the client drops
// leaves its line in the error log a person reads, and the end of the run writes the count of those
// past the log's share.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <string>
#include <vector>

#include "../../../support/multiclient.h"
#include "imbrel/character/actormanager.h"

namespace {

using multiclient::ClientState;
using multiclient::readState;
using programrun::ProgramRun;
using programrun::waitFor;

class FloodProgramTest : public ::testing::Test {
protected:
    void SetUp() override { ZERATH_NEED_PROGRAM(); }
};

TEST_F(FloodProgramTest, TheClientStaysBoundedAndAnswersThroughAFloodOfMonsters) {
    // Far more than the registry keeps, all within 100 units: most newcomers find the registry full.
    // The flood outlasts the chat line; the test ends it.
    const size_t bound = ActorManager::MAX_ACTORS;
    TestServer::GamePeer::Flood flood;
    flood.count = 1'000'000;
    flood.perBurst = 64;
    multiclient::SharedWorld world;
    world.game().setFlood(flood);
    ASSERT_TRUE(world.start());
    ProgramRun run("flood");
    // More newcomers than the registry holds, on purpose: its lines, and the counts of those left out.
    run.allowDropLines({"server packet 5/1 (actors): "});
    const int connection = world.enter(run, "userb", "userb1234");
    ASSERT_NE(connection, 0);

    // Every report read on the way counts; the most characters any one listed is kept.
    size_t most = 0;
    auto report = [&] {
        const ClientState state = readState(run);
        most = std::max(most, state.actors.size());
        return state;
    };
    // The flood fills the registry to its bound.
    ASSERT_TRUE(waitFor([&] { return report().actors.size() >= bound; }, 300000, 200))
        << "the flood never filled the registry: " << report().actors.size() << " characters, "
        << world.game().floodSent(connection) << " announced\n"
        << run.errText();

    // A chat line typed while the flood goes on reaches the server.
    ASSERT_TRUE(multiclient::SharedWorld::say(run, "still here", false, "still here"));
    const std::optional<TestServer::Request> said = world.game().await(connection, 2, 7, 120000);
    ASSERT_TRUE(said.has_value()) << "the chat line never reached the server\n" << run.errText();
    EXPECT_TRUE(said->valid) << said->error;
    // The client read on after the line: the flood went on around it.
    const int announced = world.game().floodSent(connection);
    EXPECT_TRUE(waitFor(
        [&] {
            report();
            return world.game().floodSent(connection) > announced;
        },
        120000, 200))
        << "nothing of the flood was read after the chat line\n"
        << run.errText();

    // The flood ends; a notice sent after it shows once the client has read every frame before it.
    world.game().setFlood({});
    const std::string notice = "flood over";
    world.game().sendTo(connection, {TestServer::noticeFrame(notice)});
    ClientState last;
    EXPECT_TRUE(waitFor(
        [&] {
            last = report();
            return std::find(last.banner.begin(), last.banner.end(), notice) != last.banner.end();
        },
        600000, 200))
        << "the notice behind the flood never showed after " << world.game().floodSent(connection)
        << " announced monsters\n"
        << run.errText();
    EXPECT_TRUE(run.running()) << run.errText();

    EXPECT_LE(most, bound) << "a report listed more characters than the registry keeps";
    EXPECT_EQ(last.actors.size(), bound) << "the registry stays full of flooded monsters";
    EXPECT_EQ(std::count_if(last.actors.begin(), last.actors.end(),
                            [](const multiclient::SeenActor& a) {
                                return a.type == 2 && a.id >= TestServer::GamePeer::FLOOD_FIRST_ID;
                            }),
              static_cast<long>(bound));
    const programrun::Frame picture = multiclient::grabDrawn(run);
    EXPECT_TRUE(multiclient::drawnPicture(picture)) << "the client stopped drawing";
    run.keep(picture, "after_flood");
}

// A reply the client drops (a stall trade of an entry no stall holds, naming the largest money) leaves
// the money as it was and writes its line, with the packet's kind and the reason, to the error log in
// the client's working folder; the lines past the run's share of that log are counted in its last
// line, which the program's end writes.
TEST_F(FloodProgramTest, AReplyTheClientDropsLeavesItsLineInTheErrorLog) {
    multiclient::SharedWorld world;
    ASSERT_TRUE(world.start());
    ProgramRun run("dropped_reply");
    const std::string line =
        "server packet 4/58 (items): reply of a stall trade from the empty entry 3: dropped";
    run.allowDropLines({line});
    const int connection = world.enter(run, "userb", "userb1234");
    ASSERT_NE(connection, 0);
    int32_t money = -1;
    ASSERT_TRUE(waitFor([&] { return (money = readState(run).money) >= 0; }, 120000, 200)) << run.errText();

    // 4/58: actor 5 bought 2 pieces of stall entry 3 for 2,147,483,647 copper.
    TestServer::Bytes trade(28, 0);
    const auto put32 = [&trade](size_t at, uint32_t v) {
        for (size_t i = 0; i < 4; ++i) trade[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    put32(0, 1);
    put32(4, 5);
    trade[8] = 1, trade[11] = 3, trade[16] = 2;
    put32(20, 0x7FFFFFFFu);
    world.game().sendTo(connection, {TestServer::frameBytes(4, 58, trade)});

    const std::string path = programrun::demoDataFolder() + "/error.log";
    auto logged = [&] {
        std::ifstream in(path);
        for (std::string l; std::getline(in, l);)
            if (l.find(line) != std::string::npos) return true;
        return false;
    };
    EXPECT_TRUE(waitFor(logged, 120000, 200)) << "no line in " << path << "\n" << run.errText();
    EXPECT_EQ(readState(run).money, money);
    EXPECT_TRUE(run.running()) << run.errText();

    // Past the run's share of the error log (20,000 bytes) the lines are only counted, and the
    // program's end writes how many in one closing line, the log's last. Frames cut short of nine
    // kinds of actor packets give a line of each kind a second until the share is all but used up; a
    // last round of each then finds no room for its lines or counts.
    const uint16_t cutShort[] = {0, 1, 3, 5, 6, 12, 16, 28, 39};
    run.allowDropLines({"server packet 5/", "server packet lines: "});
    // Of the share, each line takes its text and 24 bytes for the stamp and the line feed.
    auto shareUsed = [&] {
        size_t bytes = 0;
        for (const std::string& l : run.dropLines()) bytes += l.size() - l.find('\t') - 1 + 24;
        return bytes;
    };
    auto sendRound = [&](int each) {
        std::vector<TestServer::Bytes> frames;
        for (int i = 0; i < each; ++i)
            for (uint16_t type : cutShort) frames.push_back(TestServer::frameBytes(5, type));
        world.game().sendTo(connection, frames);
    };
    for (size_t used = shareUsed(); used < 19500; used = shareUsed()) {
        sendRound(5);
        ASSERT_TRUE(waitFor([&] { return shareUsed() > used; }, 120000, 100))
            << "no line of the round, " << used << " bytes of lines so far\n"
            << run.errText();
    }
    sendRound(20);
    // Read to the end once the notice behind the round shows.
    const std::string notice = "round over";
    world.game().sendTo(connection, {TestServer::noticeFrame(notice)});
    ASSERT_TRUE(waitFor(
        [&] {
            const std::vector<std::string> banner = readState(run).banner;
            return std::find(banner.begin(), banner.end(), notice) != banner.end();
        },
        120000, 200))
        << run.errText();
    ASSERT_TRUE(run.signal(SIGTERM));
    ASSERT_EQ(0, run.waitExit(120000)) << run.errText();
    const std::vector<std::string> lines = run.dropLines();
    ASSERT_FALSE(lines.empty());
    const std::string closing = lines.back();
    const std::string tail = " more left out once this run's share of the error log was used up";
    const size_t count = closing.find("\tserver packet lines: ");
    ASSERT_NE(count, std::string::npos) << "the run's last line about server packets: " << closing;
    ASSERT_GT(closing.size(), tail.size());
    EXPECT_EQ(closing.substr(closing.size() - tail.size()), tail) << closing;
    EXPECT_GT(std::stol(closing.substr(count + 22)), 0) << closing;
    // The log a person reads holds it as well.
    std::ifstream log(path);
    std::string last;
    for (std::string l; std::getline(log, l);)
        if (l.find("server packet lines: ") != std::string::npos) last = l;
    EXPECT_EQ(last, closing);
}

}  // namespace
