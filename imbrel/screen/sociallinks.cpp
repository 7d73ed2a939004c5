/*
 * Passes a closing stall's hide to the quantity entry, if one exists.
 */
#include "imbrel/screen/sociallinks.h"

#include "imbrel/screen/mainwindow.h"
#include "imbrel/screen/stackcountpanel.h"

void ProgramChatWindows::hideQuantityEntry() {
    if (StackCountPanel* entry = MainWindow::existingPart(&MainWindow::stackCountPanel)) entry->hide();
}
