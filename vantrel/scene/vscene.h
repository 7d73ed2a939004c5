#pragma once
// GScene: the root group of a rendered scene. It keeps the default render state of each kind (what a
// drawable gets for every kind it does not set itself), counts frames, stamps the time for the
// per-frame update and starts the drawing walk with a level-of-detail scale derived from the camera.
#include "vantrel/scene/vgroup.h"

namespace Vantrel {

class GObject;
class GViewPlatform;

// The render states are made by the render-state module, which installs these hooks (null members:
// a scene gets no default states). Each scene keeps the hooks it was built with.
struct GSceneStateHooks {
    // Appends the default states, in their fixed order, to a new scene's list. The scene takes no
    // reference on them.
    void (*createDefaults)(GVector<GRenderState*>& states) = nullptr;
    // The state as the reference-counted object it is, and its render-state kind.
    GObject* (*asObject)(GRenderState* state) = nullptr;
    int (*kindOf)(GRenderState* state) = nullptr;
};

// Returns the hooks installed before.
GSceneStateHooks setSceneStateHooks(const GSceneStateHooks& hooks);

class GScene : public GGroup {
public:
    GScene();
    // Deletes every default state nobody references; a referenced one is left alone with a warning.
    ~GScene() override;

    using GGroup::cull;
    using GGroup::update;

    // The per-frame update of the whole tree: counts the frame and stamps the time.
    void update();
    // Starts `cull` for this scene and walks the tree with every frustum plane selected.
    void cull(GCullVisitor* cull, float fovX, float fovY, int width, int height, const GFrustum& frustum,
              const Matrix4& viewMatrix, const GVector<GRenderState*>* overrideStates, std::uint32_t nodeMask,
              std::uint32_t stateGroupMask);

    // The same from a view platform: the field of view of its camera when that is a perspective camera
    // (a quarter turn of pi otherwise), its view matrix and its camera's frustum.
    void cull(GCullVisitor* cull, const GViewPlatform& platform, int width, int height,
              const GVector<GRenderState*>* overrideStates, std::uint32_t nodeMask,
              std::uint32_t stateGroupMask);
    // Culls with a traverser of its own and has it draw what it collected at once.
    void cullAndDraw(float fovX, float fovY, int width, int height, const GFrustum& frustum,
                     const Matrix4& viewMatrix, const GVector<GRenderState*>* overrideStates,
                     std::uint32_t nodeMask, std::uint32_t stateGroupMask);

    // 1 for a 1024-pixel-wide view with a 45 degree field of view; larger for wider or smaller views.
    static float computeLodScale(float fovX, float fovY, int width, int height);

    const GVector<GRenderState*>& getDefaultStates() const { return defaultStates_; }
    std::int32_t getFrameCount() const { return frameCount_; }
    const TimeValue& getTime() const { return time_; }

private:
    GSceneStateHooks hooks_;
    GVector<GRenderState*> defaultStates_;
    std::int32_t frameCount_ = 0;
    TimeValue time_;
};

}  // namespace Vantrel
