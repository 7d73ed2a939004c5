#include "imbrel/screen/sociallinks.h"

#include <string>

#include "imbrel/screen/chatinput.h"
#include "imbrel/screen/chatlog.h"
#include "imbrel/screen/mainwindow.h"
#include "imbrel/screen/stackcountpanel.h"

void ProgramTextCommandLinks::sendChat(int tab, std::string_view text) {
    MainWindow* screen = MainWindow::existing();
    if (screen == nullptr || screen->chatOutputPanel() == nullptr || screen->chatPanel() == nullptr) return;
    screen->chatOutputPanel()->selectTab(tab);
    screen->chatPanel()->setLine(std::string(text));
    screen->chatPanel()->send();
}

void ProgramChatWindows::hideQuantityEntry() {
    MainWindow* screen = MainWindow::existing();
    if (StackCountPanel* entry = screen ? screen->stackCountPanel() : nullptr) entry->hide();
}
