// The notice banner and the ticker: five banner lines each gone 30 s after it came, the ticker's
// launch rule (5 s and the middle of the screen), its scroll and its bounded queue.
#include <gtest/gtest.h>

#include "imbrel/screen/tickerpanels.h"
#include "ingamefixture.h"

namespace {

class TickerTest : public ingametest::InGameTest {
protected:
    void SetUp() override {
        InGameTest::SetUp();
        clock.now = 1000;
    }
    Vantrel::GUWindow screen{"screen", 1000, 0xFF};
};

TEST_F(TickerTest, ASixthNoticePushesTheOldestOffAndEachLineLastsThirtySeconds) {
    auto* banner = new AnnouncePanel(708);
    screen.addChild(banner);
    banner->createChildren();
    EXPECT_EQ(banner->getPosition().y, 638);
    for (int i = 1; i <= 6; ++i) {
        banner->addNotice(("notice " + std::to_string(i)).c_str(), 0xFFFFFF00u);
        clock.advance(5000);
    }
    EXPECT_EQ(banner->lineCount(), 5);
    std::vector<std::string> shown;
    for (int i = 0; i < 5; ++i) shown.push_back(banner->label(i)->getText());
    EXPECT_EQ(shown, (std::vector<std::string>{"notice 6", "notice 5", "notice 4", "notice 3", "notice 2"}));
    // Notice 2 came at 6000: at 36000 it is 30 s old and stays, one ms later it goes.
    clock.now = 36000;
    banner->draw();
    EXPECT_EQ(banner->lineText(4), "notice 2");
    clock.now = 36001;
    banner->draw();
    EXPECT_EQ(banner->lineText(4), "");
    EXPECT_EQ(banner->label(4)->getText(), "");
    EXPECT_EQ(banner->lineText(3), "notice 3");
    EXPECT_EQ(banner->lineCount(), 5);
    Vantrel::Event click(0, Vantrel::EVENT_MOUSE_CLICK, 10, 650, 1, 0);
    EXPECT_FALSE(banner->onEvent(&click));
}

TEST_F(TickerTest, ASecondLineWaitsFiveSecondsAndTheMiddleOfTheScreen) {
    auto* ticker = new LottoPanel();
    screen.addChild(ticker);
    ticker->createChildren();
    ticker->addTickerLine("first", 6, 0, 0, 0xFF00FF00u);
    ticker->addTickerLine("second", 6, 1, 0, 0xFF00FF00u);
    ticker->addTickerLine("chat", 0, 0, 0, 0xFFFFFFFFu);  // other channels never reach it
    EXPECT_EQ(ticker->queued(), 2u);

    ticker->draw();  // within 5 s of construction: nothing starts
    EXPECT_FALSE(ticker->row(0)->isVisible());
    clock.now = 6001;
    ticker->draw();
    ASSERT_TRUE(ticker->row(0)->isVisible());
    EXPECT_EQ(ticker->rowLabel(0)->getText(), "first");
    EXPECT_EQ(ticker->markerB(0)->getTexturePos().x, 50);

    // Long after the 5 s the second still waits while the first is right of the middle (512).
    int frames = 0;
    while (ticker->row(0)->getPosition().x > 512) {
        clock.advance(1000);
        ticker->draw();
        ++frames;
        ASSERT_FALSE(ticker->row(1)->isVisible()) << "frame " << frames;
    }
    clock.advance(1000);
    ticker->draw();
    ASSERT_TRUE(ticker->row(1)->isVisible());
    EXPECT_EQ(ticker->rowLabel(1)->getText(), "second");
    EXPECT_EQ(ticker->markerB(1)->getTexturePos().x, 75);

    // The first row retires once its right edge has passed the left screen edge.
    while (ticker->row(0)->isVisible()) ticker->draw();
    EXPECT_EQ(ticker->rowLabel(0)->getText(), "");
    EXPECT_EQ(ticker->row(0)->getPosition().x, 1024);
    EXPECT_EQ(ticker->rowLaps(0), 0);
}

TEST_F(TickerTest, TheQueueKeeps256Lines) {
    LottoPanel ticker;
    for (int i = 0; i < 300; ++i) ticker.addTickerLine("line", 6, 0, 0, 0xFF00FF00u);
    EXPECT_EQ(ticker.queued(), LottoPanel::QUEUE_LIMIT);
}

TEST_F(TickerTest, TheMarkerBlinksEvery300Milliseconds) {
    auto* ticker = new LottoPanel();
    screen.addChild(ticker);
    ticker->createChildren();
    ticker->addTickerLine("line", 6, 0, 0, 0xFF00FF00u);
    clock.now = 6001;
    ticker->draw();  // launched; the blink timer restarts here (t = 5001)
    struct Step {
        uint32_t after;
        int phase;
        bool textured;
    } steps[] = {
        {150, 2, false},  // t 150
        {150, 2, false},  // t 300
        {1, 2, false},    // t 301 restarts the timer, keeping the phase
        {302, 1, true},   // t 302
        {297, 1, true},   // t 599
        {1, 1, true},     // t 600 restarts
        {1, 2, false},    // t 1
    };
    for (const Step& s : steps) {
        clock.advance(s.after);
        ticker->draw();
        EXPECT_EQ(ticker->blinkPhase(), s.phase) << clock.now;
        EXPECT_EQ(ticker->markerB(0)->getTexture() != nullptr, s.textured) << clock.now;
    }
}

}  // namespace
