#pragma once
// One pooled terrain block of 1024 x 1024 units: its layers (tile terrain, BUILDING, Fx1 to Fx7), its
// EXTRA_TERRAIN and UP_TERRAIN triangle grids, its SOLID regions and sound areas, and the per-cell
// culling state the window's queries use. Blocks are built once by the loader's pool and loaded in
// place for whatever place they are handed out for.
//
// Cell (cx, cz) covers x from originX + 64 cx and z from originZ + 64 cz; per-cell arrays are indexed
// cx * 16 + cz. The sphere tree has 341 nodes in five levels (children of n are 4n + 1 to 4n + 4,
// child i offset by i mod 2 halves along x and i div 2 halves along z); nodes 85 to 340 are cells.
#include <cstdint>
#include <memory>
#include <string>

#include "imbrel/world/blocklayer.h"
#include "imbrel/world/geometry2d.h"
#include "imbrel/world/solidregions.h"
#include "imbrel/world/tileterrain.h"
#include "imbrel/world/trianglegrid.h"
#include "vantrel/scene/vbound.h"

// Block index of a world coordinate: 10000 + trunc(c' / 1024) with c' = c - 1024 below 0 (so an exact
// negative multiple of 1024 gives one less than the floor). c is clamped to +-1,000,000 first, NaN as 0.
int blockIndex(float c);

// The .gad holder: a 64 x 64 byte grid of 16-unit cells. Its loader reads nothing, so there is never
// a grid; the lookup answers 0 then.
class GadGrid {
public:
    bool load(const std::string& path) {
        (void)path;
        grid_.reset();
        return true;
    }
    uint8_t valueAt(float x, float z) const;
    static void resetMapGrid() {}

private:
    std::unique_ptr<uint8_t[]> grid_;
};

class Terrain {
public:
    static constexpr int TREE_NODES = 341;

    explicit Terrain(BlockPartsFactory* factory = nullptr);
    ~Terrain();
    Terrain(const Terrain&) = delete;
    Terrain& operator=(const Terrain&) = delete;

    // Loads the block in place. A failed load leaves the map -1, so the place is never revived in
    // that state.
    bool load(int bx, int bz, int map);
    bool loadMapScript(const std::string& path);
    void resetCells();
    void resetForReuse();

    void addTextureRefs();
    void dropTextureRefs();
    void releaseFromWindow();
    void preloadTextures();

    void buildCellBoxes();
    void buildSphereTree();
    void cullCells(const Vantrel::GPolytope& frustum);
    // Culls, then shows and hides the changed cells in every layer (tile, BUILDING, Fx1 to Fx7). A
    // cull with no visible cell changes nothing; the walk stops after the last visible cell.
    void updateVisibility(const Vantrel::GPolytope& frustum, const Vantrel::Vec3& eye);
    void updateVisibilityIndoor(const Vantrel::GPolytope& frustum, const Vantrel::Vec3& eye);

    // 0 miss, 1 the segment reaches the node's circle, 2 it starts inside (or the node is infinite).
    static int nodeHitTest(const Vantrel::GBoundingSphere& node, const Vantrel::Ray& ray);
    void pickCells(const Vantrel::Ray& ray, float& distance);
    void pickCellsIndoor(const Vantrel::Ray& ray, float& distance) { pickCells(ray, distance); }
    bool isSegmentBlocked(const Vantrel::Ray& ray);
    bool getGroundHeight(float x, float z, float& height);
    bool getMeshGroundHeight(float x, float z, float& height);
    bool getCeilingHeight(float x, float z, float& height);
    void markTileShadowCell(float x, float z);
    void markMassShadowCell(float x, float z);
    // Top heights, then bottom heights, both indexed cz * 16 + cx.
    void extendCellHeights(const float* top, const float* bottom);

    int blockX() const { return blockX_; }
    int blockZ() const { return blockZ_; }
    int mapId() const { return mapId_; }
    float originX() const { return originX_; }
    float originZ() const { return originZ_; }
    const Rect2& rect() const { return rect_; }
    bool inUse() const { return inUse_; }
    void setInUse(bool v) { inUse_ = v; }
    int visibleCount() const { return visibleCount_; }
    bool cullFlag(int cx, int cz) const { return cullFlags_[cx * 16 + cz] != 0; }
    bool shownFlag(int cx, int cz) const { return shownFlags_[cx * 16 + cz] != 0; }
    float cellDistance(int cx, int cz) const { return cellDistances_[cx * 16 + cz]; }
    const Vantrel::GBoundingBox& cellBox(int cx, int cz) const { return cellBoxes_[cx * 16 + cz]; }
    const Vantrel::GBoundingBox& blockBox() const { return blockBox_; }
    const Vantrel::GBoundingSphere& blockSphere() const { return blockSphere_; }
    const Vantrel::GBoundingSphere& sphereNode(int i) const { return sphereTree_[i]; }
    TileTerrain& tile() { return *tile_; }
    BlockLayer* layer(int slot) const { return layers_[slot]; }
    TriangleGrid& extraGrid() { return extraGrid_; }
    TriangleGrid& upGrid() { return upGrid_; }
    SolidRegionSet& solid() { return solid_; }
    SoundAreaMap& soundAreas() { return *soundAreas_; }
    const SoundAreaMap& soundAreas() const { return *soundAreas_; }

private:
    template <class Visit>
    void walkCells(Visit& visit, int node, int cx, int cz, int size, const Vantrel::Ray& ray, bool& stop);
    void cullNode(const Vantrel::GPolytope& frustum, int node, int cx, int cz, int size,
                  Vantrel::PlaneMask mask);
    void buildNode(int node, int cx, int cz, int size, Vantrel::GBoundingSphere& out);
    void updateCells(const Vantrel::GPolytope& frustum, const Vantrel::Vec3& eye, int firstLayer);
    bool cellOf(float x, float z, int& cx, int& cz) const;

    uint8_t cullFlags_[256] = {};
    uint8_t shownFlags_[256] = {};
    int visibleCount_ = 0;
    Vantrel::GBoundingBox cellBoxes_[256];
    float cellDistances_[256] = {};
    Vantrel::Vec3 cellCentres_[256];
    Vantrel::GBoundingSphere sphereTree_[TREE_NODES];
    Vantrel::GBoundingSphere blockSphere_;
    Vantrel::GBoundingBox blockBox_;
    int blockX_ = 0;
    int blockZ_ = 0;
    int mapId_ = -1;
    float originX_ = 0.0f;
    float originZ_ = 0.0f;
    float endX_ = 0.0f;
    float endZ_ = 0.0f;
    Rect2 rect_;
    std::unique_ptr<TileTerrain> tile_;
    std::unique_ptr<BlockLayer> others_[LAYER_COUNT];
    BlockLayer* layers_[LAYER_COUNT] = {};
    TriangleGrid extraGrid_;
    TriangleGrid upGrid_;
    GadGrid gad_;
    std::unique_ptr<SoundAreaMap> soundAreas_;
    SolidRegionSet solid_;
    bool inUse_ = false;
};
