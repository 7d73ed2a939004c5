#pragma once
// Render states: small shared objects that each hold the value of one kind of device setting and know
// how to load it into the display device. Drawables carry them in their state groups, the scene keeps
// one default of each kind, and drawing applies only the kinds whose state differs from what the
// device holds (vstateset.h).
//
// Two states of one kind with the same index have the same effect, which is what lets drawing skip
// them; an index of -1 means "equal only to itself". Some index rules deliberately merge values (the
// alpha test puts every comparison other than NEVER and ALWAYS in one class): pipelines that group by
// index depend on those classes, so they are not refined here.
#include "vantrel/scene/vcolor.h"
#include "vantrel/scene/vmath.h"
#include "vantrel/vGObject.h"
#include "vantrel/vGVector.h"

#include <cstdint>
#include <ostream>

namespace Platform {
class GfxDevice;
}

namespace Vantrel {

struct GStateSet;

class GRenderState : public GObject {
public:
    // The slot of a state set; fixed numbering.
    enum Kind : int {
        KIND_ALPHA_TEST = 0,
        KIND_BLENDING = 1,
        KIND_CULL_MODE = 2,
        KIND_DEPTH_TEST = 3,
        KIND_TRANSFORM = 4,
        KIND_DEPTH_MASK = 5,
        KIND_SHADE_MODEL = 6,
        KIND_TEXTURE = 7,
        KIND_FILL_MODE = 8,
        KIND_LIGHTING = 9,
        KIND_HIGHLIGHT = 10,
        KIND_MATERIAL = 11,
        KIND_DITHERING = 12,
        KIND_COLOR_MASK = 13,
        KIND_LINE_PATTERN = 14,
        KIND_TRANSPARENCY = 15,
        KIND_FOG = 16,
        KIND_TEXTURE_FACTOR = 17,
        KIND_COUNT = 18,
    };

    // Copies kind and index (the object part keeps its own count and name).
    GRenderState& operator=(const GRenderState& other) {
        kind_ = other.kind_;
        index_ = other.index_;
        return *this;
    }

    void print(std::ostream& out, const char* indent) const override;
    // Loads the state into the device. `deviceStates` is the array the state has just been stored in,
    // for the decisions that depend on other kinds (depth writes, alpha blending).
    virtual void apply(GStateSet& deviceStates) = 0;
    // True when a pipeline grouping by this kind must key by value rather than by index.
    virtual bool isKeyed() const { return false; }
    // The very object, or the same kind and the same index when that index is not -1.
    virtual bool isEqual(const GRenderState* other) const;

    int getKind() const { return kind_; }
    int getIndex() const { return index_; }
    void setIndex(int index) { index_ = index; }

    // The device the states load into: the engine's display device (GDevice). Null while there is
    // none; apply then does nothing.
    static Platform::GfxDevice* device();

protected:
    explicit GRenderState(int kind) : kind_(kind) {}
    GRenderState(const GRenderState& other) : GObject(), index_(other.index_), kind_(other.kind_) {}

    int index_ = 0;
    int kind_;
};

// The on/off states: index 1 when on, 0 when off.
class GRSBoolean : public GRenderState {
public:
    void print(std::ostream& out, const char* indent) const override;
    bool isOn() const { return on_; }
    void setOn(bool on) {
        on_ = on;
        index_ = on ? 1 : 0;
    }

protected:
    GRSBoolean(int kind, bool on) : GRenderState(kind) { setOn(on); }

    bool on_ = false;
};

// Depth writes happen only while this is on and transparency is off.
class GRSDepthMask : public GRSBoolean {
public:
    explicit GRSDepthMask(bool on) : GRSBoolean(KIND_DEPTH_MASK, on) {}
    void apply(GStateSet& deviceStates) override;
};

class GRSLighting : public GRSBoolean {
public:
    explicit GRSLighting(bool on) : GRSBoolean(KIND_LIGHTING, on) {}
    void apply(GStateSet& deviceStates) override;
};

// No device effect of its own; it only takes part in comparison and grouping.
class GRSHighlight : public GRSBoolean {
public:
    explicit GRSHighlight(bool on) : GRSBoolean(KIND_HIGHLIGHT, on) {}
    void apply(GStateSet& deviceStates) override { (void)deviceStates; }
};

class GRSDithering : public GRSBoolean {
public:
    explicit GRSDithering(bool on) : GRSBoolean(KIND_DITHERING, on) {}
    void apply(GStateSet& deviceStates) override;
};

// Turns alpha blending on and depth writes off while on.
class GRSTransparency : public GRSBoolean {
public:
    explicit GRSTransparency(bool on) : GRSBoolean(KIND_TRANSPARENCY, on) {}
    void apply(GStateSet& deviceStates) override;
};

// Comparison functions are the device's (1 NEVER ... 8 ALWAYS). Index: NEVER 1, ALWAYS 0, every other
// function 2 whatever the reference, so GREATER 150 and LESS 80 count as equal.
class GRSAlphaTest : public GRenderState {
public:
    GRSAlphaTest(std::uint32_t function, std::uint32_t reference);
    void print(std::ostream& out, const char* indent) const override;
    void apply(GStateSet& deviceStates) override;
    bool isKeyed() const override { return true; }

    // A reference of 256 or more becomes 255.
    void set(std::uint32_t function, std::uint32_t reference);
    void updateIndex();
    std::uint32_t getFunction() const { return function_; }
    std::uint32_t getReference() const { return reference_; }

private:
    std::uint32_t function_ = 0;
    std::uint32_t reference_ = 0;
};

// Source and destination factors are the device's blend values (1-11). Index 0 for the disabled
// source-alpha / inverse-source-alpha pair, -1 for everything else.
class GRSBlending : public GRenderState {
public:
    GRSBlending(std::uint32_t source, std::uint32_t destination, bool enabled);
    void print(std::ostream& out, const char* indent) const override;
    void apply(GStateSet& deviceStates) override;
    bool isKeyed() const override { return true; }
    // After the fields were changed directly.
    void updateIndex();

    std::uint32_t source_;
    std::uint32_t destination_;
    bool enabled_;
};

// 0 clockwise, 1 counter-clockwise, 2 off; the index is the mode.
class GRSCullMode : public GRenderState {
public:
    enum : int { CW = 0, CCW = 1, OFF = 2 };
    explicit GRSCullMode(int mode);
    void print(std::ostream& out, const char* indent) const override;
    void apply(GStateSet& deviceStates) override;
    int getMode() const { return mode_; }

private:
    int mode_;
};

// A device comparison function (1-8) or NO_TEST. ALWAYS switches testing on without touching the
// comparison the device holds; a value outside the table keeps the index it had.
class GRSDepthTest : public GRenderState {
public:
    enum : std::uint32_t { NO_TEST = 20 };
    explicit GRSDepthTest(std::uint32_t function);
    void print(std::ostream& out, const char* indent) const override;
    void apply(GStateSet& deviceStates) override;
    void updateIndex();
    void setFunction(std::uint32_t function) {
        function_ = function;
        updateIndex();
    }
    std::uint32_t getFunction() const { return function_; }

private:
    std::uint32_t function_;
};

class GRSTransformBase : public GRenderState {
protected:
    explicit GRSTransformBase(int kind) : GRenderState(kind) {}
};

// The world transform of the drawables that follow. The cull sets matrix, flag and index (a fresh
// number for every transform it pushes) before use.
class GRSTransform : public GRSTransformBase {
public:
    GRSTransform() : GRSTransformBase(KIND_TRANSFORM) {}
    void apply(GStateSet& deviceStates) override;
    // (point, 1) x matrix.
    virtual float* transformPoint(const Vec3& point, float out[4]) const;

    Matrix4 matrix_;
    bool normalizeNormals_ = false;
};

// Device shade modes 1 FLAT, 2 GOURAUD, 3 PHONG. Index GOURAUD 0, FLAT 1, PHONG 2, else 0.
class GRSShadeModel : public GRenderState {
public:
    explicit GRSShadeModel(std::uint32_t mode);
    void print(std::ostream& out, const char* indent) const override;
    void apply(GStateSet& deviceStates) override;
    void updateIndex();
    std::uint32_t getMode() const { return mode_; }

private:
    std::uint32_t mode_;
};

// 0 filled, 1 lines, 2 points; the index is the mode.
class GRSFillMode : public GRenderState {
public:
    enum : int { FILLED = 0, LINE = 1, POINT = 2 };
    explicit GRSFillMode(int mode);
    void print(std::ostream& out, const char* indent) const override;
    void apply(GStateSet& deviceStates) override;
    int getMode() const { return mode_; }

private:
    int mode_;
};

// The four colours in the order of the device's material record. Always index -1.
class GRSMaterial : public GRenderState {
public:
    // Diffuse black, ambient white, specular black, emissive grey 0.3, power 10.
    GRSMaterial();
    // Four grey levels, in this argument order (not the field order).
    GRSMaterial(float ambient, float diffuse, float specular, float emissive);
    void print(std::ostream& out, const char* indent) const override;
    void apply(GStateSet& deviceStates) override;
    bool isKeyed() const override { return true; }

    // Colour components only; alpha stays.
    void setAmbient(float r, float g, float b) { setRgb(ambient_, r, g, b); }
    void setDiffuse(float r, float g, float b) { setRgb(diffuse_, r, g, b); }
    void setSpecular(float r, float g, float b) { setRgb(specular_, r, g, b); }
    void setEmissive(float r, float g, float b) { setRgb(emissive_, r, g, b); }
    // The alpha of all four colours.
    void setAlpha(float a);
    void setPower(float power) { power_ = power; }

    GColor diffuse_;
    GColor ambient_;
    GColor specular_;
    GColor emissive_;
    float power_ = 10.0f;

private:
    static void setRgb(GColor& c, float r, float g, float b) {
        c.r = r;
        c.g = g;
        c.b = b;
    }
};

// Colour write flags; the index adds 1, 2, 4, 8 for red, green, blue, alpha off.
class GRSColorMask : public GRenderState {
public:
    GRSColorMask(bool red, bool green, bool blue, bool alpha);
    void print(std::ostream& out, const char* indent) const override;
    void apply(GStateSet& deviceStates) override;
    void setMask(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t alpha);
    void getMask(bool* red, bool* green, bool* blue, bool* alpha) const;

private:
    std::uint8_t red_ = 1, green_ = 1, blue_ = 1, alpha_ = 1;
};

// Device line pattern: repeat factor in the low half, pattern in the high half. Index 0 for the solid
// pattern 0xFFFF, -1 otherwise.
class GRSLinePattern : public GRenderState {
public:
    GRSLinePattern(std::uint16_t pattern, int repeat);
    void print(std::ostream& out, const char* indent) const override;
    void apply(GStateSet& deviceStates) override;
    bool isKeyed() const override { return true; }
    // A repeat outside 2..254 becomes 1.
    void setPattern(std::uint16_t pattern, int repeat);
    std::uint16_t getRepeat() const { return repeat_; }
    std::uint16_t getPattern() const { return pattern_; }

private:
    std::uint16_t repeat_ = 1;
    std::uint16_t pattern_ = 0xFFFF;
};

// Mode 0 off, 1 EXP, 2 EXP2, 3 LINEAR, 4 leaves the device's fog alone. Always index -1.
class GRSFog : public GRenderState {
public:
    enum : int { OFF = 0, EXP = 1, EXP2 = 2, LINEAR = 3, UNCHANGED = 4 };
    GRSFog();
    void print(std::ostream& out, const char* indent) const override;
    void apply(GStateSet& deviceStates) override;

    int mode_ = UNCHANGED;
    GColor32 color_{0xFFFFFFFFu};
    float start_ = 0.0f;
    float end_ = 10000.0f;
    float density_ = 1.0f;
    bool rangeFog_ = false;
};

// Applies an opaque black texture factor and modulates the stage-0 alpha by it. The colour given at
// construction is not kept and the on flag only changes the index (-1 on, 0 off): states built by
// the game depend on exactly this.
class GRSTFactor : public GRenderState {
public:
    GRSTFactor(GColor32 color, bool on);
    void print(std::ostream& out, const char* indent) const override;
    void apply(GStateSet& deviceStates) override;
    bool isKeyed() const override { return true; }
    GColor32 getColor() const { return color_; }
    bool isOn() const { return on_; }

private:
    GColor32 color_{0xFF000000u};
    bool on_;
};

// The scene's default states, in their fixed order (none for the transform kind). No reference is
// taken on them.
void createDefaultStates(GVector<GRenderState*>& states);

// Lets every scene made from now on create its default states here (see vscene.h). The engine calls it
// once at start-up, before the first scene; calling it again is harmless. Until it runs, scenes have
// no default states.
void installSceneStateHooks();

}  // namespace Vantrel
