#pragma once
// What a test needs of the machine it runs on (an X display, the client program built beside the
// test programs), and what happens where it is missing. In CI (CI=true, set by the CI service) the
// test fails naming what is missing: there everything must run, and a test skipped for want of a
// display or a program would pass unseen. Elsewhere (a developer's machine without a display, a tree
// built without the program) it is skipped with the reason printed. Include by relative path.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace testneeds {

// Whether this run is CI's: CI set to anything but empty, "0" or "false".
inline bool inCi() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && *ci != '\0' && std::strcmp(ci, "0") != 0 && std::strcmp(ci, "false") != 0;
}

}  // namespace testneeds

// Ends the test (or the SetUp it stands in) when `held` is false: a failure naming `reason` in CI, a
// skip with it elsewhere. `reason` may be a chain of `<<` parts.
#define ZERATH_NEED(held, reason)                                      \
    if (held) {                                                        \
    } else if (::testneeds::inCi())                                    \
        GTEST_FAIL() << "missing, and CI runs every test: " << reason; \
    else                                                               \
        GTEST_SKIP() << reason

// A picture test's window: with no display to open it on, the test ends as ZERATH_NEED says; a
// display that answers but gives no window (or no device on it) is the test's own failure everywhere.
// `opened` is the call that opens the window, made once the display answered.
#define ZERATH_NEED_WINDOW(opened)                                                                           \
    ZERATH_NEED(SDL_InitSubSystem(SDL_INIT_VIDEO) == 0, "no display (no video driver): " << SDL_GetError()); \
    ASSERT_TRUE(opened) << "the display answered but gave no window: " << SDL_GetError()
