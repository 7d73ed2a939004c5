#pragma once
// The quest rules the quest windows and the social rules' quest-state updates share, apart from any
// window: which progress bytes a quest uses, the requirement check of an NPC's quest list with the
// texts of what is unmet, the step an NPC serves, and the edits a quest-state update makes to the held
// and completed lists.
//
// Quest records are outside bytes. A record names its progress values' count at byte 64 and their
// indexes from byte 65; a count above six would read the update's values past byte 35, an NPC's
// thresholds past its byte 819 and a step's monster ids into its item ids, so at most six are used,
// and an index past the 52 progress bytes reads 0 and takes no write.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "imbrel/character/playerdata.h"

class NpcData;
class QuestData;

namespace QuestRules {

constexpr int HELD = PlayerStoreBlock::QUEST_SLOTS;
constexpr int PROGRESS_BYTES = PlayerStoreBlock::PROGRESS_BYTES;
constexpr int MAX_VALUES = 6;
constexpr size_t UPDATE_SIZE = 40;
// The state byte of a quest-state update.
constexpr uint8_t STATE_ACCEPTED = 0, STATE_COMPLETED = 1, STATE_PROGRESS = 2, STATE_GIVEN_UP = 3;

// Quest categories 0 to 14 have a name (the list and the journal); others none.
const std::string& categoryName(int category);

// N: the progress values the quest uses (value 0 its step, 1 to N - 1 its counters), at most six.
int valueCount(const QuestData& quest);
// The progress byte of value a, or -1 when a is not one of the quest's values or its index lies
// past the progress bytes.
int progressIndex(const QuestData& quest, int a);
uint8_t value(const PlayerStoreBlock& store, const QuestData& quest, int a);
// Values 0 to N - 1 from `values` (six bytes); an index past the progress bytes is skipped.
void writeValues(PlayerStoreBlock& store, const QuestData& quest, const uint8_t* values);
inline uint8_t stepValue(const PlayerStoreBlock& store, const QuestData& quest) {
    return value(store, quest, 0);
}
// The task entry whose step number is the quest's step value, -1 for none.
int currentStepRecord(const PlayerStoreBlock& store, const QuestData& quest);
// The held slot of a quest id; -1 for id 0 or a quest not held.
int heldSlot(const PlayerStoreBlock& store, int32_t questId);
// 100 x step / steps in use, its integer part; 0 for a quest without steps.
int percent(uint8_t step, int steps);
// The journal's percentage of a held quest: its steps done and, of its current step, the share its
// counters have reached of the thresholds the NPC serving that step asks (the mean over the counters
// with a threshold, each at most whole); a step whose NPC asks for no count adds nothing until the
// server moves it. 0 for a quest without steps, at most 100.
int progressPercent(const PlayerStoreBlock& store, const QuestData& quest);

// The requirement check, in its order; the first failure decides.
enum class Unmet : uint8_t { MIN_LEVEL, MAX_LEVEL, CLASS, FACTION, JOB_RANK, SAME_CATEGORY, KARMA };
std::vector<Unmet> unmet(const QuestData& quest, const PlayerData& player);
bool canTake(const QuestData* quest, const PlayerData& player);
// The red lines of the requirement window, at most five (CP949). A requirement of the record
// without a text of its own (a faction other than 1, 2, 4; a job rank above 3; a class table that
// allows only players without a class) gets no line.
std::vector<std::string> requirementLines(const QuestData& quest, const PlayerData& player);

// Whether the player has met what the NPC asks of the quest's current step (the step dialogue's
// mode 3): counters 1 to N - 1 against the NPC's thresholds, the step against its completion step.
bool npcStepMet(const QuestData& quest, const NpcData& npc, const PlayerStoreBlock& store);

// A completion: the slot empties and the held quests after it move down one.
void removeHeldShifting(PlayerStoreBlock& store, int slot);
// The oldest completed quest drops out; the id is the newest, last.
void pushCompleted(PlayerStoreBlock& store, int16_t questId);
// The first empty held slot takes the id; -1 when all six are taken, and -1 with nothing taken for a
// quest already held: a quest is held once.
int takeFreeSlot(PlayerStoreBlock& store, int16_t questId);

// The readable fields of a quest-state update.
struct Update {
    float fame = 0.0f;
    uint8_t experienceStack = 0;
    int32_t experience = 0;
    int32_t money = 0;
    uint8_t jobRank = 0;
    uint8_t faction = 0;
    uint8_t state = 0;
    int16_t questId = 0;
    std::array<uint8_t, MAX_VALUES> values{};
    int32_t karmaStage = 0;
};
Update readUpdate(const uint8_t (&record)[UPDATE_SIZE]);

// Why an update's quest part cannot be applied to the player's quest lists, null when it can: an
// accept of a quest already held would show it in two held rows, a progress or give-up of a quest not
// held has no progress to move; a state other than the four names no change at all. A completion
// always fits: the server keeps what the lists could not (a seventh quest taken while six were held)
// and what was done elsewhere (a quest finished on another client), and the quest is done whatever
// the lists held. The ranks, money and experience the update carries apply all the same. A karma
// update stores no quest and always fits.
const char* misfit(const PlayerStoreBlock& store, const Update& u);
// What an update that fits does to the held and completed lists and the progress bytes: an accept
// takes the first empty held slot and writes its values (neither with all six taken); a completion
// pushes the quest onto the completed list and, when the quest is held, empties its slot, moves the
// later ones down and writes the values (the progress bytes of a quest not held may be another's);
// a give-up empties the slot and writes the values. Progress and karma updates change nothing here,
// nor does an update that does not fit. Answers the held slot taken or left, -1 for none.
int applyToLists(PlayerStoreBlock& store, const QuestData& quest, const Update& u);

}  // namespace QuestRules
