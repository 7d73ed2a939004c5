#pragma once
// The program's links of the in-game screen and the actors that reach the game windows of this
// folder: the heads-up windows' services, the screen's services, the overlays' and the map's world,
// the loading screen's steps and the party gauges. Each answers what needs no game window as the
// windowless one of its interface does (it holds one and forwards), and reaches its windows only while
// the screen is built. installGameWindows installs them all.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "imbrel/character/partygauges.h"
#include "imbrel/screen/hudservices.h"
#include "imbrel/screen/loadhandler.h"
#include "imbrel/screen/maptiles.h"
#include "imbrel/screen/overlaypanels.h"
#include "imbrel/screen/screenservices.h"

// The heads-up windows' services: the game windows' answers (ingamewindowlinks.cpp,
// skillwindowlinks.cpp, itemwindowlinks.cpp, tradewindowlinks.cpp, statuswindowlinks.cpp,
// socialwindowlinks.cpp), the rest as WindowlessHudServices. Tests that build the screen and rely on
// the windows' answers derive from it.
class WindowHudServices : public HudServices {
public:
    PlayerData& player() override { return windowless_.player(); }
    int maxOuter() override { return windowless_.maxOuter(); }
    int maxInner() override { return windowless_.maxInner(); }
    int maxVigor() override { return windowless_.maxVigor(); }
    int experienceNeed() override { return windowless_.experienceNeed(); }
    bool built(InGameWindow window) const override { return windowless_.built(window); }
    bool visible(InGameWindow window) const override { return windowless_.visible(window); }
    // The side windows and the skill window slide, the others show.
    void setOpen(InGameWindow window, bool open) override;
    void hide(InGameWindow window) override { windowless_.hide(window); }
    bool sendKey(InGameWindow window, Vantrel::Event* event) override {
        return windowless_.sendKey(window, event);
    }
    bool holdingItem() const override { return windowless_.holdingItem(); }
    bool heldFromBag() const override { return windowless_.heldFromBag(); }
    int heldItemBagSlot() const override { return windowless_.heldItemBagSlot(); }
    void requestQuickSlot(uint8_t kind, uint8_t value, uint8_t slot) override {
        windowless_.requestQuickSlot(kind, value, slot);
    }
    void requestUseItem(uint8_t source, uint8_t slot) override { windowless_.requestUseItem(source, slot); }
    void requestUpgrade(const uint8_t (&record)[12]) override { windowless_.requestUpgrade(record); }
    HudIcon skillIcon(int learnedIndex) override;
    int pickedSkill() const override;
    void clearPickedSkill() override;
    int32_t generalSkill() override;
    uint8_t generalSkillIndex() override;
    HudIcon emoteIcon(int emote) override { return windowless_.emoteIcon(emote); }
    int pickedEmote() const override { return windowless_.pickedEmote(); }
    void clearPickedEmote() override { windowless_.clearPickedEmote(); }
    void setCurrentEmote(int emote) override { windowless_.setCurrentEmote(emote); }
    void sendChatShortcut(int number) override { windowless_.sendChatShortcut(number); }
    void showSlotTooltip(int kind, int value, int x, int y) override;
    void selectTacticalFromBar() override { windowless_.selectTacticalFromBar(); }
    void slotKey() override { windowless_.slotKey(); }
    void slotPress(int button) override { windowless_.slotPress(button); }
    bool slotRelease(const SkillData* skill) override { return windowless_.slotRelease(skill); }
    bool toggleInnerArt(bool on) override { return windowless_.toggleInnerArt(on); }
    bool toggleLightness(bool on) override { return windowless_.toggleLightness(on); }
    bool innerArtOn() const override { return windowless_.innerArtOn(); }
    bool lightnessOn() const override { return windowless_.lightnessOn(); }
    int actionState() const override { return windowless_.actionState(); }
    bool dead() const override { return windowless_.dead(); }
    void applyBattleMode(int mode) override { windowless_.applyBattleMode(mode); }
    void sendAction(uint8_t action) override { windowless_.sendAction(action); }
    void refreshStatus() override;
    void beginStall() override;
    void showFriendList() override;
    void openHelp(int column, const char* topicTitle) override { windowless_.openHelp(column, topicTitle); }
    void openRevival() override { windowless_.openRevival(); }
    int upgradeSkillIndex() override;
    void openOwnStall() override;
    bool stallDocked() const override;
    bool ownActorTargeted() const override { return windowless_.ownActorTargeted(); }
    void targetOwnActor() override { windowless_.targetOwnActor(); }
    void clearOwnTarget() override { windowless_.clearOwnTarget(); }
    HudTargetView findTarget(int32_t id, uint8_t type) const override {
        return windowless_.findTarget(id, type);
    }
    int32_t petActorId() const override;
    void requestPetCommand(uint8_t command, int32_t actorId) override {
        windowless_.requestPetCommand(command, actorId);
    }
    void forEachPartyMember(const std::function<bool(int32_t)>& visit) override;
    void playLoop(uint32_t soundId) override { windowless_.playLoop(soundId); }
    void stopLoop(uint32_t soundId) override { windowless_.stopLoop(soundId); }

private:
    WindowlessHudServices windowless_;
};

// The screen's services: the shop window's closing and the party window's records
// (tradewindowlinks.cpp, socialwindowlinks.cpp), the rest as WindowlessScreenServices.
class WindowScreenServices final : public ScreenServices {
public:
    void playSound(uint32_t soundId) override { windowless_.playSound(soundId); }
    void showNotice(int id) override { windowless_.showNotice(id); }
    void showPopupNotice(int id) override { windowless_.showPopupNotice(id); }
    void showKeptNotice(int id, uint32_t durationMs) override { windowless_.showKeptNotice(id, durationMs); }
    bool waitingForRevival() const override { return windowless_.waitingForRevival(); }
    bool hasChatLog() const override { return windowless_.hasChatLog(); }
    void addChatLine(const char* text, int channel, uint32_t argb) override {
        windowless_.addChatLine(text, channel, argb);
    }
    int nextState() const override { return windowless_.nextState(); }
    void setNextState(int state, int error) override { windowless_.setNextState(state, error); }
    void queueDelayedCommand(uint32_t delayMs, int command) override {
        windowless_.queueDelayedCommand(delayMs, command);
    }
    void sendLogout() override { windowless_.sendLogout(); }
    void sendLeaveWorld() override { windowless_.sendLeaveWorld(); }
    void sendPartyInvite(uint8_t flag, int32_t actorId) override {
        windowless_.sendPartyInvite(flag, actorId);
    }
    void sendDuelRequest(uint8_t flag, int32_t actorId) override {
        windowless_.sendDuelRequest(flag, actorId);
    }
    void requestPcTrade(uint8_t flag, int32_t actorId) override { windowless_.requestPcTrade(flag, actorId); }
    bool hasSelectWindow() const override { return windowless_.hasSelectWindow(); }
    void selectShowError(int id, bool popup, uint32_t durationMs) override {
        windowless_.selectShowError(id, popup, durationMs);
    }
    void selectShowCountdown(int id, uint32_t durationMs) override {
        windowless_.selectShowCountdown(id, durationMs);
    }
    void selectSetWaiting(bool waiting) override { windowless_.selectSetWaiting(waiting); }
    int32_t selectedPlayerId() const override { return windowless_.selectedPlayerId(); }
    bool isInDuel() const override { return windowless_.isInDuel(); }
    void endDuel() override { windowless_.endDuel(); }
    bool playerCannotLeave() const override { return windowless_.playerCannotLeave(); }
    bool helpImageVisible() const override { return windowless_.helpImageVisible(); }
    void closeHelpImage() override { windowless_.closeHelpImage(); }
    bool pickedIconVisible() const override { return windowless_.pickedIconVisible(); }
    void dropPickedIcon() override { windowless_.dropPickedIcon(); }
    // The party window's records go with the party, then the player's party id.
    void clearPartyId() override;
    // The shop's closing dialog's OK.
    void closeShopNow() override;

private:
    WindowlessScreenServices windowless_;
};

// The overlays' world: the party window's members (socialwindowlinks.cpp), the rest as
// WindowlessOverlayWorld. The bench's crowd derives from it.
class WindowOverlayWorld : public OverlayWorld {
public:
    void forEachActor(const std::function<void(OverlayTalker&)>& visit) override {
        windowless_.forEachActor(visit);
    }
    std::optional<OverlayTalker> ownActor() override { return windowless_.ownActor(); }
    std::optional<OverlayTalker> findPlayer(int32_t id) override { return windowless_.findPlayer(id); }
    std::vector<int32_t> partyMemberIds() override;
    bool inDuel() override { return windowless_.inDuel(); }
    std::vector<int32_t> duelIds() override { return windowless_.duelIds(); }
    void forEachGroundItem(const std::function<void(const Vantrel::Vec3&, int32_t)>& visit) override {
        windowless_.forEachGroundItem(visit);
    }
    std::optional<std::string> itemName(int32_t itemId) override { return windowless_.itemName(itemId); }
    std::optional<OverlayGauge> ownGauge() override { return windowless_.ownGauge(); }

private:
    WindowlessOverlayWorld windowless_;
};

// The map's world: the party window's members (socialwindowlinks.cpp), the rest as
// WindowlessMapViewSource.
class WindowMapViewSource final : public MapViewSource {
public:
    bool player(float& x, float& z, Vantrel::Quaternion& rotation) const override {
        return windowless_.player(x, z, rotation);
    }
    std::string mapCode() const override { return windowless_.mapCode(); }
    bool regionName(std::string& name) const override { return windowless_.regionName(name); }
    std::vector<MapActor> actors() const override { return windowless_.actors(); }
    std::array<int32_t, GROUP_SIZE> partyMembers() const override;
    bool inDuel() const override { return windowless_.inDuel(); }
    std::array<int32_t, GROUP_SIZE> duelMembers() const override { return windowless_.duelMembers(); }
    bool playerActor(int32_t id, float& x, float& z) const override {
        return windowless_.playerActor(id, x, z);
    }

private:
    WindowlessMapViewSource windowless_;
};

// The loading screen's steps: the skill window's icon atlases (skillwindowlinks.cpp), the game's own
// loaders as WindowlessLoadSteps. Tests that load the demo data without the closing pause derive
// from it.
class WindowLoadSteps : public LoadSteps {
public:
    bool curseFilter(const std::string& path) override { return windowless_.curseFilter(path); }
    bool skillIcons() override;
    void initEffects() override { windowless_.initEffects(); }
    void loadItemSkins() override { windowless_.loadItemSkins(); }
    void buildSky() override { windowless_.buildSky(); }
    void buildTerrainManager() override { windowless_.buildTerrainManager(); }
    void loadCharacterData() override { windowless_.loadCharacterData(); }
    void pause(uint32_t ms) override { windowless_.pause(ms); }

private:
    WindowlessLoadSteps windowless_;
};

// The party window's gauges of a member (socialwindowlinks.cpp).
class WindowPartyGauges final : public PartyGaugeLink {
public:
    void setMemberGauges(int32_t actorId, int outer, int inner) override;
};

// Installs the program's links above as the program's of their interfaces, and takes them back
// (installGameWindows and uninstallGameWindows).
void installScreenWindowLinks();
void uninstallScreenWindowLinks();
