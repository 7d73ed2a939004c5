/*
 * Places, fades, hit-tests and draws one textured rectangle of the interface. Positions are
 * relative to the parent: hit tests sum them afresh, while the image is drawn with a stored matrix
 * and source rectangle, which updateTransform refreshes, so it must run after a move or resize and
 * before draw. Each draw advances the fade by one step, so the speed of a fade depends on the
 * frames drawn.
 */
#include "vantrel/gui/vgucomponent.h"

#include <cmath>
#include <limits>

#include "vantrel/render/vcamera.h"
#include "vantrel/render/vview.h"
#include "vantrel/scene/vviewplatform.h"

namespace Vantrel {

namespace {

// A projected point nearer the camera plane than this is not placed at all.
constexpr float COMPONENT_PLANE_EPSILON = 1e-4f;

// Stopping at a quarter of the int range leaves room for the half screen setWorldPosition adds:
// 1e12 gives 536870911. The negated test catches NaN, whose cast to int would be undefined.
int clampComponentToInt(double v) {
    constexpr double lo = std::numeric_limits<int>::min() / 4, hi = std::numeric_limits<int>::max() / 4;
    if (!(v >= lo)) return static_cast<int>(lo);  // also NaN
    if (v > hi) return static_cast<int>(hi);
    return static_cast<int>(v);
}

}  // namespace

GUProjection guiProjection(const GView& view) {
    GUProjection p;
    view.getViewMatrix(p.view);
    if (GViewPlatform* platform = view.getViewPlatform()) {
        // The cast gives null for a missing camera as well as for one of another type, so both
        // keep the default extents.
        if (auto* camera = dynamic_cast<GPerspectiveCamera*>(platform->getCamera())) {
            p.left = camera->getLeft();
            p.right = camera->getRight();
            p.bottom = camera->getBottom();
            p.top = camera->getTop();
        }
    }
    p.screenWidth = guiScreenWidth();
    p.screenHeight = guiScreenHeight();
    return p;
}

GUComponent::GUComponent() = default;

GUComponent::GUComponent(Platform::GfxTexture* texture, int x, int y, int width, int height, int textureX,
                         int textureY, uint32_t color)
    : color_(color),
      x_(x),
      y_(y),
      width_(width),
      height_(height),
      textureX_(textureX),
      textureY_(textureY),
      texture_(texture) {
    rebuildSource();
}

GUComponent::~GUComponent() = default;

void GUComponent::rebuildSource() {
    source_ = {textureX_, textureY_, textureX_ + width_, textureY_ + height_};
}

void GUComponent::setVisible(bool visible) {
    visible_ = visible ? 1 : 0;
    raise_ = visible ? 1 : 0;
    alpha_ = visible ? 0 : 255;
}

int GUComponent::toggleVisible() {
    if (!visible_) {
        setVisible(true);
    } else {
        visible_ = 0;
        raise_ = 0;
        alpha_ = 255;
    }
    return 0;
}

void GUComponent::setTexturePos(int x, int y) {
    textureX_ = x;
    textureY_ = y;
    source_.left = x;
    source_.top = y;
}

void GUComponent::setRect(int x, int y, int width, int height) {
    x_ = x;
    y_ = y;
    width_ = width;
    height_ = height;
    source_.right = textureX_ + width;
    source_.bottom = textureY_ + height;
}

bool GUComponent::hitTest(int x, int y) {
    GUPoint a = getAbsolutePosition();
    mouseOver_ = (a.x <= x && x < a.x + width_ && a.y <= y && y < a.y + height_) ? 1 : 0;
    return mouseOver_ != 0;
}

bool GUComponent::onEvent(Event*) {
    return false;
}

// A full fade takes eight draws: seven steps bring 255 down to 31, and the eighth gives -1, held
// at 0. A colour word whose top byte is not 0xFF overrides the step, so 0x80FFFFFF stays at alpha
// 128.
void GUComponent::stepFade() {
    if (!visible_ && alpha_ > 0) alpha_ -= FADE_STEP;
    if (visible_ && alpha_ < 255) alpha_ += FADE_STEP;
    if (alpha_ < 0) alpha_ = 0;
    if (alpha_ > 255) alpha_ = 255;
    if ((color_ >> 24) != 0xFF) alpha_ = static_cast<int>(color_ >> 24);
}

void GUComponent::drawImage() {
    // A hidden component is still drawn until its fade reaches 0.
    if (!texture_ || (alpha_ == 0 && !visible_)) return;
    if (GUSpriteSink* sprite = guiSprite()) sprite->drawTransform(texture_, source_, transform_, drawColor());
}

void GUComponent::draw() {
    stepFade();
    drawImage();
}

void GUComponent::updateTransform() {
    GUPoint a = getAbsolutePosition();
    transform_.setIdentity();
    transform_.setTranslation(static_cast<float>(a.x), static_cast<float>(a.y), 0.0f);
    rebuildSource();
}

GUPoint GUComponent::getAbsolutePosition() const {
    GUPoint p{x_, y_};
    for (const GUComponent* c = parent_; c; c = c->parent_) {
        p.x += c->x_;
        p.y += c->y_;
    }
    return p;
}

void GUComponent::setWorldPosition(const Vec3& world, const GUProjection& view) {
    Vec3 v;
    transformPoint(world, view.view, v);
    if (std::fabs(v.z) < COMPONENT_PLANE_EPSILON) return;
    // The view looks along negative z, hence the minus signs. With extents of -1 to 1 and a screen
    // 1024 wide, a point at x = 2, z = -4 gives nx = 0.25 and lands at 256 + 512 = 768. Screen y
    // grows downward, so its offset is subtracted.
    double nx = -(static_cast<double>(v.x) / v.z) / (view.right - view.left);
    double ny = -(static_cast<double>(v.y) / v.z) / (view.top - view.bottom);
    x_ = clampComponentToInt(std::trunc(view.screenWidth * nx)) + view.screenWidth / 2;
    y_ = view.screenHeight / 2 - clampComponentToInt(std::trunc(view.screenHeight * ny));
}

}  // namespace Vantrel
