// The game-protocol peer: its demo script and request readers, and the client's session against it
// over loopback (login, refusals, a close during login, the character list, keep-alives).
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "../../support/clientnetwork.h"
#include "../../support/waitfor.h"
#include "imbrel/data/charinfo.h"
#include "netfixture.h"
#include "tools/mkdata/demoscript.h"
#include "tools/testserver/gamepeer.h"
#include "tools/testserver/loginpeer.h"
#include "tools/testserver/peeritems.h"
#include "vantrel/net/vnetsettings.h"
#include "vantrel/runtime/vapplication.h"

using namespace nettest;
using TestServer::DemoScript;
using TestServer::GamePeer;

namespace {

DemoScript demoScript() {
    DemoScript script;
    std::string error;
    EXPECT_TRUE(script.parse(MkData::writeDemoScript(MkData::demoAccount(), "127.0.0.1", 10001), &error))
        << error;
    return script;
}

TEST(DemoScriptTest, WrittenScriptReadsBackAndBadLinesAreNamed) {
    const DemoScript script = demoScript();
    ASSERT_EQ(script.accounts.size(), 1u);
    const TestServer::DemoAccount& a = script.accounts[0];
    EXPECT_EQ(a.id, "demo");
    ASSERT_EQ(a.characters.size(), 2u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(a.characters[1].info.data())), "Mir");
    EXPECT_EQ(a.characters[0].stats.size(), 44u);
    EXPECT_EQ(a.characters[0].worldBlocks.size(), 5u);  // map, date, money, bag, skills
    ASSERT_EQ(script.servers.size(), 1u);
    EXPECT_EQ(script.servers[0].port, 10001);

    const std::string character = "character " + std::string(672, '0') + "\n";
    struct Case {
        std::string text;
        const char* error;
    };
    const Case cases[] = {
        {"[account]\nid a\npassword b\ncharacter 00\n", "line 4: character is not 336 hex bytes"},
        {"[account]\nid a\npassword b\n" + character + "stats 0011\n", "line 5: stats are not 44 hex bytes"},
        {"[account]\nid a\npassword b\n" + character + character + character + character + character +
             character,
         "line 9: more than 5 characters"},
        {"[account]\nid a\npassword b\n[world 0]\n",
         "line 4: world section names no character of the last account"},
        {"[login_server]\naddress 1 127.0.0.1 0\n", "line 2: address needs a host and a port 1 to 65535"},
        {"[login_server]\naddress 1 abcdefghijklmnopqrstuvwxyz 1234\n",
         "line 2: address longer than 30 bytes"},
        {"[login_server]\nserver 0 Zero 0\n", "line 2: 'server' without a server number 1 to 32767"},
        {"[login_server]\nserver 1 One 3 9\n", "line 2: server load or hour without a minute"},
        {"[account]\nid a\n", "line 2: an account without id or password"},
        {"id a\n", "line 1: line outside any section"},
        {"[other]\n", "line 1: unknown section 'other'"},
        {"[account]\nid a\npassword b\n" + character + "[world 0]\nweather 00\n",
         "line 6: unknown world block 'weather'"},
        {"[account]\nid a\npassword b\n" + character + "[world 0]\nmoney 0000000000\n",
         "line 6: world block 'money' is not hex of 1 to 4 bytes"},
    };
    for (const Case& c : cases) {
        DemoScript bad;
        std::string error;
        EXPECT_FALSE(bad.parse(c.text, &error)) << c.text;
        EXPECT_EQ(error, c.error);
    }
}

TEST(RequestReaderTest, EveryRequestIsCheckedAgainstItsLayout) {
    struct Case {
        uint16_t group, type;
        Bytes payload;
        const char* name;
        bool valid;
    };
    Bytes skill(20, 0);
    skill[16] = 2;
    Bytes skillWithIds = skill;
    skillWithIds.resize(28, 0);
    Bytes toggle(20, 0);
    toggle[1] = 200;
    const Case cases[] = {
        {1, 9, {4}, "select character", true},
        {1, 9, {}, "select character", false},
        {1, 6, Bytes(37, 0), "create character", false},
        {1, 3, {2, 0, 0, 0, 'o', 'k'}, "log", true},
        {1, 3, {0xA0, 0x0F, 0, 0, 'x'}, "log", false},
        {2, 5, Bytes(20, 0), "move", true},
        {2, 5, Bytes(21, 0), "move", false},
        {2, 25, {1, 1, 0, 0, 0, 0}, "trade confirm", true},
        {2, 25, {1, 3, 0, 0, 0, 0}, "trade confirm", false},
        {2, 52, skillWithIds, "use skill", true},
        {2, 52, skill, "use skill", false},
        {2, 52, toggle, "skill toggle", true},
        {2, 8, Bytes(51, 60), "passive skills", false},
        {2, 10000, {}, "keep-alive", true},
        {2, 9999, {}, "unknown", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.group) + "/" + std::to_string(c.type) + " of " +
                     std::to_string(c.payload.size()));
        const TestServer::Request r = TestServer::readRequest({c.group, c.type, c.payload});
        EXPECT_EQ(r.name, c.name);
        EXPECT_EQ(r.valid, c.valid);
        EXPECT_EQ(r.error.empty(), c.valid);
    }
}

// Reads what the login server answers on `port` until it closes, as the login screen's fetch does:
// at most `limit` bytes, a bounded wait, and nullopt when the connection fails or more would come.
std::optional<Bytes> fetchFromLoginPeer(uint16_t port, size_t limit) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::nullopt;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::optional<Bytes> result;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        Bytes got;
        const auto end =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(testwait::LOADED_MACHINE_MS);
        for (int round = 0; round < 1000 && std::chrono::steady_clock::now() < end; ++round) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            uint8_t buffer[64];
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n < 0) break;
            if (n == 0) {
                result = got;
                break;
            }
            if (got.size() + static_cast<size_t>(n) > limit) break;
            got.insert(got.end(), buffer, buffer + n);
        }
    }
    ::close(fd);
    return result;
}

int16_t loginPeerI16(const Bytes& b, size_t at) {
    return static_cast<int16_t>(b[at] | b[at + 1] << 8);
}

TEST(LoginServerPeerTest, ListAndAddressesAsTheLoginScreenReadsThem) {
    DemoScript script;
    std::string error;
    ASSERT_TRUE(
        script.parse("[login_server]\n"
                     "server 1 Open 0 601 0\n"
                     "address 1 127.0.0.1 10001\n"
                     "server 2 Full 2\n"
                     "address 2 127.0.0.1 10002\n"
                     "server 7 Later 3 9 5\n"
                     "address 7 abcdefghijklmnopqrstuvwxy 1234\n",
                     &error))
        << error;
    TestServer::LoginServerPeer peer(script.servers, 0);
    ASSERT_TRUE(peer.start());
    ASSERT_NE(peer.basePort(), 0);

    const std::optional<Bytes> list = fetchFromLoginPeer(peer.basePort(), 4096);
    ASSERT_TRUE(list.has_value());
    // Written by hand: count 3, then number, status, load or hour, minute per server.
    const Bytes expected = {3, 0, 1, 0, 0, 0, 0x59, 2, 0, 0, 2, 0, 2, 0, 0, 0, 0, 0, 7, 0, 3, 0, 9, 0, 5, 0};
    EXPECT_EQ(*list, expected);
    ASSERT_GE(list->size(), 2u);
    const int16_t count = loginPeerI16(*list, 0);
    ASSERT_EQ(list->size(), 2 + 8 * static_cast<size_t>(count));

    struct Case {
        int16_t number;
        std::string text;
    };
    // The last is exactly 30 bytes: no terminator follows it, the close ends it.
    const Case cases[] = {
        {1, "127.0.0.1 10001"}, {2, "127.0.0.1 10002"}, {7, "abcdefghijklmnopqrstuvwxy 1234"}};
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].number);
        EXPECT_EQ(loginPeerI16(*list, 2 + 8 * i), cases[i].number);
        const std::optional<Bytes> text =
            fetchFromLoginPeer(static_cast<uint16_t>(peer.basePort() + cases[i].number), 30);
        ASSERT_TRUE(text.has_value());
        EXPECT_EQ(std::string(text->begin(), text->end()), cases[i].text);
    }
    // Asking again gets the same answers: every connection is served, not only the first.
    EXPECT_EQ(fetchFromLoginPeer(peer.basePort(), 4096), list);
    EXPECT_EQ(peer.answered(), 5);
}

TEST(LoginServerPeerTest, DemoScriptServerPointsAtTheGamePeer) {
    const DemoScript script = demoScript();
    TestServer::LoginServerPeer peer(script.servers, 0);
    ASSERT_TRUE(peer.start());
    const std::optional<Bytes> list = fetchFromLoginPeer(peer.basePort(), 4096);
    ASSERT_TRUE(list.has_value());
    ASSERT_EQ(list->size(), 10u);
    EXPECT_EQ(loginPeerI16(*list, 0), 1);
    EXPECT_EQ(loginPeerI16(*list, 2), 1);
    EXPECT_EQ(loginPeerI16(*list, 4), 0);
    const std::optional<Bytes> text = fetchFromLoginPeer(static_cast<uint16_t>(peer.basePort() + 1), 30);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(std::string(text->begin(), text->end()), "127.0.0.1 10001");
}

TEST(LoginServerPeerTest, ServerPortPastTheRangeRefusesToStart) {
    TestServer::DemoServer far;
    far.number = 1000;
    far.host = "127.0.0.1";
    far.port = 1;
    TestServer::LoginServerPeer peer({far}, 65000);
    EXPECT_FALSE(peer.start());
    peer.stop();
}

// The client's network, the network handler and the peer, all in this process.
class PeerSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        openTestClientNetwork(&control);
        NetHandler::instance().setLoginWindow(&login);
    }
    void TearDown() override { closeTestClientNetwork(); }
    bool pumpUntil(const std::function<bool()>& done, uint32_t timeoutMs = testwait::LOADED_MACHINE_MS) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            Vantrel::Application::instance().drainEvents();
            if (done()) return true;
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    void connect(uint16_t port, const char* id, const char* password) {
        const std::string text = std::string(id) + "\t" + password + "\t127.0.0.1 " + std::to_string(port);
        ASSERT_TRUE(Vantrel::Network::setConnection(text.c_str()));
        ASSERT_TRUE(Vantrel::Network::instance().open());
        Vantrel::EventOutlet(0).postCommand(Vantrel::CMD_TRY_TO_CONNECT);
    }
    bool closed() { return Vantrel::Network::instance().status() == Vantrel::Network::CLOSED; }

    RecordingControl control;
    RecordingLogin login;
};

TEST_F(PeerSessionTest, LoginGivesTwoCharactersAndLoading) {
    GamePeer peer(demoScript());
    ASSERT_TRUE(peer.start());
    connect(peer.port(), "demo", "demo1234");
    ASSERT_TRUE(pumpUntil([&] { return control.stops == 1; }));
    TestServer::Login seen;
    ASSERT_TRUE(peer.peer().waitForLogin(testwait::LOADED_MACHINE_MS, &seen));
    EXPECT_TRUE(seen.valid);
    EXPECT_EQ(seen.group, 1);
    EXPECT_EQ(seen.type, 4);
    EXPECT_EQ(GameState::instance().state(), STATE_LOAD);
    const std::vector<GamePeer::LoginSeen> logins = peer.logins();
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(logins[0].id, "demo");
    EXPECT_EQ(logins[0].outcome, GamePeer::LoginOutcome::ACCEPTED);
    const CharacterList& list = NetHandler::instance().characters();
    EXPECT_STREQ(reinterpret_cast<const char*>(list.info[0]), "Hana");
    EXPECT_STREQ(reinterpret_cast<const char*>(list.info[1]), "Mir");
    EXPECT_EQ(list.info[2][0], 0);
    EXPECT_TRUE(login.replies.empty());

    // Leaving the world brings the character list and the select screen.
    EXPECT_TRUE(NetHandler::instance().sendLeaveWorld());
    ASSERT_TRUE(pumpUntil([&] { return control.stops == 2; }));
    EXPECT_EQ(GameState::instance().state(), STATE_SELECT);
    ASSERT_TRUE(peer.await(2, 0, testwait::LOADED_MACHINE_MS).has_value());
    for (const TestServer::Request& r : peer.requests()) EXPECT_TRUE(r.valid) << r.error;
}

TEST_F(PeerSessionTest, WrongPasswordIsRefusedAndClosedWithoutAnError) {
    GamePeer peer(demoScript());
    ASSERT_TRUE(peer.start());
    connect(peer.port(), "demo", "wrong");
    ASSERT_TRUE(pumpUntil([&] { return !login.replies.empty(); }));
    EXPECT_EQ(login.replies, std::vector<int>{203});
    ASSERT_EQ(peer.logins().size(), 1u);
    EXPECT_EQ(peer.logins()[0].outcome, GamePeer::LoginOutcome::WRONG_PASSWORD);
    // The close after the notice clears the stored reason and leaves the login screen running.
    ASSERT_TRUE(pumpUntil([&] { return closed() && GameState::instance().reason() == 0; }));
    EXPECT_EQ(GameState::instance().state(), STATE_LOAD);
    EXPECT_TRUE(control.queued.empty());
}

TEST(GamePeerLoginLineTest, EachOutcomeNamesTheIdAndNoPassword) {
    using Outcome = GamePeer::LoginOutcome;
    const std::pair<Outcome, const char*> cases[] = {
        {Outcome::ACCEPTED, "login \"demo\" on connection 3: accepted"},
        {Outcome::UNKNOWN_ID, "login \"demo\" on connection 3: unknown id (202)"},
        {Outcome::WRONG_PASSWORD, "login \"demo\" on connection 3: wrong password (203)"},
        {Outcome::MALFORMED, "login \"demo\" on connection 3: unreadable login packet"},
        {Outcome::REFUSED, "login \"demo\" on connection 3: refused"},
    };
    for (const auto& [outcome, line] : cases) {
        GamePeer::LoginSeen seen;
        seen.connection = 3;
        seen.id = "demo";
        seen.outcome = outcome;
        EXPECT_EQ(line, GamePeer::loginLine(seen));
    }
}

TEST_F(PeerSessionTest, RefusedLoginOnRequestChangesNothingButTheWindow) {
    GamePeer peer(demoScript());
    ASSERT_TRUE(peer.start());
    peer.refuseNextLogin(17);
    connect(peer.port(), "demo", "demo1234");
    ASSERT_TRUE(pumpUntil([&] { return !login.replies.empty(); }));
    EXPECT_EQ(login.replies, std::vector<int>{17});
    ASSERT_EQ(peer.logins().size(), 1u);
    EXPECT_EQ(peer.logins()[0].outcome, GamePeer::LoginOutcome::REFUSED);
    EXPECT_EQ(control.stops, 0);
    EXPECT_EQ(GameState::instance().state(), STATE_LOAD);
    EXPECT_EQ(NetHandler::instance().characters().info[0][0], 0);
    // The connection stays: an announcement on request still arrives and is read.
    peer.send({TestServer::noticeFrame("hello")});
    RecordingPanels banner;
    hudLinks().announce = &banner;
    ASSERT_TRUE(pumpUntil([&] { return !banner.lines.empty(); }));
    hudLinks().announce = nullptr;
    EXPECT_EQ(banner.lines, std::vector<std::string>{"hello"});
}

TEST_F(PeerSessionTest, CloseDuringLoginWithoutReasonEndsInLoginError) {
    TestServer::Options options;
    options.afterLogin = {TestServer::Step::close()};
    TestServer::Peer peer(options);
    ASSERT_TRUE(peer.start());
    connect(peer.port(), "demo", "demo1234");
    ASSERT_TRUE(pumpUntil([&] { return !login.replies.empty(); }));
    EXPECT_EQ(login.replies, std::vector<int>{201});
    EXPECT_EQ(control.queued, (std::vector<std::pair<uint32_t, int>>{{5000, 10001}}));
    EXPECT_EQ(GameState::instance().state(), STATE_ERROR);
    EXPECT_EQ(GameState::instance().error(), ERR_LOGIN);
}

// Keeps the bytes of each world packet the dispatch hands on.
class CapturingWorldPackets : public WorldPacketHandler {
public:
    void handleWorldPacket(uint16_t group, uint16_t type, Vantrel::Packet& packet) override {
        std::lock_guard<std::mutex> hold(lock);
        const uint32_t length = packet.length();
        if (length < 8 || length > 4096) return;
        frames.push_back({group, type, Bytes(packet.frame() + 8, packet.frame() + length)});
    }
    std::vector<TestServer::Frame> taken() {
        std::lock_guard<std::mutex> hold(lock);
        return frames;
    }
    std::mutex lock;
    std::vector<TestServer::Frame> frames;
};

TEST_F(PeerSessionTest, SelectingACharacterBringsItsWorldEntry) {
    GamePeer peer(demoScript());
    ASSERT_TRUE(peer.start());
    CapturingWorldPackets world;
    NetHandler::instance().setWorldHandler(&world);
    connect(peer.port(), "demo", "demo1234");
    ASSERT_TRUE(pumpUntil([&] { return control.stops == 1; }));

    struct Case {
        uint8_t slot;
        uint8_t result;
        int32_t map;  // the character's own map, from its world section
        uint8_t month;
    };
    // Slot 4 holds no character: refused, with the default date and nothing else filled in.
    const Case cases[] = {{1, 1, 0, 3}, {4, 0, 0, 1}};  // the demo characters live on map 0
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.slot));
        const size_t before = world.taken().size();
        EXPECT_TRUE(NetHandler::instance().sendSelectCharacter(c.slot));
        ASSERT_TRUE(pumpUntil([&] { return world.taken().size() > before; }));
        const TestServer::Frame entry = world.taken().back();
        EXPECT_EQ(entry.group, 4);
        EXPECT_EQ(entry.type, 1);
        ASSERT_EQ(entry.payload.size(), TestServer::WORLD_ENTRY_BYTES);
        const uint8_t* p = entry.payload.data();
        int32_t actor = 0, map = 0, year = 0, money = 0;
        std::memcpy(&actor, p + 4, 4);
        std::memcpy(&map, p + 12, 4);
        std::memcpy(&year, p + 16, 4);
        std::memcpy(&money, p + 3068, 4);
        EXPECT_EQ(p[0], c.result);
        EXPECT_EQ(actor, 1000 + c.slot);
        EXPECT_EQ(map, c.map);
        EXPECT_EQ(year, 1);
        EXPECT_EQ(p[20], c.month);
        EXPECT_EQ(p[21], 1);
        EXPECT_EQ(p[22], 12);
        EXPECT_EQ(money, c.result == 1 ? 1000000 : 0);
    }
    // Both selections reached the peer's reader whole.
    std::vector<uint8_t> slots;
    for (const TestServer::Request& r : peer.requests()) {
        if (r.group == 1 && r.type == 9 && r.valid) slots.push_back(r.payload.at(0));
    }
    EXPECT_EQ(slots, (std::vector<uint8_t>{1, 4}));
    NetHandler::instance().setWorldHandler(nullptr);
}

// The keep-alives are read in the order the peer took them, around two log lines: none between the
// line sent once the suspension holds and the one sent before the resumption, and after that the
// interval's pace. Only the order and lower bounds of time are read: a loaded machine delays
// everything, and shortens no interval.
TEST_F(PeerSessionTest, KeepAlivesOnlyWhileNotSuspended) {
    GamePeer peer(demoScript());
    ASSERT_TRUE(peer.start());
    // A short interval stands in for the 20 s of the game.
    constexpr int INTERVAL_MS = 150;
    Vantrel::Network::setKeepAliveMs(nullptr, INTERVAL_MS);
    connect(peer.port(), "demo", "demo1234");
    ASSERT_TRUE(pumpUntil([&] { return control.stops == 1; }));
    // The login result resumed the keep-alive with one at once; idle time brings more.
    ASSERT_TRUE(pumpUntil([&] { return peer.keepAlives().size() >= 3; }));
    // Selecting a character suspends it until the world arrives; the world entry is held back here
    // so the suspension shows. The selection goes out just before the suspension, so a keep-alive may
    // still follow it: the first line marks where the suspension holds.
    CapturingWorldPackets heldWorld;
    NetHandler::instance().setWorldHandler(&heldWorld);
    EXPECT_TRUE(NetHandler::instance().sendSelectCharacter(0));
    EXPECT_TRUE(NetHandler::instance().sendLog("suspended"));
    // Room for intervals to end (fewer end on a loaded machine; none may bring a keep-alive).
    pumpUntil([] { return false; }, 4 * INTERVAL_MS);
    EXPECT_TRUE(NetHandler::instance().sendLog("resuming"));
    const auto resumed = std::chrono::steady_clock::now();
    NetHandler::instance().resumeKeepAlive();

    size_t suspended = 0;
    std::vector<std::chrono::steady_clock::time_point> later;
    auto read = [&] {
        int lines = 0;
        suspended = 0;
        later.clear();
        for (const TestServer::Request& r : peer.requests()) {
            const std::string text(r.payload.begin(), r.payload.end());
            if (r.name == "log" && text.find(lines == 0 ? "suspended" : "resuming") != std::string::npos)
                ++lines;
            else if (r.name == "keep-alive" && lines == 1)
                ++suspended;
            else if (r.name == "keep-alive" && lines == 2)
                later.push_back(r.at);
        }
        return lines == 2 && later.size() >= 4;
    };
    ASSERT_TRUE(pumpUntil(read));
    EXPECT_EQ(suspended, 0u);
    // The resumption's own keep-alive goes at once (with an interval's that ends just then), each later
    // one an interval after the last: the fourth is sent, and so taken, two intervals after at the
    // soonest (less a millisecond's rounding in each).
    EXPECT_GE(later[3] - resumed, std::chrono::milliseconds(2 * INTERVAL_MS - 10));
    NetHandler::instance().setWorldHandler(nullptr);
}

TEST_F(PeerSessionTest, CreationAndCharacterCommandsAnswerWithTheirOutcomes) {
    GamePeer peer(demoScript());
    ASSERT_TRUE(peer.start());
    connect(peer.port(), "demo", "demo1234");
    ASSERT_TRUE(pumpUntil([&] { return control.stops == 1; }));
    GameState::instance().setState(STATE_GAME);  // the select screen runs
    RecordingSelect select;
    NetHandler::instance().setSelectWindow(&select);
    auto creation = [](const char* name) {
        uint8_t record[CREATION_RECORD_SIZE] = {};
        std::memcpy(record, name, std::strlen(name));
        const uint16_t values[] = {2, 1, 0, 3, 12, 10, 11, 10, 10, 2};
        for (int i = 0; i < 10; ++i) Vantrel::storeLE16(record + 18 + 2 * i, values[i]);
        return NetHandler::instance().sendCreateCharacter(record);
    };
    // One row per request: what the window is told, in order.
    struct Row {
        std::function<bool()> request;
        std::vector<std::string> calls;
    } rows[] = {
        {[&] { return creation("Mir"); }, {"not waiting", "notice 1105 2000", "reset form"}},
        {[&] { return creation("two words"); }, {"not waiting", "notice 1113 2000"}},
        {[&] { return creation("Nara"); }, {"not waiting", "created"}},
        {[] { return NetHandler::instance().sendCharacterCommand(2, 0); }, {"marked", "list", "not waiting"}},
        {[] { return NetHandler::instance().sendCharacterCommand(2, 1); },
         {"restored", "list", "not waiting"}},
        {[] { return NetHandler::instance().sendCharacterCommand(2, 1); }, {"list", "not waiting"}},
        {[] { return NetHandler::instance().sendCharacterCommand(2, 0); }, {"marked", "list", "not waiting"}},
        {[] { return NetHandler::instance().sendCharacterCommand(2, 0); },
         {"deleted", "list", "not waiting"}},
        {[] { return NetHandler::instance().sendCharacterCommand(4, 0); }, {"list", "not waiting"}},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        select.calls.clear();
        ASSERT_TRUE(rows[i].request()) << i;
        ASSERT_TRUE(pumpUntil([&] { return select.calls.size() >= rows[i].calls.size(); })) << i;
        EXPECT_EQ(select.calls, rows[i].calls) << i;
    }
    // The deleted slot stays free and takes the next new character, as the next list shows.
    select.calls.clear();
    ASSERT_TRUE(creation("Sora"));
    ASSERT_TRUE(pumpUntil([&] { return select.calls.size() >= 2; }));
    EXPECT_TRUE(NetHandler::instance().sendLeaveWorld());
    ASSERT_TRUE(pumpUntil([&] { return control.stops == 2; }));
    const CharacterList& list = NetHandler::instance().characters();
    const CharInfo sora(list.info[2]);
    EXPECT_EQ(sora.name(), "Sora");
    EXPECT_EQ(sora.appearance1(), 2);
    EXPECT_EQ(sora.characterClass(), 3);
    EXPECT_EQ(sora.gender(), 1);
    EXPECT_EQ(sora.level(), 1);
    EXPECT_FLOAT_EQ(sora.x(), TestServer::CREATION_START_X);
    EXPECT_FLOAT_EQ(sora.z(), TestServer::CREATION_START_Z);
    EXPECT_EQ(Vantrel::loadLE16(list.stats[2]), 12);
    EXPECT_EQ(Vantrel::loadLE16(list.stats[2] + 20), 2);
    EXPECT_EQ(list.info[3][0], 0);
    NetHandler::instance().sendSelectCharacter(1);
    ASSERT_TRUE(peer.await(1, 9, testwait::LOADED_MACHINE_MS).has_value());
    for (const TestServer::Request& r : peer.requests()) EXPECT_TRUE(r.valid) << r.error;
    NetHandler::instance().setSelectWindow(nullptr);
}

// The peer judges item requests against the entered character's items: money no purse holds is a
// client fault, a skill link is not.
TEST_F(PeerSessionTest, ItemRequestsAreJudgedAgainstTheEnteredCharactersItems) {
    GamePeer peer(demoScript());
    ASSERT_TRUE(peer.start());
    CapturingWorldPackets world;
    NetHandler::instance().setWorldHandler(&world);
    connect(peer.port(), "demo", "demo1234");
    ASSERT_TRUE(pumpUntil([&] { return control.stops == 1; }));
    EXPECT_TRUE(NetHandler::instance().sendSelectCharacter(1));
    ASSERT_TRUE(pumpUntil([&] { return !world.taken().empty(); }));
    const uint8_t link[3] = {0, 2, 0};
    EXPECT_TRUE(NetHandler::instance().sendQuickSlot(link));
    const uint8_t drop[8] = {255, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F};
    EXPECT_TRUE(NetHandler::instance().sendDrop(drop));
    ASSERT_TRUE(peer.await(2, 14, testwait::LOADED_MACHINE_MS).has_value());
    const std::vector<std::string> faults = peer.clientFaults();
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_NE(faults[0].find("money beyond the purse"), std::string::npos) << faults[0];
    NetHandler::instance().setWorldHandler(nullptr);
}

TEST_F(PeerSessionTest, SkillRequestsAreAnsweredByTheFightingRules) {
    GamePeer peer(demoScript());
    TestServer::PeerCombat& rules = peer.combat();
    rules.monster(77).outer = 30;
    // The skill table the peer reads: Hana's learned index 3 is a lightness skill, index 2 an inner
    // art; each switch is answered by its own skill's kind.
    TestServer::PeerSkillTable table;
    table[100401].id = 100401;
    table[100401].kind = 7;
    table[100301].id = 100301;
    table[100301].kind = 6;
    peer.items().setSkills(table);
    ASSERT_TRUE(peer.start());
    CapturingWorldPackets world;
    NetHandler::instance().setWorldHandler(&world);
    connect(peer.port(), "demo", "demo1234");
    ASSERT_TRUE(pumpUntil([&] { return control.stops == 1; }));
    ASSERT_TRUE(NetHandler::instance().sendSelectCharacter(0));
    ASSERT_TRUE(pumpUntil([&] { return world.taken().size() == 1; }));

    // The default general skill (index 255) on monster 77: the action, the monster's values, then
    // its strike back on the player (actor 1000).
    uint8_t head[16] = {255, 0};
    const int32_t monster = 77;
    ASSERT_TRUE(NetHandler::instance().sendUseSkill(head, nullptr, 0, &monster, 1));
    ASSERT_TRUE(pumpUntil([&] { return world.taken().size() == 4; }));
    const std::vector<TestServer::Frame> frames = world.taken();
    auto i32 = [](const Bytes& b, size_t at) {
        int32_t v;
        std::memcpy(&v, b.data() + at, 4);
        return v;
    };
    EXPECT_EQ(frames[1].type, 52);
    EXPECT_EQ(i32(frames[1].payload, 4), 1000);
    EXPECT_EQ(i32(frames[1].payload, 12), 121100050);
    ASSERT_EQ(frames[1].payload.size(), 40u);
    EXPECT_EQ(i32(frames[1].payload, 24), 77);
    EXPECT_EQ(i32(frames[1].payload, 32), -25);
    EXPECT_EQ(frames[2].type, 53);
    EXPECT_EQ(frames[3].type, 52);
    EXPECT_EQ(frames[3].payload[0], 2);
    EXPECT_EQ(i32(frames[3].payload, 24), 1000);

    // The lightness switch (learned index 3) is echoed as 202 and 203, the inner art's as 200.
    ASSERT_TRUE(NetHandler::instance().sendSkillToggle(3, 200));
    ASSERT_TRUE(pumpUntil([&] { return world.taken().size() == 5; }));
    EXPECT_EQ(world.taken()[4].payload[16], 202);
    ASSERT_TRUE(NetHandler::instance().sendSkillToggle(3, 201));
    ASSERT_TRUE(pumpUntil([&] { return world.taken().size() == 6; }));
    EXPECT_EQ(world.taken()[5].payload[16], 203);
    ASSERT_TRUE(NetHandler::instance().sendSkillToggle(2, 200));
    ASSERT_TRUE(pumpUntil([&] { return world.taken().size() == 7; }));
    EXPECT_EQ(world.taken()[6].payload[16], 200);
    for (const TestServer::Request& r : peer.requests()) EXPECT_TRUE(r.valid) << r.error;
    NetHandler::instance().setWorldHandler(nullptr);
}

// A walk start is confirmed at the kept place; a stop within reach of it is kept and answered with
// mode 1 there, one too far away is pulled back to the kept place with mode 0.
TEST_F(PeerSessionTest, WalkStartsAreConfirmedAndStopsCheckedAgainstTheSpeedLimit) {
    GamePeer peer(demoScript());
    ASSERT_TRUE(peer.start());
    CapturingWorldPackets world;
    NetHandler::instance().setWorldHandler(&world);
    connect(peer.port(), "demo", "demo1234");
    ASSERT_TRUE(pumpUntil([&] { return control.stops == 1; }));
    float startX = 0, startZ = 0;
    std::memcpy(&startX, NetHandler::instance().characters().info[1] + 64, 4);
    std::memcpy(&startZ, NetHandler::instance().characters().info[1] + 68, 4);
    EXPECT_TRUE(NetHandler::instance().sendSelectCharacter(1));
    ASSERT_TRUE(pumpUntil([&] { return world.taken().size() == 1; }));

    struct Case {
        uint8_t kind;
        float dx;
        uint16_t reply;
        int mode;  // 4/5 only
        float keptDx;
    };
    const Case cases[] = {
        {2, 40, 2, -1, 0},   // a walk starts: confirmed where it starts
        {1, 5000, 5, 0, 0},  // a stop no one could have reached: pulled back
        {1, 4, 5, 1, 4},     // a stop within reach: kept
        {2, 60, 2, -1, 4},   // the next walk starts from there
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + " " + std::to_string(c.dx));
        const size_t before = world.taken().size();
        EXPECT_TRUE(NetHandler::instance().sendMove(c.kind, startX + c.dx, startZ));
        ASSERT_TRUE(pumpUntil([&] { return world.taken().size() > before; }));
        const TestServer::Frame reply = world.taken().back();
        EXPECT_EQ(reply.group, 4);
        ASSERT_EQ(reply.type, c.reply);
        const uint8_t* p = reply.payload.data();
        int32_t type = 0, id = 0;
        float x = 0, z = 0;
        std::memcpy(&type, p, 4);
        std::memcpy(&id, p + 4, 4);
        const size_t at = c.reply == 2 ? 12 : 20;
        ASSERT_GE(reply.payload.size(), at + 8);
        std::memcpy(&x, p + at, 4);
        std::memcpy(&z, p + at + 4, 4);
        EXPECT_EQ(type, 1);
        EXPECT_EQ(id, 1001);
        EXPECT_EQ(x, startX + c.keptDx);
        EXPECT_EQ(z, startZ);
        if (c.reply == 5) {
            ASSERT_EQ(reply.payload.size(), 48u);
            EXPECT_EQ(p[36], c.mode);
            EXPECT_GT(static_cast<int16_t>(p[42] | p[43] << 8), 0) << "vigor";
        }
    }
    for (const TestServer::Request& r : peer.requests()) EXPECT_TRUE(r.valid) << r.error;
    NetHandler::instance().setWorldHandler(nullptr);
}

}  // namespace
