#pragma once

namespace Platform {

// SIGTERM and SIGINT ask the program to end as the player's quit does: the handler only notes the
// request, and the main loop, which looks at it every pass, ends the running screen. Installed
// before the window's library starts, which then leaves both signals alone.
void installTerminationHandler();
// Whether SIGTERM or SIGINT arrived since the handler was installed.
bool terminationRequested();

// While one is held, SIGTERM and SIGINT end the process at once with `status` (no destructor, no
// exit handler runs): for a wait inside a library's own loop that never looks at the request (the
// desktop's message box). One at a time; a signal that came before it was held ends the process as
// it is taken.
// Ends the process now with `status`, its buffered output written first: for a termination request
// that cannot wait for work nobody can stop midway (the loader thread). No destructor runs, so nothing
// waits on that work.
[[noreturn]] void endProcessNow(int status);

class TerminationEndsProcess {
public:
    explicit TerminationEndsProcess(int status);
    ~TerminationEndsProcess();
    TerminationEndsProcess(const TerminationEndsProcess&) = delete;
    TerminationEndsProcess& operator=(const TerminationEndsProcess&) = delete;
};

}  // namespace Platform
