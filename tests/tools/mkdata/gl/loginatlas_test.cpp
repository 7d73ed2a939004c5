// The three login atlases as the demo builds them, loaded the way the login screen loads them and
// drawn through the GUI on the OpenGL device: at the centre of every fill the screen takes a piece
// from (beside the caption on a labelled button), the drawn pixel is the fill's colour within what
// the loaded format keeps (DXT1's 5-6-5); a labelled button shows its caption over the fill.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../../../support/testneeds.h"
#include "platform/gfx/pgfxdevice.h"
#include "tools/mkdata/imageset.h"
#include "vantrel/gui/vgucomponent.h"
#include "vantrel/gui/vgudraw.h"
#include "vantrel/runtime/vgdevice.h"

namespace {

constexpr int SCREEN_W = 1024, SCREEN_H = 768;

struct AtlasFill {
    int x, y, w, h;
    uint32_t colour;
};

struct AtlasSource {
    uint32_t background = 0;
    std::vector<AtlasFill> fills;     // in painting order
    std::vector<AtlasFill> captions;  // the rectangles text lines centre their captions in
};

// The rectangle lists of the demo's source, read apart from the image builder.
std::map<std::string, AtlasSource> readAtlasSources(const std::string& text) {
    std::map<std::string, AtlasSource> out;
    std::istringstream in(text);
    std::string line;
    AtlasSource* current = nullptr;
    auto colour = [](const std::string& w) {
        uint32_t c = static_cast<uint32_t>(std::stoul(w, nullptr, 16));
        return w.size() == 6 ? c | 0xFF000000u : c;
    };
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string word, path, format, c;
        int w = 0, h = 0;
        if (!(words >> word)) continue;
        if (word == "image" && words >> path >> format >> w >> h >> c) {
            current = &out[path];
            current->background = colour(c);
        } else if (word == "rect" && current) {
            AtlasFill f{};
            if (words >> f.x >> f.y >> f.w >> f.h >> c) {
                f.colour = colour(c);
                current->fills.push_back(f);
            }
        } else if (word == "text" && current) {
            AtlasFill f{};
            if (words >> f.x >> f.y >> f.w >> f.h >> c) {
                f.colour = colour(c);
                current->captions.push_back(f);
            }
        }
    }
    return out;
}

// The colour the source paints at (x, y): the last fill holding it, its 1-pixel border darker.
uint32_t paintedAt(const AtlasSource& source, int x, int y) {
    uint32_t c = source.background;
    for (const AtlasFill& f : source.fills) {
        if (x < f.x || y < f.y || x >= f.x + f.w || y >= f.y + f.h) continue;
        const bool edge = x == f.x || y == f.y || x == f.x + f.w - 1 || y == f.y + f.h - 1;
        c = f.colour;
        if (edge) {
            uint32_t shaded = c & 0xFF000000u;
            for (int s = 0; s < 24; s += 8) shaded |= (((c >> s) & 0xFF) * 3 / 5) << s;
            c = shaded;
        }
    }
    return c;
}

class LoginAtlasProbe : public ::testing::Test {
protected:
    void SetUp() override {
        ZERATH_NEED_WINDOW((window_ = SDL_CreateWindow("atlas", 0, 0, SCREEN_W, SCREEN_H,
                                                       SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN)) != nullptr);
        Vantrel::GDevice& g = Vantrel::GDevice::instance();
        g.waitForVSync_ = false;
        ASSERT_TRUE(g.create(false, window_));
        std::ifstream in(std::string(ZERATH_SOURCE_DIR) + "/tools/mkdata/demo/login_screens.txt");
        std::stringstream text;
        text << in.rdbuf();
        source_ = text.str();
        std::vector<MkData::MapFile> files;
        std::string error;
        ASSERT_TRUE(MkData::buildImageSet(source_, files, &error)) << error;
        for (MkData::MapFile& f : files) entries_[f.path] = std::move(f.bytes);
        g.setArchiveReader([this](const char* name, std::vector<uint8_t>* bytes) {
            auto it = entries_.find(name);
            if (it == entries_.end()) return false;
            *bytes = it->second;
            return true;
        });
    }
    // The atlas piece at (atlasX, atlasY), w x h, drawn as a screen takes it: at the screen's origin
    // over black, past its fade-in.
    static void drawPiece(Platform::GfxTexture* atlas, int w, int h, int atlasX, int atlasY) {
        Vantrel::GUComponent piece(atlas, 0, 0, w, h, atlasX, atlasY, 0xFFFFFFFFu);
        piece.updateTransform();
        Vantrel::GDevice& g = Vantrel::GDevice::instance();
        g.clearColor_ = 0xFF000000u;
        g.clearAll();
        g.beginScene();
        Vantrel::guiPrepare2DState();
        Vantrel::GUSpriteSink* sprite = Vantrel::guiSprite();
        ASSERT_NE(sprite, nullptr);
        sprite->begin();
        for (int i = 0; i < 8; ++i) piece.draw();
        sprite->end();
        g.endScene();
    }
    void TearDown() override {
        if (!window_) return;
        Vantrel::GDevice::instance().setArchiveReader(nullptr);
        Vantrel::GDevice::instance().release();
        SDL_DestroyWindow(window_);
    }

    // The whole back buffer, rows top first, as 0xAARRGGBB.
    std::vector<uint32_t> screenPixels() {
        Platform::GfxDevice* d = Vantrel::GDevice::instance().getDevice();
        Platform::GfxSurface *back = nullptr, *image = nullptr;
        d->getBackBuffer(&back);
        d->createImageSurface(SCREEN_W, SCREEN_H, Platform::FMT_A8R8G8B8, &image);
        EXPECT_EQ(Platform::GFX_OK, d->copyRects(back, nullptr, 0, image, nullptr));
        Platform::GfxLockedRect lr;
        image->lockRect(&lr, nullptr, Platform::LOCK_READONLY);
        std::vector<uint32_t> out(static_cast<size_t>(SCREEN_W) * SCREEN_H);
        for (int y = 0; y < SCREEN_H; ++y) {
            const auto* row =
                reinterpret_cast<const uint32_t*>(static_cast<uint8_t*>(lr.bits) + y * lr.pitch);
            std::copy(row, row + SCREEN_W, out.begin() + static_cast<ptrdiff_t>(y) * SCREEN_W);
        }
        image->unlockRect();
        back->release();
        image->release();
        return out;
    }

    // The back buffer's pixel at (x, y) as 0xAARRGGBB.
    uint32_t pixelAt(int x, int y) {
        return screenPixels()[static_cast<size_t>(y) * SCREEN_W + static_cast<size_t>(x)];
    }

    SDL_Window* window_ = nullptr;
    std::string source_;
    std::map<std::string, std::vector<uint8_t>> entries_;
};

TEST_F(LoginAtlasProbe, EveryFillCentreDrawsItsColour) {
    const std::map<std::string, AtlasSource> sources = readAtlasSources(source_);
    int probes = 0;
    for (const char* name :
         {"data/ui/login_slice1.dds", "data/ui/loginwindow.dds", "data/ui/InventWindow.dds"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(sources.count(name));
        const AtlasSource& source = sources.at(name);
        Platform::GfxTexture* atlas = Vantrel::guiLoadTexture(name, Platform::FMT_A8R8G8B8);
        ASSERT_NE(atlas, nullptr);
        for (const AtlasFill& f : source.fills) {
            // The piece as a screen takes it: the fill's rectangle of the atlas, at the screen's origin.
            ASSERT_NO_FATAL_FAILURE(
                drawPiece(atlas, std::min(f.w, SCREEN_W), std::min(f.h, SCREEN_H), f.x, f.y));
            // A caption lies over its fill's middle: there the probe moves left, into the first 4 x 4
            // block clear of the border (DXT1 keeps two colours a block), still left of the caption.
            bool captioned = false;
            for (const AtlasFill& t : source.captions)
                captioned = captioned || (t.x == f.x && t.y == f.y && t.w == f.w && t.h == f.h);
            const int cx = captioned ? (f.x + 5) / 4 * 4 + 1 - f.x : std::min(f.w, SCREEN_W) / 2;
            const int cy = std::min(f.h, SCREEN_H) / 2;
            const uint32_t want = paintedAt(source, f.x + cx, f.y + cy);
            const uint32_t got = pixelAt(cx, cy);
            // 5 bits of red and blue, 6 of green survive the compression.
            for (int shift : {16, 8, 0}) {
                const int tolerance = shift == 8 ? 4 : 8;
                EXPECT_NEAR(static_cast<int>((got >> shift) & 0xFF), static_cast<int>((want >> shift) & 0xFF),
                            tolerance)
                    << "fill at (" << f.x << ", " << f.y << ") " << std::hex << got << " vs " << want;
            }
            ++probes;
        }
        Vantrel::guiReleaseTexture(atlas);
    }
    EXPECT_GT(probes, 30);
}

// The dialogs' OK button (the exit and delete questions take it from the dialog atlas): over its fill,
// the caption's light strokes stand apart from the dark blue ground, in the button's middle.
TEST_F(LoginAtlasProbe, TheOkButtonShowsItsCaption) {
    Platform::GfxTexture* atlas = Vantrel::guiLoadTexture("data/ui/InventWindow.dds", Platform::FMT_A8R8G8B8);
    ASSERT_NE(atlas, nullptr);
    ASSERT_NO_FATAL_FAILURE(drawPiece(atlas, 113, 40, 302, 860));
    const std::vector<uint32_t> screen = screenPixels();
    int light = 0, fill = 0, left = 113, right = 0;
    for (int y = 2; y < 38; ++y) {
        for (int x = 2; x < 111; ++x) {
            const uint32_t p = screen[static_cast<size_t>(y) * SCREEN_W + static_cast<size_t>(x)];
            const int r = (p >> 16) & 0xFF, gr = (p >> 8) & 0xFF, b = p & 0xFF;
            if (r > 200 && gr > 200 && b > 180) {
                ++light;
                left = std::min(left, x);
                right = std::max(right, x);
            } else if (std::abs(r - 0x30) <= 8 && std::abs(gr - 0x60) <= 8 && std::abs(b - 0xA0) <= 8) {
                ++fill;
            }
        }
    }
    Vantrel::guiReleaseTexture(atlas);
    EXPECT_GT(light, 40) << "the caption's strokes";
    EXPECT_GT(fill, 2000) << "the fill around them";
    EXPECT_GT(left, 30) << "centred";
    EXPECT_LT(right, 83);
}

}  // namespace
