#pragma once
// The client side of playing with other players: party invitations, leaving, expelling and handing
// over the lead, duels and group duels, another player's information, the friend and block lists,
// skill learning, pet commands and the community options. Each request checks what the client can
// check (a refusal is a numbered notice), keeps its record and sends it; the replies' handlers hand
// their records to the reply operations, which change the social windows and the player data.
//
// Requests take the one pending flag before their check: a local refusal keeps it until a reply or
// the 15-second release, so a player hammering a refused button is not flooded with notices. A send
// the network refused keeps it too.
//
// The windows (party, compact party, party request, duel, information, friend, skill, pet, quest,
// status, menu bar, help, notice popup, dialogs) are reached through SocialServices. The program's
// (WindowSocialServices, imbrel/windows/windowsocialservices.h) reaches them while the in-game screen
// is built; installGameWindows installs it. Until then ScreenlessSocialServices
// (imbrel/session/screenlesssocial.h) answers: no window shows anything or lists a member or a name,
// and the lead is read from the party the replies keep.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "imbrel/character/attackrules.h"
#include "imbrel/character/menulinks.h"
#include "imbrel/session/chatlinks.h"

class Actor;
class HelpData;
class PlayerData;
class SkillData;

// One record of a group duel's information: a player of the other party.
struct DuelGroupMember {
    int32_t actorId = 0;
    int16_t level = 0;
    int16_t job = 0;
    std::string name;  // CP949, at most 20 bytes
};

// A party member's values as the member update gives them.
struct PartyMemberValues {
    int32_t actorId = 0;
    std::string name;  // CP949, at most 17 bytes
    int16_t job = 0, level = 0;
    int16_t outer = 0, inner = 0, vigor = 0;
    int16_t maxOuter = 0, maxInner = 0, maxVigor = 0;
};

// What the social rules and the progress packets reach outside themselves: the world, the sounds, the
// notices, the chat log and the windows (see above).
class SocialServices {
public:
    virtual ~SocialServices() = default;

    // --- The program's pieces ---
    virtual PlayerData& playerData() = 0;
    // The local player's actor, null outside the world.
    virtual Actor* ownActor() = 0;
    virtual Actor* findActor(int32_t id, uint8_t type) = 0;
    // Interface sounds of class 1: once, looping, stopped.
    virtual void playSound(uint32_t id) = 0;
    virtual void loopSound(uint32_t id) = 0;
    virtual void stopSound(uint32_t id) = 0;
    // An effect owned by the actor (scale 1) after the delay, and a sound at the actor.
    virtual void spawnEffect(const Actor& owner, int32_t effectId, uint32_t delayMs) = 0;
    virtual void playSoundAt(Actor& actor, int32_t soundId) = 0;
    // MessageNotifier::showError (as-popup false).
    virtual void showNotice(int code) = 0;
    // The notice straight on the error panel as a popup for this long (no sound), and its hiding: a
    // hidden request notice no longer answers its request with "no" when its time runs out.
    virtual void showPopupNotice(int code, uint32_t durationMs) = 0;
    virtual void hideNoticePopup() = 0;
    virtual bool hasChatLog() = 0;
    virtual void addChatLine(const char* text, int channel, uint32_t colour) = 0;
    // An item rides on the mouse.
    virtual bool itemHeld() = 0;
    // The player's job changed: a new model from the player data's record, kept where the old one
    // stood; false (the old actor kept) when the record makes none.
    virtual bool rebuildOwnActor() = 0;
    // The item rules' trial bag grid.
    virtual void rebuildTrialBagGrid() = 0;

    // --- Party window, compact party window, party request window, the pop-up menu on a player ---
    // Whether those windows are built (the party window stands for them), so that their answers count.
    virtual bool socialWindowsBuilt() = 0;
    virtual bool isPartyLeader() = 0;
    virtual int32_t partyLeaderId() = 0;
    // The member's name as the party window lists it; false when it lists no such member.
    virtual bool partyMemberName(int32_t id, std::string& name) = 0;
    virtual void setPartyMembers(const int32_t (&ids)[8]) = 0;
    virtual void removePartyMember(int32_t id) = 0;
    virtual void clearPartyMembers() = 0;
    virtual void setPartyOpen(bool open) = 0;
    // The party window's selection cleared and its member menu hidden.
    virtual void clearPartySelection() = 0;
    virtual void updatePartyMember(const PartyMemberValues& values) = 0;
    virtual void showCompactParty() = 0;
    // The party request's answer dialog.
    virtual void showPartyRequest(const char* text) = 0;
    virtual void hidePartyRequest() = 0;
    virtual void hidePlayerMenu() = 0;

    // --- Duel window ---
    virtual void setDuelKind(int kind) = 0;
    virtual void setDuelGroup(const DuelGroupMember (&members)[8]) = 0;
    virtual void setDuelAcceptQuestion(int32_t requesterId) = 0;
    virtual void showDuelWindow() = 0;
    virtual void hideDuelWindow() = 0;

    // --- Another player's information; the windows it closes ---
    virtual void showPlayerInfo(int32_t actorId) = 0;
    // The party, NPC shop, skill, friend, quest and emote windows where shown.
    virtual void closeWindowsForInfo() = 0;

    // --- Friend window ---
    virtual bool isBlocked(std::string_view name) = 0;
    // The slot of the name in the list shown (kind 0 friends, 1 blocked names), -1 when absent.
    virtual int findListed(int kind, std::string_view name) = 0;
    virtual void setFriendEntry(int kind, std::string_view name, int slot) = 0;
    virtual void clearFriendEntry(int kind, std::string_view name, int slot) = 0;
    // With the text input method on, the name box of that kind loses the focus; then the friend
    // window's name input gets it.
    virtual void refocusFriendName(int kind) = 0;
    virtual void clearFriendName() = 0;
    virtual void hideFriendDeleteConfirms() = 0;
    virtual void clearFriendSelection() = 0;
    virtual void setOnlineStates(const uint8_t (&states)[30]) = 0;

    // --- Skill, pet, quest windows ---
    // The skill window's button of a skill whose learning completed (by group for kinds 0, 6, 7, 11
    // and 18, by its own button otherwise), the learning confirmation hidden, the trees rebuilt.
    virtual void refreshSkillButton(const SkillData& skill) = 0;
    virtual void hideSkillConfirm() = 0;
    virtual void rebuildSkillWindow() = 0;
    virtual void clearPet() = 0;
    // The quest journal applies the update; the quest dialogue and the give-up question hide.
    virtual void onQuestUpdate(const uint8_t (&record)[40]) = 0;
    // Why the update cannot be applied to the quests the player holds, null when it can (the quest
    // rules over the player data's store).
    virtual const char* questUpdateMisfit(const uint8_t (&record)[40]) = 0;
    virtual void hideNpcQuestDialogue() = 0;
    virtual void hideQuestGiveUp() = 0;
    // States 0 and 1: the inventory, status, skill, party and NPC shop windows close, the friend and
    // emote windows hide.
    virtual void closeWindowsForQuest() = 0;

    // --- Status window, menu bar, help, dialogs (the progress packets) ---
    virtual void refreshStatus() = 0;
    // The menu bar (MenuLink).
    virtual void setStatusBlink(bool on) = 0;
    virtual void addStateIcon(int kind) = 0;
    // The help window opens in its rightmost column on the topic.
    virtual void openHelpTopic(const HelpData& topic) = 0;
    // The two-line dialog of a msginfo id.
    virtual void showDialog(int id) = 0;
};

// The program's services (installGameWindows); null takes them back. A console or a test puts its own
// over them with setSocialServices, and null there gives the program's back (the screenless ones when
// none are installed).
void installProgramSocialServices(SocialServices* services);
void setSocialServices(SocialServices* services);
// The services set, else the program's, else the screenless ones.
SocialServices& socialServices();

class SocialState : public SocialTargetLink, public SocialRulesLink {
public:
    static constexpr int ALLOWED = -1;
    static constexpr int MEMBERS = 8;
    static constexpr size_t REPLY_SIZE = 56, GROUP_DUEL_SIZE = 236, PLAYER_INFO_SIZE = 20;
    static constexpr size_t FRIEND_REPLY_SIZE = 32, SKILL_LEARN_SIZE = 16, PET_REPLY_SIZE = 16;
    static constexpr size_t FRIEND_STATUS_SIZE = 44, QUEST_UPDATE_SIZE = 40;
    static constexpr size_t DUEL_REQUEST_SIZE = 44, FRIEND_EDIT_SIZE = 20, COMMUNITY_SIZE = 5;
    static constexpr int FRIEND_SLOTS = 30, BLOCK_SLOTS = 10;
    static constexpr int INVITE_LEVEL = 10, DUEL_LEVEL = 14;
    static constexpr uint32_t DUEL_MUSIC = 920100300;
    static constexpr uint32_t DUEL_START_SOUND = 862020102;
    static constexpr uint8_t KIND_REFUSE = 0, KIND_ACCEPT = 1, KIND_REQUEST = 2, KIND_DUEL_START = 3;
    static constexpr uint8_t LEAVE = 0, EXPEL = 1;

    // The program's; from its first use on, the attack rules' SocialTargetLink.
    static SocialState& instance();
    SocialState() { reset(); }

    // Clears the selected player, the duel reply and the in-duel byte.
    void reset();

    void setSelectedPlayerId(int32_t id) { selectedPlayer_ = id; }
    int32_t selectedPlayerId() const { return selectedPlayer_; }
    // The player the input handler last made the skill target.
    void setLastTargetedPlayer(int32_t id) { lastTargeted_ = id; }
    int32_t lastTargetedPlayer() const { return lastTargeted_; }
    bool isInDuel() const { return inDuel_ != 0; }
    // A refusal, the duel result, a map change, a revival or the exit window: the selected player and
    // both duel replies cleared, the duel window back to kind 1, the duel music stopped.
    void endDuel();

    // --- Requests: true when the packet went out ---
    bool requestPartyInvite(uint8_t kind, int32_t target);
    bool requestPartyLeave(uint8_t kind, int32_t actorId);
    bool requestPartyLeaderChange(uint8_t flag, int32_t actorId);
    // The 44-byte duel record: kind byte, the other side's actor id at 4, eight own-side ids at 8,
    // the duel kind at 40.
    bool requestDuel(const uint8_t (&record)[DUEL_REQUEST_SIZE]);
    // Giving up the running duel: the refusal record naming the opponent. It is no new challenge, so
    // none of a challenge's checks and no other request's wait hold it back; the duel's result ends
    // the duel on both sides. With no link to carry it the duel ends here.
    bool yieldDuel(const uint8_t (&record)[DUEL_REQUEST_SIZE]);
    bool requestDuelInfo(int32_t actorId);
    bool requestPlayerInfo(int32_t first, int32_t target);
    // Kind byte (0 add a friend, 1 add a blocked name, 2 and 3 delete them), slot byte, 17-byte name.
    bool requestFriendEdit(const uint8_t (&record)[FRIEND_EDIT_SIZE]);
    bool requestSkillLearn(uint8_t index);
    bool requestPetCommand(const uint8_t (&record)[8]);
    bool requestFriendStatus(uint8_t request = 0);
    // The friends' states answered (any result): an ask is no longer out.
    void friendStatusAnswered() { friendStatusAsked_ = false; }
    // Whisper, duel, trade and party refusals and the equipment view; the values are kept. False
    // when nothing was sent (another request pending, or the network refused it).
    bool sendCommunityOptions(const uint8_t (&options)[COMMUNITY_SIZE]);
    // The learned skills of kind 0, on entering the world; no pending flag.
    bool sendPassiveSkills();

    // --- Checks: ALLOWED or the notice refusing the request ---
    int checkPartyJoin(uint8_t kind, int32_t target) const;
    int checkPartyLeave(uint8_t kind) const;
    int checkLeaderChange(uint8_t flag) const;
    int checkDuel(int32_t target) const;
    int checkPlayerInfo(int32_t target) const;
    int checkFriendEdit(const uint8_t (&record)[FRIEND_EDIT_SIZE]) const;
    int checkSkillLearn(uint8_t index) const;
    int checkWhisper(int kind, std::string_view target) const override;

    // --- Replies (the handler ended the pending request first) ---
    void onPartyInviteReply(const uint8_t (&reply)[REPLY_SIZE]);
    void onPartyLeaveReply(const uint8_t (&reply)[REPLY_SIZE]);
    void onPartyLeaderReply(const uint8_t (&reply)[REPLY_SIZE]);
    void onDuelReply(const uint8_t (&reply)[REPLY_SIZE]);
    void onDuelInfoReply(const uint8_t (&reply)[GROUP_DUEL_SIZE]);
    void onPlayerInfoReply(const uint8_t (&reply)[PLAYER_INFO_SIZE]);
    void onFriendEditReply(const uint8_t (&reply)[FRIEND_REPLY_SIZE]);
    void onSkillLearnReply(const uint8_t (&reply)[SKILL_LEARN_SIZE]);
    void onPetCommandReply(const uint8_t (&reply)[PET_REPLY_SIZE]);
    void onFriendStatusReply(const uint8_t (&reply)[FRIEND_STATUS_SIZE]);
    void onQuestUpdate(const uint8_t (&record)[QUEST_UPDATE_SIZE]);

    // --- Readers for the windows ---
    // The kept party reply: its inviter.
    int32_t partyInviterId() const;
    // The kept duel reply: its requester and duel kind, and whether it is a duel request for the
    // player (kind 2 with equal ids at 4 and 12).
    int32_t duelRequesterId() const;
    uint8_t duelKind() const { return duelReply_[48]; }
    bool duelRequestForPlayer() const;
    const uint8_t* communityOptions() const { return community_; }
    const uint8_t* lastDuelRequest() const { return duelRequest_; }
    // The player's own actor heads the party the last party reply listed.
    bool leadsParty() const;
    // The eight participant ids of the kept duel reply (bytes 16-47), 0 for an empty place; all 0
    // when no duel runs.
    std::array<int32_t, MEMBERS> duelParticipants() const;
    // The other side's leader of the running duel (the kept reply's id at 12); 0 when no duel runs.
    int32_t duelOpponentId() const;

    // SocialTargetLink: while a duel runs, the opponents of the kept duel reply (the other side's
    // leader at 12 and the ids at 16-47), never the player nor the player's party members.
    uint8_t mode() const override { return inDuel_; }
    bool listsPlayer(int32_t id) const override;
    // SocialRulesLink. The visited stall's seller is the item rules' (the stall contents last
    // received): the player selected may have changed since the visit began.
    bool selectedPlayer(int32_t& id) const override;
    bool visitedStallSeller(int32_t& id) const override;

private:
    enum class Begin { PENDING, REFUSED, GO };
    // tryBeginRequest, then the check's answer; a refusal sounds (twice with `extraSound`: the notice
    // plays it too) and is shown.
    Begin beginRequest(int refusal, bool extraSound = true);
    bool inParty() const;
    int32_t ownId() const;
    void keepMembers(const uint8_t (&reply)[REPLY_SIZE]);
    // The id can name a player of the party (the player's own among them).
    bool mayBeMember(int32_t id) const;
    // Why the reply's eight member ids cannot be the party the player stays in (`gone` the one who
    // just left, 0 for none), with the id at fault; null when they can.
    const char* memberListMisfit(const uint8_t (&reply)[REPLY_SIZE], int32_t gone, int32_t& at) const;
    // Why the reply cannot apply to the party the client holds, with the value at fault; null when it
    // can.
    const char* joinMisfit(const uint8_t (&reply)[REPLY_SIZE], int32_t& at) const;
    const char* departureMisfit(const uint8_t (&reply)[REPLY_SIZE], int32_t& at) const;
    const char* leaderMisfit(const uint8_t (&reply)[REPLY_SIZE], int32_t& at) const;
    void applyPartyInvite(const uint8_t (&reply)[REPLY_SIZE]);
    void applyPartyDeparture(const uint8_t (&reply)[REPLY_SIZE]);
    void applyDuel(const uint8_t (&reply)[REPLY_SIZE]);
    void applyFriendEdit(const uint8_t (&reply)[FRIEND_REPLY_SIZE]);
    void setPartyIdOn(int32_t actorId, int32_t partyId);
    // A friend was added: the states are asked for unless an ask is out (its answer, made after the
    // add went out, covers it), so that a burst of adds sends one ask, not one each.
    void refreshFriendStates();

    uint8_t partyInvite_[8]{};
    uint8_t partyLeave_[8]{};
    uint8_t leaderChange_[8]{};
    uint8_t duelRequest_[DUEL_REQUEST_SIZE]{};
    uint8_t community_[COMMUNITY_SIZE]{};
    int32_t duelInfoTarget_ = 0;
    uint8_t friendEdit_[FRIEND_EDIT_SIZE]{};
    uint8_t skillLearnIndex_ = 0;
    uint8_t partyReply_[REPLY_SIZE]{};
    uint8_t duelReply_[REPLY_SIZE]{};
    uint8_t groupDuelReply_[GROUP_DUEL_SIZE]{};
    uint8_t friendReply_[FRIEND_REPLY_SIZE]{};
    int32_t members_[MEMBERS]{};
    int32_t selectedPlayer_ = 0;
    int32_t lastTargeted_ = 0;
    uint8_t inDuel_ = 0;
    // A friends' states request is out since this time (its answer ends it, else the release).
    bool friendStatusAsked_ = false;
    uint32_t friendStatusAskedAt_ = 0;
};
