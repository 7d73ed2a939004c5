#pragma once
// A body part of an actor: a shared CoreSkin deformed on the CPU every frame from the actor's Pose,
// written straight into the actor's vertex buffer at `getBaseVertex` and drawn from there with the
// core skin's shared index buffer. The skin owns no vertices of its own: what every actor of a model
// reads (vertices, weights, indices, texture) is shared, what it deforms lives once, in its buffer.
#include <cstdint>
#include <vector>

#include "imbrel/character/coreskin.h"
#include "platform/gfx/pgfxtypes.h"
#include "vantrel/scene/vgeometry.h"

namespace Platform {
class GfxVertexBuffer;
}
namespace Vantrel {
class GTexture;
}

class Pose;

// What a skin needs of the actor that holds its vertex buffer (the actor implements it).
class SkinBufferOwner {
public:
    virtual ~SkinBufferOwner() = default;
    // Null until the actor has built its buffer.
    virtual Platform::GfxVertexBuffer* getSkinVertexBuffer() const = 0;
};

// A joint's world rotation as a matrix and its world position, made once per deformation of an actor
// so that each weight costs a matrix product rather than a quaternion rotation; every skin of the
// actor deforms from the same frames.
struct SkinJointFrame {
    float r[9];
    Vantrel::Vec3 t;
};

// One frame per joint of `pose`, in joint order, into `frames` (resized to the joint count).
void computeSkinJointFrames(const Pose& pose, std::vector<SkinJointFrame>& frames);

// Position, normal and one set of texture coordinates: the vertex format of every character mesh.
constexpr uint32_t SKIN_VERTEX_FORMAT = Platform::FVF_XYZ | Platform::FVF_NORMAL | Platform::FVF_TEX1;

class Skin : public Vantrel::GGeometry {
public:
    // The state-group ids the actor selects by mask.
    enum : uint32_t {
        GROUP_NORMAL = 0,
        GROUP_WHITE = 1,
        GROUP_TINT = 2,
        GROUP_BLEND = 4,
        GROUP_INVERT = 8,
        GROUP_VIOLET = 16,
    };

    Skin() = default;
    // Lets go of the texture.
    ~Skin() override;

    void setCoreSkin(const CoreSkin* coreSkin) { coreSkin_ = coreSkin; }
    void setPose(Pose* pose) { pose_ = pose; }
    void setOwner(SkinBufferOwner* owner) { owner_ = owner; }
    // Holds the texture registered under `id` (raising its use count); an unknown id changes nothing.
    bool setTexture(int32_t id);
    // Writes the core skin's vertices deformed from the pose into `out` (getVertexCount() of them):
    // each vertex is its major weight's joint transform of the weight's local position, times the
    // weight, plus the minor weights' shares; its texture coordinates are the core skin's. `frames`
    // are the pose's (computeSkinJointFrames); nothing is written without a core skin, a pose of
    // joints or frames of every joint.
    void deform(const std::vector<SkinJointFrame>& frames, SkinVertex* out);
    // The state groups (see the enum), each beginning with the texture when the skin holds one.
    void setupStates();

    void print(std::ostream& out, const char* indent) const override;
    void countStats(Vantrel::GDrawStatistics&) override {}
    // Indexed triangles from the owner's vertex buffer and the core skin's index buffer; nothing
    // without both.
    void draw() override;
    bool isEnabled() const override { return true; }
    int typeCodeA() const override { return 3; }
    int typeCodeB() const override { return 4; }
    int typeCodeC() const override { return 3; }
    // Binds the texture and draws; a skin without a texture draws nothing.
    void refresh() override;
    // The box is not kept: the actor culls by its own sphere.
    void computeBox() override { clearBoxChanged(); }

    const CoreSkin* getCoreSkin() const { return coreSkin_; }
    Vantrel::GTexture* getTexture() const { return texture_; }
    int getVertexCount() const { return coreSkin_ ? coreSkin_->getVertexCount() : 0; }
    uint32_t getBaseVertex() const { return baseVertex_; }
    void setBaseVertex(uint32_t v) { baseVertex_ = v; }
    float getScale() const { return scale_; }
    void setScale(float s) { scale_ = s; }

private:
    // Looks up every weight's pose joint again when the pose or the skin changed.
    void indexWeightJoints();

    Pose* pose_ = nullptr;
    SkinBufferOwner* owner_ = nullptr;
    const CoreSkin* coreSkin_ = nullptr;
    Vantrel::GTexture* texture_ = nullptr;
    uint32_t baseVertex_ = 0;
    float scale_ = 1.0f;
    // The pose joint index of each major weight, then of each minor weight.
    std::vector<uint8_t> weightJoints_;
    const Pose* indexedPose_ = nullptr;
    const void* indexedCorePose_ = nullptr;
    const CoreSkin* indexedSkin_ = nullptr;
};

// Takes a reference on `texture` (may be null) and lets go of `held`, deleting it when nobody else
// holds it; returns `texture`. Skins and item models hold their textures this way.
Vantrel::GTexture* holdTexture(Vantrel::GTexture* held, Vantrel::GTexture* texture);
