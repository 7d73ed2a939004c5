/*
 * Runs the inventory window: one bag page and the worn equipment as 3D models over 2D controls,
 * the item on the mouse, and a preview of the player's character. The item manager holds the
 * slots; refreshBag and refreshEquipment turn them into models kept by cell and part, which draw
 * shows each frame without rebuilding. Model positions are screen coordinates, so a move of the
 * window needs followWindow. pickedPage_, pickedCell_ and heldFrom_ record where the held item was
 * lifted, and the bag refresh leaves that cell empty until they are reset. createChildren has to
 * run first, since it makes the controls.
 */
#include "imbrel/windows/itempanel.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "imbrel/character/actor.h"
#include "imbrel/character/chardata.h"
#include "imbrel/character/itemmodel.h"
#include "imbrel/character/playerdata.h"
#include "imbrel/character/skin.h"
#include "imbrel/character/staticskin.h"
#include "imbrel/data/extraitem.h"
#include "imbrel/data/item.h"
#include "imbrel/screen/castpanels.h"
#include "imbrel/screen/hudservices.h"
#include "imbrel/screen/mainwindow.h"
#include "imbrel/screen/screenservices.h"
#include "imbrel/session/itemactions.h"
#include "imbrel/session/nethandler.h"
#include "imbrel/windows/descriptor.h"
#include "platform/gfx/pgfxdevice.h"
#include "platform/pclock.h"
#include "vantrel/gui/vgucontrols.h"
#include "vantrel/gui/vgudraw.h"
#include "vantrel/runtime/vgdevice.h"
#include "vantrel/runtime/vinput.h"
#include "vantrel/scene/vmath.h"

namespace {

constexpr uint32_t INV_WHITE = 0xFFFFFFFFu;
constexpr int INV_OFFER_TEXTURE = 69;
constexpr int INV_OFFER_ALPHA = 125;
constexpr uint32_t SOUND_PAGE = 862030101;
constexpr uint32_t SOUND_CLOSE = 862020101;
constexpr float INV_PREVIEW_SCALE = 30.0f;
// Radians per millisecond of the clock, so a held item turns once in about 2.1 seconds (2 pi /
// 0.003 = 2094 ms).
constexpr float INV_HELD_SPIN = 0.003f;
// Atlas rows of the pair tabs: 785 for the tab whose part is shown, 773 for the other one.
constexpr int INV_TAB_SHOWN_Y = 785, INV_TAB_OTHER_Y = 773;

// A part's button and highlight: place, size, the button's atlas and the highlight's (UI texture 2).
struct InventoryPart {
    int x, y, width, height;
    int atlasX, atlasY;
    int lightX, lightY;
};
// Indexed by part number. The two parts of a pair share one rectangle: 7 and 8 at (7, 171), 3 and
// 4 at (87, 171), 2 and 11 at (236, 283). Code that draws such a part has to ask shownPart which
// of the two is in front.
constexpr InventoryPart INVENTORY_PARTS[ItemPanel::PARTS] = {
    {55, 107, 38, 38, 38, 986, 0, 986},    {96, 107, 38, 38, 38, 986, 0, 986},
    {236, 283, 75, 75, 76, 949, 150, 839}, {87, 171, 75, 110, 151, 914, 74, 839},
    {87, 171, 75, 110, 151, 914, 74, 839}, {87, 283, 75, 75, 76, 949, 150, 839},
    {137, 107, 38, 38, 38, 986, 0, 986},   {7, 171, 75, 147, 226, 877, 0, 839},
    {7, 171, 75, 147, 226, 877, 0, 839},   {273, 130, 38, 38, 38, 986, 0, 986},
    {273, 171, 38, 38, 38, 986, 0, 986},   {236, 283, 75, 75, 76, 949, 150, 839},
    {44, 320, 38, 38, 38, 986, 0, 986},    {273, 231, 38, 38, 38, 986, 0, 986},
};

// The tabs of the three pairs: place and atlas x, first part's tab then the second's.
struct InventoryTab {
    int x, y, atlasX;
};
// The index is pair * 2 + side, in the order of PAIR_PARTS: entries 0 and 1 belong to parts 7 and
// 8, entries 4 and 5 to parts 2 and 11. A tab is 12 high and ends where its part begins (159 + 12
// = 171). A new order here needs the same order in PAIR_PARTS and the tab ids.
constexpr InventoryTab INVENTORY_TABS[6] = {{7, 159, 0},     {45, 159, 37},   {87, 159, 75},
                                            {125, 159, 113}, {236, 271, 150}, {274, 271, 188}};
// The row is also the index into selectors_ and the column is the selector's value, so selector 1
// of pair 0 shows part 8.
constexpr int PAIR_PARTS[3][2] = {{7, 8}, {3, 4}, {2, 11}};

// The page tabs: atlas while selected, else normal / pressed / over.
struct InventoryPageTab {
    int selectedX, selectedY, normalX;
};
constexpr InventoryPageTab INVENTORY_PAGE_TABS[ItemPanel::PAGES] = {
    {186, 818, 0}, {248, 818, 62}, {263, 839, 124}};

// Gives the row of PAIR_PARTS, or -1 for a part that has its place to itself, such as 5.
int pairOf(int part) {
    for (int p = 0; p < 3; ++p)
        if (PAIR_PARTS[p][0] == part || PAIR_PARTS[p][1] == part) return p;
    return -1;
}

ItemActionManager& inventoryItems() {
    return ItemActionManager::instance();
}

}  // namespace

ItemPanel::ItemPanel() = default;

ItemPanel::~ItemPanel() = default;

// Window coordinates, with cells numbered row by row: at 8 columns, cell 10 is row 1, column 2.
// The cell is not range checked, so it has to be tested before the call.
Vantrel::GUPoint ItemPanel::cellPosition(int cell) const {
    return {CELL_X + ItemGrid::CELL * (cell % COLUMNS), CELL_Y + ItemGrid::CELL * (cell / COLUMNS)};
}

Vantrel::GUPoint ItemPanel::partPosition(int part) {
    if (part < 0 || part >= PARTS) return {};
    return {INVENTORY_PARTS[part].x, INVENTORY_PARTS[part].y};
}

// Without an entry for UI texture 2 no control is made at all; null tests such as those in
// clearCell and showPage cover that case.
void ItemPanel::createChildren() {
    if (!uiEntry(2)) return;
    Platform::GfxTexture* atlas = uiAtlas(2);
    addChild(new Vantrel::GUComponent(atlas, 0, 85, WIDTH, 647, 0, 0, INV_WHITE));
    addChild(new Vantrel::GUComponent(atlas, 0, 0, WIDTH, 85, 0, 647, INV_WHITE));
    addChild(new Vantrel::GUComponent(atlas, 140, 20, 39, 17, 263, 860, INV_WHITE));
    // A cell gets four children: the button, whose id is the cell number, then background, offer
    // mark and count label. The last three start hidden and are switched on as items need them.
    for (int cell = 0; cell < CELLS; ++cell) {
        const Vantrel::GUPoint at = cellPosition(cell);
        cells_[cell] =
            new Vantrel::GUButton(nullptr, at.x, at.y, ItemGrid::CELL, ItemGrid::CELL, 0, 0, INV_WHITE);
        addChild(cells_[cell], cell);
        backgrounds_[cell] = new Vantrel::GUComponent(
            atlas, at.x + ItemGrid::BACKGROUND_INSET, at.y + ItemGrid::BACKGROUND_INSET, 37, 37,
            ItemGrid::BACKGROUND_ATLAS_X, ItemGrid::BACKGROUND_ATLAS_Y, INV_WHITE);
        addChild(backgrounds_[cell]);
        marks_[cell] = new Vantrel::GUComponent(uiAtlas(INV_OFFER_TEXTURE), at.x + ItemGrid::BACKGROUND_INSET,
                                                at.y + ItemGrid::BACKGROUND_INSET, 37, 37, 0, 0, INV_WHITE);
        addChild(marks_[cell]);
        labels_[cell] = new Vantrel::GULabel(nullptr, at.x + 20, at.y + 26, 24, 24, 0, 0, INV_WHITE);
        addChild(labels_[cell]);
        for (Vantrel::GUComponent* c : {static_cast<Vantrel::GUComponent*>(backgrounds_[cell]), marks_[cell],
                                        static_cast<Vantrel::GUComponent*>(labels_[cell])})
            c->setVisible(false);
    }
    previewArea_ = new Vantrel::GUButton(nullptr, 0, 85, WIDTH, 340, 0, 0, INV_WHITE);
    addChild(previewArea_, ID_PREVIEW);
    help_ = new Vantrel::GUButton(uiAtlas(1), 286, 9, 29, 26, 354, 596, 354, 596, 354, 622, INV_WHITE);
    addChild(help_, ID_HELP);
    for (int t = 0; t < 6; ++t) {
        const InventoryTab& tab = INVENTORY_TABS[t];
        // Tabs are built with their three pictures, so that the picture each frame draws is the normal
        // one selectPair and showPage give them: built with one picture, a tab kept the first picture
        // it was made with and drew the window's own corner until the pointer passed over it.
        partTabs_[t] =
            new Vantrel::GUButton(atlas, tab.x, tab.y, 38, 12, tab.atlasX, INV_TAB_OTHER_Y, tab.atlasX,
                                  INV_TAB_OTHER_Y, tab.atlasX, INV_TAB_OTHER_Y, INV_WHITE);
        // The ids run in the order of INVENTORY_TABS, which partTab relies on to find the button
        // again.
        addChild(partTabs_[t], ID_TAB_7 + t);
    }
    for (int p = 0; p < PAGES; ++p) {
        // The pictures are all (0, 0) at this point; showPage sets the real ones at the end of
        // this method. The tabs stand side by side at x 6, 68 and 130.
        pageTabs_[p] = new Vantrel::GUButton(atlas, 6 + 62 * p, 393, 62, 21, 0, 0, 0, 0, 0, 0, INV_WHITE);
        addChild(pageTabs_[p], ID_FIRST_PAGE + p);
    }
    destroy_ = new Vantrel::GUButton(atlas, 6, 658, 113, 41, 5, 573, 0, 732, 5, 573, INV_WHITE);
    addChild(destroy_, ID_DESTROY);
    stall_ = new Vantrel::GUButton(atlas, 125, 658, 113, 41, 125, 573, 113, 732, 125, 573, INV_WHITE);
    addChild(stall_, ID_STALL);
    close_ = new Vantrel::GUButton(atlas, 259, 655, 59, 77, 301, 947, 360, 947, 301, 947, INV_WHITE);
    addChild(close_, ID_CLOSE);
    footprint_.create(*this);
    for (int part = 0; part < PARTS; ++part) {
        const InventoryPart& p = INVENTORY_PARTS[part];
        highlights_[part] =
            new Vantrel::GUComponent(atlas, p.x, p.y, p.width, p.height, p.lightX, p.lightY, INV_WHITE);
        addChild(highlights_[part]);
        highlights_[part]->setVisible(false);
    }
    const int moneyX[3] = {55, 140, 224};
    for (int unit = 0; unit < 3; ++unit) {
        money_[unit] = new Vantrel::GUButton(nullptr, moneyX[unit], 627, 60, 18, 0, 0, INV_WHITE);
        addChild(money_[unit], ID_GOLD + unit);
    }
    canvas_ = new Vantrel::GUCanvas3D(nullptr, 0, 0, 0, 0, 0, 0, INV_WHITE);
    addChild(canvas_);
    tooltip_ = Descriptor::addDrawnBy(*this);
    for (int part = 0; part < PARTS; ++part) {
        const InventoryPart& p = INVENTORY_PARTS[part];
        parts_[part] =
            new Vantrel::GUButton(atlas, p.x, p.y, p.width, p.height, p.atlasX, p.atlasY, INV_WHITE);
        addChild(parts_[part], ID_FIRST_PART + part);
    }
    // This part comes last because showPage and selectPair write to the cells, backgrounds and
    // tabs made above. showPage is called instead of selectBagPage, so building the window plays
    // no page sound.
    ItemActionManager& items = inventoryItems();
    items.clearTrialBagGrid();
    items.buildTrialBagGrid();
    items.buildBagGrid();
    showPage(0);
    for (int pair = 0; pair < 3; ++pair) selectPair(static_cast<Pair>(pair), 0);
    updateTransform();
}

// The test needs the six tab ids to be consecutive from ID_TAB_7 to ID_TAB_11. An id outside that
// range gives null.
Vantrel::GUButton* ItemPanel::partTab(int id) const {
    return id >= ID_TAB_7 && id <= ID_TAB_11 ? partTabs_[id - ID_TAB_7] : nullptr;
}

// Names the part in front at this part's place: the part itself if it has no pair, else the one
// its pair's selector picks. With selector 1 in pair 1, both 3 and 4 give 4. A selector above 1
// gives -1, which equals no part, so drawModels shows neither.
int ItemPanel::shownPart(int part) const {
    const int pair = pairOf(part);
    if (pair < 0) return part;
    const uint8_t s = selectors_[pair];
    return s <= 1 ? PAIR_PARTS[pair][s] : -1;
}

bool ItemPanel::anyOpen(std::initializer_list<InGameWindow> windows) const {
    const HudServices& hud = HudServices::current();
    for (InGameWindow w : windows)
        if (hud.visible(w)) return true;
    return false;
}

// ---- Bag and equipment models ----

void ItemPanel::clearCell(int cell) {
    if (cell < 0 || cell >= CELLS) return;
    cellModels_[cell].reset();
    // -1 stands for a cell with no bag slot behind it; drawModels tests for it before asking the
    // manager for a slot.
    cellSlots_[cell] = -1;
    if (backgrounds_[cell]) backgrounds_[cell]->setVisible(false);
    blankCountLabel(cell);
}

// Text and remembered count are cleared together. With the count reset, showCountLabel finds a
// difference next time and writes the number, even if it is the same one as before.
void ItemPanel::blankCountLabel(int cell) {
    if (labels_[cell]) labels_[cell]->setText("", 0);
    shownCounts_[cell].reset();
}

void ItemPanel::clearEquipCell(int part) {
    if (part >= 0 && part < PARTS) partModels_[part].reset();
}

Vantrel::GUPoint ItemPanel::cellOnScreen(int cell) const {
    const Vantrel::GUPoint screen = getAbsolutePosition(), at = cellPosition(cell);
    return {screen.x + at.x, screen.y + at.y};
}

// A size factor for the model, taken from the item's place on the page and its extent in cells. An
// item without data keeps 1.0.
float ItemPanel::cellFit(int cell, int32_t itemId) const {
    const ItemData* item = findItem(itemId);
    if (item == nullptr) return 1.0f;
    return ItemGrid::fitOnGrid(cell / COLUMNS, cell % COLUMNS, item->width(), item->height(), PAGE_ROWS,
                               COLUMNS);
}

// The inset depends on the item, so the place has to be worked out anew when the part gets another
// one.
Vantrel::GUPoint ItemPanel::partOnScreen(int part, int32_t itemId) const {
    const Vantrel::GUPoint screen = getAbsolutePosition(), at = partPosition(part);
    const Vantrel::GUPoint inset = ItemGrid::weaponInset(findItem(itemId));
    return {screen.x + at.x + inset.x, screen.y + at.y + inset.y};
}

// The models hold screen positions of their own and do not move along with the window's children.
// Both parts of a pair are moved, the hidden one too, so selecting its tab later needs no rebuild.
void ItemPanel::followWindow() {
    for (int cell = 0; cell < CELLS; ++cell)
        if (cellModels_[cell]) {
            const Vantrel::GUPoint to = cellOnScreen(cell);
            ItemGrid::placeModel(*cellModels_[cell], cellItems_[cell], to.x, to.y,
                                 cellFit(cell, cellItems_[cell]));
        }
    for (int part = 0; part < PARTS; ++part)
        if (partModels_[part]) {
            const Vantrel::GUPoint to = partOnScreen(part, partItems_[part]);
            ItemGrid::placeModel(*partModels_[part], partItems_[part], to.x, to.y);
        }
}

// No slot is known here, so -1 is stored with the model and drawModels does not mark the cell as
// offered.
void ItemPanel::setItem3D(int32_t itemId, int cell) {
    placeBagModel(itemId, cell, -1);
}

void ItemPanel::placeBagModel(int32_t itemId, int cell, int slot) {
    if (cell < 0 || cell >= CELLS) return;
    // The cell the held item was lifted from is passed over, so a refresh during the hold does not
    // show the item both there and on the mouse. To fill the cell again the pick has to be reset
    // first, as returnHeldItem does.
    if (cell == pickedCell_ && pickedPage_ == page_) return;
    cellModels_[cell].reset();
    cellSlots_[cell] = -1;
    // The old model is already gone here, so id 0 empties the cell; hiding the background and
    // blanking the label is left to clearCell.
    if (itemId == 0) return;
    const ItemData* item = findItem(itemId);
    const Vantrel::GUPoint at = cellPosition(cell);
    if (item && backgrounds_[cell]) {
        // An item reaching past the page's last row or column keeps its background to the page.
        const int row = cell / COLUMNS, column = cell % COLUMNS;
        backgrounds_[cell]->setRect(
            at.x + ItemGrid::BACKGROUND_INSET, at.y + ItemGrid::BACKGROUND_INSET,
            ItemGrid::backgroundSize(ItemGrid::cellsOnGrid(column, item->width(), COLUMNS)),
            ItemGrid::backgroundSize(ItemGrid::cellsOnGrid(row, item->height(), PAGE_ROWS)));
        backgrounds_[cell]->setVisible(true);
        backgrounds_[cell]->updateTransform();
    }
    const Vantrel::GUPoint to = cellOnScreen(cell);
    cellModels_[cell] = ItemGrid::makeModel(itemId, to.x, to.y, cellFit(cell, itemId));
    cellItems_[cell] = itemId;
    cellSlots_[cell] = slot;
}

// Rows count through the whole bag, not the page: with five rows of eight to a page, row 7, column
// 3 is page 1, cell 2 * 8 + 3 = 19. A slot of another page is passed over silently, one off the
// grid is reported.
void ItemPanel::showSlot(int slot) {
    const ItemSlot s = inventoryItems().inventorySlot(slot);
    if (s.itemId == 0 || s.row / PAGE_ROWS != page_) return;
    if (!ItemGrid::onGrid(s.row, s.column, ItemActionManager::BAG_ROWS, COLUMNS)) {
        offGrid_.report("bag", slot, s.row, s.column);
        return;
    }
    placeBagModel(s.itemId, (s.row % PAGE_ROWS) * COLUMNS + s.column, slot);
}

// Empties the cells before filling any, since an item that moved would otherwise leave its model
// behind in the old cell. The manager's two grids are then built anew, and only after that is a
// held item taken out of the trial grid, or the rebuild would put it back.
void ItemPanel::refreshBag() {
    for (int cell = 0; cell < CELLS; ++cell) clearCell(cell);
    ItemActionManager& items = inventoryItems();
    for (int slot = 0; slot < ItemActionManager::BAG_CELLS; ++slot) {
        const ItemSlot s = items.inventorySlot(slot);
        if (s.itemId == 0) continue;
        // A place past the bag's 15 rows or 8 columns names no cell of any page.
        if (!ItemGrid::onGrid(s.row, s.column, ItemActionManager::BAG_ROWS, COLUMNS)) {
            offGrid_.report("bag", slot, s.row, s.column);
            continue;
        }
        // showSlot tests the page as well. The grid test above runs for the slots of all pages, so
        // a bad place is reported whichever page is open.
        if (s.row / PAGE_ROWS == page_) showSlot(slot);
    }
    items.buildBagGrid();
    items.buildTrialBagGrid();
    // The item lifted out of the bag stays out of the trial grid, which tells what lies under it.
    if (heldFrom_ == HELD_BAG && pickedCell_ != NO_CELL && items.isHoldingItem())
        items.removeFromTrialBagGrid(static_cast<uint8_t>(items.heldItem().slot + 1));
}

// The old model goes first, so id 0 just empties the part. The id is kept in partItems_ because
// followWindow needs it for the inset.
void ItemPanel::setEquipItem3D(int32_t itemId, int part) {
    if (part < 0 || part >= PARTS) return;
    partModels_[part].reset();
    if (itemId == 0) return;
    const Vantrel::GUPoint to = partOnScreen(part, itemId);
    partModels_[part] = ItemGrid::makeModel(itemId, to.x, to.y);
    partItems_[part] = itemId;
}

// Builds a model for each part that holds an item, including the hidden half of a pair; which one
// is seen is decided in drawModels.
void ItemPanel::refreshEquipment() {
    for (int part = 0; part < PARTS; ++part) clearEquipCell(part);
    ItemActionManager& items = inventoryItems();
    for (int part = 0; part < PARTS; ++part) {
        const int32_t id = items.equipmentSlot(part).itemId;
        if (id != 0) setEquipItem3D(id, part);
    }
}

// Kind 1 is the bag, kind 0 the equipment, and the position is relative to the window. Only the
// bag sets row and column, counted within the page, so a caller asking for kind 0 must not read
// them. When the result is false, nothing has been written.
bool ItemPanel::getSlotPosition(int kind, int slot, Vantrel::GUPoint& position, int& row, int& column) const {
    ItemActionManager& items = inventoryItems();
    if (kind == 1) {
        const ItemSlot s = items.inventorySlot(slot);
        if (s.itemId == 0 || s.row / PAGE_ROWS != page_ ||
            !ItemGrid::onGrid(s.row, s.column, ItemActionManager::BAG_ROWS, COLUMNS))
            return false;
        row = s.row % PAGE_ROWS;
        column = s.column;
        position = cellPosition(row * COLUMNS + column);
        return true;
    }
    if (kind == 0) {
        if (items.equipmentSlot(slot).itemId == 0) return false;
        position = partPosition(slot);
        return true;
    }
    return false;
}

// ---- The held item ----

void ItemPanel::clearPickedCell() {
    // The replies forget the picked cell once the item taken here has moved, been worn or gone: it
    // leaves the mouse then, and the bag shows it where the reply put it (a move within the bag
    // rewrites its slot and refreshes nothing). An item a reply put on the mouse in its place (a
    // swap: loose) stays.
    ItemActionManager& items = inventoryItems();
    // Read before heldFrom_ is reset, because the refresh at the end depends on it. That refresh
    // has to come after the pick is cleared, or placeBagModel would still skip the cell.
    const bool picked = heldFrom_ == HELD_BAG || heldFrom_ == HELD_PART;
    if (picked && items.isHoldingItem() && !items.isHeldFromBag()) items.clearHeldBagItem();
    heldFrom_ = HELD_NONE;
    pickedPage_ = pickedCell_ = NO_CELL;
    if (picked) refreshBag();
}

// Ends the pulse and rewinds it to 1.0 and growing, so the next upgrade pick starts from the same
// size.
void ItemPanel::clearUpgradePick() {
    upgradePick_ = false;
    pulse_ = 1.0f;
    pulseGrowing_ = true;
}

// Lets go of the held item and shows it at its old place again: kind 1 in the bag, kind 0 on its
// equipment part. Other kinds only end the hold.
void ItemPanel::returnHeldItem(int kind) {
    ItemActionManager& items = inventoryItems();
    const HeldItem held = items.heldItem();
    if (kind == 1) {
        // Read before pickedPage_ is cleared, and the clearing has to precede placeBagModel, which
        // refuses the picked cell. If another page is open no model is made now; refreshBag makes
        // it when the item's page is shown.
        const bool pageShown = pickedPage_ == page_;
        pickedPage_ = pickedCell_ = NO_CELL;
        if (pageShown && held.row / PAGE_ROWS == page_ &&
            ItemGrid::onGrid(held.row, held.column, ItemActionManager::BAG_ROWS, COLUMNS)) {
            const int cell = (held.row % PAGE_ROWS) * COLUMNS + held.column;
            placeBagModel(held.itemId, cell, held.slot);
            if (marks_[cell]) marks_[cell]->setVisible(false);
        }
        // Undoes the removal refreshBag makes for an item lifted out of the bag.
        items.buildTrialBagGrid();
    } else if (kind == 0 && !items.isHeldFromBag()) {
        setEquipItem3D(held.itemId, held.slot);
    }
    heldFrom_ = HELD_NONE;
    items.clearHeldBagItem();
    clearUpgradePick();
}

// Makes the model that follows the mouse; id 0 only removes the old one. Scale, position and
// rotation set here are a first pose, which drawHeldModel replaces in each frame while an item is
// held.
void ItemPanel::setHeldItem3D(int32_t itemId) {
    heldModel_.reset();
    heldKind_ = 0;
    if (itemId == 0) return;
    heldModel_ = std::make_unique<ItemModel>(itemId);
    const ItemData* item = findItem(itemId);
    heldKind_ = item ? item->type() : 0;
    heldModel_->setScale(heldKind_ == KIND_SMALL ? 25.0f : 30.0f);
    const Vantrel::MouseState& mouse = Vantrel::MouseState::instance();
    heldModel_->setPosition({static_cast<float>(mouse.x() + 4), static_cast<float>(mouse.y() + 4), 0.0f});
    if (StaticSkin* skin = heldModel_->getSkin())
        skin->rotation.setEuler(Vantrel::Math::PI / 4.0f, 0.0f, 3.0f * Vantrel::Math::PI / 4.0f);
    heldModel_->updateTransformWithScale();
}

void ItemPanel::clearHeldItem3D() {
    heldModel_.reset();
    heldKind_ = 0;
}

void ItemPanel::hideCellMarks() {
    for (Vantrel::GUComponent* mark : marks_)
        if (mark) mark->setVisible(false);
}

// Colours 1 to 3 are cast to Footprint. Any other colour, an unknown item or a cell off the page
// hides the footprint, so passing 0 is a way to clear it.
void ItemPanel::showFootprint(int colour, int cell, int32_t itemId) {
    const ItemData* item = findItem(itemId);
    if (colour < 1 || colour > 3 || item == nullptr || cell < 0 || cell >= CELLS) {
        footprint_.hide();
        return;
    }
    const Vantrel::GUPoint at = cellPosition(cell);
    footprint_.show(static_cast<ItemGrid::Footprint>(colour), at.x, at.y, item->width(), item->height());
}

void ItemPanel::hideTooltip() {
    if (tooltip_) tooltip_->setShown(false);
    footprint_.hide();
}

// ---- Tabs, pages, opening and closing ----

void ItemPanel::selectPair(Pair pair, uint8_t selector) {
    // No models need rebuilding: both parts of the pair already have theirs, and drawModels goes
    // by this selector.
    selectors_[pair] = selector;
    updatePairTabs();
    updateTransform();
}

void ItemPanel::updatePairTabs() {
    for (int pair = 0; pair < 3; ++pair)
        for (int side = 0; side < 2; ++side) {
            Vantrel::GUButton* tab = partTabs_[pair * 2 + side];
            if (!tab) continue;
            const int x = INVENTORY_TABS[pair * 2 + side].atlasX;
            // For pair 1 with selector 0, the tab of part 3 takes row 785 and that of part 4 row
            // 773. All three pictures get the same position, so a tab looks the same when pointed
            // at or pressed.
            const int y = selectors_[pair] == side ? INV_TAB_SHOWN_Y : INV_TAB_OTHER_Y;
            tab->setTexturePositions(x, y, x, y, x, y);
        }
}

// Adds the range check and the sound that showPage lacks; a direct call of showPage needs a page
// already known to be valid.
void ItemPanel::selectBagPage(int page) {
    if (page < 0 || page >= PAGES) return;
    ScreenServices::current().playSound(SOUND_PAGE);
    showPage(page);
}

void ItemPanel::showPage(int page) {
    page_ = page;
    for (int p = 0; p < PAGES; ++p) {
        Vantrel::GUButton* tab = pageTabs_[p];
        if (!tab) continue;
        const InventoryPageTab& t = INVENTORY_PAGE_TABS[p];
        if (p == page_)
            tab->setTexturePositions(t.selectedX, t.selectedY, t.selectedX, t.selectedY, t.selectedX,
                                     t.selectedY);
        else
            tab->setTexturePositions(t.normalX, 797, t.normalX, 797, t.normalX, 818);
    }
    // page_ must be set by now, since refreshBag makes models only for the page it names.
    refreshBag();
    updateTransform();
}

void ItemPanel::setOpen(bool open) {
    if (open) {
        // Allows one more attempt per opening at a preview actor that could not be made before.
        previewTried_ = false;
        // The models are made once as the window comes in; the slide only moves them.
        refreshBag();
        refreshEquipment();
    }
    SideWindow::setOpen(open);
}

void ItemPanel::close() {
    SideWindow::setOpen(false);
    // The item may still be held during these refreshes, so its picked cell stays empty here;
    // returnHeldItem fills it further down.
    refreshEquipment();
    refreshBag();
    ScreenServices::current().playSound(SOUND_CLOSE);
    ItemActionManager& items = inventoryItems();
    // An item loose in the hand (a swap or a product put it there) lies in no slot: it is the only
    // copy, and it stays on the mouse whoever closes the window (a finished quest does).
    if (items.isHoldingItem() && !items.looseInHand()) {
        // heldFrom_ tells where the model goes back to. A hold with no recorded origin is released
        // without placing anything.
        if (heldFrom_ == HELD_BAG)
            returnHeldItem(1);
        else if (heldFrom_ == HELD_PART)
            returnHeldItem(0);
        else
            items.clearHeldBagItem();
    }
    // Closing the inventory ends a running trade as well: its window is closed and reset, then a
    // confirm with 0 and zeroed entries is sent.
    if (items.services().tradeShown()) {
        ItemReplyWindows& trade = items.replyWindows();
        trade.closeTrade();
        trade.resetTrade();
        const TradeConfirmEntry none[ItemActionManager::TRADE_CELLS] = {};
        NetHandler::instance().sendPcTradeConfirm(0, none);
    }
}

void ItemPanel::releaseStaleSwap(uint32_t now) {
    // While swapPending_ is set, drawHeldModel shows nothing, so a swap left unanswered would keep
    // the held item out of sight. Past the time limit only the flag is dropped; the held item
    // itself is not touched.
    if (swapPending_ && now - swapSince_ > SWAP_RELEASE_MS) swapPending_ = false;
}

// Esc with an item in the hand shows a notice and leaves window and item as they are. close has no
// such test and deals with the held item itself.
void ItemPanel::onEscape() {
    if (inventoryItems().isHoldingItem()) {
        ScreenServices::current().showNotice(NOTICE_ITEM_HELD);
        return;
    }
    close();
}

// ---- Drawing ----

void ItemPanel::updateMoneyCaptions() {
    const int64_t money = inventoryItems().player().bag.money;
    // Drawn every frame, written only when the sum changed.
    if (shownMoney_ == money) return;
    shownMoney_ = money;
    // Millions, thousands and the rest: 12345678 becomes 12, 345 and 678. There are no leading
    // zeros, so 5007 shows as 0, 5 and 7.
    const int64_t parts[3] = {money / 1000000, money % 1000000 / 1000, money % 1000};
    // Alignment 0: a centred caption would move its button to the window's middle.
    for (int unit = 0; unit < 3; ++unit)
        if (money_[unit]) money_[unit]->setCaption(std::to_string(parts[unit]).c_str(), 0);
}

void ItemPanel::showCountLabel(const ItemSlot& slot, const ItemData& item) {
    const int row = slot.row % PAGE_ROWS, column = slot.column;
    if (item.stacks()) {
        const int last =
            ItemGrid::lastFootprintCell(row, column, item.width(), item.height(), PAGE_ROWS, COLUMNS);
        // A count whose cell lies past the page has no label to go to.
        if (last < 0) return;
        // Looked at every frame (a reply may change a count without a refresh), written only when
        // the number changed.
        if (shownCounts_[last] != slot.count) {
            labels_[last]->setText(std::to_string(slot.count).c_str(), 0);
            shownCounts_[last] = slot.count;
        }
        ItemGrid::showCountLabel(*labels_[last]);
        return;
    }
    // An item that does not stack blanks the labels of the cells it covers, where an earlier stack
    // may have left its number. Cells past the page's edge are skipped, as they have no label.
    for (int r = row; r < row + item.height(); ++r)
        for (int c = column; c < column + item.width(); ++c)
            if (ItemGrid::onGrid(r, c, PAGE_ROWS, COLUMNS)) {
                blankCountLabel(r * COLUMNS + c);
                labels_[r * COLUMNS + c]->setVisible(false);
            }
}

void ItemPanel::drawModels() {
    ItemActionManager& items = inventoryItems();
    for (int cell = 0; cell < CELLS; ++cell) {
        if (!cellModels_[cell]) {
            if (marks_[cell]) marks_[cell]->setVisible(false);
            continue;
        }
        ItemGrid::drawModel(cellModels_[cell].get());
        // The slot is read afresh each frame, so a changed count or offer shows without a refresh.
        // The model is not: it stays the one built for the cell until the next refresh.
        const int slot = cellSlots_[cell];
        const ItemSlot s = slot >= 0 ? items.inventorySlot(slot) : ItemSlot{};
        const ItemData* item = findItem(s.itemId);
        if (item) showCountLabel(s, *item);
        Vantrel::GUComponent* mark = marks_[cell];
        // The manager is asked with slots counted from 1, so bag slot 0 goes in as 1.
        if (item && slot >= 0 && items.isSlotOffered(2, 1, slot + 1)) {
            const Vantrel::GUPoint at = cellPosition(cell);
            mark->setRect(at.x + ItemGrid::BACKGROUND_INSET, at.y + ItemGrid::BACKGROUND_INSET,
                          ItemGrid::backgroundSize(item->width()), ItemGrid::backgroundSize(item->height()));
            if (!mark->isVisible()) mark->setVisible(true);
            mark->setAlpha(INV_OFFER_ALPHA);
            mark->updateTransform();
        } else {
            mark->setVisible(false);
        }
    }
    for (int part = 0; part < PARTS; ++part) {
        if (!partModels_[part]) continue;
        // The parts of a pair lie at the same place, so drawing both would put one model inside
        // the other.
        const int pair = pairOf(part);
        if (pair >= 0 && shownPart(part) != part) continue;
        ItemGrid::drawModel(partModels_[part].get());
    }
}

// Works out the held model's pose from the mouse, the clock and the item's data and changes no
// state. An item without data counts as kind 0 and part 0, which gives it an added scale of 20 and
// the first rotation below.
ItemPanel::HeldPose ItemPanel::heldPose(uint32_t now) const {
    HeldPose pose{};
    const HeldItem& held = inventoryItems().heldItem();
    const ItemData* item = findItem(held.itemId);
    const ExtraItemData* extra = findExtraItem(held.itemId);
    const int16_t kind = item ? item->type() : 0;
    const int part = item ? item->slotKind() : 0;
    const Vantrel::MouseState& mouse = Vantrel::MouseState::instance();
    const int d = kind == 14 ? 25 : 20;
    pose.x = static_cast<float>(mouse.x() + d);
    pose.y = static_cast<float>(mouse.y() + d);
    pose.z = 40.0f;
    float add[3] = {20.0f, 20.0f, 20.0f};
    switch (kind) {
        case 1:
        case 3:
        case 5:
        case 6:
        case 9:
        case 10:
        case 35:
            add[0] = add[1] = add[2] = 25.0f;
            break;
        case 20:
        case 22:
        case 32:
        case 47:
        case 1001:
            add[0] = add[1] = add[2] = 30.0f;
            break;
        case 13:
        case 14:
        case 17:
        case 18:
            add[0] = 15.0f, add[1] = 8.0f, add[2] = 5.0f;
            break;
        default:
            break;
    }
    const int32_t recorded[3] = {extra ? extra->scaleX() : 0, extra ? extra->scaleY() : 0,
                                 extra ? extra->scaleZ() : 0};
    // Each axis adds up the recorded scale, the kind's addition and, during an upgrade pick, the
    // pulse: recorded 10 for kind 1 with the pulse at 3 gives 10 + 25 + 3 = 38.
    for (int i = 0; i < 3; ++i)
        pose.scale[i] = static_cast<float>(recorded[i]) + add[i] + (upgradePick_ ? pulse_ : 0.0f);
    const float s = static_cast<float>(now) * INV_HELD_SPIN;
    const bool ringLike = part == 1 || part == 9 || part == 10 || part == 12 || part == 13;
    auto set = [&](float x, float y, float z) { pose.euler[0] = x, pose.euler[1] = y, pose.euler[2] = z; };
    // The first match wins, so part 14 of kind 1001 has to be caught here before the test for
    // parts above 13. The angle holding s grows with the clock and makes the model spin. Parts 1,
    // 9, 10, 12 and 13 reach the last branch unless their kind is 1002.
    if (part == 0 || part == 2 || part == 3 || part == 4 || part == 6 || part == 11 ||
        (part == 14 && kind == 1001))
        set(-Vantrel::Math::PI, s + Vantrel::Math::PI, 0.0f);
    else if (part == 5 || part > 13 || (kind == 1002 && ringLike))
        set(-Vantrel::Math::PI / 2.0f, s, 0.0f);
    else if (part == 7 || part == 8)
        set(Vantrel::Math::PI / 2.0f, s, 0.0f);
    else
        set(-3.0f * Vantrel::Math::PI / 2.0f, Vantrel::Math::PI, s);
    return pose;
}

// One step per drawn frame, so the pulse's speed follows the frame rate. From 1 it rises by 2 to
// 27, since 25 still passes the test, then falls to -11. The frame that finds a limit passed only
// turns the direction and leaves the value alone.
void ItemPanel::stepPulse() {
    if (!upgradePick_) return;
    if (pulseGrowing_ && pulse_ <= 25.0f)
        pulse_ += 2.0f;
    else if (!pulseGrowing_ && pulse_ >= -10.0f)
        pulse_ -= 2.0f;
    else
        pulseGrowing_ = !pulseGrowing_;
}

void ItemPanel::drawHeldModel() {
    if (!heldModel_ || !inventoryItems().isHoldingItem()) return;
    // Stepped before heldPose reads it, so the new size shows in this same frame.
    stepPulse();
    const HeldPose pose = heldPose(Platform::timeGetTime());
    heldModel_->setAxisScale({pose.scale[0], pose.scale[1], pose.scale[2]});
    heldModel_->setPosition({pose.x, pose.y, pose.z});
    if (StaticSkin* skin = heldModel_->getSkin())
        skin->rotation.setEuler(pose.euler[0], pose.euler[1], pose.euler[2]);
    heldModel_->updateTransformWithAxisScale();
    // The pose is kept up to date during a pending swap and only the drawing is held back, so the
    // model reappears at the mouse.
    if (!swapPending_) ItemGrid::drawModel(heldModel_.get());
}

void ItemPanel::createPreviewActor() {
    preview_.reset();
    // Set before the attempt, so a failed creation is not repeated in each frame.
    previewTried_ = true;
    Actor* actor =
        CharacterDataTable::instance().createActor(Actor::TYPE_PLAYER, inventoryItems().player().info.data());
    if (actor) {
        // preview_ owns the actor from here on and frees it at its next reset.
        preview_.reset(actor);
        preview_->setPartScale(INV_PREVIEW_SCALE);
        preview_->setJointScale(INV_PREVIEW_SCALE, -1);
        preview_->rebuildParts();
    }
    // Building the actor's buffers and textures leaves the device's states; the interface's are put back.
    Vantrel::guiSpriteStates();
}

void ItemPanel::drawPreview() {
    // The actor is made by the first draw that needs it, not in createChildren, and setOpen leaves
    // an existing one in place.
    if (!preview_ && !previewTried_) createPreviewActor();
    if (!preview_) return;
    Platform::GfxDevice* d = Vantrel::GDevice::instance().getDevice();
    if (!d) return;
    d->setRenderState(Platform::RS_CULLMODE, Platform::CULL_CW);
    ItemGrid::drawPreview(*preview_, getAbsolutePosition());
}

void ItemPanel::slide() {
    const int before = x_;
    const int W = Vantrel::guiScreenWidth();
    // The window moves 40 pixels a frame and stops at the first x at or past the screen's width:
    // from 704 on a screen 1024 wide, that takes 8 frames. Once the stall is no longer docked,
    // slideStep carries on from wherever x_ stands.
    if (isOpen() && HudServices::current().stallDocked()) {
        // The own stall window docks over the inventory: it moves off to the right, staying shown.
        if (x_ < W) {
            x_ += 40;
            updateTransform();
        }
    } else {
        slideStep();
    }
    // Without this the models would stay behind at the old place; while the window stands still
    // there is nothing to move.
    if (x_ != before) followWindow();
}

void ItemPanel::draw() {
    // A hidden window returns before slide, so it has to be made visible before it can start to
    // move in.
    if (!isVisible()) return;
    updateMoneyCaptions();
    Vantrel::GUPanel::draw();
    if (canvas_ && isVisible()) {
        canvas_->beginRender();
        drawModels();
        drawHeldModel();
        drawPreview();
        canvas_->endRender();
    }
    // Sliding follows the drawing, so the controls and models of one frame are drawn for the same
    // x_; the new place shows in the next frame.
    slide();
    // Comes last so that the tooltip lies over the models. While the upgrade process runs, it is
    // switched off in each frame instead.
    if (tooltip_) {
        const UpgradeProcessPanel* upgrade = MainWindow::existingPart(&MainWindow::upgradeProcessPanel);
        if (upgrade && upgrade->isRunning())
            tooltip_->setShown(false);
        else
            tooltip_->drawOver();
    }
}
