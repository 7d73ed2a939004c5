#include "imbrel/windows/windowitemreplies.h"

#include "imbrel/screen/mainwindow.h"
#include "imbrel/screen/noticepanels.h"
#include "imbrel/session/quickslotlink.h"
#include "imbrel/session/socialstate.h"

// Hiding sets the notice's id to -1, so its end of time runs no release (the withdrawal of a trade
// request the server has already answered).
void WindowItemReplies::hideNoticePopup() {
    if (ErrorPanel* notice = MainWindow::existingPart(&MainWindow::errorPanel)) notice->setVisible(false);
}

void WindowItemReplies::showMessageInfo(int id) {
    if (MessagePanel* dialog = MainWindow::existingPart(&MainWindow::messagePanel)) dialog->show(id);
}

void WindowItemReplies::showMessage(const char* line1, const char* line2) {
    if (MessagePanel* dialog = MainWindow::existingPart(&MainWindow::messagePanel))
        dialog->showLines(line1, line2);
}

// The quick-slot bar is the HUD's: its link reaches it, built or not.
void WindowItemReplies::endEmotePick() {
    QuickSlotBarLink::current().cancelEmoticonPick();
}

void WindowItemReplies::hideLightnessMarker() {
    QuickSlotBarLink::current().hideLightnessFrame();
}

// The selected player is no window: it is the social state's.
void WindowItemReplies::setSelectedPlayer(int32_t actorId) {
    SocialState::instance().setSelectedPlayerId(actorId);
}
