#include "imbrel/world/skymaterial.h"

#include <atomic>
#include <mutex>

using namespace Vantrel;

namespace {

struct SharedSkyStates {
    SharedSkyStates() {
        for (GRSMaterial*& m : day) {
            m = new GRSMaterial();
            m->ref();
        }
    }
    std::once_flag created;
    SkyMaterialTable::States states{};
    std::atomic<bool> ready{false};
    std::vector<GRenderState*> groups[SkyMaterialTable::GROUP_COUNT];
    GRSMaterial* day[3];
};

SharedSkyStates& skyStates() {
    static SharedSkyStates* shared = new SharedSkyStates();  // lives for the run: geometries hold its states
    return *shared;
}

template <class T>
T* heldState(T* state) {
    state->ref();
    return state;
}

GRSMaterial* flatMaterial(float dr, float dg, float db, float ar, float ag, float ab, float es) {
    auto* m = new GRSMaterial();
    m->setDiffuse(dr, dg, db);
    m->setAmbient(ar, ag, ab);
    m->setEmissive(es, es, es);
    m->setSpecular(es, es, es);
    m->setPower(10.0f);
    return heldState(m);
}

void createSkyStates(SharedSkyStates& s) {
    SkyMaterialTable::States& t = s.states;
    t.lightingOn = heldState(new GRSLighting(true));
    t.lightingOff = heldState(new GRSLighting(false));
    t.cullClockwise = heldState(new GRSCullMode(GRSCullMode::CW));
    t.cullNone = heldState(new GRSCullMode(GRSCullMode::OFF));
    t.depthWriteOn = heldState(new GRSDepthMask(true));
    t.depthWriteOff = heldState(new GRSDepthMask(false));
    t.depthTestLessEqual = heldState(new GRSDepthTest(4));
    t.alphaBlend = heldState(new GRSBlending(5, 6, true));
    t.trailBlend = heldState(new GRSBlending(5, 6, true));
    t.invertBlend = heldState(new GRSBlending(10, 9, true));
    t.transparencyOn = heldState(new GRSTransparency(true));
    t.textureFactor = heldState(new GRSTFactor(GColor32{0xFF000000u}, true));
    t.alphaTestOff = heldState(new GRSAlphaTest(8, 150));
    t.whiteMaterial = flatMaterial(1, 1, 1, 1, 1, 1, 1);
    t.tintMaterial = flatMaterial(-0.413f, 0.473f, 0.186f, 0.523f, 0.397f, 1.232f, 0);
    t.violetMaterial = flatMaterial(0.6f, 0, 0.8f, 0.6f, 0, 0.8f, 0);

    GRenderState* character = s.day[SkyMaterialTable::CHARACTER];
    auto publish = [&](SkyMaterialTable::Group g, std::initializer_list<GRenderState*> states) {
        for (GRenderState* state : states) {
            state->ref();
            s.groups[g].push_back(state);
        }
    };
    publish(SkyMaterialTable::SKIN,
            {t.lightingOn, t.depthWriteOn, character, t.cullClockwise, t.depthTestLessEqual});
    publish(SkyMaterialTable::SKIN_WHITE,
            {t.lightingOn, t.depthWriteOn, t.whiteMaterial, t.cullClockwise, t.depthTestLessEqual});
    publish(SkyMaterialTable::SKIN_TINT,
            {t.lightingOn, t.depthWriteOn, t.tintMaterial, t.cullClockwise, t.depthTestLessEqual});
    publish(SkyMaterialTable::SKIN_BLEND,
            {t.lightingOn, t.depthWriteOn, character, t.cullNone, t.alphaBlend, t.depthTestLessEqual});
    publish(SkyMaterialTable::SKIN_PLAIN,
            {character, t.lightingOn, t.cullClockwise, t.depthWriteOn, t.depthTestLessEqual});
    publish(SkyMaterialTable::SKIN_INVERT,
            {t.invertBlend, t.textureFactor, t.alphaTestOff, t.lightingOn, t.depthWriteOn, t.violetMaterial,
             t.cullClockwise, t.depthTestLessEqual});
    publish(SkyMaterialTable::MESH, {t.lightingOn, t.depthWriteOn, character, t.cullClockwise});
    publish(SkyMaterialTable::TRAIL,
            {t.lightingOff, t.trailBlend, t.depthTestLessEqual, t.cullNone, character, t.depthWriteOff});
}

}  // namespace

void SkyMaterialTable::createRenderStates() {
    SharedSkyStates& s = skyStates();
    std::call_once(s.created, [&s] {
        createSkyStates(s);
        s.ready.store(true, std::memory_order_release);
    });
}

const SkyMaterialTable::States* SkyMaterialTable::states() {
    SharedSkyStates& s = skyStates();
    return s.ready.load(std::memory_order_acquire) ? &s.states : nullptr;
}

const std::vector<GRenderState*>& SkyMaterialTable::group(Group g) {
    static const std::vector<GRenderState*> none;
    SharedSkyStates& s = skyStates();
    return s.ready.load(std::memory_order_acquire) && g >= 0 && g < GROUP_COUNT ? s.groups[g] : none;
}

GRSMaterial* SkyMaterialTable::dayMaterial(int index) {
    return index >= 0 && index < 3 ? skyStates().day[index] : nullptr;
}
