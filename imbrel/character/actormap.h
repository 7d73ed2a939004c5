#pragma once
// The scene group the world's characters (and, once built, the ground items' nine cell maps) are
// drawn under, and the block and cell arithmetic that places positions around the player.
//
// Coordinates come from packets: a position that is not finite or lies so far out that its block key
// leaves int32 has no block (-1) and no cell (-1).
#include <cstdint>

#include "vantrel/scene/vgroup.h"

class ActorMap : public Vantrel::GGroup {
public:
    // The registry and this group share one scene name.
    static constexpr const char* NAME = "ActorManager_group";
    static constexpr int NO_BLOCK = -1;
    static constexpr int NO_CELL = -1;

    ActorMap();

    // Draws every child without testing this group's own bound: actors move every frame and the bound
    // of the whole crowd is rarely current.
    void cull(Vantrel::GCullVisitor* cull, Vantrel::PlaneMask mask) override;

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
};
