#include "platform/gfx/pgldevice.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

#include "platform/gfx/pgfxsignature.h"
#include "platform/gfx/pgfxstate.h"
#include "platform/gfx/pglprogram.h"
#include "platform/gfx/pglprogramkey.h"
#include "platform/gfx/pglstatecache.h"
#include "platform/gfx/pimageload.h"
#include "tovask/tlog.h"

namespace Platform {

namespace {

void gfxLog(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void gfxLog(const char* fmt, ...) {
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    Tovask::logWrite("gfx", Tovask::LOG_ERROR, buf,
                     n < 0 ? 0 : (n < int(sizeof buf) ? n : int(sizeof buf) - 1));
}

// GL names whose resources were dropped, possibly on another thread; deleted by the device's
// thread, which owns the context.
struct DeleteQueue {
    std::mutex lock;
    std::vector<GLuint> textures, buffers, renderbuffers;
};

struct GLTextureData : GfxBackendData {
    std::shared_ptr<DeleteQueue> queue;
    GLuint name = 0;
    uint64_t version = 0;
    // sampler settings last applied to this texture
    GLint minFilter = -1, magFilter = -1, wrapS = -1, wrapT = -1;
    uint32_t border = 0;
    float anisotropy = 0.0f;
    ~GLTextureData() override {
        std::lock_guard<std::mutex> hold(queue->lock);
        queue->textures.push_back(name);
    }
};

struct GLRenderbufferData : GfxBackendData {
    std::shared_ptr<DeleteQueue> queue;
    GLuint name = 0;
    ~GLRenderbufferData() override {
        std::lock_guard<std::mutex> hold(queue->lock);
        queue->renderbuffers.push_back(name);
    }
};

struct GLBufferData : GfxBackendData {
    std::shared_ptr<DeleteQueue> queue;
    GLuint name = 0;
    uint64_t version = 0;
    ~GLBufferData() override {
        std::lock_guard<std::mutex> hold(queue->lock);
        queue->buffers.push_back(name);
    }
};

}  // namespace

bool isSoftwareRenderer(const char* renderer) {
    if (!renderer) return false;
    const std::string name(renderer);
    for (const char* software : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer", "lavapipe"})
        if (name.find(software) != std::string::npos) return true;
    return false;
}

namespace {

struct GLFormat {
    GLint internal;
    GLenum format, type;
    bool compressed;
};

bool mapFormat(uint32_t format, GLFormat* f) {
    switch (format) {
        case FMT_A8R8G8B8:
            *f = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, false};
            return true;
        case FMT_X8R8G8B8:
            *f = {GL_RGB8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, false};
            return true;
        case FMT_R8G8B8:
            *f = {GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE, false};
            return true;
        case FMT_R5G6B5:
            *f = {GL_RGB8, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, false};
            return true;
        case FMT_X1R5G5B5:
            *f = {GL_RGB8, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, false};
            return true;
        case FMT_A1R5G5B5:
            *f = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, false};
            return true;
        case FMT_A4R4G4B4:
            *f = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, false};
            return true;
        case FMT_X4R4G4B4:
            *f = {GL_RGB8, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, false};
            return true;
        case FMT_L8:
            *f = {GL_LUMINANCE8, GL_LUMINANCE, GL_UNSIGNED_BYTE, false};
            return true;
        case FMT_A8:
            *f = {GL_ALPHA8, GL_ALPHA, GL_UNSIGNED_BYTE, false};
            return true;
        case FMT_A8L8:
            *f = {GL_LUMINANCE8_ALPHA8, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, false};
            return true;
        case FMT_DXT1:
            *f = {GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0, true};
            return true;
        case FMT_DXT2:  // premultiplied colour; sampled like DXT3
        case FMT_DXT3:
            *f = {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, true};
            return true;
        case FMT_DXT4:
        case FMT_DXT5:
            *f = {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, true};
            return true;
        default:
            return false;
    }
}

GLenum mapCompare(uint32_t f) {
    static const GLenum m[] = {GL_NEVER,   GL_NEVER,    GL_LESS,   GL_EQUAL, GL_LEQUAL,
                               GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
    return f <= 8 ? m[f] : GL_ALWAYS;
}

GLenum mapBlend(uint32_t b) {
    switch (b) {
        case BLEND_ZERO:
            return GL_ZERO;
        case BLEND_ONE:
            return GL_ONE;
        case BLEND_SRCCOLOR:
            return GL_SRC_COLOR;
        case BLEND_INVSRCCOLOR:
            return GL_ONE_MINUS_SRC_COLOR;
        case BLEND_SRCALPHA:
        case BLEND_BOTHSRCALPHA:
            return GL_SRC_ALPHA;
        case BLEND_INVSRCALPHA:
        case BLEND_BOTHINVSRCALPHA:
            return GL_ONE_MINUS_SRC_ALPHA;
        case BLEND_DESTALPHA:
            return GL_DST_ALPHA;
        case BLEND_INVDESTALPHA:
            return GL_ONE_MINUS_DST_ALPHA;
        case BLEND_DESTCOLOR:
            return GL_DST_COLOR;
        case BLEND_INVDESTCOLOR:
            return GL_ONE_MINUS_DST_COLOR;
        case BLEND_SRCALPHASAT:
            return GL_SRC_ALPHA_SATURATE;
        default:
            return GL_ONE;
    }
}

GLenum mapStencilOp(uint32_t op) {
    static const GLenum m[] = {GL_KEEP, GL_KEEP,   GL_ZERO,      GL_REPLACE,  GL_INCR,
                               GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
    return op <= 8 ? m[op] : GL_KEEP;
}

GLenum mapPrimitive(uint32_t type) {
    switch (type) {
        case PT_POINTLIST:
            return GL_POINTS;
        case PT_LINELIST:
            return GL_LINES;
        case PT_LINESTRIP:
            return GL_LINE_STRIP;
        case PT_TRIANGLELIST:
            return GL_TRIANGLES;
        case PT_TRIANGLESTRIP:
            return GL_TRIANGLE_STRIP;
        default:
            return GL_TRIANGLE_FAN;
    }
}

GLint mapWrap(uint32_t a) {
    switch (a) {
        case TADDRESS_MIRROR:
            return GL_MIRRORED_REPEAT;
        case TADDRESS_CLAMP:
            return GL_CLAMP_TO_EDGE;
        case TADDRESS_BORDER:
            return GL_CLAMP_TO_BORDER;
        default:
            return GL_REPEAT;
    }
}

GfxMatrix multiply(const GfxMatrix& a, const GfxMatrix& b) {
    GfxMatrix r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float s = 0;
            for (int k = 0; k < 4; ++k) s += a.m[i][k] * b.m[k][j];
            r.m[i][j] = s;
        }
    return r;
}

// The 3 x 3 that carries normals for the row-vector matrix m: the inverse transpose of its upper
// 3 x 3, laid out for GLSL's column-major upload.
void normalMatrix(const GfxMatrix& m, float out[9]) {
    const float a = m.m[0][0], b = m.m[0][1], c = m.m[0][2];
    const float d = m.m[1][0], e = m.m[1][1], f = m.m[1][2];
    const float g = m.m[2][0], h = m.m[2][1], i = m.m[2][2];
    float det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
    float inv = std::fabs(det) > 1e-20f ? 1.0f / det : 0.0f;
    // inverse (row-major) of [[a b c][d e f][g h i]]
    float r[3][3] = {{(e * i - f * h) * inv, (c * h - b * i) * inv, (b * f - c * e) * inv},
                     {(f * g - d * i) * inv, (a * i - c * g) * inv, (c * d - a * f) * inv},
                     {(d * h - e * g) * inv, (b * g - a * h) * inv, (a * e - b * d) * inv}};
    // n' = n x (inverse)^T; uploaded untransposed, GLSL's M * n is n x M with M = inverse^T, whose
    // element [row][col] is inverse[col][row].
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) out[row * 3 + col] = r[col][row];
}

void colorOf(uint32_t argb, float out[4]) {
    out[0] = float((argb >> 16) & 0xFF) / 255.0f;
    out[1] = float((argb >> 8) & 0xFF) / 255.0f;
    out[2] = float(argb & 0xFF) / 255.0f;
    out[3] = float(argb >> 24) / 255.0f;
}

enum Attrib { A_POS = 0, A_NORMAL, A_PSIZE, A_DIFFUSE, A_SPECULAR, A_TEX0 };

// One vertex format (flexible format and stride) as drawn: its layout, worked out once, and its
// vertex array object, which keeps the format's attribute sources between draws.
struct GLVertexFormat {
    GfxVertexLayout layout;
    GLuint vao = 0;
    GLStateCache::VertexArray state;
};

// Vertices or indices drawn from the caller's memory, written one after another into one buffer
// object instead of each filling a buffer of its own. Pieces start at a multiple of their alignment,
// so that vertices of one stride are found by their index; a piece that does not fit before the end
// is written at the start. A piece of more than a quarter of the buffer fills a buffer of its own
// instead: with pieces of megabytes the ring would wrap every frame or two, and on Mesa's software
// rasteriser orphaning it that often made a frame of one 2 MB draw take twice as long.
//
// Where the driver has buffer storage, the buffer is mapped for good and a piece is a copy, with no
// call: a glBufferSubData per draw held back Mesa's software rasteriser more than the draws' own
// cost. Fences set as the writing passes the middle and the end keep a half from being written over
// before the draws that read it on the lap before are done. Without buffer storage each piece is
// given by glBufferSubData, and a wrap orphans the buffer (it gets new storage; the draws already
// made keep reading the old).
struct GLStreamRing {
    GLenum target = GL_ARRAY_BUFFER;
    GLuint name = 0, large = 0;
    size_t size = 0, head = 0;
    uint8_t* mapped = nullptr;
    GLsync passedMiddle = nullptr, passedEnd = nullptr;

    void make(GLenum bufferTarget, size_t bytes, bool map, GLStateCache& gl) {
        target = bufferTarget;
        size = std::max<size_t>(bytes, 64);
        head = 0;
        glGenBuffers(1, &large);
        glGenBuffers(1, &name);
        gl.bindBuffer(target, name);
        if (map) {
            const GLbitfield flags = GL_MAP_WRITE_BIT | GL_MAP_PERSISTENT_BIT | GL_MAP_COHERENT_BIT;
            glBufferStorage(target, GLsizeiptr(size), nullptr, flags);
            mapped = static_cast<uint8_t*>(glMapBufferRange(target, 0, GLsizeiptr(size), flags));
            if (mapped) return;
            // storage that cannot be mapped cannot be given again either: a buffer of the other kind
            gl.forgetBuffers({name});
            glDeleteBuffers(1, &name);
            glGenBuffers(1, &name);
            gl.bindBuffer(target, name);
        }
        glBufferData(target, GLsizeiptr(size), nullptr, GL_STREAM_DRAW);
    }
    void release() {
        for (GLsync f : {passedMiddle, passedEnd})
            if (f) glDeleteSync(f);
        glDeleteBuffers(1, &name);
        glDeleteBuffers(1, &large);
    }
    // Writes `bytes` of `data` and returns their offset in the buffer that holds them, which is left
    // bound.
    size_t put(GLStateCache& gl, const void* data, size_t bytes, size_t align) {
        if (bytes > size / 4) {
            gl.bindBuffer(target, large);
            glBufferData(target, GLsizeiptr(bytes), data, GL_STREAM_DRAW);
            return 0;
        }
        gl.bindBuffer(target, name);
        size_t offset = (head + align - 1) / align * align;
        const bool wraps = offset + bytes > size;
        if (wraps) offset = 0;
        if (mapped) {
            const size_t middle = size / 2;
            if (wraps) {
                pass(passedEnd);
                waitFor(passedMiddle);
            } else if (head <= middle && offset + bytes > middle) {
                pass(passedMiddle);
                waitFor(passedEnd);
            }
            std::memcpy(mapped + offset, data, bytes);
        } else {
            if (wraps) glBufferData(target, GLsizeiptr(size), nullptr, GL_STREAM_DRAW);
            glBufferSubData(target, GLintptr(offset), GLsizeiptr(bytes), data);
        }
        head = offset + bytes;
        return offset;
    }

private:
    static void pass(GLsync& fence) {
        if (fence) glDeleteSync(fence);
        fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    }
    static void waitFor(GLsync fence) {
        if (!fence) return;
        while (glClientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT, 100000000) == GL_TIMEOUT_EXPIRED) {
        }
    }
};

class GLDevice : public GfxStateDevice {
public:
    GLDevice(SDL_Window* window, const GfxPresentParameters& params, const GLDeviceOptions& options)
        : window_(window), options_(options) {
        params_ = params;
        queue_ = std::make_shared<DeleteQueue>();
        thread_ = std::this_thread::get_id();
        SDL_AddEventWatch(&GLDevice::watchWindow, this);
    }
    ~GLDevice() override;
    GfxResult init();

    GfxResult testCooperativeLevel() override;
    GfxResult reset(const GfxPresentParameters& params) override;
    GfxResult beginScene() override;
    GfxResult endScene() override;
    GfxResult clear(uint32_t count, const GfxRect* rects, uint32_t flags, uint32_t color, float z,
                    uint32_t stencil) override;
    GfxResult present() override;
    void setRecordOnly(bool on) override { recordOnly_ = on; }
    bool frameChanged() override { return frameChanged_; }
    const GfxCaps& getCaps() override { return caps_; }
    bool software() const { return software_; }
    const GLProgramCounts& programCounts() const { return counts_; }
    // A state that changed marks what reads it: the program key, the OpenGL states made from render
    // states, the texture stages, and the group of uniforms made from it. A state set to what it
    // holds marks nothing. The other kinds the state device marks itself (takeStateChanges).
    GfxResult setRenderState(uint32_t state, uint32_t value) override {
        if (state < RS_COUNT && renderStates_[state] != value) {
            keyStale_ = rasterDirty_ = true;
            touch(G_RENDER_VALUES);
        }
        return GfxStateDevice::setRenderState(state, value);
    }
    GfxResult setTextureStageState(uint32_t stage, uint32_t type, uint32_t value) override {
        if (stage < GFX_MAX_STAGES && type < TSS_COUNT && stageStates_[stage][type] != value)
            keyStale_ = stagesDirty_ = true;
        return GfxStateDevice::setTextureStageState(stage, type, value);
    }
    GfxResult setTexture(uint32_t stage, GfxBaseTexture* texture) override {
        if (stage < GFX_MAX_STAGES && textures_[stage] != texture) stagesDirty_ = true;
        return GfxStateDevice::setTexture(stage, texture);
    }
    uint32_t getAvailableTextureMem() override { return videoMemory_; }
    uint32_t getDisplayFormat() override { return FMT_X8R8G8B8; }
    bool checkTextureFormat(uint32_t format) override {
        GLFormat f;
        return mapFormat(format, &f);
    }
    bool checkFullScreenFormat(uint32_t format) override {
        // The picture is always drawn in 32 bits and scaled to the window; a 16-bit mode is drawn the
        // same way.
        return format == FMT_X8R8G8B8 || format == FMT_A8R8G8B8 || format == FMT_R5G6B5 ||
               format == FMT_X1R5G5B5;
    }
    bool checkDepthStencilMatch(uint32_t, uint32_t depthFormat) override {
        return depthFormat == FMT_D16 || depthFormat == FMT_D24S8 || depthFormat == FMT_D24X8 ||
               depthFormat == FMT_D15S1;
    }

    GfxResult drawPrimitive(uint32_t type, uint32_t startVertex, uint32_t primitiveCount) override;
    GfxResult drawIndexedPrimitive(uint32_t type, uint32_t minIndex, uint32_t vertexCount,
                                   uint32_t startIndex, uint32_t primitiveCount) override;
    GfxResult drawPrimitiveUP(uint32_t type, uint32_t primitiveCount, const void* vertices,
                              uint32_t stride) override;
    GfxResult drawIndexedPrimitiveUP(uint32_t type, uint32_t minIndex, uint32_t vertexCount,
                                     uint32_t primitiveCount, const void* indices, uint32_t indexFormat,
                                     const void* vertices, uint32_t stride) override;

    GfxResult createRenderTarget(uint32_t width, uint32_t height, uint32_t format, bool lockable,
                                 GfxSurface** out) override;
    GfxResult createDepthStencilSurface(uint32_t width, uint32_t height, uint32_t format,
                                        GfxSurface** out) override;
    GfxResult getBackBuffer(GfxSurface** out) override;
    GfxResult getRenderTarget(GfxSurface** out) override;
    GfxResult getDepthStencilSurface(GfxSurface** out) override;
    GfxResult setRenderTarget(GfxSurface* target, GfxSurface* depth) override;
    GfxResult copyRects(GfxSurface* source, const GfxRect* rects, uint32_t count, GfxSurface* dest,
                        const GfxPoint* points) override;
    GfxResult getFrontBuffer(GfxSurface* dest) override;

private:
    bool onThread() const { return std::this_thread::get_id() == thread_; }
    // Minimising loses the device; coming back from it, or a new size, needs one reset.
    static int watchWindow(void* self, SDL_Event* e);
    bool minimised() const {
        return minimised_.load() || (SDL_GetWindowFlags(window_) & SDL_WINDOW_MINIMIZED) != 0;
    }
    bool makeBuffers();
    void releaseBuffers();
    void drainDeletes();
    GLuint textureName(MemTexture* t);
    void applySampler(GLTextureData* d, uint32_t stage, uint32_t levels);
    // Colour texture (and its level) or depth renderbuffer of a surface.
    bool surfaceTexture(MemSurface* s, GLuint* name, GLint* level);
    GLuint surfaceRenderbuffer(MemSurface* s);
    bool bindTarget();
    void readSurface(MemSurface* s, const GfxRect& r, uint32_t* argb);
    GLuint bufferName(MemBuffer* b, std::unique_ptr<GfxBackendData>& slot, GLenum target);
    // Sends what a draw reads that changed since the last draw: target, OpenGL states, vertex format
    // and sources (`base` bytes into the bound array buffer), textures, program and uniforms.
    bool prepareDraw(uint32_t type, const uint8_t* base, uint32_t stride);
    GLVertexFormat& vertexFormat(uint32_t stride);
    void bindStage(uint32_t stage);
    void bindStages();
    // The selectors of a draw of `type` with the vertex layout `lay` under the current states.
    GLSelectors selectorsFor(uint32_t type, const GfxVertexLayout& lay) const;
    // The program for a draw; `shape` packs what the key reads beside the render, stage and light
    // states. The selectors are worked out again only when one of those may have changed.
    GLProgram& programFor(uint32_t type, const GfxVertexLayout& lay, uint32_t shape);
    GLProgram* chooseProgram(const GLSelectors& selectors, bool* specialised);
    // Gives `p` every group of uniforms whose state changed since it was last given.
    void giveUniforms(GLProgram& p);
    void giveLights(GLProgram& p);
    void touch(GLUniformGroup g) { versions_[g] = ++lastVersion_; }
    // Marks what reads the transforms, viewport, material and lights that changed since the last draw.
    void takeStateChanges();
    void touchAll() {
        for (int g = 0; g < G_COUNT; ++g) touch(GLUniformGroup(g));
        keyStale_ = rasterDirty_ = stagesDirty_ = true;
    }
    void applyState();
    // Record-only and drawing into the back buffer: the call is signed, not drawn.
    bool skipDrawing() const { return recordOnly_ && target_ == backBuffer_; }
    // Signs a draw: its kind, every state it reads, the contents of its textures and buffers.
    void signDraw(uint32_t call, uint32_t type, uint32_t primitiveCount);
    // Signs what a draw reads of a buffer, `size` bytes from `offset`. A dynamic buffer is refilled as
    // often as every frame, each refill a new version even when it writes the bytes the buffer held
    // (a figure standing still, the sky with the clock stopped), and one buffer may be filled and
    // drawn by several users in turn: it is signed by those bytes, so that an equal refill keeps the
    // frame unchanged. Any other buffer is signed by its version, which changes only when rewritten.
    void signBuffer(const MemBuffer& buffer, uint64_t offset, uint64_t size);
    // A picture read back from the device within a frame drawn record-only may be stale: such a frame
    // never passes for unchanged.
    void spoilSignature() { signature_.mix(++spoils_); }

    SDL_Window* window_;
    SDL_GLContext context_ = nullptr;
    std::thread::id thread_;
    std::shared_ptr<DeleteQueue> queue_;
    GfxCaps caps_{};
    bool software_ = false;
    uint32_t videoMemory_ = 256u << 20;
    bool s3tc_ = false;
    GLProgram programs_[2];  // the general program: smooth, flat
    GLDeviceOptions options_;
    // Specialised programs by key; null for a key whose program failed to build.
    std::unordered_map<GLProgramKey, std::unique_ptr<GLProgram>, GLProgramKeyHash> special_;
    GLProgram* current_ = nullptr;  // the program of the last draw, and whether it is specialised
    bool currentSpecialised_ = false;
    bool keyStale_ = true;       // a render, stage or light state changed since the key was made
    uint32_t programShape_ = 0;  // vertex format, sampling stages and point primitives it was chosen for
    GLSelectors selectors_;      // those the program was chosen by
    GLProgramCounts counts_;
    // What changed since the last draw: render states (the OpenGL states made from them), texture
    // stages (bindings and samplers), and the version of each group of uniforms.
    bool rasterDirty_ = true, stagesDirty_ = true;
    uint32_t sampled_ = 0;  // stages that sample a texture, one bit each
    std::array<uint64_t, G_COUNT> versions_{};
    uint64_t lastVersion_ = 0;
    // Vertex formats by flexible format and stride; the last one drawn, and the array buffer and
    // offset its sources were last pointed at.
    std::unordered_map<uint64_t, std::unique_ptr<GLVertexFormat>> formats_;
    GLVertexFormat* format_ = nullptr;
    uint64_t formatKey_ = ~0ull;
    GLuint sourceBuffer_ = 0;
    uintptr_t sourceBase_ = 0;
    bool baseVertexDraws_ = false;  // glDrawElementsBaseVertex: indices move without moving sources
    GLStreamRing vertexRing_, indexRing_;
    GLuint fbo_ = 0, readFbo_ = 0;
    bool fboBound_ = false;              // the draw framebuffer is fbo_
    MemSurface* backBuffer_ = nullptr;   // colour
    MemSurface* depthBuffer_ = nullptr;  // auto depth-stencil
    MemSurface* frontBuffer_ = nullptr;  // last presented picture
    MemSurface* target_ = nullptr;
    MemSurface* depth_ = nullptr;
    bool targetDirty_ = true;
    uint32_t targetWidth_ = 0, targetHeight_ = 0;
    std::atomic<bool> minimised_{false}, needsReset_{false};
    bool lost_ = false;
    int drawableW_ = 0, drawableH_ = 0;
    // The frame's signature so far and that of the picture on screen (0: none known, as after a
    // reset or when the window was uncovered).
    GLStateCache gl_;
    GfxSignature signature_;
    uint64_t shown_ = 0;
    uint64_t spoils_ = 0;
    bool recordOnly_ = false;
    bool frameChanged_ = true;
    std::atomic<bool> exposed_{false};
};

uint64_t contentVersion(GfxBaseTexture* t) {
    if (!t) return 0;
    auto* m = dynamic_cast<MemTexture*>(t);
    return m ? m->version() : uint64_t(reinterpret_cast<uintptr_t>(t));
}

// A surface as a render target: a texture's level is known by its texture (a level's surface object
// is made anew on every request), a standalone surface by itself.
void signSurface(GfxSignature& s, MemSurface* surface) {
    if (!surface) {
        s.mix(0);
    } else if (surface->texture()) {
        s.mix(surface->texture()->version());
        s.mix(surface->level());
    } else {
        s.mix(surface->version());
    }
}

GfxResult GLDevice::init() {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    context_ = SDL_GL_CreateContext(window_);
    if (!context_) {
        gfxLog("OpenGL context: %s", SDL_GetError());
        return GFXERR_NOTAVAILABLE;
    }
    SDL_GL_MakeCurrent(window_, context_);
    if (epoxy_gl_version() < 30) {
        gfxLog("OpenGL 3.0 or later needed, have %d", epoxy_gl_version());
        return GFXERR_NOTAVAILABLE;
    }

    for (int flat = 0; flat < 2; ++flat) {
        std::string error;
        if (!buildGLProgram(programs_[flat], flat != 0, {}, nullptr, gl_, &error)) {
            gfxLog("general %s", error.c_str());
            return GFXERR_NOTAVAILABLE;
        }
    }

    GLint maxTex = 2048;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTex);
    GLfloat pointRange[2] = {1, 64};
    glGetFloatv(GL_ALIASED_POINT_SIZE_RANGE, pointRange);
    caps_.maxTextureWidth = caps_.maxTextureHeight = uint32_t(maxTex);
    caps_.maxPointSize = pointRange[1];
    caps_.maxActiveLights = GFX_MAX_LIGHTS;
    caps_.maxTextureBlendStages = GFX_BLEND_STAGES;
    caps_.maxSimultaneousTextures = GFX_BLEND_STAGES;
    caps_.maxPrimitiveCount = 0xFFFFFF;
    caps_.maxVertexIndex = 0xFFFFFF;
    caps_.textureCaps = 0;  // any size, no powers of two needed
    software_ = isSoftwareRenderer(reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    // A rasteriser on the processor decodes a compressed block again for every texel it samples (four
    // or eight of them a pixel with mipmaps), which made compressed terrain and models cost a fifth of
    // a world frame; decoded once here they sample as plain pixels. Its textures are in main memory
    // either way, so the larger copy costs no video memory.
    s3tc_ = !software_ && epoxy_has_gl_extension("GL_EXT_texture_compression_s3tc");
    if (epoxy_has_gl_extension("GL_NVX_gpu_memory_info")) {
        GLint kb = 0;
        glGetIntegerv(0x9048, &kb);  // total available memory, kilobytes
        if (kb > 0) videoMemory_ = uint32_t(kb) * 1024u;
    }

    glGenFramebuffers(1, &fbo_);
    glGenFramebuffers(1, &readFbo_);
    const bool mapStreams = options_.mappedStreams &&
                            (epoxy_gl_version() >= 44 || epoxy_has_gl_extension("GL_ARB_buffer_storage"));
    vertexRing_.make(GL_ARRAY_BUFFER, options_.streamRingBytes, mapStreams, gl_);
    indexRing_.make(GL_ELEMENT_ARRAY_BUFFER, options_.streamRingBytes / 4, mapStreams, gl_);
    baseVertexDraws_ = epoxy_gl_version() >= 32 || epoxy_has_gl_extension("GL_ARB_draw_elements_base_vertex");
    // The front face is the one wound clockwise on screen; rows run top down in every target, which
    // OpenGL sees as counter-clockwise.
    glFrontFace(GL_CCW);
    glEnable(GL_PROGRAM_POINT_SIZE);
    glEnable(GL_POINT_SPRITE);
    glPointParameteri(GL_POINT_SPRITE_COORD_ORIGIN, GL_LOWER_LEFT);
    if (epoxy_gl_version() >= 32 || epoxy_has_gl_extension("GL_ARB_provoking_vertex"))
        glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    if (!makeBuffers()) return GFXERR_OUTOFVIDEOMEMORY;
    resetState();
    touchAll();
    SDL_GL_SetSwapInterval(params_.waitForVSync ? 1 : 0);
    return GFX_OK;
}

GLProgram& GLDevice::programFor(uint32_t type, const GfxVertexLayout& lay, uint32_t shape) {
    // The program is chosen again only when a state its key reads may have changed.
    if (keyStale_ || shape != programShape_ || !current_) {
        keyStale_ = false;
        programShape_ = shape;
        selectors_ = selectorsFor(type, lay);
        current_ = chooseProgram(selectors_, &currentSpecialised_);
        touch(G_SELECTORS);
    }
    ++(currentSpecialised_ ? counts_.specialisedDraws : counts_.generalDraws);
    return *current_;
}

GLProgram* GLDevice::chooseProgram(const GLSelectors& selectors, bool* specialised) {
    *specialised = false;
    GLProgram* general = &programs_[selectors.flat ? 1 : 0];
    if (!options_.specialisedPrograms) return general;
    const GLProgramKey key = makeProgramKey(selectors);
    if (!key.valid) return general;
    auto it = special_.find(key);
    if (it == special_.end()) {
        if (counts_.specialised >= options_.programLimit) return general;
        auto made = std::make_unique<GLProgram>();
        std::string error;
        if (buildGLProgram(*made, selectors.flat, programDefines(key), options_.editSpecialisedSource, gl_,
                           &error)) {
            ++counts_.specialised;
        } else {
            // the key draws with the general program from now on
            gfxLog("specialised %s", error.c_str());
            ++counts_.failed;
            made.reset();
        }
        it = special_.emplace(key, std::move(made)).first;
    }
    if (!it->second) return general;
    *specialised = true;
    return it->second.get();
}

int GLDevice::watchWindow(void* self, SDL_Event* e) {
    auto* d = static_cast<GLDevice*>(self);
    if (e->type != SDL_WINDOWEVENT || e->window.windowID != SDL_GetWindowID(d->window_)) return 0;
    switch (e->window.event) {
        case SDL_WINDOWEVENT_MINIMIZED:
            d->minimised_ = true;
            break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_SHOWN:
            if (d->minimised_.exchange(false)) d->needsReset_ = true;
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            d->needsReset_ = true;
            break;
        case SDL_WINDOWEVENT_EXPOSED:
            // What the window showed may be gone: the next frame is drawn whatever it holds.
            d->exposed_ = true;
            break;
        default:
            break;
    }
    return 0;
}

GLDevice::~GLDevice() {
    SDL_DelEventWatch(&GLDevice::watchWindow, this);
    if (context_) SDL_GL_MakeCurrent(window_, context_);
    for (auto& t : textures_) gfxRelease(t);
    gfxRelease(stream_);
    gfxRelease(indices_);
    releaseBuffers();
    if (context_) {
        drainDeletes();
        for (auto& p : programs_)
            if (p.program) glDeleteProgram(p.program);
        for (auto& [key, p] : special_)
            if (p) glDeleteProgram(p->program);
        for (auto& [key, f] : formats_) glDeleteVertexArrays(1, &f->vao);
        glDeleteFramebuffers(1, &fbo_);
        glDeleteFramebuffers(1, &readFbo_);
        vertexRing_.release();
        indexRing_.release();
        SDL_GL_DeleteContext(context_);
    }
}

bool GLDevice::makeBuffers() {
    releaseBuffers();
    SDL_GL_GetDrawableSize(window_, &drawableW_, &drawableH_);
    uint32_t w = params_.backBufferWidth ? params_.backBufferWidth : uint32_t(drawableW_);
    uint32_t h = params_.backBufferHeight ? params_.backBufferHeight : uint32_t(drawableH_);
    if (w == 0 || h == 0) w = h = 1;
    backBufferWidth_ = w;
    backBufferHeight_ = h;
    backBuffer_ = new MemSurface(w, h, FMT_A8R8G8B8, USAGE_RENDERTARGET, POOL_DEFAULT);
    frontBuffer_ = new MemSurface(w, h, FMT_A8R8G8B8, USAGE_RENDERTARGET, POOL_DEFAULT);
    depthBuffer_ = new MemSurface(w, h, FMT_D24S8, USAGE_DEPTHSTENCIL, POOL_DEFAULT);
    GLuint name;
    GLint level;
    if (!surfaceTexture(backBuffer_, &name, &level) || !surfaceTexture(frontBuffer_, &name, &level) ||
        !surfaceRenderbuffer(depthBuffer_))
        return false;
    target_ = backBuffer_;
    target_->addRef();
    shown_ = 0;
    if (params_.enableAutoDepthStencil) {
        depth_ = depthBuffer_;
        depth_->addRef();
    }
    targetDirty_ = true;
    return true;
}

void GLDevice::releaseBuffers() {
    gfxRelease(target_);
    gfxRelease(depth_);
    gfxRelease(backBuffer_);
    gfxRelease(frontBuffer_);
    gfxRelease(depthBuffer_);
}

void GLDevice::drainDeletes() {
    std::lock_guard<std::mutex> hold(queue_->lock);
    // A deleted name may come back from the next glGen*: what the cache holds of it is forgotten, so
    // that the new object is bound and pointed at anew.
    if (!queue_->textures.empty()) {
        gl_.forgetTextures(queue_->textures);
        glDeleteTextures(GLsizei(queue_->textures.size()), queue_->textures.data());
    }
    if (!queue_->buffers.empty()) {
        gl_.forgetBuffers(queue_->buffers);
        for (auto& [key, f] : formats_) GLStateCache::forgetBuffers(f->state, queue_->buffers);
        sourceBuffer_ = ~0u;
        glDeleteBuffers(GLsizei(queue_->buffers.size()), queue_->buffers.data());
    }
    if (!queue_->renderbuffers.empty())
        glDeleteRenderbuffers(GLsizei(queue_->renderbuffers.size()), queue_->renderbuffers.data());
    queue_->textures.clear();
    queue_->buffers.clear();
    queue_->renderbuffers.clear();
}

GLuint GLDevice::textureName(MemTexture* t) {
    auto* d = static_cast<GLTextureData*>(t->backend_.get());
    // A texture shared past the device that first drew it (the models' textures, kept for the whole
    // run) gets a name of this context: the earlier one's means nothing here.
    if (!d || d->queue != queue_) {
        auto nd = std::make_unique<GLTextureData>();
        nd->queue = queue_;
        glGenTextures(1, &nd->name);
        d = nd.get();
        t->backend_ = std::move(nd);
    }
    uint64_t v = t->version();
    if (d->version == v) return d->name;
    d->version = v;
    GLFormat f;
    if (!mapFormat(t->format(), &f)) return d->name;
    glBindTexture(GL_TEXTURE_2D, d->name);
    gl_.textureBoundOutside();
    uint32_t levels = t->getLevelCount();
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, GLint(levels - 1));
    std::vector<uint32_t> scratch;
    for (uint32_t l = 0; l < levels; ++l) {
        uint32_t w = t->levelWidth(l), h = t->levelHeight(l);
        const uint8_t* bits = t->levelBits(l);
        if (f.compressed && s3tc_) {
            glCompressedTexImage2D(GL_TEXTURE_2D, GLint(l), GLenum(f.internal), GLsizei(w), GLsizei(h), 0,
                                   GLsizei(gfxLevelSize(t->format(), w, h)), bits);
        } else if (f.compressed) {
            // Decoded here (see init). The premultiplied formats are sampled as stored, as the
            // driver samples their blocks: decoded as their straight twins, their colour is kept.
            const uint32_t stored = t->format() == FMT_DXT2   ? FMT_DXT3
                                    : t->format() == FMT_DXT4 ? FMT_DXT5
                                                              : t->format();
            scratch.resize(size_t(w) * h);
            decodeDXT(stored, bits, w, h, scratch.data());
            glTexImage2D(GL_TEXTURE_2D, GLint(l), GL_RGBA8, GLsizei(w), GLsizei(h), 0, GL_BGRA,
                         GL_UNSIGNED_INT_8_8_8_8_REV, scratch.data());
        } else {
            glTexImage2D(GL_TEXTURE_2D, GLint(l), f.internal, GLsizei(w), GLsizei(h), 0, f.format, f.type,
                         bits);
        }
    }
    d->minFilter = d->magFilter = d->wrapS = d->wrapT = -1;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    return d->name;
}

void GLDevice::applySampler(GLTextureData* d, uint32_t stage, uint32_t levels) {
    const auto& st = stageStates_[stage];
    uint32_t minF = st[TSS_MINFILTER], magF = st[TSS_MAGFILTER], mipF = st[TSS_MIPFILTER];
    bool linMin = minF >= TEXF_LINEAR, linMag = magF >= TEXF_LINEAR;
    GLint minFilter;
    if (mipF == TEXF_NONE || levels <= 1)
        minFilter = linMin ? GL_LINEAR : GL_NEAREST;
    else if (mipF == TEXF_POINT)
        minFilter = linMin ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    else
        minFilter = linMin ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
    GLint magFilter = linMag ? GL_LINEAR : GL_NEAREST;
    GLint ws = mapWrap(st[TSS_ADDRESSU]), wt = mapWrap(st[TSS_ADDRESSV]);
    float aniso =
        (minF == TEXF_ANISOTROPIC || magF == TEXF_ANISOTROPIC) ? float(st[TSS_MAXANISOTROPY]) : 1.0f;
    if (minFilter != d->minFilter)
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, d->minFilter = minFilter);
    if (magFilter != d->magFilter)
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, d->magFilter = magFilter);
    if (ws != d->wrapS) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, d->wrapS = ws);
    if (wt != d->wrapT) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, d->wrapT = wt);
    if (st[TSS_BORDERCOLOR] != d->border) {
        d->border = st[TSS_BORDERCOLOR];
        float c[4];
        colorOf(d->border, c);
        glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, c);
    }
    if (aniso != d->anisotropy && epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic")) {
        d->anisotropy = aniso;
        glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, aniso < 1.0f ? 1.0f : aniso);
    }
}

bool GLDevice::surfaceTexture(MemSurface* s, GLuint* name, GLint* level) {
    if (s->texture()) {
        *name = textureName(s->texture());
        *level = GLint(s->level());
        return *name != 0;
    }
    auto* d = static_cast<GLTextureData*>(s->backend_.get());
    if (!d) {
        GLFormat f;
        if (!mapFormat(s->format(), &f) || f.compressed) return false;
        auto nd = std::make_unique<GLTextureData>();
        nd->queue = queue_;
        glGenTextures(1, &nd->name);
        glBindTexture(GL_TEXTURE_2D, nd->name);
        gl_.textureBoundOutside();
        glTexImage2D(GL_TEXTURE_2D, 0, f.internal, GLsizei(s->width()), GLsizei(s->height()), 0, f.format,
                     f.type, s->bits());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        nd->version = s->version();
        d = nd.get();
        s->backend_ = std::move(nd);
    }
    *name = d->name;
    *level = 0;
    return true;
}

GLuint GLDevice::surfaceRenderbuffer(MemSurface* s) {
    auto* d = static_cast<GLRenderbufferData*>(s->backend_.get());
    if (!d) {
        auto nd = std::make_unique<GLRenderbufferData>();
        nd->queue = queue_;
        glGenRenderbuffers(1, &nd->name);
        glBindRenderbuffer(GL_RENDERBUFFER, nd->name);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, GLsizei(s->width()),
                              GLsizei(s->height()));
        d = nd.get();
        s->backend_ = std::move(nd);
    }
    return d->name;
}

bool GLDevice::bindTarget() {
    if (!fboBound_) {
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        fboBound_ = true;
    }
    if (!targetDirty_) return true;
    GLuint name;
    GLint level;
    if (!surfaceTexture(target_, &name, &level)) return false;
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, name, level);
    GLuint rb = depth_ ? surfaceRenderbuffer(depth_) : 0;
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, rb);
    targetWidth_ = target_->width();
    targetHeight_ = target_->height();
    targetDirty_ = false;
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        gfxLog("render target incomplete");
        return false;
    }
    return true;
}

GfxResult GLDevice::testCooperativeLevel() {
    if (minimised()) {
        lost_ = true;
        return GFXERR_DEVICELOST;
    }
    if (lost_) {
        lost_ = false;
        needsReset_ = true;
    }
    int w, h;
    SDL_GL_GetDrawableSize(window_, &w, &h);
    if (w != drawableW_ || h != drawableH_) needsReset_ = true;
    return needsReset_ ? GFXERR_DEVICENOTRESET : GFX_OK;
}

GfxResult GLDevice::reset(const GfxPresentParameters& params) {
    if (!onThread()) return GFXERR_INVALIDCALL;
    if (minimised()) return GFXERR_DEVICELOST;
    params_ = params;
    if (!makeBuffers()) return GFXERR_OUTOFVIDEOMEMORY;
    resetState();
    touchAll();  // the states were put back without their setters
    SDL_GL_SetSwapInterval(params_.waitForVSync ? 1 : 0);
    needsReset_ = lost_ = false;
    return GFX_OK;
}

GfxResult GLDevice::beginScene() {
    if (!onThread()) return GFXERR_INVALIDCALL;
    drainDeletes();
    return GFX_OK;
}

GfxResult GLDevice::endScene() {
    return onThread() ? GFX_OK : GFXERR_INVALIDCALL;
}

GfxResult GLDevice::clear(uint32_t count, const GfxRect* rects, uint32_t flags, uint32_t color, float z,
                          uint32_t stencil) {
    if (!onThread()) return GFXERR_INVALIDCALL;
    signature_.mix(0xC1EA7u);
    signature_.mixBytes(&viewport_, sizeof viewport_);
    signSurface(signature_, target_);
    signature_.mix(count && rects ? count : 0);
    if (count && rects) signature_.mixBytes(rects, sizeof(GfxRect) * count);
    signature_.mix(flags);
    signature_.mix(color);
    signature_.mix(floatBits(z));
    signature_.mix(stencil);
    if (skipDrawing()) return GFX_OK;
    if (!bindTarget()) return GFXERR_INVALIDCALL;
    // the masks a clear sets are the next draw's to put back
    rasterDirty_ = true;
    GLbitfield mask = 0;
    if (flags & CLEAR_TARGET) {
        float c[4];
        colorOf(color, c);
        glClearColor(c[0], c[1], c[2], c[3]);
        gl_.colorMask(0xF);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if ((flags & CLEAR_ZBUFFER) && depth_) {
        glClearDepth(z);
        gl_.depthMask(GL_TRUE);
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if ((flags & CLEAR_STENCIL) && depth_) {
        glClearStencil(GLint(stencil));
        gl_.stencilMask(0xFFFFFFFFu);
        mask |= GL_STENCIL_BUFFER_BIT;
    }
    gl_.enable(GL_SCISSOR_TEST, true);
    // a clear covers the viewport, or the given rectangles inside it
    auto clearRect = [&](int32_t l, int32_t t, int32_t r, int32_t b) {
        l = std::max(l, int32_t(viewport_.x));
        t = std::max(t, int32_t(viewport_.y));
        r = std::min(r, int32_t(viewport_.x + viewport_.width));
        b = std::min(b, int32_t(viewport_.y + viewport_.height));
        if (r <= l || b <= t) return;
        glScissor(l, t, r - l, b - t);
        glClear(mask);
    };
    if (count == 0 || !rects)
        clearRect(0, 0, int32_t(targetWidth_), int32_t(targetHeight_));
    else
        for (uint32_t i = 0; i < count; ++i)
            clearRect(rects[i].left, rects[i].top, rects[i].right, rects[i].bottom);
    gl_.enable(GL_SCISSOR_TEST, false);
    return GFX_OK;
}

GfxResult GLDevice::present() {
    if (!onThread()) return GFXERR_INVALIDCALL;
    const uint64_t frame = signature_.value();
    signature_.reset();
    if (exposed_.exchange(false)) shown_ = 0;
    // A signature of 0 stands for "none known": the frame that happens to sign as 0 counts as new.
    frameChanged_ = shown_ == 0 || frame != shown_;
    if (minimised()) return GFXERR_DEVICELOST;
    if (recordOnly_) return GFX_OK;
    shown_ = frame;
    GLuint back, front;
    GLint level;
    if (!surfaceTexture(backBuffer_, &back, &level) || !surfaceTexture(frontBuffer_, &front, &level))
        return GFXERR_INVALIDCALL;
    uint32_t w = backBuffer_->width(), h = backBuffer_->height();
    // keep the picture for front-buffer copies
    glBindFramebuffer(GL_READ_FRAMEBUFFER, readFbo_);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, back, 0);
    fboBound_ = false;
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo_);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, front, 0);
    glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
    glBlitFramebuffer(0, 0, GLint(w), GLint(h), 0, 0, GLint(w), GLint(h), GL_COLOR_BUFFER_BIT, GL_NEAREST);
    targetDirty_ = true;
    // to the window: scaled with its aspect kept, rows flipped (row 0 is the top of the picture)
    int dw, dh;
    SDL_GL_GetDrawableSize(window_, &dw, &dh);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glDrawBuffer(GL_BACK);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    double scale = std::min(double(dw) / w, double(dh) / h);
    int ow = int(w * scale + 0.5), oh = int(h * scale + 0.5);
    int ox = (dw - ow) / 2, oy = (dh - oh) / 2;
    glBlitFramebuffer(0, 0, GLint(w), GLint(h), ox, oy + oh, ox + ow, oy, GL_COLOR_BUFFER_BIT,
                      (ow == int(w) && oh == int(h)) ? GL_NEAREST : GL_LINEAR);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    SDL_GL_SwapWindow(window_);
    drainDeletes();
    return GFX_OK;
}

GfxResult GLDevice::createRenderTarget(uint32_t width, uint32_t height, uint32_t format, bool,
                                       GfxSurface** out) {
    if (!out) return GFXERR_INVALIDCALL;
    *out = nullptr;
    GLFormat f;
    if (width == 0 || height == 0 || width > caps_.maxTextureWidth || height > caps_.maxTextureHeight ||
        !mapFormat(format, &f) || f.compressed)
        return GFXERR_INVALIDCALL;
    *out = new MemSurface(width, height, format, USAGE_RENDERTARGET, POOL_DEFAULT);
    return GFX_OK;
}

GfxResult GLDevice::createDepthStencilSurface(uint32_t width, uint32_t height, uint32_t, GfxSurface** out) {
    if (!out) return GFXERR_INVALIDCALL;
    *out = nullptr;
    if (width == 0 || height == 0 || width > caps_.maxTextureWidth || height > caps_.maxTextureHeight)
        return GFXERR_INVALIDCALL;
    *out = new MemSurface(width, height, FMT_D24S8, USAGE_DEPTHSTENCIL, POOL_DEFAULT);
    return GFX_OK;
}

GfxResult GLDevice::getBackBuffer(GfxSurface** out) {
    if (!out) return GFXERR_INVALIDCALL;
    backBuffer_->addRef();
    *out = backBuffer_;
    return GFX_OK;
}

GfxResult GLDevice::getRenderTarget(GfxSurface** out) {
    if (!out) return GFXERR_INVALIDCALL;
    target_->addRef();
    *out = target_;
    return GFX_OK;
}

GfxResult GLDevice::getDepthStencilSurface(GfxSurface** out) {
    if (!out) return GFXERR_INVALIDCALL;
    *out = depth_;
    if (!depth_) return GFXERR_NOTFOUND;
    depth_->addRef();
    return GFX_OK;
}

GfxResult GLDevice::setRenderTarget(GfxSurface* target, GfxSurface* depth) {
    if (!onThread()) return GFXERR_INVALIDCALL;
    auto* t = dynamic_cast<MemSurface*>(target);
    auto* d = dynamic_cast<MemSurface*>(depth);
    if (target && !t) return GFXERR_INVALIDCALL;
    if (depth && !d) return GFXERR_INVALIDCALL;
    if (t) {
        GfxSurfaceDesc desc;
        t->getDesc(&desc);
        if (!(desc.usage & USAGE_RENDERTARGET)) return GFXERR_INVALIDCALL;
        t->addRef();
        gfxRelease(target_);
        target_ = t;
    }
    if (d) d->addRef();
    gfxRelease(depth_);
    depth_ = d;
    targetDirty_ = true;
    const GfxViewport whole{0, 0, target_->width(), target_->height(), 0.0f, 1.0f};
    if (!sameBytes(viewport_, whole)) {
        viewport_ = whole;
        changed(STATE_VIEWPORT);
    }
    // whether depth and stencil tests run depends on the depth surface
    rasterDirty_ = true;
    return GFX_OK;
}

void GLDevice::readSurface(MemSurface* s, const GfxRect& r, uint32_t* argb) {
    GfxSurfaceDesc desc;
    s->getDesc(&desc);
    uint32_t w = uint32_t(r.right - r.left), h = uint32_t(r.bottom - r.top);
    GLuint name;
    GLint level;
    if ((desc.usage & USAGE_RENDERTARGET) && surfaceTexture(s, &name, &level)) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, readFbo_);
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, name, level);
        glReadBuffer(GL_COLOR_ATTACHMENT0);
        glReadPixels(r.left, r.top, GLsizei(w), GLsizei(h), GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, argb);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        if (s->format() == FMT_X8R8G8B8)
            for (size_t i = 0; i < size_t(w) * h; ++i) argb[i] |= 0xFF000000u;
        return;
    }
    std::vector<uint32_t> all(size_t(s->width()) * s->height());
    readLevel(s->format(), s->bits(), s->pitch(), s->width(), s->height(), all.data());
    for (uint32_t y = 0; y < h; ++y)
        std::memcpy(argb + size_t(y) * w, all.data() + size_t(r.top + y) * s->width() + r.left, w * 4);
}

GfxResult GLDevice::copyRects(GfxSurface* source, const GfxRect* rects, uint32_t count, GfxSurface* dest,
                              const GfxPoint* points) {
    if (!onThread()) return GFXERR_INVALIDCALL;
    auto* src = dynamic_cast<MemSurface*>(source);
    auto* dst = dynamic_cast<MemSurface*>(dest);
    if (!src || !dst || gfxPitch(src->format(), 1) == 0 || gfxPitch(dst->format(), 1) == 0)
        return GFXERR_INVALIDCALL;
    GfxRect whole{0, 0, int32_t(src->width()), int32_t(src->height())};
    if (!rects || count == 0) {
        rects = &whole;
        count = 1;
    }
    GfxSurfaceDesc sd, dd;
    src->getDesc(&sd);
    dst->getDesc(&dd);
    bool srcGpu = (sd.usage & USAGE_RENDERTARGET) != 0, dstGpu = (dd.usage & USAGE_RENDERTARGET) != 0;
    if ((srcGpu || dstGpu) && recordOnly_) spoilSignature();
    if (gfxIsCompressed(src->format()) != gfxIsCompressed(dst->format())) return GFXERR_INVALIDCALL;
    for (uint32_t i = 0; i < count; ++i) {
        const GfxRect& r = rects[i];
        GfxPoint to = points ? points[i] : GfxPoint{r.left, r.top};
        int32_t w = r.right - r.left, h = r.bottom - r.top;
        if (r.left < 0 || r.top < 0 || w <= 0 || h <= 0 || uint32_t(r.right) > src->width() ||
            uint32_t(r.bottom) > src->height() || to.x < 0 || to.y < 0 || uint32_t(to.x + w) > dst->width() ||
            uint32_t(to.y + h) > dst->height())
            return GFXERR_INVALIDCALL;
        if (!srcGpu && !dstGpu && src->format() == dst->format()) {
            gfxCopyRect(src->bits(), src->pitch(), dst->bits(), dst->pitch(), src->format(), r, to);
            dst->touch();
            continue;
        }
        if (gfxIsCompressed(src->format())) return GFXERR_INVALIDCALL;
        std::vector<uint32_t> argb(size_t(w) * h);
        readSurface(src, r, argb.data());
        if (dstGpu) {
            GLuint name;
            GLint level;
            if (!surfaceTexture(dst, &name, &level)) return GFXERR_INVALIDCALL;
            glBindTexture(GL_TEXTURE_2D, name);
            gl_.textureBoundOutside();
            glTexSubImage2D(GL_TEXTURE_2D, level, to.x, to.y, w, h, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                            argb.data());
        } else {
            uint8_t* base = dst->bits();
            uint32_t bpp = gfxBytesPerPixel(dst->format());
            for (int32_t y = 0; y < h; ++y)
                for (int32_t x = 0; x < w; ++x)
                    packPixel(dst->format(), argb[size_t(y) * w + x],
                              base + size_t(to.y + y) * dst->pitch() + size_t(to.x + x) * bpp);
            dst->touch();
        }
    }
    return GFX_OK;
}

GfxResult GLDevice::getFrontBuffer(GfxSurface* dest) {
    if (!onThread()) return GFXERR_INVALIDCALL;
    auto* dst = dynamic_cast<MemSurface*>(dest);
    if (!dst || dst->format() != FMT_A8R8G8B8 || dst->width() < frontBuffer_->width() ||
        dst->height() < frontBuffer_->height())
        return GFXERR_INVALIDCALL;
    GfxRect r{0, 0, int32_t(frontBuffer_->width()), int32_t(frontBuffer_->height())};
    std::vector<uint32_t> argb(size_t(r.right) * r.bottom);
    readSurface(frontBuffer_, r, argb.data());
    for (int32_t y = 0; y < r.bottom; ++y)
        std::memcpy(dst->bits() + size_t(y) * dst->pitch(), argb.data() + size_t(y) * r.right,
                    size_t(r.right) * 4);
    dst->touch();
    return GFX_OK;
}

GLuint GLDevice::bufferName(MemBuffer* b, std::unique_ptr<GfxBackendData>& slot, GLenum target) {
    auto* d = static_cast<GLBufferData*>(slot.get());
    // As for textures: a buffer kept past the device that first drew it (the skins' shared index
    // buffers) gets a name and an upload of this context.
    if (!d || d->queue != queue_) {
        auto nd = std::make_unique<GLBufferData>();
        nd->queue = queue_;
        glGenBuffers(1, &nd->name);
        d = nd.get();
        slot = std::move(nd);
    }
    gl_.bindBuffer(target, d->name);
    uint64_t v = b->version();
    if (d->version != v) {
        d->version = v;
        glBufferData(target, b->length(), b->data(), GL_DYNAMIC_DRAW);
    }
    return d->name;
}

void GLDevice::signDraw(uint32_t call, uint32_t type, uint32_t primitiveCount) {
    signature_.mix(call);
    signature_.mix(type);
    signature_.mix(primitiveCount);
    signature_.mix(stateSignature());
    signature_.mix(fvf_);
    for (uint32_t s = 0; s < GFX_BLEND_STAGES; ++s) signature_.mix(contentVersion(textures_[s]));
    signSurface(signature_, target_);
    signSurface(signature_, depth_);
}

void GLDevice::signBuffer(const MemBuffer& buffer, uint64_t offset, uint64_t size) {
    if (!buffer.dynamic()) {
        signature_.mix(buffer.version());
        return;
    }
    offset = std::min<uint64_t>(offset, buffer.length());
    size = std::min<uint64_t>(size, buffer.length() - offset);
    signature_.mixBytes(buffer.data() + offset, size_t(size));
}

void GLDevice::applyState() {
    const auto& rs = renderStates_;
    // depth
    if (rs[RS_ZENABLE] && depth_) {
        gl_.enable(GL_DEPTH_TEST, true);
        gl_.depthFunc(mapCompare(rs[RS_ZFUNC]));
        gl_.depthMask(rs[RS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);
    } else {
        gl_.enable(GL_DEPTH_TEST, false);
    }
    // blending
    if (rs[RS_ALPHABLENDENABLE]) {
        gl_.enable(GL_BLEND, true);
        uint32_t sb = rs[RS_SRCBLEND], db = rs[RS_DESTBLEND];
        if (sb == BLEND_BOTHSRCALPHA) db = BLEND_INVSRCALPHA;
        if (sb == BLEND_BOTHINVSRCALPHA) db = BLEND_SRCALPHA;
        gl_.blendFunc(mapBlend(sb), mapBlend(db));
        static const GLenum ops[] = {GL_FUNC_ADD, GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT,
                                     GL_MIN,      GL_MAX};
        gl_.blendEquation(rs[RS_BLENDOP] <= 5 ? ops[rs[RS_BLENDOP]] : GL_FUNC_ADD);
    } else {
        gl_.enable(GL_BLEND, false);
    }
    // culling (the front face is chosen once, at start)
    if (rs[RS_CULLMODE] == CULL_CCW) {
        gl_.enable(GL_CULL_FACE, true);
        gl_.cullFace(GL_BACK);
    } else if (rs[RS_CULLMODE] == CULL_CW) {
        gl_.enable(GL_CULL_FACE, true);
        gl_.cullFace(GL_FRONT);
    } else {
        gl_.enable(GL_CULL_FACE, false);
    }
    gl_.polygonMode(rs[RS_FILLMODE] == FILL_POINT       ? GL_POINT
                    : rs[RS_FILLMODE] == FILL_WIREFRAME ? GL_LINE
                                                        : GL_FILL);
    gl_.colorMask(rs[RS_COLORWRITEENABLE]);
    if (rs[RS_STENCILENABLE] && depth_) {
        gl_.enable(GL_STENCIL_TEST, true);
        gl_.stencilFunc(mapCompare(rs[RS_STENCILFUNC]), GLint(rs[RS_STENCILREF]), rs[RS_STENCILMASK]);
        gl_.stencilOp(mapStencilOp(rs[RS_STENCILFAIL]), mapStencilOp(rs[RS_STENCILZFAIL]),
                      mapStencilOp(rs[RS_STENCILPASS]));
        gl_.stencilMask(rs[RS_STENCILWRITEMASK]);
    } else {
        gl_.enable(GL_STENCIL_TEST, false);
    }
    uint32_t pattern = rs[RS_LINEPATTERN];
    if ((pattern & 0xFFFF) != 0 && (pattern >> 16) != 0xFFFF) {
        gl_.enable(GL_LINE_STIPPLE, true);
        gl_.lineStipple(GLint(pattern & 0xFFFF), GLushort(pattern >> 16));
    } else {
        gl_.enable(GL_LINE_STIPPLE, false);
    }
    int bias = int(rs[RS_ZBIAS]);
    if (bias) {
        gl_.enable(GL_POLYGON_OFFSET_FILL, true);
        gl_.polygonOffset(0.0f, float(-bias));
    } else {
        gl_.enable(GL_POLYGON_OFFSET_FILL, false);
    }
    gl_.viewport(GLint(viewport_.x), GLint(viewport_.y), GLsizei(viewport_.width), GLsizei(viewport_.height));
    gl_.depthRange(viewport_.minZ, viewport_.maxZ);
}

GLVertexFormat& GLDevice::vertexFormat(uint32_t stride) {
    const uint64_t key = uint64_t(fvf_) << 32 | stride;
    if (key == formatKey_) return *format_;
    std::unique_ptr<GLVertexFormat>& slot = formats_[key];
    if (!slot) {
        slot = std::make_unique<GLVertexFormat>();
        slot->layout = gfxVertexLayout(fvf_);
        glGenVertexArrays(1, &slot->vao);
    }
    formatKey_ = key;
    format_ = slot.get();
    // Its sources are pointed again unless it was the last format they were pointed for.
    sourceBuffer_ = ~0u;
    return *format_;
}

void GLDevice::bindStage(uint32_t s) {
    auto* tex = dynamic_cast<MemTexture*>(textures_[s]);
    // An upload binds on the active unit: make it this stage's first.
    gl_.activeTexture(int(s));
    GLuint name = textureName(tex);
    gl_.bindTexture(int(s), name);
    applySampler(static_cast<GLTextureData*>(tex->backend_.get()), s, tex->getLevelCount());
}

void GLDevice::bindStages() {
    sampled_ = 0;
    bool disabled = false;
    for (uint32_t s = 0; s < 4; ++s) {
        if (stageStates_[s][TSS_COLOROP] == TOP_DISABLE) disabled = true;
        if (!disabled && dynamic_cast<MemTexture*>(textures_[s])) {
            bindStage(s);
            sampled_ |= 1u << s;
        } else {
            gl_.bindTexture(int(s), 0);
        }
    }
}

GLSelectors GLDevice::selectorsFor(uint32_t type, const GfxVertexLayout& lay) const {
    const auto& rs = renderStates_;
    GLSelectors sel;
    for (uint32_t i = 0; i < 4 && i < lay.texCount; ++i) sel.texSize[i] = int(lay.texSize[i]);
    sel.flat = rs[RS_SHADEMODE] == SHADE_FLAT;
    sel.transformed = lay.transformed;
    sel.hasNormal = lay.normal >= 0;
    sel.hasDiffuse = lay.diffuse >= 0;
    sel.hasSpecular = lay.specular >= 0;
    sel.hasPsize = lay.pointSize >= 0;
    sel.lighting = rs[RS_LIGHTING] && !lay.transformed;
    sel.specular = rs[RS_SPECULARENABLE] != 0;
    sel.normalize = rs[RS_NORMALIZENORMALS] != 0;
    sel.localViewer = rs[RS_LOCALVIEWER] != 0;
    sel.colorVertex = rs[RS_COLORVERTEX] != 0;
    sel.materialSource = {int(rs[RS_DIFFUSEMATERIALSOURCE]), int(rs[RS_SPECULARMATERIALSOURCE]),
                          int(rs[RS_AMBIENTMATERIALSOURCE]), int(rs[RS_EMISSIVEMATERIALSOURCE])};
    if (sel.lighting) {
        int& n = sel.lightCount;
        for (uint32_t i = 0; i < LIGHT_SLOTS && n < 8; ++i)
            if (lightOn_[i]) sel.lightType[size_t(n++)] = int(lights_[i].type);
    }
    sel.fog = rs[RS_FOGENABLE] != 0;
    sel.fogVertexMode = int(rs[RS_FOGVERTEXMODE]);
    sel.fogTableMode = lay.transformed ? 0 : int(rs[RS_FOGTABLEMODE]);
    sel.rangeFog = rs[RS_RANGEFOGENABLE] != 0;
    sel.pointScale = rs[RS_POINTSCALEENABLE] != 0;
    sel.pointSprite = rs[RS_POINTSPRITEENABLE] != 0 && type == PT_POINTLIST;
    sel.alphaTest = rs[RS_ALPHATESTENABLE] != 0;
    sel.alphaFunc = int(rs[RS_ALPHAFUNC]);
    bool disabled = false;
    for (uint32_t s = 0; s < 4; ++s) {
        const auto& st = stageStates_[s];
        sel.texIndex[s] = int(std::min<uint32_t>(st[TSS_TEXCOORDINDEX] & 0xFFFF, 3));
        sel.texGen[s] = int((st[TSS_TEXCOORDINDEX] >> 16) & 0x3);
        uint32_t ttf = st[TSS_TEXTURETRANSFORMFLAGS];
        sel.texCount[s] = int(ttf & 0xFF);
        sel.projected[s] = (ttf & TTFF_PROJECTED) && (ttf & 0xFF) ? int(ttf & 0xFF) : 0;
        if (st[TSS_COLOROP] == TOP_DISABLE) disabled = true;
        sel.colorOp[s] = disabled ? int(TOP_DISABLE) : int(st[TSS_COLOROP]);
        sel.colorArg1[s] = int(st[TSS_COLORARG1]);
        sel.colorArg2[s] = int(st[TSS_COLORARG2]);
        sel.colorArg0[s] = int(st[TSS_COLORARG0]);
        sel.alphaOp[s] = int(st[TSS_ALPHAOP]);
        sel.alphaArg1[s] = int(st[TSS_ALPHAARG1]);
        sel.alphaArg2[s] = int(st[TSS_ALPHAARG2]);
        sel.alphaArg0[s] = int(st[TSS_ALPHAARG0]);
        sel.resultArg[s] = int(st[TSS_RESULTARG]);
        sel.hasTexture[s] = int((sampled_ >> s) & 1);
    }
    return sel;
}

void GLDevice::takeStateChanges() {
    const uint32_t kinds = takeChanges();
    if (!kinds) return;
    if (kinds & (STATE_WORLD | STATE_CAMERA)) touch(G_TRANSFORMS);
    if (kinds & STATE_TEXTURE_TRANSFORMS) touch(G_TEXTURE_MATRICES);
    if (kinds & STATE_VIEWPORT) {
        rasterDirty_ = true;
        touch(G_VIEWPORT);
    }
    if (kinds & STATE_MATERIAL) touch(G_MATERIAL);
    // the kinds of the lights are in the key; lights are given to the programs in camera space
    if (kinds & STATE_LIGHTS) keyStale_ = true;
    if (kinds & (STATE_LIGHTS | STATE_CAMERA)) touch(G_LIGHTS);
}

bool GLDevice::prepareDraw(uint32_t type, const uint8_t* base, uint32_t stride) {
    if (!bindTarget()) return false;
    takeStateChanges();
    if (rasterDirty_) {
        applyState();
        rasterDirty_ = false;
    }
    GLVertexFormat& format = vertexFormat(stride);
    const GfxVertexLayout& lay = format.layout;
    if (stride == 0) stride = lay.stride;
    gl_.bindVertexArray(format.vao, format.state);
    // With a buffer bound, `base` is an offset into it, not a pointer: add as integers.
    const uintptr_t start = reinterpret_cast<uintptr_t>(base);
    if (sourceBuffer_ != gl_.arrayBuffer() || sourceBase_ != start) {
        sourceBuffer_ = gl_.arrayBuffer();
        sourceBase_ = start;
        auto attrib = [&](GLuint loc, int offset, GLint size, GLenum t, GLboolean norm, float d0, float d1,
                          float d2, float d3) {
            if (offset < 0)
                gl_.attribConstant(loc, d0, d1, d2, d3);
            else
                gl_.attribArray(loc, size, t, norm, GLsizei(stride), start + uintptr_t(offset));
        };
        attrib(A_POS, 0, lay.transformed ? 4 : 3, GL_FLOAT, GL_FALSE, 0, 0, 0, 1);
        attrib(A_NORMAL, lay.normal, 3, GL_FLOAT, GL_FALSE, 0, 0, 1, 0);
        attrib(A_PSIZE, lay.pointSize, 1, GL_FLOAT, GL_FALSE, 1, 0, 0, 0);
        attrib(A_DIFFUSE, lay.diffuse, 4, GL_UNSIGNED_BYTE, GL_TRUE, 1, 1, 1, 1);
        attrib(A_SPECULAR, lay.specular, 4, GL_UNSIGNED_BYTE, GL_TRUE, 0, 0, 0, 0);
        for (uint32_t i = 0; i < 4; ++i) {
            bool has = i < lay.texCount;
            attrib(A_TEX0 + i, has ? lay.texOffset[i] : -1, has ? lay.texSize[i] : 2, GL_FLOAT, GL_FALSE, 0,
                   0, 0, 1);
        }
    }

    if (stagesDirty_) {
        bindStages();
        stagesDirty_ = false;
    } else {
        // A texture kept bound may have been written since its upload.
        for (uint32_t s = 0; s < 4; ++s) {
            if (!(sampled_ >> s & 1)) continue;
            auto* tex = static_cast<MemTexture*>(textures_[s]);
            auto* d = static_cast<GLTextureData*>(tex->backend_.get());
            if (!d || d->queue != queue_ || d->version != tex->version()) bindStage(s);
        }
    }

    GLProgram& p = programFor(type, lay, fvf_ << 5 | sampled_ << 1 | uint32_t(type == PT_POINTLIST));
    gl_.useProgram(p.program);
    giveUniforms(p);
    return true;
}

void GLDevice::giveUniforms(GLProgram& p) {
    auto stale = [&](GLUniformGroup g) {
        if (p.given[g] == versions_[g]) return false;
        p.given[g] = versions_[g];
        return true;
    };
    const auto& rs = renderStates_;
    if (stale(G_SELECTORS)) {
        const GLSelectors& sel = selectors_;
        p.setInt(U_TRANSFORMED, sel.transformed);
        p.setInt(U_HASNORMAL, sel.hasNormal);
        p.setInt(U_HASDIFFUSE, sel.hasDiffuse);
        p.setInt(U_HASSPECULAR, sel.hasSpecular);
        p.setInt(U_HASPSIZE, sel.hasPsize);
        p.setIVec4(U_TEXSIZE, sel.texSize.data());
        p.setInt(U_LIGHTING, sel.lighting);
        p.setInt(U_SPECULARENABLE, sel.specular);
        p.setInt(U_NORMALIZE, sel.normalize);
        p.setInt(U_LOCALVIEWER, sel.localViewer);
        p.setInt(U_COLORVERTEX, sel.colorVertex);
        p.setIVec4(U_MATERIALSOURCE, sel.materialSource.data());
        p.setInt(U_FOGENABLE, sel.fog);
        p.setInt(U_FOGVERTEXMODE, sel.fogVertexMode);
        p.setInt(U_FOGTABLEMODE, sel.fogTableMode);
        p.setInt(U_RANGEFOG, sel.rangeFog);
        p.setInt(U_POINTSCALE, sel.pointScale);
        p.setInt(U_POINTSPRITE, sel.pointSprite);
        p.setIVec4(U_TEXINDEX, sel.texIndex.data());
        p.setIVec4(U_TEXGEN, sel.texGen.data());
        p.setIVec4(U_TEXCOUNT, sel.texCount.data());
        p.setIVec4(U_PROJECTED, sel.projected.data());
        p.setIVec4(U_HASTEXTURE, sel.hasTexture.data());
        p.setIVec4(U_COLOROP, sel.colorOp.data());
        p.setIVec4(U_COLORARG1, sel.colorArg1.data());
        p.setIVec4(U_COLORARG2, sel.colorArg2.data());
        p.setIVec4(U_COLORARG0, sel.colorArg0.data());
        p.setIVec4(U_ALPHAOP, sel.alphaOp.data());
        p.setIVec4(U_ALPHAARG1, sel.alphaArg1.data());
        p.setIVec4(U_ALPHAARG2, sel.alphaArg2.data());
        p.setIVec4(U_ALPHAARG0, sel.alphaArg0.data());
        p.setIVec4(U_RESULTARG, sel.resultArg.data());
        p.setInt(U_ALPHATEST, sel.alphaTest);
        p.setInt(U_ALPHAFUNC, sel.alphaFunc);
    }
    if (stale(G_TRANSFORMS)) {
        GfxMatrix wv = multiply(world_, view_);
        p.setMat4s(U_WORLDVIEW, 1, &wv.m[0][0]);
        p.setMat4s(U_PROJ, 1, &projection_.m[0][0]);
        if (p.locations[U_NORMALMAT] >= 0) {
            float nm[9];
            normalMatrix(wv, nm);
            p.setMat3(U_NORMALMAT, nm);
        }
    }
    if (stale(G_VIEWPORT)) {
        p.setFloats<4>(U_VIEWPORT, float(viewport_.x), float(viewport_.y), float(viewport_.width),
                       float(viewport_.height));
        p.setFloats<2>(U_DEPTHRANGE, viewport_.minZ, viewport_.maxZ);
    }
    if (stale(G_MATERIAL)) {
        p.setVec4s(U_MATDIFFUSE, 1, &material_.diffuse.r);
        p.setVec4s(U_MATAMBIENT, 1, &material_.ambient.r);
        p.setVec4s(U_MATSPECULAR, 1, &material_.specular.r);
        p.setVec4s(U_MATEMISSIVE, 1, &material_.emissive.r);
        p.setFloat(U_MATPOWER, material_.power);
    }
    // Lights are given only while lighting is on: a program without it has none of their uniforms.
    if (selectors_.lighting && stale(G_LIGHTS)) giveLights(p);
    if (stale(G_RENDER_VALUES)) {
        float amb[4];
        colorOf(rs[RS_AMBIENT], amb);
        p.setVec4s(U_GLOBALAMBIENT, 1, amb);
        p.setFloats<3>(U_FOGPARAMS, bitsFloat(rs[RS_FOGSTART]), bitsFloat(rs[RS_FOGEND]),
                       bitsFloat(rs[RS_FOGDENSITY]));
        float fc[4];
        colorOf(rs[RS_FOGCOLOR], fc);
        p.setFloats<3>(U_FOGCOLOR, fc[0], fc[1], fc[2]);
        p.setFloat(U_POINTSIZE, bitsFloat(rs[RS_POINTSIZE]));
        p.setFloat(U_POINTMIN, bitsFloat(rs[RS_POINTSIZE_MIN]));
        p.setFloat(U_POINTMAX, std::min(bitsFloat(rs[RS_POINTSIZE_MAX]), caps_.maxPointSize));
        p.setFloats<3>(U_POINTSCALEABC, bitsFloat(rs[RS_POINTSCALE_A]), bitsFloat(rs[RS_POINTSCALE_B]),
                       bitsFloat(rs[RS_POINTSCALE_C]));
        float tf[4];
        colorOf(rs[RS_TEXTUREFACTOR], tf);
        p.setVec4s(U_TFACTOR, 1, tf);
        p.setFloat(U_ALPHAREF, float(rs[RS_ALPHAREF] & 0xFF));
    }
    if (stale(G_TEXTURE_MATRICES)) p.setMat4s(U_TEXMATRIX, 4, &textureTransforms_[0].m[0][0]);
}

void GLDevice::giveLights(GLProgram& p) {
    // lights are given in world space; lighting runs in camera space
    int type[8] = {};
    float diff[8][4], specular[8][4], ambl[8][4], pos[8][3], dir[8][3], att[8][4], spot[8][3];
    int n = 0;
    for (uint32_t i = 0; i < LIGHT_SLOTS && n < 8; ++i) {
        if (!lightOn_[i]) continue;
        const GfxLight& l = lights_[i];
        type[n] = int(l.type);
        std::memcpy(diff[n], &l.diffuse, 16);
        std::memcpy(specular[n], &l.specular, 16);
        std::memcpy(ambl[n], &l.ambient, 16);
        const auto& v = view_.m;
        for (int k = 0; k < 3; ++k) {
            pos[n][k] = l.position.x * v[0][k] + l.position.y * v[1][k] + l.position.z * v[2][k] + v[3][k];
            dir[n][k] = l.direction.x * v[0][k] + l.direction.y * v[1][k] + l.direction.z * v[2][k];
        }
        att[n][0] = l.attenuation0;
        att[n][1] = l.attenuation1;
        att[n][2] = l.attenuation2;
        att[n][3] = l.type == LIGHT_DIRECTIONAL ? 3.4e38f : l.range;
        spot[n][0] = std::cos(l.theta * 0.5f);
        spot[n][1] = std::cos(l.phi * 0.5f);
        spot[n][2] = l.falloff;
        ++n;
    }
    p.setInt(U_LIGHTCOUNT, n);
    if (!n) return;
    p.setIntArray(U_LIGHTTYPE, n, type);
    p.setVec4s(U_LIGHTDIFFUSE, n, &diff[0][0]);
    p.setVec4s(U_LIGHTSPECULAR, n, &specular[0][0]);
    p.setVec4s(U_LIGHTAMBIENT, n, &ambl[0][0]);
    p.setVec3s(U_LIGHTPOS, n, &pos[0][0]);
    p.setVec3s(U_LIGHTDIR, n, &dir[0][0]);
    p.setVec4s(U_LIGHTATTEN, n, &att[0][0]);
    p.setVec3s(U_LIGHTSPOT, n, &spot[0][0]);
}

GfxResult GLDevice::drawPrimitive(uint32_t type, uint32_t startVertex, uint32_t primitiveCount) {
    if (!onThread()) return GFXERR_INVALIDCALL;
    auto* vb = dynamic_cast<MemVertexBuffer*>(stream_);
    uint32_t n = gfxVertexCount(type, primitiveCount);
    if (!vb || n == 0 || streamStride_ == 0) return GFXERR_INVALIDCALL;
    if ((uint64_t(startVertex) + n) * streamStride_ > vb->length()) return GFXERR_INVALIDCALL;
    signDraw(1, type, primitiveCount);
    signBuffer(*vb, uint64_t(startVertex) * streamStride_, uint64_t(n) * streamStride_);
    signature_.mix(streamStride_);
    signature_.mix(startVertex);
    if (skipDrawing()) return GFX_OK;
    bufferName(vb, vb->backend_, GL_ARRAY_BUFFER);
    if (!prepareDraw(type, nullptr, streamStride_)) return GFXERR_INVALIDCALL;
    glDrawArrays(mapPrimitive(type), GLint(startVertex), GLsizei(n));
    return GFX_OK;
}

GfxResult GLDevice::drawIndexedPrimitive(uint32_t type, uint32_t minIndex, uint32_t vertexCount,
                                         uint32_t startIndex, uint32_t primitiveCount) {
    if (!onThread()) return GFXERR_INVALIDCALL;
    auto* vb = dynamic_cast<MemVertexBuffer*>(stream_);
    auto* ib = dynamic_cast<MemIndexBuffer*>(indices_);
    uint32_t n = gfxVertexCount(type, primitiveCount);
    if (!vb || !ib || n == 0 || streamStride_ == 0) return GFXERR_INVALIDCALL;
    uint32_t isize = ib->format() == FMT_INDEX32 ? 4 : 2;
    if ((uint64_t(startIndex) + n) * isize > ib->length()) return GFXERR_INVALIDCALL;
    signDraw(2, type, primitiveCount);
    // The vertices a draw's indices reach are those it names (from minIndex, vertexCount of them).
    signBuffer(*vb, (uint64_t(baseVertex_) + minIndex) * streamStride_,
               uint64_t(vertexCount) * streamStride_);
    signBuffer(*ib, uint64_t(startIndex) * isize, uint64_t(n) * isize);
    for (uint64_t v :
         {uint64_t(streamStride_), uint64_t(baseVertex_), uint64_t(minIndex), uint64_t(startIndex)})
        signature_.mix(v);
    if (skipDrawing()) return GFX_OK;
    bufferName(vb, vb->backend_, GL_ARRAY_BUFFER);
    // The base vertex moves every index; without base-vertex draws, the start of every vertex element.
    const uint8_t* base =
        baseVertexDraws_ ? nullptr : reinterpret_cast<const uint8_t*>(uintptr_t(baseVertex_) * streamStride_);
    if (!prepareDraw(type, base, streamStride_)) return GFXERR_INVALIDCALL;
    bufferName(ib, ib->backend_, GL_ELEMENT_ARRAY_BUFFER);
    const GLenum indexType = isize == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
    const void* first = reinterpret_cast<const void*>(uintptr_t(startIndex) * isize);
    if (baseVertexDraws_)
        glDrawElementsBaseVertex(mapPrimitive(type), GLsizei(n), indexType, first, GLint(baseVertex_));
    else
        glDrawElements(mapPrimitive(type), GLsizei(n), indexType, first);
    return GFX_OK;
}

GfxResult GLDevice::drawPrimitiveUP(uint32_t type, uint32_t primitiveCount, const void* vertices,
                                    uint32_t stride) {
    if (!onThread()) return GFXERR_INVALIDCALL;
    uint32_t n = gfxVertexCount(type, primitiveCount);
    if (!vertices || n == 0 || stride == 0) return GFXERR_INVALIDCALL;
    signDraw(3, type, primitiveCount);
    signature_.mix(stride);
    signature_.mixBytes(vertices, size_t(n) * stride);
    if (skipDrawing()) {
        gfxRelease(stream_);
        return GFX_OK;
    }
    // The vertices land at a multiple of their stride in the ring: the draw starts at their index
    // and the format's sources stay pointed at the ring's start.
    const size_t offset = vertexRing_.put(gl_, vertices, size_t(n) * stride, stride);
    if (!prepareDraw(type, nullptr, stride)) return GFXERR_INVALIDCALL;
    glDrawArrays(mapPrimitive(type), GLint(offset / stride), GLsizei(n));
    // drawing from user memory leaves no stream bound
    gfxRelease(stream_);
    return GFX_OK;
}

GfxResult GLDevice::drawIndexedPrimitiveUP(uint32_t type, uint32_t minIndex, uint32_t vertexCount,
                                           uint32_t primitiveCount, const void* indices, uint32_t indexFormat,
                                           const void* vertices, uint32_t stride) {
    if (!onThread()) return GFXERR_INVALIDCALL;
    uint32_t n = gfxVertexCount(type, primitiveCount);
    if (!indices || !vertices || n == 0 || stride == 0 || vertexCount == 0) return GFXERR_INVALIDCALL;
    uint32_t isize = indexFormat == FMT_INDEX32 ? 4 : 2;
    uint64_t vbytes = (uint64_t(minIndex) + vertexCount) * stride;
    if (vbytes > (256u << 20)) return GFXERR_INVALIDCALL;
    signDraw(4, type, primitiveCount);
    signature_.mix(stride);
    signature_.mix(minIndex);
    signature_.mixBytes(vertices, size_t(vbytes));
    signature_.mixBytes(indices, size_t(n) * isize);
    if (skipDrawing()) {
        gfxRelease(stream_);
        gfxRelease(indices_);
        return GFX_OK;
    }
    const size_t offset = vertexRing_.put(gl_, vertices, size_t(vbytes), stride);
    const uint8_t* base = baseVertexDraws_ ? nullptr : reinterpret_cast<const uint8_t*>(offset);
    if (!prepareDraw(type, base, stride)) return GFXERR_INVALIDCALL;
    // the element buffer binding is the vertex array object's: bound after it
    const size_t first = indexRing_.put(gl_, indices, size_t(n) * isize, isize);
    const GLenum indexType = isize == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
    if (baseVertexDraws_)
        glDrawRangeElementsBaseVertex(mapPrimitive(type), minIndex, minIndex + vertexCount - 1, GLsizei(n),
                                      indexType, reinterpret_cast<const void*>(first),
                                      GLint(offset / stride));
    else
        glDrawRangeElements(mapPrimitive(type), minIndex, minIndex + vertexCount - 1, GLsizei(n), indexType,
                            reinterpret_cast<const void*>(first));
    gfxRelease(stream_);
    gfxRelease(indices_);
    return GFX_OK;
}

}  // namespace

bool rendersInSoftware(GfxDevice* device) {
    const auto* gl = dynamic_cast<const GLDevice*>(device);
    return gl != nullptr && gl->software();
}

GLProgramCounts glProgramCounts(GfxDevice* device) {
    const auto* gl = dynamic_cast<const GLDevice*>(device);
    return gl ? gl->programCounts() : GLProgramCounts{};
}

std::unique_ptr<GfxDevice> createGLDevice(SDL_Window* window, const GfxPresentParameters& params,
                                          GfxResult* result, const GLDeviceOptions& options) {
    if (result) *result = GFXERR_INVALIDCALL;
    if (!window) return nullptr;
    auto device = std::make_unique<GLDevice>(window, params, options);
    GfxResult r = device->init();
    if (result) *result = r;
    if (gfxFailed(r)) return nullptr;
    return device;
}

}  // namespace Platform
