/*
 * Gives actors shadows of two kinds: silhouettes seen from a light and rendered into a texture,
 * and flat textured quads, the blobs, at their feet. init loads the blob texture and picks the
 * mode. Each frame render comes first: it places the light, builds the matrix that looks up the
 * texture, draws the near actors into it and marks who still needs a blob; draw then reads those
 * marks. Mode 3 means there is no target and only the player gets a blob. What they need of the
 * world comes through ShadowScene, which can be replaced.
 */
#include "imbrel/effect/shadowmanager.h"

#include <algorithm>
#include <cmath>

#include "imbrel/character/actor.h"
#include "imbrel/character/actormanager.h"
#include "imbrel/character/actorworld.h"
#include "imbrel/character/chardata.h"
#include "imbrel/character/optionsettings.h"
#include "imbrel/world/lightmap.h"
#include "imbrel/world/sky.h"
#include "platform/gfx/pgfxdevice.h"
#include "platform/gfx/pgldevice.h"
#include "platform/gfx/psprite.h"
#include "tovask/terrorlog.h"
#include "vantrel/render/vtexture.h"
#include "vantrel/runtime/vgdevice.h"

using Vantrel::Matrix4;
using Vantrel::Vec3;

namespace {

ShadowScene* installedShadowScene = nullptr;
ShadowManager* madeShadowManager = nullptr;

// Element i goes to row i / 4, column i % 4, so element 6 lands in m[1][2]. shadowEngineMatrix is
// the exact reverse; the two must change together.
Platform::GfxMatrix shadowDeviceMatrix(const Matrix4& m) {
    Platform::GfxMatrix out;
    for (int i = 0; i < 16; ++i) out.m[i / 4][i % 4] = m.m[i];
    return out;
}

Matrix4 shadowEngineMatrix(const Platform::GfxMatrix& g) {
    Matrix4 out;
    for (int i = 0; i < 16; ++i) out.m[i] = g.m[i / 4][i % 4];
    return out;
}

}  // namespace

Actor* ShadowScene::localPlayer() {
    return localActor(ActorWorld::current().playerData());
}

std::vector<Actor*> ShadowScene::actors() {
    std::vector<Actor*> out;
    for (const auto& [key, actor] : ActorManager::instance().keys().actors())
        if (actor) out.push_back(actor);
    return out;
}

// An actor without a mixer counts as not shown, so it neither casts into the target nor gets a
// blob from the list.
bool ShadowScene::shows(Actor& actor) {
    return actor.mixer() && actor.mixer()->isDrawn();
}

void ShadowScene::drawForShadow(Actor& actor) {
    actor.drawForShadow();
}

// An unknown species gives radius 0, which shrinks the blob to a point.
float ShadowScene::blobRadius(const Actor& actor) {
    const CharacterDataTable::Species* species = CharacterDataTable::instance().species(actor.speciesIndex());
    return species ? species->radius : 0.0f;
}

float ShadowScene::nightFactor() {
    return LightMapManager::instance().currentNightFactor();
}

float ShadowScene::sunAngle() {
    return Sun::instance().angle();
}

bool ShadowScene::nearestLight(float x, float z, float& angle) {
    return LightMapManager::instance().findNearestLight(x, z, angle);
}

int ShadowScene::shadowOption() {
    return optionSettings().shadow();
}

int ShadowScene::shadowTargetOption() {
    return optionSettings().shadowSize();
}

bool ShadowScene::softwareRenderer() {
    return Platform::rendersInSoftware(device());
}

Platform::GfxDevice* ShadowScene::device() {
    return Vantrel::GDevice::instance().getDevice();
}

// The installed scene is looked up on each call, so a change takes effect at the next one. It is
// not owned and has to outlive its use.
ShadowScene& ShadowScene::current() {
    static ShadowScene fallback;
    return installedShadowScene ? *installedShadowScene : fallback;
}

void ShadowScene::install(ShadowScene* scene) {
    installedShadowScene = scene;
}

ShadowManager& ShadowManager::instance() {
    static ShadowManager manager;
    return manager;
}

// Never makes a manager, unlike instance: null until one is constructed and again once it is
// destroyed.
ShadowManager* ShadowManager::existing() {
    return madeShadowManager;
}

ShadowManager::ShadowManager() {
    // Half of a 22.5 degree field of view: the tangent of 11.25 degrees is about 0.199, so the
    // scale is about 5.03.
    const float c = 1.0f / std::tan(3.14159265f / 16.0f);
    // The third row copies z into both z and w, so after the divide every point has depth 1. Depth
    // cannot sort anything in this projection.
    shadowProjection_.set(c, 0, 0, 0, 0, c, 0, 0, 0, 0, 1, 1, 0, 0, -0.0f, 0);
    // Takes clip coordinates from -1..1 to texture coordinates 0..1 and turns y over: after the
    // divide x = -1 becomes 0, and y = 1 becomes 0, the top row.
    bias_.set(0.5f, 0, 0, 0, 0, -0.5f, 0, 0, 0, 0, 1, 0, 0.5f, 0.5f, 0, 1);
    // In the same corner order as the positions that draw fills in; changing one order alone would
    // twist the blob's image.
    const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; ++i) blobVertices_[i] = {0, 0, 0, uv[i][0], uv[i][1]};
    madeShadowManager = this;
    // Making the manager already loads the texture and tries for a target. Without a device at
    // that moment the mode stays 3 until init is called again.
    init();
}

ShadowManager::~ShadowManager() {
    madeShadowManager = nullptr;
    releaseTarget();
}

void ShadowManager::releaseTarget() {
    // Users go before what they use: the helper, then the surface, then the texture it belongs to.
    // This is also reached with only some of them made.
    renderToSurface_.reset();
    Platform::gfxRelease(shadowSurface_);
    Platform::gfxRelease(shadowTexture_);
    targetSize_ = 0;
}

// Drops the blob texture as well, which init would keep. Afterwards render and draw do nothing
// until init has run again.
void ShadowManager::release() {
    ready_ = false;
    mode_ = 3;
    releaseTarget();
    blobTexture_.reset();
}

// Leaves either a complete target or none: each failure gives back what was made so far, so the
// caller can try again with another size.
bool ShadowManager::createTarget(Platform::GfxDevice& device, uint32_t size) {
    const uint32_t format = Vantrel::GDevice::instance().getTextureFormat() == Platform::FMT_UNKNOWN
                                ? Platform::FMT_A8R8G8B8
                                : Vantrel::GDevice::instance().getTextureFormat();
    if (Platform::gfxFailed(device.createTexture(size, size, 1, Platform::USAGE_RENDERTARGET, format,
                                                 Platform::POOL_DEFAULT, &shadowTexture_)) ||
        !shadowTexture_) {
        shadowTexture_ = nullptr;
        return false;
    }
    if (Platform::gfxFailed(shadowTexture_->getSurfaceLevel(0, &shadowSurface_)) || !shadowSurface_) {
        shadowSurface_ = nullptr;
        releaseTarget();
        return false;
    }
    // A framebuffer the device cannot complete shows only when it is bound: try it once, cleared.
    renderToSurface_ = std::make_unique<Platform::GfxRenderToSurface>(&device, size, size, format, false, 0);
    if (Platform::gfxFailed(renderToSurface_->beginScene(shadowSurface_, nullptr))) {
        releaseTarget();
        return false;
    }
    device.clear(0, nullptr, Platform::CLEAR_TARGET, TARGET_CLEAR, 1.0f, 0);
    renderToSurface_->endScene();
    targetSize_ = size;
    return true;
}

// Can be called again, for example after an option changes: the target is rebuilt, but a blob
// texture already loaded is kept. It starts from not ready and mode 3, so each early return leaves
// a state that render and draw understand.
void ShadowManager::init() {
    ready_ = false;
    mode_ = 3;
    releaseTarget();
    ShadowScene& scene = ShadowScene::current();
    if (!blobTexture_) {
        // Loaded at once, so a missing file shows now and not at the first blob.
        auto blob = std::make_unique<Vantrel::GHTex>(BLOB_TEXTURE_PATH,
                                                     Vantrel::GDevice::instance().getAlphaTextureFormat(), 0);
        if (!blob->getTexture()) {
            Tovask::writeErrorLog("ShadowManager %s error\n", BLOB_TEXTURE_PATH);
            return;
        }
        blobTexture_ = std::move(blob);
    }
    // From here on the player's blob works, whatever becomes of the target.
    ready_ = true;
    const int option = scene.shadowOption();
    lightDistance_ = 60.0f;
    uint32_t size = 0;
    if (option == 2) {
        // A nearer light covers less ground. Its reach is 10 times this value both sideways and
        // up, so it stands about 339 units from the player and not 849, and half the width seen
        // there falls from about 169 units to 68. The smaller target has less to cover.
        lightDistance_ = 24.0f;
        size = SMALL_TARGET_SIZE;
    }
    Platform::GfxDevice* device = scene.device();
    if (option != 2 && device)
        size = largeTargetSize(device->getCaps().maxTextureWidth, scene.softwareRenderer(),
                               scene.shadowTargetOption());
    // Option 3 asks for the blob alone, so no target is made.
    if (option == 3) return;
    if (!device || size == 0) return;
    if (!createTarget(*device, size)) {
        Tovask::debugTrace("ShadowManager CreateTexture error %u\n", size);
        // One retry at half the size, 1024 becoming 512 for example; the check on zero stops a
        // size of 1 from being halved to nothing.
        if (size / 2 == 0 || !createTarget(*device, size / 2)) {
            Tovask::writeErrorLog("ShadowManager CreateTexture error\n");
            // Without a target the shadows fall back to the player's blob.
            return;
        }
    }
    // Set last, so a mode other than 3 means that a target exists.
    mode_ = option;
}

// With nothing asked, the size depends on the renderer alone. Otherwise it doubles from the
// minimum while the next size still fits the request: starting from 256, a request for 1500 would
// stop at 1024 if the maximum allows it. A request below the minimum still gives the minimum, and
// the device's widest texture limits the result in both cases.
uint32_t ShadowManager::largeTargetSize(uint32_t widestTexture, bool software, int asked) {
    uint32_t size = software ? SOFTWARE_TARGET_SIZE : MAX_TARGET_SIZE;
    if (asked > 0) {
        size = MIN_TARGET_SIZE;
        while (size * 2 <= static_cast<uint32_t>(asked) && size < MAX_TARGET_SIZE) size *= 2;
    }
    return std::min({size, widestTexture, MAX_TARGET_SIZE});
}

float ShadowManager::sunLightAngle(float sunAngle) {
    if (sunAngle <= 1.57f) return 1.57f;
    if (sunAngle >= 4.71f) return 4.71f;
    return sunAngle + 3.14f;
}

// Builds a view matrix for row vectors: the side, up and forward axes stand in the columns and the
// translation in the last row. The fixed up direction means eye and target must not lie straight
// above each other, or the side axis would have no length. render keeps to this, since its light
// stands as far to the side as it does above.
Matrix4 ShadowManager::lookAt(const Vec3& eye, const Vec3& at) {
    Vec3 c(at.x - eye.x, at.y - eye.y, at.z - eye.z);
    c.normalize();
    // up x c, up = (0, 1, 0).
    Vec3 a(c.z, 0.0f, -c.x);
    a.normalize();
    // Forward x side; both are unit length and at right angles, so this needs no normalizing.
    const Vec3 b(c.y * a.z - c.z * a.y, c.z * a.x - c.x * a.z, c.x * a.y - c.y * a.x);
    return Matrix4(a.x, b.x, c.x, 0, a.y, b.y, c.y, 0, a.z, b.z, c.z, 0, -a.dot(eye), -b.dot(eye),
                   -c.dot(eye), 1);
}

void ShadowManager::render() {
    if (!ready_ || mode_ == 3) return;
    ShadowScene& scene = ShadowScene::current();
    Actor* player = scene.localPlayer();
    Platform::GfxDevice* device = scene.device();
    if (!player || !device || !renderToSurface_) return;
    const std::vector<Actor*> casters = scene.actors();
    // Everyone starts with a blob and loses it only once drawn into the target, so if the target
    // cannot be bound below, the blobs remain.
    for (Actor* a : casters) a->setDrawsBlob(true);
    const Vec3 p = player->getPosition();
    const float sun = scene.sunAngle();
    if (scene.nightFactor() <= 0.5f) {
        lightAngle_ = sunLightAngle(sun);
    } else {
        float towards = 0.0f;
        // An angle of 0 from the nearest light gives -1.57, which puts the shadow's light on the
        // player's negative x side. With no light near, the sun's angle is used as it is, without
        // sunLightAngle's limits.
        lightAngle_ = scene.nearestLight(p.x, p.z, towards) ? -towards - 1.57f : sun;
    }
    const float reach = 10.0f * lightDistance_;
    // As high as it is far sideways, so the light falls at 45 degrees. Angle 0 puts it towards
    // positive z, 1.57 towards positive x.
    lightPosition_.set(p.x + std::sin(lightAngle_) * reach, p.y + reach, p.z + std::cos(lightAngle_) * reach);
    lightView_ = lookAt(lightPosition_, p);

    Platform::GfxMatrix deviceView = Platform::GfxMatrix::identity();
    // Reads the camera's view, which must already be set for this frame, before the light's view
    // replaces it further down.
    device->getTransform(Platform::TS_VIEW, &deviceView);
    Matrix4 cameraToWorld, step;
    // The chain runs camera space, world, light view, light projection, texture coordinates, so
    // textureMatrix_ expects positions in camera space. invertRigid holds only for a view made of
    // rotation and translation, without scale.
    Matrix4::invertRigid(cameraToWorld, shadowEngineMatrix(deviceView));
    Matrix4::multiply(step, cameraToWorld, lightView_);
    Matrix4::multiply(step, step, shadowProjection_);
    Matrix4::multiply(textureMatrix_, step, bias_);

    if (Platform::gfxFailed(renderToSurface_->beginScene(shadowSurface_, nullptr))) return;
    using namespace Platform;
    device->clear(0, nullptr, CLEAR_TARGET, TARGET_CLEAR, 1.0f, 0);
    device->setRenderState(RS_ZWRITEENABLE, 0);
    // No depth test is needed: each caster is filled with one flat colour, so the order in which
    // they overlap does not show.
    device->setRenderState(RS_ZENABLE, 0);
    device->setRenderState(RS_ALPHABLENDENABLE, 0);
    device->setRenderState(RS_ALPHATESTENABLE, 0);
    device->setRenderState(RS_LIGHTING, 0);
    device->setRenderState(RS_FOGENABLE, 0);
    device->setRenderState(RS_CULLMODE, CULL_NONE);
    device->setRenderState(RS_FILLMODE, FILL_SOLID);
    device->setTexture(0, nullptr);
    device->setRenderState(RS_TEXTUREFACTOR, CASTER_FACTOR);
    // Takes the colour from the texture factor alone, so skin and vertex colours leave no trace in
    // the silhouette.
    device->setTextureStageState(0, TSS_COLOROP, TOP_SELECTARG1);
    device->setTextureStageState(0, TSS_COLORARG1, TA_TFACTOR);
    device->setTextureStageState(0, TSS_ALPHAOP, TOP_DISABLE);
    device->setTextureStageState(1, TSS_COLOROP, TOP_DISABLE);
    device->setTextureStageState(1, TSS_ALPHAOP, TOP_DISABLE);
    device->setTransform(TS_WORLD, GfxMatrix::identity());
    device->setTransform(TS_VIEW, shadowDeviceMatrix(lightView_));
    device->setTransform(TS_PROJECTION, shadowDeviceMatrix(shadowProjection_));
    // The player is drawn without asking shows. When also among the casters, the player is drawn a
    // second time below, and it is that pass which takes the blob away.
    scene.drawForShadow(*player);
    // The limits are squares because they are compared with a squared distance on the ground
    // plane.
    const float reachSquared = mode_ == 1 ? NEAR_CASTERS_SQUARED : FEW_CASTERS_SQUARED;
    for (Actor* a : casters) {
        // An actor passed over here keeps the mark set above, so draw gives it a blob if it is
        // shown.
        if (!scene.shows(*a) || a->getPosition().distanceSqXZ(p) >= reachSquared) continue;
        scene.drawForShadow(*a);
        a->setDrawsBlob(false);
    }
    renderToSurface_->endScene();
}

// Blending, depth and the world transform are left as the caller set them. The corners are
// computed in world coordinates, so the world transform should be the identity.
void ShadowManager::draw() {
    if (!ready_) return;
    ShadowScene& scene = ShadowScene::current();
    Actor* player = scene.localPlayer();
    Platform::GfxDevice* device = scene.device();
    if (!player || !device) return;
    using namespace Platform;
    device->setRenderState(RS_ALPHATESTENABLE, 0);
    device->setTextureStageState(0, TSS_MIPFILTER, TEXF_LINEAR);
    device->setTexture(0, blobTexture_ ? blobTexture_->getTexture() : nullptr);
    // The format has to describe BlobVertex exactly: a position followed by one pair of texture
    // coordinates.
    device->setVertexShader(BLOB_VERTEX_FORMAT);
    auto blob = [&](const Actor& a) {
        const float r = scene.blobRadius(a);
        const Vec3& at = a.getPosition();
        const float corners[4][2] = {{-r, -r}, {r, -r}, {r, r}, {-r, r}};
        for (int i = 0; i < 4; ++i) {
            blobVertices_[i].x = at.x + corners[i][0];
            // All four corners take the actor's own height plus a fixed lift, so the quad stays
            // level and does not follow a slope.
            blobVertices_[i].y = at.y + BLOB_HEIGHT;
            blobVertices_[i].z = at.z + corners[i][1];
        }
        // Four corners make two triangles. The one vertex array is refilled for each actor, and
        // its texture coordinates stay as the constructor set them.
        device->drawPrimitiveUP(PT_TRIANGLEFAN, 2, blobVertices_, sizeof(BlobVertex));
    };
    if (mode_ == 3) {
        // Neither shows nor the blob mark is asked here, because render returns early in this mode
        // and sets no marks.
        blob(*player);
        return;
    }
    for (Actor* a : scene.actors())
        if (scene.shows(*a) && a->drawsBlob()) blob(*a);
}
