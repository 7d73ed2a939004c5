// The program's terrain window and the main frame together: each frame aims the camera-to-player ray
// and then culls, and the program's blocks test that ray against their buildings of file kind 2, so
// that a building between the camera and the player shortens it to where the ray enters it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <iterator>
#include <string>

#include "imbrel/session/mainframe.h"
#include "imbrel/world/terrainloader.h"
#include "imbrel/world/terrainmanager.h"
#include "platform/gfx/precordingdevice.h"
#include "vantrel/scene/vmath.h"
#include "worldfixture.h"

using Vantrel::Vec3;

namespace {

// The camera stands at (500, 100, 700) and looks down along the ray to the player at (500, 0, 400):
// 316.23 units, 3 units towards -z for each unit down. Each map holds one block (0 to 1024 in x and z)
// with the buildings of one case; a box is "object box <file kind> <texture> x y z sx sy sz".
constexpr float EYE_X = 500, EYE_Y = 100, EYE_Z = 700, PLAYER_X = 500, PLAYER_Z = 400;

std::string rayMap(int map, const std::string& objects) {
    return "@map " + std::to_string(map) +
           "\ntexture 0 1 a\nblock 10000 10000\n  ground flat 0\n  building 0\n" + objects;
}

// The camera's placement: x to the right, its view (-z) along the ray, y up from it.
Platform::GfxMatrix viewFromEye() {
    const float k = 1.0f / std::sqrt(10.0f);
    const Vantrel::Matrix4 placement(1, 0, 0, 0, 0, 3 * k, -k, 0, 0, k, 3 * k, 0, EYE_X, EYE_Y, EYE_Z, 1);
    Vantrel::Matrix4 view;
    Vantrel::Matrix4::invertRigid(view, placement);
    Platform::GfxMatrix out;
    for (int i = 0; i < 16; ++i) out.m[i / 4][i % 4] = view.m[i];
    return out;
}

// The game's own terrain (TerrainManager::instance) with a device holding the view and a player where
// the ray ends; nothing else of the frame runs.
class RayFrameParts : public MainFrameParts {
public:
    Platform::GfxDevice* device() override { return &device_; }
    void worldTick() override {}
    bool localPlayerPosition(Vec3& out) override {
        out.set(PLAYER_X, 0.0f, PLAYER_Z);
        return true;
    }
    void updateEffects() override {}
    void renderShadows() override {}

    Platform::RecordingDevice device_;
};

TEST(CameraRay, TheProgramsBuildingsOfFileKindTwoShortenTheFramesRay) {
    struct Case {
        const char* what;
        const char* objects;
        float length;
    } const cases[] = {
        {"no building", "", 316.228f},
        {"a building of file kind 2 across the ray: it enters at z 560",
         "  object box 2 1 480 0 540 40 200 20\n", 147.573f},
        {"the same building of file kind 0 is not tested", "  object box 0 1 480 0 540 40 200 20\n",
         316.228f},
        {"two across the ray: the one nearer the camera (entered at z 620) wins",
         "  object box 2 1 480 0 540 40 200 20\n  object box 2 1 480 0 600 40 200 20\n", 84.327f},
        {"behind the player", "  object box 2 1 480 0 300 40 200 20\n", 316.228f},
        {"beside the ray", "  object box 2 1 600 0 540 40 200 20\n", 316.228f},
    };
    TextureLoads textures;
    WorldArchive archive;
    for (size_t i = 0; i < std::size(cases); ++i)
        archive.addMap(rayMap(20 + static_cast<int>(i), cases[i].objects));
    archive.open();
    RayFrameParts parts;
    parts.device_.setTransform(Platform::TS_VIEW, viewFromEye());
    setMainFrameParts(&parts);
    TerrainManager& terrain = TerrainManager::instance();
    terrain.setIndoor(false);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        char code[4];
        std::snprintf(code, sizeof code, "%03d", 20 + static_cast<int>(i));
        ASSERT_TRUE(TerrainLoader::instance().setMap(code));
        // A fresh window culls in its first frame.
        ASSERT_TRUE(terrain.firstInit(PLAYER_X, PLAYER_Z, 20 + static_cast<int>(i)));
        mainPreFrame(nullptr);
        ASSERT_GT(terrain.visibleCellTotal(), 0) << "the frame culled";
        const Vantrel::Ray& ray = mainFrameState().cameraToPlayerRay;
        EXPECT_NEAR(ray.origin.z, EYE_Z, 1e-3f);
        EXPECT_NEAR(ray.direction.z, -3.0f / std::sqrt(10.0f), 1e-4f);
        EXPECT_NEAR(ray.length, c.length, 1e-2f);
    }
    terrain.resetWindow();
    setMainFrameParts(nullptr);
}

}  // namespace
