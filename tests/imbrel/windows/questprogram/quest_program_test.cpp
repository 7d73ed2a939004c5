// The real client takes quests in the peer's shared world with real clicks and keys: the quest
// giver's list (a quest above the character's level shows what it lacks), an offer accepted, the
// journal (Q) holding it, a bandit felled and a piece of wood picked up raising the step's counters,
// the woodcutter's talk finishing the quest (the result window; the quest leaves the held list for
// the completed one), and a second quest kept through a fall (no line tells it lost) and then given up from
// the journal. After each step the peer has the
// request and the client's state report shows what its answer changed.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "../../../support/enginegl.h"
#include "../../../support/multiclient.h"
#include "../../../support/rawclient.h"
#include "tools/testserver/gamepeer.h"
#include "tools/testserver/peeritems.h"
#include "tools/testserver/peersocial.h"

namespace questprogram {
namespace {

using multiclient::ClientState;
using multiclient::readState;
using multiclient::SharedWorld;
using multiclient::windowShown;
using programrun::Frame;
using programrun::ProgramRun;
using programrun::waitFor;

constexpr int STEP_MS = 90000;
constexpr int SCREEN_W = 1024, SCREEN_H = 768;
constexpr float NPC_AHEAD = 12.0f;
// The demo rows: the quest giver offers quests 1-4 in list slots 0-3; the smith talks for quest 1's
// only step, the woodcutter for quest 4's. Quest 3 asks for level 30 (the player is 15); quest 2 may be given
// up.
constexpr int SMITH_ROW = 1, GIVER_ROW = 6, WOODCUTTER_ROW = 8;
constexpr int32_t SWEEP = 1, ERRAND = 4, WOLF_HUNT = 2;
constexpr int SWEEP_LIST_ROW = 0, ERRAND_LIST_ROW = 3, WOLF_HUNT_LIST_ROW = 1, MASTER_LIST_ROW = 2;
constexpr int32_t BANDIT_ID = 7001, BRUTE_ID = 7002, WOOD = 30002;

// The quest giver's menu (167 x 163, centred): its quest button.
constexpr int MENU_BUTTON_X = (SCREEN_W - 167) / 2 + 25 + 56;
constexpr int QUESTS_Y = (SCREEN_H - 163) / 2 + 69 + 20;
// The 442 x 280 quest windows: a list row's middle, the offer's accept, the close of the lacks, of a
// step's talk and of the result.
constexpr int WIDE_LEFT = (SCREEN_W - 442) / 2, WIDE_TOP = (SCREEN_H - 280) / 2;
constexpr int LIST_ROW_X = WIDE_LEFT + 17 + 203;
constexpr int listRowY(int row) {
    return WIDE_TOP + 58 + 23 * row + 10;
}
constexpr int ACCEPT_X = WIDE_LEFT + 221 - 120 + 56, ACCEPT_Y = WIDE_TOP + 280 - 60 + 20;
constexpr int CLOSE_X = WIDE_LEFT + 221 - 56 + 56, CLOSE_Y = WIDE_TOP + 280 - 50 + 20;
// The journal at rest by the right edge: its first held row's title and the give-up button; the
// give-up question (340 x 190, centred): its yes.
constexpr int JOURNAL_LEFT = SCREEN_W - 318;
constexpr int HELD_ROW_X = JOURNAL_LEFT + 72 + 97, HELD_ROW_Y = 127 + 44 + 14;
constexpr int GIVE_UP_X = JOURNAL_LEFT + 18 + 56, GIVE_UP_Y = 658 + 20;
constexpr int YES_X = (SCREEN_W - 340) / 2 + 170 - 120 + 56, YES_Y = (SCREEN_H - 190) / 2 + 130 + 20;
// The revival icon's own place on the menu bar (the third state icon) and the revival question's OK.
constexpr int STATE_ICON_X = 967 + 11, STATE_ICON_Y = SCREEN_H - 60 + 13 + 11;
constexpr int REVIVE_OK_X = 342 + 55 + 56, REVIVE_OK_Y = 289 + 136 + 20;

TEST(QuestStateReport, HeldAndCompletedQuestsAreReadBack) {
    const ClientState state =
        multiclient::parseState("quest 2 4 1 1 0 0 0 0\nquest 3 9\nquestsdone 1 4\nquestkarma 2 C7D1 4142\n");
    ASSERT_EQ(state.quests.size(), 1u) << "a short line is skipped";
    EXPECT_EQ(state.quests.at(2).questId, 4);
    EXPECT_EQ(state.quests.at(2).step, 1);
    EXPECT_EQ(state.quests.at(2).counters[0], 1);
    EXPECT_EQ(state.completedQuests, (std::vector<int32_t>{1, 4}));
    EXPECT_EQ(state.karmaStage, 2);
    EXPECT_EQ(state.karmaTitles, (std::vector<std::string>{"\xC7\xD1", "AB"}));
}

class QuestProgramTest : public ::testing::Test {
protected:
    void SetUp() override { ZERATH_NEED_PROGRAM(); }

    // The quest requests (2/28) of one kind, in order.
    std::vector<TestServer::Bytes> questRequests(uint8_t kind) {
        std::vector<TestServer::Bytes> found;
        for (const TestServer::Request& r : world.game().requests(connection))
            if (r.group == 2 && r.type == 28 && !r.payload.empty() && r.payload[0] == kind)
                found.push_back(r.payload);
        return found;
    }
    static int32_t field(const TestServer::Bytes& b, size_t at) {
        int32_t v = 0;
        for (size_t i = 0; i < 4 && at + i < b.size(); ++i) v |= static_cast<int32_t>(b[at + i]) << (8 * i);
        return v;
    }
    bool until(const std::function<void()>& act, const std::function<bool()>& done) {
        return multiclient::until(run, act, done, STEP_MS);
    }
    bool press(const std::string& key, const std::function<bool()>& done) {
        return until([&] { run.press(key.c_str()); }, done);
    }
    bool click(int x, int y, const std::function<bool()>& done) {
        return until([&] { run.clickAt(x, y); }, done);
    }
    std::function<bool()> showing(const std::string& window) {
        return [this, window] { return windowShown(readState(run), window); };
    }
    std::function<bool()> gone(const std::string& window) {
        return [this, window] { return !windowShown(readState(run), window); };
    }
    std::function<bool()> holding(int32_t questId, int step, int kills, int wood) {
        return [=, this] {
            for (const auto& [slot, q] : readState(run).quests)
                if (q.questId == questId && q.step == step && q.counters[0] == kills && q.counters[1] == wood)
                    return true;
            return false;
        };
    }
    // Held at step 0 with counter 1 at `kills` or past it (a click may fell one more).
    std::function<bool()> killedAtLeast(int32_t questId, int kills) {
        return [=, this] {
            for (const auto& [slot, q] : readState(run).quests)
                if (q.questId == questId && q.step == 0 && q.counters[0] >= kills) return true;
            return false;
        };
    }
    bool holdsNone() { return readState(run).quests.empty(); }

    // Brings the NPC of the row a few steps before the player (the one met before goes aside, out of
    // the clicks' way) and clicks it until `window` opens: the first click picks it, the next talks.
    bool openNpc(int row, const std::string& window) {
        if (windowShown(readState(run), window)) {
            ADD_FAILURE() << window << " was shown before the NPC of row " << row << " was met";
            return false;
        }
        const std::optional<multiclient::SeenActor> player = readState(run).player;
        if (!player) return false;
        if (lastNpcRow != 0 && lastNpcRow != row)
            world.game().spawn(npcAt(lastNpcRow, player->x - 120.0f, player->z - 80.0f));
        world.game().spawn(npcAt(row, player->x, player->z - NPC_AHEAD));
        lastNpcRow = row;
        return until(
            [&] {
                const ClientState s = readState(run);
                const multiclient::SeenActor* npc = s.actor(row - 1, 3);
                if (npc && std::abs(npc->z - (player->z - NPC_AHEAD)) < 0.5f &&
                    std::abs(npc->x - player->x) < 0.5f && npc->screenX >= 0 && npc->screenX < SCREEN_W &&
                    npc->screenY >= 0 && npc->screenY < SCREEN_H)
                    run.clickAt(npc->screenX, npc->screenY);
            },
            showing(window));
    }
    TestServer::PeerCreature npcAt(int row, float x, float z) const {
        TestServer::PeerCreature npc;
        npc.type = 3;
        npc.id = row - 1;
        npc.number = row;
        npc.kind = npcKinds.at(row);
        npc.x = npc.homeX = x;
        npc.z = npc.homeZ = z;
        return npc;
    }
    // A bandit (demo monster row 1) of `outer` outer energy at (dx, dz) from the player.
    TestServer::PeerCreature banditNear(int32_t id, float dx, float dz, int16_t outer) {
        TestServer::PeerCreature bandit;
        bandit.type = 2;
        bandit.id = id;
        bandit.number = 1;
        bandit.level = 5;
        bandit.outer = outer;
        const std::optional<multiclient::SeenActor> player = readState(run).player;
        bandit.x = bandit.homeX = (player ? player->x : 0.0f) + dx;
        bandit.z = bandit.homeZ = (player ? player->z : 0.0f) + dz;
        return bandit;
    }
    // Spawns the monster and clicks it where the report shows it, as a player does, until it fell.
    bool felled(const TestServer::PeerCreature& monster) {
        world.game().spawn(monster);
        return until(
            [&] {
                const ClientState s = readState(run);
                const multiclient::SeenActor* m = s.actor(monster.id, 2);
                if (m && !m->dead && m->screenX >= 0 && m->screenX < SCREEN_W && m->screenY >= 0 &&
                    m->screenY < SCREEN_H)
                    run.clickAt(m->screenX, m->screenY);
            },
            [&] { return world.game().falls(monster.id) > 0; });
    }
    // The giver's list row offered and accepted: the accept request, then the peer's answer puts the
    // quest into a held slot at step 0 and closes the offer.
    bool accepted(int listRow, int32_t questId) {
        const size_t before = questRequests(2).size();
        return openGiverList() && click(LIST_ROW_X, listRowY(listRow), showing("npcQuestTalkPanel_")) &&
               click(ACCEPT_X, ACCEPT_Y, [&] { return questRequests(2).size() > before; }) &&
               waitFor(holding(questId, 0, 0, 0), STEP_MS, 200) &&
               waitFor(gone("npcQuestTalkPanel_"), STEP_MS, 200);
    }
    // The giver's list, from its menu.
    bool openGiverList() {
        return openNpc(GIVER_ROW, "questNpcPanel_") &&
               click(MENU_BUTTON_X, QUESTS_Y, showing("npcQuestPanel_"));
    }
    // Waits until the picture differs from `before` in over `share` of `area` (a window came or went
    // there) and then stands still there (a window sliding in has arrived); that picture is kept under
    // `name`.
    bool drawnOver(const Frame& before, const multiclient::Area& area, double share,
                   const std::string& name) {
        auto differs = [&](const Frame& f) {
            return f.width > 0 && before.width > 0 &&
                   programrun::changedShare(before, f, area.x0, area.y0, area.x1, area.y1) > share;
        };
        if (!waitFor([&] { return differs(multiclient::grabDrawn(run)); }, STEP_MS, 500)) return false;
        const Frame still = multiclient::settledIn(run, area, STEP_MS);
        run.keep(still, name);
        return differs(still);
    }
    std::string failure(const std::string& what) {
        run.keep(run.grab(), "failed");
        return what + "\n" + run.stateText() + run.errText();
    }

    SharedWorld world;
    ProgramRun run{"quest_windows"};
    std::map<int32_t, uint8_t> npcKinds;
    int connection = 0;
    int lastNpcRow = 0;
};

TEST_F(QuestProgramTest, AQuestTakenAdvancedAndFinishedAnotherGivenUp) {
    std::string error;
    const TestServer::Bytes quests = enginegl::demoTable("quests.txt", &error);
    const TestServer::Bytes npcs = enginegl::demoTable("npcs.txt", &error);
    const TestServer::Bytes items = enginegl::demoTable("items.txt", &error);
    ASSERT_TRUE(error.empty()) << error;
    ASSERT_TRUE(world.game().social().loadQuestTables(quests, npcs, &error)) << error;
    ASSERT_TRUE(TestServer::loadPeerItemTables(world.game().items(), items, npcs, &error)) << error;
    npcKinds = TestServer::peerNpcKinds(npcs);
    // A brute that stands every blow and answers each with a cast ending in a hit of 90: three fell
    // the player.
    TestServer::PeerFighter& brute = world.game().combat().monster(BRUTE_ID);
    brute.castEvery = 1;
    brute.castMs = 1000;
    brute.strikeDamage = 90;
    ASSERT_TRUE(world.start());
    connection = world.enter(run, "userb", "userb1234");
    ASSERT_NE(connection, 0);
    if (readState(run).help == 1) {
        ASSERT_TRUE(press("h", [&] { return readState(run).help == 0; })) << failure("the guide stayed");
    }
    ASSERT_TRUE(holdsNone()) << failure("a quest held on entry");
    // The journal's part by the right edge that no centred window reaches, as it stands before it opens.
    const multiclient::Area journal{JOURNAL_LEFT + 34, 0, SCREEN_W, 732};
    const Frame beforeJournal = multiclient::settledIn(run, journal, STEP_MS);
    ASSERT_GT(beforeJournal.width, 0) << failure("the picture never stood still");

    // The giver's list: the master's trial asks for level 30, so its row shows the lack in red instead
    // of an offer.
    ASSERT_TRUE(openGiverList()) << failure("the giver's list never opened");
    const multiclient::Area wide{WIDE_LEFT, WIDE_TOP, WIDE_LEFT + 442, WIDE_TOP + 280};
    run.keep(multiclient::settledIn(run, wide, STEP_MS), "list");
    ASSERT_TRUE(click(LIST_ROW_X, listRowY(MASTER_LIST_ROW), showing("npcQuestMsgPanel_")))
        << failure("no lacks for the master's trial");
    run.keep(multiclient::settledIn(run, wide, STEP_MS), "lacks");
    EXPECT_FALSE(readState(run).window["npcQuestTalkPanel_"])
        << "no offer for a quest the player may not take";
    ASSERT_TRUE(click(CLOSE_X, CLOSE_Y, gone("npcQuestMsgPanel_"))) << failure("the lacks stayed");

    // The errand offered and accepted: 2/28 kind 2 names the list slot and the giver; the peer's
    // answer (state 0) puts it into the first held slot at step 0 and closes the offer.
    ASSERT_TRUE(click(LIST_ROW_X, listRowY(ERRAND_LIST_ROW), showing("npcQuestTalkPanel_")))
        << failure("no offer");
    ASSERT_TRUE(click(ACCEPT_X, ACCEPT_Y, [&] { return !questRequests(2).empty(); })) << failure("no accept");
    const TestServer::Bytes accept = questRequests(2)[0];
    EXPECT_EQ(field(accept, 4), ERRAND_LIST_ROW) << "the giver's list slot";
    EXPECT_EQ(field(accept, 8), GIVER_ROW - 1) << "the giver's actor";
    ASSERT_TRUE(waitFor(holding(ERRAND, 0, 0, 0), STEP_MS, 200)) << failure("the errand never held");
    EXPECT_EQ(readState(run).quests.begin()->first, 0) << "the first held slot";
    EXPECT_TRUE(waitFor(gone("npcQuestTalkPanel_"), STEP_MS, 200)) << failure("the offer stayed");

    // The accept opens the journal by the right edge, holding the errand; Q puts it away.
    ASSERT_TRUE(waitFor(showing("questPanel_"), STEP_MS, 200)) << failure("the accept opened no journal");
    EXPECT_TRUE(drawnOver(beforeJournal, journal, 0.5, "journal")) << failure("the journal was not drawn");
    ASSERT_TRUE(press("q", gone("questPanel_"))) << failure("the journal stayed");

    // A bandit felled (demo monster row 1, counter 1) and a piece of wood picked up (counter 2): each
    // a state-2 record with the counter raised.
    ASSERT_TRUE(readState(run).player.has_value());
    ASSERT_TRUE(felled(banditNear(BANDIT_ID, -14.0f, -10.0f, 50))) << failure("the bandit never fell");
    ASSERT_TRUE(waitFor(holding(ERRAND, 0, 1, 0), STEP_MS, 200)) << failure("the kill was not counted");
    const std::optional<multiclient::SeenActor> here = readState(run).player;
    ASSERT_TRUE(here.has_value());
    // The wood lies a little ahead and to the right within picking reach (10), clear of the player's
    // figure and the bandit; a click where the report shows it picks it up.
    const int32_t wood = world.game().dropLoot(1, here->id, WOOD, 1, here->x + 5.0f, here->z - 6.0f);
    ASSERT_TRUE(until(
        [&] {
            const ClientState s = readState(run);
            auto lying = s.ground.find(wood);
            if (lying != s.ground.end() && lying->second.screenX >= 0 && lying->second.screenX < SCREEN_W &&
                lying->second.screenY >= 0 && lying->second.screenY < SCREEN_H)
                run.clickAt(lying->second.screenX, lying->second.screenY);
        },
        holding(ERRAND, 0, 1, 1)))
        << failure("the wood was not picked up and counted");

    // The woodcutter takes the talk over (no menu): closing its step talk sends 2/28 kind 3 for held
    // slot 0, and the peer finishes the quest (state 1) with its gains in the result window.
    ASSERT_TRUE(openNpc(WOODCUTTER_ROW, "npcQuestTalkPanel_")) << failure("the woodcutter never talked");
    EXPECT_FALSE(readState(run).window["questNpcPanel_"]) << "the step's talk stands in the menu's place";
    ASSERT_TRUE(click(CLOSE_X, CLOSE_Y, [&] { return !questRequests(3).empty(); }))
        << failure("no step event");
    const TestServer::Bytes step = questRequests(3)[0];
    EXPECT_EQ(field(step, 4), 0) << "the held slot";
    EXPECT_EQ(field(step, 8), WOODCUTTER_ROW - 1) << "the woodcutter's actor";
    ASSERT_TRUE(
        waitFor([&] { return holdsNone() && readState(run).completedQuests == std::vector<int32_t>{ERRAND}; },
                STEP_MS, 200))
        << failure("the errand never left the held list for the completed one");
    ASSERT_TRUE(waitFor(showing("questResultPanel_"), STEP_MS, 200)) << failure("no result window");
    const Frame result = multiclient::settledIn(run, wide, STEP_MS);
    run.keep(result, "result");
    ASSERT_TRUE(click(CLOSE_X, CLOSE_Y, gone("questResultPanel_"))) << failure("the result stayed");
    EXPECT_TRUE(drawnOver(result, wide, 0.3, "after_result")) << failure("the result window was not drawn");
    // The wood the errand asked for was handed over: the server took it out of the bag.
    EXPECT_TRUE(waitFor(
        [&] {
            for (const auto& [slot, item] : readState(run).bag)
                if (item.itemId == WOOD) return false;
            return true;
        },
        STEP_MS, 200))
        << failure("the wood stayed in the bag");

    // The wolf hunt taken (the accept opens the journal again; Q puts it away).
    ASSERT_TRUE(accepted(WOLF_HUNT_LIST_ROW, WOLF_HUNT)) << failure("the wolf hunt was never taken");
    ASSERT_TRUE(waitFor(showing("questPanel_"), STEP_MS, 200)) << failure("the accept opened no journal");
    ASSERT_TRUE(press("q", gone("questPanel_"))) << failure("the journal stayed");

    // Felled by the brute, the player keeps the wolf hunt (the demo's quests are kept on death, as its
    // server keeps them): no line tells it lost; the revival question's OK stands the player up again.
    const std::optional<multiclient::SeenActor> before = readState(run).player;
    ASSERT_TRUE(before.has_value());
    TestServer::PeerCreature strong;
    strong.type = 2;
    strong.id = BRUTE_ID;
    strong.number = 1;
    strong.level = 5;
    strong.outer = 30000;
    strong.x = strong.homeX = before->x + 14.0f;
    strong.z = strong.homeZ = before->z - 10.0f;
    world.game().spawn(strong);
    ASSERT_TRUE(until(
        [&] {
            const ClientState s = readState(run);
            const multiclient::SeenActor* b = s.actor(BRUTE_ID, 2);
            if (b && b->screenX >= 0 && b->screenX < SCREEN_W && b->screenY >= 0 && b->screenY < SCREEN_H)
                run.clickAt(b->screenX, b->screenY);
        },
        [&] {
            const std::optional<multiclient::SeenActor> p = readState(run).player;
            return p && p->dead;
        }))
        << failure("the player never fell");
    const std::string lost = multiclient::cp949(" 은 캐릭터가 죽어 사라졌습니다.");
    ASSERT_TRUE(click(STATE_ICON_X, STATE_ICON_Y, [&] { return readState(run).revivalShown; }))
        << failure("no revival question");
    ASSERT_TRUE(click(REVIVE_OK_X, REVIVE_OK_Y, [&] {
        const std::optional<multiclient::SeenActor> p = readState(run).player;
        return p && !p->dead && p->outer > 0;
    })) << failure("the player never stood up");
    EXPECT_TRUE(waitFor(holding(WOLF_HUNT, 0, 0, 0), STEP_MS, 200)) << "the client keeps the record";
    EXPECT_EQ(readState(run).lineWith(lost), nullptr) << failure("a quest kept on death was told lost");

    // Given up from the journal: its row picked, the give-up question's yes sends 2/28 kind 4 for
    // held slot 0, and the peer's state-3 record empties the slot.
    ASSERT_TRUE(press("q", showing("questPanel_"))) << failure("no journal");
    ASSERT_TRUE(until(
        [&] {
            run.clickAt(HELD_ROW_X, HELD_ROW_Y);
            run.clickAt(GIVE_UP_X, GIVE_UP_Y);
        },
        showing("questGiveUpPanel_")))
        << failure("no give-up question");
    ASSERT_TRUE(click(YES_X, YES_Y, [&] { return !questRequests(4).empty(); })) << failure("no give-up");
    EXPECT_EQ(field(questRequests(4)[0], 4), 0) << "the held slot";
    EXPECT_TRUE(waitFor([&] { return holdsNone(); }, STEP_MS, 200)) << failure("the wolf hunt stayed held");
    EXPECT_TRUE(waitFor(gone("questGiveUpPanel_"), STEP_MS, 200)) << failure("the question stayed");
    EXPECT_EQ(readState(run).completedQuests, std::vector<int32_t>{ERRAND}) << "a give-up completes nothing";
    // The wolf hunt is the stage-1 karma quest: given up, it reaches no stage, and the journal's karma
    // list stays empty instead of naming the quest just given up.
    const ClientState afterGiveUp = readState(run);
    EXPECT_EQ(afterGiveUp.karmaStage, 0);
    EXPECT_EQ(afterGiveUp.karmaTitles, std::vector<std::string>{}) << failure("a karma quest listed");
    EXPECT_EQ(questRequests(2).size(), 2u);
    EXPECT_EQ(questRequests(3).size(), 1u);
    for (const TestServer::Request& r : world.game().requests(connection)) EXPECT_TRUE(r.valid) << r.error;
    EXPECT_TRUE(run.running()) << run.errText();
}

// The bandit sweep as a player plays it: taken from the giver's list, five bandits felled by clicks
// (each raising counter 1), the smith's step talk finishing it. The reward (1000 money, 500
// experience) reaches the state report, the result window shows, and the journal lists the sweep as
// completed. Back at the character select (Esc, the system menu's way back, the question's OK) and
// in the world again, the player has what the sweep gave; and a server started again on the records
// file the first one kept gives the character back as it was.
TEST_F(QuestProgramTest, TheBanditSweepTakenFoughtAndRewarded) {
    const std::string records = ::testing::TempDir() + "/sweep_" + std::to_string(::getpid()) + ".rec";
    std::filesystem::remove(records);
    std::string error;
    ASSERT_TRUE(world.game().keepRecords(records, &error)) << error;
    const TestServer::Bytes quests = enginegl::demoTable("quests.txt", &error);
    const TestServer::Bytes npcs = enginegl::demoTable("npcs.txt", &error);
    ASSERT_TRUE(error.empty()) << error;
    ASSERT_TRUE(world.game().social().loadQuestTables(quests, npcs, &error)) << error;
    npcKinds = TestServer::peerNpcKinds(npcs);
    ASSERT_TRUE(world.start());
    connection = world.enter(run, "userb", "userb1234");
    ASSERT_NE(connection, 0);
    if (readState(run).help == 1) {
        ASSERT_TRUE(press("h", [&] { return readState(run).help == 0; })) << failure("the guide stayed");
    }
    ASSERT_TRUE(accepted(SWEEP_LIST_ROW, SWEEP)) << failure("the sweep was never taken");
    ASSERT_TRUE(waitFor(showing("questPanel_"), STEP_MS, 200)) << failure("the accept opened no journal");
    ASSERT_TRUE(press("q", gone("questPanel_"))) << failure("the journal stayed");

    // Five bandits, one after the other, each a little ahead, apart from the fallen ones and the giver
    // straight ahead.
    constexpr float SPOTS[5][2] = {
        {-14.0f, -10.0f}, {14.0f, -10.0f}, {-18.0f, -20.0f}, {18.0f, -20.0f}, {-8.0f, -26.0f}};
    for (int k = 1; k <= 5; ++k) {
        const float* at = SPOTS[k - 1];
        ASSERT_TRUE(felled(banditNear(BANDIT_ID + 10 + k, at[0], at[1], 50))) << failure("a bandit stood");
        ASSERT_TRUE(waitFor(killedAtLeast(SWEEP, k), STEP_MS, 200)) << failure("kill " + std::to_string(k));
    }
    // What the player has before the reward, as the peer keeps it and the report shows it.
    const std::optional<TestServer::SocialPlayer> kept = world.game().socialPlayer(readState(run).player->id);
    ASSERT_TRUE(kept.has_value());
    ASSERT_TRUE(waitFor(
        [&] {
            const ClientState s = readState(run);
            return s.experienceStage == kept->stage && s.experience == kept->experience;
        },
        STEP_MS, 200))
        << failure("the report never showed the kills' experience");
    const ClientState before = readState(run);
    ASSERT_GE(before.money, 0);

    // The smith's step talk: closing it sends the step event, and the peer finishes the sweep.
    ASSERT_TRUE(openNpc(SMITH_ROW, "npcQuestTalkPanel_")) << failure("the smith never talked");
    ASSERT_TRUE(click(CLOSE_X, CLOSE_Y, [&] { return !questRequests(3).empty(); }))
        << failure("no step event");
    EXPECT_EQ(field(questRequests(3)[0], 8), SMITH_ROW - 1) << "the smith's actor";
    ASSERT_TRUE(
        waitFor([&] { return holdsNone() && readState(run).completedQuests == std::vector<int32_t>{SWEEP}; },
                STEP_MS, 200))
        << failure("the sweep never left the held list for the completed one");
    const ClientState after = readState(run);
    EXPECT_EQ(after.money, before.money + 1000) << failure("the money reward");
    EXPECT_EQ(after.experienceStage, kept->stage);
    EXPECT_EQ(after.experience, kept->experience + 500) << failure("the experience reward");
    ASSERT_TRUE(waitFor(showing("questResultPanel_"), STEP_MS, 200)) << failure("no result window");
    run.keep(multiclient::settledIn(run, {WIDE_LEFT, WIDE_TOP, WIDE_LEFT + 442, WIDE_TOP + 280}, STEP_MS),
             "sweep_result");
    ASSERT_TRUE(click(CLOSE_X, CLOSE_Y, gone("questResultPanel_"))) << failure("the result stayed");
    // The journal opens on its completed tab with the sweep.
    ASSERT_TRUE(press("q", showing("questPanel_"))) << failure("no journal");
    EXPECT_EQ(readState(run).completedQuests, std::vector<int32_t>{SWEEP});

    // Back to the character select and into the world again: each input follows what the report
    // shows, as Esc closes the journal first and then toggles the system menu.
    auto leaves = [&] { return multiclient::gameRequests(world.game(), connection, 0).size(); };
    ASSERT_TRUE(waitFor(
        [&] {
            if (leaves() > 0) return true;
            if (windowShown(readState(run), "exitPanel_")) {
                run.clickAt(342 + 55 + 56, 289 + 136 + 20);  // the question's OK
                return waitFor([&] { return leaves() > 0; }, 8000, 200);
            }
            if (windowShown(readState(run), "optionPanel_")) {
                run.clickAt(404 + 15 + 93, 282 + 30 + 20);  // the system menu's "back to select"
                waitFor([&] { return leaves() > 0 || windowShown(readState(run), "exitPanel_"); }, 8000, 200);
                return false;
            }
            run.press("Escape");
            waitFor(showing("optionPanel_"), 8000, 200);
            return false;
        },
        STEP_MS, 0))
        << failure("the world was never left");
    ASSERT_TRUE(programrun::startFirstCharacter(run, world.game(), connection, 1));
    ASSERT_TRUE(waitFor(
        [&] {
            const ClientState s = readState(run);
            return s.money == after.money && s.experienceStage == after.experienceStage &&
                   s.experience == after.experience && s.completedQuests == std::vector<int32_t>{SWEEP} &&
                   s.bag == after.bag;
        },
        STEP_MS, 200))
        << failure("the sweep's gains did not come back into the world");
    for (const TestServer::Request& r : world.game().requests(connection)) EXPECT_TRUE(r.valid) << r.error;
    EXPECT_TRUE(run.running()) << run.errText();

    // A server started again on the records gives Bom's gains back: the money and the finished sweep
    // (the newest in the last of the six finished slots) in his world entry. The running server still
    // holds the file's lock, so the new one reads a copy of the file as it was written.
    const std::string copied = records + ".restart";
    std::filesystem::copy_file(records, copied, std::filesystem::copy_options::overwrite_existing);
    TestServer::GamePeer restarted(world.script());
    ASSERT_TRUE(restarted.keepRecords(copied, &error)) << error;
    ASSERT_TRUE(restarted.start());
    testsupport::RawClient bom(restarted.port());
    ASSERT_TRUE(bom.login("userb", "userb1234"));
    ASSERT_TRUE(bom.until(3, 4).has_value());
    ASSERT_TRUE(bom.send(TestServer::frameBytes(1, 9, {0})));
    const std::optional<TestServer::Bytes> entry = bom.until(4, 1);
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(testsupport::bytesI32(*entry, 8 + 3068), after.money);
    EXPECT_EQ(testsupport::bytesI16(*entry, 8 + 24 + 1536 + 10), SWEEP);
    restarted.stop();
}

}  // namespace
}  // namespace questprogram
