#pragma once
// The main game's screen: its window, the input handler on the world and the command handler, in
// that order. Until the in-game windows land, the window owns the main view, has the input handler
// build the scene (whose frame callbacks run the world's passes), holds the notice popup and draws
// nothing else over the world.
#include <memory>
#include <vector>

#include "imbrel/session/cmdhandler.h"
#include "imbrel/session/gameloop.h"
#include "imbrel/session/mainhandler.h"
#include "imbrel/session/mainworld.h"
#include "imbrel/session/skillusecontroller.h"
#include "vantrel/gui/vgupanel.h"

class ErrorPanel;

class MainWindow : public Vantrel::GUWindow {
public:
    static constexpr uint32_t EVENT_MASK = 0x37FE;

    explicit MainWindow(MainHandler& handler);

    void create();
    void teardown();
    // Requests nobody answered stop blocking new ones before any input reaches the game.
    bool handleEvent(Vantrel::Event* event) override;
    // After the scene is drawn: the windows, then the sounds' step.
    static void onFrame(void* window);

    ErrorPanel* errorPanel() const { return errorPanel_; }

private:
    MainHandler& handler_;
    MainGameWorld world_;
    ErrorPanel* errorPanel_ = nullptr;
};

class MainGameScreen : public GameScreen {
public:
    MainGameScreen() : window_(handler_) {}
    std::vector<Vantrel::EventHandler*> handlers() override { return {&window_, &handler_, &commands_}; }
    // The skill-use controller answers the actors' and the input handler's questions while the main
    // game runs.
    void create() override {
        SkillUseController::instance().install();
        window_.create();
    }
    void finish() override {
        window_.teardown();
        SkillUseController::instance().uninstall();
    }
    MainWindow& window() { return window_; }

private:
    MainHandler handler_;
    CmdHandler commands_;
    MainWindow window_;
};
