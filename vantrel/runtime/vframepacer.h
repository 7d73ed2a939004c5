#pragma once
// How the main loop spends the time between its passes. A picture is presented at most once per
// refresh of the display (the swap may not wait for it); a screen whose last two drawn frames were the
// same is no longer drawn but only signed (the device's record-only frames), and the loop waits for
// input between those cheap passes, the scene and the game's timers still advancing at every one; the
// first pass whose frame differs is drawn at once. Without the focus the loop slows, and with nothing
// shown (a minimised window) it slows most. Pure decisions over the outcome of each pass: the engine
// calls it and does the waiting.
#include <cstdint>

namespace Vantrel {

class FramePacer {
public:
    // Without the focus, pictures come at most at this fraction of the refresh, and a screen standing
    // still is looked at every UNFOCUSED_LOOK_MS.
    static constexpr int UNFOCUSED_RATE_DIVISOR = 2;
    static constexpr int UNFOCUSED_LOOK_MS = 50;
    // With nothing shown (the device lost while the window is minimised).
    static constexpr int HIDDEN_LOOK_MS = 100;

    enum class Outcome {
        PRESENTED,   // a frame was drawn, or only signed, and presented
        NOT_SHOWN,   // the device was lost: the scene was culled only
        NO_PICTURE,  // no views, or a reset kept the frame from drawing
    };
    // What to do before the next pass: wait `waitMicros` (0: go on at once); `untilInput` ends the
    // wait early when input comes.
    struct Rest {
        int waitMicros = 0;
        bool untilInput = false;
    };

    explicit FramePacer(int refreshHz = 60) { setRefreshRate(refreshHz); }
    void setRefreshRate(int hz) { frameMicros_ = 1000000 / (hz > 0 && hz <= 1000 ? hz : 60); }
    int frameMicros() const { return frameMicros_; }

    // Whether the next pass only signs its frame.
    bool recordOnly() const { return still_; }
    // After a pass: what happened, whether its frame differed from the picture shown, whether the
    // window has the focus, and the time (microseconds, any fixed origin) when the pass ended.
    Rest afterPass(Outcome outcome, bool frameChanged, bool focused, int64_t nowMicros);
    // Something the frames cannot show changed (a reset, an uncovered window): draw the next pass.
    void redraw() { still_ = false; }

private:
    int frameMicros_ = 16666;
    bool still_ = false;
    bool drawnBefore_ = false;
    // When the pass after the last one was due to start.
    int64_t due_ = 0;
};

}  // namespace Vantrel
