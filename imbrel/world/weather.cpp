#include "imbrel/world/weather.h"

#include <algorithm>
#include <cstdio>

#include "imbrel/world/fog.h"
#include "imbrel/world/gameclock.h"
#include "imbrel/world/maptables.h"
#include "imbrel/world/precipitation.h"
#include "imbrel/world/worldoptions.h"
#include "tovask/terrorlog.h"
#include "vantrel/io/vscript.h"

Weather& Weather::instance() {
    static Weather weather(Rain::instance(), Snow::instance(), WeatherWorld::game());
    return weather;
}

Weather::Weather(Rain& rain, Snow& snow, WeatherWorld& world) : rain_(rain), snow_(snow), world_(world) {}

uint8_t Weather::codeAt(uint32_t day, uint32_t second) const {
    uint32_t hour = std::min<uint32_t>(second / 3600, HOURS - 1);
    return codes_[day % DAYS][hour];
}

bool Weather::load() {
    char path[64];
    std::snprintf(path, sizeof path, "data/sky/map/weather%d.txt", currentMapId);
    Vantrel::ConfigScriptFile script;
    // Written to the error log like every world load failure: a map left without sky and wind by a
    // missing schedule is otherwise unexplained.
    if (!script.open(path)) {
        Tovask::writeErrorLog("weather data file(%s) error\n", path);
        return false;
    }
    return loadFrom(script);
}

bool Weather::loadFrom(Vantrel::ConfigScriptFile& script) {
    for (int k = 0; k < DAYS; ++k) {
        char key[8];
        std::snprintf(key, sizeof key, "%dDAY", k);
        // Values past the 24th have no room in the row and are ignored.
        if (!script.readInts(key, codes_[k], 1, HOURS)) {
            Tovask::writeErrorLog("weather %d data load error\n", k);
            return false;
        }
    }
    weatherDetail_ = worldOptions().weather();
    float density = 0.15f, fogStart = 0.7f;
    if (weatherDetail_ == 1) {
        density = 1.0f;
        fogStart = 1.0f;
    } else if (weatherDetail_ == 2) {
        density = 0.4f;
        fogStart = 0.8f;
    }
    rain_.setDensity(density);
    snow_.setDensity(density);
    Fog& fog = world_.fog();
    fog.setStartMultiplier(fogStart);
    fog.reapplyDistance();
    currentCode_ = codeAt(gameClock.day_, gameClock.second_);
    apply();
    return true;
}

void Weather::lookUp(uint32_t day, uint32_t second) {
    currentCode_ = codeAt(day, second);
    apply();
}

void Weather::apply() {
    if (currentCode_ == appliedCode_) return;
    int was = appliedCode_ / 10;
    // Indoors the map setting has hidden the flare; precipitation ending there must not show it.
    if (was == 1 && rain_.running()) {
        if (!indoorMap) world_.setFlareHidden(false);
        rain_.stop();
    }
    if (was == 2 && snow_.running()) {
        if (!indoorMap) world_.setFlareHidden(false);
        snow_.stop();
    }
    int kind = currentCode_ / 10;
    float intensity = static_cast<float>(currentCode_ % 10) * 0.1f;
    // Strength 0 (codes 10 and 20) is refused by start and only hides the flare.
    if (kind == 1 && !rain_.running()) {
        world_.setFlareHidden(true);
        rain_.start(intensity, intensity);
    }
    if (kind == 2 && !snow_.running()) {
        world_.setFlareHidden(true);
        snow_.start(intensity, intensity);
    }
    appliedCode_ = currentCode_;
}
