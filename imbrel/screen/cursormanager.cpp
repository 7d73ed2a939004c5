/*
 * Loads the cursor images, keeps one pointer object per id and draws the current one at the mouse.
 * Adding a pointer also makes it current, which the loading code relies on to set sizes; selecting
 * an id changes it later. The textures belong to the texture list and the manager owns only the
 * pointer objects, so clearing it releases no image. Animated pointers share one next-frame time.
 * The widget for a picked-up icon stands apart and just follows mouse-move events.
 */
#include "imbrel/screen/cursormanager.h"

#include <cmath>
#include <cstdio>

#include "imbrel/character/texturecaches.h"
#include "imbrel/data/uitex.h"
#include "platform/pclock.h"
#include "platform/window.h"
#include "vantrel/gui/vfontmanager.h"
#include "vantrel/runtime/vinput.h"

uint32_t AnimationPointer::nextFrameTime_ = 0;

Pointer::Pointer(int id, Platform::GfxTexture* texture) : id_(id), texture_(texture) {}

// The source rectangle follows the size, or a 64-pixel cursor would show only the top-left 32 by
// 32 of its image.
void Pointer::setWidth(int width) {
    width_ = width;
    sourceRect_.right = width;
}

void Pointer::setHeight(int height) {
    height_ = height;
    sourceRect_.bottom = height;
}

void Pointer::drawTexture(Platform::GfxTexture* texture, int x, int y) {
    Vantrel::GUSpriteSink* sprite = Vantrel::guiSprite();
    if (!texture || !sprite) return;
    transform_ = Vantrel::Matrix4();
    transform_.m[12] = static_cast<float>(x);
    transform_.m[13] = static_cast<float>(y);
    Vantrel::FontManager& fonts = Vantrel::FontManager::instance();
    fonts.begin();
    sprite->drawTransform(texture, sourceRect_, transform_, colour_);
    fonts.end();
}

void Pointer::draw(int x, int y) {
    drawTexture(texture_, x, y);
}

AnimationPointer::AnimationPointer(int id, std::vector<Platform::GfxTexture*> frames)
    : Pointer(id, frames.empty() ? nullptr : frames.front()), frames_(std::move(frames)) {}

void AnimationPointer::draw(int x, int y) {
    if (frames_.empty()) return;
    const uint32_t now = Platform::timeGetTime();
    // A signed difference, so the frames keep stepping when the millisecond clock wraps.
    if (static_cast<int32_t>(now - nextFrameTime_) > 0) {
        // Keeps the division below from zero; at this floor a frame lasts 500000 ms, at the normal
        // speed of 1 it lasts 500.
        if (std::fabs(speed_) < 0.001f) speed_ = 0.001f;
        nextFrameTime_ = now + static_cast<uint32_t>(FRAME_TIME_MS / speed_);
        frame_ = (frame_ + 1) % static_cast<int>(frames_.size());
    }
    drawTexture(frames_[static_cast<size_t>(frame_)], x, y);
}

CursorManager& CursorManager::instance() {
    static auto* manager = new CursorManager();
    return *manager;
}

void CursorManager::loadCursors(Platform::Window* window) {
    if (window) window->showCursor(false);
    DXTextureList& list = DXTextureList::instance();
    struct Still {
        int id;
        const char* file;
        int size;
    };
    for (const Still& s :
         {Still{STAND, "data/cursor/stand.dds", 32}, Still{BATTLE, "data/cursor/battle.dds", 64},
          Still{ROTATE, "data/cursor/rotate.dds", 32}}) {
        Platform::GfxTexture* texture = list.load(s.file, UI_FORMAT_A8R8G8B8, 0);
        if (!texture) continue;
        // addPointer leaves the new pointer current, so the two size calls reach it; a failed load
        // must skip them, or they would resize the pointer added before it.
        addPointer(s.id, texture);
        current_->setWidth(s.size);
        current_->setHeight(s.size);
    }
    std::vector<Platform::GfxTexture*> hand;
    for (int i = 1; i <= 4; ++i) {
        char name[40];
        std::snprintf(name, sizeof name, "data/cursor/hand-jap-%02d.dds", i);
        if (Platform::GfxTexture* texture = list.load(name, UI_FORMAT_A8R8G8B8, 0)) hand.push_back(texture);
    }
    if (hand.size() == 4) {
        addAnimationPointer(HAND, std::move(hand));
        current_->setWidth(64);
        current_->setHeight(64);
    }
}

void CursorManager::addPointer(int id, Platform::GfxTexture* texture) {
    auto pointer = std::make_unique<Pointer>(id, texture);
    // current_ moves to the new object before the map entry is replaced, since that assignment
    // destroys an older pointer of the same id.
    current_ = pointer.get();
    pointers_[id] = std::move(pointer);
}

void CursorManager::addAnimationPointer(int id, std::vector<Platform::GfxTexture*> frames) {
    auto pointer = std::make_unique<AnimationPointer>(id, std::move(frames));
    current_ = pointer.get();
    pointers_[id] = std::move(pointer);
}

int CursorManager::select(int id) {
    auto it = pointers_.find(id);
    if (it == pointers_.end()) {
        current_ = nullptr;
        return -1;
    }
    current_ = it->second.get();
    return id;
}

void CursorManager::draw() {
    const Vantrel::MouseState& mouse = Vantrel::MouseState::instance();
    drawAt(mouse.x(), mouse.y());
}

void CursorManager::drawAt(int x, int y) {
    if (!current_) return;
    if (x < 0 || y < 0 || x >= Vantrel::guiScreenWidth() || y >= Vantrel::guiScreenHeight()) return;
    current_->draw(x, y);
}

void CursorManager::clear() {
    // Cleared first so that current_ is not left pointing at a destroyed pointer.
    current_ = nullptr;
    pointers_.clear();
    AnimationPointer::resetFrameTime();
}

// The position is ignored: while visible the widget counts as hit everywhere, and onEvent still
// answers false so the event goes on.
bool GXCursor2D::hitTest(int, int) {
    mouseOver_ = isVisible() ? 1 : 0;
    return isVisible();
}

bool GXCursor2D::onEvent(Vantrel::Event* event) {
    if (event && event->type == Vantrel::EVENT_MOUSE_MOVE && isVisible()) {
        setPosition(static_cast<int>(event->args[0]), static_cast<int>(event->args[1]));
        updateTransform();
    }
    return false;
}
