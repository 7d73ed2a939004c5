// The developer's social console: taken only in developer mode and only for its own word, each
// command makes its request through the social rules (refusals included), malformed ones send
// nothing, the stand-in party and friend windows answer the rules as the real ones do, and the rest
// goes on to the services the console stands in front of.
#include "imbrel/session/socialconsole.h"
#include "socialfixture.h"

namespace socialtest {
namespace {

class SocialConsoleTest : public SocialTest {
public:
    void SetUp() override {
        SocialTest::SetUp();
        printed.clear();
        SocialConsole::instance().setPrinter([this](const std::string& line) { printed.push_back(line); });
        // The console's program pieces are the program's player data.
        saved = PlayerData::instance().info;
        PlayerData::instance().info.setLevel(20);
        PlayerData::instance().actor = own;
    }
    void TearDown() override {
        int32_t none[8]{};
        SocialConsole::instance().setPartyMembers(none);
        SocialConsole::instance().setPrinter(nullptr);
        PlayerData::instance().actor = nullptr;
        PlayerData::instance().info = saved;
        SocialTest::TearDown();
    }
    bool run(const std::string& line) { return SocialConsole::instance().run(line, true); }
    bool printedLine(const std::string& line) const {
        return std::find(printed.begin(), printed.end(), line) != printed.end();
    }

    std::vector<std::string> printed;
    CharInfo saved;
};

TEST_F(SocialConsoleTest, TakesOnlyItsOwnWordAndOnlyInDeveloperMode) {
    EXPECT_FALSE(SocialConsole::instance().run("/social show", false)) << "players' lines go on as chat";
    EXPECT_FALSE(run("/socialize"));
    EXPECT_FALSE(run("hello /social"));
    EXPECT_TRUE(printed.empty());
    EXPECT_EQ(&socialServices(), &services) << "nothing was installed";
    EXPECT_TRUE(run("/social show"));
    EXPECT_EQ(&socialServices(), &SocialConsole::instance());
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0].rfind("state id 1 level 20 ", 0), 0u) << printed[0];
}

// What the console does not print goes on to the services current when it installed itself; what it
// prints goes there too.
TEST_F(SocialConsoleTest, WhatItDoesNotAnswerGoesToTheServicesItStandsInFrontOf) {
    ASSERT_TRUE(run("/social show"));
    printed.clear();
    SocialServices& s = socialServices();
    s.hideDuelWindow();
    s.showDialog(101);
    s.clearPet();
    services.holding = true;
    EXPECT_TRUE(s.itemHeld());
    EXPECT_EQ(&s.playerData(), &world.player);
    EXPECT_EQ((std::vector<std::string>{"hide duel", "dialog 101", "clear pet"}), services.calls);
    EXPECT_EQ((std::vector<std::string>{"dialog 101"}), printed);
}

TEST_F(SocialConsoleTest, MalformedCommandsSendNothing) {
    for (const char* line : {"/social", "/social invite", "/social invite 12x", "/social invite 99999999999",
                             "/social quest hold 3", "/social learn 300", "/social dance"}) {
        SCOPED_TRACE(line);
        printed.clear();
        EXPECT_TRUE(run(line));
        ASSERT_EQ(printed.size(), 1u);
        EXPECT_EQ(printed[0].rfind("not a console command", 0), 0u) << printed[0];
    }
    EXPECT_TRUE(sent.empty());
}

TEST_F(SocialConsoleTest, CommandsMakeTheirRequestsThroughTheRules) {
    ASSERT_TRUE(run("/social friend ally"));
    ASSERT_EQ(requestsOf(49).size(), 1u);
    EXPECT_EQ(requestsOf(49)[0].payload[0], 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(requestsOf(49)[0].payload.data() + 2)), "ally");
    EXPECT_TRUE(printedLine("friend sent"));

    // The pending request holds the next one back, as a window's button would be held; a quest
    // request, whose answer ends no pending request, goes all the same.
    EXPECT_TRUE(run("/social job 2"));
    EXPECT_TRUE(printedLine("job not sent"));
    EXPECT_TRUE(requestsOf(28).empty());
    EXPECT_TRUE(run("/social quest giveup 17"));
    ASSERT_EQ(requestsOf(28).size(), 1u);
    EXPECT_EQ(requestsOf(28)[0].payload[0], 4);
    EXPECT_EQ(RecordBytes::i32(requestsOf(28)[0].payload.data(), 4), 17);
    MessageNotifier::instance().setPending(false);
    EXPECT_TRUE(run("/social job 2"));
    ASSERT_EQ(requestsOf(28).size(), 2u);
    EXPECT_EQ(requestsOf(28)[1].payload[0], 0);
    EXPECT_EQ(RecordBytes::i32(requestsOf(28)[1].payload.data(), 4), 2);

    // A refusal of the rules is printed as its notice: the player is nobody anyone here can see.
    MessageNotifier::instance().setPending(false);
    printed.clear();
    EXPECT_TRUE(run("/social invite 777"));
    EXPECT_TRUE(printedLine("notice 807"));
    EXPECT_TRUE(printedLine("invite not sent"));
    EXPECT_TRUE(requestsOf(35).empty());
}

TEST_F(SocialConsoleTest, TheStandInPartyWindowLeadsWhenThePlayerIsListedFirst) {
    SocialConsole& console = SocialConsole::instance();
    ASSERT_TRUE(run("/social show"));
    const int32_t led[8] = {1, 2, 3};
    console.setPartyMembers(led);
    EXPECT_TRUE(console.isPartyLeader());
    EXPECT_EQ(console.partyLeaderId(), 1);
    const int32_t following[8] = {2, 1, 3};
    console.setPartyMembers(following);
    EXPECT_FALSE(console.isPartyLeader());
    console.removePartyMember(2);
    EXPECT_TRUE(printedLine("members 1 3 0 0 0 0 0 0")) << "the rest close up, the next leads";
    EXPECT_TRUE(console.isPartyLeader());
    PartyMemberValues v;
    v.actorId = 3;
    v.name = "third";
    console.updatePartyMember(v);
    std::string name;
    EXPECT_TRUE(console.partyMemberName(3, name));
    EXPECT_EQ(name, "third");
    console.clearPartyMembers();
    EXPECT_FALSE(console.partyMemberName(3, name));
    EXPECT_FALSE(console.isPartyLeader());
}

TEST_F(SocialConsoleTest, TheStandInFriendWindowKeepsItsListsInsideTheirSlots) {
    SocialConsole& console = SocialConsole::instance();
    console.setFriendEntry(1, "pest", 9);
    console.setFriendEntry(1, "ghost", 10);  // one past the block list
    console.setFriendEntry(0, "pal", 29);
    EXPECT_TRUE(console.isBlocked("pest"));
    EXPECT_FALSE(console.isBlocked("ghost"));
    EXPECT_FALSE(console.isBlocked(""));
    EXPECT_EQ(console.findListed(0, "pal"), 29);
    console.clearFriendEntry(0, "pal", 29);
    EXPECT_EQ(console.findListed(0, "pal"), -1);
    console.clearFriendEntry(1, "pest", 9);
}

}  // namespace
}  // namespace socialtest
