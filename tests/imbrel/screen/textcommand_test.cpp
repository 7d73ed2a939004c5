/*
 * Runs typed chat lines through the slash commands and compares what they do with a list of
 * expected calls. A command table is built from text, served through a replaced file source and
 * loaded; TextCommand then looks a line's first word up in it and acts through the installed
 * links, which here write each action down as a string. The table, the file source and the links
 * are shared by the whole program, so the fixture sets them before each test and takes them away
 * after. The last tests look at the table itself: its count, its searches and how it treats
 * repeated or cut records.
 */
#include "imbrel/screen/textcommand.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "imbrel/data/smalltables.h"
#include "imbrel/data/tablecore.h"
#include "imbrel/data/textcommands.h"
#include "tools/mkdata/mkdata_lib.h"

namespace {

const std::string WORD40 = "/" + std::string(39, 'x');  // fills the word field: no NUL

// Each command number once, two records sharing one word (2 and 20), an emote command without an
// emote word (19), a number no action has (30) and a word that fills its field.
std::string textCommandSource() {
    // The order matters: a later test cuts the first three records out by their byte positions.
    // The raw string is closed and reopened near the end to splice in WORD40. There are 20
    // records, and only number 7 is given a link key.
    return R"(
[record]
id = 1
word = "/p"
[record]
id = 2
word = "/dup"
[record]
id = 3
word = "/guild"
[record]
id = 4
word = "/w"
[record]
id = 7
word = "/stall"
link_key = 44
[record]
id = 8
word = "/invite"
[record]
id = 9
word = "/kick"
[record]
id = 10
word = "/lead"
[record]
id = 11
word = "/leave"
[record]
id = 12
word = "/follow"
[record]
id = 13
word = "/duel"
[record]
id = 14
word = "/friend"
[record]
id = 15
word = "/unfriend"
[record]
id = 16
word = "/block"
[record]
id = 17
word = "/unblock"
[record]
id = 18
word = "/bow"
[record]
id = 19
word = "/wave"
[record]
id = 20
word = "/dup"
[record]
id = 30
word = "/odd"
[record]
id = 31
word = ")" +
           WORD40 + R"("
)";
}

std::vector<uint8_t> textCommandBytes() {
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(MkData::buildTable("text_commands", textCommandSource(), bytes, &error)) << error;
    return bytes;
}

// The two ids differ so that a recorded call shows whom it was about: "leave 1 0" is the player
// leaving, "leave 7 1" is Bob being kicked.
constexpr uint32_t COMMAND_SELF_ID = 1, COMMAND_BOB_ID = 7;

// Records every call the commands make, in order, as text.
struct RecordingLinks : ScreenlessTextCommandLinks {
    std::vector<std::string> calls;
    int32_t party = 0;
    bool leader = false;
    bool stallUp = false;
    bool held = false;
    std::optional<uint32_t> recorded;
    // std::less<> lets find take a string_view without first making a string of it. The match is
    // exact, so "Bob " with a trailing space finds nobody.
    std::map<std::string, NamedPlayer, std::less<>> inView;

    void log(std::string s) { calls.push_back(std::move(s)); }
    void showNotice(int code) override { log("notice " + std::to_string(code)); }
    std::optional<NamedPlayer> findPlayer(std::string_view name) override {
        auto it = inView.find(name);
        if (it == inView.end()) return std::nullopt;
        return it->second;
    }
    // Methods that only answer a question, such as this one, reply from the fields and write
    // nothing down. The expected lists therefore hold actions alone, in the order they were made.
    uint32_t selfId() override { return COMMAND_SELF_ID; }
    int32_t selfPartyId() override { return party; }
    void sendChat(int tab, std::string_view text) override {
        log("chat " + std::to_string(tab) + " [" + std::string(text) + "]");
    }
    bool stallOrStorageVisible() override { return stallUp; }
    bool itemHeld() override { return held; }
    void play2D(int c, uint32_t id) override { log("sound " + std::to_string(c) + " " + std::to_string(id)); }
    void closeSideWindows() override { log("close side"); }
    void beginStall() override { log("stall"); }
    void selectForSocial(uint32_t id) override { log("select " + std::to_string(id)); }
    void requestPartyInvite(uint32_t id, int kind) override {
        log("invite " + std::to_string(id) + " " + std::to_string(kind));
    }
    bool isPartyLeader() override { return leader; }
    void recordPartyTarget(uint32_t id) override { log("record " + std::to_string(id)); }
    std::optional<uint32_t> partyTarget() override { return recorded; }
    void requestPartyLeave(uint32_t id, int kind) override {
        log("leave " + std::to_string(id) + " " + std::to_string(kind));
    }
    void requestLeaderChange(uint32_t id) override { log("leader " + std::to_string(id)); }
    void follow(uint32_t id, uint8_t type) override {
        log("follow " + std::to_string(id) + " " + std::to_string(type));
    }
    void requestDuelInfo(uint32_t id) override { log("duel info " + std::to_string(id)); }
    void showDuelQuestion(uint32_t id) override { log("duel question " + std::to_string(id)); }
    void toggleFriendWindow() override { log("friends"); }
    void setFriendNameInput(std::string_view n) override { log("friend input " + std::string(n)); }
    void showBlockList() override { log("block list"); }
    void setBlockNameInput(std::string_view n) override { log("block input " + std::string(n)); }
    void setPendingFriendName(std::string_view n) override { log("pending " + std::string(n)); }
    void showFriendDeleteConfirm() override { log("confirm friend"); }
    void showBlockDeleteConfirm() override { log("confirm block"); }
    // Every index has a word, but none is "/wave". That makes command 19 one whose word is in the
    // table and yet matches no emote.
    std::string emoteWord(int index) override {
        return index == 3 ? "/bow" : "/emote" + std::to_string(index);
    }
    void sendEmote(int index) override { log("emote " + std::to_string(index)); }
};

class TextCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Must be filled before the load below, which asks the file source for these bytes.
        bytes_ = textCommandBytes();
        // The source captures this fixture and reads its members at each call, so setting missing_
        // later makes the next load fail. It also refuses any path but the one expected.
        setTableFileSource([this](const std::string& path, std::vector<uint8_t>& out) {
            if (path != "data/script/textcommand.zerath" || missing_) return false;
            out = bytes_;
            return true;
        });
        ASSERT_TRUE(loadTextCommandTable("data/script/textcommand.zerath"));
        TextCommandLinks::install(&links_);
    }
    // The links pointer and the file source both refer to members of this fixture, which is
    // destroyed after the test. Left in place, they would dangle into the next one.
    void TearDown() override {
        TextCommandLinks::install(nullptr);
        clearTextCommandTable();
        setTableFileSource(nullptr);
    }
    std::vector<uint8_t> bytes_;
    bool missing_ = false;
    RecordingLinks links_;
};

// One typed line, the state it meets and what must come of it. `usedUp` is what process returns:
// true when the line was taken as a command, even one that failed with a notice, and false when
// the caller still has to deal with it.
struct LineCase {
    const char* name;
    std::string line;
    // The state before the line: own party id, leader, the stall window up, an item held, the
    // party window's recorded target, Bob's party id (Bob is in view unless -1).
    int32_t party;
    bool leader;
    bool stallUp;
    bool held;
    std::optional<uint32_t> recorded;
    int32_t bobParty;
    bool usedUp;
    std::vector<std::string> calls;
};

TEST_F(TextCommandTest, LinesRunTheirCommands) {
    // Several rows fix the order of the checks. With the stall window up and an item held, nothing
    // happens, so the window is looked at before the item and notice 401 is not reached. A leader
    // naming someone of another party gets 804, while a member who does not lead gets 806 even for
    // someone of the same party. Only the first space ends the command word: "/w  bob  hi" sends "
    // bob  hi". "/bow now" finds its command but is not a whole emote word, so it is not used up.
    const std::vector<LineCase> cases = {
        {"plain chat", "hello", 0, false, false, false, {}, 0, false, {}},
        {"empty line", "", 0, false, false, false, {}, 0, false, {}},
        {"unknown word", "/nosuch x", 0, false, false, false, {}, 0, true, {"notice 9"}},
        {"word is case-exact", "/P hi", 0, false, false, false, {}, 0, true, {"notice 9"}},
        {"party chat", "/p hi there", 0, false, false, false, {}, 0, true, {"chat 5 [hi there]"}},
        {"spaces after the first stay",
         "/w  bob  hi",
         0,
         false,
         false,
         false,
         {},
         0,
         true,
         {"chat 8 [ bob  hi]"}},
        {"no arguments", "/p", 0, false, false, false, {}, 0, true, {"chat 5 []"}},
        {"not available", "/guild x", 0, false, false, false, {}, 0, true, {"notice 1"}},
        {"lower number of a shared word", "/dup", 0, false, false, false, {}, 0, true, {"notice 1"}},
        {"stall",
         "/stall",
         0,
         false,
         false,
         false,
         {},
         0,
         true,
         {"sound 1 862020102", "close side", "stall"}},
        {"stall window up", "/stall", 0, false, true, true, {}, 0, true, {}},
        {"stall, item held", "/stall", 0, false, false, true, {}, 0, true, {"notice 401"}},
        {"invite", "/invite Bob", 0, false, false, false, {}, 0, true, {"select 7", "invite 7 2"}},
        {"invite, not in view", "/invite Ann", 0, false, false, false, {}, 0, true, {}},
        {"invite, trailing space", "/invite Bob ", 0, false, false, false, {}, 0, true, {}},
        {"kick, no party", "/kick Bob", 0, false, false, false, {}, 0, true, {"notice 806"}},
        {"kick, other party", "/kick Bob", 5, true, false, false, {}, 6, true, {"notice 804"}},
        {"kick, not leader", "/kick Bob", 5, false, false, false, {}, 5, true, {"notice 806"}},
        {"kick", "/kick Bob", 5, true, false, false, {}, 5, true, {"record 7", "leave 7 1"}},
        {"kick, not in view", "/kick Ann", 5, true, false, false, {}, 5, true, {}},
        {"lead, other party", "/lead Bob", 5, true, false, false, {}, 0, true, {"notice 804"}},
        {"lead", "/lead Bob", 5, true, false, false, {}, 5, true, {"record 7", "leader 7"}},
        {"leave, no party", "/leave", 0, false, false, false, {}, 0, true, {"notice 806"}},
        {"leave", "/leave", 5, false, false, false, {}, 0, true, {"leave 1 0"}},
        {"follow, no party", "/follow", 0, false, false, false, COMMAND_BOB_ID, 0, true, {"notice 806"}},
        {"follow", "/follow", 5, false, false, false, COMMAND_BOB_ID, 0, true, {"follow 7 1"}},
        {"follow, recorded self", "/follow", 5, false, false, false, COMMAND_SELF_ID, 0, true, {}},
        {"follow, nothing recorded", "/follow", 5, false, false, false, {}, 0, true, {}},
        {"duel outside a party",
         "/duel Bob",
         0,
         false,
         false,
         false,
         {},
         0,
         true,
         {"select 7", "duel question 7"}},
        {"duel in a party", "/duel Bob", 5, false, false, false, {}, 0, true, {"select 7", "duel info 7"}},
        {"friend", "/friend Bob", 0, false, false, false, {}, 0, true, {"friends", "friend input Bob"}},
        {"unfriend",
         "/unfriend Bob",
         0,
         false,
         false,
         false,
         {},
         0,
         true,
         {"select 7", "pending Bob", "confirm friend"}},
        {"block",
         "/block Bob",
         0,
         false,
         false,
         false,
         {},
         0,
         true,
         {"friends", "block list", "block input Bob"}},
        {"unblock",
         "/unblock Bob",
         0,
         false,
         false,
         false,
         {},
         0,
         true,
         {"select 7", "pending Bob", "confirm block"}},
        {"emote", "/bow", 0, false, false, false, {}, 0, true, {"emote 3"}},
        {"emote word with more text", "/bow now", 0, false, false, false, {}, 0, false, {}},
        {"emote command without an emote", "/wave", 0, false, false, false, {}, 0, false, {}},
        {"number without an action", "/odd x", 0, false, false, false, {}, 0, true, {}},
        {"word filling its field", WORD40 + " Bob", 0, false, false, false, {}, 0, true, {}},
    };
    for (const LineCase& c : cases) {
        // One recorder serves all rows, so everything a row can change is set again; calls left
        // from the row before would fail the comparison.
        links_.calls.clear();
        links_.party = c.party;
        links_.leader = c.leader;
        links_.stallUp = c.stallUp;
        links_.held = c.held;
        links_.recorded = c.recorded;
        links_.inView.clear();
        // Party 0 still puts Bob in view, only without a party. The rows about a player out of
        // view name Ann, who is never added.
        if (c.bobParty >= 0) links_.inView["Bob"] = NamedPlayer{COMMAND_BOB_ID, c.bobParty};
        EXPECT_EQ(c.usedUp, TextCommand::instance().process(c.line)) << c.name;
        // An empty list also says something for a line that was used up: "/odd" and the
        // 40-character word were found in the table, since an unknown word would have left "notice
        // 9".
        EXPECT_EQ(c.calls, links_.calls) << c.name;
    }
}

TEST_F(TextCommandTest, EmotesNeedTheWholeWord) {
    EXPECT_TRUE(TextCommand::instance().tryEmoticon("/bow"));
    EXPECT_TRUE(TextCommand::instance().tryEmoticon("/emote14"));
    // Neither a shorter nor a longer text matches, not even one trailing space. "/emote14" is
    // accepted above and "/emote15" is not, although the links have a word for any index: the
    // search ends at 14.
    for (const char* line : {"", "bow", "/bo", "/bow ", "/emote15"})
        EXPECT_FALSE(TextCommand::instance().tryEmoticon(line)) << line;
    // The refused lines must not have sent anything either.
    EXPECT_EQ((std::vector<std::string>{"emote 3", "emote 14"}), links_.calls);
}

// Without the table every slash line is an unknown word and used up; other lines still pass.
TEST_F(TextCommandTest, WithoutTheTableEverySlashWordIsUnknown) {
    missing_ = true;
    EXPECT_FALSE(loadTextCommandTable("data/script/textcommand.zerath"));  // empties the loaded table
    EXPECT_TRUE(TextCommand::instance().process("/p hi"));
    // "/bow" is still a word the links know as emote 3, yet it gets the notice: the command table
    // is asked first, and emotes are reached only through a command found there.
    EXPECT_TRUE(TextCommand::instance().process("/bow"));
    EXPECT_FALSE(TextCommand::instance().process("hi"));
    EXPECT_EQ((std::vector<std::string>{"notice 9", "notice 9"}), links_.calls);
    EXPECT_EQ(nullptr, findTextCommandByLinkKey(44));
}

TEST_F(TextCommandTest, TableKeepsTheFirstOfANumberAndWholeRecords) {
    EXPECT_EQ(20u, textCommandCount());
    ASSERT_NE(nullptr, findTextCommand(WORD40));
    EXPECT_EQ(31, findTextCommand(WORD40)->number());
    // The first 39 characters are not enough, so a word without a NUL is compared over its full 40
    // bytes and not as a prefix.
    EXPECT_EQ(nullptr, findTextCommand(WORD40.substr(0, 39)));

    // A repeated number keeps the first record; a tail shorter than a record is left.
    std::vector<uint8_t> bytes(bytes_.begin(), bytes_.begin() + 2 * TextCommandData::RECORD_SIZE);
    std::vector<uint8_t> again(bytes_.begin(), bytes_.begin() + TextCommandData::RECORD_SIZE);
    // The word starts at byte 4, after the number, so this is the letter behind the slash. The
    // copy keeps number 1 but has its own word, which tells which of the two was kept.
    again[4 + 1] = 'q';  // "/q"
    bytes.insert(bytes.end(), again.begin(), again.end());
    bytes.insert(bytes.end(), bytes_.begin() + 2 * TextCommandData::RECORD_SIZE,
                 bytes_.begin() + 3 * TextCommandData::RECORD_SIZE - 1);
    // Replaces what SetUp loaded rather than adding to it: the count goes from 20 to 2. "/guild"
    // is then gone both as an old record and as the cut one.
    fillTextCommandTable(bytes.data(), bytes.size());
    EXPECT_EQ(2u, textCommandCount());
    EXPECT_NE(nullptr, findTextCommand("/p"));
    EXPECT_EQ(nullptr, findTextCommand("/q"));
    EXPECT_EQ(nullptr, findTextCommand("/guild"));
}

// The data tables' link-key search reads the installed table: the key is taken as a byte.
TEST_F(TextCommandTest, LinkKeySearchAnswersFromTheLoadedTable) {
    // ASSERT, because the next line reads through the pointer.
    ASSERT_NE(nullptr, findTextCommandByLinkKey(44));
    // The search returns the start of the raw record, whose first four bytes are the number; 7 is
    // "/stall".
    EXPECT_EQ(7, RecordBytes::i32(findTextCommandByLinkKey(44), 0));
    // 300 is 256 + 44, so its low byte is 44 and it finds the same record.
    EXPECT_EQ(findTextCommandByLinkKey(44), findTextCommandByLinkKey(300));
    // Zero means no key: it finds nothing, although 19 of the records were written without one.
    EXPECT_EQ(nullptr, findTextCommandByLinkKey(0));
    EXPECT_EQ(nullptr, findTextCommandByLinkKey(45));
    clearTextCommandTable();
    EXPECT_EQ(nullptr, findTextCommandByLinkKey(44));
}

}  // namespace
