// The main game's terrain and scene passes over a flat generated block at noon, drawn on the OpenGL
// device and seen from straight above: with projected shadows the player's caster darkens the ground
// on its -z side (the noon light stands at +z) and an actor beyond the casting radius shows only its
// blob; with shadows of mode 3 only the player's blob darkens the ground. Casters are upright squares
// facing z, so where their shadows fall follows from the light alone. The pictures are also saved
// as PNGs in the test's temporary folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../../../support/enginegl.h"
#include "../../../support/testneeds.h"
#include "imbrel/character/actor.h"
#include "imbrel/effect/shadowmanager.h"
#include "imbrel/session/mainframe.h"
#include "imbrel/world/skymaterial.h"
#include "imbrel/world/terrainloader.h"
#include "imbrel/world/terrainmanager.h"
#include "imbrel/world/terrainpool.h"
#include "tools/mkdata/mapwriter.h"
#include "tools/vfs/vfs_lib.h"
#include "vantrel/io/vvfs.h"

namespace {

using Vantrel::Matrix4;
using Vantrel::Vec3;

constexpr int PASS_PICTURE = 256;
constexpr float PASS_GROUND = 10.0f;
// The camera's height above the ground: with a 90-degree view the picture spans 2 x this in x and z.
constexpr float PASS_EYE_HEIGHT = 200.0f;
constexpr float PASS_HOME = 512.0f;
// Beyond the widest casting radius (152).
const Vec3 FAR_ACTOR(PASS_HOME + 170.0f, PASS_GROUND, PASS_HOME + 60.0f);
constexpr float PASS_BLOB_RADIUS = 12.0f;
// The casters' squares: 40 wide, 60 high. At noon the light stands 45 degrees up on the +z side,
// so the player's square shades the ground from its foot to 60 units towards -z.
constexpr float CASTER_HALF_WIDTH = 20.0f, CASTER_HEIGHT = 60.0f;

class SquareCasters : public ShadowScene {
public:
    Actor* localPlayer() override { return player; }
    std::vector<Actor*> actors() override { return others; }
    bool shows(Actor&) override { return true; }
    void drawForShadow(Actor& a) override {
        const Vec3& p = a.getPosition();
        const float square[4][3] = {{p.x - CASTER_HALF_WIDTH, p.y, p.z},
                                    {p.x + CASTER_HALF_WIDTH, p.y, p.z},
                                    {p.x + CASTER_HALF_WIDTH, p.y + CASTER_HEIGHT, p.z},
                                    {p.x - CASTER_HALF_WIDTH, p.y + CASTER_HEIGHT, p.z}};
        Platform::GfxDevice* d = device();
        d->setVertexShader(Platform::FVF_XYZ);
        d->drawPrimitiveUP(Platform::PT_TRIANGLEFAN, 2, square, 12);
    }
    float blobRadius(const Actor&) override { return PASS_BLOB_RADIUS; }
    float nightFactor() override { return 0.0f; }
    float sunAngle() override { return 3.14159265f; }
    bool nearestLight(float, float, float&) override { return false; }
    int shadowOption() override { return option; }
    int shadowTargetOption() override { return 512; }

    Actor* player = nullptr;
    std::vector<Actor*> others;
    int option = 1;
};

class PassNeighbours : public StandaloneTerrainNeighbours {
public:
    void stopAllSounds() override {}
    int shadowMode() override {
        const ShadowManager* shadows = ShadowManager::existing();
        return shadows ? shadows->mode() : 3;
    }
    bool localPlayerPosition(float& x, float& z) override {
        x = PASS_HOME;
        z = PASS_HOME;
        return true;
    }
};

// The real passes; everything but the terrain and the shadows draws nothing.
class ShadowPassParts : public MainFrameParts {
public:
    explicit ShadowPassParts(TerrainManager& terrain) : terrain_(terrain) {}
    TerrainManager& terrain() override { return terrain_; }
    void worldTick() override {}
    bool localPlayerPosition(Vec3& out) override {
        out.set(PASS_HOME, PASS_GROUND, PASS_HOME);
        return true;
    }
    void updateEffects() override {}
    void drawEffects() override {}
    void drawDamageNumbers() override {}
    void drawParticles() override {}
    void drawSky(const Vec3&) override {}
    void drawPrecipitation() override {}
    void drawLensFlare() override {}

private:
    TerrainManager& terrain_;
};

// Looking straight down from above the player, in the engine's right-handed camera space (the
// camera looks along its -z): screen right is +x, screen up is -z.
Matrix4 lookingDown() {
    return Matrix4(1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, -PASS_HOME, PASS_HOME,
                   -(PASS_GROUND + PASS_EYE_HEIGHT), 1);
}

Platform::GfxMatrix deviceMatrix(const Matrix4& m) {
    Platform::GfxMatrix out;
    for (int i = 0; i < 16; ++i) out.m[i / 4][i % 4] = m.m[i];
    return out;
}

// The engine camera's projection for a 90-degree view, near 1, far 1000.
Platform::GfxMatrix squarePerspective() {
    Platform::GfxMatrix m{};
    m.m[0][0] = m.m[1][1] = 1.0f;
    m.m[2][2] = 1000.0f / (1.0f - 1000.0f);
    m.m[2][3] = -1.0f;
    m.m[3][2] = 1000.0f / (1.0f - 1000.0f);
    return m;
}

// The picture's brightness (mean of r, g and b) at a point on the ground.
int groundBrightness(const std::vector<uint32_t>& picture, float x, float z) {
    const float nx = (x - PASS_HOME) / PASS_EYE_HEIGHT, ny = -(z - PASS_HOME) / PASS_EYE_HEIGHT;
    const int px = static_cast<int>((nx + 1.0f) * 0.5f * PASS_PICTURE);
    const int py = static_cast<int>((1.0f - ny) * 0.5f * PASS_PICTURE);
    if (px < 0 || py < 0 || px >= PASS_PICTURE || py >= PASS_PICTURE) return -1;
    const uint32_t c = picture[static_cast<size_t>(py) * PASS_PICTURE + px];
    return static_cast<int>(((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF)) / 3;
}

class ShadowPassDrawn : public ::testing::Test {
protected:
    void SetUp() override {
        ZERATH_NEED_WINDOW(window_.open("shadow passes", PASS_PICTURE, PASS_PICTURE));
        // White everywhere but the blob, which is black at half cover.
        enginegl::loadFlatTextures([](const std::string& name) {
            return name.find("shadow") != std::string::npos ? 0x80000000u : 0xFFFFFFFFu;
        });
        SkyMaterialTable::createRenderStates();

        folder_ = ::testing::TempDir() + "shadow_passes_" + std::to_string(::getpid());
        std::vector<MkData::MapFile> built;
        std::string error;
        ASSERT_TRUE(MkData::buildMap(
            "@map 1\ntexture 1 1 grass\nblock 10000 10000\nground flat 10\ntextures 1\n", built, &error))
            << error;
        std::vector<VfsTool::Item> items{{ShadowManager::BLOB_TEXTURE_PATH, "made by the loader"}};
        for (const MkData::MapFile& f : built)
            items.push_back({f.path, std::string(f.bytes.begin(), f.bytes.end())});
        ASSERT_TRUE(VfsTool::writeArchive(folder_, items, &error)) << error;
        ASSERT_TRUE(Vantrel::CVFSManager::instance().open(folder_));
        loader_ = std::make_unique<TerrainLoader>();
        pool_ = std::make_unique<TerrainPool>();
        terrain_ = std::make_unique<TerrainManager>(*loader_, *pool_, &neighbours_);
        ASSERT_TRUE(loader_->setMap("001"));
        ASSERT_TRUE(terrain_->firstInit(PASS_HOME, PASS_HOME, 1));
        terrain_->setCameraExtents(-1.0f, 1.0f, -1.0f, 1.0f, 1.0f, 1000.0f);
        terrain_->applyViewOption();
        parts_ = std::make_unique<ShadowPassParts>(*terrain_);
        setMainFrameParts(parts_.get());

        player_.position().set(PASS_HOME, PASS_GROUND, PASS_HOME);
        far_.position() = FAR_ACTOR;
        scene_.player = &player_;
        scene_.others = {&far_};
        ShadowScene::install(&scene_);
    }
    void TearDown() override {
        ShadowManager::instance().release();
        ShadowScene::install(nullptr);
        setMainFrameParts(nullptr);
        parts_.reset();
        terrain_.reset();
        pool_.reset();
        loader_.reset();
        Vantrel::CVFSManager::instance().close();
        Vantrel::GHTexManager::instance().setLoader(nullptr);
        window_.close();
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
    // One frame as the main game's view runs it: the cull callback (which renders the shadow
    // texture from the view kept on the device), then the camera again and the two passes.
    std::vector<uint32_t> frame(const std::string& name) {
        using namespace Platform;
        GfxDevice* d = Vantrel::GDevice::instance().getDevice();
        d->setTransform(TS_VIEW, deviceMatrix(lookingDown()));
        d->setTransform(TS_PROJECTION, squarePerspective());
        mainPreFrame(nullptr);
        d->setTransform(TS_VIEW, deviceMatrix(lookingDown()));
        d->setTransform(TS_PROJECTION, squarePerspective());
        EXPECT_EQ(d->clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF0000FFu, 1.0f, 0), GFX_OK);
        EXPECT_EQ(d->beginScene(), GFX_OK);
        drawTerrainPass(nullptr);
        drawScenePass(nullptr);
        d->endScene();
        EXPECT_EQ(d->present(), GFX_OK);
        std::vector<uint32_t> picture = enginegl::frontPicture(PASS_PICTURE, PASS_PICTURE);
        enginegl::writePng(::testing::TempDir() + name + ".png", picture, PASS_PICTURE, PASS_PICTURE);
        return picture;
    }
    ShadowManager& shadowsOf(int option) {
        scene_.option = option;
        ShadowManager& m = ShadowManager::instance();
        m.init();
        return m;
    }

    enginegl::Window window_;
    std::string folder_;
    PassNeighbours neighbours_;
    std::unique_ptr<TerrainLoader> loader_;
    std::unique_ptr<TerrainPool> pool_;
    std::unique_ptr<TerrainManager> terrain_;
    std::unique_ptr<ShadowPassParts> parts_;
    SquareCasters scene_;
    Actor player_, far_;
};

TEST_F(ShadowPassDrawn, ProjectedShadowFallsOnTheMinusZSideAndTheFarActorHasOnlyItsBlob) {
    ShadowManager& m = shadowsOf(1);
    ASSERT_EQ(m.mode(), 1);
    const std::vector<uint32_t> picture = frame("shadow_passes_mode1");
    const int open = groundBrightness(picture, PASS_HOME, PASS_HOME + 40.0f);
    ASSERT_GT(open, 150) << "the lit ground";
    // The player's square shades a 40 x 60 patch on its -z side; its +z side and its flanks stay lit.
    for (float dz : {-10.0f, -30.0f, -50.0f})
        EXPECT_LT(groundBrightness(picture, PASS_HOME, PASS_HOME + dz), open * 3 / 4)
            << "shaded at dz " << dz;
    EXPECT_NEAR(groundBrightness(picture, PASS_HOME + 40.0f, PASS_HOME - 30.0f), open, 8)
        << "beside the shadow";
    EXPECT_NEAR(groundBrightness(picture, PASS_HOME, PASS_HOME - 80.0f), open, 8) << "past the shadow's end";
    // The far actor: a blob under its feet, nothing projected behind it.
    EXPECT_TRUE(far_.drawsBlob()) << "beyond the casting radius the actor keeps its blob";
    EXPECT_LT(groundBrightness(picture, FAR_ACTOR.x, FAR_ACTOR.z), open * 3 / 4) << "the far actor's blob";
    EXPECT_NEAR(groundBrightness(picture, FAR_ACTOR.x, FAR_ACTOR.z - 30.0f), open, 8)
        << "no projected shadow behind the far actor";
    // The player has no blob of its own in this mode: beside its square on +z the ground is lit.
    EXPECT_NEAR(groundBrightness(picture, PASS_HOME, PASS_HOME + 8.0f), open, 8);
}

TEST_F(ShadowPassDrawn, ModeThreeDrawsOnlyThePlayersBlob) {
    ShadowManager& m = shadowsOf(3);
    ASSERT_EQ(m.mode(), 3);
    const std::vector<uint32_t> picture = frame("shadow_passes_mode3");
    const int open = groundBrightness(picture, PASS_HOME, PASS_HOME + 40.0f);
    ASSERT_GT(open, 150);
    EXPECT_LT(groundBrightness(picture, PASS_HOME + 6.0f, PASS_HOME + 6.0f), open * 3 / 4)
        << "the player's blob";
    EXPECT_NEAR(groundBrightness(picture, PASS_HOME, PASS_HOME - 30.0f), open, 8) << "nothing projected";
    EXPECT_NEAR(groundBrightness(picture, FAR_ACTOR.x, FAR_ACTOR.z), open, 8) << "no blob for other actors";
}

}  // namespace
