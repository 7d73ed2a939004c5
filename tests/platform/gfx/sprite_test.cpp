// The interface's sprite: texel-exact placement, call order, tint, its own state put back; and the
// recording device's log of what it did.
#include <algorithm>

#include "../../support/testneeds.h"
#include "gl_fixture.h"
#include "platform/gfx/precordingdevice.h"
#include "platform/gfx/psprite.h"

using namespace Platform;
using gfxtest::GLWindow;
using gfxtest::near;
using gfxtest::Rgb;

namespace {

// Gives each position of a 4x4 pattern its own opaque colour, so a pixel read back tells which
// texel landed there. Red grows by 60 per column and green by 60 per row, with blue fixed:
// texel(2, 3) is 0xFF78B410. Coordinates 0 to 3 reach 180 at most; from 5 on, 300 would overflow
// its byte into the next channel.
uint32_t texel(int x, int y) {
    return 0xFF000000u | uint32_t(x * 60) << 16 | uint32_t(y * 60) << 8 | 0x10u;
}

// Builds a 4x4 texture with a single level, filled with one colour or, when solid is 0, with the
// texel() pattern. Zero therefore cannot be asked for as a fill colour. The caller holds the
// reference and must release it.
GfxTexture* pattern(GfxDevice* d, uint32_t solid = 0) {
    GfxTexture* t = nullptr;
    d->createTexture(4, 4, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, &t);
    GfxLockedRect lr;
    t->lockRect(0, &lr, nullptr, 0);
    // Rows are found by the pitch, which counts bytes and may exceed 4 * 4, so the row offset is
    // added to a byte pointer before the cast to 32-bit texels.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.bits) + y * lr.pitch)[x] =
                solid ? solid : texel(x, y);
    t->unlockRect(0);
    return t;
}

// Drops alpha, since the comparisons with the back buffer look at red, green and blue alone.
Rgb rgbOf(uint32_t c) {
    return {int((c >> 16) & 0xFF), int((c >> 8) & 0xFF), int(c & 0xFF)};
}

// Vectors are rows here, so the offset sits in the fourth row of the matrix, not in its fourth
// column.
GfxMatrix translation(float x, float y) {
    GfxMatrix m = GfxMatrix::identity();
    m.m[3][0] = x;
    m.m[3][1] = y;
    return m;
}

}  // namespace

TEST(Sprite, PlacesEveryTexelOnItsPixelAtScaleOne) {
    GLWindow w;
    ZERATH_NEED_WINDOW(w.device() != nullptr);
    GfxDevice* d = w.device();
    // Black is the background the checks rely on: a pixel that no sprite covered must read exactly
    // {0, 0, 0}, which no texel of the pattern equals because its blue is 0x10.
    d->clear(0, nullptr, CLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    GfxTexture* t = pattern(d);
    GfxSprite sprite(d);
    GfxMatrix m = translation(10, 20);
    sprite.begin();
    sprite.drawTransform(t, nullptr, &m, 0xFFFFFFFFu);
    // The right and bottom edges are exclusive: {1, 1, 3, 3} takes texels 1 and 2 each way. Drawn
    // at (30, 30) it covers 30 and 31, so texel (2, 2) lands on (31, 31) and (32, 30) stays black.
    GfxRect part{1, 1, 3, 3};
    m = translation(30, 30);
    sprite.drawTransform(t, &part, &m, 0xFFFFFFFFu);
    // At scale two each texel fills a 2x2 block and the sprite spans 40 to 47. Pixel (47, 47)
    // shows texel (3, 3), and (42, 41) shows texel (1, 0), as (42 - 40) / 2 is 1 and (41 - 40) / 2
    // rounds down to 0.
    GfxVector2 scale{2, 2}, at{40, 40};
    sprite.draw(t, nullptr, &scale, nullptr, 0.0f, &at, 0xFFFFFFFFu);
    sprite.end();
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_TRUE(near(w.backPixel(10 + x, 20 + y), rgbOf(texel(x, y)), 0)) << x << "," << y;
    // The neighbours just left, right and below must be untouched. With a tolerance of 0, a shift
    // of half a pixel or a blended edge would show here or in the loop above.
    EXPECT_TRUE(near(w.backPixel(9, 20), {0, 0, 0}, 0));
    EXPECT_TRUE(near(w.backPixel(14, 20), {0, 0, 0}, 0));
    EXPECT_TRUE(near(w.backPixel(10, 24), {0, 0, 0}, 0));
    EXPECT_TRUE(near(w.backPixel(30, 30), rgbOf(texel(1, 1)), 0));
    EXPECT_TRUE(near(w.backPixel(31, 31), rgbOf(texel(2, 2)), 0));
    EXPECT_TRUE(near(w.backPixel(32, 30), {0, 0, 0}, 0));
    EXPECT_TRUE(near(w.backPixel(47, 47), rgbOf(texel(3, 3)), 0));
    EXPECT_TRUE(near(w.backPixel(42, 41), rgbOf(texel(1, 0)), 0));
    t->release();
}

TEST(Sprite, DrawsInCallOrderTintsAndBlendsBySourceAlpha) {
    GLWindow w;
    ZERATH_NEED_WINDOW(w.device() != nullptr);
    GfxDevice* d = w.device();
    d->clear(0, nullptr, CLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    GfxTexture* red = pattern(d, 0xFFFF0000u);
    GfxTexture* green = pattern(d, 0xFF00FF00u);
    GfxSprite sprite(d);
    sprite.begin();
    // The 4-pixel-wide quads overlap on purpose: red covers x 0 to 3, green 2 to 5, the second red
    // 3 to 6. Pixel 3 tells the order: drawing both reds together before green would save a
    // texture change but leave it green.
    GfxMatrix a = translation(0, 0), b = translation(2, 0), c = translation(3, 0);
    sprite.drawTransform(red, nullptr, &a, 0xFFFFFFFFu);
    sprite.drawTransform(green, nullptr, &b, 0xFFFFFFFFu);
    sprite.drawTransform(red, nullptr, &c, 0xFFFFFFFFu);
    // tinted blue-free and half transparent over black
    GfxMatrix e = translation(20, 20);
    sprite.drawTransform(red, nullptr, &e, 0x80FFFFFFu);
    sprite.end();
    EXPECT_TRUE(near(w.backPixel(1, 1), {255, 0, 0}, 0));
    EXPECT_TRUE(near(w.backPixel(2, 1), {0, 255, 0}, 0));
    EXPECT_TRUE(near(w.backPixel(3, 1), {255, 0, 0}, 0));
    EXPECT_TRUE(near(w.backPixel(6, 1), {255, 0, 0}, 0));
    // Alpha 0x80 is 128 of 255, so red 255 over black gives 128. The tolerance of 1 allows for
    // rounding in the blend.
    EXPECT_TRUE(near(w.backPixel(21, 21), {128, 0, 0}, 1));
    red->release();
    green->release();
}

TEST(Sprite, PutsBackTheStateItChanged) {
    GLWindow w;
    ZERATH_NEED_WINDOW(w.device() != nullptr);
    GfxDevice* d = w.device();
    GfxTexture* t = pattern(d);
    GfxTexture* bound = pattern(d, 0xFF123456u);
    // Blending off, linear filtering and MODULATE2X all differ from what the sprite sets while it
    // draws, so a value it failed to put back would be noticed. The same holds for shader 0x152
    // and for the bound texture, which is not the one drawn.
    d->setRenderState(RS_ALPHABLENDENABLE, 0);
    d->setRenderState(RS_ZENABLE, 1);
    d->setRenderState(RS_LIGHTING, 1);
    d->setTextureStageState(0, TSS_MINFILTER, TEXF_LINEAR);
    d->setTextureStageState(0, TSS_COLOROP, TOP_MODULATE2X);
    d->setVertexShader(0x152);
    d->setTexture(0, bound);
    GfxSprite sprite(d);
    GfxMatrix m = translation(0, 0);
    sprite.drawTransform(t, nullptr, &m, 0xFFFFFFFFu);  // outside begin/end: drawn at once
    uint32_t v;
    d->getRenderState(RS_ALPHABLENDENABLE, &v);
    EXPECT_EQ(0u, v);
    d->getRenderState(RS_ZENABLE, &v);
    EXPECT_EQ(1u, v);
    d->getRenderState(RS_LIGHTING, &v);
    EXPECT_EQ(1u, v);
    d->getTextureStageState(0, TSS_MINFILTER, &v);
    EXPECT_EQ(uint32_t(TEXF_LINEAR), v);
    d->getTextureStageState(0, TSS_COLOROP, &v);
    EXPECT_EQ(uint32_t(TOP_MODULATE2X), v);
    EXPECT_EQ(0x152u, d->getVertexShader());
    EXPECT_EQ(bound, d->getTexture(0));
    // Shows that the sprite really was drawn, without any end(), so the state checks above are not
    // met by a call that did nothing.
    EXPECT_TRUE(near(w.backPixel(2, 3), rgbOf(texel(2, 3)), 0));
    // Empties the stage before the references are given up, so that it does not still name a
    // texture the test has let go.
    d->setTexture(0, nullptr);
    t->release();
    bound->release();
}

TEST(RecordingDevice, LogsTheSpritesCallsAndBatchesByTexture) {
    RecordingDevice rec(640, 480);
    GfxTexture* a = nullptr;
    GfxTexture* b = nullptr;
    rec.createTexture(8, 8, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, &a);
    rec.createTexture(8, 8, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, &b);
    // Drops whatever the setup logged. The emptiness check before end() then covers the sprite's
    // constructor, begin() and all four draws.
    rec.clearCalls();
    GfxSprite sprite(&rec);
    GfxMatrix m = translation(0, 0);
    sprite.begin();
    sprite.drawTransform(a, nullptr, &m, 0xFFFFFFFFu);
    sprite.drawTransform(a, nullptr, &m, 0xFFFFFFFFu);
    sprite.drawTransform(b, nullptr, &m, 0xFFFFFFFFu);
    sprite.drawTransform(a, nullptr, &m, 0xFFFFFFFFu);
    EXPECT_TRUE(rec.calls().empty());  // nothing before end
    sprite.end();
    std::vector<std::string> draws;
    // Keeps the binds of stage 0 and the draws, in order; rfind with position 0 is a prefix test.
    for (const auto& c : rec.calls())
        if (c.rfind("setTexture 0", 0) == 0 || c.rfind("draw", 0) == 0) draws.push_back(c);
    std::string na = rec.nameOf(a), nb = rec.nameOf(b);
    // The draws a, a, b, a become three batches: the first two share one call of 4 triangles, and
    // the last a stays apart because joining it to them would move it ahead of b. A vertex is 28
    // bytes: four floats of position, a 4-byte colour and two floats of texture coordinates. The
    // final null puts back the stage's empty binding.
    EXPECT_EQ((std::vector<std::string>{"setTexture 0 " + na, "drawPrimitiveUP 4 4 28", "setTexture 0 " + nb,
                                        "drawPrimitiveUP 4 2 28", "setTexture 0 " + na,
                                        "drawPrimitiveUP 4 2 28", "setTexture 0 null"}),
              draws);
    // Looks for the exact line anywhere in the log, so these checks say nothing about order.
    auto has = [&](const std::string& line) {
        return std::find(rec.calls().begin(), rec.calls().end(), line) != rec.calls().end();
    };
    EXPECT_TRUE(has("setRenderState 27 1"));          // blending on
    EXPECT_TRUE(has("setRenderState 19 5"));          // source alpha
    EXPECT_TRUE(has("setRenderState 20 6"));          // inverse source alpha
    EXPECT_TRUE(has("setTextureStageState 0 17 1"));  // point sampling
    EXPECT_TRUE(has("setTextureStageState 0 1 4"));   // texture x colour
    EXPECT_TRUE(has("setVertexShader 0x144"));        // screen position, colour, one set
    EXPECT_EQ("setRenderState 27 0", rec.callsStartingWith("setRenderState 27").back());  // put back
    a->release();
    b->release();
}

TEST(RecordingDevice, LogsCallsAndAnswersWithTheResultsItWasGiven) {
    RecordingDevice rec(800, 600);
    GfxVertexBuffer* vb = nullptr;
    ASSERT_EQ(GFX_OK, rec.createVertexBuffer(64, USAGE_DYNAMIC, 0x102, POOL_DEFAULT, &vb));
    rec.clearCalls();
    GfxViewport vp{0, 0, 800, 600, 0.0f, 1.0f};
    rec.setViewport(vp);
    rec.setStreamSource(0, vb, 20);
    rec.setVertexShader(0x102);
    rec.drawPrimitive(PT_TRIANGLESTRIP, 0, 2);
    rec.lightEnable(1, true);
    rec.clear(0, nullptr, CLEAR_TARGET, 0xFF00FF00u, 1.0f, 0);
    std::string vbName = rec.nameOf(vb);
    // Comparing the whole log catches extra, missing and reordered calls. Enumerators and flags
    // appear as plain numbers (PT_TRIANGLESTRIP as 5, true as 1), shader handles and colours in
    // hex, and 1.0f as 1.
    EXPECT_EQ((std::vector<std::string>{"setViewport 0 0 800 600 0 1", "setStreamSource 0 " + vbName + " 20",
                                        "setVertexShader 0x102", "drawPrimitive 5 0 2", "lightEnable 1 1",
                                        "clear 0 1 0xFF00FF00 1 0"}),
              rec.calls());
    // state is kept for readers
    bool on = false;
    rec.getLightEnable(1, &on);
    EXPECT_TRUE(on);

    // lost, then needing a reset that fails, then one that works
    rec.setCooperativeLevel(GFXERR_DEVICELOST);
    EXPECT_EQ(GFXERR_DEVICELOST, rec.testCooperativeLevel());
    EXPECT_EQ(GFXERR_DEVICELOST, rec.present());
    rec.setCooperativeLevel(GFXERR_DEVICENOTRESET);
    rec.setResetResult(GFXERR_INVALIDCALL);
    // A failed reset must leave the cooperative level as it was; only the successful one below
    // moves it to GFX_OK, without the test setting it.
    EXPECT_EQ(GFXERR_INVALIDCALL, rec.reset(rec.getPresentParameters()));
    EXPECT_EQ(GFXERR_DEVICENOTRESET, rec.testCooperativeLevel());
    rec.setResetResult(GFX_OK);
    EXPECT_EQ(GFX_OK, rec.reset(rec.getPresentParameters()));
    EXPECT_EQ(GFX_OK, rec.testCooperativeLevel());
    rec.setBeginSceneResult(GFXERR_INVALIDCALL);
    EXPECT_EQ(GFXERR_INVALIDCALL, rec.beginScene());
    // a reset returns the states to their first values
    uint32_t v = 0;
    rec.getRenderState(RS_CULLMODE, &v);
    EXPECT_EQ(uint32_t(CULL_CCW), v);
    vb->release();
}
