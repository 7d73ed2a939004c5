#pragma once
// Where every item lies on screen and what the client allows before an item request leaves.
//
// The items live in PlayerData (bag, equipment, storage) and in the lists of the shop, trade, stall
// and quest-item windows (ItemServices); this class keeps an occupancy grid for each of those places
// (a cell holds the covering slot or entry + 1, 0 when free), the one item held on the mouse, the
// rules that refuse an action with a notice code (itemrules.cpp) and the requests that send it
// (itemrequests.cpp), and the NPC the player talks to. Grids, holding, placement and the finders are
// in itemgrids.cpp.
//
// Slot numbers reach the copies and writers from server bytes (quick-slot links, replies): outside
// their ranges a copy is empty and a writer writes nothing, with one log line. Main thread only.
#include <cstdint>
#include <deque>

#include "imbrel/character/attackrules.h"
#include "imbrel/character/playerdata.h"
#include "imbrel/data/charinfo.h"
#include "imbrel/session/bagrules.h"
#include "imbrel/session/itemlinks.h"
#include "imbrel/session/itemreplylinks.h"
#include "imbrel/session/mainhandler.h"

class ItemData;
class SkillData;

// The item on the mouse: the source slot's word with its row and column, item id (0 = nothing),
// count, source slot.
struct HeldItem {
    uint8_t word[2];
    uint8_t row;
    uint8_t column;
    int32_t itemId;
    int32_t count;
    int32_t slot;
};

class ItemActionManager : public ItemHoldLink {
public:
    static constexpr int BAG_ROWS = BagRules::BAG_ROWS, BAG_COLUMNS = BagRules::BAG_COLUMNS,
                         BAG_CELLS = PlayerBagBlock::BAG_SLOTS, BAG_PAGE_ROWS = 5;
    static constexpr int SHOP_PAGES = 5, SHOP_ROWS = 10, SHOP_PAGE_CELLS = 120;
    static constexpr int TRADE_ROWS = 5, TRADE_CELLS = 40;
    static constexpr int STALL_ROWS = 8, STALL_CELLS = 64;
    static constexpr int STORAGE_ROWS = BagRules::STORAGE_ROWS, STORAGE_COLUMNS = BagRules::STORAGE_COLUMNS,
                         STORAGE_CELLS = PlayerStoreBlock::STORAGE_SLOTS;
    static constexpr int QUEST_ROWS = 5, QUEST_CELLS = 30;
    static constexpr int EQUIPMENT_PARTS = 14, NO_PART = 14;
    static constexpr int QUICK_SLOTS = PlayerBagBlock::QUICK_SLOTS;
    static constexpr int32_t MONEY_ITEM = 217000501;
    static constexpr int32_t GATHERED_ITEM = 48010000;
    static constexpr uint8_t SOURCE_PART = 0, SOURCE_BAG = 1, SOURCE_HELD = 2, SOURCE_MONEY = 255;
    static constexpr uint8_t SOURCE_STORAGE = 9;
    static constexpr int TRADE_REQUEST_SIZE = 20;
    static constexpr int VISITED_STALL_SIZE = 1040;
    static constexpr uint32_t TRADE_WAIT_MS = 8000;

    // Item kinds the rules tell apart.
    static constexpr int16_t KIND_GATHERING_TOOL = 29;
    static constexpr int16_t KIND_MAP = 32, KIND_USABLE = 1000, KIND_SKILL_BOOK = 1002, KIND_TALISMAN = 1003,
                             KIND_CHIVALRY = 1004, KIND_PET_FOOD = 1005;

    // The player's data, the game's by default.
    explicit ItemActionManager(PlayerData& player = PlayerData::instance());
    // The program's; from its first use on, the attack rules' ItemHoldLink.
    static ItemActionManager& instance();

    // The program's windows (installGameWindows installs them; null: none). setServices puts an
    // object over them (a developer's console, a test's recorder); null there goes back to the
    // program's, or without them to ScreenlessItemServices (no windows).
    void setProgramServices(ItemServices* services);
    void setServices(ItemServices* services);
    ItemServices& services() { return *services_; }
    // The reply windows: an override laid over ItemReplyWindows::current() (the program's windows once
    // installed); null takes the override away.
    void setReplyWindows(ItemReplyWindows* windows);
    ItemReplyWindows& replyWindows() { return replyWindows_ ? *replyWindows_ : ItemReplyWindows::current(); }

    // No NPC, nothing held, the trade request, the visited stall, the lifted flags and the relink flag
    // zeroed. The grids stay.
    void reset();

    // The main game starts: the trial bag and storage grids rebuilt, and an item the player's held
    // copy still names (lifted from the bag when the world was left) held again from slot 0.
    void setupForMainGame();

    // ---- Grids (itemgrids.cpp) ----
    void clearBagGrid();
    void clearTrialBagGrid();
    void clearShopGrid();
    void clearPcTradeGrids();
    void clearStallGrid();
    void clearStorageGrid();
    void clearQuestItemGrid();
    void buildBagGrid();
    void buildTrialBagGrid();
    void buildStorageGrid();
    void buildStallGrid();
    void buildPcTradeGrids();
    void buildQuestItemGrid();
    void removeFromTrialBagGrid(uint8_t value);
    void removeFromStallGrid(uint8_t value);
    void removeFromStorageGrid(uint8_t value);
    void removeFromPcTradeOwnGrid(uint8_t value);
    void removeFromPcTradePartnerGrid(uint8_t value);
    // Cell readers: 0 outside the grid.
    uint8_t bagCell(int cell) const;
    uint8_t trialBagCell(int cell) const;
    uint8_t shopCell(int cell) const;
    uint8_t pcTradeOwnCell(int row, int column) const;
    uint8_t pcTradePartnerCell(int row, int column) const;
    uint8_t stallCell(int row, int column) const;
    uint8_t questItemCell(int row, int column) const;
    uint8_t storageCell(int row, int column) const;

    // ---- Slot copies ----
    ItemSlot inventorySlot(int slot) const;
    ItemSlot equipmentSlot(int part) const;
    ItemSlot storageSlot(int slot) const;
    ItemSlot heldItemCopy() const { return player_.heldItem; }
    const PlayerData& player() const { return player_; }
    StallEntry stallEntry(int entry);
    TradeOffer ownOffer(int entry);

    // ---- The held item ----
    void holdBagItem(const uint8_t (&word)[4], int32_t itemId, int32_t count, int32_t slot, bool fromBag);
    void holdShopItem(const uint8_t (&word)[4], int32_t itemId, int32_t count, int32_t slot, bool flag);
    void holdStorageItem(const uint8_t (&word)[4], int32_t itemId, int32_t count, int32_t slot, bool flag);
    void holdStallItem(const uint8_t (&word)[4], int32_t itemId, int32_t count, int32_t slot, bool flag);
    void holdPcTradeItem(const uint8_t (&word)[4], int32_t itemId, int32_t count, int32_t slot, bool own,
                         bool partner);
    void clearHeldBagItem();
    void clearHeldShopItem();
    void clearHeldStorageItem();
    void clearHeldPcTradeItem();
    void clearHeldStallItem();
    bool isHoldingItem() const override { return held_.itemId != 0; }
    // The hand holds an item that lies in no slot (one a swap or a product put there): the only copy.
    bool looseInHand() const { return liftedBag_ && held_.itemId != 0; }
    bool isHeldFromBag() const { return liftedBag_; }
    bool requestPending() const override;
    const HeldItem& heldItem() const { return held_; }

    // ---- Placement: true when refused (the notice shown, or silently where said) ----
    // Not -1: the code. `cell` is the occupant under the footprint (slot + 1), 0 when free.
    int bagPlacementTest(int row, int column, int32_t itemId, int32_t count, uint8_t& cell) const;
    int storagePlacementTest(int row, int column, int32_t itemId, int32_t count, uint8_t& cell) const;
    int pcTradePlacementTest(int row, int column, int32_t itemId, uint8_t& cell) const;
    int stallPlacementTest(int row, int column, int32_t itemId, uint8_t& cell) const;
    // Mode 0 or 1 as the inventory gives it; any other mode without a lifted-from flag is refused
    // silently (target -1), so no caller acts on a target nobody wrote.
    bool placeHeldInBag(int mode, int row, int column, int& target, uint8_t& cell);
    bool placeHeldInStorage(int sourceKind, int row, int column, int& target, uint8_t& cell);
    bool placeHeldInPcTrade(int row, int column, int& entry, uint8_t& cell);
    bool placeHeldInStall(int row, int column, int& entry, uint8_t& cell);

    // ---- Free places ----
    bool findFreeBagPlace(int32_t itemId, int& slot, int& row, int& column) const;
    bool findStackSlot(int32_t itemId, int32_t amount, int& slot, int& row, int& column) const;
    bool findShopPlace(ItemSlot& entry, int page, uint8_t value);
    // Page 0-4, -1 for an item missing from the table.
    static int shopTabForItem(int32_t itemId);
    bool planPcTradeReceipt();
    int firstFreeInventorySlot() const;
    int firstFreeStorageSlot() const;
    int firstFreeOwnOffer();
    int firstFreeStallEntry();
    int freeInventorySlots() const;
    int countPcTradePartnerItems();
    int countPcTradeOwnItems();
    // kind 0 the trade, 1 the stall, 2 both; `side` the own entries' flag; n = bag slot + 1.
    bool isSlotOffered(int kind, uint8_t side, int n);

    // ---- Slot writers (the reply operations) ----
    void writeInventorySlot(int slot, const ItemSlot& value);
    void setInventoryPlace(int slot, uint8_t row, uint8_t column);
    void addInventoryCount(int slot, int32_t amount);
    // The new count; 0 for a slot out of range.
    int32_t subtractInventoryCount(int slot, int32_t amount);
    void setInventoryCount(int slot, int32_t count);
    void clearInventorySlot(int slot);
    // The item id, in the player data's record and in the own actor's.
    void writeEquipment(int part, const ItemSlot& value);
    void clearEquipment(int part);
    void writeStorageSlot(int slot, const ItemSlot& value);
    void clearStorageSlot(int slot);
    void setStoragePlace(int slot, uint8_t row, uint8_t column);
    void addStorageCount(int slot, int32_t amount);
    void copyInventoryToStorage(int bagSlot, int storageSlot);
    void clearStallEntry(int entry);
    int32_t subtractStallCount(int entry, int32_t amount);
    void clearOwnOffer(int entry);
    void clearPartnerOffer(int entry);

    // ---- Rules (itemrules.cpp): -1 allowed, else the notice code ----
    int checkItemRequirements(int32_t itemId) const;
    int checkEquip(int32_t source, int slot, int part) const;
    int checkUseItem(int32_t source, int slot) const;
    int checkQuickSlot(int kind, int value, int slot) const;
    int checkBuy(int entry, int32_t count);
    int checkDrop(int source, int slot, int32_t amount) const;
    int checkDestroy(int source, int slot) const;
    int checkPcTradePut(int sourceKind, int slot, int32_t money);
    int checkPcTradeConfirm(int flag);
    int checkStorageDeposit() const;
    int checkStallBuy(const uint8_t* record);
    int checkJobJoin() const;
    static int checkUpgrade() { return -1; }
    static int checkStall() { return -1; }

    // ---- Requests (itemrequests.cpp): true when refused, else what the send reported ----
    bool requestEquip(uint8_t source, uint8_t slot, uint8_t part);
    bool requestMoveItem(uint8_t kind, uint8_t source, uint8_t target, uint8_t row, uint8_t column,
                         int32_t count);
    bool requestBuy(int32_t npcId, uint8_t entry, uint8_t target, uint8_t row, uint8_t column, int32_t count);
    bool requestSell(int32_t npcId, uint8_t source, uint8_t slot, int32_t count);
    bool requestPickUp(const PickUpRecord& record);
    bool requestDrop(uint8_t source, uint8_t slot, int32_t amount);
    bool requestDestroy(uint8_t source, uint8_t slot);
    bool requestQuickSlot(uint8_t kind, uint8_t value, uint8_t slot, bool skipCheck);
    // Ignored (true) while a quick-slot relink is pending.
    bool requestUseItem(uint8_t source, uint8_t slot);
    // kind 2 ask, 1 accept, 0 refuse.
    bool requestPcTrade(uint8_t kind, int32_t actorId);
    // `page` goes into byte 14: the own entry the window chose, 0 for money.
    bool requestPcTradePut(uint8_t source, uint8_t slot, int32_t count, int32_t money, uint8_t row,
                           uint8_t column, uint8_t page);
    bool requestPcTradeConfirm(uint8_t accept);
    bool requestProduce(const uint8_t (&record)[12]);
    bool requestUpgrade(const uint8_t (&record)[12]);
    bool requestOpenStall(const uint8_t (&record)[32]);
    bool requestVisitStall(int32_t sellerId);
    bool requestStallRegister(const uint8_t (&record)[12]);
    bool requestStallBuy(int32_t sellerId, uint8_t entry, uint8_t target, uint8_t row, uint8_t column,
                         int32_t count);
    bool requestStorageWithdraw(uint8_t slot, uint8_t target, uint8_t row, uint8_t column);
    bool requestStorageDeposit(uint8_t source, uint8_t slot, uint8_t target, uint8_t row, uint8_t column);
    bool requestStorageMove(uint8_t slot, uint8_t row, uint8_t column, uint8_t target, uint8_t targetRow,
                            uint8_t targetColumn);
    // The record's bytes 6 to 8 get the bag place of the gathered item.
    bool requestGather(uint8_t (&record)[12]);

    // ---- Replies (itemreplies.cpp, itemmoves.cpp, tradereplies.cpp; effects in itemeffects.cpp) ----
    // Each takes the reply's whole fixed record (itemreplylayout.h) as its handler read it, changes
    // the player's data as the server did, settles the grids and frees the pending request. An index
    // outside its array is dropped with one log line and frees the pending request too; an item
    // missing from the table ends the operation with the request still pending. A reply that does
    // not fit what the client holds (a move, deposit, withdrawal or equip from an empty slot or an
    // empty hand, a free place whose target slot holds another item, a trade reply with no trade
    // running, an item id missing from the table or a count outside 1 to 20 in a record the reply
    // hands over, a count past the item's own limit (20 for a stacking item, 1 for any other) or a
    // stack grown past it, a place another slot's item covers or a footprint off the grid (the rest of
    // a split stack still covers its own place), an item lifted into a hand that holds a loose item)
    // is dropped the same way, before it changes anything; money below 0 is not taken (the money stays
    // as it was). The rules themselves are BagRules'.
    void onBuyReply(const uint8_t* reply);
    void onSellReply(const uint8_t* reply);
    void onEquipReply(const uint8_t* reply);
    void onMoveItemReply(const uint8_t* reply);
    void onDropReply(const uint8_t* reply);
    void onDestroyReply(const uint8_t* reply);
    void onQuickSlotReply(const uint8_t* reply);
    void onUseItemReply(const uint8_t* reply);
    // The pick-up layout (4/15); the trade completion builds one per received item. takePickUpReply
    // answers true when the reply was carried out, false when it was dropped.
    void onPickUpReply(const uint8_t* reply) { takePickUpReply(reply); }
    bool takePickUpReply(const uint8_t* reply);
    // A gathering reply answers a gathering asked for, the one naming its place (else the oldest
    // waiting); a count goes onto a stack only up to its limit.
    void onGatherReply(const uint8_t* reply);
    // The server refused the gathering or the upgrade: no reply answers it any more.
    void forgetGathering() {
        if (!gathering_.empty()) gathering_.pop_front();
    }
    void forgetUpgrade() {
        if (!upgrading_.empty()) upgrading_.pop_front();
    }
    // The product is the one the production asked for: its product table entry's item, in 1 to 20
    // pieces. Any other reply (none asked, a product the table lacks, another item) is dropped whole.
    void onProduceReply(const uint8_t* reply);
    // The server refused the production: no product answers it any more.
    void forgetProduction() { producing_ = 0; }
    // Carried out only for the upgrade asked for: the slot still holds the item asked to upgrade and the
    // material slot (or the hand) the material.
    void onUpgradeReply(const uint8_t* reply);
    // An upgrade unanswered for more than the notifier's release time is given up on the client's
    // side: the material the hand lifted from the bag goes back to its slot and the pick ends. Its
    // reply still answers it if it comes late. The in-game screen runs this with the release.
    void releaseLapsedUpgrades(uint32_t now);
    // The skill's consumed required items leave the bag slots the skill action named.
    void consumeSkillItems(const SkillData& skill, uint8_t slot1, uint8_t slot2);
    void showBuffNotice(int16_t kind);
    // Item effects.
    void applyPotion(int32_t itemId);
    void feedPet(int32_t itemId);
    void resetStats(int32_t itemId);
    void resetSkills(int32_t itemId);
    void warpByItem(int32_t itemId);
    void learnFromBook(int32_t itemId);
    void announceMoney(int32_t copper);
    // The money a reply states, the whole of it (not a gain); a negative amount is logged and the
    // money stays.
    void takeReplyMoney(const char* what, int32_t money);
    // Moves the slot's item links to the lowest other slot holding the same item (true: the link
    // request was sent and the relink flag is set).
    bool relinkQuickSlot(int slot);
    // Player trade, stalls, storage (tradereplies.cpp).
    void onPcTradeRequestReply(const uint8_t* reply);
    void onPcTradePutReply(const uint8_t* reply);
    // The 24-byte head; the received items are the handler's, read only when this answers true (the
    // state belonged to a running trade).
    bool onPcTradeStateReply(const uint8_t* reply);
    // The items a completion hands over, checked before it changes anything: true when each record
    // is one of the partner's offers (the same item, as many pieces), no offer listed twice and none
    // left out. Otherwise the completion is dropped with one log line and answers its request.
    bool tradeReceiptFits(const ItemSlot* received, int count);
    // From the start reply (kind 3) until the trade ends.
    bool tradeRunning() const { return tradeRunning_; }
    void endPcTrade();
    void onOpenStallReply(const uint8_t* reply, const char* title);
    void onStallContentsReply(const uint8_t* reply);
    void onStallRegisterReply(const uint8_t* reply);
    void onStallTradeReply(const uint8_t* reply);
    void onStallItemReply(const uint8_t* reply);
    void onStorageDepositReply(const uint8_t* reply);
    void onStorageWithdrawReply(const uint8_t* reply);
    void onStorageMoveReply(const uint8_t* reply);
    // The first cell of the item's footprint at (row, column) that holds a slot (its slot + 1), 0 when
    // all are free; cells past the grid's edge count as free. `ignore` (slot + 1) is not counted.
    uint8_t trialBagOccupant(int row, int column, int32_t itemId, uint8_t ignore = 0) const;
    uint8_t storageOccupant(int row, int column, int32_t itemId, uint8_t ignore = 0) const;

    // ---- The current NPC (itemrequests.cpp) ----
    void openNpc(const CharInfo& info, uint8_t flag, int32_t actorId);
    int32_t currentNpcActorId() const { return npcActorId_; }
    // The NPC table id kept in the current NPC's record (int32 at 48); 0 with none.
    int32_t currentNpcTableId() const { return RecordBytes::i32(npc_.data(), CharInfo::CLASS); }
    uint8_t currentNpcKind() const { return npc_.alignment(); }
    uint8_t currentNpcFlag() const { return npcFlag_; }

    // ---- What the replies and windows keep here ----
    uint8_t* tradeRequest() { return tradeRequest_; }
    uint8_t* visitedStall() { return visitedStall_; }
    // The seller of the last stall contents (int32 at 12 of the copy).
    int32_t visitedStallSeller() const;
    bool relinkPending() const { return relinkPending_; }
    void setRelinkPending(bool pending) { relinkPending_ = pending; }
    // The six lifted-from flags.
    bool liftedFromShop() const { return liftedShop_; }
    bool liftedFromOwnTrade() const { return liftedOwnTrade_; }
    bool liftedFromPartnerTrade() const { return liftedPartnerTrade_; }
    bool liftedFromStorage() const { return liftedStorage_; }
    bool liftedFromStall() const { return liftedStall_; }

private:
    const ItemData* heldRecord() const;
    const ItemSlot* bagSlot(int slot) const;
    ItemSlot* bagSlot(int slot);
    int32_t itemOfSource(int32_t source, int slot) const;
    // The pieces a source holds: a bag slot's or the hand's count, 1 for a part.
    int32_t piecesOfSource(int32_t source, int slot) const;
    void fillHeld(const uint8_t (&word)[4], int32_t itemId, int32_t count, int32_t slot);
    void dropHeld();
    bool notice(int code, bool asPopup = false);
    // The pending flag: true when a request already waits.
    bool beginRequest();
    bool tradeOrStallShown() const;
    bool tradeAcceptedShown() const;
    bool inDuel() const;
    int requirementStats(const ItemData& item) const;
    int skillBookRule(const ItemData& item) const;
    bool equipmentWorn() const;
    // A move into the bag as its reply names it: source slot or part, target slot, place, count.
    struct BagMove {
        int source, target, row, column;
        int32_t count;
    };
    // The move reply by its source (itemmoves.cpp).
    void movePartIntoBag(const BagMove& move);
    void moveWithinBag(const BagMove& move);
    void moveHeldIntoBag(const BagMove& move);
    // Reply steps.
    void settle();
    void release();
    // The slot's item links dropped (cleared in the player's data, the bar refreshed).
    void dropItemLinks(int slot);
    void emptyBagSlot(int slot);
    // A swap: the slot's previous record rides on the mouse, lifted from the bag (held slot 0).
    void liftIntoHand(const ItemSlot& previous);
    void holdLoose(const ItemSlot& previous);
    bool mergesInto(int slot, int32_t itemId, int32_t count) const;
    bool replyIndexBad(const char* what, int value, int count);
    // Drops a reply that does not fit what the client holds: one log line saying why (printf-style),
    // and the request it answers ends. Always true.
    bool replyDropped(const char* why, ...) __attribute__((format(printf, 2, 3)));
    // True (the reply dropped) unless the item is in the item table and the count fits it
    // (BagRules::countFits).
    bool replySlotBad(const char* what, int32_t itemId, int32_t count);
    // True (the reply dropped) unless the bag slot holds a stacking item with room for `count` more.
    bool stackUnfit(const char* what, int slot, int32_t count);
    // True (the reply dropped) when the footprint of `itemId` at (row, column) leaves the bag's (or the
    // storage's) grid or covers a cell of another slot's item than `target` and `ignore`.
    bool placeCovered(const char* what, bool storage, int target, int row, int column, int32_t itemId,
                      int ignore = -1);
    // True (the reply dropped) when the reply would lift an item into a hand that holds a loose item.
    bool handTaken(const char* what);
    // The hand lets go of a copy lifted in a window (the bag's, or through `clear` the shop's, the
    // stall's or the storage's); a loose item stays.
    void releaseLiftedCopy();
    void releaseWindowCopy(void (ItemActionManager::*clear)());
    // A reply's 12-byte slot record.
    static ItemSlot replySlotRecord(const uint8_t* p);
    // A sold or dropped bag slot loses `amount` of a stack, or all of it; a held item is let go.
    void giveUpFromSource(uint8_t kind, int slot, int32_t amount);
    // True (the reply dropped) when a sale or drop names an empty bag slot or an empty hand, or a part
    // of a stack below 1 piece.
    bool sourceGoneOrCountBad(const char* what, uint8_t kind, int slot, int32_t amount);
    // True (the reply dropped) when a count goes onto a bag cell (slot + 1) of another item, or a
    // record into a taken slot at a free place (cell 0).
    bool bagPlaceUnfit(const char* what, uint8_t cell, int slot, int32_t itemId);
    void useUpOne(int slot);
    void useUpHeld();
    void applyUseEffect(const ItemData& item, bool fromBag, int slot);
    // `inHand`: the hand still holds the bag material's lifted copy (not after the release gave it back).
    void useUpMaterial(int kind, int slot, bool inHand = true);
    void dropHeldFromReply();

    PlayerData& player_;
    ItemServices* services_;
    ItemServices* programServices_ = nullptr;
    ItemServices* servicesOverride_ = nullptr;
    ItemReplyWindows* replyWindows_ = nullptr;
    uint8_t tradeRequest_[TRADE_REQUEST_SIZE]{};
    uint8_t visitedStall_[VISITED_STALL_SIZE]{};
    // A copy: the NPC's actor (and its record) can be deleted while it stays current.
    CharInfo npc_;
    int32_t npcActorId_ = -1;
    uint8_t npcFlag_ = 0;
    uint8_t bag_[BAG_CELLS]{};
    uint8_t trialBag_[BAG_CELLS]{};
    uint8_t shop_[SHOP_PAGES][SHOP_PAGE_CELLS]{};
    uint8_t ownTrade_[TRADE_CELLS]{};
    uint8_t partnerTrade_[TRADE_CELLS]{};
    uint8_t stall_[STALL_CELLS]{};
    uint8_t storage_[STORAGE_CELLS]{};
    uint8_t questItems_[QUEST_CELLS]{};
    HeldItem held_{};
    bool liftedBag_ = false, liftedShop_ = false, liftedOwnTrade_ = false, liftedPartnerTrade_ = false;
    bool liftedStorage_ = false, liftedStall_ = false;
    bool relinkPending_ = false;
    bool tradeRunning_ = false;
    // The product id of the production request sent last, 0 once its reply came.
    int32_t producing_ = 0;
    // The gathering requests not yet answered, oldest first: the bag place each named. A reply lapsed
    // by the release still answers its own request when it comes, as the server answers in order.
    struct GatherRequest {
        uint8_t slot = 0, row = 0, column = 0;
    };
    static constexpr size_t GATHERINGS_WAITING = 8;
    std::deque<GatherRequest> gathering_;
    // The upgrade requests not yet answered, oldest first: the item to upgrade and the material, as
    // they lay when each left. A reply lapsed by the 15-second release still answers its own request
    // when it comes, so a request sent after it waits behind it; the server answers in order.
    struct UpgradeRequest {
        bool asked = false;
        uint8_t target = 0, materialKind = 0, materialSlot = 0;
        int32_t targetItem = 0, materialItem = 0;
        // When it left, and whether its material was given back at the release.
        uint32_t sentAt = 0;
        bool lapsed = false;
    };
    static constexpr size_t UPGRADES_WAITING = 8;
    std::deque<UpgradeRequest> upgrading_;
    // The upgrade ends without one: the hand lets go of the material it lifted from the bag.
    void putBackUpgradeMaterial(const UpgradeRequest& asked);
};

// Moves the local player to (x, z) of a map: the world around is rebuilt there (terrain, no other
// actors, fresh ground-item cells), the own actor stands idle at the point with the warp effect.
// Talismans and the quest window use it.
void warpPlayer(PlayerData& player, int32_t mapId, float x, float z);
void warpPlayer(int32_t mapId, float x, float z);
