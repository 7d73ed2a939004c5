#pragma once
// What the actors ask of the in-game screen's menu bar and quick-slot bar. The in-game screen installs
// its own once it is built; until then there is no menu to refresh.

class MenuLink {
public:
    virtual ~MenuLink() = default;
    // The mode icons follow the local player's battle mode (0 peace, 1 battle).
    virtual void updateModeIcon(int battleMode) { (void)battleMode; }
    // The lightness button shows pressed while a lightness skill is held.
    virtual void setLightnessButton(bool held) { (void)held; }
    // The quick-slot bar shows the cooldowns again after the player used the learned skill `index`.
    virtual void refreshCooldowns(int learnedSkillIndex) { (void)learnedSkillIndex; }
    // The menu button a purge of the player's states refreshes.
    virtual void refreshStateButton() {}
    // The local player's states changed: the state icons are built anew; at death they all go.
    virtual void refreshStateIcons() {}
    virtual void clearStateIcons() {}
    // The menu bar's blinking state icon of `kind` (1 job acquisition, 2 quest, 3 waiting for revival).
    virtual void addStateIcon(int kind) { (void)kind; }
    // Status points came (on) or were spent (off).
    virtual void setStatusBlink(bool on) { (void)on; }

    static MenuLink& current();
    // Null goes back to the default. The caller keeps ownership.
    static void install(MenuLink* link);
};
