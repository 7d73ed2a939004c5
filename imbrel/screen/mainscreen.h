#pragma once
// The main game's screen: the in-game screen's window ("MainMaster", which builds and draws every
// in-game window), the input handler on the world and the command handler, in that order; and what
// the main game hangs on the world for its run (the sky's frame, the lens flare, the sounds' world).
#include <memory>
#include <vector>

#include "imbrel/screen/mainwindow.h"
#include "imbrel/session/cmdhandler.h"
#include "imbrel/session/gameloop.h"
#include "imbrel/session/mainhandler.h"
#include "imbrel/session/mainworld.h"
#include "imbrel/session/skillusecontroller.h"

class MainGameScreen : public GameScreen {
public:
    MainGameScreen() : window_(MainWindow::instance()) {}
    std::vector<Vantrel::EventHandler*> handlers() override { return {&window_, &handler_, &commands_}; }
    // The skill-use controller answers the actors' and the input handler's questions while the main
    // game runs. The windows are built already when the select screen's start button built them.
    void create() override {
        installForRun();
        window_.create();
        window_.setup();
        enterWorld();
    }
    void finish() override {
        world_.leave();
        window_.teardown();
        SkillUseController::instance().uninstall();
    }
    MainWindow& window() { return window_; }

protected:
    // Before the windows: the skill-use controller and the window's handler.
    void installForRun() {
        SkillUseController::instance().install();
        window_.setMainHandler(&handler_);
    }
    // After the scene: what the main game hangs on the world.
    void enterWorld() { world_.enter(window_.getView(), handler_.camera()); }

private:
    MainHandler handler_;
    CmdHandler commands_;
    MainWindow& window_;
    MainGameWorld world_;
};
