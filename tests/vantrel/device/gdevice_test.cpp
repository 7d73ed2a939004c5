// GDevice: creation and format choice on a recording device, and the default texture and archive
// textures drawn by the OpenGL device in a hidden window.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "platform/gfx/pgfxmemory.h"
#include "platform/gfx/pgldevice.h"
#include "platform/gfx/precordingdevice.h"
#include "vantrel/runtime/vgdevice.h"

using namespace Platform;
using Vantrel::GDevice;

namespace {

// Puts a recording device behind GDevice for one test and takes it away afterwards.
class RecordedGDevice : public ::testing::Test {
protected:
    // Only installs the factory; the device comes into being when a test calls create. A test can
    // therefore still replace configure beforehand, and it is applied to each new device.
    void SetUp() override {
        GDevice& g = GDevice::instance();
        // The depth lives in the shared instance and one test changes it, so each test starts from
        // 32.
        g.colorDepth_ = 32;
        g.setDeviceFactory([this](SDL_Window*, const GfxPresentParameters& p, GfxResult* r) {
            auto d = std::make_unique<RecordingDevice>(1024, 768);
            configure(*d);
            // A borrowed pointer: ownership passes to the caller of the factory. It is valid until
            // the device is released, and the next create overwrites it.
            recorder = d.get();
            // Kept as a copy, so a test can look at what was requested after create has returned.
            params = p;
            *r = GFX_OK;
            return std::unique_ptr<GfxDevice>(std::move(d));
        });
    }
    void TearDown() override {
        GDevice::instance().release();
        // The factory captures this fixture, so it must not stay installed once the fixture is
        // gone.
        GDevice::instance().setDeviceFactory(nullptr);
        GDevice::instance().setArchiveReader(nullptr);
    }
    std::function<void(RecordingDevice&)> configure = [](RecordingDevice&) {};
    RecordingDevice* recorder = nullptr;
    GfxPresentParameters params;
};

}  // namespace

TEST_F(RecordedGDevice, OneLineSettersSetOneRenderStateEach) {
    GDevice& g = GDevice::instance();
    ASSERT_TRUE(g.create(false, nullptr));
    struct {
        GfxResult (GDevice::*setter)();
        const char* line;
    } table[] = {
        {&GDevice::enableLighting, "setRenderState 137 1"},
        {&GDevice::disableLighting, "setRenderState 137 0"},
        {&GDevice::zTestOn, "setRenderState 7 1"},
        {&GDevice::disableZTest, "setRenderState 7 0"},
        {&GDevice::zWriteOn, "setRenderState 14 1"},
        {&GDevice::disableZWrite, "setRenderState 14 0"},
        {&GDevice::enableAlphaTest, "setRenderState 15 1"},
        {&GDevice::disableAlphaTest, "setRenderState 15 0"},
        {&GDevice::ditherOff, "setRenderState 26 0"},
        {&GDevice::alphaBlendOn, "setRenderState 27 1"},
        {&GDevice::disableAlphaBlend, "setRenderState 27 0"},
        {&GDevice::enableFog, "setRenderState 28 1"},
        {&GDevice::disableFog, "setRenderState 28 0"},
    };
    for (const auto& t : table) {
        // Starting from an empty log lets the size check below catch a setter that makes any
        // additional call.
        recorder->clearCalls();
        EXPECT_EQ(GFX_OK, (g.*t.setter)());
        ASSERT_EQ(1u, recorder->calls().size());
        EXPECT_EQ(t.line, recorder->calls()[0]);
    }
}

TEST_F(RecordedGDevice, NullTextureBindsTheDefaultTextureAndClearAllClearsEverything) {
    GDevice& g = GDevice::instance();
    ASSERT_TRUE(g.create(false, nullptr));
    ASSERT_NE(nullptr, g.getDefaultTexture());
    // The recorder's own name for the texture, needed to build the expected call lines.
    std::string def = recorder->nameOf(g.getDefaultTexture());
    recorder->clearCalls();
    g.setTexture(0, static_cast<GfxBaseTexture*>(nullptr));
    g.resetTexture();
    GfxTexture* other = nullptr;
    // Made directly on the recorder, so the creation itself shows up in the log between the
    // bindings.
    recorder->createTexture(4, 4, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, &other);
    g.setTexture(1, other);
    // a handle that yields no texture binds the default one as well
    struct Handle {
        // setTexture accepts this local type and calls its getTexture, so no real texture handle
        // is needed.
        GfxTexture* t;
        GfxTexture* getTexture() { return t; }
    } empty{nullptr}, full{other};
    g.setTexture(2, &empty);
    g.setTexture(3, &full);
    g.clearColor_ = 0xFF102030u;
    g.clearAll();
    // Copied at this point; the later release is not part of the comparison.
    auto calls = recorder->calls();
    std::string o = recorder->nameOf(other);
    EXPECT_EQ(
        (std::vector<std::string>{"setTexture 0 " + def, "setTexture 0 " + def,
                                  "createTexture 4 4 1 0 21 1 -> " + o, "setTexture 1 " + o,
                                  "setTexture 2 " + def, "setTexture 3 " + o, "clear 0 7 0xFF102030 1 0"}),
        calls);
    other->release();
}

TEST_F(RecordedGDevice, DefaultTextureIsGreyHalfTransparentAndGoesWithTheDevice) {
    GDevice& g = GDevice::instance();
    ASSERT_TRUE(g.create(false, nullptr));
    GfxTexture* t = g.getDefaultTexture();
    ASSERT_NE(nullptr, t);
    GfxSurfaceDesc desc;
    t->getLevelDesc(0, &desc);
    EXPECT_EQ(64u, desc.width);
    EXPECT_EQ(64u, desc.height);
    EXPECT_EQ(uint32_t(FMT_A8R8G8B8), desc.format);
    EXPECT_EQ(1u, t->getLevelCount());
    GfxLockedRect lr;
    ASSERT_EQ(GFX_OK, t->lockRect(0, &lr, nullptr, LOCK_READONLY));
    // Samples a grid instead of all 4096 texels. Steps of 21 and 9 both end exactly on 63, so the
    // last row and column are included. The expected value has alpha 0x50, which is 80 of 255, and
    // 0x78, which is 120, in each colour channel.
    for (int y = 0; y < 64; y += 21)
        for (int x = 0; x < 64; x += 9)
            EXPECT_EQ(0x50787878u,
                      reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.bits) + y * lr.pitch)[x]);
    t->unlockRect(0);
    // a second reference shows whether release lets go of the device's
    t->addRef();
    EXPECT_TRUE(g.release());
    EXPECT_EQ(nullptr, g.getDefaultTexture());
    // release returns the references left. Zero means the test held the last one, so the device
    // had already dropped its own.
    EXPECT_EQ(0u, t->release());
}

TEST_F(RecordedGDevice, DefaultTextureFallsBackToFourBitsPerChannel) {
    // Must be set before create, because the factory runs it on the new device.
    configure = [](RecordingDevice& d) { d.setSupportedTextureFormats({FMT_A4R4G4B4, FMT_DXT1}); };
    GDevice& g = GDevice::instance();
    ASSERT_TRUE(g.create(false, nullptr));
    GfxTexture* t = g.getDefaultTexture();
    ASSERT_NE(nullptr, t);
    GfxLockedRect lr;
    t->lockRect(0, &lr, nullptr, LOCK_READONLY);
    // Each 8-bit channel of 0x50787878 keeps its upper four bits: 0x50 gives 5 and 0x78 gives 7.
    EXPECT_EQ(0x5777u, *static_cast<uint16_t*>(lr.bits));
    t->unlockRect(0);
    // and without either format there is no default texture, yet creation succeeds
    g.release();
    configure = [](RecordingDevice& d) { d.setSupportedTextureFormats({FMT_DXT1}); };
    ASSERT_TRUE(g.create(false, nullptr));
    EXPECT_EQ(nullptr, g.getDefaultTexture());
}

TEST_F(RecordedGDevice, TextureFormatsAreTheFirstSupportedOfEachList) {
    struct {
        std::vector<uint32_t> supported;
        // The compressed choices fall back to the alpha format, not the plain one. In the second
        // row DXT1 is missing, so the compressed format becomes A4R4G4B4 although R5G6B5 is
        // available. With nothing supported, all four are FMT_UNKNOWN and create still succeeds.
        uint32_t alpha, plain, compressedAlpha, compressed;
    } table[] = {
        {{FMT_A8R8G8B8, FMT_X8R8G8B8, FMT_DXT1, FMT_DXT3}, FMT_A8R8G8B8, FMT_X8R8G8B8, FMT_DXT3, FMT_DXT1},
        {{FMT_A4R4G4B4, FMT_R5G6B5, FMT_DXT2}, FMT_A4R4G4B4, FMT_R5G6B5, FMT_DXT2, FMT_A4R4G4B4},
        {{FMT_R8G8B8, FMT_A1R5G5B5}, FMT_A1R5G5B5, FMT_R8G8B8, FMT_A1R5G5B5, FMT_A1R5G5B5},
        {{}, FMT_UNKNOWN, FMT_UNKNOWN, FMT_UNKNOWN, FMT_UNKNOWN},
    };
    GDevice& g = GDevice::instance();
    for (const auto& t : table) {
        configure = [&](RecordingDevice& d) { d.setSupportedTextureFormats(t.supported); };
        ASSERT_TRUE(g.create(false, nullptr));
        EXPECT_EQ(t.alpha, g.getAlphaTextureFormat());
        EXPECT_EQ(t.plain, g.getTextureFormat());
        EXPECT_EQ(t.compressedAlpha, g.getCompressedAlphaTextureFormat());
        EXPECT_EQ(t.compressed, g.getCompressedTextureFormat());
        // Released in each round, so that the next create builds a device with the next row's
        // formats.
        g.release();
    }
}

TEST_F(RecordedGDevice, FullScreenFormatAndDepthFormat) {
    GDevice& g = GDevice::instance();
    struct {
        uint32_t depth;
        std::vector<uint32_t> modes, depths;
        // With no supported depth format the result is FMT_D16, as in the third row. In the last
        // row the depth is 16 but the only mode is a 32-bit one, so the screen format stays
        // FMT_UNKNOWN and create still returns true.
        uint32_t format, depthFormat;
    } table[] = {
        {32,
         {FMT_X8R8G8B8, FMT_R5G6B5},
         {FMT_D32, FMT_D24S8},
         FMT_X8R8G8B8,
         FMT_D24S8},                                             // the last match wins
        {24, {FMT_A8R8G8B8}, {FMT_D32}, FMT_A8R8G8B8, FMT_D32},  // 24 behaves as 32
        {16, {FMT_X1R5G5B5, FMT_X8R8G8B8}, {}, FMT_X1R5G5B5, FMT_D16},
        {16, {FMT_X8R8G8B8}, {FMT_D24X8}, FMT_UNKNOWN, FMT_D24X8},
    };
    for (const auto& t : table) {
        g.colorDepth_ = t.depth;
        configure = [&](RecordingDevice& d) {
            d.setFullScreenFormats(t.modes);
            d.setDepthFormats(t.depths);
        };
        ASSERT_TRUE(g.create(true, nullptr));
        EXPECT_EQ(t.format, g.getFullScreenFormat());
        EXPECT_EQ(t.depthFormat, g.getPresentParameters().autoDepthStencilFormat);
        // The full-screen size comes from the 1024 x 768 that the factory gives the recording
        // device.
        EXPECT_EQ(1024u, g.getPresentParameters().backBufferWidth);
        EXPECT_FALSE(g.windowed_);
        g.release();
    }
    // windowed: the window's own size
    g.colorDepth_ = 32;
    // The loop left the depth at 16, hence the reset above. The last row's configure is still
    // installed for this create.
    ASSERT_TRUE(g.create(false, nullptr));
    // A width of 0 asks for the size of the window.
    EXPECT_EQ(0u, params.backBufferWidth);
    EXPECT_TRUE(g.windowed_);
}

TEST_F(RecordedGDevice, FailedDeviceFailsCreate) {
    GDevice& g = GDevice::instance();
    // Replaces the fixture's factory with one that reports an error and yields no device, so
    // recorder stays null in this test.
    g.setDeviceFactory([](SDL_Window*, const GfxPresentParameters&, GfxResult* r) {
        *r = GFXERR_NOTAVAILABLE;
        return std::unique_ptr<GfxDevice>();
    });
    EXPECT_FALSE(g.create(false, nullptr));
    EXPECT_EQ(nullptr, g.getDevice());
}

TEST_F(RecordedGDevice, MissingArchiveEntryIsInvalidDataWithoutDecoding) {
    GDevice& g = GDevice::instance();
    ASSERT_TRUE(g.create(false, nullptr));
    std::vector<std::string> asked;
    g.setArchiveReader([&](const char* name, std::vector<uint8_t>* bytes) {
        asked.push_back(name);
        // This entry is found, but only the start of a PNG signature is followed by a few stray
        // bytes. The failure therefore has to come from decoding and not from the archive.
        if (std::strcmp(name, "data/bad.png") != 0) return false;
        *bytes = {0x89, 'P', 'N', 'G', 1, 2, 3};
        return true;
    });
    // Drops the calls made by create, so an empty log below proves that the failed load did not
    // touch the device.
    recorder->clearCalls();
    // A non-null marker that is never dereferenced; it shows that a failed call writes null to the
    // output.
    GfxTexture* t = reinterpret_cast<GfxTexture*>(1);
    EXPECT_EQ(GFXERR_INVALIDDATA,
              g.createTextureFromArchive("data/none.dds", 0, 0, 0, 0, FMT_UNKNOWN, POOL_MANAGED, GFX_DEFAULT,
                                         GFX_DEFAULT, 0, nullptr, nullptr, &t));
    EXPECT_EQ(nullptr, t);
    EXPECT_TRUE(recorder->calls().empty());  // no texture was made
    GfxResult bad = g.createTextureFromArchive("data/bad.png", 0, 0, 0, 0, FMT_UNKNOWN, POOL_MANAGED,
                                               GFX_DEFAULT, GFX_DEFAULT, 0, nullptr, nullptr, &t);
    EXPECT_TRUE(gfxFailed(bad));
    // A broken image must be distinguishable from a missing entry, which has this code to itself
    // here.
    EXPECT_NE(GFXERR_INVALIDDATA, bad);
    EXPECT_EQ(nullptr, t);
    GfxSurface* s = nullptr;
    recorder->createImageSurface(4, 4, FMT_A8R8G8B8, &s);
    EXPECT_EQ(GFXERR_INVALIDDATA, g.loadSurfaceFromArchive(s, nullptr, nullptr, "data/none.bmp", nullptr,
                                                           GFX_DEFAULT, 0, nullptr));
    s->release();
    // Each load asks the reader exactly once, under the unchanged name and in call order.
    EXPECT_EQ((std::vector<std::string>{"data/none.dds", "data/bad.png", "data/none.bmp"}), asked);
}
