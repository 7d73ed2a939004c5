#pragma once

namespace Platform {

// How the program meets its X display's failures. Called before SDL's video starts: SDL's own handler
// then hands every error on to this one, and puts it back when the video stops.
// - The connection breaks: the program ends at once, with one line on stderr. Xlib's own answer is
//   exit(), whose exit handlers then wait on the display that is gone, so a client left behind by an
//   ended X session never ends.
// - The server refuses one request: a line on stderr, and the program goes on. Such errors come late,
//   such as for an event sent to a window that another connection has just closed; Xlib's own answer
//   ended the program there, between one message box and the next.
void handleDisplayErrors();

}  // namespace Platform
