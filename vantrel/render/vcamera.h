#pragma once
// Cameras: how a view projects the world. A camera holds the clipping distances, the view volume in
// camera space (right-handed: the camera looks down -z, y up, the near plane at z = -near) and loads
// its projection into the display device. A view platform (vviewplatform.h) places it in the world.
#include "vantrel/scene/vbound.h"
#include "vantrel/vGObject.h"

#include <ostream>

namespace Vantrel {

class GCamera : public GObject {
public:
    void print(std::ostream& out, const char* indent) const override;
    // Loads the projection into the device's projection transform.
    virtual void applyProjection() = 0;

    float getNear() const { return near_; }
    float getFar() const { return far_; }
    // The view volume in camera space, rebuilt whenever the projection changes.
    const GFrustum& getFrustum() const { return frustum_; }

protected:
    GCamera() = default;

    float near_ = 0.1f;
    float far_ = 1000.0f;
    GFrustum frustum_;
};

class GPerspectiveCamera : public GCamera {
public:
    // Field of view pi/4 and the aspect of the device's current settings.
    GPerspectiveCamera();

    void print(std::ostream& out, const char* indent) const override;
    // The right-handed off-centre projection of the extents with depth 0..1.
    void applyProjection() override;

    // False, and nothing changes, unless 0 < fovy <= pi and aspect, near and far are positive. The
    // smaller distance becomes near.
    bool setPerspective(float fovy, float aspect, float zNear, float zFar);
    // Stores the six values as given (no checks); false when the planes could not be rebuilt
    // (near <= 0), which leaves them as they were.
    bool setFrustum(float left, float right, float bottom, float top, float zNear, float zFar);
    // True in field-of-view mode; in extents mode the derived values are returned.
    bool getPerspective(float* fovy, float* aspect, float* zNear, float* zFar) const;
    void getFrustum(float* left, float* right, float* bottom, float* top, float* zNear, float* zFar) const;
    using GCamera::getFrustum;

    // The projection matrix applyProjection loads.
    void getProjection(Matrix4& out) const;

    float getFovY() const { return fovy_; }
    float getFovX() const { return fovx_; }
    float getAspect() const { return aspect_; }
    float getLeft() const { return left_; }
    float getRight() const { return right_; }
    float getBottom() const { return bottom_; }
    float getTop() const { return top_; }
    bool hasExplicitExtents() const { return explicitExtents_; }

private:
    bool updateFrustum();

    bool explicitExtents_ = false;
    float left_ = 0.0f, right_ = 0.0f, bottom_ = 0.0f, top_ = 0.0f;
    float fovy_ = 0.7853982f;
    float fovx_ = 0.0f;
    float aspect_ = 1.3333334f;
};

}  // namespace Vantrel
