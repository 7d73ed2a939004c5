#pragma once
// The draws of the overlay layers: one batch per layer walks its texture buckets in chain order and
// draws their lists (four per bucket with fixed states for Fx1 to Fx5, one for Fx6 and Fx7), gathering
// consecutive meshes into one indexed call until the fixed vertex or index array would be full. Meshes
// scroll their texture, Fx3 to Fx7 swing along a direction, Fx5 fades, and Fx6 and Fx7 hide beyond a
// view range chosen from their size. Meshes animate only in frames where at least 50 ms have
// gathered, by the whole gathered time. Fx6 and Fx7 draw only once the camera manipulator exists; the
// game draws Fx7 nowhere.
#include <cstdint>
#include <memory>
#include <vector>

#include "imbrel/world/fxlayer.h"
#include "imbrel/world/massterrain.h"
#include "imbrel/world/terraindraw.h"

// The game clock, options, camera and wind as the overlay layers see them (faked in tests; the
// defaults answer as if none of them existed yet).
using FxNeighbours = MassNeighbours;

template <int N>
class FxBatch {
public:
    using Vertex = typename FxLayerTraits<N>::Vertex;
    static constexpr uint32_t MAX_VERTICES = 1024;
    static constexpr uint32_t MAX_INDICES = 3072;
    static constexpr uint32_t ANIMATE_MS = 50;

    FxBatch();
    void draw(const TerrainDrawFrame& frame, FxNeighbours& neighbours);
    void drawList(const TerrainDrawFrame& frame, FxMeshNode<N>* first);
    void drawListAnimated(const TerrainDrawFrame& frame, FxMeshNode<N>* first, float t);
    void flush(const TerrainDrawFrame& frame);
    uint32_t scrollTime() const { return scrolltime_; }

    // Fx6: the meshes marked for the projected-shadow pass in the last draw, drawn one call each.
    void drawShadowPass(const TerrainDrawFrame& frame);
    const std::vector<FxMeshNode<N>*>& shadowList() const { return shadowlist_; }

private:
    void refreshFar(const Vantrel::Vec3& eye);
    void gather(const TerrainDrawFrame& frame, FxMeshNode<N>* first, bool animated, float t);
    void drawDistanceCulled(const TerrainDrawFrame& frame, FxNeighbours& neighbours);

    std::unique_ptr<Vertex[]> vbuffer_;
    std::unique_ptr<uint16_t[]> ibuffer_;
    int textureid_ = 0;
    bool texturedirty_ = true;
    uint32_t vcount_ = 0;
    uint32_t icount_ = 0;
    uint32_t scrolltime_ = 0;
    std::vector<FxMeshNode<N>*> shadowlist_;
    // The last draw animated: an animating frame then refreshes the view-range flags itself, or
    // at 20 frames a second or fewer they would never change.
    bool lastAnimated_ = false;
    FxNeighbours* wind_ = nullptr;
};

// Fx7's swing step counter, shared by all its meshes (1 to 7, then 1 again).
int fx7SwingCounter();
void fx7ResetSwingCounter();

using Fx1Batch = FxBatch<1>;
using Fx2Batch = FxBatch<2>;
using Fx3Batch = FxBatch<3>;
using Fx4Batch = FxBatch<4>;
using Fx5Batch = FxBatch<5>;
using Fx6Batch = FxBatch<6>;
using Fx7Batch = FxBatch<7>;
