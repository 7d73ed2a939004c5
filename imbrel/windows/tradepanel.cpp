/*
 * Runs the shop window: it lays an NPC's goods on tabbed grids, lets the player lift or count out
 * a good, and sends sell requests for bag items dropped on it. openShop unpacks the NPC's record,
 * fillShop gives each good its places, and selectTab with refreshPage shows the places of one tab.
 * The item manager's shop grid holds entry numbers counted from 1, and entryAt turns a cell back
 * into an index into entries_. The held item also lives in that manager, so clicks, drops and
 * closing ask it first. createChildren must run before anything can be seen; a chat box with its
 * own scroll thumb shares the window.
 */
#include "imbrel/windows/tradepanel.h"

#include <algorithm>

#include "imbrel/character/tooltipline.h"
#include "imbrel/data/item.h"
#include "imbrel/data/npc.h"
#include "imbrel/screen/hudservices.h"
#include "imbrel/screen/ingamelinks.h"
#include "imbrel/screen/mainwindow.h"
#include "imbrel/screen/screenservices.h"
#include "imbrel/screen/stackcountpanel.h"
#include "imbrel/session/itemactions.h"
#include "imbrel/session/messagenotifier.h"
#include "imbrel/windows/descriptor.h"
#include "imbrel/windows/itempanel.h"
#include "vantrel/gui/vgucontrols.h"
#include "vantrel/gui/vgutextbox.h"
#include "vantrel/runtime/vinput.h"

namespace {

constexpr uint32_t SHOP_WHITE = 0xFFFFFFFFu;
constexpr uint32_t SHOP_CLOSE_SOUND = 862020102;
constexpr int SHOP_LEFT = 1;
constexpr int SHOP_HELP_COLUMN = 1;
constexpr int SHOP_TAB_ATLAS_X = 630, SHOP_TAB_WIDTH = 62;
constexpr const char* SHOP_HELP_TOPIC = "거래하기 & 행낭 (단축키 I)";
constexpr const char* SHOP_REWARD_PROMPT = " 개의 아이템을 선택하세요";

// The shop grid and the held item are kept in this one shared object, not in the panel, so they
// outlast a closing unless they are cleared.
ItemActionManager& shopItems() {
    return ItemActionManager::instance();
}

// Keeps the low 8 bits: 255 stays 255, but 256 becomes 0, which entryAt would read back as no
// entry.
uint8_t shopByte(int value) {
    return static_cast<uint8_t>(value);
}

// The tab buttons' images while not shown: normal and pressed, then under the mouse.
struct ShopTabImage {
    int x, normalY, pressedY, overY;
};
// The first row has 912 throughout because tab 0 starts as the shown one; selectTab gives a shown
// tab the same row of the atlas.
constexpr ShopTabImage SHOP_TABS[TradePanel::TABS] = {{630, 912, 912, 912},
                                                      {696, 868, 868, 890},
                                                      {757, 868, 868, 890},
                                                      {818, 868, 868, 890},
                                                      {879, 868, 647, 890}};

}  // namespace

TradePanel::TradePanel() {
    // Without this mark a zeroed place would read as row 0, column 0 on every tab. placeOn tests
    // only the row for it.
    for (auto& entry : places_)
        for (auto& place : entry) place = {NO_PLACE, NO_PLACE};
}

void TradePanel::createChildren() {
    // Without this atlas entry no control is made, so later methods test the tab, thumb, prompt,
    // canvas and tooltip pointers before using them.
    if (!uiEntry(4)) return;
    Platform::GfxTexture* atlas = uiAtlas(4);
    Platform::GfxTexture* frame = uiAtlas(2);
    addChild(new Vantrel::GUComponent(atlas, 0, 85, WIDTH, 647, 0, 0, SHOP_WHITE));
    addChild(new Vantrel::GUComponent(frame, 0, 0, WIDTH, 85, 0, 647, SHOP_WHITE));
    addChild(new Vantrel::GUComponent(atlas, 140, 20, 39, 17, 248, 669, SHOP_WHITE));
    addChild(new Vantrel::GUButton(uiAtlas(1), 286, 9, 29, 26, 354, 596, 354, 596, 354, 622, SHOP_WHITE),
             ID_HELP);
    for (int t = 0; t < TABS; ++t) {
        const ShopTabImage& image = SHOP_TABS[t];
        tabs_[t] =
            new Vantrel::GUButton(atlas, 6 + SHOP_TAB_WIDTH * t, 115, SHOP_TAB_WIDTH, 22, image.x,
                                  image.normalY, image.x, image.pressedY, image.x, image.overY, SHOP_WHITE);
        addChild(tabs_[t], ID_FIRST_TAB + t);
    }
    addChild(new Vantrel::GUButton(frame, 259, 655, 59, 77, 301, 947, 360, 947, 301, 947, SHOP_WHITE),
             ID_CLOSE);
    // A cell's control id is ID_FIRST_CELL plus its index; onButtonUp and onHover subtract the
    // same base to get the index back.
    for (int cell = 0; cell < CELLS; ++cell)
        cells_.add(*this, cell, cellPosition(cell), frame, ID_FIRST_CELL + cell);
    addChild(new Vantrel::GUButton(atlas, 291, 541, 15, 12, 291, 456, 291, 456, 287, 669, SHOP_WHITE),
             ID_SCROLL_UP);
    thumbButton_ = new Vantrel::GUButton(atlas, THUMB_X, TRACK_Y + chat_.thumb(), 15, THUMB_HEIGHT, 287, 681,
                                         287, 681, 287, 681, SHOP_WHITE);
    addChild(thumbButton_, ID_THUMB);
    addChild(new Vantrel::GUButton(atlas, 291, 629, 15, 12, 291, 544, 291, 544, 287, 690, SHOP_WHITE),
             ID_SCROLL_DOWN);
    chat_.createRows(*this, 19, 540, 270, SHOP_WHITE, ID_FIRST_CHAT_ROW);
    prompt_ = new Vantrel::GULabel(nullptr, 0, 655, WIDTH, 12, 0, 0, SHOP_WHITE);
    addChild(prompt_);
    // The canvas has no size or texture of its own; drawModels uses it to bracket the drawing of
    // the item cells.
    canvas_ = new Vantrel::GUCanvas3D(nullptr, 0, 0, 0, 0, 0, 0, SHOP_WHITE);
    addChild(canvas_);
    tooltip_ = Descriptor::addDrawnBy(*this);
    // Entry numbers from an earlier shop must not remain in the shared grid. The tab is selected
    // last, once its buttons and cells exist.
    shopItems().clearShopGrid();
    selectTab(0);
    updateTransform();
}

// ---- Goods and tabs ----

void TradePanel::openShop() {
    ItemActionManager& items = shopItems();
    const NpcData* npc = findNpc(items.currentNpcTableId());
    // An unknown NPC leaves the window and its present goods as they were.
    if (npc == nullptr) return;
    std::array<ItemSlot, ENTRIES> goods{};
    int count = 0;
    // The loop stops at the shorter of the record and the window's entries; entries past it stay
    // zeroed, which means empty.
    for (size_t i = 0; i < NpcData::GOODS_COUNT && i < static_cast<size_t>(ENTRIES); ++i) {
        const int32_t first = npc->goodsFirst(i);
        ItemSlot& s = goods[i];
        // The first field packs four bytes, lowest first: 0x04030201 gives word 1 and 2, row 3,
        // column 4.
        s.word[0] = static_cast<uint8_t>(first);
        s.word[1] = static_cast<uint8_t>(first >> 8);
        s.row = static_cast<uint8_t>(first >> 16);
        s.column = static_cast<uint8_t>(first >> 24);
        s.itemId = npc->goodsItem(i);
        // A good is offered singly; for a stacking item the amount is asked for later, in
        // takeGood.
        s.count = s.itemId != 0 ? 1 : 0;
        if (s.itemId != 0) ++count;
    }
    // The demo NPCs keep their goods at the front of the record: the first n entries are the shop.
    fillShop(goods.data(), count);
    // The inventory opens along with the shop, since selling means dropping a held item from it on
    // this window.
    if (ItemPanel* inventory = MainWindow::existingPart(&MainWindow::itemPanel)) {
        inventory->updateTransform();
        inventory->setOpen(true);
    }
    setOpen(true);
    HudServices& windows = HudServices::current();
    for (InGameWindow covering : {InGameWindow::QUEST, InGameWindow::PARTY, InGameWindow::STATUS,
                                  InGameWindow::SKILL, InGameWindow::EMOTICON})
        windows.setOpen(covering, false);
    windows.hide(InGameWindow::NPC);
    windows.hide(InGameWindow::FRIEND);
}

void TradePanel::fillShop(const ItemSlot* goods, int count) {
    ItemActionManager& items = shopItems();
    // Entries, places, cells and the shared grid are cleared together; a leftover in one would
    // point at a good of the previous shop.
    entries_.fill(ItemSlot{});
    for (auto& entry : places_)
        for (auto& place : entry) place = {NO_PLACE, NO_PLACE};
    cells_.clearAll();
    items.clearShopGrid();
    tabZeroGoods_ = false;
    // A negative count becomes 0 and gives an empty shop; a count that is too large is cut to
    // ENTRIES.
    count = std::clamp(count, 0, ENTRIES);
    for (int e = 0; e < count; ++e) {
        const ItemSlot& good = goods[e];
        const ItemData* item = findItem(good.itemId);
        // A skipped good leaves a gap instead of moving the later ones up, so entry e keeps the
        // number e + 1.
        if (good.itemId == 0 || item == nullptr) continue;
        const int first = ItemActionManager::shopTabForItem(good.itemId);
        bool placed = false;
        auto placeOnTab = [&](int t) {
            // Each tab starts from a fresh copy of the good, so the search on one tab cannot
            // change what the next tab starts from.
            ItemSlot at = good;
            if (!items.findShopPlace(at, t, shopByte(e + 1))) return;
            // Places are kept per tab, while entries_ holds one slot per good, that of the last
            // tab where it found room.
            places_[e][t] = {at.row, at.column};
            entries_[e] = at;
            placed = true;
        };
        if (first == 0) {
            // One such good is enough to make followWindow choose tab 0 for the whole shop,
            // whatever the player's class.
            tabZeroGoods_ = true;
            placeOnTab(0);
        } else {
            // A good for several classes gets a place on each of their tabs: with flags 1 and 3
            // set it is tried on tabs 1 and 3.
            for (int t = 1; t < TABS; ++t)
                if (item->classFlag(t) != 0) placeOnTab(t);
        }
        if (!placed) entries_[e] = ItemSlot{};
    }
    tab_ = 0;
    selectTab(0);
}

bool TradePanel::placeOn(int entry, int tab, int& row, int& column) const {
    // On false the caller's row and column are left untouched.
    if (entry < 0 || entry >= ENTRIES || tab < 0 || tab >= TABS) return false;
    const auto& place = places_[entry][tab];
    if (place[0] == NO_PLACE) return false;
    row = place[0];
    column = place[1];
    return true;
}

void TradePanel::selectTab(int tab) {
    if (tab < 0 || tab >= TABS) return;
    // The old tab is put back before the new one is lit, so choosing the tab already shown leaves
    // it lit.
    if (Vantrel::GUButton* old = tabs_[tab_]) {
        const int x = SHOP_TAB_ATLAS_X + SHOP_TAB_WIDTH * tab_;
        old->setTexturePositions(x, 868, x, 868, x, 890);
    }
    tab_ = tab;
    if (Vantrel::GUButton* shown = tabs_[tab]) {
        // The images lie side by side in the atlas: tab 2 starts at 630 + 62 * 2 = 754.
        const int x = SHOP_TAB_ATLAS_X + SHOP_TAB_WIDTH * tab;
        shown->setTexturePositions(x, 912, x, 912, x, 912);
    }
    // Must follow the change of tab_, which refreshPage reads to pick the places.
    refreshPage();
    updateTransform();
}

void TradePanel::refreshPage() {
    cells_.clearAll();
    const Vantrel::GUPoint screen = getAbsolutePosition();
    for (int e = 0; e < ENTRIES; ++e) {
        int row = 0, column = 0;
        if (entries_[e].itemId == 0 || !placeOn(e, tab_, row, column)) continue;
        // A place off the grid is reported and skipped, because row * COLUMNS + column could name
        // another good's cell or none at all.
        if (!ItemGrid::onGrid(row, column, ROWS, COLUMNS)) {
            offGrid_.report("shop", e, row, column);
            continue;
        }
        cells_.show(row * COLUMNS + column, entries_[e].itemId, screen);
    }
}

void TradePanel::followWindow() {
    cells_.follow(getAbsolutePosition());
    // While it slides in, the shop shows its tab-0 goods, else the tab of the player's class.
    if (isOpen()) {
        const int characterClass = PlayerData::instance().info.characterClass();
        // A class value outside the five tabs shows the first.
        const int wanted = tabZeroGoods_ || characterClass < 0 || characterClass >= TABS ? 0 : characterClass;
        // The comparison avoids rebuilding every cell on each call. Class 3 gives tab 3, or tab 0
        // if the shop has a tab-0 good.
        if (wanted != tab_) selectTab(wanted);
    }
}

int TradePanel::entryAt(int cell) const {
    if (cell < 0 || cell >= CELLS) return -1;
    // The grid stores the entry number plus one: 5 means entry 4, and 0 gives -1, no entry.
    return shopItems().shopCell(cell) - 1;
}

int32_t TradePanel::shopItemId(int entry) const {
    return entry >= 0 && entry < ENTRIES ? entries_[entry].itemId : 0;
}

// ---- Opening and closing ----

void TradePanel::setOpen(bool open) {
    // Only closing resets these. Opening leaves them alone, so what fillShop found out before
    // setOpen(true) in openShop still holds.
    if (!open) {
        tabZeroGoods_ = false;
        rewardMode_ = false;
        if (prompt_) prompt_->setText("", 0);
    }
    CompanionWindow::setOpen(open);
}

void TradePanel::close() {
    setOpen(false);
    ScreenServices::current().playSound(SHOP_CLOSE_SOUND);
    if (ItemPanel* inventory = MainWindow::existingPart(&MainWindow::itemPanel)) {
        inventory->refreshEquipment();
        inventory->refreshBag();
    }
    releaseHeldItem();
    if (StackCountPanel* quantity = MainWindow::existingPart(&MainWindow::stackCountPanel)) {
        // The quantity entry may have been opened by takeGood for a good of this shop, and must
        // not outlast it.
        if (quantity->isVisible()) quantity->hide();
    }
}

void TradePanel::releaseHeldItem() {
    ItemActionManager& items = shopItems();
    // Only a good lifted from the shop is let go; an item held from the bag stays in hand.
    if (items.isHoldingItem() && items.liftedFromShop()) items.clearHeldShopItem();
}

void TradePanel::setRewardMode(bool reward, int pendingChoices) {
    rewardMode_ = reward;
    // Turning the mode off leaves the text standing; setOpen(false) is what empties it.
    if (!reward || prompt_ == nullptr) return;
    const std::string text = std::to_string(pendingChoices) + tooltipText(SHOP_REWARD_PROMPT);
    prompt_->setText(text.c_str(), 2);
}

const std::string& TradePanel::prompt() const {
    // The function returns a reference, so an empty string that lives on is needed for when there
    // is no label.
    static const std::string none;
    return prompt_ ? prompt_->getText() : none;
}

void TradePanel::onEscape() {
    // While an item is held the window refuses to close and shows a notice. The close button comes
    // through here too, so it obeys the same rule.
    if (shopItems().isHoldingItem()) {
        ScreenServices::current().showNotice(NOTICE_ITEM_HELD);
        return;
    }
    close();
}

void TradePanel::hideTooltip() {
    if (tooltip_) tooltip_->setShown(false);
}

// ---- The chat box ----

void TradePanel::addChatLine(const std::string& text, int mode, uint32_t colour) {
    chat_.add(text, mode, colour);
}

void TradePanel::scrollBy(int delta) {
    chat_.scrollBy(delta);
    placeThumb();
}

void TradePanel::dragThumb(int mouseY) {
    // Turns a screen position into an offset from the top of the track: with the window at y 0, a
    // mouse at TRACK_Y + 10 gives 10.
    chat_.dragThumb(mouseY - getAbsolutePosition().y - TRACK_Y);
    placeThumb();
}

void TradePanel::placeThumb() {
    if (thumbButton_) thumbButton_->setRect(THUMB_X, TRACK_Y + chat_.thumb(), 15, THUMB_HEIGHT);
    updateTransform();
}

// ---- Drawing ----

void TradePanel::drawModels() {
    if (canvas_ == nullptr) return;
    canvas_->beginRender();
    for (int cell = 0; cell < CELLS; ++cell) cells_.draw(cell);
    canvas_->endRender();
    // Drawn after the canvas has ended, so that the tooltip lies over the item models.
    if (tooltip_) tooltip_->drawOver();
}

// ---- Events ----

bool TradePanel::onEvent(Vantrel::Event* event) {
    if (event == nullptr || !isVisible()) return false;
    // The quantity entry for a good takes every event while it is up.
    StackCountPanel* quantity = MainWindow::existingPart(&MainWindow::stackCountPanel);
    if (quantity && quantity->isVisible()) {
        hideTooltip();
        return quantity->onEvent(event);
    }
    // The base class handles the event first, and its answer is what the caller gets unless the
    // shop itself acts on the button-up.
    const bool taken = CompanionWindow::onEvent(event);
    if (event->type != Vantrel::EVENT_MOUSE_UP || event->args[2] != SHOP_LEFT) return taken;
    // While a message is pending, a release neither sells nor presses anything in the shop.
    if (MessageNotifier::instance().isPending()) return taken;
    ItemActionManager& items = shopItems();
    // This comes before the buttons: an item not from the shop, released anywhere over the window,
    // even over a tab or the close button, counts as a drop.
    if (items.isHoldingItem() && !items.liftedFromShop() &&
        hitTest(static_cast<int>(event->args[0]), static_cast<int>(event->args[1]))) {
        dropOnShop();
        return true;
    }
    if (!taken || getActiveId() == -1) return taken;
    return onButtonUp(getActiveId()) || taken;
}

void TradePanel::dropOnShop() {
    ItemActionManager& items = shopItems();
    const ItemPanel* inventory = MainWindow::existingPart(&MainWindow::itemPanel);
    // Without an inventory window the source is HELD_NONE, and the item manager's own
    // isHeldFromBag decides below.
    const int heldFrom = inventory ? inventory->heldFrom() : ItemPanel::HELD_NONE;
    const HeldItem& held = items.heldItem();
    if (heldFrom == ItemPanel::HELD_BAG)
        items.requestSell(items.currentNpcActorId(), ItemActionManager::SOURCE_BAG, shopByte(held.slot),
                          held.count);
    else if (heldFrom == ItemPanel::HELD_PART)
        ScreenServices::current().showNotice(NOTICE_EQUIPMENT);
    else if (items.isHeldFromBag())
        items.requestSell(items.currentNpcActorId(), ItemActionManager::SOURCE_HELD, shopByte(held.slot),
                          held.count);
}

bool TradePanel::onButtonUp(int id) {
    ItemActionManager& items = shopItems();
    if (id == ID_CLOSE) {
        onEscape();
        return true;
    }
    if (id >= ID_FIRST_TAB && id < ID_FIRST_TAB + TABS) {
        selectTab(id - ID_FIRST_TAB);
        return true;
    }
    if (id >= ID_FIRST_CELL && id < ID_FIRST_CELL + CELLS) {
        // With a good in hand, a click on any cell puts it back and does not take the one under
        // the mouse; a second click is needed for that.
        if (items.isHoldingItem() && items.liftedFromShop())
            items.clearHeldShopItem();
        else
            takeGood(id - ID_FIRST_CELL);
        return true;
    }
    switch (id) {
        case ID_HELP:
            InGameLinks::current().openHelp(SHOP_HELP_COLUMN, tooltipText(SHOP_HELP_TOPIC).c_str());
            return true;
        case ID_SCROLL_UP:
            scrollBy(1);
            return true;
        case ID_SCROLL_DOWN:
            scrollBy(-1);
            return true;
        // An id without work here, such as the thumb's, returns false, and onEvent falls back to
        // the base class's answer.
        default:
            return false;
    }
}

void TradePanel::takeGood(int cell) {
    const int entry = entryAt(cell);
    if (entry < 0 || entry >= ENTRIES) return;
    const ItemSlot& good = entries_[entry];
    const ItemData* item = findItem(good.itemId);
    if (item == nullptr) return;
    // A stacking good is not lifted: the quantity entry gets the cell and asks how many. Other
    // goods go straight into the hand.
    if (item->stacks()) {
        if (StackCountPanel* quantity = MainWindow::existingPart(&MainWindow::stackCountPanel))
            quantity->openCount(StackCountPanel::SOURCE_SHOP, cell);
        return;
    }
    // The four bytes stand in the same order in which openShop unpacked them.
    const uint8_t word[4] = {good.word[0], good.word[1], good.row, good.column};
    shopItems().holdShopItem(word, good.itemId, good.count, entry, true);
}

bool TradePanel::onControl(int) {
    // The shop acts on the button-up (onEvent), not on the click.
    return false;
}

void TradePanel::onHover(int id) {
    const int cell = id - ID_FIRST_CELL;
    // An id that belongs to no cell gives an index out of range, which entryAt answers with -1, so
    // no tooltip is shown for it.
    const int entry = entryAt(cell);
    if (tooltip_ && entry >= 0 && entry < ENTRIES && entries_[entry].itemId != 0) {
        tooltip_->showItem(Descriptor::SHOP, entries_[entry].itemId, cell, cellPosition(cell));
        return;
    }
    hideTooltip();
    // Over an empty cell, hiding the tooltip is all there is to do; only other controls go on to
    // the thumb.
    if (cell >= 0 && cell < CELLS) return;
    const Vantrel::MouseState& mouse = Vantrel::MouseState::instance();
    const Vantrel::GUPoint at = getAbsolutePosition();
    const int x = mouse.x() - at.x, y = mouse.y() - at.y;
    // The whole track counts, not just the thumb, so holding the left button anywhere on it moves
    // the thumb there. Both ends are included, giving offsets from 0 to TRACK_HEIGHT.
    if (mouse.isButtonDown(SHOP_LEFT) && x >= THUMB_X && x <= THUMB_X + 15 && y >= TRACK_Y &&
        y <= TRACK_Y + TRACK_HEIGHT)
        dragThumb(mouse.y());
}
