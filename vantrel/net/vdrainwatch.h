#pragma once
// Whether the bytes handed to a connection are leaving it. The sender samples now and then how many
// bytes the peer has taken since the connection began (a count that only grows) and whether any byte
// still waits on this side (in the queue, the send buffer or the socket). Waiting bytes have waited
// since the last sample that saw the count move or saw nothing waiting: a peer that stops reading
// shows as a wait that only grows, while a busy link that keeps taking never waits long, however
// full its buffers are.
//
// One thread samples; any thread may read the wait.
#include <atomic>
#include <cstdint>

namespace Vantrel {

class SendDrainWatch {
public:
    // `taken`: bytes the peer has taken so far; `waiting`: some byte is not taken yet.
    void sample(uint32_t now, uint64_t taken, bool waiting) {
        const uint64_t state = state_.load(std::memory_order_relaxed);
        if (!waiting) {
            if (state != 0) state_.store(0, std::memory_order_release);
        } else if ((state & WAITING) == 0 || taken > taken_) {
            state_.store(WAITING | now, std::memory_order_release);
        }
        taken_ = taken;
    }

    // Milliseconds the waiting bytes have gone without one being taken; 0 when nothing waits.
    uint32_t waitedMs(uint32_t now) const {
        const uint64_t state = state_.load(std::memory_order_acquire);
        if ((state & WAITING) == 0) return 0;
        const uint32_t waited = now - static_cast<uint32_t>(state);
        // A clock read just before the sample that set the start: no time has passed.
        return static_cast<int32_t>(waited) < 0 ? 0 : waited;
    }

    // A new connection: nothing waits, nothing taken. Only while nobody samples.
    void reset() {
        state_.store(0, std::memory_order_release);
        taken_ = 0;
    }

private:
    static constexpr uint64_t WAITING = uint64_t{1} << 32;

    // The count at the last sample; the sampler's own.
    uint64_t taken_ = 0;
    // WAITING and the time the wait began (its low 32 bits), or 0: one word, so that a reader never
    // pairs the flag of one sample with the time of another.
    std::atomic<uint64_t> state_{0};
};

}  // namespace Vantrel
