#pragma once
// Draws the visible BUILDING objects of every block with few user-pointer draws: objects grouped per
// texture in MassTexture's chains, their indices rebased while copying, a batch flushed before it
// would reach 24,576 indices or 6,144 vertices (an object that alone reaches either is never drawn).
//
// Plain objects: near ones in the terrain pass, those beyond 0.7 of their view class in the scene
// pass from a view distance of 1000 on (below it they are not drawn at all), none beyond their view
// class. Kind 2 objects by their own view class; swaying objects step their sway whenever 50 ms of
// real time have gathered.
#include <cstdint>
#include <memory>
#include <vector>

#include "imbrel/world/massterrain.h"
#include "imbrel/world/terraindraw.h"

class MassBuffer {
public:
    static constexpr int MAX_VERTICES = 6144;
    static constexpr int MAX_INDICES = 24576;
    static constexpr uint32_t SWAY_STEP_MS = 50;

    MassBuffer();

    // Terrain pass: refreshes the plain objects' hidden and far flags, draws the near ones.
    void draw(const TerrainDrawFrame& frame);
    // After draw of the same frame: the shadow-marked objects as loaded, one call per run of a
    // texture.
    void drawShadowPass(const TerrainDrawFrame& frame);
    // Scene pass.
    void drawFar(const TerrainDrawFrame& frame);
    void drawByDistance(const TerrainDrawFrame& frame, MassNeighbours& neighbours);
    void drawAnimated(const TerrainDrawFrame& frame, MassNeighbours& neighbours);
    // Each object of the per-frame object list alone (that list is never filled yet).
    void drawCurrentList(const TerrainDrawFrame& frame);

    const std::vector<MassObjectNode*>& shadowCells() const { return shadowCells_; }
    uint32_t animationTime() const { return animationTime_; }

private:
    enum class Fill { PLAIN_NEAR, PLAIN_FAR, BY_DISTANCE, STILL, SWAY_TOP, SWAY_TOP_PLAIN, SWAY_WHOLE };

    void fill(const TerrainDrawFrame& frame, MassObjectNode* list, Fill how, float t, MassWind* wind);
    // False when the object can never fit a batch (it is skipped with a trace).
    bool makeRoom(const TerrainDrawFrame& frame, const MassObject& o);
    void append(MassObject& o, Fill how, float t, MassWind* wind);
    void flush(const TerrainDrawFrame& frame);
    void refreshDistances(MassTexture::Chain chain, const Vantrel::Vec3& eye);

    std::unique_ptr<MassVertex[]> vertices_;
    std::unique_ptr<uint16_t[]> indices_;
    int textureId_ = 0;
    bool textureChanged_ = true;
    int vertexCount_ = 0;
    int indexCount_ = 0;
    uint32_t animationTime_ = 0;
    // Whether the last animated draw stepped the sway (the next step then refreshes the distances).
    bool lastFrameSwayed_ = false;
    std::vector<MassObjectNode*> shadowCells_;
};
