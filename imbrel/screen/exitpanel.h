#pragma once
// The question before leaving: back to character select or quit in the main game, always quit on
// the login and select screens. OK starts the leave sequence of the running screen: tell the server,
// and queue the end of the screen's loop with the next game state set.
#include <cstdint>

#include "imbrel/screen/gamepanel.h"

class ExitPanel : public GamePanel {
public:
    static constexpr int WIDTH = 340;
    static constexpr int HEIGHT = 190;
    static constexpr int ID_OK = 50;
    static constexpr int ID_CANCEL = 51;
    static constexpr int COMMAND_END_LOOP = 10001;
    static constexpr int NOTICE_LOGGING_OUT = 1112;
    // GameState values as the leave sequences read and set them.
    static constexpr int NEXT_AFTER_LOGIN = 2;
    static constexpr int NEXT_AFTER_MAIN_GAME = 3;
    static constexpr int NEXT_AFTER_SELECT = 4;
    static constexpr int STATE_QUIT = 5;
    static constexpr int ERROR_LOGIN = 2;
    static constexpr int ERROR_UNKNOWN = 8;

    ExitPanel() = default;
    // Centred on `atlas` at (318, 647): UI texture 2 in the main game, the screen's own atlas on the
    // login and select screens.
    explicit ExitPanel(Platform::GfxTexture* atlas);

    // The main game's controls, on UI texture 2.
    void createChildren() override;
    // The login and select screens' controls, on their atlas.
    void createChildrenWithAtlas(Platform::GfxTexture* atlas);
    // 0 back to character select, anything else quit.
    void setMode(uint8_t mode);
    uint8_t getMode() const { return mode_; }

    void quitFromLogin();
    // The game without a server (the local test, whose next state is already the quit): nobody to
    // tell and no select screen to go back to, so either question ends the program.
    void quitWithoutServer();
    void gameout();
    void playout();

    Vantrel::GULabel* label() const { return label_; }

protected:
    bool onControl(int id) override;

private:
    Vantrel::GULabel* label_ = nullptr;
    Vantrel::GUButton* okButton_ = nullptr;
    Vantrel::GUButton* cancelButton_ = nullptr;
    uint8_t mode_ = 0;
};
