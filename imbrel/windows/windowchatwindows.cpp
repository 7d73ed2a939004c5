/*
 * Holds the one instance of the chat's window links, built on first use, and hides the quantity
 * entry.
 */
#include "imbrel/windows/windowchatwindows.h"

#include "imbrel/screen/mainwindow.h"
#include "imbrel/screen/stackcountpanel.h"

WindowChatWindows& windowChatWindows() {
    static WindowChatWindows windows;
    return windows;
}

void WindowChatWindows::hideQuantityEntry() {
    if (StackCountPanel* entry = MainWindow::existingPart(&MainWindow::stackCountPanel)) entry->hide();
}
