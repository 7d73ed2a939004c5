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

void SessionScreenServices::playSound(uint32_t soundId) {
    interfaceSound().play2D(1, soundId);
}

void SessionScreenServices::showNotice(int id) {
    MessageNotifier::instance().showError(id);
}

bool SessionScreenServices::waitingForRevival() const {
    const DefaultMenu* menu = MainWindow::existingPart(&MainWindow::defaultMenu);
    return menu && menu->hasStateIcon(DefaultMenu::STATE_REVIVAL);
}

void SessionScreenServices::showPopupNotice(int id) {
    MessageNotifier::instance().showError(id, true);
}

void SessionScreenServices::showKeptNotice(int id, uint32_t durationMs) {
    if (ErrorPanelLink* panel = hudLinks().errorPanel) panel->show(id, true, true, durationMs);
}

bool SessionScreenServices::hasChatLog() const {
    return hudLinks().chat != nullptr;
}

void SessionScreenServices::addChatLine(const char* text, int channel, uint32_t argb) {
    if (ChatLogLink* chat = hudLinks().chat) chat->addLine(text, channel, argb);
}

int SessionScreenServices::nextState() const {
    return GameState::instance().state();
}

void SessionScreenServices::setNextState(int state, int error) {
    GameState::instance().setState(state);
    GameState::instance().setError(error);
}

void SessionScreenServices::queueDelayedCommand(uint32_t delayMs, int command) {
    DelayedCommandQueue::instance().queueDelayedEffect(delayMs, command);
}

void SessionScreenServices::sendLogout() {
    NetHandler::instance().sendLogout();
}

void SessionScreenServices::sendLeaveWorld() {
    NetHandler::instance().sendLeaveWorld();
}

void SessionScreenServices::sendPartyInvite(uint8_t flag, int32_t actorId) {
    uint8_t record[8] = {flag};
    Vantrel::storeLE32(record + 4, static_cast<uint32_t>(actorId));
    NetHandler::instance().sendPartyInvite(record);
}

void SessionScreenServices::sendDuelRequest(uint8_t flag, int32_t actorId) {
    uint8_t record[SocialState::DUEL_REQUEST_SIZE] = {flag};
    Vantrel::storeLE32(record + 4, static_cast<uint32_t>(actorId));
    NetHandler::instance().sendDuelRequest(record);
}

void SessionScreenServices::requestPcTrade(uint8_t flag, int32_t actorId) {
    ItemActionManager::instance().requestPcTrade(flag, actorId);
}

int32_t SessionScreenServices::selectedPlayerId() const {
    return SocialState::instance().selectedPlayerId();
}

bool SessionScreenServices::isInDuel() const {
    return SocialState::instance().isInDuel();
}

void SessionScreenServices::endDuel() {
    SocialState::instance().endDuel();
}

bool SessionScreenServices::hasSelectWindow() const {
    return NetHandler::instance().selectWindow() != nullptr;
}

void SessionScreenServices::selectShowError(int id, bool popup, uint32_t durationMs) {
    if (SelectWindowLink* select = NetHandler::instance().selectWindow())
        select->showError(id, popup, durationMs);
}

void SessionScreenServices::selectSetWaiting(bool waiting) {
    if (SelectWindowLink* select = NetHandler::instance().selectWindow()) select->setWaiting(waiting);
}

bool SessionScreenServices::playerCannotLeave() const {
    const Actor* own = localActor(PlayerData::instance());
    if (own == nullptr) return false;
    const int32_t state = own->actionState();
    return own->lifeFlag() == 0 || own->isDead() || state == Actor::STATE_SKILL ||
           state == Actor::STATE_FLINCH;
}

bool SessionScreenServices::pickedIconVisible() const {
    const GXCursor2D* icon = MainWindow::existingPart(&MainWindow::pickedIcon);
    return icon && icon->isVisible();
}

void SessionScreenServices::dropPickedIcon() {
    InGameLinks::current().clearPickedSkill();
    if (GXCursor2D* icon = MainWindow::existingPart(&MainWindow::pickedIcon)) icon->setVisible(false);
}

namespace {

SessionScreenServices sessionScreenServices;
std::atomic<ScreenServices*> installedScreenServices{nullptr};

}  // namespace

ScreenServices& ScreenServices::current() {
    ScreenServices* s = installedScreenServices.load();
    return s ? *s : sessionScreenServices;
}

void ScreenServices::install(ScreenServices* services) {
    installedScreenServices.store(services);
}
