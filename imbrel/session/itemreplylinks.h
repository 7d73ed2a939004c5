#pragma once
// What the item replies drive outside the item rules: the in-game windows (inventory, status, skill,
// shop, trade, stall, storage, production, upgrade, message and menu windows) and the social state's
// selected player; the quick-slot bar is the HUD's QuickSlotBarLink. The notice popup and the
// two-line dialog (sessionwindows.cpp), the inventory, the item confirmation, the upgrade result and
// the production window (imbrel/windows/itemwindowlinks.cpp), the skill window
// (imbrel/windows/skillwindowlinks.cpp), the status window (imbrel/windows/statuswindowlinks.cpp) and
// the shop, trade, stall and storage windows (imbrel/windows/tradewindowlinks.cpp) are the in-game
// screen's while it is built, the party and friend windows' parts are defined with them
// (imbrel/windows/socialwindowlinks.cpp), and the emote pick ends through the quick-slot bar. Without
// the in-game screen every call does nothing and every query answers "not shown", so the replies
// change the player's data, the grids and the held item and leave the screens alone. The selected
// player is no window: it reaches SocialState by default.
#include <cstdint>

#include "imbrel/session/quickslotlink.h"

// Which pair tab of the inventory's preview actor a reply selects (the part pair, then 0 or 1).
enum class PreviewPair { WEAPONS_7_8, PARTS_3_4, PARTS_2_11 };

class ItemReplyWindows {
public:
    static constexpr int TRADE_OWN = 0, TRADE_PARTNER = 1;
    static constexpr int PRODUCE_MATERIALS = 24;

    virtual ~ItemReplyWindows() = default;

    // The inventory (ItemPanel).
    virtual void clearPickedCell();
    virtual void refreshBagPage();
    virtual void refreshEquipmentPage();
    virtual void openInventory();
    virtual void closeInventory();
    virtual void removePartModel(int part);
    virtual void showPartModel(int part);
    virtual void createPreviewActor();
    virtual void selectPreviewPair(PreviewPair pair, int which);
    // The two-step weapon swap: set while its first step waits.
    virtual bool weaponSwapPending() const;
    virtual void clearWeaponSwap();
    // The held item goes back where it came from.
    virtual void returnHeldItem();
    virtual void hideCellMarks();

    // The status window (imbrel/windows/statuswindowlinks.cpp): its texts again, points put cleared;
    // closed where it shows.
    virtual void refreshStatus();
    virtual void closeStatus();
    // The skill window (imbrel/windows/skillwindowlinks.cpp): opened, closed where shown, rebuilt;
    // after a skill book the entry of the learned skill at `index` (its group's for kinds 0, 6, 7,
    // 11 and 18, its own button for the others), or the general tree of the skill's button; the pick
    // for the quick-slot bar ends with its icon at the cursor.
    virtual void openSkillWindow();
    virtual void closeSkillWindow();
    virtual void rebuildSkillWindow();
    virtual void showLearnedSkill(int index);
    virtual void refreshSkillTab(int32_t skillId);
    virtual void updateSkillButton(int index);
    virtual void endSkillPick();
    // The emote window is built: its pick ends through the quick-slot bar.
    virtual void endEmotePick() { QuickSlotBarLink::current().cancelEmoticonPick(); }
    // The lightness marker over the quick-slot bar.
    virtual void hideLightnessMarker() { QuickSlotBarLink::current().hideLightnessFrame(); }

    // The NPC shop (TradePanel): its held item and the window.
    virtual void releaseShopHeldItem();
    virtual void closeShop();

    // Dialogs: the msginfo dialog of an id, the message window (two lines, one button).
    virtual void showMessageInfo(int id);
    virtual void showMessage(const char* line1, const char* line2);

    // Production and upgrade windows. The production window's 24 material entries hold their bag
    // slot + 1 (0 none); null without a window.
    virtual const uint8_t* produceMaterials() const;
    virtual void closeProduce();
    // The production window opened (nothing in the game opens it but a developer's console line).
    virtual void openProduce();
    virtual void closeItemConfirm();
    virtual void clearUpgradeLines();
    // `which` 1 the item before the upgrade, 0 the new one.
    virtual void setUpgradeItem(int32_t itemId, int which);
    virtual void openUpgrade();

    // The player trade (PcTradePanel) and the windows around it.
    virtual void openTrade();
    virtual void closeTrade();
    virtual void resetTrade();
    virtual void clearTradeItems();
    virtual void refreshTrade();
    virtual void setTradeNames(const char* partner, const char* own);
    virtual void setTradeMoney(int side, int32_t copper);
    virtual void setOwnMoneyOffered(bool offered);
    virtual void setTradeAccepted(int side, bool accepted);
    virtual void showTradeRequest(const char* text);
    virtual void hideTradeRequest();
    // A hidden request notice no longer answers its request with "no" when its time runs out.
    virtual void hideNoticePopup();
    virtual void hidePlayerMenu();
    virtual void hideFriendWindow();

    // The stall window (StallKeeperPanel) and the stall-title dialog.
    virtual void hideStallTitleDialog();
    virtual void setStallTitle(const char* title);
    virtual void setStallOwner(const char* name);
    virtual void setOwnStall(bool own);
    virtual void showStallControls();
    virtual void closeStall();
    virtual void clearStallItems();
    virtual void refreshStall();
    virtual void openStallAsVisitor();
    virtual bool stallShownAsVisitor() const;
    virtual void addStallChatLine(const char* text, uint32_t colour);

    // The storage window (KeepPanel).
    virtual void refreshStorage();
    virtual void clearStoragePickedCell();

    // The chat log's trade advert.
    virtual void clearTradeAdvert() {}

    // The social state's selected player (0 none); SocialState's by default.
    virtual void setSelectedPlayer(int32_t actorId);
};

class Actor;

// The world the item packets change: ground items and the actors whose worn items they touch. The
// program's default reaches the actor registry and its item maps; tests install their own.
class ItemWorldLink {
public:
    virtual ~ItemWorldLink() = default;
    // An item on the ground at (x, z), an older item of the ground id replaced; hidden for `delayMs`.
    virtual void dropItem(int32_t itemId, int32_t count, int32_t groundId, float x, float z,
                          uint32_t delayMs);
    virtual void removeItem(int32_t groundId);
    // The item id lying under the ground id, 0 when there is none.
    virtual int32_t groundItem(int32_t groundId);
    virtual Actor* findActor(int32_t id, uint8_t type);

    static ItemWorldLink& current();
    // Null restores the default. The caller keeps ownership.
    static void install(ItemWorldLink* link);
};
