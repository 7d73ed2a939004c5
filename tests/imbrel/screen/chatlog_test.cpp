// The chat log: splitting long lines at character boundaries, the ring of 40 lines, the channel
// filters, the ticker channel, size modes and scrolling, tabs and starting a whisper from a line.
#include <gtest/gtest.h>

#include <algorithm>

#include "imbrel/screen/chatinput.h"
#include "imbrel/screen/chatlog.h"
#include "imbrel/screen/tickerpanels.h"
#include "ingamefixture.h"
#include "vantrel/gui/vfontmanager.h"
#include "vantrel/gui/vgutextbox.h"

using Vantrel::Event;

namespace {

class ChatLogTest : public ingametest::InGameTest {
protected:
    void SetUp() override {
        InGameTest::SetUp();
        log = new ChatOutputPanel(true);
        screen.addChild(log);
        log->createChildren();
        ticker = new LottoPanel();
        screen.addChild(ticker);
        ticker->createChildren();
        const Vantrel::GUPoint anchor = log->inputAnchor();
        input = new ChatPanel(anchor.x + 126, anchor.y);
        screen.addChild(input);
        input->createChildren();
        log->setTicker(ticker);
        log->setChatInput(input);
        input->setNeighbours(log, nullptr, nullptr);
    }
    void TearDown() override {
        Vantrel::ImeInput::instance().setEnabled(false);
        InGameTest::TearDown();
    }
    bool clickAt(int x, int y) {
        Event click(0, Vantrel::EVENT_MOUSE_CLICK, x, y, 1, 0);
        return screen.handleEvent(&click);
    }
    // A click on a control of the log, by its place in the log.
    bool clickLog(int x, int y) { return clickAt(log->getPosition().x + x, log->getPosition().y + y); }
    bool tabKey() {
        Event up(0, Vantrel::EVENT_KEY_UP, ChatOutputPanel::KEY_TAB, 0, 0);
        return screen.handleEvent(&up);
    }
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (int i = log->lineCount() - 1; i >= 0; --i) out.push_back(log->line(i).text);
        return out;
    }

    Vantrel::GUWindow screen{"screen", 1000, 0xFF};
    ChatOutputPanel* log = nullptr;
    LottoPanel* ticker = nullptr;
    ChatPanel* input = nullptr;
};

TEST_F(ChatLogTest, LongLinesAreCutAtCharacterBoundariesOldestPieceFirst) {
    const std::string hangul = "\xB0\xA1";  // one two-byte character
    struct Case {
        const char* name;
        std::string text;
        std::vector<size_t> pieces;  // oldest first
    } cases[] = {
        {"60 bytes stay whole", std::string(60, 'a'), {60}},
        {"61 bytes", std::string(61, 'a'), {58, 3}},
        {"character on bytes 57-58", std::string(56, 'a') + hangul + std::string(10, 'b'), {58, 10}},
        {"character on bytes 58-59", std::string(57, 'a') + hangul + std::string(10, 'b'), {59, 10}},
        {"130 bytes", std::string(130, 'a'), {58, 58, 14}},
        {"all two-byte",
         [&] {
             std::string s;
             for (int i = 0; i < 40; ++i) s += hangul;
             return s;
         }(),
         {58, 22}},
    };
    for (const Case& c : cases) {
        ChatOutputPanel fresh;
        fresh.addLine(c.text.c_str(), 0, 0xFFFFFFFFu);
        ASSERT_EQ(fresh.lineCount(), static_cast<int>(c.pieces.size())) << c.name;
        std::string joined;
        for (size_t k = 0; k < c.pieces.size(); ++k) {
            const ChatLine& piece = fresh.line(static_cast<int>(c.pieces.size() - 1 - k));
            EXPECT_EQ(piece.text.size(), c.pieces[k]) << c.name << " piece " << k;
            joined += piece.text;
        }
        EXPECT_EQ(joined, c.text) << c.name;
    }
}

TEST_F(ChatLogTest, FortyLinesAreKeptAndTheOldestFallsOut) {
    for (int i = 1; i <= 41; ++i) log->addLine(("line " + std::to_string(i)).c_str(), 0, 0xFFFFFFFFu);
    EXPECT_EQ(log->lineCount(), 40);
    EXPECT_EQ(log->line(0).text, "line 41");
    EXPECT_EQ(log->line(39).text, "line 2");
}

TEST_F(ChatLogTest, FilteredLinesAreGoneForGoodAndSystemLinesAlwaysShow) {
    log->setFilter(2, false);
    log->addLine("party line", 2, 0xFF00FFFFu);
    log->addLine("system", 9, 0xFFFF0000u);
    log->setFilter(2, true);
    EXPECT_EQ(texts(), std::vector<std::string>{"system"});

    // The box itself: a click on filter 12 (channel 2) clears it, and the next party line is dropped.
    ASSERT_TRUE(clickLog(172 + 5, 144 + 5));
    EXPECT_FALSE(log->filterOn(2));
    log->addLine("party again", 2, 0xFF00FFFFu);
    EXPECT_EQ(log->lineCount(), 1);
}

TEST_F(ChatLogTest, TickerChannelGoesToTheTickerOnly) {
    for (int channel : {0, 1, 2, 3, 7, 8}) log->setFilter(channel, false);
    log->addLine("notice", ChatOutputPanel::CHANNEL_TICKER, 0xFF00FF00u);
    EXPECT_EQ(log->lineCount(), 0);
    EXPECT_EQ(ticker->queued(), 1u);
    log->addLine("chat", 0, 0xFFFFFFFFu);
    EXPECT_EQ(ticker->queued(), 1u);
}

TEST_F(ChatLogTest, SizeModesSetTheShownLinesAndTheScrollRange) {
    struct Mode {
        int lines, listTop, trackLength;
        std::vector<int> hidden;
    };
    const Mode modes[3] = {{9, 0, 92, {}}, {7, 24, 68, {17, 18}}, {5, 48, 44, {17, 18, 19, 20}}};
    // Built in the 7-line mode; each press of the size button moves on.
    for (int mode : {1, 2, 0, 1}) {
        const Mode& m = modes[mode];
        EXPECT_EQ(log->sizeMode(), mode);
        EXPECT_EQ(log->visibleLines(), m.lines);
        for (int id = 17; id <= 25; ++id) {
            const bool hidden = std::find(m.hidden.begin(), m.hidden.end(), id) != m.hidden.end();
            EXPECT_EQ(log->lineButton(id)->isVisible(), !hidden) << "mode " << mode << " id " << id;
        }
        // Scrolled back as far as it goes: 40 - lines, the thumb travelling the track less its height.
        const int bottom = log->thumb()->getPosition().y;
        EXPECT_EQ(bottom, m.listTop + 14 + m.trackLength - 9);
        for (int i = 0; i < 50; ++i) log->scrollUp();
        EXPECT_EQ(log->scrollPos(), 40 - m.lines);
        EXPECT_EQ(bottom - log->thumb()->getPosition().y, m.trackLength - 9);
        for (int i = 0; i < 50; ++i) log->scrollDown();
        EXPECT_EQ(log->scrollPos(), 0);
        log->scrollUp();
        ASSERT_TRUE(clickLog(27 + 5, 144 + 5));  // the size button resets the scroll
        EXPECT_EQ(log->scrollPos(), 0);
    }
}

TEST_F(ChatLogTest, AnUnreadLineMarksItsChannelsTabAndStartsTheBlink) {
    struct Case {
        int channel;
        int tab;  // 0: no tab of its own
    };
    const Case cases[] = {{1, 8}, {2, 5}, {3, 4}, {0, 0}, {7, 0}, {9, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channel);
        log->startTabBlink(false);
        log->setBlinkMark(nullptr);
        log->blinkChannelTab(c.channel);
        EXPECT_EQ(log->blinking(), c.tab != 0);
        EXPECT_EQ(log->blinkMark(), c.tab != 0 ? log->tabMark(c.tab) : nullptr);
    }
}

TEST_F(ChatLogTest, TabsSetTheChatModeAndTabKeyWalksThemAsTheyAre) {
    ASSERT_TRUE(clickLog(140 + 5, 145));  // tab 5: party
    EXPECT_EQ(log->getChatMode(), 2);
    ASSERT_TRUE(clickLog(189 + 5, 145));  // tab 6 leaves the mode
    EXPECT_EQ(log->getChatMode(), 2);
    EXPECT_TRUE(log->tabMark(6)->isVisible());
    EXPECT_FALSE(log->tabMark(5)->isVisible());

    ASSERT_TRUE(tabKey());  // 6 -> 7: nothing visible changes
    EXPECT_EQ(log->currentTab(), 7);
    EXPECT_EQ(log->getChatMode(), 2);
    EXPECT_TRUE(log->tabMark(6)->isVisible());
    ASSERT_TRUE(tabKey());  // 7 -> 8: whisper
    EXPECT_EQ(log->currentTab(), 8);
    EXPECT_EQ(log->getChatMode(), 1);
    EXPECT_TRUE(log->tabMark(8)->isVisible());
    ASSERT_TRUE(tabKey());  // 8 -> 3
    EXPECT_EQ(log->getChatMode(), 0);

    links.friendList = true;
    ASSERT_TRUE(tabKey());
    EXPECT_EQ(links.take(), std::vector<std::string>{"friend tab"});
    EXPECT_EQ(log->currentTab(), 3);
}

TEST_F(ChatLogTest, ClickingALineStartsAWhisperToItsFirstWord) {
    const int newestY = 6 + 12 * 8 + 5;  // line button 25: the newest line
    struct Case {
        const char* name;
        int mode;
        const char* line;
        std::string input;  // "" when nothing starts
    } cases[] = {
        {"another player", 0, "kim : hello", "kim "},
        {"own name", 0, "me : hello", ""},
        {"no blank", 0, "nothing", ""},
        {"empty name in party mode", 2, " : hello", ""},
        {"empty name in whisper mode", 1, " : hello", " "},
        {"mode 3", 3, "kim : hello", ""},
    };
    for (const Case& c : cases) {
        input->inputBox()->setText("");
        log->setChatMode(c.mode);
        log->addLine(c.line, 0, 0xFFFFFFFFu);
        log->draw();
        EXPECT_EQ(log->lineButton(25)->getCaption(), c.line) << c.name;
        clickLog(10, newestY);
        EXPECT_EQ(input->inputBox()->getText(), c.input) << c.name;
        if (!c.input.empty()) {
            EXPECT_EQ(log->getChatMode(), 1) << c.name;
            EXPECT_TRUE(input->isPrefilled()) << c.name;
            EXPECT_EQ(Vantrel::ImeInput::instance().getCaret(), static_cast<int>(c.input.size())) << c.name;
        }
        Vantrel::ImeInput::instance().setEnabled(false);
    }
}

}  // namespace

// The rows a draw shows are the log as it stands at that draw: a line added, or a scroll, since the
// last draw is drawn at once, not one frame later.
TEST_F(ChatLogTest, ADrawShowsTheLogAsItIsAtThatDraw) {
    std::vector<std::string> drawn;
    Vantrel::FontManager::instance().setTextRecorder(
        [&](const Vantrel::FontManager::TextDraw& d) { drawn.push_back(d.text); });
    auto drawnNow = [&] {
        drawn.clear();
        log->draw();
        return drawn;
    };
    auto shows = [](const std::vector<std::string>& texts, const std::string& text) {
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    };
    log->addLine("first", 0, 0xFFFFFFFFu);
    EXPECT_TRUE(shows(drawnNow(), "first"));
    log->addLine("second", 0, 0xFF00FF00u);
    const std::vector<std::string> afterAdd = drawnNow();
    EXPECT_TRUE(shows(afterAdd, "second"));
    EXPECT_EQ(log->lineButton(ChatOutputPanel::ID_LINE_LAST)->getCaption(), "second");
    // Seven lines show (the size the log starts with): the ninth line pushes "first" and "second"
    // out of sight, and one scroll up brings "second" back in the very next draw.
    for (int i = 0; i < 7; ++i) log->addLine(("filler " + std::to_string(i)).c_str(), 0, 0xFFFFFFFFu);
    EXPECT_FALSE(shows(drawnNow(), "second"));
    log->scrollUp();
    EXPECT_TRUE(shows(drawnNow(), "second"));
    Vantrel::FontManager::instance().setTextRecorder(nullptr);
}
