// The heads-up windows of the in-game screen built over the whole demo set and drawn on the OpenGL
// device: the gauges, the menu bar, the quick-slot bar with a stacked item's model and a half-run
// cool-down fan, buff icons, the target gauge and a half-charged casting bar against a committed
// picture; and the menu bar's state icon drawn in the shown half of its blink and gone in the other.
// ZERATH_WRITE_REFERENCE=1 writes the picture anew.
#include <gtest/gtest.h>

#include <string>

#include "../../../support/demoarchive.h"
#include "../../../support/enginegl.h"
#include "../../../support/testneeds.h"
#include "imbrel/character/chardata.h"
#include "imbrel/character/staticskin.h"
#include "imbrel/character/texturecaches.h"
#include "imbrel/data/extraitem.h"
#include "imbrel/data/item.h"
#include "imbrel/data/mob.h"
#include "imbrel/data/skill.h"
#include "imbrel/data/uitex.h"
#include "imbrel/screen/actorstatepanel.h"
#include "imbrel/screen/castpanels.h"
#include "imbrel/screen/defaultmenu.h"
#include "imbrel/screen/hudservices.h"
#include "imbrel/screen/linkpanel.h"
#include "imbrel/screen/mainwindow.h"
#include "imbrel/screen/mopgagepanel.h"
#include "imbrel/windows/ingamewindows.h"
#include "imbrel/windows/screenwindowlinks.h"
#include "platform/pclock.h"
#include "vantrel/gui/vfontmanager.h"

namespace {

constexpr int HUD_PICTURE_W = 1024, HUD_PICTURE_H = 768;
constexpr int32_t HUD_POTION = 1001001, HUD_SKILL = 100101, HUD_WOLF = 2;
constexpr int32_t HUD_TARGET = 7001;
constexpr uint32_t HUD_START = 1000000;

// A player of the picture's own and a wolf at a third of its life as the target.
struct PictureHud : WindowHudServices {
    PlayerData data;
    PlayerData& player() override { return data; }
    int maxOuter() override { return 200; }
    int maxInner() override { return 100; }
    int maxVigor() override { return 80; }
    int experienceNeed() override { return 400; }
    HudTargetView findTarget(int32_t id, uint8_t type) const override {
        HudTargetView view;
        if (id != HUD_TARGET || type != 2) return view;
        view.found = true;
        view.mobId = HUD_WOLF;
        view.life = 30;
        view.name = "wolf";
        return view;
    }
};

class HudPicture : public ::testing::Test {
protected:
    void SetUp() override {
        ZERATH_NEED_WINDOW(window_.open("hud", HUD_PICTURE_W, HUD_PICTURE_H));
        clock_.now = HUD_START;
        clock_.install();
        std::string error;
        ASSERT_TRUE(demo_.open("hud_picture", &error)) << error;
        setUiTextureCache(&TextureManager::instance());
        UITexCollector::instance().clear();
        // The tables the heads-up windows read, where the loading screen finds them.
        ASSERT_TRUE(UITexCollector::instance().load("data/ui/uitex.txt"));
        ASSERT_TRUE(loadItemTable("data/script/items.scr"));
        ASSERT_TRUE(loadSkillTable("data/script/skills.scr"));
        ASSERT_TRUE(loadExtraItemTable("data/item/items_extra.zerath"));
        ASSERT_TRUE(loadMobTable("data/script/mobs.scr"));
        ASSERT_TRUE(CharacterDataTable::instance().loadTextureList("data/item/texturelist.txt",
                                                                   "data/item/texture/", 0, 0, 0, 1));
        StaticSkinDataManager::instance().loadSkins();
        ASSERT_NE(findItem(HUD_POTION), nullptr);
        ASSERT_NE(findMob(HUD_WOLF), nullptr);
        ASSERT_NE(StaticSkinDataManager::instance().find(HUD_POTION), nullptr);
        Vantrel::FontManager::instance().createFonts();
        HudServices::install(&hud_);
        installGameWindows();
        hud_.data.info.setLevel(10);
    }
    void TearDown() override {
        MainWindow::instance().teardown();
        uninstallGameWindows();
        HudServices::install(nullptr);
        StaticSkinDataManager::instance().clear();
        clearItemTable();
        clearSkillTable();
        clearMobTable();
        clearExtraItemTable();
        UITexCollector::instance().clear();
        releaseTextureCaches();
        Vantrel::FontManager::instance().releaseFonts();
        demo_.close();
        window_.close();
        Platform::setClockForTest(nullptr);
    }

    MainWindow& buildScreen() {
        MainWindow& screen = MainWindow::instance();
        screen.create();
        EXPECT_TRUE(screen.isBuilt());
        return screen;
    }
    void drawFrames(MainWindow& screen, int count) {
        Vantrel::GDevice& g = Vantrel::GDevice::instance();
        g.clearColor_ = 0xFF203040u;
        for (int frame = 0; frame < count; ++frame) {
            g.clearAll();
            ASSERT_TRUE(g.beginScene());
            Vantrel::FontManager::instance().begin();
            Vantrel::GUWindow::drawUi(&screen);
            Vantrel::FontManager::instance().end();
            g.endScene();
        }
    }

    enginegl::Window window_;
    enginegl::DemoArchive demo_;
    Platform::FakeClock clock_;
    PictureHud hud_;
};

TEST_F(HudPicture, HeadsUpWindowsMatchTheCommittedPicture) {
    PlayerData& p = hud_.data;
    p.info.setOuter(150);
    p.info.setInner(40);
    p.stats.vigor = 60;
    p.stats.statValue = 100;
    // Two stacks of the potion behind one link show the bag's total; the skill link's cool-down is
    // half run.
    p.bag.bag[0] = ItemSlot{{0, 0}, 0, 0, HUD_POTION, 5};
    p.bag.bag[1] = ItemSlot{{0, 0}, 0, 1, HUD_POTION, 3};
    p.bag.quickSlots[0] = {LinkPanel::ITEM, 0};
    p.bag.quickSlots[1] = {LinkPanel::SKILL, 0};
    p.skills[0].skillId = HUD_SKILL;
    p.cooldownDuration[0] = 8000;
    p.cooldownRemaining[0] = 4000;
    p.cooldownStart[0] = HUD_START - 4000;
    p.info.setState(0, 4, 10, 1);
    p.info.setState(1, 13, 75, 150);
    p.info.setState(2, 7, 600, -5);

    MainWindow& screen = buildScreen();
    screen.linkPanel()->refreshSlots();
    screen.linkPanel()->refreshCooldowns();
    ASSERT_TRUE(screen.linkPanel()->hasSlotModel(0));
    ASSERT_TRUE(screen.linkPanel()->slotTimer(1)->isVisible());
    screen.actorStatePanel()->rebuildIcons();
    screen.defaultMenu()->addStateIcon(DefaultMenu::STATE_QUEST);
    screen.mopGagePanel()->updateTarget(HUD_TARGET);
    screen.castTimePanel()->start();
    // 25 frames charge the bar to half.
    drawFrames(screen, 25);
    EXPECT_EQ(screen.castTimePanel()->progress(), 50);
    EXPECT_EQ(screen.linkPanel()->slotTimer(1)->triangleCount(), 5);

    const std::vector<uint32_t> picture = enginegl::backPicture(HUD_PICTURE_W, HUD_PICTURE_H);
    enginegl::writePng(::testing::TempDir() + "hud_windows.png", picture, HUD_PICTURE_W, HUD_PICTURE_H);
    enginegl::expectReference(
        std::string(ZERATH_SOURCE_DIR) + "/tests/imbrel/screen/reference/hud_windows.png", picture,
        HUD_PICTURE_W, 0, 0, HUD_PICTURE_W, HUD_PICTURE_H);
}

// The state icon's rectangle against the bar under it: drawn while the blink shows it, the bar's own
// picture while it is blank. 300 ms on, 300 off; a frame 600 ms or more after the last start begins
// the next round still shown.
TEST_F(HudPicture, TheStateIconBlinksOnTheDrawnBar) {
    MainWindow& screen = buildScreen();
    DefaultMenu* menu = screen.defaultMenu();
    drawFrames(screen, 1);
    Vantrel::GUButton* slot = menu->stateButton(0);
    const Vantrel::GUPoint at = slot->getAbsolutePosition();
    const Vantrel::GUPoint size = slot->getSize();
    ASSERT_GT(size.x, 0);
    auto iconArea = [&] {
        return enginegl::rgbOf(enginegl::backPicture(HUD_PICTURE_W, HUD_PICTURE_H), HUD_PICTURE_W, at.x, at.y,
                               size.x, size.y);
    };
    const std::vector<uint8_t> bare = iconArea();

    menu->addStateIcon(DefaultMenu::STATE_JOB);
    const struct {
        uint32_t after;
        bool shown;
    } phases[] = {{0, true}, {150, false}, {450, true}, {750, true}, {900, false}};
    for (const auto& phase : phases) {
        clock_.now = HUD_START + phase.after;
        drawFrames(screen, 1);
        const std::vector<uint8_t> drawn = iconArea();
        size_t differing = 0;
        for (size_t i = 0; i < drawn.size(); ++i) differing += drawn[i] != bare[i];
        if (phase.shown)
            EXPECT_GT(differing, drawn.size() / 4) << phase.after << " ms: the icon is drawn";
        else
            EXPECT_EQ(differing, 0u) << phase.after << " ms: only the bar shows";
    }
}

}  // namespace
