/*
 * Deforms a character mesh by its skeleton on the CPU and draws it from a vertex buffer held by
 * its owner. computeSkinJointFrames first turns the pose's world transforms into matrices, which
 * deform then applies to the core skin's weights to fill the vertices. The frames depend on the
 * pose alone, so one set serves every skin on that pose, but it must be computed again after each
 * pose update. Drawing is separate: setupStates registers the render state groups, refresh binds
 * the texture, and draw issues the triangles.
 */
#include "imbrel/character/skin.h"

#include "imbrel/character/gtexturemanager.h"
#include "imbrel/character/pose.h"
#include "imbrel/world/skymaterial.h"
#include "platform/gfx/pgfxdevice.h"
#include "vantrel/render/vtexture.h"

using namespace Vantrel;

// Swaps a counted reference and returns the texture the caller must store as its new held one. The
// new texture is referenced before the old is released: if both are the same object with a count
// of 1, it goes to 2 and back to 1, where the other order would delete it. Null for `texture` just
// releases.
Vantrel::GTexture* holdTexture(Vantrel::GTexture* held, Vantrel::GTexture* texture) {
    if (texture) texture->ref();
    if (held) {
        held->unref();
        if (held->getRefCount() == 0) delete held;
    }
    return texture;
}

Skin::~Skin() {
    texture_ = holdTexture(texture_, nullptr);
}

bool Skin::setTexture(int32_t id) {
    GTexture* texture = GTextureManager::instance().find(id);
    // An unknown id leaves the current texture in place.
    if (!texture) return false;
    texture_ = holdTexture(texture_, texture);
    return true;
}

void computeSkinJointFrames(const Pose& pose, std::vector<SkinJointFrame>& frames) {
    frames.resize(static_cast<size_t>(pose.getJointCount()));
    // The rows of the rotation the quaternion applies (the same products as Quaternion::rotate).
    for (size_t i = 0; i < frames.size(); ++i) {
        const Pose::Joint* joint = pose.jointAt(static_cast<int>(i));
        const Quaternion& q = joint->worldRotation;
        float* r = frames[i].r;
        // Row-major, for a unit quaternion. A quarter turn about z (z = w = 0.7071) gives r[0] =
        // 0, r[1] = -1, r[3] = 1 and r[4] = 0, which takes the x axis to the y axis.
        r[0] = 1.0f - 2.0f * q.y * q.y - 2.0f * q.z * q.z;
        r[1] = 2.0f * (q.x * q.y - q.w * q.z);
        r[2] = 2.0f * (q.x * q.z + q.w * q.y);
        r[3] = 2.0f * (q.x * q.y + q.w * q.z);
        r[4] = 1.0f - 2.0f * q.x * q.x - 2.0f * q.z * q.z;
        r[5] = 2.0f * (q.y * q.z - q.w * q.x);
        r[6] = 2.0f * (q.x * q.z - q.w * q.y);
        r[7] = 2.0f * (q.y * q.z + q.w * q.x);
        r[8] = 1.0f - 2.0f * q.x * q.x - 2.0f * q.y * q.y;
        frames[i].t = joint->worldPosition;
    }
}

// Resolves each weight's joint id to an array index once, so that deform need not call getJoint
// per weight. The entries are all major weights, then all minor ones, the order in which deform
// reads them. One byte is enough for an index as a skeleton has at most 255 joints.
void Skin::indexWeightJoints() {
    indexedPose_ = pose_;
    indexedCorePose_ = pose_->getCorePose();
    indexedSkin_ = coreSkin_;
    weightJoints_.clear();
    weightJoints_.reserve(coreSkin_->majorWeights().size() + coreSkin_->minorWeights().size());
    const Pose::Joint* first = pose_->jointAt(0);
    for (const CoreSkin::SkinWeight* list : {&coreSkin_->majorWeights(), &coreSkin_->minorWeights()}) {
        for (const CoreSkin::Weight& w : *list)
            weightJoints_.push_back(
                static_cast<uint8_t>(pose_->getJoint(static_cast<uint8_t>(w.jointId)) - first));
    }
}

void Skin::deform(const std::vector<SkinJointFrame>& frames, SkinVertex* out) {
    if (!coreSkin_ || !pose_ || pose_->getJointCount() == 0 || !out ||
        frames.size() != static_cast<size_t>(pose_->getJointCount()))
        return;
    // The core pose is part of the key because setCorePose can rebuild the joints inside the same
    // Pose object.
    if (indexedPose_ != pose_ || indexedCorePose_ != pose_->getCorePose() || indexedSkin_ != coreSkin_)
        indexWeightJoints();
    const float s = scale_;
    auto term = [s](const SkinJointFrame& f, const CoreSkin::Weight& w, Vec3& position, Vec3& normal) {
        const float* r = f.r;
        // Only the bind offset is scaled, not the joint's translation, and the normal gets
        // neither. With scale 2, offset x 1, no rotation, translation x 5 and weight 0.25, the
        // term is (2 + 5) x 0.25 = 1.75.
        float px = w.localPosition.x * s, py = w.localPosition.y * s, pz = w.localPosition.z * s;
        position.set((r[0] * px + r[1] * py + r[2] * pz + f.t.x) * w.weight,
                     (r[3] * px + r[4] * py + r[5] * pz + f.t.y) * w.weight,
                     (r[6] * px + r[7] * py + r[8] * pz + f.t.z) * w.weight);
        const Vec3& n = w.localNormal;
        normal.set((r[0] * n.x + r[1] * n.y + r[2] * n.z) * w.weight,
                   (r[3] * n.x + r[4] * n.y + r[5] * n.z) * w.weight,
                   (r[6] * n.x + r[7] * n.y + r[8] * n.z) * w.weight);
    };
    const std::vector<SkinVertex>& rest = coreSkin_->vertices();
    const CoreSkin::SkinWeight& major = coreSkin_->majorWeights();
    const CoreSkin::SkinWeight& minor = coreSkin_->minorWeights();
    const uint8_t* joints = weightJoints_.data();
    // Every vertex has exactly one major weight (CoreSkin::load), which writes it whole.
    for (size_t k = 0; k < major.size(); ++k) {
        const size_t at = static_cast<size_t>(major[k].vertex);
        SkinVertex& v = out[at];
        term(frames[joints[k]], major[k], v.position, v.normal);
        v.u = rest[at].u;
        v.v = rest[at].v;
    }
    // Moves on to the minor weights' indexes, which follow the major ones.
    joints += major.size();
    // Minor weights add to what the major pass wrote, so they must run second: positions 4 and 8
    // with weights 0.75 and 0.25 give 3 + 2 = 5.
    for (size_t k = 0; k < minor.size(); ++k) {
        SkinVertex& v = out[static_cast<size_t>(minor[k].vertex)];
        Vec3 position, normal;
        term(frames[joints[k]], minor[k], position, normal);
        v.position.addAssign(position);
        v.normal.addAssign(normal);
    }
}

void Skin::setupStates() {
    const SkyMaterialTable::States* s = SkyMaterialTable::states();
    if (!s) return;
    GRenderState* character = SkyMaterialTable::dayMaterial(SkyMaterialTable::CHARACTER);
    auto add = [this](uint32_t id, std::initializer_list<GRenderState*> states) {
        std::vector<GRenderState*> list;
        // The texture is taken as it is at this moment, and a skin without one gets groups without
        // a texture state.
        if (texture_) list.push_back(texture_);
        list.insert(list.end(), states.begin(), states.end());
        addState(id, list.data(), static_cast<int>(list.size()));
    };
    // The normal, white, tint and violet groups differ only in their material. Blend also turns
    // culling off and alpha blending on.
    add(GROUP_NORMAL, {s->lightingOn, s->depthWriteOn, character, s->cullClockwise, s->depthTestLessEqual});
    add(GROUP_WHITE,
        {s->lightingOn, s->depthWriteOn, s->whiteMaterial, s->cullClockwise, s->depthTestLessEqual});
    add(GROUP_TINT,
        {s->lightingOn, s->depthWriteOn, s->tintMaterial, s->cullClockwise, s->depthTestLessEqual});
    add(GROUP_BLEND,
        {s->lightingOn, s->depthWriteOn, character, s->cullNone, s->alphaBlend, s->depthTestLessEqual});
    add(GROUP_INVERT, {character, s->lightingOn, s->cullClockwise, s->depthWriteOn, s->depthTestLessEqual,
                       s->invertBlend, s->textureFactor, s->alphaTestOff});
    add(GROUP_VIOLET,
        {s->lightingOn, s->depthWriteOn, s->violetMaterial, s->cullClockwise, s->depthTestLessEqual});
}

void Skin::print(std::ostream& out, const char* indent) const {
    GGeometry::print(out, indent);
    out << indent << "core skin " << (coreSkin_ ? coreSkin_->getId() : -1) << '\n';
    out << indent << "vertices " << getVertexCount() << " base vertex " << baseVertex_ << " scale " << scale_
        << '\n';
}

void Skin::draw() {
    Platform::GfxDevice* device = GRenderState::device();
    if (!device || !owner_ || !coreSkin_) return;
    Platform::GfxVertexBuffer* vertices = owner_->getSkinVertexBuffer();
    if (!vertices) return;
    Platform::GfxIndexBuffer* indices = coreSkin_->indexBuffer();
    if (!indices) return;
    device->setVertexShader(SKIN_VERTEX_FORMAT);
    device->setStreamSource(0, vertices, sizeof(SkinVertex));
    // The base vertex is added to every index, so the core skin's indices can stay relative to its
    // own first vertex: index 5 with base 300 reads vertex 305 of the owner's buffer.
    device->setIndices(indices, baseVertex_);
    device->drawIndexedPrimitive(Platform::PT_TRIANGLELIST, 0,
                                 static_cast<uint32_t>(coreSkin_->getVertexCount()), 0,
                                 static_cast<uint32_t>(coreSkin_->getFaceCount()));
}

void Skin::refresh() {
    if (!texture_) return;
    Platform::GfxDevice* device = GRenderState::device();
    GHTex* handle = texture_->getHandle();
    // A texture without a handle clears stage 0, so the skin is not drawn with whatever was bound
    // before.
    if (device) device->setTexture(0, handle ? handle->getTexture() : nullptr);
    draw();
}
