/*
 * Blends motion samples into a skeleton's joints and derives their world transforms. In a frame
 * the order is resetWeights, then for each group of motions accumulate followed by applyAll, and
 * last update on the root. The world fields do double duty, holding the running blend until apply
 * and the final transform after update, so they are no usable transforms in between. setCorePose
 * must come first, since it creates the joints and the links that update follows.
 */
#include "imbrel/character/pose.h"

#include <cmath>

#include "imbrel/character/coreresources.h"

using Vantrel::Quaternion;
using Vantrel::Vec3;

namespace {

// The share of a new weight against what is already blended; near-zero totals use 0.001 instead.
float blendShare(float add, float already) {
    // Adding 0.1 to a weight of 0.3 gives 0.1 / 0.4 = 0.25. This branch keeps the division away
    // from zero.
    if (std::fabs(already + add) < 0.001f) return add / 0.001f;
    return add / (add + already);
}

}  // namespace

void Pose::Joint::accumulate(float weight, const Vec3& position, const Quaternion& rotation) {
    // The first sample is copied whole: the world values still hold the last update's result,
    // which must not leak into the blend.
    if (pendingWeight == 0.0f) {
        worldPosition = position;
        worldRotation = rotation;
        pendingWeight = weight;
        return;
    }
    float f = blendShare(weight, pendingWeight);
    worldPosition.lerp(worldPosition, position, f);
    worldRotation.slerp(worldRotation, rotation, f);
    pendingWeight += weight;
}

void Pose::Joint::apply() {
    // Earlier groups take priority: with 0.7 applied, a pending 0.6 is cut to 0.3, and once 1 is
    // reached later groups add nothing.
    if (pendingWeight > 1.0f - appliedWeight) pendingWeight = 1.0f - appliedWeight;
    if (!(pendingWeight > 0.0f)) {
        pendingWeight = 0.0f;
        return;
    }
    // Animated positions act only on the root, its children and the end joints; the joints between
    // keep their bind offsets.
    bool keepsBindPosition = parent && parent->parent && firstChild;
    const Vec3& position = keepsBindPosition ? bindJoint->localPosition : worldPosition;
    if (appliedWeight == 0.0f) {
        localPosition = position;
        localRotation = worldRotation;
        appliedWeight = pendingWeight;
    } else {
        float f = blendShare(pendingWeight, appliedWeight);
        if (keepsBindPosition)
            localPosition = position;
        else
            localPosition.lerp(localPosition, position, f);
        localRotation.slerp(localRotation, worldRotation, f);
        appliedWeight += pendingWeight;
    }
    pendingWeight = 0.0f;
}

void Pose::Joint::update() {
    if (parent) {
        Vec3 offset;
        parent->worldRotation.rotate(offset, localPosition);
        // The scale stretches only this joint's offset from its parent; rotations are untouched.
        offset.scale(offset, scale);
        offset.add(worldPosition, parent->worldPosition);
        Quaternion turned;
        bindJoint->localRotation.multiply(turned, localRotation);
        parent->worldRotation.multiply(worldRotation, turned);
    }
    // Children follow their parent because they read the world values it has just received.
    for (Joint* child = firstChild; child; child = child->nextSibling) child->update();
}

bool Pose::setCorePose(const CorePose* corePose) {
    corePose_ = corePose;
    root_ = nullptr;
    jointCount_ = corePose ? corePose->getJointCount() : 0;
    joints_ = jointCount_ > 0 ? std::make_unique<Joint[]>(static_cast<size_t>(jointCount_)) : nullptr;
    for (int i = 0; i < jointCount_; ++i) {
        Joint& j = joints_[static_cast<size_t>(i)];
        j.bindJoint = corePose->jointAt(i);
        j.localPosition = j.bindJoint->localPosition;
        j.localRotation = j.bindJoint->localRotation;
    }
    for (int i = 0; i < jointCount_ && !root_; ++i) {
        const CoreJoint* bind = joints_[static_cast<size_t>(i)].bindJoint;
        if (bind->id == 0 && bind->parentId == 0) root_ = &joints_[static_cast<size_t>(i)];
    }
    for (int i = 0; i < jointCount_; ++i) {
        Joint& j = joints_[static_cast<size_t>(i)];
        if (&j == root_) continue;
        // getJoint clamps, so it is never null inside this loop; an id past the end links to the
        // last joint.
        Joint* parent = getJoint(j.bindJoint->parentId);
        // A joint can only name itself through a malformed pose; it then stays outside the tree.
        if (parent == &j) continue;
        j.parent = parent;
        // Pushing at the head makes siblings run in reverse index order.
        j.nextSibling = parent->firstChild;
        parent->firstChild = &j;
    }
    if (root_) root_->update();
    return true;
}

Pose::Joint* Pose::getJoint(int id) {
    if (jointCount_ == 0) return nullptr;
    // This relies on consecutive ids: with 10 joints from id 0, id 4 is joint 4 and id 12 becomes
    // joint 9.
    int index = id - joints_[0].bindJoint->id;
    if (index < 0) index = 0;
    if (index >= jointCount_) index = jointCount_ - 1;
    return &joints_[static_cast<size_t>(index)];
}

void Pose::setJointScale(float scale, int index) {
    if (index == -1) {
        for (int i = 0; i < jointCount_; ++i) joints_[static_cast<size_t>(i)].scale = scale;
    } else if (Joint* j = jointAt(index)) {
        j->scale = scale;
    }
}

void Pose::resetWeights() {
    for (int i = 0; i < jointCount_; ++i) {
        joints_[static_cast<size_t>(i)].appliedWeight = 0.0f;
        joints_[static_cast<size_t>(i)].pendingWeight = 0.0f;
    }
}

void Pose::applyAll() {
    for (int i = 0; i < jointCount_; ++i) joints_[static_cast<size_t>(i)].apply();
}
