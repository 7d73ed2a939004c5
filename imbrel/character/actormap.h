#pragma once
// The scene group the world's characters and the ground items are drawn under, and the block and
// cell arithmetic that places positions around the player.
//
// Ground items live in nine item maps, one per 256-unit cell of a 3 x 3 window around the local
// player: slot (dx + 1) + 3 (dz + 1) for the cell offset (dx, dz), east slot 5, south slot 7.
//
// Coordinates come from packets: x and z are clamped to +-1,000,000 first (NaN counts as 0), so every
// position has a block key inside 32 bits and a cell, and positions within the world are unchanged.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "vantrel/scene/vbound.h"
#include "vantrel/scene/vgroup.h"
#include "vantrel/scene/vmath.h"

class ItemMap;
class ItemModel;

// Where the local player stands, as far as the window cares.
struct ActorMapPlayer {
    bool hasActor = false;
    // Life flag not 0.
    bool alive = false;
    Vantrel::Vec3 moveTarget;
    Vantrel::Vec3 position;
    // The last position the server confirmed (the player's information record).
    float confirmedX = 0.0f;
    float confirmedZ = 0.0f;
};

class ActorMap : public Vantrel::GGroup {
public:
    // The registry and this group share one scene name.
    static constexpr const char* NAME = "ActorManager_group";
    static constexpr int SLOTS = 9;
    static constexpr int CENTRE_SLOT = 4;
    static constexpr float COORDINATE_LIMIT = 1'000'000.0f;
    // How long a freshly dropped item stays hidden.
    static constexpr uint32_t APPEAR_DELAY_MS = 1000;

    ActorMap();
    // Deletes the nine maps and their items; actors stay with their owner.
    ~ActorMap() override;

    // Draws every child without testing this group's own bound: actors move every frame and the bound
    // of the whole crowd is rarely current.
    void cull(Vantrel::GCullVisitor* cull, Vantrel::PlaneMask mask) override;

    // Steps the children, and stays on the update walk: its actors animate every frame.
    void update(const Vantrel::GUpdateInfo& info) override;

    // Adds a child (how the registry shows an actor). True.
    bool addNode(Vantrel::GNode* node);
    // Removes the node from its first parent, when it has one. True.
    static bool detach(Vantrel::GNode* node);

    // The terrain block holding (x, z) as the decimal concatenation of its indices X and Z
    // (10000 + floor(coordinate / 1024) each): (0, 0) gives 1000010000.
    static int blockKey(float x, float z);
    // The 256-unit cell of (x, z) inside its block, numbered cx + 6 x cz + 7 (7-10, 13-16, 19-22,
    // 25-28): a step east is +1, a step south +6.
    static int cellIndex(float x, float z);
    // The window slot of a cell difference v (item cell - centre cell, +100 for another block), -1
    // outside. A far block whose difference matches the table counts as a neighbour: the server only
    // sends the player's surroundings.
    static int slotForDifference(int64_t v, int itemCell);
    // The difference slotForDifference takes: the cells' numbers apart, +100 for another block.
    static int64_t cellDifference(int itemBlockKey, int itemCell, int centreBlockKey, int centreCell) {
        return static_cast<int64_t>(itemCell) - centreCell + (itemBlockKey != centreBlockKey ? 100 : 0);
    }

    // World entry, map change and warps: nine fresh, empty maps, each drawn.
    void resetItemMaps();
    // Leaving the world: the nine maps go with their items, then every child (actors included).
    void clearItemMaps();
    // Removes every child; what is removed lives on as far as its own references go.
    void clearChildren(int index);

    // Keeps the window on the player's destination (nothing without a local actor).
    void recentre();
    // Moves the window one cell: the maps left behind go with their items, fresh ones come in.
    void shift(int dx, int dz);
    // The slot of the cell around the player, -1 outside; the window follows the player first.
    int slotOf(int itemBlockKey, int itemCell);
    // The slot of the cell around the given centre, -1 outside; 1 without a local actor.
    int slotAround(int itemBlockKey, int itemCell, int centreBlockKey, int centreCell);

    // slotAround for many cells around one centre: the window follows the centre once, then each
    // cell's slot is arithmetic alone.
    struct CentreWindow {
        bool everyCell = true;  // no local actor
        int key = 0;
        int cell = 0;
        int slot(int itemBlockKey, int itemCell) const {
            if (everyCell) return 1;
            return slotForDifference(cellDifference(itemBlockKey, itemCell, key, cell), itemCell);
        }
    };
    CentreWindow windowAround(int centreBlockKey, int centreCell);

    // Makes a ground model and puts it in its cell's map; false (model discarded) outside the window.
    bool dropItem(int32_t itemId, int32_t ownerValue, int32_t itemBlockKey, int32_t itemCell,
                  int32_t instanceId, float x, float z, int32_t replaceFlag, int32_t appearDelay);
    bool removeItem(int32_t instanceId);
    // The nearest shown model hit by the ray within its length; among equal distances the first met.
    // `distance`, when given, receives how far along the ray it meets that model.
    ItemModel* pickItem(const Vantrel::Ray& ray, float* distance = nullptr);

    // Whether the position lies within 5 x 5 cells (isNear), 3 x 3 cells (isInWindow) or 3 x 3 cells
    // of 128 units (isInHalfCellWindow) around the player's destination; true without a local actor.
    bool isNear(const Vantrel::Vec3& p);
    bool isInWindow(const Vantrel::Vec3& p);
    bool isInHalfCellWindow(const Vantrel::Vec3& p);

    // isNear's square, worked out once from the player for a walk over many positions.
    struct Square {
        bool everywhere = true;  // no local actor
        int64_t west = 0, north = 0, span = 0;
        bool contains(const Vantrel::Vec3& p) const {
            if (everywhere) return true;
            const int64_t x = truncated(p.x), z = truncated(p.z);
            return x >= west && x < west + span && z >= north && z < north + span;
        }
    };
    // A coordinate as the map reads it: clamped to +-COORDINATE_LIMIT (NaN as 0).
    static double clamped(float v) {
        if (std::isnan(v)) return 0.0;
        return std::clamp(static_cast<double>(v), -double{COORDINATE_LIMIT}, double{COORDINATE_LIMIT});
    }
    // The clamped coordinate truncated toward zero, as the window tests read it.
    static int64_t truncated(float v) { return static_cast<int64_t>(clamped(v)); }
    Square nearSquare();

    ItemMap* itemMap(int slot) const { return slot >= 0 && slot < SLOTS ? maps_[slot] : nullptr; }

protected:
    // The local player as the program knows it (the player data and its actor); tests override.
    virtual ActorMapPlayer player();
    virtual bool groundHeight(float x, float z, float& height);
    virtual uint32_t now();

private:
    struct WindowMemory {
        int cell = -1;
        int key = -1;
    };
    void deleteMap(int slot);
    void newMap(int slot);
    void rehome(int centreCell, int centreKey);
    Square square(int cellSize, int westCells, int spanCells, int northCells);

    ItemMap* maps_[SLOTS] = {};
    // Each operation keeps its own idea of the centre, as each is asked at its own moment.
    WindowMemory recentred_, slotOfCentre_, slotAroundCentre_;
};
