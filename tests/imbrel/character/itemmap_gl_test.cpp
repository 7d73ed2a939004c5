// Ground items on the OpenGL device in a hidden window, drawn by the engine's frame through a view on
// an injected clock: a glinting item shows its texture except in the first 50 ms of each second, and a
// freshly dropped item shows from the frame after its appear time passes.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "charfixture.h"
#include "imbrel/character/itemmodel.h"
#include "imbrel/screen/gtexturemanager.h"
#include "imbrel/world/skymaterial.h"
#include "platform/gfx/pgfxdevice.h"
#include "platform/pclock.h"
#include "vantrel/render/vcamera.h"
#include "vantrel/render/vrenderstate.h"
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

constexpr int W = 160, H = 120;

class DisplayLink : public EngineDevice {
public:
    int width() const override { return W; }
    int height() const override { return H; }
    bool create(bool fullScreen, SDL_Window* window) override {
        return GDevice::instance().create(fullScreen, window);
    }
    bool release() override { return GDevice::instance().release(); }
    int32_t testCooperativeLevel() override { return GDevice::instance().testCooperativeLevel(); }
    int32_t reset() override { return GDevice::instance().reset(); }
    void clearAll() override { GDevice::instance().clearAll(); }
    bool beginScene() override { return gfxSucceeded(GDevice::instance().getDevice()->beginScene()); }
    void endScene() override { GDevice::instance().getDevice()->endScene(); }
    void present() override { GDevice::instance().present(); }
};

struct Pixel {
    int r, g, b;
};

// A square facing the camera from both sides, so no cull mode hides it.
MkData::Mesh twoSidedSquare() {
    MkData::Mesh m = MkData::squareMesh();
    std::vector<MkData::MeshCorner> back(m.corners.rbegin(), m.corners.rend());
    m.corners.insert(m.corners.end(), back.begin(), back.end());
    return m;
}

class ItemMapDrawn : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(0, SDL_InitSubSystem(SDL_INIT_VIDEO));
        window_ = SDL_CreateWindow("items", 0, 0, W, H, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        ASSERT_NE(nullptr, window_);
        GDevice& g = GDevice::instance();
        g.width_ = W;
        g.height_ = H;
        g.waitForVSync_ = false;
        Application::instance().setDevice(&link_);
        ASSERT_TRUE(link_.create(false, window_));
        // Every texture is plain red.
        GHTexManager::instance().setLoader(
            [](const std::string&, uint32_t, const GHTexLoadOptions&, GfxTexture** out) {
                GfxDevice* d = GDevice::instance().getDevice();
                if (gfxFailed(d->createTexture(4, 4, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, out))) return false;
                GfxLockedRect locked;
                (*out)->lockRect(0, &locked, nullptr, 0);
                for (int y = 0; y < 4; ++y) {
                    auto* row =
                        reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.bits) + y * locked.pitch);
                    for (int x = 0; x < 4; ++x) row[x] = 0xFFFF0000u;
                }
                (*out)->unlockRect(0);
                return true;
            });
        installSceneStateHooks();
        SkyMaterialTable::createRenderStates();
        clock_.now = 1000000;
        clock_.install();

        clearSkeletalResources();
        StaticSkinDataManager::instance().clear();
        files_.set(MkData::staticSkinPath(1234), MkData::writeStaticSkin(1234, twoSidedSquare()));
        ASSERT_EQ(1234, CoreStaticSkinManager::instance().load(MkData::staticSkinPath(1234)));
        GTextureManager::instance().getTexture(7, "red.png", FMT_A8R8G8B8, 0, 0, 0);
        StaticSkinData data;
        data.itemId = 100;
        data.textureId = 7;
        data.staticSkinId = 1234;
        StaticSkinDataManager::instance().add(data);

        scene_ = new GScene;
        map_ = new ItemMap;
        // The actor map walks its item maps itself; in an ordinary scene the map needs a bound the
        // groups above never cull (its own, from no geometries, is empty).
        GBoundingSphere everywhere;
        everywhere.setInfinite();
        map_->setBound(&everywhere, 0);
        scene_->addChild(map_);
        camera_ = new GPerspectiveCamera;
        camera_->setPerspective(0.7853982f, float(W) / H, 1.0f, 100.0f);
        auto* platform = new GViewPlatform(camera_);
        scene_->addChild(platform);
        view_ = new GView;
        view_->setSceneAndPlatform(scene_, platform);
        view_->setClearColor(0, 0, 255, 255);
        Engine::instance().addView(view_);
    }
    void TearDown() override {
        Engine::instance().removeView(view_);
        delete view_;
        delete scene_;
        delete camera_;
        GTextureManager::instance().clear();
        StaticSkinDataManager::instance().clear();
        clearSkeletalResources();
        Platform::setClockForTest(nullptr);
        GHTexManager::instance().setLoader(nullptr);
        link_.release();
        Application::instance().setDevice(nullptr);
        GDevice::instance().width_ = 1024;
        GDevice::instance().height_ = 768;
        if (window_) SDL_DestroyWindow(window_);
    }

    // An item 6 units in front of the camera, `x` to the side.
    ItemModel* drop(float x, int32_t glint, uint32_t appearTime) {
        auto* model = new ItemModel(100);
        model->setPosition(Vec3(x, 0, -6));
        model->updateTransform();
        model->getSkin()->setGlint(glint);
        model->setAppearTime(appearTime);
        map_->addModel(model);
        return model;
    }
    // The frame drawn at `ms`, read back.
    std::vector<uint32_t> frameAt(uint32_t ms) {
        clock_.now = ms;
        Engine::instance().frame();
        GfxDevice* d = GDevice::instance().getDevice();
        GfxSurface* s = nullptr;
        EXPECT_EQ(GFX_OK, d->createImageSurface(W, H, FMT_A8R8G8B8, &s));
        EXPECT_EQ(GFX_OK, d->getFrontBuffer(s));
        GfxLockedRect locked;
        s->lockRect(&locked, nullptr, LOCK_READONLY);
        std::vector<uint32_t> out(size_t(W) * H);
        for (int y = 0; y < H; ++y)
            std::memcpy(&out[size_t(y) * W], static_cast<uint8_t*>(locked.bits) + y * locked.pitch, W * 4);
        s->unlockRect();
        s->release();
        return out;
    }
    // The pixel where a point 6 units ahead and `x` to the side lands.
    static Pixel at(const std::vector<uint32_t>& img, float x) {
        int px = int((x / 6.0f / (0.41421357f * float(W) / H) + 1) / 2 * W);
        uint32_t c = img[size_t(H / 2) * W + px];
        return {int((c >> 16) & 0xFF), int((c >> 8) & 0xFF), int(c & 0xFF)};
    }
    static bool isBackground(Pixel p) { return p.r == 0 && p.g == 0 && p.b == 255; }
    static bool isTextured(Pixel p) { return p.r > p.g + 30 && p.b < p.r; }
    static bool isUntextured(Pixel p) {
        return !isBackground(p) && std::abs(p.r - p.g) < 16 && std::abs(p.g - p.b) < 16;
    }

    SDL_Window* window_ = nullptr;
    DisplayLink link_;
    FakeClock clock_;
    chartest::ResourceFiles files_;
    GScene* scene_ = nullptr;
    ItemMap* map_ = nullptr;
    GPerspectiveCamera* camera_ = nullptr;
    GView* view_ = nullptr;
};

TEST_F(ItemMapDrawn, GroundItemGlintsAndDroppedItemAppearsAfterItsTime) {
    drop(-1.5f, 0, 0);
    std::vector<uint32_t> img = frameAt(1000060);
    Pixel p = at(img, -1.5f);
    EXPECT_TRUE(isTextured(p)) << p.r << "," << p.g << "," << p.b;
    img = frameAt(1000010);
    p = at(img, -1.5f);
    EXPECT_TRUE(isUntextured(p)) << p.r << "," << p.g << "," << p.b;
    img = frameAt(1001060);
    EXPECT_TRUE(isTextured(at(img, -1.5f)));

    uint32_t appear = 1001060 + 1000;
    drop(1.5f, -1, appear);
    struct Frame {
        uint32_t ms;
        bool shown;
    } frames[] = {
        {1001060, false}, {appear, false}, {appear + 1, false}, {appear + 1, true}, {appear + 40, true}};
    for (const Frame& f : frames) {
        SCOPED_TRACE(f.ms);
        p = at(frameAt(f.ms), 1.5f);
        if (f.shown) {
            EXPECT_TRUE(isTextured(p)) << p.r << "," << p.g << "," << p.b;
        } else {
            EXPECT_TRUE(isBackground(p)) << p.r << "," << p.g << "," << p.b;
        }
    }
}

}  // namespace
