// Death and revival from the server's packets to the built in-game screen, through the world
// dispatch and the links the program installs: a resurrection cast on the dead player asks the
// revival question naming the caster, death ends the walk toward the cursor, the revival reply takes
// the menu bar's waiting icon away, and a re-entry switches the quick-slot bar's lightness skill on
// again.
#include <gtest/gtest.h>

#include "../session/mapparts.h"
#include "hudfixture.h"
#include "imbrel/character/actor.h"
#include "imbrel/character/actormanager.h"
#include "imbrel/data/recordbytes.h"
#include "imbrel/data/skill.h"
#include "imbrel/effect/delayedcommands.h"
#include "imbrel/screen/defaultmenu.h"
#include "imbrel/screen/linkpanel.h"
#include "imbrel/screen/mainwindow.h"
#include "imbrel/screen/survivepanel.h"
#include "imbrel/screen/worldentrylink.h"
#include "imbrel/session/nethandler.h"
#include "imbrel/session/skillusecontroller.h"
#include "imbrel/windows/combatservices.h"
#include "vantrel/net/vpacket.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int32_t OWN_ID = 11, CASTER_ID = 77;
constexpr int32_t RESURRECTION = 5000, LIGHTNESS = 4242;

// The program's world-entry link; the test archive holds no terrain or map files to load.
class NoTerrainEntryLink : public GameWorldEntryLink {
public:
    void initTerrain(float, float) override {}
    MapSettingParts& mapParts() override { return parts; }
    AcceptingMapParts parts;
};

class RevivalLinksTest : public hudtest::HudTest {
protected:
    void SetUp() override {
        HudTest::SetUp();
        PlayerData::instance().reset();
        screen.create();
        ASSERT_TRUE(screen.isBuilt());
        // The caster's name comes from the registry, as in the program.
        InGameLinks::install(nullptr);
        setCombatServices(&combat);
        setWorldEntryLink(&entry);
        NetHandler::instance().setPacketSink([this](Vantrel::Packet* p) {
            std::string r = std::to_string(p->group()) + "/" + std::to_string(p->type());
            for (uint32_t i = 8; i < p->length(); ++i) r += " " + std::to_string(p->frame()[i]);
            sent.push_back(r);
            delete p;
            return true;
        });

        // The registry first: when it is made it forgets the player's actor.
        auto* caster = new Actor();
        caster->setId(CASTER_ID);
        caster->setType(Actor::TYPE_PLAYER);
        caster->info().setName("abcdef");
        ASSERT_TRUE(ActorManager::instance().addActor(CASTER_ID, Actor::TYPE_PLAYER, caster));
        own = new Actor();
        own->setId(OWN_ID);
        own->setType(Actor::TYPE_PLAYER);
        PlayerData::instance().actor = own;

        Bytes skills;
        for (auto [id, kind] : {std::pair<int32_t, int16_t>{RESURRECTION, SkillUseController::KIND_REVIVAL},
                                {LIGHTNESS, SkillData::KIND_LIGHTNESS}}) {
            Bytes record(SkillData::RECORD_SIZE, 0);
            RecordBytes::putI32(record.data(), SkillData::ID, id);
            RecordBytes::putI16(record.data(), SkillData::KIND, kind);
            skills.insert(skills.end(), record.begin(), record.end());
        }
        addEntry("revival-skills", skills);
        ASSERT_TRUE(loadSkillTable("revival-skills"));
    }
    void TearDown() override {
        NetHandler::instance().setPacketSink(nullptr);
        setWorldEntryLink(nullptr);
        setCombatServices(nullptr);
        DelayedCommandQueue::instance().clearDelayedEffects();
        // The screen's teardown deletes the actors and empties the player's data.
        screen.teardown();
        clearSkillTable();
        HudTest::TearDown();
    }
    void deliver(uint16_t group, uint16_t type, const Bytes& payload) {
        Vantrel::Packet packet;
        packet.setGroup(group);
        packet.setType(type);
        ASSERT_TRUE(packet.append(payload.data(), static_cast<uint32_t>(payload.size())));
        GameWorldPackets().handleWorldPacket(group, type, packet);
    }
    // Death (5/10) of the player, kind 0: waiting for revival.
    void die() {
        Bytes b(12, 0);
        RecordBytes::putI32(b.data(), 0, Actor::TYPE_PLAYER);
        RecordBytes::putI32(b.data(), 4, OWN_ID);
        deliver(5, 10, b);
    }
    // The caster's resurrection (5/52) landing on the player.
    void resurrect() {
        Bytes b(40, 0);
        b[0] = Actor::TYPE_PLAYER;
        RecordBytes::putI32(b.data(), 4, CASTER_ID);
        b[8] = 1;
        RecordBytes::putI32(b.data(), 12, RESURRECTION);
        b[19] = 1;
        b[20] = Actor::TYPE_PLAYER;
        RecordBytes::putI32(b.data(), 24, OWN_ID);
        deliver(5, 52, b);
    }
    // The server's revival (4/3) of the given kind at (30, 40).
    void revive(uint8_t kind) {
        Bytes b(32, 0);
        b[8] = kind;
        RecordBytes::putI16(b.data(), 12, 90);
        RecordBytes::putF32(b.data(), 24, 30.0f);
        RecordBytes::putF32(b.data(), 28, 40.0f);
        deliver(4, 3, b);
    }
    bool waitingIcon() const { return screen.defaultMenu()->hasStateIcon(DefaultMenu::STATE_REVIVAL); }

    MainWindow& screen = MainWindow::instance();
    WindowCombatServices combat;
    NoTerrainEntryLink entry;
    Actor* own = nullptr;
    std::vector<std::string> sent;
};

TEST_F(RevivalLinksTest, AResurrectionOnTheDeadPlayerAsksWhetherToAcceptIt) {
    SurvivePanel* question = screen.survivePanel();
    ASSERT_NE(question, nullptr);
    resurrect();
    EXPECT_FALSE(question->isVisible()) << "the living player is asked nothing";

    die();
    EXPECT_TRUE(waitingIcon());
    resurrect();
    ASSERT_TRUE(question->isVisible());
    EXPECT_EQ(question->kind(), 2);
    EXPECT_EQ(question->line1()->getText(), "abcdef");
    EXPECT_EQ(question->line2()->getText(), ingametest::cp949(" 님의"));

    // Yes: the acceptance goes to the server, which answers with the revival.
    question->accept();
    EXPECT_FALSE(question->isVisible());
    EXPECT_EQ(sent, std::vector<std::string>{"2/3 1 0"});
}

TEST_F(RevivalLinksTest, TheRevivalReplyStandsThePlayerUpAndTakesTheWaitingIconAway) {
    PlayerData::instance().pendingAction = 1;  // walking toward the cursor
    die();
    ASSERT_TRUE(waitingIcon());
    EXPECT_EQ(PlayerData::instance().pendingAction, 0u) << "death ends the walk toward the cursor";
    revive(0);
    EXPECT_TRUE(waitingIcon()) << "kind 0 revives nobody";
    EXPECT_TRUE(own->isDead());

    revive(2);
    EXPECT_FALSE(waitingIcon());
    EXPECT_FALSE(own->isDead());
    EXPECT_EQ(own->lifeFlag(), 1);
    EXPECT_EQ(own->info().outer(), 90);
    EXPECT_EQ(own->getPosition().x, 30.0f);
    EXPECT_EQ(own->getPosition().z, 40.0f);
}

TEST_F(RevivalLinksTest, ReentryWithLightnessOnSwitchesTheQuickSlotBarsSkillOnAgain) {
    own->info().setLightnessSkill(LIGHTNESS);
    hud.data.skills[7].skillId = LIGHTNESS;
    hud.data.bag.quickSlots[3] = {LinkPanel::LIGHTNESS, 7};
    Bytes entered(3528, 0);
    entered[0] = 1;
    RecordBytes::putI32(entered.data(), 4, OWN_ID);
    RecordBytes::putI32(entered.data(), 16, 1);
    entered[20] = entered[21] = 1;
    deliver(4, 1, entered);
    std::vector<std::string> toggles;
    for (const std::string& r : sent)
        if (r.rfind("2/52 ", 0) == 0) toggles.push_back(r.substr(0, 8));
    EXPECT_EQ(toggles, std::vector<std::string>{"2/52 7 1"});

    // Without the lightness skill on the bar nothing is switched.
    sent.clear();
    hud.data.bag.quickSlots[3] = {};
    deliver(4, 1, entered);
    for (const std::string& r : sent) EXPECT_NE(r.rfind("2/52 ", 0), 0u) << r;
}

}  // namespace
