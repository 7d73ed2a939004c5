/*
 * Plays the server's part in a fight: it keeps the pools of one player and of the monsters, and
 * turns requests into lists of sends and pauses. A skill use checks and takes its cost, builds one
 * entry for each target it accepts, sends the action and then the deaths and new values, and may
 * end with a monster striking back. Pools change while the steps are being built, not when they
 * are sent. Onlookers get a separate list without the caster's refusals and states. A dead player
 * can do nothing until revived, and fallen monsters wait for the respawn check.
 */
#include "tools/testserver/peercombat.h"

#include <algorithm>
#include <cstring>

namespace TestServer {

namespace {

constexpr uint8_t PLAYER = 1, MONSTER = 2;
constexpr uint8_t CODE_INNER_ART_ON = 200, CODE_LIGHTNESS_ON = 202;
constexpr int16_t KIND_INNER_ART = 6, KIND_LIGHTNESS = 7, KIND_TAMING = 18;
constexpr uint8_t HIT_NORMAL = 1, HIT_EFFECT_ONLY = 3;
constexpr int32_t DEFAULT_DAMAGE = 10;
constexpr uint8_t REVIVAL_KIND = 2;
// The skill action carries at most this many target entries (the client reads no more).
constexpr size_t ACTION_TARGETS_MAX = 30;

// The write helpers check no bounds, so a buffer must be sized before its fields are filled.
void combatPut16(Bytes& b, size_t at, int16_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8);
}
void combatPut32(Bytes& b, size_t at, int32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
}
void combatPutF(Bytes& b, size_t at, float v) {
    int32_t bits;
    std::memcpy(&bits, &v, 4);
    combatPut32(b, at, bits);
}
// Reads without a length check, so callers compare the size first.
int32_t combatGet32(const Bytes& b, size_t at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(b[at + static_cast<size_t>(i)]) << (8 * i);
    return static_cast<int32_t>(v);
}
// Unsigned, so that a count of 0xFFFF reads as 65535 and fails the length check instead of turning
// negative.
uint16_t combatGet16(const Bytes& b, size_t at) {
    return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}
// Subtracts in 32 bits and stops at 0: a pool of 20 losing 25 gives 0, not -5.
int16_t combatLoss(int16_t pool, int32_t amount) {
    const int32_t left = pool - amount;
    return static_cast<int16_t>(left < 0 ? 0 : left);
}

}  // namespace

// The body is a 20-byte head and 20 bytes a target, so two targets make 60 bytes. Bytes not
// written stay zero.
Bytes skillActionFrame(uint8_t casterType, int32_t casterId, uint8_t result, uint8_t castFlag,
                       int32_t skillId, uint8_t code, const std::vector<ActionEntry>& targets) {
    Bytes b(20 + 20 * targets.size(), 0);
    b[0] = casterType;
    combatPut32(b, 4, casterId);
    b[8] = result;
    b[9] = castFlag;
    combatPut32(b, 12, skillId);
    b[16] = code;
    // The count has one byte, so a caller must pass no more than 255 targets.
    b[19] = static_cast<uint8_t>(targets.size());
    for (size_t i = 0; i < targets.size(); ++i) {
        const size_t e = 20 + 20 * i;
        b[e] = targets[i].type;
        combatPut32(b, e + 4, targets[i].id);
        b[e + 8] = targets[i].hitKind;
        // Signed changes, not new totals: a blow passes its damage negated, a heal passes its gain
        // as it is.
        combatPut32(b, e + 12, targets[i].outer);
        combatPut32(b, e + 16, targets[i].inner);
    }
    return frameBytes(5, 52, b);
}

Bytes deathFrame(uint8_t type, int32_t id, int32_t kind) {
    Bytes b(12, 0);
    combatPut32(b, 0, type);
    combatPut32(b, 4, id);
    combatPut32(b, 8, kind);
    return frameBytes(5, 10, b);
}

// The same entry index sent again with remaining and value at 0 closes a state that an earlier
// frame opened.
Bytes stateEntryFrame(uint8_t type, int32_t id, int32_t index, int16_t stateId, int16_t remaining,
                      int16_t value) {
    Bytes b(32, 0);
    combatPut32(b, 0, type);
    combatPut32(b, 4, id);
    combatPut32(b, 8, index);
    combatPut16(b, 12, stateId);
    combatPut16(b, 14, remaining);
    combatPut16(b, 16, value);
    return frameBytes(5, 31, b);
}

// Outer and inner are the pools as they stand after the change, unlike the signed amounts of the
// action frame.
Bytes valuesFrame(uint8_t type, int32_t id, uint8_t capture, uint8_t fed, int32_t player, int16_t outer,
                  int16_t inner, int16_t vigor) {
    Bytes b(24, 0);
    b[0] = type;
    combatPut32(b, 4, id);
    b[10] = capture;
    b[11] = fed;
    combatPut32(b, 12, player);
    combatPut16(b, 16, outer);
    combatPut16(b, 18, inner);
    combatPut16(b, 20, vigor);
    return frameBytes(5, 53, b);
}

Bytes itemEffectFrame(uint8_t type, int32_t id, int32_t itemId) {
    Bytes b(12, 0);
    combatPut32(b, 0, type);
    combatPut32(b, 4, id);
    combatPut32(b, 8, itemId);
    return frameBytes(5, 13, b);
}

Bytes effectMessageFrame(int32_t playerId, int16_t kind) {
    Bytes b(24, 0);
    combatPut32(b, 0, PLAYER);
    combatPut32(b, 4, playerId);
    combatPut16(b, 14, kind);
    return frameBytes(5, 51, b);
}

Bytes revivalFrame(int16_t outer, int16_t inner, float x, float z) {
    Bytes b(32, 0);
    b[8] = REVIVAL_KIND;
    combatPut16(b, 12, outer);
    combatPut16(b, 16, inner);
    combatPutF(b, 24, x);
    combatPutF(b, 28, z);
    return frameBytes(4, 3, b);
}

// Registers a general skill under the default id, which is what an empty learned slot falls back
// to.
PeerCombat::PeerCombat() : monsters_(std::make_shared<std::map<int32_t, PeerFighter>>()) {
    PeerSkill general;
    general.id = DEFAULT_GENERAL_SKILL;
    general.kind = 5;
    general.damage = 25;
    addSkill(general);
    player_.type = PLAYER;
}

void PeerCombat::setPlayer(int32_t id, int16_t outer, int16_t inner, float reviveX, float reviveZ) {
    player_.id = id;
    player_.outer = player_.maxOuter = outer > 0 ? outer : 100;
    player_.inner = player_.maxInner = inner > 0 ? inner : 50;
    player_.dead = false;
    // A point given through setRevivalPoint outlasts later calls of this method.
    if (revivalPointSet_) return;
    reviveX_ = reviveX;
    reviveZ_ = reviveZ;
}

// The maxima are set first because the clamps below use them. Their floors of 1 and 0 keep each
// clamp's upper bound from falling under its lower one.
void PeerCombat::setPools(int16_t outer, int16_t inner, int16_t maxOuter, int16_t maxInner) {
    player_.maxOuter = std::max<int16_t>(maxOuter, 1);
    player_.maxInner = std::max<int16_t>(maxInner, 0);
    player_.outer = std::clamp<int16_t>(outer, 0, player_.maxOuter);
    player_.inner = std::clamp<int16_t>(inner, 0, player_.maxInner);
}

void PeerCombat::restore(int32_t outer, int32_t inner) {
    if (player_.dead) return;
    // The sum is taken in 64 bits so a huge gain cannot overflow, and a negative gain counts as 0.
    // A pool of 90 gaining 30 with a maximum of 100 ends at 100.
    auto grown = [](int16_t pool, int32_t gain, int16_t most) {
        return static_cast<int16_t>(std::clamp<int64_t>(int64_t{pool} + std::max(gain, 0), 0, most));
    };
    player_.outer = grown(player_.outer, outer, player_.maxOuter);
    player_.inner = grown(player_.inner, inner, player_.maxInner);
}

void PeerCombat::setRevivalPoint(float x, float z) {
    revivalPointSet_ = true;
    reviveX_ = x;
    reviveZ_ = z;
}

void PeerCombat::setLearnedSkills(const Bytes& block) {
    // Only the id of each 8-byte entry is used, so 12 bytes are enough for two skills. Slots past
    // the end of the block are reset to 0.
    for (size_t i = 0; i < 50; ++i) learned_[i] = 8 * i + 4 <= block.size() ? combatGet32(block, 8 * i) : 0;
}

// Creates the fighter the first time its id is asked for. The reference stays good when other
// monsters are added, as a map does not move its elements.
PeerFighter& PeerCombat::monster(int32_t id) {
    auto [it, added] = monsters_->try_emplace(id);
    if (added) {
        it->second.type = MONSTER;
        it->second.id = id;
    }
    return it->second;
}

// An empty slot or an index of 50 and above gives the default skill. A learned id that was never
// registered gives null, and the caller must supply a substitute.
const PeerSkill* PeerCombat::skillAt(uint8_t index) const {
    const int32_t id = index < 50 ? learned_[index] : 0;
    auto it = skills_.find(id != 0 ? id : DEFAULT_GENERAL_SKILL);
    return it == skills_.end() ? nullptr : &it->second;
}

std::vector<Step> PeerCombat::onUseSkill(const Bytes& p, std::vector<Step>* seenOut) {
    std::vector<Step> steps, seen;
    // What every player in view sees goes to both lists; the caster's own pools and states to it alone.
    auto shared = [&](Bytes frame) {
        seen.push_back(Step::send(frame));
        steps.push_back(Step::send(std::move(frame)));
    };
    // Moves both lists out, so it is called only as the return itself. Going through it on each
    // exit also means the onlookers' list is replaced even when the use does nothing.
    auto finish = [&] {
        if (seenOut) *seenOut = std::move(seen);
        return std::move(steps);
    };
    // Cleared before the first exit, so that it holds only the monsters struck by the latest
    // request.
    struck_.clear();
    if (p.size() < 20 || player_.dead) return finish();
    const uint8_t index = p[0], step = p[1];
    // The switches: 20 bytes with 200 (on) or 201 (off) where a use has its combo step.
    if (p.size() == 20 && (step == 200 || step == 201)) {
        const int32_t id = index < 50 ? learned_[index] : 0;
        auto kind = kinds_.find(id);
        auto it = skills_.find(id);
        // A kind recorded in kinds_ wins; the registered skill is asked only when there is none.
        const bool lightness = kind != kinds_.end()
                                   ? kind->second == KIND_LIGHTNESS
                                   : it != skills_.end() && it->second.kind == KIND_LIGHTNESS;
        const uint8_t base = lightness ? CODE_LIGHTNESS_ON : CODE_INNER_ART_ON;
        // The step's offset from 200 picks on or off: switching lightness off is 202 + 201 - 200 =
        // 203, and an inner art gives 200 or 201.
        shared(skillActionFrame(PLAYER, player_.id, 1, 0, id, static_cast<uint8_t>(base + step - 200), {}));
        return finish();
    }
    // Declared outside the branch because the skill reference may point at it until the end of the
    // method.
    PeerSkill fallback;
    const PeerSkill* found = skillAt(index);
    if (!found) {
        fallback.id = index < 50 ? learned_[index] : DEFAULT_GENERAL_SKILL;
        fallback.damage = DEFAULT_DAMAGE;
        found = &fallback;
    }
    const PeerSkill& skill = *found;
    if (skill.kind == KIND_INNER_ART) return finish();
    // Checked on each combo step, even those that cost nothing. A cost equal to the pool is
    // allowed, and the refusal goes to the caster alone.
    if (skill.costOuter > player_.outer || skill.costInner > player_.inner) {
        steps.push_back(Step::send(skillActionFrame(PLAYER, player_.id, 0, 0, skill.id, 0, {})));
        return finish();
    }
    // Step 0 costs the caster its energy; later steps of a combo do not (and 202 plays as step 1).
    const uint8_t code = step == 0 ? 0 : step < 5 ? step : 1;
    if (code == 0) {
        player_.outer = combatLoss(player_.outer, skill.costOuter);
        player_.inner = combatLoss(player_.inner, skill.costInner);
    }

    const size_t players = combatGet16(p, 16), others = combatGet16(p, 18);
    // Keeps the id reads below inside the request: two players and one monster need 32 bytes.
    // Extra bytes are ignored.
    if (p.size() < 20 + 4 * (players + others)) return finish();
    std::vector<ActionEntry> entries;
    // Death and value frames wait here so that they go out after the action that caused them.
    std::vector<Bytes> after;
    std::vector<int32_t> hitMonsters;
    // Players come first and share the limit with the monsters: 28 players leave room for two
    // monsters.
    for (size_t i = 0; i < players && entries.size() < ACTION_TARGETS_MAX; ++i) {
        const int32_t id = combatGet32(p, 20 + 4 * i);
        std::optional<PlayerBlow> blow;
        // Without a callback, or with a taming skill, a player takes no harm and is listed as
        // effect only. The same happens when the callback returns no blow.
        if (playerBlows_ && skill.kind != KIND_TAMING)
            blow = playerBlows_(id, skill.damage != 0 ? skill.damage : DEFAULT_DAMAGE);
        if (!blow) {
            entries.push_back({PLAYER, id, HIT_EFFECT_ONLY, 0, 0});
            continue;
        }
        // The loss shown is the one the callback reports, which may differ from the skill's
        // damage.
        entries.push_back({PLAYER, id, HIT_NORMAL, -blow->damage, 0});
        if (blow->fell) after.push_back(deathFrame(PLAYER, id, 0));
    }
    for (size_t i = 0; i < others && entries.size() < ACTION_TARGETS_MAX; ++i) {
        PeerFighter& m = monster(combatGet32(p, 20 + 4 * (players + i)));
        // The fallen take no entry. This also covers an id listed twice, when the first blow
        // already felled the monster.
        if (m.dead) continue;
        if (skill.kind == KIND_TAMING) {
            entries.push_back({MONSTER, m.id, HIT_EFFECT_ONLY, 0, 0});
            // Only a monster not yet captured changes hands, so a second taming shows its effect
            // but keeps the first tamer.
            if (m.tameable && m.capture == 0) {
                m.capture = 1;
                m.tamer = player_.id;
                after.push_back(valuesFrame(MONSTER, m.id, 1, 0, player_.id, m.outer, m.inner, 0));
            }
            continue;
        }
        const int32_t damage = skill.damage != 0 ? skill.damage : DEFAULT_DAMAGE;
        // The entry shows the full damage even when the pool holds less: 25 against a pool of 5
        // shows -25 and leaves 0.
        entries.push_back({MONSTER, m.id, HIT_NORMAL, -damage, 0});
        struck_.push_back(m.id);
        m.outer = combatLoss(m.outer, damage);
        if (m.outer == 0) {
            m.dead = true;
            ++m.falls;
            // The time is only noted here; the monster stays dead until respawnDue is called at or
            // after it.
            m.backAt = Clock::now() + std::chrono::milliseconds(RESPAWN_MS);
            after.push_back(deathFrame(MONSTER, m.id, 0));
        } else {
            // Only survivors are gathered, in the order of the request, so the front one is the
            // one to strike back.
            hitMonsters.push_back(m.id);
            after.push_back(valuesFrame(MONSTER, m.id, m.capture, 0, 0, m.outer, m.inner, 0));
        }
    }
    shared(skillActionFrame(PLAYER, player_.id, 1, 0, skill.id, code, entries));
    for (Bytes& frame : after) shared(std::move(frame));

    if (skill.buffState != 0) {
        const int32_t entry = nextBuffEntry_;
        // Entry numbers run from 0 to 9 and start over, so an eleventh buff reuses the number of
        // the first.
        nextBuffEntry_ = (nextBuffEntry_ + 1) % 10;
        // Whole spans of 4000 ms plus one: a buff of 10000 ms gives 2 + 1 = 3.
        const int16_t ticks = static_cast<int16_t>(skill.buffMs / 4000 + 1);
        steps.push_back(Step::send(stateEntryFrame(PLAYER, player_.id, entry, skill.buffState, ticks, 1)));
        // This pause is in the caster's list only, so the onlookers' list is not held up by it.
        steps.push_back(Step::pause(skill.buffMs));
        steps.push_back(Step::send(stateEntryFrame(PLAYER, player_.id, entry, skill.buffState, 0, 0)));
    }
    // The first monster still standing strikes back.
    if (!hitMonsters.empty()) strikeBack(monster(hitMonsters.front()), steps, seen);
    return finish();
}

std::vector<Step> PeerCombat::onItemSkill(int32_t skillId, int16_t costOuter, int16_t costInner, int slot,
                                          int32_t heal, std::vector<Step>* seen) {
    if (player_.dead) return {};
    // The slot must fit the single byte it is written to, hence the limit of 255. A refusal takes
    // no cost and adds nothing to the onlookers' list.
    if (slot < 0 || slot > 255 || costOuter > player_.outer || costInner > player_.inner)
        return {Step::send(skillActionFrame(PLAYER, player_.id, 0, 0, skillId, 0, {}))};
    player_.outer = combatLoss(player_.outer, costOuter);
    player_.inner = combatLoss(player_.inner, costInner);
    // Worked out after the cost is paid, so the room it left counts: 90 of 100 with a cost of 10
    // and a heal of 50 gains 20, not 10.
    const auto gain = static_cast<int16_t>(std::clamp<int32_t>(heal, 0, player_.maxOuter - player_.outer));
    player_.outer = static_cast<int16_t>(player_.outer + gain);
    // The slot is patched in afterwards because skillActionFrame leaves that byte zero. The body
    // starts 8 bytes into the finished frame, which puts it at index 25.
    Bytes frame = skillActionFrame(PLAYER, player_.id, 1, 0, skillId, 0,
                                   {{PLAYER, player_.id, HIT_EFFECT_ONLY, gain, 0}});
    // Byte 17 of the action: the bag slot of the first item the use took.
    frame[8 + 17] = static_cast<uint8_t>(slot);
    // The onlookers' copy has to be taken before the frame is moved into the result.
    if (seen) seen->push_back(Step::send(frame));
    return {Step::send(std::move(frame))};
}

void PeerCombat::strikeBack(PeerFighter& m, std::vector<Step>& own, std::vector<Step>& seen) {
    auto both = [&](Step step) {
        seen.push_back(step);
        own.push_back(std::move(step));
    };
    // Both lists carry the pauses of a strike, so the caster and the onlookers see the same
    // timing.
    both(Step::pause(STRIKE_BACK_MS));
    const int32_t skill = m.skill != 0 ? m.skill : DEFAULT_GENERAL_SKILL;
    ++m.strikes;
    // With castEvery at 3, strikes 3, 6 and 9 show a cast and its wait before the blow. The test
    // for a positive value also prevents a division by zero.
    if (m.castEvery > 0 && m.strikes % m.castEvery == 0) {
        both(Step::send(skillActionFrame(MONSTER, m.id, 1, 1, skill, 0, {})));
        both(Step::pause(m.castMs));
    }
    both(Step::send(skillActionFrame(MONSTER, m.id, 1, 0, skill, 0,
                                     {{PLAYER, player_.id, HIT_NORMAL, -m.strikeDamage, 0}})));
    player_.outer = combatLoss(player_.outer, m.strikeDamage);
    // The death frame follows the blow in both lists, and the flag set here makes later uses
    // return nothing until the player is revived.
    if (player_.outer == 0) {
        player_.dead = true;
        both(Step::send(deathFrame(PLAYER, player_.id, 0)));
    }
}

PlayerBlow PeerCombat::takeBlow(int32_t damage) {
    PlayerBlow blow;
    if (player_.dead || damage <= 0) return blow;
    // Taken before the pool is lowered, so it reports what was really lost: a blow of 80 on a pool
    // of 30 reports 30 and a fall.
    blow.damage = std::min<int32_t>(damage, player_.outer);
    player_.outer = combatLoss(player_.outer, damage);
    blow.fell = player_.dead = player_.outer == 0;
    return blow;
}

// Brings back the monsters whose wait is over and returns their ids in ascending order. Clearing
// the dead flag means each fall is reported once.
std::vector<int32_t> PeerCombat::respawnDue(Clock::time_point now) {
    std::vector<int32_t> back;
    for (auto& [id, m] : *monsters_) {
        if (!m.dead || now < m.backAt) continue;
        m.dead = false;
        m.outer = m.maxOuter;
        // Capture and tamer are cleared so that a returned monster can be tamed afresh.
        m.capture = 0;
        m.tamer = 0;
        back.push_back(id);
    }
    return back;
}

// A living player gets an empty list and keeps its pools. Otherwise both pools are filled before
// the frame is built, since it carries their new values along with the stored revival point.
std::vector<Step> PeerCombat::onRevive() {
    if (!player_.dead) return {};
    player_.dead = false;
    player_.outer = player_.maxOuter;
    player_.inner = player_.maxInner;
    return {Step::send(revivalFrame(player_.outer, player_.inner, reviveX_, reviveZ_))};
}

}  // namespace TestServer
