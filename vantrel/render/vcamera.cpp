/*
 * Keeps a perspective camera's two descriptions in step: field of view with aspect, and the
 * extents of the near plane. A mode flag says which one was given; the setters store their inputs,
 * set the flag and then call updateFrustum, which derives the other description and rebuilds the
 * view volume. The projection matrix is computed from the extents in both modes and reaches the
 * device only when applyProjection is called.
 */
#include "vantrel/render/vcamera.h"

#include "vantrel/runtime/vgdevice.h"

namespace Vantrel {

void GCamera::print(std::ostream& out, const char* indent) const {
    GObject::print(out, indent);
    out << indent << "near/far = " << near_ << "/" << far_ << "\n";
}

GPerspectiveCamera::GPerspectiveCamera() {
    const GDevice& device = GDevice::instance();
    // The size is read once; a later change of the device's size needs setPerspective to take
    // effect here.
    aspect_ = static_cast<float>(device.width_) / static_cast<float>(device.height_);
    updateFrustum();
}

void GPerspectiveCamera::print(std::ostream& out, const char* indent) const {
    GCamera::print(out, indent);
    if (explicitExtents_) {
        out << indent << "right/left = " << right_ << "/" << left_ << "\n";
        out << indent << "bottom/top = " << bottom_ << "/" << top_ << "\n";
    } else {
        out << indent << "fovy = " << fovy_ << "\n";
        out << indent << "aspect = " << aspect_ << "\n";
    }
}

bool GPerspectiveCamera::setPerspective(float fovy, float aspect, float zNear, float zFar) {
    // Written as a negated conjunction so that a NaN in the angle, aspect or distances is refused
    // too.
    if (!(fovy > 0.0f && fovy <= Math::PI && aspect > 0.0f && zNear > 0.0f && zFar > 0.0f)) return false;
    explicitExtents_ = false;
    fovy_ = fovy;
    aspect_ = aspect;
    if (zNear < zFar) {
        near_ = zNear;
        far_ = zFar;
    } else {
        near_ = zFar;
        far_ = zNear;
    }
    updateFrustum();
    return true;
}

bool GPerspectiveCamera::setFrustum(float left, float right, float bottom, float top, float zNear,
                                    float zFar) {
    left_ = left;
    right_ = right;
    bottom_ = bottom;
    top_ = top;
    near_ = zNear;
    far_ = zFar;
    // Must be set before the update, which would otherwise overwrite the extents just stored.
    explicitExtents_ = true;
    return updateFrustum();
}

bool GPerspectiveCamera::getPerspective(float* fovy, float* aspect, float* zNear, float* zFar) const {
    *fovy = fovy_;
    *aspect = aspect_;
    *zNear = near_;
    *zFar = far_;
    return !explicitExtents_;
}

void GPerspectiveCamera::getFrustum(float* left, float* right, float* bottom, float* top, float* zNear,
                                    float* zFar) const {
    *left = left_;
    *right = right_;
    *bottom = bottom_;
    *top = top_;
    *zNear = near_;
    *zFar = far_;
}

bool GPerspectiveCamera::updateFrustum() {
    if (!explicitExtents_) {
        // Half the angle gives the top edge at the near distance: fovy pi/2, near 1 and aspect 2
        // give top 1, bottom -1, left -2 and right 2.
        float t = Math::tan(fovy_ * 0.5f) * near_;
        top_ = t;
        bottom_ = -t;
        left_ = -t * aspect_;
        right_ = t * aspect_;
    } else {
        aspect_ = (right_ - left_) / (top_ - bottom_);
        // Subtracting the two edge angles also handles off-centre volumes: bottom 0 and top equal
        // to near give pi/4.
        fovy_ = Math::atan2(top_, near_) - Math::atan2(bottom_, near_);
    }
    fovx_ = Math::atan2(right_, near_) - Math::atan2(left_, near_);
    return frustum_.set(left_, right_, bottom_, top_, near_, far_);
}

void GPerspectiveCamera::getProjection(Matrix4& out) const {
    float w = right_ - left_, h = top_ - bottom_, d = near_ - far_;
    // Laid out for row vectors, with -1 putting -z into w. For near 1 and far 3, d is -2 and both
    // depth terms are -1.5: z = -1 gives 0/1 = 0, and z = -3 gives 3/3 = 1.
    out.set(2.0f * near_ / w, 0.0f, 0.0f, 0.0f,                           //
            0.0f, 2.0f * near_ / h, 0.0f, 0.0f,                           //
            (left_ + right_) / w, (top_ + bottom_) / h, far_ / d, -1.0f,  //
            0.0f, 0.0f, near_ * far_ / d, 0.0f);
}

void GPerspectiveCamera::applyProjection() {
    Platform::GfxDevice* device = GDevice::instance().getDevice();
    // Without a device nothing is loaded or remembered, so the call has to be repeated once one
    // exists.
    if (!device) return;
    Matrix4 m;
    getProjection(m);
    Platform::GfxMatrix g;
    for (int i = 0; i < 16; ++i) g.m[i / 4][i % 4] = m.m[i];
    device->setTransform(Platform::TS_PROJECTION, g);
}

}  // namespace Vantrel
