// Tile cell geometry and the triangle height grids.
#include <gtest/gtest.h>

#include <cfloat>
#include <functional>

#include "imbrel/world/tilecell.h"
#include "imbrel/world/trianglegrid.h"
#include "tools/mkdata/mapwriter.h"

using Vantrel::Ray;
using Vantrel::Vec3;

namespace {

// A cell at the world origin with vertex (row r, column k) at height h(r, k).
TileCell makeCell(const std::function<float(int r, int k)>& h, bool detailed) {
    // Vertices are stored row by row, five to a row and 16 units apart, so the cell spans 0 to 64
    // in x and z and vertex 24 lies at (64, 64). `detailed` is set by the caller and not worked
    // out from the heights, so each test has to pass the flag that fits its surface.
    TileCell cell;
    for (int r = 0; r < 5; ++r) {
        for (int k = 0; k < 5; ++k) {
            TileVertex& v = cell.vertices[5 * r + k];
            v.position[0] = 16.0f * k;
            v.position[1] = h(r, k);
            v.position[2] = 16.0f * r;
        }
    }
    cell.detailed = detailed ? 1 : 0;
    return cell;
}

// The direction is normalized in the by-value copy, so the distances the tests compare are in
// world units whatever length the caller's vector has.
Ray rayFrom(Vec3 origin, Vec3 direction) {
    Ray ray;
    direction.normalize();
    ray.origin = origin;
    ray.direction = direction;
    ray.length = 1000.0f;
    return ray;
}

TEST(TileCell, HeightPicksTheQuadTriangle) {
    // Q00 of the first quad raised: its first triangle slopes, the second is flat at 0. Q11 of the
    // last quad raised: the second triangle of that quad slopes.
    TileCell cell =
        makeCell([](int r, int k) { return (r == 0 && k == 0) || (r == 4 && k == 4) ? 16.0f : 0.0f; }, true);
    // In the first quad, Q00 stands at 16 and its neighbours at 0, so the first triangle has
    // height 16 - (x + z): (4, 0) and (2, 2) both give 12, and the diagonal x + z = 16 gives 0. At
    // (64, 56) the point is halfway up the edge from 0 to 16, hence 8. Points on a column line
    // between rows find nothing, except on the last column, and the last row line between columns
    // finds nothing either.
    struct Case {
        const char* what;
        float x, z;
        bool found;
        float height;
    } cases[] = {
        {"row line through Q00 and Q01", 4, 0, true, 12},
        {"diagonal", 8, 8, true, 0},
        {"inside the first triangle", 2, 2, true, 12},
        {"inside the second triangle", 12, 12, true, 0},
        {"right edge between rows: second triangle", 64, 56, true, 8},
        {"near column line between rows", 0, 8, false, -1},
        {"column line of vertex 2", 32, 40, false, -1},
        {"last row line between columns", 8, 64, false, -1},
    };
    for (const Case& c : cases) {
        // Starting at -1 shows that a point without a triangle leaves the caller's height
        // untouched, since no surface here lies below 0.
        float h = -1.0f;
        EXPECT_EQ(cell.heightAt(c.x, c.z, h), c.found) << c.what;
        EXPECT_NEAR(h, c.height, 1e-4) << c.what;
    }
    // A surface lower than the height passed in still counts as found: the result is true although
    // 12 does not replace 50.
    float higher = 50.0f;
    EXPECT_TRUE(cell.heightAt(2, 2, higher));
    EXPECT_EQ(higher, 50.0f);  // only raised
}

TEST(TileCell, RayAnswersFromCornerTrianglesWhenNearlyFlat) {
    // A bump in the middle: the drawn surface rises there, the corner triangles do not.
    auto bump = [](float top) { return [top](int r, int k) { return r == 2 && k == 2 ? top : 0.0f; }; };
    // The ray falls from y = 100 straight onto the middle vertex. With the flat corner triangles
    // it travels 100; with the drawn surface it stops at the bump, 100 - 8.001 = 91.999.
    Ray down = rayFrom({32, 100, 32}, {0, -1, 0});
    struct Case {
        float top;
        bool detailed;
        float distance;
    } cases[] = {{8.0f, false, 100.0f}, {8.001f, true, 91.999f}};
    for (const Case& c : cases) {
        TileCell cell = makeCell(bump(c.top), c.detailed);
        float d = FLT_MAX;
        cell.rayDistance(down, d);
        EXPECT_NEAR(d, c.distance, 1e-3) << c.top;
        EXPECT_TRUE(cell.segmentHits(down));
    }
}

TEST(TileCell, RaysFromBelowOrAlongMiss) {
    TileCell cell = makeCell([](int, int) { return 0.0f; }, true);
    // The first ray meets the surface from its underside, the second runs parallel to it at y = 5.
    // Both must leave the distance at its starting value.
    for (Ray ray : {rayFrom({32, -10, 32}, {0, 1, 0}), rayFrom({-10, 5, 32}, {1, 0, 0})}) {
        float d = FLT_MAX;
        cell.rayDistance(ray, d);
        EXPECT_EQ(d, FLT_MAX);
        EXPECT_FALSE(cell.segmentHits(ray));
    }
}

TEST(TileCell, CrossingBehindTheOriginEndsTheSearch) {
    // Quad (0, 0) at 0, the rest deep below. The ray starts under the first triangle heading down
    // towards the deep part: its line crossed the first triangle behind the origin.
    TileCell cell = makeCell([](int r, int k) { return r <= 1 && k <= 1 ? 0.0f : -100.0f; }, true);
    // One thirtieth of the direction vector back from the origin, the line passes y = 0 at (2.4,
    // 2.4), inside the first triangle. Ahead it would reach y = -100 near (34.4, 34.4), yet
    // rayDistance reports nothing while segmentHits answers true: the two do not agree for such a
    // ray.
    Ray ray = rayFrom({4, -5, 4}, {48, -150, 48});
    float d = FLT_MAX;
    cell.rayDistance(ray, d);
    EXPECT_EQ(d, FLT_MAX);
    EXPECT_TRUE(cell.segmentHits(ray));
    // The same ray from a point just above the deep surface finds it.
    Ray near = rayFrom({40, -90, 40}, {0, -1, 0});
    d = FLT_MAX;
    cell.rayDistance(near, d);
    EXPECT_NEAR(d, 10.0f, 1e-3);
}

// Each quad takes six indices from its first vertex v: v, v + 5, v + 1, then v + 5, v + 6, v + 1.
// The sixteenth quad therefore starts at index 90, and its fifth entry is 18 + 6 = 24.
TEST(TileCell, IndexTemplate) {
    EXPECT_EQ(tileIndexTemplate[0], 0);
    EXPECT_EQ(tileIndexTemplate[1], 5);
    EXPECT_EQ(tileIndexTemplate[2], 1);
    EXPECT_EQ(tileIndexTemplate[3], 5);
    EXPECT_EQ(tileIndexTemplate[4], 6);
    EXPECT_EQ(tileIndexTemplate[5], 1);
    EXPECT_EQ(tileIndexTemplate[90], 18);  // last quad, v = 18
    EXPECT_EQ(tileIndexTemplate[94], 24);
}

// The values are three corners as x, y, z, then the fixed height, where 0 leaves the height to the
// plane. Going through the encoder tests the disk layout too; the 4 bytes skipped are the triangle
// count ahead of the records.
GridTriangle triangle(std::initializer_list<float> v) {
    MkData::TriangleSource t;
    int i = 0;
    for (float f : v) t.v[i++] = f;
    std::vector<uint8_t> file = MkData::encodeTriangles({t});
    GridTriangle g;
    g.setFromDisk(file.data() + 4);
    return g;
}

TEST(TriangleGrid, SurfaceRules) {
    // Two windings of the same right triangle over x, z in [0, 10].
    const std::initializer_list<float> cw = {0, 0, 0, 0, 0, 10, 10, 0, 0, 0};
    // Copying an initializer_list does not copy its elements, so these two lists must outlive the
    // cases that refer to them.
    const std::initializer_list<float> ccw = {0, 0, 0, 10, 0, 0, 0, 0, 10, 0};
    struct Case {
        const char* what;
        std::initializer_list<float> tri;
        float x, z;
        bool on;
        float height;
    } cases[] = {
        {"fixed height wins", {0, 3, 0, 0, 7, 10, 10, 1, 0, 12.5f}, 2, 2, true, 12.5f},
        {"interior", cw, 2, 2, true, 0},
        {"interior, other winding", ccw, 2, 2, true, 0},
        {"edge A-B", ccw, 5, 0, true, 0},
        {"edge B-C", ccw, 5, 5, true, 0},
        {"edge C-A, other products not positive", cw, 5, 0, true, 0},
        {"edge C-A, other products positive", ccw, 0, 5, false, -1},
        {"outside the outline", cw, 8, 8, false, -1},
        {"outside the bounds", cw, -1, 2, false, -1},
    };
    for (const Case& c : cases) {
        GridTriangle t = triangle(c.tri);
        float h = -1.0f;
        triangleHeightAt(t, c.x, c.z, h);
        EXPECT_FLOAT_EQ(h, c.on ? c.height : -1.0f) << c.what;
    }
}

// Both triangles lie in the plane y = z, so the expected height is simply z. The height query
// itself flips the stored plane of `down`, which is why planeB is negative before the loop and
// positive after it: a query can change the triangle.
TEST(TriangleGrid, DownwardPlaneIsTurnedUp) {
    GridTriangle down = triangle({0, 0, 0, 0, 10, 10, 10, 0, 0, 0});  // plane normal points down
    GridTriangle up = triangle({0, 0, 0, 10, 0, 0, 0, 10, 10, 0});
    ASSERT_LT(down.planeB, 0.0f);
    for (auto [x, z] : {std::pair{2.0f, 2.0f}, std::pair{1.0f, 6.0f}}) {
        float a = -1, b = -1;
        triangleHeightAt(down, x, z, a);
        triangleHeightAt(up, x, z, b);
        EXPECT_NEAR(a, z, 1e-4);
        EXPECT_NEAR(a, b, 1e-4);
    }
    EXPECT_GT(down.planeB, 0.0f);
}

TEST(TriangleGrid, VerticalTriangleWithoutFixedHeightHasNoSurface) {
    // All corners have z = 0, so the plane is upright and gives no single height for a point.
    GridTriangle wall = triangle({0, 0, 0, 10, 0, 0, 0, 10, 0, 0});
    float h = -1.0f;
    triangleHeightAt(wall, 5, 0, h);
    EXPECT_EQ(h, -1.0f);
    GridTriangle fixed = triangle({0, 0, 0, 10, 0, 0, 0, 10, 0, 3});
    triangleHeightAt(fixed, 5, 0, h);
    EXPECT_EQ(h, 3.0f);
}

TEST(TriangleGrid, BinsByTouchAndAnswersPerCell) {
    MkData::TriangleSource a{{10, 5, 10, 10, 5, 30, 64, 5, 10, 0}};  // touches x = 64 exactly
    MkData::TriangleSource b{{10, 9, 10, 10, 9, 30, 30, 9, 10, 0}};  // higher, same spot
    MkData::TriangleSource c{{0.1f, 0, 0, 0.1f, 0, 0.5f, 0.5f, 0, 0, 0}};
    std::vector<uint8_t> file = MkData::encodeTriangles({a, b, c});
    TriangleGrid grid;
    ASSERT_TRUE(grid.load(file.data(), file.size()));
    grid.bin(Vantrel::GBoundingBox({0, 0, 0}, {1024, 10, 1024}));
    EXPECT_EQ(grid.cell(0, 0).size(), 3u);
    EXPECT_EQ(grid.cell(1, 0).size(), 1u);  // only the one reaching x = 64
    // The searches start from opposite extremes because each only replaces a value it improves on.
    // Both a and b cover (12, 12), giving 9 as the highest and 5 as the lowest.
    float h = -FLT_MAX;
    EXPECT_TRUE(grid.highestAt(0, 0, 12, 12, h));
    EXPECT_EQ(h, 9.0f);
    h = FLT_MAX;
    EXPECT_TRUE(grid.lowestAt(0, 0, 12, 12, h));
    EXPECT_EQ(h, 5.0f);
    h = -FLT_MAX;
    EXPECT_FALSE(grid.highestAt(3, 3, 200, 200, h));
    EXPECT_EQ(h, -FLT_MAX);

    // An empty box (a block without tiles) bins from x = 1: the tiny triangle below it is lost.
    grid.bin(Vantrel::GBoundingBox());
    // Two entries, not five, also show that binning again replaces the earlier cell lists.
    EXPECT_EQ(grid.cell(0, 0).size(), 2u);
}

TEST(TriangleGrid, RayHitsFrontFaceOnly) {
    MkData::TriangleSource front{{0, 0, 0, 0, 0, 10, 10, 0, 0, 0}};
    MkData::TriangleSource back{{0, 0, 0, 10, 0, 0, 0, 0, 10, 0}};
    struct Case {
        const char* what;
        MkData::TriangleSource tri;
        Ray ray;
        float distance;
    } cases[] = {
        {"down onto the front", front, rayFrom({2, 20, 2}, {0, -1, 0}), 20},
        {"up from below", front, rayFrom({2, -20, 2}, {0, 1, 0}), FLT_MAX},
        {"down onto the back", back, rayFrom({2, 20, 2}, {0, -1, 0}), FLT_MAX},
        {"parallel", front, rayFrom({-5, 0, 2}, {1, 0, 0}), FLT_MAX},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> file = MkData::encodeTriangles({c.tri});
        TriangleGrid grid;
        ASSERT_TRUE(grid.load(file.data(), file.size()));
        grid.bin(Vantrel::GBoundingBox({0, 0, 0}, {1024, 0, 1024}));
        // A miss leaves FLT_MAX in place, so its difference from the expected value is exactly 0.
        float d = FLT_MAX;
        grid.rayDistance(0, 0, c.ray, d);
        EXPECT_NEAR(d, c.distance, 1e-3) << c.what;
    }
}

TEST(TriangleGrid, RefusesCountsBeyondTheBytes) {
    // The count is stored low byte first. Setting the top bit of byte 3 makes it negative, and
    // 0x10 in byte 2 turns 2 into 1048578, far more than the bytes hold.
    std::vector<uint8_t> good = MkData::encodeTriangles({MkData::TriangleSource{}, MkData::TriangleSource{}});
    std::vector<uint8_t> negative = good;
    negative[3] = 0x80;
    std::vector<uint8_t> huge = good;
    huge[2] = 0x10;
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"cut count", {2, 0, 0}},
        {"cut record", std::vector<uint8_t>(good.begin(), good.end() - 1)},
        {"negative count", negative},
        {"count beyond bytes", huge},
    };
    for (const Case& c : cases) {
        TriangleGrid grid;
        std::string error;
        EXPECT_FALSE(grid.load(c.bytes.data(), c.bytes.size(), &error)) << c.what;
        // A refused load must leave the grid empty, not partly filled.
        EXPECT_EQ(grid.count(), 0u) << c.what;
        EXPECT_FALSE(error.empty());
    }
    TriangleGrid grid;
    EXPECT_TRUE(grid.load(good.data(), good.size()));
    EXPECT_EQ(grid.count(), 2u);
}

}  // namespace
