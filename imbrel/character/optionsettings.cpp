/*
 * Holds the option values in memory and mirrors them to the settings store. Loading fills the
 * members through a table of names, defaults and ranges, then corrects what was read. A setter
 * changes the member, writes the store and, where the option has one, calls its applier, in that
 * order. Readers go through a separate installed pointer, which falls back to a fixed set of
 * defaults.
 */
#include "imbrel/character/optionsettings.h"

#include <atomic>

#include "vantrel/runtime/vsysinfo.h"

namespace {

// Has no state, so every settings object without appliers can share it.
UnappliedOptions noOptionAppliers;

// Built on the first call and never loaded, so it holds what setDefaults() gives.
const OptionSettings& defaultOptionSettings() {
    static const OptionSettings defaults;
    return defaults;
}

// Not owned: the installed object must outlive its use by readers.
std::atomic<const OptionSettings*> installedOptions{nullptr};

// Goes through uint32_t both ways, so a negative value survives: a stored 0xFFFFFFFF comes back as
// -1, which the range check in load() then rejects.
int readOptionValue(const char* name, int defaultValue) {
    return static_cast<int32_t>(Vantrel::SystemInfo::instance().readRegistryDword(
        OptionSettings::OPTION_KEY, name, static_cast<uint32_t>(defaultValue)));
}

// An outlier takes the default rather than the nearest bound: a width of 2000 becomes 1024, not
// 1600.
void acceptRange(int& value, int low, int high, int defaultValue) {
    if (value < low || value > high) value = defaultValue;
}

}  // namespace

OptionSettings& OptionSettings::instance() {
    // Initialised once, even when threads race to the first call. The object is never deleted, so
    // it stays usable while other statics are destroyed at exit.
    static OptionSettings* settings = [] {
        auto* s = new OptionSettings();
        s->reset();
        return s;
    }();
    return *settings;
}

// Leaves the appliers alone, so reset() keeps them. The numbers must match the defaults in
// load()'s table.
void OptionSettings::setDefaults() {
    width_ = 1024, height_ = 768, colorBit_ = 32, lang_ = 1;
    charView_ = backView_ = ground_ = sky_ = weather_ = water_ = shadow_ = 1;
    charTex_ = mobTex_ = itemTex_ = etcTex_ = 1;
    charSound_ = backSound_ = music_ = 1;
    charSoundVol_ = backSoundVol_ = musicVol_ = 100;
    bright_ = 0;
    shadowSize_ = 0;
    id_.clear();
}

void OptionSettings::reset() {
    setDefaults();
    load();
}

void OptionSettings::load() {
    struct Entry {
        const char* name;
        int* value;
        int defaultValue, low, high;
    };
    // Each row points at its member, so one loop can read and another can check them all. A new
    // integer option needs a row here as well as a line in setDefaults().
    const Entry entries[] = {
        {"width", &width_, 1024, 800, 1600},
        {"height", &height_, 768, 600, 1200},
        {"colorBit", &colorBit_, 32, 16, 32},
        {"lang", &lang_, 1, 1, 3},
        {"char_view", &charView_, 1, 1, 3},
        {"back_view", &backView_, 1, 1, 3},
        {"ground", &ground_, 1, 1, 3},
        {"sky", &sky_, 1, 1, 3},
        {"weather", &weather_, 1, 1, 3},
        {"water", &water_, 1, 1, 3},
        {"shadow", &shadow_, 1, 1, 3},
        {"char_tex", &charTex_, 1, 1, 3},
        {"mob_tex", &mobTex_, 1, 1, 3},
        {"item_tex", &itemTex_, 1, 1, 3},
        {"etc_tex", &etcTex_, 1, 1, 3},
        {"char_sound", &charSound_, 1, 1, 2},
        {"back_sound", &backSound_, 1, 1, 2},
        {"music", &music_, 1, 1, 2},
        {"char_sound_vol", &charSoundVol_, 100, 0, 100},
        {"back_sound_vol", &backSoundVol_, 100, 0, 100},
        {"music_vol", &musicVol_, 100, 0, 100},
        {"bright", &bright_, 0, 0, 100},
        {"shadow_size", &shadowSize_, 0, 0, 4096},
    };
    for (const Entry& e : entries) *e.value = readOptionValue(e.name, e.defaultValue);
    id_ = Vantrel::SystemInfo::instance().readRegistryString(OPTION_KEY, "id");
    for (const Entry& e : entries) acceptRange(*e.value, e.low, e.high, e.defaultValue);
    // Keeps ids of 1 to 15 characters; a longer one is dropped whole, not cut.
    if (id_.empty() || id_.size() >= 16) id_.clear();
    // Runs after the range check, so an invalid switch such as 7 has already become 1 and leaves
    // its volume alone.
    if (charSound_ == 2) charSoundVol_ = 0;
    if (backSound_ == 2) backSoundVol_ = 0;
    if (music_ == 2) musicVol_ = 0;
}

void OptionSettings::setAppliers(OptionAppliers* appliers) {
    appliers_ = appliers;
}

// Never yields null, so setters call the result without a check.
OptionAppliers& OptionSettings::appliers() {
    return appliers_ ? *appliers_ : noOptionAppliers;
}

void OptionSettings::store(const char* name, int value) {
    Vantrel::SystemInfo::instance().writeRegistryDword(OPTION_KEY, name, static_cast<uint32_t>(value));
}

void OptionSettings::setCharView(int value) {
    // Set before the applier runs, so an applier that reads this object back sees the new value.
    // The other setters keep the same order.
    charView_ = value;
    store("char_view", value);
    appliers().applyViewDistanceOption();
}

void OptionSettings::setBackView(int value) {
    backView_ = value;
    store("back_view", value);
    appliers().applyBackViewOption();
}

void OptionSettings::setGround(int value) {
    ground_ = value;
    store("ground", value);
}

void OptionSettings::setSky(int value) {
    sky_ = value;
    store("sky", value);
    appliers().reloadSky();
}

bool OptionSettings::setWeather(int value) {
    weather_ = value;
    store("weather", value);
    // The only setter that reports its applier's result; the value is already stored by then,
    // whatever the result.
    return appliers().reloadWeather();
}

void OptionSettings::setWater(int value) {
    water_ = value;
    store("water", value);
}

void OptionSettings::setShadow(int value) {
    shadow_ = value;
    store("shadow", value);
    appliers().initShadows();
}

void OptionSettings::setCharTex(int value) {
    charTex_ = value;
    store("char_tex", value);
}

void OptionSettings::setMobTex(int value) {
    mobTex_ = value;
    store("mob_tex", value);
}

void OptionSettings::setItemTex(int value) {
    itemTex_ = value;
    store("item_tex", value);
}

void OptionSettings::setEtcTex(int value) {
    etcTex_ = value;
    store("etc_tex", value);
}

void OptionSettings::sliderToSound(int position, int& soundSwitch, int& volume) {
    if (position < 0) position = 0;
    if (position > SLIDER_MAX) position = SLIDER_MAX;
    int b = SLIDER_MAX - position;
    if (b > 100) b = 100;
    // Integer division flattens the loud end. Position 82 gives b = 22, 10648 / 10000 = 1 and
    // volume 99; from 83 up c is 0 and the volume 100.
    const int c = b * b * b / 10000;
    volume = 100 - c;
    // c reaches 100 only at b = 100, so the switch goes off exactly when the volume is 0.
    soundSwitch = c == 100 ? 2 : 1;
}

// The references are the caller's members, so both are updated and stored before the caller runs
// its applier.
void OptionSettings::setSlider(int position, int& soundSwitch, int& volume, const char* switchName,
                               const char* volumeName) {
    sliderToSound(position, soundSwitch, volume);
    store(switchName, soundSwitch);
    store(volumeName, volume);
}

void OptionSettings::setCharSoundSlider(int position) {
    setSlider(position, charSound_, charSoundVol_, "char_sound", "char_sound_vol");
    appliers().applyEffectSoundOption();
}

void OptionSettings::setBackSoundSlider(int position) {
    setSlider(position, backSound_, backSoundVol_, "back_sound", "back_sound_vol");
    appliers().applyAmbientSoundOption();
}

void OptionSettings::setMusicSlider(int position) {
    setSlider(position, music_, musicVol_, "music", "music_vol");
    appliers().applyMusicOption();
}

void OptionSettings::setBright(int value) {
    bright_ = value;
    store("bright", value);
    // The applier gets half the value, rounded down (51 gives 25), while the member and the store
    // keep the full one.
    appliers().setLightBrightness(value / 2);
}

bool OptionSettings::saveId(const std::string& text) {
    return Vantrel::SystemInfo::instance().writeRegistryString(OPTION_KEY, "id", text);
}

// Numbers 14 to 16 are refused like any other unknown one. True means only that the number was
// known: the weather's own result is dropped.
bool OptionSettings::setByNumber(int which, int value) {
    switch (which) {
        case 3:
            setCharView(value);
            return true;
        case 4:
            setBackView(value);
            return true;
        case 5:
            setGround(value);
            return true;
        case 6:
            setSky(value);
            return true;
        case 7:
            setWeather(value);
            return true;
        case 8:
            setWater(value);
            return true;
        case 9:
            setShadow(value);
            return true;
        case 10:
            setCharTex(value);
            return true;
        case 11:
            setMobTex(value);
            return true;
        case 12:
            setItemTex(value);
            return true;
        case 13:
            setEtcTex(value);
            return true;
        case 17:
            // For 17 to 19 the value is a slider position, not a volume: 54 sets volume 88.
            setCharSoundSlider(value);
            return true;
        case 18:
            setBackSoundSlider(value);
            return true;
        case 19:
            setMusicSlider(value);
            return true;
        case 20:
            setBright(value);
            return true;
        default:
            return false;
    }
}

void setOptionSettings(const OptionSettings* settings) {
    installedOptions.store(settings);
}

const OptionSettings& optionSettings() {
    // Loaded once into a local, so the null test and the dereference see the same pointer even if
    // another thread installs a new one between them.
    const OptionSettings* s = installedOptions.load();
    return s ? *s : defaultOptionSettings();
}
