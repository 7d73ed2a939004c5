// GDevice on the OpenGL device in a hidden window: what its textures draw.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>

#include "../../support/testneeds.h"
#include "platform/gfx/pgfxmemory.h"
#include "platform/gfx/pimageload.h"
#include "vantrel/runtime/vgdevice.h"

using namespace Platform;
using Vantrel::GDevice;

namespace {

// Holds colour only; alpha is dropped by pixel and plays no part in the comparison. The stream
// operator lets a failed expectation print both colours.
struct Rgba {
    int r, g, b;
    bool operator==(const Rgba& o) const { return r == o.r && g == o.g && b == o.b; }
};
std::ostream& operator<<(std::ostream& o, const Rgba& c) {
    return o << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

// An 8 x 4 DXT1 image of two blocks: the left block red on its top two rows and blue below, the
// right block green on top and white below.
std::vector<uint8_t> dxt1File() {
    // 128 bytes of magic and header, then two blocks of 8 bytes, each covering 4 x 4 texels.
    std::vector<uint8_t> f(128 + 16, 0);
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&f[at], &v, 4); };
    std::memcpy(&f[0], "DDS ", 4);
    put32(4, 124);
    put32(8, 0x1007);  // caps, height, width, pixel format
    put32(12, 4);
    put32(16, 8);
    put32(76, 32);
    put32(80, 0x4);  // four-character code
    put32(84, FMT_DXT1);
    // A block is two RGB565 colours followed by sixteen 2-bit indices, top row in the lowest byte.
    // A byte of 0x55 is four times index 1, so the upper half of the word selects the second
    // colour for rows 2 and 3.
    auto block = [&](size_t at, uint16_t c0, uint16_t c1) {
        std::memcpy(&f[at], &c0, 2);
        std::memcpy(&f[at + 2], &c1, 2);
        put32(at + 4, 0x55550000u);  // rows 0-1 index 0, rows 2-3 index 1
    };
    block(128, 0xF800, 0x001F);
    // Here the first colour is numerically smaller than the second, which selects DXT1's
    // three-colour mode. Indices 0 and 1 still mean the two stored colours, so the block stays
    // opaque.
    block(136, 0x07E0, 0xFFFF);
    return f;
}

// GDevice is a single shared instance, so whatever SetUp installs in it has to be taken out again
// in TearDown, or it would leak into the next test.
class DrawnGDevice : public ::testing::Test {
protected:
    void SetUp() override {
        ZERATH_NEED_WINDOW((window_ = SDL_CreateWindow("gdevice", 0, 0, 64, 64,
                                                       SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN)) != nullptr);
        GDevice& g = GDevice::instance();
        g.waitForVSync_ = false;
        g.setArchiveReader([](const char* name, std::vector<uint8_t>* bytes) {
            // Just this one name exists; other names are reported as missing.
            if (std::strcmp(name, "data/ui/two.dds") != 0) return false;
            *bytes = dxt1File();
            return true;
        });
        ASSERT_TRUE(g.create(false, window_));
        d_ = g.getDevice();
    }
    void TearDown() override {
        // The device goes before the window it draws into.
        GDevice::instance().release();
        GDevice::instance().setArchiveReader(nullptr);
        if (window_) SDL_DestroyWindow(window_);
        // video stays up: closing the display unloads the GL driver, and its leaks then lose their names
    }

    // A quad over the whole target with texture coordinates 0..1, blending off.
    void drawTexturedQuad() {
        // The field order must match the vertex format set below: transformed position with rhw,
        // diffuse colour, one pair of texture coordinates. With pixel centres on whole
        // coordinates, the span from -0.5 to 63.5 covers pixels 0 to 63 exactly. White vertices
        // leave the texture's colour unchanged when the two are multiplied.
        struct V {
            float x, y, z, rhw;
            uint32_t c;
            float u, v;
        } q[4] = {{-0.5f, -0.5f, 0.5f, 1, 0xFFFFFFFFu, 0, 0},
                  {63.5f, -0.5f, 0.5f, 1, 0xFFFFFFFFu, 1, 0},
                  {-0.5f, 63.5f, 0.5f, 1, 0xFFFFFFFFu, 0, 1},
                  {63.5f, 63.5f, 0.5f, 1, 0xFFFFFFFFu, 1, 1}};
        d_->setRenderState(RS_ALPHABLENDENABLE, 0);
        d_->setRenderState(RS_ZENABLE, 0);
        d_->setRenderState(RS_CULLMODE, CULL_NONE);
        d_->setVertexShader(FVF_XYZRHW | FVF_DIFFUSE | FVF_TEX1);
        // A failed ASSERT leaves only this helper; the calling test carries on.
        ASSERT_EQ(GFX_OK, d_->drawPrimitiveUP(PT_TRIANGLESTRIP, 2, q, sizeof(V)));
    }

    // Presents first, because the pixel is read from the front buffer. Each call therefore
    // presents again and creates and releases its own image surface.
    Rgba pixel(int x, int y) {
        GDevice::instance().present();
        GfxSurface* s = nullptr;
        d_->createImageSurface(64, 64, FMT_A8R8G8B8, &s);
        EXPECT_EQ(GFX_OK, d_->getFrontBuffer(s));
        GfxLockedRect lr;
        s->lockRect(&lr, nullptr, LOCK_READONLY);
        // The pitch is in bytes, so the row offset is added before the pointer becomes a 32-bit
        // one.
        uint32_t v = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.bits) + y * lr.pitch)[x];
        s->unlockRect();
        s->release();
        return {int((v >> 16) & 0xFF), int((v >> 8) & 0xFF), int(v & 0xFF)};
    }

    SDL_Window* window_ = nullptr;
    GfxDevice* d_ = nullptr;
};

}  // namespace

TEST_F(DrawnGDevice, DefaultTextureDrawsGrey120WithBlendingOff) {
    GDevice& g = GDevice::instance();
    // Opaque blue, so any pixel the quad fails to cover cannot pass for the expected grey.
    g.clearColor_ = 0xFF0000FFu;
    g.clearAll();
    g.setTexture(0, static_cast<GfxBaseTexture*>(nullptr));
    drawTexturedQuad();
    EXPECT_EQ((Rgba{120, 120, 120}), pixel(32, 32));
    // A corner pixel shows that the quad reaches the edge of the target.
    EXPECT_EQ((Rgba{120, 120, 120}), pixel(0, 63));
}

TEST_F(DrawnGDevice, Dxt1TextureFromArchiveDrawsItsColours) {
    GDevice& g = GDevice::instance();
    // The texture is requested compressed, with the format left open and as plain 32-bit. The info
    // must describe the file in all three cases, so it reports DXT1 even when the texture is
    // A8R8G8B8.
    for (uint32_t format : {uint32_t(FMT_DXT1), uint32_t(FMT_UNKNOWN), uint32_t(FMT_A8R8G8B8)}) {
        SCOPED_TRACE(format);
        GfxTexture* t = nullptr;
        GfxImageInfo info{};
        ASSERT_EQ(GFX_OK, g.createTextureFromArchive("data/ui/two.dds", 0, 0, 1, 0, format, POOL_MANAGED,
                                                     GFX_DEFAULT, GFX_DEFAULT, 0, &info, nullptr, &t));
        EXPECT_EQ(8u, info.width);
        EXPECT_EQ(4u, info.height);
        EXPECT_EQ(uint32_t(FMT_DXT1), info.format);
        EXPECT_EQ(uint32_t(IFF_DDS), info.imageFileFormat);
        g.clearAll();
        g.setTexture(0, t);
        drawTexturedQuad();
        // The 8 x 4 texture is stretched to 64 x 64, so a texel covers 8 x 16 pixels. Pixel (4, 4)
        // falls in texel (0, 0) and (60, 60) in texel (7, 3), well away from the borders between
        // colours.
        EXPECT_EQ((Rgba{255, 0, 0}), pixel(4, 4));
        EXPECT_EQ((Rgba{0, 0, 255}), pixel(4, 60));
        EXPECT_EQ((Rgba{0, 255, 0}), pixel(60, 4));
        EXPECT_EQ((Rgba{255, 255, 255}), pixel(60, 60));
        // Puts the default texture back on the stage before this test gives up its reference.
        g.setTexture(0, static_cast<GfxBaseTexture*>(nullptr));
        t->release();
    }
}

// Opaque DXT1 texels decode with alpha 0xFF, so a key matches only if its alpha byte is 0xFF as
// well.
TEST_F(DrawnGDevice, ColourKeyOnCompressedSourceComparesFullArgb) {
    GDevice& g = GDevice::instance();
    struct {
        uint32_t key;
        uint32_t topLeft;
    } table[] = {
        {0xFFFF0000u, 0x00000000u},  // opaque red keyed out to transparent black
        {0x00FF0000u, 0xFFFF0000u},  // same colour, other alpha: kept
        {0, 0xFFFF0000u},            // no key
    };
    for (const auto& t : table) {
        GfxTexture* tex = nullptr;
        ASSERT_EQ(GFX_OK,
                  g.createTextureFromArchive("data/ui/two.dds", 0, 0, 1, 0, FMT_A8R8G8B8, POOL_MANAGED,
                                             GFX_DEFAULT, GFX_DEFAULT, t.key, nullptr, nullptr, &tex));
        GfxLockedRect lr;
        tex->lockRect(0, &lr, nullptr, LOCK_READONLY);
        EXPECT_EQ(t.topLeft, *static_cast<uint32_t*>(lr.bits)) << std::hex << t.key;
        // the blue below is never keyed
        EXPECT_EQ(0xFF0000FFu, reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.bits) + 3 * lr.pitch)[0]);
        tex->unlockRect(0);
        tex->release();
    }
    // kept compressed, the key still applies: the red block's top becomes transparent black
    GfxTexture* tex = nullptr;
    ASSERT_EQ(GFX_OK,
              g.createTextureFromArchive("data/ui/two.dds", 0, 0, 1, 0, FMT_DXT1, POOL_MANAGED, GFX_DEFAULT,
                                         GFX_DEFAULT, 0xFFFF0000u, nullptr, nullptr, &tex));
    GfxLockedRect lr;
    tex->lockRect(0, &lr, nullptr, LOCK_READONLY);
    // Room for 8 x 4 decoded texels in rows of 8, so row 3 starts at index 24.
    uint32_t argb[32];
    readLevel(FMT_DXT1, static_cast<uint8_t*>(lr.bits), uint32_t(lr.pitch), 8, 4, argb);
    tex->unlockRect(0);
    EXPECT_EQ(0u, argb[0]);
    EXPECT_EQ(0xFF0000FFu, argb[3 * 8]);
    tex->release();
}

TEST_F(DrawnGDevice, SizeAndMipLevelsFollowTheArguments) {
    GDevice& g = GDevice::instance();
    GfxTexture* t = nullptr;
    // 0 = the file's size and a full chain; no rounding to powers of two
    ASSERT_EQ(GFX_OK, g.createTextureFromArchive("data/ui/two.dds", 0, 0, 0, 0, FMT_A8R8G8B8, POOL_MANAGED,
                                                 GFX_DEFAULT, GFX_DEFAULT, 0, nullptr, nullptr, &t));
    GfxSurfaceDesc desc;
    t->getLevelDesc(0, &desc);
    EXPECT_EQ(8u, desc.width);
    EXPECT_EQ(4u, desc.height);
    // The chain runs 8 x 4, 4 x 2, 2 x 1, 1 x 1.
    EXPECT_EQ(4u, t->getLevelCount());
    t->release();
    ASSERT_EQ(GFX_OK, g.createTextureFromArchive("data/ui/two.dds", 12, 6, 2, 0, FMT_A8R8G8B8, POOL_MANAGED,
                                                 FILTER_POINT, GFX_DEFAULT, 0, nullptr, nullptr, &t));
    t->getLevelDesc(0, &desc);
    EXPECT_EQ(12u, desc.width);
    EXPECT_EQ(6u, desc.height);
    EXPECT_EQ(2u, t->getLevelCount());
    GfxLockedRect lr;
    t->lockRect(0, &lr, nullptr, LOCK_READONLY);
    auto at = [&](int x, int y) {
        return reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.bits) + y * lr.pitch)[x];
    };
    // Point filtering copies texels without mixing them, so the corners of the enlarged image keep
    // pure red and pure white.
    EXPECT_EQ(0xFFFF0000u, at(0, 0));
    EXPECT_EQ(0xFFFFFFFFu, at(11, 5));
    t->unlockRect(0);
    t->release();
}
