// Tile batches on the recording device: draws per texture, batch limits, the shadow pass and the
// near/far split. Expected lines: "drawIndexedPrimitiveUP type minIndex vertices triangles format
// stride".
#include <gtest/gtest.h>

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

    Platform::RecordingDevice device_;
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
    EXPECT_EQ(drawCalls(), (std::vector<std::string>{"setVertexShader 0x252", bind(2), tileDrawLine(1),
                                                     bind(2), tileDrawLine(1)}));
    // Marks are used up: the next frame draws all four in the main pass.
    device_.clearCalls();
    buffer_.draw(frame_);
    EXPECT_EQ(drawCalls().back(), tileDrawLine(4));
    EXPECT_TRUE(buffer_.shadowCells().empty());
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
