// The loader thread fills the UI texture cache while the main thread looks entries up; run under
// ThreadSanitizer too (this folder holds no test that draws through the OpenGL driver, whose own
// threads are not instrumented).
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "imbrel/character/texturecaches.h"
#include "platform/gfx/precordingdevice.h"
#include "tools/mkdata/imagewriter.h"
#include "vantrel/runtime/vgdevice.h"

namespace {}  // namespace

TEST(TextureCacheThreads, LoaderThreadFillsWhileTheMainThreadLooksUp) {
    Vantrel::GDevice& device = Vantrel::GDevice::instance();
    device.setDeviceFactory([](SDL_Window*, const Platform::GfxPresentParameters&, Platform::GfxResult* r) {
        *r = Platform::GFX_OK;
        return std::unique_ptr<Platform::GfxDevice>(std::make_unique<Platform::RecordingDevice>(1024, 768));
    });
    ASSERT_TRUE(device.create(false, nullptr));
    const std::vector<uint8_t> image = MkData::bmp24(2, 2, MkData::flatPaint(0xFF000000));
    device.setArchiveReader([&image](const char* name, std::vector<uint8_t>* bytes) {
        if (std::string(name).rfind("data/t", 0) != 0) return false;
        *bytes = image;
        return true;
    });

    TextureManager& cache = TextureManager::instance();
    std::thread loader([&cache] {
        for (int i = 0; i < 40; ++i) cache.add("data/t" + std::to_string(i) + ".bmp", 21);
    });
    size_t seen = 0;
    for (int i = 0; i < 200000 && seen < 40; ++i) {
        seen = cache.size();
        if (const Texture* t = cache.find(1)) {
            EXPECT_EQ("data/t0.bmp", t->fileName);
        }
    }
    loader.join();
    EXPECT_EQ(40u, cache.size());
    EXPECT_EQ(40u, DXTextureList::instance().size());

    releaseTextureCaches();
    EXPECT_EQ(0u, cache.size());
    EXPECT_EQ(0u, DXTextureList::instance().size());
    device.setArchiveReader(nullptr);
    device.release();
    device.setDeviceFactory(nullptr);
}
