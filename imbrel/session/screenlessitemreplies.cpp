/*
 * Supplies the object the item replies talk to and its do-nothing default.
 * ItemReplyWindows::current() picks the installed implementation or the shared default, so a reply
 * can call any window method without asking whether a screen exists. In the default, most commands
 * end at once and queries give a negative answer; three calls still have an effect elsewhere, two
 * passing to the quick-slot bar's link and one storing the selected player.
 */
#include "imbrel/session/screenlessitemreplies.h"

#include "imbrel/session/quickslotlink.h"
#include "imbrel/session/socialstate.h"

namespace {

ScreenlessItemReplies screenlessItemReplies;
ItemReplyWindows* installedItemReplies = nullptr;

}  // namespace

ItemReplyWindows& ItemReplyWindows::current() {
    // Chosen afresh on each call. A reference kept across install() still names the earlier
    // object, so ask again rather than storing it.
    return installedItemReplies ? *installedItemReplies : screenlessItemReplies;
}

// Stores the bare pointer, with no ownership and no lock. The object must stay alive until another
// one, or null, is installed in its place.
void ItemReplyWindows::install(ItemReplyWindows* windows) {
    installedItemReplies = windows;
}

void ScreenlessItemReplies::clearPickedCell() {}

void ScreenlessItemReplies::refreshBagPage() {}

void ScreenlessItemReplies::refreshEquipmentPage() {}

void ScreenlessItemReplies::openInventory() {}

void ScreenlessItemReplies::closeInventory() {}

void ScreenlessItemReplies::removePartModel(int) {}

void ScreenlessItemReplies::showPartModel(int) {}

void ScreenlessItemReplies::createPreviewActor() {}

void ScreenlessItemReplies::selectPreviewPair(PreviewPair, int) {}

bool ScreenlessItemReplies::weaponSwapPending() const {
    // Fits the empty clearWeaponSwap() below: no swap is remembered here, so none can wait.
    return false;
}

void ScreenlessItemReplies::clearWeaponSwap() {}

void ScreenlessItemReplies::returnHeldItem() {}

void ScreenlessItemReplies::hideCellMarks() {}

void ScreenlessItemReplies::refreshStatus() {}

void ScreenlessItemReplies::closeStatus() {}

void ScreenlessItemReplies::openSkillWindow() {}

void ScreenlessItemReplies::closeSkillWindow() {}

void ScreenlessItemReplies::rebuildSkillWindow() {}

void ScreenlessItemReplies::showLearnedSkill(int) {}

void ScreenlessItemReplies::refreshSkillTab(int32_t) {}

void ScreenlessItemReplies::updateSkillButton(int) {}

void ScreenlessItemReplies::endSkillPick() {}

void ScreenlessItemReplies::endEmotePick() {
    // The bar is installed separately from these windows, so a real bar may answer even while this
    // default is in use. With neither installed, the call ends in ScreenlessQuickSlotBar's empty
    // method.
    QuickSlotBarLink::current().cancelEmoticonPick();
}

void ScreenlessItemReplies::hideLightnessMarker() {
    QuickSlotBarLink::current().hideLightnessFrame();
}

void ScreenlessItemReplies::releaseShopHeldItem() {}

void ScreenlessItemReplies::closeShop() {}

void ScreenlessItemReplies::showMessageInfo(int) {}

void ScreenlessItemReplies::showMessage(const char*, const char*) {}

const uint8_t* ScreenlessItemReplies::produceMaterials() const {
    // Null means there is no material list, so a caller must test the pointer before reading from
    // it.
    return nullptr;
}

void ScreenlessItemReplies::closeProduce() {}

void ScreenlessItemReplies::openProduce() {}

void ScreenlessItemReplies::closeItemConfirm() {}

void ScreenlessItemReplies::clearUpgradeLines() {}

void ScreenlessItemReplies::setUpgradeItem(int32_t, int) {}

void ScreenlessItemReplies::openUpgrade() {}

void ScreenlessItemReplies::openTrade() {}

void ScreenlessItemReplies::closeTrade() {}

void ScreenlessItemReplies::resetTrade() {}

void ScreenlessItemReplies::clearTradeItems() {}

void ScreenlessItemReplies::refreshTrade() {}

void ScreenlessItemReplies::setTradeNames(const char*, const char*) {}

void ScreenlessItemReplies::setTradeMoney(int, int32_t) {}

void ScreenlessItemReplies::setOwnMoneyOffered(bool) {}

void ScreenlessItemReplies::setTradeAccepted(int, bool) {}

void ScreenlessItemReplies::showTradeRequest(const char*) {}

void ScreenlessItemReplies::hideTradeRequest() {}

void ScreenlessItemReplies::hideNoticePopup() {}

void ScreenlessItemReplies::hidePlayerMenu() {}

void ScreenlessItemReplies::hideFriendWindow() {}

void ScreenlessItemReplies::hideStallTitleDialog() {}

void ScreenlessItemReplies::setStallTitle(const char*) {}

void ScreenlessItemReplies::setStallOwner(const char*) {}

void ScreenlessItemReplies::setOwnStall(bool) {}

void ScreenlessItemReplies::showStallControls() {}

void ScreenlessItemReplies::closeStall() {}

void ScreenlessItemReplies::clearStallItems() {}

void ScreenlessItemReplies::refreshStall() {}

void ScreenlessItemReplies::openStallAsVisitor() {}

bool ScreenlessItemReplies::stallShownAsVisitor() const {
    return false;
}

void ScreenlessItemReplies::addStallChatLine(const char*, uint32_t) {}

void ScreenlessItemReplies::refreshStorage() {}

void ScreenlessItemReplies::clearStoragePickedCell() {}

void ScreenlessItemReplies::setSelectedPlayer(int32_t actorId) {
    // Stored as given, without checking that an actor with this id exists.
    SocialState::instance().setSelectedPlayerId(actorId);
}
