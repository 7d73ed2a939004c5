#pragma once
// The part of a device that only remembers: render and stage states with their initial values,
// transforms, viewport, material, lights, bound textures and buffers, and resources in memory. The
// drawing devices read this state when they draw.
#include <array>
#include <cstring>
#include <utility>

#include "platform/gfx/pgfxmemory.h"

namespace Platform {

class GfxStateDevice : public GfxDevice {
public:
    GfxStateDevice();
    ~GfxStateDevice() override;

    GfxResult setRenderState(uint32_t state, uint32_t value) override;
    GfxResult getRenderState(uint32_t state, uint32_t* value) override;
    GfxResult setTextureStageState(uint32_t stage, uint32_t type, uint32_t value) override;
    GfxResult getTextureStageState(uint32_t stage, uint32_t type, uint32_t* value) override;
    GfxResult setTexture(uint32_t stage, GfxBaseTexture* texture) override;
    GfxBaseTexture* getTexture(uint32_t stage) override;
    GfxResult setTransform(uint32_t type, const GfxMatrix& matrix) override;
    GfxResult getTransform(uint32_t type, GfxMatrix* matrix) override;
    GfxResult setViewport(const GfxViewport& viewport) override;
    GfxResult getViewport(GfxViewport* viewport) override;
    GfxResult setMaterial(const GfxMaterial& material) override;
    GfxResult getMaterial(GfxMaterial* material) override;
    GfxResult setLight(uint32_t index, const GfxLight& light) override;
    GfxResult getLight(uint32_t index, GfxLight* light) override;
    GfxResult lightEnable(uint32_t index, bool enable) override;
    GfxResult getLightEnable(uint32_t index, bool* enable) override;
    GfxResult setVertexShader(uint32_t fvf) override;
    uint32_t getVertexShader() override { return fvf_; }
    GfxResult setStreamSource(uint32_t stream, GfxVertexBuffer* buffer, uint32_t stride) override;
    GfxResult setIndices(GfxIndexBuffer* buffer, uint32_t baseVertexIndex) override;

    GfxResult createVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, uint32_t pool,
                                 GfxVertexBuffer** out) override;
    GfxResult createIndexBuffer(uint32_t length, uint32_t usage, uint32_t format, uint32_t pool,
                                GfxIndexBuffer** out) override;
    GfxResult createTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, uint32_t format,
                            uint32_t pool, GfxTexture** out) override;
    GfxResult createImageSurface(uint32_t width, uint32_t height, uint32_t format, GfxSurface** out) override;

    const GfxPresentParameters& getPresentParameters() override { return params_; }

    // Lights beyond this index are stored but never drawn (the device's limit).
    static constexpr uint32_t LIGHT_SLOTS = GFX_LIGHT_SLOTS;

    // Kinds of state, one bit each, for what changed since the frame's signature last looked. The
    // world matrix, set for nearly every draw, is a kind of its own: a draw re-signs its 64 bytes, not
    // every matrix.
    enum StateKind : uint32_t {
        STATE_TABLES = 1u << 0,  // render and stage states
        STATE_WORLD = 1u << 1,
        STATE_CAMERA = 1u << 2,  // view and projection
        STATE_TEXTURE_TRANSFORMS = 1u << 3,
        STATE_VIEWPORT = 1u << 4,
        STATE_MATERIAL = 1u << 5,
        STATE_LIGHTS = 1u << 6,
        STATE_ALL = (1u << 7) - 1
    };

protected:
    // Puts every state back to its initial value (construction and reset).
    void resetState();
    // A setter that changed a value marks its kind for the frame's signature and for the drawing
    // device. Setting a value a state already has marks nothing.
    void changed(uint32_t kinds) {
        signDirty_ |= kinds;
        drawDirty_ |= kinds;
    }
    // The kinds changed since the drawing device last took them (all of them at first).
    uint32_t takeChanges() { return std::exchange(drawDirty_, 0u); }
    // The signature of every state a draw reads (textures and buffers aside), each kind signed again
    // only after it changed.
    uint64_t stateSignature();

    std::array<uint32_t, RS_COUNT> renderStates_{};
    std::array<std::array<uint32_t, TSS_COUNT>, GFX_MAX_STAGES> stageStates_{};
    std::array<GfxBaseTexture*, GFX_MAX_STAGES> textures_{};  // each holds a reference
    GfxMatrix world_, view_, projection_;
    std::array<GfxMatrix, GFX_MAX_STAGES> textureTransforms_;
    GfxViewport viewport_{};
    GfxMaterial material_{};
    std::array<GfxLight, LIGHT_SLOTS> lights_{};
    std::array<bool, LIGHT_SLOTS> lightOn_{};
    uint32_t fvf_ = 0;
    GfxVertexBuffer* stream_ = nullptr;  // holds a reference
    uint32_t streamStride_ = 0;
    GfxIndexBuffer* indices_ = nullptr;  // holds a reference
    uint32_t baseVertex_ = 0;
    GfxPresentParameters params_;
    uint32_t backBufferWidth_ = 0, backBufferHeight_ = 0;

private:
    // The render and stage tables are signed as the exclusive or of one signature per entry (stage
    // entries numbered after the render ones): setting an entry takes two entry signatures, not a
    // signing of the tables' 2 KB.
    static uint64_t entrySignature(uint32_t entry, uint32_t value);
    void setEntry(uint32_t& slot, uint32_t entry, uint32_t value);

    uint32_t signDirty_ = STATE_ALL, drawDirty_ = STATE_ALL;
    uint64_t tableSignature_ = 0;
    std::array<uint64_t, 6> kindSignatures_{};
    uint64_t stateSignature_ = 0;
};

// Whether two plain values hold the same bytes (matrices, lights): a float set to what it was is no
// change; 0 and -0 count as different, which costs no more than a needless signing.
template <class T>
inline bool sameBytes(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

}  // namespace Platform
