// Where the session's links reach the in-game screen's own windows: the hover name and the
// ground-item label of the main game's input, and the world map of a re-entry (a map item's opens through
// WindowItemServices). Each reaches the window only while the screen is built (between MainWindow::create and
// its teardown) and does nothing otherwise, so the session runs the same before the first world entry and in
// tests without a screen. The cursor and the screenshot the main game's input asks for are the screen's too,
// built or not. The developer consoles derive from these links and keep what is defined here.
#include <string>

#include "imbrel/character/playerdata.h"
#include "imbrel/screen/cursormanager.h"
#include "imbrel/screen/ingamelinks.h"
#include "imbrel/screen/mainwindow.h"
#include "imbrel/screen/mappanels.h"
#include "imbrel/screen/noticepanels.h"
#include "imbrel/screen/screenshot.h"
#include "imbrel/session/eventcommand.h"
#include "imbrel/session/itemactions.h"
#include "imbrel/session/itemlinks.h"
#include "imbrel/session/itemreplylinks.h"
#include "imbrel/session/mainhandler.h"
#include "imbrel/session/socialstate.h"
#include "imbrel/session/worldentry.h"
#include "vantrel/gui/vgucontrols.h"

namespace {

constexpr int GROUND_LABEL_ALIGN_LEFT = 0;

// The status window's refresh of a stat reset.
StatusRefreshLink& programStatusRefresh() {
    static StatusRefreshLink link;
    return link;
}

// Hiding sets the notice's id to -1, so its end of time runs no release (the withdrawal of an
// invitation, a duel or a trade request the server has already answered).
void hideScreenNotice() {
    if (ErrorPanel* notice = MainWindow::existingPart(&MainWindow::errorPanel)) notice->setVisible(false);
}

void showScreenDialog(int id) {
    if (MessagePanel* dialog = MainWindow::existingPart(&MainWindow::messagePanel)) dialog->show(id);
}

}  // namespace

// ---- The main game's input ----

static_assert(MainHandlerServices::CURSOR_BATTLE == CursorManager::BATTLE);
static_assert(MainHandlerServices::CURSOR_HAND == CursorManager::HAND);

// The cursor and the screenshot are the screen's at any time, built or not.
void MainHandlerServices::selectCursor(int id) {
    CursorManager::instance().select(id);
}

void MainHandlerServices::takeScreenshot() {
    Screenshot().take(Screenshot::KIND_JPEG);
}

void MainHandlerServices::setHoverName(const Vantrel::Vec3& position, std::string_view name) {
    MainWindow* screen = MainWindow::existing();
    if (screen == nullptr) return;
    // The view need not end with a terminator: the screen copies a C string.
    const std::string text(name);
    screen->setHoverName(position.x, position.y, position.z, text.c_str());
}

void MainHandlerServices::showGroundItemLabel(std::string_view text, int x, int y) {
    Vantrel::GULabel* label = MainWindow::existingPart(&MainWindow::groundItemLabel);
    if (label == nullptr) return;
    label->setText(std::string(text).c_str(), GROUND_LABEL_ALIGN_LEFT);
    label->setPosition(x, y);
    label->setVisible(true);
    label->updateTransform();
}

void MainHandlerServices::hideGroundItemLabel() {
    if (Vantrel::GULabel* label = MainWindow::existingPart(&MainWindow::groundItemLabel))
        label->setVisible(false);
}

// ---- The event commands ----

StatInitEventCommand::StatInitEventCommand()
    : data_(&PlayerData::instance()), status_(MainWindow::existing() ? &programStatusRefresh() : nullptr) {}

// ---- World entry ----

void WorldEntryLink::resetWorldMap() {
    if (TotalMapPanel* map = MainWindow::existingPart(&MainWindow::totalMapPanel)) map->resetView();
}

void WorldEntryLink::releaseHeldItems() {
    ItemReplyWindows& windows = ItemActionManager::instance().replyWindows();
    windows.returnHeldItem();
    windows.releaseShopHeldItem();
    windows.closeShop();
}
