/*
 * Builds a sun flare from a script and draws it as textured screen-space squares. A create loads
 * the spots, prepares textures and vertices, and stores the screen scale that projection needs.
 * Each draw then takes the sun's world position through the view matrix to pixels, fades and
 * places the spots, and uploads all vertices before drawing. The disabled state guards against
 * drawing before a successful create, while the hidden state is separate and survives a rebuild.
 */
#include "imbrel/world/lensflare.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "imbrel/world/sky.h"
#include "imbrel/world/skyframe.h"
#include "platform/gfx/pgfxdevice.h"
#include "platform/gfx/pgfxtypes.h"
#include "tovask/terrorlog.h"
#include "vantrel/io/vscript.h"
#include "vantrel/render/vtexture.h"
#include "vantrel/runtime/vgdevice.h"

namespace {

constexpr const char* LENS_FLARE_FILE = "data/sky/lensflare.txt";
constexpr uint32_t LENS_FLARE_IDLE_MS = 180000;

// Returns false so that a failed read can log and leave in one statement. The message goes through
// a %s format, so a percent sign in it is printed as text.
bool lensFlareFailure(const char* message) {
    Tovask::writeErrorLog("%s", message);
    return false;
}

}  // namespace

LensFlare& LensFlare::instance() {
    static LensFlare flare;
    return flare;
}

LensFlare::LensFlare() = default;

LensFlare::~LensFlare() {
    release();
}

// Leaves the object empty and disabled but reusable: create calls this first, again on its failure
// paths, and the destructor calls it last. The hidden flag is left alone.
void LensFlare::release() {
    if (vertexBuffer_) vertexBuffer_->release();
    vertexBuffer_ = nullptr;
    spots_.clear();
    textures_.clear();
    vertices_.clear();
    disabled_ = true;
}

bool LensFlare::create() {
    return create(Sky::instance().skyDetail());
}

// Reads in file order: the three header values, then for each spot a line, its four values and one
// more line. A failure part way leaves the spots read so far in place, so the caller has to
// release, as create does.
bool LensFlare::loadScript(Vantrel::ConfigScriptFile& script) {
    int32_t spotCount = 0, textureCount = 0;
    float border = 0;
    if (!script.readInt("SPOT_COUNT", &spotCount, sizeof spotCount))
        return lensFlareFailure("SPOT_COUNT data load error\n");
    if (!script.readInt("TEXTURE_COUNT", &textureCount, sizeof textureCount))
        return lensFlareFailure("TEXTURE_COUNT data load error\n");
    // A border of 0 or less has no inverse and would make every spot's alpha NaN.
    if (!script.readFloat("INTENSITY_BORDER", &border, sizeof border) || !(border > 0.0f))
        return lensFlareFailure("INTENSITY_BORDER data load error\n");
    intensityBorder_ = border;
    inverseBorder_ = 1.0f / border;
    // Checked before the counts size the vectors, since a negative count cast to size_t would ask
    // for an enormous allocation.
    if (spotCount < 0 || spotCount > MAX_SPOTS || textureCount < 0 || textureCount > MAX_TEXTURES)
        return false;
    spots_.assign(static_cast<size_t>(spotCount), LensFlareSpot{});
    textures_.resize(static_cast<size_t>(textureCount));
    for (LensFlareSpot& spot : spots_) {
        int32_t rgba[4] = {};
        if (!script.readLine(nullptr, 0)) return lensFlareFailure("[LensFlare] data load error\n");
        if (!script.readInt("TEXTURE_ID", &spot.textureId, sizeof spot.textureId))
            return lensFlareFailure("[LensFlare] TEXTURE_ID load error\n");
        if (!script.readFloat("RADIUS", &spot.radius, sizeof spot.radius))
            return lensFlareFailure("[LensFlare] RADIUS load error\n");
        if (!script.readFloat("POSITION", &spot.position, sizeof spot.position))
            return lensFlareFailure("[LensFlare] POSITION load error\n");
        if (!script.readInts("COLOR", rgba, sizeof(int32_t), 4))
            return lensFlareFailure("[LensFlare] COLOR data load error\n");
        // The file gives red, green, blue, alpha and the vertex wants ARGB: 255 128 0 64 becomes
        // 0x40FF8000. The masks keep the low eight bits, so a value of 256 turns into 0.
        spot.colour = (static_cast<uint32_t>(rgba[3] & 0xFF) << 24) |
                      (static_cast<uint32_t>(rgba[0] & 0xFF) << 16) |
                      (static_cast<uint32_t>(rgba[1] & 0xFF) << 8) | static_cast<uint32_t>(rgba[2] & 0xFF);
        script.readLine(nullptr, 0);
    }
    return true;
}

// The old flare is released before anything else, so any false return leaves nothing drawable
// behind. The disabled flag is cleared only at the very end, once buffer and screen scale are
// ready.
bool LensFlare::create(int skyDetail) {
    release();
    skyDetail_ = skyDetail;
    if (skyDetail == 3) return false;
    Vantrel::ConfigScriptFile script;
    if (!script.open(LENS_FLARE_FILE)) {
        Tovask::writeErrorLog("[LensFlare] data file(%s) open error\n", LENS_FLARE_FILE);
        return false;
    }
    if (!loadScript(script)) {
        release();
        return false;
    }
    Vantrel::GDevice& gdevice = Vantrel::GDevice::instance();
    uint32_t format = gdevice.getAlphaTextureFormat();
    if (format == Platform::FMT_UNKNOWN) format = Platform::FMT_A8R8G8B8;
    for (size_t i = 0; i < textures_.size(); ++i) {
        char path[64];
        // File numbers start at 1 like the script's texture ids, so id 1 is lensflare1.dds at
        // index 0.
        std::snprintf(path, sizeof path, "data/sky/texture/lensflare%zu.dds", i + 1);
        textures_[i] = std::make_unique<Vantrel::GHTex>(path, format, LENS_FLARE_IDLE_MS);
        textures_[i]->setLastUseTime(0);
    }
    // Four vertices per spot. Depth, rhw and the texture corners are fixed here once; drawSpots
    // rewrites only x, y and colour, so its corner order must match this one.
    vertices_.assign(spots_.size() * 4, TLensVertex{0, 0, 0, 1, 0xFF000000u, 0, 0});
    static const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (size_t i = 0; i < vertices_.size(); ++i) {
        vertices_[i].u = corners[i % 4][0];
        vertices_[i].v = corners[i % 4][1];
    }
    Platform::GfxDevice* device = gdevice.getDevice();
    // With no spots there is nothing to allocate: create still succeeds without a buffer, and
    // drawSpots then returns false.
    if (!spots_.empty() && (!device || !Platform::gfxSucceeded(device->createVertexBuffer(
                                           static_cast<uint32_t>(vertices_.size() * sizeof(TLensVertex)),
                                           Platform::USAGE_DYNAMIC | Platform::USAGE_WRITEONLY, VERTEX_FORMAT,
                                           Platform::POOL_DEFAULT, &vertexBuffer_)))) {
        // Cleared so that release does not touch a pointer left by the failed call.
        vertexBuffer_ = nullptr;
        Tovask::writeErrorLog("[LensFlare] createVertexBuffer error\n");
        release();
        return false;
    }
    // These stand unless frustumExtents replaces them.
    float left = -1, right = 1, bottom = -1, top = 1;
    skyFrame().frustumExtents(left, right, bottom, top);
    // The device's own parameters: a window's are 0 in the engine's copy (the drawable's size).
    uint32_t width = 0, height = 0;
    if (device) {
        width = device->getPresentParameters().backBufferWidth;
        height = device->getPresentParameters().backBufferHeight;
        Platform::GfxViewport viewport{};
        if ((width == 0 || height == 0) && Platform::gfxSucceeded(device->getViewport(&viewport))) {
            width = viewport.width;
            height = viewport.height;
        }
    }
    screenWidth_ = static_cast<float>(width);
    screenHeight_ = static_cast<float>(height);
    // Pixels per unit of x / -z. With extents -1 to 1 and a width of 800 this is 400, so a ratio
    // of 1 lands on the right edge, 400 + 400.
    scaleX_ = right != left ? screenWidth_ / (right - left) : 0.0f;
    scaleY_ = top != bottom ? screenHeight_ / (top - bottom) : 0.0f;
    centreX_ = screenWidth_ / 2;
    centreY_ = screenHeight_ / 2;
    disabled_ = false;
    return true;
}

bool LensFlare::project(const Vantrel::Vec3& sun, const Vantrel::Matrix4& view, float& sx, float& sy) const {
    Vantrel::Vec3 p;
    Vantrel::transformPoint(sun, view, p);
    // The camera looks along -z; a sun in the camera's plane still counts as in front.
    if (p.z > 0.0f) return false;
    // Dividing by the negative z keeps right as right in sx, while in sy a positive height gives a
    // smaller value, because pixel rows count downwards.
    sx = (-1.0f / p.z) * p.x * scaleX_ + centreX_;
    sy = (p.y / p.z) * scaleY_ + centreY_;
    return true;
}

void LensFlare::draw() {
    if (disabled_ || hidden_) return;
    drawFor(Sky::instance().sun().getPosition());
}

void LensFlare::drawFor(const Vantrel::Vec3& sunWorld) {
    if (disabled_ || hidden_) return;
    // Kept in the member because drawSpots reads it for the ground test; a caller of drawSpots
    // alone gets the position of the last drawFor.
    sunPosition_ = sunWorld;
    if (sunPosition_.y < 0.0f) return;
    Vantrel::Matrix4 view;
    if (!skyFrame().viewMatrix(view)) return;
    float sx = 0, sy = 0;
    if (!project(sunPosition_, view, sx, sy)) return;
    drawSpots(sx, sy);
}

// Measures how far the point lies beyond the screen on each axis and uses the larger overshoot,
// capped at the border so the result stays at 0 or more. With a border of 400, a sun 100 pixels
// past an edge gives 1 - 100 * 0.0025 = 0.75.
float LensFlare::intensityAt(float sx, float sy) const {
    float ox = sx < 0.0f ? -sx : sx > screenWidth_ ? sx - screenWidth_ : 0.0f;
    float oy = sy < 0.0f ? -sy : sy > screenHeight_ ? sy - screenHeight_ : 0.0f;
    float outside = std::min(std::max(ox, oy), intensityBorder_);
    return 1.0f - outside * inverseBorder_;
}

bool LensFlare::drawSpots(float sx, float sy) {
    // Spots read without a create have no vertices yet.
    if (vertices_.size() < spots_.size() * 4) return false;
    float intensity = intensityAt(sx, sy);
    if (intensity <= 0.0f) return false;
    // The ground test comes after the intensity test, so a sun too far off screen skips it.
    if (skyFrame().isSegmentBlocked(skyFrame().cameraEye(), sunPosition_)) return false;
    for (size_t k = 0; k < spots_.size(); ++k) {
        const LensFlareSpot& spot = spots_[k];
        // Position scales the offset from the centre: with centre 400 and the sun at 600, position
        // 1 gives 600, 0 gives 400 and -0.5 gives 300, on the opposite side.
        float cx = centreX_ - (centreX_ - sx) * spot.position;
        float cy = centreY_ - (centreY_ - sy) * spot.position;
        // The width scales both directions, so a spot stays square on a screen of any shape.
        float h = spot.radius * screenWidth_;
        // Only alpha fades, rounded down: 200 at intensity 0.5 becomes 100. The colour bits stay
        // as loaded.
        uint32_t alpha = static_cast<uint32_t>(static_cast<float>(spot.colour >> 24) * intensity);
        uint32_t colour = (alpha << 24) | (spot.colour & 0x00FFFFFFu);
        const float corners[4][2] = {{cx - h, cy - h}, {cx + h, cy - h}, {cx + h, cy + h}, {cx - h, cy + h}};
        for (int c = 0; c < 4; ++c) {
            TLensVertex& v = vertices_[4 * k + c];
            v.x = corners[c][0];
            v.y = corners[c][1];
            v.colour = colour;
        }
    }
    // The vertices are filled before the buffer and device are checked, so vertices() shows this
    // frame's spots even when neither exists.
    Platform::GfxDevice* device = Vantrel::GDevice::instance().getDevice();
    if (!vertexBuffer_ || !device) return false;
    void* data = nullptr;
    // Stale vertices from an earlier frame would draw the spots in the wrong place: a frame whose
    // lock fails draws none.
    if (!Platform::gfxSucceeded(vertexBuffer_->lock(0, 0, &data, Platform::LOCK_DISCARD))) {
        Tovask::writeErrorLog("[TLensVertex] prepare cannot vertex lock\n");
        return false;
    }
    // The copy covers the whole buffer, which create sized for exactly these vertices; discarding
    // the old contents in the lock therefore loses nothing.
    std::memcpy(data, vertices_.data(), vertices_.size() * sizeof(TLensVertex));
    vertexBuffer_->unlock();
    device->setStreamSource(0, vertexBuffer_, sizeof(TLensVertex));
    device->setVertexShader(VERTEX_FORMAT);
    for (size_t k = 0; k < spots_.size(); ++k) {
        int id = spots_[k].textureId;
        // A texture id outside the list names no picture: the spot is left out.
        if (id < 1 || id > static_cast<int>(textures_.size())) continue;
        Vantrel::GDevice::instance().setTexture(0, textures_[size_t(id) - 1].get());
        // Spot k owns vertices 4k to 4k + 3, and a fan of two triangles makes its square. Skipped
        // spots keep their place in the buffer, so the offset follows k and not the number drawn.
        device->drawPrimitive(Platform::PT_TRIANGLEFAN, static_cast<uint32_t>(4 * k), 2);
    }
    return true;
}
