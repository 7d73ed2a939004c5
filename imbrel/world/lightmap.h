#pragma once
// The world's lights by the time of day: a sun, a character light that follows the viewer, five point
// lights standing for the nearest of the map's placed lamps, and the scene's ambient colour. Per map
// it reads a 48-slot colour table (data/sky/map/light<map>.bin) and the placed lamps
// (light_map<map>.txt); the sky steps it, the frame step picks the lamps, the world tick flickers them.
// Main thread only.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "vantrel/render/vlight.h"
#include "vantrel/scene/vcolor.h"
#include "vantrel/scene/vmath.h"

namespace Vantrel {
class ConfigScriptFile;
class File;
class GGroup;
}  // namespace Vantrel

struct MapLight {
    float ambient[3];
    float diffuse[3];
    float specular[3];
    float position[3];
    float range;
    int32_t always;  // non-zero: lit by day too
    int32_t swing;   // 1: flickers
};

class LightMapManager {
public:
    static constexpr int SLOTS = 48;
    static constexpr int POINT_LIGHTS = 5;
    static constexpr uint32_t TABLE_SIZE = 5280;
    static constexpr size_t SLOT_RECORD = 116;

    static LightMapManager& instance();
    LightMapManager();
    ~LightMapManager();
    LightMapManager(const LightMapManager&) = delete;
    LightMapManager& operator=(const LightMapManager&) = delete;

    // Per map. `brightness` is the brightness option / 2.
    bool init(uint32_t second, uint8_t brightness);
    // The colour table over an open file (a closed one is missing); false only for a short table.
    bool loadColourTables(Vantrel::File& file, const char* path, bool& missing);
    // The placed lamps; `lineCount` bounds the count read from the file.
    bool loadPointLights(Vantrel::ConfigScriptFile& script, uint32_t lineCount);
    void update(uint32_t second);
    // `viewDistance`: the terrain's, capped at 1000.
    void selectLights(const Vantrel::Vec3& point, float viewDistance);
    void flicker();
    void setSunDirection(const Vantrel::Vec3& sunPosition);
    void setBrightness(uint8_t b);
    uint8_t brightness() const { return brightness_; }
    bool findNearestLight(float x, float z, float& angle) const;

    // The light editor's view of the slot of `second`.
    Vantrel::GColor* getSunColour(uint32_t second, int i) { return &sunColours_[slotIndex(second)][i]; }
    uint8_t* getSunOffFlag(uint32_t second) { return &sunOff_[slotIndex(second)]; }
    Vantrel::GColor* getCharacterColour(uint32_t second, int i) {
        return &characterColours_[slotIndex(second)][i];
    }
    uint8_t* getCharacterOffFlag(uint32_t second) { return &characterOff_[slotIndex(second)]; }
    float* getCharacterRange(uint32_t second) { return &characterRange_[slotIndex(second)]; }
    float* getNightFactor(uint32_t second) { return &nightFactor_[slotIndex(second)]; }
    Vantrel::GColor32* getAmbientColour(uint32_t second) { return &ambient_[slotIndex(second)]; }
    std::array<uint8_t, SLOT_RECORD> copySlot(uint32_t second) const;
    void pasteSlot(uint32_t second, const uint8_t* record);
    // Writes the table through the save file (by default the archive's, which refuses writes).
    bool saveColourTables();
    using SaveFileOpener = std::function<std::unique_ptr<Vantrel::File>(const char* path)>;
    // Null restores the archive's file. The developer tools install a file that can create the table.
    void setSaveFileOpener(SaveFileOpener opener) { saveOpener_ = std::move(opener); }

    Vantrel::GGroup* lightGroup() const { return group_; }
    Vantrel::GDirectionalLight* sun() const { return sun_; }
    Vantrel::GPositionalLight* characterLight() const { return character_; }
    Vantrel::GPositionalLight* pointLight(int i) const { return points_[i]; }
    int slotLight(int i) const { return slotLights_[i]; }
    const std::vector<MapLight>& mapLights() const { return mapLights_; }
    float currentNightFactor() const { return currentNight_; }
    Vantrel::GColor32 currentAmbient() const { return currentAmbient_; }

private:
    static int slotIndex(uint32_t second);
    void applyAmbient();
    void dropMapLights();

    Vantrel::GGroup* group_;
    Vantrel::GDirectionalLight* sun_;
    Vantrel::GPositionalLight* character_;
    Vantrel::GPositionalLight* points_[POINT_LIGHTS];
    int slotLights_[POINT_LIGHTS] = {-1, -1, -1, -1, -1};
    std::vector<MapLight> mapLights_;
    float lastSelect_[3];

    Vantrel::GColor sunColours_[SLOTS][3];
    uint8_t sunOff_[SLOTS] = {};
    Vantrel::GColor characterColours_[SLOTS][3];
    uint8_t characterOff_[SLOTS] = {};
    float characterRange_[SLOTS] = {};
    float nightFactor_[SLOTS] = {};
    Vantrel::GColor32 ambient_[SLOTS];

    Vantrel::GColor currentSun_[3];
    Vantrel::GColor currentCharacter_[3];
    Vantrel::GColor32 currentAmbient_{0xFF000000u};
    Vantrel::GColor32 appliedAmbient_{0xFF000000u};
    float appliedRange_ = -1.0f;
    float currentNight_ = 0;
    bool forced_ = false;
    uint8_t brightness_ = 0;

    int flickerIndex_ = 0;
    float flickerDirection_ = 0;
    float flickerValue_ = 0;
    SaveFileOpener saveOpener_;
};
