// The revival question: which request each answer sends, the caster's name line, and a
// revival-point question after a resurrection question putting line 2 back.
#include <gtest/gtest.h>

#include "imbrel/screen/chatlog.h"
#include "imbrel/screen/survivepanel.h"
#include "ingamefixture.h"

using Vantrel::Event;

namespace {

// Gives the window a chat log for refusals and a single known player, 77; any other id counts as
// an unknown caster. Requests to the server are read back with links.take().
class RevivalTest : public ingametest::InGameTest {
protected:
    void SetUp() override {
        InGameTest::SetUp();
        log = new ChatOutputPanel(true);
        screen.addChild(log);
        log->createChildren();
        panel = new SurvivePanel(GamePanel::uiAtlas(2));
        screen.addChild(panel);
        panel->createChildren();
        // Starts hidden, so a visible window later can only come from the test's own steps.
        panel->setVisible(false);
        panel->setChatLog(log);
        links.players = {{77, "abcdef"}};
    }
    // Clicks are placed relative to the window, wherever it stands. 55 is the left edge used for
    // the yes button and 174 for no; the added 5 moves the point inside.
    bool press(int buttonX) {
        Event click(0, Vantrel::EVENT_MOUSE_CLICK, panel->getPosition().x + buttonX + 5,
                    panel->getPosition().y + 141, 1, 0);
        return screen.handleEvent(&click);
    }
    // The window's own answer: the screen counts a key that no control took as not consumed.
    bool escape() {
        Event up(0, Vantrel::EVENT_KEY_UP, 27, 0, 0);
        return panel->onEvent(&up);
    }

    Vantrel::GUWindow screen{"screen", 1000, 0xFF};
    ChatOutputPanel* log = nullptr;
    SurvivePanel* panel = nullptr;
};

TEST_F(RevivalTest, EachAnswerSendsItsChoice) {
    const std::string declined = ingametest::cp949("소생술을 거절 하셨습니다.");
    // Declining a revival point sends nothing, while declining a resurrection sends choice 2 and
    // writes a red chat line. Esc must match the no button for both kinds.
    struct Case {
        const char* name;
        int kind;
        const char* answer;  // "ok", "cancel", "esc"
        std::vector<std::string> calls;
        bool visibleAfter;
        bool chatLine;
    } cases[] = {
        {"revival point, yes", 1, "ok", {"revive 0", "remove icon 3"}, false, false},
        {"revival point, no", 1, "cancel", {}, false, false},
        {"revival point, Esc", 1, "esc", {}, false, false},
        {"resurrection, yes", 2, "ok", {"revive 1"}, false, false},
        {"resurrection, no", 2, "cancel", {"revive 2"}, false, true},
        {"resurrection, Esc", 2, "esc", {"revive 2"}, false, true},
    };
    for (const Case& c : cases) {
        // Every answer closes the window, so each case has to open it again.
        panel->open(c.kind, 77);
        ASSERT_TRUE(panel->isVisible()) << c.name;
        // The log keeps its lines from case to case, so only the growth is compared.
        const int linesBefore = log->lineCount();
        const std::string answer = c.answer;
        EXPECT_TRUE(answer == "ok" ? press(55) : answer == "cancel" ? press(174) : escape()) << c.name;
        EXPECT_EQ(links.take(), c.calls) << c.name;
        EXPECT_EQ(panel->isVisible(), c.visibleAfter) << c.name;
        ASSERT_EQ(log->lineCount(), linesBefore + (c.chatLine ? 1 : 0)) << c.name;
        if (c.chatLine) {
            EXPECT_EQ(log->line(0).text, declined);
            EXPECT_EQ(log->line(0).channel, 9);
            EXPECT_EQ(log->line(0).color, 0xFFFF0000u);
        }
    }
}

TEST_F(RevivalTest, AnUnknownCasterOpensNothing) {
    panel->open(2, 99);
    EXPECT_FALSE(panel->isVisible());
    // Kind 0 means that no question is pending. A failed open must leave it so, since the answers
    // go by it.
    EXPECT_EQ(panel->kind(), 0);
    // Before any question, an answer does nothing and the window stays.
    panel->setVisible(true);
    press(174);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(links.take().empty());
}

TEST_F(RevivalTest, TheCasterNameLeadsAndARevivalPointQuestionPutsLineTwoBack) {
    panel->open(2, 77);
    EXPECT_EQ(panel->line1()->getText(), "abcdef");
    EXPECT_EQ(panel->line2()->getText(), ingametest::cp949(" 님의"));
    EXPECT_EQ(panel->line2()->getPosition().x, 48);
    // Opened over the unanswered question, so the shifted line has to be reset by open itself.
    // Player 0 is unknown too, but this kind needs no caster and still opens.
    panel->open(1, 0);
    EXPECT_EQ(panel->line1()->getText(), "");
    EXPECT_EQ(panel->line2()->getPosition().x, 0);
    EXPECT_EQ(panel->line2()->getPosition().y, 45);
    EXPECT_EQ(panel->kind(), 1);
}

}  // namespace
