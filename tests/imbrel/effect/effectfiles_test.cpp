// The effect file readers over bytes from the mkdata writers and over bytes laid out by hand: what
// they read, what they refuse whole and what they cut, with the trace lines that say so.
#include "imbrel/effect/effectfiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

#include "tools/mkdata/effectset.h"
#include "tovask/terrorlog.h"

namespace {

using namespace EffectFiles;

// Collects debug trace lines while it lives, so a test can check what a reader reported. There is
// one capture hook for the whole program: a capture made inside a loop takes it over, and its
// destructor clears it instead of giving it back to an outer capture. What the outer one has
// already collected stays readable.
class TraceCapture {
public:
    TraceCapture() {
        // The callback holds this object's address, so a capture has to stay where it was built
        // and must not be copied or moved while it is installed.
        Tovask::setDebugTraceCapture([this](int, const std::string& line) { lines.push_back(line); });
    }
    ~TraceCapture() { Tovask::setDebugTraceCapture(nullptr); }
    // Searches for a substring within one collected line at a time, so a text spread over two
    // trace calls is not found.
    bool has(const std::string& text) const {
        for (const std::string& l : lines)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
    std::vector<std::string> lines;
};

// Little-endian bytes written field by field, as the file tables lay them out.
struct HandBytes {
    // The shifts put the low byte first whatever the host's own order: 10001 (0x2711) becomes 11
    // 27 00 00. Signed counts go through a cast, so -1 becomes four FF bytes.
    HandBytes& u32(uint32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
        return *this;
    }
    // Copies the bit pattern with memcpy, since reading a float through an integer pointer is
    // undefined; 1.0f is 0x3F800000 and lands as 00 00 80 3F.
    HandBytes& f32(float f) {
        uint32_t u;
        std::memcpy(&u, &f, 4);
        return u32(u);
    }
    HandBytes& f3(float x, float y, float z) { return f32(x).f32(y).f32(z); }
    HandBytes& byte(uint8_t v) {
        b.push_back(v);
        return *this;
    }
    // Writes exactly `width` bytes: a shorter name is padded with zeros, a longer one is cut. A
    // name as long as the field gets no terminator, which the name list test relies on.
    HandBytes& name(const std::string& s, size_t width) {
        for (size_t i = 0; i < width; ++i) b.push_back(i < s.size() ? static_cast<uint8_t>(s[i]) : 0);
        return *this;
    }
    std::vector<uint8_t> b;
};

// The bytes carry no closing NUL, so a text reader given them has only the size to tell it where
// to stop.
std::vector<uint8_t> textBytes(const std::string& s) {
    return std::vector<uint8_t>(s.begin(), s.end());
}

TEST(EffectNameList, ReadsNamesWithinTheirFieldAndCutsToTheRecordsPresent) {
    // A name filling all 30 bytes has no NUL: it is read within its field, not into the next.
    const std::string full(30, 'a');
    HandBytes h;
    // A 4-byte count and three 30-byte records, 94 bytes in all, with the unterminated name first
    // so that reading on past its field would pull in "b.tga".
    h.u32(3).name(full, 30).name("b.tga", 30).name("c.tga", 30);
    TraceCapture trace;
    auto names = parseNameList(h.b.data(), h.b.size(), "list");
    ASSERT_TRUE(names);
    EXPECT_EQ(*names, (std::vector<std::string>{full, "b.tga", "c.tga"}));

    struct Case {
        int32_t count;
        size_t present;
        size_t expected;
        const char* trace;
    };
    // The count in the file and the records present disagree in each case: 5 with 2 present gives
    // 2, -1 gives none, and 0 gives none although a record follows.
    for (const Case& c : {Case{5, 2, 2, "count 5 but 2 records"}, Case{-1, 2, 0, "negative count -1"},
                          Case{0, 1, 0, nullptr}}) {
        HandBytes l;
        l.u32(static_cast<uint32_t>(c.count));
        for (size_t i = 0; i < c.present; ++i) l.name("n" + std::to_string(i), 30);
        TraceCapture t;
        auto got = parseNameList(l.b.data(), l.b.size(), "list");
        ASSERT_TRUE(got) << c.count;
        EXPECT_EQ(got->size(), c.expected) << c.count;
        // A null trace means only that no particular line is expected; it does not check that
        // nothing was traced.
        if (c.trace) {
            EXPECT_TRUE(t.has(c.trace)) << c.count;
        }
    }
    // Three bytes cannot hold the 4-byte count, so the list is refused outright, unlike a list
    // with too few records, which is cut.
    EXPECT_FALSE(parseNameList(h.b.data(), 3, "list"));
}

// With a slot count of 4 the valid ids are 0 to 3, so 4 and -1 are each traced and skipped while
// their neighbours are kept. A count of 0 or below still returns a list, but one with no slots and
// no entries.
TEST(EffectMeshList, SkipsIdsOutsideTheSlotsAndRefusesAnEmptyCount) {
    std::vector<uint8_t> bytes =
        MkData::writeMeshList(4, {{0, "a.txt"}, {4, "b.txt"}, {-1, "c.txt"}, {1, "d.txt"}});
    TraceCapture trace;
    auto list = parseMeshList(bytes.data(), bytes.size(), "xobj");
    ASSERT_TRUE(list);
    EXPECT_EQ(list->slotCount, 4);
    ASSERT_EQ(list->entries.size(), 2u);
    EXPECT_EQ(list->entries[0].name, "a.txt");
    // Entries are packed in file order and carry their own id, so a position in the vector is not
    // a slot number: "d.txt" sits at position 1 only because two entries before it were dropped.
    EXPECT_EQ(list->entries[1].id, 1);
    // The newline in the expected text pins the end of the number; without it "error 4" would also
    // match "error 41".
    EXPECT_TRUE(trace.has("xobj id error 4\n"));
    EXPECT_TRUE(trace.has("xobj id error -1\n"));

    for (int32_t count : {0, -4}) {
        bytes = MkData::writeMeshList(count, {{0, "a.txt"}});
        TraceCapture t;
        auto empty = parseMeshList(bytes.data(), bytes.size(), "xobj");
        ASSERT_TRUE(empty);
        EXPECT_EQ(empty->slotCount, 0);
        EXPECT_TRUE(empty->entries.empty());
        EXPECT_TRUE(t.has("xobj count error " + std::to_string(count) + "\n"));
    }
}

TEST(EffectMesh, WrittenQuadReadsBackWithVTurnedAndBlackOpaqueColour) {
    std::vector<uint8_t> bytes = MkData::writeMeshFile(MkData::unitQuadMesh());
    // The text form separates numbers by tabs and lines only.
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()).find(' '), std::string::npos);
    auto mesh = parseMesh(bytes.data(), bytes.size(), "quad");
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->indices, (std::vector<uint16_t>{0, 1, 2, 2, 1, 3}));
    ASSERT_EQ(mesh->vertices.size(), 4u);
    EXPECT_FLOAT_EQ(mesh->vertices[0].x, 0.5f);
    EXPECT_FLOAT_EQ(mesh->vertices[0].y, -0.5f);
    EXPECT_FLOAT_EQ(mesh->vertices[0].u, 1.0f);
    EXPECT_FLOAT_EQ(mesh->vertices[0].v, 1.0f);
    // Vertex 3 reads v = 0, so its v in the file is 1: the reader turns v as 1 - v.
    EXPECT_FLOAT_EQ(mesh->vertices[3].v, 0.0f);
    // The colour has alpha in its top byte, so 0xFF000000 is opaque black.
    EXPECT_EQ(mesh->vertices[2].color, 0xFF000000u);

    // The file's own v is turned: a hand-written vertex with file v 0.25 reads 0.75.
    auto hand = textBytes(
        "7\n1\n0\t1\t2\n3\n0\t0\t0\t9\t9\t9\t0.5\t0.25\n1\t0\t0\t9\t9\t9\t1\t0\n0\t1\t0\t9\t9\t9\t0\t1\n");
    // The hand-written text holds a leading number, one triangle, its three indices, then three
    // vertices of eight numbers each, with u and v last. The first vertex has u = 0.5, kept as it
    // is, and v = 0.25, which reads as 1 - 0.25 = 0.75.
    auto read = parseMesh(hand.data(), hand.size(), "hand");
    ASSERT_TRUE(read);
    EXPECT_FLOAT_EQ(read->vertices[0].u, 0.5f);
    EXPECT_FLOAT_EQ(read->vertices[0].v, 0.75f);
}

TEST(EffectMesh, RefusesMeshesThatCannotBeDrawnOrRunPastTheirNumbers) {
    const char* vertex = "0\t0\t0\t0\t0\t0\t0\t0\n";
    // Builds the text of n all-zero vertices, so a case can state one vertex count in its header
    // and supply another.
    auto verts = [&](int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += vertex;
        return s;
    };
    struct Case {
        const char* what;
        std::string text;
    };
    // With 3 vertices the valid indices are 0 to 2, so 3 and -1 are both out. A count of 1000
    // triangles would need 3000 indices from a text that holds far fewer numbers. Indices are 16
    // bits wide and reach 65535, which makes 65536 the most vertices a mesh can address.
    const Case cases[] = {
        {"no triangles", "0\n0\n3\n" + verts(3)},
        {"negative triangles", "0\n-2\n3\n" + verts(3)},
        {"no vertices", "0\n1\n0\t0\t0\n0\n"},
        {"index past V", "0\n1\n0\t1\t3\n3\n" + verts(3)},
        {"negative index", "0\n1\n0\t-1\t2\n3\n" + verts(3)},
        {"triangle count past the numbers", "0\n1000\n0\t1\t2\n3\n" + verts(3)},
        {"vertices cut short", "0\n1\n0\t1\t2\n3\n" + verts(2)},
        {"vertex count above 16 bits", "0\n1\n0\t1\t2\n65537\n" + verts(3)},
    };
    for (const Case& c : cases) {
        // A fresh capture for each case, so a refusal traced by an earlier case cannot satisfy
        // this one.
        TraceCapture trace;
        auto bytes = textBytes(c.text);
        EXPECT_FALSE(parseMesh(bytes.data(), bytes.size(), "m")) << c.what;
        EXPECT_TRUE(trace.has("m: mesh refused")) << c.what;
    }
}

// A type-2 template with two layers, laid out by hand: the first with one transform (keyed 0, its
// Euler angles present because of type 2), the second of type 0 with one key per frame.
HandBytes handTemplate() {
    HandBytes h;
    // The template id, then the number of layers.
    h.u32(380000100).u32(2);
    // Type 2, object 3, travels, scroll flags 3, blend 1, then a frame count of 2 with one 64-byte
    // texture name per frame.
    h.u32(2).u32(3).u32(1).u32(3).u32(1).u32(2).name("fire1", 64).name("fire2", 64);
    // Two alpha keys. The file holds transparency, so 0.0 and 0.75 read back as alpha 1.0 and
    // 0.25.
    h.u32(2).f32(0.0f).f32(0.75f);
    // Colours are stored by channel, each with its own count: one red value 1.0, one green 0.5,
    // one blue 0.25. The reader joins them into a single colour key.
    h.u32(1).f32(1.0f).u32(1).f32(0.5f).u32(1).f32(0.25f);
    // The zero byte selects the form with a single transform and no tag; frame time 40 and start
    // time 100 follow it.
    h.byte(0).u32(40).u32(100);
    h.f3(1, 2, 3).f3(2, 2, 2).f3(90, 0, 0);
    h.u32(0).u32(10001).u32(0).u32(0).u32(2).u32(2).name("spark", 64).name("spark", 64);
    // No alpha keys, and a zero count for each of the three colour channels.
    h.u32(0).u32(0).u32(0).u32(0);
    // A byte of 1 selects one key per frame, so the two frames need the two tagged keys below.
    // Each has its Euler angles although the layer is of type 0.
    h.byte(1).u32(50).u32(0);
    h.u32(7).f3(0, 1, 0).f3(1, 1, 1).f3(0, 90, 0);
    h.u32(8).f3(0, 2, 0).f3(3, 3, 3).f3(90, 90, 0);
    return h;
}

TEST(EffectTemplate, ReadsBothKeyFormsFromHandLaidBytes) {
    HandBytes h = handTemplate();
    auto t = parseTemplate(h.b.data(), h.b.size(), "t");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->id, 380000100u);
    ASSERT_EQ(t->layers.size(), 2u);
    const EffectLayerData& a = t->layers[0];
    EXPECT_EQ(a.type, 2u);
    EXPECT_EQ(a.objectId, 3u);
    EXPECT_TRUE(a.travels);
    EXPECT_EQ(a.scrollFlags, 3u);
    EXPECT_EQ(a.blend, 1u);
    // The file holds bare names; the reader adds the texture folder and the .tga ending.
    EXPECT_EQ(a.texturePaths,
              (std::vector<std::string>{"data/effect/texture/fire1.tga", "data/effect/texture/fire2.tga"}));
    EXPECT_EQ(a.alphaKeys, (std::vector<float>{1.0f, 0.25f}));
    ASSERT_EQ(a.colorKeys.size(), 1u);
    EXPECT_FLOAT_EQ(a.colorKeys[0].x, 1.0f);
    EXPECT_FLOAT_EQ(a.colorKeys[0].y, 0.5f);
    EXPECT_FLOAT_EQ(a.colorKeys[0].z, 0.25f);
    EXPECT_EQ(a.frameTime, 40u);
    EXPECT_EQ(a.startTime, 100u);
    // The end time is start plus frame count times frame time: 100 + 2 * 40 = 180.
    EXPECT_EQ(a.endTime, 180u);
    ASSERT_EQ(a.keys.size(), 1u);
    EXPECT_FLOAT_EQ(a.keys[0].position.z, 3.0f);
    EXPECT_FLOAT_EQ(a.keys[0].scale.x, 2.0f);
    // A turn of 90 degrees has a half angle of 45, whose sine and cosine are both the square root
    // of one half.
    EXPECT_NEAR(a.keys[0].rotation.w, std::sqrt(0.5f), 2e-5);
    EXPECT_NEAR(a.keys[0].rotation.x, std::sqrt(0.5f), 2e-5);

    const EffectLayerData& b = t->layers[1];
    EXPECT_EQ(b.objectId, 10001u);
    EXPECT_EQ(b.endTime, 100u);
    ASSERT_EQ(b.keys.size(), 2u);
    EXPECT_EQ(b.keys[1].tag, 8u);
    EXPECT_FLOAT_EQ(b.keys[1].scale.y, 3.0f);
    // x = y = 90 degrees.
    EXPECT_NEAR(b.keys[1].rotation.w, 0.5f, 2e-5);
    EXPECT_NEAR(b.keys[1].rotation.x, 0.5f, 2e-5);
    EXPECT_NEAR(b.keys[1].rotation.y, 0.5f, 2e-5);
    EXPECT_NEAR(b.keys[1].rotation.z, -0.5f, 2e-5);
    // The template lasts until its latest layer ends: 180 for the first layer against 0 + 2 * 50 =
    // 100 for the second.
    EXPECT_EQ(t->duration, 180u);
}

TEST(EffectTemplate, DegreesTurnIntoTheRotationAboutEachAxis) {
    const float h = std::sqrt(0.5f);
    struct Case {
        float x, y, z;
        float qw, qx, qy, qz;
    };
    // Single-axis turns cannot show the order in which the axes combine; the 90, 90, 0 case does.
    // Its z of -0.5 comes from the quaternion product y times x, while x times y would give +0.5.
    for (const Case& c : {Case{90, 0, 0, h, h, 0, 0}, Case{0, 90, 0, h, 0, h, 0}, Case{0, 0, 90, h, 0, 0, h},
                          Case{90, 90, 0, 0.5f, 0.5f, 0.5f, -0.5f}, Case{0, 0, 0, 1, 0, 0, 0}}) {
        Vantrel::Quaternion q = eulerDegrees(c.x, c.y, c.z);
        // The engine's sine table and square root are good to a few parts in a million.
        EXPECT_NEAR(q.w, c.qw, 2e-5) << c.x << " " << c.y << " " << c.z;
        EXPECT_NEAR(q.x, c.qx, 2e-5) << c.x << " " << c.y << " " << c.z;
        EXPECT_NEAR(q.y, c.qy, 2e-5) << c.x << " " << c.y << " " << c.z;
        EXPECT_NEAR(q.z, c.qz, 2e-5) << c.x << " " << c.y << " " << c.z;
    }
}

TEST(EffectTemplate, WriterOutputReadsBack) {
    MkData::EffectTemplateSource src;
    src.id = 42;
    MkData::EffectLayerSource l;
    l.type = 1;
    l.objectId = 5;
    l.frames = {"a", "b", "c"};
    l.alpha = {0.5f};
    // Two whole colours that the file splits by channel, so the second must come back as (0, 1, 0)
    // with red and green not swapped between keys.
    l.colors = {{1, 0, 0}, {0, 1, 0}};
    l.frameTime = 30;
    l.startTime = 10;
    l.keys = {{{1, 0, 0}, {2, 2, 2}, {}}};
    src.layers = {l};
    std::vector<uint8_t> bytes = MkData::writeEffectTemplate(src);
    auto t = parseTemplate(bytes.data(), bytes.size(), "w");
    ASSERT_TRUE(t);
    ASSERT_EQ(t->layers.size(), 1u);
    EXPECT_EQ(t->layers[0].type, 1u);
    EXPECT_EQ(t->layers[0].texturePaths.size(), 3u);
    EXPECT_EQ(t->layers[0].alphaKeys, std::vector<float>{0.5f});
    EXPECT_FLOAT_EQ(t->layers[0].colorKeys[1].y, 1.0f);
    EXPECT_FLOAT_EQ(t->layers[0].colorKeys[1].x, 0.0f);
    // Three frames of 30 after a start at 10: 10 + 3 * 30 = 100.
    EXPECT_EQ(t->duration, 100u);
    ASSERT_EQ(t->layers[0].keys.size(), 1u);
    EXPECT_FLOAT_EQ(t->layers[0].keys[0].position.x, 1.0f);
    EXPECT_EQ(t->layers[0].keys[0].rotation, Vantrel::Quaternion());
}

TEST(EffectTemplate, RefusesTemplatesThatCannotPlayOrRunPastTheirBytes) {
    // One layer of type 0: each case changes one field of a template that reads.
    auto build = [](uint32_t layers, uint32_t frames, uint32_t green, uint32_t frameTime, uint32_t start) {
        HandBytes h;
        h.u32(1).u32(layers);
        // At most one layer is written whatever the header claims, and at most four names below,
        // so a case can state a count that its bytes do not back.
        for (uint32_t i = 0; i < std::min(layers, 1u); ++i) {
            h.u32(0).u32(0).u32(0).u32(0).u32(1).u32(frames);
            for (uint32_t f = 0; f < std::min(frames, 4u); ++f) h.name("x", 64);
            h.u32(0).u32(1).f32(1).u32(green);
            for (uint32_t g = 0; g < green; ++g) h.f32(1);
            // One blue value, the single-transform form, the times, then a key of position and
            // scale only: in this form a type 0 layer has no Euler angles.
            h.u32(1).f32(1).byte(0).u32(frameTime).u32(start).f3(0, 0, 0).f3(1, 1, 1);
        }
        return h.b;
    };
    // The unchanged template has to read first; only then does a refusal below show the effect of
    // the one field changed.
    auto ok = build(1, 2, 1, 10, 0);
    ASSERT_TRUE(parseTemplate(ok.data(), ok.size(), "t"));
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* trace;
    };
    std::vector<uint8_t> cut = ok;
    // Takes one byte off the last float of the only key, so all counts still agree and just the
    // key data runs short.
    cut.pop_back();
    // The 32-bit case has two frames of 0x80000000, which make 0x100000000, plus a start of 0x10.
    // In 32 bits that sum would wrap to 16 and pass for a short layer, so the end must be worked
    // out in a wider type.
    const Case cases[] = {
        {"no layers", build(0, 2, 1, 10, 0), "no layers"},
        {"layer count past the bytes", build(1000, 2, 1, 10, 0), "layer count"},
        {"no textures", build(1, 0, 1, 10, 0), "without textures"},
        {"frame count past the bytes", build(1, 5000, 1, 10, 0), "frame count"},
        {"unequal colour counts", build(1, 2, 2, 10, 0), "t colorCount error\n"},
        {"frame time 0", build(1, 2, 1, 0, 0), "frame time 0"},
        {"end past 32 bits", build(1, 2, 1, 0x80000000u, 0x10), "past 32 bits"},
        {"last key cut short", cut, "keys past the bytes"},
    };
    for (const Case& c : cases) {
        TraceCapture trace;
        EXPECT_FALSE(parseTemplate(c.bytes.data(), c.bytes.size(), "t")) << c.what;
        EXPECT_TRUE(trace.has(c.trace)) << c.what;
    }
}

// The key is a base for the species kind plus the skill number: kind -1 adds 0 (5), kind 1 adds 40
// (3 gives 43) and kind 2 adds 200 (14 gives 214). Six lines leave three entries, as one repeats a
// key and two have kinds without a base.
TEST(EffectSkillTable, KeysBySpeciesBaseKeepsTheFirstAndSkipsKindsWithoutABase) {
    std::vector<uint8_t> bytes = MkData::writeSkillEffects(
        {{-1, 5, 11, 800}, {1, 3, 12, 801}, {2, 14, 13, 802}, {1, 3, 99, 999}, {3, 1, 1, 1}, {-2, 0, 1, 1}});
    TraceCapture trace;
    std::map<int32_t, SkillEffectEntry> table;
    parseSkillEffects(bytes.data(), bytes.size(), "mugong", table);
    ASSERT_EQ(table.size(), 3u);
    EXPECT_EQ(table.at(5).motionId, 11);
    EXPECT_EQ(table.at(43).commandArgument, 801);  // the first line of species 43 stays
    EXPECT_EQ(table.at(214).motionId, 13);
    EXPECT_TRUE(trace.has("kind 3 has no species base"));
    EXPECT_TRUE(trace.has("kind -2 has no species base"));

    struct Case {
        std::string text;
        size_t entries;
        const char* trace;
    };
    // Too few lines still yield those present, while a negative or missing count yields nothing;
    // the function returns no verdict, so the trace is the only sign.
    for (const Case& c : {Case{"3\n0\t1\t2\t3\n", 1, "count 3 but 1 lines"},
                          Case{"-2\n0\t1\t2\t3\n", 0, "negative"}, Case{"", 0, "no count"}}) {
        TraceCapture t;
        std::map<int32_t, SkillEffectEntry> out;
        auto b = textBytes(c.text);
        parseSkillEffects(b.data(), b.size(), "mugong", out);
        EXPECT_EQ(out.size(), c.entries) << c.text;
        EXPECT_TRUE(t.has(c.trace)) << c.text;
    }
}

// Builds a record whose sprites differ only in their wait (5, 6, ...), so a test can tell them
// apart after reading.
EmitterRecordData emitterRecord(uint32_t id, int sprites) {
    EmitterRecordData r;
    r.id = id;
    r.maxSize = 64;
    r.minSize = 2;
    r.blendOne = 1;
    r.textureName = "data/effect/texture/spark.tga";
    for (int i = 0; i < sprites; ++i) {
        Vantrel::ParticleDescription d{};
        d.wait = static_cast<uint16_t>(5 + i);
        d.lifetime = 10;
        // As a signed 16-bit number 0xFFF8 is -8; the field holds the raw bits.
        d.colorChange[3] = 0xFFF8;
        d.velocityFactor = 0.9f;
        r.sprites.push_back(d);
    }
    return r;
}

TEST(EffectEmitterFile, ReadsRecordsKeepsTheFirstOfAnIdAndIgnoresAShortTail) {
    std::vector<uint8_t> bytes =
        MkData::writeEmitterFile({emitterRecord(10000, 2), emitterRecord(10001, 1), emitterRecord(10000, 3)});
    // Leftover bytes after the last whole record must neither add a record nor lose the ones
    // already read.
    bytes.insert(bytes.end(), 28, 0xAB);
    auto records = parseEmitterFile(bytes.data(), bytes.size(), "eff");
    ASSERT_EQ(records.size(), 2u);
    // Id 10000 comes twice, with 2 sprites and then with 3; a size of 2 shows that the first was
    // kept.
    EXPECT_EQ(records[0].sprites.size(), 2u);
    EXPECT_EQ(records[0].sprites[1].wait, 6);
    EXPECT_EQ(records[0].sprites[0].colorChange[3], 0xFFF8);
    EXPECT_FLOAT_EQ(records[0].sprites[0].velocityFactor, 0.9f);
    EXPECT_EQ(records[0].blendOne, 1);
    EXPECT_EQ(records[1].id, 10001u);
    EXPECT_EQ(records[1].textureName, "data/effect/texture/spark.tga");
}

TEST(EffectEmitterFile, StopsAtAnEmptyNegativeOrCutRecordKeepingThoseBefore) {
    // An array and not a string literal, because mkstemp writes the chosen name over the six X
    // characters.
    char logPath[] = "/tmp/effect_errorlog_XXXXXX";
    const int fd = mkstemp(logPath);
    ASSERT_GE(fd, 0);
    close(fd);
    // These failures go to the error log file and not to the debug trace, so the test points the
    // log at a file of its own. The path is global state and is set back below, before the file is
    // read.
    Tovask::setErrorLogPath(logPath);
    const std::vector<uint8_t> good = MkData::writeEmitterFile({emitterRecord(10000, 1)});
    std::vector<uint8_t> zero = MkData::writeEmitterFile({emitterRecord(10001, 1)});
    zero[4] = 0;  // sprite count 0
    std::vector<uint8_t> negative = MkData::writeEmitterFile({emitterRecord(10001, 1)});
    // The sprite count fills bytes 4 to 7, low byte first; FF in byte 7 sets the sign bit and
    // makes the count negative.
    negative[7] = 0xFF;
    std::vector<uint8_t> cut = MkData::writeEmitterFile({emitterRecord(10001, 2)});
    // Only the second sprite is cut, yet the whole record is dropped, including its complete first
    // sprite.
    cut.resize(cut.size() - 10);
    for (const std::vector<uint8_t>* bad : {&zero, &negative, &cut}) {
        std::vector<uint8_t> bytes = good;
        bytes.insert(bytes.end(), bad->begin(), bad->end());
        // A record after the bad one is not read; a cut record is the last in its file.
        if (bad != &cut) bytes.insert(bytes.end(), good.begin(), good.end());
        auto records = parseEmitterFile(bytes.data(), bytes.size(), "particleEmitter.eff");
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].id, 10000u);
    }
    Tovask::setErrorLogPath("error.log");
    FILE* f = std::fopen(logPath, "r");
    ASSERT_TRUE(f);
    std::string log;
    char buf[512];
    while (std::fgets(buf, sizeof buf, f)) log += buf;
    std::fclose(f);
    std::remove(logPath);
    // Counts the matching messages in the log: each of the three bad files must report once, no
    // more and no less.
    size_t n = 0;
    for (size_t at = log.find("file(particleEmitter.eff) read error"); at != std::string::npos;
         at = log.find("file(particleEmitter.eff) read error", at + 1))
        ++n;
    EXPECT_EQ(n, 3u);
}

TEST(EffectKeyByte, ClampsOutOfRangeKeysAndKeepsThoseInRange) {
    struct Case {
        float in;
        uint8_t out;
    };
    // The scaled value is truncated, not rounded: 0.5 * 255 = 127.5 gives 127. Converting a float
    // that does not fit the byte is undefined in C++, so clamping has to come before the
    // conversion, and NaN, which fails every ordered comparison, needs to end up at 0.
    for (const Case& c : {Case{0.5f, 127}, Case{1.0f, 255}, Case{0.0f, 0}, Case{-0.5f, 0}, Case{1.5f, 255},
                          Case{std::nanf(""), 0}, Case{1e30f, 255}})
        EXPECT_EQ(keyByte(c.in), c.out) << c.in;
}

TEST(EffectSource, BuildsEveryEffectFileFromText) {
    const std::string src = R"(@effects
texture spark.tga glow.tga
quad 0 quad.txt
mesh 1 tri.txt
vertex 0 0 0 0 0
vertex 1 0 0 1 0
vertex 0 1 0 0 1
tri 0 1 2
template 380003000 glow.xef
layer 0 0 0 1 2 100 0
frames glow glow
alpha 0 0.5
color 1 0.5 0
key 0 1 0 2 2 2
layer 2 1 0 0 1 50 20
frames spark
key 0 0 0 1 1 1 0 90 0
mugong 0 3 17 800000001
emitter 10000 64 4 1 data/effect/texture/spark.tga
sprite 0 2 10 8 255 255 255 255 0 0 0 0.5 0 0 0 -8 0 0.1 0 0.9
)";
    ASSERT_TRUE(MkData::isEffectSource(src));
    std::vector<MkData::MapFile> files;
    std::string error;
    ASSERT_TRUE(MkData::buildEffectSet(src, files, &error)) << error;
    // Files are looked up by path, so the test does not depend on the order in which the builder
    // emits them; at() throws if one is missing.
    std::map<std::string, std::vector<uint8_t>> byPath;
    for (auto& f : files) byPath[f.path] = f.bytes;
    auto& bmp = byPath.at("data/effect/bmplist.lst");
    EXPECT_EQ(*parseNameList(bmp.data(), bmp.size(), "b"),
              (std::vector<std::string>{"spark.tga", "glow.tga"}));
    auto& xobj = byPath.at("data/effect/xobj.lst");
    auto meshes = parseMeshList(xobj.data(), xobj.size(), "x");
    ASSERT_EQ(meshes->slotCount, 2);
    auto& triFile = byPath.at("data/effect/xobj/tri.txt");
    auto tri = parseMesh(triFile.data(), triFile.size(), "tri");
    ASSERT_TRUE(tri);
    // The source gives this vertex v = 1 and the reader turns it to 0, so the builder writes v
    // unturned.
    EXPECT_FLOAT_EQ(tri->vertices[2].v, 0.0f);
    auto& list = byPath.at("data/effect/xeffect.lst");
    EXPECT_EQ(*parseNameList(list.data(), list.size(), "l"), std::vector<std::string>{"glow.xef"});
    auto& tf = byPath.at("data/effect/xeff/glow.xef");
    auto t = parseTemplate(tf.data(), tf.size(), "glow");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->id, 380003000u);
    // The first layer ends at 0 + 2 * 100 = 200 and the second at 20 + 1 * 50 = 70; the later end
    // counts.
    EXPECT_EQ(t->duration, 200u);
    EXPECT_NEAR(t->layers[1].keys[0].rotation.y, std::sqrt(0.5f), 2e-5);
    auto& mg = byPath.at("data/effect/totalmugong.txt");
    std::map<int32_t, SkillEffectEntry> table;
    parseSkillEffects(mg.data(), mg.size(), "m", table);
    EXPECT_EQ(table.at(3).commandArgument, 800000001);
    auto& eff = byPath.at("data/effect/particle/particleEmitter.eff");
    auto em = parseEmitterFile(eff.data(), eff.size(), "e");
    ASSERT_EQ(em.size(), 1u);
    // The text's -8 is stored as its 16-bit pattern 0xFFF8, hence the cast on the expected value.
    EXPECT_EQ(em[0].sprites[0].colorChange[3], static_cast<uint16_t>(-8));

    // Among these sources are a layer before any template, a layer with neither frames nor a key,
    // and an unknown word; each must fail the whole build.
    for (const char* bad :
         {"@effects\nlayer 0 0 0 0 1 10 0\n", "@effects\ntemplate 1 t\nlayer 0 0 0 0 1 10 0\n",
          "@effects\nemitter 5 1 1 0 x\nsprite 0 0 1 1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n",
          "@effects\nbogus\n"}) {
        files.clear();
        EXPECT_FALSE(MkData::buildEffectSet(bad, files, &error)) << bad;
    }
}

}  // namespace
