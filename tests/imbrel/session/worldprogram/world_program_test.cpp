// The client program in the world of the test peer, driven by input injected into its window: the
// demo account logs in, starts its first character and enters the world, which draws the road ahead
// and the grass below; the server's game hour sets the clock; a ground click at the middle of the screen
// walks the player there, the start and the stop reaching the peer; Insert changes the camera; Esc,
// the system menu's way back and the question's OK leave the world, and the server's character
// list takes it back to select; the system menu's quit sends the logout and the logging-out notice counts
// the seconds down to the program's end. In the open world a monster spawned beside the player shows, falls
// under the player's blows and comes back. The demo's own monsters and NPCs around the start show in
// the first picture of the world, and one of them falls under the player's blows. A click on each of
// the six NPCs of the start opens that NPC's menu, and the mouse on one shows its name, with a bandit
// standing in front of it; a click on the menu's background walks nobody.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <optional>
#include <set>
#include <string>

#include "../../../support/demoarchive.h"
#include "../../../support/multiclient.h"
#include "../../../support/programrun.h"
#include "tools/mkdata/demoscript.h"
#include "tools/testserver/gamepeer.h"
#include "tools/testserver/loginpeer.h"
#include "tools/testserver/peeritems.h"
#include "tools/testserver/peerwalk.h"

namespace {

float moveField(const TestServer::Request& r, size_t at) {
    float v = 0;
    if (r.payload.size() >= at + 4) std::memcpy(&v, r.payload.data() + at, 4);
    return v;
}

using programrun::Frame;
using programrun::ProgramRun;
using programrun::waitFor;

// The clock's committed picture (the screen tests draw it at 7, 3, 9, 5), in the grab's 0xRRGGBB.
Frame committedClock() {
    Frame clock;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    const std::string path = std::string(ZERATH_SOURCE_DIR) + "/tests/imbrel/screen/reference/clock.png";
    if (!png_image_begin_read_from_file(&image, path.c_str())) return clock;
    image.format = PNG_FORMAT_BGRA;
    std::vector<uint32_t> pixels(static_cast<size_t>(image.width) * image.height);
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return clock;
    for (uint32_t& p : pixels) p &= 0xFFFFFFu;
    clock.pixels = std::move(pixels);
    clock.width = static_cast<int>(image.width);
    clock.height = static_cast<int>(image.height);
    return clock;
}

// The share of the clock's digits and period icon on the screen (the clock at the right edge under
// the minimap) that match the committed picture.
double clockMatch(const Frame& screen, const Frame& clock) {
    constexpr int CLOCK_X = 1024 - 135, CLOCK_Y = 195;
    // Year digits, then month, day and hour digits and the period icon, in the clock's own pixels.
    const int parts[][4] = {
        {61, 16, 39, 25}, {2, 42, 20, 18}, {34, 42, 20, 18}, {67, 42, 20, 18}, {101, 42, 34, 17}};
    size_t same = 0, all = 0;
    for (const auto& r : parts)
        for (int y = r[1]; y < r[1] + r[3]; ++y)
            for (int x = r[0]; x < r[0] + r[2]; ++x) {
                const uint32_t a = screen.at(CLOCK_X + x, CLOCK_Y + y), b = clock.at(x, y);
                bool close = true;
                for (int shift : {0, 8, 16})
                    close = close && std::abs(static_cast<int>((a >> shift) & 0xFF) -
                                              static_cast<int>((b >> shift) & 0xFF)) <= 24;
                same += close;
                ++all;
            }
    return all == 0 ? 0.0 : static_cast<double>(same) / static_cast<double>(all);
}

// The mean colour of a rectangle, as 0xRRGGBB.
uint32_t meanColour(const Frame& f, int x0, int y0, int x1, int y1) {
    uint64_t sums[3] = {};
    uint64_t n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x, ++n)
            for (int c = 0; c < 3; ++c) sums[c] += (f.at(x, y) >> (8 * c)) & 0xFF;
    uint32_t mean = 0;
    for (int c = 0; c < 3; ++c) mean |= static_cast<uint32_t>(n == 0 ? 0 : sums[c] / n) << (8 * c);
    return mean;
}

// The login and game peers of the demo accounts in this process.
class WorldProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        ZERATH_NEED_PROGRAM();
        std::string error;
        ASSERT_TRUE(script.parse(MkData::writeDemoScript(MkData::demoAccounts(), "127.0.0.1", 1), &error))
            << error;
        game = std::make_unique<TestServer::GamePeer>(script);
    }
    void startPeers() {
        ASSERT_TRUE(game->start());
        std::vector<TestServer::DemoServer> servers = script.servers;
        ASSERT_FALSE(servers.empty());
        servers[0].port = game->port();
        loginServer = std::make_unique<TestServer::LoginServerPeer>(servers, 0);
        ASSERT_TRUE(loginServer->start());
    }
    // Logs in and starts the first character; the game connection, 0 after a failure.
    int enter(ProgramRun& run) {
        int connection = 0;
        EXPECT_TRUE(programrun::logIn(run, *loginServer, *game, "demo", "demo1234", &connection));
        if (connection == 0) return 0;
        EXPECT_TRUE(programrun::startFirstCharacter(run, *game, connection));
        // The main game's state report lists the player once the world is entered: until then a
        // picture standing still may be the loading screen's.
        EXPECT_TRUE(waitFor([&] { return ("\n" + run.stateText()).find("\nplayer ") != std::string::npos; },
                            90000, 200))
            << "the main game never reported its player\n"
            << run.errText();
        return HasFailure() ? 0 : connection;
    }

    std::string requestNames(int connection) {
        std::string names = "requests:";
        for (const TestServer::Request& r : game->requests(connection))
            names += " " + std::to_string(r.group) + "/" + std::to_string(r.type);
        return names + "\n";
    }

    TestServer::DemoScript script;
    std::unique_ptr<TestServer::GamePeer> game;
    std::unique_ptr<TestServer::LoginServerPeer> loginServer;
};

TEST_F(WorldProgramTest, EntersTheWorldWalksTurnsTheCameraGoesBackToSelectAndQuits) {
    startPeers();
    ProgramRun run("world_program");
    ASSERT_TRUE(run.start(loginServer->basePort())) << run.errText();
    const int connection = enter(run);
    ASSERT_NE(connection, 0);

    // The world draws: the camera behind the player looks down on the ground, the dirt road ahead
    // across the top of the picture and the grass nearer below, both lit, each in its own hue: the
    // road more red than green, the grass half as green again as red. The in-game windows cover the
    // rest of those rows: the chat window from x 319 and the help window of the entry's level topic
    // over the right edge. The grass is flecked and patched lighter and darker, and the light falls
    // off across it: each is judged by the mean of a patch around the probe, and by the ratio of its
    // channels rather than by how bright it is.
    const Frame world = run.settled(90000);
    run.keep(world, "world");
    ASSERT_EQ(world.width, 1024) << "the world never stood still on the screen\n" << run.errText();
    auto channel = [](uint32_t rgb, int shift) { return static_cast<int>((rgb >> shift) & 0xFF); };
    for (int x : {100, 200, 300}) {
        SCOPED_TRACE(x);
        const uint32_t road = meanColour(world, x - 16, 142, x + 16, 158);
        const uint32_t grass = meanColour(world, x - 16, 642, x + 16, 658);
        EXPECT_NE(road, 0u);
        EXPECT_NE(grass, 0u);
        EXPECT_GT(channel(road, 16) * 10, channel(road, 8) * 11)
            << "the road ahead is brown: " << std::hex << road;
        EXPECT_GT(channel(grass, 8) * 2, channel(grass, 16) * 3)
            << "the grass is green: " << std::hex << grass;
    }

    // The game hour the server sends (5/18) reaches the clock: its digits become those of the
    // committed picture of 7, 3, 9, 5.
    const Frame clock = committedClock();
    ASSERT_EQ(clock.width, 135);
    EXPECT_LT(clockMatch(world, clock), 0.9) << "the entry's date already shows 7, 3, 9, 5";
    // The help window over the clock goes with Esc, which is pressed again only when the clock has
    // not shown for a long while (Esc with the help gone opens the system menu, which leaves the clock
    // and the walk's ground in view; the way back to select below copes with it standing open).
    game->sendTo(connection, {TestServer::clockFrame(7, 3, 9, 5, 0)});
    Frame dated;
    EXPECT_TRUE(waitFor(
        [&] {
            if (clockMatch(dated = run.grab(), clock) > 0.95) return true;
            run.press("Escape");
            return waitFor([&] { return clockMatch(dated = run.grab(), clock) > 0.95; }, 15000, 200);
        },
        60000, 0))
        << "the clock shows " << clockMatch(dated, clock) << " of the sent date\n"
        << run.errText();
    run.keep(dated, "clock");

    // A ground click ahead of the player and left of its figure, half-way down from the horizon, walks
    // there: the start goes out, the stop comes when the player arrives. The place lies some ten units
    // off: a loaded machine's frame (up to a second) moves the player several units at once, and a
    // walk whose next step would pass its target stops where that step began, so a target a step
    // away may be reached without moving at all.
    // A frame longer than a second stops a walking player where it stands (a loaded machine draws
    // such frames now and then), and a click repeated on a slow machine may stop the first walk where
    // it began: the click is repeated until some stop lies well away from the start. The first move
    // request is a start.
    auto moves = [&] {
        std::vector<TestServer::Request> found;
        for (const TestServer::Request& r : game->requests(connection))
            if (r.group == 2 && r.type == 5 && r.payload.size() == 20) found.push_back(r);
        return found;
    };
    auto stopsIn = [](const std::vector<TestServer::Request>& list) {
        return std::count_if(list.begin(), list.end(),
                             [](const TestServer::Request& r) { return r.payload[0] == 1; });
    };
    float farthest = 0;
    EXPECT_TRUE(waitFor(
        [&] {
            const std::vector<TestServer::Request> before = moves();
            run.clickAt(250, 400);
            if (!waitFor([&] { return moves().size() > before.size(); }, 6000)) return false;
            waitFor([&] { return stopsIn(moves()) > stopsIn(before); }, 60000, 200);
            for (const TestServer::Request& r : moves())
                if (r.payload[0] == 1) {
                    const float dx = moveField(r, 8) - 520.0f, dz = moveField(r, 12) + 9650.0f;
                    farthest = std::max(farthest, std::sqrt(dx * dx + dz * dz));
                }
            return farthest > 5.0f;
        },
        180000, 0))
        << "the player never stopped away from its start (farthest stop " << farthest << ")\n"
        << requestNames(connection) << run.errText();
    const std::vector<TestServer::Request> walked = moves();
    ASSERT_FALSE(walked.empty());
    EXPECT_EQ(walked.front().payload[0], 2) << "a walk starts";

    // Insert, which only the main game's handler takes, moves the camera to its next setting: most
    // of the view changes.
    Frame after;
    EXPECT_TRUE(waitFor(
        [&] {
            run.press("Insert");
            return waitFor(
                [&] {
                    after = run.grab();
                    return programrun::changedShare(world, after, 0, 100, 1024, 600) > 0.3;
                },
                8000, 300);
        },
        90000, 0))
        << run.errText();
    run.keep(after, "insert");

    // Back to select by input: Esc opens the system menu, its first button asks the question, whose OK
    // leaves the world (2/0); the server's character list that answers brings the select screen back,
    // which sends a second selection. Each input follows what the state report shows, as Esc toggles
    // the menu: blind repeats on a loaded machine closed the menu a slow frame had just opened.
    auto shown = [&](const char* window) {
        return multiclient::windowShown(multiclient::readState(run), window);
    };
    auto leaves = [&] { return multiclient::gameRequests(*game, connection, 0).size(); };
    EXPECT_TRUE(waitFor(
        [&] {
            if (leaves() > 0) return true;
            if (shown("exitPanel_")) {
                run.clickAt(342 + 55 + 56, 289 + 136 + 20);  // the question's OK
                return waitFor([&] { return leaves() > 0; }, 8000, 200);
            }
            if (shown("optionPanel_")) {
                run.clickAt(404 + 15 + 93, 282 + 30 + 20);  // the system menu's "back to select"
                waitFor([&] { return leaves() > 0 || shown("exitPanel_"); }, 8000, 200);
                return false;
            }
            run.press("Escape");
            waitFor([&] { return shown("optionPanel_"); }, 8000, 200);
            return false;
        },
        90000, 0))
        << requestNames(connection) << run.errText();
    EXPECT_EQ(leaves(), 1u) << "one leave, however many tries";
    EXPECT_TRUE(programrun::startFirstCharacter(run, *game, connection, 1));
    for (const TestServer::Request& r : game->requests(connection)) EXPECT_TRUE(r.valid) << r.error;
    EXPECT_TRUE(run.running()) << run.errText();

    // Quit by input: Esc, the system menu's "quit", the question's OK. The logout goes out, and the
    // wait for the server's goodbye shows the logging-out notice counting its seconds down until
    // the program ends, status 0.
    auto logouts = [&] {
        size_t n = 0;
        for (const TestServer::Request& r : game->requests(connection)) n += r.group == 1 && r.type == 0;
        return n;
    };
    EXPECT_TRUE(waitFor(
        [&] {
            if (logouts() > 0 || run.ended()) return true;
            if (shown("exitPanel_")) {
                run.clickAt(342 + 55 + 56, 289 + 136 + 20);  // the question's OK
                return waitFor([&] { return logouts() > 0; }, 8000, 200);
            }
            if (shown("optionPanel_")) {
                run.clickAt(404 + 15 + 93, 282 + 70 + 20);  // the system menu's "quit"
                waitFor([&] { return logouts() > 0 || shown("exitPanel_"); }, 8000, 200);
                return false;
            }
            run.press("Escape");
            waitFor([&] { return shown("optionPanel_"); }, 8000, 200);
            return false;
        },
        90000, 0))
        << requestNames(connection) << run.errText();
    EXPECT_EQ(logouts(), 1u);
    // "notice 1112 " and the hex of "접속을 종료하는 중입니다... (" in CP949, then the count and "초)".
    const std::string counting = "notice 1112 c1a2bcd3c0bb20c1beb7e1c7cfb4c220c1dfc0d4b4cfb4d92e2e2e2028";
    std::set<std::string> counts;
    waitFor(
        [&] {
            const std::string state = run.stateText();
            const size_t at = state.find(counting);
            if (at != std::string::npos) {
                const size_t end = state.find("c3ca29\n", at);
                if (end != std::string::npos)
                    counts.insert(state.substr(at + counting.size(), end - at - counting.size()));
            }
            return run.ended();
        },
        90000, 100);
    EXPECT_GE(counts.size(), 2u) << "the notice did not count the seconds down";
    for (const std::string& c : counts) {
        // The seconds' digits as hex: "31" "34" for 14.
        EXPECT_TRUE(c.size() == 2 || c.size() == 4) << c;
        for (size_t i = 0; i < c.size(); i += 2) EXPECT_EQ(c[i], '3') << c;
    }
    EXPECT_EQ(run.waitExit(60000), 0) << run.errText();
}

// Where a picture changed left of the player's own figure (which stands in the middle, its feet at
// about y 480, and moves a little in its idle pose): the middle of the pixels that moved by more
// than `tolerance`, and how many. The camera behind the player looks along -z with +x to the right.
struct ChangedPlace {
    int x = 0, y = 0;
    size_t count = 0;
};
ChangedPlace changedLeftOfPlayer(const Frame& a, const Frame& b, int tolerance = 40) {
    ChangedPlace place;
    int64_t sx = 0, sy = 0;
    for (int y = 0; y < 700; ++y) {
        for (int x = 0; x < 370; ++x) {
            if (programrun::colourDistance(a.at(x, y), b.at(x, y)) <= tolerance) continue;
            sx += x;
            sy += y;
            ++place.count;
        }
    }
    if (place.count > 0) {
        place.x = static_cast<int>(sx / static_cast<int64_t>(place.count));
        place.y = static_cast<int>(sy / static_cast<int64_t>(place.count));
    }
    return place;
}

// The skill requests of the connection aimed at the monster, counted.
size_t blowsAt(TestServer::GamePeer& game, int connection, int32_t monsterId) {
    size_t blows = 0;
    for (const TestServer::Request& r : game.requests(connection)) {
        if (r.group != 2 || r.type != 52 || r.payload.size() < 24) continue;
        const size_t players = r.payload[16] | r.payload[17] << 8;
        for (size_t at = 20 + 4 * players; at + 4 <= r.payload.size(); at += 4) {
            int32_t id;
            std::memcpy(&id, r.payload.data() + at, 4);
            blows += id == monsterId;
        }
    }
    return blows;
}

TEST_F(WorldProgramTest, AttacksAMonsterUntilItFallsAndItComesBack) {
    game->openWorld();
    game->setWorldTiming(0, 0);
    startPeers();
    ProgramRun run("monster_program");
    ASSERT_TRUE(run.start(loginServer->basePort())) << run.errText();
    const int connection = enter(run);
    ASSERT_NE(connection, 0);
    const Frame empty = run.settled(90000);
    run.keep(empty, "before_monster");
    ASSERT_EQ(empty.width, 1024) << "the world never stood still on the screen\n" << run.errText();

    // A bandit (demo monster row 1, a humanoid body) a little ahead of the player and to its left,
    // where the player's own figure does not hide it, within the general skill's reach of 40 units.
    TestServer::PeerCreature bandit;
    bandit.id = 7001;
    bandit.number = 1;
    bandit.level = 5;
    bandit.outer = 50;
    bandit.x = bandit.homeX = 506.0f;
    bandit.z = bandit.homeZ = -9660.0f;
    game->spawn(bandit);
    // Its figure comes once its body is loaded; it stands still when two looks agree.
    Frame shown;
    ChangedPlace where, last;
    EXPECT_TRUE(waitFor(
        [&] {
            shown = run.grab();
            last = where;
            where = changedLeftOfPlayer(empty, shown);
            return where.count > 1000 && last.count > 1000 && std::abs(where.x - last.x) < 8 &&
                   std::abs(where.y - last.y) < 8;
        },
        60000, 1000))
        << "the monster never showed\n"
        << run.errText();
    run.keep(shown, "monster");
    ASSERT_GT(where.count, 1000u);

    // The first click takes it as the target, the next ones strike; the peer's rules fell it.
    EXPECT_TRUE(waitFor(
        [&] {
            run.clickAt(where.x, where.y);
            return waitFor([&] { return game->falls(bandit.id) > 0; }, 2500);
        },
        60000, 0))
        << requestNames(connection) << run.errText();
    EXPECT_GE(blowsAt(*game, connection, bandit.id), 2u) << "two blows of 25 fell 50";

    // It comes back at home, standing where it stood: the client makes it anew from the spawn frame,
    // and clicks on it fell it a second time (the peer's rules take no blow at a fallen monster). The
    // clicks wait for the report to show it back and go where it shows: a click on the empty place
    // before it came walked the player off, and the camera with it.
    EXPECT_TRUE(waitFor(
        [&] {
            const multiclient::ClientState state = multiclient::readState(run);
            const multiclient::SeenActor* b = state.actor(bandit.id, 2);
            if (b && !b->dead && b->screenX >= 0 && b->screenX < 1024 && b->screenY >= 0 && b->screenY < 768)
                run.clickAt(b->screenX, b->screenY);
            return waitFor([&] { return game->falls(bandit.id) > 1; }, 2500);
        },
        90000, 0))
        << "the monster never came back\n"
        << requestNames(connection) << run.errText();
    run.keep(run.grab(), "monster_back");
    for (const TestServer::Request& r : game->requests(connection)) EXPECT_TRUE(r.valid) << r.error;
    EXPECT_TRUE(run.running()) << run.errText();
}

// The scene's part of the picture, where no in-game window covers it: below the gauges and the casting
// bar (the square read around a point reaches 4 pixels up), right of the quick-slot bar, left of the
// help window of the entry's level topic over the right edge, above the chat window and the menu bar.
// An NPC's point, the middle of its pick sphere, stands about 95 pixels down at the start.
bool inOpenScene(int x, int y) {
    return x >= 40 && x < 700 && y >= 94 && y < 560;
}

long ofType(const std::vector<multiclient::SeenActor>& actors, int type) {
    return std::count_if(actors.begin(), actors.end(),
                         [&](const multiclient::SeenActor& a) { return a.type == type; });
}

TEST_F(WorldProgramTest, TheDemoStartShowsItsMonstersAndNpcsAndAMonsterFallsThere) {
    // The demo population around the start, as the test server's world holds it; nothing wanders, so
    // what the first picture shows stays where it stands.
    TestServer::PeerWorld demo;
    demo.populateDemo(520.0f, -9650.0f);
    game->world().populateDemo(520.0f, -9650.0f);
    game->openWorld();
    game->setWorldTiming(0, 0);
    // The wolf and the bandit struck once they wander (below) never strike back: the player's blows
    // that follow the first fell neither them nor the player while their stand is watched.
    constexpr int32_t WANDERING_WOLF = 5004, WANDERING_BANDIT = 5003;
    for (int32_t id : {WANDERING_WOLF, WANDERING_BANDIT}) game->combat().monster(id).strikeDamage = 0;
    startPeers();
    ProgramRun run("demo_start_program");
    ASSERT_TRUE(run.start(loginServer->basePort())) << run.errText();
    const int connection = enter(run);
    ASSERT_NE(connection, 0);

    // The report lists every creature of the start once the snapshot is in; the picture then settles.
    multiclient::ClientState state;
    auto reportLists = [&](long monsters, long npcs) {
        return waitFor(
            [&] {
                state = multiclient::readState(run);
                return ofType(state.actors, 2) == monsters && ofType(state.actors, 3) == npcs;
            },
            60000, 200);
    };
    EXPECT_TRUE(reportLists(6, 8)) << run.stateText();
    const Frame first = run.settled(90000);
    run.keep(first, "start");
    ASSERT_EQ(first.width, 1024) << "the world never stood still on the screen\n" << run.errText();
    state = multiclient::readState(run);

    // Those whose body's middle shows in the open scene; at least a monster and an NPC.
    std::vector<multiclient::SeenActor> inView;
    for (const multiclient::SeenActor& a : state.actors)
        if ((a.type == 2 || a.type == 3) && inOpenScene(a.screenX, a.screenY)) inView.push_back(a);
    EXPECT_GE(ofType(inView, 2), 1) << "no monster in view of the start\n" << run.stateText();
    EXPECT_GE(ofType(inView, 3), 1) << "no NPC in view of the start\n" << run.stateText();

    // Drawn where the report places them: once they leave (5/0 to this client alone), the picture
    // around each one's point changes. The square is a little narrower than a figure's body there.
    std::vector<TestServer::Bytes> leaves;
    for (const auto& [id, c] : demo.creatures()) leaves.push_back(TestServer::actorLeaveFrame(c.type, id));
    game->sendTo(connection, leaves);
    EXPECT_TRUE(reportLists(0, 0)) << run.stateText();
    const Frame empty = run.settled(90000);
    run.keep(empty, "start_empty");
    ASSERT_EQ(empty.width, 1024) << run.errText();
    int drawn[4] = {};
    for (const multiclient::SeenActor& a : inView) {
        const double changed = programrun::changedShare(first, empty, a.screenX - 4, a.screenY - 4,
                                                        a.screenX + 4, a.screenY + 4);
        drawn[a.type] += changed > 0.5;
    }
    EXPECT_GE(drawn[2], 1) << "no monster drawn at its place";
    EXPECT_GE(drawn[3], 1) << "no NPC drawn at its place";

    // The nearest bandit comes back (5/3) where it stood; clicks at its place take it as the target
    // and strike until the peer's rules fell it.
    const TestServer::PeerCreature* bandit = demo.creature(5001);
    ASSERT_NE(bandit, nullptr);
    game->spawn(*bandit);
    multiclient::SeenActor seen;
    EXPECT_TRUE(waitFor(
        [&] {
            state = multiclient::readState(run);
            const multiclient::SeenActor* a = state.actor(bandit->id, 2);
            if (a) seen = *a;
            return a && inOpenScene(a->screenX, a->screenY);
        },
        60000, 200))
        << run.stateText();
    EXPECT_TRUE(waitFor(
        [&] {
            run.clickAt(seen.screenX, seen.screenY);
            return waitFor([&] { return game->falls(bandit->id) > 0; }, 2500);
        },
        60000, 0))
        << requestNames(connection) << run.errText();
    EXPECT_GE(blowsAt(*game, connection, bandit->id), 1u);
    run.keep(run.grab(), "start_fallen");

    // Then the monsters wander as in the demo: the others come back at home (the fallen bandit comes
    // back on its own), rest 1 to 2 s between walks and walk at their pace. A wolf and a bandit, each
    // clicked where it is drawn while it walks, become the target, and a next click strikes: the peer
    // sees the blow at that monster and answers a hit, which its gauge on the screen shows. Struck, it
    // stands to fight: for twenty of the client's frames it stays where the peer holds it (the two
    // are made tough here, so that the blows that follow do not fell them).
    for (int32_t id = 5002; id <= 5006; ++id) {
        TestServer::PeerCreature back = *demo.creature(id);
        if (id == WANDERING_WOLF || id == WANDERING_BANDIT) back.outer = 30000;
        game->spawn(back);
    }
    game->setWorldTiming(1000, 0);
    // The help page that greets the entry holds the camera's drags until Esc closes it.
    ASSERT_TRUE(waitFor(
        [&] {
            if (multiclient::readState(run).help == 0) return true;
            run.press("Escape");
            return waitFor([&] { return multiclient::readState(run).help == 0; }, 5000, 100);
        },
        60000, 0))
        << run.stateText();
    // The fight with the bandit may have walked the player on, the wolves out of the picture: a drag
    // with the right button turns the camera towards a monster's bearing from the player (turn 0
    // looks along -z); which way a drag turns is learnt from the turn the report shows after it.
    int dragTurnsUp = 1;
    auto turnToward = [&](const multiclient::ClientState& seen, const multiclient::SeenActor& m) {
        if (!seen.player || !seen.camera) return;
        const float bearing = std::atan2(seen.player->x - m.x, seen.player->z - m.z);
        const float yaw = seen.camera->first;
        const float off = std::remainder(bearing - yaw, 2.0f * 3.14159265f);
        const int step = (off > 0) == (dragTurnsUp > 0) ? 1 : -1;
        run.dragAt(512, 420, 512 + step * (std::fabs(off) > 0.3f ? 40 : 15), 420, 3);
        const multiclient::ClientState after = multiclient::readState(run);
        if (!after.camera) return;
        const float turned = std::remainder(after.camera->first - yaw, 2.0f * 3.14159265f);
        if (std::fabs(turned) > 0.01f && (turned > 0) != (off > 0)) dragTurnsUp = -dragTurnsUp;
    };
    for (const int32_t fought : {WANDERING_WOLF, WANDERING_BANDIT}) {
        SCOPED_TRACE(testing::Message() << "monster " << fought);
        const size_t blowsBefore = blowsAt(*game, connection, fought);
        int full = -1, clicks = 0, clicksOnItsWay = 0;
        auto lastClick = std::chrono::steady_clock::now() - std::chrono::seconds(10);
        const bool hit = waitFor(
            [&] {
                state = multiclient::readState(run);
                const multiclient::SeenActor* m = state.actor(fought, 2);
                const std::optional<TestServer::PeerCreature> held = game->creature(fought);
                if (m == nullptr || !held || m->dead) return false;
                if (full < 0) full = m->outer;
                if (blowsAt(*game, connection, fought) > blowsBefore && m->outer < full) return true;
                // The first click meets it on its way; each click goes where it is drawn then.
                const bool onItsWay = held->phase == TestServer::WanderPhase::WALKING;
                const auto now = std::chrono::steady_clock::now();
                if (!inOpenScene(m->screenX, m->screenY)) {
                    turnToward(state, *m);
                    return false;
                }
                if ((clicks == 0 && !onItsWay) || now - lastClick < std::chrono::milliseconds(1500))
                    return false;
                run.clickAt(m->screenX, m->screenY);
                ++clicks;
                clicksOnItsWay += onItsWay;
                lastClick = now;
                return false;
            },
            180000, 100);
        run.keep(run.grab(), "wandering_struck_" + std::to_string(fought));
        EXPECT_TRUE(hit) << clicks << " clicks (" << clicksOnItsWay << " while it walked), "
                         << blowsAt(*game, connection, fought) - blowsBefore << " blows at it\n"
                         << requestNames(connection) << run.stateText();
        EXPECT_GE(clicksOnItsWay, 1);
        if (!hit) continue;
        std::string where;
        const bool stands = waitFor(
            [&] {
                const multiclient::ClientState before = multiclient::readState(run);
                const std::optional<long> frame = run.reported("report");
                const multiclient::SeenActor* m = before.actor(fought, 2);
                const std::optional<TestServer::PeerCreature> held = game->creature(fought);
                if (!frame || m == nullptr || !held) return false;
                const float x = m->x, z = m->z;
                where = "drawn at " + std::to_string(x) + "," + std::to_string(z) + ", held at " +
                        std::to_string(held->x) + "," + std::to_string(held->z);
                if (held->phase != TestServer::WanderPhase::FIGHTING ||
                    std::hypot(x - held->x, z - held->z) > 0.5f)
                    return false;
                // Twenty of the client's frames later it stands there still, as the peer holds it.
                bool moved = false;
                const bool later = waitFor(
                    [&] {
                        const multiclient::ClientState now = multiclient::readState(run);
                        const multiclient::SeenActor* a = now.actor(fought, 2);
                        const std::optional<long> at = run.reported("report");
                        if (a == nullptr || !at) return false;
                        moved = moved || std::hypot(a->x - x, a->z - z) > 0.01f;
                        return moved || *at - *frame >= 20;
                    },
                    30000, 100);
                const std::optional<TestServer::PeerCreature> still = game->creature(fought);
                return later && !moved && still && std::hypot(still->x - x, still->z - z) <= 0.5f;
            },
            60000, 0);
        EXPECT_TRUE(stands) << "the struck monster did not stand where the peer holds it: " << where << "\n"
                            << run.stateText();
    }
    for (const TestServer::Request& r : game->requests(connection)) EXPECT_TRUE(r.valid) << r.error;
    EXPECT_TRUE(run.running()) << run.errText();
}

// The casting bar in the running client, by real clicks: Hana (class 1 of "demo") completes her healing
// art in the skill window (its fourth tab), lays it on the first quick slot and holds the slot down:
// the bar fills to 100 while the button is held, and the use request that follows the release carries
// the full charge (the float after the index, the step and the two item slots). The art uses up a
// potion: the peer's answer names the potion's bag slot, and the bag loses one potion there and
// nothing else (the sword in bag slot 0 stays).
TEST_F(WorldProgramTest, AHeldCastSkillFillsTheCastingBarAndGoesOutFullyCharged) {
    constexpr int32_t HEALING_ART = 100202, SWORD = 10101, POTION = 1001001;
    constexpr int HEALING_INDEX = 4, LAST_TAB = 3, STEP_MS = 90000, POTION_SLOT = 2;
    // The learning confirmation (360 x 280, centred): its OK. The quick-slot bar's first slot.
    constexpr int CONFIRM_OK_X = (1024 - 360) / 2 + 60 + 56, CONFIRM_OK_Y = (768 - 280) / 2 + 220 + 20;
    const int QUICK_SLOT_X = multiclient::quickSlotX(), QUICK_SLOT_Y = multiclient::quickSlotY(0);
    // The demo's items and skills, as the test server scripts/run starts reads them.
    std::string error;
    const std::vector<uint8_t> items = enginegl::demoTable("items.txt", &error);
    const std::vector<uint8_t> npcs = enginegl::demoTable("npcs.txt", &error);
    const std::vector<uint8_t> skillTable = enginegl::demoTable("skills.txt", &error);
    ASSERT_TRUE(error.empty()) << error;
    ASSERT_TRUE(TestServer::loadPeerItemTables(game->items(), items, npcs, &error)) << error;
    TestServer::PeerSkillTable skills;
    ASSERT_TRUE(TestServer::loadPeerSkillTable(skills, skillTable, &error)) << error;
    game->items().setSkills(skills);
    startPeers();
    ProgramRun run("cast_program");
    ASSERT_TRUE(run.start(loginServer->basePort())) << run.errText();
    const int connection = enter(run);
    ASSERT_NE(connection, 0);
    auto sent = [&](uint16_t type) { return multiclient::gameRequests(*game, connection, type); };
    auto until = [&](const std::function<void()>& act, const std::function<bool()>& done) {
        return multiclient::until(run, act, done, STEP_MS);
    };
    auto failure = [&](const std::string& what) {
        return what + "\n" + requestNames(connection) + run.errText();
    };

    const Frame world = run.settled(90000);
    run.keep(world, "cast_world");
    ASSERT_EQ(world.width, 1024) << failure("the world never stood still on the screen");
    // The help window of the entry's level topic takes the keys first: Esc closes it.
    ASSERT_TRUE(until([&] { run.press("Escape"); },
                      [&] { return !multiclient::windowShown(multiclient::readState(run), "helpPanel_"); }))
        << failure("the help window stayed");
    std::optional<multiclient::SeenSkill> healing =
        multiclient::skillEntryAtRest(run, LAST_TAB, HEALING_ART, STEP_MS);
    ASSERT_TRUE(healing.has_value()) << failure("no fourth tab");
    EXPECT_TRUE(healing->incomplete) << "learned, not complete";
    run.keep(run.grab(), "skills_to_learn");
    ASSERT_TRUE(
        until([&] { run.clickAt(healing->x, healing->y); },
              [&] { return multiclient::windowShown(multiclient::readState(run), "skillConfirmPanel_"); }))
        << failure("no learning confirmation");
    ASSERT_TRUE(until([&] { run.clickAt(CONFIRM_OK_X, CONFIRM_OK_Y); }, [&] { return !sent(41).empty(); }))
        << failure("no learning request");
    EXPECT_EQ(sent(41)[0].payload[0], HEALING_INDEX);
    // The peer's answer completes the entry; then it goes onto the quick-slot bar.
    ASSERT_TRUE(waitFor(
        [&] {
            healing = multiclient::skillEntryAtRest(run, LAST_TAB, HEALING_ART, STEP_MS);
            return healing && !healing->incomplete;
        },
        STEP_MS, 200))
        << failure("the entry never completed");
    run.keep(run.grab(), "skills_learned");
    ASSERT_TRUE(multiclient::laySkillOnQuickSlot(
        run, *healing, HEALING_INDEX, 0, [&] { return !sent(17).empty(); }, STEP_MS))
        << failure("not on the quick-slot bar");
    EXPECT_EQ(sent(17)[0].payload[2], HEALING_INDEX);

    // Held on the slot: the bar runs and fills; let go, the request goes out at full charge.
    // (A release before the bar is full sends the part charged, and the art's recharge then keeps a
    // second try back: one hold.)
    int progress = -1;
    run.holdAt(QUICK_SLOT_X, QUICK_SLOT_Y);
    const bool filled = waitFor(
        [&] {
            const multiclient::ClientState state = multiclient::readState(run);
            progress = state.castProgress;
            if (state.casting && progress >= 40 && progress <= 60) run.keep(run.grab(), "casting");
            return state.casting && state.castProgress == 100;
        },
        STEP_MS, 100);
    run.letGo();
    ASSERT_TRUE(filled) << failure("the casting bar stood at " + std::to_string(progress));
    ASSERT_TRUE(waitFor([&] { return !sent(52).empty(); }, STEP_MS, 200)) << failure("no use request");
    const TestServer::Bytes use = sent(52).back().payload;
    ASSERT_GE(use.size(), 8u);
    EXPECT_EQ(use[0], HEALING_INDEX);
    float charge = 0.0f;
    std::memcpy(&charge, use.data() + 4, 4);
    EXPECT_FLOAT_EQ(charge, 1.0f);
    // The report that shows the bar gone may come a frame after the request.
    EXPECT_TRUE(waitFor([&] { return !multiclient::readState(run).casting; }, STEP_MS, 100))
        << "the release stops the bar";
    multiclient::ClientState after;
    EXPECT_TRUE(waitFor(
        [&] {
            after = multiclient::readState(run);
            auto potion = after.bag.find(POTION_SLOT);
            return potion != after.bag.end() && potion->second.itemId == POTION && potion->second.count == 19;
        },
        STEP_MS, 200))
        << failure("the potion was not used up");
    ASSERT_EQ(after.bag.count(0), 1u) << failure("bag slot 0 was emptied");
    EXPECT_EQ(after.bag.at(0).itemId, SWORD);
    for (const TestServer::Request& r : game->requests(connection)) EXPECT_TRUE(r.valid) << r.error;
    EXPECT_TRUE(run.running()) << run.errText();
}

// The open scene of the NPC row, far up the picture: right of the gauges and the quick slots, left of
// the minimap, above the chat window.
bool inView(int x, int y) {
    return x >= 320 && x < 860 && y >= 30 && y < 540;
}

// The blows the connection has sent (2/52), at whatever target.
size_t blowsSent(TestServer::GamePeer& game, int connection) {
    return multiclient::gameRequests(game, connection, 52).size();
}

// The six NPCs of the start stand in a row 24 apart beyond the monsters, which wander between. A click
// on each one's figure, where the report places it, opens that NPC's own menu (the report names the
// NPC whose windows opened last), not the menu of a figure nearer the camera, and sends no blow at a
// monster; Esc closes it before the next. The mouse resting on an NPC shows its row's name, every
// time, while a bandit stands in front of it with its pick sphere over the NPC's body. A click on the
// menu's background sends no walk.
TEST_F(WorldProgramTest, AClickOnEachNpcOfTheStartOpensThatNpcsMenu) {
    std::string error;
    const std::vector<uint8_t> npcs = enginegl::demoTable("npcs.txt", &error);
    ASSERT_FALSE(npcs.empty()) << error;
    const std::map<int32_t, std::string> names = TestServer::peerNpcNames(npcs);
    game->world().populateDemo(520.0f, -9650.0f, TestServer::peerNpcKinds(npcs));
    game->world().nameNpcs(names);
    game->openWorld();
    startPeers();
    ProgramRun run("npc_clicks_program");
    ASSERT_TRUE(run.start(loginServer->basePort())) << run.errText();
    const int connection = enter(run);
    ASSERT_NE(connection, 0);
    auto describe = [&] {
        run.keep(run.grab(), "npc_clicks_failed");
        return "state report:\n" + run.stateText() + requestNames(connection);
    };
    // The help page that greets the entry holds every key and click until Esc closes it.
    ASSERT_TRUE(waitFor(
        [&] {
            if (multiclient::readState(run).help == 0) return true;
            run.press("Escape");
            return waitFor([&] { return multiclient::readState(run).help == 0; }, 5000, 100);
        },
        60000, 0))
        << describe();

    // Each NPC's menu by its function kind: the shop's, the teachers', the talker's conversation, the
    // storage keeper's and the quest giver's.
    const std::map<int32_t, std::string> menus = {{0, "npcPanel_"},     {1, "teacherPanel_"},
                                                  {2, "teacherPanel_"}, {3, "talkPanel_"},
                                                  {4, "keepNpcPanel_"}, {5, "questNpcPanel_"}};
    // The menus 167 wide and centred, by their heights: their buttons start 25 from the left edge.
    const std::map<std::string, int> menuHeights = {
        {"npcPanel_", 243}, {"teacherPanel_", 203}, {"keepNpcPanel_", 203}, {"questNpcPanel_", 163}};
    // Until two reports ten frames apart show the player at one place: a click on an NPC walks to it, and
    // while the player walks the camera moves and the figures' places on the screen with it.
    auto standStill = [&] {
        return waitFor(
            [&] {
                const multiclient::ClientState before = multiclient::readState(run);
                const std::optional<long> frame = run.reported("report");
                if (!before.player || !frame) return false;
                // Ten of its frames later (on a loaded machine a report may stand for a second).
                return waitFor(
                    [&] {
                        const std::optional<long> now = run.reported("report");
                        if (!now || *now - *frame < 10) return false;
                        const multiclient::ClientState after = multiclient::readState(run);
                        return after.player && after.player->x == before.player->x &&
                               after.player->z == before.player->z;
                    },
                    4000, 200);
            },
            60000, 0);
    };
    int dragTurnsUp = 1;  // whether a drag to the right raises the camera's turn
    for (const auto& entry : menus) {
        const int32_t npcId = entry.first;  // named apart: the waits' lambdas take them by reference
        const std::string& menu = entry.second;
        SCOPED_TRACE(testing::Message() << "NPC " << npcId << " " << menu);
        const std::string name = names.at(npcId + 1);
        multiclient::ClientState state;
        ASSERT_TRUE(standStill()) << describe();
        // Where the report shows it, its name carried by its record. The row is wider than the view: a
        // drag with the right button turns the camera towards the NPC's bearing from the player (turn 0
        // looks along -z) until the NPC stands in the open scene; which way a drag turns is learnt from
        // the turn the report shows after it.
        ASSERT_TRUE(waitFor(
            [&] {
                state = multiclient::readState(run);
                const multiclient::SeenActor* npc = state.actor(npcId, 3);
                if (npc == nullptr || !state.player || !state.camera) return false;
                if (inView(npc->screenX, npc->screenY)) return true;
                const float bearing = std::atan2(state.player->x - npc->x, state.player->z - npc->z);
                const float yaw = state.camera->first;
                const float off = std::remainder(bearing - yaw, 2.0f * 3.14159265f);
                const int step = (off > 0) == (dragTurnsUp > 0) ? 1 : -1;
                run.dragAt(512, 420, 512 + step * (std::fabs(off) > 0.3f ? 40 : 15), 420, 3);
                const multiclient::ClientState after = multiclient::readState(run);
                if (after.camera) {
                    const float turned = std::remainder(after.camera->first - yaw, 2.0f * 3.14159265f);
                    if (std::fabs(turned) > 0.01f && (turned > 0) != (off > 0)) dragTurnsUp = -dragTurnsUp;
                }
                return false;
            },
            90000, 0))
            << describe();
        EXPECT_EQ(state.actor(npcId, 3)->name, name);
        // A bandit standing in front of the NPC, a little to its side, with its pick sphere over the
        // NPC's body from the camera: the figure under the pointer is the NPC's, and every hover there
        // names it (the bandit's name is never shown, so a hover the bandit took reads empty).
        const int32_t blockerId = 6000 + npcId;
        {
            const multiclient::SeenActor* npc = state.actor(npcId, 3);
            const float yaw = state.camera->first;  // the camera looks along (-sin, -cos) of its turn
            // (cos, -sin) of the turn points right on the screen: the bandit stands on the side
            // toward the middle, where it is drawn.
            const float side = npc->screenX > 512 ? -3.5f : 3.5f;
            TestServer::PeerCreature blocker;
            blocker.type = 2;
            blocker.id = blockerId;
            blocker.number = 1;
            blocker.level = 5;
            blocker.outer = 90;
            blocker.x = blocker.homeX = npc->x + 5.0f * std::sin(yaw) + side * std::cos(yaw);
            blocker.z = blocker.homeZ = npc->z + 5.0f * std::cos(yaw) - side * std::sin(yaw);
            game->spawn(blocker);
        }
        multiclient::SeenActor blockerSeen;
        ASSERT_TRUE(waitFor(
            [&] {
                const multiclient::ClientState now = multiclient::readState(run);
                const multiclient::SeenActor* b = now.actor(blockerId, 2);
                if (b == nullptr || b->screenX < 0 || b->screenX >= 1024 || b->screenY >= 768) return false;
                blockerSeen = *b;
                return true;
            },
            30000, 100))
            << describe();
        // A figure is judged by its sphere until it is first drawn: once the NPC's name shows over the
        // bandit's sphere, the bandit is drawn, and from then on every hover there names the NPC.
        EXPECT_TRUE(waitFor(
            [&] {
                // The report read lives as long as the actor looked up in it.
                const multiclient::ClientState seen = multiclient::readState(run);
                const multiclient::SeenActor* npc = seen.actor(npcId, 3);
                if (npc == nullptr) return false;
                run.moveTo(blockerSeen.screenX, blockerSeen.screenY);
                run.moveTo(npc->screenX, npc->screenY);
                return waitFor([&] { return multiclient::readState(run).hover == name; }, 1500, 50);
            },
            30000, 0))
            << "the bandit in front took every hover meant for the NPC\n"
            << describe();
        int namedOverBlocker = 0;
        for (int k = 0; k < 5; ++k) {
            // Where the NPC stands once the camera has stopped turning after the drags.
            multiclient::SeenActor npc;
            ASSERT_TRUE(waitFor(
                [&] {
                    const multiclient::ClientState first = multiclient::readState(run);
                    const multiclient::SeenActor* a = first.actor(npcId, 3);
                    if (a == nullptr) return false;
                    npc = *a;
                    return waitFor(
                        [&] {
                            const multiclient::ClientState again = multiclient::readState(run);
                            const multiclient::SeenActor* b = again.actor(npcId, 3);
                            return b && b->screenX == npc.screenX && b->screenY == npc.screenY;
                        },
                        1000, 400);
                },
                30000, 0))
                << describe();
            // Away onto the bandit first (its hover names nobody), so each move onto the NPC is seen.
            run.moveTo(blockerSeen.screenX, blockerSeen.screenY);
            waitFor([&] { return multiclient::readState(run).hover.empty(); }, 2000, 50);
            run.moveTo(npc.screenX + k - 2, npc.screenY);
            const bool named = waitFor([&] { return multiclient::readState(run).hover == name; }, 3000, 50);
            namedOverBlocker += named;
            if (!named)
                ADD_FAILURE() << "move " << k << " onto " << npc.screenX << "," << npc.screenY << " named '"
                              << multiclient::readState(run).hover << "', the bandit at "
                              << blockerSeen.screenX << "," << blockerSeen.screenY;
        }
        EXPECT_EQ(namedOverBlocker, 5) << "the bandit in front took the hover meant for the NPC\n"
                                       << describe();
        const size_t blowsBefore = blowsSent(*game, connection);
        // The mouse on the figure names it; a click there opens its menu (the first click may choose
        // it, the next open it; a wolf wandering across the figure takes a click, so each try reads
        // the place again).
        bool named = false;
        EXPECT_TRUE(waitFor(
            [&] {
                const multiclient::ClientState now = multiclient::readState(run);
                const multiclient::SeenActor* npc = now.actor(npcId, 3);
                if (npc == nullptr || npc->screenX < 0) return false;
                run.moveTo(npc->screenX, npc->screenY);
                named =
                    named || waitFor([&] { return multiclient::readState(run).hover == name; }, 2000, 100);
                run.clickAt(npc->screenX, npc->screenY);
                return waitFor(
                    [&] {
                        const multiclient::ClientState after = multiclient::readState(run);
                        return after.npc == npcId && multiclient::windowShown(after, menu);
                    },
                    8000, 100);
            },
            90000, 0))
            << describe();
        EXPECT_TRUE(named) << "the mouse on the NPC never showed its name";
        run.keep(run.grab(), "npc_" + std::to_string(npcId));
        EXPECT_EQ(blowsSent(*game, connection), blowsBefore) << "a click on an NPC struck\n" << describe();
        game->sendTo(connection, {TestServer::actorLeaveFrame(2, blockerId)});
        std::optional<std::pair<float, float>> standing;
        // A click on the menu's background, left of its buttons, stays with the menu: it walked the
        // player behind it. Once the player stands still (the walk to the NPC ends short of it), it
        // stays where it stands.
        if (const auto height = menuHeights.find(menu); height != menuHeights.end()) {
            ASSERT_TRUE(standStill()) << describe();
            const multiclient::ClientState before = multiclient::readState(run);
            ASSERT_TRUE(before.player.has_value());
            standing = std::pair{before.player->x, before.player->z};
            run.clickAt((1024 - 167) / 2 + 10, (768 - height->second) / 2 + height->second / 2);
        }
        // Esc closes the menu (the talker's conversation too). By then the client has handled the
        // click on the menu's background, which came before.
        EXPECT_TRUE(waitFor(
            [&] {
                if (!multiclient::windowShown(multiclient::readState(run), menu)) return true;
                run.press("Escape");
                return waitFor([&] { return !multiclient::windowShown(multiclient::readState(run), menu); },
                               5000, 100);
            },
            60000, 0))
            << describe();
        if (standing) {
            // Had the click walked, the player would stand still again somewhere else.
            ASSERT_TRUE(standStill()) << describe();
            const multiclient::ClientState after = multiclient::readState(run);
            ASSERT_TRUE(after.player.has_value());
            const float dx = after.player->x - standing->first, dz = after.player->z - standing->second;
            EXPECT_LT(dx * dx + dz * dz, 1.0f) << "a click on the menu's background walked the player from "
                                               << standing->first << "," << standing->second << "\n"
                                               << describe();
        }
    }
    for (const TestServer::Request& r : game->requests(connection)) EXPECT_TRUE(r.valid) << r.error;
    EXPECT_TRUE(run.running()) << run.errText();
}

}  // namespace
