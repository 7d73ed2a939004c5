// The client's entry point: the display check, the engine's start-up hooks, then the game-state loop
// over the screens until the player quits or an error ends the program.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "imbrel/character/optionsettings.h"
#include "imbrel/character/texturecaches.h"
#include "imbrel/effect/effectmanager.h"
#include "imbrel/effect/shadowmanager.h"
#include "imbrel/screen/clientlinks.h"
#include "imbrel/screen/loadhandler.h"
#include "imbrel/screen/localtestscreen.h"
#include "imbrel/screen/loginwindow.h"
#include "imbrel/screen/mainscreen.h"
#include "imbrel/screen/selectwindow.h"
#include "imbrel/session/gameloop.h"
#include "imbrel/session/gamestate.h"
#include "imbrel/session/nethandler.h"
#include "imbrel/session/replydroplog.h"
#include "imbrel/session/testlocal.h"
#include "imbrel/tools/toolfiles.h"
#include "imbrel/tools/toolsession.h"
#include "imbrel/windows/ingamewindows.h"
#include "imbrel/world/terrainmanager.h"
#include "platform/pcodepage.h"
#include "platform/termination.h"
#include "platform/window.h"
#include "vantrel/io/vvfs.h"
#include "vantrel/net/vnetwork.h"
#include "vantrel/render/vlinedrawer.h"
#include "vantrel/render/vparticle.h"
#include "vantrel/render/vrenderstate.h"
#include "vantrel/render/vtexture.h"
#include "vantrel/runtime/vapplication.h"
#include "vantrel/runtime/vengine.h"
#include "vantrel/runtime/vevent.h"
#include "vantrel/runtime/vgdevice.h"
#include "vantrel/runtime/vsysinfo.h"

namespace {

// Where the developer pass phrase and the support address are kept. Their values live only in the
// settings.
constexpr const char* CLIENT_KEY = "Software\\Quorvane\\Zerath";
constexpr const char* PASS_PHRASE_VALUE = "devpass";
constexpr const char* SUPPORT_VALUE = "support";
// Under the same key: the file the developer tools' window reports its controls to (program runs).
constexpr const char* TOOL_REPORT_VALUE = "toolfile";

// The login screen's pass: the window is the screen's handler and the network handler's login link.
class LoginScreen : public GameScreen {
public:
    std::vector<Vantrel::EventHandler*> handlers() override { return {&window_}; }
    void create() override { window_.create(); }
    void finish() override {
        window_.finish();
        // Closing the application's window ends the loop without any state stored: that is a quit,
        // never a way into loading without a login.
        GameState& gs = GameState::instance();
        if (gs.state() == STATE_LOAD && !window_.loginAccepted()) {
            gs.setState(STATE_QUIT);
            gs.setError(ERR_UNKNOWN);
        }
    }
    LoginWindow& window() { return window_; }

private:
    LoginWindow window_;
};

// Closing the application's window on the select screen is a quit, never a way into the main game
// without a world entry.
class ClosableSelectScreen : public SelectScreen {
public:
    // The start button builds the in-game windows once the chosen records are in the player data.
    ClosableSelectScreen() : SelectScreen(nullptr, &inGameWindows_) {}
    void finish() override {
        SelectScreen::finish();
        GameState& gs = GameState::instance();
        if (gs.state() == STATE_GAME && !window().enteredWorld()) {
            gs.setState(STATE_QUIT);
            gs.setError(ERR_UNKNOWN);
        }
    }

private:
    InGameWindowsStart inGameWindows_;
};

// Closing the application's window in the main game is a quit: the pass has already set the select
// screen as the next state, which only the server's 3/1 should lead to.
class ClosableMainGameScreen : public MainGameScreen {
public:
    void finish() override {
        MainGameScreen::finish();
        if (Vantrel::Application::instance().windowClosed()) {
            GameState& gs = GameState::instance();
            gs.setState(STATE_QUIT);
            gs.setError(ERR_UNKNOWN);
        }
    }
};

// A tool run's main game: the tool window opens once the world is built and its tool closes before
// the world is torn down.
class ToolRunGameScreen : public GameScreen {
public:
    explicit ToolRunGameScreen(std::unique_ptr<GameScreen> game) : game_(std::move(game)) {}
    std::vector<Vantrel::EventHandler*> handlers() override { return game_->handlers(); }
    void create() override {
        game_->create();
        ToolSession::instance().startMainGame();
    }
    void finish() override {
        ToolSession::instance().endMainGame();
        game_->finish();
    }

private:
    std::unique_ptr<GameScreen> game_;
};

class LoadScreen : public GameScreen {
public:
    std::vector<Vantrel::EventHandler*> handlers() override { return {&handler_}; }
    void create() override { handler_.setup(); }
    void finish() override { handler_.teardown(); }

private:
    LoadHandler handler_;
};

class ClientScreens : public ScreenFactory {
public:
    explicit ClientScreens(const LocalTestOption& localTest) : localTest_(localTest) {}
    std::unique_ptr<GameScreen> makeScreen(int state) override {
        if (state == STATE_LOGIN) return std::make_unique<LoginScreen>();
        if (state == STATE_LOAD) return std::make_unique<LoadScreen>();
        if (state == STATE_SELECT) return std::make_unique<ClosableSelectScreen>();
        if (state == STATE_GAME) {
            std::unique_ptr<GameScreen> game;
            if (localTest_.on)
                game = std::make_unique<LocalTestGameScreen>(localTest_.mapId);
            else
                game = std::make_unique<ClosableMainGameScreen>();
            if (ToolSession::instance().requested())
                return std::make_unique<ToolRunGameScreen>(std::move(game));
            return game;
        }
        return nullptr;
    }
    void screenStarted(int state, GameScreen* screen) override {
        if (state == STATE_LOGIN)
            NetHandler::instance().setLoginWindow(&static_cast<LoginScreen*>(screen)->window());
    }
    void screenEnded(int state) override {
        if (state == STATE_LOGIN) NetHandler::instance().setLoginWindow(nullptr);
    }

private:
    LocalTestOption localTest_;
};

// Everything the game made on the device goes before the device's own teardown: the effects, the
// shadow target and blob texture, the particles' shared buffers, the caches and the terrain.
void releaseDeviceResources() {
    EffectManager::instance().release();
    if (ShadowManager* shadows = ShadowManager::existing()) shadows->release();
    Vantrel::GParticleBuffer::releaseSharedBuffers();
    releaseTextureCaches();
    releaseTerrain();
}

class ClientShell : public GameShell {
    static void startFailed(const std::string& cause, int error) {
        std::fprintf(stderr, "Zerath could not start: %s [error %d]\n", cause.c_str(), error);
    }

public:
    std::string openArchive() override {
        Vantrel::CVFSManager& archive = Vantrel::CVFSManager::instance();
        if (archive.openWhole()) return "";
        // A folder holding no archive at all starts without data (the screens show what they can):
        // only an archive that is there and cannot be used ends the start.
        std::error_code ignored;
        if (!std::filesystem::exists("data.inf", ignored) &&
            !std::filesystem::exists("data/data.vfs", ignored))
            return "";
        return archive.failure();
    }
    void startSession() override {
        Vantrel::Engine& engine = Vantrel::Engine::instance();
        // Scenes get their default render states, and idle textures are released each frame.
        Vantrel::installSceneStateHooks();
        engine.setTextureSweep([] { Vantrel::GHTexManager::instance().update(); });
        Vantrel::setLineDrawer(&Vantrel::GDeviceLineDrawer::instance());
        installClientLinks();
        // The in-game screen makes the game windows through them, from the first world entry on, and
        // the links that reach those windows are installed with them.
        installGameWindows();
        // The developer tools save real files under the working folder (the game reads the archive).
        installToolFiles(".");
        const OptionSettings& options = OptionSettings::instance();
        Vantrel::GDevice& device = Vantrel::GDevice::instance();
        device.width_ = static_cast<uint32_t>(options.width());
        device.height_ = static_cast<uint32_t>(options.height());
        device.colorDepth_ = static_cast<uint32_t>(options.colorBit());
    }
    Vantrel::EventHandler* networkHandler() override { return &NetHandler::instance(); }
    void registerHandler(Vantrel::EventHandler* handler) override {
        Vantrel::Application::instance().eventManager().add(handler);
    }
    void unregisterHandler(Vantrel::EventHandler* handler) override {
        Vantrel::Application::instance().eventManager().remove(handler);
    }
    // A failed start also names its cause on standard error: the boxes carry only the error's caption.
    bool initEngine() override {
        if (Vantrel::Engine::instance().init()) return true;
        const std::string& cause = Vantrel::Application::instance().startFailure();
        startFailed(cause.empty() ? "the window could not be opened" : cause, ERR_ENGINE);
        return false;
    }
    bool anotherCopyRuns() override { return Vantrel::Application::instance().anotherCopyRuns(); }
    bool initDevice(bool fullScreen) override {
        // A tool run needs the desktop beside the game: always a window.
        if (ToolSession::instance().requested()) fullScreen = false;
        if (Vantrel::Engine::instance().initDevice(fullScreen)) return true;
        startFailed("the display device could not be created", ERR_CREATE_WINDOW);
        return false;
    }
    void runEngine() override { Vantrel::Engine::instance().run(); }
    // The caches' textures, the effects' buffers and the terrain go while the device they were made on
    // still exists.
    void shutdownEngine() override {
        // Windows a start built for a main game that never ran (a refused start, then a quit or a lost
        // link) go while their textures' device still exists.
        if (MainWindow* screen = MainWindow::existing(); screen && screen->isBuilt()) screen->teardown();
        ToolSession::instance().shutdown();
        releaseDeviceResources();
        Vantrel::Engine::instance().shutdown();
    }
    void minimizeWindow() override { Vantrel::Application::instance().minimizeWindow(); }
    bool windowClosed() override { return Vantrel::Application::instance().windowClosed(); }
    bool stopRequested() override { return Platform::terminationRequested(); }
    void closeNetwork() override { Vantrel::Network::instance().close(); }
    void sendLog(const std::string& text) override { NetHandler::instance().sendLog(text); }
    void showBox(const std::string& caption, const std::string& text, BoxIcon icon) override {
        Platform::showMessageBox(caption.c_str(), text.c_str(),
                                 icon == BoxIcon::INFORMATION_ICON
                                     ? Platform::MessageBoxIcon::INFORMATION_ICON
                                     : Platform::MessageBoxIcon::ERROR_ICON);
    }
    std::string passPhrase() override {
        return Vantrel::SystemInfo::instance().readRegistryString(CLIENT_KEY, PASS_PHRASE_VALUE);
    }
    std::string supportAddress() override {
        return Vantrel::SystemInfo::instance().readRegistryString(CLIENT_KEY, SUPPORT_VALUE);
    }
};

// The command line as the game compares it: the arguments joined by single blanks, in CP949. None
// when some character has no CP949 form: a conversion that dropped it could turn a wrong line into
// the pass phrase.
std::optional<std::string> commandLine(const std::vector<std::string>& args) {
    std::string line;
    for (size_t i = 0; i < args.size(); ++i) {
        if (i > 0) line += ' ';
        line += args[i];
    }
    std::string cp949;
    if (!Platform::utf8ToCp949Whole(line, cp949)) return std::nullopt;
    return cp949;
}

}  // namespace

int main(int argc, char** argv) {
    // First of all: a signal from here on ends the program through the quit, never half-way.
    Platform::installTerminationHandler();
    std::vector<std::string> args(argv + 1, argv + argc);
    const LocalTestOption localTest = takeLocalTestOption(args);
    // "--tool N": the developer tools' window beside the game. A kind it does not know opens nothing.
    std::string toolRefusal;
    const std::optional<int> tool = takeToolOption(args, toolRefusal);
    if (!toolRefusal.empty()) {
        std::fprintf(stderr, "Zerath could not start: %s\n", toolRefusal.c_str());
        return 1;
    }
    // Nothing starts without a display: a window nobody can see would look like a hang.
    const std::string noDisplay = Platform::missingDisplay();
    if (!noDisplay.empty()) {
        std::fprintf(stderr, "Zerath could not start: %s\n", noDisplay.c_str());
        return 1;
    }
    // The pointer must be free to reach the tools' window.
    if (tool) {
        ToolSession::instance().request(*tool);
        ToolSession::instance().setReportPath(
            Vantrel::SystemInfo::instance().readRegistryString(CLIENT_KEY, TOOL_REPORT_VALUE));
        Vantrel::Application::instance().setConfineCursor(false);
    }
    // The lines about the server's replies the client drops go to the error log for as long as it runs.
    ReplyDropLog replyDrops;
    ClientShell shell;
    ClientScreens screens(localTest);
    GameLoop loop(shell, screens);
    loop.setLocalTest(localTest.on);
    const int status = loop.run(commandLine(args));
    // The error path leaves the engine standing: the caches still let go before the device's
    // static teardown (after a normal quit they are already empty).
    releaseDeviceResources();
    return status;
}
