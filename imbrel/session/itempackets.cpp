// The item, trade, stall and storage replies (group 4) and the ground-item, party-loot and stall-item
// broadcasts (group 5): each handler reads its fixed record (itemreplylayout.h), carries out what the
// protocol shows by itself (ground items, the actor's equipment, chat lines, notices, effects) and
// hands the record to the item rules' reply operation. A frame shorter than its record is dropped
// with one log line; a group-4 reply ends the pending request even then, since it is the answer the
// request waited for.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "imbrel/character/actor.h"
#include "imbrel/character/actormanager.h"
#include "imbrel/character/actorworld.h"
#include "imbrel/character/itemmodel.h"
#include "imbrel/data/item.h"
#include "imbrel/session/combatpackets.h"
#include "imbrel/session/hudlinks.h"
#include "imbrel/session/itemactions.h"
#include "imbrel/session/itemreplylayout.h"
#include "imbrel/session/itemtexts.h"
#include "imbrel/session/messagenotifier.h"
#include "imbrel/session/nethandler.h"
#include "imbrel/session/worldentry.h"
#include "imbrel/world/interfacesound.h"
#include "tovask/tlog.h"

using Vantrel::Packet;

namespace {

// A chat line goes to channel 9 unless the caller names another; the party-loot line is the one
// that asks for channel 2.
constexpr int ITEM_PACKET_CHANNEL = 9, ITEM_PACKET_PARTY_CHANNEL = 2;
// Colours are packed alpha, red, green, blue from the top byte down, so 0xFFFF0000 is opaque red.
// Here green tells of items obtained and red of refusals.
constexpr uint32_t ITEM_PACKET_GREEN = 0xFF00FF00u, ITEM_PACKET_RED = 0xFFFF0000u;
constexpr uint32_t ITEM_MONEY_PICKED_SOUND = 862030105;
constexpr int32_t POTION_OUTER_EFFECT = 350000021, POTION_INNER_EFFECT = 350000022;
constexpr int32_t POTION_OUTER_SOUND = 800000003, POTION_INNER_SOUND = 800000004;
constexpr int POTION_SOUND_CLASS = 4;
// Applies to ground items whose dropper is a monster; other drops pass a delay of 0.
constexpr uint32_t MONSTER_LOOT_DELAY_MS = 1000;
// The gathering counter runs from 0 up to this value. With 4, four replies in a row end the
// gathering action and the fifth plays the idle one and starts again at 0.
constexpr int GATHER_IDLE_AT = 4;

ItemActionManager& replyItems() {
    return ItemActionManager::instance();
}

// Clears the notifier's pending flag. The handlers call it themselves mostly on refusals, where
// they return without handing the record to the rules' reply operation.
void endItemPending() {
    MessageNotifier::instance().setPending(false);
}

// Reads the whole record; a short frame is logged and, for a group-4 reply, ends the pending request.
bool readItemRecord(Packet& packet, uint8_t* record, uint32_t size, const char* what) {
    // After false the record must not be used; the handlers return at once.
    if (packet.read(record, size)) return true;
    logShortFrame(packet, what);
    // A group-5 broadcast answers no request of this client, so a short one must leave a request
    // that is still waiting as it is.
    if (packet.group() == 4) endItemPending();
    return false;
}

// Without a chat link the line is dropped silently, so handlers may report text whether or not a
// chat log exists.
void itemPacketChatLine(const std::string& text, uint32_t colour, int channel = ITEM_PACKET_CHANNEL) {
    if (ChatLogLink* chat = hudLinks().chat) chat->addLine(text.c_str(), channel, colour);
}

// May be null, so its callers test the result before they use it.
Actor* itemPacketOwnActor() {
    return localActor(PlayerData::instance());
}

// Both id and type must match, as actors are looked up by the pair of them. Without an own actor
// the answer is false, and the reply is treated as someone else's.
bool isOwnItemReply(const uint8_t* record) {
    const Actor* own = itemPacketOwnActor();
    return own != nullptr && own->getId() == RecordBytes::i32(record, ItemReply::ID) &&
           RecordBytes::i32(record, ItemReply::TYPE) == Actor::TYPE_PLAYER;
}

// Call it after the reply has changed the worn items, since the parts are built from what is there
// at that moment.
void rebuildOwnWornParts() {
    if (Actor* own = itemPacketOwnActor()) own->rebuildParts();
}

// The own actor's 14 worn items into the player's record.
void copyOwnWornItems() {
    // The actor's record is the source and the player's record is overwritten for all parts, so
    // this has to run after the rules have carried out the reply. Without an own actor the
    // player's record stays as it is.
    Actor* own = itemPacketOwnActor();
    if (own == nullptr) return;
    PlayerData& data = PlayerData::instance();
    for (size_t part = 0; part < ItemActionManager::EQUIPMENT_PARTS; ++part)
        data.info.setSlotItem(part, own->info().slotItem(part));
}

ActorRegistryItemWorld programItemWorld;
// Null means that the program's own world above is used. The pointer does not own its target.
ItemWorldLink* installedItemWorld = nullptr;

// Asked anew at each use and not kept, so a newly installed link takes effect with the next call.
ItemWorldLink& itemWorld() {
    return ItemWorldLink::current();
}

}  // namespace

// The map wants the block key and the cell index beside the position. Both are worked out here
// from the same x and z, so a caller gives the position alone and the three cannot disagree.
void ActorRegistryItemWorld::dropItem(int32_t itemId, int32_t count, int32_t groundId, float x, float z,
                                      uint32_t delayMs) {
    // Replace flag 0: an older item of this ground id goes first.
    ActorManager::instance().actorMap().dropItem(itemId, count, ActorMap::blockKey(x, z),
                                                 ActorMap::cellIndex(x, z), groundId, x, z, 0,
                                                 static_cast<int32_t>(delayMs));
}

void ActorRegistryItemWorld::removeItem(int32_t groundId) {
    ActorManager::instance().actorMap().removeItem(groundId);
}

// Gives 0 both when the ground id is unknown and when the model's item id is negative, so callers
// have a single value for no item.
int32_t ActorRegistryItemWorld::groundItem(int32_t groundId) {
    const ItemModel* model = GroundItemTable::instance().find(groundId);
    return model ? std::max(model->getItemId(), 0) : 0;
}

Actor* ActorRegistryItemWorld::findActor(int32_t id, uint8_t type) {
    return ActorManager::instance().findActor(id, type);
}

ItemWorldLink& ItemWorldLink::current() {
    return installedItemWorld ? *installedItemWorld : programItemWorld;
}

// Passing null goes back to the program's own world. The caller keeps ownership and must keep the
// link alive until it installs another one or null.
void ItemWorldLink::install(ItemWorldLink* link) {
    installedItemWorld = link;
}

// The combat packets reach the item rules for the consumed skill items and the effect messages.
void ScreenlessCombatServices::consumeSkillItems(const SkillData& skill, uint8_t slot1, uint8_t slot2) {
    replyItems().consumeSkillItems(skill, slot1, slot2);
}

void ScreenlessCombatServices::showBuffNotice(int16_t kind) {
    replyItems().showBuffNotice(kind);
}

// ---- Equipment, use, drop, pick-up, move, quick slots ----

void Member::onEquipResult(Packet& packet) {
    uint8_t r[ItemReply::EQUIP_SIZE];
    if (!readItemRecord(packet, r, sizeof r, "no equip reply")) return;
    if (r[ItemReply::RESULT] != 1) return endItemPending();
    replyItems().onEquipReply(r);
    // The parts are rebuilt after the rules have handled the reply, so the model shows the
    // equipment as that call left it.
    rebuildOwnWornParts();
}

void Member::onUseItemResult(Packet& packet) {
    uint8_t r[ItemReply::USE_SIZE];
    if (!readItemRecord(packet, r, sizeof r, "no use reply")) return;
    if (r[ItemReply::RESULT] != 1) return endItemPending();
    // All that follows concerns the own bag or the own hand, so a reply naming another actor must
    // change nothing here.
    if (!isOwnItemReply(r)) return;
    ItemActionManager& items = replyItems();
    const int slot = r[ItemReply::SOURCE];
    // Looked up before the rules handle the reply at the end, because using the last of a stack
    // can empty the slot and the item would no longer be known. A source other than the bag is
    // taken to be the item on the mouse.
    const int32_t itemId = r[ItemReply::KIND] == ItemActionManager::SOURCE_BAG
                               ? items.inventorySlot(slot).itemId
                               : items.heldItem().itemId;
    if (const ItemData* item = findItem(itemId)) {
        WorldEntryLink& link = worldEntryLink();
        // The outer restore is tested first, so an item that restores both shows and sounds the
        // outer effect alone. An item that restores neither, or that the table lacks, has no
        // effect here but still reaches the rules.
        if (item->restoreOuter() != 0) {
            link.spawnActorEffect(POTION_OUTER_EFFECT, 0);
            link.playActorSound(POTION_OUTER_SOUND, POTION_SOUND_CLASS);
        } else if (item->restoreInner() != 0) {
            link.spawnActorEffect(POTION_INNER_EFFECT, 0);
            link.playActorSound(POTION_INNER_SOUND, POTION_SOUND_CLASS);
        }
    }
    items.onUseItemReply(r);
}

void Member::onDropResult(Packet& packet) {
    uint8_t r[ItemReply::DROP_SIZE];
    if (!readItemRecord(packet, r, sizeof r, "no drop reply")) return;
    if (r[ItemReply::RESULT] != 1) return endItemPending();
    ItemActionManager& items = replyItems();
    const uint8_t kind = r[ItemReply::KIND];
    const int part = r[ItemReply::SOURCE];
    // The default source is the item on the mouse; money and worn parts replace it below. It is
    // read now, while the hand still holds the item, because onDropReply comes last.
    int32_t itemId = items.heldItem().itemId;
    if (kind == ItemActionManager::SOURCE_MONEY) {
        itemId = ItemActionManager::MONEY_ITEM;
    } else if (kind == ItemActionManager::SOURCE_PART) {
        // The source is a raw byte from the server and indexes the equipment, so it is checked
        // first: 13 is the last valid part, and 14 ends the request without changing anything.
        if (part >= ItemActionManager::EQUIPMENT_PARTS) {
            logShortFrame(packet, "drop reply for a part past 13");
            return endItemPending();
        }
        // Read before the part is emptied: it is the item that lands on the ground.
        itemId = items.equipmentSlot(part).itemId;
        items.clearEquipment(part);
    }
    // The item is laid down where the player stands. If that position is unknown or the item id is
    // 0, nothing appears on the ground, yet the rules still get the reply and settle their side of
    // the drop.
    float x = 0.0f, z = 0.0f;
    if (itemId != 0 && localPlayerPosition(x, z))
        itemWorld().dropItem(itemId, RecordBytes::i32(r, ItemReply::DROP_COUNT),
                             RecordBytes::i32(r, ItemReply::DROP_GROUND_ID), x, z, 0);
    items.onDropReply(r);
}

void Member::onPickUpResult(Packet& packet) {
    uint8_t r[ItemReply::PICK_UP_SIZE];
    if (!readItemRecord(packet, r, sizeof r, "no pick-up reply")) return;
    if (r[ItemReply::RESULT] != 1) {
        endItemPending();
        // Entry 0 is a filler, so that the reason byte indexes the table directly. The range test
        // below keeps out 0 and everything above 3; for those the request ends without a chat
        // line.
        static const char* const REASONS[] = {nullptr, ItemTexts::PICK_FAR, ItemTexts::PICK_PARTY,
                                              ItemTexts::PICK_OTHER};
        if (r[ItemReply::REASON] >= 1 && r[ItemReply::REASON] <= 3)
            itemPacketChatLine(REASONS[r[ItemReply::REASON]], ITEM_PACKET_RED);
        return;
    }
    // A dropped reply took nothing from the ground: the item stays there and nothing was obtained.
    if (!replyItems().takePickUpReply(r)) return;
    // Removed only now that the rules have taken the reply. The item id for the message comes from
    // the reply itself, so it does not depend on the ground item still being there.
    itemWorld().removeItem(RecordBytes::i32(r, ItemReply::PICK_UP_GROUND_ID));
    const int32_t itemId = RecordBytes::i32(r, ItemReply::PICK_UP_ITEM);
    // Money is announced by a sound and not by a chat line. Another item gets the line if the
    // table knows it, since its name comes from there.
    if (itemId == ItemActionManager::MONEY_ITEM) {
        interfaceSound().play2D(1, ITEM_MONEY_PICKED_SOUND);
    } else if (const ItemData* item = findItem(itemId)) {
        itemPacketChatLine(std::string(item->name()) + ItemTexts::OBTAINED, ITEM_PACKET_GREEN);
    }
}

void Member::onMoveItemResult(Packet& packet) {
    uint8_t r[ItemReply::MOVE_SIZE];
    if (!readItemRecord(packet, r, sizeof r, "no move reply")) return;
    if (r[ItemReply::RESULT] != 1) return endItemPending();
    const uint8_t kind = r[ItemReply::KIND];
    if (kind == ItemActionManager::SOURCE_PART) {
        // A move of a worn part may name any player, so the actor is looked up by id and not
        // assumed to be the own one. An actor that is not known here has no record to change.
        Actor* actor = itemWorld().findActor(RecordBytes::i32(r, ItemReply::ID), Actor::TYPE_PLAYER);
        if (actor == nullptr) return endItemPending();
        // Another player took a piece off. Its record loses the item and its model is rebuilt, but
        // the rules are not called, because they would put the item into this player's bag.
        if (actor != itemPacketOwnActor()) {
            // The part is the server's byte and indexes the worn items, so a value past the last
            // part leaves the other player unchanged.
            if (r[ItemReply::SOURCE] < ItemActionManager::EQUIPMENT_PARTS) {
                actor->info().setSlotItem(r[ItemReply::SOURCE], 0);
                actor->rebuildParts();
            }
            return endItemPending();
        }
    } else if (kind != ItemActionManager::SOURCE_BAG && kind != ItemActionManager::SOURCE_HELD) {
        return;
    }
    replyItems().onMoveItemReply(r);
    // The order matters: the rules change the equipment first, then the actor's worn items go into
    // the player's record, then the model is rebuilt. This also runs after bag and hand moves, and
    // when the rules dropped the reply.
    copyOwnWornItems();
    rebuildOwnWornParts();
}

void Member::onQuickSlotResult(Packet& packet) {
    uint8_t r[ItemReply::QUICK_SIZE];
    if (!readItemRecord(packet, r, sizeof r, "no quick-slot reply")) return;
    ItemActionManager& items = replyItems();
    // Cleared before the result is looked at, so a refusal also ends the wait for the relink.
    items.setRelinkPending(false);
    if (r[ItemReply::RESULT] != 1) return endItemPending();
    items.onQuickSlotReply(r);
}

// ---- Shop, destroy ----

void Member::onBuyResult(Packet& packet) {
    uint8_t r[ItemReply::BUY_SIZE];
    if (!readItemRecord(packet, r, sizeof r, "no buy reply")) return;
    if (r[ItemReply::RESULT] != 1) return endItemPending();
    replyItems().onBuyReply(r);
}

void Member::onSellResult(Packet& packet) {
    uint8_t r[ItemReply::SELL_SIZE];
    if (!readItemRecord(packet, r, sizeof r, "no sell reply")) return;
    if (r[ItemReply::RESULT] != 1) return endItemPending();
    replyItems().onSellReply(r);
    // Only a sale straight from a worn part changes the equipment; a sale from the bag or the hand
    // leaves the player's record of worn items as it is. The copy comes after the rules have
    // handled the sale.
    if (r[ItemReply::KIND] == ItemActionManager::SOURCE_PART && isOwnItemReply(r)) copyOwnWornItems();
}

void Member::onDestroyResult(Packet& packet) {
    uint8_t r[ItemReply::DESTROY_SIZE];
    if (!readItemRecord(packet, r, sizeof r, "no destroy reply")) return;
    if (r[ItemReply::RESULT] != 1) return endItemPending();
    replyItems().onDestroyReply(r);
}

// ---- Player trade ----

void Member::onPcTradeRequest(Packet& packet) {
    uint8_t r[ItemReply::TRADE_REQUEST_SIZE];
    if (!readItemRecord(packet, r, sizeof r, "no trade request reply")) return;
    ItemActionManager& items = replyItems();
    if (r[ItemReply::RESULT] == 1) return items.onPcTradeRequestReply(r);
    endItemPending();
    // Notice numbers by refusal reason, with a filler at 0 so that the reason is the index: reason
    // 2, for example, shows 705.
    static const int NOTICES[] = {-1, 714, 705, 716, 721, 728};
    // A reason outside 1 to 5 would read the filler or past the table. It shows no notice and
    // leaves the player menu open.
    if (r[ItemReply::REASON] >= 1 && r[ItemReply::REASON] <= 5) {
        MessageNotifier::instance().showError(NOTICES[r[ItemReply::REASON]]);
        items.replyWindows().hidePlayerMenu();
    }
    // Done for every refusal, whatever its reason, so that no player stays selected for a trade
    // that did not start.
    items.replyWindows().setSelectedPlayer(0);
}

void Member::onPcTradePut(Packet& packet) {
    uint8_t r[ItemReply::TRADE_PUT_SIZE];
    if (!readItemRecord(packet, r, sizeof r, "no trade offer reply")) return;
    ItemActionManager& items = replyItems();
    if (r[ItemReply::RESULT] == 1) return items.onPcTradePutReply(r);
    endItemPending();
    if (r[ItemReply::REASON] == 1) MessageNotifier::instance().showError(715);
    if (r[ItemReply::REASON] == 2) MessageNotifier::instance().showError(701);
    // Reasons 1 and 2 end the trade after their notice, and reason 0 ends it without one. From 3
    // on only this offer failed and the trade goes on.
    if (r[ItemReply::REASON] <= 2) items.endPcTrade();
}

void Member::onPcTradeState(Packet& packet) {
    uint8_t r[ItemReply::TRADE_STATE_SIZE];
    if (!readItemRecord(packet, r, sizeof r, "no trade state")) return;
    ItemActionManager& items = replyItems();
    // State 4 is the completion and the one state whose item entries are read. The other states go
    // to the rules without items.
    const bool done = r[ItemReply::TRADE_STATE] == 4;
    // The count is the server's byte: only the entries the frame really holds are read, all of them
    // before anything changes, and they must be what the partner offered.
    uint8_t entries[UINT8_MAX][ItemReply::TRADE_STATE_ENTRY_SIZE];
    // The count is one byte, so 255 entries hold the largest value it can have and the loop below
    // cannot run past either array.
    ItemSlot received[UINT8_MAX];
    int count = 0;
    // When no trade is running the entries are not read at all and count stays 0.
    if (done && items.tradeRunning()) {
        for (; count < r[ItemReply::TRADE_STATE_COUNT]; ++count) {
            if (!packet.read(entries[count], sizeof entries[count])) {
                logShortFrame(packet, "trade state with fewer items than its count");
                // count now holds the number of entries read in full: if the reply promises 5 and
                // the frame ends within the fourth, it is 3, and the receipt is checked with those
                // 3.
                break;
            }
            const uint8_t* e = entries[count];
            // An entry holds the slot's word in bytes 0 and 1, the row in 2, the column in 3, the
            // item id from byte 4 and the count from byte 8.
            received[count] =
                ItemSlot{{e[0], e[1]}, e[2], e[3], RecordBytes::i32(e, 4), RecordBytes::i32(e, 8)};
        }
        // Checked before onPcTradeStateReply, so a receipt that does not match leaves the trade
        // and the bag untouched.
        if (!items.tradeReceiptFits(received, count)) return;
    }
    // A state that belongs to no running trade hands over no items either.
    if (!items.onPcTradeStateReply(r) || !done) return;
    // Items are placed one at a time. The rules take each one before the next place is searched
    // for, so that the search sees the cells already filled.
    for (int i = 0; i < count; ++i) {
        // A reference to the whole array and not a pointer, so that sizeof entry in the copy below
        // is the size of the entry and not that of a pointer.
        const uint8_t(&entry)[ItemReply::TRADE_STATE_ENTRY_SIZE] = entries[i];
        const int32_t itemId = RecordBytes::i32(entry, 4);
        if (findItem(itemId) == nullptr) {
            // No bag place is found for an item the table lacks: taken for a full bag, it would end
            // the items that follow it with notice 601.
            char line[96];
            const int n = std::snprintf(
                line, sizeof line, "trade completion with item %d missing from the table: left out", itemId);
            // snprintf returns the length the full text would have had, or a negative number on
            // failure. The clamp keeps the logged length between 0 and 95, the most this buffer
            // holds before its NUL.
            Tovask::logWrite("items", Tovask::LOG_WARNING, line,
                             std::clamp(n, 0, static_cast<int>(sizeof line) - 1));
            continue;
        }
        int slot = 0, row = 0, column = 0;
        // The place comes from the own bag and not from the entry, whose row and column are not
        // used for the search. The first item without a place ends the loop with notice 601; those
        // placed before it stay in the bag.
        if (!items.findFreeBagPlace(itemId, slot, row, column)) {
            MessageNotifier::instance().showError(601);
            return;
        }
        // A received item enters the bag as a pick-up does: a pick-up record is built with the
        // place found and the entry as its item, and the remaining bytes stay 0. It goes straight
        // to the rules and not through onPickUpResult, so no ground item is removed and no chat
        // line is written there.
        uint8_t pickUp[ItemReply::PICK_UP_SIZE] = {};
        pickUp[ItemReply::PICK_UP_SLOT] = static_cast<uint8_t>(slot);
        pickUp[ItemReply::PICK_UP_ROW] = static_cast<uint8_t>(row);
        pickUp[ItemReply::PICK_UP_COLUMN] = static_cast<uint8_t>(column);
        std::memcpy(pickUp + ItemReply::PICK_UP_RECORD, entry, sizeof entry);
        items.onPickUpReply(pickUp);
    }
}

// ---- Gathering, production, storage, upgrade ----

void Member::onGatherResult(Packet& packet) {
    uint8_t r[ItemReply::GATHER_SIZE];
    if (!readItemRecord(packet, r, sizeof r, "no gather reply")) return;
    PlayerData& data = PlayerData::instance();
    if (Actor* own = itemPacketOwnActor()) {
        // The own actor's action is settled for success and failure alike, before the result is
        // read, so the figure does not go on gathering after a refusal.
        own->resetAction();
        // Starting at 0, the first four replies take this branch and raise the counter to 4. The
        // fifth plays the idle action and sets it back to 0.
        if (data.gatheringCounter < GATHER_IDLE_AT) {
            own->endGathering();
            ++data.gatheringCounter;
        } else {
            own->playIdle();
            data.gatheringCounter = 0;
        }
    }
    if (r[ItemReply::RESULT] == 1) return replyItems().onGatherReply(r);
    // The rules drop what they remember of the gathering, as no onGatherReply will follow to use
    // it.
    replyItems().forgetGathering();
    endItemPending();
    // Reason 0 is told in the chat and reason 1 by notice 853; any other reason ends the request
    // without a message.
    if (r[ItemReply::REASON] == 0) itemPacketChatLine(ItemTexts::GATHER_FAILED, ITEM_PACKET_RED);
    if (r[ItemReply::REASON] == 1) MessageNotifier::instance().showError(853);
}

void Member::onProduceResult(Packet& packet) {
    uint8_t r[ItemReply::PRODUCE_SIZE];
    if (!readItemRecord(packet, r, sizeof r, "no produce reply")) return;
    if (r[ItemReply::RESULT] != 1) {
        // The remembered production must go on a refusal, since onProduceReply is not reached
        // then.
        replyItems().forgetProduction();
        return endItemPending();
    }
    replyItems().onProduceReply(r);
}

void Member::onStorageDepositResult(Packet& packet) {
    uint8_t r[ItemReply::STORAGE_SIZE];
    if (!readItemRecord(packet, r, sizeof r, "no deposit reply")) return;
    if (r[ItemReply::RESULT] != 1) return endItemPending();
    if (r[ItemReply::KIND] > ItemActionManager::SOURCE_HELD) return;
    replyItems().onStorageDepositReply(r);
    // As with a sale, only a deposit straight from a worn part changes the equipment, and the copy
    // has to wait until the rules have handled it.
    if (r[ItemReply::KIND] == ItemActionManager::SOURCE_PART && isOwnItemReply(r)) copyOwnWornItems();
}

void Member::onStorageWithdrawResult(Packet& packet) {
    uint8_t r[ItemReply::STORAGE_SIZE];
    if (!readItemRecord(packet, r, sizeof r, "no withdraw reply")) return;
    if (r[ItemReply::RESULT] != 1) return endItemPending();
    replyItems().onStorageWithdrawReply(r);
}

void Member::onStorageMoveResult(Packet& packet) {
    uint8_t r[ItemReply::STORAGE_SIZE];
    if (!readItemRecord(packet, r, sizeof r, "no storage move reply")) return;
    if (r[ItemReply::RESULT] != 1) return endItemPending();
    replyItems().onStorageMoveReply(r);
}

void Member::onUpgradeResult(Packet& packet) {
    uint8_t r[ItemReply::UPGRADE_SIZE];
    if (!readItemRecord(packet, r, sizeof r, "no upgrade reply")) return;
    // Unlike most replies here, result 0 is an outcome the rules must carry out too, not just a
    // refusal. With any other value the remembered upgrade is forgotten.
    if (r[ItemReply::RESULT] == 0 || r[ItemReply::RESULT] == 1) return replyItems().onUpgradeReply(r);
    replyItems().forgetUpgrade();
}

// ---- Stalls ----

void Member::onOpenStallResult(Packet& packet) {
    // The fixed record stops where the title begins. The title is read by itself because its
    // length varies and a frame may end before the full 33 bytes.
    uint8_t r[ItemReply::STALL_TITLE];
    if (!readItemRecord(packet, r, sizeof r, "no stall open reply")) return;
    // Ended before the result is tested, so both outcomes release the request.
    endItemPending();
    // The title ends at its NUL, after 33 bytes or where the frame ends, whichever comes first.
    char title[ItemReply::STALL_TITLE_SIZE + 1] = {};
    // Never asks for more than the frame still has: with 20 bytes left 20 are read, with 40 left
    // 33 are.
    const uint32_t available = std::min<uint32_t>(packet.remaining(), ItemReply::STALL_TITLE_SIZE);
    packet.read(title, available);
    // The buffer is one byte longer than the longest title and starts zeroed. strnlen gives at
    // most 33, which is its last index, so the title is terminated even when all 33 bytes are
    // text.
    title[strnlen(title, ItemReply::STALL_TITLE_SIZE)] = '\0';
    if (r[ItemReply::RESULT] != 1) return;
    replyItems().onOpenStallReply(r, title);
    // The stall's owner can be any actor, not just the own one, so the sign is set on the actor
    // the reply names. If that actor is not known here, no sign is kept.
    Actor* actor =
        itemWorld().findActor(RecordBytes::i32(r, ItemReply::ID), static_cast<uint8_t>(r[ItemReply::TYPE]));
    if (actor == nullptr) return;
    // Kinds 1 and 2 set the sign's text and kind 0 takes it away; another kind leaves it as it
    // was.
    if (r[ItemReply::KIND] == 1 || r[ItemReply::KIND] == 2) actor->stallSign = title;
    if (r[ItemReply::KIND] == 0) actor->stallSign.clear();
}

void Member::onStallContents(Packet& packet) {
    uint8_t r[ItemReply::STALL_CONTENTS_SIZE];
    if (!readItemRecord(packet, r, sizeof r, "no stall contents")) return;
    if (r[ItemReply::RESULT] == 1) return replyItems().onStallContentsReply(r);
    endItemPending();
    // The contents were refused, so the player whose stall was to be viewed does not stay
    // selected.
    replyItems().replyWindows().setSelectedPlayer(0);
}

void Member::onStallRegisterResult(Packet& packet) {
    uint8_t r[ItemReply::STALL_REGISTER_SIZE];
    if (!readItemRecord(packet, r, sizeof r, "no stall registration reply")) return;
    if (r[ItemReply::RESULT] != 1) return endItemPending();
    replyItems().onStallRegisterReply(r);
}

void Member::onStallTrade(Packet& packet) {
    uint8_t r[ItemReply::STALL_TRADE_SIZE];
    if (!readItemRecord(packet, r, sizeof r, "no stall trade reply")) return;
    if (r[ItemReply::RESULT] == 1) return replyItems().onStallTradeReply(r);
    endItemPending();
    // The refusal's reason is not looked at: every failed stall purchase shows the same notice.
    MessageNotifier::instance().showError(730);
}

void Member::onStallItemChange(Packet& packet) {
    uint8_t r[ItemReply::STALL_ITEM_SIZE];
    if (!readItemRecord(packet, r, sizeof r, "no stall item change")) return;
    // A broadcast without a result test: it answers no request, so it goes straight to the rules.
    replyItems().onStallItemReply(r);
}

// ---- Ground items ----

void Member::onGroundItemAppear(Packet& packet) {
    uint8_t r[ItemReply::GROUND_SIZE];
    if (!readItemRecord(packet, r, sizeof r, "no ground item")) return;
    const uint8_t source = r[ItemReply::GROUND_SOURCE];
    // For money the record's item field is not read; the fixed money item stands in for it.
    const int32_t itemId = source == ItemActionManager::SOURCE_MONEY
                               ? ItemActionManager::MONEY_ITEM
                               : RecordBytes::i32(r, ItemReply::GROUND_ITEM);
    const uint8_t dropperType = static_cast<uint8_t>(RecordBytes::i32(r, ItemReply::TYPE));
    const float x = RecordBytes::f32(r, ItemReply::GROUND_X), z = RecordBytes::f32(r, ItemReply::GROUND_Z);
    // The item appears whether or not its dropper is known here. A monster's loot waits 1000 ms,
    // other drops appear at once.
    itemWorld().dropItem(itemId, RecordBytes::i32(r, ItemReply::GROUND_COUNT),
                         RecordBytes::i32(r, ItemReply::GROUND_ID), x, z,
                         dropperType == Actor::TYPE_MONSTER ? MONSTER_LOOT_DELAY_MS : 0);
    // Only an item dropped from a worn part changes the dropper's record, as it no longer wears
    // that piece.
    if (source != ItemActionManager::SOURCE_PART) return;
    Actor* dropper = itemWorld().findActor(RecordBytes::i32(r, ItemReply::ID), dropperType);
    if (dropper != nullptr && r[ItemReply::GROUND_PART] < ItemActionManager::EQUIPMENT_PARTS)
        dropper->info().setSlotItem(r[ItemReply::GROUND_PART], 0);
}

void Member::onPartyLoot(Packet& packet) {
    uint8_t r[ItemReply::PARTY_LOOT_SIZE];
    if (!readItemRecord(packet, r, sizeof r, "no party loot")) return;
    const int32_t groundId = RecordBytes::i32(r, ItemReply::PARTY_LOOT_GROUND_ID);
    // The message names the ground item and not what it is, so the item is looked up on the ground
    // first. Removing it before this would leave nothing to name in the chat line.
    const ItemData* item = findItem(itemWorld().groundItem(groundId));
    Actor* looter =
        itemWorld().findActor(RecordBytes::i32(r, ItemReply::ID), static_cast<uint8_t>(r[ItemReply::TYPE]));
    const int32_t party = PlayerData::instance().info.partyId();
    // Party 0 means no party and has to be ruled out, or two players without a party would count
    // as members of the same one. The own loot is left out because the pick-up reply already
    // reports it.
    if (item != nullptr && looter != nullptr && looter != itemPacketOwnActor() && party != 0 &&
        looter->info().partyId() == party && item->id() != ItemActionManager::MONEY_ITEM) {
        itemPacketChatLine(ItemTexts::PARTY_MEMBER + std::string(looter->info().name()) +
                               ItemTexts::HONORIFIC + std::string(item->name()) + ItemTexts::OBTAINED,
                           ITEM_PACKET_GREEN, ITEM_PACKET_PARTY_CHANNEL);
    }
    // Runs whether or not a line was written: someone has taken the item, so it leaves the ground
    // even when the looter or the item is unknown.
    itemWorld().removeItem(groundId);
}

// Finds the handler for a packet's key and runs it. True means that the key belongs to this table,
// even if the handler then dropped the frame; false leaves the packet unread, so the caller can
// offer it elsewhere.
bool handleItemPacket(NetHandler& net, uint32_t key, Packet& packet) {
    using Handler = void (Member::*)(Packet&);
    struct Route {
        // The group stands in the upper 16 bits and the message number in the lower: group 4,
        // message 12 gives 262156. Numbers repeat between groups, so both are needed: 57 is a
        // stall registration in group 4 and a stall item change in group 5.
        uint32_t key;
        Handler handler;
    };
    static const Route ROUTES[] = {
        {4u << 16 | 12, &Member::onEquipResult},
        {4u << 16 | 13, &Member::onUseItemResult},
        {4u << 16 | 14, &Member::onDropResult},
        {4u << 16 | 15, &Member::onPickUpResult},
        {4u << 16 | 16, &Member::onMoveItemResult},
        {4u << 16 | 17, &Member::onQuickSlotResult},
        {4u << 16 | 19, &Member::onBuyResult},
        {4u << 16 | 20, &Member::onSellResult},
        {4u << 16 | 21, &Member::onDestroyResult},
        {4u << 16 | 23, &Member::onPcTradeRequest},
        {4u << 16 | 24, &Member::onPcTradePut},
        {4u << 16 | 25, &Member::onPcTradeState},
        {4u << 16 | 39, &Member::onGatherResult},
        {4u << 16 | 40, &Member::onProduceResult},
        {4u << 16 | 44, &Member::onStorageDepositResult},
        {4u << 16 | 45, &Member::onStorageWithdrawResult},
        {4u << 16 | 46, &Member::onStorageMoveResult},
        {4u << 16 | 50, &Member::onUpgradeResult},
        {4u << 16 | 55, &Member::onOpenStallResult},
        {4u << 16 | 56, &Member::onStallContents},
        {4u << 16 | 57, &Member::onStallRegisterResult},
        {4u << 16 | 58, &Member::onStallTrade},
        {5u << 16 | 14, &Member::onGroundItemAppear},
        {5u << 16 | 15, &Member::onPartyLoot},
        {5u << 16 | 57, &Member::onStallItemChange},
    };
    for (const Route& route : ROUTES) {
        // Keys are unique in the table, so the first match is the only one and the search ends
        // with it.
        if (route.key != key) continue;
        Member& member = net;
        (member.*route.handler)(packet);
        return true;
    }
    return false;
}
