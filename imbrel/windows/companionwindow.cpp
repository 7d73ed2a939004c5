/*
 * Slides a side window in and out next to the inventory and keeps the item cells such a window
 * shows. Each cell joins panel children (a button, a background, perhaps a count label) with an
 * item model. The children are placed relative to the panel but the models in screen coordinates,
 * so models have to be placed again whenever the window moves: slide notices the move and calls
 * followWindow, and CompanionCells::follow does the placing.
 */
#include "imbrel/windows/companionwindow.h"

#include <string>

#include "imbrel/character/itemmodel.h"
#include "imbrel/data/item.h"
#include "imbrel/screen/itemgrid.h"
#include "imbrel/screen/mainwindow.h"
#include "imbrel/windows/itempanel.h"
#include "vantrel/gui/vgucontrols.h"

CompanionWindow::CompanionWindow() {
    setSlide(STEP, REST_OFFSET);
}

void CompanionWindow::showInventoryClose(bool shown) {
    // The inventory may not be built yet, or may have no close button; either way there is nothing
    // to switch.
    ItemPanel* inventory = MainWindow::existingPart(&MainWindow::itemPanel);
    if (inventory && inventory->closeButton()) inventory->closeButton()->setVisible(shown);
}

void CompanionWindow::setOpen(bool open) {
    // Only opening touches the button here. On closing the window is still sliding out, and slide
    // gives the button back once it is out of sight.
    if (open) showInventoryClose(false);
    SideWindow::setOpen(open);
}

void CompanionWindow::slide() {
    const int before = x_;
    const bool wasVisible = isVisible();
    slideStep();
    if (wasVisible && !isVisible()) showInventoryClose(true);
    // A window at rest needs no new layout, unless layOutPending_ asks for one without a move.
    if (x_ == before && !layOutPending_) return;
    layOutPending_ = false;
    followWindow();
}

void CompanionWindow::draw() {
    if (!isVisible()) return;
    Vantrel::GUPanel::draw();
    drawModels();
    // The step comes last, so the panel and its models are drawn at the same position and the move
    // shows in the next frame.
    slide();
}

// ---- CompanionCells ----

CompanionCells::CompanionCells(int rows, int columns, int backgroundAlpha)
    : rows_(rows),
      columns_(columns),
      backgroundAlpha_(backgroundAlpha),
      cells_(static_cast<size_t>(rows * columns)) {}

CompanionCells::~CompanionCells() = default;

CompanionCells::CompanionCells(CompanionCells&&) noexcept = default;

// Has to run before addLabel and show for the same cell, since both work from the position stored
// here. The background stays hidden until an item is shown.
void CompanionCells::add(Vantrel::GUPanel& owner, int cell, Vantrel::GUPoint at, Platform::GfxTexture* atlas,
                         int id) {
    if (!valid(cell)) return;
    constexpr uint32_t white = 0xFFFFFFFFu;
    owner.addChild(new Vantrel::GUButton(nullptr, at.x, at.y, ItemGrid::CELL, ItemGrid::CELL, 0, 0, white),
                   id);
    Cell& c = cells_[static_cast<size_t>(cell)];
    c.at = at;
    c.background =
        new Vantrel::GUComponent(atlas, at.x + ItemGrid::BACKGROUND_INSET, at.y + ItemGrid::BACKGROUND_INSET,
                                 37, 37, ItemGrid::BACKGROUND_ATLAS_X, ItemGrid::BACKGROUND_ATLAS_Y, white);
    owner.addChild(c.background);
    c.background->setVisible(false);
}

void CompanionCells::addLabel(Vantrel::GUPanel& owner, int cell, int dx, int dy) {
    if (!valid(cell)) return;
    Cell& c = cells_[static_cast<size_t>(cell)];
    c.label = new Vantrel::GULabel(nullptr, c.at.x + dx, c.at.y + dy, 24, 24, 0, 0, 0xFFFFFFFFu);
    owner.addChild(c.label);
    c.label->setVisible(false);
}

// An unknown item or a cell off the grid gives false and leaves the cell as it was.
bool CompanionCells::show(int cell, int32_t itemId, Vantrel::GUPoint screen) {
    const ItemData* item = findItem(itemId);
    if (item == nullptr || !valid(cell)) return false;
    Cell& c = cells_[static_cast<size_t>(cell)];
    if (c.background) {
        // The background is sized anew for each item, because a cell may have held one with
        // another footprint.
        c.background->setRect(c.at.x + ItemGrid::BACKGROUND_INSET, c.at.y + ItemGrid::BACKGROUND_INSET,
                              ItemGrid::backgroundSize(item->width()),
                              ItemGrid::backgroundSize(item->height()));
        c.background->setVisible(true);
        c.background->setAlpha(backgroundAlpha_);
        c.background->updateTransform();
    }
    c.model = ItemGrid::makeModel(itemId, screen.x + c.at.x, screen.y + c.at.y);
    c.itemId = itemId;
    return true;
}

void CompanionCells::hideLabel(Cell& cell) {
    if (cell.label == nullptr) return;
    cell.label->setText("", 0);
    cell.label->setVisible(false);
    // Forgetting the count makes the next showCount write its text again; otherwise the same
    // number would match and the label would stay blank.
    cell.shownCount.reset();
}

void CompanionCells::clear(int cell) {
    if (!valid(cell)) return;
    Cell& c = cells_[static_cast<size_t>(cell)];
    c.model.reset();
    c.itemId = 0;
    if (c.background) c.background->setVisible(false);
    hideLabel(c);
}

void CompanionCells::clearAll() {
    for (int cell = 0; cell < static_cast<int>(cells_.size()); ++cell) clear(cell);
}

void CompanionCells::follow(Vantrel::GUPoint screen) {
    // The stored item id is passed along with the model, so a cell's itemId and model have to
    // change together, as in show and clear.
    for (Cell& c : cells_)
        if (c.model) ItemGrid::placeModel(*c.model, c.itemId, screen.x + c.at.x, screen.y + c.at.y);
}

void CompanionCells::markModels() {
    // Brings the backgrounds back in line with the models: visible where a cell holds one, hidden
    // elsewhere.
    for (Cell& c : cells_)
        if (c.background) c.background->setVisible(c.model != nullptr);
}

void CompanionCells::draw(int cell) const {
    if (valid(cell)) ItemGrid::drawModel(cells_[static_cast<size_t>(cell)].model.get());
}

void CompanionCells::showCount(const ItemData& item, int row, int column, int32_t count) {
    if (item.stacks()) {
        const int last =
            ItemGrid::lastFootprintCell(row, column, item.width(), item.height(), rows_, columns_);
        // A count whose cell lies past the grid has no label to go to.
        if (last < 0) return;
        Cell& c = cells_[static_cast<size_t>(last)];
        if (c.label == nullptr) return;
        // The text is set only when the number changes; after hideLabel shownCount is empty and
        // differs from any count.
        if (c.shownCount != count) {
            c.label->setText(std::to_string(count).c_str(), 0);
            c.shownCount = count;
        }
        ItemGrid::showCountLabel(*c.label);
        return;
    }
    // An item that does not stack clears the labels under its whole footprint, where an earlier
    // stack may have left a count. One cell wide and two high at row 0, column 3 of a five-column
    // grid, it clears cells 3 and 8; onGrid skips what lies past the edge.
    for (int r = row; r < row + item.height(); ++r)
        for (int col = column; col < column + item.width(); ++col)
            if (ItemGrid::onGrid(r, col, rows_, columns_))
                hideLabel(cells_[static_cast<size_t>(r * columns_ + col)]);
}
