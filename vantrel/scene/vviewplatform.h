#pragma once
// GViewPlatform: the leaf that carries a camera. Where it sits in the graph (the transforms above it)
// defines the view matrix. Its bound is an empty sphere at the origin, so a platform never enlarges
// its parents' bounds, and it draws nothing.
//
// The camera is any reference-counted object (the camera classes derive from GObject); the platform
// holds one reference on it and never deletes it.
#include "vantrel/scene/vnode.h"

namespace Vantrel {

class GViewPlatform : public GNode {
public:
    explicit GViewPlatform(GObject* camera);
    // Releases the camera.
    ~GViewPlatform() override;

    void print(std::ostream& out, const char* indent) const override;
    void cull(GCullVisitor* cull, PlaneMask mask) override {
        (void)cull;
        (void)mask;
    }
    void computeBound() override;

    // Releases the old camera and references the new one; null is refused.
    void setCamera(GObject* camera);
    GObject* getCamera() const { return camera_; }
    template <class Camera>
    Camera* getCameraAs() const {
        return static_cast<Camera*>(camera_);
    }

    // The inverse of the platform's world transform, built through the first parent of every node up
    // to the root; with rotxMode_ set, followed by the turn that maps (x, y, z) to (x, z, -y).
    void getViewMatrix(Matrix4& out) const;

    bool rotxMode_ = false;

private:
    GObject* camera_ = nullptr;
};

}  // namespace Vantrel
