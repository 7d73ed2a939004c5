/*
 * Turns elapsed milliseconds into fixed steps of the moving world and draws the rain and snow
 * those steps move. Time gathers in a remainder, and one step at most is taken from it per call,
 * so after a slow frame the surplus waits for later calls. The tick counter decides which parts
 * take their turn, and the parts are reached through virtual calls that lead to the game's
 * singletons unless others are given.
 */
#include "imbrel/world/worldtick.h"

#include "imbrel/effect/particleeffects.h"
#include "imbrel/world/gameclock.h"
#include "imbrel/world/lightmap.h"
#include "imbrel/world/maptables.h"
#include "imbrel/world/precipitation.h"
#include "imbrel/world/sky.h"
#include "imbrel/world/skymaterial.h"
#include "imbrel/world/weather.h"
#include "imbrel/world/wind.h"
#include "platform/gfx/pgfxdevice.h"
#include "vantrel/render/vstateset.h"
#include "vantrel/runtime/vgdevice.h"

void WorldTickParts::stepParticles(bool catchUp, uint32_t steps) {
    if (catchUp)
        ParticleEffectManager::instance().stepAll(steps);
    else
        ParticleEffectManager::instance().step();
}

void WorldTickParts::updateWind() {
    Wind::instance().update();
}

void WorldTickParts::updateSky() {
    Sky::instance().update();
}

void WorldTickParts::flickerLights() {
    LightMapManager::instance().flicker();
}

Rain& WorldTickParts::rain() {
    return Rain::instance();
}

Snow& WorldTickParts::snow() {
    return Snow::instance();
}

Weather& WorldTickParts::weather() {
    return Weather::instance();
}

WorldTickParts& WorldTickParts::game() {
    static WorldTickParts parts;
    return parts;
}

bool WorldTick::run(uint32_t elapsedMs) {
    tickRemainder_ += elapsedMs;
    if (tickRemainder_ < STEP_MS) return false;
    tickRemainder_ -= STEP_MS;
    ++tickCount_;
    // The catch-up is asked for the remainder's odd milliseconds, not the count of missed steps.
    if (tickRemainder_ > 100)
        parts_->stepParticles(true, tickRemainder_ % STEP_MS);
    else
        parts_->stepParticles(false, 1);
    parts_->updateWind();
    // Sky and flicker take turns, each normally moving every 100 ms of stepped time.
    if (tickCount_ % 2 == 1)
        parts_->updateSky();
    else
        parts_->flickerLights();
    if (!indoorMap) {
        parts_->rain().update();
        parts_->snow().update();
        // 120 ticks are 6 seconds of stepped time. The counter also runs indoors, so the first
        // lookup after going outdoors can come at any point within that span.
        if (tickCount_ % WEATHER_TICKS == 0) parts_->weather().lookUp(gameClock.day_, gameClock.second_);
    }
    // Reset after the weather test, so tick 0 is never a weather tick.
    if (tickCount_ > TICK_COUNT_LIMIT) tickCount_ = 0;
    return true;
}

WorldTick& processWorldTick() {
    static WorldTick tick;
    return tick;
}

void worldTick() {
    processWorldTick().run(gameClock.tick());
}

void drawPrecipitation(Rain& rain, Snow& snow) {
    Platform::GfxDevice* device = Vantrel::GDevice::instance().getDevice();
    if (!device) return;
    // The material is applied first so that the states set below win over its own. The state set
    // is only there to fill the argument.
    Vantrel::GStateSet unused;
    SkyMaterialTable::dayMaterial(SkyMaterialTable::TERRAIN)->apply(unused);
    device->setRenderState(Platform::RS_ZWRITEENABLE, 1);
    device->setRenderState(Platform::RS_ALPHATESTENABLE, 0);
    device->setRenderState(Platform::RS_SRCBLEND, Platform::BLEND_SRCALPHA);
    device->setRenderState(Platform::RS_DESTBLEND, Platform::BLEND_INVSRCALPHA);
    // The doubling makes a diffuse value of one half leave the texture colour as it is.
    device->setTextureStageState(0, Platform::TSS_COLOROP, Platform::TOP_MODULATE2X);
    device->setTextureStageState(0, Platform::TSS_COLORARG1, Platform::TA_TEXTURE);
    device->setTextureStageState(0, Platform::TSS_COLORARG2, Platform::TA_DIFFUSE);
    device->setTextureStageState(0, Platform::TSS_ALPHAOP, Platform::TOP_SELECTARG1);
    device->setTextureStageState(0, Platform::TSS_ALPHAARG1, Platform::TA_TEXTURE);
    rain.draw();
    rain.drawSplashes();
    snow.draw();
}
