// The three login atlases as the demo builds them, loaded the way the login screen loads them and
// drawn through the GUI on the OpenGL device: at the centre of every fill the screen takes a piece
// from (beside the caption on a labelled button), the drawn pixel is the fill's colour within what
// the loaded format keeps (DXT1's 5-6-5); a labelled button shows its caption over the fill. The
// in-game windows' atlases the same way: one labelled piece of each window family shows its caption
// over its ground.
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
        // The login screens' pictures, the in-game windows' atlases and the animation frames, as the
        // demo set builds them.
        for (const char* name : {"login_screens.txt", "ui_atlases.txt", "ui_windows.txt", "ui_frames.txt"}) {
            std::ifstream in(std::string(ZERATH_SOURCE_DIR) + "/tools/mkdata/demo/" + name);
            std::stringstream text;
            text << in.rdbuf();
            if (std::string(name) == "login_screens.txt") source_ = text.str();
            std::vector<MkData::MapFile> files;
            std::string error;
            ASSERT_TRUE(MkData::buildImageSet(text.str(), files, &error)) << name << ": " << error;
            for (MkData::MapFile& f : files) entries_[f.path] = std::move(f.bytes);
        }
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

// One labelled piece of each window family, as the window takes it from its atlas: its caption's
// strokes in the caption's colour over the piece's ground, clear of its four edges (the login
// screen's box names ran into their boxes' bottom edge).
struct LabelledPiece {
    const char* family;
    const char* atlas;
    int x, y, w, h;
    uint32_t ground, caption;
};
constexpr LabelledPiece LABELLED_PIECES[] = {
    {"login: the id box's name", "data/ui/login_slice1.dds", 0, 398, 38, 13, 0x2c3c54, 0xe8ecf4},
    {"login: the password box's name", "data/ui/login_slice1.dds", 38, 398, 49, 13, 0x2c3c54, 0xe8ecf4},
    {"login: the remembered id's name", "data/ui/login_slice1.dds", 87, 398, 67, 13, 0x2c3c54, 0xe8ecf4},
    {"inventory: destroy", "data/ui/items.dds", 5, 573, 113, 41, 0x6a5436, 0xfff0d0},
    {"inventory: bag page 2", "data/ui/items.dds", 62, 797, 62, 21, 0x4a3c2c, 0xc0b090},
    {"inventory: gold", "data/ui/items.dds", 36, 542, 18, 18, 0x2a241c, 0xf0d070},
    {"side windows: close", "data/ui/items.dds", 301, 947, 59, 77, 0x5a4630, 0xfff0d0},
    {"shop: page 3", "data/ui/menubar.dds", 757, 868, 62, 22, 0x4a3c2c, 0xc0b090},
    // Where a tab takes its pieces once shown or left: 62 apart from x 630.
    {"shop: a class's tab, shown", "data/ui/menubar.dds", 692, 912, 62, 22, 0x8a7048, 0xffffff},
    {"shop: the every-class tab, left", "data/ui/menubar.dds", 630, 868, 62, 22, 0x4a3c2c, 0xc0b090},
    {"shop: the fifth tab, left, under the pointer", "data/ui/menubar.dds", 878, 890, 62, 22, 0x6a5436,
     0xffffff},
    {"shop: title", "data/ui/menubar.dds", 248, 669, 39, 17, 0x3c3024, 0xfff0d0},
    {"storage keeper: storage", "data/ui/menubar.dds", 630, 828, 113, 40, 0x6a5436, 0xfff0d0},
    {"teacher's menu: title", "data/ui/menubar.dds", 124, 808, 155, 18, 0x4a3c2c, 0xc0b090},
    {"trade: accept", "data/ui/items.dds", 586, 242, 42, 37, 0x6a5436, 0xfff0d0},
    {"stall: title button", "data/ui/items.dds", 648, 21, 53, 18, 0x6a5436, 0xfff0d0},
    {"NPC menu: shop", "data/ui/items.dds", 825, 887, 113, 40, 0x6a5436, 0xfff0d0},
    {"NPC menu: close under the pointer", "data/ui/items.dds", 825, 767, 113, 40, 0x8a7048, 0xffffff},
    {"player menu: party invitation", "data/ui/main.dds", 623, 806, 85, 19, 0x6a5436, 0xfff0d0},
    {"friends: add", "data/ui/largedialogs.dds", 316, 400, 42, 22, 0x6a5436, 0xfff0d0},
    {"emotes: chat shortcuts tab", "data/ui/menubar.dds", 677, 754, 149, 29, 0x4a3c2c, 0xc0b090},
    {"journal: give up", "data/ui/dialogs.dds", 903, 552, 113, 40, 0x6a5436, 0xfff0d0},
    {"journal: completed tab", "data/ui/dialogs.dds", 960, 22, 62, 22, 0x4a3c2c, 0xc0b090},
    {"party: invite", "data/ui/dialogs.dds", 8, 515, 99, 40, 0x6a5436, 0xfff0d0},
    {"duel request: title", "data/ui/largedialogs.dds", 170, 973, 58, 17, 0x3c3024, 0xfff0d0},
    {"small dialogs: cancel", "data/ui/items.dds", 302, 900, 113, 40, 0x805040, 0xfff0d0},
    {"small dialogs: OK", "data/ui/items.dds", 302, 860, 113, 40, 0xa08040, 0xfff0d0},
    {"status: the strength field's name", "data/ui/menubar.dds", 644, 124, 80, 20, 0x2a241c, 0xc0b090},
    {"status: apply", "data/ui/menubar.dds", 907, 179, 40, 35, 0x6a5436, 0xfff0d0},
    {"gauges: outer energy's name", "data/ui/menubar.dds", 319, 729, 58, 17, 0x3a2418, 0xf0c0a0},
    {"clock: big digit 7", "data/ui/menubar.dds", 529, 893, 13, 25, 0x1c1810, 0xf0d070},
    {"clock: the month's name", "data/ui/menubar.dds", 848, 790, 12, 18, 0x2a2418, 0xc0b090},
    {"skill window: title", "data/ui/skill.dds", 12, 3, 120, 40, 0x4a3c2c, 0xfff0d0},
    {"skill window: the first tree's tab of class 1", "data/ui/skill.dds", 0, 770, 62, 21, 0x4a3c2c,
     0xc0b090},
    {"skill window: the shared tree's tab, shown", "data/ui/skill.dds", 126, 959, 63, 21, 0x8a7048, 0xffffff},
    {"skill window: the skill points' name", "data/ui/skill.dds", 214, 662, 132, 34, 0x5a4630, 0xfff0d0},
    {"skill window: a group's level name", "data/ui/skill.dds", 664, 670, 48, 23, 0x4a3c2c, 0xc0b090},
    {"upgrade progress: title", "data/ui/skill.dds", 377, 723, 221, 22, 0x4a3c2c, 0xfff0d0},
    {"quest list: header", "data/ui/largedialogs.dds", 402, 1005, 404, 18, 0x4a3c2c, 0xc0b090},
    {"unmet conditions: title", "data/ui/largedialogs.dds", 809, 1005, 53, 18, 0x3c3024, 0xfff0d0},
    {"quest offer: accept", "data/ui/dialogs.dds", 903, 472, 113, 40, 0x6a5436, 0xfff0d0},
    {"quest items: title", "data/ui/dialogs.dds", 663, 475, 237, 36, 0x4a3c2c, 0xfff0d0},
    {"teacher's letter: close", "data/ui/dialogs.dds", 241, 57, 43, 18, 0x6a5436, 0xfff0d0},
    {"quick-slot bar: name", "data/ui/main.dds", 2, 213, 36, 16, 0x4a3c2c, 0xfff0d0},
    {"target gauge: name", "data/ui/main.dds", 175, 318, 60, 17, 0x4a3c2c, 0xc0b090},
    {"chat: the party tab", "data/ui/largedialogs.dds", 316, 641, 32, 18, 0x4a3c2c, 0xc0b090},
    {"chat: the input's name", "data/ui/largedialogs.dds", 462, 474, 120, 19, 0x3c3228, 0xc0b090},
    {"help: search", "data/ui/largedialogs.dds", 238, 832, 53, 19, 0x6a5436, 0xfff0d0},
    {"help: next page", "data/ui/largedialogs.dds", 52, 908, 26, 26, 0x6a5436, 0xfff0d0},
    {"game menu: title", "data/ui/main.dds", 189, 812, 209, 18, 0x4a3c2c, 0xfff0d0},
    {"state icons: strength", "data/ui/states.dds", 0, 0, 23, 23, 0x4080c0, 0xffffff},
    {"state icons: poison, below the first four rows", "data/ui/states.dds", 150, 125, 23, 23, 0xb86666,
     0xffffff},
    {"menu bar: the revival wait's state icon", "data/ui/states.dds", 175, 175, 23, 23, 0xa03030, 0xffffff},
    {"server list: title", "data/ui/loginwindow.dds", 0, 980, 70, 17, 0xe0c080, 0x302418},
    {"select: the name field's name", "data/ui/loginwindow.dds", 771, 542, 34, 18, 0x805830, 0xfff0d0},
    {"creation: the strength row's name", "data/ui/loginwindow.dds", 778, 982, 34, 18, 0x805830, 0xfff0d0},
    {"menu bar: peace mode", "data/ui/mode/peacemode-01.tga", 2, 2, 124, 34, 0x2e5a40, 0xfff0d0},
};

TEST_F(LoginAtlasProbe, EveryWindowFamilyShowsALabelledPiece) {
    // DXT1 keeps 5 bits of red and blue and 6 of green.
    auto near = [](uint32_t p, uint32_t want) {
        for (int shift : {16, 8, 0})
            if (std::abs(static_cast<int>((p >> shift) & 0xFF) - static_cast<int>((want >> shift) & 0xFF)) >
                10)
                return false;
        return true;
    };
    for (const LabelledPiece& piece : LABELLED_PIECES) {
        SCOPED_TRACE(piece.family);
        Platform::GfxTexture* atlas = Vantrel::guiLoadTexture(piece.atlas, Platform::FMT_A8R8G8B8);
        ASSERT_NE(atlas, nullptr);
        ASSERT_NO_FATAL_FAILURE(drawPiece(atlas, piece.w, piece.h, piece.x, piece.y));
        const std::vector<uint32_t> screen = screenPixels();
        Vantrel::guiReleaseTexture(atlas);
        int strokes = 0, ground = 0, left = piece.w, right = -1, top = piece.h, bottom = -1;
        for (int y = 0; y < piece.h; ++y) {
            for (int x = 0; x < piece.w; ++x) {
                const uint32_t p = screen[static_cast<size_t>(y) * SCREEN_W + static_cast<size_t>(x)];
                if (near(p, piece.caption)) {
                    ++strokes;
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                } else if (near(p, piece.ground)) {
                    ++ground;
                }
            }
        }
        EXPECT_GE(strokes, 6) << "the caption's strokes";
        EXPECT_GE(ground, piece.w * piece.h / 4) << "the ground around them";
        EXPECT_GT(left, 0) << "clear of the left edge";
        EXPECT_LT(right, piece.w - 1) << "clear of the right edge";
        EXPECT_GT(top, 0) << "clear of the top edge";
        EXPECT_LT(bottom, piece.h - 1) << "clear of the bottom edge";
        EXPECT_LE(std::abs((left + right) - piece.w), piece.w / 3 + 2) << "about the middle";
    }
}

}  // namespace
