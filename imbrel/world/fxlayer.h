#pragma once
// The seven overlay layers of a block (Fx1 to Fx7): small textured meshes sorted into the block's
// 16 x 16 cells, and per layer one process-wide table of texture buckets that collects the meshes of
// the visible cells by texture for drawing. The layers share this template and differ in the mesh
// header, the vertex format and the number of render lists (FxLayerTraits).
//
// A layer file, little-endian: int32 mesh count, then per mesh its header, `vertexcount_` vertices and
// `indexcount_` uint16 indices over the mesh's own vertices. Headers (byte offset: field):
//   Fx1, Fx2 (20): 0 texture, 4 rendertype, 8 scrollspeed, 12 vertexcount, 16 indexcount
//   Fx3 (44): 0 texture, 4 rendertype, 8 scrollspeed, 12 swingdirection (3 floats), 24 swingspeed,
//             28 swinglimit, 32 swingtype, 36 vertexcount, 40 indexcount
//   Fx4 (48): as Fx3 to byte 35, 36 reserved, 40 vertexcount, 44 indexcount
//   Fx5 (48): as Fx3 to byte 35, 36 fadespeed, 40 vertexcount, 44 indexcount
//   Fx6 (36): 0 texture, 4 swingdirection, 16 swingspeed, 20 swinglimit, 24 swingtype, 28 vertexcount,
//             32 indexcount
//   Fx7 (32): 0 texture, 4 swingdirection, 16 swingspeed, 20 swinglimit, 24 vertexcount, 28 indexcount
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "imbrel/world/blocklayer.h"
#include "imbrel/world/massterrain.h"
#include "imbrel/world/tileterrain.h"
#include "vantrel/scene/vbound.h"

// Diffuse colour as the file stores it (blue, green, red, alpha bytes).
struct FxVertex36 {
    float position[3] = {0.0f, 0.0f, 0.0f};
    float normal[3] = {0.0f, 0.0f, 0.0f};
    uint32_t diffuse = 0xffffffffu;
    float uv[2] = {0.0f, 0.0f};
};
struct FxVertex44 {
    float position[3] = {0.0f, 0.0f, 0.0f};
    float normal[3] = {0.0f, 0.0f, 0.0f};
    uint32_t diffuse = 0xffffffffu;
    float uv[2] = {0.0f, 0.0f};
    float uv2[2] = {0.0f, 0.0f};
};
struct FxVertex32 {
    float position[3] = {0.0f, 0.0f, 0.0f};
    float normal[3] = {0.0f, 0.0f, 0.0f};
    float uv[2] = {0.0f, 0.0f};
};
static_assert(sizeof(FxVertex36) == 36 && sizeof(FxVertex44) == 44 && sizeof(FxVertex32) == 32,
              "overlay vertex strides are the file's");

template <int N>
struct FxLayerTraits;
#define ZERATH_FX_TRAITS(n, V, header, lists, fvf)     \
    template <>                                        \
    struct FxLayerTraits<n> {                          \
        using Vertex = V;                              \
        static constexpr size_t HEADER_BYTES = header; \
        static constexpr int LISTS = lists;            \
        static constexpr uint32_t FVF = fvf;           \
    };
ZERATH_FX_TRAITS(1, FxVertex36, 20, 4, 0x152)
ZERATH_FX_TRAITS(2, FxVertex44, 20, 4, 0x252)
ZERATH_FX_TRAITS(3, FxVertex36, 44, 4, 0x152)
ZERATH_FX_TRAITS(4, FxVertex44, 48, 4, 0x252)
ZERATH_FX_TRAITS(5, FxVertex36, 48, 4, 0x152)
ZERATH_FX_TRAITS(6, FxVertex32, 36, 1, 0x112)
ZERATH_FX_TRAITS(7, FxVertex32, 32, 1, 0x112)
#undef ZERATH_FX_TRAITS

// One mesh record. Fields a layer's header lacks stay 0.
template <int N>
struct FxMesh {
    using Vertex = typename FxLayerTraits<N>::Vertex;
    static constexpr int VERTEX_BYTES = static_cast<int>(sizeof(Vertex));

    // The 1-based TEXTURES position as read; the texture id after buildCells.
    int texture_ = 0;
    // Which of the bucket's four lists draws the mesh; the load reads a value outside 0..3 as 0.
    int rendertype_ = 0;
    // A render type as every writer of rendertype_ keeps it: outside 0..3, 0.
    static int validRenderType(int type) { return type < 0 || type > 3 ? 0 : type; }
    int scrollspeed_ = 0;
    float swingdirection_[3] = {0.0f, 0.0f, 0.0f};
    int swingspeed_ = 0;
    int swinglimit_ = 0;
    int swingtype_ = 0;
    int reserved_ = 0;
    int fadespeed_ = 0;
    uint32_t vertexcount_ = 0;
    uint32_t indexcount_ = 0;
    std::vector<Vertex> vertices_;
    std::vector<uint16_t> indices_;
    std::vector<Vertex> drawvertices_;
    Vantrel::GBoundingBox bound_{Vantrel::Vec3(1.0f, 1.0f, 1.0f), Vantrel::Vec3(-1.0f, -1.0f, -1.0f)};
    int visiblecells_ = 0;
    int vertexbytes_ = 0;
    // Animation (Fx1 to Fx5 scroll; Fx3 to Fx7 swing; Fx5 fades).
    float scroll_ = 0.0f;
    float swing_ = 0.0f;
    float swingstep_ = 100.0f;
    float swingmin_ = 0.0f;
    float swingmax_ = 0.0f;
    float fade_ = 0.0f;
    // Distance culling (Fx6, Fx7): squared horizontal distances.
    float distance_ = 0.0f;
    bool far_ = false;
    int viewrange_ = 1000000;
    bool shadow_ = false;
    bool raytested_ = false;
    float sizefactor_ = 0.0f;
    float windstrength_ = 1.0f;

    // From `vertices_`: the box (no axis stays flat), the swing's turning points and the view range.
    void computeBound();
    void computeSwingAndRange();
    void copyIndices(uint16_t* dst, uint16_t base) const;
    void copyVertices(Vertex* dst) const;
    // Advances the animation by t, rewrites `drawvertices_` and copies them to dst; only Fx7 asks
    // the wind (null: no front).
    void animate(Vertex* dst, float t, MassWind* wind = nullptr);
};

template <int N>
struct FxMeshNode {
    FxMesh<N>* mesh = nullptr;
    FxMeshNode* next = nullptr;
    FxMeshNode* prev = nullptr;
};

template <int N>
struct FxTextureBucket {
    static constexpr int LISTS = FxLayerTraits<N>::LISTS;

    int textureId_ = 0;
    int refs_ = 1;
    FxTextureBucket* next_ = nullptr;
    FxMeshNode<N>* head_[LISTS] = {};
    FxMeshNode<N>* tail_[LISTS] = {};

    // The list of the node's `rendertype_` (the only one for Fx6 and Fx7); a type outside 0..3 is 0.
    static int listOf(const FxMeshNode<N>* node);
    void pushFront(FxMeshNode<N>* node);
    // A node not in its list (compared by identity with the head and tail) leaves the list as it was.
    void unlink(FxMeshNode<N>* node);
    void clearLists();
};

// Reads a layer file. Every count is checked against the bytes left (products in 64 bits) and every
// index against its mesh's vertex count; false with `error` naming the first fault (nothing is kept).
template <int N>
bool parseFxLayerFile(const uint8_t* data, size_t size, std::vector<FxMesh<N>>& meshes, std::string* error);

// One table per layer for all blocks (main thread only); ids outside 0 <= id < count are refused.
template <int N>
class FxTextureBuckets {
public:
    using Bucket = FxTextureBucket<N>;
    static void init(int count, TerrainTextureUsers* users);
    static void free();
    static int count();
    static TerrainTextureUsers* users();
    static Bucket* get(int id);
    static void acquire(int id);
    // One reference less; never deletes and never tells the pool (the idle sweep frees the texture).
    static void unref(int id);
    static void release(int id);
    static void purge();
    static void link();
    static Bucket* first();
    static void onMeshShown(FxMeshNode<N>* node);
    static void onMeshHidden(FxMeshNode<N>* node);
};

template <int N>
class FxTerrain : public BlockLayer {
public:
    static constexpr int MAX_TEXTURES = 32;

    explicit FxTerrain(Terrain* block);
    ~FxTerrain() override;
    FxTerrain(const FxTerrain&) = delete;
    FxTerrain& operator=(const FxTerrain&) = delete;

    void clear() override;
    bool load(const uint8_t* data, size_t size, int bx, int bz) override;
    void setTextureId(int id) override;
    void buildCells(const Vantrel::GBoundingBox& blockBox) override;
    void resetLinks() override;
    void showCell(int cx, int cz) override;
    void hideCell(int cx, int cz) override;
    void acquireTextures() override;
    void unrefTextures() override;
    void releaseTextures() override;
    void touchTextures() override;

    // Fx6: marks the shown meshes of a cell for the projected-shadow pass (nothing in the game marks
    // them yet).
    void markShadowCell(int cx, int cz);
    // Fx6: whether the ray meets the box of a mesh of the cell not yet tested in this query; the
    // query ends with clearRayMarks, so a mesh in several cells is tested once.
    bool rayHitsCell(int cx, int cz, const Vantrel::Ray& ray);
    static void clearRayMarks();

    // The meshes through `out` (null when there are none), their count as the result.
    int getMeshes(FxMesh<N>** out);
    // Gives one of this layer's meshes another render list (a value outside 0..3 is 0, as the load
    // reads it). A shown mesh's node moves from the old list of its bucket to the new one: left in
    // the old list, the next unlink would look for it in the new one and break both. False when the
    // mesh is not one of this layer's.
    bool setRenderType(FxMesh<N>& mesh, int type);
    int meshCount() const { return static_cast<int>(meshes_.size()); }
    FxMesh<N>& mesh(int i) { return meshes_[i]; }
    FxMeshNode<N>& node(int i) { return nodes_[i]; }
    const std::vector<FxMeshNode<N>*>& cellList(int cx, int cz) const { return cells_[cx * 16 + cz]; }
    int textureCount() const { return textureCount_; }

private:
    Terrain* block_;
    std::vector<FxMesh<N>> meshes_;
    std::vector<FxMeshNode<N>> nodes_;
    std::vector<FxMeshNode<N>*> cells_[256];
    int textureIds_[MAX_TEXTURES] = {};
    int textureCount_ = 0;
    int blockX_ = 0;
    int blockZ_ = 0;
};

using Fx1Mesh = FxMesh<1>;
using Fx2Mesh = FxMesh<2>;
using Fx3Mesh = FxMesh<3>;
using Fx4Mesh = FxMesh<4>;
using Fx5Mesh = FxMesh<5>;
using Fx6Mesh = FxMesh<6>;
using Fx7Mesh = FxMesh<7>;
using Fx1Terrain = FxTerrain<1>;
using Fx2Terrain = FxTerrain<2>;
using Fx3Terrain = FxTerrain<3>;
using Fx4Terrain = FxTerrain<4>;
using Fx5Terrain = FxTerrain<5>;
using Fx6Terrain = FxTerrain<6>;
using Fx7Terrain = FxTerrain<7>;

// The overlay layer of a block slot (LAYER_FX1 .. LAYER_FX7); null for any other slot.
std::unique_ptr<BlockLayer> makeFxLayer(int slot, Terrain& owner);
// Every layer's table at once, in Fx1 .. Fx7 order (the texture pool and the terrain manager).
void fxBucketsInitAll(int count, TerrainTextureUsers* users);
void fxBucketsFreeAll();
void fxBucketsPurgeAll();
void fxBucketsLinkAll();

extern template class FxTerrain<1>;
extern template class FxTerrain<2>;
extern template class FxTerrain<3>;
extern template class FxTerrain<4>;
extern template class FxTerrain<5>;
extern template class FxTerrain<6>;
extern template class FxTerrain<7>;
