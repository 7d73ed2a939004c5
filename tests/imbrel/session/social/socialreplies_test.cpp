// The social reply operations: parties formed, left and handed over, duels refused, started and
// requested, friend edits, skill learning, and the readers the windows use.
#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "imbrel/character/playerdata.h"
#include "socialfixture.h"
#include "tovask/tlog.h"

namespace socialtest {
namespace {

class SocialReplies : public SocialTest {
protected:
    // Hands a reply over with the recordings cleared: it changes nothing (no window call, no line,
    // nothing sent, the player's party `partyId` kept) and is dropped with the one log line `logged`.
    void expectDroppedAlone(const std::function<void()>& deliver, int32_t partyId, const std::string& logged);
};

TEST_F(SocialReplies, RefusalReasonsShowTheirNotices) {
    struct Case {
        bool duel;
        uint8_t reason;
        std::string shown;  // "" when nothing shows
    };
    const Case cases[] = {
        {false, 0, "popup 800 2000"}, {false, 1, "notice 804"},
        {false, 2, "notice 807"},     {false, 3, "notice 806"},
        {false, 4, "notice 808"},     {false, 5, "notice 809"},
        {false, 6, "notice 811"},     {false, 7, "notice 845"},
        {false, 8, "notice 847"},     {false, 9, ""},
        {true, 0, "notice 807"},      {true, 1, "notice 822"},
        {true, 2, "notice 809"},      {true, 3, "notice 830"},
        {true, 4, "notice 831"},      {true, 5, "notice 834"},
        {true, 6, "notice 841"},      {true, 7, "notice 842"},
        {true, 8, "notice 833"},      {true, 9, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.duel ? "duel " : "party ") + std::to_string(c.reason));
        services.calls.clear();
        const Bytes r = reply56(0, c.reason, 2, 1, 1);
        if (c.duel) {
            SocialState::instance().onDuelReply(r56(r));
        } else {
            SocialState::instance().onPartyInviteReply(r56(r));
        }
        std::vector<std::string> shown;
        for (const std::string& call : services.calls)
            if (call.rfind("notice", 0) == 0 || call.rfind("popup", 0) == 0) shown.push_back(call);
        if (c.shown.empty()) {
            EXPECT_TRUE(shown.empty());
        } else {
            EXPECT_EQ(std::vector<std::string>{c.shown}, shown);
        }
    }
    // Reason 8 also hides the party request window; a refused duel ends the duel state first.
    services.calls.clear();
    SocialState::instance().onPartyInviteReply(r56(reply56(0, 8, 2, 1, 1)));
    EXPECT_TRUE(services.contains("hide party request"));
}

TEST_F(SocialReplies, JoiningSetsThePartyOnThePlayerAndTheMembersFound) {
    Actor* ally = addPlayer(7, 20, "ally");
    services.holding = true;
    SocialState::instance().onPartyInviteReply(r56(reply56(1, 0, 1, 1, 7, {1, 7, 8}, 0, 42)));
    EXPECT_EQ(42, world.player.info.partyId());
    EXPECT_EQ(42, own->info().partyId());
    EXPECT_EQ(42, ally->info().partyId());
    EXPECT_TRUE(services.contains("members 1 7 8 0 0 0 0 0"));
    EXPECT_FALSE(services.contains("compact party"));  // an item rides on the mouse
}

TEST_F(SocialReplies, AnInvitationForThePlayerNamesTheInviter) {
    addPlayer(7, 20, "ally");
    SocialState::instance().onPartyInviteReply(r56(reply56(1, 0, 2, 1, 1, {}, 7)));
    EXPECT_TRUE(services.contains("party request"));
    ASSERT_EQ(1u, services.lines.size());
    EXPECT_EQ("ally" + cp949("님이 무리를 신청하였습니다!"), services.lines[0]);
    EXPECT_EQ(7, SocialState::instance().partyInviterId());

    // The echo of the player's own invitation (ids differ) only hides the pop-up menu.
    services.calls.clear();
    SocialState::instance().onPartyInviteReply(r56(reply56(1, 0, 2, 1, 7, {}, 1)));
    EXPECT_EQ(std::vector<std::string>{"hide menu"}, services.calls);
}

// A refused invitation reaches both sides: each closes its question and forgets the chosen player;
// only the inviter (ids differ) reads that the other side refused, not the one who refused (the
// record names her at 4 and 12).
TEST_F(SocialReplies, ARefusedInvitationClosesBothSidesAndTellsOnlyTheInviter) {
    struct Case {
        const char* side;
        int32_t first, second;
        bool told;
    };
    const Case cases[] = {{"the inviter", 1, 7, true}, {"the refuser", 1, 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.side);
        services.calls.clear();
        SocialState::instance().setSelectedPlayerId(7);
        SocialState::instance().onPartyInviteReply(r56(reply56(1, 0, 0, c.first, c.second, {}, 7)));
        EXPECT_TRUE(services.contains("hide party request"));
        EXPECT_TRUE(services.contains("hide popup"));
        EXPECT_EQ(c.told, services.contains("notice 801"));
        EXPECT_EQ(0, SocialState::instance().selectedPlayerId());
    }
}

TEST_F(SocialReplies, TheLastButOneLeavingMakesTheRemainingPlayerLeave) {
    joinParty(42, true);
    services.names[7] = "ally";
    // Member 7 left; only the player is left among the eight ids.
    SocialState::instance().onPartyLeaveReply(r56(reply56(1, 0, 0, 1, 0, {1}, 7)));
    ASSERT_EQ(1u, services.lines.size());
    EXPECT_EQ("ally" + cp949("님이 무리에서 탈퇴하였습니다!"), services.lines[0]);
    EXPECT_TRUE(services.contains("chat 2 FFFF0000"));
    EXPECT_TRUE(services.contains("remove member 7"));
    const std::vector<SentRequest> leaves = requestsOf(36);
    ASSERT_EQ(1u, leaves.size());
    EXPECT_EQ((Bytes{0, 0, 0, 0, 1, 0, 0, 0}), leaves[0].payload);
}

TEST_F(SocialReplies, ThePlayerWhoLeftSendsNothingMore) {
    joinParty(42, false);
    SocialState::instance().onPartyLeaveReply(r56(reply56(1, 0, 0, 1, 0, {7}, 1)));
    EXPECT_EQ(0, world.player.info.partyId());
    EXPECT_EQ(0, own->info().partyId());
    EXPECT_TRUE(services.contains("clear members"));
    EXPECT_TRUE(services.contains("party closed"));
    EXPECT_TRUE(requestsOf(36).empty());
}

TEST_F(SocialReplies, ExpelledPlayerHearsNotice802AndOthersSeeTheLine) {
    joinParty(42, false);
    SocialState::instance().onPartyLeaveReply(r56(reply56(1, 0, 1, 1, 1, {7, 8})));
    EXPECT_TRUE(services.contains("notice 802"));
    EXPECT_EQ(0, world.player.info.partyId());

    joinParty(42, true);
    services.calls.clear();
    services.names[8] = "novice";
    Actor* novice = addPlayer(8, 10, "novice");
    novice->info().setPartyId(42);
    SocialState::instance().onPartyLeaveReply(r56(reply56(1, 0, 1, 1, 8, {1, 7})));
    ASSERT_EQ(1u, services.lines.size());
    EXPECT_EQ("novice" + cp949("님이 무리에서 추방되었습니다!"), services.lines[0]);
    EXPECT_EQ(0, novice->info().partyId());
    EXPECT_TRUE(requestsOf(36).empty());  // two members are left
}

class SocialDropLog : public Tovask::LogSink {
public:
    void write(const char* source, int, const char* text, int length) override {
        if (source && std::string(source) == "net")
            lines.emplace_back(text, length < 0 ? std::strlen(text) : static_cast<size_t>(length));
    }
    std::vector<std::string> lines;
};

void SocialReplies::expectDroppedAlone(const std::function<void()>& deliver, int32_t partyId,
                                       const std::string& logged) {
    services.calls.clear();
    services.lines.clear();
    sent.clear();
    SocialDropLog log;
    deliver();
    EXPECT_EQ(services.calls, std::vector<std::string>{});
    EXPECT_EQ(services.lines, std::vector<std::string>{});
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(partyId, world.player.info.partyId());
    EXPECT_EQ(partyId, own->info().partyId());
    EXPECT_EQ(log.lines, std::vector<std::string>{logged});
}

// Once the player is expelled the party is gone: later departure replies, whatever ids they list (none
// known, a monster, the player himself), fill no party window, write no line and send nothing; each
// is dropped with one log line.
TEST_F(SocialReplies, DeparturesAfterThePlayerWasExpelledChangeNothing) {
    addMonster(50);
    services.names[7] = "ally";
    struct Case {
        const char* name;
        uint8_t kind;
        int32_t gone;
        std::vector<int32_t> members;
        const char* logged;
    } cases[] = {
        {"a member leaving",
         0,
         7,
         {-1, INT32_MIN, 50, 1},
         "social reply dropped: departure while in no party, kind 0"},
        {"a member expelled", 1, 7, {1, 7, 8}, "social reply dropped: departure while in no party, kind 1"},
        {"the player expelled again",
         1,
         1,
         {7, 8},
         "social reply dropped: departure while in no party, kind 1"},
        {"a monster leaving", 0, 50, {1, 50}, "social reply dropped: departure while in no party, kind 0"},
    };
    joinParty(42, false);
    SocialState::instance().onPartyLeaveReply(r56(reply56(1, 0, 1, 1, 1, {7, 8})));
    ASSERT_TRUE(services.contains("notice 802"));
    ASSERT_EQ(0, world.player.info.partyId());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool expel = c.kind == SocialState::EXPEL;
        expectDroppedAlone(
            [&] {
                SocialState::instance().onPartyLeaveReply(
                    r56(reply56(1, 0, c.kind, 1, expel ? c.gone : 0, c.members, expel ? 0 : c.gone)));
            },
            0, c.logged);
    }

    // Back in a party, a departure applies again.
    joinParty(43, false);
    services.calls.clear();
    SocialState::instance().onPartyLeaveReply(r56(reply56(1, 0, 0, 1, 0, {1, 8}, 7)));
    EXPECT_TRUE(services.contains("remove member 7"));
    EXPECT_TRUE(services.contains("members 1 8 0 0 0 0 0 0"));
}

// Inside a party of the player (1), 7 and 8, a join, a departure or a leader change whose ids do not
// fit that party (an id below 0, the player missing, twice or taking another's departure) fills no
// party window, writes no line, sends nothing and keeps the party id and the kept invitation; each is
// dropped with one log line. Fitting replies apply afterwards.
TEST_F(SocialReplies, PartyRepliesWhoseIdsDoNotFitThePartyChangeNothing) {
    addPlayer(7, 20, "ally");
    addPlayer(8, 20, "novice");
    addPlayer(99, 20, "stranger");
    services.names[7] = "ally";
    services.names[8] = "novice";
    enum Handler { INVITE, LEAVE, LEADER };
    struct Reply {
        Handler handler;
        Bytes bytes;
    };
    // 99 joins (invited by 99); `id` leaves or is expelled; the lead goes to `id`.
    auto join = [](std::vector<int32_t> members, int32_t party = 42) {
        return Reply{INVITE, reply56(1, 0, 1, 1, 99, std::move(members), 99, party)};
    };
    auto leave = [](int32_t id, std::vector<int32_t> members, int32_t first = 1) {
        return Reply{LEAVE, reply56(1, 0, 0, first, 0, std::move(members), id)};
    };
    auto expel = [](int32_t id, std::vector<int32_t> members, int32_t first = 1) {
        return Reply{LEAVE, reply56(1, 0, 1, first, id, std::move(members))};
    };
    auto lead = [](int32_t id, std::vector<int32_t> members) {
        return Reply{LEADER, reply56(1, 0, 0, 1, id, std::move(members))};
    };
    const char* const notMember = "departure of an actor not in the party, id ";
    const char* const notLeader = "leader change to an actor not in the party, id ";
    const char* const below0 = "party list with an id below 0, id ";
    const char* const twice = "party list naming a member twice, id ";
    const char* const disagrees = "departure whose first id disagrees with the player's, id ";
    struct Case {
        const char* name;
        Reply reply;
        std::string logged;  // after "social reply dropped: "
    } cases[] = {
        {"a join listing -1", join({1, 7, 8, -1}), below0 + std::string("-1")},
        {"a join listing INT32_MIN", join({INT32_MIN, 1, 7, 8}), below0 + std::string("-2147483648")},
        {"a join listing the player twice", join({1, 7, 1}), twice + std::string("1")},
        {"a join without the player", join({7, 8, 99}), "party list without the player, own id 1"},
        {"a join of another party", join({1, 99}, 43), "join of another party while in one, party 43"},
        {"a join without a party", join({1, 99}, 0), "join without a party id, party 0"},
        {"a join listing nobody", join({}), "join listing no member, own id 1"},
        {"-1 leaving", leave(-1, {1, 7, 8}), notMember + std::string("-1")},
        {"INT32_MIN leaving", leave(INT32_MIN, {1, 7, 8}), notMember + std::string("-2147483648")},
        {"an expelled member still listed", expel(7, {1, 7, 8}),
         "party list still naming the one who left, id 7"},
        {"a departure leaving -1 behind", expel(7, {1, 8, -1}), below0 + std::string("-1")},
        {"a departure leaving the player out", leave(7, {8}), "party list without the player, own id 1"},
        {"the player leaving by another's first id", leave(1, {7, 8}, 7), disagrees + std::string("1")},
        {"a member expelled as if the player", expel(8, {1, 7}, 8), disagrees + std::string("8")},
        {"the lead to -1", lead(-1, {1, 7, 8}), notLeader + std::string("-1")},
        {"the lead to INT32_MIN", lead(INT32_MIN, {1, 7, 8}), notLeader + std::string("-2147483648")},
        {"the lead with a member twice", lead(7, {7, 1, 7}), twice + std::string("7")},
    };
    SocialState& rules = SocialState::instance();
    rules.onPartyInviteReply(r56(reply56(1, 0, 1, 1, 7, {1, 7, 8}, 7, 42)));
    ASSERT_TRUE(services.contains("members 1 7 8 0 0 0 0 0"));
    ASSERT_EQ(42, world.player.info.partyId());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectDroppedAlone(
            [&] {
                const uint8_t(&reply)[SocialState::REPLY_SIZE] = r56(c.reply.bytes);
                if (c.reply.handler == INVITE) rules.onPartyInviteReply(reply);
                if (c.reply.handler == LEAVE) rules.onPartyLeaveReply(reply);
                if (c.reply.handler == LEADER) rules.onPartyLeaderReply(reply);
            },
            42, "social reply dropped: " + c.logged);
        EXPECT_EQ(7, rules.partyInviterId());
    }

    // Fitting replies apply: 99 joins, 8 is expelled, the lead goes to 7.
    services.calls.clear();
    rules.onPartyInviteReply(r56(join({1, 7, 8, 99}).bytes));
    EXPECT_TRUE(services.contains("members 1 7 8 99 0 0 0 0"));
    rules.onPartyLeaveReply(r56(expel(8, {1, 7, 99}).bytes));
    EXPECT_TRUE(services.contains("remove member 8"));
    EXPECT_TRUE(services.contains("members 1 7 99 0 0 0 0 0"));
    rules.onPartyLeaderReply(r56(lead(7, {7, 1, 99}).bytes));
    EXPECT_TRUE(services.contains("members 7 1 99 0 0 0 0 0"));
    SocialDropLog log;

    // Once the player has left, a leader change hands over nothing and fills no window.
    rules.onPartyLeaveReply(r56(leave(1, {7, 99}).bytes));
    ASSERT_EQ(0, world.player.info.partyId());
    services.calls.clear();
    log.lines.clear();
    rules.onPartyLeaderReply(r56(lead(7, {7, 1, 99}).bytes));
    EXPECT_EQ(services.calls, std::vector<std::string>{});
    EXPECT_EQ(log.lines,
              std::vector<std::string>{"social reply dropped: leader change while in no party, id 7"});
}

// Actors are keyed by type and id: a member out of view whose companion stands in view (the
// companion carries its owner's id), or whose id a monster or an NPC in view also has, still joins,
// takes the lead and leaves; and a member the kept list misses (a join the player never heard, as
// on a map change) leaves and leads as the reply says. Nothing is dropped.
TEST_F(SocialReplies, AMemberOutOfViewJoinsLeadsAndLeavesWhateverElseInViewHasHisId) {
    const struct Case {
        const char* name;
        uint8_t type;
    } cases[] = {
        {"his first companion", Actor::TYPE_COMPANION_1},
        {"his third companion", Actor::TYPE_COMPANION_3},
        {"a monster", Actor::TYPE_MONSTER},
        {"an NPC", Actor::TYPE_NPC},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        addPlayer(8, 20, "novice");
        addMonster(7, c.type);
        services.names[7] = "ally";
        services.names[8] = "novice";
        SocialState& rules = SocialState::instance();
        rules = SocialState();
        rules.onPartyInviteReply(r56(reply56(1, 0, 1, 1, 8, {1, 8}, 8, 42)));
        ASSERT_EQ(42, world.player.info.partyId());
        SocialDropLog log;

        services.calls.clear();
        rules.onPartyInviteReply(r56(reply56(1, 0, 1, 1, 7, {1, 8, 7}, 1, 42)));
        EXPECT_TRUE(services.contains("members 1 8 7 0 0 0 0 0"));
        services.lines.clear();
        rules.onPartyLeaderReply(r56(reply56(1, 0, 0, 1, 7, {7, 1, 8})));
        EXPECT_TRUE(services.contains("members 7 1 8 0 0 0 0 0"));
        EXPECT_EQ(std::vector<std::string>{"ally" + cp949("님이 무리에서 대장으로 인계되었습니다!")},
                  services.lines);
        services.lines.clear();
        rules.onPartyLeaveReply(r56(reply56(1, 0, 0, 1, 0, {8, 1}, 7)));
        EXPECT_TRUE(services.contains("remove member 7"));
        EXPECT_TRUE(services.contains("members 8 1 0 0 0 0 0 0"));
        EXPECT_EQ(std::vector<std::string>{"ally" + cp949("님이 무리에서 탈퇴하였습니다!")}, services.lines);

        // 9 joined while the player heard nothing: he takes the lead and is expelled all the same.
        services.names[9] = "late";
        services.lines.clear();
        rules.onPartyLeaderReply(r56(reply56(1, 0, 0, 1, 9, {9, 8, 1})));
        EXPECT_TRUE(services.contains("members 9 8 1 0 0 0 0 0"));
        services.lines.clear();
        rules.onPartyLeaveReply(r56(reply56(1, 0, 1, 1, 9, {8, 1})));
        EXPECT_TRUE(services.contains("remove member 9"));
        EXPECT_TRUE(services.contains("members 8 1 0 0 0 0 0 0"));
        EXPECT_EQ(std::vector<std::string>{"late" + cp949("님이 무리에서 추방되었습니다!")}, services.lines);
        EXPECT_EQ(42, world.player.info.partyId());
        EXPECT_EQ(log.lines, std::vector<std::string>{});
    }
}

// A player who entered the world inside party 42 holds its id but no member list yet: a departure
// or a leader change still names an id above 0, or it is dropped with one log line and changes
// nothing; a player's departure and lead apply.
TEST_F(SocialReplies, InAPartyWithoutAMemberListOnlyIdsAbove0LeaveOrLead) {
    services.names[7] = "ally";
    struct Case {
        const char* name;
        bool leaving;  // else the lead
        int32_t id;
        const char* logged;
    } cases[] = {
        {"-1 leaving", true, -1, "social reply dropped: departure of an actor not in the party, id -1"},
        {"INT32_MIN leaving", true, INT32_MIN,
         "social reply dropped: departure of an actor not in the party, id -2147483648"},
        {"the lead to -1", false, -1,
         "social reply dropped: leader change to an actor not in the party, id -1"},
    };
    joinParty(42, false);
    SocialState& rules = SocialState::instance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectDroppedAlone(
            [&] {
                if (c.leaving)
                    rules.onPartyLeaveReply(r56(reply56(1, 0, 0, 1, 0, {1, 7}, c.id)));
                else
                    rules.onPartyLeaderReply(r56(reply56(1, 0, 0, 1, c.id, {c.id, 1, 7})));
            },
            42, c.logged);
    }

    // A player (none in view) leaves; in a fresh start the lead goes to another (each reply's list is
    // held once it applies).
    services.calls.clear();
    rules.onPartyLeaveReply(r56(reply56(1, 0, 0, 1, 0, {1, 7}, 8)));
    EXPECT_TRUE(services.contains("remove member 8"));
    EXPECT_TRUE(services.contains("members 1 7 0 0 0 0 0 0"));
    rules = SocialState();
    services.calls.clear();
    rules.onPartyLeaderReply(r56(reply56(1, 0, 0, 1, 7, {7, 1})));
    EXPECT_TRUE(services.contains("members 7 1 0 0 0 0 0 0"));
}

// A name that fills its 17-byte field and ends in the lead byte of a cut Hangul syllable joins the
// invitation's words without taking their first byte.
TEST_F(SocialReplies, AnInviterNameCutInsideACharacterKeepsTheJoinedWordsWhole) {
    Actor* inviter = addPlayer(7, 20, "");
    inviter->info().setName("\xB0\xA1\xB0\xA1\xB0\xA1\xB0\xA1\xB0\xA1\xB0\xA1\xB0\xA1\xB0\xA1\xB0");
    SocialState::instance().onPartyInviteReply(r56(reply56(1, 0, 2, 1, 1, {}, 7)));
    ASSERT_EQ(1u, services.lines.size());
    EXPECT_EQ("\xB0\xA1\xB0\xA1\xB0\xA1\xB0\xA1\xB0\xA1\xB0\xA1\xB0\xA1\xB0\xA1" +
                  cp949("님이 무리를 신청하였습니다!"),
              services.lines[0]);
}

TEST_F(SocialReplies, LeaderChangeNamesTheNewLeader) {
    joinParty(42, true);
    services.names[7] = "ally";
    SocialState::instance().onPartyLeaderReply(r56(reply56(1, 0, 0, 1, 7, {7, 1})));
    ASSERT_EQ(1u, services.lines.size());
    EXPECT_EQ("ally" + cp949("님이 무리에서 대장으로 인계되었습니다!"), services.lines[0]);
    EXPECT_TRUE(services.contains("chat 2 FFFF6600"));
    EXPECT_TRUE(services.contains("clear party selection"));

    services.lines.clear();
    SocialState::instance().onPartyLeaderReply(r56(reply56(1, 0, 0, 7, 1, {7, 1})));
    ASSERT_EQ(1u, services.lines.size());
    EXPECT_EQ(cp949("당신은 무리 대장이 되셨습니다!"), services.lines[0]);

    // A leader the party window does not list changes nothing.
    services.calls.clear();
    SocialState::instance().onPartyLeaderReply(r56(reply56(1, 0, 0, 1, 99, {7, 1})));
    EXPECT_TRUE(services.calls.empty());
}

// The skills' chosen target as the duel starts: the opponent chosen by the click that opened the
// menu on him (he was no enemy, nobody ordered a blow) is forgotten, so the automatic attack does not
// strike him on its own; a monster chosen, or an attack under way, stays.
TEST_F(SocialReplies, TheDuelStartForgetsAPlayerChosenWithoutAnAttack) {
    class ChosenTarget : public IdleSkillUseLink {
    public:
        int32_t targetId() const override { return id; }
        uint8_t targetType() const override { return type; }
        void setTarget(int32_t target) override { id = target, type = target ? type : 0; }
        void setTargetKey(int32_t target, uint8_t kind) override { id = target, type = kind; }
        bool automatic() const override { return attacking; }
        int32_t id = 0;
        uint8_t type = 0;
        bool attacking = false;
    };
    const struct Case {
        const char* name;
        uint8_t type;
        bool attacking;
        int32_t left;  // the target id after the start
    } cases[] = {
        {"the opponent chosen by the menu's click", Actor::TYPE_PLAYER, false, 0},
        {"the opponent under an attack", Actor::TYPE_PLAYER, true, 7},
        {"a monster chosen", Actor::TYPE_MONSTER, false, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChosenTarget chosen;
        chosen.id = 7;
        chosen.type = c.type;
        chosen.attacking = c.attacking;
        SkillUseLink::install(&chosen);
        SocialState::instance() = SocialState();
        startDuel(7, {7});
        SkillUseLink::install(nullptr);
        EXPECT_TRUE(SocialState::instance().isInDuel());
        EXPECT_EQ(c.left, chosen.id);
    }
}

TEST_F(SocialReplies, DuelStartMakesExactlyTheOpponentsValidTargets) {
    joinParty(42, true);
    addPlayer(7, 20, "ally");  // a party member
    Actor* leader = addPlayer(20, 20, "leader");
    Actor* second = addPlayer(21, 20, "second");
    Actor* bystander = addPlayer(30, 20, "bystander");
    Actor* ally = world.findActor(7, Actor::TYPE_PLAYER);
    SocialState::instance().onPartyInviteReply(r56(reply56(1, 0, 1, 1, 7, {1, 7}, 0, 42)));
    services.calls.clear();

    // The opponents' list names the player's own member too: it never becomes a target.
    startDuel(20, {21, 7, 1});
    SocialState& s = SocialState::instance();
    EXPECT_TRUE(s.isInDuel());
    EXPECT_EQ((std::vector<std::string>{"hide popup", "hide duel", "popup 824 3000", "sound 862020102",
                                        "loop 920100300"}),
              services.calls);
    PlayerData& data = world.player;
    EXPECT_TRUE(data.isValidTarget(leader));
    EXPECT_TRUE(data.isValidTarget(second));
    EXPECT_FALSE(data.isValidTarget(ally));
    EXPECT_FALSE(data.isValidTarget(bystander));
    EXPECT_FALSE(data.isValidTarget(own));

    services.calls.clear();
    s.endDuel();
    EXPECT_FALSE(s.isInDuel());
    EXPECT_FALSE(data.isValidTarget(leader));
    EXPECT_TRUE(services.contains("stop 920100300"));
    EXPECT_TRUE(services.contains("duel kind 1"));
}

TEST_F(SocialReplies, RefusedDuelEndsItAndStopsTheMusic) {
    startDuel();
    services.calls.clear();
    SocialState::instance().onDuelReply(r56(reply56(1, 0, 0, 1, 7)));
    EXPECT_FALSE(SocialState::instance().isInDuel());
    EXPECT_TRUE(services.contains("notice 825"));
    EXPECT_TRUE(services.contains("stop 920100300"));

    startDuel();
    SocialState::instance().onDuelReply(r56(reply56(0, 4, 0, 1, 7)));
    EXPECT_FALSE(SocialState::instance().isInDuel());
}

TEST_F(SocialReplies, ADuelRequestForThePlayer) {
    addPlayer(7, 20, "ally");
    SocialState& s = SocialState::instance();
    s.onDuelReply(r56(reply56(1, 0, 2, 1, 1, {}, 7, 0, 2)));
    EXPECT_TRUE(s.duelRequestForPlayer());
    EXPECT_EQ(7, s.duelRequesterId());
    EXPECT_EQ(2, s.duelKind());
    EXPECT_EQ((std::vector<std::string>{"duel question 7", "show duel", "duel kind 2"}), services.calls);

    // In a party the other party's group is asked for first.
    joinParty(42, true);
    services.calls.clear();
    s.onDuelReply(r56(reply56(1, 0, 2, 1, 1, {}, 7, 0, 1)));
    ASSERT_EQ(1u, requestsOf(48).size());
    EXPECT_EQ((Bytes{7, 0, 0, 0}), requestsOf(48)[0].payload);
    EXPECT_TRUE(services.contains("popup 840 2000"));

    // Different ids: somebody else's request.
    s.onDuelReply(r56(reply56(1, 0, 2, 1, 7, {}, 1)));
    EXPECT_FALSE(s.duelRequestForPlayer());
}

TEST_F(SocialReplies, GroupDuelNamesAreBoundedByTheirField) {
    Bytes r(SocialState::GROUP_DUEL_SIZE, 0);
    r[8] = 1;
    RecordBytes::putI32(r.data(), 12, 20);
    std::memset(r.data() + 12 + 8, 'a', 20);  // fills its field, no NUL
    RecordBytes::putI32(r.data(), 12 + 28, 21);
    RecordBytes::putText(r.data(), 12 + 28 + 8, 20, "b");
    SocialState::instance().onDuelInfoReply(asRecord<SocialState::GROUP_DUEL_SIZE>(r));
    EXPECT_TRUE(services.contains("duel group 20:" + std::string(20, 'a') + " 21:b"));
    EXPECT_TRUE(services.contains("show duel"));
}

TEST_F(SocialReplies, FriendEditsAndTheirSlots) {
    auto edit = [this](uint8_t result, uint8_t kind, uint8_t slot, const char* name) {
        Bytes r(SocialState::FRIEND_REPLY_SIZE, 0);
        r[8] = result;
        r[10] = kind;
        r[11] = slot;
        RecordBytes::putText(r.data(), 12, 17, name);
        services.calls.clear();
        SocialState::instance().onFriendEditReply(asRecord<SocialState::FRIEND_REPLY_SIZE>(r));
    };
    edit(1, 0, 29, "ally");
    EXPECT_TRUE(services.contains("set entry 0 ally 29"));
    // A friend added is asked for at once: the reply does not say whether the friend is on line.
    EXPECT_EQ(requestsOf(54).size(), 1u);
    MessageNotifier::instance().setPending(false);
    edit(1, 1, 3, "foe");
    EXPECT_TRUE(services.contains("set entry 1 foe 3"));
    edit(1, 3, 9, "rival");
    EXPECT_TRUE(services.contains("clear entry 1 rival 9"));
    EXPECT_TRUE(services.contains("hide delete confirms"));
    // Past the list's end: dropped after the name box empties.
    edit(1, 0, 30, "ally");
    EXPECT_EQ(std::vector<std::string>{"clear name"}, services.calls);
    edit(1, 1, 10, "rival");
    EXPECT_EQ(std::vector<std::string>{"clear name"}, services.calls);
    edit(0, 0, 0, "ally");
    EXPECT_EQ(std::vector<std::string>{"clear name"}, services.calls);
    // Blocked names, deletions and refusals ask for nothing.
    EXPECT_EQ(requestsOf(54).size(), 1u);
}

// A burst of friends added (the server filling the list) asks for the on-line states once: the
// answer, made after the adds went out, covers them all. An add after the answer asks again, and so
// does one once an unanswered ask is released (after 15 s).
TEST_F(SocialReplies, ABurstOfFriendsAddedAsksForTheStatesOnce) {
    auto added = [](int slot) {
        Bytes r(SocialState::FRIEND_REPLY_SIZE, 0);
        r[8] = 1;
        r[10] = static_cast<uint8_t>(slot < 30 ? 0 : 1);
        r[11] = static_cast<uint8_t>(slot % 30);
        RecordBytes::putText(r.data(), 12, 17, ("f" + std::to_string(slot)).c_str());
        // The handler ends the pending request first.
        MessageNotifier::instance().setPending(false);
        SocialState::instance().onFriendEditReply(asRecord<SocialState::FRIEND_REPLY_SIZE>(r));
    };
    for (int slot = 0; slot < 40; ++slot) added(slot);
    EXPECT_TRUE(services.contains("set entry 0 f29 29"));
    EXPECT_TRUE(services.contains("set entry 1 f39 9"));
    EXPECT_EQ(requestsOf(54).size(), 1u);

    Bytes states(SocialState::FRIEND_STATUS_SIZE, 0);
    states[8] = 1;
    SocialState::instance().onFriendStatusReply(asRecord<SocialState::FRIEND_STATUS_SIZE>(states));
    added(5);
    added(6);
    EXPECT_EQ(requestsOf(54).size(), 2u);

    clock.now += MessageNotifier::RELEASE_AFTER_MS - 1;
    added(7);
    EXPECT_EQ(requestsOf(54).size(), 2u);
    clock.now += 2;
    added(8);
    EXPECT_EQ(requestsOf(54).size(), 3u);
}

TEST_F(SocialReplies, SkillLearnStoresTheCostAndTheFreePoints) {
    learnSkills({{4, 5000, 0, 3}});
    Bytes r(SocialState::SKILL_LEARN_SIZE, 0);
    r[8] = 1;
    r[10] = 4;
    RecordBytes::putI16(r.data(), 12, 6);
    SocialState::instance().onSkillLearnReply(asRecord<SocialState::SKILL_LEARN_SIZE>(r));
    EXPECT_EQ(3, world.player.skills[4].value);
    EXPECT_EQ(6, world.player.stats.skillValue);
    EXPECT_TRUE(services.contains("skill button 5000"));

    // Index 50 is past the list: nothing changes.
    r[10] = 50;
    RecordBytes::putI16(r.data(), 12, 1);
    services.calls.clear();
    SocialState::instance().onSkillLearnReply(asRecord<SocialState::SKILL_LEARN_SIZE>(r));
    EXPECT_EQ(6, world.player.stats.skillValue);
    EXPECT_TRUE(services.calls.empty());
}

TEST_F(SocialReplies, PlayerInformationOrItsRefusal) {
    Bytes r(SocialState::PLAYER_INFO_SIZE, 0);
    r[8] = 1;
    RecordBytes::putI32(r.data(), 12, 7);
    SocialState::instance().onPlayerInfoReply(asRecord<SocialState::PLAYER_INFO_SIZE>(r));
    EXPECT_EQ((std::vector<std::string>{"info 7", "hide menu", "close for info"}), services.calls);
    r[16] = 1;
    services.calls.clear();
    SocialState::instance().onPlayerInfoReply(asRecord<SocialState::PLAYER_INFO_SIZE>(r));
    EXPECT_TRUE(services.contains("notice 602"));
    EXPECT_FALSE(services.contains("info 7"));
}

TEST_F(SocialReplies, QuestUpdatesReachTheQuestWindow) {
    Bytes r(SocialState::QUEST_UPDATE_SIZE, 0);
    RecordBytes::putI16(r.data(), 28, 12);
    SocialState::instance().onQuestUpdate(asRecord<SocialState::QUEST_UPDATE_SIZE>(r));
    EXPECT_EQ((std::vector<std::string>{"sound 862060101", "sound 862010101", "notice 143",
                                        "hide quest dialogue", "quest 12 state 0", "close for quest"}),
              services.calls);
    // A give-up is of a quest held, as the journal holds it after the accept.
    world.player.store.heldQuests[0] = 12;
    r[26] = 3;
    services.calls.clear();
    SocialState::instance().onQuestUpdate(asRecord<SocialState::QUEST_UPDATE_SIZE>(r));
    EXPECT_EQ((std::vector<std::string>{"hide give-up", "quest 12 state 3"}), services.calls);
}

// An update whose quest part contradicts the held quests (an accept of a quest already held, a
// progress of a quest not held, a state none of the four) sounds, tells and closes nothing of the
// quest and writes no drop line: the journal still takes the ranks, money and experience it carries
// (a job joined comes as a progress of a quest not held). A completion is the quest done whether or
// not it is held (a seventh taken while six were held, one finished on another client).
TEST_F(SocialReplies, QuestUpdatesThatContradictTheHeldQuestsTellNothingOfTheQuest) {
    world.player.store.heldQuests[3] = 12;
    struct Case {
        const char* name;
        uint8_t state;
        int16_t quest;
        std::vector<std::string> calls;
        std::vector<std::string> logged;
    } cases[] = {
        {"accept of a held quest", 0, 12, {"quest 12 state 0"}, {}},
        {"completion of a quest not held",
         1,
         13,
         {"sound 862060102", "quest 13 state 1", "close for quest"},
         {}},
        {"progress of a quest not held", 2, 13, {"quest 13 state 2"}, {}},
        {"state 7 of the held quest", 7, 12, {"quest 12 state 7"}, {}},
        {"completion of the held quest",
         1,
         12,
         {"sound 862060102", "quest 12 state 1", "close for quest"},
         {}},
        {"accept of another quest",
         0,
         13,
         {"sound 862060101", "sound 862010101", "notice 143", "hide quest dialogue", "quest 13 state 0",
          "close for quest"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        services.calls.clear();
        SocialDropLog log;
        Bytes r(SocialState::QUEST_UPDATE_SIZE, 0);
        r[26] = c.state;
        RecordBytes::putI16(r.data(), 28, c.quest);
        SocialState::instance().onQuestUpdate(asRecord<SocialState::QUEST_UPDATE_SIZE>(r));
        EXPECT_EQ(services.calls, c.calls);
        EXPECT_EQ(log.lines, c.logged);
    }
}

}  // namespace
}  // namespace socialtest
