// Where the links of the other folders reach the NPC windows of the in-game screen: the item rules
// open an NPC (one window shown, the others of its family hidden) and close the menus when a shop
// opens; the main game's input hides the menus once the player walked away from the NPC. Each reaches
// its window only while the screen is built and does nothing otherwise, so the rules and the input run
// the same without a screen.
#include "imbrel/screen/mainwindow.h"
#include "imbrel/session/itemlinks.h"
#include "imbrel/session/mainhandler.h"
#include "imbrel/windows/mainhandlerservices.h"
#include "imbrel/windows/npcdialogs.h"
#include "imbrel/windows/npcmenus.h"
#include "imbrel/windows/windowitemservices.h"

namespace {

Vantrel::GUComponent* npcWindowOf(NpcWindow window) {
    const MainWindow* screen = MainWindow::existing();
    if (screen == nullptr) return nullptr;
    switch (window) {
        case NpcWindow::FUNCTION_MENU:
            return screen->npcPanel();
        case NpcWindow::TALK:
            return screen->talkPanel();
        case NpcWindow::TEACHER:
            return screen->teacherPanel();
        case NpcWindow::STORAGE_KEEPER:
            return screen->keepNpcPanel();
        case NpcWindow::QUEST_NPC:
            return screen->questNpcPanel();
    }
    return nullptr;
}

void hideNpcWindowPart(Vantrel::GUComponent* window) {
    if (window) window->setVisible(false);
}

}  // namespace

void WindowItemServices::showNpcWindow(NpcWindow window) {
    if (window == NpcWindow::TALK) {
        // A talking NPC's conversation starts from its first page.
        if (TalkPanel* talk = MainWindow::existingPart(&MainWindow::talkPanel)) {
            talk->clearLines();
            talk->open();
        }
    }
    if (Vantrel::GUComponent* shown = npcWindowOf(window)) shown->setVisible(true);
}

void WindowItemServices::hideNpcWindow(NpcWindow window) {
    hideNpcWindowPart(npcWindowOf(window));
}

void WindowMainHandlerServices::hideNpcWindows() {
    const MainWindow* screen = MainWindow::existing();
    if (screen == nullptr) return;
    hideNpcWindowPart(screen->npcPanel());
    hideNpcWindowPart(screen->keepNpcPanel());
    hideNpcWindowPart(screen->teacherPanel());
}
