/*
 * Judges which quests a player may take, how far a held one has come, and what a server update
 * does to the player's quest lists. Reads and writes of progress bytes go through progressIndex,
 * which bounds the value number and then the byte index. The unmet list feeds both canTake and the
 * requirement texts. A raw update is decoded by readUpdate and tested by misfit, and applyToLists
 * repeats that test before it edits. Player state lives in the block the caller passes in.
 */
#include "imbrel/session/questrules.h"

#include <algorithm>

#include "imbrel/character/tooltipline.h"
#include "imbrel/data/npc.h"
#include "imbrel/data/quest.h"
#include "imbrel/data/recordbytes.h"

namespace QuestRules {

namespace {

constexpr int CATEGORY_NAMED = 15;
constexpr int FIRST_GENERAL_CATEGORY = 7;
constexpr int MAX_REQUIREMENT_LINES = 5;
// The NPC's completion step follows its five thresholds.
constexpr size_t NPC_COMPLETION_STEP = 6;

std::string text(const char* utf8) {
    return tooltipText(utf8);
}

}  // namespace

const std::string& categoryName(int category) {
    static const char* const names[FIRST_GENERAL_CATEGORY + 1] = {"천년전쟁", "직업", "지역", "정사",
                                                                  "문파",     "진법", "무리", "일반용역"};
    // The function returns a reference, so the empty name has to outlive the call.
    static const std::string none;
    if (category < 0 || category >= CATEGORY_NAMED) return none;
    // Categories 7 to 14 share the last name: for 12, min(12, 7) picks entry 7.
    return tooltipText(names[std::min(category, FIRST_GENERAL_CATEGORY)]);
}

int valueCount(const QuestData& quest) {
    // Byte 64 read as it is: the table reader's step count stops at four.
    return std::min<int>(quest.raw()[QuestData::STEP_COUNT], MAX_VALUES);
}

int progressIndex(const QuestData& quest, int a) {
    // The count is tested first, so slotIndex is asked for positions 0 to 5 at most.
    if (a < 0 || a >= valueCount(quest)) return -1;
    const int index = quest.slotIndex(static_cast<size_t>(a));
    return index < PROGRESS_BYTES ? index : -1;
}

uint8_t value(const PlayerStoreBlock& store, const QuestData& quest, int a) {
    const int index = progressIndex(quest, a);
    return index < 0 ? 0 : store.questProgress[index];
}

// Touches only the progress bytes the quest names; the others may belong to other held quests.
void writeValues(PlayerStoreBlock& store, const QuestData& quest, const uint8_t* values) {
    for (int a = 0; a < valueCount(quest); ++a)
        if (const int index = progressIndex(quest, a); index >= 0) store.questProgress[index] = values[a];
}

int currentStepRecord(const PlayerStoreBlock& store, const QuestData& quest) {
    return quest.currentTask(stepValue(store, quest));
}

int heldSlot(const PlayerStoreBlock& store, int32_t questId) {
    // 0 marks an empty slot, so searching for it would report a free slot as a held quest.
    if (questId == 0) return -1;
    for (int i = 0; i < HELD; ++i)
        if (store.heldQuests[i] == questId) return i;
    return -1;
}

int percent(uint8_t step, int steps) {
    if (steps <= 0) return 0;
    // The division is done in double and cut, not rounded: step 2 of 3 gives 66.
    return static_cast<int>(100.0 * step / steps);
}

// Example: step 1 of 4, with thresholds 10 and 5 and counters at 5 and 5. The shares are 0.5 and
// 1, their mean 0.75, and 100 x 1.75 / 4 = 43.75 gives 43.
int progressPercent(const PlayerStoreBlock& store, const QuestData& quest) {
    const int steps = quest.taskCount();
    if (steps <= 0) return 0;
    const uint8_t step = stepValue(store, quest);
    const int16_t id = quest.id();
    double share = 0.0;
    forEachNpc([&](const NpcData& npc) {
        // True moves on to the next NPC, false ends the walk.
        if (npc.talkQuest() != id || npc.talkValue(0) != step) return true;
        int counted = 0;
        double reached = 0.0;
        for (int k = 1; k < valueCount(quest); ++k) {
            const uint8_t threshold = npc.talkValue(static_cast<size_t>(k));
            // A zero threshold asks for nothing; skipping it keeps it out of the mean and avoids a
            // division by zero.
            if (threshold == 0) continue;
            ++counted;
            reached += std::min<double>(value(store, quest, k), threshold) / threshold;
        }
        if (counted > 0) share = reached / counted;
        // An NPC at this step without thresholds does not end the search, since a later one may
        // serve the same step and have some.
        return counted == 0;
    });
    // A step beyond the quest's count would pass 100: step 5 of 4 gives 125, held to 100.
    return std::clamp(static_cast<int>(100.0 * (step + share) / steps), 0, 100);
}

// Collects every failure in check order, each kind once, and does not stop at the first.
std::vector<Unmet> unmet(const QuestData& quest, const PlayerData& player) {
    std::vector<Unmet> out;
    const int level = player.info.level();
    // In these records 0 means no limit. Both level bounds are inclusive: a minimum of 10 accepts
    // level 10.
    if (quest.minLevel() != 0 && quest.minLevel() > level) out.push_back(Unmet::MIN_LEVEL);
    if (quest.maxLevel() != 0 && quest.maxLevel() < level) out.push_back(Unmet::MAX_LEVEL);
    // A class outside 0 to 4 (the server's byte) has no entry in the table: not allowed.
    if (quest.classAllowed(player.info.characterClass()) == 0) out.push_back(Unmet::CLASS);
    if (quest.alignment() != 0 && quest.alignment() != player.info.alignment()) out.push_back(Unmet::FACTION);
    // The limit is exclusive: with 2, stages 0 and 1 pass and stage 2 fails. The karma check below
    // works the same way.
    if (quest.affiliationLimit() != 0 && quest.affiliationLimit() <= player.info.stage())
        out.push_back(Unmet::JOB_RANK);
    for (int16_t held : player.store.heldQuests) {
        if (held == 0) continue;
        const QuestData* other = findQuestInfo(held);
        // Held ids without a record are passed over. A quest that is itself held matches its own
        // group, so it fails here too.
        if (other && other->group() == quest.group()) {
            out.push_back(Unmet::SAME_CATEGORY);
            break;
        }
    }
    if (quest.karmaStage() != 0 && quest.karmaStage() <= player.store.karmaStage) out.push_back(Unmet::KARMA);
    return out;
}

bool canTake(const QuestData* quest, const PlayerData& player) {
    return quest != nullptr && unmet(*quest, player).empty();
}

std::vector<std::string> requirementLines(const QuestData& quest, const PlayerData& player) {
    std::vector<std::string> lines;
    auto add = [&lines](std::string line) {
        // Lines past the fifth are dropped, so the earlier checks win the space; SAME_CATEGORY
        // alone takes two.
        if (lines.size() < MAX_REQUIREMENT_LINES) lines.push_back(std::move(line));
    };
    for (Unmet u : unmet(quest, player)) {
        switch (u) {
            case Unmet::MIN_LEVEL:
                add(text("수행할 수 있는 ") + std::to_string(quest.minLevel()) +
                    text(" 의 제한 공력보다 공력이 낮습니다"));
                break;
            case Unmet::MAX_LEVEL:
                add(text("수행할 수 있는 ") + std::to_string(quest.maxLevel()) +
                    text(" 의 제한 공력보다 공력이 높습니다"));
                break;
            case Unmet::CLASS: {
                static const char* const classes[] = {"무사의 직업이 필요합니다", "자객의 직업이 필요합니다",
                                                      "도사의 직업이 필요합니다", "승려의 직업이 필요합니다"};
                // Names just the first allowed class: a quest open to classes 2 and 3 shows the
                // text for 2.
                for (int j = 1; j <= 4; ++j)
                    if (quest.classAllowed(j) != 0) {
                        add(text(classes[j - 1]));
                        break;
                    }
                break;
            }
            case Unmet::FACTION:
                if (quest.alignment() == 1) add(text("정파의 성향이 필요합니다"));
                if (quest.alignment() == 2) add(text("사파의 성향이 필요합니다"));
                if (quest.alignment() == 4) add(text("마교의 성향이 필요합니다"));
                break;
            case Unmet::JOB_RANK:
                if (player.info.stage() == 1) add(text("이미 정식 직업을 갖으셨습니다"));
                if (player.info.stage() == 2) add(text("이미 정사 소속이 되어있습니다"));
                if (player.info.stage() == 3) add(text("이미 문파에 소속되어있습니다"));
                break;
            case Unmet::SAME_CATEGORY:
                add(text("완수 하지 않은 같은 계열의 협행이 있습니다."));
                add(text("같은 계열의 협행을 먼저 해결한후 오십시요"));
                break;
            case Unmet::KARMA:
                add(text("현재 얻은 카르마 협행의 단계보다 낮습니다"));
                break;
        }
    }
    return lines;
}

bool npcStepMet(const QuestData& quest, const NpcData& npc, const PlayerStoreBlock& store) {
    const int n = valueCount(quest);
    const uint8_t step = stepValue(store, quest), npcStep = npc.talkValue(0);
    bool noThresholds = true;
    for (int k = 1; k < n; ++k)
        if (npc.talkValue(static_cast<size_t>(k)) != 0) noThresholds = false;
    // Without thresholds the step alone decides: at the NPC's step the answer is false, below it
    // true. A step already past it falls through to the completion test.
    if (noThresholds) {
        if (step == npcStep) return false;
        if (step < npcStep) return true;
    }
    int reached = 0;
    // A zero threshold counts as reached here, unlike in progressPercent, so reached can equal n -
    // 1 even when some counters are not asked for. Thresholds 5 and 0 with counters 5 and 0 give 2
    // of 2, and the step must then equal the completion step.
    for (int k = 1; k < n; ++k)
        if (value(store, quest, k) >= npc.talkValue(static_cast<size_t>(k))) ++reached;
    return reached == n - 1 && step == npc.talkValue(NPC_COMPLETION_STEP);
}

void removeHeldShifting(PlayerStoreBlock& store, int slot) {
    if (slot < 0 || slot >= HELD) return;
    // Removing slot 1 from A B C leaves A C, with the end filled by 0. Stopping at i + 1 < HELD
    // keeps the read inside the array.
    for (int i = slot; i + 1 < HELD; ++i) store.heldQuests[i] = store.heldQuests[i + 1];
    store.heldQuests[HELD - 1] = 0;
}

void pushCompleted(PlayerStoreBlock& store, int16_t questId) {
    // The shift happens on every call, so entry 0 is lost even when it is an unused 0.
    for (int i = 0; i + 1 < HELD; ++i) store.completedQuests[i] = store.completedQuests[i + 1];
    store.completedQuests[HELD - 1] = questId;
}

int takeFreeSlot(PlayerStoreBlock& store, int16_t questId) {
    if (heldSlot(store, questId) >= 0) return -1;
    for (int i = 0; i < HELD; ++i)
        if (store.heldQuests[i] == 0) {
            store.heldQuests[i] = questId;
            return i;
        }
    return -1;
}

// Picks fields from fixed offsets; the six values fill bytes 30 to 35, directly before karmaStage
// at 36. Nothing is checked here: misfit judges the state and the id.
Update readUpdate(const uint8_t (&record)[UPDATE_SIZE]) {
    Update u;
    u.fame = RecordBytes::f32(record, 8);
    u.experienceStack = record[12];
    u.experience = RecordBytes::i32(record, 16);
    u.money = RecordBytes::i32(record, 20);
    u.jobRank = record[24];
    u.faction = record[25];
    u.state = record[26];
    u.questId = RecordBytes::i16(record, 28);
    std::copy(record + 30, record + 30 + MAX_VALUES, u.values.begin());
    u.karmaStage = RecordBytes::i32(record, 36);
    return u;
}

const char* misfit(const PlayerStoreBlock& store, const Update& u) {
    // Tested first, so a karma update's state byte and quest id are not looked at.
    if (u.karmaStage != 0) return nullptr;
    const bool held = heldSlot(store, u.questId) >= 0;
    switch (u.state) {
        case STATE_ACCEPTED:
            return held ? "accept of a quest already held" : nullptr;
        case STATE_COMPLETED:
            return nullptr;
        case STATE_PROGRESS:
            return held ? nullptr : "progress of a quest not held";
        case STATE_GIVEN_UP:
            return held ? nullptr : "give-up of a quest not held";
        default:
            return "update of no known state";
    }
}

int applyToLists(PlayerStoreBlock& store, const QuestData& quest, const Update& u) {
    // Tested before the first edit, so a rejected update leaves the lists and the progress bytes
    // unchanged.
    if (u.karmaStage != 0 || misfit(store, u) != nullptr) return -1;
    switch (u.state) {
        case STATE_ACCEPTED: {
            const int slot = takeFreeSlot(store, u.questId);
            // Values are written only once a slot is taken; with the list full, the progress bytes
            // stay as they were.
            if (slot >= 0) writeValues(store, quest, u.values.data());
            return slot;
        }
        case STATE_COMPLETED: {
            const int slot = heldSlot(store, u.questId);
            if (slot >= 0) {
                removeHeldShifting(store, slot);
                writeValues(store, quest, u.values.data());
            }
            pushCompleted(store, u.questId);
            // This is the slot from before the shift, so it may already hold the next quest.
            return slot;
        }
        case STATE_GIVEN_UP: {
            const int slot = heldSlot(store, u.questId);
            if (slot >= 0) {
                // A give-up leaves a gap where a completion closes it: A B C becomes A 0 C, and
                // takeFreeSlot fills that gap first.
                store.heldQuests[slot] = 0;
                writeValues(store, quest, u.values.data());
            }
            return slot;
        }
        // A progress update passes misfit but ends here: it moves no list entry, and its values
        // are not written by this function.
        default:
            return -1;
    }
}

}  // namespace QuestRules
