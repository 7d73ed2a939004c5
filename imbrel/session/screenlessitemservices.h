#pragma once
// The item rules' answers while no in-game screen is installed (before start-up installs the
// program's WindowItemServices, and in tests that install none): no window holds a list or shows, so
// the rules see empty windows and refuse nothing on their account; the duel, the skill target and
// the own actor are read from the social state, the skill-use controller and the player's data. The
// program's implementation keeps one of these for those session answers.
#include <cstdint>

#include "imbrel/session/itemlinks.h"

class ScreenlessItemServices : public ItemServices {
public:
    // No model, no pick, no skill.
    void setHeldItem3D(int32_t itemId) override;
    void clearHeldItem3D() override;
    bool upgradePick() const override;
    void clearUpgradePick() override;
    int32_t selectedQuickSkill() const override;

    // No shop, trade, stall, quest-item or NPC window: no lists, nothing shown, nothing opens.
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
    ItemSlot* questItems() override;
    void showNpcWindow(NpcWindow window) override;
    void hideNpcWindow(NpcWindow window) override;
    bool tryNpcQuestStep() override;
    void openWorldMap() override;

    // SocialState's duel.
    bool isInDuel() const override;
    int duelKind() const override;
    // The skill-use controller's target; the player's own actor.
    int32_t targetId() const override;
    uint8_t targetType() const override;
    bool targetCaptureState(uint8_t& state) const override;
    int32_t ownActorId() const override;
    CharInfo* ownActorInfo() override;
};
