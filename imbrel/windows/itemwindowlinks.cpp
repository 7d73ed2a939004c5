// Where the links of the other folders reach the item windows of the in-game screen: the item rules'
// held model, upgrade pick and quick-slot skill, the item replies' inventory, item confirmation,
// upgrade result and production window, the screen's own input (Alt+Z, the held item, the
// tooltips), the menu bar's and the text command's stall, and the quick-slot bar's tooltip. Each
// reaches its window only while the screen is built (between MainWindow::create and its teardown) and
// does nothing otherwise, so the rules and replies run the same before the first world entry and in
// tests without a screen. The developer consoles pass their calls on to these after their own
// printing.
#include "imbrel/character/playerdata.h"
#include "imbrel/screen/defaultmenu.h"
#include "imbrel/screen/hudservices.h"
#include "imbrel/screen/ingamelinks.h"
#include "imbrel/screen/linkpanel.h"
#include "imbrel/screen/mainwindow.h"
#include "imbrel/screen/textcommand.h"
#include "imbrel/session/itemactions.h"
#include "imbrel/session/itemlinks.h"
#include "imbrel/session/itemreplylinks.h"
#include "imbrel/windows/descriptor.h"
#include "imbrel/windows/itemdialogs.h"
#include "imbrel/windows/itempanel.h"
#include "imbrel/windows/keeppanel.h"
#include "imbrel/windows/otherinfo.h"
#include "imbrel/windows/pctradepanel.h"
#include "imbrel/windows/producepanel.h"
#include "imbrel/windows/screenwindowlinks.h"
#include "imbrel/windows/skillpanel.h"
#include "imbrel/windows/tradepanel.h"
#include "imbrel/windows/windowingamelinks.h"
#include "imbrel/windows/windowitemreplies.h"
#include "imbrel/windows/windowitemservices.h"
#include "imbrel/windows/windowtextcommandlinks.h"

namespace {

ItemPanel* inventoryWindow() {
    return MainWindow::existingPart(&MainWindow::itemPanel);
}

}  // namespace

// ---- The item rules ----

void WindowItemServices::setHeldItem3D(int32_t itemId) {
    if (ItemPanel* inventory = inventoryWindow()) inventory->setHeldItem3D(itemId);
}

void WindowItemServices::clearHeldItem3D() {
    if (ItemPanel* inventory = inventoryWindow()) inventory->clearHeldItem3D();
}

bool WindowItemServices::upgradePick() const {
    const ItemPanel* inventory = inventoryWindow();
    return inventory && inventory->upgradePick();
}

void WindowItemServices::clearUpgradePick() {
    if (ItemPanel* inventory = inventoryWindow()) inventory->clearUpgradePick();
}

int32_t WindowItemServices::selectedQuickSkill() const {
    const LinkPanel* bar = MainWindow::existingPart(&MainWindow::linkPanel);
    return bar ? bar->activeSkillId() : 0;
}

// ---- The item replies ----

void WindowItemReplies::clearPickedCell() {
    if (ItemPanel* inventory = inventoryWindow()) inventory->clearPickedCell();
}

void WindowItemReplies::refreshBagPage() {
    if (ItemPanel* inventory = inventoryWindow()) inventory->refreshBag();
}

void WindowItemReplies::refreshEquipmentPage() {
    if (ItemPanel* inventory = inventoryWindow()) inventory->refreshEquipment();
}

void WindowItemReplies::openInventory() {
    if (ItemPanel* inventory = inventoryWindow()) inventory->setOpen(true);
}

void WindowItemReplies::closeInventory() {
    ItemPanel* inventory = inventoryWindow();
    if (inventory && inventory->isVisible()) inventory->close();
}

void WindowItemReplies::removePartModel(int part) {
    if (ItemPanel* inventory = inventoryWindow()) inventory->clearEquipCell(part);
}

void WindowItemReplies::showPartModel(int part) {
    ItemPanel* inventory = inventoryWindow();
    if (inventory == nullptr) return;
    inventory->setEquipItem3D(ItemActionManager::instance().equipmentSlot(part).itemId, part);
}

void WindowItemReplies::createPreviewActor() {
    if (ItemPanel* inventory = inventoryWindow()) inventory->createPreviewActor();
}

void WindowItemReplies::selectPreviewPair(PreviewPair pair, int which) {
    ItemPanel* inventory = inventoryWindow();
    if (inventory == nullptr) return;
    const ItemPanel::Pair pairs[] = {ItemPanel::PAIR_7_8, ItemPanel::PAIR_3_4, ItemPanel::PAIR_2_11};
    inventory->selectPair(pairs[static_cast<int>(pair)], which != 0 ? 1 : 0);
}

bool WindowItemReplies::weaponSwapPending() const {
    const ItemPanel* inventory = inventoryWindow();
    return inventory && inventory->swapPending();
}

void WindowItemReplies::clearWeaponSwap() {
    if (ItemPanel* inventory = inventoryWindow()) inventory->clearSwap();
}

void WindowItemReplies::returnHeldItem() {
    ItemPanel* inventory = inventoryWindow();
    if (inventory == nullptr || !ItemActionManager::instance().isHoldingItem()) return;
    inventory->returnHeldItem(inventory->heldFrom() == ItemPanel::HELD_PART ? 0 : 1);
}

void WindowItemReplies::hideCellMarks() {
    if (ItemPanel* inventory = inventoryWindow()) inventory->hideCellMarks();
}

void WindowItemReplies::closeItemConfirm() {
    if (ItemConfirmPanel* confirm = MainWindow::existingPart(&MainWindow::itemConfirmPanel)) confirm->close();
}

void WindowItemReplies::clearUpgradeLines() {
    if (UpgradePanel* result = MainWindow::existingPart(&MainWindow::upgradePanel)) result->clearLines();
}

void WindowItemReplies::setUpgradeItem(int32_t itemId, int which) {
    if (UpgradePanel* result = MainWindow::existingPart(&MainWindow::upgradePanel))
        result->setItem(itemId, which);
}

void WindowItemReplies::openUpgrade() {
    if (UpgradePanel* result = MainWindow::existingPart(&MainWindow::upgradePanel)) result->setOpen(true);
}

const uint8_t* WindowItemReplies::produceMaterials() const {
    const ProducePanel* production = MainWindow::existingPart(&MainWindow::producePanel);
    return production ? production->materialSlots() : nullptr;
}

void WindowItemReplies::closeProduce() {
    if (ProducePanel* production = MainWindow::existingPart(&MainWindow::producePanel)) production->close();
}

void WindowItemReplies::openProduce() {
    if (ProducePanel* production = MainWindow::existingPart(&MainWindow::producePanel))
        production->setVisible(true);
}

// ---- The in-game screen's own input ----

void WindowInGameLinks::swapPart7and8() {
    if (ItemPanel* inventory = inventoryWindow()) inventory->swapPart7and8();
}

int WindowInGameLinks::heldItemSource() const {
    const ItemPanel* inventory = inventoryWindow();
    return inventory ? inventory->heldFrom() : ItemPanel::HELD_NONE;
}

bool WindowInGameLinks::inventoryPending() const {
    const ItemPanel* inventory = inventoryWindow();
    return inventory && inventory->swapPending();
}

void WindowInGameLinks::returnHeldItem() {
    if (ItemPanel* inventory = inventoryWindow()) inventory->returnHeldItem(1);
}

void WindowInGameLinks::releaseStaleItemRequests(uint32_t now) {
    if (ItemPanel* inventory = inventoryWindow()) inventory->releaseStaleSwap(now);
}

void WindowInGameLinks::hideTooltip(InGameWindow window) {
    if (window == InGameWindow::ITEM) {
        if (ItemPanel* inventory = inventoryWindow()) inventory->hideTooltip();
    } else if (window == InGameWindow::PRODUCE) {
        if (ProducePanel* production = MainWindow::existingPart(&MainWindow::producePanel))
            production->hideTooltip();
    } else if (window == InGameWindow::SKILL) {
        if (SkillPanel* skills = MainWindow::existingPart(&MainWindow::skillPanel)) skills->hideTooltip();
    } else if (window == InGameWindow::OTHER_INFO) {
        if (OtherInfo* info = MainWindow::existingPart(&MainWindow::otherInfo)) info->hideTooltip();
    } else if (window == InGameWindow::TRADE) {
        if (TradePanel* shop = MainWindow::existingPart(&MainWindow::tradePanel)) shop->hideTooltip();
    } else if (window == InGameWindow::PC_TRADE) {
        if (PcTradePanel* trade = MainWindow::existingPart(&MainWindow::pcTradePanel)) trade->hideTooltip();
    } else if (window == InGameWindow::KEEP) {
        if (KeepPanel* storage = MainWindow::existingPart(&MainWindow::keepPanel)) storage->hideTooltip();
    }
}

// ---- The stall from the menu bar and the text command ----

void WindowHudServices::beginStall() {
    if (ItemPanel* inventory = inventoryWindow()) inventory->beginStall();
}

void WindowTextCommandLinks::beginStall() {
    if (ItemPanel* inventory = inventoryWindow()) inventory->beginStall();
}

// ---- The quick-slot bar's tooltip ----

void WindowHudServices::showSlotTooltip(int kind, int value, int x, int y) {
    Descriptor* tip = MainWindow::existingPart(&MainWindow::descriptor);
    const LinkPanel* bar = MainWindow::existingPart(&MainWindow::linkPanel);
    if (tip == nullptr) return;
    // The bar gives its slot in its own coordinates; the screen's tooltip lies in the screen's.
    const Vantrel::GUPoint at = bar ? bar->getAbsolutePosition() : Vantrel::GUPoint{};
    const int px = at.x + x, py = at.y + y;
    switch (kind) {
        case LinkPanel::ITEM:
            tip->showItem(Descriptor::QUICK_SLOT, value, 0, {px, py});
            break;
        case LinkPanel::SKILL:
        case LinkPanel::INNER_ART:
        case LinkPanel::LIGHTNESS: {
            if (value < 0 || value >= LEARNED_SKILL_COUNT) break;
            // A learned skill the bar links is known: the value requirement shows only while its
            // learning is not complete (value 0).
            const LearnedSkill& learned = player().skills[value];
            tip->showSkill(learned.skillId, px, py, learned.value != 0 ? 1 : 0);
            break;
        }
        case LinkPanel::EMOTE:
            tip->showAction(value, px, py);
            break;
        default:
            tip->setShown(false);
            break;
    }
}
