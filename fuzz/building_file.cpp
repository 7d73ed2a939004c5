// The BUILDING reader over arbitrary bytes; whatever it accepts is sorted into cells, shown, drawn
// and swayed on a recording device, and every index is checked against its object's vertices.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "imbrel/world/massbuffer.h"
#include "platform/gfx/precordingdevice.h"

namespace {

// Every answer is a constant, so the animated draws depend on the input bytes alone and not on
// when they run.
class FuzzMassNeighbours : public StandaloneMassNeighbours {
public:
    uint32_t lastElapsedMs() override { return 60; }
    int groundOption() override { return 1; }
    bool cameraManipulatorSet() override { return true; }
    // The range takes its sign from z: z = 5 gives 10, while z = 0 or below gives -10.
    bool findNearest(float z, float& range, float& speed) override {
        range = z > 0.0f ? 10.0f : -10.0f;
        speed = 3.0f;
        return true;
    }
};

// Texture ids 0 to 7 take the kinds of every drawing path.
class FuzzMassKinds : public TerrainTextureUsers {
public:
    void addUser(int) override {}
    void removeUser(int) override {}
    void getTexture(int) override {}
    bool textureType(int id, uint8_t& type) override {
        static const uint8_t kinds[8] = {1, 5, 2, 10, 14, 20, 24, 0};
        // The range test has to come before the table read, because main loop ids run from -1 to 8
        // and both ends lie outside the eight kinds.
        if (id < 0 || id >= 8) return false;
        type = kinds[id];
        return true;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    std::vector<MassObject> objects;
    // This first parse only supplies objects for the index check; the same bytes are loaded again
    // into the terrain below.
    if (!parseBuildingFile(input, size, objects, nullptr)) return 0;
    for (const MassObject& o : objects) {
        for (uint16_t i : o.indices) {
            if (i >= o.vertexCount()) std::abort();
        }
    }
    static FuzzMassKinds kinds;
    static Platform::RecordingDevice device;
    static MassBuffer buffer;
    FuzzMassNeighbours neighbours;
    MassTexture::init(8, &kinds);
    {
        // The inner scope destroys the terrain before MassTexture::free() runs.
        MassTerrain mass(nullptr, &neighbours);
        // The parser has already accepted these bytes, so a refusal here means the two paths
        // disagree.
        if (!mass.load(input, size, 10000, 10000)) std::abort();
        for (int id = -1; id < 9; ++id) mass.setTextureId(id);
        Vantrel::GBoundingBox blockBox(Vantrel::Vec3(0, 0, 0), Vantrel::Vec3(1024, 0, 1024));
        mass.buildCells(blockBox);
        mass.acquireTextures();
        MassTexture::buildChains();
        // Walks a 16 by 16 grid, so c = 37 shows cell (2, 5).
        for (int c = 0; c < 256; ++c) mass.showCell(c / 16, c % 16);
        mass.markObjectShadowCell(0, 0);
        TerrainDrawFrame frame;
        frame.device = &device;
        frame.viewDistance = 1200.0f;
        buffer.draw(frame);
        buffer.drawShadowPass(frame);
        buffer.drawFar(frame);
        buffer.drawByDistance(frame, neighbours);
        buffer.drawAnimated(frame, neighbours);
        // The second animated draw starts from whatever state the first one left.
        buffer.drawAnimated(frame, neighbours);
        // The device is static, so its recorded calls would otherwise pile up from one input to
        // the next.
        device.clearCalls();
        for (int c = 0; c < 256; ++c) mass.hideCell(c / 16, c % 16);
        mass.releaseTextures();
    }
    MassTexture::free();
    return 0;
}
