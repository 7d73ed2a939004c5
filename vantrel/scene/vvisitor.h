#pragma once
// What the scene-graph nodes need of the traversers that walk them. The cull, probe and pick
// traversers implement these interfaces; the nodes know nothing else about them, so the node side of
// every walk (which node calls what) lives with the nodes. Each interface hands out its fuller scene
// form (vtraversal.h) through a virtual call, so a node meets no cast on the way.
#include "vantrel/scene/vbound.h"
#include "vantrel/scene/vmath.h"
#include "vantrel/vGVector.h"

#include <cstdint>

namespace Vantrel {

class GNode;
class GSceneCull;
class GScenePick;
class GSceneProbe;
// A render state (reference-counted; one of the engine's render-state kinds).
class GRenderState;

// Seconds and nanoseconds (kept in 0 .. 999,999,999).
struct TimeValue {
    std::int32_t seconds = 0;
    std::int32_t nanoseconds = 0;

    // Since program start, from the 64-bit monotonic clock (Platform::monotonicNanoseconds).
    static TimeValue now();

    TimeValue& add(const TimeValue& other);
    TimeValue& subtract(const TimeValue& other);
    TimeValue operator+(const TimeValue& other) const {
        TimeValue t = *this;
        return t.add(other);
    }
    TimeValue operator-(const TimeValue& other) const {
        TimeValue t = *this;
        return t.subtract(other);
    }
    double toSeconds() const { return seconds + nanoseconds * 1e-9; }
    bool operator==(const TimeValue&) const = default;
};

// Flags of a probing traverser that the nodes read.
enum : std::uint32_t {
    PROBE_RECORD_PATH = 0x80,
    PROBE_SWITCH_AS_GROUP = 0x100,
    PROBE_SKIP_SWITCH = 0x200,
};

// A ray walk (GProbe, GPick).
class GProbeVisitor {
public:
    virtual ~GProbeVisitor() = default;
    virtual std::uint32_t getFlags() const = 0;
    // The ray in the space of the node being visited.
    virtual const Ray& getRay() const = 0;
    // Puts a node at the front of the recorded path (with PROBE_RECORD_PATH).
    virtual void prependPath(GNode* node) = 0;
    // The scene form of this probe; null when it has none, and the nodes then have nothing to give it.
    virtual GSceneProbe* sceneProbe() { return nullptr; }
};

// A volume walk (GPick).
class GPickVisitor {
public:
    virtual ~GPickVisitor() = default;
    virtual std::uint32_t getFlags() const = 0;
    // The pick volume in the space of the node being visited.
    virtual const GPolytope& getPickFrustum() const = 0;
    // The path from the root to the node being visited (kept with PROBE_RECORD_PATH).
    virtual void pushPath(GNode* node) = 0;
    virtual void popPath() = 0;
    // The scene form of this pick; null when it has none, and the nodes then have nothing to give it.
    virtual GScenePick* scenePick() { return nullptr; }
};

// The drawing walk (GCull).
class GCullVisitor {
public:
    virtual ~GCullVisitor() = default;
    // Prepares one cull; called by the scene before it walks itself.
    virtual void start(float lodScale, std::uint32_t nodeMask, std::uint32_t flags, const Matrix4& viewMatrix,
                       const GFrustum& cameraFrustum, int width, int height,
                       const GVector<GRenderState*>& defaultStates,
                       const GVector<GRenderState*>* overrideStates, std::int32_t frameNumber,
                       const TimeValue& frameTime) = 0;
    // The frustum in the space of the node being visited.
    virtual const GPolytope& getCullFrustum() const = 0;
    // The scene form of this cull; null when it has none, and the nodes then have nothing to give it.
    virtual GSceneCull* sceneCull() { return nullptr; }
};

}  // namespace Vantrel
