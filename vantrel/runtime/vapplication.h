#pragma once
// The process-wide owner of the game window and of everything that feeds events to the main thread:
// the event queue with its mutex, the registered handlers, the window's input and the keyboard
// thread.
#include <cstdint>
#include <deque>
#include <functional>

#include "tovask/tthread.h"
#include "vantrel/runtime/vevent.h"
#include "vantrel/runtime/vinput.h"

namespace Vantrel {

class Application {
public:
    static Application& instance();
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // ---- event queue (any thread may post; the main thread drains)

    // Copies the event into the next pool record and queues it.
    void postEvent(const Event& event);
    // The dispatch rule over the registered handlers; true when some handler consumed the event.
    bool dispatchEvent(Event* event);
    // Dispatches every queued event, oldest first, holding the queue mutex throughout: events that
    // handlers post meanwhile are dispatched in the same drain, and posting threads wait. The pool
    // records are free again afterwards. Needs no window.
    void drainEvents();
    // One pass of the main loop's input: the window's messages (when there is a window), then the
    // queue. A close request clears `run`; the queue is drained all the same.
    void pumpMessages(bool& run);

    EventManager& eventManager() { return handlers_; }
    int queuedCount();

    // The network object registers itself here when it is made: it becomes the first handler, and
    // `close` runs when the application closes.
    void attachNetwork(EventHandler* network, std::function<void()> close);
    EventHandler* network() const { return network_; }

    // The scan state the pump writes and the keyboard thread reads.
    KeyboardFeed& keyboardFeed() { return keyboardFeed_; }

private:
    Application();

    EventHandler* network_ = nullptr;
    std::function<void()> closeNetwork_;
    std::deque<Event*> queue_;
    Tovask::Mutex queueMutex_;
    EventManager handlers_;
    KeyboardFeed keyboardFeed_;
};

}  // namespace Vantrel
