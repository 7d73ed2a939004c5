// Where the in-game screen's own links reach the game windows as a whole: the set-up's refreshes of
// the skill, inventory, quest, storage, status and friend windows, and the heads-up windows opening a
// window by its row (the side windows and the skill window slide, the others show). The screen
// declares them with the rest of its links (imbrel/screen/ingamelinks.h, hudservices.h); they live
// here because only this folder knows the windows' types.
#include "imbrel/screen/defaultmenu.h"
#include "imbrel/screen/gamepanel.h"
#include "imbrel/screen/hudservices.h"
#include "imbrel/screen/ingamelinks.h"
#include "imbrel/screen/mainwindow.h"
#include "imbrel/screen/optionpanels.h"
#include "imbrel/session/itemactions.h"
#include "imbrel/windows/friendpanel.h"
#include "imbrel/windows/itempanel.h"
#include "imbrel/windows/keeppanel.h"
#include "imbrel/windows/questpanel.h"
#include "imbrel/windows/screenwindowlinks.h"
#include "imbrel/windows/skillpanel.h"
#include "imbrel/windows/statuspanel.h"
#include "imbrel/windows/windowingamelinks.h"

void WindowInGameLinks::refreshAtSetup(InGameRefresh what) {
    MainWindow* screen = MainWindow::existing();
    ItemPanel* inventory = screen ? screen->itemPanel() : nullptr;
    ItemActionManager& items = ItemActionManager::instance();
    switch (what) {
        case InGameRefresh::SKILL_TREES:
            if (screen && screen->skillPanel()) screen->skillPanel()->rebuild();
            break;
        case InGameRefresh::COMMUNITY_OPTIONS:
            if (screen && screen->setupPanel()) screen->setupPanel()->sendStartingCommunity();
            break;
        case InGameRefresh::EQUIPMENT:
            if (inventory) inventory->refreshEquipment();
            break;
        case InGameRefresh::BAG:
            // The item layer's grids are its own, not the windows': without them the first placement
            // after entry would see an empty bag and put an item over another.
            items.buildBagGrid();
            if (inventory) inventory->refreshBag();
            break;
        case InGameRefresh::TRIAL_BAG_GRID:
            items.setupForMainGame();
            break;
        case InGameRefresh::QUESTS:
            if (QuestPanel* journal = screen ? screen->questPanel() : nullptr) journal->refresh();
            break;
        case InGameRefresh::STORAGE:
            if (KeepPanel* storage = screen ? screen->keepPanel() : nullptr) {
                storage->clearCells();
                storage->refresh();
                storage->refreshCellMarks();
            }
            break;
        case InGameRefresh::STATUS:
            if (StatusPanel* status = screen ? screen->statusPanel() : nullptr) status->refresh();
            break;
        case InGameRefresh::FRIEND_LISTS:
            if (FriendPanel* friends = screen ? screen->friendPanel() : nullptr) friends->loadLists();
            break;
        case InGameRefresh::HELD_ITEM:
            // An item still on the mouse from before the world was left is held again (by the
            // trial grid's step): the inventory opens around it.
            if (items.isHoldingItem() && screen && screen->defaultMenu())
                screen->defaultMenu()->openInventory(false);
            break;
        default:
            break;
    }
}

void WindowHudServices::setOpen(InGameWindow window, bool open) {
    MainWindow* screen = MainWindow::existing();
    Vantrel::GUComponent* w = screen ? screen->window(window) : nullptr;
    // A placeholder shows nothing, yet shown it would take Esc from the system menu (and, modal,
    // every event from the whole screen).
    if (!w || !built(window)) return;
    if (auto* side = dynamic_cast<SideWindow*>(w))
        side->setOpen(open);
    else if (auto* skills = dynamic_cast<SkillPanel*>(w))
        skills->setOpen(open);
    else
        w->setVisible(open);
}
