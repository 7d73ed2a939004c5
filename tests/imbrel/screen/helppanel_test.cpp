// The help window over a generated help table: the list's first 24 of more topics, a page's blank
// "#" lines and colours, the back, next and list buttons with present and missing targets, the
// unknown title's notice, the two columns' slides, the keys (H during the slide, Esc, Enter on the
// hidden search box) and the hidden list strip.
#include <gtest/gtest.h>

#include "imbrel/screen/helppanel.h"
#include "systemfixture.h"
#include "vantrel/gui/vgutextbox.h"
#include "vantrel/runtime/vinput.h"

using Vantrel::Event;

namespace {

class HelpTest : public systemtest::SystemWindowTest {
protected:
    void SetUp() override {
        SystemWindowTest::SetUp();
        std::string text = "[record]\nid = 1\ntitle = \"도움말\"\n";
        // 32 listed topics, more than the 24 rows.
        for (int id = 10; id < 42; ++id)
            text += "[record]\nid = " + std::to_string(id) + "\nparent = 1\nlisted = 1\ntitle = \"topic " +
                    std::to_string(id) + "\"\n";
        // Pages reached by title only: a chain page A -> B -> (missing 99), B's parent A, C's parent 77
        // (missing).
        text +=
            "[record]\nid = 5\nparent = 1\nlinked = 6\ntitle = \"page A\"\n"
            "line.0.text = \"red\"\nline.1.text = \"green\"\nline.2.text = \"yellow\"\n"
            "line.3.text = \"other\"\nline.4.text = \"#hidden\"\nline.5.text = \"mid#dle\"\n"
            "line.7.text = \"last before gap\"\nline_colours = 1 2 3 7 2 2 0 0\n";
        text +=
            "[record]\nid = 6\nparent = 5\nlinked = 99\ntitle = \"page B\"\nline.0.text = \"#gone\"\n"
            "line.1.text = \"b one\"\n";
        text += "[record]\nid = 7\nparent = 77\ntitle = \"page C\"\nline.0.text = \"c\"\n";
        serveTable("help", text, "helps");
        ASSERT_TRUE(loadHelpTable("helps"));
        help = place(new HelpPanel());
        help->setVisible(false);
    }
    void slideIn(int column) {
        help->setOpen(true, column);
        for (int i = 0; i < 100 && !help->slidIn(); ++i) help->slideStep();
    }
    std::string line(int i) const { return help->lineLabel(i)->getText(); }
    // The window's own answer to a key-up.
    bool key(int code) {
        Event up(0, Vantrel::EVENT_KEY_UP, code, code, 0);
        return help->onEvent(&up);
    }

    HelpPanel* help = nullptr;
};

TEST_F(HelpTest, TheListShowsTheFirst24OfMoreListedTopics) {
    help->setOpen(true, 1);
    EXPECT_EQ(help->topicCount(), 32);
    EXPECT_TRUE(help->listPanel()->isVisible());
    EXPECT_FALSE(help->textPanel()->isVisible());
    EXPECT_EQ(help->titleLabel()->getText(), systemtest::cp949("도움말"));
    for (int i = 0; i < HelpPanel::ROWS; ++i) {
        EXPECT_EQ(help->rowButton(i)->getCaption(), "topic " + std::to_string(10 + i)) << i;
        EXPECT_TRUE(help->rowIcon(i)->isVisible()) << i;
    }
}

TEST_F(HelpTest, APageBlanksHashLinesAndColoursTheRest) {
    help->showTopicByTitle("page A");
    EXPECT_FALSE(help->listPanel()->isVisible());
    EXPECT_TRUE(help->textPanel()->isVisible());
    EXPECT_EQ(help->titleLabel()->getText(), "page A");
    const struct {
        int line;
        const char* text;
        uint32_t colour;
    } rows[] = {
        {0, "red", 0xFFFF4040u},    {1, "green", 0xFF00FF00u},
        {2, "yellow", 0xFFFFFF00u}, {3, "other", 0xFFFFFFFFu},
        {4, "", 0xFFFFFFFFu},       {5, "", 0xFFFFFFFFu},
        {6, "", 0xFFFFFFFFu},       {7, "last before gap", 0xFFFFFFFFu},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(line(r.line), r.text) << r.line;
        EXPECT_EQ(help->lineLabel(r.line)->getColor(), r.colour) << r.line;
    }
    // A "#" line stays blank and keeps the colour its label had from the page before.
    help->showTopicByTitle("page B");
    EXPECT_EQ(line(0), "");
    EXPECT_EQ(help->lineLabel(0)->getColor(), 0xFFFF4040u);
    EXPECT_EQ(line(1), "b one");
    EXPECT_EQ(line(7), "");
}

TEST_F(HelpTest, RowsBackNextAndListFollowTheirTopicsAndIgnoreMissingOnes) {
    slideIn(1);
    EXPECT_TRUE(clickOn(*help->rowButton(2)));
    EXPECT_EQ(help->currentTitle(), "topic 12");
    // Back on a page whose parent is 1 returns to the list.
    EXPECT_TRUE(clickOn(*help->findChild(HelpPanel::ID_BACK)));
    EXPECT_TRUE(help->listPanel()->isVisible());

    help->showTopicByTitle("page A");
    clickOn(*help->findChild(HelpPanel::ID_NEXT));
    EXPECT_EQ(help->currentTitle(), "page B");
    clickOn(*help->findChild(HelpPanel::ID_NEXT));  // topic 99 does not exist
    EXPECT_EQ(help->currentTitle(), "page B");
    clickOn(*help->findChild(HelpPanel::ID_BACK));
    EXPECT_EQ(help->currentTitle(), "page A");
    help->showTopicByTitle("page C");
    clickOn(*help->findChild(HelpPanel::ID_BACK));  // parent 77 does not exist
    EXPECT_EQ(help->currentTitle(), "page C");
    EXPECT_TRUE(help->textPanel()->isVisible());
    clickOn(*help->findChild(HelpPanel::ID_LIST));
    EXPECT_TRUE(help->listPanel()->isVisible());
    EXPECT_EQ(help->currentTitle(), systemtest::cp949("도움말"));
    EXPECT_TRUE(services.take().empty());
}

TEST_F(HelpTest, AnUnknownTitleGivesNotice141WithThePageShown) {
    help->showTopicByTitle("page A");
    help->showTopicList();
    help->showTopicByTitle("no such page");
    EXPECT_EQ(services.take(), std::vector<std::string>{"notice 141"});
    EXPECT_TRUE(help->textPanel()->isVisible());
    EXPECT_FALSE(help->listPanel()->isVisible());
    // The search button looks up the hidden box's text: empty, it is no search and says nothing; a
    // title there shows its page, an unknown one gives the notice.
    slideIn(1);
    help->showTopicList();
    clickOn(*help->findChild(HelpPanel::ID_SEARCH));
    EXPECT_TRUE(services.take().empty());
    EXPECT_TRUE(help->listPanel()->isVisible());
    help->searchBox()->setText("page A");
    clickOn(*help->findChild(HelpPanel::ID_SEARCH));
    EXPECT_TRUE(services.take().empty());
    EXPECT_EQ(line(0), "red");
    help->searchBox()->setText("no such page");
    clickOn(*help->findChild(HelpPanel::ID_SEARCH));
    EXPECT_EQ(services.take(), std::vector<std::string>{"notice 141"});
}

TEST_F(HelpTest, EachColumnSlidesInByItsStepAndSnapsWhileClosingMoves25) {
    const int W = 1024;
    struct Case {
        int column, step, rest;
    } cases[] = {{1, 25, W - 318}, {2, 40, W - 636}};
    for (const Case& c : cases) {
        help->setPosition(W + 318, 0);
        help->setOpen(true, c.column);
        int x = W + 318, frames = 0;
        while (!help->slidIn() && frames < 100) {
            help->slideStep();
            ++frames;
            const int now = help->getPosition().x;
            if (!help->slidIn()) {
                EXPECT_EQ(now, x - c.step) << c.column;
            }
            x = now;
        }
        EXPECT_EQ(help->getPosition().x, c.rest) << c.column;
        EXPECT_TRUE(help->isVisible());
        help->slideStep();  // at rest nothing moves
        EXPECT_EQ(help->getPosition().x, c.rest);

        help->setOpen(false, 0);
        EXPECT_FALSE(help->slidIn());
        help->slideStep();
        EXPECT_EQ(help->getPosition().x, c.rest + 25) << c.column;
        while (help->isVisible() && frames < 200) {
            help->slideStep();
            ++frames;
        }
        EXPECT_FALSE(help->isVisible());
        EXPECT_GE(help->getPosition().x, W);
    }
}

TEST_F(HelpTest, HClosesOnlyOnceSlidInAndEnterTogglesTheHiddenSearchBoxWithoutANoHelpNotice) {
    help->setPosition(1024 + 318, 0);
    help->setOpen(true, 1);
    help->slideStep();
    EXPECT_FALSE(key('h'));  // still sliding in: not taken, and it stays open
    EXPECT_TRUE(help->isOpen());
    slideIn(1);
    EXPECT_TRUE(key('H'));
    EXPECT_FALSE(help->isOpen());

    slideIn(1);
    EXPECT_TRUE(key(Vantrel::KEY_ENTER));
    EXPECT_TRUE(help->searchFocused());
    EXPECT_FALSE(key(Vantrel::KEY_F1));  // the box holds the focus flag: no closing
    EXPECT_TRUE(help->isOpen());
    EXPECT_TRUE(services.take().empty());
    // The second Enter looks up the empty box: no search, no "no help" notice, the list stays.
    EXPECT_TRUE(key(Vantrel::KEY_ENTER));
    EXPECT_FALSE(help->searchFocused());
    EXPECT_TRUE(services.take().empty());
    EXPECT_TRUE(help->listPanel()->isVisible());
    EXPECT_TRUE(key(Vantrel::KEY_ENTER));
    EXPECT_TRUE(key(27));
    EXPECT_FALSE(help->isOpen());
    EXPECT_FALSE(help->searchFocused());
}

TEST_F(HelpTest, TheHiddenStripTakesLeftDragsInsideItOnly) {
    slideIn(1);
    const Vantrel::GUPoint at = help->getAbsolutePosition();
    links.leftDown = true;
    Event inside(0, Vantrel::EVENT_MOUSE_MOVE, at.x + 295, at.y + 491, 0, 0);
    EXPECT_TRUE(help->onEvent(&inside));
    EXPECT_EQ(help->currentLength(), 181);
    EXPECT_EQ(help->scrollPos(), 3);
    EXPECT_EQ(help->scrollThumb()->getPosition().y, 491);
    EXPECT_FALSE(help->scrollThumb()->isVisible());
    Event outside(0, Vantrel::EVENT_MOUSE_MOVE, at.x + 200, at.y + 491, 0, 0);
    EXPECT_FALSE(help->onEvent(&outside));
    EXPECT_EQ(help->currentLength(), 181);
    // Above the travel the thumb offset goes negative, and from there the strip takes nothing.
    Event top(0, Vantrel::EVENT_MOUSE_MOVE, at.x + 295, at.y + 300, 0, 0);
    EXPECT_TRUE(help->onEvent(&top));
    EXPECT_EQ(help->currentLength(), -10);
    EXPECT_EQ(help->scrollPos(), 0);
    Event again(0, Vantrel::EVENT_MOUSE_MOVE, at.x + 295, at.y + 400, 0, 0);
    EXPECT_FALSE(help->onEvent(&again));
}

}  // namespace
