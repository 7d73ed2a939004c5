#pragma once
// The storage: the player's 60 storage slots on 10 rows of 6 cells, each item a 3D model as in the
// inventory. Opened with the inventory from the storage keeper's menu, docked to its left; an item
// moves between storage and bag (deposit, withdraw) and within storage through the item rules, which
// answer by refreshing this window. Withdrawing is a drop on the inventory's bag.
//
// Storage places are server bytes: a slot whose top-left cell lies off the 10 x 6 grid gets no model
// and no label (one log line), and a count whose cell lies past the grid is not shown.
#include <array>
#include <cstdint>

#include "imbrel/screen/itemgrid.h"
#include "imbrel/windows/companionwindow.h"

class Descriptor;
namespace Vantrel {
class GUCanvas3D;
class GULabel;
}  // namespace Vantrel

class KeepPanel : public CompanionWindow {
public:
    static constexpr int ROWS = 10, COLUMNS = 6, CELLS = ROWS * COLUMNS;
    static constexpr int CELL_X = 45, CELL_Y = 162;
    static constexpr int ID_FIRST_CELL = 200, ID_CLOSE = 260;
    static constexpr int PICKED_HERE = 9, PICKED_NONE = -1;
    static constexpr int NOTICE_EQUIPMENT = 725;

    KeepPanel();

    void createChildren() override;
    bool onEvent(Vantrel::Event* event) override;

    // ---- What the replies, the storage keeper's menu and the screen's set-up call ----
    // Every storage slot's model at its place, the item rules' storage grid rebuilt.
    void refresh();
    // No models, no storage grid, nothing picked.
    void clearCells();
    void refreshCellMarks();
    // Kind 9: the item picked here back in its cell; any kind: the held storage item dropped.
    void returnHeldItem(int kind);
    // A reply answered the item picked here: nothing is picked any more.
    void clearPickedCell() { picked_ = PICKED_NONE; }
    void close();
    void hideTooltip();

    // ---- State ----
    int picked() const { return picked_; }
    bool hasCellModel(int cell) const { return cells_.hasModel(cell); }
    Vantrel::GULabel* countLabel(int cell) const { return cells_.label(cell); }
    const ItemGrid::FootprintMarks& footprint() const { return footprint_; }
    Descriptor* tooltip() const { return tooltip_; }
    static Vantrel::GUPoint cellPosition(int cell) {
        return {CELL_X + ItemGrid::CELL * (cell % COLUMNS), CELL_Y + ItemGrid::CELL * (cell / COLUMNS)};
    }

protected:
    void onEscape() override;
    void onHover(int id) override;
    void followWindow() override;
    void drawModels() override;

private:
    bool onClick(int id);
    void deposit(uint8_t sourceKind, int cell);
    void moveWithin(int cell);
    void pickItem(int cell);
    void onHoverCell(int cell);
    int occupantsUnderHeld(int cell) const;
    void clearCell(int cell);
    void setItem3D(int32_t itemId, int cell, int slot);

    int picked_ = PICKED_NONE;
    bool pressedHere_ = false;
    CompanionCells cells_{ROWS, COLUMNS};
    // The storage slot whose model a cell holds, -1 for none.
    std::array<int, CELLS> modelSlots_{};
    Vantrel::GUCanvas3D* canvas_ = nullptr;
    Descriptor* tooltip_ = nullptr;
    ItemGrid::FootprintMarks footprint_;
    ItemGrid::OffGridLog offGrid_;
};
