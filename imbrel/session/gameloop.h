#pragma once
// The main loop over the game states: each pass builds the screen of the stored state, runs the
// engine's loop on it and tears it down; the quit and error states end the program. Everything the
// loop touches outside itself goes through GameShell (engine, network, boxes, settings) and
// ScreenFactory (the screens), so the whole sequence runs in tests with recording doubles.
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Vantrel {
class EventHandler;
}

enum class BoxIcon { ERROR_ICON, INFORMATION_ICON };

class GameShell {
public:
    virtual ~GameShell() = default;

    // Opens the data archive: empty, or why the data cannot be used (the file and the reason, one
    // line), which ends the start in the load error.
    virtual std::string openArchive() = 0;
    // The network handler and its keep-alive; the screen size of the options into the device.
    virtual void startSession() = 0;
    // Registered first at login and never unregistered; may be null.
    virtual Vantrel::EventHandler* networkHandler() = 0;
    virtual void registerHandler(Vantrel::EventHandler* handler) = 0;
    virtual void unregisterHandler(Vantrel::EventHandler* handler) = 0;
    // False when another copy runs or no window can be made.
    virtual bool initEngine() = 0;
    // After a failed initEngine: whether it failed because another copy of the game holds the start.
    virtual bool anotherCopyRuns() = 0;
    virtual bool initDevice(bool fullScreen) = 0;
    virtual void runEngine() = 0;
    virtual void shutdownEngine() = 0;
    // Does nothing without a window.
    virtual void minimizeWindow() = 0;
    virtual void closeNetwork() = 0;
    // CP949 text to the server's log; dropped when not connected.
    virtual void sendLog(const std::string& text) = 0;
    // Caption and text in CP949.
    virtual void showBox(const std::string& caption, const std::string& text, BoxIcon icon) = 0;
    // The developer pass phrase (CP949, empty when unset) and the support address of the help text.
    virtual std::string passPhrase() = 0;
    virtual std::string supportAddress() = 0;
    // Whether the last run of the engine ended because the window was asked to close.
    virtual bool windowClosed() = 0;
    // Whether the program was asked to end (SIGTERM, SIGINT): the start looks between its steps.
    virtual bool stopRequested() = 0;
};

// One screen's pass: built at its start, deleted at its end.
class GameScreen {
public:
    virtual ~GameScreen() = default;
    // Registered in this order after the network handler, unregistered in the same order.
    virtual std::vector<Vantrel::EventHandler*> handlers() = 0;
    // Builds the controls (login, select), starts the loader (load), or sets up the game's windows.
    virtual void create() = 0;
    // After the engine's loop: the screen's own ending (may store the next state).
    virtual void finish() = 0;
};

class ScreenFactory {
public:
    virtual ~ScreenFactory() = default;
    // The screen of STATE_LOGIN, STATE_LOAD, STATE_SELECT or STATE_GAME; null when there is none yet.
    virtual std::unique_ptr<GameScreen> makeScreen(int state) = 0;
    // The screen being run, for the network handler's links (null after its pass).
    virtual void screenStarted(int state, GameScreen* screen) = 0;
    virtual void screenEnded(int state) = 0;
};

class GameLoop {
public:
    GameLoop(GameShell& shell, ScreenFactory& screens) : shell_(shell), screens_(screens) {}
    ~GameLoop();

    // Runs from the stored state until state 7. The exit status: 0 after a quit, 1 after the error
    // state, an unexpected state or an exception (which is caught, boxed and never rethrown).
    // `commandLine` is CP949: windowed only when it equals the pass phrase exactly; none (a line
    // that did not convert) matches nothing.
    int run(const std::optional<std::string>& commandLine);
    // The local test: no login window and no server. The engine and the device start as the login's
    // pass starts them, the loading pass follows, then the main game (the factory's screen for it
    // puts the player on a map), whose end is the program's: it quits instead of going back to select.
    void setLocalTest(bool on) { localTest_ = on; }

private:
    void runPasses(const std::optional<std::string>& commandLine);
    void loginPass(const std::optional<std::string>& commandLine);
    // The engine and the device; false (the error state stored) when either fails, and false (the
    // quit stored) when the program was asked to end meanwhile.
    bool startDevice(const std::optional<std::string>& commandLine);
    // Between the steps of the start, before the first frame: a request to end stores the quit
    // (true), so that the rest of the start is not waited for.
    bool stoppedDuringStart();
    void localDevicePass(const std::optional<std::string>& commandLine);
    void screenPass(int state);
    // After the login and loading passes: a close of the window asked for during the pass turns the
    // way on (`nextState`) into a quit.
    void quitOnClose(int nextState);
    void errorPass();
    void crashPath();

    GameShell& shell_;
    ScreenFactory& screens_;
    bool engineBuilt_ = false;
    bool networkRegistered_ = false;
    bool localTest_ = false;
    int exitStatus_ = 0;
    // Why the data archive could not be used; named in the error box.
    std::string archiveFailure_;
    // The engine did not start because another copy of the game runs.
    bool anotherCopy_ = false;
    // A login screen whose engine start failed stays registered; it lives until the loop ends.
    std::unique_ptr<GameScreen> abandonedLogin_;
};
