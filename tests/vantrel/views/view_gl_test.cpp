// The whole path on the OpenGL device in a hidden window, driven by the engine's frame: a few
// thousand textured boxes, known boxes at known places, an emitter and two particle buffers, drawn
// through a view and saved to a PNG; pixels checked at the projected centres, the clear colour in a
// corner, and sprite and quad diameters against their formulas.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "../../support/enginegl.h"
#include "../../support/testneeds.h"
#include "platform/gfx/pgfxmemory.h"
#include "scene_builders.h"
#include "vantrel/render/vcamera.h"
#include "vantrel/render/vparticle.h"
#include "vantrel/render/vtexture.h"
#include "vantrel/render/vview.h"
#include "vantrel/runtime/vapplication.h"
#include "vantrel/runtime/vengine.h"
#include "vantrel/runtime/vgdevice.h"
#include "vantrel/scene/vscene.h"
#include "vantrel/scene/vviewplatform.h"

using namespace Vantrel;
using namespace Platform;

namespace {

constexpr int W = 320, H = 240;
constexpr float FOVY = 0.7853982f;

struct Pixel {
    int r, g, b;
};

// Pixel of a camera-space point under the view's perspective.
void project(const Vec3& p, int* x, int* y) {
    float t = std::tan(FOVY / 2);
    float nx = p.x / (-p.z) / (t * float(W) / H);
    float ny = p.y / (-p.z) / t;
    *x = int((nx + 1) / 2 * W);
    *y = int((1 - ny) / 2 * H);
}

class DrawnView : public ::testing::Test {
protected:
    void SetUp() override {
        ZERATH_NEED_WINDOW(window_.open("views", W, H));
        // Every texture is a flat mid grey: modulated twice it gives back the vertex colour.
        enginegl::loadFlatTextures(0xFF808080u);
        installSceneStateHooks();
    }
    void TearDown() override {
        Engine::instance().removeView(view_);
        delete view_;
        delete scene_;
        delete camera_;  // the platform, gone with the scene, only held it
        GParticleBuffer::releaseSharedBuffers();
        grey_.unload();
        GHTexManager::instance().setLoader(nullptr);
        window_.close();
    }

    std::vector<uint32_t> frontBuffer() { return enginegl::frontPicture(W, H); }
    static Pixel at(const std::vector<uint32_t>& img, int x, int y) {
        uint32_t c = img[size_t(y) * W + x];
        return {int((c >> 16) & 0xFF), int((c >> 8) & 0xFF), int(c & 0xFF)};
    }
    // Length of the run of pixels like `want` on row y through x.
    static int runAcross(const std::vector<uint32_t>& img, int x, int y, Pixel want) {
        auto like = [&](int px) {
            Pixel p = at(img, px, y);
            return std::abs(p.r - want.r) < 24 && std::abs(p.g - want.g) < 24 && std::abs(p.b - want.b) < 24;
        };
        if (!like(x)) return 0;
        int left = x, right = x;
        while (left > 0 && like(left - 1)) --left;
        while (right < W - 1 && like(right + 1)) ++right;
        return right - left + 1;
    }

    enginegl::Window window_;
    GHTex grey_{"grey", FMT_A8R8G8B8, 0};
    GView* view_ = nullptr;
    GScene* scene_ = nullptr;
    GPerspectiveCamera* camera_ = nullptr;
};

struct ParticleDrawing {
    GParticleBuffer* sprites;
    GParticleBuffer* quads;
    GParticleVertex spriteRecord[1];
    GParticleVertex quadRecord[1];
    ParticleEmitter* emitter;
};

void drawParticles(void* user) {
    auto* p = static_cast<ParticleDrawing*>(user);
    GfxDevice* d = GDevice::instance().getDevice();
    d->setTransform(TS_WORLD, GfxMatrix::identity());
    p->sprites->drawLock();
    p->sprites->addColored(p->spriteRecord, 1);
    p->sprites->drawUnlock();
    p->sprites->draw();
    p->quads->drawLock();
    p->quads->addColored(p->quadRecord, 1);
    p->quads->drawUnlock();
    p->quads->draw();
    p->emitter->draw();
}

TEST_F(DrawnView, BoxesParticlesAndClearColourThroughTheEngineFrame) {
    scene_ = new GScene;
    GHTex& grey = grey_;
    auto* texture = new GTexture(&grey);
    // The crowd: 60 x 50 small grey boxes far away.
    for (int i = 0; i < 60; ++i) {
        for (int j = 0; j < 50; ++j) {
            viewstest::BoxGeometry* box;
            scene_->addChild(
                viewstest::boxGeode("crowd", {-20 + i * 0.68f, -5 + j * 0.2f, -80}, 0.25f, &box));
            box->colour = 0xFF808080u;
            box->addState(0, {texture});
        }
    }
    struct Known {
        Vec3 centre;
        uint32_t colour;
        Pixel expect;
    } known[] = {
        {{-3, 0, -10}, 0xFFC00000u, {192, 0, 0}},
        {{3, 0, -10}, 0xFF0000C0u, {0, 0, 192}},
        {{0, 1.5f, -14}, 0xFFC0C000u, {192, 192, 0}},
    };
    for (const Known& k : known) {
        viewstest::BoxGeometry* box;
        GTransform* t = viewstest::translation(k.centre.x, k.centre.y, k.centre.z);
        t->addChild(viewstest::boxGeode("known", {0, 0, 0}, 1, &box));
        box->colour = k.colour;
        box->addState(0, {texture});
        scene_->addChild(t);
    }
    camera_ = new GPerspectiveCamera;
    camera_->setPerspective(FOVY, float(W) / H, 1.0f, 200.0f);
    auto* platform = new GViewPlatform(camera_);
    scene_->addChild(platform);

    // Particles: a sprite and a forced quad from records of the same kind, and an emitter.
    ParticleDrawing parts;
    parts.sprites = new GParticleBuffer(parts.spriteRecord, 1, 32, 1, &grey, 100.0f, false);
    parts.quads = new GParticleBuffer(parts.quadRecord, 1, 64, 1, &grey, 100.0f, true);
    ASSERT_FALSE(parts.sprites->isQuadMode());
    ASSERT_TRUE(parts.quads->isQuadMode());
    parts.spriteRecord[0] = {{-1.5f, -2, -10}, 8, 0xFFFF00FFu};
    parts.quadRecord[0] = {{1.5f, -2, -10}, 40, 0xFF00FFFFu};
    uint8_t bytes[52] = {};
    bytes[4] = 100;    // lifetime
    bytes[6] = 4;      // start size
    bytes[8] = 0xFF;   // blue
    bytes[10] = 0xFF;  // red
    bytes[11] = 0xFF;
    ParticleDescription d;
    ASSERT_TRUE(ParticleDescription::read(bytes, sizeof bytes, &d));
    Vec3 emitterAt(0, -3.5f, -10);
    parts.emitter = new ParticleEmitter(&grey, 32, 1, 0, 1, &d, &emitterAt);
    parts.emitter->update();

    view_ = new GView;
    view_->setSceneAndPlatform(scene_, platform);
    view_->setCallback(GView::ON_DRAW_AFTER, &drawParticles, &parts);
    Engine::instance().addView(view_);
    Engine::instance().frame();
    Engine::instance().frame();
    // Every box was in view: the crowd under the root transform, each known box under its own.
    auto* groups = dynamic_cast<GSeperatedPipeline*>(view_->getCull()->cullPipeline().inner());
    ASSERT_NE(nullptr, groups);
    ASSERT_EQ(4, groups->groupCount());
    EXPECT_EQ(3000, groups->group(0)->count());
    for (int i = 1; i < 4; ++i) EXPECT_EQ(1, groups->group(i)->count());
    std::vector<uint32_t> img = frontBuffer();
    std::string path = ::testing::TempDir() + "views_scene.png";
    EXPECT_TRUE(enginegl::writePng(path, img, W, H));
    std::printf("scene saved to %s\n", path.c_str());

    for (const Known& k : known) {
        int x, y;
        project(k.centre, &x, &y);
        Pixel p = at(img, x, y);
        EXPECT_NEAR(k.expect.r, p.r, 4) << x << "," << y;
        EXPECT_NEAR(k.expect.g, p.g, 4) << x << "," << y;
        EXPECT_NEAR(k.expect.b, p.b, 4) << x << "," << y;
    }
    // A crowd box is about two pixels wide: grey somewhere around its projected centre.
    int cx, cy;
    project({-20 + 30 * 0.68f, -5 + 10 * 0.2f, -80}, &cx, &cy);
    bool crowdSeen = false;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            Pixel p = at(img, cx + dx, cy + dy);
            crowdSeen = crowdSeen ||
                        (std::abs(p.r - 128) < 24 && std::abs(p.g - 128) < 24 && std::abs(p.b - 128) < 24);
        }
    EXPECT_TRUE(crowdSeen) << cx << "," << cy;
    Pixel corner = at(img, 2, 2);
    EXPECT_EQ(0, corner.r);
    EXPECT_EQ(255, corner.g);
    EXPECT_EQ(0, corner.b);

    // Sprite: viewport height x size / (sqrt(C) x eye distance).
    int sx, sy;
    project(parts.spriteRecord[0].position, &sx, &sy);
    float spriteDistance = parts.spriteRecord[0].position.length();
    float spriteDiameter = H * 8.0f / (10.0f * spriteDistance);
    EXPECT_NEAR(spriteDiameter, runAcross(img, sx, sy, {255, 0, 255}), 2.0f);
    // Quad: corners of half the buffer's size (1 / sqrt(C)) scaled by half the record's size.
    int qx, qy;
    project(parts.quadRecord[0].position, &qx, &qy);
    float quadWorld = 0.1f * 40.0f / 2.0f;
    float quadDiameter = quadWorld / (2 * 10.0f * std::tan(FOVY / 2)) * H;
    EXPECT_NEAR(quadDiameter, runAcross(img, qx, qy, {0, 255, 255}), 2.0f);
    // The emitter's one living particle, drawn as a sprite of size 4.
    int ex, ey;
    project(emitterAt, &ex, &ey);
    float emitterDiameter = H * 4.0f / (10.0f * emitterAt.length());
    EXPECT_NEAR(emitterDiameter, runAcross(img, ex, ey, {255, 0, 255}), 2.0f);

    // A device reset keeps the shared particle buffers: the next frame draws the same particles.
    ASSERT_TRUE(gfxSucceeded(GDevice::instance().reset()));
    Engine::instance().frame();
    std::vector<uint32_t> again = frontBuffer();
    EXPECT_EQ(runAcross(img, sx, sy, {255, 0, 255}), runAcross(again, sx, sy, {255, 0, 255}));
    EXPECT_EQ(runAcross(img, qx, qy, {0, 255, 255}), runAcross(again, qx, qy, {0, 255, 255}));

    parts.emitter->release();
    delete parts.emitter;
    delete parts.sprites;
    delete parts.quads;
}

}  // namespace
