// The tile and BUILDING batches on the OpenGL device in a hidden window: a 3 x 3 window of blocks with
// two ground textures and baked colours, a building and a tree, seen from above at a slant. Until the
// frame passes exist the test sets what they will: lighting off, stage 0 texture x diffuse x 2.
// Each frame is also saved as a PNG in the test's temporary folder.
// It lives in a folder of its own, outside the ThreadSanitizer pass: the GL driver's threads are not
// instrumented and report races of their own.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../../../platform/gfx/gl_fixture.h"
#include "../../../support/enginegl.h"
#include "imbrel/world/massbuffer.h"
#include "imbrel/world/tilebuffer.h"
#include "overhead.h"
#include "tools/mkdata/mapwriter.h"

namespace {

constexpr int GL_TERRAIN_SIZE = 96;  // pixels; the window's 3072 units, 32 pixels a block
constexpr float GL_TERRAIN_HALF = 1536.0f;

// Ids 1 and 2 are the ground textures, 3 the building's, 4 the tree's; all plain kinds.
class GlTerrainTextures : public TerrainTextureUsers, public TerrainDrawTextures {
public:
    void addUser(int) override {}
    void removeUser(int) override {}
    void getTexture(int) override {}
    bool textureType(int id, uint8_t& type) override {
        if (id < 0 || id >= 8) return false;
        type = 0;
        return true;
    }
    Platform::GfxBaseTexture* drawTexture(int id) override {
        return id >= 0 && id < static_cast<int>(byId.size()) ? byId[id] : nullptr;
    }
    std::vector<Platform::GfxBaseTexture*> byId;
};

// The pixel where window point (x, z) at height y lands.
gfxtest::Rgb terrainPixelAt(const std::vector<uint32_t>& picture, float x, float z, float y = 0.0f) {
    float cx = x / GL_TERRAIN_HALF - 1.0f, cy = (z + y) / GL_TERRAIN_HALF - 1.0f;
    int px = static_cast<int>((cx + 1.0f) * 0.5f * GL_TERRAIN_SIZE);
    int py = static_cast<int>((1.0f - cy) * 0.5f * GL_TERRAIN_SIZE);
    uint32_t c = picture[size_t(py) * GL_TERRAIN_SIZE + px];
    return {int((c >> 16) & 0xFF), int((c >> 8) & 0xFF), int(c & 0xFF)};
}

// A .ted whose every cell uses TEXTURES index 1 and whose diffuse texels are all `grey` (alpha 255).
std::vector<uint8_t> glTerrainTed(uint8_t grey) {
    MkData::TedSource ted;
    for (size_t i = 0; i < ted.diffuse.size(); ++i) ted.diffuse[i] = (i % 4 == 3) ? 255 : grey;
    return MkData::encodeTed(ted);
}

class TerrainDrawnTest : public ::testing::Test {
protected:
    void SetUp() override {
        device_ = window_.device();
        ASSERT_NE(device_, nullptr);
        TileTexture::init(8, nullptr);
        MassTexture::init(8, &textures_);
        const uint32_t colours[5] = {0xFF000000u, 0xFFFFFFFFu, 0xFF00FF00u, 0xFF606060u, 0xFFFF0000u};
        for (uint32_t c : colours) textures_.byId.push_back(solidTexture(c));
        frame_.device = device_;
        frame_.defaultTexture = textures_.byId[0];
        frame_.textures = &textures_;
        frame_.viewDistance = 900.0f;
    }
    void TearDown() override {
        blocks_.clear();
        mass_.clear();
        MassTexture::free();
        TileTexture::free();
        for (Platform::GfxBaseTexture* t : textures_.byId) t->release();
    }
    Platform::GfxBaseTexture* solidTexture(uint32_t argb) {
        Platform::GfxTexture* t = nullptr;
        EXPECT_EQ(device_->createTexture(4, 4, 1, 0, Platform::FMT_A8R8G8B8, Platform::POOL_MANAGED, &t),
                  Platform::GFX_OK);
        Platform::GfxLockedRect locked;
        t->lockRect(0, &locked, nullptr, 0);
        for (int y = 0; y < 4; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.bits) + y * locked.pitch);
            for (int x = 0; x < 4; ++x) row[x] = argb;
        }
        t->unlockRect(0);
        return t;
    }
    // Block (bx, bz) of the window with ground texture id `ground`, baked colour `grey` and objects.
    void addBlock(int bx, int bz, int ground, uint8_t grey,
                  const std::vector<MkData::MassObjectSource>& objects) {
        auto tile = std::make_unique<TileTerrain>(nullptr);
        std::vector<uint8_t> ted = glTerrainTed(grey);
        ASSERT_TRUE(tile->load(ted.data(), ted.size(), bx, bz));
        tile->setTextureId(ground);
        ASSERT_TRUE(tile->resolveTextures());
        TileTexture::addTileTexture(ground);
        blocks_.push_back(std::move(tile));

        auto mass = std::make_unique<MassTerrain>(nullptr);
        std::vector<uint8_t> bld = MkData::encodeBuilding(objects);
        ASSERT_TRUE(mass->load(bld.data(), bld.size(), bx, bz));
        mass->setTextureId(3);
        mass->setTextureId(4);
        Vantrel::GBoundingBox box;
        float ox = (bx - 10000) * 1024.0f, oz = (bz - 10000) * 1024.0f;
        box.min.set(ox, 0.0f, oz);
        box.max.set(ox + 1024.0f, 500.0f, oz + 1024.0f);
        mass->buildCells(box);
        mass->acquireTextures();
        mass_.push_back(std::move(mass));
    }
    void showEverything() {
        TileTexture::buildChain();
        MassTexture::buildChains();
        for (auto& t : blocks_)
            for (int i = 0; i < 256; ++i) t->showCell(i / 16, i % 16);
        for (auto& m : mass_)
            for (int i = 0; i < 256; ++i) m->showCell(i / 16, i % 16);
    }
    void drawFrame() {
        using namespace Platform;
        ASSERT_EQ(device_->clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF0000FFu, 1.0f, 0), GFX_OK);
        ASSERT_EQ(device_->beginScene(), GFX_OK);
        device_->setTransform(TS_WORLD, GfxMatrix::identity());
        device_->setTransform(TS_VIEW, GfxMatrix::identity());
        device_->setTransform(TS_PROJECTION, overhead::projection(GL_TERRAIN_HALF, true));
        device_->setRenderState(RS_LIGHTING, 0);
        // Culled as the terrain pass culls, so that a card seen from its back (the tree, whose front
        // faces +z, seen from the south as here) or a face wound inward vanishes from the picture. The
        // slant puts +z up the picture, a mirror of the game's camera: its clockwise cull is this one.
        device_->setRenderState(RS_CULLMODE, CULL_CCW);
        device_->setRenderState(RS_ZENABLE, 0);
        device_->setTextureStageState(0, TSS_COLOROP, TOP_MODULATE2X);
        device_->setTextureStageState(0, TSS_COLORARG1, TA_TEXTURE);
        device_->setTextureStageState(0, TSS_COLORARG2, TA_DIFFUSE);
        device_->setTextureStageState(1, TSS_COLOROP, TOP_DISABLE);
        tiles_.draw(frame_);
        buildings_.draw(frame_);
        device_->endScene();
        ASSERT_EQ(device_->present(), GFX_OK);
    }

    gfxtest::GLWindow window_{GL_TERRAIN_SIZE, GL_TERRAIN_SIZE};
    Platform::GfxDevice* device_ = nullptr;
    GlTerrainTextures textures_;
    TerrainDrawFrame frame_;
    std::vector<std::unique_ptr<TileTerrain>> blocks_;
    std::vector<std::unique_ptr<MassTerrain>> mass_;
    TileBuffer tiles_;
    MassBuffer buildings_;
};

TEST_F(TerrainDrawnTest, BakedColoursTexturesBuildingsAndTreesReachThePicture) {
    // White ground where bx + bz is even, green elsewhere; the middle block baked at 128, the corner
    // (10000, 10000) at 64, the rest at 255. A building sits in block (10002, 10000), a tree in
    // block (10000, 10002), both placed in window coordinates.
    for (int bz = 10000; bz < 10003; ++bz) {
        for (int bx = 10000; bx < 10003; ++bx) {
            bool white = (bx + bz) % 2 == 0;
            uint8_t grey = (bx == 10001 && bz == 10001) ? 128 : (bx == 10000 && bz == 10000) ? 64 : 255;
            std::vector<MkData::MassObjectSource> objects;
            if (bx == 10002 && bz == 10000)
                objects.push_back(MkData::massBox(0, 1, 2348, 0, 300, 400, 10, 400));
            if (bx == 10000 && bz == 10002) objects.push_back(MkData::massTree(0, 2, 512, 0, 2248, 400));
            addBlock(bx, bz, white ? 1 : 2, grey, objects);
        }
    }
    showEverything();

    struct Probe {
        float x, z, y;
        gfxtest::Rgb want;
        int tol;
        const char* what;
    };
    // Colours load halved, so a baked byte b on a white texture draws about b (255 draws 254).
    const Probe ground[] = {
        {1536, 1536, 0, {128, 128, 128}, 3, "middle block, white ground baked 128"},
        {200, 200, 0, {64, 64, 64}, 3, "corner block, white ground baked 64"},
        {1536, 200, 0, {0, 254, 0}, 3, "green ground baked 255"},
        {900, 1536, 0, {0, 254, 0}, 3, "green ground on the other side"},
    };
    const gfxtest::Rgb white{254, 254, 254}, roof{192, 192, 192}, red{254, 0, 0};
    // The camera stands by one object, then the other: each shows only within its view distance.
    struct Stand {
        float x, z;
        gfxtest::Rgb roof, tree;
    };
    const Stand stands[] = {
        {2548, 500, roof, white},
        {512, 2248, white, red},
    };
    int standNo = 0;
    for (const Stand& s : stands) {
        frame_.eye.set(s.x, 0.0f, s.z);
        drawFrame();
        std::vector<uint32_t> picture = enginegl::frontPicture(device_, GL_TERRAIN_SIZE, GL_TERRAIN_SIZE);
        std::string path = ::testing::TempDir() + "terrain_stand" + std::to_string(standNo++) + ".png";
        EXPECT_TRUE(enginegl::writePng(path, picture, GL_TERRAIN_SIZE, GL_TERRAIN_SIZE));
        for (const Probe& p : ground)
            EXPECT_TRUE(gfxtest::near(terrainPixelAt(picture, p.x, p.z, p.y), p.want, p.tol)) << p.what;
        EXPECT_TRUE(gfxtest::near(terrainPixelAt(picture, 2548, 500, 10), s.roof))
            << "building roof at " << s.x;
        EXPECT_TRUE(gfxtest::near(terrainPixelAt(picture, 512, 2248, 300), s.tree))
            << "tree's middle row at " << s.x;
        EXPECT_TRUE(gfxtest::near(terrainPixelAt(picture, 812, 2248, 300), white)) << "beside the tree";
    }
}

}  // namespace
