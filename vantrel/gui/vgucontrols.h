#pragma once
// The ready-made controls: the push button, the check box, the text label, the host of 3D drawing
// inside a window, the scaled picture, and the list of textures a window loads for itself. Captions
// and labels are CP949 drawn in the normal font, 6 pixels a byte and 12 pixels a line.
#include <cstdint>
#include <string>
#include <vector>

#include "vantrel/gui/vgucomponent.h"

namespace Vantrel {

class GUButton : public GUComponent {
public:
    // Image sets: bit 0 = the normal image comes back every frame, bit 1 = a checked image.
    GUButton();
    GUButton(Platform::GfxTexture* texture, int x, int y, int width, int height, int textureX, int textureY,
             uint32_t color);
    GUButton(Platform::GfxTexture* texture, int x, int y, int width, int height, int normalX, int normalY,
             int pressedX, int pressedY, uint32_t color);
    GUButton(Platform::GfxTexture* texture, int x, int y, int width, int height, int normalX, int normalY,
             int pressedX, int pressedY, int overX, int overY, uint32_t color);

    GUPoint getTexturePos() const override { return {normalX_, normalY_}; }
    bool onEvent(Event* event) override;
    void draw() override;

    void setTexturePositions(int normalX, int normalY, int pressedX, int pressedY, int overX, int overY);
    // Alignment 2 with a parent centres the button in the parent's width by the caption's length.
    void setCaption(const char* text, int alignment);
    const std::string& getCaption() const { return caption_; }
    bool isPressed() const { return pressed_ != 0; }
    int imageSet() const { return imageSet_; }

protected:
    void selectImage(int x, int y);
    void drawCaption(int dropY);

    std::string caption_;
    uint8_t pressed_ = 0;
    int imageSet_ = 1;
    int normalX_ = 0, normalY_ = 0;
    int overX_ = 0, overY_ = 0;
    int pressedX_ = 0, pressedY_ = 0;
};

class GUCheckBox : public GUButton {
public:
    GUCheckBox() = default;
    GUCheckBox(Platform::GfxTexture* texture, int x, int y, int width, int height, int textureX, int textureY,
               uint32_t color)
        : GUButton(texture, x, y, width, height, textureX, textureY, color) {}
    GUCheckBox(Platform::GfxTexture* texture, int x, int y, int width, int height, int uncheckedX,
               int uncheckedY, int checkedX, int checkedY, uint32_t color)
        : GUButton(texture, x, y, width, height, uncheckedX, uncheckedY, checkedX, checkedY, color) {}

    bool onEvent(Event* event) override;
    void draw() override;
    bool isChecked() const { return checked_ != 0; }
    void setChecked(bool checked) { checked_ = checked ? 1 : 0; }

private:
    uint8_t checked_ = 0;
};

class GULabel : public GUComponent {
public:
    GULabel() = default;
    GULabel(Platform::GfxTexture* texture, int x, int y, int width, int height, int textureX, int textureY,
            uint32_t color)
        : GUComponent(texture, x, y, width, height, textureX, textureY, color) {}

    bool onEvent(Event*) override { return false; }
    void draw() override;
    // Alignment 2 with a parent centres the text in the label.
    void setText(const char* text, int alignment);
    const std::string& getText() const { return text_; }
    GUPoint getTextOffset() const { return {offsetX_, offsetY_}; }
    void setTextOffset(int x, int y) {
        offsetX_ = x;
        offsetY_ = y;
    }

private:
    std::string text_;
    int offsetX_ = 0, offsetY_ = 0;
};

class GUCanvas3D : public GUComponent {
public:
    GUCanvas3D() = default;
    GUCanvas3D(Platform::GfxTexture* texture, int x, int y, int width, int height, int textureX, int textureY,
               uint32_t color)
        : GUComponent(texture, x, y, width, height, textureX, textureY, color) {}

    bool onEvent(Event* event) override;
    void draw() override {}
    // Brackets the owner's 3D drawing: the interface's batch is drawn and closed first, so the 3D
    // models land over what was drawn before them, and reopened after.
    void beginRender();
    void endRender();
    GUPoint getPressPosition() const { return {pressX_, pressY_}; }

private:
    uint8_t suspendedBatch_ = 0;
    int pressX_ = 0, pressY_ = 0;
};

class GUComponentEx : public GUComponent {
public:
    GUComponentEx() = default;
    // The colour argument is not used: the picture is drawn untinted.
    GUComponentEx(Platform::GfxTexture* texture, int x, int y, int width, int height, int textureX,
                  int textureY, float scaleX, float scaleY, uint32_t color);

    bool hitTest(const GUPoint& point) override { return hitTest(point.x, point.y); }
    bool hitTest(int x, int y) override;
    void draw() override;
    void updateTransform() override;
    void setScale(float x, float y) {
        scaleX_ = x;
        scaleY_ = y;
    }
    void getScale(float& x, float& y) const {
        x = scaleX_;
        y = scaleY_;
    }
    void getTranslation(float& x, float& y) const {
        x = translateX_;
        y = translateY_;
    }

private:
    float scaleX_ = 1.0f, scaleY_ = 1.0f;
    float translateX_ = 0.0f, translateY_ = 0.0f;
};

// Textures a window loads for itself; it holds one reference to each.
class GUTextureList {
public:
    GUTextureList() = default;
    virtual ~GUTextureList();
    GUTextureList(const GUTextureList&) = delete;
    GUTextureList& operator=(const GUTextureList&) = delete;

    // A texture from an archive entry, kept in the list; null (nothing added) when the entry is
    // missing or not an image.
    Platform::GfxTexture* load(const char* name, uint32_t format);
    void releaseAll();
    size_t size() const { return textures_.size(); }

private:
    std::vector<Platform::GfxTexture*> textures_;
};

}  // namespace Vantrel
