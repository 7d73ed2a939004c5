#pragma once
// The device's linear range fog, following the map's colour table (or the star dome's horizon), the
// time of day, the terrain's view distance and rain or snow. File data/sky/map/fog<map>.txt.
#include <cstdint>

namespace Vantrel {
class ConfigScriptFile;
}
class StarDome;

class Fog {
public:
    static Fog& instance();

    // The file of `currentMapId`, colouring from `dome` when the file asks for it.
    bool load(uint32_t second, const StarDome& dome);
    bool loadFrom(Vantrel::ConfigScriptFile& script, uint32_t second, const StarDome& dome);
    void update(uint32_t second);
    // Indoors the precipitation reduction is left out: the world tick does not ramp rain or snow
    // there, so the start would stay pulled in; it returns as it stood when the map is outdoors.
    void setDistance(float distance);
    // setDistance with the view distance last given (after the indoor flag or the detail changed).
    void reapplyDistance() { setDistance(viewDistance_); }
    void setRainLevel(float level) { setPrecipitation(level); }
    void setSnowLevel(float level) { setPrecipitation(level); }
    void setFactors(float start, float end);
    // 1.0, 0.8 or 0.7 by the weather detail.
    void setStartMultiplier(float m) { startMultiplier_ = m; }

    float fogStart() const { return fogStart_; }
    float fogEnd() const { return fogEnd_; }
    float precipitationReduction() const { return precipitationReduction_; }
    // The start the device was last given.
    float appliedStart() const { return appliedStart_; }
    uint32_t colour(int slot) const { return colours_[slot]; }
    uint32_t currentColour() const { return currentColour_; }

private:
    void setPrecipitation(float level);

    float fogStart_ = 0;
    float fogEnd_ = 0;
    float precipitationReduction_ = 0;
    float appliedStart_ = 0;
    uint32_t colours_[48] = {};
    uint32_t currentColour_ = 0xFF000000u;
    float startFactor_ = 0;
    float endFactor_ = 1;
    float viewDistance_ = 1000;
    float startMultiplier_ = 1;
};
