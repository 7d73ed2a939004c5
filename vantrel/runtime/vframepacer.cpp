#include "vantrel/runtime/vframepacer.h"

namespace Vantrel {

FramePacer::Rest FramePacer::afterPass(Outcome outcome, bool frameChanged, bool focused, int64_t nowMicros) {
    Rest rest;
    const bool signedOnly = still_;
    if (outcome == Outcome::NOT_SHOWN) {
        still_ = false;
        rest = {HIDDEN_LOOK_MS * 1000, true};
    } else if (outcome == Outcome::NO_PICTURE) {
        still_ = false;
        rest = {frameMicros_, true};
    } else if (signedOnly) {
        if (frameChanged) {
            // The picture moved on: draw it now, not a refresh later.
            still_ = false;
            rest = {0, false};
        } else {
            rest = {focused ? frameMicros_ : UNFOCUSED_LOOK_MS * 1000, true};
        }
    } else {
        // A drawn frame like the one before it: the screen stands still until a frame differs.
        still_ = !frameChanged;
        const int interval = focused ? frameMicros_ : frameMicros_ * UNFOCUSED_RATE_DIVISOR;
        // The next picture is due a refresh after this one was; a pass that ran late starts the count
        // again instead of hurrying the ones after it.
        int64_t next = nowMicros;
        if (drawnBefore_ && due_ + interval > nowMicros) next = due_ + interval;
        drawnBefore_ = true;
        due_ = next;
        return {static_cast<int>(next - nowMicros), false};
    }
    due_ = nowMicros + rest.waitMicros;
    return rest;
}

}  // namespace Vantrel
