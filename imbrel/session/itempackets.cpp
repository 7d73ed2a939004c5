// The item, trade, stall and storage replies (group 4) and the ground-item, party-loot and stall-item
// broadcasts (group 5): each handler reads its fixed record (itemreplylayout.h), carries out what the
// protocol shows by itself (ground items, the actor's equipment, chat lines, notices, effects) and
// hands the record to the item rules' reply operation. A frame shorter than its record is dropped
// with one log line; a group-4 reply ends the pending request even then, since it is the answer the
// request waited for.
#include <algorithm>
#include <cstring>
#include <string>

#include "imbrel/character/actor.h"
#include "imbrel/character/actormanager.h"
#include "imbrel/character/actorworld.h"
#include "imbrel/character/itemmodel.h"
#include "imbrel/data/item.h"
#include "imbrel/screen/hudpanels.h"
#include "imbrel/session/combatpackets.h"
#include "imbrel/session/itemactions.h"
#include "imbrel/session/itemreplylayout.h"
#include "imbrel/session/itemtexts.h"
#include "imbrel/session/messagenotifier.h"
#include "imbrel/session/nethandler.h"
#include "imbrel/session/worldentry.h"
#include "imbrel/world/interfacesound.h"

using Vantrel::Packet;
using namespace ItemReply;

namespace {

constexpr int CHAT_ITEMS = 9, CHAT_PARTY = 2;
constexpr uint32_t PACKET_GREEN = 0xFF00FF00u, PACKET_RED = 0xFFFF0000u;
constexpr uint32_t SOUND_MONEY_PICKED = 862030105;
constexpr int32_t OUTER_EFFECT = 350000021, INNER_EFFECT = 350000022;
constexpr int32_t OUTER_SOUND = 800000003, INNER_SOUND = 800000004;
constexpr int EFFECT_SOUND_CLASS = 4;
constexpr uint32_t MONSTER_LOOT_DELAY_MS = 1000;
constexpr int GATHER_IDLE_AT = 4;

ItemActionManager& replyItems() {
    return ItemActionManager::instance();
}

void endPending() {
    MessageNotifier::instance().setPending(false);
}

// Reads the whole record; a short frame is logged and, for a group-4 reply, ends the pending request.
bool readItemRecord(Packet& packet, uint8_t* record, uint32_t size, const char* what) {
    if (packet.read(record, size)) return true;
    logShortFrame(packet, what);
    if (packet.group() == 4) endPending();
    return false;
}

void packetChatLine(const std::string& text, uint32_t colour, int channel = CHAT_ITEMS) {
    if (ChatLogLink* chat = hudLinks().chat) chat->addLine(text.c_str(), channel, colour);
}

Actor* ownActor() {
    return localActor(PlayerData::instance());
}

bool isOwnReply(const uint8_t* record) {
    const Actor* own = ownActor();
    return own != nullptr && own->getId() == RecordBytes::i32(record, ID) &&
           RecordBytes::i32(record, TYPE) == Actor::TYPE_PLAYER;
}

void rebuildOwnParts() {
    if (Actor* own = ownActor()) own->rebuildParts();
}

// The own actor's 14 worn items into the player's record.
void copyOwnEquipment() {
    Actor* own = ownActor();
    if (own == nullptr) return;
    PlayerData& data = PlayerData::instance();
    for (size_t part = 0; part < ItemActionManager::EQUIPMENT_PARTS; ++part)
        data.info.setSlotItem(part, own->info().slotItem(part));
}

ItemWorldLink defaultItemWorld;
ItemWorldLink* installedItemWorld = nullptr;

ItemWorldLink& itemWorld() {
    return ItemWorldLink::current();
}

}  // namespace

void ItemWorldLink::dropItem(int32_t itemId, int32_t count, int32_t groundId, float x, float z,
                             uint32_t delayMs) {
    // Replace flag 0: an older item of this ground id goes first.
    ActorManager::instance().actorMap().dropItem(itemId, count, ActorMap::blockKey(x, z),
                                                 ActorMap::cellIndex(x, z), groundId, x, z, 0,
                                                 static_cast<int32_t>(delayMs));
}

void ItemWorldLink::removeItem(int32_t groundId) {
    ActorManager::instance().actorMap().removeItem(groundId);
}

int32_t ItemWorldLink::groundItem(int32_t groundId) {
    const ItemModel* model = GroundItemTable::instance().find(groundId);
    return model ? std::max(model->getItemId(), 0) : 0;
}

Actor* ItemWorldLink::findActor(int32_t id, uint8_t type) {
    return ActorManager::instance().findActor(id, type);
}

ItemWorldLink& ItemWorldLink::current() {
    return installedItemWorld ? *installedItemWorld : defaultItemWorld;
}

void ItemWorldLink::install(ItemWorldLink* link) {
    installedItemWorld = link;
}

// The combat packets reach the item rules for the consumed skill items and the effect messages.
void CombatServices::consumeSkillItems(const SkillData& skill, uint8_t slot1, uint8_t slot2) {
    replyItems().consumeSkillItems(skill, slot1, slot2);
}

void CombatServices::showBuffNotice(int16_t kind) {
    replyItems().showBuffNotice(kind);
}

// ---- Equipment, use, drop, pick-up, move, quick slots ----

void Member::onEquipResult(Packet& packet) {
    uint8_t r[EQUIP_SIZE];
    if (!readItemRecord(packet, r, sizeof r, "no equip reply")) return;
    if (r[RESULT] != 1) return endPending();
    replyItems().onEquipReply(r);
    rebuildOwnParts();
}

void Member::onUseItemResult(Packet& packet) {
    uint8_t r[USE_SIZE];
    if (!readItemRecord(packet, r, sizeof r, "no use reply")) return;
    if (r[RESULT] != 1) return endPending();
    if (!isOwnReply(r)) return;
    ItemActionManager& items = replyItems();
    const int slot = r[SOURCE];
    const int32_t itemId =
        r[KIND] == ItemActionManager::SOURCE_BAG ? items.inventorySlot(slot).itemId : items.heldItem().itemId;
    if (const ItemData* item = findItem(itemId)) {
        WorldEntryLink& link = worldEntryLink();
        if (item->restoreOuter() != 0) {
            link.spawnActorEffect(OUTER_EFFECT, 0);
            link.playActorSound(OUTER_SOUND, EFFECT_SOUND_CLASS);
        } else if (item->restoreInner() != 0) {
            link.spawnActorEffect(INNER_EFFECT, 0);
            link.playActorSound(INNER_SOUND, EFFECT_SOUND_CLASS);
        }
    }
    items.onUseItemReply(r);
}

void Member::onDropResult(Packet& packet) {
    uint8_t r[DROP_SIZE];
    if (!readItemRecord(packet, r, sizeof r, "no drop reply")) return;
    if (r[RESULT] != 1) return endPending();
    ItemActionManager& items = replyItems();
    const uint8_t kind = r[KIND];
    const int part = r[SOURCE];
    int32_t itemId = items.heldItem().itemId;
    if (kind == ItemActionManager::SOURCE_MONEY) {
        itemId = ItemActionManager::MONEY_ITEM;
    } else if (kind == ItemActionManager::SOURCE_PART) {
        if (part >= ItemActionManager::EQUIPMENT_PARTS) {
            logShortFrame(packet, "drop reply for a part past 13");
            return endPending();
        }
        // Read before the part is emptied: it is the item that lands on the ground.
        itemId = items.equipmentSlot(part).itemId;
        items.clearEquipment(part);
    }
    float x = 0.0f, z = 0.0f;
    if (itemId != 0 && localPlayerPosition(x, z))
        itemWorld().dropItem(itemId, RecordBytes::i32(r, DROP_COUNT), RecordBytes::i32(r, DROP_GROUND_ID), x,
                             z, 0);
    items.onDropReply(r);
}

void Member::onPickUpResult(Packet& packet) {
    uint8_t r[PICK_UP_SIZE];
    if (!readItemRecord(packet, r, sizeof r, "no pick-up reply")) return;
    if (r[RESULT] != 1) {
        endPending();
        static const char* const REASONS[] = {nullptr, ItemTexts::PICK_FAR, ItemTexts::PICK_PARTY,
                                              ItemTexts::PICK_OTHER};
        if (r[REASON] >= 1 && r[REASON] <= 3) packetChatLine(REASONS[r[REASON]], PACKET_RED);
        return;
    }
    replyItems().onPickUpReply(r);
    itemWorld().removeItem(RecordBytes::i32(r, PICK_UP_GROUND_ID));
    const int32_t itemId = RecordBytes::i32(r, PICK_UP_ITEM);
    if (itemId == ItemActionManager::MONEY_ITEM) {
        interfaceSound().play2D(1, SOUND_MONEY_PICKED);
    } else if (const ItemData* item = findItem(itemId)) {
        packetChatLine(std::string(item->name()) + ItemTexts::OBTAINED, PACKET_GREEN);
    }
}

void Member::onMoveItemResult(Packet& packet) {
    uint8_t r[MOVE_SIZE];
    if (!readItemRecord(packet, r, sizeof r, "no move reply")) return;
    if (r[RESULT] != 1) return endPending();
    const uint8_t kind = r[KIND];
    if (kind == ItemActionManager::SOURCE_PART) {
        Actor* actor = itemWorld().findActor(RecordBytes::i32(r, ID), Actor::TYPE_PLAYER);
        if (actor == nullptr) return endPending();
        if (actor != ownActor()) {
            if (r[SOURCE] < ItemActionManager::EQUIPMENT_PARTS) {
                actor->info().setSlotItem(r[SOURCE], 0);
                actor->rebuildParts();
            }
            return endPending();
        }
    } else if (kind != ItemActionManager::SOURCE_BAG && kind != ItemActionManager::SOURCE_HELD) {
        return;
    }
    replyItems().onMoveItemReply(r);
    copyOwnEquipment();
    rebuildOwnParts();
}

void Member::onQuickSlotResult(Packet& packet) {
    uint8_t r[QUICK_SIZE];
    if (!readItemRecord(packet, r, sizeof r, "no quick-slot reply")) return;
    ItemActionManager& items = replyItems();
    items.setRelinkPending(false);
    if (r[RESULT] != 1) return endPending();
    items.onQuickSlotReply(r);
}

// ---- Shop, destroy ----

void Member::onBuyResult(Packet& packet) {
    uint8_t r[BUY_SIZE];
    if (!readItemRecord(packet, r, sizeof r, "no buy reply")) return;
    if (r[RESULT] != 1) return endPending();
    replyItems().onBuyReply(r);
}

void Member::onSellResult(Packet& packet) {
    uint8_t r[SELL_SIZE];
    if (!readItemRecord(packet, r, sizeof r, "no sell reply")) return;
    if (r[RESULT] != 1) return endPending();
    replyItems().onSellReply(r);
    if (r[KIND] == ItemActionManager::SOURCE_PART && isOwnReply(r)) copyOwnEquipment();
}

void Member::onDestroyResult(Packet& packet) {
    uint8_t r[DESTROY_SIZE];
    if (!readItemRecord(packet, r, sizeof r, "no destroy reply")) return;
    if (r[RESULT] != 1) return endPending();
    replyItems().onDestroyReply(r);
}

// ---- Player trade ----

void Member::onPcTradeRequest(Packet& packet) {
    uint8_t r[TRADE_REQUEST_SIZE];
    if (!readItemRecord(packet, r, sizeof r, "no trade request reply")) return;
    ItemActionManager& items = replyItems();
    if (r[RESULT] == 1) return items.onPcTradeRequestReply(r);
    endPending();
    static const int NOTICES[] = {-1, 714, 705, 716, 721, 728};
    if (r[REASON] >= 1 && r[REASON] <= 5) {
        MessageNotifier::instance().showError(NOTICES[r[REASON]]);
        items.replyWindows().hidePlayerMenu();
    }
    items.replyWindows().setSelectedPlayer(0);
}

void Member::onPcTradePut(Packet& packet) {
    uint8_t r[TRADE_PUT_SIZE];
    if (!readItemRecord(packet, r, sizeof r, "no trade offer reply")) return;
    ItemActionManager& items = replyItems();
    if (r[RESULT] == 1) return items.onPcTradePutReply(r);
    endPending();
    if (r[REASON] == 1) MessageNotifier::instance().showError(715);
    if (r[REASON] == 2) MessageNotifier::instance().showError(701);
    if (r[REASON] <= 2) items.endPcTrade();
}

void Member::onPcTradeState(Packet& packet) {
    uint8_t r[TRADE_STATE_SIZE];
    if (!readItemRecord(packet, r, sizeof r, "no trade state")) return;
    ItemActionManager& items = replyItems();
    items.onPcTradeStateReply(r);
    if (r[TRADE_STATE] != 4) return;
    // The count is the server's byte: only the entries the frame really holds are read.
    for (int i = 0; i < r[TRADE_STATE_COUNT]; ++i) {
        uint8_t entry[TRADE_STATE_ENTRY_SIZE];
        if (!packet.read(entry, sizeof entry)) {
            logShortFrame(packet, "trade state with fewer items than its count");
            return;
        }
        const int32_t itemId = RecordBytes::i32(entry, 4);
        int slot = 0, row = 0, column = 0;
        if (!items.findFreeBagPlace(itemId, slot, row, column)) {
            MessageNotifier::instance().showError(601);
            return;
        }
        uint8_t pickUp[PICK_UP_SIZE] = {};
        pickUp[PICK_UP_SLOT] = static_cast<uint8_t>(slot);
        pickUp[PICK_UP_ROW] = static_cast<uint8_t>(row);
        pickUp[PICK_UP_COLUMN] = static_cast<uint8_t>(column);
        std::memcpy(pickUp + PICK_UP_RECORD, entry, sizeof entry);
        items.onPickUpReply(pickUp);
    }
}

// ---- Gathering, production, storage, upgrade ----

void Member::onGatherResult(Packet& packet) {
    uint8_t r[GATHER_SIZE];
    if (!readItemRecord(packet, r, sizeof r, "no gather reply")) return;
    PlayerData& data = PlayerData::instance();
    if (Actor* own = ownActor()) {
        own->resetAction();
        if (data.gatheringCounter < GATHER_IDLE_AT) {
            own->endGathering();
            ++data.gatheringCounter;
        } else {
            own->playIdle();
            data.gatheringCounter = 0;
        }
    }
    if (r[RESULT] == 1) return replyItems().onGatherReply(r);
    endPending();
    if (r[REASON] == 0) packetChatLine(ItemTexts::GATHER_FAILED, PACKET_RED);
    if (r[REASON] == 1) MessageNotifier::instance().showError(853);
}

void Member::onProduceResult(Packet& packet) {
    uint8_t r[PRODUCE_SIZE];
    if (!readItemRecord(packet, r, sizeof r, "no produce reply")) return;
    if (r[RESULT] != 1) return endPending();
    replyItems().onProduceReply(r);
}

void Member::onStorageDepositResult(Packet& packet) {
    uint8_t r[STORAGE_SIZE];
    if (!readItemRecord(packet, r, sizeof r, "no deposit reply")) return;
    if (r[RESULT] != 1) return endPending();
    if (r[KIND] > ItemActionManager::SOURCE_HELD) return;
    replyItems().onStorageDepositReply(r);
    if (r[KIND] == ItemActionManager::SOURCE_PART && isOwnReply(r)) copyOwnEquipment();
}

void Member::onStorageWithdrawResult(Packet& packet) {
    uint8_t r[STORAGE_SIZE];
    if (!readItemRecord(packet, r, sizeof r, "no withdraw reply")) return;
    if (r[RESULT] != 1) return endPending();
    replyItems().onStorageWithdrawReply(r);
}

void Member::onStorageMoveResult(Packet& packet) {
    uint8_t r[STORAGE_SIZE];
    if (!readItemRecord(packet, r, sizeof r, "no storage move reply")) return;
    if (r[RESULT] != 1) return endPending();
    replyItems().onStorageMoveReply(r);
}

void Member::onUpgradeResult(Packet& packet) {
    uint8_t r[UPGRADE_SIZE];
    if (!readItemRecord(packet, r, sizeof r, "no upgrade reply")) return;
    if (r[RESULT] == 0 || r[RESULT] == 1) replyItems().onUpgradeReply(r);
}

// ---- Stalls ----

void Member::onOpenStallResult(Packet& packet) {
    uint8_t r[STALL_TITLE];
    if (!readItemRecord(packet, r, sizeof r, "no stall open reply")) return;
    endPending();
    // The title ends at its NUL, after 33 bytes or where the frame ends, whichever comes first.
    char title[STALL_TITLE_SIZE + 1] = {};
    const uint32_t available = std::min<uint32_t>(packet.remaining(), STALL_TITLE_SIZE);
    packet.read(title, available);
    title[strnlen(title, STALL_TITLE_SIZE)] = '\0';
    if (r[RESULT] != 1) return;
    replyItems().onOpenStallReply(r, title);
    Actor* actor = itemWorld().findActor(RecordBytes::i32(r, ID), static_cast<uint8_t>(r[TYPE]));
    if (actor == nullptr) return;
    if (r[KIND] == 1 || r[KIND] == 2) actor->stallSign = title;
    if (r[KIND] == 0) actor->stallSign.clear();
}

void Member::onStallContents(Packet& packet) {
    uint8_t r[STALL_CONTENTS_SIZE];
    if (!readItemRecord(packet, r, sizeof r, "no stall contents")) return;
    if (r[RESULT] == 1) return replyItems().onStallContentsReply(r);
    endPending();
    replyItems().replyWindows().setSelectedPlayer(0);
}

void Member::onStallRegisterResult(Packet& packet) {
    uint8_t r[STALL_REGISTER_SIZE];
    if (!readItemRecord(packet, r, sizeof r, "no stall registration reply")) return;
    if (r[RESULT] != 1) return endPending();
    replyItems().onStallRegisterReply(r);
}

void Member::onStallTrade(Packet& packet) {
    uint8_t r[STALL_TRADE_SIZE];
    if (!readItemRecord(packet, r, sizeof r, "no stall trade reply")) return;
    if (r[RESULT] == 1) return replyItems().onStallTradeReply(r);
    endPending();
    MessageNotifier::instance().showError(730);
}

void Member::onStallItemChange(Packet& packet) {
    uint8_t r[STALL_ITEM_SIZE];
    if (!readItemRecord(packet, r, sizeof r, "no stall item change")) return;
    replyItems().onStallItemReply(r);
}

// ---- Ground items ----

void Member::onGroundItemAppear(Packet& packet) {
    uint8_t r[GROUND_SIZE];
    if (!readItemRecord(packet, r, sizeof r, "no ground item")) return;
    const uint8_t source = r[GROUND_SOURCE];
    const int32_t itemId = source == ItemActionManager::SOURCE_MONEY ? ItemActionManager::MONEY_ITEM
                                                                     : RecordBytes::i32(r, GROUND_ITEM);
    const uint8_t dropperType = static_cast<uint8_t>(RecordBytes::i32(r, TYPE));
    const float x = RecordBytes::f32(r, GROUND_X), z = RecordBytes::f32(r, GROUND_Z);
    itemWorld().dropItem(itemId, RecordBytes::i32(r, GROUND_COUNT), RecordBytes::i32(r, GROUND_ID), x, z,
                         dropperType == Actor::TYPE_MONSTER ? MONSTER_LOOT_DELAY_MS : 0);
    if (source != ItemActionManager::SOURCE_PART) return;
    Actor* dropper = itemWorld().findActor(RecordBytes::i32(r, ID), dropperType);
    if (dropper != nullptr && r[GROUND_PART] < ItemActionManager::EQUIPMENT_PARTS)
        dropper->info().setSlotItem(r[GROUND_PART], 0);
}

void Member::onPartyLoot(Packet& packet) {
    uint8_t r[PARTY_LOOT_SIZE];
    if (!readItemRecord(packet, r, sizeof r, "no party loot")) return;
    const int32_t groundId = RecordBytes::i32(r, PARTY_LOOT_GROUND_ID);
    const ItemData* item = findItem(itemWorld().groundItem(groundId));
    Actor* looter = itemWorld().findActor(RecordBytes::i32(r, ID), static_cast<uint8_t>(r[TYPE]));
    const int32_t party = PlayerData::instance().info.partyId();
    if (item != nullptr && looter != nullptr && looter != ownActor() && party != 0 &&
        looter->info().partyId() == party && item->id() != ItemActionManager::MONEY_ITEM) {
        packetChatLine(ItemTexts::PARTY_MEMBER + std::string(looter->info().name()) + ItemTexts::HONORIFIC +
                           std::string(item->name()) + ItemTexts::OBTAINED,
                       PACKET_GREEN, CHAT_PARTY);
    }
    itemWorld().removeItem(groundId);
}

bool handleItemPacket(NetHandler& net, uint32_t key, Packet& packet) {
    using Handler = void (Member::*)(Packet&);
    struct Route {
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
        if (route.key != key) continue;
        Member& member = net;
        (member.*route.handler)(packet);
        return true;
    }
    return false;
}
