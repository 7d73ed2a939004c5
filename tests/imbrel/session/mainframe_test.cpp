// The main game's frame on the recording device: the four callbacks on the main view, the world tick
// on a fake clock through the post-cull step, the camera eye and the camera-to-player ray after the
// cull, and the device states each draw of the terrain and scene passes finds, against the passes'
// own lists.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "imbrel/effect/delayedcommands.h"
#include "imbrel/session/mainframe.h"
#include "imbrel/world/gameclock.h"
#include "imbrel/world/maptables.h"
#include "imbrel/world/massterrain.h"
#include "imbrel/world/terraindraw.h"
#include "imbrel/world/terrainloader.h"
#include "imbrel/world/terrainmanager.h"
#include "imbrel/world/terrainpool.h"
#include "imbrel/world/wind.h"
#include "imbrel/world/worldtick.h"
#include "platform/gfx/precordingdevice.h"
#include "platform/pclock.h"
#include "tools/mkdata/skywriter.h"
#include "vantrel/io/vscript.h"
#include "vantrel/render/vcamera.h"
#include "vantrel/render/vview.h"
#include "vantrel/runtime/vapplication.h"
#include "vantrel/runtime/vgdevice.h"
#include "vantrel/scene/vscene.h"
#include "vantrel/scene/vviewplatform.h"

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

bool isIdentity(const GfxMatrix& m) {
    for (int i = 0; i < 16; ++i)
        if (m.m[i / 4][i % 4] != (i % 5 == 0 ? 1.0f : 0.0f)) return false;
    return true;
}

// The value of every state the tables name.
std::map<uint32_t, uint32_t> frameStatesOf(GfxDevice& device) {
    std::map<uint32_t, uint32_t> seen;
    for (uint32_t rs = 0; rs < 256; ++rs) {
        uint32_t v = 0;
        device.getRenderState(rs, &v);
        seen[rs] = v;
    }
    for (uint32_t s = 0; s < 3; ++s) {
        for (uint32_t t = 0; t < 32; ++t) {
            uint32_t v = 0;
            device.getTextureStageState(s, t, &v);
            seen[stage(s, t)] = v;
        }
    }
    seen[FVF_PROBE] = device.getVertexShader();
    GfxMatrix world{};
    device.getTransform(TS_WORLD, &world);
    seen[WORLD_IDENTITY_PROBE] = isIdentity(world) ? 1 : 0;
    return seen;
}

// Every terrain batch starts its draw by setting its vertex format, also when it has nothing to draw:
// the states in force at that moment are the ones its cells would be drawn with.
class DrawSnapshotDevice : public RecordingDevice {
public:
    struct Snapshot {
        std::map<uint32_t, uint32_t> states;
        GfxMatrix texture1{};
        GfxBaseTexture* stage1 = nullptr;
    };
    GfxResult setVertexShader(uint32_t fvf) override {
        GfxResult r = RecordingDevice::setVertexShader(fvf);
        Snapshot s;
        s.states = frameStatesOf(*this);
        getTransform(TS_TEXTURE0 + 1, &s.texture1);
        s.stage1 = getTexture(1);
        snapshots.push_back(std::move(s));
        return r;
    }
    std::vector<Snapshot> snapshots;
};

// Shadows on or off, and where the local player stands for them. Only the terrain pass asks for the
// mode.
class ShadowSwitch : public StandaloneTerrainNeighbours {
public:
    int shadowMode() override {
        if (order) order->push_back("terrain pass");
        return mode;
    }
    bool localPlayerPosition(float& x, float& z) override {
        x = 10.0f;
        z = 20.0f;
        return true;
    }
    int mode = 3;
    std::vector<std::string>* order = nullptr;
};

class ProbingParts : public MainFrameParts {
public:
    explicit ProbingParts(RecordingDevice& device) : device_(device), terrain_(loader_, pool_, &shadows) {}
    GfxDevice* device() override { return drawDevice ? drawDevice : &device_; }
    TerrainManager& terrain() override { return terrain_; }
    void worldTick() override {
        ++ticks;
        order.push_back("tick");
        if (realTick) MainFrameParts::worldTick();
    }
    void shadowProjection(GfxMatrix& out) override { out = projection; }
    GfxBaseTexture* shadowTexture() override { return shadowMap; }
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
    void setSkyStates(const Vec3&) override { take("sky states"); }
    void drawSky(const Vec3&) override { take("sky"); }
    void drawPrecipitation() override { take("precipitation"); }
    void drawLensFlare() override { take("lens flare"); }

    // The states as the part found them.
    void take(const std::string& part) {
        order.push_back(part);
        states[part] = frameStatesOf(*device());
    }

    int ticks = 0;
    bool realTick = false;
    bool hasPlayer = false;
    GfxMatrix projection = GfxMatrix::identity();
    GfxBaseTexture* shadowMap = nullptr;
    GfxDevice* drawDevice = nullptr;
    ShadowSwitch shadows;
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
    DrawSnapshotDevice device;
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
        EXPECT_EQ(parts.order, (std::vector<std::string>{"tick", "update effects", "render shadows"}));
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

    // The sky pass's states move the world with the eye on the ground plane.
    parts.order.clear();
    mainFrameState().cameraEye.set(3, 40, 5);
    setSkyStates(nullptr);
    ASSERT_EQ(parts.order, std::vector<std::string>{"sky states"});
    GfxMatrix world{};
    device.getTransform(TS_WORLD, &world);
    EXPECT_EQ(world.m[3][0], 3.0f);
    EXPECT_EQ(world.m[3][1], 0.0f);
    EXPECT_EQ(world.m[3][2], 5.0f);

    // The sky itself, drawn behind the terrain, leaves the terrain pass's world to the scene graph.
    parts.order.clear();
    device.setTransform(TS_WORLD, GfxMatrix::identity());
    drawSky(nullptr);
    ASSERT_EQ(parts.order, std::vector<std::string>{"sky"});
    device.getTransform(TS_WORLD, &world);
    EXPECT_TRUE(isIdentity(world));
}

// One draw of the terrain pass: the batch, its vertex format, its stage-0 addressing and whether it
// is the projected-shadow draw.
struct TerrainDraw {
    const char* batch;
    uint32_t fvf;
    uint32_t addressing;
    bool shadowed;
};

TEST_F(MainFrameTest, TerrainPassGivesEachBatchItsStatesWithAndWithoutShadows) {
    GfxTexture* shadowMap = nullptr;
    ASSERT_EQ(device.createTexture(4, 4, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, &shadowMap), GFX_OK);
    parts.shadowMap = shadowMap;
    parts.projection = translated(0.5f, 0.25f, 0.125f);
    const GfxMatrix kept = translated(7, 8, 9);
    const TerrainDraw lit[] = {
        {"buildings", MASS_VERTEX_FORMAT, TADDRESS_WRAP, false},
        {"fx6", MASS_VERTEX_FORMAT, TADDRESS_WRAP, false},
        {"tiles", TILE_VERTEX_FORMAT, TADDRESS_MIRROR, false},
    };
    const TerrainDraw shadowed[] = {
        {"tiles in shadow", TILE_VERTEX_FORMAT, TADDRESS_MIRROR, true},
        {"buildings in shadow", MASS_VERTEX_FORMAT, TADDRESS_WRAP, true},
        {"fx6 in shadow", MASS_VERTEX_FORMAT, TADDRESS_WRAP, true},
    };
    for (int mode : {3, 1}) {
        SCOPED_TRACE(mode == 3 ? "shadows off" : "shadow mode 1");
        parts.shadows.mode = mode;
        device.setTransform(TS_TEXTURE0 + 1, kept);
        // What an earlier draw left behind: the pass sets every state it relies on itself.
        device.setTransform(TS_WORLD, translated(5, 6, 7));
        device.setRenderState(RS_ALPHABLENDENABLE, 1);
        device.setRenderState(RS_CULLMODE, CULL_NONE);
        device.setRenderState(RS_LIGHTING, 0);
        device.setTextureStageState(0, TSS_ADDRESSU, TADDRESS_CLAMP);
        device.setTextureStageState(0, TSS_MINFILTER, TEXF_POINT);
        device.setTextureStageState(1, TSS_COLOROP, TOP_MODULATE);
        device.setTextureStageState(2, TSS_ALPHAOP, TOP_MODULATE);
        device.snapshots.clear();
        drawTerrainPass(nullptr);

        std::vector<TerrainDraw> draws(std::begin(lit), std::end(lit));
        if (mode != 3) draws.insert(draws.end(), std::begin(shadowed), std::end(shadowed));
        ASSERT_EQ(device.snapshots.size(), draws.size());
        for (size_t i = 0; i < draws.size(); ++i) {
            const TerrainDraw& d = draws[i];
            SCOPED_TRACE(d.batch);
            const DrawSnapshotDevice::Snapshot& seen = device.snapshots[i];
            std::vector<Probe> probes = {
                {FVF_PROBE, d.fvf},
                {WORLD_IDENTITY_PROBE, 1},
                {RS_LIGHTING, 1},
                {RS_FOGENABLE, 1},
                {RS_ZWRITEENABLE, 1},
                {RS_ZENABLE, 1},
                {RS_ALPHABLENDENABLE, 0},
                {RS_ALPHATESTENABLE, 0},
                {RS_CULLMODE, CULL_CW},
                {stage(0, TSS_COLOROP), TOP_MODULATE2X},
                {stage(0, TSS_COLORARG1), TA_TEXTURE},
                {stage(0, TSS_COLORARG2), TA_DIFFUSE},
                {stage(0, TSS_ALPHAOP), TOP_DISABLE},
                {stage(0, TSS_MINFILTER), TEXF_ANISOTROPIC},
                {stage(0, TSS_MAGFILTER), TEXF_ANISOTROPIC},
                {stage(0, TSS_MIPFILTER), TEXF_LINEAR},
                {stage(0, TSS_ADDRESSU), d.addressing},
                {stage(0, TSS_ADDRESSV), d.addressing},
                {stage(1, TSS_ALPHAOP), TOP_DISABLE},
                {stage(2, TSS_COLOROP), TOP_DISABLE},
                {stage(2, TSS_ALPHAOP), TOP_DISABLE},
            };
            if (d.shadowed) {
                probes.insert(probes.end(),
                              {
                                  {stage(1, TSS_COLOROP), TOP_MODULATE},
                                  {stage(1, TSS_COLORARG1), TA_TEXTURE},
                                  {stage(1, TSS_COLORARG2), TA_CURRENT},
                                  {stage(1, TSS_MAGFILTER), TEXF_NONE},
                                  {stage(1, TSS_MIPFILTER), TEXF_NONE},
                                  {stage(1, TSS_ADDRESSU), TADDRESS_CLAMP},
                                  {stage(1, TSS_ADDRESSV), TADDRESS_CLAMP},
                                  {stage(1, TSS_TEXCOORDINDEX), TCI_CAMERASPACEPOSITION},
                                  {stage(1, TSS_TEXTURETRANSFORMFLAGS), TTFF_COUNT4 | TTFF_PROJECTED},
                              });
                EXPECT_EQ(seen.stage1, shadowMap);
                EXPECT_EQ(0, std::memcmp(&seen.texture1, &parts.projection, sizeof(GfxMatrix)));
            } else {
                probes.push_back({stage(1, TSS_COLOROP), TOP_DISABLE});
                EXPECT_EQ(seen.stage1, nullptr);
            }
            for (const Probe& p : probes) EXPECT_EQ(seen.states.at(p.state), p.value) << "state " << p.state;
        }

        // Afterwards the texture-1 transform is the one found, and stage 1 is plain again.
        GfxMatrix after{};
        device.getTransform(TS_TEXTURE0 + 1, &after);
        EXPECT_EQ(0, std::memcmp(&after, &kept, sizeof(GfxMatrix)));
        EXPECT_EQ(device.getTexture(1), nullptr);
        const std::map<uint32_t, uint32_t> end = frameStatesOf(device);
        EXPECT_EQ(end.at(stage(1, TSS_COLOROP)), TOP_DISABLE);
        if (mode != 3) {
            EXPECT_EQ(end.at(stage(1, TSS_TEXCOORDINDEX)), 1u);
            EXPECT_EQ(end.at(stage(1, TSS_TEXTURETRANSFORMFLAGS)), TTFF_DISABLE);
            EXPECT_EQ(end.at(stage(1, TSS_MAGFILTER)), TEXF_LINEAR);
            EXPECT_EQ(end.at(stage(1, TSS_MIPFILTER)), TEXF_LINEAR);
        }
    }
    shadowMap->release();
}

// Writes down each tick's particle step: -1 for one plain step, else the catch-up's step count.
class ParticleStepJournal : public WorldTickParts {
public:
    void stepParticles(bool catchUp, uint32_t steps) override {
        particleSteps.push_back(catchUp ? static_cast<int>(steps) : -1);
    }
    void updateWind() override {}
    void updateSky() override {}
    void flickerLights() override {}
    std::vector<int> particleSteps;
};

// The post-cull step ticks the world on the game clock, whatever the frame time: at most one 50 ms
// tick a frame, the particles' catch-up asked for the remainder's odd milliseconds.
TEST_F(MainFrameTest, PreFrameTicksTheWorldOnceAFrameOnTheGameClock) {
    // Whatever happens below, the real clock, the game clock, the map's flag and the game's tick parts
    // come back.
    struct Restore {
        GameClock clock = gameClock;
        bool indoor = indoorMap;
        ~Restore() {
            Platform::setClockForTest(nullptr);
            processWorldTick().restart(WorldTickParts::game());
            gameClock = clock;
            indoorMap = indoor;
        }
    } restore;
    Platform::FakeClock clock;
    clock.now = 5000;
    clock.install();
    // The weather's share of a tick has its own test beside the tick; indoors it stays out of this one.
    indoorMap = true;
    ParticleStepJournal journal;
    parts.realTick = true;
    struct Run {
        const char* what;
        uint32_t frameMs;
        std::vector<int> particleSteps;
    } const runs[] = {
        {"100 ms frames", 100, {-1, -1, 0, 0, 0}},
        {"60 ms frames", 60, {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 10, 20, 30, 40, 0, 10}},
    };
    for (const Run& r : runs) {
        SCOPED_TRACE(r.what);
        processWorldTick().restart(journal);
        journal.particleSteps.clear();
        ASSERT_TRUE(gameClock.set(10, 3600, 16));
        for (size_t f = 0; f < r.particleSteps.size(); ++f) {
            clock.advance(r.frameMs);
            mainPreFrame(nullptr);
        }
        EXPECT_EQ(journal.particleSteps, r.particleSteps);
        EXPECT_EQ(processWorldTick().tickCount(), r.particleSteps.size());
    }
    // 16 frames of 60 ms at 16 game seconds a real second.
    EXPECT_EQ(gameClock.second_, 3600u + 15u);
}

// Bound to the main view, the four callbacks run in the view's order: the post-cull step after its
// cull, then the sky, the terrain and (after the scene graph) the scene pass.
TEST_F(MainFrameTest, BoundCallbacksRunInTheViewsFrameOrder) {
    Vantrel::GDevice& engineDevice = Vantrel::GDevice::instance();
    engineDevice.setDeviceFactory([](auto*, const GfxPresentParameters&, GfxResult* r) {
        *r = GFX_OK;
        return std::unique_ptr<GfxDevice>(std::make_unique<RecordingDevice>());
    });
    ASSERT_TRUE(engineDevice.create(false, nullptr));
    parts.drawDevice = engineDevice.getDevice();
    parts.shadows.order = &parts.order;

    auto* camera = new Vantrel::GPerspectiveCamera;
    camera->setPerspective(1.0f, 1.0f, 1.0f, 1000.0f);
    auto* platform = new Vantrel::GViewPlatform(camera);
    platform->ref();
    auto* scene = new Vantrel::GScene;
    {
        Vantrel::GView view;
        view.setViewport(0, 0, 64, 64);
        view.setSceneAndPlatform(scene, platform);
        bindMainFrameCallbacks(&view, &parts);
        view.cull();
        EXPECT_EQ(parts.order, (std::vector<std::string>{"tick", "update effects", "render shadows"}));
        parts.order.clear();
        view.draw();
        EXPECT_EQ(parts.order,
                  (std::vector<std::string>{"sky states", "terrain pass", "sky", "shadows", "effects",
                                            "damage numbers", "precipitation", "particles", "lens flare"}));
        view.setScene(nullptr);
    }
    delete scene;
    while (platform->getRefCount() > 0) platform->unref();
    delete platform;
    delete camera;
    parts.drawDevice = nullptr;
    parts.shadows.order = nullptr;
    engineDevice.release();
    engineDevice.setDeviceFactory(nullptr);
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

// The buildings and the overlay layers animate on the game clock's last tick and sway in the map's
// wind fronts: the frame's neighbours answer from both.
TEST(MainFrameNeighboursTest, AnswerFromTheGameClockAndTheMapsWind) {
    MassNeighbours& neighbours = mainMassNeighbours();
    const uint32_t kept = gameClock.lastElapsed_;
    gameClock.lastElapsed_ = 70;
    EXPECT_EQ(neighbours.lastElapsedMs(), 70u);
    gameClock.lastElapsed_ = kept;

    auto loadWind = [](const std::string& text) {
        Vantrel::ConfigScriptFile script;
        EXPECT_TRUE(script.openMemory(text.data(), static_cast<uint32_t>(text.size())));
        return Wind::instance().loadFrom(script, 100);
    };
    ASSERT_TRUE(loadWind(MkData::windText({{2, 520, 1}})));
    Wind::instance().reset(0);
    float range = 100.0f, speed = 0.0f;
    EXPECT_TRUE(neighbours.findNearest(500.0f, range, speed));
    EXPECT_FLOAT_EQ(range, 20.0f);
    EXPECT_FLOAT_EQ(speed, 2.0f);
    ASSERT_TRUE(loadWind(MkData::windText({})));
}
