/*
 * Gives a group its own coordinate frame and carries the probe, pick and cull walks into it. The
 * setters write local_ and then call matrixChanged, which renews the inverse and the scale flags
 * and marks the bound out of date. A walk tests the bound in the parent frame, moves its ray or
 * volume into the local one, visits the children and then restores the outer state. Identity
 * frames go straight to the group's own walk.
 */
#include "vantrel/scene/vtransform.h"

#include "vantrel/scene/vtraversal.h"

namespace Vantrel {

GTransform::GTransform() {
    setFlags(FLAG_BOUND_DIRTY);
}

void GTransform::setMatrix(const Matrix4& m) {
    local_.assign(m);
    matrixChanged();
}

void GTransform::setTranslation(float x, float y, float z) {
    local_.m[12] = x;
    local_.m[13] = y;
    local_.m[14] = z;
    local_.m[15] = 1.0f;
    matrixChanged();
}

void GTransform::setRotation(float angle, float ax, float ay, float az) {
    float* m = local_.m;
    float length = Math::fastSqrt(ax * ax + ay * ay + az * az);
    // A zero length must not reach the division below.
    if (angle == 0.0f || length == 0.0f) {
        m[0] = 1.0f, m[1] = 0.0f, m[2] = 0.0f;
        m[4] = 0.0f, m[5] = 1.0f, m[6] = 0.0f;
        m[8] = 0.0f, m[9] = 0.0f, m[10] = 1.0f;
    } else {
        float x = ax / length, y = ay / length, z = az / length;
        float c = Math::cos(angle), s = Math::sin(angle), t = 1.0f - c;
        // Rodrigues' formula laid out for row vectors. A quarter turn about z has c = 0, s = 1, t
        // = 1, so the first row is 0, 1, 0 and the x axis turns into y.
        m[0] = c + t * x * x;
        m[1] = t * x * y + s * z;
        m[2] = t * x * z - s * y;
        m[4] = t * x * y - s * z;
        m[5] = c + t * y * y;
        m[6] = t * y * z + s * x;
        m[8] = t * x * z + s * y;
        m[9] = t * y * z - s * x;
        m[10] = c + t * z * z;
    }
    matrixChanged();
}

void GTransform::setRotation(float a, float b, float c) {
    // Row-vector elementary rotations.
    Matrix4 rz(Math::cos(a), Math::sin(a), 0, 0, -Math::sin(a), Math::cos(a), 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    Matrix4 rx(1, 0, 0, 0, 0, Math::cos(b), Math::sin(b), 0, 0, -Math::sin(b), Math::cos(b), 0, 0, 0, 0, 1);
    Matrix4 ry(Math::cos(c), 0, -Math::sin(c), 0, 0, 1, 0, 0, Math::sin(c), 0, Math::cos(c), 0, 0, 0, 0, 1);
    Matrix4 r;
    // A row vector meets the leftmost factor first, so points turn about y, then x, then z. The
    // second product relies on multiply accepting its output as an operand.
    Matrix4::multiply(r, ry, rx);
    Matrix4::multiply(r, r, rz);
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) local_.m[row * 4 + col] = r.m[row * 4 + col];
    }
    matrixChanged();
}

void GTransform::matrixChanged() {
    Matrix4::invertRigid(inverse_, local_);
    updateMatrixFlags();
    setFlags(FLAG_BOUND_DIRTY);
}

// Works on squared row lengths, so no root is needed. Scales of 2, 2, 2 give 4, 4, 4 and count as
// uniform; 1, 1, 2 give 1, 1, 4 and count as non-uniform, as does a zero first row. Rows of unit
// length leave both flags false.
void GTransform::updateMatrixFlags() {
    isIdentity_ = local_.isIdentity();
    const float* m = local_.m;
    float lx = m[0] * m[0] + m[1] * m[1] + m[2] * m[2];
    float ly = m[4] * m[4] + m[5] * m[5] + m[6] * m[6];
    float lz = m[8] * m[8] + m[9] * m[9] + m[10] * m[10];
    if (Math::isEqual(lx, 1.0f, 0.001f) && Math::isEqual(ly, 1.0f, 0.001f) &&
        Math::isEqual(lz, 1.0f, 0.001f)) {
        uniformScale_ = false;
        nonUniformScale_ = false;
    } else if (lx != 0.0f && Math::isRelEqual(lx, ly, 0.001f) && Math::isRelEqual(lx, lz, 0.001f)) {
        uniformScale_ = true;
        nonUniformScale_ = false;
    } else {
        uniformScale_ = false;
        nonUniformScale_ = true;
    }
}

void GTransform::preMultiplyInverse(Matrix4& matrix) {
    Matrix4::multiply(matrix, inverse_, matrix);
}

void GTransform::computeBound() {
    // The group's result is in the child frame and is rebuilt on each call, so local_ is applied
    // just once.
    GGroup::computeBound();
    if (bound_.radius > 0.0f && !isIdentity_) bound_.transform(local_);
}

int GTransform::probe(GProbeVisitor* visitor) {
    if (isIdentity_) return GGroup::probe(visitor);
    if (getChildCount() == 0) return 0;
    GSceneProbe* probe = visitor->sceneProbe();
    if (!probe) return 0;
    Ray test = probe->getRay();
    if (getBound().intersectRay(test) == RAY_MISS) return 0;

    std::uint32_t flags = probe->getFlags();
    bool track = (flags & PROBE_TRACK_MATRIX) != 0;
    Matrix4 savedMatrix;
    if (track) {
        savedMatrix = probe->currentMatrix();
        // Local comes first for row vectors: a point goes to the parent frame, then outward.
        Matrix4::multiply(probe->currentMatrix(), local_, savedMatrix);
    }
    Ray savedRay = probe->ray();
    probe->ray().transform(inverse_);
    int hit = probeChildren(probe);
    // The frames differ by a rigid motion only, so the length the children left holds in both.
    float length = probe->ray().length;
    // The saved copy goes back instead of a reverse transform, so no rounding builds up. If a
    // child cut a length of 100 to 40, the 40 stays and later siblings are tested against the
    // shorter ray.
    probe->ray() = savedRay;
    probe->ray().length = length;
    if (track) probe->currentMatrix() = savedMatrix;
    // Added on the way back up, so each ancestor lands ahead of the nodes below it.
    if (hit == 1 && (flags & PROBE_RECORD_PATH)) probe->prependPath(this);
    return hit;
}

void GTransform::pick(GPickVisitor* visitor, PlaneMask mask) {
    if (isIdentity_) {
        GGroup::pick(visitor, mask);
        return;
    }
    if (getChildCount() == 0) return;
    GScenePick* pick = visitor->scenePick();
    if (!pick) return;
    // A mask of 0 leaves no plane to test.
    if (mask != 0 && getBound().cull(pick->getPickFrustum(), mask) == CULL_OUTSIDE) return;

    std::uint32_t flags = pick->getFlags();
    bool track = (flags & PROBE_TRACK_MATRIX) != 0;
    Matrix4 savedMatrix;
    if (track) {
        savedMatrix = pick->currentMatrix();
        Matrix4::multiply(pick->currentMatrix(), local_, savedMatrix);
    }
    GPolytope savedVolume = pick->getPickFrustum();
    GPolytope local;
    local.transform(savedVolume, inverse_);
    pick->setPickFrustum(local);
    bool record = (flags & PROBE_RECORD_PATH) != 0;
    // Unlike in the probe, the path is kept current on the way down, because several results may
    // be added below.
    if (record) pick->pushPath(this);
    pickChildren(pick, mask);
    if (record) pick->popPath();
    if (track) pick->currentMatrix() = savedMatrix;
    pick->setPickFrustum(savedVolume);
}

void GTransform::toLocalFrame(GPolytope& local, const GPolytope& outer) const {
    if (uniformScale_ || nonUniformScale_) {
        // Scaled frames keep the rigid inverse and renormalise, as the bound does not scale either.
        local.transform(outer, inverse_);
        return;
    }
    // A plane moves by the inverse-transpose of the parent-to-local point map, which is the local
    // matrix itself: one product per plane, and the normals stay unit length, so no square root.
    const float* m = local_.m;
    int count = outer.count < GPolytope::MAX_PLANES ? outer.count : GPolytope::MAX_PLANES;
    local.count = outer.count;
    for (int i = 0; i < count; ++i) {
        const Plane& p = outer.planes[i];
        Plane& q = local.planes[i];
        // Each output needs the unchanged a, b and c, hence two separate polytopes. With a
        // translation of 5 along x, the plane 1, 0, 0, -7 becomes 1, 0, 0, -2: x = 7 outside is x
        // = 2 inside.
        q.a = p.a * m[0] + p.b * m[1] + p.c * m[2];
        q.b = p.a * m[4] + p.b * m[5] + p.c * m[6];
        q.c = p.a * m[8] + p.b * m[9] + p.c * m[10];
        q.d = p.a * m[12] + p.b * m[13] + p.c * m[14] + p.d;
    }
}

void GTransform::cull(GCullVisitor* visitor, PlaneMask mask) {
    if (isIdentity_) {
        GGroup::cull(visitor, mask);
        return;
    }
    // Also guards the read of the first child below.
    if (getChildCount() == 0) return;
    GSceneCull* cull = visitor->sceneCull();
    if (!cull) return;
    if (mask != 0 && getBound().cull(cull->getCullFrustum(), mask) == CULL_OUTSIDE) return;
    // Entering the frame is pure arithmetic: let the first child arrive meanwhile.
    prefetchNodeHead(children_.data()[0]);
    cull->pushFrame(*this);
    cullChildren(cull, mask);
    cull->popFrame();
}

void GSceneCull::pushFrame(const GTransform& transform) {
    Matrix4 world;
    Matrix4::multiply(world, transform.local_, getTopMatrix());
    pushTransform(world, transform.hasNonUniformScale());
    // Kept before setCullFrustum replaces it; popFrame puts this copy back, so pushes and pops
    // must pair.
    outerFrustums_.push_back(getCullFrustum());
    GPolytope local;
    transform.toLocalFrame(local, outerFrustums_.back());
    setCullFrustum(local);
}

void GSceneCull::popFrame() {
    popTransform();
    if (outerFrustums_.empty()) return;
    setCullFrustum(outerFrustums_.back());
    outerFrustums_.pop_back();
}

void GTransform::print(std::ostream& out, const char* indent) const {
    GGroup::print(out, indent);
    out << indent << "GTransform: \n";
    for (int row = 0; row < 4; ++row) {
        out << indent << '\t' << local_.m[row * 4] << ' ' << local_.m[row * 4 + 1] << ' '
            << local_.m[row * 4 + 2] << ' ' << local_.m[row * 4 + 3] << '\n';
    }
}

}  // namespace Vantrel
