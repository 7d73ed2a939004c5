// The client's entry point: opens the archive, brings up the window and the display device, and runs
// the engine's loop until the window closes or the screen's end is commanded. The game's screens
// join this start-up as the session grows.
#include <cstdio>
#include <exception>
#include <string>

#include "platform/pcodepage.h"
#include "platform/window.h"
#include "tovask/tassert.h"
#include "vantrel/io/vvfs.h"
#include "vantrel/render/vlinedrawer.h"
#include "vantrel/render/vrenderstate.h"
#include "vantrel/render/vtexture.h"
#include "vantrel/runtime/vapplication.h"
#include "vantrel/runtime/vengine.h"
#include "vantrel/runtime/vevent.h"
#include "vantrel/runtime/vgdevice.h"
#include "vantrel/runtime/vsysinfo.h"

namespace {

// Where the developer pass phrase is kept. Its value lives only in the settings.
constexpr const char* PASS_PHRASE_KEY = "Software\\Quorvane\\Zerath";
constexpr const char* PASS_PHRASE_VALUE = "devpass";

enum StartError { ERROR_NONE = 0, ERROR_WINDOW = 1, ERROR_DEVICE = 3 };

// Ends the current screen's loop on command 10001.
class EndScreenHandler : public Vantrel::EventHandler {
public:
    EndScreenHandler() : EventHandler("Cmdhander", 1000, Vantrel::eventBit(Vantrel::EVENT_COMMAND)) {}
    bool handleEvent(Vantrel::Event* event) override {
        if (event->type != Vantrel::EVENT_COMMAND || event->args[0] != Vantrel::CMD_END_SCREEN) return false;
        Vantrel::Engine::instance().stop();
        return true;
    }
};

// The command line as the game compares it: the arguments joined by single blanks, in CP949. False
// when some character has no CP949 form: a conversion that dropped it could turn a wrong line into
// the pass phrase.
bool commandLine(int argc, char** argv, std::string& cp949) {
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) line += ' ';
        line += argv[i];
    }
    return Platform::utf8ToCp949Whole(line, cp949);
}

// Windowed only for the developer: the whole command line must convert and equal the stored pass
// phrase, and an unset phrase matches nothing (not even an empty command line).
bool developerMode(int argc, char** argv) {
    std::string line;
    if (!commandLine(argc, argv, line)) return false;
    const std::string phrase =
        Vantrel::SystemInfo::instance().readRegistryString(PASS_PHRASE_KEY, PASS_PHRASE_VALUE);
    return !phrase.empty() && line == phrase;
}

int fail(StartError error) {
    std::string text = "Zerath could not start: ";
    if (error == ERROR_WINDOW) {
        const std::string& cause = Vantrel::Application::instance().startFailure();
        text += cause.empty() ? "the window could not be opened" : cause;
    } else {
        text += "the display device could not be created";
    }
    text += " [error " + std::to_string(int(error)) + "]";
    Vantrel::Application::instance().minimizeWindow();
    Vantrel::Engine::instance().shutdown();
    Platform::showMessageBox("Zerath", text.c_str());
    return 1;
}

int runClient(int argc, char** argv) {
    // Nothing starts without a display: a window nobody can see would look like a hang.
    const std::string noDisplay = Platform::missingDisplay();
    if (!noDisplay.empty()) {
        std::fprintf(stderr, "Zerath could not start: %s\n", noDisplay.c_str());
        return 1;
    }
    // Start-up: the archive, the engine, the display settings.
    Vantrel::CVFSManager::instance().open();
    Vantrel::Engine& engine = Vantrel::Engine::instance();
    // Scenes get their default render states, and idle textures are released each frame.
    Vantrel::installSceneStateHooks();
    engine.setTextureSweep([] { Vantrel::GHTexManager::instance().update(); });
    Vantrel::setLineDrawer(&Vantrel::GDeviceLineDrawer::instance());
    EndScreenHandler endScreen;
    Vantrel::Application::instance().eventManager().add(&endScreen);

    if (!engine.init()) return fail(ERROR_WINDOW);
    const bool windowed = developerMode(argc, argv);
    if (!engine.initDevice(!windowed)) return fail(ERROR_DEVICE);

    engine.run();

    Vantrel::Application::instance().eventManager().remove(&endScreen);
    engine.shutdown();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return runClient(argc, argv);
    } catch (const Tovask::Exception& e) {
        Vantrel::Engine::instance().shutdown();
        std::string text = std::string("Zerath stopped: ") + (e.message ? e.message : "") + " (" +
                           (e.file ? e.file : "?") + ", line " + std::to_string(e.line) + ")";
        Platform::showMessageBox("Zerath", text.c_str());
    } catch (const std::exception& e) {
        Vantrel::Engine::instance().shutdown();
        std::string text = std::string("Zerath stopped: ") + e.what();
        Platform::showMessageBox("Zerath", text.c_str());
    }
    return 2;
}
