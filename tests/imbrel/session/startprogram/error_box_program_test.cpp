// A start that ends in an error (a damaged archive, a second copy) tells the player in boxes that are
// seen whatever the desktop has: the client's own window shows each in turn, drawn with the client's
// fonts, and waits for its OK (a key, then a click on the button) before the program ends with
// status 1; SIGTERM ends it with a box open. A login that ends in an error does the same over the
// game's window.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "../../../support/programrun.h"
#include "platform/instance.h"
#include "platform/pfont.h"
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

// Whether the picture shows `text` as the face draws it: every pixel the glyphs cover fully is dark
// there and every pixel they leave bare is light, at some place of the picture (a few pixels of
// slack for the blend of the edges). The glyphs stand side by side on one baseline.
bool showsText(const Frame& f, const Platform::FontFace& face, const std::u32string& text) {
    std::vector<Platform::GlyphBitmap> glyphs(text.size());
    int width = 0, top = 0, bottom = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (!face.render(text[i], &glyphs[i])) return false;
        width += glyphs[i].advance;
        top = std::max(top, glyphs[i].top);
        bottom = std::max(bottom, glyphs[i].height - glyphs[i].top);
    }
    const int height = top + bottom;
    // 1 fully covered, 0 bare, -1 an edge that may go either way.
    std::vector<int> mask(static_cast<size_t>(width * height), 0);
    int pen = 0;
    for (const Platform::GlyphBitmap& g : glyphs) {
        for (int y = 0; y < g.height; ++y)
            for (int x = 0; x < g.width; ++x) {
                const int mx = pen + g.left + x, my = top - g.top + y;
                if (mx < 0 || mx >= width || my < 0 || my >= height) continue;
                const uint8_t c = g.coverage[static_cast<size_t>(y * g.width + x)];
                int& m = mask[static_cast<size_t>(my * width + mx)];
                if (c >= 200)
                    m = 1;
                else if (c > 40 && m == 0)
                    m = -1;
            }
        pen += g.advance;
    }
    int inked = 0;
    for (int m : mask) inked += m == 1;
    if (inked < 20) return false;
    const auto dark = [&](int x, int y) {
        const uint32_t p = f.at(x, y);
        return ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) < 3 * 0x80;
    };
    for (int oy = 0; oy + height <= f.height; ++oy)
        for (int ox = 0; ox + width <= f.width; ++ox) {
            int wrong = 0;
            for (int y = 0; y < height && wrong <= inked / 20; ++y)
                for (int x = 0; x < width && wrong <= inked / 20; ++x) {
                    const int m = mask[static_cast<size_t>(y * width + x)];
                    if (m >= 0 && dark(ox + x, oy + y) != (m == 1)) ++wrong;
                }
            if (wrong <= inked / 20) return true;
        }
    return false;
}

// A folder of core fonts an X server serves: one face of the medium, upright, normal-width kind a
// desktop's box asks for, in the Unicode and the Latin-1 registry, with the printable ASCII.
std::string coreFontFolder(const std::string& dir) {
    std::filesystem::create_directories(dir);
    std::ofstream index(dir + "/fonts.dir");
    index << "2\n";
    for (const char* registry : {"iso10646-1", "iso8859-1"}) {
        const std::string name = std::string("-zerath-box-medium-r-normal--12-120-75-75-c-60-") + registry;
        const std::string file = std::string("box-") + registry + ".bdf";
        index << file << " " << name << "\n";
        std::ofstream bdf(dir + "/" + file);
        bdf << "STARTFONT 2.1\nFONT " << name << "\nSIZE 12 75 75\nFONTBOUNDINGBOX 6 12 0 -2\n"
            << "STARTPROPERTIES 3\nFONT_ASCENT 10\nFONT_DESCENT 2\nDEFAULT_CHAR 32\nENDPROPERTIES\n"
            << "CHARS 95\n";
        for (int c = 32; c < 127; ++c) {
            bdf << "STARTCHAR c" << c << "\nENCODING " << c
                << "\nSWIDTH 500 0\nDWIDTH 6 0\nBBX 6 12 0 -2\nBITMAP\n";
            for (int row = 0; row < 12; ++row)
                bdf << (c == 32 || row == 0 || row == 11 ? "00" : "78") << "\n";
            bdf << "ENDCHAR\n";
        }
        bdf << "ENDFONT\n";
    }
    return dir;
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
        // The start of the notice's text: what the player can do.
        std::string help;
    };
    // Held by this process for the second copy's run: the program finds its lock taken.
    Platform::InstanceLock held;
    const Case cases[] = {
        {"a damaged archive",
         [](ProgramRun& run) {
             // An index that is there and is no index: the start ends before any window.
             std::ofstream(run.dir() + "/data.inf", std::ios::binary) << "this is not an archive index";
         },
         "data.inf",
         "제라스의 데이터 파일이 손상되어 읽을 수 없습니다.\n제라스를 받은 폴더에서 scripts/run 을 실행하면\n"
         "데이터를 다시 만든 뒤에 제라스를 시작합니다."},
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
         "already running", "제라스는 한 번에 하나만 실행할 수 있습니다."},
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
        EXPECT_NE(err.find("[message box] " + NOTICE_TITLE + ": " + c.help), std::string::npos) << err;
        held.release();
    }
}

// Without a choice in the environment the box is the client's own on an X server with core fonts
// (where the desktop's box would open and draw the Hangul in whatever font the server has) as on one
// with only its built-in font (where the desktop's cannot open): its Korean stands in the client's
// face. SIGTERM with the box open ends the program.
TEST_F(ErrorBoxProgramTest, TheBoxDrawsItsKoreanInTheClientsFaceOnAnyServerAndEndsOnSigterm) {
    Platform::FontFace face;
    // The interface's plain face at the box's text size.
    ASSERT_TRUE(face.open("NanumGothic", 80, 14));
    // "데이터로드에", of the load error's line.
    const std::u32string word = U"\uB370\uC774\uD130\uB85C\uB4DC\uC5D0";
    const std::string fonts = coreFontFolder("/tmp/zerath_core_fonts_" + std::to_string(::getpid()));
    const struct {
        const char* name;
        std::vector<std::string> serverArguments;
    } servers[] = {
        {"core fonts", {"-fp", fonts + ",built-ins"}},
        {"built-in fonts only", {"-fp", "built-ins"}},
    };
    for (const auto& server : servers) {
        SCOPED_TRACE(server.name);
        XProbe::disconnect();
        XProbe::stopPrivateServer();
        ASSERT_TRUE(XProbe::startPrivateServer(server.serverArguments));
        XProbe::setAutoRepeat(false);
        ProgramRun run("box_fonts");
        std::ofstream(run.dir() + "/data.inf", std::ios::binary) << "this is not an archive index";
        ProgramRun::Options options;
        options.folder = run.dir();
        options.environment = {{"ZERATH_HEADLESS", ""}};
        ASSERT_TRUE(run.launch(options));
        unsigned long box = 0;
        ASSERT_TRUE(waitFor([&] { return run.ended() || (box = boxOf(run, ERROR_TITLE)) != 0; }, 90000))
            << "no box of the program came\n"
            << run.errText();
        ASSERT_NE(box, 0u) << "the program ended without showing the box, status " << run.exitCode() << "\n"
                           << run.errText();
        Frame picture;
        EXPECT_TRUE(waitFor(
            [&] {
                picture = drawnBox(box);
                return showsText(picture, face, word);
            },
            60000))
            << "the box does not show its Korean in the client's face";
        run.keep(picture,
                 std::string("box_") + (server.serverArguments[1] == "built-ins" ? "builtin" : "core"));
        ASSERT_TRUE(run.signal(SIGTERM));
        EXPECT_EQ(run.waitExit(90000), 1) << "the program stayed with its box after SIGTERM\n"
                                          << run.errText();
    }
    std::filesystem::remove_all(fonts);
    XProbe::disconnect();
    XProbe::stopPrivateServer();
    XProbe::startPrivateServer();
    XProbe::setAutoRepeat(false);
}

// Where the client's own box cannot open (fontconfig knows no face of the interface's family), the
// desktop's box stands in on an X server with core fonts; SIGTERM with it open ends the program at
// once, status 1, before the notice's box.
TEST_F(ErrorBoxProgramTest, TheDesktopsBoxStandsInOnlyWithoutTheClientsFaceAndEndsOnSigterm) {
    const std::string fonts = coreFontFolder("/tmp/zerath_core_fonts_" + std::to_string(::getpid()));
    XProbe::disconnect();
    XProbe::stopPrivateServer();
    ASSERT_TRUE(XProbe::startPrivateServer({"-fp", fonts + ",built-ins"}));
    XProbe::setAutoRepeat(false);
    {
        ProgramRun run("desktop_box");
        std::ofstream(run.dir() + "/data.inf", std::ios::binary) << "this is not an archive index";
        const std::string noFonts = run.dir() + "/fonts.conf";
        std::ofstream(noFonts) << "<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n";
        ProgramRun::Options options;
        options.folder = run.dir();
        options.environment = {{"ZERATH_HEADLESS", ""}, {"FONTCONFIG_FILE", noFonts}};
        ASSERT_TRUE(run.launch(options));
        ASSERT_TRUE(waitFor(
            [&] {
                if (run.ended()) return true;
                if (run.errText().find("trying the desktop's box") == std::string::npos) return false;
                for (unsigned long w : XProbe::findWindows(ERROR_TITLE))
                    if (XProbe::viewable(w)) return true;
                return false;
            },
            90000))
            << run.errText();
        ASSERT_TRUE(run.running()) << "the program ended without the desktop's box, status " << run.exitCode()
                                   << "\n"
                                   << run.errText();
        ASSERT_TRUE(run.signal(SIGTERM));
        EXPECT_EQ(run.waitExit(90000), 1) << "the program stayed with the desktop's box after SIGTERM\n"
                                          << run.errText();
        EXPECT_EQ(run.errText().find("[message box] " + NOTICE_TITLE), std::string::npos) << run.errText();
    }
    std::filesystem::remove_all(fonts);
    XProbe::disconnect();
    XProbe::stopPrivateServer();
    XProbe::startPrivateServer();
    XProbe::setAutoRepeat(false);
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
        EXPECT_TRUE(XProbe::stackedAbove(box, run.window())) << "the box opened behind the game's window";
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
