// What an actor's equipment gives it beyond skins: the weapon models on their hand joints per battle
// mode, the weapon trails from the trail table, the joint effects and the set aura, and the effects
// of held skills and the click marker.
#include <algorithm>

#include "actorfixture.h"
#include "imbrel/character/pose.h"
#include "imbrel/data/extraitem.h"
#include "imbrel/effect/effectlink.h"
#include "imbrel/effect/swordlight.h"

using namespace chartest;

namespace {

class RecordingActorEffects : public NoEffectManager {
public:
    bool spawnUserXEffect(const UserEffectSpawn& s) override {
        calls.push_back("spawn " + std::to_string(s.templateId) + (s.loop ? " loop" : ""));
        return true;
    }
    void stopUserXEffect(int32_t templateId, int32_t, uint8_t) override {
        calls.push_back("stop " + std::to_string(templateId));
    }
    void stopXEffects(int32_t templateId) override {
        calls.push_back("stop plain " + std::to_string(templateId));
    }
    void spawnMobJointEffects(int species, int32_t, uint8_t) override {
        calls.push_back("mob joints " + std::to_string(species));
    }
    void stopMobJointEffects(int32_t, uint8_t) override { calls.push_back("stop mob joints"); }
    void spawnItemJointEffects(int32_t item, int32_t, uint8_t) override {
        calls.push_back("item joints " + std::to_string(item));
    }
    void stopItemJointEffects(int32_t, uint8_t) override { calls.push_back("stop item joints"); }
    std::vector<std::string> calls;
};

class ActorPartsTest : public ActorTest {
protected:
    void SetUp() override {
        ActorTest::SetUp();
        EffectLink::install(&effects);
        // 900-902: the three pieces of set 2.
        loadWeapons(
            "[record]\nid = 900\nset_id = 2\nset_pieces = 3\n[record]\nid = 901\nset_id = 2\nset_pieces = 3\n"
            "[record]\nid = 902\nset_id = 2\nset_pieces = 3\n");
        loadSkills("[record]\nid = 301\nkind = 7\neffects = 41 42 43 0 0\nmove_figure = 9\n");
    }
    void TearDown() override {
        world.player.actor = nullptr;
        EffectLink::install(nullptr);
        SwordLightTable::instance().clear();
        ActorTest::TearDown();
    }
    static std::vector<int> joints(const Actor& actor) {
        std::vector<int> out;
        for (const auto& a : actor.attachments()) out.push_back(a->handKind * 100 + a->jointId);
        return out;
    }

    RecordingActorEffects effects;
};

TEST_F(ActorPartsTest, WeaponModelsTakeTheirHandJointForTheMode) {
    CharInfo info = record(1, 1, 1);
    info.setSlotItem(7, 500);
    auto actor = make(Actor::TYPE_PLAYER, info);
    ASSERT_NE(nullptr, actor);
    EXPECT_EQ(4, actor->speciesIndex());  // base 1 + 3 for a type-2 weapon
    // Two models (hand 2, then hand 1); the user joints of every species are (1, 2, 2, 1): in battle
    // hand 2 takes the first, the other the second; in peace the third and the fourth.
    EXPECT_EQ((std::vector<int>{201, 102}), joints(*actor));
    EXPECT_EQ(4, actor->getGeometryCount());  // two skins, two models
    actor->setBattleMode(0);
    EXPECT_EQ((std::vector<int>{202, 101}), joints(*actor));
    // Without its models the body stays drawn.
    actor->removeAttachments();
    EXPECT_TRUE(actor->attachments().empty());
    EXPECT_EQ(2, actor->getGeometryCount());

    // The long weapon shows only in battle.
    CharInfo longWeapon = record(1, 1, 0);
    longWeapon.setSlotItem(7, 800);
    auto spear = make(Actor::TYPE_PLAYER, longWeapon);
    ASSERT_NE(nullptr, spear);
    EXPECT_EQ(4, spear->speciesIndex());
    EXPECT_TRUE(spear->attachments().empty());
    spear->setBattleMode(1);
    EXPECT_EQ((std::vector<int>{102}), joints(*spear));
    spear->setBattleMode(0);
    EXPECT_TRUE(spear->attachments().empty());
    EXPECT_EQ(2, spear->getGeometryCount());
}

TEST_F(ActorPartsTest, TrailsFollowTheWeaponOrTheSpecies) {
    SwordLightDef one, two, both, loose;
    one.hand = 1;
    two.hand = 2;
    both.hand = 3;
    loose.hand = 9;
    for (const SwordLightDef& d : {one, two, both, loose}) SwordLightTable::instance().addItemTrail(500, d);
    SwordLightDef mob;
    mob.hand = 7;
    ASSERT_TRUE(SwordLightTable::instance().addMobTrail(41, mob));

    CharInfo info = record(1, 1, 1);
    info.setSlotItem(7, 500);
    auto actor = make(Actor::TYPE_PLAYER, info);
    ASSERT_NE(nullptr, actor);
    std::vector<int> trailJoints;
    for (Vantrel::GGeometry* g : actor->trails())
        trailJoints.push_back(static_cast<SwordLightEffect*>(g)->joint());
    // Kind 1 the first user joint, 2 the second, 3 one on each, others keep the default joint.
    EXPECT_EQ((std::vector<int>{1, 2, 1, 2, SwordLightEffect::DEFAULT_JOINT}), trailJoints);

    auto monster = make(Actor::TYPE_MONSTER, creature(900));
    ASSERT_EQ(1u, monster->trails().size());
    EXPECT_EQ(7, static_cast<SwordLightEffect*>(monster->trails()[0])->joint());
    // While it attacks, the trail takes its joint's place on the pose at every upload.
    auto* claw = static_cast<SwordLightEffect*>(monster->trails()[0]);
    claw->start();
    monster->setActionState(Actor::STATE_SKILL);
    for (int frame = 0; frame < 3; ++frame) monster->deformAndUpload();
    EXPECT_EQ(24, claw->sampleCount());
    ASSERT_NE(nullptr, monster->getPose());
    const Pose::Joint* joint = monster->getPose()->getJoint(7);
    ASSERT_NE(nullptr, joint);
    EXPECT_EQ(joint->worldPosition, Vantrel::Vec3(claw->vertex(1).x, claw->vertex(1).y, claw->vertex(1).z));

    // A trail ends as soon as its owner is no longer attacking.
    auto* trail = static_cast<SwordLightEffect*>(actor->trails()[0]);
    trail->start();
    actor->setActionState(Actor::STATE_SKILL);
    actor->deformAndUpload();
    EXPECT_TRUE(trail->isActive());
    actor->setActionState(Actor::STATE_IDLE);
    actor->deformAndUpload();
    EXPECT_FALSE(trail->isActive());

    // The shadow pass draws everything but the trails; releasing the model takes them off the node.
    actor->releaseModel();
    EXPECT_TRUE(actor->trails().empty());
    EXPECT_EQ(0, actor->getGeometryCount());
}

TEST_F(ActorPartsTest, JointEffectsAndTheSetAura) {
    struct Case {
        const char* what;
        std::vector<int32_t> worn;  // slots 0, 1, 2...
        int set;
    } cases[] = {
        {"all of set 2", {900, 901, 902}, 2},
        {"two of three", {900, 901}, 0},
        {"nothing", {}, 0},
    };
    for (const Case& c : cases) {
        CharInfo info = record(1, 1);
        for (size_t i = 0; i < c.worn.size(); ++i) info.setSlotItem(i, c.worn[i]);
        info.setSlotItem(8, 555);  // slot 8 never gets joint effects
        auto actor = make(Actor::TYPE_PLAYER, info, 12);
        ASSERT_NE(nullptr, actor) << c.what;
        effects.calls.clear();
        actor->attachJointEffects();
        EXPECT_EQ(c.set, actor->getSetId()) << c.what;
        std::vector<std::string> expected{"stop item joints"};
        for (int32_t item : c.worn) expected.push_back("item joints " + std::to_string(item));
        for (const char* aura : {"stop 390000011", "stop 390000021", "stop 390000031"})
            expected.push_back(aura);
        if (c.set == 2) expected.push_back("spawn 390000021 loop");
        EXPECT_EQ(expected, effects.calls) << c.what;
    }
    auto monster = make(Actor::TYPE_MONSTER, creature(900));
    effects.calls.clear();
    monster->attachJointEffects();
    monster->showDead();
    // A monster stops its key's effects before spawning, so one made again under the same key before
    // the old effects were swept carries one set.
    EXPECT_EQ((std::vector<std::string>{"stop mob joints", "mob joints 41", "stop mob joints"}),
              effects.calls);
}

TEST_F(ActorPartsTest, HeldSkillEffects) {
    CharInfo info = record(1, 1);
    info.setAlignment(2);
    auto actor = makeLocal(info);
    ASSERT_NE(nullptr, actor);
    // The lightness skill's first effect runs while dashing and stops with a reset; the click marker
    // stops when the walk arrives.
    actor->setLightnessSkill(true, 301);
    effects.calls.clear();
    actor->setMoveTarget({0, 0, 100});
    actor->beginMove(0);
    EXPECT_EQ(Actor::STATE_DASH, actor->actionState());
    EXPECT_EQ((std::vector<std::string>{"stop 41", "stop 41", "spawn 41 loop"}), effects.calls);
    effects.calls.clear();
    actor->setLightnessSkill(false, 0);
    EXPECT_EQ((std::vector<std::string>{"stop 41"}), effects.calls);

    // A walk that arrives ends the click marker.
    effects.calls.clear();
    actor->setMoveTarget({0, 0, 1});
    actor->beginMove(0);
    actor->updateMove(1.0f);
    EXPECT_NE(effects.calls.end(),
              std::find(effects.calls.begin(), effects.calls.end(), "stop plain 380000000"));
}

}  // namespace
