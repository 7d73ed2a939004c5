#pragma once
// The cull traverser: every frame each view walks its scene with one, skipping nodes outside the
// view frustum, collecting transforms, render states and lights on the way down, and handing every
// visible drawable with a complete state set to its cull pipeline. Drawing replays that pipeline,
// applying only the states that change between items. Transform states, state sets, pipelines and
// draw items all come from pools that only grow, so a cull allocates nothing in the steady state.
#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

#include "vantrel/render/vpipeline.h"
#include "vantrel/render/vrenderstate.h"
#include "vantrel/scene/vtraversal.h"

namespace Vantrel {

class GTraverser {
public:
    virtual ~GTraverser() = default;

    std::uint32_t nodeMask_ = 0xFFFFFFFFu;
    float lodScale_ = 1.0f;
    std::int32_t frameNumber_ = 0;
    TimeValue frameTime_;
    // The cull: the state-group mask. Probes and picks: what to record.
    std::uint32_t flags_ = 0;
};

class GCull : public GTraverser, public GSceneCull {
public:
    GCull();
    ~GCull() override;
    GCull(const GCull&) = delete;
    GCull& operator=(const GCull&) = delete;

    void start(float lodScale, std::uint32_t nodeMask, std::uint32_t flags, const Matrix4& viewMatrix,
               const GFrustum& cameraFrustum, int width, int height,
               const GVector<GRenderState*>& defaultStates, const GVector<GRenderState*>* overrideStates,
               std::int32_t frameNumber, const TimeValue& frameTime) override;
    // Sets the lights met, puts the device into the first item's states and draws the pipeline.
    // Nothing collected: nothing is drawn and no light set.
    virtual void draw();

    // What nodes call while they are visited.
    const GPolytope& getCullFrustum() const override { return frustums_[frustumDepth_]; }
    void setCullFrustum(const GPolytope& frustum) override { frustums_[frustumDepth_] = frustum; }
    const Matrix4& getTopMatrix() const override;
    void pushTransform(const Matrix4& world, bool normalize) override;
    void popTransform() override;
    std::uint32_t getStateGroupMask() const override { return flags_; }
    void addDrawable(GGeometry* geometry, StateGroup* states) override;
    void addLight(GLight* light) override;
    // The world matrix is made in the pooled transform state itself and the local frustum in the
    // next slot of the frustum stack, so entering a frame copies neither.
    void pushFrame(const GTransform& transform) override;
    void popFrame() override;

    // Installs a state unless its kind is locked; returns the state replaced, or null when locked.
    GRenderState* setState(GRenderState* state);
    // setState, then locks the kind for the rest of this cull.
    GRenderState* lockState(GRenderState* state);
    // Installs whatever the lock (null: nothing).
    void restoreState(GRenderState* state);
    // Installs and unlocks (null: nothing).
    void unlockState(GRenderState* state);
    // Until popped, drawables go into a fresh sub-pipeline, which then becomes one item of the
    // pipeline below it.
    GRegularPipeline* pushPipeline();
    void popPipeline();

    GCullPipeline& cullPipeline() { return cullPipeline_; }
    const GStateSet& currentStates() const { return current_; }
    GStateSet& deviceStates() { return device_; }
    bool isLocked(int kind) const { return locked_[kind]; }
    const GFrustum& getCameraFrustum() const { return cameraFrustum_; }
    const Matrix4& getViewMatrix() const { return viewMatrix_; }
    int getWidth() const { return width_; }
    int getHeight() const { return height_; }
    int transformPoolSize() const { return transformPool_.size(); }
    int stateSetPoolSize() const { return stateSetPool_.size(); }
    int lightCount() const { return static_cast<int>(lights_.size()); }

protected:
    // Lights and the first item's states; false when nothing was collected.
    bool prepareDraw();

    int width_ = 0;
    int height_ = 0;
    GFrustum cameraFrustum_;
    Matrix4 viewMatrix_;
    Matrix4 inverseViewMatrix_;
    std::vector<GRSTransform*> transformStack_;
    int nextTransformIndex_ = 0;
    bool locked_[GRenderState::KIND_COUNT] = {};
    GStateSet device_;
    GPipelinePool pipelinePool_{10, 10};
    GCullPipeline cullPipeline_{&pipelinePool_};
    std::vector<GPipeline*> pipelineStack_;
    GPool<GRSTransform> transformPool_{100, 100};
    GPool<GStateSet> stateSetPool_{100, 100};
    std::vector<std::pair<const Matrix4*, GLight*>> lights_;

private:
    // Every change of current_ goes through here, so that the shared copy below is never stale.
    void changeCurrent(int kind, GRenderState* state) {
        current_[kind] = state;
        shared_ = nullptr;
    }

    GStateSet current_;
    // A pooled copy of current_ for the drawables that add no state of their own (most of them):
    // they all point at it until current_ changes. Null until the first such drawable.
    GStateSet* shared_ = nullptr;
    // The cull frustum of each frame entered, the innermost at frustumDepth_ (a deque: slots stay put
    // while it grows, so a frustum a node holds survives the push of a deeper one).
    std::deque<GPolytope> frustums_{1};
    std::size_t frustumDepth_ = 0;
};

}  // namespace Vantrel
