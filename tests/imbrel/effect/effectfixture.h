/*
 * SetUp puts the error log, the clock, the device and the scene in place as process-wide state,
 * and TearDown takes them down again, releasing the effects first, while the scene, archive,
 * shared buffers and device are still there. A test fills the scene's maps, calls loadData to
 * build, open and load an archive from a text source, and then drives the effect manager. The
 * manager's questions about actors and joints are answered from those maps, and drawing reaches
 * the recording device made by the factory. Results are read back through the recorder, the
 * recorded sounds, the trace lines and the log file.
 */
#pragma once
// What the effect tests share: data from the mkdata writers packed into an archive, an injected clock,
// the engine's device replaced by a recording one (particle buffers draw through it), a scene of fake
// actors and camera, and the debug trace and error log captured.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "imbrel/effect/effectmanager.h"
#include "platform/gfx/precordingdevice.h"
#include "platform/pclock.h"
#include "tools/mkdata/effectset.h"
#include "tools/vfs/vfs_lib.h"
#include "tovask/terrorlog.h"
#include "vantrel/io/vvfs.h"
#include "vantrel/render/vparticle.h"
#include "vantrel/runtime/vgdevice.h"

namespace effecttest {

class FakeEffectScene : public EffectScene {
public:
    // The key is id and type together, so the same id under another type is a different actor. The
    // rotation is reset to the default for each actor found, and a miss leaves both outputs
    // untouched.
    bool actorPlacement(int32_t id, uint8_t type, Vantrel::Vec3& position,
                        Vantrel::Quaternion& rotation) override {
        auto it = actors.find({id, type});
        if (it == actors.end()) return false;
        position = it->second;
        rotation = Vantrel::Quaternion();
        return true;
    }
    bool localPlayerPosition(Vantrel::Vec3& position) override {
        if (!hasPlayer) return false;
        position = player;
        return true;
    }
    bool damageOwnerPosition(int32_t id, uint8_t type, Vantrel::Vec3& position) override {
        // A stopped actor fails here although actorPlacement still finds it, so a test can make
        // the two queries disagree.
        if (stopped.count({id, type})) return false;
        Vantrel::Quaternion unused;
        return actorPlacement(id, type, position, unused);
    }
    void playSoundAtActor(int soundClass, int32_t soundId, int32_t id, uint8_t type) override {
        // Class 1, sound 500, actor 7 of type 2 is kept as "1 500 at 7/2"; to_string prints the
        // type as a number, not as a character.
        sounds.push_back(std::to_string(soundClass) + " " + std::to_string(soundId) + " at " +
                         std::to_string(id) + "/" + std::to_string(type));
    }
    float random() override { return randomValue; }
    bool jointOwner(int32_t id, uint8_t type, int& battleMode, int32_t weaponJoints[4]) override {
        if (!actors.count({id, type})) return false;
        battleMode = ownerBattleMode;
        for (int k = 0; k < 4; ++k) weaponJoints[k] = ownerWeaponJoints[k];
        return true;
    }
    // Id and type are ignored: a joint index has one placement shared by all actors.
    bool jointPlacement(int32_t, uint8_t, int32_t joint, Vantrel::Vec3& position,
                        Vantrel::Quaternion& rotation) override {
        auto it = joints.find(joint);
        if (it == joints.end()) return false;
        position = it->second.first;
        rotation = it->second.second;
        return true;
    }
    Vantrel::Matrix4 cameraOrientation() override { return camera; }
    Platform::GfxDevice* device() override { return recorder; }

    std::map<std::pair<int32_t, uint8_t>, Vantrel::Vec3> actors;
    // Registered actors whose animation has stopped.
    std::set<std::pair<int32_t, uint8_t>> stopped;
    std::vector<std::string> sounds;
    float randomValue = 0.25f;
    int ownerBattleMode = 0;
    int32_t ownerWeaponJoints[4] = {11, 12, 13, 14};
    std::map<int32_t, std::pair<Vantrel::Vec3, Vantrel::Quaternion>> joints;
    bool hasPlayer = false;
    Vantrel::Vec3 player;
    Vantrel::Matrix4 camera;
    // Not owned: the engine's device holds the recorder, and this pointer is set when the factory
    // runs.
    Platform::RecordingDevice* recorder = nullptr;
};

class EffectFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running side by side out of each other's folder and
        // log.
        const std::string tag = std::to_string(::getpid());
        folder_ = ::testing::TempDir() + "effect_data_" + tag;
        logPath_ = ::testing::TempDir() + "effect_error_" + tag + ".log";
        std::ofstream(logPath_, std::ios::trunc).close();
        Tovask::setErrorLogPath(logPath_);
        clock_.now = 10000;
        clock_.install();
        Vantrel::GDevice& gd = Vantrel::GDevice::instance();
        gd.cameraRotation_ = Platform::GfxMatrix::identity();
        // The factory has to be set before create, which calls it. It captures this fixture, so
        // TearDown must clear it before the next test.
        gd.setDeviceFactory(
            [this](SDL_Window*, const Platform::GfxPresentParameters&, Platform::GfxResult* r) {
                auto made = std::make_unique<Platform::RecordingDevice>();
                Platform::GfxCaps caps{};
                caps.maxPointSize = 64.0f;
                caps.maxActiveLights = 8;
                caps.maxTextureWidth = caps.maxTextureHeight = 4096;
                made->setCaps(caps);
                // Taken before the move below, which leaves made empty.
                scene_.recorder = made.get();
                *r = Platform::GFX_OK;
                return std::unique_ptr<Platform::GfxDevice>(std::move(made));
            });
        ASSERT_TRUE(gd.create(false, nullptr));
        EffectScene::install(&scene_);
        Tovask::setDebugTraceCapture([this](int, const std::string& line) { trace_.push_back(line); });
    }
    void TearDown() override {
        EffectManager::instance().release();
        EffectScene::install(nullptr);
        Tovask::setDebugTraceCapture(nullptr);
        Platform::setClockForTest(nullptr);
        Vantrel::CVFSManager::instance().close();
        // These buffers are shared beyond one test, so they are given back while the device they
        // belong to still exists.
        Vantrel::GParticleBuffer::releaseSharedBuffers();
        Vantrel::GDevice::instance().release();
        Vantrel::GDevice::instance().setDeviceFactory(nullptr);
        Tovask::setErrorLogPath("error.log");
        std::error_code ec;
        // The error_code overloads report a failure through ec instead of throwing, and ec is
        // ignored, so cleanup cannot fail a test.
        std::filesystem::remove_all(folder_, ec);
        std::filesystem::remove(logPath_, ec);
    }
    // Packs the source's files (minus those named in `drop`, plus `extra`) and loads them.
    void loadData(const std::string& source, const std::vector<std::string>& drop = {},
                  const std::vector<VfsTool::Item>& extra = {}) {
        std::vector<MkData::MapFile> files;
        std::string error;
        // A failed ASSERT leaves loadData only; the calling test goes on unless it checks for a
        // fatal failure.
        ASSERT_TRUE(MkData::buildEffectSet(source, files, &error)) << error;
        // An extra item does not replace a source file of the same path by itself: name that path
        // in drop too, or both entries go into the list.
        std::vector<VfsTool::Item> items = extra;
        for (const MkData::MapFile& f : files)
            if (std::find(drop.begin(), drop.end(), f.path) == drop.end())
                items.push_back({f.path, std::string(f.bytes.begin(), f.bytes.end())});
        // Closing before the folder is written again, and releasing before load, lets a test call
        // loadData more than once.
        Vantrel::CVFSManager::instance().close();
        ASSERT_TRUE(VfsTool::writeArchive(folder_, items, &error)) << error;
        ASSERT_TRUE(Vantrel::CVFSManager::instance().open(folder_));
        EffectManager::instance().release();
        EffectManager::instance().load();
    }
    bool traced(const std::string& text) const {
        for (const std::string& l : trace_)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
    std::string errorLog() const {
        std::ifstream in(logPath_);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    Platform::RecordingDevice& recorder() { return *scene_.recorder; }
    // Takes the first effect without checking the count, so the test must have made sure that one
    // exists.
    XEffect& only() { return *EffectManager::instance().effects().front(); }

    std::string folder_;
    std::string logPath_;
    Platform::FakeClock clock_;
    FakeEffectScene scene_;
    std::vector<std::string> trace_;
};

}  // namespace effecttest
