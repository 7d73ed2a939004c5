/*
 * Turns mesh file bytes into vertices, triangle indices and joint weights, and keeps the loaded
 * meshes by id. readMeshFile does the shared parsing into a MeshFileContent: it merges corners
 * into vertices, then spreads each position's weights over the vertices made from it.
 * CoreSkin::load sorts, normalises and splits those weights, while CoreStaticSkin::load copies
 * them as they come. Both managers read a file, let a new object load it and own the result, so
 * the pointers their get hands out last until clear.
 */
#include "imbrel/character/coreskin.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "imbrel/character/coreresources.h"
#include "imbrel/character/resourcereader.h"
#include "imbrel/data/tablecore.h"
#include "platform/gfx/pgfxdevice.h"
#include "tovask/terrorlog.h"
#include "vantrel/runtime/vgdevice.h"

namespace {

// Record sizes in the file: a corner is an int32 position and two floats, a position record is six
// floats, and a weight is two int32 values and a float.
constexpr size_t CORNER_SIZE = 12;
constexpr size_t POSITION_SIZE = 24;
constexpr size_t WEIGHT_SIZE = 12;
// Corners whose texture coordinates differ by less than this share a vertex.
constexpr float UV_TOLERANCE = 0.001f;
// Weight records per vertex, on average, that a mesh may hold. Every weight is copied to each vertex
// of its position, so a few hostile weights on a heavily split position would otherwise multiply
// into billions of records.
constexpr size_t MESH_WEIGHTS_PER_VERTEX = 16;

// Callers that don't want the reason may pass a null `why`.
void refuseMesh(std::string* why, std::string text) {
    if (why) *why = std::move(text);
}

// The 0.001-wide cell of a texture coordinate. Two coordinates less than 0.001 apart lie in the same
// or neighbouring cells. Beyond 1e15 floats are far more than 0.001 apart, so there only equal values
// can match and the value's own bits name its cell.
int64_t uvCell(float x) {
    // Rounding down keeps cells equally wide across zero: 0.0015 falls in cell 1 and -0.0005 in
    // cell -1. The product stays below 1e18 in size, so it fits an int64_t.
    if (std::fabs(x) < 1e15f) return static_cast<int64_t>(std::floor(static_cast<double>(x) * 1000.0));
    uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    // The offset of 2^62, about 4.6e18, lies above every cell number the scaled branch can give,
    // so the two kinds never mix.
    return (int64_t{1} << 62) + bits;
}

// Key of the merge search. The position is part of it, so corners of different positions never
// merge even where their texture coordinates agree.
struct CornerCell {
    int32_t position;
    int64_t u, v;
    bool operator==(const CornerCell&) const = default;
};

// Only spreads keys over buckets. Keys whose hashes collide are still told apart by CornerCell's
// ==.
struct CornerCellHash {
    size_t operator()(const CornerCell& c) const {
        uint64_t h = static_cast<uint64_t>(c.position) * 0x9E3779B97F4A7C15ull;
        h ^= static_cast<uint64_t>(c.u) + 0x632BE59BD9B4E019ull + (h << 6) + (h >> 2);
        h ^= static_cast<uint64_t>(c.v) + 0x85EBCA77C2B2AE63ull + (h << 6) + (h >> 2);
        return static_cast<size_t>(h);
    }
};

}  // namespace

// Reads the sections in file order: header, corners, positions, weights. On a refusal `out` may be
// partly filled, so both load methods parse into a local and drop it when this returns false.
bool readMeshFile(const uint8_t* data, size_t size, float minimumWeight, MeshFileContent& out,
                  std::string* why) {
    ResourceReader r(data, size);
    out = MeshFileContent{};
    out.id = r.i32();
    out.second = r.i32();
    if (!r.string(out.name)) {
        refuseMesh(why, "short file or a name of 256 bytes or more");
        return false;
    }
    int32_t faceCount = r.i32();
    // The sign is tested before the cast, since a negative count would become a huge unsigned one.
    // The size test comes before take and before the count sizes any allocation.
    if (!r.ok() || faceCount < 0 || !r.holds(static_cast<uint64_t>(faceCount), 3 * CORNER_SIZE)) {
        refuseMesh(why, "face count " + std::to_string(faceCount) + " claims more bytes than remain");
        return false;
    }
    const uint8_t* corners = r.take(static_cast<size_t>(faceCount) * 3 * CORNER_SIZE);
    int32_t positionCount = r.i32();
    if (!r.ok() || positionCount < 0 || !r.holds(static_cast<uint64_t>(positionCount), POSITION_SIZE)) {
        refuseMesh(why, "position count " + std::to_string(positionCount) + " claims more bytes than remain");
        return false;
    }
    const uint8_t* positions = r.take(static_cast<size_t>(positionCount) * POSITION_SIZE);
    int32_t weightCount = r.i32();
    if (!r.ok() || weightCount < 0 || !r.holds(static_cast<uint64_t>(weightCount), WEIGHT_SIZE)) {
        refuseMesh(why, "weight count " + std::to_string(weightCount) + " claims more bytes than remain");
        return false;
    }
    const uint8_t* weights = r.take(static_cast<size_t>(weightCount) * WEIGHT_SIZE);

    // Corner merge: the first vertex, in creation order, of the same position whose stored u and v each
    // differ by less than the tolerance. Only the neighbouring cells can hold one, so the search is
    // constant per corner however many vertices a position has.
    size_t cornerCount = static_cast<size_t>(faceCount) * 3;
    // Maps a position to the vertices split from it; the weight pass below needs it, because the
    // file attaches weights to positions and not to vertices.
    std::vector<std::vector<uint32_t>> verticesOfPosition(static_cast<size_t>(positionCount));
    std::unordered_map<CornerCell, std::vector<uint32_t>, CornerCellHash> cells;
    // These keep u and v as the file has them. Comparisons use these values, so v is flipped only
    // when the final vertices are written.
    std::vector<float> firstU, firstV;
    std::vector<int32_t> positionOf;
    out.indices.reserve(cornerCount);
    for (size_t c = 0; c < cornerCount; ++c) {
        int32_t position = RecordBytes::i32(corners, c * CORNER_SIZE);
        float u = RecordBytes::f32(corners, c * CORNER_SIZE + 4);
        float v = RecordBytes::f32(corners, c * CORNER_SIZE + 8);
        // Checked before the position is used as an index, both into verticesOfPosition here and
        // into the position records later.
        if (position < 0 || position >= positionCount) {
            refuseMesh(why, "corner " + std::to_string(c) + " names position " + std::to_string(position) +
                                " of " + std::to_string(positionCount));
            return false;
        }
        bool finite = std::isfinite(u) && std::isfinite(v);
        int64_t cu = finite ? uvCell(u) : 0, cv = finite ? uvCell(v) : 0;
        // UINT32_MAX means no match yet. It is also larger than any vertex index, so the `vertex <
        // found` test below settles on the lowest matching index, whatever order the cells are
        // visited in.
        uint32_t found = UINT32_MAX;
        if (finite) {
            for (int64_t du = -1; du <= 1; ++du) {
                for (int64_t dv = -1; dv <= 1; ++dv) {
                    auto it = cells.find(CornerCell{position, cu + du, cv + dv});
                    if (it == cells.end()) continue;
                    for (uint32_t vertex : it->second) {
                        // Neighbouring cells can hold coordinates up to nearly 0.002 apart, so the
                        // real distance still has to be tested. With u at 0.0001 and 0.0019, cells
                        // 0 and 1 touch but the corners stay separate.
                        if (vertex < found && std::fabs(firstU[vertex] - u) < UV_TOLERANCE &&
                            std::fabs(firstV[vertex] - v) < UV_TOLERANCE)
                            found = vertex;
                    }
                }
            }
        }
        if (found == UINT32_MAX) {
            // Tested before the vertex is added, so the highest index handed out is 65535.
            if (firstU.size() >= MESH_MAX_VERTICES) {
                refuseMesh(why, "more than " + std::to_string(MESH_MAX_VERTICES) + " vertices");
                return false;
            }
            found = static_cast<uint32_t>(firstU.size());
            firstU.push_back(u);
            firstV.push_back(v);
            positionOf.push_back(position);
            verticesOfPosition[static_cast<size_t>(position)].push_back(found);
            // Coordinates that are not finite never match, so such a vertex is never searched for.
            if (finite) cells[CornerCell{position, cu, cv}].push_back(found);
        }
        out.indices.push_back(found);
    }

    out.vertices.resize(firstU.size());
    for (size_t i = 0; i < out.vertices.size(); ++i) {
        const uint8_t* p = positions + static_cast<size_t>(positionOf[i]) * POSITION_SIZE;
        SkinVertex& vertex = out.vertices[i];
        // The file stores the normal before the position, the reverse of SkinVertex, so the fields
        // are read one by one.
        vertex.normal.set(RecordBytes::f32(p, 0), RecordBytes::f32(p, 4), RecordBytes::f32(p, 8));
        vertex.position.set(RecordBytes::f32(p, 12), RecordBytes::f32(p, 16), RecordBytes::f32(p, 20));
        vertex.u = firstU[i];
        // Turns the vertical texture axis over: 0.25 in the file becomes 0.75.
        vertex.v = 1.0f - firstV[i];
    }

    // The limit is on the total, not on a single vertex: 100 vertices allow 1600 records, however
    // they are shared out.
    size_t recordLimit = out.vertices.size() * MESH_WEIGHTS_PER_VERTEX;
    for (int32_t w = 0; w < weightCount; ++w) {
        const uint8_t* p = weights + static_cast<size_t>(w) * WEIGHT_SIZE;
        int32_t position = RecordBytes::i32(p, 0);
        int32_t joint = RecordBytes::i32(p, 4);
        float weight = RecordBytes::f32(p, 8);
        // A weight equal to the cut is kept.
        if (weight < minimumWeight) continue;
        // A weight on a position no corner uses reaches no vertex.
        if (position < 0 || position >= positionCount) continue;
        // Copies of one weight go to all vertices of its position in a row, so the records of a
        // single vertex end up scattered through the list, though still in file order among
        // themselves.
        for (uint32_t vertex : verticesOfPosition[static_cast<size_t>(position)]) {
            if (out.weights.size() >= recordLimit) {
                refuseMesh(why, "more than " + std::to_string(MESH_WEIGHTS_PER_VERTEX) +
                                    " weights per vertex on average");
                return false;
            }
            out.weights.push_back({joint, static_cast<int32_t>(vertex), weight});
        }
    }
    return true;
}

CoreSkin::~CoreSkin() {
    Platform::gfxRelease(indexBuffer_);
}

// The buffer is cached in a mutable member only once it is filled and unlocked. An earlier failure
// leaves the member null, which is what makes the next call try again.
Platform::GfxIndexBuffer* CoreSkin::indexBuffer() const {
    if (indexBuffer_ || indices_.empty()) return indexBuffer_;
    Platform::GfxDevice* device = Vantrel::GDevice::instance().getDevice();
    if (!device) return nullptr;
    const uint32_t bytes = static_cast<uint32_t>(indices_.size() * sizeof(uint16_t));
    Platform::GfxIndexBuffer* made = nullptr;
    if (!Platform::gfxSucceeded(device->createIndexBuffer(
            bytes, Platform::USAGE_WRITEONLY, Platform::FMT_INDEX16, Platform::POOL_MANAGED, &made)) ||
        !made)
        return nullptr;
    void* data = nullptr;
    if (!Platform::gfxSucceeded(made->lock(0, bytes, &data, 0)) || !data) {
        // The buffer exists but can't be filled, so its reference is given back here; nothing else
        // holds it.
        made->release();
        return nullptr;
    }
    // A mesh holds at most MESH_MAX_VERTICES vertices: every index fits 16 bits.
    auto* out = static_cast<uint16_t*>(data);
    for (uint32_t index : indices_) *out++ = static_cast<uint16_t>(index);
    made->unlock();
    indexBuffer_ = made;
    return indexBuffer_;
}

bool CoreSkin::load(const uint8_t* data, size_t size, std::string* why) {
    MeshFileContent content;
    if (!readMeshFile(data, size, 0.01f, content, why)) return false;
    std::vector<MeshFileContent::RawWeight>& records = content.weights;
    // Brings each vertex's records together as one run. The sort must be stable, because the
    // choice between equal weights below depends on file order.
    std::stable_sort(records.begin(), records.end(),
                     [](const auto& a, const auto& b) { return a.vertex < b.vertex; });

    // Each vertex's run: normalised, its largest weight the major one (scanning from the run's end,
    // replacing only on a strictly larger weight), the rest minor in list order.
    SkinWeight major, minor;
    major.reserve(content.vertices.size());
    // One record per vertex goes to the major list, so 250 records on 100 vertices leave 150 minor
    // ones. The min keeps the unsigned subtraction from wrapping when there are fewer records than
    // vertices.
    minor.reserve(records.size() - std::min(records.size(), content.vertices.size()));
    size_t i = 0;
    for (size_t vertex = 0; vertex < content.vertices.size(); ++vertex) {
        // `i` is at the start of the next unused run. If the records name vertices 0, 0 and 2,
        // vertex 1 finds a record for 2 here and the skin is refused.
        if (i >= records.size() || records[i].vertex != static_cast<int32_t>(vertex)) {
            refuseMesh(why, "vertex " + std::to_string(vertex) + " has no weight");
            return false;
        }
        size_t end = i;
        float total = 0.0f;
        while (end < records.size() && records[end].vertex == static_cast<int32_t>(vertex)) {
            total += records[end].weight;
            ++end;
        }
        // A NaN weight passes the cut; the total then says so.
        if (!(total > 0.0f) || !std::isfinite(total)) {
            refuseMesh(why,
                       "vertex " + std::to_string(vertex) + " has a weight total that is zero or not finite");
            return false;
        }
        // Among equal weights the last in file order wins: for 0.4, 0.4, 0.2 the scan starts at
        // the third, moves to the second and stays there, as the first is not strictly larger.
        size_t best = end - 1;
        // Dividing by the total makes the run sum to 1, up to rounding: 0.5 and 0.25 become about
        // 0.667 and 0.333.
        for (size_t k = i; k < end; ++k) records[k].weight /= total;
        for (size_t k = end; k-- > i;)
            if (records[k].weight > records[best].weight) best = k;
        for (size_t k = i; k < end; ++k) {
            Weight w;
            w.jointId = records[k].joint;
            w.vertex = records[k].vertex;
            w.weight = records[k].weight;
            (k == best ? major : minor).push_back(w);
        }
        i = end;
    }

    // Members change only from here on, so a refused file leaves the skin as it was.
    id_ = content.id;
    poseId_ = content.second;
    name_ = std::move(content.name);
    vertices_ = std::move(content.vertices);
    indices_ = std::move(content.indices);
    // A buffer made from the indices read before would no longer match them.
    Platform::gfxRelease(indexBuffer_);
    major_ = std::move(major);
    minor_ = std::move(minor);
    // Looked up once, at load. A pose registered later reaches this skin only through setPose or
    // another load.
    pose_ = CorePoseManager::instance().get(poseId_);
    return true;
}

// Unlike a skin, an item mesh may have vertices without a weight, and its weights stay in file
// order, unsorted.
bool CoreStaticSkin::load(const uint8_t* data, size_t size, std::string* why) {
    MeshFileContent content;
    if (!readMeshFile(data, size, 0.05f, content, why)) return false;
    id_ = static_cast<uint32_t>(content.id);
    reserved_ = static_cast<uint32_t>(content.second);
    name_ = std::move(content.name);
    vertices_ = std::move(content.vertices);
    // Narrowing to 16 bits loses nothing, since readMeshFile refuses a mesh that would need an
    // index above 65535.
    indices_.assign(content.indices.begin(), content.indices.end());
    weights_.clear();
    weights_.reserve(content.weights.size());
    for (const MeshFileContent::RawWeight& raw : content.weights) {
        Weight w;
        w.jointId = raw.joint;
        w.vertex = raw.vertex;
        w.weight = raw.weight;
        weights_.push_back(w);
    }
    return true;
}

CoreSkinManager& CoreSkinManager::instance() {
    static CoreSkinManager manager;
    return manager;
}

// Reads and parses the file even when its id is already held, because the id is known only from
// the file's contents.
int32_t CoreSkinManager::load(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (!readTableFile(path, bytes)) {
        Tovask::debugTrace(2, "cannot open %s\n", path.c_str());
        return -1;
    }
    auto skin = std::make_unique<CoreSkin>();
    std::string why;
    if (!skin->load(bytes.data(), bytes.size(), &why)) {
        tableLog("%s: skin refused: %s", path.c_str(), why.c_str());
        return -1;
    }
    int32_t id = skin->getId();
    // emplace leaves an existing entry alone, so pointers handed out for that id stay valid and
    // the newly read skin is destroyed.
    skins_.emplace(static_cast<uint32_t>(id), std::move(skin));
    return id;
}

CoreSkin* CoreSkinManager::get(int32_t id) const {
    auto it = skins_.find(static_cast<uint32_t>(id));
    return it == skins_.end() ? nullptr : it->second.get();
}

CoreStaticSkinManager& CoreStaticSkinManager::instance() {
    static CoreStaticSkinManager manager;
    return manager;
}

int32_t CoreStaticSkinManager::load(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (!readTableFile(path, bytes)) {
        Tovask::debugTrace(2, "cannot open %s\n", path.c_str());
        return -1;
    }
    auto skin = std::make_unique<CoreStaticSkin>();
    std::string why;
    if (!skin->load(bytes.data(), bytes.size(), &why)) {
        tableLog("%s: item mesh refused: %s", path.c_str(), why.c_str());
        return -1;
    }
    int32_t id = static_cast<int32_t>(skin->getId());
    // std::move is only a cast here, so getId still reads a live object whichever argument is
    // evaluated first.
    skins_.emplace(skin->getId(), std::move(skin));
    return id;
}

// The cast undoes the one in load: an id of 4294967294 is returned there as -2, and get(-2) finds
// it again.
CoreStaticSkin* CoreStaticSkinManager::get(int32_t id) const {
    auto it = skins_.find(static_cast<uint32_t>(id));
    return it == skins_.end() ? nullptr : it->second.get();
}
