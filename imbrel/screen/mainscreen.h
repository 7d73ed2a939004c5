#pragma once
// The main game's screen. Until the in-game windows and the input handler land, its window owns the
// main view, builds the scene with a camera standing behind the player's place, binds the frame's
// world passes and draws nothing over the world.
#include <memory>
#include <vector>

#include "imbrel/session/gameloop.h"
#include "vantrel/gui/vgupanel.h"

class MainWindow : public Vantrel::GUWindow {
public:
    static constexpr uint32_t EVENT_MASK = 0x37FE;

    MainWindow();
    ~MainWindow() override;

    void create();
    void teardown();
    // Builds the scene and the camera on the window's view.
    void setupScene();

private:
    struct SceneParts;
    std::unique_ptr<SceneParts> parts_;
};

class MainGameScreen : public GameScreen {
public:
    std::vector<Vantrel::EventHandler*> handlers() override { return {&window_}; }
    void create() override { window_.create(); }
    void finish() override { window_.teardown(); }
    MainWindow& window() { return window_; }

private:
    MainWindow window_;
};
