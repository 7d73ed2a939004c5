#pragma once
// The heads-up windows' marker blink, in rounds of 600 ms on the game clock: phase 2 (marker off)
// from 1 to 300 ms into a round, phase 1 (marker on) from 302 to 599 ms. Any other moment (the
// round's first and 301st millisecond, or a frame that came late) starts a new round and keeps the
// phase it had, so a slow frame never flips the marker on its own.
#include <cstdint>

struct MarkerBlink {
    uint32_t start = 0;
    int phase = 1;

    // The phase at `now`.
    int step(uint32_t now) {
        const uint32_t t = now - start;
        if (t >= 1 && t <= 300)
            phase = 2;
        else if (t >= 302 && t <= 599)
            phase = 1;
        else
            start = now;
        return phase;
    }
};
