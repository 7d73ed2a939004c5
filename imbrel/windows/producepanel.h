#pragma once
// The production window: a grid of 22 cells (4 rows of 6, the last row of 4) where up to 24
// materials taken from the bag are laid out, a produce button that looks the materials up in the
// product table and asks the server to craft, and a close button. The reply puts the product on the
// mouse and closes the window.
//
// An entry is a copy of the bag slot it came from (the bag keeps the material until the reply uses
// it up): the material dropped here goes back to its cell in the bag. An entry taken out of the grid
// rides on the mouse until a click puts it on a free place of the grid again or the window closes.
#include <array>
#include <cstdint>
#include <memory>

#include "imbrel/character/playerdata.h"
#include "imbrel/screen/gamepanel.h"

class Descriptor;
class ItemModel;
namespace Vantrel {
class GUButton;
class GUCanvas3D;
class GULabel;
}  // namespace Vantrel

// One material entry: the source bag slot's record (word, row, column, item id 0 = free, count),
// the bag slot + 1 (0 free) and the entry's place in the grid.
struct ProduceEntry {
    ItemSlot slot;
    uint8_t bagSlot;
    uint8_t gridRow;
    uint8_t gridColumn;
};

class ProducePanel : public GamePanel {
public:
    static constexpr int WIDTH = 243, HEIGHT = 288;
    static constexpr int ENTRIES = 24, ROWS = 4, COLUMNS = 6, CELLS = 22, MATERIALS = 6;
    static constexpr int CELL_X = 7, CELL_Y = 20;
    static constexpr int ID_PRODUCE = 0, ID_CLOSE = 1, ID_FIRST_CELL = 2000;
    static constexpr int16_t KIND_MATERIAL = 47;
    static constexpr int NOTICE_OFF_GRID = 717, NOTICE_NO_ENTRY = 601, NOTICE_NOT_MATERIAL = 850,
                         NOTICE_NO_PRODUCT = 851;

    ProducePanel() = default;
    // Centred on `atlas` (UI texture 8) at (660, 472).
    explicit ProducePanel(Platform::GfxTexture* atlas);
    ~ProducePanel() override;

    void createChildren() override;
    bool onEvent(Vantrel::Event* event) override;
    void draw() override;

    // Drops the material held from here, empties every entry and the grid, hides the window.
    void close();
    // The entry at (row, column): its model, its grid cells; a material held from here is let go.
    void placeEntry(int entry, int row, int column);
    void removeEntry(int entry);
    // The entry rides on the mouse.
    void holdEntry(int entry);
    void hideTooltip();
    // The count label of each entry in the grid, in its first cell; written when the entries change
    // (an entry is a copy: its count stays while it lies here).
    void showCounts();

    // A cell of the grid: rows 0 to 2 have six, row 3 four.
    static bool cellExists(int row, int column);
    // The product whose materials are the entries in the grid, in any order; 0 when none (or when
    // more than six entries lie there: no product takes them).
    int32_t findProduct() const;
    // The six bytes of the request: each entry in the grid's bag slot + 1 in entry order, 0 none.
    std::array<uint8_t, MATERIALS> requestSlots() const;
    // Each entry's bag slot + 1 (0 free), as the production reply empties them.
    const uint8_t* materialSlots() const;

    const ProduceEntry& entry(int i) const { return entries_[static_cast<size_t>(i)]; }
    uint8_t gridCell(int row, int column) const;
    bool holdingEntry() const { return holdFlag_ != 0; }
    int heldEntry() const { return holdIndex_; }
    bool hasEntryModel(int i) const {
        return i >= 0 && i < ENTRIES && models_[static_cast<size_t>(i)] != nullptr;
    }
    Vantrel::GUPoint cellPosition(int row, int column) const;
    Descriptor* tooltip() const { return tooltip_; }
    Vantrel::GULabel* countLabel(int row, int column) const;

protected:
    bool onControl(int id) override;

private:
    bool onClick(const Vantrel::Event& event, bool taken);
    // A left click on a cell with a bag material or an entry on the mouse.
    void dropMaterial(int row, int column);
    void dropHeldEntry(int row, int column);
    void produce();
    // The entry under a cell (-1 none), and the different entries under a footprint.
    int entryAt(int row, int column) const;
    bool fits(int row, int column, int width, int height) const;
    void markGrid(int entry, uint8_t value);

    std::array<ProduceEntry, ENTRIES> entries_{};
    std::array<bool, ENTRIES> placed_{};
    std::array<std::unique_ptr<ItemModel>, ENTRIES> models_;
    uint8_t grid_[ROWS][COLUMNS] = {};
    mutable std::array<uint8_t, ENTRIES> materialSlots_{};
    uint8_t holdFlag_ = 0;
    int holdIndex_ = -1;
    std::array<Vantrel::GULabel*, ROWS * COLUMNS> labels_{};
    Vantrel::GUCanvas3D* canvas_ = nullptr;
    Descriptor* tooltip_ = nullptr;
};
