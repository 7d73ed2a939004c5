/*
 * Holds the light nodes and loads their records into the device. During the cull a light that
 * passes the frustum test is added to the scene cull's list, and drawing later calls applyLight
 * with the index it got there. Setters that affect the reach of a light mark its bound dirty, and
 * computeBound then derives a new sphere, where radius -1 stands for infinite.
 */
#include "vantrel/render/vlight.h"

#include "platform/gfx/pgfxdevice.h"
#include "vantrel/render/vrenderstate.h"
#include "vantrel/scene/vtraversal.h"

#include <cmath>

namespace Vantrel {

namespace {

void printLightColor(std::ostream& out, const GColor& c) {
    out << '(' << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ')';
}

Platform::GfxColorValue lightColorToDevice(const GColor& c) {
    return Platform::GfxColorValue{c.r, c.g, c.b, c.a};
}

}  // namespace

GLight::GLight() {
    GBoundingSphere infinite(-1.0f, 0.0f, 0.0f, 0.0f);
    setBound(&infinite, 0);
}

void GLight::print(std::ostream& out, const char* indent) const {
    GNode::print(out, indent);
    out << indent << "light " << (enabled_ ? "enabled" : "disabled") << '\n';
    out << indent << "ambient:  ";
    printLightColor(out, light_.ambient);
    out << '\n' << indent << "diffuse:  ";
    printLightColor(out, light_.diffuse);
    out << '\n' << indent << "specular: ";
    printLightColor(out, light_.specular);
    out << '\n';
}

void GLight::cull(GCullVisitor* visitor, PlaneMask mask) {
    GSceneCull* cull = visitor->sceneCull();
    if (!cull) return;
    // A mask of 0 leaves no planes to test, so the bound is not looked at. Whether the light is
    // enabled plays no part here, so disabled lights are listed as well.
    if (mask != 0 && getBound().cull(cull->getCullFrustum(), mask) == CULL_OUTSIDE) return;
    cull->addLight(this);
}

// Also clears the dirty flag, as an override must do too, or the bound would stay marked for
// recomputing.
void GLight::computeBound() {
    bound_.set(-1.0f, 0.0f, 0.0f, 0.0f);
    clearFlags(FLAG_BOUND_DIRTY);
}

void GLight::applyLight(std::uint32_t index) const {
    if (!enabled_) return;
    Platform::GfxDevice* device = GRenderState::device();
    if (!device) return;
    const GLightRecord& l = light_;
    // The fields are filled by position, so their order must follow GfxLight: diffuse, specular,
    // then ambient, unlike the order in print.
    Platform::GfxLight record{l.type,
                              lightColorToDevice(l.diffuse),
                              lightColorToDevice(l.specular),
                              lightColorToDevice(l.ambient),
                              {l.position.x, l.position.y, l.position.z},
                              {l.direction.x, l.direction.y, l.direction.z},
                              l.range,
                              l.falloff,
                              l.attenuation0,
                              l.attenuation1,
                              l.attenuation2,
                              l.theta,
                              l.phi};
    device->setLight(index, record);
}

void GLight::setPosition(const Vec3& position) {
    if (position == light_.position) return;
    light_.position = position;
    // A fixed bound is left as its owner set it. Writing light_.position directly skips this step,
    // so an automatic bound is then not marked.
    if (autoBound_ == 1) setFlags(FLAG_BOUND_DIRTY);
}

// ---- GDirectionalLight ----

GDirectionalLight::GDirectionalLight() {
    light_.type = TYPE_DIRECTIONAL;
    light_.direction.set(0.0f, 0.0f, 1.0f);
}

void GDirectionalLight::setDirection(const Vec3& direction) {
    light_.direction = direction;
    light_.direction.normalize();
}

void GDirectionalLight::print(std::ostream& out, const char* indent) const {
    GLight::print(out, indent);
    const Vec3& d = light_.direction;
    out << indent << "direction: " << d.x << ", " << d.y << ", " << d.z << '\n';
}

// ---- GPositionalLight ----

GPositionalLight::GPositionalLight() {
    light_.type = TYPE_POINT;
}

void GPositionalLight::print(std::ostream& out, const char* indent) const {
    GLight::print(out, indent);
    const Vec3& p = light_.position;
    out << indent << "position: " << p.x << ", " << p.y << ", " << p.z << '\n';
    out << indent << "attenuation (c,l,q): " << light_.attenuation0 << ", " << light_.attenuation1 << ", "
        << light_.attenuation2 << '\n';
}

void GPositionalLight::setAttenuation(float constant, float linear, float quadratic) {
    bool changed = false;
    auto store = [&changed](float& field, float value) {
        // The comparison is false for NaN as well, so NaN leaves the term unchanged just as a
        // negative value does.
        if (value >= 0.0f && value != field) {
            field = value;
            changed = true;
        }
    };
    store(light_.attenuation0, constant);
    store(light_.attenuation1, linear);
    store(light_.attenuation2, quadratic);
    if (changed && autoBound_ == 1) setFlags(FLAG_BOUND_DIRTY);
}

void GPositionalLight::getAttenuation(float* constant, float* linear, float* quadratic) const {
    if (constant) *constant = light_.attenuation0;
    if (linear) *linear = light_.attenuation1;
    if (quadratic) *quadratic = light_.attenuation2;
}

void GPositionalLight::setRange(float range) {
    if (range > 0.0f && range != light_.range) {
        light_.range = range;
        setFlags(FLAG_BOUND_DIRTY);
    }
}

void GPositionalLight::setFalloff(float falloff) {
    if (falloff > 0.0f && falloff != light_.falloff) {
        light_.falloff = falloff;
        setFlags(FLAG_BOUND_DIRTY);
    }
}

void GPositionalLight::setRadius(float r) {
    // Written as a negated test so that NaN is turned away too. The upper limit keeps the range
    // finite: three times 1.020847e38 is about 3.06e38, below the largest float of about 3.4e38.
    if (!(r > 0.0f && r < 1.020847e38f)) return;
    // A radius of 10 gives range 30 and linear term 0.1, so the intensity is 1 / (1 + 1) = 0.5 at
    // distance 10 and 1 / (1 + 3) = 0.25 at the cut-off.
    light_.range = 3.0f * r;
    light_.attenuation0 = 1.0f;
    light_.attenuation1 = 1.0f / r;
    light_.attenuation2 = 0.0f;
    setFlags(FLAG_BOUND_DIRTY);
}

void GPositionalLight::computeBound() {
    const float linear = light_.attenuation1;
    const float quadratic = light_.attenuation2;
    float radius = -1.0f;
    if (linear != 0.0f || quadratic != 0.0f) {
        // Intensity at distance x is 1 / (c + l*x + q*x*x). Setting that equal to the falloff
        // gives a quadratic equation, and this is its discriminant. With c 1, l 0, q 0.01 and
        // falloff 0.01 it is 0.04 * 99 = 3.96, the root is about 1.99, and d2 is about 99.5.
        float d = linear * linear - 4.0f * quadratic * (light_.attenuation0 - 1.0f / light_.falloff);
        if (d > 0.0f) {
            float s = Math::fastSqrt(d);
            // With quadratic 0 these are infinities or NaN: no finite distance, so the bound stays
            // infinite.
            float d1 = (-linear - s) / (2.0f * quadratic);
            float d2 = (s - linear) / (2.0f * quadratic);
            // With a positive quadratic term d2 is the larger root, so it is the one used. When no
            // root is positive, or the discriminant is not, the radius stays -1: constant 2 with
            // falloff 1 is already dimmer than the falloff at the light itself, and the bound is
            // then infinite.
            if (d1 > d2 && d1 > 0.0f) {
                radius = d1;
            } else if (d2 > 0.0f) {
                radius = d2;
            }
            if (!std::isfinite(radius)) radius = -1.0f;
        }
    }
    bound_.set(radius, light_.position.x, light_.position.y, light_.position.z);
    clearFlags(FLAG_BOUND_DIRTY);
}

}  // namespace Vantrel
