/*
 * Reads the overlay meshes of a block from bytes, sorts them into its cells and keeps, per layer,
 * texture buckets listing the meshes now shown. The mesh data and the texture ids must both be in
 * place before buildCells, which fills the cells and turns texture positions into ids. Showing and
 * hiding cells then counts the shown cells of a mesh and keeps its node in the bucket of its
 * texture while that count is above zero. The buckets are shared by all blocks of a layer and
 * counted by reference; link() chains them for drawing, and purge() empties their lists and
 * deletes those without references.
 */
#include "imbrel/world/fxlayer.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "imbrel/data/recordbytes.h"
#include "imbrel/world/nodechain.h"
#include "imbrel/world/terrain.h"
#include "tovask/terrorlog.h"

namespace {

// Where each header field sits; -1: the layer has no such field.
struct FxHeaderOffsets {
    int rendertype, scrollspeed, swingdirection, swingspeed, swinglimit, swingtype, reserved, fadespeed,
        vertexcount, indexcount;
};

// The texture position is at byte 0 in every layer and so has no entry. The two counts fill the
// last eight bytes of the header: Fx3's 36 and 40 end at its HEADER_BYTES of 44. A change here
// must keep to that size, since the parser checks only that HEADER_BYTES are left before it reads
// these offsets.
constexpr FxHeaderOffsets fxHeaderOffsets(int n) {
    switch (n) {
        case 1:
        case 2:
            return {4, 8, -1, -1, -1, -1, -1, -1, 12, 16};
        case 3:
            return {4, 8, 12, 24, 28, 32, -1, -1, 36, 40};
        case 4:
            return {4, 8, 12, 24, 28, 32, 36, -1, 40, 44};
        case 5:
            return {4, 8, 12, 24, 28, 32, -1, 36, 40, 44};
        case 6:
            return {-1, -1, 4, 16, 20, 24, -1, -1, 28, 32};
        default:
            return {-1, -1, 4, 16, 20, -1, -1, -1, 24, 28};
    }
}

bool fxParseFail(std::string* error, const char* what, int64_t mesh) {
    if (error) *error = std::string(what) + " (mesh " + std::to_string(mesh) + ")";
    return false;
}

// A field the layer lacks (offset -1) reads as 0, so the parser can assign every field without
// asking for the layer.
int fxField(const uint8_t* header, int offset) {
    return offset < 0 ? 0 : RecordBytes::i32(header, static_cast<size_t>(offset));
}

// Picks the layout by the size of the vertex type: 32 bytes have no diffuse colour, 36 add it
// before uv, and 44 add a second uv pair after it. The caller must have checked that sizeof(V)
// bytes are left.
template <typename V>
void fxReadVertex(const uint8_t* p, V& v) {
    using namespace RecordBytes;
    for (int f = 0; f < 3; ++f) v.position[f] = f32(p, f * 4);
    for (int f = 0; f < 3; ++f) v.normal[f] = f32(p, 12 + f * 4);
    if constexpr (sizeof(V) == 32) {
        v.uv[0] = f32(p, 24);
        v.uv[1] = f32(p, 28);
    } else {
        v.diffuse = u32(p, 24);
        v.uv[0] = f32(p, 28);
        v.uv[1] = f32(p, 32);
        if constexpr (sizeof(V) == 44) {
            v.uv2[0] = f32(p, 36);
            v.uv2[1] = f32(p, 40);
        }
    }
}

// Owns its buckets: the vector is indexed by texture id, with null where no block uses the id.
// `head` starts the draw chain, which may lack buckets made since the last link().
template <int N>
struct FxBucketTable {
    std::vector<FxTextureBucket<N>*> buckets;
    FxTextureBucket<N>* head = nullptr;
    TerrainTextureUsers* users = nullptr;
};

template <int N>
FxBucketTable<N>& fxBucketTable() {
    static FxBucketTable<N> table;
    return table;
}

template <int N>
bool fxBucketIdValid(int id) {
    return id >= 0 && id < static_cast<int>(fxBucketTable<N>().buckets.size());
}

// The draw chain runs through a bucket until the next link; a deleted one must leave it at once (the
// idle sweep purges without linking again).
template <int N>
void fxUnchainBucket(FxTextureBucket<N>* b) {
    // Walking the address of each link makes the head an ordinary case. A bucket not yet chained
    // is simply not found and nothing changes.
    for (FxTextureBucket<N>** p = &fxBucketTable<N>().head; *p; p = &(*p)->next_) {
        if (*p == b) {
            *p = b->next_;
            return;
        }
    }
}

// Meshes a ray query has tested (their marks are cleared when the query ends).
template <int N>
std::vector<FxMesh<N>*>& fxRayTested() {
    static std::vector<FxMesh<N>*> tested;
    return tested;
}

}  // namespace

template <int N>
void FxMesh<N>::computeBound() {
    // A mesh without vertices gets an inverted box (min above max), but its swing limits are still
    // derived from the header.
    if (vertices_.empty()) {
        bound_ = Vantrel::GBoundingBox(Vantrel::Vec3(1.0f, 1.0f, 1.0f), Vantrel::Vec3(-1.0f, -1.0f, -1.0f));
        computeSwingAndRange();
        return;
    }
    const float* p = vertices_[0].position;
    bound_.min.set(p[0], p[1], p[2]);
    bound_.max = bound_.min;
    for (const Vertex& v : vertices_)
        bound_.extend(Vantrel::Vec3(v.position[0], v.position[1], v.position[2]));
    // Only an exactly flat axis is widened, and only on its max side: a wall with all x at 10 gets
    // a box from 10 to 12.
    if (bound_.min.x == bound_.max.x) bound_.max.x = bound_.min.x + 2.0f;
    if (bound_.min.y == bound_.max.y) bound_.max.y = bound_.min.y + 2.0f;
    if (bound_.min.z == bound_.max.z) bound_.max.z = bound_.min.z + 2.0f;
    computeSwingAndRange();
}

// Needs `swinglimit_` and, for Fx6 and Fx7, the finished box. The limit counts whole units in Fx3
// and Fx4 but tenths from Fx5 on: 30 swings between -30 and 30 in Fx4, between -3 and 3 in Fx5.
template <int N>
void FxMesh<N>::computeSwingAndRange() {
    if constexpr (N == 3 || N == 4) {
        swingmin_ = -static_cast<float>(swinglimit_);
        swingmax_ = static_cast<float>(swinglimit_);
    } else if constexpr (N >= 5) {
        swingmin_ = -0.1f * static_cast<float>(swinglimit_);
        swingmax_ = 0.1f * static_cast<float>(swinglimit_);
    }
    if constexpr (N >= 6) {
        float dx = bound_.max.x - bound_.min.x, dy = bound_.max.y - bound_.min.y,
              dz = bound_.max.z - bound_.min.z;
        float diagonal = std::sqrt(dx * dx + dy * dy + dz * dz);
        // Measured in float: a box of a broken file may be too large for an int.
        float d = std::trunc(0.6f * diagonal);
        // Height can outweigh the diagonal, so tall thin meshes stay visible further. A box of 10
        // x 40 x 10 has a diagonal of about 42.4, which gives 25; its height raises that to 40, so
        // the range is 2250000.
        if (d < dy) d = std::trunc(dy);
        // The ranges are squared distances, to be compared without a root: 300, 500, 1000, 1500
        // and 1800 units.
        viewrange_ = d < 8.0f    ? 90000
                     : d < 16.0f ? 250000
                     : d < 32.0f ? 1000000
                     : d < 64.0f ? 2250000
                                 : 3240000;
        if constexpr (N == 7) {
            // The cap of 2 is reached at a diagonal of 400.
            sizefactor_ = 0.005f * diagonal;
            if (sizefactor_ > 2.0f) sizefactor_ = 2.0f;
        }
    }
}

template <int N>
bool parseFxLayerFile(const uint8_t* data, size_t size, std::vector<FxMesh<N>>& meshes, std::string* error) {
    using namespace RecordBytes;
    using Traits = FxLayerTraits<N>;
    constexpr FxHeaderOffsets at = fxHeaderOffsets(N);
    constexpr size_t vertexBytes = sizeof(typename Traits::Vertex);
    // The output is emptied first and filled only by the move at the end, so a failure at any
    // point leaves it empty. The -1 below stands for a fault found before any mesh.
    meshes.clear();
    if (size < 4) return fxParseFail(error, "mesh count missing", -1);
    int64_t count = i32(data, 0);
    // Every mesh takes at least its header, which bounds the count before allocating.
    if (count < 0 || count > static_cast<int64_t>((size - 4) / Traits::HEADER_BYTES))
        return fxParseFail(error, "mesh count does not fit the file", count);
    std::vector<FxMesh<N>> read(static_cast<size_t>(count));
    size_t pos = 4;
    for (int64_t k = 0; k < count; ++k) {
        FxMesh<N>& m = read[static_cast<size_t>(k)];
        // `pos` moves only past bytes already checked, so it never exceeds `size` and this
        // unsigned subtraction cannot wrap.
        if (size - pos < Traits::HEADER_BYTES) return fxParseFail(error, "mesh header cut short", k);
        const uint8_t* h = data + pos;
        m.texture_ = i32(h, 0);
        m.rendertype_ = FxMesh<N>::validRenderType(fxField(h, at.rendertype));
        m.scrollspeed_ = fxField(h, at.scrollspeed);
        if (at.swingdirection >= 0) {
            for (int f = 0; f < 3; ++f)
                m.swingdirection_[f] = f32(h, static_cast<size_t>(at.swingdirection + 4 * f));
        }
        m.swingspeed_ = fxField(h, at.swingspeed);
        m.swinglimit_ = fxField(h, at.swinglimit);
        m.swingtype_ = fxField(h, at.swingtype);
        m.reserved_ = fxField(h, at.reserved);
        m.fadespeed_ = fxField(h, at.fadespeed);
        m.vertexcount_ = u32(h, static_cast<size_t>(at.vertexcount));
        m.indexcount_ = u32(h, static_cast<size_t>(at.indexcount));
        pos += Traits::HEADER_BYTES;
        uint64_t vbytes = static_cast<uint64_t>(m.vertexcount_) * vertexBytes;
        // The batches take meshes of up to 1024 vertices; anything far past 16 bits cannot be indexed.
        if (m.vertexcount_ > 65536 || vbytes > size - pos) return fxParseFail(error, "vertices cut short", k);
        m.vertices_.resize(m.vertexcount_);
        for (uint32_t n = 0; n < m.vertexcount_; ++n)
            fxReadVertex(data + pos + n * vertexBytes, m.vertices_[n]);
        pos += static_cast<size_t>(vbytes);
        // The product is taken in 64 bits, as a count near the 32-bit limit would wrap to a small
        // number and pass.
        if (static_cast<uint64_t>(m.indexcount_) * 2 > size - pos)
            return fxParseFail(error, "indices cut short", k);
        m.indices_.resize(m.indexcount_);
        for (uint32_t n = 0; n < m.indexcount_; ++n) {
            uint16_t index = u16(data, pos);
            pos += 2;
            // An index past the mesh's vertices would make the batch read past what it gathered.
            if (index >= m.vertexcount_) return fxParseFail(error, "index beyond the mesh's vertices", k);
            m.indices_[n] = index;
        }
        // The copy gives drawing a full set of vertices before the first animation step, while
        // `vertices_` keeps the rest pose.
        m.drawvertices_ = m.vertices_;
        m.vertexbytes_ = static_cast<int>(vbytes);
        // Comes after the header fields and the vertices are read, because the swing limits and
        // the box are derived from them.
        m.computeBound();
    }
    meshes = std::move(read);
    return true;
}

template <int N>
int FxTextureBucket<N>::listOf(const FxMeshNode<N>* node) {
    if constexpr (LISTS == 1) {
        (void)node;
        return 0;
    } else {
        // The list is worked out anew from the mesh at each call, so `rendertype_` must not change
        // while the node is listed; setRenderType unlinks the node before it changes the type.
        int type = node->mesh ? node->mesh->rendertype_ : 0;
        return type >= 0 && type < LISTS ? type : 0;
    }
}

template <int N>
void FxTextureBucket<N>::pushFront(FxMeshNode<N>* node) {
    const int l = listOf(node);
    chainPushFront(head_[l], tail_[l], node);
}

template <int N>
void FxTextureBucket<N>::unlink(FxMeshNode<N>* node) {
    const int l = listOf(node);
    chainUnlink(head_[l], tail_[l], node);
}

// Only the heads and tails are reset. The nodes keep their old links and the meshes their cell
// counts until resetLinks; without that, a mesh still counted as shown would not be listed again.
template <int N>
void FxTextureBucket<N>::clearLists() {
    for (int l = 0; l < LISTS; ++l) head_[l] = tail_[l] = nullptr;
}

// Drops all earlier buckets with their references. With n of 0 or less the table is empty and
// every id is refused.
template <int N>
void FxTextureBuckets<N>::init(int n, TerrainTextureUsers* users) {
    free();
    fxBucketTable<N>().buckets.assign(n > 0 ? static_cast<size_t>(n) : 0, nullptr);
    fxBucketTable<N>().users = users;
}

// Deletes the buckets whatever their reference count and without calling removeUser. Afterwards
// get() returns null for any id until the next init.
template <int N>
void FxTextureBuckets<N>::free() {
    FxBucketTable<N>& t = fxBucketTable<N>();
    for (Bucket*& b : t.buckets) {
        delete b;
        b = nullptr;
    }
    t.buckets.clear();
    t.head = nullptr;
    t.users = nullptr;
}

template <int N>
int FxTextureBuckets<N>::count() {
    return static_cast<int>(fxBucketTable<N>().buckets.size());
}

template <int N>
TerrainTextureUsers* FxTextureBuckets<N>::users() {
    return fxBucketTable<N>().users;
}

template <int N>
FxTextureBucket<N>* FxTextureBuckets<N>::get(int id) {
    return fxBucketIdValid<N>(id) ? fxBucketTable<N>().buckets[static_cast<size_t>(id)] : nullptr;
}

// Only the first reference creates the bucket and tells the pool; a new bucket starts with one
// reference. It joins the draw chain at the next link(), not here.
template <int N>
void FxTextureBuckets<N>::acquire(int id) {
    if (!fxBucketIdValid<N>(id)) return;
    FxBucketTable<N>& t = fxBucketTable<N>();
    Bucket*& b = t.buckets[static_cast<size_t>(id)];
    if (b) {
        ++b->refs_;
        return;
    }
    b = new Bucket;
    b->textureId_ = id;
    if (t.users) t.users->addUser(id);
}

// The count may reach 0 with the bucket still in the table. If a block acquires the id before the
// next purge, the same bucket goes from 0 back to 1 and addUser is not called again.
template <int N>
void FxTextureBuckets<N>::unref(int id) {
    if (Bucket* b = get(id)) --b->refs_;
}

// With two references the first release leaves one and the second deletes the bucket and tells the
// pool. A bucket already brought to 0 by unref is deleted too.
template <int N>
void FxTextureBuckets<N>::release(int id) {
    Bucket* b = get(id);
    if (!b) return;
    if (b->refs_ >= 2) {
        --b->refs_;
        return;
    }
    FxBucketTable<N>& t = fxBucketTable<N>();
    // Must precede the delete, since the search follows the `next_` pointers of the chain,
    // including this bucket's.
    fxUnchainBucket<N>(b);
    delete b;
    t.buckets[static_cast<size_t>(id)] = nullptr;
    if (t.users) t.users->removeUser(id);
}

// Empties the lists of every bucket, also of those that stay, so the shown cells must be listed
// again afterwards, following resetLinks. Buckets below one reference are deleted without calling
// removeUser.
template <int N>
void FxTextureBuckets<N>::purge() {
    FxBucketTable<N>& t = fxBucketTable<N>();
    for (Bucket* b : t.buckets) {
        if (b) b->clearLists();
    }
    for (Bucket*& b : t.buckets) {
        if (b && b->refs_ < 1) {
            fxUnchainBucket<N>(b);
            delete b;
            b = nullptr;
        }
    }
}

// Rebuilds the chain from nothing in rising id order: with buckets 2, 5 and 9 it runs 2, 5, 9 and
// ends in null. Buckets acquired later are not reached through first() until this runs again.
template <int N>
void FxTextureBuckets<N>::link() {
    FxBucketTable<N>& t = fxBucketTable<N>();
    t.head = nullptr;
    Bucket* last = nullptr;
    for (Bucket* b : t.buckets) {
        if (!b) continue;
        b->next_ = nullptr;
        if (last)
            last->next_ = b;
        else
            t.head = b;
        last = b;
    }
}

template <int N>
FxTextureBucket<N>* FxTextureBuckets<N>::first() {
    return fxBucketTable<N>().head;
}

// Called once per shown cell that holds the mesh. A mesh lying in three shown cells counts to 3
// but is listed once, at the first. Needs buildCells to have run, since `texture_` is used as a
// bucket id.
template <int N>
void FxTextureBuckets<N>::onMeshShown(FxMeshNode<N>* node) {
    FxMesh<N>* m = node->mesh;
    if (m->visiblecells_ > 0) {
        ++m->visiblecells_;
    } else if (m->visiblecells_ == 0) {
        // Without a bucket the count still becomes 1 and the node stays in no list, so a count
        // above zero does not prove that the node is listed.
        if (Bucket* b = get(m->texture_)) b->pushFront(node);
        m->visiblecells_ = 1;
    } else {
        // A negative count is only set back to 0 here; the mesh is listed by the next call, not by
        // this one.
        m->visiblecells_ = 0;
        node->next = node->prev = nullptr;
    }
}

// The mesh leaves its list only when the last of its shown cells is hidden. Hiding one that was
// not shown keeps the count at 0 instead of letting it go negative.
template <int N>
void FxTextureBuckets<N>::onMeshHidden(FxMeshNode<N>* node) {
    FxMesh<N>* m = node->mesh;
    if (m->visiblecells_ > 0) {
        if (--m->visiblecells_ == 0) {
            if (Bucket* b = get(m->texture_)) b->unlink(node);
        }
    } else {
        m->visiblecells_ = 0;
        node->next = node->prev = nullptr;
    }
}

template <int N>
FxTerrain<N>::FxTerrain(Terrain* block) : block_(block) {
    for (std::vector<FxMeshNode<N>*>& c : cells_) c.reserve(32);
}

template <int N>
FxTerrain<N>::~FxTerrain() {
    clear();
}

// The bucket lists point into `nodes_` and the ray marks into `meshes_`, and neither is undone
// here. Hide the cells or purge the lists, and end a running ray query, before calling this; the
// texture references must be given back first too, because the id list is lost.
template <int N>
void FxTerrain<N>::clear() {
    for (std::vector<FxMeshNode<N>*>& c : cells_) c.clear();
    nodes_.clear();
    meshes_.clear();
    textureCount_ = 0;
    // An empty TEXTURES list then gives id 0, not an id an earlier block left.
    textureIds_[0] = 0;
}

// On failure the layer holds no meshes. Nodes and cells are not built here, so they match the new
// meshes only after buildCells.
template <int N>
bool FxTerrain<N>::load(const uint8_t* data, size_t size, int bx, int bz) {
    blockX_ = bx;
    blockZ_ = bz;
    std::string error;
    if (!parseFxLayerFile<N>(data, size, meshes_, &error)) {
        Tovask::writeErrorLog("[Fx%dTerrain::load] terrain[%d,%d] bad layer file: %s\n", N, bx, bz,
                              error.c_str());
        return false;
    }
    // Fx6 writes the swing values of each mesh to the error log even when the load succeeds.
    if constexpr (N == 6) {
        for (size_t k = 0; k < meshes_.size(); ++k) {
            const FxMesh<N>& m = meshes_[k];
            Tovask::writeErrorLog("fx6/////// ( %d ) //////////////\n", static_cast<int>(k));
            Tovask::writeErrorLog("swingdirection_(%.3f,%.3f,%.3f)\n", m.swingdirection_[0],
                                  m.swingdirection_[1], m.swingdirection_[2]);
            Tovask::writeErrorLog("swingspeed_(%d)\n", m.swingspeed_);
            Tovask::writeErrorLog("swinglimit_(%d)\n", m.swinglimit_);
            Tovask::writeErrorLog("swingtype_(%d)\n", m.swingtype_);
        }
    }
    return true;
}

// The order of the calls matters: a mesh with texture position 2 gets the id of the second call.
// Ids past the 32nd are logged and dropped.
template <int N>
void FxTerrain<N>::setTextureId(int id) {
    if (textureCount_ >= MAX_TEXTURES) {
        Tovask::writeErrorLog("Fx%dTerrain::setTextureId over index \n", N);
        return;
    }
    textureIds_[textureCount_++] = id;
}

// Run it once per load, after all setTextureId calls. Cells are only appended to, so a second run
// would enter the meshes twice, and it would take the ids already stored in `texture_` for
// positions.
template <int N>
void FxTerrain<N>::buildCells(const Vantrel::GBoundingBox& box) {
    // Sized once before any address is taken: the cells keep pointers to these nodes, which a
    // growing vector would break. Node k belongs to mesh k, and setRenderType relies on that.
    nodes_.assign(meshes_.size(), FxMeshNode<N>{});
    for (size_t k = 0; k < meshes_.size(); ++k) {
        FxMesh<N>& m = meshes_[k];
        nodes_[k].mesh = &m;
        float x0 = box.min.x;
        for (int i = 0; i < 16; ++i, x0 += 64.0f) {
            // Both borders count as inside. In a block starting at x 0, a mesh from 60 to 70 lies
            // in columns 0 and 1, and one ending exactly at 64 is entered in column 1 as well.
            if (!(x0 <= m.bound_.max.x && x0 + 64.0f >= m.bound_.min.x)) continue;
            float z0 = box.min.z;
            for (int j = 0; j < 16; ++j, z0 += 64.0f) {
                if (z0 <= m.bound_.max.z && z0 + 64.0f >= m.bound_.min.z)
                    cells_[i * 16 + j].push_back(&nodes_[k]);
            }
        }
        int index = m.texture_;
        // A position outside the list falls back to the first texture: with 3 textures, 5 is
        // logged and read as 1. With no textures at all that gives the 0 which clear() puts in the
        // first slot.
        if (index < 1 || index > textureCount_) {
            Tovask::writeErrorLog("fx%d texture index(%d) < 1 || > max(%d)\n", N, index, textureCount_);
            index = 1;
        }
        m.texture_ = textureIds_[index - 1];
    }
}

// Touches only the nodes and counts, not the bucket lists. Those must be emptied as well, as
// purge() does, or they would go on pointing at nodes whose links are gone.
template <int N>
void FxTerrain<N>::resetLinks() {
    for (FxMeshNode<N>& n : nodes_) n.next = n.prev = nullptr;
    for (FxMesh<N>& m : meshes_) m.visiblecells_ = 0;
}

// Cells are numbered x first, as buildCells fills them. Calls for a cell must pair up with
// hideCell, because showing it twice counts its meshes twice and one hide would then leave them
// listed.
template <int N>
void FxTerrain<N>::showCell(int cx, int cz) {
    if (cx < 0 || cx > 15 || cz < 0 || cz > 15) return;
    for (FxMeshNode<N>* n : cells_[cx * 16 + cz]) FxTextureBuckets<N>::onMeshShown(n);
}

template <int N>
void FxTerrain<N>::hideCell(int cx, int cz) {
    if (cx < 0 || cx > 15 || cz < 0 || cz > 15) return;
    for (FxMeshNode<N>* n : cells_[cx * 16 + cz]) FxTextureBuckets<N>::onMeshHidden(n);
}

// An id given twice takes two references. Giving them back walks the same list, so the list must
// not change in between.
template <int N>
void FxTerrain<N>::acquireTextures() {
    for (int i = 0; i < textureCount_; ++i) FxTextureBuckets<N>::acquire(textureIds_[i]);
}

// Leaves buckets that reach 0 for the next purge, whereas releaseTextures deletes them at once.
template <int N>
void FxTerrain<N>::unrefTextures() {
    for (int i = 0; i < textureCount_; ++i) FxTextureBuckets<N>::unref(textureIds_[i]);
}

template <int N>
void FxTerrain<N>::releaseTextures() {
    for (int i = 0; i < textureCount_; ++i) FxTextureBuckets<N>::release(textureIds_[i]);
}

// The results are dropped; only the request for each id matters here. Before init has set a pool
// there is nothing to do.
template <int N>
void FxTerrain<N>::touchTextures() {
    TerrainTextureUsers* users = FxTextureBuckets<N>::users();
    if (!users) return;
    for (int i = 0; i < textureCount_; ++i) users->getTexture(textureIds_[i]);
}

template <int N>
void FxTerrain<N>::markShadowCell(int cx, int cz) {
    if (cx < 0 || cx > 15 || cz < 0 || cz > 15) return;
    for (FxMeshNode<N>* n : cells_[cx * 16 + cz]) {
        // A mesh that is not shown is passed over. The mark is only set here, never cleared.
        if (n->mesh->visiblecells_ > 0) n->mesh->shadow_ = true;
    }
}

template <int N>
bool FxTerrain<N>::rayHitsCell(int cx, int cz, const Vantrel::Ray& ray) {
    if (cx < 0 || cx > 15 || cz < 0 || cz > 15) return false;
    for (FxMeshNode<N>* n : cells_[cx * 16 + cz]) {
        FxMesh<N>* m = n->mesh;
        if (m->raytested_) continue;
        // The test gets its own copy, so nothing it may change in the ray carries over to the next
        // box.
        Vantrel::Ray probe = ray;
        // Returns before marking, so a mark means that the box was missed. Asking again about a
        // mesh that was hit tests it again and gives the same answer, while a missed one is
        // skipped in its other cells.
        if (m->bound_.intersectRay(probe) != Vantrel::RAY_MISS) return true;
        m->raytested_ = true;
        fxRayTested<N>().push_back(m);
    }
    return false;
}

// The list is shared by all blocks of the layer, so one call ends the query for all of them. It
// writes through the stored pointers, so it must come before any of those blocks is cleared or
// loaded again.
template <int N>
void FxTerrain<N>::clearRayMarks() {
    for (FxMesh<N>* m : fxRayTested<N>()) m->raytested_ = false;
    fxRayTested<N>().clear();
}

// The pointer stays good only until the layer is loaded again or cleared.
template <int N>
int FxTerrain<N>::getMeshes(FxMesh<N>** out) {
    if (out) *out = meshes_.empty() ? nullptr : meshes_.data();
    return static_cast<int>(meshes_.size());
}

template <int N>
bool FxTerrain<N>::setRenderType(FxMesh<N>& mesh, int type) {
    // Ownership is checked by address, so a copy of a mesh or a mesh of another block is refused.
    if (meshes_.empty() || &mesh < meshes_.data() || &mesh >= meshes_.data() + meshes_.size()) return false;
    // Before buildCells there are no nodes to move and only the type is changed.
    FxMeshNode<N>* node =
        nodes_.size() == meshes_.size() ? &nodes_[static_cast<size_t>(&mesh - meshes_.data())] : nullptr;
    // Only a node its bucket lists moves: one shown while the bucket did not exist stays out.
    FxTextureBucket<N>* bucket = FxTextureBuckets<N>::get(mesh.texture_);
    bool listed = false;
    if (node && bucket && mesh.visiblecells_ > 0) {
        for (FxMeshNode<N>* n = bucket->head_[FxTextureBucket<N>::listOf(node)]; n && !listed; n = n->next)
            listed = n == node;
    }
    // The order is essential: unlink finds the old list through the old type, and pushFront finds
    // the new one through the new type. With the single list of Fx6 and Fx7 the node leaves that
    // list and is pushed to its front again.
    if (listed) bucket->unlink(node);
    mesh.rendertype_ = FxMesh<N>::validRenderType(type);
    if (listed) bucket->pushFront(node);
    return true;
}

// The template bodies are in this source file, so each layer number must be instantiated here for
// other sources to link against them.
#define ZERATH_FX_INSTANTIATE(n)                     \
    template void FxMesh<n>::computeBound();         \
    template void FxMesh<n>::computeSwingAndRange(); \
    template struct FxTextureBucket<n>;              \
    template class FxTextureBuckets<n>;              \
    template class FxTerrain<n>;                     \
    template bool parseFxLayerFile<n>(const uint8_t*, size_t, std::vector<FxMesh<n>>&, std::string*);
ZERATH_FX_INSTANTIATE(1)
ZERATH_FX_INSTANTIATE(2)
ZERATH_FX_INSTANTIATE(3)
ZERATH_FX_INSTANTIATE(4)
ZERATH_FX_INSTANTIATE(5)
ZERATH_FX_INSTANTIATE(6)
ZERATH_FX_INSTANTIATE(7)
#undef ZERATH_FX_INSTANTIATE

std::unique_ptr<BlockLayer> makeFxLayer(int slot, Terrain& owner) {
    // Turns the slot into the layer number, so LAYER_FX1 + 2 gives 3. The cases are written out
    // because a template argument must be known when compiling.
    switch (slot - LAYER_FX1 + 1) {
        case 1:
            return std::make_unique<FxTerrain<1>>(&owner);
        case 2:
            return std::make_unique<FxTerrain<2>>(&owner);
        case 3:
            return std::make_unique<FxTerrain<3>>(&owner);
        case 4:
            return std::make_unique<FxTerrain<4>>(&owner);
        case 5:
            return std::make_unique<FxTerrain<5>>(&owner);
        case 6:
            return std::make_unique<FxTerrain<6>>(&owner);
        case 7:
            return std::make_unique<FxTerrain<7>>(&owner);
        default:
            return nullptr;
    }
}

namespace {
// Calls the same function on each layer's table; the comma fold runs them in the order of the
// numbers given.
template <int... Ns>
struct FxAllLayers {
    static void init(int count, TerrainTextureUsers* users) {
        (FxTextureBuckets<Ns>::init(count, users), ...);
    }
    static void free() { (FxTextureBuckets<Ns>::free(), ...); }
    static void purge() { (FxTextureBuckets<Ns>::purge(), ...); }
    static void link() { (FxTextureBuckets<Ns>::link(), ...); }
};
using FxEveryLayer = FxAllLayers<1, 2, 3, 4, 5, 6, 7>;
}  // namespace

// Every layer gets the same id range and pool but counts on its own, so a texture used by Fx1 and
// Fx3 is reported to the pool once by each.
void fxBucketsInitAll(int count, TerrainTextureUsers* users) {
    FxEveryLayer::init(count, users);
}
void fxBucketsFreeAll() {
    FxEveryLayer::free();
}
void fxBucketsPurgeAll() {
    FxEveryLayer::purge();
}
// Needed after blocks have acquired textures, as new buckets are not in the chains yet.
void fxBucketsLinkAll() {
    FxEveryLayer::link();
}
