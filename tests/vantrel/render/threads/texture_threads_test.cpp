// Handles registered, loaded and destroyed on a loader thread while the main thread sweeps, as during
// the loading screen. Run under the thread sanitizer too.
#include "platform/gfx/pgfxdevice.h"
#include "platform/pclock.h"
#include "vantrel/render/vtexture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../../../support/waitfor.h"

using namespace Vantrel;
using namespace Platform;

namespace {

class FakeTexture : public GfxTexture {
public:
    FakeTexture() { alive.fetch_add(1); }
    ~FakeTexture() override { alive.fetch_sub(1); }
    uint32_t getLevelCount() override { return 1; }
    GfxResult getLevelDesc(uint32_t, GfxSurfaceDesc*) override { return GFXERR_INVALIDCALL; }
    GfxResult getSurfaceLevel(uint32_t, GfxSurface**) override { return GFXERR_INVALIDCALL; }
    GfxResult lockRect(uint32_t, GfxLockedRect*, const GfxRect*, uint32_t) override {
        return GFXERR_INVALIDCALL;
    }
    GfxResult unlockRect(uint32_t) override { return GFXERR_INVALIDCALL; }
    static inline std::atomic<int> alive{0};
};

}  // namespace

TEST(TextureThreads, LoaderThreadAndSweepShareTheTables) {
    GHTexManager& manager = GHTexManager::instance();
    manager.resetForTest();
    std::atomic<int> loads{0};
    manager.setLoader([&loads](const std::string&, std::uint32_t, const GHTexLoadOptions&, GfxTexture** out) {
        loads.fetch_add(1);
        *out = new FakeTexture();
        return true;
    });

    std::atomic<bool> done{false};
    std::atomic<bool> swept{false};
    std::vector<std::unique_ptr<GHTex>> kept;
    std::thread loader([&] {
        // On a loaded machine the loader could otherwise finish before the first sweep.
        while (!swept.load()) std::this_thread::yield();
        for (int i = 0; i < 2000; ++i) {  // 2667 registrations: every slot stays managed
            // Idle time 1 ms: the sweep finds them idle almost at once and unloads them under the
            // loader's hands; every use reloads.
            auto handle = std::make_unique<GHTex>("t" + std::to_string(i), FMT_DXT1, 1);
            handle->getTexture();
            if (i % 3 == 0) {
                handle->init("r" + std::to_string(i), FMT_DXT1, 1);
                handle->getTexture();
            }
            if (i % 2 == 0) kept.push_back(std::move(handle));  // the rest are destroyed right here
        }
        done.store(true);
    });
    int sweeps = 0;
    do {
        manager.requestSweepAll();
        manager.update();
        ++sweeps;
        swept.store(true);
    } while (!done.load());
    loader.join();
    EXPECT_GT(sweeps, 0);
    EXPECT_GE(loads.load(), 2667);

    // Everything kept is still swept; nothing destroyed is reached. Every use lies before this moment:
    // the sweep finds each kept handle idle once the clock it reads has passed its idle time of 1 ms.
    const uint32_t lastUse = Platform::timeGetTime();
    ASSERT_TRUE(testwait::waitFor([&] { return Platform::timeGetTime() - lastUse > 1; },
                                  testwait::LOADED_MACHINE_MS));
    manager.requestSweepAll();
    manager.update();
    for (auto& h : kept) EXPECT_FALSE(h->isLoaded());
    EXPECT_EQ(FakeTexture::alive.load(), 0);
    kept.clear();
    manager.resetForTest();
}

// A slow decode on the loader thread holds up neither the main thread's sweep nor its other handles;
// a second thread asking for the handle being loaded waits for that load and gets its texture.
TEST(TextureThreads, ASlowLoadHoldsUpOnlyThoseAskingForTheSameHandle) {
    GHTexManager& manager = GHTexManager::instance();
    manager.resetForTest();
    FakeTexture::alive.store(0);
    std::promise<void> decoding, finish;
    std::shared_future<void> finished = finish.get_future().share();
    std::atomic<int> slowLoads{0};
    manager.setLoader([&](const std::string& name, std::uint32_t, const GHTexLoadOptions&, GfxTexture** out) {
        if (name == "slow" && slowLoads.fetch_add(1) == 0) {
            decoding.set_value();
            finished.wait();
        }
        *out = new FakeTexture();
        return true;
    });
    // Idle times the sweep never reaches, however long the main thread was held up.
    GHTex slow("slow", FMT_DXT1, 3600000), quick("quick", FMT_DXT1, 3600000);

    GfxTexture* loaded = nullptr;
    std::thread loader([&] { loaded = slow.getTexture(); });
    decoding.get_future().wait();
    GfxTexture* waited = nullptr;
    std::thread second([&] { waited = slow.getTexture(); });

    auto mainThread = std::async(std::launch::async, [&] {
        manager.requestSweepAll();
        manager.update();
        return quick.getTexture() != nullptr && slow.getLoadedTexture() == nullptr;
    });
    const bool servedMeanwhile = mainThread.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    finish.set_value();
    loader.join();
    second.join();
    EXPECT_TRUE(servedMeanwhile);
    EXPECT_TRUE(mainThread.get());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(waited, loaded);
    EXPECT_EQ(slowLoads.load(), 1);
    EXPECT_EQ(slow.getLoadedTexture(), loaded);
    manager.resetForTest();
}
