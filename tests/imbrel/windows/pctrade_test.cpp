// The player trade window under the trade replies: its states from the opening to the completion,
// offers that never overlap, the money boxes and their sum, and the entry the put request names.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "companionfixture.h"
#include "imbrel/data/recordbytes.h"
#include "imbrel/session/itemreplylayout.h"
#include "imbrel/windows/pctradepanel.h"
#include "vantrel/gui/vgutextbox.h"

namespace pctradewindow {
namespace {

constexpr int32_t RING = 5001, BOX = 5002, PARTNER_ID = 7002;

class PcTradeTest : public windowtest::CompanionTest {
protected:
    void SetUp() override {
        CompanionTest::SetUp();
        loadTables({windowtest::item(RING, 9, 1, 1, 0), windowtest::item(BOX, 14, 2, 2, 0)});
        // The item rules read the trade window itself.
        items().setServices(nullptr);
        trade = screen.pcTradePanel();
        ASSERT_NE(trade, nullptr);
        ASSERT_FALSE(screen.isPlaceholder(InGameWindow::PC_TRADE));
        openInventory();
        // The opening reply (kind 3) naming the partner as the second of the pair.
        uint8_t reply[ItemReply::TRADE_REQUEST_SIZE] = {};
        reply[ItemReply::KIND] = 3;
        RecordBytes::putI32(reply, ItemReply::TRADE_SECOND, PARTNER_ID);
        items().onPcTradeRequestReply(reply);
        for (int frame = 0; frame < 40 && trade->getPosition().x != 1024 - 636; ++frame) trade->draw();
        takeCalls();
    }
    void state(uint8_t kind, int32_t actor = 0, int32_t money = 0) {
        uint8_t reply[ItemReply::TRADE_STATE_SIZE] = {};
        reply[ItemReply::TRADE_STATE] = kind;
        RecordBytes::putI32(reply, ItemReply::TRADE_STATE_ACTOR, actor);
        RecordBytes::putI32(reply, ItemReply::TRADE_STATE_MONEY, money);
        items().onPcTradeStateReply(reply);
    }
    void typeMoney(const char* gold, const char* silver, const char* copper) {
        trade->moneyBox(0)->setText(gold);
        trade->moneyBox(1)->setText(silver);
        trade->moneyBox(2)->setText(copper);
    }
    PcTradePanel* trade = nullptr;
};

TEST_F(PcTradeTest, TheWindowFollowsTheTradesStates) {
    ASSERT_TRUE(trade->isOpen());
    EXPECT_TRUE(items().services().tradeShown());
    EXPECT_TRUE(inventory->isOpen());
    EXPECT_FALSE(inventory->closeButton()->isVisible());
    const int32_t self = items().services().ownActorId();
    auto acceptImage = [&](int side) { return trade->acceptButton(side)->getTexturePos().x; };

    state(1, self);
    EXPECT_TRUE(trade->accepted(PcTradePanel::OWN));
    EXPECT_EQ(acceptImage(PcTradePanel::OWN), 226);
    EXPECT_TRUE(items().services().tradeAccepted());
    // Every change is refused now.
    press(*trade, PcTradePanel::ID_FIRST_MONEY_BUTTON);
    EXPECT_EQ(takeCalls(), std::vector<std::string>({"notice 707"}));

    // An offer changed: both back to normal, changes allowed again.
    state(2);
    EXPECT_FALSE(trade->anyAccepted());
    EXPECT_EQ(acceptImage(PcTradePanel::OWN), 586);

    // The partner accepts while a bag item rides on the mouse: it goes back, notice 720.
    putInBag(0, RING, 1, 0, 0);
    click(0);
    ASSERT_TRUE(items().isHoldingItem());
    takeRuleNotices();
    state(1, PARTNER_ID);
    EXPECT_EQ(acceptImage(PcTradePanel::PARTNER), 226);
    EXPECT_FALSE(items().isHoldingItem());
    EXPECT_EQ(takeRuleNotices(), std::vector<int>({720}));

    state(2);
    EXPECT_FALSE(trade->anyAccepted());
    EXPECT_EQ(acceptImage(PcTradePanel::PARTNER), 586);
    state(3);
    EXPECT_EQ(takeRuleNotices(), std::vector<int>({718}));
    EXPECT_TRUE(trade->isOpen());

    // Completed: the money of the reply, the window reset and closed.
    state(4, 0, 1234);
    EXPECT_EQ(player().bag.money, 1234);
    EXPECT_FALSE(trade->isOpen());
    EXPECT_FALSE(items().services().tradeShown());
    EXPECT_EQ(trade->nameLabel(PcTradePanel::PARTNER)->getText(), "");
    for (int frame = 0; frame < 40 && trade->isVisible(); ++frame) trade->draw();
    EXPECT_FALSE(trade->isVisible());
    EXPECT_TRUE(inventory->closeButton()->isVisible());
}

TEST_F(PcTradeTest, ACancellationClosesTheWindow) {
    state(0);
    EXPECT_FALSE(trade->isOpen());
    EXPECT_FALSE(items().services().tradeShown());
}

TEST_F(PcTradeTest, AnItemGoesOnlyOntoFreeOwnCellsAndNamesTheEntryTheRulesChose) {
    // Entry 0 is offered at (0, 1): a 2 x 2 box reaching over it is ignored.
    TradeOffer* own = trade->offers(PcTradePanel::OWN);
    own[0] = TradeOffer{ItemSlot{{0, 0}, 0, 1, RING, 1}, 1, 9, 0, 1};
    trade->refreshItems();
    EXPECT_TRUE(trade->hasCellModel(PcTradePanel::OWN, 1));
    putInBag(3, BOX, 1, 1, 0);
    click(8);
    ASSERT_EQ(inventory->heldFrom(), ItemPanel::HELD_BAG);
    hoverIn(*trade, PcTradePanel::ID_FIRST_OWN);
    EXPECT_EQ(trade->footprint().shown(), ItemGrid::Footprint::BLUE);
    press(*trade, PcTradePanel::ID_FIRST_OWN);
    press(*trade, PcTradePanel::ID_FIRST_OWN + 1);
    EXPECT_TRUE(takeSent().empty());
    // Past the grid's edge: no footprint, nothing sent.
    hoverIn(*trade, PcTradePanel::ID_FIRST_OWN + 7);
    EXPECT_EQ(trade->footprint().shown(), ItemGrid::Footprint::NONE);
    press(*trade, PcTradePanel::ID_FIRST_OWN + 7);
    EXPECT_TRUE(takeSent().empty());
    // A free place at (1, 2): entry 1 (the first free) goes into byte 14.
    press(*trade, PcTradePanel::ID_FIRST_OWN + 10);
    EXPECT_EQ(takeSent(), std::vector<std::string>({"2/24 1 3 0 0 1 0 0 0 0 0 0 0 1 2 1 0"}));
}

TEST_F(PcTradeTest, TheMoneyBoxesTakeDigitsAndASumOneRequestCanCarry) {
    struct Case {
        const char *gold, *silver, *copper;
        std::optional<int32_t> copperSum;
    };
    const Case cases[] = {
        {"", "", "", 0},
        {"2", "0", "5", 2000005},
        {"2147", "483", "647", 2147483647},
        {"2147", "483", "648", std::nullopt},
        {"2148", "", "", std::nullopt},
        {"-999", "", "", std::nullopt},
        {"", "1a", "", std::nullopt},
        {"", "", "12345", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.gold) + "/" + c.silver + "/" + c.copper);
        EXPECT_EQ(tradeMoneyFromBoxes(c.gold, c.silver, c.copper), c.copperSum);
    }
    EXPECT_EQ(trade->moneyBox(0)->inputMask_, Vantrel::GUTextbox::MASK_DIGITS);
    EXPECT_EQ(trade->moneyBox(0)->maxLength_, 4);

    // Enter with zeros sends nothing; a sum too large is refused before the rules; "2" gold leaves.
    player().bag.money = 5000000;
    typeMoney("0", "0", "0");
    keyUpTo(*trade, PcTradePanel::KEY_ENTER);
    EXPECT_TRUE(takeSent().empty());
    typeMoney("2148", "0", "0");
    keyUpTo(*trade, PcTradePanel::KEY_ENTER);
    EXPECT_TRUE(takeSent().empty());
    EXPECT_EQ(takeCalls(), std::vector<std::string>({"notice 600"}));
    typeMoney("2", "0", "0");
    keyUpTo(*trade, PcTradePanel::KEY_ENTER);
    // Source 255, money 2,000,000 at 8, byte 14 is 0 for money.
    EXPECT_EQ(takeSent(), std::vector<std::string>({"2/24 255 0 0 0 0 0 0 0 128 132 30 0 0 0 0 0"}));

    // Once the own money was answered, the money entry stays shut.
    MessageNotifier::instance().setPending(false);
    items().replyWindows().setOwnMoneyOffered(true);
    press(*trade, PcTradePanel::ID_FIRST_MONEY_BUTTON + 1);
    EXPECT_EQ(takeCalls(), std::vector<std::string>({"notice 724"}));
}

}  // namespace
}  // namespace pctradewindow
