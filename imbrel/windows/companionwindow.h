#pragma once
// The windows that dock to the left of the inventory (shop, storage, player trade, stall): 318 x 732,
// sliding 40 pixels a frame to screen width - 636. While one is open the inventory's close button
// (68) is hidden, since the companion's own close button lies where it would be; once the companion
// has slid out and hidden, the button comes back. Their 3D models sit at screen positions: every
// frame the window moves, `followWindow` places them again, and so does the first frame after
// `layOutAgain` (a window emptied while it rests would otherwise stay empty).
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "imbrel/screen/gamepanel.h"

class ItemData;
class ItemModel;
namespace Vantrel {
class GULabel;
}

class CompanionWindow : public SideWindow {
public:
    static constexpr int STEP = 40, REST_OFFSET = 636;
    static constexpr int NOTICE_ITEM_HELD = 401;

    CompanionWindow();

    void setOpen(bool open) override;
    void draw() override;

protected:
    // One frame of the slide, the models following; the inventory's close button back once hidden.
    virtual void slide();
    virtual void followWindow() = 0;
    // The next frame lays the window out whether it moves or not.
    void layOutAgain() { layOutPending_ = true; }
    // The panel and its children, then the window's own models (called between them while visible).
    virtual void drawModels() = 0;
    static void showInventoryClose(bool shown);

private:
    bool layOutPending_ = false;
};

// One item grid of a docked window: per cell its button, the item background, the count label
// (on grids that show counts) and the 3D model of the item whose top-left cell it is. The window
// adds the widgets in its own drawing order; the grid makes, moves, draws and clears the models.
class CompanionCells {
public:
    // `backgroundAlpha` is how opaque an item's background is drawn (the shop's are faint).
    CompanionCells(int rows, int columns, int backgroundAlpha = 255);
    ~CompanionCells();
    CompanionCells(CompanionCells&&) noexcept;

    // The cell's button (control `id`) and its hidden item background at `at` in `owner`.
    void add(Vantrel::GUPanel& owner, int cell, Vantrel::GUPoint at, Platform::GfxTexture* atlas, int id);
    // The cell's hidden count label, (dx, dy) from its place.
    void addLabel(Vantrel::GUPanel& owner, int cell, int dx, int dy);

    // The item's model at the cell, `screen` the window's corner on the screen; its background sized
    // to the item's footprint. False (the cell as it was) for an item without a record.
    bool show(int cell, int32_t itemId, Vantrel::GUPoint screen);
    // No model, background or count at the cell.
    void clear(int cell);
    void clearAll();
    // Every model placed again for the window's corner at `screen`.
    void follow(Vantrel::GUPoint screen);
    // The backgrounds shown exactly under the cells that hold a model.
    void markModels();
    void draw(int cell) const;
    // A stackable item's count on its footprint's last cell (none when that cell is off the grid);
    // any other item clears the labels its footprint covers.
    void showCount(const ItemData& item, int row, int column, int32_t count);

    bool hasModel(int cell) const {
        return valid(cell) && cells_[static_cast<size_t>(cell)].model != nullptr;
    }
    Vantrel::GULabel* label(int cell) const {
        return valid(cell) ? cells_[static_cast<size_t>(cell)].label : nullptr;
    }

private:
    struct Cell {
        Vantrel::GUPoint at{};
        Vantrel::GUComponent* background = nullptr;
        Vantrel::GULabel* label = nullptr;
        std::unique_ptr<ItemModel> model;
        int32_t itemId = 0;
        // The count the label was last given: a label is not written again every frame.
        std::optional<int32_t> shownCount;
    };
    bool valid(int cell) const { return cell >= 0 && cell < static_cast<int>(cells_.size()); }
    void hideLabel(Cell& cell);

    int rows_, columns_, backgroundAlpha_;
    std::vector<Cell> cells_;
};
