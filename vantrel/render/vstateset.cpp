#include "vantrel/render/vstateset.h"

#include <bit>
#include <cstdint>

#include "platform/gfx/pgfxdevice.h"
#include "vantrel/render/vtexture.h"
#include "vantrel/scene/vgeometry.h"

namespace Vantrel {

using namespace Platform;

namespace {

bool isOn(const GRenderState* state, bool absent) {
    return state ? static_cast<const GRSBoolean*>(state)->isOn() : absent;
}

// Returns the number of states applied. Most slots of a frame's sets hold the very state the device
// already holds (the scene's defaults, a shared transform), and the very object always counts as
// equal: a first pass of plain pointer compares leaves a mask of the kinds worth asking, so the
// virtual comparison is made only where the states differ.
int applyChangedSlots(GStateSet& device, const GStateSet& set) {
    static_assert(GRenderState::KIND_COUNT <= 32, "one bit per kind");
    uint32_t differing = 0;
#pragma GCC unroll 32
    for (int kind = 0; kind < GRenderState::KIND_COUNT; ++kind) {
        const GRenderState* wanted = set.states[kind];
        // Not a short-circuit: no branch to mispredict per slot.
        differing |= static_cast<uint32_t>((wanted != nullptr) & (wanted != device.states[kind])) << kind;
    }
    int applied = 0;
    // Lowest bit first: the kinds are still applied in kind order.
    for (; differing != 0; differing &= differing - 1) {
        const int kind = std::countr_zero(differing);
        GRenderState* wanted = set.states[kind];
        GRenderState* held = device.states[kind];
        if (held && held->isEqual(wanted)) continue;
        device.states[kind] = wanted;
        wanted->apply(device);
        ++applied;
    }
    return applied;
}

}  // namespace

void applyChanged(GStateSet& device, const GStateSet& set) {
    applyChangedSlots(device, set);
}

void applyChangedCounting(GStateSet& device, const GStateSet& set, GDrawStatistics& stats) {
    stats.stateChanges += applyChangedSlots(device, set);
}

void applyAll(GStateSet& device, const GStateSet& set) {
    for (int kind = 0; kind < GRenderState::KIND_COUNT; ++kind) device.states[kind] = set.states[kind];
    for (int kind = 0; kind < GRenderState::KIND_COUNT; ++kind) {
        if (GRenderState* state = device.states[kind]) state->apply(device);
    }
}

void countTexturedLit(const GStateSet& set, GDrawStatistics& stats) {
    auto* texture = static_cast<GTexture*>(set.states[GRenderState::KIND_TEXTURE]);
    if (texture && texture->getHandle()) {
        ++stats.texturedGsets;
        stats.countTexture(texture);
    }
    if (isOn(set.states[GRenderState::KIND_LIGHTING], false)) ++stats.litGsets;
}

void updateDepthWrite(GStateSet& device) {
    GfxDevice* d = GRenderState::device();
    if (!d) return;
    bool write = isOn(device.states[GRenderState::KIND_DEPTH_MASK], true) &&
                 !isOn(device.states[GRenderState::KIND_TRANSPARENCY], false);
    d->setRenderState(RS_ZWRITEENABLE, write ? 1 : 0);
}

void updateAlphaBlend(GStateSet& device) {
    GfxDevice* d = GRenderState::device();
    if (!d) return;
    auto* blending = static_cast<const GRSBlending*>(device.states[GRenderState::KIND_BLENDING]);
    bool blend =
        (blending && blending->enabled_) || isOn(device.states[GRenderState::KIND_TRANSPARENCY], false);
    d->setRenderState(RS_ALPHABLENDENABLE, blend ? 1 : 0);
}

void GDrawablePair::draw(GStateSet& device) {
    if (stateSet_) applyChanged(device, *stateSet_);
    if (drawable_) drawable_->draw();
}

void GDrawablePair::drawStats(GStateSet& device, GDrawStatistics& stats) {
    if (stateSet_) applyChangedCounting(device, *stateSet_, stats);
    if (drawable_) drawable_->draw();
    ++stats.totalGsets;
    if (drawable_) drawable_->countStats(stats);
    if (stateSet_) countTexturedLit(*stateSet_, stats);
}

void GRangeObject::draw(GStateSet& device) {
    if (stateSet_) applyChanged(device, *stateSet_);
    if (drawable_) drawable_->draw();
}

void GRangeObject::drawStats(GStateSet& device, GDrawStatistics& stats) {
    if (drawable_) drawable_->countStats(stats);
    if (stateSet_) {
        countTexturedLit(*stateSet_, stats);
        applyChangedCounting(device, *stateSet_, stats);
    }
    if (drawable_) drawable_->draw();
}

}  // namespace Vantrel
