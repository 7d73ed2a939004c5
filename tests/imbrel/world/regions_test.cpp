// SOLID regions, their quadtree and the 2D helpers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>

#include "imbrel/world/solidregions.h"
#include "tools/mkdata/mapwriter.h"

namespace {

// Passed to each load as the root's bounds. The grid divides it into cells 64 units wide, 16 to a
// side.
const Rect2 BLOCK{0.0f, 0.0f, 1024.0f, 1024.0f};

std::vector<Point2> square(float x0, float z0, float size) {
    // Clockwise with x right and z up.
    return {{x0, z0}, {x0, z0 + size}, {x0 + size, z0 + size}, {x0 + size, z0}};
}

// Loading into a set that already holds regions replaces them, which the split test relies on. A
// failed ASSERT here leaves only this helper; the calling test goes on.
void loadRegions(SolidRegionSet& set, const std::vector<std::vector<Point2>>& regions) {
    std::vector<uint8_t> file = MkData::encodeSolid(regions);
    ASSERT_TRUE(set.load(file.data(), file.size(), BLOCK));
}

TEST(SolidRegions, PointInSquare) {
    SolidRegionSet set;
    loadRegions(set, {square(100, 100, 10)});
    struct Case {
        float x, z;
        bool inside;
    } cases[] = {
        {105, 105, true},   {105, 99, false},
        {100, 105, false},  // on an edge: strict test, though the bounds include it
        {110, 110, false},  {100.01f, 109.99f, true},
        {2000, 105, false},  // outside the block locates to the root
    };
    for (const Case& c : cases) EXPECT_EQ(set.isInside({c.x, c.z}), c.inside) << c.x << "," << c.z;
}

TEST(SolidRegions, ClipStopsBeforeTheNearestWall) {
    SolidRegionSet set;
    // Walls stand at x = 100, 110, 120 and 130. A hit stops 0.01 short of the wall along the axis
    // of the larger movement, so going right at x = 100 gives 99.99.
    loadRegions(set, {square(100, 100, 10), square(120, 100, 10)});
    struct Case {
        Point2 from, to;
        bool hit;
        Point2 expect;
    } cases[] = {
        {{95, 105}, {105, 105}, true, {99.99f, 105}},
        {{95, 105}, {125, 105}, true, {99.99f, 105}},   // two walls crossed: the nearer
        {{135, 105}, {95, 105}, true, {130.01f, 105}},  // moving towards -x steps back +0.01
        {{105, 95}, {105, 105}, true, {105, 99.99f}},   // mostly along z
        {{95, 95}, {95, 200}, false, {}},
        {{-50, -50}, {-10, -10}, false, {}},  // wholly outside the grid
    };
    for (const Case& c : cases) {
        // A marker value, to show that a miss does not write to the output.
        Point2 out{-1, -1};
        EXPECT_EQ(set.clip(c.from, c.to, out), c.hit) << c.from.x << "->" << c.to.x;
        if (c.hit) {
            EXPECT_NEAR(out.x, c.expect.x, 1e-4);
            EXPECT_NEAR(out.z, c.expect.z, 1e-4);
        } else {
            EXPECT_EQ(out.x, -1.0f);  // untouched
        }
    }
    // A sloped movement keeps its line after the step back.
    Point2 out;
    // The slope is 7 / 14 = 0.5, so the wall at x = 100 is met at z = 105. Stepping back to x =
    // 99.99 must move z to 104.995 as well.
    ASSERT_TRUE(set.clip({90, 100}, {104, 107}, out));
    EXPECT_NEAR(out.z, 100 + (out.x - 90) * 0.5f, 1e-3);
    EXPECT_LT(out.x, 100.0f);
}

TEST(SolidRegions, NotLoadedOrEmptyAnswersFalse) {
    SolidRegionSet set;
    Point2 out;
    EXPECT_FALSE(set.isInside({5, 5}));
    EXPECT_FALSE(set.clip({0, 0}, {10, 10}, out));
    // A file with zero regions is a valid load, unlike a set that was not loaded, yet both answer
    // every query with false.
    loadRegions(set, {});
    EXPECT_TRUE(set.isLoaded());
    EXPECT_FALSE(set.isInside({5, 5}));
    EXPECT_FALSE(set.clip({0, 0}, {10, 10}, out));
}

TEST(SolidRegions, ShortFilesAreRefused) {
    std::vector<uint8_t> good = MkData::encodeSolid({square(100, 100, 10)});
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> hugeCount = good;
    hugeCount[3] = 0xFF;  // region count 0xFF000001
    std::vector<uint8_t> hugeEdges = good;
    // The edge count follows the 4-byte region count and one 108-byte region record. With 48-byte
    // edges, 0x80000004 of them wrap in 32 bits to 192 bytes, just what the four real edges take,
    // so the size check needs wider arithmetic.
    hugeEdges[4 + 108 + 3] = 0x80;  // edge count 0x80000004
    std::vector<Case> cases = {
        {"empty", {}},
        {"count cut", {1, 0}},
        {"record cut", std::vector<uint8_t>(good.begin(), good.begin() + 60)},
        {"edge count missing", std::vector<uint8_t>(good.begin(), good.begin() + 4 + 108)},
        {"last edge cut", std::vector<uint8_t>(good.begin(), good.end() - 1)},
        {"count beyond bytes", hugeCount},
        {"edges beyond bytes", hugeEdges},
    };
    for (const Case& c : cases) {
        SolidRegionSet set;
        std::string error;
        EXPECT_FALSE(set.load(c.bytes.data(), c.bytes.size(), BLOCK, &error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
        EXPECT_FALSE(set.isLoaded()) << c.name;
        // The point lies inside the square of the uncut file, so a region kept from a refused load
        // would show here.
        EXPECT_FALSE(set.isInside({105, 105})) << c.name;
    }
}

TEST(RegionTree, SeventeenthInsertSplitsAndSpreads) {
    std::vector<std::vector<Point2>> regions;
    for (int i = 0; i < 16; ++i)
        regions.push_back(square(10.0f + 20 * (i % 4) + 512 * (i / 4 % 2), 10.0f + 512 * (i / 8), 5));
    SolidRegionSet set;
    loadRegions(set, regions);
    EXPECT_TRUE(set.tree().isLeaf());
    EXPECT_EQ(set.tree().items().size(), 16u);

    regions.push_back(square(0, 0, 1024));  // covers the whole block
    loadRegions(set, regions);
    RegionQuadTree& root = set.tree();
    ASSERT_FALSE(root.isLeaf());
    // A split hands the regions down and leaves none at the root. One that overlaps several
    // children is listed in each of them.
    EXPECT_TRUE(root.items().empty());
    for (int q = 0; q < 4; ++q) {
        const auto& items = root.child(q)->items();
        bool hasWhole = false;
        for (RegionPolygon* r : items) hasWhole |= r->bounds.maxX == 1024.0f && r->bounds.minX == 0.0f;
        EXPECT_TRUE(hasWhole) << "child " << q;
    }
    EXPECT_EQ(root.child(0)->items().size(), 5u);  // four small squares and the whole block
    // The root and its four children; none of the children splits again with five regions.
    EXPECT_EQ(root.grid()->nodeCount, 5);
    EXPECT_TRUE(set.isInside({900, 900}));
}

TEST(RegionTree, SeventeenRegionsSharingACornerStopSplitting) {
    // Every split would hand all of them to one child again.
    std::vector<std::vector<Point2>> regions;
    // Square i spans 300 - i to 302 + i on both axes, so the squares are nested and all contain
    // (300.5, 300.5). The depth limit is what ends the splitting. The outermost, i = 16, has its
    // left wall at 284.
    for (int i = 0; i < 17; ++i) regions.push_back(square(300.0f - i, 300.0f - i, 2.0f * i + 2));
    SolidRegionSet set;
    loadRegions(set, regions);
    RegionQuadTree* leaf = set.tree().locate({300.5f, 300.5f});
    EXPECT_TRUE(leaf->isLeaf());
    EXPECT_EQ(leaf->depth(), RegionQuadTree::MAX_SPLIT_DEPTH);
    EXPECT_EQ(leaf->items().size(), 17u);
    EXPECT_TRUE(set.isInside({300.5f, 300.5f}));
    Point2 out;
    EXPECT_TRUE(set.clip({250, 301}, {301, 301}, out));
    EXPECT_NEAR(out.x, 283.99f, 1e-3);  // the largest square's wall
}

TEST(RegionTree, GridPointsCellsAtBlockWideNodes) {
    std::vector<std::vector<Point2>> regions;
    // The unit squares start at x = 600, 602 and so on to 632, all within the cell from 576 to
    // 640, index 9 on both axes.
    for (int i = 0; i < 17; ++i) regions.push_back(square(600.0f + 2 * i, 600, 1));
    SolidRegionSet set;
    loadRegions(set, regions);
    const RegionQuadGrid* g = set.tree().grid();
    EXPECT_EQ(g->cellWidth, 64.0f);
    // Quadrants that never split keep their cells; the crowded corner splits down to 64-unit nodes,
    // the smallest the grid registers.
    EXPECT_EQ(g->cells[15][0], set.tree().child(1));
    EXPECT_EQ(g->cells[0][0], set.tree().child(0));
    EXPECT_EQ(g->cells[7][8], set.tree().child(2));
    // Four halvings take 1024 down to 64, and 9 * 64 = 576 is that node's lower bound.
    EXPECT_EQ(g->cells[9][9]->depth(), 4);
    EXPECT_EQ(g->cells[9][9]->bounds().minX, 576.0f);
    EXPECT_TRUE(set.isInside({600.5f, 600.5f}));
    // In the gap between the squares starting at 600 and 602.
    EXPECT_FALSE(set.isInside({601.5f, 600.5f}));
}

// A difference of 0.005 across the line still counts as exactly vertical or horizontal. Such a
// line has its bounds widened by 0.001 on each side of the thin axis, so 100 to 100.005 becomes
// 99.999 to 100.006; a sloped line keeps its plain bounds.
TEST(Geometry2D, LineKindsAndBounds) {
    struct Case {
        Point2 a, b;
        uint32_t kind;
        float slope, xConst, intercept;
        Rect2 bounds;
    } cases[] = {
        {{100, 100}, {100.005f, 110}, LINE_VERTICAL, 0, 100, 0, {99.999f, 100, 100.006f, 110}},
        {{100, 110}, {110, 110.005f}, LINE_HORIZONTAL, 0, 0, 110, {100, 109.999f, 110, 110.006f}},
        {{0, 1}, {2, 5}, LINE_SLOPED, 2, 0, 1, {0, 1, 2, 5}},
    };
    for (const Case& c : cases) {
        Line2 l;
        l.set(c.a, c.b);
        EXPECT_EQ(l.kind, c.kind);
        EXPECT_FLOAT_EQ(l.slope, c.slope);
        EXPECT_FLOAT_EQ(l.xConst, c.xConst);
        EXPECT_FLOAT_EQ(l.intercept, c.intercept);
        EXPECT_NEAR(l.bounds.minX, c.bounds.minX, 1e-4);
        EXPECT_NEAR(l.bounds.minZ, c.bounds.minZ, 1e-4);
        EXPECT_NEAR(l.bounds.maxX, c.bounds.maxX, 1e-4);
        EXPECT_NEAR(l.bounds.maxZ, c.bounds.maxZ, 1e-4);
        uint8_t record[48];
        l.writeRecord(record);
        Line2 back;
        back.readRecord(record);
        EXPECT_EQ(back.kind, l.kind);
        EXPECT_EQ(back.p1.z, l.p1.z);
    }
}

TEST(Geometry2D, HelpersNothingCallsYet) {
    Line2 sloped;
    sloped.set({0, 1}, {2, 5});
    Point2 foot;
    // The line is z = 2x + 1. From (0, 1) the point is (2, 0) away, which projects to 2 / 5 = 0.4
    // along (1, 2), giving the foot (0.4, 1.8).
    ASSERT_TRUE(sloped.projectPoint({2, 1}, foot));
    EXPECT_NEAR(foot.x, 0.4f, 1e-5);
    EXPECT_NEAR(foot.z, 1.8f, 1e-5);
    Line2 bogus = sloped;
    // A kind that is none of the three must be refused instead of projected.
    bogus.kind = 7;
    EXPECT_FALSE(bogus.projectPoint({2, 1}, foot));

    Circle2 c;
    c.set(0, 0, 5);
    // 9 + 16 = 25, exactly the radius squared: the rim counts as inside. For the rectangle, the
    // corner (3, 4.5) gives 29.25 and fails.
    EXPECT_TRUE(c.contains(3, 4));
    EXPECT_FALSE(c.contains(3.01f, 4));
    EXPECT_FALSE(c.contains(static_cast<const Point2*>(nullptr)));
    EXPECT_TRUE(c.containsRect({-3, -3, 3, 3}));
    EXPECT_FALSE(c.containsRect({-3, -3, 3, 4.5f}));

    Point2 out;
    // The result lies 4 units from the target on the line towards it, 10 - 4 = 6; a point already
    // closer than that stays where it is.
    Point2{0, 0}.pullToward({10, 0}, 4, out);
    EXPECT_NEAR(out.x, 6.0f, 1e-5);
    EXPECT_EQ(out.z, 0.0f);
    Point2{0, 0}.pullToward({3, 0}, 4, out);  // already within the radius
    EXPECT_EQ(out.x, 0.0f);

    SolidRegionSet set;
    loadRegions(set, {square(100, 100, 10)});
    // A single region does not split the tree, so it is found in the root's own list.
    RegionPolygon* r = set.tree().items().front();
    for (Point2 p : {Point2{105, 105}, Point2{101, 109}, Point2{105, 99}, Point2{111, 105}})
        EXPECT_EQ(r->containsPointWinding(p), r->containsPoint(p)) << p.x << "," << p.z;
    // Starts at the largest float so that the first wall hit counts as nearer.
    float best = FLT_MAX;
    RegionPolygon* hit = nullptr;
    ASSERT_TRUE(set.tree().clipSegmentEnds({95, 105}, {105, 105}, out, best, hit, 1));
    // This call stops 0.1 before the wall at x = 100, where clip stops 0.01 before it.
    EXPECT_NEAR(out.x, 99.9f, 1e-4);
    EXPECT_EQ(hit, r);
}

}  // namespace
