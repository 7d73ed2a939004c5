#pragma once
// The social rules' services while no in-game screen is installed: before start-up installs the
// program's (WindowSocialServices) and in tests that run the rules without a screen. The world, the
// sounds, the notices, the chat log, the menu bar and the quest rules are the program's pieces, as
// they are with a screen; no window shows anything or lists a member or a name, and the lead is read
// from the party the replies keep. Tests and fuzz targets derive their recorders from it.
#include <cstdint>
#include <string>
#include <string_view>

#include "imbrel/session/socialstate.h"

class ScreenlessSocialServices : public SocialServices {
public:
    // --- The program's pieces ---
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

    // --- No window: nothing built, listed or shown ---
    void hideNoticePopup() override;
    bool socialWindowsBuilt() override;
    // SocialState::leadsParty.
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
    void refreshSkillButton(const SkillData& skill) override;
    void hideSkillConfirm() override;
    void rebuildSkillWindow() override;
    void clearPet() override;
    void onQuestUpdate(const uint8_t (&record)[40]) override;
    // The quest rules over this services' player data.
    const char* questUpdateMisfit(const uint8_t (&record)[40]) override;
    void hideNpcQuestDialogue() override;
    void hideQuestGiveUp() override;
    void closeWindowsForQuest() override;
    void refreshStatus() override;
    // MenuLink: the in-game screen's menu bar while it installs it.
    void setStatusBlink(bool on) override;
    void addStateIcon(int kind) override;
    void openHelpTopic(const HelpData& topic) override;
    void showDialog(int id) override;
};
