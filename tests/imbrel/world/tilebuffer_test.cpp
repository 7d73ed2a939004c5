// Tile batches on the recording device: draws per texture, batch limits, the shadow pass and the
// near/far split. Expected lines: "drawIndexedPrimitiveUP type minIndex vertices triangles format
// stride".
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "imbrel/world/tilebuffer.h"
#include "platform/gfx/precordingdevice.h"

namespace {

std::string tileDrawLine(int cells) {
    return "drawIndexedPrimitiveUP 4 0 " + std::to_string(25 * cells) + " " + std::to_string(32 * cells) +
           " 101 44";
}

class TileDrawTextures : public TerrainDrawTextures {
public:
    Platform::GfxBaseTexture* drawTexture(int id) override {
        return id >= 0 && id < static_cast<int>(byId.size()) ? byId[id] : nullptr;
    }
    std::vector<Platform::GfxBaseTexture*> byId;
};

// Keeps, per user-pointer draw, the corners of its triangles in drawing order (each corner's x, y
// and z and its first texture coordinates): what reaches the rasteriser, however the draws are cut.
class TriangleKeepingDevice : public Platform::RecordingDevice {
public:
    Platform::GfxResult drawIndexedPrimitiveUP(uint32_t type, uint32_t minIndex, uint32_t vertexCount,
                                               uint32_t primitiveCount, const void* indices,
                                               uint32_t indexFormat, const void* vertices,
                                               uint32_t stride) override {
        std::vector<std::array<float, 5>> corners;
        const auto* index = static_cast<const uint16_t*>(indices);
        const auto* base = static_cast<const uint8_t*>(vertices);
        for (uint32_t i = 0; i < primitiveCount * 3; ++i) {
            EXPECT_LT(index[i], vertexCount);
            TileVertex v;
            std::memcpy(&v, base + size_t(index[i]) * stride, sizeof v);
            corners.push_back({v.position[0], v.position[1], v.position[2], v.uv0[0], v.uv0[1]});
        }
        draws.push_back(std::move(corners));
        return RecordingDevice::drawIndexedPrimitiveUP(type, minIndex, vertexCount, primitiveCount, indices,
                                                       indexFormat, vertices, stride);
    }
    std::vector<std::vector<std::array<float, 5>>> draws;
};

class TileBufferTest : public ::testing::Test {
protected:
    void SetUp() override {
        TileTexture::init(8, nullptr);
        // Ids 0 to 3 have textures in the pool; ids 4 to 7 have none.
        defaultTexture_ = makeTexture();
        for (int id = 0; id < 4; ++id) textures_.byId.push_back(makeTexture());
        frame_.device = &device_;
        frame_.defaultTexture = defaultTexture_;
        frame_.textures = &textures_;
    }
    void TearDown() override {
        TileTexture::free();
        for (Platform::GfxBaseTexture* t : textures_.byId) t->release();
        defaultTexture_->release();
    }
    Platform::GfxTexture* makeTexture() {
        Platform::GfxTexture* t = nullptr;
        EXPECT_EQ(device_.createTexture(4, 4, 1, 0, Platform::FMT_A8R8G8B8, 1, &t), Platform::GFX_OK);
        return t;
    }
    // A block whose cells all use `id`, each cell box 64 x 64 at x = 64 cx + xShift, z = 64 cz - 32.
    TileTerrain& addBlock(int id, float xShift = 0.0f) {
        blocks_.push_back(std::make_unique<TileTerrain>(nullptr));
        TileTerrain& t = *blocks_.back();
        t.resetCells();
        for (int cx = 0; cx < 16; ++cx) {
            for (int cz = 0; cz < 16; ++cz) {
                TileCell& c = t.cell(cx, cz);
                c.texture = id;
                c.box.min.set(64.0f * cx + xShift, 0.0f, 64.0f * cz - 32.0f);
                c.box.max.set(64.0f * cx + 64.0f + xShift, 0.0f, 64.0f * cz + 32.0f);
            }
        }
        return t;
    }
    void showCells(TileTerrain& t, int count) {
        for (int i = 0; i < count; ++i) t.showCell(i / 16, i % 16);
    }
    // Buckets for the ids, then the chain, as the window does when a block joins (before its cells
    // are shown: a cell shown without a bucket is counted but never listed).
    void acquire(std::initializer_list<int> ids) {
        for (int id : ids) TileTexture::addTileTexture(id);
        TileTexture::buildChain();
    }
    std::string bind(int id) const { return "setTexture 0 " + device_.nameOf(textures_.byId[id]); }
    std::string bindDefault() const { return "setTexture 0 " + device_.nameOf(defaultTexture_); }
    std::vector<std::string> drawCalls() const {
        std::vector<std::string> out;
        for (const std::string& c : device_.calls()) {
            if (c.rfind("setVertexShader", 0) == 0 || c.rfind("setTexture ", 0) == 0 ||
                c.rfind("drawIndexedPrimitiveUP", 0) == 0)
                out.push_back(c);
        }
        return out;
    }

    TriangleKeepingDevice device_;
    Platform::GfxTexture* defaultTexture_ = nullptr;
    TileDrawTextures textures_;
    TerrainDrawFrame frame_;
    std::vector<std::unique_ptr<TileTerrain>> blocks_;
    TileBuffer buffer_;
};

TEST_F(TileBufferTest, OneDrawUpTo1023CellsOfATexture) {
    struct Case {
        int cells;
        std::vector<std::string> expected;
    } cases[] = {
        {1023, {"setVertexShader 0x252", bind(0), tileDrawLine(1023)}},
        {1024, {"setVertexShader 0x252", bind(0), tileDrawLine(1023), tileDrawLine(1)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cells);
        TileTexture::init(8, nullptr);
        blocks_.clear();
        acquire({0});
        for (int n = c.cells; n > 0; n -= 256) showCells(addBlock(0), n < 256 ? n : 256);
        device_.clearCalls();
        buffer_.draw(frame_);
        EXPECT_EQ(drawCalls(), c.expected);
    }
}

TEST_F(TileBufferTest, EachBucketBindsItsTextureOnceInIdOrder) {
    // Shown in the order 5, 1 (two blocks of id 1): the chain still draws id 1 first. Id 5 has no
    // texture in the pool and binds the default; id 6 has a bucket but no visible cell.
    acquire({5, 1, 6});
    showCells(addBlock(5), 3);
    showCells(addBlock(1), 256);
    showCells(addBlock(1), 10);
    device_.clearCalls();
    buffer_.draw(frame_);
    EXPECT_EQ(drawCalls(), (std::vector<std::string>{"setVertexShader 0x252", bind(1), tileDrawLine(266),
                                                     bindDefault(), tileDrawLine(3)}));
}

TEST_F(TileBufferTest, ShadowCellsOnlyInTheShadowPass) {
    acquire({2});
    TileTerrain& t = addBlock(2);
    showCells(t, 4);
    t.markShadowCell(0, 1);
    t.markShadowCell(0, 3);
    t.markShadowCell(5, 5);  // not visible: no mark
    device_.clearCalls();
    buffer_.draw(frame_);
    EXPECT_EQ(drawCalls(), (std::vector<std::string>{"setVertexShader 0x252", bind(2), tileDrawLine(2)}));
    // The list is walked from its head (last shown first).
    ASSERT_EQ(buffer_.shadowCells().size(), 2u);
    EXPECT_EQ(buffer_.shadowCells()[0]->cell, &t.cell(0, 3));
    EXPECT_EQ(buffer_.shadowCells()[1]->cell, &t.cell(0, 1));
    device_.clearCalls();
    buffer_.drawShadowPass(frame_);
    EXPECT_EQ(drawCalls(), (std::vector<std::string>{"setVertexShader 0x252", bind(2), tileDrawLine(2)}));
    // Marks are used up: the next frame draws all four in the main pass.
    device_.clearCalls();
    buffer_.draw(frame_);
    EXPECT_EQ(drawCalls().back(), tileDrawLine(4));
    EXPECT_TRUE(buffer_.shadowCells().empty());
}

// A cell's 32 triangles as separate draws of one cell each gave them: quads row by row, (v, v + 5,
// v + 1) then (v + 5, v + 6, v + 1) with v = 5 row + column, each corner as the cell holds it.
std::vector<std::array<float, 5>> cellTriangles(const TileCell& c) {
    std::vector<std::array<float, 5>> out;
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            const int v = 5 * row + column;
            for (int k : {v, v + 5, v + 1, v + 5, v + 6, v + 1}) {
                const TileVertex& t = c.vertices[k];
                out.push_back({t.position[0], t.position[1], t.position[2], t.uv0[0], t.uv0[1]});
            }
        }
    }
    return out;
}

TEST_F(TileBufferTest, ShadowPassDrawsEachRunOfATextureOnceWithTheSameTriangles) {
    // Block 0 (id 1) shows 4 cells, block 1 (id 3) 3, block 2 (id 6, no texture in the pool) 2; the
    // chain draws ids 1, 3, 6. Every vertex differs from every other, so a lost, doubled or moved
    // corner shows.
    struct Case {
        const char* what;
        std::vector<std::pair<int, std::vector<int>>> marked;  // block, cells (index cx * 16 + cz)
        std::vector<int> texturesBound;                        // -1: the default texture
        std::vector<int> cellsPerDraw;
    } cases[] = {
        {"one marked cell", {{0, {1}}}, {1}, {1}},
        {"all marked cells of one texture", {{0, {0, 1, 2, 3}}}, {1}, {4}},
        {"two textures", {{0, {1, 3}}, {1, {0, 2}}}, {1, 3}, {2, 2}},
        {"three textures, one without a texture", {{2, {0, 1}}, {1, {1}}, {0, {0}}}, {1, 3, -1}, {1, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TileTexture::init(8, nullptr);
        blocks_.clear();
        acquire({1, 3, 6});
        const int ids[3] = {1, 3, 6};
        const int shown[3] = {4, 3, 2};
        for (int b = 0; b < 3; ++b) {
            TileTerrain& t = addBlock(ids[b], 2048.0f * b);
            for (int i = 0; i < 256; ++i) {
                for (int k = 0; k < 25; ++k) {
                    TileVertex& v = t.cell(i / 16, i % 16).vertices[k];
                    v.position[0] = 1000.0f * b + 25.0f * i + k;
                    v.position[1] = static_cast<float>(b);
                    v.position[2] = static_cast<float>(i);
                    v.uv0[0] = 0.25f * (k % 5);
                    v.uv0[1] = 0.25f * (k / 5);
                }
            }
            showCells(t, shown[b]);
        }
        for (const auto& [block, cells] : c.marked) {
            for (int i : cells) blocks_[block]->markShadowCell(i / 16, i % 16);
        }
        buffer_.draw(frame_);
        std::vector<std::array<float, 5>> expected;
        for (TileCellNode* n : buffer_.shadowCells()) {
            std::vector<std::array<float, 5>> one = cellTriangles(*n->cell);
            expected.insert(expected.end(), one.begin(), one.end());
        }
        device_.clearCalls();
        device_.draws.clear();
        buffer_.drawShadowPass(frame_);

        std::vector<std::string> calls = {"setVertexShader 0x252"};
        for (size_t k = 0; k < c.texturesBound.size(); ++k) {
            calls.push_back(c.texturesBound[k] < 0 ? bindDefault() : bind(c.texturesBound[k]));
            calls.push_back(tileDrawLine(c.cellsPerDraw[k]));
        }
        EXPECT_EQ(drawCalls(), calls);
        std::vector<std::array<float, 5>> drawn;
        for (const auto& d : device_.draws) drawn.insert(drawn.end(), d.begin(), d.end());
        EXPECT_EQ(drawn, expected);
    }
}

TEST_F(TileBufferTest, FarSplitFromAViewDistanceOf1000) {
    // With the eye at the origin, cell (15, 0) shifted by -8 in x is centred at (984, 0): exactly at
    // the cutoff of 1000 - 16; shifted by -7 it lies beyond.
    acquire({0, 1});
    TileTerrain& t = addBlock(0, -8.0f);
    t.showCell(15, 0);
    t.showCell(0, 0);
    TileTerrain& beyond = addBlock(1, -7.0f);
    beyond.showCell(15, 0);
    struct Case {
        float viewDistance;
        std::vector<std::string> nearPass, farPass;
        uint8_t farFlagOfBeyond;
    } cases[] = {
        {999.0f, {"setVertexShader 0x252", bind(0), tileDrawLine(2), bind(1), tileDrawLine(1)}, {}, 0},
        {1000.0f,
         {"setVertexShader 0x252", bind(0), tileDrawLine(2)},
         {"setVertexShader 0x252", bind(1), tileDrawLine(1)},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.viewDistance);
        frame_.viewDistance = c.viewDistance;
        device_.clearCalls();
        buffer_.draw(frame_);
        EXPECT_EQ(drawCalls(), c.nearPass);
        EXPECT_EQ(beyond.cell(15, 0).far, c.farFlagOfBeyond);
        EXPECT_EQ(t.cell(15, 0).far, 0);
        device_.clearCalls();
        buffer_.drawFar(frame_);
        EXPECT_EQ(drawCalls(), c.farPass);
    }
    // Below 1000 the flags set by an earlier frame stay: the far cell is drawn by neither pass.
    frame_.viewDistance = 999.0f;
    device_.clearCalls();
    buffer_.draw(frame_);
    buffer_.drawFar(frame_);
    EXPECT_EQ(drawCalls(), (std::vector<std::string>{"setVertexShader 0x252", bind(0), tileDrawLine(2)}));
}

}  // namespace
