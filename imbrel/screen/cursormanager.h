#pragma once
// The game draws its own mouse cursor: still images and the animated hand, kept by a small id, one of
// them current, drawn once a frame after every window. GXCursor2D is the widget that follows the
// mouse with an icon the player has picked up.
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "imbrel/character/cameracursor.h"
#include "vantrel/gui/vgucomponent.h"
#include "vantrel/scene/vmath.h"

namespace Platform {
class GfxTexture;
class Window;
}  // namespace Platform

class Pointer {
public:
    Pointer(int id, Platform::GfxTexture* texture);
    virtual ~Pointer() = default;
    // Draws the image with its top-left corner at (x, y); nothing without a texture.
    virtual void draw(int x, int y);
    void setWidth(int width);
    void setHeight(int height);
    int getId() const { return id_; }
    int getWidth() const { return width_; }
    int getHeight() const { return height_; }

protected:
    void drawTexture(Platform::GfxTexture* texture, int x, int y);

    int id_ = 0;
    int width_ = 32;
    int height_ = 32;
    Platform::GfxTexture* texture_ = nullptr;  // the texture list owns it
    Vantrel::GURect sourceRect_{0, 0, 32, 32};
    Vantrel::Matrix4 transform_;
    uint32_t colour_ = 0xFFFFFFFFu;
};

class AnimationPointer : public Pointer {
public:
    static constexpr uint32_t FRAME_TIME_MS = 500;

    AnimationPointer(int id, std::vector<Platform::GfxTexture*> frames);
    // Steps to the next frame once the shared frame time has passed, then draws the current one.
    void draw(int x, int y) override;
    int getFrame() const { return frame_; }
    // All animated pointers step on one shared time; tests start it again.
    static void resetFrameTime() { nextFrameTime_ = 0; }

private:
    int frame_ = 0;
    float speed_ = 1.0f;
    std::vector<Platform::GfxTexture*> frames_;
    static uint32_t nextFrameTime_;
};

class CursorManager : public CameraCursor {
public:
    static constexpr int STAND = 1;
    static constexpr int BATTLE = 2;
    static constexpr int ROTATE = 3;
    static constexpr int HAND = 4;

    static CursorManager& instance();

    // Hides the system cursor (when a window is given) and loads the cursor files through the
    // texture list; a file that fails leaves its id out, and the hand needs all four of its frames.
    void loadCursors(Platform::Window* window);
    void addPointer(int id, Platform::GfxTexture* texture);
    void addAnimationPointer(int id, std::vector<Platform::GfxTexture*> frames);
    // Makes `id` current and returns it; an id never added leaves no current pointer and gives -1.
    int select(int id);
    // The cameras' drag pointer (CameraCursor).
    void showPointer(int id) override { select(id); }
    // The current pointer at the mouse (game pixels); nothing outside the screen.
    void draw();
    void drawAt(int x, int y);
    Pointer* current() const { return current_; }
    bool has(int id) const { return pointers_.count(id) != 0; }
    // Forgets every pointer (the textures stay with their list).
    void clear();

    CursorManager(const CursorManager&) = delete;
    CursorManager& operator=(const CursorManager&) = delete;

private:
    CursorManager() = default;
    std::map<int, std::unique_ptr<Pointer>> pointers_;
    Pointer* current_ = nullptr;
};

// Follows the mouse while visible and never keeps an event from the windows under it.
class GXCursor2D : public Vantrel::GUComponent {
public:
    using Vantrel::GUComponent::GUComponent;
    bool hitTest(int x, int y) override;
    bool onEvent(Vantrel::Event* event) override;
};
