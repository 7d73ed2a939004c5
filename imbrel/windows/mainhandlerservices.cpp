/*
 * Carries out the main game's calls that need the cursor, a screenshot or the in-game screen. The
 * gauge, hover name and ground label calls look the screen up anew each time and do nothing while
 * it is absent, so callers need no check and no pointer to it is kept here.
 */
#include "imbrel/windows/mainhandlerservices.h"

#include <string>

#include "imbrel/character/actor.h"
#include "imbrel/screen/cursormanager.h"
#include "imbrel/screen/hudservices.h"
#include "imbrel/screen/mainwindow.h"
#include "imbrel/screen/mopgagepanel.h"
#include "imbrel/screen/screenshot.h"
#include "vantrel/gui/vgucontrols.h"

namespace {

constexpr int GROUND_LABEL_ALIGN_LEFT = 0;

// Null both when no screen exists and when the screen has no gauge, so its callers need a single
// test.
MopGagePanel* mopScreenGauge() {
    MainWindow* screen = MainWindow::existing();
    return screen ? screen->mopGagePanel() : nullptr;
}

}  // namespace

// selectCursor hands the id on unchanged, so both numberings must agree; a mismatch stops the
// build.
static_assert(MainHandlerServices::CURSOR_BATTLE == CursorManager::BATTLE);
static_assert(MainHandlerServices::CURSOR_HAND == CursorManager::HAND);

void WindowMainHandlerServices::selectCursor(int id) {
    CursorManager::instance().select(id);
}

void WindowMainHandlerServices::takeScreenshot() {
    Screenshot().take(Screenshot::KIND_JPEG);
}

void WindowMainHandlerServices::hideTargetGauge() {
    if (MopGagePanel* gauge = mopScreenGauge()) gauge->setVisible(false);
}

void WindowMainHandlerServices::showTargetGauge(Actor& monster) {
    if (MopGagePanel* gauge = mopScreenGauge()) gauge->updateTarget(monster.getId(), hudTargetView(monster));
}

void WindowMainHandlerServices::setHoverName(const Vantrel::Vec3& position, std::string_view name) {
    MainWindow* screen = MainWindow::existing();
    if (screen == nullptr) return;
    // The view need not end with a terminator: the screen copies a C string.
    const std::string text(name);
    screen->setHoverName(position.x, position.y, position.z, text.c_str());
}

void WindowMainHandlerServices::showGroundItemLabel(std::string_view text, int x, int y) {
    Vantrel::GULabel* label = MainWindow::existingPart(&MainWindow::groundItemLabel);
    if (label == nullptr) return;
    // The temporary string gives the view a terminator and lives until setText returns.
    label->setText(std::string(text).c_str(), GROUND_LABEL_ALIGN_LEFT);
    label->setPosition(x, y);
    label->setVisible(true);
    label->updateTransform();
}

void WindowMainHandlerServices::hideGroundItemLabel() {
    if (Vantrel::GULabel* label = MainWindow::existingPart(&MainWindow::groundItemLabel))
        label->setVisible(false);
}
