#pragma once
// What the heads-up windows (quick-slot bar, menu bar, gauges, state icons, casting and upgrade
// bars, target gauge) ask of the game and of the game windows. The defaults reach what
// exists: the player data, the item rules' requests, the skill-use controller, the connection, the
// in-game screen's windows (their visibility, opening, closing and hiding them, handing them a key),
// the emote window's icons and picks, the help and revival windows, the target toggle through the
// main game's handler, the pet command through the social rules, the inventory's stall and the
// screen's tooltip (imbrel/windows/itemwindowlinks.cpp), the skill window's icons, pick and upgrade
// skill (imbrel/windows/skillwindowlinks.cpp), the status window's refresh
// (imbrel/windows/statuswindowlinks.cpp), the stall window and the friend list (defined with those
// windows in imbrel/windows/). Where the game windows are not installed, their rows are hidden
// placeholders that are never opened and these answer "none". Tests install recorders.
#include <cstdint>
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

    virtual PlayerData& player();
    // The player's pool maxima and the experience one stage needs at the player's level.
    virtual int maxOuter();
    virtual int maxInner();
    virtual int maxVigor();
    virtual int experienceNeed();

    // The in-game windows by their row: built (false for a placeholder, the game windows not
    // installed, and without the screen), visible, opened (side windows slide in from the right, the skill
    // window down from the top, others show; a placeholder is never opened) or closed, hidden without the
    // slide, handed a key-down (their answer).
    virtual bool built(InGameWindow window) const;
    virtual bool visible(InGameWindow window) const;
    // (imbrel/windows/ingamewindowlinks.cpp: the skill window slides its own way).
    virtual void setOpen(InGameWindow window, bool open);
    virtual void hide(InGameWindow window);
    virtual bool sendKey(InGameWindow window, Vantrel::Event* event);

    // The item rules.
    virtual bool holdingItem() const;
    virtual bool heldFromBag() const;
    virtual int heldItemBagSlot() const;
    virtual void requestQuickSlot(uint8_t kind, uint8_t value, uint8_t slot);
    virtual void requestUseItem(uint8_t source, uint8_t slot);
    virtual void requestUpgrade(const uint8_t (&record)[12]);

    // The skill window (imbrel/windows/skillwindowlinks.cpp): a learned skill's icon in the class
    // icon atlas, the learned index picked for the bar (-1 none) and ending that pick. Without the
    // screen: no icon, nothing picked.
    virtual HudIcon skillIcon(int learnedIndex);
    virtual int pickedSkill() const;
    virtual void clearPickedSkill();
    // The in-game screen's emote window: an emote's icon (UI texture 27), the emote picked for the
    // bar (-1 none) and ending that pick, playing an emote, sending chat shortcut 0-8. Without the
    // screen: no icon, nothing picked, nothing sent.
    virtual HudIcon emoteIcon(int emote);
    virtual int pickedEmote() const;
    virtual void clearPickedEmote();
    virtual void setCurrentEmote(int emote);
    virtual void sendChatShortcut(int number);

    // The in-game screen's tooltip for a quick slot at (x, y) in the bar: kind 1 an item (value its
    // id), 2-4 a learned skill (value its index), 5 an emote's action; kind 0 hides it.
    virtual void showSlotTooltip(int kind, int value, int x, int y);

    // The skill-use controller's quick-slot hooks and switches.
    virtual void selectTacticalFromBar();
    virtual void slotKey();
    virtual void slotPress(int button);
    virtual bool slotRelease(const SkillData* skill);
    virtual bool toggleInnerArt(bool on);
    virtual bool toggleLightness(bool on);

    // The local player's actor: whether its inner art and lightness run, dead or in an action state
    // that refuses the battle-mode switch, the switch itself (the actor's mode, a fresh action, idle).
    virtual bool innerArtOn() const;
    virtual bool lightnessOn() const;
    virtual int actionState() const;
    virtual bool dead() const;
    virtual void applyBattleMode(int mode);
    virtual void sendAction(uint8_t action);

    // What the menu bar asks of the windows it opens: the status window's refresh, the friend window's
    // list, the inventory's own stall, the help window on a topic and the
    // revival window.
    virtual void refreshStatus();
    virtual void beginStall();
    virtual void showFriendList();
    virtual void openHelp(int column, const char* topicTitle);
    virtual void openRevival();

    // What the inventory asks of the skill and stall windows: the learned upgrade skill (the skill
    // window's first learned skill of kind 11 with a form usable now, -1 none or without the
    // screen), the own stall window
    // with its title dialog for a new stall, and whether that window is docked over the inventory
    // (imbrel/windows/tradewindowlinks.cpp).
    virtual int upgradeSkillIndex();
    virtual void openOwnStall();
    virtual bool stallDocked() const;

    // The target toggle through the main game's handler: whether the skill target is the player's own
    // actor; select and target the own actor, or clear both with the remembered target and the marker
    // effect. Without the handler or the own actor nothing is targeted and nothing changes.
    virtual bool ownActorTargeted() const;
    virtual void targetOwnActor();
    virtual void clearOwnTarget();

    // The target gauge's actor (type 2 a monster, 1 otherwise) and the pet window's release.
    virtual HudTargetView findTarget(int32_t id, uint8_t type) const;
    // The pet is the skill window link's (0 none); the command goes through the social rules.
    virtual int32_t petActorId() const;
    virtual void requestPetCommand(uint8_t command, int32_t actorId);

    // Looping interface sounds of the casting and upgrade bars.
    virtual void playLoop(uint32_t soundId);
    virtual void stopLoop(uint32_t soundId);

    static HudServices& current();
    // Null goes back to the defaults. The caller keeps ownership.
    static void install(HudServices* services);
};

// The target gauge's reading of an actor: its life, monster record, taming and tamer (when in view).
HudTargetView hudTargetView(const Actor& actor);

// "%6.2f %" of a percentage, with no fixed buffer: a life far above its maximum gives a long text.
std::string hudPercentText(double percent);
