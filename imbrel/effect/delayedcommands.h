#pragma once
// Commands posted a while after they are queued: the end of a screen's loop some seconds after a
// disconnect, countdowns. The queue lives across screens and is emptied explicitly; the effects
// subsystem takes it over once it exists.
#include <cstddef>
#include <cstdint>
#include <deque>

// Where due commands go: the application's event queue in the program, a recorder in tests.
class CommandPoster {
public:
    virtual ~CommandPoster() = default;
    virtual void postCommand(intptr_t command, intptr_t a1, intptr_t a2, intptr_t a3, intptr_t a4) = 0;
};

class DelayedCommandQueue {
public:
    static DelayedCommandQueue& instance();

    // Due `delay` ms after `now` (the clock's reading when omitted).
    void queueDelayedEffect(uint32_t delay, int command, int a1 = 0, int a2 = 0, int a3 = 0, int a4 = 0);
    void queueDelayedEffectAt(uint32_t now, uint32_t delay, int command, int a1 = 0, int a2 = 0, int a3 = 0,
                              int a4 = 0);
    // Posts every command strictly past its due time, in queue order, and drops it. The comparison
    // is a signed difference so that a command queued just before the 32-bit clock wraps still
    // waits its delay instead of firing at once.
    void fireDueEffects(uint32_t now, CommandPoster& poster);
    // The clock's reading and the application's event queue.
    void fireDueEffects();
    void clearDelayedEffects() { commands_.clear(); }

    size_t size() const { return commands_.size(); }

private:
    struct DelayedCommand {
        uint32_t dueTime;
        int command;
        int args[4];
    };
    std::deque<DelayedCommand> commands_;
};
