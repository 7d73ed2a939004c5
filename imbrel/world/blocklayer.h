#pragma once
// What a terrain block needs of its layers and neighbours, so the block can call them in a fixed
// order while some of them are still being built.
//
// Layer slots: 0 the tile terrain, 1 the BUILDING objects, 2 to 8 the overlay layers Fx1 to Fx7. The
// block always owns its tile terrain; the factory makes the others (a DATAFILE of an empty slot is
// opened and otherwise ignored).
#include <cstddef>
#include <cstdint>
#include <memory>

#include "imbrel/world/soundarea.h"
#include "vantrel/scene/vbound.h"

class Terrain;

enum BlockLayerSlot : int {
    LAYER_TILE = 0,
    LAYER_BUILDING = 1,
    LAYER_FX1 = 2,
    LAYER_FX7 = 8,
    LAYER_COUNT = 9,
};

class BlockLayer {
public:
    virtual ~BlockLayer() = default;

    // Emptied before the block is loaded again.
    virtual void clear() = 0;
    // One DATAFILE of the layer's section; false refuses the file (the block load fails).
    virtual bool load(const uint8_t* data, size_t size, int bx, int bz) = 0;
    // One TEXTURES pair's id, in file order.
    virtual void setTextureId(int id) = 0;
    // After the script: sort the contents into the block's 16 x 16 cells.
    // Nothing happens for a layer whose cells come with its load (the tile terrain).
    virtual void buildCells(const Vantrel::GBoundingBox& blockBox) { (void)blockBox; }
    // A pooled block handed out again: forget which cells are listed.
    virtual void resetLinks() = 0;
    virtual void showCell(int cx, int cz) = 0;
    virtual void hideCell(int cx, int cz) = 0;

    // Texture references, one per id of the layer's TEXTURES list (entering the window, the window
    // reset, leaving the window, preloading).
    virtual void acquireTextures() = 0;
    virtual void unrefTextures() = 0;
    virtual void releaseTextures() = 0;
    virtual void touchTextures() = 0;

    // Asked of the BUILDING slot only: every other layer holds nothing a ray or a shadow meets, so
    // nothing happens for it (no camera-ray test, no marks, no hit, no object shadow).
    virtual void testCameraRay(int cx, int cz) {
        (void)cx;
        (void)cz;
    }
    virtual void clearSegmentMarks() {}
    virtual bool segmentHitsCell(int cx, int cz, const Vantrel::Ray& ray) {
        (void)cx;
        (void)cz;
        (void)ray;
        return false;
    }
    virtual void markObjectShadowCell(int cx, int cz) {
        (void)cx;
        (void)cz;
    }
};

// Makes the parts of each pooled block other than its tile terrain.
class BlockPartsFactory {
public:
    virtual ~BlockPartsFactory() = default;
    // Null: the slot stays empty.
    virtual std::unique_ptr<BlockLayer> makeLayer(int slot, Terrain& owner) = 0;
    virtual std::unique_ptr<SoundAreaMap> makeSoundAreas() = 0;
};

class MassNeighbours;

// The world's blocks: the BUILDING layer, the overlay layers of their slots, a sound area map. The
// BUILDING layer asks `neighbours` (the program's window passes the main frame's, so that the frame's
// camera-to-player ray meets its buildings); null, as for a block made without a factory, gives it
// none (no camera ray, no wind).
class WorldBlockPartsFactory final : public BlockPartsFactory {
public:
    explicit WorldBlockPartsFactory(MassNeighbours* neighbours = nullptr) : neighbours_(neighbours) {}
    std::unique_ptr<BlockLayer> makeLayer(int slot, Terrain& owner) override;
    std::unique_ptr<SoundAreaMap> makeSoundAreas() override;

private:
    MassNeighbours* neighbours_;
};
