#pragma once
// What the item rules read and drive outside themselves: the windows that keep the shop, trade,
// stall and quest-item lists (inventory, NPC shop, storage, player trade, stall, quest items, world
// map, the NPC menus), the social state's duel, the quest window's NPC step and the skill-use
// controller's target. The program's answers are WindowItemServices (imbrel/windows/
// windowitemservices.h), which reaches the in-game screen's windows while it is built and which
// installGameWindows installs; until then, and in tests that install nothing, the item rules ask
// ScreenlessItemServices (imbrel/session/screenlessitemservices.h): no lists (null), no window shown,
// so the rules see empty windows and refuse nothing on their account. Both read the duel, the skill
// target and the own actor from what exists.
#include <cstdint>
#include <type_traits>

#include "imbrel/character/playerdata.h"

class CharInfo;

// One side's offer entry of the player-trade window: the source slot's word with its row and column,
// item id (0 = free), count, the entry flag (1 an item), the source bag slot (for a partner entry the
// bag slot the item will go to) and the place in the 5 x 8 offer grid.
struct TradeOffer {
    ItemSlot slot;
    uint8_t flag;
    uint8_t bagSlot;
    uint8_t gridRow;
    uint8_t gridColumn;
};
static_assert(sizeof(TradeOffer) == 16 && std::is_trivially_copyable_v<TradeOffer>);

// One stall entry: the item slot (row and column in the 8 x 8 stall grid), the seller's bag slot,
// the unit price in copper.
struct StallEntry {
    ItemSlot slot;
    uint8_t sellerBagSlot;
    uint8_t spare[3];
    int32_t price;
};
static_assert(sizeof(StallEntry) == 20 && std::is_trivially_copyable_v<StallEntry>);

enum class NpcWindow { FUNCTION_MENU, TALK, TEACHER, STORAGE_KEEPER, QUEST_NPC };

class ItemServices {
public:
    static constexpr int SHOP_ENTRIES = 60;
    static constexpr int TRADE_ENTRIES = 40;
    static constexpr int STALL_ENTRIES = 64;
    static constexpr int QUEST_ITEM_ENTRIES = 30;
    static constexpr int TRADE_OWN = 0, TRADE_PARTNER = 1;

    virtual ~ItemServices() = default;

    // The inventory window: the held item's model at the cursor, its upgrade pick (an item of the
    // inventory picked for an upgrade: most item requests wait until it ends), the quick-slot bar's
    // selected skill (the skill id last used from the bar, 0 none). Without the screen: no model, no
    // pick, no skill.
    virtual void setHeldItem3D(int32_t itemId) = 0;
    virtual void clearHeldItem3D() = 0;
    virtual bool upgradePick() const = 0;
    // Clears the upgrade pick and resets its marker animation.
    virtual void clearUpgradePick() = 0;
    virtual int32_t selectedQuickSkill() const = 0;

    // The in-game screen's shop, trade, stall and storage windows are built (a developer's console
    // passes its calls on to them then).
    virtual bool itemWindowsBuilt() const = 0;
    // The NPC shop: its 60 sale entries (null when there is no window), the shown tab, reward mode.
    virtual ItemSlot* shopEntries() = 0;
    // The current NPC's shop opens beside the inventory, as its menu's shop button opens it.
    virtual void openShop() = 0;
    virtual int shopTab() const = 0;
    virtual bool shopRewardMode() const = 0;

    // The player-trade window: shown, either side accepted, the 40 entries of a side.
    virtual bool tradeShown() const = 0;
    virtual bool tradeAccepted() const = 0;
    virtual TradeOffer* tradeOffers(int side) = 0;

    // The stall window: shown, its stall open, its 64 entries.
    virtual bool stallShown() const = 0;
    virtual bool stallOpen() const = 0;
    virtual StallEntry* stallEntries() = 0;

    // The quest-item window's 30 entries (null without the in-game screen).
    virtual ItemSlot* questItems() = 0;

    // The NPC windows of the in-game screen while it is built: a menu shows or hides; the
    // conversation shows emptied and filled for the current NPC.
    virtual void showNpcWindow(NpcWindow window) = 0;
    virtual void hideNpcWindow(NpcWindow window) = 0;
    // The quest window takes the NPC over (a quest step at this NPC): nothing else opens. The quest
    // journal decides; no screen: false.
    virtual bool tryNpcQuestStep() = 0;

    // A map item's use runs its reply at once: the world map opens centred on the player.
    virtual void openWorldMap() = 0;

    // The social state (SocialState): a duel runs, and of which kind (-1 outside one).
    virtual bool isInDuel() const = 0;
    virtual int duelKind() const = 0;

    // The skill-use controller's target (type 2 a monster) and that monster's capture state; false
    // when the monster is not found.
    virtual int32_t targetId() const = 0;
    virtual uint8_t targetType() const = 0;
    virtual bool targetCaptureState(uint8_t& state) const = 0;
    // The local player's own actor: its id and its record (null without one).
    virtual int32_t ownActorId() const = 0;
    virtual CharInfo* ownActorInfo() = 0;
};
