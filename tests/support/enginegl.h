#pragma once
// The engine's display device on a hidden window for the OpenGL tests of the game's layers, the
// pictures they read back, and committed reference pictures to hold them against. The engine's own
// device link (Application's default) draws their frames; a test needs no link of its own.
#include <SDL.h>
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engineglwindow.h"
#include "platform/gfx/pgfxdevice.h"
#include "tools/mkdata/imagewriter.h"
#include "vantrel/runtime/vgdevice.h"

namespace enginegl {

namespace detail {
inline std::vector<uint32_t> readSurface(Platform::GfxSurface* s, int w, int h) {
    std::vector<uint32_t> out(size_t(w) * size_t(h));
    Platform::GfxLockedRect locked;
    if (Platform::gfxSucceeded(s->lockRect(&locked, nullptr, Platform::LOCK_READONLY))) {
        for (int y = 0; y < h; ++y)
            std::memcpy(&out[size_t(y) * size_t(w)], static_cast<uint8_t*>(locked.bits) + y * locked.pitch,
                        size_t(w) * 4);
        s->unlockRect();
    }
    return out;
}
}  // namespace detail

// The last presented picture of w x h pixels of a device, rows top down, A8R8G8B8.
inline std::vector<uint32_t> frontPicture(Platform::GfxDevice* device, int w, int h) {
    Platform::GfxSurface* s = nullptr;
    EXPECT_EQ(device->createImageSurface(uint32_t(w), uint32_t(h), Platform::FMT_A8R8G8B8, &s),
              Platform::GFX_OK);
    if (!s) return std::vector<uint32_t>(size_t(w) * size_t(h));
    EXPECT_EQ(device->getFrontBuffer(s), Platform::GFX_OK);
    std::vector<uint32_t> out = detail::readSurface(s, w, h);
    s->release();
    return out;
}

// The same of the engine's display device.
inline std::vector<uint32_t> frontPicture(int w, int h) {
    return frontPicture(Vantrel::GDevice::instance().getDevice(), w, h);
}

// What is being drawn (the back buffer), w x h, rows top down, A8R8G8B8.
inline std::vector<uint32_t> backPicture(int w, int h) {
    Platform::GfxDevice* device = Vantrel::GDevice::instance().getDevice();
    Platform::GfxSurface *back = nullptr, *image = nullptr;
    device->getBackBuffer(&back);
    device->createImageSurface(uint32_t(w), uint32_t(h), Platform::FMT_A8R8G8B8, &image);
    if (!back || !image) {
        ADD_FAILURE() << "no back buffer to read";
        if (back) back->release();
        if (image) image->release();
        return std::vector<uint32_t>(size_t(w) * size_t(h));
    }
    EXPECT_EQ(Platform::GFX_OK, device->copyRects(back, nullptr, 0, image, nullptr));
    std::vector<uint32_t> out = detail::readSurface(image, w, h);
    back->release();
    image->release();
    return out;
}

struct FillRect {
    int x, y, w, h;
    uint32_t rgb;
};

namespace detail {
inline uint32_t flatColourAt(uint32_t background, const std::vector<FillRect>& rects, int x, int y) {
    uint32_t colour = background;
    for (const FillRect& r : rects)
        if (x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h) colour = r.rgb;
    return colour;
}
}  // namespace detail

// A size x size 24-bit BMP in one colour with rectangles of others painted over it, the last on top:
// a stand-in for an archive's atlas, cut by the screens at known places.
inline std::vector<uint8_t> flatBmp(int size, uint32_t background, const std::vector<FillRect>& rects) {
    return MkData::bmp24(size, size, [&](int x, int y) {
        return 0xFF000000u | detail::flatColourAt(background, rects, x, y);
    });
}

// The same as the pixels of a texture, rows top down, where the colours are A8R8G8B8: a rectangle
// may be translucent.
inline std::vector<uint32_t> flatPixels(int size, uint32_t background, const std::vector<FillRect>& rects) {
    std::vector<uint32_t> pixels(size_t(size) * size_t(size));
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            pixels[size_t(y) * size_t(size) + size_t(x)] = detail::flatColourAt(background, rects, x, y);
    return pixels;
}

// The rectangle (x0, y0, w, h) of a picture `pictureW` wide as RGB bytes.
inline std::vector<uint8_t> rgbOf(const std::vector<uint32_t>& picture, int pictureW, int x0, int y0, int w,
                                  int h) {
    std::vector<uint8_t> rgb(size_t(w) * size_t(h) * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t p = picture[size_t(y0 + y) * size_t(pictureW) + size_t(x0 + x)];
            uint8_t* o = &rgb[(size_t(y) * size_t(w) + size_t(x)) * 3];
            o[0] = uint8_t(p >> 16);
            o[1] = uint8_t(p >> 8);
            o[2] = uint8_t(p);
        }
    return rgb;
}

// A PNG of the whole picture, kept for a look when a probe fails.
inline bool writePng(const std::string& path, const std::vector<uint32_t>& argb, int w, int h) {
    const std::vector<uint8_t> rgb = rgbOf(argb, w, 0, 0, w, h);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(w);
    image.height = png_uint_32(h);
    image.format = PNG_FORMAT_RGB;
    return png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
}

// The rectangle of the picture against the committed PNG at `reference`: at most `share` of the
// pixels may differ by more than `tolerance` in a channel (font hinting and filtering vary a little
// between drivers). ZERATH_WRITE_REFERENCE=1 writes the reference anew instead.
inline void expectReference(const std::string& reference, const std::vector<uint32_t>& picture, int pictureW,
                            int x0, int y0, int w, int h, int tolerance = 24, double share = 0.01) {
    const std::vector<uint8_t> rgb = rgbOf(picture, pictureW, x0, y0, w, h);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (std::getenv("ZERATH_WRITE_REFERENCE")) {
        image.width = png_uint_32(w);
        image.height = png_uint_32(h);
        image.format = PNG_FORMAT_RGB;
        ASSERT_TRUE(png_image_write_to_file(&image, reference.c_str(), 0, rgb.data(), 0, nullptr))
            << reference;
        return;
    }
    ASSERT_TRUE(png_image_begin_read_from_file(&image, reference.c_str())) << reference;
    image.format = PNG_FORMAT_RGB;
    ASSERT_EQ(png_uint_32(w), image.width) << reference;
    ASSERT_EQ(png_uint_32(h), image.height) << reference;
    std::vector<uint8_t> want(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, want.data(), 0, nullptr)) << reference;
    size_t off = 0;
    for (size_t i = 0; i < rgb.size(); i += 3) {
        bool differs = false;
        for (size_t c = 0; c < 3; ++c) differs |= std::abs(int{rgb[i + c]} - int{want[i + c]}) > tolerance;
        off += differs;
    }
    EXPECT_LE(double(off), double(w) * double(h) * share) << reference << ": " << off << " pixels differ";
}

}  // namespace enginegl
