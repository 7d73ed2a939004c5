// The key of a specialised program: which selector values become which literals in its source,
// which differences the key ignores because no formula sees them, and which values make no key.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/gfx/pglprogramkey.h"

using namespace Platform;

namespace glprogramkey {

// A textured screen quad: one stage modulating the texture by the vertex colour, the next disabled.
GLSelectors screenQuad() {
    // The arrays hold four entries, one for each texture stage; texSize is indexed by coordinate
    // set instead. Most cases below start from this value and change a few fields, so an edit here
    // shifts their expected literals and keys too.
    GLSelectors s;
    s.transformed = true;
    s.hasDiffuse = true;
    s.texSize = {2, 0, 0, 0};
    // Operation 4 is the modulation and 1 disables a stage, so stages 1 to 3 are off and their
    // arguments should not count.
    s.colorOp = {4, 1, 1, 1};
    s.colorArg1 = {2, 2, 2, 2};
    s.colorArg2 = {1, 1, 1, 1};
    s.alphaOp = {4, 1, 1, 1};
    s.alphaArg1 = {2, 2, 2, 2};
    s.alphaArg2 = {1, 1, 1, 1};
    s.resultArg = {1, 1, 1, 1};
    s.hasTexture = {1, 0, 0, 0};
    return s;
}

// A lit model in camera space, with normals.
GLSelectors litModel() {
    // The quad's stages are kept. The transformed flag has to be cleared, because the key drops
    // lighting for pre-transformed vertices.
    GLSelectors s = screenQuad();
    s.transformed = false;
    s.hasNormal = true;
    s.lighting = true;
    return s;
}

// The lines are looked for anywhere in the generated text, in no set order, and defines that a
// case does not list go unchecked.
struct DefinesCase {
    const char* name;
    std::function<GLSelectors()> make;
    std::vector<std::string> lines;
};

// Each case goes from selectors to a key and from the key to source text, so the literals show
// what the key kept, not what was put in. In the first case colorArg1 goes in as (2, 2, 2, 2) and
// comes out as (2, 0, 0, 0), since the disabled stages lose their arguments.
TEST(GLProgramKey, SelectorsBecomeTheseLiterals) {
    const std::vector<DefinesCase> cases = {
        {"a modulated screen quad",
         screenQuad,
         {"#define K_SPECIALISED 1", "#define K_TRANSFORMED true", "#define K_HASDIFFUSE true",
          "#define K_HASNORMAL false", "#define K_TEXSIZE ivec4(2, 0, 0, 0)",
          "#define K_COLOROP ivec4(4, 1, 1, 1)", "#define K_COLORARG1 ivec4(2, 0, 0, 0)",
          "#define K_COLORARG2 ivec4(1, 0, 0, 0)", "#define K_ALPHAOP ivec4(4, 0, 0, 0)",
          "#define K_HASTEXTURE ivec4(1, 0, 0, 0)", "#define K_RESULTARG ivec4(1, 1, 1, 1)",
          "#define K_LIGHTING false", "#define K_FOG false", "#define K_ALPHATEST false",
          "#define K_POINTSPRITE false"}},
        {"a directional and a spot light, specular seen from the vertex",
         [] {
             // Light types past lightCount are written as 0, so leftovers in unused slots cannot
             // split keys. The two lights in use are also unrolled into addLight calls that carry
             // index and type.
             GLSelectors s = litModel();
             s.lightCount = 2;
             s.lightType = {3, 2, 1, 1, 1, 1, 1, 1};
             s.specular = s.localViewer = s.normalize = true;
             return s;
         },
         {"#define K_LIGHTING true", "#define K_LIGHTCOUNT 2",
          "#define K_LIGHTTYPE (int[8](3, 2, 0, 0, 0, 0, 0, 0))",
          "#define K_LIGHTS addLight(0, 3, camNormal, camPos); addLight(1, 2, camNormal, camPos); ",
          "#define K_SPECULAR true", "#define K_LOCALVIEWER true", "#define K_NORMALIZE true",
          "#define K_HASNORMAL true", "#define K_TRANSFORMED false"}},
        {"vertex colours as material sources, an unknown source read as the material",
         [] {
             GLSelectors s = litModel();
             s.colorVertex = true;
             s.materialSource = {1, 2, 0, 7};
             return s;
         },
         {"#define K_COLORVERTEX true", "#define K_MATERIALSOURCE ivec4(1, 2, 0, 0)"}},
        {"lighting asked of pre-transformed vertices stays off",
         [] {
             // The light count falls to 0 along with the lighting flag, and the list of addLight
             // calls is empty.
             GLSelectors s = screenQuad();
             s.lighting = true;
             s.lightCount = 1;
             s.lightType = {3};
             return s;
         },
         {"#define K_LIGHTING false", "#define K_LIGHTCOUNT 0", "#define K_LIGHTS "}},
        {"more than eight lights count as eight",
         [] {
             // The count of 12 is cut to 8, and the unknown type 9 in the last slot becomes 1.
             GLSelectors s = litModel();
             s.lightCount = 12;
             s.lightType = {1, 1, 1, 1, 1, 1, 1, 9};
             return s;
         },
         {"#define K_LIGHTCOUNT 8", "#define K_LIGHTTYPE (int[8](1, 1, 1, 1, 1, 1, 1, 1))"}},
        {"linear vertex fog by range",
         [] {
             GLSelectors s = litModel();
             s.fog = s.rangeFog = true;
             s.fogVertexMode = 3;
             return s;
         },
         {"#define K_FOG true", "#define K_FOGVERTEXMODE 3", "#define K_FOGTABLEMODE 0",
          "#define K_RANGEFOG true"}},
        {"table fog: the vertex mode and range are not read",
         [] {
             // A table mode other than 0 takes precedence: vertex mode 3 is written as 0 and the
             // range flag as false.
             GLSelectors s = litModel();
             s.fog = s.rangeFog = true;
             s.fogVertexMode = 3;
             s.fogTableMode = 1;
             return s;
         },
         {"#define K_FOGTABLEMODE 1", "#define K_FOGVERTEXMODE 0", "#define K_RANGEFOG false"}},
        {"an unknown table mode is drawn as the squared exponential",
         [] {
             GLSelectors s = litModel();
             s.fog = true;
             s.fogTableMode = 7;
             return s;
         },
         {"#define K_FOGTABLEMODE 2"}},
        {"alpha test passing greater values",
         [] {
             GLSelectors s = screenQuad();
             s.alphaTest = true;
             s.alphaFunc = 5;
             return s;
         },
         {"#define K_ALPHATEST true", "#define K_ALPHAFUNC 5"}},
        {"an alpha function outside less..greater-equal always passes",
         [] {
             // The test stays on in the key and just its function becomes 0, so 8 is not treated
             // as a disabled test.
             GLSelectors s = screenQuad();
             s.alphaTest = true;
             s.alphaFunc = 8;
             return s;
         },
         {"#define K_ALPHATEST true", "#define K_ALPHAFUNC 0"}},
        {"a second stage blending into the temporary register from coordinate set 1",
         [] {
             // Stage 0 modulates and loses its argument 0, while operation 26 in stage 1 reads it,
             // so (3, 3, 0, 0) becomes (0, 3, 0, 0). Stage 1 samples with set 1, which is why that
             // set's size of 3 survives.
             GLSelectors s = screenQuad();
             s.texSize = {2, 3, 0, 0};
             s.colorOp = {4, 26, 1, 1};
             s.colorArg0 = {3, 3, 0, 0};
             s.resultArg = {1, 5, 1, 1};
             s.texIndex = {0, 1, 0, 0};
             s.hasTexture = {1, 1, 0, 0};
             return s;
         },
         {"#define K_COLOROP ivec4(4, 26, 1, 1)", "#define K_COLORARG0 ivec4(0, 3, 0, 0)",
          "#define K_RESULTARG ivec4(1, 5, 1, 1)", "#define K_TEXINDEX ivec4(0, 1, 0, 0)",
          "#define K_TEXSIZE ivec4(2, 3, 0, 0)", "#define K_HASTEXTURE ivec4(1, 1, 0, 0)"}},
        {"projected, generated and transformed coordinates: the set's size is not read",
         [] {
             // With generated coordinates the vertex's own set is not used, so its size of 2 is
             // written as 0. The count of 3 comes out as 1.
             GLSelectors s = litModel();
             s.projected = {3, 0, 0, 0};
             s.texGen = {2, 0, 0, 0};
             s.texCount = {3, 0, 0, 0};
             return s;
         },
         {"#define K_PROJECTED ivec4(3, 0, 0, 0)", "#define K_TEXGEN ivec4(2, 0, 0, 0)",
          "#define K_TEXCOUNT ivec4(1, 0, 0, 0)", "#define K_TEXSIZE ivec4(0, 0, 0, 0)"}},
        {"point sprites sample at the point's own coordinate",
         [] {
             GLSelectors s = screenQuad();
             s.pointSprite = true;
             s.projected = {3, 0, 0, 0};
             return s;
         },
         {"#define K_POINTSPRITE true", "#define K_PROJECTED ivec4(0, 0, 0, 0)",
          "#define K_TEXSIZE ivec4(0, 0, 0, 0)"}},
    };
    for (const DefinesCase& c : cases) {
        SCOPED_TRACE(c.name);
        const GLProgramKey key = makeProgramKey(c.make());
        // An invalid key ends the whole test here, since its defines would be empty and each
        // search below would fail for the same reason.
        ASSERT_TRUE(key.valid);
        const std::string defines = programDefines(key);
        // The newline is part of the search so that a line must match to its end. Without it the
        // empty "#define K_LIGHTS " would also be found in front of a list of addLight calls.
        for (const std::string& line : c.lines)
            EXPECT_NE(std::string::npos, defines.find(line + "\n")) << line;
    }
}

// The change is applied to a fresh screenQuad, and sameKey says whether the result must equal the
// key of the untouched one.
struct PairCase {
    const char* name;
    std::function<void(GLSelectors&)> change;
    bool sameKey;
};

// Keys that differ without need would build the same program twice, and keys that match wrongly
// would draw with the wrong formula, so both directions are tested. The quad has one active stage
// and no lighting, fog or alpha test, which makes edits to those parts invisible.
TEST(GLProgramKey, OnlyDifferencesAFormulaSeesMakeAnotherKey) {
    const std::vector<PairCase> cases = {
        {"stages after a disabled one", [](GLSelectors& s) { s.colorArg1[2] = 4; }, true},
        {"argument 0 of a modulation", [](GLSelectors& s) { s.colorArg0[0] = 3; }, true},
        {"lights while lighting is off", [](GLSelectors& s) { s.lightCount = 3; }, true},
        {"the coordinate set of a stage with no texture", [](GLSelectors& s) { s.texIndex[1] = 2; }, true},
        {"the size of a coordinate set no stage reads", [](GLSelectors& s) { s.texSize[3] = 4; }, true},
        {"fog modes while fog is off", [](GLSelectors& s) { s.fogTableMode = 3; }, true},
        {"the alpha function while the test is off", [](GLSelectors& s) { s.alphaFunc = 3; }, true},
        {"flat shading", [](GLSelectors& s) { s.flat = true; }, false},
        {"the first stage's operation", [](GLSelectors& s) { s.colorOp[0] = 5; }, false},
        {"the texture of the first stage", [](GLSelectors& s) { s.hasTexture[0] = 0; }, false},
        {"the vertex colour", [](GLSelectors& s) { s.hasDiffuse = false; }, false},
        {"the alpha test", [](GLSelectors& s) { s.alphaTest = true; }, false},
    };
    const GLProgramKey base = makeProgramKey(screenQuad());
    ASSERT_TRUE(base.valid);
    for (const PairCase& c : cases) {
        SCOPED_TRACE(c.name);
        GLSelectors s = screenQuad();
        c.change(s);
        const GLProgramKey key = makeProgramKey(s);
        ASSERT_TRUE(key.valid);
        EXPECT_EQ(c.sameKey, key == base);
        // Equal keys must hash alike or a hash table would miss the stored entry. Hashes of
        // different keys are not compared, because collisions are allowed.
        if (c.sameKey) {
            EXPECT_EQ(GLProgramKeyHash{}(base), GLProgramKeyHash{}(key));
        }
    }
    // Alpha arguments are not read under a disabled alpha operation.
    GLSelectors a = screenQuad(), b = screenQuad();
    // Both sides get the disabled operation, so the alpha arguments are all that differs between
    // them.
    a.alphaOp[0] = b.alphaOp[0] = 1;
    b.alphaArg1[0] = 3;
    b.alphaArg2[0] = 4;
    EXPECT_EQ(makeProgramKey(a), makeProgramKey(b));
    // Argument 0 is read by a lerp.
    a = b = screenQuad();
    // The same edit to argument 0 left the key alone under modulation in the table above;
    // operation 26 is what makes it count.
    a.colorOp[0] = b.colorOp[0] = 26;
    b.colorArg0[0] = 3;
    EXPECT_FALSE(makeProgramKey(a) == makeProgramKey(b));
}

// Unknown light types or table fog modes are replaced by a known value, but these make the whole
// key invalid. Cutting 40 or 64 down to fit could instead produce the key of some other, valid
// combination.
TEST(GLProgramKey, ValuesTheKeyCannotHoldMakeNoKey) {
    const std::vector<std::pair<const char*, std::function<void(GLSelectors&)>>> cases = {
        {"an operation past 31", [](GLSelectors& s) { s.colorOp[0] = 40; }},
        {"an argument past 63", [](GLSelectors& s) { s.colorArg1[0] = 64; }},
        {"a negative argument", [](GLSelectors& s) { s.alphaArg2[0] = -1; }},
        {"a negative coordinate set", [](GLSelectors& s) { s.texIndex[0] = -2; }},
        {"an unknown vertex fog mode",
         [](GLSelectors& s) {
             // The table mode stays at 0, so the vertex mode is the one in use and its value 5 is
             // what rejects the key.
             s.transformed = false;
             s.fog = true;
             s.fogVertexMode = 5;
         }},
    };
    for (const auto& [name, change] : cases) {
        SCOPED_TRACE(name);
        GLSelectors s = screenQuad();
        change(s);
        const GLProgramKey key = makeProgramKey(s);
        EXPECT_FALSE(key.valid);
        // An invalid key gives empty text rather than a partial set of defines, so valid has to be
        // checked before the text is used.
        EXPECT_EQ("", programDefines(key));
    }
}

}  // namespace glprogramkey
