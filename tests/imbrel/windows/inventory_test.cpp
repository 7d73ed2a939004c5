// The inventory window itself: counts and places off the page, pages and the held item's cell, Esc's
// order, the pair selectors, the tabs' pictures, the money captions, the slide, the held model and the
// preview's states.
#include <gtest/gtest.h>

#include <cmath>

#include "imbrel/character/itemmodel.h"
#include "imbrel/data/extraitem.h"
#include "inventoryfixture.h"
#include "platform/gfx/pgfxdevice.h"
#include "platform/gfx/pgfxtypes.h"
#include "vantrel/gui/vgucontrols.h"
#include "vantrel/gui/vgudraw.h"
#include "vantrel/runtime/vgdevice.h"

namespace inventorywindow {
namespace {

using windowtest::Bytes;

constexpr int32_t STACK = 2001, POTION = 2002, SWORD = 2003, RING = 2004, TALL = 2005, MATERIAL = 2006;
constexpr int32_t CAP = 2007, SHARD = 2008, STAFF = 2009, BOOK = 2010, LOOSE = 2011;
constexpr float PI = 3.14159265f;

class InventoryWindowTest : public windowtest::InventoryTest {
protected:
    void SetUp() override {
        InventoryTest::SetUp();
        loadTables({windowtest::item(STACK, 14, 2, 2, 0, true),
                    windowtest::item(POTION, 14, 1, 1, 1001, true), windowtest::item(SWORD, 7, 1, 3, 1),
                    windowtest::item(RING, 9, 1, 1, 0), windowtest::item(TALL, 14, 1, 2, 0, true),
                    windowtest::item(MATERIAL, 14, 1, 1, 47, true), windowtest::item(CAP, 0, 1, 1, 0),
                    windowtest::item(SHARD, 14, 1, 1, 14), windowtest::item(STAFF, 5, 1, 1, 0),
                    windowtest::item(BOOK, 1, 1, 1, 1002), windowtest::item(LOOSE, 15, 1, 1, 0)},
                   {},
                   {windowtest::extra(POTION, 0, 0, 10), windowtest::extra(MATERIAL, 0, 0, 10),
                    windowtest::extra(SHARD, 0, 0, 10), windowtest::extra(SWORD, 0, 0, 10)});
    }
    bool labelShows(int cell, const std::string& text) const {
        const Vantrel::GULabel* label = inventory->countLabel(cell);
        return label->isVisible() && label->getText() == text;
    }
};

TEST_F(InventoryWindowTest, AStackShowsItsCountInTheLastCellOfItsFootprint) {
    openInventory();
    putInBag(0, STACK, 7, 0, 2);
    putInBag(1, POTION, 3, 3, 7);
    inventory->draw();
    // The 2 x 2 stack at (0, 2): its count in (1, 3), cell 11; the top-left cell shows none.
    EXPECT_TRUE(labelShows(11, "7"));
    EXPECT_FALSE(inventory->countLabel(2)->isVisible());
    EXPECT_TRUE(labelShows(31, "3"));
    // Drawn frame after frame, the counts stand at full alpha: shown anew each frame they stayed at
    // their fade's first, faint step.
    for (int frame = 0; frame < 3; ++frame) inventory->draw();
    EXPECT_EQ(inventory->countLabel(11)->drawColor() >> 24, 0xFFu);
    EXPECT_EQ(inventory->countLabel(31)->drawColor() >> 24, 0xFFu);
    EXPECT_EQ(inventory->cellBackground(2)->getSize().x, 72);
    EXPECT_EQ(inventory->cellBackground(31)->getSize().y, 37);
}

TEST_F(InventoryWindowTest, ACountFollowsItsSlotFromFrameToFrameAndAfterARefresh) {
    openInventory();
    putInBag(1, POTION, 3, 3, 7);
    inventory->draw();
    EXPECT_TRUE(labelShows(31, "3"));
    // A reply that rewrites the count and refreshes nothing.
    player().bag.bag[1].count = 2;
    inventory->draw();
    EXPECT_TRUE(labelShows(31, "2"));
    // A refresh empties every label; the next frame writes the same number again.
    inventory->refreshBag();
    inventory->draw();
    EXPECT_TRUE(labelShows(31, "2"));
    // Taken and put back: the count comes back with the item.
    click(31);
    ASSERT_EQ(items().heldItem().itemId, POTION);
    inventory->draw();
    inventory->returnHeldItem(1);
    inventory->draw();
    EXPECT_TRUE(labelShows(31, "2"));
}

TEST_F(InventoryWindowTest, PlacesOffThePageGetNoModelAndNoLabel) {
    openInventory();
    // Server bytes: column 8 names no cell; a two-cell stack on the page's last row has its count
    // cell on the next page.
    putInBag(0, POTION, 2, 0, 8);
    putInBag(1, TALL, 5, 4, 3);
    inventory->draw();
    for (int cell = 0; cell < ItemPanel::CELLS; ++cell) {
        EXPECT_EQ(inventory->hasCellModel(cell), cell == 35) << cell;
        EXPECT_FALSE(inventory->countLabel(cell)->isVisible()) << cell;
    }
}

TEST_F(InventoryWindowTest, TheHeldItemsCellStaysEmptyAcrossPagesAndReturnsOnlyToItsPage) {
    openInventory();
    putInBag(0, POTION, 1, 0, 0);
    putInBag(1, CAP, 1, 5, 0);
    ASSERT_TRUE(inventory->hasCellModel(0));
    click(0);
    ASSERT_EQ(items().heldItem().itemId, POTION);
    EXPECT_FALSE(inventory->hasCellModel(0));
    EXPECT_EQ(inventory->pickedCell(), 0);
    keyUp('e');
    EXPECT_EQ(inventory->page(), 1);
    EXPECT_TRUE(inventory->hasCellModel(0)) << "page 2 shows its own item";
    keyUp('E');
    keyUp('e');
    EXPECT_EQ(inventory->page(), 0);
    EXPECT_FALSE(inventory->hasCellModel(0)) << "still on the mouse";

    // Page 3 shown: putting the item back draws nothing there and forgets the picked cell.
    click(ItemPanel::ID_FIRST_PAGE + 2);
    EXPECT_EQ(inventory->page(), 2);
    inventory->returnHeldItem(1);
    EXPECT_FALSE(inventory->hasCellModel(0));
    EXPECT_EQ(inventory->pickedCell(), ItemPanel::NO_CELL);
    EXPECT_EQ(items().heldItem().itemId, 0);
    click(ItemPanel::ID_FIRST_PAGE);
    EXPECT_TRUE(inventory->hasCellModel(0));
}

TEST_F(InventoryWindowTest, AnItemReachingIntoTheNextPageIsTakenThereWithoutThatPagesModels) {
    openInventory();
    // Server bytes: a two-cell item on the first page's last row, its lower cell on the second page's
    // first row (cell 3); the second page's own item at its last row (cell 35).
    putInBag(0, TALL, 1, 4, 3);
    putInBag(1, CAP, 1, 9, 3);
    keyUp('e');
    ASSERT_EQ(inventory->page(), 1);
    ASSERT_TRUE(inventory->hasCellModel(35));
    click(3);
    ASSERT_EQ(items().heldItem().itemId, TALL);
    EXPECT_TRUE(inventory->hasCellModel(35)) << "the second page keeps its own item";
    keyUp('e');
    keyUp('e');
    ASSERT_EQ(inventory->page(), 0);
    EXPECT_FALSE(inventory->hasCellModel(35)) << "the item on the mouse is not drawn in its cell";
    inventory->returnHeldItem(1);
    EXPECT_TRUE(inventory->hasCellModel(35));
}

TEST_F(InventoryWindowTest, AnItemReachingPastThePagesLastRowStaysAboveTheMoney) {
    openInventory();
    // Server bytes: a three-high sword at row 3 reaches into the next page; another stands whole at
    // the top. The grid ends at y 608 (418 + 5 x 38); the money captions start at 627.
    putInBag(0, SWORD, 1, 3, 0);
    putInBag(1, SWORD, 1, 0, 1);
    inventory->draw();
    const ItemModel* crossing = inventory->cellModel(24);
    const ItemModel* whole = inventory->cellModel(1);
    ASSERT_NE(crossing, nullptr);
    ASSERT_NE(whole, nullptr);
    EXPECT_FLOAT_EQ(whole->getAxisScale().y, 10.0f);
    EXPECT_FLOAT_EQ(crossing->getAxisScale().x, 10.0f * 2.0f / 3.0f) << "drawn in the two rows it has here";
    EXPECT_FLOAT_EQ(crossing->getAxisScale().y, 10.0f * 2.0f / 3.0f);
    EXPECT_FLOAT_EQ(crossing->getPosition().y, 532.0f);

    const Vantrel::GUComponent* background = inventory->cellBackground(24);
    ASSERT_TRUE(background->isVisible());
    EXPECT_EQ(background->getPosition().y, 535);
    EXPECT_EQ(background->getSize().y, 72) << "two rows' background, ending above the grid's edge";
    EXPECT_EQ(inventory->cellBackground(1)->getSize().y, 105);

    // Through the slide the picture keeps its share.
    inventory->setOpen(false);
    inventory->draw();
    ASSERT_NE(inventory->cellModel(24), nullptr);
    EXPECT_FLOAT_EQ(inventory->cellModel(24)->getAxisScale().y, 10.0f * 2.0f / 3.0f);
}

TEST_F(InventoryWindowTest, EscGoesToTheWindowBesideItThenClosesUnlessAnItemIsHeld) {
    struct Case {
        const char* name;
        bool waiting;
        InGameWindow open;  // ITEM: none beside it
        bool holding;
        std::vector<std::string> calls;
        bool stillOpen;
    } cases[] = {
        {"waiting for revival", true, InGameWindow::KEEP, true, {"notice 812"}, true},
        {"storage beside it", false, InGameWindow::KEEP, true, {"key to keepPanel_"}, true},
        {"shop beside it", false, InGameWindow::TRADE, false, {"key to tradePanel_"}, true},
        {"the stall", false, InGameWindow::STALL_KEEPER, true, {"key to stallKeeperPanel_"}, true},
        {"an item held", false, InGameWindow::ITEM, true, {"notice 401"}, true},
        {"nothing held", false, InGameWindow::ITEM, false, {"sound 862020101"}, false},
    };
    putInBag(0, POTION, 1, 0, 0);
    for (const Case& c : cases) {
        openInventory();
        takeCalls();
        services.waiting = c.waiting;
        inventoryHud.shown.clear();
        if (c.open != InGameWindow::ITEM) inventoryHud.shown[c.open] = true;
        if (c.holding) click(0);
        takeCalls();
        EXPECT_TRUE(keyUp(27)) << c.name;
        EXPECT_EQ(takeCalls(), c.calls) << c.name;
        EXPECT_EQ(inventory->isOpen(), c.stillOpen) << c.name;
        if (items().isHoldingItem()) inventory->returnHeldItem(1);
    }
}

TEST_F(InventoryWindowTest, APairSelectorOtherThanZeroOrOneLeavesThePairEmpty) {
    openInventory();
    wear(7, SWORD);
    inventory->selectPair(ItemPanel::PAIR_7_8, 2);
    EXPECT_EQ(inventory->shownPart(8), -1);
    hover(ItemPanel::ID_FIRST_PART + 8);
    EXPECT_FALSE(inventory->tooltip()->isVisible());
    click(ItemPanel::ID_FIRST_PART + 8);
    EXPECT_FALSE(items().isHoldingItem());

    // T flips the pair back to its first part: the shared button now takes part 7.
    inventory->selectPair(ItemPanel::PAIR_7_8, 1);
    keyUp('t');
    EXPECT_EQ(inventory->selector(ItemPanel::PAIR_7_8), 0);
    EXPECT_EQ(inventory->shownPart(8), 7);
    hover(ItemPanel::ID_FIRST_PART + 8);
    EXPECT_TRUE(inventory->tooltip()->isVisible());
    click(ItemPanel::ID_FIRST_PART + 8);
    EXPECT_EQ(items().heldItem().itemId, SWORD);
    EXPECT_EQ(inventory->heldFrom(), ItemPanel::HELD_PART);
    EXPECT_FALSE(inventory->hasPartModel(7));
}

// Each frame draws the tabs' pictures for the page and the parts shown: the chosen page's tab its
// selected picture, the others their plain one; the shown part of a pair its lit tab.
TEST_F(InventoryWindowTest, TabsDrawThePicturesOfThePageAndPartsShown) {
    openInventory();
    const struct {
        int page;
        Vantrel::GURect tabs[3];
    } pages[] = {
        {0, {{186, 818, 248, 839}, {62, 797, 124, 818}, {124, 797, 186, 818}}},
        {1, {{0, 797, 62, 818}, {248, 818, 310, 839}, {124, 797, 186, 818}}},
        {2, {{0, 797, 62, 818}, {62, 797, 124, 818}, {263, 839, 325, 860}}},
    };
    for (const auto& c : pages) {
        inventory->selectBagPage(c.page);
        for (int tab = 0; tab < 3; ++tab) {
            inventory->pageTab(tab)->draw();
            EXPECT_EQ(inventory->pageTab(tab)->getSourceRect(), c.tabs[tab])
                << "page " << c.page << ", tab " << tab;
        }
    }
    const struct {
        uint8_t selector;
        Vantrel::GURect first, second;
    } pairs[] = {
        {0, {0, 785, 38, 797}, {37, 773, 75, 785}},
        {1, {0, 773, 38, 785}, {37, 785, 75, 797}},
    };
    for (const auto& c : pairs) {
        inventory->selectPair(ItemPanel::PAIR_7_8, c.selector);
        Vantrel::GUButton* first = inventory->partTab(ItemPanel::ID_TAB_7);
        Vantrel::GUButton* second = inventory->partTab(ItemPanel::ID_TAB_8);
        first->draw();
        second->draw();
        EXPECT_EQ(first->getSourceRect(), c.first) << "selector " << int{c.selector};
        EXPECT_EQ(second->getSourceRect(), c.second) << "selector " << int{c.selector};
    }
}

TEST_F(InventoryWindowTest, TheMoneyShowsAsGoldSilverAndCopper) {
    openInventory();
    player().bag.money = 1234567890;
    inventory->draw();
    EXPECT_EQ(inventory->moneyButton(0)->getCaption(), "1234");
    EXPECT_EQ(inventory->moneyButton(1)->getCaption(), "567");
    EXPECT_EQ(inventory->moneyButton(2)->getCaption(), "890");
    player().bag.money = 999;
    inventory->draw();
    EXPECT_EQ(inventory->moneyButton(0)->getCaption(), "0");
    EXPECT_EQ(inventory->moneyButton(2)->getCaption(), "999");
}

TEST_F(InventoryWindowTest, TheWindowSlidesInAndOutAndItsModelsFollow) {
    putInBag(0, POTION, 1, 0, 0);
    inventory->setOpen(true);
    EXPECT_EQ(inventory->getPosition().x, 1024 + 318);
    for (int frame = 0; frame < 25; ++frame) inventory->draw();
    EXPECT_EQ(inventory->getPosition().x, 717);
    inventory->draw();
    EXPECT_EQ(inventory->getPosition().x, 706);
    // The cell's model stands at the window's new place (cell 0 at x 6, y 418, no offset).
    ASSERT_TRUE(inventory->hasCellModel(0));
    inventory->draw();
    EXPECT_EQ(inventory->getPosition().x, 706);

    inventory->close();
    for (int frame = 0; frame < 12; ++frame) inventory->draw();
    EXPECT_EQ(inventory->getPosition().x, 1006);
    EXPECT_TRUE(inventory->isVisible());
    inventory->draw();
    EXPECT_FALSE(inventory->isVisible());
}

TEST_F(InventoryWindowTest, TheBagAndPartModelsStandAtTheirCellsInEveryFrameOfTheSlide) {
    putInBag(0, POTION, 1, 0, 0);
    player().info.setSlotItem(7, SWORD);
    inventory->setOpen(true);
    auto expectAtTheirCells = [&](const char* when, int frame) {
        const ItemModel* potion = inventory->cellModel(0);
        const ItemModel* sword = inventory->partModel(7);
        ASSERT_NE(potion, nullptr) << when << frame;
        ASSERT_NE(sword, nullptr) << when << frame;
        const float x = static_cast<float>(inventory->getPosition().x);
        // Cell 0 at (6, 418); part 7 at (7, 171), a one-wide sword three high set in by (13, 13).
        EXPECT_FLOAT_EQ(potion->getPosition().x, x + 6.0f) << when << frame;
        EXPECT_FLOAT_EQ(potion->getPosition().y, 418.0f) << when << frame;
        EXPECT_FLOAT_EQ(sword->getPosition().x, x + 20.0f) << when << frame;
        EXPECT_FLOAT_EQ(sword->getPosition().y, 184.0f) << when << frame;
    };
    for (int frame = 0; frame < 30; ++frame) {
        inventory->draw();
        expectAtTheirCells("sliding in, frame ", frame);
    }
    EXPECT_EQ(inventory->getPosition().x, 706);
    inventory->close();
    for (int frame = 0; frame < 12; ++frame) {
        inventory->draw();
        expectAtTheirCells("sliding out, frame ", frame);
    }
    EXPECT_GT(inventory->getPosition().x, 1000);
}

TEST_F(InventoryWindowTest, TheHeldModelTurnsByItsWearPartAndPulsesWhilePickedForAnUpgrade) {
    struct Case {
        const char* name;
        int32_t id;
        float scale[3];
        float euler[3];
        int offset;
    } cases[] = {
        {"part 0", CAP, {20, 20, 20}, {-PI, 3.0f + PI, 0}, 20},
        {"part 5", STAFF, {20, 20, 20}, {-PI / 2, 3.0f, 0}, 20},
        {"not worn", LOOSE, {20, 20, 20}, {-PI / 2, 3.0f, 0}, 20},
        {"a potion, part 14", POTION, {40, 40, 40}, {-PI, 3.0f + PI, 0}, 20},
        {"a book on a ring's part", BOOK, {20, 20, 20}, {-PI / 2, 3.0f, 0}, 20},
        {"a weapon", SWORD, {35, 35, 35}, {PI / 2, 3.0f, 0}, 20},
        {"a ring", RING, {20, 20, 20}, {-3 * PI / 2, PI, 3.0f}, 20},
        {"kind 14", SHARD, {25, 18, 15}, {-PI / 2, 3.0f, 0}, 25},
    };
    Vantrel::MouseState::instance().move(100, 200);
    for (const Case& c : cases) {
        const uint8_t word[4] = {};
        items().holdBagItem(word, c.id, 1, 0, false);
        const ItemPanel::HeldPose pose = inventory->heldPose(1000);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(pose.scale[i], c.scale[i], 1e-4) << c.name << " scale " << i;
            EXPECT_NEAR(pose.euler[i], c.euler[i], 1e-4) << c.name << " angle " << i;
        }
        EXPECT_FLOAT_EQ(pose.x, 100.0f + c.offset) << c.name;
        EXPECT_FLOAT_EQ(pose.y, 200.0f + c.offset) << c.name;
        EXPECT_FLOAT_EQ(pose.z, 40.0f) << c.name;
        items().clearHeldBagItem();
    }

    // A material picked for an upgrade: the pulse grows by 2 to 27, turns, shrinks to -11, turns.
    openInventory();
    putInBag(0, MATERIAL, 3, 0, 0);
    click(0, 2);
    ASSERT_TRUE(inventory->upgradePick());
    EXPECT_FLOAT_EQ(inventory->pulse(), 1.0f);
    for (int frame = 0; frame < 13; ++frame) inventory->stepPulse();
    EXPECT_FLOAT_EQ(inventory->pulse(), 27.0f);
    inventory->stepPulse();
    EXPECT_FLOAT_EQ(inventory->pulse(), 27.0f);
    for (int frame = 0; frame < 19; ++frame) inventory->stepPulse();
    EXPECT_FLOAT_EQ(inventory->pulse(), -11.0f);
    inventory->stepPulse();
    inventory->stepPulse();
    EXPECT_FLOAT_EQ(inventory->pulse(), -9.0f);
    // The pulse adds to every scale: a material (kind 47) is drawn at 10 + 30 - 9.
    EXPECT_NEAR(inventory->heldPose(0).scale[1], 31.0f, 1e-4);
    inventory->returnHeldItem(1);
    EXPECT_FALSE(inventory->upgradePick());
    EXPECT_FLOAT_EQ(inventory->pulse(), 1.0f);
}

TEST_F(InventoryWindowTest, MakingThePreviewPutsTheInterfacesDrawStatesBack) {
    Platform::GfxDevice* device = Vantrel::GDevice::instance().getDevice();
    ASSERT_NE(device, nullptr);
    using namespace Platform;
    device->setRenderState(RS_SRCBLEND, BLEND_SRCALPHA);
    device->setRenderState(RS_DESTBLEND, BLEND_INVSRCALPHA);
    device->setTextureStageState(0, TSS_COLOROP, TOP_MODULATE);
    device->setTextureStageState(0, TSS_COLORARG1, TA_DIFFUSE);
    device->setTextureStageState(0, TSS_MINFILTER, TEXF_LINEAR);
    device->setTextureStageState(1, TSS_COLOROP, TOP_MODULATE);
    inventory->createPreviewActor();
    struct State {
        int stage;  // -1: a render state
        uint32_t which, value;
    } expected[] = {
        {-1, RS_SRCBLEND, BLEND_ONE},   {-1, RS_DESTBLEND, BLEND_ONE},    {0, TSS_COLOROP, TOP_SELECTARG1},
        {0, TSS_COLORARG1, TA_TEXTURE}, {0, TSS_ALPHAOP, TOP_SELECTARG1}, {0, TSS_ALPHAARG1, TA_TEXTURE},
        {0, TSS_MINFILTER, TEXF_POINT}, {0, TSS_MAGFILTER, TEXF_POINT},   {0, TSS_MIPFILTER, TEXF_NONE},
        {1, TSS_COLOROP, TOP_DISABLE},  {1, TSS_ALPHAOP, TOP_DISABLE},
    };
    for (const State& s : expected) {
        uint32_t value = 12345;
        if (s.stage < 0)
            device->getRenderState(s.which, &value);
        else
            device->getTextureStageState(static_cast<uint32_t>(s.stage), s.which, &value);
        EXPECT_EQ(value, s.value) << "stage " << s.stage << " state " << s.which;
    }
}

}  // namespace
}  // namespace inventorywindow
