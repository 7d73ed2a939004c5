// The client's skill use and combat packets against the peer's fighting rules, without a socket: the
// controller's requests go to the peer as the reader would hand them over, the peer's frames come
// back through the world dispatch, the action queues play them. A fight to the monster's death, a
// monster's cast that ends in its hit, the player's death, the countdown on an injected clock and the
// revival at the revival point.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "combatfixture.h"
#include "imbrel/effect/damagenumbers.h"
#include "imbrel/effect/delayedcommands.h"
#include "imbrel/effect/effectmanager.h"
#include "imbrel/session/cmdhandler.h"
#include "imbrel/session/combatpackets.h"
#include "imbrel/session/nethandler.h"
#include "imbrel/session/worldentry.h"
#include "tools/testserver/peercombat.h"
#include "vantrel/net/vpacket.h"
#include "vantrel/runtime/vevent.h"

namespace peercombattest {

using namespace combattest;

// The local actor as world entry and revival change it.
class OwnActorLink : public ScreenlessWorldEntryLink {
public:
    explicit OwnActorLink(Actor*& own) : own_(own) {}
    bool hasActor() const override { return own_ != nullptr; }
    bool actorAlive() const override { return own_ && own_->lifeFlag() != 0 && !own_->isDead(); }
    void standUp() override {
        own_->setActionState(Actor::STATE_IDLE);
        own_->setLifeFlag(1);
    }
    void placeActor(float x, float z) override { own_->setPosition(Vec3(x, 0.0f, z)); }
    void setActorEnergy(int16_t outer, int16_t inner) override {
        own_->info().setOuter(outer);
        own_->info().setInner(inner);
    }
    void initTerrain(float, float) override {}

private:
    Actor*& own_;
};

class QuietCombat : public ScreenlessCombatServices {
public:
    QuietCombat(FlatWorld& world, std::unique_ptr<SkillUseController>& controller)
        : world_(world), controller_(controller) {}
    Actor* findActor(int32_t id, uint8_t type) override { return world_.findActor(id, type); }
    PlayerData& playerData() override { return world_.player; }
    SkillUseController& controller() override { return *controller_; }
    void addChatLine(const char*, uint32_t) override {}
    void spawnEffect(int32_t, const Actor&, uint32_t) override {}
    void playSound(int32_t, Actor&) override {}
    int maxOuter() override { return 100; }
    int maxInner() override { return 50; }
    int maxVigor() override { return 50; }
    void stopClickMovement() override {}

private:
    FlatWorld& world_;
    std::unique_ptr<SkillUseController>& controller_;
};

class PeerCombatTest : public CombatTest {
public:
    void SetUp() override {
        CombatTest::SetUp();
        setCombatServices(&combat);
        setWorldEntryLink(&entry);
        own->setId(1000);
        loadSkills({skill(SkillUseController::DEFAULT_GENERAL_SKILL).targeting(2)});
        own->info().setOuter(100);
        world.player.info.setOuter(100);
        peer.setPlayer(1000, 100, 50, 40.0f, -20.0f);
        monster = addActor(50, Actor::TYPE_MONSTER, Vec3(3.0f, 0.0f, 0.0f));
        monster->info().setOuter(100);
        controller->setTarget(50, Actor::TYPE_MONSTER);
        DelayedCommandQueue::instance().clearDelayedEffects();
    }
    void TearDown() override {
        DelayedCommandQueue::instance().clearDelayedEffects();
        setWorldEntryLink(nullptr);
        setCombatServices(nullptr);
        CombatTest::TearDown();
    }

    // The request the controller sent, as the peer's reader hands it over.
    static TestServer::Bytes requestPayload(const SentUse& use) {
        TestServer::Bytes p(use.head, use.head + 16);
        auto put16 = [&p](size_t v) {
            p.push_back(static_cast<uint8_t>(v));
            p.push_back(static_cast<uint8_t>(v >> 8));
        };
        auto put32 = [&p](int32_t v) {
            for (int i = 0; i < 4; ++i)
                p.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
        };
        put16(use.players.size());
        put16(use.others.size());
        for (int32_t id : use.players) put32(id);
        for (int32_t id : use.others) put32(id);
        return p;
    }
    // Plays the peer's steps on the client (pauses are the clock's business here); each frame's
    // actions are played at once. Returns the frames' (group, type) in order.
    std::vector<std::pair<int, int>> play(const std::vector<TestServer::Step>& steps) {
        std::vector<std::pair<int, int>> seen;
        for (const TestServer::Step& step : steps) {
            if (step.kind != TestServer::Step::SEND) continue;
            const TestServer::Bytes& f = step.bytes;
            Vantrel::Packet packet;
            packet.assignFrame(f.data(), static_cast<uint32_t>(f.size()));
            seen.push_back({packet.group(), packet.type()});
            GameWorldPackets().handleWorldPacket(packet.group(), packet.type(), packet);
            afterFrame.push_back(std::to_string(packet.type()) + ":" +
                                 std::to_string(monster->actionState()));
            own->updateActionQueue();
            monster->updateActionQueue();
        }
        return seen;
    }
    // One attack: the controller's request, the peer's answer.
    std::vector<std::pair<int, int>> attack() {
        services.uses.clear();
        world.player.requestInFlight = 0;
        own->setActionState(Actor::STATE_IDLE);
        if (!controller->tryUse() || services.uses.empty()) return {};
        return play(peer.onUseSkill(requestPayload(services.uses.back())));
    }

    TestServer::PeerCombat peer;
    QuietCombat combat{world, controller};
    OwnActorLink entry{own};
    Actor* monster = nullptr;
    std::vector<std::string> afterFrame;
};

TEST_F(PeerCombatTest, AttackUntilTheMonsterDies) {
    // 25 a hit against 100: three exchanges, then the fourth fells it.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const auto frames = attack();
        ASSERT_FALSE(frames.empty());
        EXPECT_EQ((std::pair<int, int>{5, 52}), frames.front());
        EXPECT_EQ(100 - 25 * (round + 1), monster->info().outer());
        EXPECT_FALSE(monster->isDead());
    }
    // Each exchange the monster struck back for 10.
    EXPECT_EQ(70, own->info().outer());
    EXPECT_EQ(70, world.player.info.outer());
    const auto last = attack();
    EXPECT_TRUE(monster->isDead());
    EXPECT_NE(last.end(), std::find(last.begin(), last.end(), std::pair<int, int>{5, 10}));
    // Down until its time comes, then back whole.
    const auto fell = TestServer::PeerCombat::Clock::now();
    EXPECT_TRUE(peer.monsters().at(50).dead);
    EXPECT_TRUE(peer.respawnDue(fell).empty());
    EXPECT_EQ(std::vector<int32_t>{50},
              peer.respawnDue(fell + std::chrono::milliseconds(TestServer::PeerCombat::RESPAWN_MS + 100)));
    EXPECT_FALSE(peer.monsters().at(50).dead);
    EXPECT_EQ(100, peer.monsters().at(50).outer);
    EXPECT_EQ(1, peer.monsters().at(50).falls);
}

// Two players' rules share the monsters: one's blow leaves it weaker for the other, a fallen one
// takes no blow and strikes nobody, and what the players in view see holds the blows, the strike
// back and the fall at the attacker's pace but not the attacker's own buff entries.
TEST_F(PeerCombatTest, CopiesShareTheMonstersAndShowTheFightToOthers) {
    TestServer::PeerSkill buff;
    buff.id = 900;
    buff.buffState = 4;
    buff.buffMs = 2000;
    buff.damage = 25;
    peer.addSkill(buff);
    TestServer::PeerCombat other = peer;
    other.setPlayer(1010, 100, 50, 0.0f, 0.0f);
    peer.monster(50).outer = peer.monster(50).maxOuter = 40;

    TestServer::Bytes skills(400, 0);
    std::memcpy(skills.data(), &buff.id, 4);
    peer.setLearnedSkills(skills);
    TestServer::Bytes use(24, 0);
    use[0] = 0;
    use[18] = 1;
    use[20] = 50;
    std::vector<TestServer::Step> seen;
    const std::vector<TestServer::Step> own = peer.onUseSkill(use, &seen);
    auto kinds = [](const std::vector<TestServer::Step>& steps) {
        std::string out;
        for (const TestServer::Step& s : steps)
            out += s.kind == TestServer::Step::PAUSE ? "pause " : std::to_string(s.bytes[6]) + " ";
        return out;
    };
    // The blow, the monster's values, the buff entry and its end, the strike back after its pause.
    EXPECT_EQ("52 53 31 pause 31 pause 52 ", kinds(own));
    EXPECT_EQ("52 53 pause 52 ", kinds(seen));
    EXPECT_EQ(15, other.monsters().at(50).outer);

    // The other player's default skill (index 255) fells it; its own blow afterwards hits nothing.
    use[0] = 255;
    other.onUseSkill(use, &seen);
    EXPECT_EQ("52 10 ", kinds(seen));
    EXPECT_TRUE(peer.monsters().at(50).dead);
    EXPECT_EQ(100, other.player().outer) << "a falling monster strikes nobody";
    const std::vector<TestServer::Step> late = peer.onUseSkill(use, &seen);
    ASSERT_EQ(1u, late.size());
    EXPECT_EQ(0, late[0].bytes[8 + 19]) << "no target entry";
    EXPECT_EQ(90, peer.player().outer) << "and no strike back";
}

// A blow the peer answers, played through the world dispatch and the action queues into the effect
// manager: the digits of the damage float over the monster, not over the attacker, while the
// monster's strike back puts its own digits over the player.
TEST_F(PeerCombatTest, AHitShowsItsDigitsOverTheMonster) {
    DamageNumberManager& digits = DamageNumberManager::instance();
    digits.clear();
    EffectLink::install(&EffectManager::instance());
    monster->setPosition(Vec3(3.0f, 2.0f, 0.5f));
    attack();
    EffectLink::install(nullptr);

    std::vector<DamageNumberSprite> overMonster, overPlayer;
    for (const DamageNumberSprite& s : digits.numbers()) {
        if (s.ownerId == 50 && s.ownerType == Actor::TYPE_MONSTER) overMonster.push_back(s);
        if (s.ownerId == 1000 && s.ownerType == Actor::TYPE_PLAYER) overPlayer.push_back(s);
    }
    EXPECT_EQ(2u, overMonster.size()) << "25: two digits";
    EXPECT_EQ(2u, overPlayer.size()) << "10 struck back";
    ASSERT_FALSE(overMonster.empty());
    // Half a second into their rise they stand above the monster's feet, within a glyph's width.
    digits.update(overMonster.front().startTime + 500);
    size_t placed = 0;
    for (const DamageNumberSprite& s : digits.numbers()) {
        if (s.ownerId != 50 || !s.shown) continue;
        ++placed;
        for (const auto& v : s.vertices) {
            EXPECT_NEAR(3.0f, v.x, 6.0f);
            EXPECT_NEAR(0.5f, v.z, 6.0f);
            EXPECT_GT(v.y, 2.0f + 5.0f);
        }
    }
    EXPECT_EQ(2u, placed);
    digits.clear();
}

TEST_F(PeerCombatTest, MonsterCastShowsAndEndsInItsHit) {
    peer.monster(50).castEvery = 1;
    peer.monster(50).skill = SkillUseController::DEFAULT_GENERAL_SKILL;
    attack();
    // The cast start left the monster casting; its hit ended the cast.
    EXPECT_NE(afterFrame.end(), std::find(afterFrame.begin(), afterFrame.end(), "52:15"));
    EXPECT_NE(Actor::STATE_CASTING, monster->actionState());
    EXPECT_EQ(90, own->info().outer());
}

TEST_F(PeerCombatTest, PlayerDiesCountsDownAndRevivesAtTheRevivalPoint) {
    peer.monster(50).strikeDamage = 150;
    class ToPeer : public CommandPoster, public CmdHandlerServices {
    public:
        ToPeer(FlatWorld& w, TestServer::PeerCombat& p, PeerCombatTest& t) : world(w), peer(p), test(t) {}
        void postCommand(intptr_t c, intptr_t a1, intptr_t a2, intptr_t a3, intptr_t a4) override {
            Vantrel::Event e(0, Vantrel::EVENT_COMMAND, c, a1, a2, a3, a4);
            handler.handleEvent(&e);
        }
        Actor* findActor(int32_t id, uint8_t type) override { return world.findActor(id, type); }
        Actor* localActor() override { return static_cast<Actor*>(world.player.actor); }
        void addChatLine(const char*) override { ++lines; }
        // 2/3: the peer's answer comes straight back.
        void sendRevive() override { test.play(peer.onRevive()); }
        FlatWorld& world;
        TestServer::PeerCombat& peer;
        PeerCombatTest& test;
        CmdHandler handler{this};
        int lines = 0;
    } commands(world, peer, *this);

    attack();
    ASSERT_TRUE(own->isDead());
    EXPECT_TRUE(peer.player().dead);
    ASSERT_EQ(1u, DelayedCommandQueue::instance().size());
    // Ten minutes on the injected clock, a second at a time.
    for (int s = 0; s < 700 && own->isDead(); ++s) {
        clock.now += 1001;
        DelayedCommandQueue::instance().fireDueEffects(clock.now, commands);
    }
    EXPECT_FALSE(own->isDead());
    EXPECT_GT(commands.lines, 0);
    EXPECT_FLOAT_EQ(40.0f, own->getPosition().x);
    EXPECT_FLOAT_EQ(-20.0f, own->getPosition().z);
    EXPECT_EQ(100, own->info().outer());
    EXPECT_FALSE(peer.player().dead);
}

TEST_F(PeerCombatTest, SwitchesAreEchoed) {
    TestServer::PeerSkill lightness;
    lightness.id = 700;
    lightness.kind = 7;
    peer.addSkill(lightness);
    TestServer::Bytes skills(400, 0);
    skills[8 * 3] = 700 & 0xFF;
    skills[8 * 3 + 1] = 700 >> 8;
    peer.setLearnedSkills(skills);
    TestServer::Bytes toggle(20, 0);
    toggle[0] = 3;
    toggle[1] = 200;
    const auto steps = peer.onUseSkill(toggle);
    ASSERT_EQ(1u, steps.size());
    EXPECT_EQ(202, steps[0].bytes[8 + 16]);
    toggle[1] = 201;
    EXPECT_EQ(203, peer.onUseSkill(toggle)[0].bytes[8 + 16]);
}

// A use that takes a bag item heals the caster by the item's restore within its maximum, after the
// use's cost, and names the bag slot the item came from; without the item it fails and costs nothing.
TEST_F(PeerCombatTest, AnItemSkillHealsWithinTheMaximumAndNamesTheItemsSlot) {
    constexpr int32_t HEALING = 100202;
    struct Case {
        const char* name;
        int16_t blow;  // taken before, from 100 outer
        int slot;
        int32_t heal;
        uint8_t result, slotByte;
        int32_t gain;
        int16_t outerAfter, innerAfter;  // 50 inner before, 5 the cost
    } cases[] = {
        {"a deep wound", 80, 2, 30, 1, 2, 30, 50, 45},
        {"a scratch", 10, 7, 150, 1, 7, 10, 100, 45},
        {"no potion in the bag", 20, -1, 150, 0, 0, 0, 80, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        peer.takeBlow(c.blow);
        const auto steps = peer.onItemSkill(HEALING, 0, 5, c.slot, c.heal);
        ASSERT_EQ(steps.size(), 1u);
        const TestServer::Bytes& f = steps[0].bytes;
        ASSERT_GE(f.size(), 8u + 20u);
        EXPECT_EQ(f[8 + 8], c.result);
        EXPECT_EQ(f[8 + 17], c.slotByte);
        if (c.result == 1) {
            ASSERT_EQ(f[8 + 19], 1);
            int32_t target = 0, gain = 0;
            std::memcpy(&target, f.data() + 8 + 24, 4);
            std::memcpy(&gain, f.data() + 8 + 32, 4);
            EXPECT_EQ(target, 1000);
            EXPECT_EQ(gain, c.gain);
        }
        EXPECT_EQ(peer.player().outer, c.outerAfter);
        EXPECT_EQ(peer.player().inner, c.innerAfter);
        peer.setPlayer(1000, 100, 50, 40.0f, -20.0f);
    }
}

// A taming skill changes a tameable monster's hands once: the peer's values frame names the tamer,
// and the client marks the monster as tamed by that player. Nothing else is hurt or tamed.
TEST_F(PeerCombatTest, ATameableMonsterIsTamedOnceByItsTamer) {
    TestServer::PeerSkill taming;
    taming.id = 950;
    taming.kind = 18;
    peer.addSkill(taming);
    TestServer::Bytes skills(400, 0);
    std::memcpy(skills.data(), &taming.id, 4);
    peer.setLearnedSkills(skills);
    peer.monster(50).outer = peer.monster(50).maxOuter = 100;
    peer.monster(50).tameable = true;
    Actor* wild = addActor(51, Actor::TYPE_MONSTER, Vec3(-3.0f, 0.0f, 0.0f));
    peer.monster(51).outer = peer.monster(51).maxOuter = 100;

    // One request at both monsters, then the same again.
    TestServer::Bytes use(28, 0);
    use[18] = 2;
    use[20] = 50;
    use[24] = 51;
    struct Round {
        const char* name;
        std::vector<std::pair<int, int>> frames;
    };
    const Round rounds[] = {
        {"first", {{5, 52}, {5, 53}}},
        {"again", {{5, 52}}},
    };
    for (const Round& r : rounds) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.frames, play(peer.onUseSkill(use)));
        EXPECT_EQ(1, peer.monsters().at(50).capture);
        EXPECT_EQ(1000, peer.monsters().at(50).tamer);
        EXPECT_EQ(0, peer.monsters().at(51).capture);
        EXPECT_EQ(100, peer.monsters().at(50).outer) << "taming hurts nobody";
        EXPECT_EQ(100, peer.monsters().at(51).outer);
        EXPECT_EQ(1, monster->info().stage());
        EXPECT_EQ(0, wild->info().stage());
        EXPECT_EQ(100, monster->info().outer());
    }
}

}  // namespace peercombattest
