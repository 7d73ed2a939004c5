#pragma once
// Skinned meshes (bound to a skeleton, deformed per actor) and the rigid item meshes, read from their
// archive files, with their managers.
//
// Both files list faces as corners pointing into a table of positions; corners that share a position
// and texture coordinates become one vertex. Indices are drawn as 16 bits, so a mesh of more than
// 65,536 vertices is refused.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "vantrel/scene/vmath.h"

class CorePose;
namespace Platform {
class GfxIndexBuffer;
}

// Position, normal, texture coordinates: the 32-byte vertex every character mesh is drawn with.
struct SkinVertex {
    Vantrel::Vec3 position;
    Vantrel::Vec3 normal;
    float u = 0.0f;
    float v = 0.0f;
};
static_assert(sizeof(SkinVertex) == 32);

// The parts the two mesh files share.
struct MeshFileContent {
    int32_t id = 0;
    int32_t second = 0;  // skins: the pose id; item meshes: a reserved value
    std::string name;
    std::vector<SkinVertex> vertices;
    std::vector<uint32_t> indices;  // three per face
    struct RawWeight {
        int32_t joint;
        int32_t vertex;
        float weight;
    };
    // Every weight at or above the cut, given to each vertex made from its position, in file order.
    std::vector<RawWeight> weights;
};

constexpr size_t MESH_MAX_VERTICES = 65536;

// Steps shared by both mesh files: header, corner merge, vertices, weights. `minimumWeight` is the
// cut below which a weight is dropped. False (with `why`) for a short file, a count claiming more
// bytes than remain, a name of 256 bytes or more, a corner naming no position record, or more than
// MESH_MAX_VERTICES vertices.
bool readMeshFile(const uint8_t* data, size_t size, float minimumWeight, MeshFileContent& out,
                  std::string* why);

class CoreSkin {
public:
    struct Weight {
        int32_t jointId = -1;
        int32_t vertex = -1;
        float weight = 0.0f;
        Vantrel::Vec3 localPosition;
        Vantrel::Vec3 localNormal;
    };
    using SkinWeight = std::vector<Weight>;

    CoreSkin() = default;
    CoreSkin(const CoreSkin&) = delete;
    CoreSkin& operator=(const CoreSkin&) = delete;
    // Lets go of the index buffer.
    virtual ~CoreSkin();

    // Reads a skin file: weights below 0.01 dropped, each vertex's weights normalised, its largest
    // weight the major one (so every vertex has exactly one major weight). False (with `why`) where
    // readMeshFile refuses, and for a vertex without a weight or with a weight total that is zero or
    // not finite.
    bool load(const uint8_t* data, size_t size, std::string* why);
    // The indices as 16 bits in an index buffer on the engine's device, made on the first call and
    // drawn by every actor that wears this skin: nothing writes them after load, so one copy serves a
    // crowd. Null without a device, without indices, or when the device refuses the buffer (asked
    // again on the next call).
    Platform::GfxIndexBuffer* indexBuffer() const;

    int32_t getId() const { return id_; }
    int32_t getPoseId() const { return poseId_; }
    const std::string& getName() const { return name_; }
    const CorePose* getPose() const { return pose_; }
    void setPose(const CorePose* pose) { pose_ = pose; }
    int getVertexCount() const { return static_cast<int>(vertices_.size()); }
    const std::vector<SkinVertex>& vertices() const { return vertices_; }
    int getFaceCount() const { return static_cast<int>(indices_.size() / 3); }
    const std::vector<uint32_t>& indices() const { return indices_; }
    SkinWeight& majorWeights() { return major_; }
    const SkinWeight& majorWeights() const { return major_; }
    SkinWeight& minorWeights() { return minor_; }
    const SkinWeight& minorWeights() const { return minor_; }

private:
    int32_t id_ = 0;
    int32_t poseId_ = 0;
    std::string name_;
    const CorePose* pose_ = nullptr;
    std::vector<SkinVertex> vertices_;
    std::vector<uint32_t> indices_;
    SkinWeight major_;
    SkinWeight minor_;
    mutable Platform::GfxIndexBuffer* indexBuffer_ = nullptr;
};

class CoreStaticSkin {
public:
    struct Weight {
        int32_t jointId = -1;
        int32_t vertex = -1;
        float weight = 0.0f;
        Vantrel::Vec3 position;
    };
    using SkinWeight = std::vector<Weight>;

    virtual ~CoreStaticSkin() = default;

    // Reads an item mesh file: weights below 0.05 dropped, nothing normalised.
    bool load(const uint8_t* data, size_t size, std::string* why);

    uint32_t getId() const { return id_; }
    uint32_t getReserved() const { return reserved_; }
    const std::string& getName() const { return name_; }
    int getVertexCount() const { return static_cast<int>(vertices_.size()); }
    const std::vector<SkinVertex>& vertices() const { return vertices_; }
    int getFaceCount() const { return static_cast<int>(indices_.size() / 3); }
    const std::vector<uint16_t>& indices() const { return indices_; }
    SkinWeight& weights() { return weights_; }
    const SkinWeight& weights() const { return weights_; }

private:
    uint32_t id_ = 0;
    uint32_t reserved_ = 0;
    std::string name_;
    std::vector<SkinVertex> vertices_;
    std::vector<uint16_t> indices_;
    SkinWeight weights_;
};

class CoreSkinManager {
public:
    static CoreSkinManager& instance();
    // The skin id (also for an id already loaded: the first skin stays); -1 when the file is missing
    // or refused.
    int32_t load(const std::string& path);
    CoreSkin* get(int32_t id) const;
    void clear() { skins_.clear(); }

private:
    std::map<uint32_t, std::unique_ptr<CoreSkin>> skins_;
};

class CoreStaticSkinManager {
public:
    static CoreStaticSkinManager& instance();
    int32_t load(const std::string& path);
    CoreStaticSkin* get(int32_t id) const;
    void clear() { skins_.clear(); }

private:
    std::map<uint32_t, std::unique_ptr<CoreStaticSkin>> skins_;
};
