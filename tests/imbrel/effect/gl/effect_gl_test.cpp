// Effects on the OpenGL device, seen straight along +z through an orthographic view of world x and y
// from -16 to 16 (8 pixels a unit): a camera-facing quad that scrolls its texture and fades, a particle
// burst, and damage digits rising and fading. Each probe is placed and valued from the pose, sprite
// and damage formulas at two clock times, with the scene pass's states for each kind of draw. Frames
// are also saved as PNGs in the test's temporary folder, for people, not compared.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "../../../support/enginegl.h"
#include "../../../support/testneeds.h"
#include "../../../support/windowevent.h"
#include "../effectfixture.h"
#include "imbrel/effect/damagenumbers.h"
#include "imbrel/effect/particleeffects.h"
#include "tools/mkdata/imagewriter.h"

namespace {

constexpr int EFFECT_PICTURE = 256;
constexpr float EFFECT_VIEW_HALF = 16.0f;
constexpr uint32_t EFFECT_CLEAR = 0xFF204060u;

// Template 100: a quad of scale 8 at (-8, 8, 10), its texture red on the left half and blue on the
// right, scrolling along u; two frames of 2500 ms, opaque then half transparent (a key per frame).
// Template 200: one particle layer keyed to (2, 0, 0). Emitter 10000: three opaque green sprites at
// offsets (0, 0), (4, 0), (8, 0) moving up 1 per step, drawn as quads (sprites cannot be 10000 pixels):
// a quad's half side is the buffer's size (1 / sqrt of the point scale 100) / 2 x the sprite size / 2,
// about 1 unit for size 40.
const char* const EFFECT_GL_SOURCE = R"(@effects
texture halves.tga white.tga
quad 0 quad.txt
template 100 scroll.xef
layer 0 0 0 1 1 2500 0
frames halves halves
alpha 0 0.5
key 0 0 0 8 8 1
key 0 0 0 8 8 1
emitter 10000 10000 2 0 data/effect/texture/white.tga
sprite 0 0 20 40 0 255 0 255 0 0 0 0 0 0 0 0 0 1 0 0
sprite 0 0 20 40 0 255 0 255 4 0 0 0 0 0 0 0 0 1 0 0
sprite 0 0 20 40 0 255 0 255 8 0 0 0 0 0 0 0 0 1 0 0
template 200 burst.xef
layer 0 10000 0 0 1 100 0
frames white
key 2 0 0 1 1 1
)";

uint32_t blendOver(uint32_t src, float alpha, uint32_t dst) {
    uint32_t out = 0xFF000000u;
    for (int shift : {0, 8, 16}) {
        const float s = static_cast<float>((src >> shift) & 0xFF),
                    d = static_cast<float>((dst >> shift) & 0xFF);
        out |= static_cast<uint32_t>(s * alpha + d * (1.0f - alpha) + 0.5f) << shift;
    }
    return out;
}

bool nearColour(uint32_t a, uint32_t b, int tolerance = 3) {
    for (int shift : {0, 8, 16})
        if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) >
            tolerance)
            return false;
    return true;
}

class EffectDrawnTest : public ::testing::Test {
protected:
    void SetUp() override {
        Vantrel::GDevice& g = Vantrel::GDevice::instance();
        g.cameraRotation_ = Platform::GfxMatrix::identity();
        ZERATH_NEED_WINDOW(window_.open("effects", EFFECT_PICTURE, EFFECT_PICTURE));
        device_ = g.getDevice();
        scene_.glDevice = device_;
        EffectScene::install(&scene_);
        clock_.now = 50000;
        clock_.install();

        folder_ = ::testing::TempDir() + "effect_gl_" + std::to_string(::getpid());
        std::vector<MkData::MapFile> files;
        std::string error;
        ASSERT_TRUE(MkData::buildEffectSet(EFFECT_GL_SOURCE, files, &error)) << error;
        std::vector<VfsTool::Item> items;
        for (const MkData::MapFile& f : files)
            items.push_back({f.path, std::string(f.bytes.begin(), f.bytes.end())});
        auto image = [&](const char* path, const std::vector<uint8_t>& bytes) {
            items.push_back({path, std::string(bytes.begin(), bytes.end())});
        };
        image("data/effect/texture/halves.tga",
              MkData::tga32(16, 16, [](int x, int) { return x < 8 ? 0xFFFF0000u : 0xFF0000FFu; }));
        image("data/effect/texture/white.tga", MkData::tga32(4, 4, MkData::flatPaint(0xFFFFFFFFu)));
        image(DamageNumberManager::DIGIT_TEXTURE, MkData::ddsArgb(120, 8, MkData::flatPaint(0xFFFFFFFFu)));
        image(DamageNumberManager::CRITICAL_TEXTURE, MkData::ddsArgb(120, 8, MkData::flatPaint(0xFFFFFFFFu)));
        image(DamageNumberManager::MISS_TEXTURE, MkData::tga32(8, 4, MkData::flatPaint(0xFFFFFFFFu)));
        ASSERT_TRUE(VfsTool::writeArchive(folder_, items, &error)) << error;
        ASSERT_TRUE(Vantrel::CVFSManager::instance().open(folder_));
        EffectManager::instance().release();
        EffectManager::instance().init();
    }
    void TearDown() override {
        EffectManager::instance().release();
        EffectScene::install(nullptr);
        Platform::setClockForTest(nullptr);
        Vantrel::CVFSManager::instance().close();
        Vantrel::GParticleBuffer::releaseSharedBuffers();
        window_.close();
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }

    // One frame: the effects with the scene pass's effect states, the damage numbers with theirs, the
    // particles with theirs.
    std::vector<uint32_t> drawFrame(const std::string& name) {
        using namespace Platform;
        GfxDevice* d = device_;
        EXPECT_EQ(d->clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, EFFECT_CLEAR, 1.0f, 0), GFX_OK);
        EXPECT_EQ(d->beginScene(), GFX_OK);
        GfxMatrix projection{};
        projection.m[0][0] = 1.0f / EFFECT_VIEW_HALF;
        projection.m[1][1] = 1.0f / EFFECT_VIEW_HALF;
        projection.m[2][2] = 1.0f / 100.0f;
        projection.m[3][3] = 1.0f;
        d->setTransform(TS_WORLD, GfxMatrix::identity());
        d->setTransform(TS_VIEW, GfxMatrix::identity());
        d->setTransform(TS_PROJECTION, projection);
        d->setRenderState(RS_LIGHTING, 0);
        d->setRenderState(RS_FOGENABLE, 0);
        d->setRenderState(RS_CULLMODE, CULL_NONE);
        d->setRenderState(RS_ZENABLE, 0);
        d->setRenderState(RS_ZWRITEENABLE, 0);
        d->setRenderState(RS_ALPHATESTENABLE, 0);
        d->setRenderState(RS_ALPHABLENDENABLE, 1);
        stage(d, TOP_MODULATE);
        for (uint32_t s : {TSS_ADDRESSU, TSS_ADDRESSV}) d->setTextureStageState(0, s, TADDRESS_WRAP);
        for (uint32_t s : {TSS_MAGFILTER, TSS_MINFILTER}) d->setTextureStageState(0, s, TEXF_POINT);
        d->setTextureStageState(0, TSS_MIPFILTER, TEXF_NONE);
        d->setTextureStageState(1, TSS_COLOROP, TOP_DISABLE);
        EffectManager::instance().drawAll(d);
        stage(d, TOP_MODULATE2X);
        d->setRenderState(RS_SRCBLEND, BLEND_SRCALPHA);
        d->setRenderState(RS_DESTBLEND, BLEND_INVSRCALPHA);
        DamageNumberManager::instance().draw(d);
        stage(d, TOP_MODULATE);
        ParticleEffectManager::instance().draw(d);
        d->endScene();
        EXPECT_EQ(d->present(), GFX_OK);
        std::vector<uint32_t> picture = enginegl::frontPicture(d, EFFECT_PICTURE, EFFECT_PICTURE);
        enginegl::writePng(::testing::TempDir() + "effect_" + name + ".png", picture, EFFECT_PICTURE,
                           EFFECT_PICTURE);
        return picture;
    }
    static void stage(Platform::GfxDevice* d, uint32_t colourOp) {
        using namespace Platform;
        d->setTextureStageState(0, TSS_COLOROP, colourOp);
        d->setTextureStageState(0, TSS_COLORARG1, TA_TEXTURE);
        d->setTextureStageState(0, TSS_COLORARG2, TA_DIFFUSE);
        d->setTextureStageState(0, TSS_ALPHAOP, TOP_MODULATE);
        d->setTextureStageState(0, TSS_ALPHAARG1, TA_TEXTURE);
        d->setTextureStageState(0, TSS_ALPHAARG2, TA_DIFFUSE);
    }
    static uint32_t at(const std::vector<uint32_t>& picture, float x, float y) {
        const int px = static_cast<int>((x / EFFECT_VIEW_HALF + 1.0f) * 0.5f * EFFECT_PICTURE);
        const int py = static_cast<int>((1.0f - y / EFFECT_VIEW_HALF) * 0.5f * EFFECT_PICTURE);
        return picture[size_t(py) * EFFECT_PICTURE + size_t(px)] & 0xFFFFFFu;
    }

    class GlEffectScene : public effecttest::FakeEffectScene {
    public:
        Platform::GfxDevice* device() override { return glDevice; }
        Platform::GfxDevice* glDevice = nullptr;
    };

    enginegl::Window window_;
    Platform::GfxDevice* device_ = nullptr;
    GlEffectScene scene_;
    Platform::FakeClock clock_;
    std::string folder_;
};

TEST_F(EffectDrawnTest, QuadScrollsItsTextureAndFadesWhereItsKeysSay) {
    EffectManager& m = EffectManager::instance();
    ASSERT_TRUE(m.spawnXEffect(100, Vantrel::Vec3(-8, 8, 10), Vantrel::Quaternion(), 0, true, 1));
    const uint32_t clear = EFFECT_CLEAR & 0xFFFFFF;
    // The quad spans x -12..-4 and y 4..12; u runs left to right.
    m.update(clock_.now, 1e9f);
    std::vector<uint32_t> first = drawFrame("quad_0ms");
    EXPECT_EQ(at(first, -10, 8), 0xFF0000u);
    EXPECT_EQ(at(first, -6, 8), 0x0000FFu);
    EXPECT_EQ(at(first, -2, 8), clear);
    EXPECT_EQ(at(first, -8, 2), clear);
    // At 2500 ms: u shifted by 2500 x 0.0002 = 0.5 (the halves swap) and the second frame's key, half
    // transparent.
    m.update(clock_.now + 2500, 1e9f);
    std::vector<uint32_t> later = drawFrame("quad_2500ms");
    EXPECT_TRUE(nearColour(at(later, -10, 8), blendOver(0x0000FFu, 0.5f, clear)))
        << std::hex << at(later, -10, 8);
    EXPECT_TRUE(nearColour(at(later, -6, 8), blendOver(0xFF0000u, 0.5f, clear)))
        << std::hex << at(later, -6, 8);
}

TEST_F(EffectDrawnTest, ParticleBurstStandsWhereItsStepsPutIt) {
    EffectManager& m = EffectManager::instance();
    ParticleEffectManager& p = ParticleEffectManager::instance();
    ASSERT_TRUE(m.spawnXEffect(200, Vantrel::Vec3(-6, -12, 10), Vantrel::Quaternion(), 0, true, 1));
    m.update(clock_.now, 1e9f);
    // Created at the origin; after the first step each sprite restarts only at the end of its 20 steps,
    // so run a full cycle, then 3 steps: at (-6 + 2 + offset, -12 + 3), green, 2 units wide.
    p.stepAll(20);
    p.stepAll(3);
    const uint32_t clear = EFFECT_CLEAR & 0xFFFFFF;
    std::vector<uint32_t> first = drawFrame("burst_3");
    for (float offset : {0.0f, 4.0f, 8.0f}) {
        EXPECT_EQ(at(first, -4 + offset, -9), 0x00FF00u) << offset;
        EXPECT_EQ(at(first, -4 + offset, -11.5f), clear) << offset;
    }
    EXPECT_EQ(at(first, -2, -9), clear);
    p.stepAll(5);
    std::vector<uint32_t> later = drawFrame("burst_8");
    for (float offset : {0.0f, 4.0f, 8.0f}) {
        EXPECT_EQ(at(later, -4 + offset, -4), 0x00FF00u) << offset;
        EXPECT_EQ(at(later, -4 + offset, -9), clear) << offset;
    }
}

TEST_F(EffectDrawnTest, DamageDigitsRiseShrinkAndFade) {
    scene_.actors[{5, 2}] = Vantrel::Vec3(6, -14, 10);
    DamageNumberManager& numbers = DamageNumberManager::instance();
    numbers.spawnNumber(11, 5, 2, 0, DamageNumberManager::HIT);
    numbers.update(clock_.now);
    const uint32_t clear = EFFECT_CLEAR & 0xFFFFFF;
    // Start: squares of side 2 at rise 7 (y -8..-6), digits at x offsets 0 and 1.2, opaque blue (white
    // texture doubled, clamped).
    std::vector<uint32_t> first = drawFrame("digits_0ms");
    EXPECT_EQ(at(first, 6, -7), 0x0000FFu);
    EXPECT_EQ(at(first, 7.9f, -7), 0x0000FFu);
    EXPECT_EQ(at(first, 6, -5.5f), clear);
    // 500 ms: side 1.5 at rise 10.5 (y -4.25..-2.75), alpha 142 of 255.
    numbers.update(clock_.now + 500);
    std::vector<uint32_t> later = drawFrame("digits_500ms");
    EXPECT_TRUE(nearColour(at(later, 6, -3.5f), blendOver(0x0000FFu, 142.0f / 255.0f, clear)))
        << std::hex << at(later, 6, -3.5f);
    EXPECT_EQ(at(later, 6, -7), clear);
}

}  // namespace

// A minimised window loses the device and the engine's device resets it on return. The effects' mesh
// buffers and the particles' shared buffers are the device's own and outlive the reset: the same
// frame draws the same picture from the same buffers, with nothing made again.
TEST_F(EffectDrawnTest, EffectsAndParticlesDrawTheSameAfterADeviceReset) {
    EffectManager& m = EffectManager::instance();
    ParticleEffectManager& p = ParticleEffectManager::instance();
    ASSERT_TRUE(m.spawnXEffect(100, Vantrel::Vec3(-8, 8, 10), Vantrel::Quaternion(), 0, true, 1));
    ASSERT_TRUE(m.spawnXEffect(200, Vantrel::Vec3(-6, -12, 10), Vantrel::Quaternion(), 0, true, 1));
    m.update(clock_.now, 1e9f);
    p.stepAll(23);
    const std::vector<uint32_t> before = drawFrame("before_reset");
    ASSERT_EQ(at(before, -10, 8), 0xFF0000u) << "the quad";
    ASSERT_EQ(at(before, -4, -9), 0x00FF00u) << "a sprite";
    auto sharedBuffers = [] {
        std::vector<const void*> out;
        for (int layout = 0; layout < 4; ++layout)
            out.push_back(Vantrel::GParticleBuffer::sharedVertexBuffer(
                static_cast<Vantrel::GParticleBuffer::Layout>(layout)));
        out.push_back(Vantrel::GParticleBuffer::sharedIndexBuffer());
        return out;
    };
    const std::vector<const void*> shared = sharedBuffers();
    ASSERT_NE(std::count(shared.begin(), shared.end(), nullptr), 5)
        << "the sprites drew from a shared buffer";

    Vantrel::GDevice& g = Vantrel::GDevice::instance();
    pushWindowEvent(window_.sdl(), SDL_WINDOWEVENT_MINIMIZED);
    EXPECT_EQ(g.testCooperativeLevel(), Platform::GFXERR_DEVICELOST);
    // The scene moves on while nothing can be shown.
    m.update(clock_.now, 1e9f);
    pushWindowEvent(window_.sdl(), SDL_WINDOWEVENT_RESTORED);
    EXPECT_EQ(g.testCooperativeLevel(), Platform::GFXERR_DEVICENOTRESET);
    ASSERT_EQ(g.reset(), Platform::GFX_OK);
    ASSERT_EQ(g.testCooperativeLevel(), Platform::GFX_OK);

    m.update(clock_.now, 1e9f);
    const std::vector<uint32_t> after = drawFrame("after_reset");
    EXPECT_EQ(sharedBuffers(), shared) << "no shared buffer made again";
    size_t differing = 0;
    for (size_t i = 0; i < before.size(); ++i) differing += before[i] != after[i];
    EXPECT_EQ(differing, 0u) << "the same frame after the reset";
}
