// The OpenGL device under a real (virtual) display: clears, presents, copies, lost devices.
#include <epoxy/gl.h>

#include <thread>

#include "../../support/testneeds.h"
#include "../../support/windowevent.h"
#include "gl_fixture.h"

using namespace Platform;
using gfxtest::GLWindow;
using gfxtest::near;
using gfxtest::Rgb;

// Drives an OpenGL device on a small hidden window and checks its return codes and the pixels it
// leaves behind. Tests build a window and device of their own, so no state passes between them
// except SDL's video, which stays up. Where the GLWindow fixture is used, device() is checked
// before the first call, because the fixture leaves it null when setup fails. Drawing is read with
// backPixel and the last presented picture with frontPixel.
TEST(GLDevice, ClearColourReadBackAfterPresent) {
    GLWindow w;
    ZERATH_NEED_WINDOW(w.device() != nullptr) << std::hex << w.result();
    GfxDevice* d = w.device();
    ASSERT_EQ(GFX_OK, d->clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF3080C0u, 1.0f, 0));
    ASSERT_EQ(GFX_OK, d->present());
    EXPECT_TRUE(near(w.frontPixel(0, 0), {0x30, 0x80, 0xC0}, 0));
    EXPECT_TRUE(near(w.frontPixel(63, 63), {0x30, 0x80, 0xC0}, 0));
    // the next frame's drawing does not reach the presented picture until it is presented
    d->clear(0, nullptr, CLEAR_TARGET, 0xFF102030u, 1.0f, 0);
    EXPECT_TRUE(near(w.frontPixel(10, 10), {0x30, 0x80, 0xC0}, 0));
    EXPECT_TRUE(near(w.backPixel(10, 10), {0x10, 0x20, 0x30}, 0));
}

TEST(GLDevice, ClearCoversViewportOrRectanglesOnly) {
    GLWindow w;
    ZERATH_NEED_WINDOW(w.device() != nullptr);
    GfxDevice* d = w.device();
    d->clear(0, nullptr, CLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    // The viewport covers x 16 to 31 and y 8 to 23, so (31, 23) is the last pixel inside and (15,
    // 8) and (16, 24) are just outside.
    GfxViewport vp{16, 8, 16, 16, 0.0f, 1.0f};
    d->setViewport(vp);
    d->clear(0, nullptr, CLEAR_TARGET, 0xFFFF0000u, 1.0f, 0);
    EXPECT_TRUE(near(w.backPixel(16, 8), {255, 0, 0}, 0));
    EXPECT_TRUE(near(w.backPixel(31, 23), {255, 0, 0}, 0));
    EXPECT_TRUE(near(w.backPixel(15, 8), {0, 0, 0}, 0));
    EXPECT_TRUE(near(w.backPixel(16, 24), {0, 0, 0}, 0));
    // The right and bottom edges are exclusive: x 21 turns green, while x 22 keeps the red of the
    // clear before.
    GfxRect r{20, 10, 22, 12};
    d->clear(1, &r, CLEAR_TARGET, 0xFF00FF00u, 1.0f, 0);
    EXPECT_TRUE(near(w.backPixel(21, 11), {0, 255, 0}, 0));
    EXPECT_TRUE(near(w.backPixel(22, 11), {255, 0, 0}, 0));
}

TEST(GLDevice, MinimisedIsLostAndRestoredNeedsOneReset) {
    GLWindow w;
    ZERATH_NEED_WINDOW(w.device() != nullptr);
    GfxDevice* d = w.device();
    EXPECT_EQ(GFX_OK, d->testCooperativeLevel());
    pushWindowEvent(w.window(), SDL_WINDOWEVENT_MINIMIZED);
    EXPECT_EQ(GFXERR_DEVICELOST, d->testCooperativeLevel());
    EXPECT_EQ(GFXERR_DEVICELOST, d->present());
    EXPECT_EQ(GFXERR_DEVICELOST, d->reset(d->getPresentParameters()));
    pushWindowEvent(w.window(), SDL_WINDOWEVENT_RESTORED);
    // Asking twice shows that the query does not use up the state; it holds until a reset
    // succeeds.
    EXPECT_EQ(GFXERR_DEVICENOTRESET, d->testCooperativeLevel());
    EXPECT_EQ(GFXERR_DEVICENOTRESET, d->testCooperativeLevel());
    EXPECT_EQ(GFX_OK, d->reset(d->getPresentParameters()));
    EXPECT_EQ(GFX_OK, d->testCooperativeLevel());
    // another window's events are not this device's
    SDL_Window* other = SDL_CreateWindow("other", 0, 0, 8, 8, SDL_WINDOW_HIDDEN);
    pushWindowEvent(other, SDL_WINDOWEVENT_MINIMIZED);
    EXPECT_EQ(GFX_OK, d->testCooperativeLevel());
    SDL_DestroyWindow(other);
}

TEST(GLDevice, ResizedWindowNeedsResetAndWindowedBackBufferFollowsIt) {
    SDL_InitSubSystem(SDL_INIT_VIDEO);
    SDL_Window* win = SDL_CreateWindow("resize", 0, 0, 64, 48, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    ASSERT_NE(nullptr, win);
    GfxPresentParameters p;  // 0 x 0: the window's size
    p.waitForVSync = false;
    auto d = createGLDevice(win, p);
    ASSERT_NE(nullptr, d);
    GfxViewport vp;
    d->getViewport(&vp);
    EXPECT_EQ(64u, vp.width);
    EXPECT_EQ(48u, vp.height);
    EXPECT_EQ(GFX_OK, d->testCooperativeLevel());
    SDL_SetWindowSize(win, 80, 40);
    SDL_PumpEvents();
    EXPECT_EQ(GFXERR_DEVICENOTRESET, d->testCooperativeLevel());
    // The same zero-sized parameters are passed again, and the viewport then reads 80 by 40, not
    // the 64 by 48 of creation.
    EXPECT_EQ(GFX_OK, d->reset(p));
    EXPECT_EQ(GFX_OK, d->testCooperativeLevel());
    d->getViewport(&vp);
    EXPECT_EQ(80u, vp.width);
    EXPECT_EQ(40u, vp.height);
    // state is back to its initial values after a reset
    uint32_t v = 0;
    // Lighting starts on, hence 1; v begins at 0 so that a call that wrote nothing would fail the
    // check.
    d->getRenderState(RS_LIGHTING, &v);
    EXPECT_EQ(1u, v);
    // This is the smart pointer's reset, which destroys the device, unlike d->reset(p) above. The
    // device must go before the window it draws on.
    d.reset();
    SDL_DestroyWindow(win);
    // video stays up: closing the display unloads the GL driver, and its leaks then lose their names
}

TEST(GLDevice, SoftwareRenderersAreToldApartByName) {
    // The AMD name also contains LLVM, so that word alone must not count as software. Empty and
    // null names count as hardware.
    const std::pair<const char*, bool> names[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Mesa DRI Intel(R) HD Graphics 620 (KBL GT2)", false},
        {"Software Rasterizer", true},
        {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49)", false},
        {"", false},
        {nullptr, false},
    };
    for (const auto& [name, software] : names)
        EXPECT_EQ(isSoftwareRenderer(name), software) << (name ? name : "null");
    // The device reports what its own context is: this machine's tests run on a software renderer.
    GLWindow w;
    ZERATH_NEED_WINDOW(w.device() != nullptr);
    // glGetString answers for the current context, so the window has to be created first.
    EXPECT_EQ(rendersInSoftware(w.device()),
              isSoftwareRenderer(reinterpret_cast<const char*>(glGetString(GL_RENDERER))));
    EXPECT_FALSE(rendersInSoftware(nullptr));
}
