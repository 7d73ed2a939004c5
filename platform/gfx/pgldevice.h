#pragma once
// The display device over OpenGL (compatibility profile) on an SDL window.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/gfx/pgfxdevice.h"

struct SDL_Window;

namespace Platform {

// How the device chooses its GLSL programs. Each draw is shaded by a program specialised for the
// states it reads, compiled on the first draw that needs it; the general program, which reads every
// choice from uniforms, draws when specialisation is off, past `programLimit` programs, and for good
// for a state key whose program failed to build.
struct GLDeviceOptions {
    bool specialisedPrograms = true;
    size_t programLimit = 256;
    // Bytes of the buffer that draws from the caller's memory are written into one after another
    // (the indices' buffer takes a quarter); a draw of more than a quarter of it takes a buffer of
    // its own.
    size_t streamRingBytes = 4u << 20;
    // Whether that buffer is mapped for good where the driver has buffer storage (each draw's data
    // then a copy, with no call), or given each draw's data by a call.
    bool mappedStreams = true;
    // Edits the source of each specialised program before it is compiled (a test's way to make one
    // fail); none by default.
    std::function<void(std::string& vertex, std::string& fragment)> editSpecialisedSource;
};

// Creates the device and its OpenGL context on `window`, which must have been created with
// SDL_WINDOW_OPENGL. The calling thread becomes the device's thread: drawing and every call that is
// not resource creation happen there. Null on failure, with the reason in *result when given.
std::unique_ptr<GfxDevice> createGLDevice(SDL_Window* window, const GfxPresentParameters& params,
                                          GfxResult* result = nullptr, const GLDeviceOptions& options = {});

// The device's programs so far: specialised programs built and failed, draws by each kind.
struct GLProgramCounts {
    size_t specialised = 0, failed = 0;
    uint64_t specialisedDraws = 0, generalDraws = 0;
};
// Zero for any device that is not an OpenGL device.
GLProgramCounts glProgramCounts(GfxDevice* device);

// Whether an OpenGL renderer name (GL_RENDERER) is one of the drivers that rasterise on the
// processor. Null counts as hardware: nothing is known of it.
bool isSoftwareRenderer(const char* renderer);
// Whether the device is an OpenGL device on such a renderer (false for any other device and null).
bool rendersInSoftware(GfxDevice* device);

}  // namespace Platform
