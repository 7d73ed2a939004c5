#pragma once
// The quest item window: the items the current steps of the held quests count, with their counts, as
// item models in a grid of 5 rows of 6 cells. It only shows: the journal rebuilds its entries from the
// player's quest progress, and a click on a cell changes nothing. Entry e stands in cell (e / 6, e % 6);
// the item rules keep the cells' occupancy from the entries (ItemServices::questItems).
#include <array>
#include <cstdint>
#include <memory>

#include "imbrel/character/playerdata.h"
#include "imbrel/screen/gamepanel.h"
#include "imbrel/screen/itemgrid.h"

class Descriptor;
class ItemModel;
namespace Vantrel {
class GUCanvas3D;
class GULabel;
}  // namespace Vantrel

class QuestItemKeepPanel : public GamePanel {
public:
    static constexpr int WIDTH = 243, HEIGHT = 288;
    static constexpr int ROWS = 5, COLUMNS = 6, ENTRIES = ROWS * COLUMNS;
    static constexpr int CELL_X = 7, CELL_Y = 44;
    static constexpr int ID_FIRST_CELL = 1000, ID_CLOSE = 1031;

    // Centred on `atlas` (UI texture 8) at (660, 472).
    explicit QuestItemKeepPanel(Platform::GfxTexture* atlas);
    ~QuestItemKeepPanel() override;
    void createChildren() override;
    bool onEvent(Vantrel::Event* event) override;
    void draw() override;

    // Every entry, model, frame and count label emptied; the item rules' grid too.
    void clear();
    // The entries with an item get a model and a frame; the item rules' grid is built again.
    void rebuild();
    // The journal's writes: the entry holding the item takes the count, else the first empty one.
    void setCount(int32_t itemId, int32_t count);

    ItemSlot* entries() { return entries_.data(); }
    const ItemSlot& entry(int e) const { return entries_[static_cast<size_t>(e)]; }
    bool hasModel(int e) const { return models_[static_cast<size_t>(e)] != nullptr; }
    Vantrel::GUComponent* frame(int e) const { return frames_[static_cast<size_t>(e)]; }
    Vantrel::GULabel* countLabel(int cell) const { return labels_[static_cast<size_t>(cell)]; }
    Vantrel::GUPoint cellPosition(int row, int column) const;
    Descriptor* tooltip() const { return tooltip_; }

protected:
    bool onControl(int id) override;

private:
    // The count labels of the entries, written by rebuild after the journal's setCount calls; never
    // each frame.
    void writeCounts();

    std::array<ItemSlot, ENTRIES> entries_{};
    std::array<std::unique_ptr<ItemModel>, ENTRIES> models_;
    std::array<Vantrel::GUComponent*, ENTRIES> frames_{};
    std::array<Vantrel::GULabel*, ENTRIES> labels_{};
    Vantrel::GUCanvas3D* canvas_ = nullptr;
    Descriptor* tooltip_ = nullptr;
    ItemGrid::OffGridLog offGrid_;
};
