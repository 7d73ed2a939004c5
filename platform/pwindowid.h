#pragma once
// The X11 window id of an SDL window, 0 when it is not on X11 (the program runs find windows by it).
struct SDL_Window;

namespace Platform {

unsigned long x11WindowOf(SDL_Window* window);

}  // namespace Platform
