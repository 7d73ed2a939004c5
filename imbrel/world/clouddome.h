#pragma once
// Two layers of clouds over the star dome, each a shallow cone of 60 coloured vertices. A layer's
// texture holds two 512 x 512 pictures one above the other (the previous one in the top half, the
// current one in the bottom half); sliding the v coordinates from the top to the bottom half over a
// pattern step shows a picture change as a slow scroll. Which picture a step shows comes from the
// map's pattern file for the clock speed; the vertex colours follow the time of day, and the skirt
// under the horizon takes the star dome's horizon ring so the two domes meet without a seam.
//
// Files: data/sky/map/clouddome<map>.txt, data/sky/map/cloudpattern<map>_<speed>.txt,
// data/sky/texture/cloud<n>.dds (opaque black keyed transparent).
#include <cstdint>
#include <vector>

#include "imbrel/world/stardome.h"

namespace Platform {
class GfxDevice;
class GfxVertexBuffer;
class GfxIndexBuffer;
class GfxTexture;
class GfxSurface;
}  // namespace Platform
namespace Vantrel {
class ConfigScriptFile;
}

class CloudDome {
public:
    static constexpr int LAYERS = 2;
    static constexpr int VERTICES = 60;
    static constexpr int FILE_VERTICES = 48;
    static constexpr int SLOTS = 48;
    static constexpr int INDICES = 288;
    static constexpr int TRIANGLES = 96;
    static constexpr uint32_t PICTURE_SIDE = 512;

    // Builds the geometry and, on `device` (null: none), the buffers, the two layer textures and the
    // two picture surfaces; every failure is logged. The skirt colours come from `stars`.
    CloudDome(Platform::GfxDevice* device, const StarDome& stars);
    ~CloudDome();
    CloudDome(const CloudDome&) = delete;
    CloudDome& operator=(const CloudDome&) = delete;

    // The colour and pattern files of `currentMapId` and the pictures of the time given.
    bool load(uint32_t day, uint32_t second, uint32_t speed);
    bool loadColours(Vantrel::ConfigScriptFile& script);
    // The pattern lines for the divisor e (48 / speed).
    bool loadPatterns(Vantrel::ConfigScriptFile& script, int e);
    // The pictures of the time given after the files were read.
    bool showPictures(uint32_t day, uint32_t second);
    // Scrolling and picture steps; once per game second at most.
    void update(uint32_t day, uint32_t second);
    void updateColours(uint32_t second);
    void draw();

    bool hasVertexBuffer() const { return vertexBuffer_ != nullptr; }
    bool failed() const { return failed_; }
    int divisor() const { return e_; }
    int period(int layer) const { return period_[layer]; }
    int count(int layer) const { return count_[layer]; }
    int pictureIndex(int layer) const { return index_[layer]; }
    // The picture number last asked for a layer (whether or not it loaded).
    int picture(int layer) const { return picture_[layer]; }
    float offset(int layer) const { return offset_[layer]; }
    uint8_t daySpeed(int d) const { return daySpeed_[d]; }
    const std::vector<uint8_t>& patterns(int layer) const { return patterns_[layer]; }
    const StarDomeVertex* drawVertices(int layer) const { return drawVertices_[layer]; }
    const StarDomeVertex* baseVertices(int layer) const { return baseVertices_[layer]; }
    const uint16_t* indices() const { return indices_; }
    uint32_t colour(int layer, int slot, int vertex) const { return colours_[layer][slot][vertex]; }
    Platform::GfxTexture* layerTexture(int layer) const { return layerTexture_[layer]; }
    Platform::GfxSurface* image(int layer) const { return image_[layer]; }

private:
    void build();
    void createResources(Platform::GfxDevice* device);
    void releaseResources();
    bool loadPicture(int layer, int pictureNumber);
    // The picture surface of `layer` into the top (false) or bottom (true) half of its texture.
    void copyToHalf(int layer, bool bottom);
    void stepLayer(int layer, int step, int d);

    const StarDome& stars_;
    StarDomeVertex baseVertices_[LAYERS][VERTICES];
    StarDomeVertex drawVertices_[LAYERS][VERTICES];
    uint16_t indices_[INDICES];
    uint32_t colours_[LAYERS][SLOTS][VERTICES];

    Platform::GfxDevice* device_ = nullptr;
    Platform::GfxVertexBuffer* vertexBuffer_ = nullptr;
    Platform::GfxIndexBuffer* indexBuffer_ = nullptr;
    Platform::GfxTexture* layerTexture_[LAYERS] = {};
    Platform::GfxSurface* layerSurface_[LAYERS] = {};
    Platform::GfxSurface* image_[LAYERS] = {};
    bool failed_ = true;

    uint8_t daySpeed_[10] = {};
    // Zero-filled: a short CLOUD line shows picture 0 past its values.
    std::vector<uint8_t> patterns_[LAYERS];
    int e_ = 0;
    int period_[LAYERS] = {0, 0};
    int count_[LAYERS] = {0, 0};
    int index_[LAYERS] = {0, 0};
    int picture_[LAYERS] = {-1, -1};
    int64_t lastSecond_ = -1;
    float offset_[LAYERS] = {0, 0};
};
