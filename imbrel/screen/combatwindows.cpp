/*
 * Passes a resurrection offer to the survive panel of the screen that exists; without a screen or
 * panel the call does nothing.
 */
#include "imbrel/screen/combatwindows.h"

#include "imbrel/screen/mainwindow.h"
#include "imbrel/screen/survivepanel.h"

namespace {

constexpr int REVIVAL_OFFER_RESURRECTION = 2;

}  // namespace

void ScreenCombatServices::openRevivalOffer(int32_t casterId) {
    MainWindow* screen = MainWindow::existing();
    if (SurvivePanel* question = screen ? screen->survivePanel() : nullptr)
        question->open(REVIVAL_OFFER_RESURRECTION, casterId);
}
