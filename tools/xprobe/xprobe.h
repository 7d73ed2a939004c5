#pragma once
// What the X server says about a window, and input injected through the XTest extension, for tests
// that must not take the toolkit's word for what it did.
#include <cstdint>
#include <string>
#include <vector>

namespace XProbe {

// Starts an X server of this process's own (Xvfb, 1280 x 1024) and points $DISPLAY at it, so that
// tests injecting input run undisturbed by windows of other tests running at the same time. Call
// before anything opens the display. False (and $DISPLAY untouched) when none can be started.
// `extraArguments` go to the server after its own (a font path: "-fp", "built-ins").
bool startPrivateServer(const std::vector<std::string>& extraArguments = {});
// Ends the server started above.
void stopPrivateServer();

// Opens the display named by $DISPLAY (once, and again after disconnect()); false when there is
// none or XTest is missing.
bool available();
// Closes this process's connection: an X server started without -noreset resets once its last
// client has gone.
void disconnect();
// The window's name (WM_NAME, else _NET_WM_NAME) as the server holds it.
std::string windowTitle(unsigned long window);
// The first window (depth first from the root) whose name is `title`; 0 when none.
unsigned long findWindow(const std::string& title);
// Every window (depth first from the root) whose name is `title`.
std::vector<unsigned long> findWindows(const std::string& title);
// Puts the window above its siblings (what is drawn under another window cannot be read back).
bool raise(unsigned long window);
// Whether `upper` stands above `lower` in the stacking of the root window's children (each taken by
// the top-level window that holds it, a window manager's frame included); false when either is gone.
bool stackedAbove(unsigned long upper, unsigned long lower);
// The process id the window's owner put on it (_NET_WM_PID); 0 when it put none.
unsigned long windowPid(unsigned long window);
// Whether the window and all its ancestors are mapped: before that a raise, a focus or input
// aimed at it lands on whatever window lies under it.
bool viewable(unsigned long window);
// The window's own size (its client area) as the server holds it.
bool windowSize(unsigned long window, int& width, int& height);
// The top-left of the window's client area on the root window.
bool windowOrigin(unsigned long window, int& x, int& y);

// The window's pixels in a rectangle of its client area as 0xRRGGBB, row by row, as the server
// holds them; empty when it cannot give them (the rectangle outside the window, say).
std::vector<uint32_t> pixels(unsigned long window, int x, int y, int width, int height);

// Key by X keycode (evdev numbering: Linux input code + 8) or by keysym name ("a", "Shift_L").
bool keyByCode(unsigned keycode, bool down);
bool keyBySym(const char* keysymName, bool down);
// Pointer to a root position; buttons 1 left, 2 middle, 3 right, 4/5 wheel up/down.
bool moveTo(int rootX, int rootY);
bool button(unsigned button, bool down);
// Asks the window to close the way a window manager does (WM_DELETE_WINDOW).
bool requestClose(unsigned long window);
// Moves the keyboard focus to the root window (the window loses it) or to `window`.
bool focusRoot();
// The server's key repeat for every client: off, a key held down past the repeat delay (a test
// process descheduled between its press and release) types once, not many times.
bool setAutoRepeat(bool on);
bool focus(unsigned long window);
// The window that has the keyboard focus; 0 for none or the pointer's.
unsigned long focused();
// The window's pixels as the X server holds them, row by row, 0xRRGGBB each; false when the window
// cannot be read (gone, unmapped).
bool grab(unsigned long window, std::vector<uint32_t>& pixels, int& width, int& height);

// Flushes and waits until the server has handled everything sent.
void sync();

// Waits until the client owning `window` has read every event the server gave it so far: a
// _NET_WM_PING goes to the window behind them, and the client's toolkit answers it (to the root
// window, for a window manager) when its event pump reaches it, having read what came before. Input
// injected before the ping has then reached the client, in order. False when no answer came in
// `ms` (the client is gone, hangs, or never pumps its events).
bool pingAnswered(unsigned long window, int ms);

}  // namespace XProbe
