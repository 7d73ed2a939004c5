#pragma once
// Everything the client knows about the local player beyond the actor that draws it: a copy of its
// information record, base stats, storage, quests, bag, money, quick slots, learned skills with their
// cooldowns, passive values, following. Packet handlers write it; windows, rules and formulas read it.
// Main thread only.
//
// The store, bag and learned-skill blocks are copied whole from server records, so their layouts are
// fixed to the byte and checked below; every other field is the client's own.
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "imbrel/data/charinfo.h"

class Actor;

// Whether the region the player stands in lets players of different alignments fight (kind 2).
bool isRivalRegion();

// What the player data needs of the local player's actor. The actor implements it; tests give fakes.
class PlayerActorLink {
public:
    virtual ~PlayerActorLink() = default;
    virtual bool canAct() const = 0;
    virtual bool actionQueueEmpty() const = 0;
    // The actor's own copy of its information record.
    virtual CharInfo& info() = 0;
};

// A bag or storage slot: a word, the row and column of the item's first cell, item id (0 = empty), count.
struct ItemSlot {
    uint8_t word[2];
    uint8_t row;
    uint8_t column;
    int32_t itemId;
    int32_t count;
};
static_assert(sizeof(ItemSlot) == 12 && std::is_trivially_copyable_v<ItemSlot>);

// kind 0 empty, 1 bag item (value = bag slot), 2-4 skills (value = learned-skill index), 5 emote.
struct QuickSlotLink {
    uint8_t kind;
    uint8_t value;
};
static_assert(sizeof(QuickSlotLink) == 2);

struct PlayerStoreBlock {
    static constexpr int STORAGE_SLOTS = 60;
    static constexpr int QUEST_SLOTS = 6;
    static constexpr int PROGRESS_BYTES = 52;
    uint32_t first;
    ItemSlot storage[STORAGE_SLOTS];
    uint8_t spare[800];
    int16_t heldQuests[QUEST_SLOTS];       // 0 = free
    int16_t completedQuests[QUEST_SLOTS];  // not offered again
    uint8_t questProgress[PROGRESS_BYTES];
    int32_t karmaStage;
};
static_assert(sizeof(PlayerStoreBlock) == 1604 && std::is_trivially_copyable_v<PlayerStoreBlock>);
static_assert(offsetof(PlayerStoreBlock, heldQuests) == 1524 &&
              offsetof(PlayerStoreBlock, karmaStage) == 1600);

struct PlayerBagBlock {
    static constexpr int BAG_SLOTS = 120;
    static constexpr int QUICK_SLOTS = 21;
    ItemSlot bag[BAG_SLOTS];
    int32_t money;  // copper
    uint8_t beforeQuickSlots;
    QuickSlotLink quickSlots[QUICK_SLOTS];
    uint32_t afterQuickSlots[3];
};
static_assert(sizeof(PlayerBagBlock) == 1500 && std::is_trivially_copyable_v<PlayerBagBlock>);
static_assert(offsetof(PlayerBagBlock, money) == 1440 && offsetof(PlayerBagBlock, afterQuickSlots) == 1488);

struct LearnedSkill {
    int32_t skillId;  // 0 = empty
    int16_t value;    // sent with the skill; 0 = not complete
    uint8_t spare[2];
};
static constexpr int LEARNED_SKILL_COUNT = 50;
using LearnedSkillBlock = LearnedSkill[LEARNED_SKILL_COUNT];
static_assert(sizeof(LearnedSkillBlock) == 400 && std::is_trivially_copyable_v<LearnedSkill>);

// The value at byte 4 is the one the learned passive skills raise and every reader (the stat effects,
// the energy refunds, the inner shield, the skill range and the passive icons) adds; the client
// never writes the pair of bytes before it.
struct PassiveSkill {
    int16_t index;  // its own position
    uint8_t unused[2];
    int16_t value;  // raisePassiveSkill keeps the highest value here
    uint8_t extra[2];
};
static_assert(sizeof(PassiveSkill) == 8 && offsetof(PassiveSkill, value) == 4);

class PlayerData {
public:
    static constexpr int PASSIVE_COUNT = 59;
    static constexpr uint32_t NO_TARGET_TYPE = 1;

    static PlayerData& instance();
    // A fresh object as construction leaves it (tests build their own beside the singleton).
    PlayerData();

    // The own actor: null until the player is in the world. Not owned.
    PlayerActorLink* actor = nullptr;
    uint8_t requestInFlight = 0;
    // Where the server last confirmed the player (4/2); re-entry rebuilds the world there.
    float confirmedX = 0.0f;
    float confirmedZ = 0.0f;
    uint8_t worldEntryByte = 0;
    uint8_t placed = 1;
    uint8_t stepCounter = 0;
    uint8_t movesSinceCorrection = 0;
    uint8_t arrivalHold = 0;

    uint8_t following = 0;
    uint32_t followTargetId = 0;
    uint8_t followTargetType = NO_TARGET_TYPE;
    uint8_t stateByte = 0;

    CharInfo info;

    struct Stats {
        int16_t str, dex, vital, inte, agil;
        int16_t vigor;
        uint8_t statByte;
        int32_t statValue;
        int16_t statPoints;
        int16_t skillValue;  // compared with the skills' requirements
    } stats{};

    PlayerStoreBlock store{};
    PlayerBagBlock bag{};
    // The item lifted from the bag while it rides on the mouse (the item rules' held item); drop and
    // destroy requests for it read this copy. Item id 0 when none.
    ItemSlot heldItem{};
    LearnedSkillBlock skills{};

    uint32_t cooldownDuration[LEARNED_SKILL_COUNT]{};
    uint32_t cooldownStart[LEARNED_SKILL_COUNT]{};
    uint32_t cooldownRemaining[LEARNED_SKILL_COUNT]{};
    uint32_t gatheringCounter = 0;
    // Set by a warp (talisman, quest): the player stands at a point the server did not walk it to.
    uint8_t warping = 0;
    uint32_t createdAt = 0;
    uint32_t pendingAction = 0;

    PassiveSkill passives[PASSIVE_COUNT]{};
    uint32_t worldEntryValues[2]{};

    // Clears the record copy, stats, store, bag with money and quick slots, learned skills, passives
    // (each given its index) and cooldowns. The flags, following and the own actor stay.
    void reset();

    // The 44-byte stat record of the character list: the five base stats, vigor, the stage counter,
    // the experience, the unspent stat and skill points (int16 at 0-10, byte 12, int32 16, int16 20
    // and 22); the rest of the record is not kept.
    static constexpr size_t STAT_RECORD_SIZE = 44;
    void setStatsFromRecord(const uint8_t* record);

    void setFollowTarget(uint32_t id, uint8_t type);
    void stopFollow();

    // Sets value and time of every state entry with this id, here and in the own actor's record.
    void setStateValues(int16_t id, int16_t value, int16_t time);
    // The entry 0-9 of the record copy holding state `id`, or -1.
    int findState(int16_t id) const;

    // Each learned skill the skill table knows gets its cooldown duration.
    void loadCooldownDurations();
    void updateCooldowns();
    // Out-of-range indexes (a quick-slot value) are logged and change nothing.
    void updateCooldown(int index);
    void startCooldown(int32_t skillId);
    int findSkillIndex(int32_t skillId) const;
    bool isSkillReady(int32_t skillId) const;

    // Indexes come from data files: outside 0-58 there is no entry (null) and nothing is raised.
    PassiveSkill* getPassiveSkill(int index);
    void raisePassiveSkill(int index, int16_t value);

    bool canAttackNow() const;
    bool canStartAutoAttack() const;

    // A waiting request counts as answered once the controller has not attacked for 5000 ms.
    static constexpr uint32_t ATTACK_REPLY_TIMEOUT_MS = 5000;
    void checkAutoAttackTimeout();
    // Every frame: while there is a target (or the automatic flag) and nothing waits, the controller
    // tries its skill on a living target; a target gone or dead is forgotten.
    void autoAttackStep();
    // Monsters always; players listed by the social mode 1, or of another non-zero alignment than the
    // own inside a rival region; nothing else, never the own actor.
    bool isValidTarget(const Actor* target) const;

private:
    void refreshCooldown(int index, uint32_t now);
};
