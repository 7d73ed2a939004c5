#pragma once
// A developer's console of the social rules, typed into the chat line as "/social <command>" while
// the program runs in developer mode. It makes the requests the social windows make, so that several
// clients can be driven against a server from outside and their state read back: each thing a window
// is handed is printed as one "social: ..." line on the error output and passed on to the services
// the console stood in front of (the program's windows in the running client), and "show" prints the
// player's social state. Each console line installs the console as the social rules' services, over
// the ones current then; everything else the rules ask goes on to those. While the in-game screen's
// social windows are built they answer the rules' questions (the party's leader and names, the friend
// and block lists), before that the console's own lists do. Outside developer mode no line is taken:
// it goes on as chat.
//
//   invite ID | accept | refuse | leave | expel ID | lead ID        the party
//   duel ID | duelaccept | duelrefuse | info ID                     duels, another player's information
//   friend NAME | unfriend NAME | block NAME | friends              the friend and block lists
//   learn INDEX | job N | faction N | quest accept|step|giveup N   skills and NPC requests
//   show
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "imbrel/session/socialstate.h"

class SocialConsole final : public SocialServices {
public:
    static SocialConsole& instance();

    // True when the line was a console command and developer mode is on.
    bool run(std::string_view line, bool developerMode);
    // The "show" line: id, level, stage, experience, job, party id, leader and members, duel.
    std::string stateLine();
    // Where the lines go; the error output by default.
    void setPrinter(std::function<void(const std::string&)> printer) { printer_ = std::move(printer); }

    // --- SocialServices: printed, then passed on to the services current when the console installed
    // itself; the party and friend questions are answered from the console's lists while the
    // in-game screen has no social windows (before the first world entry, after its teardown) ---
    void showNotice(int code) override;
    void addChatLine(const char* text, int channel, uint32_t colour) override;
    bool isPartyLeader() override;
    int32_t partyLeaderId() override;
    bool partyMemberName(int32_t id, std::string& name) override;
    void setPartyMembers(const int32_t (&ids)[8]) override;
    void removePartyMember(int32_t id) override;
    void clearPartyMembers() override;
    void updatePartyMember(const PartyMemberValues& values) override;
    void showPartyRequest(const char* text) override;
    void setDuelAcceptQuestion(int32_t requesterId) override;
    void showPlayerInfo(int32_t actorId) override;
    bool isBlocked(std::string_view name) override;
    int findListed(int kind, std::string_view name) override;
    void setFriendEntry(int kind, std::string_view name, int slot) override;
    void clearFriendEntry(int kind, std::string_view name, int slot) override;
    void setOnlineStates(const uint8_t (&states)[30]) override;
    void onQuestUpdate(const uint8_t (&record)[40]) override;
    void showDialog(int id) override;
    void spawnEffect(const Actor& owner, int32_t effectId, uint32_t delayMs) override;

    // --- SocialServices: passed on ---
    PlayerData& playerData() override;
    Actor* ownActor() override;
    Actor* findActor(int32_t id, uint8_t type) override;
    void playSound(uint32_t id) override;
    void loopSound(uint32_t id) override;
    void stopSound(uint32_t id) override;
    void playSoundAt(Actor& actor, int32_t soundId) override;
    void showPopupNotice(int code, uint32_t durationMs) override;
    void hideNoticePopup() override;
    bool hasChatLog() override;
    bool itemHeld() override;
    bool rebuildOwnActor() override;
    void rebuildTrialBagGrid() override;
    bool socialWindowsBuilt() override;
    void setPartyOpen(bool open) override;
    void clearPartySelection() override;
    void showCompactParty() override;
    void hidePartyRequest() override;
    void hidePlayerMenu() override;
    void setDuelKind(int kind) override;
    void setDuelGroup(const DuelGroupMember (&members)[8]) override;
    void showDuelWindow() override;
    void hideDuelWindow() override;
    void closeWindowsForInfo() override;
    void refocusFriendName(int kind) override;
    void clearFriendName() override;
    void hideFriendDeleteConfirms() override;
    void clearFriendSelection() override;
    void refreshSkillButton(const SkillData& skill) override;
    void hideSkillConfirm() override;
    void rebuildSkillWindow() override;
    void clearPet() override;
    const char* questUpdateMisfit(const uint8_t (&record)[40]) override;
    void hideNpcQuestDialogue() override;
    void hideQuestGiveUp() override;
    void closeWindowsForQuest() override;
    void refreshStatus() override;
    void setStatusBlink(bool on) override;
    void addStateIcon(int kind) override;
    void openHelpTopic(const HelpData& topic) override;

private:
    // The services current when the console installed itself; before that, the current ones.
    SocialServices& next();
    void print(const std::string& line);
    bool command(const std::vector<std::string>& words);
    bool npcRequest(uint8_t kind, int32_t value);

    std::function<void(const std::string&)> printer_;
    SocialServices* next_ = nullptr;
    int32_t members_[8]{};
    std::vector<PartyMemberValues> values_;
    std::vector<std::string> friends_ = std::vector<std::string>(SocialState::FRIEND_SLOTS);
    std::vector<std::string> blocks_ = std::vector<std::string>(SocialState::BLOCK_SLOTS);
};
