// The main game's frame on the recording device: the camera eye and the camera-to-player ray after
// the cull, and the device states each part of the scene pass finds, against the pass's own list.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "imbrel/session/delayedcommands.h"
#include "imbrel/session/mainframe.h"
#include "imbrel/world/massterrain.h"
#include "imbrel/world/terrainloader.h"
#include "imbrel/world/terrainmanager.h"
#include "imbrel/world/terrainpool.h"
#include "platform/gfx/precordingdevice.h"
#include "platform/pclock.h"
#include "vantrel/runtime/vapplication.h"

using namespace Platform;
using Vantrel::Vec3;

namespace {

struct Probe {
    uint32_t state;
    uint32_t value;
};

// A render state (below 1000) or, as 1000 x (stage + 1) + type, a stage state.
constexpr uint32_t stage(uint32_t s, uint32_t type) {
    return 1000 * (s + 1) + type;
}
constexpr uint32_t FVF_PROBE = 99999;
constexpr uint32_t WORLD_IDENTITY_PROBE = 99998;

class ProbingParts : public MainFrameParts {
public:
    explicit ProbingParts(RecordingDevice& device) : device_(device), terrain_(loader_, pool_) {}
    GfxDevice* device() override { return &device_; }
    TerrainManager& terrain() override { return terrain_; }
    void worldTick() override { ++ticks; }
    bool localPlayerPosition(Vec3& out) override {
        out = player;
        return hasPlayer;
    }
    void updateEffects() override { order.push_back("update effects"); }
    void renderShadows() override { order.push_back("render shadows"); }
    void drawShadows() override { take("shadows"); }
    void drawEffects() override { take("effects"); }
    void drawDamageNumbers() override { take("damage numbers"); }
    void drawParticles() override { take("particles"); }
    void drawSky(const Vec3&) override { take("sky"); }
    void drawPrecipitation() override { take("precipitation"); }
    void drawLensFlare() override { take("lens flare"); }

    // The value of every state the tables name, as the part found it.
    void take(const std::string& part) {
        order.push_back(part);
        std::map<uint32_t, uint32_t>& seen = states[part];
        for (uint32_t rs = 0; rs < 256; ++rs) {
            uint32_t v = 0;
            device_.getRenderState(rs, &v);
            seen[rs] = v;
        }
        for (uint32_t s = 0; s < 3; ++s) {
            for (uint32_t t = 0; t < 32; ++t) {
                uint32_t v = 0;
                device_.getTextureStageState(s, t, &v);
                seen[stage(s, t)] = v;
            }
        }
        seen[FVF_PROBE] = device_.getVertexShader();
        GfxMatrix world{};
        device_.getTransform(TS_WORLD, &world);
        bool identity = true;
        for (int i = 0; i < 16; ++i)
            identity = identity && world.m[i / 4][i % 4] == (i % 5 == 0 ? 1.0f : 0.0f);
        seen[WORLD_IDENTITY_PROBE] = identity ? 1 : 0;
    }

    int ticks = 0;
    bool hasPlayer = false;
    Vec3 player;
    std::vector<std::string> order;
    std::map<std::string, std::map<uint32_t, uint32_t>> states;

private:
    RecordingDevice& device_;
    TerrainLoader loader_;
    TerrainPool pool_;
    TerrainManager terrain_;
};

class MainFrameTest : public ::testing::Test {
protected:
    void SetUp() override { setMainFrameParts(&parts); }
    void TearDown() override { setMainFrameParts(nullptr); }
    RecordingDevice device;
    ProbingParts parts{device};
};

GfxMatrix translated(float x, float y, float z) {
    GfxMatrix m = GfxMatrix::identity();
    m.m[3][0] = x;
    m.m[3][1] = y;
    m.m[3][2] = z;
    return m;
}

TEST_F(MainFrameTest, PreFrameTicksFindsTheEyeAndAimsTheRayAtThePlayer) {
    struct Case {
        const char* what;
        bool player;
        Vec3 at;
        Vec3 direction;
        float length;
    } const cases[] = {
        {"a player 5 units away", true, {13, 20, 30}, {0.6f, 0.0f, 0.8f}, 5.0f},
        {"no local actor: the origin",
         false,
         {},
         {-10 / std::sqrt(1400.0f), -20 / std::sqrt(1400.0f), -30 / std::sqrt(1400.0f)},
         std::sqrt(1400.0f)},
        {"the camera on the player", true, {10, 20, 30}, {0, 0, 1}, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        parts.order.clear();
        parts.hasPlayer = c.player;
        parts.player = c.at;
        // The view transform moves the world by minus the eye.
        device.setTransform(TS_VIEW, translated(-10, -20, c.player && c.length > 0 ? -26 : -30));
        mainPreFrame(nullptr);
        const MainFrameState& s = mainFrameState();
        EXPECT_NEAR(s.cameraEye.x, 10, 1e-4f);
        EXPECT_NEAR(s.cameraEye.y, 20, 1e-4f);
        EXPECT_EQ(s.cameraToPlayerRay.origin.x, s.cameraEye.x);
        EXPECT_NEAR(s.cameraToPlayerRay.direction.x, c.direction.x, 1e-4f);
        EXPECT_NEAR(s.cameraToPlayerRay.direction.y, c.direction.y, 1e-4f);
        EXPECT_NEAR(s.cameraToPlayerRay.direction.z, c.direction.z, 1e-4f);
        EXPECT_NEAR(s.cameraToPlayerRay.length, c.length, 1e-3f);
        EXPECT_EQ(parts.order, (std::vector<std::string>{"update effects", "render shadows"}));
        // The buildings read the same ray.
        EXPECT_EQ(mainMassNeighbours().cameraToPlayerRay(), &mainFrameState().cameraToPlayerRay);
    }
    EXPECT_EQ(parts.ticks, 3);
}

TEST_F(MainFrameTest, SceneAndSkyPassesGiveEachPartItsStates) {
    // The scene graph's last node left a transform behind.
    device.setTransform(TS_WORLD, translated(5, 6, 7));
    drawScenePass(nullptr);
    EXPECT_EQ(parts.order, (std::vector<std::string>{"shadows", "effects", "damage numbers", "precipitation",
                                                     "particles", "lens flare"}));
    struct Row {
        const char* part;
        std::vector<Probe> probes;
    };
    const Row rows[] = {
        {"shadows",
         {{RS_LIGHTING, 0},
          {RS_FOGENABLE, 0},
          {stage(0, TSS_MIPFILTER), TEXF_NONE},
          {RS_ZWRITEENABLE, 1},
          {RS_ALPHATESTENABLE, 1},
          {RS_ALPHABLENDENABLE, 1},
          {RS_SRCBLEND, BLEND_SRCALPHA},
          {RS_DESTBLEND, BLEND_INVSRCALPHA},
          {stage(0, TSS_COLOROP), TOP_MODULATE2X},
          {stage(0, TSS_ALPHAOP), TOP_SELECTARG1},
          {stage(1, TSS_COLOROP), TOP_DISABLE},
          {WORLD_IDENTITY_PROBE, 1}}},
        {"effects",
         {{RS_ZWRITEENABLE, 0},
          {RS_ALPHATESTENABLE, 0},
          {RS_LIGHTING, 0},
          {RS_FOGENABLE, 0},
          {RS_SRCBLEND, BLEND_ONE},
          {RS_DESTBLEND, BLEND_INVSRCCOLOR},
          {RS_TEXTUREFACTOR, 0xFF505050u},
          {FVF_PROBE, FVF_XYZ | FVF_DIFFUSE | FVF_TEX1},
          {stage(0, TSS_COLOROP), TOP_MODULATE},
          {stage(0, TSS_COLORARG1), TA_TEXTURE},
          {stage(0, TSS_COLORARG2), TA_DIFFUSE},
          {stage(0, TSS_ALPHAOP), TOP_MODULATE},
          {stage(1, TSS_COLOROP), TOP_DISABLE},
          {stage(1, TSS_ALPHAOP), TOP_DISABLE},
          {WORLD_IDENTITY_PROBE, 1}}},
        {"damage numbers",
         {{RS_SRCBLEND, BLEND_SRCALPHA},
          {RS_DESTBLEND, BLEND_INVSRCALPHA},
          {stage(0, TSS_COLOROP), TOP_MODULATE2X},
          {stage(0, TSS_ALPHAOP), TOP_MODULATE},
          {stage(0, TSS_MINFILTER), TEXF_POINT},
          {stage(0, TSS_MAGFILTER), TEXF_POINT},
          {stage(0, TSS_MIPFILTER), TEXF_NONE}}},
        {"particles",
         {{RS_ZWRITEENABLE, 0},
          {stage(0, TSS_COLOROP), TOP_MODULATE},
          {stage(0, TSS_ALPHAOP), TOP_MODULATE},
          {stage(0, TSS_ALPHAARG2), TA_DIFFUSE}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.part);
        const std::map<uint32_t, uint32_t>& seen = parts.states.at(row.part);
        for (const Probe& p : row.probes) EXPECT_EQ(seen.at(p.state), p.value) << "state " << p.state;
    }

    // The sky pass moves the world with the eye on the ground plane.
    parts.order.clear();
    mainFrameState().cameraEye.set(3, 40, 5);
    drawSky(nullptr);
    ASSERT_EQ(parts.order, std::vector<std::string>{"sky"});
    GfxMatrix world{};
    device.getTransform(TS_WORLD, &world);
    EXPECT_EQ(world.m[3][0], 3.0f);
    EXPECT_EQ(world.m[3][1], 0.0f);
    EXPECT_EQ(world.m[3][2], 5.0f);
}

}  // namespace

// The frame's effect step also fires the delayed commands that are due (the death countdown, the
// timed end of the screen), and only those.
TEST(MainFrameEffectsTest, TheEffectStepFiresDueDelayedCommands) {
    DelayedCommandQueue& queue = DelayedCommandQueue::instance();
    queue.clearDelayedEffects();
    const uint32_t now = Platform::timeGetTime();
    queue.queueDelayedEffectAt(now - 1000, 10, 10003);
    queue.queueDelayedEffectAt(now, 600000, 10001);
    MainFrameParts parts;
    parts.updateEffects();
    EXPECT_EQ(1u, queue.size());
    queue.clearDelayedEffects();
    Vantrel::Application::instance().drainEvents();
}
