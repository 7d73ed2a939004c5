#pragma once
// The bar along the bottom of the screen: twelve buttons for the side windows and tools, the
// peace/attack icon with its 18-frame animation, the experience meter and three blinking state icons
// (job acquisition, new quest, waiting for revival). It sees every key no window above it took, so
// the game's hot keys live here, behind the rules that keep windows shut while a trade-like window
// is open (405), while the player waits for revival (812) or while an item rides on the mouse (401).
#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "imbrel/screen/gamepanel.h"
#include "imbrel/screen/ingametable.h"
#include "imbrel/screen/markerblink.h"
#include "vantrel/gui/vgucontrols.h"

class DefaultMenu : public GamePanel {
public:
    static constexpr int WIDTH = 1024, HEIGHT = 60;
    static constexpr int METER_WIDTH = 991;
    static constexpr int ID_STATUS = 4001, ID_PARTY = 4002, ID_SKILL = 4003, ID_QUEST = 4004;
    static constexpr int ID_INVENTORY = 4005, ID_NOTICE = 4006, ID_STALL = 4007, ID_FRIEND = 4008;
    static constexpr int ID_MINIMAP = 4009, ID_OPTIONS = 4010, ID_HELP = 4011, ID_EMOTES = 4012;
    static constexpr int ID_ATTACK = 4013, ID_PEACE = 4014, ID_EXP0 = 4015, ID_EXP1 = 4016, ID_EXP2 = 4017;
    static constexpr int ID_EXP_LABEL = 4018, ID_METER = 4019, ID_STATE0 = 4020;
    static constexpr int STATE_JOB = 1, STATE_QUEST = 2, STATE_REVIVAL = 3;
    static constexpr int NOTICE_HELD_ITEM = 401, NOTICE_TRADE_LOCK = 405;
    static constexpr int MODE_FRAMES = 18;
    static constexpr uint32_t METER_RED = 0xFFFF0000u, METER_WHITE = 0xFFFFFFFFu;

    DefaultMenu() = default;
    // (0, screen height - 60) on `atlas` (UI texture 4) at (0, 957).
    explicit DefaultMenu(Platform::GfxTexture* atlas);

    void createChildren() override;
    bool onEvent(Vantrel::Event* event) override;
    void draw() override;

    // The animation follows the player's battle mode.
    void updateModeIcon();
    // toggle: a shown inventory closes, else it opens; the companions of the inventory close.
    void openInventory(bool toggle);
    // False when refused (an item rides on the mouse).
    bool toggleFriendPanel();
    void addStateIcon(int kind);
    void removeStateIcon(int kind);
    bool hasStateIcon(int kind) const;
    // Slot s holds kind s + 1 only: each kind has its own place on the bar.
    void setStateIcon(bool remove, int slot, int kind);
    void setStatusBlink(bool on);
    // A trade-like window is shown: notice 405 and true.
    bool isTradeLocked();
    // Whether the player trade, stall, storage or NPC shop window is shown (no notice).
    static bool tradeWindowShown();

    // The per-frame steps draw runs before the bar itself.
    void blinkStateIcons();
    void stepModeAnimation();
    void updateMeter();

    int stateKind(int slot) const { return stateKinds_[slot]; }
    Vantrel::GUButton* stateButton(int slot) const { return stateButtons_[slot]; }
    Vantrel::GUButton* button(int id) const;
    Vantrel::GULabel* meterLabel() const { return meterLabel_; }
    size_t modeFrameCount() const { return modeFrames_.size(); }
    size_t nextModeFrame() const { return modeFrame_; }
    bool statusBlink() const { return statusBlink_; }
    uint32_t statusBlinkStart() const { return statusBlinkStart_; }

private:
    bool onKeyDown(int key, bool taken);
    bool onKeyUp(int key, bool taken);
    bool onButton(int id);
    bool revivalLocked();
    bool holdingLocked();
    // Plays the open sound, toggles `window`, then closes and hides the listed windows that show.
    void openWindow(InGameWindow window, std::initializer_list<InGameWindow> close,
                    std::initializer_list<InGameWindow> hide);
    void closeShown(std::initializer_list<InGameWindow> close, std::initializer_list<InGameWindow> hide);
    void toggleStatus();
    void toggleVisible(InGameWindow window);
    void openFriendList();
    bool switchBattleMode(int source);
    bool escape(Vantrel::Event* event);
    void targetToggle();
    void stateIconClick(int slot);
    void uncoverRevivalIcon();

    std::array<Vantrel::GUButton*, 12> windowButtons_{};
    Vantrel::GUButton* attackIcon_ = nullptr;
    Vantrel::GUButton* peaceIcon_ = nullptr;
    std::array<Vantrel::GUButton*, 3> expLayers_{};
    Vantrel::GULabel* meterLabel_ = nullptr;
    Vantrel::GUButton* meterHover_ = nullptr;
    std::array<Vantrel::GUButton*, 3> stateButtons_{};
    std::array<int, 3> stateKinds_{};
    MarkerBlink blink_;  // the state icons'
    bool statusBlink_ = false;
    uint32_t statusBlinkStart_ = 0;
    Vantrel::GUTextureList modeFrameList_;
    std::vector<Platform::GfxTexture*> modeFrames_;
    size_t modeFrame_ = 0;
    int expValue_ = 0, expNeeded_ = 1;
    std::string expText_;
};
