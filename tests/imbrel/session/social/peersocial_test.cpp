// The peer's social rules between three players, each answer checked against the client's reading of
// it: a party formed, the leadership handed over, an expel; a duel with its announcement and result;
// a friend added and shown on line; a quest accepted and given up; a level-up from kills.
#include "tools/testserver/peersocial.h"
#include "../../../support/demoarchive.h"
#include "socialfixture.h"

namespace socialtest {
namespace {

using TestServer::PeerSocial;
using TestServer::SocialDelivery;
using TestServer::SocialPlayer;

class PeerSocialRules : public SocialTest {
public:
    void SetUp() override {
        SocialTest::SetUp();
        for (auto [id, name] : {std::pair{1, "self"}, {2, "ally"}, {3, "third"}}) {
            SocialPlayer p;
            p.id = id;
            p.name = name;
            p.level = 20;
            peer.addPlayer(p);
        }
        addPlayer(2, 20, "ally");
        addPlayer(3, 20, "third");
    }
    // The request as the client's rules would send it.
    std::vector<SocialDelivery> ask(int32_t from, uint16_t type, const Bytes& payload) {
        return peer.onRequest(from, type, payload);
    }
    static std::vector<SocialDelivery> to(const std::vector<SocialDelivery>& all, int32_t id, uint16_t group,
                                          uint16_t type) {
        std::vector<SocialDelivery> out;
        for (const SocialDelivery& d : all) {
            const uint16_t g = static_cast<uint16_t>(d.frame[4] | d.frame[5] << 8);
            const uint16_t t = static_cast<uint16_t>(d.frame[6] | d.frame[7] << 8);
            if (d.to == id && g == group && t == type) out.push_back(d);
        }
        return out;
    }
    // Hands the player-1 frames to the client's dispatch.
    void deliverToSelf(const std::vector<SocialDelivery>& all) {
        for (const SocialDelivery& d : all) {
            if (d.to != 1) continue;
            Vantrel::Packet packet;
            ASSERT_TRUE(packet.assignFrame(d.frame.data(), static_cast<uint32_t>(d.frame.size())));
            GameWorldPackets().handleWorldPacket(packet.group(), packet.type(), packet);
        }
    }
    static Bytes id8(uint8_t kind, int32_t id) {
        Bytes b(8, 0);
        b[0] = kind;
        RecordBytes::putI32(b.data(), 4, id);
        return b;
    }

    PeerSocial peer;
};

TEST_F(PeerSocialRules, PartyFormedHandedOverAndExpelled) {
    // 1 invites 2, 2 accepts; then 3 joins through 1.
    deliverToSelf(ask(1, 35, id8(2, 2)));
    auto joined = ask(2, 35, id8(1, 1));
    ASSERT_EQ(1u, to(joined, 1, 4, 35).size());
    deliverToSelf(joined);
    const int32_t party = world.player.info.partyId();
    EXPECT_NE(0, party);
    EXPECT_TRUE(services.contains("members 1 2 0 0 0 0 0 0"));
    EXPECT_TRUE(services.contains("member 2 ally job 0 level 20 100/100 50/50 10/10"));
    ask(1, 35, id8(2, 3));
    deliverToSelf(ask(3, 35, id8(1, 1)));
    EXPECT_TRUE(services.contains("members 1 2 3 0 0 0 0 0"));
    EXPECT_EQ((std::vector<int32_t>{1, 2, 3}), peer.partyOf(3)->members);

    // The lead goes to 2, who expels 3.
    services.names = {{2, "ally"}, {3, "third"}};
    deliverToSelf(ask(1, 37, id8(0, 2)));
    EXPECT_EQ(2, peer.partyOf(1)->leader);
    EXPECT_TRUE(services.contains("members 2 1 3 0 0 0 0 0"));
    services.lines.clear();
    deliverToSelf(ask(2, 36, id8(1, 3)));
    EXPECT_EQ(std::vector<std::string>{"third" + cp949("님이 무리에서 추방되었습니다!")}, services.lines);
    EXPECT_EQ(nullptr, peer.partyOf(3));
    EXPECT_EQ(party, world.player.info.partyId());

    // 2 leaves: the player is alone and leaves too, which the peer applies.
    deliverToSelf(ask(2, 36, id8(0, 2)));
    const std::vector<SentRequest> leaves = requestsOf(36);
    ASSERT_EQ(1u, leaves.size());
    deliverToSelf(ask(1, 36, leaves[0].payload));
    EXPECT_EQ(0, world.player.info.partyId());
    EXPECT_EQ(nullptr, peer.partyOf(1));
}

// An invitation the player was asked while its party filled up: her yes is refused with the full
// party's reason on both sides (the inviter waits for the outcome too), and her question closes. A
// refusal of her own invitation of another leaves the question she is asked alone.
TEST_F(PeerSocialRules, AYesToAPartyThatFilledIsRefusedToBothAndClosesTheQuestion) {
    for (int32_t id = 4; id <= 9; ++id) {
        SocialPlayer p;
        p.id = id;
        p.name = "member" + std::to_string(id);
        p.level = 20;
        peer.addPlayer(p);
    }
    deliverToSelf(ask(2, 35, id8(2, 1)));
    ASSERT_TRUE(services.contains("party request"));
    for (int32_t id = 3; id <= 9; ++id) {
        ask(2, 35, id8(2, id));
        ask(id, 35, id8(1, 2));
    }
    ASSERT_NE(nullptr, peer.partyOf(2));
    ASSERT_EQ(8u, peer.partyOf(2)->members.size());

    services.calls.clear();
    SocialState::instance().onPartyInviteReply(r56(reply56(0, 2, 2, 1, 5)));
    EXPECT_TRUE(services.contains("notice 807"));
    EXPECT_FALSE(services.contains("hide party request"));

    services.calls.clear();
    const std::vector<SocialDelivery> answered = ask(1, 35, id8(1, 2));
    const std::vector<SocialDelivery> toInviter = to(answered, 2, 4, 35);
    ASSERT_EQ(1u, toInviter.size());
    EXPECT_EQ(0, toInviter[0].frame[8 + 8]);
    EXPECT_EQ(4, toInviter[0].frame[8 + 9]) << "the party is full";
    deliverToSelf(answered);
    EXPECT_TRUE(services.contains("notice 808"));
    EXPECT_TRUE(services.contains("hide party request"));
    EXPECT_EQ(nullptr, peer.partyOf(1));
}

TEST_F(PeerSocialRules, DuelAnnouncedStartedAndWon) {
    Bytes challenge(44, 0);
    challenge[0] = 2;
    RecordBytes::putI32(challenge.data(), 4, 1);
    RecordBytes::putI32(challenge.data(), 8, 2);
    challenge[40] = 1;
    auto asked = ask(2, 42, challenge);
    EXPECT_EQ(1u, to(asked, 3, 5, 42).size());  // every player hears the announcement
    deliverToSelf(asked);
    EXPECT_TRUE(SocialState::instance().duelRequestForPlayer());
    EXPECT_TRUE(services.contains("duel question 2"));
    ASSERT_FALSE(services.lines.empty());
    EXPECT_EQ("ally" + cp949("이 ") + "self" + cp949(" 에게 ") + cp949("비무를 신청하였습니다."),
              services.lines[0]);

    Bytes accept(44, 0);
    accept[0] = 1;
    RecordBytes::putI32(accept.data(), 4, 2);
    RecordBytes::putI32(accept.data(), 8, 1);
    deliverToSelf(ask(1, 42, accept));
    EXPECT_TRUE(SocialState::instance().isInDuel());
    EXPECT_TRUE(world.player.isValidTarget(world.findActor(2, Actor::TYPE_PLAYER)));
    EXPECT_FALSE(world.player.isValidTarget(world.findActor(3, Actor::TYPE_PLAYER)));

    services.lines.clear();
    deliverToSelf(peer.onDefeat(2));
    EXPECT_FALSE(SocialState::instance().isInDuel());
    EXPECT_TRUE(services.contains("sound 862080101"));
    EXPECT_EQ(
        std::vector<std::string>{"self" + cp949(" 님이 ") + "ally" + cp949(" 님을 ") + cp949("이겼습니다.")},
        services.lines);
}

TEST_F(PeerSocialRules, APlayerLeavingTheWorldLosesTheDuelAndLeavesNoChallengeBehind) {
    Bytes challenge(44, 0);
    challenge[0] = 2;
    RecordBytes::putI32(challenge.data(), 4, 2);
    ask(1, 42, challenge);
    Bytes accept(44, 0);
    accept[0] = 1;
    RecordBytes::putI32(accept.data(), 4, 1);
    deliverToSelf(ask(2, 42, accept));
    ASSERT_TRUE(SocialState::instance().isInDuel());
    challenge[0] = 2;
    RecordBytes::putI32(challenge.data(), 4, 3);
    ask(2, 42, challenge);  // 2 also challenges 3, who has not answered

    services.lines.clear();
    const std::vector<SocialDelivery> gone = peer.leaveWorld(2);
    EXPECT_TRUE(to(gone, 2, 4, 43).empty()) << "nothing goes to the connection that went";
    deliverToSelf(gone);
    EXPECT_FALSE(SocialState::instance().isInDuel());
    EXPECT_FALSE(peer.inDuel(1));
    EXPECT_EQ(
        std::vector<std::string>{"self" + cp949(" 님이 ") + "ally" + cp949(" 님을 ") + cp949("이겼습니다.")},
        services.lines);
    accept[0] = 1;
    RecordBytes::putI32(accept.data(), 4, 2);
    EXPECT_TRUE(to(ask(3, 42, accept), 3, 4, 42).size() == 1 && !peer.inDuel(3))
        << "the open challenge went with its challenger";
}

// An invitation or a challenge the asker withdraws (its waiting notice ran out, and the client sends
// the refusal kind naming the player asked) lapses for both: the asked player's question closes with
// one line, the asker gets one line of its own instead of "not found", and an answer that still
// comes finds nothing to take.
TEST_F(PeerSocialRules, AnUnansweredInvitationOrChallengeLapsesForBoth) {
    deliverToSelf(ask(2, 35, id8(2, 1)));
    ASSERT_TRUE(services.contains("party request"));
    services.calls.clear();
    std::vector<SocialDelivery> lapsed = ask(2, 35, id8(0, 1));
    const std::vector<SocialDelivery> toAsker = to(lapsed, 2, 4, 35);
    ASSERT_EQ(toAsker.size(), 1u);
    EXPECT_EQ(toAsker[0].frame[8 + 8], 0);
    EXPECT_EQ(toAsker[0].frame[8 + 9], 8) << "the lapse, not 'not found'";
    deliverToSelf(lapsed);
    EXPECT_TRUE(services.contains("hide party request"));
    EXPECT_TRUE(services.contains("notice 847"));
    ask(1, 35, id8(1, 2));
    EXPECT_EQ(peer.partyOf(1), nullptr) << "a late accept joins nobody";

    Bytes challenge(44, 0);
    challenge[0] = 2;
    RecordBytes::putI32(challenge.data(), 4, 1);
    deliverToSelf(ask(2, 42, challenge));
    ASSERT_TRUE(services.contains("duel question 2"));
    services.calls.clear();
    Bytes withdraw(44, 0);
    RecordBytes::putI32(withdraw.data(), 4, 1);
    lapsed = ask(2, 42, withdraw);
    const std::vector<SocialDelivery> toChallenger = to(lapsed, 2, 4, 42);
    ASSERT_EQ(toChallenger.size(), 1u);
    EXPECT_EQ(toChallenger[0].frame[8 + 8], 1);
    EXPECT_EQ(toChallenger[0].frame[8 + 10], 0) << "the refusal record, not 'not found'";
    deliverToSelf(lapsed);
    EXPECT_TRUE(services.contains("hide duel"));
    EXPECT_TRUE(services.contains("notice 825"));
    EXPECT_FALSE(SocialState::instance().duelRequestForPlayer());
    Bytes late(44, 0);
    late[0] = 1;
    RecordBytes::putI32(late.data(), 4, 2);
    ask(1, 42, late);
    EXPECT_FALSE(peer.inDuel(1)) << "a late accept starts no duel";
}

TEST_F(PeerSocialRules, InformationOfAPlayerWhoHidesTheEquipmentIsRefused) {
    ask(2, 47, Bytes{0, 0, 0, 0, 1});
    deliverToSelf(ask(1, 30, id8(0, 2)));
    EXPECT_TRUE(services.contains("notice 602"));
    EXPECT_FALSE(services.contains("info 2"));
    ask(2, 47, Bytes{0, 0, 0, 0, 0});
    deliverToSelf(ask(1, 30, id8(0, 2)));
    EXPECT_TRUE(services.contains("info 2"));
}

TEST_F(PeerSocialRules, FriendAddedAndShownOnLine) {
    Bytes add(19, 0);
    RecordBytes::putText(add.data(), 2, 17, "third");
    deliverToSelf(ask(1, 49, add));
    EXPECT_TRUE(services.contains("set entry 0 third 0"));
    auto states = ask(1, 54, Bytes{0});
    deliverToSelf(states);
    EXPECT_TRUE(services.contains("online 1000"));
    peer.setOnline(3, false);
    deliverToSelf(ask(1, 54, Bytes{0}));
    EXPECT_TRUE(services.contains("online 0000"));
}

// The lists edited from elsewhere: 29 friends fill the list beside "third", 11 go, 11 others come
// and one more finds it full; the client hears every reply through its handlers, lists what the peer
// holds and asks for the states once for the 40 adds.
TEST_F(PeerSocialRules, ListsEditedFromElsewhereInOneBurst) {
    Bytes add(19, 0);
    RecordBytes::putText(add.data(), 2, 17, "third");
    deliverToSelf(ask(1, 49, add));
    // The client asked for the states of the friend it added: the answer comes before the burst.
    ASSERT_EQ(requestsOf(54).size(), 1u);
    deliverToSelf(ask(1, 54, Bytes{0}));
    sent.clear();
    std::vector<std::pair<uint8_t, std::string>> edits;
    for (int i = 1; i <= 29; ++i) edits.emplace_back(0, "F" + std::to_string(i));
    for (int i = 1; i <= 11; ++i) edits.emplace_back(2, "F" + std::to_string(i));
    for (int i = 1; i <= 11; ++i) edits.emplace_back(0, "G" + std::to_string(i));
    edits.emplace_back(0, "late");
    const std::vector<SocialDelivery> replies = peer.editLists(1, edits);
    EXPECT_EQ(replies.size(), 52u);
    EXPECT_EQ(to(replies, 1, 4, 49).size(), 52u);
    deliverToSelf(replies);
    std::vector<std::string> held(30);
    held[0] = "third";
    for (int slot = 1; slot < 30; ++slot)
        held[static_cast<size_t>(slot)] = (slot <= 11 ? "G" : "F") + std::to_string(slot);
    EXPECT_EQ(peer.player(1)->friends, held);
    EXPECT_TRUE(services.contains("set entry 0 G11 11"));
    EXPECT_TRUE(services.contains("set entry 0 F29 29"));
    EXPECT_TRUE(services.contains("clear entry 0 F1 1"));
    EXPECT_FALSE(services.contains("set entry 0 late 0"));
    EXPECT_EQ(requestsOf(54).size(), 1u);
}

TEST_F(PeerSocialRules, QuestAcceptedAndGivenUp) {
    // The smith (row 1, actor 0) offers quest 1 in his list's slot 0; it is held in slot 0.
    std::string error;
    ASSERT_TRUE(peer.loadQuestTables(enginegl::demoTable("quests.txt", &error),
                                     enginegl::demoTable("npcs.txt", &error), &error))
        << error;
    peer.setNpcRow(0, 1);
    Bytes accept(12, 0);
    accept[0] = 2;
    deliverToSelf(ask(1, 28, accept));
    EXPECT_TRUE(services.contains("quest 1 state 0"));
    EXPECT_EQ(peer.player(1)->quests, (std::vector<int16_t>{1, 0, 0, 0, 0, 0}));
    // The journal holds the quest after the accept; a give-up is of a quest held.
    world.player.store.heldQuests[0] = 1;
    accept[0] = 4;
    deliverToSelf(ask(1, 28, accept));
    EXPECT_TRUE(services.contains("quest 1 state 3"));
    EXPECT_EQ(peer.player(1)->quests, (std::vector<int16_t>(6)));
}

TEST_F(PeerSocialRules, LevelUpFromKills) {
    peer.setLevelSkill(21, 4444);
    std::vector<SocialDelivery> all;
    for (int i = 0; i < 3; ++i) {
        auto got = peer.onKill(1, PeerSocial::STAGE_EXPERIENCE);
        all.insert(all.end(), got.begin(), got.end());
    }
    EXPECT_EQ(1u, to(all, 2, 5, 32).size());  // others see it
    deliverToSelf(all);
    EXPECT_EQ(21, world.player.info.level());
    EXPECT_EQ(PeerSocial::STAT_POINTS_PER_LEVEL, world.player.stats.statPoints);
    EXPECT_EQ(4444, world.player.skills[0].skillId);
    EXPECT_EQ(0, world.player.stats.statValue);
}

}  // namespace
}  // namespace socialtest
