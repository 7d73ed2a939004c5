// The real client in the peer's shared world, growing through the NPCs with real clicks and keys: the
// shop keeper's menu, its conversation and the way back; a job taken at a job teacher (the title,
// the skill trees of the job and the teacher's letter follow the peer's answer) and then a faction
// at a faction teacher; the talking NPC, the storage keeper and the quest giver; S opens the skill
// window, where a complete skill goes onto a quick slot; C opens
// the status window, where a stat point is put and applied. After each step the peer has the
// request and the client's state report shows what the answer changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>

#include "../../../support/multiclient.h"
#include "tools/testserver/gamepeer.h"
#include "tools/testserver/peersocial.h"

namespace npcprogram {
namespace {

using multiclient::ClientState;
using multiclient::readState;
using multiclient::SharedWorld;
using multiclient::windowShown;
using programrun::ProgramRun;
using programrun::waitFor;

constexpr int STEP_MS = 90000;
constexpr int SCREEN_W = 1024, SCREEN_H = 768;
// The demo NPC rows and the function kind each row's record gives.
const std::map<int32_t, uint8_t> NPC_KINDS{{1, 5}, {2, 1}, {3, 6}, {4, 8}, {5, 9}, {6, 10}};
// How far ahead of the player an NPC is brought: well within talking reach (the demo bodies' radii
// and 7 make some 20 units).
constexpr float NPC_AHEAD = 12.0f;
constexpr int SHOP_ROW = 1, JOB_TEACHER_ROW = 2, FACTION_TEACHER_ROW = 3, TALKER_ROW = 4, KEEPER_ROW = 5,
              QUEST_ROW = 6;
// "pupil": the last demo account, so the peer's actor id 1000 + 10 * 7th account.
constexpr int32_t PUPIL_ID = 1060;
// What the peer knows of the pupil: its stats in the request's order (STR, DEX, VITAL, INTE, AGIL),
// its stat and skill points, the learned skills by index.
constexpr int16_t PUPIL_STATS[5] = {10, 10, 40, 10, 10};
constexpr int32_t PUPIL_SKILLS[6] = {100101, 100201, 100301, 100401, 100102, 100601};

// The menus, centred, 167 wide: a button's middle is 25 + 56 from the left edge, 20 below its top.
constexpr int MENU_BUTTON_X = (SCREEN_W - 167) / 2 + 25 + 56;
constexpr int menuButtonY(int height, int top) {
    return (SCREEN_H - height) / 2 + top + 20;
}
constexpr int SHOP_TALK_Y = menuButtonY(243, 69), QUEST_TALK_Y = menuButtonY(163, 29),
              KEEPER_TALK_Y = menuButtonY(203, 69), TEACHER_JOIN_Y = menuButtonY(203, 29);
// The 442 x 280 conversation windows: the two answer buttons, the next page, the letter's close.
constexpr int TALK_LEFT = (SCREEN_W - 442) / 2, TALK_TOP = (SCREEN_H - 280) / 2;
constexpr int ANSWER_LEFT_X = TALK_LEFT + 221 - 120 + 56, ANSWER_Y = TALK_TOP + 280 - 60 + 20;
// A shop keeper's or a storage keeper's conversation has one button in the answers' place, back to the
// menu.
constexpr int BACK_X = TALK_LEFT + 221 - 56 + 56, BACK_Y = TALK_TOP + 280 - 50 + 20;
constexpr int NEXT_PAGE_X = TALK_LEFT + 221 + 31, NEXT_PAGE_Y = TALK_TOP + 11 + 9;
constexpr int LETTER_CLOSE_X = TALK_LEFT + 100 + 21, LETTER_CLOSE_Y = TALK_TOP + 296 + 9;
// The join question (340 x 190): its yes.
constexpr int JOIN_YES_X = (SCREEN_W - 340) / 2 + 170 - 120 + 56,
              JOIN_YES_Y = (SCREEN_H - 190) / 2 + 130 + 20;
// The quick-slot bar's first slot, and the status window at rest by the right edge: the strength
// plus button and apply.
constexpr int QUICK_SLOT_X = 10 + 11, QUICK_SLOT_Y = 105 + 86 + 8 + 11;
constexpr int STATUS_LEFT = SCREEN_W - 318;
constexpr int STR_PLUS_X = STATUS_LEFT + 145 + 4, STR_PLUS_Y = 209 + 4;
constexpr int APPLY_X = STATUS_LEFT + 271 + 20, APPLY_Y = 262 + 17;

TEST(NpcStateReport, SkillLinesAreReadWithTheirMarks) {
    const ClientState state = multiclient::parseState(
        "skill 0 100101 200 150 0 0\nskill 1 100102 260 150 1 0\nskill 2\nskills 1 3\n");
    ASSERT_EQ(state.skills.size(), 2u);
    EXPECT_EQ(state.skills[1].tab, 1);
    EXPECT_EQ(state.skills[1].skillId, 100102);
    EXPECT_EQ(state.skills[1].x, 260);
    EXPECT_TRUE(state.skills[1].incomplete);
    EXPECT_FALSE(state.skills[0].incomplete);
    EXPECT_EQ(state.skillTab, 1);
    EXPECT_EQ(state.pickedSkill, 3);
}

class NpcProgramTest : public ::testing::Test {
protected:
    void SetUp() override { ZERATH_NEED_PROGRAM(); }

    std::vector<TestServer::Request> requests(uint16_t type) {
        std::vector<TestServer::Request> found;
        for (const TestServer::Request& r : world.game().requests(connection))
            if (r.group == 2 && r.type == type) found.push_back(r);
        return found;
    }
    bool shown(const std::string& window, int timeoutMs = STEP_MS) {
        return waitFor([&] { return windowShown(readState(run), window); }, timeoutMs, 200);
    }
    bool until(const std::function<void()>& act, const std::function<bool()>& done) {
        return multiclient::until(run, act, done, STEP_MS);
    }
    // Brings the NPC of the row before the player and clicks it until its window opens: the first click
    // picks it, the next one talks. The peer places it a few steps straight ahead, within talking reach
    // (a click on an NPC farther off walks only into the general skill's reach, 40 units in the demo,
    // beyond talking reach), and sends the NPC met before aside, out of the way of the clicks.
    bool openNpc(int row, const std::string& window) {
        // A window of the same kind left over from the NPC before would be taken for this one's.
        if (windowShown(readState(run), window)) {
            ADD_FAILURE() << window << " was shown before the NPC of row " << row << " was met";
            return false;
        }
        const std::optional<multiclient::SeenActor> player = readState(run).player;
        if (!player) return false;
        if (lastNpcRow != 0) world.game().spawn(npcAt(lastNpcRow, player->x - 120.0f, player->z - 80.0f));
        world.game().spawn(npcAt(row, player->x, player->z - NPC_AHEAD));
        lastNpcRow = row;
        return until(
            [&] {
                const ClientState s = readState(run);
                const multiclient::SeenActor* npc = s.actor(row - 1, 3);
                if (npc && std::abs(npc->z - (player->z - NPC_AHEAD)) < 0.5f && npc->screenX >= 0 &&
                    npc->screenX < SCREEN_W && npc->screenY >= 0 && npc->screenY < SCREEN_H)
                    run.clickAt(npc->screenX, npc->screenY);
            },
            showing(window));
    }
    static TestServer::PeerCreature npcAt(int row, float x, float z) {
        TestServer::PeerCreature npc;
        npc.type = 3;
        npc.id = row - 1;
        npc.number = row;
        npc.kind = NPC_KINDS.at(row);
        npc.x = npc.homeX = x;
        npc.z = npc.homeZ = z;
        return npc;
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
    std::string failure(const std::string& what) {
        run.keep(run.grab(), what);
        return what + "\n" + run.stateText() + run.errText();
    }

    SharedWorld world;
    ProgramRun run{"npc_windows"};
    int connection = 0;
    int lastNpcRow = 0;
};

TEST_F(NpcProgramTest, ThePlayerGrowsThroughTheNpcsAndTheWindows) {
    // The demo's quests, as the test server scripts/run starts reads them: a joining's rank comes in a
    // quest record naming the first of them.
    std::string error;
    const TestServer::Bytes quests = enginegl::demoTable("quests.txt", &error);
    const TestServer::Bytes npcs = enginegl::demoTable("npcs.txt", &error);
    ASSERT_TRUE(error.empty()) << error;
    ASSERT_TRUE(world.game().social().loadQuestTables(quests, npcs, &error)) << error;
    ASSERT_TRUE(world.start());
    TestServer::SocialPlayer pupil;
    pupil.id = PUPIL_ID;
    pupil.name = "Yeon";
    pupil.level = 36;
    std::copy(std::begin(PUPIL_STATS), std::end(PUPIL_STATS), pupil.stats);
    pupil.statPoints = 3;
    pupil.skillPoints = 4;
    std::copy(std::begin(PUPIL_SKILLS), std::end(PUPIL_SKILLS), pupil.learned);
    world.game().social().addPlayer(pupil);
    connection = world.enter(run, "pupil", "pupil1234");
    ASSERT_NE(connection, 0);
    ASSERT_EQ(readState(run).player->id, PUPIL_ID);
    // A classless character has no skill trees.
    EXPECT_TRUE(readState(run).skills.empty());
    // Level 36 meets its level guide on entry; the guide is modal and keeps every other window from
    // the mouse, so H puts it away first, as a player would.
    if (readState(run).help == 1) {
        ASSERT_TRUE(press("h", [&] { return readState(run).help == 0; })) << failure("the guide stayed");
    }

    // The shop keeper: its menu, the conversation and its next page, back to the menu, Esc.
    ASSERT_TRUE(openNpc(SHOP_ROW, "npcPanel_")) << failure("the shop keeper's menu never opened");
    ASSERT_TRUE(click(MENU_BUTTON_X, SHOP_TALK_Y, showing("talkPanel_"))) << failure("no conversation");
    EXPECT_FALSE(readState(run).window["npcPanel_"]) << "the conversation stands in the menu's place";
    run.clickAt(NEXT_PAGE_X, NEXT_PAGE_Y);
    ASSERT_TRUE(click(BACK_X, BACK_Y, showing("npcPanel_"))) << failure("never back to the menu");
    EXPECT_FALSE(readState(run).window["talkPanel_"]);
    ASSERT_TRUE(press("Escape", gone("npcPanel_"))) << failure("the menu stayed");

    // The job teacher: join, choose, yes. The peer has 2/28 kind 0 value 1; its answer gives the
    // job and, in a quest record of a quest the pupil does not hold, the job rank 1: the status title
    // of a full member of the job, the chat's notice of it, the job's skill trees, the letter.
    ASSERT_TRUE(openNpc(JOB_TEACHER_ROW, "teacherPanel_")) << failure("the job teacher's menu never opened");
    ASSERT_TRUE(click(MENU_BUTTON_X, TEACHER_JOIN_Y, showing("joinPanel_"))) << failure("no join window");
    ASSERT_TRUE(click(ANSWER_LEFT_X, ANSWER_Y, showing("jobJoinConfirmPanel_"))) << failure("no question");
    ASSERT_TRUE(click(JOIN_YES_X, JOIN_YES_Y, [&] { return !requests(28).empty(); })) << failure("no join");
    TestServer::Bytes join = requests(28)[0].payload;
    EXPECT_EQ(TestServer::Bytes(join.begin(), join.begin() + 8), (TestServer::Bytes{0, 0, 0, 0, 1, 0, 0, 0}));
    EXPECT_TRUE(shown("confirmPanel_")) << failure("no letter");
    ClientState state;
    EXPECT_TRUE(waitFor(
        [&] {
            state = readState(run);
            return state.status && state.status->job == multiclient::cp949("정식무사") &&
                   state.lineWith(multiclient::cp949("정식 직업을 얻으셨습니다.")) != nullptr &&
                   !state.skills.empty();
        },
        STEP_MS, 200))
        << failure("no title, notice or skill trees after the job");
    ASSERT_TRUE(click(LETTER_CLOSE_X, LETTER_CLOSE_Y, gone("confirmPanel_"))) << failure("the letter stayed");
    // Closing a job teacher's letter opens the inventory beside the teacher's windows: Esc puts them
    // away.
    ASSERT_TRUE(press("Escape", [&] {
        const ClientState s = readState(run);
        return !windowShown(s, "itemPanel_") && !windowShown(s, "joinPanel_") &&
               !windowShown(s, "teacherPanel_");
    })) << failure("the windows after the letter stayed");

    // The faction teacher, now with a job at level 36: 2/28 kind 1 value 1.
    ASSERT_TRUE(openNpc(FACTION_TEACHER_ROW, "teacherPanel_")) << failure("the faction teacher's menu");
    ASSERT_TRUE(click(MENU_BUTTON_X, TEACHER_JOIN_Y, showing("joinPanel_"))) << failure("no join window");
    ASSERT_TRUE(click(ANSWER_LEFT_X, ANSWER_Y, showing("jobJoinConfirmPanel_"))) << failure("no question");
    ASSERT_TRUE(click(JOIN_YES_X, JOIN_YES_Y, [&] { return requests(28).size() >= 2; }))
        << failure("no faction join");
    join = requests(28)[1].payload;
    EXPECT_EQ(TestServer::Bytes(join.begin(), join.begin() + 8), (TestServer::Bytes{1, 0, 0, 0, 1, 0, 0, 0}));
    EXPECT_TRUE(waitFor([&] { return !readState(run).pending; }, STEP_MS, 200));
    // The faction's rank comes the same way: the title of the faction's member and its notice.
    EXPECT_TRUE(waitFor(
        [&] {
            state = readState(run);
            return state.status && state.status->job == multiclient::cp949("정파무사") &&
                   state.lineWith(multiclient::cp949("정파가 되었습니다.")) != nullptr;
        },
        STEP_MS, 200))
        << failure("no faction title or notice");
    if (shown("confirmPanel_", 10000)) {
        ASSERT_TRUE(press("Escape", gone("confirmPanel_")));
    }

    // The talking NPC opens its conversation at once; the storage keeper and the quest giver their
    // menus, whose talk button leads to the conversation.
    ASSERT_TRUE(openNpc(TALKER_ROW, "talkPanel_")) << failure("the talking NPC never talked");
    ASSERT_TRUE(press("Escape", gone("talkPanel_"))) << failure("the conversation stayed");
    ASSERT_TRUE(openNpc(KEEPER_ROW, "keepNpcPanel_")) << failure("the storage keeper's menu");
    ASSERT_TRUE(click(MENU_BUTTON_X, KEEPER_TALK_Y, showing("talkPanel_"))) << failure("no keeper talk");
    ASSERT_TRUE(click(BACK_X, BACK_Y, showing("keepNpcPanel_"))) << failure("keeper: no way back");
    ASSERT_TRUE(press("Escape", gone("keepNpcPanel_")));
    ASSERT_TRUE(openNpc(QUEST_ROW, "questNpcPanel_")) << failure("the quest giver's menu");
    ASSERT_TRUE(click(MENU_BUTTON_X, QUEST_TALK_Y, showing("talkPanel_"))) << failure("no quest giver talk");
    ASSERT_TRUE(press("Escape", gone("talkPanel_")));
    ASSERT_TRUE(press("Escape", [&] {
        const ClientState s = readState(run);
        return !windowShown(s, "questNpcPanel_") && !windowShown(s, "talkPanel_");
    }));

    // S: the skill window of the new job; its complete skill picked up and laid on the first quick
    // slot: 2/17 slot 0 with the skill's learned index. The window slides down from above: its entry is
    // clicked once two reports agree on its place.
    ASSERT_TRUE(press("s", showing("skillPanel_"))) << failure("no skill window");
    multiclient::SeenSkill pick;
    int lastY = -100000;
    ASSERT_TRUE(waitFor(
        [&] {
            state = readState(run);
            multiclient::SeenSkill found;
            for (const multiclient::SeenSkill& k : state.skills)
                if (k.tab == state.skillTab && !k.incomplete && !k.notLearned) found = k;
            const bool still = found.skillId != 0 && found.y == lastY;
            lastY = found.y;
            pick = found;
            return still;
        },
        STEP_MS, 300))
        << failure("no complete skill");
    // Each try clicks the entry where the report shows it now: on a loaded machine two reports could
    // agree while the window was still sliding, between two slow frames.
    ASSERT_TRUE(until(
        [&] {
            state = readState(run);
            for (const multiclient::SeenSkill& k : state.skills)
                if (k.tab == pick.tab && k.skillId == pick.skillId) run.clickAt(k.x, k.y);
        },
        [&] { return readState(run).pickedSkill >= 0; }))
        << failure("no pick");
    const int picked = readState(run).pickedSkill;
    // The pointer still on the entry it picked: the entry's tooltip shows.
    EXPECT_TRUE(until(
        [&] {
            state = readState(run);
            for (const multiclient::SeenSkill& k : state.skills)
                if (k.tab == pick.tab && k.skillId == pick.skillId) run.moveTo(k.x, k.y);
        },
        [&] { return windowShown(readState(run), "skillPanel_.tooltip_"); }))
        << failure("no tooltip over the skill");
    ASSERT_TRUE(click(QUICK_SLOT_X, QUICK_SLOT_Y, [&] { return !requests(17).empty(); }))
        << failure("no quick slot");
    EXPECT_EQ(requests(17)[0].payload[0], 0) << "the first slot";
    EXPECT_EQ(requests(17)[0].payload[2], picked) << "the picked skill's learned index";
    ASSERT_TRUE(press("s", gone("skillPanel_")));

    // C: the status window; a point on strength, applied: 2/29 with the new stats, and the answer's
    // totals in the window.
    ASSERT_TRUE(press("c", showing("statusPanel_"))) << failure("no status window");
    ASSERT_TRUE(waitFor([&] { return readState(run).status->points == 3; }, STEP_MS, 200));
    ASSERT_TRUE(click(STR_PLUS_X, STR_PLUS_Y, [&] { return readState(run).status->points == 2; }))
        << failure("no point put");
    ASSERT_TRUE(click(APPLY_X, APPLY_Y, [&] { return !requests(29).empty(); })) << failure("no apply");
    const TestServer::Bytes stats = requests(29)[0].payload;
    EXPECT_EQ(TestServer::Bytes(stats.begin(), stats.begin() + 10),
              (TestServer::Bytes{11, 0, 10, 0, 40, 0, 10, 0, 10, 0}));
    EXPECT_TRUE(waitFor(
        [&] {
            const std::optional<multiclient::SeenStatus> s = readState(run).status;
            return s && s->points == 2 && s->stats[0] == 11;
        },
        STEP_MS, 200))
        << failure("the status window kept the old totals");
}

// The shop's tooltip goes with the pointer: shown over a good, gone once the pointer has left for the
// world. The kept frames (ZERATH_KEEP_RUN) show the tabs, the one shown and the one left.
TEST_F(NpcProgramTest, TheShopsTooltipGoesWhenThePointerLeavesForTheWorld) {
    ASSERT_TRUE(world.start());
    connection = world.enter(run, "usera", "usera1234");
    ASSERT_NE(connection, 0);
    if (readState(run).help == 1) {
        ASSERT_TRUE(press("h", [&] { return readState(run).help == 0; })) << failure("the guide stayed");
    }
    // The shop at rest left of the inventory: its first cell's middle, and a point of the world.
    constexpr int SHOP_LEFT = SCREEN_W - 636, CELL_X = SHOP_LEFT + 7 + 19, CELL_Y = 140 + 19;
    constexpr int WORLD_X = 200, WORLD_Y = 420;
    ASSERT_TRUE(openNpc(SHOP_ROW, "npcPanel_")) << failure("the shop keeper's menu never opened");
    ASSERT_TRUE(click(MENU_BUTTON_X, menuButtonY(243, 29), showing("tradePanel_"))) << failure("no shop");
    // The pointer wiggles by a pixel: a pointer set where it already stands moves nothing, and the
    // window may still have been sliding in under the first move.
    int wiggle = 0;
    ASSERT_TRUE(until([&] { run.moveTo(CELL_X + (wiggle++ % 2), CELL_Y); },
                      [&] { return readState(run).window["tradePanel_.tooltip_"]; }))
        << failure("the good's tooltip never showed");
    run.keep(run.grab(), "shop_tooltip");
    ASSERT_TRUE(until([&] { run.moveTo(WORLD_X, WORLD_Y); },
                      [&] { return !readState(run).window["tradePanel_.tooltip_"]; }))
        << failure("the shop's tooltip stayed with the pointer in the world");
    run.keep(run.grab(), "shop_left");
    // The sword class's tab shown, the every-class tab left.
    constexpr int TAB_Y = 115 + 11, SWORD_TAB_X = SHOP_LEFT + 68 + 31;
    run.clickAt(SWORD_TAB_X, TAB_Y);
    run.keep(run.grab(), "shop_sword_tab");
    ASSERT_TRUE(press("Escape", gone("tradePanel_"))) << failure("the shop stayed");
}

}  // namespace
}  // namespace npcprogram
