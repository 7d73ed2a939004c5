// The social requests: their checks in order, the pending flag they take before checking, what a
// local refusal sounds and shows, and the records that go out.
#include <functional>

#include "imbrel/screen/screenservices.h"
#include "imbrel/screen/textcommand.h"
#include "imbrel/session/itemlinks.h"
#include "imbrel/session/mainhandler.h"
#include "imbrel/session/screenlessitemservices.h"
#include "socialfixture.h"

namespace socialtest {
namespace {

// Drives the social requests through the shared fixture: each test sets up the player, party, duel
// or block list, calls a check or a request, then compares the returned code, the recorded service
// calls and the packets in `sent`. A check answers -1 when nothing stands in the way and otherwise
// the number of the notice to show. Most requests share one pending flag in MessageNotifier, which
// outlives the call, so a test that makes several in a row has to drop it in between, by hand or
// by letting it go stale. The last tests enter the same state from outside, through the chat and
// the neighbouring services.
class SocialRequests : public SocialTest {};

// One row of the table: `setup` runs after the stock players and the blocked name are in place, so
// it can override them, and `check` returns -1 for allowed or a notice number.
struct CheckCase {
    const char* name;
    std::function<void(SocialRequests&)> setup;
    std::function<int(SocialState&)> check;
    int expected;
};

// Limits are tested from both sides where it matters: an inviter at level 9 gets 828 and at level
// 10 gets -1. The first argument of checkPartyJoin and checkWhisper picks which checks apply, so
// the same absent player 99 gives 807 for kind 2 and -1 for kind 1.
TEST_F(SocialRequests, ChecksRefuseInOrder) {
    // Player 1 is level 20 unless a row says otherwise; 7 is a level-20 player "ally", 8 a level-9
    // "novice", 9 a level-13 "junior", 11 the blocked "rival".
    const CheckCase cases[] = {
        {"invite at level 9", [](auto& t) { t.world.player.info.setLevel(9); },
         [](auto& s) { return s.checkPartyJoin(2, 7); }, 828},
        {"invite at level 10", [](auto& t) { t.world.player.info.setLevel(10); },
         [](auto& s) { return s.checkPartyJoin(2, 7); }, -1},
        {"invite in a party, not leading", [](auto& t) { t.joinParty(5, false); },
         [](auto& s) { return s.checkPartyJoin(2, 7); }, 806},
        {"invite while leading", [](auto& t) { t.joinParty(5, true); },
         [](auto& s) { return s.checkPartyJoin(2, 7); }, -1},
        {"invite nobody", [](auto&) {}, [](auto& s) { return s.checkPartyJoin(2, 99); }, 807},
        {"invite a level-9 player", [](auto&) {}, [](auto& s) { return s.checkPartyJoin(2, 8); }, 829},
        {"invite a blocked player", [](auto&) {}, [](auto& s) { return s.checkPartyJoin(2, 11); }, 2},
        {"accept nobody (kind 1 skips the invitation checks)", [](auto&) {},
         [](auto& s) { return s.checkPartyJoin(1, 99); }, -1},
        {"accept in a party during a duel", [](auto& t) { t.joinParty(5, true), t.startDuel(); },
         [](auto& s) { return s.checkPartyJoin(1, 7); }, 839},
        {"expel, not leading", [](auto& t) { t.joinParty(5, false); },
         [](auto& s) { return s.checkPartyLeave(1); }, 806},
        {"leave, not leading", [](auto& t) { t.joinParty(5, false); },
         [](auto& s) { return s.checkPartyLeave(0); }, -1},
        {"leave during a duel", [](auto& t) { t.joinParty(5, false), t.startDuel(); },
         [](auto& s) { return s.checkPartyLeave(0); }, 838},
        {"hand over, not leading", [](auto& t) { t.joinParty(5, false); },
         [](auto& s) { return s.checkLeaderChange(0); }, 806},
        {"hand over during a duel", [](auto& t) { t.joinParty(5, true), t.startDuel(); },
         [](auto& s) { return s.checkLeaderChange(0); }, 843},
        {"duel at level 13", [](auto& t) { t.world.player.info.setLevel(13); },
         [](auto& s) { return s.checkDuel(7); }, 828},
        {"duel nobody", [](auto&) {}, [](auto& s) { return s.checkDuel(99); }, 807},
        {"duel a level-13 player", [](auto&) {}, [](auto& s) { return s.checkDuel(9); }, 829},
        {"duel in a party, not leading", [](auto& t) { t.joinParty(5, false); },
         [](auto& s) { return s.checkDuel(7); }, 832},
        {"duel a blocked player", [](auto&) {}, [](auto& s) { return s.checkDuel(11); }, 2},
        {"duel a level-20 player", [](auto&) {}, [](auto& s) { return s.checkDuel(7); }, -1},
        {"information on nobody", [](auto&) {}, [](auto& s) { return s.checkPlayerInfo(99); }, 3},
        {"information on a blocked player", [](auto&) {}, [](auto& s) { return s.checkPlayerInfo(11); }, 2},
        {"whisper to a blocked name", [](auto&) {}, [](auto& s) { return s.checkWhisper(1, "rival"); }, 2},
        {"party line naming a blocked name", [](auto&) {}, [](auto& s) { return s.checkWhisper(2, "rival"); },
         -1},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The framework builds one fixture for the whole table, so each row resets it by hand.
        // TearDown comes first because the framework has already run SetUp once and will run
        // TearDown after the last row; this order keeps the two paired.
        TearDown();
        SetUp();
        addPlayer(7, 20, "ally");
        addPlayer(8, 9, "novice");
        addPlayer(9, 13, "junior");
        addPlayer(11, 20, "rival");
        services.blocked.insert("rival");
        // Must follow SetUp, which would otherwise undo the row's level, party or duel.
        c.setup(*this);
        EXPECT_EQ(c.expected, c.check(SocialState::instance()));
    }
}

TEST_F(SocialRequests, FriendEditChecksTheShownListAndEmptyDeletions) {
    // The key is the list and the name. The value 3 here and the 0 used for "rival" further down
    // both count as listed, so a zero value does not mean absent.
    services.listed[{0, "ally"}] = 3;
    auto edit = [](uint8_t kind, const char* name) {
        uint8_t r[SocialState::FRIEND_EDIT_SIZE] = {};
        r[0] = kind;
        // The name field starts at byte 2 and is 17 bytes wide, so it fills bytes 2 to 18; byte 1
        // stays zero here.
        RecordBytes::putText(r, 2, 17, name);
        return SocialState::instance().checkFriendEdit(r);
    };
    EXPECT_EQ(4, edit(0, "ally"));
    EXPECT_EQ(-1, edit(1, "ally"));  // the block list does not hold it
    EXPECT_EQ(-1, edit(0, "other"));
    // Kinds 2 and 3 are the deletions: an empty name is refused with 5 for both, while kinds 0 and
    // 1 are looked up in the shown list.
    EXPECT_EQ(5, edit(2, ""));
    EXPECT_EQ(5, edit(3, ""));
    EXPECT_EQ(-1, edit(2, "ally"));
}

TEST_F(SocialRequests, SkillLearnNeedsTheSkillAndItsPointCost) {
    // The entry reads slot 4, skill 5000, kind 0, cost 3 points. Two points are therefore refused
    // with 135 and exactly three are enough.
    learnSkills({{4, 5000, 0, 3}});
    SocialState& s = SocialState::instance();
    world.player.stats.skillValue = 2;
    EXPECT_EQ(135, s.checkSkillLearn(4));
    world.player.stats.skillValue = 3;
    EXPECT_EQ(-1, s.checkSkillLearn(4));
    EXPECT_EQ(122, s.checkSkillLearn(5));   // an empty entry
    EXPECT_EQ(122, s.checkSkillLearn(50));  // past the list

    // A refusal here shows the notice once: no extra sound.
    world.player.stats.skillValue = 0;
    EXPECT_FALSE(s.requestSkillLearn(4));
    // One sound in all, against the two a refused party invitation makes in the next test.
    EXPECT_EQ(1, services.count("sound 862010101"));
    EXPECT_TRUE(services.contains("notice 135"));
    EXPECT_TRUE(sent.empty());
}

TEST_F(SocialRequests, LocalRefusalSoundsTwiceAndKeepsTheFlagUntilReleased) {
    world.player.info.setLevel(9);
    addPlayer(7, 20, "ally");
    SocialState& s = SocialState::instance();
    EXPECT_FALSE(s.requestPartyInvite(2, 7));
    EXPECT_EQ(2, services.count("sound 862010101"));
    EXPECT_TRUE(services.contains("notice 828"));
    // The flag is taken before the checks run, so even a request refused locally leaves it set.
    EXPECT_TRUE(MessageNotifier::instance().isPending());

    // The next request, allowed this time, is swallowed silently while the flag stands.
    world.player.info.setLevel(10);
    // Emptied so that the check below sees only what the second attempt does.
    services.calls.clear();
    EXPECT_FALSE(s.requestPartyInvite(2, 7));
    EXPECT_TRUE(services.calls.empty());
    EXPECT_TRUE(sent.empty());

    // One millisecond past the release age, so releaseStale drops the flag and the same call goes
    // through.
    clock.advance(MessageNotifier::RELEASE_AFTER_MS + 1);
    MessageNotifier::instance().releaseStale(clock.now);
    EXPECT_TRUE(s.requestPartyInvite(2, 7));
    ASSERT_EQ(1u, sent.size());
    // Two 32-bit numbers, low byte first: the kind 2, then the player id 7.
    EXPECT_EQ((Bytes{2, 0, 0, 0, 7, 0, 0, 0}), sent[0].payload);
    EXPECT_EQ(35, sent[0].type);
    EXPECT_TRUE(services.contains("popup 800 8000"));
}

TEST_F(SocialRequests, RefusedSendKeepsTheFlagUntilTheRelease) {
    networkUp = false;
    SocialState& s = SocialState::instance();
    EXPECT_FALSE(s.requestPartyLeave(0, 1));
    // The fixture records the attempt even though the network refuses it, so the count is already
    // 1 here. Its staying at 1 after the next call shows that the flag stopped that call before
    // the network was tried.
    EXPECT_EQ(1u, sent.size());
    EXPECT_TRUE(MessageNotifier::instance().isPending());
    networkUp = true;
    EXPECT_FALSE(s.requestPartyLeave(0, 1));
    EXPECT_EQ(1u, sent.size());
    clock.advance(MessageNotifier::RELEASE_AFTER_MS + 1);
    MessageNotifier::instance().releaseStale(clock.now);
    EXPECT_TRUE(s.requestPartyLeave(0, 1));
    EXPECT_EQ(2u, sent.size());
}

TEST_F(SocialRequests, CommunityOptionsReportWhetherTheySent) {
    SocialState& s = SocialState::instance();
    const uint8_t first[5] = {1, 0, 1, 0, 1};
    EXPECT_TRUE(s.sendCommunityOptions(first));
    ASSERT_EQ(1u, requestsOf(47).size());
    EXPECT_EQ(Bytes(first, first + 5), sent[0].payload);

    // Another request waits: nothing goes, the kept values stay the first.
    const uint8_t second[5] = {0, 1, 0, 1, 0};
    // The flag is still set from the first send. The new values must not be kept, or the client
    // would hold options that never went out.
    EXPECT_FALSE(s.sendCommunityOptions(second));
    EXPECT_EQ(1u, requestsOf(47).size());
    EXPECT_EQ(0, std::memcmp(first, s.communityOptions(), 5));

    // With the flag dropped, only the network being down can explain the false below.
    MessageNotifier::instance().setPending(false);
    networkUp = false;
    EXPECT_FALSE(s.sendCommunityOptions(second));
}

TEST_F(SocialRequests, RecordsGoOutAsLaidOut) {
    addPlayer(7, 20, "ally");
    SocialState& s = SocialState::instance();
    // A successful send leaves the flag set, so without this between two requests the second would
    // be swallowed.
    auto next = [] { MessageNotifier::instance().setPending(false); };
    EXPECT_TRUE(s.requestPartyLeaderChange(0, 7));
    next();
    // 0x100 shows the byte order: it goes out as 0, 1, 0, 0.
    EXPECT_TRUE(s.requestPlayerInfo(0x100, 7));
    next();
    // Byte 0 starts the first number (2) and byte 4 the second (player 7). The further values at 8
    // and 40 show that the whole 44 bytes are sent as given.
    uint8_t duel[44] = {2, 0, 0, 0, 7};
    RecordBytes::putI32(duel, 8, 1);
    duel[40] = 1;
    EXPECT_TRUE(s.requestDuel(duel));
    next();
    uint8_t edit[20] = {0, 4};
    RecordBytes::putText(edit, 2, 17, "ally");
    // The kind, the byte after it and the 17-byte name make 19 bytes, so index 19 lies just past
    // the record. The marker would show up in the payload if one byte too many were copied.
    edit[19] = 0x55;  // not sent
    EXPECT_TRUE(s.requestFriendEdit(edit));
    next();
    EXPECT_TRUE(s.requestDuelInfo(7));
    next();
    EXPECT_TRUE(s.requestFriendStatus());
    next();

    ASSERT_EQ(6u, sent.size());
    EXPECT_EQ(37, sent[0].type);
    EXPECT_EQ((Bytes{0, 0, 0, 0, 7, 0, 0, 0}), sent[0].payload);
    EXPECT_EQ(30, sent[1].type);
    EXPECT_EQ((Bytes{0, 1, 0, 0, 7, 0, 0, 0}), sent[1].payload);
    EXPECT_EQ(42, sent[2].type);
    EXPECT_EQ(Bytes(duel, duel + 44), sent[2].payload);
    EXPECT_TRUE(services.contains("popup 820 8000"));
    EXPECT_EQ(49, sent[3].type);
    EXPECT_EQ(Bytes(edit, edit + 19), sent[3].payload);
    EXPECT_EQ(48, sent[4].type);
    EXPECT_EQ((Bytes{7, 0, 0, 0}), sent[4].payload);
    EXPECT_EQ(54, sent[5].type);
    EXPECT_EQ(Bytes{0}, sent[5].payload);
}

TEST_F(SocialRequests, RefusedAdditionGivesTheNameBoxBackItsFocus) {
    services.listed[{1, "rival"}] = 0;
    uint8_t edit[20] = {1, 0};
    RecordBytes::putText(edit, 2, 17, "rival");
    EXPECT_FALSE(SocialState::instance().requestFriendEdit(edit));
    EXPECT_TRUE(services.contains("notice 4"));
    EXPECT_TRUE(services.contains("refocus 1"));
    // While pending, a second try neither shows nor refocuses.
    services.calls.clear();
    // The first refusal left the flag set, so this call stops before the list check that would
    // show notice 4 again.
    EXPECT_FALSE(SocialState::instance().requestFriendEdit(edit));
    EXPECT_TRUE(services.calls.empty());
}

TEST_F(SocialRequests, PassiveSkillsListTheLearnedSkillsOfKindZero) {
    // Slot 3 has kind 5 and must be left out; slots 0, 7 and 49 have kind 0.
    learnSkills({{0, 100, 0, 1}, {3, 101, 5, 1}, {7, 102, 0, 1}, {49, 103, 0, 1}});
    world.player.skills[9].skillId = 999;          // not in the table
    MessageNotifier::instance().setPending(true);  // takes no pending flag
    EXPECT_TRUE(SocialState::instance().sendPassiveSkills());
    const std::vector<SentRequest> lists = requestsOf(8);
    ASSERT_EQ(1u, lists.size());
    const Bytes& p = lists[0].payload;
    ASSERT_GE(p.size(), 4u);
    // The count comes first, then the slots in rising order, not the skill ids. Only these four
    // bytes are compared; whatever follows them is left open.
    EXPECT_EQ((Bytes{3, 0, 7, 49}), Bytes(p.begin(), p.begin() + 4));
}

TEST_F(SocialRequests, WhisperToABlockedNameNeverLeaves) {
    services.blocked.insert("rival");
    NetHandler& net = NetHandler::instance();
    EXPECT_FALSE(net.sendChat(1, "rival", "hello"));
    EXPECT_TRUE(sent.empty());
    EXPECT_TRUE(net.sendChat(1, "ally", "hello"));
    // Kind 0 passes although the name is blocked, so the block list matters here for the whisper,
    // kind 1. Both sends succeed with no release between them: chat is not held up by the pending
    // flag.
    EXPECT_TRUE(net.sendChat(0, "rival", "hello"));
    EXPECT_EQ(2u, sent.size());
}

}  // namespace
}  // namespace socialtest

namespace socialtest {
namespace {

// The neighbours whose defaults reach the social state: the screens' services, the item rules, the
// chat commands and the input handler.
TEST_F(SocialRequests, NeighboursReachTheSocialState) {
    SocialState& s = SocialState::instance();
    ScreenServices& screen = ScreenServices::current();
    ScreenlessMainHandlerServices handler;
    // Set through the input handler and read back through the screen services, which shows that
    // both use the one SocialState.
    handler.setSelectedPlayer(7);
    EXPECT_EQ(7, screen.selectedPlayerId());
    handler.setLastTargetedPlayer(9);
    EXPECT_EQ(9, s.lastTargetedPlayer());

    const ScreenlessItemServices items;
    EXPECT_FALSE(items.isInDuel());
    EXPECT_EQ(-1, items.duelKind());
    Bytes start = duelStart(7);
    // Byte 48 of the duel start carries the kind that duelKind reports while the duel lasts;
    // outside a duel it is -1.
    start[48] = 2;
    s.onDuelReply(r56(start));
    EXPECT_TRUE(screen.isInDuel());
    EXPECT_TRUE(items.isInDuel());
    EXPECT_EQ(2, items.duelKind());
    screen.endDuel();
    EXPECT_FALSE(s.isInDuel());

    // A waiting notice that runs out withdraws the request directly, whatever is pending.
    MessageNotifier::instance().setPending(true);
    screen.sendDuelRequest(0, 7);
    screen.sendPartyInvite(0, 7);
    ASSERT_EQ(2u, sent.size());
    // The withdrawal is a full 44-byte duel record, zero except for player 7 at byte 4; the party
    // one is the usual pair of numbers with kind 0.
    Bytes withdrawn(44, 0);
    withdrawn[4] = 7;
    EXPECT_EQ(withdrawn, sent[0].payload);
    EXPECT_EQ((Bytes{0, 0, 0, 0, 7, 0, 0, 0}), sent[1].payload);

    // Unlike the two withdrawals above, a party leave is held back by the flag, so it has to be
    // dropped first.
    MessageNotifier::instance().setPending(false);
    ScreenlessTextCommandLinks commands;
    commands.requestPartyLeave(1, 0);
    ASSERT_EQ(3u, sent.size());
    EXPECT_EQ(36, sent[2].type);
    commands.selectForSocial(3);
    EXPECT_EQ(3, s.selectedPlayerId());
}

}  // namespace
}  // namespace socialtest
