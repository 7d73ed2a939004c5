#pragma once
// What transforms, geodes and lights need of the cull, probe and pick traversers beyond vvisitor.h:
// a transform stack, the frustum and ray in the node's own frame, and the places results go. The
// traversers implement these; a node handed a traverser that does not (a plain GCullVisitor, say)
// treats the walk as one it has nothing to give to.
#include "vantrel/scene/vvisitor.h"

#include <cstdint>
#include <vector>

namespace Vantrel {

class GGeode;
class GGeometry;
class GLight;
class GTransform;
class StateGroup;

// Probe and pick flags the leaves and transforms read (constants rather than an enum, so they combine
// with the flags of vvisitor.h).
// Ask each geometry for a precise hit.
inline constexpr std::uint32_t PROBE_PRECISE = 0x01;
// Test each geometry's box.
inline constexpr std::uint32_t PROBE_BOXES = 0x02;
// Keep the matrix of the nearest hit.
inline constexpr std::uint32_t PROBE_HIT_MATRIX = 0x40;
inline constexpr std::uint32_t PROBE_TRACK_MATRIX_A = 0x1000;
inline constexpr std::uint32_t PROBE_TRACK_MATRIX_B = 0x2000;
// Any of these makes a walk carry the current matrix.
inline constexpr std::uint32_t PROBE_TRACK_MATRIX =
    PROBE_HIT_MATRIX | PROBE_TRACK_MATRIX_A | PROBE_TRACK_MATRIX_B;
// Pick: add every geometry whose box passes.
inline constexpr std::uint32_t PICK_GEOMETRIES = 0x02;
// Pick: add the geode alone.
inline constexpr std::uint32_t PICK_GEODES = 0x04;

class GSceneCull : public GCullVisitor {
public:
    GSceneCull* sceneCull() final { return this; }

    // The world matrix of the transform state on top of the stack.
    virtual const Matrix4& getTopMatrix() const = 0;
    // A transform state for `world`; marked for normal renormalisation when this or an enclosing
    // transform has non-uniform scale.
    virtual void pushTransform(const Matrix4& world, bool nonUniformScale) = 0;
    virtual void popTransform() = 0;
    virtual void setCullFrustum(const GPolytope& frustum) = 0;
    // Chooses among a geometry's state groups.
    virtual std::uint32_t getStateGroupMask() const = 0;
    virtual void addDrawable(GGeometry* geometry, StateGroup* states) = 0;
    // Pairs the light with the current world matrix.
    virtual void addLight(GLight* light) = 0;

    // Enters a transform's frame: its world matrix onto the transform stack and the cull frustum moved
    // into the frame. This form goes through the calls above and keeps the outer frustum aside; a
    // traverser that owns its stacks does it in one step.
    virtual void pushFrame(const GTransform& transform);
    // Leaves the frame of the last pushFrame, restoring the outer frustum.
    virtual void popFrame();

private:
    std::vector<GPolytope> outerFrustums_;
};

class GSceneProbe : public GProbeVisitor {
public:
    GSceneProbe* sceneProbe() final { return this; }

    // The ray in the frame of the node being visited; nodes shorten it at hits.
    virtual Ray& ray() = 0;
    // Carried while any PROBE_TRACK_MATRIX flag is set.
    virtual Matrix4& currentMatrix() = 0;
    virtual void setHitGeode(GGeode* geode) = 0;
    virtual void setHitGeometry(GGeometry* geometry) = 0;
    virtual void setHitMatrix(const Matrix4& matrix) = 0;
    virtual void setHit() = 0;
    virtual void clearPath() = 0;
};

class GScenePick : public GPickVisitor {
public:
    GScenePick* scenePick() final { return this; }

    virtual void setPickFrustum(const GPolytope& frustum) = 0;
    virtual Matrix4& currentMatrix() = 0;
    // geometry is null when the geode is picked as a whole.
    virtual void addResult(GGeode* geode, GGeometry* geometry) = 0;
};

}  // namespace Vantrel
