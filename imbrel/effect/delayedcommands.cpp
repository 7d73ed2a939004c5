/*
 * Holds commands until their due time and then posts them through a CommandPoster. The owner of
 * the loop has to call fireDueEffects regularly, as nothing fires by itself.
 */
#include "imbrel/effect/delayedcommands.h"

#include "platform/pclock.h"
#include "vantrel/runtime/vevent.h"

namespace {

class OutletCommandPoster : public CommandPoster {
public:
    OutletCommandPoster() : outlet_(0xFFFFFFFFu) {}
    void postCommand(intptr_t command, intptr_t a1, intptr_t a2, intptr_t a3, intptr_t a4) override {
        outlet_.postCommand(command, a1, a2, a3, a4);
    }

private:
    Vantrel::EventOutlet outlet_;
};

}  // namespace

DelayedCommandQueue& DelayedCommandQueue::instance() {
    static DelayedCommandQueue queue;
    return queue;
}

void DelayedCommandQueue::queueDelayedEffect(uint32_t delay, int command, int a1, int a2, int a3, int a4) {
    queueDelayedEffectAt(Platform::timeGetTime(), delay, command, a1, a2, a3, a4);
}

void DelayedCommandQueue::queueDelayedEffectAt(uint32_t now, uint32_t delay, int command, int a1, int a2,
                                               int a3, int a4) {
    // The sum may wrap with the 32-bit clock. Delays must stay below 2^31 ms, about 24.8 days, or
    // the signed comparison takes them as already past.
    commands_.push_back(DelayedCommand{now + delay, command, {a1, a2, a3, a4}});
}

void DelayedCommandQueue::fireDueEffects(uint32_t now, CommandPoster& poster) {
    // Taken out before posting: a poster that dispatches at once may queue new commands.
    std::deque<DelayedCommand> due;
    for (auto it = commands_.begin(); it != commands_.end();) {
        // Queued at 1000 with delay 500, a command is due at 1500: it still waits at 1500 and goes
        // at 1501.
        if (static_cast<int32_t>(now - it->dueTime) > 0) {
            due.push_back(*it);
            it = commands_.erase(it);
        } else {
            ++it;
        }
    }
    // Commands queued during this loop land in commands_ and wait for a later call.
    for (const DelayedCommand& c : due)
        poster.postCommand(c.command, c.args[0], c.args[1], c.args[2], c.args[3]);
}

void DelayedCommandQueue::fireDueEffects() {
    if (commands_.empty()) return;
    OutletCommandPoster poster;
    fireDueEffects(Platform::timeGetTime(), poster);
}
