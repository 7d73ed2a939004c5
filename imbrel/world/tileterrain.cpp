/*
 * Keeps the ground cells of one block and, for all blocks together, a table of buckets that groups
 * visible cells by texture id. load decodes a .ted into cells whose texture is still an index into
 * the block's own list; setTextureId fills that list and resolveTextures swaps the indexes for
 * ids. acquireTextures has to make the buckets before showCell, since linkCell can list a cell
 * only under a bucket that exists. Once buildChain has joined the buckets, a walk can run from
 * firstBucket along next_ and, within a bucket, along its nodes.
 */
#include "imbrel/world/tileterrain.h"

#include <algorithm>
#include <cfloat>
#include <vector>

#include "imbrel/data/recordbytes.h"
#include "tovask/terrorlog.h"

namespace {

// The slot number in buckets is the texture id, and a null slot is an id without a bucket. The
// table owns the buckets while chain and next_ only point at them, so code that deletes a bucket
// must also drop it from the chain.
struct TileTextureTable {
    std::vector<TileTextureBucket*> buckets;
    TileTextureBucket* chain = nullptr;
    TerrainTextureUsers* users = nullptr;
};

TileTextureTable& tileTable() {
    // Never destroyed, like the terrain pool whose entries it counts: a program that ends without
    // releaseTerrain() keeps its buckets reachable instead of dropping them with a destroyed table.
    static TileTextureTable* table = new TileTextureTable;
    return *table;
}

bool tileIdValid(int id) {
    return id >= 0 && id < static_cast<int>(tileTable().buckets.size());
}

// Offsets of the five maps of a .ted.
constexpr size_t TED_HEIGHTS = 0;
// Each offset adds the size of the map before it: 65 * 65 * 4 = 16900 for the heights, 65 * 65 * 3
// = 12675 more gives 29575, then 256 for each byte map. The diffuse map ends at 30087 + 16900 =
// 46987, which is TED_SIZE.
constexpr size_t TED_NORMALS = 16900;
constexpr size_t TED_TEXTURES = 29575;
constexpr size_t TED_FLIPS = 29831;
constexpr size_t TED_DIFFUSE = 30087;

}  // namespace

namespace TileTexture {

void init(int n, TerrainTextureUsers* users) {
    // Buckets of an earlier table go first, because assign would overwrite their pointers without
    // deleting them.
    free();
    tileTable().buckets.assign(n > 0 ? n : 0, nullptr);
    tileTable().users = users;
}

void free() {
    TileTextureTable& t = tileTable();
    for (TileTextureBucket*& b : t.buckets) {
        delete b;
        b = nullptr;
    }
    t.buckets.clear();
    t.chain = nullptr;
    // The pool that sized the table may be going away with it.
    t.users = nullptr;
}

int count() {
    return static_cast<int>(tileTable().buckets.size());
}

TerrainTextureUsers* users() {
    return tileTable().users;
}

void addTileTexture(int id) {
    if (!tileIdValid(id)) {
        Tovask::writeErrorLog("[TileTexture::addTileTexture] texture_id(%d) fail\n", id);
        return;
    }
    TileTextureBucket*& b = tileTable().buckets[id];
    if (b) {
        // A bucket that unref left at 0 is taken up again without a second addUser, as unref did
        // not tell the pool.
        ++b->refs_;
        return;
    }
    // refs_ starts at 1, so the new bucket already counts this caller. Two blocks adding id 7 give
    // refs_ 2 and a single addUser.
    b = new TileTextureBucket;
    b->textureId_ = id;
    if (tileTable().users) tileTable().users->addUser(id);
}

void unref(int id) {
    if (!tileIdValid(id)) {
        Tovask::writeErrorLog("[TileTexture::deleteTileTexture] texture_id(%d) fail\n", id);
        return;
    }
    if (TileTextureBucket* b = tileTable().buckets[id]) --b->refs_;
}

void deleteTileTexture(int id) {
    if (!tileIdValid(id)) {
        Tovask::writeErrorLog("[TileTexture::deleteTileTexture] texture_id(%d) fail\n", id);
        return;
    }
    TileTextureBucket*& b = tileTable().buckets[id];
    if (!b) return;
    // Below 2 covers the last reference and also a bucket that unref already brought to 0.
    if (b->refs_ < 2) {
        // The chain may still point at it until the next buildChain.
        if (tileTable().chain == b) tileTable().chain = nullptr;
        // The link is cut, not bridged: buckets behind the deleted one stay off the chain until
        // buildChain runs again.
        for (TileTextureBucket* o : tileTable().buckets) {
            if (o && o->next_ == b) o->next_ = nullptr;
        }
        delete b;
        b = nullptr;
        if (tileTable().users) tileTable().users->removeUser(id);
        return;
    }
    --b->refs_;
}

void purge() {
    for (TileTextureBucket*& b : tileTable().buckets) {
        if (!b) continue;
        // Only the bucket's ends are cleared. The nodes keep their neighbours and the cells their
        // counts until resetCellLinks.
        b->head = b->tail = nullptr;
        if (b->refs_ <= 0) {
            delete b;
            b = nullptr;
        }
    }
    tileTable().chain = nullptr;
}

// Joins the buckets in rising id order: with ids 2, 5 and 9 in use the chain runs 2, 5, 9. Each
// next_ is cleared first, so a link left from an earlier chain, perhaps to a deleted bucket, does
// not survive.
void buildChain() {
    TileTextureBucket* last = nullptr;
    tileTable().chain = nullptr;
    for (TileTextureBucket* b : tileTable().buckets) {
        if (!b) continue;
        b->next_ = nullptr;
        if (last) {
            last->next_ = b;
        } else {
            tileTable().chain = b;
        }
        last = b;
    }
}

TileTextureBucket* get(int id) {
    return tileIdValid(id) ? tileTable().buckets[id] : nullptr;
}

TileTextureBucket* firstBucket() {
    return tileTable().chain;
}

// Only the first showing puts the node in the list, at its head; later ones just count. The cell's
// texture must not change until the matching unlinkCell, which finds the list by it.
void linkCell(TileCellNode* node) {
    TileCell* cell = node->cell;
    if (cell->visibleCount > 0) {
        ++cell->visibleCount;
        return;
    }
    // A negative count takes the cell out of the counting: neither this nor unlinkCell changes it.
    if (cell->visibleCount < 0) return;
    cell->visibleCount = 1;
    TileTextureBucket* b = get(cell->texture);
    if (!b) return;
    node->prev = nullptr;
    node->next = b->head;
    if (b->head) {
        b->head->prev = node;
    } else {
        b->tail = node;
    }
    b->head = node;
}

void unlinkCell(TileCellNode* node) {
    TileCell* cell = node->cell;
    // A cell shown three times needs three hides: 3 and 2 only count down, and 1 takes the node
    // out.
    if (cell->visibleCount > 1) {
        --cell->visibleCount;
        return;
    }
    if (cell->visibleCount < 1) return;
    cell->visibleCount = 0;
    TileTextureBucket* b = get(cell->texture);
    if (!b) return;
    // A node never linked (shown while its bucket did not exist) has no neighbours and is not the
    // head: the list stays as it is.
    if (node->prev == nullptr && b->head != node) return;
    if (node->prev) {
        node->prev->next = node->next;
    } else {
        b->head = node->next;
    }
    if (node->next) {
        node->next->prev = node->prev;
    } else if (b->tail == node) {
        b->tail = node->prev;
    }
    // Null links let the test above recognise the node as unlisted next time.
    node->next = node->prev = nullptr;
}

}  // namespace TileTexture

// The height range starts inverted, so the first height read replaces both ends.
TileTerrain::TileTerrain(Terrain* block) : block_(block), minHeight_(FLT_MAX), maxHeight_(-FLT_MAX) {
    for (int i = 0; i < 256; ++i) nodes_[i].cell = &cells_[i];
}

// Zeroing textureCount_ forgets which buckets this block holds references on, so unrefTextures or
// releaseTextures has to come before this.
void TileTerrain::resetCells() {
    for (int i = 0; i < 256; ++i) {
        cells_[i].reset();
        nodes_[i].next = nodes_[i].prev = nullptr;
    }
    textureCount_ = 0;
    hasSurface_ = false;
    tedCopy_.clear();
    minHeight_ = FLT_MAX;
    maxHeight_ = -FLT_MAX;
}

// Clears the cells' side only. A bucket head that still names one of these nodes is not touched,
// so the lists have to be emptied as well, as purge does.
void TileTerrain::resetCellLinks() {
    for (int i = 0; i < 256; ++i) {
        cells_[i].visibleCount = 0;
        cells_[i].far = 0;
        cells_[i].shadowMark = 0;
        nodes_[i].next = nodes_[i].prev = nullptr;
    }
}

bool TileTerrain::load(const uint8_t* data, size_t size, int bx, int bz) {
    // The maps in file order; the first one cut short names the failure.
    struct MapPart {
        size_t end;
        const char* message;
    };
    const MapPart parts[] = {
        {TED_NORMALS, "height_map loading fail.\n"},
        {TED_TEXTURES, "normal_map loading fail.\n"},
        {TED_FLIPS, nullptr},
        {TED_DIFFUSE, "direction map loading fail.\n"},
        {TED_SIZE, "diffuse map loading fail.\n"},
    };
    // The sizes are checked before anything is written, so a short file leaves the previous
    // surface whole. With 20000 bytes the heights pass, but the normals end at 29575 and are
    // reported; a file cut inside the texture map fails without a message.
    for (const MapPart& p : parts) {
        if (size < p.end) {
            if (p.message) Tovask::writeErrorLog("%s", p.message);
            return false;
        }
    }
    using namespace RecordBytes;
    // Block 10000 starts at world 0, 10001 at 1024 and 9999 at -1024.
    float originX = static_cast<float>(bx - 10000) * 1024.0f;
    float originZ = static_cast<float>(bz - 10000) * 1024.0f;
    minHeight_ = FLT_MAX;
    maxHeight_ = -FLT_MAX;
    // New vertices: every kept plane is stale.
    std::fill(std::begin(planesKnown_), std::end(planesKnown_), uint16_t{0});
    for (int g = 0; g < 65; ++g) {
        gridX_[g] = originX + 16.0f * g;
        gridZ_[g] = originZ + 16.0f * g;
    }
    for (int cx = 0; cx < 16; ++cx) {
        for (int cz = 0; cz < 16; ++cz) {
            // Cells are stored by cx first, the file's byte maps by cz first: cell (2, 3) is
            // cells_[35] but byte 50 of each map.
            TileCell& cell = cells_[cx * 16 + cz];
            cell.flipBits = u8(data, TED_FLIPS + cz * 16 + cx);
            cell.texture = u8(data, TED_TEXTURES + cz * 16 + cx);
            float low = FLT_MAX, high = -FLT_MAX;
            for (int c = 0; c < 5; ++c) {
                for (int r = 0; r < 5; ++r) {
                    // Neighbouring cells hold their own copies of a shared border: column 4 of
                    // cell 0 and column 0 of cell 1 are both gx 4. A change to one grid point may
                    // have to reach four cells.
                    int gx = 4 * cx + c, gz = 4 * cz + r;
                    size_t g = static_cast<size_t>(gz) * 65 + gx;
                    TileVertex& v = cell.vertices[r * 5 + c];
                    float h = f32(data, TED_HEIGHTS + g * 4);
                    v.position[0] = gridX_[gx];
                    v.position[1] = h;
                    v.position[2] = gridZ_[gz];
                    for (int k = 0; k < 3; ++k)
                        v.normal[k] = static_cast<int8_t>(u8(data, TED_NORMALS + g * 3 + k)) * 0.007874016f;
                    // The fraction is cut off: 255 becomes 127, and doubling that gives 254.
                    for (int k = 0; k < 3; ++k)
                        v.diffuse[k] = static_cast<uint8_t>(u8(data, TED_DIFFUSE + g * 4 + k) * 0.5f);
                    // With the u flip set, column 1 gets 0.75 instead of 0.25.
                    v.uv0[0] = (cell.flipBits & 1) ? 1.0f - 0.25f * c : 0.25f * c;
                    v.uv0[1] = (cell.flipBits & 2) ? 1.0f - 0.25f * r : 0.25f * r;
                    v.uv1[0] = v.uv0[0];
                    v.uv1[1] = v.uv0[1];
                    if (h < low) low = h;
                    if (h > high) high = h;
                }
            }
            float x0 = originX + 64.0f * cx, z0 = originZ + 64.0f * cz;
            cell.box.min.set(x0, low, z0);
            cell.box.max.set(x0 + 64.0f, high, z0 + 64.0f);
            cell.detailed = high - low > 8.0f ? 1 : 0;
            if (low < minHeight_) minHeight_ = low;
            if (high > maxHeight_) maxHeight_ = high;
        }
    }
    hasSurface_ = true;
    // The size check guarantees TED_SIZE bytes; any beyond them are dropped.
    tedCopy_.assign(data, data + TED_SIZE);
    blockX_ = bx;
    blockZ_ = bz;
    return true;
}

// Works out both triangles of a quad and then sets its bit, so knownQuad skips this next time.
// Quad 5 fills the cell's planes 10 and 11 and sets bit 0x20. load clears the bits but keeps the
// array for reuse.
void TileTerrain::learnQuad(int cell, int quad) const {
    if (!planes_) planes_ = std::make_unique<TilePlane[]>(256 * TileCell::TRIANGLES);
    for (int half = 0; half < 2; ++half)
        planes_[cell * TileCell::TRIANGLES + 2 * quad + half] = cells_[cell].plane(2 * quad + half);
    planesKnown_[cell] = static_cast<uint16_t>(planesKnown_[cell] | 1u << quad);
}

void TileTerrain::setTextureId(int id) {
    if (textureCount_ >= MAX_TEXTURES) {
        Tovask::writeErrorLog("TileTerrain::setTextureId over index \n");
        return;
    }
    textureIds_[textureCount_++] = id;
}

// Run once after each load: it overwrites the index with the id, and a second pass would take ids
// for indexes. With the list 40, 41, 57, index 3 becomes 57 and index 9 falls back to 40.
bool TileTerrain::resolveTextures() {
    for (TileCell& cell : cells_) {
        int index = cell.texture;
        if (index < 1) {
            Tovask::debugTrace("tile texture index(%d) < 1\n", index);
            index = 1;
        } else if (index > textureCount_) {
            Tovask::debugTrace("tile texture index(%d) > max(%d)\n", index, textureCount_);
            index = 1;
        }
        cell.texture = textureIds_[index - 1];
    }
    return true;
}

TileCell* TileTerrain::markShadowCell(int cx, int cz) {
    TileCell& cell = cells_[cx * 16 + cz];
    cell.markShadow();
    return &cell;
}

// An id listed twice takes two references, which the same walk in unrefTextures or releaseTextures
// gives back, provided the list has not changed in between.
void TileTerrain::acquireTextures() {
    for (int i = 0; i < textureCount_; ++i) TileTexture::addTileTexture(textureIds_[i]);
}

void TileTerrain::unrefTextures() {
    for (int i = 0; i < textureCount_; ++i) TileTexture::unref(textureIds_[i]);
}

void TileTerrain::releaseTextures() {
    for (int i = 0; i < textureCount_; ++i) TileTexture::deleteTileTexture(textureIds_[i]);
}

void TileTerrain::touchTextures() {
    TerrainTextureUsers* users = TileTexture::users();
    if (!users) return;
    for (int i = 0; i < textureCount_; ++i) users->getTexture(textureIds_[i]);
}
