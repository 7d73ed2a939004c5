// Kept out of the unity units: Xlib's headers define Window, Bool, None and Status as names.
#include "platform/displayloss.h"

#include <X11/Xlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace Platform {

namespace {

int endOnDisplayLoss(Display*) {
    static const char line[] = "the X display connection was lost; ending\n";
    // Only async-signal-safe calls: the program may be anywhere, the display is gone.
    ssize_t written = write(STDERR_FILENO, line, sizeof line - 1);
    (void)written;
    _exit(1);
}

int passOverRequestError(Display* display, XErrorEvent* error) {
    // Called on whichever thread read the error: it may make no request of the display, and its line
    // goes out in one write.
    char name[96] = "";
    XGetErrorText(display, error->error_code, name, sizeof name);
    char line[256];
    const int length =
        std::snprintf(line, sizeof line, "X request %d refused (%s) on resource 0x%lx; passed over\n",
                      error->request_code, name, error->resourceid);
    if (length > 0) {
        ssize_t written =
            write(STDERR_FILENO, line, std::min<size_t>(static_cast<size_t>(length), sizeof line - 1));
        (void)written;
    }
    return 0;
}

}  // namespace

void handleDisplayErrors() {
    XSetIOErrorHandler(endOnDisplayLoss);
    XSetErrorHandler(passOverRequestError);
}

}  // namespace Platform
