#pragma once
// A map setting whose loads all succeed and whose switches do nothing: the world-entry tests decide
// by what they give the entry, not by the map's files.
#include "imbrel/world/mapsetting.h"

class AcceptingMapParts : public MapSettingParts {
public:
    bool setLoaderMap(const char*) override { return true; }
    void loadSoundTables() override {}
    void resetMapGrid() override {}
    void setSkyIndoor(bool) override {}
    void setTerrainIndoor(bool) override {}
    void setFlareHidden(bool) override {}
    bool loadWeather() override { return true; }
    bool loadSky() override { return true; }
    bool loadWind() override { return true; }
};
