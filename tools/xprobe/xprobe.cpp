#include "tools/xprobe/xprobe.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <cstdlib>
#include <mutex>

namespace XProbe {

namespace {

Display* display() {
    static Display* d = nullptr;
    static std::once_flag once;
    std::call_once(once, [] {
        if (std::getenv("DISPLAY") == nullptr) return;
        d = XOpenDisplay(nullptr);
        if (d == nullptr) return;
        int event = 0, error = 0, major = 0, minor = 0;
        if (!XTestQueryExtension(d, &event, &error, &major, &minor)) {
            XCloseDisplay(d);
            d = nullptr;
        }
    });
    return d;
}

}  // namespace

bool available() {
    return display() != nullptr;
}

std::string windowTitle(unsigned long window) {
    Display* d = display();
    if (d == nullptr) return std::string();
    XTextProperty prop{};
    std::string title;
    if (XGetWMName(d, window, &prop) && prop.value != nullptr) {
        title.assign(reinterpret_cast<const char*>(prop.value), prop.nitems);
        XFree(prop.value);
        if (!title.empty()) return title;
    }
    Atom netName = XInternAtom(d, "_NET_WM_NAME", False);
    Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, window, netName, 0, 1024, False, utf8, &type, &format, &count, &after, &data) ==
            Success &&
        data != nullptr) {
        title.assign(reinterpret_cast<const char*>(data), count);
        XFree(data);
    }
    return title;
}

bool windowSize(unsigned long window, int& width, int& height) {
    Display* d = display();
    if (d == nullptr) return false;
    XWindowAttributes attrs{};
    if (!XGetWindowAttributes(d, window, &attrs)) return false;
    width = attrs.width;
    height = attrs.height;
    return true;
}

bool windowOrigin(unsigned long window, int& x, int& y) {
    Display* d = display();
    if (d == nullptr) return false;
    Window child;
    return XTranslateCoordinates(d, window, DefaultRootWindow(d), 0, 0, &x, &y, &child) != 0;
}

bool keyByCode(unsigned keycode, bool down) {
    Display* d = display();
    if (d == nullptr) return false;
    bool ok = XTestFakeKeyEvent(d, keycode, down ? True : False, CurrentTime) != 0;
    XFlush(d);
    return ok;
}

bool keyBySym(const char* keysymName, bool down) {
    Display* d = display();
    if (d == nullptr) return false;
    KeySym sym = XStringToKeysym(keysymName);
    if (sym == NoSymbol) return false;
    KeyCode code = XKeysymToKeycode(d, sym);
    if (code == 0) return false;
    return keyByCode(code, down);
}

bool moveTo(int rootX, int rootY) {
    Display* d = display();
    if (d == nullptr) return false;
    bool ok = XTestFakeMotionEvent(d, -1, rootX, rootY, CurrentTime) != 0;
    XFlush(d);
    return ok;
}

bool button(unsigned b, bool down) {
    Display* d = display();
    if (d == nullptr) return false;
    bool ok = XTestFakeButtonEvent(d, b, down ? True : False, CurrentTime) != 0;
    XFlush(d);
    return ok;
}

void sync() {
    Display* d = display();
    if (d != nullptr) XSync(d, False);
}

}  // namespace XProbe
