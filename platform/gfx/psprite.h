#pragma once
// The 2D image drawer of the interface: rectangles of textures placed by a matrix or by scale,
// rotation and translation, tinted by a colour. It sets its own state (alpha blending of source
// alpha, texture x colour, point sampling, one texel per pixel at scale 1), draws what it was given
// in call order, and puts back every state it changed.
#include <vector>

#include "platform/gfx/pgfxdevice.h"

namespace Platform {

struct GfxVector2 {
    float x, y;
};

class GfxSprite {
public:
    explicit GfxSprite(GfxDevice* device) : device_(device) {}
    ~GfxSprite();
    GfxSprite(const GfxSprite&) = delete;
    GfxSprite& operator=(const GfxSprite&) = delete;

    // Between begin and end, draws are batched and drawn together at end; outside, each draw is
    // drawn at once.
    GfxResult begin();
    GfxResult end();
    // srcRect null: the whole texture. The image's top-left texel lands on the transformed (0, 0).
    GfxResult draw(GfxTexture* texture, const GfxRect* srcRect, const GfxVector2* scaling,
                   const GfxVector2* rotationCenter, float rotation, const GfxVector2* translation,
                   uint32_t color);
    GfxResult drawTransform(GfxTexture* texture, const GfxRect* srcRect, const GfxMatrix* transform,
                            uint32_t color);
    bool isBegun() const { return begun_; }
    // Device-loss hooks of the interface this stands in for; nothing is held in device memory.
    void onLostDevice() {}
    void onResetDevice() {}

    struct Vertex {
        float x, y, z, rhw;
        uint32_t color;
        float u, v;
    };

private:
    void flush();
    struct Item {
        GfxTexture* texture;  // holds a reference
        Vertex v[4];
    };
    GfxDevice* device_;
    bool begun_ = false;
    std::vector<Item> items_;
    std::vector<Vertex> scratch_;
};

// Draws a scene into a surface (texture level or render target) and puts the previous target,
// depth buffer and viewport back at endScene.
class GfxRenderToSurface {
public:
    GfxRenderToSurface(GfxDevice* device, uint32_t width, uint32_t height, uint32_t format, bool depthStencil,
                       uint32_t depthFormat);
    ~GfxRenderToSurface();
    GfxRenderToSurface(const GfxRenderToSurface&) = delete;
    GfxRenderToSurface& operator=(const GfxRenderToSurface&) = delete;

    // viewport null: the whole surface.
    GfxResult beginScene(GfxSurface* surface, const GfxViewport* viewport);
    GfxResult endScene();
    uint32_t format() const { return format_; }

private:
    GfxDevice* device_;
    uint32_t width_, height_, format_;
    GfxSurface* depth_ = nullptr;
    GfxSurface* savedTarget_ = nullptr;
    GfxSurface* savedDepth_ = nullptr;
    GfxViewport savedViewport_{};
    bool active_ = false;
};

}  // namespace Platform
