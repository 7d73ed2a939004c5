#pragma once
// What the benchmarks share: the demo content set packed once, an OpenGL device on a hidden window
// (standalone, or as the engine's device), the recording device as the engine's device, the start
// and end of a drawn frame, and the skip of a benchmark whose set-up failed. Without a display the
// OpenGL ones stay unready.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "../tests/support/engineglwindow.h"
#include "platform/gfx/pgfxdevice.h"
#include "platform/gfx/pgldevice.h"
#include "platform/gfx/precordingdevice.h"
#include "tools/mkdata/mkdata_lib.h"
#include "tools/vfs/vfs_lib.h"
#include "vantrel/runtime/vgdevice.h"

// Reports `why` and returns false when the set-up is not ready.
inline bool benchReady(benchmark::State& state, bool ready, const char* why) {
    if (!ready) state.SkipWithError(why);
    return ready;
}

// The demo content set built from its sources and packed as the client opens it, in a folder of this
// run (`name` tells the runs apart) removed at the end; `ok` false, with a line, on failure.
struct BenchDemoArchive {
    std::filesystem::path dir;
    bool ok = false;
    explicit BenchDemoArchive(const char* name) {
        dir = std::filesystem::temp_directory_path() /
              ("bench_" + std::string(name) + "_" + std::to_string(getpid()));
        std::string error;
        ok = MkData::buildFolder(std::string(ZERATH_SOURCE_DIR) + "/tools/mkdata/demo",
                                 (dir / "src").string(), &error) &&
             VfsTool::pack((dir / "src").string(), (dir / "out").string(), &error);
        if (!ok) std::fprintf(stderr, "bench: demo content: %s\n", error.c_str());
    }
    ~BenchDemoArchive() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    // The folder the archive reader opens.
    std::string folder() const { return (dir / "out").string(); }
    BenchDemoArchive(const BenchDemoArchive&) = delete;
    BenchDemoArchive& operator=(const BenchDemoArchive&) = delete;
};

// A hidden window with the OpenGL device on it, not the engine's; `device` stays null without a
// display.
struct BenchGlWindow {
    SDL_Window* window = nullptr;
    std::unique_ptr<Platform::GfxDevice> device;
    SDL_GLContext context = nullptr;  // the device's, made current again when windows take turns

    explicit BenchGlWindow(int width = 800, int height = 600, const Platform::GLDeviceOptions& options = {}) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return;
        window = SDL_CreateWindow("bench", 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!window) return;
        Platform::GfxPresentParameters p;
        p.backBufferWidth = static_cast<uint32_t>(width);
        p.backBufferHeight = static_cast<uint32_t>(height);
        p.waitForVSync = false;
        Platform::GfxResult result = Platform::GFXERR_NOTAVAILABLE;
        device = Platform::createGLDevice(window, p, &result, options);
        if (device) context = SDL_GL_GetCurrentContext();
    }
    ~BenchGlWindow() {
        device.reset();
        if (window) SDL_DestroyWindow(window);
    }
    BenchGlWindow(const BenchGlWindow&) = delete;
    BenchGlWindow& operator=(const BenchGlWindow&) = delete;
    void use() { SDL_GL_MakeCurrent(window, context); }
};

// A window whose OpenGL device only clears and presents: between the two, a program written by hand
// draws into the device's target on the window's own context, with its own vertex array, buffer and
// texture, touching no state the device's clear or present rely on (masks and scissor). The
// attributes are bound to locations 0, 1, ... in the order given. `error` tells a program that did
// not build.
struct BenchHandWindow {
    BenchGlWindow window;
    GLuint program = 0, vao = 0, vbo = 0, texture = 0;
    std::string error;

    BenchHandWindow(int width, int height, const char* vertex, const char* fragment,
                    std::initializer_list<const char*> attributes)
        : window(width, height) {
        if (!window.device) return;
        GLuint shaders[2] = {glCreateShader(GL_VERTEX_SHADER), glCreateShader(GL_FRAGMENT_SHADER)};
        const char* sources[2] = {vertex, fragment};
        program = glCreateProgram();
        for (int i = 0; i < 2; ++i) {
            glShaderSource(shaders[i], 1, &sources[i], nullptr);
            glCompileShader(shaders[i]);
            GLint ok = 0;
            glGetShaderiv(shaders[i], GL_COMPILE_STATUS, &ok);
            if (!ok) {
                char info[512] = {};
                glGetShaderInfoLog(shaders[i], sizeof info, nullptr, info);
                error = info;
            }
            glAttachShader(program, shaders[i]);
        }
        GLuint location = 0;
        for (const char* name : attributes) glBindAttribLocation(program, location++, name);
        glLinkProgram(program);
        GLint linked = 0;
        glGetProgramiv(program, GL_LINK_STATUS, &linked);
        if (!linked && error.empty()) error = "link failed";
        for (GLuint sh : shaders) glDeleteShader(sh);
        glGenVertexArrays(1, &vao);
        glGenBuffers(1, &vbo);
    }
    ~BenchHandWindow() {
        if (!window.context) return;
        use();
        glDeleteProgram(program);
        glDeleteVertexArrays(1, &vao);
        glDeleteBuffers(1, &vbo);
        glDeleteTextures(1, &texture);
    }
    BenchHandWindow(const BenchHandWindow&) = delete;
    BenchHandWindow& operator=(const BenchHandWindow&) = delete;
    bool ready() const { return window.context && error.empty(); }
    void use() { window.use(); }
    // One attribute of a vertex: its components, their type (unsigned bytes read as normalised
    // colours) and its offset in the vertex.
    struct Attribute {
        GLint size;
        GLenum type;
        size_t offset;
    };
    // Points the program's attributes, in the order of the constructor's names, at the vertex buffer
    // (vertices `stride` bytes apart) in the window's vertex array.
    void pointAttributes(GLsizei stride, std::initializer_list<Attribute> attributes) {
        glBindVertexArray(vao);
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
        GLuint location = 0;
        for (const Attribute& a : attributes) {
            glVertexAttribPointer(location, a.size, a.type, a.type == GL_UNSIGNED_BYTE ? GL_TRUE : GL_FALSE,
                                  stride, reinterpret_cast<const void*>(a.offset));
            glEnableVertexAttribArray(location++);
        }
        glBindVertexArray(0);
    }
    // Makes `texture` from rows of A8R8G8B8 texels, sampled as the device samples by default
    // (nearest, repeated, one level), and leaves it bound on the active unit.
    void makeTexture(int width, int height, const std::vector<uint32_t>& argb) {
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                     argb.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    }
    // Sets a float uniform of one to four components of the program, which must be current.
    template <class... F>
    void uniform(const char* name, F... v) {
        const GLfloat f[] = {GLfloat(v)...};
        const GLint l = glGetUniformLocation(program, name);
        if constexpr (sizeof...(F) == 1)
            glUniform1f(l, f[0]);
        else if constexpr (sizeof...(F) == 2)
            glUniform2fv(l, 1, f);
        else if constexpr (sizeof...(F) == 3)
            glUniform3fv(l, 1, f);
        else
            glUniform4fv(l, 1, f);
    }
};

// The engine's device (OpenGL) on a hidden window of the given size, vertical sync off; released
// with the window. Whatever holds device resources goes first.
struct BenchEngineWindow {
    enginegl::Window window;
    bool ready = false;

    BenchEngineWindow(int width, int height) : ready(window.open("bench", width, height)) {}
    Platform::GfxDevice* device() const { return Vantrel::GDevice::instance().getDevice(); }
};

// A recording device of the given size (or one derived from it, made from the same two values) as
// the engine's device, no window needed; null when the engine refused it.
template <class Recorder = Platform::RecordingDevice>
Recorder* benchRecordingEngineDevice(uint32_t width = 1024, uint32_t height = 768) {
    Recorder* made = nullptr;
    Vantrel::GDevice& device = Vantrel::GDevice::instance();
    device.setDeviceFactory(
        [&made, width, height](SDL_Window*, const Platform::GfxPresentParameters&, Platform::GfxResult* r) {
            auto recorder = std::make_unique<Recorder>(width, height);
            made = recorder.get();
            *r = Platform::GFX_OK;
            return std::unique_ptr<Platform::GfxDevice>(std::move(recorder));
        });
    const bool created = device.create(false, nullptr);
    device.setDeviceFactory(nullptr);
    return created ? made : nullptr;
}

// Clears target and depth, begins the scene and sets the identity world and view with `projection`,
// lighting off and no culling: each benchmark sets the states of what it draws after this.
inline void benchFrameStart(Platform::GfxDevice* d, const Platform::GfxMatrix& projection,
                            uint32_t clearColour = 0xFF203040u) {
    using namespace Platform;
    d->clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, clearColour, 1.0f, 0);
    d->beginScene();
    d->setTransform(TS_WORLD, GfxMatrix::identity());
    d->setTransform(TS_VIEW, GfxMatrix::identity());
    d->setTransform(TS_PROJECTION, projection);
    d->setRenderState(RS_LIGHTING, 0);
    d->setRenderState(RS_CULLMODE, CULL_NONE);
}

inline void benchFrameEnd(Platform::GfxDevice* d) {
    d->endScene();
    d->present();
}

// A parallel projection: x scaled by `sx`, screen y taken from world y and z by `yFromY` and
// `yFromZ`, depth from world y and z by `zFromY` and `zFromZ`, then moved by (tx, ty, tz).
inline Platform::GfxMatrix benchParallelProjection(float sx, float yFromY, float yFromZ, float zFromY,
                                                   float zFromZ, float tx, float ty, float tz) {
    Platform::GfxMatrix m{};
    m.m[0][0] = sx;
    m.m[1][1] = yFromY;
    m.m[2][1] = yFromZ;
    m.m[1][2] = zFromY;
    m.m[2][2] = zFromZ;
    m.m[3][0] = tx;
    m.m[3][1] = ty;
    m.m[3][2] = tz;
    m.m[3][3] = 1.0f;
    return m;
}

// Frames a second of wall time: llvmpipe rasterises on its own threads.
inline void benchCountFrames(benchmark::State& state) {
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// The plain baseline beside a draw: copying as many bytes as the draw writes a frame, once an
// iteration.
inline void benchPlainMemcpy(benchmark::State& state, size_t bytes) {
    std::vector<uint8_t> from(bytes, 7), to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
