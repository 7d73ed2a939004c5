// The test peer's shared world: who sees whom (3 x 3 cells of 256 units), what entering, walking,
// stopping, acting, talking and leaving send to which connection, and two raw clients over loopback
// that see and hear each other through the game peer.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <set>

#include "../../support/rawclient.h"
#include "tools/mkdata/demoscript.h"
#include "tools/testserver/gamepeer.h"
#include "tools/testserver/peeritems.h"
#include "tools/testserver/peerworld.h"
#include "vantrel/net/vnetsettings.h"

namespace {

using TestServer::Bytes;
using TestServer::Deliveries;
using TestServer::PeerWorld;

using testsupport::frameGroup;
using testsupport::frameType;
using testsupport::payloadOf;
constexpr auto worldTestI32 = testsupport::bytesI32;
constexpr auto worldTestF32 = testsupport::bytesF32;

Bytes playerRecord(const std::string& name, float x, float z) {
    Bytes r(336, 0);
    std::memcpy(r.data(), name.data(), name.size());
    std::memcpy(r.data() + 64, &x, 4);
    std::memcpy(r.data() + 68, &z, 4);
    return r;
}

Bytes chatRequest(uint8_t kind, const std::string& target, const std::string& text, uint32_t count) {
    Bytes b(22, 0);
    b[0] = kind;
    std::memcpy(b.data() + 1, target.data(), std::min<size_t>(target.size(), 16));
    std::memcpy(b.data() + 18, &count, 4);
    b.insert(b.end(), text.begin(), text.end());
    return b;
}

// The ids of the actor entries of a 4/4, in order, with the kind of each.
std::vector<std::pair<uint8_t, int32_t>> snapshotIds(const Bytes& frame) {
    const Bytes p = payloadOf(frame);
    std::vector<std::pair<uint8_t, int32_t>> ids;
    size_t at = 17;
    while (at < p.size() && p[at] != 0) {
        ids.push_back({p[at], worldTestI32(p, at + 1)});
        at += 1 + 344;
    }
    return ids;
}

// "connection group/type" for each delivery, so that a table can name what went where.
std::vector<std::string> described(const Deliveries& out) {
    std::vector<std::string> lines;
    for (const TestServer::Delivery& d : out)
        lines.push_back(std::to_string(d.connection) + " " + std::to_string(frameGroup(d.frame)) + "/" +
                        std::to_string(frameType(d.frame)));
    return lines;
}

TEST(PeerWorldTest, EntriesWalksStopsAndLeavingReachThoseInView) {
    PeerWorld world;
    TestServer::PeerCreature npc;
    npc.type = 3;
    npc.id = 2;
    npc.number = 3;
    npc.x = 100;
    npc.z = 100;
    world.addCreature(npc);
    TestServer::PeerCreature far = npc;
    far.id = 4;
    far.x = 2000;
    world.addCreature(far);

    // The first player sees the near NPC only; the second also sees the first, who sees it appear.
    Deliveries out = world.enter(1, 1000, playerRecord("Ara", 120, 100));
    ASSERT_EQ(described(out), (std::vector<std::string>{"1 4/4"}));
    EXPECT_EQ(snapshotIds(out[0].frame), (std::vector<std::pair<uint8_t, int32_t>>{{3, 2}}));
    out = world.enter(2, 1010, playerRecord("Bom", 140, 100));
    ASSERT_EQ(described(out), (std::vector<std::string>{"2 4/4", "1 5/1"}));
    EXPECT_EQ(snapshotIds(out[0].frame), (std::vector<std::pair<uint8_t, int32_t>>{{1, 1000}, {3, 2}}));
    EXPECT_EQ(worldTestI32(payloadOf(out[1].frame), 4), 1010);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(payloadOf(out[1].frame).data() + 8)), "Bom");

    // A walk start goes to the watcher from the kept place; a stop in the same cell moves it there.
    out = world.walk(2, 180, 100, true);
    ASSERT_EQ(described(out), (std::vector<std::string>{"1 5/5"}));
    const Bytes walk = payloadOf(out[0].frame);
    EXPECT_EQ(worldTestF32(walk, 12), 140.0f);
    EXPECT_EQ(worldTestF32(walk, 20), 180.0f);
    EXPECT_EQ(walk[28], 1);
    out = world.place(2, 180, 100);
    ASSERT_EQ(described(out), (std::vector<std::string>{"1 5/5"}));
    EXPECT_EQ(worldTestF32(payloadOf(out[0].frame), 20), 180.0f);

    // Two cells away each leaves the other's view; the mover gets a snapshot of its new ground.
    out = world.place(2, 900, 100);
    EXPECT_EQ(described(out), (std::vector<std::string>{"1 5/0", "2 5/0", "2 4/4"}));
    EXPECT_TRUE(snapshotIds(out[2].frame).empty());
    // Coming back both appear again.
    out = world.place(2, 150, 100);
    EXPECT_EQ(described(out), (std::vector<std::string>{"1 5/1", "2 4/4"}));

    EXPECT_EQ(described(world.action(1, 7)), (std::vector<std::string>{"2 5/6"}));
    EXPECT_EQ(described(world.leave(1)), (std::vector<std::string>{"2 5/0"}));
    EXPECT_TRUE(world.leave(1).empty());
    EXPECT_TRUE(world.walk(1, 0, 0, false).empty()) << "a player who left moves nobody";
    EXPECT_TRUE(world.enter(3, 1020, Bytes(300, 0)).empty()) << "a record cut short enters nobody";
}

// A revived client has emptied its view of everyone: coming back to life in the cell where it fell,
// it gets the whole snapshot again (the NPC and the other player), while a mere stop there does not.
TEST(PeerWorldTest, ARevivalInTheSameCellSendsTheWholeViewAgain) {
    PeerWorld world;
    TestServer::PeerCreature npc;
    npc.type = 3;
    npc.id = 2;
    npc.number = 3;
    npc.x = 100;
    npc.z = 100;
    world.addCreature(npc);
    world.enter(1, 1000, playerRecord("Ara", 120, 100));
    world.enter(2, 1010, playerRecord("Bom", 140, 100));

    Deliveries out = world.revive(2, 150, 100);
    ASSERT_EQ(described(out), (std::vector<std::string>{"1 5/5", "2 4/4"}));
    EXPECT_EQ(snapshotIds(out[1].frame), (std::vector<std::pair<uint8_t, int32_t>>{{1, 1000}, {3, 2}}));
    const Bytes head = payloadOf(out[1].frame);
    EXPECT_EQ(worldTestF32(head, 9), 150.0f);
    EXPECT_EQ(worldTestF32(head, 13), 100.0f);
    EXPECT_EQ(described(world.place(2, 160, 100)), (std::vector<std::string>{"1 5/5"}));
    // Revived in another cell it is one snapshot, not the other player's appearance besides.
    EXPECT_EQ(described(world.revive(2, 900, 100)), (std::vector<std::string>{"1 5/0", "2 5/0", "2 4/4"}));
}

// An area of more actors than one frame holds comes in several 4/4 frames, each at most 4096 bytes
// (the client drops a connection that sends a longer one), each naming the same centre, together
// listing every actor once in order. 345 bytes an entry: eleven fit a frame.
TEST(PeerWorldTest, ACrowdedAreaComesInFramesTheClientTakes) {
    const struct {
        int actors;
        std::vector<size_t> perFrame;
    } cases[] = {{0, {0}}, {11, {11}}, {12, {11, 1}}, {25, {11, 11, 3}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.actors);
        PeerWorld world;
        for (int i = 0; i < c.actors; ++i) {
            TestServer::PeerCreature m;
            m.type = 2;
            m.id = 5001 + i;
            m.number = 1;
            m.x = 100.0f + static_cast<float>(i);
            m.z = 100.0f;
            world.addCreature(m);
        }
        const Deliveries out = world.enter(1, 1000, playerRecord("Ara", 120, 100));
        ASSERT_EQ(out.size(), c.perFrame.size());
        int32_t next = 5001;
        for (size_t f = 0; f < out.size(); ++f) {
            SCOPED_TRACE(f);
            EXPECT_EQ(described({out[f]}), (std::vector<std::string>{"1 4/4"}));
            EXPECT_LE(out[f].frame.size(), 4096u);
            EXPECT_EQ(worldTestF32(payloadOf(out[f].frame), 9), 120.0f);
            EXPECT_EQ(worldTestF32(payloadOf(out[f].frame), 13), 100.0f);
            const std::vector<std::pair<uint8_t, int32_t>> ids = snapshotIds(out[f].frame);
            ASSERT_EQ(ids.size(), c.perFrame[f]);
            for (const auto& id : ids) EXPECT_EQ(id, (std::pair<uint8_t, int32_t>{2, next++}));
        }
        EXPECT_EQ(next, 5001 + c.actors);
    }
}

// Frames about one player (equipment, look, gathering, stall) reach those who see it, never the
// player itself; the fields sit where the client's handlers read them.
TEST(PeerWorldTest, FramesAboutAPlayerReachThoseWhoSeeIt) {
    PeerWorld world;
    world.enter(1, 1000, playerRecord("Ara", 100, 100));
    world.enter(2, 1010, playerRecord("Bom", 120, 100));
    world.enter(3, 1020, playerRecord("Chan", 3000, 100));
    EXPECT_EQ(described(world.aboutPlayer(1, TestServer::playerRebuiltFrame(1000))),
              (std::vector<std::string>{"2 5/28"}));
    EXPECT_TRUE(world.aboutPlayer(9, TestServer::gatherEndFrame(1, 1000)).empty()) << "nobody entered as 9";

    struct Case {
        const char* what;
        Bytes frame;
        const char* kind;
        std::vector<std::pair<size_t, int32_t>> words;  // (offset, value) of 32-bit fields
        std::vector<std::pair<size_t, uint8_t>> bytes;
        size_t size;
    } cases[] = {
        {"shown",
         TestServer::equipmentShownFrame(1, 1000, 1203405, 3),
         "5/12",
         {{4, 1000}, {8, 1203405}},
         {{12, 3}},
         16},
        {"removed",
         TestServer::equipmentRemovedFrame(1, 1000, 13),
         "5/16",
         {{4, 1000}},
         {{8, 1}, {9, 13}},
         16},
        {"rebuilt", TestServer::playerRebuiltFrame(1000), "5/28", {{0, 1}, {4, 1000}}, {}, 12},
        {"gathered", TestServer::gatherEndFrame(1, 1000), "5/39", {{0, 1}, {4, 1000}}, {}, 12},
        {"stall",
         TestServer::stallSignFrame(1000, TestServer::STALL_SIGN_RETITLED, std::string(40, 'x')),
         "5/55",
         {{4, 1000}},
         {{8, 2}, {39, 'x'}},
         40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Deliveries out = world.aboutPlayer(1, c.frame);
        ASSERT_EQ(described(out), (std::vector<std::string>{std::string("2 ") + c.kind}));
        const Bytes body = payloadOf(out[0].frame);
        ASSERT_EQ(body.size(), c.size);
        for (const auto& [at, value] : c.words) EXPECT_EQ(worldTestI32(body, at), value) << at;
        for (const auto& [at, value] : c.bytes) EXPECT_EQ(body[at], value) << at;
    }
}

TEST(PeerWorldTest, ChatIsRoutedByKindAndMalformedLinesGoNowhere) {
    PeerWorld world;
    world.enter(1, 1000, playerRecord("Ara", 100, 100));
    world.enter(2, 1010, playerRecord("Bom", 120, 100));
    world.enter(3, 1020, playerRecord("Chan", 3000, 100));
    struct Case {
        const char* what;
        int from;
        Bytes request;
        std::vector<std::string> to;
        uint8_t result;
    };
    const Case cases[] = {
        // The speaker's client shows its own line when it sends it: a copy back would be a second.
        {"talk reaches the other players in view", 1, chatRequest(0, "", "hello", 5), {"2 5/7"}, 1},
        {"a whisper reaches the named player alone", 1, chatRequest(1, "Chan", "psst", 4), {"3 5/7"}, 1},
        {"a whisper to nobody comes back with result 0",
         1,
         chatRequest(1, "Nobody", "psst", 4),
         {"1 5/7"},
         0},
        {"a count past the frame", 1, chatRequest(0, "", "hello", 50), {}, 0},
        {"a count of 0", 1, chatRequest(0, "", "hello", 0), {}, 0},
        {"a head cut short", 1, Bytes(21, 0), {}, 0},
        {"a player not in the world", 9, chatRequest(0, "", "hello", 5), {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Deliveries out = world.chat(c.from, c.request);
        ASSERT_EQ(described(out), c.to);
        if (out.empty()) continue;
        const Bytes p = payloadOf(out[0].frame);
        EXPECT_EQ(worldTestI32(p, 4), 1000);
        EXPECT_EQ(p[8], c.result);
        EXPECT_EQ(p[9], c.request[0]);
        if (c.result == 0) {
            EXPECT_EQ(p.size(), 12u);
            continue;
        }
        const uint32_t count = static_cast<uint32_t>(worldTestI32(p, 12));
        ASSERT_EQ(p.size(), 16u + count);
        const std::string said(p.begin() + 16, p.end());
        EXPECT_EQ(said.rfind("Ara : ", 0), 0u) << said;
    }
    // A line is cut to 100 bytes where a two-byte character ends.
    std::string longText = std::string(93, 'a') + "\xB0\xA1\xB0\xA1";
    const Deliveries out =
        world.chat(2, chatRequest(0, "", longText, static_cast<uint32_t>(longText.size())));
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(worldTestI32(payloadOf(out[0].frame), 12), 6 + 93 + 0) << "Bom : + 93 bytes, no half character";
}

// Where a monster stands by its wandering, apart from the world: resting and fighting ones stand,
// a walking one has gone 6 units a second from where it set out, and stops at its point.
TEST(PeerWorldTest, AMonsterStandsWhileItRestsOrFightsAndWalksAtItsPace) {
    using TestServer::WanderPhase;
    const TestServer::WorldClock::time_point t0 =
        TestServer::WorldClock::time_point{} + std::chrono::seconds(100);
    struct Case {
        const char* what;
        WanderPhase phase;
        float fromX, fromZ, toX, toZ;
        int sinceMs, untilMs, nowMs;
        float x, z;
        bool over;
    };
    // The monster stands at (1, 2) unless it walks; walks start at `since`.
    const Case cases[] = {
        {"resting, its rest not over", WanderPhase::RESTING, 0, 0, 50, 50, 0, 4000, 3999, 1, 2, false},
        {"resting, its rest over", WanderPhase::RESTING, 0, 0, 50, 50, 0, 4000, 4000, 1, 2, true},
        {"fighting, the fight goes on", WanderPhase::FIGHTING, 0, 0, 50, 50, 0, 8000, 7000, 1, 2, false},
        {"fighting, the fight over", WanderPhase::FIGHTING, 0, 0, 50, 50, 0, 8000, 9000, 1, 2, true},
        {"walking, just set out", WanderPhase::WALKING, 10, 20, 20, 20, 500, 0, 500, 10, 20, false},
        {"walking half a second along x", WanderPhase::WALKING, 10, 20, 20, 20, 500, 0, 1000, 13, 20, false},
        {"walking a second on a slant", WanderPhase::WALKING, 0, 0, -6, 8, 0, 0, 1000, -3.6f, 4.8f, false},
        {"walking, there after 10 / 6 s", WanderPhase::WALKING, 0, 0, -6, 8, 0, 0, 1667, -6, 8, true},
        {"walking, long there", WanderPhase::WALKING, 0, 0, -6, 8, 0, 0, 60000, -6, 8, true},
        {"a walk of no length", WanderPhase::WALKING, 5, 5, 5, 5, 0, 0, 0, 5, 5, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestServer::PeerCreature m;
        m.x = 1;
        m.z = 2;
        m.phase = c.phase;
        m.fromX = c.fromX;
        m.fromZ = c.fromZ;
        m.toX = c.toX;
        m.toZ = c.toZ;
        m.since = t0 + std::chrono::milliseconds(c.sinceMs);
        m.until = t0 + std::chrono::milliseconds(c.untilMs);
        const TestServer::WanderPlace place =
            TestServer::wanderPlace(m, t0 + std::chrono::milliseconds(c.nowMs));
        EXPECT_NEAR(place.x, c.x, 0.01f);
        EXPECT_NEAR(place.z, c.z, 0.01f);
        EXPECT_EQ(place.over, c.over);
    }
}

// The moves (5/5) about monsters in a step's deliveries, by monster id.
std::map<int32_t, Bytes> monsterMoves(const Deliveries& out) {
    std::map<int32_t, Bytes> moves;
    for (const TestServer::Delivery& d : out)
        if (frameType(d.frame) == 5 && worldTestI32(payloadOf(d.frame), 0) == 2)
            moves[worldTestI32(payloadOf(d.frame), 4)] = payloadOf(d.frame);
    return moves;
}

// A minute of the demo's monsters on the world's clock, in steps of 50 ms: each rests at least the
// 4 s asked for before it walks, walks from where the world holds it to a point within its 10 units
// of home and out of the NPCs' ground, advancing 6 units a second (0.3 a step) until it is there; a
// player entering meanwhile is shown each walk under way from where the monster is then.
TEST(PeerWorldTest, DemoMonstersRestThenWalkAtTheirPaceWithinTheirGround) {
    PeerWorld world;
    world.populateDemo(500, -9650);
    world.setWanderRest(4000);
    world.enter(1, 1000, playerRecord("Ara", 500, -9650));
    const TestServer::WorldClock::time_point t0 =
        TestServer::WorldClock::time_point{} + std::chrono::seconds(100);
    std::map<int32_t, int> walks;
    std::map<int32_t, TestServer::WorldClock::time_point> restFrom;
    std::map<int32_t, std::pair<float, float>> last;
    for (const auto& [id, c] : world.creatures()) {
        if (c.type != 2) continue;
        restFrom[id] = t0;
        last[id] = {c.x, c.z};
    }
    bool joinedMidWalk = false;
    for (int ms = 0; ms <= 60000; ms += 50) {
        const TestServer::WorldClock::time_point now = t0 + std::chrono::milliseconds(ms);
        const std::map<int32_t, Bytes> moves = monsterMoves(world.wanderStep(now));
        for (const auto& [id, c] : world.creatures()) {
            if (c.type != 2) continue;
            SCOPED_TRACE(testing::Message() << "monster " << id << " at " << ms << " ms");
            const float stepX = c.x - last[id].first, stepZ = c.z - last[id].second;
            EXPECT_LE(stepX * stepX + stepZ * stepZ, 0.3f * 0.3f + 0.001f) << "faster than its pace";
            if (c.phase == TestServer::WanderPhase::WALKING && c.x != c.toX && ms > 0 &&
                now - c.since >= std::chrono::milliseconds(50)) {
                EXPECT_NEAR(std::hypot(stepX, stepZ), 0.3f, 0.01f) << "slower than its pace";
            }
            auto move = moves.find(id);
            if (move != moves.end()) {
                ++walks[id];
                EXPECT_GE(now - restFrom[id], std::chrono::milliseconds(4000)) << "a rest cut short";
                const Bytes& p = move->second;
                EXPECT_EQ(worldTestF32(p, 12), c.x) << "the walk starts where the world holds it";
                EXPECT_EQ(worldTestF32(p, 16), c.z);
                EXPECT_EQ(p[28], 0) << "a walk, not a run";
                const float tx = worldTestF32(p, 20), tz = worldTestF32(p, 24);
                EXPECT_LE(std::hypot(tx - c.homeX, tz - c.homeZ), 10.0f + 0.01f) << "out of its ground";
                for (const auto& [npcId, npc] : world.creatures())
                    if (npc.type == 3) {
                        EXPECT_GE(std::hypot(tx - npc.x, tz - npc.z), 16.0f) << "NPC " << npcId;
                    }
            }
            if (c.phase == TestServer::WanderPhase::WALKING) restFrom[id] = now;
            last[id] = {c.x, c.z};
        }
        // Bom comes in while the first walks are under way: after the snapshot, each walking monster's
        // walk on from where it is now.
        std::set<int32_t> walking;
        for (const auto& [id, c] : world.creatures())
            if (c.type == 2 && c.phase == TestServer::WanderPhase::WALKING) walking.insert(id);
        if (!joinedMidWalk && !walking.empty() && ms > 4000) {
            const Deliveries entry = world.enter(2, 1001, playerRecord("Bom", 500, -9650));
            std::map<int32_t, Bytes> walkOn;
            for (const TestServer::Delivery& d : entry)
                if (d.connection == 2 && frameType(d.frame) == 5)
                    walkOn[worldTestI32(payloadOf(d.frame), 4)] = payloadOf(d.frame);
            std::set<int32_t> shown;
            for (const auto& [id, p] : walkOn) {
                shown.insert(id);
                const TestServer::PeerCreature* c = world.creature(id);
                EXPECT_EQ(worldTestF32(p, 12), c->x);
                EXPECT_EQ(worldTestF32(p, 16), c->z);
                EXPECT_EQ(worldTestF32(p, 20), c->toX);
                EXPECT_EQ(worldTestF32(p, 24), c->toZ);
            }
            EXPECT_EQ(shown, walking) << "the walks under way, and those alone";
            joinedMidWalk = true;
        }
    }
    EXPECT_TRUE(joinedMidWalk);
    // Rests of 4 to 8 s and walks of at most 20 / 6 s: 5 to 15 walks in a minute each.
    for (const auto& [id, count] : walks) {
        EXPECT_GE(count, 5) << id;
        EXPECT_LE(count, 15) << id;
    }
    EXPECT_EQ(walks.size(), 6u);
}

// A struck monster stops where it is, turned to its attacker (the stop only when it walked), stands
// while blows keep coming and some seconds after the last, rests, and wanders again. A fallen one
// does not wander; it comes back whole at home and rests there first. A rest of 0 starts no walk.
TEST(PeerWorldTest, AStruckMonsterStandsWithItsAttackerAndAFallenOneComesBackHome) {
    PeerWorld world;
    TestServer::PeerCreature wolf;
    wolf.id = 5004;
    wolf.number = 2;
    wolf.x = wolf.homeX = 540;
    wolf.z = wolf.homeZ = -9650;
    wolf.wander = 10;
    world.addCreature(wolf);
    world.setWanderRest(1000);
    world.enter(1, 1000, playerRecord("Ara", 500, -9650));
    const TestServer::WorldClock::time_point t0 =
        TestServer::WorldClock::time_point{} + std::chrono::seconds(100);
    auto at = [&](int ms) { return t0 + std::chrono::milliseconds(ms); };
    const TestServer::PeerCreature& c = *world.creature(5004);
    // Steps until it sets out, then one more on its way.
    int ms = 0;
    while (monsterMoves(world.wanderStep(at(ms))).empty() && ms < 10000) ms += 50;
    ASSERT_EQ(c.phase, TestServer::WanderPhase::WALKING) << "it never set out";
    ms += 100;
    world.wanderStep(at(ms));
    ASSERT_NE(std::make_pair(c.x, c.z), std::make_pair(c.fromX, c.fromZ)) << "not on its way";
    const TestServer::WanderPlace struckAt = TestServer::wanderPlace(c, at(ms + 30));
    const Deliveries stop = world.engage(5004, 1000, at(ms + 30));
    ASSERT_EQ(described(stop), (std::vector<std::string>{"1 5/5"}));
    const Bytes p = payloadOf(stop[0].frame);
    EXPECT_EQ(worldTestF32(p, 12), struckAt.x);
    EXPECT_EQ(worldTestF32(p, 20), struckAt.x) << "a stop where it is";
    EXPECT_EQ(worldTestF32(p, 24), struckAt.z);
    EXPECT_EQ(c.x, struckAt.x);
    EXPECT_GT(std::cos(worldTestF32(p, 8) - std::atan2(500.0f - c.x, -9650.0f - c.z)), 0.999f)
        << "turned to the attacker";
    const int struck = ms + 30;
    // A second blow 5 s on: it stands until 8 s after that one, and a blow at a standing monster
    // sends nothing.
    for (ms = struck + 50; ms < struck + 13000; ms += 50) {
        if (ms == struck + 5000) {
            EXPECT_TRUE(world.engage(5004, 1000, at(ms)).empty());
        }
        ASSERT_TRUE(monsterMoves(world.wanderStep(at(ms))).empty()) << ms - struck << " ms after the blow";
        ASSERT_EQ(c.x, struckAt.x);
        ASSERT_EQ(c.phase, TestServer::WanderPhase::FIGHTING);
    }
    // Then a rest of 1 to 2 s, and it wanders on.
    int walkedAt = 0;
    for (ms = struck + 13000; ms <= struck + 16000 && walkedAt == 0; ms += 50)
        if (!monsterMoves(world.wanderStep(at(ms))).empty()) walkedAt = ms - struck;
    EXPECT_GE(walkedAt, 14000) << "a rest after the fight";
    EXPECT_LE(walkedAt, 15100);

    world.setDead(5004, true);
    for (ms = struck + 16000; ms < struck + 30000; ms += 50)
        ASSERT_TRUE(monsterMoves(world.wanderStep(at(ms))).empty()) << "a fallen monster walks";
    const Deliveries back = world.respawn(5004, at(ms));
    ASSERT_EQ(described(back), (std::vector<std::string>{"1 5/3"}));
    const Bytes r = payloadOf(back[0].frame);
    EXPECT_EQ(worldTestI32(r, 0), 2);
    EXPECT_EQ(worldTestI32(r, 8 + 48), 2) << "the monster row";
    EXPECT_EQ(worldTestF32(r, 8 + 64), 540.0f);
    EXPECT_EQ(worldTestF32(r, 8 + 68), -9650.0f);
    EXPECT_FALSE(c.dead);
    const int respawned = ms;
    walkedAt = 0;
    for (ms = respawned + 50; ms <= respawned + 3000 && walkedAt == 0; ms += 50)
        if (!monsterMoves(world.wanderStep(at(ms))).empty()) walkedAt = ms - respawned;
    EXPECT_GE(walkedAt, 1000) << "it rests at home first";
    EXPECT_LE(walkedAt, 2100);

    world.setWanderRest(0);
    for (ms = respawned + 3050; ms < respawned + 20000; ms += 50)
        ASSERT_TRUE(monsterMoves(world.wanderStep(at(ms))).empty()) << "a rest of 0 keeps it standing";
    EXPECT_NE(c.phase, TestServer::WanderPhase::WALKING) << "the walk under way ended";
}

// The demo's monsters start at full life as the client's monster table reads it: the table's
// maximum (bandits 90, wolves 140) and the 10 the table's readers add, so the target gauge shows
// 100 % before the first blow.
TEST(PeerWorldTest, DemoMonstersStartAtTheFullLifeTheClientsTableReads) {
    PeerWorld world;
    world.populateDemo(500, -9650);
    const std::map<int32_t, int16_t> full = {{1, 100}, {2, 150}};  // by monster row
    int monsters = 0;
    for (const auto& [id, c] : world.creatures()) {
        if (c.type != 2) continue;
        ++monsters;
        SCOPED_TRACE(id);
        ASSERT_EQ(full.count(c.number), 1u);
        EXPECT_EQ(c.outer, full.at(c.number));
    }
    EXPECT_EQ(monsters, 6);
}

using testsupport::RawClient;

// The script of every demo account, as the client programs' peers serve it.
TestServer::DemoScript peerWorldScript() {
    TestServer::DemoScript script;
    std::string error;
    EXPECT_TRUE(script.parse(MkData::writeDemoScript(MkData::demoAccounts(), "127.0.0.1", 1), &error))
        << error;
    return script;
}

Bytes moveRequest(uint8_t kind, float x, float z) {
    Bytes b(20, 0);
    b[0] = kind;
    std::memcpy(b.data() + 8, &x, 4);
    std::memcpy(b.data() + 12, &z, 4);
    return TestServer::frameBytes(2, 5, b);
}

TEST(PeerWorldLoopbackTest, TwoClientsSeeHearAndLoseEachOther) {
    TestServer::GamePeer peer(peerWorldScript());
    peer.world().populateDemo(520, -9650);
    peer.openWorld();
    peer.setWorldTiming(0, 200);
    ASSERT_TRUE(peer.start());

    RawClient hana(peer.port()), ara(peer.port());
    ASSERT_TRUE(hana.login("demo", "demo1234"));
    ASSERT_TRUE(hana.until(3, 4).has_value());
    ASSERT_TRUE(hana.send(TestServer::frameBytes(1, 9, {0})));
    ASSERT_TRUE(hana.until(4, 1).has_value());
    // Fourteen actors come in two frames, eleven and three.
    const std::optional<Bytes> first = hana.until(4, 4), rest = hana.until(4, 4);
    ASSERT_TRUE(first.has_value());
    ASSERT_TRUE(rest.has_value());
    EXPECT_EQ(snapshotIds(*first).size() + snapshotIds(*rest).size(), 14u)
        << "eight NPCs and six monsters around the start";

    ASSERT_TRUE(ara.login("usera", "usera1234"));
    ASSERT_TRUE(ara.until(3, 4).has_value());
    ASSERT_TRUE(ara.send(TestServer::frameBytes(1, 9, {0})));
    const std::optional<Bytes> second = ara.until(4, 4);
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(snapshotIds(*second).front(), (std::pair<uint8_t, int32_t>{1, 1000}));
    const std::optional<Bytes> appeared = hana.until(5, 1);
    ASSERT_TRUE(appeared.has_value());
    const int32_t araId = worldTestI32(payloadOf(*appeared), 4);
    EXPECT_EQ(araId, 1030) << "the fourth account's first character";
    EXPECT_EQ(peer.connectionOf("Ara"), 2);

    // Talk and a whisper reach the other; a stop near the kept place moves Ara on Hana's side.
    ASSERT_TRUE(hana.send(TestServer::frameBytes(2, 7, chatRequest(0, "", "hello", 5))));
    std::optional<Bytes> line = ara.until(5, 7);
    ASSERT_TRUE(line.has_value());
    EXPECT_EQ(std::string(line->begin() + 24, line->end()), "Hana : hello");
    ASSERT_TRUE(ara.send(TestServer::frameBytes(2, 7, chatRequest(1, "Hana", "psst", 4))));
    // Hana's own talk never came back to Hana: the first line Hana hears is the whisper.
    line = hana.until(5, 7);
    ASSERT_TRUE(line.has_value());
    EXPECT_EQ((*line)[17], 1);
    EXPECT_EQ(std::string(line->begin() + 24, line->end()), "Ara : psst");
    ASSERT_TRUE(ara.send(moveRequest(1, 503, -9600)));
    const std::optional<Bytes> moved = hana.until(5, 5);
    ASSERT_TRUE(moved.has_value());
    EXPECT_EQ(worldTestI32(payloadOf(*moved), 4), araId);
    EXPECT_EQ(worldTestF32(payloadOf(*moved), 20), 503.0f);

    // The game hour comes to both; Ara's connection going takes Ara out of Hana's view.
    EXPECT_TRUE(hana.until(5, 18).has_value());
    EXPECT_TRUE(ara.until(5, 18).has_value());
    ara.close();
    const std::optional<Bytes> gone = hana.until(5, 0);
    ASSERT_TRUE(gone.has_value());
    EXPECT_EQ(worldTestI32(payloadOf(*gone), 4), araId);
    for (const TestServer::Request& r : peer.requests(1)) EXPECT_TRUE(r.valid) << r.error;
    peer.stop();
}

}  // namespace

namespace {

// A monster spawned on request appears to the players in view; one player's blows fell it, the
// other sees the fight (the skill action and the fall) on its own connection, neither can hit the
// fallen one, what it carried lies on the ground, and it comes back through the world's spawn frame at
// home, whole, for both.
TEST(PeerWorldLoopbackTest, ASpawnedMonsterFallsForEveryoneAndComesBack) {
    TestServer::GamePeer peer(peerWorldScript());
    peer.openWorld();
    peer.setWorldTiming(0, 0);
    peer.combat().monster(7002).strikeDamage = 30000;
    ASSERT_TRUE(peer.start());
    RawClient hana(peer.port()), ara(peer.port());
    ASSERT_TRUE(hana.login("demo", "demo1234"));
    ASSERT_TRUE(hana.until(3, 4).has_value());
    ASSERT_TRUE(hana.send(TestServer::frameBytes(1, 9, {0})));
    ASSERT_TRUE(hana.until(4, 4).has_value());
    ASSERT_TRUE(ara.login("usera", "usera1234"));
    ASSERT_TRUE(ara.until(3, 4).has_value());
    ASSERT_TRUE(ara.send(TestServer::frameBytes(1, 9, {0})));
    ASSERT_TRUE(ara.until(4, 4).has_value());
    const std::optional<Bytes> araSeen = hana.until(5, 1);
    ASSERT_TRUE(araSeen.has_value());
    const int32_t araId = worldTestI32(payloadOf(*araSeen), 4);

    TestServer::PeerCreature monster;
    monster.id = 7001;
    monster.number = 1;
    monster.outer = 40;
    monster.x = monster.homeX = 540;
    monster.z = monster.homeZ = -9640;
    monster.loot = {30001, 30002};
    peer.spawn(monster);
    for (RawClient* c : {&hana, &ara}) {
        const std::optional<Bytes> spawned = c->until(5, 3);
        ASSERT_TRUE(spawned.has_value());
        EXPECT_EQ(worldTestI32(payloadOf(*spawned), 4), 7001);
    }

    // The default general skill (index 255) hits for 25: the first blow leaves 15 and the monster
    // strikes back at its attacker; the second fells it.
    Bytes use(24, 0);
    use[0] = 255;
    use[18] = 1;
    std::memcpy(use.data() + 20, &monster.id, 4);
    ASSERT_TRUE(hana.send(TestServer::frameBytes(2, 52, use)));
    std::optional<Bytes> action = ara.until(5, 52);
    ASSERT_TRUE(action.has_value()) << "the player in view sees the blow";
    EXPECT_EQ(worldTestI32(payloadOf(*action), 4), 1000);
    EXPECT_EQ(worldTestI32(payloadOf(*action), 20 + 12), -25);
    action = ara.until(5, 52);
    ASSERT_TRUE(action.has_value()) << "and the strike back";
    EXPECT_EQ(worldTestI32(payloadOf(*action), 4), 7001);
    EXPECT_EQ(worldTestI32(payloadOf(*action), 20 + 4), 1000);
    // A stop after the strike back: its correction carries the pool the fight left (200 - 10), not
    // the entry's, which would heal the player at every stop.
    ASSERT_TRUE(hana.send(moveRequest(1, 520, -9650)));
    const std::optional<Bytes> corrected = hana.until(4, 5);
    ASSERT_TRUE(corrected.has_value());
    const Bytes correction = payloadOf(*corrected);
    ASSERT_GE(correction.size(), 40u);
    EXPECT_EQ(static_cast<int16_t>(correction[38] | correction[39] << 8), 190);

    ASSERT_TRUE(hana.send(TestServer::frameBytes(2, 52, use)));
    for (RawClient* c : {&hana, &ara}) {
        const std::optional<Bytes> death = c->until(5, 10);
        ASSERT_TRUE(death.has_value());
        EXPECT_EQ(worldTestI32(payloadOf(*death), 4), 7001);
    }
    EXPECT_EQ(peer.falls(7001), 1);
    // What it carried lies on the ground, one of each, dropped by it.
    std::multiset<int32_t> dropped;
    peer.withItems(1, [&](TestServer::PeerItems& items) {
        for (const auto& [id, item] : items.ground()->items)
            if (item.dropperId == 7001) dropped.insert(item.itemId);
    });
    EXPECT_EQ(dropped, (std::multiset<int32_t>{30001, 30002}));
    // Ara's blow at the fallen monster finds nothing to hit.
    ASSERT_TRUE(ara.send(TestServer::frameBytes(2, 52, use)));
    action = ara.until(5, 52);
    ASSERT_TRUE(action.has_value());
    EXPECT_EQ(worldTestI32(payloadOf(*action), 4), araId);
    EXPECT_EQ(payloadOf(*action)[19], 0) << "no target entry";

    for (RawClient* c : {&hana, &ara}) {
        const std::optional<Bytes> spawned = c->until(5, 3);
        ASSERT_TRUE(spawned.has_value()) << "it comes back";
        const Bytes p = payloadOf(*spawned);
        EXPECT_EQ(worldTestI32(p, 4), 7001);
        EXPECT_EQ(worldTestF32(p, 8 + 64), 540.0f);
        EXPECT_EQ(static_cast<int16_t>(p[8 + 56] | p[8 + 57] << 8), 40) << "whole again";
    }
    EXPECT_EQ(peer.falls(7001), 1);

    // A monster whose strike back passes any pool fells Ara before both screens; Ara's revival
    // stands Ara up on Hana's screen (the appear frame a dead figure needs) at the revival point.
    monster.id = 7002;
    monster.outer = 100;
    peer.spawn(monster);
    ASSERT_TRUE(ara.until(5, 3).has_value());
    std::memcpy(use.data() + 20, &monster.id, 4);
    ASSERT_TRUE(ara.send(TestServer::frameBytes(2, 52, use)));
    for (RawClient* c : {&hana, &ara}) {
        const std::optional<Bytes> death = c->until(5, 10);
        ASSERT_TRUE(death.has_value());
        EXPECT_EQ(worldTestI32(payloadOf(*death), 4), araId);
    }
    ASSERT_TRUE(ara.send(TestServer::frameBytes(2, 3, {0, 0})));
    const std::optional<Bytes> revival = ara.until(4, 3);
    ASSERT_TRUE(revival.has_value());
    const std::optional<Bytes> stood = hana.until(5, 1);
    ASSERT_TRUE(stood.has_value());
    EXPECT_EQ(worldTestI32(payloadOf(*stood), 4), araId);
    EXPECT_EQ(worldTestF32(payloadOf(*stood), 8 + 64), worldTestF32(payloadOf(*revival), 24));
    for (const TestServer::Request& r : peer.requests(2)) EXPECT_TRUE(r.valid) << r.error;
    peer.stop();
}

// A blow at a monster walking on the players' screens stops it there before the blow shows: the stop
// (a move from where the world holds it to the same place) comes ahead of the skill action, and the
// monster stands to fight its attacker.
TEST(PeerWorldLoopbackTest, ABlowStopsAWalkingMonsterWhereTheWorldHoldsItBeforeTheBlowShows) {
    TestServer::GamePeer peer(peerWorldScript());
    peer.openWorld();
    peer.setWorldTiming(300, 0);
    ASSERT_TRUE(peer.start());
    RawClient hana(peer.port());
    ASSERT_TRUE(hana.login("demo", "demo1234"));
    ASSERT_TRUE(hana.until(3, 4).has_value());
    ASSERT_TRUE(hana.send(TestServer::frameBytes(1, 9, {0})));
    const std::optional<Bytes> area = hana.until(4, 4);
    ASSERT_TRUE(area.has_value());
    TestServer::PeerCreature wolf;
    wolf.id = 7003;
    wolf.number = 2;
    wolf.outer = 30000;
    wolf.x = wolf.homeX = worldTestF32(payloadOf(*area), 9) + 40.0f;
    wolf.z = wolf.homeZ = worldTestF32(payloadOf(*area), 13);
    wolf.wander = 60.0f;
    peer.spawn(wolf);
    ASSERT_TRUE(hana.until(5, 3).has_value());

    // A walk with more than a second still to go when the blow is sent.
    bool sent = false;
    for (int tries = 0; tries < 50 && !sent; ++tries) {
        const std::optional<Bytes> walk = hana.until(5, 5, 10000);
        ASSERT_TRUE(walk.has_value()) << "the wolf never walked";
        const std::optional<TestServer::PeerCreature> now = peer.creature(7003);
        ASSERT_TRUE(now.has_value());
        if (now->phase != TestServer::WanderPhase::WALKING ||
            std::hypot(now->toX - now->x, now->toZ - now->z) < 6.0f)
            continue;
        Bytes use(24, 0);
        use[0] = 255;
        use[18] = 1;
        std::memcpy(use.data() + 20, &wolf.id, 4);
        ASSERT_TRUE(hana.send(TestServer::frameBytes(2, 52, use)));
        sent = true;
    }
    ASSERT_TRUE(sent) << "no walk long enough";
    const std::optional<Bytes> stop = hana.until(5, 5);
    ASSERT_TRUE(stop.has_value()) << "no stop before the blow";
    const std::optional<Bytes> action = hana.until(5, 52);
    ASSERT_TRUE(action.has_value());
    EXPECT_EQ(worldTestI32(payloadOf(*action), 20 + 4), 7003) << "the blow on the wolf";
    const std::optional<TestServer::PeerCreature> held = peer.creature(7003);
    ASSERT_TRUE(held.has_value());
    const Bytes p = payloadOf(*stop);
    EXPECT_EQ(worldTestI32(p, 4), 7003);
    EXPECT_EQ(worldTestF32(p, 20), held->x) << "stopped where the world holds it";
    EXPECT_EQ(worldTestF32(p, 24), held->z);
    EXPECT_EQ(worldTestF32(p, 12), held->x);
    EXPECT_EQ(worldTestF32(p, 16), held->z);
    EXPECT_EQ(held->phase, TestServer::WanderPhase::FIGHTING);
    EXPECT_EQ(held->foe, 1000) << "Hana";
    for (const TestServer::Request& r : peer.requests(1)) EXPECT_TRUE(r.valid) << r.error;
    peer.stop();
}

}  // namespace

namespace {

// The walking rules' corrections carry the region of the place from the rectangles (corners in
// either order, the first that holds the place), and on request one with the vigor spent.
TEST(PeerWalkRegionsTest, CorrectionsCarryTheRegionAndTheSpentVigor) {
    TestServer::PeerWalk walk;
    const auto start = std::chrono::steady_clock::now();
    walk.setPlayer(1000, 90, 40, 0.0f, 0.0f, start);
    walk.setRegions({{-10, -10, 10, 10, 5}, {100, 60, 40, 20, 7}, {0, 0, 200, 200, 9}});
    struct Case {
        float x, z;
        int seconds;
        uint8_t mode, region;
    };
    const Case cases[] = {
        {5, 5, 1, 1, 5},       // inside the first rectangle
        {60, 40, 1, 1, 7},     // the second, given right to left and top to bottom
        {150, 150, 2, 1, 9},   // only the third holds it
        {-500, 0, 2, 0, 9},    // too far: pulled back to the kept place, still in the third
        {-50, -50, 10, 1, 0},  // no rectangle
    };
    int elapsed = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.z));
        elapsed += c.seconds;
        const std::vector<TestServer::Step> steps =
            walk.onMove(payloadOf(moveRequest(1, c.x, c.z)), start + std::chrono::seconds(elapsed));
        ASSERT_EQ(steps.size(), 1u);
        const Bytes p = payloadOf(steps[0].bytes);
        ASSERT_EQ(p.size(), 48u);
        EXPECT_EQ(p[36], c.mode);
        EXPECT_EQ(p[44], c.region);
        EXPECT_EQ(static_cast<int16_t>(p[42] | p[43] << 8), TestServer::PeerWalk::VIGOR);
    }
    const Bytes spent = payloadOf(walk.vigorSpent());
    ASSERT_EQ(spent.size(), 48u);
    EXPECT_EQ(spent[36], 1);
    EXPECT_EQ(static_cast<int16_t>(spent[42] | spent[43] << 8), 0);
    EXPECT_EQ(worldTestF32(spent, 20), -50.0f);
    EXPECT_TRUE(TestServer::PeerWalk().vigorSpent().empty()) << "nobody entered";
}

}  // namespace

namespace {

// The flood a hostile server sends after the world entry: every announced monster an appear frame of
// its own id, of the row asked for, within the radius of the entered player; sent at the pace the
// client reads, so a request the client makes early in the flood is read long before its end.
TEST(PeerWorldLoopbackTest, AFloodAnnouncesDistinctMonstersInViewAtTheClientsPace) {
    TestServer::GamePeer peer(peerWorldScript());
    peer.openWorld();
    peer.setWorldTiming(0, 0);
    TestServer::GamePeer::Flood flood;
    flood.count = 100000;
    flood.perBurst = 200;
    flood.number = 2;
    flood.radius = 80.0f;
    peer.setFlood(flood);
    ASSERT_TRUE(peer.start());

    testsupport::RawClient hana(peer.port());
    ASSERT_TRUE(hana.login("demo", "demo1234"));
    ASSERT_TRUE(hana.until(3, 4).has_value());
    ASSERT_TRUE(hana.send(TestServer::frameBytes(1, 9, {0})));
    const std::optional<Bytes> snapshot = hana.until(4, 4);
    ASSERT_TRUE(snapshot.has_value());
    const float x = worldTestF32(payloadOf(*snapshot), 9), z = worldTestF32(payloadOf(*snapshot), 13);

    int read = 0, sentWhenHeard = -1;
    bool said = false;
    for (; read < flood.count; ++read) {
        const std::optional<Bytes> appeared = hana.until(5, 1);
        ASSERT_TRUE(appeared.has_value()) << "after " << read << " flood frames";
        const Bytes p = payloadOf(*appeared);
        ASSERT_EQ(p.size(), 344u);
        ASSERT_EQ(worldTestI32(p, 0), 2) << "a monster";
        ASSERT_EQ(worldTestI32(p, 4), 1'000'000 + read) << "each its own id, in order";
        ASSERT_EQ(worldTestI32(p, 8 + 48), 2) << "the row asked for";
        const float dx = worldTestF32(p, 8 + 64) - x, dz = worldTestF32(p, 8 + 68) - z;
        ASSERT_LE(dx * dx + dz * dz, 80.0f * 80.0f + 0.01f) << "monster " << read;
        if (!said) said = hana.send(TestServer::frameBytes(2, 7, chatRequest(0, "", "still here", 10)));
        if (sentWhenHeard < 0)
            for (const TestServer::Request& r : peer.requests(1))
                if (r.group == 2 && r.type == 7) sentWhenHeard = peer.floodSent(1);
    }
    EXPECT_EQ(peer.floodSent(1), flood.count);
    EXPECT_GE(sentWhenHeard, 0) << "the chat request was never read";
    EXPECT_LT(sentWhenHeard, flood.count / 2) << "the request waited for most of the flood";
    peer.stop();
}

}  // namespace
