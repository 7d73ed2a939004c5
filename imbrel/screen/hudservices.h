#pragma once
// What the heads-up windows (quick-slot bar, menu bar, gauges, state icons, casting and upgrade
// bars, target gauge) ask of the game and of the game windows: the player data, the item rules'
// requests, the skill-use controller, the connection, the in-game screen's windows (their visibility,
// opening, closing and hiding them, handing them a key), the emote window's icons and picks, the help
// and revival windows, the target toggle through the main game's handler, the pet command through the
// social rules, and the game windows: the inventory's stall, the screen's tooltip, the skill window's
// icons, pick, general and upgrade skills, the status window's refresh, the stall window, the friend
// list, the pet and party windows. The program's is WindowHudServices (imbrel/windows/
// screenwindowlinks.h); WindowlessHudServices answers while the game windows are not installed (their
// rows are hidden placeholders that are never opened). Tests install recorders.
#include <cstdint>
#include <functional>
#include <string>

#include "imbrel/screen/ingametable.h"

namespace Platform {
class GfxTexture;
}
namespace Vantrel {
struct Event;
}
class Actor;
class PlayerData;
class SkillData;

// A window's place in an atlas; -1 in either coordinate: no icon.
struct HudIcon {
    Platform::GfxTexture* texture = nullptr;
    int x = -1, y = -1;
    bool valid() const { return texture != nullptr && x != -1 && y != -1; }
};

// What the target gauge reads of an actor in the registry.
struct HudTargetView {
    bool found = false;
    // False once the actor died: a corpse is no one to fight.
    bool alive = true;
    int32_t life = 0;
    int32_t mobId = 0;
    uint8_t taming = 0;  // 0 wild, 1 half-tamed, 2 tamed
    std::string name;
    // The tamer's name when the tamer is in view, else empty.
    std::string ownerName;
};

class HudServices {
public:
    virtual ~HudServices() = default;

    virtual PlayerData& player() = 0;
    // The player's pool maxima and the experience one stage needs at the player's level.
    virtual int maxOuter() = 0;
    virtual int maxInner() = 0;
    virtual int maxVigor() = 0;
    virtual int experienceNeed() = 0;

    // The in-game windows by their row: built (false for a placeholder, the game windows not
    // installed, and without the screen), visible, opened (side windows slide in from the right, the skill
    // window down from the top, others show; a placeholder is never opened) or closed, hidden without the
    // slide, handed a key-down (their answer).
    virtual bool built(InGameWindow window) const = 0;
    virtual bool visible(InGameWindow window) const = 0;
    // (The skill window slides its own way.)
    virtual void setOpen(InGameWindow window, bool open) = 0;
    virtual void hide(InGameWindow window) = 0;
    virtual bool sendKey(InGameWindow window, Vantrel::Event* event) = 0;

    // The item rules.
    virtual bool holdingItem() const = 0;
    virtual bool heldFromBag() const = 0;
    virtual int heldItemBagSlot() const = 0;
    virtual void requestQuickSlot(uint8_t kind, uint8_t value, uint8_t slot) = 0;
    virtual void requestUseItem(uint8_t source, uint8_t slot) = 0;
    virtual void requestUpgrade(const uint8_t (&record)[12]) = 0;

    // The skill window: a learned skill's icon in the class icon atlas, the learned index picked for
    // the bar (-1 none) and ending that pick. Without the skill window: no icon, nothing picked.
    virtual HudIcon skillIcon(int learnedIndex) = 0;
    virtual int pickedSkill() const = 0;
    virtual void clearPickedSkill() = 0;
    // The skill window's learned general skill for the weapon worn (skill id 0 and NO_SKILL when
    // none or without the skill window), as the skill-use controller asks through the screen's wiring.
    virtual int32_t generalSkill() = 0;
    virtual uint8_t generalSkillIndex() = 0;
    // The in-game screen's emote window: an emote's icon (UI texture 27), the emote picked for the
    // bar (-1 none) and ending that pick, playing an emote, sending chat shortcut 0-8. Without the
    // screen: no icon, nothing picked, nothing sent.
    virtual HudIcon emoteIcon(int emote) = 0;
    virtual int pickedEmote() const = 0;
    virtual void clearPickedEmote() = 0;
    virtual void setCurrentEmote(int emote) = 0;
    virtual void sendChatShortcut(int number) = 0;

    // The in-game screen's tooltip for a quick slot at (x, y) in the bar: kind 1 an item (value its
    // id), 2-4 a learned skill (value its index), 5 an emote's action; kind 0 hides it.
    virtual void showSlotTooltip(int kind, int value, int x, int y) = 0;

    // The skill-use controller's quick-slot hooks and switches.
    virtual void selectTacticalFromBar() = 0;
    virtual void slotKey() = 0;
    virtual void slotPress(int button) = 0;
    virtual bool slotRelease(const SkillData* skill) = 0;
    virtual bool toggleInnerArt(bool on) = 0;
    virtual bool toggleLightness(bool on) = 0;

    // The local player's actor: whether its inner art and lightness run, dead or in an action state
    // that refuses the battle-mode switch, the switch itself (the actor's mode, a fresh action, idle).
    virtual bool innerArtOn() const = 0;
    virtual bool lightnessOn() const = 0;
    virtual int actionState() const = 0;
    virtual bool dead() const = 0;
    virtual void applyBattleMode(int mode) = 0;
    virtual void sendAction(uint8_t action) = 0;

    // What the menu bar asks of the windows it opens: the status window's refresh, the friend window's
    // list, the inventory's own stall, the help window on a topic and the
    // revival window.
    virtual void refreshStatus() = 0;
    virtual void beginStall() = 0;
    virtual void showFriendList() = 0;
    virtual void openHelp(int column, const char* topicTitle) = 0;
    virtual void openRevival() = 0;

    // What the inventory asks of the skill and stall windows: the learned upgrade skill (the skill
    // window's first learned skill of kind 11 with a form usable now, -1 none or without the
    // screen), the own stall window
    // with its title dialog for a new stall, and whether that window is docked over the inventory.
    virtual int upgradeSkillIndex() = 0;
    virtual void openOwnStall() = 0;
    virtual bool stallDocked() const = 0;

    // The target toggle through the main game's handler: whether the skill target is the player's own
    // actor; select and target the own actor, or clear both with the remembered target and the marker
    // effect. Without the handler or the own actor nothing is targeted and nothing changes.
    virtual bool ownActorTargeted() const = 0;
    virtual void targetOwnActor() = 0;
    virtual void clearOwnTarget() = 0;

    // The target gauge's actor (type 2 a monster, 1 otherwise) and the pet window's release.
    virtual HudTargetView findTarget(int32_t id, uint8_t type) const = 0;
    // The pet window's monster (0 none, and without the pet window); the command goes through the
    // social rules.
    virtual int32_t petActorId() const = 0;
    virtual void requestPetCommand(uint8_t command, int32_t actorId) = 0;
    // The party window's members (actor ids) in its list order; the walk stops when `visit` gives
    // false. None without the party window.
    virtual void forEachPartyMember(const std::function<bool(int32_t)>& visit) = 0;

    // Looping interface sounds of the casting and upgrade bars.
    virtual void playLoop(uint32_t soundId) = 0;
    virtual void stopLoop(uint32_t soundId) = 0;

    // The installed override, else the program's, else a WindowlessHudServices.
    static HudServices& current();
    // An override over the program's (tests, bench); null takes it back. The caller keeps ownership.
    static void install(HudServices* services);
    // The program's own (installGameWindows); null takes it back. The caller keeps ownership.
    static void installProgram(HudServices* services);
};

// The answers while the game windows are not installed: the player data, the item rules, the
// skill-use controller, the connection, the local player's actor, the in-game screen's own windows
// (the emote, help and revival windows and the rows it holds) and the main game's handler where the
// screen is built; nothing of the game windows (no skill, pet or party window, no stall, no friend
// list, no tooltip, no status refresh).
class WindowlessHudServices : public HudServices {
public:
    PlayerData& player() override;
    int maxOuter() override;
    int maxInner() override;
    int maxVigor() override;
    int experienceNeed() override;
    bool built(InGameWindow window) const override;
    bool visible(InGameWindow window) const override;
    void setOpen(InGameWindow window, bool open) override;
    void hide(InGameWindow window) override;
    bool sendKey(InGameWindow window, Vantrel::Event* event) override;
    bool holdingItem() const override;
    bool heldFromBag() const override;
    int heldItemBagSlot() const override;
    void requestQuickSlot(uint8_t kind, uint8_t value, uint8_t slot) override;
    void requestUseItem(uint8_t source, uint8_t slot) override;
    void requestUpgrade(const uint8_t (&record)[12]) override;
    HudIcon skillIcon(int learnedIndex) override;
    int pickedSkill() const override;
    void clearPickedSkill() override;
    int32_t generalSkill() override;
    uint8_t generalSkillIndex() override;
    HudIcon emoteIcon(int emote) override;
    int pickedEmote() const override;
    void clearPickedEmote() override;
    void setCurrentEmote(int emote) override;
    void sendChatShortcut(int number) override;
    void showSlotTooltip(int kind, int value, int x, int y) override;
    void selectTacticalFromBar() override;
    void slotKey() override;
    void slotPress(int button) override;
    bool slotRelease(const SkillData* skill) override;
    bool toggleInnerArt(bool on) override;
    bool toggleLightness(bool on) override;
    bool innerArtOn() const override;
    bool lightnessOn() const override;
    int actionState() const override;
    bool dead() const override;
    void applyBattleMode(int mode) override;
    void sendAction(uint8_t action) override;
    void refreshStatus() override;
    void beginStall() override;
    void showFriendList() override;
    void openHelp(int column, const char* topicTitle) override;
    void openRevival() override;
    int upgradeSkillIndex() override;
    void openOwnStall() override;
    bool stallDocked() const override;
    bool ownActorTargeted() const override;
    void targetOwnActor() override;
    void clearOwnTarget() override;
    HudTargetView findTarget(int32_t id, uint8_t type) const override;
    int32_t petActorId() const override;
    void requestPetCommand(uint8_t command, int32_t actorId) override;
    void forEachPartyMember(const std::function<bool(int32_t)>& visit) override;
    void playLoop(uint32_t soundId) override;
    void stopLoop(uint32_t soundId) override;
};

// The target gauge's reading of an actor: its life, monster record, taming and tamer (when in view).
HudTargetView hudTargetView(const Actor& actor);

// "%6.2f %" of a percentage, with no fixed buffer: a life far above its maximum gives a long text.
std::string hudPercentText(double percent);
