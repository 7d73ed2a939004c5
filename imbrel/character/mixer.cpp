/*
 * Plays an actor's animations and blends them into its pose. Cycles loop and fade toward a target
 * weight, on a shared clock or their own; actions run once through fade-in, hold and fade-out.
 * update advances the clocks, drops what has finished and tells the owner when the last action
 * ends or the shared clock wraps; computePose or computeCanvasPose then samples the result into
 * the joints. Owner callbacks may clear the mixer in the middle of an update, which update notices
 * by the clears_ counter.
 */
#include "imbrel/character/mixer.h"

#include <algorithm>
#include <cmath>

#include "imbrel/character/coreresources.h"
#include "imbrel/character/pose.h"

using Vantrel::Math;
using Vantrel::Quaternion;
using Vantrel::Vec3;

namespace {

// Fade lengths this short count as 0.001 s, so a fade never divides by zero.
float atLeastMilli(float seconds) {
    return std::fabs(seconds) < 0.001f ? 0.001f : seconds;
}

float playedDuration(const ActorAnimation& a) {
    return a.animation ? a.animation->getDuration() : 0.0f;
}

// Samples every track of the animation whose joint the pose has into that joint.
void accumulateAnimation(Pose& pose, const CoreAnimation& animation, float time, float weight) {
    for (int t = 0; t < animation.getTrackCount(); ++t) {
        const CoreTrack& track = animation.getTrack(t);
        Pose::Joint* joint = pose.getJoint(track.getJointId());
        // A joint counts only when its bind joint carries the track's id; other tracks are
        // skipped.
        if (!joint || joint->bindJoint->id != track.getJointId()) continue;
        Vec3 position;
        Quaternion rotation;
        track.sample(time, position, rotation);
        joint->accumulate(weight, position, rotation);
    }
}

}  // namespace

// Moves the weight by the share of the remaining fade that dt covers, which makes the fade linear:
// from 0 to 1 over 0.4 s in steps of 0.1 s gives 0.25, then 0.5. False means the cycle has faded
// to zero and update must remove it.
bool ActorAnimationCycle::step(float dt) {
    if (fadeTime <= dt) {
        weight = target;
        fadeTime = 0.0f;
        if (weight == 0.0f) return false;
    } else {
        float f = dt / atLeastMilli(fadeTime);
        weight = (1.0f - f) * weight + f * target;
        fadeTime -= dt;
    }
    if (clock == OWN_CLOCK) {
        float duration = playedDuration(*this);
        time += dt * speed;
        // A clip without length never wraps, which also keeps fmod from a zero divisor.
        if (duration > 0.0f && time >= duration) {
            time = std::fmod(time, duration);
            wrapped = true;
        }
    }
    return true;
}

// Stretches the clip to last one period and starts it at the phase: a 2 s clip with period 4 and
// phase 1 gets speed 0.5 and time 0.5. A cycle already on its own clock is left as it is, so
// repeated calls do not restart it.
void ActorAnimationCycle::setOwnClock(float phase, float period) {
    if (clock == OWN_CLOCK) return;
    clock = OWN_CLOCK;
    if (period == 0.0f) {
        speed = 1.0f;
        time = 0.0f;
    } else {
        speed = playedDuration(*this) / period;
        time = speed * phase;
    }
}

// For an action fadeTime holds the fade-in length and target the fade-out length, not a weight.
// False means the clip has run out.
bool ActorAnimationAction::step(float dt) {
    float duration = playedDuration(*this);
    float t = time + dt * speed;
    if (!started) {
        if (t < startDelay) {
            weight = 0.0f;
            time = t;
            return true;
        }
        // Time past the delay carries into the clip: with a delay of 0.3, reaching 0.4 starts it
        // at 0.1.
        t = std::max(0.0f, t - startDelay);
        started = true;
    }
    float fadeIn = fadeTime, fadeOut = target;
    if (state == FADING_IN) {
        if (t < fadeIn) {
            weight = t / atLeastMilli(fadeIn);
        } else {
            state = HOLDING;
            weight = 1.0f;
        }
    }
    // The states are tested in turn, so one long step can pass through several. A 2 s clip with a
    // 0.5 s fade-out starts fading at 1.5 and weighs 0.5 at 1.75.
    if (state == HOLDING && t >= duration - fadeOut) state = FADING_OUT;
    if (state == FADING_OUT) {
        if (t >= duration) {
            weight = 0.0f;
            time = t;
            return false;
        }
        weight = (duration - t) / atLeastMilli(fadeOut);
    }
    time = t;
    return true;
}

const CoreAnimation* ActorAnimationMixer::findAnimation(int32_t motionId) const {
    CoreActor* actor = owner_ ? owner_->getCoreActor() : nullptr;
    return actor ? actor->getAnimation(motionId) : nullptr;
}

ActorAnimationCycle* ActorAnimationMixer::findCycle(int32_t motionId) const {
    for (const auto& c : cycles_)
        if (c->motionId == motionId) return c.get();
    return nullptr;
}

ActorAnimationAction* ActorAnimationMixer::findAction(int32_t motionId) const {
    for (const auto& a : actions_)
        if (a->motionId == motionId) return a.get();
    return nullptr;
}

// A cycle already playing keeps its time and present weight and only gets a new target. Asking for
// weight 0 when it is not playing succeeds without creating anything.
bool ActorAnimationMixer::blendCycle(int32_t motionId, float weight, float fadeTime) {
    if (motionId <= 0) return false;
    if (ActorAnimationCycle* playing = findCycle(motionId)) {
        playing->target = weight;
        playing->fadeTime = fadeTime;
        return true;
    }
    if (weight == 0.0f) return true;
    const CoreAnimation* animation = findAnimation(motionId);
    if (!animation) return false;
    auto cycle = std::make_unique<ActorAnimationCycle>();
    cycle->animation = animation;
    cycle->motionId = motionId;
    cycle->target = weight;
    cycle->fadeTime = fadeTime;
    cycles_.push_back(std::move(cycle));
    return true;
}

bool ActorAnimationMixer::clearCycle(int32_t motionId, float fadeTime) {
    ActorAnimationCycle* playing = findCycle(motionId);
    if (!playing) return false;
    // Only starts the fade; a later update removes the cycle.
    playing->target = 0.0f;
    playing->fadeTime = fadeTime;
    return true;
}

// Restarts an action already playing this motion instead of adding a second one, and skips the
// start delay.
ActorAnimationAction* ActorAnimationMixer::startAction(int32_t motionId, float fadeIn, float fadeOut) {
    if (motionId <= 0) return nullptr;
    const CoreAnimation* animation = findAnimation(motionId);
    if (!animation) return nullptr;
    ActorAnimationAction* action = findAction(motionId);
    if (!action) {
        auto made = std::make_unique<ActorAnimationAction>();
        made->animation = animation;
        made->motionId = motionId;
        made->speed = 1.5f;
        action = made.get();
        actions_.push_back(std::move(made));
    }
    action->state = ActorAnimation::FADING_IN;
    action->weight = 0.0f;
    action->time = 0.0f;
    action->fadeTime = fadeIn;
    action->target = fadeOut;
    action->startDelay = 0.0f;
    action->started = true;
    return action;
}

bool ActorAnimationMixer::playAction(int32_t motionId, float fadeIn, float fadeOut) {
    return startAction(motionId, fadeIn, fadeOut) != nullptr;
}

bool ActorAnimationMixer::playActionTimed(int32_t motionId, float fadeIn, float fadeOut, float seconds) {
    ActorAnimationAction* action = startAction(motionId, fadeIn, fadeOut);
    if (!action) return false;
    // A 3 s clip with 2 seconds asked gets 1.5 / 2 * 3 = 2.25. seconds is a divisor and must not
    // be 0.
    action->speed = 1.5f / seconds * playedDuration(*action);
    return true;
}

bool ActorAnimationMixer::executeAction(int32_t motionId, float fadeIn, float fadeOut, float startDelay) {
    if (motionId <= 0) return false;
    const CoreAnimation* animation = findAnimation(motionId);
    if (!animation) return false;
    // Always a new entry, so one motion can overlap itself.
    auto action = std::make_unique<ActorAnimationAction>();
    action->animation = animation;
    action->motionId = motionId;
    action->speed = 1.5f;
    action->fadeTime = fadeIn;
    action->target = fadeOut;
    action->startDelay = startDelay;
    action->started = false;
    actions_.push_back(std::move(action));
    return true;
}

void ActorAnimationMixer::clear() {
    actions_.clear();
    cycles_.clear();
    ++clears_;
}

// The shared length is the mean of the clip lengths by weight: 1 s at 0.75 and 2 s at 0.25 give
// 1.25 s.
void ActorAnimationMixer::computeCycleDuration() {
    float w = 0.0f, d = 0.0f;
    for (const auto& c : cycles_) {
        if (c->clock != ActorAnimation::SHARED_CLOCK) continue;
        w += c->weight;
        d += c->weight * playedDuration(*c);
    }
    cycleDuration_ = w > 0.0f ? d / w : 0.0f;
}

// The shared clock moves by the length the previous update worked out. The actor's animation speed
// scales cycles and their fades, but not actions.
void ActorAnimationMixer::update(float seconds) {
    const uint32_t clearsBefore = clears_;
    float speed = owner_ ? owner_->getAnimationSpeed() : 1.0f;
    wrapped_ = false;
    if (cycleDuration_ == 0.0f) {
        cycleClock_ = 0.0f;
    } else {
        cycleClock_ += seconds * speed;
        if (cycleClock_ >= cycleDuration_) {
            cycleClock_ = std::fmod(cycleClock_, cycleDuration_);
            wrapped_ = true;
        }
    }

    bool hadActions = !actions_.empty();
    std::erase_if(actions_, [seconds](const auto& a) { return !a->step(seconds); });
    if (hadActions && actions_.empty() && owner_) {
        owner_->onActionsEnded(*this);
        // The owner cleared the mixer, so whatever plays now was started by the callback and is
        // not stepped in this update.
        if (clears_ != clearsBefore) {
            computeCycleDuration();
            return;
        }
    }

    std::erase_if(cycles_, [seconds, speed](const auto& c) { return !c->step(seconds * speed); });
    computeCycleDuration();
    if (wrapped_ && owner_) {
        // One call per cycle playing now; cycles a rule adds are not counted, a rule that clears ends it.
        size_t count = cycles_.size();
        for (size_t i = 0; i < count; ++i) {
            owner_->onCycleWrapped(*this);
            if (clears_ != clearsBefore) {
                computeCycleDuration();
                return;
            }
        }
    }
}

// Needs an owner with a pose; both callers check that. Actions are applied before cycles are
// accumulated.
void ActorAnimationMixer::blendGroups() {
    Pose& pose = *owner_->getPose();
    pose.resetWeights();
    for (const auto& a : actions_) accumulateAnimation(pose, *a->animation, a->time, a->weight);
    pose.applyAll();
    for (const auto& c : cycles_) {
        float time = c->time;
        // Cycles on the shared clock sit at the same fraction of their clips, so blended loops
        // stay in step: halfway, a 1 s clip is at 0.5 and a 2 s clip at 1.
        if (c->clock == ActorAnimation::SHARED_CLOCK)
            time = cycleDuration_ == 0.0f ? 0.0f : playedDuration(*c) * cycleClock_ / cycleDuration_;
        accumulateAnimation(pose, *c->animation, time, c->weight);
    }
    pose.applyAll();
}

void ActorAnimationMixer::computePose() {
    Pose* pose = owner_ ? owner_->getPose() : nullptr;
    if (!pose || !pose->getRoot()) return;
    blendGroups();

    Quaternion& shown = owner_->shownRotation();
    Vec3 f, g;
    shown.rotate(f, Vec3::UNIT_Z);
    owner_->facing().rotate(g, Vec3::UNIT_Z);
    float a = Math::atan2(f.x, f.z), b = Math::atan2(g.x, g.z);
    // Takes the short way round: from 3.0 to -3.0 the target becomes about 3.28, a turn of 0.28
    // instead of 6.
    if (std::fabs(a - b) > Math::PI) {
        if (a < 0.0f)
            a += Math::TWO_PI;
        else if (b < 0.0f)
            b += Math::TWO_PI;
    }
    // Covers a fifth of the remaining turn on each call, so the pace depends on how often this
    // runs.
    shown.setRotationY(a + (b - a) * 0.2f);

    Vec3& position = owner_->position();
    position.y = owner_->getGroundHeight();
    Pose::Joint* first = pose->jointAt(0);
    first->worldPosition = position;
    Quaternion turned;
    first->bindJoint->localRotation.multiply(turned, first->localRotation);
    shown.multiply(first->worldRotation, turned);
    pose->getRoot()->update();
}

// Unlike computePose, uses the facing at once without easing and leaves the height as the owner
// has it.
void ActorAnimationMixer::computeCanvasPose() {
    Pose* pose = owner_ ? owner_->getPose() : nullptr;
    if (!pose || !pose->getRoot()) return;
    blendGroups();
    Pose::Joint* first = pose->jointAt(0);
    first->worldPosition = owner_->position();
    Quaternion turned;
    first->bindJoint->localRotation.multiply(turned, first->localRotation);
    owner_->facing().multiply(first->worldRotation, turned);
    pose->getRoot()->update();
}
