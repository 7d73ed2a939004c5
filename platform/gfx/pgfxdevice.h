#pragma once
// The display device as the engine uses it: one object that holds the fixed-function render state and
// draws from vertex and index buffers or from user memory, plus its reference-counted resources.
// Two implementations: the OpenGL one (pgldevice.h) and a recording one for tests
// (precordingdevice.h). Numbers are those of pgfxtypes.h.
#include <atomic>
#include <cstdint>

#include "platform/gfx/pgfxtypes.h"

namespace Platform {

// A shared resource: created with a count of 1, deleted when release() brings the count to 0.
class GfxResource {
public:
    GfxResource() = default;
    GfxResource(const GfxResource&) = delete;
    GfxResource& operator=(const GfxResource&) = delete;

    uint32_t addRef() { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
    uint32_t release() {
        uint32_t left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0) delete this;
        return left;
    }

protected:
    virtual ~GfxResource() = default;

private:
    std::atomic<uint32_t> refs_{1};
};

// Releases a resource pointer (when set) and clears it.
template <class T>
inline void gfxRelease(T*& p) {
    if (p) {
        p->release();
        p = nullptr;
    }
}

class GfxSurface : public GfxResource {
public:
    virtual void getDesc(GfxSurfaceDesc* desc) = 0;
    // rect null: the whole surface. Compressed formats lock whole 4 x 4 blocks.
    virtual GfxResult lockRect(GfxLockedRect* locked, const GfxRect* rect, uint32_t flags) = 0;
    virtual GfxResult unlockRect() = 0;
};

class GfxBaseTexture : public GfxResource {
public:
    virtual uint32_t getLevelCount() = 0;
};

class GfxTexture : public GfxBaseTexture {
public:
    virtual GfxResult getLevelDesc(uint32_t level, GfxSurfaceDesc* desc) = 0;
    // The surface holds a reference to its texture; the caller releases the surface.
    virtual GfxResult getSurfaceLevel(uint32_t level, GfxSurface** surface) = 0;
    virtual GfxResult lockRect(uint32_t level, GfxLockedRect* locked, const GfxRect* rect,
                               uint32_t flags) = 0;
    virtual GfxResult unlockRect(uint32_t level) = 0;
};

class GfxVertexBuffer : public GfxResource {
public:
    // size 0 with offset 0: the whole buffer. LOCK_DISCARD gives fresh storage (old contents undefined).
    virtual GfxResult lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) = 0;
    virtual GfxResult unlock() = 0;
    virtual void getDesc(GfxBufferDesc* desc) = 0;
};

class GfxIndexBuffer : public GfxResource {
public:
    virtual GfxResult lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) = 0;
    virtual GfxResult unlock() = 0;
    virtual void getDesc(GfxBufferDesc* desc) = 0;
};

// Resource creation may be called from any thread (the loader thread makes textures and buffers);
// everything else belongs to the thread that created the device.
class GfxDevice {
public:
    virtual ~GfxDevice() = default;

    // Frame and lifecycle.
    // GFX_OK, GFXERR_DEVICELOST (window minimised) or GFXERR_DEVICENOTRESET (restored or resized,
    // reported until reset() runs).
    virtual GfxResult testCooperativeLevel() = 0;
    virtual GfxResult reset(const GfxPresentParameters& params) = 0;
    virtual GfxResult beginScene() = 0;
    virtual GfxResult endScene() = 0;
    // rects null: the whole viewport.
    virtual GfxResult clear(uint32_t count, const GfxRect* rects, uint32_t flags, uint32_t color, float z,
                            uint32_t stencil) = 0;
    virtual GfxResult present() = 0;
    // A frame whose picture is the one already shown need not be drawn again. While record-only is
    // on, the device signs the frame's calls as it always does but draws nothing into the back buffer
    // (drawing into other targets goes on: later frames may read them) and present() shows nothing
    // new. frameChanged() tells whether the frame the last present() closed differs from the picture
    // shown before it.
    virtual void setRecordOnly(bool on) = 0;
    virtual bool frameChanged() = 0;
    virtual const GfxCaps& getCaps() = 0;
    virtual uint32_t getAvailableTextureMem() = 0;
    // The format of the desktop (what a windowed back buffer takes).
    virtual uint32_t getDisplayFormat() = 0;
    virtual bool checkTextureFormat(uint32_t format) = 0;
    virtual bool checkFullScreenFormat(uint32_t format) = 0;
    virtual bool checkDepthStencilMatch(uint32_t targetFormat, uint32_t depthFormat) = 0;
    virtual const GfxPresentParameters& getPresentParameters() = 0;

    // State.
    virtual GfxResult setRenderState(uint32_t state, uint32_t value) = 0;
    virtual GfxResult getRenderState(uint32_t state, uint32_t* value) = 0;
    virtual GfxResult setTextureStageState(uint32_t stage, uint32_t type, uint32_t value) = 0;
    virtual GfxResult getTextureStageState(uint32_t stage, uint32_t type, uint32_t* value) = 0;
    virtual GfxResult setTexture(uint32_t stage, GfxBaseTexture* texture) = 0;
    virtual GfxBaseTexture* getTexture(uint32_t stage) = 0;  // no reference added
    virtual GfxResult setTransform(uint32_t type, const GfxMatrix& matrix) = 0;
    virtual GfxResult getTransform(uint32_t type, GfxMatrix* matrix) = 0;
    virtual GfxResult setViewport(const GfxViewport& viewport) = 0;
    virtual GfxResult getViewport(GfxViewport* viewport) = 0;
    virtual GfxResult setMaterial(const GfxMaterial& material) = 0;
    virtual GfxResult getMaterial(GfxMaterial* material) = 0;
    virtual GfxResult setLight(uint32_t index, const GfxLight& light) = 0;
    virtual GfxResult getLight(uint32_t index, GfxLight* light) = 0;
    virtual GfxResult lightEnable(uint32_t index, bool enable) = 0;
    virtual GfxResult getLightEnable(uint32_t index, bool* enable) = 0;
    // The vertex format (FVF bits) of the following draws.
    virtual GfxResult setVertexShader(uint32_t fvf) = 0;
    virtual uint32_t getVertexShader() = 0;
    virtual GfxResult setStreamSource(uint32_t stream, GfxVertexBuffer* buffer, uint32_t stride) = 0;
    // baseVertexIndex is added to every index of the following indexed draws.
    virtual GfxResult setIndices(GfxIndexBuffer* buffer, uint32_t baseVertexIndex) = 0;

    // Drawing.
    virtual GfxResult drawPrimitive(uint32_t type, uint32_t startVertex, uint32_t primitiveCount) = 0;
    virtual GfxResult drawIndexedPrimitive(uint32_t type, uint32_t minIndex, uint32_t vertexCount,
                                           uint32_t startIndex, uint32_t primitiveCount) = 0;
    virtual GfxResult drawPrimitiveUP(uint32_t type, uint32_t primitiveCount, const void* vertices,
                                      uint32_t stride) = 0;
    virtual GfxResult drawIndexedPrimitiveUP(uint32_t type, uint32_t minIndex, uint32_t vertexCount,
                                             uint32_t primitiveCount, const void* indices,
                                             uint32_t indexFormat, const void* vertices, uint32_t stride) = 0;

    // Resources (any thread).
    virtual GfxResult createVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, uint32_t pool,
                                         GfxVertexBuffer** out) = 0;
    virtual GfxResult createIndexBuffer(uint32_t length, uint32_t usage, uint32_t format, uint32_t pool,
                                        GfxIndexBuffer** out) = 0;
    // levels 0: a full chain down to 1 x 1.
    virtual GfxResult createTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                                    uint32_t format, uint32_t pool, GfxTexture** out) = 0;
    virtual GfxResult createRenderTarget(uint32_t width, uint32_t height, uint32_t format, bool lockable,
                                         GfxSurface** out) = 0;
    virtual GfxResult createDepthStencilSurface(uint32_t width, uint32_t height, uint32_t format,
                                                GfxSurface** out) = 0;
    // A surface in system memory (screenshots, staging).
    virtual GfxResult createImageSurface(uint32_t width, uint32_t height, uint32_t format,
                                         GfxSurface** out) = 0;

    // Render targets and copies (main thread).
    virtual GfxResult getBackBuffer(GfxSurface** out) = 0;
    virtual GfxResult getRenderTarget(GfxSurface** out) = 0;
    virtual GfxResult getDepthStencilSurface(GfxSurface** out) = 0;
    // depth null: no depth buffer while drawing into the target.
    virtual GfxResult setRenderTarget(GfxSurface* target, GfxSurface* depth) = 0;
    // Same-format copy of rectangles (null: the whole source) to points (null: the same place).
    virtual GfxResult copyRects(GfxSurface* source, const GfxRect* rects, uint32_t count, GfxSurface* dest,
                                const GfxPoint* points) = 0;
    // The last presented picture into an A8R8G8B8 surface of the back buffer's size.
    virtual GfxResult getFrontBuffer(GfxSurface* dest) = 0;
};

}  // namespace Platform
