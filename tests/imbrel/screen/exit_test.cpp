// The exit window's leave sequences by the running screen, with recording services.
#include <gtest/gtest.h>

#include "imbrel/data/uitex.h"
#include "imbrel/effect/delayedcommands.h"
#include "imbrel/screen/exitpanel.h"
#include "imbrel/screen/screenservices.h"
#include "imbrel/session/gamestate.h"
#include "imbrel/session/hudlinks.h"
#include "imbrel/world/interfacesound.h"
#include "screenfixture.h"
#include "tools/mkdata/mkdata_lib.h"

using Vantrel::Event;

namespace {

// Clicks the exit window's buttons at fixed offsets and compares the exact, ordered list of calls
// that leaving makes on the recording services. Mode 0 asks to go back to the selection screen and
// mode 1 to quit; the running screen, set in services.next, and the mode together pick the
// sequence. The last two tests install no services, so the calls land in the session's own state,
// command queue, sound and error panel, which they put back afterwards.
class ExitTest : public screentest::ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        // The table must be loaded before createChildren, which makes no controls without it. The
        // panel starts hidden, so a test shows it before pressing.
        loadUiTable({1, 2});
        panel = new ExitPanel(GamePanel::uiAtlas(2));
        screen.addChild(panel);
        panel->createChildren();
        panel->setVisible(false);
    }
    // Goes through the window rather than the button, so the click has to hit: OK is aimed at
    // 60,141 within the panel and Cancel at 179,141.
    bool press(int buttonX) {
        Event click(0, Vantrel::EVENT_MOUSE_CLICK, panel->getPosition().x + buttonX + 5,
                    panel->getPosition().y + 141, 1, 0);
        return screen.handleEvent(&click);
    }
    bool pressOk() { return press(55); }
    bool pressCancel() { return press(174); }

    Vantrel::GUWindow screen{"screen", 1000, 0xFF};
    ExitPanel* panel = nullptr;
};

std::string cp949Text(const char* utf8) {
    std::string out;
    // Label text is compared byte for byte as CP949, while the literals passed in are UTF-8.
    MkData::toCp949(utf8, out);
    return out;
}

}  // namespace

TEST_F(ExitTest, OkRunsTheSequenceOfTheRunningScreen) {
    // In the main game the wait for the server's goodbye shows the logging-out notice.
    const std::vector<std::string> gameout = {"sound 861010106", "send logout", "kept notice 1112 14000",
                                              "queue 14000 10001", "state 5 8"};
    // An empty call list means that OK only hides the window, as for a dead player going back or
    // on the loading screen. The mode falls back to 0 except after a quit from the main game or
    // the local test, where modeAfter stays 1.
    struct Case {
        const char* name;
        int next;
        uint8_t mode;
        bool selectWindow, cannotLeave;
        std::vector<std::string> calls;
        uint8_t modeAfter;
    } cases[] = {
        {"login", 2, 0, false, false, {"sound 861010106", "queue 1000 10001", "state 5 2"}, 0},
        {"select",
         4,
         0,
         true,
         false,
         {"sound 861010106", "send logout", "select countdown 1112 14000", "select waiting 1",
          "queue 14000 10001", "state 5 8"},
         0},
        {"main game, quit", 3, 1, false, false, gameout, 1},
        {"main game, back while dead", 3, 0, false, true, {}, 0},
        {"main game, back",
         3,
         0,
         false,
         false,
         {"sound 861010106", "party id 0", "send leave world", "queue 5000 10001", "state 5 8"},
         0},
        {"loading screen", 1, 1, false, false, {}, 0},
        // The local test's game: the quit is already its next state, and no server is told.
        {"local test, quit", 5, 1, false, false, {"sound 861010106", "queue 1000 10001", "state 5 8"}, 1},
        {"local test, back", 5, 0, false, false, {"sound 861010106", "queue 1000 10001", "state 5 8"}, 0},
    };
    for (const Case& c : cases) {
        // The cases share one panel and one services object, so each field and the mode are set
        // anew, and take() below empties the log for the next case.
        services.next = c.next;
        services.selectWindow = c.selectWindow;
        services.cannotLeave = c.cannotLeave;
        panel->setMode(c.mode);
        panel->setVisible(true);
        EXPECT_TRUE(pressOk()) << c.name;
        EXPECT_FALSE(panel->isVisible()) << c.name;
        EXPECT_EQ(c.calls, services.take()) << c.name;
        EXPECT_EQ(c.modeAfter, panel->getMode()) << c.name;
    }
}

TEST_F(ExitTest, BackToSelectTidiesUpWhatIsOpen) {
    services.next = 3;
    services.helpImage = services.duel = services.pickedIcon = true;
    services.selected = 7;
    panel->setMode(0);
    panel->setVisible(true);
    pressOk();
    // The tidying sits between the sound and the leave request; the comparison is ordered, so it
    // fails if a step moves.
    EXPECT_EQ((std::vector<std::string>{"sound 861010106", "close help image", "end duel", "drop picked icon",
                                        "party id 0", "send leave world", "queue 5000 10001", "state 5 8"}),
              services.take());
}

TEST_F(ExitTest, QuestionFollowsTheModeEscKeepsItCancelResetsIt) {
    // A new panel already asks the quit question before any setMode.
    EXPECT_EQ(cp949Text("게임을 정말로 종료하시겠습니까?"), panel->label()->getText());
    panel->setMode(0);
    EXPECT_EQ(cp949Text("선택화면으로 돌아가시겠습니까?"), panel->label()->getText());
    panel->setMode(1);
    panel->setVisible(true);
    Event esc(0, Vantrel::EVENT_KEY_UP, 27, 0, 0);
    screen.handleEvent(&esc);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(1, panel->getMode());
    panel->setVisible(true);
    EXPECT_TRUE(pressCancel());
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(0, panel->getMode());
    // Neither Esc nor Cancel plays a sound or calls another recorded service.
    EXPECT_TRUE(services.take().empty());
}

TEST_F(ExitTest, LoginAndSelectScreensGiveTheirOwnAtlas) {
    auto* atlas = reinterpret_cast<Platform::GfxTexture*>(0x5000);
    ExitPanel own(atlas);
    own.createChildrenWithAtlas(atlas);
    EXPECT_EQ(atlas, own.getTexture());
    EXPECT_EQ(atlas, own.findChild(ExitPanel::ID_OK)->getTexture());
    EXPECT_EQ(atlas, own.findChild(ExitPanel::ID_CANCEL)->getTexture());
    // The rectangle holds left, top, right and bottom: a 340 by 190 piece at 318,647.
    EXPECT_EQ((Vantrel::GURect{318, 647, 318 + 340, 647 + 190}), own.getSourceRect());
    // Without a UI table the main game's window makes no controls.
    UITexCollector::instance().clear();
    ExitPanel bare(nullptr);
    bare.createChildren();
    EXPECT_EQ(0, bare.childCount());
}

TEST_F(ExitTest, WithoutInstalledServicesTheSessionsOwnPiecesAreUsed) {
    struct SoundLog : InterfaceSound {
        void play2D(int soundClass, uint32_t id) override { played.push_back({soundClass, id}); }
        std::vector<std::pair<int, uint32_t>> played;
    } sound;
    setInterfaceSound(&sound);
    ScreenServices::install(nullptr);
    GameState::instance().reset();
    GameState::instance().setState(STATE_LOAD);  // the login screen runs
    // Emptied first so that the size of 1 checked below is this press's command alone.
    DelayedCommandQueue::instance().clearDelayedEffects();
    panel->setVisible(true);
    pressOk();
    EXPECT_EQ(STATE_QUIT, GameState::instance().state());
    EXPECT_EQ(ERR_LOGIN, GameState::instance().error());
    EXPECT_EQ(1u, DelayedCommandQueue::instance().size());
    EXPECT_EQ((std::vector<std::pair<int, uint32_t>>{{1, 861010106u}}), sound.played);
    // The sound object is a local, so it must be unhooked before the scope ends. The checks above
    // are EXPECT ones, which do not return, so this part runs after a failure too; an ASSERT would
    // skip it.
    DelayedCommandQueue::instance().clearDelayedEffects();
    GameState::instance().reset();
    setInterfaceSound(nullptr);
}

// The session's own services put the logging-out notice on the in-game error panel, kept open.
TEST(ExitSessionServices, TheKeptNoticeReachesTheErrorPanelAsAPopupThatStays) {
    struct RecordingPanel : ErrorPanelLink {
        std::vector<std::string> shown;
        void show(int code, bool asPopup, bool keepOpen, uint32_t durationMs) override {
            shown.push_back(std::to_string(code) + (asPopup ? " popup" : " line") +
                            (keepOpen ? " kept " : " ") + std::to_string(durationMs));
        }
    } panel;
    ScreenServices::install(nullptr);
    ErrorPanelLink* before = hudLinks().errorPanel;
    hudLinks().errorPanel = &panel;
    ScreenServices::current().showKeptNotice(1112, 8000);
    // Restored before the check, since the link must not keep pointing at a local panel.
    hudLinks().errorPanel = before;
    EXPECT_EQ(panel.shown, std::vector<std::string>{"1112 popup kept 8000"});
}
