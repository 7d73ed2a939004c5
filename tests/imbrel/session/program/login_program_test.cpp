// The program's first minutes driven by input injected into its window, against the login and game
// servers of the demo script in this process: agree, id, Tab, password, Enter, the list, a click on
// the open server, the login with the typed account, then loading; on the demo data the select
// screen with both of the account's figures, each chosen by a click, and the start of the second;
// closing the window quits.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>

#include "../../../support/programrun.h"
#include "vantrel/image/vjpeg.h"

namespace {

using programrun::Frame;
using programrun::ProgramRun;
using programrun::waitFor;

class LoginProgramTest : public ::testing::Test {
protected:
    void SetUp() override { ZERATH_NEED_PROGRAM(); }
    // The program in a working folder without data (its own run folder), against the peers.
    ProgramRun::Options withoutData(const ProgramRun& run, const programrun::DemoPeers* peers) {
        ProgramRun::Options options;
        options.folder = run.dir();
        if (peers) options.loginPort = peers->login->basePort();
        return options;
    }
};

TEST_F(LoginProgramTest, InjectedInputLogsTheDemoAccountInAndClosingQuits) {
    programrun::DemoPeers peers;
    ASSERT_TRUE(peers.start({MkData::demoAccount()}));
    ProgramRun run("login_program");
    ASSERT_TRUE(run.start(withoutData(run, &peers))) << run.errText();
    ASSERT_TRUE(programrun::logIn(run, peers, "demo", "demo1234"));
    TestServer::Login seen;
    ASSERT_TRUE(peers.game->peer().waitForLogin(10000, &seen)) << run.errText();
    EXPECT_TRUE(seen.valid) << seen.error;
    EXPECT_EQ("demo", seen.id);
    EXPECT_EQ("demo1234", seen.password);

    // Loading and select follow; closing the window ends the program normally. The close may land
    // during loading, which ends its step first; a loaded machine takes long.
    XProbe::requestClose(run.window());
    EXPECT_EQ(0, run.waitExit(60000)) << run.errText();
}

// Where the select camera's list view shows the slots' figures, 15 units above their pads.
constexpr int SLOT0_X = 210, SLOT1_X = 370, SLOT_Y = 358;

// Pixels of a figure's class colour in the square of 120 around a slot's place: the demo's class 1
// wears red, class 2 blue.
int classPixels(const Frame& f, int cx, int cy, bool blue) {
    int n = 0;
    for (int y = cy - 60; y < cy + 60; ++y)
        for (int x = cx - 60; x < cx + 60; ++x) {
            const uint32_t p = f.at(x, y);
            const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            n += blue ? (b > 110 && b > r + 50 && b > g + 30) : (r > 110 && r > g + 50 && r > b + 50);
        }
    return n;
}

// Share of the pixels in a rectangle that are not near black (some channel above 24): the select
// scene's backdrop against the void.
double litShareIn(const Frame& f, int x0, int y0, int x1, int y1) {
    int lit = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const uint32_t p = f.at(x, y);
            lit += ((p >> 16) & 0xFF) > 24 || ((p >> 8) & 0xFF) > 24 || (p & 0xFF) > 24;
        }
    return static_cast<double>(lit) / ((x1 - x0) * (y1 - y0));
}

// A JPEG the program has finished writing: it ends with the end-of-image marker, which never stands
// inside the coded data. The program writes the file as it encodes the picture, so a look while it
// writes meets the first part of it, which decodes with the rest of the picture missing.
bool wholeJpeg(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in || in.tellg() < 4) return false;
    in.seekg(-2, std::ios::end);
    char end[2] = {};
    return in.read(end, 2) && static_cast<uint8_t>(end[0]) == 0xFF && static_cast<uint8_t>(end[1]) == 0xD9;
}

// A decoded JPEG (rows bottom-up, blue, green, red) as a frame.
Frame jpegFrame(const Vantrel::CJpeg& jpeg) {
    Frame f;
    if (!jpeg.picture()) return f;
    f.width = jpeg.width();
    f.height = jpeg.height();
    const size_t pitch = (static_cast<size_t>(f.width) * 3 + 3) / 4 * 4;
    for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x) {
            const unsigned char* p = jpeg.picture() + static_cast<size_t>(f.height - 1 - y) * pitch + x * 3;
            f.pixels.push_back(0xFF000000u | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0]);
        }
    return f;
}

// The info panel's name field, where a chosen character's name shows in white, as the shape of its
// text: the pixels more than half-way from the field's own colour (the median) to its brightest.
// Each choice fades the name in anew, an eighth of the way each drawn frame, which moves every text
// pixel by less than a colour tolerance would notice; the shape stays the same at any step of the
// fade, so a look mid-fade still tells which name stands there. No text, no shape.
std::vector<bool> nameShape(const Frame& f) {
    std::vector<int> sums;
    for (int y = 33; y < 51; ++y)
        for (int x = 50; x < 207; ++x) {
            const uint32_t p = f.at(x, y);
            sums.push_back(int((p >> 16) & 0xFF) + int((p >> 8) & 0xFF) + int(p & 0xFF));
        }
    std::vector<int> sorted = sums;
    std::sort(sorted.begin(), sorted.end());
    const int field = sorted[sorted.size() / 2], brightest = sorted.back();
    std::vector<bool> shape(sums.size(), false);
    if (brightest - field < 60) return shape;
    for (size_t i = 0; i < sums.size(); ++i) shape[i] = 2 * (sums[i] - field) > brightest - field;
    return shape;
}
// Two names of the demo differ in dozens of the shape's pixels; the same name in none or a few.
bool sameNameField(const Frame& a, const Frame& b) {
    const std::vector<bool> sa = nameShape(a), sb = nameShape(b);
    size_t differing = 0;
    for (size_t i = 0; i < sa.size(); ++i) differing += sa[i] != sb[i];
    return differing < 8;
}
bool nameShown(const Frame& f) {
    int bright = 0;
    for (int y = 35; y < 50; ++y)
        for (int x = 55; x < 135; ++x)
            bright += (f.at(x, y) & 0xFF) > 150 && ((f.at(x, y) >> 16) & 0xFF) > 150;
    return bright > 8;
}

// The same first minutes on the demo content set, through loading to the select screen: both of the
// account's figures stand at their slots, a click on each chooses it (the info panel shows its
// name), Print Screen keeps the picture, and the start button asks the game server for the second. Nothing
// reaches the error log on the way. The picture is drawn in software here: each step waits for what the
// screen shows.
TEST_F(LoginProgramTest, DemoDataFromLoginToSelectLeavesTheErrorLogEmpty) {
    programrun::DemoPeers peers;
    ASSERT_TRUE(peers.start({MkData::demoAccount()}));
    ASSERT_GE(peers.script.accounts.front().characters.size(), 2u);
    ProgramRun run("login_program_demo");
    // The run's own empty error log: nothing from an earlier test of this program counts. Screenshots
    // go to a folder the program never creates.
    const std::string data = programrun::demoDataFolder();
    std::ofstream(data + "/error.log", std::ios::trunc).close();
    std::filesystem::remove_all(data + "/screenshot");
    std::filesystem::create_directories(data + "/screenshot");
    ASSERT_TRUE(run.start(peers.login->basePort())) << run.errText();
    ASSERT_TRUE(programrun::logIn(run, peers, "demo", "demo1234"));

    // Loading, then the select camera's glide to the list: both figures come to their places.
    Frame select;
    const bool standing = waitFor(
        [&] {
            select = run.grab();
            return classPixels(select, SLOT0_X, SLOT_Y, false) > 800 &&
                   classPixels(select, SLOT1_X, SLOT_Y, true) > 800;
        },
        300000, 1000);
    run.keep(select, "select");
    ASSERT_TRUE(standing) << "the two figures never stood at their slots (picture kept in " << run.dir()
                          << " with ZERATH_KEEP_RUN=1)\n"
                          << run.errText();
    // Behind the figures the list view shows the yard, not a black void: right of the two figures,
    // below the info panel's height and above the bottom bar, where nothing but the scene's
    // background is drawn.
    EXPECT_GT(litShareIn(select, 600, 180, 1000, 700), 0.9) << "the select scene has no backdrop";

    // Each click chooses its figure: the info panel shows its name, the other's in turn. Choosing is
    // idempotent, so a click whose effect has not shown is repeated (a slow frame may still be on its
    // way with the pointer's old place).
    auto choose = [&](int x, auto shows) {
        Frame now;
        waitFor(
            [&] {
                run.clickAt(x, SLOT_Y);
                return waitFor([&] { return shows(now = run.grab()); }, 5000, 200);
            },
            60000, 0);
        // The name may still be fading in when it first shows: the chosen picture is the one whose name
        // field stands still between two looks.
        Frame before = now;
        waitFor(
            [&] {
                now = run.grab();
                const bool still = shows(now) && sameNameField(before, now);
                before = now;
                return still;
            },
            30000, 500);
        return now;
    };
    const Frame first = choose(SLOT0_X, [](const Frame& f) { return nameShown(f); });
    run.keep(first, "first_chosen");
    ASSERT_TRUE(nameShown(first)) << "a click on slot 0's figure showed no name\n" << run.errText();
    auto otherName = [&](const Frame& f) { return nameShown(f) && !sameNameField(first, f); };
    const Frame second = choose(SLOT1_X, otherName);
    run.keep(second, "second_chosen");
    ASSERT_TRUE(otherName(second)) << "a click on slot 1's figure did not change the name\n" << run.errText();
    // Print Screen writes what the screen shows: a JPEG of the whole window with slot 1's figure.
    // Another press only adds another picture of the same screen.
    std::string shot;
    EXPECT_TRUE(waitFor(
        [&] {
            run.press("Print");
            return waitFor(
                [&] {
                    for (const auto& f : std::filesystem::directory_iterator(data + "/screenshot"))
                        if (f.path().extension() == ".jpg" && wholeJpeg(f.path())) shot = f.path().string();
                    return !shot.empty();
                },
                10000);
        },
        60000, 0))
        << "no screenshot";
    if (!shot.empty()) {
        Vantrel::CJpeg jpeg;
        ASSERT_TRUE(jpeg.decode(shot.c_str())) << shot;
        const Frame picture = jpegFrame(jpeg);
        run.keep(picture, "screenshot");
        EXPECT_EQ(picture.width, 1024);
        EXPECT_EQ(picture.height, 768);
        // The chosen figure raises its arms out of the square; its legs stay there.
        EXPECT_GT(classPixels(picture, SLOT0_X, SLOT_Y, false), 300) << "slot 0's figure in the screenshot";
        EXPECT_GT(classPixels(picture, SLOT1_X, SLOT_Y, true), 300) << "slot 1's figure in the screenshot";
    }
    auto sameAs = [](const Frame& chosen) {
        return [&chosen](const Frame& f) { return sameNameField(f, chosen); };
    };
    const Frame firstAgain = choose(SLOT0_X, sameAs(first));
    run.keep(firstAgain, "first_again");
    EXPECT_TRUE(sameNameField(firstAgain, first)) << "slot 0 again";
    const Frame secondAgain = choose(SLOT1_X, sameAs(second));
    run.keep(secondAgain, "second_again");
    EXPECT_TRUE(sameNameField(secondAgain, second)) << "slot 1 again";

    std::optional<TestServer::Request> startRequest;
    waitFor(
        [&] {
            run.clickAt(224 + 232 + 56, 768 - 58 + 7 + 20);  // start
            startRequest = peers.game->await(1, 9, 3000);
            return startRequest.has_value();
        },
        60000, 0);
    ASSERT_TRUE(startRequest) << "no start request from the select screen\n" << run.errText();
    EXPECT_TRUE(startRequest->valid) << startRequest->error;
    ASSERT_FALSE(startRequest->payload.empty());
    EXPECT_EQ(1, startRequest->payload[0]) << "the start names the chosen slot 1";

    // The start leads on into the world, where closing the window asks first; the test ends the
    // program itself when it is still there (the run without data checks closing).
    XProbe::requestClose(run.window());
    run.waitExit(20000);
    EXPECT_EQ("", ProgramRun::fileText(data + "/error.log"));
}

// Last in this program: it ends the private X server the other tests use.
TEST_F(LoginProgramTest, EndsWhenItsDisplayGoes) {
    ProgramRun run("login_program_display");
    ASSERT_TRUE(run.start(withoutData(run, nullptr))) << run.errText();
    XProbe::stopPrivateServer();
    // Xlib's own answer, exit(), left the program waiting on the lost display in its exit handlers.
    EXPECT_EQ(1, run.waitExit(60000)) << run.errText();
    EXPECT_NE(std::string::npos, run.errText().find("the X display connection was lost")) << run.errText();
}

}  // namespace
