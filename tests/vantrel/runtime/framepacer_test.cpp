// The main loop's pacing decisions: pictures at most once a refresh, a still screen only signed and
// waited on, a changed one drawn at once, slower without the focus and slowest with nothing shown.
#include <gtest/gtest.h>

#include <vector>

#include "vantrel/runtime/vframepacer.h"

using Vantrel::FramePacer;
using Outcome = FramePacer::Outcome;

namespace {

// One pass of the main loop: the first four fields are fed to the pacer, the rest are the answers
// wanted from it.
struct Pass {
    // After NOT_SHOWN or NO_PICTURE the next pass draws again even though `changed` was false.
    Outcome outcome;
    bool changed;
    // Without the focus the period doubles to 40,000: passes ending at 1000 and 2000 leave a rest
    // of 1000 + 40,000 - 2000 = 39,000.
    bool focused;
    // Times must rise within a script, because each rest depends on the passes before it.
    int64_t endsAt;  // microseconds
    // Expected: whether the pass was signed only, and the rest after it.
    bool recordOnly;
    // Between drawn frames the rest runs to a target one period after the previous target, not
    // after this pass's end. Ends at 5000 and 10,000 give 25,000 - 10,000 = 15,000. A pass ending
    // at 90,000 has missed its target, so it rests 0 and the count restarts there: 95,000 rests
    // until 110,000, with no catching up.
    int waitMicros;
    bool untilInput;
};

struct Script {
    const char* name;
    std::vector<Pass> passes;
};

// 50 Hz: a refresh is 20,000 microseconds.
const std::vector<Script> SCRIPTS = {
    {"quick frames wait for the refresh, slow ones do not wait",
     {
         {Outcome::PRESENTED, true, true, 5000, false, 0, false},
         {Outcome::PRESENTED, true, true, 10000, false, 15000, false},
         {Outcome::PRESENTED, true, true, 90000, false, 0, false},
         {Outcome::PRESENTED, true, true, 95000, false, 15000, false},
     }},
    {"two equal frames make the screen still: signed passes wait for input until one differs",
     {
         {Outcome::PRESENTED, true, true, 1000, false, 0, false},
         {Outcome::PRESENTED, false, true, 21000, false, 0, false},
         {Outcome::PRESENTED, false, true, 22000, true, 20000, true},
         {Outcome::PRESENTED, false, true, 43000, true, 20000, true},
         {Outcome::PRESENTED, true, true, 64000, true, 0, false},
         {Outcome::PRESENTED, true, true, 70000, false, 14000, false},
     }},
    {"a drawn frame equal to the shown picture goes back to signing",
     {
         {Outcome::PRESENTED, false, true, 1000, false, 0, false},
         {Outcome::PRESENTED, true, true, 2000, true, 0, false},
         {Outcome::PRESENTED, false, true, 3000, false, 19000, false},
         {Outcome::PRESENTED, false, true, 23000, true, 20000, true},
     }},
    {"without the focus pictures come at half the rate and a still screen is looked at less often",
     {
         {Outcome::PRESENTED, true, false, 1000, false, 0, false},
         {Outcome::PRESENTED, false, false, 2000, false, 39000, false},
         {Outcome::PRESENTED, false, false, 42000, true, 50000, true},
     }},
    {"nothing shown: long waits that input ends, and drawing again afterwards",
     {
         {Outcome::PRESENTED, false, true, 1000, false, 0, false},
         {Outcome::NOT_SHOWN, false, true, 2000, true, 100000, true},
         {Outcome::NO_PICTURE, false, true, 103000, false, 20000, true},
         {Outcome::PRESENTED, false, true, 124000, false, 19000, false},
     }},
};

TEST(FramePacer, DecidesEachPassFromWhatTheLastOnesShowed) {
    for (const Script& script : SCRIPTS) {
        // A fresh pacer for each script, so no stillness or target time carries over.
        FramePacer pacer(50);
        int index = 0;
        for (const Pass& p : script.passes) {
            SCOPED_TRACE(std::string(script.name) + ", pass " + std::to_string(index++));
            // Read before afterPass(), which takes in this pass and so settles the answer for the
            // next one.
            EXPECT_EQ(pacer.recordOnly(), p.recordOnly);
            const FramePacer::Rest rest = pacer.afterPass(p.outcome, p.changed, p.focused, p.endsAt);
            EXPECT_EQ(rest.waitMicros, p.waitMicros);
            EXPECT_EQ(rest.untilInput, p.untilInput);
        }
    }
}

TEST(FramePacer, ARedrawEndsTheStillnessAndOddRatesFallBackToSixty) {
    FramePacer pacer(0);
    // A rate of 0 counts as 60 Hz: 1,000,000 / 60, rounded down.
    EXPECT_EQ(pacer.frameMicros(), 16666);
    // One drawn frame equal to the last is enough to make the screen still.
    pacer.afterPass(Outcome::PRESENTED, false, true, 0);
    EXPECT_TRUE(pacer.recordOnly());
    pacer.redraw();
    EXPECT_FALSE(pacer.recordOnly());
    pacer.setRefreshRate(144);
    EXPECT_EQ(pacer.frameMicros(), 6944);
}

}  // namespace
