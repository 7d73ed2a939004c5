// The toolkit drawn on the OpenGL device in a hidden window, with an atlas of solid-colour cells, and
// its texts with the installed Korean faces.
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../support/testneeds.h"
#include "korean_text.h"
#include "platform/gfx/pgfxdevice.h"
#include "platform/pcodepage.h"
#include "vantrel/gui/vfontmanager.h"
#include "vantrel/gui/vgupanel.h"
#include "vantrel/runtime/vgdevice.h"

using namespace Vantrel;

namespace {

// Both size the hidden window and the surface that grab() copies into, and at() uses W as the row
// stride, so they must match the back buffer.
constexpr int W = 256, H = 128;
// Cells of 16 x 16 along the atlas's top row.
constexpr uint32_t CELLS[] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};

// Gives each test its own window, device, atlas and fonts. A test calls clear(), then frame(),
// then grab(), and checks the copied pixels with at() and ink().
class Drawn : public ::testing::Test {
protected:
    // The order matters: the device needs the window, and the atlas upload and the fonts need the
    // device.
    void SetUp() override {
        ZERATH_NEED_WINDOW((window_ = SDL_CreateWindow("gui", 0, 0, W, H,
                                                       SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN)) != nullptr);
        GDevice& g = GDevice::instance();
        g.waitForVSync_ = false;
        ASSERT_TRUE(g.create(false, window_));
        atlas_ = guiCreateTexture(64, 64);
        ASSERT_NE(nullptr, atlas_);
        std::vector<uint32_t> pixels(64 * 64, 0);
        // Only the top 16 rows are filled; the rest stays transparent. Texture x 0 is red, 16
        // green, 32 blue and 48 white, since for example x = 40 gives CELLS[2].
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 64; ++x) pixels[static_cast<size_t>(y * 64 + x)] = CELLS[x / 16];
        ASSERT_TRUE(guiUploadTexture(atlas_, pixels.data(), 64, 64));
        FontManager::instance().createFonts();
        clear();
    }
    // What was made on the device goes before the device, and the window it draws into goes last.
    void TearDown() override {
        guiReleaseTexture(atlas_);
        FontManager::instance().releaseFonts();
        GDevice::instance().release();
        if (window_) SDL_DestroyWindow(window_);
        // Video stays initialised: quitting it unloads the GL driver, whose own leaks could then no
        // longer be told apart from ours.
    }
    // The background has to be black because ink() counts every pixel that is not.
    void clear() {
        GDevice::instance().clearColor_ = 0xFF000000u;
        GDevice::instance().clearAll();
    }
    // The whole back buffer as 0x00RRGGBB words.
    std::vector<uint32_t> grab() {
        Platform::GfxDevice* d = GDevice::instance().getDevice();
        Platform::GfxSurface *back = nullptr, *image = nullptr;
        d->getBackBuffer(&back);
        d->createImageSurface(W, H, Platform::FMT_A8R8G8B8, &image);
        EXPECT_EQ(Platform::GFX_OK, d->copyRects(back, nullptr, 0, image, nullptr));
        Platform::GfxLockedRect lr;
        image->lockRect(&lr, nullptr, Platform::LOCK_READONLY);
        std::vector<uint32_t> out(static_cast<size_t>(W * H));
        // Rows lie lr.pitch bytes apart, which may be more than W * 4, so the row offset is added
        // in bytes before the cast. The mask drops alpha, leaving plain colour to compare.
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                out[static_cast<size_t>(y * W + x)] =
                    reinterpret_cast<const uint32_t*>(static_cast<uint8_t*>(lr.bits) + y * lr.pitch)[x] &
                    0xFFFFFFu;
        image->unlockRect();
        back->release();
        image->release();
        return out;
    }
    static uint32_t at(const std::vector<uint32_t>& p, int x, int y) {
        return p[static_cast<size_t>(y * W + x)];
    }
    // Pixels that are not black inside [x0, x1) x [y0, y1).
    static int ink(const std::vector<uint32_t>& p, int x0, int y0, int x1, int y1) {
        int n = 0;
        // The range is clamped to the image, so a caller may pass cells that reach past an edge;
        // an empty range counts 0. at() itself checks nothing.
        for (int y = std::max(y0, 0); y < std::min(y1, H); ++y)
            for (int x = std::max(x0, 0); x < std::min(x1, W); ++x) n += at(p, x, y) != 0;
        return n;
    }
    // Sprites and texts drawn between begin() and end() share one batch, so grab() belongs after
    // this returns.
    void frame(GUComponent& c) {
        FontManager::instance().begin();
        c.draw();
        FontManager::instance().end();
    }

    SDL_Window* window_ = nullptr;
    Platform::GfxTexture* atlas_ = nullptr;
};

}  // namespace

TEST_F(Drawn, ButtonStatesTintAndEdges) {
    GUPanel panel(nullptr, 0, 0, W, H, 0, 0, false, 0xFFFFFFFFu);
    // The three texture positions are normal (red), pressed (green) and mouse-over (blue), in that
    // order.
    auto* button = new GUButton(atlas_, 20, 10, 16, 16, 0, 0, 16, 0, 32, 0, 0xFFFFFFFFu);
    panel.addChild(button, 1);
    panel.updateTransform();
    struct Case {
        std::vector<uint8_t> events;
        bool over;
        uint32_t want;
    } cases[] = {
        {{}, false, 0xFF0000u},
        {{}, true, 0x0000FFu},
        {{EVENT_MOUSE_DOWN}, true, 0x00FF00u},
        {{EVENT_MOUSE_DOWN, EVENT_MOUSE_UP}, true, 0x0000FFu},
    };
    // One button serves all the cases, so state carries over: the third leaves it pressed, and the
    // fourth shows that the release brings back the mouse-over image.
    for (const Case& c : cases) {
        for (uint8_t t : c.events) {
            Event e(0, t, 25, 15, 1, 0);
            button->onEvent(&e);
        }
        // Called for its side effect: it sets or clears the mouse-over flag that picks the image.
        // The point (200, 15) is outside the button.
        button->hitTest(c.over ? 25 : 200, 15);
        clear();
        frame(panel);
        auto p = grab();
        // Exactly the button's 16 x 16 pixels, in the state's colour.
        EXPECT_EQ(c.want, at(p, 20, 10));
        EXPECT_EQ(c.want, at(p, 35, 25));
        EXPECT_EQ(0u, at(p, 19, 10));
        EXPECT_EQ(0u, at(p, 36, 25));
        EXPECT_EQ(0u, at(p, 20, 26));
        // 16 x 16 = 256, so together with the corners this proves that nothing else was painted.
        EXPECT_EQ(256, ink(p, 0, 0, W, H));
    }
    // The colour's low bytes tint the image.
    button->setColor(0xFF00FF00u);
    // All three states point at the white cell, so the result is the tint itself whichever state
    // the button is in.
    button->setTexturePositions(48, 0, 48, 0, 48, 0);
    clear();
    frame(panel);
    EXPECT_EQ(0x00FF00u, at(grab(), 28, 18));
    button->setColor(0xFF808080u);
    button->setTexturePositions(0, 0, 0, 0, 0, 0);
    clear();
    frame(panel);
    // The red cell times 0x80 leaves about 128 in the top colour byte; one step is allowed for
    // rounding.
    uint32_t red = at(grab(), 28, 18) >> 16;
    EXPECT_NEAR(128, static_cast<int>(red), 1);
}

TEST_F(Drawn, FadeInAddsThirtyTwoAFrame) {
    GUComponent c(atlas_, 40, 40, 16, 16, 48, 0, 0xFFFFFFFFu);
    c.updateTransform();
    c.setVisible(true);
    for (int k = 1; k <= 8; ++k) {
        // Without this each frame would blend over the last one and the pixel would no longer
        // equal the alpha.
        clear();
        frame(c);
        // White over black shows the alpha directly: 32 on the first draw, 224 on the seventh, and
        // 256 capped to 255 on the eighth.
        const int want = std::min(255, 32 * k);
        uint32_t v = at(grab(), 45, 45);
        EXPECT_NEAR(want, static_cast<int>(v & 0xFF), 1) << k;
        EXPECT_NEAR(want, static_cast<int>(v >> 16), 1) << k;
    }
}

TEST_F(Drawn, LaterWindowCoversEarlierLabelAndTextIsClipped) {
    GUPanel screen(nullptr, 0, 0, W, H, 0, 0, false, 0xFFFFFFFFu);
    auto* lower = new GUPanel(nullptr, 10, 10, 100, 40, 0, 0, false, 0xFFFFFFFFu);
    auto* label = new GULabel(nullptr, 0, 0, 100, 20, 0, 0, 0xFFFFFFFFu);
    lower->addChild(label);
    label->setText(k("가나다 abc").c_str(), 0);
    screen.addChild(lower);
    // An opaque window over the label, added later: drawn after it in the same batch.
    auto* upper = new GUComponentEx(atlas_, 0, 0, 16, 16, 0, 0, 4.0f, 1.0f, 0xFFFFFFFFu);
    // The 16 x 16 red cell scaled by 4 x 1 fills this panel exactly, x 10 to 74 and y 10 to 26.
    auto* cover = new GUPanel(nullptr, 10, 10, 64, 16, 0, 0, false, 0xFFFFFFFFu);
    cover->addChild(upper);
    screen.addChild(cover);
    screen.updateTransform();
    clear();
    frame(screen);
    auto p = grab();
    for (int y = 10; y < 26; ++y)
        for (int x = 10; x < 74; ++x) ASSERT_EQ(0xFF0000u, at(p, x, y)) << x << "," << y;

    // With the cover gone the text must appear, which shows that it was covered above and not
    // simply missing.
    cover->setVisible(false);
    clear();
    frame(screen);
    p = grab();
    // Three syllables of two bytes and a space take 7 x 6 = 42 pixels, so "abc" lies in the last
    // 18 of the 60.
    EXPECT_GT(ink(p, 10, 10, 74, 22), 40);
    // The label's clip: 10 bytes at 6 pixels, one 12-pixel line.
    EXPECT_GT(ink(p, 10 + 42, 10, 10 + 60, 22), 5);
    EXPECT_EQ(0, ink(p, 10 + 60, 0, W, H));
    EXPECT_EQ(0, ink(p, 0, 22, W, H));

    // A clip rectangle that cuts a syllable in two leaves nothing past its edge.
    clear();
    FontManager::instance().begin();
    // The text needs 36 x 12 pixels. A width of 19 ends inside the second syllable, which spans 12
    // to 24, and a height of 8 cuts the line's lower rows.
    FontManager::instance().drawTextInRect(100, 60, 19, 8, k("가나다").c_str(), 0xFFFFFFFFu);
    FontManager::instance().end();
    p = grab();
    EXPECT_GT(ink(p, 100, 60, 119, 68), 10);
    EXPECT_EQ(0, ink(p, 119, 0, W, H));
    EXPECT_EQ(0, ink(p, 0, 68, W, H));
    EXPECT_EQ(0, ink(p, 0, 0, 100, H));
}

TEST_F(Drawn, KoreanSyllablesInkTheirOwnCells) {
    FontManager& fonts = FontManager::instance();
    ASSERT_TRUE(fonts.isCreated(FontManager::NORMAL));
    EXPECT_EQ("NanumGothicCoding", fonts.face(FontManager::NORMAL).family());
    EXPECT_EQ("NanumGothic", fonts.face(FontManager::SMALL).family());
    EXPECT_EQ("NanumGothic", fonts.face(FontManager::BOLD).family());
    // Both kinds share a family name, so only the file path tells the two faces apart.
    EXPECT_NE(fonts.face(FontManager::SMALL).path(), fonts.face(FontManager::BOLD).path());
    // 가 and 힣 are the first and last precomposed syllables in Unicode. 힣, 햏, 똠, 쀍 and 뷁 are found
    // only in CP949's extension of KS X 1001, so both parts of the code page are used.
    const char* syllables[] = {"가", "힣", "햏", "똠", "쀍", "뷁", "한", "글"};
    std::string text;
    for (const char* s : syllables) {
        const std::string c = k(s);
        ASSERT_EQ(2u, c.size()) << s;
        // The casts keep bytes of 0x80 and above from turning negative where char is signed.
        uint32_t u =
            Platform::cp949PairToUnicode(static_cast<unsigned char>(c[0]), static_cast<unsigned char>(c[1]));
        EXPECT_TRUE(fonts.face(FontManager::NORMAL).hasGlyph(u)) << s;
        text += c;
    }
    // A device reset on the way: the fonts come back usable.
    fonts.releaseFonts();
    ASSERT_TRUE(fonts.createFonts());
    clear();
    fonts.begin();
    // Eight syllables of two bytes at 6 pixels each fill x 20 to 116 and y 30 to 42.
    fonts.drawText(20, 30, text.c_str(), 0xFFFFFFFFu, FontManager::NORMAL, 12, 1);
    fonts.end();
    auto p = grab();
    for (int i = 0; i < 8; ++i) {
        const int x0 = 20 + 12 * i;
        EXPECT_GT(ink(p, x0, 30, x0 + 12, 42), 10) << syllables[i];
    }
    // These four checks surround the text's box, so ink leaking out on any side fails.
    EXPECT_EQ(0, ink(p, 0, 0, 20, H));
    EXPECT_EQ(0, ink(p, 20 + 96, 0, W, H));
    EXPECT_EQ(0, ink(p, 0, 0, W, 30));
    EXPECT_EQ(0, ink(p, 0, 42, W, H));
    // Each glyph stays in its own cell: glyph i inside [12 i, 12 i + 12).
    const auto placed = fonts.layout(FontManager::NORMAL, GURect{0, 0, 1000, 12}, text.c_str());
    ASSERT_EQ(8u, placed.size());
    // Ink counts cannot tell whose pixels are in a cell, so the glyph boxes are checked too. The
    // layout starts at 0, not 20: glyph 7 must lie within 84 to 96, and its exclusive right edge
    // may equal 96.
    for (size_t i = 0; i < placed.size(); ++i) {
        const auto& g = placed[i];
        const int cell = 12 * static_cast<int>(i);
        EXPECT_GE(g.x, cell) << syllables[i];
        EXPECT_LE(g.x + (g.source.right - g.source.left), cell + 12) << syllables[i];
        EXPECT_GE(g.y, 0) << syllables[i];
        EXPECT_LE(g.y + (g.source.bottom - g.source.top), 12) << syllables[i];
    }
}
