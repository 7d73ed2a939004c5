/*
 * Gives typed, read-only access to a quest record held as raw bytes. Offsets are of two kinds,
 * from the start of the record and from the start of a task entry; task() joins them. Values are
 * decoded on each call, and indexed accessors return zero or an empty view outside their range. A
 * caller normally takes a progress value, gets the entry index from currentTask and passes it to
 * the task accessors, which accept the -1 result too, since as size_t it is out of range.
 */
#pragma once
// The quest table ("data/script/quests.scr"): one 4548-byte record per quest, keyed by its 16-bit id.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "imbrel/data/recordbytes.h"

class QuestData {
public:
    static constexpr size_t RECORD_SIZE = 4548;
    static constexpr size_t ID = 0;
    static constexpr size_t GROUP = 2;
    static constexpr size_t TITLE = 3, TITLE_SIZE = 61;
    static constexpr size_t STEP_COUNT = 64;
    static constexpr size_t PROGRESS_SLOT = 65;  // the progress bytes' indexes start here
    static constexpr size_t SECOND_SLOT = 66;
    // Covers bytes 65 to 70, so slotIndex(0) and slotIndex(1) read the same bytes as
    // progressSlot() and secondSlot().
    static constexpr size_t SLOT_INDEX_COUNT = 6;
    static constexpr size_t DIALOGUES = 72, DIALOGUE_COUNT = 4;
    static constexpr size_t RESULT_DIALOGUE = 88;
    static constexpr size_t TASK_COUNT = 100, MAX_TASKS = 20;
    // Entry t starts at 104 + 220 * t; the 20 entries end at 4504, where the record-wide fields
    // resume.
    static constexpr size_t TASKS = 104, TASK_SIZE = 220;
    // Inside a task entry.
    static constexpr size_t TASK_TEXT_SIZE = 61;
    // Counted from the start of the entry: the progress byte of entry 2 is at 104 + 440 + 61 =
    // 605.
    static constexpr size_t TASK_PROGRESS = 61;
    // Two arrays of six int32 values back to back: monsters at 68 to 91, items at 92 to 115.
    static constexpr size_t TASK_MONSTERS = 68, TASK_ITEMS = 92, TASK_TARGET_COUNT = 6;
    static constexpr size_t TASK_FAME = 180, TASK_EXPERIENCE = 184, TASK_MONEY = 188;
    static constexpr size_t TASK_WARP_X = 192, TASK_WARP_Z = 196;
    static constexpr size_t KEPT_ON_DEATH = 4504;
    static constexpr size_t MAY_GIVE_UP = 4505;
    // Record-wide values, separate from the pair of the same kind inside each task entry.
    static constexpr size_t WARP_X = 4508, WARP_Z = 4512;
    static constexpr size_t FAME_LOSS = 4516, EXPERIENCE_LOSS = 4520, MONEY_LOSS = 4524;
    static constexpr size_t KARMA_STAGE = 4532;
    static constexpr size_t MIN_LEVEL = 4536, MAX_LEVEL = 4537;
    // One byte per class, indexed directly by class number 0 to 4.
    static constexpr size_t CLASSES = 4538, CLASS_COUNT = 5;
    static constexpr size_t ALIGNMENT = 4543;
    static constexpr size_t AFFILIATION_LIMIT = 4544;

    // Copies RECORD_SIZE bytes, so raw must point at a whole record and need not outlive the call.
    explicit QuestData(const uint8_t* raw);

    const uint8_t* raw() const { return raw_.data(); }
    int16_t id() const { return RecordBytes::i16(raw(), ID); }
    uint8_t group() const { return raw_[GROUP]; }
    std::string_view title() const { return RecordBytes::text(raw(), TITLE, TITLE_SIZE); }
    // The number of steps, at most the four step dialogues (a larger stored value reads 4).
    uint8_t stepCount() const;
    uint8_t progressSlot() const { return raw_[PROGRESS_SLOT]; }
    uint8_t secondSlot() const { return raw_[SECOND_SLOT]; }
    // Progress-byte index k (k = 0 is the progress slot, 1 the second slot, then the counters).
    uint8_t slotIndex(size_t k) const { return k < SLOT_INDEX_COUNT ? raw_[PROGRESS_SLOT + k] : 0; }
    // Checked against the four stored dialogues, not stepCount(), so a dialogue beyond the quest's
    // own steps can still be read. descriptionDialogue() depends on this.
    int32_t stepDialogue(size_t step) const {
        return step < DIALOGUE_COUNT ? RecordBytes::i32(raw(), DIALOGUES + 4 * step) : 0;
    }
    // The last step dialogue doubles as the journal's description.
    int32_t descriptionDialogue() const { return stepDialogue(DIALOGUE_COUNT - 1); }
    int32_t resultDialogue() const { return RecordBytes::i32(raw(), RESULT_DIALOGUE); }
    // Task entries in use, 0-20 (a larger stored value reads 20).
    uint8_t taskCount() const;
    // Like the other task accessors, it is bounded by the 20 stored entries and not by
    // taskCount(); callers that want only entries in use must check that themselves.
    std::string_view taskText(size_t t) const;
    uint8_t taskProgress(size_t t) const { return t < MAX_TASKS ? raw_[task(t) + TASK_PROGRESS] : 0; }
    int32_t taskMonster(size_t t, size_t k) const { return taskTarget(t, TASK_MONSTERS, k); }
    int32_t taskItem(size_t t, size_t k) const { return taskTarget(t, TASK_ITEMS, k); }
    float taskFame(size_t t) const {
        return t < MAX_TASKS ? RecordBytes::f32(raw(), task(t) + TASK_FAME) : 0.0f;
    }
    int32_t taskExperience(size_t t) const {
        return t < MAX_TASKS ? RecordBytes::i32(raw(), task(t) + TASK_EXPERIENCE) : 0;
    }
    int32_t taskMoney(size_t t) const {
        return t < MAX_TASKS ? RecordBytes::i32(raw(), task(t) + TASK_MONEY) : 0;
    }
    float taskWarpX(size_t t) const {
        return t < MAX_TASKS ? RecordBytes::f32(raw(), task(t) + TASK_WARP_X) : 0.0f;
    }
    float taskWarpZ(size_t t) const {
        return t < MAX_TASKS ? RecordBytes::f32(raw(), task(t) + TASK_WARP_Z) : 0.0f;
    }
    // The task entry current at a progress value among those in use, or -1.
    int currentTask(uint8_t progress) const;
    uint8_t keptOnDeath() const { return raw_[KEPT_ON_DEATH]; }
    uint8_t mayGiveUp() const { return raw_[MAY_GIVE_UP]; }
    float warpX() const { return RecordBytes::f32(raw(), WARP_X); }
    float warpZ() const { return RecordBytes::f32(raw(), WARP_Z); }
    float fameLoss() const { return RecordBytes::f32(raw(), FAME_LOSS); }
    int32_t experienceLoss() const { return RecordBytes::i32(raw(), EXPERIENCE_LOSS); }
    int32_t moneyLoss() const { return RecordBytes::i32(raw(), MONEY_LOSS); }
    // True when giving the quest up costs nothing.
    bool givingUpIsFree() const { return fameLoss() == 0.0f && experienceLoss() == 0 && moneyLoss() == 0; }
    int32_t karmaStage() const { return RecordBytes::i32(raw(), KARMA_STAGE); }
    uint8_t minLevel() const { return raw_[MIN_LEVEL]; }
    uint8_t maxLevel() const { return raw_[MAX_LEVEL]; }
    // Returns the stored byte itself, not a bool. The sign is tested before the value is used as
    // an offset, so -1 and 5 both read 0.
    uint8_t classAllowed(int characterClass) const {
        return characterClass >= 0 && characterClass < static_cast<int>(CLASS_COUNT)
                   ? raw_[CLASSES + characterClass]
                   : 0;
    }
    uint8_t alignment() const { return raw_[ALIGNMENT]; }
    uint8_t affiliationLimit() const { return raw_[AFFILIATION_LIMIT]; }

private:
    // Does no range check, so callers test t against MAX_TASKS first. Entry 3 starts at 104 + 660
    // = 764.
    static constexpr size_t task(size_t t) { return TASKS + TASK_SIZE * t; }
    // Both indexes are checked, as a k of 6 would otherwise run from the monsters into the items.
    // Item 2 of entry 1 is read at 324 + 92 + 8 = 424.
    int32_t taskTarget(size_t t, size_t field, size_t k) const {
        return t < MAX_TASKS && k < TASK_TARGET_COUNT ? RecordBytes::i32(raw(), task(t) + field + 4 * k) : 0;
    }
    // Title and task text views point into this array, so they must not be used after the object
    // is gone.
    std::array<uint8_t, RECORD_SIZE> raw_;
};

namespace QuestLayout {
using RecordBytes::fits;
using Q = QuestData;
// These checks chain neighbouring fields: "==" where they touch, "<=" where unnamed bytes may lie
// between, such as byte 71 before the dialogues. An offset changed alone stops the build.
static_assert(Q::ID + 2 == Q::GROUP && Q::GROUP + 1 == Q::TITLE && Q::TITLE + Q::TITLE_SIZE == Q::STEP_COUNT);
static_assert(Q::PROGRESS_SLOT + Q::SLOT_INDEX_COUNT <= Q::DIALOGUES);
static_assert(Q::DIALOGUES + 4 * Q::DIALOGUE_COUNT == Q::RESULT_DIALOGUE &&
              Q::RESULT_DIALOGUE + 4 <= Q::TASK_COUNT);
// Ties the entry size and count to the first field after the array: 104 + 220 * 20 = 4504.
static_assert(Q::TASKS + Q::TASK_SIZE * Q::MAX_TASKS == Q::KEPT_ON_DEATH);
static_assert(Q::TASK_TEXT_SIZE <= Q::TASK_PROGRESS &&
              Q::TASK_MONSTERS + 4 * Q::TASK_TARGET_COUNT == Q::TASK_ITEMS);
// The last named entry field ends at 200, inside the 220-byte entry, so reading it cannot reach
// the next entry.
static_assert(Q::TASK_ITEMS + 4 * Q::TASK_TARGET_COUNT <= Q::TASK_FAME && Q::TASK_WARP_Z + 4 <= Q::TASK_SIZE);
static_assert(Q::KEPT_ON_DEATH + 1 == Q::MAY_GIVE_UP && Q::WARP_X + 4 == Q::WARP_Z &&
              Q::WARP_Z + 4 == Q::FAME_LOSS);
static_assert(Q::FAME_LOSS + 4 == Q::EXPERIENCE_LOSS && Q::EXPERIENCE_LOSS + 4 == Q::MONEY_LOSS);
static_assert(Q::MONEY_LOSS + 4 <= Q::KARMA_STAGE && Q::KARMA_STAGE + 4 == Q::MIN_LEVEL);
static_assert(Q::MAX_LEVEL + 1 == Q::CLASSES && Q::CLASSES + Q::CLASS_COUNT == Q::ALIGNMENT);
static_assert(fits(Q::AFFILIATION_LIMIT, 1, Q::RECORD_SIZE) && Q::AFFILIATION_LIMIT == Q::ALIGNMENT + 1);
}  // namespace QuestLayout

bool loadQuestTable(const std::string& path);
// Null when no quest has this id.
const QuestData* findQuestInfo(int32_t id);
// Ascending id order (the journal's karma list walks it).
void forEachQuest(const std::function<bool(const QuestData&)>& visit);
// Ends the life of the stored records, so pointers from findQuestInfo must be dropped before the
// call.
void clearQuestTable();
