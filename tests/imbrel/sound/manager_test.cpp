/*
 * Checks the sound manager's rules against a fake backend: when a sound is created, reused,
 * refused, faded, released or deleted. Classes 0 to 3 go through play2D, with 0 as the music;
 * classes 4 and up play at an actor, and class 5 at a place. The tests start sounds through the
 * manager, end them by hand on the fake, move the fake clock and run a frame or a release step.
 * They then compare the manager's handles and slot counts with the sounds the backend still holds.
 */
#include <cmath>
#include <functional>

#include "sound_fakes.h"

using namespace SoundFakes;

namespace {

constexpr int MONSTER_HIT = 530000101;
constexpr int SPELL = 530000202;
constexpr int MANAGER_THEME = 924000011;
constexpr int CLICK = 862010101;

class SoundManagerTest : public ManagerFixture {
protected:
    void SetUp() override {
        // The elapsed time is set before the manager starts. Ambient slots are tidied in steps of
        // 500 ms.
        world_.elapsed = 500;
        startManager();
    }
};

// A missing file is remembered by its id and not tried again. A lack of free sources passes, so it
// must not mark the id as failed.
TEST_F(SoundManagerTest, MissingFileIsTriedOnceButMissingSourceOnlyFailsThatPlay) {
    backend_.missing = {CLICK, MONSTER_HIT};
    FakeActor monster(10, 0, 0);
    for (int i = 0; i < 3; ++i) {
        manager_->play2D(1, CLICK, false);
        EXPECT_TRUE(manager_->playAtActor(4, MONSTER_HIT, &monster, false).empty());
    }
    // Three requests led to one create, since the later two were refused before reaching the
    // backend.
    EXPECT_EQ(backend_.createsOf(CLICK), 1);
    EXPECT_EQ(backend_.createsOf(MONSTER_HIT), 1);
    EXPECT_TRUE(manager_->hasFailed(CLICK));

    backend_.noSource = 1;
    EXPECT_TRUE(manager_->playAtActor(6, SPELL, &monster, false).empty());
    EXPECT_FALSE(manager_->hasFailed(SPELL));
    SoundHandle h = manager_->playAtActor(6, SPELL, &monster, false);
    EXPECT_FALSE(h.empty());
    EXPECT_TRUE(manager_->isPlaying(h));
    // One create failed for want of a source and the next one succeeded.
    EXPECT_EQ(backend_.createsOf(SPELL), 2);

    // Folders and flags by class.
    manager_->play2D(0, MANAGER_THEME, false);
    for (const auto& c : backend_.creates) {
        // Sounds at an actor come from the 3d folder and carry the 3D flag; music and interface
        // sounds come from the 2d folder without it.
        const bool is3D = c.id == SPELL || c.id == MONSTER_HIT;
        EXPECT_EQ(c.prefix, is3D ? "data/sound/3d/" : "data/sound/2d/");
        EXPECT_EQ(c.flags, Vantrel::GSound::FLAG_OGG | (is3D ? Vantrel::GSound::FLAG_3D : 0));
    }
}

// A new sound that will not start is deleted and keeps no slot, whichever kind of request made it;
// the next request makes it anew and it plays.
TEST_F(SoundManagerTest, ANewSoundThatWillNotStartIsDeletedAndKeepsNoSlot) {
    FakeActor monster(10, 0, 0);
    struct Case {
        const char* what;
        int id;
        std::function<SoundHandle()> play;
    };
    // The cases go through the different ways a sound gets its slot, as each has to give the slot
    // back when the start fails.
    const Case cases[] = {
        {"music", MANAGER_THEME, [&] { return manager_->play2D(0, MANAGER_THEME, true); }},
        {"interface", CLICK, [&] { return manager_->play2D(1, CLICK, false); }},
        {"one per id at an actor", SPELL, [&] { return manager_->playAtActor(6, SPELL, &monster, false); }},
        {"many per id at an actor", MONSTER_HIT,
         [&] { return manager_->playAtActor(4, MONSTER_HIT, &monster, false); }},
        {"ambient at a place", 530000303,
         [&] {
             return manager_->playAtPosition(5, 530000303, {0, 0, 5}, 10, true);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        backend_.newSoundsFailPlay = true;
        EXPECT_TRUE(c.play().empty());
        EXPECT_EQ(backend_.last(c.id), nullptr) << "deleted";
        EXPECT_FALSE(manager_->hasFailed(c.id)) << "the file is fine";
        backend_.newSoundsFailPlay = false;
        c.play();
        // The first create is the sound that would not start, the second its replacement. A kept
        // slot would have shown up as a reuse and left the count at 1.
        EXPECT_EQ(backend_.createsOf(c.id), 2);
        ASSERT_NE(backend_.last(c.id), nullptr);
        EXPECT_TRUE(backend_.last(c.id)->playing);
    }
    // The working sound of each case is still playing, so five cases give five sounds.
    EXPECT_EQ(manager_->liveSounds(), 5u) << "only the sounds that play hold slots";
    EXPECT_EQ(manager_->ambientSlotsUsed(), 1);
    EXPECT_EQ(manager_->instancesOf(MONSTER_HIT), 1u);
}

// Class 4 may play one id several times at once. A second request while the first still sounds
// gets a new instance in another slot.
TEST_F(SoundManagerTest, OverlappingCharacterSoundsGetInstancesAndReuseTheFirstIdleOne) {
    FakeActor a(10, 0, 0), b(-10, 0, 5), c(0, 0, 20);
    SoundHandle ha = manager_->playAtActor(4, MONSTER_HIT, &a, false);
    SoundHandle hb = manager_->playAtActor(4, MONSTER_HIT, &b, false);
    ASSERT_FALSE(ha.empty() || hb.empty());
    EXPECT_NE(ha.slot, hb.slot);
    EXPECT_EQ(manager_->instancesOf(MONSTER_HIT), 2u);
    FakeSound* first = static_cast<FakeSound*>(manager_->soundOf(ha));
    FakeSound* second = static_cast<FakeSound*>(manager_->soundOf(hb));
    EXPECT_EQ(first->position.x, 10.0f);
    EXPECT_EQ(second->position.z, 5.0f);
    // Both instances are idle now, so the next request has a choice and must take the earlier one.
    first->end();
    second->end();

    SoundHandle hc = manager_->playAtActor(4, MONSTER_HIT, &c, false);
    EXPECT_EQ(hc.slot, ha.slot);
    EXPECT_EQ(manager_->soundOf(hc), first);
    EXPECT_EQ(manager_->instancesOf(MONSTER_HIT), 2u);
    EXPECT_EQ(first->position.z, 20.0f);
    // The third request created nothing; it moved the first instance to the new actor.
    EXPECT_EQ(backend_.createsOf(MONSTER_HIT), 2);
}

// The range is flat: height does not count, and the limit itself is still heard.
TEST_F(SoundManagerTest, HearingRangeIsTenSpeciesRadiiInXZ) {
    world_.radius[2] = 5.0f;  // range 50
    struct Case {
        float x, y, z;
        bool heard;
    };
    // With a range of 50, (30, 40) is exactly 50 away and is heard in spite of its height of 900.
    // (35.4, 35.4) is about 50.06 away and is not.
    const Case cases[] = {
        {50.0f, 0, 0, true},  {50.01f, 0, 0, false},    {30.0f, 900.0f, 40.0f, true},
        {0, 0, -50.0f, true}, {35.4f, 0, 35.4f, false},
    };
    for (const Case& c : cases) {
        FakeActor monster(c.x, c.y, c.z, 2);
        // The id differs from case to case, so no case meets a sound left playing by an earlier
        // one.
        SoundHandle h = manager_->playAtActor(6, SPELL + static_cast<int>(c.x * 100 + c.z), &monster, false);
        EXPECT_EQ(!h.empty(), c.heard) << c.x << "," << c.y << "," << c.z;
        if (!h.empty()) {
            // The minimum distance is 0.7 of the hearing range: 50 * 0.7 = 35.
            EXPECT_FLOAT_EQ(static_cast<FakeSound*>(manager_->soundOf(h))->minDistance, 35.0f);
        }
    }

    // The local player is always heard, rides on the listener, minimum distance 70.
    player_.pos = {5000, 0, 5000};
    manager_->areaStep(false);
    SoundHandle own = manager_->playAtActor(8, SPELL, &player_, true);
    ASSERT_FALSE(own.empty());
    FakeSound* s = static_cast<FakeSound*>(manager_->soundOf(own));
    EXPECT_TRUE(s->relative);
    // The player stands at 5000, 5000, but a relative sound is placed from the listener, so its
    // position is zero.
    EXPECT_EQ(s->position.x, 0.0f);
    EXPECT_EQ(s->position.z, 0.0f);
    EXPECT_FLOAT_EQ(s->minDistance, 70.0f);

    // The same instance handed to someone else goes back into the world.
    s->end();
    // Class 8 reuses the one instance of this id, so the relative flag left by the player has to
    // be cleared and a world position set.
    FakeActor near(5010, 0, 5000);
    SoundHandle other = manager_->playAtActor(8, SPELL, &near, false);
    ASSERT_EQ(manager_->soundOf(other), s);
    EXPECT_FALSE(s->relative);
    EXPECT_EQ(s->position.x, 5010.0f);

    // Without a local player there is nobody to measure the hearing range from, so the request is
    // refused.
    world_.player = nullptr;
    EXPECT_TRUE(manager_->playAtActor(8, SPELL, &near, false).empty());
}

// In these options 2 means off and 1 means on. Each switch must silence its own classes and leave
// the others playing.
TEST_F(SoundManagerTest, OptionsSwitchTheirClasses) {
    FakeActor monster(10, 0, 0);
    SoundHandle music = manager_->play2D(0, MANAGER_THEME, true);
    ASSERT_FALSE(music.empty());
    manager_->play2D(1, CLICK, false);
    SoundHandle ambient = manager_->playAtPosition(5, SPELL, {100, 0, 100}, 50, true);
    ASSERT_FALSE(ambient.empty());

    options_.backOn = 2;
    manager_->applyAmbientOption();
    EXPECT_TRUE(manager_->isPlaying(music));
    // The click is stopped but its sound still exists, while the ambient sound gives up its slot
    // at once instead of finishing its pass.
    EXPECT_FALSE(backend_.last(CLICK)->playing);
    EXPECT_FALSE(manager_->isPlaying(ambient));
    EXPECT_EQ(manager_->ambientSlotsUsed(), 0);
    manager_->play2D(2, CLICK, false);
    EXPECT_FALSE(backend_.last(CLICK)->playing);
    EXPECT_TRUE(manager_->playAtPosition(5, SPELL, {100, 0, 100}, 50, true).empty());
    // Character sounds hang on charOn, so they still play with backOn off.
    EXPECT_FALSE(manager_->playAtActor(4, MONSTER_HIT, &monster, false).empty());

    options_.charOn = 2;
    manager_->applyEffectOption();
    EXPECT_FALSE(backend_.last(MONSTER_HIT)->playing);
    EXPECT_TRUE(manager_->playAtActor(4, MONSTER_HIT, &monster, false).empty());

    options_.musicOn = 2;
    manager_->applyMusicOption();
    // Switching music off deletes the sound, unlike the click and the character sound, which are
    // only stopped.
    EXPECT_EQ(manager_->soundOf(music), nullptr);
    EXPECT_EQ(backend_.last(MANAGER_THEME), nullptr);
    EXPECT_TRUE(manager_->play2D(0, MANAGER_THEME, true).empty());

    // Volumes are fractions of the option's percent.
    const int percents[] = {100, 50, 25, 0};
    options_.musicOn = 1;
    for (int v : percents) {
        options_.musicVol = v;
        manager_->applyMusicOption();
        SoundHandle m = manager_->play2D(0, MANAGER_THEME, false);
        // 25 percent becomes a volume of 0.25. A new play takes the current option, so the volume
        // does not depend on an earlier piece.
        EXPECT_FLOAT_EQ(static_cast<FakeSound*>(manager_->soundOf(m))->volume, v * 0.01f);
    }

    // Without a device nothing answers.
    backend_.opens = false;
    EXPECT_FALSE(manager_->applyMusicOption());
    EXPECT_TRUE(manager_->play2D(0, MANAGER_THEME, false).empty());
}

TEST_F(SoundManagerTest, StoppedAmbientLoopEndsItsPassAndItsSlotFreesLater) {
    SoundHandle h = manager_->playAtPosition(5, SPELL, {100, 3, 200}, 50, true);
    FakeSound* s = static_cast<FakeSound*>(manager_->soundOf(h));
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->getLoop());
    EXPECT_FLOAT_EQ(s->minDistance, 35.0f);
    EXPECT_EQ(s->position.y, 3.0f);
    // Class 4 needs an actor; a request for it at a place is refused even though it lies within
    // range.
    EXPECT_TRUE(manager_->playAtPosition(4, SPELL, {0, 0, 0}, 50, true).empty());

    // Stopping by class and id clears the loop flag and lets the pass finish. The slot stays taken
    // until a later step finds the sound ended.
    manager_->stop(5, SPELL);
    EXPECT_TRUE(s->playing);
    EXPECT_FALSE(s->getLoop());
    frame();
    EXPECT_EQ(manager_->ambientSlotsUsed(), 1);
    s->end();
    frame(499);
    EXPECT_EQ(manager_->ambientSlotsUsed(), 1);  // 499 ms is not yet a step
    // 499 + 1 reaches the 500 ms step, which finds the ended sound, deletes it and frees the slot.
    frame(1);
    EXPECT_EQ(manager_->ambientSlotsUsed(), 0);
    EXPECT_EQ(manager_->soundOf(h), nullptr);

    // Three slots, then no more.
    for (int i = 1; i <= 4; ++i) {
        // The ids differ, so each request needs a slot of its own. The earlier sound has given its
        // slot back, which leaves three, and the fourth request is refused.
        SoundHandle a = manager_->playAtPosition(5, SPELL + i, {0, 0, 0}, 10, true);
        EXPECT_EQ(a.empty(), i == 4);
    }
}

TEST_F(SoundManagerTest, FadeStepsDownAndStopsAtTheNinthStep) {
    SoundHandle h = manager_->play2D(0, MANAGER_THEME, true);
    FakeSound* m = static_cast<FakeSound*>(manager_->soundOf(h));
    manager_->fadeOutMusic(MANAGER_THEME);
    for (int step = 1; step <= 8; ++step) {
        frame();
        // The volume starts from 0.99, not 1.0, so the steps are 0.89, 0.79 and so on down to
        // 0.19. The ninth would give 0.09, and there the music stops instead.
        EXPECT_NEAR(m->volume, 0.99f - 0.1f * step, 1e-4) << step;
    }
    EXPECT_NEAR(m->volume, 0.19f, 1e-4);
    frame();
    EXPECT_EQ(backend_.last(MANAGER_THEME), nullptr);
    // The fade factor goes back to 1 with the stop; otherwise the next piece would start quiet.
    EXPECT_FLOAT_EQ(manager_->musicFade(), 1.0f);
    EXPECT_FALSE(manager_->fading());

    // New music in between cancels the fade.
    manager_->play2D(0, MANAGER_THEME, true);
    manager_->fadeOutMusic(MANAGER_THEME);
    frame();
    // Another id takes over the music in the middle of a fade. If the fade ran on, it would lower
    // and then stop the wrong piece.
    SoundHandle next = manager_->play2D(0, MANAGER_THEME + 1, true);
    EXPECT_FALSE(manager_->fading());
    EXPECT_FLOAT_EQ(manager_->musicFade(), 1.0f);
    // Twelve frames outlast the nine of a full fade.
    for (int i = 0; i < 12; ++i) frame();
    EXPECT_TRUE(manager_->isPlaying(next));
    EXPECT_FLOAT_EQ(static_cast<FakeSound*>(manager_->soundOf(next))->volume, 1.0f);

    // A fade asked for a piece that is no longer the music leaves the music alone.
    manager_->fadeOutMusic(MANAGER_THEME);
    EXPECT_FALSE(manager_->fading());
    for (int i = 0; i < 12; ++i) frame();
    EXPECT_TRUE(manager_->isPlaying(next));
    EXPECT_FLOAT_EQ(static_cast<FakeSound*>(manager_->soundOf(next))->volume, 1.0f);
}

// Each class has its own idle limit, 300 seconds for class 6 and 40 for the others here. Classes
// 1, 3 and 6 also keep a stopped sound that was started as a loop.
TEST_F(SoundManagerTest, IdleSoundsAreReleasedByClass) {
    FakeActor monster(10, 0, 0);
    struct Case {
        int soundClass;
        bool loop;
        uint32_t idleMs;  // kept up to and including this
        bool exempt;      // a stopped looping sound stays
    };
    const Case cases[] = {
        {1, false, 40000, true},  {3, false, 40000, true},  {6, false, 300000, true},
        {4, false, 40000, false}, {7, false, 40000, false}, {8, false, 40000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.soundClass);
        // The three sounds of a case use this id, id + 10 and id + 20, which do not collide with
        // those of another class.
        int id = 500000000 + c.soundClass;
        auto play = [&](int soundId, bool loop) {
            if (c.soundClass <= 3) {
                manager_->play2D(c.soundClass, soundId, loop);
            } else {
                manager_->playAtActor(c.soundClass, soundId, &monster, loop);
            }
            return backend_.last(soundId);
        };
        // One sound has ended, one has ended with its loop flag set and one still plays. All start
        // at the same clock time, so the limit falls on the same millisecond for them.
        FakeSound* once = play(id, false);
        FakeSound* looping = play(id + 10, true);
        FakeSound* busy = play(id + 20, false);
        ASSERT_TRUE(once && looping && busy);
        once->end();
        looping->stop(true);  // stopped, as stopAll does, with its loop flag still recorded
        looping->play(true);
        looping->end();
        // At exactly the limit nothing is released yet; one more millisecond is needed.
        clock_.advance(c.idleMs);
        manager_->releaseIdle();
        EXPECT_TRUE(backend_.alive.count(once));
        clock_.advance(1);
        manager_->releaseIdle();
        EXPECT_FALSE(backend_.alive.count(once));
        EXPECT_EQ(backend_.alive.count(looping) != 0, c.exempt);
        // Still playing past its time: renewed, kept another full period.
        EXPECT_TRUE(backend_.alive.count(busy));
        // The release step moves the start time of a playing sound to now. Its idle time is
        // therefore counted from this point, and it goes one millisecond past a further full
        // period.
        EXPECT_EQ(busy->getStartTime(), clock_.now);
        busy->end();
        clock_.advance(c.idleMs + 1);
        manager_->releaseIdle();
        EXPECT_FALSE(backend_.alive.count(busy));
    }
}

// A handle stands for one play, not for a slot. Once the sound is freed or its instance is given
// to another play, calls with the old handle must fail and leave the new sound alone.
TEST_F(SoundManagerTest, StaleHandlesDoNothing) {
    FakeActor a(10, 0, 0), b(-10, 0, 0);
    // A looping character sound stopped by a map change, then freed by the idle step.
    SoundHandle loop = manager_->playAtActor(8, SPELL, &a, true);
    FakeSound* s = static_cast<FakeSound*>(manager_->soundOf(loop));
    ASSERT_TRUE(s);
    manager_->stopAll();
    // stopAll only stops the sound; the idle step later deletes it and frees the slot.
    EXPECT_FALSE(s->playing);
    clock_.advance(SoundManager::IDLE_MS + 1);
    manager_->releaseIdle();
    EXPECT_FALSE(backend_.alive.count(s));
    EXPECT_FALSE(manager_->stop(loop));
    EXPECT_FALSE(manager_->isPlaying(loop));
    EXPECT_FALSE(manager_->setPosition(loop, {1, 2, 3}));
    EXPECT_EQ(manager_->soundOf(loop), nullptr);

    // A new sound in the freed slot does not answer to the old handle.
    SoundHandle fresh = manager_->playAtActor(8, SPELL, &b, true);
    // The slot number is the same as before, so it cannot tell the two plays apart; the handle has
    // to differ in something else.
    EXPECT_EQ(fresh.slot, loop.slot);
    EXPECT_FALSE(manager_->stop(loop));
    EXPECT_TRUE(manager_->isPlaying(fresh));

    // An instance reused for another actor keeps playing when its first holder stops.
    SoundHandle first = manager_->playAtActor(4, MONSTER_HIT, &a, false);
    static_cast<FakeSound*>(manager_->soundOf(first))->end();
    SoundHandle second = manager_->playAtActor(4, MONSTER_HIT, &b, false);
    ASSERT_EQ(first.slot, second.slot);
    // The first actor's handle went stale when its ended instance was handed to the second actor.
    EXPECT_FALSE(manager_->stop(first));
    EXPECT_TRUE(manager_->isPlaying(second));
    EXPECT_TRUE(manager_->stop(second));
    EXPECT_FALSE(manager_->isPlaying(second));

    // A class-6 replay moves the handle on too.
    SoundHandle six = manager_->playAtActor(6, SPELL + 1, &a, false);
    // Class 6 keeps one sound per id, so this replay takes over the slot although the first play
    // has not ended.
    SoundHandle again = manager_->playAtActor(6, SPELL + 1, &b, false);
    EXPECT_EQ(six.slot, again.slot);
    EXPECT_FALSE(manager_->stop(six));
    EXPECT_TRUE(manager_->isPlaying(again));
}

TEST_F(SoundManagerTest, ConstructionAndDestruction) {
    // The constructor sets the rolloff and turns the Doppler effect off, and it has already placed
    // the listener before any frame runs.
    EXPECT_EQ(backend_.rolloff, 6.0f);
    EXPECT_EQ(backend_.doppler, 0.0f);
    ASSERT_FALSE(backend_.listener.empty());
    manager_->play2D(0, MANAGER_THEME, true);
    manager_->play2D(1, CLICK, true);
    // With the local player as the actor the sound is heard whatever the range, so all three
    // requests count.
    manager_->playAtActor(4, MONSTER_HIT, &player_, true);
    EXPECT_EQ(backend_.alive.size(), 3u);
    manager_.reset();
    EXPECT_TRUE(backend_.alive.empty());
    // The manager deletes its sounds, playing or not, and closes the device once.
    EXPECT_EQ(backend_.closes, 1);

    // A device that does not open still gives a usable manager. It answers play requests with
    // empty handles and does not ask the backend for a sound.
    FakeBackend closed;
    closed.opens = false;
    SoundManager silent(&closed, &world_, &options_);
    EXPECT_FALSE(silent.opened());
    EXPECT_TRUE(silent.play2D(0, MANAGER_THEME, false).empty());
    EXPECT_TRUE(closed.creates.empty());
}

}  // namespace
