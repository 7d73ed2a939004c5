#pragma once
// What the X server says about a window, and input injected through the XTest extension, for tests
// that must not take the toolkit's word for what it did.
#include <string>

namespace XProbe {

// Opens the display named by $DISPLAY (once); false when there is none or XTest is missing.
bool available();
// The window's name (WM_NAME, else _NET_WM_NAME) as the server holds it.
std::string windowTitle(unsigned long window);
// The window's own size (its client area) as the server holds it.
bool windowSize(unsigned long window, int& width, int& height);
// The top-left of the window's client area on the root window.
bool windowOrigin(unsigned long window, int& x, int& y);

// Key by X keycode (evdev numbering: Linux input code + 8) or by keysym name ("a", "Shift_L").
bool keyByCode(unsigned keycode, bool down);
bool keyBySym(const char* keysymName, bool down);
// Pointer to a root position; buttons 1 left, 2 middle, 3 right, 4/5 wheel up/down.
bool moveTo(int rootX, int rootY);
bool button(unsigned button, bool down);
// Flushes and waits until the server has handled everything sent.
void sync();

}  // namespace XProbe
