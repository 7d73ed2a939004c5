// The inventory's mouse and key work: tooltips and the footprint while the mouse moves, taking items
// on the mouse, what a click with a held item does on a bag cell, a part or the preview area (move,
// stack, equip, unequip, upgrade with a material, buy, withdraw, buy from a stall), using items with
// the right button, the two-step exchange of parts 7 and 8 and starting an own stall. Every action
// ends in a call on the item rules, which refuse with their own notices.
#include <string>

#include "imbrel/character/tooltipline.h"
#include "imbrel/data/item.h"
#include "imbrel/data/skill.h"
#include "imbrel/data/smalltables.h"
#include "imbrel/screen/chatinput.h"
#include "imbrel/screen/hudservices.h"
#include "imbrel/screen/ingamelinks.h"
#include "imbrel/screen/mainwindow.h"
#include "imbrel/screen/screenservices.h"
#include "imbrel/screen/stackcountpanel.h"
#include "imbrel/session/hudlinks.h"
#include "imbrel/session/itemactions.h"
#include "imbrel/session/messagenotifier.h"
#include "imbrel/session/socialstate.h"
#include "imbrel/windows/descriptor.h"
#include "imbrel/windows/itemdialogs.h"
#include "imbrel/windows/itempanel.h"
#include "platform/pclock.h"
#include "vantrel/gui/vgutextbox.h"
#include "vantrel/runtime/vinput.h"

using Vantrel::Event;

namespace {

constexpr int ACT_LEFT = 1, ACT_RIGHT = 2;
constexpr uint32_t SOUND_PICK = 862030103;
// While the HUD reports this action state, onClick answers clicks with a notice instead of acting
// on them; the close button is exempt.
constexpr int ACT_ACTION_REFUSING_CLICKS = 14;
constexpr int NOTICE_TRADE_CONFIRMED = 707, NOTICE_BUSY_ACTION = 855, NOTICE_TRADE_OR_STALL = 723;
constexpr int NOTICE_ALREADY_OFFERED = 713, NOTICE_WINDOW_OPEN = 405, NOTICE_STATUS_OPEN = 146;
constexpr int NOTICE_OTHER_STALL = 140, NOTICE_NO_UPGRADE_SKILL = 153, NOTICE_FORMS_SHORT = 155;
constexpr int NOTICE_MATERIAL_MISSING = 404;
constexpr uint32_t ACT_POPUP_MS = 1000;
constexpr int ACT_CHAT_SYSTEM = 9;
constexpr uint32_t ACT_CHAT_ORANGE = 0xFFFF6600u;
constexpr uint8_t ACT_NO_SKILL = 255;
constexpr int ACT_HELP_COLUMN = 2;

ItemActionManager& actItems() {
    return ItemActionManager::instance();
}

// The usual way to refuse from this window; actPopup below is the quieter one, used around
// upgrades.
void actNotice(int code) {
    ScreenServices::current().showNotice(code);
}

// A notice shown straight on the popup for a second, without the refusal sound.
void actPopup(int code) {
    if (ErrorPanelLink* panel = hudLinks().errorPanel) panel->show(code, true, false, ACT_POPUP_MS);
}

// Keeps the low 8 bits, so -1 would turn into 255. Targets and parts that can be -1 are therefore
// tested before they are narrowed for a request.
uint8_t actByte(int v) {
    return static_cast<uint8_t>(v);
}

// True when both parts share one cell of the window. Parts outside the three pairs map to -1 and
// match nothing, not even themselves: (7, 8) is true, (5, 5) is false, and so is any call with the
// -1 that stands for the preview area.
bool samePair(int a, int b) {
    auto pair = [](int p) {
        return p == 7 || p == 8 ? 0 : p == 3 || p == 4 ? 1 : p == 2 || p == 11 ? 2 : -1;
    };
    return pair(a) >= 0 && pair(a) == pair(b);
}

}  // namespace

// ---- Where an item goes ----

int ItemPanel::equipPartFor(int32_t itemId, int source, int from) const {
    // The item's slot kind is used as the part number, except for two kinds that have a second
    // place. The first empty place wins, and when both are taken the first one is named, so the
    // request goes to an occupied part.
    const ItemData* item = findItem(itemId);
    if (item == nullptr) return -1;
    const ItemActionManager& items = actItems();
    auto empty = [&](int part) { return items.equipmentSlot(part).itemId == 0; };
    const int part = item->slotKind();
    if (part == 9) {
        // An item already worn in part 10 keeps that part. Without this it would be sent to part 9
        // whenever that is empty, and equipFromEquipment could not see that the item is at home.
        if (source == ItemActionManager::SOURCE_PART && from == 10) return 10;
        if (empty(9)) return 9;
        return empty(10) ? 10 : 9;
    }
    if (part == 7) {
        if (empty(7)) return 7;
        return empty(8) ? 8 : 7;
    }
    return part;
}

// Grid bytes hold the slot number plus one, with 0 for a free cell. On page 1, cell 3 is index 1 *
// 40 + 3 = 43; a byte of 6 there means slot 5. The trial grid has a whole picked item taken out
// (see pickBagItem), so the two grids can disagree about a cell while something is held.
int ItemPanel::slotAt(int cell, bool trial) const {
    if (cell < 0 || cell >= CELLS) return -1;
    const int index = page_ * CELLS + cell;
    const uint8_t v = trial ? actItems().trialBagCell(index) : actItems().bagCell(index);
    return v == 0 ? -1 : v - 1;
}

// Counts the items lying under the held item's footprint when its top-left corner is put on this
// cell. The count uses the trial grid, so the cells a picked item has left do not count against
// it. The result is -1 for an unknown item or a cell outside the page; callers take 0 as free, 1
// as a possible stack, exchange or upgrade target, and 2 or more as no place.
int ItemPanel::occupantsUnderHeld(int cell) const {
    const ItemActionManager& items = actItems();
    const ItemData* item = findItem(items.heldItem().itemId);
    if (item == nullptr || cell < 0 || cell >= CELLS) return -1;
    return ItemGrid::countOccupants(
        cell / COLUMNS, cell % COLUMNS, item->width(), item->height(), PAGE_ROWS, COLUMNS,
        [&](int r, int c) { return items.trialBagCell(page_ * CELLS + r * COLUMNS + c); });
}

// ---- Hover ----

void ItemPanel::highlightWearPart(int32_t itemId) {
    // Every light goes out first, so passing an id with no item data, as onHover does with 0, is
    // the way to clear them.
    for (Vantrel::GUComponent* light : highlights_)
        if (light && light->isVisible()) light->setVisible(false);
    const ItemData* item = findItem(itemId);
    if (item == nullptr || item->slotKind() >= PARTS) return;
    int part = item->slotKind();
    // With part 9 occupied, the light moves to its second place, part 10.
    if (part == 9 && actItems().equipmentSlot(9).itemId != 0) part = 10;
    if (Vantrel::GUComponent* light = highlights_[part]) {
        light->setVisible(true);
        light->setAlpha(255);
    }
}

void ItemPanel::onHoverCell(int cell) {
    const ItemActionManager& items = actItems();
    // The old footprint goes before any early return, so none stays behind when the hold ends or
    // the pointer leaves the cells. With cell -1 the part the held item belongs to is still lit,
    // but no footprint is drawn.
    footprint_.hide();
    if (!items.isHoldingItem()) return;
    highlightWearPart(items.heldItem().itemId);
    if (cell < 0 || cell >= CELLS) return;
    const ItemGrid::Footprint colour = ItemGrid::footprintFor(occupantsUnderHeld(cell));
    showFootprint(static_cast<int>(colour), cell, items.heldItem().itemId);
}

void ItemPanel::onHover(int id) {
    ItemActionManager& items = actItems();
    if (id >= 0 && id < CELLS) {
        // Both grids are asked. A slot in the bag grid with none in the trial grid is an item that
        // is on the mouse at the moment: its tooltip is hidden, but the lights are left alone
        // because the cell is not really empty.
        const int slot = slotAt(id, false), trial = slotAt(id, true);
        if (slot >= 0 && trial >= 0) {
            const int32_t itemId = items.inventorySlot(trial).itemId;
            tooltip_->showItem(Descriptor::BAG, itemId, id, cellPosition(id));
            highlightWearPart(itemId);
        } else {
            tooltip_->setShown(false);
            if (slot < 0) highlightWearPart(0);
        }
    } else if (id >= ID_FIRST_PART && id < ID_FIRST_PART + PARTS) {
        // A button shared by two parts stands for the one its tab has selected; -1 means neither,
        // and is treated like an empty part.
        const int part = shownPart(id - ID_FIRST_PART);
        const int32_t itemId = part >= 0 ? items.equipmentSlot(part).itemId : 0;
        // Picking up a worn item clears its model here but not its equipment record, so the part
        // can still name an item that is on the mouse. This test keeps the tooltip from appearing
        // over the emptied part.
        const bool pickedHere = heldFrom_ == HELD_PART && items.isHoldingItem() && !items.isHeldFromBag() &&
                                items.heldItem().slot == part;
        if (itemId == 0 || pickedHere)
            tooltip_->setShown(false);
        else
            tooltip_->showItem(Descriptor::EQUIPMENT, itemId, part, partPosition(part));
    } else {
        tooltip_->setShown(false);
    }
    // This runs after the tooltip branch on purpose: while an item is held, onHoverCell lights the
    // held item's part again, replacing whatever the hovered cell lit or cleared. Outside the
    // window the footprint is just hidden.
    const Vantrel::MouseState& mouse = Vantrel::MouseState::instance();
    if (hitTest(mouse.x(), mouse.y()))
        onHoverCell(id >= 0 && id < CELLS ? id : -1);
    else
        footprint_.hide();
}

// ---- Events ----

bool ItemPanel::onEvent(Event* event) {
    // The base panel sees the event first, even when the window is hidden or an exchange is
    // running; the work below depends on its answer and on the active control read after it.
    const bool taken = Vantrel::GUPanel::onEvent(event);
    if (!event || !isVisible()) return taken;
    // Between the two requests of a parts 7/8 exchange the window takes nothing.
    if (swapPending_) return taken;
    const int active = getActiveId();
    switch (event->type) {
        case Vantrel::EVENT_KEY_UP:
            return onKeyUp(*event) || taken;
        case Vantrel::EVENT_MOUSE_MOVE:
            onHover(active);
            return taken;
        case Vantrel::EVENT_MOUSE_DOWN:
            // Buttons and tabs act on the press. Cells, parts and the preview area get false from
            // onControl and do their work on the click event in onClick.
            if (taken && event->args[2] == ACT_LEFT && active != -1) return onControl(active) || taken;
            return taken;
        case Vantrel::EVENT_MOUSE_CLICK:
            return onClick(*event, taken);
        default:
            return taken;
    }
}

// Needs an enabled text entry with a box bound to it, and that box must belong to the chat line or
// the stall chat. Text typed into another box does not block the hot keys here.
bool ItemPanel::textEntryBusy() const {
    const Vantrel::ImeInput& ime = Vantrel::ImeInput::instance();
    if (!ime.isEnabled() || ime.getTextbox() == nullptr) return false;
    const ChatPanel* chat = MainWindow::existingPart(&MainWindow::chatPanel);
    return (chat && ime.getTextbox() == chat->inputBox()) || InGameLinks::current().stallChatBound();
}

bool ItemPanel::onKeyUp(Event& event) {
    // This also holds back Esc: while a chat line has the entry, the key is left to others and no
    // window closes from here.
    if (textEntryBusy()) return false;
    switch (event.args[0]) {
        case 'E':
        case 'e':
            // The pages go round: 0, 1, 2 and back to 0.
            selectBagPage((page_ + 1) % PAGES);
            return true;
        case 'T':
        case 't':
            // Any selector other than 0 goes back to 0, so a value outside 0 and 1 recovers with
            // one key press. The other two pairs work alike.
            selectPair(PAIR_7_8, selectors_[PAIR_7_8] == 0 ? 1 : 0);
            return true;
        case 'Y':
        case 'y':
            selectPair(PAIR_3_4, selectors_[PAIR_3_4] == 0 ? 1 : 0);
            return true;
        case 'U':
        case 'u':
            selectPair(PAIR_2_11, selectors_[PAIR_2_11] == 0 ? 1 : 0);
            return true;
        case KEY_ESCAPE:
            escape(event);
            return true;
        default:
            return false;
    }
}

void ItemPanel::escape(Event& event) {
    ScreenServices& screen = ScreenServices::current();
    if (screen.waitingForRevival()) {
        screen.showNotice(NOTICE_WAITING_FOR_REVIVAL);
        return;
    }
    // The window docked beside the inventory closes first; the stall window after them.
    HudServices& hud = HudServices::current();
    // The first visible window in this order receives the key and the search stops, so one press
    // is handed to one window and the inventory stays open behind it.
    for (InGameWindow w : {InGameWindow::KEEP, InGameWindow::TRADE, InGameWindow::PC_TRADE})
        if (hud.visible(w)) {
            hud.sendKey(w, &event);
            return;
        }
    if (hud.visible(InGameWindow::STALL_KEEPER)) {
        hud.sendKey(InGameWindow::STALL_KEEPER, &event);
        return;
    }
    onEscape();
}

bool ItemPanel::onControl(int id) {
    ItemActionManager& items = actItems();
    HudServices& hud = HudServices::current();
    if (id >= ID_FIRST_PAGE && id < ID_FIRST_PAGE + PAGES) {
        selectBagPage(id - ID_FIRST_PAGE);
        return true;
    }
    // The tab ids run in pairs in the order of the Pair enum, so the half of the offset is the
    // pair and the remainder its selector. ID_TAB_4 is 72: offset 3 gives pair 1 (parts 3 and 4)
    // and selector 1. Reordering the ids or the enum breaks this.
    if (id >= ID_TAB_7 && id <= ID_TAB_11) {
        selectPair(static_cast<Pair>((id - ID_TAB_7) / 2), static_cast<uint8_t>((id - ID_TAB_7) % 2));
        return true;
    }
    if (id >= ID_GOLD && id <= ID_COPPER) {
        // The press is taken but does nothing while a trade, a stall or the storage window is up.
        if (items.services().tradeShown() || items.services().stallShown() || hud.visible(InGameWindow::KEEP))
            return true;
        if (items.isHoldingItem()) {
            actNotice(NOTICE_ITEM_HELD);
        } else if (StackCountPanel* entry = MainWindow::existingPart(&MainWindow::stackCountPanel)) {
            // The offset names the unit: 0 gold, 1 silver, 2 copper, the order of the three ids.
            entry->openMoney(id - ID_GOLD);
        }
        return true;
    }
    switch (id) {
        case ID_STALL:
            beginStall();
            return true;
        case ID_DESTROY: {
            if (anyOpen({InGameWindow::TRADE, InGameWindow::KEEP, InGameWindow::PRODUCE}) ||
                items.services().tradeShown() || items.services().stallShown()) {
                actNotice(NOTICE_WINDOW_OPEN);
                return true;
            }
            ItemConfirmPanel* confirm = MainWindow::existingPart(&MainWindow::itemConfirmPanel);
            if (confirm == nullptr || !items.isHoldingItem()) return true;
            // The dialog must be told which kind of slot the number means. A bag item goes by its
            // bag slot, the loose item by its own source kind; an item held in any other way, such
            // as one taken from a part, opens no dialog.
            if (heldFrom_ == HELD_BAG)
                confirm->openDestroy(ItemActionManager::SOURCE_BAG, actByte(items.heldItem().slot));
            else if (items.isHeldFromBag())
                confirm->openDestroy(ItemActionManager::SOURCE_HELD, actByte(items.heldItem().slot));
            return true;
        }
        case ID_HELP:
            InGameLinks::current().openHelp(ACT_HELP_COLUMN,
                                            tooltipText("거래하기 & 행낭 (단축키 I)").c_str());
            return true;
        case ID_CLOSE:
            // The stall window takes the close while it is up: its own close button lies here.
            if (hud.visible(InGameWindow::STALL_KEEPER)) return true;
            if (items.isHoldingItem())
                actNotice(NOTICE_ITEM_HELD);
            else
                close();
            return true;
        default:
            return false;
    }
}

bool ItemPanel::onClick(const Event& event, bool taken) {
    ScreenServices& screen = ScreenServices::current();
    HudServices& hud = HudServices::current();
    ItemActionManager& items = actItems();
    if (screen.waitingForRevival()) {
        screen.showNotice(NOTICE_WAITING_FOR_REVIVAL);
        return taken;
    }
    // While a request waits for its answer or the error window is up, clicks start nothing new, so
    // a second request cannot be built on a hold the reply is about to change.
    if (MessageNotifier::instance().isPending() || hud.visible(InGameWindow::ERROR)) return taken;
    const int id = getActiveId();
    // The two refusals below skip the close button, so pressing it in a confirmed trade or a busy
    // action shows no notice.
    if (id != ID_CLOSE) {
        if (items.services().tradeShown() && items.services().tradeAccepted()) {
            actNotice(NOTICE_TRADE_CONFIRMED);
            return taken;
        }
        if (hud.actionState() == ACT_ACTION_REFUSING_CLICKS) {
            actNotice(NOTICE_BUSY_ACTION);
            return taken;
        }
    }
    const int button = static_cast<int>(event.args[2]);
    // The right button is passed on even when no control took the event: with an item held it
    // works anywhere the event reaches, and with nothing held an id that is no cell finds no slot.
    // The left button needs a control under it.
    if (button == ACT_RIGHT) return onRightClick(id) || taken;
    if (button != ACT_LEFT || !taken || id == -1) return taken;
    return (items.isHoldingItem() ? onLeftHolding(id) : onLeftEmpty(id)) || taken;
}

// ---- Left click with an item held ----

bool ItemPanel::onLeftHolding(int id) {
    ItemActionManager& items = actItems();
    const bool cell = id >= 0 && id < CELLS;
    // Items lifted from another window are handled before anything else, because their slot number
    // belongs to that window and must not reach the bag or equipment moves below. They can be
    // dropped on a bag cell and nowhere else here.
    if (items.liftedFromShop() || items.liftedFromStorage() || items.liftedFromStall()) {
        const Vantrel::MouseState& mouse = Vantrel::MouseState::instance();
        if (!cell || !hitTest(mouse.x(), mouse.y())) return false;
        if (items.liftedFromShop())
            dropFromShop(id);
        else if (items.liftedFromStorage())
            dropFromStorage(id);
        else
            dropFromStall(id);
        return true;
    }
    if ((id >= ID_FIRST_PART && id < ID_FIRST_PART + PARTS) || id == ID_PREVIEW) {
        // The preview area names no part, hence -1. Only equipFromEquipment looks at the drop
        // part; items from the bag and the loose item go to the part their own data gives,
        // whichever part was clicked.
        const int dropPart = id == ID_PREVIEW ? -1 : shownPart(id - ID_FIRST_PART);
        // heldFrom_ covers items picked up in this window. isHeldFromBag, in spite of its name,
        // marks the loose item, which lies in no bag slot and is sent as SOURCE_HELD; the pickers
        // here pass false for it. The same three-way test decides the bag drops below.
        if (heldFrom_ == HELD_BAG)
            equipFromBag(dropPart);
        else if (heldFrom_ == HELD_PART)
            equipFromEquipment(dropPart);
        else if (items.isHeldFromBag())
            equipLoose(dropPart);
        return true;
    }
    if (!cell) return false;
    const int occupants = occupantsUnderHeld(id);
    // With two or more items underneath there is no single one to stack or exchange with, so the
    // click is taken and the item stays on the mouse.
    if (occupants < 0 || occupants >= 2) return true;
    if (heldFrom_ == HELD_BAG)
        moveBagItem(id);
    else if (heldFrom_ == HELD_PART)
        unequipToBag(id);
    else if (items.isHeldFromBag())
        moveLooseItem(id);
    return true;
}

void ItemPanel::equipFromBag(int) {
    ItemActionManager& items = actItems();
    const HeldItem& held = items.heldItem();
    // A single piece lifted for an upgrade is not meant to be worn; it goes back to its stack.
    if (upgradePick_ && held.count == 1) {
        returnHeldItem(1);
        return;
    }
    const int part = equipPartFor(held.itemId, ItemActionManager::SOURCE_BAG, -1);
    if (part >= 0) items.requestEquip(ItemActionManager::SOURCE_BAG, actByte(held.slot), actByte(part));
}

void ItemPanel::equipFromEquipment(int dropPart) {
    ItemActionManager& items = actItems();
    const HeldItem& held = items.heldItem();
    const int from = held.slot;
    const int part = equipPartFor(held.itemId, ItemActionManager::SOURCE_PART, from);
    // The item goes back without a request when it has no part, when it is dropped on the cell it
    // shares with its partner, or when its part is the one it came from. An item from part 7
    // dropped on part 8 is returned; exchanging the two is the work of swapPart7and8. Over the
    // preview dropPart is -1, so there the first and last tests decide.
    if (part < 0 || samePair(from, dropPart) || part == dropPart || part == from) {
        returnHeldItem(0);
        return;
    }
    items.requestEquip(ItemActionManager::SOURCE_PART, actByte(from), actByte(part));
}

void ItemPanel::equipLoose(int) {
    ItemActionManager& items = actItems();
    const HeldItem& held = items.heldItem();
    const int part = equipPartFor(held.itemId, ItemActionManager::SOURCE_HELD, -1);
    if (part >= 0) items.requestEquip(ItemActionManager::SOURCE_HELD, actByte(held.slot), actByte(part));
}

bool ItemPanel::placeHeld(int cell, int mode, int& target) {
    uint8_t under = 0;
    target = -1;
    // A non-zero answer from the rules is a refusal. They get the row in the whole bag, not on the
    // page: on page 1, cell 10 is row 1 * 5 + 1 = 6, column 2. The target slot must be checked
    // too, as it is narrowed to a byte afterwards.
    return !actItems().placeHeldInBag(mode, bagRowOf(cell), cell % COLUMNS, target, under) && target >= 0;
}

void ItemPanel::moveHeldTo(int cell, int mode, uint8_t kind) {
    int target = -1;
    if (!placeHeld(cell, mode, target)) return;
    ItemActionManager& items = actItems();
    const HeldItem held = items.heldItem();
    // One piece of a stack laid over its own stack lands in its own slot: a move that changes nothing,
    // and one whose honest answer the move reply cannot carry out. It goes back unasked.
    if (kind == ItemActionManager::SOURCE_BAG && target == held.slot &&
        held.count < items.inventorySlot(held.slot).count) {
        returnHeldItem(1);
        return;
    }
    // The held count travels with the request, so one piece lifted off a stack moves as one piece.
    // The row and column are those clicked, while the target slot is the one the rules chose.
    items.requestMoveItem(kind, actByte(held.slot), actByte(target), actByte(bagRowOf(cell)),
                          actByte(cell % COLUMNS), held.count);
}

void ItemPanel::moveBagItem(int cell) {
    const HeldItem held = actItems().heldItem();
    // Put down exactly where its top-left cell was, the item has not moved, so it goes back
    // without asking the server. This is tested before the upgrade case, so a piece of material
    // returned to its own corner is not tried on itself.
    if (held.row == bagRowOf(cell) && held.column == cell % COLUMNS) {
        returnHeldItem(1);
        return;
    }
    // An upgrade piece is not moved about the bag: over exactly one item it tries the upgrade, and
    // over anything else it goes back.
    if (upgradePick_ && held.count == 1) {
        if (occupantsUnderHeld(cell) == 1)
            tryUpgrade(cell, ItemActionManager::SOURCE_BAG);
        else
            returnHeldItem(1);
        return;
    }
    moveHeldTo(cell, ItemActionManager::SOURCE_BAG, ItemActionManager::SOURCE_BAG);
}
void ItemPanel::unequipToBag(int cell) {
    moveHeldTo(cell, ItemActionManager::SOURCE_PART, ItemActionManager::SOURCE_PART);
}
void ItemPanel::moveLooseItem(int cell) {
    const HeldItem held = actItems().heldItem();
    // Unlike a piece from the bag, the loose item has no stack to return to, so when there is no
    // single item below it falls through to an ordinary move.
    if (upgradePick_ && held.count == 1 && occupantsUnderHeld(cell) == 1) {
        tryUpgrade(cell, ItemActionManager::SOURCE_HELD);
        return;
    }
    // The loose item is placed as mode 8: a free place takes the first free slot.
    constexpr int LOOSE_MODE = 8;
    moveHeldTo(cell, LOOSE_MODE, ItemActionManager::SOURCE_HELD);
}
// ---- Upgrades ----

void ItemPanel::tryUpgrade(int cell, int sourceKind) {
    ItemActionManager& items = actItems();
    const HeldItem held = items.heldItem();
    const int row = bagRowOf(cell), column = cell % COLUMNS;
    // The occupant is a grid byte, slot plus one with 0 for none, so byte 6 means target slot 5.
    const uint8_t occupant = items.trialBagOccupant(row, column, held.itemId);
    if (occupant == 0) return;
    const int targetSlot = occupant - 1;
    int32_t material = 0;
    // The held item is the material and the item below is the one to upgrade. With no recipe (-1),
    // material is what gets reported, and it stays 0 unless the search fills it in.
    const int32_t recipe = findUpgradeFor(held.itemId, items.inventorySlot(targetSlot).itemId, &material);
    if (recipe != -1)
        confirmUpgrade(recipe, targetSlot, held.slot, sourceKind);
    else
        reportMissingMaterial(material);
}

void ItemPanel::confirmUpgrade(int32_t recipe, int targetSlot, int materialSlot, int sourceKind) {
    HudServices& hud = HudServices::current();
    const int skillIndex = hud.upgradeSkillIndex();
    // The index is used on the player's skill list a few lines down, so it is checked against the
    // list's size first.
    if (skillIndex < 0 || skillIndex >= LEARNED_SKILL_COUNT) {
        actNotice(NOTICE_NO_UPGRADE_SKILL);
        return;
    }
    if (skillIndex == ACT_NO_SKILL) return;
    const UpgradeData* upgrade = findUpgrade(recipe);
    const SkillData* skill = findSkill(actItems().player().skills[skillIndex].skillId);
    if (upgrade == nullptr || skill == nullptr) return;
    // A minimum of 0 asks nothing of the skill. Otherwise the skill's form must reach it: a
    // minimum of 3 with a skill at form 2 ends in the notice.
    if (upgrade->minForm() != 0 && upgrade->minForm() > skill->form()) {
        actNotice(NOTICE_FORMS_SHORT);
        return;
    }
    // The record handed to the confirm dialog: source kind at 0, recipe in bytes 4 to 7, target
    // slot at 8, material slot at 9, skill index at 10. The remaining bytes are zero from the
    // initialiser. Nothing is requested here; the dialog takes it from this point.
    uint8_t record[12] = {actByte(sourceKind)};
    RecordBytes::putI32(record, 4, recipe);
    record[8] = actByte(targetSlot);
    record[9] = actByte(materialSlot);
    record[10] = actByte(skillIndex);
    if (ItemConfirmPanel* confirm = MainWindow::existingPart(&MainWindow::itemConfirmPanel))
        confirm->openUpgrade(record);
}

void ItemPanel::reportMissingMaterial(int32_t material) {
    actPopup(NOTICE_MATERIAL_MISSING);
    const ItemData* item = findItem(material);
    // For an unknown material the popup is all the player gets, since there is no name to put in
    // the chat line.
    if (item == nullptr) return;
    const std::string line = tooltipText("업그레이드를 위해서는 ") + std::string(item->name()) +
                             tooltipText(" 이(가) 필요합니다.");
    ScreenServices::current().addChatLine(line.c_str(), ACT_CHAT_SYSTEM, ACT_CHAT_ORANGE);
}

// ---- Left click with nothing held ----

bool ItemPanel::onLeftEmpty(int id) {
    ItemActionManager& items = actItems();
    const bool tradeOrStall = items.services().tradeShown() || items.services().stallShown();
    if (id >= ID_FIRST_PART && id < ID_FIRST_PART + PARTS) {
        const int part = shownPart(id - ID_FIRST_PART);
        // With nothing worn there the click is not claimed, so onClick falls back on what the base
        // panel answered.
        if (part < 0 || items.equipmentSlot(part).itemId == 0) return false;
        if (tradeOrStall)
            actNotice(NOTICE_TRADE_OR_STALL);
        else
            pickEquipItem(part);
        return true;
    }
    if (id < 0 || id >= CELLS) return false;
    const int slot = slotAt(id, false);
    if (slot < 0) return false;
    if (tradeOrStall) {
        // A visitor at someone's stall cannot lift bag items; the click is swallowed without a
        // notice. In a trade or the player's own stall, lifting is allowed unless the item is
        // already on offer.
        if (items.replyWindows().stallShownAsVisitor()) return true;
        // The offer check counts slots from 1, as the grid bytes do, so slot 0 is asked for as 1.
        if (items.isSlotOffered(2, 1, slot + 1)) {
            actNotice(NOTICE_ALREADY_OFFERED);
            return true;
        }
    }
    const ItemSlot s = items.inventorySlot(slot);
    const ItemData* item = findItem(s.itemId);
    const bool ctrl = Vantrel::KeyboardState::instance().isKeyDown(Vantrel::KEY_CTRL);
    // Ctrl takes one piece off a stack of two or more. In a trade, or with the storage or shop
    // window open, Ctrl is ignored and the whole stack is lifted.
    if (item && item->stacks() && s.count >= 2 && ctrl && !items.services().tradeShown() &&
        !anyOpen({InGameWindow::KEEP, InGameWindow::TRADE}))
        pickOne(id);
    else
        pickBagItem(id);
    return true;
}

void ItemPanel::pickEquipItem(int part) {
    ItemActionManager& items = actItems();
    const ItemSlot s = items.equipmentSlot(part);
    const uint8_t word[4] = {s.word[0], s.word[1], s.row, s.column};
    items.holdBagItem(word, s.itemId, s.count, part, false);
    // This removes the picture of the item; the equipment record is not touched here, which is why
    // onHover has to recognise a part whose item is on the mouse.
    clearEquipCell(part);
    heldFrom_ = HELD_PART;
}

int ItemPanel::liftFromBag(int cell, bool whole) {
    ItemActionManager& items = actItems();
    const int slot = slotAt(cell, false);
    if (slot < 0) return -1;
    const ItemSlot s = items.inventorySlot(slot);
    ScreenServices::current().playSound(SOUND_PICK);
    const uint8_t word[4] = {s.word[0], s.word[1], s.row, s.column};
    // The bag's own record keeps its full count; only the held copy says 1 for a single piece.
    // moveHeldTo compares the two to tell a piece from a whole stack.
    items.holdBagItem(word, s.itemId, whole ? s.count : 1, slot, false);
    heldFrom_ = HELD_BAG;
    return slot;
}

// The rest of the stack stays where it is, so the model, the count label and the trial grid are
// left alone and no picked cell is recorded, unlike in pickBagItem.
void ItemPanel::pickOne(int cell) {
    liftFromBag(cell, false);
}

void ItemPanel::pickBagItem(int cell) {
    const int slot = liftFromBag(cell, true);
    if (slot < 0) return;
    ItemActionManager& items = actItems();
    const ItemSlot s = items.inventorySlot(slot);
    // The item's model and count stand on the page of its top-left cell, which is another page when
    // the click took the lower part of an item reaching over from the page above.
    const int itemPage = s.row / PAGE_ROWS;
    // The row is counted over the whole bag. An item at row 7, column 2 stands on page 7 / 5 = 1,
    // in cell 2 * 8 + 2 = 18.
    const int top = (s.row % PAGE_ROWS) * COLUMNS + s.column;
    if (itemPage == page_) {
        clearCell(top);
        // The count of a larger stack sits in its last cell.
        if (const ItemData* item = findItem(s.itemId)) {
            const int last = ItemGrid::lastFootprintCell(s.row % PAGE_ROWS, s.column, item->width(),
                                                         item->height(), PAGE_ROWS, COLUMNS);
            if (last >= 0) blankCountLabel(last);
        }
    }
    // The trial grid is built afresh from the bag and then loses the held item, so its old cells
    // count as free for hovering and dropping. The other order would put the item back. The
    // removal takes the slot plus one, like the grid's bytes.
    items.buildTrialBagGrid();
    items.removeFromTrialBagGrid(actByte(slot + 1));
    // Recorded even when the item's page is not the one shown, so that turning to that page does
    // not draw the model in the cell it was lifted from.
    pickedPage_ = actByte(itemPage);
    pickedCell_ = actByte(top);
}

void ItemPanel::pickUpgradeMaterial(int cell) {
    ItemActionManager& items = actItems();
    if (items.services().tradeShown() || items.services().stallShown() ||
        anyOpen({InGameWindow::KEEP, InGameWindow::TRADE})) {
        actPopup(NOTICE_WINDOW_OPEN);
        return;
    }
    pickOne(cell);
    // Together with a held count of 1 this flag changes what the next click means: over one item
    // it tries an upgrade, while a drop on a part or a right click sends the piece back.
    upgradePick_ = true;
}

// ---- The right button ----

bool ItemPanel::onRightClick(int id) {
    ItemActionManager& items = actItems();
    if (items.isHoldingItem() && items.isHeldFromBag()) {
        // The loose item lies in no bag slot; its use names slot 0, as its hold does.
        items.requestUseItem(ItemActionManager::SOURCE_HELD, 0);
        return true;
    }
    if (!items.isHoldingItem()) {
        // The trial grid is read here, so an item counts by where it lies for placing, the same
        // view useBagItem takes.
        const int slot = slotAt(id, true);
        if (slot < 0) return false;
        const ItemData* item = findItem(items.inventorySlot(slot).itemId);
        if (item && item->type() == KIND_MATERIAL)
            pickUpgradeMaterial(id);
        else
            useBagItem(id);
        return true;
    }
    const HeldItem& held = items.heldItem();
    // A right click cancels the upgrade and returns the piece instead of using it.
    if (upgradePick_ && held.count == 1) {
        returnHeldItem(1);
        return true;
    }
    // Only an item lifted out of the bag names a bag slot: an item held from the shop, storage, a
    // stall or a part names a slot of its own window, and using "bag slot n" would use another item.
    if (heldFrom_ == HELD_BAG) items.requestUseItem(ItemActionManager::SOURCE_BAG, actByte(held.slot));
    return true;
}

void ItemPanel::useBagItem(int cell) {
    const int slot = slotAt(cell, true);
    if (slot >= 0) actItems().requestUseItem(ItemActionManager::SOURCE_BAG, actByte(slot));
}

// ---- Items held from other windows ----

void ItemPanel::dropFromShop(int cell) {
    // onLeftHolding branches here before its own occupancy test, so each of the three drops makes
    // its own. One item underneath is let through and the rules decide about it; a stall purchase
    // is stricter and needs free cells.
    const int occupants = occupantsUnderHeld(cell);
    constexpr int FROM_SHOP = 2;
    int target = -1;
    if (occupants < 0 || occupants >= 2 || !placeHeld(cell, FROM_SHOP, target)) return;
    ItemActionManager& items = actItems();
    // The held slot is the shop's slot; target, row and column are the place in the player's bag.
    items.requestBuy(items.currentNpcActorId(), actByte(items.heldItem().slot), actByte(target),
                     actByte(bagRowOf(cell)), actByte(cell % COLUMNS), 1);
}
void ItemPanel::dropFromStorage(int cell) {
    const int occupants = occupantsUnderHeld(cell);
    int target = -1;
    if (occupants < 0 || occupants >= 2 || !placeHeld(cell, ItemActionManager::SOURCE_STORAGE, target))
        return;
    ItemActionManager& items = actItems();
    items.requestStorageWithdraw(actByte(items.heldItem().slot), actByte(target), actByte(bagRowOf(cell)),
                                 actByte(cell % COLUMNS));
}
void ItemPanel::dropFromStall(int cell) {
    // A stall's item goes only onto free cells.
    constexpr int FROM_STALL = 10;
    int target = -1;
    if (occupantsUnderHeld(cell) != 0 || !placeHeld(cell, FROM_STALL, target)) return;
    ItemActionManager& items = actItems();
    items.requestStallBuy(SocialState::instance().selectedPlayerId(), actByte(items.heldItem().slot),
                          actByte(target), actByte(bagRowOf(cell)), actByte(cell % COLUMNS), 1);
}
// ---- The two weapon slots (equipment slots 7 and 8), and the own stall ----

void ItemPanel::swapPart7and8() {
    ItemActionManager& items = actItems();
    // Both parts must be filled, no request may be waiting and no loose item may be held, or the
    // exchange does not start. The pending flag also keeps a repeated key press from starting a
    // second one.
    if (swapPending_ || MessageNotifier::instance().isPending() || items.isHeldFromBag() ||
        items.equipmentSlot(7).itemId == 0 || items.equipmentSlot(8).itemId == 0)
        return;
    // An item picked in this window goes back first, since it may be one of the two being
    // exchanged.
    if (items.isHoldingItem()) {
        if (heldFrom_ == HELD_BAG)
            returnHeldItem(1);
        else if (heldFrom_ == HELD_PART)
            returnHeldItem(0);
    }
    // From here onEvent ignores input to this window until the exchange is finished or given up;
    // the start time lets releaseStaleSwap end the wait when the second reply does not come.
    swapPending_ = true;
    swapSince_ = Platform::timeGetTime();
    items.requestEquip(ItemActionManager::SOURCE_PART, 7, 8);
    // A first step the rules refused sent nothing and took no pending flag: no reply will end the wait.
    if (!MessageNotifier::instance().isPending()) swapPending_ = false;
}

void ItemPanel::beginStall() {
    ItemActionManager& items = actItems();
    HudServices& hud = HudServices::current();
    if (items.services().tradeShown() ||
        anyOpen({InGameWindow::TRADE, InGameWindow::KEEP, InGameWindow::PRODUCE, InGameWindow::OTHER_INFO})) {
        actNotice(NOTICE_WINDOW_OPEN);
        return;
    }
    if (hud.visible(InGameWindow::STATUS)) {
        actNotice(NOTICE_STATUS_OPEN);
        return;
    }
    const int32_t seller = items.visitedStallSeller();
    // A seller of 0 means no stall is being visited, and the player's own id is no obstacle. Any
    // other seller blocks opening a stall.
    if (seller != 0 && seller != items.services().ownActorId()) {
        actNotice(NOTICE_OTHER_STALL);
        return;
    }
    if (items.isHoldingItem()) {
        actNotice(NOTICE_ITEM_HELD);
        return;
    }
    // Ends quietly when the stall window on screen is a visitor's view or the own stall is already
    // open. An own stall window that is shown but not yet open passes on to openOwnStall.
    if (items.services().stallShown() &&
        (items.replyWindows().stallShownAsVisitor() || items.services().stallOpen()))
        return;
    hud.openOwnStall();
}
