#pragma once
// What the chat and stall-sign packets ask of the windows beside the chat log and of the social and
// item rules: the NPC shop's and the stall window's chat boxes, the visited stall's labels and its
// closing, the price confirmation, the quantity entry, the party window's member names, the block
// list and the player a social command aims at. The windows' answers in the running client are
// WindowChatWindows (imbrel/windows/windowchatwindows.h), which installGameWindows installs; until
// then, and in tests that install none, ScreenlessChatWindows (imbrel/session/screenlesschatwindows.h)
// answers that no window is there. The social rules are SocialState's. Tests install recorders.
#include <cstdint>
#include <string_view>

class ChatWindowsLink {
public:
    virtual ~ChatWindowsLink() = default;

    // The NPC shop window (TradePanel): open, and its chat box (kind 0 for every line the protocol
    // routes there).
    virtual bool shopOpen() const = 0;
    virtual void addShopChatLine(const char* text, int kind, uint32_t colour) = 0;

    // The stall window (StallKeeperPanel): its chat box, whether it is open as a visitor, its two
    // labels, and closing it (entries emptied first).
    virtual void addStallChatLine(const char* text, uint32_t colour) = 0;
    virtual bool stallOpenAsVisitor() const = 0;
    virtual void setStallLabels(const char* title, const char* owner) = 0;
    virtual void closeStall() = 0;
    // The stall price confirmation is cancelled when open.
    virtual void cancelPriceConfirm() = 0;
    // The quantity entry (StackCountPanel) is hidden when shown and its text box loses the focus.
    virtual void hideQuantityEntry() = 0;

    // The party window: the actor id of the member with this name, 0 when none.
    virtual int32_t findPartyMemberId(std::string_view name) const = 0;

    // The installed object, else the program's, else the screenless answers.
    static ChatWindowsLink& current();
    // The program's windows (installGameWindows; null: none).
    static void installProgram(ChatWindowsLink* link);
    // An object over the program's (a test's recorder); null goes back to the program's. The caller
    // keeps ownership.
    static void install(ChatWindowsLink* link);
};

// What the chat asks of the social rules. SocialState answers (SocialRulesLink::current() without an
// installed object); tests install recorders.
class SocialRulesLink {
public:
    static constexpr int ALLOWED = -1;
    static constexpr int BLOCKED_NAME = 2;

    virtual ~SocialRulesLink() = default;
    // SocialState::checkWhisper: ALLOWED, or the notice refusing the line (a whisper to a name on
    // the block list: BLOCKED_NAME).
    virtual int checkWhisper(int kind, std::string_view target) const = 0;
    // SocialState::selectedPlayerId: the player a social command (a stall visit too) aims at.
    virtual bool selectedPlayer(int32_t& id) const = 0;
    // The item rules' visited stall: its seller's actor id.
    virtual bool visitedStallSeller(int32_t& id) const = 0;

    static SocialRulesLink& current();
    static void install(SocialRulesLink* link);
};
