/*
 * Turns the text source of one map into the binary and script files of its blocks. buildMap first
 * reads the lines into a list of BlockSource, where a line inside a block changes the block opened
 * last, and then runs the encoders over that list and appends pairs of path and bytes to the
 * output. The encoders append fields one after another, so the order of their calls is the file
 * layout. The shape helpers fill the vertex and index lists that the encoders later write out
 * unchecked. Heights and tiles are edited in place, so the order of source lines matters.
 */
#include "tools/mkdata/mapwriter.h"
#include "tools/mkdata/sourcekind.h"
#include "tools/mkdata/sourcelines.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>

#include "imbrel/data/recordbytes.h"
#include "tools/mkdata/imagewriter.h"

namespace MkData {

namespace {

// The sum of what encodeTed appends: 16900 bytes of heights (65 * 65 floats), 12675 of normals,
// 256 of textures, 256 of flips and 16900 of diffuse. It just reserves memory, so a changed layout
// has to be matched here by hand.
constexpr size_t TED_SIZE = 46987;

// Grows the buffer first and writes at the old end. The data pointer is taken after the resize,
// which may move the buffer.
void appendU32(std::vector<uint8_t>& out, uint32_t v) {
    size_t at = out.size();
    out.resize(at + 4);
    RecordBytes::putU32(out.data(), at, v);
}

void appendF32(std::vector<uint8_t>& out, float v) {
    size_t at = out.size();
    out.resize(at + 4);
    RecordBytes::putF32(out.data(), at, v);
}

// What the source has said about one block so far. A list left empty mostly means that its file
// and script section are left out. The two fx arrays are indexed by layer - 1.
struct BlockSource {
    // Block 10000, 10000 has its corner at world 0, 0, as the pad arithmetic in buildMap shows.
    int bx = 10000;
    int bz = 10000;
    TedSource ted;
    std::vector<int> textureIds;
    std::vector<TriangleSource> extra;
    std::vector<TriangleSource> up;
    std::vector<std::vector<Point2>> solid;
    std::vector<std::string> scriptLines;
    std::vector<int> buildingTextureIds;
    std::vector<MassObjectSource> objects;
    std::vector<int> fxTextureIds[7];
    std::vector<FxMeshSource> fxMeshes[7];
    std::vector<uint8_t> soundAreas;  // the .mud bytes, empty for none
};

// Keeps the vertex list at a multiple of eight floats, which encodeBuilding relies on when it
// divides by 8 to get the vertex count.
void massAddVertex(MassObjectSource& o, float x, float y, float z, float nx, float ny, float nz, float u,
                   float v) {
    for (float f : {x, y, z, nx, ny, nz, u, v}) o.vertices.push_back(f);
}

// Pads to three digits, so map 7 gives "007"; the paths of the block files and the block list both
// use it.
std::string mapCode(int map) {
    char code[16];
    std::snprintf(code, sizeof code, "%03d", map);
    return code;
}

// Sets the whole height map from the block's own corner, not from world 0. Grid points are 16
// units apart, so 64 steps span 1024. With h0 = 10 and sx = 0.5 the point gx = 2 gets 10 + 0.5 *
// 32 = 26.
void fillGround(TedSource& ted, float h0, float sx, float sz) {
    for (int gz = 0; gz < 65; ++gz) {
        for (int gx = 0; gx < 65; ++gx) ted.heights[gz * 65 + gx] = h0 + sx * 16.0f * gx + sz * 16.0f * gz;
    }
}

}  // namespace

// Writes five arrays back to back with no header, so their order and lengths are the whole format.
// The at() calls throw if an array is shorter than its fixed length; entries beyond it are not
// written.
std::vector<uint8_t> encodeTed(const TedSource& ted) {
    std::vector<uint8_t> out;
    out.reserve(TED_SIZE);
    for (int i = 0; i < 65 * 65; ++i) appendF32(out, ted.heights.at(i));
    for (int i = 0; i < 65 * 65 * 3; ++i) out.push_back(static_cast<uint8_t>(ted.normals.at(i)));
    for (int i = 0; i < 256; ++i) out.push_back(ted.textures.at(i));
    for (int i = 0; i < 256; ++i) out.push_back(ted.flips.at(i));
    for (int i = 0; i < 65 * 65 * 4; ++i) out.push_back(ted.diffuse.at(i));
    return out;
}

// A count and then 40 bytes per triangle, the fixed height being the tenth float: two triangles
// make 84 bytes.
std::vector<uint8_t> encodeTriangles(const std::vector<TriangleSource>& triangles) {
    std::vector<uint8_t> out;
    appendU32(out, static_cast<uint32_t>(triangles.size()));
    for (const TriangleSource& t : triangles) {
        for (float f : t.v) appendF32(out, f);
    }
    return out;
}

// An object takes 13 bytes of kind, index and counts, 32 bytes per vertex and 2 per index. A box
// of 8 vertices and 36 indices is thus 13 + 256 + 72 = 341 bytes, after the 4-byte object count.
std::vector<uint8_t> encodeBuilding(const std::vector<MassObjectSource>& objects) {
    std::vector<uint8_t> out;
    appendU32(out, static_cast<uint32_t>(objects.size()));
    for (const MassObjectSource& o : objects) {
        out.push_back(o.fileKind);
        appendU32(out, static_cast<uint32_t>(o.textureIndex));
        appendU32(out, static_cast<uint32_t>(o.vertices.size() / 8));
        for (float f : o.vertices) appendF32(out, f);
        appendU32(out, static_cast<uint32_t>(o.indices.size()));
        // Indices are split by hand into low byte and high byte, so the file does not depend on
        // the byte order of the machine.
        for (uint16_t i : o.indices) {
            out.push_back(static_cast<uint8_t>(i & 0xFF));
            out.push_back(static_cast<uint8_t>(i >> 8));
        }
    }
    return out;
}

// The layer number decides both the mesh header and the vertex size. Vertices take 36 bytes in
// layers 1, 3 and 5, 44 in layers 2 and 4 (second uv set) and 32 in layers 6 and 7 (no diffuse). A
// valid layer without meshes still gives a 4-byte zero count, unlike the empty result for a bad
// number.
std::vector<uint8_t> encodeFxLayer(int layer, const std::vector<FxMeshSource>& meshes) {
    std::vector<uint8_t> out;
    if (layer < 1 || layer > 7) return out;
    appendU32(out, static_cast<uint32_t>(meshes.size()));
    auto i32 = [&out](int32_t v) { appendU32(out, static_cast<uint32_t>(v)); };
    for (const FxMeshSource& m : meshes) {
        i32(m.texture);
        if (layer <= 5) {
            i32(m.rendertype);
            i32(m.scrollspeed);
        }
        if (layer >= 3) {
            for (float f : m.swingdirection) appendF32(out, f);
            i32(m.swingspeed);
            i32(m.swinglimit);
            if (layer != 7) i32(m.swingtype);
            // Layer 4 carries a zero in the position where layer 5 has its fade speed, so both
            // have a header of the same length. Dropping it would shift the counts and vertices
            // that follow.
            if (layer == 4) i32(0);
            if (layer == 5) i32(m.fadespeed);
        }
        i32(static_cast<int32_t>(m.vertices.size()));
        // The number of indices, not of triangles: 6 for a quad from fxQuad.
        i32(static_cast<int32_t>(m.indices.size()));
        for (const FxVertexSource& v : m.vertices) {
            for (float f : v.position) appendF32(out, f);
            for (float f : v.normal) appendF32(out, f);
            if (layer <= 5) appendU32(out, v.diffuse);
            for (float f : v.uv) appendF32(out, f);
            if (layer == 2 || layer == 4) {
                for (float f : v.uv2) appendF32(out, f);
            }
        }
        for (uint16_t i : m.indices) {
            out.push_back(static_cast<uint8_t>(i & 0xFF));
            out.push_back(static_cast<uint8_t>(i >> 8));
        }
    }
    return out;
}

FxMeshSource fxQuad(int textureIndex, float x, float y, float z, float sx, float sz) {
    FxMeshSource m;
    m.texture = textureIndex;
    // Corners run round the rectangle as (x, z) factors and serve as uv too, so the texture covers
    // the quad exactly once. The index list below depends on this order.
    const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (const auto& c : corners) {
        FxVertexSource v;
        v.position[0] = x + c[0] * sx;
        v.position[1] = y;
        v.position[2] = z + c[1] * sz;
        v.uv[0] = v.uv2[0] = c[0];
        v.uv[1] = v.uv2[1] = c[1];
        m.vertices.push_back(v);
    }
    // Wound about the normal (up): layer 6 is drawn with the faces turned away from the eye culled.
    m.indices = {0, 2, 1, 0, 3, 2};
    return m;
}

// Corner k adds sx, sy or sz for its bits 0, 1 and 2, so k = 5 is (x + sx, y, z + sz). Three faces
// share each corner, so there is one uv per corner, taken from the x and y bits, and one normal,
// straight up.
MassObjectSource massBox(uint8_t fileKind, int textureIndex, float x, float y, float z, float sx, float sy,
                         float sz) {
    MassObjectSource o{fileKind, textureIndex, {}, {}};
    for (int k = 0; k < 8; ++k) {
        float dx = (k & 1) ? sx : 0.0f, dy = (k & 2) ? sy : 0.0f, dz = (k & 4) ? sz : 0.0f;
        massAddVertex(o, x + dx, y + dy, z + dz, 0.0f, 1.0f, 0.0f, (k & 1) ? 1.0f : 0.0f,
                      (k & 2) ? 1.0f : 0.0f);
    }
    // Two triangles per face of the cube's corners (bit 0 x, bit 1 y, bit 2 z). The client culls a
    // face whose corners, in order, turn away from the eye, so each face's corners turn about its
    // outward normal: -z, +z, -x, +x, -y (the floor), +y (the roof).
    const uint16_t faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 4, 6, 2},
                                  {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 6, 7, 3}};
    // Splits a face a b c d into triangles a b c and a c d, which keeps its turning direction: 0 2
    // 3 1 becomes 0 2 3 and 0 3 1. Six faces give 36 indices.
    for (const auto& f : faces) {
        for (uint16_t i : {f[0], f[1], f[2], f[0], f[2], f[3]}) o.indices.push_back(i);
    }
    return o;
}

namespace {

// Trees and grass are flat cards and the client culls a face turned away from the eye, so a card
// wound one way only vanishes from half the compass: each triangle is repeated with its corners
// reversed over the same vertices (the sway moves vertices by their place in the list).
void massAddBackFaces(MassObjectSource& o) {
    // The length is fixed before the loop because the loop itself appends. Tested against the
    // growing list it would never end, since each step adds as many indices as it consumes.
    const size_t front = o.indices.size();
    for (size_t i = 0; i + 2 < front; i += 3) {
        const uint16_t a = o.indices[i], b = o.indices[i + 1], c = o.indices[i + 2];
        for (uint16_t k : {a, c, b}) o.indices.push_back(k);
    }
}

}  // namespace

// Centred on x, with the rows stored from the top down. For a height of 10 the three columns stand
// at -2, 0, 2 in the top row, -4, 0, 4 in the middle and -1, 0, 1 at the foot. All nine vertices
// share the normal (0, 0.6, 0.8), which has length 1.
MassObjectSource massTree(uint8_t fileKind, int textureIndex, float x, float y, float z, float height) {
    MassObjectSource o{fileKind, textureIndex, {}, {}};
    // Rows top, middle, bottom; the top row leans along z so that it sways there.
    const float rowY[3] = {y + height, y + height * 0.5f, y};
    const float rowWidth[3] = {height * 0.2f, height * 0.4f, height * 0.1f};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            float w = rowWidth[r] * static_cast<float>(c - 1);
            massAddVertex(o, x + w, rowY[r], z, 0.0f, 0.6f, 0.8f, 0.5f * c, 0.5f * r);
        }
    }
    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 2; ++c) {
            // The upper left vertex of a cell; v + 1 is its right neighbour and v + 3 the vertex
            // below. The last cell has v = 4 and gives triangles 4 7 5 and 7 8 5. Four cells make
            // 24 indices, and the back faces double that to 48.
            uint16_t v = static_cast<uint16_t>(3 * r + c);
            for (int k : {0, 3, 1, 3, 4, 1}) o.indices.push_back(static_cast<uint16_t>(v + k));
        }
    }
    massAddBackFaces(o);
    return o;
}

// Unlike the tree, the card starts at x and extends to x + size. The two top vertices come first,
// then the two at the foot, and the index list is written for that order.
MassObjectSource massGrass(uint8_t fileKind, int textureIndex, float x, float y, float z, float size) {
    MassObjectSource o{fileKind, textureIndex, {}, {}};
    massAddVertex(o, x, y + size, z, 0.3f, 0.9f, 0.3f, 0.0f, 0.0f);
    massAddVertex(o, x + size, y + size, z, 0.3f, 0.9f, 0.3f, 1.0f, 0.0f);
    massAddVertex(o, x, y, z, 0.3f, 0.9f, 0.3f, 0.0f, 1.0f);
    massAddVertex(o, x + size, y, z, 0.3f, 0.9f, 0.3f, 1.0f, 1.0f);
    o.indices = {0, 2, 1, 1, 2, 3};
    massAddBackFaces(o);
    return o;
}

// Writes a 108-byte record for each region first and the edge lists of the regions afterwards, in
// the same order. The edge lists have no reference back to their region, so the two loops must
// walk the same list.
std::vector<uint8_t> encodeSolid(const std::vector<std::vector<Point2>>& regions) {
    std::vector<uint8_t> out;
    appendU32(out, static_cast<uint32_t>(regions.size()));
    for (const auto& corners : regions) {
        Rect2 r;
        // Starting from the first corner keeps the default values of Rect2 out of the minimum and
        // maximum. A region without corners is written with those defaults and an edge count of 0.
        if (!corners.empty()) r.set(corners[0].x, corners[0].z, corners[0].x, corners[0].z);
        for (const Point2& p : corners) {
            r.minX = std::min(r.minX, p.x);
            r.minZ = std::min(r.minZ, p.z);
            r.maxX = std::max(r.maxX, p.x);
            r.maxZ = std::max(r.maxZ, p.z);
        }
        size_t at = out.size();
        // The bounds fill the first 16 bytes of the record; the other 92 stay zero.
        out.resize(at + 108, 0);
        RecordBytes::putF32(out.data(), at, r.minX);
        RecordBytes::putF32(out.data(), at + 4, r.minZ);
        RecordBytes::putF32(out.data(), at + 8, r.maxX);
        RecordBytes::putF32(out.data(), at + 12, r.maxZ);
    }
    for (const auto& corners : regions) {
        appendU32(out, static_cast<uint32_t>(corners.size()));
        for (size_t i = 0; i < corners.size(); ++i) {
            Line2 e;
            // The modulo closes the outline: with four corners the last edge runs from corner 3
            // back to corner 0.
            e.set(corners[i], corners[(i + 1) % corners.size()]);
            size_t at = out.size();
            out.resize(at + Line2::RECORD_SIZE);
            e.writeRecord(out.data() + at);
        }
    }
    return out;
}

std::vector<uint8_t> encodeBlockList(const std::vector<int32_t>& keys) {
    std::vector<uint8_t> out;
    appendU32(out, static_cast<uint32_t>(keys.size()));
    for (int32_t k : keys) appendU32(out, static_cast<uint32_t>(k));
    return out;
}

// A record's position is its id, so entries may come in any order and a repeated id leaves the
// later entry. Ids 1 and 40 give 41 records and 4 + 48 * 41 = 1972 bytes. Ids must not be
// negative, since they become offsets; buildMap refuses such ids before they get here.
std::vector<uint8_t> encodeTextureList(const std::vector<TextureEntrySource>& entries) {
    int count = 0;
    for (const auto& e : entries) count = std::max(count, e.id + 1);
    std::vector<uint8_t> out;
    appendU32(out, static_cast<uint32_t>(count));
    out.resize(4 + 48 * static_cast<size_t>(count), 0);
    for (const auto& e : entries) {
        uint8_t* record = out.data() + 4 + 48 * static_cast<size_t>(e.id);
        record[0] = e.type;
        RecordBytes::putText(record, 1, 47, e.name);
    }
    return out;
}

std::vector<uint8_t> speckledDds(uint8_t r, uint8_t g, uint8_t b) {
    // A fixed hash, so the same source always gives the same bytes.
    auto noise = [](int x, int y, int salt) {
        uint32_t h = static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u ^
                     static_cast<uint32_t>(salt) * 83492791u;
        h ^= h >> 13;
        h *= 0x5bd1e995u;
        h ^= h >> 15;
        return h;
    };
    auto shade = [&](float f) {
        auto ch = [f](uint8_t v) {
            // The cap keeps a bright channel inside its 8 bits; 200 * 1.1 * 1.25 = 275 would
            // otherwise spill into the channel above it.
            return static_cast<uint32_t>(std::min(255.0f, static_cast<float>(v) * f));
        };
        return 0xFF000000u | ch(r) << 16 | ch(g) << 8 | ch(b);
    };
    // Patches of 8 x 8 texels a little lighter or darker, and in each 4 x 4 block a scatter of one
    // accent (a darker or a lighter fleck): two colours a block, as DXT1 keeps them.
    return ddsDxt1(64, 64, [&](int x, int y) {
        // Brightness runs from 0.85 to 1.10 in six steps. It is constant over 8 x 8 texels and the
        // accent over 4 x 4, so a DXT1 block sees one patch shade and at most one accent. A finer
        // patch or accent would bring in a third colour, which ddsDxt1 does not keep.
        const float patch = 0.85f + 0.05f * static_cast<float>(noise(x / 8, y / 8, 1) % 6);
        const bool lighter = noise(x / 4, y / 4, 2) % 2 == 0;
        // About one texel in five becomes a fleck.
        const bool fleck = noise(x, y, 3) % 5 == 0;
        return shade(fleck ? patch * (lighter ? 1.25f : 0.7f) : patch);
    });
}

// A 128-byte header followed by a single 8-byte block, which covers the whole 4 x 4 picture.
std::vector<uint8_t> tinyDds(uint8_t r, uint8_t g, uint8_t b) {
    std::vector<uint8_t> out(128 + 8, 0);
    uint8_t* h = out.data();
    std::memcpy(h, "DDS ", 4);
    RecordBytes::putU32(h, 4, 124);
    RecordBytes::putU32(h, 8, 0x1007 | 0x80000);  // caps, height, width, pixel format, linear size
    RecordBytes::putU32(h, 12, 4);
    RecordBytes::putU32(h, 16, 4);
    RecordBytes::putU32(h, 20, 8);
    RecordBytes::putU32(h, 76, 32);
    RecordBytes::putU32(h, 80, 4);  // four-cc
    std::memcpy(h + 84, "DXT1", 4);
    RecordBytes::putU32(h, 108, 0x1000);
    // Packs the colour to 5-6-5 by dropping low bits: 0, 160, 0 becomes 40 << 5 = 0x0500. Both end
    // colours of the block get this value and the four index bytes stay zero, so every texel picks
    // the first colour.
    uint16_t c = static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
    RecordBytes::putU16(h, 128, c);
    RecordBytes::putU16(h, 130, c);
    return out;
}

// The files of a block share this base and differ in extension: map 7, block 10003, 10005 gives
// "data/map007/dat/d007x10003z10005".
std::string blockBasePath(int map, int bx, int bz) {
    std::string code = mapCode(map);
    return "data/map" + code + "/dat/d" + code + "x" + std::to_string(bx) + "z" + std::to_string(bz);
}

bool isMapSource(const std::string& source) {
    return sourceKindWord(source) == "@map";
}

// Parses the whole source before it emits anything, so a source that fails leaves out as it was.
// On success the files are added behind whatever out already holds.
bool buildMap(const std::string& source, std::vector<MapFile>& out, std::string* error) {
    SourceLines lines(source);
    int map = -1;
    std::vector<TextureEntrySource> textures;
    std::vector<BlockSource> blocks;
    auto fail = [&](const std::string& why) { return lines.fail(error, why); };
    std::istringstream& words = lines.words();
    std::string word;
    while (lines.next(word)) {
        // Reads numbers to the end of the line. The stream is at its end if the numbers ran out,
        // but not if a word such as "x" stopped the reading, and that tells a good line from a bad
        // one. A line with no numbers also passes, so callers check the count.
        auto floats = [&](std::vector<float>& v) {
            float f;
            while (words >> f) v.push_back(f);
            return words.eof();
        };
        // The number is used when paths are built at the end, so a second @map line would rename
        // the files of blocks already read.
        if (word == "@map") {
            if (!(words >> map) || map < 0 || map > 999) return fail("map number 0 to 999 expected");
            continue;
        }
        if (map < 0) return fail("@map must come first");
        if (word == "texture") {
            TextureEntrySource e;
            int type = 0;
            if (!(words >> e.id >> type >> e.name) || e.id < 0 || e.id >= 2000 || type < 0 || type > 255)
                return fail("texture ID TYPE NAME expected");
            // The list record holds one type byte and 47 bytes of name.
            if (e.name.size() > 47) return fail("texture name longer than 47 bytes");
            e.type = static_cast<uint8_t>(type);
            int rgb[3];
            // The colour is optional. Without three readable numbers the entry keeps its default
            // grey of 128.
            if (words >> rgb[0] >> rgb[1] >> rgb[2]) {
                for (int i = 0; i < 3; ++i) e.rgb[i] = static_cast<uint8_t>(rgb[i]);
                std::string detail;
                if (words >> detail) {
                    if (detail != "speckled") return fail("texture ID TYPE NAME [R G B [speckled]] expected");
                    e.speckled = true;
                }
            }
            textures.push_back(e);
            continue;
        }
        if (word == "block") {
            BlockSource b;
            if (!(words >> b.bx >> b.bz)) return fail("block BX BZ expected");
            // Sets the y component of each normal to 127, the largest signed byte, so that the
            // ground faces up; TedSource itself starts with zero normals.
            for (int i = 0; i < 65 * 65; ++i) b.ted.normals[i * 3 + 1] = 127;
            blocks.push_back(std::move(b));
            continue;
        }
        if (blocks.empty()) return fail("'" + word + "' outside a block");
        // Fetched anew for each line, because adding a block may move the vector's elements and
        // leave an older reference dangling.
        BlockSource& b = blocks.back();
        if (word == "ground") {
            std::string kind;
            std::vector<float> v;
            words >> kind;
            if (!floats(v)) return fail("numbers expected");
            if (kind == "flat" && v.size() == 1) {
                // Overwrites the full grid, so a ground line has to stand before the height and
                // pad lines it should not erase.
                fillGround(b.ted, v[0], 0.0f, 0.0f);
            } else if (kind == "ramp" && v.size() == 3) {
                fillGround(b.ted, v[0], v[1], v[2]);
            } else {
                return fail("ground flat H or ground ramp H0 SX SZ expected");
            }
        } else if (word == "height") {
            int gx = -1, gz = -1;
            float h = 0.0f;
            if (!(words >> gx >> gz >> h) || gx < 0 || gx > 64 || gz < 0 || gz > 64)
                return fail("height GX GZ H expected (0 to 64)");
            // Rows of 65 points along x: point 4, 8 is element 8 * 65 + 4 = 524.
            b.ted.heights[gz * 65 + gx] = h;
        } else if (word == "tile") {
            int index = 0;
            if (!(words >> index) || index < 0 || index > 255) return fail("tile INDEX expected");
            // Resets the texture index of all 256 cells, so cell lines belong after it. Flips set
            // earlier stay.
            b.ted.textures.assign(256, static_cast<uint8_t>(index));
        } else if (word == "cell") {
            int cx = -1, cz = -1, index = 0, flip = 0;
            if (!(words >> cx >> cz >> index) || cx < 0 || cx > 15 || cz < 0 || cz > 15 || index < 0 ||
                index > 255)
                return fail("cell CX CZ INDEX [FLIP] expected");
            // A missing flip leaves the variable at 0.
            words >> flip;
            b.ted.textures[cz * 16 + cx] = static_cast<uint8_t>(index);
            b.ted.flips[cz * 16 + cx] = static_cast<uint8_t>(flip);
        } else if (word == "textures") {
            // Ids add up over several textures lines, and the place in the combined list is what
            // tile and cell indices refer to, counted from 1.
            int id;
            while (words >> id) b.textureIds.push_back(id);
        } else if (word == "extra" || word == "up") {
            std::vector<float> v;
            // With nine numbers the tenth, the fixed height, stays at the 0 of TriangleSource.
            if (!floats(v) || (v.size() != 9 && v.size() != 10)) return fail("nine coordinates expected");
            TriangleSource t;
            for (size_t i = 0; i < v.size(); ++i) t.v[i] = v[i];
            (word == "extra" ? b.extra : b.up).push_back(t);
        } else if (word == "solid") {
            std::vector<float> v;
            // Six numbers are three corners, the fewest that enclose an area. An odd count would
            // leave an x without its z.
            if (!floats(v) || v.size() < 6 || v.size() % 2 != 0) return fail("solid X Z pairs expected");
            std::vector<Point2> corners;
            for (size_t i = 0; i < v.size(); i += 2) corners.push_back(Point2{v[i], v[i + 1]});
            b.solid.push_back(corners);
        } else if (word == "building") {
            int id;
            while (words >> id) b.buildingTextureIds.push_back(id);
        } else if (word == "object") {
            std::string shape;
            int fileKind = 0, index = 0;
            std::vector<float> v;
            // The shape is read first but the count of numbers is judged per shape below, so a box
            // with four numbers ends in the usage message.
            if (!(words >> shape >> fileKind >> index) || fileKind < 0 || fileKind > 255 || !floats(v))
                return fail("object SHAPE FK IDX numbers expected");
            if (shape == "box" && v.size() == 6) {
                b.objects.push_back(
                    massBox(static_cast<uint8_t>(fileKind), index, v[0], v[1], v[2], v[3], v[4], v[5]));
            } else if (shape == "tree" && v.size() == 4) {
                b.objects.push_back(massTree(static_cast<uint8_t>(fileKind), index, v[0], v[1], v[2], v[3]));
            } else if (shape == "grass" && v.size() == 4) {
                b.objects.push_back(massGrass(static_cast<uint8_t>(fileKind), index, v[0], v[1], v[2], v[3]));
            } else {
                return fail(
                    "object box FK IDX X Y Z SX SY SZ, tree FK IDX X Y Z H or grass FK IDX X Y Z S expected");
            }
        } else if (word == "fx") {
            int layer = 0, id;
            if (!(words >> layer) || layer < 1 || layer > 7) return fail("fx N (1 to 7) expected");
            while (words >> id) b.fxTextureIds[layer - 1].push_back(id);
        } else if (word == "fxquad") {
            int layer = 0, index = 0, rendertype = 0;
            std::vector<float> v;
            if (!(words >> layer >> index >> rendertype) || layer < 1 || layer > 7 || !floats(v) ||
                (v.size() != 5 && v.size() != 8))
                return fail("fxquad N IDX RT X Y Z SX SZ [SCROLL SWINGLIMIT FADE] expected");
            FxMeshSource m = fxQuad(index, v[0], v[1], v[2], v[3], v[4]);
            m.rendertype = rendertype;
            // The three values are cut to whole numbers. encodeFxLayer writes scroll for layers 1
            // to 5, swing limit for 3 to 7 and fade for layer 5; elsewhere they have no effect.
            if (v.size() == 8) {
                m.scrollspeed = static_cast<int32_t>(v[5]);
                m.swinglimit = static_cast<int32_t>(v[6]);
                m.fadespeed = static_cast<int32_t>(v[7]);
            }
            b.fxMeshes[layer - 1].push_back(m);
        } else if (word == "pad") {
            // Grid points whose world x and z lie within the rectangle, all at one height.
            float x0, z0, x1, z1, h;
            if (!(words >> x0 >> z0 >> x1 >> z1 >> h)) return fail("pad X0 Z0 X1 Z1 H expected");
            // World position of the block's corner: block 10003 starts at 3 * 1024 = 3072.
            const float ox = static_cast<float>(b.bx - 10000) * 1024.0f,
                        oz = static_cast<float>(b.bz - 10000) * 1024.0f;
            for (int gz = 0; gz < 65; ++gz)
                for (int gx = 0; gx < 65; ++gx) {
                    const float x = ox + 16.0f * static_cast<float>(gx),
                                z = oz + 16.0f * static_cast<float>(gz);
                    // The edges of the rectangle count as inside. Just the current block changes,
                    // yet its points at gx = 64 lie at the same world x as gx = 0 of the next
                    // block, so a pad across the border has to be repeated there to keep both
                    // sides level.
                    if (x >= x0 && x <= x1 && z >= z0 && z <= z1) b.ted.heights[gz * 65 + gx] = h;
                }
        } else if (word == "areas") {
            int music = 0, loop1 = 0, loop2 = 0, amb1 = 0, amb2 = 0, amb3 = 0;
            if (!(words >> music >> loop1 >> loop2 >> amb1 >> amb2 >> amb3) || music < 0 || music > 255 ||
                loop1 < 0 || loop1 > 255 || loop2 < 0 || loop2 > 255 || amb1 < 0 || amb1 > 255 || amb2 < 0 ||
                amb2 > 255 || amb3 < 0 || amb3 > 255)
                return fail("areas MUSIC LOOP1 LOOP2 AMB1 AMB2 AMB3 expected (0 to 255)");
            // 64 x 64 cells of 8 bytes, 32768 in all, with the same values in each cell. The first
            // two bytes of a cell stay 0 and the six values follow at offset 2. A non-empty array
            // is also the sign to write the .mud file.
            b.soundAreas.assign(64 * 64 * 8, 0);
            for (size_t c = 0; c < 64 * 64; ++c) {
                const uint8_t cell[6] = {static_cast<uint8_t>(music), static_cast<uint8_t>(loop1),
                                         static_cast<uint8_t>(loop2), static_cast<uint8_t>(amb1),
                                         static_cast<uint8_t>(amb2),  static_cast<uint8_t>(amb3)};
                std::copy(cell, cell + 6, b.soundAreas.begin() + static_cast<std::ptrdiff_t>(c * 8 + 2));
            }
        } else if (word == "script") {
            std::string rest;
            std::getline(words, rest);
            b.scriptLines.push_back(rest);
        } else {
            return fail("unknown word '" + word + "'");
        }
    }
    if (map < 0) return fail("no @map line");

    // Input is complete and accepted from here on; the rest turns it into files.
    std::string code = mapCode(map);
    if (!textures.empty()) {
        // The list and its pictures go under map000 whatever the map number, so two map sources
        // with texture lines produce the same list path.
        out.push_back({"data/map000/texture/bgtexture.lst", encodeTextureList(textures)});
        for (const auto& t : textures) {
            // Type 0 marks an empty entry, which keeps its place in the list but gets no picture.
            if (t.type != 0)
                out.push_back({"data/map000/texture/" + t.name + ".dds",
                               t.speckled ? speckledDds(t.rgb[0], t.rgb[1], t.rgb[2])
                                          : tinyDds(t.rgb[0], t.rgb[1], t.rgb[2])});
        }
    }
    std::vector<int32_t> keys;
    for (const BlockSource& b : blocks) {
        // Joins both numbers in decimal: 10003 and 10005 give 1000310005. The result must fit a
        // signed 32-bit integer, which holds for bx up to 21474 with bz up to 83647, and bz needs
        // to stay below 100000 for keys to be distinct.
        keys.push_back(b.bx * 100000 + b.bz);
        std::string base = blockBasePath(map, b.bx, b.bz);
        // The script text grows along with the files. Each section takes its DATAFILE from the
        // same base as the file pushed beside it, so the two names agree.
        std::string script = "TERRAIN {\n  DATAFILE " + base + ".ted\n";
        if (!b.textureIds.empty()) {
            script += "  TEXTURES {";
            // Written as pairs of index and id, counted from 1: "textures 12 40" gives "1 12 2
            // 40", and tile 1 then means texture 12.
            for (size_t i = 0; i < b.textureIds.size(); ++i)
                script += " " + std::to_string(i + 1) + " " + std::to_string(b.textureIds[i]);
            script += " }\n";
        }
        script += "}\n";
        out.push_back({base + ".ted", encodeTed(b.ted)});
        // The sound areas get a file but no script section.
        if (!b.soundAreas.empty()) out.push_back({base + ".mud", b.soundAreas});
        if (!b.extra.empty()) {
            script += "EXTRA_TERRAIN {\n  DATAFILE " + base + ".ext\n}\n";
            out.push_back({base + ".ext", encodeTriangles(b.extra)});
        }
        if (!b.up.empty()) {
            script += "UP_TERRAIN {\n  DATAFILE " + base + ".upt\n}\n";
            out.push_back({base + ".upt", encodeTriangles(b.up)});
        }
        if (!b.solid.empty()) {
            script += "SOLID {\n  DATAFILE " + base + ".sld\n}\n";
            out.push_back({base + ".sld", encodeSolid(b.solid)});
        }
        // Texture ids alone are enough for a section; the .bld file then holds just a zero object
        // count.
        if (!b.objects.empty() || !b.buildingTextureIds.empty()) {
            script += "BUILDING {\n  DATAFILE " + base + ".bld\n";
            if (!b.buildingTextureIds.empty()) {
                script += "  TEXTURES {";
                for (size_t i = 0; i < b.buildingTextureIds.size(); ++i)
                    script += " " + std::to_string(i + 1) + " " + std::to_string(b.buildingTextureIds[i]);
                script += " }\n";
            }
            script += "}\n";
            out.push_back({base + ".bld", encodeBuilding(b.objects)});
        }
        // The arrays count layers from 0, while the file name, the section name and encodeFxLayer
        // count from 1: element 2 becomes ".fx3".
        for (int n = 0; n < 7; ++n) {
            if (b.fxMeshes[n].empty() && b.fxTextureIds[n].empty()) continue;
            std::string file = base + ".fx" + std::to_string(n + 1);
            script += "FX" + std::to_string(n + 1) + " {\n  DATAFILE " + file + "\n";
            if (!b.fxTextureIds[n].empty()) {
                script += "  TEXTURES {";
                for (size_t i = 0; i < b.fxTextureIds[n].size(); ++i)
                    script += " " + std::to_string(i + 1) + " " + std::to_string(b.fxTextureIds[n][i]);
                script += " }\n";
            }
            script += "}\n";
            out.push_back({file, encodeFxLayer(n + 1, b.fxMeshes[n])});
        }
        for (const std::string& s : b.scriptLines) script += s + "\n";
        // Pushed last for the block, since the text is complete only after the sections and the
        // raw script lines.
        out.push_back({base + ".map", std::vector<uint8_t>(script.begin(), script.end())});
    }
    // Lists the blocks in source order. A source without blocks still gets this file, with a count
    // of 0.
    out.push_back({"data/map" + code + "/dat/d" + code + ".lst", encodeBlockList(keys)});
    return true;
}

}  // namespace MkData
