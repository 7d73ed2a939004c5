/*
 * Sets up what a login window needs to run inside a test and drives it by its state numbers. A
 * test calls startPeer first, because that stores the peer's port base in the settings, then
 * builds the window, then moves it along with stepUntil and the click and key helpers, which hand
 * events straight to the window. The window's requests land in the port object, and a poster
 * brings delayed commands back in as events. The option settings and the registry path outlive a
 * single test, so TearDown clears both.
 */
#pragma once
// The login screen against the loopback login server: a window built on the recording device, a
// peer with the servers a test names, a settings set pointing at the peer, and a port that records
// what the window asks of the game connection.
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "imbrel/character/optionsettings.h"
#include "imbrel/effect/delayedcommands.h"
#include "imbrel/screen/loginwindow.h"
#include "imbrel/screen/noticepanels.h"
#include "platform/pcodepage.h"
#include "platform/registry.h"
#include "screenfixture.h"
#include "tools/mkdata/mkdata_lib.h"
#include "tools/testserver/loginpeer.h"
#include "vantrel/gui/vgutextbox.h"
#include "vantrel/runtime/vinput.h"

namespace logintest {

// Hands each delayed command to the login window as the event queue would.
struct LoginWindowPoster : CommandPoster {
    LoginWindow* window = nullptr;
    void postCommand(intptr_t command, intptr_t, intptr_t, intptr_t, intptr_t) override {
        Vantrel::Event e(0, Vantrel::EVENT_COMMAND, command, 0, 0, 0, 0);
        if (window) window->handleEvent(&e);
    }
};

struct RecordingLoginPort : LoginSessionPort {
    std::vector<std::string> connections;
    int opened = 0;
    int stopped = 0;
    bool refuse = false;
    bool setConnection(const std::string& text) override {
        connections.push_back(text);
        // The text is recorded before the answer, so a refused connection still shows up in the
        // list.
        return !refuse;
    }
    void openConnection() override { ++opened; }
    void stopEngine() override { ++stopped; }
    Platform::Window* platformWindow() override { return nullptr; }
    int screenshots = 0;
    void takeScreenshot() override { ++screenshots; }
};

inline TestServer::DemoServer server(int number, int status, int loadOrHour = 0, int minute = 0) {
    TestServer::DemoServer s;
    s.number = number;
    s.status = status;
    s.loadOrHour = loadOrHour;
    s.minute = minute;
    s.host = "127.0.0.1";
    s.port = 5000 + number;
    return s;
}

inline std::string cp(const char* utf8) {
    return Platform::utf8ToCp949(utf8);
}

class LoginTest : public screentest::ScreenTest {
protected:
    void SetUp() override {
        screentest::ScreenTest::SetUp();
        char pattern[] = "/tmp/zerath-login-XXXXXX";
        // mkdtemp writes the final name into its argument, so the pattern has to be a writable
        // array and not a string literal.
        ASSERT_NE(nullptr, mkdtemp(pattern));
        dir = pattern;
        Platform::Registry::instance().setPath(dir + "/settings.reg");
        options.reset();
        // Registers a pointer to this fixture's own member, so TearDown must unset it before the
        // fixture is destroyed.
        setOptionSettings(&options);
        std::vector<uint8_t> table;
        std::string error;
        ASSERT_TRUE(MkData::buildTable("errorinfo",
                                       "[record]\nid = 1001\ntext = \"아이디\"\n"
                                       "[record]\nid = 1005\ntext = \"장애\"\n",
                                       table, &error))
            << error;
        addEntry("data/script/errorinfo.zerath", table);
        settings.defaultAddress = "127.0.0.1";
        settings.timeoutMs = 400;
        settings.ipFile = dir + "/ip.txt";
        for (int i = 0; i < REALM_COUNT; ++i) settings.realms[i] = "realm" + std::to_string(i);
    }
    void TearDown() override {
        // The window goes first, while the peer and the option settings it was running with still
        // exist.
        window.reset();
        peer.reset();
        setOptionSettings(nullptr);
        Platform::Registry::instance().setPath("");
        std::filesystem::remove_all(dir);
        screentest::ScreenTest::TearDown();
    }

    void startPeer(std::vector<TestServer::DemoServer> servers) {
        peer = std::make_unique<TestServer::LoginServerPeer>(std::move(servers), 0);
        // A failed ASSERT only leaves this helper, not the calling test. The base port is read
        // once the peer has started.
        ASSERT_TRUE(peer->start());
        settings.portBase = peer->basePort();
    }
    void makeWindow() {
        window = std::make_unique<LoginWindow>(settings, &port);
        window->create();
    }
    // Steps until the state is reached; the workers' states wait on the real clock, bounded.
    // Steps the screen until it reaches `state`; the limit only matters on a loaded machine.
    bool stepUntil(int state) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (window->loginState() != state) {
            if (std::chrono::steady_clock::now() >= deadline) {
                ADD_FAILURE() << "the login screen never reached state " << state << ", stays in "
                              << window->loginState();
                return false;
            }
            window->step();
            // These two states wait on a worker, so the loop yields for a millisecond. In other
            // states it steps without pausing.
            if (window->loginState() == 10 || window->loginState() == 14)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    void click(int x, int y) {
        window->updateTransform();
        Vantrel::Event e(0, Vantrel::EVENT_MOUSE_CLICK, x, y, 1, 0);
        window->handleEvent(&e);
    }
    void key(int code) {
        Vantrel::Event e(0, Vantrel::EVENT_KEY_DOWN, code, 0, 1);
        window->handleEvent(&e);
    }
    // From the slide to the server list shown, with the given id and password.
    void loginToList(const char* id = "demo", const char* password = "demo1234") {
        // State 4 waits for the agreement, 6 takes the id and password, and 12 shows the list.
        ASSERT_TRUE(stepUntil(4));
        clickAgree();
        ASSERT_TRUE(stepUntil(6));
        window->idBox()->setText(id);
        window->passwordBox()->setText(password);
        key(Vantrel::KEY_ENTER);
        ASSERT_TRUE(stepUntil(12));
    }
    void clickAgree() { click(356 + 40 + 5, 531 + 82 + 5); }
    // Rows are 31 pixels apart: row 0 is clicked at y 167, row 2 at y 229, both at x 289.
    void clickRow(int i) { click(270 + 9 + 10, 85 + 82 + 31 * i - 5 + 5); }
    void clickServerList() { click(456 + 5, 548 - 3 + 5); }
    std::string popupText() const {
        const ErrorPanel* p = window->popup();
        // A hidden panel reads as empty, so text left from an earlier message is not mistaken for
        // a current one.
        return p->isVisible() && p->label() ? p->label()->getText() : std::string();
    }

    std::string dir;
    OptionSettings options;
    LoginServerSettings settings;
    // Declared before the window, which keeps a pointer to it, so it is destroyed after it.
    RecordingLoginPort port;
    std::unique_ptr<TestServer::LoginServerPeer> peer;
    std::unique_ptr<LoginWindow> window;
};

}  // namespace logintest
