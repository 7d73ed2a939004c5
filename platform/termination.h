#pragma once

namespace Platform {

// SIGTERM and SIGINT ask the program to end as the player's quit does: the handler only notes the
// request, and the main loop, which looks at it every pass, ends the running screen. Installed
// before the window's library starts, which then leaves both signals alone.
void installTerminationHandler();
// Whether SIGTERM or SIGINT arrived since the handler was installed.
bool terminationRequested();

}  // namespace Platform
