/*
 * Keeps one counted reference to a camera and derives the view matrix from the transforms of the
 * platform's parents; the camera object itself does not enter that matrix.
 */
#include "vantrel/scene/vviewplatform.h"

#include "vantrel/scene/vgroup.h"

namespace Vantrel {

GViewPlatform::GViewPlatform(GObject* camera) : camera_(camera) {
    if (camera_) camera_->ref();
    GBoundingSphere empty;
    setBound(&empty, 0);
}

GViewPlatform::~GViewPlatform() {
    if (camera_) camera_->unref();
}

void GViewPlatform::setCamera(GObject* camera) {
    if (!camera) return;
    // Taking the new reference first keeps the object alive when the same camera is set again and
    // this platform holds its last reference.
    camera->ref();
    if (camera_) camera_->unref();
    camera_ = camera;
}

void GViewPlatform::computeBound() {
    bound_ = GBoundingSphere();
    clearFlags(FLAG_BOUND_DIRTY);
}

void GViewPlatform::getViewMatrix(Matrix4& out) const {
    out.setIdentity();
    for (GNode* node = getParent(0); node; node = node->getParent(0)) node->preMultiplyInverse(out);
    if (rotxMode_) {
        // For example, (0, 1, 0) becomes (0, 0, -1).
        static constexpr Matrix4 turn(1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1);
        Matrix4::multiply(out, out, turn);
    }
}

void GViewPlatform::print(std::ostream& out, const char* indent) const {
    GNode::print(out, indent);
    out << indent << "rotx_mode " << (rotxMode_ ? "enabled" : "disabled") << '\n';
    out << indent << ".....................................\n";
    if (camera_) camera_->print(out, indent);
    out << indent << ".....................................\n";
}

}  // namespace Vantrel
