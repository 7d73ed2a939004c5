#pragma once
// The player's display, detail and sound options and the remembered login id, kept in the settings
// store under OPTION_KEY. Read once when the singleton is first used; every setter stores its value,
// writes it back at once and applies it to the part of the game that uses it.
//
// Readers elsewhere (character textures) reach the options through optionSettings(), which gives
// fixed defaults until the program installs the singleton, so that tests never read the user's
// settings by accident.
#include <cstdint>
#include <string>

// The parts of the game an option change is applied to: the sky, weather, shadows, sounds, light maps
// and the terrain's view range. The program sets GameOptionAppliers (imbrel/session/
// gameoptionappliers.h) on its settings; settings without appliers use UnappliedOptions.
class OptionAppliers {
public:
    virtual ~OptionAppliers() = default;
    virtual void applyViewDistanceOption() = 0;
    // The terrain's view range, then the block window reloaded around the local player (when one
    // exists).
    virtual void applyBackViewOption() = 0;
    // The sky, then the lens flare.
    virtual void reloadSky() = 0;
    virtual bool reloadWeather() = 0;
    virtual void initShadows() = 0;
    virtual void applyEffectSoundOption() = 0;
    virtual void applyAmbientSoundOption() = 0;
    virtual void applyMusicOption() = 0;
    virtual void setLightBrightness(int brightness) = 0;
};

// Settings without appliers: the change is only stored, nothing is applied and the weather reports
// success.
class UnappliedOptions : public OptionAppliers {
public:
    void applyViewDistanceOption() override {}
    void applyBackViewOption() override {}
    void reloadSky() override {}
    bool reloadWeather() override { return true; }
    void initShadows() override {}
    void applyEffectSoundOption() override {}
    void applyAmbientSoundOption() override {}
    void applyMusicOption() override {}
    void setLightBrightness(int) override {}
};

class OptionSettings {
public:
    static constexpr const char* OPTION_KEY = "software\\Quorvane\\option";
    static constexpr int SLIDER_MAX = 104;

    // The program's options, loaded on first use.
    static OptionSettings& instance();

    // Defaults only; nothing is read until reset().
    OptionSettings() { setDefaults(); }
    virtual ~OptionSettings() = default;
    OptionSettings(const OptionSettings&) = delete;
    OptionSettings& operator=(const OptionSettings&) = delete;

    // Defaults, then load.
    void reset();
    // Every value with its default, the acceptance ranges (in memory only; the store keeps what it
    // holds), then each volume whose switch is off forced to 0.
    void load();

    // Null restores the do-nothing appliers.
    void setAppliers(OptionAppliers* appliers);

    int width() const { return width_; }
    int height() const { return height_; }
    int colorBit() const { return colorBit_; }
    int lang() const { return lang_; }
    int charView() const { return charView_; }
    int backView() const { return backView_; }
    int ground() const { return ground_; }
    int sky() const { return sky_; }
    int weather() const { return weather_; }
    int water() const { return water_; }
    int shadow() const { return shadow_; }
    // The projected shadows' texture size (0: chosen by the display device). Kept apart from the
    // shadow option so that a software renderer may still be given the large target.
    int shadowSize() const { return shadowSize_; }
    int charTex() const { return charTex_; }
    int mobTex() const { return mobTex_; }
    int itemTex() const { return itemTex_; }
    int etcTex() const { return etcTex_; }
    int charSound() const { return charSound_; }
    int backSound() const { return backSound_; }
    int music() const { return music_; }
    int charSoundVolume() const { return charSoundVol_; }
    int backSoundVolume() const { return backSoundVol_; }
    int musicVolume() const { return musicVol_; }
    int bright() const { return bright_; }
    const std::string& id() const { return id_; }

    // Character and monster texture detail: 1 full size, 2 half, 3 quarter.
    // The stored values, overridable only so that a reader's test can fix them without the store.
    virtual int getCharacterTextureDetail() const { return charTex_; }
    virtual int getCharacterTextureDetail2() const { return mobTex_; }

    // Each stores the value as given (a reader takes its "other" branch for an odd one), writes it
    // and applies it.
    void setCharView(int value);
    void setBackView(int value);
    void setGround(int value);
    void setSky(int value);
    bool setWeather(int value);
    void setWater(int value);
    void setShadow(int value);
    void setCharTex(int value);
    void setMobTex(int value);
    void setItemTex(int value);
    void setEtcTex(int value);
    // Slider positions 0..104 on a cubic curve: 0 to 4 switch the sound off, 5 gives volume 3, 54
    // gives 88, 104 gives 100. Positions outside are clamped: past the ends the curve would give
    // volumes above 100 or overflow.
    void setCharSoundSlider(int position);
    void setBackSoundSlider(int position);
    void setMusicSlider(int position);
    void setBright(int value);
    // Writes the id only; the loaded id stays as it was.
    bool saveId(const std::string& text);

    // The "/option <which> <value>" command: 3 char_view ... 20 bright; false for an unknown number.
    bool setByNumber(int which, int value);

    // Switch (1 on, 2 off) and volume of a slider position.
    static void sliderToSound(int position, int& soundSwitch, int& volume);

private:
    void setDefaults();
    OptionAppliers& appliers();
    void store(const char* name, int value);
    void setSlider(int position, int& soundSwitch, int& volume, const char* switchName,
                   const char* volumeName);

    int width_, height_, colorBit_, lang_, charView_, backView_, ground_, sky_, weather_, water_, shadow_;
    int charTex_, mobTex_, itemTex_, etcTex_, charSound_, backSound_, music_;
    int charSoundVol_, backSoundVol_, musicVol_, bright_;
    int shadowSize_ = 0;
    std::string id_;
    OptionAppliers* appliers_ = nullptr;
};

// What readers use: the installed options, or a defaults-only set (null installs that).
void setOptionSettings(const OptionSettings* settings);
const OptionSettings& optionSettings();
