#pragma once
// The program's one window over SDL2: creation windowed (an exact client area) or on the whole desktop
// (the game's fixed size scaled into it with its aspect kept), the message pump that turns SDL's
// events into calls on a listener, mouse capture and cursor confinement, and message boxes.
#include <cstdint>
#include <string>

struct SDL_Window;

namespace Platform {

// Receives what the pump finds, on the pumping thread. Positions are in game coordinates (see
// Window::toGame). Every call has a do-nothing default.
//
// Keys and buttons carry the time they happened on timeGetTime()'s clock, not the time the pump
// found them: the pump runs once a frame, and a slow frame would otherwise make a key let go long
// ago look held for the whole frame, or two slow clicks look like a double click.
class WindowListener {
public:
    virtual ~WindowListener() = default;
    // `scan` is the keyboard scan code (PC set 1, extended keys with 0x80 added; 0xF2 Hangul, 0xF1
    // Hanja); keys without one are not reported.
    virtual void onKey(uint8_t scan, bool down, uint32_t time) { (void)scan, (void)down, (void)time; }
    virtual void onMouseMove(int x, int y) { (void)x, (void)y; }
    // Button 1 left, 2 right, 3 middle, 4 and 5 the side buttons.
    virtual void onMouseButton(int button, bool down, int x, int y, uint32_t time) {
        (void)button, (void)down, (void)x, (void)y, (void)time;
    }
    // `delta`: 120 per notch away from the user, negative towards.
    virtual void onMouseWheel(int delta, int x, int y) { (void)delta, (void)x, (void)y; }
    virtual void onFocusLost() {}
    // Committed text and the composition under way, UTF-8.
    virtual void onTextInput(const char* utf8) { (void)utf8; }
    virtual void onTextEditing(const char* utf8, int start, int length) {
        (void)utf8, (void)start, (void)length;
    }
    // The user closed the window.
    virtual void onCloseRequest() {}
};

struct WindowConfig {
    std::string title = "Zerath";
    int width = 1024;  // the game's size: the client area when windowed
    int height = 768;  //
    bool fullScreen = false;
    bool openGL = true;         // made for an OpenGL context
    bool confineCursor = true;  // keep the pointer inside while the window has the focus
};

// Maps the X server's millisecond event stamps onto timeGetTime(). The two clocks differ by an offset
// the events themselves reveal: no event is read before it happened, so the smallest (read time -
// stamp) seen so far is the closest to the true offset, and a mapped time never lies after the moment
// its event was read. Between two events the offset may creep up by 1 ms a second, so that a server
// clock running slower than ours is followed instead of placing every later event too early.
class ServerStampMap {
public:
    // `readAt`: timeGetTime() when the event was taken from the queue.
    uint32_t toLocal(uint32_t stamp, uint32_t readAt);
    void reset() { known_ = false; }

private:
    bool known_ = false;
    uint32_t offset_ = 0;
    uint32_t creepFrom_ = 0;
};

// Takes the events of another window of the process (the developer tools' window): the pump hands
// it every event that names that window, and the game's listener never sees them.
class OtherWindowEvents {
public:
    virtual ~OtherWindowEvents() = default;
    // SDL's id of the window; 0 while it has none.
    virtual uint32_t windowId() const = 0;
    // `sdlEvent` is the SDL_Event.
    virtual void take(const void* sdlEvent) = 0;
};

// A rectangle in drawable pixels.
struct ViewRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

class Window {
public:
    Window() = default;
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Starts SDL's video (once per process) and creates the window, shown and focused. False, with
    // a log line, when SDL or the window cannot be had; nothing is left behind then. With a display
    // named in the environment only that display's driver is taken: never SDL's off-screen one.
    bool create(const WindowConfig& config);
    // Why the last create() failed, in one line naming the display; empty after a success.
    const std::string& failure() const { return failure_; }
    void destroy();
    bool isOpen() const { return window_ != nullptr; }

    // Windowed: the window's client area becomes exactly the game's size. Full screen: the desktop.
    bool setFullScreen(bool fullScreen);
    bool isFullScreen() const { return fullScreen_; }
    void setGameSize(int width, int height);
    int gameWidth() const { return config_.width; }
    int gameHeight() const { return config_.height; }

    // Where the game's picture goes in the drawable: all of it when windowed, the largest centred
    // rectangle of the game's aspect on the desktop.
    ViewRect gameViewport() const;
    // Window coordinates to game coordinates (the inverse of the viewport's scale and offset).
    void toGame(int& x, int& y) const;

    // Keeps mouse events coming while the pointer is outside (a button is held).
    void captureMouse(bool capture);
    void confineCursor(bool confine);
    void showCursor(bool show);
    void minimize();
    void raise();
    // A CP949 title.
    void setTitle(const std::string& titleCp949);

    // Hands every pending event to the listener. False when a quit was asked for (window closed).
    bool pump(WindowListener& listener);
    // Events naming the other window go there (null: none).
    void setOtherWindow(OtherWindowEvents* other) { other_ = other; }

    // Minimised (nothing can be shown) and a count that grows whenever the window came back from
    // being minimised or changed its drawable size: the display device resets on a change.
    bool isMinimized() const { return minimized_; }
    uint32_t restoreCount() const { return restoreCount_; }
    void drawableSize(int& width, int& height) const;

    // Waits until an event is pending or `ms` milliseconds have passed; true when one is pending.
    // The event stays queued for the next pump.
    bool waitEvent(int ms);
    // Whether the window has the keyboard focus.
    bool hasFocus() const;
    // The refresh rate of the display the window is on, 60 when the display does not say; a rate of
    // 1-1000 in ZERATH_FRAME_RATE stands in for it.
    int refreshRate() const;

    SDL_Window* sdlWindow() const { return window_; }
    // The X11 window id, 0 when not on X11.
    unsigned long x11Window() const;

private:
    void handleWindowEvent(const void* event, WindowListener& listener, bool& quit);

    SDL_Window* window_ = nullptr;
    std::string failure_;
    // On X11 the server's stamp of every key and button event is read from the raw event SDL hands
    // over just before its own: SDL's timestamp is the moment the pump read the event.
    bool serverStamps_ = false;
    ServerStampMap stampMap_;
    WindowConfig config_;
    OtherWindowEvents* other_ = nullptr;
    bool fullScreen_ = false;
    bool minimized_ = false;
    uint32_t restoreCount_ = 0;
    int lastDrawableWidth_ = 0;
    int lastDrawableHeight_ = 0;
};

// Why no window can be shown here, in one line naming the display, or empty when one answers. From
// here on SDL is asked for the named display's driver only (Window::create checks the real start
// again: a display may stop answering in between). SDL_VIDEODRIVER, when set, is taken as the user's
// choice (e.g. kmsdrm on a console).
std::string missingDisplay();

// The keyboard scan code of an SDL scancode by its US-layout position; 0 for keys without one.
uint8_t scanCodeFromSdl(int sdlScancode);

// A message box (CP949 texts) with an error icon, or a line on standard error in the stderr mode (tests, and
// whenever ZERATH_HEADLESS is set). Blocks until dismissed. The box is the client's own
// (messagewindow.h), drawn with the interface's fonts whatever the desktop's fonts and window manager
// are; the desktop's box shows the message only where that window cannot open (no video, no face),
// and a termination signal then ends the process at once. The line on standard error comes first in
// every mode; when no box opens it is all there is.
void showMessageBox(const char* caption, const char* text);
enum class MessageBoxIcon { ERROR_ICON, INFORMATION_ICON };
void showMessageBox(const char* caption, const char* text, MessageBoxIcon icon);
void setMessageBoxToStderr(bool toStderr);
// A question box (CP949 texts) that answers the button pressed, the client's own, the desktop's only
// where the own cannot open. In the stderr mode the question is
// a line on standard error and the answer the careful one (Cancel, No): nobody saw it. A script set
// by the tests answers instead, without showing anything.
enum class MessageBoxButtons { OK_CANCEL, YES_NO };
enum class MessageBoxAnswer { OK, CANCEL, YES, NO };
MessageBoxAnswer askMessageBox(const char* caption, const char* text, MessageBoxButtons buttons);
using MessageBoxScript = MessageBoxAnswer (*)(const char* caption, const char* text,
                                              MessageBoxButtons buttons);
void setMessageBoxScript(MessageBoxScript script);
bool messageBoxToStderr();
// ZERATH_MESSAGE_BOX=window in the environment: the desktop's box is never tried, not even where the
// client's own cannot open (the program runs of the tests, which must meet the same box on every
// machine or none).
bool ownBoxesOnly();

// The locale a message box's text is drawn in. The X11 box takes the C library's locale from the
// environment and converts its UTF-8 through it, so under C or POSIX every Hangul byte comes out as
// garbage. Empty when the user's own locale (`codesetOf("")`) is UTF-8; otherwise the first of
// C.UTF-8, C.utf8 and en_US.UTF-8 whose code set is UTF-8; empty when none is. `codesetOf` names a
// locale's code set, empty when it is not installed.
std::string messageBoxLocale(std::string (*codesetOf)(const char* name));
// The code set of an installed locale ("" for the one the environment chooses); empty when absent.
std::string installedCodeset(const char* name);

}  // namespace Platform
