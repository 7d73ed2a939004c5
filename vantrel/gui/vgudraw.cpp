/*
 * Draws the interface's images and glyphs through a sprite sink, sets the device's render states
 * around that drawing, and makes and fills its textures. guiSprite hands out the sink that
 * setGuiSpriteSink installed, else one shared adapter that forwards to the device's sprite.
 * guiPrepare2DState opens a 2D pass and guiBegin3DState a 3D one. The state and texture functions
 * fetch the device at the call; without one the state functions do nothing and the texture makers
 * return null.
 */
#include "vantrel/gui/vgudraw.h"

#include <cstring>

#include "platform/gfx/psprite.h"
#include "vantrel/runtime/vgdevice.h"

namespace Vantrel {

namespace {

// Matrix4 keeps its 16 values flat, row after row, so element 12 becomes m[3][0], the x
// translation of a row-vector matrix.
Platform::GfxMatrix toGfx(const Matrix4& m) {
    Platform::GfxMatrix g;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) g.m[r][c] = m.m[r * 4 + c];
    return g;
}

// The device's sprite as the toolkit sees it.
class DeviceSprite : public GUSpriteSink {
public:
    // The device is checked before its sprite is asked for. Both are looked up at each call, so no
    // sprite pointer is kept here that could outlive its device.
    static Platform::GfxSprite* sprite() {
        GDevice& d = GDevice::instance();
        return d.getDevice() ? d.getSprite() : nullptr;
    }
    void drawTransform(Platform::GfxTexture* texture, const GURect& source, const Matrix4& transform,
                       uint32_t argb) override {
        Platform::GfxSprite* s = sprite();
        if (!s) return;
        const Platform::GfxRect r{source.left, source.top, source.right, source.bottom};
        const Platform::GfxMatrix m = toGfx(transform);
        s->drawTransform(texture, &r, &m, argb);
    }
    void drawScaled(Platform::GfxTexture* texture, const GURect& source, float sx, float sy, float tx,
                    float ty, uint32_t argb) override {
        Platform::GfxSprite* s = sprite();
        if (!s) return;
        const Platform::GfxRect r{source.left, source.top, source.right, source.bottom};
        const Platform::GfxVector2 scale{sx, sy}, move{tx, ty};
        // The null centre and the 0.0f angle leave rotation out: the rectangle is scaled from its
        // top-left corner, then moved.
        s->draw(texture, &r, &scale, nullptr, 0.0f, &move, argb);
    }
    void drawGlyphs(const GUGlyphQuad* glyphs, size_t count, float dx, float dy, uint32_t argb) override {
        Platform::GfxSprite* s = sprite();
        if (!s) return;
        // toGfx of a translation: the identity with the place in the last row.
        Platform::GfxMatrix m = toGfx(Matrix4());
        // One matrix serves the whole text: x and y of the translation are overwritten for each
        // glyph and the rest stays identity. A glyph at (12, 0) with a move of (100, 50) lands on
        // (112, 50).
        for (size_t i = 0; i < count; ++i) {
            const GUGlyphQuad& g = glyphs[i];
            const Platform::GfxRect r{g.source.left, g.source.top, g.source.right, g.source.bottom};
            m.m[3][0] = g.x + dx;
            m.m[3][1] = g.y + dy;
            s->drawTransform(g.texture, &r, &m, argb);
        }
    }
    void begin() override {
        if (Platform::GfxSprite* s = sprite()) s->begin();
    }
    void end() override {
        if (Platform::GfxSprite* s = sprite()) s->end();
    }
    bool isBegun() const override {
        Platform::GfxSprite* s = sprite();
        return s && s->isBegun();
    }
};

// Borrowed, not owned: whoever installs a sink keeps it alive until another one or null takes its
// place.
GUSpriteSink* installed = nullptr;

Platform::GfxDevice* device() {
    return GDevice::instance().getDevice();
}

}  // namespace

// The fallback for a sink that overrides only the two pure methods: each glyph arrives there as an
// ordinary drawTransform, in text order.
void GUSpriteSink::drawGlyphs(const GUGlyphQuad* glyphs, size_t count, float dx, float dy, uint32_t argb) {
    Matrix4 m;
    for (size_t i = 0; i < count; ++i) {
        m.setTranslation(glyphs[i].x + dx, glyphs[i].y + dy, 0.0f);
        drawTransform(glyphs[i].texture, glyphs[i].source, m, argb);
    }
}

// An installed sink is returned even when there is no device. The adapter has no state of its own,
// so one static object is enough, and it is offered only while the device has a sprite to forward
// to.
GUSpriteSink* guiSprite() {
    if (installed) return installed;
    static DeviceSprite deviceSprite;
    return DeviceSprite::sprite() ? &deviceSprite : nullptr;
}

void setGuiSpriteSink(GUSpriteSink* sink) {
    installed = sink;
}

// Blending is switched on here, while its factors come from guiSpriteStates. The filters of stage
// 1 are also set only here.
void guiPrepare2DState() {
    Platform::GfxDevice* d = device();
    if (!d) return;
    using namespace Platform;
    d->setRenderState(RS_ZENABLE, 0);
    d->setRenderState(RS_LIGHTING, 0);
    d->setRenderState(RS_FOGENABLE, 0);
    d->setRenderState(RS_DITHERENABLE, 0);
    d->setRenderState(RS_ALPHATESTENABLE, 0);
    d->setRenderState(RS_ALPHABLENDENABLE, 1);
    guiSpriteStates();
    d->setTextureStageState(1, TSS_MINFILTER, TEXF_POINT);
    d->setTextureStageState(1, TSS_MAGFILTER, TEXF_POINT);
    d->setTextureStageState(1, TSS_MIPFILTER, TEXF_NONE);
}

void guiSpriteStates() {
    Platform::GfxDevice* d = device();
    if (!d) return;
    using namespace Platform;
    d->setRenderState(RS_SRCBLEND, BLEND_ONE);
    d->setRenderState(RS_DESTBLEND, BLEND_ONE);
    d->setTextureStageState(0, TSS_COLOROP, TOP_SELECTARG1);
    d->setTextureStageState(0, TSS_COLORARG1, TA_TEXTURE);
    d->setTextureStageState(0, TSS_ALPHAOP, TOP_SELECTARG1);
    d->setTextureStageState(0, TSS_ALPHAARG1, TA_TEXTURE);
    d->setTextureStageState(0, TSS_MINFILTER, TEXF_POINT);
    d->setTextureStageState(0, TSS_MAGFILTER, TEXF_POINT);
    d->setTextureStageState(0, TSS_MIPFILTER, TEXF_NONE);
    // Disabling stage 1 ends the texture cascade, so what stage 0 yields goes on to blending
    // unchanged.
    d->setTextureStageState(1, TSS_COLOROP, TOP_DISABLE);
    d->setTextureStageState(1, TSS_ALPHAOP, TOP_DISABLE);
}

void guiBegin3DState() {
    Platform::GfxDevice* d = device();
    if (!d) return;
    using namespace Platform;
    const GfxMatrix identity = GfxMatrix::identity();
    d->setTransform(TS_WORLD, identity);
    d->setTransform(TS_VIEW, identity);
    // Left-handed orthographic, off centre: x from 0 to the width, y from the height (bottom) to 0
    // (top), z from -300 to 300.
    const float w = static_cast<float>(guiScreenWidth()), h = static_cast<float>(guiScreenHeight());
    // On an 800 x 600 screen the x scale is 2/800 and the y scale 2/(0 - 600), with offsets -1 and
    // 1. Pixel (0, 0) maps to (-1, 1), the top left of clip space, and (800, 600) to (1, -1). The
    // negative y scale is what makes y grow downwards. A z of 0 lands on 0.5, the middle of the
    // depth range.
    const float l = 0.0f, r = w, b = h, t = 0.0f, zn = -300.0f, zf = 300.0f;
    GfxMatrix p{};
    p.m[0][0] = 2.0f / (r - l);
    p.m[1][1] = 2.0f / (t - b);
    p.m[2][2] = 1.0f / (zf - zn);
    p.m[3][0] = (l + r) / (l - r);
    p.m[3][1] = (t + b) / (b - t);
    p.m[3][2] = zn / (zn - zf);
    p.m[3][3] = 1.0f;
    d->setTransform(TS_PROJECTION, p);
    d->setRenderState(RS_ZENABLE, 0);
    d->setRenderState(RS_CULLMODE, CULL_CW);
    d->setRenderState(RS_LIGHTING, 0);
    d->setRenderState(RS_FILLMODE, FILL_SOLID);
    d->setRenderState(RS_ALPHABLENDENABLE, 0);
}

Platform::GfxTexture* guiLoadTexture(const char* name, uint32_t format) {
    if (!device() || !name) return nullptr;
    Platform::GfxTexture* texture = nullptr;
    const Platform::GfxResult r = GDevice::instance().createTextureFromArchive(
        name, 0, 0, 1, 0, format, Platform::POOL_MANAGED, Platform::GFX_DEFAULT, Platform::GFX_DEFAULT, 0,
        nullptr, nullptr, &texture);
    if (Platform::gfxFailed(r)) return nullptr;
    return texture;
}

void guiReleaseTexture(Platform::GfxTexture* texture) {
    Platform::gfxRelease(texture);
}

Platform::GfxTexture* guiCreateTexture(int width, int height) {
    Platform::GfxDevice* d = device();
    // Sizes are tested before the casts below: a width of -1 would turn into 4294967295 as an
    // unsigned value.
    if (!d || width <= 0 || height <= 0) return nullptr;
    Platform::GfxTexture* texture = nullptr;
    if (Platform::gfxFailed(d->createTexture(static_cast<uint32_t>(width), static_cast<uint32_t>(height), 1,
                                             0, Platform::FMT_A8R8G8B8, Platform::POOL_MANAGED, &texture)))
        return nullptr;
    return texture;
}

// The image must not be larger than the texture's top level, since the size is not compared with
// it. A failed lock returns false with nothing to unlock.
bool guiUploadTexture(Platform::GfxTexture* texture, const uint32_t* argb, int width, int height) {
    if (!texture || !argb) return false;
    Platform::GfxLockedRect locked{};
    if (Platform::gfxFailed(texture->lockRect(0, &locked, nullptr, 0))) return false;
    // Rows are copied one at a time because the texture's pitch, counted in bytes, may be wider
    // than the image. With a width of 100 and a pitch of 512, row 2 is read from word 200 and
    // written at byte 1024.
    for (int y = 0; y < height; ++y)
        std::memcpy(
            static_cast<uint8_t*>(locked.bits) + static_cast<size_t>(y) * static_cast<size_t>(locked.pitch),
            argb + static_cast<size_t>(y) * static_cast<size_t>(width), static_cast<size_t>(width) * 4);
    texture->unlockRect(0);
    return true;
}

int guiScreenWidth() {
    return static_cast<int>(GDevice::instance().width_);
}

int guiScreenHeight() {
    return static_cast<int>(GDevice::instance().height_);
}

}  // namespace Vantrel
