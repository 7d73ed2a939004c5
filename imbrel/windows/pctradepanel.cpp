/*
 * Shows both sides of a player trade and turns clicks, drops and keys into requests, which go out
 * through ItemActionManager. Offers lie in own_ and partner_; refreshItems draws each valid one in
 * the cell given by its row and column and has the manager rebuild its cell grids, which the hover
 * and drop tests read. money_ sits between the typed boxes and the labels: readMoneyBoxes fills
 * it, updateMoneyLabels writes it out. createChildren may end early without controls, so later
 * methods test their pointers. Acceptance by either side stops key input and the opening of the
 * money entry.
 */
#include "imbrel/windows/pctradepanel.h"

#include <algorithm>
#include <string>

#include "imbrel/data/item.h"
#include "imbrel/screen/mainwindow.h"
#include "imbrel/screen/screenservices.h"
#include "imbrel/screen/stackcountpanel.h"
#include "imbrel/session/itemactions.h"
#include "imbrel/session/messagenotifier.h"
#include "imbrel/windows/descriptor.h"
#include "imbrel/windows/itempanel.h"
#include "vantrel/gui/vgucontrols.h"
#include "vantrel/gui/vgutextbox.h"
#include "vantrel/runtime/vinput.h"

namespace {

constexpr uint32_t TRADE_WHITE = 0xFFFFFFFFu;
constexpr int TRADE_LEFT = 1;
constexpr int TRADE_MONEY_X[3] = {37, 122, 206};
// Copper per gold, silver and copper, in the order of the boxes. The 64-bit type makes each
// product 64-bit: 9999 gold is 9,999,000,000 copper, past what int32_t holds.
constexpr int64_t TRADE_UNIT[3] = {1000000, 1000, 1};
constexpr int TRADE_ACCEPT_X = 586, TRADE_ACCEPT_Y = 242, TRADE_ACCEPTED_X = 226, TRADE_ACCEPTED_Y = 732;

ItemActionManager& tradeItems() {
    return ItemActionManager::instance();
}

// Keeps the low eight bits, so a value has to lie in 0 to 255 to arrive unchanged; rows 0 to 4 and
// columns 0 to 7 do.
uint8_t tradeByte(int value) {
    return static_cast<uint8_t>(value);
}

}  // namespace

namespace {

// A money box's number: at most four digits, nothing else (an empty box is 0).
std::optional<int32_t> tradeBoxDigits(const std::string& text) {
    // The length test also bounds the result: four digits give 9999 at most, so value cannot
    // overflow below. "0120" runs through 0, 1, 12 and 120.
    if (text.size() > static_cast<size_t>(PcTradePanel::MONEY_DIGITS)) return std::nullopt;
    int32_t value = 0;
    for (char ch : text) {
        if (ch < '0' || ch > '9') return std::nullopt;
        value = value * 10 + (ch - '0');
    }
    return value;
}

}  // namespace

std::optional<int32_t> tradeMoneyFromBoxes(const std::string& gold, const std::string& silver,
                                           const std::string& copper) {
    const std::string* boxes[3] = {&gold, &silver, &copper};
    int64_t sum = 0;
    // One bad box voids the whole sum, so the caller never gets a partial amount.
    for (int unit = 0; unit < 3; ++unit) {
        const std::optional<int32_t> value = tradeBoxDigits(*boxes[unit]);
        if (!value) return std::nullopt;
        sum += *value * TRADE_UNIT[unit];
    }
    // The sum is tested before it is narrowed. 2147, 483 and 647 give exactly 2,147,483,647 and
    // pass; one copper more gives no value.
    if (sum > INT32_MAX) return std::nullopt;
    return static_cast<int32_t>(sum);
}

PcTradePanel::PcTradePanel() = default;

void PcTradePanel::createChildren() {
    // When uiEntry gives nothing, no control is made and the pointers keep their null defaults;
    // updateMoneyLabels, setNames, resetTrade and drawModels allow for that.
    if (!uiEntry(2)) return;
    Platform::GfxTexture* atlas = uiAtlas(2);
    addChild(new Vantrel::GUComponent(atlas, 0, 85, WIDTH, 647, 318, 0, TRADE_WHITE));
    addChild(new Vantrel::GUComponent(atlas, 0, 0, WIDTH, 85, 0, 647, TRADE_WHITE));
    addChild(new Vantrel::GUComponent(atlas, 140, 20, 39, 17, 186, 797, TRADE_WHITE));
    for (int side : {PARTNER, OWN}) {
        for (int cell = 0; cell < ENTRIES; ++cell) {
            // The control id carries side and cell: own cells get 1000 to 1039, partner cells 1050
            // to 1089. onHover and onClick subtract the first id to get the cell back, so the two
            // ranges must not overlap.
            cells_[side].add(*this, cell, cellPosition(side, cell), atlas,
                             (side == OWN ? ID_FIRST_OWN : ID_FIRST_PARTNER) + cell);
            cells_[side].addLabel(*this, cell, 0, 8);
        }
    }
    // The last texture pair is the accepted image from the start; setAccepted switches the first
    // two pairs.
    accept_[OWN] =
        new Vantrel::GUButton(atlas, 268, 610, 42, 37, TRADE_ACCEPT_X, TRADE_ACCEPT_Y, TRADE_ACCEPT_X,
                              TRADE_ACCEPT_Y, TRADE_ACCEPTED_X, TRADE_ACCEPTED_Y, TRADE_WHITE);
    addChild(accept_[OWN], ID_ACCEPT);
    accept_[PARTNER] =
        new Vantrel::GUButton(atlas, 268, 327, 42, 37, TRADE_ACCEPT_X, TRADE_ACCEPT_Y, TRADE_ACCEPT_X,
                              TRADE_ACCEPT_Y, TRADE_ACCEPTED_X, TRADE_ACCEPTED_Y, TRADE_WHITE);
    addChild(accept_[PARTNER], ID_PARTNER_ACCEPT);
    addChild(new Vantrel::GUButton(atlas, 259, 655, 59, 77, 301, 947, 360, 947, 301, 947, TRADE_WHITE),
             ID_CANCEL);
    for (int unit = 0; unit < 3; ++unit) {
        boxes_[unit] = new Vantrel::GUTextbox(nullptr, TRADE_MONEY_X[unit], 628, 70, 24, 0, 0, TRADE_WHITE);
        // Digits only: a letter would be read as nothing and a minus sign as a debt.
        boxes_[unit]->inputMask_ = Vantrel::GUTextbox::MASK_DIGITS;
        boxes_[unit]->maxLength_ = MONEY_DIGITS;
        addChild(boxes_[unit], ID_FIRST_MONEY_BOX + unit);
        addChild(new Vantrel::GUButton(nullptr, TRADE_MONEY_X[unit], 628, 36, 11, 0, 0, TRADE_WHITE),
                 ID_FIRST_MONEY_BUTTON + unit);
        partnerMoney_[unit] =
            new Vantrel::GULabel(nullptr, TRADE_MONEY_X[unit], 345, 24, 24, 0, 0, TRADE_WHITE);
        addChild(partnerMoney_[unit], ID_FIRST_PARTNER_MONEY + unit);
    }
    names_[PARTNER] = new Vantrel::GULabel(nullptr, 55, 110, 10, 10, 0, 0, TRADE_WHITE);
    addChild(names_[PARTNER]);
    names_[OWN] = new Vantrel::GULabel(nullptr, 55, 395, 10, 10, 0, 0, TRADE_WHITE);
    addChild(names_[OWN]);
    footprint_.create(*this);
    canvas_ = new Vantrel::GUCanvas3D(nullptr, 0, 0, 0, 0, 0, 0, TRADE_WHITE);
    addChild(canvas_);
    tooltip_ = Descriptor::addDrawnBy(*this);
    updateMoneyLabels();
    updateTransform();
}

// ---- Offers ----

void PcTradePanel::clearCells() {
    for (CompanionCells& side : cells_) side.clearAll();
}

// The grids are emptied together with the offers, since onHover uses a grid value as an index into
// own_ and partner_. Money, names and accept marks stay as they are.
void PcTradePanel::clearItems() {
    own_.fill(TradeOffer{});
    partner_.fill(TradeOffer{});
    clearCells();
    tradeItems().clearPcTradeGrids();
    moneySent_ = false;
}

void PcTradePanel::resetTrade() {
    ItemActionManager& items = tradeItems();
    items.clearPcTradeGrids();
    // An item held from the bag stays on the mouse; one that was lifted from a trade grid goes
    // with the trade.
    if (items.isHoldingItem() && (items.liftedFromOwnTrade() || items.liftedFromPartnerTrade()))
        items.clearHeldPcTradeItem();
    for (Vantrel::GUTextbox* box : boxes_)
        if (box) box->loseFocus();
    for (auto& side : money_)
        for (int32_t& unit : side) unit = 0;
    // money_ has to be zero by now, as the boxes and labels are rewritten from it.
    updateMoneyLabels();
    for (Vantrel::GULabel* name : names_)
        if (name) name->setText("", 0);
    moneySent_ = false;
}

// Redraws from scratch, so an offer that moved or vanished leaves no model behind. The cell comes
// from the offer's row and column, not from its index: entry 0 at row 2, column 3 shows in cell
// 19.
void PcTradePanel::refreshItems() {
    clearCells();
    const Vantrel::GUPoint screen = getAbsolutePosition();
    for (int side : {OWN, PARTNER}) {
        const TradeOffer* list = offers(side);
        for (int e = 0; e < ENTRIES; ++e) {
            const TradeOffer& o = list[e];
            if (o.slot.itemId == 0) continue;
            if (!ItemGrid::onGrid(o.gridRow, o.gridColumn, ROWS, COLUMNS)) {
                offGrid_.report(side == OWN ? "own trade" : "partner trade", e, o.gridRow, o.gridColumn);
                continue;
            }
            cells_[side].show(o.gridRow * COLUMNS + o.gridColumn, o.slot.itemId, screen);
        }
    }
    // The manager's grids are rebuilt along with the models, because occupantsUnderHeld and
    // onHover look cells up there.
    tradeItems().buildPcTradeGrids();
}

// The models are placed by screen position, so they have to be moved along with the window.
void PcTradePanel::followWindow() {
    const Vantrel::GUPoint screen = getAbsolutePosition();
    for (CompanionCells& side : cells_) side.follow(screen);
}

// An own entry counts when its flag is 1 and it has an item; for the partner, countPartnerItems
// asks for the item alone.
int PcTradePanel::countOfferedItems() const {
    int n = 0;
    for (const TradeOffer& o : own_) n += o.flag == 1 && o.slot.itemId != 0 ? 1 : 0;
    return n;
}

int PcTradePanel::countPartnerItems() const {
    int n = 0;
    for (const TradeOffer& o : partner_) n += o.slot.itemId != 0 ? 1 : 0;
    return n;
}

// ---- Names, money and acceptance ----

void PcTradePanel::setNames(const char* partner, const char* own) {
    if (names_[PARTNER]) names_[PARTNER]->setText(partner ? partner : "", 0);
    if (names_[OWN]) names_[OWN]->setText(own ? own : "", 0);
}

// Splits by division and remainder: 12,345,678 copper becomes 12 gold, 345 silver and 678 copper.
// A negative amount counts as 0, and an unknown side is ignored, which keeps the index into money_
// in range. The largest int32_t gives 2147 gold, so each part fits a four-digit box.
void PcTradePanel::setMoney(int side, int32_t copper) {
    if (side != OWN && side != PARTNER) return;
    const int64_t c = copper < 0 ? 0 : copper;
    money_[side][0] = static_cast<int32_t>(c / 1000000);
    money_[side][1] = static_cast<int32_t>(c % 1000000 / 1000);
    money_[side][2] = static_cast<int32_t>(c % 1000);
    updateMoneyLabels();
}

// Both sides are rewritten at once, so setting the partner's money also overwrites the text in the
// own boxes. money_[OWN] therefore has to match what was typed; readMoneyBoxes sees to that on
// key-ups that onKey does not use itself.
void PcTradePanel::updateMoneyLabels() {
    for (int unit = 0; unit < 3; ++unit) {
        if (boxes_[unit]) boxes_[unit]->setText(std::to_string(money_[OWN][unit]).c_str());
        if (partnerMoney_[unit])
            partnerMoney_[unit]->setText(std::to_string(money_[PARTNER][unit]).c_str(), 0);
    }
}

void PcTradePanel::setAccepted(int side, bool accepted) {
    if (side != OWN && side != PARTNER) return;
    (side == OWN ? ownAccepted_ : partnerAccepted_) = accepted;
    if (Vantrel::GUButton* button = accept_[side]) {
        // While accepted, all three texture positions are the same, so the mark looks alike
        // whichever of them the button draws.
        if (accepted)
            button->setTexturePositions(TRADE_ACCEPTED_X, TRADE_ACCEPTED_Y, TRADE_ACCEPTED_X,
                                        TRADE_ACCEPTED_Y, TRADE_ACCEPTED_X, TRADE_ACCEPTED_Y);
        else
            button->setTexturePositions(TRADE_ACCEPT_X, TRADE_ACCEPT_Y, TRADE_ACCEPT_X, TRADE_ACCEPT_Y,
                                        TRADE_ACCEPTED_X, TRADE_ACCEPTED_Y);
    }
}

// Text that is no valid number becomes 0 here, where tradeMoneyFromBoxes would refuse the sum.
// putHeldItem later sends the amount kept this way.
void PcTradePanel::readMoneyBoxes() {
    for (int unit = 0; unit < 3; ++unit) {
        if (boxes_[unit] == nullptr) continue;
        money_[OWN][unit] = tradeBoxDigits(boxes_[unit]->getText()).value_or(0);
    }
}

// ---- Drawing ----

void PcTradePanel::drawModels() {
    if (canvas_ == nullptr) return;
    canvas_->beginRender();
    for (int side : {OWN, PARTNER}) {
        const TradeOffer* list = offers(side);
        for (int e = 0; e < ENTRIES; ++e) {
            const TradeOffer& o = list[e];
            // The same place test as in refreshItems. Without it row 1, column 9 would come out as
            // cell 17, which belongs to row 2, column 1.
            if (o.slot.itemId == 0 || !ItemGrid::onGrid(o.gridRow, o.gridColumn, ROWS, COLUMNS)) continue;
            cells_[side].draw(o.gridRow * COLUMNS + o.gridColumn);
            if (const ItemData* item = findItem(o.slot.itemId))
                cells_[side].showCount(*item, o.gridRow, o.gridColumn, o.slot.count);
        }
    }
    canvas_->endRender();
    // Drawn after endRender, so that the tooltip lies over the item models.
    if (tooltip_) tooltip_->drawOver();
}

void PcTradePanel::hideTooltip() {
    if (tooltip_) tooltip_->setShown(false);
    footprint_.hide();
}

// ---- Events ----

int PcTradePanel::occupantsUnderHeld(int cell) const {
    const ItemData* item = findItem(tradeItems().heldItem().itemId);
    // -1 stands for a held id without item data. It differs from 0, so putHeldItem refuses the
    // drop just as it does over an occupied cell.
    if (item == nullptr) return -1;
    return ItemGrid::countOccupants(cell / COLUMNS, cell % COLUMNS, item->width(), item->height(), ROWS,
                                    COLUMNS, [](int r, int c) { return tradeItems().pcTradeOwnCell(r, c); });
}

void PcTradePanel::onHover(int id) {
    ItemActionManager& items = tradeItems();
    const StackCountPanel* quantity = MainWindow::existingPart(&MainWindow::stackCountPanel);
    const bool entryShown = quantity && quantity->isVisible();
    const int ownCell = id - ID_FIRST_OWN, partnerCell = id - ID_FIRST_PARTNER;
    if (tooltip_) {
        // A grid cell holds the entry index plus one, or 0 when empty, so taking one away gives -1
        // for nothing there. Id 1011 is own cell 11, at row 1, column 3; a 5 in that cell means
        // own_[4].
        const int ownEntry = ownCell >= 0 && ownCell < ENTRIES
                                 ? items.pcTradeOwnCell(ownCell / COLUMNS, ownCell % COLUMNS) - 1
                                 : -1;
        const int partnerEntry =
            partnerCell >= 0 && partnerCell < ENTRIES
                ? items.pcTradePartnerCell(partnerCell / COLUMNS, partnerCell % COLUMNS) - 1
                : -1;
        // While the stack count panel is open the own cells show no tooltip; the partner's still
        // do.
        if (ownEntry >= 0 && ownEntry < ENTRIES && !entryShown)
            tooltip_->showItem(Descriptor::OWN_TRADE, own_[ownEntry].slot.itemId, ownCell,
                               cellPosition(OWN, ownCell));
        else if (partnerEntry >= 0 && partnerEntry < ENTRIES)
            tooltip_->showItem(Descriptor::PARTNER_TRADE, partner_[partnerEntry].slot.itemId, partnerCell,
                               cellPosition(PARTNER, partnerCell));
        else
            tooltip_->setShown(false);
    }
    const ItemData* held = findItem(items.heldItem().itemId);
    // The footprint is for own cells alone, since onClick accepts no drop on the partner's.
    if (!items.isHoldingItem() || held == nullptr || ownCell < 0 || ownCell >= ENTRIES) {
        footprint_.hide();
        return;
    }
    const Vantrel::GUPoint at = cellPosition(OWN, ownCell);
    footprint_.show(ItemGrid::footprintFor(occupantsUnderHeld(ownCell)), at.x, at.y, held->width(),
                    held->height());
}

bool PcTradePanel::onEvent(Vantrel::Event* event) {
    if (event == nullptr || !isVisible()) return CompanionWindow::onEvent(event);
    // Keys go to onKey before the base class, clicks to onClick after it: a key used here must not
    // reach the base, while onClick needs to know whether a control took the click.
    if (event->type == Vantrel::EVENT_KEY_UP && onKey(static_cast<int>(event->args[0]))) return true;
    const bool taken = CompanionWindow::onEvent(event);
    if (event->type != Vantrel::EVENT_MOUSE_CLICK || event->args[2] != TRADE_LEFT) return taken;
    return onClick(*event, taken);
}

bool PcTradePanel::onKey(int code) {
    // Tested before the key itself, so once either side has accepted, Esc and Enter bring up the
    // notice too. The cancel button does not pass through here and still sends its request.
    if (anyAccepted()) {
        ScreenServices::current().showNotice(NOTICE_ACCEPTED);
        return true;
    }
    if (code == KEY_ESCAPE) {
        tradeItems().requestPcTradeConfirm(0);
        Vantrel::ImeInput::instance().setEnabled(false);
        return true;
    }
    if (code == KEY_ENTER) {
        const std::optional<int32_t> copper =
            tradeMoneyFromBoxes(boxes_[0] ? boxes_[0]->getText() : "", boxes_[1] ? boxes_[1]->getText() : "",
                                boxes_[2] ? boxes_[2]->getText() : "");
        // A sum past what one request carries is more money than anyone holds.
        if (!copper) {
            ScreenServices::current().showNotice(NOTICE_NO_MONEY);
            return true;
        }
        // A zero sum, as from three empty boxes, sends nothing, yet the key counts as handled.
        if (*copper != 0)
            tradeItems().requestPcTradePut(ItemActionManager::SOURCE_MONEY, 0, 0, *copper, 0, 0, 0);
        return true;
    }
    // Other keys go on to the base class; money_ first takes up what the boxes hold now.
    readMoneyBoxes();
    return false;
}

bool PcTradePanel::onClick(const Vantrel::Event& event, bool taken) {
    if (MessageNotifier::instance().isPending()) return taken;
    ItemActionManager& items = tradeItems();
    const int id = getActiveId();
    // With an item on the mouse, a click inside the window is a drop and is consumed whatever
    // comes of it, so it never gets to the accept, cancel and money branches below.
    if (items.isHoldingItem() && hitTest(static_cast<int>(event.args[0]), static_cast<int>(event.args[1]))) {
        const ItemPanel* inventory = MainWindow::existingPart(&MainWindow::itemPanel);
        const int heldFrom = inventory ? inventory->heldFrom() : ItemPanel::HELD_NONE;
        if (heldFrom == ItemPanel::HELD_BAG) {
            if (id >= ID_FIRST_OWN && id < ID_FIRST_OWN + ENTRIES) putHeldItem(id - ID_FIRST_OWN);
        } else if (heldFrom == ItemPanel::HELD_PART) {
            ScreenServices::current().showNotice(NOTICE_EQUIPMENT);
        }
        return true;
    }
    if (!taken) return false;
    if (id == ID_ACCEPT) {
        acceptTrade();
    } else if (id == ID_CANCEL) {
        items.requestPcTradeConfirm(0);
    } else if (id >= ID_FIRST_MONEY_BUTTON && id < ID_FIRST_MONEY_BUTTON + 3) {
        openMoneyEntry(id - ID_FIRST_MONEY_BUTTON);
    } else {
        return taken;
    }
    return true;
}

void PcTradePanel::putHeldItem(int cell) {
    // Only onto free own cells: an offered item is never stacked on or swapped.
    if (occupantsUnderHeld(cell) != 0) return;
    ItemActionManager& items = tradeItems();
    int entry = -1;
    uint8_t occupant = 0;
    const int row = cell / COLUMNS, column = cell % COLUMNS;
    if (items.placeHeldInPcTrade(row, column, entry, occupant)) return;
    const HeldItem& held = items.heldItem();
    int64_t copper = 0;
    // The request carries the own money along with the item. The sum is built in 64 bits and cut
    // to INT32_MAX: 9999 gold goes out as 2,147,483,647.
    for (int unit = 0; unit < 3; ++unit) copper += money_[OWN][unit] * TRADE_UNIT[unit];
    items.requestPcTradePut(ItemActionManager::SOURCE_BAG, tradeByte(held.slot), held.count,
                            static_cast<int32_t>(std::min<int64_t>(copper, INT32_MAX)), tradeByte(row),
                            tradeByte(column), tradeByte(entry));
}

void PcTradePanel::acceptTrade() {
    ItemActionManager& items = tradeItems();
    // Without a plan for taking in the items no confirm request is sent. Neither path touches the
    // accept mark, which changes through setAccepted.
    if (!items.planPcTradeReceipt()) {
        ScreenServices::current().showNotice(NOTICE_NO_ROOM);
        return;
    }
    items.requestPcTradeConfirm(1);
}

void PcTradePanel::openMoneyEntry(int unit) {
    // The sent flag is tested first, so its notice wins when a side has accepted as well.
    if (moneySent_) {
        ScreenServices::current().showNotice(NOTICE_MONEY_SENT);
        return;
    }
    if (anyAccepted()) {
        ScreenServices::current().showNotice(NOTICE_ACCEPTED);
        return;
    }
    if (StackCountPanel* quantity = MainWindow::existingPart(&MainWindow::stackCountPanel))
        quantity->openMoney(unit);
}

void PcTradePanel::onEscape() {
    // Esc is a key like the others here (onKey): the cancel request, not a slide out.
}
