// Where the links of the other folders reach the quest windows of the in-game screen: the social
// replies' quest-state updates, the item rules' NPC step check and quest item grid, the death
// handler's lost quests, the NPC menus' quest button, and where the journal reaches the NPC shop.
// Each reaches its window only while the screen is built and answers "none" otherwise, so the rules
// and replies run the same before the first world entry and in tests without a screen.
#include "imbrel/data/npc.h"
#include "imbrel/screen/emoticonpanel.h"
#include "imbrel/screen/mainwindow.h"
#include "imbrel/session/combatpackets.h"
#include "imbrel/session/itemactions.h"
#include "imbrel/session/itemlinks.h"
#include "imbrel/session/questrules.h"
#include "imbrel/session/socialstate.h"
#include "imbrel/windows/combatservices.h"
#include "imbrel/windows/itempanel.h"
#include "imbrel/windows/npcmenus.h"
#include "imbrel/windows/questdialogs.h"
#include "imbrel/windows/questitempanel.h"
#include "imbrel/windows/questpanel.h"
#include "imbrel/windows/skillpanel.h"
#include "imbrel/windows/statuspanel.h"
#include "imbrel/windows/tradepanel.h"
#include "imbrel/windows/windowitemservices.h"
#include "imbrel/windows/windowsocialservices.h"

namespace {

QuestPanel* questJournal() {
    return MainWindow::existingPart(&MainWindow::questPanel);
}

void questLinkHide(Vantrel::GUComponent* window) {
    if (window && window->isVisible()) window->setVisible(false);
}

TradePanel* questShop() {
    return MainWindow::existingPart(&MainWindow::tradePanel);
}

}  // namespace

// ---- The social replies (quest-state updates)

void WindowSocialServices::onQuestUpdate(const uint8_t (&record)[40]) {
    if (QuestPanel* journal = questJournal()) journal->onQuestUpdate(record);
}

const char* WindowSocialServices::questUpdateMisfit(const uint8_t (&record)[40]) {
    return QuestRules::misfit(playerData().store, QuestRules::readUpdate(record));
}

void WindowSocialServices::hideNpcQuestDialogue() {
    questLinkHide(MainWindow::existingPart(&MainWindow::npcQuestTalkPanel));
}

void WindowSocialServices::hideQuestGiveUp() {
    questLinkHide(MainWindow::existingPart(&MainWindow::questGiveUpPanel));
}

void WindowSocialServices::closeWindowsForQuest() {
    const MainWindow* screen = MainWindow::existing();
    if (screen == nullptr) return;
    if (ItemPanel* inventory = screen->itemPanel(); inventory && inventory->isVisible()) inventory->close();
    if (StatusPanel* status = screen->statusPanel(); status && status->isVisible()) status->close();
    if (SkillPanel* skills = screen->skillPanel(); skills && skills->isVisible()) skills->setOpen(false);
    if (QuestShop::shown()) QuestShop::close();
    questLinkHide(screen->emoticonPanel());
}

// ---- The item rules

bool WindowItemServices::tryNpcQuestStep() {
    QuestPanel* journal = questJournal();
    return journal && journal->tryNpcQuestStep();
}

ItemSlot* WindowItemServices::questItems() {
    QuestItemKeepPanel* items = MainWindow::existingPart(&MainWindow::questItemKeepPanel);
    return items ? items->entries() : nullptr;
}

// ---- The death handler

void WindowCombatServices::reportLostQuests() {
    if (QuestPanel* journal = questJournal()) journal->reportLostQuests();
}

// ---- The NPC menus' quest button

bool NpcMenuLinks::fillQuestList() {
    if (NpcQuestPanel* list = MainWindow::existingPart(&MainWindow::npcQuestPanel)) return list->fillForNpc();
    return findNpc(ItemActionManager::instance().currentNpcTableId()) != nullptr;
}

// ---- The NPC shop's reward choice

bool QuestShop::shown() {
    const TradePanel* shop = questShop();
    return shop && shop->isVisible() && shop->isOpen();
}

bool QuestShop::rewardMode() {
    const TradePanel* shop = questShop();
    return shop && shop->isRewardMode();
}

void QuestShop::openForRewards(int pendingChoices) {
    TradePanel* shop = questShop();
    if (shop == nullptr) return;
    if (!shown()) shop->openShop();
    shop->setRewardMode(true, pendingChoices);
}

void QuestShop::close() {
    if (TradePanel* shop = questShop()) shop->close();
}
