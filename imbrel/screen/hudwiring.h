#pragma once
// The heads-up windows as the actors, the skill-use controller and the item replies reach them: the
// in-game screen attaches its quick-slot bar and casting bar and installs this while its windows
// exist; the session's links then find them instead of the screenless answers (ScreenlessMenu,
// ScreenlessSkillWindows). What the windows of imbrel/windows/ answer (the skill window's general
// skill, the pet and party windows) it asks of HudServices.
#include "imbrel/character/menulinks.h"
#include "imbrel/session/skillusecontroller.h"

class ActorStatePanel;
class CastTimePanel;
class DefaultMenu;
class LinkPanel;

class HudWiring final : public MenuLink, public SkillWindowLink {
public:
    void attach(LinkPanel* bar, CastTimePanel* cast) {
        bar_ = bar;
        cast_ = cast;
    }
    void attachStates(ActorStatePanel* states) { states_ = states; }
    void attachMenu(DefaultMenu* menu) { menu_ = menu; }
    // Installs the menu, skill-window and quick-slot links; uninstall puts back the screenless answers
    // of those still pointing here.
    void install();
    void uninstall();

    // MenuLink: the lightness marker follows the lightness flag; a used skill's cool-down shows.
    void updateModeIcon(int battleMode) override;
    void setLightnessButton(bool held) override;
    void refreshCooldowns(int learnedSkillIndex) override;
    void refreshStateIcons() override;
    void clearStateIcons() override;
    // A purge of the player's holds and highlight: the state icons are built anew without them.
    void refreshStateButton() override;
    void addStateIcon(int kind) override;
    void setStatusBlink(bool on) override;

    // SkillWindowLink: the skill window's general skill for the weapon worn (HudServices), the bar's
    // skill and switches, the casting bar.
    int32_t generalSkill() override;
    uint8_t generalSkillIndex() override;
    int32_t tacticalSkill() override;
    uint8_t tacticalSkillIndex() override;
    uint8_t findInnerArtSkill() override;
    uint8_t findLightnessSkill() override;
    bool castRunning() override;
    void startCast(const SkillData& skill) override;
    void stopCast() override;
    float castRatio() override;
    // The pet window's monster and the party window's members (HudServices).
    int32_t petActorId() override;
    void forEachPartyMember(const std::function<bool(int32_t)>& visit) override;

private:
    LinkPanel* bar_ = nullptr;
    CastTimePanel* cast_ = nullptr;
    ActorStatePanel* states_ = nullptr;
    DefaultMenu* menu_ = nullptr;
};
