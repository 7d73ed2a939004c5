/*
 * Runs a scene's frames and manages its default render states through hooks shared by the whole
 * process. A new scene copies the installed hooks and has them fill its state list. For each
 * frame, update advances the count and time, and cull hands both to the traverser before walking
 * the tree, so update comes first.
 */
#include "vantrel/scene/vscene.h"

#include "tovask/tlog.h"

#include <mutex>

namespace Vantrel {

namespace {

// Made on first use, so hooks can be installed even during static initialisation.
std::mutex& hooksLock() {
    static std::mutex lock;
    return lock;
}

GSceneStateHooks& installedHooks() {
    static GSceneStateHooks hooks;
    return hooks;
}

GSceneStateHooks currentHooks() {
    std::lock_guard<std::mutex> hold(hooksLock());
    return installedHooks();
}

}  // namespace

GSceneStateHooks setSceneStateHooks(const GSceneStateHooks& hooks) {
    std::lock_guard<std::mutex> hold(hooksLock());
    GSceneStateHooks previous = installedHooks();
    installedHooks() = hooks;
    return previous;
}

GScene::GScene() : hooks_(currentHooks()) {
    if (hooks_.createDefaults) hooks_.createDefaults(defaultStates_);
}

GScene::~GScene() {
    for (GRenderState* state : defaultStates_) {
        GObject* object = hooks_.asObject ? hooks_.asObject(state) : nullptr;
        if (!object) continue;
        // The list holds no reference of its own, so a count of 0 means nobody else has claimed
        // the state.
        if (object->getRefCount() == 0) {
            delete object;
        } else {
            Tovask::standardOutput() << "~GScene() warning: default statelet (type = "
                                     << (hooks_.kindOf ? hooks_.kindOf(state) : -1)
                                     << "), ref count = " << object->getRefCount() << '\n';
        }
    }
}

void GScene::update() {
    ++frameCount_;
    time_ = TimeValue::now();
    GUpdateInfo info;
    info.frameCount = frameCount_;
    info.seconds = time_.seconds;
    info.nanoseconds = time_.nanoseconds;
    update(info);
}

void GScene::cull(GCullVisitor* traverser, float fovX, float fovY, int width, int height,
                  const GFrustum& frustum, const Matrix4& viewMatrix,
                  const GVector<GRenderState*>* overrideStates, std::uint32_t nodeMask,
                  std::uint32_t stateGroupMask) {
    float scale = computeLodScale(fovX, fovY, width, height);
    traverser->start(scale, nodeMask, stateGroupMask, viewMatrix, frustum, width, height, defaultStates_,
                     overrideStates, frameCount_, time_);
    cull(traverser, frustum.allPlanesMask());
}

float GScene::computeLodScale(float fovX, float fovY, int width, int height) {
    float fx = (static_cast<float>(width) * 0.5f) / Math::tan(fovX * 0.5f);
    float fy = (static_cast<float>(height) * 0.5f) / Math::tan(fovY * 0.5f);
    // The axis with the longer focal length in pixels decides, together with its own angle in
    // radians. For 512 by 512 at pi/4 both ways, focal is 256 / tan(pi/8), giving 2 * 1 = 2.
    float focal = fx > fy ? fx : fy;
    float fov = fx > fy ? fovX : fovY;
    return 512.0f / Math::TAN_PI_8 / focal * (fov / (Math::PI * 0.25f));
}

}  // namespace Vantrel
