#pragma once
// The ground around the local player: a window of terrain blocks centred on the player's block, 3 x 3
// or, with the far view, 5 x 5. Slot 5 (dx + 2) + (dz + 2) holds the block at (centre bx + dx,
// centre bz + dz); slot 12 is the centre and the inner 3 x 3 is slots 6-8, 11-13 and 16-18. Heights,
// picks, SOLID tests and movement clipping only ever use the inner 3 x 3; the outer ring of the wide
// window is only culled and drawn.
//
// Blocks entering the window take their texture references before the leaving ones release theirs,
// so a texture both use is never unloaded and loaded again on a border crossing.
//
// Threads: built on the loading thread, then used by the main thread only. No GL while building.
#include <cstdint>

#include "imbrel/world/fxbatch.h"
#include "imbrel/world/fxlayer.h"
#include "imbrel/world/massbuffer.h"
#include "imbrel/world/terrain.h"
#include "imbrel/world/terrainloader.h"
#include "imbrel/world/tilebuffer.h"
#include "vantrel/scene/vbound.h"

class TerrainPool;
namespace Vantrel {
class GPerspectiveCamera;
}

// The neighbours the window asks or tells (sound manager, wind, fog, options, shadow manager, local
// player). The program's window (TerrainManager::instance) tells the world's own; a window made
// without neighbours has StandaloneTerrainNeighbours.
class TerrainNeighbours {
public:
    virtual ~TerrainNeighbours() = default;
    // The sound manager, once something has built it.
    virtual void stopAllSounds() = 0;
    // Every wind front starts again from the centre block's origin z.
    virtual void resetWind(float originZ) = 0;
    virtual void setWindLimit(float originZ) = 0;
    virtual void setFogDistance(float distance) = 0;
    // The "back_view" option: 1 far, 2 middle, anything else near.
    virtual int backView() = 0;
    // 3 is "shadows off".
    virtual int shadowMode() = 0;
    // False when there is no local player.
    virtual bool localPlayerPosition(float& x, float& z) = 0;
    // Told once before the window changes (a first init, or a recentre that moves the centre), while
    // every block of the old window and its meshes still live: passed on to the installed
    // TerrainWindowListener (the developer tools), which is all in the game that holds them then.
    virtual void windowChanging() = 0;
};

// A window of its own (tests, tools): no wind, fog or local player, the near view and no shadows; the
// sound manager, once something has built it, stops, and the window listener hears the changes.
class StandaloneTerrainNeighbours : public TerrainNeighbours {
public:
    void stopAllSounds() override;
    void resetWind(float) override {}
    void setWindLimit(float) override {}
    void setFogDistance(float) override {}
    int backView() override { return 0; }
    int shadowMode() override { return 3; }
    bool localPlayerPosition(float&, float&) override { return false; }
    void windowChanging() override;
};

// Who hears the program's window change (the developer tools, which edit the centre block's meshes
// in place and must let go of them first). At most one; none by default.
class TerrainWindowListener {
public:
    virtual ~TerrainWindowListener() = default;
    virtual void windowChanging() = 0;
};
void setTerrainWindowListener(TerrainWindowListener* listener);
TerrainWindowListener* terrainWindowListener();

// The exit step of every path out of the program, before the device goes: the game's window of
// blocks, the loader's blocks and the texture pool with its tables let go of everything they hold.
// Nothing is made when the game never made its terrain; a second call finds nothing left.
void releaseTerrain();

class TerrainManager {
public:
    static constexpr float NO_GROUND = -3.4028235e38f;
    static constexpr float NO_CEILING = 3.4028235e38f;

    // The program's manager over the program's loader and texture pool. The three are made once and
    // never destroyed: a static destructor would run after the texture tables and the texture manager
    // it reaches have gone. releaseTerrain() lets their resources go at the program's end.
    static TerrainManager& instance();
    // Initialises the loader and the pool (failures are logged and the manager works on; a failed
    // pool is not used). Null neighbours: StandaloneTerrainNeighbours (a window of its own).
    TerrainManager(TerrainLoader& loader, TerrainPool& pool, TerrainNeighbours* neighbours = nullptr,
                   BlockPartsFactory* factory = nullptr);
    ~TerrainManager();
    TerrainManager(const TerrainManager&) = delete;
    TerrainManager& operator=(const TerrainManager&) = delete;

    // The camera's extents; the far plane of the terrain's frustum is the view distance.
    void setCamera(const Vantrel::GPerspectiveCamera& camera);
    void setCameraExtents(float left, float right, float bottom, float top, float zNear, float zFar);
    void applyViewOption();
    // 4200 or more is stored as 1000.
    void setViewDistance(float distance);
    void setIndoor(bool indoor);

    bool firstInit(float x, float z, int map);
    // True when the window is (or now is) centred on the block of (x, z). A step of more than one
    // block re-initialises the window there when the map lists that block.
    bool recentre(float x, float z);
    void resetWindow();
    void preloadTextures(float x, float z);

    // The inner 3 x 3 block with these indices, or null.
    Terrain* getBlock(int bx, int bz) const;
    // The centre block's sound cell under world (x, z) (positions past its edge wrap within it
    // until the window recentres); null without a centre block.
    const SoundAreaCell* soundCellAt(float x, float z) const;
    bool getHeight(float x, float z, float& ground);
    bool getHeights(float x, float z, float& ground, float& ceiling);
    bool pick(const Vantrel::Ray& ray, Vantrel::Vec3& out);
    bool isRayBlocked(const Vantrel::Ray& ray);
    bool isInsideSolid(const Vantrel::Vec3& p);
    // Writes only x and z of `out`.
    bool clipMovement(const Vantrel::Vec3& from, const Vantrel::Vec3& to, Vantrel::Vec3& out);
    bool collectShadowCells();
    // Culls rows and columns windowBegin to windowEnd - 1 against a world-space frustum.
    void cullWindow(const Vantrel::GPolytope& worldFrustum, const Vantrel::Vec3& eye);
    // The frame's cull from the device's view transform: nothing (and the visible total 0) unless
    // cameraMoved; the building lists flip only when some cell is visible.
    void cullBlocks(const Vantrel::Matrix4& view);
    // Whether the camera placed by `view` travelled far enough from the last cull to cull again: 2
    // units of translation once the rotation changed, 12 while it did not (a turn in place keeps the
    // last cull). When true the new placement, frustum and eye are already stored.
    bool cameraMoved(const Vantrel::Matrix4& view);

    // 0 miss, 1 hit, 2 the origin lies inside (an empty box is a miss).
    static int segmentMeetsBox(const Vantrel::GBoundingBox& box, const Vantrel::Ray& ray);

    Terrain* slot(int i) const { return blocks_[i]; }
    // The centre block's meshes of one overlay layer through `out` (null without a centre block or
    // layer), their count as the result; the developer tools edit them in place.
    int getFx1Meshes(Fx1Mesh** out) const { return centreFxMeshes<1>(out); }
    int getFx2Meshes(Fx2Mesh** out) const { return centreFxMeshes<2>(out); }
    int getFx3Meshes(Fx3Mesh** out) const { return centreFxMeshes<3>(out); }
    int getFx4Meshes(Fx4Mesh** out) const { return centreFxMeshes<4>(out); }
    int getFx5Meshes(Fx5Mesh** out) const { return centreFxMeshes<5>(out); }
    int getFx6Meshes(Fx6Mesh** out) const { return centreFxMeshes<6>(out); }
    int getFx7Meshes(Fx7Mesh** out) const { return centreFxMeshes<7>(out); }
    // The centre block's overlay layer N (null without a centre block or layer).
    template <int N>
    FxTerrain<N>* centreFxLayer() const {
        Terrain* centre = blocks_[12];
        return centre ? dynamic_cast<FxTerrain<N>*>(centre->layer(LAYER_FX1 + N - 1)) : nullptr;
    }
    int mapId() const { return mapId_; }
    float viewDistance() const { return viewDistance_; }
    int windowBegin() const { return windowBegin_; }
    int windowEnd() const { return windowEnd_; }
    bool indoor() const { return indoor_; }
    int visibleCellTotal() const { return visibleCellTotal_; }
    const Vantrel::GFrustum& cameraFrustum() const { return cameraFrustum_; }
    const Vantrel::Vec3& lastCullEye() const { return lastCullEye_; }
    const Vantrel::GPolytope& cullFrustum() const { return cullFrustum_; }
    TerrainLoader& loader() { return loader_; }
    TerrainPool* pool() { return pool_; }
    // The batches the frame passes draw the window's layers with.
    TileBuffer& tileBuffer() { return tileBuffer_; }
    MassBuffer& massBuffer() { return massBuffer_; }
    // The overlay batches; the frame's passes draw Fx2, Fx4, Fx1, Fx3, Fx5 in the scene and Fx6 in
    // the terrain pass. Fx7's batch is kept but drawn by nobody.
    Fx1Batch& fx1Batch() { return fx1Batch_; }
    Fx2Batch& fx2Batch() { return fx2Batch_; }
    Fx3Batch& fx3Batch() { return fx3Batch_; }
    Fx4Batch& fx4Batch() { return fx4Batch_; }
    Fx5Batch& fx5Batch() { return fx5Batch_; }
    Fx6Batch& fx6Batch() { return fx6Batch_; }
    Fx7Batch& fx7Batch() { return fx7Batch_; }

private:
    template <int N>
    int centreFxMeshes(FxMesh<N>** out) const {
        if (out) *out = nullptr;
        FxTerrain<N>* layer = centreFxLayer<N>();
        return layer ? layer->getMeshes(out) : 0;
    }
    bool wide() const { return viewDistance_ > 1000.0f; }
    bool firstInitWindow(float x, float z, int map, int radius);
    bool recentreWindow(int dx, int dz, int radius);
    void rebuildDrawChains();
    Terrain* slotAt(int dx, int dz) const { return blocks_[5 * (dx + 2) + (dz + 2)]; }
    int cullSlots(const Vantrel::GPolytope& worldFrustum, const Vantrel::Vec3& eye);
    bool clipIn(Terrain* block, const Vantrel::Vec3& from, const Vantrel::Vec3& to, Vantrel::Vec3& out);

    TerrainLoader& loader_;
    TerrainPool* pool_ = nullptr;
    StandaloneTerrainNeighbours defaultNeighbours_;
    TerrainNeighbours* neighbours_;
    Terrain* blocks_[25] = {};
    int mapId_ = 0;
    Vantrel::GFrustum cameraFrustum_;
    float extents_[6] = {-1.0f, 1.0f, -1.0f, 1.0f, 1.0f, 1000.0f};
    Vantrel::Matrix4 lastCullMatrix_;
    Vantrel::GPolytope cullFrustum_;
    Vantrel::Vec3 lastCullEye_;
    int visibleCellTotal_ = 0;
    float viewDistance_ = 0.0f;
    bool indoor_ = false;
    int windowBegin_ = 1;
    int windowEnd_ = 4;
    TileBuffer tileBuffer_;
    MassBuffer massBuffer_;
    Fx1Batch fx1Batch_;
    Fx2Batch fx2Batch_;
    Fx3Batch fx3Batch_;
    Fx4Batch fx4Batch_;
    Fx5Batch fx5Batch_;
    Fx6Batch fx6Batch_;
    Fx7Batch fx7Batch_;
};
