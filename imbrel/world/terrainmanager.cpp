/*
 * Keeps a window of terrain block pointers centred on the player, answers ground, pick and
 * movement questions from it, and culls it for drawing. firstInit fills the window, and recentre
 * shifts it by one block or fills it afresh after a jump. The loader owns the blocks; the window
 * holds plain pointers and the texture references taken through them, so those must be given back
 * before a pointer is dropped. Queries start from slot 12 and need it filled. The view distance
 * links the parts: it sets the frustum, the fog and the radius that the next fill or shift uses.
 */
#include "imbrel/world/terrainmanager.h"

#include <cmath>
#include <cstdlib>

#include "imbrel/character/actorworld.h"
#include "imbrel/effect/shadowmanager.h"
#include "imbrel/world/fog.h"
#include "imbrel/world/framestate.h"
#include "imbrel/world/soundmanager.h"
#include "imbrel/world/terrainpool.h"
#include "imbrel/world/wind.h"
#include "imbrel/world/worldoptions.h"
#include "tovask/terrorlog.h"
#include "vantrel/render/vcamera.h"

using Vantrel::Ray;
using Vantrel::Vec3;

namespace {

// Both offsets must lie in -2 to 2. For example (0, 0) gives 12 and (-1, 1) gives 5 * 1 + 3 = 8.
int windowSlot(int dx, int dz) {
    return 5 * (dx + 2) + (dz + 2);
}

struct BlockPlace {
    int bx, bz;
};

}  // namespace

namespace {

TerrainWindowListener* windowListener = nullptr;

// Asks for the existing manager, so that stopping sounds never builds one.
void terrainStopsBuiltSounds() {
    if (SoundManager* sounds = SoundManager::existing()) sounds->stopAll();
}

void terrainTellsWindowListener() {
    if (windowListener) windowListener->windowChanging();
}

// The program's window tells the world's own singletons, the sound manager once something has built
// it and the window listener.
class WorldTerrainNeighbours final : public TerrainNeighbours {
public:
    void stopAllSounds() override { terrainStopsBuiltSounds(); }
    void windowChanging() override { terrainTellsWindowListener(); }
    void resetWind(float originZ) override { Wind::instance().reset(originZ); }
    void setWindLimit(float originZ) override { Wind::instance().setLimit(originZ); }
    void setFogDistance(float distance) override { Fog::instance().setDistance(distance); }
    bool localPlayerPosition(float& x, float& z) override { return ::localPlayerPosition(x, z); }
    int backView() override { return worldOptions().backView(); }
    // No shadows until the main game's first frame has made them.
    int shadowMode() override {
        const ShadowManager* shadows = ShadowManager::existing();
        return shadows ? shadows->mode() : 3;
    }
};

}  // namespace

void StandaloneTerrainNeighbours::windowChanging() {
    terrainTellsWindowListener();
}

void setTerrainWindowListener(TerrainWindowListener* listener) {
    windowListener = listener;
}

TerrainWindowListener* terrainWindowListener() {
    return windowListener;
}

namespace {

// Set when instance() first runs, so releaseTerrain can tell whether there is anything to release
// without building it.
TerrainManager* gameTerrain = nullptr;

}  // namespace

TerrainManager& TerrainManager::instance() {
    static WorldTerrainNeighbours neighbours;
    // The program's blocks answer the main frame: its clock, wind and camera-to-player ray.
    static WorldBlockPartsFactory blockParts(&mainMassNeighbours());
    static TerrainManager* manager = gameTerrain =
        new TerrainManager(TerrainLoader::instance(), TerrainPool::instance(), &neighbours, &blockParts);
    return *manager;
}

void releaseTerrain() {
    if (!gameTerrain) return;
    // The window's blocks give their texture references back before the blocks and the pool go.
    gameTerrain->resetWindow();
    TerrainLoader::instance().releaseBlocks();
    TerrainPool::instance().release();
}

void StandaloneTerrainNeighbours::stopAllSounds() {
    terrainStopsBuiltSounds();
}

const SoundAreaCell* TerrainManager::soundCellAt(float x, float z) const {
    const Terrain* centre = blocks_[12];
    if (!centre) return nullptr;
    return &centre->soundAreas().cellAt(x - centre->originX(), z - centre->originZ());
}

TerrainManager::TerrainManager(TerrainLoader& loader, TerrainPool& pool, TerrainNeighbours* neighbours,
                               BlockPartsFactory* factory)
    : loader_(loader), neighbours_(neighbours ? neighbours : &defaultNeighbours_) {
    if (!loader_.init(factory)) Tovask::writeErrorLog("[TerrainManager] !!!! terrain loader fail !!!! \n");
    if (pool.init()) {
        pool_ = &pool;
    } else {
        Tovask::writeErrorLog("[TerrainManager] !!!! texture preload fail !!!! \n");
    }
}

TerrainManager::~TerrainManager() {
    resetWindow();
}

void TerrainManager::setCamera(const Vantrel::GPerspectiveCamera& camera) {
    float l = 0, r = 0, b = 0, t = 0, n = 0, f = 0;
    camera.getFrustum(&l, &r, &b, &t, &n, &f);
    setCameraExtents(l, r, b, t, n, f);
}

void TerrainManager::setCameraExtents(float left, float right, float bottom, float top, float zNear,
                                      float zFar) {
    float e[6] = {left, right, bottom, top, zNear, zFar};
    for (int i = 0; i < 6; ++i) extents_[i] = e[i];
    // Rebuilds the frustum, with the view distance taking the place of zFar, and tells the fog
    // again.
    setViewDistance(viewDistance_);
}

// Sets the distance and, outdoors, the range of rows and columns to cull; no block is loaded or
// dropped here. Option 1 culls all 25 slots and, with 1800, makes wide() true. The others cull
// rows and columns 1 to 3, the inner 3 x 3. Indoors the range stays as it was.
void TerrainManager::applyViewOption() {
    if (indoor_) {
        setViewDistance(300.0f);
        return;
    }
    int option = neighbours_->backView();
    if (option == 1) {
        windowBegin_ = 0;
        windowEnd_ = 5;
        setViewDistance(1800.0f);
        return;
    }
    windowBegin_ = 1;
    windowEnd_ = 4;
    setViewDistance(option == 2 ? 1000.0f : 600.0f);
}

void TerrainManager::setViewDistance(float distance) {
    // wide() needs more than 1000, so a request for 4200 ends up with the 3 x 3 window.
    viewDistance_ = distance >= 4200.0f ? 1000.0f : distance;
    cameraFrustum_.set(extents_[0], extents_[1], extents_[2], extents_[3], extents_[4], viewDistance_);
    neighbours_->setFogDistance(viewDistance_);
}

void TerrainManager::setIndoor(bool indoor) {
    // The flag has to be stored first because applyViewOption chooses by it.
    indoor_ = indoor;
    applyViewOption();
}

// Gives the texture references back while the pointers are still known. The blocks stay marked in
// use in the loader until its releaseFar frees them.
void TerrainManager::resetWindow() {
    lastCullMatrix_ = Vantrel::Matrix4();
    lastCullEye_ = Vec3();
    for (Terrain*& block : blocks_) {
        if (block) block->dropTextureRefs();
        block = nullptr;
    }
    loader_.clearQueue();
}

void TerrainManager::rebuildDrawChains() {
    TileTexture::buildChain();
    MassTexture::buildChains();
    fxBucketsLinkAll();
}

bool TerrainManager::firstInit(float x, float z, int map) {
    return firstInitWindow(x, z, map, wide() ? 2 : 1);
}

bool TerrainManager::firstInitWindow(float x, float z, int map, int radius) {
    neighbours_->windowChanging();
    resetWindow();
    mapId_ = map;
    int ex = blockIndex(x), ez = blockIndex(z);
    // releaseFar measures from the centre set here, and it runs before the first getBlock so that
    // the old window's distant blocks can be reused for the new one.
    loader_.setCentre(ex, ez, map);
    loader_.releaseFar();
    Terrain* centre = loader_.getBlock(ex, ez, map);
    // By now the old window is gone and mapId_ is the new map, so a failure leaves the window
    // empty. Only the centre is required: a neighbour that can't be had is a null slot.
    if (!centre) {
        Tovask::writeErrorLog(
            radius == 2 ? " first terrain init (%d, %d, %d)\n" : "first terrain init (%d, %d, %d)\n", ex, ez,
            map);
        return false;
    }
    blocks_[12] = centre;
    for (int dx = -radius; dx <= radius; ++dx) {
        for (int dz = -radius; dz <= radius; ++dz) {
            if (dx != 0 || dz != 0) blocks_[windowSlot(dx, dz)] = loader_.getBlock(ex + dx, ez + dz, map);
        }
    }
    for (int dx = -radius; dx <= radius; ++dx) {
        for (int dz = -radius; dz <= radius; ++dz) {
            if (Terrain* block = blocks_[windowSlot(dx, dz)]) block->addTextureRefs();
        }
    }
    // Comes after the new blocks have taken their references, so textures shared with the old
    // window have been claimed again by then.
    TerrainPool::sweepTextureTables();
    rebuildDrawChains();
    preloadTextures(x, z);
    neighbours_->stopAllSounds();
    neighbours_->resetWind(centre->originZ());
    return true;
}

bool TerrainManager::recentre(float x, float z) {
    Terrain* centre = blocks_[12];
    if (!centre) return false;
    int dx = blockIndex(x) - centre->blockX();
    int dz = blockIndex(z) - centre->blockZ();
    if (dx == 0 && dz == 0) return true;
    if (std::abs(dx) > 1 || std::abs(dz) > 1) {
        // A jump (teleport missed by the caller, or a very long frame): start the window afresh there
        // rather than stop following the player.
        Tovask::writeErrorLog("[TerrainManager::recentre] jump (%d, %d)\n", dx, dz);
        // Checked first because firstInit empties the window before it looks for the block. An
        // unlisted target leaves the present window standing.
        if (!loader_.hasBlock(blockIndex(x), blockIndex(z))) return false;
        return firstInit(x, z, mapId_);
    }
    // Without a block there the window stays where it is. This also guarantees recentreWindow a
    // block to put in slot 12, which it uses without a test.
    if (!slotAt(dx, dz)) return false;
    return recentreWindow(dx, dz, wide() ? 2 : 1);
}

// Shifts the window by (dx, dz), each -1, 0 or 1 and not both 0. Blocks that stay keep their
// pointers and only change slot. A straight step brings in 2r + 1 blocks; a diagonal one brings in
// 5 for r = 1 and 9 for r = 2.
bool TerrainManager::recentreWindow(int dx, int dz, int r) {
    neighbours_->windowChanging();
    Terrain* centre = blocks_[12];
    int ox = centre->blockX(), oz = centre->blockZ();
    int nx = ox + dx, nz = oz + dz;
    loader_.setCentre(nx, nz, mapId_);

    // Entering places in request order.
    std::vector<BlockPlace> entering;
    if (dx == 0) {
        for (int i = -r; i <= r; ++i) entering.push_back({nx + i, nz + r * dz});
    } else if (dz == 0) {
        for (int i = -r; i <= r; ++i) entering.push_back({nx + r * dx, nz + i});
    } else if (r == 1) {
        // The far row, then the rest of the far column. Stepping (1, 1) from (10, 10) asks for
        // (10, 12), (11, 12), (12, 12), (12, 11) and (12, 10).
        for (int i = -1; i <= 1; ++i) entering.push_back({nx + i, nz + dz});
        entering.push_back({nx + dx, nz});
        entering.push_back({nx + dx, oz});
    } else {
        for (int k = -2; k <= 2; ++k) entering.push_back({nx + k * dx, nz + 2 * dz});
        // Starts at 1 because the row above already holds the corner, k = 2.
        for (int k = 1; k >= -2; --k) entering.push_back({nx + 2 * dx, nz + k * dz});
    }
    std::vector<Terrain*> arrived;
    // A block that can't be had is kept as null, so that arrived and entering share their indices
    // for the fill below.
    for (const BlockPlace& p : entering) arrived.push_back(loader_.getBlock(p.bx, p.bz, mapId_));
    for (Terrain* block : arrived) {
        if (block) block->addTextureRefs();
    }

    // Leaving: every old slot outside the new window, each once.
    Terrain* old[25];
    // The slots are refilled from shifted positions, so moving them in place would overwrite
    // pointers still to be read.
    std::copy(std::begin(blocks_), std::end(blocks_), old);
    for (int sx = -r; sx <= r; ++sx) {
        for (int sz = -r; sz <= r; ++sz) {
            int relX = sx - dx, relZ = sz - dz;  // relative to the new centre
            // With r = 1 and dx = 1, the old column sx = -1 has relX = -2 and leaves, while sx = 0
            // has -1 and stays.
            if (std::abs(relX) > r || std::abs(relZ) > r) {
                if (Terrain* block = old[windowSlot(sx, sz)]) block->releaseFromWindow();
            }
        }
    }

    std::fill(std::begin(blocks_), std::end(blocks_), nullptr);
    for (int sx = -r; sx <= r; ++sx) {
        for (int sz = -r; sz <= r; ++sz) {
            // With dx = 1, new offset 0 takes the block from old offset 1. Places that had no old
            // slot stay null until the entering blocks are written.
            int fromX = sx + dx, fromZ = sz + dz;  // the same place relative to the old centre
            if (std::abs(fromX) <= r && std::abs(fromZ) <= r)
                blocks_[windowSlot(sx, sz)] = old[windowSlot(fromX, fromZ)];
        }
    }
    for (size_t i = 0; i < entering.size(); ++i)
        blocks_[windowSlot(entering[i].bx - nx, entering[i].bz - nz)] = arrived[i];

    rebuildDrawChains();
    // Frees only blocks more than two from the new centre. With the 3 x 3 window, a block that has
    // just left lies at distance 2 and stays marked, so no other place can be loaded over it.
    loader_.releaseFar();
    neighbours_->setWindLimit(blocks_[12]->originZ());
    return true;
}

// Preloads the centre and, from a view distance of 1000 on, the neighbour on the nearer side along
// x and the one along z. The diagonal neighbour is left out.
void TerrainManager::preloadTextures(float x, float z) {
    Terrain* centre = blocks_[12];
    if (!centre) return;
    centre->preloadTextures();
    if (viewDistance_ < 1000.0f) return;
    Vec3 mid;
    centre->blockBox().center(mid);
    if (Terrain* side = slotAt(x - mid.x > 0.0f ? 1 : -1, 0)) side->preloadTextures();
    if (Terrain* side = slotAt(0, z - mid.z > 0.0f ? 1 : -1)) side->preloadTextures();
}

Terrain* TerrainManager::getBlock(int bx, int bz) const {
    Terrain* centre = blocks_[12];
    if (!centre) return nullptr;
    int dx = bx - centre->blockX(), dz = bz - centre->blockZ();
    if (std::abs(dx) > 1 || std::abs(dz) > 1) return nullptr;
    return slotAt(dx, dz);
}

bool TerrainManager::getHeight(float x, float z, float& ground) {
    ground = NO_GROUND;
    Terrain* block = getBlock(blockIndex(x), blockIndex(z));
    if (!block) return false;
    return indoor_ ? block->getMeshGroundHeight(x, z, ground) : block->getGroundHeight(x, z, ground);
}

// The result speaks for the ground alone; whether a ceiling was found is not reported.
bool TerrainManager::getHeights(float x, float z, float& ground, float& ceiling) {
    ground = NO_GROUND;
    ceiling = NO_CEILING;
    Terrain* block = getBlock(blockIndex(x), blockIndex(z));
    if (!block) return false;
    block->getCeilingHeight(x, z, ceiling);
    return indoor_ ? block->getMeshGroundHeight(x, z, ground) : block->getGroundHeight(x, z, ground);
}

// Finds where the ray enters the box. On each axis where the origin lies outside, the candidate is
// the nearer face, and the largest t among them is the entry. The hit counts if the other two
// coordinates are in range there. For a box from 0 to 10 on each axis, origin (-5, 5, 5) and
// direction (1, 0, 0) give t = 5, a hit if the length is at least 5.
int TerrainManager::segmentMeetsBox(const Vantrel::GBoundingBox& box, const Ray& ray) {
    if (box.isEmpty()) return 0;
    const float o[3] = {ray.origin.x, ray.origin.y, ray.origin.z};
    const float d[3] = {ray.direction.x, ray.direction.y, ray.direction.z};
    const float lo[3] = {box.min.x, box.min.y, box.min.z};
    const float hi[3] = {box.max.x, box.max.y, box.max.z};
    bool inside = true;
    float plane[3];
    int side[3];  // -1 below, +1 above, 0 between
    for (int i = 0; i < 3; ++i) {
        if (o[i] < lo[i]) {
            side[i] = -1;
            plane[i] = lo[i];
            inside = false;
        } else if (o[i] > hi[i]) {
            side[i] = 1;
            plane[i] = hi[i];
            inside = false;
        } else {
            side[i] = 0;
            plane[i] = 0.0f;
        }
    }
    if (inside) return 2;
    float t[3];
    // An axis that is between its faces or parallel to them gets -1, so it can't win over a real
    // crossing. A parallel axis outside its faces is then refused by the range check below.
    for (int i = 0; i < 3; ++i) t[i] = side[i] != 0 && d[i] != 0.0f ? (plane[i] - o[i]) / d[i] : -1.0f;
    int which = 0;
    for (int i = 1; i < 3; ++i) {
        if (t[i] > t[which]) which = i;
    }
    if (t[which] < 0.0f || t[which] > ray.length) return 0;
    for (int i = 0; i < 3; ++i) {
        // This coordinate is the face itself; computing it again could fail the check through
        // rounding.
        if (i == which) continue;
        float c = o[i] + d[i] * t[which];
        if (c < lo[i] || c > hi[i]) return 0;
    }
    return 1;
}

// NO_CEILING doubles as the mark for no hit yet. `out` is written only on success.
bool TerrainManager::pick(const Ray& ray, Vec3& out) {
    float distance = NO_CEILING;
    if (Terrain* centre = blocks_[12]) centre->pickCells(ray, distance);
    if (distance == NO_CEILING) {
        // The centre's hit wins over a nearer one in a neighbour: they are searched only without it.
        for (int s : {6, 7, 8, 11, 13, 16, 17, 18}) {
            Terrain* block = blocks_[s];
            if (block && segmentMeetsBox(block->blockBox(), ray) != 0) block->pickCells(ray, distance);
        }
    }
    if (distance == NO_CEILING) return false;
    out.set(ray.origin.x + ray.direction.x * distance, ray.origin.y + ray.direction.y * distance,
            ray.origin.z + ray.direction.z * distance);
    return true;
}

bool TerrainManager::isRayBlocked(const Ray& ray) {
    Terrain* centre = blocks_[12];
    return centre != nullptr && centre->isSegmentBlocked(ray);
}

// Where no ground is loaded the answer is true, so callers see the edge of the loaded blocks as
// solid.
bool TerrainManager::isInsideSolid(const Vec3& p) {
    Terrain* centre = blocks_[12];
    if (!centre) return true;
    if (centre->rect().contains(p.x, p.z)) return centre->solid().isInside({p.x, p.z});
    int dx = blockIndex(p.x) - centre->blockX(), dz = blockIndex(p.z) - centre->blockZ();
    // Beyond the inner window counts as ground outside the loaded blocks.
    if (std::abs(dx) > 1 || std::abs(dz) > 1) return true;
    Terrain* block = slotAt(dx, dz);
    if (!block || !block->rect().contains(p.x, p.z)) return true;
    return block->solid().isInside({p.x, p.z});
}

bool TerrainManager::clipIn(Terrain* block, const Vec3& from, const Vec3& to, Vec3& out) {
    Point2 stop;
    if (!block->solid().clip({from.x, from.z}, {to.x, to.z}, stop)) return false;
    out.x = stop.x;
    out.z = stop.z;
    return true;
}

// Tries the centre block first, then the blocks the movement goes on into. Returns true only when
// the movement was stopped, with the stopping point in `out`; otherwise `out` is untouched.
bool TerrainManager::clipMovement(const Vec3& from, const Vec3& to, Vec3& out) {
    Terrain* centre = blocks_[12];
    if (!centre) return false;
    if (clipIn(centre, from, to, out)) return true;
    if (centre->rect().contains(to.x, to.z)) return false;
    int dx = blockIndex(to.x) - centre->blockX(), dz = blockIndex(to.z) - centre->blockZ();
    // Beyond the inner window counts as a missing block: not clipped.
    if (std::abs(dx) > 1 || std::abs(dz) > 1) return false;
    if (!slotAt(dx, dz)) return false;
    // The index still names the centre but its rectangle does not contain the target, so the
    // movement is held at its start.
    if (dx == 0 && dz == 0) {
        out.x = from.x;
        out.z = from.z;
        return true;
    }
    Terrain* tried = nullptr;
    if (dx != 0 && dz != 0) {
        float edge = dx > 0 ? centre->originX() + 1024.0f : centre->originX();
        // Finds which side block a diagonal movement crosses first. With the centre's origin at
        // (0, 0), going from (1000, 900) to (1048, 1100) meets x = 1024 at z = 1000, still inside
        // the centre's z range, so the x neighbour is tried before the diagonal one.
        float zAtEdge = from.z + (to.z - from.z) * (edge - from.x) / (to.x - from.x);
        Terrain* side = zAtEdge > centre->originZ() && zAtEdge < centre->originZ() + 1024.0f ? slotAt(dx, 0)
                                                                                             : slotAt(0, dz);
        if (side && clipIn(side, from, to, out)) return true;
        tried = slotAt(dx, dz);
    } else {
        tried = dx != 0 ? slotAt(dx, 0) : slotAt(0, dz);
    }
    return tried != nullptr && clipIn(tried, from, to, out);
}

// Marks the cells around the player that take part in shadows. Mode 2 marks the player's own mass
// cell and 3 x 3 tile cells; other modes except 3 mark 3 x 3 mass cells and 7 x 7 tile cells.
// Indoors no tile cell is marked. True means shadows are on and there is a player, even if no cell
// was marked.
bool TerrainManager::collectShadowCells() {
    int mode = neighbours_->shadowMode();
    if (mode == 3) return false;
    float px = 0.0f, pz = 0.0f;
    if (!neighbours_->localPlayerPosition(px, pz)) return false;
    // Each sample finds its own block, so the pattern carries on across a block border; samples
    // without ground are skipped.
    auto blockAt = [this](float x, float z) -> Terrain* {
        Terrain* b = getBlock(blockIndex(x), blockIndex(z));
        return b && b->rect().contains(x, z) ? b : nullptr;
    };
    if (mode == 2) {
        if (Terrain* centre = blocks_[12]) centre->markMassShadowCell(px, pz);
        if (indoor_) return true;
        for (int i = -64; i <= 64; i += 64) {
            for (int j = -64; j <= 64; j += 64) {
                if (Terrain* b = blockAt(px + i, pz + j)) b->markTileShadowCell(px + i, pz + j);
            }
        }
        return true;
    }
    for (int i = -64; i <= 64; i += 64) {
        for (int j = -64; j <= 64; j += 64) {
            if (Terrain* b = blockAt(px + i, pz + j)) b->markMassShadowCell(px + i, pz + j);
        }
    }
    if (indoor_) return true;
    for (int i = -192; i <= 192; i += 64) {
        for (int j = -192; j <= 192; j += 64) {
            if (Terrain* b = blockAt(px + i, pz + j)) b->markTileShadowCell(px + i, pz + j);
        }
    }
    return true;
}

// Culls with the caller's frustum, without asking cameraMoved. lastCullMatrix_ is left alone, so
// cullBlocks goes on measuring from its own last cull.
void TerrainManager::cullWindow(const Vantrel::GPolytope& worldFrustum, const Vec3& eye) {
    lastCullEye_ = eye;
    visibleCellTotal_ = cullSlots(worldFrustum, eye);
    MassTexture::flipVisibleLists();
}

int TerrainManager::cullSlots(const Vantrel::GPolytope& worldFrustum, const Vec3& eye) {
    int total = 0;
    for (int row = windowBegin_; row < windowEnd_; ++row) {
        for (int column = windowBegin_; column < windowEnd_; ++column) {
            Terrain* block = blocks_[5 * row + column];
            if (!block) continue;
            if (indoor_) {
                block->updateVisibilityIndoor(worldFrustum, eye);
            } else {
                block->updateVisibility(worldFrustum, eye);
            }
            total += block->visibleCount();
        }
    }
    return total;
}

bool TerrainManager::cameraMoved(const Vantrel::Matrix4& view) {
    Vantrel::Matrix4 placement;
    Vantrel::Matrix4::invertRigid(placement, view);
    float turned = 0.0f;
    // These are two of the placement's three axes; in a rigid transform the third follows from
    // them.
    for (int i : {0, 1, 2, 4, 5, 6}) turned += std::fabs(placement.m[i] - lastCullMatrix_.m[i]);
    float travelled = 0.0f;
    // Adds the distances along the axes rather than taking the straight line: a move of (1, 0, 1)
    // counts as 2.
    for (int i : {12, 13, 14}) travelled += std::fabs(placement.m[i] - lastCullMatrix_.m[i]);
    const float threshold = turned > 1e-7f ? 2.0f : 12.0f;
    // Nothing is stored on this path, so small steps add up from the last cull until they reach
    // the threshold.
    if (travelled < threshold) return false;
    lastCullMatrix_ = placement;
    // The only place cullFrustum_ is rebuilt, so a new view distance reaches cullBlocks only once
    // the camera has moved far enough.
    cullFrustum_.transform(cameraFrustum_, placement);
    placement.getTranslation(lastCullEye_);
    return true;
}

// A total of 0 means either that no cull ran this frame or that it found nothing visible.
void TerrainManager::cullBlocks(const Vantrel::Matrix4& view) {
    visibleCellTotal_ = 0;
    if (!cameraMoved(view)) return;
    visibleCellTotal_ = cullSlots(cullFrustum_, lastCullEye_);
    if (visibleCellTotal_ != 0) MassTexture::flipVisibleLists();
}
