// Where the links of the other folders reach the shop, storage, trade and stall windows of the in-game
// screen and their dialogs: the item rules read the shop's goods and the trade and stall lists, the
// item replies open, refresh and close the windows, the chat routes lines into their chat boxes, the
// NPC menus open the shop and the storage, the shop's closing dialog closes it, the screen's own input hides
// their tooltips and refreshes the storage at set-up. Each reaches its window only while the screen is built
// and does nothing (or answers "not shown") otherwise, so the rules and replies run the same without a
// screen.
#include "imbrel/screen/hudservices.h"
#include "imbrel/screen/ingamelinks.h"
#include "imbrel/screen/mainwindow.h"
#include "imbrel/screen/screenservices.h"
#include "imbrel/screen/textcommand.h"
#include "imbrel/session/chatlinks.h"
#include "imbrel/session/itemactions.h"
#include "imbrel/session/itemlinks.h"
#include "imbrel/session/itemreplylinks.h"
#include "imbrel/session/mainhandler.h"
#include "imbrel/session/socialstate.h"
#include "imbrel/windows/keeppanel.h"
#include "imbrel/windows/mainhandlerservices.h"
#include "imbrel/windows/npcmenus.h"
#include "imbrel/windows/pctradepanel.h"
#include "imbrel/windows/requestdialogs.h"
#include "imbrel/windows/screenwindowlinks.h"
#include "imbrel/windows/stallpanels.h"
#include "imbrel/windows/tradepanel.h"
#include "imbrel/windows/windowchatwindows.h"
#include "imbrel/windows/windowingamelinks.h"
#include "imbrel/windows/windowitemreplies.h"
#include "imbrel/windows/windowitemservices.h"
#include "imbrel/windows/windowsocialservices.h"
#include "imbrel/windows/windowtextcommandlinks.h"
#include "vantrel/gui/vgutextbox.h"

namespace {

// Null when there is no shop window to reach, so each caller tests the result before using it. The
// storage, trade and stall getters below follow the same pattern.
TradePanel* shopWindow() {
    return MainWindow::existingPart(&MainWindow::tradePanel);
}

KeepPanel* storageWindow() {
    return MainWindow::existingPart(&MainWindow::keepPanel);
}

// Goes by visibility alone. A window that has been closed but is still sliding away therefore
// still counts as shown, unlike in the checks that also ask isOpen().
bool windowShown(InGameWindow which) {
    const MainWindow* screen = MainWindow::existing();
    const Vantrel::GUComponent* window = screen ? screen->window(which) : nullptr;
    return window && window->isVisible();
}

}  // namespace

// ---- The shop ----

bool WindowItemServices::itemWindowsBuilt() const {
    const MainWindow* screen = MainWindow::existing();
    // Asks more than the other shop links do: the screen must exist, report itself built and have
    // its shop window. The order matters, as isBuilt() can only be asked of a screen that exists.
    return screen && screen->isBuilt() && screen->tradePanel() != nullptr;
}

void WindowItemServices::openShop() {
    if (TradePanel* shop = shopWindow()) shop->openShop();
}

// Hands out the panel's own array of TradePanel::ENTRIES (60) slots, not a copy. Writing through
// the pointer changes the shop's goods, and the pointer must not be kept beyond the panel's life.
// Callers have to expect null.
ItemSlot* WindowItemServices::shopEntries() {
    TradePanel* shop = shopWindow();
    return shop ? shop->entries() : nullptr;
}

int WindowItemServices::shopTab() const {
    const TradePanel* shop = shopWindow();
    // 0 is also the number of the first tab, so this answer alone can't tell a missing shop from
    // one showing tab 0.
    return shop ? shop->tab() : 0;
}

// Without a shop the answer is false, which means an ordinary purchase, where the money check
// applies.
bool WindowItemServices::shopRewardMode() const {
    const TradePanel* shop = shopWindow();
    return shop && shop->isRewardMode();
}

void WindowItemReplies::releaseShopHeldItem() {
    if (TradePanel* shop = shopWindow()) shop->releaseHeldItem();
}

void WindowItemReplies::closeShop() {
    TradePanel* shop = shopWindow();
    // An already closed shop is left alone, so a late or repeated reply does not run close() a
    // second time.
    if (shop && shop->isOpen()) shop->close();
}

bool WindowChatWindows::shopOpen() const {
    const TradePanel* shop = shopWindow();
    // Both tests are needed: the window stays visible while it slides away, and isOpen() is what
    // turns false as soon as it is closed.
    return shop && shop->isVisible() && shop->isOpen();
}

void WindowChatWindows::addShopChatLine(const char* text, int kind, uint32_t colour) {
    // addChatLine takes a std::string, which must not be built from a null pointer, so null
    // becomes an empty line.
    if (TradePanel* shop = shopWindow()) shop->addChatLine(text ? text : "", kind, colour);
}

void NpcMenuLinks::openShop() {
    if (TradePanel* shop = shopWindow()) shop->openShop();
}

// The shop's closing dialog's OK.
void WindowScreenServices::closeShopNow() {
    // closeNow() is plain close(), and isOpen() is not asked first as closeShop() does, so close()
    // also runs on a shop that is already closed.
    if (TradePanel* shop = MainWindow::existingPart(&MainWindow::tradePanel)) shop->closeNow();
}

// ---- The storage ----

void NpcMenuLinks::clearStorageCells() {
    if (KeepPanel* storage = storageWindow()) storage->clearCells();
}

void WindowItemReplies::refreshStorage() {
    if (KeepPanel* storage = storageWindow()) storage->refresh();
}

void WindowItemReplies::clearStoragePickedCell() {
    if (KeepPanel* storage = storageWindow()) storage->clearPickedCell();
}

// ---- The player trade ----

namespace {
PcTradePanel* tradeWindow() {
    return MainWindow::existingPart(&MainWindow::pcTradePanel);
}
}  // namespace

bool WindowItemServices::tradeShown() const {
    // A trade that ended is over at once, not when the window has slid away.
    const PcTradePanel* trade = tradeWindow();
    return trade && trade->isVisible() && trade->isOpen();
}

// Reads the panel's acceptance state without asking whether the trade is still shown. A caller
// that needs a running trade has to ask tradeShown() as well.
bool WindowItemServices::tradeAccepted() const {
    const PcTradePanel* trade = tradeWindow();
    return trade && trade->anyAccepted();
}

TradeOffer* WindowItemServices::tradeOffers(int side) {
    PcTradePanel* trade = tradeWindow();
    // A side other than the two known ones is refused here, before it reaches the panel. Null
    // therefore means either no trade window or a bad side.
    if (trade == nullptr || (side != TRADE_OWN && side != TRADE_PARTNER)) return nullptr;
    return trade->offers(side);
}

// Only opens the window. The names, money, items and acceptance each have their own link below,
// and a reply that changes them calls those too.
void WindowItemReplies::openTrade() {
    if (PcTradePanel* trade = tradeWindow()) trade->setOpen(true);
}

void WindowItemReplies::closeTrade() {
    if (PcTradePanel* trade = tradeWindow()) trade->setOpen(false);
}

void WindowItemReplies::resetTrade() {
    if (PcTradePanel* trade = tradeWindow()) trade->resetTrade();
}

void WindowItemReplies::clearTradeItems() {
    if (PcTradePanel* trade = tradeWindow()) trade->clearItems();
}

void WindowItemReplies::refreshTrade() {
    if (PcTradePanel* trade = tradeWindow()) trade->refreshItems();
}

void WindowItemReplies::setTradeNames(const char* partner, const char* own) {
    if (PcTradePanel* trade = tradeWindow()) trade->setNames(partner, own);
}

void WindowItemReplies::setTradeMoney(int side, int32_t copper) {
    if (PcTradePanel* trade = tradeWindow()) trade->setMoney(side, copper);
}

void WindowItemReplies::setOwnMoneyOffered(bool offered) {
    if (PcTradePanel* trade = tradeWindow()) trade->setMoneySent(offered);
}

void WindowItemReplies::setTradeAccepted(int side, bool accepted) {
    if (PcTradePanel* trade = tradeWindow()) trade->setAccepted(side, accepted);
}

// ---- The stall ----

namespace {
StallKeeperPanel* stallWindow() {
    return MainWindow::existingPart(&MainWindow::stallKeeperPanel);
}
}  // namespace

// True for the owner and for a visitor alike. stallOpen() narrows it to the owner,
// stallShownAsVisitor() to the visitor.
bool WindowItemServices::stallShown() const {
    const StallKeeperPanel* stall = stallWindow();
    return stall && stall->isVisible() && stall->isOpen();
}

bool WindowItemServices::stallOpen() const {
    // The own stall is open once its opening reply made the window the owner's.
    const StallKeeperPanel* stall = stallWindow();
    // Visibility is left out on purpose of the test: an open stall of the player's own counts even
    // while its window is not visible.
    return stall && stall->isOpen() && stall->isOwner();
}

// As with the shop's entries, this is the panel's own list or null, so changes made through it are
// changes to the stall.
StallEntry* WindowItemServices::stallEntries() {
    StallKeeperPanel* stall = stallWindow();
    return stall ? stall->entries() : nullptr;
}

void WindowItemReplies::hideStallTitleDialog() {
    if (StallNameConfirmPanel* dialog = MainWindow::existingPart(&MainWindow::stallNameConfirmPanel))
        dialog->setVisible(false);
}

void WindowItemReplies::setStallTitle(const char* title) {
    if (StallKeeperPanel* stall = stallWindow()) stall->setTitle(title);
}

void WindowItemReplies::setStallOwner(const char* name) {
    if (StallKeeperPanel* stall = stallWindow()) stall->setOwnerName(name);
}

// This flag splits the later answers. With the window visible and open, true makes stallOpen()
// answer yes and stallShownAsVisitor() no; false turns both round.
void WindowItemReplies::setOwnStall(bool own) {
    if (StallKeeperPanel* stall = stallWindow()) stall->setOwner(own);
}

void WindowItemReplies::showStallControls() {
    if (StallKeeperPanel* stall = stallWindow()) stall->showOwnerControls();
}

// Calls close() alone. The chat's closeStall() further down clears the goods first, so the two are
// not interchangeable.
void WindowItemReplies::closeStall() {
    if (StallKeeperPanel* stall = stallWindow()) stall->close();
}

void WindowItemReplies::clearStallItems() {
    if (StallKeeperPanel* stall = stallWindow()) stall->clearItems();
}

void WindowItemReplies::refreshStall() {
    if (StallKeeperPanel* stall = stallWindow()) stall->refreshItems();
}

void WindowItemReplies::openStallAsVisitor() {
    if (StallKeeperPanel* stall = stallWindow()) stall->openAsVisitor();
}

// The same test as WindowChatWindows::stallOpenAsVisitor(), which serves the chat's link. A change
// to what counts as visiting has to be made in both.
bool WindowItemReplies::stallShownAsVisitor() const {
    const StallKeeperPanel* stall = stallWindow();
    return stall && stall->isVisible() && stall->isOpen() && !stall->isOwner();
}

void WindowItemReplies::addStallChatLine(const char* text, uint32_t colour) {
    if (StallKeeperPanel* stall = stallWindow()) stall->addChatLine(text ? text : "", colour);
}

void WindowChatWindows::addStallChatLine(const char* text, uint32_t colour) {
    if (StallKeeperPanel* stall = stallWindow()) stall->addChatLine(text ? text : "", colour);
}

bool WindowChatWindows::stallOpenAsVisitor() const {
    const StallKeeperPanel* stall = stallWindow();
    return stall && stall->isVisible() && stall->isOpen() && !stall->isOwner();
}

void WindowChatWindows::setStallLabels(const char* title, const char* owner) {
    StallKeeperPanel* stall = stallWindow();
    if (stall == nullptr) return;
    stall->setTitle(title);
    stall->setOwnerName(owner);
}

void WindowChatWindows::closeStall() {
    StallKeeperPanel* stall = stallWindow();
    if (stall == nullptr) return;
    // The goods are cleared while the stall is still open, then the window is closed. Keep this
    // order, so that close() runs on an emptied stall.
    stall->clearItems();
    stall->close();
}

void WindowChatWindows::cancelPriceConfirm() {
    StallPriceConfirmPanel* price = MainWindow::existingPart(&MainWindow::stallPriceConfirmPanel);
    // Goes through the panel's cancel() instead of just hiding it, and only while it is visible,
    // so a confirmation that is already gone is not cancelled again.
    if (price && price->isVisible()) price->cancel();
}

bool WindowInGameLinks::stallVisible() const {
    const StallKeeperPanel* stall = stallWindow();
    // Visibility alone, so this stays true while a closed stall window is sliding away.
    return stall && stall->isVisible();
}

void WindowInGameLinks::focusStallChat() {
    if (StallKeeperPanel* stall = stallWindow()) stall->focusChat();
}

bool WindowInGameLinks::stallChatBound() const {
    const StallKeeperPanel* stall = stallWindow();
    const Vantrel::GUTextbox* bound = Vantrel::ImeInput::instance().getTextbox();
    // Compares pointers: the box now taking text input must be the stall's own. The test on bound
    // keeps a null from counting as a match when no box is bound and chatBox() is null too.
    return stall && bound && bound == stall->chatBox();
}

void WindowInGameLinks::sendStallChat() {
    if (StallKeeperPanel* stall = stallWindow()) stall->sendChat();
}

void WindowHudServices::openOwnStall() {
    StallKeeperPanel* stall = stallWindow();
    if (stall == nullptr) return;
    stall->setOpen(true);
    stall->setOwner(true);
    // The naming dialog is looked up apart from the stall, so the window still opens as the
    // owner's when there is no dialog to show.
    if (StallNameConfirmPanel* dialog = MainWindow::existingPart(&MainWindow::stallNameConfirmPanel))
        dialog->open(StallNameConfirmPanel::OPEN);
}

bool WindowHudServices::stallDocked() const {
    const StallKeeperPanel* stall = stallWindow();
    return stall && stall->isVisible() && stall->isDocked();
}

// ---- The answers to another player's requests ----

void WindowItemReplies::showTradeRequest(const char* text) {
    if (RequestPanel* request = MainWindow::existingPart(&MainWindow::requestPanel)) request->ask(text);
}

// Trade and party requests have separate dialogs, so hiding this one leaves a party request as it
// is.
void WindowItemReplies::hideTradeRequest() {
    if (RequestPanel* request = MainWindow::existingPart(&MainWindow::requestPanel))
        request->setVisible(false);
}

void WindowSocialServices::showPartyRequest(const char* text) {
    if (PartyReqPanel* request = MainWindow::existingPart(&MainWindow::partyReqPanel)) request->ask(text);
}

void WindowSocialServices::hidePartyRequest() {
    if (PartyReqPanel* request = MainWindow::existingPart(&MainWindow::partyReqPanel))
        request->setVisible(false);
}

// ---- The screen's own input and the text commands ----

bool WindowMainHandlerServices::tradeWindowShown() {
    // Covers more than trading: seven windows, among them the NPC, upgrade and other-player ones.
    // The first visible one settles the answer. The storage is not in the list;
    // stallOrStorageVisible() asks about it.
    for (InGameWindow w :
         {InGameWindow::TRADE, InGameWindow::STALL_KEEPER, InGameWindow::PC_TRADE, InGameWindow::OTHER_INFO,
          InGameWindow::NPC, InGameWindow::UPGRADE_PROCESS, InGameWindow::UPGRADE})
        if (windowShown(w)) return true;
    return false;
}

bool WindowTextCommandLinks::stallOrStorageVisible() {
    return windowShown(InGameWindow::STALL_KEEPER) || windowShown(InGameWindow::KEEP);
}

// Closes windows in three ways: five through setOpen(false), the shop through its own close(), and
// the friend list through hide(). The stall, the player trade and the storage are not touched
// here.
void WindowTextCommandLinks::closeSideWindows() {
    HudServices& windows = HudServices::current();
    for (InGameWindow w : {InGameWindow::ITEM, InGameWindow::PARTY, InGameWindow::SKILL, InGameWindow::QUEST,
                           InGameWindow::EMOTICON})
        windows.setOpen(w, false);
    TradePanel* shop = shopWindow();
    // The shop is reached directly, not through HudServices, and only if it is open, so close() is
    // not repeated on a closed one.
    if (shop && shop->isOpen()) shop->close();
    windows.hide(InGameWindow::FRIEND);
}
