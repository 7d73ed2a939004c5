#pragma once
// The item rules' services in the running client: the in-game screen's inventory and quick-slot bar
// (itemwindowlinks.cpp), NPC windows (npcwindowlinks.cpp), shop, trade and stall (tradewindowlinks.cpp),
// quest items and quest step (questwindowlinks.cpp) and world map, each reached only while the screen
// is built and answering "none" otherwise, so the rules run the same before the first world entry.
// The duel, the skill target and the own actor are the session's, answered as the screenless
// services answer them. installGameWindows installs it. Not final: the window tests' recorders keep
// the windows' answers and stand in for one or two of them.
#include <cstdint>

#include "imbrel/session/itemlinks.h"
#include "imbrel/session/screenlessitemservices.h"

class WindowItemServices : public ItemServices {
public:
    // The inventory's held model and upgrade pick, the quick-slot bar's selected skill.
    void setHeldItem3D(int32_t itemId) override;
    void clearHeldItem3D() override;
    bool upgradePick() const override;
    void clearUpgradePick() override;
    int32_t selectedQuickSkill() const override;

    // The shop, trade and stall windows.
    bool itemWindowsBuilt() const override;
    ItemSlot* shopEntries() override;
    void openShop() override;
    int shopTab() const override;
    bool shopRewardMode() const override;
    bool tradeShown() const override;
    bool tradeAccepted() const override;
    TradeOffer* tradeOffers(int side) override;
    bool stallShown() const override;
    bool stallOpen() const override;
    StallEntry* stallEntries() override;

    // The quest-item window and the quest journal's NPC step.
    ItemSlot* questItems() override;
    bool tryNpcQuestStep() override;

    // The NPC menus and the conversation.
    void showNpcWindow(NpcWindow window) override;
    void hideNpcWindow(NpcWindow window) override;

    // The screen's world map, shown and centred on the player.
    void openWorldMap() override;

    // The session's answers.
    bool isInDuel() const override;
    int duelKind() const override;
    int32_t targetId() const override;
    uint8_t targetType() const override;
    bool targetCaptureState(uint8_t& state) const override;
    int32_t ownActorId() const override;
    CharInfo* ownActorInfo() override;

private:
    mutable ScreenlessItemServices session_;
};

// The program's one instance (installGameWindows).
WindowItemServices& windowItemServices();
