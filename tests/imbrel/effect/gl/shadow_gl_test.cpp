// The shadow texture on the OpenGL device: an actor standing 50 units from the player along z is
// drawn from the noon light into the target, which is read back texel by texel. Its grey lies where
// the texture matrix maps its centre and the texel mirrored across the middle row stays white, so
// the terrain's projection of the texture is neither flipped nor mirrored.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "../../../support/engineglwindow.h"
#include "../../../support/testneeds.h"
#include "../effectfixture.h"
#include "imbrel/character/actor.h"
#include "imbrel/effect/shadowmanager.h"
#include "tools/mkdata/imagewriter.h"

namespace {

// Draws each caster as an upright square facing z, 20 wide and 30 high, standing on its position.
class QuadShadowScene : public ShadowScene {
public:
    Actor* localPlayer() override { return player; }
    std::vector<Actor*> actors() override { return others; }
    bool shows(Actor&) override { return true; }
    void drawForShadow(Actor& a) override {
        if (&a == player) return;
        const Vantrel::Vec3& p = a.getPosition();
        const float quad[4][3] = {
            {p.x - 10, p.y, p.z}, {p.x + 10, p.y, p.z}, {p.x + 10, p.y + 30, p.z}, {p.x - 10, p.y + 30, p.z}};
        gl->setVertexShader(Platform::FVF_XYZ);
        gl->drawPrimitiveUP(Platform::PT_TRIANGLEFAN, 2, quad, 12);
    }
    float nightFactor() override { return 0.0f; }
    float sunAngle() override { return 3.14159265f; }
    int shadowOption() override { return 1; }
    Platform::GfxDevice* device() override { return gl; }

    Actor* player = nullptr;
    std::vector<Actor*> others;
    Platform::GfxDevice* gl = nullptr;
};

class ShadowDrawnTest : public ::testing::Test {
protected:
    void SetUp() override {
        ZERATH_NEED_WINDOW(window_.open("shadows", 64, 64));
        scene_.gl = Vantrel::GDevice::instance().getDevice();
        ShadowScene::install(&scene_);

        folder_ = ::testing::TempDir() + "shadow_gl_" + std::to_string(::getpid());
        const std::vector<uint8_t> blob = MkData::ddsArgb(8, 8, MkData::flatPaint(0x80000000u));
        std::string error;
        ASSERT_TRUE(VfsTool::writeArchive(
            folder_, {{ShadowManager::BLOB_TEXTURE_PATH, std::string(blob.begin(), blob.end())}}, &error))
            << error;
        ASSERT_TRUE(Vantrel::CVFSManager::instance().open(folder_));
    }
    void TearDown() override {
        ShadowManager::instance().release();
        ShadowScene::install(nullptr);
        Vantrel::CVFSManager::instance().close();
        window_.close();
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
    // The target's texels at two places, read back through a memory surface.
    std::vector<uint32_t> texels(const std::vector<std::pair<int, int>>& at) {
        using namespace Platform;
        ShadowManager& m = ShadowManager::instance();
        GfxSurface* copy = nullptr;
        EXPECT_EQ(scene_.gl->createImageSurface(uint32_t(at.size()), 1, FMT_A8R8G8B8, &copy), GFX_OK);
        std::vector<uint32_t> out(at.size(), 0);
        if (!copy) return out;
        for (size_t i = 0; i < at.size(); ++i) {
            const GfxRect r{at[i].first, at[i].second, at[i].first + 1, at[i].second + 1};
            const GfxPoint to{int32_t(i), 0};
            EXPECT_EQ(scene_.gl->copyRects(m.shadowSurface(), &r, 1, copy, &to), GFX_OK);
        }
        GfxLockedRect locked;
        if (gfxSucceeded(copy->lockRect(&locked, nullptr, LOCK_READONLY))) {
            for (size_t i = 0; i < at.size(); ++i)
                out[i] = static_cast<const uint32_t*>(locked.bits)[i] & 0xFFFFFF;
            copy->unlockRect();
        }
        copy->release();
        return out;
    }

    enginegl::Window window_;
    QuadShadowScene scene_;
    std::string folder_;
};

bool greyNear(uint32_t c, uint32_t level) {
    for (int shift : {0, 8, 16})
        if (std::abs(static_cast<int>((c >> shift) & 0xFF) - static_cast<int>(level)) > 3) return false;
    return true;
}

TEST_F(ShadowDrawnTest, CasterLandsWhereTheTextureMatrixMapsIt) {
    Actor player, caster;
    caster.position().set(0, 0, 50);
    scene_.player = &player;
    scene_.others = {&caster};
    ShadowManager& m = ShadowManager::instance();
    m.init();
    ASSERT_EQ(m.mode(), 1);
    ASSERT_NE(m.shadowSurface(), nullptr);
    // The camera's view is the identity: camera space is world space.
    scene_.gl->setTransform(Platform::TS_VIEW, Platform::GfxMatrix::identity());
    m.render();
    EXPECT_FALSE(caster.drawsBlob());

    float mapped[4];
    Vantrel::transformVec4(Vantrel::Vec3(0, 15, 50), 1.0f, m.textureMatrix(), mapped);
    const float u = mapped[0] / mapped[3], v = mapped[1] / mapped[3];
    const int size = static_cast<int>(m.targetSize());
    const int x = static_cast<int>(u * size), y = static_cast<int>(v * size);
    const int mirrored = size - 1 - y;
    ASSERT_GT(std::abs(y - mirrored), 40) << "the caster must lie clear of the middle row";
    const std::vector<uint32_t> seen = texels({{x, y}, {x, mirrored}, {2, 2}});
    EXPECT_TRUE(greyNear(seen[0], 0x80)) << std::hex << seen[0] << " at " << std::dec << x << "," << y;
    EXPECT_TRUE(greyNear(seen[1], 0xFF)) << std::hex << seen[1] << " at " << std::dec << x << "," << mirrored;
    EXPECT_TRUE(greyNear(seen[2], 0xFF)) << "the corner stays as cleared";
}

}  // namespace
