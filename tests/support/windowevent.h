#pragma once
// A window event as the display device sees it: the device's event watch runs while the event is
// pushed, and the event is gone from the queue afterwards, so nothing else reacts to it.
#include <SDL.h>

#include <cstdint>

inline void pushWindowEvent(SDL_Window* window, uint8_t what) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = SDL_GetWindowID(window);
    e.window.event = what;
    SDL_PushEvent(&e);
    SDL_PumpEvents();
    SDL_FlushEvent(SDL_WINDOWEVENT);
}
