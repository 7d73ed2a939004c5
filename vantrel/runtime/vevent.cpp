/*
 * Carries events from the code that posts them to the registered handlers. An outlet passes an
 * event to the application's queue, to the keyboard or mouse state, or straight to dispatch on the
 * calling thread. The pool lends records by advancing a cursor and takes them all back at once, so
 * a reset must wait until no queued pointer is still in use. Neither the pool nor the handler list
 * locks anything itself.
 */
#include "vantrel/runtime/vevent.h"

#include <algorithm>

#include "platform/pclock.h"
#include "vantrel/runtime/vapplication.h"
#include "vantrel/runtime/vinput.h"

namespace Vantrel {

Event::Event(uint32_t time, uint8_t type, intptr_t a0, intptr_t a1, intptr_t a2)
    : type(type), time(time), args{a0, a1, a2, 0, 0} {}

Event::Event(uint32_t time, uint8_t type, intptr_t a0, intptr_t a1, intptr_t a2, intptr_t a3)
    : type(type), time(time), args{a0, a1, a2, a3, 0} {}

// Flag value 1 lies within EVENT_FLAGS_BROADCAST (0x0D). The shorter constructors leave the flags
// 0, so a notify event built through them would stop at its first consumer.
Event::Event(uint32_t time, uint8_t type, intptr_t a0, intptr_t a1, intptr_t a2, intptr_t a3, intptr_t a4)
    : type(type), flags(type == EVENT_NOTIFY ? 1 : 0), time(time), args{a0, a1, a2, a3, a4} {}

// ---- EventPool

EventPool& EventPool::instance() {
    // Never destroyed: a network or loader thread may still post while std::exit runs the static
    // destructors, and its record must still be there.
    static EventPool* const pool = new EventPool;
    return *pool;
}

EventPool::EventPool() {
    records_.reserve(INITIAL_RECORDS);
    for (int i = 0; i < INITIAL_RECORDS; ++i) records_.push_back(new Event());
}

EventPool::~EventPool() {
    for (Event* e : records_) delete e;
    records_.clear();
    cursor_ = 0;
}

// With 10 records all taken, the next call finds cursor 10 equal to the size, adds one record and
// returns index 10. The vector holds pointers, so growth never moves a record already handed out.
// A reused record still has its old contents, and the caller must overwrite them.
Event* EventPool::take() {
    if (cursor_ >= records_.size()) {
        for (int i = 0; i < GROWTH; ++i) records_.push_back(new Event());
    }
    return records_[cursor_++];
}

// Pointers from earlier take() calls end here: with 13 records, the last three are deleted and the
// first ten will be handed out again.
void EventPool::reset() {
    cursor_ = 0;
    while (records_.size() > static_cast<size_t>(INITIAL_RECORDS)) {
        delete records_.back();
        records_.pop_back();
    }
}

// ---- EventHandler

EventHandler::EventHandler(const char* name, int32_t level, uint32_t mask)
    : name_(name ? name : ""), level_(level), mask_(mask) {}

// Destruction does not unregister the handler, so it must be removed from its EventManager first.
EventHandler::~EventHandler() = default;

// ---- EventManager

EventManager::~EventManager() {
    handlers_.clear();
}

int EventManager::add(EventHandler* handler) {
    handlers_.push_back(handler);
    return count();
}

int EventManager::addFirst(EventHandler* handler) {
    handlers_.insert(handlers_.begin(), handler);
    return count();
}

void EventManager::remove(EventHandler* handler) {
    handlers_.erase(std::remove(handlers_.begin(), handlers_.end(), handler), handlers_.end());
}

bool EventManager::dispatch(Event* event) {
    // EVENT_NETWORK (14) gives 0x4000; types 32 apart would share a bit.
    const uint32_t bit = eventBit(event->type);
    bool consumed = false;
    // Walk a copy: a handler that unregisters itself or an earlier one would shift the list under a
    // walk by position and make the next handler miss the event. A handler taken out before its turn
    // is skipped; one registered during the walk first sees the next event.
    const std::vector<EventHandler*> walk = handlers_;
    for (EventHandler* handler : walk) {
        // The registration check compares pointers only and must come before mask(): a handler
        // removed and deleted earlier in this walk is then never dereferenced.
        if (handler == nullptr || !isRegistered(handler) || (handler->mask() & bit) == 0) continue;
        if (handler->handleEvent(event)) {
            consumed = true;
            if (!event->isBroadcast()) break;
        }
    }
    return consumed;
}

bool EventManager::isRegistered(const EventHandler* handler) const {
    return std::find(handlers_.begin(), handlers_.end(), handler) != handlers_.end();
}

// ---- EventOutlet

EventOutlet::EventOutlet(uint32_t mask) : mask_(mask), application_(&Application::instance()) {}

EventOutlet::~EventOutlet() = default;

void EventOutlet::post(const Event& event) {
    if ((mask_ & eventBit(event.type)) == 0) return;
    application_->postEvent(event);
}

void EventOutlet::postKey(int code, int character, bool down) {
    if (code == 0 && character == 0) return;
    // Either key bit lets both presses and releases through.
    if ((mask_ & (eventBit(EVENT_KEY_DOWN) | eventBit(EVENT_KEY_UP))) == 0) return;
    KeyboardState::instance().postKey(code, character, down);
}

void EventOutlet::postMouse(int button, bool down, int x, int y) {
    // 0x1F8 is bits 3 to 8, EVENT_MOUSE_MOVE to EVENT_MOUSE_WHEEL; one of them is enough.
    if ((mask_ & 0x1F8u) == 0) return;
    if (button != 0) {
        MouseState::instance().button(button, down, x, y);
    } else {
        MouseState::instance().move(x, y);
    }
}

void EventOutlet::postCommand(intptr_t code, intptr_t a1, intptr_t a2, intptr_t a3, intptr_t a4) {
    Event event(Platform::timeGetTime(), EVENT_COMMAND, code, a1, a2, a3, a4);
    // This event lives on the stack, so a handler must not keep its address.
    if (code == CMD_DISPATCH_AT_ONCE) {
        application_->dispatchEvent(&event);
        return;
    }
    application_->postEvent(event);
}

// The outlet's mask is not consulted here, nor for commands and notify events.
void EventOutlet::postNetwork(intptr_t a0, intptr_t a1, intptr_t a2, intptr_t a3, intptr_t a4) {
    application_->postEvent(Event(Platform::timeGetTime(), EVENT_NETWORK, a0, a1, a2, a3, a4));
}

void EventOutlet::postNetworkFirst(intptr_t a0, intptr_t a1, intptr_t a2, intptr_t a3, intptr_t a4) {
    application_->postNetworkFirst(Event(Platform::timeGetTime(), EVENT_NETWORK, a0, a1, a2, a3, a4));
}

void EventOutlet::postNotify(intptr_t a0, intptr_t a1) {
    application_->postEvent(Event(Platform::timeGetTime(), EVENT_NOTIFY, a0, a1, 0, 0, 0));
}

// Handlers run before this returns, ahead of anything still queued.
bool EventOutlet::sendNotify(intptr_t a0, intptr_t a1) {
    Event event(Platform::timeGetTime(), EVENT_NOTIFY, a0, a1, 0, 0, 0);
    return application_->dispatchEvent(&event);
}

}  // namespace Vantrel
