// A start that ends in an error (a damaged archive, a second copy) tells the player in boxes that are
// seen even where the desktop's own box cannot open: the client's own window shows each in turn,
// drawn, and waits for its OK (a key, then a click on the button) before the program ends with
// status 1. A login that ends in an error does the same over the game's window.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "../../../support/programrun.h"
#include "platform/instance.h"
#include "vantrel/runtime/vapplication.h"

namespace {

using programrun::Frame;
using programrun::ProgramRun;
using programrun::waitFor;

// "오류" and "안내", the two boxes' captions, as the window titles carry them.
const std::string ERROR_TITLE = "\xEC\x98\xA4\xEB\xA5\x98";
const std::string NOTICE_TITLE = "\xEC\x95\x88\xEB\x82\xB4";

// The program's viewable window of the title, 0 while there is none.
unsigned long boxOf(ProgramRun& run, const std::string& title) {
    for (unsigned long w : XProbe::findWindows(title))
        if (XProbe::windowPid(w) == static_cast<unsigned long>(run.pid()) && XProbe::viewable(w)) return w;
    return 0;
}

// The box's picture once something is drawn in it.
Frame drawnBox(unsigned long box) {
    Frame f;
    waitFor(
        [&] {
            if (!XProbe::grab(box, f.pixels, f.width, f.height)) return false;
            for (uint32_t p : f.pixels)
                if (p != f.pixels[0]) return true;
            return false;
        },
        60000);
    return f;
}

// A port of this machine where nobody listens: one the system gave out and took back.
uint16_t closedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof at;
    uint16_t port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&at), &size) == 0)
        port = ntohs(at.sin_port);
    if (fd >= 0) ::close(fd);
    return port;
}

class ErrorBoxProgramTest : public ::testing::Test {
protected:
    void SetUp() override { ZERATH_NEED_PROGRAM(); }
};

// The error box, then the notice: each drawn, waiting with the program still there, and gone after
// its OK (Enter for the first, a click on the button for the second).
void answerBoxes(ProgramRun& run) {
    struct Box {
        const std::string& title;
        uint32_t band;  // the colour along its top: red for the error, blue for the notice
        bool byClick;   // OK by a click on the button, else by Enter
    };
    const Box boxes[] = {{ERROR_TITLE, 0xC0282D, false}, {NOTICE_TITLE, 0x2D5FB4, true}};
    for (const Box& b : boxes) {
        SCOPED_TRACE(b.byClick ? "the notice" : "the error");
        unsigned long box = 0;
        ASSERT_TRUE(waitFor([&] { return run.ended() || (box = boxOf(run, b.title)) != 0; }, 90000))
            << "no box came\n"
            << run.errText();
        ASSERT_NE(box, 0u) << "the program ended without showing the box, status " << run.exitCode() << "\n"
                           << run.errText();
        const Frame picture = drawnBox(box);
        ASSERT_GT(picture.width, 0) << "the box was never drawn";
        run.keep(picture, b.byClick ? "notice" : "error");
        EXPECT_EQ(picture.at(picture.width / 2, 1) & 0xFFFFFF, b.band);
        int ink = 0;
        for (uint32_t p : picture.pixels)
            ink += (p & 0xFF) < 0x50 && ((p >> 8) & 0xFF) < 0x50 && ((p >> 16) & 0xFF) < 0x50;
        EXPECT_GT(ink, 300) << "no text in the box";
        // The box waits: the program is still there with it.
        EXPECT_TRUE(run.running());
        if (b.byClick) {
            // The single button stands centred above the bottom margin: a point on its face left of
            // the label.
            const int x = picture.width / 2 - 30, y = picture.height - 32;
            ASSERT_EQ(picture.at(x, y) & 0xFFFFFF, 0xDCDCDCu) << "no button face at " << x << ", " << y;
            int ox = 0, oy = 0;
            ASSERT_TRUE(XProbe::windowOrigin(box, ox, oy));
            XProbe::moveTo(ox + x, oy + y);
            XProbe::button(1, true);
            XProbe::button(1, false);
        } else {
            // No focus given from here: without a window manager the box takes the keyboard itself.
            XProbe::keyBySym("Return", true);
            XProbe::keyBySym("Return", false);
        }
        XProbe::sync();
        // The next box may be given the same window id once the first is gone: its title tells them
        // apart.
        EXPECT_TRUE(waitFor(
            [&] { return run.ended() || !XProbe::viewable(box) || XProbe::windowTitle(box) != b.title; },
            90000))
            << "the box stayed after its OK";
    }
}

TEST_F(ErrorBoxProgramTest, AFailedStartIsToldInTheClientsOwnBoxesAndEndsAfterTheirOk) {
    struct Case {
        const char* name;
        // Makes the start fail: called with the run before its launch.
        std::function<void(ProgramRun&)> prepare;
        // What standard error names as the cause.
        const char* cause;
    };
    // Held by this process for the second copy's run: the program finds its lock taken.
    Platform::InstanceLock held;
    const Case cases[] = {
        {"a damaged archive",
         [](ProgramRun& run) {
             // An index that is there and is no index: the start ends before any window.
             std::ofstream(run.dir() + "/data.inf", std::ios::binary) << "this is not an archive index";
         },
         "data.inf"},
        {"a second copy",
         [&](ProgramRun& run) {
             const std::string folder = run.dir() + "/run";
             const char* old = std::getenv("XDG_RUNTIME_DIR");
             const std::string saved = old ? old : "";
             setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
             EXPECT_TRUE(held.acquire(Vantrel::Application::INSTANCE_NAME)) << held.failure();
             if (old)
                 setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
             else
                 unsetenv("XDG_RUNTIME_DIR");
         },
         "already running"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramRun run("error_box");
        c.prepare(run);
        ProgramRun::Options options;
        options.folder = run.dir();
        // Boxes that are shown, not written to standard error; and the client's own on every machine:
        // a desktop whose box opens would show that one instead.
        options.environment = {{"ZERATH_HEADLESS", ""}, {"ZERATH_MESSAGE_BOX", "window"}};
        ASSERT_TRUE(run.launch(options));
        answerBoxes(run);
        EXPECT_EQ(run.waitExit(90000), 1) << run.errText();
        // Standard error keeps both messages and names the cause.
        const std::string err = run.errText();
        EXPECT_NE(err.find("[message box] " + ERROR_TITLE + ": "), std::string::npos) << err;
        EXPECT_NE(err.find(c.cause), std::string::npos) << err;
        EXPECT_NE(err.find("[message box] " + NOTICE_TITLE + ": "), std::string::npos) << err;
        held.release();
    }
}

// A login server that hands out a game server's address where nobody listens (a wrong port): the
// login ends in the login error's two boxes, and each answers Enter or Esc while the game's window
// holds the keyboard (the player clicked it), as the README says.
TEST_F(ErrorBoxProgramTest, TheLoginErrorsBoxesAnswerTheirKeysWhileTheGameWindowHasTheKeyboard) {
    std::string error;
    TestServer::DemoScript script;
    ASSERT_TRUE(script.parse(MkData::writeDemoScript(MkData::demoAccount(), "127.0.0.1", 1), &error))
        << error;
    std::vector<TestServer::DemoServer> servers = script.servers;
    ASSERT_FALSE(servers.empty());
    servers[0].port = closedPort();
    ASSERT_NE(servers[0].port, 0);
    TestServer::LoginServerPeer login(servers, 0);
    ASSERT_TRUE(login.start());

    ProgramRun run("wrong_port");
    ProgramRun::Options options;
    options.loginPort = login.basePort();
    options.environment = {{"ZERATH_HEADLESS", ""}, {"ZERATH_MESSAGE_BOX", "window"}};
    ASSERT_TRUE(run.start(options)) << run.errText();

    // Agree, the id and the password, Enter: until the server list is asked for.
    const int listed = login.answered();
    ASSERT_TRUE(waitFor(
        [&] {
            run.clickAt(356 + 40 + 20, 531 + 82 + 15);
            for (int i = 0; i < 2; ++i) {
                run.clickAt(i == 0 ? 440 : 618, 586);
                run.press("BackSpace", 16);
                run.type(i == 0 ? "demo" : "demo1234");
            }
            run.press("Return");
            return waitFor([&] { return login.answered() > listed; }, 20000);
        },
        300000, 0))
        << run.errText();
    // The first server's row until the address is asked for; the connection then fails.
    const int asked = login.answered();
    ASSERT_TRUE(waitFor(
        [&] {
            run.clickAt(270 + 9 + 100, 85 + 82 - 5 + 10);
            return waitFor([&] { return login.answered() > asked || boxOf(run, ERROR_TITLE) != 0; }, 5000);
        },
        120000, 0))
        << run.errText();
    run.keep(run.grab(), "refused");

    const struct {
        const std::string& title;
        const char* key;
    } boxes[] = {{ERROR_TITLE, "Return"}, {NOTICE_TITLE, "Escape"}};
    for (const auto& b : boxes) {
        SCOPED_TRACE(b.key);
        unsigned long box = 0;
        ASSERT_TRUE(waitFor([&] { return run.ended() || (box = boxOf(run, b.title)) != 0; }, 90000))
            << run.errText();
        ASSERT_NE(box, 0u) << "no box, status " << run.exitCode() << "\n" << run.errText();
        // The player clicks the game's window: the keyboard is the game window's, the box stays up.
        XProbe::focus(run.window());
        XProbe::sync();
        XProbe::keyBySym(b.key, true);
        XProbe::keyBySym(b.key, false);
        XProbe::sync();
        EXPECT_TRUE(waitFor(
            [&] { return run.ended() || !XProbe::viewable(box) || XProbe::windowTitle(box) != b.title; },
            60000))
            << "the box stayed after " << b.key;
    }
    EXPECT_EQ(run.waitExit(90000), 1) << run.errText();
}

}  // namespace
