#pragma once
// The BUILDING objects of one block: buildings, walls, trees, bushes and grass, each a small indexed
// mesh with one texture, sorted into the block's 16 x 16 cells so that the block's culling shows and
// hides them. MassTexture, shared by every block, keeps per texture id the list of visible objects;
// the kind of the texture (its type in the terrain texture pool) decides how they are drawn:
// 2 by their own view distance, 10 to 14 swaying tops, 20 to 24 swaying whole, anything else plain.
//
// The BUILDING file, little-endian: int32 object count, then per object: byte file kind, int32
// 1-based TEXTURES index, int32 vertex count v, v vertices of 32 bytes (position, normal, u, v as
// floats), int32 index count i, i uint16 indices over the object's own vertices.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "imbrel/world/blocklayer.h"
#include "imbrel/world/cameralink.h"
#include "imbrel/world/tileterrain.h"
#include "vantrel/scene/vbound.h"

struct MassVertex {
    float position[3] = {0.0f, 0.0f, 0.0f};
    float normal[3] = {0.0f, 0.0f, 0.0f};
    float uv[2] = {0.0f, 0.0f};
};
static_assert(sizeof(MassVertex) == 32, "the BUILDING batch's vertex stride");

// A wind front near a point, for the sway of trees and grass (the map's wind fronts).
class MassWind {
public:
    virtual ~MassWind() = default;
    // A front within `range` of z along the z axis: `range` becomes the signed distance from z to the
    // front and `speed` the front's speed.
    virtual bool findNearest(float z, float& range, float& speed) = 0;
};

// What the BUILDING layer asks of the rest of the game (game clock, options, camera, actors, wind).
// The main game's frame answers with its own (mainMassNeighbours, imbrel/world/framestate.h), given
// to the program's blocks; a layer made without neighbours has StandaloneMassNeighbours.
class MassNeighbours : public MassWind {
public:
    // Real milliseconds of the last game tick.
    virtual uint32_t lastElapsedMs() = 0;
    // The "ground" option: 1 sways with the wind, 3 freezes the sway.
    virtual int groundOption() = 0;
    // Whether the main game's camera manipulator is set (kind 2 and swaying objects draw only then).
    virtual bool cameraManipulatorSet() = 0;
    // The camera-to-player ray, shortened by the objects it meets; null when there is none.
    virtual Vantrel::Ray* cameraToPlayerRay() = 0;
};

// Without the game around: no time passes, ground option 0, never a wind front, no camera ray; the
// camera's presence answers from the running screen's camera manipulator.
class StandaloneMassNeighbours : public MassNeighbours {
public:
    bool findNearest(float, float&, float&) override { return false; }
    uint32_t lastElapsedMs() override { return 0; }
    int groundOption() override { return 0; }
    bool cameraManipulatorSet() override { return currentCameraManipulator() != nullptr; }
    Vantrel::Ray* cameraToPlayerRay() override { return nullptr; }
};

class MassObject {
public:
    static constexpr int OVERSIZE_VERTICES = 3072;

    // From the vertices: box (a flat axis grows by 2), view class (squared view distance by size).
    void computeBounds();
    // Once the texture id is known; `kind` is the texture's kind.
    void setupSway(int kind);
    // Write the swayed vertices for time step t into dst and keep them as the drawn copy.
    void swayTop(MassVertex* dst, float t, MassWind& wind);
    void swayTopPlain(MassVertex* dst, float t);
    void swayWhole(MassVertex* dst, float t, MassWind& wind);
    int vertexCount() const { return static_cast<int>(vertices.size()); }
    int indexCount() const { return static_cast<int>(indices.size()); }
    // The drawn copy of a swaying object, else the vertices as loaded.
    const MassVertex* drawnVertices() const { return drawn.empty() ? vertices.data() : drawn.data(); }

    int texture = -1;  // 1-based TEXTURES index after the load, the texture id after buildCells
    std::vector<MassVertex> vertices;
    std::vector<uint16_t> indices;
    Vantrel::GBoundingBox box;
    int visibleCount = 0;
    uint8_t fileKind = 0;  // 2: tested against the camera-to-player ray
    float distance = 0.0f;
    uint8_t far = 0;
    uint8_t hidden = 0;
    int viewClass = 1000000;
    uint8_t shadowMark = 0;
    uint8_t testMark = 0;
    uint8_t textureKind = 0;
    std::vector<MassVertex> drawn;
    float phase = 0.0f;
    float direction = 100.0f;
    float lower = 0.0f;
    float upper = 0.0f;
    float amplitude = 0.0f;
    float middleFactor = 0.0f;
    float strength = 1.0f;
    Vantrel::Vec3 swayDirection;
};

struct MassObjectNode {
    MassObject* object = nullptr;
    MassObjectNode* next = nullptr;
    MassObjectNode* prev = nullptr;
};

struct MassTextureBucket {
    int textureId_ = 0;
    int refs_ = 1;
    MassTextureBucket* next_ = nullptr;
    MassObjectNode* head = nullptr;
    MassObjectNode* tail = nullptr;
    uint8_t kind = 1;
};

// Reads a BUILDING file. Every count is checked against the bytes left and every index against the
// object's vertex count; false with `error` naming the first fault (nothing is kept then).
bool parseBuildingFile(const uint8_t* data, size_t size, std::vector<MassObject>& objects,
                       std::string* error);

// The texture kind of an id: its type in the pool, 1 for an id outside the pool's list.
int massTextureKind(TerrainTextureUsers* users, int id);

// The two sway step counters (trees cycle 1 to 5, whole objects 1 to 5 and 0), shared by every
// object so that neighbours move at different speeds.
namespace MassSway {
int counter();
int counterWhole();
void resetCounters();
}  // namespace MassSway

// One table for all blocks (main thread only); ids outside 0 <= id < count are refused.
namespace MassTexture {
enum Chain { CHAIN_PLAIN, CHAIN_DISTANCE, CHAIN_SWAY_TOP, CHAIN_SWAY_WHOLE, CHAIN_COUNT };
void init(int count, TerrainTextureUsers* users);
void free();
int count();
TerrainTextureUsers* users();
void acquire(int id);
// One reference less; never deletes and never tells the pool (the idle sweep frees the texture).
void unref(int id);
void release(int id);
void purge();
void buildChains();
MassTextureBucket* get(int id);
MassTextureBucket* chain(Chain which);
void linkObject(MassObjectNode* node);
// Taking out a node that is not in its bucket's list changes nothing.
void unlinkObject(MassObjectNode* node);
// The per-frame object lists: nothing adds to them, so the swap and the draw of the current list
// have no effect until an object list exists to fill them.
void flipVisibleLists();
const std::vector<MassObject*>& currentList();
}  // namespace MassTexture

class MassTerrain : public BlockLayer {
public:
    static constexpr int MAX_TEXTURES = 128;

    // Null neighbours: StandaloneMassNeighbours (the block without the game around it).
    explicit MassTerrain(Terrain* block, MassNeighbours* neighbours = nullptr);
    ~MassTerrain() override;
    MassTerrain(const MassTerrain&) = delete;
    MassTerrain& operator=(const MassTerrain&) = delete;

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
    void testCameraRay(int cx, int cz) override;
    void clearSegmentMarks() override;
    bool segmentHitsCell(int cx, int cz, const Vantrel::Ray& ray) override;
    void markObjectShadowCell(int cx, int cz) override;

    int objectCount() const { return static_cast<int>(objects_.size()); }
    MassObject& object(int i) { return objects_[i]; }
    MassObjectNode& node(int i) { return nodes_[i]; }
    const std::vector<MassObjectNode*>& cellList(int cx, int cz) const { return cells_[cx * 16 + cz]; }
    int textureCount() const { return textureCount_; }

private:
    Terrain* block_;
    StandaloneMassNeighbours defaultNeighbours_;
    MassNeighbours* neighbours_;
    std::vector<MassObject> objects_;
    std::vector<MassObjectNode> nodes_;
    std::vector<MassObjectNode*> cells_[256];
    int textureIds_[MAX_TEXTURES] = {};
    int textureCount_ = 0;
    int blockX_ = 0;
    int blockZ_ = 0;
};
