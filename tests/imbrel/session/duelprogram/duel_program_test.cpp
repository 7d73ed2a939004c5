// Two real clients fight a duel to its end in the peer's shared world, with real input only: Bom
// challenges Chan from the pop-up menu on her and she accepts in her duel dialog. As it starts,
// neither attacks on his own (Bom's menu click had chosen her as his target while she was no enemy),
// and the start's notice covers neither duellist on either screen. She clicks on his figure and her
// blows land (both state reports show his energy fall) while he sends no blow; she switches to peace
// (Alt+A) and her attacks stop. He clicks on her figure and his blows land until she falls; both
// clients show her dead and write the result line, and afterwards neither sends another attack.
// Only the player ordered each blow, so every step runs in every run. Every step waits on the
// clients' state reports and the peer.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "../../../support/multiclient.h"
#include "../../../support/playermenu.h"

namespace {

using multiclient::ClientState;
using multiclient::readState;
using multiclient::windowShown;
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

    // While both clients draw some dozens of frames over several seconds (the automatic attack
    // repeats a blow about once a second), what one of them sends with nobody's input.
    auto quietWhile = [&](const std::function<void()>& sample) {
        const std::optional<long> framesA = a.reported("report"), framesB = b.reported("report");
        const auto since = std::chrono::steady_clock::now();
        return framesA && framesB &&
               waitFor(
                   [&] {
                       sample();
                       const std::optional<long> nowA = a.reported("report"), nowB = b.reported("report");
                       return nowA && nowB && *nowA - *framesA >= 40 && *nowB - *framesB >= 40 &&
                              std::chrono::steady_clock::now() - since >= std::chrono::seconds(5);
                   },
                   STEP_MS, 100);
    };

    // The start: nobody attacks on his own, and the notice 「비무를 시작합니다!」 shows on both
    // screens clear of both duellists' figures.
    const size_t startA = requestsOf(peer, ca, 52), startB = requestsOf(peer, cb, 52);
    bool noticeSeen[2] = {false, false};
    std::string covered;
    ASSERT_TRUE(quietWhile([&] {
        for (int i = 0; i < 2; ++i) {
            const ClientState state = readState(i == 0 ? a : b);
            // The duel's start (824); the challenge's wait (820) may still show before it.
            const auto notice = state.area.find("errorPanel_");
            if (!state.notice || state.notice->first != 824 || notice == state.area.end()) continue;
            noticeSeen[i] = true;
            const auto [x0, y0, x1, y1] = notice->second;
            for (int32_t id : {BOM, CHAN}) {
                const multiclient::SeenActor* seen =
                    state.player && state.player->id == id ? &*state.player : state.actor(id);
                const std::string under =
                    std::to_string(id) + " under the notice on client " + std::to_string(i);
                if (seen && seen->screenX >= x0 && seen->screenX < x1 && seen->screenY >= y0 &&
                    seen->screenY < y1 && covered.find(under) == std::string::npos)
                    covered += under + " at " + std::to_string(seen->screenX) + "," +
                               std::to_string(seen->screenY) + "\n";
            }
        }
    }));
    EXPECT_EQ(requestsOf(peer, ca, 52), startA) << "Bom attacked on his own as the duel started";
    EXPECT_EQ(requestsOf(peer, cb, 52), startB) << "Chan attacked on her own as the duel started";
    EXPECT_TRUE(noticeSeen[0] && noticeSeen[1]) << describe(a) << describe(b);
    EXPECT_EQ(covered, "");

    const int bomFull = outerSeen(readState(a), BOM), chanFull = outerSeen(readState(b), CHAN);
    ASSERT_GT(bomFull, 0);
    ASSERT_GT(chanFull, 0);
    // A click on the other's figure (no Ctrl: an attack on a duel opponent), tried until the first
    // attack request reaches the peer; the automatic attack repeats it from there.
    auto attack = [&](ProgramRun& run, int connection, int32_t other) {
        const size_t before = requestsOf(peer, connection, 52);
        return untilDone(
            [&] {
                const ClientState state = readState(run);
                const multiclient::SeenActor* seen = state.actor(other);
                if (seen && seen->screenX >= 0) run.clickAt(seen->screenX, seen->screenY);
            },
            [&] { return requestsOf(peer, connection, 52) > before; });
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

    // Chan strikes first. As soon as her first blow reaches the peer she switches to peace, until
    // the peace action (2/6, action 0) reaches the peer. Her automatic attack holds her in an
    // attack's action (which refuses the switch) for most of each blow's cycle: a press timed by a
    // slow clock falls into the next blow, and did so in step every time on a loaded machine until
    // Bom fell. So the report is read often and Alt+A goes in as each gap between blows begins (and
    // once a second while she stands free); Bom falls only after several blows, so some gap takes it.
    ASSERT_TRUE(attack(b, cb, BOM)) << describe(b);
    auto peaceActions = [&] {
        size_t n = 0;
        for (const TestServer::Request& r : peer.requests(cb))
            n += r.group == 2 && r.type == 6 && !r.payload.empty() && r.payload[0] == 0;
        return n;
    };
    int presses = 0;
    std::string states;
    bool wasAttacking = true;
    auto lastPress = std::chrono::steady_clock::now();
    ASSERT_TRUE(waitFor(
        [&] {
            if (peaceActions() > 0) return true;
            const ClientState state = readState(b);
            const int actionState = state.player ? state.player->actionState : 5;
            const bool attacking = actionState == 5 || actionState == 6 || actionState == 10;
            const auto now = std::chrono::steady_clock::now();
            if (!attacking && (wasAttacking || now - lastPress > std::chrono::seconds(1))) {
                states += " " + std::to_string(actionState);
                b.pressWith("Alt_L", "a");
                ++presses;
                lastPress = now;
            }
            wasAttacking = attacking;
            return peaceActions() > 0;
        },
        FIGHT_MS, 10))
        << describe(b);
    auto requestsNamed = [&](int connection) {
        std::string names;
        for (const TestServer::Request& r : peer.requests(connection))
            names +=
                " " + std::to_string(r.group) + "/" + std::to_string(r.type) +
                (r.payload.empty() ? "" : ":" + std::to_string(r.payload[0])) + "@" +
                std::to_string(
                    std::chrono::duration_cast<std::chrono::milliseconds>(r.at.time_since_epoch()).count() %
                    100000);
        return names;
    };
    ASSERT_TRUE(peer.inDuel(BOM) && peer.inDuel(CHAN))
        << "Chan's blows felled Bom before her peace; Alt+A pressed " << presses
        << " times, in the action states" << states << "\nher requests:" << requestsNamed(cb) << "\n"
        << describe(b);
    // Her blows landed; Bom, struck, sent no blow of his own.
    ASSERT_TRUE(blowsLanded(BOM, bomFull));
    EXPECT_EQ(requestsOf(peer, ca, 52), startA) << "Bom struck back on his own";
    const size_t chanAttacks = requestsOf(peer, cb, 52);

    // Bom strikes, and his blows land until she falls; in peace she strikes nothing back.
    ASSERT_TRUE(attack(a, ca, CHAN)) << describe(a);
    EXPECT_TRUE(blowsLanded(CHAN, chanFull));
    ASSERT_TRUE(waitFor([&] { return !peer.inDuel(BOM) && !peer.inDuel(CHAN); }, FIGHT_MS, 200))
        << describe(a) << describe(b);
    EXPECT_EQ(requestsOf(peer, cb, 52), chanAttacks) << "Chan attacked in peace";
    for (ProgramRun* run : {&a, &b})
        EXPECT_TRUE(waitFor([&] { return deadSeen(readState(*run), CHAN); }, STEP_MS, 200)) << describe(*run);
    EXPECT_FALSE(deadSeen(readState(a), BOM));
    // Both write the result: the winner's name, " 님이 ", the loser's, " 님을 이겼습니다.".
    const std::string line = multiclient::cp949("Bom 님이 Chan 님을 이겼습니다.");
    for (ProgramRun* run : {&a, &b})
        EXPECT_TRUE(waitFor([&] { return readState(*run).lineWith(line) != nullptr; }, STEP_MS, 200))
            << describe(*run);

    // Afterwards neither attacks.
    const size_t fromA = requestsOf(peer, ca, 52), fromB = requestsOf(peer, cb, 52);
    ASSERT_TRUE(quietWhile([] {}));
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
