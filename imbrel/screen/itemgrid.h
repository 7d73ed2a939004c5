#pragma once
// What every item window shares: 38-pixel cells, the item background under a model, the 3D item
// models placed from their display records, the count label in a footprint's last cell, and the
// footprint drawn in green, blue or red over a grid while an item is held.
//
// Places come from server bytes (a slot's row and column, a stall or trade entry's cell): a window
// asks `onGrid` before it makes a model or a label for a place, and skips (with one log line through
// OffGridLog) a place whose top-left cell lies off its grid or page.
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <tuple>

#include "vantrel/gui/vgucomponent.h"

class Actor;
class ExtraItemData;
class ItemData;
class ItemModel;
namespace Vantrel {
class GUPanel;
class GUCanvas3D;
}  // namespace Vantrel

namespace ItemGrid {

constexpr int CELL = 38;
// The item background: UI texture 2 at (228, 879), 3 pixels into the cell.
constexpr int BACKGROUND_TEXTURE = 2, BACKGROUND_ATLAS_X = 228, BACKGROUND_ATLAS_Y = 879;
constexpr int BACKGROUND_INSET = 3;
// The occupants a footprint tells apart; a ninth is not counted.
constexpr int MAX_OCCUPANTS = 8;

// (38 - n) x n pixels for an item n cells long: 37, 72 and 105 for 1, 2 and 3.
constexpr int backgroundSize(int cells) {
    return (CELL - cells) * cells;
}

constexpr bool onGrid(int row, int column, int rows, int columns) {
    return row >= 0 && column >= 0 && row < rows && column < columns;
}

// How many of an item's `length` cells from `start` lie before `limit`: its rows or columns that a
// grid of `limit` rows or columns shows.
constexpr int cellsOnGrid(int start, int length, int limit) {
    return start < 0 || length < 1 || start >= limit ? 0 : (start + length > limit ? limit - start : length);
}
// The share of its size an item at (row, column) is drawn at so that it stays inside the grid: 1
// when its footprint lies on the grid, else the smaller share of its rows and columns that do. A
// place reaching past a page's last row (server bytes) shrinks the picture into the cells it has
// there instead of spilling it over what lies below the grid.
float fitOnGrid(int row, int column, int width, int height, int rows, int columns);

// The cell index (row x columns + column) of the footprint's lower-right cell, where a count label
// goes; -1 when that cell lies off the grid.
int lastFootprintCell(int row, int column, int width, int height, int rows, int columns);
// Shows a cell's count label at full alpha. The windows show their counts again every frame they
// draw, and showing a component starts its fade from nothing: a count shown so stayed at the fade's
// first, faint step.
void showCountLabel(Vantrel::GUComponent& label);

// The different occupants (non-zero cell values) under an item of width x height at (row, column),
// at most MAX_OCCUPANTS; -1 when the footprint leaves the grid.
int countOccupants(int row, int column, int width, int height, int rows, int columns,
                   const std::function<uint8_t(int row, int column)>& cell);

// The footprint's colour by its occupants: none off the grid, green over free cells, blue over one
// item, red over two or more.
enum class Footprint : uint8_t { NONE = 0, RED = 1, GREEN = 2, BLUE = 3 };
Footprint footprintFor(int occupants);

// How an item's model is placed in a window: per-axis scale from the display record, the point
// (the window's place for it plus the record's offset) and the Euler angles in radians; `scale`
// is the model's uniform scale (1 unless a window sets its own).
struct ModelPlacement {
    float scale = 1.0f;
    float axisScale[3] = {1.0f, 1.0f, 1.0f};
    float euler[3] = {0.0f, 0.0f, 0.0f};
    int x = 0, y = 0;
};
// The record's placement at (x, y): x + offset x, y + offset y, scales and angles as recorded; with
// `fit` below 1 the scales and the offset shrink by it, so the picture shrinks towards (x, y).
ModelPlacement placementFrom(const ExtraItemData& extra, int x, int y, float fit = 1.0f);
// Scale, axis scale, point (depth 0), turn, then the transform with the per-axis scale.
void applyPlacement(ItemModel& model, const ModelPlacement& placement);
// The model of an item placed at the screen point (x, y) from its display record; an item without
// one keeps the model's defaults (unplaced).
std::unique_ptr<ItemModel> makeModel(int32_t itemId, int x, int y, float fit = 1.0f);
// A model made for the item placed again at (x, y), as makeModel would place a new one: a window
// that moves keeps its models.
void placeModel(ItemModel& model, int32_t itemId, int x, int y, float fit = 1.0f);
// The model's mesh, when it has one.
void drawModel(const ItemModel* model);
// Where a weapon's model sits inside the tall 75 x 147 weapon cell by its footprint: narrow ones
// are centred; other items (and none) sit at the cell's corner.
Vantrel::GUPoint weaponInset(const ItemData* item);
// The character preview of an equipment window (the inventory's own, another player's): the actor
// stands at (200, 400) of the window `at`, depth 200, facing the viewer, posed for the canvas and
// drawn skin by skin. The caller sets the device's states around it.
void drawPreview(Actor& actor, Vantrel::GUPoint at);

// Logs a place off its grid once per (grid, slot, row, column): a window refreshing every frame of
// its slide does not fill the log with the same line.
class OffGridLog {
public:
    void report(const char* grid, int slot, int row, int column);
    void clear() { logged_.clear(); }

private:
    std::set<std::tuple<std::string, int, int, int>> logged_;
};

// The three footprint images a window lays over its grid: UI textures 70 (red), 71 (green) and
// 72 (blue) in their fixed colours.
class FootprintMarks {
public:
    static constexpr uint32_t RED = 0x55FF0000u, GREEN = 0x5500FF00u, BLUE = 0x550000FFu;

    // Adds the three images, hidden, to `owner`.
    void create(Vantrel::GUPanel& owner);
    // `cellX`, `cellY` in the owner; width x 38 by height x 38 pixels. NONE hides all three.
    void show(Footprint colour, int cellX, int cellY, int width, int height);
    void hide() { show(Footprint::NONE, 0, 0, 0, 0); }
    Footprint shown() const { return shown_; }
    Vantrel::GUComponent* mark(Footprint colour) const;

private:
    Vantrel::GUComponent* marks_[3] = {};
    Footprint shown_ = Footprint::NONE;
};

}  // namespace ItemGrid
