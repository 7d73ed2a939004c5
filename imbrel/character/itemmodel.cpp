/*
 * Places item models in the world, draws them and finds them by id. An ItemModel owns its skin and
 * passes position and scale to it. An ItemMap owns its models and hands their skins to the cull
 * visitor, while GroundItemTable only points at models, so a model has to leave the table before
 * it is deleted.
 */
#include "imbrel/character/itemmodel.h"

#include "platform/pclock.h"
#include "vantrel/scene/vtraversal.h"

using namespace Vantrel;

ItemModel::~ItemModel() {
    delete skin_;
}

// An unknown id falls back to the manager's first entry. With no entry at all the model has no
// skin, and the transform methods and cull pass over it.
void ItemModel::setItem(int32_t itemId) {
    const StaticSkinDataManager& manager = StaticSkinDataManager::instance();
    const StaticSkinData* data = manager.find(itemId);
    if (!data) data = manager.first();
    delete skin_;
    skin_ = nullptr;
    if (!data) return;
    skin_ = new StaticSkin(*data);
    skin_->setupStates();
}

void ItemModel::updateTransform() {
    // Moved before the skin test, so picking follows the position even without a skin.
    pickSphere_.set(pickSphere_.radius, position_.x, position_.y, position_.z);
    if (!skin_) return;
    skin_->position = position_;
    skin_->transformScaled(scale_);
}

void ItemModel::updateTransformWithScale() {
    pickSphere_.set(pickSphere_.radius, position_.x, position_.y, position_.z);
    if (!skin_) return;
    skin_->position = position_;
    // The skin's own scale counts here: base 2 with scale 1.5 gives 3.
    skin_->transformScaled(skin_->getBaseScale() * scale_);
}

void ItemModel::updateTransformWithAxisScale() {
    pickSphere_.set(pickSphere_.radius, position_.x, position_.y, position_.z);
    if (!skin_) return;
    skin_->position = position_;
    Vec3 s;
    axisScale_.scale(s, skin_->getBaseScale());
    skin_->transformAxisScaled(s);
}

bool ItemModel::pickTest(Ray& ray) const {
    return pickSphere_.intersectRay(ray) != RAY_MISS;
}

// ---- ItemMap

ItemMap::~ItemMap() {
    for (int i = 0; i < models_.count(); ++i) {
        ItemModel* model = models_.at(i);
        // Order matters: the table and the skin's parents hold plain pointers, so both let go
        // before the delete, which also destroys the skin.
        GroundItemTable::instance().removeModel(model);
        if (StaticSkin* skin = model->getSkin()) {
            while (skin->getParentCount() > 0) skin->getParent(0)->removeGeometry(skin);
        }
        delete model;
    }
    models_.setCount(0);
}

void ItemMap::addModel(ItemModel* model) {
    if (model) models_.append(model);
}

// Gives the model up without deleting it; the caller owns it afterwards.
bool ItemMap::releaseModel(ItemModel* model) {
    for (int i = 0; i < models_.count(); ++i) {
        if (models_.at(i) == model) {
            models_.removeAt(i);
            return true;
        }
    }
    return false;
}

void ItemMap::cull(GCullVisitor* visitor, PlaneMask mask) {
    (void)mask;
    auto* cull = dynamic_cast<GSceneCull*>(visitor);
    if (!cull) return;
    uint32_t now = Platform::timeGetTime();
    uint32_t groupMask = cull->getStateGroupMask();
    for (int i = 0; i < models_.count(); ++i) {
        ItemModel* model = models_.at(i);
        // Zero means shown. For a clock just past its wrap, now 5 minus 0xFFFFFFF0 gives 21, which
        // counts as passed.
        if (model->getAppearTime() != 0) {
            // Unsigned difference: the clock wraps. Shown from the frame after the one that passes it.
            if (static_cast<int32_t>(now - model->getAppearTime()) > 0) model->setAppearTime(0);
            continue;
        }
        StaticSkin* skin = model->getSkin();
        if (skin) cull->addDrawable(skin, skin->findStateGroup(groupMask));
    }
}

// ---- GroundItemTable

GroundItemTable& GroundItemTable::instance() {
    static GroundItemTable table;
    return table;
}

void GroundItemTable::add(int32_t id, ItemModel* model) {
    models_.insert_or_assign(id, model);
}

void GroundItemTable::remove(int32_t id) {
    models_.erase(id);
}

void GroundItemTable::removeModel(const ItemModel* model) {
    if (!model) return;
    auto it = models_.find(model->getInstanceId());
    // The id may since have been given to another model, whose entry must stay.
    if (it != models_.end() && it->second == model) models_.erase(it);
}

ItemModel* GroundItemTable::find(int32_t id) const {
    auto it = models_.find(id);
    return it == models_.end() ? nullptr : it->second;
}
