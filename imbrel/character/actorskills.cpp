// An actor's combat: the queue of skill actions the server reports, casting, the hits it takes, its
// state entries and a player's companions. The arithmetic lives in skillrules; this file decides what
// plays and where it goes.
#include <algorithm>

#include "imbrel/character/actor.h"
#include "imbrel/character/actormap.h"
#include "imbrel/character/actorworld.h"
#include "imbrel/character/attackrules.h"
#include "imbrel/character/chardata.h"
#include "imbrel/character/menulinks.h"
#include "imbrel/character/partygauges.h"
#include "imbrel/character/skillrules.h"
#include "imbrel/data/mob.h"
#include "imbrel/data/skill.h"
#include "imbrel/data/tablecore.h"
#include "imbrel/effect/effectlink.h"
#include "imbrel/effect/swordlight.h"

using Vantrel::Vec3;

namespace {

// How fast another actor runs to finish its move before a queued action.
constexpr float CATCH_UP_SPEED_PLAYER = 4.5f;
constexpr float CATCH_UP_SPEED_OTHER = 2.25f;
// The local player's next skill waits this long after one it performed.
constexpr uint32_t SKILL_USE_GAP_MS = 800;
constexpr int32_t HIT_FLASH_MS = 1000;
// Companions stand this far from their owner, and run to this far from their owner's target.
constexpr float COMPANION_SPACING = 8.0f;
// The loops build a companion's type as TYPE_COMPANION_1 + i, so this limit bounds both how many
// are made and which types a removal looks for.
constexpr int MAX_COMPANIONS = 3;
constexpr int STATE_STYLE_DAMAGE = 5;
// The passive skill whose value lets the inner energy take the outer energy's losses.
constexpr int INNER_SHIELD_PASSIVE = 42;

// State ids with rules of their own.
constexpr int16_t STATE_OUTER_REGEN = 6, STATE_INNER_REGEN = 8, STATE_VIGOR_REGEN = 14;
constexpr int16_t STATE_HOLD_1 = 43, STATE_INVISIBLE = 44, STATE_SEE_INVISIBLE = 45, STATE_HOLD_2 = 46;
constexpr int16_t STATE_HIGHLIGHT = 47, STATE_PURGE = 48, STATE_HOLD_3 = 49, STATE_COMPANIONS = 58;

// Summon phases.
constexpr int32_t SUMMON_MAKE = 0, SUMMON_RETRY = 1, SUMMON_REST = 2, SUMMON_ATTACK = 3, SUMMON_REMOVE = 5;

// A range test, so the companion types must stay consecutive, with no other actor type numbered
// between them.
bool actorSkillsIsCompanionType(uint8_t type) {
    return type >= Actor::TYPE_COMPANION_1 && type <= Actor::TYPE_COMPANION_3;
}

// The state-effect table is indexed by the state's id, a server value: outside it nothing plays.
int32_t actorSkillsStateEffect(int16_t stateId) {
    if (stateId < 0 || stateId >= EffectLink::STATE_EFFECT_COUNT) return 0;
    return EffectLink::current().stateEffectId(stateId);
}

// A one-shot effect that follows `owner` and flies towards `target`.
void actorSkillsSpawnAimed(int32_t templateId, const Actor& owner, const Actor& target, float scale) {
    // 0 is what a skill's list reads when it has no effect at that entry or the index is past its
    // end, so callers pass the value on unchecked.
    if (templateId == 0) return;
    UserEffectSpawn spawn;
    spawn.templateId = templateId;
    spawn.ownerId = owner.getId();
    spawn.ownerType = owner.getType();
    spawn.targetId = target.getId();
    spawn.targetType = target.getType();
    spawn.scale = scale;
    EffectLink::current().spawnUserXEffect(spawn);
}

}  // namespace

// Starts at most one queued record per call. A record stays at the head while another actor is
// still finishing its move or a player is still in STATE_SKILL, and is tried again on a later
// call. Once taken, its hits are applied to the targets first and the attacker's own motion starts
// last.
void Actor::updateActionQueue() {
    if (actionQueue_.empty()) return;
    if (isMoving()) {
        if (!isLocalPlayer()) {
            // Finish the move quickly first; the action waits for a later frame.
            runFlag_ = 1;
            animationSpeed_ = type_ == TYPE_PLAYER ? CATCH_UP_SPEED_PLAYER : CATCH_UP_SPEED_OTHER;
            resetAction();
            startMoveAnimation();
            return;
        }
        // The local player does not run on to its destination: it stops where it stands, reports
        // that spot, and goes on to the queued action in the same call.
        sendMove(MOVE_STOP, position_.x, position_.z);
        resetAction();
        playIdle();
    }
    // Comes before the skill lookup and the wait below, so a record that is then dropped or held
    // back still puts the actor in battle mode.
    if (info_.battleMode() == 0) setBattleMode(1);

    // A reference into the queue, good only until pop_front; the log line reads the skill id
    // before the record is dropped.
    const QueuedAction& head = actionQueue_.front();
    const SkillData* skill = findSkill(head.skillId);
    if (!skill) {
        // An unknown skill plays nothing, but must not hold up every later action.
        tableLog("action of actor %d: skill %d not in the table\n", id_, head.skillId);
        actionQueue_.pop_front();
        return;
    }
    // Only players wait for the skill they are performing. For the other types the next record
    // starts over whatever is still playing.
    if (type_ == TYPE_PLAYER && actionState_ == STATE_SKILL) return;

    // Out of the queue before anything plays: the record is gone whatever the hits set off.
    QueuedAction action = std::move(actionQueue_.front());
    actionQueue_.pop_front();

    // Both flags at 1 mark the start of a cast: nobody is hit yet, so the targets are ignored and
    // the skill plays without one. cancelCast must run before castingSkill_ is cleared, because it
    // reads that pointer to find the effect to stop; playSkillAction then sets it to the new
    // skill.
    if (action.castFlagA == 1 && action.castFlagB == 1) {
        cancelCast();
        castingSkill_ = nullptr;
        playSkillAction(nullptr, skill, action.hitIndex, action.castFlagA, action.castFlagB,
                        SkillRules::HIT_NORMAL);
        return;
    }

    int hitIndex = action.hitIndex;
    // A strike that was being cast lands with its own list entry instead of the index in the
    // record. The test has to come before the cast is cancelled and castingSkill_ cleared, or it
    // could never match.
    if (actionState_ == STATE_CASTING && castingSkill_ == skill && skill->kind() == SkillRules::KIND_STRIKE)
        hitIndex = SkillRules::CAST_LANDING_INDEX;
    cancelCast();
    castingSkill_ = nullptr;
    // The targets are hit from last to first, so the record's first target is handled last. Each
    // is looked up by id and type when its turn comes, and one that is no longer there is skipped
    // without stopping the others.
    for (auto it = action.targets.rbegin(); it != action.targets.rend(); ++it) {
        if (Actor* target = world_->findActor(it->id, it->type))
            target->applyHit(this, skill, hitIndex, it->outerChange, it->innerChange, it->hitKind,
                             action.castFlagA, action.castFlagB);
    }
    // The skill is aimed at the first target alone, looked up again after the hits. If it is not
    // found, `first` stays null and the actor neither turns nor spawns the aimed effect, but the
    // hit kind still comes from the record, so a miss keeps its own sound.
    Actor* first = nullptr;
    int hitKind = SkillRules::HIT_NORMAL;
    if (!action.targets.empty()) {
        first = world_->findActor(action.targets.front().id, action.targets.front().type);
        hitKind = action.targets.front().hitKind;
    }
    playSkillAction(first, skill, hitIndex, action.castFlagA, action.castFlagB, hitKind);
}

// Plays the attacker's side only: trails, facing, aimed effect, cooldown, sound and motion. What
// the target suffers is applyHit's work. One index picks the entry from each of the skill's lists,
// and a null target is allowed.
void Actor::playSkillAction(Actor* target, const SkillData* skill, int hitIndex, uint8_t castFlagA,
                            uint8_t castFlagB, int hitKind) {
    if (!skill) return;
    // A hit index past the five-entry lists reads 0 from each of them: nothing plays.
    const size_t entry = hitIndex < 0 ? SkillData::LIST_COUNT : static_cast<size_t>(hitIndex);
    const bool player = type_ == TYPE_PLAYER;
    const int gender = info_.gender();

    for (Vantrel::GGeometry* geometry : trails_) {
        // trails_ holds geometry of a general type, so the cast picks out the sword lights;
        // anything else in it, null included, is passed over.
        if (auto* trail = dynamic_cast<SwordLightEffect*>(geometry)) trail->start();
    }
    if (target) {
        // Remembered as id and type, not as a pointer, because updateCompanions uses them later to
        // send the companions after this target, which may be gone by then.
        lastTargetId_ = target->id_;
        lastTargetType_ = target->type_;
        faceToward(target->position_);
        int32_t effect = skill->effect(entry);
        if (player) effect = SkillRules::genderSkillId(effect, gender);
        actorSkillsSpawnAimed(effect, *this, *target, skill->effectScale());
    }
    if (isLocalPlayer()) {
        PlayerData& data = world_->playerData();
        // Every skill the local player performs pushes the next use back, whatever its index or
        // kind: performed at 10000 ms, the next one is due at 10800.
        SkillUseLink::current().setNextUseTime(world_->now() + SKILL_USE_GAP_MS);
        // The cooldown starts with entry 0 alone, so the later entries of the same skill do not
        // start it again. General skills start none. A skill missing from the learned list still
        // gets its cooldown; only the menu refresh is skipped.
        if (hitIndex == 0 && skill->kind() != SkillRules::KIND_GENERAL) {
            const int learned = data.findSkillIndex(skill->id());
            if (learned >= 0) MenuLink::current().refreshCooldowns(learned);
            data.startCooldown(skill->id());
        }
    }
    // A miss takes its sound from the skill's second list; the other hit kinds use the first.
    const int32_t sound = hitKind != SkillRules::HIT_MISS ? skill->sound1(entry) : skill->sound2(entry);
    if (sound > 0) world_->sounds().playAtActor(SOUND_SKILL, sound, this, false);

    resetAction();
    int32_t motion = skill->motion(entry);
    if (player) motion = SkillRules::genderSkillId(motion, gender);
    // False in three cases: no mixer, no motion at this entry, or a motion the mixer cannot start.
    // All three need the fallback below, but only the last is worth a log line.
    const bool started = mixer_ && motion != 0 && mixer_->executeAction(motion, 0.0f, 0.0f, 0.0f);
    // The state has to be set before the fallback calls finishActions. Set afterwards, it would
    // overwrite the state that call had just moved the actor into.
    actionState_ = STATE_SKILL;
    if (castFlagA == 1 && castFlagB == 1) {
        actionState_ = STATE_CASTING;
        castingSkill_ = skill;
    }
    if (!started) {
        // Only the end of the skill's motion takes the actor out of the skill state; without one it
        // would stand there for good, its queue held and (the local player) every later skill
        // refused. The motion ends at once instead: idle, the queue's next record or the cast loop.
        if (motion != 0) tableLog("actor %d: skill %d's motion %d is not loaded\n", id_, skill->id(), motion);
        finishActions(mixer_.get());
    }
}

// Plays the skill at once, past the queue. With both cast flags 0 it does not begin a cast, and
// the target's energies are left alone.
void Actor::useSkillOn(Actor* target, const SkillData* skill, int hitIndex) {
    playSkillAction(target, skill, hitIndex, 0, 0, SkillRules::HIT_NORMAL);
}

// Entry 1 of the skill's lists describes the loop: its motion, its second sound and its effect. A
// dead actor shows as dead and one with no casting skill goes idle, so this can be called without
// checking either first.
void Actor::playCastLoop() {
    ground();
    animationSpeed_ = IDLE_ANIMATION_SPEED;
    if (lifeless()) {
        showDead();
        return;
    }
    if (!castingSkill_) {
        resetAction();
        playIdle();
        return;
    }
    const int gender = info_.gender();
    const int32_t motion = SkillRules::genderSkillId(castingSkill_->motion(1), gender);
    if (motion != 0) playCycle(motion);
    // castingSound_ is the only handle to the held sound. The old one must stop before the handle
    // is replaced, or nothing could stop it later.
    stopHeldSound(castingSound_);
    const int32_t sound = castingSkill_->sound2(1);
    if (sound > 0) castingSound_ = world_->sounds().playAtActor(SOUND_SKILL, sound, this, true);
    const int32_t effect = SkillRules::genderSkillId(castingSkill_->effect(1), gender);
    startOwnEffect(effect, true);
    actionState_ = STATE_CASTING;
}

// Ends the sound and effect of a cast but leaves castingSkill_ set; updateActionQueue clears it
// right after each call. The grounding and the animation speed are reset even when nothing was
// being cast.
void Actor::cancelCast() {
    ground();
    animationSpeed_ = IDLE_ANIMATION_SPEED;
    if (lifeless()) showDead();
    if (!castingSkill_) return;
    stopHeldSound(castingSound_);
    // Must work out the same id as playCastLoop, from entry 1 and the actor's gender, or the
    // loop's effect would go on playing.
    const int32_t effect = SkillRules::genderSkillId(castingSkill_->effect(1), info_.gender());
    stopOwnEffect(effect);
}

// Runs on the actor that is hit. The hit kind decides what is shown, while the energies change for
// every kind by the full amounts, once, however many hits the skill is split into.
void Actor::applyHit(Actor* attacker, const SkillData* skill, int hitIndex, int32_t outerChange,
                     int32_t innerChange, int hitKind, uint8_t castFlagA, uint8_t castFlagB) {
    (void)castFlagA;
    (void)castFlagB;
    if (!attacker || !skill) return;
    lastAttackerId_ = attacker->id_;
    const bool attackerIsCharacter = attacker->type_ == TYPE_PLAYER || attacker->type_ == TYPE_NPC;
    // One start time in seconds for each hit of this entry. They become milliseconds for the
    // numbers and texts, so 0.25 gives 250. An empty list shows neither, but the energies still
    // change.
    const std::vector<float> times = SkillRules::hitTimes(*skill, hitIndex, attackerIsCharacter);
    const int hits = static_cast<int>(times.size());
    EffectLink& effects = EffectLink::current();

    // The effect sits on the actor that was hit and points back at the attacker. The gender
    // variant follows the attacker, whose skill it is.
    auto showHitEffect = [&] {
        const size_t entry = hitIndex < 0 ? SkillData::LIST_COUNT : static_cast<size_t>(hitIndex);
        int32_t effect = skill->hitEffect(entry);
        if (attacker->type_ == TYPE_PLAYER)
            effect = SkillRules::genderSkillId(effect, attacker->info_.gender());
        actorSkillsSpawnAimed(effect, *this, *attacker, skill->effectScale());
    };

    if (hitKind == SkillRules::HIT_NORMAL || hitKind == SkillRules::HIT_CRITICAL) {
        hitFlash_ = HIT_FLASH_MS;
        // A hit breaks a living player's inner art. The skill id is handed to setInnerArt before
        // it is cleared, and both happen before `flinches` reads it, so the same hit can already
        // make the player flinch.
        if (type_ == TYPE_PLAYER && !lifeless() &&
            (actionState_ == STATE_INNER_ART || info_.innerArtSkill() != 0)) {
            setInnerArt(false, info_.innerArtSkill());
            info_.setInnerArtSkill(0);
        }
        // A hit stops the local player's walk. The stop is sent with the previous position, and
        // the position and move target are set back to it, so that the server and the actor agree
        // on the place. The action waiting on the walk is dropped.
        if (isLocalPlayer() && isMoving()) {
            sendMove(MOVE_STOP, previousPosition_.x, previousPosition_.z);
            moveTarget_ = previousPosition_;
            position_ = previousPosition_;
            world_->playerData().pendingAction = 0;
        }
        // Only a loss of outer energy makes an actor flinch, so healing or a change to inner
        // energy alone does not. NPCs never do, and a player performing a skill or an inner art is
        // not interrupted.
        const bool flinches =
            outerChange < 0 && !isMoving() &&
            (type_ == TYPE_MONSTER || actorSkillsIsCompanionType(type_) ||
             (type_ == TYPE_PLAYER && info_.innerArtSkill() == 0 && actionState_ != STATE_SKILL));
        // Done once ahead of the loop. Each pass adds a reaction with its own delay, and a reset
        // inside the loop would throw away those of the earlier hits.
        if (flinches) resetAction();
        const int style = SkillRules::damageStyle(hitKind, skill->kind());
        for (int i = 0; i < hits; ++i) {
            if (flinches) {
                if (info_.battleMode() != 1) setBattleMode(1);
                playHitReaction(0.0f, 0.0f, times[i]);
            }
            effects.spawnDamageNumber(SkillRules::hitShare(outerChange, hits, i), id_, type_,
                                      static_cast<uint32_t>(times[i] * 1000.0f), style);
        }
        showHitEffect();
    } else if (hitKind == SkillRules::HIT_MISS) {
        // A miss shows one text per hit time, so a skill that strikes three times shows three.
        for (float t : times) effects.spawnDamageText(id_, type_, static_cast<uint32_t>(t * 1000.0f));
    } else if (hitKind == SkillRules::HIT_EFFECT_ONLY) {
        showHitEffect();
    }

    const SkillRules::Energies before{info_.outer(), info_.inner()};
    SkillRules::Energies after = SkillRules::applyEnergyChange(before, outerChange, innerChange, false);
    // The party window hears of the change before the local player's inner shield moves it.
    if (type_ == TYPE_PLAYER) PartyGaugeLink::current().setMemberGauges(id_, after.outer, after.inner);
    if (isLocalPlayer()) {
        PlayerData& data = world_->playerData();
        const PassiveSkill* shield = data.getPassiveSkill(INNER_SHIELD_PASSIVE);
        if (shield && shield->value != 0)
            after = SkillRules::applyEnergyChange(before, outerChange, innerChange, true);
        // The local player's energies are kept twice, in the player data and in the actor's own
        // info_. Both must get the same values, shield included.
        data.info.setOuter(after.outer);
        data.info.setInner(after.inner);
    }
    info_.setOuter(after.outer);
    info_.setInner(after.inner);

    // A critical hit adds the sound of the struck actor's own species, on top of the skill's.
    if (hitKind == SkillRules::HIT_CRITICAL) {
        const SkillEffectEntry* reaction = effects.findSkillEffect(species_);
        if (reaction && reaction->commandArgument > 0)
            world_->sounds().playAtActor(SOUND_SKILL, reaction->commandArgument, this, false);
    }
}

// Plays the reaction motion of the actor's species after startDelay seconds. The delayed effect is
// queued under the same delay, in milliseconds, even if the motion could not start. A dead actor
// does not react.
void Actor::playHitReaction(float fadeIn, float fadeOut, float startDelay) {
    if (lifeless()) return;
    EffectLink& effects = EffectLink::current();
    bool started = false;
    int32_t motion = 0;
    if (const SkillEffectEntry* reaction = effects.findSkillEffect(species_)) {
        motion = reaction->motionId;
        started = mixer_ && mixer_->executeAction(motion, fadeIn, fadeOut, startDelay);
        effects.queueDelayedEffect(static_cast<uint32_t>(startDelay * 1000.0f),
                                   EffectLink::COMMAND_SPECIAL_MOVE, reaction->commandArgument,
                                   static_cast<int>(position_.x), static_cast<int>(position_.z), 0);
    }
    actionState_ = STATE_FLINCH;
    // Only the end of the reaction motion takes the actor out of the flinch; the hit cleared its idle
    // cycle, so without a motion it would stand frozen until something else moved it. An earlier hit's
    // reaction still playing ends the flinch in its own time.
    if (!started && (!mixer_ || mixer_->actions().empty())) {
        if (motion > 0) tableLog("actor %d: hit reaction motion %d is not loaded\n", id_, motion);
        finishActions(mixer_.get());
    }
}

// Brings the actor in line with one state slot of info_, whether the state has just begun, been
// renewed or ended. A time of 0 or less counts as ended, and the same path then undoes what the
// state did.
void Actor::applyState(int entry) {
    // The entry index comes from a packet.
    if (entry < 0 || entry >= static_cast<int>(CharInfo::STATE_COUNT)) return;
    const size_t e = static_cast<size_t>(entry);
    const int16_t id = info_.stateId(e);
    const int16_t time = info_.stateTime(e);
    const int16_t value = info_.stateValue(e);
    if (isLocalPlayer()) MenuLink::current().refreshStateIcons();
    const bool active = time > 0;

    if (const int32_t effect = actorSkillsStateEffect(id)) {
        // Stopping first keeps a renewed state from running its effect twice, and is all that an
        // ended state needs.
        stopOwnEffect(effect);
        if (active) startOwnEffect(effect, true);
    }

    // The held state is written after resetAction and playIdle so that neither can replace it.
    // actFlag_ at 0 is what keeps the actor from acting; the other branch gives it back.
    auto hold = [&](int32_t heldState) {
        if (active && !lifeless()) {
            resetAction();
            playIdle();
            actionState_ = heldState;
            actFlag_ = 0;
        } else {
            actFlag_ = 1;
            resetAction();
            playIdle();
        }
    };

    switch (id) {
        case STATE_HOLD_1:
            hold(STATE_HELD_43);
            break;
        case STATE_HOLD_2:
            hold(STATE_HELD_46);
            break;
        case STATE_HOLD_3:
            hold(STATE_HELD_49);
            break;
        case STATE_INVISIBLE:
            invisible_ = active ? 1 : 0;
            break;
        case STATE_SEE_INVISIBLE:
            if (isLocalPlayer()) seesInvisible_ = active ? 1 : 0;
            break;
        case STATE_HIGHLIGHT:
            highlighted_ = active ? 1 : 0;
            break;
        // Does its work whether or not its own time is above 0. It ends the first two holds and
        // the highlight but not the third hold, which goes on blocking the actor if it still has
        // time left.
        case STATE_PURGE: {
            for (int16_t purged : {STATE_HOLD_1, STATE_HOLD_2, STATE_HIGHLIGHT}) {
                stopOwnEffect(actorSkillsStateEffect(purged));
            }
            resetAction();
            playIdle();
            const bool local = isLocalPlayer();
            bool stillHeld = false;
            // A purged state may sit in any slot, so all are searched. The slot keeps its id and
            // value and loses only its time: hold 46 with 12 left becomes hold 46 with 0.
            for (size_t k = 0; k < CharInfo::STATE_COUNT; ++k) {
                const int16_t purged = info_.stateId(k);
                if (purged == STATE_HOLD_1 || purged == STATE_HOLD_2 || purged == STATE_HIGHLIGHT) {
                    info_.setState(k, purged, 0, info_.stateValue(k));
                    // The player's own copy, which the state icons show, loses them too.
                    CharInfo& own = world_->playerData().info;
                    if (local && own.stateId(k) == purged) own.setState(k, purged, 0, own.stateValue(k));
                } else if (purged == STATE_HOLD_3 && info_.stateTime(k) > 0 && !lifeless()) {
                    stillHeld = true;
                }
            }
            // The holds the purge ends no longer hold the actor: it may act again, as when their own
            // time runs out. Kept unable to act, a purged player stood idle and answered no input until
            // the next hold packet came.
            actFlag_ = stillHeld ? 0 : 1;
            highlighted_ = 0;
            MenuLink::current().refreshStateButton();
            break;
        }
        case STATE_COMPANIONS:
            // An ended state forces the removal phase before the call, so the companions go at
            // once. While the state is active, the phase reached so far decides what the call
            // does.
            if (!active) summonPhase_ = SUMMON_REMOVE;
            updateCompanions(value);
            break;
        default:
            break;
    }
}

// Goes in slot order, which matters for a purge: it zeroes the times in later slots too, so a hold
// it covers is applied as already ended when its turn comes.
void Actor::applyAllStates() {
    for (int e = 0; e < static_cast<int>(CharInfo::STATE_COUNT); ++e) applyState(e);
}

// One step of every state's clock. The value is added before the time is counted down, so a state
// on its last step still gives it. Only energies, vigor and times change here; effects, holds and
// visibility belong to applyState.
void Actor::tickStates() {
    for (size_t e = 0; e < CharInfo::STATE_COUNT; ++e) {
        const int16_t id = info_.stateId(e);
        const int16_t time = info_.stateTime(e);
        const int16_t value = info_.stateValue(e);
        if (time > 0) {
            switch (id) {
                case STATE_OUTER_REGEN:
                    info_.setOuter(static_cast<int16_t>(info_.outer() + value));
                    break;
                case STATE_INNER_REGEN:
                    info_.setInner(static_cast<int16_t>(info_.inner() + value));
                    break;
                case STATE_VIGOR_REGEN:
                    // Vigor is kept only in the local player's stats, so the state does nothing on
                    // other actors.
                    if (isLocalPlayer()) {
                        int16_t& vigor = world_->playerData().stats.vigor;
                        vigor = static_cast<int16_t>(vigor + value);
                    }
                    break;
                // Unlike the two regenerations, this one also shows its change as a number, at
                // once and in its own style.
                case STATE_HIGHLIGHT:
                    info_.setOuter(static_cast<int16_t>(info_.outer() + value));
                    EffectLink::current().spawnDamageNumber(value, id_, type_, 0, STATE_STYLE_DAMAGE);
                    break;
                default:
                    break;
            }
        }
        info_.setState(e, id, SkillRules::tickedStateTime(time), value);
    }
}

// Moves the companions through their phases. Making or retrying leads to rest, where later calls
// do nothing; attacking sends them after the owner's last target; removing leads back to making.
// `value` carries both the number of companions and the monster they are.
void Actor::updateCompanions(int32_t value) {
    const int count = std::min(SkillRules::companionCount(value), MAX_COMPANIONS);
    switch (summonPhase_) {
        case SUMMON_MAKE:
        case SUMMON_RETRY: {
            summonCount_ = std::max(count, 0);
            const int32_t monsterId =
                SkillRules::companionClass(info_.characterClass(), SkillRules::companionMonster(value));
            for (int i = 0; i < count; ++i) {
                const uint8_t type = static_cast<uint8_t>(TYPE_COMPANION_1 + i);
                // Companions already there are kept, so a retry fills only the gaps: with a count
                // of 3 and the second one missing, only i = 1 creates an actor.
                if (world_->findActor(id_, type)) continue;
                const MobData* mob = findMob(monsterId);
                if (!mob) continue;
                CharInfo record;
                // Monster ids are 16-bit: the id found fits the record's class field.
                record.setCharacterClass(static_cast<int16_t>(monsterId));
                record.setName(mob->name());
                Actor* companion = CharacterDataTable::instance().createActor(type, record.data(), world_);
                if (!companion) continue;
                // A companion shares its owner's id and differs only in type. Both must be set
                // before addActor, since that pair is how every later lookup and removal finds it.
                companion->setId(id_);
                companion->setType(type);
                // Until the world accepts the actor it belongs to this function, which must delete
                // it when refused. After that the registry owns it.
                if (!world_->addActor(companion)) {
                    delete companion;
                    continue;
                }
                companion->facing_ = facing_;
                const Vec3 offset = SkillRules::companionOffset(i, COMPANION_SPACING);
                companion->setPosition(Vec3(position_.x + offset.x, 0.0f, position_.z + offset.z));
                // Worked out from the position just set, so this has to follow setPosition.
                companion->setBlockKey(ActorMap::blockKey(companion->position_.x, companion->position_.z));
                companion->updateCellIndex();
                companion->lifeFlag_ = 1;
                companion->actionState_ = STATE_IDLE;
                companion->ground();
                companion->attachJointEffects();
            }
            // Rest follows even if a companion could not be made; making is not repeated until the
            // phase changes again.
            summonPhase_ = SUMMON_REST;
            break;
        }
        case SUMMON_ATTACK: {
            // The target may have gone since the skill was played. The phase then stays as it is
            // and the companions keep their course.
            Actor* target = world_->findActor(lastTargetId_, lastTargetType_);
            if (!target) break;
            for (int i = 0; i < count; ++i) {
                Actor* companion = world_->findActor(id_, static_cast<uint8_t>(TYPE_COMPANION_1 + i));
                if (!companion) {
                    // A missing companion does not hold back the others: they are still sent, and
                    // the next call makes the missing one.
                    summonPhase_ = SUMMON_RETRY;
                    continue;
                }
                // The offset used at creation, now around the target, so the companions do not all
                // run to the same point.
                const Vec3 offset = SkillRules::companionOffset(i, COMPANION_SPACING);
                companion->setMoveTarget(Vec3(target->position_.x + offset.x, target->position_.y,
                                              target->position_.z + offset.z));
                companion->resetAction();
                companion->startMoveAnimation();
            }
            break;
        }
        case SUMMON_REMOVE:
            summonPhase_ = SUMMON_MAKE;
            // Tries all three types, not just the current count, since the value may have changed
            // since they were made. Removing one that does not exist only returns false.
            for (int i = 0; i < MAX_COMPANIONS; ++i)
                world_->removeActor(id_, static_cast<uint8_t>(TYPE_COMPANION_1 + i));
            break;
        default:
            break;
    }
}
