#pragma once
// What the windows of this folder ask of the game session and of the in-game screen: sounds, the
// numbered notices, the chat log, the game state, the delayed commands, the senders and the client
// rules of the social windows. By default they go to the session's own pieces (sound, notices, chat
// link, GameState, the delayed commands, the senders, the select window's link, the social rules),
// the local player and the in-game screen's members where they exist, and the shop and the party
// (imbrel/windows/tradewindowlinks.cpp, socialwindowlinks.cpp); without them the calls do nothing and
// answer "absent". Tests install recorders.
#include <cstdint>

class ScreenServices {
public:
    virtual ~ScreenServices() = default;

    // Interface sound of class 1, 2D.
    virtual void playSound(uint32_t /*soundId*/) {}
    // A numbered refusal (MessageNotifier::showError).
    virtual void showNotice(int /*id*/) {}
    // The same forced into a popup (MessageNotifier::showError with the popup flag).
    virtual void showPopupNotice(int /*id*/) {}
    // A numbered notice as a popup that stays open past `durationMs`, until the screen ends.
    virtual void showKeptNotice(int /*id*/, uint32_t /*durationMs*/) {}
    // The menu bar shows the waiting-for-revival state icon.
    virtual bool waitingForRevival() const { return false; }

    // The in-game screen's chat log, once it is built.
    virtual bool hasChatLog() const { return false; }
    virtual void addChatLine(const char* /*text*/, int /*channel*/, uint32_t /*argb*/) {}

    // GameState: the state the loop moves to next, and the error code that goes with it.
    virtual int nextState() const { return 0; }
    virtual void setNextState(int /*state*/, int /*error*/) {}
    // Posts `command` after `delayMs` (10001 ends the current screen's loop).
    virtual void queueDelayedCommand(uint32_t /*delayMs*/, int /*command*/) {}

    // Senders.
    virtual void sendLogout() {}
    virtual void sendLeaveWorld() {}
    virtual void sendPartyInvite(uint8_t /*flag*/, int32_t /*actorId*/) {}
    virtual void sendDuelRequest(uint8_t /*flag*/, int32_t /*actorId*/) {}
    virtual void requestPcTrade(uint8_t /*flag*/, int32_t /*actorId*/) {}

    // The character-select window, while that screen runs.
    virtual bool hasSelectWindow() const { return false; }
    virtual void selectShowError(int /*id*/, bool /*popup*/, uint32_t /*durationMs*/) {}
    virtual void selectSetWaiting(bool /*waiting*/) {}

    // SocialState.
    virtual int32_t selectedPlayerId() const { return 0; }
    virtual bool isInDuel() const { return false; }
    virtual void endDuel() {}

    // The local player and the in-game screen.
    // Dead (action phase 0) or in action state 5 or 6: no leaving for character select.
    virtual bool playerCannotLeave() const { return false; }
    virtual bool helpImageVisible() const { return false; }
    virtual void closeHelpImage() {}
    virtual bool pickedIconVisible() const { return false; }
    // SkillPanel::clearPickedSkill and hiding the picked icon.
    virtual void dropPickedIcon() {}
    // Party id 0 in PlayerData and on the player's actor.
    virtual void clearPartyId() {}
    // TradePanel::closeNow.
    virtual void closeShopNow() {}

    // The services in use: the installed ones, else the do-nothing defaults.
    static ScreenServices& current();
    // Null goes back to the defaults. The caller keeps ownership.
    static void install(ScreenServices* services);
};

// The defaults: the session's own pieces, the local player and the in-game screen's members where
// they exist; without them the do-nothing answers.
class SessionScreenServices : public ScreenServices {
public:
    void playSound(uint32_t soundId) override;
    void showNotice(int id) override;
    bool waitingForRevival() const override;
    void showPopupNotice(int id) override;
    void showKeptNotice(int id, uint32_t durationMs) override;
    bool hasChatLog() const override;
    void addChatLine(const char* text, int channel, uint32_t argb) override;
    int nextState() const override;
    void setNextState(int state, int error) override;
    void queueDelayedCommand(uint32_t delayMs, int command) override;
    void sendLogout() override;
    void sendLeaveWorld() override;
    // The expiry of a waiting notice withdraws the player's own request directly, past the rules.
    void sendPartyInvite(uint8_t flag, int32_t actorId) override;
    void sendDuelRequest(uint8_t flag, int32_t actorId) override;
    // Through the item rules, unlike the two above: their checks (a trade or stall window open, a
    // duel, a request still waiting) decide whether the answer leaves.
    void requestPcTrade(uint8_t flag, int32_t actorId) override;
    int32_t selectedPlayerId() const override;
    bool isInDuel() const override;
    void endDuel() override;
    bool hasSelectWindow() const override;
    void selectShowError(int id, bool popup, uint32_t durationMs) override;
    void selectSetWaiting(bool waiting) override;
    bool playerCannotLeave() const override;
    bool pickedIconVisible() const override;
    // The skill window's pick goes with the icon, as on the screen's own right click.
    void dropPickedIcon() override;
    // The shop's closing dialog's OK (imbrel/windows/tradewindowlinks.cpp).
    void closeShopNow() override;
    // The party window's records go with the party (imbrel/windows/socialwindowlinks.cpp).
    void clearPartyId() override;
};

// Sound ids the windows play.
constexpr uint32_t SOUND_WINDOW_OPEN_CLOSE = 862020102;
constexpr uint32_t SOUND_LEAVE = 861010106;
