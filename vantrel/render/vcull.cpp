/*
 * Gathers drawables, lights and render states while the scene is visited, then replays the result
 * on the device. start resets the pools, stacks and locks, brings the camera frustum into world
 * space and installs the opening states. Pushes and pops then follow the nesting of the scene, and
 * a drawable is queued with a pointer to a pooled copy of current_. Lights and queued items point
 * into the pools, so what one cull gathered can be drawn only until the next start.
 */
#include "vantrel/render/vcull.h"

#include "platform/gfx/pgfxdevice.h"
#include "vantrel/render/vlight.h"
#include "vantrel/scene/vgeometry.h"
#include "vantrel/scene/vtransform.h"

namespace Vantrel {

namespace {

// The flat array is taken row by row: element 6 lands in row 1, column 2.
Platform::GfxMatrix cullMatrixToDevice(const Matrix4& m) {
    Platform::GfxMatrix g;
    for (int i = 0; i < 16; ++i) g.m[i / 4][i % 4] = m.m[i];
    return g;
}

}  // namespace

GCull::GCull() {
    cullPipeline_.setGroupingKinds({GRenderState::KIND_TRANSFORM});
}

GCull::~GCull() = default;

void GCull::start(float lodScale, std::uint32_t nodeMask, std::uint32_t flags, const Matrix4& viewMatrix,
                  const GFrustum& cameraFrustum, int width, int height,
                  const GVector<GRenderState*>& defaultStates, const GVector<GRenderState*>* overrideStates,
                  std::int32_t frameNumber, const TimeValue& frameTime) {
    // The lights hold pointers to matrices inside pooled transforms, and shared_ points into the
    // state set pool, so both are dropped along with the pools they refer to.
    lights_.clear();
    transformPool_.reset();
    stateSetPool_.reset();
    shared_ = nullptr;
    pipelinePool_.reset();
    pipelineStack_.clear();

    lodScale_ = lodScale;
    nodeMask_ = nodeMask;
    flags_ = flags;
    width_ = width;
    height_ = height;

    cameraFrustum_ = cameraFrustum;
    viewMatrix_ = viewMatrix;
    // The camera frustum is given in view space, so the inverse of the view matrix takes it to
    // world space, where the outermost nodes are tested against slot 0.
    Matrix4::invertRigid(inverseViewMatrix_, viewMatrix);
    frustumDepth_ = 0;
    frustums_[0].transform(cameraFrustum, inverseViewMatrix_);

    frameNumber_ = frameNumber;
    frameTime_ = frameTime;
    transformStack_.clear();
    nextTransformIndex_ = 0;

    GRSTransform* root = transformPool_.take();
    root->matrix_.setIdentity();
    root->normalizeNormals_ = false;
    root->setIndex(nextTransformIndex_++);

    if (Platform::GfxDevice* device = GRenderState::device())
        device->setTransform(Platform::TS_VIEW, cullMatrixToDevice(viewMatrix_));

    transformStack_.push_back(root);
    changeCurrent(GRenderState::KIND_TRANSFORM, root);

    // Overrides go in first and lock their kinds, so the defaults set afterwards cannot replace
    // them. If two overrides share a kind, the first one wins, because setState refuses a locked
    // kind. A kind named in neither list keeps its state from the previous cull.
    for (bool& l : locked_) l = false;
    if (overrideStates) {
        for (int i = 0; i < overrideStates->count(); ++i) lockState(overrideStates->at(i));
    }
    for (int i = 0; i < defaultStates.count(); ++i) setState(defaultStates.at(i));

    cullPipeline_.ensureInner(current_);
    cullPipeline_.clear();
}

const Matrix4& GCull::getTopMatrix() const {
    return transformStack_.empty() ? Matrix4::IDENTITY : transformStack_.back()->matrix_;
}

// Takes a finished world matrix, which replaces the top one instead of being multiplied with it.
// The frustum stack is left alone, so the matching call is popTransform and not popFrame.
void GCull::pushTransform(const Matrix4& world, bool normalize) {
    GRSTransform* t = transformPool_.take();
    t->matrix_ = world;
    // Once an outer transform asks for normalised normals, everything nested below it does too.
    bool inherited = !transformStack_.empty() && transformStack_.back()->normalizeNormals_;
    t->normalizeNormals_ = inherited || normalize;
    t->setIndex(nextTransformIndex_++);
    transformStack_.push_back(t);
    changeCurrent(GRenderState::KIND_TRANSFORM, t);
}

void GCull::popTransform() {
    if (transformStack_.empty()) return;
    transformStack_.pop_back();
    changeCurrent(GRenderState::KIND_TRANSFORM, transformStack_.empty() ? nullptr : transformStack_.back());
}

void GCull::pushFrame(const GTransform& transform) {
    GRSTransform* t = transformPool_.take();
    const GRSTransform* outer = transformStack_.empty() ? nullptr : transformStack_.back();
    const Matrix4& top = outer ? outer->matrix_ : Matrix4::IDENTITY;
    if (transform.local_.isAffine() && top.isAffine())
        Matrix4::multiplyAffine(t->matrix_, transform.local_, top);
    else
        Matrix4::multiply(t->matrix_, transform.local_, top);
    t->normalizeNormals_ = (outer && outer->normalizeNormals_) || transform.hasNonUniformScale();
    t->setIndex(nextTransformIndex_++);
    transformStack_.push_back(t);
    changeCurrent(GRenderState::KIND_TRANSFORM, t);

    // Slots are added only when the nesting goes deeper than before: the first frame raises the
    // depth to 1, equal to the starting size of 1, so a second slot is made. Later frames at that
    // depth overwrite it.
    if (++frustumDepth_ == frustums_.size()) frustums_.emplace_back();
    transform.toLocalFrame(frustums_[frustumDepth_], frustums_[frustumDepth_ - 1]);
}

void GCull::popFrame() {
    popTransform();
    // Depth 0 holds the world space frustum from start and stays in place even if pops outnumber
    // pushes.
    if (frustumDepth_ > 0) --frustumDepth_;
}

void GCull::addDrawable(GGeometry* geometry, StateGroup* states) {
    if (!geometry || !geometry->isEnabled()) return;
    // A state group that changes nothing unlocked (empty, or repeating what is current) shares the
    // copy of current_ with every other such drawable until current_ changes.
    bool own = false;
    const GVector<GRenderState*>* list = states ? &states->getStates() : nullptr;
    if (list) {
        for (GRenderState* s : *list) {
            // States are compared by pointer, so a different object with equal settings still
            // gives the drawable a set of its own.
            if (s && !locked_[s->getKind()] && current_[s->getKind()] != s) {
                own = true;
                break;
            }
        }
    }
    GStateSet* set;
    if (own) {
        set = stateSetPool_.take();
        *set = current_;
        for (GRenderState* s : *list) {
            if (s && !locked_[s->getKind()]) (*set)[s->getKind()] = s;
        }
    } else {
        if (!shared_) {
            shared_ = stateSetPool_.take();
            *shared_ = current_;
        }
        set = shared_;
    }
    if (!pipelineStack_.empty()) {
        GDrawablePair* pair = cullPipeline_.takePair();
        pair->drawable_ = geometry;
        pair->stateSet_ = set;
        pipelineStack_.back()->add(pair);
    } else {
        cullPipeline_.addDrawable(geometry, set);
    }
}

void GCull::addLight(GLight* light) {
    if (!light) return;
    // Only the address of the matrix is kept. Popping the transform does not disturb it, since the
    // pooled object is not handed out again before the pool is reset.
    lights_.emplace_back(&getTopMatrix(), light);
}

// Null comes back for a null state, for a locked kind, and also when the kind had no state before.
GRenderState* GCull::setState(GRenderState* state) {
    if (!state) return nullptr;
    int kind = state->getKind();
    if (locked_[kind]) return nullptr;
    GRenderState* old = current_[kind];
    changeCurrent(kind, state);
    return old;
}

GRenderState* GCull::lockState(GRenderState* state) {
    GRenderState* old = setState(state);
    if (state) locked_[state->getKind()] = true;
    return old;
}

void GCull::restoreState(GRenderState* state) {
    if (state) changeCurrent(state->getKind(), state);
}

void GCull::unlockState(GRenderState* state) {
    if (!state) return;
    changeCurrent(state->getKind(), state);
    locked_[state->getKind()] = false;
}

GRegularPipeline* GCull::pushPipeline() {
    GRegularPipeline* p = pipelinePool_.take();
    p->clear();
    pipelineStack_.push_back(p);
    return p;
}

void GCull::popPipeline() {
    if (pipelineStack_.empty()) return;
    GPipeline* p = pipelineStack_.back();
    pipelineStack_.pop_back();
    // A sub-pipeline that received nothing has no first state set and is dropped, so no empty item
    // reaches the pipeline below.
    if (!p->firstStateSet()) return;
    if (!pipelineStack_.empty())
        pipelineStack_.back()->add(p);
    else
        cullPipeline_.add(p);
}

bool GCull::prepareDraw() {
    GStateSet* first = cullPipeline_.firstStateSet();
    if (!first) return false;
    Platform::GfxDevice* device = GRenderState::device();
    if (device) {
        std::uint32_t i = 0;
        for (; i < lights_.size(); ++i) {
            device->setTransform(Platform::TS_WORLD, cullMatrixToDevice(*lights_[i].first));
            GLight* light = lights_[i].second;
            light->applyLight(i);
            // A disabled light still uses up its index: applyLight loads nothing and the slot is
            // switched off here, so the lights after it keep their numbers.
            device->lightEnable(i, light->isEnabled());
        }
        // Another view's draw may have left more lights on than this one set, in any slot: the
        // device lights the first enabled ones, so a stale slot past this view's lights still shows.
        for (; i < Platform::GFX_LIGHT_SLOTS; ++i) {
            bool on = false;
            if (Platform::gfxSucceeded(device->getLightEnable(i, &on)) && on) device->lightEnable(i, false);
        }
    }
    // The light loop leaves the world matrix of the last light on the device, so the states of the
    // first item have to be applied after it.
    applyAll(device_, *first);
    return true;
}

void GCull::draw() {
    if (!prepareDraw()) return;
    cullPipeline_.draw(device_);
}

}  // namespace Vantrel
