// The replies of the player trade, the stalls and storage: the offer lists of the trade and stall
// windows (reached through the item services), the bag and storage of the player's data, the held
// item and the grids, each changed the way the server says.
#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#include "imbrel/character/actor.h"
#include "imbrel/character/actorworld.h"
#include "imbrel/data/item.h"
#include "imbrel/session/bagrules.h"
#include "imbrel/session/hudlinks.h"
#include "imbrel/session/itemactions.h"
#include "imbrel/session/itemreplylayout.h"
#include "imbrel/session/itemtexts.h"
#include "imbrel/session/messagenotifier.h"
#include "tovask/tlog.h"
#include "vantrel/gui/vgutextbox.h"

namespace {

constexpr uint32_t TRADE_REPLY_GREEN = 0xFF00FF00u, STALL_WITHDRAWN_COLOUR = 0xFF666600u;
constexpr uint32_t TRADE_REFUSED_NOTICE_MS = 2000;
constexpr int PC_TRADE_CANCELLED = 0, PC_TRADE_ACCEPTED = 1, PC_TRADE_CLEARED = 2, PC_TRADE_NOTICE = 3,
              PC_TRADE_DONE = 4;

Actor* tradeActor(int32_t id) {
    return ItemWorldLink::current().findActor(id, Actor::TYPE_PLAYER);
}

std::string tradeActorName(int32_t id) {
    Actor* actor = tradeActor(id);
    return actor ? std::string(actor->info().name()) : std::string();
}

// The stall window and the bag page show what a stall reply changed; the request is answered.
void endStallReply(ItemActionManager& items, ItemReplyWindows& w) {
    items.buildStallGrid();
    w.refreshBagPage();
    w.refreshStall();
    MessageNotifier::instance().setPending(false);
}

// The item's footprint at that place leaves the stall's grid of 8 x 8 cells.
bool offStallGrid(const ItemData& item, int row, int column) {
    return row + std::max<int>(item.height(), 1) > ItemActionManager::STALL_ROWS ||
           column + std::max<int>(item.width(), 1) > ItemActionManager::BAG_COLUMNS;
}

// Why a visited stall's record cannot be shown, null when it can; a record of item 0 is an empty entry.
const char* stallRecordMisfit(const ItemSlot& slot, int32_t price) {
    if (slot.itemId == 0) return nullptr;
    const ItemData* item = findItem(slot.itemId);
    if (item == nullptr) return "an item missing from the item table";
    if (!BagRules::countFits(slot.itemId, slot.count))
        return item->stacks() ? "a count outside 1 to 20"
                              : "a count other than 1 of an item that does not stack";
    if (price < 0) return "a price below 0";
    if (offStallGrid(*item, slot.row, slot.column)) return "a place outside the stall";
    return nullptr;
}

}  // namespace

// ---- Player trade ----

void ItemActionManager::onPcTradeRequestReply(const uint8_t* reply) {
    const int32_t self = RecordBytes::i32(reply, ItemReply::ID);
    const int32_t first = RecordBytes::i32(reply, ItemReply::TRADE_FIRST),
                  second = RecordBytes::i32(reply, ItemReply::TRADE_SECOND);
    // A trade between two other players (or a player and himself) is none of the player's: opened,
    // its offers and completion would move the player's own items and money.
    const int32_t own = services_->ownActorId();
    if (reply[ItemReply::KIND] == 3 && (first == second || (own != first && own != second)))
        return void(replyDropped("of a trade start between %d and %d, not the player's", first, second));
    if (reply[ItemReply::KIND] == 3 && tradeRunning_) {
        // The server started another trade without ending this one: the old offers and acceptances
        // go, or the next completion would take the first trade's offers from the bag.
        static constexpr char LINE[] = "trade started while one runs: the running trade ends first";
        Tovask::logWrite("items", Tovask::LOG_WARNING, LINE, static_cast<int>(sizeof LINE - 1));
        endPcTrade();
    }
    std::memcpy(tradeRequest_, reply, ItemReply::TRADE_REQUEST_SIZE);
    ItemReplyWindows& w = replyWindows();
    switch (reply[ItemReply::KIND]) {
        case 3: {
            tradeRunning_ = true;
            w.hideNoticePopup();
            w.refreshEquipmentPage();
            w.refreshBagPage();
            w.openInventory();
            w.openTrade();
            w.hideTradeRequest();
            clearPcTradeGrids();
            w.setTradeMoney(ItemReplyWindows::TRADE_OWN, 0);
            w.setTradeMoney(ItemReplyWindows::TRADE_PARTNER, 0);
            services_->hideNpcWindow(NpcWindow::FUNCTION_MENU);
            services_->hideNpcWindow(NpcWindow::STORAGE_KEEPER);
            w.closeStatus();
            w.closeSkillWindow();
            w.hideFriendWindow();
            const int32_t partner = second == own ? first : second;
            w.setTradeNames(tradeActorName(partner).c_str(), std::string(player_.info.name()).c_str());
            break;
        }
        case 2:
            w.hidePlayerMenu();
            if (self == first) w.showTradeRequest((tradeActorName(second) + ItemTexts::TRADE_ASKED).c_str());
            break;
        case 0:
            w.hideNoticePopup();
            if (second != self) {
                if (ErrorPanelLink* panel = hudLinks().errorPanel)
                    panel->show(701, true, false, TRADE_REFUSED_NOTICE_MS);
            }
            w.hideTradeRequest();
            w.setSelectedPlayer(0);
            std::memset(tradeRequest_, 0, sizeof tradeRequest_);
            break;
        default:
            break;
    }
    MessageNotifier::instance().setPending(false);
}

void ItemActionManager::onPcTradePutReply(const uint8_t* reply) {
    const auto kind = static_cast<int8_t>(reply[ItemReply::KIND]);
    const int entry = reply[ItemReply::SOURCE];
    if (kind >= 0 && kind <= 4 && replyIndexBad("trade entry", entry, TRADE_CELLS)) return;
    // An offer kept outside a trade would be taken from the bag by a later completion.
    if (!tradeRunning_) return void(replyDropped("of a trade offer with no trade running"));
    const bool own = RecordBytes::i32(reply, ItemReply::ID) == services_->ownActorId();
    ItemReplyWindows& w = replyWindows();
    TradeOffer* offers = services_->tradeOffers(own ? ItemServices::TRADE_OWN : ItemServices::TRADE_PARTNER);
    const ItemSlot record = replySlotRecord(reply + ItemReply::TRADE_PUT_RECORD);
    const TradeOffer offer{record, static_cast<uint8_t>(kind), reply[ItemReply::TRADE_PUT_BAG_SLOT],
                           reply[ItemReply::TRADE_PUT_ROW], reply[ItemReply::TRADE_PUT_COLUMN]};
    const int32_t money = RecordBytes::i32(reply, ItemReply::TRADE_PUT_MONEY);
    if (kind == -1 && money < 0) return void(replyDropped("of a trade offer of money below 0"));
    if (kind >= 0 && kind <= 2) {
        if (replySlotBad("a trade offer", record.itemId, record.count)) return;
        // The completion takes an own bag offer's count from its bag slot: the slot must hold that
        // item, at least that many.
        if (own && kind == SOURCE_BAG) {
            const ItemSlot source = offer.bagSlot < BAG_CELLS ? inventorySlot(offer.bagSlot) : ItemSlot{};
            if (source.itemId != record.itemId || source.count < record.count)
                return void(replyDropped("of an own trade offer its bag slot does not hold"));
        }
    }
    if (own) {
        if (kind == 3) {
            clearOwnOffer(entry);
            w.refreshTrade();
        } else if (kind == -1) {
            w.setTradeMoney(ItemReplyWindows::TRADE_OWN, money);
            w.setOwnMoneyOffered(true);
        } else if (kind >= 0 && kind <= 2) {
            if (offers != nullptr) offers[entry] = offer;
            if (kind == SOURCE_BAG) {
                releaseLiftedCopy();
                w.clearPickedCell();
                w.refreshBagPage();
            }
            w.refreshTrade();
        }
        w.clearPickedCell();
    } else {
        // Removing a partner entry (4) takes it out of the list as well as off the grid, so the
        // receipt planning never counts an entry the partner took back.
        if (kind == 3 || kind == 4) {
            clearPartnerOffer(entry);
        } else if (kind == -1) {
            w.setTradeMoney(ItemReplyWindows::TRADE_PARTNER, money);
        } else if (kind >= 0 && kind <= 2 && offers != nullptr) {
            offers[entry] = offer;
        }
        w.refreshTrade();
    }
    buildPcTradeGrids();
    MessageNotifier::instance().setPending(false);
}

bool ItemActionManager::onPcTradeStateReply(const uint8_t* reply) {
    // Without a running trade a completion would put items into the bag and set the money, and an
    // acceptance or a cancel would change windows that show no trade. State 3 (the partner's bag is
    // full) only tells: it may answer a confirmation the player's own closing overtook.
    if (!tradeRunning_ && reply[ItemReply::TRADE_STATE] != PC_TRADE_NOTICE) {
        replyDropped("of a trade state with no trade running");
        return false;
    }
    ItemReplyWindows& w = replyWindows();
    switch (reply[ItemReply::TRADE_STATE]) {
        case PC_TRADE_CANCELLED:
            Vantrel::ImeInput::instance().setEnabled(false);
            w.refreshBagPage();
            endPcTrade();
            break;
        case PC_TRADE_ACCEPTED:
            if (RecordBytes::i32(reply, ItemReply::TRADE_STATE_ACTOR) == services_->ownActorId()) {
                w.setTradeAccepted(ItemReplyWindows::TRADE_OWN, true);
            } else {
                w.setTradeAccepted(ItemReplyWindows::TRADE_PARTNER, true);
                if (isHoldingItem() && !liftedBag_) {
                    // The trade is about to close: an item carried from another window goes back.
                    dropHeld();
                    liftedShop_ = liftedOwnTrade_ = liftedPartnerTrade_ = liftedStorage_ = liftedStall_ =
                        false;
                    settle();
                    w.clearPickedCell();
                    w.refreshBagPage();
                    notice(720);
                }
            }
            break;
        case PC_TRADE_CLEARED:
            w.setTradeAccepted(ItemReplyWindows::TRADE_OWN, false);
            w.setTradeAccepted(ItemReplyWindows::TRADE_PARTNER, false);
            break;
        case PC_TRADE_NOTICE:
            notice(718);
            break;
        case PC_TRADE_DONE: {
            Vantrel::ImeInput::instance().setEnabled(false);
            takeReplyMoney("trade completion", RecordBytes::i32(reply, ItemReply::TRADE_STATE_MONEY));
            if (const TradeOffer* offers = services_->tradeOffers(ItemServices::TRADE_OWN)) {
                for (int i = 0; i < TRADE_CELLS; ++i) {
                    const TradeOffer& o = offers[i];
                    if (o.flag != SOURCE_BAG || o.slot.itemId == 0 || o.bagSlot >= BAG_CELLS) continue;
                    // The slot no longer holds the offered item: another item would pay for it.
                    if (player_.bag.bag[o.bagSlot].itemId != o.slot.itemId) continue;
                    if (subtractInventoryCount(o.bagSlot, o.slot.count) < 1) {
                        dropItemLinks(o.bagSlot);
                        clearInventorySlot(o.bagSlot);
                    }
                }
            }
            w.clearTradeAdvert();
            w.refreshBagPage();
            settle();
            const int32_t first = RecordBytes::i32(tradeRequest_, ItemReply::TRADE_FIRST);
            const int32_t second = RecordBytes::i32(tradeRequest_, ItemReply::TRADE_SECOND);
            endPcTrade();
            for (int32_t id : {first, second}) {
                if (Actor* actor = tradeActor(id)) actor->stallSign.clear();
            }
            break;
        }
        default:
            break;
    }
    w.refreshStatus();
    MessageNotifier::instance().setPending(false);
    return true;
}

bool ItemActionManager::tradeReceiptFits(const ItemSlot* received, int count) {
    const TradeOffer* offers = services_->tradeOffers(ItemServices::TRADE_PARTNER);
    bool taken[TRADE_CELLS] = {};
    for (int i = 0; i < count; ++i) {
        const ItemSlot& r = received[i];
        int match = -1;
        for (int e = 0; offers != nullptr && e < TRADE_CELLS && match < 0; ++e) {
            const TradeOffer& o = offers[e];
            if (!taken[e] && o.flag <= 2 && o.slot.itemId != 0 && o.slot.itemId == r.itemId &&
                o.slot.count == r.count)
                match = e;
        }
        if (match < 0)
            return !replyDropped("of a trade completion handing over %d of item %d the partner did not offer",
                                 r.count, r.itemId);
        taken[match] = true;
    }
    // The server hands over every offer of the partner's: a list leaving one out would still take the
    // own offers and set the money while the bag lacks an item the server counts in it.
    for (int e = 0; offers != nullptr && e < TRADE_CELLS; ++e) {
        const TradeOffer& o = offers[e];
        if (!taken[e] && o.flag <= 2 && o.slot.itemId != 0)
            return !replyDropped("of a trade completion leaving out the partner's offer of %d of item %d",
                                 o.slot.count, o.slot.itemId);
    }
    return true;
}

void ItemActionManager::endPcTrade() {
    tradeRunning_ = false;
    ItemReplyWindows& w = replyWindows();
    w.resetTrade();
    w.clearTradeItems();
    for (int i = 0; i < TRADE_CELLS; ++i) {
        if (TradeOffer* own = services_->tradeOffers(ItemServices::TRADE_OWN)) own[i] = TradeOffer{};
        if (TradeOffer* partner = services_->tradeOffers(ItemServices::TRADE_PARTNER))
            partner[i] = TradeOffer{};
    }
    clearPcTradeGrids();
    w.closeTrade();
    w.setTradeAccepted(ItemReplyWindows::TRADE_OWN, false);
    w.setTradeAccepted(ItemReplyWindows::TRADE_PARTNER, false);
    w.setOwnMoneyOffered(false);
    w.hideCellMarks();
    w.setSelectedPlayer(0);
    std::memset(tradeRequest_, 0, sizeof tradeRequest_);
}

// ---- Stalls ----

void ItemActionManager::onOpenStallReply(const uint8_t* reply, const char* title) {
    ItemReplyWindows& w = replyWindows();
    w.hideStallTitleDialog();
    const std::string owner(player_.info.name());
    switch (reply[ItemReply::KIND]) {
        case 1:
            w.setStallTitle(title);
            w.setOwnStall(true);
            w.setStallOwner(owner.c_str());
            w.showStallControls();
            break;
        case 0:
            w.closeStall();
            w.clearStallItems();
            if (StallEntry* entries = services_->stallEntries())
                std::fill(entries, entries + STALL_CELLS, StallEntry{});
            clearStallGrid();
            break;
        case 2:
            w.setStallTitle(title);
            w.setStallOwner(owner.c_str());
            break;
        default:
            break;
    }
}

void ItemActionManager::onStallContentsReply(const uint8_t* reply) {
    ItemReplyWindows& w = replyWindows();
    std::memcpy(visitedStall_, reply, VISITED_STALL_SIZE);
    // Each record is checked on its own: one the tables do not allow (an unknown item, a count
    // outside 1 to 20, a price below 0, a place off the stall's grid) would be shown, and bought,
    // as sent. It stays empty, in the window and in the visited stall's copy; the others are shown.
    int dropped = 0, firstDropped = -1;
    const char* firstWhy = nullptr;
    StallEntry* entries = services_->stallEntries();
    for (int i = 0; i < STALL_CELLS; ++i) {
        const size_t record = ItemReply::STALL_RECORDS + ItemReply::SLOT_RECORD_SIZE * static_cast<size_t>(i);
        const size_t price = ItemReply::STALL_PRICES + 4 * static_cast<size_t>(i);
        StallEntry e{};
        e.slot = replySlotRecord(reply + record);
        e.price = RecordBytes::i32(reply, price);
        const char* why = stallRecordMisfit(e.slot, e.price);
        if (why != nullptr && dropped++ == 0) firstDropped = i, firstWhy = why;
        // A record of item 0 is an empty entry, whatever count or price it carries.
        if (why != nullptr || e.slot.itemId == 0) {
            e = StallEntry{};
            std::memset(visitedStall_ + record, 0, ItemReply::SLOT_RECORD_SIZE);
            std::memset(visitedStall_ + price, 0, 4);
        }
        if (entries != nullptr) entries[i] = e;
    }
    if (dropped > 0) {
        const std::string line = "stall contents: " + std::to_string(dropped) +
                                 " record(s) dropped, the first at entry " + std::to_string(firstDropped) +
                                 " with " + firstWhy;
        Tovask::logWrite("items", Tovask::LOG_WARNING, line.c_str(), static_cast<int>(line.size()));
    }
    buildStallGrid();
    w.refreshStall();
    w.openInventory();
    if (Actor* seller = tradeActor(RecordBytes::i32(reply, ItemReply::STALL_SELLER))) {
        w.setStallTitle(seller->stallSign.c_str());
        w.setStallOwner(std::string(seller->info().name()).c_str());
    }
    w.openStallAsVisitor();
    w.hidePlayerMenu();
    MessageNotifier::instance().setPending(false);
}

void ItemActionManager::onStallRegisterReply(const uint8_t* reply) {
    const int entry = reply[ItemReply::SOURCE], bagSlotIndex = reply[ItemReply::STALL_REGISTER_BAG_SLOT];
    const uint8_t kind = reply[ItemReply::KIND];
    if (replyIndexBad("stall entry", entry, STALL_CELLS)) return;
    if (kind == 1 && replyIndexBad("bag slot", bagSlotIndex, BAG_CELLS)) return;
    if (kind == 1) {
        // The entry sells from its bag slot: that slot must hold the item, at least the registered
        // count, and the price is never below 0.
        const ItemSlot source = inventorySlot(bagSlotIndex);
        const int32_t count = RecordBytes::i16(reply, ItemReply::STALL_REGISTER_COUNT);
        if (source.itemId == 0) return void(replyDropped("registering a stall entry from an empty bag slot"));
        if (count < 1 || count > source.count)
            return void(replyDropped("registering a stall entry of more pieces than its bag slot holds"));
        if (RecordBytes::i32(reply, ItemReply::STALL_REGISTER_PRICE) < 0)
            return void(replyDropped("registering a stall entry below 0 copper"));
        // Its place is where the stall window draws and marks it: inside the grid.
        const ItemData* item = findItem(source.itemId);
        if (item != nullptr && offStallGrid(*item, reply[ItemReply::STALL_REGISTER_ROW],
                                            reply[ItemReply::STALL_REGISTER_COLUMN]))
            return void(replyDropped("registering a stall entry off the stall's grid"));
    }
    ItemReplyWindows& w = replyWindows();
    StallEntry* entries = services_->stallEntries();
    if (kind == 1) {
        StallEntry e{};
        e.slot = player_.bag.bag[bagSlotIndex];
        e.slot.count = RecordBytes::i16(reply, ItemReply::STALL_REGISTER_COUNT);
        e.slot.row = reply[ItemReply::STALL_REGISTER_ROW];
        e.slot.column = reply[ItemReply::STALL_REGISTER_COLUMN];
        e.sellerBagSlot = static_cast<uint8_t>(bagSlotIndex);
        e.price = RecordBytes::i32(reply, ItemReply::STALL_REGISTER_PRICE);
        if (entries != nullptr) entries[entry] = e;
        releaseLiftedCopy();
        w.clearPickedCell();
        const ItemData* item = findItem(e.slot.itemId);
        const std::string name = item ? std::string(item->name()) : std::string();
        w.addStallChatLine(
            (name + ItemTexts::SUBJECT + ItemTexts::moneyPieces(e.price) + ItemTexts::REGISTERED).c_str(),
            TRADE_REPLY_GREEN);
    } else if (kind == 0) {
        const ItemData* item = entries ? findItem(entries[entry].slot.itemId) : nullptr;
        const std::string name = item ? std::string(item->name()) : std::string();
        w.addStallChatLine((name + ItemTexts::SUBJECT + ItemTexts::WITHDRAWN).c_str(),
                           STALL_WITHDRAWN_COLOUR);
        clearStallEntry(entry);
    }
    endStallReply(*this, w);
}

void ItemActionManager::onStallTradeReply(const uint8_t* reply) {
    const int entry = reply[ItemReply::SOURCE];
    if (replyIndexBad("stall entry", entry, STALL_CELLS)) return;
    const int32_t count = RecordBytes::i16(reply, ItemReply::STALL_TRADE_COUNT);
    // The count comes off the entry and the bag slot: below 1 it would add to both.
    if (count < 1) return void(replyDropped("of a stall trade below 1 piece"));
    StallEntry* entries = services_->stallEntries();
    const StallEntry sold = entries ? entries[entry] : StallEntry{};
    // A trade of nothing (no stall visited, none of the player's own, an entry already sold) would
    // still set the money the reply names.
    if (sold.slot.itemId == 0) return void(replyDropped("of a stall trade from the empty entry %d", entry));
    // More pieces than the entry holds would reach the buyer's bag from nowhere.
    if (count > sold.slot.count)
        return void(replyDropped("of a stall trade of more pieces than its entry holds"));
    const ItemData* item = findItem(sold.slot.itemId);
    if (item == nullptr)
        return void(replyDropped("of a stall trade of item %d missing from the table", sold.slot.itemId));
    const bool ownSale = RecordBytes::i32(reply, ItemReply::ID) == services_->ownActorId();
    // A sale takes the pieces from the bag slot its entry was registered from: a slot holding another
    // item (a visited stall's entry names none of the player's slots) would lose that item instead.
    if (ownSale && inventorySlot(sold.sellerBagSlot).itemId != sold.slot.itemId)
        return void(replyDropped("of a stall sale of item %d from bag slot %d, which holds item %d",
                                 sold.slot.itemId, sold.sellerBagSlot,
                                 inventorySlot(sold.sellerBagSlot).itemId));
    // The purchase's place is judged before the money changes too.
    const int target = reply[ItemReply::STALL_TRADE_TARGET], row = reply[ItemReply::STALL_TRADE_ROW],
              column = reply[ItemReply::STALL_TRADE_COLUMN];
    bool occupied = false;
    if (!ownSale) {
        if (replyIndexBad("bag slot", target, BAG_CELLS) || replyIndexBad("bag row", row, BAG_ROWS) ||
            replyIndexBad("bag column", column, BAG_COLUMNS))
            return;
        if (placeCovered("buying from a stall", false, target, row, column, sold.slot.itemId)) return;
        occupied = trialBagOccupant(row, column, sold.slot.itemId) != 0;
        // A free place whose target slot holds another item: writing there would lose that item.
        if (!occupied && inventorySlot(target).itemId != 0)
            return void(
                replyDropped("buying from a stall into the taken bag slot %d at a free place", target));
    }
    takeReplyMoney("stall trade", RecordBytes::i32(reply, ItemReply::STALL_TRADE_MONEY));
    ItemReplyWindows& w = replyWindows();
    const bool stackable = item->stacks();
    const std::string name(item->name());
    const std::string price =
        ItemTexts::moneyPieces(stackable ? int64_t{sold.price} * count : int64_t{sold.price});
    const bool all = count >= sold.slot.count;
    auto takeFromEntry = [&] {
        if (all) {
            clearStallEntry(entry);
        } else {
            subtractStallCount(entry, count);
        }
    };
    if (ownSale) {
        const int slot = sold.sellerBagSlot;
        if (stackable) {
            w.addStallChatLine((name + ItemTexts::SUBJECT + price + ItemTexts::AT + std::to_string(count) +
                                ItemTexts::PIECES_SOLD)
                                   .c_str(),
                               TRADE_REPLY_GREEN);
            takeFromEntry();
            const ItemSlot bagItem = inventorySlot(slot);
            if (count >= bagItem.count) {
                if (!relinkQuickSlot(slot)) dropItemLinks(slot);
                clearInventorySlot(slot);
            } else {
                subtractInventoryCount(slot, count);
            }
        } else {
            w.addStallChatLine((name + ItemTexts::SUBJECT + price + ItemTexts::SOLD).c_str(),
                               TRADE_REPLY_GREEN);
            clearStallEntry(entry);
            emptyBagSlot(slot);
        }
        // The sold item's cells are free again: without this the bag grid kept them taken.
        settle();
    } else {
        ItemSlot bought = sold.slot;
        bought.row = static_cast<uint8_t>(row);
        bought.column = static_cast<uint8_t>(column);
        if (occupied && mergesInto(target, bought.itemId, count)) {
            w.addStallChatLine((name + ItemTexts::OBJECT + price + ItemTexts::AT + std::to_string(count) +
                                ItemTexts::BOUGHT_MERGED)
                                   .c_str(),
                               TRADE_REPLY_GREEN);
            releaseWindowCopy(&ItemActionManager::clearHeldStallItem);
            addInventoryCount(target, count);
            takeFromEntry();
        } else if (!occupied && stackable) {
            w.addStallChatLine((name + ItemTexts::OBJECT + price + ItemTexts::AT + std::to_string(count) +
                                ItemTexts::BOUGHT_PLACED)
                                   .c_str(),
                               TRADE_REPLY_GREEN);
            releaseWindowCopy(&ItemActionManager::clearHeldStallItem);
            bought.count = count;
            writeInventorySlot(target, bought);
            takeFromEntry();
        } else if (!occupied) {
            w.addStallChatLine((name + ItemTexts::SUBJECT + price + ItemTexts::BOUGHT_ONE).c_str(),
                               TRADE_REPLY_GREEN);
            releaseWindowCopy(&ItemActionManager::clearHeldStallItem);
            writeInventorySlot(target, bought);
            clearStallEntry(entry);
        }
        settle();
    }
    endStallReply(*this, w);
}

void ItemActionManager::onStallItemReply(const uint8_t* reply) {
    ItemReplyWindows& w = replyWindows();
    if (!w.stallShownAsVisitor()) return;
    const int entry = reply[ItemReply::SOURCE];
    if (replyIndexBad("stall entry", entry, STALL_CELLS)) return;
    if (reply[ItemReply::KIND] == 1) {
        if (replySlotBad("a stall item", RecordBytes::i32(reply, ItemReply::STALL_ITEM_ID),
                         RecordBytes::i16(reply, ItemReply::STALL_ITEM_COUNT)))
            return;
        if (RecordBytes::i32(reply, ItemReply::STALL_ITEM_PRICE) < 0)
            return void(replyDropped("of a stall item below 0 copper"));
        if (offStallGrid(*findItem(RecordBytes::i32(reply, ItemReply::STALL_ITEM_ID)),
                         reply[ItemReply::STALL_ITEM_ROW], reply[ItemReply::STALL_ITEM_COLUMN]))
            return void(replyDropped("of a stall item placed outside the stall"));
        if (StallEntry* entries = services_->stallEntries()) {
            StallEntry& e = entries[entry];
            e.slot.itemId = RecordBytes::i32(reply, ItemReply::STALL_ITEM_ID);
            e.slot.count = RecordBytes::i16(reply, ItemReply::STALL_ITEM_COUNT);
            e.slot.row = reply[ItemReply::STALL_ITEM_ROW];
            e.slot.column = reply[ItemReply::STALL_ITEM_COLUMN];
            e.price = RecordBytes::i32(reply, ItemReply::STALL_ITEM_PRICE);
        }
        releaseWindowCopy(&ItemActionManager::clearHeldStallItem);
    } else if (reply[ItemReply::KIND] == 0) {
        // The stall's good on the mouse goes; a loose item of the player's stays.
        if (isHoldingItem() && !looseInHand()) {
            clearHeldStallItem();
            notice(727);
        }
        clearStallEntry(entry);
    }
    endStallReply(*this, w);
}

// ---- Storage ----

void ItemActionManager::onStorageDepositReply(const uint8_t* reply) {
    const uint8_t kind = reply[ItemReply::KIND];
    const int source = reply[ItemReply::SOURCE], target = reply[ItemReply::STORAGE_TARGET];
    const int row = reply[ItemReply::STORAGE_ROW], column = reply[ItemReply::STORAGE_COLUMN];
    const bool fromBag = kind == SOURCE_BAG || kind == 255;
    if (replyIndexBad("storage slot", target, STORAGE_CELLS) ||
        replyIndexBad("storage row", row, STORAGE_ROWS) ||
        replyIndexBad("storage column", column, STORAGE_COLUMNS))
        return;
    if (fromBag && replyIndexBad("bag slot", source, BAG_CELLS)) return;
    ItemReplyWindows& w = replyWindows();
    if (fromBag || kind == SOURCE_HELD) {
        ItemSlot moving = fromBag ? player_.bag.bag[source]
                                  : ItemSlot{{held_.word[0], held_.word[1]}, 0, 0, held_.itemId, held_.count};
        // Nothing to deposit: carried out, the empty record would be written over the target and
        // its item lifted into the hand in place of what the hand held.
        if (moving.itemId == 0)
            return void(replyDropped(fromBag ? "depositing from an empty bag slot"
                                             : "depositing from an empty hand"));
        if (!fromBag && !looseInHand())
            return void(
                replyDropped("depositing item %d the hand carries from another window", held_.itemId));
        if (placeCovered("depositing", true, target, row, column, moving.itemId)) return;
        const ItemSlot previous = storageSlot(target);
        const bool occupied = storageOccupant(row, column, moving.itemId) != 0;
        if (!occupied && previous.itemId != 0)
            return void(replyDropped("depositing into a taken storage slot at a free place"));
        const bool merge =
            occupied && BagRules::storage(player_).stackTakes(target, moving.itemId, moving.count);
        if (fromBag && occupied && !merge && handTaken("depositing onto another item")) return;
        if (fromBag) {
            releaseLiftedCopy();
        } else {
            dropHeldFromReply();
        }
        if (merge) {
            addStorageCount(target, moving.count);
        } else {
            moving.row = static_cast<uint8_t>(row);
            moving.column = static_cast<uint8_t>(column);
            writeStorageSlot(target, moving);
            if (occupied) liftIntoHand(previous);
        }
        if (fromBag) clearInventorySlot(source);
        w.refreshStorage();
        w.refreshBagPage();
    }
    buildStorageGrid();
    if (fromBag) {
        settle();
        w.clearPickedCell();
    }
    MessageNotifier::instance().setPending(false);
}

void ItemActionManager::onStorageWithdrawReply(const uint8_t* reply) {
    const int source = reply[ItemReply::SOURCE], target = reply[ItemReply::STORAGE_TARGET];
    const int row = reply[ItemReply::STORAGE_ROW], column = reply[ItemReply::STORAGE_COLUMN];
    if (replyIndexBad("storage slot", source, STORAGE_CELLS) ||
        replyIndexBad("bag slot", target, BAG_CELLS) || replyIndexBad("bag row", row, BAG_ROWS) ||
        replyIndexBad("bag column", column, BAG_COLUMNS))
        return;
    ItemReplyWindows& w = replyWindows();
    ItemSlot moving = storageSlot(source);
    if (moving.itemId == 0) return void(replyDropped("withdrawing from an empty storage slot"));
    if (placeCovered("withdrawing", false, target, row, column, moving.itemId)) return;
    const ItemSlot previous = inventorySlot(target);
    const bool occupied = trialBagOccupant(row, column, moving.itemId) != 0;
    if (!occupied && previous.itemId != 0)
        return void(replyDropped("withdrawing into a taken bag slot at a free place"));
    if (occupied && !mergesInto(target, moving.itemId, moving.count) &&
        handTaken("withdrawing onto another item"))
        return;
    if (occupied && mergesInto(target, moving.itemId, moving.count)) {
        releaseWindowCopy(&ItemActionManager::clearHeldStorageItem);
        addInventoryCount(target, moving.count);
        clearStorageSlot(source);
        w.refreshStorage();
    } else {
        moving.row = static_cast<uint8_t>(row);
        moving.column = static_cast<uint8_t>(column);
        writeInventorySlot(target, moving);
        clearStorageSlot(source);
        w.refreshBagPage();
        w.refreshStorage();
        if (occupied) {
            liftIntoHand(previous);
            dropItemLinks(target);
        } else if (liftedFromStorage()) {
            // The item picked in the storage now lies in the bag: left on the mouse, it would be
            // withdrawn a second time from a slot that is empty.
            clearHeldStorageItem();
        }
    }
    settle();
    buildStorageGrid();
    w.clearStoragePickedCell();
    MessageNotifier::instance().setPending(false);
}

void ItemActionManager::onStorageMoveReply(const uint8_t* reply) {
    const int source = reply[ItemReply::SOURCE], target = reply[ItemReply::STORAGE_TARGET];
    const int row = reply[ItemReply::STORAGE_ROW], column = reply[ItemReply::STORAGE_COLUMN];
    if (replyIndexBad("storage slot", source, STORAGE_CELLS) ||
        replyIndexBad("storage slot", target, STORAGE_CELLS) ||
        replyIndexBad("storage row", row, STORAGE_ROWS) ||
        replyIndexBad("storage column", column, STORAGE_COLUMNS))
        return;
    if (storageSlot(source).itemId == 0) return void(replyDropped("moving from an empty storage slot"));
    if (placeCovered("moving", true, target, row, column, storageSlot(source).itemId, source)) return;
    if (source != target) {
        const ItemSlot moving = storageSlot(source);
        const bool occupied =
            storageOccupant(row, column, moving.itemId, static_cast<uint8_t>(source + 1)) != 0;
        if (!occupied && storageSlot(target).itemId != 0)
            return void(replyDropped("moving into a taken storage slot at a free place"));
        const bool merge = BagRules::storage(player_).stackTakes(target, moving.itemId, moving.count);
        if (occupied && !merge && handTaken("moving onto another stored item")) return;
    }
    ItemReplyWindows& w = replyWindows();
    // The item picked in the storage lies where the reply puts it: left on the mouse, it would be
    // moved a second time (a swap lifts the item that lay there instead).
    if (liftedFromStorage()) clearHeldStorageItem();
    if (source == target) {
        setStoragePlace(source, static_cast<uint8_t>(row), static_cast<uint8_t>(column));
        // The window took the item's model away with the pick; it shows it at its new place.
        w.refreshStorage();
    } else {
        ItemSlot moving = storageSlot(source);
        const ItemSlot previous = storageSlot(target);
        const bool occupied =
            storageOccupant(row, column, moving.itemId, static_cast<uint8_t>(source + 1)) != 0;
        if (occupied && BagRules::storage(player_).stackTakes(target, moving.itemId, moving.count)) {
            addStorageCount(target, moving.count);
            clearStorageSlot(source);
        } else {
            moving.row = static_cast<uint8_t>(row);
            moving.column = static_cast<uint8_t>(column);
            writeStorageSlot(target, moving);
            clearStorageSlot(source);
            if (occupied) liftIntoHand(previous);
        }
        w.refreshStorage();
    }
    buildStorageGrid();
    w.clearStoragePickedCell();
    MessageNotifier::instance().setPending(false);
}
