#pragma once
// Engine events: the small records that input, the network threads and deferred commands hand to the
// main thread, the handlers that receive them, and the outlet other code posts through.
#include <cstdint>
#include <string>
#include <vector>

namespace Vantrel {

class Application;

enum EventType : uint8_t {
    EVENT_KEY_DOWN = 1,
    EVENT_KEY_UP = 2,
    EVENT_MOUSE_MOVE = 3,
    EVENT_MOUSE_DOWN = 4,
    EVENT_MOUSE_UP = 5,
    EVENT_MOUSE_CLICK = 6,
    EVENT_MOUSE_DOUBLE_CLICK = 7,
    EVENT_MOUSE_WHEEL = 8,
    EVENT_COMMAND = 12,
    EVENT_NOTIFY = 13,
    EVENT_NETWORK = 14,
};

// Network event codes (first argument of EVENT_NETWORK). The network's own events carry the number of
// the connection they belong to (never 0) as their third argument.
constexpr intptr_t NET_PACKET = 100;        // second argument: the Packet*
constexpr intptr_t NET_CONNECTED = 102;     //
constexpr intptr_t NET_DISCONNECTED = 104;  // second argument: the previous connection status

// Command codes the engine itself knows.
constexpr intptr_t CMD_TRY_TO_CONNECT = 2000;
constexpr intptr_t CMD_DISPATCH_AT_ONCE = 2100;  // dispatched on the posting thread, never queued
constexpr intptr_t CMD_END_SCREEN = 10001;       // ends the current screen's loop

// Flag bits that make an event go to every interested handler; bit 1 (0x02) does not count.
constexpr uint8_t EVENT_FLAGS_BROADCAST = 0x0D;

// Key flags (third argument of key events) and mouse modifier flags (fourth of mouse events).
constexpr intptr_t KEY_FLAG_FIRST_PRESS = 1;
constexpr intptr_t KEY_FLAG_ALT = 2;
constexpr intptr_t KEY_FLAG_CTRL = 4;
constexpr intptr_t KEY_FLAG_SHIFT = 8;

// One engine event. The arguments are pointer-sized rather than 32-bit because a network event
// carries the received Packet* in its second argument; on a 64-bit build a 32-bit slot would cut the
// pointer. Everything else about the record (field order, reserved bytes, flags) is unchanged.
struct Event {
    uint8_t type = 0;
    uint8_t reserved0 = 0;
    uint8_t reserved1 = 0;
    uint8_t flags = 0;
    uint32_t time = 0;
    intptr_t args[5] = {0, 0, 0, 0, 0};

    Event() = default;
    // Key events: code, character, key flags.
    Event(uint32_t time, uint8_t type, intptr_t a0, intptr_t a1, intptr_t a2);
    // Mouse events: x, y, button (or 0), modifier flags.
    Event(uint32_t time, uint8_t type, intptr_t a0, intptr_t a1, intptr_t a2, intptr_t a3);
    // Every argument; a notify event is marked broadcast.
    Event(uint32_t time, uint8_t type, intptr_t a0, intptr_t a1, intptr_t a2, intptr_t a3, intptr_t a4);
    Event(const Event&) = default;
    Event& operator=(const Event&) = default;

    bool isBroadcast() const { return (flags & EVENT_FLAGS_BROADCAST) != 0; }
    // Convenience for the network event: the packet pointer travels in args[1].
    template <typename T>
    T* pointerArg(int index) const {
        return reinterpret_cast<T*>(args[index]);
    }
};

// The records queued events live in: grown one at a time when a drain finds them all taken and
// reused from the first after every drain. Records beyond the first INITIAL_RECORDS go back to the
// heap at the drain, so a burst of events leaves nothing behind. Callers hold the application's queue
// mutex.
class EventPool {
public:
    static constexpr int INITIAL_RECORDS = 10;
    static constexpr int GROWTH = 1;

    // Lives to the end of the process, past every static destructor.
    static EventPool& instance();
    ~EventPool();
    EventPool(const EventPool&) = delete;
    EventPool& operator=(const EventPool&) = delete;

    // The next free record; grows the pool when none is left.
    Event* take();
    // Every record becomes free again; those beyond INITIAL_RECORDS are released.
    void reset();

    int capacity() const { return static_cast<int>(records_.size()); }
    int used() const { return static_cast<int>(cursor_); }
    const Event* record(int index) const { return records_.at(static_cast<size_t>(index)); }

private:
    EventPool();
    std::vector<Event*> records_;
    size_t cursor_ = 0;
};

class EventHandler {
public:
    // `level` is a label the handlers carry (1000 for most, 2000 for the network handler); the engine
    // does not read it. `mask` bit n set means the handler is offered events of type n.
    EventHandler(const char* name, int32_t level, uint32_t mask);
    virtual ~EventHandler();
    EventHandler(const EventHandler&) = delete;
    EventHandler& operator=(const EventHandler&) = delete;

    // True when the handler consumed the event.
    virtual bool handleEvent(Event* event) = 0;

    const std::string& name() const { return name_; }
    int32_t level() const { return level_; }
    uint32_t mask() const { return mask_; }
    void setMask(uint32_t mask) { mask_ = mask; }
    bool wants(uint8_t type) const { return (mask_ & (1u << (type % 32))) != 0; }

protected:
    std::string name_;
    int32_t level_;
    uint32_t mask_;
};

constexpr uint32_t eventBit(uint8_t type) {
    return 1u << (type % 32);
}

// The registered handlers in registration order; it never owns them.
class EventManager {
public:
    EventManager() = default;
    virtual ~EventManager();
    EventManager(const EventManager&) = delete;
    EventManager& operator=(const EventManager&) = delete;

    // Appends and returns the new number of entries (a handler may be added twice).
    int add(EventHandler* handler);
    // Puts the handler in front of every other one (the network object sees every event first).
    int addFirst(EventHandler* handler);
    // Removes every entry equal to the handler.
    void remove(EventHandler* handler);
    void clear() { handlers_.clear(); }

    // Offers the event to the handlers whose mask has its type, first to last, and stops at the
    // first that consumes it unless the event is broadcast. Returns true when some handler consumed
    // it. A handler may add or remove handlers while it runs: every handler registered when the
    // walk starts and still registered when its turn comes is offered the event, in order.
    bool dispatch(Event* event);
    bool isRegistered(const EventHandler* handler) const;

    int count() const { return static_cast<int>(handlers_.size()); }
    EventHandler* at(int index) const { return handlers_.at(static_cast<size_t>(index)); }

private:
    std::vector<EventHandler*> handlers_;
};

// What other code holds to post events into the application's queue.
class EventOutlet {
public:
    // `mask`: the event types `post`, `postKey` and `postMouse` accept (bit n = type n).
    explicit EventOutlet(uint32_t mask);
    virtual ~EventOutlet();
    EventOutlet(const EventOutlet&) = delete;
    EventOutlet& operator=(const EventOutlet&) = delete;

    // Queues a copy when the outlet's mask has the event's type; drops it otherwise.
    void post(const Event& event);
    // Feeds a key change to the keyboard state, which posts the key event. A negative character is
    // derived from the code and the held modifiers.
    void postKey(int code, int character, bool down);
    // A non-zero button goes to the mouse state's button handler, button 0 to its move handler.
    void postMouse(int button, bool down, int x, int y);
    // Code 2100 is dispatched at once on the calling thread; every other code is queued.
    void postCommand(intptr_t code, intptr_t a1 = 0, intptr_t a2 = 0, intptr_t a3 = 0, intptr_t a4 = 0);
    // Any thread: the network threads post through this.
    void postNetwork(intptr_t a0, intptr_t a1 = 0, intptr_t a2 = 0, intptr_t a3 = 0, intptr_t a4 = 0);
    // The same, ahead of every network event already queued (Application::postNetworkFirst).
    void postNetworkFirst(intptr_t a0, intptr_t a1 = 0, intptr_t a2 = 0, intptr_t a3 = 0, intptr_t a4 = 0);
    // Queues a broadcast notify event.
    void postNotify(intptr_t a0, intptr_t a1);
    // Dispatches a notify event at once; true when some handler consumed it.
    bool sendNotify(intptr_t a0, intptr_t a1);

    uint32_t mask() const { return mask_; }

protected:
    uint32_t mask_;
    Application* application_;
};

}  // namespace Vantrel
