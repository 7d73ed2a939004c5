// The quest rules over literal records: the requirement check and its lines, the step an NPC serves,
// and records whose counts and indexes lie outside what the player's data holds.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "imbrel/session/questrules.h"
#include "questfixture.h"

namespace questtest {
namespace {

// Builds quest and NPC records byte by byte, loads them into the tables the game code reads, and
// checks what the rules make of them for a given player. Field offsets such as 4536 are written
// straight into a record, so a change of record layout must be followed here. Records are finished
// before they are loaded, then the player's data is set and the rule is asked directly or through
// a window or a server update. The ids below are named for their place in the requirement check:
// the second quest has another category than the first, the third the same one.
constexpr int16_t OFFERED = 20, OTHER_GROUP = 21, SAME_GROUP = 22;

class QuestRulesTest : public QuestTest {
protected:
    // Level 10 and class 1 are the baseline the cases count from: a minimum of 10 passes, a
    // minimum of 20 fails.
    void SetUp() override {
        QuestTest::SetUp();
        player().info.setLevel(10);
        player().info.setCharacterClass(1);
    }
    // Dereferences the lookup unchecked, so quest 20 must be loaded before the call.
    const QuestData& offered() { return *findQuestInfo(OFFERED); }
};

// Bytes 4538 + class are per-class flags where 0 bars the class: clearing 4539 shuts out class 1
// and leaves class 2. Classes 7 and -1 have no flag and are refused, not looked up. The rank byte
// is a ceiling: 2 admits ranks 0 and 1 and refuses 2 and 3. A karma quest must lie above the
// player's stage, so karma 3 passes at stage 2 and fails at stage 3.
TEST_F(QuestRulesTest, RequirementCheckTable) {
    struct Case {
        const char* name;
        std::function<void(QuestRecord&)> quest;
        std::function<void(PlayerData&)> player;
        bool takeable;
    } cases[] = {
        {"no requirement", [](QuestRecord&) {}, [](PlayerData&) {}, true},
        {"minimum 10 at level 10", [](QuestRecord& q) { q.set8(4536, 10); }, [](PlayerData&) {}, true},
        {"minimum 10 at level 9", [](QuestRecord& q) { q.set8(4536, 10); },
         [](PlayerData& p) { p.info.setLevel(9); }, false},
        {"maximum 10 at level 10", [](QuestRecord& q) { q.set8(4537, 10); }, [](PlayerData&) {}, true},
        {"maximum 10 at level 11", [](QuestRecord& q) { q.set8(4537, 10); },
         [](PlayerData& p) { p.info.setLevel(11); }, false},
        {"rank 2 met by rank 0", [](QuestRecord& q) { q.set8(4544, 2); },
         [](PlayerData& p) { p.info.setStage(0); }, true},
        {"rank 2 met by rank 1", [](QuestRecord& q) { q.set8(4544, 2); },
         [](PlayerData& p) { p.info.setStage(1); }, true},
        {"rank 2 not by rank 2", [](QuestRecord& q) { q.set8(4544, 2); },
         [](PlayerData& p) { p.info.setStage(2); }, false},
        {"rank 2 not by rank 3", [](QuestRecord& q) { q.set8(4544, 2); },
         [](PlayerData& p) { p.info.setStage(3); }, false},
        {"class 2 only, player class 1", [](QuestRecord& q) { q.set8(4539, 0); }, [](PlayerData&) {}, false},
        {"class 2 only, player class 2", [](QuestRecord& q) { q.set8(4539, 0); },
         [](PlayerData& p) { p.info.setCharacterClass(2); }, true},
        {"class 7 from the server", [](QuestRecord&) {}, [](PlayerData& p) { p.info.setCharacterClass(7); },
         false},
        {"class -1 from the server", [](QuestRecord&) {}, [](PlayerData& p) { p.info.setCharacterClass(-1); },
         false},
        {"faction 1, player faction 1", [](QuestRecord& q) { q.set8(4543, 1); },
         [](PlayerData& p) { p.info.setAlignment(1); }, true},
        {"faction 1, player faction 2", [](QuestRecord& q) { q.set8(4543, 1); },
         [](PlayerData& p) { p.info.setAlignment(2); }, false},
        {"faction 1, player without one", [](QuestRecord& q) { q.set8(4543, 1); }, [](PlayerData&) {}, false},
        {"a held quest of another category", [](QuestRecord&) {},
         [](PlayerData& p) { p.store.heldQuests[3] = OTHER_GROUP; }, true},
        {"a held quest of the same category", [](QuestRecord&) {},
         [](PlayerData& p) { p.store.heldQuests[3] = SAME_GROUP; }, false},
        {"karma 3 at stage 2", [](QuestRecord& q) { q.karma(3); },
         [](PlayerData& p) { p.store.karmaStage = 2; }, true},
        {"karma 3 at stage 3", [](QuestRecord& q) { q.karma(3); },
         [](PlayerData& p) { p.store.karmaStage = 3; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QuestRecord quest(OFFERED, 4, "offered");
        // The row edits the record before loading, because the list passed to the loader holds a
        // copy.
        c.quest(quest);
        loadQuests({quest, QuestRecord(OTHER_GROUP, 5, "other"), QuestRecord(SAME_GROUP, 4, "same")});
        PlayerData& p = player();
        // Every player field that a row may change goes back to its baseline first, or a row would
        // inherit the previous one's level, rank or held quest. A row touching a further field
        // needs a reset here too.
        p.info.setLevel(10);
        p.info.setCharacterClass(1);
        p.info.setAlignment(0);
        p.info.setStage(0);
        p.store = PlayerStoreBlock{};
        c.player(p);
        EXPECT_EQ(NpcQuestPanel::canTakeQuest(OFFERED), c.takeable);
    }
    EXPECT_FALSE(NpcQuestPanel::canTakeQuest(99)) << "a quest without a record";
}

TEST_F(QuestRulesTest, RequirementLinesNameEachFailureUpToFive) {
    // Fails minimum level, class (only class 3 allowed), faction 2 and karma: four lines.
    QuestRecord four(OFFERED, 4, "four");
    // Class 3 stays open because its flag, 4538 + 3 = 4541, is the one not cleared. Karma 1 fails
    // against the stage 1 set below.
    four.set8(4536, 20).set8(4538, 0).set8(4539, 0).set8(4540, 0).set8(4542, 0).set8(4543, 2).karma(1);
    // Fails minimum level, class (only class 4), faction 4, rank (the player is in a faction: rank 2), same
    // category (two lines) and karma: the first five.
    QuestRecord six(23, 5, "six");
    // Here 4542 (4538 + 4) is left alone, which leaves class 4 open.
    six.set8(4536, 20)
        .set8(4538, 0)
        .set8(4539, 0)
        .set8(4540, 0)
        .set8(4541, 0)
        .set8(4543, 4)
        .set8(4544, 1)
        .karma(1);
    loadQuests({four, six, QuestRecord(OTHER_GROUP, 5, "other")});
    player().store.karmaStage = 1;
    EXPECT_EQ(QuestRules::requirementLines(*findQuestInfo(OFFERED), player()),
              (std::vector<std::string>{cp949("수행할 수 있는 20 의 제한 공력보다 공력이 낮습니다"),
                                        cp949("도사의 직업이 필요합니다"), cp949("사파의 성향이 필요합니다"),
                                        cp949("현재 얻은 카르마 협행의 단계보다 낮습니다")}));
    // Rank 2 is at or over the second quest's ceiling of 1, and the quest held next shares its
    // category 5. That makes seven lines in all; the second category line and the karma line fall
    // off the end.
    player().info.setStage(2);
    hold(0, OTHER_GROUP);
    EXPECT_EQ(QuestRules::requirementLines(*findQuestInfo(23), player()),
              (std::vector<std::string>{cp949("수행할 수 있는 20 의 제한 공력보다 공력이 낮습니다"),
                                        cp949("승려의 직업이 필요합니다"), cp949("마교의 성향이 필요합니다"),
                                        cp949("이미 정사 소속이 되어있습니다"),
                                        cp949("완수 하지 않은 같은 계열의 협행이 있습니다.")}));

    // The window shows them in red and empties the rest.
    unmet->showRequirements(OFFERED);
    EXPECT_TRUE(unmet->isVisible());
    EXPECT_EQ(unmet->line(3), cp949("현재 얻은 카르마 협행의 단계보다 낮습니다"));
    EXPECT_EQ(unmet->line(4), "");
}

// Without thresholds the step is met before the NPC's step or exactly at the completion step: with
// 2 and 3, steps 1 and 3 pass while 2 and 4 fail. With thresholds the player must stand at the
// completion step and both counters must reach their limits; counters of 5 and 5 don't help at
// step 2 when completion is 4.
TEST_F(QuestRulesTest, NpcStepMetTable) {
    // Three values: the step at byte 0, counters at bytes 1 and 2.
    loadQuests({QuestRecord(OFFERED, 4, "steps").values({0, 1, 2})});
    struct Case {
        const char* name;
        uint8_t npcStep, threshold1, threshold2, completion;
        uint8_t step, counter1, counter2;
        bool met;
    } cases[] = {
        {"no thresholds, at the NPC's step", 2, 0, 0, 3, 2, 0, 0, false},
        {"no thresholds, before the NPC's step", 2, 0, 0, 3, 1, 0, 0, true},
        {"no thresholds, past it at the completion step", 2, 0, 0, 3, 3, 0, 0, true},
        {"no thresholds, past it elsewhere", 2, 0, 0, 3, 4, 0, 0, false},
        {"thresholds reached at the completion step", 2, 3, 2, 2, 2, 3, 2, true},
        {"one threshold short", 2, 3, 2, 2, 2, 3, 1, false},
        {"thresholds reached at another step", 2, 3, 2, 4, 2, 5, 5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes npc = npcRecord(31, {});
        put8(npc, 814, c.npcStep);
        put8(npc, 815, c.threshold1);
        put8(npc, 816, c.threshold2);
        put8(npc, 820, c.completion);
        loadNpcs({npc});
        // A local block is enough, since the rule is handed the progress bytes to read.
        PlayerStoreBlock store{};
        store.questProgress[0] = c.step;
        store.questProgress[1] = c.counter1;
        store.questProgress[2] = c.counter2;
        EXPECT_EQ(QuestRules::npcStepMet(offered(), *findNpc(31), store), c.met);
    }
}

TEST_F(QuestRulesTest, HostileRecordsStayInsideThePlayersData) {
    // N 255 with a seventh index right after the six; index 60 lies past the 52 progress bytes.
    QuestRecord wide(OFFERED, 4, "wide");
    // Byte 64 is the value count and the indexes follow it, so byte 71 is a seventh index. Its 7
    // would be a valid progress byte, which means that just the cap on the count can reject it.
    wide.values({0, 1, 2, 3, 4, 60}).set8(64, 255).set8(71, 7).steps(200);
    // Record 19 is the last of the 20 that a claimed count of 200 is cut down to; its 5 experience
    // shows below which record was read.
    wide.step(19, 9, "last").reward(19, 0.0f, 5, 0);
    QuestRecord none(24, 6, "none");
    none.values({10}).steps(0).set8(4538 + 1, 1);
    loadQuests({wide, none});
    const QuestData& q = offered();
    EXPECT_EQ(QuestRules::valueCount(q), 6);
    EXPECT_EQ(QuestRules::progressIndex(q, 5), -1);
    EXPECT_EQ(QuestRules::progressIndex(q, 6), -1);
    hold(0, OFFERED);
    hold(1, 24);
    // Four different nonzero bytes, so that a stray write of the sixth value into the karma stage
    // would show.
    player().store.karmaStage = 0x01020304;
    update(Update(2, OFFERED, {1, 2, 3, 4, 5, 6}));
    const PlayerStoreBlock& store = player().store;
    EXPECT_EQ(std::vector<uint8_t>(store.questProgress, store.questProgress + 8),
              (std::vector<uint8_t>{1, 2, 3, 4, 5, 0, 0, 0}));
    EXPECT_EQ(store.karmaStage, 0x01020304) << "index 60 wrote past the progress bytes";
    // A value whose index is refused reads as 0.
    EXPECT_EQ(QuestRules::value(store, q, 5), 0);

    // A completion reads the final step of at most 20 and, for a quest without steps, none.
    takeCalls();
    update(Update(1, OFFERED));
    EXPECT_TRUE(result->isVisible());
    EXPECT_EQ(result->line(1), cp949("5 의 경험치가 소임 완료로 증가되었습니다."));
    // Hidden again so that the next check can tell whether the second completion opens it.
    result->setVisible(false);
    update(Update(1, 24));
    EXPECT_FALSE(result->isVisible());
    // Row 1, because the first quest completed above takes row 0. The quest without steps is still
    // recorded as completed.
    EXPECT_EQ(journal->rowState(QuestPanel::COMPLETED, 1), cp949("완료"));
    EXPECT_EQ(QuestRules::percent(3, 0), 0);

    // An unknown quest in an update changes nothing.
    const PlayerStoreBlock before = player().store;
    update(Update(0, 99, {9}));
    // Comparing the whole block covers the held and completed lists, the karma stage and the
    // progress bytes at once.
    EXPECT_EQ(std::memcmp(&before, &player().store, sizeof before), 0);
}

}  // namespace
}  // namespace questtest
