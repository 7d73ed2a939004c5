// The demo map's noon light on its ground, on the engine's OpenGL device: the map's light and material
// tables loaded from the demo archive by the light maps and the day materials, the sun where it
// stands at noon, and one block of flat ground in the demo's grass colour drawn by the tile batch
// under the terrain pass's states (texture x lit colour x 2, the baked colour halved at load). The
// expected pixels are the fixed-function lighting worked out by hand from the table values: lit =
// material ambient x (scene ambient + sun ambient) + baked colour x sun diffuse x N.L.
// It lives in a folder of its own, outside the ThreadSanitizer pass: the GL driver's threads are not
// instrumented and report races of their own.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../../../platform/gfx/gl_fixture.h"
#include "../../../support/demoarchive.h"
#include "../../../support/enginegl.h"
#include "../../../support/testneeds.h"
#include "imbrel/world/lightmap.h"
#include "imbrel/world/maptables.h"
#include "imbrel/world/skymaterial.h"
#include "imbrel/world/tilebuffer.h"
#include "imbrel/world/tileterrain.h"
#include "overhead.h"
#include "tools/mkdata/mapwriter.h"
#include "vantrel/render/vlight.h"
#include "vantrel/scene/vgroup.h"

namespace {

constexpr int DAYLIGHT_SIZE = 64;  // pixels; one block of 1024 units seen from straight above
constexpr int GRASS_ID = 1;

class GrassTextures : public TerrainDrawTextures {
public:
    Platform::GfxBaseTexture* drawTexture(int id) override { return id == GRASS_ID ? grass : nullptr; }
    Platform::GfxBaseTexture* grass = nullptr;
};

class DaylightTest : public ::testing::Test {
protected:
    void SetUp() override {
        ZERATH_NEED_WINDOW(window_.open("daylight", DAYLIGHT_SIZE, DAYLIGHT_SIZE));
        std::string error;
        ASSERT_TRUE(archive_.open("daylight_gl", &error)) << error;
        device_ = Vantrel::GDevice::instance().getDevice();
        ASSERT_NE(device_, nullptr);
        Platform::GfxTexture* t = nullptr;
        ASSERT_EQ(device_->createTexture(4, 4, 1, 0, Platform::FMT_A8R8G8B8, Platform::POOL_MANAGED, &t),
                  Platform::GFX_OK);
        Platform::GfxLockedRect locked;
        ASSERT_EQ(t->lockRect(0, &locked, nullptr, 0), Platform::GFX_OK);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.bits) + y * locked.pitch)[x] =
                    0xFF468C3Cu;  // the demo's grass, (70, 140, 60)
        t->unlockRect(0);
        textures_.grass = t;
        TileTexture::init(4, nullptr);
    }
    void TearDown() override {
        block_.reset();
        TileTexture::free();
        if (textures_.grass) textures_.grass->release();
        archive_.close();
        window_.close();
    }
    // One flat block facing up, its west half baked white and its east half baked mid grey.
    void loadBlock() {
        MkData::TedSource ted;
        for (int i = 0; i < 65 * 65; ++i) {
            ted.normals[static_cast<size_t>(i) * 3 + 1] = 127;
            const uint8_t baked = (i % 65) < 32 ? 255 : 128;
            for (int c = 0; c < 3; ++c)
                ted.diffuse[static_cast<size_t>(i) * 4 + static_cast<size_t>(c)] = baked;
        }
        const std::vector<uint8_t> bytes = MkData::encodeTed(ted);
        block_ = std::make_unique<TileTerrain>(nullptr);
        ASSERT_TRUE(block_->load(bytes.data(), bytes.size(), 10000, 10000));
        block_->setTextureId(GRASS_ID);
        ASSERT_TRUE(block_->resolveTextures());
        TileTexture::addTileTexture(GRASS_ID);
        TileTexture::buildChain();
        for (int i = 0; i < 256; ++i) block_->showCell(i / 16, i % 16);
    }
    // The terrain pass's states with the day material and the lights as the scene's cull sets them;
    // fog off, so that only light reaches the picture.
    std::vector<uint32_t> drawGround() {
        using namespace Platform;
        EXPECT_EQ(device_->clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF0000FFu, 1.0f, 0), GFX_OK);
        EXPECT_EQ(device_->beginScene(), GFX_OK);
        device_->setTransform(TS_VIEW, GfxMatrix::identity());
        device_->setTransform(TS_PROJECTION, overhead::projection(512.0f, false));
        Vantrel::GGroup* lights = LightMapManager::instance().lightGroup();
        for (uint32_t i = 0; i < 8; ++i) device_->lightEnable(i, false);
        for (int i = 0; auto* light = dynamic_cast<Vantrel::GLight*>(lights->getChild(i)); ++i) {
            light->applyLight(static_cast<uint32_t>(i));
            device_->lightEnable(static_cast<uint32_t>(i), light->isEnabled());
        }
        device_->setTransform(TS_WORLD, GfxMatrix::identity());
        const Vantrel::GRSMaterial* m = SkyMaterialTable::dayMaterial(SkyMaterialTable::TERRAIN);
        auto colour = [](const Vantrel::GColor& c) { return GfxColorValue{c.r, c.g, c.b, c.a}; };
        device_->setMaterial({colour(m->diffuse_), colour(m->ambient_), colour(m->specular_),
                              colour(m->emissive_), m->power_});
        device_->setRenderState(RS_LIGHTING, 1);
        device_->setRenderState(RS_FOGENABLE, 0);
        device_->setRenderState(RS_ZENABLE, 0);
        device_->setRenderState(RS_ALPHABLENDENABLE, 0);
        device_->setRenderState(RS_ALPHATESTENABLE, 0);
        device_->setRenderState(RS_CULLMODE, CULL_NONE);
        device_->setTextureStageState(0, TSS_COLOROP, TOP_MODULATE2X);
        device_->setTextureStageState(0, TSS_COLORARG1, TA_TEXTURE);
        device_->setTextureStageState(0, TSS_COLORARG2, TA_DIFFUSE);
        device_->setTextureStageState(0, TSS_ALPHAOP, TOP_DISABLE);
        device_->setTextureStageState(1, TSS_COLOROP, TOP_DISABLE);
        TerrainDrawFrame frame;
        frame.device = device_;
        frame.textures = &textures_;
        frame.viewDistance = 900.0f;
        tiles_.draw(frame);
        device_->endScene();
        EXPECT_EQ(device_->present(), GFX_OK);
        return enginegl::frontPicture(device_, DAYLIGHT_SIZE, DAYLIGHT_SIZE);
    }
    static gfxtest::Rgb at(const std::vector<uint32_t>& picture, int x, int y) {
        const uint32_t c = picture[static_cast<size_t>(y) * DAYLIGHT_SIZE + static_cast<size_t>(x)];
        return {int((c >> 16) & 0xFF), int((c >> 8) & 0xFF), int(c & 0xFF)};
    }

    enginegl::Window window_;
    enginegl::DemoArchive archive_;
    Platform::GfxDevice* device_ = nullptr;
    GrassTextures textures_;
    std::unique_ptr<TileTerrain> block_;
    TileBuffer tiles_;
};

TEST_F(DaylightTest, DemoGrassAtNoonShowsAboutItsOwnColour) {
    setCurrentMapNumber(0);
    ASSERT_TRUE(LightMapManager::instance().init(43200, 0));
    ASSERT_TRUE(SkyMaterialTable::init(43200));
    // The sun's place at noon: up and to the north, 54.7 degrees above the horizon.
    LightMapManager::instance().setSunDirection(Vantrel::Vec3(0.0f, 2262.742f, 1600.0f));
    // Only the sun and the scene ambient: the character light stands far away, the lamps are off by day.
    LightMapManager::instance().selectLights(Vantrel::Vec3(100000.0f, 0.0f, 100000.0f), 900.0f);
    loadBlock();
    const std::vector<uint32_t> picture = drawGround();
    EXPECT_TRUE(enginegl::writePng(::testing::TempDir() + "daylight_noon.png", picture, DAYLIGHT_SIZE,
                                   DAYLIGHT_SIZE));

    // At noon the tables give: scene ambient bytes (72, 76, 80), sun ambient 0.1 (blue 0.095), sun
    // diffuse 0.75 (blue 0.7125), material ambient 0.5; N.L = 2262.742 / 2771.281 = 0.8165 for flat ground.
    // Ambient part: 0.5 x (72/255 + 0.1) = 0.1912, 0.5 x (76/255 + 0.1) = 0.1990,
    // 0.5 x (80/255 + 0.095) = 0.2044.
    // Baked 255 loads as 127: 127/255 x 0.75 x 0.8165 = 0.3050 (blue 0.2897); lit (0.4962, 0.5040,
    // 0.4941); x 2 x (70, 140, 60) = (69.5, 141.1, 59.3).
    // Baked 128 loads as 64: 64/255 x 0.75 x 0.8165 = 0.1537 (blue 0.1460); lit (0.3449, 0.3527,
    // 0.3504); x 2 x (70, 140, 60) = (48.3, 98.8, 42.0).
    struct Probe {
        int x;
        gfxtest::Rgb want;
        const char* what;
    };
    const Probe probes[] = {
        {16, {69, 141, 59}, "ground baked white: the grass about as it was painted"},
        {48, {48, 99, 42}, "ground baked grey: only the sun's share darkens"},
    };
    for (const Probe& p : probes)
        EXPECT_TRUE(gfxtest::near(at(picture, p.x, DAYLIGHT_SIZE / 2), p.want, 3)) << p.what;
}

}  // namespace
