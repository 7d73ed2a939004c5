#include "imbrel/session/itemconsole.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <sstream>

#include "imbrel/character/actor.h"
#include "imbrel/character/itemmodel.h"
#include "imbrel/data/item.h"
#include "imbrel/data/npc.h"
#include "imbrel/data/recordbytes.h"
#include "imbrel/session/bagrules.h"
#include "imbrel/session/consoleline.h"
#include "imbrel/session/itemactions.h"
#include "imbrel/session/messagenotifier.h"

namespace {

constexpr std::string_view ITEM_CONSOLE_WORD = "/item";
constexpr uint8_t ITEM_CONSOLE_BAG = ItemActionManager::SOURCE_BAG;
constexpr uint8_t ITEM_CONSOLE_MONEY = ItemActionManager::SOURCE_MONEY;
// The first argument of requestPcTrade. TRADE_REFUSE serves both for declining somebody's request
// and for withdrawing one's own; the player id passed with it tells the two apart.
constexpr uint8_t TRADE_ASK = 2, TRADE_TAKE = 1, TRADE_REFUSE = 0;
// The first two go into byte 0 of the requestOpenStall record, the last two into byte 0 of the
// requestStallRegister record. The values overlap, so a constant has meaning only with its own
// request.
constexpr uint8_t STALL_CLOSE = 0, STALL_OPEN = 1, STALL_REGISTER = 1, STALL_WITHDRAW = 0;
constexpr size_t STALL_TITLE_BYTES = 30;

// Accepts 0 up to count - 1: with a count of 5, "4" passes while "5" and "-1" fail. The output is
// written only on success, so callers may use it to subscript an array of that count without
// another check.
bool itemConsoleIndex(const std::string& word, int count, int& index) {
    int32_t v = 0;
    if (!consoleNumber(word, v) || v < 0 || v >= count) return false;
    index = v;
    return true;
}

ItemActionManager& consoleItems() {
    return ItemActionManager::instance();
}

// A request that takes the pending flag left the client when the flag was free before and is held
// after: a rule's refusal and a request still waiting both leave it as it was.
template <class Request>
bool itemConsoleSend(Request request) {
    const bool before = MessageNotifier::instance().isPending();
    // The request runs even when the flag is already held; only the result is then forced to
    // false. It is called before this function returns, so the lambdas may capture the caller's
    // locals by reference.
    request();
    return !before && MessageNotifier::instance().isPending();
}

// The first free place of a grid that the placement test takes without an occupant.
template <class Test>
bool firstFreeGridPlace(int rows, int columns, Test test, int& row, int& column) {
    // Scans row by row, so the lowest free row wins and, within it, the lowest column. When
    // nothing fits, row and column keep the values the caller gave them.
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            // Reset for each place, because the test writes its finding here and a value left from
            // the previous place would make a free one look occupied.
            uint8_t cell = 0;
            if (test(r, c, cell) == -1 && cell == 0) {
                row = r;
                column = c;
                return true;
            }
        }
    }
    return false;
}

}  // namespace

// The manager and the HUD hold plain pointers to this object, so it must stay at one address. A
// function-local static does, and uninstall resets it in place.
ItemConsole& ItemConsole::instance() {
    static ItemConsole console;
    return console;
}

void ItemConsole::print(const std::string& line) {
    consolePrint(printer_, "item", line);
}

// Runs before each command and may be repeated freely. The comparisons with this keep the console
// from remembering itself as the previous holder; without them a second call would make every
// pass-on method call itself without end.
void ItemConsole::install() {
    ItemActionManager& items = consoleItems();
    if (&items.services() != this) {
        programServices_ = &items.services();
        items.setServices(this);
    }
    if (&items.replyWindows() != this) {
        replyPassOn_ = &items.replyWindows();
        items.setReplyWindows(this);
    }
    // A drop the server refused leaves the lifted item on the mouse: it goes back to its slot.
    if (liftedForDrop_ && !MessageNotifier::instance().isPending()) clearPickedCell();
    // The in-game screen may have put its own panel there since the last line.
    if (hudLinks().errorPanel != this) {
        // A panel that replaced the console since the last line becomes the new forwarding target,
        // so show always passes notices to the most recent one seen here.
        programPanel_ = hudLinks().errorPanel;
        hudLinks().errorPanel = this;
    }
}

// Steps out only of the places the console still occupies, so a holder set later by someone else
// is left alone. Services and reply windows are reset with null, while the HUD gets the remembered
// panel back; that must happen before the closing assignment overwrites the state with that of a
// fresh console.
void ItemConsole::uninstall() {
    ItemActionManager& items = consoleItems();
    if (&items.services() == this) items.setServices(nullptr);
    if (&items.replyWindows() == this) items.setReplyWindows(nullptr);
    if (hudLinks().errorPanel == this) hudLinks().errorPanel = programPanel_;
    programPanel_ = nullptr;
    *this = ItemConsole{};
}

// False means the line is not for this console and the caller may offer it elsewhere. Once the
// word matches the result is true, even for an unknown command, because the complaint has then
// been printed here.
bool ItemConsole::run(std::string_view line, bool developerMode) {
    // substr clamps its length, so a line shorter than the word simply compares unequal instead of
    // reading past the end.
    if (!developerMode || line.substr(0, ITEM_CONSOLE_WORD.size()) != ITEM_CONSOLE_WORD) return false;
    // Without this check "/items" would be taken as "/item" followed by "s". A bare "/item" passes
    // and ends up as an empty word list, which command rejects.
    if (line.size() > ITEM_CONSOLE_WORD.size() && line[ITEM_CONSOLE_WORD.size()] != ' ') return false;
    install();
    std::istringstream in{std::string(line.substr(ITEM_CONSOLE_WORD.size()))};
    std::vector<std::string> words;
    // Splitting on whitespace drops repeated and trailing spaces, so the words.size() tests below
    // count real words only.
    for (std::string w; in >> w;) words.push_back(w);
    // The rest of the line still has its leading space, so "/item foo" prints "not a console
    // command: foo".
    if (!command(words)) print("not a console command:" + std::string(line.substr(ITEM_CONSOLE_WORD.size())));
    return true;
}

// Prefers an existing stack and looks for a free place only if that search fails. The free-place
// search is not given the count, so the amount matters only for stacking. The outputs are to be
// used only when the result is true.
bool ItemConsole::bagPlace(int32_t itemId, int32_t count, int& slot, int& row, int& column) {
    const ItemActionManager& items = consoleItems();
    return items.findStackSlot(itemId, count, slot, row, column) ||
           items.findFreeBagPlace(itemId, slot, row, column);
}

void ItemConsole::fillShop() {
    std::fill(std::begin(shop_), std::end(shop_), ItemSlot{});
    const NpcData* npc = findNpc(consoleItems().currentNpcTableId());
    if (npc == nullptr) return;
    // Bounded by both the goods of the record and the size of shop_; entries beyond the shorter
    // one stay empty.
    for (size_t i = 0; i < NpcData::GOODS_COUNT && i < static_cast<size_t>(SHOP_ENTRIES); ++i) {
        const int32_t first = npc->goodsFirst(i);
        ItemSlot& s = shop_[i];
        // Spreads the 32-bit value over four byte fields, lowest byte first: 0x04030201 becomes
        // word 1 and 2, row 3, column 4. The drop command assembles its four bytes in the same
        // field order.
        s.word[0] = static_cast<uint8_t>(first);
        s.word[1] = static_cast<uint8_t>(first >> 8);
        s.row = static_cast<uint8_t>(first >> 16);
        s.column = static_cast<uint8_t>(first >> 24);
        s.itemId = npc->goodsItem(i);
        // The count only marks the entry as filled; the amount to buy comes from the typed line.
        s.count = s.itemId != 0 ? 1 : 0;
    }
}

// Returns false when the verb is unknown or its arguments do not fit, and run then prints the line
// as not understood. Branches that make a request fall through to the closing print with sent set;
// those that only show something return early.
bool ItemConsole::command(const std::vector<std::string>& words) {
    if (words.empty()) return false;
    ItemActionManager& items = consoleItems();
    const PlayerData& player = PlayerData::instance();
    const std::string& verb = words[0];
    int index = 0;
    int32_t number = 0;
    // VERB INDEX COUNT, the index a bag slot unless said otherwise.
    auto indexAndCount = [&](int count) {
        // Fills index and number as a side effect of the condition. The size test comes first
        // because it guards words[1] and words[2]. A failed match may leave a changed index
        // behind, which is harmless since each later branch that uses it parses its own.
        return words.size() == 3 && itemConsoleIndex(words[1], count, index) &&
               consoleNumber(words[2], number) && number > 0;
    };
    bool sent = false;
    if (verb == "show" && words.size() == 1) {
        print(stateLine());
        return true;
    } else if (verb == "produce" && words.size() == 1) {
        // No menu, hot key or NPC opens the production window: the console does.
        print("produce window shown");
        openProduce();
        return true;
    } else if (verb == "npc" && words.size() == 2 && consoleNumber(words[1], number)) {
        Actor* npc = ItemWorldLink::current().findActor(number, Actor::TYPE_NPC);
        if (npc == nullptr) {
            print("npc " + std::to_string(number) + " not in view");
            return true;
        }
        // Cleared before openNpc so that a true value afterwards comes from showNpcWindow being
        // called for the function menu of this NPC, not from the shop visited before.
        shopShown_ = false;
        items.openNpc(npc->info(), 1, number);
        fillShop();
        // The built shop opens as its menu's shop button would open it.
        if (shopShown_ && itemWindowsBuilt()) openShop();
        // Prints what the manager now holds rather than the typed number, so the line shows which
        // NPC really became the current one.
        print("npc " + std::to_string(items.currentNpcActorId()) + " table " +
              std::to_string(items.currentNpcTableId()) + " kind " + std::to_string(items.currentNpcKind()));
        return true;
    } else if (verb == "buy" && indexAndCount(SHOP_ENTRIES)) {
        int slot = 0, row = 0, column = 0;
        const ItemSlot* goods = shopEntries();
        // shopEntries gives null while no shop is shown; the id is then 0, just as for an empty
        // entry, and the bag search is skipped.
        const int32_t itemId = goods ? goods[index].itemId : 0;
        // An empty entry goes to the rules, which refuse it.
        if (itemId != 0 && !bagPlace(itemId, number, slot, row, column)) {
            // Error 601 is the answer wherever these commands find no place. No request is made,
            // sent stays false, and the closing line reads "buy not sent".
            MessageNotifier::instance().showError(601);
        } else {
            sent = itemConsoleSend([&] {
                items.requestBuy(items.currentNpcActorId(), static_cast<uint8_t>(index),
                                 static_cast<uint8_t>(slot), static_cast<uint8_t>(row),
                                 static_cast<uint8_t>(column), number);
            });
        }
    } else if (verb == "sell" && indexAndCount(ItemActionManager::BAG_CELLS)) {
        sent = itemConsoleSend([&] {
            items.requestSell(items.currentNpcActorId(), ITEM_CONSOLE_BAG, static_cast<uint8_t>(index),
                              number);
        });
    } else if (verb == "drop" && indexAndCount(ItemActionManager::BAG_CELLS)) {
        // The inventory drops what the player lifted: the ground item of the reply is the held one.
        const ItemSlot& s = player.bag.bag[index];
        // Copies the four bytes that holdBagItem expects, in the order word, row, column.
        const uint8_t word[4] = {s.word[0], s.word[1], s.row, s.column};
        if (s.itemId != 0) items.holdBagItem(word, s.itemId, s.count, index, true);
        // Set before the request, so that clearPickedCell knows the held item was lifted here and
        // must be let go. It stays set after a successful send until clearPickedCell is called, at
        // the latest by the next install that finds no request pending.
        liftedForDrop_ = s.itemId != 0;
        sent = itemConsoleSend(
            [&] { items.requestDrop(ITEM_CONSOLE_BAG, static_cast<uint8_t>(index), number); });
        // A refused drop puts the item back where it was.
        if (!sent) clearPickedCell();
    } else if (verb == "dropmoney" && words.size() == 2 && consoleNumber(words[1], number) && number > 0) {
        // Money has no bag slot, so the slot argument is 0 and the amount travels in the count.
        sent = itemConsoleSend([&] { items.requestDrop(ITEM_CONSOLE_MONEY, 0, number); });
    } else if (verb == "pickup" && words.size() == 2 && consoleNumber(words[1], number)) {
        const ItemModel* model = GroundItemTable::instance().find(number);
        PickUpRecord record;
        record.groundId = number;
        // The first owner value serves as the amount, which the stack search needs to know whether
        // the pile fits. A missing model is handled below, so the 0 is never sent.
        record.count = model ? model->ownerValues[0] : 0;
        int slot = 0, row = 0, column = 0;
        // Money never needs a bag place.
        if (model == nullptr) {
            print("ground item " + std::to_string(number) + " not here");
        } else if (model->droppedItemId != ItemActionManager::MONEY_ITEM &&
                   !bagPlace(model->droppedItemId, record.count, slot, row, column)) {
            MessageNotifier::instance().showError(601);
        } else {
            // For money the bag search was skipped, so these three are still 0.
            record.slot = static_cast<uint8_t>(slot);
            record.row = static_cast<uint8_t>(row);
            record.column = static_cast<uint8_t>(column);
            sent = itemConsoleSend([&] { items.requestPickUp(record); });
        }
    } else if (verb == "trade" || verb == "offer" || verb == "offermoney" || verb == "confirm" ||
               verb == "cancel") {
        // False makes run print the line as not understood, without a closing "sent" or "not
        // sent".
        if (!tradeCommand(words, sent)) return false;
    } else if (verb == "stall") {
        if (!stallCommand(words, sent)) return false;
    } else if (verb == "store" && words.size() == 2 &&
               itemConsoleIndex(words[1], ItemActionManager::BAG_CELLS, index)) {
        const ItemSlot& s = player.bag.bag[index];
        int target = -1, row = 0, column = 0;
        // Onto a stored stack with room, else the first free slot at the first free place.
        target = BagRules::storage(player).stackFor(s.itemId, s.count);
        // When joining a stack, the request must carry the grid position that the stack already
        // has.
        if (target >= 0) {
            row = player.store.storage[target].row;
            column = player.store.storage[target].column;
        }
        if (target < 0) {
            // The slot is an index into the storage array, row and column a position in the
            // storage grid. They are searched separately and both must be found; otherwise target
            // falls back to -1 and error 601 follows.
            target = items.firstFreeStorageSlot();
            auto test = [&](int r, int c, uint8_t& cell) {
                return items.storagePlacementTest(r, c, s.itemId, s.count, cell);
            };
            if (target < 0 || !firstFreeGridPlace(ItemActionManager::STORAGE_ROWS,
                                                  ItemActionManager::STORAGE_COLUMNS, test, row, column))
                target = -1;
        }
        if (target < 0) {
            MessageNotifier::instance().showError(601);
        } else {
            sent = itemConsoleSend([&] {
                items.requestStorageDeposit(ITEM_CONSOLE_BAG, static_cast<uint8_t>(index),
                                            static_cast<uint8_t>(target), static_cast<uint8_t>(row),
                                            static_cast<uint8_t>(column));
            });
        }
    } else if (verb == "unstore" && words.size() == 2 &&
               itemConsoleIndex(words[1], ItemActionManager::STORAGE_CELLS, index)) {
        const ItemSlot& s = player.store.storage[index];
        int slot = 0, row = 0, column = 0;
        // An empty storage slot gets the same error as a full bag, because there is nothing to
        // find a place for.
        if (s.itemId == 0 || !bagPlace(s.itemId, s.count, slot, row, column)) {
            MessageNotifier::instance().showError(601);
        } else {
            sent = itemConsoleSend([&] {
                items.requestStorageWithdraw(static_cast<uint8_t>(index), static_cast<uint8_t>(slot),
                                             static_cast<uint8_t>(row), static_cast<uint8_t>(column));
            });
        }
    } else {
        return false;
    }
    // Names only the verb, so "stall put 3 500" ends with "stall sent" or "stall not sent".
    print(verb + (sent ? " sent" : " not sent"));
    return true;
}

// The result tells whether the words formed a trade command, while sent tells whether a request
// went out. A well-formed command that was refused gives true with sent left false.
bool ItemConsole::tradeCommand(const std::vector<std::string>& words, bool& sent) {
    ItemActionManager& items = consoleItems();
    const std::string& verb = words[0];
    // The ids read from this record are used for accept, refuse and withdraw; "trade ask" takes
    // its player from the typed line.
    const uint8_t* request = items.tradeRequest();
    // The asked player at 12, the one who asked at 16, as the last 4/23 named them.
    const int32_t asked = RecordBytes::i32(request, 12), asker = RecordBytes::i32(request, 16);
    int32_t number = 0;
    int index = 0;
    if (verb == "trade" && words.size() == 3 && words[1] == "ask" && consoleNumber(words[2], number)) {
        sent = itemConsoleSend([&] { items.requestPcTrade(TRADE_ASK, number); });
    } else if (verb == "trade" && words.size() == 2 && (words[1] == "accept" || words[1] == "refuse")) {
        sent = itemConsoleSend(
            [&] { items.requestPcTrade(words[1] == "accept" ? TRADE_TAKE : TRADE_REFUSE, asker); });
    } else if (verb == "trade" && words.size() == 2 && words[1] == "withdraw") {
        // The same operation as a refusal, but it names the player who was asked, where accept and
        // refuse name the one who asked.
        sent = itemConsoleSend([&] { items.requestPcTrade(TRADE_REFUSE, asked); });
    } else if (verb == "offer" && words.size() == 3 &&
               itemConsoleIndex(words[1], ItemActionManager::BAG_CELLS, index) &&
               consoleNumber(words[2], number) && number > 0) {
        const int32_t itemId = PlayerData::instance().bag.bag[index].itemId;
        auto test = [&](int r, int c, uint8_t& cell) {
            return items.pcTradePlacementTest(r, c, itemId, cell);
        };
        int row = 0, column = 0;
        const int entry = items.firstFreeOwnOffer();
        // The grid is scanned only if the bag slot holds an item and an own offer entry is free.
        // The entry and the grid position are separate and the request needs both.
        if (itemId == 0 || entry < 0 ||
            !firstFreeGridPlace(ItemActionManager::TRADE_ROWS, ItemActionManager::BAG_COLUMNS, test, row,
                                column)) {
            MessageNotifier::instance().showError(601);
        } else {
            sent = itemConsoleSend([&] {
                // The third argument is the item count and the fourth the money, so an item offer
                // leaves the money at 0.
                items.requestPcTradePut(ITEM_CONSOLE_BAG, static_cast<uint8_t>(index), number, 0,
                                        static_cast<uint8_t>(row), static_cast<uint8_t>(column),
                                        static_cast<uint8_t>(entry));
            });
        }
    } else if (verb == "offermoney" && words.size() == 2 && consoleNumber(words[1], number) && number >= 0) {
        // The reverse of an item offer: count 0 and the amount in the money argument. Zero is
        // accepted here, whereas item counts must be positive.
        sent = itemConsoleSend([&] { items.requestPcTradePut(ITEM_CONSOLE_MONEY, 0, 0, number, 0, 0, 0); });
    } else if (verb == "confirm" && words.size() == 1) {
        // The window plans where the partner's items will go before it accepts.
        if (!items.planPcTradeReceipt()) print("trade receipt does not fit");
        // Made whether or not the receipt plan succeeded; the line about the fit is only a notice
        // and does not stop the command.
        sent = itemConsoleSend([&] { items.requestPcTradeConfirm(1); });
    } else if (verb == "cancel" && words.size() == 1) {
        sent = itemConsoleSend([&] { items.requestPcTradeConfirm(0); });
    } else {
        return false;
    }
    return true;
}

// Reports through its result and sent in the same way as tradeCommand. The second word selects the
// action, and each branch checks the word count before it touches further words.
bool ItemConsole::stallCommand(const std::vector<std::string>& words, bool& sent) {
    ItemActionManager& items = consoleItems();
    const std::string what = words.size() >= 2 ? words[1] : std::string();
    int32_t number = 0;
    int index = 0;
    if (what == "open" && words.size() >= 3) {
        std::string title = words[2];
        // The title was split at spaces, so its words are joined again; several spaces in a row
        // come back as one.
        for (size_t i = 3; i < words.size(); ++i) title += " " + words[i];
        // Naming only the first byte sets the other 31 to zero, so no stray stack contents reach
        // the request.
        uint8_t record[32] = {STALL_OPEN};
        // The text field starts at byte 1 and is 31 bytes long, which ends exactly at the 32-byte
        // record: 1 + 31 = 32. The title is cut to 30 bytes, one less than the field.
        RecordBytes::putText(record, 1, STALL_TITLE_BYTES + 1, title.substr(0, STALL_TITLE_BYTES));
        sent = itemConsoleSend([&] { items.requestOpenStall(record); });
    } else if (what == "close" && words.size() == 2) {
        const uint8_t record[32] = {STALL_CLOSE};
        sent = itemConsoleSend([&] { items.requestOpenStall(record); });
    } else if (what == "put" && words.size() == 4 &&
               itemConsoleIndex(words[2], ItemActionManager::BAG_CELLS, index) &&
               consoleNumber(words[3], number) && number > 0) {
        const int32_t itemId = PlayerData::instance().bag.bag[index].itemId;
        auto test = [&](int r, int c, uint8_t& cell) { return items.stallPlacementTest(r, c, itemId, cell); };
        int row = 0, column = 0;
        const int entry = items.firstFreeStallEntry();
        if (itemId == 0 || entry < 0 ||
            !firstFreeGridPlace(ItemActionManager::STALL_ROWS, ItemActionManager::BAG_COLUMNS, test, row,
                                column)) {
            MessageNotifier::instance().showError(601);
        } else {
            // Bytes 0 to 4 are operation, bag slot, stall entry, row and column. "stall put 3 500"
            // with entry 0 free and row 1, column 2 gives 1, 3, 0, 1, 2. Bytes 5 to 7 stay zero.
            uint8_t record[12] = {STALL_REGISTER, static_cast<uint8_t>(index), static_cast<uint8_t>(entry),
                                  static_cast<uint8_t>(row), static_cast<uint8_t>(column)};
            // The typed number fills bytes 8 to 11, the end of the record.
            RecordBytes::putI32(record, 8, number);
            sent = itemConsoleSend([&] { items.requestStallRegister(record); });
        }
    } else if (what == "take" && words.size() == 3 && itemConsoleIndex(words[2], STALL_ENTRIES, index) &&
               stallEntries() != nullptr) {
        const StallEntry& e = stallEntries()[index];
        // Same layout as for putting, but the bag slot and the grid position come from the entry
        // itself, since the typed index names the stall entry. The number at byte 8 stays zero.
        const uint8_t record[12] = {STALL_WITHDRAW, e.sellerBagSlot, static_cast<uint8_t>(index), e.slot.row,
                                    e.slot.column};
        sent = itemConsoleSend([&] { items.requestStallRegister(record); });
    } else if (what == "visit" && words.size() == 3 && consoleNumber(words[2], number)) {
        sent = itemConsoleSend([&] { items.requestVisitStall(number); });
    } else if (what == "buy" && words.size() == 4 && itemConsoleIndex(words[2], STALL_ENTRIES, index) &&
               consoleNumber(words[3], number) && number > 0) {
        // Only a visited stall can be bought from. In one's own stall the entries are treated as
        // absent, the id becomes 0 and error 601 is shown.
        const StallEntry* entries = stallShownAsVisitor() ? stallEntries() : nullptr;
        const int32_t itemId = entries ? entries[index].slot.itemId : 0;
        int slot = 0, row = 0, column = 0;
        if (itemId == 0 || !bagPlace(itemId, number, slot, row, column)) {
            MessageNotifier::instance().showError(601);
        } else {
            sent = itemConsoleSend([&] {
                items.requestStallBuy(items.visitedStallSeller(), static_cast<uint8_t>(index),
                                      static_cast<uint8_t>(slot), static_cast<uint8_t>(row),
                                      static_cast<uint8_t>(column), number);
            });
        }
    } else if (what == "leave" && words.size() == 2 && stallShownAsVisitor()) {
        // The visitor's window closes without a word to the server.
        closeStall();
        // No request was made, so sent stays false and command still closes with "stall not sent"
        // after closeStall has printed its own line.
        return true;
    } else {
        return false;
    }
    return true;
}

std::string ItemConsole::stateLine() {
    const ItemActionManager& items = consoleItems();
    const PlayerData& player = PlayerData::instance();
    std::string s = "state money " + std::to_string(player.bag.money);
    s += " pending " + std::to_string(MessageNotifier::instance().isPending() ? 1 : 0);
    s += " held " + std::to_string(items.heldItem().itemId) + " " + std::to_string(items.heldItem().count);
    s += " npc " + std::to_string(items.currentNpcActorId());
    s += " trade " + std::to_string(tradeShown() ? 1 : 0);
    s += " accepted " + std::to_string(accepted_[0] ? 1 : 0) + " " + std::to_string(accepted_[1] ? 1 : 0);
    s += " offered-money " + std::to_string(tradeMoney_[0]) + " " + std::to_string(tradeMoney_[1]);
    for (int side = 0; side < 2; ++side) {
        s += side == 0 ? " own" : " partner";
        const TradeOffer* offers = tradeOffers(side);
        // A null offer list ends the loop at once, so a side without offers prints only its name.
        for (int i = 0; offers && i < TRADE_ENTRIES; ++i)
            if (offers[i].slot.itemId != 0)
                s += " " + std::to_string(offers[i].slot.itemId) + "x" + std::to_string(offers[i].slot.count);
    }
    s += " stall " + std::to_string(stallOpen() ? 1 : 0) + " visiting " +
         std::to_string(stallShownAsVisitor() ? 1 : 0);
    s += " entries";
    const StallEntry* entries = stallEntries();
    for (int i = 0; entries && i < STALL_ENTRIES; ++i) {
        const StallEntry& e = entries[i];
        // Empty entries are skipped but the index is kept, so it can be typed in "stall buy" or
        // "stall take". Entry 2 with 5 of item 700 at price 300 prints " 2:700x5@300".
        if (e.slot.itemId != 0)
            s += " " + std::to_string(i) + ":" + std::to_string(e.slot.itemId) + "x" +
                 std::to_string(e.slot.count) + "@" + std::to_string(e.price);
    }
    return s;
}

// Falls back to the console's own session services while no previous holder is remembered, so the
// methods below always have an object to call.
ItemServices& ItemConsole::programServices() const {
    return programServices_ ? *programServices_ : session_;
}

// --- What it passes on: the windows it took over; the session's answers ---

void ItemConsole::setHeldItem3D(int32_t itemId) {
    programServices().setHeldItem3D(itemId);
}

void ItemConsole::clearHeldItem3D() {
    programServices().clearHeldItem3D();
}

bool ItemConsole::upgradePick() const {
    return programServices().upgradePick();
}

void ItemConsole::clearUpgradePick() {
    programServices().clearUpgradePick();
}

int32_t ItemConsole::selectedQuickSkill() const {
    return programServices().selectedQuickSkill();
}

bool ItemConsole::itemWindowsBuilt() const {
    return programServices().itemWindowsBuilt();
}

void ItemConsole::openShop() {
    programServices().openShop();
}

int ItemConsole::shopTab() const {
    return programServices().shopTab();
}

bool ItemConsole::shopRewardMode() const {
    return programServices().shopRewardMode();
}

ItemSlot* ItemConsole::questItems() {
    return programServices().questItems();
}

bool ItemConsole::tryNpcQuestStep() {
    return programServices().tryNpcQuestStep();
}

void ItemConsole::openWorldMap() {
    programServices().openWorldMap();
}

// This and the target and own-actor queries below ask session_ directly, even when the remembered
// services are a different object.
bool ItemConsole::isInDuel() const {
    return session_.isInDuel();
}

int ItemConsole::duelKind() const {
    return session_.duelKind();
}

int32_t ItemConsole::targetId() const {
    return session_.targetId();
}

uint8_t ItemConsole::targetType() const {
    return session_.targetType();
}

bool ItemConsole::targetCaptureState(uint8_t& state) const {
    return session_.targetCaptureState(state);
}

int32_t ItemConsole::ownActorId() const {
    return session_.ownActorId();
}

CharInfo* ItemConsole::ownActorInfo() {
    return session_.ownActorInfo();
}

// --- The windows: the built ones after printing; before they are built, the stand-ins ---
// The stand-ins' state follows every call in both cases, for the "show" line and the printed lines.

ItemSlot* ItemConsole::shopEntries() {
    // Null stands for no shop shown, and callers must check for it before indexing.
    if (itemWindowsBuilt()) return programServices().shopEntries();
    return shopShown_ ? shop_ : nullptr;
}

bool ItemConsole::tradeShown() const {
    return itemWindowsBuilt() ? programServices().tradeShown() : tradeShown_;
}

// One accepting side is enough; the two flags are kept apart only for the state line.
bool ItemConsole::tradeAccepted() const {
    if (itemWindowsBuilt()) return programServices().tradeAccepted();
    return accepted_[ItemServices::TRADE_OWN] || accepted_[ItemServices::TRADE_PARTNER];
}

// Checking the side protects the array subscript, and other values give null. The entries are
// handed out writable: nothing in the console fills offers_, so its contents come from callers
// using this pointer.
TradeOffer* ItemConsole::tradeOffers(int side) {
    if (itemWindowsBuilt()) return programServices().tradeOffers(side);
    return side == ItemServices::TRADE_OWN || side == ItemServices::TRADE_PARTNER ? offers_[side] : nullptr;
}

bool ItemConsole::stallShown() const {
    return itemWindowsBuilt() ? programServices().stallShown() : stallShown_;
}

bool ItemConsole::stallOpen() const {
    return itemWindowsBuilt() ? programServices().stallOpen() : stallOpen_;
}

StallEntry* ItemConsole::stallEntries() {
    return itemWindowsBuilt() ? programServices().stallEntries() : stall_;
}

// Unlike the neighbouring queries this one asks the remembered reply windows, not the remembered
// services.
bool ItemConsole::stallShownAsVisitor() const {
    return itemWindowsBuilt() ? replyPassOn().stallShownAsVisitor() : visiting_;
}

// The npc command reads shopShown_ right after openNpc to decide whether to open the shop, so it
// must be set here even when no window is built.
void ItemConsole::showNpcWindow(NpcWindow window) {
    // The shop NPC's function menu leads to its goods.
    if (window == NpcWindow::FUNCTION_MENU) shopShown_ = true;
    print("npc window " + std::to_string(static_cast<int>(window)) + " shown");
    if (itemWindowsBuilt()) programServices().showNpcWindow(window);
}

void ItemConsole::hideNpcWindow(NpcWindow window) {
    if (window == NpcWindow::FUNCTION_MENU) shopShown_ = false;
    if (itemWindowsBuilt()) programServices().hideNpcWindow(window);
}

// Lets go of the manager's held item only if the drop command lifted it. An item held for another
// reason is left to the forwarded call, which is made in either case.
void ItemConsole::clearPickedCell() {
    if (liftedForDrop_) {
        // Dropped before the manager is called, so a nested call to this method would not clear
        // the held item a second time.
        liftedForDrop_ = false;
        consoleItems().clearHeldBagItem();
    }
    replyPassOn().clearPickedCell();
}

void ItemConsole::openTrade() {
    tradeShown_ = true;
    print("trade open");
    if (itemWindowsBuilt()) replyPassOn().openTrade();
}

void ItemConsole::closeTrade() {
    // Tested before the flag is cleared, so closing an already closed trade prints nothing. The
    // forwarding below happens regardless.
    if (tradeShown_) print("trade closed");
    tradeShown_ = false;
    tradeMoney_[0] = tradeMoney_[1] = 0;
    if (itemWindowsBuilt()) replyPassOn().closeTrade();
}

// Neither name may be null, because both are appended to a std::string. The same holds for the
// other methods here that print a text they receive.
void ItemConsole::setTradeNames(const char* partner, const char* own) {
    print(std::string("trade names ") + partner + " " + own);
    if (itemWindowsBuilt()) replyPassOn().setTradeNames(partner, own);
}

void ItemConsole::setTradeMoney(int side, int32_t copper) {
    // Guards the subscript into the two-element state; a call with any other side is neither
    // recorded nor forwarded.
    if (side != ItemServices::TRADE_OWN && side != ItemServices::TRADE_PARTNER) return;
    tradeMoney_[side] = copper;
    print("trade money " + std::to_string(side) + " " + std::to_string(copper));
    if (itemWindowsBuilt()) replyPassOn().setTradeMoney(side, copper);
}

void ItemConsole::setTradeAccepted(int side, bool accepted) {
    if (side != ItemServices::TRADE_OWN && side != ItemServices::TRADE_PARTNER) return;
    // Compared before the new value is stored, so repeated calls with the same state print only
    // once. Forwarding does not depend on a change.
    if (accepted_[side] != accepted)
        print("trade accepted " + std::to_string(side) + " " + (accepted ? "1" : "0"));
    accepted_[side] = accepted;
    if (itemWindowsBuilt()) replyPassOn().setTradeAccepted(side, accepted);
}

void ItemConsole::showTradeRequest(const char* text) {
    print(std::string("trade request ") + text);
    if (itemWindowsBuilt()) replyPassOn().showTradeRequest(text);
}

void ItemConsole::hideTradeRequest() {
    if (itemWindowsBuilt()) replyPassOn().hideTradeRequest();
}

void ItemConsole::setStallTitle(const char* title) {
    print(std::string("stall title ") + title);
    if (itemWindowsBuilt()) replyPassOn().setStallTitle(title);
}

// False does not mark the stall as closed here; closeStall is what clears stallOpen_.
void ItemConsole::setOwnStall(bool own) {
    if (own) stallOpen_ = true;
    if (itemWindowsBuilt()) replyPassOn().setOwnStall(own);
}

void ItemConsole::showStallControls() {
    stallShown_ = stallOpen_ = true;
    print("stall open");
    if (itemWindowsBuilt()) replyPassOn().showStallControls();
}

void ItemConsole::closeStall() {
    // Both flags must be read before the next line clears them: visiting_ chooses between "left"
    // and "closed", and stallShown_ keeps a repeated close silent.
    if (stallShown_) print(visiting_ ? "stall left" : "stall closed");
    stallShown_ = stallOpen_ = visiting_ = false;
    std::fill(std::begin(stall_), std::end(stall_), StallEntry{});
    // With built windows the call goes to their closeStall; without them the console clears the
    // manager's stall grid itself.
    if (itemWindowsBuilt())
        replyPassOn().closeStall();
    else
        consoleItems().clearStallGrid();
}

// Leaves stallOpen_ alone, since that flag stands for a stall of one's own. Before the windows are
// built, a visitor with no stall therefore sees "stall 0 visiting 1" in the state line.
void ItemConsole::openStallAsVisitor() {
    stallShown_ = visiting_ = true;
    print("stall shown as visitor");
    if (itemWindowsBuilt()) replyPassOn().openStallAsVisitor();
}

void ItemConsole::addStallChatLine(const char* text, uint32_t colour) {
    print(std::string("stall line ") + text);
    if (itemWindowsBuilt()) replyPassOn().addStallChatLine(text, colour);
}

// Passed on even before the item windows are built, unlike the trade and stall calls; showMessage
// does the same.
void ItemConsole::showMessageInfo(int id) {
    print("message " + std::to_string(id));
    replyPassOn().showMessageInfo(id);
}

void ItemConsole::showMessage(const char* line1, const char* line2) {
    print(std::string("message ") + line1 + " / " + line2);
    replyPassOn().showMessage(line1, line2);
}

void ItemConsole::closeShop() {
    shopShown_ = false;
    if (itemWindowsBuilt()) replyPassOn().closeShop();
}

// Falls back to ItemReplyWindows::current() while no previous holder is remembered.
ItemReplyWindows& ItemConsole::replyPassOn() const {
    return replyPassOn_ ? *replyPassOn_ : ItemReplyWindows::current();
}

void ItemConsole::refreshBagPage() {
    replyPassOn().refreshBagPage();
}

void ItemConsole::refreshEquipmentPage() {
    replyPassOn().refreshEquipmentPage();
}

void ItemConsole::openInventory() {
    replyPassOn().openInventory();
}

void ItemConsole::closeInventory() {
    replyPassOn().closeInventory();
}

void ItemConsole::removePartModel(int part) {
    replyPassOn().removePartModel(part);
}

void ItemConsole::showPartModel(int part) {
    replyPassOn().showPartModel(part);
}

void ItemConsole::createPreviewActor() {
    replyPassOn().createPreviewActor();
}

void ItemConsole::selectPreviewPair(PreviewPair pair, int which) {
    replyPassOn().selectPreviewPair(pair, which);
}

bool ItemConsole::weaponSwapPending() const {
    return replyPassOn().weaponSwapPending();
}

void ItemConsole::clearWeaponSwap() {
    replyPassOn().clearWeaponSwap();
}

void ItemConsole::returnHeldItem() {
    replyPassOn().returnHeldItem();
}

void ItemConsole::hideCellMarks() {
    replyPassOn().hideCellMarks();
}

void ItemConsole::refreshStatus() {
    replyPassOn().refreshStatus();
}

void ItemConsole::closeStatus() {
    replyPassOn().closeStatus();
}

void ItemConsole::openSkillWindow() {
    replyPassOn().openSkillWindow();
}

void ItemConsole::closeSkillWindow() {
    replyPassOn().closeSkillWindow();
}

void ItemConsole::rebuildSkillWindow() {
    replyPassOn().rebuildSkillWindow();
}

void ItemConsole::showLearnedSkill(int index) {
    replyPassOn().showLearnedSkill(index);
}

void ItemConsole::refreshSkillTab(int32_t skillId) {
    replyPassOn().refreshSkillTab(skillId);
}

void ItemConsole::updateSkillButton(int index) {
    replyPassOn().updateSkillButton(index);
}

void ItemConsole::endSkillPick() {
    replyPassOn().endSkillPick();
}

void ItemConsole::endEmotePick() {
    replyPassOn().endEmotePick();
}

void ItemConsole::hideLightnessMarker() {
    replyPassOn().hideLightnessMarker();
}

void ItemConsole::releaseShopHeldItem() {
    replyPassOn().releaseShopHeldItem();
}

const uint8_t* ItemConsole::produceMaterials() const {
    return replyPassOn().produceMaterials();
}

void ItemConsole::closeProduce() {
    replyPassOn().closeProduce();
}

// Also called directly by the "produce" command, which therefore reaches the remembered reply
// windows and makes no request of its own.
void ItemConsole::openProduce() {
    replyPassOn().openProduce();
}

void ItemConsole::closeItemConfirm() {
    replyPassOn().closeItemConfirm();
}

void ItemConsole::clearUpgradeLines() {
    replyPassOn().clearUpgradeLines();
}

void ItemConsole::setUpgradeItem(int32_t itemId, int which) {
    replyPassOn().setUpgradeItem(itemId, which);
}

void ItemConsole::openUpgrade() {
    replyPassOn().openUpgrade();
}

void ItemConsole::resetTrade() {
    replyPassOn().resetTrade();
}

void ItemConsole::clearTradeItems() {
    replyPassOn().clearTradeItems();
}

void ItemConsole::refreshTrade() {
    replyPassOn().refreshTrade();
}

// The console records no such flag; its state line reports the amounts kept by setTradeMoney
// instead.
void ItemConsole::setOwnMoneyOffered(bool offered) {
    replyPassOn().setOwnMoneyOffered(offered);
}

void ItemConsole::hideNoticePopup() {
    replyPassOn().hideNoticePopup();
}

void ItemConsole::hidePlayerMenu() {
    replyPassOn().hidePlayerMenu();
}

void ItemConsole::hideFriendWindow() {
    replyPassOn().hideFriendWindow();
}

void ItemConsole::hideStallTitleDialog() {
    replyPassOn().hideStallTitleDialog();
}

void ItemConsole::setStallOwner(const char* name) {
    replyPassOn().setStallOwner(name);
}

void ItemConsole::clearStallItems() {
    replyPassOn().clearStallItems();
}

void ItemConsole::refreshStall() {
    replyPassOn().refreshStall();
}

void ItemConsole::refreshStorage() {
    replyPassOn().refreshStorage();
}

void ItemConsole::clearStoragePickedCell() {
    replyPassOn().clearStoragePickedCell();
}

void ItemConsole::setSelectedPlayer(int32_t actorId) {
    replyPassOn().setSelectedPlayer(actorId);
}

// Receives notices because install put the console into the HUD's panel slot. Only the code is
// printed; the popup and timing arguments go on unchanged. The panel may be null if the slot was
// empty, and the comparison with this prevents endless recursion.
void ItemConsole::show(int code, bool asPopup, bool keepOpen, uint32_t durationMs) {
    print("notice " + std::to_string(code));
    if (programPanel_ != nullptr && programPanel_ != this)
        programPanel_->show(code, asPopup, keepOpen, durationMs);
}
