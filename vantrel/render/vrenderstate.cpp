/*
 * Turns the values held by state objects into device settings, works out the index that decides
 * whether two states count as equal, and prints states as text. A constructor or setter fixes the
 * value and index first; apply later sends the value to the engine's current device, and does
 * nothing while there is none. Settings that hang on several kinds at once, depth writes and alpha
 * blending, go through the shared update functions, which read the set of states handed to apply.
 * The last part builds a scene's default states and registers the callbacks through which scenes
 * ask for them.
 */
#include "vantrel/render/vrenderstate.h"

#include "platform/gfx/pgfxdevice.h"
#include "vantrel/render/vstateset.h"
#include "vantrel/render/vtexture.h"
#include "vantrel/runtime/vgdevice.h"
#include "vantrel/scene/vscene.h"

#include <cstring>
#include <ios>

namespace Vantrel {

using namespace Platform;

namespace {

// The device counts from 1, so function 4 reads names[3], "LEQUAL". The range test comes before
// the subtraction, so 0 gives "unknown" rather than a wrapped index; so does the depth test's
// NO_TEST, 20.
const char* comparisonName(std::uint32_t function) {
    static const char* const names[] = {"NEVER",   "LESS",     "EQUAL",  "LEQUAL",
                                        "GREATER", "NOTEQUAL", "GEQUAL", "ALWAYS"};
    return function >= 1 && function <= 8 ? names[function - 1] : "unknown";
}

// Also counted from 1: factor 5 reads names[4], "SRC_ALPHA". A factor outside 1 to 11 gives an
// empty string, so print still writes its label.
const char* blendName(std::uint32_t factor) {
    static const char* const names[] = {"ZERO",
                                        "ONE",
                                        "SRC_COLOR",
                                        "ONE_MINUS_SRC_COLOR",
                                        "SRC_ALPHA",
                                        "ONE_MINUS_SRC_ALPHA",
                                        "DST_ALPHA",
                                        "ONE_MINUS_DST_ALPHA",
                                        "DST_COLOR",
                                        "ONE_MINUS_DST_COLOR",
                                        "SRC_ALPHA_SATURATE"};
    return factor >= 1 && factor <= 11 ? names[factor - 1] : "";
}

const char* boolName(bool on) {
    return on ? "cTRUE" : "cFALSE";
}

void printStateColor(std::ostream& out, const GColor& c) {
    out << '(' << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ')';
}

void printColor32(std::ostream& out, GColor32 c) {
    // Without the casts a stream would write byte-sized channels as characters, and 65 would show
    // as the letter A.
    out << '(' << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ", " << int(c.a) << ')';
}

// The device is looked up again on each call, so nothing here holds a pointer that could outlast
// it. With no device the write is dropped.
void setState(std::uint32_t state, std::uint32_t value) {
    if (GfxDevice* d = GRenderState::device()) d->setRenderState(state, value);
}

GfxColorValue stateColorToDevice(const GColor& c) {
    return GfxColorValue{c.r, c.g, c.b, c.a};
}

}  // namespace

// ---- GRenderState ----

GfxDevice* GRenderState::device() {
    return GDevice::instance().getDevice();
}

void GRenderState::print(std::ostream& out, const char* indent) const {
    // Each print override calls its base first, so the text runs from the general part to the
    // specific one.
    GObject::print(out, indent);
    out << indent << "GRenderState: index = " << index_ << '\n';
}

bool GRenderState::isEqual(const GRenderState* other) const {
    // Identity is tested before the index, so a state whose index is -1 still equals itself.
    if (other == this) return true;
    if (!other || other->kind_ != kind_) return false;
    // Two materials both have index -1 and so stay different even when their colours match, while
    // two cull states with index 2 are equal.
    return index_ == other->index_ && index_ != -1;
}

// ---- on/off states ----

void GRSBoolean::print(std::ostream& out, const char* indent) const {
    GRenderState::print(out, indent);
    out << indent << "GRSBoolean: on = " << boolName(on_) << '\n';
}

void GRSDepthMask::apply(GStateSet& deviceStates) {
    // The mask alone does not settle depth writes, since transparency counts too. The decision is
    // therefore taken from the whole set, which must already hold this state.
    updateDepthWrite(deviceStates);
}

void GRSLighting::apply(GStateSet&) {
    // This switch depends on no other kind, so the state set is not needed.
    setState(RS_LIGHTING, on_ ? 1 : 0);
}

void GRSDithering::apply(GStateSet&) {
    setState(RS_DITHERENABLE, on_ ? 1 : 0);
}

void GRSTransparency::apply(GStateSet& deviceStates) {
    // Transparency takes part in both shared decisions, so both are worked out again; leaving one
    // out would keep a device setting based on the previous transparency state.
    updateAlphaBlend(deviceStates);
    updateDepthWrite(deviceStates);
}

// ---- alpha test ----

GRSAlphaTest::GRSAlphaTest(std::uint32_t function, std::uint32_t reference) : GRenderState(KIND_ALPHA_TEST) {
    set(function, reference);
}

void GRSAlphaTest::set(std::uint32_t function, std::uint32_t reference) {
    function_ = function;
    // A reference of 300 is stored as 255, while 150 stays 150.
    reference_ = reference >= 256 ? 255 : reference;
    // The index has to follow every change of function, because isEqual looks at nothing else once
    // the kinds match.
    updateIndex();
}

void GRSAlphaTest::updateIndex() {
    if (function_ == CMP_NEVER) {
        index_ = 1;
    } else if (function_ == CMP_ALWAYS) {
        index_ = 0;
    } else {
        index_ = 2;
    }
}

void GRSAlphaTest::print(std::ostream& out, const char* indent) const {
    GRenderState::print(out, indent);
    out << indent << "alpha func: " << comparisonName(function_) << ", alpha_ref = " << reference_ << '\n';
}

void GRSAlphaTest::apply(GStateSet&) {
    // ALWAYS lets every pixel through, so the test is switched off and the device keeps its old
    // function and reference. That is harmless, as the path below writes both again whenever the
    // test is enabled.
    if (function_ == CMP_ALWAYS) {
        setState(RS_ALPHATESTENABLE, 0);
        return;
    }
    setState(RS_ALPHATESTENABLE, 1);
    setState(RS_ALPHAFUNC, function_);
    setState(RS_ALPHAREF, reference_);
}

// ---- blending ----

GRSBlending::GRSBlending(std::uint32_t source, std::uint32_t destination, bool enabled)
    : GRenderState(KIND_BLENDING), source_(source), destination_(destination), enabled_(enabled) {
    updateIndex();
}

void GRSBlending::updateIndex() {
    // The scene's default, this pair with blending disabled, gets 0. The same pair enabled gets -1
    // and equals only itself.
    index_ = (!enabled_ && source_ == BLEND_SRCALPHA && destination_ == BLEND_INVSRCALPHA) ? 0 : -1;
}

void GRSBlending::print(std::ostream& out, const char* indent) const {
    GRenderState::print(out, indent);
    out << indent << "blending " << (enabled_ ? "on" : "off") << '\n';
    out << indent << "blend src func = " << blendName(source_) << '\n';
    out << indent << "blend dst func = " << blendName(destination_) << '\n';
}

void GRSBlending::apply(GStateSet& deviceStates) {
    // Both factors are sent even when this state is disabled; whether blending runs at all is left
    // to updateAlphaBlend, which sees the other kinds as well.
    setState(RS_SRCBLEND, source_);
    setState(RS_DESTBLEND, destination_);
    updateAlphaBlend(deviceStates);
}

// ---- cull mode ----

GRSCullMode::GRSCullMode(int mode) : GRenderState(KIND_CULL_MODE), mode_(mode) {
    index_ = mode;
}

void GRSCullMode::print(std::ostream& out, const char* indent) const {
    GRenderState::print(out, indent);
    static const char* const names[] = {"CW", "CCW", "OFF"};
    out << indent << "cull mode = " << (mode_ >= 0 && mode_ <= 2 ? names[mode_] : "") << '\n';
}

void GRSCullMode::apply(GStateSet&) {
    // The mode numbers belong to this class and need translating into device constants. An
    // unlisted mode sends nothing, so the device keeps the culling it had.
    switch (mode_) {
        case CW:
            setState(RS_CULLMODE, CULL_CW);
            break;
        case CCW:
            setState(RS_CULLMODE, CULL_CCW);
            break;
        case OFF:
            setState(RS_CULLMODE, CULL_NONE);
            break;
        default:
            break;
    }
}

// ---- depth test ----

GRSDepthTest::GRSDepthTest(std::uint32_t function) : GRenderState(KIND_DEPTH_TEST), function_(function) {
    updateIndex();
}

// The index follows its own numbering, not the device's: NEVER is function 1 but index 7, and
// ALWAYS is function 8 but index 1.
void GRSDepthTest::updateIndex() {
    switch (function_) {
        case CMP_LESS:
            index_ = 0;
            break;
        case CMP_ALWAYS:
            index_ = 1;
            break;
        case CMP_LESSEQUAL:
            index_ = 2;
            break;
        case CMP_EQUAL:
            index_ = 3;
            break;
        case CMP_GREATEREQUAL:
            index_ = 4;
            break;
        case CMP_GREATER:
            index_ = 5;
            break;
        case CMP_NOTEQUAL:
            index_ = 6;
            break;
        case CMP_NEVER:
            index_ = 7;
            break;
        default:
            // The index keeps the value it had.
            break;
    }
}

void GRSDepthTest::print(std::ostream& out, const char* indent) const {
    GRenderState::print(out, indent);
    out << indent << "depth func: " << comparisonName(function_) << '\n';
}

void GRSDepthTest::apply(GStateSet&) {
    // NO_TEST is not a device comparison, so it must be caught here and never reach RS_ZFUNC.
    if (function_ == NO_TEST) {
        setState(RS_ZENABLE, 0);
        return;
    }
    setState(RS_ZENABLE, 1);
    if (function_ != CMP_ALWAYS) setState(RS_ZFUNC, function_);
}

// ---- transform ----

void GRSTransform::apply(GStateSet&) {
    GfxDevice* d = device();
    if (!d) return;
    GfxMatrix m;
    // Guards the raw copy below: if either matrix changes size, the build stops instead of memcpy
    // running past an array. It checks size only, so both types must also keep the same element
    // order and type.
    static_assert(sizeof(m.m) == sizeof(matrix_.m));
    std::memcpy(m.m, matrix_.m, sizeof(m.m));
    d->setTransform(TS_WORLD, m);
    // A matrix that scales also changes the length of normals, which lighting depends on, so the
    // flag is sent together with its matrix.
    d->setRenderState(RS_NORMALIZENORMALS, normalizeNormals_ ? 1 : 0);
}

float* GRSTransform::transformPoint(const Vec3& point, float out[4]) const {
    // The fourth component is 1, so the matrix's translation moves the point; with 0 it would be
    // ignored.
    return transformVec4(point, 1.0f, matrix_, out);
}

// ---- shade model ----

GRSShadeModel::GRSShadeModel(std::uint32_t mode) : GRenderState(KIND_SHADE_MODEL), mode_(mode) {
    updateIndex();
}

void GRSShadeModel::updateIndex() {
    switch (mode_) {
        case SHADE_FLAT:
            index_ = 1;
            break;
        case SHADE_PHONG:
            index_ = 2;
            break;
        // GOURAUD has no case of its own and gets 0 here, along with unlisted modes.
        default:
            index_ = 0;
            break;
    }
}

void GRSShadeModel::print(std::ostream& out, const char* indent) const {
    GRenderState::print(out, indent);
    static const char* const names[] = {"FLAT", "GOURAUD", "PHONG"};
    // Unlike the other prints, an unknown mode leaves the whole line out. Mode 2 reads names[1],
    // "GOURAUD".
    if (mode_ >= 1 && mode_ <= 3) out << indent << "shade model: " << names[mode_ - 1] << '\n';
}

void GRSShadeModel::apply(GStateSet&) {
    setState(RS_SHADEMODE, mode_);
}

// ---- fill mode ----

GRSFillMode::GRSFillMode(int mode) : GRenderState(KIND_FILL_MODE), mode_(mode) {
    index_ = mode;
}

void GRSFillMode::print(std::ostream& out, const char* indent) const {
    GRenderState::print(out, indent);
    static const char* const names[] = {"FILLED", "LINE", "POINT"};
    out << indent << "style = " << (mode_ >= 0 && mode_ <= 2 ? names[mode_] : "") << '\n';
}

void GRSFillMode::apply(GStateSet&) {
    // Translates this class's 0 to 2 into device constants; an unlisted mode leaves the device's
    // fill setting as it is.
    switch (mode_) {
        case FILLED:
            setState(RS_FILLMODE, FILL_SOLID);
            break;
        case LINE:
            setState(RS_FILLMODE, FILL_WIREFRAME);
            break;
        case POINT:
            setState(RS_FILLMODE, FILL_POINT);
            break;
        default:
            break;
    }
}

// ---- material ----

GRSMaterial::GRSMaterial()
    : GRenderState(KIND_MATERIAL),
      diffuse_(0.0f, 0.0f, 0.0f, 1.0f),
      ambient_(1.0f, 1.0f, 1.0f, 1.0f),
      specular_(0.0f, 0.0f, 0.0f, 1.0f),
      emissive_(0.3f, 0.3f, 0.3f, 1.0f) {
    // With -1 a material equals only itself, so the colour setters never have to refresh the
    // index.
    index_ = -1;
}

// The initialisers follow the field order, so the arguments are used out of turn: (1, 0.5, 0, 0)
// gives ambient 1 and diffuse 0.5. Each alpha starts at 1 and the power keeps its default.
GRSMaterial::GRSMaterial(float ambient, float diffuse, float specular, float emissive)
    : GRenderState(KIND_MATERIAL),
      diffuse_(diffuse, diffuse, diffuse, 1.0f),
      ambient_(ambient, ambient, ambient, 1.0f),
      specular_(specular, specular, specular, 1.0f),
      emissive_(emissive, emissive, emissive, 1.0f) {
    index_ = -1;
}

void GRSMaterial::setAlpha(float a) {
    diffuse_.a = ambient_.a = specular_.a = emissive_.a = a;
}

void GRSMaterial::print(std::ostream& out, const char* indent) const {
    GRenderState::print(out, indent);
    out << indent << "ambient color:  ";
    printStateColor(out, ambient_);
    out << '\n' << indent << "diffuse color:  ";
    printStateColor(out, diffuse_);
    out << '\n' << indent << "specular color: ";
    printStateColor(out, specular_);
    out << '\n' << indent << "emissive color: ";
    printStateColor(out, emissive_);
    out << '\n' << indent << "power: " << power_ << '\n';
    // Diffuse stands for all four alphas here. They agree after setAlpha, but the colours are
    // public and can be given different ones directly.
    out << indent << "alpha: " << diffuse_.a << '\n';
}

void GRSMaterial::apply(GStateSet&) {
    GfxDevice* d = device();
    if (!d) return;
    // The record is filled by position and its four colours share one type, so a changed order
    // would still compile and swap colours.
    GfxMaterial m{stateColorToDevice(diffuse_), stateColorToDevice(ambient_), stateColorToDevice(specular_),
                  stateColorToDevice(emissive_), power_};
    d->setMaterial(m);
}

// ---- colour mask ----

GRSColorMask::GRSColorMask(bool red, bool green, bool blue, bool alpha) : GRenderState(KIND_COLOR_MASK) {
    setMask(red, green, blue, alpha);
}

void GRSColorMask::setMask(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t alpha) {
    // Any non-zero argument is stored as exactly 1, which getMask relies on when it compares with
    // 1.
    red_ = red ? 1 : 0;
    green_ = green ? 1 : 0;
    blue_ = blue ? 1 : 0;
    alpha_ = alpha ? 1 : 0;
    // Red and alpha off give 1 + 8 = 9; everything on gives 0. Each of the 16 combinations has its
    // own number, so equal indexes mean equal masks.
    index_ = (red_ ? 0 : 1) + (green_ ? 0 : 2) + (blue_ ? 0 : 4) + (alpha_ ? 0 : 8);
}

void GRSColorMask::getMask(bool* red, bool* green, bool* blue, bool* alpha) const {
    // A caller passes null for a channel it does not want.
    if (red) *red = red_ == 1;
    if (green) *green = green_ == 1;
    if (blue) *blue = blue_ == 1;
    if (alpha) *alpha = alpha_ == 1;
}

void GRSColorMask::print(std::ostream& out, const char* indent) const {
    GRenderState::print(out, indent);
    out << indent << "color mask = (" << boolName(red_) << ", " << boolName(green_) << ", " << boolName(blue_)
        << ", " << boolName(alpha_) << ")\n";
}

void GRSColorMask::apply(GStateSet&) {
    // These bits are the reverse of the index: with red and alpha off the index is 9 and the
    // device gets 2 + 4 = 6.
    setState(RS_COLORWRITEENABLE,
             (red_ ? 1u : 0u) | (green_ ? 2u : 0u) | (blue_ ? 4u : 0u) | (alpha_ ? 8u : 0u));
}

// ---- line pattern ----

GRSLinePattern::GRSLinePattern(std::uint16_t pattern, int repeat) : GRenderState(KIND_LINE_PATTERN) {
    setPattern(pattern, repeat);
}

void GRSLinePattern::setPattern(std::uint16_t pattern, int repeat) {
    pattern_ = pattern;
    // The range is tested on the int before narrowing, so 65538 becomes 1 instead of wrapping to
    // 2. 254 is kept, 255 and 0 become 1.
    repeat_ = (repeat > 1 && repeat < 255) ? static_cast<std::uint16_t>(repeat) : 1;
    // The repeat is left out for the solid pattern: with every bit set, stretching it changes
    // nothing that is drawn.
    index_ = pattern_ == 0xFFFF ? 0 : -1;
}

void GRSLinePattern::print(std::ostream& out, const char* indent) const {
    GRenderState::print(out, indent);
    // The stream remembers its number base, so without std::dec whatever is printed next would
    // come out in hex.
    out << indent << "factor = " << repeat_ << ", pattern = 0x" << std::hex << pattern_ << std::dec << '\n';
}

void GRSLinePattern::apply(GStateSet&) {
    // Pattern 0xFFFF with repeat 1 gives 0xFFFF0001. The pattern is widened to unsigned before the
    // shift, because a 16-bit value would otherwise be promoted to int and could shift into its
    // sign bit.
    setState(RS_LINEPATTERN, static_cast<std::uint32_t>(repeat_) | static_cast<std::uint32_t>(pattern_)
                                                                       << 16);
}

// ---- fog ----

GRSFog::GRSFog() : GRenderState(KIND_FOG) {
    index_ = -1;
}

void GRSFog::print(std::ostream& out, const char* indent) const {
    GRenderState::print(out, indent);
    switch (mode_) {
        case EXP:
            out << indent << "fog type: EXP\n";
            break;
        case EXP2:
            out << indent << "fog type: EXP2\n";
            break;
        case LINEAR:
            out << indent << "fog type: LINEAR\n";
            break;
        case OFF:
            out << indent << "fog type: OFF\n";
            break;
        case UNCHANGED:
            out << indent << "fog type: UNCHANGED\n";
            break;
        default:
            out << indent << "fog type: unknown\n";
            break;
    }
    out << indent << "fog color: ";
    printColor32(out, color_);
    out << '\n' << indent << "fog density: " << density_ << '\n';
    out << indent << "fog start: " << start_ << '\n';
    out << indent << "fog end: " << end_ << '\n';
}

void GRSFog::apply(GStateSet&) {
    // A new GRSFog starts in this mode, so the scene's default fog sends nothing to the device.
    if (mode_ == UNCHANGED) return;
    if (mode_ == OFF) {
        setState(RS_FOGENABLE, 0);
        return;
    }
    setState(RS_FOGENABLE, 1);
    // The mode is passed on without translation, so EXP, EXP2 and LINEAR must keep the device's
    // numbers.
    setState(RS_FOGVERTEXMODE, static_cast<std::uint32_t>(mode_));
    setState(RS_FOGCOLOR, color_.argb());
    if (mode_ == LINEAR) {
        // Render states take integers, so the distances go through floatBits; a plain cast would
        // cut a fraction such as 0.5 down to 0.
        setState(RS_FOGSTART, floatBits(start_));
        setState(RS_FOGEND, floatBits(end_));
        setState(RS_RANGEFOGENABLE, rangeFog_ ? 1 : 0);
    } else {
        // The exponential modes work from density alone, so start and end are not sent.
        setState(RS_FOGDENSITY, floatBits(density_));
    }
}

// ---- texture factor ----

GRSTFactor::GRSTFactor(GColor32 color, bool on) : GRenderState(KIND_TEXTURE_FACTOR), on_(on) {
    (void)color;
    index_ = on ? -1 : 0;
}

void GRSTFactor::print(std::ostream& out, const char* indent) const {
    GRenderState::print(out, indent);
    out << indent << "Tfactor " << (on_ ? "on" : "off") << '\n';
    out << indent << "color = ";
    printColor32(out, color_);
    out << '\n';
}

void GRSTFactor::apply(GStateSet&) {
    GfxDevice* d = device();
    if (!d) return;
    d->setRenderState(RS_TEXTUREFACTOR, color_.argb());
    d->setTextureStageState(0, TSS_ALPHAARG1, TA_TEXTURE);
    d->setTextureStageState(0, TSS_ALPHAARG2, TA_TFACTOR);
    // Stage 0 alpha becomes texture alpha times factor alpha. The stored factor is fully opaque,
    // so the product equals the texture's own alpha.
    d->setTextureStageState(0, TSS_ALPHAOP, TOP_MODULATE);
}

// ---- the scene's defaults ----

void createDefaultStates(GVector<GRenderState*>& states) {
    states.append(new GRSAlphaTest(CMP_GREATER, 150));
    states.append(new GRSBlending(BLEND_SRCALPHA, BLEND_INVSRCALPHA, false));
    states.append(new GRSColorMask(true, true, true, true));
    states.append(new GRSCullMode(GRSCullMode::OFF));
    states.append(new GRSDepthMask(true));
    states.append(new GRSDepthTest(CMP_LESSEQUAL));
    states.append(new GRSDithering(true));
    states.append(new GRSFillMode(GRSFillMode::FILLED));
    states.append(new GTexture(nullptr));
    states.append(new GRSHighlight(false));
    states.append(new GRSLighting(false));
    states.append(new GRSLinePattern(0xFFFF, 1));
    states.append(new GRSMaterial());
    states.append(new GRSShadeModel(SHADE_GOURAUD));
    states.append(new GRSTransparency(false));
    states.append(new GRSTFactor(GColor32(0, 0, 0, 0), false));
    states.append(new GRSFog());
}

void installSceneStateHooks() {
    GSceneStateHooks hooks;
    hooks.createDefaults = &createDefaultStates;
    hooks.asObject = [](GRenderState* state) -> GObject* { return state; };
    // A null state gives -1, which lies outside the slots 0 to 17, so the result must be checked
    // before it is used as an index.
    hooks.kindOf = [](GRenderState* state) { return state ? state->getKind() : -1; };
    setSceneStateHooks(hooks);
}

}  // namespace Vantrel
