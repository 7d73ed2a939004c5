// Three real clients (Ara, Bom and Chan of the demo accounts) in the peer's shared world, Bom and Chan
// driven through the social rules' requests by the developer's social console typed into their chat
// lines (which pass each call on to the real social windows), Ara read from her state report: a duel
// announced to all, started and won; a party formed with each member's values shown, the lead handed over and
// the other member expelled; a friend listed and shown on line; a quest accepted and given up; a job change
// that rebuilds the player's figure; a level-up from kills that the others see. Every step is checked against
// the peer's model and against what each client's console printed.
#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <sstream>

#include "../../../support/chatconsole.h"
#include "../../../support/demoarchive.h"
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
    void SetUp() override { ZERATH_NEED_PROGRAM(); }

    // A console line typed into the chat line, sent once the client holds exactly it.
    static void console(ProgramRun& run, const std::string& command) {
        EXPECT_TRUE(chatconsole::sendLine(run, "/social " + command, STEP_MS)) << "social " << command;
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
    // What the client printed (its renderer's statistics left out) and its chat log; a picture of it
    // is kept in its run folder (ZERATH_KEEP_RUN keeps the folder).
    static std::string describe(ProgramRun& run) {
        run.keep(run.grab(), "failed");
        std::istringstream in(run.errText());
        std::string out;
        for (std::string line; std::getline(in, line);)
            if (!line.empty() && std::isalpha(static_cast<unsigned char>(line[0])) &&
                line.rfind("avg", 0) != 0 && line.rfind("gsets", 0) != 0 && line.rfind("ideal", 0) != 0 &&
                line.rfind("likely", 0) != 0)
                out += line + "\n";
        for (const multiclient::SeenLine& l : multiclient::readState(run).lines)
            out += "chat: " + l.text + "\n";
        return out;
    }
};

TEST_F(ThreeClientTest, DuelPartyFriendQuestJobAndLevelThroughTheSocialRules) {
    multiclient::SharedWorld world;
    TestServer::GamePeer& peer = world.game();
    // The demo quests, and the smith's row for the NPC actor 0 the console's quest requests name.
    std::string error;
    ASSERT_TRUE(peer.social().loadQuestTables(enginegl::demoTable("quests.txt", &error),
                                              enginegl::demoTable("npcs.txt", &error), &error))
        << error;
    peer.social().setNpcRow(0, 1);
    ASSERT_TRUE(world.start());
    ProgramRun a("social_a"), b("social_b"), c("social_c");
    ASSERT_NE(world.enter(a, "usera", "usera1234"), 0);
    ASSERT_NE(world.enter(b, "userb", "userb1234", {a.window()}), 0);
    ASSERT_NE(world.enter(c, "userc", "userc1234", {a.window(), b.window()}), 0);
    // Ara's entry opens the level help, which takes every Return while it is shown and slides away one
    // step per drawn frame: she types nothing and is read from her state report alone.
    for (auto [run, id] : {std::pair{&b, BOM}, {&c, CHAN}}) {
        // The console's first line puts its stand-in windows in place.
        ASSERT_EQ(shown(*run).rfind("state id " + std::to_string(id) + " ", 0), 0u) << id << "\n"
                                                                                    << describe(*run);
    }
    // Each client sees the other two.
    for (const auto& [client, id] : {std::pair{&a, ARA}, {&b, BOM}, {&c, CHAN}}) {
        ProgramRun* run = client;  // a lambda takes no structured binding in every compiler
        for (int32_t other : {ARA, BOM, CHAN}) {
            if (other == id) continue;
            EXPECT_TRUE(
                waitFor([&] { return multiclient::readState(*run).actor(other) != nullptr; }, STEP_MS, 200))
                << id << " never saw " << other;
        }
    }

    // A duel: Bom challenges Chan, Ara hears of it, Chan accepts, Chan falls.
    ASSERT_TRUE(sent(b, "duel 1050")) << describe(b);
    const std::string announced =
        "Bom" + cp949("이 ") + "Chan" + cp949(" 에게 ") + cp949("비무를 신청하였습니다.");
    EXPECT_TRUE(
        waitFor([&] { return multiclient::readState(a).lineWith(announced) != nullptr; }, STEP_MS, 200))
        << describe(a);
    ASSERT_TRUE(printed(c, "duel question 1040")) << describe(c);
    ASSERT_TRUE(sent(c, "duelaccept")) << describe(c);
    ASSERT_TRUE(waitFor([&] { return peer.inDuel(BOM) && peer.inDuel(CHAN); }, STEP_MS));
    EXPECT_TRUE(waitFor([&] { return shown(b).find(" duel 1 ") != std::string::npos; }, STEP_MS, 0));
    peer.defeat(CHAN);
    const std::string won = "Bom" + cp949(" 님이 ") + "Chan" + cp949(" 님을 ") + cp949("이겼습니다.");
    for (ProgramRun* run : {&b, &c}) {
        EXPECT_TRUE(printedText(*run, won)) << describe(*run);
        EXPECT_TRUE(waitFor([&] { return shown(*run).find(" duel 0 ") != std::string::npos; }, STEP_MS, 0));
    }
    EXPECT_FALSE(peer.inDuel(BOM) || peer.inDuel(CHAN));

    // A party: Bom invites Chan, who accepts; each member's values reach the other's party window.
    ASSERT_TRUE(sent(b, "invite 1050")) << describe(b);
    ASSERT_TRUE(printed(c, "party request Bom" + cp949("님이 무리를 신청하였습니다!"))) << describe(c);
    EXPECT_NE(shown(c).find(" invited-by 1040 "), std::string::npos);
    ASSERT_TRUE(sent(c, "accept")) << describe(c);
    ASSERT_TRUE(waitFor([&] { return peer.partyOf(CHAN).has_value(); }, STEP_MS));
    EXPECT_EQ(peer.partyOf(CHAN)->members, (std::vector<int32_t>{BOM, CHAN}));
    // The values carry the pools the peer keeps for each: the 200 of the demo record, untouched.
    EXPECT_TRUE(printed(b, "member 1050 Chan job 1 level 16 outer 200/200")) << describe(b);
    EXPECT_TRUE(printed(c, "member 1040 Bom job 4 level 15 outer 200/200")) << describe(c);
    EXPECT_TRUE(printed(c, "members 1040 1050 0 0 0 0 0 0")) << describe(c);
    EXPECT_EQ(shown(c).find(" party 0 "), std::string::npos) << "Chan's record names the party";

    // The lead goes to Chan, who expels Bom: the party is gone on both sides (its last member leaves).
    ASSERT_TRUE(sent(b, "lead 1050")) << describe(b);
    ASSERT_TRUE(waitFor([&] { return peer.partyOf(BOM) && peer.partyOf(BOM)->leader == CHAN; }, STEP_MS));
    EXPECT_TRUE(printed(c, "members 1050 1040 0 0 0 0 0 0")) << describe(c);
    ASSERT_TRUE(sent(c, "expel 1040")) << describe(c);
    ASSERT_TRUE(waitFor([&] { return !peer.partyOf(BOM) && !peer.partyOf(CHAN); }, STEP_MS));
    for (ProgramRun* run : {&b, &c})
        EXPECT_TRUE(waitFor([&] { return shown(*run).find(" party 0 ") != std::string::npos; }, STEP_MS, 0))
            << describe(*run);

    // A friend: Chan lists Ara, who is on line.
    ASSERT_TRUE(sent(c, "friend Ara")) << describe(c);
    EXPECT_TRUE(printed(c, "listed 0 Ara 0")) << describe(c);
    ASSERT_TRUE(waitFor([&] { return peer.socialPlayer(CHAN)->friends[0] == "Ara"; }, STEP_MS));
    ASSERT_TRUE(sent(c, "friends")) << describe(c);
    EXPECT_TRUE(printed(c, "online 1" + std::string(29, '0'))) << describe(c);

    // A quest accepted and given up: the quest window's interface gets both updates.
    // The console names slots as the windows do: the smith's list slot 0 (the console's requests
    // name NPC actor 0), then held slot 0.
    ASSERT_TRUE(sent(b, "quest accept 0")) << describe(b);
    EXPECT_TRUE(printed(b, "quest 1 state 0")) << describe(b);
    EXPECT_EQ(peer.socialPlayer(BOM)->quests, (std::vector<int16_t>{1, 0, 0, 0, 0, 0}));
    ASSERT_TRUE(sent(b, "quest giveup 0")) << describe(b);
    EXPECT_TRUE(printed(b, "quest 1 state 3")) << describe(b);
    EXPECT_EQ(peer.socialPlayer(BOM)->quests, (std::vector<int16_t>(6)));

    // A job change: Chan's figure is rebuilt from the new job's model.
    ASSERT_TRUE(sent(c, "job 2")) << describe(c);
    ASSERT_TRUE(waitFor([&] { return peer.socialPlayer(CHAN)->job == 2; }, STEP_MS));
    EXPECT_TRUE(waitFor([&] { return shown(c).find(" job 2 model 2 ") != std::string::npos; }, STEP_MS, 0))
        << describe(c);

    // Kills worth three stages raise Bom a level; Chan sees the level-up on Bom.
    for (int i = 0; i < 3; ++i)
        peer.creditKill(BOM, TestServer::PeerSocial::STAGE_EXPERIENCE /
                                 TestServer::PeerSocial::EXPERIENCE_PER_MONSTER_LEVEL);
    EXPECT_EQ(peer.socialPlayer(BOM)->level, 16);
    EXPECT_TRUE(waitFor([&] { return shown(b).find(" level 16 ") != std::string::npos; }, STEP_MS, 0))
        << describe(b);
    EXPECT_TRUE(printed(c, "effect 310000002 on 1040")) << describe(c);

    for (ProgramRun* run : {&a, &b, &c}) EXPECT_TRUE(run->running()) << run->errText();
    for (int connection : peer.peer().openConnections())
        for (const TestServer::Request& r : peer.requests(connection)) EXPECT_TRUE(r.valid) << r.error;
}

}  // namespace
