#pragma once
// GTransform: a group whose children live in a local frame given by a matrix (row vectors:
// p_parent = p_local x local). It keeps the matrix's inverse and a classification (identity, uniform
// scale, non-uniform scale) so that walks skip identity frames and move rays and culling volumes into
// the local frame instead of moving every child.
//
// The inverse is a rigid one (exact for rotations and translations only), and the bound is moved into
// the parent frame without scaling its radius: scaled transforms are used by the game only where
// neither matters, and the walks depend on the cheap forms.
#include "vantrel/scene/vgroup.h"

namespace Vantrel {

class GTransform : public GGroup {
public:
    GTransform();

    void print(std::ostream& out, const char* indent) const override;
    void preMultiplyInverse(Matrix4& matrix) override;
    int probe(GProbeVisitor* probe) override;
    void pick(GPickVisitor* pick, PlaneMask mask) override;
    void cull(GCullVisitor* cull, PlaneMask mask) override;
    // The group's union, moved into the parent frame when finite and not identity.
    void computeBound() override;

    void setMatrix(const Matrix4& m);
    // Elements 12-14 and 15 = 1; the rotation part stays.
    void setTranslation(float x, float y, float z);
    // Rotation by `angle` about the axis (normalised with the fast square root) into the upper 3x3;
    // an angle of 0 or a zero axis gives the identity 3x3. The translation stays.
    void setRotation(float angle, float ax, float ay, float az);
    // The upper 3x3 becomes Ry(c) x Rx(b) x Rz(a); elements 3, 7 and 11 are not written.
    void setRotation(float a, float b, float c);

    // Classifies `local_`. Code that writes local_ directly calls this and refreshes inverse_ itself.
    void updateMatrixFlags();
    // After a direct write to local_: the inverse, the classification and the bound.
    void matrixChanged();
    // `local` = the planes of `outer` (a volume in the parent frame) moved into this frame. `local`
    // must not be `outer`.
    void toLocalFrame(GPolytope& local, const GPolytope& outer) const;

    bool isIdentity() const { return isIdentity_; }
    bool hasUniformScale() const { return uniformScale_; }
    bool hasNonUniformScale() const { return nonUniformScale_; }

private:
    // Ahead of the matrices: the cull reads them for every transform it meets, and here they share a
    // cache line with the group's child list.
    bool isIdentity_ = true;
    bool uniformScale_ = false;
    bool nonUniformScale_ = false;

public:
    // Read directly by the walks and the game.
    Matrix4 local_;
    Matrix4 inverse_;
};

}  // namespace Vantrel
