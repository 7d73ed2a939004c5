// The peer's quest rules as the quest windows use them: requests name slots (the NPC's list slot for
// an accept, the held slot for a step or a give-up) and the NPC by actor id; kills and pick-ups raise
// the current step's counters; the step NPC moves the step once its thresholds are met; the last step
// completes and, for a karma quest, reaches its karma stage; a give-up costs what the quest says and
// earns no karma stage; a job or faction join
// reaches the client's record through a quest record; a refused request is answered with a 4/28 of
// result 0 and a server line; an accept past six held quests is told but not kept. The demo tables show the
// offers as the archive holds them; a small table of its own walks a quest through every state.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "../../support/demoarchive.h"
#include "tools/mkdata/mkdata_lib.h"
#include "tools/testserver/gamepeer.h"
#include "tools/testserver/peeritems.h"
#include "tools/testserver/peersocial.h"
#include "tools/testserver/peerworld.h"

namespace {

using TestServer::Bytes;
using TestServer::PeerSocial;
using TestServer::SocialDelivery;
using TestServer::SocialPlayer;

// One 5/59 record as the client reads it.
struct Seen {
    int state = -1;
    int quest = 0;
    std::array<int, 6> values{};
    float fame = 0.0f;
    int experience = 0, money = 0, rank = 0, faction = 0, karma = 0;
};

int32_t le32(const Bytes& b, size_t at) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i) v |= static_cast<uint32_t>(b[at + i]) << (8 * i);
    return static_cast<int32_t>(v);
}

std::vector<Seen> updates(const std::vector<SocialDelivery>& out) {
    std::vector<Seen> seen;
    for (const SocialDelivery& d : out) {
        if (d.frame.size() != 8 + 40 || d.frame[4] != 5 || d.frame[6] != 59) continue;
        const Bytes p(d.frame.begin() + 8, d.frame.end());
        Seen s;
        const uint32_t fameBits = static_cast<uint32_t>(le32(p, 8));
        std::memcpy(&s.fame, &fameBits, sizeof s.fame);
        s.experience = le32(p, 16);
        s.money = le32(p, 20);
        s.rank = p[24];
        s.faction = p[25];
        s.state = p[26];
        s.quest = static_cast<int16_t>(p[28] | p[29] << 8);
        for (size_t a = 0; a < 6; ++a) s.values[a] = p[30 + a];
        s.karma = le32(p, 36);
        seen.push_back(s);
    }
    return seen;
}

// A refusal as the client reads it: the 4/28 of result 0 (its reason, kind and value) and the line of
// the server's channel 3 that says why.
struct Refused {
    int reason = -1, kind = -1, value = 0;
    bool said = false;
};

Refused refusal(const std::vector<SocialDelivery>& out) {
    Refused r;
    if (out.size() != 2) return r;
    const Bytes& answer = out[0].frame;
    const Bytes& line = out[1].frame;
    if (answer.size() != 8 + 20 || answer[4] != 4 || answer[6] != 28 || answer[8 + 8] != 0) return r;
    r.reason = answer[8 + 9];
    r.kind = answer[8 + 10];
    r.value = le32(answer, 8 + 12);
    // 5/7 from nobody: result 1, kind 3, a counted text that fills the rest of the frame.
    r.said = line.size() > 8 + 16 && line[4] == 5 && line[6] == 7 && line[8 + 8] == 1 && line[8 + 9] == 3 &&
             static_cast<size_t>(le32(line, 8 + 12)) == line.size() - 8 - 16;
    return r;
}

Bytes request(uint8_t kind, int32_t value, int32_t npcActor) {
    Bytes b(12, 0);
    b[0] = kind;
    for (size_t i = 0; i < 4; ++i) {
        b[4 + i] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
        b[8 + i] = static_cast<uint8_t>(static_cast<uint32_t>(npcActor) >> (8 * i));
    }
    return b;
}

// Quest 4: values on three progress bytes; step 1 counts wolves (row 2) and bandits (row 1), step 2
// ore (30001). The giver (row 6) moves step 1 at 3 wolves and 2 bandits; the herald (row 7) finishes
// step 2 at 3 ore. Quest 5 reads 200 values (taken as 6). Row 8 offers quests 5 and 4 and talks for
// quest 4's step 2 at 5 ore. Each talk's completion step lies past its step, as the client reports a
// talk only short of it.
constexpr const char* QUESTS = R"(@table quests
@output data/script/quests.scr
[record]
id = 4
step_count = 3
slots = 2 3 4
task_count = 2
task.0.progress = 1
task.0.monsters = 0 2 1
task.0.experience = 300
task.1.progress = 2
task.1.items = 0 30001
task.1.money = 500
task.1.fame = 1.5
fame_loss = 2.5
experience_loss = 150
money_loss = 700
karma_stage = 1
[record]
id = 5
step_count = 200
slots = 0 1 2 3 4 5
task_count = 1
task.0.progress = 1
task.0.monsters = 0 9 9 9 9 9
)";
constexpr const char* NPCS = R"(@table npcs
@output data/script/npcs.scr
[record]
id = 6
quests = 4 5
talk_quest = 4
talk_values = 1 3 2 0 0 0 2
[record]
id = 7
talk_quest = 4
talk_values = 2 3 0 0 0 0 3
[record]
id = 8
quests = 5 4
talk_quest = 4
talk_values = 2 5 0 0 0 0 3
)";

constexpr int32_t SELF = 1, GIVER = 50, HERALD = 51, REPORTER = 52;

class PeerQuests : public ::testing::Test {
protected:
    void SetUp() override {
        Bytes quests, npcs;
        std::string error;
        ASSERT_TRUE(MkData::buildTable(QUESTS, quests, &error)) << error;
        ASSERT_TRUE(MkData::buildTable(NPCS, npcs, &error)) << error;
        ASSERT_TRUE(peer.loadQuestTables(quests, npcs, &error)) << error;
        peer.setNpcRow(GIVER, 6);
        peer.setNpcRow(HERALD, 7);
        peer.setNpcRow(REPORTER, 8);
        SocialPlayer p;
        p.id = SELF;
        p.name = "self";
        p.money = 1000;
        peer.addPlayer(p);
    }
    std::vector<Seen> ask(uint8_t kind, int32_t slot, int32_t npc) {
        return updates(peer.onRequest(SELF, 28, request(kind, slot, npc)));
    }
    std::vector<SocialDelivery> raw(uint8_t kind, int32_t slot, int32_t npc) {
        return peer.onRequest(SELF, 28, request(kind, slot, npc));
    }
    const SocialPlayer& self() { return *peer.player(SELF); }

    PeerSocial peer;
};

TEST_F(PeerQuests, AcceptTakesTheQuestOfTheNpcsListSlot) {
    struct Case {
        const char* what;
        int32_t slot, npc;
        int quest;  // 0: refused, no answer
    } cases[] = {
        {"the giver's slot 0", 0, GIVER, 4},
        {"the same quest again", 0, GIVER, 0},
        {"another NPC's slot 1 names the held quest", 1, REPORTER, 0},
        {"slot 1", 1, GIVER, 5},
        {"an empty slot", 2, GIVER, 0},
        {"a slot past the list", 32, GIVER, 0},
        {"a negative slot", -1, GIVER, 0},
        {"an NPC without quests", 0, HERALD, 0},
        {"an actor that is no NPC", 0, 99, 0},
    };
    for (const Case& c : cases) {
        const std::vector<Seen> seen = ask(2, c.slot, c.npc);
        if (c.quest == 0) {
            EXPECT_TRUE(seen.empty()) << c.what;
            continue;
        }
        ASSERT_EQ(seen.size(), 1u) << c.what;
        EXPECT_EQ(seen[0].state, 0) << c.what;
        EXPECT_EQ(seen[0].quest, c.quest) << c.what;
        EXPECT_EQ(seen[0].values, (std::array<int, 6>{1, 0, 0, 0, 0, 0})) << c.what;
        EXPECT_EQ(seen[0].money, 1000) << c.what;
    }
    EXPECT_EQ(self().quests, (std::vector<int16_t>{4, 5, 0, 0, 0, 0}));
}

// Every request the quest rules refuse still ends the client's wait and says why: the 4/28 names the
// request's kind and value and a reason (1 no such quest, 2 held already, 3 nothing held there,
// 4 not this NPC's step, 5 the step's counts short).
TEST_F(PeerQuests, EveryRefusalIsAnsweredAndSaid) {
    ASSERT_EQ(ask(2, 0, GIVER).size(), 1u);
    ASSERT_EQ(updates(peer.onKill(SELF, 10, 2)).size(), 1u);  // one wolf of three
    struct Case {
        const char* what;
        uint8_t kind;
        int32_t value, npc;
        int reason;
    } cases[] = {
        {"accept: the held quest again", 2, 0, GIVER, 2},  {"accept: an empty list slot", 2, 2, GIVER, 1},
        {"accept: a slot past the list", 2, 40, GIVER, 1}, {"accept: an NPC without quests", 2, 0, HERALD, 1},
        {"accept: an actor that is no NPC", 2, 0, 99, 1},  {"step: the counts are short", 3, 0, GIVER, 5},
        {"step: an NPC of another step", 3, 0, HERALD, 4}, {"step: an empty held slot", 3, 3, GIVER, 3},
        {"step: a slot past the six", 3, 6, GIVER, 3},     {"give-up: an empty held slot", 4, 1, 99, 3},
        {"give-up: a negative slot", 4, -1, 99, 3},
    };
    for (const Case& c : cases) {
        const Refused r = refusal(raw(c.kind, c.value, c.npc));
        EXPECT_EQ(r.reason, c.reason) << c.what;
        EXPECT_EQ(r.kind, c.kind) << c.what;
        EXPECT_EQ(r.value, c.value) << c.what;
        EXPECT_TRUE(r.said) << c.what;
    }
    EXPECT_EQ(self().quests, (std::vector<int16_t>{4, 0, 0, 0, 0, 0}))
        << "no refusal changes the held quests";
}

// With six quests held an accept is still told, with the player's rank, faction and money (the client
// takes those and stores no seventh quest); the quest is not kept, so no later kill names it.
TEST_F(PeerQuests, AnAcceptPastSixHeldQuestsIsToldNotKept) {
    SocialPlayer full;
    full.id = 2;
    full.quests = {11, 12, 13, 14, 15, 16};
    full.jobRank = 2;
    full.faction = 1;
    full.money = 750;
    peer.addPlayer(full);
    const std::vector<Seen> seen = updates(peer.onRequest(2, 28, request(2, 0, GIVER)));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].state, 0);
    EXPECT_EQ(seen[0].quest, 4);
    EXPECT_EQ(seen[0].values, (std::array<int, 6>{1, 0, 0, 0, 0, 0}));
    EXPECT_EQ(seen[0].rank, 2);
    EXPECT_EQ(seen[0].faction, 1);
    EXPECT_EQ(seen[0].money, 750);
    EXPECT_EQ(peer.player(2)->quests, (std::vector<int16_t>{11, 12, 13, 14, 15, 16}));
    EXPECT_TRUE(updates(peer.onKill(2, 10, 2)).empty()) << "a wolf counts for no quest held";
}

TEST_F(PeerQuests, KillsPickUpsStepsAndCompletion) {
    ASSERT_EQ(ask(2, 0, GIVER).size(), 1u);
    // A kill of a counted monster: 5/11 and the counter; an ore before its step counts nothing.
    struct Count {
        const char* what;
        bool pickUp;
        int32_t id, count;
        std::array<int, 6> values;  // values[0] < 0: no quest record
    } counts[] = {
        {"a wolf", false, 2, 1, {1, 1, 0}},
        {"a monster no step counts", false, 3, 1, {-1}},
        {"ore before its step", true, 30001, 3, {-1}},
        {"a bandit", false, 1, 1, {1, 1, 1}},
        {"two more wolves", false, 2, 1, {1, 2, 1}},
        {"", false, 2, 1, {1, 3, 1}},
    };
    for (const Count& c : counts) {
        const std::vector<Seen> seen =
            updates(c.pickUp ? peer.onPickUp(SELF, c.id, c.count) : peer.onKill(SELF, 10, c.id));
        if (c.values[0] < 0) {
            EXPECT_TRUE(seen.empty()) << c.what;
            continue;
        }
        ASSERT_EQ(seen.size(), 1u) << c.what;
        EXPECT_EQ(seen[0].state, 2) << c.what;
        EXPECT_EQ(seen[0].values, c.values) << c.what;
    }
    // One bandit short: the giver moves nothing; an NPC of another step never does.
    EXPECT_TRUE(ask(3, 0, GIVER).empty());
    const std::vector<Seen> sixth = updates(peer.onKill(SELF, 10, 1));
    ASSERT_EQ(sixth.size(), 1u);
    EXPECT_EQ(sixth[0].experience, 60) << "the record carries the experience the sixth kill left";
    EXPECT_TRUE(ask(3, 0, REPORTER).empty()) << "row 8 talks for step 2";
    EXPECT_TRUE(ask(3, 0, HERALD).empty()) << "the herald talks for step 2";
    EXPECT_TRUE(ask(3, 1, GIVER).empty()) << "an empty held slot";
    const int experience = self().experience;
    std::vector<Seen> seen = ask(3, 0, GIVER);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].state, 2);
    EXPECT_EQ(seen[0].values, (std::array<int, 6>{2, 0, 0, 0, 0, 0})) << "the next step, counters cleared";
    EXPECT_EQ(seen[0].experience, experience + 300);
    // Step 2 counts picked-up ore by the stack; a second held quest keeps the slot order.
    ASSERT_EQ(ask(2, 1, GIVER).size(), 1u);
    seen = updates(peer.onPickUp(SELF, 30001, 2));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].values, (std::array<int, 6>{2, 2, 0, 0, 0, 0}));
    EXPECT_TRUE(ask(3, 0, HERALD).empty());
    ASSERT_EQ(updates(peer.onPickUp(SELF, 30001, 1)).size(), 1u);
    EXPECT_TRUE(ask(3, 0, REPORTER).empty()) << "row 8 asks for 5 ore";
    seen = ask(3, 0, HERALD);
    ASSERT_EQ(seen.size(), 2u) << "the completion, then the karma record of quest 4's stage 1";
    EXPECT_EQ(seen[0].state, 1);
    EXPECT_EQ(seen[0].quest, 4);
    EXPECT_EQ(seen[0].karma, 0) << "the completion itself is no karma record";
    EXPECT_EQ(seen[0].money, 1500);
    EXPECT_FLOAT_EQ(seen[0].fame, 1.5f);
    EXPECT_EQ(seen[1].quest, 4);
    EXPECT_EQ(seen[1].karma, 1);
    EXPECT_EQ(self().karmaStage, 1);
    EXPECT_EQ(self().quests, (std::vector<int16_t>{5, 0, 0, 0, 0, 0})) << "the later quest moves up";
    EXPECT_EQ(self().completed, (std::vector<int16_t>{4}));
}

TEST_F(PeerQuests, GiveUpCostsWhatTheQuestSaysAndEarnsNoKarmaStage) {
    ASSERT_EQ(ask(2, 0, GIVER).size(), 1u);
    ASSERT_EQ(ask(2, 1, GIVER).size(), 1u);
    peer.onKill(SELF, 90, 0);  // less experience than the loss
    // Quest 4 is the stage-1 karma quest: given up, it must not reach the journal's karma list.
    std::vector<Seen> seen = ask(4, 0, 99);
    ASSERT_EQ(seen.size(), 1u) << "no karma record after a give-up";
    EXPECT_EQ(seen[0].state, 3);
    EXPECT_EQ(seen[0].quest, 4);
    EXPECT_EQ(seen[0].karma, 0);
    EXPECT_EQ(seen[0].money, 300);
    EXPECT_EQ(seen[0].experience, 0) << "never below 0";
    EXPECT_FLOAT_EQ(seen[0].fame, -2.5f);
    EXPECT_EQ(self().karmaStage, 0);
    EXPECT_EQ(self().quests, (std::vector<int16_t>{0, 5, 0, 0, 0, 0})) << "a give-up leaves a hole";
    EXPECT_TRUE(ask(4, 0, 99).empty()) << "the hole";
    seen = ask(4, 1, 99);
    ASSERT_EQ(seen.size(), 1u) << "quest 5 costs nothing and no karma";
    EXPECT_EQ(seen[0].money, 300);
    // Taken again and given up again: still one record, still stage 0.
    ASSERT_EQ(ask(2, 0, GIVER).size(), 1u);
    EXPECT_EQ(ask(4, 0, 99).size(), 1u);
    EXPECT_EQ(self().karmaStage, 0);
}

// A job's quest record follows its answer (the answer gives the class the title needs); a faction's
// comes before it (the answer sets the faction, and the record tells a faction joined only to a
// player without one).
TEST_F(PeerQuests, JoinsReachTheRecordThroughAQuestRecord) {
    struct Case {
        uint8_t kind;
        int32_t value;
        int rank, faction;
        int first;  // the type of the first frame: 28 the answer, 59 the record
    } cases[] = {{0, 2, 1, 0, 28}, {1, 2, 2, 2, 59}, {0, 3, 2, 2, 28}};
    for (const Case& c : cases) {
        const std::vector<SocialDelivery> out = peer.onRequest(SELF, 28, request(c.kind, c.value, 0));
        ASSERT_EQ(out.size(), 2u);
        EXPECT_EQ(out[0].frame[6], c.first) << "kind " << int{c.kind};
        const std::vector<Seen> seen = updates(out);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].state, 2);
        EXPECT_EQ(seen[0].quest, 4) << "a quest of the table";
        EXPECT_EQ(seen[0].rank, c.rank);
        EXPECT_EQ(seen[0].faction, c.faction);
    }
}

TEST_F(PeerQuests, DemoTablesAndHostileValueCounts) {
    // The demo tables: the quest giver's list holds quests 1-3, the smith's quest 1.
    std::string error;
    const Bytes quests = enginegl::demoTable("quests.txt", &error);
    const Bytes npcs = enginegl::demoTable("npcs.txt", &error);
    ASSERT_TRUE(error.empty()) << error;
    PeerSocial demo;
    ASSERT_TRUE(demo.loadQuestTables(quests, npcs, &error)) << error;
    for (int16_t id : {1, 2, 3}) {
        ASSERT_NE(demo.quest(id), nullptr) << id;
        EXPECT_LE(demo.quest(id)->values, 6);
    }
    EXPECT_EQ(demo.quest(0), nullptr);
    demo.setNpcRow(0, 1);
    demo.setNpcRow(5, 6);
    SocialPlayer p;
    p.id = SELF;
    demo.addPlayer(p);
    for (auto [slot, npc, quest] : {std::array{0, 0, 1}, {1, 5, 2}, {2, 5, 3}}) {
        const std::vector<Seen> seen = updates(demo.onRequest(SELF, 28, request(2, slot, npc)));
        ASSERT_EQ(seen.size(), 1u) << quest;
        EXPECT_EQ(seen[0].quest, quest);
    }
    // Quest 5's 200 values read as 6: every counter of its step counts row 9.
    const std::vector<Seen> seen = ask(2, 1, GIVER);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(updates(peer.onKill(SELF, 1, 9))[0].values, (std::array<int, 6>{1, 1, 1, 1, 1, 1}));
    // Short tables are refused whole.
    PeerSocial scratch;
    EXPECT_FALSE(scratch.loadQuestTables(Bytes(quests.begin(), quests.end() - 1), npcs, &error));
    EXPECT_FALSE(scratch.loadQuestTables(quests, Bytes(npcs.begin(), npcs.end() - 1), &error));
}

// The demo quest and NPC tables in the quest rules, the NPC of row r at actor r - 1 as the demo
// world places it.
class PeerDemoQuests : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        const Bytes quests = enginegl::demoTable("quests.txt", &error);
        npcs = enginegl::demoTable("npcs.txt", &error);
        ASSERT_TRUE(error.empty()) << error;
        ASSERT_TRUE(demo.loadQuestTables(quests, npcs, &error)) << error;
        for (int32_t row = 1; row <= 8; ++row) demo.setNpcRow(row - 1, row);
    }

    Bytes npcs;
    PeerSocial demo;
};

// Every demo quest taken where the demo offers it and finished where the demo world lets it: steps
// count from 0, a kill raises the counter that the task's monster entry names, and the talk NPC of
// the step (the smith, the job teacher, the giver, the woodcutter) moves it.
TEST_F(PeerDemoQuests, EachIsTakenCountedAndFinished) {
    constexpr int32_t SMITH = 0, TEACHER = 1, GIVER = 5, WOODCUTTER = 7;
    constexpr int32_t BANDIT = 1, WOLF = 2, WOOD = 30002;
    struct Case {
        const char* what;
        int32_t offerer, listSlot, quest;
        std::vector<int32_t> kills;   // monster rows felled before the talk
        std::vector<int32_t> picked;  // items picked up before the talk, one each
        int32_t talker;
        int state;                  // of the talk's answer
        std::array<int, 6> values;  // after the talk
        int experience, money;      // gained by the talk
    } cases[] = {
        {"the bandit sweep at the smith",
         SMITH,
         0,
         1,
         {BANDIT, BANDIT, BANDIT, BANDIT, BANDIT},
         {},
         SMITH,
         1,
         {0, 5, 0, 0, 0, 0},
         500,
         1000},
        {"the master's trial at the job teacher", GIVER, 2, 3, {}, {}, TEACHER, 1, {}, 0, 0},
        {"the errand at the woodcutter", GIVER, 3, 4, {BANDIT}, {WOOD}, WOODCUTTER, 1, {}, 200, 300},
        {"the wolf hunt's kills at the giver",
         GIVER,
         1,
         2,
         {WOLF, WOLF, WOLF, BANDIT, BANDIT},
         {},
         GIVER,
         2,
         {1, 0, 0, 0, 0, 0},
         300,
         0},
    };
    int32_t id = 100;
    for (const Case& c : cases) {
        SocialPlayer p;
        p.id = ++id;
        demo.addPlayer(p);
        std::vector<Seen> seen = updates(demo.onRequest(id, 28, request(2, c.listSlot, c.offerer)));
        ASSERT_EQ(seen.size(), 1u) << c.what;
        EXPECT_EQ(seen[0].quest, c.quest) << c.what;
        EXPECT_EQ(seen[0].values, (std::array<int, 6>{})) << c.what << ": the first step is step 0";
        int felled = 0;
        for (int32_t row : c.kills) {
            seen = updates(demo.onKill(id, 0, row));
            ASSERT_EQ(seen.size(), 1u) << c.what << ": kill " << felled << " not counted";
            ++felled;
        }
        for (int32_t item : c.picked) ASSERT_EQ(updates(demo.onPickUp(id, item, 1)).size(), 1u) << c.what;
        seen = updates(demo.onRequest(id, 28, request(3, 0, c.talker)));
        ASSERT_FALSE(seen.empty()) << c.what << ": the talk moved nothing";
        EXPECT_EQ(seen[0].state, c.state) << c.what;
        EXPECT_EQ(seen[0].quest, c.quest) << c.what;
        if (c.state == 2) {
            EXPECT_EQ(seen[0].values, c.values) << c.what;
        }
        EXPECT_EQ(seen[0].experience, c.experience) << c.what;
        EXPECT_EQ(seen[0].money, c.money) << c.what;
        EXPECT_EQ(demo.takeStepItems(id), c.picked) << c.what << ": what the step asked for is handed over";
    }
}

// The wolf hunt in the demo tables from the offer to the karma stage: the kills at the giver, the
// ore (the bandits carry it) at the storage keeper, the word at the herald, two rewards chosen from
// the elder's shop (each a free buy that raises counter 1) and the elder's talk after them.
TEST_F(PeerDemoQuests, TheWolfHuntIsFinishedWithTwoRewardsChosen) {
    constexpr int32_t SMITH = 0, ELDER = 2, KEEPER = 4, GIVER = 5, HERALD = 6;
    constexpr int32_t BANDIT = 1, WOLF = 2, ORE = 30001;
    SocialPlayer p;
    p.id = SELF;
    demo.addPlayer(p);
    auto talk = [&](int32_t npc) { return updates(demo.onRequest(SELF, 28, request(3, 0, npc))); };
    ASSERT_EQ(updates(demo.onRequest(SELF, 28, request(2, 1, GIVER))).size(), 1u);
    for (int32_t row : {WOLF, WOLF, WOLF, BANDIT, BANDIT})
        ASSERT_EQ(updates(demo.onKill(SELF, 0, row)).size(), 1u);
    std::vector<Seen> seen = talk(GIVER);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].values, (std::array<int, 6>{1, 0, 0, 0, 0, 0}));
    // Step 1: three pieces of ore, taken by the storage keeper.
    ASSERT_EQ(updates(demo.onPickUp(SELF, ORE, 2)).size(), 1u);
    EXPECT_TRUE(talk(KEEPER).empty()) << "one piece short";
    ASSERT_EQ(updates(demo.onPickUp(SELF, ORE, 1)).size(), 1u);
    EXPECT_EQ(demo.takeStepItems(SELF), std::vector<int32_t>{}) << "nothing handed over short of three";
    seen = talk(KEEPER);
    ASSERT_EQ(seen.size(), 1u) << "the keeper never took the ore";
    EXPECT_EQ(seen[0].values, (std::array<int, 6>{2, 0, 0, 0, 0, 0}));
    EXPECT_EQ(seen[0].money, 500);
    EXPECT_EQ(demo.takeStepItems(SELF), std::vector<int32_t>{ORE}) << "the ore leaves the bag";
    EXPECT_EQ(demo.takeStepItems(SELF), std::vector<int32_t>{}) << "once";
    // Step 2: the word to the herald.
    EXPECT_FALSE(demo.choosesReward(SELF, ELDER)) << "no choice before the reward step";
    seen = talk(HERALD);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].values, (std::array<int, 6>{3, 0, 0, 0, 0, 0}));
    EXPECT_FLOAT_EQ(seen[0].fame, 2.0f);
    // Step 3: the elder's talk before the choices moves nothing; each choice counts on counter 1; the
    // smith's shop chooses nothing for it.
    EXPECT_TRUE(talk(ELDER).empty());
    EXPECT_FALSE(demo.choosesReward(SELF, SMITH));
    EXPECT_TRUE(demo.rewardChosen(SELF, SMITH).empty());
    for (int chosen = 1; chosen <= 2; ++chosen) {
        ASSERT_TRUE(demo.choosesReward(SELF, ELDER)) << chosen;
        seen = updates(demo.rewardChosen(SELF, ELDER));
        ASSERT_EQ(seen.size(), 1u) << chosen;
        EXPECT_EQ(seen[0].state, 2);
        EXPECT_EQ(seen[0].values, (std::array<int, 6>{3, chosen, 0, 0, 0, 0}));
    }
    EXPECT_FALSE(demo.choosesReward(SELF, ELDER)) << "two choices and no more";
    EXPECT_TRUE(demo.rewardChosen(SELF, ELDER).empty());
    seen = talk(ELDER);
    ASSERT_EQ(seen.size(), 2u) << "the completion and the karma record";
    EXPECT_EQ(seen[0].state, 1);
    EXPECT_EQ(seen[0].quest, 2);
    EXPECT_EQ(seen[0].experience, 300 + 800);
    EXPECT_EQ(seen[0].money, 500 + 2000);
    EXPECT_EQ(seen[1].karma, 1);
    EXPECT_EQ(demo.player(SELF)->completed, (std::vector<int16_t>{2}));
}

// A reward choice is one good free of charge; the buy after it pays again.
TEST(PeerRewardBuy, ARewardChoiceIsOneFreeGood) {
    using TestServer::PeerItems;
    PeerItems items;
    items.setNpcGoods(2, 0, 1001001, 50);
    items.setMoney(30);
    auto buy = [&](int32_t count) {
        Bytes p(12, 0);
        p[0] = 2;  // the NPC actor
        p[5] = 0;
        p[6] = 0;
        p[7] = 0;
        p[8] = static_cast<uint8_t>(count);
        const std::vector<Bytes> out =
            items.answer(TestServer::readRequest(TestServer::Frame{2, 19, p}), false);
        return !out.empty() && out[0].size() > 8 + 8 && out[0][8 + 8] == 1;
    };
    items.setRewardBuy(true);
    EXPECT_FALSE(buy(2)) << "two at once are no choice";
    EXPECT_FALSE(buy(1)) << "the flag serves one buy";
    items.setRewardBuy(true);
    EXPECT_TRUE(buy(1));
    EXPECT_EQ(items.money(), 30);
    EXPECT_FALSE(buy(1)) << "50 is more than 30";
}

// Each demo quest can be finished in the world the demo peer builds: every monster a step counts
// stands there, every item it counts is carried by a monster there, the quest's giver and each step's
// talk NPC stand there, each threshold of that talk lies on a counter the step counts (or the reward
// choices of an NPC there), and a reward-choice NPC is the talk NPC of its step.
TEST_F(PeerDemoQuests, EveryTargetStandsInTheDemoWorld) {
    TestServer::PeerWorld world;
    world.populateDemo(520.0f, -9650.0f, TestServer::peerNpcKinds(npcs));
    std::set<int32_t> monsters, carried, npcRows;
    for (const auto& [id, c] : world.creatures()) {
        if (c.type == 3) npcRows.insert(c.number);
        if (c.type != 2) continue;
        monsters.insert(c.number);
        carried.insert(c.loot.begin(), c.loot.end());
    }
    ASSERT_GE(demo.quests().size(), 4u);
    for (const auto& [id, q] : demo.quests()) {
        bool offered = false;
        for (int32_t row : npcRows) {
            const TestServer::PeerQuestNpc* n = demo.questNpc(row);
            offered |= n && std::find(n->offered.begin(), n->offered.end(), id) != n->offered.end();
        }
        EXPECT_TRUE(offered) << "quest " << id << ": nobody in the world offers it";
        for (size_t t = 0; t < q.steps.size(); ++t) {
            const TestServer::PeerQuestStep& s = q.steps[t];
            for (int k = 1; k < q.values; ++k) {
                const auto kk = static_cast<size_t>(k);
                EXPECT_TRUE(s.monsters[kk] == 0 || monsters.count(s.monsters[kk]))
                    << "quest " << id << " step " << t << ": no monster of row " << s.monsters[kk];
                EXPECT_TRUE(s.items[kk] == 0 || carried.count(s.items[kk]))
                    << "quest " << id << " step " << t << ": nothing carries item " << s.items[kk];
            }
            const TestServer::PeerQuestNpc* talker = nullptr;
            const TestServer::PeerQuestNpc* chooser = nullptr;
            for (int32_t row : npcRows) {
                const TestServer::PeerQuestNpc* n = demo.questNpc(row);
                if (n && n->talkQuest == id && n->talkValues[0] == s.progress) talker = n;
                if (n && n->choiceQuest == id && n->choiceStep == s.progress) chooser = n;
            }
            if (talker == nullptr) {
                ADD_FAILURE() << "quest " << id << " step " << t << ": no NPC in the world talks for it";
                continue;
            }
            for (int k = 1; k < q.values; ++k) {
                const auto kk = static_cast<size_t>(k);
                const uint8_t needed = talker->talkValues[kk];
                const bool counted = s.monsters[kk] != 0 || s.items[kk] != 0 ||
                                     (k == 1 && chooser == talker && chooser->choiceLimit >= needed);
                EXPECT_TRUE(needed == 0 || counted)
                    << "quest " << id << " step " << t << ": counter " << k << " must reach " << int{needed}
                    << " but nothing counts it";
            }
            EXPECT_TRUE(chooser == nullptr || chooser == talker)
                << "quest " << id << " step " << t << ": the choice opens on another NPC than the talk";
        }
    }
}

}  // namespace
