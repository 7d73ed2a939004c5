#include "imbrel/windows/companionwindow.h"

#include "imbrel/screen/mainwindow.h"
#include "imbrel/windows/itempanel.h"
#include "vantrel/gui/vgucontrols.h"

CompanionWindow::CompanionWindow() {
    setSlide(STEP, REST_OFFSET);
}

void CompanionWindow::showInventoryClose(bool shown) {
    ItemPanel* inventory = MainWindow::existingPart(&MainWindow::itemPanel);
    if (inventory && inventory->closeButton()) inventory->closeButton()->setVisible(shown);
}

void CompanionWindow::setOpen(bool open) {
    if (open) showInventoryClose(false);
    SideWindow::setOpen(open);
}

void CompanionWindow::slide() {
    const int before = x_;
    const bool wasVisible = isVisible();
    slideStep();
    if (wasVisible && !isVisible()) showInventoryClose(true);
    if (x_ != before) followWindow();
}

void CompanionWindow::draw() {
    if (!isVisible()) return;
    Vantrel::GUPanel::draw();
    drawModels();
    slide();
}
