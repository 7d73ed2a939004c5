#pragma once
// What the chat and stall-sign packets ask of the windows beside the chat log and of the social and
// item rules: the NPC shop's and the stall window's chat boxes, the visited stall's labels and its
// closing, the price confirmation, the quantity entry, the party window's member names, the block
// list and the player a social command aims at. The social rules answer by default (SocialState). The
// running client installs the in-game screen's quantity entry; the shop's and the stall's parts reach
// their windows while the screen is built (imbrel/windows/tradewindowlinks.cpp), and so do the party
// window's names and the block list (imbrel/windows/socialwindowlinks.cpp). Tests install recorders.
#include <cstdint>
#include <string_view>

class ChatWindowsLink {
public:
    virtual ~ChatWindowsLink() = default;

    // The NPC shop window (TradePanel): open, and its chat box (kind 0 for every line the protocol
    // routes there).
    virtual bool shopOpen() const;
    virtual void addShopChatLine(const char* text, int kind, uint32_t colour);

    // The stall window (StallKeeperPanel): its chat box, whether it is open as a visitor, its two
    // labels, and closing it (entries emptied first).
    virtual void addStallChatLine(const char* text, uint32_t colour);
    virtual bool stallOpenAsVisitor() const;
    virtual void setStallLabels(const char* title, const char* owner);
    virtual void closeStall();
    // The stall price confirmation is cancelled when open.
    virtual void cancelPriceConfirm();
    // The quantity entry (StackCountPanel) is hidden when shown and its text box loses the focus.
    virtual void hideQuantityEntry() {}

    // The party window: the actor id of the member with this name, 0 when none.
    virtual int32_t findPartyMemberId(std::string_view name) const;

    static ChatWindowsLink& current();
    // Null goes back to the default. The caller keeps ownership.
    static void install(ChatWindowsLink* link);
};

class SocialRulesLink {
public:
    static constexpr int ALLOWED = -1;
    static constexpr int BLOCKED_NAME = 2;

    virtual ~SocialRulesLink() = default;
    // SocialState::checkWhisper: ALLOWED, or the notice refusing the line (a whisper to a name on
    // the block list: BLOCKED_NAME).
    virtual int checkWhisper(int /*kind*/, std::string_view /*target*/) const { return ALLOWED; }
    // SocialState::selectedPlayerId: the player a social command (a stall visit too) aims at.
    virtual bool selectedPlayer(int32_t& /*id*/) const { return false; }
    // The item rules' visited stall: its seller's actor id.
    virtual bool visitedStallSeller(int32_t& /*id*/) const { return false; }

    static SocialRulesLink& current();
    static void install(SocialRulesLink* link);
};
