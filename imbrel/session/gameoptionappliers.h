#pragma once
// The game's side of the options: the sound manager reads its switches and volumes from the
// player's settings, and a setter's change reaches the sound manager and the terrain at once.
#include <functional>

#include "imbrel/character/optionsettings.h"
#include "imbrel/world/soundmanager.h"
#include "imbrel/world/worldoptions.h"

class TerrainManager;

// The player's settings as the sound manager reads them; always the current values, so an applier
// called after a setter sees the new ones.
class OptionSoundOptions final : public SoundOptions {
public:
    explicit OptionSoundOptions(const OptionSettings& settings) : settings_(settings) {}
    int music() const override { return settings_.music(); }
    int musicVolume() const override { return settings_.musicVolume(); }
    int backSound() const override { return settings_.backSound(); }
    int backSoundVolume() const override { return settings_.backSoundVolume(); }
    int charSound() const override { return settings_.charSound(); }
    int charSoundVolume() const override { return settings_.charSoundVolume(); }

private:
    const OptionSettings& settings_;
};

// The detail and brightness options as the world reads them at its loads.
class OptionWorldOptions final : public WorldOptions {
public:
    explicit OptionWorldOptions(const OptionSettings& settings) : settings_(settings) {}
    int sky() const override { return settings_.sky(); }
    int weather() const override { return settings_.weather(); }
    int bright() const override { return settings_.bright(); }
    int backView() const override { return settings_.backView(); }

private:
    const OptionSettings& settings_;
};

// The options applied to the game: the characters' view range to the actor registry, the terrain's
// to the terrain with the block window reloaded around the local player, detail and brightness to
// the sky, weather, shadows and lights. The sound options go to the sound manager only when something
// has already built it: a change made on the options window must not open the audio device by itself.
class GameOptionAppliers final : public OptionAppliers {
public:
    // Empty: the program's manager when it exists.
    using SoundManagerSource = std::function<SoundManager*()>;
    explicit GameOptionAppliers(SoundManagerSource sounds = {});

    // The settings whose values are applied; null reads the installed ones (optionSettings()).
    void setSettings(const OptionSettings* settings) { settings_ = settings; }
    // The terrain whose view range follows the "back_view" option; null while no world is loaded.
    void setTerrain(TerrainManager* terrain) { terrain_ = terrain; }

    // The "char_view" option's squared range, read by every actor's animation and drawing.
    void applyViewDistanceOption() override;
    // Only while the local player's actor exists: the terrain's range and window bounds, then the
    // block window loaded anew around the player on the current map.
    void applyBackViewOption() override;
    void applyEffectSoundOption() override;
    void applyAmbientSoundOption() override;
    void applyMusicOption() override;
    // The current map's schedule again, with the new detail's densities.
    // The sky for the new detail, then the lens flare (made anew, or left disabled at detail 3).
    void reloadSky() override;
    bool reloadWeather() override;
    // Already halved by the setter.
    void setLightBrightness(int brightness) override;
    // Only once the shadows exist: the main game's first frame makes them with the option then set.
    void initShadows() override;

private:
    SoundManager* soundManager() const;
    const OptionSettings& settings() const;

    SoundManagerSource sounds_;
    const OptionSettings* settings_ = nullptr;
    TerrainManager* terrain_ = nullptr;
};

// The program's appliers (whether or not installed on any settings).
GameOptionAppliers& gameOptionAppliers();
// The program's appliers over the program's settings, installed on them; the world reads its options
// from the same settings from then on.
GameOptionAppliers& installGameOptionAppliers(OptionSettings& settings);
// The settings' sound view for the program's manager.
SoundOptions& gameSoundOptions();
// The program's sound manager, built on its first use (the loading screen's music, before the select
// screen and the world) with the player's sound options applied; the main game later gives it the
// world around the player.
SoundManager& gameSoundManager();
