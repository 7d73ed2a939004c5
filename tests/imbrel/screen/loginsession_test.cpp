// The whole login against the loopback servers of the demo script: the list and the address from the
// login server, then the game connection through the real network, the login request and the reply
// with the account's two characters, which ends the screen into loading.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "../../support/clientnetwork.h"
#include "../../support/waitfor.h"
#include "imbrel/effect/delayedcommands.h"
#include "imbrel/session/gamestate.h"
#include "imbrel/session/nethandler.h"
#include "loginfixture.h"
#include "tools/mkdata/demoscript.h"
#include "tools/testserver/gamepeer.h"
#include "tools/testserver/testserver.h"
#include "vantrel/gui/vgutextbox.h"
#include "vantrel/net/vnetsettings.h"
#include "vantrel/net/vnetwork.h"
#include "vantrel/runtime/vapplication.h"

using namespace logintest;

namespace {

struct StopCounter : SessionControl {
    int stops = 0;
    void stopEngine() override { ++stops; }
    void postCommand(intptr_t, intptr_t) override {}
    void queueCommand(uint32_t, int) override {}
};

// The real network and engine, except that the engine's stop is only counted.
struct NetworkLoginPort : LoginSessionPort {
    int stops = 0;
    void stopEngine() override { ++stops; }
    Platform::Window* platformWindow() override { return nullptr; }
};

class LoginSessionTest : public LoginTest {
protected:
    void SetUp() override {
        LoginTest::SetUp();
        openTestClientNetwork(&control);
    }
    void TearDown() override {
        closeTestClientNetwork();
        if (window) Vantrel::Application::instance().eventManager().remove(window.get());
        LoginTest::TearDown();
    }
    // The demo script's game server and the login server naming it; null when either failed.
    std::unique_ptr<TestServer::GamePeer> startDemoServers() {
        TestServer::DemoScript script;
        std::string error;
        if (!script.parse(MkData::writeDemoScript(MkData::demoAccount(), "127.0.0.1", 1), &error)) {
            ADD_FAILURE() << error;
            return nullptr;
        }
        auto game = std::make_unique<TestServer::GamePeer>(script);
        if (!game->start() || script.servers.empty()) return nullptr;
        std::vector<TestServer::DemoServer> servers = script.servers;
        servers[0].port = game->port();
        startPeer(servers);
        return game;
    }
    // The login window on the real network, registered as the screen registers it.
    void openWindow() {
        window = std::make_unique<LoginWindow>(settings, &networkPort);
        window->create();
        NetHandler::instance().setLoginWindow(window.get());
        Vantrel::Application::instance().eventManager().add(window.get());
    }

    StopCounter control;
    NetworkLoginPort networkPort;
};

TEST_F(LoginSessionTest, DemoAccountLogsInThroughBothServersAndGetsItsTwoCharacters) {
    TestServer::DemoScript script;
    std::string error;
    ASSERT_TRUE(script.parse(MkData::writeDemoScript(MkData::demoAccount(), "127.0.0.1", 1), &error))
        << error;
    TestServer::GamePeer game(script);
    ASSERT_TRUE(game.start());
    std::vector<TestServer::DemoServer> servers = script.servers;
    ASSERT_EQ(1u, servers.size());
    servers[0].port = game.port();
    startPeer(servers);

    window = std::make_unique<LoginWindow>(settings, &networkPort);
    window->create();
    NetHandler::instance().setLoginWindow(window.get());
    Vantrel::Application::instance().eventManager().add(window.get());
    loginToList("demo", "demo1234");
    ASSERT_EQ(1, window->serverCount());
    clickRow(0);
    ASSERT_TRUE(stepUntil(16));
    EXPECT_EQ("127.0.0.1 " + std::to_string(game.port()), window->gameServerAddress());

    const auto end =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(testwait::LOADED_MACHINE_MS);
    while (control.stops == 0 && std::chrono::steady_clock::now() < end) {
        Vantrel::Application::instance().drainEvents();
        window->step();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(1, control.stops);
    EXPECT_TRUE(window->loginAccepted());
    EXPECT_EQ(STATE_LOAD, GameState::instance().state());
    const CharacterList& list = NetHandler::instance().characters();
    EXPECT_STREQ("Hana", reinterpret_cast<const char*>(list.info[0]));
    EXPECT_STREQ("Mir", reinterpret_cast<const char*>(list.info[1]));
    TestServer::Login seen;
    ASSERT_TRUE(game.peer().waitForLogin(1000, &seen));
    EXPECT_TRUE(seen.valid);
    EXPECT_EQ(4, seen.type);
}

}  // namespace

namespace {

// A game server that greets and takes the login but never answers: the 30 s command, on the fake
// clock, ends the screen in the login error instead of leading into loading.
TEST_F(LoginSessionTest, SilenceAfterTheLoginRequestEndsInTheLoginErrorAtThirtySeconds) {
    ScreenServices::install(nullptr);  // the real delayed-command queue, on the fake clock
    DelayedCommandQueue::instance().clearDelayedEffects();
    TestServer::Peer game;
    ASSERT_TRUE(game.start());
    TestServer::DemoServer s = server(1, 0);
    s.port = game.port();
    startPeer({s});

    window = std::make_unique<LoginWindow>(settings, &networkPort);
    window->create();
    NetHandler::instance().setLoginWindow(window.get());
    Vantrel::Application::instance().eventManager().add(window.get());
    loginToList("demo", "demo1234");
    clickRow(0);
    ASSERT_TRUE(stepUntil(16));
    TestServer::Login seen;
    const auto end =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(testwait::LOADED_MACHINE_MS);
    while (!game.waitForLogin(10, &seen) && std::chrono::steady_clock::now() < end)
        Vantrel::Application::instance().drainEvents();
    ASSERT_TRUE(seen.valid) << seen.error;

    LoginWindowPoster poster;
    poster.window = window.get();
    clock.advance(30000);
    Vantrel::Application::instance().drainEvents();
    DelayedCommandQueue::instance().fireDueEffects(clock.now, poster);
    EXPECT_EQ(0, networkPort.stops);
    EXPECT_EQ(STATE_LOAD, GameState::instance().state());
    clock.advance(1);
    DelayedCommandQueue::instance().fireDueEffects(clock.now, poster);
    EXPECT_EQ(1, networkPort.stops);
    EXPECT_FALSE(window->loginAccepted());
    EXPECT_EQ(STATE_ERROR, GameState::instance().state());
    EXPECT_EQ(ERR_LOGIN, GameState::instance().error());
}

}  // namespace

namespace {

// A wrong password: the server's refusal restarts the screen from the slide, and its close of the
// connection afterwards is no error.
TEST_F(LoginSessionTest, WrongPasswordRestartsTheSlideWithoutAnError) {
    std::unique_ptr<TestServer::GamePeer> demo = startDemoServers();
    ASSERT_TRUE(demo);
    openWindow();
    loginToList("demo", "wrong");
    clickRow(0);
    ASSERT_TRUE(stepUntil(16));
    const auto end =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(testwait::LOADED_MACHINE_MS);
    while (
        (window->loginState() == 16 || Vantrel::Network::instance().status() != Vantrel::Network::CLOSED) &&
        std::chrono::steady_clock::now() < end) {
        Vantrel::Application::instance().drainEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(1, window->loginState());
    EXPECT_EQ(Vantrel::Network::CLOSED, Vantrel::Network::instance().status());
    Vantrel::Application::instance().drainEvents();
    EXPECT_EQ(STATE_LOAD, GameState::instance().state());
    EXPECT_EQ(0, control.stops);
    window->step();
    window->step();
    EXPECT_EQ(2, window->slideOffset());
}

}  // namespace

namespace {

// A password typed into its box: once the login went out, neither the box nor the text entry (which
// keeps the last typed text of whatever box it served) holds it, nor does the network object.
TEST_F(LoginSessionTest, TheTypedPasswordIsGoneFromTheScreenAndTheEntryAfterTheLogin) {
    static const char password[] = "demo1234";
    std::unique_ptr<TestServer::GamePeer> demo = startDemoServers();
    ASSERT_TRUE(demo);
    openWindow();
    ASSERT_TRUE(stepUntil(4));
    clickAgree();
    ASSERT_TRUE(stepUntil(6));
    window->idBox()->setText("demo");
    Vantrel::ImeInput& ime = Vantrel::ImeInput::instance();
    window->passwordBox()->gainFocus();
    for (const char* c = password; *c; ++c) {
        ime.onChar(*c);
        ime.refresh();
    }
    ASSERT_EQ(password, window->passwordBox()->getText());
    ASSERT_STREQ(password, ime.getText());
    key(Vantrel::KEY_ENTER);
    ASSERT_TRUE(stepUntil(12));
    clickRow(0);
    ASSERT_TRUE(stepUntil(16));
    const auto end =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(testwait::LOADED_MACHINE_MS);
    while (control.stops == 0 && std::chrono::steady_clock::now() < end) {
        Vantrel::Application::instance().drainEvents();
        window->step();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(window->loginAccepted());

    const std::string& box = window->passwordBox()->getText();
    EXPECT_TRUE(box.empty());
    EXPECT_EQ(nullptr, memmem(box.data(), box.capacity(), password, std::strlen(password)));
    EXPECT_EQ(nullptr, memmem(&ime, sizeof ime, password, std::strlen(password)));
    const Vantrel::Network& network = Vantrel::Network::instance();
    EXPECT_EQ(nullptr, memmem(&network, sizeof network, password, std::strlen(password)));
}

}  // namespace
