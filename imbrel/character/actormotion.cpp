// Animation states, battle mode, held skills, movement and the mixer's two rules of an actor.
#include <cmath>
#include <string>

#include "imbrel/character/actor.h"
#include "imbrel/character/actorlinks.h"
#include "imbrel/character/actorworld.h"
#include "imbrel/character/chardata.h"
#include "imbrel/character/menulinks.h"
#include "imbrel/character/motionslots.h"
#include "imbrel/data/item.h"
#include "imbrel/data/skill.h"
#include "imbrel/effect/effectlink.h"
#include "tovask/tlog.h"

using Vantrel::Vec3;

namespace {

// Height is ignored, so slopes never affect range or arrival tests. The result is squared: callers
// compare it with a squared length, as hasArrived does with 4.0 for 2 units.
float actorMotionSquaredXZ(const Vec3& a, const Vec3& b) {
    const float dx = a.x - b.x, dz = a.z - b.z;
    return dx * dx + dz * dz;
}

const CharacterDataTable::Species* speciesEntry(int index) {
    return CharacterDataTable::instance().species(index);
}

}  // namespace

// motionRow turns species, gender, class, stance and screen into a table row, and the slot then
// picks the motion inside that row. A row the table lacks gives 0. The slot is not range-checked
// here, so callers pass MotionSlot values.
int32_t Actor::slotMotion(int slot, bool selectScreen) const {
    MotionRowQuery query;
    query.player = type_ == TYPE_PLAYER;
    query.speciesIndex = species_;
    query.gender = info_.gender();
    query.characterClass = info_.characterClass();
    query.battleMode = info_.battleMode() == 1;
    query.selectScreen = selectScreen;
    const CharacterDataTable::Species* entry = speciesEntry(motionRow(query, slot));
    return entry ? entry->motions[slot] : 0;
}

void Actor::playCycle(int32_t motionId) {
    if (mixer_) mixer_->blendCycle(motionId, 1.0f, 0.0f);
}

// Either sign of death is enough. A life flag of 2, which endGathering sets, still counts as
// alive.
bool Actor::lifeless() const {
    return lifeFlag_ == 0 || actionState_ == STATE_DEAD;
}

// Does not clear the mixer; callers that must end a running action call resetAction first, as
// stopAndIdle does. A lifeless actor gets the dead pose instead and never reaches STATE_IDLE.
void Actor::playIdle() {
    ground();
    animationSpeed_ = IDLE_ANIMATION_SPEED;
    if (lifeless()) {
        showDead();
        return;
    }
    switch (info_.battleMode()) {
        case 1:
            playCycle(slotMotion(MotionSlot::BATTLE_IDLE));
            break;
        case 3:
            playCycle(slotMotion(MotionSlot::SPECIAL_IDLE_1));
            break;
        case 4:
            playCycle(slotMotion(MotionSlot::SPECIAL_IDLE_2));
            // Mode 4 lasts for one call: its idle plays once chosen, and the next playIdle finds
            // mode 0 and takes the peace idle. Writing info_ directly leaves the mode icon and
            // weapon joints untouched.
            info_.setBattleMode(0);
            break;
        default:
            playCycle(slotMotion(MotionSlot::PEACE_IDLE));
            break;
    }
    actionState_ = STATE_IDLE;
    if (isLocalPlayer()) stopHeldSound(movementSound_);
}

void Actor::startMoveAnimation() {
    if (lifeless()) return;
    // Releases the hold arriveLocal sets when it stops short for a pending action.
    if (isLocalPlayer()) world_->playerData().arrivalHold = 0;
    // A held lightness skill wins over the run flag.
    if (info_.lightnessSkill() != 0) {
        startDash();
        return;
    }
    playCycle(slotMotion(runFlag_ ? MotionSlot::RUN : MotionSlot::WALK));
    actionState_ = runFlag_ ? STATE_RUN : STATE_WALK;
}

// An effect has no handle here: template, owner id and owner type together name it, and
// stopOwnEffect must be given the same template to end it. Template 0 means no effect.
void Actor::startOwnEffect(int32_t templateId, bool loop) {
    if (templateId == 0) return;
    UserEffectSpawn spawn;
    spawn.templateId = templateId;
    spawn.ownerId = id_;
    spawn.ownerType = type_;
    spawn.loop = loop;
    EffectLink::current().spawnUserXEffect(spawn);
}

void Actor::stopOwnEffect(int32_t templateId) {
    if (templateId != 0) EffectLink::current().stopUserXEffect(templateId, id_, type_);
}

// The lightness skill's first effect and the inner art's effect of the actor's alignment.
void Actor::stopHeldSkillEffects() {
    // Reads the skill ids from info_, so it finds nothing once they are zeroed. The effect indices
    // must match those startDash and setInnerArt start with.
    if (const SkillData* lightness = findSkill(info_.lightnessSkill())) stopOwnEffect(lightness->effect(0));
    if (const SkillData* innerArt = findSkill(info_.innerArtSkill()))
        stopOwnEffect(innerArt->effect(info_.alignment()));
}

void Actor::startDash() {
    if (const SkillData* skill = findSkill(info_.lightnessSkill())) {
        const int entry = dashMotionEntry(species_, info_.battleMode() == 1);
        playCycle(stanceMotionId(info_.characterClass(), info_.gender(),
                                 skill->motion(static_cast<size_t>(entry))));
        // Ends a loop left from an earlier start, so repeated dashes do not stack the same effect.
        stopOwnEffect(skill->effect(0));
        startOwnEffect(skill->effect(0), true);
    }
    // Set even when the skill has no record; moveSpeed then falls back to the run speed.
    actionState_ = STATE_DASH;
}

void Actor::restartMoveIfMoving() {
    if (!isMoving()) return;
    resetAction();
    startMoveAnimation();
}

void Actor::toggleRun() {
    runFlag_ = runFlag_ ? 0 : 1;
    restartMoveIfMoving();
}

void Actor::playEmoticon(int emote) {
    if (type_ != TYPE_PLAYER) return;
    // The emote number comes from a packet: outside the table nothing plays.
    const CharacterDataTable::Emote* entry = CharacterDataTable::instance().emote(emote);
    if (!entry) return;
    // Goes through the full setter first, so the weapons move to their rest joints and the local
    // icon shows mode 0 before the emote plays.
    setBattleMode(0);
    resetAction();
    if (mixer_)
        mixer_->playAction(CharacterDataTable::instance().emoteMotion(emote, info_.characterClass()), 0.0f,
                           0.0f);
    actionState_ = STATE_IDLE;
    // Stored after the reset so that the idle following the emote uses it. With a stance of 3,
    // finishActions ends in playIdle, which picks SPECIAL_IDLE_1; a stance of 4 picks
    // SPECIAL_IDLE_2 and then drops to 0.
    info_.setBattleMode(static_cast<uint8_t>(entry->stance & 0xFF));
}

void Actor::playSelectIdle() {
    ground();
    animationSpeed_ = IDLE_ANIMATION_SPEED;
    if (lifeless()) {
        showDead();
        return;
    }
    playCycle(slotMotion(MotionSlot::PEACE_IDLE, true));
    actionState_ = STATE_IDLE;
}

void Actor::playSelectChosen() {
    ground();
    animationSpeed_ = IDLE_ANIMATION_SPEED;
    if (lifeless()) {
        showDead();
        return;
    }
    playCycle(slotMotion(MotionSlot::SELECT_CHOSEN, true));
    actionState_ = STATE_IDLE;
}

// Reads the row of the species itself, not the one motionRow would choose, so gender, class and
// stance play no part. Indices past SPECIAL_IDLE_1 are refused, and the sound plays even without a
// mixer.
void Actor::playMotionByIndex(int index) {
    if (index < 0 || index > MotionSlot::SPECIAL_IDLE_1) return;
    const CharacterDataTable::Species* entry = speciesEntry(species_);
    if (!entry) return;
    if (mixer_) mixer_->playAction(entry->motions[index], 0.0f, 0.0f);
    actionState_ = STATE_IDLE;
    if (entry->sounds[index] > 0)
        world_->sounds().playAtActor(SOUND_MOTION, entry->sounds[index], this, false);
}

void Actor::stopAndIdle() {
    if (lifeless()) return;
    resetAction();
    playIdle();
}

// Once the state is STATE_DEAD, resetAction returns early and cannot cut the death motion short.
// When the motion ends, finishActions clears the mixer and calls showDead for the lasting pose.
void Actor::playDeath(float startDelay) {
    const CharacterDataTable::Species* entry = speciesEntry(species_);
    if (mixer_ && entry) mixer_->executeAction(entry->motions[MotionSlot::DEATH], 0.0f, 0.0f, startDelay);
    lifeFlag_ = 0;
    actionState_ = STATE_DEAD;
    deathTime_ = world_->now();
    if (entry && entry->sounds[MotionSlot::DEATH] > 0)
        world_->sounds().playAtActor(SOUND_MOTION, entry->sounds[MotionSlot::DEATH], this, false);
}

// Sets flag and state itself, so it also serves an actor that never went through playDeath.
// deathTime_ is left as it was.
void Actor::showDead() {
    lifeFlag_ = 0;
    actionState_ = STATE_DEAD;
    ground();
    const CharacterDataTable::Species* entry = speciesEntry(species_);
    if (entry) playCycle(entry->motions[MotionSlot::DEAD_POSE]);
    EffectLink::current().stopMobJointEffects(id_, type_);
}

// Leaves STATE_NONE behind, so the caller has to start the next motion and state. It does nothing
// for the lifeless, which keeps the death motion and pose in place.
void Actor::resetAction() {
    if (lifeless()) return;
    if (mixer_) mixer_->clear();
    actionState_ = STATE_NONE;
    if (castingSkill_) cancelCast();
    if (type_ == TYPE_PLAYER) stopHeldSkillEffects();
}

void Actor::endGathering() {
    // lifeless() looks at both the state and the life flag, so both are replaced before playIdle;
    // otherwise it would show the dead pose. playIdle then moves the state on to STATE_IDLE.
    actionState_ = STATE_GATHERED;
    lifeFlag_ = 2;
    if (info_.battleMode() == 1) setBattleMode(0);
    playIdle();
}

void Actor::setBattleMode(int mode) {
    const uint8_t stored = static_cast<uint8_t>(mode);
    if (isLocalPlayer()) {
        world_->playerData().info.setBattleMode(stored);
        MenuLink::current().updateModeIcon(mode);
    }
    info_.setBattleMode(stored);
    if (type_ == TYPE_PLAYER) {
        const int32_t weaponType = weaponItemType();
        // Weapons of these two types are attached only in mode 1: everything attached is taken
        // off, trails included, and put back only when entering battle.
        if (weaponType == 8 || weaponType == 45) {
            removeAttachments();
            for (Vantrel::GGeometry* trail : trails_) dropGeometry(trail);
            trails_.clear();
            if (mode == 1) attachWeapon();
        }
    }
    const CharacterDataTable::UserJoints* joints = CharacterDataTable::instance().userJoints(species_);
    if (!joints) return;
    for (auto& attachment : attachments_) {
        // Runs after attachWeapon so that fresh attachments get their joint too. Hand kind 2 uses
        // joint 0 in battle and 2 at rest, the other hand 1 and 3; each mode except 1 counts as
        // rest.
        const bool second = attachment->handKind == 2;
        attachment->jointId = mode == 1 ? joints->joints[second ? 0 : 1] : joints->joints[second ? 2 : 3];
    }
}

void Actor::toggleBattleMode() {
    // Any mode other than 0 goes back to 0, so 3 becomes 0, not 1.
    setBattleMode(info_.battleMode() == 0 ? 1 : 0);
}

void Actor::setInnerArt(bool on, int32_t skillId) {
    const bool local = isLocalPlayer();
    int32_t held = skillId;
    if (on) {
        info_.setInnerArtSkill(skillId);
        if (local) world_->playerData().info.setInnerArtSkill(skillId);
    } else {
        // When turning off, the skillId argument is ignored. The held id must be read before it is
        // zeroed, or the effect to stop could not be found.
        held = info_.innerArtSkill();
        info_.setInnerArtSkill(0);
        if (local) world_->playerData().info.setInnerArtSkill(0);
    }
    const SkillData* skill = findSkill(held);
    if (!skill) return;
    if (on) {
        if (lifeless()) return;
        // The new id is already in info_, so this reset also stops the skill's effect; the loop
        // therefore has to start after it.
        resetAction();
        playCycle(stanceMotionId(info_.characterClass(), info_.gender(), skill->motion(0)));
        startOwnEffect(skill->effect(info_.alignment()), true);
        actionState_ = STATE_INNER_ART;
        // Ends an earlier loop before its handle is overwritten, after which nothing here could
        // stop it.
        stopHeldSound(innerArtSound_);
        innerArtSound_ = world_->sounds().playAtActor(SOUND_SKILL, skill->sound1(0), this, true);
        return;
    }
    // info_ no longer holds the id, so resetAction below cannot find this effect and it is stopped
    // here.
    stopOwnEffect(skill->effect(info_.alignment()));
    resetAction();
    playIdle();
    // Every actor's loop ends with its inner art, not only the local player's.
    stopHeldSound(innerArtSound_);
}

namespace {

// The held lightness art that moves its holder by its own figure: a record without a figure that
// moves (0, below, not a number) counts as one the table lacks, which moves at the walk's step and
// the run's pace: a figure of 0 held the player where the art caught it.
const SkillData* movingLightness(int32_t skillId) {
    const SkillData* skill = findSkill(skillId);
    return skill && std::isfinite(skill->moveFigure()) && skill->moveFigure() > 0.0f ? skill : nullptr;
}

}  // namespace

void Actor::setLightnessSkill(bool on, int32_t skillId) {
    if (!on) {
        // Must come before the id is zeroed, because the restart at the end looks the effect up
        // through info_.
        if (const SkillData* skill = findSkill(info_.lightnessSkill())) stopOwnEffect(skill->effect(0));
    }
    const int32_t held = on ? skillId : 0;
    info_.setLightnessSkill(held);
    if (on && findSkill(skillId) && !movingLightness(skillId) && isLocalPlayer()) {
        const std::string line = "skill " + std::to_string(skillId) +
                                 ": a lightness art without a movement figure moves at the walk's step";
        Tovask::logWrite("skills", Tovask::LOG_WARNING, line.c_str(), -1);
    }
    if (isLocalPlayer()) {
        world_->playerData().info.setLightnessSkill(held);
        MenuLink::current().setLightnessButton(on);
    }
    // An actor already on its way changes gait, motion and effect at once instead of at its next
    // start.
    restartMoveIfMoving();
}

// Position, previous position and target become equal, so hasArrived is true and updateMove does
// not pull the actor back toward an old target.
void Actor::setPosition(const Vec3& point) {
    position_ = point;
    previousPosition_ = point;
    moveTarget_ = point;
    float h = 0.0f;
    world_->groundHeight(point.x, point.z, h);
    groundHeight_ = h;
    groundHeightCopy_ = h;
}

// Stores only the final destination and heading; beginMove derives moveTarget_ from them.
// moveRotation_ is a separate copy, so a later faceToward turns the body without bending the path.
void Actor::setMoveTarget(const Vec3& point) {
    arrivalPoint_ = point;
    faceToward(point);
    moveRotation_ = facing_;
}

void Actor::faceToward(const Vec3& point) {
    // Angle 0 looks along +z, the axis the step vectors use, hence x before z. A point 10 units
    // along +x gives atan2(10, 0), a quarter turn.
    facing_.setRotationY(std::atan2(point.x - position_.x, point.z - position_.z));
}

// Goes by the held skill and run flag, while moveSpeed goes by the action state and is 0 outside
// walk, run and dash.
float Actor::stepLength() const {
    const CharacterDataTable::Species* entry = speciesEntry(species_);
    const float walk = entry ? entry->walkStep : 0.0f;
    if (info_.lightnessSkill() != 0) {
        const SkillData* skill = movingLightness(info_.lightnessSkill());
        return skill ? skill->moveFigure() : walk;
    }
    if (!entry) return 0.0f;
    return runFlag_ ? entry->runStep : entry->walkStep;
}

float Actor::moveSpeed() const {
    const CharacterDataTable::Species* entry = speciesEntry(species_);
    const float run = entry ? entry->runSpeed : 0.0f;
    switch (actionState_) {
        case STATE_WALK:
            return entry ? entry->walkSpeed : 0.0f;
        case STATE_RUN:
            return run;
        case STATE_DASH: {
            const SkillData* skill = movingLightness(info_.lightnessSkill());
            return skill ? skill->moveFigure() : run;
        }
        default:
            return 0.0f;
    }
}

void Actor::sendMove(uint8_t kind, float x, float z) {
    MoveRequestLink::current().sendMove(kind, x, z);
}

// Expects setMoveTarget to have set the arrival point and heading. The actor heads for the nearer
// of that point and one four steps ahead: with a step of 5 the candidate is 20 away, so an arrival
// point 12 away wins (144 < 400). Modes other than 2 and 3 send nothing.
void Actor::beginMove(int mode) {
    if (actionState_ == STATE_DEAD) return;
    Vec3 ahead;
    moveRotation_.rotate(ahead, Vec3(0.0f, 0.0f, 4.0f * stepLength()));
    const Vec3 candidate(position_.x + ahead.x, 0.0f, position_.z + ahead.z);
    moveTarget_ = actorMotionSquaredXZ(arrivalPoint_, position_) < actorMotionSquaredXZ(candidate, position_)
                      ? arrivalPoint_
                      : candidate;
    if (!isMoving()) {
        resetAction();
        startMoveAnimation();
    }
    PlayerData& data = world_->playerData();
    if (mode == 2) {
        data.stepCounter = 0;
        sendMove(MOVE_TO, candidate.x, candidate.z);
    } else if (mode == 3) {
        if (data.stepCounter % 4 == 0) {
            data.stepCounter = 0;
            sendMove(MOVE_TO, candidate.x, candidate.z);
        } else if (data.stepCounter % 4 == 2) {
            sendMove(MOVE_TO_ARRIVAL, arrivalPoint_.x, arrivalPoint_.z);
        }
    }
}

// Arrived within 2 units, or when the last step was at least as long as the distance left before
// it. With 5 units to go, a step of 6 gives 36 >= 25, so a fast actor cannot run past its target.
bool Actor::hasArrived() const {
    if (actorMotionSquaredXZ(position_, moveTarget_) < 4.0f) return true;
    return actorMotionSquaredXZ(position_, previousPosition_) >=
           actorMotionSquaredXZ(previousPosition_, moveTarget_);
}

void Actor::updateMove(float seconds) {
    // Taken before the step, since hasArrived measures the step's length from it.
    previousPosition_ = position_;
    const bool local = isLocalPlayer();
    float speed = 0.0f;
    if (isMoving()) {
        speed = moveSpeed();
    } else if (!local && !hasArrived()) {
        const CharacterDataTable::Species* entry = speciesEntry(species_);
        speed = entry ? entry->runSpeed : 0.0f;
    }
    Vec3 step;
    // Speed 30 at animation speed 1 over 0.1 seconds gives 30 x 0.1 x 2 / 3 = 2 units.
    moveRotation_.rotate(step, Vec3(0.0f, 0.0f, speed * animationSpeed_ * seconds * 2.0f / 3.0f));
    position_.addAssign(step);

    if (hasArrived()) {
        if (local) {
            if (isMoving()) {
                EffectLink::current().stopXEffects(CLICK_MARKER_EFFECT);
                arriveLocal();
            }
        } else {
            if (isMoving()) {
                resetAction();
                playIdle();
            }
            // Remote actors land exactly on the target, removing any overshoot; ground() below
            // then settles the height.
            position_.x = moveTarget_.x;
            position_.z = moveTarget_.z;
        }
    } else if (local) {
        world_->recentreTerrain(position_.x, position_.z);
    }
    ground();
}

void Actor::arriveLocal() {
    PlayerData& data = world_->playerData();
    if (data.pendingAction != 0) {
        // Runs the cycle rule now rather than at the next wrap, so the pending action is tried on
        // arrival. The moving state is not reset here, and the position goes back to before the
        // last step.
        if (mixer_) onCycleWrapped(*mixer_);
        data.arrivalHold = 1;
        position_ = previousPosition_;
        return;
    }
    resetAction();
    playIdle();
    // The server is told the same point the actor is then put on, and the target follows it so
    // that no distance remains.
    sendMove(MOVE_STOP, previousPosition_.x, previousPosition_.z);
    moveTarget_ = previousPosition_;
    position_ = previousPosition_;
    data.pendingAction = 0;
}

bool Actor::isInAttackRange(const Actor& target) const {
    const CharacterDataTable::Species* own = speciesEntry(species_);
    const CharacterDataTable::Species* other = speciesEntry(target.species_);
    const float reach = (own ? own->radius : 0.0f) + (other ? other->radius : 0.0f) + 7.0f;
    return actorMotionSquaredXZ(position_, target.position_) <= reach * reach;
}

// A weapon's reach replaces the actor's own radius: reach 20 against a radius of 6 gives 30, while
// bare hands with radius 5 give 15.
float Actor::attackRange(const Actor& target) const {
    const CharacterDataTable::Species* own = speciesEntry(species_);
    const CharacterDataTable::Species* other = speciesEntry(target.species_);
    const float theirs = other ? other->radius : 0.0f;
    if (const ItemData* weapon = findItem(info_.slotItem(7)); weapon && info_.slotItem(7) != 0)
        return static_cast<float>(weapon->reach()) + theirs + 4.0f;
    return (own ? own->radius : 0.0f) + theirs + 4.0f;
}

bool Actor::isInWeaponRange(const Actor& target) const {
    const float d = std::sqrt(actorMotionSquaredXZ(position_, target.position_));
    const ItemData* weapon = info_.slotItem(7) != 0 ? findItem(info_.slotItem(7)) : nullptr;
    // Type 6 weapons have a minimum distance as well: with reach 40 the target must be 40 to 90
    // units away, and its radius does not count.
    if (weapon && weapon->type() == 6) {
        const float range = static_cast<float>(weapon->reach());
        return d >= range && d <= range + 50.0f;
    }
    return d <= attackRange(target);
}

bool Actor::isTouching(const Actor& target) const {
    const CharacterDataTable::Species* own = speciesEntry(species_);
    const CharacterDataTable::Species* other = speciesEntry(target.species_);
    const float sum = (own ? own->radius : 0.0f) + (other ? other->radius : 0.0f) - 4.0f;
    return actorMotionSquaredXZ(position_, target.position_) <= sum * sum;
}

bool Actor::canAct() const {
    // A range test over the enumerators: a state added between these two also blocks acting.
    if (actionState_ >= STATE_INNER_ART && actionState_ <= STATE_HELD_49) return false;
    return info_.innerArtSkill() == 0 && lifeFlag_ != 0 && info_.battleMode() != 3 && actFlag_ != 0;
}

void Actor::localCycleRule() {
    PlayerData& data = world_->playerData();
    MainHandlerLink& screen = MainHandlerLink::current();
    if (!isMoving()) {
        if (data.following) screen.approachTarget(2);
        return;
    }
    // Counts animation cycles, not time. On a plain walk, count 2 calls beginMove(3), which sends
    // the arrival point, and count 4 calls beginMove(2), which sends the point ahead and restarts
    // at 0. Counts 1 and 3 send nothing.
    ++data.stepCounter;
    if (data.following) {
        screen.approachTarget(3);
        return;
    }
    if (data.stepCounter % 4 == 0 && data.pendingAction == 0) {
        beginMove(2);
    } else if (data.pendingAction != 0) {
        if (data.canStartAutoAttack()) {
            screen.closeNpcWindowsWhenFar();
            screen.moveTowardCursor(3);
        }
    } else if (data.stepCounter % 2 == 0) {
        beginMove(3);
    }
}

// Step sounds play once per cycle for the local player and creatures. A lightness skill has a
// looped sound instead, started only while none is playing. Other players' steps are silent.
void Actor::onCycleWrapped(ActorAnimationMixer&) {
    const bool local = isLocalPlayer();
    const bool creature = type_ == TYPE_MONSTER || (type_ >= TYPE_COMPANION_1 && type_ <= TYPE_COMPANION_3);
    if ((local || creature) && isMoving()) {
        if (info_.lightnessSkill() == 0) {
            const CharacterDataTable::Species* entry = speciesEntry(species_);
            const int32_t step = entry ? entry->sounds[runFlag_ ? MotionSlot::RUN : MotionSlot::WALK] : 0;
            if (step > 0) world_->sounds().playAtActor(SOUND_STEP, step, this, false);
        } else if (local && !world_->sounds().soundOf(movementSound_)) {
            if (const SkillData* skill = findSkill(info_.lightnessSkill()))
                movementSound_ = world_->sounds().playAtActor(SOUND_STEP, skill->sound1(0), this, true);
        }
    }
    if (local) {
        localCycleRule();
        return;
    }
    if (isMoving()) faceToward(moveTarget_);
}

void Actor::onActionsEnded(ActorAnimationMixer& mixer) {
    finishActions(&mixer);
}

void Actor::finishActions(ActorAnimationMixer* mixer) {
    // resetAction ignores the lifeless, so the mixer is cleared directly before the dead pose.
    if (lifeless()) {
        if (mixer) mixer->clear();
        showDead();
    } else if (actionState_ == STATE_CASTING) {
        playCastLoop();
    } else if (isMoving()) {
        resetAction();
        startMoveAnimation();
    } else if (!actionQueue_.empty()) {
        // With actions still queued, only the state changes; no reset or idle cycle gets in their
        // way.
        actionState_ = STATE_IDLE;
    } else {
        resetAction();
        playIdle();
    }
}
