// The storage window: depositing from the bag, taking and moving within storage, footprints past the
// grid's edge, counts past its last row, refusals, and the inventory's close button around it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "companionfixture.h"
#include "imbrel/windows/keeppanel.h"
#include "imbrel/windows/npcmenus.h"

namespace storagewindow {
namespace {

constexpr int32_t BOX = 4001, TALL_STACK = 4002, HAT = 4003, COIN = 4004;

class StorageTest : public windowtest::CompanionTest {
protected:
    void SetUp() override {
        CompanionTest::SetUp();
        loadTables({windowtest::item(BOX, 14, 2, 2, 0), windowtest::item(TALL_STACK, 14, 1, 2, 0, true),
                    windowtest::item(HAT, 0, 1, 1, 0), windowtest::item(COIN, 14, 1, 1, 0, true)});
        storage = screen.keepPanel();
        ASSERT_NE(storage, nullptr);
        ASSERT_FALSE(screen.isPlaceholder(InGameWindow::KEEP));
        // A deposit costs money.
        player().bag.money = 1000;
        openInventory();
        storage->clearCells();
        slideIn(*storage);
        takeCalls();
    }
    void store(int slot, int32_t id, int32_t count, uint8_t row, uint8_t column) {
        player().store.storage[slot] = ItemSlot{{0, 0}, row, column, id, count};
        storage->refresh();
    }
    static int cellOf(int row, int column) {
        return KeepPanel::ID_FIRST_CELL + row * KeepPanel::COLUMNS + column;
    }
    KeepPanel* storage = nullptr;
};

TEST_F(StorageTest, ABagItemIsDepositedWhereItsFootprintFitsAndNowhereElse) {
    putInBag(2, BOX, 1, 0, 0);
    click(0);
    ASSERT_EQ(inventory->heldFrom(), ItemPanel::HELD_BAG);
    // Column 5: the 2 x 2 item would leave the six columns; no footprint, nothing placed or refused.
    hoverIn(*storage, cellOf(0, 5));
    EXPECT_EQ(storage->footprint().shown(), ItemGrid::Footprint::NONE);
    press(*storage, cellOf(0, 5));
    EXPECT_TRUE(takeSent().empty());
    EXPECT_TRUE(takeRuleNotices().empty());
    // Column 4 fits: green, and the deposit names bag slot 2 and storage slot 0 at (0, 4).
    hoverIn(*storage, cellOf(0, 4));
    EXPECT_EQ(storage->footprint().shown(), ItemGrid::Footprint::GREEN);
    press(*storage, cellOf(0, 4));
    EXPECT_TRUE(takeRuleNotices().empty());
    const std::vector<std::string> sent = takeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], "2/44 1 2 0 0 4");
}

TEST_F(StorageTest, AStoredItemIsTakenMovedAndPutBackOnItsOwnCell) {
    store(5, COIN, 3, 2, 1);
    ASSERT_TRUE(storage->hasCellModel(2 * 6 + 1));
    press(*storage, cellOf(2, 1));
    EXPECT_EQ(items().heldItem().itemId, COIN);
    EXPECT_EQ(storage->picked(), KeepPanel::PICKED_HERE);
    EXPECT_FALSE(storage->hasCellModel(2 * 6 + 1));
    EXPECT_EQ(items().storageCell(2, 1), 0) << "the lifted item leaves the grid";
    EXPECT_EQ(takeCalls(), std::vector<std::string>({"sound 862030103"}));
    // Its own cell takes it back without a request.
    press(*storage, cellOf(2, 1));
    EXPECT_FALSE(items().isHoldingItem());
    EXPECT_TRUE(storage->hasCellModel(2 * 6 + 1));
    EXPECT_TRUE(takeSent().empty());
    // Another cell moves it: slot 5 from (2, 1) to slot 5 at (7, 3).
    press(*storage, cellOf(2, 1));
    press(*storage, cellOf(7, 3));
    const std::vector<std::string> sent = takeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].rfind("2/46 5", 0), 0u) << sent[0];
}

// The server's answer to a stored item moved to a free cell: the window, resting, shows it there at
// once, and nothing stays on the mouse.
TEST_F(StorageTest, AStoredItemMovedToAFreeCellShowsThere) {
    store(5, COIN, 3, 2, 1);
    press(*storage, cellOf(2, 1));
    press(*storage, cellOf(7, 3));
    ASSERT_EQ(takeSent().size(), 1u);
    std::vector<uint8_t> reply(16, 0);
    reply[8] = 1;                                                // result
    reply[11] = 5, reply[12] = 5, reply[13] = 7, reply[14] = 3;  // slot 5 to slot 5 at (7, 3)
    items().onStorageMoveReply(reply.data());
    EXPECT_FALSE(items().isHoldingItem());
    storage->draw();
    EXPECT_TRUE(storage->hasCellModel(7 * 6 + 3));
    EXPECT_FALSE(storage->hasCellModel(2 * 6 + 1));
    EXPECT_EQ(items().storageCell(7, 3), 6);
}

TEST_F(StorageTest, ClosingWhileHoldingIsRefusedAndTheInventorysCloseButtonComesBack) {
    EXPECT_FALSE(inventory->closeButton()->isVisible());
    putInBag(0, COIN, 1, 0, 0);
    click(0);
    takeCalls();
    press(*storage, KeepPanel::ID_CLOSE);
    EXPECT_EQ(takeCalls(), std::vector<std::string>({"notice 401"}));
    EXPECT_TRUE(storage->isOpen());
    keyUpTo(*storage, 27);
    EXPECT_TRUE(storage->isOpen());
    inventory->returnHeldItem(1);

    press(*storage, KeepPanel::ID_CLOSE);
    EXPECT_FALSE(storage->isOpen());
    EXPECT_FALSE(inventory->closeButton()->isVisible()) << "storage still on the screen";
    for (int frame = 0; frame < 40 && storage->isVisible(); ++frame) storage->draw();
    EXPECT_FALSE(storage->isVisible());
    EXPECT_TRUE(inventory->closeButton()->isVisible());
}

TEST_F(StorageTest, EquipmentIsRefusedWithItsNotice) {
    wear(0, HAT);
    click(ItemPanel::ID_FIRST_PART);
    ASSERT_EQ(inventory->heldFrom(), ItemPanel::HELD_PART);
    takeCalls();
    press(*storage, cellOf(0, 0));
    EXPECT_EQ(takeCalls(), std::vector<std::string>({"notice 725"}));
    EXPECT_TRUE(takeSent().empty());
}

TEST_F(StorageTest, ACountWhoseCellLiesPastTheLastRowIsNotShown) {
    // Server bytes: a two-cell stack on row 9 ends past the grid; one on row 8 shows its count on 9.
    store(0, TALL_STACK, 4, 9, 0);
    store(1, TALL_STACK, 6, 8, 2);
    storage->draw();
    EXPECT_TRUE(storage->hasCellModel(9 * 6));
    for (int cell = 0; cell < KeepPanel::CELLS; ++cell) {
        const Vantrel::GULabel* label = storage->countLabel(cell);
        EXPECT_EQ(label->isVisible(), cell == 9 * 6 + 2) << cell;
    }
    EXPECT_EQ(storage->countLabel(9 * 6 + 2)->getText(), "6");
    storage->draw();
    EXPECT_EQ(storage->countLabel(9 * 6 + 2)->drawColor() >> 24, 0xFFu) << "a count at full alpha";
    // A place off the grid gets no model at all.
    store(2, COIN, 1, 10, 0);
    for (int cell = 0; cell < KeepPanel::CELLS; ++cell)
        EXPECT_EQ(storage->hasCellModel(cell), cell == 9 * 6 || cell == 8 * 6 + 2) << cell;
}

// Opening the storage through its keeper empties the window and the grid (no reply comes on opening):
// the slide in lays the stored items out again, so they show, can be taken, and keep their places
// from a deposit.
TEST_F(StorageTest, ItemsStoredOnAnEarlierVisitShowWhenTheKeeperOpensTheStorageAgain) {
    storage->setOpen(false);
    for (int frame = 0; frame < 40 && storage->isVisible(); ++frame) storage->draw();
    ASSERT_FALSE(storage->isVisible());
    player().store.storage[0] = ItemSlot{{0, 0}, 2, 1, BOX, 1};
    player().store.storage[1] = ItemSlot{{0, 0}, 0, 0, COIN, 7};
    // What the keeper's storage button does to the window (npcwindows_test follows the button there).
    storage->clearCells();
    slideIn(*storage);
    for (int cell = 0; cell < KeepPanel::CELLS; ++cell)
        EXPECT_EQ(storage->hasCellModel(cell), cell == 0 || cell == 2 * 6 + 1) << cell;
    const ItemActionManager& items = ItemActionManager::instance();
    // Row, column and the grid's value there (the covering slot + 1, 0 free).
    const std::tuple<int, int, int> grid[] = {{2, 1, 1}, {2, 2, 1}, {3, 1, 1}, {3, 2, 1},
                                              {0, 0, 2}, {0, 1, 0}, {4, 1, 0}};
    for (const auto& [row, column, slotPlusOne] : grid)
        EXPECT_EQ(items.storageCell(row, column), slotPlusOne) << row << "," << column;
    // The box is taken from the storage onto the mouse.
    press(*storage, cellOf(2, 1));
    EXPECT_EQ(storage->picked(), KeepPanel::PICKED_HERE);
    EXPECT_EQ(items.heldItem().itemId, BOX);
}

// The keeper's storage button while the storage already rests open beside the inventory: the window is
// emptied and does not move, yet the next frame shows the stored items again, takeable, their places
// held against a deposit.
TEST_F(StorageTest, TheKeepersButtonWhileTheStorageRestsOpenLaysTheStoredItemsOutAgain) {
    store(0, BOX, 1, 2, 1);
    KeepNpcPanel* keeper = screen.keepNpcPanel();
    ASSERT_NE(keeper, nullptr);
    keeper->setVisible(true);
    press(*keeper, KeepNpcPanel::ID_STORAGE);
    EXPECT_EQ(storage->getPosition().x, 1024 - 636) << "at rest, it does not slide";
    storage->draw();
    EXPECT_TRUE(storage->hasCellModel(2 * 6 + 1));
    EXPECT_EQ(items().storageCell(3, 2), 1);
    putInBag(2, COIN, 1, 0, 0);
    click(0);
    hoverIn(*storage, cellOf(3, 2));
    EXPECT_EQ(storage->footprint().shown(), ItemGrid::Footprint::BLUE) << "the box's place is not free";
    inventory->returnHeldItem(1);
    press(*storage, cellOf(2, 1));
    EXPECT_EQ(items().heldItem().itemId, BOX);
}

// The keeper's storage button pressed, through the screen, while a stored item rides on the mouse:
// the button works on the way down, and the click that follows lands on the storage cell under it.
// The item goes back to its own cell; nothing is sent and nothing is picked up there.
TEST_F(StorageTest, TheKeepersButtonWhileAStoredItemIsHeldLeavesItWhereItLay) {
    KeepNpcPanel* keeper = screen.keepNpcPanel();
    ASSERT_NE(keeper, nullptr);
    keeper->setVisible(true);
    const Vantrel::GUPoint button = centreIn(*keeper, KeepNpcPanel::ID_STORAGE);
    // The storage cell under the button holds coins; the box lies elsewhere and is picked.
    const Vantrel::GUPoint corner = storage->getAbsolutePosition();
    int under = -1;
    for (int cell = 0; cell < KeepPanel::CELLS && under < 0; ++cell) {
        const Vantrel::GUPoint at = centreIn(*storage, KeepPanel::ID_FIRST_CELL + cell);
        if (std::abs(at.x - button.x) <= 19 && std::abs(at.y - button.y) <= 19) under = cell;
    }
    ASSERT_GE(under, 0) << "the button at " << button.x << "," << button.y << " over no cell from "
                        << corner.x << "," << corner.y;
    const int boxRow = under / KeepPanel::COLUMNS < 5 ? 8 : 0;
    store(0, BOX, 1, static_cast<uint8_t>(boxRow), 0);
    store(1, COIN, 2, static_cast<uint8_t>(under / KeepPanel::COLUMNS),
          static_cast<uint8_t>(under % KeepPanel::COLUMNS));
    keeper->setRaise(true);
    screen.raiseChildren();
    press(*storage, cellOf(boxRow, 0));
    ASSERT_EQ(items().heldItem().itemId, BOX);
    takeCalls();
    for (uint8_t type : {Vantrel::EVENT_MOUSE_MOVE, Vantrel::EVENT_MOUSE_DOWN, Vantrel::EVENT_MOUSE_UP,
                         Vantrel::EVENT_MOUSE_CLICK}) {
        Vantrel::MouseState::instance().move(button.x, button.y);
        Vantrel::Event e(clock.now, type, button.x, button.y, type == Vantrel::EVENT_MOUSE_MOVE ? 0 : 1, 0);
        screen.handleEvent(&e);
    }
    EXPECT_FALSE(keeper->isVisible()) << "the button was pressed";
    EXPECT_TRUE(takeSent().empty());
    EXPECT_FALSE(items().isHoldingItem());
    storage->draw();
    EXPECT_TRUE(storage->hasCellModel(boxRow * KeepPanel::COLUMNS));
    EXPECT_TRUE(storage->hasCellModel(under));
    EXPECT_EQ(player().store.storage[0].row, boxRow);
}

}  // namespace
}  // namespace storagewindow
