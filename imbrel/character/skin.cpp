#include "imbrel/character/skin.h"

#include "imbrel/character/pose.h"
#include "imbrel/screen/gtexturemanager.h"
#include "imbrel/world/skymaterial.h"
#include "platform/gfx/pgfxdevice.h"
#include "vantrel/render/vtexture.h"

using namespace Vantrel;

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

void Skin::setCoreSkin(const CoreSkin* coreSkin) {
    coreSkin_ = coreSkin;
    if (coreSkin)
        vertices_ = coreSkin->vertices();
    else
        vertices_.clear();
}

bool Skin::setTexture(int32_t id) {
    GTexture* texture = GTextureManager::instance().find(id);
    if (!texture) return false;
    texture_ = holdTexture(texture_, texture);
    return true;
}

void Skin::deform() {
    if (!coreSkin_ || !pose_ || pose_->getJointCount() == 0) return;
    auto term = [this](const CoreSkin::Weight& w, Vec3& position, Vec3& normal) {
        const Pose::Joint* joint = pose_->getJoint(static_cast<uint8_t>(w.jointId));
        Vec3 local;
        w.localPosition.scale(local, scale_);
        joint->worldRotation.rotate(position, local);
        position.addAssign(joint->worldPosition);
        position.scale(position, w.weight);
        joint->worldRotation.rotate(normal, w.localNormal);
        normal.scale(normal, w.weight);
    };
    for (const CoreSkin::Weight& w : coreSkin_->majorWeights()) {
        SkinVertex& v = vertices_[static_cast<size_t>(w.vertex)];
        term(w, v.position, v.normal);
    }
    for (const CoreSkin::Weight& w : coreSkin_->minorWeights()) {
        SkinVertex& v = vertices_[static_cast<size_t>(w.vertex)];
        Vec3 position, normal;
        term(w, position, normal);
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
        if (texture_) list.push_back(texture_);
        list.insert(list.end(), states.begin(), states.end());
        addState(id, list.data(), static_cast<int>(list.size()));
    };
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
    out << indent << "vertices " << vertices_.size() << " base vertex " << baseVertex_ << " start index "
        << startIndex_ << " scale " << scale_ << '\n';
}

void Skin::draw() {
    Platform::GfxDevice* device = GRenderState::device();
    if (!device || !owner_ || !coreSkin_) return;
    Platform::GfxVertexBuffer* vertices = owner_->getSkinVertexBuffer();
    Platform::GfxIndexBuffer* indices = owner_->getSkinIndexBuffer();
    if (!vertices || !indices) return;
    device->setVertexShader(SKIN_VERTEX_FORMAT);
    device->setStreamSource(0, vertices, sizeof(SkinVertex));
    device->setIndices(indices, baseVertex_);
    device->drawIndexedPrimitive(Platform::PT_TRIANGLELIST, 0,
                                 static_cast<uint32_t>(coreSkin_->getVertexCount()), startIndex_,
                                 static_cast<uint32_t>(coreSkin_->getFaceCount()));
}

void Skin::refresh() {
    if (!texture_) return;
    Platform::GfxDevice* device = GRenderState::device();
    GHTex* handle = texture_->getHandle();
    if (device) device->setTexture(0, handle ? handle->getTexture() : nullptr);
    draw();
}
