#pragma once
// What the chat, overlay and revival panels and the in-game screen's own input ask of the game and of
// the game windows. The running client installs WindowInGameLinks (imbrel/windows/windowingamelinks.h)
// with the game windows: the player's record, the text commands, the option settings, the revival
// request, the mouse buttons, the actor registry, the chat sender, the game camera, the help and emote
// windows, the menu bar's state icons, the options window's community refusals, the item layer's
// grids, the inventory, the production, skill, shop, trade, storage, stall and friend windows and the
// windows' tooltips. Until then, and in tests that install nothing, ScreenlessInGameLinks answers
// with what needs no screen. Tests install recorders.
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
    virtual std::string playerName() const = 0;
    // The chat request of kind 0 normal, 1 whisper, 2 party through the session's chat sender; true
    // when it was sent. Other kinds send nothing.
    virtual bool sendChat(int kind, std::string_view target, std::string_view text) = 0;
    // True while the server has stopped taking what the client sends: what is sent now waits in
    // this process and may never leave.
    virtual bool sendStalled() const = 0;
    // The local player's actor shows `text` over its head (the party balloon when `party`) until
    // `until`; nothing without an actor.
    virtual void setOwnBalloon(std::string_view text, bool party, uint32_t until) = 0;
    // TextCommand::process: true when an emote or a chat command used the line up.
    virtual bool runTextCommand(std::string_view line) = 0;
    // A developer's console line (developer mode only), from any chat line that takes text: true when
    // a console took it.
    virtual bool runConsoleLine(std::string_view line) = 0;
    // "/option n v" with n and v already checked; options 14 to 16 never come here.
    virtual void applyOption(int number, int value) = 0;
    // The revival request (0 revival point, 1 accept, 2 decline a resurrection).
    virtual void sendRevive(int16_t choice) = 0;
    // The name of the player actor `id`, when the registry knows one.
    virtual std::optional<std::string> playerActorName(int32_t id) const = 0;
    virtual bool leftButtonDown() const = 0;
    virtual bool rightButtonDown() const = 0;

    // The help window of the in-game screen: visible; opened in a column
    // (1 the right edge, 2 one window further left) on the topic of that title, or on its list;
    // opened at the right edge on a record's page (the level-up's topic).
    virtual bool helpVisible() const = 0;
    virtual void openHelp(int column, const char* topicTitle) = 0;
    virtual void openHelpTopic(const HelpData& topic) = 0;
    // The friend list; the stall's chat line.
    virtual bool friendListVisible() const = 0;
    virtual void friendListTab() = 0;
    virtual bool stallChatBound() const = 0;
    virtual void sendStallChat() = 0;
    // The menu bar's state icon of that kind goes.
    virtual void removeStateIcon(int kind) = 0;

    // What the in-game screen's own input asks of the camera and of the game windows.
    // The game camera's manipulator (the one the main game made current) is offered every event
    // first: right-button drags turn it, the wheel zooms it. It never consumes one.
    virtual void offerCamera(Vantrel::Event* event) = 0;
    // The inventory's own pending flag (the parts 7/8 exchange), released after 15 s like the
    // notifier's.
    virtual void releaseStaleItemRequests(uint32_t now) = 0;
    // The stall window: shown, its chat line taking the text entry.
    virtual bool stallVisible() const = 0;
    virtual void focusStallChat() = 0;
    // The text entry is bound to the help window's search box.
    virtual bool helpBoxBound() const = 0;
    // The emote window's shortcut editor holds the text entry; Enter commits its line.
    virtual bool emoteBoxBound() const = 0;
    virtual void emoteTakeLine() = 0;
    // The inventory's Alt+Z swap of the equipment's parts 7 and 8.
    virtual void swapPart7and8() = 0;
    // The item held on the mouse: whether there is one, the inventory's source for it (1 the bag,
    // 0 an equipment part, -1 neither: an item from another window or loose), whether the inventory
    // waits for its parts exchange, whether it rides loose (the item layer's "from bag" flag).
    virtual bool holdingItem() const = 0;
    virtual int heldItemSource() const = 0;
    virtual bool inventoryPending() const = 0;
    virtual bool heldFromBag() const = 0;
    // ItemActionManager::requestDrop with the held item's slot and count.
    virtual void requestDrop(int kind) = 0;
    // The item lifted out of the bag goes back to its cell.
    virtual void returnHeldItem() = 0;
    // The skill window's picked skill goes.
    virtual void clearPickedSkill() = 0;
    // One of the set-up's refreshes of a window: the skill window rebuilds its trees, the options
    // window sends the stored community refusals, the inventory and the status window show the player;
    // the others are the game windows' own.
    virtual void refreshAtSetup(InGameRefresh what) = 0;
    // The window's tooltip or hover text goes while the mouse is not over it (the inventory also
    // clears its footprint): the inventory, the production window and the skill window; the screen
    // hides its own heads-up windows' texts, and the other windows with tooltips (shop, trade,
    // another's information, storage) hide theirs.
    virtual void hideTooltip(InGameWindow window) = 0;

    // The installed links: a test's over the program's, else the program's, else the screenless ones.
    static InGameLinks& current();
    // The program's (installGameWindows); null takes them back. The caller keeps ownership.
    static void installProgram(InGameLinks* links);
    // A test's over the program's; null goes back to the program's. The caller keeps ownership.
    static void install(InGameLinks* links);
};

// The answers while no game windows are installed: the player's record, the chat sender, the
// consoles and text commands, the option settings, the revival request, the actor registry, the mouse
// buttons, the game camera and the item layer (its held item, its drop request, its grids at set-up);
// no window is shown or bound to the text entry, and what only a window does does not happen.
class ScreenlessInGameLinks : public InGameLinks {
public:
    std::string playerName() const override;
    bool sendChat(int kind, std::string_view target, std::string_view text) override;
    bool sendStalled() const override;
    void setOwnBalloon(std::string_view text, bool party, uint32_t until) override;
    bool runTextCommand(std::string_view line) override;
    bool runConsoleLine(std::string_view line) override;
    void applyOption(int number, int value) override;
    void sendRevive(int16_t choice) override;
    std::optional<std::string> playerActorName(int32_t id) const override;
    bool leftButtonDown() const override;
    bool rightButtonDown() const override;
    bool helpVisible() const override;
    void openHelp(int column, const char* topicTitle) override;
    void openHelpTopic(const HelpData& topic) override;
    bool friendListVisible() const override;
    void friendListTab() override;
    bool stallChatBound() const override;
    void sendStallChat() override;
    void removeStateIcon(int kind) override;
    void offerCamera(Vantrel::Event* event) override;
    void releaseStaleItemRequests(uint32_t now) override;
    bool stallVisible() const override;
    void focusStallChat() override;
    bool helpBoxBound() const override;
    bool emoteBoxBound() const override;
    void emoteTakeLine() override;
    void swapPart7and8() override;
    bool holdingItem() const override;
    // -1: no inventory holds it.
    int heldItemSource() const override;
    bool inventoryPending() const override;
    bool heldFromBag() const override;
    void requestDrop(int kind) override;
    void returnHeldItem() override;
    void clearPickedSkill() override;
    // The item layer's bag and trial grids; no window refreshes.
    void refreshAtSetup(InGameRefresh what) override;
    void hideTooltip(InGameWindow window) override;
};

// The screen that moves windows by their drag handle; the in-game screen is the one.
class WindowDragHost {
public:
    virtual ~WindowDragHost() = default;
    // `window` follows the mouse from now on, held `offsetX`, `offsetY` from its top-left corner.
    virtual void startDrag(Vantrel::GUPanel* window, int offsetX, int offsetY) = 0;
};
