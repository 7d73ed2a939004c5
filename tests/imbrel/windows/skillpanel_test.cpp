// The skill window on the built in-game screen: which skill-button file it loads for a class, faction
// and alignment, its entries by kind, its tabs, its slide, the mends for server and table bytes, the
// questions the other windows ask, and a click on an entry (pick, confirmation or nothing).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "imbrel/character/tooltipline.h"
#include "imbrel/data/uitex.h"
#include "imbrel/screen/cursormanager.h"
#include "imbrel/screen/defaultmenu.h"
#include "imbrel/session/itemactions.h"
#include "imbrel/session/itemreplylinks.h"
#include "imbrel/session/skillusecontroller.h"
#include "imbrel/windows/descriptor.h"
#include "skillfixture.h"

namespace skillpaneltest {
namespace {

using skilltest::Button;
using skilltest::Skill;

constexpr int32_t PASSIVE_1 = 2001, PASSIVE_2 = 2002, SWORD_1 = 2101, SWORD_2 = 2102, STRIKE = 2201,
                  STRIKE_2 = 2202, UPGRADE = 2401;
constexpr int16_t KIND_PASSIVE = 0, KIND_GENERAL = 5, KIND_STRIKE = 1, KIND_UPGRADE = 11;

class SkillPanelTest : public skilltest::SkillWindowTest {
protected:
    // A class-1 tree: a passive in two forms, the sword art in two forms (weapon class 1) and a strike
    // followed by its second form, on tab 0; one button each (the passive's and the sword's on their
    // first forms). Each costs `cost` points to complete.
    void serveTree(int16_t cost = 0) {
        Skill passive1{PASSIVE_1, 20, 1, KIND_PASSIVE};
        passive1.passives = {{3, 120}, {70, 9}};
        Skill passive2{PASSIVE_2, 20, 2, KIND_PASSIVE};
        passive2.passives = {{3, 200}};
        passive2.name = "passive two";
        Skill sword1{SWORD_1, 21, 1, KIND_GENERAL};
        sword1.weaponClass = 1;
        Skill sword2{SWORD_2, 21, 2, KIND_GENERAL};
        sword2.weaponClass = 1;
        Skill strike{STRIKE, 22, 1, KIND_STRIKE};
        strike.next = STRIKE_2;
        strike.followers = {STRIKE_2};
        Skill strike2{STRIKE_2, 22, 2, KIND_STRIKE};
        Skill upgrade{UPGRADE, 24, 1, KIND_UPGRADE};
        for (Skill* s : {&passive1, &passive2, &sword1, &sword2, &strike, &strike2, &upgrade})
            s->pointCost = cost;
        Button swordButton{SWORD_1, 0, 602, 500, 300, 300, 46, 0, 0, 26};
        swordButton.links = {1, 0, 0};
        swordButton.linkOffsets = {8, 0, 0};
        serveSkills(
            {passive1, passive2, sword1, sword2, strike, strike2, upgrade},
            {Button{PASSIVE_1, 0, 601, 500, 300, 200, 23, 0, 0, 13}, swordButton,
             Button{SWORD_2, 0, 603, 500, 500, 300, 69, 0, 0, 39},
             Button{STRIKE, 0, 604, 500, 700, 200, 92, 0}, Button{STRIKE_2, 0, 605, 500, 700, 320, 115, 0}});
        setPlayer(1, 0, 0.0f);
    }
    SkillPanel::Entry* entry(int32_t skillId, int tab = 0) {
        SkillPanel::Entry* e = skills->findEntry(tab, skillId);
        EXPECT_NE(e, nullptr) << skillId;
        return e;
    }
    static bool mark(const SkillPanel::Entry* e, int m) {
        return e && shown(e->marks[static_cast<size_t>(m)]);
    }
};

TEST_F(SkillPanelTest, TheSkillButtonFileByClassFactionAndAlignment) {
    struct Case {
        int16_t skillClass;
        uint8_t faction;
        float karma;
        const char* file;  // "" : none read
    };
    const Case cases[] = {
        {3, 2, -0.5f, "data/script/wizardma.zerath"},
        {3, 2, 0.0f, "data/script/wizardsa.zerath"},
        {4, 1, 0.0f, "data/script/monkjung.zerath"},
        {4, 1, -2.0f, "data/script/monkma.zerath"},
        {1, 0, -1.0f, "data/script/musajung.zerath"},
        {2, 2, 3.0f, "data/script/assasinsa.zerath"},
        {5, 0, 0.0f, ""},
        {0, 0, 0.0f, ""},
        {1, 3, 0.0f, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.skillClass) + " " + std::to_string(c.faction) + " " +
                     std::to_string(c.karma));
        setPlayer(c.skillClass, c.faction, c.karma);
        tableReads.clear();
        skills->rebuild();
        EXPECT_EQ(tableReads, *c.file ? std::vector<std::string>{c.file} : std::vector<std::string>{});
    }
}

TEST_F(SkillPanelTest, AClassWithoutTreesKeepsNoneOfTheLastClasssTrees) {
    serveTree();
    skills->rebuild();
    EXPECT_EQ(skills->entries(0).size(), 5u);
    EXPECT_EQ(skills->getIconTextureId(), CLASS_ATLAS);
    for (int16_t skillClass : {0, 5}) {
        SCOPED_TRACE(skillClass);
        setPlayer(1, 0, 0.0f);
        skills->rebuild();
        ASSERT_EQ(skills->entries(0).size(), 5u);
        setPlayer(skillClass, 0, 0.0f);
        skills->rebuild();
        for (int tab = 0; tab < SkillPanel::TABS; ++tab) EXPECT_TRUE(skills->entries(tab).empty()) << tab;
        EXPECT_EQ(findSkillAssist(PASSIVE_1), nullptr);
        EXPECT_EQ(countSkillAssist(0), 0);
    }
}

TEST_F(SkillPanelTest, EntriesByKindAtTheirPlaceWithTheirMarks) {
    serveTree();
    learn(0, STRIKE, 1);
    skills->rebuild();
    Platform::GfxTexture* classIcons = GamePanel::uiAtlas(CLASS_ATLAS);
    ASSERT_NE(classIcons, nullptr);
    EXPECT_NE(UITexCollector::instance().lookUp(CLASS_ATLAS)->id, 1) << "the atlas is registered";

    // A passive: the wide frame, a level label, the class atlas, every mark while not learned.
    const SkillPanel::Entry* passive = entry(PASSIVE_1);
    ASSERT_NE(passive, nullptr);
    EXPECT_EQ(passive->frame->getSize().x, 297);
    EXPECT_EQ(passive->icon->getPosition().x, 323);
    EXPECT_EQ(passive->icon->getPosition().y, 200 - 92 + 11);
    EXPECT_EQ(passive->icon->getTexture(), classIcons);
    EXPECT_EQ(passive->icon->getId(), 601);
    EXPECT_NE(passive->level, nullptr);
    EXPECT_EQ(passive->connector, nullptr);
    EXPECT_TRUE(mark(passive, SkillTrees::MARK_INCOMPLETE) && mark(passive, SkillTrees::MARK_NOT_LEARNED));

    // A general art: its frame, no level, its one link image hidden until its tab says.
    const SkillPanel::Entry* sword = entry(SWORD_1);
    ASSERT_NE(sword, nullptr);
    EXPECT_EQ(sword->frame->getSize().x, 146);
    EXPECT_EQ(sword->level, nullptr);
    ASSERT_NE(sword->links[0], nullptr);
    EXPECT_EQ(sword->links[1], nullptr);
    EXPECT_FALSE(shown(sword->links[0]));

    // A strike: the small frame, no texture until learned; this one is learned and complete, its
    // follower's form joined to it by the connector line and the pieces.
    const SkillPanel::Entry* strike = entry(STRIKE);
    const SkillPanel::Entry* strike2 = entry(STRIKE_2);
    ASSERT_TRUE(strike && strike2);
    EXPECT_EQ(strike->frame->getSize().x, 58);
    EXPECT_EQ(strike->icon->getTexture(), GamePanel::uiAtlas(500));
    EXPECT_EQ(strike2->icon->getTexture(), nullptr);
    EXPECT_FALSE(mark(strike, SkillTrees::MARK_INCOMPLETE));
    EXPECT_FALSE(mark(strike2, SkillTrees::MARK_NOT_LEARNED));
    ASSERT_TRUE(shown(strike->connector));
    EXPECT_EQ(strike->connector->getPosition().y, 108 + 29);
    EXPECT_EQ(strike->connector->getSize().y, 228 - 137);
    EXPECT_FALSE(shown(strike2->connector));
    EXPECT_TRUE(shown(strike->pieces[1]));
    EXPECT_TRUE(shown(strike2->pieces[0]));
    EXPECT_EQ(strike->pieces[1]->getSize().y, 213 - 161);
    EXPECT_FALSE(shown(strike2->pieces[1]));
    // The rebuild ends with the status window's refresh.
    const std::vector<std::string> calls = takeCalls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "refresh status"), calls.end());
}

TEST_F(SkillPanelTest, ALearnedPassiveRaisesItsValuesAndSkipsAnIndexPastTheList) {
    serveTree();
    struct Case {
        int32_t learned;
        int16_t value;
        int16_t raised;  // the passive value at index 3
    };
    // Complete: its own values; not complete: the form below it; the first form not complete: none.
    for (const Case& c : {Case{PASSIVE_2, 1, 200}, Case{PASSIVE_2, 0, 120}, Case{PASSIVE_1, 0, 0}}) {
        SCOPED_TRACE(std::to_string(c.learned) + " " + std::to_string(c.value));
        PlayerData::instance().reset();
        setPlayer(1, 0, 0.0f);
        learn(0, c.learned, c.value);
        skills->rebuild();
        EXPECT_EQ(PlayerData::instance().passives[3].value, c.raised);
        const SkillPanel::Entry* passive = entry(PASSIVE_1);
        ASSERT_NE(passive, nullptr);
        // The group's learned form shows on its button.
        EXPECT_EQ(passive->level->getText(), c.learned == PASSIVE_2 ? "2" : "1");
        EXPECT_FALSE(mark(passive, SkillTrees::MARK_NOT_LEARNED));
        EXPECT_EQ(mark(passive, SkillTrees::MARK_INCOMPLETE), c.value == 0);
    }
}

TEST_F(SkillPanelTest, TabsLookByClassAndTheLayoutStaysForOtherClasses) {
    serveTree();
    struct Case {
        int16_t skillClass;
        int tab;
        int normal0X, normal0Y, normal3X, normal3Y;
    };
    for (const Case& c : {Case{2, 1, 0, 896, 0, 959}, Case{4, 3, 186, 770, 126, 959},
                          Case{3, 0, 0, 875, 0, 959}, Case{0, 2, 0, 770, 0, 959}}) {
        SCOPED_TRACE(std::to_string(c.skillClass) + " tab " + std::to_string(c.tab));
        screen.teardown();
        screen.create();
        skills = screen.skillPanel();
        setPlayer(c.skillClass, 0, 0.0f);
        openWindow();
        EXPECT_TRUE(release(skills->tabButton(c.tab)));
        EXPECT_EQ(skills->currentTab(), c.tab);
        EXPECT_EQ(skills->tabLook(), c.tab == 3 ? 255 : c.tab);
        EXPECT_TRUE(shown(skills->page(c.tab)));
        EXPECT_FALSE(shown(skills->page((c.tab + 1) % SkillPanel::TABS)));
        EXPECT_EQ(skills->tabButton(0)->getTexturePos().x, c.normal0X);
        EXPECT_EQ(skills->tabButton(0)->getTexturePos().y, c.normal0Y);
        EXPECT_EQ(skills->tabButton(3)->getTexturePos().x, c.normal3X);
        EXPECT_EQ(skills->tabButton(3)->getTexturePos().y, c.normal3Y);
    }
}

TEST_F(SkillPanelTest, ThreeHundredRecordsAllStandAndATabByteAboveThreeSelectsNothing) {
    std::vector<Skill> list;
    std::vector<Button> buttons;
    for (int i = 0; i < 300; ++i) {
        list.push_back(Skill{3000 + i, 0, 1, KIND_STRIKE});
        buttons.push_back(Button{3000 + i, 0, 4000 + i, 500, 10 + i, 200});
    }
    list.push_back(Skill{3900, 0, 1, KIND_STRIKE});
    buttons.push_back(Button{3900, 9, 4900, 500, 10, 200});
    serveSkills(list, buttons);
    setPlayer(1, 0, 0.0f);
    learn(0, 3900, 1);
    skills->rebuild();
    EXPECT_EQ(countSkillAssist(0), 300);
    EXPECT_EQ(skills->entries(0).size(), 300u);
    size_t elsewhere = 0;
    for (int tab = 1; tab < SkillPanel::TABS; ++tab) elsewhere += skills->entries(tab).size();
    EXPECT_EQ(elsewhere, 0u);

    // Tab 9 from the window's callers and from the replies: no page, no entry, the tab as it was.
    skills->selectTab(1);
    skills->refreshTab(9);
    skills->showLearnedSkill(9, 3900);
    skills->updateSkillButton(9, 3900);
    skills->refreshSkillById(9, 3900);
    skills->refreshSkillByGroup(9, 3900);
    skills->selectTab(9);
    ItemReplyWindows& replies = ItemActionManager::instance().replyWindows();
    replies.updateSkillButton(0);
    replies.showLearnedSkill(0);
    replies.refreshSkillTab(3900);
    EXPECT_EQ(skills->currentTab(), 1);
    EXPECT_TRUE(shown(skills->page(1)));
    EXPECT_EQ(skills->currentEntry(), nullptr);
}

TEST_F(SkillPanelTest, TheGeneralSkillFollowsTheWeaponWorn) {
    serveTree();
    struct Case {
        const char* name;
        int32_t weapon;   // worn in part 7
        int32_t learned;  // at index 4, complete
        uint8_t index;
        int32_t skill;
    };
    const Case cases[] = {
        {"no weapon", 0, SWORD_2, 255, 0},
        {"the sword and its art", SWORD, SWORD_2, 4, SWORD_2},
        {"an item the table lacks", 9999, SWORD_2, 255, 0},
        {"no art of the sword's class", SWORD, PASSIVE_1, 255, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerData::instance().reset();
        PlayerData::instance().info.setSlotItem(7, c.weapon);
        learn(4, c.learned, 1);
        EXPECT_EQ(skills->getGeneralSkillIndex(), c.index);
        EXPECT_EQ(skills->getGeneralSkill(), c.skill);
        EXPECT_EQ(SkillWindowLink::current().generalSkillIndex(), c.index);
    }
    // Not complete: the form below is what the player uses.
    learn(4, SWORD_2, 0);
    EXPECT_EQ(skills->getGeneralSkill(), SWORD_1);
    EXPECT_EQ(skills->getGeneralSkillIndex(), 4);
    // The upgrade skill the inventory asks for: none learned; its first form not complete (no form
    // to use); complete.
    EXPECT_EQ(skills->getKind11SkillIndex(), 255);
    EXPECT_EQ(HudServices::current().upgradeSkillIndex(), -1);
    learn(6, UPGRADE, 0);
    EXPECT_EQ(skills->getKind11SkillIndex(), 6);
    EXPECT_EQ(skills->getKind11Skill(), 0);
    EXPECT_EQ(HudServices::current().upgradeSkillIndex(), -1);
    learn(6, UPGRADE, 1);
    EXPECT_EQ(skills->getKind11Skill(), UPGRADE);
    EXPECT_EQ(HudServices::current().upgradeSkillIndex(), 6);
}

TEST_F(SkillPanelTest, AClickPicksConfirmsOrDoesNothing) {
    serveTree();
    struct Case {
        const char* name;
        int32_t learned;  // at index 2 (0: nothing learned)
        int16_t value;
        int32_t button;  // the entry clicked
        int picked;
        int32_t confirmed;  // the confirmation's skill, 0 when it stays shut
    };
    const Case cases[] = {
        {"complete: picked", PASSIVE_2, 1, PASSIVE_1, 2, 0},
        {"not complete: the group's learned form to complete", PASSIVE_2, 0, PASSIVE_1, -1, PASSIVE_2},
        {"nothing of the group learned: nothing", 0, 0, PASSIVE_1, -1, 0},
        {"a strike not complete: itself", STRIKE, 0, STRIKE, -1, STRIKE},
        {"a strike complete: picked", STRIKE, 1, STRIKE, 2, 0},
        {"a follower not learned: nothing", STRIKE, 1, STRIKE_2, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerData::instance().reset();
        setPlayer(1, 0, 0.0f);
        if (c.learned != 0) learn(2, c.learned, c.value);
        skills->rebuild();
        openWindow();
        confirm->setVisible(false);
        screen.pickedIcon()->setVisible(false);
        skills->clearPickedSkill();
        takeCalls();
        const SkillPanel::Entry* e = entry(c.button);
        ASSERT_NE(e, nullptr);
        release(e->icon);
        EXPECT_EQ(skills->getPickedSkill(), c.picked);
        EXPECT_EQ(shown(screen.pickedIcon()), c.picked != -1);
        const std::vector<std::string> calls = takeCalls();
        EXPECT_EQ(std::find(calls.begin(), calls.end(), "sound 862030103") != calls.end(), c.picked != -1);
        EXPECT_EQ(shown(confirm), c.confirmed != 0);
        if (c.confirmed != 0) {
            EXPECT_EQ(confirm->skillId(), c.confirmed);
        }
        EXPECT_TRUE(takeSent().empty());
    }
    // A right release lets the pick go; the picked icon takes the entry's icon place in the atlas.
    learn(2, PASSIVE_2, 1);
    skills->rebuild();
    openWindow();
    release(entry(PASSIVE_1)->icon);
    ASSERT_EQ(skills->getPickedSkill(), 2);
    EXPECT_EQ(screen.pickedIcon()->getTexturePos().x, 23);
    EXPECT_EQ(screen.pickedIcon()->getTexture(), GamePanel::uiAtlas(CLASS_ATLAS));
    release(skills->findChild(SkillPanel::ID_POINTS), 2);
    EXPECT_EQ(skills->getPickedSkill(), -1);
}

TEST_F(SkillPanelTest, WaitingForRevivalRefusesEscAndReleasesWith812) {
    serveTree();
    learn(2, PASSIVE_2, 1);
    skills->rebuild();
    openWindow();
    services.waiting = true;
    takeCalls();
    EXPECT_FALSE(keyUp(GamePanel::KEY_ESCAPE));
    release(entry(PASSIVE_1)->icon);
    release(skills->tabButton(2));
    release(entry(PASSIVE_1)->icon, 2);
    std::vector<std::string> calls = takeCalls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "notice 812"), 4);
    EXPECT_TRUE(skills->isOpen());
    EXPECT_EQ(skills->getPickedSkill(), -1);
    EXPECT_EQ(skills->currentTab(), 0);

    services.waiting = false;
    release(entry(PASSIVE_1)->icon);
    ASSERT_EQ(skills->getPickedSkill(), 2);
    EXPECT_TRUE(keyUp(GamePanel::KEY_ESCAPE));
    EXPECT_FALSE(skills->isOpen());
    EXPECT_EQ(skills->getPickedSkill(), -1);
    calls = takeCalls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "notice 812"), 0);
}

TEST_F(SkillPanelTest, ItSlidesDownFromAboveTheScreenAndBackUp) {
    serveTree();
    skills->rebuild();
    ASSERT_EQ(skills->getPosition().y, -SkillPanel::HEIGHT);
    ASSERT_FALSE(skills->isVisible());
    HudServices::current().setOpen(InGameWindow::SKILL, true);
    EXPECT_TRUE(skills->isVisible());
    std::vector<int> ys;
    for (int frame = 0; frame < 14; ++frame) {
        skills->slideStep();
        ys.push_back(skills->getPosition().y);
    }
    EXPECT_EQ(ys,
              (std::vector<int>{-595, -535, -475, -415, -355, -295, -235, -175, -115, -55, 5, 11, 11, 11}));
    HudServices::current().setOpen(InGameWindow::SKILL, false);
    int frames = 0;
    while (skills->isVisible() && frames < 20) {
        skills->slideStep();
        ++frames;
    }
    // Hidden once its bottom edge reaches the top: 12 steps of 60 from 11.
    EXPECT_FALSE(skills->isVisible());
    EXPECT_EQ(frames, 12);
    EXPECT_EQ(skills->getPosition().y, 11 - 12 * 60);
}

TEST_F(SkillPanelTest, HoverShowsTheLearnedFormPointsShowAndHelpOpens) {
    serveTree();
    learn(1, PASSIVE_2, 0);
    PlayerData::instance().stats.skillValue = 37;
    skills->rebuild();
    openWindow();
    const SkillPanel::Entry* passive = entry(PASSIVE_1);
    ASSERT_NE(passive, nullptr);
    send(Vantrel::EVENT_MOUSE_MOVE, passive->icon, 0);
    Descriptor* tip = skills->tooltip();
    ASSERT_TRUE(tip->shown());
    EXPECT_EQ(tip->row(0)->getText(), "passive two");
    EXPECT_EQ(tip->getPosition().x, passive->icon->getPosition().x - 100);
    EXPECT_EQ(tip->getPosition().y, 92 + passive->icon->getPosition().y + 100);
    send(Vantrel::EVENT_MOUSE_MOVE, skills->tabButton(1), 0);
    EXPECT_FALSE(tip->shown());

    skills->draw();
    EXPECT_EQ(skills->pointsButton()->getCaption(), "37");
    takeCalls();
    release(skills->findChild(SkillPanel::ID_HELP));
    const std::vector<std::string> calls = takeCalls();
    EXPECT_EQ(calls, std::vector<std::string>{"help 2 " + tooltipText("무공 (단축키 S)")});
    release(skills->findChild(SkillPanel::ID_CLOSE));
    EXPECT_FALSE(skills->isOpen());
}

// A tooltip is for the pointer on an icon of the open window: it goes when the pointer leaves the
// window, and when the window closes under a still pointer (Esc, the menu bar's key), so that opening
// the window again does not bring back the tooltip of an icon nobody points at.
TEST_F(SkillPanelTest, TheTooltipGoesWhenThePointerLeavesOrTheWindowCloses) {
    serveTree();
    learn(1, PASSIVE_2, 0);
    skills->rebuild();
    openWindow();
    const SkillPanel::Entry* passive = entry(PASSIVE_1);
    ASSERT_NE(passive, nullptr);
    Descriptor* tip = skills->tooltip();
    auto slideAll = [&] {
        for (int frame = 0; frame < 20; ++frame) skills->slideStep();
    };

    // The pointer off the window, below its bottom edge at 11 + 655.
    send(Vantrel::EVENT_MOUSE_MOVE, passive->icon, 0);
    ASSERT_TRUE(tip->shown());
    Vantrel::MouseState::instance().move(500, 700);
    Vantrel::Event away(clock.now, Vantrel::EVENT_MOUSE_MOVE, 500, 700, 0, 0);
    screen.handleEvent(&away);
    EXPECT_FALSE(tip->shown()) << "the pointer left the window";

    struct Close {
        const char* how;
        std::function<void()> close;
    };
    const Close closes[] = {
        {"Esc", [&] { keyUp(GamePanel::KEY_ESCAPE); }},
        {"the menu bar's key", [&] { HudServices::current().setOpen(InGameWindow::SKILL, false); }},
    };
    for (const Close& c : closes) {
        openWindow();
        send(Vantrel::EVENT_MOUSE_MOVE, passive->icon, 0);
        ASSERT_TRUE(tip->shown()) << c.how;
        c.close();
        slideAll();
        ASSERT_FALSE(skills->isVisible()) << c.how;
        EXPECT_FALSE(tip->shown()) << c.how;
        openWindow();
        EXPECT_FALSE(tip->shown()) << c.how << ": the window opened again with the old tooltip";
    }
}

// The learning answered as the server answers it, through the world dispatch (4/41: result at 8, the
// learned index at 10, the free points at 12): a granted one shows the reply's points under the trees,
// completes the entry (its incomplete mark goes and a click picks it up) and hides the confirmation;
// a refused one changes none of it.
TEST_F(SkillPanelTest, TheLearningReplyShowsItsPointsAndCompletesTheEntry) {
    // A learned entry's value becomes the skill's cost: a cost of 1 completes it.
    serveTree(1);
    struct Case {
        const char* name;
        int32_t learned;  // at index 2, not complete
        int32_t button;   // the entry clicked
        uint8_t result;
        const char* points;
    };
    const Case cases[] = {
        {"a passive's second form granted", PASSIVE_2, PASSIVE_1, 1, "2"},
        {"a general art's second form granted", SWORD_2, SWORD_2, 1, "2"},
        {"a strike granted", STRIKE, STRIKE, 1, "2"},
        {"a strike refused", STRIKE, STRIKE, 0, "3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerData::instance().reset();
        setPlayer(1, 0, 0.0f);
        PlayerData::instance().stats.skillValue = 3;
        learn(2, c.learned, 0);
        skills->rebuild();
        openWindow();
        confirm->setVisible(false);
        skills->clearPickedSkill();
        const SkillPanel::Entry* e = entry(c.button);
        ASSERT_NE(e, nullptr);
        release(e->icon);
        ASSERT_TRUE(shown(confirm));
        takeSent();
        release(confirm->findChild(SkillConfirmPanel::ID_OK));
        EXPECT_EQ(takeSent(), std::vector<std::string>{"2/41 2"});

        std::vector<uint8_t> reply(16, 0);
        reply[8] = c.result;
        reply[10] = 2;
        reply[12] = 2;
        Vantrel::Packet packet;
        packet.setGroup(4);
        packet.setType(41);
        packet.append(reply.data(), static_cast<uint32_t>(reply.size()));
        GameWorldPackets().handleWorldPacket(4, 41, packet);
        skills->draw();
        EXPECT_EQ(skills->pointsButton()->getCaption(), c.points);
        const bool granted = c.result == 1;
        EXPECT_EQ(mark(e, SkillTrees::MARK_INCOMPLETE), !granted);
        EXPECT_EQ(shown(confirm), !granted);
        confirm->setVisible(false);
        release(e->icon);
        EXPECT_EQ(skills->getPickedSkill(), granted ? 2 : -1);
        EXPECT_EQ(shown(confirm), !granted) << "an entry not complete asks again";
        MessageNotifier::instance().setPending(false);
    }
}

}  // namespace
}  // namespace skillpaneltest
