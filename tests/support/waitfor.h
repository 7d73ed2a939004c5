#pragma once
// Waiting on a condition another thread, process or the system brings about. The limit is one a
// loaded machine keeps (seconds, not the milliseconds the work takes when idle): a test fails on
// the limit only when the condition never came, and then says which. Include by relative path.
#include <chrono>
#include <thread>

namespace testwait {

// True as soon as `done()` holds; false once `ms` milliseconds passed without it. Polls every
// `stepMs` milliseconds (0: yields between polls).
template <typename Condition>
bool waitFor(Condition done, int ms, int stepMs = 1) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        if (done()) return true;
        if (std::chrono::steady_clock::now() > end) return done();
        if (stepMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(stepMs));
        else
            std::this_thread::yield();
    }
}

// The limit for a wait on something that takes milliseconds on an idle machine.
constexpr int LOADED_MACHINE_MS = 30000;

}  // namespace testwait
