#pragma once
// Slash commands typed into the chat input: a command word from the text-command table, then its
// arguments after the first space. TextCommand runs the command or the emote and says whether the
// line was used up; the chat input sends nothing of a used-up line.
//
// The windows and rules the commands reach (chat log and input, stall, side windows, party, duel
// and friend windows, the actor registry) are reached through TextCommandLinks. The running client
// installs WindowTextCommandLinks (imbrel/windows/windowtextcommandlinks.h) with the game windows;
// until then, and in tests that install nothing, ScreenlessTextCommandLinks answers with what this
// folder reaches without a screen (notices, the actor registry, the player's party id and follow
// target, the emote words, the action request, the interface sound, the social rules).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// A player named in a command, as the actor registry finds it among the players in view.
struct NamedPlayer {
    uint32_t id = 0;
    int32_t partyId = 0;  // from the actor's copy of the character record
};

class TextCommandLinks {
public:
    virtual ~TextCommandLinks() = default;

    // A numbered notice (MessageNotifier::showError).
    virtual void showNotice(int code) = 0;
    // The local player when its name matches, else the first player in view of that name
    // (ActorManager::findActorByName); an empty name names nobody.
    virtual std::optional<NamedPlayer> findPlayer(std::string_view name) = 0;
    // The player's own actor id (0 outside the world), which the party window compares its recorded
    // target with.
    virtual uint32_t selfId() = 0;
    // The party id of the player's own character record (0: not in a party).
    virtual int32_t selfPartyId() = 0;

    // Chat: selects the chat log's tab, puts the text into the chat input and sends it.
    virtual void sendChat(int tab, std::string_view text) = 0;

    // Stall: whether the stall or the storage window is up, whether an item is held on the mouse.
    virtual bool stallOrStorageVisible() = 0;
    virtual bool itemHeld() = 0;
    virtual void play2D(int soundClass, uint32_t id) = 0;
    virtual void closeSideWindows() = 0;
    // The inventory's own stall.
    virtual void beginStall() = 0;

    // Social targets and the party window.
    // The social rules' (SocialState), the lead too (the party their replies keep), and the party
    // window's recorded target (the social rules' last targeted player).
    virtual void selectForSocial(uint32_t id) = 0;
    virtual void requestPartyInvite(uint32_t id, int kind) = 0;
    virtual bool isPartyLeader() = 0;
    virtual void recordPartyTarget(uint32_t id) = 0;
    virtual std::optional<uint32_t> partyTarget() = 0;
    // Kind 0: the player leaves; kind 1: the target is expelled.
    virtual void requestPartyLeave(uint32_t id, int kind) = 0;
    virtual void requestLeaderChange(uint32_t id) = 0;
    // PlayerData::setFollowTarget.
    virtual void follow(uint32_t id, uint8_t type) = 0;

    // Duels.
    virtual void requestDuelInfo(uint32_t id) = 0;
    virtual void showDuelQuestion(uint32_t id) = 0;

    // The friend window: its friend and block lists, name inputs and the deletion confirmations.
    virtual void toggleFriendWindow() = 0;
    virtual void setFriendNameInput(std::string_view name) = 0;
    virtual void showBlockList() = 0;
    virtual void setBlockNameInput(std::string_view name) = 0;
    virtual void setPendingFriendName(std::string_view name) = 0;
    virtual void showFriendDeleteConfirm() = 0;
    virtual void showBlockDeleteConfirm() = 0;

    // The emote words 0-14 of the character data table and the action request that plays one.
    virtual std::string emoteWord(int index) = 0;
    virtual void sendEmote(int index) = 0;

    // The installed links: a test's or a console's over the program's, else the program's, else the
    // screenless ones.
    static TextCommandLinks& current();
    // The program's (installGameWindows); null takes them back. The caller keeps ownership.
    static void installProgram(TextCommandLinks* links);
    // A test's or a console's over the program's; null goes back to the program's. The caller keeps
    // ownership.
    static void install(TextCommandLinks* links);
};

// The answers while no game windows are installed: the rules this folder reaches (notices, the actor
// registry, the player's record, the social rules, the item layer's held item, the interface sound,
// the emote words and the action request); what only a window does (the chat line, the stall and
// storage, the side, duel and friend windows) does nothing, and no window is shown.
class ScreenlessTextCommandLinks : public TextCommandLinks {
public:
    void showNotice(int code) override;
    std::optional<NamedPlayer> findPlayer(std::string_view name) override;
    uint32_t selfId() override;
    int32_t selfPartyId() override;
    void sendChat(int tab, std::string_view text) override;
    bool stallOrStorageVisible() override;
    bool itemHeld() override;
    void play2D(int soundClass, uint32_t id) override;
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
};

class TextCommand {
public:
    static constexpr int NOTICE_UNKNOWN_WORD = 9;
    static constexpr int NOTICE_NOT_AVAILABLE = 1;
    static constexpr int NOTICE_ITEM_HELD = 401;
    static constexpr int NOTICE_OTHER_PARTY = 804;
    static constexpr int NOTICE_NO_PARTY_LEAD = 806;
    static constexpr int CHAT_TAB_PARTY = 5;
    static constexpr int CHAT_TAB_WHISPER = 8;
    static constexpr int STALL_SOUND_CLASS = 1;
    static constexpr uint32_t STALL_SOUND_ID = 862020102;
    static constexpr int EMOTE_COUNT = 15;

    static TextCommand& instance();
    virtual ~TextCommand() = default;

    // True when the line was used up by a command or an emote (the caller sends nothing); false when
    // the caller goes on with it (its own slash commands, then chat).
    bool process(std::string_view line);
    // True when the whole line is an emote word and the emote was sent.
    bool tryEmoticon(std::string_view line);

private:
    void run(int32_t number, std::string_view arguments);
    // 9 and 10: false (after its notice) when the target may not be expelled or promoted.
    bool mayManageMember(const NamedPlayer& target);
};
