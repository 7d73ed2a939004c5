#pragma once
// What the actors ask of the in-game screen's menu bar and quick-slot bar. The in-game screen's
// heads-up wiring (HudWiring, imbrel/screen/hudwiring.h) installs itself while its windows exist;
// until then ScreenlessMenu answers: there is no menu to refresh.

class MenuLink {
public:
    virtual ~MenuLink() = default;
    // The mode icons follow the local player's battle mode (0 peace, 1 battle).
    virtual void updateModeIcon(int battleMode) = 0;
    // The lightness button shows pressed while a lightness skill is held.
    virtual void setLightnessButton(bool held) = 0;
    // The quick-slot bar shows the cooldowns again after the player used the learned skill `index`.
    virtual void refreshCooldowns(int learnedSkillIndex) = 0;
    // The menu button a purge of the player's states refreshes.
    virtual void refreshStateButton() = 0;
    // The local player's states changed: the state icons are built anew; at death they all go.
    virtual void refreshStateIcons() = 0;
    virtual void clearStateIcons() = 0;
    // The menu bar's blinking state icon of `kind` (1 job acquisition, 2 quest, 3 waiting for revival).
    virtual void addStateIcon(int kind) = 0;
    // Status points came (on) or were spent (off).
    virtual void setStatusBlink(bool on) = 0;

    static MenuLink& current();
    // Null goes back to ScreenlessMenu. The caller keeps ownership.
    static void install(MenuLink* link);
};

// The answers while no in-game screen is installed: there is no menu bar, so nothing is refreshed.
class ScreenlessMenu : public MenuLink {
public:
    void updateModeIcon(int) override {}
    void setLightnessButton(bool) override {}
    void refreshCooldowns(int) override {}
    void refreshStateButton() override {}
    void refreshStateIcons() override {}
    void clearStateIcons() override {}
    void addStateIcon(int) override {}
    void setStatusBlink(bool) override {}
};
