#pragma once
// A body part of an actor: a copy of a shared CoreSkin's vertices, deformed on the CPU every frame from
// the actor's Pose and drawn from the actor's shared vertex and index buffers, where the actor has
// copied this skin's vertices from `getBaseVertex` and its indices from `getStartIndex`.
#include <cstdint>
#include <vector>

#include "imbrel/character/coreskin.h"
#include "platform/gfx/pgfxtypes.h"
#include "vantrel/scene/vgeometry.h"

namespace Platform {
class GfxIndexBuffer;
class GfxVertexBuffer;
}  // namespace Platform
namespace Vantrel {
class GTexture;
}

class Pose;

// What a skin needs of the actor that holds its buffers (the actor implements it).
class SkinBufferOwner {
public:
    virtual ~SkinBufferOwner() = default;
    // Null until the actor has built its buffers.
    virtual Platform::GfxVertexBuffer* getSkinVertexBuffer() const = 0;
    virtual Platform::GfxIndexBuffer* getSkinIndexBuffer() const = 0;
};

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

    // Links the core skin and copies its vertices.
    void setCoreSkin(const CoreSkin* coreSkin);
    void setPose(Pose* pose) { pose_ = pose; }
    void setOwner(SkinBufferOwner* owner) { owner_ = owner; }
    // Holds the texture registered under `id` (raising its use count); an unknown id changes nothing.
    bool setTexture(int32_t id);
    // Recomputes the vertex copy from the pose: each vertex is its major weight's joint transform of
    // the weight's local position, times the weight, plus the minor weights' shares.
    void deform();
    // The state groups (see the enum), each beginning with the texture when the skin holds one.
    void setupStates();

    void print(std::ostream& out, const char* indent) const override;
    void countStats(Vantrel::GDrawStatistics&) override {}
    // Indexed triangles from the owner's buffers; nothing without both buffers.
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
    const std::vector<SkinVertex>& vertices() const { return vertices_; }
    uint32_t getBaseVertex() const { return baseVertex_; }
    void setBaseVertex(uint32_t v) { baseVertex_ = v; }
    // 32 bits: an actor's parts together pass 65,535 indices.
    uint32_t getStartIndex() const { return startIndex_; }
    void setStartIndex(uint32_t i) { startIndex_ = i; }
    float getScale() const { return scale_; }
    void setScale(float s) { scale_ = s; }

private:
    // A joint's world rotation as a matrix and its world position, made once per deformation so that
    // each weight costs a matrix product rather than a quaternion rotation.
    struct JointFrame {
        float r[9];
        Vantrel::Vec3 t;
    };
    // Looks up every weight's pose joint again when the pose or the skin changed.
    void indexWeightJoints();

    Pose* pose_ = nullptr;
    SkinBufferOwner* owner_ = nullptr;
    const CoreSkin* coreSkin_ = nullptr;
    Vantrel::GTexture* texture_ = nullptr;
    std::vector<SkinVertex> vertices_;
    uint32_t baseVertex_ = 0;
    uint32_t startIndex_ = 0;
    float scale_ = 1.0f;
    std::vector<JointFrame> jointFrames_;
    // The pose joint index of each major weight, then of each minor weight.
    std::vector<uint8_t> weightJoints_;
    const Pose* indexedPose_ = nullptr;
    const void* indexedCorePose_ = nullptr;
    const CoreSkin* indexedSkin_ = nullptr;
};

// Takes a reference on `texture` (may be null) and lets go of `held`, deleting it when nobody else
// holds it; returns `texture`. Skins and item models hold their textures this way.
Vantrel::GTexture* holdTexture(Vantrel::GTexture* held, Vantrel::GTexture* texture);
