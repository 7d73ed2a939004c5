// Rain on the OpenGL device through the engine's device, seen from straight above: full rain changes
// the picture where its drops project, and the same rain on an indoor map leaves the picture as it is
// without rain. States as the scene pass leaves them for the precipitation step, lighting off; every
// texture is opaque white, so a drop draws texture x (default white diffuse) x 2, clamped: white.
// Frames are also saved as PNGs in the test's temporary folder, for people, not compared.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../../../support/enginegl.h"
#include "../../../support/testneeds.h"
#include "imbrel/world/fog.h"
#include "imbrel/world/maptables.h"
#include "imbrel/world/precipitation.h"
#include "imbrel/world/worldtick.h"
#include "vantrel/render/vparticle.h"
#include "vantrel/render/vtexture.h"
#include "vantrel/runtime/vgdevice.h"

namespace {

constexpr int RAIN_PICTURE = 256;
// World x and z from -110 to 110 fill the picture (the five blocks cover -99 to 100). The eye stands 8000
// units above, so the sprites' distance scaling (viewport height x size / distance) brings them to their
// minimum of 4 pixels.
constexpr float RAIN_VIEW_CENTRE = 0.0f;
constexpr float RAIN_VIEW_HALF = 110.0f;
constexpr float RAIN_EYE_HEIGHT = 8000.0f;
constexpr uint32_t RAIN_CLEAR = 0xFF2040A0u;

class DryWeatherWorld : public WeatherWorld {
public:
    bool localPlayerPosition(Vantrel::Vec3&) override { return false; }
    bool groundHeight(float, float, float&) override { return false; }
    void playRainSound() override {}
    void stopRainSound() override {}
    Fog& fog() override { return fogOfTest; }
    void setFlareHidden(bool) override {}
    bool flareHidden() const override { return false; }
    Fog fogOfTest;
};

// Camera space: the world lifted by the eye height.
Platform::GfxMatrix rainEyeAbove() {
    Platform::GfxMatrix m = Platform::GfxMatrix::identity();
    m.m[3][1] = RAIN_EYE_HEIGHT;
    return m;
}

// x to the right, z up the screen, height into the depth range.
Platform::GfxMatrix rainFromAbove() {
    Platform::GfxMatrix m{};
    m.m[0][0] = 1.0f / RAIN_VIEW_HALF;
    m.m[1][2] = 1.0f / (2.0f * RAIN_EYE_HEIGHT);
    m.m[2][1] = 1.0f / RAIN_VIEW_HALF;
    m.m[3][0] = -RAIN_VIEW_CENTRE / RAIN_VIEW_HALF;
    m.m[3][1] = -RAIN_VIEW_CENTRE / RAIN_VIEW_HALF;
    m.m[3][3] = 1.0f;
    return m;
}

class RainDrawnTest : public ::testing::Test {
protected:
    void SetUp() override {
        indoorMap = false;
        ZERATH_NEED_WINDOW(window_.open("rain", RAIN_PICTURE, RAIN_PICTURE));
        enginegl::loadFlatTextures();
        rain_ = std::make_unique<Rain>(world_);
        snow_ = std::make_unique<Snow>(world_);
    }
    void TearDown() override {
        indoorMap = false;
        rain_.reset();
        snow_.reset();
        Vantrel::GParticleBuffer::releaseSharedBuffers();
        Vantrel::GHTexManager::instance().setLoader(nullptr);
        window_.close();
    }

    std::vector<uint32_t> drawFrame(const char* name) {
        using namespace Platform;
        GfxDevice* d = Vantrel::GDevice::instance().getDevice();
        std::vector<uint32_t> out(size_t(RAIN_PICTURE) * RAIN_PICTURE);
        EXPECT_EQ(d->clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, RAIN_CLEAR, 1.0f, 0), GFX_OK);
        EXPECT_EQ(d->beginScene(), GFX_OK);
        d->setTransform(TS_WORLD, GfxMatrix::identity());
        d->setTransform(TS_VIEW, rainEyeAbove());
        d->setTransform(TS_PROJECTION, rainFromAbove());
        d->setRenderState(RS_LIGHTING, 0);
        d->setRenderState(RS_FOGENABLE, 0);
        d->setRenderState(RS_CULLMODE, CULL_NONE);
        d->setRenderState(RS_ZENABLE, 0);
        d->setRenderState(RS_ALPHABLENDENABLE, 1);
        d->setTextureStageState(1, TSS_COLOROP, TOP_DISABLE);
        drawPrecipitation(*rain_, *snow_);
        d->endScene();
        EXPECT_EQ(d->present(), GFX_OK);
        out = enginegl::frontPicture(RAIN_PICTURE, RAIN_PICTURE);
        enginegl::writePng(::testing::TempDir() + "rain_" + name + ".png", out, RAIN_PICTURE, RAIN_PICTURE);
        return out;
    }
    // The pixel column and row a world point falls on.
    static void pixelOfPoint(const Vantrel::Vec3& p, int& px, int& py) {
        float cx = (p.x - RAIN_VIEW_CENTRE) / RAIN_VIEW_HALF, cy = (p.z - RAIN_VIEW_CENTRE) / RAIN_VIEW_HALF;
        px = static_cast<int>((cx + 1.0f) * 0.5f * RAIN_PICTURE);
        py = static_cast<int>((1.0f - cy) * 0.5f * RAIN_PICTURE);
    }
    static uint32_t pixelUnder(const std::vector<uint32_t>& picture, const Vantrel::Vec3& p) {
        int px = 0, py = 0;
        pixelOfPoint(p, px, py);
        return picture[size_t(py) * RAIN_PICTURE + px];
    }

    enginegl::Window window_;
    DryWeatherWorld world_;
    std::unique_ptr<Rain> rain_;
    std::unique_ptr<Snow> snow_;
};

TEST_F(RainDrawnTest, FullRainChangesThePictureAndIndoorsLeavesItDry) {
    std::vector<uint32_t> dry = drawFrame("dry");
    for (uint32_t c : dry) ASSERT_EQ(c & 0xFFFFFF, RAIN_CLEAR & 0xFFFFFF);

    ASSERT_TRUE(rain_->start(1.0f, 0.5f));
    for (int i = 0; i < 297; ++i) rain_->update();
    ASSERT_EQ(rain_->level(), 100);
    std::vector<uint32_t> wet = drawFrame("wet");
    int changed = 0;
    for (size_t i = 0; i < wet.size(); ++i) changed += (wet[i] != dry[i]);
    EXPECT_GT(changed, 0);
    // White texture, white default diffuse, doubled and clamped, alpha 1 over the clear colour.
    for (int b : {0, 3, 4}) {
        for (int k : {0, 50, 99})
            EXPECT_EQ(pixelUnder(wet, rain_->particle(b, k)) & 0xFFFFFF, 0xFFFFFFu) << b << " " << k;
    }

    // Pixels more than 4 away from every drop's centre keep the clear colour: the drops stand where
    // their columns put them.
    std::vector<bool> nearDrop(wet.size(), false);
    for (int b = 0; b < Precipitation::BLOCKS; ++b) {
        for (int k = 0; k < Precipitation::COLUMNS; ++k) {
            int px = 0, py = 0;
            pixelOfPoint(rain_->particle(b, k), px, py);
            for (int y = py - 4; y <= py + 4; ++y)
                for (int x = px - 4; x <= px + 4; ++x)
                    if (x >= 0 && y >= 0 && x < RAIN_PICTURE && y < RAIN_PICTURE)
                        nearDrop[size_t(y) * RAIN_PICTURE + x] = true;
        }
    }
    int farFromDrops = 0;
    for (size_t i = 0; i < wet.size(); ++i) {
        if (nearDrop[i]) continue;
        ++farFromDrops;
        ASSERT_EQ(wet[i] & 0xFFFFFF, RAIN_CLEAR & 0xFFFFFF)
            << "pixel " << i % RAIN_PICTURE << ", " << i / RAIN_PICTURE;
    }
    EXPECT_GT(farFromDrops, RAIN_PICTURE * RAIN_PICTURE / 4);

    // The same rain on an indoor map: the picture stays as without rain.
    indoorMap = true;
    std::vector<uint32_t> indoors = drawFrame("indoors");
    EXPECT_EQ(indoors, dry);
}

}  // namespace
