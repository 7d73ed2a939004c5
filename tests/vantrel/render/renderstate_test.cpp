/*
 * Pins down, for the render state classes, the exact device calls they make, when two states count
 * as equal, how they print and which defaults a scene receives. The tests are mostly tables of
 * factories: a row builds a state, the state is applied through a GStateSet indexed by kind, and
 * the recorder's log is compared with the expected lines. A GStateSet plays two parts, as the set
 * wanted for an item and as the memory of what the device currently holds; applyChanged compares
 * the two and applyAll ignores the comparison. Because taking the log empties it, the order of
 * apply and takeCalls matters throughout.
 */
#include "render_fixture.h"
#include "vantrel/render/vrenderstate.h"
#include "vantrel/render/vstateset.h"
#include "vantrel/render/vtexture.h"
#include "vantrel/scene/vscene.h"

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace Vantrel;
using namespace Platform;
using Calls = std::vector<std::string>;

namespace {

// Builds a line in the recorder's own format, so the spacing and the decimal value must match it
// character for character; rs(7, 1) gives "setRenderState 7 1".
std::string rs(std::uint32_t state, std::uint32_t value) {
    return "setRenderState " + std::to_string(state) + " " + std::to_string(value);
}

// The stage is fixed at 0, the one stage the expected texture calls address.
std::string tss(std::uint32_t type, std::uint32_t value) {
    return "setTextureStageState 0 " + std::to_string(type) + " " + std::to_string(value);
}

// The lines a state prints below the base lines.
std::string ownPrint(const GRenderState& state) {
    // Finds the index line that ends the base part and returns what follows its line break. If the
    // marker is missing, find yields npos, the second search yields npos too, and npos + 1 wraps
    // to 0, so the whole text comes back and the comparison fails with readable output instead of
    // throwing.
    std::ostringstream out;
    state.print(out, "> ");
    std::string text = out.str();
    std::string marker = "GRenderState: index = ";
    std::size_t at = text.find(marker);
    at = text.find('\n', at);
    return text.substr(at + 1);
}

class RenderStateTest : public rendertest::RecordingFixture {};

// One table line: a label for the failure trace, a factory whose result the caller must delete,
// and the complete call log expected. An empty list means that the state must not touch the
// device.
struct ApplyRow {
    const char* what;
    std::function<GRenderState*()> make;
    Calls expected;
};

}  // namespace

TEST_F(RenderStateTest, EachStateAppliesExactlyItsDeviceCalls) {
    // The parameters are the same for all modes, so the rows show which of them a mode sends:
    // linear sends start, end and the range flag, exponential sends the density, and off or
    // unchanged send no parameters even with the range flag set.
    auto fog = [](int mode, bool range) {
        auto* f = new GRSFog();
        f->mode_ = mode;
        f->color_ = GColor32(0xFF336699u);
        f->start_ = 10.0f;
        f->end_ = 90.0f;
        f->density_ = 0.25f;
        f->rangeFog_ = range;
        return f;
    };
    // Values worth tracing: an alpha reference of 300 is sent as 255, and ALWAYS sends just the
    // disable. Blending sends its factors even when disabled. Red and blue writes make 1 + 4 = 5
    // in the colour mask. The line pattern packs the repeat in the low 16 bits and the pattern
    // above it, so 0xAAAA with 3 becomes 0xAAAA0003. The texture factor goes out as opaque black
    // whatever colour or switch was given. Unknown cull and fill modes send nothing.
    const std::vector<ApplyRow> rows = {
        {"alpha GREATER 150",
         [] { return new GRSAlphaTest(CMP_GREATER, 150); },
         {rs(RS_ALPHATESTENABLE, 1), rs(RS_ALPHAFUNC, 5), rs(RS_ALPHAREF, 150)}},
        {"alpha ALWAYS switches the test off",
         [] { return new GRSAlphaTest(CMP_ALWAYS, 30); },
         {rs(RS_ALPHATESTENABLE, 0)}},
        {"alpha NEVER",
         [] { return new GRSAlphaTest(CMP_NEVER, 300); },
         {rs(RS_ALPHATESTENABLE, 1), rs(RS_ALPHAFUNC, 1), rs(RS_ALPHAREF, 255)}},
        {"blending disabled",
         [] { return new GRSBlending(BLEND_SRCALPHA, BLEND_INVSRCALPHA, false); },
         {rs(RS_SRCBLEND, 5), rs(RS_DESTBLEND, 6), rs(RS_ALPHABLENDENABLE, 0)}},
        {"blending one/one",
         [] { return new GRSBlending(BLEND_ONE, BLEND_ONE, true); },
         {rs(RS_SRCBLEND, 2), rs(RS_DESTBLEND, 2), rs(RS_ALPHABLENDENABLE, 1)}},
        {"cull CW", [] { return new GRSCullMode(0); }, {rs(RS_CULLMODE, CULL_CW)}},
        {"cull CCW", [] { return new GRSCullMode(1); }, {rs(RS_CULLMODE, CULL_CCW)}},
        {"cull off", [] { return new GRSCullMode(2); }, {rs(RS_CULLMODE, CULL_NONE)}},
        {"cull unknown", [] { return new GRSCullMode(7); }, {}},
        {"depth none", [] { return new GRSDepthTest(GRSDepthTest::NO_TEST); }, {rs(RS_ZENABLE, 0)}},
        {"depth ALWAYS leaves ZFUNC", [] { return new GRSDepthTest(CMP_ALWAYS); }, {rs(RS_ZENABLE, 1)}},
        {"depth GREATER", [] { return new GRSDepthTest(CMP_GREATER); }, {rs(RS_ZENABLE, 1), rs(RS_ZFUNC, 5)}},
        {"depth mask on", [] { return new GRSDepthMask(true); }, {rs(RS_ZWRITEENABLE, 1)}},
        {"depth mask off", [] { return new GRSDepthMask(false); }, {rs(RS_ZWRITEENABLE, 0)}},
        {"shade flat", [] { return new GRSShadeModel(SHADE_FLAT); }, {rs(RS_SHADEMODE, 1)}},
        {"fill filled", [] { return new GRSFillMode(0); }, {rs(RS_FILLMODE, FILL_SOLID)}},
        {"fill lines", [] { return new GRSFillMode(1); }, {rs(RS_FILLMODE, FILL_WIREFRAME)}},
        {"fill points", [] { return new GRSFillMode(2); }, {rs(RS_FILLMODE, FILL_POINT)}},
        {"fill unknown", [] { return new GRSFillMode(3); }, {}},
        {"lighting on", [] { return new GRSLighting(true); }, {rs(RS_LIGHTING, 1)}},
        {"highlight", [] { return new GRSHighlight(true); }, {}},
        {"dithering off", [] { return new GRSDithering(false); }, {rs(RS_DITHERENABLE, 0)}},
        {"colour mask green and alpha off",
         [] { return new GRSColorMask(true, false, true, false); },
         {rs(RS_COLORWRITEENABLE, 5)}},
        {"line pattern",
         [] { return new GRSLinePattern(0xAAAA, 3); },
         {rs(RS_LINEPATTERN, 3u | (0xAAAAu << 16))}},
        {"transparency on",
         [] { return new GRSTransparency(true); },
         {rs(RS_ALPHABLENDENABLE, 1), rs(RS_ZWRITEENABLE, 0)}},
        {"fog unchanged", [fog] { return fog(GRSFog::UNCHANGED, true); }, {}},
        {"fog off", [fog] { return fog(GRSFog::OFF, true); }, {rs(RS_FOGENABLE, 0)}},
        {"fog linear",
         [fog] { return fog(GRSFog::LINEAR, true); },
         {rs(RS_FOGENABLE, 1), rs(RS_FOGVERTEXMODE, 3), rs(RS_FOGCOLOR, 0xFF336699u),
          rs(RS_FOGSTART, floatBits(10.0f)), rs(RS_FOGEND, floatBits(90.0f)), rs(RS_RANGEFOGENABLE, 1)}},
        {"fog exp",
         [fog] { return fog(GRSFog::EXP, true); },
         {rs(RS_FOGENABLE, 1), rs(RS_FOGVERTEXMODE, 1), rs(RS_FOGCOLOR, 0xFF336699u),
          rs(RS_FOGDENSITY, floatBits(0.25f))}},
        {"texture factor keeps opaque black",
         [] { return new GRSTFactor(GColor32(100, 100, 100, 100), true); },
         {rs(RS_TEXTUREFACTOR, 0xFF000000u), tss(TSS_ALPHAARG1, TA_TEXTURE), tss(TSS_ALPHAARG2, TA_TFACTOR),
          tss(TSS_ALPHAOP, TOP_MODULATE)}},
        {"texture factor off applies the same",
         [] { return new GRSTFactor(GColor32(1, 2, 3, 4), false); },
         {rs(RS_TEXTUREFACTOR, 0xFF000000u), tss(TSS_ALPHAARG1, TA_TEXTURE), tss(TSS_ALPHAARG2, TA_TFACTOR),
          tss(TSS_ALPHAOP, TOP_MODULATE)}},
    };
    for (const ApplyRow& row : rows) {
        SCOPED_TRACE(row.what);
        // The factory's result is owned here, so the state is deleted at the end of the pass,
        // after its calls have been compared.
        std::unique_ptr<GRenderState> state(row.make());
        GStateSet device;
        // Apply receives the whole set because some states look at other kinds. Here just the
        // state's own slot is filled, so the expected lists describe a state with no neighbours to
        // consult.
        device[state->getKind()] = state.get();
        state->apply(device);
        EXPECT_EQ(takeCalls(), row.expected);
    }
}

TEST_F(RenderStateTest, TransformMaterialAndTextureReachTheDevice) {
    GRSTransform transform;
    // The log lists the matrix row by row with the translation in the last row, hence the trailing
    // 1 2 3 1. The normalize flag travels with the transform as a second call.
    transform.matrix_.setTranslation(1, 2, 3);
    transform.normalizeNormals_ = true;
    GStateSet device;
    transform.apply(device);
    EXPECT_EQ(takeCalls(),
              (Calls{"setTransform 256 1 0 0 0 0 1 0 0 0 0 1 0 1 2 3 1", rs(RS_NORMALIZENORMALS, 1)}));

    GRSMaterial material;
    material.setDiffuse(0.5f, 0.25f, 0.125f);
    material.setSpecular(0.1f, 0.2f, 0.3f);
    // The alpha is shared by the colours rather than kept for diffuse alone: the emissive colour,
    // never set here, reads back with alpha 0.75 further down.
    material.setAlpha(0.75f);
    material.setPower(4);
    material.apply(device);
    EXPECT_EQ(takeCalls(), (Calls{"setMaterial 0.5 0.25 0.125 0.75"}));
    // The log line carries the diffuse colour only, so the remaining fields have to be read back
    // from the recorder. Ambient red 1 and emissive red 0.3 are the material's defaults, which
    // shows that untouched colours are sent too.
    GfxMaterial held{};
    recorder_->getMaterial(&held);
    // Field order of the device record: diffuse, ambient, specular, emissive, power.
    EXPECT_EQ(held.diffuse.g, 0.25f);
    EXPECT_EQ(held.ambient.r, 1.0f);
    EXPECT_EQ(held.specular.b, 0.3f);
    EXPECT_EQ(held.emissive.r, 0.3f);
    EXPECT_EQ(held.emissive.a, 0.75f);
    EXPECT_EQ(held.power, 4.0f);

    // No handle, and a handle that cannot load, bind the default texture.
    GTexture none(nullptr);
    none.apply(device);
    EXPECT_EQ(takeCalls(), (Calls{"setTexture 0 " + defaultTextureName()}));
}

TEST_F(RenderStateTest, GreyConstructorTakesAmbientFirst) {
    // Four different greys make a swapped pair of arguments visible. Each grey fills red, green
    // and blue, while alpha is set to 1 and the power stays at 10.
    GRSMaterial m(0.1f, 0.2f, 0.3f, 0.4f);
    EXPECT_EQ(m.ambient_, GColor(0.1f, 0.1f, 0.1f, 1.0f));
    EXPECT_EQ(m.diffuse_, GColor(0.2f, 0.2f, 0.2f, 1.0f));
    EXPECT_EQ(m.specular_, GColor(0.3f, 0.3f, 0.3f, 1.0f));
    EXPECT_EQ(m.emissive_, GColor(0.4f, 0.4f, 0.4f, 1.0f));
    EXPECT_EQ(m.power_, 10.0f);
    GRSMaterial d;
    EXPECT_EQ(d.diffuse_, GColor(0, 0, 0, 1));
    EXPECT_EQ(d.emissive_, GColor(0.3f, 0.3f, 0.3f, 1.0f));
    // Index -1 means that the material has no shared number, which is why two default materials do
    // not count as equal in the table below.
    EXPECT_EQ(d.getIndex(), -1);
}

namespace {

// Two factories of the same kind and whether a from the first counts as equal to b from the
// second. The verdict also predicts the number of state changes when b follows a.
struct EqualRow {
    const char* what;
    std::function<GRenderState*()> a;
    std::function<GRenderState*()> b;
    bool equal;
};

}  // namespace

// A second item whose states count as equal to the device's costs no device call; one whose state
// does not applies exactly that kind.
TEST_F(RenderStateTest, SkippingFollowsEqualityForEveryKind) {
    // Returns a factory rather than a state. The arguments are captured by value because the
    // factory is called long after this lambda has returned.
    auto blend = [](std::uint32_t s, std::uint32_t d, bool on) {
        return [=] { return new GRSBlending(s, d, on); };
    };
    auto tfactor = [](bool on) { return [=] { return new GRSTFactor(GColor32(0u), on); }; };
    // Both textures are built on this one handle, so the texture row shows that sharing a handle
    // is not enough to count as equal.
    auto handle = std::make_shared<GHTex>();
    // Equality here is not sameness of content. GREATER 150 and LESS 80 count as equal, so the
    // second is skipped, while two identical custom blendings, default materials or dashed
    // patterns count as different and are applied again. Solid patterns match whatever their
    // repeat, and a shade model outside the known values matches GOURAUD. Changing how a state
    // gets its index moves rows between these groups and so changes what reaches the device.
    const std::vector<EqualRow> rows = {
        {"alpha GREATER 150 vs LESS 80", [] { return new GRSAlphaTest(CMP_GREATER, 150); },
         [] { return new GRSAlphaTest(CMP_LESS, 80); }, true},
        {"alpha GREATER vs NEVER", [] { return new GRSAlphaTest(CMP_GREATER, 150); },
         [] { return new GRSAlphaTest(CMP_NEVER, 150); }, false},
        {"alpha GREATER vs ALWAYS", [] { return new GRSAlphaTest(CMP_GREATER, 150); },
         [] { return new GRSAlphaTest(CMP_ALWAYS, 150); }, false},
        {"blending default pair", blend(5, 6, false), blend(5, 6, false), true},
        {"blending same custom pair", blend(2, 2, true), blend(2, 2, true), false},
        {"cull same mode", [] { return new GRSCullMode(1); }, [] { return new GRSCullMode(1); }, true},
        {"cull other mode", [] { return new GRSCullMode(1); }, [] { return new GRSCullMode(0); }, false},
        {"depth LESS twice", [] { return new GRSDepthTest(CMP_LESS); },
         [] { return new GRSDepthTest(CMP_LESS); }, true},
        {"depth LESS vs GREATER", [] { return new GRSDepthTest(CMP_LESS); },
         [] { return new GRSDepthTest(CMP_GREATER); }, false},
        // A function outside the table keeps index 0, the index of LESS.
        {"depth outside the table vs LESS", [] { return new GRSDepthTest(99); },
         [] { return new GRSDepthTest(CMP_LESS); }, true},
        {"depth ALWAYS twice", [] { return new GRSDepthTest(CMP_ALWAYS); },
         [] { return new GRSDepthTest(CMP_ALWAYS); }, true},
        {"transform same number", [] { return new GRSTransform(); }, [] { return new GRSTransform(); }, true},
        {"depth mask on twice", [] { return new GRSDepthMask(true); }, [] { return new GRSDepthMask(true); },
         true},
        {"depth mask on/off", [] { return new GRSDepthMask(true); }, [] { return new GRSDepthMask(false); },
         false},
        {"shade GOURAUD vs unknown", [] { return new GRSShadeModel(SHADE_GOURAUD); },
         [] { return new GRSShadeModel(9); }, true},
        {"shade FLAT vs PHONG", [] { return new GRSShadeModel(SHADE_FLAT); },
         [] { return new GRSShadeModel(SHADE_PHONG); }, false},
        {"textures with one handle", [handle] { return new GTexture(handle.get()); },
         [handle] { return new GTexture(handle.get()); }, false},
        {"fill same", [] { return new GRSFillMode(1); }, [] { return new GRSFillMode(1); }, true},
        {"lighting off twice", [] { return new GRSLighting(false); }, [] { return new GRSLighting(false); },
         true},
        {"highlight on/off", [] { return new GRSHighlight(true); }, [] { return new GRSHighlight(false); },
         false},
        {"default materials", [] { return new GRSMaterial(); }, [] { return new GRSMaterial(); }, false},
        {"dither on twice", [] { return new GRSDithering(true); }, [] { return new GRSDithering(true); },
         true},
        {"colour masks alike", [] { return new GRSColorMask(1, 0, 1, 0); },
         [] { return new GRSColorMask(1, 0, 1, 0); }, true},
        {"solid line patterns", [] { return new GRSLinePattern(0xFFFF, 1); },
         [] { return new GRSLinePattern(0xFFFF, 4); }, true},
        {"dashed line patterns", [] { return new GRSLinePattern(0xF0F0, 1); },
         [] { return new GRSLinePattern(0xF0F0, 1); }, false},
        {"transparency off twice", [] { return new GRSTransparency(false); },
         [] { return new GRSTransparency(false); }, true},
        {"fogs", [] { return new GRSFog(); }, [] { return new GRSFog(); }, false},
        {"texture factors off", tfactor(false), tfactor(false), true},
        {"texture factors on", tfactor(true), tfactor(true), false},
    };
    for (const EqualRow& row : rows) {
        SCOPED_TRACE(row.what);
        std::unique_ptr<GRenderState> a(row.a()), b(row.b());
        // Fatal on purpose: the kind selects the slot in the sets below, and with different kinds
        // the comparison of a and b would mean nothing.
        ASSERT_EQ(a->getKind(), b->getKind());
        EXPECT_EQ(a->isEqual(b.get()), row.equal);
        EXPECT_TRUE(a->isEqual(a.get()));  // even with index -1

        // The first set is applied merely to bring the device set into the state "holds a"; its
        // calls are thrown away so that the log afterwards belongs to b alone.
        GStateSet device, first, second;
        first[a->getKind()] = a.get();
        second[b->getKind()] = b.get();
        applyChanged(device, first);
        takeCalls();
        GDrawStatistics stats;
        applyChangedCounting(device, second, stats);
        Calls calls = takeCalls();
        EXPECT_EQ(stats.stateChanges, row.equal ? 0 : 1);
        // A skipped state is not recorded either: the slot keeps pointing to a, the object whose
        // values were really sent, and moves to b only when b was applied.
        EXPECT_EQ(device[a->getKind()], row.equal ? a.get() : b.get());
        // The log is checked for equal rows only. An applied state may also send nothing, as the
        // highlight row does, so an empty log would not prove that it was skipped.
        if (row.equal) {
            EXPECT_TRUE(calls.empty());
        }
        // The same set again never costs anything.
        applyChanged(device, second);
        // Holds for both outcomes: after an unequal row the slot already contains b, which equals
        // itself even with index -1, and after an equal row a still passes for b.
        EXPECT_TRUE(takeCalls().empty());
    }
}

TEST_F(RenderStateTest, OnlyTheChangedTransformIsApplied) {
    // The defaults arrive as plain pointers that the caller must delete, and this vector owns
    // them. It is declared before the sets that point to its contents, so it is destroyed after
    // them.
    std::vector<std::unique_ptr<GRenderState>> keep;
    GStateSet base;
    GVector<GRenderState*> defaults;
    createDefaultStates(defaults);
    for (GRenderState* s : defaults) {
        base[s->getKind()] = s;
        keep.emplace_back(s);
    }
    GRSTransform t1, t2;
    // Two fresh transforms carry the same number and would count as equal whatever their matrices
    // hold. Distinct numbers are what makes the second one get applied; the translation just makes
    // its call recognizable.
    t1.setIndex(1);
    t2.setIndex(2);
    t2.matrix_.setTranslation(0, 0, 5);
    // The two sets share every other state object, so the transform slot is the sole difference
    // between them.
    GStateSet a = base, b = base;
    a[GRenderState::KIND_TRANSFORM] = &t1;
    b[GRenderState::KIND_TRANSFORM] = &t2;

    GStateSet device;
    // Fills the empty device set with the first item's states and sends all of them, which makes
    // the difference seen by the next draw exactly one state.
    applyAll(device, a);
    EXPECT_GT(takeCalls().size(), 17u);
    // The pair is given a state set and nothing to draw, so its log consists of state calls alone.
    GDrawablePair second;
    second.stateSet_ = &b;
    second.draw(device);
    EXPECT_EQ(takeCalls(),
              (Calls{"setTransform 256 1 0 0 0 0 1 0 0 0 0 1 0 0 0 5 1", rs(RS_NORMALIZENORMALS, 0)}));
    // applyAll applies everything even when nothing changed.
    applyAll(device, b);
    Calls again = takeCalls();
    EXPECT_GT(again.size(), 17u);
    // Applying the same set to an untouched scratch set must produce the same log, which shows
    // that applyAll does not depend on what the device set held before. The earlier log had to be
    // taken first, because the lambda empties the recorder again.
    EXPECT_EQ(again, [&] {
        GStateSet scratch;
        applyAll(scratch, b);
        return takeCalls();
    }());
}

TEST_F(RenderStateTest, TransparencyDecidesDepthWritesAndBlending) {
    // The opaque set wants depth writes on and blending off, the opposite of what transparency
    // imposes, so both directions of the switch show up in the log.
    GRSDepthMask depthOn(true);
    GRSBlending blendOff(BLEND_SRCALPHA, BLEND_INVSRCALPHA, false);
    GRSTransparency clear(false), see(true);
    GStateSet opaque, transparent;
    for (GStateSet* s : {&opaque, &transparent}) {
        (*s)[GRenderState::KIND_DEPTH_MASK] = &depthOn;
        (*s)[GRenderState::KIND_BLENDING] = &blendOff;
    }
    opaque[GRenderState::KIND_TRANSPARENCY] = &clear;
    transparent[GRenderState::KIND_TRANSPARENCY] = &see;

    GStateSet device;
    applyAll(device, opaque);
    takeCalls();
    // Only the transparency slot differs. Switching it on forces blending on and depth writes off,
    // although the set's own blending and depth mask say otherwise.
    applyChanged(device, transparent);
    EXPECT_EQ(takeCalls(), (Calls{rs(RS_ALPHABLENDENABLE, 1), rs(RS_ZWRITEENABLE, 0)}));
    applyChanged(device, opaque);
    // Switching transparency off hands the decision back to the other two states of the set:
    // blending is disabled, so 0 is sent, and the depth mask is on, so 1 is sent. This is why
    // apply needs the whole set and not just the state itself.
    EXPECT_EQ(takeCalls(), (Calls{rs(RS_ALPHABLENDENABLE, 0), rs(RS_ZWRITEENABLE, 1)}));

    // Blending and transparency changing together: blending decides first with the old
    // transparency, transparency decides again afterwards, so the device follows the new set.
    GRSBlending blendOn(BLEND_ONE, BLEND_ONE, true);
    GStateSet both = transparent;
    both[GRenderState::KIND_BLENDING] = &blendOn;
    applyChanged(device, both);
    // Blend enable is sent twice with the same value, and the repetition is expected. What counts
    // is that transparency comes after blending, since the last write is the one the device keeps.
    EXPECT_EQ(takeCalls(), (Calls{rs(RS_SRCBLEND, 2), rs(RS_DESTBLEND, 2), rs(RS_ALPHABLENDENABLE, 1),
                                  rs(RS_ALPHABLENDENABLE, 1), rs(RS_ZWRITEENABLE, 0)}));
}

TEST_F(RenderStateTest, IndexRulesAndSetters) {
    GRSAlphaTest alpha(CMP_GREATER, 10);
    // The reference is capped at 255 in the setter as in the constructor. The index of 2 depends
    // on the function and not on the reference, so changing the reference alone never makes two
    // alpha tests differ.
    alpha.set(CMP_LESS, 300);
    EXPECT_EQ(alpha.getReference(), 255u);
    EXPECT_EQ(alpha.getIndex(), 2);

    GRSColorMask mask(true, false, true, false);
    // Red and blue on give 8 + 2 = 10, a numbering of its own; the value sent to the device for
    // the same mask is 5.
    EXPECT_EQ(mask.getIndex(), 10);
    // The setter takes integers, and any non-zero one counts as on, so 7 enables green just as 1
    // enables blue.
    mask.setMask(0, 7, 1, 1);
    bool r, g, b, a;
    mask.getMask(&r, &g, &b, &a);
    EXPECT_FALSE(r);
    EXPECT_TRUE(g && b && a);
    EXPECT_EQ(mask.getIndex(), 1);

    // Repeats from 1 to 254 are kept and everything else becomes 1. This is a reset and not a
    // clamp: 255 turns into 1, not 254.
    struct {
        int repeat;
        int stored;
    } repeats[] = {{0, 1}, {1, 1}, {2, 2}, {254, 254}, {255, 1}, {-3, 1}};
    for (auto row : repeats) {
        GRSLinePattern p(0x0F0F, row.repeat);
        EXPECT_EQ(p.getRepeat(), row.stored) << row.repeat;
        EXPECT_EQ(p.getIndex(), -1);
    }

    GRSBlending blending(BLEND_SRCALPHA, BLEND_INVSRCALPHA, false);
    EXPECT_EQ(blending.getIndex(), 0);
    // The switch is a plain field, so writing it leaves the index stale; updateIndex must follow.
    // Enabling the default pair then gives -1, which stops this state from being taken for the
    // disabled default with index 0.
    blending.enabled_ = true;
    blending.updateIndex();
    EXPECT_EQ(blending.getIndex(), -1);

    GRSDepthTest depth(CMP_NEVER);
    EXPECT_EQ(depth.getIndex(), 7);
    // NO_TEST has no index of its own, so the number of the previous function stays.
    depth.setFunction(GRSDepthTest::NO_TEST);
    EXPECT_EQ(depth.getIndex(), 7);  // kept

    // The colour passed in is dropped: the state holds opaque black whatever the caller gives.
    // Switched on, it has index -1 and therefore matches no other texture factor.
    GRSTFactor tf(GColor32(0x12345678u), true);
    EXPECT_EQ(tf.getColor().argb(), 0xFF000000u);
    EXPECT_EQ(tf.getIndex(), -1);

    // Gathers the kinds that report themselves as keyed into a bit mask, one bit per kind, so a
    // kind added to or missing from the group fails the single comparison. Kind 7, for example,
    // contributes 1 << 7 = 128.
    std::uint32_t keyed = 0;
    std::vector<std::unique_ptr<GRenderState>> all;
    GVector<GRenderState*> defaults;
    createDefaultStates(defaults);
    for (GRenderState* s : defaults) {
        all.emplace_back(s);
        if (s->isKeyed()) keyed |= 1u << s->getKind();
    }
    EXPECT_EQ(keyed, (1u << 0) | (1u << 1) | (1u << 7) | (1u << 11) | (1u << 14) | (1u << 17));
}

TEST_F(RenderStateTest, PrintLines) {
    struct Row {
        std::function<GRenderState*()> make;
        const char* text;
    };
    // Values outside the tables are handled per class: alpha and depth functions print "unknown",
    // a blend factor prints an empty name after its label, and a shade model prints no line at
    // all. The transform adds nothing to the base lines.
    const std::vector<Row> rows = {
        {[] { return new GRSAlphaTest(CMP_GREATER, 150); }, "> alpha func: GREATER, alpha_ref = 150\n"},
        {[] { return new GRSAlphaTest(12, 1); }, "> alpha func: unknown, alpha_ref = 1\n"},
        {[] { return new GRSBlending(BLEND_SRCALPHA, 12, true); },
         "> blending on\n> blend src func = SRC_ALPHA\n> blend dst func = \n"},
        {[] { return new GRSCullMode(1); }, "> cull mode = CCW\n"},
        {[] { return new GRSDepthTest(20); }, "> depth func: unknown\n"},
        {[] { return new GRSDepthTest(CMP_LESSEQUAL); }, "> depth func: LEQUAL\n"},
        {[] { return new GRSDepthMask(false); }, "> GRSBoolean: on = cFALSE\n"},
        {[] { return new GRSShadeModel(SHADE_PHONG); }, "> shade model: PHONG\n"},
        {[] { return new GRSShadeModel(7); }, ""},
        {[] { return new GRSFillMode(2); }, "> style = POINT\n"},
        {[] { return new GRSMaterial(); },
         "> ambient color:  (1, 1, 1, 1)\n> diffuse color:  (0, 0, 0, 1)\n> specular color: (0, 0, 0, 1)\n"
         "> emissive color: (0.3, 0.3, 0.3, 1)\n> power: 10\n> alpha: 1\n"},
        {[] { return new GRSColorMask(true, false, true, true); },
         "> color mask = (cTRUE, cFALSE, cTRUE, cTRUE)\n"},
        {[] { return new GRSLinePattern(0xF0A0, 3); }, "> factor = 3, pattern = 0xf0a0\n"},
        {[] {
             // The mode does not filter the output: an EXP2 fog prints its start and end along
             // with the density, all at their defaults here.
             auto* f = new GRSFog();
             f->mode_ = GRSFog::EXP2;
             return f;
         },
         "> fog type: EXP2\n> fog color: (255, 255, 255, 255)\n> fog density: 1\n> fog start: 0\n> fog end: "
         "10000\n"},
        {[] { return new GRSTFactor(GColor32(0u), false); }, "> Tfactor off\n> color = (0, 0, 0, 255)\n"},
        {[] { return new GRSTransform(); }, ""},
    };
    for (const Row& row : rows) {
        std::unique_ptr<GRenderState> state(row.make());
        EXPECT_EQ(ownPrint(*state), row.text);
    }
    // The stream is back to decimal after the hexadecimal pattern.
    std::ostringstream out;
    // Hexadecimal mode sticks to a stream, so without a reset the 255 written next would come out
    // as ff. The pattern is not padded either: 0x00FF prints as 0xff.
    GRSLinePattern(0x00FF, 1).print(out, "");
    out << 255;
    EXPECT_NE(out.str().find("pattern = 0xff\n255"), std::string::npos);
}

TEST_F(RenderStateTest, SceneDefaultsInTheirOrder) {
    // The hooks must be in place before the scene is constructed, since that is when it collects
    // its default states. They are cleared right afterwards, so scenes built by other tests do not
    // pick them up, and this scene keeps what it already has.
    installSceneStateHooks();
    auto* scene = new GScene;
    setSceneStateHooks(GSceneStateHooks{});
    const GVector<GRenderState*>& states = scene->getDefaultStates();
    std::vector<int> kinds;
    for (GRenderState* s : states) kinds.push_back(s->getKind());
    // The order is not numeric, and the checks below depend on it: they pick a state by position
    // and cast it to its class without a check. Position 13 holds kind 6, the shade model, and
    // position 8 holds kind 7, the texture. Moving an entry here means adjusting those positions
    // too.
    EXPECT_EQ(kinds, (std::vector<int>{0, 1, 13, 2, 5, 3, 12, 8, 7, 10, 9, 14, 11, 6, 15, 17, 16}));
    auto* alpha = static_cast<GRSAlphaTest*>(states.at(0));
    EXPECT_EQ(alpha->getFunction(), CMP_GREATER);
    EXPECT_EQ(alpha->getReference(), 150u);
    EXPECT_EQ(static_cast<GRSDepthTest*>(states.at(5))->getFunction(), CMP_LESSEQUAL);
    EXPECT_EQ(static_cast<GRSFog*>(states.at(16))->mode_, GRSFog::UNCHANGED);
    EXPECT_EQ(static_cast<GRSShadeModel*>(states.at(13))->getMode(), SHADE_GOURAUD);
    EXPECT_EQ(static_cast<GTexture*>(states.at(8))->getHandle(), nullptr);
    // The scene keeps its defaults without taking a reference, so a count above 0 at destruction
    // means that somebody else still uses the state.
    for (GRenderState* s : states) EXPECT_EQ(s->getRefCount(), 0);

    // Position 2 holds kind 13, the type named in the warning. The extra reference makes the
    // scene's destructor leave this state alive and report it; the others, with count 0, produce
    // no output.
    GRenderState* kept = states.at(2);
    kept->ref();
    std::ostringstream text;
    auto* old = std::cout.rdbuf(text.rdbuf());
    delete scene;
    // Standard output gets its own buffer back before any check runs, because the local string
    // stream it was pointed at ends with this test.
    std::cout.rdbuf(old);
    EXPECT_EQ(text.str(), "~GScene() warning: default statelet (type = 13), ref count = 1\n");
    // Dropping the last reference does not delete the state, so the test, now its only owner, has
    // to do that itself.
    kept->unref();
    delete kept;
}
