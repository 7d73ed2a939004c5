// Shadows on the recording device: the target each option makes and its failures, the missing blob
// texture, the light's angle by day and by lamp, which actors cast into the texture and which get a
// blob, the blob's square and the texture matrix's mapping of the player.
#include "imbrel/effect/shadowmanager.h"

#include <cmath>
#include <map>
#include <memory>
#include <set>

#include "effectfixture.h"
#include "imbrel/character/actor.h"
#include "tools/mkdata/imagewriter.h"

namespace {

using Vantrel::Matrix4;
using Vantrel::Vec3;

class FakeShadowScene : public ShadowScene {
public:
    Actor* localPlayer() override { return player; }
    std::vector<Actor*> actors() override { return others; }
    bool shows(Actor& a) override { return !hidden.count(&a); }
    void drawForShadow(Actor& a) override { cast.push_back(&a); }
    float blobRadius(const Actor& a) override {
        auto it = radius.find(&a);
        return it == radius.end() ? 5.0f : it->second;
    }
    float nightFactor() override { return night; }
    float sunAngle() override { return sun; }
    bool nearestLight(float x, float z, float& angle) override {
        if (!hasLamp) return false;
        angle = std::atan2(z - lamp.z, x - lamp.x);
        if (angle < 0) angle += 6.28f;
        return true;
    }
    int shadowOption() override { return option; }
    int shadowTargetOption() override { return targetOption; }
    bool softwareRenderer() override { return software; }
    Platform::GfxDevice* device() override { return recorder; }

    Actor* player = nullptr;
    std::vector<Actor*> others;
    std::set<const Actor*> hidden;
    std::vector<Actor*> cast;
    std::map<const Actor*, float> radius;
    float night = 0.0f;
    float sun = 3.14159265f;
    bool hasLamp = false;
    Vec3 lamp;
    int option = 1;
    int targetOption = 0;
    bool software = false;
    Platform::RecordingDevice* recorder = nullptr;
};

class ShadowTest : public effecttest::EffectFixture {
protected:
    void SetUp() override {
        EffectFixture::SetUp();
        shadows_.recorder = &recorder();
        ShadowScene::install(&shadows_);
        loadData("@effects\n", {}, {blobFile()});
        player_ = std::make_unique<Actor>();
        player_->position().set(100, 5, 200);
        shadows_.player = player_.get();
        setMaxWidth(4096);
    }
    void TearDown() override {
        ShadowManager::instance().release();
        ShadowScene::install(nullptr);
        EffectFixture::TearDown();
    }
    static VfsTool::Item blobFile() {
        const std::vector<uint8_t> dds = MkData::ddsArgb(8, 8, MkData::flatPaint(0x80000000u));
        return {ShadowManager::BLOB_TEXTURE_PATH, std::string(dds.begin(), dds.end())};
    }
    void setMaxWidth(uint32_t width) {
        Platform::GfxCaps caps = recorder().getCaps();
        caps.maxTextureWidth = caps.maxTextureHeight = width;
        recorder().setCaps(caps);
    }
    Actor& addActor(float dx, float dz) {
        others_.push_back(std::make_unique<Actor>());
        others_.back()->position().set(player_->getPosition().x + dx, 0, player_->getPosition().z + dz);
        shadows_.others.push_back(others_.back().get());
        return *others_.back();
    }
    ShadowManager& initWith(int option) {
        shadows_.option = option;
        ShadowManager& m = ShadowManager::instance();
        m.init();
        return m;
    }
    size_t blobsDrawn() {
        recorder().clearCalls();
        ShadowManager::instance().draw();
        return recorder().callsStartingWith("drawPrimitiveUP").size();
    }

    FakeShadowScene shadows_;
    std::unique_ptr<Actor> player_;
    std::vector<std::unique_ptr<Actor>> others_;
};

TEST_F(ShadowTest, TargetSizeAndLightDistanceByOption) {
    struct Case {
        int option;
        uint32_t maxWidth;
        bool software;
        int asked;
        uint32_t size;
        float distance;
        int mode;
    };
    // Values other than 1 to 3 take the first option's target and the other options' reach. A
    // software renderer starts at 1024 unless a size is asked for; an asked size is a power of two
    // within 64 and the device's widest texture.
    const Case cases[] = {
        {3, 4096, false, 0, 0, 60, 3},       {2, 4096, false, 0, 1024, 24, 2},
        {1, 2048, false, 0, 2048, 60, 1},    {1, 8192, false, 0, 4096, 60, 1},
        {9, 2048, false, 0, 2048, 60, 9},    {1, 8192, true, 0, 1024, 60, 1},
        {1, 512, true, 0, 512, 60, 1},       {1, 8192, true, 4096, 4096, 60, 1},
        {1, 8192, false, 3000, 2048, 60, 1}, {1, 2048, true, 4096, 2048, 60, 1},
        {1, 4096, false, 10, 64, 60, 1},     {2, 4096, true, 4096, 1024, 24, 2},
        {3, 4096, true, 4096, 0, 60, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "option " << c.option << ", widest " << c.maxWidth
                                          << (c.software ? ", software" : "") << ", asked " << c.asked);
        setMaxWidth(c.maxWidth);
        shadows_.software = c.software;
        shadows_.targetOption = c.asked;
        recorder().clearCalls();
        ShadowManager& m = initWith(c.option);
        EXPECT_TRUE(m.ready()) << c.option;
        EXPECT_EQ(m.mode(), c.mode) << c.option;
        EXPECT_EQ(m.targetSize(), c.size) << c.option;
        EXPECT_FLOAT_EQ(m.lightDistance(), c.distance) << c.option;
        // Render-target textures only (the blob texture is made once, at the first init).
        std::vector<std::string> made;
        for (const std::string& call : recorder().callsStartingWith("createTexture"))
            if (call.find(" 1 " + std::to_string(Platform::USAGE_RENDERTARGET) + " ") != std::string::npos)
                made.push_back(call);
        if (c.size == 0) {
            EXPECT_TRUE(made.empty()) << "option 3 makes no target";
            EXPECT_EQ(m.shadowTexture(), nullptr);
        } else {
            ASSERT_EQ(made.size(), 1u) << c.option;
            EXPECT_EQ(made[0].rfind("createTexture " + std::to_string(c.size) + " " + std::to_string(c.size) +
                                        " 1 " + std::to_string(Platform::USAGE_RENDERTARGET),
                                    0),
                      0u)
                << made[0];
            EXPECT_NE(m.shadowTexture(), nullptr);
        }
    }
    EXPECT_EQ(errorLog(), "");
}

TEST_F(ShadowTest, OneFailureHalvesTwoFallBackToThePlayersBlob) {
    setMaxWidth(2048);
    struct Case {
        const char* what;
        int textureFailures, refusals;
        uint32_t size;
        int mode;
    };
    const Case cases[] = {
        {"texture refused once", 1, 0, 1024, 1},
        {"target not bindable once", 0, 1, 1024, 1},
        {"texture refused twice", 2, 0, 0, 3},
        {"target not bindable twice", 0, 2, 0, 3},
    };
    for (const Case& c : cases) {
        trace_.clear();
        std::ofstream(logPath_, std::ios::trunc).close();
        recorder().failRenderTargetTextures(c.textureFailures);
        recorder().refuseRenderTargets(c.refusals);
        ShadowManager& m = initWith(1);
        EXPECT_TRUE(m.ready()) << c.what;
        EXPECT_EQ(m.targetSize(), c.size) << c.what;
        EXPECT_EQ(m.mode(), c.mode) << c.what;
        EXPECT_TRUE(traced("ShadowManager CreateTexture error 2048\n")) << c.what;
        if (c.mode == 3) {
            EXPECT_NE(errorLog().find("ShadowManager CreateTexture error\n"), std::string::npos) << c.what;
            EXPECT_EQ(m.shadowTexture(), nullptr) << c.what;
            // Nothing to render into: only the player's blob.
            addActor(10, 0);
            recorder().clearCalls();
            m.render();
            EXPECT_TRUE(shadows_.cast.empty()) << c.what;
            EXPECT_EQ(blobsDrawn(), 1u) << c.what;
        } else {
            EXPECT_EQ(errorLog(), "") << c.what;
        }
    }
}

TEST_F(ShadowTest, WithoutTheBlobTextureThereAreNoShadowsAtAll) {
    ShadowManager::instance().release();
    loadData("@effects\n");
    std::ofstream(logPath_, std::ios::trunc).close();
    ShadowManager& m = initWith(1);
    EXPECT_FALSE(m.ready());
    EXPECT_EQ(m.mode(), 3);
    EXPECT_EQ(m.shadowTexture(), nullptr);
    const std::string log = errorLog();
    EXPECT_NE(log.find("ShadowManager data/effect/tex/shadow.dds error\n"), std::string::npos);
    EXPECT_EQ(log.find("error\n"), log.rfind("error\n")) << "one line: " << log;
    addActor(10, 0);
    m.render();
    EXPECT_TRUE(shadows_.cast.empty());
    EXPECT_EQ(blobsDrawn(), 0u);
}

TEST_F(ShadowTest, LightFollowsTheSunByDayAndTheNearestLampAtNight) {
    ShadowManager& m = initWith(2);
    const Vec3 p = player_->getPosition();
    // The light stands 240 up and 240 out from the player along the angle (x by its sine, z by its
    // cosine).
    struct Case {
        float sun;
        float angle;
        float dx;
        float dz;
    };
    for (const Case& c :
         {Case{1.0f, 1.57f, 239.99992f, 0.19112f}, Case{3.0f, 6.14f, -34.24717f, 237.54396f},
          Case{5.0f, 4.71f, -239.99932f, -0.57335f}, Case{1.57f, 1.57f, 239.99992f, 0.19112f}}) {
        shadows_.sun = c.sun;
        m.render();
        EXPECT_NEAR(m.lightAngle(), c.angle, 1e-5f) << c.sun;
        const Vec3& l = m.lightPosition();
        EXPECT_NEAR(l.x, p.x + c.dx, 1e-3f) << c.sun;
        EXPECT_NEAR(l.y, p.y + 240, 1e-3f) << c.sun;
        EXPECT_NEAR(l.z, p.z + c.dz, 1e-3f) << c.sun;
    }
    // At night a lamp 100 east of the player stands the light on the lamp's side.
    shadows_.night = 0.8f;
    shadows_.hasLamp = true;
    shadows_.lamp = Vec3(p.x + 100, 0, p.z);
    m.render();
    EXPECT_NEAR(m.lightPosition().x, p.x + 240, 0.1f);
    EXPECT_NEAR(m.lightPosition().z, p.z, 1.0f);
    // At night without a lamp: the sun's own angle.
    shadows_.hasLamp = false;
    shadows_.sun = 2.0f;
    m.render();
    EXPECT_FLOAT_EQ(m.lightAngle(), 2.0f);
}

TEST_F(ShadowTest, NearActorsCastOthersGetBlobsReassignedEveryFrame) {
    Actor& near = addActor(40, 0);
    Actor& middle = addActor(0, 100);
    Actor& hiddenNear = addActor(0, 20);
    shadows_.hidden.insert(&hiddenNear);

    ShadowManager& m = initWith(2);
    m.render();
    EXPECT_EQ(shadows_.cast, (std::vector<Actor*>{player_.get(), &near}));
    EXPECT_FALSE(near.drawsBlob());
    EXPECT_TRUE(middle.drawsBlob());
    EXPECT_TRUE(hiddenNear.drawsBlob());
    EXPECT_EQ(blobsDrawn(), 1u) << "the middle actor's; the hidden one shows nothing";

    // Mode 1 reaches 152: the middle actor casts too.
    initWith(1);
    shadows_.cast.clear();
    m.render();
    EXPECT_EQ(shadows_.cast, (std::vector<Actor*>{player_.get(), &near, &middle}));
    EXPECT_EQ(blobsDrawn(), 0u);
    // An actor walking out of reach has its blob back on the next frame.
    near.position().x += 200;
    shadows_.cast.clear();
    m.render();
    EXPECT_TRUE(near.drawsBlob());
    EXPECT_EQ(blobsDrawn(), 1u);

    // Mode 3: the player's blob alone, a square of the species' radius 0.4 above its feet.
    shadows_.radius[player_.get()] = 7.0f;
    initWith(3);
    shadows_.cast.clear();
    m.render();
    EXPECT_TRUE(shadows_.cast.empty());
    EXPECT_EQ(blobsDrawn(), 1u);
    EXPECT_EQ(
        recorder().callsStartingWith("drawPrimitiveUP"),
        (std::vector<std::string>{"drawPrimitiveUP " + std::to_string(Platform::PT_TRIANGLEFAN) + " 2 20"}));
    const float corners[4][5] = {
        {93, 5.4f, 193, 0, 0}, {107, 5.4f, 193, 1, 0}, {107, 5.4f, 207, 1, 1}, {93, 5.4f, 207, 0, 1}};
    for (int i = 0; i < 4; ++i) {
        const ShadowManager::BlobVertex& v = m.blobVertex(i);
        EXPECT_FLOAT_EQ(v.x, corners[i][0]) << i;
        EXPECT_FLOAT_EQ(v.y, corners[i][1]) << i;
        EXPECT_FLOAT_EQ(v.z, corners[i][2]) << i;
        EXPECT_EQ(v.u, corners[i][3]) << i;
        EXPECT_EQ(v.v, corners[i][4]) << i;
    }
    // Without a local player nothing renders and no blob is drawn.
    shadows_.player = nullptr;
    EXPECT_EQ(blobsDrawn(), 0u);
}

TEST_F(ShadowTest, TextureMatrixMapsThePlayerToTheCentre) {
    ShadowManager& m = initWith(1);
    // A field of view of pi / 8 whose w is the distance along the light's axis.
    const float c = 1.0f / std::tan(3.14159265f / 16.0f);
    const Matrix4& proj = m.projection();
    EXPECT_FLOAT_EQ(proj.m[0], c);
    EXPECT_FLOAT_EQ(proj.m[5], c);
    EXPECT_EQ(proj.m[10], 1.0f);
    EXPECT_EQ(proj.m[11], 1.0f);
    EXPECT_EQ(proj.m[15], 0.0f);
    // A camera behind and above the player, as the device kept it from the last frame.
    const Vec3 p = player_->getPosition();
    const Matrix4 view = ShadowManager::lookAt(Vec3(p.x - 150, p.y + 120, p.z - 300), p);
    Platform::GfxMatrix deviceView;
    for (int i = 0; i < 16; ++i) deviceView.m[i / 4][i % 4] = view.m[i];
    for (float sun : {3.14159265f, 2.0f, 4.0f}) {
        // The view the device kept: the pass itself leaves the light's view there, which the main
        // view replaces before the next frame's render.
        recorder().setTransform(Platform::TS_VIEW, deviceView);
        shadows_.sun = sun;
        m.render();
        auto project = [&](const Vec3& world) {
            Vec3 camera;
            Vantrel::transformPoint(world, view, camera);
            float out[4];
            Vantrel::transformVec4(camera, 1.0f, m.textureMatrix(), out);
            return std::make_pair(out[0] / out[3], out[1] / out[3]);
        };
        const auto centre = project(p);
        EXPECT_NEAR(centre.first, 0.5f, 1e-4f) << sun;
        EXPECT_NEAR(centre.second, 0.5f, 1e-4f) << sun;
        // The light's right (its view's first column) maps to u above the middle, its up to v below.
        const Matrix4& lv = m.lightView();
        const auto right = project(Vec3(p.x + 5 * lv.m[0], p.y + 5 * lv.m[4], p.z + 5 * lv.m[8]));
        EXPECT_GT(right.first, 0.5f) << sun;
        EXPECT_NEAR(right.second, 0.5f, 1e-4f) << sun;
        const auto up = project(Vec3(p.x + 5 * lv.m[1], p.y + 5 * lv.m[5], p.z + 5 * lv.m[9]));
        EXPECT_LT(up.second, 0.5f) << sun;
    }
    // The pass draws into the target with the light's view and projection, then puts the old target back.
    recorder().clearCalls();
    m.render();
    const std::vector<std::string> targets = recorder().callsStartingWith("setRenderTarget");
    ASSERT_EQ(targets.size(), 2u);
    EXPECT_NE(targets[0], targets[1]);
    EXPECT_EQ(recorder().callsStartingWith("clear").front(),
              "clear 0 " + std::to_string(Platform::CLEAR_TARGET) + " 0x00FFFFFF 1 0");
}

TEST(ShadowLookAt, LeftHandedAxes) {
    // From above and behind (−z) towards the origin: forward points +z and down, right is +x.
    const Matrix4 v = ShadowManager::lookAt(Vec3(0, 10, -10), Vec3());
    // The engine's square root is a fast approximation: a few parts in a million.
    EXPECT_NEAR(v.m[0], 1.0f, 1e-4f);
    EXPECT_NEAR(v.m[4], 0.0f, 1e-4f);
    EXPECT_NEAR(v.m[8], 0.0f, 1e-4f);
    EXPECT_NEAR(v.m[2], 0.0f, 1e-4f);
    EXPECT_NEAR(v.m[6], -0.70710678f, 1e-4f);
    EXPECT_NEAR(v.m[10], 0.70710678f, 1e-4f);
    Vec3 eye;
    Vantrel::transformPoint(Vec3(0, 10, -10), v, eye);
    EXPECT_NEAR(eye.length(), 0.0f, 1e-3f) << "the eye is the view's origin";
}

}  // namespace
