// The minimap over the demo map's block pictures, the clock, the options window's graphics page and a
// help page of the demo help table, drawn on the OpenGL device with the demo's UI atlases and
// compared with committed pictures. ZERATH_WRITE_REFERENCE=1 writes the pictures anew.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../../../support/enginegl.h"
#include "../../../support/testneeds.h"
#include "imbrel/character/texturecaches.h"
#include "imbrel/data/smalltables.h"
#include "imbrel/data/tablecore.h"
#include "imbrel/data/uitex.h"
#include "imbrel/screen/helppanel.h"
#include "imbrel/screen/mappanels.h"
#include "imbrel/screen/optionpanels.h"
#include "imbrel/screen/screenservices.h"
#include "imbrel/screen/timepanel.h"
#include "tools/mkdata/imageset.h"
#include "tools/mkdata/mkdata_lib.h"
#include "vantrel/gui/vfontmanager.h"
#include "vantrel/gui/vgudraw.h"
#include "vantrel/runtime/vgdevice.h"

namespace {

constexpr int SYSTEM_PICTURE_W = 1024, SYSTEM_PICTURE_H = 768;

// Reads in binary mode so that the bytes reach the builders unchanged. A file that cannot be
// opened gives an empty string and no error here.
std::string demoSource(const char* name) {
    std::ifstream in(std::string(ZERATH_SOURCE_DIR) + "/tools/mkdata/demo/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The player stands on the demo map's centre block column, a monster and an NPC near it.
struct DemoMapPlace : WindowlessMapViewSource {
    // Place and rotation are constants because both decide what the minimap shows. Changing them
    // calls for a new reference picture.
    bool player(float& x, float& z, Vantrel::Quaternion& rotation) const override {
        x = 700.0f;
        z = -9500.0f;
        rotation.setRotationY(0.6f);
        return true;
    }
    std::string mapCode() const override { return "000"; }
    bool regionName(std::string& name) const override {
        name = "demo";
        return true;
    }
    // Measured from the player at (700, -9500), the first is off by 60 and 50, the second by -50
    // and -60, and the third by 200 along z alone.
    std::vector<MapActor> actors() const override {
        return {{760, -9450, 2}, {650, -9560, 3}, {700, -9300, 1}};
    }
};

// Sounds and notices go nowhere; no game state, select window, duel or held icon.
struct SilentServices : ScreenServices {
    void playSound(uint32_t) override {}
    void showNotice(int) override {}
    void showPopupNotice(int) override {}
    void showKeptNotice(int, uint32_t) override {}
    bool waitingForRevival() const override { return false; }
    bool hasChatLog() const override { return false; }
    void addChatLine(const char*, int, uint32_t) override {}
    // Stays 0 whatever a panel requests, because setNextState() drops its arguments.
    int nextState() const override { return 0; }
    void setNextState(int, int) override {}
    void queueDelayedCommand(uint32_t, int) override {}
    void sendLogout() override {}
    void sendLeaveWorld() override {}
    void sendPartyInvite(uint8_t, int32_t) override {}
    void sendDuelRequest(uint8_t, int32_t) override {}
    void requestPcTrade(uint8_t, int32_t) override {}
    bool hasSelectWindow() const override { return false; }
    void selectShowError(int, bool, uint32_t) override {}
    void selectSetWaiting(bool) override {}
    int32_t selectedPlayerId() const override { return 0; }
    bool isInDuel() const override { return false; }
    void endDuel() override {}
    bool playerCannotLeave() const override { return false; }
    bool helpImageVisible() const override { return false; }
    void closeHelpImage() override {}
    bool pickedIconVisible() const override { return false; }
    void dropPickedIcon() override {}
    void clearPartyId() override {}
    void closeShopNow() override {}
};

struct StoredGraphics : SystemOptionsLink {
    // Rows 0, 1, 2, 3 give 1, 2, 3, 1, so neighbouring rows differ and a value drawn on the wrong
    // row shows up in the picture.
    int graphics(int row) const override { return 1 + row % 3; }
    int bright() const override { return 60; }
};

class SystemPictureTest : public ::testing::Test {
protected:
    void SetUp() override {
        ZERATH_NEED_WINDOW(window_.open("system", SYSTEM_PICTURE_W, SYSTEM_PICTURE_H));
        // Set only once the window is open. GoogleTest runs TearDown even after a skipped or
        // failed SetUp, and this flag tells it whether there is anything to undo.
        opened_ = true;
        Vantrel::GDevice& g = Vantrel::GDevice::instance();
        Vantrel::FontManager::instance().createFonts();
        ScreenServices::install(&services_);
        std::string error;
        // Each source yields several files, gathered under their archive paths. A path built twice
        // would keep the later bytes.
        for (const char* source : {"ui_atlases.txt", "ui_frames.txt", "ui_windows.txt", "minimap.txt"}) {
            std::vector<MkData::MapFile> files;
            ASSERT_TRUE(MkData::buildImageSet(demoSource(source), files, &error)) << source << ": " << error;
            for (MkData::MapFile& f : files) entries_[f.path] = std::move(f.bytes);
        }
        std::vector<uint8_t> uitex, helps;
        ASSERT_TRUE(MkData::buildTable(demoSource("uitex.txt"), uitex, &error)) << error;
        ASSERT_TRUE(MkData::buildTable(demoSource("help.txt"), helps, &error)) << error;
        // The help table goes into the map because loadHelpTable() below asks for it by path. The
        // uitex table is parsed straight from memory and needs no entry.
        entries_["data/script/helps.scr"] = helps;
        // Answers from the map and returns false for an unknown name. The lambda holds this
        // fixture's address, so the reader must be removed before the fixture goes.
        g.setArchiveReader([this](const char* name, std::vector<uint8_t>* bytes) {
            auto it = entries_.find(name);
            if (it == entries_.end()) return false;
            *bytes = it->second;
            return true;
        });
        // Has to be in place before loadHelpTable(), which finds its path through this source.
        setTableFileSource([this](const std::string& path, std::vector<uint8_t>& bytes) {
            auto it = entries_.find(path);
            if (it == entries_.end()) return false;
            bytes = it->second;
            return true;
        });
        setUiTextureCache(&TextureManager::instance());
        ASSERT_TRUE(
            UITexCollector::instance().parse(reinterpret_cast<const char*>(uitex.data()), uitex.size()));
        ASSERT_TRUE(loadHelpTable("data/script/helps.scr"));
        MapViewSource::install(&place_);
        SystemOptionsLink::install(&graphics_);
        g.clearColor_ = 0xFF203040u;
        // The only clear in a test: what the panels draw lands on this one background colour.
        g.clearAll();
    }
    void TearDown() override {
        if (!opened_) return;
        SystemOptionsLink::install(nullptr);
        MapViewSource::install(nullptr);
        clearHelpTable();
        ScreenServices::install(nullptr);
        // The panels go while the texture caches, fonts and window still exist. The textures in
        // turn are released before window_.close() takes the GL context away.
        panels_.clear();
        releaseTextureCaches();
        setUiTextureCache(nullptr);
        setTableFileSource(nullptr);
        Vantrel::FontManager::instance().releaseFonts();
        Vantrel::GDevice::instance().setArchiveReader(nullptr);
        window_.close();
    }

    // Takes ownership first and then builds the children. The returned pointer is for use within
    // the test and ends when TearDown clears the list.
    template <class P>
    P* keep(P* panel) {
        panels_.emplace_back(panel);
        panel->createChildren();
        return panel;
    }
    // Nothing is cleared between passes, so anything translucent builds up and the count can
    // affect the final pixels. Text needs the font manager's begin and end around the draws.
    void frames(Vantrel::GUComponent& c, int count = 9) {
        Vantrel::FontManager::instance().begin();
        for (int i = 0; i < count; ++i) c.draw();  // past the fade-in (and a side window's slide)
        Vantrel::FontManager::instance().end();
    }

    // The rectangle of the back buffer against reference/<name>.png (the shared tolerance).
    void expectPicture(const std::string& name, int x0, int y0, int w, int h) {
        enginegl::expectReference(
            std::string(ZERATH_SOURCE_DIR) + "/tests/imbrel/screen/reference/" + name + ".png",
            enginegl::backPicture(SYSTEM_PICTURE_W, SYSTEM_PICTURE_H), SYSTEM_PICTURE_W, x0, y0, w, h);
    }

    enginegl::Window window_;
    bool opened_ = false;
    // Archive path to file bytes. Both readers hand out copies, so the entries stay intact for
    // repeated loads.
    std::map<std::string, std::vector<uint8_t>> entries_;
    SilentServices services_;
    DemoMapPlace place_;
    StoredGraphics graphics_;
    std::vector<std::unique_ptr<Vantrel::GUComponent>> panels_;
};

TEST_F(SystemPictureTest, MinimapAndClockOnTheDemoMap) {
    MapPanel* minimap = keep(new MapPanel());
    TimePanel* clock = keep(new TimePanel());
    // A fixed time, set before drawing, keeps the clock's picture the same on each run.
    clock->setTime(7, 3, 9, 5);
    frames(*minimap);
    frames(*clock);
    // Both panels sit at the right edge, from x = 1024 - 135 = 889. The map fills y 0 to 195 and
    // the clock the 66 rows below it.
    expectPicture("minimap", 1024 - 135, 0, 135, 195);
    expectPicture("clock", 1024 - 135, 195, 135, 66);
}

TEST_F(SystemPictureTest, OptionsGraphicsPage) {
    SetupPanel* setup = keep(new SetupPanel());
    setup->showPage(SetupPanel::PAGE_GRAPHICS);
    frames(*setup);
    // The rectangle follows the page's own position, so the comparison covers the 306 x 503 page
    // and not the window around it.
    const Vantrel::GUPoint page = setup->page(SetupPanel::PAGE_GRAPHICS)->getAbsolutePosition();
    expectPicture("options_graphics", page.x, page.y, 306, 503);
}

TEST_F(SystemPictureTest, AHelpPage) {
    HelpPanel* help = keep(new HelpPanel());
    help->setOpen(true, HelpPanel::COLUMN_RIGHT);
    // The limit of 30 steps keeps the test from hanging if the slide never ends, and the check
    // after it turns that case into a failure.
    for (int i = 0; i < 30 && !help->slidIn(); ++i) help->slideStep();
    ASSERT_TRUE(help->slidIn());
    std::string title;
    // The table stores its titles in CP949 while this source is UTF-8, so the title is converted
    // before the lookup.
    ASSERT_TRUE(MkData::toCp949("지도 (단축키 M)", title));
    // An unknown title would only raise a notice, which the silent services swallow, so a wrong
    // one would surface as a picture that does not match.
    help->showTopicByTitle(title);
    frames(*help, 8);
    // At rest the window's left edge is at 1024 - 318 = 706.
    expectPicture("help_page", 1024 - 318, 0, 318, 732);
}

}  // namespace
