// The login screen from the slide to the game connection against the loopback login server: the
// server list's texts, the misbehaving login server, ip.txt, the replies and the 30 s end.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "imbrel/effect/delayedcommands.h"
#include "imbrel/screen/exitpanel.h"
#include "imbrel/session/gamestate.h"
#include "loginfixture.h"
#include "platform/pclock.h"
#include "vantrel/render/vview.h"

using namespace logintest;

namespace {

TEST(LoginExchangeBytes, IpFileWordAndListAndAddressReaders) {
    // Blanks before the word are skipped and the next whitespace ends it, so text behind the
    // address may serve as a note.
    EXPECT_EQ("10.1.2.3", ipFileAddress("  10.1.2.3 other words\nsecond line"));
    EXPECT_EQ("", ipFileAddress(" \n\t "));
    // 23 characters go in and 19 come out: a longer word is cut, not refused.
    EXPECT_EQ("1234567890123456789", ipFileAddress("12345678901234567890123"));

    std::vector<ServerListEntry> entries;
    // A 16-bit count, then four 16-bit values for each server, low byte first: number, status,
    // load or hour, minute. 0x58, 2 reads as 0x0258 = 600. The final 0xEE lies behind the second
    // entry and is ignored.
    const uint8_t two[] = {2, 0, 1, 0, 0, 0, 0x58, 2, 0, 0, 9, 0, 3, 0, 9, 0, 5, 0, 0xEE};
    EXPECT_EQ(2, parseServerListAnswer(two, sizeof two, entries));
    ASSERT_EQ(2u, entries.size());
    EXPECT_EQ(600, entries[0].loadOrHour);
    EXPECT_EQ(9, entries[1].serverNo);
    EXPECT_EQ(5, entries[1].minute);
    // The two entries need 2 + 2 * 8 = 18 bytes; 17 are passed, and half an answer is refused as a
    // whole.
    EXPECT_EQ(SERVER_LIST_FAILED, parseServerListAnswer(two, sizeof two - 2, entries));  // cut short
    // Read as a signed value this count is -3, which must not pass as 65533 entries.
    const uint8_t negative[] = {0xFD, 0xFF};
    EXPECT_EQ(SERVER_LIST_FAILED, parseServerListAnswer(negative, 2, entries));
    const uint8_t tooMany[] = {0x58, 0x02};  // 600
    EXPECT_EQ(SERVER_LIST_FAILED, parseServerListAnswer(tooMany, 2, entries));
    // No servers is a valid answer and differs from a failed one; the window shows another text
    // for each.
    const uint8_t none[] = {0, 0};
    EXPECT_EQ(0, parseServerListAnswer(none, 2, entries));

    // An address that fills its 30 bytes has no ending zero, so the given length has to bound the
    // read.
    const std::string thirty(30, '7');
    EXPECT_EQ(thirty, parseServerAddress(reinterpret_cast<const uint8_t*>(thirty.data()), 30));
    // A zero ends the text early. Unlike the word from ip.txt, the blank inside is kept, as an
    // address here is a host and a port.
    const uint8_t zeroEnded[] = {'1', ' ', '2', 0, '9'};
    EXPECT_EQ("1 2", parseServerAddress(zeroEnded, sizeof zeroEnded));
}

TEST(LoginExchangeBytes, StatusAndNameTexts) {
    // Entries are number, status, load or hour, minute. With status 0 a load of 600 is still plain
    // and 601 is busy. With status 3 the last two fields are an opening time padded to two digits,
    // and hour 24 drops it. An unknown status has no text.
    struct Case {
        ServerListEntry entry;
        const char* text;
    } cases[] = {
        {{1, 0, 600, 0}, "사용가능"},
        {{1, 0, 601, 0}, "사용가능(Busy)"},
        {{1, 1, 0, 0}, "점검중"},
        {{1, 2, 0, 0}, "서버가 꽉 찼습니다."},
        {{1, 3, 9, 5}, "점검중 OPEN(09:05)"},
        {{1, 3, 24, 0}, "점검중"},
        {{1, 7, 0, 0}, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(cp(c.text), serverStatusText(c.entry)) << c.text;
    EXPECT_FALSE(serverSelectable({1, 7, 0, 0}));
    LoginServerSettings s;
    s.realms[0] = "first";
    s.realms[9] = "tenth";
    // Server numbers start at 1 and realms at 0, so server 10 takes realms[9]. Number 11 gets the
    // generic word and its number instead.
    EXPECT_EQ("1. first", serverNameText(1, s));
    EXPECT_EQ("10. tenth", serverNameText(10, s));
    EXPECT_EQ(cp("서버") + "    11", serverNameText(11, s));
}

TEST_F(LoginTest, SlideShowsTheSecondLogoAt202AndTheTermsAt224) {
    makeWindow();
    window->getView()->draw();  // the view's frame runs the first step: state 1, the first look
    EXPECT_EQ(2, window->loginState());
    EXPECT_EQ(326, window->bottomHalf()->getPosition().y);
    EXPECT_FALSE(window->termsPanel()->isVisible());
    while (window->slideOffset() < 200) window->step();
    EXPECT_EQ(0, window->logo()->getTexturePos().x);
    // One step moves the slide by two pixels, so this is the very step from 200 to 202 that swaps
    // the logo's cut.
    window->step();
    EXPECT_EQ(202, window->slideOffset());
    EXPECT_EQ(494, window->logo()->getTexturePos().x);
    EXPECT_EQ(-202, window->topHalf()->getPosition().y);
    while (window->loginState() == 2) window->step();
    // State 2 is over at 224, but the panels appear only in the following step, which is why one
    // more is run below.
    EXPECT_EQ(224, window->slideOffset());
    EXPECT_FALSE(window->termsPanel()->isVisible());
    window->step();
    EXPECT_TRUE(window->termsPanel()->isVisible());
    EXPECT_TRUE(window->agreementPanel()->isVisible());
    // The bottom half rests at 326 + 222 = 548; the slide counter, at 224, is not its distance.
    EXPECT_EQ(548, window->bottomHalf()->getPosition().y);
    EXPECT_EQ(cp("7. OPEN베타 중에는 아이템의 보상 및 캐릭터의 손실분이 발생이"),
              window->termsLine(13)->getText());
    EXPECT_EQ(4, window->loginState());
}

TEST_F(LoginTest, AgreeThenEmptyIdAndEmptyPasswordPopUpAndEnterWorksAgain) {
    // The peer has to listen before the window starts to fetch anything from it.
    startPeer({server(1, 0)});
    makeWindow();
    ASSERT_TRUE(stepUntil(4));
    clickAgree();
    EXPECT_EQ(5, window->loginState());
    // After the agreement the screen steps from 5 to 6, and only then can the login panel be used.
    ASSERT_TRUE(stepUntil(6));
    EXPECT_TRUE(window->loginPanel()->isVisible());
    EXPECT_FALSE(window->agreementPanel()->isVisible());
    EXPECT_EQ(16, window->idBox()->maxLength_);
    EXPECT_EQ(16, window->passwordBox()->maxLength_);

    window->idBox()->setText("");
    // The key alone does not settle the outcome: the window checks the boxes by the end of the
    // next step(), so each try is a key and a step.
    key(Vantrel::KEY_ENTER);
    window->step();
    EXPECT_EQ(6, window->loginState());
    EXPECT_EQ(cp("아이디를 입력해야 합니다."), popupText());
    // Hidden again so that the text checked after the next Enter belongs to that try.
    window->popup()->setVisible(false);

    window->idBox()->setText("demo");
    window->passwordBox()->setText("");
    key(Vantrel::KEY_ENTER);
    window->step();
    EXPECT_EQ(6, window->loginState());
    EXPECT_EQ(cp("패스워드를 입력해야 합니다."), popupText());
    window->popup()->setVisible(false);

    window->passwordBox()->setText("pw");
    key(Vantrel::KEY_ENTER);
    window->step();
    // With both boxes filled the same key leads on to state 9, the fetch of the server list, so
    // the earlier refusals left nothing locked.
    EXPECT_EQ(9, window->loginState());
    EXPECT_FALSE(window->loginPanel()->isVisible());
}

TEST_F(LoginTest, ListShowsEveryStatusTextAndOnlyAnOpenServerIsTaken) {
    // The arguments are number, status, load or hour, and minute, so the rows run through the
    // different status texts in list order.
    startPeer({server(1, 0, 600), server(2, 0, 601), server(3, 1), server(4, 2), server(5, 3, 9, 5),
               server(12, 3, 24)});
    makeWindow();
    loginToList();
    ASSERT_EQ(6, window->serverCount());
    const char* texts[] = {"사용가능",           "사용가능(Busy)", "점검중", "서버가 꽉 찼습니다.",
                           "점검중 OPEN(09:05)", "점검중"};
    for (int i = 0; i < 6; ++i) {
        EXPECT_TRUE(window->rowButton(i)->isVisible()) << i;
        EXPECT_EQ(cp(texts[i]), window->rowStatus(i)->getText()) << i;
    }
    EXPECT_EQ("1. realm0", window->rowName(0)->getText());
    // The name goes by the server's number, 12, and not by its row, 5.
    EXPECT_EQ(cp("서버") + "    12", window->rowName(5)->getText());
    for (int i = 6; i < LoginWindow::ROWS; ++i) EXPECT_FALSE(window->rowButton(i)->isVisible()) << i;

    clickRow(3);  // full
    // A click on a full server leaves the list as it is, in state 12.
    EXPECT_EQ(12, window->loginState());
    clickRow(0);
    EXPECT_EQ(13, window->loginState());
    // What is stored is the server's number from the list, not the row index 0.
    EXPECT_EQ(1, GameState::instance().server());
    ASSERT_TRUE(stepUntil(15));
    EXPECT_EQ("127.0.0.1 5001", window->gameServerAddress());
    // Empties the recorded calls, so the check at the end sees only what the next step queues.
    services.take();
    window->step();
    EXPECT_EQ(16, window->loginState());
    ASSERT_EQ(1u, port.connections.size());
    // ID, password and address reach the network together, separated by tabs, with the address
    // just as the login server sent it.
    EXPECT_EQ("demo\tdemo1234\t127.0.0.1 5001", port.connections[0]);
    EXPECT_EQ(1, port.opened);
    EXPECT_FALSE(window->connectingPanel()->isVisible());
    // The step that connects also queues the delayed command that ends a login left without an
    // answer: 30000 ms, command 10001.
    EXPECT_EQ(std::vector<std::string>{"queue 30000 10001"}, services.take());
}

TEST_F(LoginTest, EmptyListMeansMaintenanceAndThirteenServersShowTenRows) {
    startPeer({});
    makeWindow();
    loginToList();
    EXPECT_EQ(0, window->serverCount());
    EXPECT_EQ(cp("모든서버가 점검중입니다."), popupText());

    std::vector<TestServer::DemoServer> many;
    for (int i = 1; i <= 13; ++i) many.push_back(server(i, 0));
    startPeer(many);
    // The old window is destroyed before its successor is built, so the two never run side by side
    // against the new peer.
    window.reset();
    makeWindow();
    loginToList();
    // The count keeps all thirteen servers although only ten rows can show them; code that walks
    // the rows must stop at ROWS.
    EXPECT_EQ(13, window->serverCount());
    for (int i = 0; i < LoginWindow::ROWS; ++i) EXPECT_TRUE(window->rowButton(i)->isVisible()) << i;
    EXPECT_EQ("10. realm9", window->rowName(9)->getText());
}

// Each broken answer ends in the failure text (list) or the failed panel (address), a silent server
// by the workers' timeout, and the screen can ask again.
TEST_F(LoginTest, MisbehavingLoginServerEndsInAFailureWithinTheTimeout) {
    // Two servers, so that the second part can click row 1 and recognise a good list by its count.
    startPeer({server(1, 0), server(2, 0)});
    for (TestServer::LoginFault fault :
         {TestServer::LoginFault::COUNT_600, TestServer::LoginFault::COUNT_MINUS_3,
          TestServer::LoginFault::COUNT_CUT_SHORT, TestServer::LoginFault::LIST_CUT_SHORT,
          TestServer::LoginFault::SILENCE}) {
        SCOPED_TRACE(static_cast<int>(fault));
        peer->setFault(fault);
        // Each fault meets a fresh window, so no state from the previous failure can produce the
        // expected text.
        window.reset();
        makeWindow();
        loginToList();  // a silent server is left only by the workers' timeout
        EXPECT_EQ(SERVER_LIST_FAILED, window->serverCount());
        EXPECT_EQ(cp("서버와 연결을 실패하였습니다."), popupText());
        EXPECT_FALSE(window->rowButton(0)->isVisible());
    }
    for (TestServer::LoginFault fault :
         {TestServer::LoginFault::SILENCE, TestServer::LoginFault::ADDRESS_EMPTY}) {
        SCOPED_TRACE(static_cast<int>(fault));
        // The list is fetched from a well-behaved peer first; the fault is set only afterwards, so
        // that just the address fetch runs into it.
        peer->setFault(TestServer::LoginFault::NONE);
        window.reset();
        makeWindow();
        loginToList();
        ASSERT_EQ(2, window->serverCount());
        peer->setFault(fault);
        clickRow(1);
        // A failed address fetch falls back to the list state and does not go on to 15, so no
        // connection is opened.
        ASSERT_TRUE(stepUntil(12));
        EXPECT_TRUE(window->failedPanel()->isVisible());
        EXPECT_FALSE(window->connectingPanel()->isVisible());
        EXPECT_TRUE(port.connections.empty());
        // Its button fetches the list again.
        peer->setFault(TestServer::LoginFault::NONE);
        // The panel is 340 x 190 and centred, its button starts at (120, 136) within it, and the
        // extra 5 pixels land inside the button.
        click(GamePanel::centerX(340) + 120 + 5, GamePanel::centerY(190) + 136 + 5);
        EXPECT_EQ(9, window->loginState());
        ASSERT_TRUE(stepUntil(12));
        EXPECT_EQ(2, window->serverCount());
    }
}

TEST_F(LoginTest, ThirtyByteAddressAndARefusedAddress) {
    startPeer({server(1, 0)});
    makeWindow();
    loginToList();
    peer->setFault(TestServer::LoginFault::ADDRESS_30_BYTES);
    clickRow(0);
    ASSERT_TRUE(stepUntil(15));
    // All 30 bytes are kept. The usable address is the first 14 characters, and what follows it is
    // not cut off here.
    EXPECT_EQ(30u, window->gameServerAddress().size());
    EXPECT_EQ("127.0.0.1 5001", window->gameServerAddress().substr(0, 14));

    // The network refuses the text: a failed fetch, not a connection left to the 30 s timer.
    port.refuse = true;
    window->step();
    // The step that hands the address over also sees the refusal, and goes to 11 in place of 16.
    EXPECT_EQ(11, window->loginState());
    EXPECT_TRUE(window->failedPanel()->isVisible());
    EXPECT_EQ(0, port.opened);
}

TEST_F(LoginTest, IpFileTakesItsFirstWordAndAnEmptyOneFails) {
    startPeer({server(1, 0)});
    settings.defaultAddress = "10.255.255.1";  // unreachable: only ip.txt may lead to the peer
    { std::ofstream(settings.ipFile) << "127.0.0.1 the login server\n"; }
    // The stream above lives in its own block, so the file is written out and closed before the
    // window reads it.
    makeWindow();
    loginToList();
    EXPECT_EQ(1, window->serverCount());

    { std::ofstream(settings.ipFile) << "   \n"; }
    window.reset();
    makeWindow();
    loginToList();
    EXPECT_EQ(SERVER_LIST_FAILED, window->serverCount());

    // No file: the setting.
    std::filesystem::remove(settings.ipFile);
    settings.defaultAddress = "127.0.0.1";
    // A new window is made for each case, so that the file and the setting are looked up again.
    window.reset();
    makeWindow();
    loginToList();
    EXPECT_EQ(1, window->serverCount());
}

TEST_F(LoginTest, ServerListButtonIsIgnoredFromTheAddressFetchOn) {
    startPeer({server(1, 0)});
    makeWindow();
    loginToList();
    // The state is set directly, without a run through the login, so only the button's own check
    // of the state is tested. In state 12 the same click starts a new fetch.
    for (int state : {10, 13, 14, 15, 16}) {
        window->setLoginState(state);
        clickServerList();
        EXPECT_EQ(state, window->loginState());
    }
    window->setLoginState(12);
    clickServerList();
    EXPECT_EQ(9, window->loginState());
}

TEST_F(LoginTest, WrongIdRestartsTheSlideAndAServerFaultKeepsTheFirstLook) {
    startPeer({server(1, 0)});
    makeWindow();
    loginToList();
    clickRow(0);
    ASSERT_TRUE(stepUntil(16));

    // The reply brings back the first look, with both halves at their starting places and the
    // server list hidden, yet the state stays at 16.
    window->onLoginReply(205);
    EXPECT_EQ(16, window->loginState());
    EXPECT_EQ(cp("장애"), popupText());
    EXPECT_EQ(0, window->topHalf()->getPosition().y);
    EXPECT_EQ(326, window->bottomHalf()->getPosition().y);
    EXPECT_FALSE(window->serverPanel()->isVisible());
    EXPECT_TRUE(window->logo()->isVisible());

    window->onLoginReply(202);
    EXPECT_EQ(1, window->loginState());
    EXPECT_EQ(cp("아이디"), popupText());
    // The first step only leaves state 1, and the second moves the slide by its first two pixels.
    window->step();
    window->step();
    EXPECT_EQ(2, window->slideOffset());
}

// Every reply code the login window may be handed, with the demo data's notice table: the text it
// shows and whether the screen starts over (the others keep the waiting state). The refused password never
// stays in its box.
TEST_F(LoginTest, EachLoginReplyCodeShowsItsDemoNoticeAndEmptiesThePassword) {
    // The table is built from the same text as the demo data and entered under the name the game
    // reads, so a changed notice there has to be changed in the cases below as well.
    std::ifstream in(std::string(ZERATH_SOURCE_DIR) + "/tools/mkdata/demo/errorinfo.txt", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    std::vector<uint8_t> table;
    std::string error;
    ASSERT_TRUE(MkData::buildTable("errorinfo", text.str(), table, &error)) << error;
    addEntry("data/script/errorinfo.zerath", table);
    struct Case {
        int code;
        const char* shown;  // UTF-8; empty: no notice
        bool startsOver;
    };
    // Codes without a notice are listed too, since they must still empty the password box and
    // leave the state alone.
    const Case cases[] = {
        {16, "이미 접속 중인 계정입니다.", false},
        {200, "아이디나 비밀번호가 틀렸습니다.", false},
        {201, "아이디나 비밀번호가 틀렸습니다.", false},
        {204, "접속이 거부되었습니다.", false},
        {205, "서버에 장애가 발생했습니다.", false},
        {206, "이미 접속 중인 계정입니다.", false},
        {207, "접속이 거부되었습니다.", false},
        {208, "", false},
        {209, "서버에 연결할 수 없습니다.", false},
        {0, "", false},
        {10, "", false},
        // Last: the screen stays in the state these leave it in.
        {202, "등록되지 않은 아이디입니다.", true},
        {203, "비밀번호가 틀렸습니다.", true},
    };
    startPeer({server(1, 0)});
    makeWindow();
    loginToList();
    clickRow(0);
    ASSERT_TRUE(stepUntil(16));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // Without this a code that shows nothing would still find the notice of the code before
        // it.
        window->popup()->setVisible(false);
        // Filled anew for every code, because each reply empties the box and a later check would
        // otherwise pass on its own.
        window->passwordBox()->setText("demo1234");
        const int before = window->loginState();
        window->onLoginReply(c.code);
        EXPECT_EQ(cp(c.shown), popupText());
        EXPECT_EQ(c.startsOver ? 1 : before, window->loginState());
        EXPECT_EQ("", window->passwordBox()->getText());
    }
}

// Silence after the login request: the 30 s command ends the screen in the login error, and an
// accepted login is left for loading.
TEST_F(LoginTest, ThirtySecondsWithoutAnAcceptedLoginEndInTheLoginError) {
    ScreenServices::install(nullptr);  // the real delayed-command queue, on the fake clock
    // The queue is shared by the whole program, so commands left by earlier tests are dropped
    // before this one counts on its timing.
    DelayedCommandQueue::instance().clearDelayedEffects();
    startPeer({server(1, 0)});
    makeWindow();
    loginToList();
    clickRow(0);
    ASSERT_TRUE(stepUntil(16));
    GameState::instance().reset();
    // The state is put to loading first, so that both the change to the error and, later, its
    // absence can be seen.
    GameState::instance().setState(STATE_LOAD);

    // Due commands go from the queue through the poster to this window, so the timeout takes the
    // same path as any other command.
    LoginWindowPoster poster;
    poster.window = window.get();
    // A command fires only after its delay has passed: at exactly 30000 ms nothing happens, one
    // millisecond later it does.
    clock.advance(30000);
    DelayedCommandQueue::instance().fireDueEffects(clock.now, poster);
    EXPECT_EQ(0, port.stopped);
    clock.advance(1);
    DelayedCommandQueue::instance().fireDueEffects(clock.now, poster);
    EXPECT_EQ(1, port.stopped);
    EXPECT_EQ(STATE_ERROR, GameState::instance().state());
    EXPECT_EQ(ERR_LOGIN, GameState::instance().error());

    // Back to loading for the second half: the same end command now arrives after an accepted
    // login and must not turn the state into the error.
    GameState::instance().setState(STATE_LOAD);
    window->onLoginAccepted();
    Vantrel::Event end(0, Vantrel::EVENT_COMMAND, ExitPanel::COMMAND_END_LOOP, 0, 0, 0, 0);
    window->handleEvent(&end);
    EXPECT_EQ(STATE_LOAD, GameState::instance().state());
    // The game state is shared between tests, so it is not left in loading.
    GameState::instance().reset();
}

TEST_F(LoginTest, RememberedIdFillsTheBoxAndFocusesThePassword) {
    ASSERT_TRUE(OptionSettings::instance().saveId("keeper"));
    // Drops the values held in memory, so the window has to get the id back from what was saved.
    options.reset();
    makeWindow();
    EXPECT_EQ("keeper", window->idBox()->getText());
    EXPECT_TRUE(window->rememberBox()->isChecked());
    // With the id already there, the password is the next thing to type, so the focus goes there.
    EXPECT_TRUE(window->passwordBox()->hasFocus());
    EXPECT_FALSE(window->idBox()->hasFocus());

    // Unticked, the login button stores no id.
    ASSERT_TRUE(stepUntil(4));
    clickAgree();
    ASSERT_TRUE(stepUntil(6));
    window->rememberBox()->setChecked(false);
    // 548 is where the bottom half rests after the slide; the login button starts 64 pixels below
    // that, and 5 more land inside it.
    click(456 + 5, 548 + 64 + 5);
    EXPECT_EQ(7, window->loginState());
    // Read back from storage once more: the id saved earlier is gone, so an unticked box also
    // removes an old one.
    options.reset();
    EXPECT_EQ("", options.id());

    window.reset();
    makeWindow();
    // With nothing remembered the focus starts in the ID box instead.
    EXPECT_TRUE(window->idBox()->hasFocus());
    EXPECT_FALSE(window->rememberBox()->isChecked());
}

}  // namespace

namespace {

// Both boxes take 16 bytes: the 17th character typed is refused, and Tab moves the focus, which
// empties the box that gains it.
TEST_F(LoginTest, BoxesTakeSixteenBytesAndTabMovesTheFocus) {
    makeWindow();
    ASSERT_TRUE(window->idBox()->hasFocus());
    // Twenty letters are typed and the first sixteen stay. refresh() follows before the box is
    // read, so that it shows what was typed.
    for (char c : std::string("abcdefghijklmnopqrst")) Vantrel::ImeInput::instance().onChar(c);
    Vantrel::ImeInput::instance().refresh();
    EXPECT_EQ("abcdefghijklmnop", window->idBox()->getText());
    key(Vantrel::KEY_TAB);
    EXPECT_TRUE(window->passwordBox()->hasFocus());
    EXPECT_FALSE(window->idBox()->hasFocus());
    for (char c : std::string("0123456789012345678")) Vantrel::ImeInput::instance().onChar(c);
    Vantrel::ImeInput::instance().refresh();
    EXPECT_EQ(16u, window->passwordBox()->getText().size());
    // The second run of typing goes to the box with the focus alone and leaves the ID as it was.
    EXPECT_EQ("abcdefghijklmnop", window->idBox()->getText());
}

// The screenshot key takes one shot and is consumed, whatever box has the focus.
TEST_F(LoginTest, PrintScreenTakesOneScreenshot) {
    makeWindow();
    Vantrel::Event e(0, Vantrel::EVENT_KEY_DOWN, Vantrel::KEY_PRINT_SCREEN, 0, 1);
    // A true result means that the key goes no further, which the empty ID box confirms although
    // it has the focus.
    EXPECT_TRUE(window->handleEvent(&e));
    EXPECT_EQ(1, port.screenshots);
    EXPECT_EQ("", window->idBox()->getText());
}

}  // namespace
