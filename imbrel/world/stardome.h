#pragma once
// The sky's backdrop: 72 coloured vertices on an ellipsoid around the camera (6 rings of 12, ring 3
// on the horizon) whose colours follow the time of day from data/sky/map/stardome<map>.txt, with a
// star brightness the light maps set. The horizon colours also colour the fog.
//
// This holds the colour table, the vertices in system memory and the index list; the device buffers
// and the draw come with the sky pass.
#include <cstdint>

namespace Vantrel {
class ConfigScriptFile;
}

struct StarDomeVertex {
    float x, y, z;
    uint32_t colour;  // ARGB
    float u, v;
};

class StarDome {
public:
    static constexpr int VERTICES = 72;
    static constexpr int FILE_VERTICES = 48;
    static constexpr int SLOTS = 48;
    static constexpr int INDICES = 360;

    StarDome();

    // The file of `currentMapId`; then update(second) and brightness 0.
    bool load(uint32_t second);
    bool loadFrom(Vantrel::ConfigScriptFile& script, uint32_t second);
    void update(uint32_t second);
    void setBrightness(uint32_t v);

    uint32_t colour(int slot, int vertex) const { return colours_[slot][vertex]; }
    void setColour(int slot, int vertex, uint32_t argb) { colours_[slot][vertex] = argb; }
    const StarDomeVertex* vertices() const { return vertices_; }
    const uint16_t* indices() const { return indices_; }
    uint32_t brightness() const { return brightness_; }

private:
    StarDomeVertex vertices_[VERTICES];
    uint16_t indices_[INDICES];
    uint32_t colours_[SLOTS][FILE_VERTICES];
    uint32_t brightness_ = 0xFF000000u;
};

// The sky's one dome until the sky itself owns it.
StarDome& starDome();

// Channel blend used by every colour table stepped by the time of day: the difference scaled and
// truncated toward zero, so 200 -> 100 at 0.5 is 150 and 100 -> 101 at 0.5 stays 100.
inline int blendChannel(int a, int b, float f) {
    return static_cast<int>(f * static_cast<float>(b - a)) + a;
}
// ARGB colours channel by channel with blendChannel; alpha from `a`.
uint32_t blendArgb(uint32_t a, uint32_t b, float f);
