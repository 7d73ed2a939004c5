// The social rules inside the game peer: three raw clients over loopback (Ara, Bom and Chan of the
// demo accounts) whose requests reach the rules and whose answers reach the connection of the player
// each names; a player whose connection goes leaves its party; a monster felled gives experience.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <ostream>

#include "../../../support/demoarchive.h"
#include "../../../support/rawclient.h"
#include "tools/mkdata/demoscript.h"
#include "tools/testserver/gamepeer.h"
#include "tools/testserver/peerbooks.h"
#include "tools/testserver/peeritems.h"

namespace {

using RawPeerClient = testsupport::RawClient;
using TestServer::Bytes;

constexpr int32_t ARA = 1030, BOM = 1040, CHAN = 1050;

int32_t sessionI32(const Bytes& frame, size_t payloadAt) {
    int32_t v;
    std::memcpy(&v, frame.data() + 8 + payloadAt, 4);
    return v;
}

Bytes idRequest(uint16_t type, uint8_t kind, int32_t id) {
    Bytes b(8, 0);
    b[0] = kind;
    std::memcpy(b.data() + 4, &id, 4);
    return TestServer::frameBytes(2, type, b);
}

Bytes duelRequest(uint8_t kind, int32_t other) {
    Bytes b(44, 0);
    b[0] = kind;
    std::memcpy(b.data() + 4, &other, 4);
    b[40] = 1;
    return TestServer::frameBytes(2, 42, b);
}

Bytes friendAdd(const std::string& name) {
    Bytes b(19, 0);
    std::memcpy(b.data() + 2, name.data(), name.size());
    return TestServer::frameBytes(2, 49, b);
}

// Opens the peer's world (no wandering, no hours), starts it and brings Hana of the "demo" account into
// it; null when any of it failed.
std::unique_ptr<RawPeerClient> openAndEnterHana(TestServer::GamePeer& peer) {
    peer.openWorld();
    peer.setWorldTiming(0, 0);
    if (!peer.start()) return nullptr;
    auto hana = std::make_unique<RawPeerClient>(peer.port());
    if (!hana->login("demo", "demo1234") || !hana->until(3, 4) ||
        !hana->send(TestServer::frameBytes(1, 9, {0})) || !hana->until(4, 4))
        return nullptr;
    return hana;
}

// The demo's item, NPC and skill tables in the peer; false with `error` when one does not load.
bool loadDemoSkillTables(TestServer::GamePeer& peer, std::string& error) {
    const Bytes items = enginegl::demoTable("items.txt", &error);
    const Bytes npcs = enginegl::demoTable("npcs.txt", &error);
    const Bytes skills = enginegl::demoTable("skills.txt", &error);
    if (items.empty() || npcs.empty() || skills.empty()) return false;
    if (!TestServer::loadPeerItemTables(peer.items(), items, npcs, &error)) return false;
    TestServer::PeerSkillTable table;
    if (!TestServer::loadPeerSkillTable(table, skills, &error)) return false;
    peer.items().setSkills(table);
    return true;
}

class PeerSessionsTest : public ::testing::Test {
protected:
    void SetUp() override { begin(); }
    // A fresh peer (the last one stopped) with the three players in its world.
    void begin() {
        if (peer) peer->stop();
        std::string error;
        ASSERT_TRUE(script.parse(MkData::writeDemoScript(MkData::demoAccounts(), "127.0.0.1", 1), &error))
            << error;
        peer = std::make_unique<TestServer::GamePeer>(script);
        peer->openWorld();
        peer->setWorldTiming(0, 0);
        ASSERT_TRUE(peer->start());
        ara = enter("usera", "usera1234");
        bom = enter("userb", "userb1234");
        chan = enter("userc", "userc1234");
    }
    std::unique_ptr<RawPeerClient> enter(const std::string& id, const std::string& password) {
        auto client = std::make_unique<RawPeerClient>(peer->port());
        EXPECT_TRUE(client->login(id, password));
        EXPECT_TRUE(client->until(3, 4).has_value()) << id;
        EXPECT_TRUE(client->send(TestServer::frameBytes(1, 9, {0})));
        EXPECT_TRUE(client->until(4, 4).has_value()) << id << " never stood in the world";
        return client;
    }
    void TearDown() override {
        if (peer) {
            for (int c : peer->peer().openConnections())
                for (const TestServer::Request& r : peer->requests(c)) EXPECT_TRUE(r.valid) << r.error;
            peer->stop();
        }
    }

    TestServer::DemoScript script;
    std::unique_ptr<TestServer::GamePeer> peer;
    std::unique_ptr<RawPeerClient> ara, bom, chan;
};

TEST_F(PeerSessionsTest, APartyFormsOnBothConnectionsAndLosesAPlayerWhoseConnectionWent) {
    ASSERT_TRUE(ara->send(idRequest(35, 2, BOM)));
    std::optional<Bytes> asked = ara->until(4, 35);
    ASSERT_TRUE(asked.has_value());
    EXPECT_EQ((*asked)[8 + 8], 1) << "the invitation went out";
    std::optional<Bytes> invited = bom->until(4, 35);
    ASSERT_TRUE(invited.has_value()) << "the invitation reaches the invitee's connection";
    EXPECT_EQ(sessionI32(*invited, 4), BOM);
    EXPECT_EQ(sessionI32(*invited, 52), ARA) << "the inviter";

    ASSERT_TRUE(bom->send(idRequest(35, 1, ARA)));
    for (RawPeerClient* member : {ara.get(), bom.get()}) {
        std::optional<Bytes> joined = member->until(4, 35);
        ASSERT_TRUE(joined.has_value());
        EXPECT_EQ((*joined)[8 + 10], 1) << "an acceptance";
        EXPECT_EQ(sessionI32(*joined, 20), ARA);
        EXPECT_EQ(sessionI32(*joined, 24), BOM);
        std::optional<Bytes> values = member->until(5, 38);
        ASSERT_TRUE(values.has_value()) << "each member's values follow";
        EXPECT_EQ(sessionI32(*values, 8), ARA);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(values->data() + 8 + 12)), "Ara");
    }
    const std::optional<TestServer::SocialParty> party = peer->partyOf(BOM);
    ASSERT_TRUE(party.has_value());
    EXPECT_EQ(party->leader, ARA);
    EXPECT_EQ(party->members, (std::vector<int32_t>{ARA, BOM}));
    EXPECT_FALSE(chan->until(4, 35, 300).has_value()) << "the third player hears nothing of it";

    // Ara's connection goes: Bom gets the leave reply and the peer's party is gone.
    ara->close();
    std::optional<Bytes> left = bom->until(4, 36);
    ASSERT_TRUE(left.has_value());
    EXPECT_EQ((*left)[8 + 8], 1);
    EXPECT_EQ(sessionI32(*left, 52), ARA) << "the leaver";
    EXPECT_EQ(sessionI32(*left, 20), BOM) << "the one member left";
    EXPECT_FALSE(peer->socialPlayer(ARA)->online);
    EXPECT_FALSE(peer->partyOf(ARA).has_value());
    // Alone, Bom's client leaves as well, which ends the party.
    ASSERT_TRUE(bom->send(idRequest(36, 0, BOM)));
    ASSERT_TRUE(bom->until(4, 36).has_value());
    EXPECT_FALSE(peer->partyOf(BOM).has_value());
}

// What a side reads of an answer: a 4/type frame with its result (the state of a 4/25), refusal
// reason and kind bytes, the actor id at 4 and the id at 12 (0: not looked at).
struct Heard {
    uint16_t type;
    uint8_t result, reason, kind;
    int32_t at4, at12;
    bool operator==(const Heard&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Heard& h) {
    return out << "4/" << h.type << " result " << int(h.result) << " reason " << int(h.reason) << " kind "
               << int(h.kind) << " ids " << h.at4 << " " << h.at12;
}

// The answers the client's trade, party and duel requests get (the replies its dialogs and pending
// flag wait on); the group-5 news that comes with some of them is not looked at.
bool isAnswer(const Bytes& frame) {
    const uint16_t group = static_cast<uint16_t>(frame[4] | frame[5] << 8);
    const uint16_t type = static_cast<uint16_t>(frame[6] | frame[7] << 8);
    return group == 4 && (type == 23 || type == 24 || type == 25 || type == 35 || type == 36 || type == 37 ||
                          type == 42 || type == 48);
}

Heard heardOf(const Bytes& frame) {
    const uint16_t type = static_cast<uint16_t>(frame[6] | frame[7] << 8);
    // An actor at 12 in the trade request, party and duel answers; money or a record in the others.
    const bool idAt12 = type != 24 && type != 25 && type != 48;
    return Heard{type,          frame[8 + 8],         frame[8 + 9],
                 frame[8 + 10], sessionI32(frame, 4), idAt12 ? sessionI32(frame, 12) : 0};
}

Bytes sessionFrame(uint16_t type, Bytes payload) {
    return TestServer::frameBytes(2, type, std::move(payload));
}

// What the peer answers each request the client sends (the `Member::send*` functions), to the asker
// and, where the request concerns another player, to that player:
//   1/4 login, 1/6 create, 1/7 character command, 1/9 select: 3/4, 3/6, 3/7, 4/1 to the asker.
//   1/3 log, 2/8 passive skills, 2/10000 keep-alive: nothing (the client waits for no reply).
//   2/0 leave world: the character list to the asker; the party, duel, trade and trade request it
//       was in end for the others (4/36, 4/43, 4/25 state 0, 4/23 kind 0).
//   2/5 move, 2/6 action, 2/7 chat, 2/52 skills, 2/3 revive: the walking and fighting rules' replies
//       to the asker (4/2, 5/10, 4/3), and what those in view see (5/x).
//   2/2 map point: nothing (the demo world has no other map to send the player to; the client holds
//       no request open for it).
//   2/12-21, 39, 40, 44-46, 50 item, gathering, making, storage and upgrade requests: 4/type to the
//       asker (result 0 refused), what others in view see as 5/x.
//   2/23 trade request: asking (kind 2) 4/23 kind 2 to both; taking (1) kind 3 to both; refusing or
//       withdrawing (0) kind 0 to both; refused by the peer: result 0 with its reason to the asker.
//   2/24 trade offer: 4/24 to both (and 4/25 state 2 to both when it withdraws an acceptance);
//       without a trade result 0 to the asker.
//   2/25 trade confirmation: accept 4/25 state 1 to both, and state 4 to each when both accepted;
//       cancel state 0 to both; without a trade state 0 to the asker, save for one that crossed
//       its trade's end.
//   2/28, 29, 30, 41, 47, 49, 54, 60 the player's own progress and social requests: 4/type to the
//       asker (result 0 refused).
//   2/35 party: invitation 4/35 kind 2 to both; joined (1) kind 1 to every member; refused (0) kind
//       0 to both; withdrawn by the inviter result 0 reason 8 to both; refused by the peer result 0
//       with its reason to the asker (and to the inviter when his party filled, or the invitee
//       joined another, meanwhile).
//   2/36 leave or expel, 2/37 lead: 4/36 or 4/37 to every member, the one who left too; refused
//       result 0 to the asker.
//   2/42 duel: challenge 4/42 kind 2 to both, 5/42 to everyone; accepted (1) kind 3 to both sides;
//       refused (0) or withdrawn kind 0 to both; given up 4/43 to both sides, then result 0 reason 9
//       (no notice) to the yielder; refused by the peer result 0 with its reason to the asker.
//   2/48 group information: 4/48 to the asker (result 0: nobody there).
//   2/55-58 stall: 4/type to the asker (4/58 to buyer and seller), 5/55 and 5/57 to those in view
//       and the visitors.
// The table below holds the requests about another player: the asker's wait ends with an answer, and
// the other player's question closes with the outcome. Only a confirmation that crossed the end of
// its trade gets nothing more: the end it crossed was its answer, and the client waits for one reply
// at a time.
TEST_F(PeerSessionsTest, EachRequestAboutAnotherPlayerIsAnsweredToBothSides) {
    struct Sent {
        int32_t from;
        Bytes frame;
    };
    struct Row {
        const char* what;
        std::vector<Sent> before;  // what sets the scene, its answers read and left aside
        Sent request;
        std::vector<Heard> ara, bom, chan;
    };
    const Sent invite{ARA, idRequest(35, 2, BOM)}, join{BOM, idRequest(35, 1, ARA)};
    const Sent challenge{ARA, duelRequest(2, BOM)};
    const Sent askTrade{ARA, idRequest(23, 2, BOM)}, takeTrade{BOM, idRequest(23, 1, ARA)};
    const Bytes confirm = sessionFrame(25, {1, 0});
    const Row rows[] = {
        {"a refused invitation",
         {invite},
         {BOM, idRequest(35, 0, ARA)},
         {{35, 1, 0, 0, ARA, BOM}},
         {{35, 1, 0, 0, BOM, BOM}},
         {}},
        {"an accepted invitation", {invite}, join, {{35, 1, 0, 1, ARA, BOM}}, {{35, 1, 0, 1, BOM, BOM}}, {}},
        {"an answer to no invitation", {}, {BOM, idRequest(35, 0, ARA)}, {}, {{35, 0, 2, 0, BOM, ARA}}, {}},
        {"an invitation of oneself", {}, {ARA, idRequest(35, 2, ARA)}, {{35, 0, 2, 2, ARA, ARA}}, {}, {}},
        {"an invitation of one who has another to answer",
         {invite},
         {CHAN, idRequest(35, 2, BOM)},
         {},
         {},
         {{35, 0, 5, 2, CHAN, BOM}}},
        {"an invitation accepted by one who leads a party of her own since",
         {invite, {BOM, idRequest(35, 2, CHAN)}, {CHAN, idRequest(35, 1, BOM)}},
         join,
         {{35, 0, 1, 1, ARA, BOM}},
         {{35, 0, 1, 1, BOM, ARA}},
         {}},
        {"an invitation by a member who does not lead",
         {invite, join},
         {BOM, idRequest(35, 2, CHAN)},
         {},
         {{35, 0, 3, 2, BOM, CHAN}},
         {}},
        {"a refused challenge",
         {challenge},
         {BOM, duelRequest(0, ARA)},
         {{42, 1, 0, 0, ARA, BOM}},
         {{42, 1, 0, 0, BOM, ARA}},
         {}},
        {"an accepted challenge",
         {challenge},
         {BOM, duelRequest(1, ARA)},
         {{42, 1, 0, 3, ARA, BOM}},
         {{42, 1, 0, 3, BOM, ARA}},
         {}},
        {"a challenge of one who has another to answer",
         {challenge},
         {CHAN, duelRequest(2, BOM)},
         {},
         {},
         {{42, 0, 2, 2, CHAN, BOM}}},
        {"a duel given up",
         {challenge, {BOM, duelRequest(1, ARA)}},
         {BOM, duelRequest(0, ARA)},
         {},
         {{42, 0, 9, 0, BOM, ARA}},
         {}},
        {"an answer to no challenge", {}, {BOM, duelRequest(1, ARA)}, {}, {{42, 0, 0, 1, BOM, ARA}}, {}},
        {"a challenge of oneself", {}, {ARA, duelRequest(2, ARA)}, {{42, 0, 0, 2, ARA, ARA}}, {}, {}},
        {"group information on nobody",
         {},
         {ARA, sessionFrame(48, {0x92, 0x10, 0, 0})},
         {{48, 0, 0, 0, ARA, 0}},
         {},
         {}},
        {"leaving no party", {}, {BOM, idRequest(36, 0, BOM)}, {}, {{36, 0, 0, 0, BOM, BOM}}, {}},
        {"a lead handed over in no party",
         {},
         {ARA, idRequest(37, 0, BOM)},
         {{37, 0, 0, 0, ARA, BOM}},
         {},
         {}},
        {"a refused trade request",
         {askTrade},
         {BOM, idRequest(23, 0, ARA)},
         {{23, 1, 0, 0, ARA, ARA}},
         {{23, 1, 0, 0, BOM, ARA}},
         {}},
        {"an accepted trade request",
         {askTrade},
         takeTrade,
         {{23, 1, 0, 3, ARA, BOM}},
         {{23, 1, 0, 3, BOM, BOM}},
         {}},
        {"a trade confirmation with no trade", {}, {ARA, confirm}, {{25, 0, 0, 0, ARA, 0}}, {}, {}},
        {"a trade offer with no trade",
         {},
         {ARA, sessionFrame(24, Bytes{255, 0, 0, 0, 0, 0, 0, 0, 100, 0, 0, 0, 0, 0, 0, 0})},
         {{24, 0, 0, 0, ARA, 0}},
         {},
         {}},
        {"a trade cancelled by its partner",
         {askTrade, takeTrade},
         {BOM, sessionFrame(25, {0, 0})},
         {{25, 0, 0, 0, ARA, 0}},
         {{25, 0, 0, 0, BOM, 0}},
         {}},
        {"a confirmation that crossed its trade's end",
         {askTrade, takeTrade, {BOM, sessionFrame(25, {0, 0})}},
         {ARA, confirm},
         {},
         {},
         {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        begin();
        const std::pair<int32_t, RawPeerClient*> sides[] = {
            {ARA, ara.get()}, {BOM, bom.get()}, {CHAN, chan.get()}};
        // The frames each side received up to the answer of a request of its own sent now: the sender's
        // side first, so that what its request gave the others is on their way before they are asked.
        auto settle = [&](int32_t first) {
            std::map<int32_t, std::vector<Bytes>> heard;
            for (int round = 0; round < 2; ++round)
                for (auto [id, client] : sides) {
                    if ((id == first) != (round == 0)) continue;
                    std::vector<Bytes>& frames = heard[id];
                    EXPECT_TRUE(client->send(sessionFrame(54, {0})));
                    EXPECT_TRUE(client->until(4, 54, 5000, &frames).has_value()) << id;
                }
            return heard;
        };
        auto send = [&](const Sent& sent) {
            for (auto [id, client] : sides)
                if (id == sent.from) return client->send(sent.frame);
            return false;
        };
        for (const Sent& step : row.before) {
            ASSERT_TRUE(send(step));
            settle(step.from);
        }
        ASSERT_TRUE(send(row.request));
        std::map<int32_t, std::vector<Bytes>> heard = settle(row.request.from);
        for (auto [id, expected] : {std::pair{ARA, &row.ara}, {BOM, &row.bom}, {CHAN, &row.chan}}) {
            std::vector<Heard> got;
            for (const Bytes& f : heard[id])
                if (isAnswer(f)) got.push_back(heardOf(f));
            EXPECT_EQ(*expected, got) << "to " << id;
        }
    }
}

// A player whose connection goes calls off the trade it ran and the trade it asked for: the partner's
// trade ends (4/25 state 0) and the asked player's question closes (4/23 kind 0, called off by the
// other side), where both would otherwise wait for answers that never come.
TEST_F(PeerSessionsTest, APlayerWhoGoesCallsOffItsTradeAndItsTradeRequest) {
    ASSERT_TRUE(ara->send(idRequest(23, 2, BOM)));
    ASSERT_TRUE(bom->until(4, 23).has_value());
    ASSERT_TRUE(bom->send(idRequest(23, 1, ARA)));
    std::optional<Bytes> started;
    for (int i = 0; i < 2 && !(started && (*started)[8 + 10] == 3); ++i) started = bom->until(4, 23);
    ASSERT_TRUE(started && (*started)[8 + 10] == 3) << "the trade never started";
    ara->close();
    std::optional<Bytes> ended = bom->until(4, 25);
    ASSERT_TRUE(ended.has_value()) << "the partner hears nothing";
    EXPECT_EQ((*ended)[8 + 8], 0) << "called off";
    EXPECT_EQ(sessionI32(*ended, 4), BOM);

    ASSERT_TRUE(chan->send(idRequest(23, 2, BOM)));
    std::optional<Bytes> asked = bom->until(4, 23);
    ASSERT_TRUE(asked.has_value());
    ASSERT_EQ((*asked)[8 + 10], 2) << "a free partner is asked again";
    chan->close();
    std::optional<Bytes> off = bom->until(4, 23);
    ASSERT_TRUE(off.has_value()) << "the question stays";
    EXPECT_EQ((*off)[8 + 8], 1);
    EXPECT_EQ((*off)[8 + 10], 0);
    EXPECT_EQ(sessionI32(*off, 4), BOM);
    EXPECT_EQ(sessionI32(*off, 16), CHAN) << "called off by the other side";
}

TEST_F(PeerSessionsTest, ADuelIsAnnouncedToEveryoneStartedForBothSidesAndEndsWhenASideFalls) {
    ASSERT_TRUE(ara->send(duelRequest(2, CHAN)));
    std::optional<Bytes> question = chan->until(4, 42);
    ASSERT_TRUE(question.has_value());
    EXPECT_EQ(sessionI32(*question, 4), sessionI32(*question, 12)) << "a request for the player";
    EXPECT_EQ(sessionI32(*question, 52), ARA);
    for (RawPeerClient* c : {ara.get(), bom.get(), chan.get()}) {
        std::optional<Bytes> notice = c->until(5, 42);
        ASSERT_TRUE(notice.has_value()) << "every player hears the challenge";
        EXPECT_EQ(sessionI32(*notice, 4), ARA);
        EXPECT_EQ(sessionI32(*notice, 12), CHAN);
    }

    ASSERT_TRUE(chan->send(duelRequest(1, ARA)));
    for (auto [c, opponent] : {std::pair{ara.get(), CHAN}, {chan.get(), ARA}}) {
        std::optional<Bytes> start;
        for (int i = 0; i < 3 && !(start && (*start)[8 + 10] == 3); ++i) start = c->until(4, 42);
        ASSERT_TRUE(start.has_value());
        EXPECT_EQ((*start)[8 + 10], 3) << "the duel starts";
        EXPECT_EQ(sessionI32(*start, 16), opponent);
    }
    EXPECT_TRUE(peer->inDuel(ARA));
    EXPECT_FALSE(bom->until(4, 42, 300).has_value());

    peer->defeat(CHAN);
    for (RawPeerClient* c : {ara.get(), chan.get()}) {
        std::optional<Bytes> result = c->until(4, 43);
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(sessionI32(*result, 12), ARA) << "the winner";
        EXPECT_EQ(sessionI32(*result, 36), CHAN) << "the loser";
    }
    EXPECT_FALSE(peer->inDuel(ARA));
}

// A duel is fought on the players' own energy: Ara's blows on Chan land (a hit of the skill's 25,
// never more than Chan has left) until Chan falls, and the fall ends the duel for both with Ara the
// winner. Bom, outside the duel, only sees the effect of a blow aimed at him; after the duel Chan
// takes no more harm either.
TEST_F(PeerSessionsTest, ADuelsBlowsLandUntilASideFallsAndTheFallEndsIt) {
    ASSERT_TRUE(ara->send(duelRequest(2, CHAN)));
    ASSERT_TRUE(chan->until(4, 42).has_value());
    ASSERT_TRUE(chan->send(duelRequest(1, ARA)));
    std::optional<Bytes> start;
    for (int i = 0; i < 3 && !(start && (*start)[8 + 10] == 3); ++i) start = ara->until(4, 42);
    ASSERT_TRUE(start && (*start)[8 + 10] == 3) << "the duel never started";
    // The default general skill (index 255) on one player.
    auto blow = [&](int32_t target) {
        Bytes use(24, 0);
        use[0] = 255;
        use[16] = 1;
        std::memcpy(use.data() + 20, &target, 4);
        EXPECT_TRUE(ara->send(TestServer::frameBytes(2, 52, use)));
        std::optional<Bytes> action = ara->until(5, 52);
        EXPECT_TRUE(action.has_value());
        return action.value_or(Bytes(8 + 40, 0));
    };
    constexpr size_t ENTRY = 20;  // the first target entry: type, id at 4, hit kind at 8, outer at 12
    Bytes seen = blow(BOM);
    EXPECT_EQ(sessionI32(seen, ENTRY + 4), BOM);
    EXPECT_EQ(seen[8 + ENTRY + 8], 3) << "outside the duel a blow is an effect only";
    EXPECT_EQ(sessionI32(seen, ENTRY + 12), 0);

    int landed = 0, taken = 0;
    std::optional<Bytes> fall;
    while (!fall && landed < 100) {
        seen = blow(CHAN);
        ASSERT_EQ(sessionI32(seen, ENTRY + 4), CHAN);
        ASSERT_EQ(seen[8 + ENTRY + 8], 1) << "blow " << landed << " did not land";
        const int32_t hit = -sessionI32(seen, ENTRY + 12);
        EXPECT_GT(hit, 0);
        EXPECT_LE(hit, 25);
        taken += hit;
        ++landed;
        // The fall follows its blow's action at once.
        fall = ara->until(5, 10, 300);
    }
    ASSERT_TRUE(fall.has_value()) << "Chan never fell after " << landed << " blows";
    EXPECT_EQ(sessionI32(*fall, 0), 1);
    EXPECT_EQ(sessionI32(*fall, 4), CHAN);
    EXPECT_GT(landed, 1) << "one blow took all of Chan's " << taken;
    fall = chan->until(5, 10);
    ASSERT_TRUE(fall.has_value()) << "Chan never saw his own fall";
    EXPECT_EQ(sessionI32(*fall, 4), CHAN);
    for (RawPeerClient* c : {ara.get(), chan.get()}) {
        std::optional<Bytes> result = c->until(4, 43);
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->at(8 + 8), 0) << "a side won";
        EXPECT_EQ(sessionI32(*result, 12), ARA) << "the winner";
        EXPECT_EQ(sessionI32(*result, 36), CHAN) << "the loser";
    }
    EXPECT_FALSE(peer->inDuel(ARA));
    EXPECT_FALSE(peer->inDuel(CHAN));
    EXPECT_EQ(blow(CHAN)[8 + ENTRY + 8], 3) << "after the duel a blow is an effect only again";
}

// A duellist gives up with a refusal naming his opponent: the duel ends for both with the yielder
// the loser, whichever side he stands on; a refusal naming a bystander gives nothing up.
TEST_F(PeerSessionsTest, ADuellistWhoGivesUpLosesTheDuelOnBothSides) {
    // A yield is the refusal naming the opponent; a new challenge of the opponent (the duel dialog's OK
    // during the duel) is refused, which ends the duel on the challenger's screen: it ends for both.
    struct Case {
        const char* what;
        bool challengerYields;
        uint8_t kind;
        int32_t winner, loser;
    };
    for (const Case& c : {Case{"the challenger yields", true, 0, CHAN, ARA},
                          Case{"the challenged player yields", false, 0, ARA, CHAN},
                          Case{"the challenged player challenges anew", false, 2, ARA, CHAN}}) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(ara->send(duelRequest(2, CHAN)));
        ASSERT_TRUE(chan->until(4, 42).has_value());
        ASSERT_TRUE(chan->send(duelRequest(1, ARA)));
        for (RawPeerClient* side : {ara.get(), chan.get()}) {
            std::optional<Bytes> start;
            for (int i = 0; i < 3 && !(start && (*start)[8 + 10] == 3); ++i) start = side->until(4, 42);
            ASSERT_TRUE(start.has_value() && (*start)[8 + 10] == 3) << "the duel never started";
        }
        RawPeerClient* yielder = c.challengerYields ? ara.get() : chan.get();
        ASSERT_TRUE(yielder->send(duelRequest(0, BOM)));
        ASSERT_TRUE(yielder->until(4, 42).has_value()) << "the refusal naming Bom is answered";
        EXPECT_TRUE(peer->inDuel(ARA) && peer->inDuel(CHAN)) << "naming a bystander gives nothing up";

        ASSERT_TRUE(yielder->send(duelRequest(c.kind, c.loser == ARA ? CHAN : ARA)));
        for (RawPeerClient* side : {ara.get(), chan.get()}) {
            std::optional<Bytes> result = side->until(4, 43);
            ASSERT_TRUE(result.has_value()) << "the end reaches both sides";
            EXPECT_EQ(result->at(8 + 8), 0) << "a side won";
            EXPECT_EQ(sessionI32(*result, 12), c.winner);
            EXPECT_EQ(sessionI32(*result, 36), c.loser);
        }
        // The yielder's request is answered after the result: a new challenge is refused, and a yield
        // ends its wait with a reason that shows no notice.
        const std::optional<Bytes> answer = yielder->until(4, 42);
        ASSERT_TRUE(answer.has_value()) << "the yielder's request is answered";
        EXPECT_EQ((*answer)[8 + 8], 0);
        EXPECT_EQ((*answer)[8 + 9], c.kind == 0 ? 9 : 5);
        EXPECT_FALSE(peer->inDuel(ARA));
        EXPECT_FALSE(peer->inDuel(CHAN));
        EXPECT_FALSE(bom->until(4, 43, 300).has_value()) << "the bystander hears no result";
    }
}

TEST_F(PeerSessionsTest, AFriendIsListedAndShownOnLineUntilTheConnectionGoes) {
    ASSERT_TRUE(chan->send(friendAdd("Ara")));
    std::optional<Bytes> added = chan->until(4, 49);
    ASSERT_TRUE(added.has_value());
    EXPECT_EQ((*added)[8 + 8], 1);
    EXPECT_EQ((*added)[8 + 11], 0) << "the first slot";
    EXPECT_EQ(peer->socialPlayer(CHAN)->friends[0], "Ara");

    ASSERT_TRUE(chan->send(TestServer::frameBytes(2, 54, {0})));
    std::optional<Bytes> states = chan->until(4, 54);
    ASSERT_TRUE(states.has_value());
    EXPECT_EQ((*states)[8 + 11], '1');

    // Ara leaving Chan's view shows the peer saw the connection go.
    ara->close();
    ASSERT_TRUE(chan->until(5, 0).has_value());
    ASSERT_TRUE(chan->send(TestServer::frameBytes(2, 54, {0})));
    states = chan->until(4, 54);
    ASSERT_TRUE(states.has_value());
    EXPECT_EQ((*states)[8 + 11], '0') << "a friend whose connection went is off line";
}

TEST_F(PeerSessionsTest, AFelledMonsterGivesItsKillerExperience) {
    TestServer::PeerCreature monster;
    monster.id = 7001;
    monster.number = 1;
    monster.level = 2;
    monster.outer = 20;
    monster.x = monster.homeX = 505;
    monster.z = monster.homeZ = -9610;
    peer->spawn(monster);
    ASSERT_TRUE(bom->until(5, 3).has_value());

    // The default general skill (index 255) hits for 25: one blow fells 20.
    Bytes use(24, 0);
    use[0] = 255;
    use[18] = 1;
    std::memcpy(use.data() + 20, &monster.id, 4);
    ASSERT_TRUE(bom->send(TestServer::frameBytes(2, 52, use)));
    ASSERT_TRUE(bom->until(5, 10).has_value()) << "the monster falls";
    std::optional<Bytes> gain = bom->until(5, 11);
    ASSERT_TRUE(gain.has_value());
    EXPECT_EQ(sessionI32(*gain, 4), BOM);
    EXPECT_EQ(sessionI32(*gain, 8), 2 * TestServer::PeerSocial::EXPERIENCE_PER_MONSTER_LEVEL);
    EXPECT_EQ(peer->socialPlayer(BOM)->experience, 2 * TestServer::PeerSocial::EXPERIENCE_PER_MONSTER_LEVEL);
    EXPECT_FALSE(ara->until(5, 11, 300).has_value()) << "only the killer gains";
}

// A learning asks for a learned entry by its index: the peer answers from what the character entered
// with, its free skill points and its learned list (Ara's healing art waits in entry 4, Bom's
// general art's second form in entry 6; both have three points); an empty entry is refused.
TEST_F(PeerSessionsTest, ALearningPaysFromThePointsTheCharacterEnteredWith) {
    struct Case {
        RawPeerClient* who;
        int32_t id;
        uint8_t index;
        uint8_t result;
        int16_t points;
    };
    const Case cases[] = {{ara.get(), ARA, 4, 1, 2}, {bom.get(), BOM, 6, 1, 2}, {bom.get(), BOM, 20, 0, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " " + std::to_string(c.index));
        Bytes learn(1, 0);
        learn[0] = c.index;
        ASSERT_TRUE(c.who->send(TestServer::frameBytes(2, 41, learn)));
        const std::optional<Bytes> reply = c.who->until(4, 41);
        ASSERT_TRUE(reply.has_value());
        EXPECT_EQ((*reply)[8 + 8], c.result);
        EXPECT_EQ((*reply)[8 + 10], c.index);
        EXPECT_EQ((*reply)[8 + 12] | (*reply)[8 + 13] << 8, c.points);
    }
    EXPECT_EQ(peer->socialPlayer(ARA)->skillPoints, 2);
    EXPECT_EQ(peer->socialPlayer(ARA)->learned[4], 100202);
}

// A learning is counted in the character's records: back in the character list and in the world
// again, the client is told the points left and the entry complete, and the next learning pays from
// there (the list showed the three points the character first entered with, the entry incomplete).
TEST_F(PeerSessionsTest, ALearningStaysCountedAfterTheCharacterListAndTheNextEntry) {
    constexpr uint8_t HEALING_ENTRY = 4;
    const auto learn = [&]() -> int {
        EXPECT_TRUE(ara->send(TestServer::frameBytes(2, 41, {HEALING_ENTRY})));
        const std::optional<Bytes> reply = ara->until(4, 41);
        if (!reply || (*reply)[8 + 8] != 1) return -1;
        return (*reply)[8 + 12] | (*reply)[8 + 13] << 8;
    };
    EXPECT_EQ(learn(), 2);
    // 2/0: back to the list, which holds each character's 336-byte record and 44-byte stats.
    ASSERT_TRUE(ara->send(TestServer::frameBytes(2, 0, {})));
    const std::optional<Bytes> list = ara->until(3, 1);
    ASSERT_TRUE(list.has_value());
    ASSERT_GE(list->size(), 8u + 3 + 336 + 44);
    const size_t stats = 8 + 3 + 336;
    EXPECT_EQ((*list)[stats + 22] | (*list)[stats + 23] << 8, 2) << "the points left";
    ASSERT_TRUE(ara->send(TestServer::frameBytes(1, 9, {0})));
    const std::optional<Bytes> entry = ara->until(4, 1);
    ASSERT_TRUE(entry.has_value());
    // The skills block at 3,128 of the world entry: 8 bytes an entry, the value after the id.
    const size_t value = 8 + 3128 + 8 * HEALING_ENTRY + 4;
    ASSERT_GE(entry->size(), value + 2);
    EXPECT_EQ(sessionI32(*entry, 3128 + 8 * HEALING_ENTRY), 100202);
    EXPECT_EQ((*entry)[value] | (*entry)[value + 1] << 8, 1) << "the entry complete";
    ASSERT_TRUE(ara->until(4, 4).has_value());
    EXPECT_EQ(learn(), 1);
}

// The demo's skill book in the peer with the demo's tables: Hana (class 1 of "demo") buys it from the
// smith and reads it; the peer answers the use, and the social rules then hold the sword art's second
// form in the first form's entry (the client's learned list after the same reply). A second copy is
// refused: the skill is learned.
TEST(PeerSkillBook, ABoughtBookTeachesItsSkillOnceInEveryRule) {
    constexpr int32_t HANA = 1000, BOOK = 1002001, SECOND_FORM = 100102;
    constexpr uint8_t BOOK_ENTRY = 4, FREE_SLOT = 5, ROW = 10, COLUMN = 7;
    TestServer::DemoScript script;
    std::string error;
    ASSERT_TRUE(script.parse(MkData::writeDemoScript(MkData::demoAccounts(), "127.0.0.1", 1), &error))
        << error;
    TestServer::GamePeer peer(script);
    ASSERT_TRUE(loadDemoSkillTables(peer, error)) << error;
    const std::unique_ptr<RawPeerClient> client = openAndEnterHana(peer);
    ASSERT_NE(client, nullptr) << "Hana never stood in the world";
    RawPeerClient& hana = *client;
    ASSERT_EQ(peer.socialPlayer(HANA)->learned[0], 100101);

    for (uint8_t copy = 0; copy < 2; ++copy) {
        SCOPED_TRACE(copy);
        // 2/19: the smith (NPC 0), the book's entry, the slot, row and column, one.
        Bytes buy(12, 0);
        buy[4] = BOOK_ENTRY;
        buy[5] = static_cast<uint8_t>(FREE_SLOT + copy);
        buy[6] = ROW;
        buy[7] = static_cast<uint8_t>(COLUMN - copy);
        buy[8] = 1;
        ASSERT_TRUE(hana.send(TestServer::frameBytes(2, 19, buy)));
        const std::optional<Bytes> bought = hana.until(4, 19);
        ASSERT_TRUE(bought.has_value());
        ASSERT_EQ((*bought)[8 + 8], 1) << "bought";
        EXPECT_EQ(sessionI32(*bought, 16 + 4), BOOK);
        // 2/13 from the bag slot.
        Bytes use(8, 0);
        use[0] = 1;
        use[1] = static_cast<uint8_t>(FREE_SLOT + copy);
        ASSERT_TRUE(hana.send(TestServer::frameBytes(2, 13, use)));
        const std::optional<Bytes> used = hana.until(4, 13);
        ASSERT_TRUE(used.has_value());
        EXPECT_EQ((*used)[8 + 8], copy == 0 ? 1 : 0);
        EXPECT_EQ(peer.socialPlayer(HANA)->learned[0], SECOND_FORM);
        EXPECT_EQ(peer.socialPlayer(HANA)->learned[4], 100202) << "the healing art keeps its entry";
    }
    peer.stop();
}

// The healing art takes a potion from the bag: its 5/52 names the potion's bag slot (byte 17) that
// the client takes it from, and the peer's bag loses one potion there and nothing else. The sword in
// bag slot 0, which an action naming slot 0 would take, stays.
TEST(PeerSkillItems, TheHealingArtNamesThePotionItTakes) {
    constexpr int32_t HANA = 1000, SWORD = 10101, POTION = 1001001;
    constexpr uint8_t HEALING_ENTRY = 4, POTION_SLOT = 2;
    TestServer::DemoScript script;
    std::string error;
    ASSERT_TRUE(script.parse(MkData::writeDemoScript(MkData::demoAccounts(), "127.0.0.1", 1), &error))
        << error;
    TestServer::GamePeer peer(script);
    ASSERT_TRUE(loadDemoSkillTables(peer, error)) << error;
    const std::unique_ptr<RawPeerClient> client = openAndEnterHana(peer);
    ASSERT_NE(client, nullptr) << "Hana never stood in the world";
    ASSERT_EQ(peer.socialPlayer(HANA)->learned[HEALING_ENTRY], 100202);
    for (int use = 1; use <= 2; ++use) {
        SCOPED_TRACE(use);
        // 2/52: the learned entry, step 0, no targets.
        Bytes request(20, 0);
        request[0] = HEALING_ENTRY;
        ASSERT_TRUE(client->send(TestServer::frameBytes(2, 52, request)));
        const std::optional<Bytes> action = client->until(5, 52);
        ASSERT_TRUE(action.has_value());
        EXPECT_EQ(sessionI32(*action, 4), HANA);
        EXPECT_EQ((*action)[8 + 8], 1) << "done";
        EXPECT_EQ(sessionI32(*action, 12), 100202);
        EXPECT_EQ((*action)[8 + 17], POTION_SLOT) << "the potion's bag slot";
        EXPECT_EQ((*action)[8 + 19], 1) << "the caster is its own target";
        EXPECT_EQ(sessionI32(*action, 24), HANA);
        peer.withItems(1, [&](TestServer::PeerItems& bag) {
            EXPECT_EQ(bag.bag(0).itemId, SWORD);
            EXPECT_EQ(bag.bag(POTION_SLOT).itemId, POTION);
            EXPECT_EQ(bag.bag(POTION_SLOT).count, 20 - use);
        });
    }
    peer.stop();
}

// A buy from the NPC whose shop chooses a held quest's rewards is a choice: free of charge, and the
// quest's counter 1 counts it (5/59 state 2); past the limit the same good costs its price again.
TEST(PeerRewardChoice, AChosenRewardIsFreeAndCounted) {
    constexpr int32_t ELDER = 2, POTION = 1001001, POTION_PRICE = 50;
    TestServer::DemoScript script;
    std::string error;
    ASSERT_TRUE(script.parse(MkData::writeDemoScript(MkData::demoAccounts(), "127.0.0.1", 1), &error))
        << error;
    TestServer::GamePeer peer(script);
    Bytes quests, npcs;
    ASSERT_TRUE(
        MkData::buildTable("@table quests\n@output q\n[record]\nid = 9\nstep_count = 1\nslots = 0 1\n"
                           "task_count = 1\ntask.0.progress = 0\n",
                           quests, &error))
        << error;
    ASSERT_TRUE(
        MkData::buildTable("@table npcs\n@output n\n[record]\nid = 3\nquests = 9\n"
                           "goods.0.first = 0\ngoods.0.item = 1001001\ndelivery_quest = 9\n"
                           "delivery_progress = 0\ndelivery_items = 1\n",
                           npcs, &error))
        << error;
    const Bytes items = enginegl::demoTable("items.txt", &error);
    ASSERT_FALSE(items.empty()) << error;
    ASSERT_TRUE(TestServer::loadPeerItemTables(peer.items(), items, npcs, &error)) << error;
    ASSERT_TRUE(peer.social().loadQuestTables(quests, npcs, &error)) << error;
    peer.social().setNpcRow(ELDER, 3);
    const std::unique_ptr<RawPeerClient> client = openAndEnterHana(peer);
    ASSERT_NE(client, nullptr) << "Hana never stood in the world";
    RawPeerClient& hana = *client;
    Bytes accept(12, 0);
    accept[0] = 2;
    std::memcpy(accept.data() + 8, &ELDER, 4);
    ASSERT_TRUE(hana.send(TestServer::frameBytes(2, 28, accept)));
    ASSERT_TRUE(hana.until(5, 59).has_value()) << "the quest taken";

    int32_t money = -1;
    peer.withItems(1, [&](TestServer::PeerItems& bag) { money = bag.money(); });
    ASSERT_GE(money, POTION_PRICE);
    for (int buy = 0; buy < 2; ++buy) {
        SCOPED_TRACE(buy);
        // 2/19: the elder, its entry 0, bag slot 5 + buy at row 10, column 7 - buy, one.
        Bytes request(12, 0);
        std::memcpy(request.data(), &ELDER, 4);
        request[5] = static_cast<uint8_t>(5 + buy);
        request[6] = 10;
        request[7] = static_cast<uint8_t>(7 - buy);
        request[8] = 1;
        ASSERT_TRUE(hana.send(TestServer::frameBytes(2, 19, request)));
        const std::optional<Bytes> bought = hana.until(4, 19);
        ASSERT_TRUE(bought.has_value());
        ASSERT_EQ((*bought)[8 + 8], 1);
        EXPECT_EQ(sessionI32(*bought, 16 + 4), POTION);
        const int32_t left = sessionI32(*bought, 28);
        if (buy == 0) {
            const std::optional<Bytes> counted = hana.until(5, 59);
            ASSERT_TRUE(counted.has_value()) << "the choice is counted";
            EXPECT_EQ((*counted)[8 + 26], 2) << "a progress record";
            EXPECT_EQ((*counted)[8 + 31], 1) << "counter 1";
            EXPECT_EQ(left, money) << "the choice is free";
        } else {
            EXPECT_EQ(left, money - POTION_PRICE) << "past the limit the good costs its price";
            EXPECT_FALSE(hana.until(5, 59, 300).has_value()) << "and counts nothing";
        }
    }
    peer.stop();
}

}  // namespace
