#pragma once
// What the chat, overlay and revival panels and the in-game screen's own input ask of the game and of
// the game windows. The defaults reach what exists (the player's record, the text
// commands, the option settings, the revival request, the mouse buttons, the actor registry, the
// chat sender, the game camera, the help and emote windows, the menu bar's state icons, the options
// window's community refusals, the item layer's grids, the inventory and the production window,
// imbrel/windows/itemwindowlinks.cpp, the skill window, imbrel/windows/skillwindowlinks.cpp, the
// shop, trade, storage and stall, imbrel/windows/tradewindowlinks.cpp, the friend list,
// imbrel/windows/socialwindowlinks.cpp, the windows' tooltips, imbrel/windows/itemwindowlinks.cpp).
// Tests install recorders.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "imbrel/screen/ingametable.h"

class HelpData;

namespace Vantrel {
class GUPanel;
struct Event;
}  // namespace Vantrel

// The refreshes the in-game screen's set-up asks of the game windows, in the order it asks.
enum class InGameRefresh : uint8_t {
    SKILL_TREES,        // the skill window rebuilds its trees
    EQUIPMENT,          // the inventory shows what is worn
    BAG,                // and what the bag holds
    TRIAL_BAG_GRID,     // the item layer's trial grid of the bag
    QUICK_SLOTS,        // the quick-slot bar's slots
    QUESTS,             // the quest journal
    HELD_ITEM,          // an item still on the mouse from before goes back on it, the inventory open
    STORAGE,            // the storage window's cells, marks and the item layer's storage grid
    ACTIVE_SKILL_ICON,  // the quick-slot bar's active-skill icon
    BUFF_ICONS,         // the buff and passive panels' icons
    STATUS,             // the status window
    COMMUNITY_OPTIONS,  // the options window loads the community refusals and sends them
    FRIEND_LISTS,       // the friend window's lists
};

class InGameLinks {
public:
    virtual ~InGameLinks() = default;

    // The local player's name as its record holds it (CP949, at most 17 bytes, no trailing NULs).
    virtual std::string playerName() const;
    // The chat request of kind 0 normal, 1 whisper, 2 party through the session's chat sender; true
    // when it was sent. Other kinds send nothing.
    virtual bool sendChat(int kind, std::string_view target, std::string_view text);
    // True while the server has stopped taking what the client sends: what is sent now waits in
    // this process and may never leave.
    virtual bool sendStalled() const;
    // The local player's actor shows `text` over its head (the party balloon when `party`) until
    // `until`; nothing without an actor.
    virtual void setOwnBalloon(std::string_view text, bool party, uint32_t until);
    // TextCommand::process: true when an emote or a chat command used the line up.
    virtual bool runTextCommand(std::string_view line);
    // A developer's console line (developer mode only), from any chat line that takes text: true when
    // a console took it.
    virtual bool runConsoleLine(std::string_view line);
    // "/option n v" with n and v already checked; options 14 to 16 never come here.
    virtual void applyOption(int number, int value);
    // The revival request (0 revival point, 1 accept, 2 decline a resurrection).
    virtual void sendRevive(int16_t choice);
    // The name of the player actor `id`, when the registry knows one.
    virtual std::optional<std::string> playerActorName(int32_t id) const;
    virtual bool leftButtonDown() const;
    virtual bool rightButtonDown() const;

    // The help window of the in-game screen (nothing before it is built): visible; opened in a column
    // (1 the right edge, 2 one window further left) on the topic of that title, or on its list;
    // opened at the right edge on a record's page (the level-up's topic).
    virtual bool helpVisible() const;
    virtual void openHelp(int column, const char* topicTitle);
    virtual void openHelpTopic(const HelpData& topic);
    // The friend list (imbrel/windows/socialwindowlinks.cpp); the stall's chat line
    // (imbrel/windows/tradewindowlinks.cpp).
    virtual bool friendListVisible() const;
    virtual void friendListTab();
    virtual bool stallChatBound() const;
    virtual void sendStallChat();
    // The menu bar's state icon of that kind goes (while the in-game screen is built).
    virtual void removeStateIcon(int kind);

    // What the in-game screen's own input asks of the camera and of the game windows.
    // The game camera's manipulator (the one the main game made current) is offered every event
    // first: right-button drags turn it, the wheel zooms it. It never consumes one.
    virtual void offerCamera(Vantrel::Event* event);
    // The inventory's own pending flag (the parts 7/8 exchange), released after 15 s like the
    // notifier's.
    virtual void releaseStaleItemRequests(uint32_t now);
    // The stall window: shown, its chat line taking the text entry.
    virtual bool stallVisible() const;
    virtual void focusStallChat();
    // The text entry is bound to the help window's search box.
    virtual bool helpBoxBound() const;
    // The emote window's shortcut editor holds the text entry; Enter commits its line.
    virtual bool emoteBoxBound() const;
    virtual void emoteTakeLine();
    // The inventory's Alt+Z swap of the equipment's parts 7 and 8.
    virtual void swapPart7and8();
    // The item held on the mouse: whether there is one, the inventory's source for it (1 the bag,
    // 0 an equipment part, -1 neither: an item from another window or loose), whether the inventory
    // waits for its parts exchange, whether it rides loose (the item layer's "from bag" flag).
    virtual bool holdingItem() const;
    virtual int heldItemSource() const;
    virtual bool inventoryPending() const;
    virtual bool heldFromBag() const;
    // ItemActionManager::requestDrop with the held item's slot and count.
    virtual void requestDrop(int kind);
    // The item lifted out of the bag goes back to its cell.
    virtual void returnHeldItem();
    // The skill window's picked skill goes (imbrel/windows/skillwindowlinks.cpp).
    virtual void clearPickedSkill();
    // One of the set-up's refreshes of a window: the skill window rebuilds its trees, the options
    // window sends the stored community refusals, the inventory and the status window show the player;
    // the others are the game windows' own (imbrel/windows/ingamewindowlinks.cpp).
    virtual void refreshAtSetup(InGameRefresh what);
    // The window's tooltip or hover text goes while the mouse is not over it (the inventory also
    // clears its footprint): the inventory, the production window and the skill window; the screen
    // hides its own heads-up windows' texts, and the other windows with tooltips (shop, trade,
    // another's information, storage) hide theirs (imbrel/windows/itemwindowlinks.cpp).
    virtual void hideTooltip(InGameWindow window);

    static InGameLinks& current();
    // Null goes back to the defaults. The caller keeps ownership.
    static void install(InGameLinks* links);
};

// The screen that moves windows by their drag handle; the in-game screen is the one.
class WindowDragHost {
public:
    virtual ~WindowDragHost() = default;
    // `window` follows the mouse from now on, held `offsetX`, `offsetY` from its top-left corner.
    virtual void startDrag(Vantrel::GUPanel* window, int offsetX, int offsetY) = 0;
};
