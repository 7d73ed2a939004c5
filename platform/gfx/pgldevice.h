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

// Whether an OpenGL renderer name (GL_RENDERER) is one of the drivers that rasterise on the
// processor. Null counts as hardware: nothing is known of it.
bool isSoftwareRenderer(const char* renderer);
// Whether the device is an OpenGL device on such a renderer (false for any other device and null).
bool rendersInSoftware(GfxDevice* device);

}  // namespace Platform
