// The real client in the open world of the test peer, fighting by the peer's rules: the figure under
// a resting pointer follows the camera, a felled monster takes its gauge and ring along; a monster
// that answers every blow with a cast ends each cast in its hit, the player's outer energy falls hit
// by hit until the player falls (a potion drunk from the bag on the way gives back what the hits
// took, and the peer's correction of a walk leaves it given), the revival icon's question sends the
// player back, and the peer's answer stands the player up whole at the revival point, ordering no
// attack of his own. What the client holds is read from its state report; the countdown that would
// send the player back on its own after ten minutes runs on an injected clock in peercombat_test, not
// here.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "../../../support/demoarchive.h"
#include "../../../support/multiclient.h"
#include "imbrel/character/actor.h"
#include "tools/testserver/gamepeer.h"
#include "tools/testserver/peercombat.h"
#include "tools/testserver/peeritems.h"
#include "tools/testserver/peersocial.h"

namespace {

using multiclient::ClientState;
using multiclient::readState;
using multiclient::SeenActor;
using multiclient::SharedWorld;
using programrun::ProgramRun;
using programrun::waitFor;

constexpr int32_t BANDIT = 7101;
// A bandit that falls to a few blows and never strikes back.
constexpr int32_t WEAK_BANDIT = 7103;
constexpr int MONSTER = 2;
// Where the peer sends the fallen player back: away from where it fell, so that arriving there shows.
constexpr float REVIVAL_X = 560.0f, REVIVAL_Z = -9560.0f;
// The revival icon's own place on the menu bar (the third state icon; the bar along the bottom, 60
// high) and the revival question's OK.
constexpr int STATE_ICON_X = 967 + 11, STATE_ICON_Y = 768 - 60 + 13 + 11;
constexpr int QUESTION_OK_X = 342 + 55 + 56, QUESTION_OK_Y = 289 + 136 + 20;

size_t revivalRequests(TestServer::GamePeer& game, int connection) {
    return multiclient::gameRequests(game, connection, 3).size();
}

bool ringOn(const ClientState& state, int32_t id, int type) {
    return std::find(state.rings.begin(), state.rings.end(), std::pair<int32_t, int>{id, type}) !=
           state.rings.end();
}

class CombatProgramTest : public ::testing::Test {
protected:
    void SetUp() override { ZERATH_NEED_PROGRAM(); }

    // The wounded player's potion and walk (bag open, no blow of the bandit's still under way once
    // the client shows the pools the peer keeps). `state` is the last report seen.
    void drinkAndWalk(ProgramRun& run, TestServer::GamePeer& game, int connection, int32_t player,
                      ClientState& state) {
        // Bag slot 2 holds the demo's 20 potions at row 0, column 3 of the bag's first page: the bag
        // stands in the right-hand column (from x 1024 - 318), its cells 38 square from (6, 418).
        constexpr int POTION_X = 1024 - 318 + 6 + 38 * 3 + 19, POTION_Y = 418 + 19;
        constexpr int32_t POTION = 1001001;
        auto kept = [&] {
            const std::optional<TestServer::SocialPlayer> p = game.socialPlayer(player);
            return p ? int{p->outer} : -1;
        };
        // The automatic attack goes on striking until the stance is peace: the mode icon of the menu
        // bar asks for it (2/6 action 0); the blows asked for before it still land.
        constexpr int MODE_ICON_X = 448 + 64, MODE_ICON_Y = 768 - 60 + 23;
        auto peaceAsked = [&] {
            for (const TestServer::Request& r : multiclient::gameRequests(game, connection, 6))
                if (!r.payload.empty() && r.payload[0] == 0) return true;
            return false;
        };
        ASSERT_TRUE(multiclient::until(
            run, [&] { run.clickAt(MODE_ICON_X, MODE_ICON_Y); }, peaceAsked, 60000))
            << "no peace asked for\n"
            << run.errText();
        const size_t blows = multiclient::gameRequests(game, connection, 52).size();
        ASSERT_TRUE(waitFor(
            [&] {
                state = readState(run);
                return state.player && state.player->outer == kept() &&
                       multiclient::gameRequests(game, connection, 52).size() == blows;
            },
            30000, 100))
            << "the client shows " << (state.player ? state.player->outer : -1) << ", the peer keeps "
            << kept();
        const int wounded = state.player->outer;
        ASSERT_LT(wounded, 200);
        ASSERT_TRUE(multiclient::until(
            run, [&] { run.clickAt(POTION_X, POTION_Y, 3); },
            [&] { return !multiclient::gameRequests(game, connection, 13).empty(); }, 60000))
            << "no potion used\n"
            << run.errText();
        ASSERT_TRUE(waitFor(
            [&] {
                state = readState(run);
                return state.player && state.player->outer > wounded && state.bag.count(2) &&
                       state.bag.at(2).itemId == POTION && state.bag.at(2).count == 19;
            },
            30000, 100))
            << "the potion gave nothing back; outer " << (state.player ? state.player->outer : -1);
        const int healed = state.player->outer;
        run.keep(run.grab(), "potion");

        // A ground click well away from the bandit and the player on the screen walks the player
        // there; once the stop went out, a line the peer sends after its correction tells that the
        // client has read that.
        const SeenActor* b = state.actor(BANDIT, MONSTER);
        auto clearance = [&](std::pair<int, int> p) {
            double least = std::hypot(p.first - state.player->screenX, p.second - state.player->screenY);
            if (b) least = std::min(least, std::hypot(p.first - b->screenX, p.second - b->screenY));
            return least;
        };
        std::pair<int, int> ground{150, 480};
        for (std::pair<int, int> p : {std::pair{620, 180}, std::pair{420, 520}})
            if (clearance(p) > clearance(ground)) ground = p;
        auto stops = [&] {
            size_t n = 0;
            for (const TestServer::Request& r : multiclient::gameRequests(game, connection, 5))
                n += r.payload.size() == 20 && r.payload[0] == 1;
            return n;
        };
        const size_t stopsBefore = stops();
        // Clicked again only when no walk started or a walk came to no stop: each click starts the
        // walk afresh.
        const size_t movesBefore = multiclient::gameRequests(game, connection, 5).size();
        ASSERT_TRUE(waitFor(
            [&] {
                const size_t moves = multiclient::gameRequests(game, connection, 5).size();
                run.clickAt(ground.first, ground.second);
                if (!waitFor([&] { return multiclient::gameRequests(game, connection, 5).size() > moves; },
                             6000))
                    return false;
                return waitFor([&] { return stops() > stopsBefore; }, 30000, 200);
            },
            90000, 0))
            << "the player never stopped after a walk to (" << ground.first << ", " << ground.second
            << "); moves " << multiclient::gameRequests(game, connection, 5).size() - movesBefore << "\n"
            << run.errText();
        const std::string marker = "after the stop";
        game.announce(3, marker);
        ASSERT_TRUE(waitFor(
            [&] {
                state = readState(run);
                return state.lineWith(marker) != nullptr;
            },
            30000, 100))
            << "the line after the correction never came";
        run.keep(run.grab(), "walked");
        EXPECT_GT(state.player->outer, wounded) << "the walk's correction took the potion back";
        EXPECT_GE(state.player->outer, std::min(healed, kept()))
            << "healed to " << healed << ", the peer keeps " << kept();
    }

    SharedWorld world;
};

TEST_F(CombatProgramTest, AMonstersCastsFellThePlayerWhoRevivesAtTheRevivalPoint) {
    TestServer::GamePeer& game = world.game();
    game.setWorldTiming(0, 0);
    // Too strong to fall here; every strike back is a cast long enough for any frame rate to show,
    // and hits of 30 fell the 200 a demo character enters with after a few strikes (the automatic
    // attack's blows in flight when the player stops to drink leave it standing).
    TestServer::PeerFighter& rules = game.combat().monster(BANDIT);
    rules.castEvery = 1;
    rules.castMs = 1000;
    rules.strikeDamage = 30;
    game.combat().setRevivalPoint(REVIVAL_X, REVIVAL_Z);
    // The demo's items, as the server scripts/run starts knows them: the potion's pools among them.
    std::string error;
    const std::vector<uint8_t> items = enginegl::demoTable("items.txt", &error);
    const std::vector<uint8_t> npcs = enginegl::demoTable("npcs.txt", &error);
    ASSERT_TRUE(error.empty()) << error;
    ASSERT_TRUE(TestServer::loadPeerItemTables(game.items(), items, npcs, &error)) << error;
    ASSERT_TRUE(world.start());

    ProgramRun run("combat_program");
    const int connection = world.enter(run, "userc", "userc1234");
    ASSERT_NE(connection, 0);
    const std::optional<SeenActor> entered = readState(run).player;
    ASSERT_TRUE(entered.has_value());

    // The bag open as the player falls: it stands over the revival icon's corner of the bar, and its
    // closing is refused while the player waits for revival, so the death must put it away. The help
    // page that greets the entry takes the keys until it is closed.
    ASSERT_TRUE(multiclient::until(
        run, [&] { run.press("Escape"); },
        [&] { return !multiclient::windowShown(readState(run), "helpPanel_"); }, 30000));
    ASSERT_TRUE(multiclient::until(
        run, [&] { run.press("i"); }, [&] { return multiclient::windowShown(readState(run), "itemPanel_"); },
        30000))
        << run.errText();

    // A weak bandit ahead of the player. The pointer rests on it: the figure drawn lit is the bandit,
    // and the gauge names it. Insert moves the camera to the first person's place while the pointer
    // stays: what lies under the pointer is another thing, the bandit stands elsewhere on the screen,
    // and the lit figure and the gauge go with it; the camera back where it was, they come back.
    TestServer::PeerFighter& weakRules = game.combat().monster(WEAK_BANDIT);
    // Two blows at the least (the peer's blows take 25 or 10): the ring shows a report or more.
    weakRules.outer = weakRules.maxOuter = 40;
    weakRules.strikeDamage = 0;
    TestServer::PeerCreature weak;
    weak.id = WEAK_BANDIT;
    weak.number = 1;
    weak.level = 5;
    weak.outer = 40;
    weak.x = weak.homeX = entered->x - 8.0f;
    weak.z = weak.homeZ = entered->z - 14.0f;
    game.spawn(weak);
    ClientState seen;
    SeenActor weakSeen;
    ASSERT_TRUE(waitFor(
        [&] {
            seen = readState(run);
            const SeenActor* w = seen.actor(WEAK_BANDIT, MONSTER);
            if (!w || w->screenX < 0) return false;
            if (seen.glow == std::pair<int32_t, int>{WEAK_BANDIT, MONSTER} &&
                multiclient::windowShown(seen, "mopGagePanel_"))
                return true;
            weakSeen = *w;
            run.moveTo(w->screenX, w->screenY);
            return false;
        },
        60000, 300))
        << "the pointer on the weak bandit never lit it\n"
        << run.stateText();
    run.keep(run.grab(), "pointed");
    auto pointerOnIt = [&](const ClientState& now) {
        const SeenActor* w = now.actor(WEAK_BANDIT, MONSTER);
        return w && w->screenX >= 0 && std::abs(w->screenX - weakSeen.screenX) < 12 &&
               std::abs(w->screenY - weakSeen.screenY) < 12;
    };
    run.press("Insert");
    EXPECT_TRUE(waitFor(
        [&] {
            seen = readState(run);
            return !pointerOnIt(seen) && seen.glow != std::pair<int32_t, int>{WEAK_BANDIT, MONSTER} &&
                   !multiclient::windowShown(seen, "mopGagePanel_");
        },
        30000, 100))
        << "the camera moved and the bandit stayed lit under a pointer no longer on it\n"
        << run.stateText();
    run.keep(run.grab(), "camera moved");
    run.press("Insert", 2);
    EXPECT_TRUE(waitFor(
        [&] {
            seen = readState(run);
            return pointerOnIt(seen) && seen.glow == std::pair<int32_t, int>{WEAK_BANDIT, MONSTER} &&
                   multiclient::windowShown(seen, "mopGagePanel_");
        },
        30000, 100))
        << "the camera came back over the bandit under the pointer, which stayed unlit\n"
        << run.stateText();

    // A click takes it as the target and puts the ring on it; the blows that follow fell it. Its gauge
    // and its ring go with its life, though the pointer still rests on its body, and it is no one's
    // target any more.
    auto weakLastClick = std::chrono::steady_clock::now() - std::chrono::seconds(10);
    bool ringSeen = false;
    const bool weakFell = waitFor(
        [&] {
            seen = readState(run);
            const SeenActor* w = seen.actor(WEAK_BANDIT, MONSTER);
            ringSeen = ringSeen || ringOn(seen, WEAK_BANDIT, MONSTER);
            if (w && w->dead) return true;
            const auto now = std::chrono::steady_clock::now();
            if (w && w->screenX >= 0 && now - weakLastClick > std::chrono::milliseconds(1500)) {
                run.clickAt(w->screenX, w->screenY);
                weakLastClick = now;
            }
            return false;
        },
        60000, 100);
    ASSERT_TRUE(weakFell) << "the weak bandit never fell\n" << run.stateText() << run.errText();
    EXPECT_TRUE(ringSeen) << "the target ring never showed on the weak bandit";
    EXPECT_TRUE(waitFor(
        [&] {
            seen = readState(run);
            return !multiclient::windowShown(seen, "mopGagePanel_") && !ringOn(seen, WEAK_BANDIT, MONSTER) &&
                   seen.target != std::pair<int32_t, int>{WEAK_BANDIT, MONSTER};
        },
        30000, 100))
        << "the fallen bandit keeps its gauge, its ring or the target\n"
        << run.stateText();
    run.keep(run.grab(), "felled");

    // A bandit (demo monster row 1) a little ahead of the player and to its left, within the general
    // skill's reach.
    TestServer::PeerCreature bandit;
    bandit.id = BANDIT;
    bandit.number = 1;
    bandit.level = 5;
    bandit.outer = 30000;
    bandit.x = bandit.homeX = entered->x - 14.0f;
    bandit.z = bandit.homeZ = entered->z - 10.0f;
    game.spawn(bandit);

    // Clicks on the bandit where the client shows it take it as the target, then strike; each blow's
    // answer is the bandit's cast, then its hit. Every look at the report notes what it shows. The
    // client's four-second tick also cuts the pool down to the character's own maximum, which may lie
    // under the 200 the demo record carries, and never under it: a hit is a fall, after a cast, under
    // the least the player held before the first cast.
    bool castSeen = false, hitAfterCast = false, gaugeSeen = false;
    int leastBeforeCast = entered->outer;
    std::vector<int> outerSeen{entered->outer};
    auto lastClick = std::chrono::steady_clock::now() - std::chrono::seconds(10);
    ClientState state;
    // One look at the report; while `striking`, a click on the bandit now and then. False before the
    // report shows the player.
    auto look = [&](bool striking) {
        state = readState(run);
        if (!state.player) return false;
        const SeenActor* b = state.actor(BANDIT, MONSTER);
        castSeen = castSeen || (b && b->actionState == Actor::STATE_CASTING);
        if (!castSeen) leastBeforeCast = std::min(leastBeforeCast, state.player->outer);
        hitAfterCast =
            hitAfterCast || (castSeen && !state.player->dead && state.player->outer < leastBeforeCast);
        if (state.player->outer != outerSeen.back()) outerSeen.push_back(state.player->outer);
        gaugeSeen = gaugeSeen || multiclient::windowShown(state, "mopGagePanel_");
        const auto now = std::chrono::steady_clock::now();
        if (striking && !state.player->dead && b && b->screenX >= 0 &&
            now - lastClick > std::chrono::milliseconds(1500)) {
            run.clickAt(b->screenX, b->screenY);
            lastClick = now;
        }
        return true;
    };
    ASSERT_TRUE(waitFor([&] { return look(true) && (hitAfterCast || state.player->dead); }, 90000, 100))
        << "no hit after a cast; outer energy seen: " << ::testing::PrintToString(outerSeen) << "\n"
        << run.errText();

    // Wounded, the player drinks a potion from the bag (a right click on its cell) and walks away:
    // the walk's correction carries the pools the peer kept, which hold what the potion gave back,
    // so the gauge stays up (the client's own maximum may cut it a little under the 200 the peer
    // allows, never back down to the wound).
    ASSERT_FALSE(state.player->dead) << "one hit of 30 fells nobody";
    drinkAndWalk(run, game, connection, entered->id, state);
    ASSERT_FALSE(HasFatalFailure());

    const bool fell = waitFor([&] { return look(true) && state.player->dead; }, 90000, 100);
    run.keep(run.grab(), "fallen");
    ASSERT_TRUE(fell) << "the player never fell; outer energy seen:" << ::testing::PrintToString(outerSeen)
                      << "\n"
                      << run.errText();
    EXPECT_TRUE(castSeen) << "the bandit never showed a cast";
    EXPECT_TRUE(hitAfterCast) << "no hit seen after the cast; outer energy seen: "
                              << ::testing::PrintToString(outerSeen);
    // The death frame sets 0 at once; the killing hit, queued on the bandit, may add its -30 after
    // it, so the fallen player's figure is at most 0.
    EXPECT_LE(state.player->outer, 0);
    // The death's two lines, the first of them "현재 소생을 기다리는 상태입니다. ...".
    EXPECT_NE(state.lineWith(multiclient::cp949("현재 소생을 기다리는 상태입니다.")), nullptr);

    EXPECT_TRUE(waitFor([&] { return !multiclient::windowShown(readState(run), "itemPanel_"); }, 30000, 100))
        << "the bag still covers the revival icon";

    // The revival icon on the menu bar opens the question; its OK asks the peer (2/3).
    EXPECT_TRUE(waitFor(
        [&] {
            run.clickAt(STATE_ICON_X, STATE_ICON_Y);
            return waitFor([&] { return readState(run).revivalShown; }, 5000, 100);
        },
        60000, 0))
        << "the revival question never showed\n"
        << run.errText();
    state = readState(run);
    EXPECT_EQ(state.revivalKind, 1) << "the question of going back to the revival point";
    run.keep(run.grab(), "question");
    EXPECT_TRUE(waitFor(
        [&] {
            run.clickAt(QUESTION_OK_X, QUESTION_OK_Y);
            return waitFor([&] { return revivalRequests(game, connection) > 0; }, 5000, 100);
        },
        60000, 0))
        << "no revival request came\n"
        << run.errText();
    EXPECT_EQ(revivalRequests(game, connection), 1u);

    // The peer's 4/3 stands the player up whole at the revival point, the question gone.
    const bool back = waitFor(
        [&] {
            state = readState(run);
            return state.player && !state.player->dead && state.player->outer > 0 &&
                   std::fabs(state.player->x - REVIVAL_X) < 1.0f &&
                   std::fabs(state.player->z - REVIVAL_Z) < 1.0f;
        },
        60000, 100);
    run.keep(run.grab(), "revived");
    ASSERT_TRUE(state.player.has_value());
    EXPECT_TRUE(back) << "the player stands at (" << state.player->x << ", " << state.player->z << "), outer "
                      << state.player->outer << ", dead " << state.player->dead << "\n"
                      << run.errText();
    EXPECT_FALSE(state.revivalShown);

    // The revival emptied the client's view: the bandit, still standing where it fought within the
    // same cell of the revival point, is listed again, and the target gauge that showed it during the
    // fight went with the old view (the pointer has not moved over the world since).
    EXPECT_TRUE(gaugeSeen) << "the target gauge never showed the bandit";
    EXPECT_TRUE(waitFor([&] { return readState(run).actor(BANDIT, MONSTER) != nullptr; }, 60000, 100))
        << "the bandit never came back into view\n"
        << run.stateText();
    EXPECT_FALSE(multiclient::windowShown(readState(run), "mopGagePanel_"));

    // Standing up in battle stance with the bandit that felled him in view again, he holds no target.
    // He takes a step on the ground, away from the bandit on the screen; once it ends he orders
    // nothing more: no walk back to the bandit and no blow for as long as the client draws 25 more
    // reports (five seconds of its frames at the least). The old target, kept through the death,
    // was fought on as soon as the step's answer freed the attacks.
    EXPECT_EQ(readState(run).target, (std::pair<int32_t, int>{0, 0}))
        << "the revived player still aims at the bandit";
    const auto revivalAsked = multiclient::gameRequests(game, connection, 3).front().at;
    state = readState(run);
    const SeenActor* banditBack = state.actor(BANDIT, MONSTER);
    const int stepX = banditBack && banditBack->screenX >= 0 && banditBack->screenX < 512 ? 650 : 380;
    const size_t requestsBefore = game.requests(connection).size();
    run.clickAt(stepX, 380);
    std::optional<std::chrono::steady_clock::time_point> stepEnded;
    EXPECT_TRUE(waitFor(
        [&] {
            const std::vector<TestServer::Request> all = game.requests(connection);
            for (size_t i = requestsBefore; i < all.size(); ++i)
                if (all[i].group == 2 && all[i].type == 5 && !all[i].payload.empty() &&
                    all[i].payload[0] == 1) {
                    stepEnded = all[i].at;
                    return true;
                }
            return false;
        },
        60000, 100))
        << "the step on the ground never ended\n"
        << run.errText();
    const std::optional<long> stepFrame = run.reported("report");
    ASSERT_TRUE(stepFrame.has_value());
    ASSERT_TRUE(waitFor(
        [&] {
            const std::optional<long> now = run.reported("report");
            return now && *now - *stepFrame >= 25;
        },
        120000, 200));
    std::vector<std::string> unordered;
    for (const TestServer::Request& r : game.requests(connection)) {
        const bool blow = r.group == 2 && r.type == 52 && r.at > revivalAsked;
        const bool walk = r.group == 2 && r.type == 5 && stepEnded && r.at > *stepEnded;
        if (blow || walk) unordered.push_back(r.name);
    }
    EXPECT_TRUE(unordered.empty()) << "the revived player went on by himself: "
                                   << ::testing::PrintToString(unordered);
    EXPECT_EQ(readState(run).target, (std::pair<int32_t, int>{0, 0}));
    for (const TestServer::Request& r : game.requests(connection)) EXPECT_TRUE(r.valid) << r.error;
    EXPECT_TRUE(run.running()) << run.errText();
}

TEST_F(CombatProgramTest, AClickOnAMonsterOutOfReachWalksThePlayerIntoReachAndStrikes) {
    TestServer::GamePeer& game = world.game();
    game.setWorldTiming(0, 0);
    // A wolf that takes many blows and never hurts back: the walk and the blows are all that happen.
    constexpr int32_t WOLF = 7102;
    constexpr int16_t WOLF_OUTER = 20000;
    TestServer::PeerFighter& rules = game.combat().monster(WOLF);
    rules.outer = rules.maxOuter = WOLF_OUTER;
    rules.strikeDamage = 0;
    ASSERT_TRUE(world.start());

    ProgramRun run("combat_walk_program");
    const int connection = world.enter(run, "demo", "demo1234");
    ASSERT_NE(connection, 0);
    const std::optional<SeenActor> entered = readState(run).player;
    ASSERT_TRUE(entered.has_value());

    // Hana's basic attack reaches 51.8 units: her attack range against a wolf, 11.8 (her pick radius 6,
    // the wolf's 1.8 and 4), and the art's 40. The wolf stands 65 units away, ahead and to the left,
    // still in view at the picture's upper left.
    constexpr float REACH = 51.8f;
    TestServer::PeerCreature wolf;
    wolf.id = WOLF;
    wolf.number = 2;
    wolf.level = 5;
    wolf.outer = WOLF_OUTER;
    wolf.x = wolf.homeX = entered->x - 46.0f;
    wolf.z = wolf.homeZ = entered->z - 46.0f;
    game.spawn(wolf);

    auto requestsOf = [&](uint16_t type) {
        std::vector<TestServer::Request> found;
        for (const TestServer::Request& r : game.requests(connection))
            if (r.group == 2 && r.type == type) found.push_back(r);
        return found;
    };
    int wolfOuter = -1;
    ASSERT_TRUE(waitFor(
        [&] {
            const ClientState seen = readState(run);
            const SeenActor* w = seen.actor(WOLF, MONSTER);
            if (w) wolfOuter = w->outer;
            return w != nullptr && w->screenX >= 0;
        },
        60000, 100))
        << "the wolf never came into view\n"
        << run.stateText();

    // The pointer on the wolf until the client names it under the pointer, then one click (again
    // only while no walk is under way: a frame may have moved the figure off the point, and on a
    // loaded two-core machine a click once took the ground under the wolf, so the player walked onto
    // its spot and stopped there); the walk and the blow come on their own.
    ClientState state;
    auto lastClick = std::chrono::steady_clock::now() - std::chrono::seconds(10);
    const bool struck = waitFor(
        [&] {
            state = readState(run);
            const SeenActor* w = state.actor(WOLF, MONSTER);
            if (w && w->outer < wolfOuter) return true;
            const std::vector<TestServer::Request> moves = requestsOf(5);
            const bool walking =
                !moves.empty() && (moves.back().payload.empty() || moves.back().payload[0] != 1);
            if (!w || w->screenX < 0 || walking) return false;
            const auto now = std::chrono::steady_clock::now();
            if (state.hover != w->name) {
                run.moveTo(w->screenX, w->screenY);
            } else if (now - lastClick > std::chrono::milliseconds(2000)) {
                run.clickAt(w->screenX, w->screenY);
                lastClick = now;
            }
            return false;
        },
        240000, 100);
    run.keep(run.grab(), "struck");
    ASSERT_TRUE(state.player.has_value());
    const SeenActor* w = state.actor(WOLF, MONSTER);
    ASSERT_NE(w, nullptr) << run.stateText();
    const std::vector<TestServer::Request> moves = requestsOf(5), uses = requestsOf(52);
    EXPECT_TRUE(struck) << "the wolf's value stays " << w->outer << "; the player stands at ("
                        << state.player->x << ", " << state.player->z << "), " << moves.size()
                        << " move requests, " << uses.size() << " skill requests\n"
                        << run.errText();
    ASSERT_FALSE(moves.empty()) << "the player never told the peer it walks";
    ASSERT_FALSE(uses.empty());
    EXPECT_EQ(moves.front().payload[0], 2) << "a walk starts";
    EXPECT_LT(moves.front().at, uses.front().at) << "the blow came before the walk";
    const float distance = std::hypot(w->x - state.player->x, w->z - state.player->z);
    EXPECT_LE(distance, REACH + 0.5f) << "the blow landed from out of reach";
    EXPECT_LT(distance, std::hypot(46.0f, 46.0f) - 2.0f) << "the player did not come nearer the wolf";
    for (const TestServer::Request& r : game.requests(connection)) EXPECT_TRUE(r.valid) << r.error;
}

// The menu bar's mode icon in the middle of the bar: from peace it asks for the battle stance (2/6
// action 1), and from battle back for peace (action 0), each answered by the icon of the new mode.
TEST_F(CombatProgramTest, TheModeIconAsksForBattleAndBackForPeace) {
    ASSERT_TRUE(world.start());
    TestServer::GamePeer& game = world.game();
    ProgramRun run("combat_mode_program");
    const int connection = world.enter(run, "demo", "demo1234");
    ASSERT_NE(connection, 0);
    // The level help that greets the character holds the bar's clicks; it goes with Esc.
    ASSERT_TRUE(waitFor(
        [&] {
            if (readState(run).help == 0) return true;
            run.press("Escape");
            return waitFor([&] { return readState(run).help == 0; }, 3000, 100);
        },
        60000, 0))
        << run.stateText();

    constexpr int ICON_X = 448 + 64, ICON_Y = 768 - 60 + 23;
    auto actions = [&] {
        std::vector<TestServer::Request> found;
        for (const TestServer::Request& r : game.requests(connection))
            if (r.group == 2 && r.type == 6) found.push_back(r);
        return found;
    };
    run.clickAt(ICON_X, ICON_Y);
    ASSERT_TRUE(waitFor([&] { return actions().size() == 1; }, 60000, 100)) << run.errText();
    EXPECT_EQ(actions()[0].payload[0], 1) << "peace to battle";

    // The client sends one stance a 2000 ms at most: the next click waits that out after the first
    // request reached the peer.
    const auto first = actions()[0].at;
    ASSERT_TRUE(
        waitFor([&] { return std::chrono::steady_clock::now() - first > std::chrono::milliseconds(2500); },
                10000, 100));
    run.clickAt(ICON_X, ICON_Y);
    const bool peace = waitFor([&] { return actions().size() == 2; }, 60000, 100);
    run.keep(run.grab(), "peace");
    ASSERT_TRUE(peace) << "no request for peace came from the attack icon";
    EXPECT_EQ(actions()[1].payload[0], 0) << "battle to peace";
    for (const TestServer::Request& r : game.requests(connection)) EXPECT_TRUE(r.valid) << r.error;
}

}  // namespace
