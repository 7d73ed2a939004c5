#pragma once
// A hidden 800 x 600 window with the OpenGL device on it, for the benchmarks that draw on Mesa;
// `device` stays null without a display.
#include <SDL.h>

#include <memory>

#include "platform/gfx/pgldevice.h"

struct BenchGlWindow {
    SDL_Window* window = nullptr;
    std::unique_ptr<Platform::GfxDevice> device;

    BenchGlWindow() {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return;
        window = SDL_CreateWindow("bench", 0, 0, 800, 600, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!window) return;
        Platform::GfxPresentParameters p;
        p.backBufferWidth = 800;
        p.backBufferHeight = 600;
        p.waitForVSync = false;
        Platform::GfxResult result = Platform::GFXERR_NOTAVAILABLE;
        device = Platform::createGLDevice(window, p, &result);
    }
    ~BenchGlWindow() {
        device.reset();
        if (window) SDL_DestroyWindow(window);
    }
    BenchGlWindow(const BenchGlWindow&) = delete;
    BenchGlWindow& operator=(const BenchGlWindow&) = delete;
};
