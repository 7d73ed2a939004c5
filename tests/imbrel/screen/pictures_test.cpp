// The notice popup, the exit dialog and the stand cursor drawn by the OpenGL device in a hidden
// window and compared with committed pictures. ZERATH_WRITE_REFERENCE=1 writes the pictures anew.
#include <SDL.h>
#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "imbrel/data/tablecore.h"
#include "imbrel/screen/cursormanager.h"
#include "imbrel/screen/exitpanel.h"
#include "imbrel/screen/noticepanels.h"
#include "screenfixture.h"
#include "tools/mkdata/mkdata_lib.h"
#include "vantrel/gui/vfontmanager.h"
#include "vantrel/runtime/vgdevice.h"

namespace {

constexpr int PICTURE_W = 1024, PICTURE_H = 768;

class PictureTest : public ::testing::Test {
protected:
    void SetUp() override {
        SDL_InitSubSystem(SDL_INIT_VIDEO);
        window_ =
            SDL_CreateWindow("screen", 0, 0, PICTURE_W, PICTURE_H, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        ASSERT_NE(nullptr, window_);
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
        setTableFileSource([table](const std::string& path, std::vector<uint8_t>& bytes) {
            if (path != "data/script/errorinfo.zerath") return false;
            bytes = table;
            return true;
        });
        atlas_ = makeAtlas();
        Vantrel::GDevice::instance().clearColor_ = 0xFF203040u;
        Vantrel::GDevice::instance().clearAll();
    }
    void TearDown() override {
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
        std::vector<uint32_t> px(1024 * 1024, 0xFF000000u);
        auto fill = [&px](int x0, int y0, int w, int h, uint32_t c) {
            for (int y = y0; y < y0 + h; ++y)
                for (int x = x0; x < x0 + w; ++x) px[static_cast<size_t>(y * 1024 + x)] = c;
        };
        fill(318, 647, 340, 190, 0xE0303848u);
        fill(320, 649, 336, 4, 0xFFC0A060u);
        fill(302, 860, 113, 40, 0xFF3060A0u);
        fill(302, 900, 113, 40, 0xFFA03030u);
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

    std::vector<uint32_t> grab() {
        Platform::GfxDevice* d = Vantrel::GDevice::instance().getDevice();
        Platform::GfxSurface *back = nullptr, *image = nullptr;
        d->getBackBuffer(&back);
        d->createImageSurface(PICTURE_W, PICTURE_H, Platform::FMT_A8R8G8B8, &image);
        EXPECT_EQ(Platform::GFX_OK, d->copyRects(back, nullptr, 0, image, nullptr));
        Platform::GfxLockedRect lr;
        image->lockRect(&lr, nullptr, Platform::LOCK_READONLY);
        std::vector<uint32_t> out(static_cast<size_t>(PICTURE_W * PICTURE_H));
        for (int y = 0; y < PICTURE_H; ++y)
            for (int x = 0; x < PICTURE_W; ++x)
                out[static_cast<size_t>(y * PICTURE_W + x)] =
                    reinterpret_cast<const uint32_t*>(static_cast<uint8_t*>(lr.bits) + y * lr.pitch)[x];
        image->unlockRect();
        back->release();
        image->release();
        return out;
    }

    // The rectangle of the back buffer against reference/<name>.png: at most 1% of the pixels may
    // differ by more than 24 in a channel (font hinting and filtering vary a little between drivers).
    void expectPicture(const std::string& name, int x0, int y0, int w, int h) {
        std::vector<uint32_t> all = grab();
        std::vector<uint8_t> rgb(static_cast<size_t>(w * h * 3));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint32_t p = all[static_cast<size_t>((y0 + y) * PICTURE_W + x0 + x)];
                uint8_t* o = &rgb[static_cast<size_t>((y * w + x) * 3)];
                o[0] = static_cast<uint8_t>(p >> 16);
                o[1] = static_cast<uint8_t>(p >> 8);
                o[2] = static_cast<uint8_t>(p);
            }
        const std::string path =
            std::string(ZERATH_SOURCE_DIR) + "/tests/imbrel/screen/reference/" + name + ".png";
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        if (std::getenv("ZERATH_WRITE_REFERENCE")) {
            image.width = static_cast<png_uint_32>(w);
            image.height = static_cast<png_uint_32>(h);
            image.format = PNG_FORMAT_RGB;
            ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr)) << path;
            return;
        }
        ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str())) << path;
        image.format = PNG_FORMAT_RGB;
        ASSERT_EQ(static_cast<png_uint_32>(w), image.width);
        ASSERT_EQ(static_cast<png_uint_32>(h), image.height);
        std::vector<uint8_t> want(PNG_IMAGE_SIZE(image));
        ASSERT_TRUE(png_image_finish_read(&image, nullptr, want.data(), 0, nullptr));
        int off = 0;
        for (size_t i = 0; i < rgb.size(); i += 3) {
            bool differs = false;
            for (size_t c = 0; c < 3; ++c) differs |= std::abs(int{rgb[i + c]} - int{want[i + c]}) > 24;
            off += differs;
        }
        EXPECT_LE(off, w * h / 100) << name;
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
