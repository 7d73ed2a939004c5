#pragma once
// The engine's display device on a hidden window and flat textures for whatever it loads, without
// GoogleTest: the OpenGL tests (through enginegl.h) and the benchmarks share them.
#include <SDL.h>

#include <cstdint>
#include <functional>
#include <string>

#include "platform/gfx/pgfxdevice.h"
#include "vantrel/render/vtexture.h"
#include "vantrel/runtime/vapplication.h"
#include "vantrel/runtime/vgdevice.h"

namespace enginegl {

class Window {
public:
    Window() = default;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;
    ~Window() { close(); }

    // A hidden window of w x h with the engine's device made on it at that size, without waiting
    // for the vertical blank. False when there is no display or the device cannot be made.
    // Another test of the program may have put a recording device behind the engine: the default
    // factory (OpenGL) is asked for here.
    bool open(const char* title, int w, int h) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
        window_ = SDL_CreateWindow(title, 0, 0, w, h, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (window_ == nullptr) return false;
        Vantrel::GDevice& g = Vantrel::GDevice::instance();
        savedWidth_ = g.width_;
        savedHeight_ = g.height_;
        sized_ = true;
        g.width_ = static_cast<uint32_t>(w);
        g.height_ = static_cast<uint32_t>(h);
        g.waitForVSync_ = false;
        g.setDeviceFactory(nullptr);
        Vantrel::Application::instance().setDevice(nullptr);
        created_ = g.create(false, window_);
        return created_;
    }
    // The device released before its window goes and the engine's size as it was. Safe to call
    // twice. The video subsystem stays up: closing the display unloads the GL driver, and its leaks
    // then lose their names.
    void close() {
        Vantrel::GDevice& g = Vantrel::GDevice::instance();
        if (created_) g.release();
        created_ = false;
        if (sized_) {
            g.width_ = savedWidth_;
            g.height_ = savedHeight_;
        }
        sized_ = false;
        if (window_) SDL_DestroyWindow(window_);
        window_ = nullptr;
    }
    SDL_Window* sdl() const { return window_; }

private:
    SDL_Window* window_ = nullptr;
    bool created_ = false;
    bool sized_ = false;
    uint32_t savedWidth_ = 0, savedHeight_ = 0;
};

// Every texture the engine's texture manager loads is 4 x 4 of the one colour `colourOf` gives its
// name. Tests set the loader back to null.
inline void loadFlatTextures(std::function<uint32_t(const std::string& name)> colourOf) {
    Vantrel::GHTexManager::instance().setLoader(
        [colourOf = std::move(colourOf)](const std::string& name, uint32_t, const Vantrel::GHTexLoadOptions&,
                                         Platform::GfxTexture** out) {
            Platform::GfxDevice* d = Vantrel::GDevice::instance().getDevice();
            if (Platform::gfxFailed(
                    d->createTexture(4, 4, 1, 0, Platform::FMT_A8R8G8B8, Platform::POOL_MANAGED, out)))
                return false;
            const uint32_t argb = colourOf(name);
            Platform::GfxLockedRect locked;
            (*out)->lockRect(0, &locked, nullptr, 0);
            for (int y = 0; y < 4; ++y) {
                auto* row =
                    reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.bits) + y * locked.pitch);
                for (int x = 0; x < 4; ++x) row[x] = argb;
            }
            (*out)->unlockRect(0);
            return true;
        });
}

// The same in one colour for every name (opaque white: lit geometry shows its shading against the
// clear colour).
inline void loadFlatTextures(uint32_t argb = 0xFFFFFFFFu) {
    loadFlatTextures([argb](const std::string&) { return argb; });
}

}  // namespace enginegl
