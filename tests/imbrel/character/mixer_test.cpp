// The animation mixer on a fake actor: fades, the shared cycle clock, actions with delays, the rules
// the actor runs inside a step (including ones that clear the mixer), and the pose it writes.
#include <cmath>
#include <functional>

#include "imbrel/character/mixer.h"
#include "imbrel/character/pose.h"
#include "skeleton.h"

using namespace chartest;
using Vantrel::Quaternion;
using Vantrel::Vec3;

namespace {

enum : int32_t { IDLE = 1, WALK = 2, ATTACK = 3, RUN = 4, SWING = 5 };

class FakeActor : public AnimationOwner {
public:
    explicit FakeActor(Skeleton& s) : skeleton(s) { pose.setCorePose(&s.pose); }
    CoreActor* getCoreActor() override { return &skeleton.actor; }
    Pose* getPose() override { return &pose; }
    float getAnimationSpeed() override { return speed; }
    void onActionsEnded(ActorAnimationMixer& m) override {
        ++actionsEnded;
        if (endRule) endRule(m);
    }
    void onCycleWrapped(ActorAnimationMixer& m) override {
        ++wraps;
        if (wrapRule) wrapRule(m);
    }
    Vec3& position() override { return where; }
    float getGroundHeight() override { return ground; }
    Quaternion& shownRotation() override { return shown; }
    const Quaternion& facing() override { return face; }

    Skeleton& skeleton;
    Pose pose;
    float speed = 1.0f;
    Vec3 where;
    float ground = 0.0f;
    Quaternion shown, face;
    int actionsEnded = 0, wraps = 0;
    std::function<void(ActorAnimationMixer&)> endRule, wrapRule;
};

class MixerTest : public ::testing::Test {
protected:
    // idle 1.0 s, walk 2.0 s, attack 0.2 s, run 1.0 s, swing 1.0 s.
    Skeleton skeleton{4, {{IDLE, 10}, {WALK, 20}, {ATTACK, 2}, {RUN, 10}, {SWING, 10}}};
    FakeActor actor{skeleton};
    ActorAnimationMixer mixer{&actor};
};

TEST_F(MixerTest, RequestsForUnknownMotionsFailAndChangeNothing) {
    EXPECT_FALSE(mixer.blendCycle(0, 1, 0));
    EXPECT_FALSE(mixer.blendCycle(-3, 1, 0));
    EXPECT_FALSE(mixer.blendCycle(99, 1, 0));
    EXPECT_FALSE(mixer.playAction(0, 0, 0));
    EXPECT_FALSE(mixer.playAction(99, 0, 0));
    EXPECT_FALSE(mixer.executeAction(99, 0, 0, 0));
    EXPECT_TRUE(mixer.blendCycle(99, 0, 0));  // weight 0 for a motion not playing: nothing to do
    EXPECT_TRUE(mixer.blendCycle(IDLE, 0, 0));
    EXPECT_TRUE(mixer.cycles().empty());
    EXPECT_TRUE(mixer.actions().empty());
}

TEST_F(MixerTest, TwoCyclesShareOneBlendedClock) {
    ASSERT_TRUE(mixer.blendCycle(IDLE, 1, 0));
    ASSERT_TRUE(mixer.blendCycle(WALK, 1, 0));
    mixer.update(0.01f);
    EXPECT_FLOAT_EQ(1.5f, mixer.getCycleDuration());
    EXPECT_FLOAT_EQ(0.0f, mixer.getCycleClock());  // the clock starts once there is a duration
    mixer.update(0.3f);
    EXPECT_FLOAT_EQ(0.3f, mixer.getCycleClock());
    actor.speed = 2.0f;
    mixer.update(0.5f);
    EXPECT_NEAR(1.3f, mixer.getCycleClock(), 1e-5f);
    EXPECT_FALSE(mixer.hasWrapped());
    mixer.update(0.2f);  // 1.7 wraps at 1.5
    EXPECT_TRUE(mixer.hasWrapped());
    EXPECT_NEAR(0.2f, mixer.getCycleClock(), 1e-5f);
    EXPECT_EQ(2, actor.wraps);  // once per cycle
}

TEST_F(MixerTest, CyclesSampleAtTheirShareOfTheSharedClock) {
    // Joint 2 (an end joint, so its position is animated) moves 1 unit per key along x.
    std::vector<MkData::MotionKey> keys(20);
    for (int k = 0; k < 20; ++k) keys[k].position = {float(k), 0, 0};
    Skeleton s{3, {}};
    s.addMotion(IDLE, std::vector<MkData::MotionKey>(keys.begin(), keys.begin() + 10));
    s.addMotion(WALK, keys);
    FakeActor owner{s};
    ActorAnimationMixer m{&owner};
    m.blendCycle(IDLE, 1, 0);
    m.update(0.01f);
    m.update(0.25f);  // one cycle: duration 1.0, clock 0.25 -> key 2.5
    m.computePose();
    EXPECT_NEAR(2.5f, owner.pose.jointAt(2)->localPosition.x, 1e-4f);
    // With walk (2.0 s) the blend lasts 1.5 s: at clock 0.75 idle samples 0.5 s, walk 1.0 s.
    m.blendCycle(WALK, 1, 0);
    m.update(0.0f);
    m.update(0.5f);
    ASSERT_FLOAT_EQ(1.5f, m.getCycleDuration());
    ASSERT_NEAR(0.75f, m.getCycleClock(), 1e-5f);
    m.computePose();
    EXPECT_NEAR((5.0f + 10.0f) / 2, owner.pose.jointAt(2)->localPosition.x, 1e-3f);
}

TEST_F(MixerTest, CycleFadesAndIsRemovedWhenItsFadeOutEnds) {
    mixer.blendCycle(IDLE, 1, 0.4f);
    mixer.update(0.1f);
    EXPECT_NEAR(0.25f, mixer.cycles()[0]->weight, 1e-5f);
    mixer.update(0.1f);
    EXPECT_NEAR(0.5f, mixer.cycles()[0]->weight, 1e-5f);  // a straight line to the target
    mixer.update(0.3f);
    EXPECT_FLOAT_EQ(1.0f, mixer.cycles()[0]->weight);
    EXPECT_TRUE(mixer.clearCycle(IDLE, 0.25f));
    mixer.update(0.125f);
    ASSERT_EQ(1u, mixer.cycles().size());
    EXPECT_FLOAT_EQ(0.5f, mixer.cycles()[0]->weight);
    mixer.update(0.125f);  // the fade ends in this step: removed at once
    EXPECT_TRUE(mixer.cycles().empty());
    EXPECT_FLOAT_EQ(0.0f, mixer.getCycleDuration());
}

TEST_F(MixerTest, ActionFadesHoldsAndEnds) {
    // Swing lasts 1.0 s and plays at 1.5: weight 1 after 0.2 / 1.5 s, fading out from 0.7 / 1.5 s,
    // gone after 1.0 / 1.5 s.
    ASSERT_TRUE(mixer.playAction(SWING, 0.2f, 0.3f));
    struct Step {
        float dt;
        float weight;
        int state;
    } steps[] = {
        {0.0666f, 0.5f, ActorAnimation::FADING_IN},     {0.0668f, 1.0f, ActorAnimation::HOLDING},
        {0.3332f, 1.0f, ActorAnimation::HOLDING},       {0.1f, 0.5f, ActorAnimation::FADING_OUT},
        {0.0999f, 0.0005f, ActorAnimation::FADING_OUT},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.dt);
        mixer.update(s.dt);
        ASSERT_EQ(1u, mixer.actions().size());
        EXPECT_NEAR(s.weight, mixer.actions()[0]->weight, 2e-3f);
        EXPECT_EQ(s.state, mixer.actions()[0]->state);
    }
    mixer.update(0.001f);
    EXPECT_TRUE(mixer.actions().empty());
    EXPECT_EQ(1, actor.actionsEnded);
}

TEST_F(MixerTest, DelayedActionStartsFromItsBeginningAndReplayRestarts) {
    ASSERT_TRUE(mixer.executeAction(SWING, 0.2f, 0.3f, 0.5f));
    mixer.update(0.33f);  // 0.495 of animation time: still waiting
    EXPECT_FLOAT_EQ(0.0f, mixer.actions()[0]->weight);
    EXPECT_FALSE(mixer.actions()[0]->started);
    mixer.update(0.1f);  // 0.645: started, 0.145 into the motion
    EXPECT_TRUE(mixer.actions()[0]->started);
    EXPECT_NEAR(0.145f, mixer.actions()[0]->time, 1e-4f);
    EXPECT_NEAR(0.145f / 0.2f, mixer.actions()[0]->weight, 1e-3f);

    ASSERT_TRUE(mixer.playAction(SWING, 0.2f, 0.3f));  // the playing one restarts
    ASSERT_EQ(1u, mixer.actions().size());
    EXPECT_FLOAT_EQ(0.0f, mixer.actions()[0]->time);
    EXPECT_TRUE(mixer.actions()[0]->started);
    ASSERT_TRUE(mixer.executeAction(SWING, 0, 0, 0));  // always a new one
    EXPECT_EQ(2u, mixer.actions().size());
}

// The actor's end-of-actions rule resets its action: it clears the mixer and starts idle. The step
// stops there: the wrap that is due in the same step is not reported, and nothing deleted is touched.
TEST_F(MixerTest, EndRuleThatClearsEndsTheStep) {
    actor.endRule = [](ActorAnimationMixer& m) {
        m.clear();
        m.blendCycle(IDLE, 1, 0);
    };
    mixer.blendCycle(WALK, 1, 0);
    mixer.update(0.01f);
    mixer.update(1.9f);
    mixer.playAction(ATTACK, 0, 0);
    mixer.update(0.2f);  // the attack ends and the clock wraps in the same step
    EXPECT_EQ(1, actor.actionsEnded);
    EXPECT_EQ(0, actor.wraps);
    ASSERT_EQ(1u, mixer.cycles().size());
    EXPECT_EQ(IDLE, mixer.cycles()[0]->motionId);
    EXPECT_FLOAT_EQ(0.0f, mixer.cycles()[0]->weight);
    EXPECT_FLOAT_EQ(0.0f, mixer.getCycleDuration());
    mixer.update(0.05f);
    EXPECT_FLOAT_EQ(1.0f, mixer.cycles()[0]->weight);
    EXPECT_FLOAT_EQ(1.0f, mixer.getCycleDuration());
}

TEST_F(MixerTest, WrapRuleRunsOncePerCycleUnlessItClears) {
    mixer.blendCycle(WALK, 1, 0);
    mixer.blendCycle(RUN, 1, 0);
    mixer.update(0.01f);
    mixer.update(1.6f);
    EXPECT_EQ(2, actor.wraps);

    actor.wraps = 0;
    actor.wrapRule = [](ActorAnimationMixer& m) {
        m.clear();
        m.blendCycle(IDLE, 1, 0);
    };
    mixer.update(1.5f);
    EXPECT_EQ(1, actor.wraps);
    ASSERT_EQ(1u, mixer.cycles().size());
    EXPECT_EQ(IDLE, mixer.cycles()[0]->motionId);
    EXPECT_FLOAT_EQ(0.0f, mixer.cycles()[0]->weight);
    actor.wrapRule = nullptr;
    mixer.update(0.05f);
    EXPECT_FLOAT_EQ(1.0f, mixer.cycles()[0]->weight);
}

TEST_F(MixerTest, PoseIsPlacedAtTheActorAndTurnsTowardsTheFacing) {
    mixer.blendCycle(IDLE, 1, 0);
    mixer.update(0.01f);
    actor.where = Vec3(10, 99, 20);
    actor.ground = 3.0f;
    actor.face.setRotationY(1.0f);
    mixer.computePose();
    EXPECT_EQ(Vec3(10, 3, 20), actor.where);
    Vec3 f;
    actor.shown.rotate(f, Vec3::UNIT_Z);
    EXPECT_NEAR(0.2f, std::atan2(f.x, f.z), 1e-4f);
    // Joint 1 takes the motion's position (0) under joint 0, which stands at the actor; joint 2, between
    // two joints, keeps its bind offset one unit up.
    const Pose::Joint* j1 = actor.pose.jointAt(2);
    EXPECT_NEAR(10.0f, j1->worldPosition.x, 1e-4f);
    EXPECT_NEAR(4.0f, j1->worldPosition.y, 1e-4f);
    EXPECT_NEAR(20.0f, j1->worldPosition.z, 1e-4f);

    // Across the back: -3 towards +3 turns the short way, through pi.
    actor.shown.setRotationY(-3.0f);
    actor.face.setRotationY(3.0f);
    mixer.computePose();
    actor.shown.rotate(f, Vec3::UNIT_Z);
    float a = -3.0f + 2 * Vantrel::Math::PI;
    EXPECT_NEAR(std::remainder(a + (3.0f - a) * 0.2f, 2 * Vantrel::Math::PI), std::atan2(f.x, f.z), 1e-3f);

    mixer.computeCanvasPose();
    EXPECT_EQ(Vec3(10, 3, 20), actor.pose.jointAt(0)->worldPosition);
    EXPECT_NEAR(actor.face.y, actor.pose.jointAt(0)->worldRotation.y, 1e-5f);
}

}  // namespace
