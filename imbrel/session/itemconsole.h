#pragma once
// A developer's console of the item rules, typed into the chat line as "/item <command>" while the
// program runs in developer mode. It makes the requests the item windows make through the same rules
// and request calls, choosing the places a player would drop an item on, so that several clients can
// be driven against a server from outside and their items read back (the state report lists bag,
// storage, money and ground items). Each thing a window is handed, and each notice, is printed as one
// "item: ..." line on the error output; "show" prints the trade and stall state. Each console line
// installs the console as the item rules' services and reply windows: while the in-game screen's
// shop, trade, stall and storage windows are built it passes every call on to them after printing
// it (a console line never takes a window away from the player); before they are built it stands in
// for them with lists of its own. What it does not print goes on to the item services that were the
// item rules' when it installed itself (the program's windows in the running client).
// Outside developer mode no line is taken: it goes on as chat.
//
//   npc ID                                  talk to the NPC of that actor id (a shop NPC's goods open)
//   buy ENTRY COUNT | sell SLOT COUNT       the current NPC's shop
//   drop SLOT COUNT | dropmoney AMOUNT | pickup GROUND_ID
//   trade ask ID | trade accept | trade refuse | trade withdraw
//   offer SLOT COUNT | offermoney AMOUNT | confirm | cancel          the running trade
//   stall open TITLE | stall close | stall put SLOT PRICE | stall take ENTRY
//   stall visit ID | stall buy ENTRY COUNT | stall leave
//   store SLOT | unstore SLOT               storage deposit and withdrawal
//   produce                                 opens the production window (nothing else does)
//   show
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "imbrel/session/hudlinks.h"
#include "imbrel/session/itemlinks.h"
#include "imbrel/session/itemreplylinks.h"
#include "imbrel/session/screenlessitemservices.h"

class ItemConsole : public ItemServices, public ItemReplyWindows, public ErrorPanelLink {
public:
    static ItemConsole& instance();

    // True when the line was a console command and developer mode is on.
    bool run(std::string_view line, bool developerMode);
    // The "show" line: money, pending flag, held item, NPC, trade and stall state.
    std::string stateLine();
    // Where the lines go; the error output by default.
    void setPrinter(std::function<void(const std::string&)> printer) { printer_ = std::move(printer); }
    // Takes the stand-ins out of the item rules and the notice panel and forgets the windows' lists.
    void uninstall();

    // --- ItemServices: the shop, trade and stall windows; the built ones, else the stand-ins ---
    // Passed on to the services it took over: the inventory, the quick-slot bar, the shop's tab and
    // opening, the quest items and step, the world map.
    void setHeldItem3D(int32_t itemId) override;
    void clearHeldItem3D() override;
    bool upgradePick() const override;
    void clearUpgradePick() override;
    int32_t selectedQuickSkill() const override;
    bool itemWindowsBuilt() const override;
    void openShop() override;
    int shopTab() const override;
    bool shopRewardMode() const override;
    ItemSlot* questItems() override;
    bool tryNpcQuestStep() override;
    void openWorldMap() override;
    // Read from the session as the screenless services read them: the duel, the skill target, the
    // own actor.
    bool isInDuel() const override;
    int duelKind() const override;
    int32_t targetId() const override;
    uint8_t targetType() const override;
    bool targetCaptureState(uint8_t& state) const override;
    int32_t ownActorId() const override;
    CharInfo* ownActorInfo() override;
    // The built windows' lists, else the stand-ins'.
    ItemSlot* shopEntries() override;
    bool tradeShown() const override;
    bool tradeAccepted() const override;
    TradeOffer* tradeOffers(int side) override;
    bool stallShown() const override;
    bool stallOpen() const override;
    StallEntry* stallEntries() override;
    void showNpcWindow(NpcWindow window) override;
    void hideNpcWindow(NpcWindow window) override;

    // --- ItemReplyWindows: what the replies hand the windows, printed and passed on to the reply
    // windows that were current when the console installed itself (the program's, which reach the
    // built windows) ---
    // The console lets go of the item it lifted for a drop once the drop is answered, then the
    // inventory forgets its picked cell.
    void clearPickedCell() override;
    void openTrade() override;
    void closeTrade() override;
    void setTradeNames(const char* partner, const char* own) override;
    void setTradeMoney(int side, int32_t copper) override;
    void setTradeAccepted(int side, bool accepted) override;
    void showTradeRequest(const char* text) override;
    void hideTradeRequest() override;
    void setStallTitle(const char* title) override;
    void setOwnStall(bool own) override;
    void showStallControls() override;
    void closeStall() override;
    void openStallAsVisitor() override;
    bool stallShownAsVisitor() const override;
    void addStallChatLine(const char* text, uint32_t colour) override;
    // Printed, and shown on the in-game screen's dialog while it is built.
    void showMessageInfo(int id) override;
    void showMessage(const char* line1, const char* line2) override;
    void closeShop() override;
    // Passed on unchanged.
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
    const uint8_t* produceMaterials() const override;
    void closeProduce() override;
    void openProduce() override;
    void closeItemConfirm() override;
    void clearUpgradeLines() override;
    void setUpgradeItem(int32_t itemId, int which) override;
    void openUpgrade() override;
    void resetTrade() override;
    void clearTradeItems() override;
    void refreshTrade() override;
    void setOwnMoneyOffered(bool offered) override;
    void hideNoticePopup() override;
    void hidePlayerMenu() override;
    void hideFriendWindow() override;
    void hideStallTitleDialog() override;
    void setStallOwner(const char* name) override;
    void clearStallItems() override;
    void refreshStall() override;
    void refreshStorage() override;
    void clearStoragePickedCell() override;
    void setSelectedPlayer(int32_t actorId) override;

    // --- ErrorPanelLink: notices are printed and go on to the program's panel ---
    void show(int code, bool asPopup, bool keepOpen, uint32_t durationMs) override;

private:
    void install();
    // The item services it took over (the screenless ones before it installed itself).
    ItemServices& programServices() const;
    void print(const std::string& line);
    bool command(const std::vector<std::string>& words);
    bool tradeCommand(const std::vector<std::string>& words, bool& sent);
    bool stallCommand(const std::vector<std::string>& words, bool& sent);
    // The shop entries of the current NPC's goods (row and column in bytes 2 and 3 of the first word).
    void fillShop();
    // A place in the bag for `count` of the item: a stack with room, else a free place.
    static bool bagPlace(int32_t itemId, int32_t count, int& slot, int& row, int& column);

    std::function<void(const std::string&)> printer_;
    // The reply windows the console passes on to: the ones current when it installed itself, else
    // ItemReplyWindows::current().
    ItemReplyWindows& replyPassOn() const;

    ErrorPanelLink* programPanel_ = nullptr;
    ItemReplyWindows* replyPassOn_ = nullptr;
    ItemServices* programServices_ = nullptr;
    mutable ScreenlessItemServices session_;
    ItemSlot shop_[SHOP_ENTRIES]{};
    TradeOffer offers_[2][TRADE_ENTRIES]{};
    StallEntry stall_[STALL_ENTRIES]{};
    bool shopShown_ = false, tradeShown_ = false, accepted_[2] = {false, false};
    bool stallShown_ = false, stallOpen_ = false, visiting_ = false;
    bool liftedForDrop_ = false;
    int32_t tradeMoney_[2] = {0, 0};
};
