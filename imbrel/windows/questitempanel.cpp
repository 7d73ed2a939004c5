/*
 * Lays out the quest items as models in a fixed grid, with frames, counts, a tooltip and a close
 * button. Data arrives in a set order: clear empties the window, setCount writes the entries, and
 * rebuild makes the models, the frames, the item rules' occupancy grid and the count labels from
 * them. Mouse moves look up that occupancy grid to find the entry under the pointer, so changed
 * entries need a rebuild before the window agrees with them.
 */
#include "imbrel/windows/questitempanel.h"

#include <string>

#include "imbrel/character/itemmodel.h"
#include "imbrel/data/item.h"
#include "imbrel/session/itemactions.h"
#include "imbrel/session/messagenotifier.h"
#include "imbrel/windows/descriptor.h"
#include "vantrel/gui/vgucontrols.h"

namespace {

constexpr uint32_t QUEST_ITEM_WHITE = 0xFFFFFFFFu;
constexpr int QUEST_ITEM_LEFT = 1, QUEST_ITEM_RIGHT = 2;
constexpr int QUEST_ITEM_LABEL_X = 20, QUEST_ITEM_LABEL_Y = 26, QUEST_ITEM_LABEL_SIZE = 24;

}  // namespace

QuestItemKeepPanel::QuestItemKeepPanel(Platform::GfxTexture* atlas)
    : GamePanel(atlas, centerX(WIDTH), centerY(HEIGHT), WIDTH, HEIGHT, 660, 472, false) {}

QuestItemKeepPanel::~QuestItemKeepPanel() = default;

Vantrel::GUPoint QuestItemKeepPanel::cellPosition(int row, int column) const {
    return {CELL_X + ItemGrid::CELL * column, CELL_Y + ItemGrid::CELL * row};
}

void QuestItemKeepPanel::createChildren() {
    for (int e = 0; e < ENTRIES; ++e) {
        // Entries run row by row: entry 13 stands in row 2, column 1. The coordinates are set once
        // here, and clear leaves them alone.
        entries_[static_cast<size_t>(e)].row = static_cast<uint8_t>(e / COLUMNS);
        entries_[static_cast<size_t>(e)].column = static_cast<uint8_t>(e % COLUMNS);
    }
    for (int r = 0; r < ROWS; ++r)
        for (int c = 0; c < COLUMNS; ++c) {
            const Vantrel::GUPoint at = cellPosition(r, c);
            // The textureless button catches the pointer for its cell. onEvent subtracts
            // ID_FIRST_CELL from the active id to get the cell back, so the ids must keep this
            // order.
            addChild(new Vantrel::GUButton(nullptr, at.x, at.y, ItemGrid::CELL, ItemGrid::CELL, 0, 0,
                                           QUEST_ITEM_WHITE),
                     ID_FIRST_CELL + r * COLUMNS + c);
        }
    for (int cell = 0; cell < ENTRIES; ++cell) {
        const Vantrel::GUPoint at = cellPosition(cell / COLUMNS, cell % COLUMNS);
        auto* label =
            new Vantrel::GULabel(nullptr, at.x + QUEST_ITEM_LABEL_X, at.y + QUEST_ITEM_LABEL_Y,
                                 QUEST_ITEM_LABEL_SIZE, QUEST_ITEM_LABEL_SIZE, 0, 0, QUEST_ITEM_WHITE);
        addChild(label);
        label->setVisible(false);
        labels_[static_cast<size_t>(cell)] = label;
        // A frame belongs to an entry and gets its real place and size in rebuild. A label belongs
        // to a cell, which need not be the entry's own.
        auto* frame = new Vantrel::GUComponent(uiAtlas(ItemGrid::BACKGROUND_TEXTURE), 0, 0, ItemGrid::CELL,
                                               ItemGrid::CELL, ItemGrid::BACKGROUND_ATLAS_X,
                                               ItemGrid::BACKGROUND_ATLAS_Y, QUEST_ITEM_WHITE);
        addChild(frame);
        frame->setVisible(false);
        frames_[static_cast<size_t>(cell)] = frame;
    }
    addChild(
        new Vantrel::GUButton(uiAtlas(2), 65, 240, 113, 40, 825, 807, 825, 807, 825, 767, QUEST_ITEM_WHITE),
        ID_CLOSE);
    canvas_ = new Vantrel::GUCanvas3D(nullptr, 0, 0, 0, 0, 0, 0, QUEST_ITEM_WHITE);
    addChild(canvas_);
    tooltip_ = Descriptor::addDrawnBy(*this);
    updateTransform();
}

// Models and frames must go here too, because rebuild skips empty entries: one left behind would
// stay on screen for an item that has gone.
void QuestItemKeepPanel::clear() {
    for (int e = 0; e < ENTRIES; ++e) {
        ItemSlot& slot = entries_[static_cast<size_t>(e)];
        slot.itemId = 0;
        slot.count = 0;
        models_[static_cast<size_t>(e)].reset();
        if (Vantrel::GUComponent* f = frames_[static_cast<size_t>(e)]) f->setVisible(false);
        if (Vantrel::GULabel* l = labels_[static_cast<size_t>(e)]) {
            l->setText("", 0);
            l->setVisible(false);
        }
    }
    ItemActionManager::instance().clearQuestItemGrid();
}

// The whole grid is searched for the item before an empty entry is used, or an item standing
// behind a gap would be entered twice. Id 0 marks an empty entry and is refused. With all 30
// entries held by other items, nothing changes.
void QuestItemKeepPanel::setCount(int32_t itemId, int32_t count) {
    if (itemId == 0) return;
    for (ItemSlot& slot : entries_)
        if (slot.itemId == itemId) {
            slot.count = count;
            return;
        }
    for (ItemSlot& slot : entries_)
        if (slot.itemId == 0) {
            slot.itemId = itemId;
            slot.count = count;
            return;
        }
}

void QuestItemKeepPanel::rebuild() {
    const Vantrel::GUPoint screen = getAbsolutePosition();
    for (int e = 0; e < ENTRIES; ++e) {
        const ItemSlot& slot = entries_[static_cast<size_t>(e)];
        if (slot.itemId == 0) continue;
        const Vantrel::GUPoint at = cellPosition(e / COLUMNS, e % COLUMNS);
        // Models take screen coordinates and frames take window coordinates, so the model's place
        // adds the window's absolute position at the time of the rebuild.
        models_[static_cast<size_t>(e)] = ItemGrid::makeModel(slot.itemId, screen.x + at.x, screen.y + at.y);
        const ItemData* item = findItem(slot.itemId);
        const int w = item ? item->width() : 1, h = item ? item->height() : 1;
        if (Vantrel::GUComponent* f = frames_[static_cast<size_t>(e)]) {
            f->setRect(at.x + 1, at.y + 1, ItemGrid::backgroundSize(w), ItemGrid::backgroundSize(h));
            f->setVisible(true);
        }
    }
    updateTransform();
    ItemActionManager::instance().buildQuestItemGrid();
    writeCounts();
}

// A stacking item writes one label, in the cell lastFootprintCell picks; another item blanks the
// labels of the cells it covers. Entries go in index order, so the later one decides a label that
// two of them touch.
void QuestItemKeepPanel::writeCounts() {
    for (int e = 0; e < ENTRIES; ++e) {
        const ItemSlot& slot = entries_[static_cast<size_t>(e)];
        if (slot.itemId == 0) continue;
        const ItemData* item = findItem(slot.itemId);
        if (item == nullptr) continue;
        const int row = e / COLUMNS, column = e % COLUMNS;
        if (item->stacks()) {
            // A footprint reaching past the grid has no cell for its count: no label, one log line.
            const int cell =
                ItemGrid::lastFootprintCell(row, column, item->width(), item->height(), ROWS, COLUMNS);
            if (cell < 0) {
                offGrid_.report("quest items", e, row, column);
                continue;
            }
            Vantrel::GULabel* label = labels_[static_cast<size_t>(cell)];
            label->setText(std::to_string(slot.count).c_str(), 0);
            ItemGrid::showCountLabel(*label);
            continue;
        }
        // The grid bounds cut the footprint short: for an item two cells wide in column 5, column
        // 5 alone is visited.
        for (int r = row; r < row + item->height() && r < ROWS; ++r)
            for (int c = column; c < column + item->width() && c < COLUMNS; ++c) {
                Vantrel::GULabel* label = labels_[static_cast<size_t>(r * COLUMNS + c)];
                label->setText("", 0);
                label->setVisible(false);
            }
    }
}

bool QuestItemKeepPanel::onControl(int id) {
    if (id != ID_CLOSE) return false;
    setVisible(false);
    return true;
}

bool QuestItemKeepPanel::onEvent(Vantrel::Event* event) {
    if (event == nullptr || !isVisible()) return Vantrel::GUPanel::onEvent(event);
    if (event->type == Vantrel::EVENT_MOUSE_MOVE) {
        Vantrel::GUPanel::onEvent(event);
        // Read after the base class has handled the move. Id 1013 becomes cell 13, row 2, column
        // 1; a result outside 0 to 29 means no cell.
        const int id = getActiveId() - ID_FIRST_CELL;
        const int row = id / COLUMNS, column = id % COLUMNS;
        const uint8_t occupant = id >= 0 && id < ENTRIES
                                     ? ItemActionManager::instance().questItemCell(row, column)
                                     : static_cast<uint8_t>(0);
        // An occupancy value is the entry index plus one, with 0 for a free cell: 8 means
        // entries_[7].
        const ItemSlot* slot = occupant != 0 ? &entries_[static_cast<size_t>(occupant - 1)] : nullptr;
        if (slot && slot->itemId != 0 && tooltip_)
            tooltip_->showItem(Descriptor::QUEST_ITEM, slot->itemId, id, cellPosition(row, column));
        else if (tooltip_)
            tooltip_->setShown(false);
        return true;
    }
    if (event->type == Vantrel::EVENT_MOUSE_CLICK) {
        const bool taken = Vantrel::GUPanel::onEvent(event);
        if (MessageNotifier::instance().isPending()) return false;
        const int button = static_cast<int>(event->args[2]);
        if (button == QUEST_ITEM_RIGHT) return true;
        if (button != QUEST_ITEM_LEFT) return taken;
        // While an item is held, a left click inside the window ends here, before the close button
        // is looked at.
        if (ItemActionManager::instance().isHoldingItem() &&
            hitTest(static_cast<int>(event->args[0]), static_cast<int>(event->args[1])))
            return true;
        if (taken && getActiveId() == ID_CLOSE) return onControl(ID_CLOSE);
        return taken;
    }
    return GamePanel::onEvent(event);
}

// The models must be drawn between the canvas's begin and end, and the tooltip comes last so that
// it covers them. An empty entry passes drawModel a null pointer.
void QuestItemKeepPanel::draw() {
    if (!isVisible()) return;
    Vantrel::GUPanel::draw();
    if (canvas_) {
        canvas_->beginRender();
        for (const auto& model : models_) ItemGrid::drawModel(model.get());
        canvas_->endRender();
    }
    if (tooltip_) tooltip_->drawOver();
}
