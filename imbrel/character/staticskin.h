#pragma once
// Items drawn as rigid meshes. StaticSkinDataManager says for every item id which item mesh, texture
// and scale its model uses; a StaticSkin shows one mesh at a position, rotation and scale; the item
// attachment carries one on a joint of an actor's pose.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "imbrel/character/coreskin.h"
#include "vantrel/scene/vgeometry.h"

namespace Vantrel {
class GTexture;
}
class Pose;

struct StaticSkinData {
    std::string name = "static_skin";
    int32_t itemId = 0;
    int32_t textureId = 0;
    int32_t staticSkinId = 0;
    float scale = 1.0f;
};

class StaticSkinDataManager {
public:
    static StaticSkinDataManager& instance();

    // For every item of the item table with a non-zero id: loads "data/item/skin/gi<skin number>.skn"
    // and, when it loads, enters the item's data (its texture number, skin number and the extra-item
    // scale, 1.0 without one). True.
    bool loadSkins();
    // An item skin script (see parseScript); false when the file cannot be opened.
    bool loadScript(const std::string& path);
    // "ITEM" "{" sections "}": "SKIN" "{" quoted paths "}" loads item meshes, "TEXTURES" "{" (id, quoted
    // path) pairs "}" registers textures (ids below 1 skipped), "NAME" name "{" (item id, item mesh id,
    // texture id, scale) records "}" enters data (item ids below 1 skipped). A token starting with "#"
    // skips the rest of its line. Reading stops at the first token the grammar does not expect.
    void parseScript(std::string_view text);

    const StaticSkinData* find(int32_t itemId) const;
    // The data of the lowest item id, or null when there is none.
    const StaticSkinData* first() const;
    void add(const StaticSkinData& data) { data_.insert_or_assign(data.itemId, data); }
    size_t size() const { return data_.size(); }
    void clear() { data_.clear(); }

private:
    std::map<int32_t, StaticSkinData> data_;
};

// The actor carrying a static skin (the actor implements it).
class ItemCarrier {
public:
    virtual ~ItemCarrier() = default;
    virtual const Vantrel::Vec3& getCarrierPosition() const = 0;
};

class StaticSkin : public Vantrel::GGeometry {
public:
    // Empty, scale 1.0.
    StaticSkin() = default;
    // The data's mesh and texture; a mesh id naming no loaded mesh leaves the skin empty (it draws
    // nothing), a texture id naming no registered texture leaves it untextured.
    explicit StaticSkin(const StaticSkinData& data);
    ~StaticSkin() override;

    // Links the mesh, copies its vertices and stores each weight's vertex position in the weight.
    void setCoreStaticSkin(CoreStaticSkin* core);
    // Vertex positions := rotation applied to the weights' positions (scaled), plus the position.
    void transform();
    void transformScaled(float scale);
    void transformAxisScaled(const Vantrel::Vec3& scale);
    // Group 0: the texture (named "gtex"), lighting, depth writes, the character material, culling.
    void setupStates();

    void print(std::ostream& out, const char* indent) const override;
    void countStats(Vantrel::GDrawStatistics&) override {}
    // Indexed triangles from the vertex copy. A skin that glints (flag not negative) drops its texture
    // for the first 50 ms of every second of the clock.
    void draw() override;
    bool isEnabled() const override { return true; }
    int typeCodeA() const override { return 3; }
    int typeCodeB() const override { return 4; }
    int typeCodeC() const override { return 3; }
    void refresh() override { draw(); }
    // A box of one point at the carrier (or, without one, at the skin's position).
    void computeBox() override;

    int32_t getItemId() const { return itemId_; }
    int32_t getGlint() const { return glint_; }
    void setGlint(int32_t glint) { glint_ = glint; }
    void setOwner(const ItemCarrier* owner) { owner_ = owner; }
    const CoreStaticSkin* getCoreStaticSkin() const { return core_; }
    Vantrel::GTexture* getTexture() const { return texture_; }
    const std::vector<SkinVertex>& vertices() const { return vertices_; }
    Vantrel::Vec3 position;
    Vantrel::Quaternion rotation;
    float getBaseScale() const { return baseScale_; }

private:
    int32_t itemId_ = 0;
    int32_t glint_ = -1;
    Vantrel::GTexture* texture_ = nullptr;
    const ItemCarrier* owner_ = nullptr;
    float baseScale_ = 1.0f;
    CoreStaticSkin* core_ = nullptr;
    std::vector<SkinVertex> vertices_;
};

// A weapon carried on a joint of an actor's pose (the actor owns it and its skin).
struct ItemAttachment {
    // Places the skin at the joint (its world position, and its world rotation times the local one)
    // and transforms it.
    void update();

    Pose* pose = nullptr;
    StaticSkin* skin = nullptr;
    int32_t jointId = 0;
    Vantrel::Vec3 offset;
    Vantrel::Quaternion localRotation;
    int32_t handKind = 1;
    Vantrel::Vec3 worldPosition;
    Vantrel::Quaternion worldRotation;
};
