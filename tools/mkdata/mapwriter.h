#pragma once
// Builds a map's ground files from readable text: the block list, every block's script, tile file,
// triangle files and SOLID file, and the terrain texture list with a tiny texture per entry. The
// output is plain files to pack with the vfs tool.
//
//   @map 7                          # map number (0 to 999)
//   texture 1 1 grass 0 160 0       # texture-list entry: id, type (0 = none), name, optional colour
//                                   # and, after it, "speckled" for a ground with detail
//   block 10003 10005               # a block; the lines below belong to it
//   ground flat 10                  # or: ground ramp H0 SX SZ (height H0 + SX dx + SZ dz from the origin)
//   height 4 8 25.5                 # one grid point (gx, gz) of the 65 x 65 height map
//   tile 1                          # every cell's TEXTURES index; "cell CX CZ INDEX [FLIP]" for one
//   textures 12 40                  # the TERRAIN TEXTURES ids, in index order
//   extra AX AY AZ BX BY BZ CX CY CZ [FIXED]    # an EXTRA_TERRAIN triangle (world coordinates)
//   up AX AY AZ BX BY BZ CX CY CZ [FIXED]       # an UP_TERRAIN triangle
//   solid X Z X Z X Z ...           # one SOLID region, corners clockwise (x right, z up)
//   pad X0 Z0 X1 Z1 H               # every grid point within the world rectangle at height H
//   areas M L1 L2 A1 A2 A3          # the block's sound areas (.mud): music, loops, ambients
//   script WORDS...                 # a raw line added to the end of the block script
//   building 12 40                  # the BUILDING TEXTURES ids, in index order
//   object box FK IDX X Y Z SX SY SZ  # a BUILDING box (8 vertices): file kind, TEXTURES index,
//                                     # minimum corner, size
//   object tree FK IDX X Y Z H      # a 9-vertex tree: rows of three at Y + H, Y + H / 2 and Y
//   object grass FK IDX X Y Z S     # a 4-vertex patch S wide
//   fx N 12 40                      # overlay layer N's (1 to 7) TEXTURES ids, in index order
//   fxquad N IDX RT X Y Z SX SZ [SCROLL SWINGLIMIT FADE]  # a flat overlay quad of layer N: TEXTURES
//                                     # index, render type, minimum corner, size, animation values
//
// Every block gets a TERRAIN section and a tile file, indoor maps too.
#include <cstdint>
#include <string>
#include <vector>

#include "imbrel/world/geometry2d.h"

namespace MkData {

struct MapFile {
    std::string path;
    std::vector<uint8_t> bytes;
};

struct TedSource {
    std::vector<float> heights = std::vector<float>(65 * 65, 0.0f);  // (gx, gz) at gz * 65 + gx
    std::vector<int8_t> normals = std::vector<int8_t>(65 * 65 * 3, 0);
    std::vector<uint8_t> textures = std::vector<uint8_t>(256, 1);  // (cx, cz) at cz * 16 + cx
    std::vector<uint8_t> flips = std::vector<uint8_t>(256, 0);
    std::vector<uint8_t> diffuse = std::vector<uint8_t>(65 * 65 * 4, 255);
};

struct TriangleSource {
    float v[10] = {};  // A, B, C (x, y, z each), fixed height
};

// One BUILDING object: 8 floats per vertex (position, normal, u, v), indices over its vertices.
struct MassObjectSource {
    uint8_t fileKind = 0;
    int32_t textureIndex = 1;
    std::vector<float> vertices;
    std::vector<uint16_t> indices;
};

struct FxVertexSource {
    float position[3] = {0.0f, 0.0f, 0.0f};
    float normal[3] = {0.0f, 1.0f, 0.0f};
    uint32_t diffuse = 0xffffffffu;  // written as blue, green, red, alpha bytes
    float uv[2] = {0.0f, 0.0f};
    float uv2[2] = {0.0f, 0.0f};
};

// One overlay mesh; each layer writes only the fields its header and vertex format hold.
struct FxMeshSource {
    int32_t texture = 1;
    int32_t rendertype = 0;
    int32_t scrollspeed = 0;
    float swingdirection[3] = {0.0f, 0.0f, 0.0f};
    int32_t swingspeed = 0;
    int32_t swinglimit = 0;
    int32_t swingtype = 0;
    int32_t fadespeed = 0;
    std::vector<FxVertexSource> vertices;
    std::vector<uint16_t> indices;
};

struct TextureEntrySource {
    int id = 0;
    uint8_t type = 1;
    std::string name;
    uint8_t rgb[3] = {128, 128, 128};
    bool speckled = false;  // a 64 x 64 texture of flecks and patches instead of the tiny one
};

// The files as the client reads them.
std::vector<uint8_t> encodeTed(const TedSource& ted);
std::vector<uint8_t> encodeTriangles(const std::vector<TriangleSource>& triangles);
std::vector<uint8_t> encodeBuilding(const std::vector<MassObjectSource>& objects);
MassObjectSource massBox(uint8_t fileKind, int textureIndex, float x, float y, float z, float sx, float sy,
                         float sz);
// An overlay layer file of layer 1 to 7 (empty for another number).
std::vector<uint8_t> encodeFxLayer(int layer, const std::vector<FxMeshSource>& meshes);
// A flat quad (4 vertices, 2 triangles) from (x, y, z) spanning sx by sz, uv 0..1 on both sets.
FxMeshSource fxQuad(int textureIndex, float x, float y, float z, float sx, float sz);
MassObjectSource massTree(uint8_t fileKind, int textureIndex, float x, float y, float z, float height);
MassObjectSource massGrass(uint8_t fileKind, int textureIndex, float x, float y, float z, float size);
// Each region's corners clockwise; bounds and edges are computed as the client expects them.
std::vector<uint8_t> encodeSolid(const std::vector<std::vector<Point2>>& regions);
std::vector<uint8_t> encodeBlockList(const std::vector<int32_t>& keys);
// Entries by id; the list's count is the highest id + 1, gaps are type 0.
std::vector<uint8_t> encodeTextureList(const std::vector<TextureEntrySource>& entries);
// A 64 x 64 DXT1 texture of the colour in lighter and darker patches and flecks.
std::vector<uint8_t> speckledDds(uint8_t r, uint8_t g, uint8_t b);
// A 4 x 4 DXT1 texture of one colour.
std::vector<uint8_t> tinyDds(uint8_t r, uint8_t g, uint8_t b);

// "data/map%03d/dat/d%03dx%dz%d" (the block's base path, without extension).
std::string blockBasePath(int map, int bx, int bz);

// Builds every file of a map source. False with `error` naming the line on bad input.
bool buildMap(const std::string& source, std::vector<MapFile>& out, std::string* error);
// True when the source starts a map ("@map" line).
bool isMapSource(const std::string& source);

}  // namespace MkData
