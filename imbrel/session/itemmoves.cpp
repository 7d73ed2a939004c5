// The server's answer to a move into the bag, one body for each source: a worn part, a bag slot (the
// whole stack or part of it) and the item on the mouse. Each asks the bag's rules before it changes
// anything; what it then does is the server's: merge onto a stack, place at a free place, or place
// and lift the target's previous record onto the mouse.
#include "imbrel/data/recordbytes.h"
#include "imbrel/session/itemactions.h"
#include "imbrel/session/itemreplylayout.h"

void ItemActionManager::onMoveItemReply(const uint8_t* reply) {
    const uint8_t kind = reply[ItemReply::KIND];
    const BagMove move{reply[ItemReply::SOURCE], reply[ItemReply::MOVE_TARGET], reply[ItemReply::MOVE_ROW],
                       reply[ItemReply::MOVE_COLUMN], RecordBytes::i16(reply, ItemReply::MOVE_COUNT)};
    if (kind > SOURCE_HELD) {
        replyIndexBad("move kind", kind, SOURCE_HELD + 1);
        return;
    }
    if (replyIndexBad("bag slot", move.target, BAG_CELLS) || replyIndexBad("bag row", move.row, BAG_ROWS) ||
        replyIndexBad("bag column", move.column, BAG_COLUMNS))
        return;
    if (kind == SOURCE_PART) {
        movePartIntoBag(move);
    } else if (kind == SOURCE_BAG) {
        moveWithinBag(move);
    } else {
        moveHeldIntoBag(move);
    }
}

void ItemActionManager::movePartIntoBag(const BagMove& move) {
    if (replyIndexBad("equipment part", move.source, EQUIPMENT_PARTS)) return;
    // A move from nothing would write an empty record over the target and lift its item away.
    if (equipmentSlot(move.source).itemId == 0) return void(replyDropped("moving from an empty part"));
    const int32_t itemId = player_.info.slotItem(static_cast<size_t>(move.source));
    // A part wears one piece, whatever count the reply names.
    const int32_t moved = 1;
    if (replySlotBad("a worn item moved", itemId, moved) ||
        placeCovered("moving", false, move.target, move.row, move.column, itemId))
        return;
    const ItemSlot previous = inventorySlot(move.target);
    const bool occupied = trialBagOccupant(move.row, move.column, itemId) != 0;
    // A free place whose target slot holds another item: writing there would lose that item.
    if (!occupied && previous.itemId != 0)
        return void(replyDropped("moving a worn item into a taken bag slot at a free place"));
    const bool merge = occupied && mergesInto(move.target, itemId, moved);
    if (occupied && !merge && handTaken("moving onto another item")) return;
    ItemReplyWindows& w = replyWindows();
    if (merge) {
        releaseLiftedCopy();
        w.removePartModel(move.source);
        addInventoryCount(move.target, moved);
        clearEquipment(move.source);
    } else {
        writeInventorySlot(
            move.target,
            ItemSlot{
                {0, 0}, static_cast<uint8_t>(move.row), static_cast<uint8_t>(move.column), itemId, moved});
        clearEquipment(move.source);
        w.refreshBagPage();
        if (occupied) {
            liftIntoHand(previous);
            dropItemLinks(move.target);
        }
    }
    settle();
    w.refreshStatus();
    w.createPreviewActor();
    release();
}

void ItemActionManager::moveWithinBag(const BagMove& move) {
    const int source = move.source, target = move.target;
    if (replyIndexBad("bag slot", source, BAG_CELLS)) return;
    const ItemSlot moving = inventorySlot(source);
    if (moving.itemId == 0) return void(replyDropped("moving from an empty bag slot"));
    const bool partial = move.count > 0 && move.count < moving.count;
    // Only a whole stack leaves its cells: the rest of a split stays where it lay and covers them.
    if (placeCovered("moving", false, target, move.row, move.column, moving.itemId, partial ? -1 : source))
        return;
    const ItemSlot previous = inventorySlot(target);
    const bool occupied = target != source && trialBagOccupant(move.row, move.column, moving.itemId,
                                                               static_cast<uint8_t>(source + 1)) != 0;
    // A free place whose target slot holds another item: writing there would lose that item.
    if (!occupied && target != source && previous.itemId != 0)
        return void(replyDropped("moving into a taken bag slot at a free place"));
    // Part of a stack onto its own slot would write the part and then take it away again.
    if (partial && target == source) return void(replyDropped("splitting a stack onto its own slot"));
    const int32_t amount = partial ? move.count : moving.count;
    const bool merge = occupied && mergesInto(target, moving.itemId, amount);
    if (occupied && !merge && handTaken("moving onto another item")) return;
    ItemSlot placed = moving;
    placed.row = static_cast<uint8_t>(move.row);
    placed.column = static_cast<uint8_t>(move.column);
    placed.count = amount;
    if (merge) {
        addInventoryCount(target, amount);
    } else {
        writeInventorySlot(target, placed);
    }
    // What stays of the source: the rest of a split, or nothing (a stack merged away takes its links).
    if (partial) {
        subtractInventoryCount(source, amount);
    } else if (merge) {
        emptyBagSlot(source);
    } else if (target != source) {
        clearInventorySlot(source);
    }
    // A swap: the target's previous record rides on the mouse.
    if (occupied && !merge) {
        replyWindows().refreshBagPage();
        liftIntoHand(previous);
        dropItemLinks(target);
    }
    settle();
    release();
}

void ItemActionManager::moveHeldIntoBag(const BagMove& move) {
    if (held_.itemId == 0) return void(replyDropped("moving from an empty hand"));
    if (!looseInHand())
        return void(replyDropped("moving item %d the hand carries from another window", held_.itemId));
    // The copy on the mouse goes into the bag and leaves the hand, or it would stay there as a second
    // copy of what the bag now holds.
    const HeldItem held = held_;
    if (placeCovered("moving", false, move.target, move.row, move.column, held.itemId)) return;
    const ItemSlot previous = inventorySlot(move.target);
    const bool occupied = trialBagOccupant(move.row, move.column, held.itemId) != 0;
    if (!occupied && previous.itemId != 0)
        return void(replyDropped("moving the held item into a taken bag slot at a free place"));
    if (occupied && mergesInto(move.target, held.itemId, held.count)) {
        addInventoryCount(move.target, held.count);
        dropHeldFromReply();
    } else {
        dropHeldFromReply();
        writeInventorySlot(move.target, ItemSlot{{held.word[0], held.word[1]},
                                                 static_cast<uint8_t>(move.row),
                                                 static_cast<uint8_t>(move.column),
                                                 held.itemId,
                                                 held.count});
        if (occupied) {
            liftIntoHand(previous);
            dropItemLinks(move.target);
        }
    }
    settle();
    release();
}
