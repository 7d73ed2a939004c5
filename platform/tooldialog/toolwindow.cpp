/*
 * Gives the developer tools an SDL window of their own beside the game's, with a second OpenGL
 * context in which the ImGui dialogs are rendered. Opening picks a place on the game's display,
 * moving a windowed game if need be, then creates window, context and renderer. After that, SDL
 * events go through take() into ui_, and draw() has ui_ build a frame and renders it. Both windows
 * share one thread's current GL context, so code that switches to the tools' context holds a
 * GlContextScope to give the game's back. A null window_ means nothing is open, and most methods
 * then do nothing.
 */
#include "platform/tooldialog/toolwindow.h"

#include <SDL.h>

#include <backends/imgui_impl_opengl2.h>
#include <epoxy/gl.h>
#include <imgui.h>
#include <algorithm>

#include "platform/pclock.h"
#include "platform/pcodepage.h"
#include "platform/pwindowid.h"
#include "platform/tooldialog/imguiscope.h"
#include "tovask/tlog.h"

namespace Platform {

namespace {

// The GL context current before, made current again at the end of the scope.
class GlContextScope {
public:
    // Keeps the window along with the context, since SDL makes a context current only together
    // with a window.
    GlContextScope() : window_(SDL_GL_GetCurrentWindow()), context_(SDL_GL_GetCurrentContext()) {}
    ~GlContextScope() {
        // With no context current before, nothing is restored and the one made current inside the
        // scope stays so; destroy() checks for that case.
        if (context_ != nullptr) SDL_GL_MakeCurrent(window_, context_);
    }
    GlContextScope(const GlContextScope&) = delete;
    GlContextScope& operator=(const GlContextScope&) = delete;

private:
    SDL_Window* window_;
    SDL_GLContext context_;
};

}  // namespace

// Puts the window in the area's top right corner, shrunk to fit. In an area 1920 wide at x 0, a
// width of 400 gives x 1520. An area without size gives its own corner and the full requested
// size.
ToolPlacement placeToolWindow(const ToolPlacement& area, int width, int height) {
    ToolPlacement p{area.x, area.y, width, height};
    if (area.width <= 0 || area.height <= 0) return p;
    p.width = std::min(width, area.width);
    p.height = std::min(height, area.height);
    p.x = area.x + area.width - p.width;
    return p;
}

// Tries the room right of the game, then left of it, and moves the game only when neither is wide
// enough. With an area 0 to 1920, tools 400 wide and a game 1280 wide at x 100, the right side has
// 540 free, so the tools go to x 1380. The game's y is never changed.
ToolArrangement arrangeToolWindow(const ToolPlacement& area, const ToolPlacement& game, int width,
                                  int height) {
    ToolArrangement a{placeToolWindow(area, width, height), game.x, game.y};
    if (area.width <= 0 || area.height <= 0 || game.width <= 0 || game.height <= 0) return a;
    const int right = area.x + area.width;
    const int tools = a.tools.width;
    if (right - (game.x + game.width) >= tools) {
        a.tools.x = game.x + game.width;
    } else if (game.x - area.x >= tools) {
        a.tools.x = game.x - tools;
    } else {
        // The game moves left just far enough, but not past the area's left edge. The same game at
        // x 300 has 340 free on the right and 300 on the left, so it goes to 240 and the tools to
        // 1520. A game 1800 wide stops at x 0, and the tools, held inside the area at 1520,
        // overlap it.
        a.gameX = std::max(area.x, std::min(game.x, right - tools - game.width));
        a.tools.x = std::min(a.gameX + game.width, right - tools);
    }
    return a;
}

ToolWindow::~ToolWindow() {
    destroy();
}

bool ToolWindow::open(const std::string& titleCp949) {
    if (window_ != nullptr) {
        setTitle(titleCp949);
        show(true);
        return true;
    }
    // Creating a context makes it current, so this must come first; it restores the game's context
    // on every return below.
    GlContextScope keep;
    // The display of the game's window (current before ours exists), else the first one.
    SDL_Window* game = SDL_GL_GetCurrentWindow();
    int display = game != nullptr ? SDL_GetWindowDisplayIndex(game) : 0;
    if (display < 0) display = 0;
    SDL_Rect usable{0, 0, 0, 0};
    if (SDL_GetDisplayUsableBounds(display, &usable) != 0) usable = SDL_Rect{0, 0, 0, 0};
    // A windowed game steps aside for the tools; a full-screen one keeps the screen.
    ToolPlacement gameRect;
    // SDL's desktop full-screen flag includes this bit, so both kinds of full screen are left
    // alone.
    if (game != nullptr && (SDL_GetWindowFlags(game) & SDL_WINDOW_FULLSCREEN) == 0) {
        SDL_GetWindowPosition(game, &gameRect.x, &gameRect.y);
        SDL_GetWindowSize(game, &gameRect.width, &gameRect.height);
    }
    const ToolArrangement arranged =
        arrangeToolWindow({usable.x, usable.y, usable.w, usable.h}, gameRect, WIDTH, HEIGHT);
    const ToolPlacement place = arranged.tools;
    if (game != nullptr && (arranged.gameX != gameRect.x || arranged.gameY != gameRect.y))
        SDL_SetWindowPosition(game, arranged.gameX, arranged.gameY);
    window_ = SDL_CreateWindow(cp949ToUtf8(titleCp949).c_str(), place.x, place.y, place.width, place.height,
                               SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE);
    if (window_ == nullptr) {
        Tovask::logWrite(
            "ToolWindow", Tovask::LOG_ERROR,
            (std::string("ToolWindow::open() SDL_CreateWindow: ") + SDL_GetError() + "\n").c_str(), -1);
        return false;
    }
    // The fixed-function renderer needs a compatibility context.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    context_ = SDL_GL_CreateContext(window_);
    if (context_ == nullptr) {
        Tovask::logWrite(
            "ToolWindow", Tovask::LOG_ERROR,
            (std::string("ToolWindow::open() SDL_GL_CreateContext: ") + SDL_GetError() + "\n").c_str(), -1);
        SDL_DestroyWindow(window_);
        // Back to null, so that a later open() starts afresh instead of showing a destroyed
        // window.
        window_ = nullptr;
        return false;
    }
    // The swap interval belongs to the current context, so ours must be current before it is set.
    SDL_GL_MakeCurrent(window_, context_);
    // The game's frame never waits for this window's vertical blank.
    SDL_GL_SetSwapInterval(0);
    ImGuiContextScope ui(ui_.context());
    // The font's texture now, in this context: the first frame's text already refers to it.
    rendererReady_ = ImGui_ImplOpenGL2_Init() && ImGui_ImplOpenGL2_CreateDeviceObjects();
    shown_ = true;
    return true;
}

// The renderer goes first, while its GL context is current and still exists, because its shutdown
// deletes GL objects. The inner block then ends, returning to the game's context before ours is
// deleted.
void ToolWindow::destroy() {
    if (window_ == nullptr) return;
    {
        GlContextScope keep;
        SDL_GL_MakeCurrent(window_, context_);
        if (rendererReady_) {
            ImGuiContextScope ui(ui_.context());
            ImGui_ImplOpenGL2_Shutdown();
        }
        rendererReady_ = false;
    }
    // The game's context stays current; ours goes with its window.
    if (SDL_GL_GetCurrentContext() == context_) SDL_GL_MakeCurrent(nullptr, nullptr);
    SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
    SDL_DestroyWindow(window_);
    context_ = nullptr;
    window_ = nullptr;
    shown_ = false;
}

void ToolWindow::show(bool shown) {
    if (window_ == nullptr) return;
    shown_ = shown;
    if (shown)
        SDL_ShowWindow(window_);
    else
        SDL_HideWindow(window_);
}

void ToolWindow::setTitle(const std::string& titleCp949) {
    if (window_ != nullptr) SDL_SetWindowTitle(window_, cp949ToUtf8(titleCp949).c_str());
}

void ToolWindow::draw() {
    if (window_ == nullptr || !shown_) return;
    const uint32_t now = timeGetTime();
    // The clock counts milliseconds, so 16 between draws gives 0.016 s; the first draw assumes a
    // sixtieth. Two draws within one millisecond give 0, which is raised to 0.001 below because
    // ImGui demands a positive step.
    const float seconds = lastFrame_ == 0 ? 1.0f / 60.0f : static_cast<float>(now - lastFrame_) * 0.001f;
    lastFrame_ = now;
    int width = 0, height = 0;
    SDL_GetWindowSize(window_, &width, &height);
    // The dialogs' procedures run inside (messages go out after the frame is built), with the game's
    // context current: they may re-light the game's world, which reaches the game's device.
    ui_.frame(width, height, seconds > 0.0f ? seconds : 0.001f);
    GlContextScope keep;
    SDL_GL_MakeCurrent(window_, context_);
    // The viewport counts framebuffer pixels, which can differ from the window units used for
    // layout and mouse positions.
    int drawableWidth = 0, drawableHeight = 0;
    SDL_GL_GetDrawableSize(window_, &drawableWidth, &drawableHeight);
    ImGuiContextScope ui(ui_.context());
    if (rendererReady_) ImGui_ImplOpenGL2_NewFrame();
    glViewport(0, 0, drawableWidth, drawableHeight);
    glClearColor(0.12f, 0.12f, 0.14f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    if (rendererReady_ && ui_.drawData() != nullptr) ImGui_ImplOpenGL2_RenderDrawData(ui_.drawData());
    SDL_GL_SwapWindow(window_);
}

uint32_t ToolWindow::windowId() const {
    return window_ != nullptr ? SDL_GetWindowID(window_) : 0;
}

// The event's window is not checked here, so the caller must pass only events meant for this one.
void ToolWindow::take(const void* sdlEvent) {
    const SDL_Event& e = *static_cast<const SDL_Event*>(sdlEvent);
    switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            // The system's repeats type on in an edit, as a held key does.
            ui_.key(e.key.keysym.scancode, e.type == SDL_KEYDOWN, (e.key.keysym.mod & KMOD_SHIFT) != 0);
            break;
        case SDL_MOUSEMOTION:
            ui_.mouseMove(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y));
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            // SDL numbers middle 2 and right 3, while ToolUi takes right as 1 and middle as 2;
            // other buttons become -1 and only move the pointer.
            const int button = e.button.button == SDL_BUTTON_LEFT     ? 0
                               : e.button.button == SDL_BUTTON_RIGHT  ? 1
                               : e.button.button == SDL_BUTTON_MIDDLE ? 2
                                                                      : -1;
            // The position goes first, so that the press lands where the click happened even
            // without a motion event before it.
            ui_.mouseMove(static_cast<float>(e.button.x), static_cast<float>(e.button.y));
            if (button >= 0) ui_.mouseButton(button, e.type == SDL_MOUSEBUTTONDOWN);
            break;
        }
        case SDL_MOUSEWHEEL:
            ui_.mouseWheel(static_cast<float>(e.wheel.y));
            break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
                // Closing only hides: window and context remain, and the next open() shows them
                // again. If the callback calls destroy(), the show(false) after it finds no window
                // and does nothing.
                if (onClose_) onClose_();
                show(false);
            }
            break;
        default:
            break;
    }
}

unsigned long ToolWindow::x11Window() const {
    return x11WindowOf(window_);
}

}  // namespace Platform
