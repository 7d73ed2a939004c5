/*
 * Shows the stored items as 3D models on a grid of cells and turns clicks there into picking up,
 * moving and depositing. ItemActionManager holds the slots, the held item and the grid of occupied
 * cells; the window keeps only its models, the slot behind each model and whether the held item
 * was picked here. A click passes from onEvent through onClick to a pick, a move or a deposit, and
 * the last two end in a request. The refresh then lays models and grid out anew from the slots, so
 * the two must change together.
 */
#include "imbrel/windows/keeppanel.h"

#include <utility>

#include "imbrel/data/item.h"
#include "imbrel/screen/hudservices.h"
#include "imbrel/screen/mainwindow.h"
#include "imbrel/screen/screenservices.h"
#include "imbrel/session/itemactions.h"
#include "imbrel/session/messagenotifier.h"
#include "imbrel/windows/descriptor.h"
#include "imbrel/windows/itempanel.h"
#include "vantrel/gui/vgucontrols.h"
#include "vantrel/runtime/vinput.h"

namespace {

constexpr uint32_t KEEP_WHITE = 0xFFFFFFFFu;
constexpr uint32_t KEEP_PICK_SOUND = 862030103;
constexpr int KEEP_LEFT = 1;
constexpr uint8_t KEEP_DEPOSIT_FROM_BAG = 1, KEEP_DEPOSIT_LOOSE = 2, KEEP_TARGET_DEPOSIT = 8;

ItemActionManager& keepItems() {
    return ItemActionManager::instance();
}

// Keeps only the low eight bits: 256 would become 0, so callers must pass 0 to 255.
uint8_t keepByte(int value) {
    return static_cast<uint8_t>(value);
}

}  // namespace

KeepPanel::KeepPanel() {
    modelSlots_.fill(-1);
}

void KeepPanel::createChildren() {
    // Without this entry no child is made, which is why drawModels and hideTooltip test their
    // pointers before use.
    if (!uiEntry(2)) return;
    Platform::GfxTexture* frame = uiAtlas(2);
    Platform::GfxTexture* atlas = uiAtlas(4);
    addChild(new Vantrel::GUComponent(atlas, 0, 85, WIDTH, 647, 317, 0, KEEP_WHITE));
    addChild(new Vantrel::GUComponent(frame, 0, 0, WIDTH, 85, 0, 647, KEEP_WHITE));
    addChild(new Vantrel::GUComponent(atlas, 140, 20, 39, 17, 248, 686, KEEP_WHITE));
    // Cell ids run on from ID_FIRST_CELL, so onClick and onHover get the cell back by subtraction.
    for (int cell = 0; cell < CELLS; ++cell) {
        cells_.add(*this, cell, cellPosition(cell), frame, ID_FIRST_CELL + cell);
        cells_.addLabel(*this, cell, 20, 26);
    }
    addChild(new Vantrel::GUButton(frame, 259, 655, 59, 77, 301, 947, 360, 947, 301, 947, KEEP_WHITE),
             ID_CLOSE);
    footprint_.create(*this);
    canvas_ = new Vantrel::GUCanvas3D(nullptr, 0, 0, 0, 0, 0, 0, KEEP_WHITE);
    addChild(canvas_);
    tooltip_ = Descriptor::addDrawnBy(*this);
    keepItems().buildStorageGrid();
    updateTransform();
}

// ---- Models ----

void KeepPanel::clearCell(int cell) {
    if (cell < 0 || cell >= CELLS) return;
    cells_.clear(cell);
    modelSlots_[cell] = -1;
}

// The slot is recorded only when the model could be shown, so a cell without a model keeps -1.
void KeepPanel::setItem3D(int32_t itemId, int cell, int slot) {
    if (cells_.show(cell, itemId, getAbsolutePosition())) modelSlots_[cell] = slot;
}

void KeepPanel::refresh() {
    for (int cell = 0; cell < CELLS; ++cell) clearCell(cell);
    ItemActionManager& items = keepItems();
    // picked_ alone is not enough: moveWithin leaves it set after sending its request, so the
    // manager must also confirm that a stored item is still held.
    const bool pickedHere = picked_ == PICKED_HERE && items.isHoldingItem() && items.liftedFromStorage();
    for (int slot = 0; slot < ItemActionManager::STORAGE_CELLS; ++slot) {
        const ItemSlot s = items.storageSlot(slot);
        if (s.itemId == 0 || (pickedHere && items.heldItem().slot == slot)) continue;
        if (!ItemGrid::onGrid(s.row, s.column, ROWS, COLUMNS)) {
            offGrid_.report("storage", slot, s.row, s.column);
            continue;
        }
        // Cells count along the rows: row 0, column 3 is cell 3, and row 1, column 0 is cell
        // COLUMNS. The model sits at the item's own row and column, whatever its size.
        setItem3D(s.itemId, s.row * COLUMNS + s.column, slot);
    }
    items.buildStorageGrid();
    // The grid holds slot plus one, with 0 for a free cell, so slot 0 is removed as 1. This must
    // follow the rebuild, which works from the slots and would otherwise leave the held item
    // blocking its old place.
    if (pickedHere) items.removeFromStorageGrid(keepByte(items.heldItem().slot + 1));
}

void KeepPanel::clearCells() {
    // A stored item on the mouse goes back to its cell first: forgotten as picked, it would still ride
    // on the mouse and go down wherever the next click lands (under the keeper's button).
    if (picked_ == PICKED_HERE) returnHeldItem(PICKED_HERE);
    pressedHere_ = false;
    // Must come after the return above, which puts a model back and rebuilds the grid.
    for (int cell = 0; cell < CELLS; ++cell) clearCell(cell);
    keepItems().clearStorageGrid();
    picked_ = PICKED_NONE;
    // The keeper's storage button empties the window even while it rests open beside the inventory.
    layOutAgain();
}

void KeepPanel::refreshCellMarks() {
    cells_.markModels();
}

void KeepPanel::followWindow() {
    // Each step of the slide, and the frame after the window was emptied, lays the stored items out
    // anew, not only moves the models there are: the storage keeper's menu empties the window and the
    // grid, and no reply comes on opening, so the items stored on an earlier visit would otherwise stay
    // invisible, could not be taken, and their places would look free to a deposit.
    refresh();
}

void KeepPanel::drawModels() {
    if (canvas_ == nullptr) return;
    canvas_->beginRender();
    for (int cell = 0; cell < CELLS; ++cell) {
        if (!cells_.hasModel(cell)) continue;
        cells_.draw(cell);
        // The count is read from the slot at each draw, so a changed count shows without a new
        // layout.
        const ItemSlot s = keepItems().storageSlot(modelSlots_[cell]);
        if (const ItemData* item = findItem(s.itemId)) cells_.showCount(*item, s.row, s.column, s.count);
    }
    canvas_->endRender();
    // Drawn after the canvas has finished, so that the models do not cover the tooltip.
    if (tooltip_) tooltip_->drawOver();
}

// ---- Holding ----

void KeepPanel::returnHeldItem(int kind) {
    ItemActionManager& items = keepItems();
    // Only an item held from the storage gets its model back, and its row and column are read
    // before the held item is cleared. Any other kind just clears the held storage item.
    if (kind == PICKED_HERE && items.isHoldingItem() && !items.isHeldFromBag()) {
        const HeldItem& held = items.heldItem();
        if (ItemGrid::onGrid(held.row, held.column, ROWS, COLUMNS))
            setItem3D(held.itemId, held.row * COLUMNS + held.column, held.slot);
        items.clearHeldStorageItem();
        items.buildStorageGrid();
    } else {
        items.clearHeldStorageItem();
    }
    picked_ = PICKED_NONE;
}

void KeepPanel::pickItem(int cell) {
    ItemActionManager& items = keepItems();
    // Any cell an item covers leads to its slot; a free cell holds 0 and gives -1.
    const int slot = items.storageCell(cell / COLUMNS, cell % COLUMNS) - 1;
    if (slot < 0) return;
    const ItemSlot s = items.storageSlot(slot);
    if (s.itemId == 0) return;
    ScreenServices::current().playSound(KEEP_PICK_SOUND);
    const uint8_t word[4] = {s.word[0], s.word[1], s.row, s.column};
    items.holdStorageItem(word, s.itemId, s.count, slot, true);
    // The clicked cell may be any part of a large item, but the model hangs on the item's own row
    // and column, so that cell is cleared.
    if (ItemGrid::onGrid(s.row, s.column, ROWS, COLUMNS)) clearCell(s.row * COLUMNS + s.column);
    items.buildStorageGrid();
    items.removeFromStorageGrid(keepByte(slot + 1));
    picked_ = PICKED_HERE;
}

// Counts the different items under the held item's footprint if it were put down at this cell. An
// unknown item gives -1, which callers treat like a place off the grid.
int KeepPanel::occupantsUnderHeld(int cell) const {
    const ItemData* item = findItem(keepItems().heldItem().itemId);
    if (item == nullptr) return -1;
    return ItemGrid::countOccupants(cell / COLUMNS, cell % COLUMNS, item->width(), item->height(), ROWS,
                                    COLUMNS, [](int r, int c) { return keepItems().storageCell(r, c); });
}

void KeepPanel::deposit(uint8_t sourceKind, int cell) {
    // A footprint past the grid's edge is no place.
    if (occupantsUnderHeld(cell) < 0) return;
    ItemActionManager& items = keepItems();
    int target = -1;
    uint8_t occupant = 0;
    const int row = cell / COLUMNS, column = cell % COLUMNS;
    // A true result ends the deposit here; otherwise target has been filled in for the request.
    if (items.placeHeldInStorage(KEEP_TARGET_DEPOSIT, row, column, target, occupant)) return;
    items.requestStorageDeposit(sourceKind, keepByte(items.heldItem().slot), keepByte(target), keepByte(row),
                                keepByte(column));
}

void KeepPanel::moveWithin(int cell) {
    const int occupants = occupantsUnderHeld(cell);
    // One item under the footprint is still accepted, two or more are refused.
    if (occupants < 0 || occupants >= 2) return;
    ItemActionManager& items = keepItems();
    // Copied, so the request below still names the old slot, row and column whatever the placing
    // does to the held item.
    const HeldItem held = items.heldItem();
    const int row = cell / COLUMNS, column = cell % COLUMNS;
    // Putting the item down where it came from needs no request; it is simply returned.
    if (row == held.row && column == held.column && !items.isHeldFromBag()) {
        returnHeldItem(PICKED_HERE);
        return;
    }
    int target = -1;
    uint8_t occupant = 0;
    if (items.placeHeldInStorage(ItemActionManager::SOURCE_STORAGE, row, column, target, occupant)) return;
    items.requestStorageMove(keepByte(held.slot), held.row, held.column, keepByte(target), keepByte(row),
                             keepByte(column));
}

// ---- Closing ----

void KeepPanel::close() {
    setOpen(false);
    if (ItemPanel* inventory = MainWindow::existingPart(&MainWindow::itemPanel)) {
        inventory->refreshEquipment();
        inventory->refreshBag();
    }
    returnHeldItem(picked_ == PICKED_HERE ? PICKED_HERE : PICKED_NONE);
}

// The close button comes here too, so neither way closes the window while an item is held.
void KeepPanel::onEscape() {
    if (keepItems().isHoldingItem()) {
        ScreenServices::current().showNotice(NOTICE_ITEM_HELD);
        return;
    }
    close();
}

void KeepPanel::hideTooltip() {
    if (tooltip_) tooltip_->setShown(false);
    footprint_.hide();
}

// ---- Events ----

bool KeepPanel::onEvent(Vantrel::Event* event) {
    const bool taken = CompanionWindow::onEvent(event);
    // A click counts only when its button went down here: the keeper's storage button opens this
    // window on the way down, and the click that follows lands on whatever cell lies under it.
    if (event != nullptr && event->type == Vantrel::EVENT_MOUSE_DOWN) pressedHere_ = isVisible() && taken;
    // The exchange stands last so that only a left click taken by the visible window uses up the
    // press. A click then dropped for a pending message has used it up as well.
    if (event == nullptr || !isVisible() || event->type != Vantrel::EVENT_MOUSE_CLICK ||
        event->args[2] != KEEP_LEFT || !taken || !std::exchange(pressedHere_, false))
        return taken;
    if (MessageNotifier::instance().isPending() || HudServices::current().visible(InGameWindow::ERROR))
        return taken;
    return onClick(getActiveId()) || taken;
}

bool KeepPanel::onClick(int id) {
    if (id == ID_CLOSE) {
        onEscape();
        return true;
    }
    const int cell = id - ID_FIRST_CELL;
    if (cell < 0 || cell >= CELLS) return false;
    ItemActionManager& items = keepItems();
    if (!items.isHoldingItem()) {
        pickItem(cell);
        return true;
    }
    // Asked before the inventory is consulted, since a stored item moves within the grid and is
    // not a deposit.
    if (items.liftedFromStorage()) {
        moveWithin(cell);
        return true;
    }
    const ItemPanel* inventory = MainWindow::existingPart(&MainWindow::itemPanel);
    const int heldFrom = inventory ? inventory->heldFrom() : ItemPanel::HELD_NONE;
    if (heldFrom == ItemPanel::HELD_BAG)
        deposit(KEEP_DEPOSIT_FROM_BAG, cell);
    else if (heldFrom == ItemPanel::HELD_PART)
        ScreenServices::current().showNotice(NOTICE_EQUIPMENT);
    else if (items.isHeldFromBag())
        deposit(KEEP_DEPOSIT_LOOSE, cell);
    return true;
}

void KeepPanel::onHover(int id) {
    const int cell = id - ID_FIRST_CELL;
    ItemActionManager& items = keepItems();
    // Outside the cells, or over a free one, the slot is -1 and the tooltip is hidden.
    const int slot = cell >= 0 && cell < CELLS ? items.storageCell(cell / COLUMNS, cell % COLUMNS) - 1 : -1;
    const ItemSlot s = slot >= 0 ? items.storageSlot(slot) : ItemSlot{};
    if (tooltip_ && s.itemId != 0)
        tooltip_->showItem(Descriptor::STORAGE, s.itemId, cell, cellPosition(cell));
    else if (tooltip_)
        tooltip_->setShown(false);
    if (items.isHoldingItem())
        onHoverCell(cell >= 0 && cell < CELLS ? cell : -1);
    else
        footprint_.hide();
}

void KeepPanel::onHoverCell(int cell) {
    const ItemData* item = findItem(keepItems().heldItem().itemId);
    if (cell < 0 || item == nullptr) {
        footprint_.hide();
        return;
    }
    const Vantrel::GUPoint at = cellPosition(cell);
    // The count of items underneath chooses the mark, so the player sees before clicking how the
    // place would be judged.
    footprint_.show(ItemGrid::footprintFor(occupantsUnderHeld(cell)), at.x, at.y, item->width(),
                    item->height());
}
