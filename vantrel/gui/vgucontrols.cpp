/*
 * Gives the interface its buttons, check boxes, labels, 3D canvas, scaled images and a list that
 * owns textures. Mouse events change the pressed and checked flags, hit tests set mouseOver_, and
 * the next draw turns these into a source rectangle and a caption colour. Texts are drawn after
 * the image and so lie over it. The canvas closes the shared sprite batch during 3D rendering, so
 * beginRender and endRender must be paired.
 */
#include "vantrel/gui/vgucontrols.h"

#include "vantrel/gui/vfontmanager.h"

namespace Vantrel {

namespace {

constexpr int LEFT_BUTTON = 1;
constexpr int RIGHT_BUTTON = 2;
constexpr uint32_t CAPTION_PRESSED_COLOR = 0xFFFFFF00u;

// Mouse events carry x and y in args[0] and args[1], and the button in args[2].
int buttonOf(const Event* event) {
    return static_cast<int>(event->args[2]);
}

}  // namespace

// ---- GUButton

GUButton::GUButton() = default;

// One image serves all three states. In imageSet_, bit 0 makes draw go back to the normal image,
// and bit 1 lets a check box show the pressed position while checked.
GUButton::GUButton(Platform::GfxTexture* texture, int x, int y, int width, int height, int textureX,
                   int textureY, uint32_t color)
    : GUComponent(texture, x, y, width, height, textureX, textureY, color),
      imageSet_(2),
      normalX_(textureX),
      normalY_(textureY),
      overX_(textureX),
      overY_(textureY),
      pressedX_(textureX),
      pressedY_(textureY) {}

GUButton::GUButton(Platform::GfxTexture* texture, int x, int y, int width, int height, int normalX,
                   int normalY, int pressedX, int pressedY, uint32_t color)
    : GUComponent(texture, x, y, width, height, normalX, normalY, color),
      imageSet_(3),
      normalX_(normalX),
      normalY_(normalY),
      overX_(normalX),
      overY_(normalY),
      pressedX_(pressedX),
      pressedY_(pressedY) {}

GUButton::GUButton(Platform::GfxTexture* texture, int x, int y, int width, int height, int normalX,
                   int normalY, int pressedX, int pressedY, int overX, int overY, uint32_t color)
    : GUComponent(texture, x, y, width, height, normalX, normalY, color),
      imageSet_(7),
      normalX_(normalX),
      normalY_(normalY),
      overX_(overX),
      overY_(overY),
      pressedX_(pressedX),
      pressedY_(pressedY) {}

void GUButton::setTexturePositions(int normalX, int normalY, int pressedX, int pressedY, int overX,
                                   int overY) {
    normalX_ = normalX;
    normalY_ = normalY;
    pressedX_ = pressedX;
    pressedY_ = pressedY;
    overX_ = overX;
    overY_ = overY;
}

void GUButton::setCaption(const char* text, int alignment) {
    caption_ = text ? text : "";
    // Centring moves the button itself, as its caption starts at its left edge. A byte is 6 pixels
    // wide, so ten bytes in a parent 200 wide give x_ = 100 - 30 = 70. The parent must be set
    // first.
    if (alignment == 2 && parent_) {
        x_ = parent_->getSize().x / 2 - 3 * static_cast<int>(caption_.size());
        updateTransform();
    }
}

bool GUButton::onEvent(Event* event) {
    switch (event->type) {
        case EVENT_MOUSE_DOWN:
            if (buttonOf(event) != LEFT_BUTTON) return false;
            pressed_ = 1;
            return true;
        case EVENT_MOUSE_CLICK:
            if (buttonOf(event) != LEFT_BUTTON && buttonOf(event) != RIGHT_BUTTON) return false;
            pressed_ = 0;
            return true;
        case EVENT_MOUSE_UP:
            if (buttonOf(event) != LEFT_BUTTON) return false;
            pressed_ = 0;
            return true;
        case EVENT_MOUSE_MOVE:
            return true;
        default:
            return false;
    }
}

// Storing the position in textureX_ and textureY_ too keeps the choice when rebuildSource next
// runs.
void GUButton::selectImage(int x, int y) {
    textureX_ = x;
    textureY_ = y;
    source_ = {x, y, x + width_, y + height_};
}

void GUButton::drawCaption(int dropY) {
    if (caption_.empty()) return;
    GUPoint a = getAbsolutePosition();
    FontManager& fonts = FontManager::instance();
    if (pressed_ && isVisible() && mouseOver_) {
        fonts.drawText(a.x, a.y + dropY, caption_.c_str(), CAPTION_PRESSED_COLOR, FontManager::NORMAL, 12, 1);
    } else {
        // The colour word as it is: captions do not fade.
        fonts.drawText(a.x, a.y + dropY, caption_.c_str(), color_, FontManager::NORMAL, 12, 1);
        // Ends a press once the mouse has left or the button was hidden, without waiting for a
        // mouse up. GUButton::draw has already chosen this frame's image, so the change shows on
        // the next draw.
        pressed_ = 0;
    }
}

void GUButton::draw() {
    // Later choices win: pressed over hover, hover over normal. They must precede
    // GUComponent::draw, which draws source_.
    if (imageSet_ & 1) selectImage(normalX_, normalY_);
    if (mouseOver_) selectImage(overX_, overY_);
    if (pressed_) selectImage(pressedX_, pressedY_);
    GUComponent::draw();
    drawCaption(4);
}

// ---- GUCheckBox

bool GUCheckBox::onEvent(Event* event) {
    switch (event->type) {
        case EVENT_MOUSE_DOWN:
            if (buttonOf(event) != LEFT_BUTTON) return false;
            pressed_ = 1;
            return true;
        case EVENT_MOUSE_CLICK:
            if (buttonOf(event) != LEFT_BUTTON && buttonOf(event) != RIGHT_BUTTON) return false;
            // The state flips on the click, with either button, and not on the press or release.
            checked_ = checked_ ? 0 : 1;
            pressed_ = 0;
            return true;
        case EVENT_MOUSE_UP:
            if (buttonOf(event) != LEFT_BUTTON) return false;
            pressed_ = 0;
            return true;
        case EVENT_MOUSE_MOVE:
            return true;
        default:
            return false;
    }
}

void GUCheckBox::draw() {
    // A box built with one image shows only while checked.
    if (!(imageSet_ & 1) && !checked_) return;
    if ((imageSet_ & 1) && !checked_) selectImage(normalX_, normalY_);
    // The pressed position doubles as the checked image; hovering does not change the image of a
    // check box.
    if ((imageSet_ & 2) && checked_) selectImage(pressedX_, pressedY_);
    GUComponent::draw();
    drawCaption(0);
}

// ---- GULabel

void GULabel::setText(const char* text, int alignment) {
    text_ = text ? text : "";
    // Centres within the label's own rectangle, but only when it has a parent: ten bytes in a
    // label 100 by 20 give offsets 50 - 30 = 20 and 10 - 6 = 4. Other alignments keep the earlier
    // offsets.
    if (alignment == 2 && parent_) {
        offsetX_ = width_ / 2 - 3 * static_cast<int>(text_.size());
        offsetY_ = height_ / 2 - 6;
    }
}

void GULabel::draw() {
    GUComponent::draw();
    if (text_.empty()) return;
    GUPoint a = getAbsolutePosition();
    // drawColor carries the fade alpha, so the text fades with the image, unlike a button's
    // caption.
    FontManager::instance().drawText(a.x + offsetX_, a.y + offsetY_, text_.c_str(), drawColor(),
                                     FontManager::NORMAL, 12, 1);
}

// ---- GUCanvas3D

bool GUCanvas3D::onEvent(Event* event) {
    if ((event->type == EVENT_MOUSE_DOWN || event->type == EVENT_MOUSE_UP) &&
        buttonOf(event) == LEFT_BUTTON) {
        GUPoint a = getAbsolutePosition();
        pressX_ = static_cast<int>(event->args[0]) - a.x;
        pressY_ = static_cast<int>(event->args[1]) - a.y;
        return true;
    }
    return false;
}

void GUCanvas3D::beginRender() {
    FontManager& fonts = FontManager::instance();
    // Remembers whether a batch was open, so endRender reopens only what was closed here. Calls
    // must not nest: an inner one would find the batch closed and clear the flag.
    suspendedBatch_ = fonts.isBegun() ? 1 : 0;
    if (suspendedBatch_) fonts.end();
    guiBegin3DState();
}

void GUCanvas3D::endRender() {
    if (!suspendedBatch_) return;
    suspendedBatch_ = 0;
    FontManager::instance().begin();
}

// ---- GUComponentEx

GUComponentEx::GUComponentEx(Platform::GfxTexture* texture, int x, int y, int width, int height, int textureX,
                             int textureY, float scaleX, float scaleY, uint32_t)
    : GUComponent(texture, x, y, width, height, textureX, textureY, 0xFFFFFFFFu),
      scaleX_(scaleX),
      scaleY_(scaleY) {}

bool GUComponentEx::hitTest(int x, int y) {
    GUPoint a = getAbsolutePosition();
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    // The scaled rectangle grows from its top-left corner: a width of 40 at x = 10 with scale 0.5
    // hits 10 to 29.
    mouseOver_ = (static_cast<float>(a.x) <= fx && fx < a.x + width_ * scaleX_ &&
                  static_cast<float>(a.y) <= fy && fy < a.y + height_ * scaleY_)
                     ? 1
                     : 0;
    return mouseOver_ != 0;
}

void GUComponentEx::updateTransform() {
    GUComponent::updateTransform();
    GUPoint a = getAbsolutePosition();
    // draw takes its position from these two and not from transform_, so a move shows only after
    // updateTransform.
    translateX_ = static_cast<float>(a.x);
    translateY_ = static_cast<float>(a.y);
}

void GUComponentEx::draw() {
    stepFade();
    // The same condition as in drawImage, which is not used here because it applies no scale; keep
    // the two alike.
    if (!texture_ || (alpha_ == 0 && !visible_)) return;
    if (GUSpriteSink* sprite = guiSprite())
        sprite->drawScaled(texture_, source_, scaleX_, scaleY_, translateX_, translateY_, drawColor());
}

// ---- GUTextureList

GUTextureList::~GUTextureList() {
    releaseAll();
}

Platform::GfxTexture* GUTextureList::load(const char* name, uint32_t format) {
    if (!name) return nullptr;
    Platform::GfxTexture* texture = guiLoadTexture(name, format);
    // Each successful load adds one entry, released once by this list. Callers only borrow the
    // pointer and must stop using it before releaseAll.
    if (texture) textures_.push_back(texture);
    return texture;
}

void GUTextureList::releaseAll() {
    for (Platform::GfxTexture* t : textures_) guiReleaseTexture(t);
    // Emptying the list keeps the destructor from releasing the same textures again after an
    // explicit call.
    textures_.clear();
}

}  // namespace Vantrel
