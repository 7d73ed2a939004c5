#pragma once
// The peer's fighting rules, apart from any socket: a skill request (2/52) answered by the skill
// action (5/52) with a fixed damage per skill and the skill's costs on its targets; monsters that
// strike back (a casting one first shows its cast), die (5/10) and come back after a while; a player
// who dies and returns through 2/3 -> 4/3 at the revival point; buff skills whose state entry (5/31)
// runs out; the values of a tamed monster (5/53); the inner-art and lightness switches echoed.
// The game peer feeds it the requests and plays the steps it returns.
#include <cstdint>
#include <functional>
#include <map>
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
    bool tameable = false;
    uint8_t capture = 0;
    int32_t tamer = 0;
};

class PeerCombat {
public:
    static constexpr int32_t DEFAULT_GENERAL_SKILL = 121100050;
    static constexpr uint32_t STRIKE_BACK_MS = 300;
    static constexpr uint32_t CAST_MS = 800;
    static constexpr uint32_t RESPAWN_MS = 1500;

    PeerCombat();

    void addSkill(const PeerSkill& skill) { skills_[skill.id] = skill; }
    void setPlayer(int32_t id, int16_t outer, int16_t inner, float reviveX, float reviveZ);
    // The learned-skill list of the world entry (50 entries of 8 bytes, skill id first).
    void setLearnedSkills(const Bytes& block);
    PeerFighter& monster(int32_t id);
    // How a monster that comes back is announced (the world's appear frame); none by default, and
    // the monster is whole again all the same.
    void setRespawnFrame(std::function<Bytes(const PeerFighter&)> frame) { respawnFrame_ = std::move(frame); }

    // The answers to a request of the player, in order (sends and pauses).
    std::vector<Step> onUseSkill(const Bytes& payload);
    std::vector<Step> onRevive();

    const PeerFighter& player() const { return player_; }
    const std::map<int32_t, PeerFighter>& monsters() const { return monsters_; }

private:
    const PeerSkill* skillAt(uint8_t index) const;
    std::vector<Step> strikeBack(PeerFighter& monster);

    std::map<int32_t, PeerSkill> skills_;
    std::map<int32_t, PeerFighter> monsters_;
    PeerFighter player_;
    float reviveX_ = 0.0f, reviveZ_ = 0.0f;
    int32_t learned_[50] = {};
    int nextBuffEntry_ = 0;
    std::function<Bytes(const PeerFighter&)> respawnFrame_;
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
