// Where the session's links reach the in-game screen's own windows: the notice popup and the
// two-line dialog of the social and item replies, and the world map of a map item. Each reaches the
// window only while the screen is built (between MainWindow::create and its teardown) and does
// nothing otherwise, so the session runs the same before the first world entry and in tests without
// a screen. The developer consoles derive from these links and keep what is defined here.
#include <string>

#include "imbrel/character/playerdata.h"
#include "imbrel/screen/ingamelinks.h"
#include "imbrel/screen/mainwindow.h"
#include "imbrel/screen/mappanels.h"
#include "imbrel/screen/noticepanels.h"
#include "imbrel/session/itemactions.h"
#include "imbrel/session/itemlinks.h"
#include "imbrel/session/itemreplylinks.h"
#include "imbrel/session/socialstate.h"
#include "vantrel/gui/vgucontrols.h"

namespace {

// Hiding sets the notice's id to -1, so its end of time runs no release (the withdrawal of an
// invitation, a duel or a trade request the server has already answered).
void hideScreenNotice() {
    if (ErrorPanel* notice = MainWindow::existingPart(&MainWindow::errorPanel)) notice->setVisible(false);
}

void showScreenDialog(int id) {
    if (MessagePanel* dialog = MainWindow::existingPart(&MainWindow::messagePanel)) dialog->show(id);
}

}  // namespace

// ---- The social replies and the progress packets ----

bool SocialServices::socialWindowsBuilt() {
    const MainWindow* screen = MainWindow::existing();
    return screen && screen->isBuilt() && screen->partyPanel() != nullptr;
}

void SocialServices::hideNoticePopup() {
    hideScreenNotice();
}

void SocialServices::showDialog(int id) {
    showScreenDialog(id);
}

void SocialServices::openHelpTopic(const HelpData& topic) {
    InGameLinks::current().openHelpTopic(topic);
}

// ---- The item rules and their replies ----

void ItemReplyWindows::hideNoticePopup() {
    hideScreenNotice();
}

void ItemReplyWindows::showMessageInfo(int id) {
    showScreenDialog(id);
}

void ItemReplyWindows::showMessage(const char* line1, const char* line2) {
    if (MessagePanel* dialog = MainWindow::existingPart(&MainWindow::messagePanel))
        dialog->showLines(line1, line2);
}

void ItemServices::openWorldMap() {
    TotalMapPanel* map = MainWindow::existingPart(&MainWindow::totalMapPanel);
    if (map == nullptr) return;
    map->setVisible(true);
    map->resetView();
}
