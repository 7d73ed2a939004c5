#pragma once
// The game's side of the options: the sound manager reads its switches and volumes from the
// player's settings, and a setter's change reaches the sound manager and the terrain at once.
#include <functional>

#include "imbrel/session/optionsettings.h"
#include "imbrel/world/soundmanager.h"

class TerrainManager;

// The player's settings as the sound manager reads them; always the current values, so an applier
// called after a setter sees the new ones.
class OptionSoundOptions : public SoundOptions {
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

// Sky, weather, shadows, light brightness and the characters' view distance keep the do-nothing
// defaults until their subsystems exist. The sound options go to the sound manager only when
// something has already built it: a change made on the options window must not open the audio
// device by itself.
class GameOptionAppliers : public OptionAppliers {
public:
    // Empty: the program's manager when it exists.
    using SoundManagerSource = std::function<SoundManager*()>;
    explicit GameOptionAppliers(SoundManagerSource sounds = {});

    // The terrain whose view range follows the "back_view" option; null while no world is loaded.
    void setTerrain(TerrainManager* terrain) { terrain_ = terrain; }

    void applyBackViewOption() override;
    void applyEffectSoundOption() override;
    void applyAmbientSoundOption() override;
    void applyMusicOption() override;

private:
    SoundManager* soundManager() const;

    SoundManagerSource sounds_;
    TerrainManager* terrain_ = nullptr;
};

// The program's appliers and sound options over the program's settings, installed on them.
GameOptionAppliers& installGameOptionAppliers(OptionSettings& settings);
// The settings' sound view for the program's manager (install() it when the manager is built).
SoundOptions& gameSoundOptions();
