#include "imbrel/screen/screenservices.h"

#include <atomic>

#include "imbrel/screen/hudpanels.h"
#include "imbrel/session/delayedcommands.h"
#include "imbrel/session/gamestate.h"
#include "imbrel/session/messagenotifier.h"
#include "imbrel/session/nethandler.h"
#include "imbrel/session/screenlinks.h"
#include "imbrel/world/interfacesound.h"

namespace {

// The session's own pieces where they exist; the social rules, the local player and the in-game
// screen's members keep the do-nothing answers until they are built.
class SessionScreenServices : public ScreenServices {
public:
    void playSound(uint32_t soundId) override { interfaceSound().play2D(1, soundId); }
    void showNotice(int id) override { MessageNotifier::instance().showError(id); }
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
    bool hasSelectWindow() const override { return NetHandler::instance().selectWindow() != nullptr; }
    void selectShowError(int id, bool popup, uint32_t durationMs) override {
        if (SelectWindowLink* select = NetHandler::instance().selectWindow())
            select->showError(id, popup, durationMs);
    }
    void selectSetWaiting(bool waiting) override {
        if (SelectWindowLink* select = NetHandler::instance().selectWindow()) select->setWaiting(waiting);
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
