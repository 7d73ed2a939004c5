// Three real clients (Ara, Bom and Chan of the demo accounts) in the peer's shared world, driven
// through the social rules' requests by the developer's social console typed into each chat line (the
// social windows are not built): a duel announced to all, started and won; a party formed with each
// member's values shown, the lead handed over and a member expelled; a friend listed and shown on
// line; a quest accepted and given up; a job change that rebuilds the player's figure; a level-up from
// kills that the others see. Every step is checked against the peer's model and against what each
// client's console printed.
#include <gtest/gtest.h>

#include "../../../support/multiclient.h"

namespace {

using programrun::ProgramRun;
using programrun::waitFor;

constexpr int32_t ARA = 1030, BOM = 1040, CHAN = 1050;
constexpr int STEP_MS = 60000;

std::string cp949(const char* utf8) {
    return multiclient::cp949(utf8);
}

class ThreeClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string missing = multiclient::SharedWorld::unavailable();
        if (!missing.empty()) GTEST_SKIP() << missing;
    }

    // A console line typed into the chat input: Return opens it, Return sends it (the run types
    // blanks and capitals, the slash is pressed by its name).
    static void console(ProgramRun& run, const std::string& command) {
        run.press("Return");
        run.press("slash");
        run.type("social " + command);
        run.press("Return");
    }
    // Waits until the client's console printed the line (its "social: " taken off).
    static bool printed(ProgramRun& run, const std::string& line, int ms = STEP_MS) {
        return waitFor([&] { return run.errText().find("social: " + line + "\n") != std::string::npos; }, ms,
                       200);
    }
    static bool printedText(ProgramRun& run, const std::string& text) {
        return waitFor([&] { return run.errText().find(text) != std::string::npos; }, STEP_MS, 200);
    }
    // The client's state line after a fresh "show" (the count of earlier ones skipped).
    static std::string shown(ProgramRun& run) {
        const std::string before = run.errText();
        const size_t seen = countOf(before, "social: state ");
        console(run, "show");
        std::string text;
        waitFor([&] { return countOf(text = run.errText(), "social: state ") > seen; }, STEP_MS, 200);
        const size_t at = text.rfind("social: state ");
        return at == std::string::npos ? std::string() : text.substr(at + 8, text.find('\n', at) - at - 8);
    }
    static size_t countOf(const std::string& text, const std::string& what) {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }
    // A console command until the client says it went out (a window's button pressed again when the
    // previous request still held the pending flag).
    static bool sent(ProgramRun& run, const std::string& command) {
        const std::string verb = command.substr(0, command.find(' '));
        const size_t before = countOf(run.errText(), "social: " + verb + " sent\n");
        return waitFor(
            [&] {
                console(run, command);
                return waitFor([&] { return countOf(run.errText(), "social: " + verb + " sent\n") > before; },
                               5000, 200);
            },
            STEP_MS, 0);
    }
    std::string describe(ProgramRun& run) { return run.errText(); }
};

TEST_F(ThreeClientTest, DuelPartyFriendQuestJobAndLevelThroughTheSocialRules) {
    multiclient::SharedWorld world;
    ASSERT_TRUE(world.start());
    TestServer::GamePeer& peer = world.game();
    ProgramRun a("social_a"), b("social_b"), c("social_c");
    ASSERT_NE(world.enter(a, "usera", "usera1234"), 0);
    ASSERT_NE(world.enter(b, "userb", "userb1234", {a.window()}), 0);
    ASSERT_NE(world.enter(c, "userc", "userc1234", {a.window(), b.window()}), 0);
    for (auto [run, id] : {std::pair{&a, ARA}, {&b, BOM}, {&c, CHAN}}) {
        // Ara's entry opens the level help, which takes the Return that opens the chat line while it
        // is shown: Esc closes it (on the others Esc would open the options menu), and the picture
        // settles once it has slid away.
        if (id == ARA) {
            run->press("Escape");
            run->settled(STEP_MS);
        }
        // The console's first line puts its stand-in windows in place; each client sees the other two.
        ASSERT_EQ(shown(*run).rfind("state id " + std::to_string(id) + " ", 0), 0u) << describe(*run);
        for (int32_t other : {ARA, BOM, CHAN}) {
            if (other == id) continue;
            EXPECT_TRUE(
                waitFor([&] { return multiclient::readState(*run).actor(other) != nullptr; }, STEP_MS, 200))
                << id << " never saw " << other;
        }
    }

    // A duel: Ara challenges Chan, Bom hears of it, Chan accepts, Chan falls.
    ASSERT_TRUE(sent(a, "duel 1050")) << describe(a);
    EXPECT_TRUE(
        printedText(b, "Ara" + cp949("이 ") + "Chan" + cp949(" 에게 ") + cp949("비무를 신청하였습니다.")))
        << describe(b);
    ASSERT_TRUE(printed(c, "duel question 1030")) << describe(c);
    ASSERT_TRUE(sent(c, "duelaccept")) << describe(c);
    ASSERT_TRUE(waitFor([&] { return peer.inDuel(ARA) && peer.inDuel(CHAN); }, STEP_MS));
    EXPECT_TRUE(waitFor([&] { return shown(a).find(" duel 1 ") != std::string::npos; }, STEP_MS, 0));
    peer.defeat(CHAN);
    const std::string won = "Ara" + cp949(" 님이 ") + "Chan" + cp949(" 님을 ") + cp949("이겼습니다.");
    for (ProgramRun* run : {&a, &c}) {
        EXPECT_TRUE(printedText(*run, won)) << describe(*run);
        EXPECT_NE(shown(*run).find(" duel 0 "), std::string::npos);
    }

    // A party: Ara invites Bom and Chan, who accept; each member's values reach the party window.
    ASSERT_TRUE(sent(a, "invite 1040")) << describe(a);
    ASSERT_TRUE(printed(b, "party request Ara" + cp949("님이 무리를 신청하였습니다!"))) << describe(b);
    EXPECT_NE(shown(b).find(" invited-by 1030 "), std::string::npos);
    ASSERT_TRUE(sent(b, "accept")) << describe(b);
    ASSERT_TRUE(waitFor([&] { return peer.partyOf(BOM).has_value(); }, STEP_MS));
    EXPECT_EQ(peer.partyOf(BOM)->members, (std::vector<int32_t>{ARA, BOM}));
    EXPECT_TRUE(printed(a, "member 1040 Bom job 4 level 15 outer 100/100")) << describe(a);
    EXPECT_TRUE(printed(b, "members 1030 1040 0 0 0 0 0 0")) << describe(b);
    ASSERT_TRUE(sent(a, "invite 1050")) << describe(a);
    ASSERT_TRUE(waitFor([&] { return shown(c).find(" invited-by 1030 ") != std::string::npos; }, STEP_MS, 0))
        << describe(c);
    ASSERT_TRUE(sent(c, "accept")) << describe(c);
    ASSERT_TRUE(waitFor([&] { return peer.partyOf(CHAN).has_value(); }, STEP_MS));
    EXPECT_TRUE(printed(c, "members 1030 1040 1050 0 0 0 0 0")) << describe(c);
    EXPECT_EQ(shown(b).find(" party 0 "), std::string::npos) << "Bom's record names the party";

    // The lead goes to Bom, who expels Chan; Chan's client is out of the party.
    ASSERT_TRUE(sent(a, "lead 1040")) << describe(a);
    ASSERT_TRUE(waitFor([&] { return peer.partyOf(ARA) && peer.partyOf(ARA)->leader == BOM; }, STEP_MS));
    EXPECT_TRUE(printed(b, "members 1040 1030 1050 0 0 0 0 0")) << describe(b);
    ASSERT_TRUE(sent(b, "expel 1050")) << describe(b);
    ASSERT_TRUE(waitFor([&] { return !peer.partyOf(CHAN).has_value(); }, STEP_MS));
    EXPECT_EQ(peer.partyOf(ARA)->members, (std::vector<int32_t>{BOM, ARA}));
    EXPECT_TRUE(waitFor([&] { return shown(c).find(" party 0 ") != std::string::npos; }, STEP_MS, 0))
        << describe(c);

    // A friend: Chan lists Ara, who is on line.
    ASSERT_TRUE(sent(c, "friend Ara")) << describe(c);
    EXPECT_TRUE(printed(c, "listed 0 Ara 0")) << describe(c);
    ASSERT_TRUE(waitFor([&] { return peer.socialPlayer(CHAN)->friends[0] == "Ara"; }, STEP_MS));
    ASSERT_TRUE(sent(c, "friends")) << describe(c);
    EXPECT_TRUE(printed(c, "online 1" + std::string(29, '0'))) << describe(c);

    // A quest accepted and given up: the quest window's interface gets both updates.
    ASSERT_TRUE(sent(a, "quest accept 1")) << describe(a);
    EXPECT_TRUE(printed(a, "quest 1 state 0")) << describe(a);
    EXPECT_EQ(peer.socialPlayer(ARA)->quests, (std::vector<int16_t>{1}));
    ASSERT_TRUE(sent(a, "quest giveup 1")) << describe(a);
    EXPECT_TRUE(printed(a, "quest 1 state 3")) << describe(a);
    EXPECT_TRUE(peer.socialPlayer(ARA)->quests.empty());

    // A job change: the figure is rebuilt from the new job's model.
    ASSERT_TRUE(sent(a, "job 2")) << describe(a);
    ASSERT_TRUE(waitFor([&] { return peer.socialPlayer(ARA)->job == 2; }, STEP_MS));
    EXPECT_TRUE(waitFor([&] { return shown(a).find(" job 2 model 2 ") != std::string::npos; }, STEP_MS, 0))
        << describe(a);

    // Kills worth three stages raise Ara a level; Bom sees the level-up on Ara.
    for (int i = 0; i < 3; ++i)
        peer.creditKill(ARA, TestServer::PeerSocial::STAGE_EXPERIENCE /
                                 TestServer::PeerSocial::EXPERIENCE_PER_MONSTER_LEVEL);
    EXPECT_EQ(peer.socialPlayer(ARA)->level, 15);
    EXPECT_TRUE(waitFor([&] { return shown(a).find(" level 15 ") != std::string::npos; }, STEP_MS, 0))
        << describe(a);
    for (ProgramRun* run : {&b, &c}) EXPECT_TRUE(printed(*run, "effect 310000002 on 1030")) << describe(*run);

    for (ProgramRun* run : {&a, &b, &c}) EXPECT_TRUE(run->running()) << run->errText();
    for (int connection : peer.peer().openConnections())
        for (const TestServer::Request& r : peer.requests(connection)) EXPECT_TRUE(r.valid) << r.error;
}

}  // namespace
