#include "imbrel/session/gameoptionappliers.h"

#include "imbrel/effect/shadowmanager.h"
#include "imbrel/world/lensflare.h"
#include "imbrel/world/lightmap.h"
#include "imbrel/world/sky.h"
#include "imbrel/world/terrainmanager.h"
#include "imbrel/world/weather.h"

GameOptionAppliers::GameOptionAppliers(SoundManagerSource sounds) : sounds_(std::move(sounds)) {}

SoundManager* GameOptionAppliers::soundManager() const {
    return sounds_ ? sounds_() : SoundManager::existing();
}

// Reloading the block window around the local player waits for the actor work; the range and the
// window bounds change at once.
void GameOptionAppliers::applyBackViewOption() {
    if (terrain_) terrain_->applyViewOption();
}

void GameOptionAppliers::applyEffectSoundOption() {
    if (SoundManager* sounds = soundManager()) sounds->applyEffectOption();
}

void GameOptionAppliers::applyAmbientSoundOption() {
    if (SoundManager* sounds = soundManager()) sounds->applyAmbientOption();
}

void GameOptionAppliers::applyMusicOption() {
    if (SoundManager* sounds = soundManager()) sounds->applyMusicOption();
}

void GameOptionAppliers::reloadSky() {
    Sky& sky = Sky::instance();
    sky.load();
    LensFlare::instance().create(sky.skyDetail());
}

bool GameOptionAppliers::reloadWeather() {
    return Weather::instance().load();
}

void GameOptionAppliers::setLightBrightness(int brightness) {
    LightMapManager::instance().setBrightness(static_cast<uint8_t>(brightness));
}

GameOptionAppliers& gameOptionAppliers() {
    static GameOptionAppliers appliers;
    return appliers;
}

GameOptionAppliers& installGameOptionAppliers(OptionSettings& settings) {
    GameOptionAppliers& appliers = gameOptionAppliers();
    static OptionWorldOptions worldView(settings);
    settings.setAppliers(&appliers);
    setWorldOptions(&worldView);
    return appliers;
}

SoundOptions& gameSoundOptions() {
    static OptionSoundOptions options(OptionSettings::instance());
    return options;
}

void GameOptionAppliers::initShadows() {
    if (ShadowManager* shadows = ShadowManager::existing()) shadows->init();
}
