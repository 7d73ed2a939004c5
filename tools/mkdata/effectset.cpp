/*
 * Turns an "@effects" text source into effect files: texture, mesh and template lists with the
 * meshes and templates they name, skill effects, emitters with their editor scripts, joint and
 * trail lists and one list per map. buildEffectSet reads the source line by line into one
 * container per kind, checks what can be judged once all lines are read, and then passes the
 * containers to the write functions, which return the bytes of one file each. The mesh and layer
 * last opened are kept as state between lines, so the order of the source lines matters. Nothing
 * is added to the output before the last check has passed, so a failed build leaves it as it was.
 */
#include "tools/mkdata/effectset.h"
#include "tools/mkdata/sourcekind.h"
#include "tools/mkdata/sourcelines.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <sstream>

#include "imbrel/tools/toolparticlefile.h"
#include "platform/pcodepage.h"

namespace MkData {

namespace {

// Appends fields to a growing byte vector with no padding between them. Integers are split by
// shifts, lowest byte first, so the result doesn't depend on the byte order of the machine that
// runs the tool.
class EffectByteWriter {
public:
    // The value 0x01020304 is stored as the bytes 04 03 02 01.
    void u32(uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void i32(int32_t v) { u32(static_cast<uint32_t>(v)); }
    void u16(uint16_t v) {
        bytes.push_back(static_cast<uint8_t>(v));
        bytes.push_back(static_cast<uint8_t>(v >> 8));
    }
    // Copies the float's bit pattern into an integer instead of converting its value, so 1.0 goes
    // out as 0x3F800000 and not as 1.
    void f32(float f) {
        uint32_t u = 0;
        std::memcpy(&u, &f, 4);
        u32(u);
    }
    void vec3(const Vantrel::Vec3& v) {
        f32(v.x);
        f32(v.y);
        f32(v.z);
    }
    // NUL-padded; longer names are cut to the field (the sources are checked before).
    void name(const std::string& s, size_t width) {
        // A name as long as the field or longer gets no terminating NUL here, which is why
        // buildEffectSet accepts names shorter than the field and nothing else.
        for (size_t i = 0; i < width; ++i) bytes.push_back(i < s.size() ? static_cast<uint8_t>(s[i]) : 0);
    }
    std::vector<uint8_t> bytes;
};

// The text goes out with no terminator and no length in front; the files built with it carry their
// own counts as text.
std::vector<uint8_t> effectTextBytes(const std::string& s) {
    return std::vector<uint8_t>(s.begin(), s.end());
}

// Nine significant digits are enough for a 32-bit float to be read back as the same value. The
// default format also drops trailing zeros, so 1.0 becomes "1" and 0.5 stays "0.5".
std::string effectNumber(float f) {
    std::ostringstream out;
    out.precision(9);
    out << f;
    return out.str();
}

}  // namespace

// The count comes first, then one field of fixed width per name, so a name's place in the vector
// decides its place in the file. The caller's order must therefore be kept.
std::vector<uint8_t> writeEffectNameList(const std::vector<std::string>& names) {
    EffectByteWriter w;
    w.u32(static_cast<uint32_t>(names.size()));
    for (const std::string& n : names) w.name(n, EffectFiles::LIST_NAME_BYTES);
    return w.bytes;
}

// The leading number is the slot count alone; the number of entries isn't written beside it.
// buildEffectSet passes the entry count as the slot count, which fits because it requires ids to
// run from 0 without gaps.
std::vector<uint8_t> writeMeshList(int32_t slotCount,
                                   const std::vector<EffectFiles::MeshListEntry>& entries) {
    EffectByteWriter w;
    w.i32(slotCount);
    for (const EffectFiles::MeshListEntry& e : entries) {
        w.i32(e.id);
        w.name(e.name, EffectFiles::LIST_NAME_BYTES);
    }
    return w.bytes;
}

// Writes text: a line "0", the triangle count, the triangles, the vertex count and the vertices.
// The v coordinate is flipped on the way out just as the parser flips it on the way in, so a
// source value of 0.25 is held as 0.75 and written as 0.25 again. Changing one of the two flips
// without the other would turn textures upside down.
std::vector<uint8_t> writeMeshFile(const EffectFiles::MeshData& mesh) {
    std::string s = "0\n" + std::to_string(mesh.indices.size() / 3) + "\n";
    // The bound agrees with the rounded-down count above: 7 indices give a count of 2 and two
    // triangles, and the seventh index is left out.
    for (size_t i = 0; i + 2 < mesh.indices.size(); i += 3)
        s += std::to_string(mesh.indices[i]) + "\t" + std::to_string(mesh.indices[i + 1]) + "\t" +
             std::to_string(mesh.indices[i + 2]) + "\n";
    s += std::to_string(mesh.vertices.size()) + "\n";
    for (const EffectFiles::EffectVertex& v : mesh.vertices)
        s += effectNumber(v.x) + "\t" + effectNumber(v.y) + "\t" + effectNumber(v.z) + "\t0\t0\t0\t" +
             effectNumber(v.u) + "\t" + effectNumber(1.0f - v.v) + "\n";
    return effectTextBytes(s);
}

// A square of side 1 around the origin in the z = 0 plane. In memory v runs downwards, so the top
// corners have v 0 and the bottom ones v 1.
EffectFiles::MeshData unitQuadMesh() {
    EffectFiles::MeshData m;
    // Right-bottom, left-bottom, right-top, left-top: the order the camera-facing pose writes.
    const float corners[4][4] = {
        {0.5f, -0.5f, 1, 1}, {-0.5f, -0.5f, 0, 1}, {0.5f, 0.5f, 1, 0}, {-0.5f, 0.5f, 0, 0}};
    for (const auto& c : corners) {
        EffectFiles::EffectVertex v;
        v.x = c[0];
        v.y = c[1];
        v.u = c[2];
        v.v = c[3];
        m.vertices.push_back(v);
    }
    // The two triangles share the edge between corners 1 and 2 and run in the same direction, so
    // both face the same way. Reordering the corners would need new indices here as well.
    m.indices = {0, 1, 2, 2, 1, 3};
    return m;
}

// Writes the id and the layer count, then the layers one after another with their lists preceded
// by counts. The name isn't stored inside: buildEffectSet puts it in the template list and in the
// file's path.
std::vector<uint8_t> writeEffectTemplate(const EffectTemplateSource& source) {
    EffectByteWriter w;
    w.u32(source.id);
    w.u32(static_cast<uint32_t>(source.layers.size()));
    for (const EffectLayerSource& l : source.layers) {
        w.u32(l.type);
        w.u32(l.objectId);
        w.u32(l.travels);
        w.u32(l.scrollFlags);
        w.u32(l.blend);
        w.u32(static_cast<uint32_t>(l.frames.size()));
        for (const std::string& f : l.frames) w.name(f, EffectFiles::TEXTURE_NAME_BYTES);
        w.u32(static_cast<uint32_t>(l.alpha.size()));
        for (float a : l.alpha) w.f32(a);
        // Colours are stored by channel, with the count repeated before each: the two colours (1,
        // 2, 3) and (4, 5, 6) become 2, 1, 4, then 2, 2, 5, then 2, 3, 6.
        for (int c = 0; c < 3; ++c) {
            w.u32(static_cast<uint32_t>(l.colors.size()));
            for (const Vantrel::Vec3& k : l.colors) w.f32(c == 0 ? k.x : c == 1 ? k.y : k.z);
        }
        // The flag tells a reader which of two layouts follows. It takes a single byte, so the
        // fields after it are no longer aligned to 4 bytes from the start of the file.
        const bool keyed = l.keys.size() > 1;
        w.bytes.push_back(keyed ? 1 : 0);
        w.u32(l.frameTime);
        w.u32(l.startTime);
        if (!keyed) {
            // A layer without a key line gets the default key, so the fixed layout is complete
            // even then.
            const EffectKeySource key = l.keys.empty() ? EffectKeySource{} : l.keys[0];
            w.vec3(key.position);
            w.vec3(key.scale);
            // In the unkeyed layout the Euler angles are present for type 2 alone; writing them
            // for another type would shift everything behind them by 12 bytes.
            if (l.type == 2) w.vec3(key.euler);
        } else {
            // No key count is written here, so the number of keys has to equal the frame count
            // written earlier. buildEffectSet refuses templates that break this. Unlike the
            // unkeyed layout, each key starts with a zero word and carries its Euler angles
            // whatever the layer's type.
            for (const EffectKeySource& key : l.keys) {
                w.u32(0);
                w.vec3(key.position);
                w.vec3(key.scale);
                w.vec3(key.euler);
            }
        }
    }
    return w.bytes;
}

// A line with the count, then one line of four tab-separated numbers per entry, in the order
// given.
std::vector<uint8_t> writeSkillEffects(const std::vector<SkillEffectLine>& lines) {
    std::string s = std::to_string(lines.size()) + "\n";
    for (const SkillEffectLine& l : lines)
        s += std::to_string(l.kind) + "\t" + std::to_string(l.index) + "\t" + std::to_string(l.motionId) +
             "\t" + std::to_string(l.commandArgument) + "\n";
    return effectTextBytes(s);
}

// The header line takes the sprite count from the list itself, so it can't disagree with the
// sprite lines that follow.
std::vector<uint8_t> particleScript(const EffectFiles::EmitterRecordData& r) {
    std::string text =
        ToolParticleFile::headerLine(r.sprites.size(), r.maxSize, r.minSize, r.blendOne, r.textureName);
    for (const Vantrel::ParticleDescription& d : r.sprites) text += ToolParticleFile::spriteLine(d);
    return {text.begin(), text.end()};
}

// The records are joined end to end with no count in front, and an empty list gives an empty file.
std::vector<uint8_t> writeEmitterFile(const std::vector<EffectFiles::EmitterRecordData>& records) {
    std::vector<uint8_t> bytes;
    for (const EffectFiles::EmitterRecordData& r : records) EffectFiles::appendEmitterRecord(r, bytes);
    return bytes;
}

// The count line comes first, and the follow flag is written as 1 or 0 whatever nonzero number the
// source used for it.
std::vector<uint8_t> writeMobJointList(const std::vector<MobJointSource>& lines) {
    std::string s = std::to_string(lines.size()) + "\n";
    for (const MobJointSource& m : lines)
        s += std::to_string(m.kind) + "\t" + std::to_string(m.index) + "\t" +
             std::to_string(m.line.templateId) + "\t" + std::to_string(m.line.jointIndex) + "\t" +
             effectNumber(m.line.scale) + "\t" + (m.line.followRotation ? "1" : "0") + "\n";
    return effectTextBytes(s);
}

// Differs from the mob list in its leading columns: item, template and hand stand where that one
// has kind, index and template.
std::vector<uint8_t> writeItemJointList(const std::vector<EffectLists::ItemJointLine>& lines) {
    std::string s = std::to_string(lines.size()) + "\n";
    for (const EffectLists::ItemJointLine& l : lines)
        s += std::to_string(l.itemId) + "\t" + std::to_string(l.templateId) + "\t" + std::to_string(l.hand) +
             "\t" + std::to_string(l.jointIndex) + "\t" + effectNumber(l.scale) + "\t" +
             (l.followRotation ? "1" : "0") + "\n";
    return effectTextBytes(s);
}

// Serves both item and mob trails. The texture name is the last column because it may be empty;
// such a line ends in a tab and the columns before it keep their places.
std::vector<uint8_t> writeTrailList(const std::vector<EffectLists::TrailLine>& lines) {
    std::string s = std::to_string(lines.size()) + "\n";
    for (const EffectLists::TrailLine& l : lines)
        s += std::to_string(l.key) + "\t" + std::to_string(l.segments) + "\t" + effectNumber(l.tipOffset.x) +
             "\t" + effectNumber(l.tipOffset.y) + "\t" + effectNumber(l.tipOffset.z) + "\t" +
             std::to_string(l.hand) + "\t" + std::to_string(l.colorOp) + "\t" + l.textureName + "\n";
    return effectTextBytes(s);
}

// Holds the entries of one map; the map's code appears in the file's path and not in the text.
std::vector<uint8_t> writeMapEffectList(const std::vector<EffectLists::MapEffectLine>& lines) {
    std::string s = std::to_string(lines.size()) + "\n";
    for (const EffectLists::MapEffectLine& l : lines)
        s += std::to_string(l.templateId) + "\t" + effectNumber(l.position.x) + "\t" +
             effectNumber(l.position.y) + "\t" + effectNumber(l.position.z) + "\t" + effectNumber(l.scale) +
             "\t" + effectNumber(l.startHour) + "\t" + effectNumber(l.durationHours) + "\n";
    return effectTextBytes(s);
}

bool isEffectSource(const std::string& source) {
    return sourceKindWord(source) == "@effects";
}

// Returns true with the files appended to out, whose earlier content stays. Bad input stops at the
// first problem found.
bool buildEffectSet(const std::string& source, std::vector<MapFile>& out, std::string* error) {
    SourceLines lines(source);
    auto fail = [&](const std::string& why) { return lines.fail(error, why); };
    std::vector<std::string> textures;
    // Kept in a map for two reasons: its elements don't move when others are added, so the mesh
    // pointer below stays valid, and it is walked in rising id order, which the gap check and the
    // mesh list rely on.
    std::map<int32_t, std::pair<std::string, EffectFiles::MeshData>> meshes;
    std::vector<std::pair<std::string, EffectTemplateSource>> templates;
    std::vector<SkillEffectLine> skills;
    std::vector<EffectFiles::EmitterRecordData> emitters;
    std::map<uint32_t, std::string> emitterComments;
    std::vector<MobJointSource> mobJoints;
    std::vector<EffectLists::ItemJointLine> itemJoints;
    std::vector<EffectLists::TrailLine> itemTrails, mobTrails;
    std::map<std::string, std::vector<EffectLists::MapEffectLine>> mapEffects;
    // Null while no mesh is open; a quad, template or emitter line closes the open one.
    EffectFiles::MeshData* mesh = nullptr;  // the mesh that vertex and tri lines extend
    // Points into a template's vector of layers, so it must be set again whenever a layer is
    // added. A mesh, quad, template or emitter line clears it.
    EffectLayerSource* layer = nullptr;     // the layer that frames, alpha, color and key lines fill
    // The strict comparison leaves room for at least one NUL in the fixed-width field.
    auto listName = [&](const std::string& n, size_t width) { return !n.empty() && n.size() < width; };
    std::istringstream& words = lines.words();
    std::string word;
    while (lines.next(word)) {
        if (word == "@effects") continue;
        if (word == "texture") {
            std::string n;
            // One line may hold several names, and further texture lines extend the same list.
            while (words >> n) {
                if (!listName(n, EffectFiles::LIST_NAME_BYTES)) return fail("texture names take 1-29 bytes");
                textures.push_back(n);
            }
        } else if (word == "quad" || word == "mesh") {
            int32_t id = -1;
            std::string n;
            if (!(words >> id >> n) || id < 0 || id >= 10000 || !listName(n, EffectFiles::LIST_NAME_BYTES))
                return fail(word + " ID(0-9999) NAME(1-29 bytes) expected");
            // An id already taken leaves the stored mesh untouched and reports fresh as false, so
            // a second definition is an error and doesn't replace the first.
            auto [it, fresh] = meshes.emplace(id, std::make_pair(n, EffectFiles::MeshData{}));
            if (!fresh) return fail("mesh id " + std::to_string(id) + " given twice");
            if (word == "quad") it->second.second = unitQuadMesh();
            // A quad is complete at once, so vertex and tri lines after it are refused instead of
            // being added to its four corners.
            mesh = word == "mesh" ? &it->second.second : nullptr;
            layer = nullptr;
        } else if (word == "vertex" || word == "tri") {
            if (!mesh) return fail(word + " outside a mesh");
            if (word == "vertex") {
                EffectFiles::EffectVertex v;
                float fileV = 0;
                if (!(words >> v.x >> v.y >> v.z >> v.u >> fileV)) return fail("vertex X Y Z U V expected");
                // The source counts v from the other end than the mesh in memory; writeMeshFile
                // turns it back.
                v.v = 1.0f - fileV;
                mesh->vertices.push_back(v);
            } else {
                int a = -1, b = -1, c = -1;
                // Read as int so that negative and oversized numbers can be refused before the
                // cast to 16 bits, where 65536 would become 0.
                if (!(words >> a >> b >> c) || a < 0 || b < 0 || c < 0 || a > 65535 || b > 65535 || c > 65535)
                    return fail("tri A B C expected");
                mesh->indices.insert(mesh->indices.end(), {static_cast<uint16_t>(a), static_cast<uint16_t>(b),
                                                           static_cast<uint16_t>(c)});
            }
        } else if (word == "template") {
            EffectTemplateSource t;
            std::string n;
            if (!(words >> t.id >> n) || !listName(n, EffectFiles::LIST_NAME_BYTES))
                return fail("template ID NAME(1-29 bytes) expected");
            templates.emplace_back(n, t);
            // Vertex and tri lines are refused from here on until another mesh line, and frames or
            // keys must wait for a layer line of this template.
            mesh = nullptr;
            layer = nullptr;
        } else if (word == "layer") {
            if (templates.empty()) return fail("layer outside a template");
            EffectLayerSource l;
            if (!(words >> l.type >> l.objectId >> l.travels >> l.scrollFlags >> l.blend >> l.frameTime >>
                  l.startTime))
                return fail("layer TYPE OBJECT TRAVELS SCROLL BLEND FRAME-MS START-MS expected");
            templates.back().second.layers.push_back(l);
            // Taken after the push because growing the vector may move the earlier layers and
            // leave an old pointer dangling.
            layer = &templates.back().second.layers.back();
        } else if (word == "frames" || word == "alpha" || word == "color" || word == "key") {
            if (!layer) return fail(word + " outside a layer");
            if (word == "frames") {
                std::string n;
                while (words >> n) {
                    if (!listName(n, EffectFiles::TEXTURE_NAME_BYTES))
                        return fail("frame names take 1-63 bytes");
                    layer->frames.push_back(n);
                }
            } else if (word == "alpha") {
                float a = 0;
                while (words >> a) layer->alpha.push_back(a);
            } else if (word == "color") {
                Vantrel::Vec3 c;
                if (!(words >> c.x >> c.y >> c.z)) return fail("color R G B expected");
                // One line gives one colour, so a sequence is written as several color lines,
                // unlike alpha, which takes its values from a single line or several.
                layer->colors.push_back(c);
            } else {
                EffectKeySource k;
                if (!(words >> k.position.x >> k.position.y >> k.position.z >> k.scale.x >> k.scale.y >>
                      k.scale.z))
                    return fail("key PX PY PZ SX SY SZ [EX EY EZ] expected");
                // The angles are optional: where the line has ended, the reads leave the key's
                // defaults in place.
                words >> k.euler.x >> k.euler.y >> k.euler.z;
                layer->keys.push_back(k);
            }
        } else if (word == "mugong") {
            SkillEffectLine s;
            if (!(words >> s.kind >> s.index >> s.motionId >> s.commandArgument))
                return fail("mugong KIND INDEX MOTION ARGUMENT expected");
            skills.push_back(s);
        } else if (word == "emitter") {
            EffectFiles::EmitterRecordData r;
            // Ids between 0 and the first emitter id are refused. 0 is let through because it gets
            // a script of its own, though no record in the game's file.
            if (!(words >> r.id >> r.maxSize >> r.minSize >> r.blendOne >> r.textureName) ||
                (r.id != 0 && r.id < EffectFiles::FIRST_EMITTER_ID) ||
                !listName(r.textureName, EffectFiles::TEXTURE_NAME_BYTES))
                return fail(
                    "emitter ID(0, or 10000 or more) MAX MIN BLEND_ONE TEXTURE-PATH [COMMENT] expected");
            // The rest of the line names the script in the particle editor's list.
            std::string comment;
            std::getline(words, comment);
            // For a line with nothing but blanks the search returns npos, which is cut to the
            // length, and the comment becomes empty.
            comment.erase(0, std::min(comment.find_first_not_of(" \t"), comment.size()));
            // Converted before its length is checked, because the limit counts bytes of the
            // converted text: 31 Hangul syllables take 93 bytes in UTF-8 but 62 in CP949, and so
            // just fit.
            comment = Platform::utf8ToCp949(comment);
            if (comment.size() > ToolParticleFile::COMMENT_BYTES)
                return fail("an emitter's comment takes at most 62 bytes");
            emitterComments[r.id] = comment;
            emitters.push_back(r);
            mesh = nullptr;
            layer = nullptr;
        } else if (word == "sprite") {
            if (emitters.empty()) return fail("sprite outside an emitter");
            // Whole numbers and fractions alternate in the source but are gathered in separate
            // arrays: the ninth number on the line is f[0] and the thirteenth is v[8].
            // spriteFromNumbers gets the two arrays, so a change of the order here must keep these
            // indices.
            int32_t v[12] = {};
            float f[8] = {};
            // delay wait play size b g r a ox oy oz size+ db dg dr da vx vy vz accel
            if (!(words >> v[0] >> v[1] >> v[2] >> v[3] >> v[4] >> v[5] >> v[6] >> v[7] >> f[0] >> f[1] >>
                  f[2] >> f[3] >> v[8] >> v[9] >> v[10] >> v[11] >> f[4] >> f[5] >> f[6] >> f[7]))
                return fail("sprite takes 20 numbers");
            // Sprites belong to the latest emitter in the source, even if lines of other kinds
            // stand between them.
            emitters.back().sprites.push_back(EffectFiles::spriteFromNumbers(v, f));
        } else if (word == "mobjoint") {
            MobJointSource m;
            int follow = 0;
            if (!(words >> m.kind >> m.index >> m.line.templateId >> m.line.jointIndex >> m.line.scale >>
                  follow))
                return fail("mobjoint KIND INDEX TEMPLATE JOINT SCALE FOLLOW expected");
            // Any nonzero number counts as yes.
            m.line.followRotation = follow != 0;
            mobJoints.push_back(m);
        } else if (word == "itemjoint") {
            EffectLists::ItemJointLine l;
            int follow = 0;
            if (!(words >> l.itemId >> l.templateId >> l.hand >> l.jointIndex >> l.scale >> follow))
                return fail("itemjoint ITEM TEMPLATE HAND JOINT SCALE FOLLOW expected");
            l.followRotation = follow != 0;
            itemJoints.push_back(l);
        } else if (word == "itemtrail" || word == "mobtrail") {
            EffectLists::TrailLine l;
            if (!(words >> l.key >> l.segments >> l.tipOffset.x >> l.tipOffset.y >> l.tipOffset.z >> l.hand >>
                  l.colorOp))
                return fail(word + " KEY SEGMENTS TIP-X TIP-Y TIP-Z HAND OP [TEXTURE] expected");
            // Reading the texture apart from the required fields makes it optional; without it the
            // name stays as the line's default.
            words >> l.textureName;
            // The range applies to mob trails alone; an item trail's key is taken as it is read.
            if (word == "mobtrail" && (l.key < 0 || l.key >= EffectLists::MOB_TRAIL_KEYS))
                return fail("mobtrail keys run from 0 to 129");
            (word == "itemtrail" ? itemTrails : mobTrails).push_back(l);
        } else if (word == "mapeffect") {
            std::string code;
            EffectLists::MapEffectLine l;
            if (!(words >> code >> l.templateId >> l.position.x >> l.position.y >> l.position.z >> l.scale >>
                  l.startHour >> l.durationHours) ||
                code.size() != 3)
                return fail("mapeffect CODE(3 digits) TEMPLATE X Y Z SCALE START HOURS expected");
            // Lines with the same code gather in one list wherever they stand in the source, and
            // the code becomes part of the file name: 003 gives data/effect/map003.txt.
            mapEffects[code].push_back(l);
        } else {
            return fail("unknown word " + word);
        }
    }
    // Can be checked only now, since frames and keys may still be added until the source ends. A
    // layer with four frames may have no key, one key or four; two keys are refused, because the
    // template file has no key count to tell a reader how many follow.
    for (auto& [name, t] : templates)
        for (const EffectLayerSource& l : t.layers)
            if (l.frames.empty() || l.frameTime == 0 ||
                (l.keys.size() > 1 && l.keys.size() != l.frames.size()))
                return fail("template " + name +
                            ": each layer needs frames, a frame time and one key or one per frame");
    // Waits for the end of the source too, because sprite lines come after their emitter.
    for (const EffectFiles::EmitterRecordData& r : emitters)
        if (r.sprites.empty()) return fail("emitter " + std::to_string(r.id) + " has no sprites");
    // The map gives the ids in rising order, so comparing with a counter finds any gap: with ids
    // 0, 1 and 3 the third mesh meets an expected 2 and fails.
    int32_t expectedMeshId = 0;
    for (auto& [id, m] : meshes) {
        if (m.second.vertices.empty() || m.second.indices.empty())
            return fail("mesh " + m.first + " is empty");
        // The list's count is both its record count and its slot count.
        if (id != expectedMeshId++) return fail("mesh ids must run from 0 without gaps");
    }

    // From here on nothing fails. A kind that the source doesn't use produces no file at all, not
    // an empty one.
    if (!textures.empty()) out.push_back({EffectFiles::BMPLIST_PATH, writeEffectNameList(textures)});
    if (!meshes.empty()) {
        std::vector<EffectFiles::MeshListEntry> entries;
        for (auto& [id, m] : meshes) {
            // Each mesh name is used twice, in the list and as the file's name in the mesh folder,
            // so the two stay in step.
            entries.push_back({id, m.first});
            out.push_back({std::string(EffectFiles::MESH_FOLDER) + m.first, writeMeshFile(m.second)});
        }
        out.push_back(
            {EffectFiles::XOBJ_LIST_PATH, writeMeshList(static_cast<int32_t>(entries.size()), entries)});
    }
    if (!templates.empty()) {
        std::vector<std::string> names;
        // Templates keep the order of the source in the list, unlike meshes, which are sorted by
        // id.
        for (auto& [name, t] : templates) {
            names.push_back(name);
            out.push_back({std::string(EffectFiles::TEMPLATE_FOLDER) + name, writeEffectTemplate(t)});
        }
        out.push_back({EffectFiles::XEFFECT_LIST_PATH, writeEffectNameList(names)});
    }
    if (!skills.empty()) out.push_back({EffectFiles::SKILL_EFFECT_PATH, writeSkillEffects(skills)});
    if (!emitters.empty()) {
        // Emitter 0 is the particle editor's template: a script only, never in the game's file. Each
        // script goes to the archive, where the editor reads it while the working folder has none.
        std::vector<EffectFiles::EmitterRecordData> game;
        std::string list;
        // Sorting a copy by id fixes the order of the scripts, the records and the editor's list,
        // however the source arranges its emitters.
        std::vector<EffectFiles::EmitterRecordData> byNumber = emitters;
        std::stable_sort(byNumber.begin(), byNumber.end(),
                         [](const auto& a, const auto& b) { return a.id < b.id; });
        for (const EffectFiles::EmitterRecordData& r : byNumber) {
            out.push_back({ToolParticleFile::scriptPath(r.id), particleScript(r)});
            // Comes after the script has been added and before the record and the list line, so
            // emitter 0 gets the first and neither of the others.
            if (r.id == 0) continue;
            game.push_back(r);
            list += ToolParticleFile::listLine({r.id, emitterComments[r.id]});
        }
        // A source whose only emitter is 0 writes its script but neither the game's file nor the
        // editor's list.
        if (!game.empty()) {
            out.push_back({EffectFiles::EMITTER_FILE_PATH, writeEmitterFile(game)});
            out.push_back({ToolParticleFile::LIST_PATH, std::vector<uint8_t>(list.begin(), list.end())});
        }
    }
    if (!mobJoints.empty()) out.push_back({EffectLists::MOB_JOINT_PATH, writeMobJointList(mobJoints)});
    if (!itemJoints.empty()) out.push_back({EffectLists::ITEM_JOINT_PATH, writeItemJointList(itemJoints)});
    if (!itemTrails.empty()) out.push_back({EffectLists::ITEM_TRAIL_PATH, writeTrailList(itemTrails)});
    if (!mobTrails.empty()) out.push_back({EffectLists::MOB_TRAIL_PATH, writeTrailList(mobTrails)});
    // Inside this loop the name lines means one map's entries and hides the source reader of the
    // same name.
    for (auto& [code, lines] : mapEffects)
        out.push_back({"data/effect/map" + code + ".txt", writeMapEffectList(lines)});
    return true;
}

}  // namespace MkData
