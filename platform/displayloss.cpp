// Kept out of the unity units: Xlib's headers define Window, Bool, None and Status as names.
#include "platform/displayloss.h"

#include <X11/Xlib.h>
#include <unistd.h>

#include <cstring>

namespace Platform {

namespace {

int endOnDisplayLoss(Display*) {
    static const char line[] = "the X display connection was lost; ending\n";
    // Only async-signal-safe calls: the program may be anywhere, the display is gone.
    ssize_t written = write(STDERR_FILENO, line, sizeof line - 1);
    (void)written;
    _exit(1);
}

}  // namespace

void exitOnDisplayLoss(const char* videoDriver) {
    if (videoDriver != nullptr && std::strcmp(videoDriver, "x11") == 0) XSetIOErrorHandler(endOnDisplayLoss);
}

}  // namespace Platform
