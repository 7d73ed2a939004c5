#pragma once
// The effect data files as bytes: the texture and template lists, the mesh list and mesh files, the
// templates, the special-move table and the emitter file. The readers take whole file contents, log
// what they refuse or cut (debug trace, error.log for the emitter file) and never read past the bytes
// given; the effect manager resolves names to textures and meshes afterwards. The mkdata writers
// produce these same structures, so data built by the tools reads back field for field.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "imbrel/effect/effectlink.h"
#include "vantrel/render/vparticle.h"
#include "vantrel/scene/vmath.h"

namespace EffectFiles {

constexpr size_t LIST_NAME_BYTES = 30;
constexpr size_t TEXTURE_NAME_BYTES = 64;
constexpr size_t EMITTER_HEADER_BYTES = 28;
constexpr uint32_t FIRST_EMITTER_ID = 10000;
// Meshes address their vertices with 16-bit indices.
constexpr uint32_t MAX_MESH_VERTICES = 65536;

inline const char* const TEXTURE_FOLDER = "data/effect/texture/";
inline const char* const MESH_FOLDER = "data/effect/xobj/";
inline const char* const TEMPLATE_FOLDER = "data/effect/xeff/";
inline const char* const BMPLIST_PATH = "data/effect/bmplist.lst";
inline const char* const XOBJ_LIST_PATH = "data/effect/xobj.lst";
inline const char* const XEFFECT_LIST_PATH = "data/effect/xeffect.lst";
inline const char* const SKILL_EFFECT_PATH = "data/effect/totalmugong.txt";
inline const char* const EMITTER_FILE_PATH = "data/effect/particle/particleEmitter.eff";

// The degree-to-radian factors the templates use, applied in this order.
constexpr float DEGREE_PI = 3.1415927f;
constexpr float DEGREE_INVERSE_180 = 0.0055555557f;

// A fixed-width name field up to its first NUL, or the whole field when it has none.
std::string fieldName(const uint8_t* field, size_t width);

// bmplist.lst and xeffect.lst: a 32-bit count, then names of 30 bytes. Nullopt when the count is
// missing; a count beyond the names present reads those present, a negative one none (logged).
std::optional<std::vector<std::string>> parseNameList(const uint8_t* bytes, size_t size, const char* path);

struct MeshListEntry {
    int32_t id = 0;
    std::string name;
};
struct MeshList {
    int32_t slotCount = 0;               // 0 when the count was 0 or negative: no mesh loads
    std::vector<MeshListEntry> entries;  // ids checked against the slots
};
std::optional<MeshList> parseMeshList(const uint8_t* bytes, size_t size, const char* path);

// Position, colour (bytes blue, green, red, alpha) and one texture coordinate: the layout of the
// mesh data and of every effect vertex buffer.
struct EffectVertex {
    float x = 0, y = 0, z = 0;
    uint32_t color = 0xFF000000u;
    float u = 0, v = 0;
};
static_assert(sizeof(EffectVertex) == 24);

struct MeshData {
    std::vector<uint16_t> indices;
    std::vector<EffectVertex> vertices;  // v already turned (1 - file v)
};
// A mesh text file (tab and line separated). Nullopt when the counts run past the numbers, T or V is
// 0, V is above 65,536 or an index lies outside the vertices.
std::optional<MeshData> parseMesh(const uint8_t* bytes, size_t size, const char* path);

struct EffectKey {
    uint32_t tag = 0;
    Vantrel::Vec3 position;
    Vantrel::Vec3 scale{1, 1, 1};
    Vantrel::Quaternion rotation;
};

struct EffectLayerData {
    uint32_t type = 0;
    uint32_t objectId = 0;
    bool travels = false;
    uint32_t scrollFlags = 0;
    uint32_t blend = 0;
    std::vector<std::string> texturePaths;  // "data/effect/texture/" + name + ".tga"
    std::vector<float> alphaKeys;           // opacity: 1 - the file value
    std::vector<Vantrel::Vec3> colorKeys;   // red, green, blue
    uint32_t frameTime = 0;
    uint32_t startTime = 0;
    uint32_t endTime = 0;
    std::vector<EffectKey> keys;
};

struct EffectTemplateData {
    uint32_t id = 0;
    uint32_t layerCount = 0;
    uint32_t duration = 0;
    std::vector<EffectLayerData> layers;
};

// Euler angles in degrees to the rotation the keys hold.
Vantrel::Quaternion eulerDegrees(float x, float y, float z);

// One template file. Nullopt (logged) when its counts run past its bytes or it cannot play: no
// layers, a layer without textures, frame time 0, unequal colour counts, an end past 32 bits.
std::optional<EffectTemplateData> parseTemplate(const uint8_t* bytes, size_t size, const char* path);

// totalmugong.txt into the table by species id; the first line of a species stays.
void parseSkillEffects(const uint8_t* bytes, size_t size, const char* path,
                       std::map<int32_t, SkillEffectEntry>& out);
// The species id base of a table line's kind, or -1 when kind + 1 (as a byte) names no base.
int32_t skillSpeciesBase(int32_t kind);
// The species id of a text list's line (numbered from 1) from its kind and index; false, the line
// logged as skipped, when the kind names no base.
bool listSpeciesId(int32_t kind, int32_t index, const char* path, int32_t line, int32_t& speciesId);

struct EmitterRecordData {
    uint32_t id = 0;
    int32_t particleCount = 0;
    float maxSize = 0;
    float minSize = 0;
    int32_t blendOne = 0;
    std::vector<Vantrel::ParticleDescription> sprites;
    std::string textureName;  // a full archive path
};
// The emitter file; records before a zero or negative sprite count or a cut record are kept (the
// rest is logged to error.log and dropped). The first record of an id stays.
std::vector<EmitterRecordData> parseEmitterFile(const uint8_t* bytes, size_t size, const char* path);
// One record of the emitter file as parseEmitterFile reads it back, appended to `out`: the count is
// the sprites' own, the two words the loader fills in are 0, the name is cut to 63 bytes and
// NUL-padded to 64.
void appendEmitterRecord(const EmitterRecordData& record, std::vector<uint8_t>& out);
// A sprite from its text line's twenty numbers, in the line's order: the twelve whole ones (delay,
// wait, play, size, the start colour, the colour change) and the eight fractions (the start offset,
// the size change, the velocity, the velocity factor), each cut to its field's width.
Vantrel::ParticleDescription spriteFromNumbers(const int32_t (&whole)[12], const float (&fraction)[8]);

// Float key to byte, clamped: values outside 0-1 give 0 or 255 and NaN gives 0.
uint8_t keyByte(float unit);

}  // namespace EffectFiles
