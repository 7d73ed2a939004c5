#pragma once
// Turns the visible tile cells of every block, grouped by texture in TileTexture's buckets, into a
// few large user-pointer draws: one texture bind per bucket and pass, a batch flushed before it
// would pass 98,304 indices or 25,600 vertices (at most 1023 cells per draw). Cells marked for the
// projected shadow leave the main draw and are drawn by the shadow pass, one call per run of a
// texture.
#include <cstdint>
#include <memory>
#include <vector>

#include "imbrel/world/terraindraw.h"
#include "imbrel/world/tileterrain.h"

class TileBuffer {
public:
    static constexpr int MAX_VERTICES = 25600;
    static constexpr int MAX_INDICES = 98304;

    TileBuffer();

    // Terrain pass: sets each listed cell's far flag (view distance 1000 or more), then draws the
    // near cells.
    void draw(const TerrainDrawFrame& frame);
    // Scene pass: the far cells (nothing below a view distance of 1000).
    void drawFar(const TerrainDrawFrame& frame);
    // After draw of the same frame; the pass has set the shadow texture on stage 1.
    void drawShadowPass(const TerrainDrawFrame& frame);

    const std::vector<TileCellNode*>& shadowCells() const { return shadowCells_; }

private:
    void fill(const TerrainDrawFrame& frame, TileCellNode* list, uint8_t far);
    void append(const TileCell& cell);
    void flush(const TerrainDrawFrame& frame);

    std::unique_ptr<TileVertex[]> vertices_;
    std::unique_ptr<uint16_t[]> indices_;
    int textureId_ = 0;
    bool textureChanged_ = true;
    int vertexCount_ = 0;
    int indexCount_ = 0;
    std::vector<TileCellNode*> shadowCells_;
};
