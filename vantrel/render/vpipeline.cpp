/*
 * Sorts the drawables of one cull into groups that share a render state, then draws group by
 * group. addDrawable sets transparent drawables aside and wraps the others in pooled pairs, which
 * the inner pipeline files by their state. The kinds must be set first, then ensureInner called
 * with a sample state set, because add drops items while there is no inner pipeline. Clearing
 * recycles the pooled items, so pointers from an earlier cull must not be kept.
 */
#include "vantrel/render/vpipeline.h"

#include "tovask/tassert.h"
#include "vantrel/render/vrenderstate.h"
#include "vantrel/scene/vgeometry.h"

namespace Vantrel {

void GRegularPipeline::draw(GStateSet& device) {
    for (GDrawItem* item : items_) item->draw(device);
}

void GRegularPipeline::drawStats(GStateSet& device, GDrawStatistics& stats) {
    for (GDrawItem* item : items_) item->drawStats(device, stats);
}

GStateSet* GRegularPipeline::firstStateSet() {
    for (GDrawItem* item : items_) {
        // Empty nested pipelines return null, so the search goes on to the next item.
        if (GStateSet* set = item->firstStateSet()) return set;
    }
    return nullptr;
}

namespace {

GRenderState* keyState(GDrawItem* item, const std::vector<int>& keys, int level) {
    GStateSet* set = item->firstStateSet();
    if (!set) return nullptr;
    return (*set)[keys[level]];
}

}  // namespace

void GMultiplePipeline::draw(GStateSet& device) {
    for (auto& [key, group] : groups_) group->draw(device);
}

void GMultiplePipeline::drawStats(GStateSet& device, GDrawStatistics& stats) {
    for (auto& [key, group] : groups_) group->drawStats(device, stats);
}

GStateSet* GMultiplePipeline::firstStateSet() {
    for (auto& [key, group] : groups_) {
        if (GStateSet* set = group->firstStateSet()) return set;
    }
    return nullptr;
}

void GMultiplePipeline::add(GDrawItem* item) {
    GRenderState* state = keyState(item, *keys_, level_);
    // An item without a state set, or without a state of this kind, is dropped and not drawn.
    if (!state) return;
    // States with index -1 are told apart by address, so two such objects form two groups even if
    // their contents match.
    std::uintptr_t key = state->getIndex() == -1 ? reinterpret_cast<std::uintptr_t>(state)
                                                 : static_cast<std::uint32_t>(state->getIndex());
    auto found = groups_.find(key);
    if (found == groups_.end()) {
        // Grouping by a further kind is not defined: such items find no group.
        if ((*keys_)[level_ + 1] != GROUPING_END) return;
        GRegularPipeline* group = pool_->take();
        // The pool hands out used objects as they were left, so items from an earlier cull must go
        // first.
        group->clear();
        found = groups_.emplace(key, group).first;
    }
    found->second->add(item);
}

void GSeperatedPipeline::draw(GStateSet& device) {
    for (GRegularPipeline* group : groups_) group->draw(device);
}

void GSeperatedPipeline::drawStats(GStateSet& device, GDrawStatistics& stats) {
    for (GRegularPipeline* group : groups_) group->drawStats(device, stats);
}

GStateSet* GSeperatedPipeline::firstStateSet() {
    for (GRegularPipeline* group : groups_) {
        if (GStateSet* set = group->firstStateSet()) return set;
    }
    return nullptr;
}

void GSeperatedPipeline::add(GDrawItem* item) {
    GRenderState* state = keyState(item, *keys_, level_);
    if (!state) return;
    int a = state->getIndex();
    TASSERT(a >= 0);
    if (a >= static_cast<int>(groups_.size())) {
        if ((*keys_)[level_ + 1] != GROUPING_END) return;
        // Fills every slot up to the index, so that a group's position equals its state's index.
        // With no groups yet, index 2 makes groups 0, 1 and 2; the first two stay empty and draw
        // nothing until their states arrive.
        while (static_cast<int>(groups_.size()) <= a) {
            GRegularPipeline* group = pool_->take();
            group->clear();
            groups_.push_back(group);
        }
    }
    groups_[a]->add(item);
}

void GCullPipeline::setGroupingKinds(const std::vector<int>& kinds) {
    keys_.clear();
    for (int kind : kinds) {
        if (kind != GRenderState::KIND_TRANSPARENCY) keys_.push_back(kind);
    }
    // The old inner pipeline was chosen for the old kinds and reads keys_ through a pointer, so it
    // cannot stay.
    inner_.reset();
    if (keys_.empty())
        inner_ = std::make_unique<GRegularPipeline>();
    else
        keys_.push_back(GROUPING_END);
}

void GCullPipeline::ensureInner(const GStateSet& set) {
    if (inner_) return;
    GRenderState* state = keys_.empty() ? nullptr : set[keys_[0]];
    // Both groupings start at level 0 and look one entry ahead for GROUPING_END, which
    // setGroupingKinds appended.
    if (state && state->isKeyed())
        inner_ = std::make_unique<GMultiplePipeline>(pipelinePool_, &keys_, 0);
    else
        inner_ = std::make_unique<GSeperatedPipeline>(pipelinePool_, &keys_, 0);
}

void GCullPipeline::clear() {
    if (inner_) inner_->clear();
    // Resetting only rewinds the cursors: the same objects are handed out again, so the inner
    // pipeline and rangeItems_ must drop their pointers too.
    rangePool_.reset();
    pairPool_.reset();
    rangeItems_.clear();
}

void GCullPipeline::drawStats(GStateSet& device, GDrawStatistics& stats) {
    (void)device;
    stats.totalGsets += rangePool_.used();
}

void GCullPipeline::addDrawable(GDrawable* drawable, GStateSet* set) {
    // Only GRSTransparency carries the transparency kind, and only GRSTransform the transform kind.
    auto* transparency = static_cast<const GRSBoolean*>((*set)[GRenderState::KIND_TRANSPARENCY]);
    if (transparency && transparency->isOn()) {
        Vec3 centre;
        drawable->getBox().center(centre);
        float world[4] = {centre.x, centre.y, centre.z, 1.0f};
        if (auto* transform = static_cast<const GRSTransform*>((*set)[GRenderState::KIND_TRANSFORM]))
            transform->transformPoint(centre, world);
        GRangeObject* item = rangePool_.take();
        item->drawable_ = drawable;
        item->stateSet_ = set;
        // Squared distance from the origin of the space the transform leads to; without a
        // transform the box centre is used as it is. A centre of (3, 4, 0) then gives 25.
        item->distanceSq_ = world[0] * world[0] + world[1] * world[1] + world[2] * world[2];
        rangeItems_.push_back(item);
        return;
    }
    GDrawablePair* pair = pairPool_.take();
    pair->drawable_ = drawable;
    pair->stateSet_ = set;
    add(pair);
}

}  // namespace Vantrel
