/*
 * Takes one amount from the player and turns it into one buy, drop or trade request. openCount or
 * openMoney sets the mode, the upper limit and the unit price; key releases then go through
 * takeTypedAmount, which corrects the text and has updateDisplay rewrite the box and the money
 * line. OK and Enter lead to confirm, which looks the entry up again before it sends. slot_ is a
 * grid cell in count mode and a money unit in money mode, so moneyMode_ decides how it is read.
 * The outside world is reached through QuantityLinks and ScreenServices, fetched anew in each
 * call.
 */
#include "imbrel/screen/stackcountpanel.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "imbrel/character/playerdata.h"
#include "imbrel/data/item.h"
#include "imbrel/screen/mainwindow.h"
#include "imbrel/screen/screenservices.h"
#include "imbrel/session/itemactions.h"
#include "platform/pclock.h"
#include "vantrel/gui/vgudraw.h"
#include "vantrel/gui/vgutextbox.h"
#include "vantrel/runtime/vinput.h"

using Vantrel::Event;

namespace {

constexpr uint32_t QUANTITY_WHITE = 0xFFFFFFFFu;
constexpr int QUANTITY_ALIGN_LEFT = 0;
constexpr int QUANTITY_ALIGN_CENTRE = 2;
// 64 bits wide so that the products in getTotal widen too: 3,000 gold is 3,000,000,000 copper,
// past a 32-bit int.
constexpr int64_t COPPER_PER_GOLD = 1'000'000;
constexpr int64_t COPPER_PER_SILVER = 1'000;
// The largest silver or copper part: 1,000 of either would already be one of the next unit.
constexpr int QUANTITY_PART_MAXIMUM = 999;
// "수량", "아이템의 수량을 입력해주세요.", "금액", "금액을 입력해주세요."
constexpr const char* QUANTITY_CAPTION = "\xBC\xF6\xB7\xAE";
constexpr const char* QUANTITY_PROMPT =
    "\xBE\xC6\xC0\xCC\xC5\xDB\xC0\xC7 \xBC\xF6\xB7\xAE\xC0\xBB "
    "\xC0\xD4\xB7\xC2\xC7\xD8\xC1\xD6\xBC\xBC\xBF\xE4.";
constexpr const char* MONEY_CAPTION = "\xB1\xDD\xBE\xD7";
constexpr const char* MONEY_PROMPT =
    "\xB1\xDD\xBE\xD7\xC0\xBB \xC0\xD4\xB7\xC2\xC7\xD8\xC1\xD6\xBC\xBC\xBF\xE4.";
// "금 : ", " 은 : ", " 동 : "
constexpr const char* MONEY_GOLD = "\xB1\xDD : ";
constexpr const char* MONEY_SILVER = " \xC0\xBA : ";
constexpr const char* MONEY_COPPER = " \xB5\xBF : ";

QuantityLinks defaultQuantityLinks;
// Null stands for the defaults. Only the pointer is atomic: an installed object has to outlive its
// use, since nothing here keeps it alive.
std::atomic<QuantityLinks*> installedQuantityLinks{nullptr};

// The grid holds an entry's index plus 1, with 0 for a free cell, so a value of 3 gives
// entries[2]. The range is checked before the index is formed, and a negative cell is turned away
// before it is split into row and column.
const StallEntry* quantityStallEntry(int cell) {
    if (cell < 0) return nullptr;
    ItemActionManager& items = ItemActionManager::instance();
    const int value =
        items.stallCell(cell / ItemActionManager::BAG_COLUMNS, cell % ItemActionManager::BAG_COLUMNS);
    StallEntry* entries = items.services().stallEntries();
    if (value <= 0 || value > ItemServices::STALL_ENTRIES || entries == nullptr) return nullptr;
    return &entries[value - 1];
}

}  // namespace

// ---- QuantityLinks defaults

bool QuantityLinks::inventoryVisible() const {
    // No screen or no inventory window counts as not visible, which makes onEvent hide the dialog.
    const MainWindow* screen = MainWindow::existing();
    const Vantrel::GUComponent* inventory = screen ? screen->window(InGameWindow::ITEM) : nullptr;
    return inventory && inventory->isVisible();
}
bool QuantityLinks::tradeShown() const {
    return ItemActionManager::instance().services().tradeShown();
}
bool QuantityLinks::tradeAccepted() const {
    return ItemActionManager::instance().services().tradeAccepted();
}
int QuantityLinks::shopEntryAt(int cell) const {
    // A free cell's 0 becomes -1 here, and a grid value of 4 becomes entry 3.
    return ItemActionManager::instance().shopCell(cell) - 1;
}
int32_t QuantityLinks::shopItemAt(int cell) const {
    const int entry = shopEntryAt(cell);
    const ItemSlot* entries = ItemActionManager::instance().services().shopEntries();
    // -1 covers a free cell, an index past the list and a list that is not there; confirmCount
    // tests for that value.
    if (entry < 0 || entry >= ItemServices::SHOP_ENTRIES || entries == nullptr) return -1;
    return entries[entry].itemId;
}
bool QuantityLinks::shopRewardMode() const {
    return ItemActionManager::instance().services().shopRewardMode();
}
bool QuantityLinks::stallEntryAt(int cell, int32_t& itemId, int32_t& count, int32_t& price) const {
    const StallEntry* entry = quantityStallEntry(cell);
    // On false the three outputs are left as they were, so callers read them only after true.
    if (entry == nullptr) return false;
    itemId = entry->slot.itemId;
    count = entry->slot.count;
    price = entry->price;
    return true;
}
// Returns the raw grid value, still one above the entry's index; confirmCount takes the 1 off
// before it sends.
int QuantityLinks::stallGridCell(int cell) const {
    if (cell < 0) return 0;
    return ItemActionManager::instance().stallCell(cell / ItemActionManager::BAG_COLUMNS,
                                                   cell % ItemActionManager::BAG_COLUMNS);
}
int32_t QuantityLinks::money() const {
    return PlayerData::instance().bag.money;
}
bool QuantityLinks::itemKnown(int32_t itemId) const {
    return findItem(itemId) != nullptr;
}
int32_t QuantityLinks::itemPrice(int32_t itemId) const {
    const ItemData* item = findItem(itemId);
    return item ? item->price() : 0;
}
bool QuantityLinks::findBagPlace(int32_t itemId, int32_t amount, int& slot, int& row, int& column) const {
    const ItemActionManager& items = ItemActionManager::instance();
    // The search stops at a stack that takes the whole amount, so the place it found is not
    // overwritten by the second search.
    return items.findStackSlot(itemId, amount, slot, row, column) ||
           items.findFreeBagPlace(itemId, slot, row, column);
}
int32_t QuantityLinks::currentNpcId() const {
    return ItemActionManager::instance().currentNpcActorId();
}
int32_t QuantityLinks::selectedPlayerId() const {
    return ScreenServices::current().selectedPlayerId();
}
void QuantityLinks::requestBuy(int32_t npcId, int entry, int slot, int row, int column, int32_t count) {
    // Each index is narrowed to a byte, so callers must have ruled out the -1 of a free cell
    // first: it would go out as 255.
    ItemActionManager::instance().requestBuy(npcId, static_cast<uint8_t>(entry), static_cast<uint8_t>(slot),
                                             static_cast<uint8_t>(row), static_cast<uint8_t>(column), count);
}
void QuantityLinks::requestStallBuy(int32_t sellerId, int entry, int slot, int row, int column,
                                    int32_t count) {
    ItemActionManager::instance().requestStallBuy(sellerId, static_cast<uint8_t>(entry),
                                                  static_cast<uint8_t>(slot), static_cast<uint8_t>(row),
                                                  static_cast<uint8_t>(column), count);
}
void QuantityLinks::requestDropMoney(int32_t copper) {
    ItemActionManager::instance().requestDrop(ItemActionManager::SOURCE_MONEY, 0, copper);
}
void QuantityLinks::requestTradeMoney(int32_t copper) {
    ItemActionManager::instance().requestPcTradePut(ItemActionManager::SOURCE_MONEY, 0, 0, copper, 0, 0, 0);
}
void QuantityLinks::setEnterGuard(uint32_t now) {
    if (MainWindow* screen = MainWindow::existing()) screen->setEnterGuardTime(now);
}
uint32_t QuantityLinks::now() const {
    return Platform::timeGetTime();
}

QuantityLinks& QuantityLinks::current() {
    QuantityLinks* links = installedQuantityLinks.load();
    return links ? *links : defaultQuantityLinks;
}

void QuantityLinks::install(QuantityLinks* links) {
    installedQuantityLinks.store(links);
}

// ---- StackCountPanel

StackCountPanel::StackCountPanel(Platform::GfxTexture* atlas)
    : GamePanel(atlas, centerX(WIDTH), centerY(HEIGHT), WIDTH, HEIGHT, 318, 647, true) {}

void StackCountPanel::createChildren() {
    // Without the texture entry no child is made and the pointers stay null, which is why the
    // other methods test them before use.
    if (!uiEntry(2)) return;
    Platform::GfxTexture* atlas = uiAtlas(2);
    okButton_ = new Vantrel::GUButton(atlas, 55, 136, 113, 40, 302, 860, 302, 860, 415, 860, QUANTITY_WHITE);
    addChild(okButton_, ID_OK);
    cancelButton_ =
        new Vantrel::GUButton(atlas, 174, 136, 113, 40, 302, 900, 302, 900, 415, 900, QUANTITY_WHITE);
    addChild(cancelButton_, ID_CANCEL);
    amountBox_ = new Vantrel::GUTextbox(nullptr, 60, 90, 30, 12, 0, 0, QUANTITY_WHITE);
    // Four characters fill amountText_ exactly, its fifth byte being the terminator.
    amountBox_->maxLength_ = AMOUNT_LENGTH;
    addChild(amountBox_, ID_AMOUNT);
    promptLabel_ = new Vantrel::GULabel(nullptr, 0, 55, width_, 12, 0, 0, QUANTITY_WHITE);
    addChild(promptLabel_);
    captionLabel_ = new Vantrel::GULabel(nullptr, 30, 90, 12, 12, 0, 0, QUANTITY_WHITE);
    addChild(captionLabel_);
    moneyLabel_ = new Vantrel::GULabel(nullptr, 105, 90, 12, 12, 0, 0, QUANTITY_WHITE);
    addChild(moneyLabel_);
    setTexts(QUANTITY_CAPTION, QUANTITY_PROMPT);
    updateTransform();
}

void StackCountPanel::setTexts(const char* caption, const char* prompt) {
    if (captionLabel_) captionLabel_->setText(caption, QUANTITY_ALIGN_LEFT);
    if (promptLabel_) promptLabel_->setText(prompt, QUANTITY_ALIGN_CENTRE);
}

int64_t StackCountPanel::getTotal() const {
    return gold_ * COPPER_PER_GOLD + silver_ * COPPER_PER_SILVER + copper_;
}

// Brings the texts and the three money parts in line with amount_. It has to run after each change
// of amount_, since getTotal and the money line read the parts and not the amount.
void StackCountPanel::updateDisplay() {
    std::snprintf(amountText_, sizeof amountText_, "%d", amount_);
    if (moneyMode_) {
        // Only the unit being entered is written; the other two keep the zero openMoney gave them.
        if (slot_ == UNIT_GOLD) gold_ = amount_;
        if (slot_ == UNIT_SILVER) silver_ = amount_;
        if (slot_ == UNIT_COPPER) copper_ = amount_;
    } else {
        // A price of 1,234,567 times 3 is 3,703,701, shown as 3 gold, 703 silver and 701 copper.
        const int64_t total = unitPrice_ * amount_;
        gold_ = static_cast<int>(total / COPPER_PER_GOLD);
        silver_ = static_cast<int>(total % COPPER_PER_GOLD / COPPER_PER_SILVER);
        copper_ = static_cast<int>(total % COPPER_PER_SILVER);
    }
    if (amountBox_) {
        amountBox_->setText(amountText_);
        // The entry goes on from the clamped text, not from what was typed.
        Vantrel::ImeInput& ime = Vantrel::ImeInput::instance();
        // While another box holds the text entry, its text and caret must not be touched.
        if (ime.getTextbox() == amountBox_) {
            ime.setText(amountText_);
            // With the caret at the end the next digit lands behind the shown amount, the form in
            // which takeTypedAmount recognises and removes a preset.
            ime.setCaret(static_cast<int>(std::strlen(amountText_)));
        }
    }
    if (moneyLabel_) {
        const std::string text = MONEY_GOLD + std::to_string(gold_) + MONEY_SILVER + std::to_string(silver_) +
                                 MONEY_COPPER + std::to_string(copper_);
        moneyLabel_->setText(text.c_str(), QUANTITY_ALIGN_LEFT);
    }
}

void StackCountPanel::openCount(uint8_t source, int slot) {
    QuantityLinks& links = QuantityLinks::current();
    moneyMode_ = 0;
    source_ = source;
    // The focus comes before updateDisplay, which writes to the text entry only while this box
    // holds it.
    if (amountBox_) amountBox_->gainFocus();
    slot_ = slot;
    amount_ = 1;
    // An entry that does not open gives the text entry back: a hidden box holding it would leave the
    // screen eating every key-down.
    auto stop = [this] {
        if (amountBox_) amountBox_->loseFocus();
    };
    if (slot < 0) return stop();
    setTexts(QUANTITY_CAPTION, QUANTITY_PROMPT);
    if (source == SOURCE_SHOP) {
        const int32_t itemId = links.shopItemAt(slot);
        if (!links.itemKnown(itemId)) return stop();
        // A shop that hands out rewards gives one at a time, whatever is typed.
        maximum_ = links.shopRewardMode() ? 1 : SHOP_MAXIMUM;
        unitPrice_ = links.itemPrice(itemId);
    } else if (source == SOURCE_STALL) {
        int32_t itemId = 0, count = 0, price = 0;
        if (!links.stallEntryAt(slot, itemId, count, price) || !links.itemKnown(itemId)) return stop();
        // The seller's remaining count is the limit, as it stood when the dialog opened.
        maximum_ = count;
        unitPrice_ = price;
    }
    updateDisplay();
    presetShown_ = true;
    setVisible(true);
}

void StackCountPanel::openMoney(int unit) {
    const int32_t money = QuantityLinks::current().money();
    moneyMode_ = 1;
    // A count entry may have left its price in these parts. updateDisplay replaces just one of
    // them here, so the rest would be added to the total sent.
    gold_ = silver_ = copper_ = 0;
    if (amountBox_) amountBox_->gainFocus();
    slot_ = unit;
    amount_ = 1;
    setTexts(MONEY_CAPTION, MONEY_PROMPT);
    // With 12,345,678 copper the limit is 12 in gold, and 999 in silver or in copper, where the
    // 12,345 and 12,345,678 available are cut to one part.
    if (unit == UNIT_GOLD) maximum_ = static_cast<int>(money / COPPER_PER_GOLD);
    if (unit == UNIT_SILVER)
        maximum_ = std::min(static_cast<int>(money / COPPER_PER_SILVER), QUANTITY_PART_MAXIMUM);
    if (unit == UNIT_COPPER) maximum_ = std::min(static_cast<int>(money), QUANTITY_PART_MAXIMUM);
    // Money mode computes no price; this replaces the one left by an earlier count entry.
    unitPrice_ = 1;
    updateDisplay();
    presetShown_ = true;
    setVisible(true);
}

void StackCountPanel::takeTypedAmount() {
    std::string typed = amountBox_ ? amountBox_->getText() : std::string();
    if (presetShown_) {
        // A key that typed nothing (Shift, an arrow) leaves the amount the dialog wrote standing.
        if (typed == amountText_) return;
        // That amount stands like a selected text: what the player types replaces it instead of
        // following it ("2" typed over the preset 1 buys 2, not 12).
        const size_t preset = std::strlen(amountText_);
        // Only text that starts with the preset and goes on is cut: "125", two keys typed before
        // the first release, becomes 25. With the caret moved to the front, "21" does not start
        // with "1" and stands as 21.
        if (typed.size() > preset && typed.compare(0, preset, amountText_) == 0) typed.erase(0, preset);
    }
    std::snprintf(amountText_, sizeof amountText_, "%s", typed.c_str());
    // Reading stops at the first character that is no digit, so "3x" gives 3 and "x3" gives 0.
    const long n = std::strtol(amountText_, nullptr, 10);
    // With a limit of 20, "35" becomes 20, while "0", "-5" and an emptied box become 1.
    amount_ = n > maximum_ ? maximum_ : n <= 0 ? 1 : static_cast<int>(n);
    // An entry left without a number shows 1 again, which the next key replaces in turn.
    presetShown_ = n <= 0;
    updateDisplay();
}

// A dialog already hidden is left alone, focus included.
void StackCountPanel::hide() {
    if (isVisible()) close();
}

// The box gives up the focus together with the window, or later keys would still go to a hidden
// entry.
void StackCountPanel::close() {
    setVisible(false);
    if (amountBox_) amountBox_->loseFocus();
}

// Looks the cell up again, since the shop or stall may have changed since opening. False means the
// item is gone and nothing was sent; true means the input is used up, even when the bag had no
// room.
bool StackCountPanel::confirmCount() {
    QuantityLinks& links = QuantityLinks::current();
    ScreenServices::current().playSound(SOUND_WINDOW_OPEN_CLOSE);
    int slot = 0, row = 0, column = 0;
    if (source_ == SOURCE_SHOP) {
        const int32_t itemId = links.shopItemAt(slot_);
        if (itemId == -1) return false;
        if (!links.findBagPlace(itemId, amount_, slot, row, column)) {
            ScreenServices::current().showNotice(NOTICE_NO_BAG_PLACE);
            // The dialog stays open, so the player can try a smaller amount.
            return true;
        }
        links.requestBuy(links.currentNpcId(), links.shopEntryAt(slot_), slot, row, column, amount_);
    } else if (source_ == SOURCE_STALL) {
        int32_t itemId = 0, count = 0, price = 0;
        if (!links.stallEntryAt(slot_, itemId, count, price) || !links.itemKnown(itemId)) return false;
        unitPrice_ = price;
        if (!links.findBagPlace(itemId, amount_, slot, row, column)) {
            ScreenServices::current().showNotice(NOTICE_NO_BAG_PLACE);
            return true;
        }
        // The lookup above succeeded, so the grid value is at least 1 and the index sent cannot be
        // negative.
        links.requestStallBuy(links.selectedPlayerId(), links.stallGridCell(slot_) - 1, slot, row, column,
                              amount_);
    } else {
        // Any other source sends nothing and leaves the dialog open.
        return true;
    }
    close();
    links.setEnterGuard(links.now());
    return true;
}

bool StackCountPanel::confirm() {
    if (!moneyMode_) return confirmCount();
    QuantityLinks& links = QuantityLinks::current();
    // The total fits 32 bits: just one unit is set, and an int32 purse allows at most 2,147 gold,
    // or 2,147,000,000 copper.
    const int32_t total = static_cast<int32_t>(getTotal());
    // Whether the money is offered or dropped is decided now, not on opening: a trade window that
    // appeared meanwhile turns the drop into an offer.
    if (links.tradeShown())
        links.requestTradeMoney(total);
    else
        links.requestDropMoney(total);
    close();
    links.setEnterGuard(links.now());
    return true;
}

bool StackCountPanel::onEvent(Event* event) {
    // The base class handles the event first; the tests below use its result and the active
    // child's id as it left them.
    const bool taken = Vantrel::GUPanel::onEvent(event);
    if (event == nullptr) return taken;
    QuantityLinks& links = QuantityLinks::current();
    // The dialog belongs to the inventory: without it, it goes (and still handles this event).
    if (!links.inventoryVisible()) setVisible(false);
    // After an accept, events end here with a notice unless Cancel is the active child, so confirm
    // is not reached and the money on offer stays as it was. This holds for Escape as well.
    if (links.tradeShown() && links.tradeAccepted() && getActiveId() != ID_CANCEL) {
        ScreenServices::current().showPopupNotice(NOTICE_TRADE_ACCEPTED);
        return false;
    }
    // The amount is read on the key's release, when the box already holds what the press typed.
    if (event->type == Vantrel::EVENT_KEY_UP) {
        const intptr_t key = event->args[0];
        if (key == KEY_ESCAPE && isVisible()) {
            ScreenServices::current().playSound(SOUND_WINDOW_OPEN_CLOSE);
            close();
            return true;
        }
        // The inventory check above may just have hidden the dialog, and Enter must not send a
        // request from a hidden one.
        if (key == Vantrel::KEY_ENTER && isVisible()) return confirm();
        takeTypedAmount();
        return true;
    }
    // A click the base class did not take is not matched to a button, whatever id is active.
    if (event->type == Vantrel::EVENT_MOUSE_CLICK && event->args[2] == 1 && taken) {
        if (getActiveId() == ID_OK) return confirm();
        if (getActiveId() == ID_CANCEL) {
            close();
            return true;
        }
    }
    return taken;
}
