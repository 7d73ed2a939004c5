#pragma once
// The developer tools' own window: a second SDL window with its own OpenGL context (swap interval 0,
// so it never holds the game's frame), where ToolUi's dialogs are drawn after the game's present.
// The game window's pump hands this window's events here (OtherWindowEvents); closing it asks the
// owner (who closes the tool) and hides it.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/tooldialog/toolui.h"
#include "platform/window.h"

struct SDL_Window;

namespace Platform {

// Where the tools' window opens: its wished size cut to the usable area of the display it opens on
// and placed at that area's top-right corner, so its top row is always on the screen and it covers
// as little of the game's centre as it can. An area of no width or height keeps the wished size at
// the area's corner.
struct ToolPlacement {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const ToolPlacement&) const = default;
};
ToolPlacement placeToolWindow(const ToolPlacement& area, int width, int height);

// Where the tools' window and the game's window go so that the tools cover as little of the game
// as the area allows: beside the game where there is room on its right or left; else the game moves
// towards the area's left edge as far as the tools need, and the tools stand at its right. On an
// area too narrow for both side by side the game sits at the left edge and the tools, at their
// wished width (their dialogs need it), at the right edge: they cover only what the area lacks. The
// game keeps its height on the screen. An unknown area or game keeps placeToolWindow's place and
// the game where it is.
struct ToolArrangement {
    ToolPlacement tools;
    int gameX = 0, gameY = 0;
    bool operator==(const ToolArrangement&) const = default;
};
ToolArrangement arrangeToolWindow(const ToolPlacement& area, const ToolPlacement& game, int width,
                                  int height);

class ToolWindow : public OtherWindowEvents {
public:
    static constexpr int WIDTH = 560;
    static constexpr int HEIGHT = 900;

    explicit ToolWindow(ToolUi& ui) : ui_(ui) {}
    ~ToolWindow() override;
    ToolWindow(const ToolWindow&) = delete;
    ToolWindow& operator=(const ToolWindow&) = delete;

    // Creates the window, shown, titled with a CP949 text; false with a log line when it cannot be had.
    bool open(const std::string& titleCp949);
    void destroy();
    bool isOpen() const { return window_ != nullptr; }
    void show(bool shown);
    bool shown() const { return shown_; }
    void setTitle(const std::string& titleCp949);
    // Runs when the developer closes the window (before it hides).
    void setCloseHandler(std::function<void()> handler) { onClose_ = std::move(handler); }

    // One frame of the dialogs in this window's context; the context current before is current again.
    void draw();

    uint32_t windowId() const override;
    void take(const void* sdlEvent) override;
    // The X11 window id, 0 when not on X11.
    unsigned long x11Window() const;

private:
    ToolUi& ui_;
    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;
    bool rendererReady_ = false;
    bool shown_ = false;
    uint32_t lastFrame_ = 0;
    std::function<void()> onClose_;
};

}  // namespace Platform
