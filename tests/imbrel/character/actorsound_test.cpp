// The actor's held sounds belong to the sound manager: the actor keeps handles, stops them through
// the manager, and a handle the manager has handed on or freed stops nothing. Run under
// AddressSanitizer, a freed sound touched through an actor shows up here.
#include "actorfixture.h"

using namespace chartest;

namespace {

constexpr int32_t INNER_ART_SOUND = 700000001;

class ActorSoundTest : public ActorTest {
protected:
    void SetUp() override {
        ActorTest::SetUp();
        loadSkills();
    }
    // The live fake behind an actor's inner-art handle, or null.
    SoundFakes::FakeSound* innerArtSound(const Actor& actor) {
        return static_cast<SoundFakes::FakeSound*>(sounds->soundOf(actor.innerArtSound()));
    }
};

TEST_F(ActorSoundTest, InnerArtLoopOfEveryActorStopsWithItsInnerArt) {
    // The mend: not only the local player's loop ends when the inner art is given up.
    auto other = make(Actor::TYPE_PLAYER, record(1, 1), 9);
    ASSERT_NE(nullptr, other);
    other->setInnerArt(true, 300);
    SoundFakes::FakeSound* loop = innerArtSound(*other);
    ASSERT_NE(nullptr, loop);
    EXPECT_TRUE(loop->playing);
    EXPECT_EQ(1, loop->getLoop());
    other->setInnerArt(false, 0);
    EXPECT_FALSE(loop->playing);
    EXPECT_TRUE(other->innerArtSound().empty());
}

// Inner art on, a map change stops everything, the idle instance is released after 40 s, another
// actor's inner art takes the freed place; then the first actor gives its inner art up and is
// deleted: the other actor's sound plays on.
TEST_F(ActorSoundTest, StaleHandleAfterReleaseStopsNothing) {
    auto first = make(Actor::TYPE_PLAYER, record(1, 1), 9);
    auto second = make(Actor::TYPE_PLAYER, record(1, 1), 10);
    ASSERT_TRUE(first && second);
    first->setInnerArt(true, 300);
    ASSERT_NE(nullptr, innerArtSound(*first));

    sounds->stopAll();
    clock.advance(SoundManager::IDLE_MS + 1);
    sounds->releaseIdle();
    EXPECT_EQ(0u, sounds->instancesOf(INNER_ART_SOUND));
    EXPECT_EQ(nullptr, innerArtSound(*first));

    second->setInnerArt(true, 300);
    SoundFakes::FakeSound* theirs = innerArtSound(*second);
    ASSERT_NE(nullptr, theirs);
    const int stopsBefore = theirs->stops;

    first->setInnerArt(false, 0);
    first.reset();
    EXPECT_TRUE(theirs->playing);
    EXPECT_EQ(stopsBefore, theirs->stops);
    EXPECT_EQ(theirs, innerArtSound(*second));
}

// The same without the release: the stopped instance itself is handed to the other actor.
TEST_F(ActorSoundTest, StaleHandleAfterReuseStopsNothing) {
    auto first = make(Actor::TYPE_PLAYER, record(1, 1), 9);
    auto second = make(Actor::TYPE_PLAYER, record(1, 1), 10);
    ASSERT_TRUE(first && second);
    first->setInnerArt(true, 300);
    SoundFakes::FakeSound* instance = innerArtSound(*first);
    ASSERT_NE(nullptr, instance);

    sounds->stopAll();
    second->setInnerArt(true, 300);
    EXPECT_EQ(instance, innerArtSound(*second));  // the same instance, handed on
    EXPECT_EQ(1u, sounds->instancesOf(INNER_ART_SOUND));
    EXPECT_EQ(nullptr, innerArtSound(*first));

    const int stopsBefore = instance->stops;
    first.reset();  // the destructor stops its own handles only
    EXPECT_TRUE(instance->playing);
    EXPECT_EQ(stopsBefore, instance->stops);
    second.reset();
    EXPECT_FALSE(instance->playing);
}

TEST_F(ActorSoundTest, DeathAndMotionSoundsPlayAtTheActor) {
    auto monster = make(Actor::TYPE_MONSTER, creature(900), 3);
    ASSERT_NE(nullptr, monster);
    monster->setPosition({5, 0, 5});
    monster->playDeath(0.0f);
    SoundFakes::FakeSound* death = backend.last(actordata::soundId(41, MotionSlot::DEATH));
    ASSERT_NE(nullptr, death);
    EXPECT_EQ(0, death->getLoop());
    EXPECT_FLOAT_EQ(5.0f, death->position.x);
    EXPECT_EQ(clock.now, monster->deathTime());

    auto npc = make(Actor::TYPE_NPC, creature(900), 4);
    npc->playMotionByIndex(6);
    EXPECT_NE(nullptr, backend.last(actordata::soundId(201, MotionSlot::SPECIAL_IDLE_1)));
    EXPECT_EQ(std::vector<int32_t>{actordata::motionId(201, MotionSlot::SPECIAL_IDLE_1)},
              std::vector<int32_t>{npc->mixer()->actions().back()->motionId});
    // Index 7 and 8 are not motion indexes of this call.
    const size_t made = backend.made.size();
    npc->playMotionByIndex(7);
    npc->playMotionByIndex(-1);
    EXPECT_EQ(made, backend.made.size());
}

}  // namespace

namespace {

// The local player's lightness loop starts at the first cycle wrap of a dash, is kept (not started
// again) while the dash goes on, and is stopped and dropped when the player idles.
TEST_F(ActorSoundTest, MovementLoopOfTheLocalPlayer) {
    auto actor = makeLocal(record(1, 1));
    ASSERT_NE(nullptr, actor);
    actor->setLightnessSkill(true, 300);
    actor->setMoveTarget({0, 0, 500});
    actor->beginMove(0);
    ASSERT_EQ(Actor::STATE_DASH, actor->actionState());
    ActorAnimationMixer& mixer = *actor->mixer();
    mixer.update(0.0f);
    mixer.update(0.6f);
    ASSERT_TRUE(mixer.hasWrapped());
    SoundFakes::FakeSound* loop =
        static_cast<SoundFakes::FakeSound*>(sounds->soundOf(actor->movementSound()));
    ASSERT_NE(nullptr, loop);
    EXPECT_EQ(INNER_ART_SOUND, loop->getId());  // the skill's first sound
    EXPECT_EQ(1, loop->getLoop());
    mixer.update(0.6f);
    EXPECT_EQ(1, loop->plays);
    // No footsteps while a lightness skill is held.
    EXPECT_EQ(nullptr, backend.last(actordata::soundId(1, MotionSlot::WALK)));

    actor->resetAction();
    actor->playIdle();
    EXPECT_TRUE(actor->movementSound().empty());
    EXPECT_FALSE(loop->playing);
    world.player.actor = nullptr;
}

// The run threshold comes from the class, a server value: classes outside 0-4 take class 0's.
TEST(ActorRunThreshold, ClassesOutsideTheTableTakeClassZeros) {
    for (int cls : {-1, 5, 32767, -32768}) EXPECT_EQ(30.0f, CharacterDataTable::runThreshold(cls)) << cls;
    // Every class walks within 30 units and runs beyond: well inside the 70-unit jump.
    for (int cls : {0, 1, 2, 3, 4}) EXPECT_EQ(30.0f, CharacterDataTable::runThreshold(cls)) << cls;
}

}  // namespace
