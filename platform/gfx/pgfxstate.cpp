/*
 * Remembers the fixed-function state that draws read and makes it cheap to tell whether that state
 * moved. The state setters drop a value that is already there, store a new one and mark its kind
 * through changed(), which feeds two separate masks: one for stateSignature(), one for
 * takeChanges(). Textures, buffers and the vertex format are stored without marking a kind, and
 * bound objects are held by reference count. The create methods build resources in memory and
 * touch none of this state.
 */
#include "platform/gfx/pgfxstate.h"

#include "platform/gfx/pgfxsignature.h"

namespace Platform {

// The matrix members have no initialisers, so resetState() is what first gives them values. The
// back buffer size is still 0 x 0 here, which makes the first viewport empty until a later reset
// or setViewport().
GfxStateDevice::GfxStateDevice() {
    resetState();
}

// A derived device's own members are already destroyed when this runs. A resource whose last
// reference goes here takes its backend_ data with it, so that data must not reach back into the
// derived device.
GfxStateDevice::~GfxStateDevice() {
    for (auto& t : textures_) gfxRelease(t);
    gfxRelease(stream_);
    gfxRelease(indices_);
}

// Order matters at both ends: params_ and the back buffer size must be current before the call,
// and the table signature is rebuilt only once both tables are filled. They are written directly,
// not through setEntry(), so nothing else would update tableSignature_.
void GfxStateDevice::resetState() {
    renderStates_.fill(0);
    auto& rs = renderStates_;
    rs[RS_ZENABLE] = params_.enableAutoDepthStencil ? 1 : 0;
    rs[RS_FILLMODE] = FILL_SOLID;
    rs[RS_SHADEMODE] = SHADE_GOURAUD;
    rs[RS_ZWRITEENABLE] = 1;
    rs[RS_LASTPIXEL] = 1;
    rs[RS_SRCBLEND] = BLEND_ONE;
    rs[RS_DESTBLEND] = BLEND_ZERO;
    rs[RS_CULLMODE] = CULL_CCW;
    rs[RS_ZFUNC] = CMP_LESSEQUAL;
    rs[RS_ALPHAFUNC] = CMP_ALWAYS;
    // Float states live in the integer table as bit patterns: 1.0f is stored as 0x3F800000, so a
    // reader must go through bitsFloat().
    rs[RS_FOGEND] = floatBits(1.0f);
    rs[RS_FOGDENSITY] = floatBits(1.0f);
    rs[RS_STENCILFAIL] = STENCILOP_KEEP;
    rs[RS_STENCILZFAIL] = STENCILOP_KEEP;
    rs[RS_STENCILPASS] = STENCILOP_KEEP;
    rs[RS_STENCILFUNC] = CMP_ALWAYS;
    rs[RS_STENCILMASK] = 0xFFFFFFFFu;
    rs[RS_STENCILWRITEMASK] = 0xFFFFFFFFu;
    rs[RS_TEXTUREFACTOR] = 0xFFFFFFFFu;
    rs[RS_CLIPPING] = 1;
    rs[RS_LIGHTING] = 1;
    rs[RS_COLORVERTEX] = 1;
    rs[RS_LOCALVIEWER] = 1;
    rs[RS_DIFFUSEMATERIALSOURCE] = MCS_COLOR1;
    rs[RS_SPECULARMATERIALSOURCE] = MCS_COLOR2;
    rs[RS_AMBIENTMATERIALSOURCE] = MCS_MATERIAL;
    rs[RS_EMISSIVEMATERIALSOURCE] = MCS_MATERIAL;
    rs[RS_POINTSIZE] = floatBits(1.0f);
    rs[RS_POINTSIZE_MIN] = floatBits(0.0f);
    rs[RS_POINTSCALE_A] = floatBits(1.0f);
    rs[RS_POINTSIZE_MAX] = floatBits(64.0f);
    rs[RS_MULTISAMPLEANTIALIAS] = 1;
    rs[RS_MULTISAMPLEMASK] = 0xFFFFFFFFu;
    rs[RS_COLORWRITEENABLE] = 0xF;
    rs[RS_BLENDOP] = BLENDOP_ADD;

    for (uint32_t s = 0; s < GFX_MAX_STAGES; ++s) {
        auto& st = stageStates_[s];
        st.fill(0);
        // Only stage 0 starts enabled. TOP_DISABLE is 1, so the zero fill alone would not switch
        // the later stages off.
        st[TSS_COLOROP] = s == 0 ? TOP_MODULATE : TOP_DISABLE;
        st[TSS_ALPHAOP] = s == 0 ? TOP_SELECTARG1 : TOP_DISABLE;
        st[TSS_COLORARG1] = TA_TEXTURE;
        st[TSS_COLORARG2] = TA_CURRENT;
        st[TSS_ALPHAARG1] = TA_TEXTURE;
        st[TSS_ALPHAARG2] = TA_CURRENT;
        st[TSS_COLORARG0] = TA_CURRENT;
        st[TSS_ALPHAARG0] = TA_CURRENT;
        st[TSS_RESULTARG] = TA_CURRENT;
        st[TSS_TEXCOORDINDEX] = s;
        st[TSS_ADDRESSU] = TADDRESS_WRAP;
        st[TSS_ADDRESSV] = TADDRESS_WRAP;
        st[TSS_ADDRESSW] = TADDRESS_WRAP;
        st[TSS_MAGFILTER] = TEXF_POINT;
        st[TSS_MINFILTER] = TEXF_POINT;
        st[TSS_MIPFILTER] = TEXF_NONE;
        st[TSS_MAXANISOTROPY] = 1;
    }
    for (auto& t : textures_) gfxRelease(t);
    world_ = view_ = projection_ = GfxMatrix::identity();
    textureTransforms_.fill(GfxMatrix::identity());
    viewport_ = {0, 0, backBufferWidth_, backBufferHeight_, 0.0f, 1.0f};
    material_ = {};
    lights_.fill(GfxLight{});
    lightOn_.fill(false);
    fvf_ = 0;
    gfxRelease(stream_);
    streamStride_ = 0;
    gfxRelease(indices_);
    baseVertex_ = 0;
    tableSignature_ = 0;
    // Zero entries are folded in too: setEntry() removes an entry's old signature by repeating the
    // exclusive or, which works only if that signature was put in here.
    for (uint32_t i = 0; i < RS_COUNT; ++i) tableSignature_ ^= entrySignature(i, renderStates_[i]);
    for (uint32_t s = 0; s < GFX_MAX_STAGES; ++s)
        for (uint32_t t = 0; t < TSS_COUNT; ++t)
            tableSignature_ ^= entrySignature(RS_COUNT + s * TSS_COUNT + t, stageStates_[s][t]);
    changed(STATE_ALL);
}

// The entry number fills the high 32 bits and the value the low ones, so equal values in different
// slots do not cancel in the exclusive or. Entry 27 with value 1 is mixed as 0x0000001B00000001.
uint64_t GfxStateDevice::entrySignature(uint32_t entry, uint32_t value) {
    GfxSignature s;
    s.mix(uint64_t(entry) << 32 | value);
    return s.value();
}

// The old value must still be in slot when its signature is taken, so the store comes second.
// Since x ^ x = 0, the old signature drops out, the new one goes in, and the other entries' share
// is untouched.
void GfxStateDevice::setEntry(uint32_t& slot, uint32_t entry, uint32_t value) {
    tableSignature_ ^= entrySignature(entry, slot) ^ entrySignature(entry, value);
    slot = value;
    changed(STATE_TABLES);
}

// Signs again only the kinds marked since the last call, then folds everything in a fixed order. A
// change undone before the next call gives the old signature back, since the result depends on
// values, not on history. drawDirty_ is left alone, so takeChanges() still reports those kinds.
uint64_t GfxStateDevice::stateSignature() {
    // STATE_TABLES has no branch below because setEntry() keeps tableSignature_ current; its bit
    // only has to defeat this early return.
    if (signDirty_ == 0) return stateSignature_;
    auto sign = [](const void* data, size_t size) {
        GfxSignature s;
        s.mixBytes(data, size);
        return s.value();
    };
    // Signing raw bytes needs records without padding, whose content would be arbitrary. The
    // matrix, viewport, material and light are made of 4-byte fields only, so they have none.
    if (signDirty_ & STATE_WORLD) kindSignatures_[0] = sign(&world_, sizeof world_);
    if (signDirty_ & STATE_CAMERA) {
        GfxSignature s;
        s.mixBytes(&view_, sizeof view_);
        s.mixBytes(&projection_, sizeof projection_);
        kindSignatures_[1] = s.value();
    }
    if (signDirty_ & STATE_TEXTURE_TRANSFORMS)
        kindSignatures_[2] = sign(textureTransforms_.data(), sizeof textureTransforms_);
    if (signDirty_ & STATE_VIEWPORT) kindSignatures_[3] = sign(&viewport_, sizeof viewport_);
    if (signDirty_ & STATE_MATERIAL) kindSignatures_[4] = sign(&material_, sizeof material_);
    if (signDirty_ & STATE_LIGHTS) {
        // A light that is off draws nothing, whatever it holds.
        GfxSignature s;
        // The slot number goes in with the light, so the same light moved from slot 0 to slot 1
        // gives another signature.
        for (uint32_t i = 0; i < LIGHT_SLOTS; ++i) {
            if (!lightOn_[i]) continue;
            s.mix(i);
            s.mixBytes(&lights_[i], sizeof lights_[i]);
        }
        kindSignatures_[5] = s.value();
    }
    signDirty_ = 0;
    GfxSignature all;
    all.mix(tableSignature_);
    for (uint64_t k : kindSignatures_) all.mix(k);
    stateSignature_ = all.value();
    return stateSignature_;
}

GfxResult GfxStateDevice::setRenderState(uint32_t state, uint32_t value) {
    if (state >= RS_COUNT) return GFXERR_INVALIDCALL;
    if (renderStates_[state] != value) setEntry(renderStates_[state], state, value);
    return GFX_OK;
}

GfxResult GfxStateDevice::getRenderState(uint32_t state, uint32_t* value) {
    if (state >= RS_COUNT || !value) return GFXERR_INVALIDCALL;
    *value = renderStates_[state];
    return GFX_OK;
}

GfxResult GfxStateDevice::setTextureStageState(uint32_t stage, uint32_t type, uint32_t value) {
    if (stage >= GFX_MAX_STAGES || type >= TSS_COUNT) return GFXERR_INVALIDCALL;
    if (stageStates_[stage][type] != value)
        setEntry(stageStates_[stage][type], RS_COUNT + stage * TSS_COUNT + type, value);
    return GFX_OK;
}

GfxResult GfxStateDevice::getTextureStageState(uint32_t stage, uint32_t type, uint32_t* value) {
    if (stage >= GFX_MAX_STAGES || type >= TSS_COUNT || !value) return GFXERR_INVALIDCALL;
    *value = stageStates_[stage][type];
    return GFX_OK;
}

GfxResult GfxStateDevice::setTexture(uint32_t stage, GfxBaseTexture* texture) {
    if (stage >= GFX_MAX_STAGES) return GFXERR_INVALIDCALL;
    // The new reference is taken before the old one is dropped: binding the texture that is
    // already bound could otherwise destroy it when the slot holds its last reference.
    if (texture) texture->addRef();
    gfxRelease(textures_[stage]);
    textures_[stage] = texture;
    return GFX_OK;
}

GfxBaseTexture* GfxStateDevice::getTexture(uint32_t stage) {
    return stage < GFX_MAX_STAGES ? textures_[stage] : nullptr;
}

GfxResult GfxStateDevice::setTransform(uint32_t type, const GfxMatrix& m) {
    GfxMatrix* slot = nullptr;
    // The view and projection branches leave this default in place, since both are signed together
    // as one kind.
    uint32_t kind = STATE_CAMERA;
    if (type == TS_WORLD) {
        slot = &world_;
        kind = STATE_WORLD;
    } else if (type == TS_VIEW) {
        slot = &view_;
    } else if (type == TS_PROJECTION) {
        slot = &projection_;
    } else if (type >= TS_TEXTURE0 && type < TS_TEXTURE0 + GFX_MAX_STAGES) {
        slot = &textureTransforms_[type - TS_TEXTURE0];
        kind = STATE_TEXTURE_TRANSFORMS;
    } else {
        return GFXERR_INVALIDCALL;
    }
    if (sameBytes(*slot, m)) return GFX_OK;
    *slot = m;
    changed(kind);
    return GFX_OK;
}

GfxResult GfxStateDevice::getTransform(uint32_t type, GfxMatrix* m) {
    if (!m) return GFXERR_INVALIDCALL;
    if (type == TS_WORLD)
        *m = world_;
    else if (type == TS_VIEW)
        *m = view_;
    else if (type == TS_PROJECTION)
        *m = projection_;
    else if (type >= TS_TEXTURE0 && type < TS_TEXTURE0 + GFX_MAX_STAGES)
        *m = textureTransforms_[type - TS_TEXTURE0];
    else
        return GFXERR_INVALIDCALL;
    return GFX_OK;
}

GfxResult GfxStateDevice::setViewport(const GfxViewport& vp) {
    if (vp.width == 0 || vp.height == 0) return GFXERR_INVALIDCALL;
    if (sameBytes(viewport_, vp)) return GFX_OK;
    viewport_ = vp;
    changed(STATE_VIEWPORT);
    return GFX_OK;
}

GfxResult GfxStateDevice::getViewport(GfxViewport* vp) {
    if (!vp) return GFXERR_INVALIDCALL;
    *vp = viewport_;
    return GFX_OK;
}

GfxResult GfxStateDevice::setMaterial(const GfxMaterial& m) {
    if (sameBytes(material_, m)) return GFX_OK;
    material_ = m;
    changed(STATE_MATERIAL);
    return GFX_OK;
}

GfxResult GfxStateDevice::getMaterial(GfxMaterial* m) {
    if (!m) return GFXERR_INVALIDCALL;
    *m = material_;
    return GFX_OK;
}

GfxResult GfxStateDevice::setLight(uint32_t index, const GfxLight& light) {
    if (index >= LIGHT_SLOTS) return GFXERR_INVALIDCALL;
    if (sameBytes(lights_[index], light)) return GFX_OK;
    lights_[index] = light;
    changed(STATE_LIGHTS);
    return GFX_OK;
}

GfxResult GfxStateDevice::getLight(uint32_t index, GfxLight* light) {
    if (index >= LIGHT_SLOTS || !light) return GFXERR_INVALIDCALL;
    *light = lights_[index];
    return GFX_OK;
}

// Switching a light off keeps what its slot holds, so it can be switched on again without another
// setLight().
GfxResult GfxStateDevice::lightEnable(uint32_t index, bool enable) {
    if (index >= LIGHT_SLOTS) return GFXERR_INVALIDCALL;
    if (lightOn_[index] == enable) return GFX_OK;
    lightOn_[index] = enable;
    changed(STATE_LIGHTS);
    return GFX_OK;
}

GfxResult GfxStateDevice::getLightEnable(uint32_t index, bool* enable) {
    if (index >= LIGHT_SLOTS || !enable) return GFXERR_INVALIDCALL;
    *enable = lightOn_[index];
    return GFX_OK;
}

// Marks no kind: fvf_ is not part of stateSignature() or of what takeChanges() reports, so a
// device that needs to notice a new format has to look at fvf_ itself.
GfxResult GfxStateDevice::setVertexShader(uint32_t fvf) {
    fvf_ = fvf;
    return GFX_OK;
}

GfxResult GfxStateDevice::setStreamSource(uint32_t stream, GfxVertexBuffer* buffer, uint32_t stride) {
    if (stream != 0) return GFXERR_INVALIDCALL;
    if (buffer) buffer->addRef();
    gfxRelease(stream_);
    stream_ = buffer;
    streamStride_ = stride;
    return GFX_OK;
}

GfxResult GfxStateDevice::setIndices(GfxIndexBuffer* buffer, uint32_t baseVertexIndex) {
    if (buffer) buffer->addRef();
    gfxRelease(indices_);
    indices_ = buffer;
    baseVertex_ = baseVertexIndex;
    return GFX_OK;
}

// Clears *out before the other checks, so a refused call leaves the caller a null pointer and not
// a stale one. The largest length accepted is 256 << 20 = 268435456 bytes.
GfxResult GfxStateDevice::createVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, uint32_t pool,
                                             GfxVertexBuffer** out) {
    if (!out) return GFXERR_INVALIDCALL;
    *out = nullptr;
    if (length == 0 || length > (256u << 20)) return GFXERR_INVALIDCALL;
    *out = new MemVertexBuffer(length, usage, fvf, pool);
    return GFX_OK;
}

GfxResult GfxStateDevice::createIndexBuffer(uint32_t length, uint32_t usage, uint32_t format, uint32_t pool,
                                            GfxIndexBuffer** out) {
    if (!out) return GFXERR_INVALIDCALL;
    *out = nullptr;
    if (length == 0 || length > (256u << 20) || (format != FMT_INDEX16 && format != FMT_INDEX32))
        return GFXERR_INVALIDCALL;
    *out = new MemIndexBuffer(length, usage, format, pool);
    return GFX_OK;
}

GfxResult GfxStateDevice::createTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                                        uint32_t format, uint32_t pool, GfxTexture** out) {
    if (!out) return GFXERR_INVALIDCALL;
    *out = nullptr;
    if (!checkTextureFormat(format)) return GFXERR_INVALIDCALL;
    auto* t = new MemTexture(width, height, levels, usage, format, pool);
    if (!t->valid()) {
        t->release();
        return GFXERR_INVALIDCALL;
    }
    *out = t;
    return GFX_OK;
}

GfxResult GfxStateDevice::createImageSurface(uint32_t width, uint32_t height, uint32_t format,
                                             GfxSurface** out) {
    if (!out) return GFXERR_INVALIDCALL;
    *out = nullptr;
    // The pitch of a single pixel doubles as the format check, since it is 0 for an unknown
    // format.
    if (width == 0 || height == 0 || width > 16384 || height > 16384 || gfxPitch(format, 1) == 0)
        return GFXERR_INVALIDCALL;
    *out = new MemSurface(width, height, format, 0, POOL_SYSTEMMEM);
    return GFX_OK;
}

}  // namespace Platform
