#pragma once
// Slash commands typed into the chat input: a command word from the text-command table, then its
// arguments after the first space. TextCommand runs the command or the emote and says whether the
// line was used up; the chat input sends nothing of a used-up line.
//
// The windows and rules the commands reach (chat log and input, stall, side windows, party, duel
// and friend windows, the actor registry) are reached through TextCommandLinks. Its defaults reach
// what this folder sees (notices, the actor registry, the player's party id and follow target, the
// emote words, the action request, the interface sound, the social rules); the windows' parts are
// defined with them (imbrel/windows/itemwindowlinks.cpp, socialwindowlinks.cpp, tradewindowlinks.cpp),
// and the running client installs the in-game screen's chat log and line.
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
    virtual void showNotice(int code);
    // The local player when its name matches, else the first player in view of that name
    // (ActorManager::findActorByName); an empty name names nobody.
    virtual std::optional<NamedPlayer> findPlayer(std::string_view name);
    // The player's own actor id (0 outside the world), which the party window compares its recorded
    // target with.
    virtual uint32_t selfId();
    // The party id of the player's own character record (0: not in a party).
    virtual int32_t selfPartyId();

    // Chat: selects the chat log's tab, puts the text into the chat input and sends it.
    virtual void sendChat(int /*tab*/, std::string_view /*text*/) {}

    // Stall: whether the stall or the storage window is up, whether an item is held on the mouse.
    virtual bool stallOrStorageVisible();
    virtual bool itemHeld();
    virtual void play2D(int soundClass, uint32_t id);
    virtual void closeSideWindows();
    // The inventory's own stall (imbrel/windows/itemwindowlinks.cpp).
    virtual void beginStall();

    // Social targets and the party window.
    // The social rules' (SocialState) by default, the lead too (the party their replies keep); the
    // party window's recorded target waits for that window.
    virtual void selectForSocial(uint32_t id);
    virtual void requestPartyInvite(uint32_t id, int kind);
    virtual bool isPartyLeader();
    virtual void recordPartyTarget(uint32_t id);
    virtual std::optional<uint32_t> partyTarget();
    // Kind 0: the player leaves; kind 1: the target is expelled.
    virtual void requestPartyLeave(uint32_t id, int kind);
    virtual void requestLeaderChange(uint32_t id);
    // PlayerData::setFollowTarget.
    virtual void follow(uint32_t id, uint8_t type);

    // Duels.
    virtual void requestDuelInfo(uint32_t id);
    virtual void showDuelQuestion(uint32_t id);

    // The friend window: its friend and block lists, name inputs and the deletion confirmations.
    virtual void toggleFriendWindow();
    virtual void setFriendNameInput(std::string_view name);
    virtual void showBlockList();
    virtual void setBlockNameInput(std::string_view name);
    virtual void setPendingFriendName(std::string_view name);
    virtual void showFriendDeleteConfirm();
    virtual void showBlockDeleteConfirm();

    // The emote words 0-14 of the character data table and the action request that plays one.
    virtual std::string emoteWord(int index);
    virtual void sendEmote(int index);

    static TextCommandLinks& current();
    // Null goes back to the defaults. The caller keeps ownership.
    static void install(TextCommandLinks* links);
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
