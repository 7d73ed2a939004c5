#pragma once
// Draw pipelines: ordered containers of draw items that draw them in their own order. The cull owns
// one GCullPipeline, which receives every visible drawable of a cull and sorts it into sub-pipelines
// grouped by the state of one render-state kind (the transform), so the items under one transform
// are drawn together, transforms in the order the walk met them. Transparent drawables are set aside
// as distance items. Pipelines never own their items: items and sub-pipelines come from pools.
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "vantrel/render/vstateset.h"

namespace Vantrel {

class GDrawable;

// Objects made in advance, in blocks, and handed out in order by a cursor; reset moves the cursor back.
// Objects live as long as the pool, so after the first frames nothing is allocated, and objects taken
// one after another lie side by side in memory.
template <class T>
class GPool {
public:
    GPool(int initial, int growth) : growth_(growth < 1 ? 1 : growth) {
        if (initial > 0) grow(initial);
    }
    T* take() {
        if (next_ == end_) advance();
        ++used_;
        return next_++;
    }
    void reset() {
        block_ = 0;
        next_ = end_ = nullptr;
        used_ = 0;
    }
    // Objects made so far, and taken since the last reset.
    int size() const { return made_; }
    int used() const { return used_; }

private:
    struct Block {
        std::unique_ptr<T[]> items;
        int count;
    };
    void grow(int n) {
        blocks_.push_back({std::make_unique<T[]>(static_cast<std::size_t>(n)), n});
        made_ += n;
    }
    // Moves the cursor to the start of the next block, making one when none is left.
    void advance() {
        if (next_) ++block_;
        if (block_ == blocks_.size()) grow(growth_);
        next_ = blocks_[block_].items.get();
        end_ = next_ + blocks_[block_].count;
    }
    std::vector<Block> blocks_;
    std::size_t block_ = 0;
    T* next_ = nullptr;
    T* end_ = nullptr;
    int made_ = 0;
    int used_ = 0;
    int growth_;
};

class GPipeline : public GDrawItem {
public:
    virtual void clear() = 0;
    virtual void add(GDrawItem* item) = 0;
};

// Insertion order.
class GRegularPipeline : public GPipeline {
public:
    void draw(GStateSet& device) override;
    void drawStats(GStateSet& device, GDrawStatistics& stats) override;
    GStateSet* firstStateSet() override;
    void clear() override { items_.clear(); }
    void add(GDrawItem* item) override { items_.push_back(item); }
    int count() const { return static_cast<int>(items_.size()); }
    GDrawItem* item(int i) const { return items_[i]; }

private:
    std::vector<GDrawItem*> items_;
};

using GPipelinePool = GPool<GRegularPipeline>;

// The kind list ends with this marker.
constexpr int GROUPING_END = 18;

// Groups by a key (the state's index, or its address when the index is -1), ascending.
class GMultiplePipeline : public GPipeline {
public:
    GMultiplePipeline(GPipelinePool* pool, const std::vector<int>* keys, int level)
        : pool_(pool), keys_(keys), level_(level) {}
    void draw(GStateSet& device) override;
    void drawStats(GStateSet& device, GDrawStatistics& stats) override;
    GStateSet* firstStateSet() override;
    void clear() override { groups_.clear(); }
    void add(GDrawItem* item) override;
    int groupCount() const { return static_cast<int>(groups_.size()); }

private:
    GPipelinePool* pool_;
    const std::vector<int>* keys_;
    int level_;
    std::map<std::uintptr_t, GRegularPipeline*> groups_;
};

// Groups by the state's index in an array (transform states are numbered 0, 1, 2, ... in walk order).
class GSeperatedPipeline : public GPipeline {
public:
    GSeperatedPipeline(GPipelinePool* pool, const std::vector<int>* keys, int level)
        : pool_(pool), keys_(keys), level_(level) {}
    void draw(GStateSet& device) override;
    void drawStats(GStateSet& device, GDrawStatistics& stats) override;
    GStateSet* firstStateSet() override;
    void clear() override { groups_.clear(); }
    void add(GDrawItem* item) override;
    int groupCount() const { return static_cast<int>(groups_.size()); }
    GRegularPipeline* group(int i) const { return groups_[i]; }

private:
    GPipelinePool* pool_;
    const std::vector<int>* keys_;
    int level_;
    std::vector<GRegularPipeline*> groups_;
};

class GCullPipeline : public GPipeline {
public:
    explicit GCullPipeline(GPipelinePool* pool) : pipelinePool_(pool) {}

    // Copies the kinds without transparency; no kind left gives a regular inner pipeline, otherwise
    // the inner pipeline is made by the next ensureInner.
    void setGroupingKinds(const std::vector<int>& kinds);
    // Makes the inner pipeline when there is none: keyed grouping when the first kind's state in
    // `set` asks for it, else grouping by index.
    void ensureInner(const GStateSet& set);
    void clear() override;
    void add(GDrawItem* item) override {
        if (inner_) inner_->add(item);
    }
    void draw(GStateSet& device) override {
        if (inner_) inner_->draw(device);
    }
    // Counts the distance items of this cull as drawn sets; draws nothing.
    void drawStats(GStateSet& device, GDrawStatistics& stats) override;
    GStateSet* firstStateSet() override { return inner_ ? inner_->firstStateSet() : nullptr; }

    // Transparent drawables become distance items (not drawn); the others pairs in the inner
    // pipeline.
    void addDrawable(GDrawable* drawable, GStateSet* set);
    GDrawablePair* takePair() { return pairPool_.take(); }

    GPipeline* inner() const { return inner_.get(); }
    const std::vector<int>& groupingKinds() const { return keys_; }
    int distanceItemCount() const { return rangePool_.used(); }
    // The distance items of this cull, in the order they were met.
    GRangeObject* distanceItem(int i) { return rangeItems_[i]; }

private:
    std::unique_ptr<GPipeline> inner_;
    GPool<GRangeObject> rangePool_{16, 64};
    GPool<GDrawablePair> pairPool_{64, 256};
    std::vector<GRangeObject*> rangeItems_;
    std::vector<int> keys_;
    GPipelinePool* pipelinePool_;
};

}  // namespace Vantrel
