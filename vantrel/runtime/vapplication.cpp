#include "vantrel/runtime/vapplication.h"

namespace Vantrel {

Application& Application::instance() {
    static Application application;
    return application;
}

Application::Application() {
    // The pool is made first so that it outlives the application at exit.
    EventPool::instance();
    queueMutex_.create();
}

Application::~Application() {
    handlers_.clear();
    queueMutex_.close();
    queue_.clear();
}

void Application::postEvent(const Event& event) {
    Tovask::MutexHolder hold(&queueMutex_);
    Event* record = EventPool::instance().take();
    *record = event;
    queue_.push_back(record);
}

bool Application::dispatchEvent(Event* event) {
    return handlers_.dispatch(event);
}

void Application::drainEvents() {
    Tovask::MutexHolder hold(&queueMutex_);
    while (!queue_.empty()) {
        Event* event = queue_.front();
        dispatchEvent(event);
        queue_.pop_front();
    }
    EventPool::instance().reset();
}

void Application::pumpMessages(bool& run) {
    (void)run;
    drainEvents();
}

int Application::queuedCount() {
    Tovask::MutexHolder hold(&queueMutex_);
    return static_cast<int>(queue_.size());
}

void Application::attachNetwork(EventHandler* network, std::function<void()> close) {
    if (network_ != nullptr) handlers_.remove(network_);
    network_ = network;
    closeNetwork_ = std::move(close);
    if (network_ != nullptr) handlers_.addFirst(network_);
}

}  // namespace Vantrel
