#pragma once
// What the characters ask of the effects subsystem: effects that follow an actor, the plain effects
// of a template, damage numbers, the per-species flinch entries, the state-effect table and the joint
// effects of monsters and items. The effect manager installs itself when the loading screen has
// read its data (EffectManager::init); before that, and in tests that install nothing, NoEffectManager
// answers: every spawn is refused and every stop, number and joint effect does nothing. Delayed
// effects always go to the delayed-command queue.
#include <cstdint>

#include "vantrel/scene/vmath.h"

// One line of the special-move table: what an actor of the species plays when it flinches.
struct SkillEffectEntry {
    int32_t speciesId = 0;
    // Played as a delayed effect at the actor; the same id serves as its hit sound.
    int32_t commandArgument = 0;
    int32_t motionId = 0;
};

// An effect that follows its owner; its travelling layers fly towards the target. Id 0 with type 0
// names no actor.
struct UserEffectSpawn {
    int32_t templateId = 0;
    int32_t ownerId = 0;
    uint8_t ownerType = 0;
    int32_t targetId = 0;
    uint8_t targetType = 0;
    uint32_t delayMs = 0;
    bool loop = false;
    float scale = 1.0f;
};

class EffectLink {
public:
    // The state-effect table's size: one template per state kind.
    static constexpr int STATE_EFFECT_COUNT = 59;
    // Queued by a flinch; the command handler consumes it.
    static constexpr int COMMAND_SPECIAL_MOVE = 2201;

    virtual ~EffectLink() = default;

    // False when the template is unknown.
    virtual bool spawnUserXEffect(const UserEffectSpawn& spawn) = 0;
    // A plain effect standing at a world position (the walk and ground-target markers). False when
    // the template is unknown.
    virtual bool spawnXEffect(int32_t templateId, const Vantrel::Vec3& position,
                              const Vantrel::Quaternion& rotation, uint32_t delayMs, bool loop,
                              float scale) = 0;
    virtual void stopUserXEffect(int32_t templateId, int32_t ownerId, uint8_t ownerType) = 0;
    // Plain effects of the template only (the click marker); actor-following ones play on.
    virtual void stopXEffects(int32_t templateId) = 0;
    // Null when the species has no entry.
    virtual const SkillEffectEntry* findSkillEffect(int speciesIndex) const = 0;
    // The template shown for a state kind 0-58 (0: none). Callers check the kind's range first.
    virtual int32_t stateEffectId(int stateKind) const = 0;
    virtual void spawnDamageNumber(int32_t value, int32_t actorId, uint8_t actorType, uint32_t delayMs,
                                   int style) = 0;
    // The floating miss text.
    virtual void spawnDamageText(int32_t actorId, uint8_t actorType, uint32_t delayMs) = 0;
    // Posts the command after the delay (the delayed-command queue).
    virtual void queueDelayedEffect(uint32_t delayMs, int command, int a1, int a2, int a3, int a4) = 0;

    virtual void spawnMobJointEffects(int speciesIndex, int32_t actorId, uint8_t actorType) = 0;
    virtual void stopMobJointEffects(int32_t actorId, uint8_t actorType) = 0;
    virtual void spawnItemJointEffects(int32_t itemId, int32_t actorId, uint8_t actorType) = 0;
    virtual void stopItemJointEffects(int32_t actorId, uint8_t actorType) = 0;

    static EffectLink& current();
    // Null goes back to NoEffectManager. The caller keeps ownership.
    static void install(EffectLink* link);
};

// The answers before the effect manager has loaded: every spawn is refused, every stop, number and
// joint effect does nothing; delayed effects still go to the delayed-command queue.
class NoEffectManager : public EffectLink {
public:
    bool spawnUserXEffect(const UserEffectSpawn&) override { return false; }
    bool spawnXEffect(int32_t, const Vantrel::Vec3&, const Vantrel::Quaternion&, uint32_t, bool,
                      float) override {
        return false;
    }
    void stopUserXEffect(int32_t, int32_t, uint8_t) override {}
    void stopXEffects(int32_t) override {}
    const SkillEffectEntry* findSkillEffect(int) const override { return nullptr; }
    int32_t stateEffectId(int) const override { return 0; }
    void spawnDamageNumber(int32_t, int32_t, uint8_t, uint32_t, int) override {}
    void spawnDamageText(int32_t, uint8_t, uint32_t) override {}
    void queueDelayedEffect(uint32_t delayMs, int command, int a1, int a2, int a3, int a4) override;
    void spawnMobJointEffects(int, int32_t, uint8_t) override {}
    void stopMobJointEffects(int32_t, uint8_t) override {}
    void spawnItemJointEffects(int32_t, int32_t, uint8_t) override {}
    void stopItemJointEffects(int32_t, uint8_t) override {}
};
