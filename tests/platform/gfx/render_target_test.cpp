// Drawing into textures and surfaces, copying rectangles between them, and what comes back out.
#include <algorithm>

#include "../../support/testneeds.h"
#include "gl_fixture.h"
#include "platform/gfx/pimageload.h"
#include "platform/gfx/psprite.h"

using namespace Platform;
using gfxtest::GLWindow;
using gfxtest::near;
using gfxtest::Rgb;

namespace {

// Renders into textures and surfaces, copies rectangles between them, and checks the pixels that
// come back. Most tests finish by drawing a textured rectangle into the window and reading the
// back buffer, or by copying a target to a memory surface and reading that. State set on the
// device stays until it is changed, so textures are unbound before their last release and the old
// target is put back before further work. Each test releases the surfaces and textures it
// obtained.
struct TV {
    // The field order has to follow the vertex format set in texturedRect: 16 bytes of position, 4
    // of colour and 8 of texture coordinates, with sizeof(TV) as the stride.
    float x, y, z, rhw;
    uint32_t c;
    float u, v;
};

// A rectangle in pixels with texture coordinates 0..1 over it.
void texturedRect(GfxDevice* d, float x0, float y0, float x1, float y1, uint32_t colour = 0xFFFFFFFFu) {
    // Pixel centres lie at whole coordinates, so the half-pixel shift makes a rectangle from 0 to
    // 8 cover pixels 0 to 7. With an 8-texel texture, pixel 5 then samples at 5.5 / 8, the middle
    // of texel 5.
    TV q[4] = {{x0 - 0.5f, y0 - 0.5f, 0.5f, 1, colour, 0, 0},
               {x1 - 0.5f, y0 - 0.5f, 0.5f, 1, colour, 1, 0},
               {x0 - 0.5f, y1 - 0.5f, 0.5f, 1, colour, 0, 1},
               {x1 - 0.5f, y1 - 0.5f, 0.5f, 1, colour, 1, 1}};
    // Without depth test and culling, neither the fixed z of 0.5 nor the winding of the strip can
    // hide the rectangle. These states remain set after the call.
    d->setRenderState(RS_ZENABLE, 0);
    d->setRenderState(RS_CULLMODE, CULL_NONE);
    d->setVertexShader(FVF_XYZRHW | FVF_DIFFUSE | FVF_TEX1);
    d->drawPrimitiveUP(PT_TRIANGLESTRIP, 2, q, sizeof(TV));
}

}  // namespace

TEST(RenderTarget, SceneDrawnIntoATextureKeepsItsTopRowOnTop) {
    GLWindow w;
    ZERATH_NEED_WINDOW(w.device() != nullptr);
    GfxDevice* d = w.device();
    GfxTexture* target = nullptr;
    ASSERT_EQ(GFX_OK, d->createTexture(16, 16, 1, USAGE_RENDERTARGET, FMT_A8R8G8B8, POOL_DEFAULT, &target));
    GfxSurface* level = nullptr;
    target->getSurfaceLevel(0, &level);
    {
        // The block ends the helper's life before the texture is sampled, so the target is no
        // longer being drawn into.
        GfxRenderToSurface rts(d, 16, 16, FMT_A8R8G8B8, true, FMT_D16);
        ASSERT_EQ(GFX_OK, rts.beginScene(level, nullptr));
        GfxViewport vp;
        d->getViewport(&vp);
        // Beginning the scene must also fit the viewport to the 16 x 16 target.
        EXPECT_EQ(16u, vp.width);
        d->clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF0000FFu, 1.0f, 0);
        GfxRect top{0, 0, 16, 4};
        d->clear(1, &top, CLEAR_TARGET, 0xFFFF0000u, 1.0f, 0);  // red band across the top
        ASSERT_EQ(GFX_OK, rts.endScene());
    }
    GfxViewport vp;
    d->getViewport(&vp);
    EXPECT_EQ(64u, vp.width);  // the back buffer's again
    d->clear(0, nullptr, CLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    d->setTexture(0, target);
    texturedRect(d, 0, 0, 64, 64);
    // Each texel row covers 64 / 16 = 4 pixel rows, so the four red rows fill y = 0 to 15, and y =
    // 40 falls on blue row 10. A picture stored upside down would show blue at y = 2.
    EXPECT_TRUE(near(w.backPixel(32, 2), {255, 0, 0}, 0));
    EXPECT_TRUE(near(w.backPixel(32, 40), {0, 0, 255}, 0));
    d->setTexture(0, nullptr);
    level->release();
    target->release();
}

TEST(RenderTarget, CopyRectsBetweenBackBufferTargetsAndMemory) {
    GLWindow w;
    ZERATH_NEED_WINDOW(w.device() != nullptr);
    GfxDevice* d = w.device();
    d->clear(0, nullptr, CLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    // Right and bottom are exclusive: a patch of 4 x 2 pixels.
    GfxRect patch{8, 8, 12, 10};
    d->clear(1, &patch, CLEAR_TARGET, 0xFF00FF00u, 1.0f, 0);
    GfxSurface* back = nullptr;
    d->getBackBuffer(&back);
    // back buffer -> render target, moved to (0, 0)
    GfxSurface* rt = nullptr;
    ASSERT_EQ(GFX_OK, d->createRenderTarget(8, 8, FMT_A8R8G8B8, true, &rt));
    GfxPoint to{0, 0};
    ASSERT_EQ(GFX_OK, d->copyRects(back, &patch, 1, rt, &to));
    // render target -> memory
    GfxSurface* mem = nullptr;
    d->createImageSurface(8, 8, FMT_A8R8G8B8, &mem);
    // A null list with count 0 copies the whole surface.
    ASSERT_EQ(GFX_OK, d->copyRects(rt, nullptr, 0, mem, nullptr));
    EXPECT_TRUE(near(GLWindow::pixelOf(mem, 0, 0), {0, 255, 0}, 0));
    // (3, 1) is the far corner of the 4 x 2 patch, so both its size and its move to (0, 0) are
    // checked.
    EXPECT_TRUE(near(GLWindow::pixelOf(mem, 3, 1), {0, 255, 0}, 0));
    // memory -> texture in memory -> drawn
    GfxTexture* tex = nullptr;
    d->createTexture(8, 8, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, &tex);
    GfxSurface* texLevel = nullptr;
    tex->getSurfaceLevel(0, &texLevel);
    GfxRect small{0, 0, 4, 2};
    GfxPoint at{4, 6};
    // The patch lands on x 4 to 7 and y 6 to 7, the last corner of the 8 x 8 texture. Drawn one
    // texel per pixel, it must show at (5, 7).
    ASSERT_EQ(GFX_OK, d->copyRects(mem, &small, 1, texLevel, &at));
    d->clear(0, nullptr, CLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    d->setTexture(0, tex);
    d->setTextureStageState(0, TSS_COLOROP, TOP_SELECTARG1);
    texturedRect(d, 0, 0, 8, 8);
    EXPECT_TRUE(near(w.backPixel(5, 7), {0, 255, 0}, 0));
    // rectangles outside either surface are refused
    GfxRect outside{6, 6, 10, 10};
    EXPECT_EQ(GFXERR_INVALIDCALL, d->copyRects(mem, &outside, 1, texLevel, nullptr));
    // The source rectangle is valid here, but 4 x 2 pixels placed at (7, 7) would reach 11 and 9
    // in an 8 x 8 level.
    GfxPoint far{7, 7};
    EXPECT_EQ(GFXERR_INVALIDCALL, d->copyRects(mem, &small, 1, texLevel, &far));
    d->setTexture(0, nullptr);
    texLevel->release();
    tex->release();
    mem->release();
    rt->release();
    back->release();
}

TEST(RenderTarget, RenderTargetSurfaceAsDrawingTarget) {
    GLWindow w;
    ZERATH_NEED_WINDOW(w.device() != nullptr);
    GfxDevice* d = w.device();
    GfxSurface* rt = nullptr;
    GfxSurface* oldTarget = nullptr;
    GfxSurface* oldDepth = nullptr;
    d->createRenderTarget(32, 16, FMT_X8R8G8B8, false, &rt);
    // Setting a target replaces the depth surface too, so both are fetched first and restored
    // together below.
    d->getRenderTarget(&oldTarget);
    d->getDepthStencilSurface(&oldDepth);
    ASSERT_EQ(GFX_OK, d->setRenderTarget(rt, nullptr));
    d->clear(0, nullptr, CLEAR_TARGET, 0xFF404040u, 1.0f, 0);
    ASSERT_EQ(GFX_OK, d->setRenderTarget(oldTarget, oldDepth));
    GfxSurface* mem = nullptr;
    d->createImageSurface(32, 16, FMT_A8R8G8B8, &mem);
    ASSERT_EQ(GFX_OK, d->copyRects(rt, nullptr, 0, mem, nullptr));
    // The last pixel of the 32 x 16 surface shows that the clear and the copy reached the far
    // edge; 0x40 is 64.
    EXPECT_TRUE(near(GLWindow::pixelOf(mem, 31, 15), {64, 64, 64}, 0));
    // a surface that is not a target is refused as one
    EXPECT_EQ(GFXERR_INVALIDCALL, d->setRenderTarget(mem, nullptr));
    mem->release();
    rt->release();
    oldTarget->release();
    oldDepth->release();
}

TEST(TextureFormats, EachFormatSamplesItsColourAndAlpha) {
    // argb is what gets written; colour and alpha are what sampling must return. The values suit
    // the formats: 0x84 is 16 in five bits and widens back to 0x84. For DXT2, red 255 at alpha
    // 0x88 is stored as 0x88, between the five-bit steps 0x84 and 0x8C, and the upper one is
    // expected.
    struct {
        uint32_t format, argb;
        Rgb colour;
        int alpha;
    } table[] = {
        {FMT_A8R8G8B8, 0x80FF8040u, {255, 128, 64}, 128},
        {FMT_X8R8G8B8, 0x00FF8040u, {255, 128, 64}, 255},
        {FMT_R5G6B5, 0xFF848210u, {0x84, 0x82, 0x10}, 255},
        {FMT_A1R5G5B5, 0x00848410u, {0x84, 0x84, 0x10}, 0},
        {FMT_X1R5G5B5, 0x00848410u, {0x84, 0x84, 0x10}, 255},
        {FMT_A4R4G4B4, 0x8088CC44u, {0x88, 0xCC, 0x44}, 0x88},
        {FMT_DXT1, 0xFF00FF00u, {0, 255, 0}, 255},
        {FMT_DXT3, 0x8800FF00u, {0, 255, 0}, 0x88},
        {FMT_DXT5, 0x8000FF00u, {0, 255, 0}, 0x80},
        // stored premultiplied and sampled as stored
        {FMT_DXT2, 0x88FF0000u, {0x8C, 0, 0}, 0x88},
    };
    GLWindow w;
    ZERATH_NEED_WINDOW(w.device() != nullptr);
    GfxDevice* d = w.device();
    for (const auto& t : table) {
        SCOPED_TRACE(::testing::Message() << "format " << t.format);
        GfxTexture* tex = nullptr;
        ASSERT_EQ(GFX_OK, d->createTexture(4, 4, 1, 0, t.format, POOL_MANAGED, &tex));
        uint32_t px[16];
        // One colour fills the 4 x 4 level, which is a single block in the DXT formats, so block
        // coding has nothing to blend.
        std::fill(std::begin(px), std::end(px), t.argb);
        GfxLockedRect lr;
        tex->lockRect(0, &lr, nullptr, 0);
        // Converts the ARGB pixels to the format under test, using the pitch that the lock
        // returned.
        writeLevel(t.format, px, 4, 4, static_cast<uint8_t*>(lr.bits), uint32_t(lr.pitch));
        tex->unlockRect(0);
        d->setTexture(0, tex);
        d->setTextureStageState(0, TSS_COLOROP, TOP_SELECTARG1);
        d->setTextureStageState(0, TSS_COLORARG1, TA_TEXTURE);
        d->clear(0, nullptr, CLEAR_TARGET, 0xFF000000u, 1.0f, 0);
        texturedRect(d, 0, 0, 64, 64);
        EXPECT_TRUE(near(w.backPixel(32, 32), t.colour, 4));
        // Copies the texture's alpha into red, green and blue, so it can be read from the back
        // buffer as a grey value.
        d->setTextureStageState(0, TSS_COLORARG1, TA_TEXTURE | TA_ALPHAREPLICATE);
        texturedRect(d, 0, 0, 64, 64);
        EXPECT_TRUE(near(w.backPixel(32, 32), {t.alpha, t.alpha, t.alpha}, 4));
        d->setTexture(0, nullptr);
        tex->release();
    }
}
