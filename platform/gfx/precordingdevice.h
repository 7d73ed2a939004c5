#pragma once
// A device that draws nothing and writes down every call, for tests of the code above the device.
// Each call is one line: the method name and its arguments in decimal, resources as "#n" by creation
// order ("null" for none), floats with %g; copyRects adds " at x,y" per destination point. Results
// of the lifecycle calls can be set.
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/gfx/pgfxsignature.h"
#include "platform/gfx/pgfxstate.h"

namespace Platform {

// The part of a lock-logging buffer the device knows (defined with the device).
struct BufferLockLog {
    class RecordingDevice* device = nullptr;
    const void* key = nullptr;
};

class RecordingDevice : public GfxStateDevice {
public:
    RecordingDevice(uint32_t width = 1024, uint32_t height = 768);
    ~RecordingDevice() override;

    const std::vector<std::string>& calls() const { return calls_; }
    void clearCalls() { calls_.clear(); }
    // Lines starting with `prefix`.
    std::vector<std::string> callsStartingWith(const std::string& prefix) const;
    // The "#n" name of a resource (as logged).
    std::string nameOf(const void* resource) const;
    // Forgets the names given so far: the table keeps a name for every address a resource was ever
    // made at, the recorder's memory growing over a long run, not the client's. Names go on counting.
    void forgetNames() { names_.clear(); }

    // What testCooperativeLevel, reset, beginScene and present answer (GFX_OK by default). A
    // successful reset returns the cooperative level to GFX_OK.
    void setCooperativeLevel(GfxResult r) { cooperative_ = r; }
    void setResetResult(GfxResult r) { resetResult_ = r; }
    void setBeginSceneResult(GfxResult r) { beginSceneResult_ = r; }
    // Formats checkTextureFormat accepts (all uncompressed and DXT ones by default).
    void setSupportedTextureFormats(std::vector<uint32_t> formats) { textureFormats_ = std::move(formats); }
    void setFullScreenFormats(std::vector<uint32_t> formats) { fullScreenFormats_ = std::move(formats); }
    void setCaps(const GfxCaps& caps) { caps_ = caps; }
    // The next `count` textures made with render-target usage fail, and the next `count` render
    // targets set are refused (as a device refuses a target it cannot draw into).
    void failRenderTargetTextures(int count) { renderTargetTextureFailures_ = count; }
    // The next `count` textures made, of any usage, fail (as on a device out of memory).
    void failTextures(int count) { textureFailures_ = count; }
    void refuseRenderTargets(int count) { renderTargetRefusals_ = count; }
    // Depth formats checkDepthStencilMatch accepts (D16, D24X8 and D24S8 by default).
    void setDepthFormats(std::vector<uint32_t> formats) { depthFormats_ = std::move(formats); }
    // Also write down every lock of the vertex and index buffers made from now on, as
    // "lock #n offset size flags" (off by default: most tests compare whole call lists).
    void setLogBufferLocks(bool on) { logBufferLocks_ = on; }

    GfxResult testCooperativeLevel() override;
    GfxResult reset(const GfxPresentParameters& params) override;
    GfxResult beginScene() override;
    GfxResult endScene() override;
    GfxResult clear(uint32_t count, const GfxRect* rects, uint32_t flags, uint32_t color, float z,
                    uint32_t stencil) override;
    GfxResult present() override;
    // A frame is signed by the lines it logged: it is unchanged when they are those of the picture
    // shown; a record-only frame shows nothing new.
    void setRecordOnly(bool on) override { recordOnly_ = on; }
    bool frameChanged() override { return frameChanged_; }
    const GfxCaps& getCaps() override { return caps_; }
    uint32_t getAvailableTextureMem() override { return 256u << 20; }
    uint32_t getDisplayFormat() override { return FMT_X8R8G8B8; }
    bool checkTextureFormat(uint32_t format) override;
    bool checkFullScreenFormat(uint32_t format) override;
    bool checkDepthStencilMatch(uint32_t targetFormat, uint32_t depthFormat) override;

    GfxResult setRenderState(uint32_t state, uint32_t value) override;
    GfxResult setTextureStageState(uint32_t stage, uint32_t type, uint32_t value) override;
    GfxResult setTexture(uint32_t stage, GfxBaseTexture* texture) override;
    GfxResult setTransform(uint32_t type, const GfxMatrix& matrix) override;
    GfxResult setViewport(const GfxViewport& viewport) override;
    GfxResult setMaterial(const GfxMaterial& material) override;
    GfxResult setLight(uint32_t index, const GfxLight& light) override;
    GfxResult lightEnable(uint32_t index, bool enable) override;
    GfxResult setVertexShader(uint32_t fvf) override;
    GfxResult setStreamSource(uint32_t stream, GfxVertexBuffer* buffer, uint32_t stride) override;
    GfxResult setIndices(GfxIndexBuffer* buffer, uint32_t baseVertexIndex) override;

    GfxResult drawPrimitive(uint32_t type, uint32_t startVertex, uint32_t primitiveCount) override;
    GfxResult drawIndexedPrimitive(uint32_t type, uint32_t minIndex, uint32_t vertexCount,
                                   uint32_t startIndex, uint32_t primitiveCount) override;
    GfxResult drawPrimitiveUP(uint32_t type, uint32_t primitiveCount, const void* vertices,
                              uint32_t stride) override;
    GfxResult drawIndexedPrimitiveUP(uint32_t type, uint32_t minIndex, uint32_t vertexCount,
                                     uint32_t primitiveCount, const void* indices, uint32_t indexFormat,
                                     const void* vertices, uint32_t stride) override;

    GfxResult createVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, uint32_t pool,
                                 GfxVertexBuffer** out) override;
    GfxResult createIndexBuffer(uint32_t length, uint32_t usage, uint32_t format, uint32_t pool,
                                GfxIndexBuffer** out) override;
    GfxResult createTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, uint32_t format,
                            uint32_t pool, GfxTexture** out) override;
    GfxResult createRenderTarget(uint32_t width, uint32_t height, uint32_t format, bool lockable,
                                 GfxSurface** out) override;
    GfxResult createDepthStencilSurface(uint32_t width, uint32_t height, uint32_t format,
                                        GfxSurface** out) override;
    GfxResult createImageSurface(uint32_t width, uint32_t height, uint32_t format, GfxSurface** out) override;

    GfxResult getBackBuffer(GfxSurface** out) override;
    GfxResult getRenderTarget(GfxSurface** out) override;
    GfxResult getDepthStencilSurface(GfxSurface** out) override;
    GfxResult setRenderTarget(GfxSurface* target, GfxSurface* depth) override;
    GfxResult copyRects(GfxSurface* source, const GfxRect* rects, uint32_t count, GfxSurface* dest,
                        const GfxPoint* points) override;
    GfxResult getFrontBuffer(GfxSurface* dest) override;

    // Called by the buffers that log their locks.
    void bufferLocked(const void* buffer, uint32_t offset, uint32_t size, uint32_t flags);
    void bufferGone(BufferLockLog* buffer) { lockLogged_.erase(buffer); }

private:
    void log(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    std::string name(const void* resource) const { return nameOf(resource); }
    void named(const void* resource);

    std::vector<std::string> calls_;
    GfxSignature signature_;
    uint64_t shown_ = 0;
    bool recordOnly_ = false;
    bool frameChanged_ = true;
    int renderTargetTextureFailures_ = 0;
    int textureFailures_ = 0;
    int renderTargetRefusals_ = 0;
    std::map<const void*, int> names_;
    int nextName_ = 1;
    GfxResult cooperative_ = GFX_OK, resetResult_ = GFX_OK, beginSceneResult_ = GFX_OK;
    std::vector<uint32_t> textureFormats_, fullScreenFormats_, depthFormats_{FMT_D16, FMT_D24X8, FMT_D24S8};
    GfxCaps caps_{};
    bool logBufferLocks_ = false;
    // Buffers that log their locks here; the device tells them when it goes first.
    std::set<BufferLockLog*> lockLogged_;
    GfxSurface* backBuffer_ = nullptr;
    GfxSurface* depthBuffer_ = nullptr;
    GfxSurface* target_ = nullptr;
    GfxSurface* depth_ = nullptr;
};

}  // namespace Platform
