// The NPC menus, the conversation, the job and faction choice and the teacher's letter on the built
// in-game screen: the item rules open an NPC, and the mouse and Esc go in through the screen's own
// routing, so a modal window takes them as in the game.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "imbrel/character/tooltipline.h"
#include "imbrel/data/npc.h"
#include "imbrel/screen/noticepanels.h"
#include "imbrel/session/mainhandler.h"
#include "imbrel/session/nethandler.h"
#include "imbrel/windows/mainhandlerservices.h"
#include "imbrel/windows/npcdialogs.h"
#include "imbrel/windows/npcmenus.h"
#include "inventoryfixture.h"
#include "tools/mkdata/mkdata_lib.h"

namespace npcwindowstest {
namespace {

using windowtest::Bytes;
using windowtest::put32;
using windowtest::put8;

constexpr int32_t TEACHER_ACTOR = 7001;  // 89 27 0 0 on the wire
// NPC table ids.
constexpr int32_t NPC_ONE_PAGE = 11, NPC_GAPPED = 12, NPC_FIVE_PAGES = 13, NPC_NO_FIRST_PAGE = 14,
                  NPC_UNLISTED = 99;
constexpr int32_t MISSING_DIALOGUE = 99;
const std::string FULL_LINE(64, 'x');

Bytes npcRecord(int16_t id, const std::vector<int32_t>& dialogues) {
    Bytes b(NpcData::RECORD_SIZE, 0);
    windowtest::put16(b, 0, id);
    for (size_t i = 0; i < dialogues.size(); ++i) put32(b, 832 + 4 * i, dialogues[i]);
    return b;
}

Bytes dialogue(int32_t id, const std::vector<std::string>& lines) {
    Bytes b(NpcScript::RECORD_SIZE, 0);
    put32(b, 0, id);
    for (size_t i = 0; i < lines.size(); ++i)
        std::memcpy(b.data() + 12 + 64 * i, lines[i].data(), std::min<size_t>(lines[i].size(), 64));
    return b;
}

Bytes joined(const std::vector<Bytes>& records) {
    Bytes all;
    for (const Bytes& r : records) all.insert(all.end(), r.begin(), r.end());
    return all;
}

// The NPC windows by their rows, for tables of what is shown.
const InGameWindow NPC_WINDOWS[] = {InGameWindow::NPC,     InGameWindow::QUEST_NPC, InGameWindow::KEEP_NPC,
                                    InGameWindow::TEACHER, InGameWindow::TALK,      InGameWindow::NPC_QUEST};

// The shop, quest list and storage the menus reach, written down in the heads-up recorder's order.
struct RecordingMenuLinks : NpcMenuLinks {
    std::vector<std::string>* calls = nullptr;
    void openShop() override { calls->push_back("shop"); }
    bool fillQuestList() override {
        calls->push_back("quests");
        return NpcMenuLinks::fillQuestList();
    }
    void clearStorageCells() override { calls->push_back("clear storage cells"); }
};

class NpcWindowsTest : public windowtest::InventoryTest {
protected:
    void SetUp() override {
        InventoryTest::SetUp();
        menuLinks.calls = &inventoryHud.calls;
        NpcMenuLinks::install(&menuLinks);
        addEntry("test/npcs",
                 joined({npcRecord(NPC_ONE_PAGE, {20}), npcRecord(NPC_GAPPED, {20, 21, 22, 99, 24}),
                         npcRecord(NPC_FIVE_PAGES, {20, 21, 22, 23, 24}),
                         npcRecord(NPC_NO_FIRST_PAGE, {MISSING_DIALOGUE, 21})}));
        // Page 20's first line fills its 64 bytes: no NUL ends it before the next line.
        addEntry("test/npc.scr",
                 joined({dialogue(2, {"teacher 0", "teacher 1", "", "", "", "teacher 5"}),
                         dialogue(20, {FULL_LINE, "page 0"}), dialogue(21, {"page 1"}),
                         dialogue(22, {"page 2"}), dialogue(23, {"page 3"}), dialogue(24, {"page 4"})}));
        clearNpcTable();
        clearNpcScriptTable();
        ASSERT_TRUE(loadNpcTable("test/npcs"));
        ASSERT_TRUE(loadNpcScriptTable("test/npc.scr"));
        // The dialog a job teacher's letter leads to.
        Bytes dialogs;
        std::string error;
        ASSERT_TRUE(MkData::buildTable(
            "msginfo", "[record]\nid = 102\nbuttons = 1\nline1 = \"a\"\nline2 = \"b\"\n", dialogs, &error))
            << error;
        addEntry("test/msginfo", dialogs);
        ASSERT_TRUE(screen.messagePanel()->loadMsgInfo("test/msginfo"));
        talk = screen.talkPanel();
        letter = screen.confirmPanel();
        choice = screen.joinPanel();
        confirm = screen.jobJoinConfirmPanel();
        ASSERT_TRUE(talk && letter && choice && confirm);
        for (InGameWindow w : NPC_WINDOWS) ASSERT_FALSE(screen.isPlaceholder(w));
    }
    void TearDown() override {
        NpcMenuLinks::install(nullptr);
        clearNpcTable();
        clearNpcScriptTable();
        InventoryTest::TearDown();
    }

    // The item rules open an NPC of function kind `kind` whose NPC record is `tableId`.
    void meet(uint8_t kind, int32_t tableId = NPC_ONE_PAGE) {
        CharInfo npc;
        npc.setAlignment(kind);
        RecordBytes::putI32(npc.data(), CharInfo::CLASS, tableId);
        items().openNpc(npc, 1, TEACHER_ACTOR);
    }
    void setPlayer(uint8_t level, int16_t job, uint8_t faction) {
        player().info.setLevel(level);
        player().info.setCharacterClass(job);
        player().info.setAlignment(faction);
    }
    Vantrel::GUComponent* window(InGameWindow w) const { return screen.window(w); }
    Vantrel::GUPanel* panel(InGameWindow w) const { return static_cast<Vantrel::GUPanel*>(window(w)); }
    bool shown(InGameWindow w) const { return window(w)->isVisible(); }
    std::vector<InGameWindow> shownNpcWindows() const {
        std::vector<InGameWindow> out;
        for (InGameWindow w : NPC_WINDOWS)
            if (shown(w)) out.push_back(w);
        return out;
    }

    // What the windows asked of the screen and heads-up services, without the quick-slot tooltip
    // that every mouse event away from the bar hides.
    std::vector<std::string> windowCalls() {
        std::vector<std::string> calls;
        for (std::string& c : takeCalls())
            if (c.rfind("tooltip ", 0) != 0) calls.push_back(c);
        return calls;
    }
    bool mouse(uint8_t type, Vantrel::GUPoint at) {
        Vantrel::MouseState::instance().move(at.x, at.y);
        Vantrel::Event e(clock.now, type, at.x, at.y, 1, 0);
        return screen.handleEvent(&e);
    }
    Vantrel::GUPoint centreOf(InGameWindow w, int id) {
        const Vantrel::GUComponent* c = panel(w)->findChild(id);
        EXPECT_NE(c, nullptr) << id;
        if (c == nullptr) return {};
        EXPECT_TRUE(c->isVisible()) << id;
        const Vantrel::GUPoint at = c->getAbsolutePosition(), size = c->getSize();
        return {at.x + size.x / 2, at.y + size.y / 2};
    }
    // A left press as the mouse gives it over a control of a window: down, up, click.
    void press(InGameWindow w, int id) {
        const Vantrel::GUPoint centre = centreOf(w, id);
        mouse(Vantrel::EVENT_MOUSE_MOVE, centre);
        mouse(Vantrel::EVENT_MOUSE_DOWN, centre);
        mouse(Vantrel::EVENT_MOUSE_UP, centre);
        mouse(Vantrel::EVENT_MOUSE_CLICK, centre);
    }
    void escape() {
        Vantrel::Event e(clock.now, Vantrel::EVENT_KEY_UP, 27, 27, 0);
        screen.handleEvent(&e);
    }
    // The teacher's menu, its join button, then the choice's "choose" button.
    void askToJoin(uint8_t kind) {
        meet(kind);
        ASSERT_TRUE(shown(InGameWindow::TEACHER));
        press(InGameWindow::TEACHER, TeacherPanel::ID_JOIN);
        ASSERT_TRUE(choice->isVisible());
        press(InGameWindow::JOIN, JoinPanel::ID_CHOOSE);
        ASSERT_TRUE(confirm->isVisible());
    }

    RecordingMenuLinks menuLinks;
    TalkPanel* talk = nullptr;
    ConfirmPanel* letter = nullptr;
    JoinPanel* choice = nullptr;
    JobJoinConfirmPanel* confirm = nullptr;
};

using W = InGameWindow;

TEST_F(NpcWindowsTest, EachFunctionKindShowsItsWindowAndHidesTheOthersOfItsFamily) {
    struct Case {
        uint8_t kind;
        std::vector<W> shown, hidden;
    } cases[] = {
        {1, {W::TEACHER}, {W::NPC, W::TALK}},
        {2, {W::TEACHER}, {W::NPC, W::TALK}},
        {3, {W::TEACHER}, {W::NPC, W::TALK}},
        {4, {W::TEACHER}, {W::NPC, W::TALK}},
        {6, {W::TEACHER}, {W::NPC, W::TALK}},
        {7, {W::TEACHER}, {W::NPC, W::TALK}},
        {5, {W::NPC}, {W::TALK, W::TEACHER}},
        {8, {W::TALK}, {W::NPC, W::TEACHER}},
        {9, {W::KEEP_NPC}, {W::TALK, W::TEACHER}},
        {10, {W::QUEST_NPC}, {W::TALK, W::TEACHER}},
        {0, {}, {}},
        {11, {}, {}},
        {255, {}, {}},
    };
    for (const Case& c : cases) {
        // From nothing shown: only the kind's window comes.
        for (W w : NPC_WINDOWS) window(w)->setVisible(false);
        meet(c.kind);
        EXPECT_EQ(shownNpcWindows(), c.shown) << int(c.kind);
        // From everything shown: the family's others go, the rest stay.
        for (W w : NPC_WINDOWS) window(w)->setVisible(true);
        meet(c.kind);
        for (W w : NPC_WINDOWS) {
            const bool hidden = std::find(c.hidden.begin(), c.hidden.end(), w) != c.hidden.end();
            EXPECT_EQ(shown(w), !hidden) << int(c.kind) << " " << hudtest::windowName(w);
        }
    }
    // A talking NPC's conversation opens on its first page.
    for (W w : NPC_WINDOWS) window(w)->setVisible(false);
    meet(8, NPC_GAPPED);
    EXPECT_EQ(talk->line(0), FULL_LINE);
    EXPECT_EQ(talk->line(1), "page 0");

    // Walking away hides the function menu, the storage keeper's menu and the teacher's, not the rest.
    for (W w : NPC_WINDOWS) window(w)->setVisible(true);
    WindowMainHandlerServices().hideNpcWindows();
    EXPECT_EQ(shownNpcWindows(), (std::vector<W>{W::QUEST_NPC, W::TALK, W::NPC_QUEST}));
    EXPECT_TRUE(takeSent().empty());
}

TEST_F(NpcWindowsTest, TheStorageButtonOpensInventoryAndStorageAndClosesTheWindowsThatCoverThem) {
    meet(9);
    windowCalls();
    press(W::KEEP_NPC, KeepNpcPanel::ID_STORAGE);
    EXPECT_FALSE(shown(W::KEEP_NPC));
    EXPECT_EQ(windowCalls(),
              (std::vector<std::string>{"clear storage cells", "open itemPanel_", "open keepPanel_",
                                        "close statusPanel_", "close skillPanel_", "close questPanel_",
                                        "close partyPanel_", "hide friendPanel_", "hide emoticonPanel_"}));
    EXPECT_TRUE(takeSent().empty());
}

// The menus act on the press, the conversation on the release, the teacher's menu and the other
// windows on the click: the other two events alone leave the window as it is.
TEST_F(NpcWindowsTest, EachWindowActsOnItsOwnMouseEvent) {
    struct Case {
        W window;
        int button;
        uint8_t acting;
    } cases[] = {
        {W::NPC, NpcPanel::ID_CLOSE, Vantrel::EVENT_MOUSE_DOWN},
        {W::QUEST_NPC, QuestNpcPanel::ID_CLOSE, Vantrel::EVENT_MOUSE_DOWN},
        {W::KEEP_NPC, KeepNpcPanel::ID_CLOSE, Vantrel::EVENT_MOUSE_DOWN},
        {W::TEACHER, TeacherPanel::ID_CLOSE, Vantrel::EVENT_MOUSE_CLICK},
        {W::TALK, TalkPanel::ID_END, Vantrel::EVENT_MOUSE_UP},
        {W::JOIN, JoinPanel::ID_BACK, Vantrel::EVENT_MOUSE_CLICK},
        {W::JOB_JOIN_CONFIRM, JobJoinConfirmPanel::ID_NO, Vantrel::EVENT_MOUSE_CLICK},
        {W::CONFIRM, ConfirmPanel::ID_CLOSE, Vantrel::EVENT_MOUSE_CLICK},
    };
    meet(6);
    talk->open();
    for (const Case& c : cases) {
        for (uint8_t type :
             {Vantrel::EVENT_MOUSE_DOWN, Vantrel::EVENT_MOUSE_UP, Vantrel::EVENT_MOUSE_CLICK}) {
            for (W w : NPC_WINDOWS) window(w)->setVisible(false);
            window(c.window)->setVisible(true);
            mouse(type, centreOf(c.window, c.button));
            EXPECT_EQ(shown(c.window), type != c.acting)
                << hudtest::windowName(c.window) << " event " << int(type);
            window(c.window)->setVisible(false);
        }
    }
}

TEST_F(NpcWindowsTest, MenuButtonsByKind) {
    // The windows shown after a press on a menu button, what it asked of the shop and quest list,
    // and the notices it gave.
    constexpr int32_t LISTED = NPC_ONE_PAGE, UNLISTED = NPC_UNLISTED;
    using S = std::vector<std::string>;
    struct Case {
        uint8_t kind;
        int32_t tableId;
        W menu;
        int button;
        std::vector<W> after;
        S asked;
        std::vector<int> notices;
    } cases[] = {
        // The shop closes the menu itself.
        {5, LISTED, W::NPC, NpcPanel::ID_SHOP, {W::NPC}, {"shop"}, {}},
        {5, LISTED, W::NPC, NpcPanel::ID_TALK, {W::TALK}, {}, {}},
        // The quest list takes the menu's place.
        {5, LISTED, W::NPC, NpcPanel::ID_QUESTS, {W::NPC_QUEST}, {"quests"}, {}},
        {5, UNLISTED, W::NPC, NpcPanel::ID_QUESTS, {W::NPC}, {"quests"}, {142}},
        {5, LISTED, W::NPC, NpcPanel::ID_NOTICE, {W::NPC}, {}, {1}},
        {5, LISTED, W::NPC, NpcPanel::ID_CLOSE, {}, {}, {}},
        {10, LISTED, W::QUEST_NPC, QuestNpcPanel::ID_TALK, {W::TALK}, {}, {}},
        {10, LISTED, W::QUEST_NPC, QuestNpcPanel::ID_QUESTS, {W::NPC_QUEST}, {"quests"}, {}},
        {10, UNLISTED, W::QUEST_NPC, QuestNpcPanel::ID_QUESTS, {W::QUEST_NPC}, {"quests"}, {142}},
        {10, LISTED, W::QUEST_NPC, QuestNpcPanel::ID_CLOSE, {}, {}, {}},
        {9, LISTED, W::KEEP_NPC, KeepNpcPanel::ID_TALK, {W::TALK}, {}, {}},
        {9, LISTED, W::KEEP_NPC, KeepNpcPanel::ID_QUESTS, {W::NPC_QUEST}, {"quests"}, {}},
        {9, UNLISTED, W::KEEP_NPC, KeepNpcPanel::ID_QUESTS, {W::KEEP_NPC}, {"quests"}, {142}},
        {9, LISTED, W::KEEP_NPC, KeepNpcPanel::ID_CLOSE, {}, {}, {}},
        {1, LISTED, W::TEACHER, TeacherPanel::ID_TALK, {W::TALK}, {}, {}},
        // The teacher's quest button has no function: the menu stays.
        {1, LISTED, W::TEACHER, TeacherPanel::ID_QUESTS, {W::TEACHER}, {}, {}},
        {1, LISTED, W::TEACHER, TeacherPanel::ID_CLOSE, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(hudtest::windowName(c.menu)) + " button " + std::to_string(c.button) +
                     " at kind " + std::to_string(c.kind));
        for (W w : NPC_WINDOWS) window(w)->setVisible(false);
        meet(c.kind, c.tableId);
        windowCalls();
        press(c.menu, c.button);
        EXPECT_EQ(shownNpcWindows(), c.after);
        EXPECT_EQ(windowCalls(), c.asked);
        EXPECT_FALSE(choice->isVisible());
        EXPECT_EQ(takeRuleNotices(), c.notices);
        EXPECT_TRUE(takeSent().empty());
    }
    // A talk button of a menu whose NPC is not of the menu's own kind does nothing, press taken.
    for (auto [menu, button] :
         {std::pair{W::QUEST_NPC, QuestNpcPanel::ID_TALK}, {W::KEEP_NPC, KeepNpcPanel::ID_TALK}}) {
        for (W w : NPC_WINDOWS) window(w)->setVisible(false);
        meet(5);
        window(W::NPC)->setVisible(false);
        window(menu)->setVisible(true);
        press(menu, button);
        EXPECT_EQ(shownNpcWindows(), std::vector<W>{menu}) << hudtest::windowName(menu);
    }
    // Esc closes any visible menu.
    for (W w : NPC_WINDOWS) window(w)->setVisible(false);
    for (W menu : {W::NPC, W::QUEST_NPC, W::KEEP_NPC, W::TEACHER}) {
        window(menu)->setVisible(true);
        escape();
        EXPECT_FALSE(shown(menu)) << hudtest::windowName(menu);
    }
}

TEST_F(NpcWindowsTest, PagesStopAtTheEndsAndAtAMissingRecordOnTheWay) {
    struct Case {
        const char* name;
        int32_t tableId;
        std::vector<int> steps;
        std::vector<int> pages;  // the page after each step
        std::string lastLine0;
    } cases[] = {
        {"nothing before page 0", NPC_FIVE_PAGES, {-1}, {0}, FULL_LINE},
        {"up to page 4 and no further", NPC_FIVE_PAGES, {1, 1, 1, 1, 1, -1}, {1, 2, 3, 4, 4, 3}, "page 3"},
        {"a gap at page 3 holds page 2", NPC_GAPPED, {1, 1, 1, 1, -1}, {1, 2, 2, 2, 1}, "page 1"},
    };
    for (const Case& c : cases) {
        meet(8, c.tableId);
        ASSERT_TRUE(talk->isVisible()) << c.name;
        ASSERT_EQ(talk->page(), 0) << c.name;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            press(W::TALK, c.steps[i] < 0 ? TalkPanel::ID_PREVIOUS : TalkPanel::ID_NEXT);
            EXPECT_EQ(talk->page(), c.pages[i]) << c.name << " step " << i;
        }
        EXPECT_EQ(talk->line(0), c.lastLine0) << c.name;
        EXPECT_EQ(talk->title(), tooltipText("대화 내용")) << c.name;
    }
    // Each page replaces all six lines: page 0's second line is gone on page 1.
    meet(8, NPC_FIVE_PAGES);
    EXPECT_EQ(talk->line(1), "page 0");
    press(W::TALK, TalkPanel::ID_NEXT);
    EXPECT_EQ(talk->line(1), "");

    // An NPC without its first page keeps what the conversation showed, but for the lines the menu
    // empties before it opens.
    EXPECT_EQ(talk->page(), 1);
    meet(8, NPC_NO_FIRST_PAGE);
    EXPECT_EQ(talk->page(), 1);
    EXPECT_EQ(talk->line(0), "");
    EXPECT_EQ(talk->title(), tooltipText("대화 내용"));
}

TEST_F(NpcWindowsTest, LeavingTheConversationBringsBackTheMenuOfTheKind) {
    struct Case {
        uint8_t kind;
        bool answers;  // the two answer buttons, else the close button alone
        std::vector<W> afterBack, afterEscape;
    } cases[] = {
        {5, false, {W::NPC}, {W::NPC}},
        {9, false, {W::KEEP_NPC}, {W::KEEP_NPC}},
        {1, true, {W::TEACHER}, {W::TEACHER}},
        {4, true, {W::TEACHER}, {W::TEACHER}},
        {0, true, {W::TEACHER}, {W::TEACHER}},
        {6, true, {}, {}},
        {10, true, {}, {}},
        {8, true, {}, {}},
    };
    for (const Case& c : cases) {
        for (W w : NPC_WINDOWS) window(w)->setVisible(false);
        meet(c.kind);
        talk->clearLines();
        talk->open();
        talk->setVisible(true);
        for (W w : NPC_WINDOWS)
            if (w != W::TALK) window(w)->setVisible(false);
        if (c.kind == 0 || c.kind <= 4 || c.kind == 5 || c.kind == 9) {
            EXPECT_EQ(talk->leftButton()->isVisible(), c.answers) << int(c.kind);
            EXPECT_EQ(talk->rightButton()->isVisible(), c.answers) << int(c.kind);
            EXPECT_EQ(talk->closeButton()->isVisible(), !c.answers) << int(c.kind);
        }
        press(W::TALK, c.answers ? TalkPanel::ID_BACK : TalkPanel::ID_CLOSE);
        EXPECT_EQ(shownNpcWindows(), c.afterBack) << int(c.kind);

        for (W w : NPC_WINDOWS) window(w)->setVisible(false);
        talk->setVisible(true);
        escape();
        EXPECT_EQ(shownNpcWindows(), c.afterEscape) << int(c.kind);
    }
    // Other kinds keep the buttons as they were: after a shop NPC's, the close button alone.
    meet(5);
    talk->open();
    meet(10);
    talk->open();
    EXPECT_TRUE(talk->closeButton()->isVisible());
    EXPECT_FALSE(talk->leftButton()->isVisible());

    // At a teacher the left answer ends the conversation with no menu.
    for (W w : NPC_WINDOWS) window(w)->setVisible(false);
    meet(2);
    press(W::TEACHER, TeacherPanel::ID_TALK);
    ASSERT_TRUE(talk->isVisible());
    press(W::TALK, TalkPanel::ID_END);
    EXPECT_TRUE(shownNpcWindows().empty());
}

TEST_F(NpcWindowsTest, JoinRequestsCarryTheKindTheValueAndTheTeacher) {
    struct Case {
        uint8_t kind;
        const char* question;
        std::string sent;
    } cases[] = {
        {1, "선택한 직업을 정말로 택하시겠습니까?", "2/28 0 0 0 0 1 0 0 0 89 27 0 0"},
        {2, "선택한 직업을 정말로 택하시겠습니까?", "2/28 0 0 0 0 2 0 0 0 89 27 0 0"},
        {3, "선택한 직업을 정말로 택하시겠습니까?", "2/28 0 0 0 0 3 0 0 0 89 27 0 0"},
        {4, "선택한 직업을 정말로 택하시겠습니까?", "2/28 0 0 0 0 4 0 0 0 89 27 0 0"},
        {6, "선택한 파벌을 정말로 택하시겠습니까?", "2/28 1 0 0 0 1 0 0 0 89 27 0 0"},
        {7, "선택한 파벌을 정말로 택하시겠습니까?", "2/28 1 0 0 0 2 0 0 0 89 27 0 0"},
    };
    for (const Case& c : cases) {
        MessageNotifier::instance().reset();
        // Free to join: a job at level 12 without a class, a faction at 36 with a class and none.
        if (c.kind <= 4)
            setPlayer(12, 0, 0);
        else
            setPlayer(36, 1, 0);
        askToJoin(c.kind);
        EXPECT_EQ(confirm->question(), tooltipText(c.question)) << int(c.kind);
        EXPECT_TRUE(choice->isVisible()) << "the choice stays under the question";
        press(W::JOB_JOIN_CONFIRM, JobJoinConfirmPanel::ID_YES);
        EXPECT_EQ(takeSent(), std::vector<std::string>{c.sent}) << int(c.kind);
        EXPECT_TRUE(MessageNotifier::instance().isPending());
        EXPECT_FALSE(confirm->isVisible());
        EXPECT_FALSE(choice->isVisible());
        EXPECT_TRUE(letter->isVisible());
        EXPECT_TRUE(letter->shown());
        EXPECT_TRUE(takeRuleNotices().empty());
        letter->setVisible(false);
        letter->setShown(false);
    }
    // While another request waits nothing leaves and no letter comes.
    setPlayer(12, 0, 0);
    askToJoin(1);
    press(W::JOB_JOIN_CONFIRM, JobJoinConfirmPanel::ID_YES);
    EXPECT_TRUE(takeSent().empty());
    EXPECT_FALSE(letter->isVisible());
    EXPECT_FALSE(choice->isVisible());
}

// The server's job result (4/28) ends the wait the join took and gives the player the class: a second
// join at a job teacher is refused with 504 without a request.
TEST_F(NpcWindowsTest, TheJobResultEndsTheWaitAndTheNextJoinIsRefused) {
    setPlayer(12, 0, 0);
    askToJoin(3);
    press(W::JOB_JOIN_CONFIRM, JobJoinConfirmPanel::ID_YES);
    ASSERT_EQ(takeSent(), std::vector<std::string>{"2/28 0 0 0 0 3 0 0 0 89 27 0 0"});
    letter->setVisible(false);
    letter->setShown(false);
    Bytes result(20, 0);
    result[8] = 1;   // done
    result[10] = 0;  // a job
    put32(result, 12, 3);
    Vantrel::Packet packet;
    packet.setGroup(4);
    packet.setType(28);
    packet.append(result.data(), static_cast<uint32_t>(result.size()));
    GameWorldPackets().handleWorldPacket(4, 28, packet);
    EXPECT_FALSE(MessageNotifier::instance().isPending());
    EXPECT_EQ(player().info.characterClass(), 3);

    askToJoin(2);
    press(W::JOB_JOIN_CONFIRM, JobJoinConfirmPanel::ID_YES);
    EXPECT_TRUE(takeSent().empty());
    EXPECT_EQ(takeRuleNotices(), std::vector<int>{504});
    EXPECT_FALSE(letter->isVisible());
}

TEST_F(NpcWindowsTest, RefusedJoinsShowTheLetterOrTheNotice) {
    struct Case {
        const char* name;
        uint8_t kind, level;
        int16_t job;
        uint8_t faction;
        bool letter;
        std::vector<int> notices;
    } cases[] = {
        {"a job at level 11: the letter, no request", 2, 11, 0, 0, true, {}},
        {"a faction at level 35: the letter, no request", 6, 35, 1, 0, true, {}},
        {"a faction without a class: 117", 6, 36, 0, 0, false, {117}},
        {"a faction when the player has one: 116", 7, 40, 2, 1, false, {116}},
        {"a job when the player has this one: 503", 3, 20, 3, 3, false, {503}},
        {"a job when the player has another: 504", 3, 20, 1, 0, false, {504}},
    };
    for (const Case& c : cases) {
        setPlayer(c.level, c.job, c.faction);
        askToJoin(c.kind);
        press(W::JOB_JOIN_CONFIRM, JobJoinConfirmPanel::ID_YES);
        EXPECT_TRUE(takeSent().empty()) << c.name;
        EXPECT_FALSE(MessageNotifier::instance().isPending()) << c.name;
        EXPECT_EQ(letter->isVisible(), c.letter) << c.name;
        EXPECT_EQ(letter->shown(), c.letter) << c.name;
        EXPECT_EQ(takeRuleNotices(), c.notices) << c.name;
        EXPECT_FALSE(confirm->isVisible()) << c.name;
        EXPECT_FALSE(choice->isVisible()) << c.name;
        EXPECT_TRUE(shownNpcWindows().empty()) << c.name;
        letter->setVisible(false);
        letter->setShown(false);
    }
}

TEST_F(NpcWindowsTest, NoKeepsTheChoiceAndEscapeBringsBackOnlyAJobTeachersMenu) {
    setPlayer(12, 0, 0);
    askToJoin(1);
    press(W::JOB_JOIN_CONFIRM, JobJoinConfirmPanel::ID_NO);
    EXPECT_FALSE(confirm->isVisible());
    EXPECT_TRUE(choice->isVisible());
    EXPECT_TRUE(takeSent().empty());
    // Esc on the question hides the question alone.
    press(W::JOIN, JoinPanel::ID_CHOOSE);
    escape();
    EXPECT_FALSE(confirm->isVisible());
    EXPECT_TRUE(choice->isVisible());
    choice->setVisible(false);

    struct Case {
        uint8_t kind;
        bool menuBack;
    } cases[] = {{1, true}, {2, true}, {3, true}, {4, true}, {6, false}, {7, false}};
    for (const Case& c : cases) {
        for (bool byEscape : {true, false}) {
            meet(c.kind);
            press(W::TEACHER, TeacherPanel::ID_JOIN);
            ASSERT_TRUE(choice->isVisible());
            EXPECT_FALSE(shown(W::TEACHER));
            // The explanation is dialogue record 2.
            EXPECT_EQ(choice->line(0), "teacher 0");
            EXPECT_EQ(choice->line(5), "teacher 5");
            EXPECT_EQ(choice->title(), tooltipText("테스트"));
            if (byEscape)
                escape();
            else
                press(W::JOIN, JoinPanel::ID_BACK);
            EXPECT_FALSE(choice->isVisible());
            EXPECT_EQ(shown(W::TEACHER), c.menuBack) << int(c.kind) << (byEscape ? " Esc" : " back");
            window(W::TEACHER)->setVisible(false);
        }
    }
}

TEST_F(NpcWindowsTest, AJobTeachersLetterAtLevel12OpensTheInventoryAndDialog102WhenItsCloseButtonIsClicked) {
    setPlayer(12, 0, 0);
    askToJoin(2);
    windowCalls();
    press(W::JOB_JOIN_CONFIRM, JobJoinConfirmPanel::ID_YES);
    ASSERT_TRUE(letter->isVisible());
    EXPECT_EQ(letter->letterKind(), ConfirmPanel::JOB);
    EXPECT_EQ(letter->title(), tooltipText("테스트"));
    EXPECT_EQ(letter->line(0), "teacher 0");
    EXPECT_EQ(letter->line(5), "teacher 5");
    EXPECT_EQ(letter->line(6), "");

    // The close button hangs below the letter's lower edge and still takes the click.
    const Vantrel::GUComponent* close = letter->findChild(ConfirmPanel::ID_CLOSE);
    ASSERT_NE(close, nullptr);
    EXPECT_GE(close->getAbsolutePosition().y, letter->getAbsolutePosition().y + ConfirmPanel::HEIGHT);
    MessagePanel* dialog = screen.messagePanel();
    press(W::CONFIRM, ConfirmPanel::ID_CLOSE);
    EXPECT_FALSE(letter->isVisible());
    EXPECT_FALSE(letter->shown());
    EXPECT_EQ(letter->letterKind(), ConfirmPanel::NONE);
    EXPECT_EQ(windowCalls(), std::vector<std::string>{"open itemPanel_"});
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->getCurrentId(), 102);
    dialog->setVisible(false);

    // Below level 12 by the time it closes, a job letter stays one and nothing opens; a faction
    // teacher's letter at 36 is of its own kind and opens nothing either.
    struct Case {
        uint8_t kind, levelAtJoin, levelAtClose;
        int16_t job;
        int32_t kindAfter;
    } cases[] = {
        {3, 12, 11, 0, ConfirmPanel::JOB},
        {6, 36, 36, 1, ConfirmPanel::FACTION},
        {1, 11, 11, 0, ConfirmPanel::PLAIN},
    };
    for (const Case& c : cases) {
        MessageNotifier::instance().reset();
        setPlayer(c.levelAtJoin, c.job, 0);
        askToJoin(c.kind);
        press(W::JOB_JOIN_CONFIRM, JobJoinConfirmPanel::ID_YES);
        ASSERT_TRUE(letter->isVisible()) << int(c.kind);
        player().info.setLevel(c.levelAtClose);
        escape();
        EXPECT_FALSE(letter->isVisible()) << int(c.kind);
        EXPECT_EQ(letter->letterKind(), c.kindAfter) << int(c.kind);
        EXPECT_TRUE(windowCalls().empty()) << int(c.kind);
        EXPECT_FALSE(dialog->isVisible()) << int(c.kind);
        takeSent();
    }
}

}  // namespace
}  // namespace npcwindowstest
