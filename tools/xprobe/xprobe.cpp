/*
 * Drives and inspects X11 windows for test programs through one shared Xlib connection.
 * startPrivateServer launches Xvfb and points DISPLAY at it; display() then opens the connection
 * on first use, and the calls below it look windows up by title, read their properties, stacking
 * and pixels, or send fake input through XTest. Without a usable display the results are false, 0
 * or empty. Start the private server before the first such call, since an open connection is kept,
 * and call disconnect before stopPrivateServer, because Xlib by default ends the process when it
 * uses a connection whose server has gone.
 */
#include "tools/xprobe/xprobe.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>

namespace XProbe {

namespace {

// Windows of other clients come and go while they are looked at; a request about one that just
// went away is not a reason to end the test program.
int ignoreErrors(Display*, XErrorEvent*) {
    // Xlib's default handler would print the error and exit. Here the failed call shows through
    // its own return value where it has one, such as 0 from XQueryTree.
    return 0;
}

std::mutex displayMutex;
Display* openDisplay = nullptr;

// The connection, opened on first use and again after disconnect().
Display* display() {
    std::lock_guard<std::mutex> lock(displayMutex);
    // Failure is not remembered, so a call made after DISPLAY has been set tries again.
    if (openDisplay != nullptr || std::getenv("DISPLAY") == nullptr) return openDisplay;
    Display* d = XOpenDisplay(nullptr);
    if (d == nullptr) return nullptr;
    int event = 0, error = 0, major = 0, minor = 0;
    // XTest is required even for callers that only look at windows, so available() answers for
    // fake input as well.
    if (!XTestQueryExtension(d, &event, &error, &major, &minor)) {
        XCloseDisplay(d);
        return nullptr;
    }
    XSetErrorHandler(ignoreErrors);
    openDisplay = d;
    return d;
}

pid_t serverPid = -1;

}  // namespace

bool startPrivateServer(const std::vector<std::string>& extraArguments) {
    if (serverPid > 0) return true;
    int fds[2];
    if (pipe(fds) != 0) return false;
    // Taken before the fork so the child can tell whether its parent died before the death signal
    // was armed; no signal would come for that.
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    if (pid == 0) {
        // The server ends with this process, however it ends: one left behind by a test program that
        // crashed holds the test's output open, and ctest waits for it without end.
        if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() != parent) _exit(126);
        close(fds[0]);
        const std::string fd = std::to_string(fds[1]);
        std::vector<std::string> words{"Xvfb", "-displayfd",   fd,          "-screen",
                                       "0",    "1280x1024x24", "-nolisten", "tcp"};
        words.insert(words.end(), extraArguments.begin(), extraArguments.end());
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        execvp("Xvfb", argv.data());
        // Reached only when exec failed. _exit skips the exit handlers and stdio buffers copied
        // from the parent, and ending closes the pipe, which the parent sees as end of file.
        _exit(127);
    }
    // The parent's own copy of the write end has to go, or read would not see end of file when the
    // server dies early.
    close(fds[1]);
    // The server writes its display number once it accepts connections.
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    // The number may arrive in pieces, so reading goes on until the newline. The 10 seconds apply
    // to each wait; a timeout, an error or end of file leaves the loop without a newline.
    while (number.find('\n') == std::string::npos && poll(&p, 1, 10000) > 0) {
        char buf[16];
        const ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0) break;
        number.append(buf, static_cast<size_t>(n));
    }
    close(fds[0]);
    if (number.empty() || number.find('\n') == std::string::npos) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        return false;
    }
    // With "99" and a newline read, DISPLAY becomes ":99". It replaces any inherited value for
    // this process and the programs it starts later, but does not move a connection already open.
    number.erase(number.find('\n'));
    serverPid = pid;
    setenv("DISPLAY", (":" + number).c_str(), 1);
    return true;
}

void disconnect() {
    std::lock_guard<std::mutex> lock(displayMutex);
    if (openDisplay != nullptr) XCloseDisplay(openDisplay);
    openDisplay = nullptr;
}

void stopPrivateServer() {
    if (serverPid <= 0) return;
    kill(serverPid, SIGTERM);
    // Waits until the server has exited and reaps it, so no zombie stays behind.
    waitpid(serverPid, nullptr, 0);
    serverPid = -1;
}

bool available() {
    return display() != nullptr;
}

std::string windowTitle(unsigned long window) {
    Display* d = display();
    if (d == nullptr) return std::string();
    XTextProperty prop{};
    std::string title;
    // WM_NAME comes first, taken as raw bytes in whatever encoding the client used; a missing or
    // empty one falls through to _NET_WM_NAME.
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
    // The length counts 32-bit units, so 1024 reads up to 4096 bytes. A property of another type
    // yields no items and an empty title.
    if (XGetWindowProperty(d, window, netName, 0, 1024, False, utf8, &type, &format, &count, &after, &data) ==
            Success &&
        data != nullptr) {
        title.assign(reinterpret_cast<const char*>(data), count);
        XFree(data);
    }
    return title;
}

namespace {
unsigned long findBelow(Display* d, Window parent, const std::string& title) {
    Window root, up;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(d, parent, &root, &up, &children, &count)) return 0;
    unsigned long found = 0;
    for (unsigned int i = 0; i < count && found == 0; ++i) {
        // Depth first: a child is compared before its own subtree, and that subtree before the
        // next sibling. The first match ends the search at all levels.
        if (windowTitle(children[i]) == title) {
            found = children[i];
        } else {
            found = findBelow(d, children[i], title);
        }
    }
    if (children) XFree(children);
    return found;
}
}  // namespace

unsigned long findWindow(const std::string& title) {
    Display* d = display();
    if (d == nullptr) return 0;
    return findBelow(d, DefaultRootWindow(d), title);
}

namespace {

void collectBelow(Display* d, Window parent, const std::string& title, std::vector<unsigned long>& found) {
    Window root, up;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, parent, &root, &up, &children, &count)) return;
    for (unsigned i = 0; i < count; ++i) {
        if (windowTitle(children[i]) == title) found.push_back(children[i]);
        // Goes below a match too, so a window inside another of the same title is listed as well,
        // after its parent.
        collectBelow(d, children[i], title, found);
    }
    if (children) XFree(children);
}

}  // namespace

std::vector<unsigned long> findWindows(const std::string& title) {
    std::vector<unsigned long> found;
    Display* d = display();
    if (d != nullptr) collectBelow(d, DefaultRootWindow(d), title, found);
    return found;
}

bool raise(unsigned long window) {
    Display* d = display();
    if (d == nullptr) return false;
    XRaiseWindow(d, window);
    XSync(d, False);
    return true;
}

namespace {
// The child of the root window that holds `window`; 0 when it is gone.
Window topLevelOf(Display* d, Window window) {
    for (;;) {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(d, window, &root, &parent, &children, &count)) return 0;
        if (children) XFree(children);
        // A window manager may wrap a window in frames, so this climbs until the parent is the
        // root. parent is 0 when window is the root itself.
        if (parent == root || parent == 0) return window;
        window = parent;
    }
}
}  // namespace

bool stackedAbove(unsigned long upper, unsigned long lower) {
    Display* d = display();
    if (d == nullptr) return false;
    const Window top = topLevelOf(d, upper), bottom = topLevelOf(d, lower);
    // Stacking is compared between children of the root; two windows inside the same one have no
    // order here.
    if (top == 0 || bottom == 0 || top == bottom) return false;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) return false;
    // Bottom first.
    int topAt = -1, bottomAt = -1;
    for (unsigned int i = 0; i < count; ++i) {
        if (children[i] == top) topAt = static_cast<int>(i);
        if (children[i] == bottom) bottomAt = static_cast<int>(i);
    }
    if (children) XFree(children);
    // The list runs from bottom to top, so index 4 is above index 2. A -1 means the window left
    // the list in the meantime, and the answer is false.
    return topAt >= 0 && bottomAt >= 0 && topAt > bottomAt;
}

unsigned long windowPid(unsigned long window) {
    Display* d = display();
    if (d == nullptr) return 0;
    // True asks for an existing atom only: if no client has created it, no window can carry the
    // property.
    const Atom pidAtom = XInternAtom(d, "_NET_WM_PID", True);
    if (pidAtom == None) return 0;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    unsigned long pid = 0;
    // Xlib hands 32-bit property items over as C longs, which are 8 bytes on 64-bit Linux, so the
    // value is read as unsigned long.
    if (XGetWindowProperty(d, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                           &data) == Success &&
        data != nullptr && format == 32 && count == 1)
        pid = *reinterpret_cast<unsigned long*>(data);
    if (data != nullptr) XFree(data);
    return pid;
}

bool viewable(unsigned long window) {
    Display* d = display();
    if (d == nullptr) return false;
    XWindowAttributes attrs{};
    return XGetWindowAttributes(d, window, &attrs) && attrs.map_state == IsViewable;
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

std::vector<uint32_t> pixels(unsigned long window, int x, int y, int width, int height) {
    Display* d = display();
    if (d == nullptr || width <= 0 || height <= 0) return {};
    // The server refuses a window that is not viewable or an area reaching outside it and its
    // border; the image is then null and the list empty.
    XImage* image = XGetImage(d, window, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height),
                              AllPlanes, ZPixmap);
    if (image == nullptr) return {};
    std::vector<uint32_t> out;
    out.reserve(static_cast<size_t>(width) * static_cast<size_t>(height));
    // Rows run top to bottom, so the pixel at (col, row) is item row * width + col. The mask keeps
    // the low 24 bits.
    for (int row = 0; row < height; ++row)
        for (int col = 0; col < width; ++col)
            out.push_back(static_cast<uint32_t>(XGetPixel(image, col, row)) & 0xFFFFFFu);
    XDestroyImage(image);
    return out;
}

bool keyByCode(unsigned keycode, bool down) {
    Display* d = display();
    if (d == nullptr) return false;
    bool ok = XTestFakeKeyEvent(d, keycode, down ? True : False, CurrentTime) != 0;
    // Xlib buffers requests; without the flush the event could wait here until a later call. A
    // press needs its own release call.
    XFlush(d);
    return ok;
}

bool keyBySym(const char* keysymName, bool down) {
    Display* d = display();
    if (d == nullptr) return false;
    KeySym sym = XStringToKeysym(keysymName);
    if (sym == NoSymbol) return false;
    // A key code says nothing about Shift: "A" and "a" usually give the same key, and the caller
    // must press Shift itself.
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

bool requestClose(unsigned long window) {
    Display* d = display();
    if (d == nullptr) return false;
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the event goes to the client that created the window. It is a
    // request the client may ignore, so true does not mean the window closed.
    bool ok = XSendEvent(d, window, False, NoEventMask, &e) != 0;
    XFlush(d);
    return ok;
}

bool setAutoRepeat(bool on) {
    Display* d = display();
    if (d == nullptr) return false;
    if (on)
        XAutoRepeatOn(d);
    else
        XAutoRepeatOff(d);
    // Auto-repeat belongs to the server's keyboard, so the change reaches other clients too.
    XSync(d, False);
    return true;
}

bool focusRoot() {
    Display* d = display();
    if (d == nullptr) return false;
    XSetInputFocus(d, DefaultRootWindow(d), RevertToPointerRoot, CurrentTime);
    XFlush(d);
    return true;
}

bool focus(unsigned long window) {
    Display* d = display();
    if (d == nullptr) return false;
    // The server refuses a window that is not viewable, and the refusal is swallowed; focused()
    // shows where the focus is.
    XSetInputFocus(d, window, RevertToPointerRoot, CurrentTime);
    XFlush(d);
    return true;
}

unsigned long focused() {
    Display* d = display();
    if (d == nullptr) return 0;
    Window window = 0;
    int revert = 0;
    XGetInputFocus(d, &window, &revert);
    // PointerRoot and None are special values, not windows, so both become 0.
    return window == PointerRoot || window == None ? 0 : static_cast<unsigned long>(window);
}

bool grab(unsigned long window, std::vector<uint32_t>& pixels, int& width, int& height) {
    Display* d = display();
    // windowSize fills width and height first, so they are set even when the image then fails.
    if (d == nullptr || !windowSize(window, width, height) || width <= 0 || height <= 0) return false;
    XImage* image = XGetImage(d, window, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height),
                              AllPlanes, ZPixmap);
    if (image == nullptr) return false;
    pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
                static_cast<uint32_t>(XGetPixel(image, x, y) & 0xFFFFFF);
    }
    XDestroyImage(image);
    return true;
}

void sync() {
    Display* d = display();
    // A round trip: earlier requests are handled when it returns, though other clients may not
    // have reacted yet. False keeps queued events.
    if (d != nullptr) XSync(d, False);
}

bool pingAnswered(unsigned long window, int ms) {
    Display* d = display();
    if (d == nullptr) return false;
    // Each ping carries a number of its own, so a late answer to an earlier one is not taken for it.
    static long pings = 0;
    const long number = ++pings;
    const Window root = DefaultRootWindow(d);
    // The answer is sent to the root window for whoever listens to its children's changes: this
    // connection does (and drops the rest of what it hears there).
    XSelectInput(d, root, SubstructureNotifyMask);
    const Atom protocols = XInternAtom(d, "WM_PROTOCOLS", False);
    const Atom ping = XInternAtom(d, "_NET_WM_PING", False);
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = protocols;
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(ping);
    // A client answers by sending the same message back to the root, so this number is what ties
    // the answer to this ping.
    e.xclient.data.l[1] = number;
    e.xclient.data.l[2] = static_cast<long>(window);
    if (XSendEvent(d, window, False, NoEventMask, &e) == 0) return false;
    XFlush(d);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        // Xlib's own queue is emptied before poll, which sees only the socket and would sleep over
        // events already read from it.
        while (XPending(d) > 0) {
            XEvent got;
            XNextEvent(d, &got);
            if (got.type == ClientMessage && got.xclient.message_type == protocols &&
                got.xclient.data.l[0] == static_cast<long>(ping) && got.xclient.data.l[1] == number)
                return true;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now())
                .count();
        if (left <= 0) return false;
        pollfd p{ConnectionNumber(d), POLLIN, 0};
        // Waits at most a second at a time: 2500 ms without events makes waits of about 1000, 1000
        // and 500.
        poll(&p, 1, static_cast<int>(std::min<long long>(left, 1000)));
    }
}

}  // namespace XProbe
