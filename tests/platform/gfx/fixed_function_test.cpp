// The fixed-function results the engine's content was made for. Each expected pixel is worked out
// here from the lighting, fog and stage formulas, not read from the device.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <thread>

#include "../../support/testneeds.h"
#include "gl_fixture.h"

using namespace Platform;
using gfxtest::GLWindow;
using gfxtest::near;
using gfxtest::Rgb;

namespace {

// Draws very small scenes through a GfxDevice and compares single pixels of the back buffer with
// colours computed by hand. Lighting, fog, stage, alpha and clipping results come from a table:
// cases() builds rows, and one test draws each row's vertex as a point in a fresh GLWindow. The
// remaining tests cover depth, culling, point sizes, buffers, textures that cross threads or
// devices, texture transforms and shading. Device state persists between draws, so states are set
// before the draw that needs them, and a loop that shares one window relies on what was set
// earlier.
struct Vertex {  // XYZ | NORMAL | DIFFUSE | TEX1 (0x152)
    float x, y, z, nx, ny, nz;
    uint32_t color;
    float u, v;
};
// The flags must describe the fields of Vertex in their declared order, because the device finds
// each field from this code and steps by sizeof(Vertex).
constexpr uint32_t FVF = FVF_XYZ | FVF_NORMAL | FVF_DIFFUSE | FVF_TEX1;
// Six floats, a 32-bit colour and two floats make 24 + 4 + 8 = 36 bytes. Padding or an added field
// would shift what the device reads.
static_assert(sizeof(Vertex) == 36);

// The direction is the way the light travels, not the way towards it: (0, 0, 1) shines away from
// the eye into the scene. Ambient stays zero, so it adds nothing to the expected sums.
GfxLight directional(float dx, float dy, float dz) {
    GfxLight l{};
    l.type = LIGHT_DIRECTIONAL;
    l.diffuse = {1, 1, 1, 1};
    l.specular = {1, 1, 1, 1};
    l.direction = {dx, dy, dz};
    return l;
}

// The light sits at the eye, so its distance to a vertex is also the vertex's distance from the
// origin. Specular and the quadratic attenuation stay zero, which leaves 1 / (a0 + a1 d) as the
// falloff.
GfxLight pointLight(float range, float a0, float a1) {
    GfxLight l{};
    l.type = LIGHT_POINT;
    l.diffuse = {1, 1, 1, 1};
    l.position = {0, 0, 0};
    l.range = range;
    l.attenuation0 = a0;
    l.attenuation1 = a1;
    return l;
}

// Rounds to the nearest whole channel value after clamping, as a colour channel saturates: 200 x
// 0.7071 = 141.4 gives 141, and a sum above 255 gives 255.
int ch(double v) {
    return int(std::lround(std::clamp(v, 0.0, 255.0)));
}

// The caller owns the returned reference and has to release it. One texel makes the sampled colour
// independent of the texture coordinates.
GfxTexture* solidTexture(GfxDevice* d, uint32_t argb) {
    GfxTexture* t = nullptr;
    d->createTexture(1, 1, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, &t);
    GfxLockedRect lr;
    t->lockRect(0, &lr, nullptr, 0);
    *static_cast<uint32_t*>(lr.bits) = argb;
    t->unlockRect(0);
    return t;
}

// One row of the table. The setup runs after the test's common states and so may override them; px
// and py name the pixel where the vertex lands after projection.
struct Case {
    const char* name;
    std::function<void(GfxDevice*)> setup;
    Vertex vertex;
    int px, py;
    Rgb expect;
};

// Cosine of the 45 degrees between a light travelling along (1, 0, 1) and a surface whose normal
// is (0, 0, -1); it scales the diffuse term.
const double INV_SQRT2 = 1.0 / std::sqrt(2.0);

// Specular of a light travelling along (1, 0, 1) seen from the origin, surface facing the eye.
const double HALF_DOT = [] {
    // L = (-1, 0, -1)/sqrt2, V = (0, 0, -1): H = normalize(V + L)
    double hx = -INV_SQRT2, hz = -1.0 - INV_SQRT2;
    // The dot product with N reduces to -hz over the length of H: 1.7071 / 1.8478 = 0.924, the
    // cosine of 22.5 degrees, half the angle between the light and the eye.
    return -hz / std::sqrt(hx * hx + hz * hz);  // N = (0, 0, -1)
}();

std::vector<Case> cases() {
    // On the view axis, so it projects to the centre pixel (32, 32), and its normal points
    // straight back at the eye. At distance 10 the attenuation and fog sums stay simple.
    const Vertex facing{0, 0, 10, 0, 0, -1, 0xFFC86432u, 0, 0};  // colour (200, 100, 50)
    Vertex grey = facing;
    grey.color = 0xFF404040u;
    // Projects to column 32 + 4 / 10 x 32 = 44.8, which is why the rows using it read pixel 45.
    // Its distance to the eye is 10.77 while its depth is 10.
    Vertex red{4, 0, 10, 0, 0, -1, 0xFFFF0000u, 0, 0};  // off the axis: range and depth differ
    Vertex half = facing;
    half.color = 0xFF808080u;
    // The material's diffuse stays zero, yet the rows expect a diffuse part of 64 x 0.7071 = 45:
    // that term takes its colour from the vertex, the specular one from the material. The dark
    // grey keeps the sum below saturation, 45 + 186 = 231, so a wrong highlight can't hide behind
    // the clamp.
    auto specularSetup = [](bool on) {
        return [on](GfxDevice* d) {
            d->setLight(0, directional(1, 0, 1));
            d->lightEnable(0, true);
            GfxMaterial m{};
            m.specular = {1, 1, 1, 1};
            m.power = 4;
            d->setMaterial(m);
            d->setRenderState(RS_SPECULARENABLE, on);
        };
    };
    // Fog runs linearly from 5 to 15, so the share of the vertex colour left is (15 - d) / 10. The
    // flag chooses whether d is the distance to the eye or the depth.
    auto fogSetup = [](bool range) {
        return [range](GfxDevice* d) {
            d->setRenderState(RS_LIGHTING, 0);
            d->setRenderState(RS_FOGENABLE, 1);
            d->setRenderState(RS_FOGCOLOR, 0xFF0000FFu);
            d->setRenderState(RS_FOGVERTEXMODE, FOG_LINEAR);
            // Render states are 32-bit integers; a float has to be passed as its bit pattern,
            // since a plain conversion would store the integer 5.
            d->setRenderState(RS_FOGSTART, floatBits(5.0f));
            d->setRenderState(RS_FOGEND, floatBits(15.0f));
            d->setRenderState(RS_RANGEFOGENABLE, range);
        };
    };
    // Start and end at the same distance, by vertex (range) or by table (depth).
    auto fogStepSetup = [](float at, bool table) {
        // Equal start and end would make the linear formula divide by zero, so the expected result
        // is a step: clear before the distance, full fog beyond it. The rows place the step
        // between depth 10 and range 10.77. Vertex fog at 10.5 is full because 10.77 lies beyond
        // it, while table fog at 10.5 is clear because depth 10 lies before it.
        return [at, table](GfxDevice* d) {
            d->setRenderState(RS_LIGHTING, 0);
            d->setRenderState(RS_FOGENABLE, 1);
            d->setRenderState(RS_FOGCOLOR, 0xFF0000FFu);
            d->setRenderState(table ? RS_FOGTABLEMODE : RS_FOGVERTEXMODE, FOG_LINEAR);
            d->setRenderState(RS_FOGSTART, floatBits(at));
            d->setRenderState(RS_FOGEND, floatBits(at));
            // Range fog is on for the table rows as well, to show that table fog still goes by
            // depth.
            d->setRenderState(RS_RANGEFOGENABLE, 1);
        };
    };
    auto stage = [](uint32_t op, uint32_t texColour) {
        return [op, texColour](GfxDevice* d) {
            // Without this the vertex would be lit by no lights and reach the stage black instead
            // of with its own colour.
            d->setRenderState(RS_LIGHTING, 0);
            GfxTexture* t = solidTexture(d, texColour);
            d->setTexture(0, t);
            // Drops the creator's reference straight after binding; the draw comes later, so the
            // texture lives on through the device's reference.
            t->release();
            // With texture 64 and diffuse 128, doubling the product gives 2 x 64 x 128 / 255 = 64,
            // and the smooth add gives 64 + 128 - 32 = 160.
            d->setTextureStageState(0, TSS_COLOROP, op);
            d->setTextureStageState(0, TSS_COLORARG1, TA_TEXTURE);
            d->setTextureStageState(0, TSS_COLORARG2, TA_DIFFUSE);
        };
    };
    double rangeDist = std::sqrt(4.0 * 4.0 + 10.0 * 10.0);
    // fRange is (15 - 10.77) / 10 = 0.423, giving red 108 and blue 147; fPlain is 0.5, an even
    // mix. The gap between them shows which distance was used.
    double fRange = (15.0 - rangeDist) / 10.0, fPlain = (15.0 - 10.0) / 10.0;
    return {
        {"directional light at 45 degrees: the vector is where light travels",
         [](GfxDevice* d) {
             // The surface faces (0, 0, -1), so the lit share is 0.7071 and the colour (200, 100,
             // 50) becomes (141, 71, 35). Were the vector read as pointing towards the light, the
             // result would be black.
             d->setLight(0, directional(1, 0, 1));
             d->lightEnable(0, true);
         },
         facing,
         32,
         32,
         {ch(200 * INV_SQRT2), ch(100 * INV_SQRT2), ch(50 * INV_SQRT2)}},
        {"light pointing away from the surface gives nothing",
         [](GfxDevice* d) {
             // This light travels towards the eye and reaches the surface from behind: the dot
             // product is -1 and must clamp to 0 rather than subtract.
             d->setLight(0, directional(0, 0, -1));
             d->lightEnable(0, true);
         },
         facing,
         32,
         32,
         {0, 0, 0}},
        {"no lights and ambient 0 is black", [](GfxDevice*) {}, facing, 32, 32, {0, 0, 0}},
        {"ambient state times material ambient",
         [](GfxDevice* d) {
             // The state's channels are 64, 64 and 32, and a white material passes them unchanged.
             // The vertex colour (200, 100, 50) must not tint them, since the ambient factor comes
             // from the material.
             d->setRenderState(RS_AMBIENT, 0xFF404020u);
             GfxMaterial m{};
             m.ambient = {1, 1, 1, 1};
             d->setMaterial(m);
         },
         facing,
         32,
         32,
         {64, 64, 32}},
        {"specular off adds nothing",
         specularSetup(false),
         grey,
         32,
         32,
         {ch(64 * INV_SQRT2), ch(64 * INV_SQRT2), ch(64 * INV_SQRT2)}},
        {"specular on adds (N.H)^power",
         specularSetup(true),
         grey,
         32,
         32,
         {ch(64 * INV_SQRT2 + 255 * std::pow(HALF_DOT, 4)), ch(64 * INV_SQRT2 + 255 * std::pow(HALF_DOT, 4)),
          ch(64 * INV_SQRT2 + 255 * std::pow(HALF_DOT, 4))}},
        {"point beyond the light's range is unlit",
         [](GfxDevice* d) {
             // The vertex is 10 away and the range is 5. The attenuation factors alone would give
             // full brightness, so black can come only from the range cut-off.
             d->setLight(0, pointLight(5, 1, 0));
             d->lightEnable(0, true);
         },
         facing,
         32,
         32,
         {0, 0, 0}},
        {"point within range, attenuated 1/(1 + 0.1 d)",
         [](GfxDevice* d) {
             // At distance 10 the factor is 1 / (1 + 0.1 x 10) = 0.5, and the light falls straight
             // on the surface, so each channel is halved.
             d->setLight(0, pointLight(20, 1, 0.1f));
             d->lightEnable(0, true);
         },
         facing,
         32,
         32,
         {100, 50, 25}},
        {"disabled light gives nothing",
         [](GfxDevice* d) {
             // Its range and attenuation would light the vertex fully if it were enabled, so black
             // shows that setting a light does not switch it on.
             d->setLight(0, pointLight(20, 1, 0));
             d->lightEnable(0, false);
         },
         facing,
         32,
         32,
         {0, 0, 0}},
        {"linear range fog uses the distance to the eye",
         fogSetup(true),
         red,
         45,
         32,
         {ch(255 * fRange), 0, ch(255 * (1 - fRange))}},
        {"linear fog without range uses depth",
         fogSetup(false),
         red,
         45,
         32,
         {ch(255 * fPlain), 0, ch(255 * (1 - fPlain))}},
        {"vertex fog ending at its start: clear before it",
         fogStepSetup(11.0f, false),
         red,
         45,
         32,
         {255, 0, 0}},
        {"vertex fog ending at its start: full beyond it",
         fogStepSetup(10.5f, false),
         red,
         45,
         32,
         {0, 0, 255}},
        {"table fog ending at its start: clear before it",
         fogStepSetup(10.5f, true),
         red,
         45,
         32,
         {255, 0, 0}},
        {"table fog ending at its start: full beyond it", fogStepSetup(9.5f, true), red, 45, 32, {0, 0, 255}},
        {"MODULATE2X doubles texture x diffuse",
         stage(TOP_MODULATE2X, 0xFF404040u),
         half,
         32,
         32,
         {ch(2.0 * 64 * 128 / 255), ch(2.0 * 64 * 128 / 255), ch(2.0 * 64 * 128 / 255)}},
        {"ADDSMOOTH is a + b - ab",
         stage(TOP_ADDSMOOTH, 0xFF404040u),
         half,
         32,
         32,
         {ch(64 + 128 - 64.0 * 128 / 255), ch(64 + 128 - 64.0 * 128 / 255), ch(64 + 128 - 64.0 * 128 / 255)}},
        {"TFACTOR is a constant colour",
         [](GfxDevice* d) {
             d->setRenderState(RS_LIGHTING, 0);
             d->setRenderState(RS_TEXTUREFACTOR, 0xFF336699u);
             // Selecting the first argument leaves the vertex's grey out of the result.
             d->setTextureStageState(0, TSS_COLOROP, TOP_SELECTARG1);
             d->setTextureStageState(0, TSS_COLORARG1, TA_TFACTOR);
         },
         half,
         32,
         32,
         {0x33, 0x66, 0x99}},
        {"alpha test discards what fails the reference",
         [](GfxDevice* d) {
             d->setRenderState(RS_LIGHTING, 0);
             d->setRenderState(RS_ALPHATESTENABLE, 1);
             d->setRenderState(RS_ALPHAFUNC, CMP_GREATER);
             // The vertex alpha is 0x40, and 0x40 > 0x80 fails, so the pixel keeps the black of
             // the clear.
             d->setRenderState(RS_ALPHAREF, 0x80);
             d->setTextureStageState(0, TSS_ALPHAARG1, TA_DIFFUSE);
         },
         Vertex{0, 0, 10, 0, 0, -1, 0x40FFFFFFu, 0, 0},
         32,
         32,
         {0, 0, 0}},
        {"alpha test keeps what passes",
         [](GfxDevice* d) {
             d->setRenderState(RS_LIGHTING, 0);
             d->setRenderState(RS_ALPHATESTENABLE, 1);
             d->setRenderState(RS_ALPHAFUNC, CMP_GREATER);
             // The same alpha now passes, since 0x40 > 0x20. Blending is off, so the colour is
             // written in full and not scaled by the alpha.
             d->setRenderState(RS_ALPHAREF, 0x20);
             d->setTextureStageState(0, TSS_ALPHAARG1, TA_DIFFUSE);
         },
         Vertex{0, 0, 10, 0, 0, -1, 0x40FFFFFFu, 0, 0},
         32,
         32,
         {255, 255, 255}},
        {"blending source alpha over the clear colour",
         [](GfxDevice* d) {
             d->setRenderState(RS_LIGHTING, 0);
             d->setRenderState(RS_ALPHABLENDENABLE, 1);
             // White at alpha 0x80 over black gives 255 x 128 / 255 + 0 = 128.
             d->setRenderState(RS_SRCBLEND, BLEND_SRCALPHA);
             d->setRenderState(RS_DESTBLEND, BLEND_INVSRCALPHA);
             d->setTextureStageState(0, TSS_ALPHAARG1, TA_DIFFUSE);
         },
         Vertex{0, 0, 10, 0, 0, -1, 0x80FFFFFFu, 0, 0},
         32,
         32,
         {128, 128, 128}},
        {"unlit vertex colour passes through",
         [](GfxDevice* d) { d->setRenderState(RS_LIGHTING, 0); },
         facing,
         32,
         32,
         {200, 100, 50}},
        {"a point between the eye and the near plane is clipped",
         [](GfxDevice* d) { d->setRenderState(RS_LIGHTING, 0); },
         Vertex{0, 0, 0.9f, 0, 0, -1, 0xFFFFFFFFu, 0, 0},
         32,
         32,
         {0, 0, 0}},
    };
}

}  // namespace

TEST(FixedFunction, TableOfLightingFogAndStageResults) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        // A new window for each row gives it a device with default states, so lights, fog or
        // textures of one row can't leak into the next.
        GLWindow w;
        ZERATH_NEED_WINDOW(w.device() != nullptr);
        GfxDevice* d = w.device();
        d->clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
        d->setTransform(TS_PROJECTION, gfxtest::perspective());
        d->setRenderState(RS_ZENABLE, 0);
        d->setRenderState(RS_CULLMODE, CULL_NONE);
        // An 8-pixel point covers the sampled pixel even where the projected centre is not whole,
        // such as column 44.8 read at 45.
        d->setRenderState(RS_POINTSIZE, floatBits(8.0f));
        d->setVertexShader(FVF);
        // Has to come after the common states, so that a row's own choices win, and before the
        // draw.
        c.setup(d);
        d->beginScene();
        ASSERT_EQ(GFX_OK, d->drawPrimitiveUP(PT_POINTLIST, 1, &c.vertex, sizeof(Vertex)));
        d->endScene();
        EXPECT_TRUE(near(w.backPixel(c.px, c.py), c.expect));
    }
}

namespace {

// Positions are already in pixels, so these vertices skip transform and lighting, and their
// colours arrive unchanged.
struct ScreenVertex {  // XYZRHW | DIFFUSE
    float x, y, z, rhw;
    uint32_t color;
};

// Two triangles covering [x0, x1) x [y0, y1) in pixels, wound clockwise on screen (or not).
void quad(GfxDevice* d, float x0, float y0, float x1, float y1, float z, uint32_t color, bool clockwise) {
    // Pixel centres lie on whole coordinates here, so moving the edges back by half a pixel makes
    // the quad cover whole pixels: 0 to 64 becomes -0.5 to 63.5 and takes in the centres 0 to 63.
    ScreenVertex tl{x0 - 0.5f, y0 - 0.5f, z, 1, color}, tr{x1 - 0.5f, y0 - 0.5f, z, 1, color};
    ScreenVertex bl{x0 - 0.5f, y1 - 0.5f, z, 1, color}, br{x1 - 0.5f, y1 - 0.5f, z, 1, color};
    // Right and then down is clockwise because y grows downwards on screen. The second list swaps
    // two corners of each triangle to reverse the winding without changing the area.
    ScreenVertex cw[6] = {tl, tr, bl, tr, br, bl};
    ScreenVertex ccw[6] = {tl, bl, tr, tr, bl, br};
    d->setVertexShader(FVF_XYZRHW | FVF_DIFFUSE);
    d->drawPrimitiveUP(PT_TRIANGLELIST, 2, clockwise ? cw : ccw, sizeof(ScreenVertex));
}

}  // namespace

// Red at depth 0.25 is drawn before green at 0.75. With the test on, green fails against the
// stored 0.25 and red stays; with it off, the later draw wins. Both quads are clockwise, so
// default culling keeps them.
TEST(FixedFunction, DepthTestOnAndOff) {
    for (bool test : {true, false}) {
        SCOPED_TRACE(test ? "depth test on" : "depth test off");
        GLWindow w;
        ZERATH_NEED_WINDOW(w.device() != nullptr);
        GfxDevice* d = w.device();
        d->clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
        d->setRenderState(RS_ZENABLE, test);
        quad(d, 0, 0, 64, 64, 0.25f, 0xFFFF0000u, true);  // near, red
        quad(d, 0, 0, 64, 64, 0.75f, 0xFF00FF00u, true);  // far, green, drawn last
        EXPECT_TRUE(near(w.backPixel(32, 32), test ? Rgb{255, 0, 0} : Rgb{0, 255, 0}, 0));
    }
}

// The mode names the winding that is thrown away, so CULL_CCW keeps clockwise triangles. Each
// winding is tried under each of the three modes.
TEST(FixedFunction, CullModesUseClockwiseOnScreenAsFront) {
    struct {
        uint32_t mode;
        bool clockwise;
        bool drawn;
    } table[] = {
        {CULL_CCW, true, true}, {CULL_CCW, false, false}, {CULL_CW, true, false},
        {CULL_CW, false, true}, {CULL_NONE, true, true},  {CULL_NONE, false, true},
    };
    GLWindow w;
    ZERATH_NEED_WINDOW(w.device() != nullptr);
    GfxDevice* d = w.device();
    for (const auto& t : table) {
        SCOPED_TRACE(::testing::Message()
                     << "cull " << t.mode << (t.clockwise ? " clockwise" : " counter-clockwise"));
        // Wipes the previous row's quad; without it a culled quad would leave the old white pixel
        // in place and look drawn.
        d->clear(0, nullptr, CLEAR_TARGET, 0xFF000000u, 1.0f, 0);
        d->setRenderState(RS_ZENABLE, 0);
        d->setRenderState(RS_CULLMODE, t.mode);
        quad(d, 8, 8, 56, 56, 0.5f, 0xFFFFFFFFu, t.clockwise);
        EXPECT_TRUE(near(w.backPixel(32, 32), t.drawn ? Rgb{255, 255, 255} : Rgb{0, 0, 0}, 0));
    }
}

TEST(FixedFunction, CullWindingAlsoHoldsForTransformedGeometry) {
    // The same triangle through a projection: seen from the eye, vertices going right then down
    // are clockwise on screen.
    GLWindow w;
    ZERATH_NEED_WINDOW(w.device() != nullptr);
    GfxDevice* d = w.device();
    d->setTransform(TS_PROJECTION, gfxtest::perspective());
    // With lighting on and no lights the triangle would be black, the same as the clear colour,
    // and the two modes could not be told apart.
    d->setRenderState(RS_LIGHTING, 0);
    d->setRenderState(RS_ZENABLE, 0);
    d->setVertexShader(FVF);
    // y up in camera space, so (-5, 5) is the top left on screen
    Vertex tri[3] = {{-5, 5, 10, 0, 0, -1, 0xFFFFFFFFu, 0, 0},
                     {5, 5, 10, 0, 0, -1, 0xFFFFFFFFu, 0, 0},
                     {-5, -5, 10, 0, 0, -1, 0xFFFFFFFFu, 0, 0}};
    for (uint32_t mode : {CULL_CCW, CULL_CW}) {
        d->clear(0, nullptr, CLEAR_TARGET, 0xFF000000u, 1.0f, 0);
        d->setRenderState(RS_CULLMODE, mode);
        d->drawPrimitiveUP(PT_TRIANGLELIST, 1, tri, sizeof(Vertex));
        // The corners land near (16, 16), (48, 16) and (16, 48), so pixel (20, 20) lies well
        // inside the triangle and away from its edges.
        EXPECT_TRUE(near(w.backPixel(20, 20), mode == CULL_CCW ? Rgb{255, 255, 255} : Rgb{0, 0, 0}, 0))
            << mode;
    }
}

TEST(FixedFunction, PointSpritesSizedPerVertexAndScaledByViewportHeight) {
    // The size sits between position and colour, matching the order the vertex format expects.
    struct PV {  // XYZ | PSIZE | DIFFUSE (0x062)
        float x, y, z, size;
        uint32_t color;
    };
    GLWindow w;
    ZERATH_NEED_WINDOW(w.device() != nullptr);
    GfxDevice* d = w.device();
    d->clear(0, nullptr, CLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    d->setTransform(TS_PROJECTION, gfxtest::perspective());
    d->setRenderState(RS_LIGHTING, 0);
    d->setRenderState(RS_ZENABLE, 0);
    d->setRenderState(RS_POINTSPRITEENABLE, 1);
    d->setRenderState(RS_POINTSCALEENABLE, 1);
    d->setRenderState(RS_POINTSCALE_A, floatBits(0.0f));
    d->setRenderState(RS_POINTSCALE_B, floatBits(0.0f));
    // With A and B at zero only the squared distance counts, so the size falls off as 1 / d.
    d->setRenderState(RS_POINTSCALE_C, floatBits(1.0f));
    // The ceiling stays above the expected 12.8 pixels, so the clamp does not decide the result.
    d->setRenderState(RS_POINTSIZE_MAX, floatBits(64.0f));
    d->setVertexShader(FVF_XYZ | FVF_PSIZE | FVF_DIFFUSE);
    // size = viewport height x 2 x sqrt(1 / (C d^2)) = 64 x 2 / 10 = 12.8 pixels
    PV p{0, 0, 10, 2.0f, 0xFFFFFFFFu};
    d->drawPrimitiveUP(PT_POINTLIST, 1, &p, sizeof(PV));
    // A 12.8-pixel square around column 32 spans about 25.6 to 38.4: columns 37 and 26 are inside
    // it, 40 is outside.
    EXPECT_TRUE(near(w.backPixel(32 + 5, 32), {255, 255, 255}, 0));
    EXPECT_TRUE(near(w.backPixel(32 - 6, 32), {255, 255, 255}, 0));
    EXPECT_TRUE(near(w.backPixel(32 + 8, 32), {0, 0, 0}, 0));
    // without scaling the size is the vertex's own, in pixels
    d->clear(0, nullptr, CLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    d->setRenderState(RS_POINTSCALEENABLE, 0);
    // Four pixels span columns 30 to 34, so 33 is lit and 35 is not. The same vertex under scaling
    // would have been 25.6 pixels wide.
    p.size = 4.0f;
    d->drawPrimitiveUP(PT_POINTLIST, 1, &p, sizeof(PV));
    EXPECT_TRUE(near(w.backPixel(33, 32), {255, 255, 255}, 0));
    EXPECT_TRUE(near(w.backPixel(35, 32), {0, 0, 0}, 0));
}

TEST(FixedFunction, IndexedDrawsFromBuffersAndMemoryWithBaseVertex) {
    GLWindow w;
    ZERATH_NEED_WINDOW(w.device() != nullptr);
    GfxDevice* d = w.device();
    d->setRenderState(RS_ZENABLE, 0);
    d->setRenderState(RS_CULLMODE, CULL_NONE);
    d->setVertexShader(FVF_XYZRHW | FVF_DIFFUSE);
    // vertices 0-3 a red quad on the left, 4-7 a green quad on the right
    ScreenVertex v[8];
    // Writes four corners in the order top left, top right, bottom left, bottom right, which suits
    // both the index list and a strip. It changes the shared array, so a buffer sees new colours
    // only after another copy.
    auto corners = [&](int base, float x0, float x1, uint32_t c) {
        v[base + 0] = {x0, 0, 0.5f, 1, c};
        v[base + 1] = {x1, 0, 0.5f, 1, c};
        v[base + 2] = {x0, 64, 0.5f, 1, c};
        v[base + 3] = {x1, 64, 0.5f, 1, c};
    };
    corners(0, 0, 32, 0xFFFF0000u);
    corners(4, 32, 64, 0xFF00FF00u);
    const uint16_t idx[6] = {0, 1, 2, 1, 3, 2};

    GfxVertexBuffer* vb = nullptr;
    GfxIndexBuffer* ib = nullptr;
    ASSERT_EQ(GFX_OK, d->createVertexBuffer(sizeof v, USAGE_WRITEONLY | USAGE_DYNAMIC,
                                            FVF_XYZRHW | FVF_DIFFUSE, POOL_DEFAULT, &vb));
    ASSERT_EQ(GFX_OK, d->createIndexBuffer(sizeof idx, USAGE_WRITEONLY, FMT_INDEX16, POOL_DEFAULT, &ib));
    void* p;
    vb->lock(0, 0, &p, LOCK_DISCARD);
    std::memcpy(p, v, sizeof v);
    vb->unlock();
    ib->lock(0, 0, &p, 0);
    std::memcpy(p, idx, sizeof idx);
    ib->unlock();
    d->setStreamSource(0, vb, sizeof(ScreenVertex));

    d->clear(0, nullptr, CLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    // The base is added to each index: 0 to 3 reach vertices 4 to 7. The black left half checked
    // below shows that the red quad was not drawn.
    d->setIndices(ib, 4);  // the same indices reach the green quad
    ASSERT_EQ(GFX_OK, d->drawIndexedPrimitive(PT_TRIANGLELIST, 0, 4, 0, 2));
    EXPECT_TRUE(near(w.backPixel(48, 32), {0, 255, 0}, 0));
    EXPECT_TRUE(near(w.backPixel(16, 32), {0, 0, 0}, 0));

    // a discard lock gives the next draw the new contents
    vb->lock(0, 0, &p, LOCK_DISCARD);
    corners(0, 0, 32, 0xFF0000FFu);
    // All eight vertices are copied again though four changed, because a discard lock does not
    // keep the old contents.
    std::memcpy(p, v, sizeof v);
    vb->unlock();
    d->setIndices(ib, 0);
    ASSERT_EQ(GFX_OK, d->drawIndexedPrimitive(PT_TRIANGLELIST, 0, 4, 0, 2));
    EXPECT_TRUE(near(w.backPixel(16, 32), {0, 0, 255}, 0));

    // strips and fans from memory
    d->clear(0, nullptr, CLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    ScreenVertex strip[4] = {v[4], v[5], v[6], v[7]};
    ASSERT_EQ(GFX_OK, d->drawPrimitiveUP(PT_TRIANGLESTRIP, 2, strip, sizeof(ScreenVertex)));
    EXPECT_TRUE(near(w.backPixel(48, 32), {0, 255, 0}, 0));
    // A fan turns around its first vertex, so the corners must run round the edge; the last two
    // are swapped compared with the strip.
    ScreenVertex fan[4] = {v[0], v[1], v[3], v[2]};
    ASSERT_EQ(GFX_OK, d->drawPrimitiveUP(PT_TRIANGLEFAN, 2, fan, sizeof(ScreenVertex)));
    EXPECT_TRUE(near(w.backPixel(16, 32), {0, 0, 255}, 0));
    // indexed from memory: indices 4.. with the lowest index given
    d->clear(0, nullptr, CLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    // These indices count from the start of the vertex array. The lowest index passed to the draw
    // only states the range used, 4 to 7, and does not shift them.
    const uint16_t high[6] = {4, 5, 6, 5, 7, 6};
    ASSERT_EQ(GFX_OK, d->drawIndexedPrimitiveUP(PT_TRIANGLELIST, 4, 4, 2, high, FMT_INDEX16, v,
                                                sizeof(ScreenVertex)));
    EXPECT_TRUE(near(w.backPixel(48, 32), {0, 255, 0}, 0));
    // a line list across row 10
    d->clear(0, nullptr, CLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    ScreenVertex line[2] = {{0, 10, 0.5f, 1, 0xFFFFFFFFu}, {64, 10, 0.5f, 1, 0xFFFFFFFFu}};
    ASSERT_EQ(GFX_OK, d->drawPrimitiveUP(PT_LINELIST, 1, line, sizeof(ScreenVertex)));
    EXPECT_TRUE(near(w.backPixel(32, 10), {255, 255, 255}, 0));
    EXPECT_TRUE(near(w.backPixel(32, 12), {0, 0, 0}, 0));

    // out-of-range draws are refused, not read past the buffer
    EXPECT_EQ(GFXERR_INVALIDCALL, d->drawIndexedPrimitive(PT_TRIANGLELIST, 0, 4, 6, 2));
    // Three vertices from number 6 would need 6 to 8, and the buffer ends at 7.
    EXPECT_EQ(GFXERR_INVALIDCALL, d->drawPrimitive(PT_TRIANGLELIST, 6, 1));
    vb->release();
    ib->release();
}

// A white quad over the whole 64 x 64 target in screen coordinates, texture coordinates 0..1.
struct TexturedScreenVertex {
    float x, y, z, rhw;
    uint32_t c;
    float u, v;
};
constexpr uint32_t TEXTURED_SCREEN_FVF = FVF_XYZRHW | FVF_DIFFUSE | FVF_TEX1;
// The corner order works as a strip and with the indices 0, 1, 2, 1, 3, 2. White vertices leave
// the texture colour unchanged when the stage multiplies the two.
constexpr TexturedScreenVertex WHOLE_TARGET_QUAD[4] = {{-0.5f, -0.5f, 0.5f, 1, 0xFFFFFFFFu, 0, 0},
                                                       {63.5f, -0.5f, 0.5f, 1, 0xFFFFFFFFu, 1, 0},
                                                       {-0.5f, 63.5f, 0.5f, 1, 0xFFFFFFFFu, 0, 1},
                                                       {63.5f, 63.5f, 0.5f, 1, 0xFFFFFFFFu, 1, 1}};

// A managed 2 x 2 texture of 0xFF20C040; null when the device refuses it.
GfxTexture* greenTexture(GfxDevice* d) {
    GfxTexture* tex = nullptr;
    if (d->createTexture(2, 2, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, &tex) != GFX_OK) return nullptr;
    GfxLockedRect lr;
    tex->lockRect(0, &lr, nullptr, 0);
    // Rows are found through the pitch, since a locked row may be longer than its two texels of 8
    // bytes.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.bits) + y * lr.pitch)[x] = 0xFF20C040u;
    tex->unlockRect(0);
    return tex;
}

TEST(FixedFunction, TextureMadeOnAnotherThreadDraws) {
    GLWindow w;
    ZERATH_NEED_WINDOW(w.device() != nullptr);
    GfxDevice* d = w.device();
    GfxTexture* tex = nullptr;
    std::thread loader([&] { tex = greenTexture(d); });
    // The join makes the loader's write to tex visible here and ends the thread before the device
    // is used again.
    loader.join();
    ASSERT_NE(nullptr, tex);
    d->setRenderState(RS_ZENABLE, 0);
    d->setRenderState(RS_CULLMODE, CULL_NONE);
    d->setTexture(0, tex);
    d->setVertexShader(TEXTURED_SCREEN_FVF);
    ASSERT_EQ(GFX_OK,
              d->drawPrimitiveUP(PT_TRIANGLESTRIP, 2, WHOLE_TARGET_QUAD, sizeof(TexturedScreenVertex)));
    EXPECT_TRUE(near(w.backPixel(32, 32), {0x20, 0xC0, 0x40}, 0));
    // released on another thread too: the device deletes its copy later on its own thread
    d->setTexture(0, nullptr);
    // The texture was unbound first, so this drops the last reference away from the device's
    // thread.
    std::thread([&] { tex->release(); }).join();
    // An empty scene gives the device a turn on its own thread after the release; the test passes
    // if it gets through.
    d->beginScene();
    d->endScene();
}

// Resources kept for the whole run (the models' textures, the skins' shared index buffers) outlive
// a device: the next one draws them from its own copies, not from names of a context that is gone.
TEST(FixedFunction, BuffersAndTexturesDrawnByAnEarlierDeviceDrawOnTheNext) {
    const uint16_t idx[6] = {0, 1, 2, 1, 3, 2};
    GfxTexture* tex = nullptr;
    GfxVertexBuffer* vb = nullptr;
    GfxIndexBuffer* ib = nullptr;
    // Sets all the state it needs, because each device starts from its defaults, and unbinds the
    // resources afterwards so the device is not left holding them when its window goes.
    auto drawQuad = [&](GLWindow& w) {
        GfxDevice* d = w.device();
        d->clear(0, nullptr, CLEAR_TARGET, 0xFF000000u, 1.0f, 0);
        d->setRenderState(RS_ZENABLE, 0);
        d->setRenderState(RS_CULLMODE, CULL_NONE);
        d->setTexture(0, tex);
        d->setVertexShader(TEXTURED_SCREEN_FVF);
        d->setStreamSource(0, vb, sizeof(TexturedScreenVertex));
        d->setIndices(ib, 0);
        EXPECT_EQ(GFX_OK, d->drawIndexedPrimitive(PT_TRIANGLELIST, 0, 4, 0, 2));
        const Rgb centre = w.backPixel(32, 32);
        d->setTexture(0, nullptr);
        d->setStreamSource(0, nullptr, 0);
        d->setIndices(nullptr, 0);
        return centre;
    };
    {
        // Lives only to the end of this block. The texture and buffers outlast it through the
        // references held by the test, and have been drawn once by then.
        GLWindow first;
        ASSERT_NE(nullptr, first.device());
        GfxDevice* d = first.device();
        tex = greenTexture(d);
        ASSERT_NE(nullptr, tex);
        ASSERT_EQ(GFX_OK, d->createVertexBuffer(sizeof WHOLE_TARGET_QUAD, USAGE_WRITEONLY,
                                                TEXTURED_SCREEN_FVF, POOL_MANAGED, &vb));
        ASSERT_EQ(GFX_OK, d->createIndexBuffer(sizeof idx, USAGE_WRITEONLY, FMT_INDEX16, POOL_MANAGED, &ib));
        void* p;
        vb->lock(0, 0, &p, 0);
        std::memcpy(p, WHOLE_TARGET_QUAD, sizeof WHOLE_TARGET_QUAD);
        vb->unlock();
        ib->lock(0, 0, &p, 0);
        std::memcpy(p, idx, sizeof idx);
        ib->unlock();
        EXPECT_TRUE(near(drawQuad(first), {0x20, 0xC0, 0x40}, 0));
    }
    // Created after the first window is gone, and nothing is filled again: the right colour can
    // come only from contents the resources kept themselves.
    GLWindow next;
    ASSERT_NE(nullptr, next.device());
    EXPECT_TRUE(near(drawQuad(next), {0x20, 0xC0, 0x40}, 0));
    tex->release();
    vb->release();
    ib->release();
}

TEST(FixedFunction, TextureCoordinatesFromCameraSpaceAndTextureTransforms) {
    GLWindow w;
    ZERATH_NEED_WINDOW(w.device() != nullptr);
    GfxDevice* d = w.device();
    GfxTexture* t = nullptr;
    d->createTexture(2, 1, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, &t);
    GfxLockedRect lr;
    t->lockRect(0, &lr, nullptr, 0);
    // Red fills u below 0.5 and green the rest, so the colour read back tells which half a
    // coordinate fell in.
    static_cast<uint32_t*>(lr.bits)[0] = 0xFFFF0000u;
    static_cast<uint32_t*>(lr.bits)[1] = 0xFF00FF00u;
    t->unlockRect(0);
    d->setTransform(TS_PROJECTION, gfxtest::perspective());
    d->setRenderState(RS_LIGHTING, 0);
    d->setRenderState(RS_ZENABLE, 0);
    d->setRenderState(RS_POINTSIZE, floatBits(4.0f));
    d->setTexture(0, t);
    d->setTextureStageState(0, TSS_COLOROP, TOP_SELECTARG1);
    d->setVertexShader(FVF);
    // Draws one point at depth 10 and reads the column it projects to: x = -2 gives 25.6, read at
    // 26, and x = 2 gives 38.4, read at 38.
    auto drawAt = [&](float x, float u) {
        Vertex v{x, 0, 10, 0, 0, -1, 0xFFFFFFFFu, u, 0};
        d->clear(0, nullptr, CLEAR_TARGET, 0xFF000000u, 1.0f, 0);
        d->drawPrimitiveUP(PT_POINTLIST, 1, &v, sizeof(Vertex));
        return w.backPixel(int(std::lround(32 + x / 10 * 32)), 32);
    };
    // u = 0.1 x + 0.5 from the camera-space position
    GfxMatrix m = GfxMatrix::identity();
    // Positions multiply the matrix as row vectors with w = 1, so row 3 holds the offset: x = -2
    // gives u = 0.3, red, and x = 2 gives 0.7, green. The vertex's own u is 0, so green proves the
    // coordinate was generated.
    m.m[0][0] = 0.1f;
    m.m[3][0] = 0.5f;
    m.m[3][1] = 0.5f;
    d->setTransform(TS_TEXTURE0, m);
    d->setTextureStageState(0, TSS_TEXCOORDINDEX, TCI_CAMERASPACEPOSITION);
    d->setTextureStageState(0, TSS_TEXTURETRANSFORMFLAGS, TTFF_COUNT2);
    EXPECT_TRUE(near(drawAt(-2, 0), {255, 0, 0}, 0));
    EXPECT_TRUE(near(drawAt(2, 0), {0, 255, 0}, 0));
    // two given coordinates take their translation from the third row
    GfxMatrix shift = GfxMatrix::identity();
    // A given pair is extended to (u, v, 1), so row 2 is what moves it: u = 0 becomes 0.75 and
    // reads green.
    shift.m[2][0] = 0.75f;
    d->setTransform(TS_TEXTURE0, shift);
    d->setTextureStageState(0, TSS_TEXCOORDINDEX, 0);
    EXPECT_TRUE(near(drawAt(0, 0.0f), {0, 255, 0}, 0));
    d->setTextureStageState(0, TSS_TEXTURETRANSFORMFLAGS, TTFF_DISABLE);
    EXPECT_TRUE(near(drawAt(0, 0.25f), {255, 0, 0}, 0));
    d->setTexture(0, nullptr);
    t->release();
}

// The corners are red, green and blue in that order. The sampled pixel lies by the blue corner, so
// flat shading shows the first vertex's red there while interpolation shows mostly blue.
TEST(FixedFunction, FlatShadingTakesTheFirstVertexColour) {
    GLWindow w;
    ZERATH_NEED_WINDOW(w.device() != nullptr);
    GfxDevice* d = w.device();
    d->clear(0, nullptr, CLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    d->setRenderState(RS_ZENABLE, 0);
    d->setRenderState(RS_CULLMODE, CULL_NONE);
    ScreenVertex tri[3] = {
        {0, 0, 0.5f, 1, 0xFFFF0000u}, {64, 0, 0.5f, 1, 0xFF00FF00u}, {0, 64, 0.5f, 1, 0xFF0000FFu}};
    d->setVertexShader(FVF_XYZRHW | FVF_DIFFUSE);
    for (uint32_t mode : {SHADE_FLAT, SHADE_GOURAUD}) {
        d->setRenderState(RS_SHADEMODE, mode);
        d->drawPrimitiveUP(PT_TRIANGLELIST, 1, tri, sizeof(ScreenVertex));
        // At (2, 58) the blue corner's weight is about 58 / 64 = 0.91, roughly 231 of 255, which
        // clears the limit of 200.
        Rgb c = w.backPixel(2, 58);
        if (mode == SHADE_FLAT)
            EXPECT_TRUE(near(c, {255, 0, 0}, 0));
        else
            EXPECT_GT(c.b, 200);
    }
}
