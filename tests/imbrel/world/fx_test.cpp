// Overlay layers: the file reader of each layer, the cell lists, the texture list and the shared
// texture buckets (references, lists, chain).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "imbrel/data/recordbytes.h"
#include "imbrel/world/fxlayer.h"
#include "imbrel/world/terrainmanager.h"
#include "tools/mkdata/mapwriter.h"
#include "worldfixture.h"

using MkData::encodeFxLayer;
using MkData::FxMeshSource;
using MkData::fxQuad;

namespace {

// Stands in for the texture pool and writes down only the calls that add or remove a user, in
// order, so a test can compare the whole traffic with a list. Any id is answered with type 1.
class FxPoolFake : public TerrainTextureUsers {
public:
    void addUser(int id) override { calls.push_back("add " + std::to_string(id)); }
    void removeUser(int id) override { calls.push_back("remove " + std::to_string(id)); }
    void getTexture(int) override {}
    bool textureType(int, uint8_t& type) override {
        type = 1;
        return true;
    }
    std::vector<std::string> calls;
};

// A layer's tables reset around each test.
template <int N>
struct FxTables {
    // The buckets are static per layer number, so this sets up state shared by all users of layer
    // N. The tests declare the tables before the terrain layer, which makes the layer go first at
    // the end of the test.
    explicit FxTables(int count = 16) { FxTextureBuckets<N>::init(count, &pool); }
    // The destructor body runs before the pool member is destroyed, so the buckets can still reach
    // the pool while they are freed.
    ~FxTables() { FxTextureBuckets<N>::free(); }
    FxPoolFake pool;
};

// The block is 1024 units wide with 16 x 16 cells, so one cell covers 64 units. Mesh positions are
// relative to the block's corner.
const Vantrel::GBoundingBox fxBlockBox(Vantrel::Vec3(0, 0, 0), Vantrel::Vec3(1024, 0, 1024));

// Returns whatever meshes the parser left, even after a refusal, so a caller that cares about
// failure must pass ok.
template <int N>
std::vector<FxMesh<N>> fxParse(const std::vector<uint8_t>& bytes, bool* ok = nullptr) {
    std::vector<FxMesh<N>> meshes;
    bool read = parseFxLayerFile<N>(bytes.data(), bytes.size(), meshes, nullptr);
    if (ok) *ok = read;
    return meshes;
}

// Gives the header fields values that differ from one another and from zero, so a field read from
// the wrong place shows up. Only vertex 2 gets its own diffuse and uv2, which also catches a wrong
// vertex stride.
FxMeshSource fxRichQuad() {
    FxMeshSource m = fxQuad(2, 10, 5, 20, 8, 4);
    m.rendertype = 3;
    m.scrollspeed = 250;
    m.swingdirection[0] = 0.5f;
    m.swingdirection[1] = -1.0f;
    m.swingdirection[2] = 2.0f;
    m.swingspeed = 7;
    m.swinglimit = 9;
    m.swingtype = 1;
    m.fadespeed = 33;
    m.vertices[2].diffuse = 0x80112233u;
    m.vertices[2].uv2[0] = 0.25f;
    return m;
}

// Reads back what the writer put in, field by field where the layer has the field.
template <int N>
void fxExpectHeaderRoundTrip(size_t quadBytes) {
    SCOPED_TRACE("layer " + std::to_string(N));
    std::vector<uint8_t> bytes = encodeFxLayer(N, {fxRichQuad()});
    EXPECT_EQ(bytes.size(), quadBytes);
    bool ok = false;
    std::vector<FxMesh<N>> meshes = fxParse<N>(bytes, &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(meshes.size(), 1u);
    const FxMesh<N>& m = meshes[0];
    EXPECT_EQ(m.texture_, 2);
    EXPECT_EQ(m.vertexcount_, 4u);
    EXPECT_EQ(m.indexcount_, 6u);
    EXPECT_EQ(m.vertexbytes_, 4 * FxMesh<N>::VERTEX_BYTES);
    // The two triangles share the diagonal from vertex 0 to vertex 2.
    EXPECT_EQ(m.indices_, (std::vector<uint16_t>{0, 2, 1, 0, 3, 2}));
    // Each triangle turns about the quad's normal (up): the terrain pass culls layer 6 with the
    // faces turned away from the eye, and a quad wound downwards vanished from above.
    for (size_t i = 0; i + 2 < m.indices_.size(); i += 3) {
        const float* a = m.vertices_[m.indices_[i]].position;
        const float* b = m.vertices_[m.indices_[i + 1]].position;
        const float* c = m.vertices_[m.indices_[i + 2]].position;
        // The y part of the cross product of the edges a-b and a-c. Multiplied by the normal's y
        // it is positive when the winding and the stored normal agree.
        const float turnY = (b[2] - a[2]) * (c[0] - a[0]) - (b[0] - a[0]) * (c[2] - a[2]);
        EXPECT_GT(turnY * m.vertices_[m.indices_[i]].normal[1], 0.0f) << "triangle " << i / 3;
    }
    EXPECT_FLOAT_EQ(m.vertices_[2].position[0], 18.0f);
    EXPECT_FLOAT_EQ(m.vertices_[2].position[2], 24.0f);
    EXPECT_FLOAT_EQ(m.vertices_[2].uv[0], 1.0f);
    // The drawn copy starts byte for byte equal to the loaded vertices. Animation writes to the
    // copy and computes from the loaded ones, so the two must not be mixed up.
    EXPECT_EQ(
        std::memcmp(m.vertices_.data(), m.drawvertices_.data(), m.vertices_.size() * sizeof(m.vertices_[0])),
        0);
    // The flat y axis grows by 2.
    EXPECT_FLOAT_EQ(m.bound_.min.y, 5.0f);
    EXPECT_FLOAT_EQ(m.bound_.max.y, 7.0f);
    EXPECT_FLOAT_EQ(m.bound_.max.x, 18.0f);
    // Fields that a layer's header does not carry must read as 0 although the source mesh sets
    // them. Layers 1 to 5 have render type and scroll speed, 3 to 7 the swing, with layer 7
    // lacking the swing type, and only layer 5 the fade speed.
    EXPECT_EQ(m.rendertype_, N <= 5 ? 3 : 0);
    EXPECT_EQ(m.scrollspeed_, N <= 5 ? 250 : 0);
    EXPECT_FLOAT_EQ(m.swingdirection_[1], N >= 3 ? -1.0f : 0.0f);
    EXPECT_EQ(m.swingspeed_, N >= 3 ? 7 : 0);
    EXPECT_EQ(m.swinglimit_, N >= 3 ? 9 : 0);
    EXPECT_EQ(m.swingtype_, N >= 3 && N != 7 ? 1 : 0);
    EXPECT_EQ(m.fadespeed_, N == 5 ? 33 : 0);
    // if constexpr keeps the access from being compiled for layers 6 and 7, so their vertex type
    // needs no diffuse member. The uv2 check below works the same way for layers 2 and 4.
    if constexpr (N <= 5) {
        EXPECT_EQ(m.vertices_[2].diffuse, 0x80112233u);
    }
    if constexpr (N == 2 || N == 4) {
        EXPECT_FLOAT_EQ(m.vertices_[2].uv2[0], 0.25f);
    }
}

// The numbers are the file sizes with one quad. Layer 1 has a count of 4 bytes, a header of 20,
// four vertices of 36 and six indices of 2: 4 + 20 + 144 + 12 = 180. Layer 7 is 4 bytes shorter
// than layer 6 because its header has no swing type.
TEST(FxFile, EachLayerHeaderAndVertexFormatReadsBackWhatTheWriterWrote) {
    fxExpectHeaderRoundTrip<1>(180);
    fxExpectHeaderRoundTrip<2>(212);
    fxExpectHeaderRoundTrip<3>(204);
    fxExpectHeaderRoundTrip<4>(240);
    fxExpectHeaderRoundTrip<5>(208);
    fxExpectHeaderRoundTrip<6>(180);
    fxExpectHeaderRoundTrip<7>(176);
}

TEST(FxFile, EmptyLayerAndMeshWithoutVerticesLoad) {
    bool ok = false;
    EXPECT_TRUE(fxParse<3>(encodeFxLayer(3, {}), &ok).empty());
    EXPECT_TRUE(ok);
    // A default source has no vertices and no indices, yet it still counts as a mesh and must come
    // back as one.
    FxMeshSource empty;
    std::vector<Fx1Mesh> meshes = fxParse<1>(encodeFxLayer(1, {empty}), &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(meshes.size(), 1u);
    // With no vertex to measure, the box stays inverted, its minimum above its maximum, instead of
    // shrinking to a point at the origin.
    EXPECT_FLOAT_EQ(meshes[0].bound_.min.x, 1.0f);
    EXPECT_FLOAT_EQ(meshes[0].bound_.max.x, -1.0f);
}

TEST(FxFile, TruncatedFilesHugeCountsAndBadIndicesAreRefused) {
    std::vector<uint8_t> good = encodeFxLayer(4, {fxRichQuad(), fxRichQuad()});
    // Tries each shorter length, down to 0 bytes where even the mesh count is missing. Two meshes
    // in the file make the cuts fall inside the second header as well.
    for (size_t cut = 0; cut < good.size(); ++cut) {
        std::vector<uint8_t> shorter(good.begin(), good.begin() + static_cast<long>(cut));
        bool ok = true;
        fxParse<4>(shorter, &ok);
        EXPECT_FALSE(ok) << "cut to " << cut << " bytes";
    }
    // The large counts are chosen to overflow a 32-bit size: 0x40000000 vertices of 36 bytes come
    // to 0 modulo 2^32, and 0x80000001 indices of 2 bytes come to 2. A size check done in 32 bits
    // would let both through.
    struct BadCase {
        const char* what;
        size_t offset;
        uint32_t value;
    };
    // Offsets into a one-quad Fx1 file: count at 0, vertex count at 16, index count at 20, indices at 168.
    const BadCase cases[] = {
        {"negative mesh count", 0, 0xffffffffu},         {"mesh count past the file", 0, 2},
        {"vertex count past the file", 16, 0x40000000u}, {"index count past the file", 20, 0x80000001u},
        {"index equal to the vertex count", 168, 4},     {"index far past the vertices", 170, 0xffff},
    };
    for (const BadCase& c : cases) {
        std::vector<uint8_t> bytes = encodeFxLayer(1, {fxQuad(1, 0, 0, 0, 1, 1)});
        // From 168 on the file holds 16-bit indices. A 32-bit write there would change the
        // neighbouring index too and blur which one was refused.
        if (c.offset >= 168)
            RecordBytes::putU16(bytes.data(), c.offset, static_cast<uint16_t>(c.value));
        else
            RecordBytes::putU32(bytes.data(), c.offset, c.value);
        bool ok = true;
        fxParse<1>(bytes, &ok);
        EXPECT_FALSE(ok) << c.what;
    }
}

TEST(FxFile, RenderTypeOutsideTheFourListsIsReadAsTheFirst) {
    FxMeshSource seven = fxQuad(1, 0, 0, 0, 1, 1), negative = seven, two = seven;
    // Valid types are 0 to 3, one for each list of a bucket. One value above and one below that
    // range fall back to 0, while 2 shows that a valid type is kept.
    seven.rendertype = 7;
    negative.rendertype = -1;
    two.rendertype = 2;
    std::vector<Fx2Mesh> meshes = fxParse<2>(encodeFxLayer(2, {seven, negative, two}));
    ASSERT_EQ(meshes.size(), 3u);
    EXPECT_EQ(meshes[0].rendertype_, 0);
    EXPECT_EQ(meshes[1].rendertype_, 0);
    EXPECT_EQ(meshes[2].rendertype_, 2);
    // A type changed in place after the load (the FX view tool) still picks a list that exists.
    Fx2Mesh edited = meshes[2];
    edited.rendertype_ = 9;
    FxMeshNode<2> node{&edited};
    EXPECT_EQ(FxTextureBucket<2>::listOf(&node), 0);
}

template <int N>
void fxLoadLayer(FxTerrain<N>& layer, const std::vector<FxMeshSource>& meshes, const std::vector<int>& ids) {
    // The order matters: the meshes come with an index into the texture list, and buildCells turns
    // it into a texture id, so the ids must be set between load and buildCells.
    std::vector<uint8_t> bytes = encodeFxLayer(N, meshes);
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_TRUE(layer.load(bytes.data(), bytes.size(), 10000, 10000));
    for (int id : ids) layer.setTextureId(id);
    layer.buildCells(fxBlockBox);
}

TEST(FxLayer, TexturesListKeepsThirtyTwoAndBadIndicesUseTheFirst) {
    FxTables<1> tables;
    ErrorLogLines log;
    Fx1Terrain layer(nullptr);
    std::vector<int> ids;
    for (int i = 0; i < 33; ++i) ids.push_back(100 + i);
    // Indices count from 1. Index 32 picks the last kept id, 100 + 31 = 131, while 0 and 33 are
    // out of range and take the first id, 100. The 33rd id was refused before that, hence the
    // first log line.
    FxMeshSource zero = fxQuad(0, 0, 0, 0, 1, 1), last = fxQuad(32, 0, 0, 0, 1, 1),
                 past = fxQuad(33, 0, 0, 0, 1, 1);
    fxLoadLayer(layer, {zero, last, past}, ids);
    EXPECT_EQ(layer.textureCount(), 32);
    EXPECT_EQ(layer.mesh(0).texture_, 100);
    EXPECT_EQ(layer.mesh(1).texture_, 131);
    EXPECT_EQ(layer.mesh(2).texture_, 100);
    std::vector<std::string> expected = {"Fx1Terrain::setTextureId over index ",
                                         "fx1 texture index(0) < 1 || > max(32)",
                                         "fx1 texture index(33) < 1 || > max(32)"};
    EXPECT_EQ(log.lines(), expected);

    // Loaded again without TEXTURES: the meshes take id 0, not the id the last block left.
    layer.clear();
    fxLoadLayer(layer, {fxQuad(1, 0, 0, 0, 1, 1)}, {});
    EXPECT_EQ(layer.mesh(0).texture_, 0);
}

TEST(FxLayer, SixthLayerLogsEachMeshsSwing) {
    ErrorLogLines log;
    Fx6Terrain layer(nullptr);
    // The second mesh asks for texture 2 of a list with one id, so its message also shows that the
    // swing lines of both meshes come before the textures are resolved.
    fxLoadLayer(layer, {fxQuad(1, 0, 0, 0, 1, 1), fxRichQuad()}, {5});
    std::vector<std::string> expected = {"fx6/////// ( 0 ) //////////////",
                                         "swingdirection_(0.000,0.000,0.000)",
                                         "swingspeed_(0)",
                                         "swinglimit_(0)",
                                         "swingtype_(0)",
                                         "fx6/////// ( 1 ) //////////////",
                                         "swingdirection_(0.500,-1.000,2.000)",
                                         "swingspeed_(7)",
                                         "swinglimit_(9)",
                                         "swingtype_(1)",
                                         "fx6 texture index(2) < 1 || > max(1)"};
    EXPECT_EQ(log.lines(), expected);
}

TEST(FxLayer, MeshesEnterTheCellsTheirBoxTouches) {
    Fx3Terrain layer(nullptr);
    // Spans cells (1..2, 1..2); ends exactly on the border x = 192 / z = 192 of cells 2 and 3; lies outside.
    fxLoadLayer(
        layer, {fxQuad(1, 100, 0, 100, 50, 50), fxQuad(1, 130, 0, 130, 62, 62), fxQuad(1, 2000, 0, 10, 5, 5)},
        {4});
    // Cell lists hold pointers to the layer's own nodes, one node per mesh, so comparing addresses
    // tells which mesh is listed.
    auto has = [&](int cx, int cz, int mesh) {
        for (FxMeshNode<3>* n : layer.cellList(cx, cz))
            if (n == &layer.node(mesh)) return true;
        return false;
    };
    for (int c : {1, 2}) {
        EXPECT_TRUE(has(c, 1, 0));
        EXPECT_TRUE(has(c, 2, 0));
    }
    EXPECT_FALSE(has(0, 1, 0));
    EXPECT_FALSE(has(3, 1, 0));
    // Mesh 1 covers 130 to 192 on both axes. Touching the border at 192 = 3 x 64 is enough to
    // enter cell 3 as well as cell 2.
    EXPECT_TRUE(has(2, 2, 1));
    EXPECT_TRUE(has(3, 3, 1));
    EXPECT_TRUE(has(3, 2, 1));
    // Counts over the whole grid because a position clamped to the block would put the mesh at x =
    // 2000 into the last column instead of leaving it out.
    size_t listed = 0;
    for (int c = 0; c < 256; ++c) {
        for (FxMeshNode<3>* n : layer.cellList(c / 16, c % 16)) listed += n == &layer.node(2);
    }
    EXPECT_EQ(listed, 0u);
}

TEST(FxBuckets, MeshOverFourCellsIsListedOnceUntilTheLastCellHides) {
    FxTables<1> tables;
    Fx1Terrain layer(nullptr);
    fxLoadLayer(layer, {fxQuad(1, 100, 0, 100, 50, 50)}, {3});
    // The bucket for id 3 must exist before a cell is shown, since showing a mesh without a bucket
    // lists nothing.
    layer.acquireTextures();
    FxTextureBuckets<1>::link();
    FxTextureBucket<1>* bucket = FxTextureBuckets<1>::get(3);
    ASSERT_NE(bucket, nullptr);
    const int cells[4][2] = {{1, 1}, {2, 1}, {1, 2}, {2, 2}};
    for (const auto& c : cells) {
        layer.showCell(c[0], c[1]);
        EXPECT_EQ(bucket->head_[0], &layer.node(0));
        EXPECT_EQ(bucket->tail_[0], &layer.node(0));
        // A second push of the same node would make it its own successor, and a walk over the list
        // would never end.
        EXPECT_EQ(layer.node(0).next, nullptr);
    }
    EXPECT_EQ(layer.mesh(0).visiblecells_, 4);
    // Each shown cell counts one up and each hidden cell one down. The node stays listed through
    // the first three hides and leaves when the count reaches 0.
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(bucket->head_[0], &layer.node(0)) << k;
        layer.hideCell(cells[k][0], cells[k][1]);
    }
    EXPECT_EQ(bucket->head_[0], nullptr);
    EXPECT_EQ(layer.mesh(0).visiblecells_, 0);
}

TEST(FxBuckets, ReleaseTellsThePoolWhileUnrefAndPurgeDoNot) {
    FxTables<5> tables;
    // Two acquires of one id share a bucket: the pool hears about the first only, and it takes two
    // releases to end the bucket.
    FxTextureBuckets<5>::acquire(4);
    FxTextureBuckets<5>::acquire(4);
    FxTextureBuckets<5>::acquire(9);
    EXPECT_EQ(FxTextureBuckets<5>::get(4)->refs_, 2);
    FxTextureBuckets<5>::release(4);
    ASSERT_NE(FxTextureBuckets<5>::get(4), nullptr);
    FxTextureBuckets<5>::release(4);
    EXPECT_EQ(FxTextureBuckets<5>::get(4), nullptr);
    FxTextureBuckets<5>::link();
    // unref drops the last reference but leaves the bucket in the table until purge. The expected
    // calls therefore hold no "remove 9".
    FxTextureBuckets<5>::unref(9);
    EXPECT_NE(FxTextureBuckets<5>::get(9), nullptr);
    FxTextureBuckets<5>::purge();
    EXPECT_EQ(FxTextureBuckets<5>::get(9), nullptr);
    // The chain no longer names the purged bucket before the next link.
    EXPECT_EQ(FxTextureBuckets<5>::first(), nullptr);
    EXPECT_EQ(tables.pool.calls, (std::vector<std::string>{"add 4", "add 9", "remove 4"}));
}

TEST(FxBuckets, IdsOutsideTheTableAreIgnored) {
    FxTables<2> tables(8);
    // With 8 entries the valid ids are 0 to 7, so 8 is the first one past the end.
    for (int id : {-3, -1, 8, 100}) {
        FxTextureBuckets<2>::acquire(id);
        FxTextureBuckets<2>::unref(id);
        FxTextureBuckets<2>::release(id);
        EXPECT_EQ(FxTextureBuckets<2>::get(id), nullptr) << id;
    }
    EXPECT_TRUE(tables.pool.calls.empty());
}

TEST(FxBuckets, LinkChainsAscendingAndPurgeKeepsReferencedBuckets) {
    FxTables<7> tables;
    // Acquired out of order so that the ascending chain must come from link. Id 0 is a bucket like
    // the others.
    for (int id : {12, 3, 7, 0}) FxTextureBuckets<7>::acquire(id);
    FxTextureBuckets<7>::link();
    std::vector<int> order;
    for (FxTextureBucket<7>* b = FxTextureBuckets<7>::first(); b; b = b->next_)
        order.push_back(b->textureId_);
    EXPECT_EQ(order, (std::vector<int>{0, 3, 7, 12}));
    FxTextureBuckets<7>::release(3);
    FxTextureBuckets<7>::purge();
    // The chain is built by link, so it has to run again before the remaining buckets can be
    // walked.
    FxTextureBuckets<7>::link();
    order.clear();
    for (FxTextureBucket<7>* b = FxTextureBuckets<7>::first(); b; b = b->next_)
        order.push_back(b->textureId_);
    EXPECT_EQ(order, (std::vector<int>{0, 7, 12}));
}

TEST(FxBuckets, UnlinkHeadTailMiddleAndLoneNodes) {
    Fx6Mesh meshes[4];
    // Nodes are pushed at the front, so pushing 0, 1, 2 gives the list 2, 1, 0: node 2 is the head
    // and node 0 the tail.
    struct Case {
        const char* what;
        int count;
        int removed;
        std::vector<int> left;
    };
    const Case cases[] = {
        {"head", 3, 2, {1, 0}}, {"tail", 3, 0, {2, 1}}, {"middle", 3, 1, {2, 0}}, {"lone", 1, 0, {}}};
    for (const Case& c : cases) {
        FxMeshNode<6> nodes[3];
        FxTextureBucket<6> bucket;
        for (int k = 0; k < c.count; ++k) {
            // The node needs its mesh before the push, because the mesh's render type selects the
            // list. Default meshes go to list 0.
            nodes[k].mesh = &meshes[k];
            bucket.pushFront(&nodes[k]);
        }
        bucket.unlink(&nodes[c.removed]);
        // Both directions are walked because next and prev are repaired separately, and a mistake
        // in one would not show in the other.
        std::vector<int> forward, backward;
        for (FxMeshNode<6>* n = bucket.head_[0]; n; n = n->next)
            forward.push_back(static_cast<int>(n - nodes));
        for (FxMeshNode<6>* n = bucket.tail_[0]; n; n = n->prev)
            backward.insert(backward.begin(), static_cast<int>(n - nodes));
        EXPECT_EQ(forward, c.left) << c.what;
        EXPECT_EQ(backward, c.left) << c.what;
        EXPECT_EQ(nodes[c.removed].next, nullptr) << c.what;
        EXPECT_EQ(nodes[c.removed].prev, nullptr) << c.what;
    }
}

TEST(FxBuckets, MeshShownBeforeItsBucketExistedLeavesTheListIntactWhenHidden) {
    FxTables<4> tables;
    Fx4Terrain layer(nullptr);
    fxLoadLayer(layer, {fxQuad(1, 10, 0, 10, 4, 4), fxQuad(1, 100, 0, 10, 4, 4)}, {6});
    // Mesh 0 becomes visible while its bucket does not exist: counted, never listed.
    layer.showCell(0, 0);
    // The cell is counted even though nothing was listed, so that the later hide brings the count
    // back to 0 and not below.
    EXPECT_EQ(layer.mesh(0).visiblecells_, 1);
    layer.acquireTextures();
    layer.showCell(1, 0);
    FxTextureBucket<4>* bucket = FxTextureBuckets<4>::get(6);
    ASSERT_NE(bucket, nullptr);
    ASSERT_EQ(bucket->head_[0], &layer.node(1));
    // Hiding mesh 0 takes a node out that was never in the list: mesh 1 stays listed.
    layer.hideCell(0, 0);
    EXPECT_EQ(layer.mesh(0).visiblecells_, 0);
    // A node that was never listed has null links on both sides, just like a lone node in a list.
    // Treating it as one would clear head and tail and lose mesh 1.
    EXPECT_EQ(bucket->head_[0], &layer.node(1));
    EXPECT_EQ(bucket->tail_[0], &layer.node(1));
    layer.hideCell(1, 0);
    EXPECT_EQ(bucket->head_[0], nullptr);
}

// A render type change moves a listed node between its bucket's lists; a node shown while its bucket
// did not exist stays out of every list, and a mesh of another layer is refused.
TEST(FxBuckets, RenderTypeChangesMoveOnlyListedNodes) {
    FxTables<1> tables;
    Fx1Terrain layer(nullptr);
    fxLoadLayer(layer, {fxQuad(1, 10, 0, 10, 4, 4), fxQuad(1, 100, 0, 10, 4, 4)}, {6});
    layer.showCell(0, 0);  // mesh 0, before the bucket exists
    layer.acquireTextures();
    layer.showCell(1, 0);  // mesh 1
    FxTextureBucket<1>* bucket = FxTextureBuckets<1>::get(6);
    ASSERT_NE(bucket, nullptr);
    // stored is the type expected after the call. 9 and -4 are accepted as requests but kept as 0,
    // the same fallback as in the file reader.
    struct Step {
        int mesh, type, stored;
    };
    for (const Step& s : {Step{1, 2, 2}, Step{1, 9, 0}, Step{0, 3, 3}, Step{1, -4, 0}}) {
        EXPECT_TRUE(layer.setRenderType(layer.mesh(s.mesh), s.type));
        EXPECT_EQ(layer.mesh(s.mesh).rendertype_, s.stored);
    }
    // Mesh 1 went 0 -> 2 -> 0 -> 0 and stays the only listed node; mesh 0 never entered.
    EXPECT_EQ(bucket->head_[0], &layer.node(1));
    EXPECT_EQ(bucket->tail_[0], &layer.node(1));
    for (int list = 1; list < 4; ++list) EXPECT_EQ(bucket->head_[list], nullptr) << list;
    // The stranger is not one of the layer's meshes, so it has no node here to move; it is refused
    // and its type stays unchanged.
    Fx1Mesh stranger;
    EXPECT_FALSE(layer.setRenderType(stranger, 1));
    EXPECT_EQ(stranger.rendertype_, 0);
    // Mesh 0 now has type 3 and mesh 1 type 0. Hiding both must leave the bucket empty although
    // only mesh 1 was ever in it.
    layer.hideCell(0, 0);
    layer.hideCell(1, 0);
    EXPECT_EQ(bucket->head_[0], nullptr);
    EXPECT_EQ(bucket->tail_[0], nullptr);
}

TEST(FxBlock, OverlaySectionsLoadIntoTheBlockAndACutFileFailsIt) {
    WorldArchive archive;
    archive.addMap(R"(@map 7
texture 0 1 a
texture 1 1 b
block 10000 10000
  ground flat 0
  fx 1 0 1
  fxquad 1 2 0 100 0 100 50 50 300 0 0
  fx 6 1
  fxquad 6 1 0 10 0 10 4 4
block 10001 10000
  ground flat 0
  fx 5 1
  fxquad 5 1 0 10 0 10 4 4
)");
    // One byte is taken off the layer 5 file before the archive is opened, so the second block
    // loads with a file that exists but ends too early.
    std::vector<uint8_t>* cut = archive.find("data/map007/dat/d007x10001z10000.fx5");
    ASSERT_NE(cut, nullptr);
    cut->pop_back();
    archive.open();
    ErrorLogLines log;
    Terrain block;
    ASSERT_TRUE(block.load(10000, 10000, 7));
    auto* fx1 = dynamic_cast<Fx1Terrain*>(block.layer(LAYER_FX1));
    // The overlay layers follow one another in the block's layer numbers, so layer 6 sits five
    // places after layer 1.
    auto* fx6 = dynamic_cast<Fx6Terrain*>(block.layer(LAYER_FX1 + 5));
    ASSERT_NE(fx1, nullptr);
    ASSERT_NE(fx6, nullptr);
    ASSERT_EQ(fx1->meshCount(), 1);
    // The quad names entry 2 of the list "0 1", which is texture id 1.
    EXPECT_EQ(fx1->mesh(0).texture_, 1);
    EXPECT_EQ(fx1->mesh(0).scrollspeed_, 300);
    EXPECT_EQ(fx1->cellList(1, 1).size(), 1u);
    EXPECT_EQ(fx6->meshCount(), 1);
    // One bad overlay file fails the whole block, and the log reports a file that is too short
    // with the same "cannot open" text.
    EXPECT_FALSE(block.load(10001, 10000, 7));
    EXPECT_TRUE(log.has(
        "[data/map007/dat/d007x10001z10000.map] cannot open data/map007/dat/d007x10001z10000.fx5 error"))
        << ::testing::PrintToString(log.lines());
}

}  // namespace
