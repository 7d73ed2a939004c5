// Two real clients fight a duel to its end in the peer's shared world, with real input only: Bom
// challenges Chan from the pop-up menu on her and she accepts in her duel dialog. She clicks on his
// figure and her blows land (both state reports show his energy fall); she switches to peace (Alt+A)
// and her attacks stop (unless, on a loaded machine, the duel ended first: a duellist hit strikes
// back on his own). He clicks on her figure and his blows land until she falls (on a loaded
// machine a blow of hers thrown before the switch may fell him first); both clients show the fallen
// one dead and write the result line, and afterwards neither sends another attack. Every step waits
// on the clients' state reports and the peer.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "../../../support/multiclient.h"
#include "../../../support/playermenu.h"

namespace {

using multiclient::ClientState;
using multiclient::readState;
using programrun::ProgramRun;
using programrun::waitFor;
using namespace playermenu;

constexpr int32_t BOM = 1040, CHAN = 1050;
// A fall takes a score of blows, each a second or more apart on a loaded machine.
constexpr int FIGHT_MS = 400000;

// The outer energy a client shows for a player: its own, or the other's figure; -1 unseen.
int outerSeen(const ClientState& state, int32_t id) {
    if (state.player && state.player->id == id) return state.player->outer;
    const multiclient::SeenActor* other = state.actor(id);
    return other ? other->outer : -1;
}

bool deadSeen(const ClientState& state, int32_t id) {
    if (state.player && state.player->id == id) return state.player->dead;
    const multiclient::SeenActor* other = state.actor(id);
    return other && other->dead;
}

class DuelProgramTest : public ::testing::Test {
protected:
    void SetUp() override { ZERATH_NEED_PROGRAM(); }
    multiclient::SharedWorld world;
};

TEST_F(DuelProgramTest, ADuelIsFoughtUntilOneFallsAndEndsForBothWithItsResult) {
    TestServer::GamePeer& peer = world.game();
    ASSERT_TRUE(world.start());
    ProgramRun a("duel_a"), b("duel_b");
    const int ca = world.enter(a, "userb", "userb1234");
    ASSERT_NE(ca, 0);
    const int cb = world.enter(b, "userc", "userc1234", {a.window()});
    ASSERT_NE(cb, 0);
    ASSERT_TRUE(waitFor([&] { return readState(a).actor(CHAN) != nullptr; }, STEP_MS, 200)) << describe(a);
    ASSERT_TRUE(waitFor([&] { return readState(b).actor(BOM) != nullptr; }, STEP_MS, 200)) << describe(b);
    ASSERT_TRUE(duelThroughMenu(peer, a, ca, BOM, b, cb, CHAN));

    const int bomFull = outerSeen(readState(a), BOM), chanFull = outerSeen(readState(b), CHAN);
    ASSERT_GT(bomFull, 0);
    ASSERT_GT(chanFull, 0);
    // A click on the other's figure (no Ctrl: an attack on a duel opponent), tried until the first
    // attack request reaches the peer; the automatic attack repeats it from there.
    auto attack = [&](ProgramRun& run, int connection, int32_t other) {
        return untilDone(
            [&] {
                const ClientState state = readState(run);
                const multiclient::SeenActor* seen = state.actor(other);
                if (seen && seen->screenX >= 0) run.clickAt(seen->screenX, seen->screenY);
            },
            [&] { return requestsOf(peer, connection, 52) > 0; });
    };
    // Both reports show a player's energy below its full value.
    auto blowsLanded = [&](int32_t id, int full) {
        for (ProgramRun* run : {&a, &b})
            if (!waitFor(
                    [&] {
                        const int outer = outerSeen(readState(*run), id);
                        return outer >= 0 && outer < full;
                    },
                    FIGHT_MS, 200))
                return ::testing::AssertionFailure() << id << " never lost energy\n" << describe(*run);
        return ::testing::AssertionSuccess();
    };

    // Chan strikes first, and her blows land.
    ASSERT_TRUE(attack(b, cb, BOM)) << describe(b);
    ASSERT_TRUE(blowsLanded(BOM, bomFull));
    // She switches to peace: Alt+A whenever her report shows her out of an attack's action (which
    // refuses the switch), until the peace action (2/6, action 0) reaches the peer.
    auto peaceActions = [&] {
        size_t n = 0;
        for (const TestServer::Request& r : peer.requests(cb))
            n += r.group == 2 && r.type == 6 && !r.payload.empty() && r.payload[0] == 0;
        return n;
    };
    // A duellist hit in battle mode strikes back on his own, so on a loaded machine the duel may end
    // before her switch takes: then there is no peace to check, and the fallen one is the loser.
    ASSERT_TRUE(waitFor(
        [&] {
            if (peaceActions() > 0 || !(peer.inDuel(BOM) && peer.inDuel(CHAN))) return true;
            const ClientState state = readState(b);
            const int actionState = state.player ? state.player->actionState : 5;
            if (actionState != 5 && actionState != 6 && actionState != 10) b.pressWith("Alt_L", "a");
            return waitFor([&] { return peaceActions() > 0; }, 1500, 100);
        },
        FIGHT_MS, 0))
        << describe(b);
    const bool inPeace = peaceActions() > 0;
    const size_t chanAttacks = requestsOf(peer, cb, 52);

    // Bom strikes back, and his blows land until she falls.
    if (peer.inDuel(BOM) && peer.inDuel(CHAN)) {
        ASSERT_TRUE(attack(a, ca, CHAN) || !peer.inDuel(BOM)) << describe(a);
    }

    // A side falls, and the peer ends the duel for both.
    ASSERT_TRUE(waitFor([&] { return !peer.inDuel(BOM) && !peer.inDuel(CHAN); }, FIGHT_MS, 200))
        << describe(a) << describe(b);
    if (inPeace) {
        EXPECT_EQ(requestsOf(peer, cb, 52), chanAttacks) << "Chan attacked in peace";
    }
    int32_t loser = 0;
    ASSERT_TRUE(waitFor(
        [&] {
            if (deadSeen(readState(a), BOM)) loser = BOM;
            if (deadSeen(readState(b), CHAN)) loser = CHAN;
            return loser != 0;
        },
        STEP_MS, 200))
        << "nobody fell\n"
        << describe(a) << describe(b);
    if (loser == CHAN) {
        EXPECT_TRUE(blowsLanded(CHAN, chanFull));
    }
    for (ProgramRun* run : {&a, &b})
        EXPECT_TRUE(waitFor([&] { return deadSeen(readState(*run), loser); }, STEP_MS, 200))
            << describe(*run);
    // Both write the result: the winner's name, " 님이 ", the loser's, " 님을 이겼습니다.".
    const std::string line = multiclient::cp949(loser == CHAN ? "Bom 님이 Chan 님을 이겼습니다."
                                                              : "Chan 님이 Bom 님을 이겼습니다.");
    for (ProgramRun* run : {&a, &b})
        EXPECT_TRUE(waitFor([&] { return readState(*run).lineWith(line) != nullptr; }, STEP_MS, 200))
            << describe(*run);

    // Afterwards neither attacks: while both clients draw some dozens of frames over several
    // seconds (the automatic attack repeats a blow about once a second), no attack request comes.
    const size_t fromA = requestsOf(peer, ca, 52), fromB = requestsOf(peer, cb, 52);
    const std::optional<long> framesA = a.reported("report"), framesB = b.reported("report");
    ASSERT_TRUE(framesA && framesB);
    const auto since = std::chrono::steady_clock::now();
    ASSERT_TRUE(waitFor(
        [&] {
            const std::optional<long> nowA = a.reported("report"), nowB = b.reported("report");
            return nowA && nowB && *nowA - *framesA >= 40 && *nowB - *framesB >= 40 &&
                   std::chrono::steady_clock::now() - since >= std::chrono::seconds(5);
        },
        STEP_MS, 200));
    EXPECT_EQ(requestsOf(peer, ca, 52), fromA) << "Bom attacked after the duel";
    EXPECT_EQ(requestsOf(peer, cb, 52), fromB) << "Chan attacked after the duel";

    // The end as each player sees it, for a look.
    a.keep(multiclient::grabDrawn(a), "duel_end");
    b.keep(multiclient::grabDrawn(b), "duel_end");
    for (ProgramRun* run : {&a, &b}) EXPECT_TRUE(run->running()) << run->errText();
    for (int connection : peer.peer().openConnections())
        for (const TestServer::Request& r : peer.requests(connection)) EXPECT_TRUE(r.valid) << r.error;
}

}  // namespace
