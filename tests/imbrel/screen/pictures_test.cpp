// The notice popup, the exit dialog, the stand cursor, the select screen (with the demo character
// set's figures in its scene) and its stat page drawn by
// the OpenGL device in a hidden window and compared with committed pictures.
// ZERATH_WRITE_REFERENCE=1 writes the pictures anew.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "../../support/enginegl.h"
#include "../../support/testneeds.h"
#include "../../support/waitfor.h"
#include "imbrel/character/chardata.h"
#include "imbrel/character/coreresources.h"
#include "imbrel/character/gtexturemanager.h"
#include "imbrel/character/texturecaches.h"
#include "imbrel/data/recordbytes.h"
#include "imbrel/data/tablecore.h"
#include "imbrel/data/uitex.h"
#include "imbrel/screen/cursormanager.h"
#include "imbrel/screen/exitpanel.h"
#include "imbrel/screen/keybacksetup.h"
#include "imbrel/screen/loginwindow.h"
#include "imbrel/screen/noticepanels.h"
#include "imbrel/screen/selectwindow.h"
#include "imbrel/session/gamestate.h"
#include "imbrel/session/nethandler.h"
#include "platform/pclock.h"
#include "platform/pcodepage.h"
#include "screenfixture.h"
#include "tools/mkdata/charset.h"
#include "tools/mkdata/mkdata_lib.h"
#include "tools/testserver/loginpeer.h"
#include "vantrel/gui/vfontmanager.h"
#include "vantrel/gui/vgutextbox.h"
#include "vantrel/render/vview.h"
#include "vantrel/runtime/vgdevice.h"
#include "vantrel/scene/vscene.h"

namespace {

constexpr int PICTURE_W = 1024, PICTURE_H = 768;

class PictureTest : public ::testing::Test {
protected:
    void SetUp() override {
        ZERATH_NEED_WINDOW((window_ = SDL_CreateWindow("screen", 0, 0, PICTURE_W, PICTURE_H,
                                                       SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN)) != nullptr);
        Vantrel::GDevice& g = Vantrel::GDevice::instance();
        g.waitForVSync_ = false;
        ASSERT_TRUE(g.create(false, window_));
        Vantrel::FontManager::instance().createFonts();
        ScreenServices::install(&services_);
        std::vector<uint8_t> table;
        std::string error;
        ASSERT_TRUE(MkData::buildTable(
            "errorinfo", "[record]\nid = 1112\ntext = \"접속을 종료하는 중입니다\"\n", table, &error))
            << error;
        setTableFileSource([this, table](const std::string& path, std::vector<uint8_t>& bytes) {
            if (path == "data/script/errorinfo.zerath") {
                bytes = table;
                return true;
            }
            auto it = files_.find(path);
            if (it == files_.end()) return false;
            bytes = it->second;
            return true;
        });
        atlas_ = makeAtlas();
        Vantrel::GDevice::instance().clearColor_ = 0xFF203040u;
        Vantrel::GDevice::instance().clearAll();
    }
    void TearDown() override {
        UITexCollector::instance().clear();
        releaseTextureCaches();
        setUiTextureCache(nullptr);
        if (charactersLoaded_) {
            CharacterDataTable::instance().clear();
            GTextureManager::instance().clear();
            clearSkeletalResources();
        }
        Platform::setClockForTest(nullptr);
        Vantrel::GDevice::instance().setArchiveReader(nullptr);
        NetHandler::instance().clearCharacters();
        GameState::instance().reset();
        setTableFileSource(nullptr);
        ScreenServices::install(nullptr);
        CursorManager::instance().clear();
        if (cursor_) Vantrel::guiReleaseTexture(cursor_);
        if (atlas_) Vantrel::guiReleaseTexture(atlas_);
        Vantrel::FontManager::instance().releaseFonts();
        Vantrel::GDevice::instance().release();
        if (window_) SDL_DestroyWindow(window_);
    }

    // A stand-in for a screen's atlas: the dialog background, the OK and cancel images.
    static Platform::GfxTexture* makeAtlas() {
        Platform::GfxTexture* t = Vantrel::guiCreateTexture(1024, 1024);
        const std::vector<uint32_t> px = enginegl::flatPixels(1024, 0xFF000000u,
                                                              {{318, 647, 340, 190, 0xE0303848u},
                                                               {320, 649, 336, 4, 0xFFC0A060u},
                                                               {302, 860, 113, 40, 0xFF3060A0u},
                                                               {302, 900, 113, 40, 0xFFA03030u}});
        Vantrel::guiUploadTexture(t, px.data(), 1024, 1024);
        return t;
    }
    // An arrow of 32 x 32: a white triangle with a dark edge.
    Platform::GfxTexture* makeCursor() {
        cursor_ = Vantrel::guiCreateTexture(32, 32);
        std::vector<uint32_t> px(32 * 32, 0);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x <= y / 2 + 1 && x < 32; ++x)
                px[static_cast<size_t>(y * 32 + x)] = (x == 0 || x == y / 2 + 1) ? 0xFF101010u : 0xFFFFFFFFu;
        Vantrel::guiUploadTexture(cursor_, px.data(), 32, 32);
        return cursor_;
    }

    // The select screen's two atlases as 24-bit BMP entries: frames, captions, value fields and
    // buttons in colours of their own at the places the screen cuts them from.
    static std::vector<uint8_t> selectAtlasBmp(bool dialog) {
        if (dialog)
            return enginegl::flatBmp(1024, 0,
                                     {{318, 647, 340, 190, 0x303848},
                                      {302, 860, 113, 40, 0x3060A0},
                                      {302, 900, 113, 40, 0xA03030}});
        return enginegl::flatBmp(1024, 0,
                                 {
                                     {556, 542, 215, 147, 0x404858},  // panel frame
                                     {809, 543, 215, 434, 0x384050},  // stat page background
                                     {556, 689, 29, 40, 0x6A5030},    // frame corner pieces
                                     {556, 729, 29, 22, 0x6A5030},
                                     {771, 542, 34, 72, 0x805830},    // captions
                                     {140, 980, 157, 18, 0x202428},   // value fields
                                     {608, 689, 200, 150, 0x505060},  // bottom bar pieces
                                     {625, 691, 113, 40, 0x883333},   // exit
                                     {640, 742, 113, 40, 0x338833},   // start
                                     {675, 795, 113, 40, 0x333388},   // create
                                     {0, 1004, 600, 20, 0x707030},    // small buttons
                                     {500, 770, 96, 16, 0x30A0A0},    // plus and minus
                                 });
    }
    void serveSelectAtlases() {
        const std::vector<uint8_t> atlas = selectAtlasBmp(false), dialog = selectAtlasBmp(true);
        Vantrel::GDevice::instance().setArchiveReader(
            [this, atlas, dialog](const char* name, std::vector<uint8_t>* bytes) {
                const std::string n(name);
                if (n == "data/ui/loginwindow.dds") {
                    *bytes = atlas;
                } else if (n == "data/ui/InventWindow.dds") {
                    *bytes = dialog;
                } else {
                    auto it = files_.find(n);
                    if (it == files_.end()) return false;
                    *bytes = it->second;
                }
                return true;
            });
    }
    // The demo's character set as mkdata builds it, served beside the atlases and loaded.
    void loadDemoCharacters() {
        std::ifstream in(std::string(ZERATH_SOURCE_DIR) + "/tools/mkdata/demo/characters.txt",
                         std::ios::binary);
        const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        MkData::CharacterSetDesc desc;
        std::string error;
        ASSERT_TRUE(MkData::parseCharacterSource(source, desc, &error)) << error;
        for (MkData::MapFile& f : MkData::buildCharacterSet(desc)) files_[f.path] = std::move(f.bytes);
        clearSkeletalResources();
        CharacterDataTable::instance().clear();
        GTextureManager::instance().clear();
        charactersLoaded_ = true;
        ASSERT_TRUE(CharacterDataTable::instance().loadAll());
    }

    std::vector<uint32_t> grab() { return enginegl::backPicture(PICTURE_W, PICTURE_H); }

    // The rectangle of the back buffer against reference/<name>.png.
    void expectPicture(const std::string& name, int x0, int y0, int w, int h) {
        enginegl::expectReference(
            std::string(ZERATH_SOURCE_DIR) + "/tests/imbrel/screen/reference/" + name + ".png", grab(),
            PICTURE_W, x0, y0, w, h);
    }
    void frame(Vantrel::GUComponent& c) {
        Vantrel::FontManager::instance().begin();
        for (int i = 0; i < 8; ++i) c.draw();  // past the fade-in
        Vantrel::FontManager::instance().end();
    }

    SDL_Window* window_ = nullptr;
    Platform::GfxTexture* atlas_ = nullptr;
    Platform::GfxTexture* cursor_ = nullptr;
    screentest::RecordingServices services_;
    std::map<std::string, std::vector<uint8_t>> files_;
    bool charactersLoaded_ = false;
};

}  // namespace

TEST_F(PictureTest, KoreanNoticePopup) {
    ErrorPanel panel(atlas_, false);
    panel.createChildren();
    panel.show(1112, true, true, 8000);
    frame(panel);
    expectPicture("notice_popup", 342, 289, 340, 190);
}

TEST_F(PictureTest, ExitDialogOnTheSelectAtlas) {
    ExitPanel panel(atlas_);
    panel.createChildrenWithAtlas(atlas_);
    panel.setVisible(true);
    frame(panel);
    expectPicture("exit_dialog", 342, 289, 340, 190);
}

TEST_F(PictureTest, StandCursor) {
    CursorManager::instance().addPointer(CursorManager::STAND, makeCursor());
    CursorManager::instance().select(CursorManager::STAND);
    CursorManager::instance().drawAt(500, 400);
    Vantrel::FontManager::instance().end();
    expectPicture("cursor_stand", 496, 396, 40, 40);
}

namespace {

// The scene's pieces draw nothing yet; the pick goes down through slot 1's place.
class PictureStage : public screentest::SceneFreeStage {
public:
    bool pickRay(Vantrel::GView&, int, int, Vantrel::Ray& out) override {
        out.origin = Vantrel::Vec3(500.0f, 85.0f, -9000.0f);
        out.direction = Vantrel::Vec3(0.0f, 0.0f, -1.0f);
        out.length = 2000.0f;
        return true;
    }
};

void putSelectCharacter(int slot, const char* name, int16_t job, uint8_t level, float x, float z) {
    uint8_t* r = NetHandler::instance().characters().info[slot];
    std::memset(r, 0, CHARACTER_INFO_SIZE);
    std::memcpy(r, name, std::strlen(name));
    r[40] = 1;
    RecordBytes::putI16(r, 42, 1);
    RecordBytes::putI16(r, 44, 1);
    RecordBytes::putI16(r, 48, job);
    r[54] = level;
    RecordBytes::putF32(r, 64, x);
    RecordBytes::putF32(r, 68, z);
}

void selectFrames(SelectWindow& window, int n) {
    Vantrel::GDevice::instance().clearAll();
    for (int i = 0; i < n; ++i) window.frame();
}

void clickSelect(SelectWindow& window, Vantrel::GUPanel* panel, int id) {
    Vantrel::GUComponent* c = panel->findChild(id);
    ASSERT_NE(nullptr, c);
    const Vantrel::GUPoint p = c->getAbsolutePosition();
    Vantrel::Event e(0, Vantrel::EVENT_MOUSE_DOWN, p.x + 2, p.y + 2, 1, 0);
    window.handleEvent(&e);
}

}  // namespace

namespace {

// Frames of the select window's view as the engine runs them (the scene's update and cull, then the
// draw with the window on top), `ms` apart on the injected clock.
void selectSceneFrames(SelectWindow& window, Platform::FakeClock& clock, int n, uint32_t ms) {
    for (int i = 0; i < n; ++i) {
        clock.advance(ms);
        window.getView()->cull();
        window.getView()->draw();
    }
}

// The screen point whose pick ray passes nearest the point, on a 2-pixel grid.
Vantrel::GUPoint nearestScreenPoint(Vantrel::GView& view, const Vantrel::Vec3& target) {
    Vantrel::GUPoint best{0, 0};
    float bestDistance = 1e30f;
    for (int y = 0; y < PICTURE_H; y += 2) {
        for (int x = 0; x < PICTURE_W; x += 2) {
            Vantrel::Ray ray;
            view.getPickRay(ray, x, y);
            const Vantrel::Vec3 to(target.x - ray.origin.x, target.y - ray.origin.y, target.z - ray.origin.z);
            const float along = to.dot(ray.direction);
            const Vantrel::Vec3 off(to.x - ray.direction.x * along, to.y - ray.direction.y * along,
                                    to.z - ray.direction.z * along);
            const float d = off.dot(off);
            if (d < bestDistance) {
                bestDistance = d;
                best = {x, y};
            }
        }
    }
    return best;
}

}  // namespace

// The figures of the demo's character set in the select scene: slot 0 and slot 1 stand at their
// places, a click on slot 1's figure chooses it, and the screen matches the committed picture.
TEST_F(PictureTest, SelectScreenWithTwoCharactersOneChosen) {
    Platform::FakeClock clock;
    clock.now = 5'000'000;
    clock.install();
    serveSelectAtlases();
    loadDemoCharacters();
    NetHandler::instance().clearCharacters();
    putSelectCharacter(0, "Hana", 1, 12, 512.0f, 512.0f);
    putSelectCharacter(1, "Mir", 2, 3, 300.0f, 700.0f);
    GameState::instance().setState(STATE_GAME);
    SelectWindow window;
    window.create();
    // The figures come at the sixth frame; the camera's glide to the list takes two seconds.
    selectSceneFrames(window, clock, 6, 16);
    selectSceneFrames(window, clock, 30, 100);
    const Vantrel::Vec3 origin(2048.0f, 0.0f, -6144.0f);
    const Vantrel::Vec3 slot0(origin.x - 1560.0f, SelectWindow::PICK_HEIGHT, origin.z - 3593.0f);
    const Vantrel::Vec3 slot1(origin.x - 1548.0f, SelectWindow::PICK_HEIGHT, origin.z - 3594.0f);
    const Vantrel::GUPoint at0 = nearestScreenPoint(*window.getView(), slot0);
    const Vantrel::GUPoint at1 = nearestScreenPoint(*window.getView(), slot1);
    ASSERT_LT(at0.x, at1.x) << "slot 0 stands left of slot 1";

    // Each figure covers its place: in the square around it (the legs stand apart, the joints
    // spread to three times their length) many pixels are not the empty scene's.
    const std::vector<uint32_t> before = grab();
    const uint32_t empty = before[static_cast<size_t>(PICTURE_H / 2 * PICTURE_W + PICTURE_W - 2)] & 0xFFFFFFu;
    for (const Vantrel::GUPoint& p : {at0, at1}) {
        int covered = 0;
        for (int y = std::max(0, p.y - 60); y < std::min(PICTURE_H, p.y + 60); ++y)
            for (int x = std::max(0, p.x - 60); x < std::min(PICTURE_W, p.x + 60); ++x)
                covered += (before[static_cast<size_t>(y * PICTURE_W + x)] & 0xFFFFFFu) != empty;
        EXPECT_GT(covered, 2000) << p.x << "," << p.y;
    }

    Vantrel::Event pick(0, Vantrel::EVENT_MOUSE_DOWN, at1.x, at1.y, 1, 0);
    window.handleEvent(&pick);
    ASSERT_EQ(1, window.selectedSlot());
    selectSceneFrames(window, clock, 10, 100);
    expectPicture("select_screen", 0, 0, PICTURE_W, PICTURE_H);
    window.teardown();
}

TEST_F(PictureTest, SelectStatPageWithPointsSpent) {
    serveSelectAtlases();
    NetHandler::instance().clearCharacters();
    putSelectCharacter(0, "Hana", 1, 12, 512.0f, 512.0f);
    GameState::instance().setState(STATE_GAME);
    PictureStage stage;
    SelectWindow window(&stage);
    window.create();
    selectFrames(window, 6);
    clickSelect(window, window.bottomBar(), SelectWindow::ID_CREATE);
    clickSelect(window, window.jobPanel(), SelectWindow::ID_JOB_FIRST + 1);
    clickSelect(window, window.jobPanel(), SelectWindow::ID_JOB_OK);
    for (char c : std::string("Sora")) Vantrel::ImeInput::instance().onChar(c);
    Vantrel::ImeInput::instance().refresh();
    clickSelect(window, window.namePanel(), SelectWindow::ID_NAME_OK);
    ASSERT_TRUE(window.statPanel()->isVisible());
    clickSelect(window, window.statPanel(), SelectWindow::ID_STAT_PLUS_FIRST);
    clickSelect(window, window.statPanel(), SelectWindow::ID_STAT_PLUS_FIRST + 3);
    clickSelect(window, window.statPanel(), SelectWindow::ID_STAT_PLUS_FIRST + 3);
    selectFrames(window, 10);
    expectPicture("select_stat_page", 0, 0, 244, 474);
    window.teardown();
}

namespace {

// A 24-bit BMP of the login window's atlas: the list panel's background with a lighter frame, and
// the row button's normal image.
std::vector<uint8_t> loginAtlasBmp() {
    return enginegl::flatBmp(
        1024, 0, {{0, 490, 483, 490, 0x806040}, {4, 494, 475, 482, 0x302418}, {500, 500, 464, 21, 0x1C3850}});
}

}  // namespace

// Three servers from the loopback login server: open, full, and closed until 09:05.
TEST_F(PictureTest, LoginServerList) {
    const std::vector<uint8_t> atlas = loginAtlasBmp();
    Vantrel::GDevice::instance().setArchiveReader([&atlas](const char* name, std::vector<uint8_t>* bytes) {
        if (std::string(name) != "data/ui/loginwindow.dds") return false;
        *bytes = atlas;
        return true;
    });
    std::vector<TestServer::DemoServer> servers(3);
    const int statuses[3][3] = {{0, 100, 0}, {2, 0, 0}, {3, 9, 5}};
    for (int i = 0; i < 3; ++i) {
        servers[static_cast<size_t>(i)].number = i + 1;
        servers[static_cast<size_t>(i)].status = statuses[i][0];
        servers[static_cast<size_t>(i)].loadOrHour = statuses[i][1];
        servers[static_cast<size_t>(i)].minute = statuses[i][2];
        servers[static_cast<size_t>(i)].host = "127.0.0.1";
        servers[static_cast<size_t>(i)].port = 7000 + i;
    }
    TestServer::LoginServerPeer peer(servers, 0);
    ASSERT_TRUE(peer.start());
    LoginServerSettings settings;
    settings.portBase = peer.basePort();
    settings.ipFile = "/nonexistent/ip.txt";
    const char* realms[3] = {"청룡", "백호", "주작"};
    for (int i = 0; i < 3; ++i) settings.realms[i] = Platform::utf8ToCp949(realms[i]);
    struct QuietPort : LoginSessionPort {
        Platform::Window* platformWindow() override { return nullptr; }
    } port;
    {
        LoginWindow window(settings, &port);
        window.create();
        window.setLoginState(9);
        // The list comes from the peer's thread: as long as a loaded machine takes.
        testwait::waitFor(
            [&] {
                window.step();
                return window.loginState() == 12;
            },
            testwait::LOADED_MACHINE_MS);
        ASSERT_EQ(12, window.loginState());
        // Through the view's own frame, as the engine draws it; past the fade-in.
        for (int i = 0; i < 8; ++i) window.getView()->draw();
        expectPicture("server_list", 270, 85, 483, 490);
        window.finish();
    }
    Vantrel::GDevice::instance().setArchiveReader(nullptr);
}

// The key help panel with its Korean captions: its background (UI texture 3), its close button (2)
// and the entry buttons (9) through the UI texture table.
TEST_F(PictureTest, KeyHelpWithItsKoreanCaptions) {
    files_["data/ui/t3.bmp"] = enginegl::flatBmp(1024, 0x283040, {{0, 0, 964, 40, 0x504030}});
    files_["data/ui/t2.bmp"] =
        enginegl::flatBmp(1024, 0, {{301, 947, 59, 77, 0xA03030}, {360, 947, 59, 77, 0xC05050}});
    files_["data/ui/t9.bmp"] = enginegl::flatBmp(1024, 0, {{0, 280, 300, 20, 0x3A5A7A}});
    Vantrel::GDevice::instance().setArchiveReader([this](const char* name, std::vector<uint8_t>* bytes) {
        auto it = files_.find(name);
        if (it == files_.end()) return false;
        *bytes = it->second;
        return true;
    });
    setUiTextureCache(&TextureManager::instance());
    const std::string table =
        "UI_TEXTURE {\n DDS {\n  2 \"data/ui/t2.bmp\"\n  3 \"data/ui/t3.bmp\"\n  9 \"data/ui/t9.bmp\"\n "
        "}\n}\n";
    ASSERT_TRUE(UITexCollector::instance().parse(table.data(), table.size()));
    Vantrel::GDevice::instance().clearColor_ = 0xFF101010u;
    Vantrel::GDevice::instance().clearAll();

    KeyBackSetup panel(GamePanel::uiAtlas(3), KeyBackSetup::X, KeyBackSetup::Y, KeyBackSetup::WIDTH,
                       KeyBackSetup::HEIGHT, 0, 0, true);
    panel.createChildren();
    ASSERT_NE(panel.entryButton(45), nullptr);
    frame(panel);
    expectPicture("key_help", KeyBackSetup::X, KeyBackSetup::Y, KeyBackSetup::WIDTH, KeyBackSetup::HEIGHT);
}
