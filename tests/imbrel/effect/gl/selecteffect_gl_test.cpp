// The character select scene's standing light on the OpenGL device: the select stage built on a view
// over the demo's effect set spawns it, and the view draws it where it stands. The same frame (same
// clock, same camera) drawn again once the effect is stopped differs around the light's place, and
// in the corners, where the yard the effect paints behind the scene goes with it. The two frames are also
// saved as PNGs in the test's temporary folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "../../../support/enginegl.h"
#include "../../../support/testneeds.h"
#include "imbrel/effect/effectmanager.h"
#include "imbrel/effect/particleeffects.h"
#include "imbrel/screen/selectstage.h"
#include "imbrel/world/terrainmanager.h"
#include "platform/pclock.h"
#include "tools/mkdata/effectset.h"
#include "tools/mkdata/imageset.h"
#include "tools/vfs/vfs_lib.h"
#include "tovask/terrorlog.h"
#include "vantrel/io/vvfs.h"
#include "vantrel/render/vparticle.h"
#include "vantrel/render/vview.h"

namespace {

constexpr int SELECT_W = 320, SELECT_H = 240;
constexpr int32_t STANDING_LIGHT = 380003000;
// Where the stage stands it, and the height of the template's quad above that.
const Vantrel::Vec3 LIGHT_PLACE(508.483f, 69.887f + 10.0f, -9758.569f);

struct SelectPixel {
    int x, y;
};

std::string demoSource(const char* name) {
    std::ifstream in(std::string(ZERATH_SOURCE_DIR) + "/tools/mkdata/demo/" + name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class SelectEffectDrawn : public ::testing::Test {
protected:
    void SetUp() override {
        ZERATH_NEED_WINDOW(window_.open("select effect", SELECT_W, SELECT_H));
        // The archive holds no map: the stage's terrain load says so in the log, kept apart here.
        logPath_ = ::testing::TempDir() + "select_effect_" + std::to_string(::getpid()) + ".log";
        Tovask::setErrorLogPath(logPath_);
        clock_.now = 3'000'000;
        clock_.install();
        folder_ = ::testing::TempDir() + "select_effect_" + std::to_string(::getpid());
        std::vector<MkData::MapFile> files;
        std::string error;
        ASSERT_TRUE(MkData::buildEffectSet(demoSource("effects.txt"), files, &error)) << error;
        ASSERT_TRUE(MkData::buildImageSet(demoSource("effect_pictures.txt"), files, &error)) << error;
        std::vector<VfsTool::Item> items;
        for (const MkData::MapFile& f : files)
            items.push_back({f.path, std::string(f.bytes.begin(), f.bytes.end())});
        ASSERT_TRUE(VfsTool::writeArchive(folder_, items, &error)) << error;
        ASSERT_TRUE(Vantrel::CVFSManager::instance().open(folder_));
        EffectManager::instance().release();
        EffectManager::instance().init();
        ASSERT_GT(EffectManager::instance().textureCount(), 0u);

        view_ = std::make_unique<Vantrel::GView>();
        view_->setViewport(0, 0, SELECT_W, SELECT_H);
        view_->setClearColor(0, 0, 0, 255);
        stage_.setupScene(*view_, float(SELECT_W) / float(SELECT_H), 508.0f, -9734.0f);
        stage_.setCameraPreset(1);
    }
    void TearDown() override {
        if (view_) stage_.teardownScene(*view_);
        view_.reset();
        releaseTerrain();
        EffectManager::instance().release();
        Vantrel::GParticleBuffer::releaseSharedBuffers();
        Vantrel::CVFSManager::instance().close();
        Platform::setClockForTest(nullptr);
        window_.close();
        Tovask::setErrorLogPath("error.log");
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
        std::filesystem::remove(logPath_, ec);
    }
    std::vector<uint32_t> drawn(const std::string& name) {
        view_->cull();
        view_->draw();
        std::vector<uint32_t> picture = enginegl::backPicture(SELECT_W, SELECT_H);
        enginegl::writePng(::testing::TempDir() + name + ".png", picture, SELECT_W, SELECT_H);
        return picture;
    }
    // The pixel whose pick ray passes nearest the point.
    SelectPixel screenPointOf(const Vantrel::Vec3& p) const {
        SelectPixel best{0, 0};
        float bestDistance = 1e30f;
        for (int y = 0; y < SELECT_H; ++y) {
            for (int x = 0; x < SELECT_W; ++x) {
                Vantrel::Ray ray;
                view_->getPickRay(ray, x, y);
                const Vantrel::Vec3 to(p.x - ray.origin.x, p.y - ray.origin.y, p.z - ray.origin.z);
                const float along = to.dot(ray.direction);
                const Vantrel::Vec3 off(to.x - ray.direction.x * along, to.y - ray.direction.y * along,
                                        to.z - ray.direction.z * along);
                if (along > 0 && off.dot(off) < bestDistance) {
                    bestDistance = off.dot(off);
                    best = {x, y};
                }
            }
        }
        return best;
    }

    enginegl::Window window_;
    Platform::FakeClock clock_;
    std::string folder_, logPath_;
    std::unique_ptr<Vantrel::GView> view_;
    ActorSelectStage stage_;
};

TEST_F(SelectEffectDrawn, StandingLightShowsAtItsPlaceAndGoesWithTheEffect) {
    ASSERT_EQ(EffectManager::instance().effectCount(), 1u) << "the stage spawns its standing light";
    // The camera's glide to the list takes two seconds.
    for (int i = 0; i < 30; ++i) {
        clock_.advance(100);
        stage_.frameStep();
        drawn("select_effect_warmup");
    }
    const std::vector<uint32_t> with = drawn("select_effect_with");
    EffectManager::instance().stopXEffects(STANDING_LIGHT);
    const std::vector<uint32_t> without = drawn("select_effect_without");
    EXPECT_EQ(EffectManager::instance().effectCount(), 0u) << "the view's pass let the stopped effect go";

    const SelectPixel at = screenPointOf(LIGHT_PLACE);
    ASSERT_GT(at.x, 0);
    ASSERT_LT(at.x, SELECT_W - 1);
    ASSERT_GT(at.y, 0);
    ASSERT_LT(at.y, SELECT_H - 1);
    auto changedWithin = [&](int x0, int y0, int x1, int y1) {
        int changed = 0;
        for (int y = std::max(0, y0); y < std::min(SELECT_H, y1); ++y)
            for (int x = std::max(0, x0); x < std::min(SELECT_W, x1); ++x) {
                const uint32_t a = with[size_t(y) * SELECT_W + x], b = without[size_t(y) * SELECT_W + x];
                for (int shift : {0, 8, 16})
                    if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 6) {
                        ++changed;
                        break;
                    }
            }
        return changed;
    };
    EXPECT_GT(changedWithin(at.x - 12, at.y - 12, at.x + 12, at.y + 12), 60)
        << "the light around " << at.x << "," << at.y;
    // The same effect paints the yard behind the scene: far from the light (the picture's corners)
    // every pixel shows it, and the stopped effect takes it along, leaving the void.
    EXPECT_EQ(changedWithin(0, 0, 20, 20), 400);
    EXPECT_EQ(changedWithin(SELECT_W - 20, SELECT_H - 20, SELECT_W, SELECT_H), 400);
    for (int y : {0, SELECT_H - 1})
        for (int x : {0, SELECT_W - 1})
            EXPECT_EQ(without[size_t(y) * SELECT_W + x] & 0xFFFFFFu, 0u) << x << "," << y;
}

}  // namespace
