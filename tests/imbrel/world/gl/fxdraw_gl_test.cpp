// Overlay layers on the OpenGL device in a hidden window, seen straight from above. One generated
// block with a scrolling Fx1 strip, a two-coordinate-set Fx2 strip and a fading Fx5 strip under the
// overlay states set here (lighting on with an overlay material, blend source alpha / inverse source
// alpha, stage 0 texture x diffuse for colour and alpha, stage 1 texture x2 current for colour and
// add-smooth for alpha around Fx2 and disabled otherwise): probes before and after one second of
// game clock are checked against the scroll and fade worked out here from the animation's formulas
// and the blend; each frame is kept as a PNG. Then a layer drawn by the main frame's scene pass with
// the states it sets itself: its quad shows where it stands and nothing shows elsewhere.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../../../platform/gfx/gl_fixture.h"
#include "../../../support/enginegl.h"
#include "../fxfixture.h"
#include "imbrel/session/mainframe.h"
#include "imbrel/world/fxbatch.h"
#include "imbrel/world/terrainloader.h"
#include "imbrel/world/terrainmanager.h"
#include "imbrel/world/terrainpool.h"
#include "tools/mkdata/mapwriter.h"

namespace {

constexpr int GL_FX_SIZE = 128;  // pixels for the block's 1024 units
constexpr float GL_FX_HALF = 512.0f;
constexpr int GL_FX_COLUMNS = 8;

// The eight texel columns of the striped texture (ids 1 and 2), and the plain texture of Fx5 (id 3).
const uint32_t FX_COLUMN_COLOURS[GL_FX_COLUMNS] = {0xFFC04040u, 0xFF40C040u, 0xFF4040C0u, 0xFFC0C040u,
                                                   0xFF40C0C0u, 0xFFC040C0u, 0xFF808080u, 0xFFE0A060u};
constexpr uint32_t FX_PLAIN_COLOUR = 0xFFF0C828u;
constexpr uint32_t FX_BACKGROUND = 0xFF1428A0u;

class GlFxClock : public StandaloneMassNeighbours {
public:
    uint32_t lastElapsedMs() override { return elapsed; }
    uint32_t elapsed = 0;
};

gfxtest::Rgb fxRgb(uint32_t c) {
    return {int((c >> 16) & 0xFF), int((c >> 8) & 0xFF), int(c & 0xFF)};
}

// The pixel over block point (x, z), x to the right and z up the screen.
gfxtest::Rgb fxPixelAt(const std::vector<uint32_t>& picture, float x, float z) {
    int px = static_cast<int>(x / 1024.0f * GL_FX_SIZE);
    int py = static_cast<int>((1.0f - z / 1024.0f) * GL_FX_SIZE);
    return fxRgb(picture[size_t(py) * GL_FX_SIZE + size_t(px)]);
}

// The texel column a texture coordinate u lands in (wrapping).
int fxColumnOf(float u) {
    float f = u - std::floor(u);
    return static_cast<int>(f * GL_FX_COLUMNS) % GL_FX_COLUMNS;
}

// The block seen straight from above: x to the right, z up the picture, the whole block filling it.
Platform::GfxMatrix fxFromAbove() {
    Platform::GfxMatrix m{};
    m.m[0][0] = 1.0f / GL_FX_HALF;
    m.m[2][1] = 1.0f / GL_FX_HALF;
    m.m[3][0] = -1.0f;
    m.m[3][1] = -1.0f;
    m.m[3][2] = 0.5f;
    m.m[3][3] = 1.0f;
    return m;
}

class FxDrawnTest : public ::testing::Test {
protected:
    void SetUp() override {
        device_ = window_.device();
        ASSERT_NE(device_, nullptr);
        std::vector<uint32_t> stripes(FX_COLUMN_COLOURS, FX_COLUMN_COLOURS + GL_FX_COLUMNS);
        textures_.byId = {texture({0xFF000000u}), texture(stripes), texture(stripes),
                          texture({FX_PLAIN_COLOUR})};
        FxTextureBuckets<1>::init(8, &textures_);
        FxTextureBuckets<2>::init(8, &textures_);
        FxTextureBuckets<5>::init(8, &textures_);
        frame_.device = device_;
        frame_.defaultTexture = textures_.byId[0];
        frame_.textures = &textures_;
    }
    void TearDown() override {
        FxTextureBuckets<1>::free();
        FxTextureBuckets<2>::free();
        FxTextureBuckets<5>::free();
        for (Platform::GfxBaseTexture* t : textures_.byId) t->release();
    }
    // One row of texels, one column per colour.
    Platform::GfxBaseTexture* texture(const std::vector<uint32_t>& columns) {
        Platform::GfxTexture* t = nullptr;
        EXPECT_EQ(device_->createTexture(uint32_t(columns.size()), 1, 1, 0, Platform::FMT_A8R8G8B8,
                                         Platform::POOL_MANAGED, &t),
                  Platform::GFX_OK);
        Platform::GfxLockedRect locked;
        t->lockRect(0, &locked, nullptr, 0);
        auto* row = static_cast<uint32_t*>(locked.bits);
        for (size_t x = 0; x < columns.size(); ++x) row[x] = columns[x];
        t->unlockRect(0);
        return t;
    }
    void overlayStates() {
        using namespace Platform;
        device_->setRenderState(RS_LIGHTING, 1);
        device_->setRenderState(RS_AMBIENT, 0);
        // Lit by its emissive white alone, a mesh keeps its texture's colour and its vertex alpha.
        GfxMaterial overlay{};
        overlay.diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
        overlay.emissive = {1.0f, 1.0f, 1.0f, 1.0f};
        device_->setMaterial(overlay);
        device_->setRenderState(RS_CULLMODE, CULL_NONE);
        device_->setRenderState(RS_ZENABLE, 1);
        device_->setRenderState(RS_ZWRITEENABLE, 0);
        device_->setRenderState(RS_ALPHATESTENABLE, 0);
        device_->setRenderState(RS_ALPHABLENDENABLE, 1);
        device_->setRenderState(RS_SRCBLEND, BLEND_SRCALPHA);
        device_->setRenderState(RS_DESTBLEND, BLEND_INVSRCALPHA);
        for (uint32_t s = 0; s < 2; ++s) {
            device_->setTextureStageState(s, TSS_MINFILTER, TEXF_LINEAR);
            device_->setTextureStageState(s, TSS_MAGFILTER, TEXF_LINEAR);
            device_->setTextureStageState(s, TSS_ADDRESSU, TADDRESS_WRAP);
            device_->setTextureStageState(s, TSS_ADDRESSV, TADDRESS_WRAP);
        }
        device_->setTextureStageState(0, TSS_COLOROP, TOP_MODULATE);
        device_->setTextureStageState(0, TSS_COLORARG1, TA_TEXTURE);
        device_->setTextureStageState(0, TSS_COLORARG2, TA_DIFFUSE);
        device_->setTextureStageState(0, TSS_ALPHAOP, TOP_MODULATE);
        device_->setTextureStageState(0, TSS_ALPHAARG1, TA_TEXTURE);
        device_->setTextureStageState(0, TSS_ALPHAARG2, TA_DIFFUSE);
    }
    void drawFrame(uint32_t elapsedMs) {
        using namespace Platform;
        clock_.elapsed = elapsedMs;
        ASSERT_EQ(device_->clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, FX_BACKGROUND, 1.0f, 0), GFX_OK);
        ASSERT_EQ(device_->beginScene(), GFX_OK);
        device_->setTransform(TS_WORLD, GfxMatrix::identity());
        device_->setTransform(TS_VIEW, GfxMatrix::identity());
        device_->setTransform(TS_PROJECTION, fxFromAbove());
        overlayStates();
        device_->setTextureStageState(1, TSS_COLOROP, TOP_MODULATE2X);
        device_->setTextureStageState(1, TSS_COLORARG1, TA_TEXTURE);
        device_->setTextureStageState(1, TSS_COLORARG2, TA_CURRENT);
        device_->setTextureStageState(1, TSS_ALPHAOP, TOP_ADDSMOOTH);
        device_->setTextureStageState(1, TSS_ALPHAARG1, TA_TEXTURE);
        device_->setTextureStageState(1, TSS_ALPHAARG2, TA_CURRENT);
        fx2_.draw(frame_, clock_);
        device_->setTextureStageState(1, TSS_COLOROP, TOP_DISABLE);
        device_->setTextureStageState(1, TSS_ALPHAOP, TOP_DISABLE);
        fx1_.draw(frame_, clock_);
        fx5_.draw(frame_, clock_);
        device_->endScene();
        ASSERT_EQ(device_->present(), GFX_OK);
    }

    gfxtest::GLWindow window_{GL_FX_SIZE, GL_FX_SIZE};
    Platform::GfxDevice* device_ = nullptr;
    FxTestTextures textures_;
    TerrainDrawFrame frame_;
    GlFxClock clock_;
    Fx1Batch fx1_;
    Fx2Batch fx2_;
    Fx5Batch fx5_;
};

TEST_F(FxDrawnTest, ScrollTwoCoordinateSetsAndFadeReachThePicture) {
    // Fx1: z 32..320, u runs with x across the eight stripes. Fx2: z 384..640, the second set's u
    // runs the other way, so stage 1 samples the mirrored stripe. Fx5: z 704..992, plain texture.
    constexpr int FX1_SCROLL = 375, FX2_SCROLL = 250, FX5_FADE = 10, FX5_SWING_LIMIT = 5;
    MkData::FxMeshSource strip1 = MkData::fxQuad(1, 0, 0, 32, 1024, 288);
    strip1.scrollspeed = FX1_SCROLL;
    MkData::FxMeshSource strip2 = MkData::fxQuad(1, 0, 0, 384, 1024, 256);
    strip2.scrollspeed = FX2_SCROLL;
    for (MkData::FxVertexSource& v : strip2.vertices) v.uv2[0] = 1.0f - v.uv[0];
    MkData::FxMeshSource strip5 = MkData::fxQuad(1, 0, 0, 704, 1024, 288);
    strip5.fadespeed = FX5_FADE;
    strip5.swinglimit = FX5_SWING_LIMIT;  // turning points at +-0.5; a still swing never turns
    FxTerrain<1> layer1{nullptr};
    FxTerrain<2> layer2{nullptr};
    FxTerrain<5> layer5{nullptr};
    loadShownFxLayer(layer1, {strip1}, {1});
    loadShownFxLayer(layer2, {strip2}, {2});
    loadShownFxLayer(layer5, {strip5}, {3});

    // One second of game clock is one animation step of t = 1000 ms x 1.0000001e-6; the scroll is
    // added to the first set's u (and the second set's v, which the stripes do not show); the fade
    // is speed x t x 10000, taken whole off the vertex alpha.
    const float t = 1000.0f * 1.0000001e-6f;
    const float scroll1 = static_cast<float>(FX1_SCROLL) * t;
    const float scroll2 = static_cast<float>(FX2_SCROLL) * t;
    const int alpha = 255 - static_cast<int>(std::trunc(static_cast<float>(FX5_FADE) * t * 10000.0f));

    auto blendOver = [](gfxtest::Rgb src, int a, gfxtest::Rgb dst) {
        auto mix = [&](int s, int d) { return int(std::lround((s * a + d * (255 - a)) / 255.0)); };
        return gfxtest::Rgb{mix(src.r, dst.r), mix(src.g, dst.g), mix(src.b, dst.b)};
    };
    auto modulate2x = [](gfxtest::Rgb a, gfxtest::Rgb b) {
        auto m = [](int x, int y) { return std::min(255, int(std::lround(2.0 * x * y / 255.0))); };
        return gfxtest::Rgb{m(a.r, b.r), m(a.g, b.g), m(a.b, b.b)};
    };

    const uint32_t elapsed[2] = {0, 1000};
    for (int frameNo = 0; frameNo < 2; ++frameNo) {
        drawFrame(elapsed[frameNo]);
        std::vector<uint32_t> picture = enginegl::frontPicture(device_, GL_FX_SIZE, GL_FX_SIZE);
        std::string path = ::testing::TempDir() + "fx_frame" + std::to_string(frameNo) + ".png";
        EXPECT_TRUE(enginegl::writePng(path, picture, GL_FX_SIZE, GL_FX_SIZE));
        bool moved = frameNo == 1;
        for (int k = 0; k < GL_FX_COLUMNS; ++k) {
            // The middle of stripe k of the quad, where u = (k + 0.5) / 8 before any scroll.
            float u = (static_cast<float>(k) + 0.5f) / GL_FX_COLUMNS;
            float x = u * 1024.0f;
            gfxtest::Rgb want1 = fxRgb(FX_COLUMN_COLOURS[fxColumnOf(u + (moved ? scroll1 : 0.0f))]);
            EXPECT_TRUE(gfxtest::near(fxPixelAt(picture, x, 176), want1, 6))
                << "Fx1 stripe " << k << " in frame " << frameNo;
            gfxtest::Rgb stage0 = fxRgb(FX_COLUMN_COLOURS[fxColumnOf(u + (moved ? scroll2 : 0.0f))]);
            gfxtest::Rgb stage1 = fxRgb(FX_COLUMN_COLOURS[fxColumnOf(1.0f - u)]);
            EXPECT_TRUE(gfxtest::near(fxPixelAt(picture, x, 512), modulate2x(stage1, stage0), 8))
                << "Fx2 stripe " << k << " in frame " << frameNo;
        }
        gfxtest::Rgb want5 = blendOver(fxRgb(FX_PLAIN_COLOUR), moved ? alpha : 255, fxRgb(FX_BACKGROUND));
        EXPECT_TRUE(gfxtest::near(fxPixelAt(picture, 512, 848), want5, 3)) << "Fx5 in frame " << frameNo;
        EXPECT_TRUE(gfxtest::near(fxPixelAt(picture, 512, 10), fxRgb(FX_BACKGROUND))) << "below the strips";
    }
    // The second frame's fade is partial, so the probe tells texture, background and blend apart.
    EXPECT_GT(alpha, 0);
    EXPECT_LT(alpha, 255);
}

// The scene pass's neighbours: the test's device and textures and a terrain of its own whose overlay
// batches draw the linked layers; the parts of other subsystems draw nothing here.
class OverlayPassParts : public MainFrameParts {
public:
    OverlayPassParts(Platform::GfxDevice* device, TerrainDrawTextures* textures)
        : device_(device), textures_(textures), terrain_(loader_, pool_) {}
    Platform::GfxDevice* device() override { return device_; }
    TerrainManager& terrain() override { return terrain_; }
    TerrainDrawTextures* drawTextures() override { return textures_; }
    void drawShadows() override {}
    void drawEffects() override {}
    void drawDamageNumbers() override {}
    void drawParticles() override {}
    void drawPrecipitation() override {}
    void drawLensFlare() override {}

private:
    Platform::GfxDevice* device_;
    TerrainDrawTextures* textures_;
    TerrainLoader loader_;
    TerrainPool pool_;
    TerrainManager terrain_;
};

TEST_F(FxDrawnTest, TheMainFramesOverlayPassDrawsALayerWhereItStandsAndNowhereElse) {
    using namespace Platform;
    // A plain quad over x 256..512, z 512..768: picture columns and rows 32 to 64.
    FxTerrain<1> layer{nullptr};
    loadShownFxLayer(layer, {MkData::fxQuad(1, 256, 0, 512, 256, 256)}, {3});
    constexpr int QUAD_FIRST = 32, QUAD_END = 64;
    OverlayPassParts parts(device_, &textures_);
    setMainFrameParts(&parts);
    Platform::GfxBaseTexture* black = textures_.byId[0];

    // Either winding culled, a far world transform and a blackening second stage: what earlier draws
    // may leave behind, which the pass must set aside for its layers.
    for (uint32_t leftCull : {uint32_t(CULL_CW), uint32_t(CULL_CCW)}) {
        SCOPED_TRACE(leftCull == CULL_CW ? "clockwise culled before" : "counter-clockwise culled before");
        ASSERT_EQ(device_->clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, FX_BACKGROUND, 1.0f, 0), GFX_OK);
        ASSERT_EQ(device_->beginScene(), GFX_OK);
        device_->setTransform(TS_VIEW, GfxMatrix::identity());
        device_->setTransform(TS_PROJECTION, fxFromAbove());
        GfxMatrix away = GfxMatrix::identity();
        away.m[3][0] = 5000.0f;
        device_->setTransform(TS_WORLD, away);
        device_->setRenderState(RS_CULLMODE, leftCull);
        device_->setTexture(1, black);
        device_->setTextureStageState(1, TSS_COLOROP, TOP_MODULATE);
        device_->setTextureStageState(1, TSS_COLORARG1, TA_TEXTURE);
        device_->setTextureStageState(1, TSS_COLORARG2, TA_CURRENT);
        drawScenePass(nullptr);
        device_->endScene();
        ASSERT_EQ(device_->present(), GFX_OK);

        const std::vector<uint32_t> picture = enginegl::frontPicture(device_, GL_FX_SIZE, GL_FX_SIZE);
        EXPECT_TRUE(
            enginegl::writePng(::testing::TempDir() + "fx_overlay_pass" + std::to_string(leftCull) + ".png",
                               picture, GL_FX_SIZE, GL_FX_SIZE));
        const gfxtest::Rgb background = fxRgb(FX_BACKGROUND), plain = fxRgb(FX_PLAIN_COLOUR);
        int quadPixels = 0, shownInQuad = 0, strayPixels = 0;
        for (int y = 0; y < GL_FX_SIZE; ++y) {
            for (int x = 0; x < GL_FX_SIZE; ++x) {
                const gfxtest::Rgb c = fxRgb(picture[size_t(y) * GL_FX_SIZE + size_t(x)]);
                // A pixel's width of filtering either side of the quad's edges is neither.
                const bool inside = x > QUAD_FIRST && x < QUAD_END - 1 && y > QUAD_FIRST && y < QUAD_END - 1;
                const bool outside = x < QUAD_FIRST - 1 || x > QUAD_END || y < QUAD_FIRST - 1 || y > QUAD_END;
                if (inside) {
                    ++quadPixels;
                    // The plain texture's hue, lit by the overlay material: red over green over blue,
                    // and none of the background's blue.
                    shownInQuad += c.r > c.g && c.g > c.b && c.b < background.b / 2 && c.r > 0;
                } else if (outside) {
                    strayPixels += !gfxtest::near(c, background);
                }
            }
        }
        EXPECT_EQ(shownInQuad, quadPixels) << "the layer where it stands, in its texture's colour " << plain;
        EXPECT_EQ(strayPixels, 0) << "nothing drawn away from the layer";
    }
    setMainFrameParts(nullptr);
}

}  // namespace
