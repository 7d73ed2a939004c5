// Animation states and movement of actors from createActor: which slot and species row each state
// plays, stance and dash cycles, the step counter's sends, movement and arrival, and the mixer's
// cycle-wrap and end-of-actions rules run by the real mixer.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "actorfixture.h"
#include "imbrel/character/pose.h"
#include "tovask/tlog.h"

using namespace chartest;
using actordata::motionId;

namespace {

class ActorMotionTest : public ActorTest {
protected:
    void SetUp() override {
        ActorTest::SetUp();
        // Weapon 500 is of type 2 (species + 3), 501 of type 7 (+2, fists).
        setTable(
            "data/script/items.scr", "items",
            "[record]\nid = 500\ntype = 2\nslot_kind = 7\n[record]\nid = 501\ntype = 7\nslot_kind = 7\n");
        ASSERT_TRUE(loadItemTable("data/script/items.scr"));
        loadSkills();
    }
    void TearDown() override {
        world.player.actor = nullptr;
        ActorTest::TearDown();
    }
};

TEST_F(ActorMotionTest, EachStateAndModePlaysItsSlotFromItsRow) {
    enum Op { IDLE, WALK, RUN, SELECT_IDLE, SELECT_CHOSEN, DEATH, DEAD };
    struct Case {
        const char* what;
        int type, gender, cls;
        int32_t weapon;
        int battleMode;
        Op op;
        int32_t motion;
        int state;
    } cases[] = {
        {"peace idle", 1, 1, 1, 0, 0, IDLE, motionId(1, MotionSlot::PEACE_IDLE), 1},
        {"battle idle, armed (species 4)", 1, 1, 1, 500, 1, IDLE, motionId(4, MotionSlot::BATTLE_IDLE), 1},
        {"peace idle, armed", 1, 1, 1, 500, 0, IDLE, motionId(4, MotionSlot::PEACE_IDLE), 1},
        {"special idle 1 from the base row", 1, 1, 1, 500, 3, IDLE, motionId(1, MotionSlot::SPECIAL_IDLE_1),
         1},
        {"special idle 2 from the base row", 1, 1, 1, 500, 4, IDLE, motionId(1, MotionSlot::SPECIAL_IDLE_2),
         1},
        {"peace walk on the base row", 1, 1, 1, 500, 0, WALK, motionId(1, MotionSlot::WALK), 2},
        {"battle walk on the species row", 1, 1, 1, 500, 1, WALK, motionId(4, MotionSlot::WALK), 2},
        {"peace run on the base row", 1, 1, 1, 500, 0, RUN, motionId(1, MotionSlot::RUN), 3},
        {"battle run on the species row", 1, 1, 1, 500, 1, RUN, motionId(4, MotionSlot::RUN), 3},
        {"fists (type 7): species 3", 1, 1, 1, 501, 1, IDLE, motionId(3, MotionSlot::BATTLE_IDLE), 1},
        {"monster walk", 2, 0, 900, 0, 0, WALK, motionId(41, MotionSlot::WALK), 2},
        {"monster battle run", 2, 0, 900, 0, 1, RUN, motionId(41, MotionSlot::RUN), 3},
        {"monster battle idle", 2, 0, 900, 0, 1, IDLE, motionId(41, MotionSlot::BATTLE_IDLE), 1},
        {"NPC idle", 3, 0, 900, 0, 0, IDLE, motionId(201, MotionSlot::PEACE_IDLE), 1},
        {"select idle of level group 1", 1, 1, 1, 500, 0, SELECT_IDLE, motionId(1, MotionSlot::PEACE_IDLE),
         1},
        {"select chosen of level group 1", 1, 1, 1, 500, 0, SELECT_CHOSEN,
         motionId(1, MotionSlot::SELECT_CHOSEN), 1},
        {"select idle of level group 21", 1, 2, 1, 500, 0, SELECT_IDLE, motionId(21, MotionSlot::PEACE_IDLE),
         1},
        {"select chosen of level group 21", 1, 2, 1, 500, 0, SELECT_CHOSEN,
         motionId(21, MotionSlot::SELECT_CHOSEN), 1},
        {"death action", 1, 1, 1, 500, 1, DEATH, motionId(4, MotionSlot::DEATH), 8},
        {"dead pose", 2, 0, 900, 0, 0, DEAD, motionId(41, MotionSlot::DEAD_POSE), 8},
        // Trainees move on class 1's rows.
        {"trainee, gender 1, idle", 1, 1, 0, 0, 0, IDLE, motionId(1, MotionSlot::PEACE_IDLE), 1},
        {"trainee, gender 2, walk", 1, 2, 0, 0, 0, WALK, motionId(21, MotionSlot::WALK), 2},
        {"trainee, gender 2, special idle", 1, 2, 0, 500, 3, IDLE, motionId(21, MotionSlot::SPECIAL_IDLE_1),
         1},
    };
    for (const Case& c : cases) {
        CharInfo info = c.type == 1 ? record(c.gender, c.cls, c.battleMode) : creature(c.cls);
        info.setBattleMode(static_cast<uint8_t>(c.battleMode));
        info.setSlotItem(7, c.weapon);
        auto actor = make(c.type, info);
        ASSERT_NE(nullptr, actor) << c.what;
        // Creation idled, and an idle in mode 4 returns to peace: the mode again before the step.
        actor->info().setBattleMode(static_cast<uint8_t>(c.battleMode));
        actor->resetAction();
        switch (c.op) {
            case IDLE:
                actor->playIdle();
                break;
            case WALK:
            case RUN:
                actor->setRunFlag(c.op == RUN);
                actor->startMoveAnimation();
                break;
            case SELECT_IDLE:
                actor->playSelectIdle();
                break;
            case SELECT_CHOSEN:
                actor->playSelectChosen();
                break;
            case DEATH:
                actor->playDeath(0.0f);
                break;
            case DEAD:
                actor->showDead();
                break;
        }
        EXPECT_EQ(std::vector<int32_t>{c.motion}, playing(*actor)) << c.what;
        EXPECT_EQ(c.state, actor->actionState()) << c.what;
    }
}

TEST_F(ActorMotionTest, SecondSpecialIdleReturnsToPeace) {
    auto actor = make(Actor::TYPE_PLAYER, record(1, 1, 4));
    ASSERT_NE(nullptr, actor);
    EXPECT_EQ(std::vector<int32_t>{motionId(1, MotionSlot::SPECIAL_IDLE_2)}, playing(*actor));
    EXPECT_EQ(0, actor->info().battleMode());
}

TEST_F(ActorMotionTest, HeldSkillsPlayStanceAndDashCycles) {
    struct Case {
        const char* what;
        int gender, cls;
        int32_t weapon;
        int battleMode;
        bool innerArt;  // else lightness and a move
        int32_t motion;
        int state;
    } cases[] = {
        {"stance", 1, 1, 0, 0, true, stanceMotionId(1, 1, actordata::SKILL_MOTION), Actor::STATE_INNER_ART},
        {"stance of gender 2", 2, 1, 0, 0, true, stanceMotionId(1, 2, actordata::SKILL_MOTION),
         Actor::STATE_INNER_ART},
        {"stance of a trainee keeps class 0", 1, 0, 0, 0, true, stanceMotionId(0, 1, actordata::SKILL_MOTION),
         Actor::STATE_INNER_ART},
        {"dash in peace: the first motion", 1, 1, 500, 0, false,
         stanceMotionId(1, 1, actordata::SKILL_MOTION), Actor::STATE_DASH},
        // Species 4 in battle: entry (4 - 1) mod 5 = 3.
        {"dash in battle", 1, 1, 500, 1, false, stanceMotionId(1, 1, 14), Actor::STATE_DASH},
        // Species 1 in battle: entry 0.
        {"dash in battle, species 1", 1, 1, 0, 1, false, stanceMotionId(1, 1, actordata::SKILL_MOTION),
         Actor::STATE_DASH},
    };
    for (const Case& c : cases) {
        CharInfo info = record(c.gender, c.cls, c.battleMode);
        info.setSlotItem(7, c.weapon);
        auto actor = make(Actor::TYPE_PLAYER, info);
        ASSERT_NE(nullptr, actor) << c.what;
        if (c.innerArt) {
            actor->setInnerArt(true, 300);
            EXPECT_EQ(300, actor->info().innerArtSkill()) << c.what;
        } else {
            actor->setLightnessSkill(true, 300);
            actor->resetAction();
            actor->startMoveAnimation();
        }
        // Gender 2, class 2 has no stance motion in the set: the mixer refuses it and nothing plays.
        const std::vector<int32_t> expected =
            c.motion ? std::vector<int32_t>{c.motion} : std::vector<int32_t>{};
        EXPECT_EQ(expected, playing(*actor)) << c.what;
        EXPECT_EQ(c.state, actor->actionState()) << c.what;
    }
}

TEST_F(ActorMotionTest, StepCounterDecidesTheMoveRequests) {
    auto actor = makeLocal(record(1, 1));
    ASSERT_NE(nullptr, actor);
    actor->setMoveTarget({0, 0, 100});
    // Counter 0 to 7 before a mode-3 move: every fourth step sends the next point (and restarts the
    // count), two steps later the arrival point; odd steps send nothing.
    struct Case {
        uint8_t counter;
        int kind;  // 0: nothing
        uint8_t after;
    } cases[] = {{0, 2, 0}, {1, 0, 1}, {2, 3, 2}, {3, 0, 3}, {4, 2, 0}, {5, 0, 5}, {6, 3, 6}, {7, 0, 7}};
    for (const Case& c : cases) {
        moves.sent.clear();
        world.player.stepCounter = c.counter;
        actor->beginMove(3);
        if (c.kind == 0) {
            EXPECT_TRUE(moves.sent.empty()) << int(c.counter);
        } else {
            ASSERT_EQ(1u, moves.sent.size()) << int(c.counter);
            EXPECT_EQ(c.kind, moves.sent[0].kind) << int(c.counter);
            // Kind 2: four walk steps (2 units each) ahead; kind 3: the arrival point.
            EXPECT_FLOAT_EQ(c.kind == 2 ? 8.0f : 100.0f, moves.sent[0].z) << int(c.counter);
        }
        EXPECT_EQ(c.after, world.player.stepCounter) << int(c.counter);
    }
    moves.sent.clear();
    world.player.stepCounter = 3;
    actor->beginMove(2);
    ASSERT_EQ(1u, moves.sent.size());
    EXPECT_EQ(2, moves.sent[0].kind);
    EXPECT_EQ(0, world.player.stepCounter);
}

TEST_F(ActorMotionTest, MovementStepsAndArrival) {
    // A remote actor 10 units from its target, running at 6 with animation speed 1.5: 0.6 units in
    // 0.1 s; the target is the arrival point, nearer than four run steps.
    auto remote = make(Actor::TYPE_PLAYER, record(1, 1), 20);
    ASSERT_NE(nullptr, remote);
    remote->setRunFlag(true);
    remote->setMoveTarget({0, 0, 10});
    remote->beginMove(0);
    EXPECT_EQ(Actor::STATE_RUN, remote->actionState());
    EXPECT_FLOAT_EQ(10.0f, remote->moveTarget().z);
    remote->updateMove(0.1f);
    EXPECT_NEAR(0.6f, remote->getPosition().z, 1e-5f);
    EXPECT_FALSE(remote->hasArrived());
    // Within 2 units it arrives, idles and snaps to the target.
    for (int i = 0; i < 20 && remote->isMoving(); ++i) remote->updateMove(1.0f);
    EXPECT_EQ(Actor::STATE_IDLE, remote->actionState());
    EXPECT_FLOAT_EQ(10.0f, remote->getPosition().z);
    EXPECT_TRUE(moves.sent.empty());

    // A remote actor not moving but away from its target slides at the run speed.
    remote->setPosition({0, 0, 0});
    remote->setMoveTarget({0, 0, 10});
    remote->beginMove(0);
    remote->resetAction();
    remote->updateMove(0.1f);
    EXPECT_NEAR(0.6f, remote->getPosition().z, 1e-5f);

    // The ground height is taken every step.
    world.ground = 3.5f;
    remote->updateMove(0.1f);
    EXPECT_FLOAT_EQ(3.5f, remote->getPosition().y);
    EXPECT_FLOAT_EQ(3.5f, remote->groundHeight());
}

// A lightness art whose record gives no movement figure that moves (none at all, below 0, not a number)
// moves its holder as one the table lacks: the walk's step ahead, at the run's pace (a figure of 0 held
// the player where the art caught it, a negative one would walk him backwards, and not a number would
// put him nowhere); taking it up logs one line naming it.
TEST_F(ActorMotionTest, ALightnessArtWithoutAFigureMovesAtTheWalkStepAndTheRunPace) {
    struct SkillLog : Tovask::LogSink {
        void write(const char* source, int, const char* text, int length) override {
            if (source && std::string(source) == "skills")
                lines.emplace_back(text, length < 0 ? std::strlen(text) : static_cast<size_t>(length));
        }
        std::vector<std::string> lines;
    } log;
    struct Row {
        int32_t skill;
        const char* figure;  // the record's line, empty for none
    };
    const Row rows[] = {{302, ""},
                        {303, "move_figure = -5\n"},
                        {304, "move_figure = nan\n"},
                        {305, "move_figure = -inf\n"},
                        {306, "move_figure = -0.5\n"}};
    std::string extra;
    for (const Row& row : rows)
        extra += "[record]\nid = " + std::to_string(row.skill) + "\nkind = 7\nmotions = 5 12 13 14 15\n" +
                 row.figure;
    loadSkills(extra);
    {
        auto moving = makeLocal(record(1, 1));
        ASSERT_NE(nullptr, moving);
        moving->setLightnessSkill(true, 300);
        EXPECT_TRUE(log.lines.empty()) << "the art of figure 9 moves";
    }
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "skill " << row.skill << " " << row.figure);
        log.lines.clear();
        moves.sent.clear();
        auto actor = makeLocal(record(1, 1));
        ASSERT_NE(nullptr, actor);
        actor->setLightnessSkill(true, row.skill);
        ASSERT_EQ(1u, log.lines.size());
        EXPECT_NE(log.lines[0].find(std::to_string(row.skill)), std::string::npos) << log.lines[0];
        actor->setMoveTarget({0, 0, 100});
        actor->beginMove(2);
        EXPECT_EQ(Actor::STATE_DASH, actor->actionState());
        // Four walk steps (2 units each) ahead.
        ASSERT_EQ(1u, moves.sent.size());
        EXPECT_FLOAT_EQ(8.0f, moves.sent[0].z);
        EXPECT_FLOAT_EQ(8.0f, actor->moveTarget().z);
        // Running at 6 with animation speed 1.5: 0.6 units in 0.1 s.
        actor->updateMove(0.1f);
        EXPECT_NEAR(0.6f, actor->getPosition().z, 1e-5f);
    }
}

TEST_F(ActorMotionTest, LocalPlayerArrival) {
    auto actor = makeLocal(record(1, 1));
    ASSERT_NE(nullptr, actor);
    actor->setMoveTarget({0, 0, 3});
    actor->beginMove(0);
    ASSERT_EQ(Actor::STATE_WALK, actor->actionState());
    // Not there yet: the terrain follows the player.
    actor->updateMove(0.1f);
    ASSERT_EQ(1u, world.recentres.size());
    EXPECT_FLOAT_EQ(actor->getPosition().z, world.recentres[0].z);
    // Walking at 2 x 1.5 x 2/3 = 2 units a second: 1 s more overshoots; it stops where it stood
    // before the step, idles and sends a stop from there.
    const float before = actor->getPosition().z;
    actor->updateMove(1.0f);
    EXPECT_EQ(Actor::STATE_IDLE, actor->actionState());
    EXPECT_FLOAT_EQ(before, actor->getPosition().z);
    EXPECT_FLOAT_EQ(before, actor->moveTarget().z);
    ASSERT_EQ(1u, moves.sent.size());
    EXPECT_EQ(1, moves.sent[0].kind);
    EXPECT_FLOAT_EQ(before, moves.sent[0].z);

    // With an action pending it holds at the previous position and runs the cycle-wrap rule once.
    moves.sent.clear();
    world.player.pendingAction = 1;
    world.player.stepCounter = 0;
    actor->setPosition({0, 0, 0});
    actor->setMoveTarget({0, 0, 3});
    actor->beginMove(0);
    actor->updateMove(0.1f);
    actor->updateMove(2.0f);
    EXPECT_EQ(1, world.player.arrivalHold);
    EXPECT_EQ(1, world.player.stepCounter);
    EXPECT_TRUE(moves.sent.empty());
    EXPECT_EQ(Actor::STATE_WALK, actor->actionState());
    // Moving again clears the hold.
    actor->resetAction();
    actor->startMoveAnimation();
    EXPECT_EQ(0, world.player.arrivalHold);
}

TEST_F(ActorMotionTest, DeadActorsIgnoreMovesAndResets) {
    auto actor = make(Actor::TYPE_MONSTER, creature(900));
    ASSERT_NE(nullptr, actor);
    actor->playDeath(0.0f);
    const std::vector<int32_t> dying = playing(*actor);
    actor->setMoveTarget({0, 0, 50});
    actor->beginMove(2);
    actor->startMoveAnimation();
    actor->resetAction();
    EXPECT_EQ(Actor::STATE_DEAD, actor->actionState());
    EXPECT_EQ(dying, playing(*actor));
    EXPECT_FLOAT_EQ(0.0f, actor->moveTarget().z);
    actor->playIdle();
    EXPECT_EQ(Actor::STATE_DEAD, actor->actionState());
}

TEST_F(ActorMotionTest, RangesAndCanAct) {
    auto a = make(Actor::TYPE_PLAYER, record(1, 1), 1);
    auto b = make(Actor::TYPE_MONSTER, creature(900), 2);
    ASSERT_TRUE(a && b);
    // Radii 3 + 3: attack range 13 (squared 169), touching within 2.
    b->setPosition({0, 0, 13});
    EXPECT_TRUE(a->isInAttackRange(*b));
    b->setPosition({0, 0, 13.01f});
    EXPECT_FALSE(a->isInAttackRange(*b));
    EXPECT_FLOAT_EQ(10.0f, a->attackRange(*b));
    b->setPosition({0, 0, 2});
    EXPECT_TRUE(a->isTouching(*b));

    struct Case {
        const char* what;
        int state;
        int32_t innerArt;
        int life;
        int battleMode;
        bool can;
    } cases[] = {
        {"idle", 1, 0, 1, 0, true},
        {"walking", 2, 0, 1, 1, true},
        {"inner art state", 10, 0, 1, 0, false},
        {"held by 43", 11, 0, 1, 0, false},
        {"held by 49", 13, 0, 1, 0, false},
        {"inner art held", 1, 300, 1, 0, false},
        {"dead", 8, 0, 0, 0, false},
        {"special idle", 1, 0, 1, 3, false},
        {"gathering", 14, 0, 2, 0, true},
    };
    for (const Case& c : cases) {
        auto actor = make(Actor::TYPE_PLAYER, record(1, 1, c.battleMode));
        ASSERT_NE(nullptr, actor);
        actor->info().setInnerArtSkill(c.innerArt);
        actor->setLifeFlag(c.life);
        actor->setActionState(c.state);
        EXPECT_EQ(c.can, actor->canAct()) << c.what;
    }
}

TEST_F(ActorMotionTest, BattleModeReachesThePlayerDataAndTheMenu) {
    auto actor = makeLocal(record(1, 1));
    ASSERT_NE(nullptr, actor);
    menu.calls.clear();
    actor->setBattleMode(1);
    EXPECT_EQ(1, actor->info().battleMode());
    EXPECT_EQ(1, world.player.info.battleMode());
    actor->setLightnessSkill(true, 300);
    EXPECT_EQ(300, world.player.info.lightnessSkill());
    actor->setLightnessSkill(false, 300);
    EXPECT_EQ(0, actor->info().lightnessSkill());
    EXPECT_EQ((std::vector<std::string>{"mode 1", "light on", "light off"}), menu.calls);
}

TEST_F(ActorMotionTest, EmotesOnlyFromTheTable) {
    auto actor = make(Actor::TYPE_PLAYER, record(1, 1, 1));
    ASSERT_NE(nullptr, actor);
    // Emote 2 holds stance 1; its class motions are not in the set, so nothing plays, but the state
    // and mode follow.
    actor->playEmoticon(2);
    EXPECT_EQ(Actor::STATE_IDLE, actor->actionState());
    EXPECT_EQ(1, actor->info().battleMode());
    // Numbers from a packet outside 0-14 change nothing.
    for (int emote : {-1, 15, 255, 1 << 20}) {
        actor->playIdle();
        const std::vector<int32_t> before = playing(*actor);
        actor->playEmoticon(emote);
        EXPECT_EQ(before, playing(*actor)) << emote;
        EXPECT_EQ(1, actor->info().battleMode()) << emote;
    }
    auto monster = make(Actor::TYPE_MONSTER, creature(900));
    monster->playEmoticon(2);
    EXPECT_EQ(0, monster->info().battleMode());
}

// The cycle-wrap rule, run by the real mixer each time the shared cycle clock wraps.
TEST_F(ActorMotionTest, CycleWrapRule) {
    auto actor = makeLocal(record(1, 1));
    ASSERT_NE(nullptr, actor);
    actor->setMoveTarget({0, 0, 500});
    actor->beginMove(0);
    ASSERT_EQ(Actor::STATE_WALK, actor->actionState());
    ActorAnimationMixer& mixer = *actor->mixer();
    mixer.update(0.0f);  // the walk cycle's duration (0.8 s) sets the shared clock
    const int32_t footstep = actordata::soundId(1, MotionSlot::WALK);
    // Wrap 1 to 4: a footstep each; the fourth sends the next step.
    for (int wrap = 1; wrap <= 4; ++wrap) {
        mixer.update(0.6f);  // 0.9 s at speed 1.5
        EXPECT_TRUE(mixer.hasWrapped()) << wrap;
        EXPECT_EQ(wrap % 4, world.player.stepCounter) << wrap;
        EXPECT_EQ(wrap, backend.last(footstep) ? backend.last(footstep)->plays : 0) << wrap;
    }
    ASSERT_EQ(2u, moves.sent.size());
    EXPECT_EQ(3, moves.sent[0].kind);  // counter 2
    EXPECT_EQ(2, moves.sent[1].kind);  // counter 4

    // Following another actor: the game screen steers, nothing is sent.
    moves.sent.clear();
    world.player.following = 1;
    mixer.update(0.6f);
    EXPECT_EQ((std::vector<std::string>{"approach 3"}), handler.calls);
    EXPECT_TRUE(moves.sent.empty());

    // With an action pending and the attack allowed, the screen re-steers towards the cursor.
    handler.calls.clear();
    world.player.following = 0;
    world.player.pendingAction = 1;
    mixer.update(0.6f);
    EXPECT_EQ((std::vector<std::string>{"npc", "cursor 3"}), handler.calls);

    // Standing while following: approach in mode 2.
    handler.calls.clear();
    world.player.pendingAction = 0;
    world.player.following = 1;
    actor->resetAction();
    actor->playIdle();
    mixer.update(0.0f);
    mixer.update(0.2f);
    ASSERT_TRUE(mixer.hasWrapped());
    EXPECT_EQ((std::vector<std::string>{"approach 2"}), handler.calls);
}

TEST_F(ActorMotionTest, CycleWrapTurnsOtherActorsAndStepsMonsters) {
    auto monster = make(Actor::TYPE_MONSTER, creature(900), 40);
    ASSERT_NE(nullptr, monster);
    monster->setMoveTarget({10, 0, 0});
    monster->beginMove(0);
    // The facing is turned away; the next wrap turns it back towards the target.
    monster->faceToward({-10, 0, 0});
    monster->mixer()->update(0.0f);
    monster->mixer()->update(0.6f);
    Vantrel::Vec3 ahead;
    monster->facing().rotate(ahead, Vantrel::Vec3(0, 0, 1));
    EXPECT_NEAR(1.0f, ahead.x, 1e-5f);
    const int32_t footstep = actordata::soundId(41, MotionSlot::WALK);
    ASSERT_NE(nullptr, backend.last(footstep));
    EXPECT_EQ(1, backend.last(footstep)->plays);

    // Other players take no footsteps.
    auto player = make(Actor::TYPE_PLAYER, record(1, 1), 41);
    player->setMoveTarget({10, 0, 0});
    player->beginMove(0);
    player->mixer()->update(0.0f);
    player->mixer()->update(0.6f);
    EXPECT_EQ(nullptr, backend.last(actordata::soundId(1, MotionSlot::WALK)));
}

// The end-of-actions rule, run by the real mixer when the last action ends.
TEST_F(ActorMotionTest, EndOfActionsRule) {
    struct Case {
        const char* what;
        int setup;  // 0 idle, 1 moving, 2 queued action, 3 dead
        int state;
        int32_t cycle;
    } cases[] = {
        {"idle again", 0, Actor::STATE_IDLE, motionId(1, MotionSlot::PEACE_IDLE)},
        {"moving on", 1, Actor::STATE_WALK, motionId(1, MotionSlot::WALK)},
        {"a queued action waits in state 1", 2, Actor::STATE_IDLE, 0},
        {"dead", 3, Actor::STATE_DEAD, motionId(1, MotionSlot::DEAD_POSE)},
    };
    for (const Case& c : cases) {
        auto actor = make(Actor::TYPE_PLAYER, record(1, 1));
        ASSERT_NE(nullptr, actor) << c.what;
        actor->resetAction();
        ActorAnimationMixer& mixer = *actor->mixer();
        // A one-key motion (0.1 s) as the action.
        ASSERT_TRUE(mixer.playAction(motionId(1, MotionSlot::SPECIAL_IDLE_1), 0.0f, 0.0f));
        if (c.setup == 1) {
            actor->setMoveTarget({0, 0, 100});
            actor->setActionState(Actor::STATE_WALK);
        } else if (c.setup == 2) {
            actor->actionQueue().push_back(QueuedAction{});
            actor->setActionState(Actor::STATE_SKILL);
        } else if (c.setup == 3) {
            actor->setLifeFlag(0);
        }
        mixer.update(1.0f);
        EXPECT_TRUE(mixer.actions().empty()) << c.what;
        EXPECT_EQ(c.state, actor->actionState()) << c.what;
        const std::vector<int32_t> expected =
            c.cycle ? std::vector<int32_t>{c.cycle} : std::vector<int32_t>{};
        EXPECT_EQ(expected, playing(*actor)) << c.what;
        actor->actionQueue().clear();
    }
}

}  // namespace

namespace {

// The registry sinks a dead monster through its height offset, which the mixer adds where it grounds
// the root; an actor in a window's canvas is posed where it stands, without the ground.
TEST_F(ActorMotionTest, HeightOffsetLowersTheGroundedRoot) {
    auto monster = make(Actor::TYPE_MONSTER, creature(900));
    ASSERT_NE(nullptr, monster);
    world.ground = 1.0f;
    monster->setPosition({4, 0, 4});
    monster->setHeightOffset(-2.5f);
    monster->mixer()->computePose();
    EXPECT_FLOAT_EQ(-1.5f, monster->getPosition().y);
    EXPECT_FLOAT_EQ(-1.5f, monster->getPose()->jointAt(0)->worldPosition.y);

    auto shown = make(Actor::TYPE_PLAYER, record(1, 1));
    ASSERT_NE(nullptr, shown);
    shown->position() = Vantrel::Vec3(0, 7, 0);
    world.elapsed = 100;
    shown->updateForCanvas();
    EXPECT_FLOAT_EQ(7.0f, shown->getPose()->jointAt(0)->worldPosition.y);
}

TEST_F(ActorMotionTest, RunToggleGatheringAndStops) {
    auto actor = make(Actor::TYPE_PLAYER, record(1, 1, 1));
    ASSERT_NE(nullptr, actor);
    actor->setMoveTarget({0, 0, 100});
    actor->beginMove(0);
    ASSERT_EQ(Actor::STATE_WALK, actor->actionState());
    // Peace walk would be the base row; in battle mode the species row (1 here either way).
    actor->toggleRun();
    EXPECT_EQ(Actor::STATE_RUN, actor->actionState());
    EXPECT_EQ(std::vector<int32_t>{motionId(1, MotionSlot::RUN)}, playing(*actor));
    actor->toggleRun();
    EXPECT_EQ(std::vector<int32_t>{motionId(1, MotionSlot::WALK)}, playing(*actor));

    // A gathering result (standing) leaves battle mode and idles at once, the life flag marking the
    // gatherer.
    actor->resetAction();
    actor->endGathering();
    EXPECT_EQ(0, actor->info().battleMode());
    EXPECT_EQ(2, actor->lifeFlag());
    EXPECT_EQ(Actor::STATE_IDLE, actor->actionState());
    EXPECT_EQ(std::vector<int32_t>{motionId(1, MotionSlot::PEACE_IDLE)}, playing(*actor));

    actor->toggleBattleMode();
    EXPECT_EQ(1, actor->info().battleMode());
    actor->stopAndIdle();
    EXPECT_EQ(std::vector<int32_t>{motionId(1, MotionSlot::BATTLE_IDLE)}, playing(*actor));

    actor->resetAction();
    actor->showDead();
    actor->stopAndIdle();
    EXPECT_EQ(Actor::STATE_DEAD, actor->actionState());
    EXPECT_EQ(std::vector<int32_t>{motionId(1, MotionSlot::DEAD_POSE)}, playing(*actor));
}

}  // namespace
