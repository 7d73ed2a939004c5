#pragma once
// An actor's animated skeleton: one joint per bind joint of its CorePose. Every frame the mixer
// blends the playing motions into the joints (accumulate, then apply) and updates their world
// transforms from the root; the skins then deform from those.
#include <memory>

#include "vantrel/scene/vmath.h"

class CorePose;
struct CoreJoint;

class Pose {
public:
    // Plain data without a virtual table: every actor holds one per joint of its skeleton, up to 255.
    class Joint {
    public:
        // Adds one motion sample to the running blend, with its share of the weight so far.
        void accumulate(float weight, const Vantrel::Vec3& position, const Vantrel::Quaternion& rotation);
        // Moves the running blend into the local values, with the weight the earlier groups left.
        void apply();
        // World transforms of this joint's subtree from its parent's (a joint without a parent keeps
        // its world values).
        void update();

        Joint* parent = nullptr;
        Joint* firstChild = nullptr;
        Joint* nextSibling = nullptr;
        const CoreJoint* bindJoint = nullptr;
        float appliedWeight = 0.0f;
        float pendingWeight = 0.0f;
        Vantrel::Vec3 localPosition;
        Vantrel::Quaternion localRotation;
        // The last update's result; while a group of motions is blended, its running blend.
        Vantrel::Vec3 worldPosition;
        Vantrel::Quaternion worldRotation;
        float scale = 1.0f;
    };

    Pose() = default;
    Pose(const Pose&) = delete;
    Pose& operator=(const Pose&) = delete;

    // Builds the joints from the bind pose (dropping any earlier ones), links them under the joint of
    // bind id 0 with parent 0 and updates the world transforms. True.
    bool setCorePose(const CorePose* corePose);
    // Index = id - the first joint's bind id: below the first gives joint 0, past the last the last.
    // Null only for a pose without joints.
    Joint* getJoint(int id);
    // One joint's scale, or every joint's for index -1.
    void setJointScale(float scale, int index);
    void resetWeights();
    void applyAll();

    const CorePose* getCorePose() const { return corePose_; }
    Joint* getRoot() const { return root_; }
    int getJointCount() const { return jointCount_; }
    Joint* jointAt(int index) const {
        return index >= 0 && index < jointCount_ ? &joints_[static_cast<size_t>(index)] : nullptr;
    }

private:
    const CorePose* corePose_ = nullptr;
    Joint* root_ = nullptr;
    std::unique_ptr<Joint[]> joints_;
    int jointCount_ = 0;
};
