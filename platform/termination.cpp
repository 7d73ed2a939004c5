#include "platform/termination.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>

namespace Platform {

namespace {

// Lock-free, so that the handler may store to it.
std::atomic<bool> requested{false};
static_assert(std::atomic<bool>::is_always_lock_free);
// The status a signal ends the process with at once; -1 while the request is only noted.
std::atomic<int> endsWith{-1};
static_assert(std::atomic<int>::is_always_lock_free);

void noteTermination(int) {
    requested.store(true, std::memory_order_relaxed);
    const int status = endsWith.load(std::memory_order_relaxed);
    if (status >= 0) _exit(status);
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

void endProcessNow(int status) {
    std::fflush(nullptr);
    _exit(status);
}

TerminationEndsProcess::TerminationEndsProcess(int status) {
    if (terminationRequested()) _exit(status);
    endsWith.store(status, std::memory_order_relaxed);
    // A signal between the look above and the store found nothing to end: look again.
    if (terminationRequested()) _exit(status);
}

TerminationEndsProcess::~TerminationEndsProcess() {
    endsWith.store(-1, std::memory_order_relaxed);
}

}  // namespace Platform
