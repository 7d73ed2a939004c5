// A terrain block: its load, script errors, heights, picks, culling and the tile texture table.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "imbrel/world/terrain.h"
#include "tools/mkdata/mapwriter.h"
#include "worldfixture.h"

using Vantrel::Ray;
using Vantrel::Vec3;

namespace {

// Map 7: a flat block, a ramp along x, a bridge block with an EXTRA_TERRAIN floor and an UP_TERRAIN
// ceiling, and an indoor-style block whose floor triangles reach past its edge.
const char* const HEIGHT_MAP = R"(@map 7
texture 1 1 grass
texture 2 1 sand
block 10000 10000
  ground flat 10
  textures 1 2
  cell 3 4 2 3
block 10001 10000
  ground ramp 0 0.5 0
block 10000 10001
  ground flat 0
  extra 100 20 1124  100 20 1324  300 20 1124
  up 0 50 1024  0 50 2048  1024 50 1024
block 10001 10001
  ground flat -500
  extra 1024 5 1024  1024 5 2048  2148 5 1024
)";

// Four vertical planes keep x in [x0, x1] and z in [z0, z1]; top and bottom exclude everything and
// must never be tested.
Vantrel::GPolytope strip(float x0, float x1, float z0, float z1) {
    Vantrel::GPolytope p;
    p.addPlane(Vantrel::Plane(1, 0, 0, -x0));
    p.addPlane(Vantrel::Plane(0, 1, 0, -1.0e6f));
    p.addPlane(Vantrel::Plane(-1, 0, 0, x1));
    p.addPlane(Vantrel::Plane(0, -1, 0, -1.0e6f));
    p.addPlane(Vantrel::Plane(0, 0, 1, -z0));
    p.addPlane(Vantrel::Plane(0, 0, -1, z1));
    return p;
}

// One ground-height query a row: whether a height was found and which (-FLT_MAX: left as it was).
struct GroundHeightCase {
    const char* what;
    Terrain* block;
    float x, z;
    bool found;
    float height;
};

void expectGroundHeights(const std::vector<GroundHeightCase>& cases) {
    for (const GroundHeightCase& c : cases) {
        float h = -FLT_MAX;
        EXPECT_EQ(c.block->getGroundHeight(c.x, c.z, h), c.found) << c.what;
        EXPECT_NEAR(h, c.height, 1e-3) << c.what;
    }
}

TEST(Terrain, BlockIndex) {
    struct Case {
        float c;
        int index;
    } cases[] = {{-1024.0f, 9998},
                 {-1023.5f, 9999},
                 {-0.001f, 9999},
                 {0.0f, 10000},
                 {1023.9f, 10000},
                 {1024.0f, 10001},
                 {-2048.0f, 9997},
                 {5000.0f, 10004},
                 // Server coordinates far outside the world, or NaN, clamp instead of overflowing.
                 {1.5e13f, 10976},
                 {-1.5e13f, 9023},
                 {std::nanf(""), 10000}};
    for (const Case& c : cases) EXPECT_EQ(blockIndex(c.c), c.index) << c.c;
}

TEST(Terrain, MissingScriptNamesItsBasePath) {
    WorldArchive archive;
    archive.addText("data/placeholder", "x");
    archive.open();
    ErrorLogLines log;
    struct Case {
        int map, bx, bz;
        const char* path;
    } cases[] = {
        {7, 10003, 10005, "data/map007/dat/d007x10003z10005.map"},
        {0, 10000, 10000, "data/map000/dat/d000x10000z10000.map"},
        {123, 9999, 10001, "data/map123/dat/d123x9999z10001.map"},
    };
    Terrain block;
    for (const Case& c : cases) {
        log.clear();
        EXPECT_FALSE(block.load(c.bx, c.bz, c.map));
        EXPECT_EQ(block.mapId(), -1);  // never revived in this state
        EXPECT_EQ(log.lines(),
                  std::vector<std::string>{"[" + std::string(c.path) + "] can not read mapfiele "});
    }
}

TEST(Terrain, HeightsOnFlatRampAndBridgeBlocks) {
    WorldArchive archive;
    archive.addMap(HEIGHT_MAP);
    archive.open();
    Terrain flat, ramp, bridge, indoor;
    ASSERT_TRUE(flat.load(10000, 10000, 7));
    ASSERT_TRUE(ramp.load(10001, 10000, 7));
    ASSERT_TRUE(bridge.load(10000, 10001, 7));
    ASSERT_TRUE(indoor.load(10001, 10001, 7));
    EXPECT_EQ(flat.mapId(), 7);

    expectGroundHeights({
        {"flat", &flat, 512.3f, 700.7f, true, 10.0f},
        {"flat on a cell corner", &flat, 64.0f, 64.0f, true, 10.0f},
        {"ramp", &ramp, 1124.0f, 300.0f, true, 50.0f},
        // On a vertex column line between two rows neither triangle holds the point; the nudged try
        // (0.1, 0.08) further on does, and the ramp shows it was the nudged point.
        {"ramp, nudged retry", &ramp, 1024.0f + 64.0f, 8.0f, true, 32.05f},
        {"bridge floor above the tiles", &bridge, 150.0f, 1150.0f, true, 20.0f},
        {"bridge block beside the floor", &bridge, 600.0f, 1900.0f, true, 0.0f},
    });

    struct IndoorCase {
        float dx;
        bool found;
        float height;
    } indoorCases[] = {
        {512.0f, true, 5.0f}, {1024.0005f, true, 5.0f}, {1024.002f, false, 0.0f}, {-0.002f, false, 0.0f}};
    for (const IndoorCase& c : indoorCases) {
        float h = -FLT_MAX;
        EXPECT_EQ(indoor.getMeshGroundHeight(1024.0f + c.dx, 1100.0f, h), c.found) << c.dx;
        EXPECT_NEAR(h, c.height, 1e-4) << c.dx;
    }

    float ceiling = FLT_MAX;
    EXPECT_TRUE(bridge.getCeilingHeight(100.0f, 1100.0f, ceiling));
    EXPECT_EQ(ceiling, 50.0f);
    ceiling = FLT_MAX;
    EXPECT_FALSE(bridge.getCeilingHeight(1000.0f, 2000.0f, ceiling));
    EXPECT_EQ(ceiling, FLT_MAX);
    ceiling = FLT_MAX;
    EXPECT_FALSE(bridge.getCeilingHeight(100.0f, 3000.0f, ceiling));  // out of the block's range
}

// Map 8, block (10000, 10000): flat at 0 but for the grid point (5, 4), x 80 and z 64, raised to 16.
// The quad x 64 to 80, z 64 to 80 (cell (1, 1), first column and row) is split along Q01 (80, 64) to
// Q10 (64, 80): its first triangle rises as x - 64, its second as 80 - z. The next quad east, x 80
// to 96, falls as 16 - (x - 80) - (z - 64) on its first triangle. Block (10000, 10001) holds a floor
// triangle at 20 over (100, 1124), (100, 1324), (300, 1124).
const char* const BUMP_MAP = R"(@map 8
block 10000 10000
  ground flat 0
  height 5 4 16
block 10000 10001
  ground flat 0
  extra 100 20 1124  100 20 1324  300 20 1124
)";

TEST(Terrain, GroundHeightsAtCellAndQuadBorders) {
    WorldArchive archive;
    archive.addMap(BUMP_MAP);
    archive.addMap(HEIGHT_MAP);
    archive.open();
    Terrain bump, bridge;
    ASSERT_TRUE(bump.load(10000, 10000, 8));
    ASSERT_TRUE(bridge.load(10000, 10001, 8));
    const float nan = std::nanf("");
    expectGroundHeights({
        {"first triangle", &bump, 70.0f, 66.0f, true, 6.0f},
        {"second triangle", &bump, 78.0f, 76.0f, true, 4.0f},
        {"on the diagonal", &bump, 72.0f, 72.0f, true, 8.0f},
        // A row line belongs to the first triangle of the quad below it, in the next cell too.
        {"cell border along z", &bump, 70.0f, 64.0f, true, 6.0f},
        // A column line inside a quad's row belongs to neither: the nudged point (+0.1, +0.08) answers.
        {"cell border along x", &bump, 64.0f, 70.0f, true, 0.1f},
        {"column line inside the cell", &bump, 80.0f, 70.0f, true, 16.0f - 0.1f - 6.08f},
        {"far corner of the bump's quad", &bump, 79.9f, 64.0f, true, 15.9f},
        {"flat beside it", &bump, 200.0f, 300.0f, true, 0.0f},
        {"floor triangle over a cell border", &bridge, 128.0f, 1152.0f, true, 20.0f},
        {"floor's edge on a cell border", &bridge, 100.0f, 1152.0f, true, 20.0f},
        {"beside the floor", &bridge, 320.0f, 1152.0f, true, 0.0f},
        // West of the block: the nudges never reach a triangle.
        {"outside the block", &bump, -10.0f, 30.0f, false, -FLT_MAX},
        {"not a number", &bump, nan, 30.0f, false, -FLT_MAX},
    });

    // The block loaded in place for another place answers for its new ground, not from what it kept.
    ASSERT_TRUE(bump.load(10000, 10000, 7));
    float h = -FLT_MAX;
    EXPECT_TRUE(bump.getGroundHeight(70.0f, 66.0f, h));
    EXPECT_EQ(h, 10.0f);
    ASSERT_TRUE(bump.load(10001, 10000, 7));
    h = -FLT_MAX;
    EXPECT_TRUE(bump.getGroundHeight(1024.0f + 70.0f, 66.0f, h));
    EXPECT_NEAR(h, 35.0f, 1e-3) << "the ramp, at its own place";
}

// The block's height query answers as its cells do, to the bit, over every line and in between, on a
// surface whose every quad leans its own way; outside the cell and for non-numbers too.
TEST(Terrain, BlockHeightsEqualTheCellsToTheBit) {
    WorldArchive archive;
    std::string source = "@map 9\nblock 10003 9998\n  ground ramp 3 0.37 -0.11\n";
    for (int gz = 0; gz <= 12; ++gz) {
        for (int gx = 0; gx <= 12; ++gx)
            source += "  height " + std::to_string(gx) + " " + std::to_string(gz) + " " +
                      std::to_string((gx * 7 + gz * 13) % 11 * 1.37 - 4.1) + "\n";
    }
    archive.addMap(source);
    archive.open();
    Terrain block;
    ASSERT_TRUE(block.load(10003, 9998, 9));
    const TileTerrain& tile = block.tile();
    const float x0 = 3 * 1024.0f, z0 = -2 * 1024.0f;
    const float inf = std::numeric_limits<float>::infinity(), nan = std::nanf("");
    std::vector<std::pair<float, float>> points;
    for (float u = -4.0f; u <= 196.0f; u += 0.5f) {
        for (float v = -4.0f; v <= 196.0f; v += 1.75f) points.push_back({x0 + u, z0 + v});
    }
    for (float off : {0.0f, 16.0f, 64.0f, 128.0f, 191.99f}) {
        points.push_back({x0 + off, z0 + 17.0f});
        points.push_back({x0 + 17.0f, z0 + off});
        points.push_back({std::nextafter(x0 + off, 0.0f), z0 + 40.0f});
        points.push_back({x0 + 40.0f, std::nextafter(z0 + off, 0.0f)});
    }
    for (float odd : {nan, inf, -inf}) {
        points.push_back({odd, z0 + 5.0f});
        points.push_back({x0 + 5.0f, odd});
    }
    int compared = 0;
    for (const auto& [x, z] : points) {
        for (int cx = 0; cx < 3; ++cx) {
            for (int cz = 0; cz < 3; ++cz) {
                float fromCell = -FLT_MAX, fromBlock = -FLT_MAX;
                const bool cellFound = tile.cell(cx, cz).heightAt(x, z, fromCell);
                const bool blockFound = tile.heightAt(cx, cz, x, z, fromBlock);
                ASSERT_EQ(blockFound, cellFound) << x << "," << z << " cell " << cx << "," << cz;
                ASSERT_EQ(std::memcmp(&fromBlock, &fromCell, sizeof(float)), 0)
                    << x << "," << z << " cell " << cx << "," << cz << ": " << fromBlock << " vs "
                    << fromCell;
                ++compared;
            }
        }
    }
    EXPECT_GT(compared, 100000);
}

TEST(Terrain, BlockWithoutTilesLoadedWhereATiledOneWas) {
    WorldArchive archive;
    archive.addMap(HEIGHT_MAP);
    archive.addText("data/map007/dat/d007x10005x10005.map", "");
    archive.addText("data/map007/dat/d007x10005z10005.map", "EXTRA_TERRAIN { DATAFILE near.ext }");
    archive.add("near.ext", MkData::encodeTriangles({{{64.5f, 5, 0, 64.5f, 5, 50, 100, 5, 0, 0}}}));
    archive.open();
    Terrain block;
    ASSERT_TRUE(block.load(10000, 10000, 7));
    ASSERT_TRUE(block.load(10005, 10005, 7));
    EXPECT_FALSE(block.tile().hasSurface());
    EXPECT_TRUE(block.blockBox().isEmpty());
    float h = -FLT_MAX;
    // The old block's vertices are still in the cells, at the old place and the new one alike.
    EXPECT_FALSE(block.getGroundHeight(5120.0f + 500.0f, 5120.0f + 500.0f, h));
    EXPECT_FALSE(block.getGroundHeight(500.0f, 500.0f, h));
    EXPECT_EQ(h, -FLT_MAX);
    // Triangles bin from x = 1 in an empty box: x from 64.5 reaches cell 0 (1 to 65).
    EXPECT_EQ(block.extraGrid().cell(0, 0).size(), 1u);
    block.cullCells(strip(-1.0e6f, 1.0e6f, -1.0e6f, 1.0e6f));
    EXPECT_EQ(block.visibleCount(), 0);
}

TEST(Terrain, TileCellsFromTheTedFile) {
    WorldArchive archive;
    archive.addMap(R"(@map 3
block 10002 9999
  ground flat 0
  height 2 2 8.0
  height 6 2 8.001
  cell 0 0 0 1
  cell 1 0 5 2
  cell 2 0 2
  textures 40 41
)");
    archive.open();
    Terrain block;
    ASSERT_TRUE(block.load(10002, 9999, 3));
    TileTerrain& tile = block.tile();
    EXPECT_EQ(tile.cell(0, 0).detailed, 0);  // a span of exactly 8
    EXPECT_EQ(tile.cell(1, 0).detailed, 1);  // 8.001
    EXPECT_EQ(tile.cell(0, 0).texture, 40);  // index 0 becomes the first entry
    EXPECT_EQ(tile.cell(1, 0).texture, 40);  // index beyond the list, too
    EXPECT_EQ(tile.cell(2, 0).texture, 41);
    const TileVertex& v = tile.cell(1, 0).vertices[5 * 1 + 2];  // row 1, column 2
    EXPECT_EQ(v.position[0], 2048.0f + 64.0f + 32.0f);
    EXPECT_EQ(v.position[2], -1024.0f + 16.0f);
    EXPECT_FLOAT_EQ(v.uv0[0], 0.5f);
    EXPECT_FLOAT_EQ(v.uv0[1], 0.75f);  // flip bit 1 mirrors v
    EXPECT_FLOAT_EQ(tile.cell(0, 0).vertices[1].uv0[0], 0.75f);
    EXPECT_EQ(v.diffuse[0], 127);
    EXPECT_EQ(v.diffuse[3], 255);
    EXPECT_NEAR(v.normal[1], 1.0f, 1e-6);
    EXPECT_EQ(block.blockBox().min.x, 2048.0f);
    EXPECT_EQ(block.blockBox().max.y, 8.001f);
    EXPECT_EQ(block.cellBox(1, 0).max.y, 8.001f);
}

TEST(Terrain, ReaderFailuresEndTheLoadWithTheirLines) {
    const std::string base = "data/map005/dat/d005x10000z10000";
    std::vector<uint8_t> ted = MkData::encodeTed(MkData::TedSource{});
    auto cut = [&](size_t n) { return std::vector<uint8_t>(ted.begin(), ted.begin() + n); };
    std::vector<uint8_t> badTriangles = MkData::encodeTriangles({MkData::TriangleSource{}});
    badTriangles[0] = 9;
    std::vector<uint8_t> badSolid = MkData::encodeSolid({{{1, 1}, {1, 5}, {5, 5}}});
    badSolid.pop_back();
    struct Case {
        const char* what;
        std::string section;
        std::vector<uint8_t> file;
        std::vector<std::string> lines;
    } cases[] = {
        {"heights cut",
         "TERRAIN",
         cut(100),
         {"height_map loading fail.", "[" + base + ".map] cannot open f error"}},
        {"normals cut",
         "TERRAIN",
         cut(20000),
         {"normal_map loading fail.", "[" + base + ".map] cannot open f error"}},
        {"texture map cut", "TERRAIN", cut(29700), {"[" + base + ".map] cannot open f error"}},
        {"flip map cut",
         "TERRAIN",
         cut(30000),
         {"direction map loading fail.", "[" + base + ".map] cannot open f error"}},
        {"diffuse cut",
         "TERRAIN",
         cut(46986),
         {"diffuse map loading fail.", "[" + base + ".map] cannot open f error"}},
        {"triangle count beyond the bytes",
         "EXTRA_TERRAIN",
         badTriangles,
         {"[" + base + ".map] cannot open f error"}},
        {"ceiling count beyond the bytes",
         "UP_TERRAIN",
         badTriangles,
         {"[" + base + ".map] cannot open f error"}},
        {"SOLID edges cut", "SOLID", badSolid, {"[" + base + ".map] cannot open f error"}},
    };
    for (const Case& c : cases) {
        WorldArchive archive;
        archive.add("f", c.file);
        archive.addText(base + ".map", c.section + " { DATAFILE f } SOLID { DATAFILE never }");
        archive.open();
        ErrorLogLines log;
        Terrain block;
        EXPECT_FALSE(block.load(10000, 10000, 5)) << c.what;
        EXPECT_EQ(log.lines(), c.lines) << c.what;
    }
    // A longer .ted is read up to its size; a missing data file is reported the same way.
    WorldArchive archive;
    ted.resize(ted.size() + 10, 0xEE);
    archive.add("long.ted", ted);
    archive.addText(base + ".map", "TERRAIN { DATAFILE long.ted }");
    archive.addText("data/map005/dat/d005x10000z10001.map", "TERRAIN { DATAFILE nowhere.ted }");
    archive.open();
    ErrorLogLines log;
    Terrain block;
    EXPECT_TRUE(block.load(10000, 10000, 5));
    EXPECT_FALSE(block.load(10000, 10001, 5));
    EXPECT_EQ(log.lines(), std::vector<std::string>{
                               "[data/map005/dat/d005x10000z10001.map] cannot open nowhere.ted error"});
}

TEST(Terrain, CullShowsAndHidesInLayerOrder) {
    WorldArchive archive;
    archive.addMap("@map 1\nblock 10000 10000\nground flat 0\n");
    archive.open();
    RecordingFactory factory;
    Terrain block(&factory);
    ASSERT_TRUE(block.load(10000, 10000, 1));
    factory.journal.clear();

    block.updateVisibility(strip(100, 300, 0, 200), Vec3(0, 100, 0));
    EXPECT_EQ(block.visibleCount(), 16);
    for (int cx = 0; cx < 16; ++cx) {
        for (int cz = 0; cz < 16; ++cz) {
            bool inside = cx >= 1 && cx <= 4 && cz <= 3;
            EXPECT_EQ(block.cullFlag(cx, cz), inside) << cx << "," << cz;
            EXPECT_EQ(block.shownFlag(cx, cz), inside) << cx << "," << cz;
        }
    }
    ASSERT_EQ(factory.journal.size(), 16u * 8u);
    // Cell by cell, BUILDING then Fx1 to Fx7.
    for (int k = 0; k < 8; ++k) EXPECT_EQ(factory.journal[k], std::to_string(k + 1) + " show 1 0");
    EXPECT_EQ(factory.journal[8], "1 show 1 1");
    EXPECT_NEAR(block.cellDistance(1, 0), std::sqrt(96.0f * 96.0f + 100.0f * 100.0f + 32.0f * 32.0f), 0.05);

    // Nothing visible: nothing changes.
    factory.journal.clear();
    block.updateVisibility(strip(5000, 6000, 0, 200), Vec3());
    EXPECT_EQ(block.visibleCount(), 0);
    EXPECT_TRUE(factory.journal.empty());
    EXPECT_TRUE(block.shownFlag(2, 0));

    // Only column 1 stays: the walk ends after its last cell, so the cells behind keep their state.
    block.updateVisibility(strip(100, 110, 0, 200), Vec3());
    EXPECT_EQ(block.visibleCount(), 4);
    EXPECT_TRUE(factory.journal.empty());
    EXPECT_TRUE(block.shownFlag(2, 0));

    // Column 4 only: columns 1 to 3 are hidden on the way.
    block.updateVisibility(strip(290, 300, 0, 200), Vec3());
    EXPECT_EQ(block.visibleCount(), 4);
    EXPECT_EQ(factory.journal.size(), 12u * 8u);
    EXPECT_EQ(factory.journal[0], "1 hide 1 0");
    EXPECT_FALSE(block.shownFlag(3, 3));
    EXPECT_TRUE(block.shownFlag(4, 3));

    // Indoors the tile layer is left out; leaving the window hides every shown cell, then releases.
    factory.journal.clear();
    block.releaseFromWindow();
    EXPECT_EQ(factory.journal.size(), 4u * 8u + 8u);
    EXPECT_EQ(factory.journal.back(), "8 release 10000 10000");
    EXPECT_FALSE(block.shownFlag(4, 3));
}

TEST(Terrain, PicksAndSegments) {
    WorldArchive archive;
    archive.addMap(HEIGHT_MAP);
    archive.open();
    Terrain flat, bridge;
    ASSERT_TRUE(flat.load(10000, 10000, 7));
    ASSERT_TRUE(bridge.load(10000, 10001, 7));
    auto ray = [](Vec3 from, Vec3 to) { return Ray(from, to); };
    struct Case {
        const char* what;
        Terrain* block;
        Ray ray;
        float distance;
    } cases[] = {
        {"straight down", &flat, ray({500, 110, 500}, {500, -100, 500}), 100.0f},
        {"slanted", &flat, ray({0, 70, 0}, {600, -50, 480}), std::sqrt(300.0f * 300 + 60 * 60 + 240 * 240)},
        {"the floor triangle is nearer than the tiles", &bridge, ray({150, 120, 1150}, {150, -10, 1150}),
         100.0f},
        {"from below", &flat, ray({500, -50, 500}, {500, 200, 500}), FLT_MAX},
        {"beside the block", &flat, ray({1500, 100, 500}, {1500, -100, 500}), FLT_MAX},
    };
    for (const Case& c : cases) {
        float d = FLT_MAX;
        c.block->pickCells(c.ray, d);
        EXPECT_NEAR(d, c.distance, 0.01) << c.what;
    }
    EXPECT_TRUE(flat.isSegmentBlocked(ray({100, 50, 100}, {300, -50, 100})));
    EXPECT_FALSE(flat.isSegmentBlocked(ray({1500, 50, 100}, {1700, -50, 100})));

    // The two-dimensional node test.
    Vantrel::GBoundingSphere s(10, 100, 0, 0);
    EXPECT_EQ(Terrain::nodeHitTest(Vantrel::GBoundingSphere(), ray({0, 0, 0}, {1, 0, 0})), 0);
    EXPECT_EQ(Terrain::nodeHitTest(Vantrel::GBoundingSphere(-1, 0, 0, 0), ray({0, 0, 0}, {1, 0, 0})), 2);
    EXPECT_EQ(Terrain::nodeHitTest(s, ray({95, 50, 0}, {0, 50, 0})), 2);  // starts inside the circle
    EXPECT_EQ(Terrain::nodeHitTest(s, ray({0, 0, 0}, {200, 0, 0})), 1);
    EXPECT_EQ(Terrain::nodeHitTest(s, ray({0, 0, 0}, {80, 0, 0})), 0);   // stops short
    EXPECT_EQ(Terrain::nodeHitTest(s, ray({0, 0, 0}, {-80, 0, 0})), 0);  // behind
    EXPECT_EQ(Terrain::nodeHitTest(s, ray({0, 0, 20}, {200, 0, 20})), 0);
}

struct CountingUsers : TerrainTextureUsers {
    std::map<int, int> users;
    void addUser(int id) override { ++users[id]; }
    void removeUser(int id) override { --users[id]; }
    void getTexture(int) override {}
    bool textureType(int, uint8_t&) override { return false; }
};

TEST(TileTexture, IdsOutsideTheTableAreRefusedAlike) {
    CountingUsers pool;
    TileTexture::init(3000 / 2, &pool);
    ErrorLogLines log;
    for (int id : {-5, 5000, 1500}) {
        TileTexture::addTileTexture(id);
        TileTexture::unref(id);
        TileTexture::deleteTileTexture(id);
        EXPECT_EQ(TileTexture::get(id), nullptr);
    }
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "[TileTexture::addTileTexture] texture_id(-5) fail",
                               "[TileTexture::deleteTileTexture] texture_id(-5) fail",
                               "[TileTexture::deleteTileTexture] texture_id(-5) fail",
                               "[TileTexture::addTileTexture] texture_id(5000) fail",
                               "[TileTexture::deleteTileTexture] texture_id(5000) fail",
                               "[TileTexture::deleteTileTexture] texture_id(5000) fail",
                               "[TileTexture::addTileTexture] texture_id(1500) fail",
                               "[TileTexture::deleteTileTexture] texture_id(1500) fail",
                               "[TileTexture::deleteTileTexture] texture_id(1500) fail",
                           }));
    EXPECT_TRUE(pool.users.empty());
    TileTexture::free();
}

TEST(TileTexture, ReferencesUsersAndLists) {
    CountingUsers pool;
    TileTexture::init(10, &pool);
    TileTexture::addTileTexture(4);
    TileTexture::addTileTexture(4);
    TileTexture::addTileTexture(2);
    EXPECT_EQ(pool.users[4], 1);
    TileTexture::buildChain();
    ASSERT_EQ(TileTexture::firstBucket(), TileTexture::get(2));
    EXPECT_EQ(TileTexture::get(2)->next_, TileTexture::get(4));

    // unref never deletes and never tells the pool; purge drops what is left without telling it.
    TileTexture::unref(2);
    EXPECT_NE(TileTexture::get(2), nullptr);
    TileTexture::purge();
    EXPECT_EQ(TileTexture::get(2), nullptr);
    EXPECT_EQ(pool.users[2], 1);
    TileTexture::deleteTileTexture(4);
    EXPECT_EQ(pool.users[4], 1);
    TileTexture::deleteTileTexture(4);
    EXPECT_EQ(pool.users[4], 0);

    // Cells: a cell shown twice is listed once; a cell shown while its bucket did not exist is
    // counted, and hiding it after the bucket appeared leaves the list alone.
    TileCell cells[3];
    TileCellNode nodes[3];
    for (int i = 0; i < 3; ++i) {
        nodes[i].cell = &cells[i];
        cells[i].texture = 7;
    }
    TileTexture::linkCell(&nodes[2]);  // no bucket for 7 yet
    EXPECT_EQ(cells[2].visibleCount, 1);
    TileTexture::addTileTexture(7);
    TileTexture::linkCell(&nodes[0]);
    TileTexture::linkCell(&nodes[0]);
    TileTexture::linkCell(&nodes[1]);
    TileTextureBucket* b = TileTexture::get(7);
    EXPECT_EQ(b->head, &nodes[1]);
    EXPECT_EQ(b->tail, &nodes[0]);
    TileTexture::unlinkCell(&nodes[2]);
    EXPECT_EQ(cells[2].visibleCount, 0);
    EXPECT_EQ(b->head, &nodes[1]);
    EXPECT_EQ(b->head->next, &nodes[0]);
    EXPECT_EQ(b->tail, &nodes[0]);
    TileTexture::unlinkCell(&nodes[0]);
    EXPECT_EQ(b->tail, &nodes[0]);  // still shown once
    TileTexture::unlinkCell(&nodes[0]);
    EXPECT_EQ(b->head, &nodes[1]);
    EXPECT_EQ(b->tail, &nodes[1]);
    TileTexture::unlinkCell(&nodes[1]);
    EXPECT_EQ(b->head, nullptr);
    EXPECT_EQ(b->tail, nullptr);
    TileTexture::free();
}

}  // namespace
