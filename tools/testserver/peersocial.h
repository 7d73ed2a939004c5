#pragma once
// The peer's social and progress rules, apart from any socket: several players (by actor id) form
// parties (4/35-4/37 to every member, 5/38 on every change), challenge and fight duels (4/42, the
// 5/42 announcement to every player, 4/43 when a side falls or gives up, 4/48 the other party), ask for a
// player's information (4/30), keep friend and block lists with online states (4/49, 4/54), send
// community options (4/47) and pet commands (4/60), and grow: NPC requests (4/28 for job and faction,
// 5/59 for quest accept, step and give-up), stat points (4/29), skill learning (4/41), experience from
// kills (5/11) with level-ups (5/32) and learned skills (5/33), and quests from the quest and NPC
// tables (peerquests.cpp): accept from an NPC's list, counters raised by kills and pick-ups, steps
// moved at the step NPC, completion with rewards, give-up with losses (5/59). Each answer names the
// player it goes to; the game peer delivers it on that player's connection.
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tools/testserver/testserver.h"

namespace TestServer {

struct SocialDelivery {
    int32_t to = 0;  // actor id of the receiving player
    Bytes frame;
};

struct SocialPlayer {
    int32_t id = 0;
    std::string name;
    uint8_t level = 1;
    int16_t job = 0;
    uint8_t faction = 0;
    int16_t outer = 100, inner = 50, vigor = 10, maxOuter = 100, maxInner = 50, maxVigor = 10;
    int32_t experience = 0;
    uint8_t stage = 0;
    int16_t statPoints = 0, skillPoints = 0;
    int16_t stats[5] = {};
    int32_t learned[50] = {};
    int32_t party = 0;
    std::vector<std::string> friends = std::vector<std::string>(30), blocks = std::vector<std::string>(10);
    uint8_t community[5] = {};
    // Held quests by slot as the client keeps them: a give-up leaves a hole (0), a completion
    // shifts the later ones up. Each held quest's values: its step, then its counters.
    std::vector<int16_t> quests = std::vector<int16_t>(6);
    std::map<int16_t, std::array<uint8_t, 6>> questValues;
    std::vector<int16_t> completed;
    uint8_t jobRank = 0;
    int32_t karmaStage = 0;
    float fame = 0.0f;
    // The money the quest records carry: the game peer keeps it level with the item model.
    int32_t money = 0;
    bool online = true;
};

// What the peer reads from a quest record: its values (N at most 6), and per step the progress value
// it is current at, the monsters and items its counters count, and the step's rewards.
struct PeerQuestStep {
    uint8_t progress = 0;
    std::array<int32_t, 6> monsters{}, items{};
    float fame = 0.0f;
    int32_t experience = 0, money = 0;
};

struct PeerQuest {
    int16_t id = 0;
    int values = 0;
    // Where each value lies among the player's 52 progress bytes (the stored block's quest progress).
    std::array<uint8_t, 6> slots{};
    std::vector<PeerQuestStep> steps;
    float fameLoss = 0.0f;
    int32_t experienceLoss = 0, moneyLoss = 0, karmaStage = 0;
};

// An NPC row's quest facts: the quests its list offers, the step it moves for its talk quest (step,
// thresholds 1-5, the step the thresholds apply at), and the reward choice its shop offers: at step
// `choiceStep` of `choiceQuest`, `choiceLimit` goods taken free, counted on counter 1.
struct PeerQuestNpc {
    std::array<int16_t, 32> offered{};
    int16_t talkQuest = 0;
    std::array<uint8_t, 7> talkValues{};
    int16_t choiceQuest = 0;
    uint8_t choiceStep = 0, choiceLimit = 0;
};

struct SocialParty {
    int32_t leader = 0;
    std::vector<int32_t> members;  // the leader first
};

class PeerSocial {
public:
    static constexpr int32_t STAGE_EXPERIENCE = 100;
    static constexpr uint8_t STAGES_PER_LEVEL = 2;
    static constexpr int16_t STAT_POINTS_PER_LEVEL = 5, SKILL_POINTS_PER_LEVEL = 1;
    // What a felled monster is worth: its level times this.
    static constexpr int32_t EXPERIENCE_PER_MONSTER_LEVEL = 20;

    void addPlayer(const SocialPlayer& player) { players_[player.id] = player; }
    void setOnline(int32_t id, bool online);
    // A character enters the world: known players keep their lists and progress and come on line,
    // new ones start from the record's name, level and job, its free skill points and learned skills.
    void enter(int32_t id, const std::string& name, uint8_t level, int16_t job, int16_t skillPoints = 0,
               const int32_t* learned = nullptr);
    // A skill book taught the player a skill into a learned entry.
    void learnFromBook(int32_t id, int index, int32_t skillId);
    // The player left the world or lost the connection: off line, out of its party (the others get
    // the leave reply), its open invitations and challenges dropped, and a duel it was in counts it
    // as fallen.
    std::vector<SocialDelivery> leaveWorld(int32_t id);
    // The point cost of learning a skill; 1 for a skill not set.
    void setSkillCost(int32_t skillId, int16_t cost) { skillCosts_[skillId] = cost; }
    // A skill the player learns on reaching a level (5/33 into the first free entry).
    void setLevelSkill(uint8_t level, int32_t skillId) { levelSkills_[level] = skillId; }

    // The quest and NPC tables as the archive holds them; false with the cause when either is not
    // whole records. Quest 0 is skipped.
    bool loadQuestTables(const Bytes& questTable, const Bytes& npcTable, std::string* error);
    // The NPC table row of the NPC actor a request names (the world's NPCs).
    void setNpcRow(int32_t actorId, int32_t row) { npcRows_[actorId] = row; }
    const PeerQuest* quest(int16_t id) const;
    const std::map<int16_t, PeerQuest>& quests() const { return quests_; }
    // The quest facts of an NPC table row, or null.
    const PeerQuestNpc* questNpc(int32_t row) const;
    void setMoney(int32_t id, int32_t money);
    // The pools the fighting rules keep, for the frames that carry them (a level's, a member's values).
    void setPools(int32_t id, int16_t outer, int16_t inner, int16_t maxOuter, int16_t maxInner);
    // Whether a buy from the NPC actor is a reward choice: the player holds the quest the NPC's shop
    // chooses rewards for, at its choice step, short of the limit. Such a buy costs nothing;
    // `rewardChosen` then counts it (5/59 state 2 with counter 1 raised).
    bool choosesReward(int32_t player, int32_t npcActor) const;
    std::vector<SocialDelivery> rewardChosen(int32_t player, int32_t npcActor);

    // A valid group-2 request of the player.
    std::vector<SocialDelivery> onRequest(int32_t from, uint16_t type, const Bytes& payload);
    // The player killed a monster (its table row, 0 unknown) worth this much experience: a held
    // quest's current step counting that monster counts it (5/59 state 2).
    std::vector<SocialDelivery> onKill(int32_t player, int32_t experience, int32_t monster = 0);
    // The player picked up `count` of an item: a current step counting it counts them.
    std::vector<SocialDelivery> onPickUp(int32_t player, int32_t itemId, int32_t count);
    // The items the player's finished quest steps asked for (their ids) since the last call: the
    // server takes them out of the bag.
    std::vector<int32_t> takeStepItems(int32_t player);
    // The player fell: a duel whose side has nobody left standing ends.
    std::vector<SocialDelivery> onDefeat(int32_t player);
    // The player's lists edited from elsewhere (a second session of the account, a game master):
    // each edit, a kind and a name as the 2/49 request has them, applies as the player's own would,
    // and the player hears its 4/49, in order.
    std::vector<SocialDelivery> editLists(int32_t player,
                                          const std::vector<std::pair<uint8_t, std::string>>& edits);

    const SocialPlayer* player(int32_t id) const;
    const SocialParty* partyOf(int32_t id) const;
    bool inDuel(int32_t id) const;
    // `a` and `b` stand on the two sides of one running duel and `b` has not fallen in it.
    bool duelOpponents(int32_t a, int32_t b) const;

private:
    struct Duel {
        std::vector<int32_t> sideA, sideB;  // A challenged, B accepted
        std::vector<int32_t> fallen;
    };

    SocialPlayer* find(int32_t id);
    std::vector<int32_t> sideOf(int32_t id) const;
    std::vector<int32_t> everyone() const;
    Bytes reply56(uint16_t type, uint8_t result, uint8_t reason, uint8_t kind, int32_t first, int32_t second,
                  const std::vector<int32_t>& members, int32_t at52, int32_t partyId = 0,
                  uint8_t at48 = 0) const;
    void memberValues(std::vector<SocialDelivery>& out, int32_t partyId) const;

    std::vector<SocialDelivery> invite(SocialPlayer& from, uint8_t kind, int32_t other);
    std::vector<SocialDelivery> leave(SocialPlayer& from, uint8_t kind, int32_t other);
    std::vector<SocialDelivery> handOver(SocialPlayer& from, int32_t other);
    std::vector<SocialDelivery> duel(SocialPlayer& from, const Bytes& payload);
    std::vector<SocialDelivery> duelInfo(SocialPlayer& from, int32_t other);
    // The running duel with `a` and `b` on opposite sides, or the end.
    std::vector<Duel>::const_iterator duelAcross(int32_t a, int32_t b) const;
    // The duel ends with the result to both sides: side A lost, or side B.
    std::vector<SocialDelivery> finishDuel(std::vector<Duel>::const_iterator duel, bool aLost);
    std::vector<SocialDelivery> friendEdit(SocialPlayer& from, const Bytes& payload);
    std::vector<SocialDelivery> npcRequest(SocialPlayer& from, const Bytes& payload);
    // peerquests.cpp
    std::vector<SocialDelivery> questRequest(SocialPlayer& from, uint8_t kind, int32_t slot,
                                             int32_t npcActor);
    std::vector<SocialDelivery> joinUpdate(SocialPlayer& from);
    // A refused quest request (`why` its reason): the 4/28 of result 0 that ends the client's wait,
    // and the server's line that tells the player.
    std::vector<SocialDelivery> questRefusal(const SocialPlayer& p, uint8_t kind, int32_t value,
                                             uint8_t why) const;
    std::vector<SocialDelivery> countTargets(SocialPlayer& p, bool items, int32_t id, int32_t count);
    // 5/11 and what the experience reaches: the next stage, or the next level with its points and
    // skill.
    std::vector<SocialDelivery> gainExperience(SocialPlayer& p, int32_t experience);
    SocialDelivery questUpdate(const SocialPlayer& p, uint8_t state, int16_t quest,
                               int32_t karmaStage = 0) const;
    const PeerQuestNpc* npcOf(int32_t actorId) const;

    std::map<int32_t, SocialPlayer> players_;
    std::map<int32_t, SocialParty> parties_;
    std::map<int32_t, int32_t> invitations_;                     // invitee -> inviter
    std::map<int32_t, std::pair<int32_t, uint8_t>> challenges_;  // challenged -> challenger, duel kind
    std::vector<Duel> duels_;
    std::map<int32_t, int16_t> skillCosts_;
    std::map<uint8_t, int32_t> levelSkills_;
    int32_t nextParty_ = 1;
    std::map<int16_t, PeerQuest> quests_;
    std::map<int32_t, PeerQuestNpc> questNpcs_;          // by table row
    std::map<int32_t, int32_t> npcRows_;                 // NPC actor -> table row
    std::map<int32_t, std::vector<int32_t>> stepItems_;  // player -> items of finished steps
};

}  // namespace TestServer
