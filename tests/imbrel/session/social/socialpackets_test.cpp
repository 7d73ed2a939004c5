// The social and progress packets through the world dispatch: duel results and announcements, party
// member values, experience and level-ups, learned-skill entries, job and faction results, stat
// points, and hostile frames (cut short, names without NUL, indexes past their lists).
#include "imbrel/data/usertable.h"
#include "socialfixture.h"

namespace socialtest {
namespace {

// Sends byte records through the same entry point for each packet type, so length checks and
// dispatch are tested along with the handlers. Results are read from the player data, the actors,
// the recorded calls and the pending flag.
class SocialPackets : public SocialTest {
public:
    void deliver(uint16_t group, uint16_t type, const Bytes& payload) {
        Vantrel::Packet packet;
        packet.setGroup(group);
        packet.setType(type);
        // An empty vector may give a null data pointer, so nothing is appended for it.
        if (!payload.empty()) packet.append(payload.data(), static_cast<uint32_t>(payload.size()));
        GameWorldPackets().handleWorldPacket(group, type, packet);
    }
    // Two players, each an id followed by a 20-byte name: the first at 12 and 16, the second at 36
    // and 40, which ends the record at 60. Outcome 0 means the first beat the second; the draw
    // case uses 1.
    static Bytes duelResult(uint8_t outcome, int32_t a, const char* nameA, int32_t b, const char* nameB) {
        Bytes r(60, 0);
        r[8] = outcome;
        RecordBytes::putI32(r.data(), 12, a);
        RecordBytes::putText(r.data(), 16, 20, nameA);
        RecordBytes::putI32(r.data(), 36, b);
        RecordBytes::putText(r.data(), 40, 20, nameB);
        return r;
    }
    // Starts a record with the actor's type at 0 and id at 4; the caller fills the remaining zero
    // bytes.
    static Bytes head(int32_t type, int32_t id, size_t size) {
        Bytes r(size, 0);
        RecordBytes::putI32(r.data(), 0, type);
        RecordBytes::putI32(r.data(), 4, id);
        return r;
    }
    // users.scr with every level's stage needing `need` experience and allowing `stages` stages.
    void loadUsers(int32_t need, uint8_t stages) {
        Bytes users(UserTableLayout::SIZE, 0);
        for (size_t level = 0; level < UserTableLayout::LEVELS; ++level) {
            // Experience takes four bytes a level and the stage count one, hence the different
            // steps. Giving each level the same values keeps the tests independent of the player's
            // level.
            RecordBytes::putI32(users.data(), UserTableLayout::EXPERIENCE + 4 * level, need);
            users[UserTableLayout::STEPS + level] = stages;
        }
        files.set("users", users);
        ASSERT_TRUE(loadUserTable("users"));
    }
};

// The order of names in the line comes from the packet, while the sound depends on whether the
// player's side won. In the last case the player is not named by id at all: 9 counts as the own
// side because services.leaderId is 9.
TEST_F(SocialPackets, DuelResultLinesAndSounds) {
    struct Case {
        const char* name;
        bool party;
        int32_t leader;
        uint8_t outcome;
        int32_t a, b;
        std::string line;
        const char* sound;  // null: no win or loss sound
    };
    const Case cases[] = {
        {"won alone", false, 0, 0, 1, 7,
         "self" + cp949(" 님이 ") + "ally" + cp949(" 님을 ") + cp949("이겼습니다."), "sound 862080101"},
        {"lost alone", false, 0, 0, 7, 1,
         "ally" + cp949(" 님이 ") + "self" + cp949(" 님을 ") + cp949("이겼습니다."), "sound 862080102"},
        {"draw between parties", true, 1, 1, 1, 7,
         "self" + cp949(" 님의 무리와 ") + "ally" + cp949(" 님의 무리는 ") + cp949("비무에서 비겼습니다"),
         nullptr},
        {"won by the party's leader", true, 9, 0, 9, 7,
         "self" + cp949(" 님의 무리가 ") + "ally" + cp949(" 님의 무리를 ") + cp949("이겼습니다."),
         "sound 862080101"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The test framework has already run SetUp, so each round, the first included, tears down
        // before setting up again.
        TearDown();
        SetUp();
        if (c.party) joinParty(42, false);
        services.leaderId = c.leader;
        startDuel();
        // Drops what the start of the duel logged, leaving just the effects of the result.
        services.calls.clear();
        deliver(4, 43,
                duelResult(c.outcome, c.a, c.a == 1 || c.a == 9 ? "self" : "ally", c.b,
                           c.b == 1 ? "self" : "ally"));
        ASSERT_EQ(1u, services.lines.size());
        EXPECT_EQ(c.line, services.lines[0]);
        EXPECT_TRUE(services.contains("chat 9 FFFF6600"));
        EXPECT_TRUE(services.contains("notice 846"));
        // Adding both counts rules out a second sound beside the right one, and any such sound for
        // a draw; the check below then tells which one it was.
        EXPECT_EQ(c.sound ? 1 : 0, services.count("sound 862080101") + services.count("sound 862080102"));
        if (c.sound) {
            EXPECT_TRUE(services.contains(c.sound));
        }
        EXPECT_FALSE(SocialState::instance().isInDuel());
        // At least once, so the test does not depend on how often the sound is stopped.
        EXPECT_GE(services.count("stop 920100300"), 1);
    }
}

TEST_F(SocialPackets, DuelAnnouncementNeedsBothPlayers) {
    addPlayer(7, 20, "ally");
    // The challenger's id stands at 4 and the challenged player's at 12.
    Bytes r(16, 0);
    RecordBytes::putI32(r.data(), 4, 7);
    RecordBytes::putI32(r.data(), 12, 1);
    deliver(5, 42, r);
    ASSERT_EQ(1u, services.lines.size());
    EXPECT_EQ("ally" + cp949("이 ") + "self" + cp949(" 에게 ") + cp949("비무를 신청하였습니다."),
              services.lines[0]);

    // Nobody in the world has id 99, so there is no name to write and the line count stays at 1.
    RecordBytes::putI32(r.data(), 12, 99);
    deliver(5, 42, r);
    EXPECT_EQ(1u, services.lines.size());
}

// Both names fill their 17-byte fields and end in the lead byte of a cut syllable: the words joined
// after each keep their first byte.
TEST_F(SocialPackets, DuelAnnouncementNamesCutInsideACharacterKeepTheJoinedWordsWhole) {
    // Eight two-byte characters make 16 bytes, and the byte added to each name below is the 17th,
    // a lead byte without its second half. The expected line leaves it out: kept, it would pair
    // with the first byte of the word that follows and garble both.
    const std::string eight = "\xB0\xA1\xB0\xA1\xB0\xA1\xB0\xA1\xB0\xA1\xB0\xA1\xB0\xA1\xB0\xA1";
    addPlayer(7, 20, "")->info().setName(eight + "\xB0");
    own->info().setName(eight + "\xC7");
    Bytes r(16, 0);
    RecordBytes::putI32(r.data(), 4, 7);
    RecordBytes::putI32(r.data(), 12, 1);
    deliver(5, 42, r);
    ASSERT_EQ(1u, services.lines.size());
    EXPECT_EQ(eight + cp949("이 ") + eight + cp949(" 에게 ") + cp949("비무를 신청하였습니다."),
              services.lines[0]);
}

TEST_F(SocialPackets, RefusedInvitationStillReachesTheRules) {
    MessageNotifier::instance().setPending(true);
    // Result 0 with reason 4: the refusal must still reach the rules, which end the pending
    // request and show notice 808.
    Bytes r = reply56(0, 4, 2, 1, 7);
    deliver(4, 35, r);
    EXPECT_FALSE(MessageNotifier::instance().isPending());
    EXPECT_TRUE(services.contains("notice 808"));
}

TEST_F(SocialPackets, PartyMemberNameIsBoundedByItsField) {
    Bytes r(48, 0);
    RecordBytes::putI32(r.data(), 8, 7);
    // The name field covers 12 to 28, and the 18th letter lands on 29, just before the values at
    // 30. The name must come out 17 letters long although no NUL ends it.
    std::memset(r.data() + 12, 'n', 18);  // runs into the byte after the field
    // In the packet the three current values come first and the three maxima after them, so 50
    // belongs with 60, 40 with 55 and 30 with 45.
    const int16_t values[] = {3, 21, 50, 40, 30, 60, 55, 45};
    for (int i = 0; i < 8; ++i) RecordBytes::putI16(r.data(), 30 + 2 * i, values[i]);
    deliver(5, 38, r);
    EXPECT_TRUE(services.contains("member 7 " + std::string(17, 'n') + " job 3 level 21 50/60 40/55 30/45"));
}

// The gain stands at 8 and is added to the stock; with 100 needed, 10 + 60 gives 70 and the stage
// stays at 0.
TEST_F(SocialPackets, ExperienceRestartsWhenAStageFills) {
    loadUsers(100, 3);
    world.player.stats.statValue = 10;
    Bytes r = head(Actor::TYPE_PLAYER, 1, 12);
    RecordBytes::putI32(r.data(), 8, 60);
    deliver(5, 11, r);
    EXPECT_EQ(70, world.player.stats.statValue);
    EXPECT_EQ(0, world.player.stats.statByte);
    deliver(5, 11, r);  // 130 passes 100: the remainder is lost
    EXPECT_EQ(0, world.player.stats.statValue);
    EXPECT_EQ(1, world.player.stats.statByte);
    // Each gain writes its own line, the one that filled the stage included.
    ASSERT_EQ(2u, services.lines.size());
    EXPECT_EQ(cp949("경험치 ") + "60" + cp949(" 를(을) 획득하였습니다."), services.lines[1]);
    EXPECT_TRUE(services.contains("chat 9 FF00FF00"));

    // A full stage counter stays.
    world.player.stats.statByte = 3;
    // Stage 3 is the last one loadUsers allowed: 500 passes the 100 needed, so the stock restarts
    // at 0, but the counter does not move to 4.
    RecordBytes::putI32(r.data(), 8, 500);
    deliver(5, 11, r);
    EXPECT_EQ(3, world.player.stats.statByte);
    EXPECT_EQ(0, world.player.stats.statValue);

    // The sum cannot overflow: a gain near the limit on a large stock stays in range.
    loadUsers(INT32_MAX, 3);
    // Added as 32-bit values, this stock and gain would overflow. The expected result is that of a
    // filled stage, with the stock back at 0.
    world.player.stats.statValue = INT32_MAX - 5;
    RecordBytes::putI32(r.data(), 8, INT32_MAX);
    deliver(5, 11, r);
    EXPECT_EQ(0, world.player.stats.statValue);
    EXPECT_EQ(3, world.player.stats.statByte);
    world.player.stats.statValue = 5;
    // A negative gain: 5 plus INT32_MIN is far below zero, and the stock must stop at 0.
    RecordBytes::putI32(r.data(), 8, INT32_MIN);
    deliver(5, 11, r);
    EXPECT_EQ(0, world.player.stats.statValue);

    // A zero gain writes the refusal line; another actor's experience changes nothing.
    services.lines.clear();
    RecordBytes::putI32(r.data(), 8, 0);
    deliver(5, 11, r);
    EXPECT_EQ(std::vector<std::string>{cp949("몹의 레벨이 낮아 획득물이 없습니다.")}, services.lines);
    RecordBytes::putI32(r.data(), 4, 7);
    RecordBytes::putI32(r.data(), 8, 40);
    deliver(5, 11, r);
    EXPECT_EQ(0, world.player.stats.statValue);
    // The user table is program-wide and the fixture's TearDown does not clear it, so the test
    // that loaded it does.
    clearUserTable();
}

// The same record is delivered first for another player and then for the own one. The other gets
// the new level and values with an effect and a sound, and the own player's level and stock stay
// untouched.
TEST_F(SocialPackets, LevelUps) {
    Actor* other = addPlayer(7, 20, "ally");
    world.player.stats.statValue = 55;
    Bytes r = head(Actor::TYPE_PLAYER, 7, 20);
    r[8] = 12;
    RecordBytes::putI16(r.data(), 10, 5);
    RecordBytes::putI16(r.data(), 12, 2);
    RecordBytes::putI16(r.data(), 14, 300);
    RecordBytes::putI16(r.data(), 16, 200);
    deliver(5, 32, r);
    EXPECT_EQ(12, other->info().level());
    EXPECT_EQ(300, other->info().outer());
    EXPECT_EQ((std::vector<std::string>{"effect 310000002 on 7 after 200", "sound 800000002 at 7"}),
              services.calls);
    EXPECT_EQ(20, world.player.info.level());
    EXPECT_EQ(55, world.player.stats.statValue);

    services.calls.clear();
    // Now the own id: both copies of the level change, the points at 10 and 12 go to the player's
    // stats, and the stock of 55 restarts at 0. The level is taken as sent, even though 12 is
    // below the 20 the player had.
    RecordBytes::putI32(r.data(), 4, 1);
    deliver(5, 32, r);
    EXPECT_EQ(12, world.player.info.level());
    EXPECT_EQ(12, own->info().level());
    EXPECT_EQ(300, world.player.info.outer());
    EXPECT_EQ(5, world.player.stats.statPoints);
    EXPECT_EQ(2, world.player.stats.skillValue);
    EXPECT_EQ(0, world.player.stats.statValue);
    EXPECT_TRUE(services.contains("dialog 100"));
    EXPECT_TRUE(services.contains("icon 1"));
    EXPECT_TRUE(services.contains("blink"));
    EXPECT_TRUE(services.contains("status"));

    // The level decides which dialog opens: 12 gave dialog 100 and an icon, while 24 gives dialog
    // 101 and no icon.
    r[8] = 24;
    services.calls.clear();
    deliver(5, 32, r);
    EXPECT_TRUE(services.contains("dialog 101"));
    EXPECT_FALSE(services.contains("icon 1"));
}

TEST_F(SocialPackets, LearnedSkillEntries) {
    Bytes r = head(Actor::TYPE_PLAYER, 1, 20);
    // The slot stands in byte 8, the skill id at 12 and its value at 16. Slot 49 is accepted and
    // 50 is the first one refused.
    r[8] = 49;
    RecordBytes::putI32(r.data(), 12, 777);
    RecordBytes::putI16(r.data(), 16, 4);
    deliver(5, 33, r);
    EXPECT_EQ(777, world.player.skills[49].skillId);
    EXPECT_EQ(4, world.player.skills[49].value);
    const PlayerData before = world.player;
    r[8] = 50;
    deliver(5, 33, r);
    // Comparing the whole list shows that the refused slot did not spill into another entry.
    EXPECT_EQ(0, std::memcmp(before.skills, world.player.skills, sizeof before.skills));
}

// Byte 8 tells whether the request was granted, and byte 10 what changed: 1 for the faction, 0 for
// the job.
TEST_F(SocialPackets, JobAndFactionResults) {
    MessageNotifier::instance().setPending(true);
    Bytes r(20, 0);
    r[8] = 1;
    r[10] = 1;
    // Just the low byte counts: 0x102 must be stored as 2.
    RecordBytes::putI32(r.data(), 12, 0x102);
    deliver(4, 28, r);
    EXPECT_FALSE(MessageNotifier::instance().isPending());
    EXPECT_EQ(2, world.player.info.alignment());
    EXPECT_EQ(2, own->info().alignment());
    EXPECT_TRUE(services.contains("status"));

    services.calls.clear();
    r[10] = 0;
    RecordBytes::putI32(r.data(), 12, 3);
    deliver(4, 28, r);
    EXPECT_EQ(3, world.player.info.characterClass());
    // An exact list, so order counts: the actor is rebuilt before the grid and the skill window.
    EXPECT_EQ((std::vector<std::string>{"rebuild", "trial grid", "skill window"}), services.calls);

    // A refused request changes nothing.
    services.calls.clear();
    r[8] = 0;
    RecordBytes::putI32(r.data(), 12, 4);
    deliver(4, 28, r);
    EXPECT_EQ(3, world.player.info.characterClass());
    EXPECT_TRUE(services.calls.empty());
}

TEST_F(SocialPackets, StatPoints) {
    Bytes r(24, 0);
    r[8] = 1;
    const int16_t values[] = {11, 12, 13, 14, 15, 2};
    // Six 16-bit values from offset 10 on, the last at 20: the five stats, then the points still
    // to spend.
    for (int i = 0; i < 6; ++i) RecordBytes::putI16(r.data(), 10 + 2 * i, values[i]);
    deliver(4, 29, r);
    const PlayerData::Stats& s = world.player.stats;
    EXPECT_EQ((std::vector<int>{11, 12, 13, 14, 15, 2}),
              (std::vector<int>{s.str, s.dex, s.vital, s.inte, s.agil, s.statPoints}));
    EXPECT_EQ((std::vector<std::string>{"sound 800000002 at 1", "status", "no blink"}), services.calls);
}

TEST_F(SocialPackets, HostileFramesAreDroppedWithTheFlagReleased) {
    // Every handled type, one byte short of its layout: nothing happens but the pending flag ends
    // where the reply would have ended it.
    struct Case {
        uint16_t group, type;
        size_t size;
        bool endsPending;
    };
    // The sizes are the full layouts; each frame below is sent one byte shorter.
    const Case cases[] = {
        {4, 28, 20, true},  {4, 29, 24, false}, {4, 30, 20, true},  {4, 35, 56, true},  {4, 36, 56, true},
        {4, 37, 56, true},  {4, 41, 16, true},  {4, 42, 56, true},  {4, 43, 60, false}, {4, 47, 16, true},
        {4, 48, 236, true}, {4, 49, 32, true},  {4, 54, 44, true},  {4, 60, 16, true},  {5, 11, 12, false},
        {5, 32, 20, false}, {5, 33, 20, false}, {5, 38, 48, false}, {5, 42, 16, false}, {5, 59, 40, false},
    };
    // A running duel gives the cut duel result (4/43) something it could wrongly end; the last
    // check shows it did not.
    startDuel();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.group) + "/" + std::to_string(c.type));
        MessageNotifier::instance().setPending(true);
        services.calls.clear();
        // Filling with 1 makes result bytes read as granted, and the id at 4 names the own player,
        // so the contents alone give no reason to ignore the frame. Even the shortest one, 11
        // bytes, has room for that id.
        Bytes r(c.size - 1, 1);
        RecordBytes::putI32(r.data(), 4, 1);
        deliver(c.group, c.type, r);
        EXPECT_TRUE(services.calls.empty());
        // Where endsPending is false the flag must still be set: dropping such a frame may not
        // release a request it does not answer.
        EXPECT_EQ(!c.endsPending, MessageNotifier::instance().isPending());
    }
    EXPECT_TRUE(SocialState::instance().isInDuel());
}

}  // namespace
}  // namespace socialtest
