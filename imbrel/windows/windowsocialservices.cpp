// The program's social services that are not a game window's: the program's pieces, which answer as
// they do without a screen, and the in-game screen's own notice popup, dialog and help window. The
// game windows' are defined beside those windows' other links (imbrel/windows/*windowlinks.cpp).
#include "imbrel/windows/windowsocialservices.h"

#include "imbrel/screen/ingamelinks.h"
#include "imbrel/screen/mainwindow.h"
#include "imbrel/screen/noticepanels.h"

// ---- The program's pieces ----

PlayerData& WindowSocialServices::playerData() {
    return pieces_.playerData();
}

Actor* WindowSocialServices::ownActor() {
    return pieces_.ownActor();
}

Actor* WindowSocialServices::findActor(int32_t id, uint8_t type) {
    return pieces_.findActor(id, type);
}

void WindowSocialServices::playSound(uint32_t id) {
    pieces_.playSound(id);
}

void WindowSocialServices::loopSound(uint32_t id) {
    pieces_.loopSound(id);
}

void WindowSocialServices::stopSound(uint32_t id) {
    pieces_.stopSound(id);
}

void WindowSocialServices::spawnEffect(const Actor& owner, int32_t effectId, uint32_t delayMs) {
    pieces_.spawnEffect(owner, effectId, delayMs);
}

void WindowSocialServices::playSoundAt(Actor& actor, int32_t soundId) {
    pieces_.playSoundAt(actor, soundId);
}

void WindowSocialServices::showNotice(int code) {
    pieces_.showNotice(code);
}

void WindowSocialServices::showPopupNotice(int code, uint32_t durationMs) {
    pieces_.showPopupNotice(code, durationMs);
}

bool WindowSocialServices::hasChatLog() {
    return pieces_.hasChatLog();
}

void WindowSocialServices::addChatLine(const char* text, int channel, uint32_t colour) {
    pieces_.addChatLine(text, channel, colour);
}

bool WindowSocialServices::itemHeld() {
    return pieces_.itemHeld();
}

bool WindowSocialServices::rebuildOwnActor() {
    return pieces_.rebuildOwnActor();
}

void WindowSocialServices::rebuildTrialBagGrid() {
    pieces_.rebuildTrialBagGrid();
}

void WindowSocialServices::setStatusBlink(bool on) {
    pieces_.setStatusBlink(on);
}

void WindowSocialServices::addStateIcon(int kind) {
    pieces_.addStateIcon(kind);
}

// ---- The screen's own windows ----

// Hiding sets the notice's id to -1, so its end of time runs no release (the withdrawal of an
// invitation or a duel the server has already answered).
void WindowSocialServices::hideNoticePopup() {
    if (ErrorPanel* notice = MainWindow::existingPart(&MainWindow::errorPanel)) notice->setVisible(false);
}

void WindowSocialServices::showDialog(int id) {
    if (MessagePanel* dialog = MainWindow::existingPart(&MainWindow::messagePanel)) dialog->show(id);
}

void WindowSocialServices::openHelpTopic(const HelpData& topic) {
    InGameLinks::current().openHelpTopic(topic);
}

bool WindowSocialServices::socialWindowsBuilt() {
    const MainWindow* screen = MainWindow::existing();
    return screen && screen->isBuilt() && screen->partyPanel() != nullptr;
}
