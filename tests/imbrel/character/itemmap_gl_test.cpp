// Ground items on the OpenGL device in a hidden window, drawn by the engine's frame through a view on
// an injected clock: a glinting item shows its texture except in the first 50 ms of each second, and a
// freshly dropped item shows from the frame after its appear time passes.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "../../support/testneeds.h"
#include "charfixture.h"
#include "drawnframe.h"
#include "imbrel/character/gtexturemanager.h"
#include "imbrel/character/itemmodel.h"
#include "platform/gfx/pgfxdevice.h"

using namespace Vantrel;
using namespace Platform;

namespace {

constexpr int W = 160, H = 120;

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

class ItemMapDrawn : public chartest::DrawnFrameTest {
protected:
    void SetUp() override {
        // Every texture is plain red.
        ZERATH_NEED_WINDOW(openFrame("items", W, H, 1000000, 0xFFFF0000u));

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

        // The actor map walks its item maps itself; here the scene holds the map (and deletes it).
        map_ = new ItemMap;
        showInView(map_);
    }
    void TearDown() override {
        closeView();
        GTextureManager::instance().clear();
        StaticSkinDataManager::instance().clear();
        clearSkeletalResources();
        closeFrame();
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

    chartest::ResourceFiles files_;
    ItemMap* map_ = nullptr;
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
