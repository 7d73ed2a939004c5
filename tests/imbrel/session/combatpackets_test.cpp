// The combat packets over fakes: skill actions with costs, casts, summons and hostile target lists;
// deaths of the player and of others with the countdown they queue; state entries; taming; values.
#include <gtest/gtest.h>

#include "combatfixture.h"
#include "imbrel/effect/delayedcommands.h"
#include "imbrel/session/cmdhandler.h"
#include "imbrel/session/combatpackets.h"
#include "imbrel/session/nethandler.h"
#include "tovask/tlog.h"
#include "vantrel/net/vpacket.h"
#include "vantrel/runtime/vevent.h"

// A named namespace: the unity build puts this file beside others with names of their own.
namespace combatpacketstest {

using namespace combattest;
using Vantrel::Packet;

// 현재 소생을 기다리는 상태입니다. 부활지점으로 돌아가시려면, / 화면 오른쪽의 아이콘을 클릭하십시오
const std::string DEATH_1 =
    "\xC7\xF6\xC0\xE7 \xBC\xD2\xBB\xFD\xC0\xBB \xB1\xE2\xB4\xD9\xB8\xAE\xB4\xC2 "
    "\xBB\xF3\xC5\xC2\xC0\xD4\xB4\xCF"
    "\xB4\xD9. \xBA\xCE\xC8\xB0\xC1\xF6\xC1\xA1\xC0\xB8\xB7\xCE "
    "\xB5\xB9\xBE\xC6\xB0\xA1\xBD\xC3\xB7\xC1\xB8\xE9,";
const std::string DEATH_2 =
    "\xC8\xAD\xB8\xE9 \xBF\xC0\xB8\xA5\xC2\xCA\xC0\xC7 \xBE\xC6\xC0\xCC\xC4\xDC\xC0\xBB "
    "\xC5\xAC\xB8\xAF\xC7\xCF"
    "\xBD\xCA\xBD\xC3\xBF\xC0";

// The defaulted comparison lets EXPECT_EQ check whole lists, including how many commands were
// queued and in what order.
struct Queued {
    uint32_t delay;
    int command, a1, a2, a3, a4;
    bool operator==(const Queued&) const = default;
};

// Stands in for the game behind the packet handlers. Most requests become short strings in
// `calls`, so one comparison checks what was asked, with which numbers and in which order, and
// also that nothing else was asked.
class RecordingCombat : public ScreenlessCombatServices {
public:
    // The controller is made in the fixture's SetUp, after this.
    RecordingCombat(FlatWorld& world, std::unique_ptr<SkillUseController>& controller)
        : world_(world), controller_(controller) {}
    Actor* findActor(int32_t id, uint8_t type) override { return world_.findActor(id, type); }
    PlayerData& playerData() override { return world_.player; }
    // Looks through the fixture's pointer at the time of the call, so it must not be reached
    // before SetUp has filled it or after TearDown has reset it.
    SkillUseController& controller() override { return *controller_; }
    void addChatLine(const char* text, uint32_t colour) override {
        EXPECT_EQ(0xFFFF6600u, colour);
        lines.emplace_back(text);
    }
    void queueCommand(uint32_t delay, int command, int a1, int a2, int a3, int a4) override {
        queued.push_back({delay, command, a1, a2, a3, a4});
        // Recording happens in either mode. Passing the command on to the real queue is off by
        // default, so a test that merely looks at `queued` leaves nothing pending.
        if (realQueue) ScreenlessCombatServices::queueCommand(delay, command, a1, a2, a3, a4);
    }
    void spawnEffect(int32_t id, const Actor& owner, uint32_t delay) override {
        calls.push_back("effect " + std::to_string(id) + " on " + std::to_string(owner.getId()) + " after " +
                        std::to_string(delay));
    }
    void playSound(int32_t id, Actor&) override { calls.push_back("sound " + std::to_string(id)); }
    // Small fixed maxima, so that a frame can easily exceed them: 500 outer must come out as 150
    // and 90 vigor as 40.
    int maxOuter() override { return 150; }
    int maxInner() override { return 80; }
    int maxVigor() override { return 40; }
    void stopClickMovement() override { calls.push_back("click off"); }
    void openRevivalOffer(int32_t caster) override {
        calls.push_back("revival offer " + std::to_string(caster));
    }
    void clearStateIcons() override { calls.push_back("icons cleared"); }
    void refreshStateIcons() override { calls.push_back("icons"); }
    void showRevivalIcon() override { calls.push_back("revival icon"); }
    void reportLostQuests() override { calls.push_back("quests"); }
    int32_t petActorId() override { return pet; }
    void setPet(int32_t id) override { calls.push_back("pet " + std::to_string(id)); }
    void clearPet() override { calls.push_back("pet cleared"); }
    void consumeSkillItems(const SkillData& skill, uint8_t a, uint8_t b) override {
        calls.push_back("consume " + std::to_string(skill.id()) + " " + std::to_string(a) + " " +
                        std::to_string(b));
    }
    void showBuffNotice(int16_t kind) override { calls.push_back("notice " + std::to_string(kind)); }

    std::vector<std::string> lines, calls;
    std::vector<Queued> queued;
    int32_t pet = 0;
    bool realQueue = false;

private:
    FlatWorld& world_;
    std::unique_ptr<SkillUseController>& controller_;
};

class NetLog : public Tovask::LogSink {
public:
    void write(const char* source, int, const char* text, int length) override {
        // The null test has to come first, since a std::string cannot be built from null. Other
        // sources are ignored so that their messages do not disturb the counts; a negative length
        // means the text runs to its terminator.
        if (source && std::string(source) == "net")
            lines.emplace_back(text, length < 0 ? std::strlen(text) : length);
    }
    std::vector<std::string> lines;
};

struct Target {
    uint8_t type;
    int32_t id;
    uint8_t hitKind;
    int32_t outer, inner;
};

// Builds a packet of type 52: a head of 20 bytes and 20 more for each target, so two targets make
// 60. `count` normally follows the list; passing another number makes the head claim more or fewer
// entries than are there.
Bytes actionFrame(uint8_t type, int32_t id, uint8_t result, uint8_t flagB, int32_t skillId, uint8_t code,
                  const std::vector<Target>& targets, int count = -1, uint8_t slot1 = 0, uint8_t slot2 = 0) {
    Bytes b(20, 0);
    b[0] = type;
    RecordBytes::putI32(b.data(), 4, id);
    b[8] = result;
    b[9] = flagB;
    RecordBytes::putI32(b.data(), 12, skillId);
    b[16] = code;
    b[17] = slot1;
    b[18] = slot2;
    b[19] = static_cast<uint8_t>(count < 0 ? targets.size() : static_cast<size_t>(count));
    for (const Target& t : targets) {
        Bytes e(20, 0);
        // The entry mirrors the head's layout: type at 0, id at 4, one byte at 8, then the two
        // 32-bit changes at 12 and 16. Negative changes are losses.
        e[0] = t.type;
        RecordBytes::putI32(e.data(), 4, t.id);
        e[8] = t.hitKind;
        RecordBytes::putI32(e.data(), 12, t.outer);
        RecordBytes::putI32(e.data(), 16, t.inner);
        b.insert(b.end(), e.begin(), e.end());
    }
    return b;
}

class CombatPacketTest : public CombatTest {
protected:
    void SetUp() override {
        // The base goes first because it creates the controller that the services hand out.
        CombatTest::SetUp();
        setCombatServices(&combat);
    }
    void TearDown() override {
        setCombatServices(nullptr);
        // The queue is a single shared instance that outlives the fixture, so a command left
        // pending would otherwise fire in a later test.
        DelayedCommandQueue::instance().clearDelayedEffects();
        CombatTest::TearDown();
    }
    // Hands the payload to the world dispatch as the network would.
    void deliver(uint16_t type, const Bytes& payload) {
        Packet packet;
        packet.setGroup(5);
        packet.setType(type);
        // An empty payload skips the append, which leaves a packet with no body. If the append
        // fails, the ASSERT leaves this helper before anything is dispatched.
        if (!payload.empty()) {
            ASSERT_TRUE(packet.append(payload.data(), static_cast<uint32_t>(payload.size())));
        }
        GameWorldPackets().handleWorldPacket(5, type, packet);
    }
    // The body shared by types 10 and 13. The third number is the kind of death in the first and
    // the item id in the second.
    Bytes twelve(int32_t type, int32_t id, int32_t third) {
        Bytes b(12, 0);
        RecordBytes::putI32(b.data(), 0, type);
        RecordBytes::putI32(b.data(), 4, id);
        RecordBytes::putI32(b.data(), 8, third);
        return b;
    }

    // Binds to the base's controller pointer while it is still empty; just the reference is stored
    // here.
    RecordingCombat combat{world, controller};
    NetLog log;
};

TEST_F(CombatPacketTest, OwnSkillCostsItsPoolsWithTheRefundAndBlocksTheNextSkill) {
    loadSkills({skill(300).kind(2).costOuter(12).costInner(5)});
    Actor* monster = addActor(50, Actor::TYPE_MONSTER, Vec3(3.0f, 0.0f, 0.0f));
    own->info().setOuter(100);
    own->info().setInner(50);
    // Gives back 3 of the outer cost, so outer goes 100 - 12 + 3 = 91. Inner gets no refund: 50 -
    // 5 = 45.
    world.player.raisePassiveSkill(17, 3);
    world.player.requestInFlight = 1;
    deliver(52, actionFrame(1, 1, 1, 0, 300, 0, {{2, 50, 1, -20, 0}}, -1, 4, 9));
    EXPECT_EQ(91, own->info().outer());
    EXPECT_EQ(45, own->info().inner());
    EXPECT_EQ(91, world.player.info.outer());
    // The player's copy still held the 100 from SetUp, so 45 shows that the result was worked out
    // from the actor's pools and then copied over.
    EXPECT_EQ(45, world.player.info.inner());
    EXPECT_EQ(0, world.player.requestInFlight);
    // The skill has no recharge of its own, yet the next use opens exactly 1000 ms after this one;
    // the two checks pin both sides of that edge.
    EXPECT_FALSE(controller->nextUseReached(clock.now + 999));
    EXPECT_TRUE(controller->nextUseReached(clock.now + 1000));
    ASSERT_EQ(1u, own->actionQueue().size());
    const QueuedAction& queued = own->actionQueue().front();
    EXPECT_EQ(300, queued.skillId);
    ASSERT_EQ(1u, queued.targets.size());
    EXPECT_EQ(-20, queued.targets[0].outerChange);
    // 4 and 9 are the two slot bytes of the frame, passed on unchanged.
    EXPECT_EQ(std::vector<std::string>{"consume 300 4 9"}, combat.calls);

    // Another player's skill is queued on him and takes nothing from our pools or bag.
    Actor* other = addActor(7, Actor::TYPE_PLAYER, Vec3());
    other->info().setOuter(60);
    deliver(52, actionFrame(1, 7, 1, 0, 300, 0, {{2, 50, 1, -20, 0}}));
    EXPECT_EQ(60, other->info().outer());
    EXPECT_EQ(1u, other->actionQueue().size());
    // Still the one call from the own skill, so nothing was consumed for the other player.
    EXPECT_EQ(1u, combat.calls.size());
    (void)monster;
}

TEST_F(CombatPacketTest, MonsterCastStartsAndAFailedActionStopsIt) {
    loadSkills({skill(600).kind(1).motions(2)});
    Actor* monster = addActor(50, Actor::TYPE_MONSTER, Vec3(3.0f, 0.0f, 0.0f));
    deliver(52, actionFrame(2, 50, 1, 1, 600, 0, {}));
    ASSERT_EQ(1u, monster->actionQueue().size());
    // Delivering the frame merely queues the cast; the monster enters the casting state when its
    // queue is next worked through.
    monster->updateActionQueue();
    EXPECT_EQ(Actor::STATE_CASTING, monster->actionState());
    EXPECT_EQ(findSkill(600), monster->castingSkill());

    // The result byte is 0 this time. That both ends the running cast and leaves the queue empty,
    // so the failed action is not played later.
    deliver(52, actionFrame(2, 50, 0, 0, 600, 0, {}));
    EXPECT_NE(Actor::STATE_CASTING, monster->actionState());
    EXPECT_TRUE(monster->actionQueue().empty());
}

TEST_F(CombatPacketTest, SummonsShareTheFirstTargetsDamage) {
    loadSkills({skill(700).kind(2)});
    Actor* caster = addActor(7, Actor::TYPE_PLAYER, Vec3());
    Actor* target = addActor(50, Actor::TYPE_MONSTER, Vec3(10.0f, 0.0f, 20.0f));
    caster->updateCompanions(30001);  // three companions (no monster record: none is made)
    ASSERT_EQ(3, caster->summonCount());
    // The companions carry their owner's id and differ in type alone, which is how they are found
    // from the caster.
    Actor* summons[3];
    for (int i = 0; i < 3; ++i)
        summons[i] = addActor(7, static_cast<uint8_t>(Actor::TYPE_COMPANION_1 + i), Vec3());

    // With code 204 the action goes to the companions in place of the caster, whose own queue
    // stays empty. Target 51 has no actor, yet it stays in the copied list.
    deliver(52, actionFrame(1, 7, 1, 0, 700, 204, {{2, 50, 1, -100, -7}, {2, 51, 1, -50, 0}}));
    EXPECT_TRUE(caster->actionQueue().empty());
    EXPECT_EQ(3, caster->summonPhase());
    // A ring of radius 3 around the target (10, 20): the first due +z, the others a third of a turn on.
    const float ringX[3] = {10.0f, 12.598076f, 7.401924f};
    // The offsets from the target are 3·sin and 3·cos of 0, 120 and 240 degrees. For the second
    // summon that is 10 + 2.598 and 20 - 1.5, giving (12.598, 18.5).
    const float ringZ[3] = {23.0f, 18.5f, 18.5f};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(ringX[i], summons[i]->arrivalPoint().x, 1e-4);
        EXPECT_NEAR(ringZ[i], summons[i]->arrivalPoint().z, 1e-4);
        ASSERT_EQ(1u, summons[i]->actionQueue().size());
        const QueuedAction& copy = summons[i]->actionQueue().front();
        EXPECT_EQ(0, copy.hitIndex);
        ASSERT_EQ(2u, copy.targets.size());
        // The first target's outer change is split three ways and cut towards zero: -100 / 3 =
        // -33. Its inner change and the second target's -50 go into each copy whole.
        EXPECT_EQ(-33, copy.targets[0].outerChange);
        EXPECT_EQ(-7, copy.targets[0].innerChange);
        EXPECT_EQ(-50, copy.targets[1].outerChange);
    }

    // The second missing: two copies.
    for (Actor* s : summons) s->actionQueue().clear();
    // Takes the second companion out of the lookup; the object still belongs to the fixture, so
    // its queue can be examined. The third still gets its copy, so a gap is skipped and does not
    // end the search.
    world.actors.erase({Actor::TYPE_COMPANION_1 + 1, 7});
    deliver(52, actionFrame(1, 7, 1, 0, 700, 204, {{2, 50, 1, -100, 0}}));
    EXPECT_EQ(1u, summons[0]->actionQueue().size());
    EXPECT_TRUE(summons[1]->actionQueue().empty());
    EXPECT_EQ(1u, summons[2]->actionQueue().size());
    (void)target;
}

TEST_F(CombatPacketTest, SwitchesUnknownCastersAndSkillsChangeNothingQueued) {
    loadSkills({skill(300).kind(2)});
    Actor* other = addActor(7, Actor::TYPE_PLAYER, Vec3());
    // Four frames that must queue nothing on player 7: a caster who is not there, a skill missing
    // from the table, and the codes 205 and 200 with a known caster and skill.
    deliver(52, actionFrame(1, 99, 1, 0, 300, 0, {}));
    deliver(52, actionFrame(1, 7, 1, 0, 301, 0, {}));
    deliver(52, actionFrame(1, 7, 1, 0, 300, 205, {}));
    EXPECT_TRUE(other->actionQueue().empty());
    deliver(52, actionFrame(1, 7, 1, 0, 300, 200, {}));
    EXPECT_TRUE(other->actionQueue().empty());
}

TEST_F(CombatPacketTest, HostileTargetListsReadOnlyWholeEntries) {
    loadSkills({skill(300).kind(2)});
    Actor* other = addActor(7, Actor::TYPE_PLAYER, Vec3());
    // Count 30 with two entries present.
    deliver(52, actionFrame(1, 7, 1, 0, 300, 3, {{2, 50, 1, -1, 0}, {2, 51, 1, -2, 0}}, 30));
    ASSERT_EQ(1u, other->actionQueue().size());
    // The claim of 30 is held against the bytes present: two whole entries are read, and the
    // mismatch leaves one line in the net log.
    EXPECT_EQ(2u, other->actionQueue().back().targets.size());
    EXPECT_EQ(1u, log.lines.size());
    // The second entry cut short: dropped.
    Bytes cut = actionFrame(1, 7, 1, 0, 300, 3, {{2, 50, 1, -1, 0}, {2, 51, 1, -2, 0}});
    // Leaves 55 of 60 bytes, so the second entry has 15 of its 20. The action itself is still
    // queued, with the first target alone.
    cut.resize(cut.size() - 5);
    deliver(52, cut);
    ASSERT_EQ(2u, other->actionQueue().size());
    ASSERT_EQ(1u, other->actionQueue().back().targets.size());
    EXPECT_EQ(50, other->actionQueue().back().targets[0].id);
    // Counts above 30 read no list; a head cut short is no action.
    deliver(52, actionFrame(1, 7, 1, 0, 300, 3, {{2, 50, 1, -1, 0}}, 31));
    // The action is queued here too, but without targets, although one whole entry was present.
    EXPECT_TRUE(other->actionQueue().back().targets.empty());
    // One byte short of the 20-byte head, so nothing can be read from it and the queue stays at
    // three.
    deliver(52, Bytes(19, 0));
    EXPECT_EQ(3u, other->actionQueue().size());
}

TEST_F(CombatPacketTest, RevivalSkillOffersRevivalToTheDeadPlayer) {
    loadSkills({skill(800).kind(14)});
    addActor(7, Actor::TYPE_PLAYER, Vec3());
    own->setActionState(Actor::STATE_DEAD);
    // The target is the own player, who is already dead; the offer names the caster, 7, and not
    // the target. No other call is recorded, since the cost is not the own player's to pay.
    deliver(52, actionFrame(1, 7, 1, 0, 800, 0, {{1, 1, 3, 0, 0}}));
    EXPECT_EQ(std::vector<std::string>{"revival offer 7"}, combat.calls);
}

TEST_F(CombatPacketTest, PlayersDeathOfKindZero) {
    Actor* monster = addActor(50, Actor::TYPE_MONSTER, Vec3());
    controller->setTarget(50, Actor::TYPE_MONSTER);
    own->info().setState(2, 6, 5, 10);
    // The states live in both the actor and the player's copy, so both are filled to show that
    // both are cleared.
    world.player.info.setState(2, 6, 5, 10);
    deliver(10, twelve(1, 1, 0));
    EXPECT_TRUE(own->isDead());
    EXPECT_EQ(0, own->info().stateTime(2));
    EXPECT_EQ(0, world.player.info.stateTime(2));
    EXPECT_EQ(0, world.player.info.outer());
    EXPECT_EQ((std::vector<std::string>{DEATH_1, DEATH_2}), combat.lines);
    // The order is part of the check: movement stops first, the old icons go before the revival
    // icon appears, and the quests come last.
    EXPECT_EQ((std::vector<std::string>{"click off", "icons cleared", "revival icon", "quests"}),
              combat.calls);
    EXPECT_FALSE(controller->automatic());
    EXPECT_FALSE(controller->walking());
    EXPECT_FALSE(controller->chainActive());
    // The target stays: it is not the one who died.
    EXPECT_EQ(50, controller->targetId());
    // After the delay and command come seconds, kind, id and type, the arguments CmdHandler reads.
    // 600 seconds starts the ten-minute countdown for player 1, whose first step arrives a second
    // after the death.
    EXPECT_EQ((std::vector<Queued>{{1000, 10003, 600, 0, 1, 1}}), combat.queued);

    // Now the selected monster itself dies, and the selection is dropped.
    deliver(10, twelve(2, 50, 1));
    EXPECT_EQ(0, controller->targetId());
    EXPECT_TRUE(monster->isDead());
}

TEST_F(CombatPacketTest, DeathInPlaceStandsUpAfterFourSeconds) {
    Actor* other = addActor(7, Actor::TYPE_PLAYER, Vec3());
    // Must be set before the death arrives, since the command has to reach the real queue for the
    // second half of the test.
    combat.realQueue = true;
    deliver(10, twelve(1, 7, 3));
    // Zero seconds with kind 3 means there is no countdown: the four seconds lie in the queue's
    // delay, and the command stands player 7 up as soon as it is delivered.
    EXPECT_EQ((std::vector<Queued>{{4000, 10003, 0, 3, 7, 1}}), combat.queued);
    EXPECT_TRUE(other->isDead());
    EXPECT_TRUE(combat.lines.empty());

    // Joins the two halves: the queue posts a due command here, it becomes an event for a real
    // CmdHandler, and the handler looks actors up through this same object. Of the handler's
    // services just the lookup is needed for kind 3.
    class ToHandler : public CommandPoster, public CmdHandlerServices {
    public:
        explicit ToHandler(FlatWorld& w) : world(w) {}
        void postCommand(intptr_t c, intptr_t a1, intptr_t a2, intptr_t a3, intptr_t a4) override {
            Vantrel::Event e(0, Vantrel::EVENT_COMMAND, c, a1, a2, a3, a4);
            handler.handleEvent(&e);
        }
        Actor* findActor(int32_t id, uint8_t type) override { return world.findActor(id, type); }
        FlatWorld& world;
        CmdHandler handler{this};
    } commands(world);
    // The fake clock is not moved; the time is passed in. The command was queued for `clock.now` +
    // 4000, so one millisecond earlier it must still wait, and at 4001 it is due.
    DelayedCommandQueue::instance().fireDueEffects(clock.now + 3999, commands);
    EXPECT_TRUE(other->isDead());
    DelayedCommandQueue::instance().fireDueEffects(clock.now + 4001, commands);
    EXPECT_FALSE(other->isDead());
}

TEST_F(CombatPacketTest, DeathEffectsAndThePetsDeath) {
    Actor* pet = addActor(50, Actor::TYPE_MONSTER, Vec3());
    combat.pet = 50;
    // The id matches the pet's, so the pet is cleared before the effect and sound of this kind of
    // death are started.
    deliver(10, twelve(2, 50, 1));
    EXPECT_EQ((std::vector<std::string>{"pet cleared", "effect 350000010 on 50 after 0", "sound 862090101"}),
              combat.calls);
    combat.calls.clear();
    addActor(51, Actor::TYPE_MONSTER, Vec3());
    deliver(10, twelve(2, 51, 2));
    // The second kind delays its effect by a second and plays no sound; the pet is left alone
    // because the id is another monster's.
    EXPECT_EQ(std::vector<std::string>{"effect 360000003 on 51 after 1000"}, combat.calls);
    EXPECT_TRUE(combat.queued.empty());
    (void)pet;
}

// Builds a packet of type 31. The index is 32 bits wide, so a test can send values no entry has,
// including -1; the bytes behind the value stay zero.
Bytes stateFrame(int32_t type, int32_t id, int32_t index, int16_t stateId, int16_t remaining, int16_t value) {
    Bytes b(32, 0);
    RecordBytes::putI32(b.data(), 0, type);
    RecordBytes::putI32(b.data(), 4, id);
    RecordBytes::putI32(b.data(), 8, index);
    RecordBytes::putI16(b.data(), 12, stateId);
    RecordBytes::putI16(b.data(), 14, remaining);
    RecordBytes::putI16(b.data(), 16, value);
    return b;
}

TEST_F(CombatPacketTest, StateEntries) {
    deliver(31, stateFrame(1, 1, 4, 6, 3, 2));
    // The entry is written to the actor and to the player's copy alike, and the icons are
    // refreshed once for the two.
    EXPECT_EQ(6, own->info().stateId(4));
    EXPECT_EQ(6, world.player.info.stateId(4));
    // A newly begun regeneration ticks at once: one step of +2 and one tick off its time.
    EXPECT_EQ(2, own->info().stateTime(4));
    EXPECT_EQ(std::vector<std::string>{"icons"}, combat.calls);

    // The entry ends: time 0, the id kept, the value taken; the icons refresh.
    deliver(31, stateFrame(1, 1, 4, 99, 0, 7));
    // The frame's id, 99, is ignored when the remaining time is 0, so the old id 6 stays.
    EXPECT_EQ(6, own->info().stateId(4));
    EXPECT_EQ(0, own->info().stateTime(4));
    EXPECT_EQ(7, own->info().stateValue(4));
    EXPECT_EQ(0, world.player.info.stateTime(4));
    EXPECT_EQ((std::vector<std::string>{"icons", "icons"}), combat.calls);

    // Indexes outside the ten entries change nothing.
    const CharInfo before = own->info();
    for (int32_t index : {10, 12, -1}) deliver(31, stateFrame(1, 1, index, 6, 3, 2));
    // Valid indexes are 0 to 9. Comparing the whole record also catches a write that landed in a
    // neighbouring field, which a check of the state entries alone would miss.
    EXPECT_EQ(0, std::memcmp(before.data(), own->info().data(), CharInfo::SIZE));
    EXPECT_EQ(2u, combat.calls.size());
}

// Builds a packet of type 53. The three pools are signed 16-bit numbers, so a frame can carry a
// negative one.
Bytes valuesFrame(uint8_t type, int32_t id, uint8_t capture, uint8_t fed, int32_t player, int16_t outer,
                  int16_t inner, int16_t vigor) {
    Bytes b(24, 0);
    b[0] = type;
    RecordBytes::putI32(b.data(), 4, id);
    b[10] = capture;
    b[11] = fed;
    RecordBytes::putI32(b.data(), 12, player);
    RecordBytes::putI16(b.data(), 16, outer);
    RecordBytes::putI16(b.data(), 18, inner);
    RecordBytes::putI16(b.data(), 20, vigor);
    return b;
}

TEST_F(CombatPacketTest, PlayersValuesClampToTheMaxima) {
    // Each pool leaves its range in one direction: outer 500 drops to 150, inner -3 rises to 0,
    // vigor 90 drops to 40. Vigor is checked in the player's stats, the other two in both copies.
    deliver(53, valuesFrame(8, 1, 0, 0, 0, 500, -3, 90));
    EXPECT_EQ(150, own->info().outer());
    EXPECT_EQ(0, own->info().inner());
    EXPECT_EQ(150, world.player.info.outer());
    EXPECT_EQ(0, world.player.info.inner());
    EXPECT_EQ(40, world.player.stats.vigor);
}

TEST_F(CombatPacketTest, TamingAndRelease) {
    Actor* wolf = addActor(50, Actor::TYPE_MONSTER, Vec3());
    // The names are set because the chat lines are built from them.
    wolf->info().setName("wolf");
    Actor* tamer = addActor(7, Actor::TYPE_PLAYER, Vec3());
    tamer->info().setName("kim");
    own->info().setName("me");

    // No actor has id 404, so the line names the monster alone. The tamer is not the own player
    // either, so the pet window is not touched, but the monster still records 404 as its owner.
    deliver(53, valuesFrame(2, 50, 1, 0, 404, 10, 0, 0));
    ASSERT_EQ(1u, combat.lines.size());
    EXPECT_EQ(
        "wolf \xC0\xCC(\xB0\xA1) \xB4\xA9\xB1\xBA\xB0\xA1\xBF\xA1\xB0\xD4 \xB1\xE6\xB5\xE9\xBF\xA9\xC1\xB3"
        "\xBD\xC0\xB4\xCF\xB4\xD9.",
        combat.lines[0]);
    EXPECT_TRUE(combat.calls.empty());
    EXPECT_EQ(404, wolf->info().partyId());
    EXPECT_EQ(1, wolf->info().stage());

    // Released by a player who is present, so the name kim stands in the line after the monster's,
    // and the owner goes back to 0.
    deliver(53, valuesFrame(2, 50, 0, 0, 7, 10, 0, 0));
    EXPECT_EQ(
        "wolf \xC0\xCC(\xB0\xA1)kim \xB7\xCE\xBA\xCE\xC5\xCD \xBE\xDF\xBB\xFD\xC0\xB8\xB7\xCE "
        "\xB5\xB9\xBE\xC6\xB0\xAC\xBD\xC0\xB4\xCF\xB4\xD9.",
        combat.lines[1]);
    EXPECT_EQ(0, wolf->info().partyId());

    // Tamed by the player: the pet window shows it; released from state 2: cleared.
    deliver(53, valuesFrame(2, 50, 1, 5, 1, 10, 0, 0));
    EXPECT_EQ(std::vector<std::string>{"pet 50"}, combat.calls);
    // The fed byte of the frame is stored as the monster's rank.
    EXPECT_EQ(5, wolf->info().rank());
    // Written straight into the record, since the capture above does not lead to this stage and
    // the release has to start from it.
    wolf->info().data()[CharInfo::STAGE] = 2;
    deliver(53, valuesFrame(2, 50, 0, 0, 1, 10, 0, 0));
    EXPECT_EQ((std::vector<std::string>{"pet 50", "pet cleared"}), combat.calls);
    // Each of the four frames adds one line, whether or not the pet window changes.
    EXPECT_EQ(4u, combat.lines.size());
}

TEST_F(CombatPacketTest, ItemEffectsAndEffectMessages) {
    Bytes items;
    // Pairs an item id with the offset of the field to fill; 0 stands for none, so 9003 is in the
    // table without an effect. loadItems() cannot set these fields, so the table is put together
    // by hand.
    for (auto [id, at] : {std::pair{9001, 868}, std::pair{9002, 880}, std::pair{9003, 0}}) {
        Bytes r = itemRecord(id, 1);
        if (at) RecordBytes::putI32(r.data(), static_cast<size_t>(at), 30);
        items.insert(items.end(), r.begin(), r.end());
    }
    files.set("items", items);
    ASSERT_TRUE(loadItemTable("items"));
    // 9001 and 9002 each start the effect that belongs to their field. 9003 has neither field set
    // and 9999 is not in the table, so both pass without a call.
    for (int32_t item : {9001, 9002, 9003, 9999}) deliver(13, twelve(1, 1, item));
    EXPECT_EQ((std::vector<std::string>{"effect 350000021 on 1 after 0", "effect 350000022 on 1 after 0"}),
              combat.calls);
    combat.calls.clear();
    Bytes message(24, 0);
    RecordBytes::putI32(message.data(), 0, 1);
    RecordBytes::putI32(message.data(), 4, 1);
    RecordBytes::putI16(message.data(), 14, 12);
    deliver(51, message);
    // The same bytes with the id changed to 2: the message is no longer for the own player, so the
    // single notice comes from the first delivery.
    RecordBytes::putI32(message.data(), 4, 2);
    deliver(51, message);
    EXPECT_EQ(std::vector<std::string>{"notice 12"}, combat.calls);
}

}  // namespace combatpacketstest
