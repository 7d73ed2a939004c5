// The OpenGL device's frame signatures: a frame equal to the picture shown is told apart from one
// that differs in any single thing a draw reads, and a record-only frame draws nothing.
#include <cstring>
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
    // States changed and set back before the draw leave the frame as it was.
    base.draw(d);
    SignedFrame setBack = base;
    setBack.extra = [](GfxDevice* dev) {
        dev->setRenderState(RS_FOGENABLE, 1);
        dev->setTextureStageState(1, TSS_COLOROP, TOP_ADD);
        dev->setRenderState(RS_FOGENABLE, 0);
        dev->setTextureStageState(1, TSS_COLOROP, TOP_DISABLE);
    };
    setBack.draw(d);
    EXPECT_FALSE(d->frameChanged()) << "states set back";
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

// A dynamic buffer is refilled every frame (a figure's skinned vertices, the sky, particles), often
// with the bytes it held, and one buffer may be filled and drawn by several users in turn: such a
// frame is unchanged while every draw reads what it read before, and what differs is still drawn.
TEST(FrameSignature, ADynamicBufferRefilledWithTheSameBytesKeepsTheFrameUnchanged) {
    GLWindow w;
    ZERATH_NEED_WINDOW(w.device() != nullptr);
    GfxDevice* d = w.device();
    GfxVertexBuffer* vb = nullptr;
    GfxIndexBuffer* ib = nullptr;
    ASSERT_EQ(GFX_OK, d->createVertexBuffer(4 * sizeof(SignedVertex), USAGE_DYNAMIC | USAGE_WRITEONLY,
                                            SIGNED_FVF, POOL_DEFAULT, &vb));
    ASSERT_EQ(GFX_OK,
              d->createIndexBuffer(6 * sizeof(uint16_t), USAGE_WRITEONLY, FMT_INDEX16, POOL_MANAGED, &ib));
    void* indexBytes = nullptr;
    ASSERT_EQ(GFX_OK, ib->lock(0, 0, &indexBytes, 0));
    const uint16_t quadIndices[6] = {0, 1, 2, 2, 1, 3};
    std::memcpy(indexBytes, quadIndices, sizeof quadIndices);
    ib->unlock();

    // One frame: a 16 x 16 quad per colour, side by side, each filled into the one buffer and drawn.
    auto frame = [&](const std::vector<uint32_t>& colours, bool indexed) {
        d->clear(0, nullptr, CLEAR_TARGET, 0xFF000000u, 1.0f, 0);
        d->setRenderState(RS_ZENABLE, 0);
        d->setRenderState(RS_ALPHABLENDENABLE, 0);
        d->setTexture(0, nullptr);
        d->setVertexShader(SIGNED_FVF);
        for (size_t i = 0; i < colours.size(); ++i) {
            const float l = 16.0f * float(i), r = l + 16.0f;
            const uint32_t c = colours[i];
            const SignedVertex quad[4] = {{l, 0, 0.5f, 1, c, 0, 0},
                                          {r, 0, 0.5f, 1, c, 1, 0},
                                          {l, 16, 0.5f, 1, c, 0, 1},
                                          {r, 16, 0.5f, 1, c, 1, 1}};
            void* bytes = nullptr;
            ASSERT_EQ(GFX_OK, vb->lock(0, 0, &bytes, LOCK_DISCARD));
            std::memcpy(bytes, quad, sizeof quad);
            vb->unlock();
            d->setStreamSource(0, vb, sizeof(SignedVertex));
            if (indexed) {
                d->setIndices(ib, 0);
                d->drawIndexedPrimitive(PT_TRIANGLELIST, 0, 4, 0, 2);
            } else {
                d->drawPrimitive(PT_TRIANGLESTRIP, 0, 2);
            }
        }
        d->present();
    };
    const uint32_t red = 0xFFFF0000u, green = 0xFF00FF00u, blue = 0xFF0000FFu;
    for (const bool indexed : {false, true}) {
        SCOPED_TRACE(indexed ? "indexed draws" : "draws");
        frame({red}, indexed);
        frame({red}, indexed);
        EXPECT_FALSE(d->frameChanged()) << "refilled with the bytes it held";
        frame({blue}, indexed);
        EXPECT_TRUE(d->frameChanged());
        EXPECT_TRUE(near(w.frontPixel(8, 8), {0, 0, 255}, 0)) << "the new bytes are drawn";

        frame({red, blue}, indexed);
        frame({red, blue}, indexed);
        EXPECT_FALSE(d->frameChanged()) << "one buffer filled and drawn twice, alike in each frame";
        frame({red, green}, indexed);
        EXPECT_TRUE(d->frameChanged());
        EXPECT_TRUE(near(w.frontPixel(8, 8), {255, 0, 0}, 0));
        EXPECT_TRUE(near(w.frontPixel(24, 8), {0, 255, 0}, 0));
    }
    d->setStreamSource(0, nullptr, 0);
    d->setIndices(nullptr, 0);
    vb->release();
    ib->release();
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
