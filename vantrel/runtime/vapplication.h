#pragma once
// The process-wide owner of the game window and of everything that feeds events to the main thread:
// the event queue with its mutex, the registered handlers, the window's input and the keyboard
// thread.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

#include "platform/instance.h"
#include "platform/window.h"
#include "tovask/tthread.h"
#include "vantrel/runtime/vdevicelink.h"
#include "vantrel/runtime/vevent.h"
#include "vantrel/runtime/vinput.h"

namespace Vantrel {

class Application {
public:
    static constexpr const char* WINDOW_TITLE = "Zerath";
    // The name of the single-instance lock (Platform::InstanceLock::lockFolder).
    static constexpr const char* INSTANCE_NAME = "zerath";
    // How long shutdown waits for the keyboard thread before leaving it behind.
    static constexpr uint32_t KEYBOARD_JOIN_LIMIT_MS = 2000;

    static Application& instance();
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // ---- event queue (any thread may post; the main thread drains)

    // Copies the event into the next pool record and queues it.
    void postEvent(const Event& event);
    // Queues a network event ahead of every network event queued or held back: news the player must
    // not wait for behind a backlog (a connection lost by a reset). The next pass dispatches it first.
    void postNetworkFirst(const Event& event);
    // Takes every network event out of the queue and the held-back ones, unread, and hands each to
    // `release` (which frees what it carries); the others stay queued. How many went.
    int discardNetworkEvents(const std::function<void(Event&)>& release);
    // The dispatch rule over the registered handlers; true when some handler consumed the event.
    bool dispatchEvent(Event* event);
    // Network events one pass of the main loop dispatches at most, and the time after which it takes
    // no further one (at least one is always taken). A server sending faster than the game handles
    // its packets must not stretch a frame: the rest waits for the next passes, the receive thread
    // stops reading at its own bound meanwhile, and input, drawing and chat go on every frame.
    static constexpr int NETWORK_EVENTS_PER_PASS = 64;
    static constexpr uint32_t NETWORK_PASS_BUDGET_MS = 8;
    // The longest a pump (or a mouse button) waits for the keyboard thread to post the keys fed before
    // it. The thread runs at the lowest priority: a loaded machine left it unscheduled for more than a
    // quarter second, and the click that followed a typed name took its last letters into the next box.
    static constexpr uint32_t KEYS_POSTED_WAIT_MS = 2000;

    // Dispatches every queued event, oldest first (network events held back by earlier passes
    // before all others), holding the queue mutex throughout: events that handlers post meanwhile
    // are dispatched in the same drain, and posting threads wait. The pool records are free again
    // afterwards. Needs no window.
    void drainEvents();
    // The same, but dispatching network events only within the limits; the others keep their order
    // among themselves and wait for the next pass. Every other event is dispatched.
    void drainEvents(int networkLimit, uint32_t networkBudgetMs);
    // One pass of the main loop's input: the window's messages (when there is a window), then the
    // queue within the network limits above. Closing the window (or a termination signal) clears
    // `run`; the queue is drained all the same.
    void pumpMessages(bool& run);
    // Network events held back for the next passes.
    int heldNetworkEvents();
    // Waits up to `micros` for the window's next input (or any of its events); without a window,
    // simply waits.
    void waitForInput(int micros);
    // The last pump ended the run because the window was closed (false again at the next pump).
    bool windowClosed() const { return windowClosed_; }

    EventManager& eventManager() { return handlers_; }
    int queuedCount();

    // The network object registers itself here when it is made: it becomes the first handler, and
    // `close` runs when the application closes.
    void attachNetwork(EventHandler* network, std::function<void()> close);
    EventHandler* network() const { return network_; }

    // ---- window, display and input

    // Creates the window (title "Zerath", the device's size, windowed until setupDisplay) and starts
    // the keyboard thread. False when another copy of the program runs or the window cannot be
    // made; nothing is left behind then.
    bool createWindow();
    // Why the last createWindow failed, in words for the player (empty after a success).
    const std::string& startFailure() const { return startFailure_; }
    // Whether the last failed start met another copy of the game holding the single-instance lock.
    bool anotherCopyRuns() const { return instanceLock_.busy(); }
    // Releases any device, puts the window in full-screen or windowed form and creates the device.
    bool setupDisplay(bool fullScreen);
    // Closes the network, ends the keyboard thread (waiting a bounded time), releases the device and
    // closes the window. Always true.
    bool close();
    void minimizeWindow() { window_.minimize(); }

    Platform::Window& window() { return window_; }
    EngineDevice& device() { return *device_; }
    // Tests and the engine's binding set the display device; null goes back to the default.
    void setDevice(EngineDevice* device) { device_ = device ? device : &defaultEngineDevice(); }
    // The scan state the pump writes and the keyboard thread reads.
    KeyboardFeed& keyboardFeed() { return keyboardFeed_; }
    bool keyboardThreadRunning() const { return keyboardThread_.isStarted() && !keyboardDone_; }
    // Text input (committed text, compositions) and key presses also go here when set: the Korean
    // text entry listens through it.
    void setTextInputListener(Platform::WindowListener* listener) { textListener_ = listener; }
    // Keep the pointer inside the window while it has the focus (on by default).
    void setConfineCursor(bool confine) { confineCursor_ = confine; }

private:
    Application();

    // Turns the window's input into key-state changes and mouse events.
    class Input : public Platform::WindowListener {
    public:
        explicit Input(Application* app) : app_(app) {}
        void onKey(uint8_t scan, bool down, uint32_t time) override;
        void onMouseMove(int x, int y) override;
        void onMouseButton(int button, bool down, int x, int y, uint32_t time) override;
        void onMouseWheel(int delta, int x, int y) override;
        void onFocusLost() override;
        void onTextInput(const char* utf8) override;
        void onTextEditing(const char* utf8, int start, int length) override;
        void onCloseRequest() override;
        bool closeRequested = false;

    private:
        Application* app_;
    };

    static uint32_t keyboardThreadEntry(void* param);
    void stopKeyboardThread();

    EventHandler* network_ = nullptr;
    std::function<void()> closeNetwork_;
    EngineDevice* device_;
    Platform::Window window_;
    Platform::InstanceLock instanceLock_;
    std::deque<Event*> queue_;
    // Copies, not pool records: the pool is reset after every drain.
    std::deque<Event> heldNetwork_;
    Tovask::Mutex queueMutex_;
    EventManager handlers_;
    KeyboardFeed keyboardFeed_;
    Tovask::Thread keyboardThread_;
    std::mutex keyboardDoneLock_;
    std::condition_variable keyboardDoneSignal_;
    std::atomic<bool> keyboardDone_{true};
    Input input_;
    Platform::WindowListener* textListener_ = nullptr;
    bool confineCursor_ = true;
    bool windowClosed_ = false;
    std::string startFailure_;
};

}  // namespace Vantrel
