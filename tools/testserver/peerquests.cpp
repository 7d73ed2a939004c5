// The peer's quest rules: the quest and NPC tables read as the archive holds them, and the 5/59
// quest-state records a player's requests, kills and pick-ups earn. Requests name slots, as the
// client's windows send them: accept the NPC's list slot, a step and a give-up the held slot; the NPC
// is the actor the request names. A request the rules refuse is answered as a job's is: a 4/28 of
// result 0 ends whatever the client waits on, and a line of the server's channel says why.
#include <algorithm>

#include "platform/pcodepage.h"
#include "tools/testserver/peerbytes.h"
#include "tools/testserver/peersocial.h"
#include "tools/testserver/peerworld.h"

namespace TestServer {

namespace {

constexpr size_t QUEST_RECORD = 4548, NPC_RECORD = 852;
constexpr size_t QUEST_VALUES = 64, QUEST_TASK_COUNT = 100, QUEST_TASKS = 104, QUEST_TASK_SIZE = 220;
constexpr size_t TASK_PROGRESS = 61, TASK_MONSTERS = 68, TASK_ITEMS = 92, TASK_FAME = 180,
                 TASK_EXPERIENCE = 184, TASK_MONEY = 188;
constexpr size_t FAME_LOSS = 4516, EXPERIENCE_LOSS = 4520, MONEY_LOSS = 4524, KARMA_STAGE = 4532;
constexpr size_t NPC_QUESTS = 748, NPC_TALK_QUEST = 812, NPC_TALK_VALUES = 814;
constexpr size_t NPC_CHOICE_QUEST = 826, NPC_CHOICE_STEP = 828, NPC_CHOICE_LIMIT = 829;
constexpr size_t MAX_VALUES = 6, MAX_TASKS = 20, HELD = 6, KEPT_COMPLETED = 6;
constexpr uint8_t ACCEPT = 2, STEP = 3, GIVE_UP = 4;
constexpr uint8_t ACCEPTED = 0, COMPLETED = 1, PROGRESS = 2, GIVEN_UP = 3;

// The server's own chat channel, and the reasons a quest request is refused (the reason byte of the
// 4/28 names them too).
constexpr uint8_t SERVER_CHANNEL = 3;
enum class Refusal : uint8_t { NO_SUCH_QUEST = 1, ALREADY_HELD, NOT_HELD, STEP_NOT_HERE, STEP_SHORT };

const char* refusalText(Refusal why) {
    switch (why) {
        case Refusal::NO_SUCH_QUEST:
            return "이 인물에게는 그런 협행이 없습니다.";
        case Refusal::ALREADY_HELD:
            return "이미 수행 중인 협행입니다.";
        case Refusal::NOT_HELD:
            return "그 자리에는 수행 중인 협행이 없습니다.";
        case Refusal::STEP_NOT_HERE:
            return "이 인물은 지금의 소임과 관계가 없습니다.";
        case Refusal::STEP_SHORT:
            return "아직 소임을 다 마치지 못했습니다.";
    }
    return "";
}

// Sums of table values stay inside int32 and never below 0.
int32_t questSum(int32_t a, int64_t b) {
    return std::max(0, peerSum(a, b));
}

// The step entry current at the step value, or -1.
int currentStep(const PeerQuest& q, uint8_t step) {
    for (size_t t = 0; t < q.steps.size(); ++t)
        if (q.steps[t].progress == step) return static_cast<int>(t);
    return -1;
}

}  // namespace

bool PeerSocial::loadQuestTables(const Bytes& questTable, const Bytes& npcTable, std::string* error) {
    if (questTable.size() % QUEST_RECORD != 0 || npcTable.size() % NPC_RECORD != 0) {
        if (error) *error = "quest or NPC table is not whole records";
        return false;
    }
    // Each field is read where its record lies in the table: no record is copied out.
    for (size_t at = 0; at < questTable.size(); at += QUEST_RECORD) {
        PeerQuest q;
        q.id = peerGetI16(questTable, at);
        if (q.id == 0) continue;
        q.values = std::min<int>(questTable[at + QUEST_VALUES], MAX_VALUES);
        for (size_t k = 0; k < MAX_VALUES; ++k) q.slots[k] = questTable[at + QUEST_VALUES + 1 + k];
        const size_t tasks = std::min<size_t>(questTable[at + QUEST_TASK_COUNT], MAX_TASKS);
        for (size_t t = 0; t < tasks; ++t) {
            const size_t base = at + QUEST_TASKS + QUEST_TASK_SIZE * t;
            PeerQuestStep s;
            s.progress = questTable[base + TASK_PROGRESS];
            for (size_t k = 0; k < MAX_VALUES; ++k) {
                s.monsters[k] = peerGetI32(questTable, base + TASK_MONSTERS + 4 * k);
                s.items[k] = peerGetI32(questTable, base + TASK_ITEMS + 4 * k);
            }
            s.fame = peerGetF32(questTable, base + TASK_FAME);
            s.experience = peerGetI32(questTable, base + TASK_EXPERIENCE);
            s.money = peerGetI32(questTable, base + TASK_MONEY);
            q.steps.push_back(s);
        }
        q.fameLoss = peerGetF32(questTable, at + FAME_LOSS);
        q.experienceLoss = peerGetI32(questTable, at + EXPERIENCE_LOSS);
        q.moneyLoss = peerGetI32(questTable, at + MONEY_LOSS);
        q.karmaStage = peerGetI32(questTable, at + KARMA_STAGE);
        quests_[q.id] = q;
    }
    for (size_t at = 0; at < npcTable.size(); at += NPC_RECORD) {
        PeerQuestNpc n;
        for (size_t i = 0; i < n.offered.size(); ++i)
            n.offered[i] = peerGetI16(npcTable, at + NPC_QUESTS + 2 * i);
        n.talkQuest = peerGetI16(npcTable, at + NPC_TALK_QUEST);
        for (size_t i = 0; i < n.talkValues.size(); ++i) n.talkValues[i] = npcTable[at + NPC_TALK_VALUES + i];
        n.choiceQuest = peerGetI16(npcTable, at + NPC_CHOICE_QUEST);
        n.choiceStep = npcTable[at + NPC_CHOICE_STEP];
        n.choiceLimit = npcTable[at + NPC_CHOICE_LIMIT];
        questNpcs_[peerGetI16(npcTable, at)] = n;
    }
    return true;
}

const PeerQuest* PeerSocial::quest(int16_t id) const {
    auto it = quests_.find(id);
    return it == quests_.end() ? nullptr : &it->second;
}

const PeerQuestNpc* PeerSocial::questNpc(int32_t row) const {
    auto it = questNpcs_.find(row);
    return it == questNpcs_.end() ? nullptr : &it->second;
}

bool PeerSocial::choosesReward(int32_t id, int32_t npcActor) const {
    const SocialPlayer* p = player(id);
    const PeerQuestNpc* npc = npcOf(npcActor);
    if (!p || !npc || npc->choiceQuest == 0 ||
        std::find(p->quests.begin(), p->quests.end(), npc->choiceQuest) == p->quests.end())
        return false;
    auto values = p->questValues.find(npc->choiceQuest);
    return values != p->questValues.end() && values->second[0] == npc->choiceStep &&
           values->second[1] < npc->choiceLimit;
}

std::vector<SocialDelivery> PeerSocial::rewardChosen(int32_t id, int32_t npcActor) {
    if (!choosesReward(id, npcActor)) return {};
    SocialPlayer& p = *find(id);
    const int16_t questId = npcOf(npcActor)->choiceQuest;
    ++p.questValues[questId][1];
    return {questUpdate(p, PROGRESS, questId)};
}

void PeerSocial::setMoney(int32_t id, int32_t money) {
    if (SocialPlayer* p = find(id)) p->money = money;
}

void PeerSocial::setPools(int32_t id, int16_t outer, int16_t inner, int16_t maxOuter, int16_t maxInner) {
    SocialPlayer* p = find(id);
    if (!p) return;
    p->outer = outer;
    p->inner = inner;
    p->maxOuter = maxOuter;
    p->maxInner = maxInner;
}

const PeerQuestNpc* PeerSocial::npcOf(int32_t actorId) const {
    auto row = npcRows_.find(actorId);
    if (row == npcRows_.end()) return nullptr;
    auto it = questNpcs_.find(row->second);
    return it == questNpcs_.end() ? nullptr : &it->second;
}

// The 40-byte quest-state record: the player's fame, experience stage and value, money, job rank and
// faction, then the state, the quest and its values, and the karma stage (0 but in a karma update).
SocialDelivery PeerSocial::questUpdate(const SocialPlayer& p, uint8_t state, int16_t questId,
                                       int32_t karmaStage) const {
    Bytes b(40, 0);
    peerPutI32(b, 0, 1);
    peerPutI32(b, 4, p.id);
    peerPutF32(b, 8, p.fame);
    b[12] = p.stage;
    peerPutI32(b, 16, p.experience);
    peerPutI32(b, 20, p.money);
    b[24] = p.jobRank;
    b[25] = p.faction;
    b[26] = state;
    peerPutI16(b, 28, questId);
    if (auto it = p.questValues.find(questId); it != p.questValues.end())
        std::copy(it->second.begin(), it->second.end(), b.begin() + 30);
    peerPutI32(b, 36, karmaStage);
    return {p.id, frameBytes(5, 59, b)};
}

std::vector<SocialDelivery> PeerSocial::questRefusal(const SocialPlayer& p, uint8_t kind, int32_t value,
                                                     uint8_t why) const {
    Bytes b(20, 0);
    peerPutI32(b, 0, 1);
    peerPutI32(b, 4, p.id);
    b[9] = why;
    b[10] = kind;
    peerPutI32(b, 12, value);
    const std::string line = Platform::utf8ToCp949(refusalText(static_cast<Refusal>(why)));
    return {{p.id, frameBytes(4, 28, b)}, {p.id, chatFrame(0, 0, 1, SERVER_CHANNEL, line)}};
}

std::vector<SocialDelivery> PeerSocial::joinUpdate(SocialPlayer& from) {
    // Rank and faction reach the client's record through a quest record naming a known quest.
    if (quests_.empty()) return {};
    return {questUpdate(from, PROGRESS, quests_.begin()->first)};
}

std::vector<SocialDelivery> PeerSocial::questRequest(SocialPlayer& from, uint8_t kind, int32_t slot,
                                                     int32_t npcActor) {
    auto refuse = [&](Refusal why) { return questRefusal(from, kind, slot, static_cast<uint8_t>(why)); };
    if (kind == ACCEPT) {
        const PeerQuestNpc* npc = npcOf(npcActor);
        if (!npc || slot < 0 || static_cast<size_t>(slot) >= npc->offered.size())
            return refuse(Refusal::NO_SUCH_QUEST);
        const PeerQuest* q = quest(npc->offered[static_cast<size_t>(slot)]);
        if (!q) return refuse(Refusal::NO_SUCH_QUEST);
        if (std::find(from.quests.begin(), from.quests.end(), q->id) != from.quests.end())
            return refuse(Refusal::ALREADY_HELD);
        std::array<uint8_t, 6> values{};
        values[0] = q->steps.empty() ? 0 : q->steps.front().progress;
        from.questValues[q->id] = values;
        auto free = std::find(from.quests.begin(), from.quests.end(), int16_t{0});
        if (free == from.quests.end()) {
            // Six quests held: the accept is still told (the client takes the record's rank, faction
            // and money and keeps no seventh quest), and the quest stays untaken here as there, so
            // no later record names it.
            std::vector<SocialDelivery> out{questUpdate(from, ACCEPTED, q->id)};
            from.questValues.erase(q->id);
            return out;
        }
        *free = q->id;
        return {questUpdate(from, ACCEPTED, q->id)};
    }
    if ((kind != STEP && kind != GIVE_UP) || slot < 0 || static_cast<size_t>(slot) >= HELD)
        return refuse(Refusal::NOT_HELD);
    int16_t& held = from.quests[static_cast<size_t>(slot)];
    const PeerQuest* q = held != 0 ? quest(held) : nullptr;
    if (!q) return refuse(Refusal::NOT_HELD);
    std::array<uint8_t, 6>& values = from.questValues[q->id];
    if (kind == GIVE_UP) {
        const int16_t id = q->id;
        held = 0;
        values = {};
        from.fame -= q->fameLoss;
        from.experience = questSum(from.experience, -int64_t{q->experienceLoss});
        from.money = questSum(from.money, -int64_t{q->moneyLoss});
        // A give-up earns no karma stage: the journal's karma list names the karma quests of the
        // stages reached, so a stage raised here would list the very quest just given up there, and
        // the quest's own stage would bar taking it again.
        std::vector<SocialDelivery> out{questUpdate(from, GIVEN_UP, id)};
        from.questValues.erase(id);
        return out;
    }
    // The step NPC moves the step it talks for once each counter reached its threshold. Its
    // completion step plays no part here: the client reports a talk only while the quest stands
    // short of that step (at it, the talk tells the step done and sends nothing), so a rule that
    // waited for it would never hear the talk.
    const PeerQuestNpc* npc = npcOf(npcActor);
    const int t = currentStep(*q, values[0]);
    if (!npc || t < 0 || npc->talkQuest != q->id || npc->talkValues[0] != values[0])
        return refuse(Refusal::STEP_NOT_HERE);
    for (int k = 1; k < q->values; ++k)
        if (values[static_cast<size_t>(k)] < npc->talkValues[static_cast<size_t>(k)])
            return refuse(Refusal::STEP_SHORT);
    const PeerQuestStep& done = q->steps[static_cast<size_t>(t)];
    // What the step asked for is handed over with it.
    for (int k = 1; k < q->values; ++k)
        if (const int32_t item = done.items[static_cast<size_t>(k)]; item != 0)
            stepItems_[from.id].push_back(item);
    from.fame += done.fame;
    from.experience = questSum(from.experience, done.experience);
    from.money = questSum(from.money, done.money);
    if (static_cast<size_t>(t) + 1 < q->steps.size()) {
        values = {};
        values[0] = q->steps[static_cast<size_t>(t) + 1].progress;
        return {questUpdate(from, PROGRESS, q->id)};
    }
    // The last step completes the quest: the later held quests move up a slot.
    const int16_t id = q->id;
    from.quests.erase(from.quests.begin() + slot);
    from.quests.push_back(0);
    from.completed.push_back(id);
    if (from.completed.size() > KEPT_COMPLETED) from.completed.erase(from.completed.begin());
    std::vector<SocialDelivery> out{questUpdate(from, COMPLETED, id)};
    from.questValues.erase(id);
    // Finishing a karma quest reaches its stage: the karma record follows the completion (the client
    // stores no quest from a record that carries a stage).
    if (q->karmaStage > from.karmaStage) {
        from.karmaStage = q->karmaStage;
        out.push_back(questUpdate(from, COMPLETED, id, from.karmaStage));
    }
    return out;
}

std::vector<int32_t> PeerSocial::takeStepItems(int32_t player) {
    auto it = stepItems_.find(player);
    if (it == stepItems_.end()) return {};
    std::vector<int32_t> items = std::move(it->second);
    stepItems_.erase(it);
    return items;
}

std::vector<SocialDelivery> PeerSocial::countTargets(SocialPlayer& p, bool items, int32_t id, int32_t count) {
    std::vector<SocialDelivery> out;
    if (id == 0 || count <= 0) return out;
    for (int16_t held : p.quests) {
        const PeerQuest* q = held != 0 ? quest(held) : nullptr;
        if (!q) continue;
        std::array<uint8_t, 6>& values = p.questValues[held];
        const int t = currentStep(*q, values[0]);
        if (t < 0) continue;
        const PeerQuestStep& s = q->steps[static_cast<size_t>(t)];
        bool counted = false;
        for (int k = 1; k < q->values; ++k) {
            const auto kk = static_cast<size_t>(k);
            if ((items ? s.items[kk] : s.monsters[kk]) != id) continue;
            values[kk] = static_cast<uint8_t>(std::min(255, values[kk] + count));
            counted = true;
        }
        if (counted) out.push_back(questUpdate(p, PROGRESS, held));
    }
    return out;
}

std::vector<SocialDelivery> PeerSocial::onPickUp(int32_t id, int32_t itemId, int32_t count) {
    SocialPlayer* p = find(id);
    return p ? countTargets(*p, true, itemId, count) : std::vector<SocialDelivery>{};
}

}  // namespace TestServer
