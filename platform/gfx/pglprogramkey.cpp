/*
 * Packs the selectors of a draw into five words and writes such a key back out as the literals of
 * a specialised shader. Both directions go through one table of bit fields, with put on the way in
 * and get on the way out. The four stage words are filled first, because the shared word is worked
 * out partly from them. Values that the shaders in pglshaders.h treat alike are folded into one,
 * so a branch changed there needs the same change here. A value that does not fit makes put return
 * false, which travels up to an invalid key and then to empty text.
 */
#include "platform/gfx/pglprogramkey.h"

namespace Platform {

namespace {

// As a colour operation this ends the whole run of stages; as an alpha operation it only leaves
// the current alpha as it was.
constexpr int OP_DISABLE = 1;
// Must agree with combine() in the fragment shader: if another operation there starts to read a0,
// packStage has to store argument 0 for it too, or draws that differ only in that argument would
// share a program.
constexpr int OP_MULTIPLYADD = 25, OP_LERP = 26;  // the operations that read argument 0
// The one result target the shader tells apart; any other value writes the current colour.
constexpr int ARG_TEMP = 5;

// Bit fields of the key: the offset and width of each.
struct Field {
    int at, bits;
};
// Fields of one word must not overlap, since put only ORs bits in.
constexpr Field COLOR_OP{0, 5}, COLOR_ARG1{5, 6}, COLOR_ARG2{11, 6}, COLOR_ARG0{17, 6};
constexpr Field ALPHA_OP{23, 5}, ALPHA_ARG1{28, 6}, ALPHA_ARG2{34, 6}, ALPHA_ARG0{40, 6};
constexpr Field RESULT_TEMP{46, 1}, TEXTURE{47, 1}, PROJECTED{48, 3}, TEX_INDEX{51, 2}, TEX_GEN{53, 2},
    TEX_TRANSFORM{55, 1};
// TEX_SIZE, MATERIAL_SOURCE and LIGHT_TYPE give only the first of a run of 4, 4 and 8 equal
// fields, so the next free bit lies past the whole run: LIGHT_TYPE starts at 35 and takes 8 x 2
// bits, which puts FOG at 51.
constexpr Field FLAT{0, 1}, TRANSFORMED{1, 1}, HAS_NORMAL{2, 1}, HAS_DIFFUSE{3, 1}, HAS_SPECULAR{4, 1},
    HAS_PSIZE{5, 1}, TEX_SIZE{6, 3}, LIGHTING{18, 1}, SPECULAR{19, 1}, NORMALIZE{20, 1}, LOCAL_VIEWER{21, 1},
    COLOR_VERTEX{22, 1}, MATERIAL_SOURCE{23, 2}, LIGHT_COUNT{31, 4}, LIGHT_TYPE{35, 2}, FOG{51, 1},
    FOG_VERTEX_MODE{52, 2}, FOG_TABLE_MODE{54, 2}, RANGE_FOG{56, 1}, POINT_SCALE{57, 1}, POINT_SPRITE{58, 1},
    ALPHA_TEST{59, 1}, ALPHA_FUNC{60, 3};

// Writes `value` into `field` (the n-th of a run of equal fields); false when it does not fit.
bool put(uint64_t& word, Field f, int value, int n = 0) {
    // A 5-bit field takes 0 to 31. Refusing 32 here keeps it from spilling into the neighbouring
    // field and giving two different states the same key.
    if (value < 0 || value >= (1 << f.bits)) return false;
    // The field must still be zero: a second put would mix the two values instead of replacing the
    // first.
    word |= uint64_t(value) << (f.at + n * f.bits);
    return true;
}

int get(uint64_t word, Field f, int n = 0) {
    return int((word >> (f.at + n * f.bits)) & ((uint64_t(1) << f.bits) - 1));
}

// Stores only what the fragment shader would read for stage i, and returns false as soon as a
// value does not fit. Operation 4 with arguments 2 and 0, for example, starts the word as 4 + (2
// << 5) = 68. The word must come in as zero.
bool packStage(const GLSelectors& s, int i, uint64_t& w) {
    const bool pointSprite = s.pointSprite;
    if (s.colorOp[i] == OP_DISABLE) return put(w, COLOR_OP, OP_DISABLE);
    bool ok = put(w, COLOR_OP, s.colorOp[i]) && put(w, COLOR_ARG1, s.colorArg1[i]) &&
              put(w, COLOR_ARG2, s.colorArg2[i]);
    if (s.colorOp[i] == OP_MULTIPLYADD || s.colorOp[i] == OP_LERP)
        ok = ok && put(w, COLOR_ARG0, s.colorArg0[i]);
    ok = ok && put(w, ALPHA_OP, s.alphaOp[i]);
    // With alpha disabled the shader never evaluates the alpha arguments, so they stay 0 and
    // cannot split equal programs.
    if (s.alphaOp[i] != OP_DISABLE)
        ok = ok && put(w, ALPHA_ARG1, s.alphaArg1[i]) && put(w, ALPHA_ARG2, s.alphaArg2[i]);
    if (s.alphaOp[i] == OP_MULTIPLYADD || s.alphaOp[i] == OP_LERP)
        ok = ok && put(w, ALPHA_ARG0, s.alphaArg0[i]);
    ok = ok && put(w, RESULT_TEMP, s.resultArg[i] == ARG_TEMP);
    const bool sampled = s.hasTexture[i] != 0;
    ok = ok && put(w, TEXTURE, sampled);
    // The coordinates are read only by a stage that samples, and not at all under point sprites.
    if (sampled && !pointSprite) {
        // stageCoord divides only for 1 to 4, so anything else means no division and is stored as
        // 0.
        const int p = s.projected[i];
        ok = ok && put(w, PROJECTED, p >= 1 && p <= 4 ? p : 0);
        if (s.texIndex[i] < 0) return false;
        // coordSet reads the fourth set for any index past 2, so an index of 7 can share the key
        // of 3. A negative index gets no key at all.
        ok = ok && put(w, TEX_INDEX, s.texIndex[i] > 3 ? 3 : s.texIndex[i]);
        const int g = s.texGen[i];
        ok = ok && put(w, TEX_GEN, g >= 1 && g <= 3 ? g : 0);
        // The shader only asks whether the count is zero, so counts of 2 and 3 share a program.
        ok = ok && put(w, TEX_TRANSFORM, s.texCount[i] != 0);
    }
    return ok;
}

// Needs the finished stage words, which tell it which coordinate sets are read. Inputs that the
// vertex shader skips for pre-transformed vertices (normal, lighting, point scaling) are cleared
// here.
bool packShared(const GLSelectors& s, const std::array<uint64_t, 5>& words, uint64_t& w) {
    const bool untransformed = !s.transformed;
    bool ok = put(w, FLAT, s.flat) && put(w, TRANSFORMED, s.transformed) &&
              put(w, HAS_NORMAL, s.hasNormal && untransformed) && put(w, HAS_DIFFUSE, s.hasDiffuse) &&
              put(w, HAS_SPECULAR, s.hasSpecular) && put(w, HAS_PSIZE, s.hasPsize);
    // Only the coordinate sets that a sampling stage reads as they are need their size.
    for (int set = 0; set < 4; ++set) {
        bool read = false;
        // A stage that is not reached holds only the disable operation, so its texture bit is
        // clear and it never counts as a reader.
        for (int i = 0; i < 4; ++i)
            read = read || ((words[size_t(i)] >> TEXTURE.at & 1) && get(words[size_t(i)], TEX_GEN) == 0 &&
                            get(words[size_t(i)], TEX_INDEX) == set && !s.pointSprite);
        const int size = s.texSize[size_t(set)];
        // If a stage reads set 1 and that set has 2 floats, 2 goes into bits 9 to 11. Sizes
        // outside 1 to 4 become 0, for which padCoord gives a constant.
        if (read) ok = ok && put(w, TEX_SIZE, size >= 1 && size <= 4 ? size : 0, set);
    }
    const bool lighting = s.lighting && untransformed;
    // The specular flag is kept even without lighting, because the fragment shader also uses it to
    // add the specular colour.
    ok = ok && put(w, LIGHTING, lighting) && put(w, SPECULAR, s.specular) &&
         put(w, NORMALIZE, s.normalize && s.hasNormal && untransformed);
    if (lighting) {
        // The viewer setting matters only inside the specular term of addLight, so without
        // specular it is dropped.
        ok = ok && put(w, LOCAL_VIEWER, s.localViewer && s.specular) && put(w, COLOR_VERTEX, s.colorVertex);
        if (s.colorVertex)
            for (int m = 0; m < 4; ++m) {
                const int source = s.materialSource[size_t(m)];
                ok = ok && put(w, MATERIAL_SOURCE, source == 1 || source == 2 ? source : 0, m);
            }
        // The general program's loop stops at eight lights, so a count of 12 gives the same
        // picture as 8.
        const int count = s.lightCount < 0 ? 0 : (s.lightCount > 8 ? 8 : s.lightCount);
        ok = ok && put(w, LIGHT_COUNT, count);
        for (int l = 0; l < count; ++l) {
            const int type = s.lightType[size_t(l)];
            // addLight tests only for 2 and 3; other kinds take the path with position and range
            // but no cone, stored as 1. Lights past the count keep 0.
            ok = ok && put(w, LIGHT_TYPE, type == 2 || type == 3 ? type : 1, l);
        }
    }
    if (s.fog) {
        const int table = s.fogTableMode;
        // The fragment shader's last branch handles every table mode other than 0, 1 and 3 as mode
        // 2.
        const int tableMode = table == 0 || table == 1 || table == 3 ? table : 2;
        ok = ok && put(w, FOG, 1) && put(w, FOG_TABLE_MODE, tableMode);
        // The vertex fog mode is read only when no table mode replaces it and the vertices are not
        // pre-transformed; otherwise it stays 0.
        if (tableMode == 0 && untransformed) {
            // A vertex mode past the known ones leaves the fog factor at 1, which no key value says.
            ok = ok && put(w, FOG_VERTEX_MODE, s.fogVertexMode);
            // With vertex mode 0 the factor does not depend on distance, so the way distance is
            // measured is left out.
            if (s.fogVertexMode != 0) ok = ok && put(w, RANGE_FOG, s.rangeFog);
        }
    }
    ok = ok && put(w, POINT_SCALE, s.pointScale && untransformed) && put(w, POINT_SPRITE, s.pointSprite);
    if (s.alphaTest) {
        const int f = s.alphaFunc;
        // compare() passes everything outside 1 to 7, so function 8, which would not fit in three
        // bits, is stored as 0 with the same result.
        ok = ok && put(w, ALPHA_TEST, 1) && put(w, ALPHA_FUNC, f >= 1 && f <= 7 ? f : 0);
    }
    return ok;
}

// GLSL does not convert an integer to a bool, so these selectors have to be written as true or
// false.
std::string boolText(uint64_t word, Field f) {
    return get(word, f) ? "true" : "false";
}

// The shaders read these literals both by component (.x) and by index ([s]), which a vector
// constructor allows.
std::string ivec4Text(int a, int b, int c, int d) {
    return "ivec4(" + std::to_string(a) + ", " + std::to_string(b) + ", " + std::to_string(c) + ", " +
           std::to_string(d) + ")";
}

// Turns the layout around: the key keeps all fields of a stage together, while the shader wants
// one selector for all four stages, with component s belonging to stage s.
std::string stageVector(const GLProgramKey& key, Field f) {
    const auto& w = key.words;
    return ivec4Text(get(w[0], f), get(w[1], f), get(w[2], f), get(w[3], f));
}

}  // namespace

// Gives equal keys to draws that the same specialised program can serve. The caller must check
// valid before using the words.
GLProgramKey makeProgramKey(const GLSelectors& s) {
    GLProgramKey key;
    bool reached = true;
    for (int i = 0; i < 4; ++i) {
        uint64_t& w = key.words[size_t(i)];
        // Stages after the first disabled one are never run.
        if (!reached || s.colorOp[size_t(i)] == OP_DISABLE) {
            reached = false;
            // Leftover operations and arguments in later stages are dropped, so they cannot make a
            // new key.
            w = OP_DISABLE;
            continue;
        }
        // Returns a fresh key rather than the half-filled one, so all failed keys compare equal.
        if (!packStage(s, i, w)) return GLProgramKey{};
    }
    // The output is an element of the same array that is passed for reading; this works because
    // packShared looks only at words 0 to 3.
    if (!packShared(s, key.words, key.words[4])) return GLProgramKey{};
    key.valid = true;
    return key;
}

// The text has to stand before the shader source, whose own K_ definitions are skipped once
// K_SPECIALISED exists. The flat-shading bit gets no line here, so whoever builds the program must
// apply it separately.
std::string programDefines(const GLProgramKey& key) {
    if (!key.valid) return {};
    const uint64_t w = key.words[4];
    std::string out = "#define K_SPECIALISED 1\n";
    auto line = [&](const char* name, const std::string& value) {
        out += "#define ";
        out += name;
        out += ' ';
        out += value;
        out += '\n';
    };
    line("K_TRANSFORMED", boolText(w, TRANSFORMED));
    line("K_HASNORMAL", boolText(w, HAS_NORMAL));
    line("K_HASDIFFUSE", boolText(w, HAS_DIFFUSE));
    line("K_HASSPECULAR", boolText(w, HAS_SPECULAR));
    line("K_HASPSIZE", boolText(w, HAS_PSIZE));
    line("K_TEXSIZE",
         ivec4Text(get(w, TEX_SIZE, 0), get(w, TEX_SIZE, 1), get(w, TEX_SIZE, 2), get(w, TEX_SIZE, 3)));
    line("K_LIGHTING", boolText(w, LIGHTING));
    line("K_SPECULAR", boolText(w, SPECULAR));
    line("K_NORMALIZE", boolText(w, NORMALIZE));
    line("K_LOCALVIEWER", boolText(w, LOCAL_VIEWER));
    line("K_COLORVERTEX", boolText(w, COLOR_VERTEX));
    line("K_MATERIALSOURCE", ivec4Text(get(w, MATERIAL_SOURCE, 0), get(w, MATERIAL_SOURCE, 1),
                                       get(w, MATERIAL_SOURCE, 2), get(w, MATERIAL_SOURCE, 3)));
    line("K_LIGHTCOUNT", std::to_string(get(w, LIGHT_COUNT)));
    std::string types = "(int[8](";
    for (int l = 0; l < 8; ++l) types += std::to_string(get(w, LIGHT_TYPE, l)) + (l < 7 ? ", " : "))");
    line("K_LIGHTTYPE", types);
    // The lights written out one by one: a loop over a constant array may stay a loop, each light's
    // kind then read from a local array at every vertex.
    std::string lights;
    // Two lights of kinds 3 and 1 give "addLight(0, 3, camNormal, camPos); addLight(1, 1,
    // camNormal, camPos); ", and no lights give an empty macro. camNormal and camPos are locals of
    // the vertex shader's main, so renaming them there breaks this text. The test against 8 is
    // needed because the 4-bit count could hold up to 15.
    for (int l = 0; l < get(w, LIGHT_COUNT) && l < 8; ++l)
        lights += "addLight(" + std::to_string(l) + ", " + std::to_string(get(w, LIGHT_TYPE, l)) +
                  ", camNormal, camPos); ";
    line("K_LIGHTS", lights);
    line("K_FOG", boolText(w, FOG));
    line("K_FOGVERTEXMODE", std::to_string(get(w, FOG_VERTEX_MODE)));
    line("K_FOGTABLEMODE", std::to_string(get(w, FOG_TABLE_MODE)));
    line("K_RANGEFOG", boolText(w, RANGE_FOG));
    line("K_POINTSCALE", boolText(w, POINT_SCALE));
    line("K_POINTSPRITE", boolText(w, POINT_SPRITE));
    line("K_ALPHATEST", boolText(w, ALPHA_TEST));
    line("K_ALPHAFUNC", std::to_string(get(w, ALPHA_FUNC)));
    line("K_TEXINDEX", stageVector(key, TEX_INDEX));
    line("K_TEXGEN", stageVector(key, TEX_GEN));
    line("K_TEXCOUNT", stageVector(key, TEX_TRANSFORM));
    line("K_PROJECTED", stageVector(key, PROJECTED));
    line("K_HASTEXTURE", stageVector(key, TEXTURE));
    line("K_COLOROP", stageVector(key, COLOR_OP));
    line("K_COLORARG1", stageVector(key, COLOR_ARG1));
    line("K_COLORARG2", stageVector(key, COLOR_ARG2));
    line("K_COLORARG0", stageVector(key, COLOR_ARG0));
    line("K_ALPHAOP", stageVector(key, ALPHA_OP));
    line("K_ALPHAARG1", stageVector(key, ALPHA_ARG1));
    line("K_ALPHAARG2", stageVector(key, ALPHA_ARG2));
    line("K_ALPHAARG0", stageVector(key, ALPHA_ARG0));
    std::string results = "ivec4(";
    // The key holds one bit per stage; 5 selects the temporary register, and 1 stands for every
    // other target.
    for (int i = 0; i < 4; ++i)
        results += std::string(get(key.words[size_t(i)], RESULT_TEMP) ? "5" : "1") + (i < 3 ? ", " : ")");
    line("K_RESULTARG", results);
    return out;
}

}  // namespace Platform
