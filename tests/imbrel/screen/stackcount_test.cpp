// The amount dialog: typed amounts clamped, prices split into gold, silver and copper (in 64 bits),
// the money units' limits, the shop's reward mode, both confirmations with their requests, a full
// bag, the Enter guard, the dialog going with the inventory and the trade's accepted state.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imbrel/screen/stackcountpanel.h"
#include "systemfixture.h"
#include "vantrel/gui/vgutextbox.h"
#include "vantrel/runtime/vinput.h"

using Vantrel::Event;

namespace {

// Stands in for the game behind the dialog. Its queries answer from plain fields that a test can
// change between steps, and its requests are written to `calls` in the order they arrive.
struct RecordingQuantity : QuantityLinks {
    std::vector<std::string> calls;
    bool inventory = true, trade = false, accepted = false, reward = false, bagFull = false;
    // The price gives a different non-zero figure in each money unit: 1,234,567 copper is 1 gold,
    // 234 silver and 567 copper.
    int32_t shopItem = 500, price = 1234567, wallet = 0;
    // Twenty pieces at 200,000,000 come to 4,000,000,000 copper, more than a signed 32-bit number
    // can hold.
    int32_t stallItem = 600, stallCount = 20, stallPrice = 200'000'000;
    bool inventoryVisible() const override { return inventory; }
    bool tradeShown() const override { return trade; }
    bool tradeAccepted() const override { return accepted; }
    // Cell 7 is the one filled shop cell; any other answers -1, for nothing there.
    int32_t shopItemAt(int cell) const override { return cell == 7 ? shopItem : -1; }
    int shopEntryAt(int cell) const override { return cell == 7 ? 3 : -1; }
    bool shopRewardMode() const override { return reward; }
    // Only cell 9 holds a stall entry. For other cells the three outputs are left untouched, so
    // they may be read only after a true result.
    bool stallEntryAt(int cell, int32_t& id, int32_t& count, int32_t& p) const override {
        if (cell != 9) return false;
        id = stallItem, count = stallCount, p = stallPrice;
        return true;
    }
    // Cell 9 answers 12 here, while the purchase is expected to name entry 11: the dialog sends
    // one less than the grid cell.
    int stallGridCell(int cell) const override { return cell == 9 ? 12 : 0; }
    int32_t money() const override { return wallet; }
    bool itemKnown(int32_t id) const override { return id == 500 || id == 600; }
    int32_t itemPrice(int32_t) const override { return price; }
    // The place is filled in even when the bag is full, so the return value alone tells whether it
    // may be used. Slot 4, row 1, column 2 show up as "4 1 2" in the recorded purchases.
    bool findBagPlace(int32_t, int32_t, int& slot, int& row, int& column) const override {
        slot = 4, row = 1, column = 2;
        return !bagFull;
    }
    // The shop's 77 and the selected player's 88 differ, so a recorded purchase shows which seller
    // it went to.
    int32_t currentNpcId() const override { return 77; }
    int32_t selectedPlayerId() const override { return 88; }
    void requestBuy(int32_t npc, int entry, int slot, int row, int column, int32_t count) override {
        calls.push_back("buy " + std::to_string(npc) + " " + std::to_string(entry) + " " +
                        std::to_string(slot) + " " + std::to_string(row) + " " + std::to_string(column) +
                        " " + std::to_string(count));
    }
    void requestStallBuy(int32_t seller, int entry, int slot, int row, int column, int32_t count) override {
        calls.push_back("stall buy " + std::to_string(seller) + " " + std::to_string(entry) + " " +
                        std::to_string(slot) + " " + std::to_string(row) + " " + std::to_string(column) +
                        " " + std::to_string(count));
    }
    void requestDropMoney(int32_t copper) override {
        calls.push_back("drop money " + std::to_string(copper));
    }
    void requestTradeMoney(int32_t copper) override {
        calls.push_back("trade money " + std::to_string(copper));
    }
    // Recording the guard among the requests lets the tests check that it is set after the
    // request, and with the time from now().
    void setEnterGuard(uint32_t now) override { calls.push_back("guard " + std::to_string(now)); }
    uint32_t now() const override { return 4242; }
    std::vector<std::string> take() {
        std::vector<std::string> c;
        c.swap(calls);
        return c;
    }
};

class StackCountTest : public systemtest::SystemWindowTest {
protected:
    void SetUp() override {
        SystemWindowTest::SetUp();
        // The links are in place before the panel is built and are removed before `quantity` is
        // destroyed.
        QuantityLinks::install(&quantity);
        panel = place(new StackCountPanel(GamePanel::uiAtlas(2)));
        panel->setVisible(false);
    }
    void TearDown() override {
        QuantityLinks::install(nullptr);
        // The text entry is shared by all tests, so it is switched off here and does not reach the
        // next one still enabled.
        Vantrel::ImeInput::instance().setEnabled(false);
        SystemWindowTest::TearDown();
    }
    // What the player typed, then any key's release.
    bool type(const char* text) {
        // The text is put straight into the box, and the key release then makes the dialog read
        // it. The '0' of that release is never added: type("7") gives 7.
        panel->amountBox()->setText(text);
        Event up(0, Vantrel::EVENT_KEY_UP, '0', '0', 0);
        return panel->onEvent(&up);
    }
    // Sends a release without a press. The dialog acts on releases, so this is enough for Enter
    // and Escape and leaves the box's text alone.
    bool key(int code) {
        Event up(0, Vantrel::EVENT_KEY_UP, code, code, 0);
        return panel->onEvent(&up);
    }
    bool click(int id) { return clickOn(*panel->findChild(id)); }

    RecordingQuantity quantity;
    StackCountPanel* panel = nullptr;
};

TEST_F(StackCountTest, TypedAmountsAreClampedAndWrittenBack) {
    panel->openCount(StackCountPanel::SOURCE_SHOP, 7);
    ASSERT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->maximum(), 20);
    EXPECT_EQ(Vantrel::ImeInput::instance().getTextbox(), panel->amountBox());
    // Zero, negative, empty and unreadable text become 1, and anything above the maximum becomes
    // 20. "3x" counts as 3, from its leading digits.
    const struct {
        const char* typed;
        int amount;
    } cases[] = {{"0", 1},   {"-3", 1},  {"ab", 1},    {"", 1},  {"7", 7},
                 {"20", 20}, {"21", 20}, {"9999", 20}, {"3x", 3}};
    for (const auto& c : cases) {
        EXPECT_TRUE(type(c.typed)) << c.typed;
        EXPECT_EQ(panel->amount(), c.amount) << c.typed;
        // The clamped amount must be written to both the box and the text entry, since later keys
        // edit the entry's text.
        EXPECT_EQ(panel->amountBox()->getText(), std::to_string(c.amount)) << c.typed;
        EXPECT_STREQ(Vantrel::ImeInput::instance().getText(), std::to_string(c.amount).c_str()) << c.typed;
    }
    // 3 x 1,234,567 copper.
    type("3");
    // The total is 3,703,701 copper. One gold is 1,000,000 copper and one silver 1,000, which
    // leaves 703 silver and 701 copper.
    EXPECT_EQ(panel->gold(), 3);
    EXPECT_EQ(panel->silver(), 703);
    EXPECT_EQ(panel->copper(), 701);
    EXPECT_EQ(panel->moneyLabel()->getText(), systemtest::cp949("금 : 3 은 : 703 동 : 701"));
    EXPECT_EQ(panel->captionLabel()->getText(), systemtest::cp949("수량"));
}

TEST_F(StackCountTest, AStallPriceTimesItsCountDoesNotWrap) {
    panel->openCount(StackCountPanel::SOURCE_STALL, 9);
    ASSERT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->maximum(), 20);
    type("20");
    // 4,000,000,000 copper divided by 1,000,000 is 4000 gold with nothing over; a total wrapped to
    // 32 signed bits would be negative.
    EXPECT_EQ(panel->gold(), 4000);
    EXPECT_EQ(panel->silver(), 0);
    EXPECT_EQ(panel->copper(), 0);
    EXPECT_TRUE(key(Vantrel::KEY_ENTER));
    EXPECT_EQ(quantity.take(), (std::vector<std::string>{"stall buy 88 11 4 1 2 20", "guard 4242"}));
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(Vantrel::ImeInput::instance().getTextbox(), nullptr);
    EXPECT_EQ(services.take(), std::vector<std::string>{"sound 862020102"});
}

TEST_F(StackCountTest, MoneyUnitsHaveTheirLimitsAndSilverFiveSendsFiveThousandCopper) {
    // This wallet is worth 2000 gold, the limit for that unit. Silver and copper stop at 999,
    // because 1000 of either makes one of the next unit.
    quantity.wallet = 2'000'000'000;
    const struct { int unit, maximum; } limits[] = {{0, 2000}, {1, 999}, {2, 999}};
    for (const auto& l : limits) {
        panel->openMoney(l.unit);
        EXPECT_EQ(panel->maximum(), l.maximum) << l.unit;
        EXPECT_TRUE(panel->moneyMode());
    }
    // With less than 999 the wallet itself is the limit: 450 copper allows 450 copper but no
    // silver, since 450 / 1000 is 0.
    quantity.wallet = 450;
    panel->openMoney(StackCountPanel::UNIT_COPPER);
    EXPECT_EQ(panel->maximum(), 450);
    panel->openMoney(StackCountPanel::UNIT_SILVER);
    EXPECT_EQ(panel->maximum(), 0);
    quantity.wallet = 2'000'000'000;
    panel->openMoney(StackCountPanel::UNIT_SILVER);
    EXPECT_EQ(panel->captionLabel()->getText(), systemtest::cp949("금액"));
    type("5");
    EXPECT_EQ(panel->getTotal(), 5000);
    EXPECT_TRUE(click(StackCountPanel::ID_OK));
    // No trade is shown yet, so the confirmed 5 silver leave as 5000 copper dropped on the ground.
    EXPECT_EQ(quantity.take(), (std::vector<std::string>{"drop money 5000", "guard 4242"}));
    EXPECT_FALSE(panel->isVisible());
    // With the player trade shown the money goes into the trade.
    quantity.trade = true;
    panel->openMoney(StackCountPanel::UNIT_GOLD);
    type("2");
    EXPECT_TRUE(key(Vantrel::KEY_ENTER));
    // Two gold go out as 2,000,000 copper; requests count in copper whichever unit was typed.
    EXPECT_EQ(quantity.take(), (std::vector<std::string>{"trade money 2000000", "guard 4242"}));
}

TEST_F(StackCountTest, ShopBuysNeedABagPlaceAndRewardsAreOneAtATime) {
    // In reward mode the maximum falls from 20 to 1.
    quantity.reward = true;
    panel->openCount(StackCountPanel::SOURCE_SHOP, 7);
    EXPECT_EQ(panel->maximum(), 1);
    quantity.reward = false;
    panel->openCount(StackCountPanel::SOURCE_SHOP, 7);
    type("5");
    // With no bag place the click still counts as handled, but the dialog stays open, notice 601
    // is shown, and neither a request nor the Enter guard is recorded.
    quantity.bagFull = true;
    EXPECT_TRUE(click(StackCountPanel::ID_OK));
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(quantity.take().empty());
    EXPECT_EQ(services.take(), (std::vector<std::string>{"sound 862020102", "notice 601"}));
    // The amount survives the refusal, so a second OK buys the same 5 without retyping.
    quantity.bagFull = false;
    EXPECT_TRUE(click(StackCountPanel::ID_OK));
    EXPECT_EQ(quantity.take(), (std::vector<std::string>{"buy 77 3 4 1 2 5", "guard 4242"}));
    EXPECT_FALSE(panel->isVisible());
}

TEST_F(StackCountTest, AnEntryThatCannotOpenGivesTheTextEntryBack) {
    // Neither cell holds a shop item, so the dialog must stay hidden and leave the text entry
    // disabled with no box attached.
    for (int slot : {-1, 8}) {
        panel->openCount(StackCountPanel::SOURCE_SHOP, slot);
        EXPECT_FALSE(panel->isVisible()) << slot;
        EXPECT_EQ(Vantrel::ImeInput::instance().getTextbox(), nullptr) << slot;
        EXPECT_FALSE(Vantrel::ImeInput::instance().isEnabled()) << slot;
    }
    // The stall entry itself is found in cell 9, but itemKnown refuses its id.
    quantity.stallItem = 12345;  // not in the item table
    panel->openCount(StackCountPanel::SOURCE_STALL, 9);
    EXPECT_FALSE(panel->isVisible());
}

TEST_F(StackCountTest, TheDialogGoesWithTheInventoryAndAnAcceptedTradeRefusesAllButCancel) {
    panel->openCount(StackCountPanel::SOURCE_SHOP, 7);
    quantity.inventory = false;
    EXPECT_TRUE(type("4"));  // hidden first, the key still handled
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(panel->amount(), 4);

    // The inventory is shown again, so the refusals that follow come from the accepted trade
    // alone.
    quantity.inventory = true;
    quantity.trade = quantity.accepted = true;
    panel->openCount(StackCountPanel::SOURCE_SHOP, 7);
    EXPECT_FALSE(type("4"));
    EXPECT_FALSE(
        route(Vantrel::EVENT_MOUSE_MOVE, panel->getPosition().x + 10, panel->getPosition().y + 10, 0));
    EXPECT_FALSE(click(StackCountPanel::ID_OK));
    // One popup for each of the three refused inputs: the key release, the mouse move over the
    // panel and the click on OK.
    EXPECT_EQ(services.take(),
              (std::vector<std::string>{"popup notice 707", "popup notice 707", "popup notice 707"}));
    EXPECT_TRUE(quantity.take().empty());
    // Cancel still closes the dialog, and without a sound or a notice.
    EXPECT_TRUE(click(StackCountPanel::ID_CANCEL));
    EXPECT_FALSE(panel->isVisible());
    EXPECT_TRUE(services.take().empty());
}

TEST_F(StackCountTest, EscapeClosesWithTheSoundAndGivesTheEntryBack) {
    panel->openMoney(StackCountPanel::UNIT_GOLD);
    // 27 is the character code of Escape. It closes the dialog without sending a request or
    // setting the Enter guard.
    EXPECT_TRUE(key(27));
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(Vantrel::ImeInput::instance().getTextbox(), nullptr);
    EXPECT_EQ(services.take(), std::vector<std::string>{"sound 862020102"});
    EXPECT_TRUE(quantity.take().empty());
}

// Keys through the text entry as the player gives them: each one's press edits the box, its release
// reaches the dialog. "\b" is Backspace.
TEST_F(StackCountTest, KeysTypedOverTheAmountShownOnOpeningReplaceIt) {
    // A 1 put there by the dialog gives way to the next digit, while a typed 1 stays. So "15" is
    // 15, but in "09" the 0 is clamped to 1 and the 9 then replaces it, giving 9. "\b7" is 7
    // rather than 17, and "25" is cut to the maximum of 20.
    const struct {
        const char* keys;
        int amount;
        const char* shown;
    } cases[] = {{"2", 2, "2"}, {"15", 15, "15"}, {"1", 1, "1"},    {"\b", 1, "1"},     {"\b7", 7, "7"},
                 {"0", 1, "1"}, {"09", 9, "9"},   {"25", 20, "20"}, {"2\b\b3", 3, "3"}, {"", 1, "1"}};
    Vantrel::ImeInput& ime = Vantrel::ImeInput::instance();
    for (const auto& c : cases) {
        panel->openCount(StackCountPanel::SOURCE_SHOP, 7);
        for (const char* k = c.keys; *k != '\0'; ++k) {
            const int code = *k == '\b' ? static_cast<int>(Vantrel::KEY_BACKSPACE) : *k;
            // The press must come before the release: it edits the box through the text entry, and
            // the dialog reads and clamps the result when the key comes up.
            ime.keyDown(code, code, 0);
            EXPECT_TRUE(key(code)) << c.keys;
        }
        EXPECT_EQ(panel->amount(), c.amount) << c.keys;
        EXPECT_EQ(panel->amountBox()->getText(), c.shown) << c.keys;
    }
    // Three keys into the copper entry: the three digits, nothing before them.
    quantity.wallet = 5000;
    // A wallet of 5000 leaves the unit's own limit of 999 in force, so the typed amount just fits.
    panel->openMoney(StackCountPanel::UNIT_COPPER);
    for (char k : std::string("999")) {
        ime.keyDown(k, k, 0);
        key(k);
    }
    EXPECT_TRUE(key(Vantrel::KEY_ENTER));
    EXPECT_EQ(quantity.take(), (std::vector<std::string>{"drop money 999", "guard 4242"}));
    // A shop purchase of the amount typed.
    panel->openCount(StackCountPanel::SOURCE_SHOP, 7);
    ime.keyDown('2', '2', 0);
    key('2');
    EXPECT_TRUE(key(Vantrel::KEY_ENTER));
    // The count is 2; had the 1 shown on opening stayed in front, it would be 12, which the
    // maximum of 20 would let through.
    EXPECT_EQ(quantity.take(), (std::vector<std::string>{"buy 77 3 4 1 2 2", "guard 4242"}));
}

}  // namespace
