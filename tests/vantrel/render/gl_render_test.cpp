// Render states, a managed texture and lights drawn through the OpenGL device. Every expected pixel is
// worked out here from the fixed-function formulas the content was made for (lighting, stage
// modulation, linear fog, blending), not read back from an earlier run.
#include "../../support/testneeds.h"
#include "platform/gfx/pgfxdevice.h"
#include "vantrel/render/vlight.h"
#include "vantrel/render/vrenderstate.h"
#include "vantrel/render/vstateset.h"
#include "vantrel/render/vtexture.h"
#include "vantrel/runtime/vgdevice.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <vector>

using namespace Vantrel;
using namespace Platform;

namespace {

constexpr int SIZE = 64;

struct Vertex {  // XYZ | NORMAL | TEX1
    float x, y, z, nx, ny, nz, u, v;
};
constexpr uint32_t FVF = FVF_XYZ | FVF_NORMAL | FVF_TEX1;
static_assert(sizeof(Vertex) == 32);

struct Rgb {
    int r, g, b;
};

int channel(double v) {
    return int(std::lround(std::clamp(v, 0.0, 1.0) * 255.0));
}

::testing::AssertionResult near(const Rgb& got, const Rgb& want, int tol = 3) {
    if (std::abs(got.r - want.r) <= tol && std::abs(got.g - want.g) <= tol && std::abs(got.b - want.b) <= tol)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << got.r << ", " << got.g << ", " << got.b << "), want ("
                                         << want.r << ", " << want.g << ", " << want.b << ")";
}

// Texels by texture name, row by row, as 0xAARRGGBB.
const std::map<std::string, std::vector<uint32_t>>& texels() {
    static const std::map<std::string, std::vector<uint32_t>> t = {
        {"tex/orange", {0xFFC86432u}},
        {"tex/alpha149-151", {0x95FFFFFFu, 0x97FFFFFFu}},
        {"tex/halfblue", {0x800064C8u}},
        {"tex/white", {0xFFFFFFFFu}},
    };
    return t;
}

class GLRenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ZERATH_NEED_WINDOW((window_ = SDL_CreateWindow("render test", 0, 0, SIZE, SIZE,
                                                       SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN)) != nullptr);
        GDevice& gd = GDevice::instance();
        gd.waitForVSync_ = false;
        ASSERT_TRUE(gd.create(false, window_));
        device_ = gd.getDevice();

        GHTexManager::instance().resetForTest();
        GHTexManager::instance().setLoader([](const std::string& name, std::uint32_t, const GHTexLoadOptions&,
                                              GfxTexture** out) {
            auto found = texels().find(name);
            if (found == texels().end()) return false;
            const std::vector<uint32_t>& px = found->second;
            GfxDevice* d = GDevice::instance().getDevice();
            if (gfxFailed(d->createTexture(uint32_t(px.size()), 1, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, out)))
                return false;
            GfxLockedRect lr;
            if (gfxFailed((*out)->lockRect(0, &lr, nullptr, 0))) return false;
            std::memcpy(lr.bits, px.data(), px.size() * 4);
            (*out)->unlockRect(0);
            return true;
        });

        // A complete hand-made state set: the scene's defaults, the transform the cull would supply,
        // and the overrides of each row.
        createDefaultStates(defaults_);
        for (GRenderState* s : defaults_) set_[s->getKind()] = s;
        transform_.setIndex(1);
        set_[GRenderState::KIND_TRANSFORM] = &transform_;
        device_->setViewport(GfxViewport{0, 0, SIZE, SIZE, 0.0f, 1.0f});
        device_->setRenderState(RS_AMBIENT, 0);
        applyAll(deviceStates_, set_);
    }

    void TearDown() override {
        for (GRenderState* s : defaults_) delete s;
        for (GRenderState* s : owned_) delete s;
        handles_.clear();
        GHTexManager::instance().resetForTest();
        GDevice::instance().release();
        if (window_) SDL_DestroyWindow(window_);
        // The video subsystem stays up for the rest of the run: quitting it unloads the GL driver,
        // whose own allocations would then be reported as leaks from an unknown module.
    }

    template <class State>
    State* own(State* s) {
        owned_.push_back(s);
        return s;
    }
    GTexture* texture(const char* name) {
        handles_.push_back(std::make_unique<GHTex>(name, FMT_A8R8G8B8, 180000));
        return own(new GTexture(handles_.back().get()));
    }

    // A quad over [x0, x1] x [y0, y1] (y up) at depth z facing the eye, drawn with `set`; clockwise on
    // screen unless asked otherwise.
    void draw(const GStateSet& set, float z, bool clockwise = true, float x0 = -1, float y0 = -1,
              float x1 = 1, float y1 = 1) {
        Vertex bl{x0, y0, z, 0, 0, -1, 0, 1}, tl{x0, y1, z, 0, 0, -1, 0, 0};
        Vertex tr{x1, y1, z, 0, 0, -1, 1, 0}, br{x1, y0, z, 0, 0, -1, 1, 1};
        Vertex cw[6] = {bl, tl, tr, bl, tr, br};
        Vertex ccw[6] = {bl, tr, tl, bl, br, tr};
        applyChanged(deviceStates_, set);
        device_->setVertexShader(FVF);
        device_->beginScene();
        device_->drawPrimitiveUP(PT_TRIANGLELIST, 2, clockwise ? cw : ccw, sizeof(Vertex));
        device_->endScene();
    }
    void clear(uint32_t color) { device_->clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, color, 1.0f, 0); }

    Rgb pixel(int x, int y) {
        GfxSurface* back = nullptr;
        GfxSurface* image = nullptr;
        device_->getBackBuffer(&back);
        device_->createImageSurface(SIZE, SIZE, FMT_A8R8G8B8, &image);
        EXPECT_EQ(device_->copyRects(back, nullptr, 0, image, nullptr), GFX_OK);
        GfxLockedRect lr;
        image->lockRect(&lr, nullptr, LOCK_READONLY);
        uint32_t v =
            *reinterpret_cast<const uint32_t*>(static_cast<uint8_t*>(lr.bits) + y * lr.pitch + x * 4);
        image->unlockRect();
        back->release();
        image->release();
        return {int((v >> 16) & 0xFF), int((v >> 8) & 0xFF), int(v & 0xFF)};
    }

    SDL_Window* window_ = nullptr;
    GfxDevice* device_ = nullptr;
    GVector<GRenderState*> defaults_;
    std::vector<GRenderState*> owned_;
    std::vector<std::unique_ptr<GHTex>> handles_;
    GRSTransform transform_;
    GStateSet set_;
    GStateSet deviceStates_;
};

}  // namespace

TEST_F(GLRenderTest, TexturedLitAndFoggedQuad) {
    auto* material = own(new GRSMaterial());
    material->setDiffuse(0.8f, 0.6f, 0.4f);
    material->setAmbient(1, 1, 1);
    material->setEmissive(0, 0, 0);
    auto* fog = own(new GRSFog());
    fog->mode_ = GRSFog::LINEAR;
    fog->start_ = 0.0f;
    fog->end_ = 1.0f;
    fog->color_ = GColor32(0xFF0000FFu);
    GStateSet set = set_;
    set[GRenderState::KIND_LIGHTING] = own(new GRSLighting(true));
    set[GRenderState::KIND_MATERIAL] = material;
    set[GRenderState::KIND_FOG] = fog;
    set[GRenderState::KIND_TEXTURE] = texture("tex/orange");

    // A light from the upper left, at an angle: travelling along (0.6, 0, 0.8) it meets the quad's
    // normal (0, 0, -1) with N.L = 0.8; the wrong sense of the direction leaves the quad unlit.
    GDirectionalLight sun;
    sun.setDirection(Vec3(0.6f, 0.0f, 0.8f));
    sun.light_.ambient = GColor(0, 0, 0, 0);
    sun.applyLight(0);
    device_->lightEnable(0, true);

    clear(0xFF000000u);
    const float z = 0.25f;
    draw(set, z);

    const double nl = 0.8;
    const double texel[3] = {200 / 255.0, 100 / 255.0, 50 / 255.0};
    const double diffuse[3] = {0.8, 0.6, 0.4};
    const double fogColor[3] = {0, 0, 1};
    const double f = (1.0 - z) / (1.0 - 0.0);  // (end - d) / (end - start)
    double c[3];
    for (int i = 0; i < 3; ++i) {
        double lit = 0.0 /* emissive */ + 1.0 * 0.0 /* ambient 0 */ + diffuse[i] * nl;
        double staged = texel[i] * lit;  // MODULATE texture, current
        c[i] = f * staged + (1 - f) * fogColor[i];
    }
    EXPECT_TRUE(near(pixel(32, 32), {channel(c[0]), channel(c[1]), channel(c[2])}));

    // The same quad without fog.
    auto* noFog = own(new GRSFog());
    noFog->mode_ = GRSFog::OFF;
    set[GRenderState::KIND_FOG] = noFog;
    clear(0xFF000000u);
    draw(set, z);
    EXPECT_TRUE(
        near(pixel(32, 32), {channel(texel[0] * 0.64), channel(texel[1] * 0.48), channel(texel[2] * 0.32)}));
}

TEST_F(GLRenderTest, PositionalLightLeavesPointsBeyondItsRangeUnlit) {
    auto* material = own(new GRSMaterial());
    material->setDiffuse(1, 1, 1);
    material->setEmissive(0, 0, 0);
    GStateSet set = set_;
    set[GRenderState::KIND_LIGHTING] = own(new GRSLighting(true));
    set[GRenderState::KIND_MATERIAL] = material;
    set[GRenderState::KIND_TEXTURE] = texture("tex/white");

    struct Row {
        float radius;
        bool lit;
    } rows[] = {{0.25f, true}, {0.05f, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.radius);
        GPositionalLight lamp;
        lamp.setRadius(row.radius);  // range 3r, attenuation (1, 1/r, 0)
        lamp.light_.ambient = GColor(0, 0, 0, 0);
        lamp.applyLight(0);
        device_->lightEnable(0, true);
        clear(0xFF000000u);
        // Lighting is worked out at the vertices: a small quad whose four corners are alike.
        const float z = 0.25f, h = 0.1f;
        draw(set, z, true, -h, -h, h, h);
        const double d = std::sqrt(2.0 * h * h + z * z);
        const double nl = z / d;
        const double atten = 1.0 / (1.0 + d / row.radius);
        const int v = row.lit && d <= 3.0 * row.radius ? channel(atten * nl) : 0;
        EXPECT_TRUE(near(pixel(32, 32), {v, v, v}));
    }
}

TEST_F(GLRenderTest, CullModesWithBothWindings) {
    GStateSet set = set_;
    set[GRenderState::KIND_TEXTURE] = texture("tex/white");
    set[GRenderState::KIND_LIGHTING] = own(new GRSLighting(false));
    struct Row {
        int mode;
        bool clockwise;
        bool drawn;
    } rows[] = {
        {GRSCullMode::CW, true, false},   {GRSCullMode::CW, false, true}, {GRSCullMode::CCW, true, true},
        {GRSCullMode::CCW, false, false}, {GRSCullMode::OFF, true, true}, {GRSCullMode::OFF, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "mode " << row.mode << (row.clockwise ? " clockwise" : " ccw"));
        set[GRenderState::KIND_CULL_MODE] = own(new GRSCullMode(row.mode));
        clear(0xFF000000u);
        draw(set, 0.5f, row.clockwise);
        EXPECT_TRUE(near(pixel(32, 32), row.drawn ? Rgb{255, 255, 255} : Rgb{0, 0, 0}, 0));
    }
}

TEST_F(GLRenderTest, DepthFunctions) {
    GStateSet red = set_, second = set_;
    red[GRenderState::KIND_TEXTURE] = texture("tex/orange");
    second[GRenderState::KIND_TEXTURE] = texture("tex/white");
    red[GRenderState::KIND_LIGHTING] = second[GRenderState::KIND_LIGHTING] = own(new GRSLighting(false));
    // LESSEQUAL first: a depth test outside the table keeps index 0, that of LESS, and would be
    // skipped after a LESS state.
    red[GRenderState::KIND_DEPTH_TEST] = own(new GRSDepthTest(CMP_LESSEQUAL));
    struct Row {
        const char* what;
        std::uint32_t function;
        float z;  // the second quad's depth; the first is at 0.5
        bool secondShows;
    } rows[] = {
        {"LESS nearer", CMP_LESS, 0.25f, true},
        {"LESS farther", CMP_LESS, 0.75f, false},
        {"GREATER farther", CMP_GREATER, 0.75f, true},
        {"GREATER nearer", CMP_GREATER, 0.25f, false},
        {"EQUAL same depth", CMP_EQUAL, 0.5f, true},
        {"LESS same depth", CMP_LESS, 0.5f, false},
        {"NEVER", CMP_NEVER, 0.25f, false},
        {"no test", GRSDepthTest::NO_TEST, 0.75f, true},
        // ALWAYS switches testing on but keeps the comparison the device holds (LESSEQUAL from the
        // first quad), so a farther quad stays hidden.
        {"ALWAYS keeps LESSEQUAL", CMP_ALWAYS, 0.75f, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        second[GRenderState::KIND_DEPTH_TEST] = own(new GRSDepthTest(row.function));
        clear(0xFF000000u);
        draw(red, 0.5f);
        draw(second, row.z);
        EXPECT_TRUE(near(pixel(32, 32), row.secondShows ? Rgb{255, 255, 255} : Rgb{200, 100, 50}, 1));
    }
}

TEST_F(GLRenderTest, AlphaTestGreaterThan150) {
    GStateSet set = set_;  // the scene's default alpha test is GREATER 150
    set[GRenderState::KIND_TEXTURE] = texture("tex/alpha149-151");
    set[GRenderState::KIND_LIGHTING] = own(new GRSLighting(false));
    clear(0xFF102030u);
    draw(set, 0.5f);
    EXPECT_TRUE(near(pixel(16, 32), {0x10, 0x20, 0x30}, 0));  // alpha 149 fails
    EXPECT_TRUE(near(pixel(48, 32), {255, 255, 255}, 0));     // alpha 151 passes
}

TEST_F(GLRenderTest, BlendPairs) {
    GStateSet set = set_;
    set[GRenderState::KIND_TEXTURE] = texture("tex/halfblue");  // (0, 100, 200) at alpha 128
    set[GRenderState::KIND_LIGHTING] = own(new GRSLighting(false));
    set[GRenderState::KIND_ALPHA_TEST] = own(new GRSAlphaTest(CMP_ALWAYS, 0));
    const double a = 128 / 255.0;
    const double src[3] = {0, 100, 200}, dst[3] = {200, 0, 0};
    struct Row {
        std::uint32_t s, d;
        Rgb want;
    } rows[] = {
        {BLEND_SRCALPHA,
         BLEND_INVSRCALPHA,
         {int(std::lround(src[0] * a + dst[0] * (1 - a))), int(std::lround(src[1] * a + dst[1] * (1 - a))),
          int(std::lround(src[2] * a + dst[2] * (1 - a)))}},
        {BLEND_ONE, BLEND_ONE, {200, 100, 200}},
    };
    for (const Row& row : rows) {
        set[GRenderState::KIND_BLENDING] = own(new GRSBlending(row.s, row.d, true));
        clear(0xFFC80000u);
        draw(set, 0.5f);
        EXPECT_TRUE(near(pixel(32, 32), row.want, 2)) << row.s << "/" << row.d;
    }
    // Transparency alone turns blending on with the factors the blending state set.
    set[GRenderState::KIND_BLENDING] = own(new GRSBlending(BLEND_SRCALPHA, BLEND_INVSRCALPHA, false));
    set[GRenderState::KIND_TRANSPARENCY] = own(new GRSTransparency(true));
    clear(0xFFC80000u);
    draw(set, 0.5f);
    EXPECT_TRUE(near(pixel(32, 32), rows[0].want, 2));
}
