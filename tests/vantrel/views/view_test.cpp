// Views on the recording device: the draw pass in order, a failed begin-scene, a view without a
// scene, the camera data the cull gives the device, the frames-per-second report and counter, the
// statistics report behind the developer setting, and the reset hook.
#include <cstring>
#include <sstream>

#include "platform/pclock.h"
#include "scene_builders.h"
#include "vantrel/render/vcamera.h"
#include "vantrel/render/vview.h"
#include "vantrel/scene/vscene.h"
#include "vantrel/scene/vviewplatform.h"
#include "views_fixture.h"

using namespace Vantrel;

namespace {

// An 8 x 4 DXT1 image: enough for a texture to be made from the counter entry.
std::vector<uint8_t> counterFile() {
    // A DDS file is a 4-byte magic word and a 124-byte header, 128 bytes together. DXT1 packs each
    // 4 x 4 block into 8 bytes, so 8 x 4 pixels are two blocks, the 16 bytes after the header.
    // They stay zero because the tests look at the calls and not at the picture.
    std::vector<uint8_t> f(128 + 16, 0);
    // Writes in the machine's own byte order, which matches the file format on little-endian
    // hosts.
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&f[at], &v, 4); };
    std::memcpy(&f[0], "DDS ", 4);
    put32(4, 124);
    // Flags for the fields filled in below: caps, height, width and pixel format. Height comes
    // before width in the header, so offset 12 holds 4 and offset 16 holds 8.
    put32(8, 0x1007);
    put32(12, 4);
    put32(16, 8);
    put32(76, 32);
    // Says that the pixel format is named by the four-character code at offset 84.
    put32(80, 0x4);
    put32(84, Platform::FMT_DXT1);
    return f;
}

// Each test makes its own view after SetUp, so settings read while a view is built can be changed
// first. The scene owns the platform through addChild, while the camera stays with the fixture.
class Views : public viewstest::RecordingFixture {
protected:
    void SetUp() override {
        RecordingFixture::SetUp();
        // The clock moves only when a test assigns now, so elapsed times are exact: a view made
        // here starts at 5000 ms.
        clock.now = 5000;
        clock.install();
        installSceneStateHooks();
        viewstest::drawLog().clear();
        camera = new GPerspectiveCamera;
        platform = new GViewPlatform(camera);
        scene = new GScene;
        scene->addChild(viewstest::boxGeode("box", {0, 0, -10}, 1));
        scene->addChild(platform);
    }
    void TearDown() override {
        // The view goes first because it still counts a reference on the scene, and the camera
        // last because the platform inside the scene points to it.
        delete view;
        delete scene;
        delete camera;
        // The overlay setting, archive reader and clock are global. The reader captures locals of
        // the finished test and the clock is a member of this fixture, so neither may stay
        // installed.
        GView::setDeveloperOverlay(false);
        GDevice::instance().setArchiveReader(nullptr);
        Platform::setClockForTest(nullptr);
        RecordingFixture::TearDown();
    }
    // Device calls and callback marks ("cb:name") in one sequence.
    static void mark(void* user) {
        // The device calls made so far are moved over before the mark is added. That puts the mark
        // exactly between the calls before and after the callback.
        auto* self = static_cast<std::pair<Views*, const char*>*>(user);
        self->first->merge();
        self->first->merged.push_back(std::string("cb:") + self->second);
    }
    void merge() {
        for (const std::string& c : recorder->calls()) merged.push_back(c);
        // Cleared so that the next merge adds only newer calls and no line appears twice.
        recorder->clearCalls();
    }

    Platform::FakeClock clock;
    GPerspectiveCamera* camera;
    GViewPlatform* platform;
    GScene* scene;
    GView* view = nullptr;
    std::vector<std::string> merged;
};

// The first two words of a device line.
std::string head(const std::string& line) {
    // "setTransform 3 1 0 0" becomes "setTransform 3", which lets a test check which transform was
    // set without spelling out the matrix. A line with fewer than two spaces comes back whole.
    size_t a = line.find(' ');
    if (a == std::string::npos) return line;
    size_t b = line.find(' ', a + 1);
    return line.substr(0, b);
}

TEST_F(Views, DrawPassRunsItsStagesInOrder) {
    view = new GView;
    view->setSceneAndPlatform(scene, platform);
    // The view keeps bare pointers to these pairs, so they have to live through the cull and draw
    // calls below.
    std::pair<Views*, const char*> first{this, "first"}, second{this, "second"}, after{this, "after"},
        overlay{this, "overlay"}, culled{this, "culled"};
    view->setCallback(GView::ON_DRAW_FIRST, &mark, &first);
    view->setCallback(GView::ON_DRAW_SECOND, &mark, &second);
    view->setCallback(GView::ON_DRAW_AFTER, &mark, &after);
    view->setCallback(GView::ON_OVERLAY, &mark, &overlay);
    view->setCallback(GView::ON_CULLED, &mark, &culled);
    view->cull();
    EXPECT_EQ("cb:culled", merged.back());
    merged.clear();
    recorder->clearCalls();
    view->draw();
    merge();
    // Guards the fixed indices below: the slice of stage states reads up to merged[18].
    ASSERT_GE(merged.size(), 20u);
    EXPECT_EQ("setViewport 0 0 1024 768 0 1", merged[0]);
    EXPECT_EQ("clear 0 3 0x0000FF00 1 0", merged[1]);
    EXPECT_EQ("beginScene", merged[2]);
    EXPECT_EQ("setTransform 3", head(merged[3]));
    EXPECT_EQ("setTransform 2", head(merged[4]));
    EXPECT_EQ("cb:first", merged[5]);
    // The same transform is set again between the two callbacks, so the second does not inherit a
    // change made by the first.
    EXPECT_EQ("setTransform 2", head(merged[6]));
    EXPECT_EQ("cb:second", merged[7]);
    // Eleven lines, indices 8 to 18, that must directly follow the second callback and come before
    // the box is drawn.
    std::vector<std::string> stages(merged.begin() + 8, merged.begin() + 19);
    EXPECT_EQ((std::vector<std::string>{
                  "setTextureStageState 0 2 2", "setTextureStageState 0 3 0", "setTextureStageState 0 1 5",
                  "setTextureStageState 0 4 1", "setTextureStageState 1 1 1", "setTextureStageState 1 4 1",
                  "setTextureStageState 2 1 1", "setTextureStageState 2 4 1", "setTextureStageState 0 17 3",
                  "setTextureStageState 0 16 3", "setTextureStageState 0 18 2"}),
              stages);
    auto at = [&](const std::string& s) {
        // A line that is not found gives merged.size(), hence the bound check before the result is
        // used for the after mark.
        return std::find(merged.begin(), merged.end(), s) - merged.begin();
    };
    // With no draw at all this is merged.size(). The check against 19 would still pass, but the
    // one against the after mark would fail.
    size_t drawn = std::find_if(merged.begin(), merged.end(),
                                [](const std::string& c) { return c.rfind("drawPrimitiveUP", 0) == 0; }) -
                   merged.begin();
    EXPECT_GT(drawn, 19u);
    ASSERT_LT(size_t(at("cb:after")), merged.size());
    EXPECT_LT(drawn, size_t(at("cb:after")));
    EXPECT_EQ("setTransform 2", head(merged[at("cb:after") - 1]));
    EXPECT_EQ("setTextureStageState 0 6 0", merged[at("cb:overlay") - 2]);
    EXPECT_EQ("setTextureStageState 0 4 3", merged[at("cb:overlay") - 1]);
    EXPECT_EQ("endScene", merged.back());
    // The overlay callback is the last thing inside the scene: only endScene follows it.
    EXPECT_EQ(size_t(at("cb:overlay")), merged.size() - 2);
}

TEST_F(Views, AFailedBeginSceneEndsThePassAndAViewWithoutASceneStillClearsAndOverlays) {
    view = new GView;
    view->setSceneAndPlatform(scene, platform);
    std::pair<Views*, const char*> overlay{this, "overlay"};
    view->setCallback(GView::ON_OVERLAY, &mark, &overlay);
    view->cull();
    recorder->clearCalls();
    recorder->setBeginSceneResult(Platform::GFXERR_INVALIDCALL);
    view->draw();
    merge();
    // Neither the overlay mark nor endScene may appear, since a scene that did not begin must not
    // be ended.
    EXPECT_EQ(
        (std::vector<std::string>{"setViewport 0 0 1024 768 0 1", "clear 0 3 0x0000FF00 1 0", "beginScene"}),
        merged);

    recorder->setBeginSceneResult(Platform::GFX_OK);
    merged.clear();
    view->setScene(nullptr);
    // Alpha is the last argument but the top byte of the logged colour, giving 0xFF000000.
    view->setClearColor(0, 0, 0, 255);
    view->setViewport(10, 20, 100, 50);
    viewstest::drawLog().clear();
    // This cull must also drop the box collected by the earlier one, which the empty draw log
    // confirms.
    view->cull();
    view->draw();
    merge();
    EXPECT_EQ((std::vector<std::string>{"setViewport 10 20 100 50 0 1", "clear 0 3 0xFF000000 1 0",
                                        "beginScene", "setTextureStageState 0 6 0",
                                        "setTextureStageState 0 4 3", "cb:overlay", "endScene"}),
              merged);
    EXPECT_TRUE(viewstest::drawLog().empty());
    EXPECT_EQ(1, view->getFrameCount());  // only the cull with a scene counted
}

TEST_F(Views, SceneIsCountedAndTheCullGivesTheDeviceTheCamera) {
    view = new GView;
    view->setScene(scene);
    EXPECT_EQ(1, scene->getRefCount());
    // Setting the scene it already has must leave the count at 1, neither adding a reference nor
    // losing the one held.
    view->setScene(scene);
    EXPECT_EQ(1, scene->getRefCount());
    GTransform* place = viewstest::translation(1, 2, 3);
    place->setRotation(Math::HALF_PI, 0, 1, 0);
    // The platform moves from the scene to the transform and is used afterwards, so removeChild
    // must not destroy it.
    scene->removeChild(platform);
    place->addChild(platform);
    scene->addChild(place);
    view->setViewPlatform(platform);
    view->cull();
    GDevice& g = GDevice::instance();
    EXPECT_NEAR(1.0f, g.eyePosition_.x, 1e-5);
    EXPECT_NEAR(2.0f, g.eyePosition_.y, 1e-5);
    EXPECT_NEAR(3.0f, g.eyePosition_.z, 1e-5);
    // The transform stores 16 values in a row, so row r, column c is r * 4 + c. Only the upper 3 x
    // 3 part is compared; the position is handed over separately as eyePosition_ and must not show
    // in the last row.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(place->local_.m[r * 4 + c], g.cameraRotation_.m[r][c], 1e-5);
    EXPECT_EQ(0.0f, g.cameraRotation_.m[3][0]);
    EXPECT_EQ(1.0f, g.cameraRotation_.m[3][3]);
    Matrix4 viewMatrix;
    view->getViewMatrix(viewMatrix);
    // The view matrix takes the camera's place to the origin.
    Vec3 eye;
    transformPoint(Vec3(1, 2, 3), viewMatrix, eye);
    EXPECT_NEAR(0.0f, eye.length(), 1e-4);
    view->setScene(nullptr);
    // A count of zero does not delete the scene: it is read here and deleted in TearDown.
    EXPECT_EQ(0, scene->getRefCount());
}

TEST_F(Views, FramesPerSecondAreReportedAfterMoreThanTwoSecondsAndShownByTheCounter) {
    int reads = 0;
    bool present = false;
    // Captures reads and present by reference, so the test can count attempts and make the file
    // appear later.
    GDevice::instance().setArchiveReader([&](const char* name, std::vector<uint8_t>* bytes) {
        if (std::strcmp(name, "data/ui/counter.dds") != 0) return false;
        ++reads;
        if (!present) return false;
        *bytes = counterFile();
        return true;
    });
    EXPECT_FALSE(GView::developerOverlay());
    GView plain;
    EXPECT_FALSE(plain.isCounterShown());
    EXPECT_FALSE(plain.isStatisticsOn());
    GView::setDeveloperOverlay(true);
    view = new GView;
    EXPECT_TRUE(view->isCounterShown());
    EXPECT_TRUE(view->isStatisticsOn());
    std::ostringstream report;
    view->setReportStream(&report);
    view->setSceneAndPlatform(scene, platform);
    for (int i = 0; i < 120; ++i) view->cull();
    // Exactly 2000 ms after the view was made, which is not yet more than two seconds, so the rate
    // stays 0.
    clock.now = 7000;
    view->draw();
    EXPECT_EQ(0.0, view->getFramesPerSecond());
    EXPECT_EQ(1, reads);  // missing: tried, nothing drawn
    EXPECT_TRUE(recorder->callsStartingWith("drawPrimitiveUP 6").empty());
    clock.now = 7500;
    view->draw();
    // 120 culls in 2500 ms give 120 / 2.5 = 48. Reporting also starts the frame count again from
    // 0.
    EXPECT_DOUBLE_EQ(48.0, view->getFramesPerSecond());
    EXPECT_EQ(0, view->getFrameCount());
    // A failed load is tried again at each draw.
    EXPECT_EQ(2, reads);
    EXPECT_EQ(0u, report.str().find("avg. cull time: 0\navg. draw time: 0\n# frames = 1\n"));
    EXPECT_NE(std::string::npos, report.str().find("# total gsets = 1\n"));

    present = true;
    recorder->clearCalls();
    view->draw();
    EXPECT_EQ(3, reads);
    // The box comes first with 12 triangles and a 36-byte vertex, then one quad for each of the
    // two digits of 48.
    auto quads = recorder->callsStartingWith("drawPrimitiveUP");
    EXPECT_EQ((std::vector<std::string>{"drawPrimitiveUP 4 12 36", "drawPrimitiveUP 6 2 20",
                                        "drawPrimitiveUP 6 2 20"}),
              quads);
    std::vector<std::string> digits;
    // Keeps only transforms that end in the digits' row, 270, which leaves out the box's own. The
    // second digit stands 40 to the left of the first.
    for (const std::string& c : recorder->callsStartingWith("setTransform 256 "))
        if (c.ends_with(" 270 0 1")) digits.push_back(c);
    EXPECT_EQ((std::vector<std::string>{"setTransform 256 1 0 0 0 0 1 0 0 0 0 1 0 390 270 0 1",
                                        "setTransform 256 1 0 0 0 0 1 0 0 0 0 1 0 350 270 0 1"}),
              digits);
    EXPECT_EQ(1u, recorder->callsStartingWith("setRenderState 19 10").size());
    EXPECT_EQ(1u, recorder->callsStartingWith("setRenderState 20 2").size());
    view->draw();
    EXPECT_EQ(3, reads);  // loaded once
}

TEST_F(Views, ResetRebuildsTheFontsBeforeTheViewsOwnHook) {
    struct Fonts : GViewFonts {
        std::vector<std::string>* log;
        void releaseFonts() override { log->push_back("release fonts"); }
        void createFonts() override { log->push_back("create fonts"); }
    } fonts;
    std::vector<std::string> log;
    // Set before the fonts are installed, because both hooks write through this pointer.
    fonts.log = &log;
    view = new GView;
    EXPECT_TRUE(view->deviceReset());
    GViewFonts* before = setViewFonts(&fonts);
    view->setCallback(
        GView::ON_RESET,
        [](void* user) { static_cast<std::vector<std::string>*>(user)->push_back("view reset"); }, &log);
    EXPECT_TRUE(view->onReset());
    EXPECT_EQ((std::vector<std::string>{"release fonts", "create fonts", "view reset"}), log);
    // The fonts object lives on this stack frame, so the previous one is put back before it goes.
    setViewFonts(before);
}

}  // namespace
