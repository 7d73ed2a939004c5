// The key help panel drawn by the OpenGL device in a hidden window, its Korean captions included,
// against a committed picture. ZERATH_WRITE_REFERENCE=1 writes the picture anew.
#include <SDL.h>
#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "imbrel/data/tablecore.h"
#include "imbrel/data/uitex.h"
#include "imbrel/screen/keybacksetup.h"
#include "imbrel/screen/screenservices.h"
#include "imbrel/screen/texturecaches.h"
#include "screenfixture.h"
#include "vantrel/gui/vfontmanager.h"
#include "vantrel/runtime/vgdevice.h"

namespace {

// The hidden window and the surface that grabRgb() copies the back buffer into both use this size;
// change them together.
constexpr int KEY_PICTURE_W = 1024, KEY_PICTURE_H = 768;

// A 1024 x 1024 24-bit BMP in one colour with rectangles of others.
std::vector<uint8_t> keyHelpAtlas(uint32_t background, const std::vector<std::vector<int>>& rects) {
    constexpr int size = 1024;
    // 54 bytes are the 14-byte file header and the 40-byte info header. A row takes 1024 * 3 =
    // 3072 bytes, a multiple of four, so it needs no padding; another size might.
    std::vector<uint8_t> b(54 + size * size * 3, 0);
    auto put32 = [&b](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    put32(2, static_cast<uint32_t>(b.size()));
    // Pixel data starts at byte 54 and the info header is 40 bytes long. The positive height
    // written below means that the rows are stored bottom-up.
    put32(10, 54);
    put32(14, 40);
    put32(18, size);
    put32(22, size);
    b[26] = 1;
    b[28] = 24;
    // Clips at the right and bottom edges only, so x0 and y0 must not be negative.
    auto fill = [&b](int x0, int y0, int w, int h, uint32_t rgb) {
        for (int y = y0; y < y0 + h && y < size; ++y)
            for (int x = x0; x < x0 + w && x < size; ++x) {
                // Turns the top-down y into the stored row: y = 0 lands in row 1023, the last in
                // the file. The bytes of a pixel go in as blue, green, red.
                uint8_t* p = &b[54 + static_cast<size_t>(((size - 1 - y) * size + x) * 3)];
                p[0] = static_cast<uint8_t>(rgb);
                p[1] = static_cast<uint8_t>(rgb >> 8);
                p[2] = static_cast<uint8_t>(rgb >> 16);
            }
    };
    fill(0, 0, size, size, background);
    // Each rectangle is x, y, width, height and colour, and a later one paints over an earlier
    // one.
    for (const std::vector<int>& r : rects) fill(r[0], r[1], r[2], r[3], static_cast<uint32_t>(r[4]));
    return b;
}

class KeyHelpPictureTest : public ::testing::Test {
protected:
    void SetUp() override {
        SDL_InitSubSystem(SDL_INIT_VIDEO);
        window_ = SDL_CreateWindow("key help", 0, 0, KEY_PICTURE_W, KEY_PICTURE_H,
                                   SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        ASSERT_NE(nullptr, window_);
        Vantrel::GDevice& g = Vantrel::GDevice::instance();
        g.waitForVSync_ = false;
        // The device needs the window, and the fonts are created after the device. A failed
        // assertion leaves SetUp() at once, but TearDown() still runs.
        ASSERT_TRUE(g.create(false, window_));
        Vantrel::FontManager::instance().createFonts();
        ScreenServices::install(&services_);
        // The panel's background (UI texture 3), its close button (2) and the entry buttons (9).
        files_["data/ui/t3.bmp"] = keyHelpAtlas(0x283040, {{0, 0, 964, 40, 0x504030}});
        files_["data/ui/t2.bmp"] =
            keyHelpAtlas(0x000000, {{301, 947, 59, 77, 0xA03030}, {360, 947, 59, 77, 0xC05050}});
        files_["data/ui/t9.bmp"] = keyHelpAtlas(0x000000, {{0, 280, 300, 20, 0x3A5A7A}});
        // Serves the atlases from memory under their archive names. The lambda holds this fixture,
        // so TearDown() has to take the reader away before the fixture is gone.
        g.setArchiveReader([this](const char* name, std::vector<uint8_t>* bytes) {
            auto it = files_.find(name);
            if (it == files_.end()) return false;
            *bytes = it->second;
            return true;
        });
        setUiTextureCache(&TextureManager::instance());
        const std::string table =
            "UI_TEXTURE {\n DDS {\n  2 \"data/ui/t2.bmp\"\n  3 \"data/ui/t3.bmp\"\n  9 \"data/ui/t9.bmp\"\n "
            "}\n}\n";
        // The paths in the table must match the keys of files_ exactly, or the reader finds no
        // atlas for that texture number.
        ASSERT_TRUE(UITexCollector::instance().parse(table.data(), table.size()));
        g.clearColor_ = 0xFF101010u;
        g.clearAll();
    }
    void TearDown() override {
        UITexCollector::instance().clear();
        // Textures and fonts are released before the device, and the window goes last because the
        // device was created on it.
        releaseTextureCaches();
        setUiTextureCache(nullptr);
        ScreenServices::install(nullptr);
        Vantrel::GDevice::instance().setArchiveReader(nullptr);
        Vantrel::FontManager::instance().releaseFonts();
        Vantrel::GDevice::instance().release();
        if (window_) SDL_DestroyWindow(window_);
    }

    // Returns a w x h cut of the back buffer as packed RGB bytes, top row first. The rectangle
    // must lie within the window, as nothing is clipped here.
    std::vector<uint8_t> grabRgb(int x0, int y0, int w, int h) {
        Platform::GfxDevice* d = Vantrel::GDevice::instance().getDevice();
        Platform::GfxSurface *back = nullptr, *image = nullptr;
        d->getBackBuffer(&back);
        d->createImageSurface(KEY_PICTURE_W, KEY_PICTURE_H, Platform::FMT_A8R8G8B8, &image);
        // An ASSERT would not compile here, since it returns without a value and this function
        // returns a vector.
        EXPECT_EQ(Platform::GFX_OK, d->copyRects(back, nullptr, 0, image, nullptr));
        Platform::GfxLockedRect lr;
        image->lockRect(&lr, nullptr, Platform::LOCK_READONLY);
        std::vector<uint8_t> rgb(static_cast<size_t>(w * h * 3));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // The pitch counts bytes and may be larger than the width times four, so the row
                // is found on a byte pointer before the cast to pixels.
                const uint32_t p = reinterpret_cast<const uint32_t*>(static_cast<uint8_t*>(lr.bits) +
                                                                     (y0 + y) * lr.pitch)[x0 + x];
                uint8_t* o = &rgb[static_cast<size_t>((y * w + x) * 3)];
                // In A8R8G8B8 red sits in bits 16 to 23 and blue in the lowest eight; alpha is
                // dropped.
                o[0] = static_cast<uint8_t>(p >> 16);
                o[1] = static_cast<uint8_t>(p >> 8);
                o[2] = static_cast<uint8_t>(p);
            }
        image->unlockRect();
        back->release();
        image->release();
        return rgb;
    }

    SDL_Window* window_ = nullptr;
    screentest::RecordingServices services_;
    std::map<std::string, std::vector<uint8_t>> files_;
};

}  // namespace

// At most 1% of the pixels may differ by more than 24 in a channel: font hinting and filtering vary a
// little between drivers, while a missing caption, a moved row or a wrong atlas cut changes far more.
TEST_F(KeyHelpPictureTest, ThePanelWithItsKoreanCaptions) {
    KeyBackSetup panel(GamePanel::uiAtlas(3), KeyBackSetup::X, KeyBackSetup::Y, KeyBackSetup::WIDTH,
                       KeyBackSetup::HEIGHT, 0, 0, true);
    panel.createChildren();
    // The highest entry stands for the whole set: without it the panel was not fully built, and
    // comparing pictures would say little.
    ASSERT_NE(panel.entryButton(45), nullptr);
    Vantrel::FontManager::instance().begin();
    for (int i = 0; i < 8; ++i) panel.draw();  // past the fade-in
    Vantrel::FontManager::instance().end();

    const int w = KeyBackSetup::WIDTH, h = KeyBackSetup::HEIGHT;
    const std::vector<uint8_t> rgb = grabRgb(KeyBackSetup::X, KeyBackSetup::Y, w, h);
    const std::string path = std::string(ZERATH_SOURCE_DIR) + "/tests/imbrel/screen/reference/key_help.png";
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    // With the variable set, the test writes its own picture and returns before comparing, so such
    // a run proves nothing about the drawing.
    if (std::getenv("ZERATH_WRITE_REFERENCE")) {
        image.width = static_cast<png_uint_32>(w);
        image.height = static_cast<png_uint_32>(h);
        image.format = PNG_FORMAT_RGB;
        ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr)) << path;
        return;
    }
    ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str())) << path;
    // The begin call fills the header fields from the file. The format is replaced before the
    // buffer is sized, because both PNG_IMAGE_SIZE and the finishing read go by it.
    image.format = PNG_FORMAT_RGB;
    // Equal sizes make both buffers w * h * 3 bytes long, which the loop below relies on when it
    // uses one index for both.
    ASSERT_EQ(static_cast<png_uint_32>(w), image.width);
    ASSERT_EQ(static_cast<png_uint_32>(h), image.height);
    std::vector<uint8_t> want(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, want.data(), 0, nullptr));
    int off = 0;
    // Counts pixels, not channels: a pixel that is off in all three still adds one.
    for (size_t i = 0; i < rgb.size(); i += 3) {
        bool differs = false;
        for (size_t c = 0; c < 3; ++c) differs |= std::abs(int{rgb[i + c]} - int{want[i + c]}) > 24;
        off += differs;
    }
    EXPECT_LE(off, w * h / 100);
}
