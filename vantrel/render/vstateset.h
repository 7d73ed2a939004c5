#pragma once
// State sets and draw items. A state set is one render-state pointer per kind; the cull gives every
// visible drawable one (shared between drawables, never copied per item). While drawing, a second set,
// the device states, holds what was last applied to the device, and each item applies only the kinds
// whose state does not count as equal to the device's, in kind order, so consecutive items with equal
// states cost no device call.
#include "vantrel/render/vrenderstate.h"

namespace Vantrel {

class GDrawable;
class GTexture;

struct GStateSet {
    GRenderState* states[GRenderState::KIND_COUNT] = {};

    GRenderState*& operator[](int kind) { return states[kind]; }
    GRenderState* operator[](int kind) const { return states[kind]; }
};

// The counters drawing adds to (the statistics traverser reads them).
class GDrawStatistics {
public:
    virtual ~GDrawStatistics() = default;
    // Offered every texture a counted set draws with; records nothing here.
    virtual void countTexture(GTexture* texture) { (void)texture; }

    int stateChanges = 0;
    int totalGsets = 0;
    int texturedGsets = 0;
    int litGsets = 0;
};

// For each kind in order: when the device's state does not count as equal to the set's, stores the
// set's state in `device` and applies it. Null slots of the set are left alone.
void applyChanged(GStateSet& device, const GStateSet& set);
// The same, counting one state change per state applied.
void applyChangedCounting(GStateSet& device, const GStateSet& set, GDrawStatistics& stats);
// Copies every slot first, then applies each in kind order whatever the device held: puts the device
// into a known state.
void applyAll(GStateSet& device, const GStateSet& set);
// Textured when the texture state has a handle, lit when the lighting state is on.
void countTexturedLit(const GStateSet& set, GDrawStatistics& stats);

// Depth writes on while the depth-mask state is on and transparency is off. A kind the device array
// does not hold yet counts as the device's own default (depth mask on, transparency off).
void updateDepthWrite(GStateSet& device);
// Alpha blending on while blending is enabled or transparency is on.
void updateAlphaBlend(GStateSet& device);

// Anything a pipeline can hold (pipelines are draw items too).
class GDrawItem {
public:
    virtual ~GDrawItem() = default;
    virtual void draw(GStateSet& device) = 0;
    virtual void drawStats(GStateSet& device, GDrawStatistics& stats) = 0;
    virtual GStateSet* firstStateSet() = 0;
};

// One drawable with its state set; owns neither.
class GDrawablePair : public GDrawItem {
public:
    void draw(GStateSet& device) override;
    void drawStats(GStateSet& device, GDrawStatistics& stats) override;
    GStateSet* firstStateSet() override { return stateSet_; }

    GDrawable* drawable_ = nullptr;
    GStateSet* stateSet_ = nullptr;
};

// A transparent drawable sorted by its squared distance from the eye.
class GRangeObject {
public:
    virtual ~GRangeObject() = default;
    virtual void draw(GStateSet& device);
    virtual void drawStats(GStateSet& device, GDrawStatistics& stats);

    float distanceSq_ = 0.0f;
    GStateSet* stateSet_ = nullptr;
    GDrawable* drawable_ = nullptr;
};

}  // namespace Vantrel
