#pragma once
// The peer's fighting rules, apart from any socket: a skill request (2/52) answered by the skill
// action (5/52) with a fixed damage per skill and the skill's costs on its targets; monsters that
// strike back (a casting one first shows its cast), die (5/10) and come back after a while; a player
// who dies and returns through 2/3 -> 4/3 at the revival point; buff skills whose state entry (5/31)
// runs out; the values of a tamed monster (5/53); the inner-art and lightness switches echoed.
// One PeerCombat stands for one connection's player; its copies share the monsters, so a monster
// felled by one player is down for all of them until it comes back. The game peer feeds it the
// requests, plays the steps it returns and passes on what the players in view see.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "tools/testserver/testserver.h"

namespace TestServer {

struct PeerSkill {
    int32_t id = 0;
    int16_t kind = 2;  // 1 cast, 6 inner art, 7 lightness, 18 taming
    int16_t costOuter = 0, costInner = 0;
    int32_t damage = 0;
    // A buff: the state entry it gives the caster and how long it runs (ms); 0 for none.
    int16_t buffState = 0;
    uint32_t buffMs = 0;
};

struct PeerFighter {
    uint8_t type = 2;
    int32_t id = 0;
    int16_t outer = 100, inner = 50, maxOuter = 100, maxInner = 50;
    bool dead = false;
    // Monsters: every `castEvery`-th strike back is a cast of `skill` (0: never); tameable ones
    // change hands with a taming skill.
    int32_t skill = 0;
    int castEvery = 0;
    int strikes = 0;
    int32_t strikeDamage = 10;
    // How long its cast runs before the hit lands.
    uint32_t castMs = 800;
    bool tameable = false;
    uint8_t capture = 0;
    int32_t tamer = 0;
    // How many times it fell, and when the fallen one comes back.
    int falls = 0;
    std::chrono::steady_clock::time_point backAt{};
};

// A blow on another player: what it took and whether the player fell.
struct PlayerBlow {
    int32_t damage = 0;
    bool fell = false;
};

class PeerCombat {
public:
    static constexpr int32_t DEFAULT_GENERAL_SKILL = 121100050;
    static constexpr uint32_t STRIKE_BACK_MS = 300;
    static constexpr uint32_t RESPAWN_MS = 1500;

    using Clock = std::chrono::steady_clock;

    PeerCombat();

    void addSkill(const PeerSkill& skill) { skills_[skill.id] = skill; }
    // The kinds of the skill table (id to kind): a switch answers by its skill's own kind, inner art
    // or lightness, whatever the fighting table above holds.
    void setSkillKinds(std::map<int32_t, int16_t> kinds) { kinds_ = std::move(kinds); }
    // Decides a skill's blow on another player (its actor id and the skill's damage): the blow that
    // landed, or nothing for a player the caster may not hurt (shown as an effect only).
    using PlayerBlows = std::function<std::optional<PlayerBlow>(int32_t target, int32_t damage)>;
    void setPlayerBlows(PlayerBlows blows) { playerBlows_ = std::move(blows); }
    // This player takes another player's blow: its outer energy drops, to a fall at 0.
    PlayerBlow takeBlow(int32_t damage);
    void setPlayer(int32_t id, int16_t outer, int16_t inner, float reviveX, float reviveZ);
    // The player's pools and their maxima as kept (an entry below full, a level's answer); each pool
    // stays within 0 and its maximum.
    void setPools(int16_t outer, int16_t inner, int16_t maxOuter, int16_t maxInner);
    // A grant the player was answered (a potion) adds to its pools within their maxima; a fallen
    // player takes none.
    void restore(int32_t outer, int32_t inner);
    // Every player of these rules and of their later copies returns here after a death, whatever
    // place its entry gave.
    void setRevivalPoint(float x, float z);
    // The learned-skill list of the world entry (50 entries of 8 bytes, skill id first).
    void setLearnedSkills(const Bytes& block);
    // One learned entry changed (a skill book).
    void setLearned(int index, int32_t skillId) {
        if (index >= 0 && index < 50) learned_[index] = skillId;
    }
    // The monster of the shared table, made on first use.
    PeerFighter& monster(int32_t id);

    // The answers to a request of the player, in order (sends and pauses). `seen`, when given,
    // receives what the other players in view see of it: the skill actions and deaths, with the
    // same pauses between them, so that their screens keep the attacker's pace.
    std::vector<Step> onUseSkill(const Bytes& payload, std::vector<Step>* seen = nullptr);
    // The use of a skill that takes an item from the bag (the healing art's potion): the 5/52 names
    // the bag slot the item came from (-1: none was there, the use fails) and heals the caster by
    // `heal` within its maximum, after the use's costs.
    std::vector<Step> onItemSkill(int32_t skillId, int16_t costOuter, int16_t costInner, int slot,
                                  int32_t heal, std::vector<Step>* seen = nullptr);
    std::vector<Step> onRevive();
    // The fallen monsters whose time has come stand up whole (RESPAWN_MS after their fall); their
    // ids, for the world to show them at home.
    std::vector<int32_t> respawnDue(Clock::time_point now);

    const PeerFighter& player() const { return player_; }
    // The monsters the last skill use struck (its blows landed on them, falls included).
    const std::vector<int32_t>& struck() const { return struck_; }
    float reviveX() const { return reviveX_; }
    float reviveZ() const { return reviveZ_; }
    const std::map<int32_t, PeerFighter>& monsters() const { return *monsters_; }

private:
    const PeerSkill* skillAt(uint8_t index) const;
    void strikeBack(PeerFighter& monster, std::vector<Step>& own, std::vector<Step>& seen);

    std::map<int32_t, PeerSkill> skills_;
    std::map<int32_t, int16_t> kinds_;
    PlayerBlows playerBlows_;
    // Shared by the copies: every connection's rules fight the same monsters.
    std::shared_ptr<std::map<int32_t, PeerFighter>> monsters_;
    PeerFighter player_;
    float reviveX_ = 0.0f, reviveZ_ = 0.0f;
    bool revivalPointSet_ = false;
    int32_t learned_[50] = {};
    int nextBuffEntry_ = 0;
    std::vector<int32_t> struck_;
};

// The frames, written apart from the client.
struct ActionEntry {
    uint8_t type;
    int32_t id;
    uint8_t hitKind;
    int32_t outer, inner;
};
Bytes skillActionFrame(uint8_t casterType, int32_t casterId, uint8_t result, uint8_t castFlag,
                       int32_t skillId, uint8_t code, const std::vector<ActionEntry>& targets);
Bytes deathFrame(uint8_t type, int32_t id, int32_t kind);
Bytes stateEntryFrame(uint8_t type, int32_t id, int32_t index, int16_t stateId, int16_t remaining,
                      int16_t value);
Bytes valuesFrame(uint8_t type, int32_t id, uint8_t capture, uint8_t fed, int32_t player, int16_t outer,
                  int16_t inner, int16_t vigor);
Bytes itemEffectFrame(uint8_t type, int32_t id, int32_t itemId);
Bytes effectMessageFrame(int32_t playerId, int16_t kind);
Bytes revivalFrame(int16_t outer, int16_t inner, float x, float z);

}  // namespace TestServer
