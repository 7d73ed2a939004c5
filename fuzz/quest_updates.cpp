// Runs of quest-state updates, in any order and of any state, against the player's held and
// completed quests, through the rules the journal applies them with: a quest is never held twice, only
// a completion enters the completed list (as its newest, held or not), one of a quest not held writes
// neither the held slots nor the progress bytes, an update refused changes nothing, and no write leaves
// the progress bytes. Layout: byte 0 the quest record's value count, bytes 1-6 its
// progress indexes, bytes 7-12 the held quests' starting ids (low bytes), then 40-byte updates (the
// last one zero-filled where the input ends).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "imbrel/character/playerdata.h"
#include "imbrel/data/quest.h"
#include "imbrel/session/questrules.h"

namespace {

constexpr size_t QUEST_UPDATES_HEAD = 13;

bool questHeldTwice(const PlayerStoreBlock& store) {
    for (int i = 0; i < QuestRules::HELD; ++i)
        for (int j = i + 1; j < QuestRules::HELD; ++j)
            if (store.heldQuests[i] != 0 && store.heldQuests[i] == store.heldQuests[j]) return true;
    return false;
}

bool questHeld(const PlayerStoreBlock& store, int16_t id) {
    return id != 0 && std::find(std::begin(store.heldQuests), std::end(store.heldQuests), id) !=
                          std::end(store.heldQuests);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    if (size < QUEST_UPDATES_HEAD) return 0;
    std::vector<uint8_t> record(QuestData::RECORD_SIZE, 0);
    record[QuestData::STEP_COUNT] = input[0];
    std::memcpy(record.data() + QuestData::STEP_COUNT + 1, input + 1, 6);
    const QuestData quest(record.data());

    static PlayerData player;
    PlayerStoreBlock& store = player.store;
    store = PlayerStoreBlock{};
    // Distinct held ids to start from (a repeated byte leaves its later slot empty).
    for (int i = 0; i < QuestRules::HELD; ++i) {
        const auto id = static_cast<int16_t>(input[7 + i]);
        if (!questHeld(store, id)) store.heldQuests[i] = id;
    }
    // The karma stage follows the progress bytes: a write past them changes it.
    constexpr int32_t guard = 0x5A5A5A5A;
    store.karmaStage = guard;

    for (size_t at = QUEST_UPDATES_HEAD; at < size; at += QuestRules::UPDATE_SIZE) {
        uint8_t bytes[QuestRules::UPDATE_SIZE] = {};
        std::memcpy(bytes, input + at, std::min(size - at, QuestRules::UPDATE_SIZE));
        // The karma field only on some updates, so that most reach the lists.
        if ((bytes[26] & 0x80) == 0) std::memset(bytes + 36, 0, 4);
        bytes[26] &= 0x7F;
        // Quest ids of one byte mostly, so that the updates meet the quests held.
        if ((bytes[27] & 1) == 0) bytes[29] = 0;
        bytes[26] %= 5;
        const QuestRules::Update u = QuestRules::readUpdate(bytes);
        const PlayerStoreBlock before = store;
        const bool held = questHeld(before, u.questId);
        const bool refused = QuestRules::misfit(store, u) != nullptr;
        QuestRules::applyToLists(store, quest, u);

        if (store.karmaStage != guard) std::abort();
        if (questHeldTwice(store)) std::abort();
        if (refused && std::memcmp(&before, &store, sizeof store) != 0) std::abort();
        const bool completed = u.state == QuestRules::STATE_COMPLETED && u.karmaStage == 0;
        if (std::memcmp(before.completedQuests, store.completedQuests, sizeof store.completedQuests) != 0 &&
            !completed)
            std::abort();
        // A completion goes to the end of the completed list and leaves no held slot naming it.
        if (completed &&
            (store.completedQuests[QuestRules::HELD - 1] != u.questId || questHeld(store, u.questId)))
            std::abort();
        // One of a quest not held (finished on another client) touches nothing it does not own.
        if (completed && !held &&
            (std::memcmp(before.heldQuests, store.heldQuests, sizeof store.heldQuests) != 0 ||
             std::memcmp(before.questProgress, store.questProgress, sizeof store.questProgress) != 0))
            std::abort();
    }
    return 0;
}
