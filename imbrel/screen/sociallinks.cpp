#include "imbrel/screen/sociallinks.h"

#include <string>

#include "imbrel/screen/chatinput.h"
#include "imbrel/screen/chatlog.h"
#include "imbrel/screen/mainwindow.h"

void ProgramTextCommandLinks::sendChat(int tab, std::string_view text) {
    ChatOutputPanel* log = MainWindow::existingPart(&MainWindow::chatOutputPanel);
    ChatPanel* line = MainWindow::existingPart(&MainWindow::chatPanel);
    if (log == nullptr || line == nullptr) return;
    log->selectTab(tab);
    line->setLine(std::string(text));
    line->send();
}
