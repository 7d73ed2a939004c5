#pragma once
// Effect layers of many instances drawn together: the posed world-space vertices of every layer of
// one texture and blend are gathered into one run and drawn from memory in one call. Joint effects
// come one or more per actor, up to the registry's bound, and a draw of its own for each layer cost
// more than its vertices: a software rasteriser keeps tens of kilobytes of state for every draw of a
// frame until the frame is shown, so a registry full of glowing monsters held hundreds of megabytes.
// Runs keep their storage from frame to frame; they hold no device object.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "imbrel/effect/effectfiles.h"

namespace Platform {
class GfxDevice;
}
namespace Vantrel {
class GHTex;
}

class EffectLayerBatch {
public:
    // A run's vertices stay well within what one draw from memory may carry; a longer run starts
    // another of the same texture and blend.
    static constexpr size_t MAX_RUN_VERTICES = size_t(1) << 20;

    struct Run {
        Vantrel::GHTex* texture = nullptr;
        bool alphaBlend = false;  // blend 1: over what is behind; any other adds to it
        std::vector<EffectFiles::EffectVertex> vertices;
        std::vector<uint32_t> indices;
    };

    // One posed layer: its vertices and its mesh's triangles, the indices moved past the vertices the
    // run already holds. Indices must lie within `vertices` (the mesh reader refuses any other).
    void add(Vantrel::GHTex* texture, int blend, const std::vector<EffectFiles::EffectVertex>& vertices,
             const std::vector<uint16_t>& indices);
    // One draw per run, in the order each run's first layer came, then empties the runs. The order
    // between layers of different runs is given up: effects draw over the finished scene without
    // writing depth, and the additive layers most of them use add up the same in any order.
    void draw(Platform::GfxDevice* device);
    // The runs filled since the last draw.
    size_t runCount() const { return used_; }
    const Run& run(size_t index) const { return runs_[index]; }

private:
    std::vector<Run> runs_;
    size_t used_ = 0;
};
