// The sky pass on the OpenGL device in a hidden window, over generated sky data with solid-colour
// pictures: the star dome at midnight (stars at full brightness, added with add-smooth), the sun at
// noon (added), the cloud layers (keyed-black texels show the sky, white ones the vertex colour), the
// lens flare's spots, and a lit, fogged ground under the dome at three times of day. Every expected colour is
// computed here from the tables and the fixed function formulas. Each frame is also saved as a PNG in the
// test's temporary folder. It lives in a folder of its own, outside the ThreadSanitizer pass: the GL driver's
// threads are not instrumented and report races of their own.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "../../../support/enginegl.h"
#include "../../../support/testneeds.h"
#include "imbrel/data/recordbytes.h"
#include "imbrel/world/fog.h"
#include "imbrel/world/gameclock.h"
#include "imbrel/world/lensflare.h"
#include "imbrel/world/lightmap.h"
#include "imbrel/world/maptables.h"
#include "imbrel/world/sky.h"
#include "imbrel/world/skyframe.h"
#include "imbrel/world/skymaterial.h"
#include "imbrel/world/skypass.h"
#include "tools/mkdata/skywriter.h"
#include "tools/vfs/vfs_lib.h"
#include "vantrel/io/vvfs.h"
#include "vantrel/render/vparticle.h"
#include "vantrel/render/vtexture.h"
#include "vantrel/runtime/vgdevice.h"

namespace {

constexpr int SKY_GL_SIZE = 96;

struct SkyRgb {
    int r, g, b;
};
std::ostream& operator<<(std::ostream& o, const SkyRgb& c) {
    return o << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}
SkyRgb rgbOf(uint32_t c) {
    return {int((c >> 16) & 0xFF), int((c >> 8) & 0xFF), int(c & 0xFF)};
}
::testing::AssertionResult skyNear(const SkyRgb& got, const SkyRgb& want, int tol = 3) {
    if (std::abs(got.r - want.r) <= tol && std::abs(got.g - want.g) <= tol && std::abs(got.b - want.b) <= tol)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << got << ", want " << want;
}

// The dome's colours: rings 0 to 2 (zenith to 60 degrees) one colour, ring 3 (the horizon) another;
// both change with the slot.
uint32_t zenithColour(int slot) {
    return (uint32_t(30 + slot) << 16) | (60u << 8) | 90u;
}
uint32_t horizonColour(int slot) {
    return (150u << 16) | (uint32_t(100 + slot) << 8) | 50u;
}
uint32_t domeColour(int slot, int k) {
    return k / 12 <= 2 ? zenithColour(slot) : horizonColour(slot);
}
constexpr uint32_t STAR_TEXEL = 0xFF285078u;   // (40, 80, 120)
constexpr uint32_t SUN_TEXEL = 0x80643214u;    // (100, 50, 20), alpha 128
constexpr uint32_t CLOUD1_COLOUR = 0xC82828u;  // (200, 40, 40)
constexpr uint32_t CLOUD2_COLOUR = 0x28C828u;  // (40, 200, 40)

// One channel of add-smooth: a + b - a b, on 0..1.
int addSmooth(int a, int b) {
    double x = a / 255.0, y = b / 255.0;
    return int(std::lround((x + y - x * y) * 255.0));
}
SkyRgb addSmooth(uint32_t a, uint32_t b) {
    SkyRgb x = rgbOf(a), y = rgbOf(b);
    return {addSmooth(x.r, y.r), addSmooth(x.g, y.g), addSmooth(x.b, y.b)};
}

std::vector<uint8_t> solidDds(uint32_t argb) {
    return MkData::encodeDds(4, 4, [argb](int, int) { return argb; });
}

// Row-vector view matrix of a camera at the origin looking along `f`.
Platform::GfxMatrix lookAlong(Vantrel::Vec3 f) {
    float n = std::sqrt(f.x * f.x + f.y * f.y + f.z * f.z);
    f = Vantrel::Vec3(f.x / n, f.y / n, f.z / n);
    Vantrel::Vec3 up0 = std::fabs(f.y) > 0.99f ? Vantrel::Vec3(0, 0, 1) : Vantrel::Vec3(0, 1, 0);
    Vantrel::Vec3 r(f.y * up0.z - f.z * up0.y, f.z * up0.x - f.x * up0.z, f.x * up0.y - f.y * up0.x);
    float rn = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z);
    r = Vantrel::Vec3(r.x / rn, r.y / rn, r.z / rn);
    Vantrel::Vec3 u(r.y * f.z - r.z * f.y, r.z * f.x - r.x * f.z, r.x * f.y - r.y * f.x);
    Platform::GfxMatrix m{};
    const float axes[3][3] = {{r.x, u.x, -f.x}, {r.y, u.y, -f.y}, {r.z, u.z, -f.z}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m.m[i][j] = axes[i][j];
    m.m[3][3] = 1.0f;
    return m;
}

// 90 degrees across, near 1, far 20000; the camera looks along -z.
Platform::GfxMatrix skyProjection() {
    const float n = 1.0f, f = 20000.0f, d = n - f;
    Platform::GfxMatrix m{};
    m.m[0][0] = 1.0f;
    m.m[1][1] = 1.0f;
    m.m[2][2] = f / d;
    m.m[2][3] = -1.0f;
    m.m[3][2] = n * f / d;
    return m;
}

// The sky over a lit, fogged ground at 00:00, 06:00 and 12:00 of map 4: a flat grid 100 units under
// the eye, looked at along -z. The probes: just above the horizon (the dome's horizon colour), the
// ground 200 units ahead (lit by the sun light and the scene ambient, nearer than the fog start) and
// the ground 1200 units ahead (past the fog end: the fog colour). The expected colours come from the
// light, material and fog tables with the fixed-function lighting and linear range fog formulas.
float groundSunDiffuse(int slot, int channel) {
    return 0.2f + 0.01f * static_cast<float>(slot) + 0.1f * static_cast<float>(channel);
}
constexpr float GROUND_SUN_AMBIENT = 0.1f;
uint32_t groundAmbient(int slot) {
    return 0xFF000000u | (uint32_t(20 + slot) << 16) | (30u << 8) | 40u;
}
uint32_t groundFogColour(int slot, int) {
    return (uint32_t(100 + slot) << 16) | (80u << 8) | uint32_t(60 + 2 * slot);
}
constexpr float GROUND_MATERIAL_AMBIENT = 0.5f, GROUND_MATERIAL_DIFFUSE = 0.8f;
// Rings 2 to 5 share the horizon colour, so everything below 30 degrees of elevation shows it.
uint32_t groundDomeColour(int slot, int k) {
    return k / 12 <= 1 ? zenithColour(slot) : horizonColour(slot);
}

void addGroundMap(std::vector<VfsTool::Item>& items) {
    std::vector<uint8_t> lights(5280, 0), materials(9792, 0);
    for (int s = 0; s < 48; ++s) {
        for (int c = 0; c < 3; ++c) {
            RecordBytes::putF32(lights.data(), 48 * s + 4 * c, GROUND_SUN_AMBIENT);
            RecordBytes::putF32(lights.data(), 48 * s + 16 + 4 * c, groundSunDiffuse(s, c));
        }
        RecordBytes::putU32(lights.data(), 5088 + 4 * s, groundAmbient(s));
        for (int m = 0; m < 3; ++m)
            for (int c = 0; c < 3; ++c) {
                RecordBytes::putF32(materials.data(), 204 * s + 68 * m + 4 * c, GROUND_MATERIAL_AMBIENT);
                RecordBytes::putF32(materials.data(), 204 * s + 68 * m + 16 + 4 * c, GROUND_MATERIAL_DIFFUSE);
            }
    }
    // Map 5 is map 4 with its first cloud layer's picture white, so that the clouds show.
    for (int map : {4, 5}) {
        const std::string m = std::to_string(map);
        items.push_back({"data/sky/map/light" + m + ".bin", std::string(lights.begin(), lights.end())});
        items.push_back({"data/sky/map/light_map" + m + ".txt", MkData::lightMapText({})});
        items.push_back(
            {"data/sky/map/material" + m + ".bin", std::string(materials.begin(), materials.end())});
        items.push_back({"data/sky/map/stardome" + m + ".txt", MkData::starDomeText(groundDomeColour)});
        items.push_back({"data/sky/map/clouddome" + m + ".txt",
                         MkData::cloudDomeText([](int, int) { return CLOUD1_COLOUR; },
                                               [](int, int) { return CLOUD2_COLOUR; })});
        items.push_back(
            {"data/sky/map/cloudpattern" + m + "_48.txt",
             MkData::cloudPatternText(std::vector<int>(10, 1), std::vector<int>(10, map == 5 ? 0 : 1),
                                      std::vector<int>(20, 1))});
        items.push_back({"data/sky/map/fog" + m + ".txt", MkData::fogText("0.5", "0.9", 1, groundFogColour)});
    }
}

// A flat grid at height -100 in front of the eye: x -3000 to 3000, z 0 to -3000, cells of 100.
std::vector<float> groundGrid() {
    std::vector<float> v;
    auto corner = [&v](float x, float z) {
        for (float f : {x, -100.0f, z, 0.0f, 1.0f, 0.0f}) v.push_back(f);
    };
    for (int i = -30; i < 30; ++i) {
        for (int j = 0; j < 30; ++j) {
            float x0 = 100.0f * i, x1 = x0 + 100.0f, z0 = -100.0f * j, z1 = z0 - 100.0f;
            corner(x0, z0);
            corner(x0, z1);
            corner(x1, z1);
            corner(x0, z0);
            corner(x1, z1);
            corner(x1, z0);
        }
    }
    return v;
}

// Maps 1 to 3 share their dome, fog and colour files and differ in their cloud pictures: map 1 both
// layers keyed black, map 2 layer 1 white, map 3 layer 2 white.
class SkyPictureTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = (std::filesystem::temp_directory_path() / "sky_gl_archive").string();
        std::filesystem::create_directories(folder_);
        std::vector<VfsTool::Item> items;
        auto text = [&items](const std::string& name, const std::string& t) { items.push_back({name, t}); };
        auto bytes = [&items](const std::string& name, const std::vector<uint8_t>& b) {
            items.push_back({name, std::string(b.begin(), b.end())});
        };
        for (int map = 1; map <= 3; ++map) {
            std::string m = std::to_string(map);
            text("data/sky/map/stardome" + m + ".txt", MkData::starDomeText(domeColour));
            text("data/sky/map/clouddome" + m + ".txt",
                 MkData::cloudDomeText([](int, int) { return CLOUD1_COLOUR; },
                                       [](int, int) { return CLOUD2_COLOUR; }));
            text("data/sky/map/fog" + m + ".txt", MkData::fogText("0.5", "0.9", 0, domeColour));
            text("data/sky/map/cloudpattern" + m + "_48.txt",
                 MkData::cloudPatternText(std::vector<int>(10, 1), std::vector<int>(10, map == 2 ? 0 : 1),
                                          std::vector<int>(20, map == 3 ? 0 : 1)));
        }
        bytes("data/sky/texture/cloud0.dds", solidDds(0xFFFFFFFFu));
        bytes("data/sky/texture/cloud1.dds", solidDds(0xFF000000u));
        bytes("data/sky/texture/star.dds", solidDds(STAR_TEXEL));
        bytes("data/sky/texture/sun.dds", solidDds(SUN_TEXEL));
        // The moon stands at the zenith at midnight: fully transparent, so the zenith shows the dome.
        for (int phase = 0; phase < 15; ++phase)
            bytes("data/sky/texture/moon" + std::to_string(phase) + ".dds", solidDds(0x00FFFFFFu));
        bytes("data/sky/texture/lensflare1.dds", solidDds(0xFFFFFFFFu));
        text("data/sky/lensflare.txt", MkData::lensFlareText({{1, 0.05f, 1.0f, 255, 0, 0, 255},
                                                              {1, 0.05f, 0.0f, 0, 255, 0, 255},
                                                              {1, 0.05f, -1.0f, 0, 0, 255, 255}},
                                                             1, "400"));
        addGroundMap(items);
        std::string error;
        ASSERT_TRUE(VfsTool::writeArchive(folder_, items, &error)) << error;
    }

    void SetUp() override {
        ASSERT_TRUE(Vantrel::CVFSManager::instance().open(folder_));
        ZERATH_NEED_WINDOW((window_ = SDL_CreateWindow("sky", 0, 0, SKY_GL_SIZE, SKY_GL_SIZE,
                                                       SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN)) != nullptr);
        Vantrel::GDevice& g = Vantrel::GDevice::instance();
        g.waitForVSync_ = false;
        ASSERT_TRUE(g.create(false, window_));
        device_ = g.getDevice();
        Vantrel::GHTexManager::instance().resetForTest();
        gameClock.lastElapsed_ = 0;  // the sun's quads keep their size
    }
    void TearDown() override {
        Vantrel::GHTexManager::instance().resetForTest();
        Vantrel::GParticleBuffer::releaseSharedBuffers();
        Vantrel::GDevice::instance().release();
        if (window_) SDL_DestroyWindow(window_);
        gameClock.set(0, 0, 16);
    }

    // Draws one frame looking along `forward` and returns it (rows top down).
    std::vector<uint32_t> frame(const std::string& name, const Vantrel::Vec3& forward,
                                const std::function<void()>& draw) {
        device_->clear(0, nullptr, Platform::CLEAR_TARGET | Platform::CLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
        device_->beginScene();
        Platform::GfxMatrix view = lookAlong(forward);
        device_->setTransform(Platform::TS_VIEW, view);
        // The camera's turn, as the engine's view hands it to the particle quads.
        Platform::GfxMatrix turn = Platform::GfxMatrix::identity();
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) turn.m[i][j] = view.m[j][i];
        Vantrel::GDevice::instance().cameraRotation_ = turn;
        device_->setTransform(Platform::TS_PROJECTION, skyProjection());
        draw();
        device_->endScene();
        device_->present();
        std::vector<uint32_t> out = enginegl::frontPicture(device_, SKY_GL_SIZE, SKY_GL_SIZE);
        EXPECT_TRUE(
            enginegl::writePng(::testing::TempDir() + "sky_" + name + ".png", out, SKY_GL_SIZE, SKY_GL_SIZE));
        return out;
    }
    // The ground lit by the sky's sun light and scene ambient, with the terrain day material and the
    // fog the sky set; texture stages show the lit colour alone.
    void drawGround(const std::vector<float>& grid) {
        device_->setTransform(Platform::TS_WORLD, Platform::GfxMatrix::identity());
        device_->setRenderState(Platform::RS_LIGHTING, 1);
        device_->setRenderState(Platform::RS_FOGENABLE, 1);
        device_->setRenderState(Platform::RS_ZENABLE, 1);
        device_->setRenderState(Platform::RS_ZWRITEENABLE, 1);
        device_->setRenderState(Platform::RS_ALPHABLENDENABLE, 0);
        device_->setRenderState(Platform::RS_CULLMODE, Platform::CULL_NONE);
        const Vantrel::GRSMaterial* m = SkyMaterialTable::dayMaterial(SkyMaterialTable::TERRAIN);
        auto colour = [](const Vantrel::GColor& g) { return Platform::GfxColorValue{g.r, g.g, g.b, g.a}; };
        device_->setMaterial({colour(m->diffuse_), colour(m->ambient_), colour(m->specular_),
                              colour(m->emissive_), m->power_});
        LightMapManager::instance().sun()->applyLight(0);
        device_->lightEnable(0, true);
        for (uint32_t i = 1; i < 8; ++i) device_->lightEnable(i, false);
        device_->setTexture(0, nullptr);
        device_->setTextureStageState(0, Platform::TSS_COLOROP, Platform::TOP_SELECTARG1);
        device_->setTextureStageState(0, Platform::TSS_COLORARG1, Platform::TA_DIFFUSE);
        device_->setTextureStageState(0, Platform::TSS_ALPHAOP, Platform::TOP_DISABLE);
        device_->setTextureStageState(1, Platform::TSS_COLOROP, Platform::TOP_DISABLE);
        device_->setVertexShader(Platform::FVF_XYZ | Platform::FVF_NORMAL);
        device_->drawPrimitiveUP(Platform::PT_TRIANGLELIST, static_cast<uint32_t>(grid.size() / 18),
                                 grid.data(), 24);
    }
    static SkyRgb at(const std::vector<uint32_t>& picture, int x, int y) {
        return rgbOf(picture[size_t(y) * SKY_GL_SIZE + x]);
    }

    static std::string folder_;
    SDL_Window* window_ = nullptr;
    Platform::GfxDevice* device_ = nullptr;
};

std::string SkyPictureTest::folder_;

TEST_F(SkyPictureTest, StarsAtMidnightAndTheSunAtNoon) {
    Sun sun;
    Sky sky(sun);
    setCurrentMapNumber(1);
    ASSERT_TRUE(gameClock.set(0, 0, 48));
    ASSERT_TRUE(sky.load());
    sky.stars().setBrightness(255);
    const int c = SKY_GL_SIZE / 2;
    auto up = frame("midnight_zenith", Vantrel::Vec3(0, 1, 0), [&] { drawSkyPass(*device_, sky, {}); });
    EXPECT_TRUE(skyNear(at(up, c, c), addSmooth(STAR_TEXEL, zenithColour(0))));
    // A quarter of the picture below the centre looks 26.6 degrees under the horizon.
    auto level = frame("midnight_horizon", Vantrel::Vec3(1, 0, 0), [&] { drawSkyPass(*device_, sky, {}); });
    EXPECT_TRUE(skyNear(at(level, c, c + SKY_GL_SIZE / 4), addSmooth(STAR_TEXEL, horizonColour(0))));

    ASSERT_TRUE(gameClock.set(0, 43200, 48));
    ASSERT_TRUE(sky.load());
    sky.stars().setBrightness(0);
    Vantrel::Vec3 s = sun.position();
    auto noon = frame("noon_sun", s, [&] { drawSkyPass(*device_, sky, {}); });
    // Two quads (detail 1) each add texel x alpha onto the dome colour.
    SkyRgb dome = rgbOf(zenithColour(24)), texel = rgbOf(SUN_TEXEL);
    double a = (SUN_TEXEL >> 24) / 255.0;
    auto added = [a](int d, int t) { return std::min(255, int(std::lround(d + 2 * t * a))); };
    EXPECT_TRUE(
        skyNear(at(noon, c, c), {added(dome.r, texel.r), added(dome.g, texel.g), added(dome.b, texel.b)}));
    // Away from the sun (45 degrees up to the north, between rings 1 and 2) only the dome shows.
    auto north = frame("noon_north", Vantrel::Vec3(0, 1, -1), [&] { drawSkyPass(*device_, sky, {}); });
    EXPECT_TRUE(skyNear(at(north, c, c), dome));
}

// By day the pass draws the dome's colours without reading the star texture; every pixel must be the
// one the star texture times the black brightness, added with add-smooth to the colours, gives.
TEST_F(SkyPictureTest, TheDomeWithoutStarsIsTheStarTextureTimesBlackAddedToItsColours) {
    Sun sun;
    Sky sky(sun);
    setCurrentMapNumber(1);
    ASSERT_TRUE(gameClock.set(0, 43200, 48));
    ASSERT_TRUE(sky.load());
    sky.stars().setBrightness(0);
    ASSERT_NE(sky.stars().texture(), nullptr);
    // The dome alone, as the pass set it up before the stars were skipped by day.
    auto textured = [&] {
        Platform::GfxDevice& d = *device_;
        d.setTransform(Platform::TS_WORLD, Platform::GfxMatrix::identity());
        d.setRenderState(Platform::RS_LIGHTING, 0);
        d.setRenderState(Platform::RS_FOGENABLE, 0);
        d.setRenderState(Platform::RS_ZENABLE, 0);
        d.setRenderState(Platform::RS_ALPHABLENDENABLE, 0);
        d.setRenderState(Platform::RS_CULLMODE, Platform::CULL_CW);
        d.setRenderState(Platform::RS_TEXTUREFACTOR, sky.stars().brightness());
        d.setTextureStageState(0, Platform::TSS_COLOROP, Platform::TOP_MODULATE);
        d.setTextureStageState(0, Platform::TSS_COLORARG1, Platform::TA_TEXTURE);
        d.setTextureStageState(0, Platform::TSS_COLORARG2, Platform::TA_TFACTOR);
        d.setTextureStageState(0, Platform::TSS_ALPHAOP, Platform::TOP_DISABLE);
        d.setTextureStageState(1, Platform::TSS_COLOROP, Platform::TOP_ADDSMOOTH);
        d.setTextureStageState(1, Platform::TSS_COLORARG1, Platform::TA_CURRENT);
        d.setTextureStageState(1, Platform::TSS_COLORARG2, Platform::TA_DIFFUSE);
        d.setTextureStageState(1, Platform::TSS_ALPHAOP, Platform::TOP_DISABLE);
        d.setTextureStageState(2, Platform::TSS_COLOROP, Platform::TOP_DISABLE);
        for (uint32_t s = 0; s < 2; ++s) {
            d.setTextureStageState(s, Platform::TSS_MINFILTER, Platform::TEXF_LINEAR);
            d.setTextureStageState(s, Platform::TSS_MAGFILTER, Platform::TEXF_LINEAR);
            d.setTextureStageState(s, Platform::TSS_MIPFILTER, Platform::TEXF_LINEAR);
        }
        d.setTexture(0, sky.stars().texture()->getTexture());
        d.setVertexShader(Platform::FVF_XYZ | Platform::FVF_DIFFUSE | Platform::FVF_TEX1);
        d.drawIndexedPrimitiveUP(Platform::PT_TRIANGLELIST, 0, StarDome::VERTICES, StarDome::INDICES / 3,
                                 sky.stars().indices(), Platform::FMT_INDEX16, sky.stars().vertices(),
                                 sizeof(StarDomeVertex));
    };
    // Up to the north and along the horizon under it: the zenith and horizon rings and the band
    // between them, away from the sun.
    for (const Vantrel::Vec3& towards : {Vantrel::Vec3(0, 1, -1), Vantrel::Vec3(0, -0.2f, -1)}) {
        auto pass = frame("day_dome_pass", towards, [&] { drawSkyPass(*device_, sky, {}); });
        auto byHand = frame("day_dome_textured", towards, textured);
        int differing = 0;
        for (size_t i = 0; i < pass.size(); ++i) differing += pass[i] != byHand[i];
        EXPECT_EQ(differing, 0) << "looking " << towards.x << " " << towards.y << " " << towards.z;
    }
}

TEST_F(SkyPictureTest, CloudTexelsKeyedBlackShowTheSkyAndWhiteOnesTheVertexColour) {
    Sun sun;
    Sky sky(sun);
    ASSERT_TRUE(gameClock.set(0, 0, 48));
    const int c = SKY_GL_SIZE / 2;
    struct Case {
        int map;
        SkyRgb want;
    } cases[] = {
        {1, addSmooth(STAR_TEXEL, zenithColour(0))},
        {2, rgbOf(CLOUD1_COLOUR)},
        {3, rgbOf(CLOUD2_COLOUR)},
    };
    for (const Case& k : cases) {
        setCurrentMapNumber(k.map);
        ASSERT_TRUE(sky.load());
        sky.stars().setBrightness(255);
        auto up = frame("clouds_map" + std::to_string(k.map), Vantrel::Vec3(0, 1, 0),
                        [&] { drawSkyPass(*device_, sky, {}); });
        EXPECT_TRUE(skyNear(at(up, c, c), k.want)) << "map " << k.map;
    }
}

// The main view of the flare: the camera at the origin looking down -z, 48 pixels per unit.
class FlareView : public ViewlessSkyFrame {
public:
    bool viewMatrix(Vantrel::Matrix4& out) const override {
        out = Vantrel::Matrix4::IDENTITY;
        return true;
    }
    bool frustumExtents(float& l, float& r, float& b, float& t) const override {
        l = b = -1.0f;
        r = t = 1.0f;
        return true;
    }
};

TEST_F(SkyPictureTest, FlareSpotsAtTheirProjectedPlaces) {
    FlareView view;
    setSkyFrame(&view);
    LensFlare flare;
    ASSERT_TRUE(flare.create(1));
    const Vantrel::Vec3 sunAt(0.5f, 0.25f, -1.0f);
    auto picture =
        frame("flare", Vantrel::Vec3(0, 0, -1), [&] { drawLensFlarePass(*device_, flare, sunAt); });
    // The sun's pixel, then each spot on the line through the centre by its position.
    const float half = SKY_GL_SIZE / 2.0f;
    float sx = sunAt.x * half + half, sy = -sunAt.y * half + half;
    struct Spot {
        float position;
        SkyRgb colour;
    } spots[] = {{1.0f, {255, 0, 0}}, {0.0f, {0, 255, 0}}, {-1.0f, {0, 0, 255}}};
    for (const Spot& s : spots) {
        int x = int(half - (half - sx) * s.position), y = int(half - (half - sy) * s.position);
        EXPECT_TRUE(skyNear(at(picture, x, y), s.colour)) << "position " << s.position;
    }
    EXPECT_TRUE(skyNear(at(picture, 5, 90), {0, 0, 0}));
    setSkyFrame(nullptr);
}

TEST_F(SkyPictureTest, LitFoggedGroundUnderTheDomeAtMidnightSixAndNoon) {
    Sun sun;
    Sky sky(sun);
    setCurrentMapNumber(4);
    const std::vector<float> grid = groundGrid();
    const int c = SKY_GL_SIZE / 2;
    struct Case {
        uint32_t second;
        const char* name;
    } cases[] = {{0, "00"}, {21600, "06"}, {43200, "12"}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ASSERT_TRUE(gameClock.set(0, k.second, 48));
        ASSERT_TRUE(sky.load());
        sky.stars().setBrightness(0);
        Fog::instance().setFactors(0.5f, 0.9f);
        Fog::instance().setDistance(1000.0f);  // fog from 500 to 900
        int slot = static_cast<int>(k.second / 1800);
        auto picture = frame(std::string("ground_") + k.name, Vantrel::Vec3(0, 0, -1), [&] {
            drawSkyPass(*device_, sky, {});
            drawGround(grid);
        });
        // The sun light: ambient x material ambient, plus diffuse x material diffuse x N.L where L points
        // at the sun; the scene ambient x material ambient.
        Vantrel::Vec3 s = sun.position();
        float len = std::sqrt(s.x * s.x + s.y * s.y + s.z * s.z);
        float nl = std::max(0.0f, s.y / len);
        SkyRgb sceneAmbient = rgbOf(groundAmbient(slot));
        int ambient[3] = {sceneAmbient.r, sceneAmbient.g, sceneAmbient.b};
        int lit[3];
        for (int ch = 0; ch < 3; ++ch) {
            float v = (ambient[ch] / 255.0f) * GROUND_MATERIAL_AMBIENT +
                      GROUND_SUN_AMBIENT * GROUND_MATERIAL_AMBIENT +
                      groundSunDiffuse(slot, ch) * GROUND_MATERIAL_DIFFUSE * nl;
            lit[ch] = int(std::lround(std::min(1.0f, v) * 255.0f));
        }
        EXPECT_TRUE(skyNear(at(picture, c, c + 24), {lit[0], lit[1], lit[2]})) << "sunlit ground";
        EXPECT_TRUE(skyNear(at(picture, c, c + 4), rgbOf(groundFogColour(slot, 0)))) << "far fog";
        EXPECT_TRUE(skyNear(at(picture, c, c - 5), rgbOf(horizonColour(slot)))) << "horizon";

        // Fog ending where it starts: a step at 500.
        Fog::instance().setFactors(0.5f, 0.5f);
        auto step = frame(std::string("ground_step_") + k.name, Vantrel::Vec3(0, 0, -1), [&] {
            drawSkyPass(*device_, sky, {});
            drawGround(grid);
        });
        EXPECT_TRUE(skyNear(at(step, c, c + 24), {lit[0], lit[1], lit[2]})) << "before the step";
        EXPECT_TRUE(skyNear(at(step, c, c + 4), rgbOf(groundFogColour(slot, 0)))) << "past the step";
    }
}

}  // namespace

namespace {

// Every state the device answers for, to compare before and after a pass.
struct DeviceStates {
    std::vector<uint32_t> values;
    std::vector<Platform::GfxBaseTexture*> textures;
    Platform::GfxMatrix world{};
    Platform::GfxViewport viewport{};
    uint32_t fvf = 0;
};
DeviceStates deviceStatesOf(Platform::GfxDevice& d) {
    DeviceStates s;
    for (uint32_t rs = 0; rs < Platform::RS_COUNT; ++rs) {
        uint32_t v = 0;
        d.getRenderState(rs, &v);
        s.values.push_back(v);
    }
    for (uint32_t stage = 0; stage < 4; ++stage) {
        for (uint32_t type = 0; type < Platform::TSS_COUNT; ++type) {
            uint32_t v = 0;
            d.getTextureStageState(stage, type, &v);
            s.values.push_back(v);
        }
        s.textures.push_back(d.getTexture(stage));
    }
    d.getTransform(Platform::TS_WORLD, &s.world);
    d.getViewport(&s.viewport);
    s.fvf = d.getVertexShader();
    return s;
}

// A flat grid at height -100 all around the eye: x and z -3000 to 3000, cells of 100.
std::vector<float> groundAllAround() {
    std::vector<float> v;
    auto corner = [&v](float x, float z) {
        for (float f : {x, -100.0f, z, 0.0f, 1.0f, 0.0f}) v.push_back(f);
    };
    for (int i = -30; i < 30; ++i) {
        for (int j = -30; j < 30; ++j) {
            float x0 = 100.0f * i, x1 = x0 + 100.0f, z0 = 100.0f * j, z1 = z0 + 100.0f;
            corner(x0, z0);
            corner(x0, z1);
            corner(x1, z1);
            corner(x0, z0);
            corner(x1, z1);
            corner(x1, z0);
        }
    }
    return v;
}

}  // namespace

// The main game's frame draws the sky after the opaque terrain, depth-tested at the far plane: the
// frame must be the one the sky drawn first and the ground over it gives, pixel for pixel, with a
// translucent layer blended over both afterwards (as the far terrain and the overlay layers are).
// At 06:00 the sun stands on the horizon, half behind the ground, over bright stars (add-smooth),
// under the white first cloud layer; the ground reaches past the cloud dome's rim, so only the depth
// pinned to the far plane keeps the clouds off the far ground.
TEST_F(SkyPictureTest, TheSkyDrawnBehindTheGroundGivesTheFrameOfTheSkyDrawnFirst) {
    Sun sun;
    Sky sky(sun);
    setCurrentMapNumber(5);
    const std::vector<float> grid = groundAllAround();
    // Blended over everything after the sky and the ground: half-transparent blue, 10 units ahead.
    struct LayerVertex {
        float x, y, z;
        uint32_t colour;
    };
    const LayerVertex layer[] = {{-20, -20, -10, 0x802040C0u}, {-20, 20, -10, 0x802040C0u},
                                 {20, 20, -10, 0x802040C0u},   {-20, -20, -10, 0x802040C0u},
                                 {20, 20, -10, 0x802040C0u},   {20, -20, -10, 0x802040C0u}};
    auto drawLayer = [&](const Vantrel::Vec3& forward) {
        device_->setTransform(Platform::TS_VIEW, Platform::GfxMatrix::identity());
        device_->setTransform(Platform::TS_WORLD, Platform::GfxMatrix::identity());
        device_->setRenderState(Platform::RS_LIGHTING, 0);
        device_->setRenderState(Platform::RS_FOGENABLE, 0);
        device_->setRenderState(Platform::RS_ZWRITEENABLE, 0);
        device_->setRenderState(Platform::RS_ZENABLE, 1);
        device_->setRenderState(Platform::RS_ALPHABLENDENABLE, 1);
        device_->setRenderState(Platform::RS_SRCBLEND, Platform::BLEND_SRCALPHA);
        device_->setRenderState(Platform::RS_DESTBLEND, Platform::BLEND_INVSRCALPHA);
        device_->setRenderState(Platform::RS_CULLMODE, Platform::CULL_NONE);
        device_->setTextureStageState(0, Platform::TSS_COLOROP, Platform::TOP_SELECTARG1);
        device_->setTextureStageState(0, Platform::TSS_COLORARG1, Platform::TA_DIFFUSE);
        device_->setTextureStageState(0, Platform::TSS_ALPHAOP, Platform::TOP_SELECTARG1);
        device_->setTextureStageState(0, Platform::TSS_ALPHAARG1, Platform::TA_DIFFUSE);
        device_->setTextureStageState(1, Platform::TSS_COLOROP, Platform::TOP_DISABLE);
        device_->setVertexShader(Platform::FVF_XYZ | Platform::FVF_DIFFUSE);
        device_->drawPrimitiveUP(Platform::PT_TRIANGLELIST, 2, layer, sizeof(LayerVertex));
        device_->setTransform(Platform::TS_VIEW, lookAlong(forward));
    };
    ASSERT_TRUE(gameClock.set(0, 21600, 48));
    ASSERT_TRUE(sky.load());
    sky.stars().setBrightness(255);
    Fog::instance().setFactors(0.5f, 0.9f);
    Fog::instance().setDistance(1000.0f);
    const Vantrel::Vec3 s = sun.position();
    // Towards the sun, a little down: the ground fills the lower part, the sky and the sun the rest.
    const Vantrel::Vec3 forward(s.x, s.y - 0.15f * std::sqrt(s.x * s.x + s.z * s.z), s.z);
    const Vantrel::Vec3 eye(0, 0, 0);
    for (bool layered : {false, true}) {
        SCOPED_TRACE(layered ? "with a layer blended over" : "sky and ground");
        const std::string suffix = layered ? "_layered" : "";
        auto first = frame("sky_first" + suffix, forward, [&] {
            drawSkyPass(*device_, sky, eye);
            drawGround(grid);
            if (layered) drawLayer(forward);
        });
        DeviceStates before, after;
        auto behind = frame("sky_behind" + suffix, forward, [&] {
            setSkyPassStates(*device_, sky, eye);
            drawGround(grid);
            before = deviceStatesOf(*device_);
            drawSkyBehind(*device_, sky, eye);
            after = deviceStatesOf(*device_);
            if (layered) drawLayer(forward);
        });
        // Both parts show: the top row is sky (not the lit ground's colour), the bottom row ground.
        const int c = SKY_GL_SIZE / 2;
        EXPECT_NE(first[size_t(1) * SKY_GL_SIZE + c], first[size_t(SKY_GL_SIZE - 2) * SKY_GL_SIZE + c]);
        int differing = 0;
        for (size_t i = 0; i < first.size(); ++i) differing += first[i] != behind[i] ? 1 : 0;
        EXPECT_EQ(differing, 0) << "pixels differ between the two orders";

        EXPECT_EQ(after.values, before.values) << "render or stage states the sky left changed";
        EXPECT_EQ(after.textures, before.textures);
        EXPECT_EQ(std::memcmp(&after.world, &before.world, sizeof before.world), 0);
        EXPECT_EQ(after.viewport.minZ, before.viewport.minZ);
        EXPECT_EQ(after.viewport.maxZ, before.viewport.maxZ);
        EXPECT_EQ(after.fvf, before.fvf);
    }
}
