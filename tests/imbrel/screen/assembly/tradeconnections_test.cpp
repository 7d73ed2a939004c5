// The link interface methods that reach the NPC shop, the storage and the answer dialogs, driven on
// the assembled client over the demo set (the smith, NPC 1, sells four goods from the front of its
// record) and checked by what the windows do: the shop fills and slides in left of the inventory,
// mirrors the chat and closes; the storage shows the player's slots; the trade window follows the
// replies; the answers show their question; the automatic attack and the NPC clicks see the shop.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "assembledclient.h"
#include "imbrel/character/playerdata.h"
#include "imbrel/data/npc.h"
#include "imbrel/screen/hudservices.h"
#include "imbrel/screen/ingameattackwindows.h"
#include "imbrel/screen/ingamelinks.h"
#include "imbrel/screen/screenservices.h"
#include "imbrel/screen/textcommand.h"
#include "imbrel/session/chatlinks.h"
#include "imbrel/session/itemactions.h"
#include "imbrel/session/itemconsole.h"
#include "imbrel/session/itemlinks.h"
#include "imbrel/session/itemreplylinks.h"
#include "imbrel/session/mainhandler.h"
#include "imbrel/session/socialstate.h"
#include "imbrel/session/worldentry.h"
#include "imbrel/windows/descriptor.h"
#include "imbrel/windows/itempanel.h"
#include "imbrel/windows/keeppanel.h"
#include "imbrel/windows/mainhandlerservices.h"
#include "imbrel/windows/npcmenus.h"
#include "imbrel/windows/pctradepanel.h"
#include "imbrel/windows/requestdialogs.h"
#include "imbrel/windows/stallpanels.h"
#include "imbrel/windows/tradepanel.h"
#include "vantrel/gui/vgutextbox.h"

namespace assembly {
// Apart from the other connection tables, which share the unity build's unit.
namespace tradewindows {
namespace {

// The ids handed to openNpc: the first also finds the record in the demo set, and the second takes
// the place that closeEverything fills with -1.
constexpr int32_t SMITH = 1, SMITH_ACTOR = 7101;
// Expected at entries 0 and 2 of the filled shop. The first also serves as the item in the
// storage, trade and stall checks.
constexpr int32_t FIRST_GOOD = 10101, STACKED_GOOD = 1001001;
// The x at which the shop and the trade window must stand once slid in. 636 is twice 318, the
// offset of the docked stall from the right edge, so these windows stand 318 further left than it
// does.
constexpr int DOCKED_X = AssembledClient::WIDTH - 636;
// Frames run after a window opens or closes, so that its slide is over before a check reads its
// position or visibility.
constexpr int SLIDE_FRAMES = 30;

// The manager is one instance for the whole program, so an NPC or held item set by one check stays
// until something resets it.
ItemActionManager& tradeItems() {
    return ItemActionManager::instance();
}

// Makes the smith the current NPC, which has to happen before the shop link is used. It returns
// void because ASSERT_NE leaves by a plain return, and that ends this helper only, not its caller.
void meetTheSmith() {
    const NpcData* smith = findNpc(SMITH);
    ASSERT_NE(smith, nullptr);
    tradeItems().openNpc(smith->info(), 1, SMITH_ACTOR);
}

// The shop opened by the NPC menu's link, slid in; closed again by `close`.
TradePanel& openedShop(AssembledClient& c) {
    TradePanel* shop = c.screen().tradePanel();
    // EXPECT rather than ASSERT, since gtest's ASSERT macros do not compile in a function that
    // returns a value.
    EXPECT_NE(shop, nullptr);
    meetTheSmith();
    NpcMenuLinks::current().openShop();
    // Callers read the docked position straight away, so the slide is finished here.
    c.frames(SLIDE_FRAMES);
    return *shop;
}

// Puts the shared client back to a state with these windows closed and no NPC. Each panel is asked
// first whether it is open, so this can also run after a check that has closed its own windows.
void closeEverything(AssembledClient& c) {
    if (TradePanel* shop = c.screen().tradePanel(); shop->isOpen()) shop->close();
    if (KeepPanel* storage = c.screen().keepPanel(); storage->isOpen()) storage->close();
    // The stall's goods are taken out before it closes, so that the next check to open it does not
    // find them.
    if (StallKeeperPanel* stall = c.screen().stallKeeperPanel(); stall->isOpen()) {
        stall->clearItems();
        stall->close();
    }
    // The title question is a dialog of its own and closing the stall panel is not relied on to
    // hide it. Hiding it when it is already hidden changes nothing.
    c.screen().stallNameConfirmPanel()->setVisible(false);
    if (ItemPanel* inventory = c.screen().itemPanel(); inventory->isOpen()) inventory->close();
    c.frames(SLIDE_FRAMES);
    // Replaces the smith by an empty record with id 0 and actor -1, so the next check has to
    // choose its NPC itself.
    tradeItems().openNpc(CharInfo{}, 0, -1);
}

void theShopOpensFillsMirrorsTheChatAndCloses(AssembledClient& c) {
    TradePanel& shop = openedShop(c);
    EXPECT_TRUE(shop.isVisible());
    EXPECT_EQ(shop.getPosition().x, DOCKED_X);
    // Only the shop link was used, so the inventory must have been opened along with the shop.
    EXPECT_TRUE(c.screen().itemPanel()->isOpen());
    ItemServices& items = tradeItems().services();
    // ASSERT, because the next lines index into the entries.
    ASSERT_NE(items.shopEntries(), nullptr);
    EXPECT_EQ(items.shopEntries()[0].itemId, FIRST_GOOD);
    EXPECT_EQ(items.shopEntries()[2].itemId, STACKED_GOOD);
    // The item rules and the panel must agree on the chosen tab, whichever it is.
    EXPECT_EQ(items.shopTab(), shop.tab());
    EXPECT_FALSE(items.shopRewardMode());
    ChatWindowsLink& chat = ChatWindowsLink::current();
    EXPECT_TRUE(chat.shopOpen());
    chat.addShopChatLine("hello there", 0, 0xFFFFFFFFu);
    // The line went in through the chat's link and is read back from the panel's own chat, which
    // shows that the two are connected.
    EXPECT_EQ(shop.chat().rowText(0), "hello there");
    // A good on the mouse is let go by the replies.
    const uint8_t word[4] = {};
    tradeItems().holdShopItem(word, FIRST_GOOD, 1, 0, true);
    tradeItems().replyWindows().releaseShopHeldItem();
    EXPECT_FALSE(tradeItems().isHoldingItem());
    tradeItems().replyWindows().closeShop();
    // The link must report the shop closed at once, with no frame run. The window's visibility is
    // checked only after the slide.
    EXPECT_FALSE(chat.shopOpen());
    c.frames(SLIDE_FRAMES);
    EXPECT_FALSE(shop.isVisible());
    closeEverything(c);
}

void theShopsClosingDialogClosesIt(AssembledClient& c) {
    TradePanel& shop = openedShop(c);
    ASSERT_TRUE(shop.isOpen());
    // Works on the shop directly, without going through the reply windows. The open flag must fall
    // before another frame runs.
    ScreenServices::current().closeShopNow();
    EXPECT_FALSE(shop.isOpen());
    closeEverything(c);
}

void theShopHoldsTheAttackAndTheNpcClicks(AssembledClient& c) {
    // Both queries have to start out false, or the true results below could come from a window
    // left open earlier.
    EXPECT_FALSE(AttackWindowQuery::current().attentionWindowOpen());
    EXPECT_FALSE(WindowMainHandlerServices().tradeWindowShown());
    // The returned panel is not needed: the point is what the attack query and the main handler
    // see while the shop is up.
    openedShop(c);
    EXPECT_TRUE(AttackWindowQuery::current().attentionWindowOpen());
    EXPECT_TRUE(WindowMainHandlerServices().tradeWindowShown());
    // The stall text command's closing of the side windows takes the shop and the inventory.
    TextCommandLinks::current().closeSideWindows();
    c.frames(SLIDE_FRAMES);
    EXPECT_FALSE(c.screen().tradePanel()->isVisible());
    // The inventory came up with the shop, so a closing that took only the shop would leave it
    // standing here.
    EXPECT_FALSE(c.screen().itemPanel()->isVisible());
    EXPECT_FALSE(AttackWindowQuery::current().attentionWindowOpen());
    closeEverything(c);
}

// A re-entry or revival rebuilds the world around the player: the good on the mouse goes and the
// shop closes.
void aReentryLetsGoOfTheHeldGoodAndClosesTheShop(AssembledClient& c) {
    TradePanel& shop = openedShop(c);
    const uint8_t word[4] = {};
    tradeItems().holdShopItem(word, FIRST_GOOD, 1, 0, true);
    // Without this the later check for an empty mouse would pass even if the good had never been
    // picked up.
    ASSERT_TRUE(tradeItems().isHoldingItem());
    worldEntryLink().releaseHeldItems();
    EXPECT_FALSE(tradeItems().isHoldingItem());
    EXPECT_FALSE(shop.isOpen());
    closeEverything(c);
}

void theShopTooltipGoes(AssembledClient& c) {
    TradePanel& shop = openedShop(c);
    // Shown directly at the first cell's position, so the check does not depend on the mouse
    // resting over a good.
    shop.tooltip()->showItem(Descriptor::SHOP, FIRST_GOOD, 0, TradePanel::cellPosition(0));
    ASSERT_TRUE(shop.tooltip()->shown());
    // The window is named in the call because the shop, the storage and the trade window are each
    // asked for separately.
    InGameLinks::current().hideTooltip(InGameWindow::TRADE);
    EXPECT_FALSE(shop.tooltip()->shown());
    closeEverything(c);
}

void theStorageShowsThePlayersSlots(AssembledClient& c) {
    KeepPanel* storage = c.screen().keepPanel();
    ASSERT_NE(storage, nullptr);
    PlayerData& player = PlayerData::instance();
    // The player data is a single instance shared with other tests, so the slot is kept here and
    // put back at the end.
    const ItemSlot kept = player.store.storage[4];
    player.store.storage[4] = ItemSlot{{0, 0}, 3, 2, FIRST_GOOD, 1};
    // A cell's number is its row times the columns plus its column. The slot above is placed at
    // row 3, column 2, so its model must appear at this cell.
    const int cell = 3 * KeepPanel::COLUMNS + 2;
    tradeItems().replyWindows().refreshStorage();
    EXPECT_TRUE(storage->hasCellModel(cell));
    // The grid holds the slot's index plus one, so storage[4] reads as 5 and 0 is left to mean an
    // empty cell.
    EXPECT_EQ(tradeItems().storageCell(3, 2), 5);
    // Empties the models and the grid but not the player's slots: the refresh below brings the
    // same item back without the slot being written again.
    NpcMenuLinks::current().clearStorageCells();
    EXPECT_FALSE(storage->hasCellModel(cell));
    EXPECT_EQ(tradeItems().storageCell(3, 2), 0);
    InGameLinks::current().refreshAtSetup(InGameRefresh::STORAGE);
    EXPECT_TRUE(storage->hasCellModel(cell));
    EXPECT_EQ(tradeItems().storageCell(3, 2), 5);
    // A storage item picked up and answered: nothing picked any more.
    storage->setOpen(true);
    // The cell's position is read below for the click, so the panel must have stopped moving
    // first.
    c.frames(SLIDE_FRAMES);
    EXPECT_TRUE(TextCommandLinks::current().stallOrStorageVisible());
    const Vantrel::GUComponent* cellButton = storage->findChild(KeepPanel::ID_FIRST_CELL + cell);
    ASSERT_NE(cellButton, nullptr);
    const Vantrel::GUPoint at = cellButton->getAbsolutePosition();
    // The offset puts the click inside the cell rather than on its corner.
    c.click(at.x + 19, at.y + 19);
    c.frames(1);
    EXPECT_EQ(storage->picked(), KeepPanel::PICKED_HERE);
    // Drops the panel's mark of the picked cell. The item held by the manager is cleared by a call
    // of its own below.
    tradeItems().replyWindows().clearStoragePickedCell();
    EXPECT_EQ(storage->picked(), KeepPanel::PICKED_NONE);
    tradeItems().clearHeldStorageItem();
    // The slot is restored before the refresh. In the other order the panel would go on showing
    // the test's item.
    player.store.storage[4] = kept;
    storage->refresh();
    storage->close();
    c.frames(SLIDE_FRAMES);
    EXPECT_FALSE(TextCommandLinks::current().stallOrStorageVisible());
}

void theStorageTooltipGoes(AssembledClient& c) {
    KeepPanel* storage = c.screen().keepPanel();
    // The storage window is not opened here: its tooltip can be shown and hidden on its own.
    storage->tooltip()->showItem(Descriptor::STORAGE, FIRST_GOOD, 0, KeepPanel::cellPosition(0));
    ASSERT_TRUE(storage->tooltip()->shown());
    InGameLinks::current().hideTooltip(InGameWindow::KEEP);
    EXPECT_FALSE(storage->tooltip()->shown());
}

void theAnswerDialogsShowTheirQuestion(AssembledClient& c) {
    RequestPanel* trade = c.screen().requestPanel();
    PartyReqPanel* party = c.screen().partyReqPanel();
    ASSERT_TRUE(trade && party);
    tradeItems().replyWindows().showTradeRequest("Chan asks to trade");
    // No frames are run in this check, as the question must be up or gone as soon as the call
    // returns.
    EXPECT_TRUE(trade->isVisible());
    EXPECT_STREQ(trade->question(), "Chan asks to trade");
    // A trade request counts as an attention window just as an open shop does, so it holds the
    // automatic attack too.
    EXPECT_TRUE(AttackWindowQuery::current().attentionWindowOpen());
    tradeItems().replyWindows().hideTradeRequest();
    EXPECT_FALSE(trade->isVisible());
    socialServices().showPartyRequest("Chan asks to join");
    EXPECT_TRUE(party->isVisible());
    EXPECT_STREQ(party->question(), "Chan asks to join");
    socialServices().hidePartyRequest();
    EXPECT_FALSE(party->isVisible());
    // Showing and hiding a question must send no packet. Taking a question down is not an answer
    // to the other player.
    EXPECT_TRUE(c.takeSent().empty());
}

// The trade replies open the trade window with both names, write the money and the acceptance into
// it and end it; the item rules read its offers.
void theTradeWindowFollowsTheReplies(AssembledClient& c) {
    PcTradePanel* trade = c.screen().pcTradePanel();
    ASSERT_NE(trade, nullptr);
    ItemReplyWindows& w = tradeItems().replyWindows();
    ItemServices& items = tradeItems().services();
    w.openInventory();
    w.openTrade();
    w.setTradeNames("Chan", "me");
    c.frames(SLIDE_FRAMES);
    EXPECT_TRUE(items.tradeShown());
    EXPECT_EQ(trade->getPosition().x, DOCKED_X);
    EXPECT_EQ(trade->nameLabel(PcTradePanel::PARTNER)->getText(), "Chan");
    w.setTradeMoney(ItemReplyWindows::TRADE_PARTNER, 2003004);
    // The money is split into groups of three digits: 2003004 gives 2 millions, 3 thousands and 4
    // ones, one label each, without leading zeros.
    EXPECT_EQ(trade->partnerMoneyLabel(0)->getText(), "2");
    EXPECT_EQ(trade->partnerMoneyLabel(1)->getText(), "3");
    EXPECT_EQ(trade->partnerMoneyLabel(2)->getText(), "4");
    // Both must point at the same array, because the next step writes an offer through the item
    // rules and expects the panel to show it.
    ASSERT_EQ(items.tradeOffers(ItemServices::TRADE_PARTNER), trade->offers(PcTradePanel::PARTNER));
    items.tradeOffers(ItemServices::TRADE_PARTNER)[0] =
        TradeOffer{ItemSlot{{0, 0}, 0, 0, FIRST_GOOD, 1}, 1, 0, 0, 3};
    w.refreshTrade();
    EXPECT_TRUE(trade->hasCellModel(PcTradePanel::PARTNER, 3));
    // The offer lies at row 0, column 3, hence cell 3 above. The grid again stores index plus one,
    // so offer 0 reads as 1.
    EXPECT_EQ(tradeItems().pcTradePartnerCell(0, 3), 1);
    w.setTradeAccepted(ItemReplyWindows::TRADE_PARTNER, true);
    EXPECT_TRUE(items.tradeAccepted());
    EXPECT_TRUE(AttackWindowQuery::current().attentionWindowOpen());
    w.setOwnMoneyOffered(true);
    EXPECT_TRUE(trade->moneySent());
    InGameLinks::current().hideTooltip(InGameWindow::PC_TRADE);
    // This single call must undo the whole trade: the shown and accepted flags, the sent money,
    // the models and the names. Only the slide out needs frames, so visibility is checked last.
    tradeItems().endPcTrade();
    EXPECT_FALSE(items.tradeShown());
    EXPECT_FALSE(items.tradeAccepted());
    EXPECT_FALSE(trade->moneySent());
    EXPECT_FALSE(trade->hasCellModel(PcTradePanel::PARTNER, 3));
    EXPECT_EQ(trade->nameLabel(PcTradePanel::PARTNER)->getText(), "");
    c.frames(SLIDE_FRAMES);
    EXPECT_FALSE(trade->isVisible());
    closeEverything(c);
    // Throws away the packets this check caused, so that a later look at the sent list does not
    // meet them.
    c.takeSent();
}

// The own stall from its start to its close through the replies, then a visited one.
void theStallFollowsItsSetUpRepliesAndVisits(AssembledClient& c) {
    StallKeeperPanel* stall = c.screen().stallKeeperPanel();
    StallNameConfirmPanel* names = c.screen().stallNameConfirmPanel();
    ASSERT_TRUE(stall && names);
    ItemReplyWindows& w = tradeItems().replyWindows();
    ItemServices& items = tradeItems().services();
    ChatWindowsLink& chat = ChatWindowsLink::current();
    InGameLinks& screenLinks = InGameLinks::current();
    // The text command's stall (nothing held) opens the own stall with its title question.
    c.screen().itemPanel()->setOpen(true);
    TextCommandLinks::current().beginStall();
    c.frames(SLIDE_FRAMES);
    EXPECT_TRUE(stall->isVisible());
    EXPECT_TRUE(stall->isOwner());
    EXPECT_TRUE(names->isVisible());
    // The same dialog has several modes, and a new stall must ask in the opening one.
    EXPECT_EQ(names->mode(), StallNameConfirmPanel::OPEN);
    EXPECT_TRUE(screenLinks.stallVisible());
    EXPECT_TRUE(TextCommandLinks::current().stallOrStorageVisible());
    // The opening reply.
    w.hideStallTitleDialog();
    w.setStallTitle("my stall");
    w.setOwnStall(true);
    w.setStallOwner("me");
    w.showStallControls();
    EXPECT_FALSE(names->isVisible());
    EXPECT_EQ(stall->title(), "my stall");
    EXPECT_TRUE(stall->button(StallKeeperPanel::ID_DOCK)->isVisible());
    EXPECT_TRUE(items.stallShown());
    EXPECT_TRUE(items.stallOpen());
    // One panel serves both the own stall and a visited one, so the visitor query must stay false
    // for the owner.
    EXPECT_FALSE(w.stallShownAsVisitor());
    ASSERT_EQ(items.stallEntries(), stall->entries());
    items.stallEntries()[0] = StallEntry{ItemSlot{{0, 0}, 1, 1, FIRST_GOOD, 1}, 0, {}, 100};
    w.refreshStall();
    // The entry is placed at 1, 1, and cell 9 fits a grid eight cells wide: 1 * 8 + 1.
    EXPECT_TRUE(stall->hasCellModel(9));
    w.addStallChatLine("registered", 0xFFFFFFFFu);
    EXPECT_EQ(stall->chat().rowText(0), "registered");
    // Docked over the inventory, which moves off to the right.
    const Vantrel::GUComponent* dock = stall->findChild(StallKeeperPanel::ID_DOCK);
    // Read after the stall has slid in, as the click needs screen coordinates that no longer
    // change.
    const Vantrel::GUPoint at = dock->getAbsolutePosition();
    c.click(at.x + 20, at.y + 13);
    c.frames(SLIDE_FRAMES);
    EXPECT_TRUE(HudServices::current().stallDocked());
    EXPECT_EQ(stall->getPosition().x, AssembledClient::WIDTH - 318);
    // An x at or past the client's width means that the inventory is wholly off the screen.
    EXPECT_GE(c.screen().itemPanel()->getPosition().x, AssembledClient::WIDTH);
    // Its chat line takes the text entry and sends stall chat (kind 4).
    c.takeSent();
    screenLinks.focusStallChat();
    EXPECT_TRUE(screenLinks.stallChatBound());
    stall->chatBox()->setText("welcome");
    screenLinks.sendStallChat();
    bool sent = false;
    // The whole list is searched, since other packets may have gone out beside the chat line.
    for (const SentPacket& p : c.takeSent())
        sent = sent || (p.group == 2 && p.type == 7 && p.payload[0] == 4);
    EXPECT_TRUE(sent);
    // Sending also gives the text entry back, so later typing does not go to the stall.
    EXPECT_FALSE(screenLinks.stallChatBound());
    // The closing reply.
    w.closeStall();
    // Closing and emptying are two calls, made in this order by the check. The flags and the model
    // must be gone before the slide out is run.
    w.clearStallItems();
    EXPECT_FALSE(items.stallShown());
    EXPECT_FALSE(HudServices::current().stallDocked());
    EXPECT_FALSE(stall->hasCellModel(9));
    c.frames(SLIDE_FRAMES);
    EXPECT_FALSE(stall->isVisible());

    // A visit: labels, lines, the price question cancelled and the stall closed by the seller.
    w.openStallAsVisitor();
    c.frames(SLIDE_FRAMES);
    EXPECT_TRUE(w.stallShownAsVisitor());
    EXPECT_TRUE(chat.stallOpenAsVisitor());
    chat.setStallLabels("their stall", "Chan");
    EXPECT_EQ(stall->title(), "their stall");
    EXPECT_EQ(stall->ownerName(), "Chan");
    chat.addStallChatLine("Chan : hello", 0xFFFFFFFFu);
    EXPECT_EQ(stall->chat().rowText(0), "Chan : hello");
    StallPriceConfirmPanel* price = c.screen().stallPriceConfirmPanel();
    // Raised by hand, without choosing a good, since only its cancelling is tested here.
    price->setVisible(true);
    chat.cancelPriceConfirm();
    EXPECT_FALSE(price->isVisible());
    chat.closeStall();
    EXPECT_FALSE(chat.stallOpenAsVisitor());
    // Closing a visit also wipes the title, so the seller's name for the stall does not show in
    // the next one.
    EXPECT_EQ(stall->title(), "");
    closeEverything(c);
    c.takeSent();
}

// One row of the table: the methods it covers, what they should bring about, and the function that
// checks it. The two texts go into the failure trace, and the effect also makes up the test's
// name.
struct TradeConnection {
    const char* method;
    const char* effect;
    void (*check)(AssembledClient&);
};

// A check runs only if it has a row here, and each row runs twice: once plainly and once after an
// item console line. The ten rows thus make twenty tests.
const TradeConnection TRADE_CONNECTIONS[] = {
    {"NpcMenuLinks::openShop, ItemServices::shopEntries/shopTab/shopRewardMode, "
     "ChatWindowsLink::shopOpen/addShopChatLine, ItemReplyWindows::releaseShopHeldItem/closeShop",
     "the shop opens filled, mirrors the chat and closes", theShopOpensFillsMirrorsTheChatAndCloses},
    {"ScreenServices::closeShopNow", "the shop's closing dialog closes it", theShopsClosingDialogClosesIt},
    {"AttackWindowQuery::attentionWindowOpen, MainHandlerServices::tradeWindowShown, "
     "TextCommandLinks::closeSideWindows",
     "the shop holds the attack and the NPC clicks", theShopHoldsTheAttackAndTheNpcClicks},
    {"InGameLinks::hideTooltip (TRADE)", "the shop tooltip goes", theShopTooltipGoes},
    {"WorldEntryLink::releaseHeldItems", "a re-entry lets go of the held good and closes the shop",
     aReentryLetsGoOfTheHeldGoodAndClosesTheShop},
    {"NpcMenuLinks::clearStorageCells, ItemReplyWindows::refreshStorage/clearStoragePickedCell, "
     "InGameLinks::refreshAtSetup (STORAGE), TextCommandLinks::stallOrStorageVisible",
     "the storage shows the player's slots", theStorageShowsThePlayersSlots},
    {"InGameLinks::hideTooltip (KEEP)", "the storage tooltip goes", theStorageTooltipGoes},
    {"ItemReplyWindows::openTrade/closeTrade/resetTrade/clearTradeItems/refreshTrade/setTradeNames/"
     "setTradeMoney/setOwnMoneyOffered/setTradeAccepted, ItemServices::tradeShown/tradeAccepted/tradeOffers, "
     "InGameLinks::hideTooltip (PC_TRADE)",
     "the trade window follows the replies", theTradeWindowFollowsTheReplies},
    {"HudServices::openOwnStall/stallDocked, TextCommandLinks::beginStall, "
     "ItemReplyWindows::hideStallTitleDialog/"
     "setStallTitle/setStallOwner/setOwnStall/showStallControls/closeStall/clearStallItems/refreshStall/"
     "openStallAsVisitor/stallShownAsVisitor/addStallChatLine, "
     "ItemServices::stallShown/stallOpen/stallEntries, "
     "ChatWindowsLink::addStallChatLine/stallOpenAsVisitor/setStallLabels/closeStall/cancelPriceConfirm, "
     "InGameLinks::stallVisible/focusStallChat/stallChatBound/sendStallChat",
     "the stall follows its set-up, replies and visits", theStallFollowsItsSetUpRepliesAndVisits},
    {"ItemReplyWindows::showTradeRequest/hideTradeRequest, SocialServices::showPartyRequest/hidePartyRequest",
     "the answer dialogs show their question", theAnswerDialogsShowTheirQuestion},
};

class TradeConnectionTest : public AssembledClientTest,
                            public ::testing::WithParamInterface<TradeConnection> {};

TEST_P(TradeConnectionTest, ReachesItsWindow) {
    const TradeConnection& row = GetParam();
    // The checks are free functions shared by two tests, so a failure inside one would not say
    // which row it belongs to without this trace.
    SCOPED_TRACE(std::string(row.method) + ": " + row.effect);
    row.check(client());
}

// A developer's "/item" console line leaves each of these windows to the item rules: the console
// prints what the windows are handed and passes it on to them instead of standing in for them.
TEST_P(TradeConnectionTest, ReachesItsWindowAfterAnItemConsoleLine) {
    const TradeConnection& row = GetParam();
    SCOPED_TRACE(std::string(row.method) + ": " + row.effect);
    ItemConsole& console = ItemConsole::instance();
    std::vector<std::string> printed;
    console.setPrinter([&printed](const std::string& line) { printed.push_back(line); });
    // The line must be accepted and must print something. Otherwise this test would only repeat
    // the plain one without the console in play.
    ASSERT_TRUE(console.run("/item show", true));
    ASSERT_FALSE(printed.empty());
    row.check(client());
    // Takes the console out again, so the tests that follow start without it.
    console.uninstall();
}

// gtest accepts only letters, digits and underscores in a parameter name, and no two may be equal.
// The index in front keeps them apart: row 1 becomes 1_the_shop_s_closing_dialog_closes_it.
std::string tradeRowName(const ::testing::TestParamInfo<TradeConnection>& info) {
    std::string name;
    // The cast to unsigned char is needed because isalnum is undefined for negative values, which
    // a plain char can hold.
    for (const char* p = info.param.effect; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return std::to_string(info.index) + "_" + name;
}

INSTANTIATE_TEST_SUITE_P(AssembledClient, TradeConnectionTest, ::testing::ValuesIn(TRADE_CONNECTIONS),
                         tradeRowName);

}  // namespace
}  // namespace tradewindows
}  // namespace assembly
