// The item requests: each runs its blocking checks and its rule, shows the first refusal, takes the
// pending flag and hands its record to the game connection. A request whose send the network refused
// keeps the flag until the in-game screen's 15-second release, as any unanswered request does.
#include <cstring>

#include "imbrel/character/actor.h"
#include "imbrel/data/item.h"
#include "imbrel/data/recordbytes.h"
#include "imbrel/session/hudlinks.h"
#include "imbrel/session/itemactions.h"
#include "imbrel/session/messagenotifier.h"
#include "imbrel/session/nethandler.h"

namespace {

Member& itemSender() {
    return NetHandler::instance();
}

// Takes no record size, so the offset must leave four bytes: at 8 in a 12-byte record the write
// ends on the last byte, 11.
void putRecordI32(uint8_t* record, size_t at, int32_t value) {
    RecordBytes::putI32(record, at, value);
}

}  // namespace

// A true result tells the caller to stop without sending. It has to be the last guard of a
// request: a notice shown after the flag was taken would leave it set with no reply on its way to
// free it.
bool ItemActionManager::beginRequest() {
    return MessageNotifier::instance().tryBeginRequest();
}

// The pattern the other requests follow: true from a guard means that nothing was sent, and past
// the guards the result is the send's own. A -1 from checkEquip() has to come back from notice()
// as false, or no valid request would get past the first line.
bool ItemActionManager::requestEquip(uint8_t source, uint8_t slot, uint8_t part) {
    if (notice(checkEquip(source, slot, part))) return true;
    if (beginRequest()) return true;
    const uint8_t record[3] = {source, slot, part};
    return itemSender().sendEquip(record);
}

bool ItemActionManager::requestMoveItem(uint8_t kind, uint8_t source, uint8_t target, uint8_t row,
                                        uint8_t column, int32_t count) {
    if (tradeOrStallShown()) return notice(719);
    if (services_->upgradePick()) return notice(406);
    if (beginRequest()) return true;
    // Bytes 5 to 7 are not named and so start as zero; the count begins at 8, as in the buy, sell
    // and pick-up records.
    uint8_t record[12] = {kind, source, target, row, column};
    putRecordI32(record, 8, count);
    return itemSender().sendMoveItem(record);
}

bool ItemActionManager::requestBuy(int32_t npcId, uint8_t entry, uint8_t target, uint8_t row, uint8_t column,
                                   int32_t count) {
    if (notice(checkBuy(entry, count))) return true;
    if (beginRequest()) return true;
    uint8_t record[12] = {};
    putRecordI32(record, 0, npcId);
    record[4] = entry;
    record[5] = target;
    record[6] = row;
    record[7] = column;
    putRecordI32(record, 8, count);
    return itemSender().sendBuy(record);
}

bool ItemActionManager::requestSell(int32_t npcId, uint8_t source, uint8_t slot, int32_t count) {
    if (services_->upgradePick()) return notice(406);
    if (beginRequest()) return true;
    uint8_t record[12] = {};
    putRecordI32(record, 0, npcId);
    record[4] = source;
    record[5] = slot;
    putRecordI32(record, 8, count);
    return itemSender().sendSell(record);
}

bool ItemActionManager::requestPickUp(const PickUpRecord& pickUp) {
    if (tradeOrStallShown()) return notice(719);
    if (services_->upgradePick()) return notice(406);
    if (beginRequest()) return true;
    // Byte 7 lies between the column and the count and goes out as 0.
    uint8_t record[12] = {};
    putRecordI32(record, 0, pickUp.groundId);
    record[4] = pickUp.slot;
    record[5] = pickUp.row;
    record[6] = pickUp.column;
    putRecordI32(record, 8, pickUp.count);
    return itemSender().sendPickUp(record);
}

bool ItemActionManager::requestDrop(uint8_t source, uint8_t slot, int32_t amount) {
    // Asked before checkDrop(), so with a trade open the player reads 719 even if the item could
    // not be dropped or the money is short.
    if (tradeOrStallShown()) return notice(719);
    if (notice(checkDrop(source, slot, amount))) return true;
    if (beginRequest()) return true;
    uint8_t record[8] = {source, slot};
    putRecordI32(record, 4, amount);
    return itemSender().sendDrop(record);
}

bool ItemActionManager::requestDestroy(uint8_t source, uint8_t slot) {
    if (tradeOrStallShown()) return notice(719);
    if (notice(checkDestroy(source, slot))) return true;
    if (beginRequest()) return true;
    const uint8_t record[2] = {source, slot};
    return itemSender().sendDestroy(record);
}

// skipCheck leaves out checkQuickSlot() alone; the trade and stall refusals still apply, and so
// does the pending flag for kinds other than 0 and 1.
bool ItemActionManager::requestQuickSlot(uint8_t kind, uint8_t value, uint8_t slot, bool skipCheck) {
    if (services_->tradeShown()) return notice(719);
    if (services_->stallShown()) return notice(139);
    if (!skipCheck && notice(checkQuickSlot(kind, value, slot))) return true;
    // An item link (and clearing a slot) is answered by nothing the player waits for.
    if (kind != 0 && kind != 1 && beginRequest()) return true;
    const uint8_t record[3] = {slot, kind, value};
    return itemSender().sendQuickSlot(record);
}

// Three ways lead out: a gathering tool in the bag goes to requestGather(), a map opens its window
// without a send, and everything else is sent with a target.
bool ItemActionManager::requestUseItem(uint8_t source, uint8_t slot) {
    if (relinkPending_) return true;
    // A gathering tool in the bag is used by gathering with it where the player stands (from the
    // inventory's right button or its quick slot): the request names the tool's slot.
    if (source == SOURCE_BAG) {
        const ItemData* tool = findItem(itemOfSource(source, slot));
        if (tool != nullptr && tool->type() == KIND_GATHERING_TOOL) {
            // Only source and slot are filled in; requestGather() writes the place for the
            // gathered item into bytes 6 to 8. It also runs its own refusals and takes the flag
            // itself, since this return skips the guards below.
            uint8_t record[12] = {source, slot};
            return requestGather(record);
        }
    }
    if (services_->tradeShown()) return notice(719);
    if (services_->stallShown()) return notice(139);
    if (notice(checkUseItem(source, slot))) return true;
    if (beginRequest()) return true;
    const ItemData* item = findItem(itemOfSource(source, slot));
    uint8_t record[8] = {source, slot};
    // Pet food acts on the current target, which checkUseItem() has just required to be a monster;
    // every other item names the player's own actor. The type is byte 2 and the id bytes 4 to 7.
    if (item != nullptr && item->type() == KIND_PET_FOOD) {
        record[2] = services_->targetType();
        putRecordI32(record, 4, services_->targetId());
    } else {
        record[2] = Actor::TYPE_PLAYER;
        putRecordI32(record, 4, services_->ownActorId());
    }
    if (item != nullptr && item->type() == KIND_MAP) {
        // A map needs no answer from the server: its reply runs here and frees the flag again.
        services_->openWorldMap();
        MessageNotifier::instance().setPending(false);
        return false;
    }
    return itemSender().sendUseItem(record);
}

bool ItemActionManager::requestPcTrade(uint8_t kind, int32_t actorId) {
    if (services_->tradeShown()) return notice(719);
    if (services_->stallShown()) return notice(139);
    if (inDuel()) return notice(844);
    if (beginRequest()) return true;
    // Shown for every answer too, not only while the own request waits.
    if (ErrorPanelLink* panel = hudLinks().errorPanel) panel->show(706, true, false, TRADE_WAIT_MS);
    uint8_t record[8] = {kind};
    putRecordI32(record, 4, actorId);
    return itemSender().sendPcTradeRequest(record);
}

bool ItemActionManager::requestPcTradePut(uint8_t source, uint8_t slot, int32_t count, int32_t money,
                                          uint8_t row, uint8_t column, uint8_t page) {
    if (notice(checkPcTradePut(source, slot, money))) return true;
    if (beginRequest()) return true;
    uint8_t record[16] = {source, slot};
    putRecordI32(record, 4, count);
    putRecordI32(record, 8, money);
    record[12] = row;
    record[13] = column;
    record[14] = page;
    return itemSender().sendPcTradePut(record);
}

bool ItemActionManager::requestPcTradeConfirm(uint8_t accept) {
    // The check refuses only an accept of 1, so any other value passes however full the bag is.
    if (notice(checkPcTradeConfirm(accept))) return true;
    if (beginRequest()) return true;
    // Zeroed first, because without a partner offer list the cells are sent as they stand here.
    TradeConfirmEntry partner[TRADE_CELLS] = {};
    if (const TradeOffer* offers = services_->tradeOffers(ItemServices::TRADE_PARTNER)) {
        for (int i = 0; i < TRADE_CELLS; ++i) {
            const TradeOffer& o = offers[i];
            // The first field tells whether the cell holds an item, and the index goes along with
            // it: an item in cell 3 gives true, 3, its bag slot, row and column, while an empty
            // cell starts with false.
            partner[i] = {o.slot.itemId != 0, static_cast<uint8_t>(i), o.bagSlot, o.slot.row, o.slot.column};
        }
    }
    return itemSender().sendPcTradeConfirm(accept, partner);
}

bool ItemActionManager::requestProduce(const uint8_t (&record)[12]) {
    if (services_->upgradePick()) return notice(406);
    if (beginRequest()) return true;
    // Set only once the flag is taken, so a request stopped above leaves the value of the one
    // still waiting alone.
    producing_ = RecordBytes::i32(record, 8);
    return itemSender().sendProduce(record);
}

bool ItemActionManager::requestUpgrade(const uint8_t (&record)[12]) {
    if (services_->stallShown()) return notice(139);
    if (notice(checkUpgrade())) return true;
    if (beginRequest()) return true;
    const uint8_t materialKind = record[0], target = record[8], materialSlot = record[9];
    // A lapsed request naming the same slots is this one asked again: a reply to either is carried out
    // the same way, so one entry waits for it. Two would leave one behind when only one reply comes,
    // and that stale entry would take the next reply with the items it named then.
    std::erase_if(upgrading_, [&](const UpgradeRequest& r) {
        // All three must agree. Asking again for target 4 with bag slot 7 replaces that entry,
        // while one for target 4 with bag slot 8 stays.
        return r.target == target && r.materialKind == materialKind && r.materialSlot == materialSlot;
    });
    // Only a request lapsed long ago can fall off: its reply would have come by now.
    if (upgrading_.size() == UPGRADES_WAITING) upgrading_.pop_front();
    // The item ids are taken now, because the slots may hold something else by the time the reply
    // comes. For a bag material, byte 9 is a bag slot; for any other kind the id is that of the
    // item in hand.
    upgrading_.push_back(
        UpgradeRequest{true, target, materialKind, materialSlot, inventorySlot(target).itemId,
                       materialKind == SOURCE_BAG ? inventorySlot(materialSlot).itemId : held_.itemId,
                       MessageNotifier::instance().pendingSince()});
    return itemSender().sendUpgrade(record);
}

bool ItemActionManager::requestOpenStall(const uint8_t (&record)[32]) {
    if (notice(checkStall())) return true;
    if (beginRequest()) return true;
    return itemSender().sendOpenStall(record);
}

bool ItemActionManager::requestVisitStall(int32_t sellerId) {
    if (notice(checkStall())) return true;
    if (beginRequest()) return true;
    uint8_t record[4];
    putRecordI32(record, 0, sellerId);
    return itemSender().sendVisitStall(record);
}

bool ItemActionManager::requestStallRegister(const uint8_t (&record)[12]) {
    if (notice(checkStall())) return true;
    if (beginRequest()) return true;
    return itemSender().sendStallRegister(record);
}

bool ItemActionManager::requestStallBuy(int32_t sellerId, uint8_t entry, uint8_t target, uint8_t row,
                                        uint8_t column, int32_t count) {
    // Built ahead of the guards, unlike in the other requests, because checkStallBuy() reads the
    // entry from byte 4 and the count from byte 8 of this very record.
    uint8_t record[12] = {};
    putRecordI32(record, 0, sellerId);
    record[4] = entry;
    record[5] = target;
    record[6] = row;
    record[7] = column;
    putRecordI32(record, 8, count);
    if (notice(checkStallBuy(record))) return true;
    if (beginRequest()) return true;
    return itemSender().sendStallBuy(record);
}

bool ItemActionManager::requestStorageWithdraw(uint8_t slot, uint8_t target, uint8_t row, uint8_t column) {
    if (beginRequest()) return true;
    const uint8_t record[4] = {slot, target, row, column};
    return itemSender().sendStorageWithdraw(record);
}

bool ItemActionManager::requestStorageDeposit(uint8_t source, uint8_t slot, uint8_t target, uint8_t row,
                                              uint8_t column) {
    if (notice(checkStorageDeposit())) return true;
    if (beginRequest()) return true;
    const uint8_t record[5] = {source, slot, target, row, column};
    return itemSender().sendStorageDeposit(record);
}

bool ItemActionManager::requestStorageMove(uint8_t slot, uint8_t row, uint8_t column, uint8_t target,
                                           uint8_t targetRow, uint8_t targetColumn) {
    if (beginRequest()) return true;
    const uint8_t record[6] = {slot, row, column, target, targetRow, targetColumn};
    return itemSender().sendStorageMove(record);
}

// Expects source and slot in bytes 0 and 1 and adds the place for the item gathered. The caller's
// array is changed even if a trade or the pending flag then stops the request.
bool ItemActionManager::requestGather(uint8_t (&record)[12]) {
    if (isHoldingItem()) return notice(854);
    if (services_->upgradePick()) return notice(406);
    int slot = 0, row = 0, column = 0;
    // A stack that can take one more is preferred; only if there is none does the search for a
    // free place run and set the three numbers.
    if (!findStackSlot(GATHERED_ITEM, 1, slot, row, column) &&
        !findFreeBagPlace(GATHERED_ITEM, slot, row, column))
        return notice(601);
    record[6] = static_cast<uint8_t>(slot);
    record[7] = static_cast<uint8_t>(row);
    record[8] = static_cast<uint8_t>(column);
    if (tradeOrStallShown()) return notice(719);
    if (beginRequest()) return true;
    // Only a request lapsed long ago can fall off: its reply would have come by now.
    if (gathering_.size() == GATHERINGS_WAITING) gathering_.pop_front();
    // Remembers the place named in the request, pushed before the send so that no reply can find
    // the queue without it.
    gathering_.push_back(GatherRequest{record[6], record[7], record[8]});
    return itemSender().sendGather(record);
}

// ---- The current NPC ----

void ItemActionManager::openNpc(const CharInfo& info, uint8_t flag, int32_t actorId) {
    // Refused before anything is stored, so the previous NPC stays the current one.
    if (inDuel()) {
        notice(844);
        return;
    }
    // Stored first because the switch below reads npc_, and kept even when no window opens.
    npc_ = info;
    npcFlag_ = flag;
    npcActorId_ = actorId;
    // A quest step takes the place of the windows: on true, none is shown or hidden here.
    if (services_->tryNpcQuestStep()) return;
    using W = NpcWindow;
    struct NpcWindows {
        W shown;
        W hidden[2];
    };
    NpcWindows windows{};
    // The alignment picks the window. Alignment 5, for one, shows the function menu and hides the
    // talk and teacher windows.
    switch (npc_.alignment()) {
        case 1:
        case 2:
        case 3:
        case 4:
        case 6:
        case 7:
            windows = {W::TEACHER, {W::FUNCTION_MENU, W::TALK}};
            break;
        case 5:
            windows = {W::FUNCTION_MENU, {W::TALK, W::TEACHER}};
            break;
        case 8:
            windows = {W::TALK, {W::FUNCTION_MENU, W::TEACHER}};
            break;
        case 9:
            windows = {W::STORAGE_KEEPER, {W::TALK, W::TEACHER}};
            break;
        case 10:
            windows = {W::QUEST_NPC, {W::TALK, W::TEACHER}};
            break;
        default:
            // Any other alignment leaves the windows as they are. Going on with a break would use
            // the zeroed struct and show and hide whichever window has the value 0.
            return;
    }
    services_->showNpcWindow(windows.shown);
    for (W hidden : windows.hidden) services_->hideNpcWindow(hidden);
}
