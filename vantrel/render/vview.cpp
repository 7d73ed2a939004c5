/*
 * Culls a scene as seen by a view platform's camera and then draws the result, with user callbacks
 * run between the steps. A frame is cull() followed by draw(): cull() stores the view matrix and
 * fills a traverser, and draw() replays that traverser, so the order matters. The stored matrix
 * also serves the callbacks' view transform and the pick functions. Both passes feed shared frame
 * counts and time sums, which draw() turns into a rate and an optional report about every two
 * seconds.
 */
#include "vantrel/render/vview.h"

#include <cstdio>
#include <iostream>

#include "platform/gfx/pgfxdevice.h"
#include "vantrel/render/vcamera.h"
#include "vantrel/runtime/vgdevice.h"
#include "vantrel/scene/vscene.h"
#include "vantrel/scene/vviewplatform.h"

using namespace Platform;

namespace Vantrel {

namespace {

// Returns the pointer by reference, so the same function serves for reading and for installing.
GViewFonts*& installedFonts() {
    static GViewFonts* fonts = nullptr;
    return fonts;
}

bool& developerOverlayFlag() {
    static bool on = false;
    return on;
}

// Elements fill the rows in order: m[12] lands in g.m[3][0], so the translation sits in the fourth
// row.
GfxMatrix viewMatrixToDevice(const Matrix4& m) {
    GfxMatrix g;
    for (int i = 0; i < 16; ++i) g.m[i / 4][i % 4] = m.m[i];
    return g;
}

// Null covers three cases at once: no platform, no camera, or a camera of another kind.
GPerspectiveCamera* perspectiveOf(const GViewPlatform* platform) {
    return platform ? dynamic_cast<GPerspectiveCamera*>(platform->getCamera()) : nullptr;
}

// The digit quads of the counter: (x, y, z, u, v), drawn as a fan of two triangles.
struct CounterVertex {
    float x, y, z, u, v;
};
const CounterVertex (&counterQuads())[10][4] {
    static CounterVertex quads[10][4];
    // The static initialiser fills the table once, on first use. The texture is a strip of ten
    // equal cells, so digit 3 spans u from 0.3 to 0.4.
    static bool built = [] {
        for (int d = 0; d < 10; ++d) {
            float u0 = d / 10.0f, u1 = (d + 1) / 10.0f;
            quads[d][0] = {-20, 20, 1, u0, 0};
            quads[d][1] = {20, 20, 1, u1, 0};
            quads[d][2] = {20, -20, 1, u1, 1};
            quads[d][3] = {-20, -20, 1, u0, 1};
        }
        return true;
    }();
    (void)built;
    return quads;
}

}  // namespace

GViewFonts* setViewFonts(GViewFonts* fonts) {
    GViewFonts* old = installedFonts();
    installedFonts() = fonts;
    return old;
}

void GView::setDeveloperOverlay(bool on) {
    developerOverlayFlag() = on;
}

bool GView::developerOverlay() {
    return developerOverlayFlag();
}

GView::GView() {
    const GDevice& device = GDevice::instance();
    // The size is copied once; a later change of the device size reaches this view only through
    // setViewport().
    vw_ = device.width_;
    vh_ = device.height_;
    cull_ = new GCull;
    reportStamp_ = TimeValue::now();
    // The flag is read only here, so changing it later does not affect views that already exist.
    if (developerOverlay()) {
        setStatisticsOn(true);
        showCounter_ = true;
    }
}

GView::~GView() {
    // Gives back the reference taken in setScene(). The platform is not counted, so it is left
    // alone.
    if (scene_) scene_->unref();
    delete cull_;
    delete statsCull_;
    gfxRelease(counterTexture_);
}

void GView::setClearColor(int red, int green, int blue, int alpha) {
    clearColor_.set(static_cast<std::uint8_t>(red), static_cast<std::uint8_t>(green),
                    static_cast<std::uint8_t>(blue), static_cast<std::uint8_t>(alpha));
}

void GView::setClearColor(GColor32 color) {
    if (!(color == clearColor_)) clearColor_ = color;
}

void GView::setClearDepth(float depth) {
    clearDepth_ = depth < 0.0f ? 0.0f : (depth > 1.0f ? 1.0f : depth);
}

void GView::setViewport(std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height) {
    vx_ = x;
    vy_ = y;
    vw_ = width;
    vh_ = height;
}

void GView::getViewport(std::uint32_t* x, std::uint32_t* y, std::uint32_t* width,
                        std::uint32_t* height) const {
    *x = vx_;
    *y = vy_;
    *width = vw_;
    *height = vh_;
}

void GView::setScene(GScene* scene) {
    // Without this test, setting the same scene again could drop its last reference before taking
    // a new one.
    if (scene == scene_) return;
    if (scene_) scene_->unref();
    scene_ = scene;
    if (scene_) scene_->ref();
}

void GView::setCallback(CallbackSlot slot, Callback callback, void* user) {
    slots_[slot] = {callback, user};
}

void GView::setStatistics(bool on) {
    // Switching off keeps the statistics traverser, so switching on again reuses it.
    if (on && !statsCull_) statsCull_ = new GStatsCull;
    if (!on && !cull_) cull_ = new GCull;
}

void GView::setStatisticsOn(bool on) {
    setStatistics(on);
    statisticsOn_ = on;
}

void GView::cull() {
    if (!scene_ || !platform_) return;
    // Counted only when there is something to cull; draw() derives the frame rate from this count.
    ++frameCount_;
    scene_->update();
    float fovY = Math::PI / 4, fovX = Math::PI / 4;
    if (GPerspectiveCamera* camera = perspectiveOf(platform_)) {
        fovY = camera->getFovY();
        fovX = camera->getFovX();
    }
    cullStart_ = TimeValue::now();
    platform_->getViewMatrix(viewMatrix_);

    Matrix4 toWorld;
    // The inverse of the view matrix places the camera in the world, so its fourth row is the eye
    // position.
    Matrix4::invertRigid(toWorld, viewMatrix_);
    GDevice& device = GDevice::instance();
    device.eyePosition_ = {toWorld.m[12], toWorld.m[13], toWorld.m[14]};
    Matrix4 rotation;
    rotation.copyRotation(toWorld);
    device.cameraRotation_ = viewMatrixToDevice(rotation);

    GFrustum frustum;
    if (auto* camera = dynamic_cast<GCamera*>(platform_->getCamera())) frustum = camera->getFrustum();
    // draw() makes this same choice again. Changing the statistics switch between the two calls
    // would draw a traverser that this pass did not fill.
    GCull* traverser = statisticsOn_ && statsCull_ ? statsCull_ : cull_;
    scene_->cull(traverser, fovX, fovY, static_cast<int>(vw_), static_cast<int>(vh_), frustum, viewMatrix_,
                 &overrideStates_, nodeMask_, stateGroupMask_);
    // Runs before the end time is taken, so the callback's own time counts as cull time.
    call(ON_CULLED);
    cullEnd_ = TimeValue::now();
    cullTime_ += (cullEnd_ - cullStart_).toSeconds();
}

void GView::loadViewTransform() {
    if (GfxDevice* device = GDevice::instance().getDevice())
        device->setTransform(TS_VIEW, viewMatrixToDevice(viewMatrix_));
}

void GView::draw() {
    GfxDevice* device = GDevice::instance().getDevice();
    if (!device) return;
    // Set before the clear, which with no rectangles given covers just the viewport.
    device->setViewport({vx_, vy_, vw_, vh_, 0.0f, 1.0f});
    device->clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, clearColor_.argb(), clearDepth_, 0);
    if (gfxFailed(device->beginScene())) return;

    if (scene_ && platform_) {
        // Restarts the clock so that time spent between cull() and this point is not counted as
        // drawing.
        cullEnd_ = TimeValue::now();
        if (auto* camera = dynamic_cast<GCamera*>(platform_->getCamera())) camera->applyProjection();
        if (slots_[ON_DRAW_FIRST].callback) {
            loadViewTransform();
            call(ON_DRAW_FIRST);
        }
        if (slots_[ON_DRAW_SECOND].callback) {
            // Loaded again because the previous callback may have changed the view transform.
            loadViewTransform();
            call(ON_DRAW_SECOND);
        }
        static const std::uint32_t STAGES[11][3] = {
            {0, TSS_COLORARG1, TA_TEXTURE},       {0, TSS_COLORARG2, TA_DIFFUSE},
            {0, TSS_COLOROP, TOP_MODULATE2X},     {0, TSS_ALPHAOP, TOP_DISABLE},
            {1, TSS_COLOROP, TOP_DISABLE},        {1, TSS_ALPHAOP, TOP_DISABLE},
            {2, TSS_COLOROP, TOP_DISABLE},        {2, TSS_ALPHAOP, TOP_DISABLE},
            {0, TSS_MINFILTER, TEXF_ANISOTROPIC}, {0, TSS_MAGFILTER, TEXF_ANISOTROPIC},
            {0, TSS_MIPFILTER, TEXF_LINEAR},
        };
        // Applied after the callbacks, which may have changed these states. Stage 0 gives texture
        // times diffuse, doubled; stages 1 and 2 are off.
        for (const auto& s : STAGES) device->setTextureStageState(s[0], s[1], s[2]);
        GCull* traverser = statisticsOn_ && statsCull_ ? statsCull_ : cull_;
        traverser->draw();
        if (slots_[ON_DRAW_AFTER].callback) {
            loadViewTransform();
            call(ON_DRAW_AFTER);
        }
    }
    if (slots_[ON_OVERLAY].callback) {
        // The scene pass leaves stage 0's alpha disabled; what the overlay draws takes its alpha from
        // the vertex colour unless it sets the stage itself.
        device->setTextureStageState(0, TSS_ALPHAARG2, TA_DIFFUSE);
        device->setTextureStageState(0, TSS_ALPHAOP, TOP_SELECTARG2);
        call(ON_OVERLAY);
    }
    // Drawn last so it lies over the overlay, but still before endScene().
    if (showCounter_) drawCounter();
    device->endScene();

    drawEnd_ = TimeValue::now();
    drawTime_ += (drawEnd_ - cullEnd_).toSeconds();

    double e = (drawEnd_ - reportStamp_).toSeconds();
    if (e <= reportPeriod_) return;
    // For example, 150 culled frames over 2.5 seconds give 60.
    framesPerSecond_ = frameCount_ / e;
    // The frame test guards the divisions below, which turn the summed times into averages per
    // frame.
    if (statisticsOn_ && statsCull_ && statsCull_->stats().frames_ > 0) {
        GStats& stats = statsCull_->stats();
        cullTime_ /= stats.frames_;
        drawTime_ /= stats.frames_;
        std::ostream& out = report_ ? *report_ : std::cerr;
        out << "avg. cull time: " << cullTime_ << "\n"
            << "avg. draw time: " << drawTime_ << "\n";
        // Averages must be formed before printing, and the reset comes last so the next period
        // starts from nothing.
        stats.average();
        stats.print(out, "");
        stats.reset();
        cullTime_ = 0.0;
        drawTime_ = 0.0;
    }
    frameCount_ = 0;
    reportStamp_ = drawEnd_;
}

void GView::drawCounter() {
    GDevice& g = GDevice::instance();
    GfxDevice* device = g.getDevice();
    const auto& quads = counterQuads();
    // Left-handed orthographic projection of the viewport, depth 0 to 1.
    GfxMatrix projection = GfxMatrix::identity();
    // One unit becomes one pixel with the origin at the viewport's centre: at width 800, x = 400
    // maps to 1. A zero size skips the division.
    projection.m[0][0] = vw_ ? 2.0f / static_cast<float>(vw_) : 0.0f;
    projection.m[1][1] = vh_ ? 2.0f / static_cast<float>(vh_) : 0.0f;
    device->setTransform(TS_PROJECTION, projection);
    device->setTransform(TS_WORLD, GfxMatrix::identity());
    device->setTransform(TS_VIEW, GfxMatrix::identity());
    device->setRenderState(RS_CULLMODE, CULL_NONE);
    g.disableZTest();
    g.alphaBlendOn();
    // The result is source * (1 - destination) + destination, so it cannot exceed 1: 0.5 over 0.5
    // gives 0.75.
    device->setRenderState(RS_SRCBLEND, BLEND_INVDESTCOLOR);
    device->setRenderState(RS_DESTBLEND, BLEND_ONE);
    device->setTextureStageState(0, TSS_ALPHAOP, TOP_MODULATE);
    // Loaded on first use and kept; after a failed load the pointer stays null and the next call
    // tries again.
    if (!counterTexture_) {
        g.createTextureFromArchive("data/ui/counter.dds", GFX_DEFAULT, GFX_DEFAULT, GFX_DEFAULT, 0,
                                   FMT_UNKNOWN, POOL_MANAGED, GFX_DEFAULT, GFX_DEFAULT, 0, nullptr, nullptr,
                                   &counterTexture_);
        if (!counterTexture_) return;
    }
    device->setRenderState(RS_FILLMODE, FILL_SOLID);
    g.setTexture(0, counterTexture_);
    char text[32];
    int n = std::snprintf(text, sizeof text, "%.0f", framesPerSecond_);
    if (n < 0) return;
    // snprintf returns the length the full text would need, which can exceed the buffer.
    if (n >= static_cast<int>(sizeof text)) n = sizeof text - 1;
    int k = 3;
    // Places digits from the right, 40 units apart, matching the quad width. For "60" the 0 is
    // centred at x = 390 and the 6 at 350. A skipped character still uses up its place.
    for (int i = n - 1; i >= 0; --i, --k) {
        char c = text[i];
        if (c < '0' || c > '9') continue;
        GfxMatrix world = GfxMatrix::identity();
        world.m[3][0] = 270.0f + 40.0f * static_cast<float>(k);
        world.m[3][1] = 270.0f;
        device->setTransform(TS_WORLD, world);
        // The format must match CounterVertex: three position floats, then one pair of texture
        // coordinates.
        device->setVertexShader(FVF_XYZ | FVF_TEX1);
        device->drawPrimitiveUP(PT_TRIANGLEFAN, 2, quads[c - '0'], sizeof(CounterVertex));
    }
}

bool GView::deviceReset() {
    if (GViewFonts* fonts = installedFonts()) {
        fonts->releaseFonts();
        fonts->createFonts();
    }
    call(ON_RESET);
    return true;
}

bool GView::pickPoints(int x, int y, Vec3* nearPoint, Vec3* farPoint) const {
    GPerspectiveCamera* camera = perspectiveOf(platform_);
    if (!camera) return false;
    float w = static_cast<float>(vw_), h = static_cast<float>(vh_);
    // Offset from the viewport's centre as a fraction of its width: x = 600 of 800 gives 0.25.
    // Scaling it by the near plane's full width assumes a frustum symmetric about the view axis.
    float a = (static_cast<float>(x) - w / 2) / w;
    float b = (static_cast<float>(y) - h / 2) / h;
    float X = (camera->getRight() - camera->getLeft()) * a;
    float Y = (camera->getTop() - camera->getBottom()) * b;
    float n = camera->getNear(), f = camera->getFar();
    Matrix4 toWorld;
    // Uses the matrix stored by the last cull(), so a camera moved since then does not affect
    // picking yet.
    Matrix4::invertRigid(toWorld, viewMatrix_);
    // Y is negated because window y grows downwards, and z because the camera looks along negative
    // z.
    transformPoint(Vec3(X, -Y, -n), toWorld, *nearPoint);
    // Points on one line through the eye grow in proportion to depth: near 1 and far 1000 scale X
    // and Y by 1000.
    float s = f / n;
    transformPoint(Vec3(X * s, -Y * s, -f), toWorld, *farPoint);
    return true;
}

Ray& GView::getPickRay(Ray& out, int x, int y) const {
    // Local points keep the caller's ray untouched when picking fails.
    Vec3 nearPoint, farPoint;
    if (pickPoints(x, y, &nearPoint, &farPoint)) out = Ray(nearPoint, farPoint);
    return out;
}

Vec3& GView::getPickPoint(Vec3& out, int x, int y) const {
    Vec3 farPoint;
    if (!pickPoints(x, y, &out, &farPoint)) out.set(0, 0, 0);
    return out;
}

}  // namespace Vantrel
