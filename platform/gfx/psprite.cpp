/*
 * Draws textured quads on a GfxDevice and, separately, redirects a scene into a surface. draw
 * builds a matrix for drawTransform, which turns the image into four screen-space vertices and
 * queues them with a reference to the texture. flush swaps in the sprite's device state, draws the
 * queue in order and restores the old state; it runs at end, or at once for a draw outside begin
 * and end. GfxRenderToSurface brackets a scene likewise: beginScene saves target, depth buffer and
 * viewport, and endScene puts them back.
 */
#include "platform/gfx/psprite.h"

#include <cmath>

namespace Platform {

namespace {

// An id may stand in the table once only: flush saves and sets entry by entry, so a second entry
// would save the sprite's own value and restore that last.
struct SavedState {
    uint32_t id;
    uint32_t value;
};

// The render states the sprite sets, and their values while it draws.
const SavedState SPRITE_STATES[] = {
    {RS_ALPHABLENDENABLE, 1},
    {RS_SRCBLEND, BLEND_SRCALPHA},
    {RS_DESTBLEND, BLEND_INVSRCALPHA},
    {RS_BLENDOP, BLENDOP_ADD},
    {RS_ALPHATESTENABLE, 1},
    {RS_ALPHAFUNC, CMP_GREATER},
    {RS_ALPHAREF, 0},
    {RS_ZENABLE, 0},
    {RS_ZWRITEENABLE, 0},
    {RS_CULLMODE, CULL_NONE},
    {RS_FILLMODE, FILL_SOLID},
    {RS_LIGHTING, 0},
    {RS_FOGENABLE, 0},
    {RS_SPECULARENABLE, 0},
    {RS_STENCILENABLE, 0},
    {RS_COLORWRITEENABLE, 0xF},
    {RS_SHADEMODE, SHADE_GOURAUD},
    {RS_POINTSPRITEENABLE, 0},
};

struct StageState {
    uint32_t stage, id, value;
};
// Stage 0 multiplies texture by vertex colour; disabling stage 1 keeps a caller's multitexturing
// out of the result. With no mip filter, level 0 is sampled, the level whose size drawTransform
// divides by.
const StageState SPRITE_STAGE_STATES[] = {
    {0, TSS_COLOROP, TOP_MODULATE},    {0, TSS_COLORARG1, TA_TEXTURE},
    {0, TSS_COLORARG2, TA_DIFFUSE},    {0, TSS_ALPHAOP, TOP_MODULATE},
    {0, TSS_ALPHAARG1, TA_TEXTURE},    {0, TSS_ALPHAARG2, TA_DIFFUSE},
    {0, TSS_TEXCOORDINDEX, 0},         {0, TSS_TEXTURETRANSFORMFLAGS, TTFF_DISABLE},
    {0, TSS_MINFILTER, TEXF_POINT},    {0, TSS_MAGFILTER, TEXF_POINT},
    {0, TSS_MIPFILTER, TEXF_NONE},     {0, TSS_ADDRESSU, TADDRESS_CLAMP},
    {0, TSS_ADDRESSV, TADDRESS_CLAMP}, {1, TSS_COLOROP, TOP_DISABLE},
    {1, TSS_ALPHAOP, TOP_DISABLE},
};

// Must match the layout of Vertex: x, y, z, rhw, then the colour, then one u, v pair. XYZRHW
// positions are already in screen space, so flush has no transforms to save.
constexpr uint32_t SPRITE_FVF = FVF_XYZRHW | FVF_DIFFUSE | FVF_TEX1;

}  // namespace

// Items still queued when no end came are dropped undrawn, but their references are given back.
GfxSprite::~GfxSprite() {
    for (auto& it : items_) gfxRelease(it.texture);
}

GfxResult GfxSprite::begin() {
    if (begun_) return GFXERR_INVALIDCALL;
    begun_ = true;
    return GFX_OK;
}

GfxResult GfxSprite::end() {
    if (!begun_) return GFXERR_INVALIDCALL;
    flush();
    begun_ = false;
    return GFX_OK;
}

GfxResult GfxSprite::draw(GfxTexture* texture, const GfxRect* srcRect, const GfxVector2* scaling,
                          const GfxVector2* rotationCenter, float rotation, const GfxVector2* translation,
                          uint32_t color) {
    // scale, then rotate about the (scaled) centre, then translate
    float sx = scaling ? scaling->x : 1.0f, sy = scaling ? scaling->y : 1.0f;
    // The centre is in scaled units: for a 32x32 image at scale 2 the middle is (32, 32), not (16,
    // 16).
    float cx = rotationCenter ? rotationCenter->x : 0.0f, cy = rotationCenter ? rotationCenter->y : 0.0f;
    float tx = translation ? translation->x : 0.0f, ty = translation ? translation->y : 0.0f;
    float c = std::cos(rotation), s = std::sin(rotation);
    GfxMatrix m = GfxMatrix::identity();
    m.m[0][0] = sx * c;
    m.m[0][1] = sx * s;
    m.m[1][0] = -sy * s;
    m.m[1][1] = sy * c;
    // p' = R (p*S - C) + C + T
    m.m[3][0] = -cx * c + cy * s + cx + tx;
    // With a quarter turn about (10, 0), no scaling and no translation, the last row is (10, -10),
    // and the point (10, 0) maps to (0 + 10, 10 - 10), which is itself.
    m.m[3][1] = -cx * s - cy * c + cy + ty;
    return drawTransform(texture, srcRect, &m, color);
}

GfxResult GfxSprite::drawTransform(GfxTexture* texture, const GfxRect* srcRect, const GfxMatrix* transform,
                                   uint32_t color) {
    if (!texture || !transform) return GFXERR_INVALIDCALL;
    GfxSurfaceDesc desc;
    if (gfxFailed(texture->getLevelDesc(0, &desc)) || desc.width == 0 || desc.height == 0)
        return GFXERR_INVALIDCALL;
    GfxRect r = srcRect ? *srcRect : GfxRect{0, 0, int32_t(desc.width), int32_t(desc.height)};
    float w = float(r.right - r.left), h = float(r.bottom - r.top);
    // Texture coordinates are fractions of level 0: columns 16 to 32 of a 64 wide texture give u
    // from 0.25 to 0.5.
    float u0 = float(r.left) / float(desc.width), v0 = float(r.top) / float(desc.height);
    float u1 = float(r.right) / float(desc.width), v1 = float(r.bottom) / float(desc.height);
    const auto& m = transform->m;
    Item item;
    item.texture = texture;
    // Corner order is top left, top right, bottom left, bottom right; flush relies on it when it
    // cuts the quad into triangles.
    const float corners[4][4] = {{0, 0, u0, v0}, {w, 0, u1, v0}, {0, h, u0, v1}, {w, h, u1, v1}};
    for (int i = 0; i < 4; ++i) {
        float x = corners[i][0], y = corners[i][1];
        float px = x * m[0][0] + y * m[1][0] + m[3][0];
        float py = x * m[0][1] + y * m[1][1] + m[3][1];
        float pw = x * m[0][3] + y * m[1][3] + m[3][3];
        // Divides by w for a matrix with a projective part; the matrices of draw give 1 here, and
        // a zero is left undivided.
        if (pw != 0.0f && pw != 1.0f) {
            px /= pw;
            py /= pw;
        }
        // Pixel centres sit on whole coordinates, so an edge at x - 0.5 covers texel x exactly.
        item.v[i] = {px - 0.5f, py - 0.5f, 0.0f, 1.0f, color, corners[i][2], corners[i][3]};
    }
    // The queue outlives this call between begin and end, so it needs its own reference in case
    // the caller releases the texture first.
    texture->addRef();
    items_.push_back(item);
    if (!begun_) flush();
    return GFX_OK;
}

void GfxSprite::flush() {
    if (items_.empty()) return;
    uint32_t savedStates[std::size(SPRITE_STATES)];
    uint32_t savedStage[std::size(SPRITE_STAGE_STATES)];
    for (size_t i = 0; i < std::size(SPRITE_STATES); ++i) {
        device_->getRenderState(SPRITE_STATES[i].id, &savedStates[i]);
        device_->setRenderState(SPRITE_STATES[i].id, SPRITE_STATES[i].value);
    }
    for (size_t i = 0; i < std::size(SPRITE_STAGE_STATES); ++i) {
        const auto& s = SPRITE_STAGE_STATES[i];
        device_->getTextureStageState(s.stage, s.id, &savedStage[i]);
        device_->setTextureStageState(s.stage, s.id, s.value);
    }
    uint32_t savedFvf = device_->getVertexShader();
    GfxBaseTexture* savedTexture = device_->getTexture(0);
    // Held because the draws below replace this texture on stage 0, which could otherwise drop its
    // last reference before it is bound again.
    if (savedTexture) savedTexture->addRef();
    device_->setVertexShader(SPRITE_FVF);

    // Consecutive items of one texture go in one draw; the order of items is kept.
    size_t i = 0;
    while (i < items_.size()) {
        size_t j = i;
        scratch_.clear();
        while (j < items_.size() && items_[j].texture == items_[i].texture) {
            const Vertex* v = items_[j].v;
            // Two triangles, 0-1-2 and 1-3-2, share the diagonal; six vertices per item make
            // scratch_.size() / 3 two triangles for each item.
            scratch_.insert(scratch_.end(), {v[0], v[1], v[2], v[1], v[3], v[2]});
            ++j;
        }
        device_->setTexture(0, items_[i].texture);
        device_->drawPrimitiveUP(PT_TRIANGLELIST, uint32_t(scratch_.size() / 3), scratch_.data(),
                                 sizeof(Vertex));
        i = j;
    }
    for (auto& it : items_) gfxRelease(it.texture);
    items_.clear();

    device_->setTexture(0, savedTexture);
    gfxRelease(savedTexture);
    device_->setVertexShader(savedFvf);
    for (size_t k = 0; k < std::size(SPRITE_STATES); ++k)
        device_->setRenderState(SPRITE_STATES[k].id, savedStates[k]);
    for (size_t k = 0; k < std::size(SPRITE_STAGE_STATES); ++k) {
        const auto& s = SPRITE_STAGE_STATES[k];
        device_->setTextureStageState(s.stage, s.id, savedStage[k]);
    }
}

GfxRenderToSurface::GfxRenderToSurface(GfxDevice* device, uint32_t width, uint32_t height, uint32_t format,
                                       bool depthStencil, uint32_t depthFormat)
    : device_(device), width_(width), height_(height), format_(format) {
    // Without depthStencil, depth_ stays null and the scene is drawn with no depth buffer.
    if (depthStencil) device_->createDepthStencilSurface(width, height, depthFormat, &depth_);
}

GfxRenderToSurface::~GfxRenderToSurface() {
    // Puts the caller's target back before depth_, which is bound during the scene, is released.
    if (active_) endScene();
    gfxRelease(depth_);
}

GfxResult GfxRenderToSurface::beginScene(GfxSurface* surface, const GfxViewport* viewport) {
    if (active_ || !surface) return GFXERR_INVALIDCALL;
    device_->getRenderTarget(&savedTarget_);
    if (gfxFailed(device_->getDepthStencilSurface(&savedDepth_))) savedDepth_ = nullptr;
    device_->getViewport(&savedViewport_);
    GfxResult r = device_->setRenderTarget(surface, depth_);
    if (gfxFailed(r)) {
        // The saved references must go here, as endScene refuses to run while active_ is false.
        gfxRelease(savedTarget_);
        gfxRelease(savedDepth_);
        return r;
    }
    GfxViewport vp = viewport ? *viewport : GfxViewport{0, 0, width_, height_, 0.0f, 1.0f};
    device_->setViewport(vp);
    // Set before the device's beginScene answers, so even when that fails endScene still restores
    // the target and viewport.
    active_ = true;
    return device_->beginScene();
}

GfxResult GfxRenderToSurface::endScene() {
    if (!active_) return GFXERR_INVALIDCALL;
    active_ = false;
    GfxResult r = device_->endScene();
    // Restored in the order beginScene set them, target first, so that the viewport applies to the
    // target it was saved with.
    device_->setRenderTarget(savedTarget_, savedDepth_);
    device_->setViewport(savedViewport_);
    gfxRelease(savedTarget_);
    gfxRelease(savedDepth_);
    return r;
}

}  // namespace Platform
