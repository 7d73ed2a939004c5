#pragma once
// The text commands' links of the running client (installGameWindows installs them): the chat log's
// tab and chat line, the stall, storage and side windows, the inventory's stall, the duel question
// and the friend window while the in-game screen is built (nothing, or "not shown", otherwise); the
// rules every command reaches without a window (notices, the actor registry, the player's record,
// the social rules, the held item, the sound, the emotes) answer as ScreenlessTextCommandLinks does.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "imbrel/screen/textcommand.h"

class WindowTextCommandLinks final : public TextCommandLinks {
public:
    void showNotice(int code) override;
    std::optional<NamedPlayer> findPlayer(std::string_view name) override;
    uint32_t selfId() override;
    int32_t selfPartyId() override;
    // The chat log's tab sets the chat mode; the text goes through the chat line like a typed one,
    // so the party line is echoed and the whisper takes its target from the first word.
    void sendChat(int tab, std::string_view text) override;
    bool stallOrStorageVisible() override;
    bool itemHeld() override;
    void play2D(int soundClass, uint32_t id) override;
    // The inventory, party, skill, quest, emote and friend windows close, and the shop.
    void closeSideWindows() override;
    void beginStall() override;
    void selectForSocial(uint32_t id) override;
    void requestPartyInvite(uint32_t id, int kind) override;
    bool isPartyLeader() override;
    void recordPartyTarget(uint32_t id) override;
    std::optional<uint32_t> partyTarget() override;
    void requestPartyLeave(uint32_t id, int kind) override;
    void requestLeaderChange(uint32_t id) override;
    void follow(uint32_t id, uint8_t type) override;
    void requestDuelInfo(uint32_t id) override;
    void showDuelQuestion(uint32_t id) override;
    void toggleFriendWindow() override;
    void setFriendNameInput(std::string_view name) override;
    void showBlockList() override;
    void setBlockNameInput(std::string_view name) override;
    void setPendingFriendName(std::string_view name) override;
    void showFriendDeleteConfirm() override;
    void showBlockDeleteConfirm() override;
    std::string emoteWord(int index) override;
    void sendEmote(int index) override;

private:
    // What no window takes part in is answered as without a screen.
    ScreenlessTextCommandLinks rules_;
};
