// The test peer's printed requests: every connection's, each line naming its connection, in the order
// they arrived across the connections, each printed once; and two clients logged in to a real peer
// both showing in its lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "../../support/rawclient.h"
#include "../../support/waitfor.h"
#include "tools/mkdata/demoscript.h"
#include "tools/testserver/gamepeer.h"

namespace {

using TestServer::GamePeer;
using TestServer::Request;

// Builds a request by hand as the peer would record it. The arrival time lies atMs after the
// steady clock's epoch, so the tests fix the order in which requests arrived without waiting for
// real time. Passing an error text also makes the request invalid.
Request request(uint16_t group, uint16_t type, const char* name, int atMs, const char* error = nullptr) {
    Request r;
    r.group = group;
    r.type = type;
    r.name = name;
    r.valid = error == nullptr;
    r.error = error ? error : "";
    r.at = std::chrono::steady_clock::time_point() + std::chrono::milliseconds(atMs);
    return r;
}

TEST(PeerRequestLines, EveryConnectionsRequestsShowOnceInArrivalOrderNamingTheirConnection) {
    // How many requests of each connection have been printed so far. It lives outside the loop
    // because each step hands over the connections' whole request lists again and relies on the
    // counts the earlier steps left, so the steps cannot be reordered or run alone.
    std::map<int, size_t> printed;
    struct Step {
        const char* name;
        std::map<int, std::vector<Request>> requests;
        std::vector<std::string> lines;
    };
    // In the second step connection 3 has two requests printed already, so only its move at 40 ms
    // is new. Merged by time with connection 4's requests at 30 and 50 ms, the lines come out 4,
    // 3, 4. In the last step connection 4 has one request where two were printed, so its count
    // falls back to zero and the new login shows.
    const Step steps[] = {
        {"one client's first requests",
         {{3, {request(1, 4, "login", 10), request(1, 9, "select", 20)}}},
         {"connection 3: 1/4 login", "connection 3: 1/9 select"}},
        {"a second client logs in between the first one's requests",
         {{3, {request(1, 4, "login", 10), request(1, 9, "select", 20), request(2, 1, "move", 40)}},
          {4, {request(1, 4, "login", 30), request(2, 7, "chat", 50, "22 bytes, 30 expected")}}},
         {"connection 4: 1/4 login", "connection 3: 2/1 move",
          "connection 4: 2/7 chat: 22 bytes, 30 expected"}},
        {"nothing new prints nothing",
         {{3, {request(1, 4, "login", 10), request(1, 9, "select", 20), request(2, 1, "move", 40)}},
          {4, {request(1, 4, "login", 30), request(2, 7, "chat", 50, "22 bytes, 30 expected")}}},
         {}},
        {"the older connection goes on after the newer one",
         {{3,
           {request(1, 4, "login", 10), request(1, 9, "select", 20), request(2, 1, "move", 40),
            request(2, 0, "leave", 60)}},
          {4, {request(1, 4, "login", 30), request(2, 7, "chat", 50, "22 bytes, 30 expected")}}},
         {"connection 3: 2/0 leave"}},
        {"a connection number with fewer requests than printed starts again",
         {{4, {request(1, 4, "login", 70)}}},
         {"connection 4: 1/4 login"}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(GamePeer::newRequestLines(s.requests, printed), s.lines);
    }
}

TEST(PeerRequestLines, TwoLoggedInClientsBothShow) {
    TestServer::DemoScript script;
    std::string error;
    ASSERT_TRUE(script.parse(MkData::writeDemoScript(MkData::demoAccounts(), "127.0.0.1", 10001), &error))
        << error;
    GamePeer peer(script);
    ASSERT_TRUE(peer.start());
    testsupport::RawClient first(peer.port()), second(peer.port());
    ASSERT_TRUE(first.login("demo", "demo1234"));
    // Waits for the first login to be recorded before the second client sends its own, so that
    // logins[0] belongs to first and logins[1] to second.
    ASSERT_TRUE(testwait::waitFor([&] { return peer.logins().size() == 1; }, testwait::LOADED_MACHINE_MS));
    ASSERT_TRUE(second.login("trainee", "trainee1234"));
    ASSERT_TRUE(testwait::waitFor([&] { return peer.logins().size() == 2; }, testwait::LOADED_MACHINE_MS));
    const std::vector<GamePeer::LoginSeen> logins = peer.logins();
    ASSERT_NE(logins[0].connection, logins[1].connection);
    // Requests no reader knows, taking turns: the older connection goes on after the newer one came.
    struct Turn {
        testsupport::RawClient* client;
        int connection;
        uint16_t type;
    };
    const Turn turns[] = {{&first, logins[0].connection, 900},
                          {&second, logins[1].connection, 901},
                          {&first, logins[0].connection, 902}};
    std::map<int, size_t> sent;
    // Each turn waits until the peer has recorded its request before the other client sends,
    // otherwise the arrival order across the two connections would be left to chance. The count
    // starts at 1 for the first request after the login, so the login itself is not among these
    // requests.
    for (const Turn& t : turns) {
        ASSERT_TRUE(t.client->send(TestServer::frameBytes(1, t.type, {})));
        const size_t count = ++sent[t.connection];
        ASSERT_TRUE(testwait::waitFor([&] { return peer.requests(t.connection).size() == count; },
                                      testwait::LOADED_MACHINE_MS));
    }
    // Nothing is printed yet, so one call returns all three lines, with connection b's line
    // between the two of connection a.
    std::map<int, size_t> printed;
    const std::string a = "connection " + std::to_string(logins[0].connection) + ": ";
    const std::string b = "connection " + std::to_string(logins[1].connection) + ": ";
    EXPECT_EQ(GamePeer::newRequestLines(peer.requestsByConnection(), printed),
              (std::vector<std::string>{a + "1/900 unknown: no reader for 1/900",
                                        b + "1/901 unknown: no reader for 1/901",
                                        a + "1/902 unknown: no reader for 1/902"}));
}

}  // namespace
