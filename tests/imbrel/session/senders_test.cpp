// The request senders against frames written out by hand, the deliberate drops, and what a refused
// send leaves behind.
#include <cmath>

#include "imbrel/session/messagenotifier.h"
#include "netfixture.h"
#include "platform/pclock.h"

using namespace nettest;

namespace {

using SendersTest = NetTest;

// Each frame opens with an 8-byte head: the length of the whole frame in 32 bits, then the group
// and the type in 16 bits each, all little-endian. The log frame is 15 bytes: 8 of head, 4 for the
// text length and 3 for "abc".
TEST_F(SendersTest, FramesMatchTheirLayouts) {
    NetHandler& net = NetHandler::instance();
    uint8_t creation[CREATION_RECORD_SIZE];
    for (uint32_t i = 0; i < CREATION_RECORD_SIZE; ++i) creation[i] = static_cast<uint8_t>(i + 1);
    const uint8_t equip[3] = {1, 2, 3};
    // The 0x77 in the last byte is a marker: a sender that copied the whole record would put it at
    // the end of the frame and fail the comparison.
    const uint8_t friendEdit[20] = {1, 4, 'k', 'i', 'm', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x77};
    struct Case {
        const char* name;
        std::function<bool()> send;
        Bytes frame;
    };
    const Case cases[] = {
        {"leave world", [&] { return net.sendLeaveWorld(); }, {8, 0, 0, 0, 2, 0, 0, 0}},
        {"logout", [&] { return net.sendLogout(); }, {8, 0, 0, 0, 1, 0, 0, 0}},
        {"log", [&] { return net.sendLog("abc"); }, {15, 0, 0, 0, 1, 0, 3, 0, 3, 0, 0, 0, 'a', 'b', 'c'}},
        {"revive", [&] { return net.sendRevive(1); }, {10, 0, 0, 0, 2, 0, 3, 0, 1, 0}},
        {"map point",
         [&] { return net.sendEnterMapPoint(0x01020304); },
         {12, 0, 0, 0, 2, 0, 2, 0, 4, 3, 2, 1}},
        {"character command",
         [&] { return net.sendCharacterCommand(2, 1); },
         {10, 0, 0, 0, 1, 0, 7, 0, 2, 1}},
        {"select", [&] { return net.sendSelectCharacter(4); }, {9, 0, 0, 0, 1, 0, 9, 0, 4}},
        {"equip", [&] { return net.sendEquip(equip); }, {11, 0, 0, 0, 2, 0, 12, 0, 1, 2, 3}},
        // The friend edit sends 19 of its record's 20 bytes.
        {"friend edit",
         [&] { return net.sendFriendEdit(friendEdit); },
         {27, 0, 0, 0, 2, 0, 49, 0, 1, 4, 'k', 'i', 'm', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"skill toggle",
         [&] { return net.sendSkillToggle(7, 200); },
         {28, 0, 0, 0, 2, 0, 52, 0, 7, 200, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each row, so a size of 1 catches a sender that sends twice as well as one
        // that reports true and sends nothing.
        sent.clear();
        EXPECT_TRUE(c.send());
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0], c.frame);
    }
    sent.clear();
    EXPECT_TRUE(net.sendCreateCharacter(creation));
    ASSERT_EQ(sent.size(), 1u);
    // 8 bytes of head and the 38-byte creation record, which goes out unchanged.
    ASSERT_EQ(sent[0].size(), 46u);
    EXPECT_EQ(Bytes(sent[0].begin() + 8, sent[0].end()), Bytes(creation, creation + CREATION_RECORD_SIZE));
}

TEST_F(SendersTest, BuiltRequestsCountTheirEntries) {
    NetHandler& net = NetHandler::instance();
    TradeConfirmEntry partner[40] = {};
    // Entries without the flag are skipped, and the rest keep the order of the table. Index 39 is
    // the last one, so a loop that stops early loses it. The payload is the first argument, the
    // count 3 and three entries of 4 bytes: 2 + 12 = 14.
    partner[3] = {true, 3, 10, 1, 2};
    partner[17] = {true, 17, 11, 3, 4};
    partner[39] = {true, 39, 12, 5, 6};
    EXPECT_TRUE(net.sendPcTradeConfirm(1, partner));
    const Bytes trade = {22, 0, 0, 0, 2, 0, 25, 0, 1, 3, 3, 10, 1, 2, 17, 11, 3, 4, 39, 12, 5, 6};
    EXPECT_EQ(sent.back(), trade);  // a 14-byte payload

    const uint8_t head[16] = {5, 1, 0xFF, 0xFF};
    const int32_t players[2] = {0x11223344, 7};
    EXPECT_TRUE(net.sendUseSkill(head, players, 2, nullptr, 0));
    // 28 is the 16-byte head, 4 bytes that begin with the player count, and two ids of 4 bytes.
    // The comparison below starts at 24, which is 8 + 16, just past both heads.
    ASSERT_EQ(sent.back().size(), 8u + 28u);
    EXPECT_EQ(Bytes(sent.back().begin() + 24, sent.back().end()),
              (Bytes{2, 0, 0, 0, 0x44, 0x33, 0x22, 0x11, 7, 0, 0, 0}));

    const uint8_t passives[3] = {4, 9, 49};
    EXPECT_TRUE(net.sendPassiveSkills(passives, 3));
    // The passive list has a fixed size: one count byte and 50 bytes for the entries, zero after
    // the last one used, however few are sent.
    ASSERT_EQ(sent.back().size(), 8u + 51u);
    EXPECT_EQ(Bytes(sent.back().begin() + 8, sent.back().begin() + 13), (Bytes{3, 4, 9, 49, 0}));
}

TEST_F(SendersTest, MoveFacesFromThePlayerToItsTarget) {
    player.present = true;
    // The angle comes from the player's own position and target, (10, 10) to (11, 11), and not
    // from the coordinates handed to sendMove. Those travel as they are, behind the angle.
    player.px = 10.0f, player.pz = 10.0f, player.tx = 11.0f, player.tz = 11.0f;
    player.run = true;
    EXPECT_TRUE(NetHandler::instance().sendMove(3, 64.0f, -2.0f));
    // atan2(1, 1) = pi / 4 = 0x3F490FDB; 64.0 = 0x42800000; -2.0 = 0xC0000000.
    const Bytes expected = {28,   0,    0, 0, 2,    0,    5, 0, 3, 0,    0, 0, 0xDB, 0x0F,
                            0x49, 0x3F, 0, 0, 0x80, 0x42, 0, 0, 0, 0xC0, 1, 0, 0,    0};
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], expected);
    EXPECT_EQ(player.moveRequests, 1);
}

TEST_F(SendersTest, ActionsAtMostOneInTwoSecondsAndOnlyInTheirStance) {
    Platform::FakeClock clock;
    clock.now = 50000;
    clock.install();
    NetHandler& net = NetHandler::instance();
    player.present = true;
    EXPECT_TRUE(net.sendAction(3));
    clock.advance(1999);
    EXPECT_TRUE(net.sendAction(4));  // dropped, still true
    EXPECT_EQ(sent.size(), 1u);
    // Exactly 2000 ms after the first action and 1 ms after the dropped one. The action passes, so
    // a dropped call does not start the wait again.
    clock.advance(1);
    EXPECT_TRUE(net.sendAction(5));
    EXPECT_EQ(sent.size(), 2u);
    // The dropped action 4 is not played on the player either: what is shown locally matches what
    // was sent.
    EXPECT_EQ(player.played, (std::vector<int>{3, 5}));
    // Action 10 wants the battle stance; the player is at peace.
    clock.advance(5000);
    EXPECT_TRUE(net.sendAction(10));
    EXPECT_EQ(sent.size(), 2u);
    // The fake clock is a local of this test, so it has to be taken out before it goes out of
    // scope.
    Platform::setClockForTest(nullptr);
}

// The limit is inclusive: 1024 bytes go out in a frame of 8 + 4 + 1024 = 1036, and one byte more
// is refused whole, not cut, with a single trace.
TEST_F(SendersTest, LogTextOfMoreThan1024BytesIsNotSent) {
    NetHandler& net = NetHandler::instance();
    EXPECT_FALSE(net.sendLog(std::string(1025, 'x')));
    EXPECT_TRUE(sent.empty());
    ASSERT_EQ(traces.size(), 1u);
    EXPECT_EQ(traces[0].rfind("LOG LENGTH > 1024", 0), 0u);
    EXPECT_TRUE(net.sendLog(std::string(1024, 'x')));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].size(), 8u + 4u + 1024u);
}

TEST_F(SendersTest, NotConnectedReportsFalseAndKeepsThePoolAndThePendingFlag) {
    NetHandler& net = NetHandler::instance();
    // Without the sink the senders go to the real network object, which is not connected here.
    net.setPacketSink(nullptr);
    ASSERT_NE(Vantrel::Network::instance().status(), Vantrel::Network::CONNECTED);
    Vantrel::PacketPool::prefill();
    const size_t before = Vantrel::PacketPool::freeCount();
    MessageNotifier& notifier = MessageNotifier::instance();
    notifier.reset();
    // False means that no request was pending before; the call itself sets the flag, with 1000 as
    // its start time.
    ASSERT_FALSE(notifier.tryBeginRequestAt(1000));
    const uint8_t equip[3] = {1, 2, 3};
    EXPECT_FALSE(net.sendEquip(equip));
    EXPECT_FALSE(net.sendLeaveWorld());
    EXPECT_FALSE(net.sendLog("x"));
    // A refused send must give its packet back, or every failed request would shrink the pool by
    // one.
    EXPECT_EQ(Vantrel::PacketPool::freeCount(), before);
    EXPECT_EQ(before, static_cast<size_t>(Vantrel::PacketPool::PREFILL_COUNT));
    // The refused request keeps the flag until the release.
    EXPECT_TRUE(notifier.isPending());
    // 16000 - 1000 is 15000, which is not yet stale; the release needs more than 15000, so it
    // comes at 16001.
    notifier.releaseStale(16000);
    EXPECT_TRUE(notifier.isPending());
    notifier.releaseStale(16001);
    EXPECT_FALSE(notifier.isPending());
}

TEST_F(SendersTest, SessionStepsSuspendTheKeepAliveAndRepliesResumeIt) {
    NetHandler& net = NetHandler::instance();
    Vantrel::Network& network = Vantrel::Network::instance();
    net.resumeKeepAlive();
    EXPECT_FALSE(network.keepAliveSuspended());
    // Resuming sends a bare frame at once: group 2, type 0x2710, which is 10000.
    EXPECT_EQ(sent.back(), (Bytes{8, 0, 0, 0, 2, 0, 0x10, 0x27}));
    net.sendSelectCharacter(0);
    EXPECT_TRUE(network.keepAliveSuspended());
    // A reply of 3/7 resumes the keep-alive that the character selection suspended. Without it the
    // suspension would last into the session.
    receive(3, 7, Bytes(8, 0));
    EXPECT_FALSE(network.keepAliveSuspended());
    net.sendEnterMapPoint(1);
    EXPECT_TRUE(network.keepAliveSuspended());
    // The connected event logs in (no session here, so the login itself fails) and suspends.
    net.resumeKeepAlive();
    Vantrel::Event connected(0, Vantrel::EVENT_NETWORK, Vantrel::NET_CONNECTED, 0, 1, 0, 0);
    EXPECT_TRUE(net.handleEvent(&connected));
    EXPECT_TRUE(network.keepAliveSuspended());
    EXPECT_EQ(network.keepAliveInterval(), 20000u);
}

}  // namespace
