#pragma once
// The shared, read-only skeletal resources: bind poses, motions and the CoreActor that groups a
// skeleton with its skins and motions, each kept by a manager that loads its archive files once during
// loading and holds them until exit. Skins live in coreskin.h.
//
// Loading trusts nothing in a file: counts are checked against the bytes left and against the 8-bit
// ranges the structures keep, and a file that breaks a rule is refused with a log line.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "vantrel/scene/vmath.h"

class CoreSkin;

struct CoreJoint {
    CoreJoint* parent = nullptr;
    CoreJoint* firstChild = nullptr;
    CoreJoint* nextSibling = nullptr;
    uint8_t id = 0;
    uint8_t parentId = 0;
    Vantrel::Vec3 localPosition;
    Vantrel::Quaternion localRotation;
    Vantrel::Vec3 worldPosition;
    Vantrel::Quaternion worldRotation;
};

class CorePose {
public:
    static constexpr size_t JOINT_RECORD_SIZE = 36;

    virtual ~CorePose() = default;

    // Reads a bind-pose file. False, with the reason in `why`, for a file that is short, has a joint
    // count outside 1-255 or a name of 256 bytes or more, names a parent that is not a joint of the
    // file, or has no joint 0 with parent 0 (the per-actor pose roots itself there).
    bool load(const uint8_t* data, size_t size, std::string* why);
    // Index = (id - first joint's id) mod 256; null at or past the joint count.
    CoreJoint* getJoint(int id);
    const CoreJoint* getJoint(int id) const { return const_cast<CorePose*>(this)->getJoint(id); }
    // World transforms from the root, depth first; joints outside its subtree keep identity.
    void computeWorld();

    int32_t getId() const { return id_; }
    CoreJoint* getRoot() const { return root_; }
    int getJointCount() const { return jointCount_; }
    CoreJoint* jointAt(int index) { return index >= 0 && index < jointCount_ ? &joints_[index] : nullptr; }
    const CoreJoint* jointAt(int index) const {
        return index >= 0 && index < jointCount_ ? &joints_[index] : nullptr;
    }

private:
    int32_t id_ = 0;
    CoreJoint* root_ = nullptr;
    std::vector<CoreJoint> joints_;
    uint8_t jointCount_ = 0;
};

// One joint's keys, ten per second.
class CoreTrack {
public:
    static constexpr size_t KEY_SIZE = 28;
    struct Key {
        Vantrel::Vec3 position;
        Vantrel::Quaternion rotation;
    };

    CoreTrack(uint8_t jointId, std::vector<Key> keys) : keys_(std::move(keys)), jointId_(jointId) {}
    virtual ~CoreTrack() = default;

    // Interpolates between the key at or before t and the next (the last key blends into key 0). A
    // track shorter than its animation is held at its last blend instead of overshooting it.
    void sample(float seconds, Vantrel::Vec3& position, Vantrel::Quaternion& rotation) const;

    uint8_t getJointId() const { return jointId_; }
    int getKeyCount() const { return static_cast<int>(keys_.size()); }
    const Key& key(int i) const { return keys_[i]; }

private:
    std::vector<Key> keys_;
    uint8_t jointId_;
};

class CoreAnimation {
public:
    virtual ~CoreAnimation() = default;

    // Reads a motion file. False for a short file or a track whose key count lies outside 1-255.
    bool load(const uint8_t* data, size_t size, std::string* why);

    float getDuration() const { return duration_; }
    void setDuration(float seconds) { duration_ = seconds; }
    int addTrack(std::unique_ptr<CoreTrack> track);
    int getTrackCount() const { return static_cast<int>(tracks_.size()); }
    const CoreTrack& getTrack(int i) const { return *tracks_[i]; }

    int32_t getId() const { return id_; }
    int32_t getPoseId() const { return poseId_; }
    const CorePose* getPose() const { return pose_; }
    void setPose(const CorePose* pose) { pose_ = pose; }

private:
    int32_t id_ = 0;
    int32_t poseId_ = 0;
    const CorePose* pose_ = nullptr;
    float duration_ = 0.0f;
    std::vector<std::unique_ptr<CoreTrack>> tracks_;
};

// One skeleton with the skins and motions made for it; owns none of them.
class CoreActor {
public:
    virtual ~CoreActor() = default;

    const std::string& getName() const { return name_; }
    CorePose* getPose() const { return pose_; }
    void setPose(CorePose* pose) { pose_ = pose; }
    // Binds the skin to this skeleton: its weights get their joint-local positions and normals. -1 for
    // a skin of another skeleton, or (logged) one whose weights name a joint this skeleton lacks.
    int32_t addSkin(CoreSkin* skin);
    int32_t addAnimation(CoreAnimation* animation);
    CoreSkin* getSkin(int32_t id) const;
    CoreAnimation* getAnimation(int32_t id) const;
    const std::map<uint32_t, CoreSkin*>& skins() const { return skins_; }
    const std::map<uint32_t, CoreAnimation*>& animations() const { return animations_; }

private:
    std::string name_ = "noname";
    CorePose* pose_ = nullptr;
    std::map<uint32_t, CoreSkin*> skins_;
    std::map<uint32_t, CoreAnimation*> animations_;
};

// The managers. Each reads its files through the game-data file source (the archive unless a test
// installs another), keeps what it loaded for the run and releases it at exit; `clear` empties it for
// tests and tools. A duplicate id keeps the resource loaded first.
class CorePoseManager {
public:
    static CorePoseManager& instance();
    // The pose id; -1 when the file is missing or refused or the id is already loaded.
    int32_t load(const std::string& path);
    CorePose* get(int32_t id) const;
    void clear() { poses_.clear(); }

private:
    std::map<uint32_t, std::unique_ptr<CorePose>> poses_;
};

class CoreAnimationManager {
public:
    static CoreAnimationManager& instance();
    // The animation id; -1 when the file is missing or refused or the id is already loaded.
    int32_t load(const std::string& path);
    CoreAnimation* get(int32_t id) const;
    void clear() { animations_.clear(); }

private:
    std::map<uint32_t, std::unique_ptr<CoreAnimation>> animations_;
};

class CoreActorManager {
public:
    static CoreActorManager& instance();
    int32_t loadPose(const std::string& path);
    int32_t loadSkin(const std::string& path);
    int32_t loadAnimation(const std::string& path);
    // The pose id; -1 without a pose or when the pose already has its CoreActor.
    int32_t add(std::unique_ptr<CoreActor> actor);
    CoreActor* find(int32_t poseId) const;
    void clear() { actors_.clear(); }

private:
    std::map<uint32_t, std::unique_ptr<CoreActor>> actors_;
};

// Empties every skeletal resource manager (tests and tools).
void clearSkeletalResources();
