// The heads-up windows inside the in-game screen: which windows the screen builds for them, the
// session links that reach them while they exist (the main game's handler filling the target gauge,
// the progress packets' state icon and status blink, the pet window's release question, Space's own
// target through the handler), and the screen hiding the gauges' values.
#include <gtest/gtest.h>

#include "hudfixture.h"
#include "imbrel/character/actor.h"
#include "imbrel/character/actormanager.h"
#include "imbrel/character/menulinks.h"
#include "imbrel/data/skill.h"
#include "imbrel/effect/effectlink.h"
#include "imbrel/screen/actorstatepanel.h"
#include "imbrel/screen/castpanels.h"
#include "imbrel/screen/defaultmenu.h"
#include "imbrel/screen/gagepanel.h"
#include "imbrel/screen/linkpanel.h"
#include "imbrel/screen/mainwindow.h"
#include "imbrel/screen/mopgagepanel.h"
#include "imbrel/session/combatpackets.h"
#include "imbrel/session/mainhandler.h"
#include "imbrel/session/messagenotifier.h"
#include "imbrel/session/skillusecontroller.h"
#include "imbrel/session/socialstate.h"
#include "imbrel/windows/mainhandlerservices.h"
#include "imbrel/windows/windowsocialservices.h"

using Vantrel::Event;

namespace {

// Runs on a screen of its own, not on MainWindow::instance(), and builds it only once the
// recording services are in place.
class HudScreenTest : public hudtest::HudTest {
protected:
    void SetUp() override {
        HudTest::SetUp();
        screen.create();
    }
    void TearDown() override {
        // The screen goes first, while the services its windows use are still installed. Some
        // tests have already torn it down, so a second teardown has to be harmless.
        screen.teardown();
        MessageNotifier::instance().reset();
        HudTest::TearDown();
    }
    MainWindow screen;
};

TEST_F(HudScreenTest, SessionLinksReachTheBarsWhileTheyExist) {
    // These stop the test on null, since the panels are dereferenced further down.
    ASSERT_NE(screen.linkPanel(), nullptr);
    ASSERT_NE(screen.castTimePanel(), nullptr);
    EXPECT_EQ(screen.window(InGameWindow::LINK), screen.linkPanel());
    EXPECT_EQ(screen.window(InGameWindow::GAGE), screen.gagePanel());
    EXPECT_EQ(screen.window(InGameWindow::UPGRADE_PROCESS), screen.upgradeProcessPanel());
    // Building the screen makes its link panel the current quick slot bar, so session code reaches
    // it without knowing the screen.
    EXPECT_EQ(&QuickSlotBarLink::current(), screen.linkPanel());

    // Quick slot 3 points at entry 7 of the player's skills, entry 7 holds skill id 4242, and the
    // table gives that id the lightness kind. The steps below fill in the rest of this chain.
    hud.data.bag.quickSlots[3] = {LinkPanel::LIGHTNESS, 7};
    std::vector<uint8_t> skill(SkillData::RECORD_SIZE, 0);
    RecordBytes::putI32(skill.data(), SkillData::ID, 4242);
    RecordBytes::putI16(skill.data(), SkillData::KIND, SkillData::KIND_LIGHTNESS);
    addEntry("hud-screen-skills", skill);
    ASSERT_TRUE(loadSkillTable("hud-screen-skills"));
    hud.data.skills[7].skillId = 4242;
    // The answer is the index into the player's skills, neither the quick slot 3 nor the id 4242.
    EXPECT_EQ(SkillWindowLink::current().findLightnessSkill(), 7);

    // The cast is started and stopped through the link alone; the panel's visibility shows that
    // the link arrives at this screen's window.
    SkillWindowLink::current().startCast(*findSkill(4242));
    EXPECT_TRUE(screen.castTimePanel()->isVisible());
    EXPECT_TRUE(SkillWindowLink::current().castRunning());
    SkillWindowLink::current().stopCast();
    EXPECT_FALSE(screen.castTimePanel()->isVisible());

    // With the screen gone the links must stop pointing at its panels. What answers in their place
    // reports no skill and no running cast, so callers need no check of their own.
    screen.teardown();
    EXPECT_NE(&QuickSlotBarLink::current(), static_cast<QuickSlotBarLink*>(screen.linkPanel()));
    EXPECT_EQ(QuickSlotBarLink::current().findLightnessSkill(), QuickSlotBarLink::NO_SKILL);
    EXPECT_EQ(SkillWindowLink::current().findLightnessSkill(), SkillWindowLink::NO_SKILL);
    EXPECT_FALSE(SkillWindowLink::current().castRunning());
    // The skill table is shared by the whole program, so the entry is cleared before other tests
    // run.
    clearSkillTable();
}

// Goes in through the services that combat and actor code call, and checks the result on the menu
// bar and the state panel.
TEST_F(HudScreenTest, CombatAndActorLinksReachTheMenuBar) {
    DefaultMenu* menu = screen.defaultMenu();
    ASSERT_NE(menu, nullptr);
    combatServices().showRevivalIcon();
    EXPECT_TRUE(menu->hasStateIcon(DefaultMenu::STATE_REVIVAL));
    // The mode goes into the player's data as well as through the link, so both agree on 1.
    hud.data.info.setBattleMode(1);
    MenuLink::current().updateModeIcon(1);
    EXPECT_TRUE(menu->button(DefaultMenu::ID_ATTACK)->isVisible());
    // One state in the player's data becomes one icon after the refresh; clearing empties the
    // panel again.
    hud.data.info.setState(0, 4, 10, 1);
    combatServices().refreshStateIcons();
    EXPECT_EQ(screen.actorStatePanel()->icons().size(), 1u);
    combatServices().clearStateIcons();
    EXPECT_TRUE(screen.actorStatePanel()->icons().empty());
}

TEST_F(HudScreenTest, GaugeValuesHideWhenTheMouseLeaves) {
    GagePanel* gauges = screen.gagePanel();
    ASSERT_NE(gauges, nullptr);
    // The first move has to land on the gauges and show the value, otherwise the check after the
    // second move would pass without anything having been hidden.
    Event over(0, Vantrel::EVENT_MOUSE_MOVE, 90, 12, 0, 0);
    screen.handleEvent(&over);
    EXPECT_TRUE(gauges->label(GagePanel::OUTER)->isVisible());
    // Also sent to the whole screen, because the gauges have to learn of a mouse that is no longer
    // over them.
    Event away(0, Vantrel::EVENT_MOUSE_MOVE, 600, 400, 0, 0);
    screen.handleEvent(&away);
    EXPECT_FALSE(gauges->label(GagePanel::OUTER)->isVisible());
}

}  // namespace

namespace {

// The screen the program builds (the one its neighbours reach when they hold no window of their own).
class BuiltHudScreenTest : public hudtest::HudTest {
protected:
    void SetUp() override {
        HudTest::SetUp();
        screen.create();
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs on a half-built
        // screen.
        ASSERT_TRUE(screen.isBuilt());
    }
    void TearDown() override {
        // The instance outlives the test, so it is torn down here for the next SetUp to build
        // afresh.
        screen.teardown();
        HudTest::TearDown();
    }
    MainWindow& screen = MainWindow::instance();
};

TEST_F(BuiltHudScreenTest, TheMainHandlersHoverFillsAndHidesTheTargetGauge) {
    MopGagePanel* gauge = screen.mopGagePanel();
    ASSERT_NE(gauge, nullptr);
    EXPECT_FALSE(gauge->isVisible());
    Actor monster;
    monster.setId(30);
    monster.setType(Actor::TYPE_MONSTER);
    monster.info().setName("boar");
    monster.info().setOuter(40);
    // Takes no screen as an argument: it finds the gauge through the program's one, which is why
    // this fixture builds that one.
    WindowMainHandlerServices programHandler;
    programHandler.showTargetGauge(monster);
    EXPECT_TRUE(gauge->isVisible());
    EXPECT_EQ(gauge->targetId(), 30);
    EXPECT_EQ(gauge->nameLabel()->getText(), "boar");
    EXPECT_TRUE(gauge->lifeBar()->isVisible());
    programHandler.hideTargetGauge();
    EXPECT_FALSE(gauge->isVisible());

    // The gauge pointer fetched above is not used past this point, because its screen is gone.
    screen.teardown();
    programHandler.showTargetGauge(monster);  // no screen: nothing to fill
    programHandler.hideTargetGauge();
}

TEST_F(BuiltHudScreenTest, ProgressPacketsReachTheMenuBarsStateIconAndStatusBlink) {
    DefaultMenu* menu = screen.defaultMenu();
    ASSERT_NE(menu, nullptr);
    WindowSocialServices socialProgram;
    socialProgram.addStateIcon(DefaultMenu::STATE_JOB);
    EXPECT_TRUE(menu->hasStateIcon(DefaultMenu::STATE_JOB));
    // Set before the blink starts, since the menu records the clock's time as the start: 5000
    // here.
    clock.now = 5000;
    socialProgram.setStatusBlink(true);
    EXPECT_TRUE(menu->statusBlink());
    EXPECT_EQ(menu->statusBlinkStart(), 5000u);
    socialProgram.setStatusBlink(false);
    EXPECT_FALSE(menu->statusBlink());
    screen.teardown();
    socialProgram.addStateIcon(DefaultMenu::STATE_JOB);  // no menu bar: nothing to reach
    socialProgram.setStatusBlink(true);
}

// The target the skill-use controller keeps, and the marker effects put on and taken off actors.
struct RecordingTargets : IdleSkillUseLink, NoEffectManager {
    // 0 means no target: the test begins with it and expects it back after the second press.
    int32_t id = 0;
    uint8_t type = 0;
    std::vector<std::string> markers;
    int32_t targetId() const override { return id; }
    uint8_t targetType() const override { return type; }
    // Stored so that the next key press reads it back through targetId; the toggle depends on
    // this.
    void setTargetKey(int32_t i, uint8_t t) override { id = i, type = t; }
    // Answers that the marker was placed. Template and owner go into the log, so that the stop can
    // be matched with its put.
    bool spawnUserXEffect(const UserEffectSpawn& s) override {
        markers.push_back("put " + std::to_string(s.templateId) + " on " + std::to_string(s.ownerId));
        return true;
    }
    void stopUserXEffect(int32_t templateId, int32_t ownerId, uint8_t) override {
        markers.push_back("stop " + std::to_string(templateId) + " on " + std::to_string(ownerId));
    }
};

// Space through the program's services and the main game's handler: the first press targets the
// player's own actor with its marker, the second clears the target, stops the marker and forgets it.
TEST_F(BuiltHudScreenTest, SpaceTogglesTheOwnActorAsTheTargetThroughTheMainHandler) {
    // Takes the recorder out so that the program's own services answer. From here the player is
    // PlayerData::instance(), not hud.data.
    HudServices::install(nullptr);
    RecordingTargets targets;
    // One object serves as both links, so target changes and markers end up in the same place.
    SkillUseLink::install(&targets);
    EffectLink::install(&targets);
    // The handler's remembered target is shared between handlers, so it is cleared before the test
    // and again after it.
    MainHandler::resetRemembered();
    // The registry finds the player's own actor by its key and deletes it on removal.
    auto* own = new Actor();
    own->setId(11);
    own->setType(Actor::TYPE_PLAYER);
    PlayerData::instance().actor = own;
    MainHandler handler;
    // The screen outlives this local handler, so it is detached again below before the test
    // returns.
    screen.setMainHandler(&handler);

    Event space(0, Vantrel::EVENT_KEY_DOWN, ' ', 0, 0);
    EXPECT_TRUE(screen.defaultMenu()->onEvent(&space));
    EXPECT_EQ(targets.id, 11);
    // Asked of the program's services, so this compares the real target with the player's actor
    // and does not read the recorder's flag.
    EXPECT_TRUE(HudServices::current().ownActorTargeted());
    EXPECT_TRUE(screen.defaultMenu()->onEvent(&space));
    EXPECT_EQ(targets.id, 0);
    EXPECT_EQ(MainHandler::previousTargetId(), 0);
    // Exactly two entries: the marker put on by the first press is stopped by the second, with the
    // same template and actor.
    EXPECT_EQ(targets.markers, (std::vector<std::string>{"put 380002001 on 11", "stop 380002001 on 11"}));

    screen.setMainHandler(nullptr);
    // The test never deletes the actor itself; removing it from the registry does that.
    ASSERT_TRUE(ActorManager::instance().removeActor(11, Actor::TYPE_PLAYER));
    MainHandler::resetRemembered();
    EffectLink::install(nullptr);
    SkillUseLink::install(nullptr);
}

TEST_F(BuiltHudScreenTest, ThePetWindowsReleaseQuestionOpensTheScreensDialog) {
    ReAskPanel* question = screen.reAskPanel();
    ASSERT_NE(question, nullptr);
    // The id the question is about; it must come back in the command sent after the click.
    hud.pet = 321;
    EXPECT_TRUE(openReleaseQuestion(0));
    EXPECT_TRUE(question->isVisible());
    // The label holds CP949 text while this source is UTF-8, so the expected string is converted
    // first.
    EXPECT_EQ(question->question()->getText(), ingametest::cp949("길들인 몹을 정말로 버리시겠습니까?"));
    // Measured from the dialog's corner, so the clicks still hit the button if the dialog is
    // placed elsewhere.
    const Vantrel::GUPoint at = question->getAbsolutePosition();
    // A full click is three events, and they go to the screen so that its routing to the dialog is
    // covered too.
    for (uint8_t type : {Vantrel::EVENT_MOUSE_DOWN, Vantrel::EVENT_MOUSE_UP, Vantrel::EVENT_MOUSE_CLICK}) {
        Event e(0, type, at.x + 60, at.y + 141, 1, 0);
        screen.handleEvent(&e);
    }
    EXPECT_FALSE(question->isVisible());
    // Keeps only lines that start with "pet", so other requests logged on the way do not matter.
    std::vector<std::string> pets;
    for (const std::string& c : hud.take())
        if (c.rfind("pet", 0) == 0) pets.push_back(c);
    // Accepting sends command 4 for actor 321, once.
    EXPECT_EQ(pets, std::vector<std::string>{"pet 4 321"});

    screen.teardown();
    // The pet is still 321 here, so the refusal comes from the screen being gone.
    EXPECT_FALSE(openReleaseQuestion(0));
}

}  // namespace
