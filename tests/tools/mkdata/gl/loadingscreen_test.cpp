// The loading screen over the demo's loading picture, drawn by its own frame on the OpenGL device:
// the bar's fill ends where the archive's progress puts it (3.47 pixels a megabyte, full from 100),
// and the half-way frame matches the committed picture.
#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "../../../support/enginegl.h"
#include "../../../support/testneeds.h"
#include "imbrel/data/tablecore.h"
#include "imbrel/screen/loadhandler.h"
#include "imbrel/windows/screenwindowlinks.h"
#include "tools/mkdata/imageset.h"
#include "vantrel/runtime/vengine.h"

namespace {

constexpr int LOADING_W = 1024, LOADING_H = 768;
// The bar in screen pixels: the quads' x from -428 by 347 about the centre, y from 27 down to 14.
constexpr int BAR_X = 512 - 428, BAR_ROW = 384 - 20;
// The demo picture's two strips (tools/mkdata/demo/login_screens.txt).
constexpr uint32_t FULL_STRIP = 0xE0A030, EMPTY_STRIP = 0x403020, BACKGROUND = 0x182430;

struct HeldLoadSteps : WindowLoadSteps {
    std::mutex lock;
    std::condition_variable cv;
    bool released = false;
    bool curseFilter(const std::string&) override { return true; }
    void initEffects() override {}
    void loadItemSkins() override {}
    void buildSky() override {}
    void buildTerrainManager() override {}
    void loadCharacterData() override {}
    // The loader stays busy until the test is done drawing.
    void pause(uint32_t) override {
        std::unique_lock<std::mutex> g(lock);
        cv.wait(g, [this] { return released; });
    }
    void release() {
        std::lock_guard<std::mutex> g(lock);
        released = true;
        cv.notify_all();
    }
};

struct FakeProgressPort : LoadSessionPort {
    int megabytes = 0;
    void resumeKeepAlive() override {}
    void playLoadingMusic() override {}
    void updateSound() override {}
    int progressMegabytes() override { return megabytes; }
    void stopEngine() override {}
    void fireDueCommands() override {}
    void sleepFrame(uint32_t) override {}
};

// Each channel within what DXT1's 5-6-5 keeps.
bool nearColour(uint32_t got, uint32_t want) {
    for (int shift : {16, 8, 0}) {
        const int tolerance = shift == 8 ? 4 : 8;
        if (std::abs(int((got >> shift) & 0xFF) - int((want >> shift) & 0xFF)) > tolerance) return false;
    }
    return true;
}

class LoadingPicture : public ::testing::Test {
protected:
    void SetUp() override {
        ZERATH_NEED_WINDOW(window_.open("loading", LOADING_W, LOADING_H));
        std::ifstream in(std::string(ZERATH_SOURCE_DIR) + "/tools/mkdata/demo/login_screens.txt");
        std::stringstream text;
        text << in.rdbuf();
        std::vector<MkData::MapFile> files;
        std::string error;
        ASSERT_TRUE(MkData::buildImageSet(text.str(), files, &error)) << error;
        for (MkData::MapFile& f : files) entries_[f.path] = std::move(f.bytes);
        Vantrel::GDevice::instance().setArchiveReader([this](const char* name, std::vector<uint8_t>* bytes) {
            auto it = entries_.find(name);
            if (it == entries_.end()) return false;
            *bytes = it->second;
            return true;
        });
        // The tables are not this test's: the loader finds none.
        setTableFileSource([](const std::string&, std::vector<uint8_t>&) { return false; });
    }
    void TearDown() override {
        steps_.release();
        setTableFileSource(nullptr);
        Vantrel::GDevice::instance().setArchiveReader(nullptr);
        window_.close();
    }
    std::vector<uint32_t> drawAt(LoadHandler& screen, int megabytes) {
        port_.megabytes = megabytes;
        Vantrel::GDevice& g = Vantrel::GDevice::instance();
        g.clearColor_ = 0xFF000000u;
        g.clearAll();
        EXPECT_TRUE(g.beginScene());
        LoadHandler::drawFrame(&screen);
        g.endScene();
        return enginegl::backPicture(LOADING_W, LOADING_H);
    }
    // The loader waits in its final pause until let go; the teardown joins it.
    void finish(LoadHandler& screen) {
        steps_.release();
        screen.teardown();
    }

    enginegl::Window window_;
    std::map<std::string, std::vector<uint8_t>> entries_;
    HeldLoadSteps steps_;
    FakeProgressPort port_;
};

TEST_F(LoadingPicture, FillEndsWhereTheProgressPutsIt) {
    LoadHandler screen(&steps_, &port_);
    screen.setup();
    ASSERT_NE(screen.loadingTexture(), nullptr);
    // The fill's right edge in pixels; probes stay three columns off it and off the strips' darker
    // 1-pixel borders.
    struct Case {
        int megabytes;
        float edge;  // 0: nothing filled
    };
    const Case cases[] = {
        {0, 0.0f},                                                // below a megabyte nothing is filled
        {10, 34.7f}, {50, 173.5f}, {100, 347.0f}, {150, 347.0f},  // never past the bar
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.megabytes);
        const std::vector<uint32_t> picture = drawAt(screen, c.megabytes);
        auto at = [&picture](int x) { return picture[size_t(BAR_ROW) * LOADING_W + size_t(x)] & 0xFFFFFFu; };
        const int edge = BAR_X + static_cast<int>(c.edge);
        for (int x = BAR_X + 3; x <= BAR_X + 343; x += 10) {
            if (std::abs(x - edge) < 3) continue;
            const uint32_t want = x < edge ? FULL_STRIP : EMPTY_STRIP;
            EXPECT_TRUE(nearColour(at(x), want))
                << "column " << x << ": " << std::hex << at(x) << " for " << want;
        }
        if (c.edge > 0.0f && c.edge < 347.0f) {
            EXPECT_TRUE(nearColour(at(edge - 3), FULL_STRIP)) << std::hex << at(edge - 3);
            EXPECT_TRUE(nearColour(at(edge + 3), EMPTY_STRIP)) << std::hex << at(edge + 3);
        }
        // Past the bar the picture's background, whatever the progress.
        EXPECT_TRUE(nearColour(at(BAR_X + 352), BACKGROUND)) << std::hex << at(BAR_X + 352);
        EXPECT_EQ(c.megabytes > 0, screen.fillDrawn());
    }
    finish(screen);
}

TEST_F(LoadingPicture, HalfWayFrameMatchesTheCommittedPicture) {
    LoadHandler screen(&steps_, &port_);
    screen.setup();
    const std::vector<uint32_t> picture = drawAt(screen, 50);
    enginegl::expectReference(
        std::string(ZERATH_SOURCE_DIR) + "/tests/tools/mkdata/gl/reference/loading_screen.png", picture,
        LOADING_W, 0, 0, LOADING_W, LOADING_H);
    finish(screen);
}

}  // namespace
