// The production window: materials taken from the bag laid out on its grid, the product search and
// its request, entries taken off the grid and put back, and the reply.
#include "imbrel/windows/producepanel.h"

#include <gtest/gtest.h>

#include <string>

#include "imbrel/data/product.h"
#include "imbrel/session/itemconsole.h"
#include "imbrel/session/itemreplylayout.h"
#include "inventoryfixture.h"

namespace producetest {
namespace {

using windowtest::Bytes;

constexpr int32_t IRON = 5001, WOOD = 5002, SLAB = 5003, CLOTH = 5004, POTION = 5005, SPEAR = 5006;

class ProduceTest : public windowtest::InventoryTest {
protected:
    void SetUp() override {
        InventoryTest::SetUp();
        using windowtest::named;
        loadTables({named(windowtest::item(IRON, 14, 1, 1, 47, true), "iron"),
                    named(windowtest::item(WOOD, 14, 1, 1, 47, true), "wood"),
                    named(windowtest::item(SLAB, 14, 2, 2, 47, true), "slab"),
                    named(windowtest::item(CLOTH, 14, 1, 1, 47, true), "cloth"),
                    named(windowtest::item(POTION, 14, 1, 1, 1001, true), "potion"),
                    named(windowtest::item(SPEAR, 7, 1, 3, 1), "spear")});
        const std::string products =
            "--\nID 9\nSTUFF \"wood\" \"iron\"\nPRODUCT \"spear\"\n--\n"
            "--\nID 12\nSTUFF \"cloth\"\nPRODUCT \"potion\"\n--\n";
        ASSERT_EQ(parseProductTable(products.data(), products.size()), 2);
        for (int slot = 0; slot < 8; ++slot)
            putInBag(slot, slot % 2 ? WOOD : IRON, 2, 0, static_cast<uint8_t>(slot));
        putInBag(10, SLAB, 1, 1, 0);
        putInBag(11, POTION, 1, 1, 2);
        putInBag(12, CLOTH, 1, 1, 3);
        openInventory();
        production = screen.producePanel();
        ASSERT_NE(production, nullptr);
        production->setVisible(true);
    }
    // A cell of the production grid, in screen pixels.
    Vantrel::GUPoint cellAt(int row, int column) const {
        const Vantrel::GUPoint at = production->getAbsolutePosition(),
                               cell = production->cellPosition(row, column);
        return {at.x + cell.x + 19, at.y + cell.y + 19};
    }
    bool clickProduction(Vantrel::GUPoint at, int button = 1) {
        Vantrel::MouseState::instance().move(at.x, at.y);
        for (uint8_t type : {Vantrel::EVENT_MOUSE_MOVE, Vantrel::EVENT_MOUSE_DOWN, Vantrel::EVENT_MOUSE_UP}) {
            Vantrel::Event e(clock.now, type, at.x, at.y, button, 0);
            production->onEvent(&e);
        }
        Vantrel::Event e(clock.now, Vantrel::EVENT_MOUSE_CLICK, at.x, at.y, button, 0);
        return production->onEvent(&e);
    }
    // The bag item of `cell` lifted in the inventory and dropped on the production cell.
    void lay(int cell, int row, int column) {
        click(cell);
        ASSERT_EQ(inventory->heldFrom(), ItemPanel::HELD_BAG);
        clickProduction(cellAt(row, column));
    }
    bool pressButton(int id) {
        const Vantrel::GUComponent* b = production->findChild(id);
        const Vantrel::GUPoint at = b->getAbsolutePosition();
        return clickProduction({at.x + 5, at.y + 5});
    }

    ProducePanel* production = nullptr;
};

TEST_F(ProduceTest, TheGridTakesOnlyMaterialsThatFitIt) {
    struct Case {
        const char* name;
        int bagCell, row, column;
        std::vector<std::string> calls;
        uint8_t gridValue;  // the cell's value afterwards
    } cases[] = {
        {"a 2 x 2 slab on column 5", 8, 0, 5, {"notice 717"}, 0},
        {"a 2 x 2 slab on row 3", 8, 3, 0, {"notice 717"}, 0},
        {"a 2 x 2 slab across row 3's missing cells", 8, 2, 3, {"notice 717"}, 0},
        {"a potion", 10, 0, 0, {"notice 850"}, 0},
        {"iron on the last cell", 0, 3, 3, {}, 1},
    };
    for (const Case& c : cases) {
        takeCalls();
        click(c.bagCell);
        ASSERT_TRUE(items().isHoldingItem()) << c.name;
        takeCalls();
        clickProduction(cellAt(c.row, c.column));
        EXPECT_EQ(takeCalls(), c.calls) << c.name;
        EXPECT_EQ(production->gridCell(c.row, c.column), c.gridValue) << c.name;
        if (items().isHoldingItem()) inventory->returnHeldItem(1);
    }
    // The laid material went back to its bag cell: the entry is a copy.
    EXPECT_FALSE(items().isHoldingItem());
    EXPECT_TRUE(inventory->hasCellModel(0));
    EXPECT_EQ(production->entry(0).bagSlot, 1);
    EXPECT_EQ(production->entry(0).slot.itemId, IRON);
    EXPECT_FALSE(ProducePanel::cellExists(3, 4));
    EXPECT_EQ(production->findChild(2021)->getPosition().x, 7 + 38 * 3);
    EXPECT_EQ(production->findChild(2022), nullptr);
}

TEST_F(ProduceTest, TheSearchMatchesTheMaterialsInAnyOrderAndTheRequestNamesTheirSlots) {
    lay(1, 0, 0);  // wood, bag slot 1
    lay(0, 0, 1);  // iron, bag slot 0
    EXPECT_TRUE(pressButton(ProducePanel::ID_PRODUCE));
    EXPECT_EQ(takeSent(), std::vector<std::string>{"2/40 2 1 0 0 0 0 0 0 9 0 0 0"});
    MessageNotifier::instance().reset();

    // The reply: both slots used up, the spear on the mouse, the window closed.
    Bytes reply(ItemReply::PRODUCE_SIZE, 0);
    reply[ItemReply::RESULT] = 1;
    windowtest::put32(reply, ItemReply::PRODUCE_RECORD + 4, SPEAR);
    windowtest::put32(reply, ItemReply::PRODUCE_RECORD + 8, 1);
    items().onProduceReply(reply.data());
    EXPECT_EQ(player().bag.bag[0].itemId, 0);
    EXPECT_EQ(player().bag.bag[1].itemId, 0);
    EXPECT_EQ(items().heldItem().itemId, SPEAR);
    EXPECT_FALSE(production->isVisible());
    EXPECT_EQ(production->entry(0).bagSlot, 0);
}

TEST_F(ProduceTest, NoProductForTheseMaterialsOrForMoreThanSix) {
    lay(0, 0, 0);
    takeCalls();
    pressButton(ProducePanel::ID_PRODUCE);
    EXPECT_EQ(takeCalls(), std::vector<std::string>{"notice 851"});
    // Wood and iron, with five more pieces: seven entries match no recipe of six materials.
    for (int cell = 1; cell < 7; ++cell) lay(cell, cell / 6 + 1, cell % 6);
    takeCalls();
    pressButton(ProducePanel::ID_PRODUCE);
    EXPECT_EQ(takeCalls(), std::vector<std::string>{"notice 851"});
    EXPECT_TRUE(takeSent().empty());
    // The cloth alone makes a potion.
    production->close();
    production->setVisible(true);
    lay(11, 2, 2);
    pressButton(ProducePanel::ID_PRODUCE);
    EXPECT_EQ(takeSent(), std::vector<std::string>{"2/40 13 0 0 0 0 0 0 0 12 0 0 0"});
}

TEST_F(ProduceTest, AMaterialLaidOverAnEntryTakesItsPlaceAndTheEntryGoesOnTheMouseUntilPutBack) {
    lay(0, 1, 1);  // iron in entry 0
    lay(1, 1, 1);  // wood over it: entry 1 there, the iron on the mouse
    EXPECT_EQ(production->gridCell(1, 1), 2);
    ASSERT_TRUE(production->holdingEntry());
    EXPECT_EQ(production->heldEntry(), 0);
    EXPECT_EQ(items().heldItem().itemId, IRON);
    EXPECT_EQ(inventory->heldFrom(), ItemPanel::HELD_NONE);
    // Produce waits while an entry is on the mouse; an occupied cell takes nothing; a free one does.
    pressButton(ProducePanel::ID_PRODUCE);
    EXPECT_TRUE(takeSent().empty());
    clickProduction(cellAt(1, 1));
    EXPECT_TRUE(production->holdingEntry());
    clickProduction(cellAt(2, 4));
    EXPECT_FALSE(production->holdingEntry());
    EXPECT_FALSE(items().isHoldingItem());
    EXPECT_EQ(production->gridCell(2, 4), 1);
    EXPECT_TRUE(production->hasEntryModel(0));

    // The same bag slot twice: the second goes back to the bag.
    lay(0, 0, 0);
    EXPECT_EQ(production->gridCell(0, 0), 0);
    EXPECT_FALSE(items().isHoldingItem());

    // Right button with a material held takes an entry out; with anything else, notice 850.
    click(2);
    clickProduction(cellAt(2, 4), 2);
    EXPECT_EQ(production->gridCell(2, 4), 0);
    EXPECT_EQ(production->entry(0).bagSlot, 0);
    inventory->returnHeldItem(1);
    click(10);
    takeCalls();
    clickProduction(cellAt(1, 1), 2);
    EXPECT_EQ(takeCalls(), std::vector<std::string>{"notice 850"});
    EXPECT_EQ(production->gridCell(1, 1), 2);
    inventory->returnHeldItem(1);

    // Closing with an entry on the mouse lets it go: entries are copies.
    lay(2, 1, 1);
    ASSERT_TRUE(production->holdingEntry());
    pressButton(ProducePanel::ID_CLOSE);
    EXPECT_FALSE(production->isVisible());
    EXPECT_FALSE(items().isHoldingItem());
    EXPECT_EQ(production->gridCell(1, 1), 0);
}

TEST_F(ProduceTest, EachLaidStackShowsItsCountInItsFirstCellUntilItLeavesTheGrid) {
    auto shows = [&](int row, int column) {
        const Vantrel::GULabel* label = production->countLabel(row, column);
        return label->isVisible() ? label->getText() : std::string("hidden");
    };
    lay(0, 0, 0);  // two iron
    lay(8, 1, 1);  // one 2 x 2 slab
    production->draw();
    EXPECT_EQ(shows(0, 0), "2");
    EXPECT_EQ(shows(1, 1), "1");
    EXPECT_EQ(shows(2, 2), "hidden") << "the slab's last cell";
    // The right button, a material held, takes the slab out.
    click(2);
    clickProduction(cellAt(1, 1), 2);
    inventory->returnHeldItem(1);
    production->draw();
    EXPECT_EQ(shows(1, 1), "hidden");
    EXPECT_EQ(shows(0, 0), "2");
    // Wood laid over the iron: the wood's count there, the iron on the mouse, put back elsewhere.
    putInBag(1, WOOD, 5, 0, 1);
    lay(1, 0, 0);
    ASSERT_TRUE(production->holdingEntry());
    EXPECT_EQ(shows(0, 0), "5");
    clickProduction(cellAt(3, 2));
    EXPECT_EQ(shows(3, 2), "2");
    production->close();
    for (int row = 0; row < ProducePanel::ROWS; ++row)
        for (int column = 0; column < ProducePanel::COLUMNS; ++column) {
            if (!ProducePanel::cellExists(row, column)) continue;
            EXPECT_EQ(shows(row, column), "hidden") << row << column;
        }
}

// Nothing in the game opens the window: the developer's console line does, and taking the item
// rules' links over for its own printing leaves the windows reached.
TEST_F(ProduceTest, TheConsoleOpensTheWindowAndKeepsTheWindowsReached) {
    production->close();
    ItemConsole& console = ItemConsole::instance();
    std::vector<std::string> printed;
    console.setPrinter([&](const std::string& line) { printed.push_back(line); });
    EXPECT_TRUE(console.run("/item produce", true));
    EXPECT_TRUE(production->isVisible());
    ASSERT_FALSE(printed.empty());
    EXPECT_NE(printed.back().find("produce window shown"), std::string::npos);
    ASSERT_EQ(&items().services(), &console);
    lay(0, 0, 0);
    EXPECT_EQ(production->gridCell(0, 0), 1);
    EXPECT_FALSE(items().isHoldingItem());
    EXPECT_TRUE(inventory->hasCellModel(0));
    click(1);
    EXPECT_NE(inventory->heldModel(), nullptr);
    items().replyWindows().clearPickedCell();
    EXPECT_EQ(inventory->heldFrom(), ItemPanel::HELD_NONE);
    console.uninstall();
}

}  // namespace
}  // namespace producetest
