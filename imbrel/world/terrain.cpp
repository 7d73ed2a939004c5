/*
 * Fills a pooled map block from its files and answers culling, ray and height queries on it.
 * Loading sets the block's place first, then reads the sound areas and the map script, whose
 * sections a sink passes on to the tile, the layers, the grids and the solid regions. From the
 * tile's cell boxes it then builds a sphere tree, which both the frustum cull and the ray walks
 * descend to find the cells worth testing. Visibility updates compare the fresh cull flags with
 * the shown flags and tell the layers only about cells that changed. Layer slots other than the
 * tile's may be null, so loops over them check each one.
 */
#include "imbrel/world/terrain.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

#include "imbrel/world/blockscript.h"
#include "tovask/terrorlog.h"
#include "vantrel/io/vfile.h"
#include "vantrel/io/vvfs.h"

using Vantrel::GBoundingSphere;
using Vantrel::Ray;
using Vantrel::Vec3;

namespace {

// A cell index 0 to 15 from a block-relative coordinate: truncated, then clamped (a coordinate far
// out of range, or not a number, clamps too).
int clampedCell(float relative) {
    float c = relative / 64.0f;
    // The negated test also catches NaN, which fails every comparison, so it never reaches the
    // integer conversion.
    if (!(c > 0.0f)) return 0;
    if (c >= 15.0f) return 15;
    return static_cast<int>(c);
}

// The cell under a point, or false when it lies outside the block's 16 x 16 cells.
bool blockCellIndex(float relative, int& cell) {
    float c = relative / 64.0f;
    // The range is checked before the conversion because casting a NaN or a far value to int is
    // undefined.
    if (!(c > -1.0f) || !(c < 16.0f)) return false;
    cell = static_cast<int>(c);
    return cell >= 0 && cell <= 15;
}

// Receives the sections of a map script from readBlockScript and routes each to the part of the
// block that owns it. It keeps only a reference, so the block must outlive it.
class TerrainScriptSink : public BlockScriptSink {
public:
    explicit TerrainScriptSink(Terrain& block) : block_(block) {}

    // False when the file does not open or its loader refuses it. A section whose layer the
    // factory did not make still needs a file that opens, but its data is skipped and counts as
    // loaded.
    bool dataFile(BlockSection section, const std::string& name) override {
        Vantrel::DiskFile file;
        if (!file.open(name.c_str(), Vantrel::FILE_READ)) return false;
        const uint8_t* data = file.data();
        size_t size = file.size();
        switch (section) {
            case BlockSection::TERRAIN:
                return block_.tile().load(data, size, block_.blockX(), block_.blockZ());
            case BlockSection::EXTRA_TERRAIN:
                return block_.extraGrid().load(data, size);
            case BlockSection::UP_TERRAIN:
                return block_.upGrid().load(data, size);
            case BlockSection::SOLID:
                // The regions are loaded against the block's rectangle, so Terrain::load must have
                // set rect_ before the script is read.
                return block_.solid().load(data, size, block_.rect());
            default: {
                BlockLayer* layer = block_.layer(slotOf(section));
                return layer ? layer->load(data, size, block_.blockX(), block_.blockZ()) : true;
            }
        }
    }

    void textureId(BlockSection section, int id) override {
        if (section == BlockSection::TERRAIN) {
            block_.tile().setTextureId(id);
            return;
        }
        if (BlockLayer* layer = block_.layer(slotOf(section))) layer->setTextureId(id);
    }

private:
    // Relies on the sections from FX1 on being declared in the same order as the layer slots: the
    // section two after FX1 gives LAYER_FX1 + 2.
    static int slotOf(BlockSection section) {
        if (section == BlockSection::BUILDING) return LAYER_BUILDING;
        return LAYER_FX1 + (static_cast<int>(section) - static_cast<int>(BlockSection::FX1));
    }

    Terrain& block_;
};

}  // namespace

int blockIndex(float c) {
    // Coordinates come from the server: far or NaN ones would make the int conversion undefined. The
    // world lies well inside the clamp, so its blocks keep their numbers.
    if (!(c >= -1000000.0f)) c = std::isnan(c) ? 0.0f : -1000000.0f;
    if (c > 1000000.0f) c = 1000000.0f;
    // Without the shift, truncation would put both sides of 0 into block 10000. With it, -500
    // becomes -1524 / 1024 = -1.49, truncated to -1, which is block 9999.
    float shifted = c < 0.0f ? c - 1024.0f : c;
    // The conversion truncates toward zero as std::trunc would, without the library call that
    // std::trunc is on the baseline instruction set (a ground-height query makes two).
    return 10000 + static_cast<int>(shifted / 1024.0f);
}

// Takes block-relative coordinates and answers 0 outside the block or for NaN. Rows run along z
// here, unlike the per-cell arrays of Terrain: x = 100, z = 40 reads 2 * 64 + 6 = 134.
uint8_t GadGrid::valueAt(float x, float z) const {
    if (!grid_ || !(x >= 0.0f && x < 1024.0f && z >= 0.0f && z < 1024.0f)) return 0;
    return grid_[static_cast<int>(z / 16.0f) * 64 + static_cast<int>(x / 16.0f)];
}

// The default factory lives only as long as this constructor. The block owns the parts through
// tile_ and others_; layers_ holds plain pointers to them so that loops can treat the tile like
// any other layer.
Terrain::Terrain(BlockPartsFactory* factory) {
    WorldBlockPartsFactory program;
    BlockPartsFactory& make = factory ? *factory : program;
    soundAreas_ = make.makeSoundAreas();
    // load and the soundAreas accessors dereference this without a check, so it must never stay
    // null.
    if (!soundAreas_) soundAreas_ = std::make_unique<SoundAreaMap>();
    tile_ = std::make_unique<TileTerrain>(this);
    layers_[LAYER_TILE] = tile_.get();
    for (int slot = LAYER_BUILDING; slot < LAYER_COUNT; ++slot) {
        others_[slot] = make.makeLayer(slot, *this);
        layers_[slot] = others_[slot].get();
    }
}

Terrain::~Terrain() = default;

bool Terrain::load(int bx, int bz, int map) {
    blockX_ = bx;
    blockZ_ = bz;
    // Block 10000 starts at 0, so 10002 starts at 2048 and 9999 at -1024. These values come before
    // the script because the loaders it triggers ask the block for its place.
    originX_ = static_cast<float>(bx - 10000) * 1024.0f;
    originZ_ = static_cast<float>(bz - 10000) * 1024.0f;
    endX_ = originX_ + 1024.0f;
    endZ_ = originZ_ + 1024.0f;
    rect_.set(originX_, originZ_, endX_, endZ_);
    resetCells();
    // The block is reused in place, so what the last load left in the layers and grids must go
    // before the new data comes in.
    for (BlockLayer* layer : layers_) {
        if (layer) layer->clear();
    }
    extraGrid_.clear();
    upGrid_.clear();
    // A block loaded for another place must not keep the regions of the last one (same indices on
    // another map would answer with the old walls).
    solid_.clear();
    mapId_ = map;
    char base[96];
    // The map number is written as three digits: map 7 at block 10001, 9999 gives
    // data/map007/dat/d007x10001z9999, to which each extension is added.
    std::snprintf(base, sizeof base, "data/map%d%d%d/dat/d%d%d%dx%dz%d", map / 100, (map / 10) % 10, map % 10,
                  map / 100, (map / 10) % 10, map % 10, bx, bz);
    std::string path = base;
    // If the sound areas fail to load, neither the grid holder nor the map script is tried.
    bool ok = soundAreas_->load((path + ".mud").c_str());
    if (ok) {
        gad_.load(path + ".gad");
        ok = loadMapScript(path + ".map");
    }
    // A failed block must be loaded again next time, not revived half-filled.
    if (!ok) mapId_ = -1;
    return ok;
}

bool Terrain::loadMapScript(const std::string& path) {
    uint32_t size = 0;
    Vantrel::ArchiveBytes script = Vantrel::CVFSManager::instance().readOwned(path.c_str(), &size);
    if (!script) {
        Tovask::writeErrorLog("[%s] can not read mapfiele \n", path.c_str());
        return false;
    }
    TerrainScriptSink sink(*this);
    std::string failed;
    bool ok = readBlockScript(reinterpret_cast<const char*>(script.get()), size, sink, &failed);
    // The script text is no longer needed, so its memory is given back before the building steps
    // below.
    script.reset();
    if (!ok) {
        Tovask::writeErrorLog("[%s] cannot open %s error\n", path.c_str(), failed.c_str());
        return false;
    }
    tile_->resolveTextures();
    // Must come before the layers' buildCells and both bin calls, since they take the blockBox_ it
    // sets.
    buildCellBoxes();
    for (int slot = LAYER_BUILDING; slot < LAYER_COUNT; ++slot) {
        if (layers_[slot]) layers_[slot]->buildCells(blockBox_);
    }
    // The spheres are made from the cell boxes as they stand now. Heights widened later through
    // extendCellHeights would not reach the tree until it is built again.
    buildSphereTree();
    extraGrid_.bin(blockBox_);
    upGrid_.bin(blockBox_);
    return true;
}

void Terrain::resetCells() {
    for (auto& box : cellBoxes_) box.setEmpty();
    std::fill(std::begin(cullFlags_), std::end(cullFlags_), 0);
    std::fill(std::begin(shownFlags_), std::end(shownFlags_), 0);
    visibleCount_ = 0;
}

// Unlike resetCells this keeps the cell boxes, so a block whose contents are still loaded can be
// used again without rebuilding its tree.
void Terrain::resetForReuse() {
    std::fill(std::begin(cullFlags_), std::end(cullFlags_), 0);
    std::fill(std::begin(shownFlags_), std::end(shownFlags_), 0);
    visibleCount_ = 0;
    for (BlockLayer* layer : layers_) {
        if (layer) layer->resetLinks();
    }
}

void Terrain::addTextureRefs() {
    for (BlockLayer* layer : layers_) {
        if (layer) layer->acquireTextures();
    }
}

void Terrain::dropTextureRefs() {
    for (BlockLayer* layer : layers_) {
        if (layer) layer->unrefTextures();
    }
}

// Cells are hidden before the textures are released. Clearing each shown flag makes the next
// visibility update show the cell again.
void Terrain::releaseFromWindow() {
    for (int i = 0; i < 256; ++i) {
        if (!shownFlags_[i]) continue;
        for (BlockLayer* layer : layers_) {
            if (layer) layer->hideCell(i / 16, i % 16);
        }
        shownFlags_[i] = 0;
    }
    for (BlockLayer* layer : layers_) {
        if (layer) layer->releaseTextures();
    }
}

void Terrain::preloadTextures() {
    for (BlockLayer* layer : layers_) {
        if (layer) layer->touchTextures();
    }
}

void Terrain::buildCellBoxes() {
    for (int i = 0; i < 256; ++i) {
        cellBoxes_[i] = tile_->cell(i / 16, i % 16).box;
        cellBoxes_[i].center(cellCentres_[i]);
    }
    // Cells 0 and 255 are the corners (0, 0) and (15, 15), so their boxes bound the block in x and
    // z, while the heights come from the tile as a whole.
    blockBox_.min.set(cellBoxes_[0].min.x, tile_->minHeight(), cellBoxes_[0].min.z);
    blockBox_.max.set(cellBoxes_[255].max.x, tile_->maxHeight(), cellBoxes_[255].max.z);
}

// Fills the tree from the leaves up: a cell's sphere encloses its box, and a parent merges its
// four children. From the root, child 3 is node 4 and covers the 8 x 8 cells starting at (8, 8).
void Terrain::buildNode(int node, int cx, int cz, int size, GBoundingSphere& out) {
    GBoundingSphere& n = sphereTree_[node];
    if (size == 1) {
        n.setFromBox(cellBoxes_[cx * 16 + cz]);
        out = n;
        return;
    }
    // Marks the node as empty, so the first child is copied in rather than merged with the sphere
    // of an earlier load.
    n.radius = 0.0f;
    int half = size / 2;
    for (int i = 0; i < 4; ++i) {
        GBoundingSphere child;
        buildNode(4 * node + 1 + i, cx + (i % 2) * half, cz + (i / 2) * half, half, child);
        if (n.isEmpty()) {
            n = child;
        } else {
            n.merge(child);
        }
    }
    out = n;
}

void Terrain::buildSphereTree() {
    buildNode(0, 0, 0, 16, blockSphere_);
}

// The mask is passed by value, so what cullPlanes leaves in it at this node carries on to the
// children but not to the siblings. At mask 0 no plane is left to test, and every cell below
// counts as visible.
void Terrain::cullNode(const Vantrel::GPolytope& frustum, int node, int cx, int cz, int size,
                       Vantrel::PlaneMask mask) {
    const GBoundingSphere& s = sphereTree_[node];
    if (size == 1) {
        if (mask == 0 || s.cullPlanes(frustum, mask) != Vantrel::CULL_OUTSIDE) {
            int i = cx * 16 + cz;
            if (!cullFlags_[i]) {
                cullFlags_[i] = 1;
                // updateCells ends its walk by this count, so it must equal the number of cull
                // flags set.
                ++visibleCount_;
            }
        }
        return;
    }
    if (mask != 0 && s.cullPlanes(frustum, mask) == Vantrel::CULL_OUTSIDE) return;
    int half = size / 2;
    for (int i = 0; i < 4; ++i)
        cullNode(frustum, 4 * node + 1 + i, cx + (i % 2) * half, cz + (i / 2) * half, half, mask);
}

void Terrain::cullCells(const Vantrel::GPolytope& frustum) {
    std::fill(std::begin(cullFlags_), std::end(cullFlags_), 0);
    visibleCount_ = 0;
    cullNode(frustum, 0, 0, 0, 16, frustum.allPlanesMask());
}

// Layers below firstLayer get no show or hide calls. As the walk can end early, a shown flag may
// stay set where the cull flag is 0.
void Terrain::updateCells(const Vantrel::GPolytope& frustum, const Vec3& eye, int firstLayer) {
    cullCells(frustum);
    if (visibleCount_ == 0) return;
    int handled = 0;
    for (int i = 0; i < 256 && handled < visibleCount_; ++i) {
        int cx = i / 16, cz = i % 16;
        bool visible = cullFlags_[i] != 0;
        if (!visible) {
            if (shownFlags_[i]) {
                for (int slot = firstLayer; slot < LAYER_COUNT; ++slot) {
                    if (layers_[slot]) layers_[slot]->hideCell(cx, cz);
                }
                shownFlags_[i] = 0;
            }
            continue;
        }
        if (!shownFlags_[i]) {
            for (int slot = firstLayer; slot < LAYER_COUNT; ++slot) {
                if (layers_[slot]) layers_[slot]->showCell(cx, cz);
            }
            shownFlags_[i] = 1;
        }
        Vec3 d;
        eye.sub(d, cellCentres_[i]);
        // Refreshed at every update while the cell is visible; a culled cell keeps its last
        // distance.
        cellDistances_[i] = d.length();
        if (layers_[LAYER_BUILDING]) layers_[LAYER_BUILDING]->testCameraRay(cx, cz);
        ++handled;
    }
}

void Terrain::updateVisibility(const Vantrel::GPolytope& frustum, const Vec3& eye) {
    updateCells(frustum, eye, LAYER_TILE);
}

// Starts at the building slot, which leaves the tile terrain out of the pass.
void Terrain::updateVisibilityIndoor(const Vantrel::GPolytope& frustum, const Vec3& eye) {
    updateCells(frustum, eye, LAYER_BUILDING);
}

// Works in x and z only, ignoring height. Take a start at (0, 0) along x, a centre at (50, 3) and
// radius 5: b = 2509, l = 50, m = 2500 + 25 - 2509 = 16, so t is about 4 and the circle is entered
// near 46. A segment of length 100 hits, and one of length 40 misses.
int Terrain::nodeHitTest(const GBoundingSphere& node, const Ray& ray) {
    if (node.radius == 0.0f) return 0;
    if (node.radius < 0.0f) return 2;
    float ex = ray.origin.x + ray.direction.x * ray.length;
    float ez = ray.origin.z + ray.direction.z * ray.length;
    float cx = node.x - ray.origin.x, cz = node.z - ray.origin.z;
    float b = cx * cx + cz * cz;
    float r2 = node.radius * node.radius;
    if (b <= r2) return 2;
    float ux = ray.direction.x, uz = ray.direction.z;
    float len = std::sqrt(ux * ux + uz * uz);
    // A vertical ray has no flat direction and must not divide by zero. Then l and h stay 0 and m
    // is negative, so it hits only nodes whose circle holds its start.
    if (len > 0.0f) {
        ux /= len;
        uz /= len;
    }
    float l = ux * cx + uz * cz;
    float hx = ex - ray.origin.x, hz = ez - ray.origin.z;
    float h = std::sqrt(hx * hx + hz * hz);
    if (l < 0.0f || h + node.radius < l) return 0;
    float m = l * l + r2 - b;
    if (m < 0.0f) return 0;
    float t = Vantrel::Math::fastSqrt(m);
    return h >= l - t ? 1 : 0;
}

// Descends depth first through the nodes the ray reaches and calls visit(cx, cz) at each cell. A
// true result sets stop, which all levels share, so the whole walk ends. Cells come in tree order,
// not nearest first.
template <class Visit>
void Terrain::walkCells(Visit& visit, int node, int cx, int cz, int size, const Ray& ray, bool& stop) {
    if (stop || nodeHitTest(sphereTree_[node], ray) == 0) return;
    if (size == 1) {
        if (visit(cx, cz)) stop = true;
        return;
    }
    int half = size / 2;
    for (int i = 0; i < 4 && !stop; ++i)
        walkCells(visit, 4 * node + 1 + i, cx + (i % 2) * half, cz + (i / 2) * half, half, ray, stop);
}

// As the first cell met need not be the nearest, the visitor never stops the walk, and all tests
// share one distance.
void Terrain::pickCells(const Ray& ray, float& distance) {
    bool stop = false;
    auto visit = [&](int cx, int cz) {
        if (tile_->hasSurface()) tile_->cell(cx, cz).rayDistance(ray, distance);
        extraGrid_.rayDistance(cx, cz, ray, distance);
        return false;
    };
    walkCells(visit, 0, 0, 0, 16, ray, stop);
}

bool Terrain::isSegmentBlocked(const Ray& ray) {
    BlockLayer* building = layers_[LAYER_BUILDING];
    // Done once before the walk, not per cell, so marks from an earlier query cannot affect this
    // one while those set during the walk last until its end.
    if (building) building->clearSegmentMarks();
    bool stop = false;
    auto visit = [&](int cx, int cz) {
        if (tile_->hasSurface() && tile_->cell(cx, cz).segmentHits(ray)) return true;
        return building != nullptr && building->segmentHitsCell(cx, cz, ray);
    };
    walkCells(visit, 0, 0, 0, 16, ray, stop);
    return stop;
}

// The caller must pass height as -FLT_MAX, which stands for nothing found; with another value the
// first try already returns true. Points outside the block are answered from the nearest edge
// cell.
bool Terrain::getGroundHeight(float x, float z, float& height) {
    static constexpr float STEP_X[5] = {0.0f, 0.1f, 0.2f, 0.3f, 0.4f};
    static constexpr float STEP_Z[5] = {0.0f, 0.08f, 0.16f, 0.24f, 0.32f};
    for (int i = 0; i < 5; ++i) {
        // The steps add up, so the tries lie 0, 0.1, 0.3, 0.6 and 1.0 from the given x, and 0,
        // 0.08, 0.24, 0.48 and 0.8 from z. The cell is worked out anew because a step may cross
        // into the next one.
        x += STEP_X[i];
        z += STEP_Z[i];
        int cx = clampedCell(x - originX_), cz = clampedCell(z - originZ_);
        // Most cells hold no extra triangle.
        if (!extraGrid_.cell(cx, cz).empty()) extraGrid_.highestAt(cx, cz, x, z, height);
        if (tile_->hasSurface()) tile_->heightAt(cx, cz, x, z, height);
        if (height != -FLT_MAX) return true;
    }
    return false;
}

// Asks only the extra triangles, not the tile, and also expects height at -FLT_MAX. A point
// outside the block sets height to 0, while a miss inside leaves it as it was; both return false.
bool Terrain::getMeshGroundHeight(float x, float z, float& height) {
    for (int i = 0; i < 2; ++i) {
        if (i == 1) {
            x += 0.1f;
            z += 0.08f;
        }
        float dx = x - originX_, dz = z - originZ_;
        if (dx < -0.001f || dx > 1024.001f || dz < -0.001f || dz > 1024.001f || std::isnan(dx) ||
            std::isnan(dz)) {
            height = 0.0f;
            return false;
        }
        extraGrid_.highestAt(clampedCell(dx), clampedCell(dz), x, z, height);
        if (height != -FLT_MAX) return true;
    }
    return false;
}

// Expects FLT_MAX in height: with a lower value no search is made and the result is true. Unlike
// getMeshGroundHeight, a point outside the block leaves height alone.
bool Terrain::getCeilingHeight(float x, float z, float& height) {
    for (int i = 0; i < 2 && height == FLT_MAX; ++i) {
        if (i == 1) {
            x += 0.1f;
            z += 0.08f;
        }
        float dx = x - originX_, dz = z - originZ_;
        if (!(dx >= -0.001f && dx <= 1024.001f && dz >= -0.001f && dz <= 1024.001f)) break;
        upGrid_.lowestAt(clampedCell(dx), clampedCell(dz), x, z, height);
    }
    return height != FLT_MAX;
}

// cx may already be written when the z test fails, so the outputs count only if the result is
// true.
bool Terrain::cellOf(float x, float z, int& cx, int& cz) const {
    return blockCellIndex(x - originX_, cx) && blockCellIndex(z - originZ_, cz);
}

void Terrain::markTileShadowCell(float x, float z) {
    int cx, cz;
    if (cellOf(x, z, cx, cz)) tile_->markShadowCell(cx, cz);
}

void Terrain::markMassShadowCell(float x, float z) {
    int cx, cz;
    if (cellOf(x, z, cx, cz) && layers_[LAYER_BUILDING])
        layers_[LAYER_BUILDING]->markObjectShadowCell(cx, cz);
}

void Terrain::extendCellHeights(const float* top, const float* bottom) {
    for (int cx = 0; cx < 16; ++cx) {
        for (int cz = 0; cz < 16; ++cz) {
            Vantrel::GBoundingBox& box = cellBoxes_[cx * 16 + cz];
            // The tables run z first and the boxes x first: cell (2, 3) reads entry 50 and widens
            // box 35. Boxes only grow, and cellCentres_ and blockBox_ are not updated here.
            float lo = bottom[cz * 16 + cx], hi = top[cz * 16 + cx];
            if (lo < box.min.y) box.min.y = lo;
            if (hi > box.max.y) box.max.y = hi;
        }
    }
}
