#pragma once
// A row of coloured screen-space spots on the line from the sun's screen position through the screen
// centre, fading as the sun leaves the screen and hidden when the ground stands between the eye and
// the sun. Drawn last in the scene pass with pre-transformed vertices in pixel space. Hidden on
// indoor maps and while the weather's rain or snow runs; not made at sky detail 3.
//
// File data/sky/lensflare.txt; spot pictures data/sky/texture/lensflare<n>.dds.
#include <cstdint>
#include <memory>
#include <vector>

#include "vantrel/scene/vmath.h"

namespace Platform {
class GfxVertexBuffer;
}
namespace Vantrel {
class ConfigScriptFile;
class GHTex;
}  // namespace Vantrel

// XYZRHW, DIFFUSE, TEX1: x and y in pixels, z 0, rhw 1.
struct TLensVertex {
    float x, y, z, rhw;
    uint32_t colour;  // ARGB
    float u, v;
};
static_assert(sizeof(TLensVertex) == 28);

struct LensFlareSpot {
    int textureId = 0;    // 1-based; outside 1..textureCount the spot is not drawn
    float radius = 0;     // half the spot's size, a fraction of the screen width
    float position = 0;   // 1 on the sun, 0 at the screen centre, negative beyond it
    uint32_t colour = 0;  // ARGB
};

class LensFlare {
public:
    static constexpr int MAX_SPOTS = 16;
    static constexpr int MAX_TEXTURES = 16;
    static constexpr uint32_t VERTEX_FORMAT = 0x144;  // XYZRHW | DIFFUSE | TEX1

    static LensFlare& instance();
    LensFlare();
    virtual ~LensFlare();
    LensFlare(const LensFlare&) = delete;
    LensFlare& operator=(const LensFlare&) = delete;

    // Rebuilds the flare for the sky's detail; false leaves it disabled (detail 3 reads no file).
    bool create();
    bool create(int skyDetail);
    // The spots for this frame's sun.
    void draw();
    // The same for a sun at `sunWorld` (world coordinates).
    void drawFor(const Vantrel::Vec3& sunWorld);
    void release();

    // The file's lines; false (a message logged unless the counts are out of range) on the first
    // bad one.
    bool loadScript(Vantrel::ConfigScriptFile& script);
    // Sun position (world) to screen pixels with the view matrix; false when the sun is behind the
    // camera.
    bool project(const Vantrel::Vec3& sun, const Vantrel::Matrix4& view, float& sx, float& sy) const;
    // Fills the vertices for a sun at (sx, sy) and draws them; false when nothing was drawn.
    bool drawSpots(float sx, float sy);
    // 1 at or inside the screen, falling to 0 at intensityBorder pixels outside.
    float intensityAt(float sx, float sy) const;

    // Set by the map setting (indoors) and the weather (rain or snow running); a create keeps it.
    void setHidden(bool hidden) { hidden_ = hidden; }
    bool hidden() const { return hidden_; }
    bool disabled() const { return disabled_; }
    int spotCount() const { return static_cast<int>(spots_.size()); }
    int textureCount() const { return static_cast<int>(textures_.size()); }
    const LensFlareSpot& spot(int k) const { return spots_[k]; }
    const std::vector<TLensVertex>& vertices() const { return vertices_; }
    float intensityBorder() const { return intensityBorder_; }
    float screenWidth() const { return screenWidth_; }
    float screenHeight() const { return screenHeight_; }
    int skyDetail() const { return skyDetail_; }
    const Vantrel::Vec3& sunPosition() const { return sunPosition_; }

private:
    Platform::GfxVertexBuffer* vertexBuffer_ = nullptr;
    std::vector<LensFlareSpot> spots_;
    std::vector<std::unique_ptr<Vantrel::GHTex>> textures_;
    std::vector<TLensVertex> vertices_;
    float intensityBorder_ = 400.0f;
    float inverseBorder_ = 0.0025f;
    bool disabled_ = true;
    bool hidden_ = false;
    float screenWidth_ = 0, screenHeight_ = 0;
    float scaleX_ = 0, scaleY_ = 0;
    float centreX_ = 0, centreY_ = 0;
    Vantrel::Vec3 sunPosition_;
    int skyDetail_ = 1;
};
