// The client's skill use and combat packets against the peer's fighting rules, without a socket: the
// controller's requests go to the peer as the reader would hand them over, the peer's frames come
// back through the world dispatch, the action queues play them. A fight to the monster's death, a
// monster's cast that ends in its hit, the player's death, the countdown on an injected clock and the
// revival at the revival point.
#include <gtest/gtest.h>

#include <algorithm>

#include "combatfixture.h"
#include "imbrel/session/cmdhandler.h"
#include "imbrel/session/combatpackets.h"
#include "imbrel/session/delayedcommands.h"
#include "imbrel/session/nethandler.h"
#include "imbrel/session/worldentry.h"
#include "tools/testserver/peercombat.h"
#include "vantrel/net/vpacket.h"
#include "vantrel/runtime/vevent.h"

namespace peercombattest {

using namespace combattest;

// The local actor as world entry and revival change it.
class OwnActorLink : public WorldEntryLink {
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

class QuietCombat : public CombatServices {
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
    // The peer has it back, whole.
    EXPECT_FALSE(peer.monsters().at(50).dead);
    EXPECT_EQ(100, peer.monsters().at(50).outer);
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

}  // namespace peercombattest
