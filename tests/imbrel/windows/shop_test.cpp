// The NPC shop: goods on their tabs, each at its own place per tab; the tab it opens on; the chat
// box's cutting, scrolling and thumb; taking goods, selling, the reward prompt and the shop's opening.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "companionfixture.h"
#include "imbrel/character/tooltipline.h"
#include "imbrel/data/npc.h"
#include "imbrel/screen/stackcountpanel.h"
#include "imbrel/session/chatlinks.h"
#include "imbrel/windows/chatbox.h"
#include "imbrel/windows/descriptor.h"
#include "imbrel/windows/npcmenus.h"
#include "imbrel/windows/tradepanel.h"

namespace shopwindow {
namespace {

using windowtest::Bytes;

// HAT is the odd one out: SetUp loads it as a plain item with no tabs set, so it serves as the
// player's own thing to sell and no test puts it on the shelves.
constexpr int32_t EVERYONE = 3001, TABS_2_4 = 3002, BIG_TAB_4 = 3003, POTION = 3004, HAT = 3005,
                  PRICED = 3006;
// 21 is the class that ties the seller to its record in the NPC table; 7001 is the actor, which
// goes out in the sale message.
constexpr int32_t SHOP_NPC = 21, NPC_ACTOR = 7001;

// An item sold on the tabs whose class flags are set (bytes 822 + tab).
Bytes good(int32_t id, std::initializer_list<int> tabs, uint8_t width = 1, uint8_t height = 1,
           bool stackable = false) {
    Bytes b = windowtest::item(id, 14, width, height, 0, stackable);
    // The five flags are cleared first, so the tabs listed are the ones set whatever
    // windowtest::item wrote there.
    for (int t = 0; t < 5; ++t) windowtest::put8(b, 822 + static_cast<size_t>(t), 0);
    for (int t : tabs) windowtest::put8(b, 822 + static_cast<size_t>(t), 1);
    return b;
}

// A good of every tab that costs `price` copper.
Bytes priced(int32_t id, int32_t price) {
    Bytes b = good(id, {0, 1, 2, 3, 4});
    windowtest::put32(b, 800, price);
    return b;
}

// Entries differ in nothing but the id, so the different places a test finds come from fillShop
// laying the goods out, not from the entry.
ItemSlot entry(int32_t id) {
    return ItemSlot{{0, 0}, 0, 0, id, 1};
}

// Loads a small item table and borrows the screen's shop panel. Tests stock it through fill, then
// read it back by entry index, by cell or by tab.
class ShopTest : public windowtest::CompanionTest {
protected:
    // The base set-up runs first because it makes the screen. The item table is loaded before a
    // test fills the shop, since a good the table lacks gets no place. A failed ASSERT here keeps
    // the test body from running with a null shop.
    void SetUp() override {
        CompanionTest::SetUp();
        loadTables({good(EVERYONE, {0, 1, 2, 3, 4}), good(TABS_2_4, {2, 4}), good(BIG_TAB_4, {4}, 2, 2),
                    good(POTION, {1, 3}, 1, 1, true), windowtest::item(HAT, 0, 1, 1, 0),
                    priced(PRICED, 5000)});
        shop = screen.tradePanel();
        ASSERT_NE(shop, nullptr);
        ASSERT_FALSE(screen.isPlaceholder(InGameWindow::TRADE));
    }
    // The order of the ids gives the entry index used by placeOn, entryAt and the held item's
    // slot: fill({A, B}) makes A entry 0 and B entry 1. The vector ends with this call, so the
    // pointer handed over is good only during fillShop.
    void fill(std::initializer_list<int32_t> ids) {
        std::vector<ItemSlot> goods;
        for (int32_t id : ids) goods.push_back(entry(id));
        shop->fillShop(goods.data(), static_cast<int>(goods.size()));
    }
    TradePanel* shop = nullptr;
};

TEST_F(ShopTest, AGoodOnTwoTabsHasItsOwnPlaceOnEach) {
    // The 2 x 2 good takes tab 4's first cells: the good of tabs 2 and 4 lies at (0, 0) on tab 2 and
    // at (0, 2) on tab 4.
    fill({BIG_TAB_4, TABS_2_4});
    // Starting at -1 keeps an unwritten result from passing as the first cell: -1 * 8 - 1 is -9,
    // not 0.
    int row = -1, column = -1;
    ASSERT_TRUE(shop->placeOn(1, 2, row, column));
    EXPECT_EQ(row * 8 + column, 0);
    ASSERT_TRUE(shop->placeOn(1, 4, row, column));
    EXPECT_EQ(row * 8 + column, 2);
    // Entry 1 has no flag for tab 1, so it has no place there and placeOn says so by returning
    // false.
    EXPECT_FALSE(shop->placeOn(1, 1, row, column));

    shop->selectTab(2);
    EXPECT_TRUE(shop->hasCellModel(0));
    EXPECT_FALSE(shop->hasCellModel(2)) << "its tab-4 place drawn on tab 2";
    EXPECT_EQ(shop->entryAt(0), 1);
    shop->selectTab(4);
    EXPECT_TRUE(shop->hasCellModel(0));
    EXPECT_TRUE(shop->hasCellModel(2));
    // Cell 9 is row 1, column 1, the far corner of the 2 x 2 good that covers cells 0, 1, 8 and 9.
    // A covered cell answers with the good's entry, not just its first cell.
    EXPECT_EQ(shop->entryAt(9), 0);
    EXPECT_EQ(shop->entryAt(2), 1);
    // Neither good is sold on tab 1, so switching to it must also clear the models tab 4 had
    // drawn.
    shop->selectTab(1);
    for (int cell = 0; cell < TradePanel::CELLS; ++cell) EXPECT_FALSE(shop->hasCellModel(cell)) << cell;
}

TEST_F(ShopTest, TheShopOpensOnTabZeroForEveryonesGoodsElseOnTheClassTab) {
    struct Case {
        bool everyone;
        int16_t characterClass;
        int tab;
    };
    // Class 3 opens on tab 0 while a good for everyone is on sale and on tab 3 otherwise. Classes
    // 7 and -1 have no tab among the five and fall back to 0.
    for (const Case& c :
         {Case{true, 3, 0}, Case{false, 3, 3}, Case{false, 1, 1}, Case{false, 7, 0}, Case{false, -1, 0}}) {
        SCOPED_TRACE(std::to_string(c.characterClass) + (c.everyone ? " with goods for all" : ""));
        player().info.setCharacterClass(c.characterClass);
        if (c.everyone)
            fill({TABS_2_4, EVERYONE});
        else
            fill({TABS_2_4, POTION});
        // No case expects tab 2, so the tab read after the opening can't be one left over from
        // before it.
        shop->selectTab(2);
        slideIn(*shop);
        EXPECT_EQ(shop->tab(), c.tab);
        EXPECT_EQ(items().services().shopTab(), c.tab);
        shop->close();
        // The shop stays visible while it closes, so frames are drawn until it is gone, 40 at
        // most. The next case then opens it from hidden again.
        for (int frame = 0; frame < 40 && shop->isVisible(); ++frame) shop->draw();
        ASSERT_FALSE(shop->isVisible());
    }
}

TEST_F(ShopTest, LongChatLinesAreCutAtACharacterBoundary) {
    const std::string wide = "\xB0\xA1";  // one two-byte character
    auto repeat = [](const std::string& s, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += s;
        return out;
    };
    struct Case {
        std::string text;
        std::vector<size_t> pieces;  // oldest first
    };
    // A text of up to 42 bytes stays whole; a longer one loses 40 bytes at a time. With the
    // leading "a", byte 40 falls inside a two-byte character, so that piece takes 41 bytes and
    // leaves 29 of the 70. In the last case 99 bytes leave 59, still too long, then 19.
    const Case cases[] = {
        {repeat(wide, 35), {40, 30}}, {"a" + repeat(wide, 34) + "b", {41, 29}}, {repeat("x", 42), {42}},
        {repeat("x", 43), {40, 3}},   {repeat(wide, 49) + "y", {40, 40, 19}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.size());
        // A new panel for each case, so the line count is that of this text alone.
        TradePanel fresh;
        fresh.addChatLine(c.text, 0, 0xFF00FF00u);
        ASSERT_EQ(fresh.chat().lineCount(), static_cast<int>(c.pieces.size()));
        std::string joined;
        for (size_t i = 0; i < c.pieces.size(); ++i) {
            const ChatBox::Line& line = fresh.chat().line(static_cast<int>(c.pieces.size() - 1 - i));
            EXPECT_EQ(line.text.size(), c.pieces[i]);
            EXPECT_EQ(line.colour, 0xFF00FF00u);
            joined += line.text;
        }
        EXPECT_EQ(joined, c.text);
    }
}

TEST_F(ShopTest, TheChatBoxScrollsOverFortyLinesWithItsThumb) {
    for (int i = 1; i <= 45; ++i) shop->addChatLine("line " + std::to_string(i), 0, 0xFFFFFFFFu);
    EXPECT_EQ(shop->chat().lineCount(), 40);
    // Newest at the bottom.
    EXPECT_EQ(shop->chat().rowText(0), "line 45");
    EXPECT_EQ(shop->chat().rowText(5), "line 40");
    EXPECT_EQ(shop->chat().thumb(), 67);
    slideIn(*shop);
    const struct {
        int presses;
        int scroll, thumb;
        const char* top;
        const char* bottom;
    } steps[] = {{17, 17, 34, "line 23", "line 28"},
                 {17, 34, 0, "line 6", "line 11"},
                 {5, 34, 0, "line 6", "line 11"}};
    for (const auto& step : steps) {
        for (int i = 0; i < step.presses; ++i) press(*shop, TradePanel::ID_SCROLL_UP);
        EXPECT_EQ(shop->chat().scroll(), step.scroll);
        EXPECT_EQ(shop->chat().thumb(), step.thumb);
        EXPECT_EQ(shop->chat().rowText(5), step.top);
        EXPECT_EQ(shop->chat().rowText(0), step.bottom);
    }
    // Forty presses are more than the 34 needed, so this also checks the stop at the newest line.
    for (int i = 0; i < 40; ++i) press(*shop, TradePanel::ID_SCROLL_DOWN);
    EXPECT_EQ(shop->chat().scroll(), 0);
    EXPECT_EQ(shop->chat().thumb(), 67);

    // A drag with the left button held over the track: thumb 20 px down, scroll 34 - 20 x 34 / 67.
    const Vantrel::GUPoint at = shop->getAbsolutePosition();
    Vantrel::MouseState& mouse = Vantrel::MouseState::instance();
    mouse.move(at.x + 297, at.y + 600);
    mouse.button(1, true, at.x + 297, at.y + 600, clock.now);
    // The track starts at y 553 in the panel, and the thumb button sits at 553 plus the thumb's
    // offset, hence 573 below. In whole numbers 20 * 34 / 67 is 10, which leaves scroll 24.
    sendTo(*shop, Vantrel::EVENT_MOUSE_MOVE, {at.x + 297, at.y + 553 + 20}, 0);
    EXPECT_EQ(shop->chat().thumb(), 20);
    EXPECT_EQ(shop->chat().scroll(), 24);
    EXPECT_EQ(shop->thumbButton()->getPosition().y, 573);
    // Past the track's end the thumb stops at 67, the newest lines.
    sendTo(*shop, Vantrel::EVENT_MOUSE_MOVE, {at.x + 297, at.y + 628}, 0);
    EXPECT_EQ(shop->chat().thumb(), 67);
    EXPECT_EQ(shop->chat().scroll(), 0);
    mouse.button(1, false, at.x + 297, at.y + 628, clock.now);
    // Without the button the track is no drag.
    sendTo(*shop, Vantrel::EVENT_MOUSE_MOVE, {at.x + 297, at.y + 560}, 0);
    // Had this move counted as a drag, the thumb would be at 560 - 553 = 7.
    EXPECT_EQ(shop->chat().thumb(), 67);
}

// Each row is drawn in the colour of the line it shows, and the colour moves with the line as the
// box scrolls.
TEST_F(ShopTest, EachChatRowTakesTheColourOfItsLine) {
    const uint32_t colours[] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFF00u,
                                0xFF00FFFFu, 0xFFFF00FFu, 0xFF808080u};
    for (int i = 0; i < 7; ++i) shop->addChatLine("line " + std::to_string(i + 1), 0, colours[i]);
    slideIn(*shop);
    const struct {
        int scroll;
        const char* bottom;
        uint32_t bottomColour, topColour;  // rows 0 and 5
    } steps[] = {{0, "line 7", 0xFF808080u, 0xFF00FF00u}, {1, "line 6", 0xFFFF00FFu, 0xFFFF0000u}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.scroll);
        while (shop->chat().scroll() < step.scroll) press(*shop, TradePanel::ID_SCROLL_UP);
        ASSERT_EQ(shop->chat().scroll(), step.scroll);
        EXPECT_EQ(shop->chat().rowText(0), step.bottom);
        EXPECT_EQ(shop->chat().rowColour(0), step.bottomColour);
        EXPECT_EQ(shop->chat().rowColour(5), step.topColour);
    }
}

TEST_F(ShopTest, ASingleGoodRidesOnTheMouseAndAStackOpensTheQuantityEntry) {
    fill({EVERYONE, POTION});
    player().info.setCharacterClass(1);
    openInventory();
    slideIn(*shop);
    shop->selectTab(1);
    // Cell 0 of tab 1 belongs to the potion, though the good for everyone comes first in the fill
    // and has that tab's flag set too.
    ASSERT_EQ(shop->entryAt(0), 1);
    StackCountPanel* quantity = screen.stackCountPanel();
    press(*shop, TradePanel::ID_FIRST_CELL);
    EXPECT_TRUE(quantity->isVisible());
    // Nothing is lifted until a count has been given; the press on a stack just opens the entry.
    EXPECT_FALSE(items().isHoldingItem());
    quantity->hide();

    shop->selectTab(0);
    press(*shop, TradePanel::ID_FIRST_CELL);
    EXPECT_EQ(items().heldItem().itemId, EVERYONE);
    EXPECT_TRUE(items().liftedFromShop());
    // A good lifted from the shop carries its entry index as the slot, here 0 for the first one
    // filled.
    EXPECT_EQ(items().heldItem().slot, 0);
    // Bought by a drop on the bag: 2/19 with the entry, the bag slot and place, count 1.
    click(ItemPanel::CELLS - 1);
    const std::vector<std::string> sent = takeSent();
    ASSERT_EQ(sent.size(), 1u);
    // rfind with position 0 matches at the start alone, so this checks the message's number and
    // not its contents.
    EXPECT_EQ(sent[0].rfind("2/19 ", 0), 0u) << sent[0];
    // The shop's own cell puts a taken good back.
    MessageNotifier::instance().setPending(false);
    items().holdShopItem({0, 0, 0, 0}, EVERYONE, 1, 0, true);
    press(*shop, TradePanel::ID_FIRST_CELL);
    EXPECT_FALSE(items().isHoldingItem());
    EXPECT_TRUE(takeSent().empty());
}

TEST_F(ShopTest, BagItemsAreSoldAndEquipmentIsRefused) {
    fill({EVERYONE});
    // The sale message names this actor low byte first: 89 + 27 * 256 = 7001.
    items().openNpc(CharInfo{}, 1, NPC_ACTOR);
    openInventory();
    slideIn(*shop);
    // The bag slot is 3 while the hat lies in cell 5, so the 3 in the message can be told from the
    // cell that was clicked.
    putInBag(3, HAT, 1, 0, 5);
    click(5);
    ASSERT_EQ(inventory->heldFrom(), ItemPanel::HELD_BAG);
    // Cell 30 holds no good, as the shop's one item is 1 x 1: a sale needs no particular cell to
    // drop on.
    sendTo(*shop, Vantrel::EVENT_MOUSE_UP, centreIn(*shop, TradePanel::ID_FIRST_CELL + 30), 1);
    // 2/20: the NPC actor 7001, source 1, slot 3, count 1.
    EXPECT_EQ(takeSent(), std::vector<std::string>({"2/20 89 27 0 0 1 3 0 0 1 0 0 0"}));
    // No answer to the sale arrives in the test, so the hat and the pending mark are put back by
    // hand before the second attempt.
    inventory->returnHeldItem(1);
    MessageNotifier::instance().setPending(false);

    wear(0, HAT);
    click(ItemPanel::ID_FIRST_PART);
    ASSERT_EQ(inventory->heldFrom(), ItemPanel::HELD_PART);
    // Empties the recorded calls, so the notice checked below can only come from the drop.
    takeCalls();
    sendTo(*shop, Vantrel::EVENT_MOUSE_UP, centreIn(*shop, TradePanel::ID_FIRST_CELL + 30), 1);
    EXPECT_TRUE(takeSent().empty());
    EXPECT_EQ(takeCalls(), std::vector<std::string>({"notice 723"}));
}

TEST_F(ShopTest, RewardModeCountsTheChoicesLeftAndClosingEndsIt) {
    shop->setRewardMode(true, 2);
    EXPECT_TRUE(items().services().shopRewardMode());
    EXPECT_EQ(shop->prompt(), "2" + tooltipText(" 개의 아이템을 선택하세요"));
    // Closing must drop the mode as well as the prompt, or the next ordinary opening would still
    // be choosing rewards.
    shop->setOpen(false);
    EXPECT_FALSE(shop->isRewardMode());
    EXPECT_EQ(shop->prompt(), "");
}

// A good on sale names its price; the same good chosen as a quest's reward costs nothing and names
// none.
TEST_F(ShopTest, AGoodChosenAsARewardNamesNoPrice) {
    Descriptor* tip = shop->tooltip();
    ASSERT_NE(tip, nullptr);
    // Reads the tooltip's rows as they stand at the call, so it is called again after each
    // showItem.
    auto rows = [tip] {
        std::vector<std::string> texts;
        for (int i = 0; i < tip->lineCount(); ++i) texts.push_back(tip->row(i)->getText());
        return texts;
    };
    // 5000 copper is written as 0 gold, 5 silver and 0 copper, a silver being 1000 copper.
    const std::string price = tooltipText("가격 : 금: 0 은: 5 동: 0");
    tip->showItem(Descriptor::SHOP, PRICED, 0, {300, 200});
    const std::vector<std::string> sold = rows();
    ASSERT_FALSE(sold.empty());
    EXPECT_EQ(sold.back(), price);
    shop->setRewardMode(true, 2);
    tip->showItem(Descriptor::SHOP, PRICED, 0, {300, 200});
    EXPECT_EQ(rows(), std::vector<std::string>(sold.begin(), sold.end() - 1)) << "all but the price";
    // With the mode off the price must come back, which shows the reward rows were not kept for
    // the item.
    shop->setRewardMode(false, 0);
    tip->showItem(Descriptor::SHOP, PRICED, 0, {300, 200});
    EXPECT_EQ(rows(), sold);
}

TEST_F(ShopTest, OpeningTheShopFillsItFromTheNpcAndClosesTheWindowsAroundIt) {
    Bytes npc(NpcData::RECORD_SIZE, 0);
    windowtest::put16(npc, 0, SHOP_NPC);
    // Goods at the front, one the table lacks.
    const int32_t goods[] = {TABS_2_4, 9999, POTION};
    for (size_t i = 0; i < 3; ++i)
        windowtest::put32(npc, NpcData::GOODS + NpcData::GOODS_SIZE * i + 4, goods[i]);
    addEntry("test/npcs", npc);
    // The NPC table outlives a test, so it is emptied before loading and again at the end.
    clearNpcTable();
    ASSERT_TRUE(loadNpcTable("test/npcs"));
    CharInfo seller;
    // The seller's class matches the id at the start of the record, which is how the opening finds
    // the goods.
    RecordBytes::putI32(seller.data(), CharInfo::CLASS, SHOP_NPC);
    items().openNpc(seller, 1, NPC_ACTOR);
    // The NPC panel is shown first so that the opening has it to hide; takeCalls then drops what
    // the set-up recorded.
    screen.npcPanel()->setVisible(true);
    takeCalls();

    NpcMenuLinks::current().openShop();
    EXPECT_TRUE(shop->isOpen());
    EXPECT_TRUE(inventory->isOpen());
    EXPECT_EQ(shop->shopItemId(0), TABS_2_4);
    // The unknown good leaves a gap at its index instead of moving the later ones up, so the
    // potion stays at 2.
    EXPECT_EQ(shop->shopItemId(1), 0) << "a good the item table lacks";
    EXPECT_EQ(shop->shopItemId(2), POTION);
    // Each expected call is looked up by itself, so neither their order nor further calls matter.
    const std::vector<std::string> calls = takeCalls();
    for (const char* closed :
         {"close questPanel_", "close partyPanel_", "close statusPanel_", "close skillPanel_",
          "close emoticonPanel_", "hide npcPanel_", "hide friendPanel_"})
        EXPECT_NE(std::find(calls.begin(), calls.end(), closed), calls.end()) << closed;
    EXPECT_TRUE(ChatWindowsLink::current().shopOpen());
    clearNpcTable();
}

}  // namespace
}  // namespace shopwindow
