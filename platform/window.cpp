#include "platform/window.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <langinfo.h>
#include <locale.h>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/displayloss.h"
#include "platform/messagewindow.h"
#include "platform/pclock.h"
#include "platform/pcodepage.h"
#include "platform/pwindowid.h"
#include "platform/termination.h"
#include "tovask/tlog.h"

namespace Platform {

namespace {

void windowLogLine(const char* text) {
    Tovask::logWrite("window", Tovask::LOG_ERROR, text, -1);
}

// DirectInput-style scan codes of the letters a to z.
constexpr uint8_t LETTER_SCAN[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                     0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                     0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

bool hasEnv(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

// SDL_VIDEODRIVER, when set, is the user's own choice (kmsdrm on a console, a test's dummy).
bool userChoseDriver() {
    return hasEnv("SDL_VIDEODRIVER");
}

// The display the environment names, as the messages name it; empty when none is named.
std::string displayName() {
    if (hasEnv("DISPLAY")) return std::string("the X display \"") + std::getenv("DISPLAY") + "\"";
    if (hasEnv("WAYLAND_DISPLAY"))
        return std::string("the Wayland display \"") + std::getenv("WAYLAND_DISPLAY") + "\"";
    return "";
}

// The one driver of the named display. Left to itself SDL tries the next driver when the X
// connection fails (an X server resetting after its last client left, a loaded server) and ends on
// its off-screen one: the game would run and draw into nothing.
void chooseVideoDriver() {
    if (userChoseDriver()) return;
    if (hasEnv("DISPLAY")) {
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "x11", SDL_HINT_OVERRIDE);
    } else if (hasEnv("WAYLAND_DISPLAY")) {
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "wayland", SDL_HINT_OVERRIDE);
    }
}

bool invisibleDriver(const char* driver) {
    return driver == nullptr || std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0;
}

std::string displayFailure() {
    const std::string named = displayName();
    return named.empty() ? "no display: no visible video driver"
                         : "no display: " + named + " does not answer";
}

std::atomic<int> boxesToStderr{-1};  // -1: not decided yet (look at the environment)
// The program's one window while it exists: the parent of every message box.
SDL_Window* boxParent = nullptr;

// An SDL timestamp on timeGetTime()'s clock: both count milliseconds, so the event's age on SDL's
// clock is its age on ours.
uint32_t localTimeOfSdlStamp(uint32_t sdlStamp) {
    const uint32_t now = timeGetTime();
    const int32_t age = static_cast<int32_t>(SDL_GetTicks() - sdlStamp);
    return age > 0 ? now - static_cast<uint32_t>(age) : now;
}

// What the raw X event just before an SDL event says about it.
enum class StampKind { NONE, KEY, BUTTON };

#if defined(SDL_VIDEO_DRIVER_X11)
// The server's time of the events that carry one; 0 for the others.
uint32_t serverStampOf(const XEvent& raw) {
    switch (raw.type) {
        case KeyPress:
        case KeyRelease:
            return static_cast<uint32_t>(raw.xkey.time);
        case ButtonPress:
        case ButtonRelease:
            return static_cast<uint32_t>(raw.xbutton.time);
        case MotionNotify:
            return static_cast<uint32_t>(raw.xmotion.time);
        case EnterNotify:
        case LeaveNotify:
            return static_cast<uint32_t>(raw.xcrossing.time);
        case PropertyNotify:
            return static_cast<uint32_t>(raw.xproperty.time);
        default:
            return 0;
    }
}
#endif

}  // namespace

uint32_t ServerStampMap::toLocal(uint32_t stamp, uint32_t readAt) {
    const uint32_t seen = readAt - stamp;
    if (!known_) {
        known_ = true;
        offset_ = seen;
        creepFrom_ = readAt;
        return readAt;
    }
    const int32_t since = static_cast<int32_t>(readAt - creepFrom_);
    if (since >= 1000) {
        const uint32_t seconds = static_cast<uint32_t>(since) / 1000;
        offset_ += seconds;
        creepFrom_ += seconds * 1000;
    }
    if (static_cast<int32_t>(seen - offset_) < 0) offset_ = seen;
    return stamp + offset_;
}

uint8_t scanCodeFromSdl(int sc) {
    if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return LETTER_SCAN[sc - SDL_SCANCODE_A];
    // 1..9 then 0 sit in a row, as the scan codes 0x02..0x0B do.
    if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_0)
        return static_cast<uint8_t>(0x02 + (sc - SDL_SCANCODE_1));
    if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F10)
        return static_cast<uint8_t>(0x3B + (sc - SDL_SCANCODE_F1));
    switch (sc) {
        case SDL_SCANCODE_ESCAPE:
            return 0x01;
        case SDL_SCANCODE_MINUS:
            return 0x0C;
        case SDL_SCANCODE_EQUALS:
            return 0x0D;
        case SDL_SCANCODE_BACKSPACE:
            return 0x0E;
        case SDL_SCANCODE_TAB:
            return 0x0F;
        case SDL_SCANCODE_LEFTBRACKET:
            return 0x1A;
        case SDL_SCANCODE_RIGHTBRACKET:
            return 0x1B;
        case SDL_SCANCODE_RETURN:
            return 0x1C;
        case SDL_SCANCODE_LCTRL:
            return 0x1D;
        case SDL_SCANCODE_SEMICOLON:
            return 0x27;
        case SDL_SCANCODE_APOSTROPHE:
            return 0x28;
        case SDL_SCANCODE_GRAVE:
            return 0x29;
        case SDL_SCANCODE_LSHIFT:
            return 0x2A;
        case SDL_SCANCODE_BACKSLASH:
            return 0x2B;
        case SDL_SCANCODE_NONUSHASH:
            return 0x2B;
        case SDL_SCANCODE_COMMA:
            return 0x33;
        case SDL_SCANCODE_PERIOD:
            return 0x34;
        case SDL_SCANCODE_SLASH:
            return 0x35;
        case SDL_SCANCODE_RSHIFT:
            return 0x36;
        case SDL_SCANCODE_KP_MULTIPLY:
            return 0x37;
        case SDL_SCANCODE_LALT:
            return 0x38;
        case SDL_SCANCODE_SPACE:
            return 0x39;
        case SDL_SCANCODE_CAPSLOCK:
            return 0x3A;
        case SDL_SCANCODE_NUMLOCKCLEAR:
            return 0x45;
        case SDL_SCANCODE_SCROLLLOCK:
            return 0x46;
        case SDL_SCANCODE_KP_7:
            return 0x47;
        case SDL_SCANCODE_KP_8:
            return 0x48;
        case SDL_SCANCODE_KP_9:
            return 0x49;
        case SDL_SCANCODE_KP_MINUS:
            return 0x4A;
        case SDL_SCANCODE_KP_4:
            return 0x4B;
        case SDL_SCANCODE_KP_5:
            return 0x4C;
        case SDL_SCANCODE_KP_6:
            return 0x4D;
        case SDL_SCANCODE_KP_PLUS:
            return 0x4E;
        case SDL_SCANCODE_KP_1:
            return 0x4F;
        case SDL_SCANCODE_KP_2:
            return 0x50;
        case SDL_SCANCODE_KP_3:
            return 0x51;
        case SDL_SCANCODE_KP_0:
            return 0x52;
        case SDL_SCANCODE_KP_PERIOD:
            return 0x53;
        case SDL_SCANCODE_NONUSBACKSLASH:
            return 0x56;
        case SDL_SCANCODE_F11:
            return 0x57;
        case SDL_SCANCODE_F12:
            return 0x58;
        case SDL_SCANCODE_KP_ENTER:
            return 0x9C;
        case SDL_SCANCODE_RCTRL:
            return 0x9D;
        case SDL_SCANCODE_KP_COMMA:
            return 0xB3;
        case SDL_SCANCODE_KP_DIVIDE:
            return 0xB5;
        case SDL_SCANCODE_PRINTSCREEN:
            return 0xB7;
        case SDL_SCANCODE_RALT:
            return 0xB8;
        case SDL_SCANCODE_PAUSE:
            return 0xC5;
        case SDL_SCANCODE_HOME:
            return 0xC7;
        case SDL_SCANCODE_UP:
            return 0xC8;
        case SDL_SCANCODE_PAGEUP:
            return 0xC9;
        case SDL_SCANCODE_LEFT:
            return 0xCB;
        case SDL_SCANCODE_RIGHT:
            return 0xCD;
        case SDL_SCANCODE_END:
            return 0xCF;
        case SDL_SCANCODE_DOWN:
            return 0xD0;
        case SDL_SCANCODE_PAGEDOWN:
            return 0xD1;
        case SDL_SCANCODE_INSERT:
            return 0xD2;
        case SDL_SCANCODE_DELETE:
            return 0xD3;
        case SDL_SCANCODE_LGUI:
            return 0xDB;
        case SDL_SCANCODE_RGUI:
            return 0xDC;
        case SDL_SCANCODE_APPLICATION:
            return 0xDD;
        case SDL_SCANCODE_LANG2:
            return 0xF1;  // Hanja
        case SDL_SCANCODE_LANG1:
            return 0xF2;  // Hangul
        default:
            return 0;
    }
}

// ---- Window

Window::~Window() {
    destroy();
}

bool Window::create(const WindowConfig& config) {
    destroy();
    if (config.width <= 0 || config.height <= 0) {
        windowLogLine("Window::create() bad size\n");
        return false;
    }
    // A click that gives the window the focus also acts: the player clicks a button in a window that
    // lost the focus to another program and expects the button to answer the first click.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    failure_.clear();
    chooseVideoDriver();
    handleDisplayErrors();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::string line = std::string("Window::create() SDL_InitSubSystem: ") + SDL_GetError() + "\n";
        windowLogLine(line.c_str());
        failure_ = displayFailure();
        return false;
    }
    // Only a driver the user named himself may draw where nobody sees it.
    if (invisibleDriver(SDL_GetCurrentVideoDriver()) && !userChoseDriver()) {
        windowLogLine("Window::create() no visible video driver\n");
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        failure_ = displayFailure();
        return false;
    }
    config_ = config;
    Uint32 flags = SDL_WINDOW_SHOWN;
    if (config.openGL) {
        flags |= SDL_WINDOW_OPENGL;
        // The visual is chosen with the window on X11, so the framebuffer the display device needs
        // is asked for here: 8-bit colour channels, a depth and a stencil buffer, double buffering.
        SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    }
    window_ = SDL_CreateWindow(config.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               config.width, config.height, flags);
    if (window_ == nullptr) {
        std::string line = std::string("Window::create() SDL_CreateWindow: ") + SDL_GetError() + "\n";
        windowLogLine(line.c_str());
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        failure_ = displayFailure();
        return false;
    }
    boxParent = window_;
    fullScreen_ = false;
    minimized_ = false;
    restoreCount_ = 0;
    const char* driver = SDL_GetCurrentVideoDriver();
    serverStamps_ = driver != nullptr && std::strcmp(driver, "x11") == 0;
    if (serverStamps_) SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    stampMap_.reset();
    drawableSize(lastDrawableWidth_, lastDrawableHeight_);
    SDL_RaiseWindow(window_);
    SDL_ShowCursor(SDL_ENABLE);
    confineCursor(config.confineCursor);
    if (config.fullScreen && !setFullScreen(true)) {
        std::string line = std::string("Window::create() full screen: ") + SDL_GetError() + "\n";
        windowLogLine(line.c_str());
    }
    return true;
}

void Window::destroy() {
    if (window_ == nullptr) return;
    SDL_CaptureMouse(SDL_FALSE);
    SDL_SetWindowGrab(window_, SDL_FALSE);
    if (boxParent == window_) boxParent = nullptr;
    SDL_DestroyWindow(window_);
    window_ = nullptr;
    if (serverStamps_) SDL_EventState(SDL_SYSWMEVENT, SDL_DISABLE);
    serverStamps_ = false;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool Window::setFullScreen(bool fullScreen) {
    if (window_ == nullptr) return false;
    if (fullScreen) {
        // The desktop's own mode, never a mode change. The window is also laid over the whole
        // display by hand: without a window manager nobody acts on the full-screen request.
        int display = SDL_GetWindowDisplayIndex(window_);
        SDL_Rect bounds;
        if (SDL_GetDisplayBounds(display < 0 ? 0 : display, &bounds) != 0) return false;
        SDL_SetWindowBordered(window_, SDL_FALSE);
        SDL_SetWindowPosition(window_, bounds.x, bounds.y);
        SDL_SetWindowSize(window_, bounds.w, bounds.h);
        if (SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) return false;
    } else {
        if (SDL_SetWindowFullscreen(window_, 0) != 0) return false;
        SDL_SetWindowBordered(window_, SDL_TRUE);
        SDL_SetWindowSize(window_, config_.width, config_.height);
        SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    }
    fullScreen_ = fullScreen;
    config_.fullScreen = fullScreen;
    return true;
}

void Window::setGameSize(int width, int height) {
    if (width <= 0 || height <= 0) return;
    config_.width = width;
    config_.height = height;
    if (window_ != nullptr && !fullScreen_) SDL_SetWindowSize(window_, width, height);
}

void Window::drawableSize(int& width, int& height) const {
    width = height = 0;
    if (window_ == nullptr) return;
    if (config_.openGL) {
        SDL_GL_GetDrawableSize(window_, &width, &height);
    } else {
        SDL_GetWindowSize(window_, &width, &height);
    }
}

ViewRect Window::gameViewport() const {
    ViewRect r;
    int dw = 0, dh = 0;
    drawableSize(dw, dh);
    if (dw <= 0 || dh <= 0) return r;
    if (!fullScreen_ && dw == config_.width && dh == config_.height) {
        r.width = dw;
        r.height = dh;
        return r;
    }
    const double scale = std::min(double(dw) / config_.width, double(dh) / config_.height);
    r.width = static_cast<int>(std::lround(config_.width * scale));
    r.height = static_cast<int>(std::lround(config_.height * scale));
    r.x = (dw - r.width) / 2;
    r.y = (dh - r.height) / 2;
    return r;
}

void Window::toGame(int& x, int& y) const {
    if (window_ == nullptr) return;
    const ViewRect r = gameViewport();
    if (r.width <= 0 || r.height <= 0) return;
    // Window coordinates may differ from drawable pixels on scaled displays.
    int ww = 0, wh = 0, dw = 0, dh = 0;
    SDL_GetWindowSize(window_, &ww, &wh);
    drawableSize(dw, dh);
    const double px = ww > 0 ? x * double(dw) / ww : x;
    const double py = wh > 0 ? y * double(dh) / wh : y;
    x = static_cast<int>(std::floor((px - r.x) * config_.width / r.width));
    y = static_cast<int>(std::floor((py - r.y) * config_.height / r.height));
}

void Window::captureMouse(bool capture) {
    if (window_ == nullptr) return;
    SDL_CaptureMouse(capture ? SDL_TRUE : SDL_FALSE);
}

void Window::confineCursor(bool confine) {
    if (window_ == nullptr) return;
    SDL_SetWindowGrab(window_, confine ? SDL_TRUE : SDL_FALSE);
}

void Window::showCursor(bool show) {
    SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

bool Window::waitEvent(int ms) {
    if (!window_) return false;
    return SDL_WaitEventTimeout(nullptr, ms) == 1;
}

bool Window::hasFocus() const {
    return window_ && (SDL_GetWindowFlags(window_) & SDL_WINDOW_INPUT_FOCUS) != 0;
}

int Window::refreshRate() const {
    // A virtual display's rate (Xvfb, drawn in software) is no pace worth keeping: the program runs
    // name a lower one and leave the cores to the other clients and tests.
    if (const char* wanted = std::getenv("ZERATH_FRAME_RATE")) {
        char* end = nullptr;
        const long hz = std::strtol(wanted, &end, 10);
        if (end != wanted && *end == '\0' && hz > 0 && hz <= 1000) return static_cast<int>(hz);
    }
    SDL_DisplayMode mode;
    if (window_ && SDL_GetWindowDisplayMode(window_, &mode) == 0 && mode.refresh_rate > 0)
        return mode.refresh_rate;
    return 60;
}

void Window::minimize() {
    if (window_ != nullptr) SDL_MinimizeWindow(window_);
}

void Window::raise() {
    if (window_ != nullptr) {
        SDL_RestoreWindow(window_);
        SDL_RaiseWindow(window_);
    }
}

void Window::setTitle(const std::string& titleCp949) {
    config_.title = titleCp949;
    if (window_ != nullptr) SDL_SetWindowTitle(window_, cp949ToUtf8(titleCp949).c_str());
}

unsigned long x11WindowOf(SDL_Window* window) {
    if (window == nullptr) return 0;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info)) return 0;
#if defined(SDL_VIDEO_DRIVER_X11)
    if (info.subsystem == SDL_SYSWM_X11) return static_cast<unsigned long>(info.info.x11.window);
#endif
    return 0;
}

unsigned long Window::x11Window() const {
    return x11WindowOf(window_);
}

void Window::handleWindowEvent(const void* raw, WindowListener& listener, bool& quit) {
    const SDL_WindowEvent& e = *static_cast<const SDL_WindowEvent*>(raw);
    switch (e.event) {
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_HIDDEN:
            minimized_ = true;
            break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_EXPOSED:
            if (minimized_ && !(SDL_GetWindowFlags(window_) & SDL_WINDOW_MINIMIZED)) {
                minimized_ = false;
                ++restoreCount_;
            }
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED: {
            int w = 0, h = 0;
            drawableSize(w, h);
            if (w != lastDrawableWidth_ || h != lastDrawableHeight_) {
                lastDrawableWidth_ = w;
                lastDrawableHeight_ = h;
                ++restoreCount_;
            }
            break;
        }
        case SDL_WINDOWEVENT_FOCUS_LOST:
            SDL_CaptureMouse(SDL_FALSE);
            listener.onFocusLost();
            break;
        case SDL_WINDOWEVENT_CLOSE:
            quit = true;
            listener.onCloseRequest();
            break;
        default:
            break;
    }
}

namespace {

// The window an event names; 0 for events of no window.
uint32_t eventWindowId(const SDL_Event& e) {
    switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            return e.key.windowID;
        case SDL_MOUSEMOTION:
            return e.motion.windowID;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            return e.button.windowID;
        case SDL_MOUSEWHEEL:
            return e.wheel.windowID;
        case SDL_TEXTINPUT:
            return e.text.windowID;
        case SDL_TEXTEDITING:
            return e.edit.windowID;
        case SDL_WINDOWEVENT:
            return e.window.windowID;
        default:
            return 0;
    }
}

}  // namespace

bool Window::pump(WindowListener& listener) {
    bool quit = false;
    SDL_Event e;
    // SDL hands over the raw X event before the events it makes of it, so the stamp read there holds
    // for what follows until the next raw event. Events SDL makes up itself (the releases of a focus
    // loss) follow a raw event of another kind and fall back to SDL's own time.
    StampKind stampKind = StampKind::NONE;
    uint32_t stampTime = 0;
    auto eventTime = [&](StampKind kind, uint32_t sdlStamp) {
        return stampKind == kind ? stampTime : localTimeOfSdlStamp(sdlStamp);
    };
    while (SDL_PollEvent(&e)) {
        // Without a window manager nobody moves the keyboard between the program's windows: it stays
        // with the window SDL gave it on showing (the one opened last). A press of a button gives the
        // window it lands in the keyboard, as a desktop's click to focus does.
        if (other_ != nullptr && e.type == SDL_MOUSEBUTTONDOWN) {
            SDL_Window* clicked = SDL_GetWindowFromID(e.button.windowID);
            if (clicked != nullptr && clicked != SDL_GetKeyboardFocus()) SDL_SetWindowInputFocus(clicked);
        }
        if (other_ != nullptr && other_->windowId() != 0 && eventWindowId(e) == other_->windowId()) {
            other_->take(&e);
            continue;
        }
        switch (e.type) {
            case SDL_SYSWMEVENT:
                stampKind = StampKind::NONE;
#if defined(SDL_VIDEO_DRIVER_X11)
                // An event another client sent carries whatever time it chose, and a time of 0 means
                // none: either would teach a false offset, so both keep SDL's time.
                if (serverStamps_ && e.syswm.msg != nullptr && e.syswm.msg->subsystem == SDL_SYSWM_X11 &&
                    !e.syswm.msg->msg.x11.event.xany.send_event) {
                    const XEvent& raw = e.syswm.msg->msg.x11.event;
                    const uint32_t readAt = timeGetTime();
                    const uint32_t stamp = serverStampOf(raw);
                    if (stamp == 0) break;
                    switch (raw.type) {
                        case KeyPress:
                        case KeyRelease:
                            stampKind = StampKind::KEY;
                            stampTime = stampMap_.toLocal(stamp, readAt);
                            break;
                        case ButtonPress:
                        case ButtonRelease:
                            stampKind = StampKind::BUTTON;
                            stampTime = stampMap_.toLocal(stamp, readAt);
                            break;
                        default:
                            // The rest only teach the offset: they are frequent and mostly read promptly.
                            stampMap_.toLocal(stamp, readAt);
                            break;
                    }
                }
#endif
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                // Auto-repeat is the keyboard thread's: the system's repeats are dropped.
                if (e.key.repeat) break;
                const uint8_t scan = scanCodeFromSdl(e.key.keysym.scancode);
                if (scan != 0)
                    listener.onKey(scan, e.type == SDL_KEYDOWN, eventTime(StampKind::KEY, e.key.timestamp));
                break;
            }
            case SDL_MOUSEMOTION: {
                if (e.motion.which == SDL_TOUCH_MOUSEID) break;
                int x = e.motion.x, y = e.motion.y;
                toGame(x, y);
                listener.onMouseMove(x, y);
                break;
            }
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: {
                if (e.button.which == SDL_TOUCH_MOUSEID) break;
                int button = 0;
                switch (e.button.button) {
                    case SDL_BUTTON_LEFT:
                        button = 1;
                        break;
                    case SDL_BUTTON_RIGHT:
                        button = 2;
                        break;
                    case SDL_BUTTON_MIDDLE:
                        button = 3;
                        break;
                    case SDL_BUTTON_X1:
                        button = 4;
                        break;
                    case SDL_BUTTON_X2:
                        button = 5;
                        break;
                    default:
                        break;
                }
                if (button == 0) break;
                int x = e.button.x, y = e.button.y;
                toGame(x, y);
                listener.onMouseButton(button, e.type == SDL_MOUSEBUTTONDOWN, x, y,
                                       eventTime(StampKind::BUTTON, e.button.timestamp));
                break;
            }
            case SDL_MOUSEWHEEL: {
                int steps = e.wheel.y;
                if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) steps = -steps;
                if (steps == 0) break;
                steps = std::clamp(steps, -273, 273);  // keeps steps * 120 inside 16 bits
                int x = 0, y = 0;
                SDL_GetMouseState(&x, &y);
                toGame(x, y);
                listener.onMouseWheel(steps * 120, x, y);
                break;
            }
            case SDL_TEXTINPUT:
                listener.onTextInput(e.text.text);
                break;
            case SDL_TEXTEDITING:
                listener.onTextEditing(e.edit.text, e.edit.start, e.edit.length);
                break;
            case SDL_WINDOWEVENT:
                if (window_ != nullptr && e.window.windowID == SDL_GetWindowID(window_))
                    handleWindowEvent(&e.window, listener, quit);
                break;
            case SDL_QUIT:
                quit = true;
                listener.onCloseRequest();
                break;
            default:
                break;
        }
    }
    return !quit;
}

// ---- the display

std::string missingDisplay() {
    if (userChoseDriver()) return "";
    // Decided before SDL is asked, which would also print its own complaints about each driver.
    if (displayName().empty())
        return "no display: DISPLAY is not set (on a machine without a display, run it under xvfb-run)";
    chooseVideoDriver();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return displayFailure();
    const bool invisible = invisibleDriver(SDL_GetCurrentVideoDriver());
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return invisible ? displayFailure() : "";
}

// ---- message boxes

void setMessageBoxToStderr(bool toStderr) {
    boxesToStderr.store(toStderr ? 1 : 0);
}

bool ownBoxesOnly() {
    const char* choice = std::getenv("ZERATH_MESSAGE_BOX");
    return choice != nullptr && std::strcmp(choice, "window") == 0;
}

bool messageBoxToStderr() {
    int mode = boxesToStderr.load();
    if (mode < 0) {
        const char* headless = std::getenv("ZERATH_HEADLESS");
        mode = (headless != nullptr && *headless != '\0' && std::strcmp(headless, "0") != 0) ? 1 : 0;
        boxesToStderr.store(mode);
    }
    return mode == 1;
}

void showMessageBox(const char* caption, const char* text) {
    showMessageBox(caption, text, MessageBoxIcon::ERROR_ICON);
}

std::string installedCodeset(const char* name) {
    locale_t loc = newlocale(LC_CTYPE_MASK, name, static_cast<locale_t>(0));
    if (loc == static_cast<locale_t>(0)) return "";
    std::string codeset = nl_langinfo_l(CODESET, loc);
    freelocale(loc);
    return codeset;
}

std::string messageBoxLocale(std::string (*codesetOf)(const char* name)) {
    if (codesetOf("") == "UTF-8") return "";
    for (const char* candidate : {"C.UTF-8", "C.utf8", "en_US.UTF-8"})
        if (codesetOf(candidate) == "UTF-8") return candidate;
    return "";
}

namespace {

// LC_ALL set for the box's lifetime (SDL reads the environment when it draws), then put back.
class BoxLocale {
public:
    explicit BoxLocale(const std::string& locale) : set_(!locale.empty()) {
        if (!set_) return;
        if (const char* old = std::getenv("LC_ALL")) {
            had_ = true;
            old_ = old;
        }
        setenv("LC_ALL", locale.c_str(), 1);
    }
    ~BoxLocale() {
        if (!set_) return;
        if (had_)
            setenv("LC_ALL", old_.c_str(), 1);
        else
            unsetenv("LC_ALL");
    }
    BoxLocale(const BoxLocale&) = delete;
    BoxLocale& operator=(const BoxLocale&) = delete;

private:
    bool set_;
    bool had_ = false;
    std::string old_;
};

}  // namespace

void showMessageBox(const char* caption, const char* text, MessageBoxIcon icon) {
    // The program's texts are CP949; the desktop and the terminal speak UTF-8.
    const std::string title = cp949ToUtf8(caption ? caption : "");
    const std::string body = cp949ToUtf8(text ? text : "");
    // The line comes first: it stays in the output whether or not anybody answers the box.
    std::fprintf(stderr, "[message box] %s%s%s%s\n", title.c_str(), title.empty() ? "" : ": ", body.c_str(),
                 messageBoxToStderr() ? "" : " (in the client's own window)");
    std::fflush(stderr);
    if (messageBoxToStderr()) return;
    // In front of the game's window, and answering the first click: the window's pointer grab would
    // take it otherwise. A minimised window is no parent (the box would go down with it).
    SDL_Window* parent = boxParent;
    if (parent != nullptr && (SDL_GetWindowFlags(parent) & SDL_WINDOW_MINIMIZED) != 0) parent = nullptr;
    const bool grabbed = boxParent != nullptr && SDL_GetWindowGrab(boxParent) == SDL_TRUE;
    if (boxParent != nullptr) {
        SDL_CaptureMouse(SDL_FALSE);
        SDL_SetWindowGrab(boxParent, SDL_FALSE);
    }
    // The client's own box first: it draws the Hangul with the interface's fonts and answers its keys
    // and SIGTERM whatever the desktop has. The desktop's only where that one cannot open.
    int chosen = 0;
    const bool ownShown = showMessageWindow(caption ? caption : "", text ? text : "", icon, {"OK"}, chosen);
    if (!ownShown) {
        std::fprintf(stderr, "[message box] the client's own window could not open%s\n",
                     ownBoxesOnly() ? "" : ": trying the desktop's box");
        std::fflush(stderr);
    }
    if (!ownShown && !ownBoxesOnly()) {
        const BoxLocale locale(messageBoxLocale(installedCodeset));
        // That box keeps its own loop, deaf to the termination request: a signal ends the process.
        const TerminationEndsProcess endAtOnce(1);
        if (SDL_ShowSimpleMessageBox(
                icon == MessageBoxIcon::INFORMATION_ICON ? SDL_MESSAGEBOX_INFORMATION : SDL_MESSAGEBOX_ERROR,
                title.c_str(), body.c_str(), parent) != 0) {
            std::fprintf(stderr, "[message box] no box could open: %s\n", SDL_GetError());
            std::fflush(stderr);
        }
    }
    if (grabbed) SDL_SetWindowGrab(boxParent, SDL_TRUE);
}

namespace {

MessageBoxScript messageBoxScript = nullptr;

}  // namespace

void setMessageBoxScript(MessageBoxScript script) {
    messageBoxScript = script;
}

MessageBoxAnswer askMessageBox(const char* caption, const char* text, MessageBoxButtons buttons) {
    if (messageBoxScript != nullptr) return messageBoxScript(caption, text, buttons);
    const bool okCancel = buttons == MessageBoxButtons::OK_CANCEL;
    const MessageBoxAnswer yes = okCancel ? MessageBoxAnswer::OK : MessageBoxAnswer::YES;
    const MessageBoxAnswer no = okCancel ? MessageBoxAnswer::CANCEL : MessageBoxAnswer::NO;
    const std::string title = cp949ToUtf8(caption ? caption : "");
    const std::string body = cp949ToUtf8(text ? text : "");
    if (!messageBoxToStderr()) {
        int chosen = 1;
        const std::vector<std::string> labels{okCancel ? "OK" : "Yes", okCancel ? "Cancel" : "No"};
        if (showMessageWindow(caption ? caption : "", text ? text : "", MessageBoxIcon::INFORMATION_ICON,
                              labels, chosen))
            return chosen == 0 ? yes : no;
        const BoxLocale locale(messageBoxLocale(installedCodeset));
        const SDL_MessageBoxButtonData choices[2] = {
            {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, okCancel ? "OK" : "Yes"},
            {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, okCancel ? "Cancel" : "No"},
        };
        SDL_MessageBoxData data{};
        data.flags = SDL_MESSAGEBOX_INFORMATION;
        data.window = nullptr;
        data.title = title.c_str();
        data.message = body.c_str();
        data.numbuttons = 2;
        data.buttons = choices;
        int pressed = -1;
        if (!ownBoxesOnly()) {
            // That box keeps its own loop, deaf to the termination request: a signal ends the process.
            const TerminationEndsProcess endAtOnce(1);
            if (SDL_ShowMessageBox(&data, &pressed) == 0) return pressed == 1 ? yes : no;
        }
    }
    std::fprintf(stderr, "[question] %s%s%s (answered %s)\n", title.c_str(), title.empty() ? "" : ": ",
                 body.c_str(), okCancel ? "Cancel" : "No");
    std::fflush(stderr);
    return no;
}

}  // namespace Platform
