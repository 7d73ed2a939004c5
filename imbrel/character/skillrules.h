#pragma once
// The arithmetic of an actor's skills, hits and states, apart from the actor: which skill ids a
// gender plays, when the hits of a skill land and what each shows, how state entries count down and
// where companions stand. The actor's operations call these; tests call them directly.
//
// Hit indexes, energies, classes and state values are server values: every formula takes them as they
// come and answers "nothing" (0, no hits) where they leave their tables.
#include <cstdint>
#include <vector>

#include "vantrel/scene/vmath.h"

class SkillData;

namespace SkillRules {

// Skill kinds with their own rules here.
constexpr int16_t KIND_STRIKE = 1;  // a cast of it lands with hit index 2; hits use their pair
constexpr int16_t KIND_GENERAL = 5;
// Hit kinds of an action's target record.
constexpr int HIT_MISS = 0, HIT_NORMAL = 1, HIT_CRITICAL = 2, HIT_EFFECT_ONLY = 3;
// The hit index the action packets give a companions' attack before they share it out.
constexpr int COMPANION_ATTACK = 204;
// A cast of a kind-1 skill lands with this hit index.
constexpr int CAST_LANDING_INDEX = 2;
// The skill lists' entries that the hit index chooses from.
constexpr int LIST_ENTRIES = 5;
// A hit time counts when it lies above this (seconds).
constexpr float MIN_HIT_TIME = 0.001f;
// Hit times used when the pair rule does not apply.
constexpr int FULL_HIT_TIMES = 7;

// A skill's motion or effect id v for gender g: the millions digit replaced by g,
// (10 x (v div 10^7) + g) x 10^6 + v mod 10^6. 0 stays 0 (no effect); 0 too outside int32.
int32_t genderSkillId(int64_t id, int64_t gender);

// When each hit of a skill lands, in seconds. Players and NPCs striking with a skill of kind 1 or 5
// use the hit index's pair of entries (2i, 2i + 1), every other attack the first seven. The hits are
// the leading entries above 0.001 s; with none there is still one hit, at once, so the whole change
// shows (a split by zero hits would divide by zero). Never empty.
std::vector<float> hitTimes(const SkillData& skill, int hitIndex, bool attackerIsCharacter);

// Hit i's share of `total` over `hits` hits: the quotient (towards zero) for every hit but the last,
// which takes the rest. Hits below 1 count as one.
int32_t hitShare(int32_t total, int hits, int i);

// The damage number's style for a hit kind and the skill's kind; -1 when the kind shows no number.
int damageStyle(int hitKind, int16_t skillKind);

// A state entry's time after one 4-second tick: a running state counts down to 1 and stays there, a
// negative one becomes 0.
int16_t tickedStateTime(int16_t time);

// Companions from state 58's value v: count = v div 10000 (1 to 3 in use), monster number v mod 10000.
int companionCount(int32_t value);
int32_t companionMonster(int32_t value);
// The monster id a companion's record takes: m + 30000 for owner class 3, m + 31000 for class 4, else 0.
int32_t companionClass(int64_t ownerClass, int64_t monsterNumber);
// Companion i's place around a point: distance d at i x 120 degrees (x by sine, z by cosine).
Vantrel::Vec3 companionOffset(int index, float distance);

// The outer and inner energy after a hit's changes, each kept within 0 and the largest 16-bit value
// the record's fields hold. With the local player's passive 42, a loss no larger than the inner energy
// is taken from the inner energy instead.
struct Energies {
    int16_t outer = 0;
    int16_t inner = 0;
};
Energies applyEnergyChange(Energies now, int32_t outerChange, int32_t innerChange, bool innerShield);

}  // namespace SkillRules
