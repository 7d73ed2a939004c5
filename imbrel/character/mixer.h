#pragma once
// The animation mixer of one actor: looping cycles blended by weights that fade towards targets and
// kept in phase by one shared cycle clock, and one-shot actions that fade in, hold and fade out. Every
// frame the actor steps it; a drawn actor then has it write the blend into its Pose.
#include <cstdint>
#include <memory>
#include <vector>

#include "vantrel/scene/vmath.h"

class CoreActor;
class CoreAnimation;
class Pose;
class ActorAnimationMixer;

// What the mixer needs of its actor (the actor implements it; tests fake it).
class AnimationOwner {
public:
    virtual ~AnimationOwner() = default;
    virtual CoreActor* getCoreActor() = 0;
    // Null until the actor has its skeleton.
    virtual Pose* getPose() = 0;
    virtual float getAnimationSpeed() = 0;
    // The last action has ended: the actor decides what plays next. May clear the mixer.
    virtual void onActionsEnded(ActorAnimationMixer& mixer) = 0;
    // The shared cycle clock wrapped: footsteps and steering, once per playing cycle. May clear the mixer.
    virtual void onCycleWrapped(ActorAnimationMixer& mixer) = 0;
    // Where the pose is placed: the actor's position (its height set to the ground by the mixer), the
    // rotation shown (turned towards the facing a little every frame) and the facing.
    virtual Vantrel::Vec3& position() = 0;
    virtual float getGroundHeight() = 0;
    virtual Vantrel::Quaternion& shownRotation() = 0;
    virtual const Vantrel::Quaternion& facing() = 0;
};

class ActorAnimation {
public:
    enum State : int32_t { CYCLE = 1, FADING_IN = 3, HOLDING = 4, FADING_OUT = 5 };
    enum Clock : int32_t { NO_CLOCK = 0, SHARED_CLOCK = 1, OWN_CLOCK = 2 };

    virtual ~ActorAnimation() = default;

    const CoreAnimation* animation = nullptr;
    int32_t motionId = 0;
    int32_t state = 0;
    int32_t clock = NO_CLOCK;
    float time = 0.0f;
    float speed = 1.0f;
    float weight = 0.0f;
    // Cycles: time left to reach the target; actions: the fade-in time.
    float fadeTime = 0.0f;
    // Cycles: the target weight; actions: the fade-out time.
    float target = 0.0f;
};

class ActorAnimationCycle : public ActorAnimation {
public:
    ActorAnimationCycle() {
        state = CYCLE;
        clock = SHARED_CLOCK;
    }
    // False when the cycle has faded out and ends.
    bool step(float dt);
    void setOwnClock(float phase, float period);

    bool wrapped = false;
};

class ActorAnimationAction : public ActorAnimation {
public:
    ActorAnimationAction() { state = FADING_IN; }
    // False when the action has ended.
    bool step(float dt);

    float startDelay = 0.0f;
    bool started = false;
};

class ActorAnimationMixer {
public:
    explicit ActorAnimationMixer(AnimationOwner* owner) : owner_(owner) {}
    virtual ~ActorAnimationMixer() = default;
    ActorAnimationMixer(const ActorAnimationMixer&) = delete;
    ActorAnimationMixer& operator=(const ActorAnimationMixer&) = delete;

    bool blendCycle(int32_t motionId, float weight, float fadeTime);
    bool clearCycle(int32_t motionId, float fadeTime);
    bool playAction(int32_t motionId, float fadeIn, float fadeOut);
    bool executeAction(int32_t motionId, float fadeIn, float fadeOut, float startDelay);
    bool playActionTimed(int32_t motionId, float fadeIn, float fadeOut, float seconds);
    // Deletes every action and cycle (the actor's rules call it from inside a step too).
    void clear();

    // One frame: the shared clock, the actions, the cycles, the blended cycle duration. A rule that
    // clears the mixer ends the step there; the cycles it starts are stepped from the next frame.
    void update(float seconds);
    // Writes the blend into the owner's pose, turns the shown rotation towards the facing, places the
    // first joint at the owner and updates the world transforms.
    void computePose();
    // The same for an actor in a window's canvas: placed at its facing, no turning, no ground.
    void computeCanvasPose();

    const std::vector<std::unique_ptr<ActorAnimationAction>>& actions() const { return actions_; }
    const std::vector<std::unique_ptr<ActorAnimationCycle>>& cycles() const { return cycles_; }
    ActorAnimationCycle* findCycle(int32_t motionId) const;
    ActorAnimationAction* findAction(int32_t motionId) const;
    float getCycleClock() const { return cycleClock_; }
    float getCycleDuration() const { return cycleDuration_; }
    bool hasWrapped() const { return wrapped_; }
    bool isDrawn() const { return drawn_; }
    void setDrawn(bool drawn) { drawn_ = drawn; }

private:
    const CoreAnimation* findAnimation(int32_t motionId) const;
    ActorAnimationAction* startAction(int32_t motionId, float fadeIn, float fadeOut);
    // Actions first, then cycles with what the actions left.
    void blendGroups();
    void computeCycleDuration();

    AnimationOwner* owner_;
    std::vector<std::unique_ptr<ActorAnimationAction>> actions_;
    std::vector<std::unique_ptr<ActorAnimationCycle>> cycles_;
    float cycleClock_ = 0.0f;
    float cycleDuration_ = 0.0f;
    bool wrapped_ = false;
    bool drawn_ = true;
    // Counts clears, so a step notices that a rule it called cleared the mixer.
    uint32_t clears_ = 0;
};
