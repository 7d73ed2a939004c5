// A quest record, an NPC record, a quest-state update and the player's requirement values, all from
// the input, through the quest rules: the progress values a record names (its count and indexes
// unchecked by the table), the update written into the player's progress bytes, the step the NPC
// serves and the requirement lines. Nothing may read or write outside the records or the player's
// data. Layout: 40 update bytes, 8 player bytes, then the quest record and the NPC record (zero-filled
// where the input ends).
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "imbrel/character/playerdata.h"
#include "imbrel/data/npc.h"
#include "imbrel/data/quest.h"
#include "imbrel/session/questrules.h"

namespace {

std::vector<uint8_t> questFuzzSlice(const uint8_t*& input, size_t& size, size_t want) {
    std::vector<uint8_t> out(want, 0);
    const size_t n = std::min(size, want);
    if (n > 0) std::memcpy(out.data(), input, n);
    input += n;
    size -= n;
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    const std::vector<uint8_t> record = questFuzzSlice(input, size, QuestRules::UPDATE_SIZE);
    const std::vector<uint8_t> values = questFuzzSlice(input, size, 8);
    const std::vector<uint8_t> questBytes = questFuzzSlice(input, size, QuestData::RECORD_SIZE);
    const std::vector<uint8_t> npcBytes = questFuzzSlice(input, size, NpcData::RECORD_SIZE);
    const QuestData quest(questBytes.data());
    const NpcData npc(npcBytes.data());

    static PlayerData player;
    player.store = PlayerStoreBlock{};
    player.info.setLevel(values[0]);
    player.info.setCharacterClass(static_cast<int16_t>(values[1] | values[2] << 8));
    player.info.setAlignment(values[3]);
    player.info.setStage(values[4]);
    // The karma stage follows the progress bytes: a write past them changes it.
    const int32_t guard = 0x5A5A5A00 | values[5];
    player.store.karmaStage = guard;

    uint8_t update[QuestRules::UPDATE_SIZE];
    std::memcpy(update, record.data(), sizeof update);
    const QuestRules::Update u = QuestRules::readUpdate(update);
    QuestRules::writeValues(player.store, quest, u.values.data());
    if (player.store.karmaStage != guard) __builtin_trap();
    unsigned sum = 0;
    for (int a = -1; a <= QuestRules::MAX_VALUES + 1; ++a) sum += QuestRules::value(player.store, quest, a);
    sum += static_cast<unsigned>(QuestRules::currentStepRecord(player.store, quest) + 1);
    sum += QuestRules::npcStepMet(quest, npc, player.store) ? 1u : 0u;
    sum += static_cast<unsigned>(QuestRules::percent(values[6], quest.taskCount()));
    const std::vector<std::string> lines = QuestRules::requirementLines(quest, player);
    if (lines.size() > 5) __builtin_trap();
    const int slot = QuestRules::takeFreeSlot(player.store, u.questId);
    QuestRules::removeHeldShifting(player.store, slot);
    QuestRules::pushCompleted(player.store, u.questId);
    return sum == 0xFFFFFFFFu ? 1 : 0;
}
