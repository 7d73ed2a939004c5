// Particle buffers made on the loader thread while the main thread reads the device's capabilities
// as its own particle buffers do, as during the loading screen. Run under the thread sanitizer too.
#include "platform/gfx/precordingdevice.h"
#include "vantrel/render/vparticle.h"
#include "vantrel/runtime/vgdevice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using namespace Vantrel;
using namespace Platform;

TEST(ParticleThreads, LoaderThreadBuildsBuffersWhileTheMainThreadReadsTheCaps) {
    GDevice& device = GDevice::instance();
    device.setDeviceFactory([](SDL_Window*, const GfxPresentParameters&, GfxResult* r) {
        auto made = std::make_unique<RecordingDevice>(64, 64);
        GfxCaps caps{};
        caps.maxPointSize = 64.0f;
        caps.maxActiveLights = 8;
        caps.maxTextureWidth = caps.maxTextureHeight = 4096;
        made->setCaps(caps);
        *r = GFX_OK;
        return std::unique_ptr<GfxDevice>(std::move(made));
    });
    ASSERT_TRUE(device.create(false, nullptr));

    std::atomic<bool> started{false}, done{false};
    std::vector<std::unique_ptr<GParticleBuffer>> made;
    std::thread loader([&] {
        // The main thread is reading before the first buffer is made.
        while (!started.load()) std::this_thread::yield();
        for (int i = 0; i < 200; ++i) {
            // Sprites up to 32 fit the device's 64; 100 do not and become quads.
            made.push_back(std::make_unique<GParticleBuffer>(static_cast<const Vec3*>(nullptr), 8 + i % 5,
                                                             i % 2 ? 32.0f : 100.0f, 1, nullptr, 100.0f,
                                                             false));
        }
        done.store(true);
    });
    do {
        // What the main thread's own particle buffers ask while it draws.
        EXPECT_EQ(64.0f, device.getCaps().maxPointSize);
        started.store(true);
    } while (!done.load());
    loader.join();
    for (std::size_t i = 0; i < made.size(); ++i) EXPECT_EQ(i % 2 == 0, made[i]->isQuadMode()) << i;

    made.clear();
    GParticleBuffer::releaseSharedBuffers();
    device.release();
    device.setDeviceFactory(nullptr);
}
