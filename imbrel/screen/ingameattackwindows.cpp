#include "imbrel/screen/ingameattackwindows.h"

#include "imbrel/screen/mainwindow.h"
#include "imbrel/screen/noticepanels.h"
#include "vantrel/gui/vgucomponent.h"

bool InGameAttackWindows::attentionWindowOpen() const {
    const MainWindow* screen = MainWindow::existing();
    if (screen == nullptr) return false;
    for (InGameWindow w : {InGameWindow::TRADE, InGameWindow::PC_TRADE, InGameWindow::STALL_KEEPER,
                           InGameWindow::PARTY_REQ, InGameWindow::SHOW_DOWN_REQ, InGameWindow::REQUEST}) {
        const Vantrel::GUComponent* window = screen->window(w);
        if (window && window->isVisible()) return true;
    }
    return false;
}

int InGameAttackWindows::dialogKind() const {
    // Asked every frame, also before the in-game screen exists: it is never made from here.
    const ErrorPanel* notices = MainWindow::existingPart(&MainWindow::errorPanel);
    // Only a notice on the screen counts: the panel keeps the id of one written as a chat line, and
    // a trade or party request's wait written so used to hold every walk and every attack out of
    // reach for the rest of the session.
    const int shown = notices && notices->isVisible() ? notices->getCurrentId() : -1;
    return shown > 0 ? shown : 0;
}

InGameAttackWindows& inGameAttackWindows() {
    static InGameAttackWindows windows;
    return windows;
}
