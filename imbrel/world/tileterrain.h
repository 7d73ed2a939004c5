#pragma once
// The tile terrain of one block: a 65 x 65 height grid 16 units apart cut into 16 x 16 cells, one
// ground texture per cell. TileTexture, shared by every block, keeps one bucket per texture id in use
// with the list of visible cells drawn with it.
//
// The .ted file (little-endian, no header, 46,987 bytes): heights 65 x 65 float32 at gz * 65 + gx;
// normals 65 x 65 x 3 int8; texture map 16 x 16 uint8 at cz * 16 + cx (1-based TEXTURES index);
// flip map 16 x 16 uint8 (bit 0 mirrors u, bit 1 v); diffuse 65 x 65 x 4 bytes (blue, green, red,
// unused).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "imbrel/world/blocklayer.h"
#include "imbrel/world/tilecell.h"

// The terrain texture pool as the layers' texture tables see it.
class TerrainTextureUsers {
public:
    virtual ~TerrainTextureUsers() = default;
    virtual void addUser(int id) = 0;
    virtual void removeUser(int id) = 0;
    // Makes the texture of an id with users resident.
    virtual void getTexture(int id) = 0;
    // The type byte of an id in the pool's list (the BUILDING layer's texture kind); false outside it.
    virtual bool textureType(int id, uint8_t& type) = 0;
};

struct TileCellNode {
    TileCell* cell = nullptr;
    TileCellNode* next = nullptr;
    TileCellNode* prev = nullptr;
};

struct TileTextureBucket {
    int textureId_ = 0;
    int refs_ = 1;
    TileTextureBucket* next_ = nullptr;
    TileCellNode* head = nullptr;
    TileCellNode* tail = nullptr;
};

// One table for all blocks (main thread only). Every id outside 0 <= id < count is refused with the
// table's message: an id read with a sign must not index below the table.
namespace TileTexture {
void init(int count, TerrainTextureUsers* users);
void free();
int count();
TerrainTextureUsers* users();
void addTileTexture(int id);
// One reference less; never deletes and never tells the pool (the idle sweep frees the texture).
void unref(int id);
void deleteTileTexture(int id);
// Empties every list and deletes the buckets without references, without telling the pool.
void purge();
void buildChain();
TileTextureBucket* get(int id);
TileTextureBucket* firstBucket();
// A cell whose texture has no bucket is counted but not listed.
void linkCell(TileCellNode* node);
// Taking out a node that is not in its bucket's list changes nothing.
void unlinkCell(TileCellNode* node);
}  // namespace TileTexture

class TileTerrain;
// The tile terrain of the window's block holding a point, or null.
using TileBlockFinder = std::function<TileTerrain*(float x, float z)>;

class TileTerrain : public BlockLayer {
public:
    static constexpr size_t TED_SIZE = 46987;
    static constexpr int MAX_TEXTURES = 128;

    explicit TileTerrain(Terrain* block);

    void clear() override { resetCells(); }
    bool load(const uint8_t* data, size_t size, int bx, int bz) override;
    void setTextureId(int id) override;
    void resetLinks() override { resetCellLinks(); }
    void showCell(int cx, int cz) override { TileTexture::linkCell(&nodes_[cx * 16 + cz]); }
    void hideCell(int cx, int cz) override { TileTexture::unlinkCell(&nodes_[cx * 16 + cz]); }
    void acquireTextures() override;
    void unrefTextures() override;
    void releaseTextures() override;
    void touchTextures() override;

    void resetCells();
    void resetCellLinks();
    // Each cell's 1-based index becomes the texture id (an index out of the list becomes 1).
    bool resolveTextures();
    TileCell* markShadowCell(int cx, int cz);

    // Writes the cells' colours (doubled back) as the block's .ted.post and into its .ted, through
    // TileLightMap's files. The other maps come from this block's own .ted as loaded.
    void saveLightMap();
    // Colours the grid point nearest (x, z) in every cell sharing it (halved as the load does); on a
    // block edge the same point in the neighbour found by `neighbour` too. Outside the block: nothing.
    void paintVertexColour(float x, float z, const uint8_t colour[3], const TileBlockFinder& neighbour = {});
    // The colour of the tile vertex nearest (x, z); null outside the block and on its far edges.
    uint8_t* vertexColourAt(float x, float z);
    // Every texel of the kept diffuse map to black with a fourth byte of 255.
    void clearDiffuseMap();
    const std::vector<uint8_t>& tedBytes() const { return tedCopy_; }

    // False until a .ted is loaded: reset cells keep the previous block's vertices.
    bool hasSurface() const { return hasSurface_; }
    // cell(cx, cz).heightAt, the same value to the bit, for the loaded surface (hasSurface). The
    // vertices of a column share one x and those of a row one z (the load writes them from the block's
    // grid lines), so the quad and triangle are found on the 65 + 65 lines alone; the planes of a quad's
    // two triangles are worked out on its first query after the load and kept. A query reads a few
    // hundred bytes that stay in cache and one kept pair of planes, instead of a cell's scattered
    // vertices and a square root; both heights are worked out while the triangle test runs, and the
    // test only picks one.
    bool heightAt(int cx, int cz, float x, float z, float& height) const {
        const float* gx = &gridX_[4 * cx];
        const float* gz = &gridZ_[4 * cz];
        // TileCell's nested choice counted without branches (the lines rise, and a NaN counts past
        // all three as there).
        const int column = !(x < gx[1]) + !(x < gx[2]) + !(x < gx[3]);
        const int row = !(z < gz[1]) + !(z < gz[2]) + !(z < gz[3]);
        const TilePlane* pair = knownQuad(cx * 16 + cz, 4 * row + column);
        const float heights[2] = {TileCell::planeHeight(pair[0], x, z), TileCell::planeHeight(pair[1], x, z)};
        const int half = smallQuadTriangleXZ(gx[column], gx[column + 1], gz[row], gz[row + 1], x, z);
        if (half == 2 || pair[half].y == 0.0f) return false;
        if (heights[half] > height) height = heights[half];
        return true;
    }
    TileCell& cell(int cx, int cz) { return cells_[cx * 16 + cz]; }
    const TileCell& cell(int cx, int cz) const { return cells_[cx * 16 + cz]; }
    TileCellNode& node(int cx, int cz) { return nodes_[cx * 16 + cz]; }
    int textureCount() const { return textureCount_; }
    int textureId(int i) const { return textureIds_[i]; }
    Terrain* block() const { return block_; }
    float minHeight() const { return minHeight_; }
    float maxHeight() const { return maxHeight_; }

private:
    // The planes of the quad's first and second triangle.
    const TilePlane* knownQuad(int cell, int quad) const {
        if (!(planesKnown_[cell] >> quad & 1u)) learnQuad(cell, quad);
        return &planes_[cell * TileCell::TRIANGLES + 2 * quad];
    }
    void learnQuad(int cell, int quad) const;

    Terrain* block_;
    TileCellNode nodes_[256];
    TileCell cells_[256];
    int textureIds_[MAX_TEXTURES] = {};
    int textureCount_ = 0;
    float minHeight_;
    float maxHeight_;
    bool hasSurface_ = false;
    bool gridPoint(float x, float z, int& col, int& row) const;
    // The block's .ted as loaded (about 47 KB per block), for the lighting save.
    std::vector<uint8_t> tedCopy_;
    // The planes of the quads queried since the load (a bit per quad and cell), made on the first
    // query: a pooled block that is never stood on costs nothing. Main thread only.
    mutable std::unique_ptr<TilePlane[]> planes_;
    mutable uint16_t planesKnown_[256] = {};
    // The x of each grid column and the z of each grid row, as the load placed the vertices.
    float gridX_[65] = {};
    float gridZ_[65] = {};
    int blockX_ = 0;
    int blockZ_ = 0;
};
