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
#include "imbrel/windows/partypanel.h"
#include "imbrel/windows/tradepanel.h"
#include "imbrel/world/interfacesound.h"

namespace {

// The session's own pieces, the local player and the in-game screen's members where they exist;
// what is not built yet keeps the do-nothing answers until it is.
class SessionScreenServices : public ScreenServices {
public:
    void playSound(uint32_t soundId) override { interfaceSound().play2D(1, soundId); }
    void showNotice(int id) override { MessageNotifier::instance().showError(id); }
    bool waitingForRevival() const override {
        const DefaultMenu* menu = MainWindow::existingPart(&MainWindow::defaultMenu);
        return menu && menu->hasStateIcon(DefaultMenu::STATE_REVIVAL);
    }
    void showPopupNotice(int id) override { MessageNotifier::instance().showError(id, true); }
    void showKeptNotice(int id, uint32_t durationMs) override {
        if (ErrorPanelLink* panel = hudLinks().errorPanel) panel->show(id, true, true, durationMs);
    }
    bool hasChatLog() const override { return hudLinks().chat != nullptr; }
    void addChatLine(const char* text, int channel, uint32_t argb) override {
        if (ChatLogLink* chat = hudLinks().chat) chat->addLine(text, channel, argb);
    }
    int nextState() const override { return GameState::instance().state(); }
    void setNextState(int state, int error) override {
        GameState::instance().setState(state);
        GameState::instance().setError(error);
    }
    void queueDelayedCommand(uint32_t delayMs, int command) override {
        DelayedCommandQueue::instance().queueDelayedEffect(delayMs, command);
    }
    void sendLogout() override { NetHandler::instance().sendLogout(); }
    void sendLeaveWorld() override { NetHandler::instance().sendLeaveWorld(); }
    // The expiry of a waiting notice withdraws the player's own request directly, past the rules.
    void sendPartyInvite(uint8_t flag, int32_t actorId) override {
        uint8_t record[8] = {flag};
        Vantrel::storeLE32(record + 4, static_cast<uint32_t>(actorId));
        NetHandler::instance().sendPartyInvite(record);
    }
    void sendDuelRequest(uint8_t flag, int32_t actorId) override {
        uint8_t record[SocialState::DUEL_REQUEST_SIZE] = {flag};
        Vantrel::storeLE32(record + 4, static_cast<uint32_t>(actorId));
        NetHandler::instance().sendDuelRequest(record);
    }
    // Through the item rules, unlike the two above: their checks (a trade or stall window open, a
    // duel, a request still waiting) decide whether the answer leaves.
    void requestPcTrade(uint8_t flag, int32_t actorId) override {
        ItemActionManager::instance().requestPcTrade(flag, actorId);
    }
    int32_t selectedPlayerId() const override { return SocialState::instance().selectedPlayerId(); }
    bool isInDuel() const override { return SocialState::instance().isInDuel(); }
    void endDuel() override { SocialState::instance().endDuel(); }
    bool hasSelectWindow() const override { return NetHandler::instance().selectWindow() != nullptr; }
    void selectShowError(int id, bool popup, uint32_t durationMs) override {
        if (SelectWindowLink* select = NetHandler::instance().selectWindow())
            select->showError(id, popup, durationMs);
    }
    void selectSetWaiting(bool waiting) override {
        if (SelectWindowLink* select = NetHandler::instance().selectWindow()) select->setWaiting(waiting);
    }
    bool playerCannotLeave() const override {
        const Actor* own = localActor(PlayerData::instance());
        if (own == nullptr) return false;
        const int32_t state = own->actionState();
        return own->lifeFlag() == 0 || own->isDead() || state == Actor::STATE_SKILL ||
               state == Actor::STATE_FLINCH;
    }
    bool pickedIconVisible() const override {
        const GXCursor2D* icon = MainWindow::existingPart(&MainWindow::pickedIcon);
        return icon && icon->isVisible();
    }
    // The skill window's pick goes with the icon, as on the screen's own right click.
    void dropPickedIcon() override {
        InGameLinks::current().clearPickedSkill();
        if (GXCursor2D* icon = MainWindow::existingPart(&MainWindow::pickedIcon)) icon->setVisible(false);
    }
    // The shop's closing dialog's OK.
    void closeShopNow() override {
        if (TradePanel* shop = MainWindow::existingPart(&MainWindow::tradePanel)) shop->closeNow();
    }
    void clearPartyId() override {
        // The party window's records go with the party.
        if (PartyPanel* party = MainWindow::existingPart(&MainWindow::partyPanel)) party->clearMembers();
        PlayerData& data = PlayerData::instance();
        data.info.setPartyId(0);
        if (Actor* own = localActor(data)) own->info().setPartyId(0);
    }
};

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
