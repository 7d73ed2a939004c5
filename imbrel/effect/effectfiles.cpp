/*
 * Turns effect data files held in memory into plain structures, and writes emitter records back to
 * bytes. The binary readers step through the data with EffectByteCursor, while the mesh and
 * special-move readers open it as a text file. Counts that size an allocation are first checked
 * against the bytes present. Damage is handled by kind: a mesh or template is refused whole, a
 * list is cut to the records present, and the special-move and emitter readers keep what came
 * before the break. No state is kept between calls.
 */
#include "imbrel/effect/effectfiles.h"

#include <cmath>
#include <cstring>
#include <set>

#include "imbrel/data/recordbytes.h"
#include "tovask/terrorlog.h"
#include "vantrel/io/vfile.h"

namespace EffectFiles {

namespace {

// Little-endian reads that refuse to go past the end instead of reading it.
class EffectByteCursor {
public:
    // Null bytes count as an empty input, whatever size is given, so each read then fails.
    EffectByteCursor(const uint8_t* bytes, size_t size) : bytes_(bytes), size_(bytes ? size : 0) {}

    // Cannot wrap below zero: pos_ moves only after a read has checked that its bytes are there.
    size_t left() const { return size_ - pos_; }
    // Built byte by byte, so neither the host's byte order nor the alignment matters: 10 27 00 00
    // reads as 10000. A failed read moves nothing and leaves `out` as it was; the parsers below
    // rely on this for their defaults.
    bool u32(uint32_t& out) {
        if (left() < 4) return false;
        out = static_cast<uint32_t>(bytes_[pos_]) | (static_cast<uint32_t>(bytes_[pos_ + 1]) << 8) |
              (static_cast<uint32_t>(bytes_[pos_ + 2]) << 16) |
              (static_cast<uint32_t>(bytes_[pos_ + 3]) << 24);
        pos_ += 4;
        return true;
    }
    bool i32(int32_t& out) {
        uint32_t u = 0;
        if (!u32(u)) return false;
        out = static_cast<int32_t>(u);
        return true;
    }
    // Copies the bit pattern rather than converting the number: 0x3F800000 becomes 1.0.
    bool f32(float& out) {
        uint32_t u = 0;
        if (!u32(u)) return false;
        std::memcpy(&out, &u, 4);
        return true;
    }
    // Stops at the first component that is cut off, so a failed read may leave the earlier ones
    // filled in.
    bool vec3(Vantrel::Vec3& out) { return f32(out.x) && f32(out.y) && f32(out.z); }
    bool byte(uint8_t& out) {
        if (left() < 1) return false;
        out = bytes_[pos_++];
        return true;
    }
    // A pointer to the next `n` bytes, skipped; null when fewer remain.
    const uint8_t* take(size_t n) {
        if (left() < n) return nullptr;
        const uint8_t* p = bytes_ + pos_;
        pos_ += n;
        return p;
    }

private:
    const uint8_t* bytes_;
    size_t size_;
    size_t pos_ = 0;
};

// Records present after a count: those the bytes hold when the count claims more, none when negative.
size_t effectRecordsPresent(int32_t count, size_t bytesLeft, size_t recordBytes, const char* path) {
    // Must come before the cast to size_t, where -1 would turn into a huge count and be cut to all
    // the records present.
    if (count < 0) {
        Tovask::debugTrace("%s: negative count %d, nothing read\n", path, count);
        return 0;
    }
    // Whole records only: 65 bytes left at 30 bytes each hold 2, so a count of 10 gives 2 and the
    // last 5 bytes go unread.
    const size_t present = bytesLeft / recordBytes;
    if (static_cast<size_t>(count) > present) {
        Tovask::debugTrace("%s: count %d but %zu records present\n", path, count, present);
        return present;
    }
    return static_cast<size_t>(count);
}

// The text token readers of the archive's text mode over bytes held in memory.
bool openEffectText(Vantrel::DiskFile& file, const uint8_t* bytes, size_t size) {
    // The file object takes a 32-bit size; a larger one would be cut by the cast below and
    // silently lose its end.
    if (size > UINT32_MAX) return false;
    static const uint8_t empty = 0;
    return file.openMemory(bytes ? bytes : &empty, static_cast<uint32_t>(size),
                           Vantrel::FILE_READ | Vantrel::FILE_TEXT);
}

}  // namespace

// `field` must have `width` readable bytes. Bytes after the first NUL are ignored, and a field
// starting with NUL gives an empty name.
std::string fieldName(const uint8_t* field, size_t width) {
    const void* nul = std::memchr(field, 0, width);
    const size_t n = nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - field) : width;
    return std::string(reinterpret_cast<const char*>(field), n);
}

std::optional<std::vector<std::string>> parseNameList(const uint8_t* bytes, size_t size, const char* path) {
    EffectByteCursor in(bytes, size);
    int32_t count = 0;
    if (!in.i32(count)) {
        Tovask::debugTrace("%s: no count\n", path);
        return std::nullopt;
    }
    const size_t n = effectRecordsPresent(count, in.left(), LIST_NAME_BYTES, path);
    std::vector<std::string> names;
    names.reserve(n);
    // take() cannot return null here, because n was cut to the records that fit in the bytes left.
    for (size_t i = 0; i < n; ++i) names.push_back(fieldName(in.take(LIST_NAME_BYTES), LIST_NAME_BYTES));
    return names;
}

std::optional<MeshList> parseMeshList(const uint8_t* bytes, size_t size, const char* path) {
    EffectByteCursor in(bytes, size);
    int32_t count = 0;
    if (!in.i32(count)) {
        Tovask::debugTrace("%s: no count\n", path);
        return std::nullopt;
    }
    MeshList list;
    // Unlike a missing count, this is not a failure: the caller gets an empty list with no slots.
    if (count <= 0) {
        Tovask::debugTrace("xobj count error %d\n", count);
        return list;
    }
    list.slotCount = count;
    const size_t n = effectRecordsPresent(count, in.left(), 4 + LIST_NAME_BYTES, path);
    for (size_t i = 0; i < n; ++i) {
        MeshListEntry e;
        in.i32(e.id);
        e.name = fieldName(in.take(LIST_NAME_BYTES), LIST_NAME_BYTES);
        // Checked against the declared count, not the records present: with a count of 5 and 3
        // records, id 4 is still accepted. A bad id drops only its own entry, and repeated ids are
        // all kept.
        if (e.id < 0 || e.id >= count) {
            Tovask::debugTrace("xobj id error %d\n", e.id);
            continue;
        }
        list.entries.push_back(std::move(e));
    }
    return list;
}

// The text runs in a fixed order: one unused number, the triangle count, the indices, the vertex
// count, then eight numbers a vertex. The indices come before the vertex count, so they are held
// raw and checked at the end.
std::optional<MeshData> parseMesh(const uint8_t* bytes, size_t size, const char* path) {
    Vantrel::DiskFile file;
    if (!openEffectText(file, bytes, size)) return std::nullopt;
    auto refuse = [&](const char* why) -> std::optional<MeshData> {
        Tovask::debugTrace("%s: mesh refused: %s\n", path, why);
        return std::nullopt;
    };
    int32_t unused = 0, triangles = 0, vertexCount = 0;
    if (!file.readInt(unused) || !file.readInt(triangles)) return refuse("no triangle count");
    // Every number takes at least two bytes of text, which bounds the counts before allocating.
    if (triangles <= 0 || static_cast<uint64_t>(triangles) * 3 > size / 2) return refuse("triangle count");
    MeshData mesh;
    // Kept at 32 bits until checked, since narrowing first could turn a bad index into a
    // valid-looking one.
    std::vector<int32_t> raw(static_cast<size_t>(triangles) * 3);
    for (int32_t& index : raw)
        if (!file.readInt(index)) return refuse("indices cut short");
    if (!file.readInt(vertexCount)) return refuse("no vertex count");
    // The upper limit makes the highest valid index 65,535, which just fits the 16-bit indices
    // stored below. The third test asks for two bytes of text for each of a vertex's eight
    // numbers, so 100 vertices need at least 1,600 bytes.
    if (vertexCount <= 0 || static_cast<uint32_t>(vertexCount) > MAX_MESH_VERTICES ||
        static_cast<uint64_t>(vertexCount) * 8 > size / 2)
        return refuse("vertex count");
    mesh.vertices.resize(static_cast<size_t>(vertexCount));
    for (EffectVertex& v : mesh.vertices) {
        // Three numbers between position and texture coordinate are read and thrown away; they
        // must be consumed to reach u and v. The vertex colour is not in the file and keeps its
        // default.
        float skipped = 0;
        if (!file.readFloat(v.x) || !file.readFloat(v.y) || !file.readFloat(v.z) ||
            !file.readFloat(skipped) || !file.readFloat(skipped) || !file.readFloat(skipped) ||
            !file.readFloat(v.u) || !file.readFloat(v.v))
            return refuse("vertices cut short");
        // Turns the texture's vertical direction: 0.25 in the file becomes 0.75.
        v.v = 1.0f - v.v;
    }
    mesh.indices.reserve(raw.size());
    for (int32_t index : raw) {
        if (index < 0 || index >= vertexCount) return refuse("index outside the vertices");
        mesh.indices.push_back(static_cast<uint16_t>(index));
    }
    return mesh;
}

Vantrel::Quaternion eulerDegrees(float x, float y, float z) {
    // The factors multiply from left to right in float, so regrouping them could change the last
    // bits of the angle. 90 degrees comes out as about 1.5708.
    Vantrel::Quaternion q;
    q.setEuler(x * DEGREE_PI * DEGREE_INVERSE_180, y * DEGREE_PI * DEGREE_INVERSE_180,
               z * DEGREE_PI * DEGREE_INVERSE_180);
    return q;
}

// Reads the header, then for each layer its settings, texture names, opacity keys, three colour
// lists, timing and position keys. Each block's size is checked against the bytes left before the
// block is read, which is why the reads inside the loops ignore their results. One bad layer
// refuses the whole template.
std::optional<EffectTemplateData> parseTemplate(const uint8_t* bytes, size_t size, const char* path) {
    EffectByteCursor in(bytes, size);
    auto refuse = [&](const char* why) -> std::optional<EffectTemplateData> {
        Tovask::debugTrace("%s: template refused: %s\n", path, why);
        return std::nullopt;
    };
    EffectTemplateData t;
    if (!in.u32(t.id) || !in.u32(t.layerCount)) return refuse("header cut short");
    if (t.layerCount == 0) return refuse("no layers");
    // A layer takes at least 49 bytes, which bounds the count before anything is reserved.
    if (t.layerCount > in.left() / 49) return refuse("layer count past the bytes");
    t.layers.reserve(t.layerCount);
    for (uint32_t l = 0; l < t.layerCount; ++l) {
        EffectLayerData layer;
        uint32_t travels = 0, frames = 0;
        if (!in.u32(layer.type) || !in.u32(layer.objectId) || !in.u32(travels) ||
            !in.u32(layer.scrollFlags) || !in.u32(layer.blend) || !in.u32(frames))
            return refuse("layer cut short");
        layer.travels = travels != 0;
        if (frames == 0) return refuse("a layer without textures");
        if (frames > in.left() / TEXTURE_NAME_BYTES) return refuse("frame count past the bytes");
        layer.texturePaths.reserve(frames);
        for (uint32_t f = 0; f < frames; ++f)
            layer.texturePaths.push_back(std::string(TEXTURE_FOLDER) +
                                         fieldName(in.take(TEXTURE_NAME_BYTES), TEXTURE_NAME_BYTES) + ".tga");
        uint32_t alphaCount = 0;
        // The count is divided into the bytes left instead of being multiplied by 4, so a huge
        // count cannot overflow the test.
        if (!in.u32(alphaCount) || alphaCount > in.left() / 4) return refuse("alpha keys past the bytes");
        layer.alphaKeys.resize(alphaCount);
        for (float& a : layer.alphaKeys) {
            in.f32(a);
            // The file holds transparency and the key holds opacity: 0.25 becomes 0.75.
            a = 1.0f - a;
        }
        uint32_t colorCount[3] = {0, 0, 0};
        // Red, green and blue come as three separate lists, each with its own count. The red list
        // sizes the keys and fills all three components; the next two overwrite green and blue.
        for (int c = 0; c < 3; ++c) {
            if (!in.u32(colorCount[c]) || colorCount[c] > in.left() / 4)
                return refuse("colour keys past the bytes");
            if (c == 0) layer.colorKeys.resize(colorCount[0]);
            for (uint32_t k = 0; k < colorCount[c]; ++k) {
                float value = 0;
                in.f32(value);
                // A longer green or blue list is still read to its end, but its extra values have
                // no key to go to. The count check after the loop then refuses the template.
                if (k >= layer.colorKeys.size()) continue;
                Vantrel::Vec3& key = layer.colorKeys[k];
                if (c == 0)
                    key.set(value, value, value);
                else if (c == 1)
                    key.y = value;
                else
                    key.z = value;
            }
        }
        if (colorCount[1] != colorCount[0] || colorCount[2] != colorCount[0]) {
            Tovask::debugTrace("%s colorCount error\n", path);
            return refuse("unequal colour counts");
        }
        uint8_t keyed = 0;
        if (!in.byte(keyed) || !in.u32(layer.frameTime) || !in.u32(layer.startTime))
            return refuse("layer timing cut short");
        // With a frame time of 0 the layer would end the moment it starts.
        if (layer.frameTime == 0) return refuse("frame time 0");
        // Added up in 64 bits so that an overflow is seen, not wrapped. A start of 100 with 4
        // frames of 50 ends at 300.
        const uint64_t end =
            static_cast<uint64_t>(layer.startTime) + static_cast<uint64_t>(layer.frameTime) * frames;
        if (end > UINT32_MAX) return refuse("layer end past 32 bits");
        layer.endTime = static_cast<uint32_t>(end);
        // A keyed layer has one key for each texture frame; any other has a single key for its
        // whole length.
        const uint32_t keyCount = keyed ? frames : 1;
        // A keyed entry is a 4-byte tag and three vectors of 12, so 40 bytes. Without keys the tag
        // is absent, and the angles are there only for type 2: 36 bytes, or else 24.
        const size_t keyBytes = keyed ? 40 : (layer.type == 2 ? 36 : 24);
        if (keyCount > in.left() / keyBytes) return refuse("keys past the bytes");
        layer.keys.resize(keyCount);
        for (EffectKey& key : layer.keys) {
            if (keyed) in.u32(key.tag);
            in.vec3(key.position);
            in.vec3(key.scale);
            // Must agree with the sizes chosen above, or the cursor would drift and the next layer
            // be read from the wrong place. Other layers keep the key's default rotation.
            if (keyed || layer.type == 2) {
                Vantrel::Vec3 angles;
                in.vec3(angles);
                key.rotation = eulerDegrees(angles.x, angles.y, angles.z);
            }
        }
        // The template lasts until its latest layer ends: layers ending at 300 and 250 give 300.
        if (layer.endTime > t.duration) t.duration = layer.endTime;
        t.layers.push_back(std::move(layer));
    }
    return t;
}

int32_t skillSpeciesBase(int32_t kind) {
    static constexpr int32_t BASES[4] = {0, 0, 40, 200};
    // The shift by one gives kind -1 slot 0, so kinds -1 and 0 both have base 0, kind 1 has 40 and
    // kind 2 has 200. Only the low byte counts: kind 255 wraps to slot 0 as well, while kind 3
    // gives slot 4 and so -1.
    const uint8_t slot = static_cast<uint8_t>(static_cast<uint32_t>(kind) + 1u);
    return slot < 4 ? BASES[slot] : -1;
}

bool listSpeciesId(int32_t kind, int32_t index, const char* path, int32_t line, int32_t& speciesId) {
    const int32_t base = skillSpeciesBase(kind);
    if (base < 0) {
        Tovask::debugTrace("%s: line %d: kind %d has no species base, skipped\n", path, line, kind);
        return false;
    }
    // Added as unsigned so that an extreme index wraps instead of being signed overflow. Kind 1
    // with index 5 gives 45. The index itself is not checked, and speciesId is left untouched when
    // the kind is refused.
    speciesId = static_cast<int32_t>(static_cast<uint32_t>(base) + static_cast<uint32_t>(index));
    return true;
}

// Adds to `out` without clearing it, so a species already in the map keeps its entry.
void parseSkillEffects(const uint8_t* bytes, size_t size, const char* path,
                       std::map<int32_t, SkillEffectEntry>& out) {
    Vantrel::DiskFile file;
    int32_t count = 0;
    if (!openEffectText(file, bytes, size) || !file.readInt(count)) {
        Tovask::debugTrace("%s: no count\n", path);
        return;
    }
    if (count < 0) {
        Tovask::debugTrace("%s: negative count %d, nothing read\n", path, count);
        return;
    }
    for (int32_t i = 0; i < count; ++i) {
        int32_t kind = 0, index = 0, motion = 0, argument = 0;
        // A missing or unreadable number ends the reading, but entries from earlier lines stay in
        // the map.
        if (!file.readInt(kind) || !file.readInt(index) || !file.readInt(motion) || !file.readInt(argument)) {
            Tovask::debugTrace("%s: count %d but %d lines present\n", path, count, i);
            return;
        }
        SkillEffectEntry e;
        // An unknown kind costs only its own line; all four numbers are already read, so the next
        // line starts in the right place.
        if (!listSpeciesId(kind, index, path, i + 1, e.speciesId)) continue;
        e.motionId = motion;
        e.commandArgument = argument;
        // emplace does nothing when the key exists, which is what keeps the first line of a
        // species.
        out.emplace(e.speciesId, e);
    }
}

std::vector<EmitterRecordData> parseEmitterFile(const uint8_t* bytes, size_t size, const char* path) {
    EffectByteCursor in(bytes, size);
    std::vector<EmitterRecordData> records;
    std::set<uint32_t> seen;
    // A tail of 28 bytes or fewer cannot hold a record after its header and ends the loop without
    // a log line.
    while (in.left() > EMITTER_HEADER_BYTES) {
        EmitterRecordData r;
        uint32_t unusedTexture = 0, unusedInfo = 0;
        in.u32(r.id);
        in.i32(r.particleCount);
        in.f32(r.maxSize);
        in.f32(r.minSize);
        in.i32(r.blendOne);
        in.u32(unusedTexture);
        in.u32(unusedInfo);
        // The room for the texture name is set aside first, then the rest is divided by the sprite
        // size. With fewer than 64 bytes left the limit is 0, because the subtraction would wrap
        // to a huge number.
        if (r.particleCount <= 0 ||
            static_cast<size_t>(r.particleCount) >
                (in.left() < TEXTURE_NAME_BYTES
                     ? 0
                     : (in.left() - TEXTURE_NAME_BYTES) / Vantrel::ParticleDescription::RECORD_SIZE)) {
            Tovask::writeErrorLog("file(%s) read error\n", path);
            break;
        }
        r.sprites.resize(static_cast<size_t>(r.particleCount));
        for (Vantrel::ParticleDescription& d : r.sprites)
            Vantrel::ParticleDescription::read(in.take(Vantrel::ParticleDescription::RECORD_SIZE),
                                               Vantrel::ParticleDescription::RECORD_SIZE, &d);
        r.textureName = fieldName(in.take(TEXTURE_NAME_BYTES), TEXTURE_NAME_BYTES);
        // A repeated id is dropped only after its record has been read in full, so the cursor
        // stands at the next record.
        if (seen.insert(r.id).second) records.push_back(std::move(r));
    }
    return records;
}

// The whole numbers are v[0] to v[3] for the delay, wait, lifetime and size, v[4] to v[7] for the
// start colour and v[8] to v[11] for the colour change. Values too large for a field keep their
// low bits and are not clamped: 300 in a colour byte becomes 44.
Vantrel::ParticleDescription spriteFromNumbers(const int32_t (&v)[12], const float (&x)[8]) {
    Vantrel::ParticleDescription d{};
    d.firstDelay = static_cast<uint16_t>(v[0]);
    d.wait = static_cast<uint16_t>(v[1]);
    d.lifetime = static_cast<uint16_t>(v[2]);
    d.startSize = static_cast<int16_t>(v[3]);
    for (size_t k = 0; k < 4; ++k) d.startColor[k] = static_cast<uint8_t>(v[4 + k]);
    for (size_t k = 0; k < 3; ++k) d.startOffset[k] = x[k];
    d.sizeChange = x[3];
    for (size_t k = 0; k < 4; ++k) d.colorChange[k] = static_cast<uint16_t>(v[8 + k]);
    for (size_t k = 0; k < 3; ++k) d.startVelocity[k] = x[4 + k];
    d.velocityFactor = x[7];
    return d;
}

void appendEmitterRecord(const EmitterRecordData& r, std::vector<uint8_t>& out) {
    constexpr size_t SPRITE = Vantrel::ParticleDescription::RECORD_SIZE;
    const size_t start = out.size();
    // The new bytes are zeroed, which supplies the two unused header words and the padding after
    // the name. The pointer is taken after the resize, since growing may move the buffer.
    out.resize(start + EMITTER_HEADER_BYTES + r.sprites.size() * SPRITE + TEXTURE_NAME_BYTES, 0);
    uint8_t* p = out.data() + start;
    RecordBytes::putU32(p, 0, r.id);
    // Written from the sprites themselves, so a particleCount that disagrees with them cannot
    // produce a record that misreads.
    RecordBytes::putI32(p, 4, static_cast<int32_t>(r.sprites.size()));
    RecordBytes::putF32(p, 8, r.maxSize);
    RecordBytes::putF32(p, 12, r.minSize);
    RecordBytes::putI32(p, 16, r.blendOne);
    // 20 and 24, the texture and script words, stay 0.
    p += EMITTER_HEADER_BYTES;
    for (const Vantrel::ParticleDescription& d : r.sprites) {
        RecordBytes::putU16(p, 0, d.firstDelay);
        RecordBytes::putU16(p, 2, d.wait);
        RecordBytes::putU16(p, 4, d.lifetime);
        RecordBytes::putI16(p, 6, d.startSize);
        for (size_t i = 0; i < 4; ++i) RecordBytes::putU8(p, 8 + i, d.startColor[i]);
        for (size_t i = 0; i < 3; ++i) RecordBytes::putF32(p, 12 + 4 * i, d.startOffset[i]);
        RecordBytes::putF32(p, 24, d.sizeChange);
        for (size_t i = 0; i < 4; ++i) RecordBytes::putU16(p, 28 + 2 * i, d.colorChange[i]);
        for (size_t i = 0; i < 3; ++i) RecordBytes::putF32(p, 36 + 4 * i, d.startVelocity[i]);
        RecordBytes::putF32(p, 48, d.velocityFactor);
        p += SPRITE;
    }
    // The last byte stays NUL: the name field is a C string to its other readers.
    const std::string_view name(r.textureName);
    RecordBytes::putText(p, 0, TEXTURE_NAME_BYTES - 1, name.substr(0, TEXTURE_NAME_BYTES - 1));
}

// The fraction is cut off, not rounded: 0.5 gives 127.5 and so 127.
uint8_t keyByte(float unit) {
    const float scaled = unit * 255.0f;
    // Written as a negated test because NaN fails each comparison; `scaled <= 0` would let it
    // through to the cast, where the result is undefined.
    if (!(scaled > 0.0f)) return 0;
    if (scaled >= 255.0f) return 255;
    return static_cast<uint8_t>(scaled);
}

}  // namespace EffectFiles
