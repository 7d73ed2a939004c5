#pragma once
// What the item replies drive outside the item rules: the in-game windows (inventory, status, skill,
// shop, trade, stall, storage, production, upgrade, message and menu windows), the quick-slot bar's
// emote pick and lightness marker, and the social state's selected player. The program's answers are
// WindowItemReplies (imbrel/windows/windowitemreplies.h), which start-up installs: each call reaches
// its window while the in-game screen is built and does nothing otherwise. Before that, and in tests
// that install nothing, ScreenlessItemReplies (imbrel/session/screenlessitemreplies.h) answers: no
// window is reached and every query answers "not shown", so the replies change the player's data,
// the grids and the held item and leave the screens alone.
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
    virtual void clearPickedCell() = 0;
    virtual void refreshBagPage() = 0;
    virtual void refreshEquipmentPage() = 0;
    virtual void openInventory() = 0;
    virtual void closeInventory() = 0;
    virtual void removePartModel(int part) = 0;
    virtual void showPartModel(int part) = 0;
    virtual void createPreviewActor() = 0;
    virtual void selectPreviewPair(PreviewPair pair, int which) = 0;
    // The two-step weapon swap: set while its first step waits.
    virtual bool weaponSwapPending() const = 0;
    virtual void clearWeaponSwap() = 0;
    // The held item goes back where it came from.
    virtual void returnHeldItem() = 0;
    virtual void hideCellMarks() = 0;

    // The status window (imbrel/windows/statuswindowlinks.cpp): its texts again, points put cleared;
    // closed where it shows.
    virtual void refreshStatus() = 0;
    virtual void closeStatus() = 0;
    // The skill window (imbrel/windows/skillwindowlinks.cpp): opened, closed where shown, rebuilt;
    // after a skill book the entry of the learned skill at `index` (its group's for kinds 0, 6, 7,
    // 11 and 18, its own button for the others), or the general tree of the skill's button; the pick
    // for the quick-slot bar ends with its icon at the cursor.
    virtual void openSkillWindow() = 0;
    virtual void closeSkillWindow() = 0;
    virtual void rebuildSkillWindow() = 0;
    virtual void showLearnedSkill(int index) = 0;
    virtual void refreshSkillTab(int32_t skillId) = 0;
    virtual void updateSkillButton(int index) = 0;
    virtual void endSkillPick() = 0;
    // The emote pick ends through the quick-slot bar.
    virtual void endEmotePick() = 0;
    // The lightness marker over the quick-slot bar.
    virtual void hideLightnessMarker() = 0;

    // The NPC shop (TradePanel): its held item and the window.
    virtual void releaseShopHeldItem() = 0;
    virtual void closeShop() = 0;

    // Dialogs: the msginfo dialog of an id, the message window (two lines, one button).
    virtual void showMessageInfo(int id) = 0;
    virtual void showMessage(const char* line1, const char* line2) = 0;

    // Production and upgrade windows. The production window's 24 material entries hold their bag
    // slot + 1 (0 none); null without a window.
    virtual const uint8_t* produceMaterials() const = 0;
    virtual void closeProduce() = 0;
    // The production window opened (nothing in the game opens it but a developer's console line).
    virtual void openProduce() = 0;
    virtual void closeItemConfirm() = 0;
    virtual void clearUpgradeLines() = 0;
    // `which` 1 the item before the upgrade, 0 the new one.
    virtual void setUpgradeItem(int32_t itemId, int which) = 0;
    virtual void openUpgrade() = 0;

    // The player trade (PcTradePanel) and the windows around it.
    virtual void openTrade() = 0;
    virtual void closeTrade() = 0;
    virtual void resetTrade() = 0;
    virtual void clearTradeItems() = 0;
    virtual void refreshTrade() = 0;
    virtual void setTradeNames(const char* partner, const char* own) = 0;
    virtual void setTradeMoney(int side, int32_t copper) = 0;
    virtual void setOwnMoneyOffered(bool offered) = 0;
    virtual void setTradeAccepted(int side, bool accepted) = 0;
    virtual void showTradeRequest(const char* text) = 0;
    virtual void hideTradeRequest() = 0;
    // A hidden request notice no longer answers its request with "no" when its time runs out.
    virtual void hideNoticePopup() = 0;
    virtual void hidePlayerMenu() = 0;
    virtual void hideFriendWindow() = 0;

    // The stall window (StallKeeperPanel) and the stall-title dialog.
    virtual void hideStallTitleDialog() = 0;
    virtual void setStallTitle(const char* title) = 0;
    virtual void setStallOwner(const char* name) = 0;
    virtual void setOwnStall(bool own) = 0;
    virtual void showStallControls() = 0;
    virtual void closeStall() = 0;
    virtual void clearStallItems() = 0;
    virtual void refreshStall() = 0;
    virtual void openStallAsVisitor() = 0;
    virtual bool stallShownAsVisitor() const = 0;
    virtual void addStallChatLine(const char* text, uint32_t colour) = 0;

    // The storage window (KeepPanel).
    virtual void refreshStorage() = 0;
    virtual void clearStoragePickedCell() = 0;

    // No part of the client reads the chat log's trade advert: clearing it changes nothing.
    virtual void clearTradeAdvert() {}

    // The social state's selected player (0 none).
    virtual void setSelectedPlayer(int32_t actorId) = 0;

    // The installed implementation (the program's windows once start-up installed them), else the
    // screenless one. ItemActionManager::setReplyWindows lays an override over it.
    static ItemReplyWindows& current();
    // Null restores the screenless one. The caller keeps ownership.
    static void install(ItemReplyWindows* windows);
};

class Actor;

// The world the item packets change: ground items and the actors whose worn items they touch.
class ItemWorldLink {
public:
    virtual ~ItemWorldLink() = default;
    // An item on the ground at (x, z), an older item of the ground id replaced; hidden for `delayMs`.
    virtual void dropItem(int32_t itemId, int32_t count, int32_t groundId, float x, float z,
                          uint32_t delayMs) = 0;
    virtual void removeItem(int32_t groundId) = 0;
    // The item id lying under the ground id, 0 when there is none.
    virtual int32_t groundItem(int32_t groundId) = 0;
    virtual Actor* findActor(int32_t id, uint8_t type) = 0;

    // The installed link, else the program's ActorRegistryItemWorld.
    static ItemWorldLink& current();
    // Null restores the program's. The caller keeps ownership.
    static void install(ItemWorldLink* link);
};

// The program's world: the actor registry, its item map and the ground-item table
// (imbrel/session/itempackets.cpp).
class ActorRegistryItemWorld final : public ItemWorldLink {
public:
    void dropItem(int32_t itemId, int32_t count, int32_t groundId, float x, float z,
                  uint32_t delayMs) override;
    void removeItem(int32_t groundId) override;
    int32_t groundItem(int32_t groundId) override;
    Actor* findActor(int32_t id, uint8_t type) override;
};
