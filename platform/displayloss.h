#pragma once

namespace Platform {

// Ends the program at once, with one line on stderr, when its X display connection breaks. Xlib's
// own answer is exit(), whose exit handlers then wait on the display that is gone, so a client left
// behind by an ended X session never ends. Does nothing for other video drivers.
void exitOnDisplayLoss(const char* videoDriver);

}  // namespace Platform
