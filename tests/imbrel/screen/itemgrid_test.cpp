/*
 * Checks ItemGrid's cell arithmetic and the way a display record becomes a model's placement. The
 * grid tests pass plain numbers for a page of 5 rows and 8 columns, and the occupant count reads
 * cells through a callback, so no inventory object is needed. The placement tests write integers
 * into a raw record, wrap it in ExtraItemData and compare the result with values worked out by
 * hand. The last test depends on an empty display table, which it clears itself before it asks for
 * a model.
 */
#include "imbrel/screen/itemgrid.h"

#include <gtest/gtest.h>

#include <vector>

#include "imbrel/character/itemmodel.h"
#include "imbrel/data/extraitem.h"

namespace {

using ItemGrid::Footprint;

// A 5 x 8 page: slot 3 + 1 covers (0, 0)-(1, 1), slot 7 + 1 covers (0, 2), slot 9 + 1 covers (1, 2)
// and (1, 3).
uint8_t pageCell(int row, int column) {
    // A cell holds its slot number plus one, which leaves 0 free to mean an empty cell.
    static const uint8_t page[5][8] = {
        {4, 4, 8, 0, 0, 0, 0, 0}, {4, 4, 10, 10, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0},
        {0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0},
    };
    return page[row][column];
}

TEST(ItemGridKit, FootprintCountsItsOccupantsOrLeavesThePage) {
    struct Case {
        const char* name;
        int row, column, width, height;
        int occupants;
        Footprint colour;
    } cases[] = {
        {"free cells", 3, 0, 2, 2, 0, Footprint::GREEN},
        {"one item under all four cells", 0, 0, 2, 2, 1, Footprint::BLUE},
        {"two items", 0, 1, 2, 1, 2, Footprint::RED},
        {"three items", 0, 1, 2, 2, 3, Footprint::RED},
        {"2 x 3 at row 4 leaves the page", 4, 0, 2, 3, -1, Footprint::NONE},
        {"column 7 with width 2 leaves it", 2, 7, 2, 1, -1, Footprint::NONE},
        {"column 8 is off the page", 0, 8, 1, 1, -1, Footprint::NONE},
        {"a negative row is off the page", -1, 0, 1, 1, -1, Footprint::NONE},
    };
    for (const Case& c : cases) {
        // An item counts once however many of its cells are covered: at row 0, column 1, size 2 x
        // 2, the cells read 4, 8, 4 and 10, which makes three occupants.
        const int n = ItemGrid::countOccupants(c.row, c.column, c.width, c.height, 5, 8, pageCell);
        EXPECT_EQ(n, c.occupants) << c.name;
        // The colour follows from the count alone, so the -1 of a footprint that leaves the page
        // must stay apart from the 0 of a free one.
        EXPECT_EQ(ItemGrid::footprintFor(n), c.colour) << c.name;
    }
}

TEST(ItemGridKit, AFootprintTellsAtMostEightOccupantsApart) {
    // Ten different items side by side under a 10 x 1 footprint.
    auto distinct = [](int, int column) { return static_cast<uint8_t>(column + 1); };
    // The ten cells read 1 to 10, yet the count stops at 8; the 3 x 1 footprint stays below that
    // limit and is exact.
    EXPECT_EQ(ItemGrid::countOccupants(0, 0, 10, 1, 1, 10, distinct), 8);
    EXPECT_EQ(ItemGrid::countOccupants(0, 0, 3, 1, 1, 10, distinct), 3);
}

TEST(ItemGridKit, BackgroundsAndTheLastCellOfAFootprint) {
    // The sizes are no multiple of the first: a second cell adds 35 and a third 33.
    EXPECT_EQ(ItemGrid::backgroundSize(1), 37);
    EXPECT_EQ(ItemGrid::backgroundSize(2), 72);
    EXPECT_EQ(ItemGrid::backgroundSize(3), 105);
    // The count of a 2 x 2 item at (1, 5) goes to the label of (2, 6).
    EXPECT_EQ(ItemGrid::lastFootprintCell(1, 5, 2, 2, 5, 8), 22);
    // The result is row * 8 + column of the bottom right cell, 2 * 8 + 6 = 22 above. Index 0 is a
    // real cell, so a missing label has to be -1.
    EXPECT_EQ(ItemGrid::lastFootprintCell(0, 0, 1, 1, 5, 8), 0);
    // Row-on-page 4 with a height of 2, or column 7 with a width of 2: past the page, no label.
    EXPECT_EQ(ItemGrid::lastFootprintCell(4, 0, 1, 2, 5, 8), -1);
    EXPECT_EQ(ItemGrid::lastFootprintCell(0, 7, 2, 1, 5, 8), -1);
    // A bag column of 8 or more from the server: no cell at all.
    EXPECT_EQ(ItemGrid::lastFootprintCell(0, 8, 1, 1, 5, 8), -1);
    EXPECT_FALSE(ItemGrid::onGrid(0, 8, 5, 8));
    EXPECT_FALSE(ItemGrid::onGrid(5, 0, 5, 8));
    EXPECT_TRUE(ItemGrid::onGrid(4, 7, 5, 8));
}

TEST(ItemGridKit, PlacementComesFromTheDisplayRecord) {
    std::vector<uint8_t> raw(ExtraItemData::RECORD_SIZE, 0);
    // Writes four bytes, lowest first. The cast to unsigned keeps the shift of a negative value
    // free of sign bits: -4 is stored as FC FF FF FF.
    auto put = [&](size_t at, int32_t v) {
        for (int i = 0; i < 4; ++i) raw[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
    };
    put(12, -4);  // offset x
    put(16, 6);   // offset y
    put(20, 11);  // scale x, y, z
    put(24, 12);
    put(28, 13);
    put(32, 90);  // angles in degrees
    put(36, 180);
    put(40, -45);
    const ExtraItemData extra(raw.data());
    // The offsets are added to the base point, 100 - 4 and 200 + 6, and the degrees come out as
    // radians. With no fourth argument nothing is shrunk.
    const ItemGrid::ModelPlacement p = ItemGrid::placementFrom(extra, 100, 200);
    EXPECT_EQ(p.x, 96);
    EXPECT_EQ(p.y, 206);
    EXPECT_FLOAT_EQ(p.axisScale[0], 11.0f);
    EXPECT_FLOAT_EQ(p.axisScale[1], 12.0f);
    EXPECT_FLOAT_EQ(p.axisScale[2], 13.0f);
    EXPECT_NEAR(p.euler[0], 1.5707963f, 1e-5);
    EXPECT_NEAR(p.euler[1], 3.1415927f, 1e-5);
    EXPECT_NEAR(p.euler[2], -0.7853982f, 1e-5);
    EXPECT_FLOAT_EQ(p.scale, 1.0f);

    ItemModel model;
    ItemGrid::applyPlacement(model, p);
    EXPECT_FLOAT_EQ(model.getPosition().x, 96.0f);
    EXPECT_FLOAT_EQ(model.getPosition().y, 206.0f);
    EXPECT_FLOAT_EQ(model.getPosition().z, 0.0f);
    EXPECT_FLOAT_EQ(model.getAxisScale().y, 12.0f);
}

TEST(ItemGridKit, AnItemReachingPastThePageIsDrawnAtTheShareThatFits) {
    struct Case {
        const char* name;
        int row, column, width, height;
        int rowsShown, columnsShown;
        float fit;
    } cases[] = {
        {"wholly on the page", 2, 0, 1, 3, 3, 1, 1.0f},
        {"on the page's last rows", 2, 6, 2, 3, 3, 2, 1.0f},
        {"three high at row 3: two rows shown", 3, 0, 1, 3, 2, 1, 2.0f / 3.0f},
        {"three high at row 4: one row shown", 4, 0, 1, 3, 1, 1, 1.0f / 3.0f},
        {"two wide at column 7", 0, 7, 2, 1, 1, 1, 0.5f},
        {"past the corner: the smaller share", 4, 7, 2, 3, 1, 1, 1.0f / 3.0f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ItemGrid::cellsOnGrid(c.row, c.height, 5), c.rowsShown) << c.name;
        EXPECT_EQ(ItemGrid::cellsOnGrid(c.column, c.width, 8), c.columnsShown) << c.name;
        // The fit is the smaller share of the two axes: at (4, 7) a 2 x 3 item keeps 1 of 2
        // columns and 1 of 3 rows, so it gets 1/3.
        EXPECT_FLOAT_EQ(ItemGrid::fitOnGrid(c.row, c.column, c.width, c.height, 5, 8), c.fit) << c.name;
    }

    // The picture shrinks towards its cell: scales and offset alike.
    std::vector<uint8_t> raw(ExtraItemData::RECORD_SIZE, 0);
    auto put = [&](size_t at, int32_t v) {
        for (int i = 0; i < 4; ++i) raw[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
    };
    put(12, 6);   // offset x
    put(16, 30);  // offset y
    for (size_t at : {20, 24, 28}) put(at, 12);
    const ExtraItemData extra(raw.data());
    // Only the record's values shrink, not the base point: 100 + 6 * 2/3 = 104, 200 + 30 * 2/3 =
    // 220, and each scale is 12 * 2/3 = 8.
    const ItemGrid::ModelPlacement p = ItemGrid::placementFrom(extra, 100, 200, 2.0f / 3.0f);
    EXPECT_EQ(p.x, 104);
    EXPECT_EQ(p.y, 220);
    EXPECT_FLOAT_EQ(p.axisScale[0], 8.0f);
    EXPECT_FLOAT_EQ(p.axisScale[1], 8.0f);
    EXPECT_FLOAT_EQ(p.axisScale[2], 8.0f);
}

TEST(ItemGridKit, AnItemWithoutADisplayRecordKeepsTheModelsDefaults) {
    // Records left by another test could include this id, so the table is emptied first. Without a
    // record even the base point (50, 60) is not applied.
    clearExtraItemTable();
    const std::unique_ptr<ItemModel> model = ItemGrid::makeModel(4242, 50, 60);
    ASSERT_NE(model, nullptr);
    EXPECT_FLOAT_EQ(model->getPosition().x, 0.0f);
    EXPECT_FLOAT_EQ(model->getAxisScale().x, 1.0f);
}

}  // namespace
