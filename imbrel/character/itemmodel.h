#pragma once
// Free-standing item models (item windows, developer tools, items on the ground), the geode that
// holds the ground items of one cell, and the table that finds a ground item by its instance id.
#include <cstdint>
#include <functional>
#include <map>

#include "imbrel/character/staticskin.h"
#include "vantrel/scene/vbound.h"
#include "vantrel/scene/vgeode.h"

class ItemModel {
public:
    ItemModel() = default;
    explicit ItemModel(int32_t itemId) { setItem(itemId); }
    ~ItemModel();
    ItemModel(const ItemModel&) = delete;
    ItemModel& operator=(const ItemModel&) = delete;

    // The skin of the item's data, or of the first data when the item has none; no skin at all when
    // there is no data (then getItemId is -1).
    void setItem(int32_t itemId);
    const Vantrel::Vec3& getPosition() const { return position_; }
    void setPosition(const Vantrel::Vec3& p) { position_ = p; }
    // The skin and the pick sphere to the position, the mesh scaled by the uniform scale.
    void updateTransform();
    // The same with the data's base scale times the uniform scale.
    void updateTransformWithScale();
    // The same with the per-axis scale times the base scale.
    void updateTransformWithAxisScale();
    // Ray against the pick sphere (the ray is shortened on a hit).
    bool pickTest(Vantrel::Ray& ray) const;
    int32_t getItemId() const { return skin_ ? skin_->getItemId() : -1; }

    StaticSkin* getSkin() const { return skin_; }
    int32_t getInstanceId() const { return instanceId_; }
    void setInstanceId(int32_t id) { instanceId_ = id; }
    // 0: shown. Otherwise the clock time after which the model shows (see ItemMap).
    uint32_t getAppearTime() const { return appearTime_; }
    void setAppearTime(uint32_t ms) { appearTime_ = ms; }
    float getScale() const { return scale_; }
    void setScale(float s) { scale_ = s; }
    const Vantrel::Vec3& getAxisScale() const { return axisScale_; }
    void setAxisScale(const Vantrel::Vec3& s) { axisScale_ = s; }
    const Vantrel::GBoundingSphere& getPickSphere() const { return pickSphere_; }
    // What the actor map keeps for a ground item: the drop's value a pick-up request sends back, the
    // block key and the cell.
    int32_t ownerValues[3] = {0, 0, 0};
    // The item the drop named: the skin shown may be another item's when it has none of its own.
    int32_t droppedItemId = 0;

private:
    Vantrel::GBoundingSphere pickSphere_{2.0f, 0.0f, 0.0f, 0.0f};
    StaticSkin* skin_ = nullptr;
    Vantrel::Vec3 position_;
    int32_t instanceId_ = -1;
    float scale_ = 1.0f;
    Vantrel::Vec3 axisScale_{1.0f, 1.0f, 1.0f};
    uint32_t appearTime_ = 0;
};

// The items lying in one cell around the player. Owns its models; the cull draws each model's skin
// unless it is still waiting for its appear time.
class ItemMap : public Vantrel::GGeode {
public:
    ItemMap() = default;
    // Takes every model out of the ground-item table (only entries that hold that very model), out of
    // any geode holding its skin, and deletes it.
    ~ItemMap() override;

    // Takes ownership; the models keep their order of arrival.
    void addModel(ItemModel* model);
    // Gives the model up without deleting it or touching the ground-item table; false when absent.
    bool releaseModel(ItemModel* model);
    int getModelCount() const { return models_.count(); }
    ItemModel* getModel(int i) const { return i >= 0 && i < models_.count() ? models_.at(i) : nullptr; }

    void update(const Vantrel::GUpdateInfo&) override {}
    void cull(Vantrel::GCullVisitor* cull, Vantrel::PlaneMask mask) override;

private:
    Vantrel::GVector<ItemModel*> models_;
};

// Ground items by the instance id the server gave them; owns nothing (their maps do).
class GroundItemTable {
public:
    static GroundItemTable& instance();
    // Replaces any entry under the id.
    void add(int32_t id, ItemModel* model);
    void remove(int32_t id);
    // Removes the model's entry only while that entry still holds this model: a replaced model leaves
    // its successor in place.
    void removeModel(const ItemModel* model);
    ItemModel* find(int32_t id) const;
    // Every entry in instance-id order.
    void forEach(const std::function<void(int32_t id, const ItemModel& model)>& visit) const {
        for (const auto& [id, model] : models_)
            if (model) visit(id, *model);
    }
    void clear() { models_.clear(); }
    size_t size() const { return models_.size(); }

private:
    std::map<int32_t, ItemModel*> models_;
};
