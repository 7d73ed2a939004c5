#pragma once
// The in-game screen's links of the running client (installGameWindows installs them): the help and
// emote windows, the menu bar's state icons, the friend list, the stall and its chat line, the
// inventory and the held item, the skill window's pick, the set-up's refreshes and the windows'
// tooltips while the in-game screen is built (nothing, or "not shown", otherwise); what needs no
// window (the player's record, the chat sender, the consoles, the options, the revival request, the
// actor registry, the mouse, the camera, the item layer) answers as ScreenlessInGameLinks does.
// Not final: the screen tests' recorders keep the windows' answers and write down the rest.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "imbrel/screen/ingamelinks.h"

class WindowInGameLinks : public InGameLinks {
public:
    std::string playerName() const override;
    bool sendChat(int kind, std::string_view target, std::string_view text) override;
    bool sendStalled() const override;
    void setOwnBalloon(std::string_view text, bool party, uint32_t until) override;
    // A console takes the line first (through this object's runConsoleLine), then the text commands.
    bool runTextCommand(std::string_view line) override;
    bool runConsoleLine(std::string_view line) override;
    void applyOption(int number, int value) override;
    void sendRevive(int16_t choice) override;
    std::optional<std::string> playerActorName(int32_t id) const override;
    bool leftButtonDown() const override;
    bool rightButtonDown() const override;
    bool helpVisible() const override;
    void openHelp(int column, const char* topicTitle) override;
    void openHelpTopic(const HelpData& topic) override;
    bool friendListVisible() const override;
    void friendListTab() override;
    bool stallChatBound() const override;
    void sendStallChat() override;
    void removeStateIcon(int kind) override;
    void offerCamera(Vantrel::Event* event) override;
    void releaseStaleItemRequests(uint32_t now) override;
    bool stallVisible() const override;
    void focusStallChat() override;
    bool helpBoxBound() const override;
    bool emoteBoxBound() const override;
    void emoteTakeLine() override;
    void swapPart7and8() override;
    bool holdingItem() const override;
    int heldItemSource() const override;
    bool inventoryPending() const override;
    bool heldFromBag() const override;
    void requestDrop(int kind) override;
    void returnHeldItem() override;
    void clearPickedSkill() override;
    void refreshAtSetup(InGameRefresh what) override;
    void hideTooltip(InGameWindow window) override;

private:
    // What no window takes part in is answered as without a screen.
    ScreenlessInGameLinks rules_;
};
