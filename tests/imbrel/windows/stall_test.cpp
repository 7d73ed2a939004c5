// The player stall and its two dialogs: the chat box's cutting, cap and scroll, the fit test and its
// colours, withdrawing, the revisit's pause, Esc for owner and visitor, the word filter, the quantity
// and price rules, the title request and the registration record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "companionfixture.h"
#include "imbrel/character/tooltipline.h"
#include "imbrel/screen/stackcountpanel.h"
#include "imbrel/session/socialstate.h"
#include "imbrel/windows/stallpanels.h"
#include "vantrel/gui/vcursefilter.h"
#include "vantrel/gui/vgutextbox.h"

namespace stallwindow {
namespace {

constexpr int32_t RING = 6001, BOX = 6002, WIDE = 6003, HERB = 6004, SELLER = 7003;

class StallTest : public windowtest::CompanionTest {
protected:
    void SetUp() override {
        CompanionTest::SetUp();
        loadTables({windowtest::item(RING, 9, 1, 1, 0), windowtest::item(BOX, 14, 2, 2, 0),
                    windowtest::item(WIDE, 14, 2, 1, 0), windowtest::item(HERB, 14, 1, 1, 0, true)});
        items().setServices(nullptr);
        stall = screen.stallKeeperPanel();
        names = screen.stallNameConfirmPanel();
        prices = screen.stallPriceConfirmPanel();
        ASSERT_TRUE(stall && names && prices);
        for (InGameWindow w : {InGameWindow::STALL_KEEPER, InGameWindow::STALL_NAME_CONFIRM,
                               InGameWindow::STALL_PRICE_CONFIRM})
            ASSERT_FALSE(screen.isPlaceholder(w));
        openInventory();
    }
    void TearDown() override {
        Vantrel::CurseFilter::instance().loadFromMemory("", 0);
        CompanionTest::TearDown();
    }
    void offer(int entry, int32_t id, int32_t count, uint8_t row, uint8_t column, uint8_t bagSlot = 0,
               int32_t price = 10) {
        stall->entries()[entry] = StallEntry{ItemSlot{{0, 0}, row, column, id, count}, bagSlot, {}, price};
        stall->refreshItems();
    }
    void openOwn() {
        stall->setOwner(true);
        slideIn(*stall);
        stall->showOwnerControls();
    }
    StallKeeperPanel* stall = nullptr;
    StallNameConfirmPanel* names = nullptr;
    StallPriceConfirmPanel* prices = nullptr;
};

TEST_F(StallTest, TheChatBoxCutsLinesKeepsFortyAndScrollsOverThem) {
    std::string wide;
    for (int i = 0; i < 25; ++i) wide += "\xB0\xA1";
    stall->addChatLine(wide, 0xFF112233u);
    ASSERT_EQ(stall->chat().lineCount(), 2);
    EXPECT_EQ(stall->chat().line(1).text.size(), 44u);
    EXPECT_EQ(stall->chat().line(0).text.size(), 6u);
    EXPECT_EQ(stall->chat().rowText(0), stall->chat().line(0).text);

    // Fewer than ten lines at the last offset: nine empty rows.
    for (int i = 0; i < 31; ++i) press(*stall, StallKeeperPanel::ID_SCROLL_UP);
    slideIn(*stall);
    for (int i = 0; i < 31; ++i) press(*stall, StallKeeperPanel::ID_SCROLL_UP);
    EXPECT_EQ(stall->chat().scroll(), 31);
    EXPECT_EQ(stall->chat().thumb(), 0);
    for (int k = 0; k < StallKeeperPanel::CHAT_ROWS; ++k) EXPECT_EQ(stall->chat().rowText(k), "") << k;
    // Forty kept; a new line drops the oldest and the offset stays.
    for (int i = 1; i <= 45; ++i) stall->addChatLine("line " + std::to_string(i), 0xFFFFFFFFu);
    EXPECT_EQ(stall->chat().lineCount(), 40);
    EXPECT_EQ(stall->chat().scroll(), 31);
    EXPECT_EQ(stall->chat().line(39).text, "line 6");
    EXPECT_EQ(stall->chat().rowText(8), "line 6");
    EXPECT_EQ(stall->chat().rowText(0), "line 14");
}

TEST_F(StallTest, TheFitTestColoursTheFootprintAndAWideItemAtTheEdgeIsNotPlaced) {
    openOwn();
    offer(0, RING, 1, 0, 0);
    offer(1, RING, 1, 0, 1);
    putInBag(2, BOX, 1, 1, 0);
    click(8);
    ASSERT_EQ(inventory->heldFrom(), ItemPanel::HELD_BAG);
    const struct {
        int cell;
        ItemGrid::Footprint shown;
    } cases[] = {{0, ItemGrid::Footprint::RED},
                 {1, ItemGrid::Footprint::BLUE},
                 {3, ItemGrid::Footprint::GREEN},
                 {7, ItemGrid::Footprint::NONE},
                 {63, ItemGrid::Footprint::NONE}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cell);
        hoverIn(*stall, StallKeeperPanel::ID_FIRST_CELL + c.cell);
        EXPECT_EQ(stall->footprint().shown(), c.shown);
    }
    press(*stall, StallKeeperPanel::ID_FIRST_CELL + 7);
    EXPECT_FALSE(prices->isVisible());
    press(*stall, StallKeeperPanel::ID_FIRST_CELL + 1);
    EXPECT_FALSE(prices->isVisible());
    // A free place opens the price dialog for entry 2 at (0, 3).
    press(*stall, StallKeeperPanel::ID_FIRST_CELL + 3);
    EXPECT_TRUE(prices->isVisible());
    EXPECT_TRUE(takeSent().empty());
    // Once the box has left the mouse, its place is no longer marked, though the mouse never moved
    // over the stall again (the dialog had it): a sold item's cell stayed green.
    prices->cancel();
    ASSERT_FALSE(items().isHoldingItem());
    stall->draw();
    EXPECT_EQ(stall->footprint().shown(), ItemGrid::Footprint::NONE);
}

TEST_F(StallTest, OnlyTheOwnersRightClickOnAnOfferedItemWithdrawsIt) {
    openOwn();
    offer(5, RING, 1, 2, 3, 17);
    hoverIn(*stall, StallKeeperPanel::ID_TITLE);
    EXPECT_FALSE(stall->tooltip()->shown());
    press(*stall, StallKeeperPanel::ID_TITLE, 2);
    press(*stall, StallKeeperPanel::ID_FIRST_CELL + 0, 2);
    EXPECT_TRUE(takeSent().empty());
    press(*stall, StallKeeperPanel::ID_FIRST_CELL + 2 * 8 + 3, 2);
    // Action 0, bag slot 17, entry 5, row 2, column 3, no count or price.
    EXPECT_EQ(takeSent(), std::vector<std::string>({"2/57 0 17 5 2 3 0 0 0 0 0 0 0"}));
    MessageNotifier::instance().reset();
    stall->setOwner(false);
    press(*stall, StallKeeperPanel::ID_FIRST_CELL + 2 * 8 + 3, 2);
    EXPECT_TRUE(takeSent().empty());
}

TEST_F(StallTest, TheRevisitAsksOnceInFiveSeconds) {
    SocialState::instance().setSelectedPlayerId(SELLER);
    stall->openAsVisitor();
    slideIn(*stall);
    ASSERT_TRUE(stall->button(StallKeeperPanel::ID_REVISIT)->isVisible());
    press(*stall, StallKeeperPanel::ID_REVISIT);
    EXPECT_EQ(takeSent().size(), 1u);
    MessageNotifier::instance().reset();
    clock.now += 4999;
    press(*stall, StallKeeperPanel::ID_REVISIT);
    EXPECT_TRUE(takeSent().empty());
    clock.now += 1;
    press(*stall, StallKeeperPanel::ID_REVISIT);
    const std::vector<std::string> sent = takeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], "2/56 91 27 0 0");
    SocialState::instance().setSelectedPlayerId(0);
}

TEST_F(StallTest, EscAsksTheOwnerAndEndsAVisitAtOnce) {
    openOwn();
    keyUpTo(*stall, 27);
    EXPECT_TRUE(names->isVisible());
    EXPECT_EQ(names->mode(), StallNameConfirmPanel::CLOSE);
    EXPECT_EQ(names->message(), tooltipText("정말로 노점상을 닫으시겠습니까?"));
    EXPECT_TRUE(stall->isOpen());
    names->cancel();
    EXPECT_TRUE(stall->isOpen()) << "cancelling the close question leaves the stall";

    stall->setOwner(false);
    offer(0, RING, 1, 0, 0);
    keyUpTo(*stall, 27);
    EXPECT_FALSE(stall->isOpen());
    EXPECT_EQ(stall->entries()[0].slot.itemId, 0);
    EXPECT_FALSE(names->isVisible() && names->mode() != StallNameConfirmPanel::CLOSE);
}

TEST_F(StallTest, AFilteredLineStaysHomeInRedAndOthersLeaveAsStallChat) {
    const char words[] = "badword\n";
    Vantrel::CurseFilter::instance().loadFromMemory(words, sizeof words - 1);
    openOwn();
    stall->focusChat();
    stall->chatBox()->setText("a badword here");
    stall->sendChat();
    EXPECT_TRUE(takeSent().empty());
    EXPECT_EQ(stall->chat().line(0).colour, StallKeeperPanel::RED);
    EXPECT_EQ(stall->chatBox()->getText(), tooltipText("비속어가 포함되어 사용할수 없습니다."));
    stall->chatBox()->setText("hi");
    stall->sendChat();
    EXPECT_EQ(stall->chat().line(0).colour, StallKeeperPanel::WHITE);
    const std::vector<std::string> sent = takeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].rfind("2/7 4 ", 0), 0u) << sent[0];
    EXPECT_EQ(stall->chatBox()->getText(), "");
}

// A visit that ends while the stall slides out: the Enter pressed then opens no talk in the closing
// stall, and a box that had the entry gives it back once the stall hid, so that Enter reaches the
// chat line again.
TEST_F(StallTest, AStallThatSlidOutKeepsNoHoldOnTheTextEntry) {
    Vantrel::ImeInput& ime = Vantrel::ImeInput::instance();
    slideIn(*stall);
    stall->setOpen(false);
    stall->focusChat();
    EXPECT_NE(ime.getTextbox(), stall->chatBox()) << "a closing stall takes no talk";
    // The entry taken just before the close, and the stall left to slide away.
    stall->setOpen(true);
    stall->focusChat();
    ASSERT_EQ(ime.getTextbox(), stall->chatBox());
    stall->setOpen(false);
    for (int frame = 0; frame < 40 && stall->isVisible(); ++frame) stall->draw();
    ASSERT_FALSE(stall->isVisible());
    EXPECT_EQ(ime.getTextbox(), nullptr);
    EXPECT_FALSE(ime.isEnabled());
}

TEST_F(StallTest, AFreeCellNamesNoEntryAndTheQuantityEntryStaysShut) {
    stall->openAsVisitor();
    offer(3, HERB, 5, 1, 1);
    EXPECT_EQ(stall->getSlotItem(9).slot.itemId, HERB);
    EXPECT_EQ(stall->getSlotItem(10).slot.itemId, 0);
    int32_t price = 0, count = 0;
    EXPECT_TRUE(stall->entryAt(1, 1, price, count));
    EXPECT_EQ(price, 10);
    EXPECT_EQ(count, 5);
    // The seller empties the entry while the buyer's quantity entry would open on it.
    stall->entries()[3] = StallEntry{};
    stall->refreshItems();
    screen.stackCountPanel()->openCount(StackCountPanel::SOURCE_STALL, 9);
    EXPECT_FALSE(screen.stackCountPanel()->isVisible());
}

TEST_F(StallTest, ThePriceDialogKeepsCountAndPriceInTheirBoundsAndSendsTheRecord) {
    putInBag(4, HERB, 7, 0, 0);
    uint8_t record[12] = {1, 4, 9, 1, 2};
    prices->open(record);
    ASSERT_TRUE(prices->isVisible());
    EXPECT_EQ(Vantrel::ImeInput::instance().getTextbox(), prices->countBox());
    struct Typed {
        const char* text;
        int32_t count;
    };
    for (const Typed& t : {Typed{"0", 1}, Typed{"9", 7}, Typed{"3", 3}}) {
        prices->countBox()->setText(t.text);
        keyUpTo(*prices, '1');
        EXPECT_EQ(prices->count(), t.count) << t.text;
    }
    // Enter with an empty price box: 138, the dialog stays.
    prices->priceBox()->setText("");
    keyUpTo(*prices, StallDialog::KEY_ENTER);
    EXPECT_EQ(takeRuleNotices(), std::vector<int>({138}));
    EXPECT_TRUE(prices->isVisible());
    keyUpTo(*prices, StallDialog::KEY_TAB);
    EXPECT_EQ(Vantrel::ImeInput::instance().getTextbox(), prices->priceBox());
    prices->priceBox()->setText("300");
    keyUpTo(*prices, '0');
    EXPECT_EQ(prices->total(),
              tooltipText("금 : ") + "0" + tooltipText(" 은 : ") + "0" + tooltipText(" 동 : ") + "900");
    keyUpTo(*prices, StallDialog::KEY_ENTER);
    EXPECT_FALSE(prices->isVisible());
    // Action 1, bag slot 4, entry 9, row 1, column 2, count 3, price 300.
    EXPECT_EQ(takeSent(), std::vector<std::string>({"2/57 1 4 9 1 2 0 3 0 44 1 0 0"}));

    // A single item: count 1, and Tab never reaches the quantity box; an empty count is 137.
    MessageNotifier::instance().reset();
    putInBag(5, RING, 1, 0, 3);
    uint8_t single[12] = {1, 5, 10, 0, 0};
    prices->open(single);
    EXPECT_EQ(prices->countBox()->getText(), "1");
    keyUpTo(*prices, StallDialog::KEY_TAB);
    EXPECT_EQ(Vantrel::ImeInput::instance().getTextbox(), prices->priceBox());
    prices->countBox()->setText("");
    keyUpTo(*prices, StallDialog::KEY_ENTER);
    EXPECT_EQ(takeRuleNotices(), std::vector<int>({137}));
    prices->cancel();
    EXPECT_FALSE(prices->isVisible());
}

TEST_F(StallTest, TheEnterThatConfirmsThePriceDoesNotOpenTheStallsChatLine) {
    openOwn();
    Vantrel::ImeInput::instance().setEnabled(false);
    putInBag(4, RING, 1, 0, 0);
    uint8_t record[12] = {1, 4, 0, 0, 0};
    prices->open(record);
    prices->priceBox()->setText("5");
    keyUpTo(*prices, StallDialog::KEY_ENTER);
    ASSERT_FALSE(prices->isVisible());
    Vantrel::ImeInput::instance().setEnabled(false);
    auto enter = [&] {
        Vantrel::Event e(clock.now, Vantrel::EVENT_KEY_UP, Vantrel::KEY_ENTER, Vantrel::KEY_ENTER, 0);
        screen.handleEvent(&e);
    };
    // The screen's Enter within 500 ms of the OK is ignored; after it the stall's chat line takes it.
    clock.now += 499;
    enter();
    EXPECT_NE(Vantrel::ImeInput::instance().getTextbox(), stall->chatBox());
    clock.now += 1;
    enter();
    EXPECT_EQ(Vantrel::ImeInput::instance().getTextbox(), stall->chatBox());
}

TEST_F(StallTest, ATotalPastThirtyTwoBitsIsShownWhole) {
    // 9999 x 99,999,999 = 999,899,990,001 copper.
    EXPECT_EQ(stallTotalText(9999, 99999999),
              tooltipText("금 : ") + "999899" + tooltipText(" 은 : ") + "990" + tooltipText(" 동 : ") + "1");
}

TEST_F(StallTest, TheTitleDialogSendsItsModeAndTitleAndRefusesAnEmptyTitle) {
    names->open(StallNameConfirmPanel::OPEN);
    EXPECT_EQ(Vantrel::ImeInput::instance().getTextbox(), names->titleBox());
    press(*names, StallDialog::ID_OK);
    EXPECT_EQ(takeRuleNotices(), std::vector<int>({136}));
    EXPECT_TRUE(takeSent().empty());
    names->titleBox()->setText("ab");
    press(*names, StallDialog::ID_OK);
    std::string expected = "2/55 1 97 98";
    for (int i = 0; i < 29; ++i) expected += " 0";
    EXPECT_EQ(takeSent(), std::vector<std::string>({expected}));
    EXPECT_TRUE(names->isVisible()) << "the reply hides it";

    // The close question sends mode 0 and no title, whatever the box holds.
    MessageNotifier::instance().reset();
    names->open(StallNameConfirmPanel::CLOSE);
    EXPECT_FALSE(names->titleBox()->isVisible());
    names->titleBox()->setText("left over");
    keyUpTo(*names, StallDialog::KEY_ENTER);
    std::string closing = "2/55 0";
    for (int i = 0; i < 31; ++i) closing += " 0";
    EXPECT_EQ(takeSent(), std::vector<std::string>({closing}));

    // Cancelling the opening title abandons the stall being set up.
    openOwn();
    names->open(StallNameConfirmPanel::OPEN);
    keyUpTo(*names, 27);
    EXPECT_FALSE(names->isVisible());
    EXPECT_FALSE(stall->isOpen());
    EXPECT_FALSE(stall->isOwner());
}

}  // namespace
}  // namespace stallwindow
