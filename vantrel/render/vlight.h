#pragma once
// Lights are scene nodes. The cull collects every light it meets with the world transform above it,
// and drawing hands them to the device as lights 0, 1, 2 ... in that order, each under its own world
// transform, so positions and directions are given in the light node's local space.
//
// A light's bound starts infinite and fixed, so it is never culled away unless its owner makes the
// bound automatic again. A positional light's automatic bound is where its intensity falls to the
// falloff value; with quadratic attenuation 0 (every light sized with setRadius) that bound stays
// infinite, which decides which lights the cull keeps and so how device lights are numbered.
#include "vantrel/scene/vcolor.h"
#include "vantrel/scene/vnode.h"

namespace Vantrel {

// The device light record, in the device's field order.
struct GLightRecord {
    std::uint32_t type = 3;  // 1 point, 3 directional
    GColor diffuse{1.0f, 1.0f, 1.0f, 1.0f};
    GColor specular{1.0f, 1.0f, 1.0f, 1.0f};
    GColor ambient{1.0f, 1.0f, 1.0f, 1.0f};
    Vec3 position;
    Vec3 direction;
    float range = 0.0f;
    float falloff = 0.0f;
    float attenuation0 = 0.0f;
    float attenuation1 = 0.0f;
    float attenuation2 = 0.0f;
    float theta = 0.0f;
    float phi = 0.0f;
};

class GLight : public GNode {
public:
    enum : std::uint32_t { TYPE_POINT = 1, TYPE_DIRECTIONAL = 3 };

    // Enabled, directional, white, with an infinite fixed bound.
    GLight();

    void print(std::ostream& out, const char* indent) const override;
    // Handed to the cull's light list unless its bound lies outside the frustum.
    void cull(GCullVisitor* cull, PlaneMask mask) override;
    // Infinite.
    void computeBound() override;

    void setEnabled(bool enabled) {
        if (enabled_ != enabled) enabled_ = enabled;
    }
    bool isEnabled() const { return enabled_; }
    // Loads the record as device light `index` when enabled; a disabled light loads nothing. The caller
    // switches the device light on or off.
    void applyLight(std::uint32_t index) const;

    // The position (in the light node's local space) the next draw loads. A positional light's bound
    // is centred on it, so an automatic bound is marked for recomputing when it moves.
    void setPosition(const Vec3& position);
    const Vec3& getPosition() const { return light_.position; }

    // The colours, position and direction are written directly by the light's owner.
    GLightRecord light_;

protected:
    bool enabled_ = true;
};

class GDirectionalLight : public GLight {
public:
    // Direction (0, 0, 1).
    GDirectionalLight();
    void print(std::ostream& out, const char* indent) const override;
    // Stored normalised.
    void setDirection(const Vec3& direction);
    const Vec3& getDirection() const { return light_.direction; }
};

class GPositionalLight : public GLight {
public:
    GPositionalLight();
    void print(std::ostream& out, const char* indent) const override;
    void computeBound() override;

    // Each term that is not negative and differs is stored; a negative one leaves its term alone.
    void setAttenuation(float constant, float linear, float quadratic);
    void getAttenuation(float* constant, float* linear, float* quadratic) const;
    // Only values above 0 that differ are stored.
    void setRange(float range);
    float getRange() const { return light_.range; }
    // The intensity at which the bound ends. Only values above 0 that differ are stored.
    void setFalloff(float falloff);
    float getFalloff() const { return light_.falloff; }
    // For 0 < r < 1.020847e38: full intensity at the light, half at r, a third at 2r, cut off at 3r
    // (range 3r, attenuation 1, 1/r, 0). Other values change nothing.
    void setRadius(float r);
};

}  // namespace Vantrel
