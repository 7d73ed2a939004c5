/*
 * Parses bind poses and motions from game-data files, ties them and the skins to their skeleton,
 * and samples motion keys. A manager's load reads the bytes, parses them into a fresh object and
 * keeps it under the id found in the file, answering -1 on failure. CoreActorManager makes one
 * actor per pose, then finds that actor by the pose id stored in a skin or motion, so a pose has
 * to be loaded before anything made for it. The pose and motion managers own their objects; actors
 * and resources refer to each other by plain pointers, which clearing must respect.
 */
#include "imbrel/character/coreresources.h"

#include <cmath>

#include "imbrel/character/coreskin.h"
#include "imbrel/character/resourcereader.h"
#include "imbrel/data/tablecore.h"
#include "tovask/terrorlog.h"

using Vantrel::Quaternion;
using Vantrel::Vec3;

namespace {

// A caller that doesn't want the reason passes null, and the text is dropped.
void refuseResource(std::string* why, std::string text) {
    if (why) *why = std::move(text);
}

Quaternion readResourceRotation(ResourceReader& r) {
    // Separate initializers run left to right, which keeps the file's order x, y, z, w. Reading
    // inside the constructor's argument list would leave the order to the compiler.
    float x = r.f32(), y = r.f32(), z = r.f32(), w = r.f32();
    return Quaternion(x, y, z, w);
}

Vec3 readResourceVector(ResourceReader& r) {
    float x = r.f32(), y = r.f32(), z = r.f32();
    return Vec3(x, y, z);
}

// The world transform of a joint's subtree from its parent's (null: the root, whose local values are
// its world ones). Depth is at most the 255 joints of a pose.
void computeJointWorld(CoreJoint& joint, const CoreJoint* parent) {
    if (!parent) {
        joint.worldPosition = joint.localPosition;
        joint.worldRotation = joint.localRotation;
    } else {
        Vec3 offset;
        // The local position is turned by the parent's world rotation, then shifted by its world
        // position. Under an unrotated parent at (0, 10, 0), a joint with local position (0, 5, 0)
        // lands at (0, 15, 0).
        parent->worldRotation.rotate(offset, joint.localPosition);
        offset.add(joint.worldPosition, parent->worldPosition);
        parent->worldRotation.multiply(joint.worldRotation, joint.localRotation);
    }
    // Children come last because they build on the world values just written.
    for (CoreJoint* child = joint.firstChild; child; child = child->nextSibling)
        computeJointWorld(*child, &joint);
}

// The rotation undoing `q`: its conjugate over its length (a zero quaternion undoes nothing).
Quaternion inverseJointRotation(const Quaternion& q) {
    float len = q.length();
    // Written as a negated test so that a NaN length also ends here instead of dividing.
    if (!(len > 0.0f)) return Quaternion();
    return Quaternion(-q.x / len, -q.y / len, -q.z / len, q.w / len);
}

bool readResourceFile(const std::string& path, std::vector<uint8_t>& bytes) {
    if (readTableFile(path, bytes)) return true;
    Tovask::debugTrace(2, "cannot open %s\n", path.c_str());
    return false;
}

}  // namespace

// ---- CorePose

bool CorePose::load(const uint8_t* data, size_t size, std::string* why) {
    ResourceReader r(data, size);
    id_ = r.i32();
    std::string name;
    if (!r.string(name)) {
        refuseResource(why, "short file or a name of 256 bytes or more");
        return false;
    }
    int32_t count = r.i32();
    if (!r.ok()) {
        refuseResource(why, "short file");
        return false;
    }
    if (count < 1 || count > 255) {
        refuseResource(why, "joint count " + std::to_string(count) + " outside 1-255");
        return false;
    }
    // A record is two 4-byte ids, a 12-byte position and a 16-byte rotation, 36 bytes in all.
    // Checking the total up front lets the loop below read without testing each joint.
    if (!r.holds(static_cast<uint64_t>(count), JOINT_RECORD_SIZE)) {
        refuseResource(why, "joint count " + std::to_string(count) + " claims more bytes than remain");
        return false;
    }
    // The vector must keep this size from here on: root_ and the joints' parent, child and sibling
    // pointers point into its storage.
    joints_.assign(static_cast<size_t>(count), CoreJoint{});
    jointCount_ = static_cast<uint8_t>(count);
    root_ = nullptr;
    for (CoreJoint& j : joints_) {
        j.id = static_cast<uint8_t>(r.u32());
        j.parentId = static_cast<uint8_t>(r.u32());
        j.localPosition = readResourceVector(r);
        j.localRotation = readResourceRotation(r);
    }
    bool hasJointZero = false;
    // Linking needs its own pass, since a joint may name a parent that comes later in the file.
    for (CoreJoint& j : joints_) {
        // Parent id 0 marks a root, as does a joint naming itself, so a joint is never linked as a
        // child of joint 0.
        if (j.parentId == 0 || j.parentId == j.id) {
            // Several roots: the last one in file order wins; the others keep identity world values.
            j.parentId = 0;
            root_ = &j;
            if (j.id == 0) hasJointZero = true;
            continue;
        }
        CoreJoint* parent = getJoint(j.parentId);
        // getJoint goes by position and doesn't compare ids, so a gap in the numbering shows up
        // here. With ids 0, 1, 3, parent 2 finds the joint at index 2, whose id is 3, and the file
        // is refused.
        if (!parent || parent->id != j.parentId) {
            refuseResource(why, "joint " + std::to_string(j.id) + " names parent " +
                                    std::to_string(j.parentId) + ", no joint of the file");
            return false;
        }
        j.parent = parent;
        // Each child goes to the front of the list, so siblings end up in reverse file order.
        j.nextSibling = parent->firstChild;
        parent->firstChild = &j;
    }
    if (!hasJointZero) {
        refuseResource(why, "no joint 0 with parent 0");
        return false;
    }
    computeWorld();
    return true;
}

CoreJoint* CorePose::getJoint(int id) {
    if (jointCount_ == 0) return nullptr;
    // The 8-bit cast lets ids wrap: with a first id of 250, id 2 gives 2 - 250 = -248, which
    // becomes index 8.
    int index = static_cast<uint8_t>(id - joints_[0].id);
    return index < jointCount_ ? &joints_[index] : nullptr;
}

void CorePose::computeWorld() {
    if (root_) computeJointWorld(*root_, nullptr);
}

// ---- CoreTrack, CoreAnimation

void CoreTrack::sample(float seconds, Vec3& position, Quaternion& rotation) const {
    int count = getKeyCount();
    // With no keys, position and rotation stay as the caller passed them.
    if (count == 0) return;
    float t = seconds * 10.0f;
    // The negated test also turns NaN into 0, which the integer cast below couldn't take.
    if (!(t >= 0.0f)) t = 0.0f;
    if (t > 255.0f) t = 255.0f;
    int i = static_cast<uint8_t>(static_cast<int>(t));
    int current = i < count - 1 ? i : count - 1;
    int next = i < count - 1 ? i + 1 : 0;
    // With 10 keys, 0.95 s gives t = 9.5: key 9 blends halfway into key 0. At 1.2 s, t = 12 is
    // still held to key 9, f = 3 is cut to 1, and the result is key 0.
    float f = t - static_cast<float>(current);
    if (f > 1.0f) f = 1.0f;
    const Key& a = keys_[current];
    const Key& b = keys_[next];
    a.position.lerp(position, b.position, f);
    a.rotation.slerp(rotation, b.rotation, f);
}

// Tracks are appended as they are read, and a refusal partway leaves the earlier ones in place.
// Call it on a fresh object and discard that object on false, as the manager does.
bool CoreAnimation::load(const uint8_t* data, size_t size, std::string* why) {
    ResourceReader r(data, size);
    id_ = r.i32();
    poseId_ = r.i32();
    std::string name;
    if (!r.string(name)) {
        refuseResource(why, "short file or a name of 256 bytes or more");
        return false;
    }
    r.u32();  // unused by the client
    uint32_t trackCount = r.u32();
    if (!r.ok()) {
        refuseResource(why, "short file");
        return false;
    }
    // A track is at least its two counts and one key.
    if (!r.holds(trackCount, 8 + CoreTrack::KEY_SIZE)) {
        refuseResource(why, "track count " + std::to_string(trackCount) + " claims more bytes than remain");
        return false;
    }
    for (uint32_t t = 0; t < trackCount; ++t) {
        uint8_t joint = static_cast<uint8_t>(r.u32());
        uint32_t keyCount = r.u32();
        if (!r.ok()) {
            refuseResource(why, "short file");
            return false;
        }
        if (keyCount < 1 || keyCount > 255) {
            refuseResource(why, "track " + std::to_string(t) + " key count " + std::to_string(keyCount) +
                                    " outside 1-255");
            return false;
        }
        // Checked before the vector is sized, so the allocation never exceeds what the file can
        // fill.
        if (!r.holds(keyCount, CoreTrack::KEY_SIZE)) {
            refuseResource(why, "track " + std::to_string(t) + " key count claims more bytes than remain");
            return false;
        }
        std::vector<CoreTrack::Key> keys(keyCount);
        for (CoreTrack::Key& k : keys) {
            k.position = readResourceVector(r);
            k.rotation = readResourceRotation(r);
        }
        // Every track overwrites this, so the last one in the file sets the duration: 25 keys give
        // 2.5 seconds.
        duration_ = static_cast<float>(keyCount) * 0.1f;
        addTrack(std::make_unique<CoreTrack>(joint, std::move(keys)));
    }
    return true;
}

// Returns the number of tracks after the addition, not the new track's index.
int CoreAnimation::addTrack(std::unique_ptr<CoreTrack> track) {
    tracks_.push_back(std::move(track));
    return static_cast<int>(tracks_.size());
}

// ---- CoreActor

int32_t CoreActor::addSkin(CoreSkin* skin) {
    // The pose must be set and its world transforms computed before skins are added. All weights
    // are checked before anything is changed, so a refused skin keeps its old pose and weights.
    if (!skin || !pose_ || skin->getPoseId() != pose_->getId()) return -1;
    // Deformation looks every weight's joint up each frame: a joint the skeleton lacks is refused here.
    for (const CoreSkin::SkinWeight* list : {&skin->majorWeights(), &skin->minorWeights()}) {
        for (const CoreSkin::Weight& w : *list) {
            if (!pose_->getJoint(static_cast<uint8_t>(w.jointId))) {
                tableLog("skin %d: a weight names joint %d, which skeleton %d lacks", skin->getId(),
                         w.jointId, pose_->getId());
                return -1;
            }
        }
    }
    skin->setPose(pose_);
    skins_.emplace(static_cast<uint32_t>(skin->getId()), skin);
    const std::vector<SkinVertex>& vertices = skin->vertices();
    for (CoreSkin::SkinWeight* list : {&skin->majorWeights(), &skin->minorWeights()}) {
        for (CoreSkin::Weight& w : *list) {
            const CoreJoint* joint = pose_->getJoint(static_cast<uint8_t>(w.jointId));
            // Undoing the joint's bind transform expresses the vertex in the joint's own space.
            // For an unrotated joint at (0, 10, 0), a vertex at (0, 12, 0) gets the local position
            // (0, 2, 0). The normal is a direction, so it is only rotated.
            Quaternion inverse = inverseJointRotation(joint->worldRotation);
            const SkinVertex& v = vertices[static_cast<size_t>(w.vertex)];
            Vec3 offset;
            v.position.sub(offset, joint->worldPosition);
            inverse.rotate(w.localPosition, offset);
            inverse.rotate(w.localNormal, v.normal);
        }
    }
    return skin->getId();
}

int32_t CoreActor::addAnimation(CoreAnimation* animation) {
    if (!animation || !pose_ || animation->getPoseId() != pose_->getId()) return -1;
    // The insertion comes before setPose, so a motion whose id is already taken is left untouched.
    if (!animations_.emplace(static_cast<uint32_t>(animation->getId()), animation).second) return -1;
    animation->setPose(pose_);
    return animation->getId();
}

CoreSkin* CoreActor::getSkin(int32_t id) const {
    // Keys are the id's bits as unsigned, so a lookup needs the same cast as the insertion: id -2
    // is stored under 4294967294.
    auto it = skins_.find(static_cast<uint32_t>(id));
    return it == skins_.end() ? nullptr : it->second;
}

CoreAnimation* CoreActor::getAnimation(int32_t id) const {
    auto it = animations_.find(static_cast<uint32_t>(id));
    return it == animations_.end() ? nullptr : it->second;
}

// ---- Managers

CorePoseManager& CorePoseManager::instance() {
    static CorePoseManager manager;
    return manager;
}

int32_t CorePoseManager::load(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (!readResourceFile(path, bytes)) return -1;
    auto pose = std::make_unique<CorePose>();
    std::string why;
    if (!pose->load(bytes.data(), bytes.size(), &why)) {
        tableLog("%s: bind pose refused: %s", path.c_str(), why.c_str());
        return -1;
    }
    // The id is copied out first because the move below may leave `pose` empty.
    int32_t id = pose->getId();
    if (!poses_.emplace(static_cast<uint32_t>(id), std::move(pose)).second) return -1;
    return id;
}

CorePose* CorePoseManager::get(int32_t id) const {
    auto it = poses_.find(static_cast<uint32_t>(id));
    return it == poses_.end() ? nullptr : it->second.get();
}

CoreAnimationManager& CoreAnimationManager::instance() {
    static CoreAnimationManager manager;
    return manager;
}

int32_t CoreAnimationManager::load(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (!readResourceFile(path, bytes)) return -1;
    auto animation = std::make_unique<CoreAnimation>();
    std::string why;
    if (!animation->load(bytes.data(), bytes.size(), &why)) {
        tableLog("%s: motion refused: %s", path.c_str(), why.c_str());
        return -1;
    }
    int32_t id = animation->getId();
    if (!animations_.emplace(static_cast<uint32_t>(id), std::move(animation)).second) return -1;
    return id;
}

CoreAnimation* CoreAnimationManager::get(int32_t id) const {
    auto it = animations_.find(static_cast<uint32_t>(id));
    return it == animations_.end() ? nullptr : it->second.get();
}

CoreActorManager& CoreActorManager::instance() {
    static CoreActorManager manager;
    return manager;
}

// The pose goes into its own manager first, and the actor only borrows it. A new actor that add
// turns down is destroyed with its unique_ptr, while the pose stays loaded.
int32_t CoreActorManager::loadPose(const std::string& path) {
    int32_t id = CorePoseManager::instance().load(path);
    if (id == -1) return -1;
    auto actor = std::make_unique<CoreActor>();
    actor->setPose(CorePoseManager::instance().get(id));
    return add(std::move(actor)) == -1 ? -1 : id;
}

int32_t CoreActorManager::loadSkin(const std::string& path) {
    int32_t id = CoreSkinManager::instance().load(path);
    if (id == -1) return -1;
    CoreSkin* skin = CoreSkinManager::instance().get(id);
    if (!skin) return -1;
    CoreActor* actor = find(skin->getPoseId());
    if (!actor) return -1;
    actor->addSkin(skin);
    return id;
}

int32_t CoreActorManager::loadAnimation(const std::string& path) {
    int32_t id = CoreAnimationManager::instance().load(path);
    if (id == -1) return -1;
    CoreAnimation* animation = CoreAnimationManager::instance().get(id);
    if (!animation) return -1;
    CoreActor* actor = find(animation->getPoseId());
    // Without an actor for its pose, the motion still stays in its manager. Loading the same file
    // again after the pose then answers -1, because the id is taken.
    if (!actor) return -1;
    actor->addAnimation(animation);
    return id;
}

int32_t CoreActorManager::add(std::unique_ptr<CoreActor> actor) {
    // The pose supplies the key, so an actor must have one before it is added.
    if (!actor || !actor->getPose()) return -1;
    int32_t id = actor->getPose()->getId();
    if (!actors_.emplace(static_cast<uint32_t>(id), std::move(actor)).second) return -1;
    return id;
}

CoreActor* CoreActorManager::find(int32_t poseId) const {
    auto it = actors_.find(static_cast<uint32_t>(poseId));
    return it == actors_.end() ? nullptr : it->second.get();
}

void clearSkeletalResources() {
    // Holders go before what they point to: actors refer to skins, motions and poses, and motions
    // refer to poses, so poses go last. Pointers obtained from these managers earlier dangle
    // afterwards.
    CoreActorManager::instance().clear();
    CoreSkinManager::instance().clear();
    CoreStaticSkinManager::instance().clear();
    CoreAnimationManager::instance().clear();
    CorePoseManager::instance().clear();
}
