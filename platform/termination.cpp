#include "platform/termination.h"

#include <signal.h>

#include <atomic>

namespace Platform {

namespace {

// Lock-free, so that the handler may store to it.
std::atomic<bool> requested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

void noteTermination(int) {
    requested.store(true, std::memory_order_relaxed);
}

}  // namespace

void installTerminationHandler() {
    struct sigaction action {};
    action.sa_handler = noteTermination;
    sigemptyset(&action.sa_mask);
    // Interrupted calls carry on: every wait of the program is bounded or woken by the loop itself.
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

bool terminationRequested() {
    return requested.load(std::memory_order_relaxed);
}

}  // namespace Platform
