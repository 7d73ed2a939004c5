// Where the links of the other folders reach the status window of the in-game screen: the item
// replies (equipment, potions, a stat reset, a skill book), the progress replies (a level reached,
// stat points spent, a faction joined) and the menu bar's opening. Each reaches the window only
// while the screen is built and does nothing otherwise, so the replies run the same before the first
// world entry and in tests without a screen.
#include "imbrel/screen/hudservices.h"
#include "imbrel/screen/mainwindow.h"
#include "imbrel/session/eventcommand.h"
#include "imbrel/session/itemreplylinks.h"
#include "imbrel/session/socialstate.h"
#include "imbrel/windows/screenwindowlinks.h"
#include "imbrel/windows/statuspanel.h"
#include "imbrel/windows/statusrefresh.h"
#include "imbrel/windows/windowitemreplies.h"
#include "imbrel/windows/windowsocialservices.h"

namespace {

StatusPanel* statusWindow() {
    return MainWindow::existingPart(&MainWindow::statusPanel);
}

void refreshStatusWindow() {
    if (StatusPanel* status = statusWindow()) status->refresh();
}

}  // namespace

void WindowStatusRefresh::refresh() {
    refreshStatusWindow();
}

void WindowItemReplies::refreshStatus() {
    refreshStatusWindow();
}

void WindowItemReplies::closeStatus() {
    StatusPanel* status = statusWindow();
    if (status && status->isVisible()) status->close();
}

void WindowSocialServices::refreshStatus() {
    refreshStatusWindow();
}

void WindowHudServices::refreshStatus() {
    refreshStatusWindow();
}
