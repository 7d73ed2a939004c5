/*
 * Holds the arithmetic and drawing helpers that item windows share: which cells a footprint
 * covers, how many items lie under it, how a 3D model is scaled and placed in a cell, and which
 * coloured mark lies over the grid. For a held item, control runs from the occupant count through
 * the colour choice to the marks. For a model it runs from the item's display record through a
 * placement to the model's transform. The free functions keep no state between calls; the off-grid
 * log remembers what it reported and the marks remember the colour shown.
 */
#include "imbrel/screen/itemgrid.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "imbrel/character/actor.h"
#include "imbrel/character/itemmodel.h"
#include "imbrel/character/skin.h"
#include "imbrel/data/extraitem.h"
#include "imbrel/data/item.h"
#include "imbrel/screen/gamepanel.h"
#include "tovask/tlog.h"
#include "vantrel/gui/vgupanel.h"
#include "vantrel/scene/vmath.h"

namespace ItemGrid {

namespace {

// Index i in both tables belongs to the Footprint value i + 1, so red, green and blue must stay in
// the enum's order.
constexpr int FOOTPRINT_TEXTURES[3] = {70, 71, 72};
constexpr uint32_t FOOTPRINT_COLOURS[3] = {FootprintMarks::RED, FootprintMarks::GREEN, FootprintMarks::BLUE};

}  // namespace

int lastFootprintCell(int row, int column, int width, int height, int rows, int columns) {
    // Two wide and three high at row 1, column 4 of an 8-column grid ends at row 3, column 5,
    // which is cell 3 * 8 + 5 = 29.
    const int lastRow = row + height - 1, lastColumn = column + width - 1;
    if (!onGrid(row, column, rows, columns) || !onGrid(lastRow, lastColumn, rows, columns)) return -1;
    return lastRow * columns + lastColumn;
}

float fitOnGrid(int row, int column, int width, int height, int rows, int columns) {
    // A size below one cell would divide by zero, so it counts as fitting.
    if (width < 1 || height < 1) return 1.0f;
    // Three rows starting at row 4 of a 6-row grid keep two of them, so the result is 2/3 when all
    // the columns fit. A start off the grid gives 0.
    const float down = static_cast<float>(cellsOnGrid(row, height, rows)) / static_cast<float>(height);
    const float across = static_cast<float>(cellsOnGrid(column, width, columns)) / static_cast<float>(width);
    return std::min(down, across);
}

void showCountLabel(Vantrel::GUComponent& label) {
    label.setVisible(true);
    label.setAlpha(255);
}

int countOccupants(int row, int column, int width, int height, int rows, int columns,
                   const std::function<uint8_t(int row, int column)>& cell) {
    if (width < 1 || height < 1 || !onGrid(row, column, rows, columns) ||
        !onGrid(row + height - 1, column + width - 1, rows, columns))
        return -1;
    uint8_t seen[MAX_OCCUPANTS] = {};
    int count = 0;
    for (int r = row; r < row + height; ++r) {
        for (int c = column; c < column + width; ++c) {
            // A cell value identifies the item lying there, so an item covering several of these
            // cells counts once, and 0 is a free cell.
            const uint8_t v = cell(r, c);
            if (v == 0 || std::find(seen, seen + count, v) != seen + count) continue;
            // The array is full here, so the scan ends before a ninth value could be written past
            // it.
            if (count == MAX_OCCUPANTS) return count;
            seen[count++] = v;
        }
    }
    return count;
}

Footprint footprintFor(int occupants) {
    if (occupants < 0) return Footprint::NONE;
    if (occupants == 0) return Footprint::GREEN;
    return occupants == 1 ? Footprint::BLUE : Footprint::RED;
}

ModelPlacement placementFrom(const ExtraItemData& extra, int x, int y, float fit) {
    ModelPlacement p;
    const int32_t scale[3] = {extra.scaleX(), extra.scaleY(), extra.scaleZ()};
    const int32_t angle[3] = {extra.rotateX(), extra.rotateY(), extra.rotateZ()};
    for (int i = 0; i < 3; ++i) {
        // Only the scales and the offset take the fit; the angles are turned from degrees to
        // radians unchanged, 90 becoming about 1.571.
        p.axisScale[i] = static_cast<float>(scale[i]) * fit;
        p.euler[i] = static_cast<float>(angle[i]) * Vantrel::Math::PI / 180.0f;
    }
    // Rounds to the nearest pixel, halves away from zero: an offset of 15 at fit 0.5 moves by 8,
    // and -15 by -8.
    p.x = x + static_cast<int>(std::lround(static_cast<float>(extra.offsetX()) * fit));
    p.y = y + static_cast<int>(std::lround(static_cast<float>(extra.offsetY()) * fit));
    return p;
}

void applyPlacement(ItemModel& model, const ModelPlacement& p) {
    model.setScale(p.scale);
    model.setAxisScale({p.axisScale[0], p.axisScale[1], p.axisScale[2]});
    model.setPosition({static_cast<float>(p.x), static_cast<float>(p.y), 0.0f});
    if (StaticSkin* skin = model.getSkin()) skin->rotation.setEuler(p.euler[0], p.euler[1], p.euler[2]);
    // Comes last because the transform is built from the scale, position and rotation set above.
    model.updateTransformWithAxisScale();
}

std::unique_ptr<ItemModel> makeModel(int32_t itemId, int x, int y, float fit) {
    auto model = std::make_unique<ItemModel>(itemId);
    placeModel(*model, itemId, x, y, fit);
    return model;
}

void placeModel(ItemModel& model, int32_t itemId, int x, int y, float fit) {
    if (const ExtraItemData* extra = findExtraItem(itemId))
        applyPlacement(model, placementFrom(*extra, x, y, fit));
}

void drawModel(const ItemModel* model) {
    if (model == nullptr) return;
    if (StaticSkin* skin = model->getSkin()) skin->draw();
}

void OffGridLog::report(const char* grid, int slot, int row, int column) {
    // The set refuses a key it already holds, and that refusal is what silences a repeat until
    // clear() empties it.
    if (!logged_.emplace(grid, slot, row, column).second) return;
    char line[128];
    const int n =
        std::snprintf(line, sizeof line, "%s slot %d at row %d, column %d lies off its grid: not shown", grid,
                      slot, row, column);
    Tovask::logWrite("ui", Tovask::LOG_WARNING, line, n);
}

void FootprintMarks::create(Vantrel::GUPanel& owner) {
    for (int i = 0; i < 3; ++i) {
        marks_[i] = new Vantrel::GUComponent(GamePanel::uiAtlas(FOOTPRINT_TEXTURES[i]), 0, 0, CELL, CELL, 0,
                                             0, FOOTPRINT_COLOURS[i]);
        owner.addChild(marks_[i]);
        marks_[i]->setVisible(false);
    }
}

Vantrel::GUComponent* FootprintMarks::mark(Footprint colour) const {
    // NONE has no image, and the other colours sit one below their enum value in the array.
    return colour == Footprint::NONE ? nullptr : marks_[static_cast<int>(colour) - 1];
}

void FootprintMarks::show(Footprint colour, int cellX, int cellY, int width, int height) {
    shown_ = colour;
    for (int i = 0; i < 3; ++i) {
        Vantrel::GUComponent* m = marks_[i];
        if (m == nullptr) continue;
        // NONE is 0 and matches no index, so the loop then hides whichever mark is visible.
        if (static_cast<int>(colour) == i + 1) {
            m->setRect(cellX, cellY, width * CELL, height * CELL);
            // A mark already visible is not shown again, since showing restarts its fade; moving
            // it over the grid leaves the fade alone.
            if (!m->isVisible()) m->setVisible(true);
            m->updateTransform();
        } else if (m->isVisible()) {
            m->setVisible(false);
        }
    }
}

Vantrel::GUPoint weaponInset(const ItemData* item) {
    if (item == nullptr || item->slotKind() != 7) return {};
    if (item->width() == 1) {
        // Indexed by height - 1: one cell high is pushed down 50 pixels, four cells high 0. Other
        // heights also get 0, which keeps the index in range.
        static constexpr int BY_HEIGHT[4] = {50, 25, 13, 0};
        return {13, item->height() >= 1 && item->height() <= 4 ? BY_HEIGHT[item->height() - 1] : 0};
    }
    return {0, item->width() == 2 && item->height() == 3 ? 13 : 0};
}

void drawPreview(Actor& actor, Vantrel::GUPoint at) {
    // Position and facing go in before updateForCanvas, so that the pose is worked out from them.
    actor.setPosition({static_cast<float>(at.x + 200), static_cast<float>(at.y + 400), 200.0f});
    Vantrel::Quaternion turn;
    turn.setEuler(Vantrel::Math::PI, 0.0f, 0.0f);
    actor.setFacing(turn);
    actor.updateForCanvas();
    for (Skin* skin : actor.skins())
        if (skin) skin->refresh();
    for (const auto& attachment : actor.attachments())
        if (attachment && attachment->skin) attachment->skin->draw();
}

}  // namespace ItemGrid
