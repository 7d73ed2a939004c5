// The OpenGL device's frame signatures: a frame equal to the picture shown is told apart from one
// that differs in any single thing a draw reads, and a record-only frame draws nothing.
#include <functional>
#include <string>
#include <vector>

#include "../../support/testneeds.h"
#include "gl_fixture.h"

using namespace Platform;
using gfxtest::GLWindow;
using gfxtest::near;

namespace {

struct SignedVertex {  // XYZRHW | DIFFUSE | TEX1
    float x, y, z, rhw;
    uint32_t color;
    float u, v;
};
constexpr uint32_t SIGNED_FVF = FVF_XYZRHW | FVF_DIFFUSE | FVF_TEX1;

// One frame as a screen of the game draws it: a clear, states, a textured quad from user memory.
struct SignedFrame {
    uint32_t clearColor = 0xFF000000u;
    uint32_t quadColor = 0xFFFFFFFFu;
    float right = 48.0f;
    uint32_t alphaBlend = 0;
    GfxTexture* texture = nullptr;
    std::function<void(GfxDevice*)> extra;

    void draw(GfxDevice* d) const {
        d->clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, clearColor, 1.0f, 0);
        d->setRenderState(RS_ZENABLE, 0);
        d->setRenderState(RS_ALPHABLENDENABLE, alphaBlend);
        d->setTexture(0, texture);
        d->setVertexShader(SIGNED_FVF);
        if (extra) extra(d);
        const SignedVertex quad[4] = {{8, 8, 0.5f, 1, quadColor, 0, 0},
                                      {right, 8, 0.5f, 1, quadColor, 1, 0},
                                      {8, 48, 0.5f, 1, quadColor, 0, 1},
                                      {right, 48, 0.5f, 1, quadColor, 1, 1}};
        d->drawPrimitiveUP(PT_TRIANGLESTRIP, 2, quad, sizeof(SignedVertex));
        d->present();
    }
};

TEST(FrameSignature, AFrameLikeTheShownOneIsUnchangedAndAnyDifferenceIsSeen) {
    GLWindow w;
    ZERATH_NEED_WINDOW(w.device() != nullptr);
    GfxDevice* d = w.device();
    GfxTexture* white = gfxtest::oneColourTexture(d, 0xFFFFFFFFu);
    GfxTexture* other = gfxtest::oneColourTexture(d, 0xFFFFFFFFu);
    SignedFrame base;
    base.texture = white;

    struct Case {
        const char* name;
        std::function<void(SignedFrame&)> change;
        // Run between the base frame and the changed one (a texture's content changing).
        std::function<void()> between;
    };
    const std::vector<Case> cases = {
        {"another clear colour", [](SignedFrame& f) { f.clearColor = 0xFF000001u; }, nullptr},
        {"one vertex colour", [](SignedFrame& f) { f.quadColor = 0xFFFFFFFEu; }, nullptr},
        {"one vertex position", [](SignedFrame& f) { f.right = 48.5f; }, nullptr},
        {"a render state", [](SignedFrame& f) { f.alphaBlend = 1; }, nullptr},
        {"another texture of the same content", [&](SignedFrame& f) { f.texture = other; }, nullptr},
        {"no texture", [](SignedFrame& f) { f.texture = nullptr; }, nullptr},
        {"the texture's content rewritten", [](SignedFrame&) {},
         [&] {
             GfxLockedRect lr;
             white->lockRect(0, &lr, nullptr, 0);
             white->unlockRect(0);
         }},
        {"a stage state",
         [](SignedFrame& f) {
             f.extra = [](GfxDevice* dev) { dev->setTextureStageState(0, TSS_COLOROP, TOP_ADD); };
         },
         nullptr},
        {"the viewport the clear covers",
         [](SignedFrame& f) {
             f.extra = [](GfxDevice* dev) { dev->setViewport({0, 0, 32, 64, 0.0f, 1.0f}); };
         },
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        base.draw(d);
        base.draw(d);
        EXPECT_FALSE(d->frameChanged()) << "the same frame twice";
        if (c.between) c.between();
        SignedFrame changed = base;
        c.change(changed);
        changed.draw(d);
        EXPECT_TRUE(d->frameChanged());
        // Put the device's states back for the next case.
        d->setTextureStageState(0, TSS_COLOROP, TOP_MODULATE);
        d->setViewport({0, 0, 64, 64, 0.0f, 1.0f});
        base.draw(d);
        // A texture's new content stays: the base frame draws it too.
        if (!c.between) {
            EXPECT_TRUE(d->frameChanged()) << "back to the base frame";
        }
    }
    white->release();
    other->release();
}

TEST(FrameSignature, ARecordOnlyFrameDrawsNothingButTellsWhetherThePictureWouldChange) {
    GLWindow w;
    ZERATH_NEED_WINDOW(w.device() != nullptr);
    GfxDevice* d = w.device();
    SignedFrame red;
    red.clearColor = 0xFFFF0000u;
    red.quadColor = 0xFFFF0000u;
    SignedFrame blue;
    blue.clearColor = 0xFF0000FFu;
    blue.quadColor = 0xFF0000FFu;

    red.draw(d);
    EXPECT_TRUE(d->frameChanged()) << "the first picture";
    EXPECT_TRUE(near(w.frontPixel(2, 2), {255, 0, 0}, 0));

    d->setRecordOnly(true);
    red.draw(d);
    EXPECT_FALSE(d->frameChanged());
    blue.draw(d);
    EXPECT_TRUE(d->frameChanged());
    EXPECT_TRUE(near(w.frontPixel(2, 2), {255, 0, 0}, 0)) << "a record-only frame shows nothing";
    EXPECT_TRUE(near(w.frontPixel(20, 20), {255, 0, 0}, 0));
    // Signed only, the blue frame never became the picture: red is still what is shown.
    red.draw(d);
    EXPECT_FALSE(d->frameChanged());

    d->setRecordOnly(false);
    blue.draw(d);
    EXPECT_TRUE(d->frameChanged());
    EXPECT_TRUE(near(w.frontPixel(2, 2), {0, 0, 255}, 0));
    EXPECT_TRUE(near(w.frontPixel(20, 20), {0, 0, 255}, 0));
}

TEST(FrameSignature, AfterAResetTheSameFrameIsDrawnAgain) {
    GLWindow w;
    ZERATH_NEED_WINDOW(w.device() != nullptr);
    GfxDevice* d = w.device();
    SignedFrame f;
    f.draw(d);
    f.draw(d);
    EXPECT_FALSE(d->frameChanged());
    ASSERT_EQ(GFX_OK, d->reset(d->getPresentParameters()));
    f.draw(d);
    EXPECT_TRUE(d->frameChanged()) << "the new back buffers hold no picture";
}

}  // namespace
