/*
 * Opens the screen's revival question with the caster's id; while the screen has no such panel,
 * the offer is dropped.
 */
#include "imbrel/windows/combatservices.h"

#include "imbrel/screen/mainwindow.h"
#include "imbrel/screen/survivepanel.h"

namespace {

constexpr int REVIVAL_OFFER_RESURRECTION = 2;

}  // namespace

void WindowCombatServices::openRevivalOffer(int32_t casterId) {
    if (SurvivePanel* question = MainWindow::existingPart(&MainWindow::survivePanel))
        question->open(REVIVAL_OFFER_RESURRECTION, casterId);
}
