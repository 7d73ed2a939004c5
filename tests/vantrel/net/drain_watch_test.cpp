// How long the bytes handed to a connection have waited without the server taking any: the samples a
// sender takes (time, bytes taken so far, whether any wait) against the wait a reader sees.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "vantrel/net/vdrainwatch.h"

namespace {

struct Sample {
    uint32_t now;
    uint64_t taken;
    bool waiting;
};

TEST(SendDrainWatchTest, AWaitGrowsOnlyWhileNothingIsTaken) {
    struct Case {
        const char* name;
        std::vector<Sample> samples;
        uint32_t askedAt;
        uint32_t waited;
    } cases[] = {
        {"never sampled", {}, 5000, 0},
        {"nothing waits", {{100, 0, false}, {3000, 200, false}}, 9000, 0},
        {"a wait from its first sample", {{100, 0, false}, {200, 0, true}, {2000, 0, true}}, 5200, 5000},
        {"bytes taken restart the wait", {{100, 0, true}, {3000, 40, true}, {4000, 40, true}}, 5100, 2100},
        {"a busy link that keeps taking",
         {{100, 0, true}, {1000, 10, true}, {2000, 25, true}, {3000, 90, true}},
         3100,
         100},
        {"the wait ends when all is taken", {{100, 0, true}, {3000, 0, true}, {3500, 64, false}}, 9000, 0},
        {"a new wait after an idle spell",
         {{100, 0, true}, {200, 64, false}, {7000, 64, true}, {8000, 64, true}},
         9000,
         2000},
        {"more bytes queued while none are taken",
         {{100, 0, true}, {900, 0, true}, {1800, 0, true}},
         4100,
         4000},
        {"asked with a clock read before the sample", {{500, 0, true}}, 499, 0},
        {"across the clock's wrap", {{0xFFFFFF00u, 0, true}}, 0x100, 0x200},
    };
    for (const Case& c : cases) {
        Vantrel::SendDrainWatch watch;
        for (const Sample& s : c.samples) watch.sample(s.now, s.taken, s.waiting);
        EXPECT_EQ(watch.waitedMs(c.askedAt), c.waited) << c.name;
    }
}

TEST(SendDrainWatchTest, ResetForgetsTheWaitAndTheCount) {
    Vantrel::SendDrainWatch watch;
    watch.sample(100, 5000, true);
    watch.reset();
    EXPECT_EQ(watch.waitedMs(9000), 0u);
    // The next connection counts from 0: its first 10 bytes are progress, not a step back.
    watch.sample(1000, 0, true);
    watch.sample(2000, 10, true);
    EXPECT_EQ(watch.waitedMs(2500), 500u);
}

}  // namespace
