// Notices and two-line dialogs over tables written by the data builder: popup or chat line, the
// timed release of request notices, the dialog's button modes and its buttons.
#include <gtest/gtest.h>

#include "imbrel/screen/noticepanels.h"
#include "screenfixture.h"
#include "tools/mkdata/mkdata_lib.h"

using Vantrel::Event;

namespace {

const char* const NOTICE_SOURCE =
    "[record]\nid = 401\ntext = \"아이템을 들고 있습니다\"\n"
    "[record]\nid = 706\ntext = \"trade asked\"\n"
    "[record]\nid = 800\ntext = \"party asked\"\n"
    "[record]\nid = 820\ntext = \"duel asked\"\n"
    "[record]\nid = 900\ntext = \"plain\"\n"
    "[record]\nid = 143\ntext = \"퀘스트를 받았습니다.\"\n"
    "[record]\nid = 824\ntext = \"비무를 시작합니다!\"\n"
    "[record]\nid = 1112\ntext = \"접속을 종료하는 중입니다...\"\n";

const char* const DIALOG_SOURCE =
    "[record]\nid = 103\nbuttons = 1\nline1 = \"sell?\"\nline2 = \"really\"\n"
    "[record]\nid = 5\nbuttons = 0\nline1 = \"one\"\nline2 = \"button\"\n"
    "[record]\nid = 6\nbuttons = 2\nline1 = \"mode\"\nline2 = \"two\"\n";

class NoticeTest : public screentest::ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        addEntry("data/script/errorinfo.zerath", build("errorinfo", NOTICE_SOURCE));
        addEntry("data/script/msginfo.zerath", build("msginfo", DIALOG_SOURCE));
        loadUiTable({1, 2, 8});
    }
    static std::vector<uint8_t> build(const char* table, const char* source) {
        std::vector<uint8_t> out;
        std::string error;
        EXPECT_TRUE(MkData::buildTable(table, source, out, &error)) << error;
        return out;
    }
    // One frame of a screen holding the panel: the panel draws only while visible.
    static void frame(Vantrel::GUPanel& screen) { screen.draw(); }
};

std::string cp949Of(const char* utf8) {
    std::string out;
    MkData::toCp949(utf8, out);
    return out;
}

}  // namespace

TEST_F(NoticeTest, PopupOrChatLine) {
    struct Case {
        bool inGame, chatLog, popup;
        bool shown;
        size_t chatLines;
    } cases[] = {
        {true, true, false, false, 1},  // the in-game chat log takes it
        {true, true, true, true, 0},    // asked for a popup
        {true, false, false, true, 0},  // no chat log yet: popup
        {false, true, false, true, 0},  // login or select panel: popup although the log exists
    };
    for (const Case& c : cases) {
        services.chatLog = c.chatLog;
        ErrorPanel panel(nullptr, c.inGame);
        panel.createChildren();
        panel.setVisible(false);
        panel.show(401, c.popup, false, 3000);
        EXPECT_EQ(c.shown, panel.isVisible());
        EXPECT_EQ(401, panel.getCurrentId());
        std::vector<std::string> calls = services.take();
        ASSERT_EQ(c.chatLines, calls.size());
        if (c.chatLines)
            EXPECT_EQ("chat 9 FFFF4400 " + cp949Of("아이템을 들고 있습니다"), calls[0]);
        else
            EXPECT_EQ(cp949Of("아이템을 들고 있습니다"), panel.label()->getText());
    }
}

// A notice that reports what was done is no refusal: its chat line is not in the refusal colour.
TEST_F(NoticeTest, DoneNoticesAreNotWrittenInTheRefusalColour) {
    const struct {
        int id;
        const char* line;
    } cases[] = {
        {401, "chat 9 FFFF4400 아이템을 들고 있습니다"},
        {900, "chat 9 FFFF4400 plain"},
        {143, "chat 9 FF00FF00 퀘스트를 받았습니다."},
        {824, "chat 9 FF00FF00 비무를 시작합니다!"},
        {820, "chat 9 FF00FF00 duel asked"},
    };
    services.chatLog = true;
    ErrorPanel panel(nullptr, true);
    panel.createChildren();
    for (const auto& c : cases) {
        panel.show(c.id, false, false, 2000);
        EXPECT_EQ(services.take(), std::vector<std::string>{cp949Of(c.line)}) << c.id;
    }
}

TEST_F(NoticeTest, CentredAndIdsKeptUntilThePopupHides) {
    services.chatLog = true;
    ErrorPanel panel(nullptr, true);
    panel.createChildren();
    panel.setVisible(false);
    EXPECT_EQ((1024 - 340) / 2, panel.getPosition().x);
    EXPECT_EQ((768 - 190) / 2, panel.getPosition().y);
    panel.show(900, false, false, 1000);
    EXPECT_EQ(900, panel.getCurrentId());  // went to the chat log, id kept
    panel.setVisible(false);
    EXPECT_EQ(-1, panel.getCurrentId());

    // Unknown id: the label hides and nothing is shown; the id is still recorded.
    panel.show(12345, true, false, 1000);
    EXPECT_EQ(12345, panel.getCurrentId());
    EXPECT_FALSE(panel.isVisible());
    EXPECT_FALSE(panel.label()->isVisible());
    panel.show(900, true, false, 1000);
    EXPECT_TRUE(panel.label()->isVisible());
    panel.showText("given", true, false, 1000);
    EXPECT_EQ("given", panel.label()->getText());
    EXPECT_EQ(900, panel.getCurrentId());
}

// The duel's start shows high on the screen, below the target gauge (226 x 54 at the top centre),
// clear of the duellists about the middle; the next notice is centred again, and so is a given text.
TEST_F(NoticeTest, TheDuelStartShowsAboveTheDuellistsAndLaterNoticesCentred) {
    ErrorPanel panel(nullptr, true);
    panel.createChildren();
    panel.setVisible(false);
    const struct Step {
        int id;  // -1: a given text
        int y;
    } steps[] = {{824, 60}, {800, (768 - 190) / 2}, {824, 60}, {-1, (768 - 190) / 2}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.id);
        if (s.id < 0)
            panel.showText("given", true, false, 3000);
        else
            panel.show(s.id, true, false, 3000);
        EXPECT_TRUE(panel.isVisible());
        EXPECT_EQ((1024 - 340) / 2, panel.getPosition().x);
        EXPECT_EQ(s.y, panel.getPosition().y);
        // Drawn there too, box and text alike.
        EXPECT_EQ(static_cast<float>((1024 - 340) / 2), panel.getTransform()[12]);
        EXPECT_EQ(static_cast<float>(s.y), panel.getTransform()[13]);
        ASSERT_NE(panel.label(), nullptr);
        EXPECT_EQ(static_cast<float>(s.y + 190 / 2 - 6), panel.label()->getTransform()[13]);
    }
}

TEST_F(NoticeTest, RequestNoticesReleaseOnceWhenTheirTimeIsUp) {
    services.selected = 4242;
    struct Case {
        int id;
        std::vector<std::string> calls;
    } cases[] = {
        {706, {"pc trade 0 4242"}},
        {800, {"send party invite 0 4242"}},
        {820, {"end duel", "send duel request 0 4242"}},
        {900, {}},
    };
    for (const Case& c : cases) {
        services.selected = 4242;
        Vantrel::GUPanel screen(nullptr, 0, 0, 1024, 768, 0, 0, false, 0xFFFFFFFFu);
        auto* panel = new ErrorPanel(nullptr, true);
        screen.addChild(panel);
        panel->createChildren();
        panel->show(c.id, true, false, 2000);
        clock.advance(1999);
        frame(screen);
        EXPECT_TRUE(panel->isVisible()) << c.id;
        EXPECT_TRUE(services.calls.empty()) << c.id;
        clock.advance(1);
        frame(screen);
        frame(screen);
        EXPECT_FALSE(panel->isVisible()) << c.id;
        EXPECT_EQ(-1, panel->getCurrentId());
        EXPECT_EQ(c.calls, services.take()) << c.id;
    }
}

TEST_F(NoticeTest, HiddenOrReplacedNoticesSkipTheirRelease) {
    Vantrel::GUPanel screen(nullptr, 0, 0, 1024, 768, 0, 0, false, 0xFFFFFFFFu);
    auto* panel = new ErrorPanel(nullptr, true);
    screen.addChild(panel);
    panel->createChildren();
    panel->show(800, true, false, 1000);
    panel->setVisible(false);
    clock.advance(5000);
    frame(screen);
    panel->notifyRelease();  // hidden: nothing
    EXPECT_TRUE(services.take().empty());

    // A new show restarts the time and its release replaces the earlier one.
    panel->show(800, true, false, 1000);
    clock.advance(600);
    panel->show(900, true, false, 1000);
    clock.advance(600);
    frame(screen);
    EXPECT_TRUE(panel->isVisible());
    clock.advance(400);
    frame(screen);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_TRUE(services.take().empty());

    // Kept open: no release whatever the time.
    panel->show(800, true, true, 10);
    clock.advance(100000);
    frame(screen);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(services.take().empty());
}

// A counted notice shows the whole seconds left after its text as they run out, stays open at the
// end, and a later notice drops the count.
TEST_F(NoticeTest, ACountedNoticeCountsItsSecondsDown) {
    services.chatLog = true;
    Vantrel::GUPanel screen(nullptr, 0, 0, 1024, 768, 0, 0, false, 0xFFFFFFFFu);
    auto* panel = new ErrorPanel(nullptr, true);
    screen.addChild(panel);
    panel->createChildren();
    panel->setVisible(false);
    panel->showCountdown(1112, 14000);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(services.take().empty()) << "a counted notice is no chat line";
    const struct {
        uint32_t advance;
        const char* text;
    } steps[] = {
        {0, "접속을 종료하는 중입니다... (14초)"},    {999, "접속을 종료하는 중입니다... (14초)"},
        {1, "접속을 종료하는 중입니다... (13초)"},    {1000, "접속을 종료하는 중입니다... (12초)"},
        {11999, "접속을 종료하는 중입니다... (1초)"}, {1, "접속을 종료하는 중입니다... (0초)"},
        {60000, "접속을 종료하는 중입니다... (0초)"},
    };
    uint32_t passed = 0;
    for (const auto& step : steps) {
        clock.advance(step.advance);
        passed += step.advance;
        frame(screen);
        EXPECT_TRUE(panel->isVisible()) << passed << " ms";
        EXPECT_EQ(cp949Of(step.text), panel->label()->getText()) << passed << " ms";
    }
    panel->show(900, true, true, 1000);
    clock.advance(5000);
    frame(screen);
    EXPECT_EQ("plain", panel->label()->getText());
}

TEST_F(NoticeTest, WithoutTablesThePanelsStaySilent) {
    entries.clear();
    ErrorPanel notice(nullptr, false);
    notice.createChildren();
    notice.setVisible(false);
    notice.show(401, true, false, 1000);
    EXPECT_EQ(401, notice.getCurrentId());
    EXPECT_FALSE(notice.isVisible());
    notice.showText("x", true, false, 1000);
    EXPECT_FALSE(notice.isVisible());

    MessagePanel dialog(nullptr, 0, 0);
    dialog.createChildren();
    dialog.setVisible(false);
    dialog.show(103);
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(NoticeTest, DialogModesAndUnknownIds) {
    MessagePanel dialog(nullptr);
    EXPECT_EQ(342, dialog.getPosition().x);
    EXPECT_EQ(289, dialog.getPosition().y);
    dialog.createChildren();
    dialog.setVisible(false);
    dialog.show(103);
    EXPECT_EQ("sell?", dialog.line1()->getText());
    EXPECT_EQ("really", dialog.line2()->getText());
    EXPECT_TRUE(dialog.okButton()->isVisible() && dialog.cancelButton()->isVisible());
    EXPECT_FALSE(dialog.singleButton()->isVisible());
    // Mode 2 keeps the buttons of the dialog before.
    dialog.show(6);
    EXPECT_EQ("mode", dialog.line1()->getText());
    EXPECT_TRUE(dialog.okButton()->isVisible());
    EXPECT_FALSE(dialog.singleButton()->isVisible());
    dialog.show(5);
    EXPECT_FALSE(dialog.okButton()->isVisible() || dialog.cancelButton()->isVisible());
    EXPECT_TRUE(dialog.singleButton()->isVisible());
    EXPECT_EQ(5, dialog.getCurrentId());
    // Unknown: an empty dialog with the buttons as they were, and the id of the last one kept.
    dialog.setVisible(false);
    dialog.show(999);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(dialog.line1()->isVisible() || dialog.line2()->isVisible());
    EXPECT_TRUE(dialog.singleButton()->isVisible());
    EXPECT_EQ(5, dialog.getCurrentId());
}

TEST_F(NoticeTest, DialogButtonsAndEsc) {
    Vantrel::GUWindow screen("screen", 1000, 0xFF);
    auto* dialog = new MessagePanel(nullptr, 342, 289);
    auto* notice = new ErrorPanel(nullptr, true);
    screen.addChild(notice);
    screen.addChild(dialog);
    dialog->createChildren();
    notice->createChildren();
    dialog->setVisible(false);
    notice->setVisible(false);

    // OK on the shop's sell question closes the shop; OK elsewhere only the dialog.
    struct Case {
        int dialogId;
        int x;
        std::vector<std::string> calls;
    } cases[] = {
        {103, 342 + 170 - 120 + 5, {"close shop"}},
        {103, 342 + 170 + 7 + 5, {}},
        {5, 342 + 170 - 56 + 5, {}},
    };
    for (const Case& c : cases) {
        dialog->show(c.dialogId);
        Event click(0, Vantrel::EVENT_MOUSE_CLICK, c.x, 289 + 190 - 50, 1, 0);
        EXPECT_TRUE(screen.handleEvent(&click)) << c.x;
        EXPECT_FALSE(dialog->isVisible()) << c.x;
        EXPECT_EQ(c.calls, services.take()) << c.x;
    }

    Event esc(0, Vantrel::EVENT_KEY_UP, 27, 0, 0);
    dialog->show(5);
    screen.handleEvent(&esc);
    EXPECT_FALSE(dialog->isVisible());
    // A lone popup ignores Esc.
    notice->show(401, true, false, 5000);
    screen.handleEvent(&esc);
    EXPECT_TRUE(notice->isVisible());
}
