// The chat line: what a confirmed line sends, echoes and shows as a balloon in each chat mode, its
// own slash commands and the word filter, and the list of whisper targets.
#include <gtest/gtest.h>

#include "imbrel/screen/chatinput.h"
#include "imbrel/screen/chatlog.h"
#include "imbrel/screen/overlaypanels.h"
#include "imbrel/session/nethandler.h"
#include "ingamefixture.h"
#include "vantrel/gui/vcursefilter.h"
#include "vantrel/gui/vgutextbox.h"
#include "vantrel/runtime/vapplication.h"
#include "vantrel/runtime/vinput.h"

namespace {

class ChatInputTest : public ingametest::InGameTest {
protected:
    void SetUp() override {
        InGameTest::SetUp();
        clock.now = 1000;
        log = new ChatOutputPanel(true);
        screen.addChild(log);
        log->createChildren();
        const Vantrel::GUPoint anchor = log->inputAnchor();
        targets = new SecretMemPanel(anchor.x, anchor.y - 72);
        screen.addChild(targets);
        targets->createChildren();
        input = new ChatPanel(anchor.x + 126, anchor.y);
        screen.addChild(input);
        input->createChildren();
        gauge = new Gage3DPanel();
        screen.addChild(gauge);
        input->setNeighbours(log, targets, gauge);
        const std::string words = "badword\t***\n";
        Vantrel::CurseFilter::instance().loadFromMemory(words.data(), words.size());
    }
    void TearDown() override {
        Vantrel::CurseFilter::instance().clear();
        Vantrel::ImeInput::instance().setEnabled(false);
        InGameTest::TearDown();
    }
    // Types the line and confirms it; the log's new lines come back newest last.
    std::vector<std::string> say(int mode, const std::string& line) {
        log->setChatMode(mode);
        input->focusInput();
        input->inputBox()->setText(line.c_str());
        input->send();
        return newLines();
    }
    // The lines added since the last look, oldest first, as "channel text".
    std::vector<std::string> newLines() {
        std::vector<std::string> out;
        for (int i = log->lineCount() - 1; i >= seen; --i)
            out.push_back(std::to_string(log->line(i - seen).channel) + " " + log->line(i - seen).text);
        seen = log->lineCount();
        return out;
    }

    Vantrel::GUWindow screen{"screen", 1000, 0xFF};
    ChatOutputPanel* log = nullptr;
    SecretMemPanel* targets = nullptr;
    ChatPanel* input = nullptr;
    Gage3DPanel* gauge = nullptr;
    int seen = 0;  // lines of the log the earlier rows wrote
};

TEST_F(ChatInputTest, EachLineAndModeSendsEchoesAndShowsAsItShould) {
    const std::string refusal = ingametest::cp949("me : 비속어가 포함되어 사용할수 없습니다.");
    // The sender's echo names the sender, as his other lines do.
    const std::string whisperEcho = ingametest::cp949("me 님의 전음 : hi");
    struct Case {
        const char* name;
        int mode;
        std::string line;
        bool accepted;
        std::vector<std::string> calls;
        std::vector<std::string> log;
        std::string boxAfter;
    } cases[] = {
        {"normal",
         0,
         "hello",
         true,
         {"balloon chat [me : hello] 6000", "chat 0 [] [hello]"},
         {"0 me : hello"},
         ""},
        {"filter hit", 0, "a badword b", true, {}, {"0 " + refusal}, ""},
        {"option out of range", 0, "/option 3 7", true, {}, {}, "/option 3 7"},
        {"option applied then said",
         0,
         "/option 3 2",
         true,
         {"option 3 2", "balloon chat [me : /option 3 2] 6000", "chat 0 [] [/option 3 2]"},
         {"0 me : /option 3 2"},
         ""},
        {"option accepted, applied nowhere",
         0,
         "/option 15 1",
         true,
         {"balloon chat [me : /option 15 1] 6000", "chat 0 [] [/option 15 1]"},
         {"0 me : /option 15 1"},
         ""},
        {"unknown option", 0, "/option 21 1", true, {}, {}, "/option 21 1"},
        {"gauge command in party mode is party chat",
         2,
         "/show 3dgage",
         true,
         {"balloon party [me : /show 3dgage] 6000", "chat 2 [party] [/show 3dgage]"},
         {"2 me : /show 3dgage"},
         ""},
        {"help", 0, "/help", true, {"help 1"}, {}, ""},
        {"whisper", 1, "kim hi", true, {"chat 1 [kim] [hi]"}, {"1 " + whisperEcho}, ""},
        {"whisper without a blank", 1, "kim", true, {}, {}, ""},
        {"whisper of a name and a blank", 1, "kim ", true, {"chat 1 [kim] []"}, {}, ""},
        {"no echo mode", 3, "quiet", true, {"chat 0 [] [quiet]"}, {}, ""},
        // A refused line is echoed all the same: the refusal has its own notice.
        {"normal refused",
         0,
         "hello",
         false,
         {"balloon chat [me : hello] 6000", "chat 0 [] [hello] refused"},
         {"0 me : hello"},
         ""},
        {"whisper refused", 1, "kim hi", false, {"chat 1 [kim] [hi] refused"}, {"1 " + whisperEcho}, ""},
        {"party refused",
         2,
         "hello",
         false,
         {"balloon party [me : hello] 6000", "chat 2 [party] [hello] refused"},
         {"2 me : hello"},
         ""},
    };
    for (const Case& c : cases) {
        links.sendAccepted = c.accepted;
        EXPECT_EQ(say(c.mode, c.line), c.log) << c.name;
        EXPECT_EQ(links.take(), c.calls) << c.name;
        EXPECT_EQ(input->inputBox()->getText(), c.boxAfter) << c.name;
    }
}

// A server that stops reading: the log says so as soon as a frame sees it, before any line typed
// meanwhile is echoed, and each later echo is marked as waiting until the server takes again.
TEST_F(ChatInputTest, AStalledLinkIsShownBeforeTheLinesEchoedWhileItLasts) {
    const std::string stopped =
        "9 " + ingametest::cp949("연결이 멈추어 보낸 말이 서버에 닿지 않고 있습니다.");
    const std::string waits =
        "9 " + ingametest::cp949("연결이 멈추어 아래 말은 아직 서버에 닿지 않았습니다.");
    const std::string resumed = "9 " + ingametest::cp949("서버와의 연결이 다시 이어졌습니다.");
    const std::string whisperEcho = "1 " + ingametest::cp949("me 님의 전음 : psst");
    constexpr int FRAME = -1;  // a drawn frame instead of a typed line
    struct Step {
        const char* name;
        bool stalled;
        int mode;
        std::string line;
        std::vector<std::string> log;
    } steps[] = {
        {"taking", false, 0, "one", {"0 me : one"}},
        {"a frame while taking", false, FRAME, "", {}},
        {"stopped, first line", true, 0, "two", {stopped, "0 me : two"}},
        {"stopped, next line", true, 0, "three", {waits, "0 me : three"}},
        {"stopped, whisper", true, 1, "kim psst", {waits, whisperEcho}},
        {"stopped, party", true, 2, "all", {waits, "2 me : all"}},
        {"stopped, line without an echo", true, 3, "quiet", {}},
        {"stopped, a frame", true, FRAME, "", {}},
        {"taking again, a frame", false, FRAME, "", {resumed}},
        {"taking, a line", false, 0, "four", {"0 me : four"}},
        {"stopped again, a frame", true, FRAME, "", {stopped}},
        {"still stopped, a frame", true, FRAME, "", {}},
        {"stopped, a line", true, 0, "five", {waits, "0 me : five"}},
    };
    for (const Step& step : steps) {
        links.stalled = step.stalled;
        if (step.mode == FRAME) {
            screen.draw();
            EXPECT_EQ(newLines(), step.log) << step.name;
        } else {
            EXPECT_EQ(say(step.mode, step.line), step.log) << step.name;
        }
    }
    // Each line typed while stopped still went to the sender, which keeps it for when the link goes.
    std::vector<std::string> sent;
    for (const std::string& call : links.take())
        if (call.rfind("chat ", 0) == 0) sent.push_back(call);
    EXPECT_EQ(sent, (std::vector<std::string>{"chat 0 [] [one]", "chat 0 [] [two]", "chat 0 [] [three]",
                                              "chat 1 [kim] [psst]", "chat 2 [party] [all]",
                                              "chat 0 [] [quiet]", "chat 0 [] [four]", "chat 0 [] [five]"}));
    EXPECT_EQ(log->line(0).color, ChatPanel::COLOUR_NORMAL);
    EXPECT_EQ(log->line(1).color, 0xFFFF4400u);
}

TEST_F(ChatInputTest, GaugeCommandsOnlyInNormalMode) {
    say(0, "/show 3dgage");
    EXPECT_TRUE(gauge->showGauge());
    EXPECT_TRUE(links.take().empty());
    say(0, "/hide 3dgage");
    EXPECT_FALSE(gauge->showGauge());
    say(2, "/show 3dgage");
    EXPECT_FALSE(gauge->showGauge());
}

TEST_F(ChatInputTest, WhisperTargetsAreRememberedEvenWhenTheSendIsRefused) {
    links.sendAccepted = false;
    say(1, "kim hi");
    EXPECT_EQ(targets->slot(0), "kim ");
    EXPECT_EQ(targets->currentLabel()->getText(), "kim ");
    links.sendAccepted = true;
    say(1, "lee ");
    EXPECT_EQ(targets->slot(1), "lee ");
    EXPECT_EQ(targets->currentIndex(), 1);
}

TEST_F(ChatInputTest, SixTargetsPushOutTheFirstAndARepeatOnlyBecomesCurrent) {
    for (const char* name : {"a ", "b ", "c ", "d ", "e "}) targets->addTarget(name);
    EXPECT_EQ(targets->currentIndex(), 4);
    targets->addTarget("f ");
    std::vector<std::string> slots;
    for (int k = 0; k < SecretMemPanel::SLOTS; ++k) slots.push_back(targets->slot(k));
    EXPECT_EQ(slots, (std::vector<std::string>{"b ", "c ", "d ", "e ", "f "}));
    EXPECT_EQ(targets->currentIndex(), 4);
    targets->addTarget("c ");
    EXPECT_EQ(targets->currentIndex(), 1);
    EXPECT_EQ(targets->getCurrentTarget(), "c ");
    EXPECT_EQ(targets->selectTarget(5), nullptr);
    EXPECT_EQ(targets->currentIndex(), 1);
}

TEST_F(ChatInputTest, WhisperFocusStartsWithTheCurrentTarget) {
    log->setChatMode(1);
    input->focusInput();
    EXPECT_EQ(input->inputBox()->getText(), "");  // an empty slot leaves the line empty
    targets->addTarget("kim ");
    input->focusInput();
    EXPECT_EQ(input->inputBox()->getText(), "kim ");
    EXPECT_EQ(std::string(Vantrel::ImeInput::instance().getText()), "kim ");
    EXPECT_EQ(Vantrel::ImeInput::instance().getCaret(), 4);
    log->setChatMode(0);
    input->focusInput();
    EXPECT_EQ(input->inputBox()->getText(), "");
}

TEST_F(ChatInputTest, TargetListClicksSelectAndToggle) {
    targets->addTarget("kim ");
    targets->addTarget("lee ");
    auto click = [&](int x, int y) {
        Vantrel::Event e(0, Vantrel::EVENT_MOUSE_CLICK, targets->getPosition().x + x,
                         targets->getPosition().y + y, 1, 0);
        return screen.handleEvent(&e);
    };
    click(112 + 5, 76 + 5);  // the toggle shows the list
    ASSERT_TRUE(targets->listPanel()->isVisible());
    click(5 + 5, 48 + 5);  // slot 0
    EXPECT_EQ(targets->currentIndex(), 0);
    EXPECT_EQ(targets->currentLabel()->getText(), "kim ");
    EXPECT_FALSE(targets->listPanel()->isVisible());
    click(112 + 5, 76 + 5);
    click(5 + 5, 12 + 5);  // slot 3 is empty: current, but label and list stay
    EXPECT_EQ(targets->currentIndex(), 3);
    EXPECT_EQ(targets->currentLabel()->getText(), "kim ");
    EXPECT_TRUE(targets->listPanel()->isVisible());
}

// Typed through the keyboard thread's logic with a 1.2 s frame between letters: each pump finds one
// letter's release and the next one's press, though the release came 50 ms after its press, and the
// thread also wakes on its own in the slow frame. Each letter reaches the line once.
TEST_F(ChatInputTest, TypingThroughSlowFramesGivesEachLetterOnce) {
    Vantrel::Application& app = Vantrel::Application::instance();
    Vantrel::ImeInput& ime = Vantrel::ImeInput::instance();
    ime.attach(app.eventManager());
    log->setChatMode(0);
    input->focusInput();

    Vantrel::KeyboardFeed feed;
    Vantrel::KeyboardReader reader(&Vantrel::KeyboardState::instance());
    uint8_t state[256] = {};
    std::vector<Vantrel::KeyChange> changes;
    reader.start(state);
    auto threadLooks = [&](uint32_t at) {
        clock.now = at;
        const uint32_t heard = feed.take(state, changes);
        reader.look(state, &changes, heard);
    };
    auto pump = [&](uint32_t at) {
        clock.now = at;
        feed.pumped(at);
        threadLooks(at);
        app.drainEvents();
    };
    const uint8_t invite[] = {0x17, 0x31, 0x2F, 0x17, 0x14, 0x12};
    uint32_t t = 2000;
    for (uint8_t scan : invite) {
        feed.keyEvent(scan, true, t);
        pump(t + 10);
        threadLooks(t + 1010);  // the repeat's time, while the pump is still away
        feed.keyEvent(scan, false, t + 50);
        t += 1200;
    }
    pump(t);
    ime.refresh();
    ime.detach(app.eventManager());
    EXPECT_EQ(std::string(ime.getText()), "invite");
    input->send();
    const std::vector<std::string> sent = links.take();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back(), "chat 0 [] [invite]");
}

}  // namespace

namespace {

// The links' own chat sender: what the session sends for each kind, and nothing for a kind the
// chat request does not have.
TEST(InGameChatSenderTest, DefaultLinksSendTheChatRequestOfTheirKind) {
    std::vector<std::vector<uint8_t>> sent;
    NetHandler& net = NetHandler::instance();
    net.setPacketSink([&](Vantrel::Packet* p) {
        sent.emplace_back(p->frame(), p->frame() + p->length());
        delete p;
        return true;
    });
    ScreenlessInGameLinks plain;
    EXPECT_TRUE(plain.sendChat(0, {}, "hello"));
    EXPECT_TRUE(plain.sendChat(1, "friend", "psst"));
    EXPECT_FALSE(plain.sendChat(3, {}, "no such kind"));
    EXPECT_FALSE(plain.sendChat(-1, {}, "no such kind"));
    net.setPacketSink(nullptr);

    ASSERT_EQ(sent.size(), 2u);
    struct Want {
        uint8_t kind;
        std::string target, text;
    };
    const Want wants[] = {{0, "", "hello"}, {1, "friend", "psst"}};
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const std::vector<uint8_t>& f = sent[i];
        // Header (length, group, type), then kind, the 17-byte target, the count and the text.
        const size_t head = f.size() - (1 + 17 + 4 + wants[i].text.size());
        ASSERT_GE(f.size(), head + 22);
        EXPECT_EQ(f[head], wants[i].kind);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&f[head + 1])), wants[i].target);
        EXPECT_EQ(f[head + 18], wants[i].text.size());
        EXPECT_EQ(std::string(f.begin() + static_cast<long>(head) + 22, f.end()), wants[i].text);
    }
}

}  // namespace
