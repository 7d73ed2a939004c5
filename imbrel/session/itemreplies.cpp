// The server's answers to the player's own item requests: the bag, the equipment, the money and the
// held item change the way the server changed them (counts, places and new ids come from the reply,
// never from the client's own reckoning), then the grids are rebuilt and the pending request ends.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <utility>

#include "imbrel/character/actor.h"
#include "imbrel/character/actorlinks.h"
#include "imbrel/data/item.h"
#include "imbrel/data/product.h"
#include "imbrel/session/bagrules.h"
#include "imbrel/session/hudlinks.h"
#include "imbrel/session/itemactions.h"
#include "imbrel/session/itemreplylayout.h"
#include "imbrel/session/itemtexts.h"
#include "imbrel/session/messagenotifier.h"
#include "imbrel/session/skillusecontroller.h"
#include "imbrel/world/interfacesound.h"
#include "tovask/tlog.h"

namespace {

constexpr int ITEM_REPLY_CHANNEL = 9;
constexpr uint32_t ITEM_REPLY_GREEN = 0xFF00FF00u;
constexpr uint32_t ITEM_SOUND_BUY_SELL = 862050101, ITEM_SOUND_EQUIP = 862030107, ITEM_SOUND_DROP = 862030106,
                   ITEM_SOUND_PICK_UP = 862030104, ITEM_SOUND_UPGRADED = 862100101,
                   ITEM_SOUND_UPGRADE_FAILED = 862100102;
constexpr int16_t ITEM_KIND_POTION = 1001, ITEM_KIND_STAT_RESET = 1006, ITEM_KIND_SKILL_RESET = 1007;
constexpr uint8_t QUICK_LINK_ITEM = 1, QUICK_LINK_SKILL = 2, QUICK_LINK_INNER_ART = 3,
                  QUICK_LINK_LIGHTNESS = 4, QUICK_LINK_EMOTE = 5;

void itemChatLine(const std::string& text, uint32_t colour, int channel = ITEM_REPLY_CHANNEL) {
    if (ChatLogLink* chat = hudLinks().chat) chat->addLine(text.c_str(), channel, colour);
}

void itemSound(uint32_t id) {
    interfaceSound().play2D(1, id);
}

}  // namespace

// ---- Common steps ----

void ItemActionManager::settle() {
    buildTrialBagGrid();
    buildBagGrid();
}

void ItemActionManager::release() {
    replyWindows().clearPickedCell();
    MessageNotifier::instance().setPending(false);
}

ItemSlot ItemActionManager::replySlotRecord(const uint8_t* p) {
    ItemSlot s{};
    s.word[0] = p[0];
    s.word[1] = p[1];
    s.row = p[ItemReply::SLOT_ROW];
    s.column = p[ItemReply::SLOT_COLUMN];
    s.itemId = RecordBytes::i32(p, ItemReply::SLOT_ITEM);
    s.count = RecordBytes::i32(p, ItemReply::SLOT_COUNT);
    return s;
}

bool ItemActionManager::replyIndexBad(const char* what, int value, int count) {
    if (value >= 0 && value < count) return false;
    char line[96];
    const int n = std::snprintf(line, sizeof line, "reply with %s %d out of range: dropped", what, value);
    Tovask::logWrite("items", Tovask::LOG_WARNING, line, n);
    // The reply still answers the request that waits for it.
    MessageNotifier::instance().setPending(false);
    return true;
}

bool ItemActionManager::replyDropped(const char* why, ...) {
    char reason[128];
    va_list args;
    va_start(args, why);
    std::vsnprintf(reason, sizeof reason, why, args);
    va_end(args);
    char line[160];
    const int n = std::snprintf(line, sizeof line, "reply %s: dropped", reason);
    Tovask::logWrite("items", Tovask::LOG_WARNING, line, std::clamp(n, 0, static_cast<int>(sizeof line) - 1));
    // Carried out, it would lose, copy or make an item on the client's side only; it still answers
    // the request that waits for it.
    MessageNotifier::instance().setPending(false);
    return true;
}

// ---- The bag's rules, asked before a reply changes anything ----

bool ItemActionManager::replySlotBad(const char* what, int32_t itemId, int32_t count) {
    if (BagRules::countFits(itemId, count)) return false;
    return replyDropped("with %s of item %d in %d pieces", what, itemId, count);
}

bool ItemActionManager::stackUnfit(const char* what, int slot, int32_t count) {
    const ItemSlot target = inventorySlot(slot);
    if (BagRules::bag(player_).stackTakes(slot, target.itemId, count)) return false;
    return replyDropped("%s %d pieces onto the %d of bag slot %d, past what its stack holds", what, count,
                        target.count, slot);
}

bool ItemActionManager::placeCovered(const char* what, bool storage, int target, int row, int column,
                                     int32_t itemId, int ignore) {
    const char* where = storage ? "storage" : "bag";
    const BagRules rules = storage ? BagRules::storage(player_) : BagRules::bag(player_);
    // An item the table lacks has no footprint to judge; the reply's own checks decide about it.
    if (findItem(itemId) != nullptr && !rules.onGrid(itemId, row, column))
        return replyDropped("%s item %d at %d,%d, off the %s's grid", what, itemId, row, column, where);
    const int other = rules.coveringSlot(itemId, row, column, target, ignore);
    if (other < 0) return false;
    return replyDropped("%s item %d at %d,%d, where the item of %s slot %d lies", what, itemId, row, column,
                        where, other);
}

bool ItemActionManager::handTaken(const char* what) {
    if (BagRules::handTakes(looseInHand())) return false;
    return replyDropped("%s while the hand holds item %d", what, held_.itemId);
}

void ItemActionManager::takeReplyMoney(const char* what, int32_t money) {
    if (BagRules::moneyFits(money)) {
        player_.bag.money = money;
        return;
    }
    char line[96];
    const int n = std::snprintf(line, sizeof line, "%s reply with money %d: the money stays", what, money);
    Tovask::logWrite("items", Tovask::LOG_WARNING, line, std::clamp(n, 0, static_cast<int>(sizeof line) - 1));
}

void ItemActionManager::dropItemLinks(int slot) {
    for (QuickSlotLink& link : player_.bag.quickSlots) {
        if (link.kind == QUICK_LINK_ITEM && link.value == slot) link = QuickSlotLink{};
    }
    QuickSlotBarLink::current().refresh();
}

void ItemActionManager::emptyBagSlot(int slot) {
    clearInventorySlot(slot);
    replyWindows().refreshBagPage();
    dropItemLinks(slot);
}

void ItemActionManager::holdLoose(const ItemSlot& previous) {
    const uint8_t word[4] = {previous.word[0], previous.word[1], previous.row, previous.column};
    holdBagItem(word, previous.itemId, previous.count, 0, true);
}

void ItemActionManager::liftIntoHand(const ItemSlot& previous) {
    if (previous.itemId == 0) return;
    holdLoose(previous);
    // A loose item lies in no slot and can only go down into the bag: the bag opens with it held, so
    // the player sees where it fits (the hot keys stay shut while anything is held).
    replyWindows().openInventory();
}

bool ItemActionManager::mergesInto(int slot, int32_t itemId, int32_t count) const {
    return BagRules::bag(player_).stackTakes(slot, itemId, count);
}

bool ItemActionManager::bagPlaceUnfit(const char* what, uint8_t cell, int slot, int32_t itemId) {
    // Counts go onto the stack already lying there, which must be the same item; a record is
    // written into its slot only when that slot is empty.
    if (cell != 0 && inventorySlot(cell - 1).itemId != itemId) {
        return replyDropped("%s item %d onto bag slot %d of another item", what, itemId, cell - 1);
    }
    if (cell == 0 && inventorySlot(slot).itemId != 0) {
        return replyDropped("%s into the taken bag slot %d at a free place", what, slot);
    }
    return false;
}

void ItemActionManager::dropHeldFromReply() {
    clearHeldBagItem();
}

void ItemActionManager::releaseLiftedCopy() {
    releaseWindowCopy(&ItemActionManager::clearHeldBagItem);
}

void ItemActionManager::releaseWindowCopy(void (ItemActionManager::*clear)()) {
    if (!looseInHand()) (this->*clear)();
}

// ---- Buy, sell, drop, destroy ----

void ItemActionManager::onBuyReply(const uint8_t* reply) {
    const int target = reply[ItemReply::BUY_TARGET];
    if (replyIndexBad("bag slot", target, BAG_CELLS) ||
        replyIndexBad("bag row", reply[ItemReply::BUY_ROW], BAG_ROWS) ||
        replyIndexBad("bag column", reply[ItemReply::BUY_COLUMN], BAG_COLUMNS))
        return;
    ItemSlot bought = replySlotRecord(reply + ItemReply::BUY_RECORD);
    bought.row = reply[ItemReply::BUY_ROW];
    bought.column = reply[ItemReply::BUY_COLUMN];
    if (replySlotBad("a bought record", bought.itemId, bought.count)) return;
    if (placeCovered("buying", false, target, bought.row, bought.column, bought.itemId)) return;
    const bool occupied = trialBagOccupant(bought.row, bought.column, bought.itemId) != 0;
    if (!occupied && player_.bag.bag[target].itemId != 0)
        return void(replyDropped("putting a bought item into a taken bag slot at a free place"));
    if (occupied && !mergesInto(target, bought.itemId, bought.count) && handTaken("buying onto another item"))
        return;
    itemSound(ITEM_SOUND_BUY_SELL);
    takeReplyMoney("buy", RecordBytes::i32(reply, ItemReply::BUY_MONEY));
    if (occupied) {
        if (mergesInto(target, bought.itemId, bought.count)) {
            addInventoryCount(target, bought.count);
            releaseWindowCopy(&ItemActionManager::clearHeldShopItem);
        } else {
            const ItemSlot previous = inventorySlot(target);
            writeInventorySlot(target, bought);
            liftedShop_ = false;
            liftIntoHand(previous);
            dropItemLinks(target);
        }
    } else {
        writeInventorySlot(target, bought);
    }
    // The bag page is drawn from its slots anew: a good bought through the quantity dialog was never
    // on the mouse, and nothing else would put its model into the bag until the inventory reopened.
    replyWindows().refreshBagPage();
    settle();
    release();
}

void ItemActionManager::onSellReply(const uint8_t* reply) {
    const uint8_t kind = reply[ItemReply::KIND];
    const int slot = reply[ItemReply::SOURCE];
    if (kind == SOURCE_BAG && replyIndexBad("bag slot", slot, BAG_CELLS)) return;
    const int32_t count = RecordBytes::i16(reply, ItemReply::SELL_COUNT);
    if (sourceGoneOrCountBad("sale", kind, slot, count)) return;
    itemSound(ITEM_SOUND_BUY_SELL);
    takeReplyMoney("sell", RecordBytes::i32(reply, ItemReply::SELL_MONEY));
    giveUpFromSource(kind, slot, count);
}

bool ItemActionManager::sourceGoneOrCountBad(const char* what, uint8_t kind, int slot, int32_t amount) {
    if (kind == SOURCE_BAG) {
        const ItemSlot given = inventorySlot(slot);
        if (given.itemId == 0) {
            return replyDropped("of a %s from the empty bag slot %d", what, slot);
        }
        // A stack given up in part loses the amount: below 1 it would grow instead.
        if (BagRules::stacks(given.itemId) && amount < 1) {
            return replyDropped("of a %s of %d pieces", what, amount);
        }
    } else if (kind == SOURCE_HELD && held_.itemId == 0) {
        return replyDropped("of a %s from an empty hand", what);
    }
    return false;
}

void ItemActionManager::giveUpFromSource(uint8_t kind, int slot, int32_t amount) {
    if (kind == SOURCE_BAG) {
        const ItemSlot given = inventorySlot(slot);
        if (BagRules::stacks(given.itemId) && amount < given.count) {
            subtractInventoryCount(slot, amount);
        } else {
            emptyBagSlot(slot);
        }
    } else if (kind == SOURCE_HELD) {
        dropHeldFromReply();
    }
    settle();
    release();
}

void ItemActionManager::onDropReply(const uint8_t* reply) {
    const uint8_t kind = reply[ItemReply::KIND];
    const int slot = reply[ItemReply::SOURCE];
    if (kind == SOURCE_BAG && replyIndexBad("bag slot", slot, BAG_CELLS)) return;
    const int32_t amount = RecordBytes::i32(reply, ItemReply::DROP_COUNT);
    if (sourceGoneOrCountBad("drop", kind, slot, amount)) return;
    if (kind == SOURCE_MONEY && amount < 0) return void(replyDropped("of a money drop below 0"));
    itemSound(ITEM_SOUND_DROP);
    if (kind == SOURCE_MONEY) player_.bag.money = BagRules::cutMoney(int64_t{player_.bag.money} - amount);
    giveUpFromSource(kind, slot, amount);
}

void ItemActionManager::onDestroyReply(const uint8_t* reply) {
    const uint8_t kind = reply[ItemReply::KIND];
    const int slot = reply[ItemReply::SOURCE];
    if (kind == SOURCE_BAG) {
        if (replyIndexBad("bag slot", slot, BAG_CELLS)) return;
        if (findItem(player_.bag.bag[slot].itemId) == nullptr) return;
        emptyBagSlot(slot);
    } else if (kind == SOURCE_HELD) {
        dropHeldFromReply();
    }
    settle();
    release();
}

// ---- Equip ----

void ItemActionManager::onEquipReply(const uint8_t* reply) {
    const uint8_t kind = reply[ItemReply::KIND];
    const int source = reply[ItemReply::SOURCE], part = reply[ItemReply::EQUIP_TARGET];
    if (replyIndexBad("equipment part", part, EQUIPMENT_PARTS)) return;
    if (kind == SOURCE_BAG && replyIndexBad("bag slot", source, BAG_CELLS)) return;
    if (kind == SOURCE_PART && replyIndexBad("equipment part", source, EQUIPMENT_PARTS)) return;
    if (kind > SOURCE_HELD) {
        replyIndexBad("equip kind", kind, SOURCE_HELD + 1);
        return;
    }
    // Nothing to put on: carried out, the part's item would be lifted away for an empty record.
    if (kind == SOURCE_BAG && inventorySlot(source).itemId == 0)
        return void(replyDropped("equipping from an empty bag slot"));
    // A part wears one piece (its item in the character record): the rest of a stack would be lost.
    if (kind == SOURCE_BAG && inventorySlot(source).count != 1)
        return void(
            replyDropped("equipping the %d pieces of bag slot %d", inventorySlot(source).count, source));
    if (kind == SOURCE_PART && equipmentSlot(source).itemId == 0)
        return void(replyDropped("equipping from an empty part"));
    if (kind == SOURCE_HELD && held_.itemId == 0 && player_.heldItem.itemId == 0)
        return void(replyDropped("equipping from an empty hand"));
    // A good on the mouse from the shop, a stall or storage is no item of the bag's to put on.
    if (kind == SOURCE_HELD && player_.heldItem.itemId == 0)
        return void(replyDropped("equipping item %d the hand carries from another window", held_.itemId));
    if (kind == SOURCE_HELD && held_.count > 1)
        return void(replyDropped("equipping the %d pieces the hand holds", held_.count));
    const int32_t previous = player_.info.slotItem(static_cast<size_t>(part));
    if (kind != SOURCE_HELD && previous != 0 && handTaken("equipping over a worn item")) return;
    itemSound(ITEM_SOUND_EQUIP);
    ItemReplyWindows& w = replyWindows();
    const ItemSlot loose{{0, 0}, 0, 0, previous, 1};
    bool swapStep = false;
    if (kind == SOURCE_BAG) {
        releaseLiftedCopy();
        w.removePartModel(part);
        writeEquipment(part, inventorySlot(source));
        w.showPartModel(part);
        clearInventorySlot(source);
        w.refreshBagPage();
        liftIntoHand(loose);
    } else if (kind == SOURCE_PART) {
        const ItemSlot moved = equipmentSlot(source);
        releaseLiftedCopy();
        w.removePartModel(source);
        w.removePartModel(part);
        writeEquipment(part, moved);
        w.showPartModel(part);
        clearEquipment(source);
        swapStep = previous != 0 && w.weaponSwapPending();
        // The exchange's second step puts the loose weapon on at once: the bag stays as it is.
        if (swapStep)
            holdLoose(loose);
        else
            liftIntoHand(loose);
    } else {
        const int32_t heldId = held_.itemId != 0 ? held_.itemId : player_.heldItem.itemId;
        dropHeldFromReply();
        w.removePartModel(part);
        writeEquipment(part, ItemSlot{{0, 0}, 0, 0, heldId, 1});
        w.showPartModel(part);
        if (previous != 0) {
            liftIntoHand(loose);
        } else {
            w.clearWeaponSwap();
        }
    }
    settle();
    w.refreshStatus();
    w.createPreviewActor();
    switch (part) {
        case 7:
        case 8:
            w.selectPreviewPair(PreviewPair::WEAPONS_7_8, part == 8);
            break;
        case 3:
        case 4:
            w.selectPreviewPair(PreviewPair::PARTS_3_4, part == 4);
            break;
        case 2:
        case 11:
            w.selectPreviewPair(PreviewPair::PARTS_2_11, part == 11);
            break;
        default:
            break;
    }
    release();
    // The swap's second step goes out after the release, so its own pending flag stands until its
    // reply: sent before the release, the release would have cleared it at once.
    if (swapStep) requestEquip(SOURCE_HELD, 0, 7);
}

// ---- Quick slots ----

void ItemActionManager::onQuickSlotReply(const uint8_t* reply) {
    const uint8_t kind = reply[ItemReply::KIND], value = reply[ItemReply::QUICK_VALUE];
    const int n = reply[ItemReply::QUICK_SLOT];
    if (replyIndexBad("quick slot", n, QUICK_SLOTS) || replyIndexBad("link kind", kind, QUICK_LINK_EMOTE + 1))
        return;
    QuickSlotBarLink& bar = QuickSlotBarLink::current();
    QuickSlotLink& link = player_.bag.quickSlots[n];
    const int barSlot = n % QuickSlotBarLink::BAR_SLOTS;
    if (kind == 0) {
        const QuickSlotLink old = link;
        if (old.kind == QUICK_LINK_ITEM) {
            bar.removeItemModel(n);
        } else {
            bar.clearIcon(barSlot);
        }
        if (old.kind >= QUICK_LINK_SKILL && old.kind <= QUICK_LINK_LIGHTNESS && old.value == bar.dragSlot())
            bar.cancelDrag();
        if (old.kind == QUICK_LINK_LIGHTNESS) {
            replyWindows().hideLightnessMarker();
            SkillToggleLink::current().toggleLightness(0);
        } else if (old.kind == QUICK_LINK_INNER_ART) {
            SkillToggleLink::current().toggleInnerArt(0);
        } else if (old.kind == QUICK_LINK_EMOTE) {
            replyWindows().endEmotePick();
        }
        link = QuickSlotLink{};
        return;
    }
    link = QuickSlotLink{kind, value};
    if (kind == QUICK_LINK_ITEM) {
        releaseLiftedCopy();
        replyWindows().clearPickedCell();
        replyWindows().refreshBagPage();
        bar.refresh();
        settle();
        return;
    }
    itemSound(ITEM_SOUND_EQUIP);
    if (kind == QUICK_LINK_EMOTE) {
        if (bar.setEmoteIcon(barSlot, value)) replyWindows().endEmotePick();
    } else {
        bar.setSkillIcon(barSlot, value);
        replyWindows().endSkillPick();
    }
    MessageNotifier::instance().setPending(false);
}

bool ItemActionManager::relinkQuickSlot(int slot) {
    const ItemSlot* used = bagSlot(slot);
    if (used == nullptr || used->itemId == 0) return false;
    int other = -1;
    for (int i = 0; i < PlayerBagBlock::BAG_SLOTS && other < 0; ++i) {
        if (i != slot && player_.bag.bag[i].itemId == used->itemId) other = i;
    }
    int quick = -1;
    for (int i = 0; i < QUICK_SLOTS && quick < 0; ++i) {
        const QuickSlotLink& l = player_.bag.quickSlots[i];
        if (l.kind == QUICK_LINK_ITEM && l.value == slot) quick = i;
    }
    if (other < 0 || quick < 0) return false;
    // The flag blocks item use until the link's reply clears it: set only for a request that left.
    if (services_->tradeShown() || services_->stallShown()) return false;
    if (!requestQuickSlot(QUICK_LINK_ITEM, static_cast<uint8_t>(other), static_cast<uint8_t>(quick), true))
        return false;
    relinkPending_ = true;
    return true;
}

// ---- Use ----

void ItemActionManager::useUpOne(int slot) {
    if (subtractInventoryCount(slot, 1) >= 1) return;
    if (!relinkQuickSlot(slot)) dropItemLinks(slot);
    clearInventorySlot(slot);
    replyWindows().refreshBagPage();
}

void ItemActionManager::useUpHeld() {
    held_.count -= 1;
    if (player_.heldItem.itemId != 0) player_.heldItem.count = held_.count;
    if (held_.count < 1) dropHeldFromReply();
}

void ItemActionManager::applyUseEffect(const ItemData& item, bool fromBag, int slot) {
    switch (item.type()) {
        case KIND_MAP:
            services_->openWorldMap();
            return;
        case ITEM_KIND_POTION:
            applyPotion(item.id());
            break;
        case KIND_CHIVALRY:
            break;
        case KIND_TALISMAN:
            warpByItem(item.id());
            break;
        case KIND_SKILL_BOOK:
            learnFromBook(item.id());
            if (fromBag) {
                emptyBagSlot(slot);
            } else {
                dropHeldFromReply();
            }
            player_.loadCooldownDurations();
            return;
        case KIND_PET_FOOD:
            feedPet(item.id());
            break;
        case ITEM_KIND_STAT_RESET:
            resetStats(item.id());
            break;
        case ITEM_KIND_SKILL_RESET:
            resetSkills(item.id());
            break;
        default:
            return;
    }
    if (fromBag) {
        useUpOne(slot);
    } else {
        useUpHeld();
    }
}

void ItemActionManager::onUseItemReply(const uint8_t* reply) {
    const uint8_t kind = reply[ItemReply::KIND];
    const int slot = reply[ItemReply::SOURCE];
    if (kind == SOURCE_BAG && replyIndexBad("bag slot", slot, BAG_CELLS)) return;
    const int32_t itemId = kind == SOURCE_BAG ? player_.bag.bag[slot].itemId : held_.itemId;
    const ItemData* item = findItem(itemId);
    if (item == nullptr) return;
    if (kind == SOURCE_BAG || kind == SOURCE_HELD) applyUseEffect(*item, kind == SOURCE_BAG, slot);
    settle();
    MessageNotifier::instance().setPending(false);
}

// ---- Pick-up, gathering, production, upgrade ----

bool ItemActionManager::takePickUpReply(const uint8_t* reply) {
    const int slot = reply[ItemReply::PICK_UP_SLOT], row = reply[ItemReply::PICK_UP_ROW],
              column = reply[ItemReply::PICK_UP_COLUMN];
    const int32_t itemId = RecordBytes::i32(reply, ItemReply::PICK_UP_ITEM);
    const int32_t count = RecordBytes::i32(reply, ItemReply::PICK_UP_COUNT);
    if (itemId == MONEY_ITEM) {
        if (count < 0) return !replyDropped("picking up money below 0");
        player_.bag.money = BagRules::cutMoney(int64_t{player_.bag.money} + count);
        announceMoney(count);
    } else {
        if (replyIndexBad("bag slot", slot, BAG_CELLS) || replyIndexBad("bag row", row, BAG_ROWS) ||
            replyIndexBad("bag column", column, BAG_COLUMNS))
            return false;
        if (replySlotBad("a picked-up record", itemId, count)) return false;
        const uint8_t cell = bagCell(row * BAG_COLUMNS + column);
        if (bagPlaceUnfit("picking up", cell, slot, itemId)) return false;
        if (cell != 0 ? stackUnfit("picking up", cell - 1, count)
                      : placeCovered("picking up", false, slot, row, column, itemId))
            return false;
        itemSound(ITEM_SOUND_PICK_UP);
        if (cell != 0) {
            addInventoryCount(cell - 1, count);
        } else {
            ItemSlot record = replySlotRecord(reply + ItemReply::PICK_UP_RECORD);
            record.row = static_cast<uint8_t>(row);
            record.column = static_cast<uint8_t>(column);
            writeInventorySlot(slot, record);
            replyWindows().refreshBagPage();
        }
    }
    settle();
    MessageNotifier::instance().setPending(false);
    return true;
}

void ItemActionManager::onGatherReply(const uint8_t* reply) {
    const int slot = reply[ItemReply::GATHER_TARGET], row = reply[ItemReply::GATHER_ROW],
              column = reply[ItemReply::GATHER_COLUMN];
    const int32_t count = RecordBytes::i16(reply, ItemReply::GATHER_COUNT);
    const int32_t itemId = RecordBytes::i32(reply, ItemReply::GATHER_ITEM);
    // Each gathering answers one request: another reply would bring an item nobody gathered. A
    // request lapsed by the release waits for its reply with the ones sent after it; the server
    // answers in order, so the requests before the one naming this place were never answered.
    if (gathering_.empty()) return void(replyDropped("of a gathering never asked for, item %d", itemId));
    const auto answered = std::find_if(gathering_.begin(), gathering_.end(), [&](const GatherRequest& r) {
        return r.slot == slot && r.row == row && r.column == column;
    });
    gathering_.erase(gathering_.begin(),
                     answered == gathering_.end() ? gathering_.begin() + 1 : answered + 1);
    if (replyIndexBad("bag slot", slot, BAG_CELLS) || replyIndexBad("bag row", row, BAG_ROWS) ||
        replyIndexBad("bag column", column, BAG_COLUMNS))
        return;
    const ItemData* item = findItem(itemId);
    if (item == nullptr) return;
    if (replySlotBad("a gathered record", itemId, count)) return;
    const uint8_t cell = bagCell(row * BAG_COLUMNS + column);
    if (bagPlaceUnfit("gathering", cell, slot, itemId)) return;
    if (cell != 0 ? stackUnfit("gathering", cell - 1, count)
                  : placeCovered("gathering", false, slot, row, column, itemId))
        return;
    itemChatLine(std::string(item->name()) + ItemTexts::GATHERED, ITEM_REPLY_GREEN);
    if (cell != 0) {
        addInventoryCount(cell - 1, count);
    } else {
        // A free cell: the gathered item goes where the reply put it, as a pick-up would, so the bag
        // stays the server's.
        writeInventorySlot(
            slot, ItemSlot{{0, 0}, static_cast<uint8_t>(row), static_cast<uint8_t>(column), itemId, count});
        replyWindows().refreshBagPage();
    }
    settle();
    MessageNotifier::instance().setPending(false);
}

void ItemActionManager::onProduceReply(const uint8_t* reply) {
    // Checked before the materials go: a product from nowhere would take them and put an item the
    // production never makes on the mouse.
    const int32_t asked = std::exchange(producing_, 0);
    const ItemSlot product = replySlotRecord(reply + ItemReply::PRODUCE_RECORD);
    if (asked == 0) return void(replyDropped("of a production never asked for, item %d", product.itemId));
    const Product* recipe = findProduct(asked);
    if (recipe == nullptr) return void(replyDropped("of product %d, which the product table lacks", asked));
    if (product.itemId != recipe->produced)
        return void(replyDropped("of product %d with item %d, where it makes item %d", asked, product.itemId,
                                 recipe->produced));
    if (replySlotBad("a product", product.itemId, product.count)) return;
    // The product goes onto the mouse: an item already there lies in no slot and would be lost.
    if (handTaken("of a product")) return;
    if (const uint8_t* materials = replyWindows().produceMaterials()) {
        for (int i = 0; i < ItemReplyWindows::PRODUCE_MATERIALS; ++i) {
            if (materials[i] == 0 || materials[i] > BAG_CELLS) continue;
            const int slot = materials[i] - 1;
            if (!relinkQuickSlot(slot)) dropItemLinks(slot);
            clearInventorySlot(slot);
        }
    }
    settle();
    liftIntoHand(product);
    replyWindows().clearPickedCell();
    replyWindows().closeProduce();
    MessageNotifier::instance().setPending(false);
}

void ItemActionManager::useUpMaterial(int kind, int slot, bool inHand) {
    if (kind == SOURCE_BAG) {
        const ItemSlot* material = bagSlot(slot);
        if (material != nullptr && findItem(material->itemId) != nullptr) emptyBagSlot(slot);
        if (inHand) releaseLiftedCopy();
    } else if (kind == SOURCE_HELD) {
        if (findItem(held_.itemId) != nullptr) dropHeldFromReply();
    }
}

void ItemActionManager::putBackUpgradeMaterial(const UpgradeRequest& asked) {
    // The material picked from the bag rode on the mouse while its slot kept it: the hand lets go and
    // the bag shows it again. A loose material has no slot to go back to and stays in the hand.
    if (asked.asked && asked.materialKind == SOURCE_BAG && held_.itemId == asked.materialItem)
        releaseLiftedCopy();
    replyWindows().closeItemConfirm();
    settle();
    release();
}

void ItemActionManager::releaseLapsedUpgrades(uint32_t now) {
    for (UpgradeRequest& asked : upgrading_) {
        if (asked.lapsed || now - asked.sentAt <= MessageNotifier::RELEASE_AFTER_MS) continue;
        asked.lapsed = true;
        // What rides on the pointer is the newest request's material, if any request's.
        if (&asked != &upgrading_.back() || !services_->upgradePick()) continue;
        // The material still rides on the pointer: it goes back to the slot that kept it (a loose one
        // has no slot and stays in the hand, an item like any other now).
        if (asked.materialKind == SOURCE_BAG && held_.itemId == asked.materialItem &&
            held_.slot == asked.materialSlot)
            releaseLiftedCopy();
        services_->clearUpgradePick();
        settle();
        replyWindows().clearPickedCell();
    }
}

void ItemActionManager::onUpgradeReply(const uint8_t* reply) {
    const uint8_t result = reply[ItemReply::RESULT], failure = reply[ItemReply::UPGRADE_FAILURE],
                  materialKind = reply[ItemReply::KIND];
    const int upgraded = reply[ItemReply::SOURCE], material = reply[ItemReply::UPGRADE_MATERIAL_SLOT];
    // Each reply answers the oldest request still waiting, a late one included. The server answers in
    // order, so the requests before the first one this reply names were never answered: they go,
    // rather than shift every later reply onto the wrong request.
    const auto answered = std::find_if(upgrading_.begin(), upgrading_.end(), [&](const UpgradeRequest& r) {
        return r.target == upgraded && r.materialKind == materialKind &&
               (materialKind != SOURCE_BAG || r.materialSlot == material);
    });
    if (answered != upgrading_.end()) upgrading_.erase(upgrading_.begin(), answered);
    UpgradeRequest asked;
    if (!upgrading_.empty()) {
        asked = upgrading_.front();
        upgrading_.pop_front();
    }
    // A refusal (no attempt made: a failure kind that neither uses up the material nor loses the
    // item) takes nothing, whatever slots it names or leaves out.
    if (result == 0 && failure != 0 && failure != 1) return putBackUpgradeMaterial(asked);
    if (replyIndexBad("bag slot", upgraded, BAG_CELLS)) return putBackUpgradeMaterial(asked);
    if (materialKind == SOURCE_BAG && replyIndexBad("bag slot", material, BAG_CELLS))
        return putBackUpgradeMaterial(asked);
    // Carried out only for the upgrade asked for, on the item and with the material it named: an
    // empty slot would get the new item in 0 pieces, and another slot's item would go as material.
    if (!asked.asked) return void(replyDropped("of an upgrade never asked for"));
    if (upgraded != asked.target || asked.targetItem == 0 ||
        inventorySlot(upgraded).itemId != asked.targetItem) {
        replyDropped("of an upgrade of bag slot %d, which does not hold the item asked to upgrade", upgraded);
        return putBackUpgradeMaterial(asked);
    }
    if (materialKind != asked.materialKind ||
        (materialKind == SOURCE_BAG &&
         (material != asked.materialSlot || inventorySlot(material).itemId != asked.materialItem)) ||
        (materialKind == SOURCE_HELD && held_.itemId != asked.materialItem)) {
        replyDropped("of an upgrade naming material slot %d of kind %d, which does not hold the material",
                     material, materialKind);
        return putBackUpgradeMaterial(asked);
    }
    ItemReplyWindows& w = replyWindows();
    w.closeItemConfirm();
    if (result == 1) {
        const int32_t newId = RecordBytes::i32(reply, ItemReply::UPGRADE_NEW_ITEM);
        if (findItem(newId) == nullptr) return;
        if (!BagRules::countFits(newId, inventorySlot(upgraded).count))
            return void(replyDropped("of an upgrade into item %d, which does not come in %d pieces", newId,
                                     inventorySlot(upgraded).count));
        itemSound(ITEM_SOUND_UPGRADED);
        const int32_t oldId = player_.bag.bag[upgraded].itemId;
        player_.bag.bag[upgraded].itemId = newId;
        useUpMaterial(materialKind, material, !asked.lapsed);
        w.refreshBagPage();
        w.clearUpgradeLines();
        w.setUpgradeItem(oldId, 1);
        w.setUpgradeItem(newId, 0);
        w.openUpgrade();
    } else {
        itemSound(ITEM_SOUND_UPGRADE_FAILED);
        if (failure == 0) {
            useUpMaterial(materialKind, material, !asked.lapsed);
            w.refreshBagPage();
            notice(402);
        } else if (failure == 1) {
            emptyBagSlot(upgraded);
            useUpMaterial(materialKind, material, !asked.lapsed);
            w.refreshBagPage();
            notice(403);
        }
    }
    settle();
    release();
}

void ItemActionManager::announceMoney(int32_t copper) {
    itemChatLine(ItemTexts::COINS + ItemTexts::moneyPieces(copper) + ItemTexts::MONEY_OBTAINED,
                 ITEM_REPLY_GREEN);
}
