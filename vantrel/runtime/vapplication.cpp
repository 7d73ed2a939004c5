#include "vantrel/runtime/vapplication.h"

#include <chrono>
#include <cstdlib>
#include <limits>
#include <thread>

#include "platform/pclock.h"
#include "platform/termination.h"
#include "tovask/tlog.h"

namespace Vantrel {

namespace {

// Mouse-key flags of the wheel word's low half.
constexpr uint32_t MK_LBUTTON = 0x01;
constexpr uint32_t MK_RBUTTON = 0x02;
constexpr uint32_t MK_SHIFT = 0x04;
constexpr uint32_t MK_CONTROL = 0x08;
constexpr uint32_t MK_MBUTTON = 0x10;
constexpr uint32_t MK_XBUTTON1 = 0x20;
constexpr uint32_t MK_XBUTTON2 = 0x40;

void applicationLogLine(const char* text) {
    Tovask::logWrite("Application", Tovask::LOG_ERROR, text, -1);
}

}  // namespace

Application& Application::instance() {
    static Application application;
    return application;
}

Application::Application()
    : device_(&defaultEngineDevice()), keyboardThread_(&Application::keyboardThreadEntry), input_(this) {
    // The pool is made first (it lives to the end of the process).
    EventPool::instance();
    queueMutex_.create();
}

Application::~Application() {
    stopKeyboardThread();
    handlers_.clear();
    queueMutex_.close();
    queue_.clear();
}

// ---- queue

void Application::postEvent(const Event& event) {
    Tovask::MutexHolder hold(&queueMutex_);
    Event* record = EventPool::instance().take();
    *record = event;
    queue_.push_back(record);
}

void Application::postNetworkFirst(const Event& event) {
    Tovask::MutexHolder hold(&queueMutex_);
    // The held-back events go before anything queued, and the first of them is always taken.
    heldNetwork_.push_front(event);
}

int Application::discardNetworkEvents(const std::function<void(Event&)>& release) {
    Tovask::MutexHolder hold(&queueMutex_);
    int discarded = 0;
    for (Event& event : heldNetwork_) {
        if (release) release(event);
        ++discarded;
    }
    heldNetwork_.clear();
    for (auto it = queue_.begin(); it != queue_.end();) {
        if ((*it)->type != EVENT_NETWORK) {
            ++it;
            continue;
        }
        if (release) release(**it);
        ++discarded;
        it = queue_.erase(it);
    }
    return discarded;
}

bool Application::dispatchEvent(Event* event) {
    return handlers_.dispatch(event);
}

void Application::drainEvents() {
    drainEvents(std::numeric_limits<int>::max(), std::numeric_limits<uint32_t>::max());
}

void Application::drainEvents(int networkLimit, uint32_t networkBudgetMs) {
    Tovask::MutexHolder hold(&queueMutex_);
    const uint32_t start = Platform::timeGetTime();
    int taken = 0;
    auto networkRoom = [&] {
        return taken < networkLimit && (taken == 0 || Platform::timeGetTime() - start < networkBudgetMs);
    };
    // What earlier passes held back is older than anything queued now.
    while (!heldNetwork_.empty() && networkRoom()) {
        Event event = heldNetwork_.front();
        heldNetwork_.pop_front();
        ++taken;
        dispatchEvent(&event);
    }
    while (!queue_.empty()) {
        Event* event = queue_.front();
        if (event->type == EVENT_NETWORK) {
            // Network events keep their order: once one waits, every later one waits behind it.
            if (!heldNetwork_.empty() || !networkRoom()) {
                heldNetwork_.push_back(*event);
                queue_.pop_front();
                continue;
            }
            ++taken;
        }
        dispatchEvent(event);
        queue_.pop_front();
    }
    EventPool::instance().reset();
}

int Application::heldNetworkEvents() {
    Tovask::MutexHolder hold(&queueMutex_);
    return static_cast<int>(heldNetwork_.size());
}

void Application::pumpMessages(bool& run) {
    windowClosed_ = false;
    // A termination signal is taken as the window's close: every screen quits on that the way the
    // player's close does, and so does every screen after it.
    if (Platform::terminationRequested()) {
        run = false;
        windowClosed_ = true;
    }
    if (window_.isOpen()) {
        input_.closeRequested = false;
        // Taken before the pump: every key event up to this moment is in the window's queue, so after
        // the pump the keyboard feed has heard of all of them.
        const uint32_t pumpStart = Platform::timeGetTime();
        if (!window_.pump(input_) || input_.closeRequested) {
            run = false;
            windowClosed_ = true;
        }
        keyboardFeed_.pumped(pumpStart);
        // Keys this pump fed are posted before the queue is drained: a click in a later pump then
        // finds them handled (the name's last letters never land in the password box clicked next).
        if (keyboardThreadRunning()) keyboardFeed_.waitPosted(KEYS_POSTED_WAIT_MS);
    }
    drainEvents(NETWORK_EVENTS_PER_PASS, NETWORK_PASS_BUDGET_MS);
}

void Application::waitForInput(int micros) {
    if (micros <= 0) return;
    if (window_.isOpen()) {
        window_.waitEvent((micros + 999) / 1000);
    } else {
        std::this_thread::sleep_for(std::chrono::microseconds(micros));
    }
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

// ---- window and display

bool Application::createWindow() {
    if (window_.isOpen()) return false;
    startFailure_.clear();
    // One copy of the program at a time.
    if (!instanceLock_.acquire(INSTANCE_NAME)) {
        if (instanceLock_.busy()) {
            startFailure_ = "another copy of the game is already running";
        } else {
            startFailure_ = instanceLock_.failure();
        }
        applicationLogLine(("Application::createWindow() " + startFailure_ + "\n").c_str());
        return false;
    }
    Platform::WindowConfig config;
    config.title = WINDOW_TITLE;
    config.width = device_->width();
    config.height = device_->height();
    config.fullScreen = false;
    config.openGL = true;
    config.confineCursor = confineCursor_;
    if (!window_.create(config)) {
        instanceLock_.release();
        startFailure_ = window_.failure().empty() ? "the window could not be opened" : window_.failure();
        return false;
    }
    // The system-wide hook that kept Alt combinations from other programs has no counterpart that
    // leaves the rest of the desktop alone; it is left out.

    keyboardFeed_.reset();
    KeyboardState::instance().clear();
    keyboardDone_ = false;
    if (!keyboardThread_.start(this)) {
        keyboardDone_ = true;
        Platform::showMessageBox("", "The keyboard thread could not be started");
        std::exit(1);
    }
    keyboardThread_.setPriority(Tovask::THREAD_PRIORITY_LOWEST);
    return true;
}

bool Application::setupDisplay(bool fullScreen) {
    device_->release();
    if (window_.isOpen()) window_.setFullScreen(fullScreen);
    return device_->create(fullScreen, window_.sdlWindow());
}

bool Application::close() {
    if (closeNetwork_) closeNetwork_();
    stopKeyboardThread();
    device_->release();
    if (window_.isOpen()) {
        window_.captureMouse(false);
        window_.destroy();
    }
    instanceLock_.release();
    return true;
}

uint32_t Application::keyboardThreadEntry(void* param) {
    Application* app = static_cast<Application*>(param);
    const uint32_t code = keyboardThreadProc(app);
    {
        std::lock_guard<std::mutex> hold(app->keyboardDoneLock_);
        app->keyboardDone_ = true;
    }
    app->keyboardDoneSignal_.notify_all();
    return code;
}

void Application::stopKeyboardThread() {
    if (!keyboardThread_.isStarted()) return;
    keyboardFeed_.quit();
    bool finished;
    {
        std::unique_lock<std::mutex> hold(keyboardDoneLock_);
        finished = keyboardDoneSignal_.wait_for(hold, std::chrono::milliseconds(KEYBOARD_JOIN_LIMIT_MS),
                                                [this] { return keyboardDone_.load(); });
    }
    if (finished) {
        keyboardThread_.join();
    } else {
        applicationLogLine("Application::close() the keyboard thread did not end in time\n");
        keyboardThread_.close();
    }
}

// ---- input from the window

void Application::Input::onKey(uint8_t scan, bool down, uint32_t time) {
    app_->keyboardFeed_.keyEvent(scan, down, time);
    if (app_->textListener_) app_->textListener_->onKey(scan, down, time);
}

void Application::Input::onMouseMove(int x, int y) {
    MouseState::instance().move(x, y);
}

void Application::Input::onMouseButton(int button, bool down, int x, int y, uint32_t time) {
    // The keyboard thread posts the keys; a button is queued here at once. Keys fed before it, in this
    // pump or in one whose wait ran out, are posted first, so a click never overtakes them.
    if (app_->keyboardThreadRunning()) app_->keyboardFeed_.waitPosted(KEYS_POSTED_WAIT_MS);
    MouseState& mouse = MouseState::instance();
    // Held buttons keep the mouse: a release outside the window still arrives.
    if (down) app_->window_.captureMouse(true);
    mouse.button(button, down, x, y, time);
    if (!down) {
        bool any = false;
        for (int b = 1; b <= MouseState::BUTTONS; ++b) any = any || mouse.isButtonDown(b);
        if (!any) app_->window_.captureMouse(false);
    }
}

void Application::Input::onMouseWheel(int delta, int x, int y) {
    MouseState& mouse = MouseState::instance();
    KeyboardState& keys = KeyboardState::instance();
    uint32_t flags = 0;
    if (mouse.isButtonDown(1)) flags |= MK_LBUTTON;
    if (mouse.isButtonDown(2)) flags |= MK_RBUTTON;
    if (mouse.isButtonDown(3)) flags |= MK_MBUTTON;
    if (mouse.isButtonDown(4)) flags |= MK_XBUTTON1;
    if (mouse.isButtonDown(5)) flags |= MK_XBUTTON2;
    if (keys.isKeyDown(KEY_SHIFT)) flags |= MK_SHIFT;
    if (keys.isKeyDown(KEY_CTRL)) flags |= MK_CONTROL;
    const uint32_t word =
        (static_cast<uint32_t>(static_cast<uint16_t>(static_cast<int16_t>(delta))) << 16) | flags;
    mouse.wheel(static_cast<int32_t>(word), x, y);
}

void Application::Input::onFocusLost() {
    // Keys let go while another window has the focus never report their release here.
    app_->keyboardFeed_.releaseAll(Platform::timeGetTime());
    if (app_->textListener_) app_->textListener_->onFocusLost();
}

void Application::Input::onTextInput(const char* utf8) {
    if (app_->textListener_) app_->textListener_->onTextInput(utf8);
}

void Application::Input::onTextEditing(const char* utf8, int start, int length) {
    if (app_->textListener_) app_->textListener_->onTextEditing(utf8, start, length);
}

void Application::Input::onCloseRequest() {
    closeRequested = true;
}

}  // namespace Vantrel
