// Drawing into textures and surfaces, copying rectangles between them, and what comes back out.
#include "gl_fixture.h"
#include "platform/gfx/psprite.h"

using namespace Platform;
using gfxtest::GLWindow;
using gfxtest::near;
using gfxtest::Rgb;

namespace {

struct TV {
    float x, y, z, rhw;
    uint32_t c;
    float u, v;
};

// A rectangle in pixels with texture coordinates 0..1 over it.
void texturedRect(GfxDevice* d, float x0, float y0, float x1, float y1, uint32_t colour = 0xFFFFFFFFu) {
    TV q[4] = {{x0 - 0.5f, y0 - 0.5f, 0.5f, 1, colour, 0, 0},
               {x1 - 0.5f, y0 - 0.5f, 0.5f, 1, colour, 1, 0},
               {x0 - 0.5f, y1 - 0.5f, 0.5f, 1, colour, 0, 1},
               {x1 - 0.5f, y1 - 0.5f, 0.5f, 1, colour, 1, 1}};
    d->setRenderState(RS_ZENABLE, 0);
    d->setRenderState(RS_CULLMODE, CULL_NONE);
    d->setVertexShader(FVF_XYZRHW | FVF_DIFFUSE | FVF_TEX1);
    d->drawPrimitiveUP(PT_TRIANGLESTRIP, 2, q, sizeof(TV));
}

}  // namespace

TEST(RenderTarget, SceneDrawnIntoATextureKeepsItsTopRowOnTop) {
    GLWindow w;
    ASSERT_NE(nullptr, w.device());
    GfxDevice* d = w.device();
    GfxTexture* target = nullptr;
    ASSERT_EQ(GFX_OK, d->createTexture(16, 16, 1, USAGE_RENDERTARGET, FMT_A8R8G8B8, POOL_DEFAULT, &target));
    GfxSurface* level = nullptr;
    target->getSurfaceLevel(0, &level);
    {
        GfxRenderToSurface rts(d, 16, 16, FMT_A8R8G8B8, true, FMT_D16);
        ASSERT_EQ(GFX_OK, rts.beginScene(level, nullptr));
        GfxViewport vp;
        d->getViewport(&vp);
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
    EXPECT_TRUE(near(w.backPixel(32, 2), {255, 0, 0}, 0));
    EXPECT_TRUE(near(w.backPixel(32, 40), {0, 0, 255}, 0));
    d->setTexture(0, nullptr);
    level->release();
    target->release();
}

TEST(RenderTarget, CopyRectsBetweenBackBufferTargetsAndMemory) {
    GLWindow w;
    ASSERT_NE(nullptr, w.device());
    GfxDevice* d = w.device();
    d->clear(0, nullptr, CLEAR_TARGET, 0xFF000000u, 1.0f, 0);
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
    ASSERT_EQ(GFX_OK, d->copyRects(rt, nullptr, 0, mem, nullptr));
    EXPECT_TRUE(near(GLWindow::pixelOf(mem, 0, 0), {0, 255, 0}, 0));
    EXPECT_TRUE(near(GLWindow::pixelOf(mem, 3, 1), {0, 255, 0}, 0));
    // memory -> texture in memory -> drawn
    GfxTexture* tex = nullptr;
    d->createTexture(8, 8, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, &tex);
    GfxSurface* texLevel = nullptr;
    tex->getSurfaceLevel(0, &texLevel);
    GfxRect small{0, 0, 4, 2};
    GfxPoint at{4, 6};
    ASSERT_EQ(GFX_OK, d->copyRects(mem, &small, 1, texLevel, &at));
    d->clear(0, nullptr, CLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    d->setTexture(0, tex);
    d->setTextureStageState(0, TSS_COLOROP, TOP_SELECTARG1);
    texturedRect(d, 0, 0, 8, 8);
    EXPECT_TRUE(near(w.backPixel(5, 7), {0, 255, 0}, 0));
    // rectangles outside either surface are refused
    GfxRect outside{6, 6, 10, 10};
    EXPECT_EQ(GFXERR_INVALIDCALL, d->copyRects(mem, &outside, 1, texLevel, nullptr));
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
    ASSERT_NE(nullptr, w.device());
    GfxDevice* d = w.device();
    GfxSurface* rt = nullptr;
    GfxSurface* oldTarget = nullptr;
    GfxSurface* oldDepth = nullptr;
    d->createRenderTarget(32, 16, FMT_X8R8G8B8, false, &rt);
    d->getRenderTarget(&oldTarget);
    d->getDepthStencilSurface(&oldDepth);
    ASSERT_EQ(GFX_OK, d->setRenderTarget(rt, nullptr));
    d->clear(0, nullptr, CLEAR_TARGET, 0xFF404040u, 1.0f, 0);
    ASSERT_EQ(GFX_OK, d->setRenderTarget(oldTarget, oldDepth));
    GfxSurface* mem = nullptr;
    d->createImageSurface(32, 16, FMT_A8R8G8B8, &mem);
    ASSERT_EQ(GFX_OK, d->copyRects(rt, nullptr, 0, mem, nullptr));
    EXPECT_TRUE(near(GLWindow::pixelOf(mem, 31, 15), {64, 64, 64}, 0));
    // a surface that is not a target is refused as one
    EXPECT_EQ(GFXERR_INVALIDCALL, d->setRenderTarget(mem, nullptr));
    mem->release();
    rt->release();
    oldTarget->release();
    oldDepth->release();
}
