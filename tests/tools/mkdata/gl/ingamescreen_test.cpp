// The in-game screen built over the demo set's atlases and drawn on the OpenGL device: the menu bar,
// the gauges, the map and time panels, the chat log with a Korean line and the banner with a server
// notice, against the committed picture.
#include <gtest/gtest.h>

#include <string>

#include "../../../support/demoarchive.h"
#include "../../../support/enginegl.h"
#include "../../../support/testneeds.h"
#include "imbrel/character/texturecaches.h"
#include "imbrel/data/uitex.h"
#include "imbrel/screen/chatlog.h"
#include "imbrel/screen/mainwindow.h"
#include "imbrel/screen/tickerpanels.h"
#include "imbrel/windows/ingamewindows.h"
#include "platform/pcodepage.h"
#include "vantrel/gui/vfontmanager.h"

namespace {

constexpr int INGAME_W = 1024, INGAME_H = 768;

class InGamePicture : public ::testing::Test {
protected:
    void SetUp() override {
        ZERATH_NEED_WINDOW(window_.open("in game", INGAME_W, INGAME_H));
        std::string error;
        ASSERT_TRUE(demo_.open("ingame_picture", &error)) << error;
        setUiTextureCache(&TextureManager::instance());
        UITexCollector::instance().clear();
        ASSERT_TRUE(UITexCollector::instance().load("data/ui/uitex.txt"));
        Vantrel::FontManager::instance().createFonts();
        installGameWindows();
    }
    void TearDown() override {
        MainWindow::instance().teardown();
        uninstallGameWindows();
        UITexCollector::instance().clear();
        releaseTextureCaches();
        Vantrel::FontManager::instance().releaseFonts();
        demo_.close();
        window_.close();
    }

    enginegl::Window window_;
    enginegl::DemoArchive demo_;
};

TEST_F(InGamePicture, WindowsOverTheDemoAtlasesMatchTheCommittedPicture) {
    MainWindow& screen = MainWindow::instance();
    screen.create();
    ASSERT_TRUE(screen.isBuilt());
    screen.chatOutputPanel()->addLine(Platform::utf8ToCp949("홍길동 : 안녕하세요").c_str(), 0, 0xFFFFFFFFu);
    screen.announcePanel()->addNotice(Platform::utf8ToCp949("서버 점검 안내").c_str(), 0xFFFFFF00u);
    // The chat log takes its lines into its rows as it draws: the second frame shows them.
    Vantrel::GDevice& g = Vantrel::GDevice::instance();
    g.clearColor_ = 0xFF203040u;
    for (int frame = 0; frame < 2; ++frame) {
        g.clearAll();
        ASSERT_TRUE(g.beginScene());
        Vantrel::FontManager::instance().begin();
        Vantrel::GUWindow::drawUi(&screen);
        Vantrel::FontManager::instance().end();
        g.endScene();
    }
    const std::vector<uint32_t> picture = enginegl::backPicture(INGAME_W, INGAME_H);
    enginegl::writePng(::testing::TempDir() + "ingame_screen.png", picture, INGAME_W, INGAME_H);
    enginegl::expectReference(
        std::string(ZERATH_SOURCE_DIR) + "/tests/tools/mkdata/gl/reference/ingame_screen.png", picture,
        INGAME_W, 0, 0, INGAME_W, INGAME_H);
}

}  // namespace
