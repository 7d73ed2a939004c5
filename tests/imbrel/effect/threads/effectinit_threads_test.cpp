// The effect manager loads on the loader thread while the main thread keeps queueing, firing and
// clearing delayed commands: the two share nothing but the manager object, so neither waits for the
// other and every command queued is posted or cleared.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "imbrel/effect/delayedcommands.h"
#include "imbrel/effect/effectmanager.h"
#include "platform/gfx/precordingdevice.h"
#include "tools/mkdata/effectset.h"
#include "tools/vfs/vfs_lib.h"
#include "vantrel/io/vvfs.h"

namespace {

// Hands out a recording device, so that loading on the other thread needs no real one.
class ThreadEffectScene : public EffectScene {
public:
    Platform::GfxDevice* device() override { return &recorder; }
    Platform::RecordingDevice recorder;
};

class CountingPoster : public CommandPoster {
public:
    // A plain int is enough, because fireDueEffects is called on the main thread only.
    void postCommand(intptr_t, intptr_t, intptr_t, intptr_t, intptr_t) override { ++posted; }
    int posted = 0;
};

TEST(EffectManagerThreads, InitOnTheLoaderWhileTheMainThreadRunsTheQueue) {
    // The process id keeps test runs going on at the same time out of each other's archive folder.
    const std::string folder = ::testing::TempDir() + "effect_threads_" + std::to_string(::getpid());
    std::vector<MkData::MapFile> files;
    std::string error;
    ASSERT_TRUE(
        MkData::buildEffectSet("@effects\ntexture a.tga\nquad 0 q.txt\ntemplate 7 t.xef\n"
                               "layer 0 0 0 0 1 100 0\nframes a\nmugong 0 1 2 3\n",
                               files, &error))
        << error;
    std::vector<VfsTool::Item> items;
    for (const MkData::MapFile& f : files)
        items.push_back({f.path, std::string(f.bytes.begin(), f.bytes.end())});
    ASSERT_TRUE(VfsTool::writeArchive(folder, items, &error)) << error;
    ASSERT_TRUE(Vantrel::CVFSManager::instance().open(folder));
    ThreadEffectScene scene;
    // The scene, like the open archive, has to be in place before the loader thread starts.
    EffectScene::install(&scene);
    DelayedCommandQueue& queue = DelayedCommandQueue::instance();
    queue.clearDelayedEffects();

    std::atomic<bool> loaded{false};
    std::thread loader([&] {
        EffectManager::instance().init();
        // Set only after init returns, and atomic because the main thread polls it while the
        // loader runs.
        loaded = true;
    });
    CountingPoster poster;
    int queued = 0;
    uint32_t now = 1000;
    // Goes on until loading has ended and at least 200 commands count as queued, so a quick load
    // still leaves the queue well used.
    while (!loaded || queued < 200) {
        EffectManager::instance().queueDelayedEffect(5, 10001, queued, 0, 0, 0);
        ++queued;
        now += 3;
        queue.fireDueEffects(now + 10, poster);
        if (queued % 50 == 0) {
            // Commands still pending are about to be dropped and will never be posted, so they
            // leave the count first; after the clear, size would no longer tell how many there
            // were. With 50 queued and 4 pending, 46 remain to match the poster.
            queued -= static_cast<int>(queue.size());
            EffectManager::instance().clearDelayedEffects();
        }
    }
    loader.join();
    // A time far ahead makes the commands left in the queue due, so posted can be compared with
    // queued exactly.
    queue.fireDueEffects(now + 1000000, poster);
    EXPECT_EQ(poster.posted, queued);
    EXPECT_TRUE(XEffectTemplateTable::instance().find(7));
    EXPECT_TRUE(EffectManager::instance().findSkillEffect(1));

    // The manager lets go of its data while the scene is still installed and the archive open; the
    // folder is removed only after the archive is closed.
    EffectManager::instance().release();
    EffectLink::install(nullptr);
    EffectScene::install(nullptr);
    Vantrel::CVFSManager::instance().close();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

}  // namespace
