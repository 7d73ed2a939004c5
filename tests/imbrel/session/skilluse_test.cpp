// The skill-use controller over fakes: the checks before a request, the request's head and target
// lists, the combo chain, the targeting modes, taming and required items, and the two switches.
#include <gtest/gtest.h>

#include "combatfixture.h"
#include "imbrel/character/attackwindows.h"
#include "imbrel/screen/worldentrylink.h"
#include "imbrel/session/nethandler.h"
#include "imbrel/world/maptables.h"
#include "vantrel/net/vpacket.h"

// A named namespace: the unity build puts this file beside others with names of their own.
namespace skillusetest {

using namespace combattest;

// 전술 무공이 없습니다. / 재사용할려면 시간이 필요합니다. / 타겟과 사이에 장애물이 있어 무공을 쓸수 없습니다.
const std::string NO_TACTICAL = "\xC0\xFC\xBC\xFA \xB9\xAB\xB0\xF8\xC0\xCC \xBE\xF8\xBD\xC0\xB4\xCF\xB4\xD9.";
// The tests compare these constants with services.lines byte for byte, so spaces and the final
// stop have to match the controller's text exactly. Adjacent literals are joined by the compiler
// and add nothing between them.
const std::string COOLDOWN =
    "\xC0\xE7\xBB\xE7\xBF\xEB\xC7\xD2\xB7\xC1\xB8\xE9 \xBD\xC3\xB0\xA3\xC0\xCC "
    "\xC7\xCA\xBF\xE4\xC7\xD5\xB4\xCF"
    "\xB4\xD9.";
const std::string OBSTACLE =
    "\xC5\xB8\xB0\xD9\xB0\xFA \xBB\xE7\xC0\xCC\xBF\xA1 \xC0\xE5\xBE\xD6\xB9\xB0\xC0\xCC \xC0\xD6\xBE\xEE "
    "\xB9\xAB\xB0\xF8\xC0\xBB \xBE\xB5\xBC\xF6 \xBE\xF8\xBD\xC0\xB4\xCF\xB4\xD9.";
// 생명력이 부족해서 무공을 쓸수 없습니다.
const std::string NO_LIFE =
    "\xBB\xFD\xB8\xED\xB7\xC2\xC0\xCC \xBA\xCE\xC1\xB7\xC7\xD8\xBC\xAD \xB9\xAB\xB0\xF8\xC0\xBB "
    "\xBE\xB5\xBC\xF6 "
    "\xBE\xF8\xBD\xC0\xB4\xCF\xB4\xD9.";
// 이무공을 적용할수 있는 상태가 아닙니다. / 성향이 틀리면 ... / 적이 아니면 ... / 문파가 틀리면 ... /
// 자기자신에게 ...
const std::string WRONG_STATE =
    "\xC0\xCC\xB9\xAB\xB0\xF8\xC0\xBB \xC0\xFB\xBF\xEB\xC7\xD2\xBC\xF6 \xC0\xD6\xB4\xC2 "
    "\xBB\xF3\xC5\xC2\xB0\xA1 "
    "\xBE\xC6\xB4\xD5\xB4\xCF\xB4\xD9.";
const std::string WRONG_FACTION =
    "\xBC\xBA\xC7\xE2\xC0\xCC \xC6\xB2\xB8\xAE\xB8\xE9 \xC0\xCC\xB9\xAB\xB0\xF8\xC0\xBB \xBE\xB5\xBC\xF6 "
    "\xBE\xF8\xBD\xC0\xB4\xCF\xB4\xD9.";
const std::string NOT_ENEMY =
    "\xC0\xFB\xC0\xCC \xBE\xC6\xB4\xCF\xB8\xE9 \xC0\xCC\xB9\xAB\xB0\xF8\xC0\xBB \xBE\xB5\xBC\xF6 "
    "\xBE\xF8\xBD\xC0\xB4\xCF\xB4\xD9.";
const std::string WRONG_SCHOOL =
    "\xB9\xAE\xC6\xC4\xB0\xA1 \xC6\xB2\xB8\xAE\xB8\xE9 \xC0\xCC\xB9\xAB\xB0\xF8\xC0\xBB \xBE\xB5\xBC\xF6 "
    "\xBE\xF8\xBD\xC0\xB4\xCF\xB4\xD9.";
const std::string SELF =
    "\xC0\xDA\xB1\xE2\xC0\xDA\xBD\xC5\xBF\xA1\xB0\xD4 \xC0\xCC\xB9\xAB\xB0\xF8\xC0\xBB \xBE\xB5\xBC\xF6 "
    "\xBE\xF8\xBD\xC0\xB4\xCF\xB4\xD9.";
// 길들이기를 할수 없는 몹입니다. / 이미 다른 몹이 포획상태입니다.
const std::string NOT_TAMEABLE =
    "\xB1\xE6\xB5\xE9\xC0\xCC\xB1\xE2\xB8\xA6 \xC7\xD2\xBC\xF6 \xBE\xF8\xB4\xC2 "
    "\xB8\xF7\xC0\xD4\xB4\xCF\xB4\xD9.";
const std::string PET_HELD =
    "\xC0\xCC\xB9\xCC \xB4\xD9\xB8\xA5 \xB8\xF7\xC0\xCC "
    "\xC6\xF7\xC8\xB9\xBB\xF3\xC5\xC2\xC0\xD4\xB4\xCF\xB4\xD9.";

// Taken from the controller, so the skill tables below follow if the default id changes.
constexpr int32_t DEFAULT_SKILL = SkillUseController::DEFAULT_GENERAL_SKILL;

// Answers the controller's questions about open windows. No attention window is ever open, and a
// test sets kind to pretend that a dialog is: 0 for none, 800 for the shop.
class ShopWindow : public AttackWindowQuery {
public:
    bool attentionWindowOpen() const override { return false; }
    int dialogKind() const override { return kind; }
    int kind = 0;
};

// Adds the window query to the combat fixture. The query is installed for the whole process and
// points into this object, so it has to be gone before the object is.
class SkillUseTest : public CombatTest {
protected:
    // The base sets up first and the query is installed after it, so nothing the base does can
    // replace it; TearDown goes the opposite way.
    void SetUp() override {
        CombatTest::SetUp();
        AttackWindowQuery::install(&shop);
    }
    void TearDown() override {
        AttackWindowQuery::install(nullptr);
        CombatTest::TearDown();
    }
    // The own actor starts at the origin, so with z left at 0 the x given here is also the
    // distance to the player.
    Actor* monsterAt(int32_t id, float x, float z = 0.0f) {
        return addActor(id, Actor::TYPE_MONSTER, Vec3(x, 0.0f, z));
    }
    // Only the id and the type are handed over. The controller looks the actor up again from them,
    // so an actor that leaves the world is noticed and no pointer goes stale.
    void target(const Actor* a) { controller->setTarget(a->getId(), a->getType()); }
    ShopWindow shop;
};

TEST_F(SkillUseTest, GeneralAttackFallsBackToTheDefaultSkill) {
    loadSkills({skill(DEFAULT_SKILL).kind(5).targeting(2)});
    target(monsterAt(50, 3.0f));
    EXPECT_FALSE(controller->selectActiveSkill(0));  // nothing learned: the default stands in
    ASSERT_TRUE(controller->tryUse());
    ASSERT_EQ(1u, services.uses.size());
    // The default skill occupies no learned slot, and 255 is sent in place of a slot index.
    EXPECT_EQ(255, services.uses[0].index());
    EXPECT_EQ(std::vector<int32_t>{50}, services.uses[0].others);
    EXPECT_TRUE(services.uses[0].players.empty());
    // The aim point's x is a float at byte 8 of the request head; here it is the monster's own
    // position.
    EXPECT_FLOAT_EQ(3.0f, RecordBytes::f32(services.uses[0].head, 8));
    EXPECT_FLOAT_EQ(1.0f, services.uses[0].factor());
    EXPECT_TRUE(controller->automatic());
    EXPECT_EQ(1, world.player.requestInFlight);
    // Until the server answers (or 5 s pass) a further call is absorbed.
    EXPECT_TRUE(controller->tryUse());
    EXPECT_EQ(1u, services.uses.size());
    // The wait ends only after more than 5000 ms, so 5001 is the first millisecond at which an
    // unanswered request is given up and a second one sent.
    clock.now += 5001;
    EXPECT_TRUE(controller->tryUse());
    EXPECT_EQ(2u, services.uses.size());
}

// Skill 200 has the same kind as the default skill elsewhere in these tests, but it is not taken
// as a substitute. The missing default leaves exactly one entry in the data log and no request.
TEST_F(SkillUseTest, WithoutTheDefaultSkillNothingIsSent) {
    loadSkills({skill(200).kind(5)});
    target(monsterAt(50, 3.0f));
    chartest::DataLog log;
    EXPECT_FALSE(controller->tryUse());
    EXPECT_TRUE(services.uses.empty());
    EXPECT_TRUE(log.logged("121100050"));
    EXPECT_EQ(1u, log.count());
}

TEST_F(SkillUseTest, NoOwnActorGivesFalse) {
    loadSkills({skill(DEFAULT_SKILL)});
    // Without an own actor the three entry points have to return before they touch it; they give
    // false and send nothing.
    world.player.actor = nullptr;
    EXPECT_FALSE(controller->tryUse());
    EXPECT_FALSE(controller->toggleInnerArt(false));
    EXPECT_FALSE(controller->toggleLightness(false));
    EXPECT_TRUE(services.uses.empty());
}

TEST_F(SkillUseTest, TacticalCooldownLineOnlyOutsideAChain) {
    loadSkills({skill(DEFAULT_SKILL), skill(300).kind(2).targeting(2).recharge(50).motions(3)});
    // Slot 4 links the skill to its cool-down: the three cool-down arrays below are indexed by the
    // learned slot, not by the skill id.
    learn(300, 4);
    target(monsterAt(50, 3.0f));
    world.player.cooldownRemaining[4] = 1000;
    world.player.cooldownDuration[4] = 5000;
    world.player.cooldownStart[4] = clock.now;
    activate(300, 1);
    EXPECT_FALSE(controller->tryUse());
    EXPECT_EQ(std::vector<std::string>{COOLDOWN}, services.lines);
    EXPECT_TRUE(services.uses.empty());

    // Ready: the chain starts; then on cool-down in the middle of it, the chain goes on.
    world.player.cooldownRemaining[4] = 0;
    world.player.cooldownDuration[4] = 0;
    ASSERT_TRUE(controller->tryUse());
    // Clears the request in flight. Without it the next tryUse would be absorbed and return true
    // with nothing sent.
    answered();
    world.player.cooldownRemaining[4] = 1000;
    world.player.cooldownDuration[4] = 5000;
    world.player.cooldownStart[4] = clock.now;
    // The same cool-down that refused the first step is ignored now, because a chain is active.
    // The second request carries step 1, and the count of lines stays at the one from before.
    ASSERT_TRUE(controller->tryUse());
    EXPECT_EQ(2u, services.uses.size());
    EXPECT_EQ(1, services.uses[1].step());
    EXPECT_EQ(1u, services.lines.size());
}

TEST_F(SkillUseTest, OutOfRangeWalksUnlessAShopIsOpen) {
    loadSkills({skill(DEFAULT_SKILL).range(2.0f)});
    // Reach: attack range 4 (no species, no weapon) + the skill's 2.
    target(monsterAt(50, 6.5f));
    // 6.5 lies outside the reach of 6, so the controller sends the player walking to the monster
    // and returns false.
    EXPECT_FALSE(controller->tryUse());
    ASSERT_EQ(1u, services.walks.size());
    EXPECT_FLOAT_EQ(6.5f, services.walks[0].first.x);
    EXPECT_EQ(2, services.walks[0].second);
    EXPECT_TRUE(controller->walking());
    EXPECT_FLOAT_EQ(6.0f, controller->range());

    shop.kind = 800;
    // True does not mean that something was sent: with a shop open the call is absorbed. It starts
    // no second walk, drops the one in progress and sends no request.
    EXPECT_TRUE(controller->tryUse());
    EXPECT_EQ(1u, services.walks.size());
    EXPECT_FALSE(controller->walking());
    EXPECT_TRUE(services.uses.empty());

    // The range passive lengthens the reach.
    shop.kind = 0;
    // The monster still stands at 6.5, so the passive has to add at least 0.5 to the reach of 6
    // for the request to go out without a walk.
    world.player.raisePassiveSkill(30, 1);
    EXPECT_TRUE(controller->tryUse());
    EXPECT_EQ(1u, services.uses.size());
}

// A skill may spend the last of the player's life points: with a cost of 10, a value of 9 is
// refused with a line and a value of exactly 10 passes.
TEST_F(SkillUseTest, LifeCostBoundary) {
    loadSkills({skill(DEFAULT_SKILL), skill(300).kind(2).costOuter(10)});
    learn(300, 0);
    target(monsterAt(50, 3.0f));
    activate(300, 1);
    world.player.info.setOuter(9);
    EXPECT_FALSE(controller->tryUse());
    EXPECT_EQ(std::vector<std::string>{NO_LIFE}, services.lines);
    EXPECT_TRUE(services.uses.empty());
    world.player.info.setOuter(10);
    EXPECT_TRUE(controller->tryUse());
    EXPECT_EQ(1u, services.uses.size());
}

TEST_F(SkillUseTest, GeneralSkillShortOfInnerPowerFallsBackToTheDefault) {
    loadSkills({skill(DEFAULT_SKILL), skill(400).kind(5).costInner(50)});
    target(monsterAt(50, 3.0f));
    activate(400, 0);
    world.player.info.setInner(20);
    // The inner power of 20 is short of the cost of 50. One line tells the player, and the same
    // call then goes on with the default skill. A tactical skill short of its cost ends in a
    // refusal instead.
    EXPECT_TRUE(controller->tryUse());
    ASSERT_EQ(1u, services.uses.size());
    EXPECT_EQ(255, services.uses[0].index());
    EXPECT_EQ(1u, services.lines.size());
}

TEST_F(SkillUseTest, CombosAndTheirSteps) {
    loadSkills({skill(DEFAULT_SKILL).motions(1), skill(300).kind(2).motions(3), skill(400).kind(5).motions(3),
                skill(500).kind(17).motions(3)});
    learn(300, 0);
    learn(500, 1);
    target(monsterAt(50, 3.0f));
    // Uses the skill count times and returns the step of each request. Each use is answered at
    // once, since a second one would otherwise be absorbed while the first is in flight.
    auto steps = [&](int count) {
        services.uses.clear();
        for (int i = 0; i < count; ++i) {
            EXPECT_TRUE(controller->tryUse());
            answered();
        }
        std::vector<int> out;
        for (const SentUse& u : services.uses) out.push_back(u.step());
        return out;
    };

    // A tactical chain of three: 0, 1, 2, then the general skill is back.
    windows.general = 400;
    // The general skill set in the windows is what the controller returns to after the third step,
    // so it has to be in place before the chain starts.
    activate(300, 1);
    EXPECT_EQ((std::vector<int>{0, 1, 2}), steps(3));
    EXPECT_EQ(SkillUseController::MODE_GENERAL, controller->mode());
    ASSERT_NE(nullptr, controller->activeSkill());
    EXPECT_EQ(400, controller->activeSkill()->id());
    EXPECT_FALSE(controller->chainActive());

    // A general skill of three motions runs its chain round.
    controller->clearWalking();
    // Unlike the tactical chain, a general one wraps: after step 2 the fourth use starts at 0
    // again, and the mode stays general.
    EXPECT_EQ((std::vector<int>{0, 1, 2, 0}), steps(4));
    EXPECT_EQ(3, services.uses[0].index());

    // Kind 17 always sends 202.
    activate(500, 1);
    // 202 takes the place of the step number, and the three motions given to skill 500 do not turn
    // it into a chain.
    EXPECT_EQ((std::vector<int>{202, 202}), steps(2));
}

TEST_F(SkillUseTest, CastSkillSendsTheBarsChargeAndNoChain) {
    loadSkills({skill(DEFAULT_SKILL), skill(300).kind(1).motions(3)});
    learn(300, 0);
    target(monsterAt(50, 3.0f));
    activate(300, 1);
    // Beginning the cast only opens the bar. The request goes out from finishCastAndUseSkill,
    // which reads the bar's ratio, stops the bar and sends the ratio as the factor.
    controller->beginCast();
    EXPECT_EQ(std::vector<std::string>{"cast 300"}, windows.calls);
    windows.ratio = 0.5f;
    EXPECT_TRUE(controller->finishCastAndUseSkill());
    EXPECT_EQ((std::vector<std::string>{"cast 300", "stop"}), windows.calls);
    ASSERT_EQ(1u, services.uses.size());
    EXPECT_FLOAT_EQ(0.5f, services.uses[0].factor());
    // Skill 300 has three motions here as well, but kind 1 starts no chain, so the step stays at
    // 0.
    EXPECT_FALSE(controller->chainActive());
    EXPECT_EQ(0, controller->comboStep());
}

TEST_F(SkillUseTest, ObstacleBetweenPlayerAndTarget) {
    loadSkills({skill(DEFAULT_SKILL)});
    target(monsterAt(50, 3.0f));
    // A solid from x 1 to 2 and z -1 to 1, across the straight way from the player at the origin
    // to the monster at x 3.
    services.solids.push_back({1.0f, 2.0f, -1.0f, 1.0f});
    EXPECT_FALSE(controller->tryUse());
    EXPECT_EQ(std::vector<std::string>{OBSTACLE}, services.lines);
    EXPECT_TRUE(services.uses.empty());
    // A refused use must not leave the automatic attack running.
    EXPECT_FALSE(controller->automatic());
}

TEST_F(SkillUseTest, GatheringToolAndDeadPlayerRefuse) {
    loadSkills({skill(DEFAULT_SKILL)});
    // Item 9001 gets kind 29; worn in slot 7 it stops every attack. Each obstacle in this test is
    // removed before the next is set, so each result has a single cause.
    loadItems({{9001, 29}});
    target(monsterAt(50, 3.0f));
    own->info().setSlotItem(7, 9001);
    EXPECT_FALSE(controller->tryUse());
    own->info().setSlotItem(7, 0);
    own->setActionState(Actor::STATE_DEAD);
    EXPECT_FALSE(controller->tryUse());
    own->setActionState(Actor::STATE_IDLE);
    own->info().setInnerArtSkill(77);
    // With an inner art running the call is absorbed: it returns true, unlike the two refusals
    // above, but sends no request either.
    EXPECT_TRUE(controller->tryUse());
    EXPECT_TRUE(services.uses.empty());
}

TEST_F(SkillUseTest, AreaMaximumCountsBothLists) {
    // The maximum of 3 holds for both lists together: one monster and two players fill it. Monster
    // 51 at distance 3 is left out though it is nearer than player 7 at 4 and player 8 at 5, so
    // distance does not decide.
    loadSkills({skill(DEFAULT_SKILL), skill(300).kind(2).targeting(10).radius(20.0f).maxTargets(3)});
    learn(300, 0);
    // A social mode listing the players makes them enemies.
    class Listed : public IdleSocialTargetLink {
    public:
        uint8_t mode() const override { return MODE_LISTED_PLAYERS; }
        bool listsPlayer(int32_t) const override { return true; }
    } social;
    SocialTargetLink::install(&social);
    target(monsterAt(50, 3.0f));
    addActor(7, Actor::TYPE_PLAYER, Vec3(0.0f, 0.0f, 4.0f));
    addActor(8, Actor::TYPE_PLAYER, Vec3(0.0f, 0.0f, 5.0f));
    monsterAt(51, -3.0f);
    monsterAt(52, -4.0f);
    activate(300, 1);
    EXPECT_TRUE(controller->tryUse());
    // Taken out before the next ASSERT, which returns from the test when it fails and would leave
    // the link pointing at a dead local.
    SocialTargetLink::install(nullptr);
    ASSERT_EQ(1u, services.uses.size());
    // The target first, then the registry's order (players before monsters) until three.
    EXPECT_EQ(std::vector<int32_t>({50}), services.uses[0].others);
    EXPECT_EQ(std::vector<int32_t>({7, 8}), services.uses[0].players);
}

TEST_F(SkillUseTest, LineModeTakesActorsOneBehindTheOther) {
    loadSkills({skill(DEFAULT_SKILL), skill(300).kind(2).targeting(4).maxTargets(10)});
    learn(300, 0);
    // The target is the farthest on the line and still comes first in the list; 61 and 62, which
    // stand between it and the player, follow.
    Actor* far = monsterAt(60, 3.5f);
    monsterAt(61, 1.5f);
    monsterAt(62, 2.5f);
    monsterAt(63, 2.0f, 5.0f);  // off the line
    target(far);
    activate(300, 1);
    EXPECT_TRUE(controller->tryUse());
    ASSERT_EQ(1u, services.uses.size());
    EXPECT_EQ(std::vector<int32_t>({60, 61, 62}), services.uses[0].others);
}

TEST_F(SkillUseTest, GroundModeRefusesAClickedActorSilently) {
    loadSkills(
        {skill(DEFAULT_SKILL), skill(300).kind(2).targeting(5).range(10.0f).radius(3.0f).maxTargets(5)});
    learn(300, 0);
    // The NPC stands exactly on the aimed point and is still not hit, since it is no enemy.
    // Monster 71 is 1 away from that point and inside the radius of 3; monster 72 is 4.5 away and
    // outside.
    addActor(70, Actor::TYPE_NPC, Vec3(5.0f, 0.0f, 0.0f));
    monsterAt(71, 6.0f);
    monsterAt(72, 9.5f);
    activate(300, 1);
    // The ground target is read from the own actor's arrival point, so it has to be set before
    // setGroundTarget is called.
    own->setArrivalPoint(Vec3(5.0f, 0.0f, 0.0f));
    controller->setGroundTarget();
    EXPECT_TRUE(controller->tryUse());
    ASSERT_EQ(1u, services.uses.size());
    EXPECT_EQ(std::vector<int32_t>({71}), services.uses[0].others);
    EXPECT_FLOAT_EQ(5.0f, RecordBytes::f32(services.uses[0].head, 8));
    // Needed for the refusal below: with a request still in flight tryUse would return true
    // without looking at the target.
    answered();

    target(world.actors[{Actor::TYPE_MONSTER, 71}]);
    EXPECT_FALSE(controller->tryUse());
    EXPECT_EQ(1u, services.uses.size());
    EXPECT_TRUE(services.lines.empty());
}

// One row per targeting mode's refusal: the target, its state and relation, the line (empty: silent).
TEST_F(SkillUseTest, TargetingModeRefusals) {
    // theirFaction is set against the player's own alignment of 1, so 2 is the other side and 0 is
    // neither. self aims the skill at the player's own actor, and the remaining fields are then
    // unused.
    struct Case {
        uint8_t mode;
        uint8_t type;
        bool dead;
        uint8_t theirFaction;
        int16_t theirSchool;
        bool self;
        std::string line;
    };
    const Case cases[] = {
        {1, Actor::TYPE_MONSTER, false, 0, 0, false, ""},
        {1, Actor::TYPE_PLAYER, true, 0, 0, false, WRONG_STATE},
        {1, Actor::TYPE_PLAYER, false, 2, 0, false, WRONG_FACTION},
        {2, Actor::TYPE_PLAYER, false, 0, 0, false, NOT_ENEMY},
        {3, Actor::TYPE_NPC, false, 0, 0, false, NOT_ENEMY},
        {4, Actor::TYPE_PLAYER, false, 1, 0, false, NOT_ENEMY},
        {7, Actor::TYPE_PLAYER, false, 0, 9, false, WRONG_SCHOOL},
        {9, Actor::TYPE_PLAYER, false, 2, 0, false, WRONG_FACTION},
        {9, Actor::TYPE_PLAYER, false, 0, 0, true, SELF},
    };
    own->info().setAlignment(1);
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + " type " + std::to_string(c.type));
        loadSkills({skill(DEFAULT_SKILL), skill(300).kind(2).targeting(c.mode)});
        learn(300, 0);
        activate(300, 1);
        // The id follows the mode, so rows of the same mode share one, such as 91 for mode 1. That
        // is why each row erases its actor at the end; the own actor has to stay.
        Actor* other = c.self ? own : addActor(90 + c.mode, c.type, Vec3(2.0f, 0.0f, 0.0f));
        if (!c.self) {
            other->info().setAlignment(c.theirFaction);
            // The school is a 16-bit value at byte 50 of the character record.
            RecordBytes::putI16(other->info().data(), 50, c.theirSchool);
            if (c.dead) other->setLifeFlag(0);
        }
        services.lines.clear();
        services.uses.clear();
        const Vec3 aim = other->getPosition();
        // Called directly and not through tryUse, so the checks on reach, cost and cool-down
        // cannot interfere and the line comes from the targeting mode alone.
        EXPECT_FALSE(controller->selectTargets(other, aim));
        if (c.line.empty())
            EXPECT_TRUE(services.lines.empty());
        else
            EXPECT_EQ(std::vector<std::string>{c.line}, services.lines);
        if (!c.self) world.actors.erase({c.type, other->getId()});
    }
}

TEST_F(SkillUseTest, ModesThatAccept) {
    own->info().setAlignment(1);
    Actor* ally = addActor(7, Actor::TYPE_PLAYER, Vec3(2.0f, 0.0f, 0.0f));
    ally->info().setAlignment(1);
    addActor(8, Actor::TYPE_PLAYER, Vec3(0.0f, 0.0f, 3.0f));
    addActor(9, Actor::TYPE_PLAYER, Vec3(0.0f, 0.0f, 30.0f));
    // Of the four party members only 8 ends up in the target list: 1 is the player himself, 9
    // stands 30 away with a radius of 5, and 404 has no actor in the world.
    windows.party = {1, 8, 9, 404};
    struct Case {
        uint8_t mode;
        Actor* target;
        std::vector<int32_t> players;
    };
    // Mode 0 needs no target and picks the player, and mode 6 collects the party. Modes 8 and 11
    // accept the ally but list nobody, so a true result does not promise a target.
    const Case cases[] = {
        {0, nullptr, {1}}, {1, ally, {7}}, {1, own, {1}},  {6, nullptr, {8}},
        {7, ally, {7}},    {8, ally, {}},  {9, ally, {7}}, {11, ally, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode));
        loadSkills({skill(DEFAULT_SKILL), skill(300).kind(2).targeting(c.mode).radius(5.0f).maxTargets(5)});
        activate(300, 1);
        EXPECT_TRUE(controller->selectTargets(c.target, Vec3()));
        EXPECT_EQ(c.players,
                  std::vector<int32_t>(controller->playerTargets(),
                                       controller->playerTargets() + controller->playerTargetCount()));
        EXPECT_EQ(0, controller->otherTargetCount());
    }
}

TEST_F(SkillUseTest, TamingByJobGradeAndLevel) {
    // After the name come the level, the grade and a factor; the stone's factor of 0 is what makes
    // it untameable, whatever the player's level.
    loadMobs({mobRecord(10, "wolf", 0, 0, 1.0f), mobRecord(11, "bear", 5, 1, 1.0f),
              mobRecord(12, "tiger", 7, 2, 1.0f), mobRecord(13, "dragon", 9, 3, 1.0f),
              mobRecord(14, "stone", 1, 0, 0.0f)});
    loadSkills({skill(DEFAULT_SKILL), skill(300).kind(18).targeting(2)});
    activate(300, 1);
    struct Case {
        int job, level;
        int16_t mob;
        bool allowed;
    };
    // The job sets how far the monster's level may lie from the player's: at most 2 below for job
    // 1, 1 below for job 2, 1 above for job 3 and 2 above for job 4. The bear of level 5 thus
    // needs level 7 in job 1 and 6 in job 2. Grade is a second limit: job 1 at level 20 is still
    // refused the tiger of grade 2, and job 3 the dragon of grade 3. Jobs 0 and 5 have neither
    // limit here.
    const Case cases[] = {
        {1, 1, 10, false},  // level 0 above 1 - 2
        {1, 2, 10, true},  {1, 7, 11, true}, {1, 6, 11, false}, {1, 20, 12, false}, {2, 6, 11, true},
        {2, 5, 11, false}, {3, 6, 12, true}, {3, 5, 12, false}, {3, 20, 13, false}, {4, 7, 13, true},
        {4, 6, 13, false}, {0, 1, 13, true}, {5, 1, 13, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("job " + std::to_string(c.job) + " level " + std::to_string(c.level) + " mob " +
                     std::to_string(c.mob));
        world.player.info.setCharacterClass(static_cast<int16_t>(c.job));
        world.player.info.setLevel(static_cast<uint8_t>(c.level));
        Actor* m = monsterAt(c.mob, 2.0f);
        m->info().setCharacterClass(c.mob);
        services.lines.clear();
        EXPECT_EQ(c.allowed, controller->checkTaming(m));
        // A refusal for level or grade is silent; only an untameable monster and a pet already
        // held give a line.
        EXPECT_TRUE(services.lines.empty());
    }

    // Job 4 at level 50 passes the level and grade limits, so the refusals that follow have other
    // causes.
    world.player.info.setCharacterClass(4);
    world.player.info.setLevel(50);
    Actor* stone = monsterAt(20, 2.0f);
    stone->info().setCharacterClass(14);
    EXPECT_FALSE(controller->checkTaming(stone));
    EXPECT_EQ(std::vector<std::string>{NOT_TAMEABLE}, services.lines);

    Actor* wolf = monsterAt(21, 2.0f);
    wolf->info().setCharacterClass(10);
    // Any pet already held blocks a monster that is still free.
    windows.pet = 99;
    services.lines.clear();
    EXPECT_FALSE(controller->checkTaming(wolf));
    EXPECT_EQ(std::vector<std::string>{PET_HELD}, services.lines);
    // Captured: only by the player himself.
    wolf->info().data()[52] = 1;
    // Byte 52 marks the monster as captured and the value at 324 names its captor. With the
    // player's own id 1 there the check passes even though pet 99 is still set, so the captor is
    // decided before the held pet.
    RecordBytes::putI32(wolf->info().data(), 324, 2);
    EXPECT_FALSE(controller->checkTaming(wolf));
    RecordBytes::putI32(wolf->info().data(), 324, 1);
    EXPECT_TRUE(controller->checkTaming(wolf));
    // Only monsters can be tamed; a player actor is refused.
    EXPECT_FALSE(controller->checkTaming(addActor(5, Actor::TYPE_PLAYER, Vec3())));
}

TEST_F(SkillUseTest, RequiredItemsInEquipmentOrBag) {
    loadItems({{7001, 12}, {7002, 40}});
    // Skill 300 asks for an item of kind 12 among the equipment and for item 7002 by its id in the
    // bag. Skill 301 asks for 7001 by id in the equipment. An entry names either a kind or an id
    // and leaves the other 0.
    const SkillSpec byKind = skill(300).item(0, 12, 0, 1).item(1, 0, 7002, 0);
    const SkillSpec part8 = skill(301).item(0, 0, 7001, 1);
    loadSkills({byKind, part8});
    PlayerData& data = world.player;

    EXPECT_FALSE(controller->checkRequiredItems(*findSkill(300)));
    data.info.setSlotItem(8, 7001);  // part 8 is never searched
    data.bag.bag[17].itemId = 7002;
    // The bag item is there now, but one requirement met is not enough: 7001 sits in part 8 and
    // does not count.
    EXPECT_FALSE(controller->checkRequiredItems(*findSkill(300)));
    EXPECT_FALSE(controller->checkRequiredItems(*findSkill(301)));
    data.info.setSlotItem(11, 7001);
    EXPECT_TRUE(controller->checkRequiredItems(*findSkill(300)));
    // A successful check also records where each item was found, by requirement: equipment part 11
    // for the first, bag slot 17 for the second.
    EXPECT_EQ(11, controller->requiredItemSlot(0));
    EXPECT_EQ(17, controller->requiredItemSlot(1));
    EXPECT_TRUE(controller->checkRequiredItems(*findSkill(301)));

    // The slots travel in the request.
    loadSkills({skill(DEFAULT_SKILL), byKind});
    learn(300, 0);
    target(monsterAt(50, 3.0f));
    activate(300, 1);
    EXPECT_TRUE(controller->tryUse());
    ASSERT_EQ(1u, services.uses.size());
    // Bytes 2 and 3 of the request head carry the two slots found by the check, in the order of
    // the requirements.
    EXPECT_EQ(11, services.uses[0].head[2]);
    EXPECT_EQ(17, services.uses[0].head[3]);
}

TEST_F(SkillUseTest, MissingTacticalSkill) {
    loadSkills({skill(DEFAULT_SKILL)});
    target(monsterAt(50, 3.0f));
    // A null tactical skill is a valid state and has to be caught before the skill is read.
    controller->setTacticalSkill(nullptr);
    EXPECT_FALSE(controller->tryUse());
    EXPECT_TRUE(services.lines.empty());
    // The line is given only while Ctrl is held; without it the same refusal is silent.
    services.ctrl = true;
    EXPECT_FALSE(controller->tryUse());
    EXPECT_EQ(std::vector<std::string>{NO_TACTICAL}, services.lines);
}

TEST_F(SkillUseTest, InnerArtSwitch) {
    windows.innerArt = 4;
    own->setActionState(Actor::STATE_DEAD);
    EXPECT_FALSE(controller->toggleInnerArt(true));
    // A dead player may still switch the art off, but not on. This call is the first entry in the
    // list at the end: 201 is off and 200 is on.
    EXPECT_TRUE(controller->toggleInnerArt(false));
    for (int32_t state : {Actor::STATE_SKILL, Actor::STATE_FLINCH, Actor::STATE_CASTING}) {
        // Moves past the 1000 ms gap between two switches, so the refusals come from the state and
        // not from the time.
        clock.now += 2000;
        own->setActionState(state);
        EXPECT_FALSE(controller->toggleInnerArt(true));
        EXPECT_FALSE(controller->toggleInnerArt(false));
    }
    own->setActionState(Actor::STATE_IDLE);
    clock.now += 2000;
    EXPECT_TRUE(controller->toggleInnerArt(true));
    // The gap is inclusive at 1000: after 999 ms the switch is refused.
    clock.now += 999;
    EXPECT_FALSE(controller->toggleInnerArt(false));
    clock.now += 1;
    // Passes the gap but nothing is linked: the time is renewed all the same.
    windows.innerArt = 255;
    EXPECT_FALSE(controller->toggleInnerArt(false));
    windows.innerArt = 4;
    // 1500 ms after the last switch that was sent, but only 500 after the attempt with nothing
    // linked. The refusal shows that the attempt started the gap again.
    clock.now += 500;
    EXPECT_FALSE(controller->toggleInnerArt(false));
    clock.now += 500;
    EXPECT_TRUE(controller->toggleInnerArt(false));
    EXPECT_EQ((std::vector<std::pair<uint8_t, uint8_t>>{{4, 201}, {4, 200}, {4, 201}}), services.toggles);
}

TEST_F(SkillUseTest, LightnessSwitch) {
    windows.lightness = 6;
    own->setActionState(Actor::STATE_DEAD);
    EXPECT_FALSE(controller->toggleLightness(true));
    EXPECT_TRUE(controller->toggleLightness(false));
    // Unlike the inner art, lightness can be switched in the middle of a skill, and with no gap:
    // the clock stands still throughout this test.
    own->setActionState(Actor::STATE_SKILL);
    EXPECT_TRUE(controller->toggleLightness(true));
    EXPECT_TRUE(controller->toggleLightness(false));
    // 255 means that no lightness skill is linked, so there is nothing to send and no entry is
    // added to the toggles.
    windows.lightness = 255;
    EXPECT_FALSE(controller->toggleLightness(true));
    EXPECT_EQ((std::vector<std::pair<uint8_t, uint8_t>>{{6, 201}, {6, 200}, {6, 201}}), services.toggles);
}

TEST_F(SkillUseTest, InstalledLinksReachTheController) {
    loadSkills({skill(DEFAULT_SKILL)});
    Actor* m = monsterAt(50, 3.0f);
    SkillUseLink& link = SkillUseLink::current();
    link.setTargetKey(50, Actor::TYPE_MONSTER);
    EXPECT_EQ(m, link.findTarget());
    // The time is inclusive: the player may attack at exactly now + 800, not a millisecond later.
    link.setNextUseTime(clock.now + 800);
    EXPECT_FALSE(world.player.canAttackNow());
    clock.now += 800;
    EXPECT_TRUE(world.player.canAttackNow());
    // Once the actor has left the world, findTarget returns null and also clears the stored id and
    // type, so a later actor with the same id is not attacked by mistake.
    world.actors.erase({Actor::TYPE_MONSTER, 50});
    EXPECT_EQ(nullptr, link.findTarget());
    EXPECT_EQ(0, controller->targetId());
    EXPECT_EQ(0, controller->targetType());
}

// The server's answer to the player's movement (4/5) through the world dispatch and the program's
// world-entry link, for the own actor (player 1) standing at (x, 0).
void correctPosition(float x, uint8_t mode) {
    // The fields not written stay zero, z among them, so the corrected position is on the x axis.
    Bytes b(48, 0);
    RecordBytes::putI32(b.data(), 0, Actor::TYPE_PLAYER);
    RecordBytes::putI32(b.data(), 4, 1);
    RecordBytes::putF32(b.data(), 20, x);
    b[36] = mode;
    RecordBytes::putI16(b.data(), 42, 10);  // vigor left: the lightness skill stays as it is
    b[44] = static_cast<uint8_t>(currentRegion);
    Vantrel::Packet packet;
    packet.setGroup(4);
    packet.setType(5);
    // A failed ASSERT returns from this helper only; the calling test goes on and fails at its own
    // checks.
    ASSERT_TRUE(packet.append(b.data(), static_cast<uint32_t>(b.size())));
    GameWorldPackets().handleWorldPacket(4, 5, packet);
}

// A walk the controller began because the target was out of reach becomes, on the server's "arrived"
// (mode 1), the automatic attack on that target from the chain's first step, and the character code's
// next repetition sends it. A walk of any other kind arriving starts nothing and clears the actor's
// attack target; a correction while still moving changes neither.
TEST_F(SkillUseTest, ArrivalAtTheEndOfAWalkIntoReachStartsTheAutomaticAttack) {
    loadSkills({skill(DEFAULT_SKILL).range(2.0f).motions(3)});
    // The real link joins the fake world, the player and the controller under test, so the arrival
    // takes the same path as in the program.
    GameWorldEntryLink entry(nullptr, &world, &world.player, controller.get());
    setWorldEntryLink(&entry);
    // actorTarget is what the own actor's attack target should be afterwards: 50 when the attack
    // starts, the earlier 9 when nothing changes, -1 when it is cleared.
    struct Case {
        const char* name;
        bool walkToTarget;
        uint8_t mode;
        bool attacks;
        int32_t actorTarget;
    } cases[] = {
        {"walked to the target, arrived", true, 1, true, 50},
        {"walked to the target, still moving", true, 2, false, 9},
        {"walked elsewhere, arrived", false, 1, false, -1},
    };
    for (const Case& c : cases) {
        controller->reset();
        own->setPosition(Vec3());
        // 9 belongs to no actor here. It is a marker that tells an untouched target from one that
        // was set or cleared.
        own->setLastTargetId(9);
        target(monsterAt(50, 6.5f));
        if (c.walkToTarget) {
            // Reach 6 (attack range 4 + the skill's 2): the player is sent walking.
            ASSERT_FALSE(controller->tryUse()) << c.name;
            ASSERT_TRUE(controller->walking()) << c.name;
        }
        // At x 5 the monster at 6.5 is only 1.5 away, well inside the reach of 6, so the arrival
        // can turn into an attack.
        own->setPosition(Vec3(5.0f, 0.0f, 0.0f));
        correctPosition(5.0f, c.mode);
        EXPECT_EQ(c.attacks, controller->automatic()) << c.name;
        EXPECT_EQ(c.attacks, controller->chainActive()) << c.name;
        // Walking goes on only in the second row: the first arrival ends it by starting the
        // attack, and the third row never began a walk.
        EXPECT_EQ(c.walkToTarget && !c.attacks, controller->walking()) << c.name;
        EXPECT_EQ(0, controller->comboStep()) << c.name;
        EXPECT_EQ(c.actorTarget, own->lastTargetId()) << c.name;
    }
    // The arrived attack goes out at the chain's first step, and the chain moves on.
    controller->reset();
    own->setPosition(Vec3());
    target(monsterAt(50, 6.5f));
    ASSERT_FALSE(controller->tryUse());
    own->setPosition(Vec3(5.0f, 0.0f, 0.0f));
    correctPosition(5.0f, 1);
    // The arrival only prepares the attack. The request leaves with the next automatic step, so an
    // attack sent from the packet handler itself would fail here.
    ASSERT_TRUE(services.uses.empty());
    world.player.autoAttackStep();
    ASSERT_EQ(1u, services.uses.size());
    EXPECT_EQ(0, services.uses[0].step());
    EXPECT_EQ(std::vector<int32_t>{50}, services.uses[0].others);
    EXPECT_EQ(1, controller->comboStep());
    // The link is a local and the registration is process-wide, so it is taken out before the test
    // ends; the shared player data is reset for the tests that follow.
    setWorldEntryLink(nullptr);
    PlayerData::instance().reset();
}

// A friendly NPC chosen as target is not fought by the automatic step that runs every frame: no
// refusal line, neither at once nor after the next click on the world. An attack the player asks for
// on it (a click on it again) is refused with one line, which the step does not repeat; a monster
// chosen next is attacked at once.
TEST_F(SkillUseTest, ARefusedTargetIsTriedOncePerClickNotEveryFrame) {
    // Targeting mode 2 accepts enemies only, so the NPC chosen below is refused because of what it
    // is; at distance 2 it is within reach.
    loadSkills({skill(DEFAULT_SKILL).kind(5).targeting(2)});
    GameWorldEntryLink entry(nullptr, &world, &world.player, controller.get());
    setWorldEntryLink(&entry);
    Actor* npc = addActor(70, Actor::TYPE_NPC, Vec3(2.0f, 0.0f, 0.0f));
    target(npc);
    for (int frame = 0; frame < 7; ++frame) world.player.autoAttackStep();
    EXPECT_TRUE(services.lines.empty());
    EXPECT_TRUE(services.uses.empty());

    controller->clearWalking();  // the next click on the world
    for (int frame = 0; frame < 7; ++frame) world.player.autoAttackStep();
    EXPECT_TRUE(services.lines.empty());

    EXPECT_FALSE(controller->tryUse());  // a click on the NPC again asks for the attack
    for (int frame = 0; frame < 7; ++frame) world.player.autoAttackStep();
    // The whole list is compared: the one line comes from the direct tryUse, and the seven frames
    // after it add none.
    EXPECT_EQ(std::vector<std::string>{NOT_ENEMY}, services.lines);

    // The refusal is tied to the target that was refused. Choosing the monster lifts it, and a
    // single step is enough to send the attack without another line.
    target(monsterAt(50, 3.0f));  // another target is attacked at once
    world.player.autoAttackStep();
    EXPECT_EQ(1u, services.uses.size());
    EXPECT_EQ(1u, services.lines.size());
    setWorldEntryLink(nullptr);
    PlayerData::instance().reset();
}

}  // namespace skillusetest
