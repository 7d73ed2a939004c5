/*
 * Passes the windows' requests on to the session's singletons, the HUD links and the in-game
 * screen's existing parts, and picks the implementation that callers reach. The windowless object
 * holds no state of its own, so its answers come from those pieces at the moment of the call.
 * Where a piece is reached through a pointer that may be null, a request is dropped and a query
 * answers false. The lookup ends at a static object, so callers of current() need no null check.
 */
#include "imbrel/screen/screenservices.h"

#include <atomic>

#include "imbrel/character/actor.h"
#include "imbrel/character/actorworld.h"
#include "imbrel/character/playerdata.h"
#include "imbrel/effect/delayedcommands.h"
#include "imbrel/screen/cursormanager.h"
#include "imbrel/screen/defaultmenu.h"
#include "imbrel/screen/mainwindow.h"
#include "imbrel/session/gamestate.h"
#include "imbrel/session/hudlinks.h"
#include "imbrel/session/itemactions.h"
#include "imbrel/session/messagenotifier.h"
#include "imbrel/session/nethandler.h"
#include "imbrel/session/screenlinks.h"
#include "imbrel/session/socialstate.h"
#include "imbrel/world/interfacesound.h"

void WindowlessScreenServices::playSound(uint32_t soundId) {
    interfaceSound().play2D(1, soundId);
}

void WindowlessScreenServices::showNotice(int id) {
    MessageNotifier::instance().showError(id);
}

bool WindowlessScreenServices::waitingForRevival() const {
    const DefaultMenu* menu = MainWindow::existingPart(&MainWindow::defaultMenu);
    return menu && menu->hasStateIcon(DefaultMenu::STATE_REVIVAL);
}

void WindowlessScreenServices::showPopupNotice(int id) {
    MessageNotifier::instance().showError(id, true);
}

void WindowlessScreenServices::showKeptNotice(int id, uint32_t durationMs) {
    if (ErrorPanelLink* panel = hudLinks().errorPanel) panel->showCountdown(id, durationMs);
}

bool WindowlessScreenServices::hasChatLog() const {
    return hudLinks().chat != nullptr;
}

void WindowlessScreenServices::addChatLine(const char* text, int channel, uint32_t argb) {
    if (ChatLogLink* chat = hudLinks().chat) chat->addLine(text, channel, argb);
}

int WindowlessScreenServices::nextState() const {
    return GameState::instance().state();
}

// The error is written on every call, so a code left from an earlier change does not go along with
// the new state.
void WindowlessScreenServices::setNextState(int state, int error) {
    GameState::instance().setState(state);
    GameState::instance().setError(error);
}

void WindowlessScreenServices::queueDelayedCommand(uint32_t delayMs, int command) {
    DelayedCommandQueue::instance().queueDelayedEffect(delayMs, command);
}

void WindowlessScreenServices::sendLogout() {
    NetHandler::instance().sendLogout();
}

void WindowlessScreenServices::sendLeaveWorld() {
    NetHandler::instance().sendLeaveWorld();
}

// The flag sits in byte 0, bytes 1 to 3 stay zero and the id fills bytes 4 to 7, low byte first:
// flag 1 and id 258 give 01 00 00 00 02 01 00 00.
void WindowlessScreenServices::sendPartyInvite(uint8_t flag, int32_t actorId) {
    uint8_t record[8] = {flag};
    Vantrel::storeLE32(record + 4, static_cast<uint32_t>(actorId));
    NetHandler::instance().sendPartyInvite(record);
}

void WindowlessScreenServices::sendDuelRequest(uint8_t flag, int32_t actorId) {
    // Same layout as the party invite; the size must be at least 8 for the id to fit, and bytes
    // not written below are zero.
    uint8_t record[SocialState::DUEL_REQUEST_SIZE] = {flag};
    Vantrel::storeLE32(record + 4, static_cast<uint32_t>(actorId));
    NetHandler::instance().sendDuelRequest(record);
}

void WindowlessScreenServices::requestPcTrade(uint8_t flag, int32_t actorId) {
    ItemActionManager::instance().requestPcTrade(flag, actorId);
}

int32_t WindowlessScreenServices::selectedPlayerId() const {
    return SocialState::instance().selectedPlayerId();
}

bool WindowlessScreenServices::isInDuel() const {
    return SocialState::instance().isInDuel();
}

void WindowlessScreenServices::endDuel() {
    SocialState::instance().endDuel();
}

bool WindowlessScreenServices::hasSelectWindow() const {
    return NetHandler::instance().selectWindow() != nullptr;
}

void WindowlessScreenServices::selectShowError(int id, bool popup, uint32_t durationMs) {
    if (SelectWindowLink* select = NetHandler::instance().selectWindow())
        select->showError(id, popup, durationMs);
}

// Replaces the base's fallback to selectShowError, so the select window's own countdown is used.
void WindowlessScreenServices::selectShowCountdown(int id, uint32_t durationMs) {
    if (SelectWindowLink* select = NetHandler::instance().selectWindow())
        select->showCountdown(id, durationMs);
}

void WindowlessScreenServices::selectSetWaiting(bool waiting) {
    if (SelectWindowLink* select = NetHandler::instance().selectWindow()) select->setWaiting(waiting);
}

bool WindowlessScreenServices::playerCannotLeave() const {
    const Actor* own = localActor(PlayerData::instance());
    // With no local actor there is nothing to hold the player back, so leaving is allowed.
    if (own == nullptr) return false;
    const int32_t state = own->actionState();
    return own->lifeFlag() == 0 || own->isDead() || state == Actor::STATE_SKILL ||
           state == Actor::STATE_FLINCH;
}

bool WindowlessScreenServices::pickedIconVisible() const {
    const GXCursor2D* icon = MainWindow::existingPart(&MainWindow::pickedIcon);
    return icon && icon->isVisible();
}

bool WindowlessScreenServices::helpImageVisible() const {
    return false;
}

void WindowlessScreenServices::closeHelpImage() {}

void WindowlessScreenServices::closeShopNow() {}

// The party id is held twice, in the player's record and on the actor. The record is cleared even
// when no actor exists; both must change together or readers of the two would disagree.
void WindowlessScreenServices::clearPartyId() {
    PlayerData& data = PlayerData::instance();
    data.info.setPartyId(0);
    if (Actor* own = localActor(data)) own->info().setPartyId(0);
}

void WindowlessScreenServices::dropPickedIcon() {
    // The picked skill is cleared whether or not the icon exists; only hiding depends on it.
    InGameLinks::current().clearPickedSkill();
    if (GXCursor2D* icon = MainWindow::existingPart(&MainWindow::pickedIcon)) icon->setVisible(false);
}

namespace {

WindowlessScreenServices windowlessScreenServices;
// The atomics protect the pointers, not the objects behind them: an owner has to install null
// before destroying its services.
std::atomic<ScreenServices*> programScreenServices{nullptr};
std::atomic<ScreenServices*> installedScreenServices{nullptr};

}  // namespace

ScreenServices& ScreenServices::current() {
    // Loaded once into a local, so the null test and the dereference see the same pointer even if
    // another thread installs in between.
    if (ScreenServices* s = installedScreenServices.load()) return *s;
    ScreenServices* program = programScreenServices.load();
    return program ? *program : windowlessScreenServices;
}

void ScreenServices::install(ScreenServices* services) {
    installedScreenServices.store(services);
}

void ScreenServices::installProgram(ScreenServices* services) {
    programScreenServices.store(services);
}
