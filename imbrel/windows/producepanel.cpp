/*
 * Lets the player lay bag materials out on a grid, finds the product they make and sends the
 * request for it. A material passes from the bag through dropMaterial into entries_, and
 * placeEntry gives it a model, grid marks and a count label. entries_, placed_ and grid_ describe
 * the same layout and must change together; holdFlag_ and holdIndex_ name an entry lifted onto the
 * mouse. Entries are copies of bag slots, so close can throw the layout away without giving
 * anything back.
 */
#include "imbrel/windows/producepanel.h"

#include <algorithm>
#include <string>
#include <vector>

#include "imbrel/character/itemmodel.h"
#include "imbrel/data/item.h"
#include "imbrel/data/product.h"
#include "imbrel/data/recordbytes.h"
#include "imbrel/screen/itemgrid.h"
#include "imbrel/screen/mainwindow.h"
#include "imbrel/screen/screenservices.h"
#include "imbrel/session/itemactions.h"
#include "imbrel/session/messagenotifier.h"
#include "imbrel/windows/descriptor.h"
#include "imbrel/windows/itempanel.h"
#include "vantrel/gui/vgucontrols.h"
#include "vantrel/runtime/vinput.h"

namespace {

constexpr uint32_t PRODUCE_WHITE = 0xFFFFFFFFu;
constexpr int PRODUCE_LEFT = 1, PRODUCE_RIGHT = 2;

ItemActionManager& produceItems() {
    return ItemActionManager::instance();
}

void produceNotice(int code) {
    ScreenServices::current().showNotice(code);
}

}  // namespace

ProducePanel::ProducePanel(Platform::GfxTexture* atlas)
    : GamePanel(atlas, centerX(WIDTH), centerY(HEIGHT), WIDTH, HEIGHT, 660, 472, false) {}

ProducePanel::~ProducePanel() = default;

// The last row has just four cells, columns 0 to 3. Index arithmetic alone would accept the
// missing ones, so code that walks the grid asks here first.
bool ProducePanel::cellExists(int row, int column) {
    if (row < 0 || column < 0 || row >= ROWS || column >= COLUMNS) return false;
    return row < ROWS - 1 || column < 4;
}

Vantrel::GUPoint ProducePanel::cellPosition(int row, int column) const {
    return {CELL_X + ItemGrid::CELL * column, CELL_Y + ItemGrid::CELL * row};
}

// Null for a cell that does not exist, so showCounts can pass an entry's place without checking
// it.
Vantrel::GULabel* ProducePanel::countLabel(int row, int column) const {
    return cellExists(row, column) ? labels_[static_cast<size_t>(row * COLUMNS + column)] : nullptr;
}

// A missing cell reads as 0, the same as a free one. Whoever looks for room has to ask fits as
// well.
uint8_t ProducePanel::gridCell(int row, int column) const {
    return cellExists(row, column) ? grid_[row][column] : 0;
}

void ProducePanel::createChildren() {
    // When uiEntry gives nothing, the panel stays without controls; draw, hideTooltip and
    // showCounts test their pointers.
    if (!uiEntry(8)) return;
    Platform::GfxTexture* atlas = uiAtlas(8);
    for (int row = 0; row < ROWS; ++row)
        for (int column = 0; column < COLUMNS; ++column) {
            if (!cellExists(row, column)) continue;
            const Vantrel::GUPoint at = cellPosition(row, column);
            // Button and label share this id, from which onClick and onEvent work out row and
            // column again. Missing cells leave gaps in the numbering, so that the division by
            // COLUMNS stays right.
            const int id = ID_FIRST_CELL + row * COLUMNS + column;
            addChild(new Vantrel::GUButton(nullptr, at.x, at.y, ItemGrid::CELL, ItemGrid::CELL, 0, 0,
                                           PRODUCE_WHITE),
                     id);
            auto* label = new Vantrel::GULabel(nullptr, at.x, at.y + 8, 24, 24, 0, 0, PRODUCE_WHITE);
            addChild(label, id);
            label->setVisible(false);
            labels_[static_cast<size_t>(row * COLUMNS + column)] = label;
        }
    addChild(new Vantrel::GUButton(atlas, width_ / 2 - 120, height_ - 60, 113, 40, 660, 984, 660, 984, 187,
                                   956, PRODUCE_WHITE),
             ID_PRODUCE);
    addChild(new Vantrel::GUButton(atlas, width_ / 2 + 7, height_ - 60, 113, 40, 773, 984, 773, 984, 886, 984,
                                   PRODUCE_WHITE),
             ID_CLOSE);
    canvas_ = new Vantrel::GUCanvas3D(nullptr, 0, 0, 0, 0, 0, 0, PRODUCE_WHITE);
    addChild(canvas_);
    tooltip_ = Descriptor::addDrawnBy(*this);
    updateTransform();
}

// ---- Entries ----

int ProducePanel::entryAt(int row, int column) const {
    // Grid values are the entry index plus one: 3 means entry 2, and 0 becomes -1 for no entry.
    const uint8_t v = gridCell(row, column);
    return v == 0 ? -1 : v - 1;
}

// Tells whether the cells exist, not whether they are free. An item two wide and one high fits the
// last row at column 2 but not at column 3. A width or height of 0 fails at the end, since the
// loops would find nothing wrong with it.
bool ProducePanel::fits(int row, int column, int width, int height) const {
    for (int r = row; r < row + height; ++r)
        for (int c = column; c < column + width; ++c)
            if (!cellExists(r, c)) return false;
    return width > 0 && height > 0;
}

// Works in two ways. Value 0 searches the whole grid for this entry's mark, so it needs neither
// the item's size nor its place. Another value is written over the footprint at the entry's row
// and column, where an entry without item data counts as one cell.
void ProducePanel::markGrid(int entry, uint8_t value) {
    if (value == 0) {
        for (auto& row : grid_)
            for (uint8_t& cell : row)
                if (cell == entry + 1) cell = 0;
        return;
    }
    const ProduceEntry& e = entries_[static_cast<size_t>(entry)];
    const ItemData* item = findItem(e.slot.itemId);
    const int width = item ? item->width() : 1, height = item ? item->height() : 1;
    for (int r = e.gridRow; r < e.gridRow + height; ++r)
        for (int c = e.gridColumn; c < e.gridColumn + width; ++c)
            if (cellExists(r, c)) grid_[r][c] = value;
}

// The caller must have filled in the entry's slot and checked the room, since marks already in the
// cells are overwritten. Row and column are stored first because markGrid and showCounts read
// them.
void ProducePanel::placeEntry(int entry, int row, int column) {
    if (entry < 0 || entry >= ENTRIES) return;
    ProduceEntry& e = entries_[static_cast<size_t>(entry)];
    e.gridRow = static_cast<uint8_t>(row);
    e.gridColumn = static_cast<uint8_t>(column);
    const Vantrel::GUPoint screen = getAbsolutePosition(), at = cellPosition(row, column);
    // Models sit at screen coordinates, hence the panel's own position is added to the cell's.
    models_[static_cast<size_t>(entry)] =
        ItemGrid::makeModel(e.slot.itemId, screen.x + at.x, screen.y + at.y);
    placed_[static_cast<size_t>(entry)] = true;
    markGrid(entry, static_cast<uint8_t>(entry + 1));
    showCounts();
    // The material on the mouse is let go: an entry of this window, or the bag's item, which the
    // entry only copies and which goes back to its cell.
    if (holdFlag_ != 0 && holdIndex_ == entry) {
        holdFlag_ = 0;
        holdIndex_ = -1;
        produceItems().clearHeldBagItem();
    } else if (ItemPanel* inventory = MainWindow::existingPart(&MainWindow::itemPanel);
               inventory && inventory->heldFrom() == ItemPanel::HELD_BAG) {
        inventory->returnHeldItem(1);
    }
}

// Frees the entry for good: a blank entry has bag slot 0, which is what dropMaterial looks for.
// showCounts comes last, as it skips entries that are no longer placed.
void ProducePanel::removeEntry(int entry) {
    if (entry < 0 || entry >= ENTRIES) return;
    models_[static_cast<size_t>(entry)].reset();
    markGrid(entry, 0);
    entries_[static_cast<size_t>(entry)] = ProduceEntry{};
    placed_[static_cast<size_t>(entry)] = false;
    showCounts();
}

// Takes the entry off the grid but keeps its data, so dropHeldEntry can put it down again and
// materialSlots still reports its bag slot.
void ProducePanel::holdEntry(int entry) {
    if (entry < 0 || entry >= ENTRIES) return;
    models_[static_cast<size_t>(entry)].reset();
    markGrid(entry, 0);
    placed_[static_cast<size_t>(entry)] = false;
    showCounts();
    const ProduceEntry& e = entries_[static_cast<size_t>(entry)];
    const uint8_t word[4] = {e.slot.word[0], e.slot.word[1], e.slot.row, e.slot.column};
    // bagSlot is stored plus one, so a stored 8 is handed over as slot 7.
    produceItems().holdBagItem(word, e.slot.itemId, e.slot.count, e.bagSlot - 1, false);
    holdFlag_ = 1;
    holdIndex_ = entry;
}

void ProducePanel::close() {
    // The mouse is cleared while holdFlag_ still tells that the held item is an entry of this
    // panel. With the flag at 0, whatever else is held stays on the mouse.
    if (holdFlag_ != 0) produceItems().clearHeldBagItem();
    holdFlag_ = 0;
    holdIndex_ = -1;
    for (auto& model : models_) model.reset();
    entries_.fill(ProduceEntry{});
    placed_.fill(false);
    for (auto& row : grid_) std::fill(std::begin(row), std::end(row), 0);
    showCounts();
    hideTooltip();
    setVisible(false);
}

// Rebuilds the labels from nothing, as an entry that moved would otherwise leave its number
// behind. An entry's label is the one at its top-left cell, and it is shown just for items that
// stack.
void ProducePanel::showCounts() {
    for (Vantrel::GULabel* label : labels_)
        if (label && label->isVisible()) label->setVisible(false);
    for (int i = 0; i < ENTRIES; ++i) {
        if (!placed_[static_cast<size_t>(i)]) continue;
        const ProduceEntry& e = entries_[static_cast<size_t>(i)];
        Vantrel::GULabel* label = countLabel(e.gridRow, e.gridColumn);
        if (label == nullptr) continue;
        const ItemData* item = findItem(e.slot.itemId);
        if (item && item->stacks()) {
            label->setText(std::to_string(e.slot.count).c_str(), 0);
            ItemGrid::showCountLabel(*label);
        } else {
            label->setText("", 0);
        }
    }
}

void ProducePanel::hideTooltip() {
    if (tooltip_) tooltip_->setShown(false);
}

// Holds one byte per entry, by entry index, with 0 for an empty one; an entry on the mouse is
// included. The result points into a member buffer that the next call overwrites.
const uint8_t* ProducePanel::materialSlots() const {
    for (int i = 0; i < ENTRIES; ++i)
        materialSlots_[static_cast<size_t>(i)] = entries_[static_cast<size_t>(i)].bagSlot;
    return materialSlots_.data();
}

// ---- The product ----

// The laid-out materials are compared with a product's whole list.
static_assert(Product::MAX_MATERIALS == static_cast<size_t>(ProducePanel::MATERIALS));

// Gives the id of a product whose materials equal the placed ones, or 0. Both lists are sorted, so
// the place on the grid does not matter. With 30 and 10 laid out and a product asking for 10, 30
// and otherwise zeros, both become zeros followed by 10 and 30. One material too many or too few
// makes the lists differ; stack counts play no part.
int32_t ProducePanel::findProduct() const {
    std::vector<int32_t> materials;
    for (int i = 0; i < ENTRIES; ++i)
        if (placed_[static_cast<size_t>(i)] && entries_[static_cast<size_t>(i)].slot.itemId != 0)
            materials.push_back(entries_[static_cast<size_t>(i)].slot.itemId);
    // More materials than a product can list match nothing. Without this test the resize below
    // would cut the list short and could find a false match.
    if (materials.size() > static_cast<size_t>(MATERIALS)) return 0;
    materials.resize(MATERIALS, 0);
    std::sort(materials.begin(), materials.end());
    int32_t found = 0;
    forEachProduct([&](const Product& p) {
        std::array<int32_t, Product::MAX_MATERIALS> wanted = p.materials;
        std::sort(wanted.begin(), wanted.end());
        if (std::equal(wanted.begin(), wanted.end(), materials.begin())) found = p.id;
        return found == 0;
    });
    return found;
}

// Packed to the front with zeros behind, unlike materialSlots. With entries 0 and 2 placed from
// bag slots 4 and 9, the result starts 5, 10, 0.
std::array<uint8_t, ProducePanel::MATERIALS> ProducePanel::requestSlots() const {
    std::array<uint8_t, MATERIALS> slots{};
    size_t n = 0;
    for (int i = 0; i < ENTRIES && n < slots.size(); ++i)
        if (placed_[static_cast<size_t>(i)] && entries_[static_cast<size_t>(i)].bagSlot != 0)
            slots[n++] = entries_[static_cast<size_t>(i)].bagSlot;
    return slots;
}

void ProducePanel::produce() {
    const int32_t product = findProduct();
    if (product == 0) {
        produceNotice(NOTICE_NO_PRODUCT);
        return;
    }
    const std::array<uint8_t, MATERIALS> slots = requestSlots();
    // The record holds the one-based bag slots from byte 0 and the product id in the four bytes
    // from 8. The layout on the panel is not cleared here.
    uint8_t record[12] = {};
    std::copy(slots.begin(), slots.end(), record);
    RecordBytes::putI32(record, 8, product);
    produceItems().requestProduce(record);
}

// ---- Events ----

void ProducePanel::dropMaterial(int row, int column) {
    // The tests for room, a free entry, the kind, a repeated slot and overlap come before the
    // first change to the layout, so a refused drop leaves the entries as they were.
    ItemActionManager& items = produceItems();
    const HeldItem held = items.heldItem();
    const ItemData* item = findItem(held.itemId);
    if (item == nullptr) return;
    if (!fits(row, column, item->width(), item->height())) {
        produceNotice(NOTICE_OFF_GRID);
        return;
    }
    int free = -1;
    // An entry is in use as soon as its bag slot is nonzero, whether it is placed or on the mouse,
    // so placed_ would be the wrong thing to ask.
    for (int i = 0; i < ENTRIES && free < 0; ++i)
        if (entries_[static_cast<size_t>(i)].bagSlot == 0) free = i;
    if (free < 0) {
        produceNotice(NOTICE_NO_ENTRY);
        return;
    }
    if (item->type() != KIND_MATERIAL) {
        produceNotice(NOTICE_NOT_MATERIAL);
        return;
    }
    ItemPanel* inventory = MainWindow::existingPart(&MainWindow::itemPanel);
    // A bag slot laid out here already: the second copy would be used up twice.
    for (const ProduceEntry& e : entries_)
        if (e.bagSlot == held.slot + 1) {
            if (inventory) inventory->returnHeldItem(1);
            return;
        }
    // Collects the entries under the footprint, each one once, although a large entry may cover
    // several of these cells.
    std::vector<int> under;
    for (int r = row; r < row + item->height(); ++r)
        for (int c = column; c < column + item->width(); ++c)
            if (const int e = entryAt(r, c);
                e >= 0 && std::find(under.begin(), under.end(), e) == under.end())
                under.push_back(e);
    // One entry can be swapped onto the mouse; with two or more there is no place for the rest, so
    // the drop does nothing.
    if (under.size() > 1) return;
    ProduceEntry& e = entries_[static_cast<size_t>(free)];
    e.slot = items.inventorySlot(held.slot);
    // The added one keeps bag slot 0 apart from an empty entry.
    e.bagSlot = static_cast<uint8_t>(held.slot + 1);
    if (!under.empty()) {
        models_[static_cast<size_t>(under[0])].reset();
        markGrid(under[0], 0);
        placed_[static_cast<size_t>(under[0])] = false;
    }
    // The order matters: placeEntry returns the bag's item to its cell, which frees the mouse for
    // the old entry that holdEntry then lifts.
    placeEntry(free, row, column);
    if (!under.empty()) holdEntry(under[0]);
}

// Needs a valid holdIndex_, which onClick ensures by testing holdFlag_ first. Unlike dropMaterial
// it does not swap: over an occupied cell the entry simply stays on the mouse.
void ProducePanel::dropHeldEntry(int row, int column) {
    const ProduceEntry& e = entries_[static_cast<size_t>(holdIndex_)];
    const ItemData* item = findItem(e.slot.itemId);
    const int width = item ? item->width() : 1, height = item ? item->height() : 1;
    if (!fits(row, column, width, height)) {
        produceNotice(NOTICE_OFF_GRID);
        return;
    }
    for (int r = row; r < row + height; ++r)
        for (int c = column; c < column + width; ++c)
            if (entryAt(r, c) >= 0) return;
    placeEntry(holdIndex_, row, column);
}

bool ProducePanel::onControl(int id) {
    if (id == ID_PRODUCE) {
        // An entry on the mouse is no material of the request.
        if (holdFlag_ == 0) produce();
        return true;
    }
    if (id == ID_CLOSE) {
        close();
        return true;
    }
    return false;
}

bool ProducePanel::onClick(const Vantrel::Event& event, bool taken) {
    if (MessageNotifier::instance().isPending()) return taken;
    ItemActionManager& items = produceItems();
    const int id = getActiveId(), button = static_cast<int>(event.args[2]);
    const bool onCell = id >= ID_FIRST_CELL && id < ID_FIRST_CELL + ROWS * COLUMNS;
    // Row and column mean something for a cell id alone, so the code below uses them after onCell
    // is known to be true.
    const int row = (id - ID_FIRST_CELL) / COLUMNS, column = (id - ID_FIRST_CELL) % COLUMNS;
    if (button == PRODUCE_LEFT) {
        if (!onCell) {
            if (!taken || id == -1) return taken;
            return onControl(id) || taken;
        }
        // An entry lifted from this panel is dealt with before any bag item, because dropMaterial
        // is for items not yet laid out.
        if (holdFlag_ != 0) {
            dropHeldEntry(row, column);
            return true;
        }
        const ItemPanel* inventory = MainWindow::existingPart(&MainWindow::itemPanel);
        const Vantrel::MouseState& mouse = Vantrel::MouseState::instance();
        // dropMaterial reads the inventory at the held slot number, so an item held from elsewhere
        // must not get that far.
        if (items.isHoldingItem() && inventory && inventory->heldFrom() == ItemPanel::HELD_BAG &&
            hitTest(mouse.x(), mouse.y())) {
            dropMaterial(row, column);
            return true;
        }
        return taken;
    }
    if (button == PRODUCE_RIGHT && onCell) {
        const int entry = entryAt(row, column);
        if (entry < 0 || !items.isHoldingItem()) return taken;
        const ItemData* held = findItem(items.heldItem().itemId);
        if (held == nullptr || held->type() != KIND_MATERIAL)
            produceNotice(NOTICE_NOT_MATERIAL);
        else
            removeEntry(entry);
        return true;
    }
    return taken;
}

bool ProducePanel::onEvent(Vantrel::Event* event) {
    // The base class sees the event first, and its answer is passed on unless Esc or a click is
    // used here.
    const bool taken = Vantrel::GUPanel::onEvent(event);
    if (!event || !isVisible()) return taken;
    switch (event->type) {
        case Vantrel::EVENT_KEY_UP:
            if (event->args[0] != KEY_ESCAPE) return taken;
            close();
            return true;
        case Vantrel::EVENT_MOUSE_MOVE: {
            const int id = getActiveId();
            const int row = (id - ID_FIRST_CELL) / COLUMNS, column = (id - ID_FIRST_CELL) % COLUMNS;
            // An id past the grid gives a row that does not exist, which entryAt turns into -1, so
            // no upper bound is needed.
            const int entry = id >= ID_FIRST_CELL ? entryAt(row, column) : -1;
            if (entry >= 0 && tooltip_)
                tooltip_->showItem(Descriptor::PRODUCE, entries_[static_cast<size_t>(entry)].slot.itemId,
                                   row * COLUMNS + column, cellPosition(row, column));
            else
                hideTooltip();
            return taken;
        }
        case Vantrel::EVENT_MOUSE_CLICK:
            return onClick(*event, taken);
        default:
            return taken;
    }
}

void ProducePanel::draw() {
    if (!isVisible()) return;
    Vantrel::GUPanel::draw();
    if (canvas_) {
        canvas_->beginRender();
        // A lifted entry is skipped: placed_ is false for it and its model has been released.
        for (int i = 0; i < ENTRIES; ++i)
            if (placed_[static_cast<size_t>(i)]) ItemGrid::drawModel(models_[static_cast<size_t>(i)].get());
        canvas_->endRender();
    }
    // Comes last, so that the tooltip covers the models.
    if (tooltip_) tooltip_->drawOver();
}
