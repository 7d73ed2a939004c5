#pragma once
// GUComponent: the root of the interface toolkit. One rectangle on the screen that draws a rectangle
// cut from a texture atlas, fades in and out, answers hit tests and receives input events. Panels,
// windows and every control derive from it.
#include <cstdint>

#include "vantrel/gui/vgudraw.h"
#include "vantrel/runtime/vevent.h"
#include "vantrel/scene/vmath.h"

namespace Vantrel {

// What projecting a world point onto the screen needs of a view: its view matrix, the frustum
// extents of its perspective camera and the back buffer's size.
struct GUProjection {
    Matrix4 view;
    float left = -1.0f, right = 1.0f, bottom = -1.0f, top = 1.0f;
    int screenWidth = 1024, screenHeight = 768;
};

class GView;
// The projection of a view as it is now: its view matrix, its platform's perspective camera (extents
// of 2 x 2 when it has none) and the back buffer's size.
GUProjection guiProjection(const GView& view);

struct GUPoint {
    int x = 0, y = 0;
};

class GUComponent {
public:
    static constexpr int FADE_STEP = 32;

    GUComponent();
    GUComponent(Platform::GfxTexture* texture, int x, int y, int width, int height, int textureX,
                int textureY, uint32_t color);
    virtual ~GUComponent();
    GUComponent(const GUComponent&) = delete;
    GUComponent& operator=(const GUComponent&) = delete;

    // Showing starts a fade-in from alpha 0 and asks to be brought to the front; hiding starts a
    // fade-out from 255.
    virtual void setVisible(bool visible);
    virtual void setTexturePos(int x, int y);
    virtual GUPoint getTexturePos() const { return {textureX_, textureY_}; }
    // Stores and returns the mouse-over flag; visibility is not consulted.
    virtual bool hitTest(const GUPoint& point) { return hitTest(point.x, point.y); }
    virtual bool hitTest(int x, int y);
    virtual bool onEvent(Event* event);
    virtual void draw();
    virtual void updateTransform();
    // The id of the component that took the last event; a leaf answers its own.
    virtual int getActiveId() const { return id_; }

    int toggleVisible();
    bool isVisible() const { return visible_ != 0; }
    void setTexture(Platform::GfxTexture* texture) { texture_ = texture; }
    Platform::GfxTexture* getTexture() const { return texture_; }
    const GURect& getSourceRect() const { return source_; }
    void setRaise(bool raise) { raise_ = raise ? 1 : 0; }
    bool getRaise() const { return raise_ != 0; }
    void setFocus(bool focus) { focus_ = focus ? 1 : 0; }
    bool hasFocus() const { return focus_ != 0; }
    void setId(int id) { id_ = id; }
    int getId() const { return id_; }
    GUComponent* getParent() const { return parent_; }
    void setParent(GUComponent* parent) { parent_ = parent; }
    GUPoint getPosition() const { return {x_, y_}; }
    void setPosition(int x, int y) {
        x_ = x;
        y_ = y;
    }
    // Each coordinate truncated toward zero.
    void setPosition(float x, float y) { setPosition(static_cast<int>(x), static_cast<int>(y)); }
    void setSize(int width, int height) {
        width_ = width;
        height_ = height;
    }
    GUPoint getSize() const { return {width_, height_}; }
    void setRect(int x, int y, int width, int height);
    void setColor(uint32_t argb) { color_ = argb; }
    uint32_t getColor() const { return color_; }
    // Callers change the colour word in place.
    uint32_t* getColorRef() { return &color_; }
    int getAlpha() const { return alpha_; }
    void setAlpha(int alpha) { alpha_ = alpha; }
    bool isMouseOver() const { return visible_ && mouseOver_; }
    void setTransform(const Matrix4& m) { transform_ = m; }
    const Matrix4& getTransform() const { return transform_; }
    // (x, y) plus the position of every ancestor.
    GUPoint getAbsolutePosition() const;
    // Moves the component to the screen projection of a world point. A point in the camera's plane
    // (|z| below a small epsilon) leaves it where it is; far projections are clamped to the int range.
    void setWorldPosition(const Vec3& world, const GUProjection& view);
    void setWorldPosition(const Vec3& world, const GView& view) {
        setWorldPosition(world, guiProjection(view));
    }

    // The colour the image is drawn in: the tint with the fade alpha, or the fixed alpha of the
    // colour word when its top byte is not 255.
    uint32_t drawColor() const { return (color_ & 0x00FFFFFFu) | (static_cast<uint32_t>(alpha_) << 24); }

protected:
    // The fade of one drawn frame and the fixed alpha.
    void stepFade();
    // The image with the current transform and source rectangle.
    void drawImage();
    void rebuildSource();

    int alpha_ = 255;
    uint32_t color_ = 0xFFFFFFFFu;
    int id_ = -1;
    int x_ = 0, y_ = 0;
    int width_ = 0, height_ = 0;
    int textureX_ = 0, textureY_ = 0;
    GURect source_;
    Matrix4 transform_;
    GUComponent* parent_ = nullptr;
    uint8_t mouseOver_ = 0;
    uint8_t focus_ = 0;
    uint8_t visible_ = 1;
    uint8_t raise_ = 0;
    Platform::GfxTexture* texture_ = nullptr;
};

}  // namespace Vantrel
