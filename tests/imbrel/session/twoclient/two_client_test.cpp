// Two real clients in the peer's shared world: B ("userc", Chan) enters first, A ("userb", Bom)
// after it, with a server notice sent between A's start and its world entry. The clients stay up
// for the whole suite, whose tests run in order and each pick up where the last one left the
// world: both see each other, B's picture changes where A stands; B walks and A's copy of it ends
// within a unit of where it stands; B goes back to its select screen and A sees B's copy go, B comes
// back and both see each other again, A's picture changing where B stands; A walks and B's copy
// follows; A's Korean line (against a committed picture of it in B's log), A's whisper, a notice
// and a ticker line reach B; B's pointer over A shows A's name on B's screen; H opens A's help
// window, which stays; A and B form a party through the developer's social console and A's whisper
// command reaches B; a right-drag turns A's view; A leaves and B sees it go, B's picture changing
// where A stood. Every
// step waits for its effect in the clients' state reports or pictures, and an action a slow frame
// may have missed is repeated only until its effect shows.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>

#include "../../../support/chatconsole.h"
#include "../../../support/multiclient.h"

namespace {

using multiclient::Area;
using multiclient::ClientState;
using multiclient::readState;
using multiclient::SeenActor;
using programrun::Frame;
using programrun::ProgramRun;
using programrun::waitFor;

// Ground where each player walks, away from the other: a click on another player picks it (a second
// one attacks) instead of walking. B goes ahead and to its right, away from A, who stands left of B
// and farther from the camera; B then goes back to its start through the select screen. A goes
// straight ahead, behind its own figure (which a click passes through without Shift): at the end
// B, back at its start with its camera as it was, still sees A in the open world.
constexpr int A_GROUND_X = 540, A_GROUND_Y = 280, B_GROUND_X = 800, B_GROUND_Y = 400;
// How far from the other player's screen point a walk's click stays: clear of its figure.
constexpr double CLICK_CLEARANCE = 150.0;

// The chat log's whisper tab, which puts the chat line into whisper mode ("name text").
constexpr int WHISPER_TAB_X = (1024 - 386) / 2 + 287 + 24, WHISPER_TAB_Y = 548 + 140 + 9;
// Where the committed picture of A's talk line lies on the screen: the chat log's newest row.
constexpr int TALK_LINE_X = 319, TALK_LINE_Y = 650;
// The system menu's "back to select" button (Esc opens the menu) and its question's OK.
constexpr int SELECT_BUTTON_X = 404 + 15 + 93, SELECT_BUTTON_Y = 282 + 30 + 20;
constexpr int SELECT_OK_X = 342 + 55 + 56, SELECT_OK_Y = 289 + 136 + 20;
// Around a player's screen point: the part judged standing still before a picture is compared
// (wide enough that a few pixels of an idle pose stay under the share), and the part compared.
constexpr int STILL_REACH = 16, PROBE_REACH = 4;

// A committed picture of this folder's reference/, in the grab's 0xRRGGBB; empty when unreadable.
Frame committedPicture(const std::string& name) {
    Frame picture;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    const std::string path =
        std::string(ZERATH_SOURCE_DIR) + "/tests/imbrel/session/twoclient/reference/" + name;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return picture;
    image.format = PNG_FORMAT_BGRA;
    std::vector<uint32_t> pixels(static_cast<size_t>(image.width) * image.height);
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return picture;
    for (uint32_t& p : pixels) p &= 0xFFFFFFu;
    picture.pixels = std::move(pixels);
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    return picture;
}

// How well the light text pixels of the screen at (x, y) cover those of the picture: the pixels
// light in both over the pixels light in either (1 the same letters, 0 none in common). The dark
// log behind the text would match an empty row almost everywhere; the letters alone tell.
double textOverlap(const Frame& screen, const Frame& picture, int x, int y) {
    auto light = [](uint32_t p) {
        return ((p >> 16) & 0xFF) > 128 && ((p >> 8) & 0xFF) > 128 && (p & 0xFF) > 128;
    };
    size_t both = 0, either = 0;
    for (int py = 0; py < picture.height; ++py)
        for (int px = 0; px < picture.width; ++px) {
            const bool a = light(screen.at(x + px, y + py)), b = light(picture.at(px, py));
            both += a && b;
            either += a || b;
        }
    return either == 0 ? 0.0 : static_cast<double>(both) / static_cast<double>(either);
}

std::string describe(const ProgramRun& run) {
    return "state report:\n" + run.stateText() + "error output:\n" + run.errText();
}

float distanceXZ(const SeenActor& a, const SeenActor& b) {
    return std::hypot(a.x - b.x, a.z - b.z);
}

// Whether the part judged around a screen point lies where the world shows: the in-game windows
// cover the screen's edges (the character's bars top left, the strip left, the map and clock top
// right, the chat log at the bottom's middle, the bar along the bottom).
bool inOpenWorld(int x, int y) {
    struct Box {
        int x0, y0, x1, y1;
    };
    static constexpr Box WINDOWS[] = {
        {0, 0, 296, 88}, {0, 88, 40, 483}, {889, 0, 1024, 257}, {319, 548, 705, 708}, {0, 690, 1024, 768},
    };
    const Area area = multiclient::around(x, y, STILL_REACH);
    if (area.x0 < 0 || area.y0 < 0 || area.x1 > 1024 || area.y1 > 768) return false;
    return std::none_of(std::begin(WINDOWS), std::end(WINDOWS), [&](const Box& w) {
        return area.x0 < w.x1 && w.x0 < area.x1 && area.y0 < w.y1 && w.y0 < area.y1;
    });
}

double changedAround(const Frame& a, const Frame& b, int x, int y) {
    const Area probe = multiclient::around(x, y, PROBE_REACH);
    return programrun::changedShare(a, b, probe.x0, probe.y0, probe.x1, probe.y1);
}

// Something is drawn at (x, y) of the watcher's picture that `before` (the place standing still) did
// not show: several grabs in a row differ from it there, however the figure's idle pose moves.
void expectDrawnAt(ProgramRun& watcher, const Frame& before, int x, int y, const std::string& keptAs) {
    const Frame drawn =
        multiclient::changedIn(watcher, before, multiclient::around(x, y, PROBE_REACH), 120000);
    watcher.keep(drawn.width > 0 ? drawn : watcher.grab(), keptAs);
    EXPECT_EQ(drawn.width, 1024) << "nothing drawn at " << x << ", " << y << " (the last look differs in "
                                 << changedAround(before, multiclient::grabDrawn(watcher), x, y) << ")\n"
                                 << describe(watcher);
}

// The world and both clients, made by the first test that needs them and kept to the suite's end.
struct TwoClients {
    multiclient::SharedWorld world;
    ProgramRun b{"two_client_b"}, a{"two_client_a"};
    int connectionA = 0, connectionB = 0;
    int32_t idA = 0, idB = 0;
    // B's pictures before A came, a little apart: where A will stand is not known yet.
    std::vector<Frame> alone;
    std::string entryNotice = multiclient::cp949("입장 공지");
    bool tried = false, entered = false;

    std::string requestNames(int connection) {
        std::string names = "requests:";
        for (const TestServer::Request& r : world.game().requests(connection))
            names += " " + std::to_string(r.group) + "/" + std::to_string(r.type);
        return names + "\n";
    }
};

class TwoClientTest : public ::testing::Test {
protected:
    static void TearDownTestSuite() { clients_.reset(); }

    void SetUp() override {
        ZERATH_NEED_PROGRAM();
        if (!clients_) clients_ = std::make_unique<TwoClients>();
        if (!clients_->tried) {
            clients_->tried = true;
            enterBoth(*clients_);
            clients_->entered = !HasFailure();
        }
        if (!clients_->entered) FAIL() << "the two clients are not both in the world";
    }

    // B enters and its picture is grabbed a few times; A enters with the entry notice on the way.
    static void enterBoth(TwoClients& c) {
        c.world.game().setEntryNotice(c.entryNotice);
        ASSERT_TRUE(c.world.start());
        c.connectionB = c.world.enter(c.b, "userc", "userc1234");
        ASSERT_NE(c.connectionB, 0);
        c.alone = multiclient::drawnFrames(c.b, 4, 180000, 3000);
        ASSERT_EQ(c.alone.size(), 4u) << "B's world was never drawn\n" << describe(c.b);
        c.b.keep(c.alone.back(), "b_alone");
        c.connectionA = c.world.enter(c.a, "userb", "userb1234", {c.b.window()});
        ASSERT_NE(c.connectionA, 0);
        c.idA = readState(c.a).player->id;
        c.idB = readState(c.b).player->id;
        ASSERT_NE(c.idA, c.idB);
    }

    static std::unique_ptr<TwoClients> clients_;
};

std::unique_ptr<TwoClients> TwoClientTest::clients_;

TEST_F(TwoClientTest, EachSeesTheOtherAndBsPictureChangesWhereAStands) {
    TwoClients& c = *clients_;
    // The notice that came between A's start and its world entry is on A's banner.
    EXPECT_TRUE(waitFor(
        [&] {
            const ClientState s = readState(c.a);
            return std::find(s.banner.begin(), s.banner.end(), c.entryNotice) != s.banner.end();
        },
        60000, 200))
        << describe(c.a);

    // A in B's view by its appearance (5/1), B in A's by the area snapshot (4/4).
    ClientState seenByB, seenByA;
    ASSERT_TRUE(waitFor([&] { return (seenByB = readState(c.b)).actor(c.idA) != nullptr; }, 60000, 200))
        << describe(c.b);
    EXPECT_TRUE(waitFor([&] { return (seenByA = readState(c.a)).actor(c.idB) != nullptr; }, 60000, 200))
        << describe(c.a);
    EXPECT_EQ(seenByB.actor(c.idA)->name, "Bom");
    if (const SeenActor* chan = seenByA.actor(c.idB)) {
        EXPECT_EQ(chan->name, "Chan");
    }

    // Where A stands in B's picture, the picture changed since A came: grab after grab differs
    // from a picture from before in which the place stood still (A's idle pose moves there, so the
    // place itself need not stand still).
    const ClientState now = readState(c.b);
    const SeenActor* at = now.actor(c.idA);
    ASSERT_NE(at, nullptr) << describe(c.b);
    ASSERT_GE(at->screenX, 0) << "A is behind B's camera";
    const Area place = multiclient::around(at->screenX, at->screenY, STILL_REACH);
    const Frame* before = multiclient::stillIn(c.alone, place);
    ASSERT_NE(before, nullptr) << "B's picture never stood still at " << at->screenX << ", " << at->screenY
                               << " before A came";
    expectDrawnAt(c.b, *before, at->screenX, at->screenY, "b_together");
}

// The walker clicks the ground at (x, y) of its window; once a stop of it away from its start (2/5
// kind 1) reached the peer, the watcher's copy of it stands within a unit of where the walker's own
// report puts it.
void walkAndFollow(TwoClients& c, ProgramRun& walker, int connection, int32_t walkerId, int32_t watcherId,
                   ProgramRun& watcher, int x, int y) {
    const ClientState before = readState(walker);
    ASSERT_TRUE(before.player.has_value()) << describe(walker);
    const SeenActor start = *before.player;
    if (const SeenActor* other = before.actor(watcherId)) {
        ASSERT_GT(std::hypot(other->screenX - x, other->screenY - y), CLICK_CLEARANCE)
            << "the other stands at the click";
    }
    // On a loaded machine a walk may stop where it began (the world program run meets it too): the
    // click is repeated until a stop (2/5 kind 1) lies away from the start.
    auto stoppedAway = [&] {
        for (const TestServer::Request& r : c.world.game().requests(connection)) {
            if (r.group != 2 || r.type != 5 || r.payload.size() != 20 || r.payload[0] != 1) continue;
            float stopX = 0, stopZ = 0;
            std::memcpy(&stopX, r.payload.data() + 8, 4);
            std::memcpy(&stopZ, r.payload.data() + 12, 4);
            if (std::hypot(stopX - start.x, stopZ - start.z) > 2.0f) return true;
        }
        return false;
    };
    ASSERT_TRUE(waitFor(
        [&] {
            walker.clickAt(x, y);
            return waitFor(stoppedAway, 20000, 200);
        },
        120000, 0))
        << "no stop away from " << start.x << ", " << start.z << "\n"
        << describe(walker) << c.requestNames(connection);
    SeenActor own, copy;
    EXPECT_TRUE(waitFor(
        [&] {
            const ClientState sw = readState(walker), so = readState(watcher);
            if (!sw.player || !so.actor(walkerId)) return false;
            own = *sw.player;
            copy = *so.actor(walkerId);
            return distanceXZ(own, start) > 2.0f && distanceXZ(own, copy) < 1.0f;
        },
        60000, 300))
        << "from " << start.x << ", " << start.z << " to " << own.x << ", " << own.z << "; the copy at "
        << copy.x << ", " << copy.z << "\n"
        << c.requestNames(connection) << describe(watcher);
}

TEST_F(TwoClientTest, BWalksAndAsCopyOfItStandsWhereItStops) {
    walkAndFollow(*clients_, clients_->b, clients_->connectionB, clients_->idB, clients_->idA, clients_->a,
                  B_GROUND_X, B_GROUND_Y);
}

// B leaves the world for its select screen (2/0) and A sees B's copy go; B starts again and each
// sees the other once more, A's picture changing where B stands against a picture from while B was
// away. A still stands at its start, from where its camera shows B's start in the open world.
TEST_F(TwoClientTest, BLeavesForSelectAndASeesItGoThenBothMeetAgain) {
    TwoClients& c = *clients_;
    auto leaves = [&] {
        size_t n = 0;
        for (const TestServer::Request& r : c.world.game().requests(c.connectionB))
            n += r.group == 2 && r.type == 0;
        return n;
    };
    // Esc opens the system menu, its button asks, OK leaves. A try that met a slow frame is
    // repeated only when no leave came (Esc toggles the menu).
    ASSERT_TRUE(waitFor(
        [&] {
            c.b.press("Escape");
            c.b.clickAt(SELECT_BUTTON_X, SELECT_BUTTON_Y);
            c.b.clickAt(SELECT_OK_X, SELECT_OK_Y);
            return waitFor([&] { return leaves() > 0; }, 15000);
        },
        90000, 0))
        << c.requestNames(c.connectionB) << describe(c.b);
    EXPECT_EQ(leaves(), 1u) << "one leave, however many tries";
    ASSERT_TRUE(waitFor([&] { return readState(c.a).actor(c.idB) == nullptr; }, 60000, 200)) << describe(c.a);
    const std::vector<Frame> away = multiclient::drawnFrames(c.a, 3, 60000, 0);
    ASSERT_EQ(away.size(), 3u) << "A's world was never drawn\n" << describe(c.a);

    // The select screen's start button enters again (its first selection went out earlier). The
    // report of the game B left stays in its file until the new game writes one: the file goes
    // once the selection is out, when the old game is gone and the new one not yet in the world.
    ASSERT_TRUE(programrun::startFirstCharacter(c.b, c.world.game(), c.connectionB, 1));
    std::filesystem::remove(c.b.statePath());
    EXPECT_TRUE(waitFor(
        [&] {
            const ClientState s = readState(c.b);
            return s.player && s.player->id == c.idB && s.actor(c.idA);
        },
        90000, 200))
        << describe(c.b);
    ClientState seenByA;
    ASSERT_TRUE(waitFor([&] { return (seenByA = readState(c.a)).actor(c.idB) != nullptr; }, 60000, 200))
        << describe(c.a);
    const int bx = seenByA.actor(c.idB)->screenX, by = seenByA.actor(c.idB)->screenY;
    ASSERT_TRUE(inOpenWorld(bx, by)) << "B stands under A's windows at " << bx << ", " << by;
    const Area place = multiclient::around(bx, by, STILL_REACH);
    const Frame* before = multiclient::stillIn(away, place);
    ASSERT_NE(before, nullptr) << "A's picture never stood still at " << bx << ", " << by
                               << " while B was away";
    expectDrawnAt(c.a, *before, bx, by, "a_b_back");
}

TEST_F(TwoClientTest, AWalksAndBsCopyOfItStandsWhereItStops) {
    walkAndFollow(*clients_, clients_->a, clients_->connectionA, clients_->idA, clients_->idB, clients_->b,
                  A_GROUND_X, A_GROUND_Y);
}

TEST_F(TwoClientTest, AKoreanLineReachesBsLogAndAsBalloonInBsView) {
    TwoClients& c = *clients_;
    const std::string hello = multiclient::cp949("안녕");
    ASSERT_TRUE(multiclient::SharedWorld::say(c.a, "dkssud", true, hello));
    const auto said = c.world.game().await(c.connectionA, 2, 7, 60000);
    ASSERT_TRUE(said.has_value()) << "A sent no chat line\n"
                                  << c.requestNames(c.connectionA) << describe(c.a);
    c.a.keep(c.a.grab(), "a_said");
    // The balloon shows for five seconds from its arrival: each is looked for in every report,
    // not only in one that holds both.
    ClientState seenByB;
    bool lineSeen = false, balloonSeen = false;
    EXPECT_TRUE(waitFor(
        [&] {
            seenByB = readState(c.b);
            const SeenActor* talker = seenByB.actor(c.idA);
            lineSeen = lineSeen || seenByB.lineWith(hello);
            balloonSeen = balloonSeen || (talker && talker->balloon.find(hello) != std::string::npos);
            return lineSeen && balloonSeen;
        },
        60000, 100))
        << "line " << lineSeen << ", balloon " << balloonSeen << "\n"
        << describe(c.b);
    if (const multiclient::SeenLine* line = seenByB.lineWith(hello)) {
        EXPECT_EQ(line->channel, 0);
        EXPECT_EQ(line->text, "Bom : " + hello);
    }
    // B's log draws the line as the committed picture shows it, on a row that was empty before.
    const Frame talkLine = committedPicture("talk_line.png");
    ASSERT_EQ(talkLine.width, 101);
    // The line is the log's newest: on its lowest row, or higher when a line came after it.
    auto bestRow = [&](const Frame& f) {
        double best = 0.0;
        for (int y = TALK_LINE_Y - 9 * 12; y <= TALK_LINE_Y; ++y)
            best = std::max(best, textOverlap(f, talkLine, TALK_LINE_X, y));
        return best;
    };
    EXPECT_LT(bestRow(c.alone.back()), 0.1);
    Frame shown;
    EXPECT_TRUE(waitFor(
        [&] {
            shown = multiclient::grabDrawn(c.b);
            return bestRow(shown) > 0.9;
        },
        60000, 500))
        << "overlap " << bestRow(shown) << "\n"
        << describe(c.b);
    c.b.keep(shown, "b_talk_line");
    // A's own log echoes the line once: the peer's copy back to the speaker is not a second line.
    const ClientState own = readState(c.a);
    EXPECT_EQ(std::count_if(own.lines.begin(), own.lines.end(),
                            [&](const multiclient::SeenLine& l) { return l.text == "Bom : " + hello; }),
              1)
        << describe(c.a);
}

TEST_F(TwoClientTest, AWhisperReachesBOnTheWhisperChannel) {
    TwoClients& c = *clients_;
    // The engine makes a click of a press and a release within its click time: a slow frame
    // between the two makes none, so the tab is clicked until A's report shows whisper mode.
    ASSERT_TRUE(waitFor(
        [&] {
            c.a.clickAt(WHISPER_TAB_X, WHISPER_TAB_Y);
            return waitFor([&] { return readState(c.a).chatMode == 1; }, 3000, 200);
        },
        60000, 0))
        << describe(c.a);
    ASSERT_TRUE(multiclient::SharedWorld::say(c.a, "Chan psst", false, "Chan psst"));
    ClientState seenByB;
    EXPECT_TRUE(waitFor(
        [&] {
            seenByB = readState(c.b);
            const multiclient::SeenLine* line = seenByB.lineWith("psst");
            return line && line->channel == 1 && line->text == "Bom : psst";
        },
        60000, 200))
        << c.requestNames(c.connectionA) << describe(c.b) << describe(c.a);
    // A's log shows what it whispered, once, on the whisper channel, under A's own name (A's
    // report may be a frame behind the send).
    const std::string echoed = multiclient::cp949("Bom 님의 전음 : psst");
    auto echoes = [&](bool named) {
        const ClientState own = readState(c.a);
        return std::count_if(own.lines.begin(), own.lines.end(), [&](const multiclient::SeenLine& l) {
            return l.channel == 1 && l.text.find("psst") != std::string::npos && (!named || l.text == echoed);
        });
    };
    EXPECT_TRUE(waitFor([&] { return echoes(false) > 0; }, 60000, 200)) << describe(c.a);
    EXPECT_EQ(echoes(false), 1) << describe(c.a);
    EXPECT_EQ(echoes(true), 1) << describe(c.a);
}

TEST_F(TwoClientTest, ANoticeReachesBsBannerAndATickerLineBsTicker) {
    TwoClients& c = *clients_;
    const std::string notice = multiclient::cp949("공지"), tickerLine = multiclient::cp949("소식");
    c.world.game().sendTo(c.connectionB, {TestServer::noticeFrame(notice)});
    c.world.game().announce(TestServer::PeerWorld::TICKER, tickerLine);
    EXPECT_TRUE(waitFor(
        [&] {
            const ClientState s = readState(c.b);
            return !s.banner.empty() && s.banner.front() == notice &&
                   std::find(s.ticker.begin(), s.ticker.end(), tickerLine) != s.ticker.end();
        },
        60000, 200))
        << describe(c.b);
    // The ticker's line is on no chat channel of the log.
    EXPECT_EQ(readState(c.b).lineWith(tickerLine), nullptr) << describe(c.b);
}

// B's pointer over A's figure: B's screen shows A's name under the mouse (the name the overlay draws
// there), and the name goes once the pointer stands on open ground again. A move a slow frame
// missed is made again, from beside the figure onto it.
TEST_F(TwoClientTest, BsPointerOverAShowsAsName) {
    TwoClients& c = *clients_;
    ClientState seen;
    ASSERT_TRUE(waitFor([&] { return (seen = readState(c.b)).actor(c.idA) != nullptr; }, 60000, 200))
        << describe(c.b);
    const int ax = seen.actor(c.idA)->screenX, ay = seen.actor(c.idA)->screenY;
    ASSERT_TRUE(inOpenWorld(ax, ay)) << "A stands under B's windows at " << ax << ", " << ay;
    EXPECT_TRUE(waitFor(
        [&] {
            c.b.moveTo(ax + 60, ay);
            c.b.moveTo(ax, ay);
            return waitFor([&] { return readState(c.b).hover == "Bom"; }, 5000, 200);
        },
        60000, 0))
        << describe(c.b);
    EXPECT_TRUE(waitFor(
        [&] {
            c.b.moveTo(ax, ay > 384 ? ay - 200 : ay + 200);
            return waitFor([&] { return readState(c.b).hover.empty(); }, 5000, 200);
        },
        60000, 0))
        << describe(c.b);
}

// H opens A's help window, which stays shown while frames go by; H closes it again (an H that met
// the window still sliding in is not taken, and is pressed again).
TEST_F(TwoClientTest, HOpensAsHelpWindowAndItStays) {
    TwoClients& c = *clients_;
    ASSERT_EQ(readState(c.a).help, 0) << describe(c.a);
    auto pressUntilHelp = [&](int shown) {
        return waitFor(
            [&] {
                c.a.press("h");
                return waitFor([&] { return readState(c.a).help == shown; }, 5000, 100);
            },
            60000, 0);
    };
    ASSERT_TRUE(pressUntilHelp(1)) << describe(c.a);
    // Each grab waits for two fresh reports: twenty frames and more.
    for (int look = 0; look < 10; ++look) {
        multiclient::grabDrawn(c.a);
        ASSERT_EQ(readState(c.a).help, 1) << "the help window went after " << look << " looks\n"
                                          << describe(c.a);
    }
    EXPECT_TRUE(pressUntilHelp(0)) << describe(c.a);
}

// A invites B to a party through the developer's social console and B accepts there; then A's
// whisper command ("/귓속말 Chan ...") reaches B on the whisper channel.
TEST_F(TwoClientTest, APartyMembersWhisperCommandReachesB) {
    TwoClients& c = *clients_;
    TestServer::GamePeer& peer = c.world.game();
    auto consoleSaid = [](ProgramRun& run, const std::string& text) {
        return waitFor([&] { return run.errText().find("social: " + text) != std::string::npos; }, 60000,
                       200);
    };
    // A console's first line puts its stand-in windows in place: B's must stand before the request
    // comes, so that the console reports it.
    ASSERT_TRUE(chatconsole::sendLine(c.b, "/social show")) << describe(c.b);
    ASSERT_TRUE(consoleSaid(c.b, "state id " + std::to_string(c.idB))) << describe(c.b);
    // The request waits for its answer only seconds: B's answer is typed ahead and sent as it comes.
    ASSERT_TRUE(chatconsole::typeLine(c.b, "/social accept")) << describe(c.b);
    ASSERT_TRUE(chatconsole::sendLine(c.a, "/social invite " + std::to_string(c.idB))) << describe(c.a);
    ASSERT_TRUE(consoleSaid(c.b, "party request Bom")) << describe(c.b) << describe(c.a);
    ASSERT_TRUE(chatconsole::sendTyped(c.b, "/social accept")) << describe(c.b);
    ASSERT_TRUE(waitFor([&] { return peer.partyOf(c.idB).has_value(); }, 60000, 200))
        << describe(c.b) << describe(c.a);
    EXPECT_EQ(peer.partyOf(c.idA)->members, (std::vector<int32_t>{c.idA, c.idB}));

    // "귓" ends before "속" begins: the entry is switched off between them.
    const std::string command = "/" + multiclient::cp949("귓속말") + " Chan hush";
    ASSERT_TRUE(multiclient::SharedWorld::say(
        c.a, {{"/", false}, {"rnlt", true}, {"", false}, {"thrakf", true}, {" Chan hush", false}}, command));
    EXPECT_TRUE(waitFor(
        [&] {
            // The line points into the state it was found in, which must outlive the look at it.
            const ClientState seen = readState(c.b);
            const multiclient::SeenLine* line = seen.lineWith("hush");
            return line && line->channel == 1 && line->text == "Bom : hush";
        },
        60000, 200))
        << c.requestNames(c.connectionA) << describe(c.b) << describe(c.a);
}

// A right-drag on open ground turns A's view: the camera's turn in A's report moves, and the same
// part of A's window shows another picture than before. The press stays clear of B's figure.
TEST_F(TwoClientTest, ARightDragTurnsAsView) {
    TwoClients& c = *clients_;
    const Area area{330, 110, 690, 520};
    const Frame before = multiclient::settledIn(c.a, area, 120000);
    ASSERT_EQ(before.width, 1024) << "A's picture never stood still\n" << describe(c.a);
    const ClientState start = readState(c.a);
    ASSERT_TRUE(start.camera.has_value()) << describe(c.a);
    int x0 = 420, y0 = 300;
    if (const SeenActor* b = start.actor(c.idB); b && std::hypot(b->screenX - x0, b->screenY - y0) < 150)
        x0 = b->screenX > 512 ? 360 : 660;
    // A frame turns the camera by how far the pointer stands from the press, and a loaded machine
    // draws few frames while the button is held: the drag is made again until the view turned by a
    // fifth of a right angle and more.
    auto turned = [&] {
        const ClientState now = readState(c.a);
        return now.camera && std::fabs(now.camera->first - start.camera->first) > 0.3f;
    };
    ASSERT_TRUE(waitFor(
        [&] {
            c.a.dragAt(x0, y0, x0 + 200, y0, 3);
            return waitFor(turned, 3000, 200);
        },
        120000, 0))
        << describe(c.a);
    const Frame after = multiclient::settledIn(c.a, area, 120000);
    c.a.keep(after, "a_turned");
    ASSERT_EQ(after.width, 1024) << "A's picture never stood still after the turn\n" << describe(c.a);
    // The flecked ground moves under a turn as well as the things on it; a picture that did not follow
    // the camera changes none of it.
    EXPECT_GT(programrun::changedShare(before, after, area.x0, area.y0, area.x1, area.y1), 0.2);
}

// Last: A's leaving ends the pair.
TEST_F(TwoClientTest, ALeavesAndBSeesItGo) {
    TwoClients& c = *clients_;
    // Where A stands in B's picture, the picture changes again once A is gone. A's idle pose moves
    // there, so the looks with A are taken as they come; once A is gone the place stands still, and
    // each of them differs from it.
    const ClientState before = readState(c.b);
    const SeenActor* at = before.actor(c.idA);
    ASSERT_NE(at, nullptr) << describe(c.b);
    const int ax = at->screenX, ay = at->screenY;
    ASSERT_TRUE(inOpenWorld(ax, ay)) << "A stands under B's windows at " << ax << ", " << ay;
    const Area place = multiclient::around(ax, ay, STILL_REACH);
    const std::vector<Frame> withA = multiclient::drawnFrames(c.b, 3, 120000, 0);
    ASSERT_EQ(withA.size(), 3u) << "B's world was never drawn\n" << describe(c.b);
    c.a.stop();
    EXPECT_TRUE(waitFor([&] { return readState(c.b).actor(c.idA) == nullptr; }, 60000, 200)) << describe(c.b);
    const Frame withoutA = multiclient::settledIn(c.b, place, 120000);
    c.b.keep(withoutA, "b_without_a");
    ASSERT_EQ(withoutA.width, 1024) << "B's picture never stood still where A stood\n" << describe(c.b);
    for (size_t look = 0; look < withA.size(); ++look)
        EXPECT_GT(changedAround(withA[look], withoutA, ax, ay), 0.3)
            << "B still draws something at " << ax << ", " << ay << " (look " << look << ")";
    EXPECT_TRUE(c.b.running()) << c.b.errText();
    for (int connection : {c.connectionA, c.connectionB})
        for (const TestServer::Request& r : c.world.game().requests(connection))
            EXPECT_TRUE(r.valid) << r.error;
}

}  // namespace
