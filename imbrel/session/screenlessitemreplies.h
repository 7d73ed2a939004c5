#pragma once
// The item replies' answers while no in-game screen is installed: before start-up installs the
// program's WindowItemReplies, and in tests that install nothing. No window is reached and every
// query answers "not shown" (no weapon swap waits, no production materials, no stall visited), so
// the replies change the player's data, the grids and the held item and leave the screens alone. The
// emote pick and the lightness marker still go through the quick-slot bar's link, and the selected
// player is SocialState's, as with the screen. Test recorders derive from it and override what they
// record.
#include <cstdint>

#include "imbrel/session/itemreplylinks.h"

class ScreenlessItemReplies : public ItemReplyWindows {
public:
    void clearPickedCell() override;
    void refreshBagPage() override;
    void refreshEquipmentPage() override;
    void openInventory() override;
    void closeInventory() override;
    void removePartModel(int part) override;
    void showPartModel(int part) override;
    void createPreviewActor() override;
    void selectPreviewPair(PreviewPair pair, int which) override;
    bool weaponSwapPending() const override;
    void clearWeaponSwap() override;
    void returnHeldItem() override;
    void hideCellMarks() override;
    void refreshStatus() override;
    void closeStatus() override;
    void openSkillWindow() override;
    void closeSkillWindow() override;
    void rebuildSkillWindow() override;
    void showLearnedSkill(int index) override;
    void refreshSkillTab(int32_t skillId) override;
    void updateSkillButton(int index) override;
    void endSkillPick() override;
    void endEmotePick() override;
    void hideLightnessMarker() override;
    void releaseShopHeldItem() override;
    void closeShop() override;
    void showMessageInfo(int id) override;
    void showMessage(const char* line1, const char* line2) override;
    const uint8_t* produceMaterials() const override;
    void closeProduce() override;
    void openProduce() override;
    void closeItemConfirm() override;
    void clearUpgradeLines() override;
    void setUpgradeItem(int32_t itemId, int which) override;
    void openUpgrade() override;
    void openTrade() override;
    void closeTrade() override;
    void resetTrade() override;
    void clearTradeItems() override;
    void refreshTrade() override;
    void setTradeNames(const char* partner, const char* own) override;
    void setTradeMoney(int side, int32_t copper) override;
    void setOwnMoneyOffered(bool offered) override;
    void setTradeAccepted(int side, bool accepted) override;
    void showTradeRequest(const char* text) override;
    void hideTradeRequest() override;
    void hideNoticePopup() override;
    void hidePlayerMenu() override;
    void hideFriendWindow() override;
    void hideStallTitleDialog() override;
    void setStallTitle(const char* title) override;
    void setStallOwner(const char* name) override;
    void setOwnStall(bool own) override;
    void showStallControls() override;
    void closeStall() override;
    void clearStallItems() override;
    void refreshStall() override;
    void openStallAsVisitor() override;
    bool stallShownAsVisitor() const override;
    void addStallChatLine(const char* text, uint32_t colour) override;
    void refreshStorage() override;
    void clearStoragePickedCell() override;
    void setSelectedPlayer(int32_t actorId) override;
};
