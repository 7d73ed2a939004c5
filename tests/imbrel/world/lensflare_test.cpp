// The lens flare on a recording device: where the spots land for a sun on and off the screen, how
// they fade, what hides them, and how the file's lines are read.
#include <gtest/gtest.h>

#include <cmath>

#include "imbrel/world/lensflare.h"
#include "imbrel/world/skyframe.h"
#include "platform/gfx/precordingdevice.h"
#include "tools/mkdata/skywriter.h"
#include "vantrel/runtime/vgdevice.h"
#include "worldfixture.h"

namespace {

// The main view looks down -z from the origin; the frustum extents give 512 pixels per unit on a
// 1024 x 768 screen, so a point (x, y, -512) lands exactly at (512 + x, 384 - y).
class FlareFrame : public ViewlessSkyFrame {
public:
    // With an identity view matrix, world and camera coordinates are the same, so the tests can
    // write sun positions directly in camera space.
    bool viewMatrix(Vantrel::Matrix4& out) const override {
        out = Vantrel::Matrix4::IDENTITY;
        return true;
    }
    bool frustumExtents(float& l, float& r, float& b, float& t) const override {
        // Width 2 over 1024 pixels and height 1.5 over 768 give the same scale on both axes.
        l = -1.0f;
        r = 1.0f;
        b = -0.75f;
        t = 0.75f;
        return true;
    }
    // The eye is separate from the view matrix: moving it changes where the blocking segment
    // starts, not where the sun is projected.
    Vantrel::Vec3 cameraEye() const override { return eye; }
    // Each query is recorded before the preset answer is returned, so a test can check both how
    // often the flare asked and between which points.
    bool isSegmentBlocked(const Vantrel::Vec3& from, const Vantrel::Vec3& to) override {
        segments.push_back({from, to});
        return blocked;
    }
    Vantrel::Vec3 eye{0, 0, 0};
    bool blocked = false;
    std::vector<std::pair<Vantrel::Vec3, Vantrel::Vec3>> segments;
};

// The world point whose screen place is (sx, sy).
Vantrel::Vec3 sunAtPixel(float sx, float sy) {
    // Pixel y grows downwards and world y upwards, hence the swapped subtraction: (700, 300)
    // becomes (188, 84, -512). A pixel row below 384 on the screen gives a negative y, which is
    // under the horizon.
    return Vantrel::Vec3(sx - 512.0f, 384.0f - sy, -512.0f);
}

// Values per spot are texture id, radius as a fraction of the screen width, position along the sun
// line (1 at the sun, 0 at the screen centre, -1 mirrored), then red, green, blue and alpha. The
// last two have ids outside 1 to 4, the range that a texture count of 4 allows.
const std::vector<MkData::FlareSpotSpec> FLARE_SPOTS = {
    {1, 0.01f, 1.0f, 255, 128, 64, 200}, {2, 0.02f, 0.0f, 10, 20, 30, 255}, {3, 0.01f, -1.0f, 1, 2, 3, 101},
    {0, 0.01f, 0.5f, 9, 9, 9, 255},      {5, 0.01f, 0.5f, 9, 9, 9, 255},
};

class FlareTest : public ::testing::Test {
protected:
    void SetUp() override { setSkyFrame(&frame); }
    // The global pointer is cleared here, while the frame member still exists; members are
    // destroyed only after TearDown.
    void TearDown() override { setSkyFrame(nullptr); }
    void useFile(const std::string& text) {
        archive.addText("data/sky/lensflare.txt", text);
        archive.open();
    }
    // The trailing space ends the primitive type, so a longer number that starts with 6 does not
    // match.
    std::vector<std::string> spotDraws() { return device.calls().callsStartingWith("drawPrimitive 6 "); }
    RecordedDevice device;
    TextureLoads textures;
    ErrorLogLines log;
    WorldArchive archive;
    FlareFrame frame;
};

TEST_F(FlareTest, SpotsLieOnTheSunLineAndSkipUnknownTextures) {
    useFile(MkData::lensFlareText(FLARE_SPOTS, 4, "400"));
    LensFlare flare;
    ASSERT_TRUE(flare.create(1));
    EXPECT_EQ(flare.screenWidth(), 1024.0f);
    // Calls made during create are dropped, so that only those of drawFor are compared.
    device.calls().clearCalls();
    flare.drawFor(sunAtPixel(700, 300));
    // Spots 4 and 5 (texture ids 0 and 5 of 4) are left out.
    EXPECT_EQ(spotDraws(), (std::vector<std::string>{"drawPrimitive 6 0 2", "drawPrimitive 6 4 2",
                                                     "drawPrimitive 6 8 2"}));
    // A centre is the screen centre plus position times the sun's offset from it. The sun is at
    // (188, -84) from (512, 384), so position -1 gives (324, 468). The half size is radius times
    // screen width: 0.01 * 1024 = 10.24.
    struct Centre {
        int spot;
        float x, y, half;
    } centres[] = {{0, 700, 300, 10.24f}, {1, 512, 384, 20.48f}, {2, 324, 468, 10.24f}};
    for (const Centre& c : centres) {
        // Every spot owns four consecutive vertices, going round from the top left corner (0) to
        // the bottom right (2), which is why the draws start at 0, 4 and 8.
        const TLensVertex* v = &flare.vertices()[4 * c.spot];
        EXPECT_NEAR(v[0].x, c.x - c.half, 0.01f) << c.spot;
        EXPECT_NEAR(v[0].y, c.y - c.half, 0.01f) << c.spot;
        EXPECT_NEAR(v[2].x, c.x + c.half, 0.01f) << c.spot;
        EXPECT_NEAR(v[2].y, c.y + c.half, 0.01f) << c.spot;
        EXPECT_EQ(v[1].u, 1.0f);
        EXPECT_EQ(v[3].v, 1.0f);
        EXPECT_EQ(v[0].rhw, 1.0f);
    }
    // The colour is packed as alpha, red, green, blue: 200, 255, 128, 64 become C8, FF, 80, 40.
    EXPECT_EQ(flare.vertices()[0].colour, 0xC8FF8040u);
    EXPECT_EQ(flare.vertices()[8].colour, 0x65010203u);
    // One segment per drawFor, not one per spot, and it ends at the sun.
    ASSERT_EQ(frame.segments.size(), 1u);
    EXPECT_NEAR(frame.segments[0].second.x, sunAtPixel(700, 300).x, 1e-3);
}

TEST_F(FlareTest, FadesOutsideTheScreenAndHidesBelowHorizonOrBehind) {
    useFile(MkData::lensFlareText(FLARE_SPOTS, 4, "400"));
    LensFlare flare;
    ASSERT_TRUE(flare.create(1));
    // Alpha falls linearly with the distance outside the screen, reaching zero at the border of
    // 400: 200 pixels out leaves 200 * (1 - 200/400) = 100, and 300 out leaves 50. At 400 nothing
    // is drawn at all. The sun behind the camera has a positive height, so the horizon test cannot
    // be what hides it.
    struct Case {
        const char* what;
        Vantrel::Vec3 sun;
        int alpha;  // of spot 1 (file alpha 200); -1: nothing drawn
    } cases[] = {
        {"on screen", sunAtPixel(100, 100), 200},
        {"200 px left", sunAtPixel(-200, 384), 100},
        {"300 px above", sunAtPixel(512, -300), 50},
        {"on screen but under the horizon", sunAtPixel(512, 500), -1},
        {"400 px right", sunAtPixel(1024 + 400, 384), -1},
        {"900 px above", sunAtPixel(512, -900), -1},
        {"on the horizon", Vantrel::Vec3(0, 0, -1000), 200},
        {"under the horizon", Vantrel::Vec3(0, -0.001f, -1000), -1},
        {"behind the camera", Vantrel::Vec3(0, 10, 1), -1},
    };
    for (const Case& c : cases) {
        device.calls().clearCalls();
        flare.drawFor(c.sun);
        if (c.alpha < 0) {
            EXPECT_TRUE(spotDraws().empty()) << c.what;
        } else {
            EXPECT_EQ(spotDraws().size(), 3u) << c.what;
            EXPECT_EQ(flare.vertices()[0].colour >> 24, uint32_t(c.alpha)) << c.what;
        }
    }
    // A sun in the camera plane counts as in front; just behind it does not.
    float sx = 0, sy = 0;
    EXPECT_TRUE(flare.project(Vantrel::Vec3(10, 10, 0), Vantrel::Matrix4::IDENTITY, sx, sy));
    EXPECT_FALSE(flare.project(Vantrel::Vec3(10, 10, 0.001f), Vantrel::Matrix4::IDENTITY, sx, sy));
    // The ground between the eye and the sun, the weather's flag and indoor maps hide every spot.
    frame.blocked = true;
    // A non-zero eye proves that the segment starts at the camera and not at the origin.
    frame.eye = Vantrel::Vec3(5, 6, 7);
    device.calls().clearCalls();
    flare.drawFor(sunAtPixel(500, 300));
    EXPECT_TRUE(spotDraws().empty());
    EXPECT_EQ(frame.segments.back().first.z, 7.0f);
    frame.blocked = false;
    flare.setHidden(true);
    ASSERT_TRUE(flare.create(1));  // a create keeps the flag
    EXPECT_TRUE(flare.hidden());
    flare.drawFor(sunAtPixel(500, 300));
    EXPECT_TRUE(spotDraws().empty());
}

TEST_F(FlareTest, FileErrorsAndRangeChecks) {
    // Counts of 17 and detail 3 fail without a log line, while a bad border or a missing entry
    // logs its own message. The "not read" text has no valid entries, so parsing it at detail 3
    // would show up as a logged error.
    struct Case {
        const char* what;
        std::string text;
        int detail;
        const char* message;  // null: nothing logged
    } cases[] = {
        {"17 spots", MkData::lensFlareText({}, 1, "400", 17), 1, nullptr},
        {"17 textures", MkData::lensFlareText({}, 17, "400", 0), 1, nullptr},
        {"border 0", MkData::lensFlareText(FLARE_SPOTS, 4, "0"), 1, "INTENSITY_BORDER data load error"},
        {"border -5", MkData::lensFlareText(FLARE_SPOTS, 4, "-5"), 1, "INTENSITY_BORDER data load error"},
        {"no count", "TEXTURE_COUNT 1\n", 1, "SPOT_COUNT data load error"},
        {"two spots announced, one given", MkData::lensFlareText({FLARE_SPOTS[0]}, 4, "400", 2), 1,
         "[LensFlare] data load error"},
        {"colour line missing",
         "SPOT_COUNT 1\nTEXTURE_COUNT 1\nINTENSITY_BORDER 400\n[s]\nTEXTURE_ID 1\nRADIUS 1\nPOSITION "
         "1\nend\n",
         1, "[LensFlare] COLOR data load error"},
        {"detail 3", "not read", 3, nullptr},
    };
    for (const Case& c : cases) {
        WorldArchive files;
        files.addText("data/sky/lensflare.txt", c.text);
        files.open();
        // Cleared after the archive is opened, so the check for an empty log covers create alone.
        log.clear();
        LensFlare flare;
        EXPECT_FALSE(flare.create(c.detail)) << c.what;
        // A failed create must leave the flare disabled and without spots, even when the file
        // announced some.
        EXPECT_TRUE(flare.disabled()) << c.what;
        EXPECT_EQ(flare.spotCount(), 0) << c.what;
        if (c.message) {
            EXPECT_TRUE(log.has(c.message)) << c.what;
        } else {
            EXPECT_TRUE(log.lines().empty()) << c.what;
        }
    }
    // A COLOR line with extra values keeps the first four.
    WorldArchive files;
    files.addText("data/sky/lensflare.txt",
                  "SPOT_COUNT 1\nTEXTURE_COUNT 1\nINTENSITY_BORDER 200\n[s]\nTEXTURE_ID 1\nRADIUS 0.1\n"
                  "POSITION 0.5\nCOLOR 1,2,3,4,5,6\nend\n");
    files.open();
    LensFlare flare;
    ASSERT_TRUE(flare.create(2));
    // Values 1, 2, 3 are the colour and 4 the alpha, which goes to the top byte; 5 and 6 are
    // dropped.
    EXPECT_EQ(flare.spot(0).colour, 0x04010203u);
    EXPECT_EQ(flare.intensityBorder(), 200.0f);
    // 100 pixels outside with a border of 200 gives 1 - 100/200 = 0.5.
    EXPECT_FLOAT_EQ(flare.intensityAt(-100, 0), 0.5f);
    // No file at detail 1: the open error names the path.
    WorldArchive none;
    none.open();
    log.clear();
    EXPECT_FALSE(flare.create(1));
    EXPECT_TRUE(log.has("[LensFlare] data file(data/sky/lensflare.txt) open error"));
}

// A vertex buffer that never locks.
class UnlockableBuffer : public Platform::GfxVertexBuffer {
public:
    // The output pointer is left unwritten, so a caller has to check the result before using it.
    Platform::GfxResult lock(uint32_t, uint32_t, void**, uint32_t) override {
        return Platform::GFXERR_INVALIDCALL;
    }
    Platform::GfxResult unlock() override { return Platform::GFXERR_INVALIDCALL; }
    void getDesc(Platform::GfxBufferDesc*) override {}
};

class LockFailingDevice : public Platform::RecordingDevice {
public:
    // Creation reports success, so LensFlare::create passes and the failure first appears when a
    // frame locks the buffer.
    Platform::GfxResult createVertexBuffer(uint32_t, uint32_t, uint32_t, uint32_t,
                                           Platform::GfxVertexBuffer** out) override {
        *out = new UnlockableBuffer();
        return Platform::GFX_OK;
    }
};

TEST(LensFlareLock, AFrameWhoseLockFailsDrawsNoSpots) {
    // Borrowed pointer: the device belongs to gdevice once the factory returns, so it may be used
    // only until gdevice.release().
    LockFailingDevice* recorder = nullptr;
    Vantrel::GDevice& gdevice = Vantrel::GDevice::instance();
    // The factory has to be in place before create, which calls it to make the device.
    gdevice.setDeviceFactory(
        [&recorder](SDL_Window*, const Platform::GfxPresentParameters&, Platform::GfxResult* r) {
            auto made = std::make_unique<LockFailingDevice>();
            recorder = made.get();
            *r = Platform::GFX_OK;
            return std::unique_ptr<Platform::GfxDevice>(std::move(made));
        });
    ASSERT_TRUE(gdevice.create(false, nullptr));
    {
        // The inner block ends the flare's life before the device is released below.
        ErrorLogLines log;
        WorldArchive files;
        files.addText("data/sky/lensflare.txt", MkData::lensFlareText(FLARE_SPOTS, 4, "400"));
        files.open();
        FlareFrame frame;
        setSkyFrame(&frame);
        LensFlare flare;
        ASSERT_TRUE(flare.create(1));
        recorder->clearCalls();
        // The sun is on screen, above the horizon and unblocked, so the failed lock is the only
        // reason for drawing nothing.
        flare.drawFor(sunAtPixel(500, 300));
        EXPECT_TRUE(recorder->callsStartingWith("drawPrimitive").empty());
        EXPECT_TRUE(log.has("[TLensVertex] prepare cannot vertex lock"));
        setSkyFrame(nullptr);
    }
    gdevice.release();
    // The lambda holds a reference to the local recorder, so it must not stay installed after this
    // test returns.
    gdevice.setDeviceFactory(nullptr);
}

}  // namespace
