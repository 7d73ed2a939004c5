/*
 * Carries changed player options into the running game, either by handing a value to the object
 * that uses it or by telling that object to load or apply its options again.
 * installGameOptionAppliers ties settings, appliers and world options together, and the back-view
 * option needs setTerrain called first. By default the sound appliers only look for an existing
 * manager, while gameSoundManager() builds it and applies the options once.
 */
#include "imbrel/session/gameoptionappliers.h"

#include "imbrel/character/actormanager.h"
#include "imbrel/character/playerdata.h"
#include "imbrel/effect/shadowmanager.h"
#include "imbrel/world/lensflare.h"
#include "imbrel/world/lightmap.h"
#include "imbrel/world/maptables.h"
#include "imbrel/world/sky.h"
#include "imbrel/world/terrainmanager.h"
#include "imbrel/world/weather.h"

GameOptionAppliers::GameOptionAppliers(SoundManagerSource sounds) : sounds_(std::move(sounds)) {}

SoundManager* GameOptionAppliers::soundManager() const {
    // A source given to the constructor has the last word: when it returns null there is no
    // fallback to the existing manager, and the sound appliers do nothing.
    return sounds_ ? sounds_() : SoundManager::existing();
}

const OptionSettings& GameOptionAppliers::settings() const {
    return settings_ ? *settings_ : optionSettings();
}

void GameOptionAppliers::applyViewDistanceOption() {
    ActorManager::instance().applyViewDistanceOption(settings().charView());
}

// Before the player stands in the world the main game's entry applies the option itself.
void GameOptionAppliers::applyBackViewOption() {
    const Actor* own = localActor(ActorWorld::current().playerData());
    if (!terrain_ || !own) return;
    terrain_->applyViewOption();
    const Vantrel::Vec3 at = own->getPosition();
    terrain_->firstInit(at.x, at.z, currentMapId);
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
    // Created after load() because the flare takes the detail the sky holds by then.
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
    // The appliers keep a pointer and worldView a reference, so `settings` has to outlive both.
    static OptionWorldOptions worldView(settings);
    appliers.setSettings(&settings);
    settings.setAppliers(&appliers);
    setWorldOptions(&worldView);
    return appliers;
}

SoundOptions& gameSoundOptions() {
    static OptionSoundOptions options(OptionSettings::instance());
    return options;
}

SoundManager& gameSoundManager() {
    SoundManager& sounds = SoundManager::instance();
    // The manager was built with everything on at full volume; the player's switches and volumes
    // hold from its first sound on.
    static const bool optionsApplied = [&sounds] {
        // The lambda initialises a static and so runs once: a later call does not repeat
        // install(nullptr, ...), which would take away the world the main game has since given the
        // manager.
        sounds.install(nullptr, &gameSoundOptions());
        sounds.applyMusicOption();
        sounds.applyAmbientOption();
        sounds.applyEffectOption();
        return true;
    }();
    (void)optionsApplied;
    return sounds;
}

void GameOptionAppliers::initShadows() {
    if (ShadowManager* shadows = ShadowManager::existing()) shadows->init();
}
