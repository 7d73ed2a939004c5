#pragma once
// What the interface draws through: the device's 2D sprite (images and glyphs alike, in call order)
// and the screen size. Everything of the toolkit that touches the display goes through here, so a
// test can put a recorder in place of the sprite.
#include <cstddef>
#include <cstdint>

#include "vantrel/scene/vmath.h"

namespace Platform {
class GfxTexture;
}

namespace Vantrel {

// A texel rectangle: left and top included, right and bottom excluded.
struct GURect {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const GURect&) const = default;
};

// One glyph of a text: the texel rectangle of its cache page, its top-left texel landing on (x, y).
struct GUGlyphQuad {
    Platform::GfxTexture* texture = nullptr;
    GURect source;
    float x = 0.0f, y = 0.0f;
};

class GUSpriteSink {
public:
    virtual ~GUSpriteSink() = default;
    // The rectangle of the texture placed by a row-vector transform (its top-left texel on the
    // transformed origin), its colour multiplied by `argb`.
    virtual void drawTransform(Platform::GfxTexture* texture, const GURect& source, const Matrix4& transform,
                               uint32_t argb) = 0;
    // The same scaled by (sx, sy) and moved by (tx, ty).
    virtual void drawScaled(Platform::GfxTexture* texture, const GURect& source, float sx, float sy, float tx,
                            float ty, uint32_t argb) = 0;
    // A text's glyphs in order, each moved by (dx, dy): each as drawTransform by the translation to
    // its place. A text hands its glyphs over in one call, so a sink that can take them in one go
    // does so; this one passes each on to drawTransform. The move lets a text kept laid out hand over
    // the same glyphs wherever it is drawn.
    virtual void drawGlyphs(const GUGlyphQuad* glyphs, size_t count, float dx, float dy, uint32_t argb);
    // Opening and closing the ordered batch; a flush draws what is batched so far.
    virtual void begin() {}
    virtual void end() {}
    virtual bool isBegun() const { return false; }
};

// The sink in use: the one a test installed, else the device's sprite; null without a device.
GUSpriteSink* guiSprite();
// Tests install a recorder; null goes back to the device's sprite.
void setGuiSpriteSink(GUSpriteSink* sink);

// The 2D pass's device state: no depth test, lighting, fog, dithering or alpha test; point sampling.
void guiPrepare2DState();
// The part of it a window puts back after its own 3D drawing: blending one to one, stage 0 the
// texture alone, point sampled without mip levels, stage 1 off.
void guiSpriteStates();
// The 3D pass inside a window: identity world and view, an orthographic projection of the screen in
// pixels with z from -300 to 300, no depth test, clockwise culling, solid fill, no blending.
void guiBegin3DState();
// A texture made from an archive entry in the given format; null when the entry is missing, is not
// an image or there is no device. The caller holds one reference.
Platform::GfxTexture* guiLoadTexture(const char* name, uint32_t format);
void guiReleaseTexture(Platform::GfxTexture* texture);
// An A8R8G8B8 texture of the given size (null without a device), and the upload of a whole image to
// it (width x height ARGB words, rows top first).
Platform::GfxTexture* guiCreateTexture(int width, int height);
bool guiUploadTexture(Platform::GfxTexture* texture, const uint32_t* argb, int width, int height);

// The back buffer's size in pixels (the device's settings).
int guiScreenWidth();
int guiScreenHeight();

}  // namespace Vantrel
