/*
 * Moves the shared effects and particles forward and draws them, for a scene outside the main
 * game. step gives the effects each call's time directly but turns it into whole particle steps,
 * counted from a time stored in the object. draw sets the device states itself, so it does not
 * depend on what was drawn before it. The managers are program-wide, so two passes stepped side by
 * side would move the same particles twice.
 */
#include "imbrel/effect/effectpass.h"

#include <algorithm>

#include "imbrel/effect/effectmanager.h"
#include "imbrel/effect/particleeffects.h"
#include "platform/gfx/pgfxdevice.h"

void SceneEffectPass::step(uint32_t now) {
    // Every distance passes: the scene's camera stands far from where a player would be.
    EffectManager::instance().update(now, 3.4e38f);
    if (!started_) {
        started_ = true;
        lastParticleStep_ = now;
        return;
    }
    // Signed, so a clock that wraps between two frames still counts forward.
    const int32_t elapsed = static_cast<int32_t>(now - lastParticleStep_);
    if (elapsed < static_cast<int32_t>(PARTICLE_STEP_MS)) return;
    const uint32_t steps = static_cast<uint32_t>(elapsed) / PARTICLE_STEP_MS;
    // Moves on by whole steps and not to now, so the remainder counts next time: 130 ms give 2
    // steps and leave 30 ms. Steps above the cap are skipped for good, since the stored time
    // passes them too.
    lastParticleStep_ += steps * PARTICLE_STEP_MS;
    ParticleEffectManager::instance().stepAll(std::min(steps, MAX_PARTICLE_STEPS));
}

void SceneEffectPass::draw(Platform::GfxDevice& d) {
    using namespace Platform;
    d.setTransform(TS_WORLD, GfxMatrix::identity());
    d.setRenderState(RS_ZENABLE, 1);
    d.setRenderState(RS_ZWRITEENABLE, 0);
    d.setRenderState(RS_ALPHATESTENABLE, 0);
    d.setRenderState(RS_LIGHTING, 0);
    d.setRenderState(RS_FOGENABLE, 0);
    d.setRenderState(RS_CULLMODE, CULL_NONE);
    d.setRenderState(RS_ALPHABLENDENABLE, 1);
    d.setRenderState(RS_SRCBLEND, BLEND_ONE);
    d.setRenderState(RS_DESTBLEND, BLEND_INVSRCCOLOR);
    d.setRenderState(RS_TEXTUREFACTOR, EFFECT_FACTOR);
    d.setTextureStageState(0, TSS_COLOROP, TOP_MODULATE);
    d.setTextureStageState(0, TSS_COLORARG1, TA_TEXTURE);
    d.setTextureStageState(0, TSS_COLORARG2, TA_DIFFUSE);
    d.setTextureStageState(0, TSS_ALPHAOP, TOP_MODULATE);
    d.setTextureStageState(0, TSS_ALPHAARG1, TA_TEXTURE);
    d.setTextureStageState(0, TSS_ALPHAARG2, TA_DIFFUSE);
    d.setTextureStageState(1, TSS_COLOROP, TOP_DISABLE);
    d.setTextureStageState(1, TSS_ALPHAOP, TOP_DISABLE);
    EffectManager::instance().drawAll(&d);
    // The particle draw replaces the blend factors set above but takes the other states as they
    // stand.
    ParticleEffectManager::instance().draw(&d);
}
