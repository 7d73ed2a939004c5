#include "imbrel/character/actormap.h"

#include <cmath>
#include <limits>

#include "vantrel/scene/vtraversal.h"

namespace {

// Coordinates far past any map still fit the arithmetic; anything else has no block.
constexpr double ACTOR_MAP_COORDINATE_LIMIT = 1.0e9;

// The coordinate truncated toward zero and counted from -20480; false when there is none.
bool actorMapShiftedCoordinate(float v, int64_t& out) {
    if (!std::isfinite(v) || std::fabs(static_cast<double>(v)) > ACTOR_MAP_COORDINATE_LIMIT) return false;
    out = static_cast<int64_t>(std::trunc(static_cast<double>(v))) + 20480;
    return true;
}

int64_t actorMapFloorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

int64_t actorMapFloorMod(int64_t a, int64_t b) {
    return a - actorMapFloorDiv(a, b) * b;
}

}  // namespace

ActorMap::ActorMap() {
    setName(NAME);
    setFlags(FLAG_UPDATE);
}

void ActorMap::cull(Vantrel::GCullVisitor* cull, Vantrel::PlaneMask mask) {
    cullChildren(cull, mask);
}

bool ActorMap::addNode(Vantrel::GNode* node) {
    addChild(node);
    return true;
}

bool ActorMap::detach(Vantrel::GNode* node) {
    if (node) {
        if (Vantrel::GGroup* parent = node->getParent(0)) parent->removeChild(node);
    }
    return true;
}

int ActorMap::blockKey(float x, float z) {
    int64_t sx = 0, sz = 0;
    if (!actorMapShiftedCoordinate(x, sx) || !actorMapShiftedCoordinate(z, sz)) return NO_BLOCK;
    // Below -20480 the floor keeps the key equal to the terrain's block indices.
    const int64_t bx = actorMapFloorDiv(sx, 1024) + 9980;
    const int64_t bz = actorMapFloorDiv(sz, 1024) + 9980;
    if (bx < 0 || bz < 0) return NO_BLOCK;
    const int64_t key = bz >= 10000 ? bx * 100000 + bz : bx * 10000 + bz;
    if (bz >= 100000 || key > std::numeric_limits<int32_t>::max()) return NO_BLOCK;
    return static_cast<int>(key);
}

int ActorMap::cellIndex(float x, float z) {
    int64_t sx = 0, sz = 0;
    if (!actorMapShiftedCoordinate(x, sx) || !actorMapShiftedCoordinate(z, sz)) return NO_CELL;
    const int64_t cx = actorMapFloorMod(sx, 1024) / 256;
    const int64_t cz = actorMapFloorMod(sz, 1024) / 256;
    return static_cast<int>(cx + 6 * cz + 7);
}
