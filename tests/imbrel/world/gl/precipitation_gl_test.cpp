// Rain on the OpenGL device through the engine's device, seen from straight above: full rain changes
// the picture where its drops project, and the same rain on an indoor map leaves the picture as it is
// without rain. States as the scene pass leaves them for the precipitation step, lighting off; every
// texture is opaque white, so a drop draws texture x (default white diffuse) x 2, clamped: white.
// Frames are also saved as PNGs in the test's temporary folder, for people, not compared.
#include <SDL.h>
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "imbrel/world/fog.h"
#include "imbrel/world/maptables.h"
#include "imbrel/world/precipitation.h"
#include "imbrel/world/worldtick.h"
#include "platform/gfx/pgldevice.h"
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

bool writeRainPng(const std::string& path, const std::vector<uint32_t>& argb) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    png_structp p = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(p);
    if (setjmp(png_jmpbuf(p))) {
        png_destroy_write_struct(&p, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(p, f);
    png_set_IHDR(p, info, RAIN_PICTURE, RAIN_PICTURE, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(p, info);
    std::vector<uint8_t> row(RAIN_PICTURE * 3);
    for (int y = 0; y < RAIN_PICTURE; ++y) {
        for (int x = 0; x < RAIN_PICTURE; ++x) {
            uint32_t c = argb[size_t(y) * RAIN_PICTURE + x];
            row[x * 3] = (c >> 16) & 0xFF;
            row[x * 3 + 1] = (c >> 8) & 0xFF;
            row[x * 3 + 2] = c & 0xFF;
        }
        png_write_row(p, row.data());
    }
    png_write_end(p, nullptr);
    png_destroy_write_struct(&p, &info);
    std::fclose(f);
    return true;
}

class RainDrawnTest : public ::testing::Test {
protected:
    void SetUp() override {
        indoorMap = false;
        ASSERT_EQ(0, SDL_InitSubSystem(SDL_INIT_VIDEO));
        window_ =
            SDL_CreateWindow("rain", 0, 0, RAIN_PICTURE, RAIN_PICTURE, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        ASSERT_NE(window_, nullptr);
        Vantrel::GDevice& g = Vantrel::GDevice::instance();
        g.width_ = RAIN_PICTURE;
        g.height_ = RAIN_PICTURE;
        g.waitForVSync_ = false;
        g.setDeviceFactory([](SDL_Window* w, const Platform::GfxPresentParameters& p,
                              Platform::GfxResult* r) { return Platform::createGLDevice(w, p, r); });
        ASSERT_TRUE(g.create(false, window_));
        Vantrel::GHTexManager::instance().setLoader(
            [](const std::string&, uint32_t, const Vantrel::GHTexLoadOptions&, Platform::GfxTexture** out) {
                Platform::GfxDevice* d = Vantrel::GDevice::instance().getDevice();
                if (Platform::gfxFailed(
                        d->createTexture(4, 4, 1, 0, Platform::FMT_A8R8G8B8, Platform::POOL_MANAGED, out)))
                    return false;
                Platform::GfxLockedRect locked;
                (*out)->lockRect(0, &locked, nullptr, 0);
                for (int y = 0; y < 4; ++y) {
                    auto* row =
                        reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.bits) + y * locked.pitch);
                    for (int x = 0; x < 4; ++x) row[x] = 0xFFFFFFFFu;
                }
                (*out)->unlockRect(0);
                return true;
            });
        rain_ = std::make_unique<Rain>(world_);
        snow_ = std::make_unique<Snow>(world_);
    }
    void TearDown() override {
        indoorMap = false;
        rain_.reset();
        snow_.reset();
        Vantrel::GParticleBuffer::releaseSharedBuffers();
        Vantrel::GHTexManager::instance().setLoader(nullptr);
        Vantrel::GDevice& g = Vantrel::GDevice::instance();
        g.release();
        g.setDeviceFactory(nullptr);
        g.width_ = 1024;
        g.height_ = 768;
        if (window_) SDL_DestroyWindow(window_);
        // Video stays up: closing the display unloads the GL driver, and its leaks then lose their names.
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
        GfxSurface* s = nullptr;
        EXPECT_EQ(d->createImageSurface(RAIN_PICTURE, RAIN_PICTURE, FMT_A8R8G8B8, &s), GFX_OK);
        EXPECT_EQ(d->getFrontBuffer(s), GFX_OK);
        GfxLockedRect locked;
        s->lockRect(&locked, nullptr, LOCK_READONLY);
        for (int y = 0; y < RAIN_PICTURE; ++y)
            std::memcpy(&out[size_t(y) * RAIN_PICTURE], static_cast<uint8_t*>(locked.bits) + y * locked.pitch,
                        RAIN_PICTURE * 4);
        s->unlockRect();
        s->release();
        writeRainPng(::testing::TempDir() + "rain_" + name + ".png", out);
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

    SDL_Window* window_ = nullptr;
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
