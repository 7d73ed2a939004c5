// The skill window over the whole demo set, for the first demo character of each class as the demo
// script enters it: a click finds a skill the player can learn (the learning confirmation opens on
// it), and the icons of learned skills are drawn where the entries stand, under their marks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "../../../support/demoarchive.h"
#include "../../../support/enginegl.h"
#include "../../../support/testneeds.h"
#include "imbrel/character/playerdata.h"
#include "imbrel/character/texturecaches.h"
#include "imbrel/data/item.h"
#include "imbrel/data/skill.h"
#include "imbrel/data/skillassist.h"
#include "imbrel/data/uitex.h"
#include "imbrel/screen/hudservices.h"
#include "imbrel/screen/mainwindow.h"
#include "imbrel/windows/ingamewindows.h"
#include "imbrel/windows/screenwindowlinks.h"
#include "imbrel/windows/skilldialogs.h"
#include "imbrel/windows/skillpanel.h"
#include "imbrel/windows/skilltrees.h"
#include "tools/mkdata/demoscript.h"
#include "vantrel/gui/vfontmanager.h"
#include "vantrel/gui/vgucontrols.h"
#include "vantrel/runtime/vinput.h"

namespace {

constexpr int DEMO_SKILLS_W = 1024, DEMO_SKILLS_H = 768;

class DemoSkillWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ZERATH_NEED_WINDOW(window_.open("skills", DEMO_SKILLS_W, DEMO_SKILLS_H));
        std::string error;
        ASSERT_TRUE(demo_.open("demo_skills", &error)) << error;
        setUiTextureCache(&TextureManager::instance());
        UITexCollector::instance().clear();
        // The tables the skill window reads, where the loading screen finds them.
        ASSERT_TRUE(UITexCollector::instance().load("data/ui/uitex.txt"));
        ASSERT_TRUE(loadItemTable("data/script/items.scr"));
        ASSERT_TRUE(loadSkillTable("data/script/skills.scr"));
        ASSERT_TRUE(SkillPanel::loadSkillIcons());
        Vantrel::FontManager::instance().createFonts();
        HudServices::install(&hud_);
        installGameWindows();
        PlayerData::instance().reset();
    }
    void TearDown() override {
        MainWindow::instance().teardown();
        uninstallGameWindows();
        HudServices::install(nullptr);
        PlayerData::instance().reset();
        Vantrel::MouseState::instance().clear();
        clearSkillAssistTable();
        SkillTrees::clearIconAtlases();
        clearSkillTable();
        clearItemTable();
        UITexCollector::instance().clear();
        releaseTextureCaches();
        Vantrel::FontManager::instance().releaseFonts();
        demo_.close();
        window_.close();
    }

    // The first demo character of the class, as the peer enters it: class, level, free skill points
    // and the learned list.
    static bool enterAs(int16_t skillClass) {
        for (const MkData::DemoAccountSpec& account : MkData::demoAccounts())
            for (const MkData::DemoCharacterSpec& c : account.characters) {
                if (c.characterClass != skillClass) continue;
                PlayerData& p = PlayerData::instance();
                p.reset();
                p.info.setCharacterClass(c.characterClass);
                p.info.setLevel(c.level);
                p.stats.skillValue = c.stats.skillPoints;
                for (size_t i = 0; i < c.skills.size() && i < LEARNED_SKILL_COUNT; ++i)
                    p.skills[i] = LearnedSkill{c.skills[i].id, c.skills[i].complete, {0, 0}};
                return true;
            }
        return false;
    }
    // The skill window of the entered character, built, opened and slid to its place.
    SkillPanel* openSkillWindow() {
        MainWindow& screen = MainWindow::instance();
        if (!screen.isBuilt()) screen.create();
        SkillPanel* skills = screen.skillPanel();
        if (skills == nullptr) return nullptr;
        skills->rebuild();
        skills->setOpen(true);
        for (int frame = 0; frame < 20 && skills->getPosition().y != SkillPanel::OPEN_Y; ++frame)
            skills->slideStep();
        return skills->getPosition().y == SkillPanel::OPEN_Y ? skills : nullptr;
    }
    // A left press and release over the middle of a component, through the in-game screen.
    static void clickOn(const Vantrel::GUComponent& c) {
        const Vantrel::GUPoint at = c.getAbsolutePosition();
        const int x = at.x + c.getSize().x / 2, y = at.y + c.getSize().y / 2;
        Vantrel::MouseState::instance().move(x, y);
        for (uint8_t type : {Vantrel::EVENT_MOUSE_MOVE, Vantrel::EVENT_MOUSE_DOWN, Vantrel::EVENT_MOUSE_UP,
                             Vantrel::EVENT_MOUSE_CLICK}) {
            Vantrel::Event e(0, type, x, y, type == Vantrel::EVENT_MOUSE_MOVE ? 0 : 1, 0);
            MainWindow::instance().handleEvent(&e);
        }
    }
    void drawFrames(int count) {
        Vantrel::GDevice& g = Vantrel::GDevice::instance();
        g.clearColor_ = 0xFF203040u;
        for (int frame = 0; frame < count; ++frame) {
            g.clearAll();
            ASSERT_TRUE(g.beginScene());
            Vantrel::FontManager::instance().begin();
            Vantrel::GUWindow::drawUi(&MainWindow::instance());
            Vantrel::FontManager::instance().end();
            g.endScene();
        }
    }

    enginegl::Window window_;
    enginegl::DemoArchive demo_;
    WindowHudServices hud_;
};

// Each class has a skill in its tree it can learn in the window: clicked on the tab it stands on, its
// entry opens the learning confirmation for it; the entries before it open nothing.
TEST_F(DemoSkillWindow, EveryClassFindsASkillToLearnInItsTree) {
    struct Case {
        int16_t skillClass;
        int tab;
        int32_t learnable;
    };
    const Case cases[] = {{1, 3, 100202}, {2, 0, 200102}, {3, 0, 300102}, {4, 0, 400102}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.skillClass);
        ASSERT_TRUE(enterAs(c.skillClass));
        SkillPanel* skills = openSkillWindow();
        ASSERT_NE(skills, nullptr);
        SkillConfirmPanel* confirm = MainWindow::instance().skillConfirmPanel();
        ASSERT_NE(confirm, nullptr);
        confirm->setVisible(false);
        skills->selectTab(c.tab);
        const SkillPanel::Entry* entry = skills->findEntry(c.tab, c.learnable);
        ASSERT_NE(entry, nullptr);
        ASSERT_NE(entry->icon, nullptr);
        clickOn(*entry->icon);
        EXPECT_TRUE(confirm->isVisible());
        EXPECT_EQ(confirm->skillId(), c.learnable);
        confirm->setVisible(false);
        skills->clearPickedSkill();
    }
}

// The first sword form, learned and complete, on class 1's first tree: its icon's gold ground (the
// class atlas paints e0d0a0 inside a 1-pixel border) shows at the icon's corner, inside the marks'
// see-through middles; the healing art, learned but not complete, shows its icon beside the orange
// corner of its incomplete mark. The learned group skills show their form as their level.
TEST_F(DemoSkillWindow, LearnedIconsShowThroughTheirMarks) {
    ASSERT_TRUE(enterAs(1));
    SkillPanel* skills = openSkillWindow();
    ASSERT_NE(skills, nullptr);
    struct Case {
        int tab;
        int32_t skillId;
    };
    for (const Case& c : {Case{0, 100101}, Case{3, 100202}}) {
        SCOPED_TRACE(c.skillId);
        skills->selectTab(c.tab);
        const SkillPanel::Entry* entry = skills->findEntry(c.tab, c.skillId);
        ASSERT_NE(entry, nullptr);
        ASSERT_NE(entry->icon, nullptr);
        drawFrames(2);
        const std::vector<uint32_t> picture = enginegl::backPicture(DEMO_SKILLS_W, DEMO_SKILLS_H);
        enginegl::writePng(::testing::TempDir() + "demo_skills_" + std::to_string(c.skillId) + ".png",
                           picture, DEMO_SKILLS_W, DEMO_SKILLS_H);
        const Vantrel::GUPoint at = entry->icon->getAbsolutePosition();
        ASSERT_GE(at.x, 0);
        ASSERT_GE(at.y, 0);
        const uint32_t drawn =
            picture[static_cast<size_t>(at.y + 1) * DEMO_SKILLS_W + static_cast<size_t>(at.x + 1)];
        // DXT1 keeps 5-6-5: e0d0a0 comes back as about e6d2a4.
        const int expected[3] = {0xE0, 0xD0, 0xA0};
        for (int channel = 0; channel < 3; ++channel) {
            const int got = static_cast<int>((drawn >> (16 - 8 * channel)) & 0xFF);
            EXPECT_NEAR(got, expected[channel], 12) << "channel " << channel << " of " << std::hex << drawn;
        }
    }
    // The learned passive, inner art and lightness skill show their form as their level.
    for (int32_t skillId : {100201, 100301, 100401}) {
        const SkillPanel::Entry* entry = skills->findEntry(3, skillId);
        ASSERT_NE(entry, nullptr) << skillId;
        ASSERT_NE(entry->level, nullptr) << skillId;
        EXPECT_EQ(entry->level->getText(), "1") << skillId;
    }
}

}  // namespace
