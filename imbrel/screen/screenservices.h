#pragma once
// What the windows of this folder ask of the game session and of the in-game screen: sounds, the
// numbered notices, the chat log, the game state, the delayed commands, the senders and the client
// rules of the social windows. The program's (WindowScreenServices, imbrel/windows/screenwindowlinks.h)
// goes to the session's own pieces, the local player, the in-game screen's members and the shop and
// party windows; WindowlessScreenServices answers while the game windows are not installed. Tests
// install recorders.
#include <cstdint>

class ScreenServices {
public:
    virtual ~ScreenServices() = default;

    // Interface sound of class 1, 2D.
    virtual void playSound(uint32_t soundId) = 0;
    // A numbered refusal (MessageNotifier::showError).
    virtual void showNotice(int id) = 0;
    // The same forced into a popup (MessageNotifier::showError with the popup flag).
    virtual void showPopupNotice(int id) = 0;
    // A numbered notice as a popup that stays open until the screen ends, counting down the seconds
    // of `durationMs` after its text.
    virtual void showKeptNotice(int id, uint32_t durationMs) = 0;
    // The menu bar shows the waiting-for-revival state icon.
    virtual bool waitingForRevival() const = 0;

    // The in-game screen's chat log, once it is built.
    virtual bool hasChatLog() const = 0;
    virtual void addChatLine(const char* text, int channel, uint32_t argb) = 0;

    // GameState: the state the loop moves to next, and the error code that goes with it.
    virtual int nextState() const = 0;
    virtual void setNextState(int state, int error) = 0;
    // Posts `command` after `delayMs` (10001 ends the current screen's loop).
    virtual void queueDelayedCommand(uint32_t delayMs, int command) = 0;

    // Senders.
    virtual void sendLogout() = 0;
    virtual void sendLeaveWorld() = 0;
    virtual void sendPartyInvite(uint8_t flag, int32_t actorId) = 0;
    virtual void sendDuelRequest(uint8_t flag, int32_t actorId) = 0;
    virtual void requestPcTrade(uint8_t flag, int32_t actorId) = 0;

    // The character-select window, while that screen runs.
    virtual bool hasSelectWindow() const = 0;
    virtual void selectShowError(int id, bool popup, uint32_t durationMs) = 0;
    // The notice kept open on the select window, counting down the seconds of `durationMs`.
    virtual void selectShowCountdown(int id, uint32_t durationMs) { selectShowError(id, true, durationMs); }
    virtual void selectSetWaiting(bool waiting) = 0;

    // SocialState.
    virtual int32_t selectedPlayerId() const = 0;
    virtual bool isInDuel() const = 0;
    virtual void endDuel() = 0;

    // The local player and the in-game screen.
    // Dead (action phase 0) or in action state 5 or 6: no leaving for character select.
    virtual bool playerCannotLeave() const = 0;
    virtual bool helpImageVisible() const = 0;
    virtual void closeHelpImage() = 0;
    virtual bool pickedIconVisible() const = 0;
    // SkillPanel::clearPickedSkill and hiding the picked icon.
    virtual void dropPickedIcon() = 0;
    // Party id 0 in PlayerData and on the player's actor, the party window's records gone.
    virtual void clearPartyId() = 0;
    // TradePanel::closeNow.
    virtual void closeShopNow() = 0;

    // The installed override, else the program's, else a WindowlessScreenServices.
    static ScreenServices& current();
    // An override over the program's (tests); null takes it back. The caller keeps ownership.
    static void install(ScreenServices* services);
    // The program's own (installGameWindows); null takes it back. The caller keeps ownership.
    static void installProgram(ScreenServices* services);
};

// The answers while the game windows are not installed: the session's own pieces (sound, notices,
// chat link, GameState, the delayed commands, the senders, the select window's link, the social
// rules), the local player and the in-game screen's members where they exist; no shop or party window.
class WindowlessScreenServices : public ScreenServices {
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
    void selectShowCountdown(int id, uint32_t durationMs) override;
    void selectSetWaiting(bool waiting) override;
    bool playerCannotLeave() const override;
    // The full-screen help image is never opened: never visible, nothing to close.
    bool helpImageVisible() const override;
    void closeHelpImage() override;
    bool pickedIconVisible() const override;
    // The skill window's pick goes with the icon, as on the screen's own right click.
    void dropPickedIcon() override;
    // No shop window to close.
    void closeShopNow() override;
    // PlayerData's and the player's actor's.
    void clearPartyId() override;
};

// Sound ids the windows play.
constexpr uint32_t SOUND_WINDOW_OPEN_CLOSE = 862020102;
constexpr uint32_t SOUND_LEAVE = 861010106;
