/*
 * Reads a block's BUILDING objects, sorts them into 16 x 16 cells and keeps the shared per-texture
 * lists of visible ones. A block goes through load, then setTextureId for its textures, then
 * buildCells, which swaps file indices for texture ids. After that showCell and hideCell count
 * each object's visible cells and link it into or out of its texture's bucket. buildChains strings
 * the buckets together by kind for the drawing code, and must run again after buckets are added,
 * released or purged. Cells, nodes and buckets hold plain pointers into the block's object array,
 * so that array may not be resized while they are in use.
 */
#include "imbrel/world/massterrain.h"

#include <cmath>

#include "imbrel/data/recordbytes.h"
#include "imbrel/world/fxlayer.h"
#include "imbrel/world/nodechain.h"
#include "imbrel/world/terrain.h"
#include "imbrel/world/terrainmanager.h"
#include "tovask/terrorlog.h"

namespace {

// The buckets are indexed by texture id and owned here, an empty slot meaning that no bucket
// exists for the id. The chains only point into them, linked through next_.
struct MassTextureTable {
    std::vector<MassTextureBucket*> buckets;
    MassTextureBucket* chains[MassTexture::CHAIN_COUNT] = {};
    TerrainTextureUsers* users = nullptr;
    std::vector<MassObject*> visibleLists[2];
    int current = 0;
};

MassTextureTable& massTable() {
    static MassTextureTable table;
    return table;
}

// Also refuses the -1 of an object without a texture, and any id while the table is empty before
// init or after free.
bool massIdValid(int id) {
    return id >= 0 && id < static_cast<int>(massTable().buckets.size());
}

// Objects a segment query has already tested (their test marks are cleared before the next one).
std::vector<MassObject*>& massSegmentTested() {
    static std::vector<MassObject*> tested;
    return tested;
}

constexpr size_t MASS_RECORD_HEAD = 13;  // kind, texture index, vertex count, index count

// Returns false so that the parser can report and leave in one statement. A null error is allowed.
bool massParseFail(std::string* error, const char* what, int64_t object) {
    if (error) *error = std::string(what) + " (object " + std::to_string(object) + ")";
    return false;
}

}  // namespace

// Parses into a local array and moves it out only at the end, so a fault leaves the caller's list
// empty and not half filled. The offset never passes the size, as each read is preceded by a check
// of the bytes left; that keeps size - at from wrapping round.
bool parseBuildingFile(const uint8_t* data, size_t size, std::vector<MassObject>& objects,
                       std::string* error) {
    using namespace RecordBytes;
    objects.clear();
    if (size < 4) return massParseFail(error, "object count missing", -1);
    int64_t count = i32(data, 0);
    // Every record takes at least its 13 fixed bytes, which bounds the count before allocating.
    if (count < 0 || count > static_cast<int64_t>((size - 4) / MASS_RECORD_HEAD))
        return massParseFail(error, "object count does not fit the file", count);
    // A file of 30 bytes can hold at most (30 - 4) / 13 = 2 records, so a larger count is refused
    // before this allocation.
    std::vector<MassObject> read(static_cast<size_t>(count));
    size_t at = 4;
    for (int64_t k = 0; k < count; ++k) {
        MassObject& o = read[static_cast<size_t>(k)];
        if (size - at < 9) return massParseFail(error, "object head cut short", k);
        o.fileKind = u8(data, at);
        o.texture = i32(data, at + 1);
        int64_t v = i32(data, at + 5);
        at += 9;
        // The sign is tested before the cast, and the product is taken in 64 bits, where 32 times
        // any int32 count cannot overflow.
        if (v < 0 || static_cast<uint64_t>(v) * 32 > size - at)
            return massParseFail(error, "vertices cut short", k);
        o.vertices.resize(static_cast<size_t>(v));
        for (int64_t n = 0; n < v; ++n) {
            MassVertex& vx = o.vertices[static_cast<size_t>(n)];
            for (int f = 0; f < 3; ++f) vx.position[f] = f32(data, at + f * 4);
            for (int f = 0; f < 3; ++f) vx.normal[f] = f32(data, at + 12 + f * 4);
            vx.uv[0] = f32(data, at + 24);
            vx.uv[1] = f32(data, at + 28);
            at += 32;
        }
        // Only logged; the object is kept. Being over the limit also proves that vertex 0 exists
        // for the message.
        if (v > MassObject::OVERSIZE_VERTICES)
            Tovask::writeErrorLog("mass object vertex_count(%d) over, location(%f,%f)\n", static_cast<int>(v),
                                  o.vertices[0].position[0], o.vertices[0].position[2]);
        if (size - at < 4) return massParseFail(error, "index count missing", k);
        int64_t i = i32(data, at);
        at += 4;
        if (i < 0 || static_cast<uint64_t>(i) * 2 > size - at)
            return massParseFail(error, "indices cut short", k);
        o.indices.resize(static_cast<size_t>(i));
        for (int64_t n = 0; n < i; ++n) {
            uint16_t index = u16(data, at);
            at += 2;
            // An index past the object's vertices would make the batch read past what it copied.
            if (index >= v) return massParseFail(error, "index beyond the object's vertices", k);
            o.indices[static_cast<size_t>(n)] = index;
        }
        o.computeBounds();
    }
    objects = std::move(read);
    return true;
}

// Without vertices the box and the default view class of 1000000 stay as they are.
void MassObject::computeBounds() {
    if (vertices.empty()) return;
    box.min.set(vertices[0].position[0], vertices[0].position[1], vertices[0].position[2]);
    box.max = box.min;
    for (const MassVertex& v : vertices)
        box.extend(Vantrel::Vec3(v.position[0], v.position[1], v.position[2]));
    // Only the upper side moves. The growth comes before the diagonal is taken, so it counts
    // towards the size as well.
    if (box.min.x == box.max.x) box.max.x += 2.0f;
    if (box.min.y == box.max.y) box.max.y += 2.0f;
    if (box.min.z == box.max.z) box.max.z += 2.0f;
    Vantrel::Vec3 diagonal(box.max.x - box.min.x, box.max.y - box.min.y, box.max.z - box.min.z);
    // Kept in float: a file's coordinates may be far past any int (or not numbers, which class as
    // the largest objects).
    float size = std::trunc(0.6f * diagonal.length());
    float height = box.max.y - box.min.y;
    // Keeps tall, thin objects visible from further off: a box of 2 x 20 x 2 has a diagonal near
    // 20.2, giving 12, but its height raises the size to 20.
    if (size < height) size = std::trunc(height);
    // The classes are the squares of 300, 500, 1000, 1500 and 1800 units. A cube of side 10 gives
    // 0.6 * 17.3, cut to 10, and so 250000.
    viewClass = size < 8.0f    ? 90000
                : size < 16.0f ? 250000
                : size < 32.0f ? 1000000
                : size < 64.0f ? 2250000
                               : 3240000;
}

int massTextureKind(TerrainTextureUsers* users, int id) {
    uint8_t type = 0;
    if (users && users->textureType(id, type)) return type;
    return 1;
}

namespace MassTexture {

// Frees first, so a second init does not leak the old buckets. A count of zero or less gives an
// empty table that refuses each id.
void init(int n, TerrainTextureUsers* users) {
    free();
    massTable().buckets.assign(n > 0 ? n : 0, nullptr);
    massTable().users = users;
    for (std::vector<MassObject*>& l : massTable().visibleLists) l.reserve(32);
}

// Unlike release, this does not call removeUser for the deleted buckets.
void free() {
    MassTextureTable& t = massTable();
    for (MassTextureBucket*& b : t.buckets) {
        delete b;
        b = nullptr;
    }
    t.buckets.clear();
    for (MassTextureBucket*& c : t.chains) c = nullptr;
    t.users = nullptr;
}

int count() {
    return static_cast<int>(massTable().buckets.size());
}

TerrainTextureUsers* users() {
    return massTable().users;
}

// The pool is told once per bucket, not once per reference. A new bucket starts with one reference
// and its kind is fixed here; it joins a chain at the next buildChains.
void acquire(int id) {
    if (!massIdValid(id)) return;
    MassTextureBucket*& b = massTable().buckets[id];
    if (b) {
        ++b->refs_;
        return;
    }
    b = new MassTextureBucket;
    b->textureId_ = id;
    b->kind = static_cast<uint8_t>(massTextureKind(massTable().users, id));
    if (massTable().users) massTable().users->addUser(id);
}

// The count may reach 0 while the bucket stays usable. A later acquire raises it again, and purge
// deletes it if none does.
void unref(int id) {
    if (massIdValid(id) && massTable().buckets[id]) --massTable().buckets[id]->refs_;
}

// Drops one of several references, or deletes the bucket with the last one and tells the pool.
void release(int id) {
    if (!massIdValid(id)) return;
    MassTextureBucket*& b = massTable().buckets[id];
    if (!b) return;
    if (b->refs_ >= 2) {
        --b->refs_;
        return;
    }
    // The chains may still point at it until the next buildChains.
    for (MassTextureBucket*& c : massTable().chains) {
        if (c == b) c = nullptr;
    }
    // Cuts the chain at the deleted bucket instead of closing the gap: in A, B, C, releasing B
    // leaves A alone, and C is reached again after the next buildChains.
    for (MassTextureBucket* o : massTable().buckets) {
        if (o && o->next_ == b) o->next_ = nullptr;
    }
    delete b;
    b = nullptr;
    if (massTable().users) massTable().users->removeUser(id);
}

// Empties the lists without touching the objects. Until resetLinks zeroes their visibleCount,
// linkObject would merely raise the count of an object shown before and not list it again.
void purge() {
    for (MassTextureBucket*& b : massTable().buckets) {
        if (!b) continue;
        b->head = b->tail = nullptr;
        if (b->refs_ <= 0) {
            delete b;
            b = nullptr;
        }
    }
    for (MassTextureBucket*& c : massTable().chains) c = nullptr;
    for (std::vector<MassObject*>& l : massTable().visibleLists) l.clear();
}

// Appends at the tail, so each chain runs in ascending texture id. Every next_ is rewritten, which
// drops links left from the previous build.
void buildChains() {
    MassTextureBucket* last[CHAIN_COUNT] = {};
    for (MassTextureBucket*& c : massTable().chains) c = nullptr;
    for (MassTextureBucket* b : massTable().buckets) {
        if (!b) continue;
        // Kinds between and beyond the two sway ranges, such as 15, fall through to the plain
        // chain.
        Chain which = b->kind == 2                     ? CHAIN_DISTANCE
                      : b->kind >= 10 && b->kind <= 14 ? CHAIN_SWAY_TOP
                      : b->kind >= 20 && b->kind <= 24 ? CHAIN_SWAY_WHOLE
                                                       : CHAIN_PLAIN;
        b->next_ = nullptr;
        if (last[which]) {
            last[which]->next_ = b;
        } else {
            massTable().chains[which] = b;
        }
        last[which] = b;
    }
}

MassTextureBucket* get(int id) {
    return massIdValid(id) ? massTable().buckets[id] : nullptr;
}

MassTextureBucket* chain(Chain which) {
    return massTable().chains[which];
}

// Counts the visible cells that hold the object, and lists it only on the step from 0 to 1. An
// object across four shown cells has count 4 but is listed, and so drawn, once. A negative count
// is set back to 0 without listing the object.
void linkObject(MassObjectNode* node) {
    MassObject* o = node->object;
    if (o->visibleCount > 0) {
        ++o->visibleCount;
        return;
    }
    if (o->visibleCount < 0) {
        o->visibleCount = 0;
        node->next = node->prev = nullptr;
        return;
    }
    // The count rises even when the texture has no bucket, so that the matching hides still
    // balance.
    o->visibleCount = 1;
    MassTextureBucket* b = get(o->texture);
    if (!b) return;
    chainPushFront(b->head, b->tail, node);
}

// The counterpart of linkObject: the node leaves its list when the last visible cell is hidden. A
// hide without a matching show resets the count to 0 and never makes it negative.
void unlinkObject(MassObjectNode* node) {
    MassObject* o = node->object;
    if (o->visibleCount <= 0) {
        o->visibleCount = 0;
        node->next = node->prev = nullptr;
        return;
    }
    if (--o->visibleCount > 0) return;
    // A node shown while its bucket did not exist was never listed: the chain leaves its list alone.
    if (MassTextureBucket* b = get(o->texture)) chainUnlink(b->head, b->tail, node);
}

// The list about to become current is emptied first; the one used until now keeps its contents
// until the next flip.
void flipVisibleLists() {
    MassTextureTable& t = massTable();
    t.visibleLists[1 - t.current].clear();
    t.current = 1 - t.current;
}

const std::vector<MassObject*>& currentList() {
    return massTable().visibleLists[massTable().current];
}

}  // namespace MassTexture

std::unique_ptr<BlockLayer> WorldBlockPartsFactory::makeLayer(int slot, Terrain& owner) {
    if (slot == LAYER_BUILDING) return std::make_unique<MassTerrain>(&owner, neighbours_);
    return makeFxLayer(slot, owner);
}

std::unique_ptr<SoundAreaMap> WorldBlockPartsFactory::makeSoundAreas() {
    return std::make_unique<SoundAreaMap>();
}

// The fallback neighbours are a member of this object, so neighbours_ may point into the layer
// itself; a plain copy would keep pointing at its source.
MassTerrain::MassTerrain(Terrain* block, MassNeighbours* neighbours)
    : block_(block), neighbours_(neighbours ? neighbours : &defaultNeighbours_) {
    for (std::vector<MassObjectNode*>& c : cells_) c.reserve(128);
}

// The list of tested objects is shared by all blocks and would otherwise keep pointers into the
// objects destroyed here.
MassTerrain::~MassTerrain() {
    clearSegmentMarks();
}

void MassTerrain::clear() {
    // The query's list may point into these objects.
    clearSegmentMarks();
    // The cells point at nodes and the nodes at objects, so they go in that order. Nodes are not
    // taken out of the texture lists here; that must have happened before, by hiding the cells or
    // by purge.
    for (std::vector<MassObjectNode*>& c : cells_) c.clear();
    nodes_.clear();
    objects_.clear();
    textureCount_ = 0;
}

// Replaces the object array, so a layer already built needs clear first: its cells and nodes would
// point at the old objects. The textures are still file indices afterwards.
bool MassTerrain::load(const uint8_t* data, size_t size, int bx, int bz) {
    blockX_ = bx;
    blockZ_ = bz;
    std::string error;
    if (!parseBuildingFile(data, size, objects_, &error)) {
        Tovask::writeErrorLog("[MassTerrain::load] terrain[%d,%d] bad BUILDING file: %s\n", bx, bz,
                              error.c_str());
        return false;
    }
    return true;
}

// The order of calls matters, since the n-th id set answers to the 1-based index n in the file.
// Ids past the 128th are dropped.
void MassTerrain::setTextureId(int id) {
    if (textureCount_ >= MAX_TEXTURES) {
        Tovask::writeErrorLog("MassTerrain::setTextureId over index \n");
        return;
    }
    textureIds_[textureCount_++] = id;
}

// Runs once per load, after the texture ids are set: a second run would take the ids for file
// indices and add the nodes to the cells again.
void MassTerrain::buildCells(const Vantrel::GBoundingBox& blockBox) {
    float x0 = block_ ? block_->originX() : blockBox.min.x;
    float z0 = block_ ? block_->originZ() : blockBox.min.z;
    // Sized in full before any address is taken, so the node pointers stored in the cells stay
    // valid.
    nodes_.assign(objects_.size(), MassObjectNode{});
    for (size_t k = 0; k < objects_.size(); ++k) {
        MassObject& o = objects_[k];
        nodes_[k].object = &o;
        for (int cx = 0; cx < 16; ++cx) {
            float lx = x0 + 64.0f * cx;
            // Both edges count as inside, so an object from x0 + 60 to x0 + 64 lands in columns 0
            // and 1. One wholly outside the 1024-unit square gets no cell and is never shown.
            if (o.box.min.x > lx + 64.0f || o.box.max.x < lx) continue;
            for (int cz = 0; cz < 16; ++cz) {
                float lz = z0 + 64.0f * cz;
                if (o.box.min.z > lz + 64.0f || o.box.max.z < lz) continue;
                cells_[cx * 16 + cz].push_back(&nodes_[k]);
            }
        }
        int index = o.texture;
        if (index < 1 || index > textureCount_) {
            Tovask::writeErrorLog("mass texture index(%d) < 1 || > max(%d) terrain[%d,%d]\n", index,
                                  textureCount_, blockX_, blockZ_);
            index = 1;
        }
        // From here on texture holds the id. setupSway needs the kind of that id, so the swap
        // comes first.
        o.texture = textureIds_[index - 1];
        o.setupSway(massTextureKind(MassTexture::users(), o.texture));
    }
}

// Forgets the links without unlinking the nodes, so the bucket lists must be emptied as well, as
// purge does.
void MassTerrain::resetLinks() {
    for (size_t k = 0; k < objects_.size(); ++k) {
        MassObject& o = objects_[k];
        o.visibleCount = 0;
        o.far = o.hidden = o.shadowMark = o.testMark = 0;
        // The nodes do not exist yet between load and buildCells, hence the test.
        if (k < nodes_.size()) nodes_[k].next = nodes_[k].prev = nullptr;
    }
}

void MassTerrain::showCell(int cx, int cz) {
    for (MassObjectNode* n : cells_[cx * 16 + cz]) MassTexture::linkObject(n);
}

void MassTerrain::hideCell(int cx, int cz) {
    for (MassObjectNode* n : cells_[cx * 16 + cz]) MassTexture::unlinkObject(n);
}

// An id set twice is acquired twice. Unref and release walk the same list, which keeps the counts
// balanced as long as it does not change in between.
void MassTerrain::acquireTextures() {
    for (int i = 0; i < textureCount_; ++i) MassTexture::acquire(textureIds_[i]);
}

void MassTerrain::unrefTextures() {
    for (int i = 0; i < textureCount_; ++i) MassTexture::unref(textureIds_[i]);
}

void MassTerrain::releaseTextures() {
    for (int i = 0; i < textureCount_; ++i) MassTexture::release(textureIds_[i]);
}

void MassTerrain::touchTextures() {
    TerrainTextureUsers* users = MassTexture::users();
    if (!users) return;
    for (int i = 0; i < textureCount_; ++i) users->getTexture(textureIds_[i]);
}

void MassTerrain::testCameraRay(int cx, int cz) {
    Vantrel::Ray* ray = neighbours_->cameraToPlayerRay();
    if (!ray || !block_) return;
    // With a ray of length 100, cells at a distance of 132 or more are skipped. The length is read
    // afresh for each cell, so a ray shortened by one cell rules out more of the later ones.
    if (!(ray->length + 32.0f > block_->cellDistance(cx, cz))) return;
    for (MassObjectNode* n : cells_[cx * 16 + cz]) {
        if (n->object->fileKind == 2) n->object->box.intersectRay(*ray);
    }
}

void MassTerrain::clearSegmentMarks() {
    for (MassObject* o : massSegmentTested()) o->testMark = 0;
    massSegmentTested().clear();
}

// Tests an object lying in several cells once per query: a miss is marked and skipped in the next
// cells. clearSegmentMarks must run between queries, or objects missed by the last segment would
// be passed over.
bool MassTerrain::segmentHitsCell(int cx, int cz, const Vantrel::Ray& ray) {
    for (MassObjectNode* n : cells_[cx * 16 + cz]) {
        MassObject* o = n->object;
        if (o->testMark) continue;
        if (TerrainManager::segmentMeetsBox(o->box, ray) != 0) return true;
        o->testMark = 1;
        massSegmentTested().push_back(o);
    }
    return false;
}

// Takes kind 1 alone, which is narrower than the plain chain. The mark lasts until MassBuffer
// moves the object to its shadow list, and marking it again from another cell changes nothing.
void MassTerrain::markObjectShadowCell(int cx, int cz) {
    for (MassObjectNode* n : cells_[cx * 16 + cz]) {
        MassObject* o = n->object;
        if (o->visibleCount > 0 && massTextureKind(MassTexture::users(), o->texture) == 1) o->shadowMark = 1;
    }
}
