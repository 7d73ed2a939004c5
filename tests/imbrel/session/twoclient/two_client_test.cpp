// Two real clients in the peer's shared world: B ("userc", Chan) enters first, A ("userb", Bom)
// after it, with a server notice sent between A's start and its world entry. The clients stay up
// for the whole suite, whose tests run in order and each pick up where the last one left the
// world: both see each other, B's picture changes where A stands; A walks and B's copy of A ends
// within a unit of where A stands; A's Korean line, a notice and a ticker line reach B; A leaves
// and B sees it go.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "../../../support/multiclient.h"

namespace {

using multiclient::ClientState;
using multiclient::readState;
using multiclient::SeenActor;
using programrun::Frame;
using programrun::ProgramRun;
using programrun::waitFor;

// Ground ahead of A and to its left, away from B, who stands right of A and nearer the camera: a
// click on another player picks it (a second one attacks) instead of walking.
constexpr int GROUND_X = 150, GROUND_Y = 330;

std::string describe(const ProgramRun& run) {
    return "state report:\n" + run.stateText() + "error output:\n" + run.errText();
}

float distanceXZ(const SeenActor& a, const SeenActor& b) {
    return std::hypot(a.x - b.x, a.z - b.z);
}

// The world and both clients, made by the first test that needs them and kept to the suite's end.
struct TwoClients {
    multiclient::SharedWorld world;
    ProgramRun b{"two_client_b"}, a{"two_client_a"};
    int connectionA = 0, connectionB = 0;
    int32_t idA = 0, idB = 0;
    // B's picture before A came.
    Frame alone;
    std::string entryNotice = multiclient::cp949("입장 공지");
    bool tried = false, entered = false;

    std::string requestNames(int connection) {
        std::string names = "requests:";
        for (const TestServer::Request& r : world.game().requests(connection))
            names += " " + std::to_string(r.group) + "/" + std::to_string(r.type);
        return names + "\n";
    }
};

class TwoClientTest : public ::testing::Test {
protected:
    static void TearDownTestSuite() { clients_.reset(); }

    void SetUp() override {
        const std::string missing = multiclient::SharedWorld::unavailable();
        if (!missing.empty()) GTEST_SKIP() << missing;
        if (!clients_) clients_ = std::make_unique<TwoClients>();
        if (!clients_->tried) {
            clients_->tried = true;
            enterBoth(*clients_);
            clients_->entered = !HasFailure();
        }
        if (!clients_->entered) FAIL() << "the two clients are not both in the world";
    }

    // B enters and its picture settles; A enters with the entry notice on the way.
    static void enterBoth(TwoClients& c) {
        c.world.game().setEntryNotice(c.entryNotice);
        ASSERT_TRUE(c.world.start());
        c.connectionB = c.world.enter(c.b, "userc", "userc1234");
        ASSERT_NE(c.connectionB, 0);
        c.alone = c.b.settled(90000);
        c.b.keep(c.alone, "b_alone");
        ASSERT_EQ(c.alone.width, 1024) << "B's world never stood still\n" << describe(c.b);
        c.connectionA = c.world.enter(c.a, "userb", "userb1234", {c.b.window()});
        ASSERT_NE(c.connectionA, 0);
        c.idA = readState(c.a).player->id;
        c.idB = readState(c.b).player->id;
        ASSERT_NE(c.idA, c.idB);
    }

    static std::unique_ptr<TwoClients> clients_;
};

std::unique_ptr<TwoClients> TwoClientTest::clients_;

TEST_F(TwoClientTest, EachSeesTheOtherAndBsPictureChangesWhereAStands) {
    TwoClients& c = *clients_;
    // The notice that came between A's start and its world entry is on A's banner.
    EXPECT_TRUE(waitFor(
        [&] {
            const ClientState s = readState(c.a);
            return std::find(s.banner.begin(), s.banner.end(), c.entryNotice) != s.banner.end();
        },
        30000, 200))
        << describe(c.a);

    // A in B's view by its appearance (5/1), B in A's by the area snapshot (4/4).
    ClientState seenByB, seenByA;
    ASSERT_TRUE(waitFor([&] { return (seenByB = readState(c.b)).actor(c.idA) != nullptr; }, 30000, 200))
        << describe(c.b);
    EXPECT_TRUE(waitFor([&] { return (seenByA = readState(c.a)).actor(c.idB) != nullptr; }, 30000, 200))
        << describe(c.a);
    EXPECT_EQ(seenByB.actor(c.idA)->name, "Bom");
    if (const SeenActor* chan = seenByA.actor(c.idB)) {
        EXPECT_EQ(chan->name, "Chan");
    }

    // Where A stands in B's picture, the picture changed since A came.
    const Frame together = c.b.settled(60000);
    c.b.keep(together, "b_together");
    ASSERT_EQ(together.width, 1024) << "B's world never stood still\n" << describe(c.b);
    const ClientState now = readState(c.b);
    const SeenActor* at = now.actor(c.idA);
    ASSERT_NE(at, nullptr) << describe(c.b);
    ASSERT_GE(at->screenX, 0) << "A is behind B's camera";
    EXPECT_GT(programrun::changedShare(c.alone, together, at->screenX - 4, at->screenY - 4, at->screenX + 5,
                                       at->screenY + 5),
              0.3)
        << "nothing drawn at " << at->screenX << ", " << at->screenY;
}

TEST_F(TwoClientTest, BsCopyOfAFollowsAsWalkAndStandsWhereAStops) {
    TwoClients& c = *clients_;
    const ClientState before = readState(c.a);
    const SeenActor startA = *before.player;
    if (const SeenActor* seenB = before.actor(c.idB)) {
        ASSERT_GT(std::hypot(seenB->screenX - GROUND_X, seenB->screenY - GROUND_Y), 300.0)
            << "B stands where A would click";
    }
    std::optional<TestServer::Request> walk;
    ASSERT_TRUE(waitFor(
        [&] {
            c.a.clickAt(GROUND_X, GROUND_Y);
            walk = c.world.game().await(c.connectionA, 2, 5, 6000);
            return walk.has_value();
        },
        60000, 0))
        << describe(c.a) << c.requestNames(c.connectionA);
    // The walk ends with A's stop (2/5 kind 1), which the peer passes on as A's place.
    auto stopped = [&] {
        for (const TestServer::Request& r : c.world.game().requests(c.connectionA))
            if (r.group == 2 && r.type == 5 && !r.payload.empty() && r.payload[0] == 1) return true;
        return false;
    };
    ASSERT_TRUE(waitFor(stopped, 60000, 200)) << "A never stopped\n" << c.requestNames(c.connectionA);
    SeenActor ownA, copyA;
    EXPECT_TRUE(waitFor(
        [&] {
            const ClientState sa = readState(c.a), sb = readState(c.b);
            if (!sa.player || !sb.actor(c.idA)) return false;
            ownA = *sa.player;
            copyA = *sb.actor(c.idA);
            return distanceXZ(ownA, startA) > 2.0f && distanceXZ(ownA, copyA) < 1.0f;
        },
        60000, 300))
        << "A from " << startA.x << ", " << startA.z << " at " << ownA.x << ", " << ownA.z << "; B's copy at "
        << copyA.x << ", " << copyA.z << "\n"
        << c.requestNames(c.connectionA) << "B " << c.requestNames(c.connectionB) << describe(c.b);
    c.a.keep(c.a.grab(), "a_walked");
}

TEST_F(TwoClientTest, AKoreanLineReachesBsLogAndAsBalloonInBsView) {
    TwoClients& c = *clients_;
    const std::string hello = multiclient::cp949("안녕");
    multiclient::SharedWorld::say(c.a, "dkssud", true);
    const auto said = c.world.game().await(c.connectionA, 2, 7, 30000);
    ASSERT_TRUE(said.has_value()) << "A sent no chat line\n"
                                  << c.requestNames(c.connectionA) << describe(c.a);
    c.a.keep(c.a.grab(), "a_said");
    ClientState seenByB;
    const SeenActor* talker = nullptr;
    EXPECT_TRUE(waitFor(
        [&] {
            seenByB = readState(c.b);
            talker = seenByB.actor(c.idA);
            return seenByB.lineWith(hello) && talker && talker->balloon.find(hello) != std::string::npos;
        },
        30000, 200))
        << describe(c.b);
    if (const multiclient::SeenLine* line = seenByB.lineWith(hello)) {
        EXPECT_EQ(line->channel, 0);
        EXPECT_EQ(line->text, "Bom : " + hello);
    }
    // A's own log echoes the line once: the peer's copy back to the speaker is not a second line.
    const ClientState own = readState(c.a);
    EXPECT_EQ(std::count_if(own.lines.begin(), own.lines.end(),
                            [&](const multiclient::SeenLine& l) { return l.text == "Bom : " + hello; }),
              1)
        << describe(c.a);
}

TEST_F(TwoClientTest, ANoticeReachesBsBannerAndATickerLineBsTicker) {
    TwoClients& c = *clients_;
    const std::string notice = multiclient::cp949("공지"), tickerLine = multiclient::cp949("소식");
    c.world.game().sendTo(c.connectionB, {TestServer::noticeFrame(notice)});
    c.world.game().announce(TestServer::PeerWorld::TICKER, tickerLine);
    EXPECT_TRUE(waitFor(
        [&] {
            const ClientState s = readState(c.b);
            return !s.banner.empty() && s.banner.front() == notice &&
                   std::find(s.ticker.begin(), s.ticker.end(), tickerLine) != s.ticker.end();
        },
        30000, 200))
        << describe(c.b);
    // The ticker's line is on no chat channel of the log.
    EXPECT_EQ(readState(c.b).lineWith(tickerLine), nullptr) << describe(c.b);
}

// Last: A's leaving ends the pair.
TEST_F(TwoClientTest, ALeavesAndBSeesItGo) {
    TwoClients& c = *clients_;
    ASSERT_NE(readState(c.b).actor(c.idA), nullptr) << describe(c.b);
    c.a.stop();
    EXPECT_TRUE(waitFor([&] { return readState(c.b).actor(c.idA) == nullptr; }, 30000, 200)) << describe(c.b);
    EXPECT_TRUE(c.b.running()) << c.b.errText();
    for (int connection : {c.connectionA, c.connectionB})
        for (const TestServer::Request& r : c.world.game().requests(connection))
            EXPECT_TRUE(r.valid) << r.error;
}

}  // namespace
