// The quest windows on the built in-game screen: an NPC's quest list and its offers, the step talk an
// NPC gives instead of its menu, giving up, the journal's lists and text, the quest item window and
// what the server's quest-state updates write. Mouse and Esc go in through the screen's routing.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "imbrel/screen/defaultmenu.h"
#include "imbrel/session/combatpackets.h"
#include "imbrel/session/nethandler.h"
#include "imbrel/session/socialstate.h"
#include "imbrel/windows/combatservices.h"
#include "imbrel/windows/npcmenus.h"
#include "imbrel/windows/statuspanel.h"
#include "imbrel/windows/tradepanel.h"
#include "imbrel/windows/windowsocialservices.h"
#include "questfixture.h"
#include "tovask/tlog.h"
#include "vantrel/net/vpacket.h"

namespace questtest {
namespace {

constexpr int16_t HUNT = 10, DELIVER = 11, FREE = 12, WARPED = 13, KEPT = 14, SIX = 15, SAME_AS_HUNT = 16,
                  ELSEWHERE = 17;
constexpr int32_t HERB = 501, POLE = 503;
constexpr int16_t WOLF = 601;
constexpr int32_t LIST_NPC = 30, STEP_NPC = 31, COUNTING_NPC = 32, SALE_NPC = 33;
constexpr int32_t NPC_ACTOR = 7001;  // 89 27 0 0 on the wire
const std::string BLANKS(26, ' ');

class QuestWindowsTest : public QuestTest {
protected:
    void SetUp() override {
        QuestTest::SetUp();
        loadTables({windowtest::named(windowtest::item(HERB, 14, 1, 1, 0, true), "herb"),
                    windowtest::named(windowtest::item(POLE, 14, 2, 1, 0, true), "pole")});
        loadMobs({mobRecord(WOLF, "wolf")});
        QuestRecord hunt(HUNT, 2, "hunt");
        hunt.values({0, 1, 2}).steps(2).dialogues(30, 31, 32);
        hunt.step(0, 0, "kill").target(0, 1, WOLF, 0).target(0, 2, 0, HERB).reward(0, 12.7f, 100, 50);
        hunt.step(1, 1, "report");
        QuestRecord deliver(DELIVER, 3, "deliver");
        deliver.values({3, 4}).steps(8).step(4, 4, "fourth").set8(4536, 50).losses(1.5f, 200, 0);
        QuestRecord free(FREE, 6, "free");
        free.values({5}).set8(4504, 0);
        QuestRecord warped(WARPED, 7, "warped");
        warped.values({6}).warp(40.0f, 60.0f).steps(1).step(0, 0, "go").stepWarp(0, 0.0f, 0.0f);
        QuestRecord kept(KEPT, 8, "kept");
        kept.set8(4505, 0);
        QuestRecord six(SIX, 10, "six");
        six.values({20, 21, 22, 23, 24, 25})
            .steps(1)
            .step(0, 0, "many")
            .target(0, 4, WOLF, 0)
            .target(0, 5, 0, HERB);
        // A quest whose last step pays: its completion opens the result window.
        QuestRecord elsewhere(ELSEWHERE, 5, "elsewhere");
        elsewhere.values({7}).steps(1).step(0, 0, "last").reward(0, 3.5f, 40, 20).dialogues(0, 0, 35);
        std::vector<QuestRecord> quests{
            hunt, deliver, free, warped, kept, six, QuestRecord(SAME_AS_HUNT, 2, "same"), elsewhere};
        for (int16_t stage = 1; stage <= 4; ++stage)
            quests.push_back(QuestRecord(static_cast<int16_t>(40 + stage), static_cast<uint8_t>(10 + stage),
                                         "karma " + std::to_string(stage))
                                 .karma(stage)
                                 .dialogues(0, 50 + stage, 0));
        loadQuests(quests);
        Bytes step = npcRecord(STEP_NPC, {});
        put16(step, 812, HUNT);
        put8(step, 814, 1);
        put32(step, 844, 33);
        put32(step, 848, 34);
        Bytes counting = npcRecord(COUNTING_NPC, {});
        put16(counting, 812, HUNT);
        put8(counting, 814, 1);
        put8(counting, 815, 2);
        put8(counting, 820, 1);
        put32(counting, 844, 33);
        // Sells rewards for the hunt at its step 0 until counter 1 reaches 3.
        Bytes sale = npcRecord(SALE_NPC, {});
        put16(sale, 826, HUNT);
        put8(sale, 828, 0);
        put8(sale, 829, 3);
        loadNpcs({npcRecord(LIST_NPC, {HUNT, 0, DELIVER, 99}), step, counting, sale},
                 {dialogue(30, {"offer 0", "offer 1"}), dialogue(31, {"about 0"}), dialogue(32, {"done 0"}),
                  dialogue(33, {"step met 0"}), dialogue(34, {"step open 0"}), dialogue(35, {"well done"}),
                  dialogue(51, {"stage one"}), dialogue(52, {"stage two"}), dialogue(53, {"stage three"})});
        player().info.setLevel(10);
        player().info.setCharacterClass(1);
    }
    std::string chat(uint32_t colour, const char* utf8) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "%08X", colour);
        return std::string("chat 9 ") + hex + " " + cp949(utf8);
    }
};

TEST_F(QuestWindowsTest, AnNpcsListShowsItsOffersAndOpensTheOfferOrTheRequirements) {
    meet(LIST_NPC);
    ASSERT_TRUE(screen.questNpcPanel()->isVisible());
    press(*screen.questNpcPanel(), QuestNpcPanel::ID_QUESTS);
    ASSERT_TRUE(list->isVisible());
    EXPECT_FALSE(screen.questNpcPanel()->isVisible());
    for (int fill = 0; fill < 2; ++fill) {
        SCOPED_TRACE(fill);
        EXPECT_EQ(list->entryCount(), 2);
        EXPECT_EQ(list->rowCaption(0), BLANKS + "hunt");
        EXPECT_EQ(list->rowStatus(0), cp949("협행가능"));
        EXPECT_EQ(list->rowCategory(0), cp949("지역"));
        EXPECT_EQ(list->rowCaption(1), BLANKS + "deliver");
        EXPECT_EQ(list->rowStatus(1), cp949("협행불가"));
        EXPECT_EQ(list->rowQuest(2), 0);
        EXPECT_TRUE(list->fillForNpc());
    }

    // The revival icon's wait refuses the rows and Esc.
    services.waiting = true;
    takeCalls();
    press(*list, 0);
    escape();
    EXPECT_EQ(chatAndNotices(), (std::vector<std::string>{"notice 812", "notice 812"}));
    EXPECT_TRUE(list->isVisible());
    EXPECT_FALSE(talk->isVisible());
    services.waiting = false;

    press(*list, 1);
    EXPECT_TRUE(unmet->isVisible());
    EXPECT_EQ(unmet->line(0), cp949("수행할 수 있는 50 의 제한 공력보다 공력이 낮습니다"));
    escape();
    EXPECT_FALSE(unmet->isVisible());

    press(*list, 0);
    EXPECT_FALSE(list->isVisible());
    ASSERT_TRUE(talk->isVisible());
    EXPECT_EQ(talk->mode(), NpcQuestTalkPanel::OFFER);
    EXPECT_EQ(talk->line(0), "offer 0");
    escape();
    EXPECT_TRUE(talk->isVisible()) << "Esc during an offer";
    EXPECT_TRUE(takeSent().empty());
    press(*talk, NpcQuestTalkPanel::ID_REFUSE);
    EXPECT_FALSE(talk->isVisible());
    EXPECT_TRUE(list->isVisible());
}

TEST_F(QuestWindowsTest, AcceptSendsEachTimeAndRefusesAHeldOrSameCategoryQuest) {
    meet(LIST_NPC, NPC_ACTOR);
    talk->openOffer(NpcQuestTalkPanel::OFFER, false, 0, HUNT);
    press(*talk, NpcQuestTalkPanel::ID_ACCEPT);
    press(*talk, NpcQuestTalkPanel::ID_ACCEPT);
    const std::string accept = "2/28 2 0 0 0 0 0 0 0 89 27 0 0";
    EXPECT_EQ(takeSent(), (std::vector<std::string>{accept, accept}));
    EXPECT_TRUE(talk->isVisible()) << "the offer waits for the server's answer";

    struct Case {
        const char* name;
        int held, completed;
        int notice;
    } cases[] = {
        {"held", HUNT, 0, 145}, {"completed", 0, HUNT, 145}, {"same category held", SAME_AS_HUNT, 0, 144}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        player().store = PlayerStoreBlock{};
        hold(4, static_cast<int16_t>(c.held));
        player().store.completedQuests[5] = static_cast<int16_t>(c.completed);
        takeCalls();
        press(*talk, NpcQuestTalkPanel::ID_ACCEPT);
        EXPECT_EQ(chatAndNotices(), (std::vector<std::string>{"notice " + std::to_string(c.notice)}));
        EXPECT_TRUE(takeSent().empty());
    }

    // A quest whose offer dialogue is missing opens with six empty lines.
    talk->openOffer(NpcQuestTalkPanel::OFFER, false, 0, FREE);
    for (int i = 0; i < NpcQuestTalkPanel::LINES; ++i) EXPECT_EQ(talk->line(i), "") << i;

    // The server's answer of state 0 closes it, through the social replies.
    player().store = PlayerStoreBlock{};
    SocialState::instance().onQuestUpdate(Update(0, HUNT, {0, 0, 0}).r);
    EXPECT_FALSE(talk->isVisible());
    EXPECT_EQ(player().store.heldQuests[0], HUNT);
    EXPECT_TRUE(journal->isOpen());
}

TEST_F(QuestWindowsTest, AnNpcServingTheCurrentStepTalksInsteadOfItsMenu) {
    hold(2, HUNT);
    struct Case {
        int32_t npc;
        uint8_t step, counter;
        bool talks;
        uint8_t mode;
        const char* line;
        std::vector<std::string> sentOnClose;
    } cases[] = {
        {STEP_NPC,
         1,
         0,
         true,
         NpcQuestTalkPanel::STEP_OPEN,
         "step open 0",
         {"2/28 3 0 0 0 2 0 0 0 89 27 0 0"}},
        {COUNTING_NPC, 1, 2, true, NpcQuestTalkPanel::STEP_MET, "step met 0", {}},
        {STEP_NPC, 0, 0, false, 0, "", {}},
        {STEP_NPC, 2, 0, false, 0, "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.npc) + " at step " + std::to_string(c.step));
        player().store.questProgress[0] = c.step;
        player().store.questProgress[1] = c.counter;
        screen.questNpcPanel()->setVisible(false);
        meet(c.npc, NPC_ACTOR);
        EXPECT_EQ(talk->isVisible(), c.talks);
        EXPECT_EQ(screen.questNpcPanel()->isVisible(), !c.talks);
        if (!c.talks) continue;
        EXPECT_EQ(talk->mode(), c.mode);
        EXPECT_EQ(talk->line(0), c.line);
        press(*talk, NpcQuestTalkPanel::ID_CLOSE);
        EXPECT_FALSE(talk->isVisible());
        EXPECT_EQ(takeSent(), c.sentOnClose);
    }
}

TEST_F(QuestWindowsTest, GivingUpAsksFirstAndTheConfirmationOnlyCloses) {
    takeCalls();
    giveUp->open(0, KEPT);
    EXPECT_EQ(chatAndNotices(), (std::vector<std::string>{"notice 409"}));
    EXPECT_FALSE(giveUp->isVisible());

    // No NPC is current: the request names actor -1.
    giveUp->open(1, HUNT);
    ASSERT_TRUE(giveUp->isVisible());
    press(*giveUp, QuestGiveUpPanel::ID_YES);
    press(*giveUp, QuestGiveUpPanel::ID_YES);
    const std::string request = "2/28 4 0 0 0 1 0 0 0 255 255 255 255";
    EXPECT_EQ(takeSent(), (std::vector<std::string>{request, request}));
    press(*giveUp, QuestGiveUpPanel::ID_NO);
    EXPECT_FALSE(giveUp->isVisible());

    confirm->setVisible(true);
    press(*confirm, QuestConfirmPanel::ID_INERT);
    EXPECT_TRUE(confirm->isVisible());
    press(*confirm, QuestConfirmPanel::ID_CLOSE);
    EXPECT_FALSE(confirm->isVisible());
    confirm->setVisible(true);
    escape();
    EXPECT_FALSE(confirm->isVisible());
    EXPECT_TRUE(takeSent().empty());
}

// The journal's percentage follows the counters: of the hunt's two steps, step 0 is served by an NPC
// asking for two wolves (counter 1; the plain step NPC asks for nothing), so each wolf counts for a
// quarter; the step moved by the server counts as half, whatever its counters say.
TEST_F(QuestWindowsTest, TheJournalsPercentageFollowsTheCounters) {
    Bytes counting = npcRecord(40, {});
    put16(counting, 812, HUNT);
    put8(counting, 814, 0);
    put8(counting, 815, 2);
    put8(counting, 820, 1);
    loadNpcs({counting}, {});
    hold(0, HUNT);
    openJournal();
    struct Case {
        uint8_t step, wolves;
        const char* shown;
    } cases[] = {{0, 0, "0%"}, {0, 1, "25%"}, {0, 2, "50%"}, {0, 12, "50%"}, {1, 0, "50%"}, {1, 7, "50%"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.step) + " " + std::to_string(c.wolves));
        update(Update(2, HUNT, {c.step, c.wolves, 0}));
        EXPECT_EQ(journal->rowState(QuestPanel::HELD, 0), c.shown);
    }
}

TEST_F(QuestWindowsTest, TheJournalPacksItsRowsAndEachRowKeepsItsQuest) {
    // Slot 0 empty: rows 0 and 1 show slots 1 and 2.
    hold(1, DELIVER);
    hold(2, FREE);
    player().store.questProgress[3] = 4;
    player().store.karmaStage = 3;
    openJournal();
    journal->refresh();
    EXPECT_EQ(journal->rowQuest(QuestPanel::HELD, 0), DELIVER);
    EXPECT_EQ(journal->rowState(QuestPanel::HELD, 0), "50%");
    EXPECT_EQ(journal->rowQuest(QuestPanel::HELD, 1), FREE);
    EXPECT_EQ(journal->rowState(QuestPanel::HELD, 1), "0%") << "a quest without steps";
    EXPECT_EQ(journal->rowSlot(1), 2);
    EXPECT_EQ((std::vector<int32_t>{
                  journal->rowQuest(QuestPanel::KARMA, 0), journal->rowQuest(QuestPanel::KARMA, 1),
                  journal->rowQuest(QuestPanel::KARMA, 2), journal->rowQuest(QuestPanel::KARMA, 3)}),
              (std::vector<int32_t>{41, 42, 43, 0}));

    // Neither held quest has a description, nor is any quest completed: the set-up's refresh ends on
    // the karma tab.
    EXPECT_EQ(journal->currentTab(), QuestPanel::KARMA);
    press(*journal, QuestPanel::ID_TAB);
    press(*journal, QuestPanel::ID_HELD_TITLE + 1);
    press(*journal, QuestPanel::ID_GIVE_UP);
    EXPECT_TRUE(giveUp->isVisible());
    EXPECT_EQ(giveUp->slot(), 2);
    EXPECT_EQ(giveUp->questId(), FREE);
    giveUp->setVisible(false);

    // Tab 2: row 0's text is the stage-1 quest's description.
    press(*journal, QuestPanel::ID_TAB + 2);
    press(*journal, QuestPanel::ID_KARMA_TITLE);
    ASSERT_EQ(journal->detailCount(), 6);
    EXPECT_EQ(journal->detailLine(0).text, "stage one");

    // Forty lines at most; a text shorter than a page shows from its first line.
    for (int i = 0; i < 45; ++i) journal->addDetailLine("line " + std::to_string(i), QuestPanel::TEXT, 0);
    EXPECT_EQ(journal->detailCount(), 40);
    journal->selectTab(QuestPanel::HELD);
    journal->addDetailLine("only", QuestPanel::TEXT, 0);
    journal->draw();
    EXPECT_EQ(journal->firstLine(), 0);
    EXPECT_EQ(journal->shownLine(0), "only");

    services.waiting = true;
    takeCalls();
    press(*journal, QuestPanel::ID_GIVE_UP);
    EXPECT_EQ(chatAndNotices(), (std::vector<std::string>{"notice 812"}));
    EXPECT_FALSE(giveUp->isVisible());
    services.waiting = false;
}

// The text area writes its lines when they or the scroll change: what it shows holds without a frame.
TEST_F(QuestWindowsTest, TheJournalsTextFollowsItsLinesAndScrollButtons) {
    openJournal();
    journal->selectTab(QuestPanel::HELD);
    for (int i = 0; i < 20; ++i) journal->addDetailLine("line " + std::to_string(i), QuestPanel::TEXT, 0);
    EXPECT_EQ(journal->shownLine(0), "line 0");
    EXPECT_EQ(journal->shownLine(14), "line 14");

    press(*journal, QuestPanel::ID_SCROLL_DOWN);
    EXPECT_EQ(journal->firstLine(), 1);
    EXPECT_EQ(journal->shownLine(0), "line 1");
    EXPECT_EQ(journal->shownLine(14), "line 15");
    press(*journal, QuestPanel::ID_SCROLL_UP);
    EXPECT_EQ(journal->shownLine(0), "line 0");

    // Twenty lines scroll five at most: the last page ends on the last line.
    for (int i = 0; i < 10; ++i) press(*journal, QuestPanel::ID_SCROLL_DOWN);
    EXPECT_EQ(journal->firstLine(), 5);
    EXPECT_EQ(journal->shownLine(0), "line 5");
    EXPECT_EQ(journal->shownLine(14), "line 19");

    journal->selectTab(QuestPanel::COMPLETED);
    EXPECT_EQ(journal->shownLine(0), "") << "a tab change empties the text";
}

TEST_F(QuestWindowsTest, CompletionsShiftGiveUpsLeaveAHoleAndTheCompletedListKeepsSix) {
    const int16_t held[] = {DELIVER, FREE, HUNT, WARPED};
    for (int i = 0; i < 4; ++i) hold(i, held[i]);
    // Oldest first, newest last.
    player().store.completedQuests[4] = 41;
    player().store.completedQuests[5] = 42;
    takeCalls();
    update(Update(1, HUNT));
    EXPECT_EQ(std::vector<int16_t>(player().store.heldQuests, player().store.heldQuests + 6),
              (std::vector<int16_t>{DELIVER, FREE, WARPED, 0, 0, 0}));
    // The final step has no reward: its line only, no window.
    EXPECT_EQ(chatAndNotices(),
              (std::vector<std::string>{chat(QuestPanel::GAIN, "report 소임을 완수하였습니다")}));
    EXPECT_FALSE(result->isVisible());
    EXPECT_EQ(journal->currentTab(), QuestPanel::COMPLETED);
    EXPECT_EQ(journal->selection(QuestPanel::COMPLETED), 2) << "the completed row of that quest";

    update(Update(3, FREE));
    EXPECT_EQ(std::vector<int16_t>(player().store.heldQuests, player().store.heldQuests + 3),
              (std::vector<int16_t>{DELIVER, 0, WARPED}));
    EXPECT_EQ(chatAndNotices(), (std::vector<std::string>{})) << "giving up costs nothing";
    update(Update(3, DELIVER));
    EXPECT_EQ(chatAndNotices(),
              (std::vector<std::string>{chat(QuestPanel::LOSS, "200 의 경험치가 협행 포기로 감소되었습니다."),
                                        chat(QuestPanel::LOSS, "1 의 명성이 협행 포기로 감소되었습니다.")}));

    // Each quest is held when it is completed (in the last slot, emptied again by the completion).
    for (int16_t id : {int16_t{43}, int16_t{44}, DELIVER, FREE, WARPED}) {
        if (id != WARPED) hold(5, id);
        update(Update(1, id));
    }
    EXPECT_EQ(std::vector<int16_t>(player().store.completedQuests, player().store.completedQuests + 6),
              (std::vector<int16_t>{HUNT, 43, 44, DELIVER, FREE, WARPED}))
        << "the oldest (41, then 42) dropped out";
    EXPECT_EQ(journal->selection(QuestPanel::COMPLETED), 5);
}

// The warnings of the channels a dropped reply or refused money is told on.
class DropLines : public Tovask::LogSink {
public:
    void write(const char* source, int level, const char* text, int length) override {
        const std::string from = source ? source : "";
        if (level <= Tovask::LOG_WARNING && (from == "net" || from == "items" || from == "quest"))
            lines.emplace_back(text, length < 0 ? std::strlen(text) : static_cast<size_t>(length));
    }
    std::vector<std::string> lines;
};

class QuestLogLines : public Tovask::LogSink {
public:
    void write(const char* source, int, const char* text, int length) override {
        if (source && std::string(source) == "quest")
            lines.emplace_back(text, length < 0 ? std::strlen(text) : static_cast<size_t>(length));
    }
    std::vector<std::string> lines;
};

// An accept of a quest already held and a give-up of a quest never held leave their quest part out,
// with one note: the lists and the progress bytes stay as they were, and nothing of the quest is
// told. The money (777) they carry applies, as it does with their neighbours that fit. A completion
// always fits: the quest is done whether or not the lists held it.
TEST_F(QuestWindowsTest, UpdatesThatContradictTheHeldQuestsChangeNoQuest) {
    using Ids = std::vector<int16_t>;
    struct Case {
        const char* name;
        uint8_t state;
        int16_t quest;
        Ids held, completed;
        uint8_t huntStep, freeValue;  // progress bytes 0 and 5
        int32_t money;
        const char* logged;
    } cases[] = {
        {"accept of a quest already held",
         0,
         HUNT,
         {0, 0, HUNT, DELIVER, 0, 0},
         {0, 0, 0, 0, 41, 42},
         1,
         0,
         777,
         "QuestPanel: accept of a quest already held 10: quest part left out"},
        {"completion of a quest never held: recorded, its values written nowhere",
         1,
         FREE,
         {0, 0, HUNT, DELIVER, 0, 0},
         {0, 0, 0, 41, 42, FREE},
         1,
         0,
         777,
         nullptr},
        {"accept of a quest not held",
         0,
         FREE,
         {FREE, 0, HUNT, DELIVER, 0, 0},
         {0, 0, 0, 0, 41, 42},
         1,
         9,
         777,
         nullptr},
        {"completion of a held quest",
         1,
         HUNT,
         {0, 0, DELIVER, 0, 0, 0},
         {0, 0, 0, 41, 42, HUNT},
         9,
         0,
         777,
         nullptr},
        {"give-up of a quest not held",
         3,
         FREE,
         {0, 0, HUNT, DELIVER, 0, 0},
         {0, 0, 0, 0, 41, 42},
         1,
         0,
         777,
         "QuestPanel: give-up of a quest not held 12: quest part left out"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        player().store = PlayerStoreBlock{};
        hold(2, HUNT);
        hold(3, DELIVER);
        player().store.completedQuests[4] = 41;
        player().store.completedQuests[5] = 42;
        player().store.questProgress[0] = 1;
        player().bag.money = 5;
        takeCalls();
        QuestLogLines log;
        Update u(c.state, c.quest, {9, 9, 9});
        RecordBytes::putI32(u.r, 20, 777);
        update(u);
        EXPECT_EQ(Ids(player().store.heldQuests, player().store.heldQuests + 6), c.held);
        EXPECT_EQ(Ids(player().store.completedQuests, player().store.completedQuests + 6), c.completed);
        EXPECT_EQ(player().store.questProgress[0], c.huntStep);
        EXPECT_EQ(player().store.questProgress[5], c.freeValue);
        EXPECT_EQ(player().bag.money, c.money);
        if (c.logged) {
            EXPECT_EQ(log.lines, std::vector<std::string>{c.logged});
            EXPECT_EQ(chatAndNotices(), std::vector<std::string>{}) << "no gains told";
            EXPECT_FALSE(result->isVisible());
        } else {
            EXPECT_EQ(log.lines, std::vector<std::string>{});
        }
    }
}

// Quest-state updates as the server sends them (5/59, through the world dispatch): every update
// gives the player the money, experience, fame and ranks it carries: money below 0 never (one warning,
// the rest applies), experience below 0 as 0, the value the meter shows for it. Only the quest part of an
// update that contradicts the quests held is left out, without a warning: a job joined comes as a progress of
// a quest not held.
TEST_F(QuestWindowsTest, DispatchedUpdatesSetTheirGainsWhateverTheirQuestPart) {
    constexpr int32_t TOP = std::numeric_limits<int32_t>::max(), BOTTOM = std::numeric_limits<int32_t>::min();
    const std::string joined = chat(QuestPanel::GAIN, "정식 직업을 얻으셨습니다.");
    struct Case {
        const char* name;
        uint8_t state;
        int16_t quest;
        int32_t money, experience;  // sent
        uint8_t rank;               // sent; 0 before
        int32_t moneyAfter;         // 5 before
        int32_t experienceAfter;    // 40 before
        size_t warnings;
        bool toldJob;
    } cases[] = {
        {"job joined in a progress of a quest not held", 2, FREE, TOP, 9000, 1, TOP, 9000, 0, true},
        {"give-up of a quest never held, money INT32_MIN", 3, FREE, BOTTOM, 9000, 0, 5, 9000, 1, false},
        {"completion of a quest not held", 1, FREE, TOP, 9000, 0, TOP, 9000, 0, false},
        {"second accept of a held quest", 0, HUNT, 77, 9000, 1, 77, 9000, 0, true},
        {"state 7 of a held quest", 7, HUNT, 77, 9000, 0, 77, 9000, 0, false},
        {"progress of a held quest", 2, HUNT, TOP, 9000, 0, TOP, 9000, 0, false},
        {"progress of a held quest with money below 0", 2, HUNT, -1, 9000, 0, 5, 9000, 1, false},
        {"progress of a quest not held, experience INT32_MIN", 2, FREE, 6, BOTTOM, 1, 6, 0, 0, true},
        {"progress of a held quest with experience -1", 2, HUNT, 6, -1, 0, 6, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        player().store = PlayerStoreBlock{};
        player().info.setStage(0);
        player().info.setAlignment(0);
        result->setVisible(false);
        hold(2, HUNT);
        player().bag.money = 5;
        player().stats.statValue = 40;
        takeCalls();
        DropLines log;
        Update u(c.state, c.quest, {1, 9, 9});
        u.rank(c.rank, 0);
        RecordBytes::putI32(u.r, 16, c.experience);
        RecordBytes::putI32(u.r, 20, c.money);
        Vantrel::Packet packet;
        packet.setGroup(5);
        packet.setType(59);
        ASSERT_TRUE(packet.append(u.r, sizeof u.r));
        GameWorldPackets().handleWorldPacket(5, 59, packet);
        EXPECT_EQ(player().bag.money, c.moneyAfter);
        EXPECT_EQ(player().stats.statValue, c.experienceAfter);
        EXPECT_EQ(player().info.stage(), c.rank);
        EXPECT_EQ(log.lines.size(), c.warnings);
        if ((c.quest == FREE && c.state != 1) || c.state == 0 || c.state > 3) {
            EXPECT_EQ(std::vector<int16_t>(player().store.heldQuests, player().store.heldQuests + 6),
                      (std::vector<int16_t>{0, 0, HUNT, 0, 0, 0}));
            EXPECT_EQ(chatAndNotices(),
                      c.toldJob ? std::vector<std::string>{joined} : std::vector<std::string>{})
                << "nothing of the quest told";
            EXPECT_FALSE(result->isVisible());
        }
    }
}

// A quest accepted while six were held is not stored; its later updates still pay what they carry.
TEST_F(QuestWindowsTest, UpdatesOfAQuestAcceptedWhileSixWereHeldStillPay) {
    const int16_t held[] = {HUNT, DELIVER, 41, 42, 43, 44};
    for (int i = 0; i < 6; ++i) hold(i, held[i]);
    for (const auto& [state, money] :
         std::vector<std::pair<uint8_t, int32_t>>{{0, 100}, {2, 200}, {1, 300}}) {
        SCOPED_TRACE(state);
        Update u(state, FREE, {1, 1, 1});
        RecordBytes::putI32(u.r, 20, money);
        update(u);
        EXPECT_EQ(player().bag.money, money);
        EXPECT_EQ(QuestRules::heldSlot(player().store, FREE), -1);
    }
}

// The server completes quests the lists do not hold: one taken as a seventh while six were held (the
// lists kept no place for it), one finished on another client. Each enters the completed list as its
// newest, its last step's gains are told and shown in the result window, and the held quests and
// their progress bytes stay as they were (progress byte 7, the quest's own, is written only for a
// quest held).
TEST_F(QuestWindowsTest, ACompletionOfAQuestNotHeldIsRecordedAndShown) {
    using Ids = std::vector<int16_t>;
    struct Case {
        const char* name;
        Ids held;
        bool acceptedFirst;
    } cases[] = {
        {"a seventh quest", {HUNT, DELIVER, 41, 42, 43, 44}, true},
        {"a quest finished on another client", {0, HUNT, 0, 0, 0, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        player().store = PlayerStoreBlock{};
        for (int i = 0; i < 6; ++i) hold(i, c.held[static_cast<size_t>(i)]);
        player().store.completedQuests[5] = 42;
        player().store.questProgress[7] = 6;
        result->setVisible(false);
        if (c.acceptedFirst) {
            update(Update(0, ELSEWHERE, {1}));
            ASSERT_EQ(Ids(player().store.heldQuests, player().store.heldQuests + 6), c.held);
        }
        takeCalls();
        update(Update(1, ELSEWHERE, {9}));
        EXPECT_EQ(Ids(player().store.heldQuests, player().store.heldQuests + 6), c.held);
        EXPECT_EQ(Ids(player().store.completedQuests, player().store.completedQuests + 6),
                  (Ids{0, 0, 0, 0, 42, ELSEWHERE}));
        EXPECT_EQ(player().store.questProgress[7], 6);
        EXPECT_EQ(chatAndNotices(),
                  (std::vector<std::string>{
                      chat(QuestPanel::GAIN, "last 소임을 완수하였습니다"),
                      chat(QuestPanel::GAIN, "40 의 경험치가 소임 완료로 증가되었습니다."),
                      chat(QuestPanel::GAIN, "3 의 명성이 소임 완료로 증가되었습니다."),
                      chat(QuestPanel::GAIN, "20 (동)의 엽전이 소임 완료로 증가되었습니다.")}));
        ASSERT_TRUE(result->isVisible());
        EXPECT_EQ(result->title(), cp949("협행 결과 내용"));
        EXPECT_EQ(result->line(0), cp949("elsewhere 의 협행을 해결하였습니다"));
        EXPECT_EQ(result->line(1), cp949("40 의 경험치가 소임 완료로 증가되었습니다."));
        EXPECT_EQ(journal->currentTab(), QuestPanel::COMPLETED);
        EXPECT_EQ(journal->rowQuest(QuestPanel::COMPLETED, 1), ELSEWHERE) << "packed after 42";
        EXPECT_EQ(journal->selection(QuestPanel::COMPLETED), 1);
        ASSERT_GE(journal->detailCount(), 2);
        EXPECT_EQ(journal->detailLine(1).text, "well done") << "its result dialogue";
    }
}

TEST_F(QuestWindowsTest, ProgressWritesCountersStepGainsAndWarps) {
    hold(3, HUNT);
    player().store.questProgress[1] = 2;
    player().store.questProgress[2] = 2;
    player().info.setPosition(5.0f, 5.0f);
    takeCalls();
    update(Update(2, HUNT, {0, 3, 3}));
    EXPECT_EQ(chatAndNotices(),
              (std::vector<std::string>{chat(QuestPanel::COUNTER, "herb 의 협행 아이템을 3 개 얻었습니다."),
                                        chat(QuestPanel::COUNTER, "wolf 의 몹을 3 마리 잡았습니다.")}));
    EXPECT_EQ(journal->itemLine(), cp949("herb 의 협행 아이템  3 개 확보중"));
    EXPECT_EQ(journal->mobLine(), cp949("wolf 의 몹을 3 마리 잡았습니다."));
    EXPECT_EQ(itemWindow->entry(0).itemId, HERB);
    EXPECT_EQ(itemWindow->entry(0).count, 3);
    update(Update(2, HUNT, {0, 2, 2}));
    EXPECT_EQ(chatAndNotices(), (std::vector<std::string>{})) << "a counter going down";
    // The counter lines follow the quest last updated: another quest taken leaves no counts of this
    // one behind (the new one counts nothing yet).
    ASSERT_EQ(journal->mobLine(), cp949("wolf 의 몹을 2 마리 잡았습니다."));
    update(Update(0, FREE, {0}));
    EXPECT_EQ(journal->itemLine(), "");
    EXPECT_EQ(journal->mobLine(), "");
    update(Update(2, HUNT, {0, 2, 2}));
    EXPECT_EQ(journal->mobLine(), cp949("wolf 의 몹을 2 마리 잡았습니다."));
    chatAndNotices();

    // Step 0 is done: its gains, the result window, the quest icon; its warp point is (0, 0).
    update(Update(2, HUNT, {1, 0, 0}));
    EXPECT_EQ(chatAndNotices(), (std::vector<std::string>{
                                    chat(QuestPanel::GAIN, "kill 소임을 완수하였습니다"),
                                    chat(QuestPanel::GAIN, "100 의 경험치가 소임 완료로 증가되었습니다."),
                                    chat(QuestPanel::GAIN, "12 의 명성이 소임 완료로 증가되었습니다."),
                                    chat(QuestPanel::GAIN, "50 (동)의 엽전이 소임 완료로 증가되었습니다.")}));
    EXPECT_TRUE(result->isVisible());
    EXPECT_EQ(result->title(), cp949("소임 결과 내용"));
    EXPECT_EQ(result->line(0), cp949("kill 의 소임을 해결하였습니다"));
    EXPECT_TRUE(screen.defaultMenu()->hasStateIcon(QuestPanel::QUEST_STATE_ICON));
    EXPECT_EQ(player().info.x(), 5.0f);
    EXPECT_EQ(journal->detailLine(journal->detailCount() - 1).text, "report") << "step record by its number";

    // Six values: counters 4 and 5 count.
    hold(4, SIX);
    update(Update(2, SIX, {0, 0, 0, 0, 1, 1}));
    EXPECT_EQ(chatAndNotices(),
              (std::vector<std::string>{chat(QuestPanel::COUNTER, "herb 의 협행 아이템을 1 개 얻었습니다."),
                                        chat(QuestPanel::COUNTER, "wolf 의 몹을 1 마리 잡았습니다.")}));
    ASSERT_EQ(journal->mobLine(), cp949("wolf 의 몹을 1 마리 잡았습니다."));
    update(Update(1, SIX));
    EXPECT_EQ(journal->itemLine(), "") << "a finished quest leaves no counts behind";
    EXPECT_EQ(journal->mobLine(), "");
}

// A quest update rewrites the status window's texts alone: stat points the player has put but not
// applied yet stay put, on every kind of update.
TEST_F(QuestWindowsTest, AQuestUpdateKeepsTheStatPointsPutButNotApplied) {
    StatusPanel* status = screen.statusPanel();
    ASSERT_NE(status, nullptr);
    // The status window reads the player through the heads-up links.
    inventoryHud.data.stats.statPoints = 3;
    status->refresh();
    status->addPoint(StatusPanel::STR);
    status->addPoint(StatusPanel::DEX);
    hold(0, HUNT);
    const Update updates[] = {Update(2, HUNT).rank(1, 0), Update(2, HUNT).fame(3.0f), Update(0, FREE, {0}),
                              Update(3, FREE)};
    for (size_t i = 0; i < std::size(updates); ++i) {
        update(updates[i]);
        EXPECT_EQ(status->added(StatusPanel::STR), 1) << i;
        EXPECT_EQ(status->added(StatusPanel::DEX), 1) << i;
        EXPECT_EQ(status->pointsLeft(), 1) << i;
    }
}

TEST_F(QuestWindowsTest, AcceptKarmaRanksAndLostQuests) {
    // An accept warps first, then the journal opens on the quest's row.
    update(Update(0, WARPED, {0}));
    EXPECT_EQ(player().info.x(), 40.0f);
    EXPECT_EQ(player().info.z(), 60.0f);
    EXPECT_TRUE(journal->isOpen());
    EXPECT_EQ(journal->rowQuest(QuestPanel::HELD, journal->selection(QuestPanel::HELD)), WARPED);

    player().store.karmaStage = 2;
    update(Update(2, HUNT).karma(1));
    EXPECT_EQ(player().store.karmaStage, 2) << "karma never lowers";
    EXPECT_EQ(journal->currentTab(), QuestPanel::KARMA);
    update(Update(2, HUNT).karma(3));
    EXPECT_EQ(player().store.karmaStage, 3);

    takeCalls();
    update(Update(2, HUNT).rank(1, 0).fame(12.7f));
    update(Update(2, HUNT).rank(2, 1).fame(12.7f));
    EXPECT_EQ(chatAndNotices(), (std::vector<std::string>{chat(QuestPanel::GAIN, "정식 직업을 얻으셨습니다."),
                                                          chat(QuestPanel::GAIN, "정파가 되었습니다.")}));
    EXPECT_EQ(player().info.stage(), 2);
    EXPECT_EQ(player().info.alignment(), 1);
    EXPECT_FLOAT_EQ(player().info.karma(), 12.7f);

    hold(1, FREE);
    hold(2, DELIVER);
    WindowCombatServices deaths;
    deaths.reportLostQuests();
    EXPECT_EQ(chatAndNotices(),
              (std::vector<std::string>{chat(QuestPanel::GAIN, "free 은 캐릭터가 죽어 사라졌습니다."),
                                        chat(QuestPanel::GAIN, "다시 협행을 얻어 진행하십시요")}));
}

// At the NPC whose sale step the held quest stands at, its shop opens for choosing the reward items
// left below the NPC's limit; reaching the limit, or a quest closing the windows, ends the choice.
TEST_F(QuestWindowsTest, ASaleStepChoosesRewardsInTheShopUntilTheLimit) {
    TradePanel* shop = screen.tradePanel();
    ASSERT_NE(shop, nullptr);
    hold(0, HUNT);
    player().store.questProgress[1] = 1;
    meet(SALE_NPC);
    EXPECT_TRUE(journal->checkSaleStep());
    EXPECT_EQ(journal->getPendingChoiceCount(), 2);
    EXPECT_TRUE(shop->isOpen());
    EXPECT_TRUE(shop->isRewardMode());
    EXPECT_EQ(shop->prompt(), "2" + cp949(" 개의 아이템을 선택하세요"));

    update(Update(2, HUNT, {0, 3}));
    EXPECT_EQ(player().store.questProgress[1], 3);
    EXPECT_FALSE(shop->isOpen()) << "the limit reached";
    EXPECT_FALSE(shop->isRewardMode());

    player().store.questProgress[1] = 0;
    EXPECT_TRUE(journal->checkSaleStep());
    EXPECT_EQ(shop->prompt(), "3" + cp949(" 개의 아이템을 선택하세요"));
    WindowSocialServices links;
    links.closeWindowsForQuest();
    EXPECT_FALSE(shop->isOpen());
    EXPECT_FALSE(shop->isRewardMode());

    // Another NPC's shop is no reward shop.
    meet(LIST_NPC);
    EXPECT_FALSE(journal->checkSaleStep());
    EXPECT_FALSE(shop->isOpen());
}

TEST_F(QuestWindowsTest, TheQuestItemWindowCountsInTheLastCellAndChangesNothing) {
    itemWindow->setCount(HERB, 3);
    itemWindow->setCount(HERB, 4);
    itemWindow->rebuild();
    EXPECT_EQ(items().questItemCell(0, 0), 1);
    ASSERT_TRUE(itemWindow->frame(0)->isVisible());
    EXPECT_EQ(itemWindow->frame(0)->getPosition().x, 7 + 1);
    EXPECT_EQ(itemWindow->frame(0)->getSize().x, 37);
    EXPECT_TRUE(itemWindow->countLabel(0)->isVisible());
    EXPECT_EQ(itemWindow->countLabel(0)->getText(), "4") << "the value written last";

    // Two cells wide in the last column: its count has no cell, and no label shows.
    ItemSlot& edge = itemWindow->entries()[5];
    edge.itemId = POLE;
    edge.count = 2;
    itemWindow->rebuild();
    for (int cell = 1; cell < QuestItemKeepPanel::ENTRIES; ++cell)
        EXPECT_FALSE(itemWindow->countLabel(cell)->isVisible()) << cell;

    itemWindow->setVisible(true);
    press(*itemWindow, QuestItemKeepPanel::ID_FIRST_CELL);
    EXPECT_TRUE(itemWindow->isVisible());
    EXPECT_EQ(itemWindow->entry(0).count, 4);
    EXPECT_TRUE(takeSent().empty());
    press(*itemWindow, QuestItemKeepPanel::ID_CLOSE);
    EXPECT_FALSE(itemWindow->isVisible());
}

}  // namespace
}  // namespace questtest
