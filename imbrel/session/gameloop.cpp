#include "imbrel/session/gameloop.h"

#include <cstdio>
#include <exception>

#include "imbrel/effect/delayedcommands.h"
#include "imbrel/session/gamestate.h"
#include "platform/pcodepage.h"
#include "tovask/tassert.h"
#include "tovask/terrorlog.h"
#include "tovask/tlog.h"
#include "vantrel/render/vview.h"

GameLoop::~GameLoop() {
    if (abandonedLogin_) {
        for (Vantrel::EventHandler* h : abandonedLogin_->handlers()) shell_.unregisterHandler(h);
    }
}

int GameLoop::run(const std::optional<std::string>& commandLine) {
    exitStatus_ = 0;
    try {
        runPasses(commandLine);
    } catch (const Tovask::Exception& e) {
        Tovask::logWrite("session", Tovask::LOG_ERROR, e.message, -1);
        crashPath();
    } catch (const std::exception& e) {
        Tovask::logWrite("session", Tovask::LOG_ERROR, e.what(), -1);
        crashPath();
    } catch (...) {
        crashPath();
    }
    return exitStatus_;
}

void GameLoop::runPasses(const std::optional<std::string>& commandLine) {
    GameState& gs = GameState::instance();
    for (;;) {
        switch (gs.state()) {
            case STATE_INIT:
                gs.setState(STATE_LOGIN);
                // Damaged data would bring up a screen without its pictures and buttons, the reason
                // only in the error log: the boxes name it instead.
                archiveFailure_ = shell_.openArchive();
                if (!archiveFailure_.empty()) {
                    gs.setState(STATE_ERROR);
                    gs.setError(ERR_LOAD);
                    break;
                }
                if (stoppedDuringStart()) break;
                shell_.startSession();
                engineBuilt_ = true;
                stoppedDuringStart();
                break;
            case STATE_LOGIN:
                if (localTest_) {
                    localDevicePass(commandLine);
                } else {
                    loginPass(commandLine);
                }
                break;
            case STATE_LOAD:
                gs.setState(localTest_ ? STATE_GAME : STATE_SELECT);
                screenPass(STATE_LOAD);
                break;
            case STATE_SELECT:
                gs.setState(STATE_GAME);
                screenPass(STATE_SELECT);
                break;
            case STATE_GAME:
                gs.setState(localTest_ ? STATE_QUIT : STATE_SELECT);
                screenPass(STATE_GAME);
                break;
            case STATE_QUIT:
                shell_.closeNetwork();
                gs.setState(STATE_END);
                shell_.shutdownEngine();
                exitStatus_ = 0;
                break;
            case STATE_ERROR:
                errorPass();
                break;
            default:
                shell_.closeNetwork();
                gs.setState(STATE_END);
                exitStatus_ = 1;
                break;
        }
        Tovask::debugTrace("game state %d\n", gs.state());
        if (gs.state() == STATE_END) return;
    }
}

void GameLoop::loginPass(const std::optional<std::string>& commandLine) {
    GameState& gs = GameState::instance();
    gs.setState(STATE_LOAD);
    std::unique_ptr<GameScreen> login = screens_.makeScreen(STATE_LOGIN);
    if (!login) {
        Tovask::logWrite("session", Tovask::LOG_ERROR, "no login screen: quitting", -1);
        gs.setState(STATE_QUIT);
        return;
    }
    screens_.screenStarted(STATE_LOGIN, login.get());
    if (Vantrel::EventHandler* net = shell_.networkHandler(); net && !networkRegistered_) {
        shell_.registerHandler(net);
        networkRegistered_ = true;
    }
    for (Vantrel::EventHandler* h : login->handlers()) shell_.registerHandler(h);
    if (!startDevice(commandLine)) {
        abandonedLogin_ = std::move(login);
        return;
    }
    DelayedCommandQueue::instance().clearDelayedEffects();
    login->create();
    // The first frame draws with the fonts, the last of the start's loads: a request to end that
    // came during the login screen's own loads ends here, before it.
    if (!stoppedDuringStart()) shell_.runEngine();
    login->finish();
    quitOnClose(STATE_LOAD);
    DelayedCommandQueue::instance().clearDelayedEffects();
    for (Vantrel::EventHandler* h : login->handlers()) shell_.unregisterHandler(h);
    login.reset();
    screens_.screenEnded(STATE_LOGIN);
}

bool GameLoop::startDevice(const std::optional<std::string>& commandLine) {
    GameState& gs = GameState::instance();
    if (!shell_.initEngine()) {
        anotherCopy_ = shell_.anotherCopyRuns();
        gs.setState(STATE_ERROR);
        gs.setError(ERR_ENGINE);
        return false;
    }
    if (stoppedDuringStart()) return false;
    // Exact and case-sensitive; an unset phrase matches nothing.
    const std::string phrase = shell_.passPhrase();
    const bool windowed = !phrase.empty() && commandLine && *commandLine == phrase;
    // Developer mode also brings the frame counter and statistics report to every view made from now on.
    Vantrel::GView::setDeveloperOverlay(windowed);
    if (!shell_.initDevice(!windowed)) {
        gs.setState(STATE_ERROR);
        gs.setError(ERR_CREATE_WINDOW);
        return false;
    }
    return !stoppedDuringStart();
}

bool GameLoop::stoppedDuringStart() {
    if (!shell_.stopRequested()) return false;
    // Standard error, as the loading screen tells its own: the error log holds faults, not this.
    std::fprintf(stderr, "start: ended by a termination request before the login screen was shown\n");
    GameState& gs = GameState::instance();
    gs.setState(STATE_QUIT);
    gs.setError(ERR_UNKNOWN);
    return true;
}

void GameLoop::localDevicePass(const std::optional<std::string>& commandLine) {
    GameState::instance().setState(STATE_LOAD);
    // Nothing talks to a server: the network handler is not registered.
    if (!startDevice(commandLine)) return;
    DelayedCommandQueue::instance().clearDelayedEffects();
}

void GameLoop::screenPass(int state) {
    std::unique_ptr<GameScreen> screen = screens_.makeScreen(state);
    if (!screen) {
        Tovask::logWrite("session", Tovask::LOG_ERROR, "no screen for this state: quitting", -1);
        GameState::instance().setState(STATE_QUIT);
        return;
    }
    screens_.screenStarted(state, screen.get());
    // The state set before the pass is its way on, which a close of the window must not take.
    const int wayOn = GameState::instance().state();
    const std::vector<Vantrel::EventHandler*> handlers = screen->handlers();
    // The loading screen's loader starts once its handler listens; select and the game build their
    // windows before their handlers see events.
    if (state == STATE_LOAD) {
        for (Vantrel::EventHandler* h : handlers) shell_.registerHandler(h);
        screen->create();
    } else {
        screen->create();
        for (Vantrel::EventHandler* h : handlers) shell_.registerHandler(h);
    }
    DelayedCommandQueue::instance().clearDelayedEffects();
    if (state == STATE_GAME) Tovask::debugTrace("game init\n");
    shell_.runEngine();
    screen->finish();
    // Loading would go on into select, select into the game and the game back to select: the close
    // was taken by the pump that ended this pass, so the next screen would never see it.
    quitOnClose(wayOn);
    for (Vantrel::EventHandler* h : handlers) shell_.unregisterHandler(h);
    screen.reset();
    screens_.screenEnded(state);
}

void GameLoop::quitOnClose(int nextState) {
    // A state the pass stored itself (an error, a quit) stays; only the way on is turned into a quit.
    GameState& gs = GameState::instance();
    if (shell_.windowClosed() && gs.state() == nextState) {
        gs.setState(STATE_QUIT);
        gs.setError(ERR_UNKNOWN);
    }
}

void GameLoop::errorPass() {
    GameState& gs = GameState::instance();
    gs.setState(STATE_END);
    std::string text = errorStateText(gs.error(), gs.reason());
    if (!archiveFailure_.empty()) text += "\n" + Platform::utf8ToCp949(archiveFailure_);
    const ErrorHelp help = anotherCopy_               ? ErrorHelp::SECOND_COPY
                           : !archiveFailure_.empty() ? ErrorHelp::DAMAGED_DATA
                                                      : errorHelpFor(gs.error(), gs.reason());
    if (help == ErrorHelp::SECOND_COPY) text += "\n" + secondCopyLine();
    shell_.sendLog(text);
    shell_.minimizeWindow();
    shell_.closeNetwork();
    shell_.showBox(errorCaption(), text, BoxIcon::ERROR_ICON);
    shell_.showBox(noticeCaption(), errorHelpText(shell_.supportAddress(), help), BoxIcon::INFORMATION_ICON);
    exitStatus_ = 1;
}

void GameLoop::crashPath() {
    exitStatus_ = 1;
    // The shell itself may be what threw; the boxes still have to come up.
    const GameState& gs = GameState::instance();
    const std::string text = errorStateText(gs.error(), gs.reason());
    try {
        shell_.sendLog(text);
        shell_.minimizeWindow();
        shell_.closeNetwork();
        if (engineBuilt_) shell_.shutdownEngine();
    } catch (...) {
        Tovask::logWrite("session", Tovask::LOG_ERROR, "shutdown after a failure failed too", -1);
    }
    try {
        shell_.showBox(errorCaption(), text, BoxIcon::ERROR_ICON);
        shell_.showBox(noticeCaption(), crashHelpText(), BoxIcon::INFORMATION_ICON);
    } catch (...) {
        Tovask::logWrite("session", Tovask::LOG_ERROR, "the failure boxes could not be shown", -1);
    }
}
