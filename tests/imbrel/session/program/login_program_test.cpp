// The program's first minutes driven by input injected into its window, against the login and game
// servers of the demo script in this process: agree, id, Tab, password, Enter, the list, a click on
// the open server, the login with the typed account, then loading; closing the window quits.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "platform/registry.h"
#include "tools/mkdata/demoscript.h"
#include "tools/mkdata/mkdata_lib.h"
#include "tools/testserver/gamepeer.h"
#include "tools/testserver/loginpeer.h"
#include "tools/vfs/vfs_lib.h"
#include "tools/xprobe/xprobe.h"

namespace {

constexpr const char* PROGRAM_KEY = "Software\\Quorvane\\Zerath";

std::string loginProgramPath() {
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "zerath").string();
}

class LoginProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(loginProgramPath())) GTEST_SKIP() << "the program is not built here";
        if (!XProbe::available()) GTEST_SKIP() << "no X display";
        char pattern[] = "/tmp/zerath_login_program_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        std::filesystem::create_directories(dir_ + "/config");
        std::filesystem::create_directories(dir_ + "/run");
    }
    void TearDown() override {
        if (pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
    }
    void start() {
        pid_ = fork();
        if (pid_ == 0) {
            if (chdir(dir_.c_str()) != 0) _exit(126);
            unsetenv("WAYLAND_DISPLAY");
            unsetenv("SDL_VIDEODRIVER");
            setenv("XDG_CONFIG_HOME", (dir_ + "/config").c_str(), 1);
            setenv("XDG_RUNTIME_DIR", (dir_ + "/run").c_str(), 1);
            setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
            // A machine without a sound card still opens the null device: no sound line in the log.
            setenv("ALSOFT_DRIVERS", "null", 0);
            FILE* err = std::freopen((dir_ + "/err").c_str(), "w", stderr);
            FILE* out = std::freopen((dir_ + "/out").c_str(), "w", stdout);
            (void)err;
            (void)out;
            const std::string path = loginProgramPath();
            execl(path.c_str(), path.c_str(), "windowed", static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    int waitExit(int ms) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }
    unsigned long waitForWindow() {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < end) {
            unsigned long w = XProbe::findWindow("Zerath");
            int cw = 0, ch = 0;
            if (w != 0 && XProbe::windowSize(w, cw, ch) && cw == 1024 && ch == 768) return w;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return 0;
    }
    void clickAt(int x, int y) {
        XProbe::moveTo(originX_ + x, originY_ + y);
        XProbe::sync();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        XProbe::button(1, true);
        XProbe::sync();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        XProbe::button(1, false);
        XProbe::sync();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    // Waits until the rectangle of the window shows the same picture over a second (five looks
    // 250 ms apart) and that picture is not of one colour (the window before its first frame).
    bool waitForStill(unsigned long window, int x, int y, int w, int h, int timeoutMs) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        std::vector<uint32_t> last;
        int same = 0;
        while (std::chrono::steady_clock::now() < end) {
            std::vector<uint32_t> now = XProbe::pixels(window, x, y, w, h);
            const bool varied = !now.empty() && std::any_of(now.begin(), now.end(),
                                                            [&now](uint32_t p) { return p != now.front(); });
            same = varied && now == last ? same + 1 : 0;
            if (same >= 4) return true;
            last = std::move(now);
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
        return false;
    }
    void press(const char* sym) {
        XProbe::keyBySym(sym, true);
        XProbe::sync();
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        XProbe::keyBySym(sym, false);
        XProbe::sync();
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    void type(const std::string& text) {
        for (char c : text) press(std::string(1, c).c_str());
    }
    // The demo content set in the program's working folder, with the login server's address and the
    // error log beside it, as scripts/run lays it out.
    void layOutDemoData() {
        std::string error;
        ASSERT_TRUE(
            MkData::buildFolder(std::string(ZERATH_SOURCE_DIR) + "/tools/mkdata/demo", dir_ + "/src", &error))
            << error;
        ASSERT_TRUE(VfsTool::pack(dir_ + "/src", dir_, &error)) << error;
        std::filesystem::remove_all(dir_ + "/src");
        std::ofstream(dir_ + "/ip.txt") << "127.0.0.1\n";
        std::ofstream(dir_ + "/error.log");
        std::filesystem::create_directories(dir_ + "/screenshot");
    }
    std::string fileText(const std::string& name) {
        std::ifstream in(dir_ + "/" + name);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    std::string errText() {
        std::ifstream in(dir_ + "/err");
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }

    std::string dir_;
    pid_t pid_ = -1;
    int originX_ = 0, originY_ = 0;
};

TEST_F(LoginProgramTest, InjectedInputLogsTheDemoAccountInAndClosingQuits) {
    TestServer::DemoScript script;
    std::string error;
    ASSERT_TRUE(script.parse(MkData::writeDemoScript(MkData::demoAccount(), "127.0.0.1", 1), &error))
        << error;
    TestServer::GamePeer game(script);
    ASSERT_TRUE(game.start());
    std::vector<TestServer::DemoServer> servers = script.servers;
    ASSERT_FALSE(servers.empty());
    servers[0].port = game.port();
    TestServer::LoginServerPeer loginServer(servers, 0);
    ASSERT_TRUE(loginServer.start());

    Platform::Registry settings;
    settings.setPath(dir_ + "/config/zerath/settings.reg");
    ASSERT_TRUE(settings.writeString(PROGRAM_KEY, "devpass", "windowed"));
    ASSERT_TRUE(settings.writeDword(PROGRAM_KEY, "portbase", loginServer.basePort()));

    start();
    const unsigned long window = waitForWindow();
    ASSERT_NE(window, 0u) << errText();
    ASSERT_TRUE(XProbe::windowOrigin(window, originX_, originY_));
    XProbe::focus(window);
    // The opening slide is 112 frames and the terms take no input before it ends. Its frames are drawn
    // by the software renderer: with the other tests of a landing drawing at the same time, 4 s was
    // seen too short three times in a row (the clicks and keys went to the slide).
    std::this_thread::sleep_for(std::chrono::seconds(10));

    clickAt(356 + 40 + 20, 531 + 82 + 15);  // agree
    type("demo");
    press("Tab");
    type("demo1234");
    press("Return");
    const auto listed = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (loginServer.answered() < 1 && std::chrono::steady_clock::now() < listed)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_GE(loginServer.answered(), 1) << "the server list was never asked for\n" << errText();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    clickAt(270 + 9 + 100, 85 + 82 - 5 + 10);  // the first server's row
    TestServer::Login seen;
    ASSERT_TRUE(game.peer().waitForLogin(10000, &seen)) << errText();
    EXPECT_TRUE(seen.valid) << seen.error;
    EXPECT_EQ("demo", seen.id);
    EXPECT_EQ("demo1234", seen.password);

    // Loading and select follow; closing the window ends the program normally.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    XProbe::requestClose(window);
    // The close may land during loading, which ends its step first; a loaded machine takes long.
    EXPECT_EQ(0, waitExit(60000)) << errText();
}

// The same first minutes on the demo content set, through loading to the select screen with the
// account's two figures: a click on slot 0's figure chooses it and the start button asks the game
// server for that slot. Nothing reaches the error log on the way. The picture is drawn in software
// here and the slide's 112 frames take seconds: each step waits for what the screen shows.
TEST_F(LoginProgramTest, DemoDataFromLoginToSelectLeavesTheErrorLogEmpty) {
    layOutDemoData();
    TestServer::DemoScript script;
    std::string error;
    ASSERT_TRUE(script.parse(MkData::writeDemoScript(MkData::demoAccount(), "127.0.0.1", 1), &error))
        << error;
    ASSERT_GE(script.accounts.front().characters.size(), 2u);
    TestServer::GamePeer game(script);
    ASSERT_TRUE(game.start());
    std::vector<TestServer::DemoServer> servers = script.servers;
    ASSERT_FALSE(servers.empty());
    servers[0].port = game.port();
    TestServer::LoginServerPeer loginServer(servers, 0);
    ASSERT_TRUE(loginServer.start());

    Platform::Registry settings;
    settings.setPath(dir_ + "/config/zerath/settings.reg");
    ASSERT_TRUE(settings.writeString(PROGRAM_KEY, "devpass", "windowed"));
    ASSERT_TRUE(settings.writeDword(PROGRAM_KEY, "portbase", loginServer.basePort()));

    start();
    const unsigned long window = waitForWindow();
    ASSERT_NE(window, 0u) << errText();
    ASSERT_TRUE(XProbe::windowOrigin(window, originX_, originY_));
    XProbe::focus(window);
    // The halves slide past this column until the terms and the agree button stand.
    ASSERT_TRUE(waitForStill(window, 100, 0, 1, 768, 120000)) << errText();

    clickAt(356 + 40 + 55, 531 + 82 + 19);  // agree
    type("demo");
    press("Tab");
    type("demo1234");
    press("Return");
    const auto listed = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (loginServer.answered() < 1 && std::chrono::steady_clock::now() < listed)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_GE(loginServer.answered(), 1) << "the server list was never asked for\n" << errText();
    // The rows come up on the next frames.
    ASSERT_TRUE(waitForStill(window, 270, 85, 483, 200, 20000)) << errText();
    clickAt(270 + 9 + 232, 85 + 82 - 5 + 10);  // the first server's row
    TestServer::Login seen;
    ASSERT_TRUE(game.peer().waitForLogin(20000, &seen)) << errText();
    EXPECT_TRUE(seen.valid) << seen.error;

    // Loading, then the select camera's glide: until slot 0's figure stands under the pointer, a
    // click there picks nothing and the start button only shows its notice. Loading the demo set
    // under a full test run's load takes minutes.
    std::optional<TestServer::Request> startRequest;
    const auto selecting = std::chrono::steady_clock::now() + std::chrono::seconds(300);
    while (!startRequest && std::chrono::steady_clock::now() < selecting && waitExit(1) == -1) {
        clickAt(210, 358);                           // slot 0's figure, 15 units above its pad
        clickAt(224 + 232 + 56, 768 - 58 + 7 + 20);  // start
        startRequest = game.await(1, 9, 700);
    }
    if (!startRequest) {
        // What the screen showed, kept where the test's folder does not go away.
        press("Print");
        std::this_thread::sleep_for(std::chrono::seconds(2));
        const std::string kept = ::testing::TempDir() + "login_program_screens";
        std::error_code ec;
        std::filesystem::copy(
            dir_ + "/screenshot", kept,
            std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing, ec);
        FAIL() << "no start request from the select screen; its picture in " << kept << "\n" << errText();
    }
    EXPECT_TRUE(startRequest->valid) << startRequest->error;
    ASSERT_FALSE(startRequest->payload.empty());
    EXPECT_EQ(0, startRequest->payload[0]) << "the start names slot 0";

    // The start leads on into the world, where closing the window asks first; the test ends the
    // program itself when it is still there (the run without data checks closing).
    XProbe::requestClose(window);
    waitExit(20000);
    EXPECT_EQ("", fileText("error.log"));
}

// Last in this program: it ends the private X server the other tests use.
TEST_F(LoginProgramTest, EndsWhenItsDisplayGoes) {
    Platform::Registry settings;
    settings.setPath(dir_ + "/config/zerath/settings.reg");
    ASSERT_TRUE(settings.writeString(PROGRAM_KEY, "devpass", "windowed"));

    start();
    ASSERT_NE(waitForWindow(), 0u) << errText();
    XProbe::stopPrivateServer();
    // Xlib's own answer, exit(), left the program waiting on the lost display in its exit handlers.
    EXPECT_EQ(1, waitExit(20000)) << errText();
    EXPECT_NE(std::string::npos, errText().find("the X display connection was lost")) << errText();
}

}  // namespace
