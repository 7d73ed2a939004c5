// BUILDING objects: the file reader, view classes, cell lists and the batches on the recording
// device (vertex format, texture per call, vertex and index counts).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "imbrel/world/massbuffer.h"
#include "platform/gfx/precordingdevice.h"
#include "tools/mkdata/mapwriter.h"
#include "tovask/terrorlog.h"
#include "worldfixture.h"

using MkData::MassObjectSource;

namespace {

// Texture kinds by id: 0 kind 1, 1 kind 5, 2 kind 2, 3 kind 10, 4 kind 13, 5 kind 20; ids 6 and 7 have
// type 0 (plain); the list ends there.
class MassPoolFake : public TerrainTextureUsers, public TerrainDrawTextures {
public:
    void addUser(int id) override { ++users[id]; }
    void removeUser(int id) override { --users[id]; }
    void getTexture(int) override {}
    bool textureType(int id, uint8_t& type) override {
        static const uint8_t kinds[8] = {1, 5, 2, 10, 13, 20, 0, 0};
        if (id < 0 || id >= 8) return false;
        type = kinds[id];
        return true;
    }
    Platform::GfxBaseTexture* drawTexture(int id) override {
        return id >= 0 && id < static_cast<int>(byId.size()) ? byId[id] : nullptr;
    }
    int users[8] = {};
    std::vector<Platform::GfxBaseTexture*> byId;
};

class MassFakeNeighbours : public StandaloneMassNeighbours {
public:
    uint32_t lastElapsedMs() override { return elapsed; }
    int groundOption() override { return ground; }
    bool cameraManipulatorSet() override { return manipulator; }
    uint32_t elapsed = 16;
    int ground = 1;
    bool manipulator = true;
};

std::string massDrawLine(int vertices, int indices) {
    return "drawIndexedPrimitiveUP 4 0 " + std::to_string(vertices) + " " + std::to_string(indices / 3) +
           " 101 32";
}

// An object of n vertices on a line near (x, z) with one triangle.
MassObjectSource massStrip(int index, int n, float x, float z) {
    MassObjectSource o{0, index, {}, {0, 1, 2}};
    for (int i = 0; i < n; ++i) {
        for (float f : {x + 0.001f * i, 1.0f, z, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f}) o.vertices.push_back(f);
    }
    return o;
}

class MassTest : public ::testing::Test {
protected:
    void SetUp() override {
        MassTexture::init(8, &pool_);
        for (int id = 0; id < 8; ++id) {
            Platform::GfxTexture* t = nullptr;
            device_.createTexture(4, 4, 1, 0, Platform::FMT_A8R8G8B8, 1, &t);
            pool_.byId.push_back(t);
        }
        frame_.device = &device_;
        frame_.textures = &pool_;
        blockBox_.min.set(0.0f, 0.0f, 0.0f);
        blockBox_.max.set(1024.0f, 100.0f, 1024.0f);
    }
    void TearDown() override {
        MassTexture::free();
        for (Platform::GfxBaseTexture* t : pool_.byId) t->release();
    }
    // Loads the objects into a block at the origin with these TEXTURES ids and takes its texture
    // references, as a block joining the window does.
    MassTerrain& loadBlock(const std::vector<MassObjectSource>& objects, const std::vector<int>& ids) {
        mass_ = std::make_unique<MassTerrain>(nullptr);
        std::vector<uint8_t> bytes = MkData::encodeBuilding(objects);
        EXPECT_TRUE(mass_->load(bytes.data(), bytes.size(), 10000, 10000));
        for (int id : ids) mass_->setTextureId(id);
        mass_->buildCells(blockBox_);
        mass_->acquireTextures();
        MassTexture::buildChains();
        return *mass_;
    }
    void showAll() {
        for (int i = 0; i < 256; ++i) mass_->showCell(i / 16, i % 16);
    }
    std::string bind(int id) const { return "setTexture 0 " + device_.nameOf(pool_.byId[id]); }
    std::vector<std::string> drawCalls() {
        std::vector<std::string> out;
        for (const std::string& c : device_.calls()) {
            if (c.rfind("setVertexShader", 0) == 0 || c.rfind("setTexture ", 0) == 0 ||
                c.rfind("drawIndexedPrimitiveUP", 0) == 0)
                out.push_back(c);
        }
        device_.clearCalls();
        return out;
    }

    Platform::RecordingDevice device_;
    MassPoolFake pool_;
    MassFakeNeighbours neighbours_;
    TerrainDrawFrame frame_;
    Vantrel::GBoundingBox blockBox_;
    std::unique_ptr<MassTerrain> mass_;
    MassBuffer buffer_;
};

TEST(MassFile, ReadsWhatTheWriterWrites) {
    std::vector<MassObjectSource> src = {MkData::massBox(2, 3, 10, 0, 20, 4, 6, 8),
                                         MkData::massTree(0, 1, 5, 0, 5, 30),
                                         MkData::massGrass(7, 2, 0, 0, 0, 2)};
    std::vector<uint8_t> bytes = MkData::encodeBuilding(src);
    std::vector<MassObject> objects;
    std::string error;
    ASSERT_TRUE(parseBuildingFile(bytes.data(), bytes.size(), objects, &error)) << error;
    ASSERT_EQ(objects.size(), 3u);
    EXPECT_EQ(objects[0].fileKind, 2);
    EXPECT_EQ(objects[0].texture, 3);
    EXPECT_EQ(objects[0].vertexCount(), 8);
    EXPECT_EQ(objects[0].indexCount(), 36);
    EXPECT_FLOAT_EQ(objects[0].box.max.y, 6.0f);
    EXPECT_FLOAT_EQ(objects[0].box.max.z, 28.0f);
    EXPECT_EQ(objects[1].vertexCount(), 9);
    EXPECT_FLOAT_EQ(objects[1].vertices[1].position[1], 30.0f);
    EXPECT_EQ(objects[2].indices, (std::vector<uint16_t>{0, 2, 1, 1, 2, 3, 0, 1, 2, 1, 3, 2}));
    // The grass patch is flat in z: that axis grows by 2.
    EXPECT_FLOAT_EQ(objects[2].box.max.z, 2.0f);
}

TEST(MassFile, RefusesShortFilesBadCountsAndIndices) {
    std::vector<uint8_t> good = MkData::encodeBuilding(
        {MkData::massBox(0, 1, 0, 0, 0, 4, 4, 4), MkData::massGrass(0, 1, 0, 0, 0, 2)});
    std::vector<MassObject> objects;
    // Every cut of a good file is refused.
    for (size_t n = 0; n < good.size(); ++n) {
        EXPECT_FALSE(parseBuildingFile(good.data(), n, objects, nullptr)) << n;
        EXPECT_TRUE(objects.empty());
    }
    auto patched = [&](size_t at, int32_t value) {
        std::vector<uint8_t> b = good;
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
        return b;
    };
    size_t vertexCountAt = 4 + 5, indexCountAt = 4 + 9 + 8 * 32;
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"negative object count", patched(0, -1)},
        {"object count beyond the file", patched(0, 0x7FFFFFFF)},
        {"negative vertex count", patched(vertexCountAt, -2)},
        {"vertex count whose bytes overflow 32 bits", patched(vertexCountAt, 0x08000001)},
        {"negative index count", patched(indexCountAt, -3)},
        {"index count beyond the file", patched(indexCountAt, 100000)},
        {"index equal to the vertex count",
         [&] {
             std::vector<uint8_t> b = good;
             b[indexCountAt + 4] = 8;
             return b;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        EXPECT_FALSE(parseBuildingFile(c.bytes.data(), c.bytes.size(), objects, &error));
        EXPECT_FALSE(error.empty());
    }
    // A bad file makes the block's load fail with a log line.
    ErrorLogLines log;
    MassTerrain mass(nullptr);
    std::vector<uint8_t> bad = patched(indexCountAt, 100000);
    EXPECT_FALSE(mass.load(bad.data(), bad.size(), 10001, 10002));
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find("[MassTerrain::load] terrain[10001,10002] bad BUILDING file"),
              std::string::npos);
}

TEST(MassFile, OversizeObjectIsLoggedAndKept) {
    for (int n : {3072, 3073}) {
        SCOPED_TRACE(n);
        ErrorLogLines log;
        std::vector<uint8_t> bytes = MkData::encodeBuilding({massStrip(1, n, 7.5f, 9.0f)});
        std::vector<MassObject> objects;
        ASSERT_TRUE(parseBuildingFile(bytes.data(), bytes.size(), objects, nullptr));
        EXPECT_EQ(objects[0].vertexCount(), n);
        std::vector<std::string> expected;
        if (n > 3072) expected.push_back("mass object vertex_count(3073) over, location(7.500000,9.000000)");
        EXPECT_EQ(log.lines(), expected);
    }
}

TEST(MassFile, ViewClassBorders) {
    // A thin upright object: its height beats 0.6 of the diagonal, so the size is the height cut down.
    struct Case {
        float height;
        int viewClass;
    } cases[] = {{7.9f, 90000},    {8.0f, 250000},   {15.9f, 250000},  {16.0f, 1000000},  {31.9f, 1000000},
                 {32.0f, 2250000}, {63.9f, 2250000}, {64.0f, 3240000}, {1.0e19f, 3240000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        MassObject o;
        o.vertices.resize(2);
        o.vertices[1].position[1] = c.height;
        o.computeBounds();
        EXPECT_EQ(o.viewClass, c.viewClass);
    }
    MassObject empty;
    empty.computeBounds();
    EXPECT_TRUE(empty.box.isEmpty());
    EXPECT_EQ(empty.viewClass, 1000000);
}

TEST_F(MassTest, ObjectOnACellEdgeIsListedInBothCellsAndDrawnOnce) {
    // x from 60 to 68 spans cells 0 and 1; z from 0 to 4 only cell 0 (and the closed edge at 64 is
    // not reached).
    loadBlock({MkData::massBox(0, 1, 60, 0, 0, 8, 2, 4)}, {1});
    EXPECT_EQ(mass_->cellList(0, 0).size(), 1u);
    EXPECT_EQ(mass_->cellList(1, 0).size(), 1u);
    EXPECT_EQ(mass_->cellList(0, 1).size(), 0u);
    mass_->showCell(0, 0);
    mass_->showCell(1, 0);
    buffer_.draw(frame_);
    EXPECT_EQ(drawCalls(), (std::vector<std::string>{"setVertexShader 0x112", bind(1), massDrawLine(8, 36)}));
    mass_->hideCell(0, 0);
    buffer_.draw(frame_);
    EXPECT_EQ(drawCalls().size(), 3u);
    mass_->hideCell(1, 0);
    buffer_.draw(frame_);
    EXPECT_EQ(drawCalls(), (std::vector<std::string>{"setVertexShader 0x112"}));
}

TEST_F(MassTest, FarShareOfTheViewClass) {
    // A 4-unit cube: view class 90,000 (300 units). Centre at (302, 302) - (300, 0): squared
    // distances from the eyes below.
    loadBlock({MkData::massBox(0, 2, 300, 0, 300, 4, 4, 4)}, {1, 6});
    showAll();
    struct Case {
        const char* what;
        float eyeX;  // the eye stands at (eyeX, 0, 302)
        float viewDistance;
        int nearDraws, farDraws;
    } cases[] = {
        {"near (0.5 of the class)", 302.0f - 212.0f, 999.0f, 1, 0},
        {"far share below 1000: not drawn at all", 302.0f - 260.0f, 999.0f, 0, 0},
        {"far share at 1000: the scene pass", 302.0f - 260.0f, 1000.0f, 0, 1},
        {"beyond the class", 302.0f - 301.0f, 1000.0f, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        frame_.eye.set(c.eyeX, 0.0f, 302.0f);
        frame_.viewDistance = c.viewDistance;
        buffer_.draw(frame_);
        EXPECT_EQ(static_cast<int>(drawCalls().size()) - 1, 2 * c.nearDraws);
        buffer_.drawFar(frame_);
        std::vector<std::string> far = drawCalls();
        EXPECT_EQ(far.empty() ? 0 : static_cast<int>(far.size()) - 1, 2 * c.farDraws);
    }
}

TEST_F(MassTest, OnlyKindOneObjectsGoToTheShadowPass) {
    // Id 0 is kind 1, id 1 kind 5, id 6 has type 0: only the first is routed to the shadow pass.
    loadBlock({MkData::massBox(0, 1, 10, 0, 10, 4, 4, 4), MkData::massBox(0, 2, 20, 0, 10, 4, 4, 4),
               MkData::massGrass(0, 3, 30, 0, 10, 2)},
              {0, 1, 6});
    mass_->showCell(0, 0);
    mass_->markObjectShadowCell(0, 0);
    buffer_.draw(frame_);
    EXPECT_EQ(drawCalls(), (std::vector<std::string>{"setVertexShader 0x112", bind(1), massDrawLine(8, 36),
                                                     bind(6), massDrawLine(4, 12)}));
    ASSERT_EQ(buffer_.shadowCells().size(), 1u);
    buffer_.drawShadowPass(frame_);
    EXPECT_EQ(drawCalls(), (std::vector<std::string>{"setVertexShader 0x112", bind(0), massDrawLine(8, 36)}));
}

// Every id of kind 1, so that objects of several textures reach the shadow pass.
class MassPoolAllKindOne : public MassPoolFake {
public:
    bool textureType(int id, uint8_t& type) override {
        if (id < 0 || id >= 8) return false;
        type = 1;
        return true;
    }
};

TEST_F(MassTest, ShadowPassDrawsEachRunOfATextureOnce) {
    // Objects by TEXTURES index (1-based): ids 0, 0, 2, 2, 2, 5 in the file; the plain chain lists a
    // bucket's objects last shown first. Strips of n vertices (one triangle each); the 6144-vertex
    // one can never be drawn and is skipped without breaking its texture's run.
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> objects;  // TEXTURES index, vertices
        std::vector<std::string> expected;
    };
    MassPoolAllKindOne allKindOne;
    const Case cases[] = {
        {"one texture: one draw",
         {{1, 3}, {1, 4}, {1, 5}},
         {"setVertexShader 0x112", bind(0), massDrawLine(12, 9)}},
        {"two textures: two draws in chain order",
         {{2, 3}, {1, 4}, {2, 5}, {1, 6}},
         {"setVertexShader 0x112", bind(0), massDrawLine(10, 6), bind(2), massDrawLine(8, 6)}},
        {"a run past the batch: split, the texture bound once",
         {{1, 3072}, {1, 3072}, {3, 7}},
         {"setVertexShader 0x112", bind(0), massDrawLine(3072, 3), massDrawLine(3072, 3), bind(5),
          massDrawLine(7, 3)}},
        {"an object too large for any batch is skipped",
         {{1, 3}, {1, 6144}, {1, 4}},
         {"setVertexShader 0x112", bind(0), massDrawLine(7, 6)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MassTexture::init(8, &allKindOne);
        std::vector<MassObjectSource> objects;
        for (const auto& [index, vertices] : c.objects)
            objects.push_back(massStrip(index, vertices, 10.0f, 10.0f));
        loadBlock(objects, {0, 2, 5});
        mass_->showCell(0, 0);
        mass_->markObjectShadowCell(0, 0);
        buffer_.draw(frame_);
        drawCalls();
        buffer_.drawShadowPass(frame_);
        EXPECT_EQ(drawCalls(), c.expected);
    }
}

TEST_F(MassTest, BatchLimitsAndOversizeObjects) {
    // Each strip object has one triangle; a draw line gives its vertices and its objects' triangles.
    struct Case {
        std::vector<int> sizes;
        std::vector<std::pair<int, int>> draws;  // vertices, objects
    } cases[] = {
        {{3071, 3072}, {{6143, 2}}},
        {{3072, 3072}, {{3072, 1}, {3072, 1}}},
        {{6143}, {{6143, 1}}},
        {{6144, 5}, {{5, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sizes[0]);
        std::vector<MassObjectSource> objects;
        for (int n : c.sizes) objects.push_back(massStrip(1, n, 10.0f, 10.0f));
        MassTexture::init(8, &pool_);
        loadBlock(objects, {1});
        mass_->showCell(0, 0);
        buffer_.draw(frame_);
        std::vector<std::string> expected = {"setVertexShader 0x112", bind(1)};
        for (auto [vertices, count] : c.draws) expected.push_back(massDrawLine(vertices, 3 * count));
        EXPECT_EQ(drawCalls(), expected);
    }
}

TEST_F(MassTest, TextureIdsOutsideThePoolAreRefused) {
    // An id of -1 (a TEXTURES entry read with a sign) and one past the pool make no bucket and no
    // pool user: their objects are counted but never drawn.
    loadBlock({MkData::massBox(0, 1, 10, 0, 10, 4, 4, 4), MkData::massBox(0, 2, 10, 0, 10, 4, 4, 4)},
              {-1, 8});
    EXPECT_EQ(MassTexture::get(-1), nullptr);
    for (int u : pool_.users) EXPECT_EQ(u, 0);
    mass_->showCell(0, 0);
    EXPECT_EQ(mass_->object(0).visibleCount, 1);
    buffer_.draw(frame_);
    EXPECT_EQ(drawCalls(), (std::vector<std::string>{"setVertexShader 0x112"}));
    mass_->releaseTextures();
    mass_->hideCell(0, 0);
    EXPECT_EQ(mass_->object(0).visibleCount, 0);
}

TEST_F(MassTest, UnlinkingANodeNeverListedLeavesTheListAlone) {
    // Object 0 is shown before its bucket exists (counted, not listed); object 1 after.
    mass_ = std::make_unique<MassTerrain>(nullptr);
    std::vector<uint8_t> bytes = MkData::encodeBuilding(
        {MkData::massBox(0, 1, 10, 0, 10, 4, 4, 4), MkData::massBox(0, 1, 100, 0, 10, 4, 4, 4)});
    ASSERT_TRUE(mass_->load(bytes.data(), bytes.size(), 10000, 10000));
    mass_->setTextureId(1);
    mass_->buildCells(blockBox_);
    mass_->showCell(0, 0);
    mass_->acquireTextures();
    MassTexture::buildChains();
    mass_->showCell(1, 0);
    MassTextureBucket* b = MassTexture::get(1);
    ASSERT_EQ(b->head, &mass_->node(1));
    mass_->hideCell(0, 0);
    EXPECT_EQ(b->head, &mass_->node(1));
    EXPECT_EQ(b->tail, &mass_->node(1));
}

TEST_F(MassTest, KindTwoDrawsByItsOwnDistanceWithTheCamera) {
    loadBlock({MkData::massBox(2, 1, 10, 0, 10, 4, 4, 4)}, {2});
    showAll();
    neighbours_.manipulator = false;
    buffer_.drawByDistance(frame_, neighbours_);
    EXPECT_EQ(drawCalls(), (std::vector<std::string>{"setVertexShader 0x112"}));
    neighbours_.manipulator = true;
    buffer_.drawByDistance(frame_, neighbours_);
    EXPECT_EQ(drawCalls(), (std::vector<std::string>{"setVertexShader 0x112", bind(2), massDrawLine(8, 36)}));
    frame_.eye.set(12.0f + 301.0f, 0.0f, 12.0f);
    buffer_.drawByDistance(frame_, neighbours_);
    EXPECT_EQ(drawCalls(), (std::vector<std::string>{"setVertexShader 0x112"}));
    // Plain draws never see it.
    frame_.eye.set(0.0f, 0.0f, 0.0f);
    buffer_.draw(frame_);
    EXPECT_EQ(drawCalls(), (std::vector<std::string>{"setVertexShader 0x112"}));
}

TEST_F(MassTest, SwayingObjectsFollowTheCameraAtEveryFrameRate) {
    // A tree of kind 10 (id 3) with view class 1,000,000 or less; the far eye is beyond it.
    loadBlock({MkData::massTree(0, 1, 100, 0, 100, 30)}, {3});
    showAll();
    const Vantrel::Vec3 nearEye(100.0f, 0.0f, 100.0f), farEye(100.0f + 2000.0f, 0.0f, 100.0f);
    auto frameDraws = [&](const Vantrel::Vec3& eye) {
        frame_.eye = eye;
        buffer_.drawAnimated(frame_, neighbours_);
        return drawCalls().size() > 1;
    };
    // 16 ms: the fourth frame steps the sway with the flags of the still frame before it.
    neighbours_.elapsed = 16;
    EXPECT_TRUE(frameDraws(nearEye));
    EXPECT_TRUE(frameDraws(nearEye));
    EXPECT_TRUE(frameDraws(nearEye));
    EXPECT_TRUE(frameDraws(farEye));
    EXPECT_FALSE(frameDraws(farEye));
    // 50 ms: every frame sways, and from the second on the distances follow the eye.
    neighbours_.elapsed = 50;
    EXPECT_FALSE(frameDraws(nearEye));
    EXPECT_TRUE(frameDraws(nearEye));
    EXPECT_FALSE(frameDraws(farEye));
    EXPECT_TRUE(frameDraws(nearEye));
}

TEST_F(MassTest, GroundOptionThreeFreezesTheSway) {
    loadBlock({MkData::massTree(0, 1, 100, 0, 100, 30)}, {3});
    showAll();
    neighbours_.elapsed = 60;
    buffer_.drawAnimated(frame_, neighbours_);
    MassObject& tree = mass_->object(0);
    std::vector<MassVertex> pose = tree.drawn;
    EXPECT_NE(pose[0].position[2], tree.vertices[0].position[2]);
    neighbours_.ground = 3;
    for (int i = 0; i < 5; ++i) buffer_.drawAnimated(frame_, neighbours_);
    EXPECT_EQ(buffer_.animationTime(), 0u);
    EXPECT_EQ(std::memcmp(pose.data(), tree.drawn.data(), pose.size() * sizeof(MassVertex)), 0);
    EXPECT_EQ(drawCalls().back(), massDrawLine(9, 48));
}

TEST_F(MassTest, EmptyGrassObjectIsDrawnWithoutSway) {
    // Kind 20 (id 5) without vertices: no amplitude, nothing read from a vertex it lacks.
    MassObjectSource empty{0, 1, {}, {}};
    loadBlock({empty, MkData::massGrass(0, 1, 10, 0, 10, 2)}, {5});
    EXPECT_EQ(mass_->object(0).amplitude, 0.0f);
    EXPECT_GT(mass_->object(1).amplitude, 0.0f);
    mass_->showCell(0, 0);
    mass_->showCell(15, 15);
    neighbours_.elapsed = 60;
    buffer_.drawAnimated(frame_, neighbours_);
    EXPECT_EQ(drawCalls().back(), massDrawLine(4, 12));
}

}  // namespace

namespace {

TEST(MassBlock, BuildingSectionLoadsIntoTheBlockAndABadFileFailsIt) {
    WorldArchive archive;
    archive.addMap(R"(@map 7
texture 0 1 a
texture 1 10 pine
block 10000 10000
  ground flat 0
  building 0 1
  object box 0 1 700 0 700 60 40 60
  object tree 0 2 500 0 600 60
block 10001 10000
  ground flat 0
  building 0
  object box 0 1 100 0 100 4 4 4
)");
    // The second block's file loses its last byte.
    std::vector<uint8_t>* cut = archive.find("data/map007/dat/d007x10001z10000.bld");
    ASSERT_NE(cut, nullptr);
    cut->pop_back();
    archive.open();
    ErrorLogLines log;
    Terrain block;
    ASSERT_TRUE(block.load(10000, 10000, 7));
    auto* mass = dynamic_cast<MassTerrain*>(block.layer(LAYER_BUILDING));
    ASSERT_NE(mass, nullptr);
    ASSERT_EQ(mass->objectCount(), 2);
    // Placed from the block's origin (0, 0): the shed spans cells 10 to 11 in x and z.
    EXPECT_EQ(mass->cellList(10, 10).size(), 1u);
    EXPECT_EQ(mass->cellList(11, 11).size(), 1u);
    EXPECT_EQ(mass->object(1).texture, 1);
    EXPECT_FALSE(block.load(10001, 10000, 7));
    EXPECT_TRUE(log.has(
        "[data/map007/dat/d007x10001z10000.map] cannot open data/map007/dat/d007x10001z10000.bld error"))
        << ::testing::PrintToString(log.lines());
}

}  // namespace
