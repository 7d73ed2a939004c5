#pragma once
// A hidden SDL window with the OpenGL device on it, and reading pixels back through the device.
#include <SDL.h>
#include <gtest/gtest.h>

#include <memory>

#include "platform/gfx/pgfxmemory.h"
#include "platform/gfx/pgldevice.h"

namespace gfxtest {

struct Rgb {
    int r, g, b;
};

inline std::ostream& operator<<(std::ostream& o, const Rgb& c) {
    return o << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

// Each channel within `tol` of the expected one.
inline ::testing::AssertionResult near(const Rgb& got, const Rgb& want, int tol = 2) {
    if (std::abs(got.r - want.r) <= tol && std::abs(got.g - want.g) <= tol && std::abs(got.b - want.b) <= tol)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << got << ", want " << want;
}

class GLWindow {
public:
    explicit GLWindow(int w = 64, int h = 64, const Platform::GLDeviceOptions& options = {}) : w_(w), h_(h) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return;
        window_ = SDL_CreateWindow("gfx test", 0, 0, w, h, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!window_) return;
        Platform::GfxPresentParameters p;
        p.backBufferWidth = uint32_t(w);
        p.backBufferHeight = uint32_t(h);
        p.waitForVSync = false;
        device_ = Platform::createGLDevice(window_, p, &result_, options);
    }
    ~GLWindow() {
        device_.reset();
        if (window_) SDL_DestroyWindow(window_);
        // video stays up: closing the display unloads the GL driver, and its leaks then lose their names
    }
    Platform::GfxDevice* device() { return device_.get(); }
    SDL_Window* window() { return window_; }
    Platform::GfxResult result() const { return result_; }

    // A pixel of what is being drawn (the back buffer), copied through copyRects.
    Rgb backPixel(int x, int y) {
        Platform::GfxSurface* back = nullptr;
        Platform::GfxSurface* image = nullptr;
        device_->getBackBuffer(&back);
        device_->createImageSurface(uint32_t(w_), uint32_t(h_), Platform::FMT_A8R8G8B8, &image);
        EXPECT_EQ(Platform::GFX_OK, device_->copyRects(back, nullptr, 0, image, nullptr));
        Rgb c = pixelOf(image, x, y);
        back->release();
        image->release();
        return c;
    }
    // A pixel of the last presented picture.
    Rgb frontPixel(int x, int y) {
        Platform::GfxSurface* image = nullptr;
        device_->createImageSurface(uint32_t(w_), uint32_t(h_), Platform::FMT_A8R8G8B8, &image);
        EXPECT_EQ(Platform::GFX_OK, device_->getFrontBuffer(image));
        Rgb c = pixelOf(image, x, y);
        image->release();
        return c;
    }

    static Rgb pixelOf(Platform::GfxSurface* s, int x, int y) {
        Platform::GfxLockedRect lr;
        s->lockRect(&lr, nullptr, Platform::LOCK_READONLY);
        uint32_t v =
            *reinterpret_cast<const uint32_t*>(static_cast<uint8_t*>(lr.bits) + y * lr.pitch + x * 4);
        s->unlockRect();
        return {int((v >> 16) & 0xFF), int((v >> 8) & 0xFF), int(v & 0xFF)};
    }

private:
    int w_, h_;
    SDL_Window* window_ = nullptr;
    std::unique_ptr<Platform::GfxDevice> device_;
    Platform::GfxResult result_ = Platform::GFXERR_NOTAVAILABLE;
};

// A 1 x 1 texture of one colour; the caller releases it.
inline Platform::GfxTexture* oneColourTexture(Platform::GfxDevice* d, uint32_t argb) {
    Platform::GfxTexture* t = nullptr;
    EXPECT_EQ(Platform::GFX_OK,
              d->createTexture(1, 1, 1, 0, Platform::FMT_A8R8G8B8, Platform::POOL_MANAGED, &t));
    if (!t) return nullptr;
    Platform::GfxLockedRect lr;
    t->lockRect(0, &lr, nullptr, 0);
    *static_cast<uint32_t*>(lr.bits) = argb;
    t->unlockRect(0);
    return t;
}

// Left-handed perspective with unit x and y scale, near 1, far 100: depth 0 at the near plane.
inline Platform::GfxMatrix perspective() {
    Platform::GfxMatrix m{};
    const float zn = 1.0f, zf = 100.0f, q = zf / (zf - zn);
    m.m[0][0] = 1.0f;
    m.m[1][1] = 1.0f;
    m.m[2][2] = q;
    m.m[2][3] = 1.0f;
    m.m[3][2] = -q * zn;
    return m;
}

}  // namespace gfxtest
