#pragma once
// The sky's backdrop: 72 coloured vertices on an ellipsoid around the camera (6 rings of 12, ring 3
// on the horizon) whose colours follow the time of day from data/sky/map/stardome<map>.txt, with a
// star brightness the light maps set. The horizon colours also colour the fog.
//
// The colour table, the vertices and the index list live in system memory; the device buffers and
// the star texture are made once the sky is built on a device, and the vertices are uploaded at each
// colour update.
#include <cstdint>
#include <memory>

namespace Vantrel {
class ConfigScriptFile;
class GHTex;
}  // namespace Vantrel
namespace Platform {
class GfxDevice;
class GfxVertexBuffer;
class GfxIndexBuffer;
}  // namespace Platform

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
    ~StarDome();
    StarDome(const StarDome&) = delete;
    StarDome& operator=(const StarDome&) = delete;

    // The vertex and index buffers and the star texture on `device` (null: none). Without a vertex
    // buffer the dome is not drawn.
    void createResources(Platform::GfxDevice* device);
    void releaseResources();
    // Stage 0 takes the star texture times the brightness (texture factor), stage 1 adds the sky
    // colour (add-smooth); the sky pass sets those stage operations. Without stars (`showsStars`
    // false) no texture is bound: the sky pass then draws the colours alone.
    void draw();
    // Whether the brightness lets the star texture show at all.
    bool showsStars() const { return (brightness_ & 0x00FFFFFFu) != 0; }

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
    Platform::GfxVertexBuffer* vertexBuffer() const { return vertexBuffer_; }
    Vantrel::GHTex* texture() const { return texture_.get(); }

private:
    StarDomeVertex vertices_[VERTICES];
    uint16_t indices_[INDICES];
    uint32_t colours_[SLOTS][FILE_VERTICES];
    uint32_t brightness_ = 0xFF000000u;
    Platform::GfxDevice* device_ = nullptr;
    Platform::GfxVertexBuffer* vertexBuffer_ = nullptr;
    Platform::GfxIndexBuffer* indexBuffer_ = nullptr;
    std::unique_ptr<Vantrel::GHTex> texture_;
};

// The program's one dome: the sky draws it, the light maps set its brightness, the fog reads it.
StarDome& starDome();

// Channel blend used by every colour table stepped by the time of day: the difference scaled and
// truncated toward zero, so 200 -> 100 at 0.5 is 150 and 100 -> 101 at 0.5 stays 100.
inline int blendChannel(int a, int b, float f) {
    return static_cast<int>(f * static_cast<float>(b - a)) + a;
}
// The triangle list of a dome of 12-vertex rings, shared by the star and cloud domes: bands from
// `lowestBand` (ring lowestBand to the ring below it) up to band 0, each as the 12 triangles
// (12b + i + 12, 12b + n(i), 12b + i) then (12b + i + 12, 12b + n(i) + 12, 12b + n(i)), n(i) = (i + 1)
// mod 12. Returns the number of indices written: 72 per band.
int buildDomeIndices(uint16_t* out, int lowestBand);
// ARGB colours channel by channel with blendChannel; alpha from `a`.
uint32_t blendArgb(uint32_t a, uint32_t b, float f);
