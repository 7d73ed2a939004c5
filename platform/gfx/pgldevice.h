#pragma once
// The display device over OpenGL (compatibility profile) on an SDL window.
#include <memory>

#include "platform/gfx/pgfxdevice.h"

struct SDL_Window;

namespace Platform {

// Creates the device and its OpenGL context on `window`, which must have been created with
// SDL_WINDOW_OPENGL. The calling thread becomes the device's thread: drawing and every call that is
// not resource creation happen there. Null on failure, with the reason in *result when given.
std::unique_ptr<GfxDevice> createGLDevice(SDL_Window* window, const GfxPresentParameters& params,
                                          GfxResult* result = nullptr);

}  // namespace Platform
