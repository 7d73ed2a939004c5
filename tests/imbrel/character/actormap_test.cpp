// The actor map's window of nine item maps around the player: the slot table, every shift, drops,
// removals and picks, the jumps that re-home the window, the window tests, and the map's own reference.
#include "imbrel/character/actormap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

#include "imbrel/character/itemmodel.h"

using Vantrel::Ray;
using Vantrel::Vec3;

namespace {

// An actor map whose player, ground and clock the test sets.
class WindowedMap : public ActorMap {
public:
    ActorMapPlayer who;
    uint32_t clock = 50'000;
    float ground = 0.0f;

    void standAt(float x, float z) {
        who.hasActor = true;
        who.alive = true;
        who.moveTarget = Vec3(x, 0.0f, z);
        who.position = who.moveTarget;
    }
    // A drop at (x, z) with the cell and block the server would send for it.
    bool drop(int32_t instance, float x, float z, int32_t delay = 0) {
        return dropItem(100, 7000 + instance, blockKey(x, z), cellIndex(x, z), instance, x, z, 0, delay);
    }
    int slotHolding(int32_t instance) const {
        const ItemModel* model = GroundItemTable::instance().find(instance);
        for (int s = 0; s < SLOTS; ++s) {
            const ItemMap* map = itemMap(s);
            for (int i = 0; map && i < map->getModelCount(); ++i) {
                if (map->getModel(i) == model) return s;
            }
        }
        return -1;
    }
    bool everySlotDrawn() const {
        for (int s = 0; s < SLOTS; ++s) {
            if (!itemMap(s) || indexOf(itemMap(s)) < 0) return false;
        }
        return true;
    }

protected:
    ActorMapPlayer player() override { return who; }
    bool groundHeight(float, float, float& height) override {
        height = ground;
        return true;
    }
    uint32_t now() override { return clock; }
};

class ActorMapWindow : public ::testing::Test {
protected:
    void SetUp() override { GroundItemTable::instance().clear(); }
    void TearDown() override { GroundItemTable::instance().clear(); }
};

// Cell centres: column cx, row cz of the block at the origin (cell 7 + cx + 6 cz).
float cellX(int cx) {
    return cx * 256.0f + 128.0f;
}

TEST(ActorMapSlots, DifferenceTable) {
    struct Case {
        int64_t v;
        int itemCell, slot;
    };
    const Case cases[] = {
        {-7, 8, 0},
        {-6, 8, 1},
        {-5, 8, 2},
        {-1, 8, 3},
        {0, 8, 4},
        {1, 8, 5},
        {5, 8, 6},
        {6, 8, 7},
        {7, 8, 8},
        {117, 8, 0},
        {121, 8, 0},
        {118, 8, 1},
        {91, 8, 2},
        {115, 8, 2},
        {119, 8, 2},
        {81, 8, 6},
        {85, 8, 6},
        {109, 8, 6},
        {82, 8, 7},
        {79, 8, 8},
        {83, 8, 8},
        // Across a block edge -3 and +3 depend on the item's column.
        {97, 7, 5},
        {97, 25, 5},
        {97, 10, 0},
        {103, 10, 3},
        {103, 28, 3},
        {103, 7, 8},
        // Two cells off, or another block with an unmatched difference.
        {2, 9, -1},
        {-2, 7, -1},
        {12, 19, -1},
        {100, 7, -1},
        {-12, 7, -1},
        {int64_t{1} << 40, 7, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(ActorMap::slotForDifference(c.v, c.itemCell), c.slot) << c.v;
}

TEST_F(ActorMapWindow, BlockEdgeExamples) {
    WindowedMap map;
    // Centre in cell 10 (eastern column), the item in cell 7 of the block to the east: v = 97.
    map.standAt(900, 100);
    ASSERT_EQ(ActorMap::cellIndex(900, 100), 10);
    EXPECT_EQ(map.slotOf(ActorMap::blockKey(1030, 100), ActorMap::cellIndex(1030, 100)), 5);
    // Centre in cell 7, the item in cell 10 of the block to the west: v = 103.
    map.standAt(10, 100);
    EXPECT_EQ(map.slotOf(ActorMap::blockKey(-10, 100), ActorMap::cellIndex(-10, 100)), 3);
    // South-east across both edges.
    map.standAt(1000, 1000);
    EXPECT_EQ(map.slotOf(ActorMap::blockKey(1030, 1030), ActorMap::cellIndex(1030, 1030)), 8);
    EXPECT_EQ(map.slotOf(ActorMap::blockKey(1300, 1030), ActorMap::cellIndex(1300, 1030)), -1);
}

TEST_F(ActorMapWindow, EveryShiftMovesTheMapsAndDeletesWhatIsLeftBehind) {
    struct Case {
        int dx, dz;
        int from[9];  // the old slot each slot holds afterwards, -1 a fresh map
    };
    const Case cases[] = {
        {-1, 0, {-1, 0, 1, -1, 3, 4, -1, 6, 7}},  {1, 0, {1, 2, -1, 4, 5, -1, 7, 8, -1}},
        {0, -1, {-1, -1, -1, 0, 1, 2, 3, 4, 5}},  {0, 1, {3, 4, 5, 6, 7, 8, -1, -1, -1}},
        {1, 1, {4, 5, -1, 7, 8, -1, -1, -1, -1}}, {-1, -1, {-1, -1, -1, -1, 0, 1, -1, 3, 4}},
    };
    for (const Case& c : cases) {
        GroundItemTable::instance().clear();
        WindowedMap map;
        map.resetItemMaps();
        ItemMap* before[9];
        for (int s = 0; s < 9; ++s) {
            before[s] = map.itemMap(s);
            auto* model = new ItemModel;
            model->setInstanceId(s);
            before[s]->addModel(model);
            GroundItemTable::instance().add(s, model);
        }
        map.shift(c.dx, c.dz);
        std::set<int> kept;
        for (int s = 0; s < 9; ++s) {
            SCOPED_TRACE(testing::Message() << c.dx << "," << c.dz << " slot " << s);
            ASSERT_NE(map.itemMap(s), nullptr);
            if (c.from[s] >= 0) {
                EXPECT_EQ(map.itemMap(s), before[c.from[s]]);
                kept.insert(c.from[s]);
            } else {
                EXPECT_EQ(map.itemMap(s)->getModelCount(), 0);
            }
        }
        EXPECT_TRUE(map.everySlotDrawn());
        EXPECT_EQ(map.getChildCount(), 9);
        for (int s = 0; s < 9; ++s) {
            EXPECT_EQ(GroundItemTable::instance().find(s) != nullptr, kept.count(s) == 1)
                << c.dx << "," << c.dz << " item of old slot " << s;
        }
    }
}

TEST_F(ActorMapWindow, DropsRemovalsAndTheirRefusals) {
    WindowedMap map;
    map.ground = 40.0f;
    map.standAt(cellX(1), cellX(1));  // cell 14
    map.resetItemMaps();
    ASSERT_TRUE(map.drop(1, cellX(2), cellX(1)));
    EXPECT_EQ(map.slotHolding(1), 5);
    const ItemModel* model = GroundItemTable::instance().find(1);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->getPosition(), Vec3(cellX(2), 41.0f, cellX(1))) << "one unit above the ground";
    EXPECT_EQ(model->ownerValues[0], 7001);
    EXPECT_EQ(model->ownerValues[1], ActorMap::blockKey(cellX(2), cellX(1)));
    EXPECT_EQ(model->ownerValues[2], 15);
    EXPECT_EQ(model->droppedItemId, 100) << "the item the drop named, whatever skin it shows";
    EXPECT_EQ(model->getAppearTime(), 0u);

    // Two cells away: refused, nowhere drawn, not registered.
    EXPECT_FALSE(map.drop(2, cellX(3), cellX(1)));
    EXPECT_EQ(GroundItemTable::instance().find(2), nullptr);
    int drawn = 0;
    for (int s = 0; s < 9; ++s) drawn += map.itemMap(s)->getModelCount();
    EXPECT_EQ(drawn, 1);

    // The same instance again replaces the first (the replace flag 0 the game sends).
    ASSERT_TRUE(map.drop(1, cellX(0), cellX(0), 1));
    EXPECT_EQ(map.slotHolding(1), 0);
    EXPECT_EQ(map.itemMap(5)->getModelCount(), 0);
    EXPECT_EQ(GroundItemTable::instance().find(1)->getAppearTime(), 51'000u) << "shown 1000 ms later";

    EXPECT_TRUE(map.removeItem(1));
    EXPECT_EQ(GroundItemTable::instance().size(), 0u);
    EXPECT_EQ(map.itemMap(0)->getModelCount(), 0);
    EXPECT_FALSE(map.removeItem(1));
    EXPECT_FALSE(map.removeItem(99));
}

TEST_F(ActorMapWindow, AStepEastDropsTheWesternColumnForGood) {
    WindowedMap map;
    map.standAt(cellX(1), cellX(1));
    map.resetItemMaps();
    map.recentre();
    for (int32_t i = 0; i < 3; ++i) ASSERT_TRUE(map.drop(10 + i, cellX(0), cellX(i)));  // western column
    ASSERT_TRUE(map.drop(20, cellX(1), cellX(1)));
    ASSERT_TRUE(map.drop(30, cellX(2), cellX(2)));

    map.standAt(cellX(2), cellX(1));
    map.recentre();
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(GroundItemTable::instance().find(10 + i), nullptr) << i;
    EXPECT_EQ(map.slotHolding(20), 3);
    EXPECT_EQ(map.slotHolding(30), 7);
    EXPECT_TRUE(map.everySlotDrawn());

    map.standAt(cellX(1), cellX(1));
    map.recentre();
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(GroundItemTable::instance().find(10 + i), nullptr) << i;
    EXPECT_EQ(map.slotHolding(20), 4);
    EXPECT_TRUE(map.removeItem(30)) << "the item followed its cell";
}

TEST_F(ActorMapWindow, JumpsReHomeTheWindow) {
    // Two cells east: the old eastern column is the new western one.
    {
        WindowedMap map;
        map.standAt(cellX(0), cellX(1));  // cell 13
        map.resetItemMaps();
        map.recentre();
        ASSERT_TRUE(map.drop(1, cellX(1), cellX(1)));  // old eastern column, middle
        ASSERT_TRUE(map.drop(2, cellX(1), cellX(2)));  // old eastern column, south
        ASSERT_TRUE(map.drop(3, cellX(0), cellX(1)));  // old centre
        ASSERT_TRUE(map.drop(4, -100.0f, cellX(1)));   // old western column (the block to the west)
        map.standAt(cellX(2), cellX(1));
        map.recentre();
        EXPECT_EQ(map.slotHolding(1), 3);
        EXPECT_EQ(map.slotHolding(2), 6);
        EXPECT_EQ(GroundItemTable::instance().find(3), nullptr);
        EXPECT_EQ(GroundItemTable::instance().find(4), nullptr);
        EXPECT_TRUE(map.everySlotDrawn());
        EXPECT_EQ(map.getChildCount(), 9) << "the old maps left the scene";
        EXPECT_TRUE(map.removeItem(2)) << "a kept item stays removable";
        ASSERT_TRUE(map.drop(5, cellX(3), cellX(1)));
        EXPECT_EQ(map.slotHolding(5), 5);
        EXPECT_GE(map.indexOf(map.itemMap(5)), 0);
    }
    // Five cells: nothing is shared.
    {
        GroundItemTable::instance().clear();
        WindowedMap map;
        map.standAt(cellX(1), cellX(1));
        map.resetItemMaps();
        for (int32_t i = 0; i < 3; ++i) ASSERT_TRUE(map.drop(i, cellX(i), cellX(1)));
        map.standAt(cellX(1) + 5 * 256.0f, cellX(1));
        map.recentre();
        EXPECT_EQ(GroundItemTable::instance().size(), 0u);
        EXPECT_TRUE(map.everySlotDrawn());
        ASSERT_TRUE(map.drop(9, cellX(1) + 5 * 256.0f, cellX(1)));
        EXPECT_EQ(map.slotHolding(9), 4);
    }
}

TEST_F(ActorMapWindow, PicksTheNearestShownItem) {
    WindowedMap map;
    map.standAt(cellX(1), cellX(1));
    map.resetItemMaps();
    ASSERT_TRUE(map.drop(1, 300, 300, 1));  // nearest, but still waiting for its appear time
    ASSERT_TRUE(map.drop(2, 320, 300));
    ASSERT_TRUE(map.drop(3, 340, 300));
    const Ray ray(Vec3(250, 1, 300), Vec3(400, 1, 300));
    EXPECT_EQ(map.pickItem(ray), GroundItemTable::instance().find(2));
    Ray shortRay(Vec3(250, 1, 300), Vec3(300, 1, 300));
    EXPECT_EQ(map.pickItem(shortRay), nullptr) << "only the hidden one lies within the ray's length";
    map.who.hasActor = false;
    EXPECT_EQ(map.pickItem(ray), nullptr);
}

TEST_F(ActorMapWindow, CentreWithoutALivingActor) {
    WindowedMap map;
    EXPECT_EQ(map.slotAround(0, 7, 0, 7), 1) << "no local actor";
    EXPECT_TRUE(map.isNear(Vec3(1e6f, 0, 1e6f)));
    // A dead player: the server's last confirmed position holds the window.
    map.standAt(cellX(3), cellX(3));
    map.who.alive = false;
    map.who.confirmedX = cellX(0);
    map.who.confirmedZ = cellX(0);
    EXPECT_EQ(map.slotOf(ActorMap::blockKey(cellX(1), cellX(1)), ActorMap::cellIndex(cellX(1), cellX(1))), 8);
    map.who.alive = true;
    EXPECT_EQ(map.slotOf(ActorMap::blockKey(cellX(2), cellX(2)), ActorMap::cellIndex(cellX(2), cellX(2))), 0);
    // slotAround measures from the centre it is given.
    EXPECT_EQ(map.slotAround(ActorMap::blockKey(0, 0), 7, ActorMap::blockKey(0, 0), 14), 0);
}

TEST_F(ActorMapWindow, FarAndNaNCoordinatesAreClamped) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    WindowedMap map;
    map.standAt(nan, nan);  // counts as the origin
    map.resetItemMaps();
    ASSERT_TRUE(map.drop(1, 10, 10));
    EXPECT_EQ(map.slotHolding(1), 4);
    EXPECT_TRUE(map.removeItem(1));
    map.standAt(5e9f, -5e9f);  // clamped to the edge of the world
    ASSERT_TRUE(map.drop(2, 1e12f, -1e12f));
    EXPECT_EQ(map.slotHolding(2), 4);
    EXPECT_TRUE(map.isNear(Vec3(1e7f, 0, -1e7f)));
    EXPECT_FALSE(map.isNear(Vec3(0, 0, 0)));
}

TEST_F(ActorMapWindow, WindowTests) {
    WindowedMap map;
    map.standAt(-100.5f, 300);  // x cell -1, z cell 1
    struct Case {
        float x, z;
        bool near, window, half;
    };
    const Case cases[] = {
        {-100, 300, true, true, true},
        {-512, 300, true, true, false},  // west edge of the 3 x 3 cells
        {-513, 300, true, false, false},
        {-768, 300, true, false, false},  // west edge of the 5 x 5 cells
        {-769, 300, false, false, false},
        {255.9f, 300, true, true, false},  // truncated to 255: east edge of the 3 x 3
        {256, 300, true, false, false},
        {511, 300, true, false, false},
        {512, 300, false, false, false},
        {-100, 0, true, true, false},  // north edge of the 3 x 3 cells
        {-100, -1, true, false, false},
        {-100, -256, true, false, false},
        {-100, -257, false, false, false},
        {-100, 767, true, true, false},
        {-100, 768, true, false, false},
        {-100, 1023, true, false, false},
        {-100, 1024, false, false, false},
        {-228, 128, true, true, true},  // the half-cell window: x [-256, 128), z [128, 512)
        {127, 511, true, true, true},
        {128, 300, true, true, false},
        {-100, 127, true, true, false},
    };
    for (const Case& c : cases) {
        const Vec3 p(c.x, 0, c.z);
        EXPECT_EQ(map.isNear(p), c.near) << c.x << "," << c.z;
        EXPECT_EQ(map.isInWindow(p), c.window) << c.x << "," << c.z;
        EXPECT_EQ(map.isInHalfCellWindow(p), c.half) << c.x << "," << c.z;
    }
}

TEST_F(ActorMapWindow, ClearsAndTheMapsOwnReference) {
    auto* world = new Vantrel::GGroup;
    WindowedMap map;
    map.standAt(10, 10);
    map.resetItemMaps();
    ASSERT_TRUE(map.drop(1, 10, 10));
    world->addChild(&map);
    auto* actor = new Vantrel::GGroup;
    actor->ref();
    map.addNode(actor);
    delete world;  // the scene lets go; the map keeps its own reference
    EXPECT_EQ(map.getRefCount(), 1);
    EXPECT_TRUE(map.removeItem(1));

    map.clearChildren(0);
    EXPECT_EQ(map.getChildCount(), 0);
    EXPECT_EQ(actor->getRefCount(), 1) << "what leaves the scene lives on";
    ASSERT_TRUE(map.drop(2, 10, 10)) << "a cleared slot gets its map back";
    map.clearItemMaps();
    EXPECT_EQ(map.itemMap(4), nullptr);
    EXPECT_EQ(GroundItemTable::instance().size(), 0u);
    actor->unref();
    delete actor;
}

}  // namespace
