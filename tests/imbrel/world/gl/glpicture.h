#pragma once
// The pictures of the world's OpenGL tests: the last presented frame read back, and a PNG of it kept
// in the test's temporary folder for a look when a probe fails (never compared).
#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gfx/pgfxdevice.h"

namespace glpicture {

// The last presented picture of w x h pixels, rows top down, A8R8G8B8.
inline std::vector<uint32_t> frontPicture(Platform::GfxDevice* device, int w, int h) {
    std::vector<uint32_t> out(size_t(w) * size_t(h));
    Platform::GfxSurface* s = nullptr;
    EXPECT_EQ(device->createImageSurface(uint32_t(w), uint32_t(h), Platform::FMT_A8R8G8B8, &s),
              Platform::GFX_OK);
    if (!s) return out;
    EXPECT_EQ(device->getFrontBuffer(s), Platform::GFX_OK);
    Platform::GfxLockedRect locked;
    if (Platform::gfxSucceeded(s->lockRect(&locked, nullptr, Platform::LOCK_READONLY))) {
        for (int y = 0; y < h; ++y)
            std::memcpy(&out[size_t(y) * size_t(w)], static_cast<uint8_t*>(locked.bits) + y * locked.pitch,
                        size_t(w) * 4);
        s->unlockRect();
    }
    s->release();
    return out;
}

inline bool writePng(const std::string& path, const std::vector<uint32_t>& argb, int w, int h) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    png_structp p = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(p);
    if (setjmp(png_jmpbuf(p))) {
        png_destroy_write_struct(&p, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(p, f);
    png_set_IHDR(p, info, uint32_t(w), uint32_t(h), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(p, info);
    std::vector<uint8_t> row(size_t(w) * 3);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint32_t c = argb[size_t(y) * size_t(w) + size_t(x)];
            row[size_t(x) * 3] = (c >> 16) & 0xFF;
            row[size_t(x) * 3 + 1] = (c >> 8) & 0xFF;
            row[size_t(x) * 3 + 2] = c & 0xFF;
        }
        png_write_row(p, row.data());
    }
    png_write_end(p, nullptr);
    png_destroy_write_struct(&p, &info);
    std::fclose(f);
    return true;
}

}  // namespace glpicture
