#pragma once
// The program's social services: what the social rules and the progress packets reach in the running
// client. The world, the sounds, the notices, the chat log and the menu bar are the program's pieces,
// the same as without a screen (ScreenlessSocialServices answers them); the party, compact party,
// party request, duel, information, friend, skill, pet, quest and status windows, the help window,
// the notice popup and the two-line dialog are the in-game screen's, reached while it is built. Before
// the first build and after the teardown each window answers "none", the lead is read from the party
// the replies keep. installGameWindows installs them.
#include <cstdint>
#include <string>
#include <string_view>

#include "imbrel/session/screenlesssocial.h"
#include "imbrel/session/socialstate.h"

class WindowSocialServices : public SocialServices {
public:
    // --- The program's pieces (imbrel/windows/windowsocialservices.cpp) ---
    PlayerData& playerData() override;
    Actor* ownActor() override;
    Actor* findActor(int32_t id, uint8_t type) override;
    void playSound(uint32_t id) override;
    void loopSound(uint32_t id) override;
    void stopSound(uint32_t id) override;
    void spawnEffect(const Actor& owner, int32_t effectId, uint32_t delayMs) override;
    void playSoundAt(Actor& actor, int32_t soundId) override;
    void showNotice(int code) override;
    void showPopupNotice(int code, uint32_t durationMs) override;
    bool hasChatLog() override;
    void addChatLine(const char* text, int channel, uint32_t colour) override;
    bool itemHeld() override;
    bool rebuildOwnActor() override;
    void rebuildTrialBagGrid() override;
    void setStatusBlink(bool on) override;
    void addStateIcon(int kind) override;

    // --- The screen's own: the notice popup, the dialog, the help window; whether the social windows
    // are built (the party window stands for them), so that their answers count ---
    void hideNoticePopup() override;
    void showDialog(int id) override;
    void openHelpTopic(const HelpData& topic) override;
    bool socialWindowsBuilt() override;

    // --- Party, duel, information, friend and pet windows (socialwindowlinks.cpp), the party request
    // (tradewindowlinks.cpp) ---
    bool isPartyLeader() override;
    int32_t partyLeaderId() override;
    bool partyMemberName(int32_t id, std::string& name) override;
    void setPartyMembers(const int32_t (&ids)[8]) override;
    void removePartyMember(int32_t id) override;
    void clearPartyMembers() override;
    void setPartyOpen(bool open) override;
    void clearPartySelection() override;
    void updatePartyMember(const PartyMemberValues& values) override;
    void showCompactParty() override;
    void showPartyRequest(const char* text) override;
    void hidePartyRequest() override;
    void hidePlayerMenu() override;
    void setDuelKind(int kind) override;
    void setDuelGroup(const DuelGroupMember (&members)[8]) override;
    void setDuelAcceptQuestion(int32_t requesterId) override;
    void showDuelWindow() override;
    void hideDuelWindow() override;
    void showPlayerInfo(int32_t actorId) override;
    void closeWindowsForInfo() override;
    bool isBlocked(std::string_view name) override;
    int findListed(int kind, std::string_view name) override;
    void setFriendEntry(int kind, std::string_view name, int slot) override;
    void clearFriendEntry(int kind, std::string_view name, int slot) override;
    void refocusFriendName(int kind) override;
    void clearFriendName() override;
    void hideFriendDeleteConfirms() override;
    void clearFriendSelection() override;
    void setOnlineStates(const uint8_t (&states)[30]) override;
    void clearPet() override;

    // --- Skill window (skillwindowlinks.cpp) ---
    void refreshSkillButton(const SkillData& skill) override;
    void hideSkillConfirm() override;
    void rebuildSkillWindow() override;

    // --- Quest windows and rules (questwindowlinks.cpp) ---
    void onQuestUpdate(const uint8_t (&record)[40]) override;
    const char* questUpdateMisfit(const uint8_t (&record)[40]) override;
    void hideNpcQuestDialogue() override;
    void hideQuestGiveUp() override;
    void closeWindowsForQuest() override;

    // --- Status window (statuswindowlinks.cpp) ---
    void refreshStatus() override;

private:
    ScreenlessSocialServices pieces_;
};
